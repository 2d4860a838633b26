// The authorization handshake after 401 and 407 answers, and where
// credentials may go.

#include "auth/authentication.h"
#include "core/stream.h"
#include "http_test_support.h"

namespace {

const std::string kChallenge =
    Answer("HTTP/1.1 401 Unauthorized", "denied", "WWW-Authenticate: Basic realm=\"zone\"\r\n");
// "Basic " and the Base64 of "user:pass".
const char *const kUserPassLine = "\r\nAuthorization: Basic dXNlcjpwYXNz\r\n";

std::string AuthorizationOf(const std::string &request) {
    const size_t at = request.find("\r\nAuthorization: ");
    if (at == std::string::npos)
        return "";
    const size_t begin = at + 17;
    return request.substr(begin, request.find("\r\n", begin) - begin);
}
} // namespace

TEST(Authorization, WithoutTheEventA401IsRefused) {
    TLoopbackServer server;
    server.Serve({kChallenge, kOk}, true);
    TIdHTTP http;
    http.Request().Username = "user";
    http.Request().Password = "pass";
    const TRefusal r = CatchRefusal([&] { http.GetDocument(server.Url("/private")); });
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Code, 401);
    EXPECT_EQ(r.ErrorBody, "denied");
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(http.ServerAuthAttempts, 1);
    // The scheme chosen from the challenge stays with the request record.
    ASSERT_NE(http.Request().Authenticator(), nullptr);
}

TEST(Authorization, InProcessRetriesAreBoundedByAuthRetries) {
    TLoopbackServer server;
    server.Serve({kChallenge, kChallenge, kChallenge, kChallenge, kChallenge}, true);
    TIdHTTP http;
    http.HTTPOptions.Include(hoInProcessAuth);
    http.Request().Username = "user";
    http.Request().Password = "pass";
    int asked = 0;
    http.OnAuthorization = [&](TObject *, TIdAuthentication *, bool &handled) {
        ++asked;
        handled = true;
    };
    const TRefusal r = CatchRefusal([&] { http.GetDocument(server.Url("/private")); });
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Code, 401);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u); // the first time and three authorized retries
    EXPECT_EQ(AuthorizationOf(requests[0]), "");
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_NE(requests[i].find(kUserPassLine), std::string::npos) << i;
    EXPECT_EQ(asked, 0); // a user name was there, so the scheme did not ask
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(Authorization, InProcessRetryWithCredentialsFromTheEvent) {
    TLoopbackServer server;
    server.Serve({kChallenge, kOk}, true);
    TIdHTTP http;
    http.HTTPOptions.Include(hoInProcessAuth);
    http.OnAuthorization = [](TObject *, TIdAuthentication *auth, bool &handled) {
        EXPECT_FALSE(handled);
        auth->SetAccountName("user");
        auth->SetAccountPassword("pass");
        handled = true;
    };
    EXPECT_EQ(http.GetDocument(server.Url("/dir/private?x")), "ok");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /dir/private?x HTTP/1.1");
    EXPECT_NE(requests[1].find(kUserPassLine), std::string::npos);
    EXPECT_EQ(http.Request().Username, "user");
    EXPECT_TRUE(http.Request().BasicAuthentication);
}

TEST(Authorization, HandlerThatAcceptsWithoutAUserNameIsAskedOnce) {
    struct Case {
        const char *name;
        bool proxy;
    } cases[] = {{"server", false}, {"proxy", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer server;
        server.Serve({c.proxy ? Answer("HTTP/1.1 407 Proxy Authentication Required", "",
                                       "Proxy-Authenticate: Basic realm=\"p\"\r\n")
                              : kChallenge},
                     true);
        TIdHTTP http;
        http.HTTPOptions.Include(hoInProcessAuth);
        int asked = 0;
        // Says yes, gives nothing: the scheme still lacks a user name.
        auto accept = [&](TObject *, TIdAuthentication *, bool &handled) {
            ++asked;
            handled = true;
        };
        http.OnAuthorization = accept;
        http.OnProxyAuthorization = accept;
        std::string url = server.Url("/private");
        if (c.proxy) {
            http.ProxyParams().SetProxyServer("127.0.0.1");
            http.ProxyParams().SetProxyPort(server.Port());
            url = "http://origin.invalid/private";
        }
        const TRefusal r = CatchRefusal([&] { http.GetDocument(url); });
        EXPECT_TRUE(r.Raised);
        EXPECT_EQ(r.Code, c.proxy ? 407 : 401);
        EXPECT_EQ(asked, 1);
    }
}

TEST(Authorization, WithoutInProcessTheCallerGetsThe401AndSendsAgain) {
    TLoopbackServer server;
    server.Serve({kChallenge, kOk}, true);
    TIdHTTP http;
    http.Request().Username = "user";
    http.Request().Password = "pass";
    http.OnAuthorization = [](TObject *, TIdAuthentication *, bool &handled) { handled = true; };
    // Accepted: the answer is the call's result, its body in the destination.
    EXPECT_EQ(http.GetDocument(server.Url("/private")), "denied");
    EXPECT_EQ(http.Response().StatusCode, 401);
    EXPECT_EQ(http.GetDocument(server.Url("/private")), "ok");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(AuthorizationOf(requests[0]), "");
    EXPECT_NE(requests[1].find(kUserPassLine), std::string::npos);
}

TEST(Authorization, ChallengeWithoutAKnownSchemeIsRefusedAtOnce) {
    TLoopbackServer server;
    server.Serve({Answer("HTTP/1.1 401 Unauthorized", "", "WWW-Authenticate: Secret x=1\r\n")},
                 true);
    TIdHTTP http;
    http.HTTPOptions.Include(hoInProcessAuth);
    http.OnAuthorization = [](TObject *, TIdAuthentication *, bool &handled) { handled = true; };
    EXPECT_EQ(CatchRefusal([&] { http.GetDocument(server.Url("/")); }).Code, 401);
    EXPECT_EQ(http.ServerAuthAttempts, 1);
    EXPECT_EQ(http.Request().Authenticator(), nullptr);
}

TEST(Authorization, CredentialsStayOnTheirHostAcrossRedirects) {
    TLoopbackServer other;
    other.Serve({kOk}, true);
    TLoopbackServer server;
    server.Serve(
        {Answer("HTTP/1.1 302 Found", "", "Location: /same\r\n"),
         Answer("HTTP/1.1 302 Found", "", "Location: " + other.Url("/elsewhere") + "\r\n")},
        true);
    TIdHTTP http;
    http.HandleRedirects = true;
    http.Request().BasicAuthentication = true;
    http.Request().Username = "user";
    http.Request().Password = "pass";
    EXPECT_EQ(http.GetDocument(server.Url("/start")), "ok");
    const auto here = server.Requests();
    ASSERT_EQ(here.size(), 2u);
    EXPECT_NE(here[0].find(kUserPassLine), std::string::npos);
    EXPECT_NE(here[1].find(kUserPassLine), std::string::npos); // same host keeps them
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(AuthorizationOf(other.Requests()[0]), ""); // another port gets none
}

// Credentials earned by one origin's challenge, or given in a URL, go to
// that origin only, in this cycle and every later one of the client.
TEST(Authorization, CredentialsStayWithTheOriginThatAskedForThem) {
    struct Case {
        const char *name;
        bool challenge; // earned through a 401; otherwise given in the URL
    } cases[] = {{"earned by a challenge", true}, {"given in the URL", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackServer other;
        other.Serve({kOk}, true);
        TLoopbackServer server;
        if (c.challenge)
            server.Serve({kChallenge, kOk}, true);
        else
            server.Serve({kOk}, true);
        // The visit to the other port closed the first connection.
        server.Serve({kOk}, true);
        TIdHTTP http;
        http.HTTPOptions = {hoInProcessAuth};
        http.OnAuthorization = [](TObject *, TIdAuthentication *auth, bool &handled) {
            auth->SetAccountName("user");
            auth->SetAccountPassword("pass");
            handled = true;
        };
        const std::string first =
            c.challenge ? server.Url("/a")
                        : "http://user:pass@127.0.0.1:" + std::to_string(server.Port()) + "/a";
        if (!c.challenge)
            http.Request().BasicAuthentication = true;
        EXPECT_EQ(http.GetDocument(first), "ok");
        EXPECT_EQ(http.GetDocument(other.Url("/b")), "ok");
        EXPECT_EQ(http.GetDocument(server.Url("/c")), "ok");
        http.CloseConnection();
        ASSERT_TRUE(other.WaitIdle());
        ASSERT_EQ(other.Requests().size(), 1u);
        EXPECT_EQ(AuthorizationOf(other.Requests()[0]), "");
        const auto here = server.Requests();
        ASSERT_FALSE(here.empty());
        EXPECT_NE(here.back().find(kUserPassLine), std::string::npos);
    }
}

TEST(Authorization, ProxyChallengeClearsThePasswordBeforeAskingTheProgram) {
    TLoopbackServer proxy;
    proxy.Serve({Answer("HTTP/1.1 407 Proxy Authentication Required", "",
                        "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"),
                 kOk},
                true);
    TIdHTTP http;
    http.HTTPOptions.Include(hoInProcessAuth);
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(proxy.Port());
    http.ProxyParams().ProxyUsername = "puser";
    http.ProxyParams().ProxyPassword = "old";
    std::string passwordSeen = "unset";
    http.OnProxyAuthorization = [&](TObject *, TIdAuthentication *auth, bool &handled) {
        passwordSeen = auth->AccountPassword();
        auth->SetAccountPassword("new");
        handled = true;
    };
    EXPECT_EQ(http.GetDocument("http://origin.invalid/"), "ok");
    // A user name was set, so Basic sends at once with the cleared password.
    EXPECT_EQ(passwordSeen, "unset");
    EXPECT_EQ(http.ProxyParams().ProxyPassword, "");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // "Basic " and the Base64 of "puser:".
    EXPECT_NE(requests[1].find("\r\nProxy-Authorization: Basic cHVzZXI6\r\n"), std::string::npos);
}

TEST(Authorization, FirstRegisteredSchemeOfTheChallengesIsOfferedForSelection) {
    TLoopbackServer server;
    server.Serve({Answer("HTTP/1.1 401 Unauthorized", "",
                         "WWW-Authenticate: Secret x=1\r\n"
                         "WWW-Authenticate: Basic realm=\"zone\"\r\n"),
                  kOk},
                 true);
    TIdHTTP http;
    http.HTTPOptions.Include(hoInProcessAuth);
    http.Request().Username = "user";
    http.Request().Password = "pass";
    std::string offered;
    int challengeLines = 0;
    http.OnSelectAuthorization = [&](TObject *, TIdAuthenticationClass &scheme,
                                     TIdHeaderList &challenges) {
        offered = scheme.Name;
        challengeLines = challenges.Count();
    };
    http.OnAuthorization = [](TObject *, TIdAuthentication *, bool &handled) { handled = true; };
    EXPECT_EQ(http.GetDocument(server.Url("/")), "ok");
    EXPECT_EQ(offered, "TIdBasicAuthentication");
    EXPECT_EQ(challengeLines, 2);
    EXPECT_NE(server.Requests().at(1).find(kUserPassLine), std::string::npos);
}
