/*
 * Checks what is read out of an answered page: its title, headings, words, links, robots
 * directives, addresses and charset. A body, its content type and its headers go through the Facts
 * helpers, which fill a TPageInput with one fixed page address and hand it to ExtractPageFacts.
 * ReadPage is checked against the same helpers, as it also gives the robots directives of further
 * crawlers. Near the end a stub parser replaces the real one, to show how much of a body is passed
 * on and when the facts are marked as truncated.
 */
#include "page/page_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The directory in the path matters to the expected addresses: "y" resolves to /dir/y and "../at"
// to /at.
constexpr const char *kUrl = "https://example.com/dir/page.html";

// The tests fill this with designated initializers, which must follow the order of the fields.
// Each field has a default, so a case names only what it is about.
struct TFetch {
    std::string Body{};
    std::string ContentType{"text/html"};
    std::string Token{};
    std::vector<TFactsHeader> Headers{};
};

// BodySize is left at its default, so the body counts as the whole page and not as the start of a
// longer one.
TPageFacts Facts(const TFetch &fetch) {
    TPageInput input;
    input.Body = fetch.Body;
    input.ContentType = fetch.ContentType;
    input.Url = kUrl;
    input.RobotsToken = fetch.Token;
    input.Headers = fetch.Headers;
    return ExtractPageFacts(input);
}

// For cases where only the markup matters: the type is text/html, and there are neither headers
// nor a crawler token.
TPageFacts Facts(const std::string &body) {
    return Facts(TFetch{.Body = body});
}

// UTF-16LE bytes of a text, with a byte order mark.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    // Goes by code units, low byte first: U+041F becomes 1F 04, and "<" becomes 3C 00. Zero bytes
    // are kept, since single chars are appended rather than a C string.
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

using TStrings = std::vector<std::string>;

} // namespace

// The expected values follow the tree and not the tags as written. In "<h1>Head<p>para" the h1 is
// never closed, so the paragraph lies inside it and the heading is "Head para".
TEST(PageFacts, BrokenHtmlReadsAsTheHtml5AlgorithmBuildsIt) {
    struct Case {
        const char *name;
        const char *html;
        const char *title;
        // One entry for each h1 in the order they start, an empty one included. Text of a nested
        // h1 counts for the outer one too, hence "Out In" and then "In".
        TStrings h1;
        // Counts words of the visible text, which the title is not part of. Inline elements do not
        // break a word but blocks and line breaks do: "Hel<b>lo</b> wor<span>ld</span>" and two
        // divs with a letter each make 4.
        uint64_t words;
    } cases[] = {
        {"unclosed h1 and p", "<title>T</title><h1>Head<p>para", "T", {"Head para"}, 2},
        {"an h1 closes an open h1", "<h1>One<h1>Two", "", {"One", "Two"}, 2},
        {"formatting reopened after its block", "<h1><b>Bold</h1><p>after", "", {"Bold"}, 2},
        {"title after body text", "<p>Hello world</p><title>Late</title>", "Late", {}, 2},
        {"two titles: the first", "<title>First</title><title>Second</title>", "First", {}, 0},
        {"an empty first title still is the title",
         "<title></title><title>Second</title>",
         "",
         {},
         0},
        {"an svg title is no document title",
         "<svg><title>Icon</title></svg><title>Real</title>",
         "Real",
         {},
         0},
        {"title whitespace collapsed", "<title>\n  A\t\tB  </title>", "A B", {}, 0},
        {"title references decoded",
         "<title>Fish &amp; Chips &lt;3</title>",
         "Fish & Chips <3",
         {},
         0},
        {"title content is text", "<title>A <b>B</b></title>", "A <b>B</b>", {}, 0},
        {"unclosed title runs to the end", "<title>Runaway <p>text", "Runaway <p>text", {}, 0},
        {"stray text ends the head",
         "<head><title>T</title>Stray text<h1>H</h1></head>",
         "T",
         {"H"},
         3},
        {"inline elements join words",
         "<p>Hel<b>lo</b> wor<span>ld</span></p><div>a</div><div>b</div>",
         "",
         {},
         4},
        {"a line break separates words", "<p>one<br>two</p>", "", {}, 2},
        {"h1 text without its script",
         "<h1>Title<script>x()</script> here</h1>",
         "",
         {"Title here"},
         2},
        {"empty h1 kept", "<h1><img src=a.png></h1><h1>Second</h1>", "", {"", "Second"}, 1},
        {"nested h1 each kept", "<h1>Out<div><h1>In</h1></div></h1>", "", {"Out In", "In"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TPageFacts f = Facts(c.html);
        EXPECT_TRUE(f.IsHtml);
        EXPECT_EQ(f.Title, c.title);
        EXPECT_EQ(f.H1, c.h1);
        EXPECT_EQ(f.Words, c.words);
    }
}

TEST(PageFacts, VisibleTextLeavesOutWhatIsNotShown) {
    const TPageFacts f = Facts(
        "<head><title>Title words</title><style>p { color: red }</style>"
        "<script>var hidden = 'text';</script><meta name=description content='Not counted'></head>"
        "<body><p>One two</p><script>alert('no words')</script><style>.a{}</style>"
        "<template><p>template words here</p></template><noscript>enable java script</noscript>"
        "<iframe>fallback words</iframe><select><option>Three</select>"
        "<svg><title>icon name</title><text>Four</text></svg><!-- comment words --></body>");
    // The paragraph gives two words, the option one and the SVG text one. The SVG title and the
    // iframe's fallback add nothing.
    EXPECT_EQ(f.Words, 4u);
    // Equal to the fingerprint of the plain words, so the elements around them and the hidden text
    // between them leave no trace in it.
    EXPECT_EQ(f.Text, FingerprintOfText("One two Three Four"));
}

TEST(PageFacts, WhatIsNotInTheDocumentGivesNoFacts) {
    // Template content and (scripting being on in browsers) noscript content
    // are not part of the document.
    const TPageFacts f = Facts(TFetch{
        .Body = "<head><noscript><meta name=robots content=noindex><link rel=canonical "
                "href=/n></noscript>"
                "<template><title>T</title><meta name=description content=D></template></head>"
                "<body><template><a href=/t>t</a><h1>T</h1></template><noscript><a "
                "href=/n>n</a></noscript>"
                "<a href=/real>real</a></body>"});
    EXPECT_EQ(f.Title, "");
    EXPECT_EQ(f.Description, "");
    EXPECT_EQ(f.Robots, TStrings{});
    EXPECT_EQ(f.Canonical, "");
    EXPECT_EQ(f.H1, TStrings{});
    // Only /real is left; the links in the template and the noscript are not counted.
    EXPECT_EQ(f.Links, 1u);
}

// The name is matched without regard to case, and runs of whitespace in the content become one
// space.
TEST(PageFacts, Description) {
    EXPECT_EQ(Facts("<meta name=Description content='  A  short\n page. '><meta name=description "
                    "content=Second>")
                  .Description,
              "A short page.");
    // A meta without content is passed over and the next one counts. The title differs: there an
    // empty first one stands.
    EXPECT_EQ(Facts("<meta name=description><meta name=description content=Given>").Description,
              "Given");
    // Only the name attribute marks a description, whereas the Open Graph and Twitter values are
    // accepted under name and property alike.
    EXPECT_EQ(Facts("<meta property=description content=No>").Description, "");
}

// A refresh is resolved against the base in force where the meta stands, so a base after it has no
// effect; for a canonical link a later base does count. The header is resolved against the page's
// own address and wins if it can be read. Two Refresh lines are joined with a comma before
// parsing: "4" and "url=/x" become a delay of 4 and the address /x.
TEST(PageFacts, Refresh) {
    struct Case {
        const char *name;
        std::string body;
        std::vector<TFactsHeader> headers;
        // Three outcomes are kept apart: no refresh at all, a reload with an empty address, and
        // "url=" with nothing after it, which gives the page's own address.
        std::optional<TRefresh> refresh;
    } cases[] = {
        {"delay and address, resolved",
         "<meta http-equiv=refresh content='5; url=../elsewhere'>",
         {},
         TRefresh{5, "https://example.com/elsewhere"}},
        {"a reload", "<meta http-equiv=Refresh content=0>", {}, TRefresh{0, ""}},
        {"url= and nothing is the page",
         "<meta http-equiv=refresh content='0; url='>",
         {},
         TRefresh{0, kUrl}},
        {"the first of two",
         "<meta http-equiv=refresh content='1; url=/one'>"
         "<meta http-equiv=refresh content='2; url=/two'>",
         {},
         TRefresh{1, "https://example.com/one"}},
        {"one that does not read is passed over",
         "<meta http-equiv=refresh content='soon; url=/one'>"
         "<meta http-equiv=refresh content='2; url=/two'>",
         {},
         TRefresh{2, "https://example.com/two"}},
        {"in the body too",
         "<p>text</p><meta http-equiv=refresh content='3;/b'>",
         {},
         TRefresh{3, "https://example.com/b"}},
        {"a base before it is its base",
         "<base href='https://cdn.example/x/'><meta http-equiv=refresh content='0; url=y'>",
         {},
         TRefresh{0, "https://cdn.example/x/y"}},
        {"a base after it is not",
         "<meta http-equiv=refresh content='0; url=y'><base href='https://cdn.example/x/'>",
         {},
         TRefresh{0, "https://example.com/dir/y"}},
        {"no content", "<meta http-equiv=refresh>", {}, std::nullopt},
        {"http-equiv is matched whole", "<meta http-equiv=' refresh' content=0>", {}, std::nullopt},
        {"in noscript, as with scripting on",
         "<head><noscript><meta http-equiv=refresh content=0></noscript></head>",
         {},
         std::nullopt},
        {"a name is no http-equiv", "<meta name=refresh content=0>", {}, std::nullopt},
        {"the header wins over the markup",
         "<meta http-equiv=refresh content='1; url=/meta'>",
         {{"Refresh", " 7;url=/header "}},
         TRefresh{7, "https://example.com/header"}},
        {"the header ignores base",
         "<base href='https://cdn.example/'>",
         {{"refresh", "0; h"}},
         TRefresh{0, "https://example.com/dir/h"}},
        {"a header that does not read leaves the markup",
         "<meta http-equiv=refresh content='1; url=/meta'>",
         {{"Refresh", "later"}},
         TRefresh{1, "https://example.com/meta"}},
        {"two header lines are one value",
         "<p>x",
         {{"Refresh", "4"}, {"Refresh", "url=/x"}},
         TRefresh{4, "https://example.com/x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Facts(TFetch{.Body = c.body, .Headers = c.headers}).Refresh, c.refresh);
    }
    // The header's name is matched with case and surrounding whitespace ignored, as a raw header
    // line may bring both.
    EXPECT_TRUE(IsFactsHeader(" refresh"));
}

// Values are accepted under name or property, in any case, and the first of a kind wins. Where one
// meta has both attributes, each is looked at: twitter:title is found in name although property
// holds something else.
TEST(PageFacts, OpenGraphAndTwitterCards) {
    const TPageFacts f =
        Facts("<head><base href='https://cdn.example/base/'>"
              "<meta property='og:title' content='  Rivers \n of  the north '>"
              "<meta property=og:title content=Second>"
              "<meta name=og:description content='By name, as pages write it'>"
              "<meta property=OG:IMAGE content='img/cover.jpg'>"
              "<meta property=og:url content='https://example.com/rivers'>"
              "<meta property=twitter:card content=summary_large_image>"
              "<meta name=twitter:card content=summary>"
              "<meta name='twitter:title' property='og:site_name' content='Cheap cruises'>"
              "<template><meta property=og:image content=/hidden.png></template></head>");
    EXPECT_EQ(f.OgTitle, "Rivers of the north");
    EXPECT_EQ(f.OgDescription, "By name, as pages write it");
    // The image address is resolved against the base element, not against the page.
    EXPECT_EQ(f.OgImage, "https://cdn.example/base/img/cover.jpg");
    EXPECT_EQ(f.OgUrl, "https://example.com/rivers");
    EXPECT_EQ(f.TwitterCard, "summary_large_image");
    EXPECT_EQ(f.TwitterTitle, "Cheap cruises");

    // An empty address is none, not the page itself; a meta without content
    // does not count.
    const TPageFacts empty = Facts("<meta property=og:image content=' '>"
                                   "<meta property=og:url><meta property=og:url content=/u>");
    // An empty canonical href means the page itself, but an empty image address means that there
    // is no image.
    EXPECT_EQ(empty.OgImage, "");
    EXPECT_EQ(empty.OgUrl, "https://example.com/u");
    // Of the attributes that could carry the key, itemprop is not one that is read.
    EXPECT_EQ(Facts("<meta itemprop=og:title content=T>").OgTitle, "");
}

TEST(PageFacts, LinksAndNofollow) {
    const TPageFacts f =
        Facts("<a href=/x>a</a><a>no href</a><a href='' rel='NoFollow ugc'>b</a>"
              "<a href=/y rel=sponsored>c</a><area href=/z><svg><a href=/s>s</a></svg>"
              "<a href=/w rel=nofollow>d</a>");
    // The four are /x, the empty href, /y and /w. An a without href, an area and a link inside SVG
    // are left out.
    EXPECT_EQ(f.Links, 4u);
    // The rel value is searched as a list without regard to case, so "NoFollow ugc" counts;
    // sponsored alone does not.
    EXPECT_EQ(f.NofollowLinks, 2u);
}

// The order of trust is byte order mark, then Content-Type, then the markup, then a default:
// windows-1252 for HTML and UTF-8 for XHTML. A source that names an unknown charset is passed over
// for the next one, as when Content-Type says bogus and the meta says cp1251.
TEST(PageFacts, CharsetsGiveTheRightTitle) {
    // "Привет мир" in windows-1251 and "日本語のテスト表示" in Shift_JIS, as
    // escaped bytes.
    const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0";
    // Titles come out as UTF-8 whatever the page was written in, so this source file has to stay
    // in UTF-8 for the literals to match.
    const std::string russian = "Привет мир";
    // Some of these pairs end in an ASCII byte, such as 95 5C, whose second byte is a backslash.
    // Decoding has to take both bytes together, or the title would come out with stray signs.
    const std::string sjis =
        "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x58\x83\x67\x95\x5C\x8E\xA6";
    const std::string japanese = "日本語のテスト表示";
    // Pushes the meta behind it past the 1024 bytes of the prescan. Only the parser can find it
    // then, by which time the text has been decoded with the default and has to be read once more.
    const std::string padding = "<!--" + std::string(1100, '-') + "-->";
    struct Case {
        const char *name;
        std::string contentType;
        std::string body;
        const char *charset;
        std::string title;
    } cases[] = {
        {"windows-1251 by meta charset", "text/html",
         "<meta charset=windows-1251><title>" + cp1251 + "</title>", "windows-1251", russian},
        {"windows-1251 by http-equiv", "text/html",
         "<meta http-equiv=Content-Type content='text/html; charset=windows-1251'><title>" +
             cp1251 + "</title>",
         "windows-1251", russian},
        {"windows-1251 by Content-Type", "text/html; charset=windows-1251",
         "<title>" + cp1251 + "</title>", "windows-1251", russian},
        {"Shift_JIS by meta charset", "text/html",
         "<html><head><meta charset=\"Shift_JIS\"><title>" + sjis + "</title>", "Shift_JIS",
         japanese},
        {"Shift_JIS by Content-Type", "text/html; charset=sjis", "<title>" + sjis + "</title>",
         "Shift_JIS", japanese},
        {"Content-Type beats meta", "text/html; charset=windows-1251",
         "<meta charset=utf-8><title>" + cp1251 + "</title>", "windows-1251", russian},
        {"a byte order mark beats Content-Type", "text/html; charset=windows-1251",
         "\xEF\xBB\xBF<title>" + russian + "</title>", "UTF-8", russian},
        {"unknown Content-Type charset: meta decides", "text/html; charset=bogus",
         "<meta charset=cp1251><title>" + cp1251 + "</title>", "windows-1251", russian},
        {"meta past the prescan: read again", "text/html",
         "<head>" + padding + "<meta charset=windows-1251><title>" + cp1251 + "</title>",
         "windows-1251", russian},
        {"meta in a comment does not count", "text/html",
         "<!-- <meta charset=windows-1251> --><title>" + cp1251 + "</title>", "windows-1252",
         "Ïðèâåò ìèð"},
        {"default windows-1252", "text/html", "<title>caf\xE9 \x80</title>", "windows-1252",
         "café €"},
        {"utf-16 named in ASCII means UTF-8", "text/html",
         "<meta charset=utf-16><title>" + russian + "</title>", "UTF-8", russian},
        {"UTF-16LE with a byte order mark", "text/html", Utf16Le(u"<title>Привет мир</title>"),
         "UTF-16LE", russian},
        {"invalid UTF-8 replaced", "text/html; charset=utf-8",
         "<title>a\xFF"
         "b</title>",
         "UTF-8",
         "a\xEF\xBF\xBD"
         "b"},
        {"XHTML defaults to UTF-8", "application/xhtml+xml", "<html><title>" + russian + "</title>",
         "UTF-8", russian},
        {"XHTML by its XML declaration", "application/xhtml+xml",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><html><title>" + cp1251 + "</title>",
         "windows-1251", russian},
        {"GBK", "text/html; charset=gb2312", "<title>\xD6\xD0\xCE\xC4</title>", "GBK", "中文"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TPageFacts f = Facts(TFetch{.Body = c.body, .ContentType = c.contentType});
        // The name of the encoding that was used is reported even when nothing in the page or its
        // headers named it, as with the windows-1252 default.
        EXPECT_EQ(f.Charset, c.charset);
        EXPECT_EQ(f.Title, c.title);
    }
}

// The directives are those addressed to all crawlers joined with those addressed to the given
// token. They come out lower-cased, sorted and without repeats, and the space after a colon is
// dropped: "max-snippet: 20" becomes "max-snippet:20". Contradictions are kept, so Googlebot gets
// both follow and nofollow. In a header the word before a colon may be a crawler's name or a
// directive of its own, such as unavailable_after, which must not be taken for a crawler.
TEST(PageFacts, RobotsForOneCrawler) {
    // Holds one meta for all crawlers and two for named ones, so each token in the table sees a
    // different union.
    const std::string page = "<meta name=robots content='NoIndex, follow'>"
                             "<meta name=googlebot content='nofollow, max-snippet: 20'>"
                             "<meta name=bingbot content=noarchive>";
    struct Case {
        const char *name;
        std::string body;
        std::string token;
        std::vector<TFactsHeader> headers;
        TStrings robots;
    } cases[] = {
        {"robots and googlebot for Googlebot",
         page,
         "Googlebot",
         {},
         {"follow", "max-snippet:20", "nofollow", "noindex"}},
        {"the token's meta ignores case",
         page,
         "GOOGLEBOT",
         {},
         {"follow", "max-snippet:20", "nofollow", "noindex"}},
        {"googlebot's meta not for GPTBot", page, "GPTBot", {}, {"follow", "noindex"}},
        {"no token: robots only", page, "", {}, {"follow", "noindex"}},
        {"X-Robots-Tag without a crawler name",
         "<p>x",
         "GPTBot",
         {{"X-Robots-Tag", "noindex, NoFollow"}},
         {"nofollow", "noindex"}},
        {"X-Robots-Tag for this crawler",
         "<p>x",
         "GPTBot",
         {{"x-robots-tag", "GPTBot: noindex"}, {"X-Robots-Tag", "googlebot: nofollow"}},
         {"noindex"}},
        {"X-Robots-Tag for another crawler",
         "<p>x",
         "Googlebot",
         {{"X-Robots-Tag", "GPTBot: noindex"}},
         {}},
        {"X-Robots-Tag with a dated directive",
         "<p>x",
         "Googlebot",
         {{"X-Robots-Tag", "unavailable_after: 25 Jun 2030 15:00:00 PST"}},
         {"unavailable_after:25 jun 2030 15:00:00 pst"}},
        {"header bytes that are no UTF-8 are replaced",
         "<p>x",
         "",
         {{"X-Robots-Tag", "no\xFFindex"}},
         {"no\xEF\xBF\xBDindex"}},
        {"meta and header merged without repeats",
         "<meta name=robots content=noindex>",
         "Googlebot",
         {{"X-Robots-Tag", "noindex"}, {"Link", "<a>; rel=next"}},
         {"noindex"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Facts(TFetch{.Body = c.body, .Token = c.token, .Headers = c.headers}).Robots,
                  c.robots);
        // Read for several crawlers in one parse, each gets what it alone would.
        const std::vector<std::string> others = {"bingbot", c.token, "GPTBot"};
        TPageInput input;
        input.Body = c.body;
        input.ContentType = "text/html";
        input.Url = kUrl;
        // The main token is fixed while the row's own token goes into the list below, so each row
        // is also checked along that second path.
        input.RobotsToken = "Googlebot";
        input.Headers = c.headers;
        input.OtherRobotsTokens = others;
        const TPageReading reading = ReadPage(input);
        // The indexing below needs one result for each token. Repeated tokens are not merged: rows
        // for GPTBot list it twice.
        ASSERT_EQ(reading.OtherRobots.size(), others.size());
        // Index 1 is the row's own token, so its expected directives apply here too.
        EXPECT_EQ(reading.OtherRobots[1], c.robots);
        // Each entry is compared with a separate extraction for that token alone, which shows that
        // tokens read together do not leak into each other.
        for (size_t i = 0; i < others.size(); ++i)
            EXPECT_EQ(
                reading.OtherRobots[i],
                Facts(TFetch{.Body = c.body, .Token = others[i], .Headers = c.headers}).Robots)
                << others[i];
        // Asking for further crawlers must leave the page's own facts as they are.
        EXPECT_EQ(reading.Facts,
                  Facts(TFetch{.Body = c.body, .Token = "Googlebot", .Headers = c.headers}));
    }
}

// A Link header wins over the markup and is resolved against the page's address, so "<h>" gives
// /dir/h even when a base element is present. In the markup only a link in the head counts. In
// "Stray<link rel=canonical href=/c>" the text has already opened the body, and the link is
// ignored.
TEST(PageFacts, Canonical) {
    struct Case {
        const char *name;
        std::string body;
        std::vector<TFactsHeader> headers;
        // Empty when the page names no canonical address. An empty href does name one, the page
        // itself, while a link without href is skipped.
        const char *canonical;
    } cases[] = {
        {"link resolved against the page",
         "<link rel=canonical href='../canon?a=1'>",
         {},
         "https://example.com/canon?a=1"},
        {"rel is a list and ignores case",
         "<link rel='Canonical alternate' href=/c>",
         {},
         "https://example.com/c"},
        {"the first of two",
         "<link rel=canonical href=/one><link rel=canonical href=/two>",
         {},
         "https://example.com/one"},
        {"base href is the base",
         "<base href='https://cdn.example/base/'><link rel=canonical href=c>",
         {},
         "https://cdn.example/base/c"},
        {"base later in the head still counts",
         "<link rel=canonical href=c><base href=/other/>",
         {},
         "https://example.com/other/c"},
        {"Link header", "<p>x", {{"Link", "</h>; rel=\"canonical\""}}, "https://example.com/h"},
        {"Link header wins over the markup",
         "<link rel=canonical href=/markup>",
         {{"Link", "<https://example.com/header>; rel=canonical"}},
         "https://example.com/header"},
        {"Link header ignores base",
         "<base href='https://cdn.example/'>",
         {{"link", "<h>; rel=canonical"}},
         "https://example.com/dir/h"},
        {"Link header among other links",
         "<p>x",
         {{"Link", "</style.css>; rel=preload, </c>; rel=canonical"}},
         "https://example.com/c"},
        {"a link pushed into the body does not count",
         "<head><title>T</title>Stray<link rel=canonical href=/c>",
         {},
         ""},
        {"no href", "<link rel=canonical>", {}, ""},
        {"empty href is the page itself", "<link rel=canonical href=''>", {}, kUrl},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Facts(TFetch{.Body = c.body, .Headers = c.headers}).Canonical, c.canonical);
    }
}

// Markup and Link header are merged here, unlike for the canonical address, where the header
// replaces the markup. The first address for a language stays: of /en/, /en2/ and the header's
// /en3/ only /en/ is kept.
TEST(PageFacts, Hreflang) {
    const TPageFacts f = Facts(TFetch{
        .Body = "<link rel=alternate hreflang=en href=/en/><link rel=alternate hreflang=DE-at "
                "href=../at>"
                "<link rel=alternate hreflang=x-default href=/><link rel=alternate hreflang=en "
                "href=/en2/>"
                "<link rel=alternate href=/nolang><link rel=alternate type=application/rss+xml "
                "hreflang=''>"
                "<link rel=stylesheet hreflang=fr href=/fr.css>",
        .Headers = {{"Link", "<https://example.com/fr/>; rel=\"alternate\"; hreflang=\"fr\", "
                             "</en3/>; rel=alternate; hreflang=en"}}});
    // Sorted by language, which is lower-cased, so DE-at comes first as de-at. Links without a
    // language or without the alternate relation give no entry.
    const std::vector<THreflang> expected = {
        {"de-at", "https://example.com/at"},
        {"en", "https://example.com/en/"},
        {"fr", "https://example.com/fr/"},
        {"x-default", "https://example.com/"},
    };
    EXPECT_EQ(f.Hreflang, expected);
}

// A content type that can be read decides alone, so text/plain is not HTML whatever the body looks
// like. Only without one is the body looked at: after a byte order mark and whitespace it has to
// open with a comment, the html doctype, or an html, head or body tag. The tag's name must end
// there, which is why "<htmlx>" does not count.
TEST(PageFacts, OnlyHtmlHasFacts) {
    struct Case {
        const char *name;
        const char *contentType;
        std::string body;
        bool html;
    } cases[] = {
        {"text/html", "text/html; charset=utf-8", "plain words", true},
        {"xhtml", "application/xhtml+xml", "<html/>", true},
        {"text/plain that looks like HTML", "text/plain", "<html><title>x</title>", false},
        {"json", "application/json", "{\"a\": 1}", false},
        {"no type, doctype", "", "\n  <!DOCTYPE html><title>x</title>", true},
        {"no type, html", "", "<HTML lang=en>", true},
        {"no type, head", "", "<head>", true},
        {"no type, body", "", "<body\n>", true},
        {"no type, comment", "", "<!-- generated -->", true},
        {"no type, byte order mark", "", "\xEF\xBB\xBF<html>", true},
        {"no type, UTF-16 byte order mark", "", Utf16Le(u"<html>"), true},
        {"no type, other tag", "", "<div>", false},
        {"no type, html as a prefix", "", "<htmlx>", false},
        {"no type, doctype of something else", "", "<!doctype svg>", false},
        {"no type, text", "", "hello", false},
        {"unreadable type is no type", "text html", "<html>", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsHtmlAnswer(c.contentType, c.body), c.html);
        const TPageFacts f = Facts(TFetch{.Body = c.body, .ContentType = c.contentType});
        EXPECT_EQ(f.IsHtml, c.html);
        if (!c.html) {
            // Nothing is filled in for other content: the title in the text/plain row must not
            // show up in the facts.
            EXPECT_EQ(f, TPageFacts{});
        }
    }
}

// Each kind of fact is given more than its cap, in length or in number. The caps bound what is
// stored for one page, so a new fact that holds text or a list needs a row here as well.
TEST(PageFacts, StayBoundedWhateverThePageHolds) {
    // The head's elements first, then the body's.
    std::string page = "<title>" + std::string(5000, 'T') + "</title>";
    page += "<meta name=description content='" + std::string(5000, 'd') + "'>";
    page += "<meta property=og:title content='" + std::string(5000, 'o') + "'>";
    page += "<meta property=og:image content='/" + std::string(5000, 'i') + "'>";
    page += "<meta http-equiv=refresh content='0; url=/" + std::string(5000, 'r') + "'>";
    // Each link has a language of its own; repeated ones would be merged and the cap on their
    // number would never be reached.
    for (int i = 0; i < 300; ++i)
        page += "<link rel=alternate hreflang=l" + std::to_string(i) + " href='/" +
                std::string(3000, 'u') + "'>";
    page += "<link rel=canonical href='/" + std::string(5000, 'c') + "'>";
    std::string robots;
    // The directives are numbered for the same reason, as repeats are dropped.
    for (int i = 0; i < 200; ++i)
        robots += "directive" + std::to_string(i) + ",";
    page += "<meta name=robots content='" + robots + "'>";
    for (int i = 0; i < 100; ++i)
        page += "<h1>" + std::string(2000, 'h') + "</h1>";
    // Multi-byte text so that cuts fall inside characters.
    page += "<h1>" + std::string(3000, 'a') + "é" + "</h1>";

    const TPageFacts f = Facts(page);
    // Equality shows that a long text is cut at the cap and not thrown away.
    EXPECT_EQ(f.Title.size(), kMaxFactTextBytes);
    EXPECT_EQ(f.Description.size(), kMaxFactTextBytes);
    EXPECT_EQ(f.H1.size(), kMaxH1);
    for (const std::string &h1 : f.H1)
        EXPECT_LE(h1.size(), kMaxFactTextBytes);
    EXPECT_EQ(f.Hreflang.size(), kMaxHreflang);
    for (const THreflang &h : f.Hreflang)
        EXPECT_LE(h.Url.size(), kMaxFactUrlBytes);
    EXPECT_LE(f.Canonical.size(), kMaxFactUrlBytes);
    EXPECT_EQ(f.OgTitle.size(), kMaxFactTextBytes);
    EXPECT_EQ(f.OgImage.size(), kMaxFactUrlBytes);
    ASSERT_TRUE(f.Refresh);
    EXPECT_EQ(f.Refresh->Url.size(), kMaxFactUrlBytes);
    EXPECT_EQ(f.Robots.size(), kMaxRobotsDirectives);
    EXPECT_LE(f.Text.Sample.size(), TTextFingerprint::kSampleSize);
    // Truncated speaks of how much of the body was read. Shortening single facts does not set it.
    EXPECT_FALSE(f.Truncated);

    // A cut never splits a character.
    const TPageFacts cut = Facts("<title>" + std::string(kMaxFactTextBytes - 1, 'a') + "é</title>");
    // The two bytes of "é" would straddle the cap, one inside and one outside. The whole character
    // goes, and the title ends one byte short of the cap.
    EXPECT_EQ(cut.Title, std::string(kMaxFactTextBytes - 1, 'a'));
}

// A parser that tells what it was given and reads only as much as it is
// told to.
class TMeasuringParser : public THtmlParser {
public:
    // Makes no calls on the visitor, so facts taken through this parser hold nothing from the
    // markup; only the sizes and the Truncated flag are of interest.
    size_t Walk(std::string_view utf8, THtmlVisitor &) override {
        Given = utf8.size();
        return std::min(utf8.size(), Reads);
    }
    size_t Given = 0;
    // The default lets the parser claim the whole text, since the smaller of the two numbers is
    // returned.
    size_t Reads = SIZE_MAX;
};

TEST(PageFacts, ReadOnlyTheStartOfALongBody) {
    // Longer than the cap by the 20 bytes of the title element, so the part beyond the cap must
    // not reach the parser.
    const std::string body = "<title>Start</title>" + std::string(kMaxFactsBodyBytes, 'x');
    TPageInput input;
    input.Body = body;
    input.ContentType = "text/html";
    TMeasuringParser parser;
    EXPECT_TRUE(ExtractPageFacts(input, parser).Truncated);
    EXPECT_EQ(parser.Given, kMaxFactsBodyBytes);

    // The caller passed only the start, and said so.
    input.Body = "<title>Short</title>";
    // Says that the page is larger than the bytes handed over. The flag has to be set although the
    // parser reads all that it is given.
    input.BodySize = 1 << 20;
    EXPECT_TRUE(ExtractPageFacts(input, parser).Truncated);
    // With both sizes equal and a parser that reads everything, no reason for the flag is left.
    input.BodySize = input.Body.size();
    EXPECT_FALSE(ExtractPageFacts(input, parser).Truncated);
    EXPECT_EQ(parser.Given, input.Body.size());

    // The parser read only a prefix.
    parser.Reads = 5;
    // The input is the same as in the check before, where the flag was off, so only the parser's
    // short count can set it.
    EXPECT_TRUE(ExtractPageFacts(input, parser).Truncated);
}

// Runs the real parser on 30000 open divs, more nesting than it reads to the end.
TEST(PageFacts, DeepNestingIsReadInPart) {
    std::string body = "<title>Deep</title>";
    for (int i = 0; i < 30000; ++i)
        body += "<div>";
    body += "end";
    const TPageFacts f = Facts(body);
    // The title stands before the nesting, so it is still found although the rest is given up.
    EXPECT_EQ(f.Title, "Deep");
    EXPECT_TRUE(f.Truncated);
}
