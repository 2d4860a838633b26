/*
 * Checks how a fetch's result becomes data: raw header lines turn into name and value pairs, and a
 * record turns into one line of JSON. The first test adds lines in the order a server would send
 * them, then looks values up by name. The second passes a filled record through FetchRecordJson
 * and JsonLine and parses the text again, so it tests what a reader of the line gets, and then
 * does the same with a failed record.
 */
#include "app/inspect/fetch_record.h"

#include "message/header_list.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(FetchRecord, HeaderPairsSplitAtTheFirstColonAndJoinContinuations) {
    TIdHeaderList block;
    // A line that starts with a space or TAB continues the one before it: "X-Long: one" and
    // "\ttwo" give "one two". " 2" after the empty Content-Length gives "2", with no joining space
    // in front.
    for (const char *line :
         {"Server: a: b", "X-Long: one", "\ttwo", "NoColon", "Empty:", "X-Esc: \t\x1b[2J\x01 ",
          "location: \x1b/x", " \x7f", "Content-Length:", " 2"})
        block.Add(line);
    // Only spaces and TABs around a value are no part of it (RFC 9110 5.5).
    const std::vector<THeaderPair> pairs = HeaderPairs(block);
    EXPECT_EQ(pairs, (std::vector<THeaderPair>{{"Server", "a: b"},
                                               {"X-Long", "one two"},
                                               {"NoColon", ""},
                                               {"Empty", ""},
                                               {"X-Esc", "\x1b[2J\x01"},
                                               {"location", "\x1b/x \x7f"},
                                               {"Content-Length", "2"}}));
    // The block spells this name "location", so the lookup has to ignore case.
    EXPECT_EQ(PairValue(pairs, "Location"), "\x1b/x \x7f");
    EXPECT_EQ(PairValue(pairs, "Server"), "a: b");
    EXPECT_EQ(PairValue(pairs, "Vary"), std::nullopt);
}

// The JSON object read back: every field under its name, absent values as
// null, and bytes that are no UTF-8 replaced instead of failing the line.
TEST(FetchRecord, JsonLineReadsBackWithEveryField) {
    TFetchRecord r;
    r.Url = "http://127.0.0.1/a";
    r.UserAgent = "agent \"x\"";
    r.Status = 200;
    r.StatusLine = "HTTP/1.1 200 OK";
    r.Headers = {{"X-Bin", "caf\xe9"}};
    r.BodyBytes = 5;
    r.ContentEncoding = "br";
    r.DecodedBytes = 9;
    r.Decoded = {"br", "gzip"};
    r.BodySha256 = "ab";
    r.Redirects = {{"http://127.0.0.1/", 301, "HTTP/1.1 301 Moved", "/a"}};
    r.Request = {"GET /a HTTP/1.1", "Authorization: Basic ****", ""};
    r.Timing.ResolveMs = 0.5;
    r.Timing.TotalMs = 2;

    const std::string line = JsonLine(FetchRecordJson(r));
    // A newline inside the text would split one record over two lines.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const nlohmann::json j = nlohmann::json::parse(line);
    EXPECT_EQ(j["url"], "http://127.0.0.1/a");
    EXPECT_EQ(j["user_agent"], "agent \"x\"");
    EXPECT_EQ(j["status"], 200);
    EXPECT_EQ(j["status_line"], "HTTP/1.1 200 OK");
    EXPECT_TRUE(j["location"].is_null());
    EXPECT_EQ(j["headers"][0][0], "X-Bin");
    // A lone \xe9 is not valid UTF-8, so U+FFFD (EF BF BD) stands in its place.
    EXPECT_EQ(j["headers"][0][1], "caf\xef\xbf\xbd");
    EXPECT_EQ(j["body_bytes"], 5);
    EXPECT_EQ(j["content_encoding"], "br");
    EXPECT_EQ(j["decoded_bytes"], 9);
    EXPECT_EQ(j["decoded"], nlohmann::json::array({"br", "gzip"}));
    EXPECT_EQ(j["body_sha256"], "ab");
    EXPECT_TRUE(j["error"].is_null());
    EXPECT_EQ(j["redirects"][0]["url"], "http://127.0.0.1/");
    EXPECT_EQ(j["redirects"][0]["status"], 301);
    EXPECT_EQ(j["redirects"][0]["status_line"], "HTTP/1.1 301 Moved");
    EXPECT_EQ(j["redirects"][0]["location"], "/a");
    EXPECT_EQ(j["request"].size(), 3u);
    const nlohmann::json &t = j["timing"];
    EXPECT_EQ(t["resolve_ms"], 0.5);
    EXPECT_TRUE(t["connect_ms"].is_null());
    EXPECT_TRUE(t["tls_ms"].is_null());
    EXPECT_TRUE(t["ttfb_ms"].is_null());
    EXPECT_EQ(t["total_ms"], 2.0);
    EXPECT_EQ(t["reused"], false);

    // Only Error is set here, so the status must read as null and not as a number such as 0.
    TFetchRecord failed;
    failed.Error = "Connection refused.";
    const nlohmann::json f = nlohmann::json::parse(JsonLine(FetchRecordJson(failed)));
    EXPECT_TRUE(f["status"].is_null());
    EXPECT_TRUE(f["status_line"].is_null());
    EXPECT_TRUE(f["body_sha256"].is_null());
    EXPECT_TRUE(f["decoded"].is_null());
    EXPECT_EQ(f["error"], "Connection refused.");
}
