// zentrovel-cli reading bodies coded by the real encoders at test time,
// served by a scripted server on 127.0.0.1: what is counted and hashed is
// the decoded body.

#include "cli_run.h"
#include "coding/encoders.h"
#include "support/loopback_server.h"
#include "support/nginx_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <string>
#include <vector>

namespace {

using namespace coding_test;

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
    static const char *const kHex = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : digest)
        hex.append({kHex[b >> 4], kHex[b & 15]});
    return hex;
}

std::string CodedAnswer(std::string_view encoding, std::string_view body,
                        std::string_view status = "200 OK") {
    return "HTTP/1.1 " + std::string(status) + "\r\nContent-Encoding: " + std::string(encoding) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The records of one run, whose connections the caller scripted.
nlohmann::json FetchJson(std::vector<std::string> args, int expectedExit) {
    args.insert(args.begin(), "--json");
    const TRun run = RunCli(args);
    const std::string &out = run.Out;
    EXPECT_EQ(run.Exit, expectedExit) << out;
    nlohmann::json lines = nlohmann::json::array();
    for (size_t start = 0; start < out.size();) {
        const size_t end = out.find('\n', start);
        lines.push_back(nlohmann::json::parse(out.substr(start, end - start)));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

TEST(CliDecoding, EveryCodingDecodesToTheBodyThatWasCoded) {
    const std::string body = SampleBody(300000);
    struct TCase {
        const char *Encoding;
        std::string Coded;
    };
    const std::vector<TCase> cases = {
        {"gzip", Deflate(body, kGzipWindow)},
        {"x-gzip", Deflate(body, kGzipWindow)},
        {"deflate", Deflate(body, kZlibWindow)},
        {"deflate", Deflate(body, kRawWindow)},
        {"br", Brotli(body)},
        {"zstd", Zstd(body)},
        {"gzip, br", EncodeAll({ccGzip, ccBrotli}, body)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Encoding);
        TLoopbackServer server;
        server.Serve({CodedAnswer(c.Encoding, c.Coded)}, true);
        const nlohmann::json records = FetchJson({"--compressed", server.Url("/")}, 0);
        ASSERT_EQ(records.size(), 1u);
        const nlohmann::json &r = records[0];
        EXPECT_EQ(r["content_encoding"], c.Encoding);
        EXPECT_EQ(r["body_bytes"], c.Coded.size());
        EXPECT_EQ(r["decoded_bytes"], body.size());
        EXPECT_EQ(r["body_sha256"], Sha256Hex(body));
    }
}

// --json hashes the body, and a hashed body is read as browsers and
// crawlers read it: a known coding sent unasked is undone, one this system
// cannot undo is left as received.
TEST(CliDecoding, JsonUndoesAKnownCodingSentUnaskedAndLeavesAnUnknownOne) {
    const std::string coded = Deflate("hello", kGzipWindow);
    struct TCase {
        const char *Encoding;
        std::vector<std::string> Args;
        nlohmann::json DecodedBytes;
        nlohmann::json Decoded;
        std::string Hashed;
    };
    const std::vector<TCase> cases = {
        {"compress", {"--compressed"}, nullptr, nullptr, coded},
        {"gzip", {}, 5, {"gzip"}, "hello"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Encoding);
        TLoopbackServer server;
        std::vector<std::string> withUrl = c.Args;
        withUrl.push_back(server.Url("/"));
        server.Serve({CodedAnswer(c.Encoding, coded)}, true);
        const nlohmann::json r = FetchJson(withUrl, 0).at(0);
        EXPECT_EQ(r["content_encoding"], c.Encoding);
        EXPECT_EQ(r["body_bytes"], coded.size());
        EXPECT_EQ(r["decoded_bytes"], c.DecodedBytes);
        EXPECT_EQ(r["decoded"], c.Decoded);
        EXPECT_EQ(r["body_sha256"], Sha256Hex(c.Hashed));
    }
}

// --facts reads the page a server codes whatever it is asked; the plain
// fetch's lines are the same either way.
TEST(CliDecoding, FactsReadAPageCodedUnasked) {
    const std::string page = "<title>Coded anyway</title><a href=/x>x</a>";
    TLoopbackServer server;
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                               "Content-Encoding: gzip\r\nContent-Length: " +
                               std::to_string(Deflate(page, kGzipWindow).size()) + "\r\n\r\n" +
                               Deflate(page, kGzipWindow);
    server.Serve({answer}, true);
    const TRun run = RunCli({"--facts", server.Url("/")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("\n  title: Coded anyway\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("\n  links: 1\n"), std::string::npos) << run.Out;
}

TEST(CliDecoding, TheTextReportSaysWhenABodyIsLeftCoded) {
    TLoopbackServer server;
    server.Serve({CodedAnswer("compress", "xyz")}, true);
    const TRun run = RunCli({"--compressed", server.Url("/")});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_NE(run.Err.find("zentrovel-cli: body left as received: content coding 'compress' is not "
                           "decoded\n"),
              std::string::npos)
        << run.Err;
}

// A server's 403 page is compared with its 200 page, so it is read the same
// way: hashed and sized decoded, all of it, not only the start the client
// keeps of a refused answer's body (64 KiB).
TEST(CliDecoding, ARefusedAnswersBodyIsDecodedLikeAnAcceptedOne) {
    const std::string page = "<html><body>Access denied</body></html>\n";
    const std::string longer = SampleBody(100000);
    struct TCase {
        const char *Name;
        std::string Body;
        std::string Coded;
    };
    const std::vector<TCase> cases = {
        {"a short page", page, Deflate(page, kGzipWindow)},
        // Stored blocks: the coded body is longer than the body itself.
        {"longer than the start kept", longer, Deflate(longer, kGzipWindow, 0)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TLoopbackServer server;
        server.Serve({CodedAnswer("gzip", c.Coded, "403 Forbidden")}, true);
        const nlohmann::json records = FetchJson({"--compressed", server.Url("/")}, 1);
        ASSERT_EQ(records.size(), 1u);
        const nlohmann::json &r = records[0];
        EXPECT_EQ(r["status"], 403);
        EXPECT_EQ(r["content_encoding"], "gzip");
        EXPECT_EQ(r["body_bytes"], c.Coded.size());
        EXPECT_EQ(r["decoded_bytes"], c.Body.size());
        EXPECT_EQ(r["body_sha256"], Sha256Hex(c.Body));
    }
}

// The answer of a body that cannot be decoded did come: its status and
// header lines are kept beside the failure, in JSON as in the lines.
TEST(CliDecoding, ABrokenStreamFailsTheFetchAndItsConnectionServesNoMore) {
    const std::string whole = Deflate(SampleBody(50000), kGzipWindow);
    std::string corrupt = whole;
    corrupt[3] = '\xff'; // a flag byte with reserved bits set
    const std::string truncated = whole.substr(0, whole.size() / 2);
    for (const char *status : {"200 OK", "403 Forbidden"}) {
        for (const auto &[coded, error] : std::vector<std::pair<std::string, std::string>>{
                 {corrupt, "Content decoding failed: corrupt gzip stream"},
                 {truncated, "Content decoding failed: truncated gzip stream"}}) {
            SCOPED_TRACE(std::string(status) + ", " + error);
            TLoopbackServer server;
            server.Serve({CodedAnswer("gzip", coded, status)}, true);
            server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, true);
            const nlohmann::json records = FetchJson({"--compressed", server.Url("/a"), "/b"}, 1);
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[0]["error"], error);
            EXPECT_EQ(records[0]["status"], std::stoi(status));
            EXPECT_EQ(records[0]["status_line"], "HTTP/1.1 " + std::string(status));
            EXPECT_EQ(
                records[0]["headers"],
                nlohmann::json::array(
                    {nlohmann::json::array({"Content-Encoding", "gzip"}),
                     nlohmann::json::array({"Content-Length", std::to_string(coded.size())})}));
            EXPECT_EQ(records[0]["content_encoding"], "gzip");
            EXPECT_TRUE(records[0]["body_sha256"].is_null());
            EXPECT_EQ(records[1]["status"], 200);
            EXPECT_EQ(server.ConnectionCount(), 2);

            TLoopbackServer plain;
            plain.Serve({CodedAnswer("gzip", coded, status)}, true);
            const TRun run = RunCli({"--compressed", plain.Url("/")});
            EXPECT_EQ(run.Exit, 1);
            EXPECT_EQ(run.Out,
                      "Content-Encoding: gzip\nContent-Length: " + std::to_string(coded.size()) +
                          "\nHTTP/1.1 " + status + "\n" + error + "\n");
        }
    }
}

// nginx codes on the fly what a profile asks for; its chunked gzip body
// decodes to the file it serves.
TEST(CliDecoding, NginxGzipAnswersAProfileFetch) {
    if (!TNginxServer::Installed())
        GTEST_SKIP() << "nginx is not installed";
    const std::string page = SampleBody(200000);
    TNginxServer nginx("gzip on; gzip_min_length 1;", {{"html/index.html", page}});
    ASSERT_TRUE(nginx.Started()) << nginx.Error();
    const nlohmann::json r = FetchJson({"-a", "googlebot-smartphone", nginx.Url("/")}, 0).at(0);
    EXPECT_EQ(r["content_encoding"], "gzip");
    EXPECT_LT(r["body_bytes"].get<int64_t>(), static_cast<int64_t>(page.size()));
    EXPECT_EQ(r["decoded_bytes"], page.size());
    EXPECT_EQ(r["body_sha256"], Sha256Hex(page));
}

} // namespace
