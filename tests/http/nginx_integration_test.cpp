// The client against a real server: the Debian nginx on a loopback port.

#include "core/stream.h"
#include "http_test_support.h"
#include "support/nginx_server.h"

namespace {
// $connection is nginx's serial number for a connection, so equal X-Connection values mean one
// connection served both answers. A location with an add_header of its own inherits none from the
// level above, which is why /set repeats that line.
const char *const kServerDirectives = R"(
    add_header X-Connection $connection always;
    location = /moved { return 302 /hello.txt; }
    location = /set { add_header Set-Cookie "visit=42; Path=/" always;
                      add_header X-Connection $connection always; return 200 "set\n"; }
    location = /echo-cookie { return 200 "[$http_cookie]"; }
    location /private/ { auth_basic "members"; auth_basic_user_file htpasswd; }
)";

// GoogleTest builds a new fixture for each test, so cookies, the current URI and a kept connection
// never pass from one test to another. Members are destroyed in reverse order: the client goes
// before the server it talks to.
class NginxIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the tests can
        // use server without a null check.
        if (!TNginxServer::Installed())
            GTEST_SKIP() << "nginx is not installed; ./test.sh installs it";
        server = std::make_unique<TNginxServer>(kServerDirectives,
                                                std::map<std::string, std::string>{
                                                    {"html/hello.txt", "Hello from nginx\n"},
                                                    {"html/private/page.txt", "members only\n"},
                                                    {"htpasswd", "user:{PLAIN}secret\n"},
                                                });
        ASSERT_TRUE(server->Started()) << server->Error();
    }

    std::unique_ptr<TNginxServer> server;
    TIdHTTP http;
};
TEST_F(NginxIntegration, StaticFileComesWithItsSize) {
    EXPECT_EQ(http.GetDocument(server->Url("/hello.txt")), "Hello from nginx\n");
    EXPECT_EQ(http.StatusLine(), "HTTP/1.1 200 OK");
    // "Hello from nginx" has 16 characters and the line feed makes 17.
    EXPECT_EQ(http.Response().ContentLength(), 17);
    EXPECT_EQ(http.Response().ContentType, "text/plain");
}

TEST_F(NginxIntegration, MissingFileIsA404) {
    const TRefusal r = CatchRefusal([&] { http.GetDocument(server->Url("/missing.html")); });
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Code, 404);
    EXPECT_EQ(r.Message, "HTTP/1.1 404 Not Found");
    EXPECT_NE(r.ErrorBody.find("404 Not Found"), std::string::npos);
}

TEST_F(NginxIntegration, RedirectIsRefusedByDefaultAndFollowedWhenAsked) {
    const TRefusal r = CatchRefusal([&] { http.GetDocument(server->Url("/moved")); });
    EXPECT_EQ(r.Code, 302);
    // The directive names only the path /hello.txt; nginx makes an absolute URL of it in the
    // Location header.
    EXPECT_EQ(http.Response().Location, server->Url("/hello.txt"));
    http.HandleRedirects = true;
    EXPECT_EQ(http.GetDocument(server->Url("/moved")), "Hello from nginx\n");
}

TEST_F(NginxIntegration, CookieSetByTheServerComesBackOnTheNextRequest) {
    // This call has to come first, on the same client. The brackets in the echo make a missing
    // cookie visible as "[]", and they show that the Path attribute is not sent back.
    EXPECT_EQ(http.GetDocument(server->Url("/set")), "set\n");
    EXPECT_EQ(http.GetDocument(server->Url("/echo-cookie")), "[visit=42]");
}

TEST_F(NginxIntegration, BasicAuthorizationIsRefusedWithoutAndAcceptedWithCredentials) {
    const TRefusal r = CatchRefusal([&] { http.GetDocument(server->Url("/private/page.txt")); });
    EXPECT_EQ(r.Code, 401);
    EXPECT_EQ(http.Response().WWWAuthenticate().Count(), 1);

    TIdHTTP member;
    member.Request().BasicAuthentication = true;
    member.Request().Username = "user";
    member.Request().Password = "secret";
    EXPECT_EQ(member.GetDocument(server->Url("/private/page.txt")), "members only\n");

    TIdHTTP asked;
    // With this option the 401 is answered inside the same cycle: the handler fills in the
    // account, sets handled, and the one GetDocument call returns the page. No credentials are set
    // on the request beforehand, unlike for member above.
    asked.HTTPOptions.Include(hoInProcessAuth);
    asked.OnAuthorization = [](TObject *, TIdAuthentication *auth, bool &handled) {
        auth->SetAccountName("user");
        auth->SetAccountPassword("secret");
        handled = true;
    };
    EXPECT_EQ(asked.GetDocument(server->Url("/private/page.txt")), "members only\n");
}

TEST_F(NginxIntegration, KeptConnectionServesTwoRequests) {
    http.GetDocument(server->Url("/hello.txt"));
    const std::string first = http.Response().HeaderBlock().ValueOf("X-Connection");
    http.GetDocument(server->Url("/hello.txt"));
    const std::string second = http.Response().HeaderBlock().ValueOf("X-Connection");
    // Two missing headers would also compare equal, so the value must be shown to exist first.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_TRUE(http.IsConnected());
}

} // namespace
