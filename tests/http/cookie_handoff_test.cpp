// Cookies between the wire and the client's cookie manager.

#include "cookies/cookie_manager.h"
#include "http_test_support.h"

namespace {

// Gives the value of the first Cookie line of a recorded request, or an empty string when there is
// none. The search includes the CR LF before the name, so it matches only at the start of a line.
std::string CookieOf(const std::string &request) {
    const size_t at = request.find("\r\nCookie: ");
    if (at == std::string::npos)
        return "";
    // The 10 characters skipped are CR LF, "Cookie:" and one space.
    const size_t begin = at + 10;
    return request.substr(begin, request.find("\r\n", begin) - begin);
}
} // namespace

TEST(CookieHandoff, CookiesSetByOneAnswerGoWithTheNextRequests) {
    TLoopbackServer server;
    server.Serve({Answer("HTTP/1.1 200 OK", "",
                         "Set-Cookie: a=1; path=/\r\n"
                         "set-cookie: b=2; path=/\r\n"
                         "Set-Cookie: a=3; path=/\r\n"
                         "Set-Cookie: secret=4; path=/; secure\r\n"
                         "Set-Cookie: nopath=5\r\n"),
                  kOk, kOk},
                 true);
    TIdHTTP http;
    // The client has no manager until a request needs one; the first GET creates it and the client
    // owns it.
    EXPECT_EQ(http.CookieManager(), nullptr);
    http.GetDocument(server.Url("/"));
    ASSERT_NE(http.CookieManager(), nullptr);
    EXPECT_TRUE(http.OwnsCookieManager());
    http.GetDocument(server.Url("/x"));
    http.GetDocument(server.Url("/y/z"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(CookieOf(requests[0]), "");
    // The later value of a replaces the first; secure and path-less cookies stay home.
    EXPECT_EQ(CookieOf(requests[1]), "b=2; a=3");
    // Replacing a moves it behind b, hence b=2 first. The third request shows that sending the
    // cookies does not use them up.
    EXPECT_EQ(CookieOf(requests[2]), "b=2; a=3");
}

TEST(CookieHandoff, CookieSetByARedirectGoesWithTheFollowedRequest) {
    TLoopbackServer server;
    server.Serve({Answer("HTTP/1.1 302 Found", "",
                         "Location: /landing\r\nSet-Cookie: session=xyz; path=/\r\n"),
                  kOk},
                 true);
    TIdHTTP http;
    http.HandleRedirects = true;
    EXPECT_EQ(http.GetDocument(server.Url("/login")), "ok");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The cookie has to be stored before the redirect is followed, or the request for /landing
    // would go out without it.
    EXPECT_EQ(CookieOf(requests[1]), "session=xyz");
}

TEST(CookieHandoff, WithoutAllowCookiesNothingIsKeptOrSent) {
    TLoopbackServer server;
    server.Serve({Answer("HTTP/1.1 200 OK", "", "Set-Cookie: a=1; path=/\r\n"), kOk}, true);
    TIdHTTP http;
    http.SetAllowCookies(false);
    http.GetDocument(server.Url("/"));
    http.GetDocument(server.Url("/"));
    // With cookies off, not even an empty manager is created.
    EXPECT_EQ(http.CookieManager(), nullptr);
    EXPECT_EQ(CookieOf(server.Requests().at(1)), "");
}

TEST(CookieHandoff, AnAssignedManagerReplacesTheOwnOneAndIsNeverFreedByTheClient) {
    TLoopbackServer server;
    server.Serve({Answer("HTTP/1.1 200 OK", "", "Set-Cookie: a=1; path=/\r\n"), kOk, kOk}, true);
    auto http = std::make_unique<TIdHTTP>();
    http->GetDocument(server.Url("/"));
    ASSERT_TRUE(http->OwnsCookieManager());
    {
        // The inner scope destroys this manager while the client is still alive, which the checks
        // after it depend on.
        TIdCookieManager outside;
        http->SetCookieManager(&outside); // frees the client's own manager
        EXPECT_FALSE(http->OwnsCookieManager());
        http->GetDocument(server.Url("/"));
        EXPECT_EQ(CookieOf(server.Requests().at(1)), ""); // its cookies were not carried over
    }
    // The outside manager is gone; the client forgot it and makes its own again.
    EXPECT_EQ(http->CookieManager(), nullptr);
    http->GetDocument(server.Url("/"));
    EXPECT_TRUE(http->OwnsCookieManager());
    // The client is destroyed here while it owns the manager it has just made.
    http.reset();
}
