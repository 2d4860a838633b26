// zentrovel-cli reading bodies coded by the real encoders at test time,
// served by a scripted server on 127.0.0.1: what is counted and hashed is
// the decoded body.

#include "cli_exec.h"
#include "coding/encoders.h"
#include "support/loopback_server.h"
#include "support/nginx_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace coding_test;

constexpr std::chrono::seconds kRunLimit{30};

// Standard output of one run, and its exit status.
// With mergeErr, standard error goes to the same text.
std::pair<int, std::string> RunCli(const std::vector<std::string> &args, bool mergeErr = false) {
    int out[2];
    if (::pipe(out) != 0)
        return {-1, ""};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        if (mergeErr)
            ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ExecCli(args);
    }
    ::close(out[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    pollfd fd{out[0], POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline) {
        if (::poll(&fd, 1, 100) < 0 && errno != EINTR)
            break;
        if (!(fd.revents & (POLLIN | POLLHUP)))
            continue;
        char buf[65536];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "zentrovel-cli did not finish within the limit";
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
    static const char *const kHex = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : digest)
        hex.append({kHex[b >> 4], kHex[b & 15]});
    return hex;
}

std::string Answer(std::string_view encoding, std::string_view body,
                   std::string_view status = "200 OK") {
    return "HTTP/1.1 " + std::string(status) + "\r\nContent-Encoding: " + std::string(encoding) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The records of one run, whose connections the caller scripted.
nlohmann::json FetchJson(std::vector<std::string> args, int expectedExit) {
    args.insert(args.begin(), "--json");
    const auto [exit, out] = RunCli(args);
    EXPECT_EQ(exit, expectedExit) << out;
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
        server.Serve({Answer(c.Encoding, c.Coded)}, true);
        const nlohmann::json records = FetchJson({"--compressed", server.Url("/")}, 0);
        ASSERT_EQ(records.size(), 1u);
        const nlohmann::json &r = records[0];
        EXPECT_EQ(r["content_encoding"], c.Encoding);
        EXPECT_EQ(r["body_bytes"], c.Coded.size());
        EXPECT_EQ(r["decoded_bytes"], body.size());
        EXPECT_EQ(r["body_sha256"], Sha256Hex(body));
    }
}

TEST(CliDecoding, WithoutAskingOrWithAnUnknownCodingTheBodyIsLeftAsReceived) {
    const std::string coded = Deflate("hello", kGzipWindow);
    for (const auto &[encoding, args] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"compress", {"--compressed"}}, {"gzip", {}}}) {
        SCOPED_TRACE(encoding);
        TLoopbackServer server;
        std::vector<std::string> withUrl = args;
        withUrl.push_back(server.Url("/"));
        server.Serve({Answer(encoding, coded)}, true);
        const nlohmann::json r = FetchJson(withUrl, 0).at(0);
        EXPECT_EQ(r["content_encoding"], encoding);
        EXPECT_EQ(r["body_bytes"], coded.size());
        if (encoding == "compress")
            EXPECT_TRUE(r["decoded_bytes"].is_null());
        else
            EXPECT_EQ(r["decoded_bytes"], coded.size());
        EXPECT_EQ(r["body_sha256"], Sha256Hex(coded));
    }
}

TEST(CliDecoding, TheTextReportSaysWhenABodyIsLeftCoded) {
    TLoopbackServer server;
    server.Serve({Answer("compress", "xyz")}, true);
    const auto [exit, text] = RunCli({"--compressed", server.Url("/")}, true);
    EXPECT_EQ(exit, 0);
    EXPECT_NE(text.find("zentrovel-cli: body left as received: content coding 'compress' is not "
                        "decoded\n"),
              std::string::npos)
        << text;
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
        server.Serve({Answer("gzip", c.Coded, "403 Forbidden")}, true);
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

TEST(CliDecoding, ABrokenStreamFailsTheFetchAndItsConnectionServesNoMore) {
    const std::string whole = Deflate(SampleBody(50000), kGzipWindow);
    std::string corrupt = whole;
    corrupt[whole.size() / 2] ^= 0x55;
    corrupt[whole.size() / 2 + 1] ^= 0x55;
    const std::string truncated = whole.substr(0, whole.size() / 2);
    for (const char *status : {"200 OK", "403 Forbidden"}) {
        for (const auto &[name, coded] : std::vector<std::pair<std::string, std::string>>{
                 {"corrupt", corrupt}, {"truncated", truncated}}) {
            SCOPED_TRACE(std::string(status) + ", " + name);
            TLoopbackServer server;
            server.Serve({Answer("gzip", coded, status)}, true);
            server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, true);
            const nlohmann::json records = FetchJson({"--compressed", server.Url("/a"), "/b"}, 1);
            ASSERT_EQ(records.size(), 2u);
            const std::string error = records[0]["error"].get<std::string>();
            EXPECT_EQ(error.rfind("Content decoding failed: ", 0), 0u) << error;
            EXPECT_EQ(records[1]["status"], 200);
            EXPECT_EQ(server.ConnectionCount(), 2);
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
