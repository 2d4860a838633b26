// What the inspecting fetch reads of a coded body, against scripted servers
// on 127.0.0.1: a body that is hashed or read for its facts is decoded
// whatever the request asked, a body that cannot be decoded keeps its
// answer's head, and facts read from part of a body say so.

#include "app/inspect/fetch_inspector.h"

#include "coding/encoders.h"
#include "http/http_client.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace coding_test;

const char *const kDecodingAgent = "decoding/1.0";

// A page with something in every fact, so that reading the coded bytes
// instead would show.
const std::string kRiverPage =
    "<!doctype html><html><head><title>Rivers</title>"
    "<meta name=description content=\"Where rivers go\">"
    "<meta name=robots content=noarchive><link rel=canonical href=/rivers></head>"
    "<body><h1>Rivers</h1><p>Water runs down to the sea.</p>"
    "<a href=/a>one</a><a href=/b rel=nofollow>two</a></body></html>";

// An answer of a page; with a coding, the header names it and the body is
// already coded.
std::string CodedPageAnswer(std::string_view body, std::string_view encoding = "",
                            std::string_view status = "200 OK") {
    std::string head =
        "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: text/html; charset=utf-8\r\n";
    if (!encoding.empty())
        head += "Content-Encoding: " + std::string(encoding) + "\r\n";
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

class InspectedDecoding : public ::testing::Test {
protected:
    InspectedDecoding() { ApplyWindowSettings(Http); }
    static TInspectOptions Reading() {
        TInspectOptions options;
        options.HashBody = true;
        options.Facts = true;
        return options;
    }
    TLoopbackServer Server;
    TIdHTTP Http;
    TFetchInspector Inspector{Http};
};

// A server that codes whatever it is asked: the client's own lines ask for
// no coding, yet the hash and the facts are those of the page, as a browser
// or crawler would read it.
TEST_F(InspectedDecoding, ACodingSentUnaskedReadsAsThePlainPage) {
    struct TCase {
        const char *Encoding;
        std::string Coded;
        std::vector<std::string> Decoded;
    };
    const std::vector<TCase> cases = {
        {"gzip", Deflate(kRiverPage, kGzipWindow), {"gzip"}},
        {"x-gzip", Deflate(kRiverPage, kGzipWindow), {"gzip"}},
        {"deflate", Deflate(kRiverPage, kZlibWindow), {"deflate"}},
        // Browsers take a raw deflate stream under "deflate" too.
        {"deflate", Deflate(kRiverPage, kRawWindow), {"deflate"}},
        {"br", Brotli(kRiverPage), {"br"}},
        {"zstd", Zstd(kRiverPage), {"zstd"}},
        {"gzip, br", EncodeAll({ccGzip, ccBrotli}, kRiverPage), {"br", "gzip"}},
    };
    std::vector<std::string> answers = {CodedPageAnswer(kRiverPage)};
    for (const TCase &c : cases)
        answers.push_back(CodedPageAnswer(c.Coded, c.Encoding));
    Server.Serve(answers, true);

    const TFetchRecord plain = Inspector.Fetch(Server.Url("/"), kDecodingAgent, Reading()).Record;
    ASSERT_TRUE(plain.Facts.has_value());
    ASSERT_TRUE(plain.BodySha256.has_value());
    EXPECT_EQ(plain.Facts->Title, "Rivers");
    EXPECT_EQ(plain.Facts->Links, 2u);
    EXPECT_TRUE(plain.Decoded.empty());
    EXPECT_TRUE(FetchRecordJson(plain).at("decoded").is_null());
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Encoding) + ", " + std::to_string(c.Coded.size()) + " bytes");
        const TFetchRecord r = Inspector.Fetch(Server.Url("/"), kDecodingAgent, Reading()).Record;
        EXPECT_FALSE(r.Error);
        EXPECT_EQ(r.ContentEncoding, c.Encoding);
        EXPECT_EQ(r.BodyBytes, static_cast<int64_t>(c.Coded.size()));
        EXPECT_EQ(r.DecodedBytes, static_cast<int64_t>(kRiverPage.size()));
        EXPECT_EQ(r.Decoded, c.Decoded);
        EXPECT_EQ(FetchRecordJson(r).at("decoded"), nlohmann::json(c.Decoded));
        EXPECT_EQ(r.BodySha256, plain.BodySha256);
        EXPECT_EQ(r.Facts, plain.Facts);
    }
    Http.CloseConnection();
    ASSERT_TRUE(Server.WaitIdle());
    for (const std::string &request : Server.Requests())
        EXPECT_EQ(request.find("Accept-Encoding"), std::string::npos) << request;
}

// Only hashing or reading facts decodes unasked: a fetch that just follows
// and shows counts the body as received, as the plain fetch does; and a
// coding this system cannot undo is left as received by either.
TEST_F(InspectedDecoding, WithoutHashOrFactsOrWithAnUnknownCodingTheBodyStaysAsReceived) {
    const std::string gzip = Deflate(kRiverPage, kGzipWindow);
    Server.Serve({CodedPageAnswer(gzip, "gzip"), CodedPageAnswer("LZW?", "compress")}, true);
    TInspectOptions showing;
    showing.Follow = true;
    const TFetchRecord shown = Inspector.Fetch(Server.Url("/"), kDecodingAgent, showing).Record;
    EXPECT_EQ(shown.BodyBytes, static_cast<int64_t>(gzip.size()));
    EXPECT_EQ(shown.DecodedBytes, static_cast<int64_t>(gzip.size()));
    EXPECT_TRUE(shown.Decoded.empty());

    const TFetchRecord unknown = Inspector.Fetch(Server.Url("/"), kDecodingAgent, Reading()).Record;
    EXPECT_FALSE(unknown.Error);
    EXPECT_EQ(unknown.BodyBytes, 4);
    EXPECT_FALSE(unknown.DecodedBytes.has_value());
    EXPECT_TRUE(unknown.Decoded.empty());
    const nlohmann::json j = FetchRecordJson(unknown);
    EXPECT_TRUE(j.at("decoded_bytes").is_null());
    EXPECT_TRUE(j.at("decoded").is_null());
}

// A body that cannot be decoded fails the fetch, but the answer came: its
// status and header lines stay in the record, its lines and its JSON, with
// the failure beside them; and its connection serves nothing more.
TEST_F(InspectedDecoding, ABodyThatCannotBeDecodedKeepsItsAnswersHead) {
    std::string corrupt = Deflate(kRiverPage, kGzipWindow);
    corrupt[3] = '\xff'; // a flag byte with reserved bits set
    struct TCase {
        const char *Status;
        TInspectOptions Options;
    };
    TInspectOptions showing;
    showing.Follow = true;
    const TCase cases[] = {
        {"200 OK", Reading()}, {"404 Not Found", Reading()}, {"200 OK", showing}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Status) + (c.Options.Facts ? ", read" : ", shown"));
        TLoopbackServer server;
        server.Serve({CodedPageAnswer(corrupt, "gzip", c.Status)}, true);
        server.Serve({CodedPageAnswer(kRiverPage)}, true);
        if (!c.Options.Facts)
            Http.Request().AcceptEncoding = "gzip";
        const TInspectedFetch f = Inspector.Fetch(server.Url("/"), kDecodingAgent, c.Options);
        Http.Request().AcceptEncoding.clear();

        const std::string statusLine = "HTTP/1.1 " + std::string(c.Status);
        const std::string length = std::to_string(corrupt.size());
        EXPECT_FALSE(f.Result.Accepted);
        EXPECT_EQ(f.Result.Lines, (std::vector<std::string>{
                                      "Content-Type: text/html; charset=utf-8",
                                      "Content-Encoding: gzip", "Content-Length: " + length,
                                      statusLine, "Content decoding failed: corrupt gzip stream"}));
        const TFetchRecord &r = f.Record;
        EXPECT_EQ(r.Status, std::stoi(c.Status));
        EXPECT_EQ(r.StatusLine, statusLine);
        EXPECT_EQ(r.Headers, (std::vector<THeaderPair>{{"Content-Type", "text/html; charset=utf-8"},
                                                       {"Content-Encoding", "gzip"},
                                                       {"Content-Length", length}}));
        EXPECT_EQ(r.ContentEncoding, "gzip");
        EXPECT_GT(r.BodyBytes, 3) << "the piece that holds the fault came";
        EXPECT_LE(r.BodyBytes, static_cast<int64_t>(corrupt.size()));
        EXPECT_EQ(r.Error, "Content decoding failed: corrupt gzip stream");
        EXPECT_FALSE(r.BodySha256.has_value());
        EXPECT_FALSE(r.Facts.has_value());
        EXPECT_FALSE(r.DecodedBytes.has_value());
        const nlohmann::json j = FetchRecordJson(r);
        EXPECT_EQ(j.at("status"), std::stoi(c.Status));
        EXPECT_EQ(j.at("headers").size(), 3u);
        EXPECT_EQ(j.at("error"), "Content decoding failed: corrupt gzip stream");

        const TFetchRecord next =
            Inspector.Fetch(server.Url("/"), kDecodingAgent, c.Options).Record;
        EXPECT_EQ(next.Status, 200);
        EXPECT_EQ(server.ConnectionCount(), 2) << "the failed answer's connection was used again";
        Http.CloseConnection();
    }
}

// The facts read at most the first kMaxFactsBodyBytes of the decoded body.
// A body coded small says how long it is only once decoded, and that is
// the length that tells whether the facts saw all of it.
TEST_F(InspectedDecoding, FactsOfADecodedBodyLongerThanTheirLimitAreTruncated) {
    const std::string start = "<!doctype html><title>Big</title><!--";
    struct TCase {
        const char *Name;
        size_t Decoded;
        bool Truncated;
    };
    const TCase cases[] = {
        {"as long as the limit", kMaxFactsBodyBytes, false},
        // A few KiB coded: its wire size alone would say the facts saw all.
        {"a byte longer", kMaxFactsBodyBytes + 1, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string page = start;
        page.resize(c.Decoded, 'x');
        const std::string coded = Deflate(page, kGzipWindow, 9);
        page.clear();
        TLoopbackServer server;
        server.Serve({CodedPageAnswer(coded, "gzip")}, true);
        TInspectOptions facts;
        facts.Facts = true;
        const TFetchRecord r = Inspector.Fetch(server.Url("/"), kDecodingAgent, facts).Record;
        EXPECT_FALSE(r.Error);
        EXPECT_EQ(r.BodyBytes, static_cast<int64_t>(coded.size()));
        EXPECT_EQ(r.DecodedBytes, static_cast<int64_t>(c.Decoded));
        ASSERT_TRUE(r.Facts.has_value());
        EXPECT_EQ(r.Facts->Title, "Big");
        EXPECT_EQ(r.Facts->Truncated, c.Truncated);
        EXPECT_EQ(FetchRecordJson(r).at("facts").at("truncated"), c.Truncated);
        Http.CloseConnection();
    }
}

} // namespace
