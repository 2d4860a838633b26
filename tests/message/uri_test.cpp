/*
 * Checks how a URI text is split into fields and how texts are put together from them again. A
 * table row lists only the parts it expects, and ExpectFields compares all nine, so a part that
 * turns up in the wrong field fails as well. FullText is compared separately, because it holds the
 * text that was parsed and is not one of the parts. The later tests reuse one object, by parsing
 * again or by setting its fields by hand, so they also show that results follow the present
 * fields.
 */
#include "message/uri.h"

#include "core/id_exceptions.h"
#include "support/exception_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Fields {
    // Designated initializers must follow the order of declaration, so the rows below name their
    // parts in this order. A part that a row leaves out is empty and has to be empty in the parsed
    // URI.
    std::string Protocol{}, LoginName{}, LoginPassword{}, Host{}, PortText{}, DirPart{}, LeafName{},
        QueryText{}, Fragment{};
};

void ExpectFields(const TIdURI &uri, const Fields &f) {
    EXPECT_EQ(uri.Protocol, f.Protocol);
    EXPECT_EQ(uri.LoginName, f.LoginName);
    EXPECT_EQ(uri.LoginPassword, f.LoginPassword);
    EXPECT_EQ(uri.Host, f.Host);
    EXPECT_EQ(uri.PortText, f.PortText);
    EXPECT_EQ(uri.DirPart, f.DirPart);
    EXPECT_EQ(uri.LeafName, f.LeafName);
    EXPECT_EQ(uri.QueryText, f.QueryText);
    EXPECT_EQ(uri.Fragment, f.Fragment);
}

} // namespace

TEST(URI, SplitsTexts) {
    // The login is split at its first colon, so the password keeps its own: "user:s3cr:t" gives
    // "user" and "s3cr:t".
    const std::string secret = "s3cr:t"; // a password with a colon in it
    struct Case {
        std::string text;
        Fields fields;
    } cases[] = {
        {"http://server", {.Protocol = "http", .Host = "server", .DirPart = "/"}},
        {"http://server/", {.Protocol = "http", .Host = "server", .DirPart = "/"}},
        {"http://server/dir/file.html?x=1&y=2#top",
         {.Protocol = "http",
          .Host = "server",
          .DirPart = "/dir/",
          .LeafName = "file.html",
          .QueryText = "?x=1&y=2",
          .Fragment = "top"}},
        {"http://server/dir/file.html#top",
         {.Protocol = "http",
          .Host = "server",
          .DirPart = "/dir/",
          .LeafName = "file.html",
          .Fragment = "top"}},
        {"http://user:" + secret + "@server:81/p",
         {.Protocol = "http",
          .LoginName = "user",
          .LoginPassword = secret,
          .Host = "server",
          .PortText = "81",
          .DirPart = "/",
          .LeafName = "p"}},
        {"http://:" + secret + "@server/", {.Protocol = "http", .Host = "server", .DirPart = "/"}},
        // The host starts after the last "@" before the path.
        {"http://user:p@ss@server:81/p@q",
         {.Protocol = "http",
          .LoginName = "user",
          .LoginPassword = "p@ss",
          .Host = "server",
          .PortText = "81",
          .DirPart = "/",
          .LeafName = "p@q"}},

        {"HTTP://Server:80/a/b/",
         {.Protocol = "HTTP", .Host = "Server", .PortText = "80", .DirPart = "/a/b/"}},
        {"http://server?x=1", {.Protocol = "http", .Host = "server?x=1", .DirPart = "/"}},
        {"http://server/a/b=c/d",
         {.Protocol = "http",
          .Host = "server",
          .DirPart = "/a/",
          .LeafName = "b",
          .QueryText = "=c/d"}},
        {"http:\\\\server\\dir\\f.txt",
         {.Protocol = "http", .Host = "server", .DirPart = "/dir/", .LeafName = "f.txt"}},
        {"http://server/a?b/c",
         {.Protocol = "http",
          .Host = "server",
          .DirPart = "/",
          .LeafName = "a",
          .QueryText = "?b/c"}},
        {"http://a@b@server/",
         {.Protocol = "http", .LoginName = "a@b", .Host = "server", .DirPart = "/"}},
        // IPv6 literals keep their brackets; their colons are not the port's.
        {"http://[::1]:8080/a",
         {.Protocol = "http",
          .Host = "[::1]",
          .PortText = "8080",
          .DirPart = "/",
          .LeafName = "a"}},
        {"https://[2001:db8::1]/", {.Protocol = "https", .Host = "[2001:db8::1]", .DirPart = "/"}},
        {"http://u:p@[::1]:81/",
         {.Protocol = "http",
          .LoginName = "u",
          .LoginPassword = "p",
          .Host = "[::1]",
          .PortText = "81",
          .DirPart = "/"}},
        {"/dir/page.html", {.DirPart = "/dir/", .LeafName = "page.html"}},
        {"server/index.html", {.DirPart = "server/", .LeafName = "index.html"}},
        {"page.html#top", {.LeafName = "page.html#top"}},
        {"page.html?x#top", {.LeafName = "page.html", .QueryText = "?x", .Fragment = "top"}},
        {"", {}},
        // A fragment holding "/", "?" or "=" moves neither directory nor query.
        {"http://server/app/#/home",
         {.Protocol = "http", .Host = "server", .DirPart = "/app/", .Fragment = "/home"}},
        {"http://server/d/p#a?b=c",
         {.Protocol = "http",
          .Host = "server",
          .DirPart = "/d/",
          .LeafName = "p",
          .Fragment = "a?b=c"}},
        {"http://server/d/p?q=1#x/y",
         {.Protocol = "http",
          .Host = "server",
          .DirPart = "/d/",
          .LeafName = "p",
          .QueryText = "?q=1",
          .Fragment = "x/y"}},
    };
    // The host runs to the first slash, so "server?x=1" with no path is all host. A "=" starts the
    // query as a "?" does: "/a/b=c/d" gives the directory "/a/", the leaf "b" and the query
    // "=c/d". A password without a name is dropped, and "page.html#top", with neither slash nor
    // query, keeps the "#top" in its leaf.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TIdURI uri(c.text);
        ExpectFields(uri, c.fields);
        std::string full = c.text;
        // FullText has its backslashes turned into slashes, so the expected text goes through the
        // same step. Only the row written with backslashes is changed by it.
        TIdURI::ForwardSlashes(full);
        EXPECT_EQ(uri.FullText, full);
    }
}

TEST(URI, ParsingAgainEmptiesEveryField) {
    TIdURI uri("http://user:pw@server:81/d/f?q#frag");
    // An empty text is no error; it has to clear what the constructor filled in.
    uri.ParseText("");
    ExpectFields(uri, {});
    EXPECT_EQ(uri.FullText, "");
    // Fills every field again, so that the short text parsed next would show any part left over.
    uri.ParseText("http://user:pw@server:81/d/f?q#frag");
    uri.ParseText("/x");
    ExpectFields(uri, {.DirPart = "/", .LeafName = "x"});
}

TEST(URI, ComposesTexts) {
    const std::string secret = "pw";
    TIdURI uri("http://user:" + secret + "@server:81/d/f?q#frag");
    // The plain form leaves out both the login and the fragment, while FullText keeps them.
    EXPECT_EQ(uri.PlainText(), "http://server:81/d/f?q");
    EXPECT_EQ(uri.FullText, "http://user:" + secret + "@server:81/d/f?q#frag");
    // Each flag brings back its own part only: the login here without the fragment, and the
    // fragment below without the login.
    EXPECT_EQ(uri.ComposeText(IncludeLogin), "http://user:" + secret + "@server:81/d/f?q");
    EXPECT_EQ(uri.ComposeText(IncludeFragment), "http://server:81/d/f?q#frag");

    uri.LoginPassword.clear();
    // Without a password its colon goes too, so the text has "user@" and not "user:@".
    EXPECT_EQ(uri.ComposeText(IncludeLogin), "http://user@server:81/d/f?q");
    uri.LoginName.clear();
    uri.LoginPassword = secret;
    // A password without a name is left out together with the "@", which matches how such a text
    // is parsed.
    EXPECT_EQ(uri.ComposeText(IncludeLogin), "http://server:81/d/f?q");
}

TEST(URI, ComposingNeedsProtocolThenHost) {
    TIdURI uri("");
    // The lambda refers to uri itself, so each call composes from the fields as they are set at
    // that point.
    const auto compose = [&] { uri.ComposeText(); };
    // Both fields are empty here, and the message names the protocol, so that is the check made
    // first.
    EXPECT_EQ(MessageOf<EIdURIException>(compose), "Protocol field is empty");
    uri.Host = "server";
    EXPECT_EQ(MessageOf<EIdURIException>(compose), "Protocol field is empty");
    uri.Host.clear();
    uri.Protocol = "http";
    EXPECT_EQ(MessageOf<EIdURIException>(compose), "Host field is empty");
    // The relative form has no host either.
    TIdURI relative("/dir/page.html");
    // A relative text fills neither field. Setting the protocol gets past the first check, and the
    // missing host is then reported.
    relative.Protocol = "http";
    EXPECT_EQ(MessageOf<EIdURIException>([&] { relative.ComposeText(); }), "Host field is empty");
}
