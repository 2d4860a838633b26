/*
 * Tests single cookie records without a store: a header value is parsed into fields, and the
 * fields are checked directly, composed back into text, or asked about a host or a moment. Three
 * record classes take part, Netscape, RFC 2109 and RFC 2965, and several tests turn on where they
 * differ, above all in how they treat expiry and ports. Parsing can change one field because of
 * another, as a max-age without expires also fills the expiry text and so affects what is composed
 * or copied later. Tests that compare zone-dependent text first fix the local zone.
 */
#include "cookies/cookie.h"

#include "core/date_time.h"
#include "core/exception.h"
#include "core/id_exceptions.h"
#include "text/internet_date.h"

#include "support/exception_text.h"
#include "support/zone_scope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(CookieParse, NameValueAndNetscapeAttributes) {
    // Name and value come from the first piece, split at its first "=", so "a=b=c" gives the name
    // a and the value "b=c". In the row starting "abc; =v" the first piece has no "=", so the name
    // is empty, and the value v comes from the piece whose own name is empty.
    struct Case {
        const char *name;
        const char *text;
        const char *cookieName;
        const char *value;
        const char *path;
        const char *domain;
        // True for a bare "secure" piece in any letter case; "secure=yes" does not set it.
        bool secure;
    } cases[] = {
        {"name and value only", "a=b", "a", "b", "", "", false},
        {"path and secure flag", "a=b; path=/; secure", "a", "b", "/", "", true},
        {"secure with a value is no flag", "a=b; path=/; secure=yes", "a", "b", "/", "", false},
        {"attribute names in any case", "a=b; PATH=/p; Domain=.y.z; SeCuRe", "a", "b", "/p", ".y.z",
         true},
        {"quoted path", "a=b; path=\"/x\"", "a", "b", "/x", "", false},
        {"path of one quote", "a=b; path=\"", "a", "b", "", "", false},
        {"blanks around = stay", "a = b", "a ", " b", "", "", false},
        {"value holding =", "a=b=c", "a", "b=c", "", "", false},
        {"repeated attribute takes the first", "a=b; path=/a; path=/b", "a", "b", "/a", "", false},
        {"the first whatever its letter case", "a=b; x=1; Path=/a; secure; PATH=/b; path=/c", "a",
         "b", "/a", "", true},
        {"pieces are trimmed", "  a=b ;\tpath=/x ; ", "a", "b", "/x", "", false},
        {"blank before = makes another attribute", "a=b; path =/x", "a", "b", "", "", false},
        {"no = in the first piece", "abc; =v; path=/", "", "v", "/", "", false},
        {"a later piece of the same name", "a=b; path=/; a=c", "a", "b", "/", "", false},
        {"domain kept with its quotes", "a=b; domain=\".y.z\"", "a", "b", "", "\".y.z\"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdCookieRFC2109 cookie;
        cookie.ParseHeaderValue(c.text);
        // The source text is kept as received, blanks included, although the fields are trimmed.
        EXPECT_EQ(cookie.SourceText, c.text);
        EXPECT_EQ(cookie.NameText, c.cookieName);
        EXPECT_EQ(cookie.ValueText, c.value);
        EXPECT_EQ(cookie.PathText, c.path);
        EXPECT_EQ(cookie.DomainText, c.domain);
        EXPECT_EQ(cookie.SecureOnly, c.secure);
        // Without an expires attribute an RFC 2109 record is a Netscape one.
        EXPECT_EQ(cookie.CookieKind, kindNetscape);
    }
}

// Parsing the text a record already holds does nothing, so a field changed by hand in between
// survives. A different text is parsed in full and overwrites it.
TEST(CookieParse, SameTextTwiceChangesNothing) {
    TIdCookieRFC2109 cookie;
    cookie.ParseHeaderValue("a=b; path=/");
    cookie.PathText = "/changed";
    cookie.ParseHeaderValue("a=b; path=/");
    EXPECT_EQ(cookie.PathText, "/changed");
    cookie.ParseHeaderValue("a=b; path=/other");
    EXPECT_EQ(cookie.PathText, "/other");
}

TEST(CookieExpiry, MaxAgeWithoutExpiresBecomesALocalExpiry) {
    // With the zone fixed at one hour ahead of UTC, the text must end in "+0100" whatever the
    // machine's own zone is.
    TZoneScope zone(kUtcPlusOne);
    TIdCookieRFC2109 cookie;
    // The clock is read on both sides of the parse, because the expiry is counted from a moment
    // somewhere between the two.
    const TDateTime before = Now();
    cookie.ParseHeaderValue("a=b; max-age=3600");
    const TDateTime after = Now();
    EXPECT_EQ(cookie.CookieKind, kindNetscape);
    ASSERT_NE(cookie.ExpiresText, "");
    EXPECT_TRUE(cookie.ExpiresText.ends_with(" +0100")) << cookie.ExpiresText;
    // Written to the second, so up to one second earlier than exact.
    const TDateTime expiry = InternetTextToLocal(cookie.ExpiresText);
    // The text has no fractions: a cookie parsed at 12:00:00.7 expires at 13:00:00.7 but is
    // written as 13:00:00. Hence one second of slack at the lower end and none at the upper.
    EXPECT_GE(expiry, before + (3600 - 1) / kSecondsPerDay);
    EXPECT_LE(expiry, after + 3600 / kSecondsPerDay);
    EXPECT_GE(cookie.MaxAgeSeconds, 3598);
    EXPECT_LE(cookie.MaxAgeSeconds, 3600);
}

TEST(CookieExpiry, AttributeRules) {
    TZoneScope zone(kUtcPlusOne);
    const std::string past = "Wed, 09-Jun-2021 10:18:14 GMT";
    struct Case {
        const char *name;
        std::string text;
        // -1 stands for no usable max-age: it is what remains after "abc", and also when only
        // expires is given.
        int64_t maxAge;
        std::string expires;
        // The kind follows expires, not max-age: with an expires attribute the record counts as
        // RFC 2109, without one as Netscape.
        TIdCookieKind kind;
    } cases[] = {
        {"max-age that is no number", "a=b; max-age=abc", -1, "", kindNetscape},
        {"expires keeps the class kind", "a=b; expires=" + past, -1, past, kindRFC2109},
        {"max-age beside expires is taken as it stands", "a=b; expires=" + past + "; max-age=60",
         60, past, kindRFC2109},
        {"negative max-age sets no expiry", "a=b; max-age=-5", -5, "", kindNetscape},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdCookieRFC2109 cookie;
        cookie.ParseHeaderValue(c.text);
        EXPECT_EQ(cookie.MaxAgeSeconds, c.maxAge);
        EXPECT_EQ(cookie.ExpiresText, c.expires);
        EXPECT_EQ(cookie.CookieKind, c.kind);
    }

    // A direct TakeExpiry gives the seconds left, negative for a past date.
    TIdCookieRFC2109 cookie;
    // Called directly, this works out the seconds from the date as well as storing the text,
    // unlike parsing an expires attribute, which leaves max-age at -1.
    cookie.TakeExpiry(past);
    EXPECT_LT(cookie.MaxAgeSeconds, 0);
    EXPECT_EQ(cookie.ExpiresText, past);
    cookie.TakeExpiry(InternetDateText(Now() + 120 / kSecondsPerDay));
    // Two seconds of slack allow for the fraction lost in the text and for the time that passes
    // before it is read back.
    EXPECT_GE(cookie.MaxAgeSeconds, 118);
    EXPECT_LE(cookie.MaxAgeSeconds, 120);

    // The Netscape record only stores the text.
    TIdNetscapeCookie netscape;
    netscape.ParseHeaderValue("a=b; expires=" + past + "; max-age=60");
    EXPECT_EQ(netscape.ExpiresText, past);
    EXPECT_EQ(netscape.CookieKind, kindNetscape);
}

TEST(CookieRFC2965, PortListsAndOtherAttributes) {
    struct Case {
        const char *name;
        const char *text;
        // Port 80 is the default when no port is named, and empty quotes count as naming none. An
        // unquoted number gives an empty list instead of the default.
        std::vector<int32_t> ports;
    } cases[] = {
        {"no port attribute", "a=b", {80}},
        {"port without a value", "a=b; Port", {80}},
        {"quoted list with blanks", "a=b; Port=\"8080, 8081\"", {8080, 8081}},
        {"quoted list without blanks", "a=b; port=\"8080,8081\"", {8080, 8081}},
        {"unquoted number", "a=b; Port=8080", {}},
        {"empty quotes", "a=b; Port=\"\"", {80}},
        {"one quote counts as both", "a=b; Port=\"", {80}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdCookieRFC2965 cookie;
        cookie.ParseHeaderValue(c.text);
        EXPECT_EQ(cookie.PortNumbers, c.ports);
    }

    TIdCookieRFC2965 cookie;
    cookie.ParseHeaderValue("a=b; CommentURL=http://c.test/why; Discard; Comment=c; Version=1");
    // CommentURL and Discard are stored in the record but do not appear in the composed text
    // below, whereas Comment and Version do.
    EXPECT_EQ(cookie.CommentUrlText, "http://c.test/why");
    EXPECT_TRUE(cookie.DiscardFlag);
    EXPECT_EQ(cookie.CommentText, "c");
    EXPECT_EQ(cookie.VersionText, "1");
    // None of the RFC 2965 attributes is part of the server text.
    EXPECT_EQ(cookie.ComposeServerText(), "a=b; comment=c; version=1");
}

// The fields are filled before the ports and the ports one by one, so the exception leaves a
// partly filled record: name, path and port 81 are set when "abc" fails. Code that catches the
// error must not take the record for a complete one.
TEST(CookieRFC2965, BadPortItemFailsAfterTheEarlierFields) {
    TIdCookieRFC2965 cookie;
    EXPECT_EQ(
        MessageOf<EConvertError>([&] { cookie.ParseHeaderValue("a=b; path=/; Port=\"81,abc\""); }),
        "'abc' is not a valid integer value");
    EXPECT_EQ(cookie.NameText, "a");
    EXPECT_EQ(cookie.PathText, "/");
    EXPECT_EQ(cookie.PortNumbers, std::vector<int32_t>{81});
}

// An index below the count overwrites, an index equal to the count appends, and anything else
// throws. After the three calls the list has two entries, so 2 would still append while 3 would
// leave a gap.
TEST(CookieRFC2965, StorePortNumberGrowsOnlyAtTheEnd) {
    TIdCookieRFC2965 cookie;
    cookie.StorePortNumber(0, 1);
    cookie.StorePortNumber(1, 2);
    cookie.StorePortNumber(0, 3);
    EXPECT_EQ(cookie.PortNumbers, (std::vector<int32_t>{3, 2}));
    for (int index : {-1, 3}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(MessageOf<EIdException>([&] { cookie.StorePortNumber(index, 4); }),
                  "Index out of range.");
    }
}

// The order of the composed text is fixed and does not follow the source: "version=1; comment=hi"
// comes back with the comment first.
TEST(CookieServerText, ComposedFromTheFields) {
    struct Case {
        const char *name;
        bool netscape; // a TIdNetscapeCookie rather than an RFC 2109 record
        const char *text;
        const char *composed;
    } cases[] = {
        {"round trip", false, "a=b; path=/; domain=.y.z", "a=b; path=/; domain=.y.z"},
        {"netscape record writes expires", true,
         "a=b; expires=Wed, 09-Jun-2021 10:18:14 GMT; path=/p; secure",
         "a=b; path=/p; expires=Wed, 09-Jun-2021 10:18:14 GMT; secure"},
        {"RFC record with expires writes none", false,
         "a=b; expires=Wed, 09-Jun-2021 10:18:14 GMT; path=/", "a=b; path=/"},
        {"empty value leaves the name out", false, "a=; path=/", "path=/"},
        {"comment and version", false, "a=b; version=1; comment=hi", "a=b; comment=hi; version=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdNetscapeCookie netscape;
        TIdCookieRFC2109 rfc;
        // Both classes are used through the Netscape base reference, so the rows also check that
        // the RFC 2109 record keeps its own way of composing when called through its base.
        TIdNetscapeCookie &cookie = c.netscape ? netscape : rfc;
        cookie.ParseHeaderValue(c.text);
        EXPECT_EQ(cookie.ComposeServerText(), c.composed);
        EXPECT_EQ(cookie.ServerText(), c.composed);
    }

    TIdCookieRFC2109 cookie;
    cookie.ParseHeaderValue("a=");
    // The client text keeps the name even with an empty value, whereas the server text leaves it
    // out, as the "a=; path=/" row shows.
    EXPECT_EQ(cookie.ClientText(), "a=");
    // max-age is written only while no expiry text is stored.
    cookie.ParseHeaderValue("a=b");
    // Set directly, so no expiry text is derived from it; parsing "max-age=30" would have filled
    // that text and "expires" would be written instead.
    cookie.MaxAgeSeconds = 30;
    EXPECT_EQ(cookie.ComposeServerText(), "a=b; max-age=30");
}

// A domain is accepted if it equals the host, or if it starts with a dot and equals what follows
// the host's first label. For w.x.y.z that is ".x.y.z"; ".y.z" lies one level too high. Letter
// case counts, except for a host that itself starts with a dot.
TEST(CookieDomain, AcceptsHost) {
    struct Case {
        const char *host;
        const char *domain;
        bool accepted;
    } cases[] = {
        {"192.168.0.1", "192.168.0.1", true},
        {"192.168.0.1", ".168.0.1", false},
        {"10.0.0.1", "10.0.0.2", false},
        {"h.x.y", "h.x.y", true},
        {"h.x.y", "H.X.Y", false},
        {"h.x.y", ".x.y", true},
        {"h.x.y", ".X.Y", false},
        {"h.x.y", "x.y", false},
        {"h.x.y", ".y", false},
        {"h.x.y", "1.2.3.4", false},
        {"w.x.y.z", ".x.y.z", true},
        {"w.x.y.z", ".y.z", false},
        {"localhost", "localhost", true},
        // A domain needs a dot inside it, or one host could set cookies for
        // a whole top-level domain.
        {"x.com", ".com", false},
        {"x.com", "com", false},
        {"x.com", ".", false},
        {"x.com.", ".com.", false},
        // A host that starts with a dot compares without regard to case.
        {".h.x.y", ".H.X.Y", true},
        {".x.com", ".X.COM", true},
        {".com", ".COM", false},
        // An address has no parent domain.
        {"10.0.0.1", ".0.0.1", false},
        {"[::1]", "[::1]", true},
        {"::1", ".1", false},
        // Public suffixes come from the Public Suffix List.
        {"www.example.co.uk", ".co.uk", false},
        {"me.github.io", ".github.io", false},
        {"www.example.co.uk", ".example.co.uk", true},
        {"www.example.CO.UK", ".example.CO.UK", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.domain);
        TIdCookieRFC2109 cookie;
        // The domain is set without parsing, so the outcome depends on nothing but the pair in the
        // row.
        cookie.DomainText = c.domain;
        EXPECT_EQ(cookie.AcceptsHost(c.host), c.accepted);
    }
}

TEST(CookieCopy, TakesTheServerTextOfRFCRecords) {
    TZoneScope zone(kUtcPlusOne);
    TIdCookieRFC2109 target;
    target.ParseHeaderValue("a=1; path=/old");

    TIdCookieRFC2965 source;
    source.ParseHeaderValue("a=2; path=/new; domain=h.test; Port=\"81\"; Discard");
    // The copy goes through the source's server text, so what that text leaves out, such as Port
    // and Discard, does not travel with it.
    target.Assign(source);
    EXPECT_EQ(target.ValueText, "2");
    EXPECT_EQ(target.PathText, "/new");
    EXPECT_EQ(target.DomainText, "h.test");
    EXPECT_EQ(target.CookieKind, kindNetscape); // the source's kind (no expires)

    // An expiry derived from max-age is written as "expires" and survives.
    TIdCookieRFC2109 maxAge;
    maxAge.ParseHeaderValue("a=3; path=/; max-age=600");
    // This works because a record with max-age and no expires attribute is of the Netscape kind,
    // and that kind writes its expiry. An RFC 2109 record parsed with an expires attribute
    // composes none, so its date would be lost here.
    target.Assign(maxAge);
    EXPECT_EQ(target.ExpiresText, maxAge.ExpiresText);

    // A Netscape record is no source.
    TIdNetscapeCookie netscape;
    netscape.ParseHeaderValue("a=4; path=/n");
    target.Assign(netscape);
    // Still the value taken from the max-age record: the refused copy changed nothing and raised
    // no error.
    EXPECT_EQ(target.ValueText, "3");
}

TEST(CookieExpiry, ExpiredAtFollowsTheExpiryText) {
    // "+0200": the moment is 10:00 UTC.
    const TDateTime moment = EncodeDate(2000, 1, 1) + EncodeTime(10, 0, 0, 0);
    const TDateTime second = 1.0 / 86400;
    struct Case {
        const char *name;
        const char *expires;
        // The moment is handed in as UTC and not read from a clock, so the rows give the same
        // answers on any day and in any zone.
        TDateTime utcNow;
        bool expired;
    };
    // The offsets are in days, so 36500 is about a hundred years. An unreadable text counts as
    // expired even that long before the moment, because the zero date is earlier still.
    const Case cases[] = {
        {"no expiry never passes", "", moment + 36500, false},
        {"a second before", "Sat, 01 Jan 2000 12:00:00 +0200", moment - second, false},
        {"a second after", "Sat, 01 Jan 2000 12:00:00 +0200", moment + second, true},
        {"named zone counts as UTC", "Sat, 01 Jan 2000 10:00:00 GMT", moment + second, true},
        {"named zone, before", "Sat, 01 Jan 2000 10:00:00 GMT", moment - second, false},
        {"unreadable is the zero date", "never", moment - 36500, true},
    };
    // One record for every row: what it read for one text must not answer
    // for the next.
    TIdNetscapeCookie cookie;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cookie.ExpiresText = c.expires;
        EXPECT_EQ(cookie.ExpiredAt(c.utcNow), c.expired);
        // The second answer may rest on what the first call read, and the two must agree.
        EXPECT_EQ(cookie.ExpiredAt(c.utcNow), c.expired); // asked again
    }
}

} // namespace
