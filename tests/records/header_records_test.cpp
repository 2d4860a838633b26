#include "records/header_records.h"

#include "auth/basic_authentication.h"
#include "core/date_time.h"
#include "core/id_exceptions.h"

#include "support/exception_text.h"
#include "support/zone_scope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kOneSecond = 1.0 / 86400.0;

TDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
}

void SetLines(TIdHeaderList &list, const std::vector<std::string> &lines) {
    list.Clear();
    for (const std::string &line : lines)
        list.Add(line);
}

// --- building a request ---

TEST(RequestHeaderBlock, WindowGetIsExactlyFourLines) {
    TIdRequestHeaderInfo request;
    request.UserAgent = "Agent/1.0 (test)";
    request.Host = "example.test:8080";
    request.BuildHeaderBlock();
    EXPECT_EQ(request.HeaderBlock().AllText(), "Content-Type: text/html\r\n"
                                               "Host: example.test:8080\r\n"
                                               "Accept: text/html, */*\r\n"
                                               "User-Agent: Agent/1.0 (test)\r\n");
    // Building again gives the same block, not a second copy.
    request.BuildHeaderBlock();
    EXPECT_EQ(request.HeaderBlock().Count(), 4);
}

TEST(RequestHeaderBlock, DefaultsAfterCreation) {
    TIdRequestHeaderInfo request;
    EXPECT_EQ(request.UserAgent, "Mozilla/3.0 (compatible; Orva Library)");
    EXPECT_EQ(request.Accept, "text/html, */*");
    EXPECT_EQ(request.ContentType, "text/html");
    EXPECT_EQ(request.ContentLength(), -1);
    EXPECT_FALSE(request.ContentLengthKnown);
    EXPECT_EQ(request.HeaderBlock().FoldWidth, 1024);
    EXPECT_EQ(request.Authenticator(), nullptr);
}

TEST(RequestHeaderBlock, LinesForSetFieldsOnly) {
    struct Case {
        const char *name;
        int32_t contentLength;
        uint32_t rangeStart;
        uint32_t rangeEnd;
        std::vector<std::string> expected; // lines after the Content-Type line
    } cases[] = {
        {"length 0 is written", 0, 0, 0, {"Content-Length: 0"}},
        {"length -1 is not", -1, 0, 0, {}},
        {"open range", -1, 100, 0, {"Range: bytes=100-"}},
        {"closed range", -1, 100, 199, {"Range: bytes=100-199"}},
        {"range from 0", -1, 0, 499, {"Range: bytes=0-499"}},
        {"range beyond 2^31", -1, 3000000000u, 0, {"Range: bytes=3000000000-"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdRequestHeaderInfo request;
        request.Accept.clear();
        request.UserAgent.clear();
        request.SetContentLength(c.contentLength);
        request.ContentRangeStart = c.rangeStart;
        request.ContentRangeEnd = c.rangeEnd;
        request.BuildHeaderBlock();
        std::string expected = "Content-Type: text/html\r\n";
        for (const std::string &line : c.expected)
            expected += line + "\r\n";
        EXPECT_EQ(request.HeaderBlock().AllText(), expected);
    }
}

TEST(RequestHeaderBlock, EveryFieldInItsPlace) {
    TZoneScope zone(kUtcPlusOne);
    TIdRequestHeaderInfo request;
    request.Connection = "keep-alive";
    request.ContentVersion = "1";
    request.ContentEncoding = "gzip";
    request.ContentLanguage = "en";
    request.SetContentLength(5);
    request.CacheControl = "no-cache";
    request.Date = At(1994, 11, 6, 8, 49, 37);
    request.Expires = At(1994, 11, 7, 8, 49, 37);
    request.Pragma = "no-cache";
    request.ProxyConnection = "close";
    request.Host = "h";
    request.AcceptCharSet = "utf-8";
    request.AcceptEncoding = "identity";
    request.AcceptLanguage = "de";
    request.From = "me@h";
    request.Referer = "http://h/";
    request.UserAgent = "ua";
    request.LastModified = At(1994, 11, 5, 0, 0, 0);
    request.BuildHeaderBlock();
    EXPECT_EQ(request.HeaderBlock().AllText(),
              "Connection: keep-alive\r\n"
              "Content-Version: 1\r\n"
              "Content-Encoding: gzip\r\n"
              "Content-Language: en\r\n"
              "Content-Type: text/html\r\n"
              "Content-Length: 5\r\n"
              "Cache-control: no-cache\r\n"
              "Date: Sun, 6 Nov 1994 08:49:37 +0100\r\n"
              "Expires: Mon, 7 Nov 1994 08:49:37 +0100\r\n"
              "Pragma: no-cache\r\n"
              "Proxy-Connection: close\r\n"
              "Host: h\r\n"
              "Accept: text/html, */*\r\n"
              "Accept-Charset: utf-8\r\n"
              "Accept-Encoding: identity\r\n"
              "Accept-Language: de\r\n"
              "From: me@h\r\n"
              "Referer: http://h/\r\n"
              "User-Agent: ua\r\n"
              "If-Modified-Since: Sat, 5 Nov 1994 00:00:00 +0100\r\n");
}

TEST(RequestHeaderBlock, CustomLinesReplacedOrDuplicatedByPosition) {
    TIdRequestHeaderInfo request;
    request.Host = "h";
    request.UserAgent = "ua";
    request.CustomHeaders().Add("Accept: text/plain");
    request.CustomHeaders().Add("Content-Type: text/plain");
    request.CustomHeaders().Add("X-Extra: 1");
    request.BuildHeaderBlock();
    // A request field's line replaces the custom line in place; an entity
    // field's line was written before the custom lines, so both stay.
    EXPECT_EQ(request.HeaderBlock().AllText(), "Content-Type: text/html\r\n"
                                               "Accept: text/html, */*\r\n"
                                               "Content-Type: text/plain\r\n"
                                               "X-Extra: 1\r\n"
                                               "Host: h\r\n"
                                               "User-Agent: ua\r\n");
    // With the field empty the custom line stays as it is.
    request.Accept.clear();
    request.BuildHeaderBlock();
    EXPECT_EQ(request.HeaderBlock().ValueOf("Accept"), "text/plain");
    EXPECT_EQ(request.CustomHeaders().Count(), 3);
}

TEST(RequestHeaderBlock, BasicCredentialsFromUsernameAndPassword) {
    TIdRequestHeaderInfo request;
    request.BasicAuthentication = true;
    request.Username = "user";
    request.BuildHeaderBlock();
    EXPECT_EQ(request.HeaderBlock().ValueOf("Authorization"), "Basic dXNlcjo=");
    ASSERT_NE(dynamic_cast<TIdBasicAuthentication *>(request.Authenticator()), nullptr);

    // The scheme created for the first request serves the later ones, with
    // the credentials it was created with.
    TIdAuthentication *scheme = request.Authenticator();
    request.Username = "other";
    request.BuildHeaderBlock();
    EXPECT_EQ(request.Authenticator(), scheme);
    EXPECT_EQ(request.HeaderBlock().ValueOf("Authorization"), "Basic dXNlcjo=");

    // A scheme set by the client wins, with or without the flag.
    auto replacement = std::make_unique<TIdBasicAuthentication>();
    replacement->SetAccountName("Aladdin");
    replacement->SetAccountPassword("open sesame");
    request.SetAuthenticator(std::move(replacement));
    request.BasicAuthentication = false;
    request.BuildHeaderBlock();
    EXPECT_EQ(request.HeaderBlock().ValueOf("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");

    request.SetAuthenticator(nullptr);
    request.BuildHeaderBlock();
    EXPECT_EQ(request.HeaderBlock().FindHeader("Authorization"), -1);
}

TEST(RequestHeaderBlock, UnfoldedHeaderStaysOneLine) {
    TIdRequestHeaderInfo request;
    request.BuildHeaderBlock();
    std::string value;
    for (int i = 0; i < 200; ++i)
        value += (i ? "; name" : "name") + std::to_string(i) + "=value";
    ASSERT_GT(value.size(), 2048u);

    // PutHeader folds at 1024; the unfolded put replaces the line and its
    // continuation lines by one line.
    request.HeaderBlock().PutHeader("Cookie", value);
    ASSERT_GT(request.HeaderBlock().Count(), 2);
    request.PutUnfoldedHeader("Cookie", value);
    EXPECT_EQ(request.HeaderBlock().AllText(),
              "Content-Type: text/html\r\nAccept: text/html, */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Orva Library)\r\nCookie: " +
                  value + "\r\n");

    // No byte of the value can start a new line on the wire.
    request.PutUnfoldedHeader("cookie", std::string_view("a=b\r\nX-Injected: 1\0z", 20));
    // Found without regard to case, and written with the name given.
    EXPECT_EQ(request.HeaderBlock().Strings(3), std::string("cookie: a=b  X-Injected: 1 z"));
    EXPECT_EQ(request.HeaderBlock().Count(), 4);

    request.PutUnfoldedHeader("Cookie", "");
    EXPECT_EQ(request.HeaderBlock().Count(), 3);
    request.PutUnfoldedHeader("Cookie", "");
    EXPECT_EQ(request.HeaderBlock().Count(), 3);
}

TEST(RequestHeaderBlock, ReadingARequestBlock) {
    TIdRequestHeaderInfo request;
    SetLines(request.HeaderBlock(), {"Host: h:81", "Accept: */*", "User-Agent: ua", "Referer: r",
                                     "Range: bytes=100-199", "Content-Length: 7"});
    request.ParseFields();
    EXPECT_EQ(request.Host, "h:81");
    EXPECT_EQ(request.Accept, "*/*");
    EXPECT_EQ(request.UserAgent, "ua");
    EXPECT_EQ(request.Referer, "r");
    EXPECT_EQ(request.AcceptCharSet, "");
    EXPECT_EQ(request.ContentRangeStart, 100u);
    EXPECT_EQ(request.ContentRangeEnd, 199u);
    EXPECT_EQ(request.ContentLength(), 7);
    EXPECT_EQ(request.ContentType, "");

    // An unreadable range reads as 0 instead of failing.
    SetLines(request.HeaderBlock(), {"Range: bytes=x-"});
    request.ParseFields();
    EXPECT_EQ(request.ContentRangeStart, 0u);
    EXPECT_EQ(request.ContentRangeEnd, 0u);
}

// --- reading a response ---

TEST(ResponseFields, ContentLength) {
    struct Case {
        const char *name;
        std::vector<std::string> lines;
        int32_t length;
        bool known;
    } cases[] = {
        {"absent", {}, -1, false},
        {"with blanks around it", {"Content-Length:   42  "}, 42, true},
        {"zero", {"Content-Length: 0"}, 0, true},
        {"not a number", {"Content-Length: abc"}, -1, false},
        {"beyond 32 bits", {"Content-Length: 4294967296"}, -1, false},
        {"folded onto the next line", {"Content-Length:", " 42"}, 42, true},
        {"folded with blanks on both sides", {"Content-Length: ", "\t 42 "}, 42, true},
        // RFC 9112 5.2: the fold is a space, and "4 2" is no number.
        {"a fold inside the digits", {"Content-Length: 4", " 2"}, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdResponseHeaderInfo response;
        SetLines(response.HeaderBlock(), c.lines);
        response.ParseFields();
        EXPECT_EQ(response.ContentLength(), c.length);
        EXPECT_EQ(response.ContentLengthKnown, c.known);
    }
}

TEST(ResponseFields, ExpiresAsSecondsOrAsDate) {
    TZoneScope zone(kUtcPlusOne);
    struct Case {
        const char *name;
        const char *value;
        double secondsAhead; // from now, when relative
        TDateTime moment;    // otherwise
    } cases[] = {
        {"zero seconds", "0", 0, 0},
        {"an hour", "3600", 3600, 0},
        {"more than a day", "172800", 172800, 0},
        {"a date in GMT", "Thu, 01 Dec 1994 16:00:00 GMT", 0, At(1994, 12, 1, 17, 0, 0)},
        // -1 is no number of seconds here: it is read as a date and gives
        // the zero date in local time.
        {"minus one", "-1", 0, 1.0 / 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdResponseHeaderInfo response;
        SetLines(response.HeaderBlock(), {std::string("Expires: ") + c.value});
        const TDateTime before = Now();
        response.ParseFields();
        const TDateTime after = Now();
        if (c.moment != 0) {
            EXPECT_NEAR(response.Expires, c.moment, kOneSecond / 10);
        } else {
            EXPECT_GE(response.Expires, before + c.secondsAhead / 86400 - kOneSecond / 1000);
            EXPECT_LE(response.Expires, after + c.secondsAhead / 86400 + kOneSecond / 1000);
        }
    }
}

TEST(ResponseFields, DatesReadInLocalTime) {
    TZoneScope zone(kUtcPlusOne);
    TIdResponseHeaderInfo response;
    SetLines(response.HeaderBlock(), {"Date: Sun, 06 Nov 1994 08:49:37 GMT",
                                      "Last-Modified: Sun, 06 Nov 1994 08:49:37 +0100"});
    response.ParseFields();
    EXPECT_NEAR(response.Date, At(1994, 11, 6, 9, 49, 37), kOneSecond / 10);
    EXPECT_NEAR(response.LastModified, At(1994, 11, 6, 8, 49, 37), kOneSecond / 10);
}

TEST(ResponseFields, ContentRange) {
    struct Case {
        const char *name;
        const char *value;
        uint32_t start;
        uint32_t end;
        const char *error; // expected conversion error, or nullptr
    } cases[] = {
        {"bytes with total", "bytes 0-499/1234", 0, 499, nullptr},
        {"unknown total", "bytes 500-999/*", 500, 999, nullptr},
        {"no total", "bytes 7-9", 7, 9, nullptr},
        {"start is no number", "bytes abc-499/1234", 0, 0, "'abc' is not a valid integer value"},
        {"end is no number", "bytes 0-x/1", 0, 0, "'x' is not a valid integer value"},
        {"no unit", "0-499/1234", 0, 0, "'' is not a valid integer value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdResponseHeaderInfo response;
        SetLines(response.HeaderBlock(), {std::string("Content-Range: ") + c.value});
        if (c.error) {
            EXPECT_EQ(MessageOf<EConvertError>([&] { response.ParseFields(); }), c.error);
            continue;
        }
        response.ParseFields();
        EXPECT_EQ(response.ContentRangeStart, c.start);
        EXPECT_EQ(response.ContentRangeEnd, c.end);
    }

    // Without the header the range keeps its values.
    TIdResponseHeaderInfo response;
    response.ContentRangeStart = 3;
    response.ContentRangeEnd = 4;
    response.ParseFields();
    EXPECT_EQ(response.ContentRangeStart, 3u);
    EXPECT_EQ(response.ContentRangeEnd, 4u);
}

TEST(ResponseFields, NamedFieldsAndChallengeLists) {
    TIdResponseHeaderInfo response;
    SetLines(response.HeaderBlock(),
             {"Server: test/1", "Location: http://h/next", "WWW-Authenticate: Digest realm=\"d\"",
              "www-authenticate: Basic realm=\"b\"", "Proxy-Authenticate: Basic realm=\"p\"",
              "Connection: close", "Pragma: no-cache"});
    response.ParseFields();
    EXPECT_EQ(response.Server, "test/1");
    EXPECT_EQ(response.Location, "http://h/next");
    EXPECT_EQ(response.Connection, "close");
    EXPECT_EQ(response.Pragma, "no-cache");
    EXPECT_EQ(response.ContentType, "");
    EXPECT_EQ(response.WWWAuthenticate().AllText(), "Digest realm=\"d\"\r\nBasic realm=\"b\"\r\n");
    EXPECT_EQ(response.ProxyAuthenticate().AllText(), "Basic realm=\"p\"\r\n");

    // The next response's lists replace, not extend, the old ones.
    SetLines(response.HeaderBlock(), {"Content-Type: text/plain"});
    response.ParseFields();
    EXPECT_EQ(response.WWWAuthenticate().Count(), 0);
    EXPECT_EQ(response.Server, "");
    EXPECT_EQ(response.ContentType, "text/plain");
}

TEST(ResponseFields, FoldedConnectionOptionsReadAsOneValue) {
    TIdResponseHeaderInfo response;
    SetLines(response.HeaderBlock(),
             {"Connection:", " close", "Proxy-Connection: keep-alive,", "\tclose", "Server: a"});
    response.ParseFields();
    EXPECT_EQ(response.Connection, "close");
    EXPECT_EQ(response.ProxyConnection, "keep-alive, close");
    EXPECT_EQ(response.Server, "a");
    EXPECT_EQ(response.HeaderBlock().Count(), 5);
}

TEST(ResponseFields, ResetKeepsOnlyWhatItShould) {
    TIdResponseHeaderInfo response;
    response.Location = "x";
    response.ProxyConnection = "keep";
    response.CacheControl = "c";
    response.SetContentLength(3);
    response.WWWAuthenticate().Add("Basic");
    response.HeaderBlock().Add("A: b");
    response.ResetFields();
    EXPECT_EQ(response.Location, "");
    EXPECT_EQ(response.ProxyConnection, "keep");
    EXPECT_EQ(response.CacheControl, "c");
    EXPECT_EQ(response.ContentLength(), -1);
    EXPECT_EQ(response.ContentType, "text/html");
    EXPECT_EQ(response.WWWAuthenticate().Count(), 0);
    EXPECT_EQ(response.HeaderBlock().Count(), 0);
}

// --- copying ---

TEST(HeaderRecordCopy, WithinTheFamilyAndRefusedOutside) {
    TIdRequestHeaderInfo source;
    source.Username = "u";
    source.Password = "p";
    source.UserAgent = "ua";
    source.BasicAuthentication = true;
    source.ContentType = "text/plain";
    source.Host = "h";
    source.HeaderBlock().Add("X: 1");

    // Request into request: the request fields only.
    TIdRequestHeaderInfo request;
    request.Assign(source);
    EXPECT_EQ(request.Username, "u");
    EXPECT_EQ(request.Password, "p");
    EXPECT_EQ(request.UserAgent, "ua");
    EXPECT_TRUE(request.BasicAuthentication);
    EXPECT_EQ(request.ContentType, "text/html");
    EXPECT_EQ(request.Host, "");
    EXPECT_EQ(request.HeaderBlock().Count(), 0);

    // Request into response: the entity fields and the lines.
    TIdResponseHeaderInfo response;
    response.Assign(source);
    EXPECT_EQ(response.ContentType, "text/plain");
    EXPECT_EQ(response.HeaderBlock().AllText(), "X: 1\r\n");

    TIdProxyConnectionInfo proxy;
    EXPECT_EQ(MessageOf<EConvertError>([&] { proxy.Assign(source); }),
              "Cannot assign a TIdRequestHeaderInfo to a TIdProxyConnectionInfo");
    EXPECT_EQ(MessageOf<EConvertError>([&] { response.Assign(proxy); }),
              "Cannot assign a TIdProxyConnectionInfo to a TIdResponseHeaderInfo");
}

// --- proxy settings ---

TEST(ProxyConnectionInfo, BasicCredentialsAndWhenTheSchemeIsDropped) {
    TIdProxyConnectionInfo proxy;
    EXPECT_EQ(proxy.ProxyServer(), "");
    EXPECT_EQ(proxy.ProxyPort(), 0);

    TIdHeaderList headers;
    proxy.AddProxyAuthorization(headers);
    EXPECT_EQ(headers.Count(), 0);

    proxy.SetProxyServer("proxy.test");
    proxy.SetProxyPort(3128);
    proxy.ProxyUsername = "Aladdin";
    proxy.ProxyPassword = "open sesame";
    proxy.BasicAuthentication = true;
    proxy.AddProxyAuthorization(headers);
    EXPECT_EQ(headers.AllText(), "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
    ASSERT_NE(proxy.Authenticator(), nullptr);

    struct Case {
        const char *name;
        const char *server;
        int32_t port;
        bool keeps;
    } cases[] = {
        {"same settings", "proxy.test", 3128, true},
        {"server in other letter case", "PROXY.test", 3128, true},
        {"another port", "PROXY.test", 8080, false},
        {"another server", "other.test", 8080, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proxy.AddProxyAuthorization(headers); // makes sure a scheme exists
        proxy.SetProxyServer(c.server);
        proxy.SetProxyPort(c.port);
        EXPECT_EQ(proxy.Authenticator() != nullptr, c.keeps);
        EXPECT_EQ(proxy.ProxyServer(), c.server);
    }

    // Copying takes the settings as plain values and leaves the scheme.
    TIdProxyConnectionInfo copy;
    copy.SetAuthenticator(std::make_unique<TIdBasicAuthentication>());
    copy.Assign(proxy);
    EXPECT_EQ(copy.ProxyServer(), "other.test");
    EXPECT_EQ(copy.ProxyPort(), 8080);
    EXPECT_EQ(copy.ProxyPassword, "open sesame");
    EXPECT_NE(copy.Authenticator(), nullptr);
}

} // namespace
