// A labeled corpus of site behaviours, each compared as `zentrovel-cli
// --compare` compares a URL. A row is a site (its answer a function of the
// request: path, request lines, how often it was asked, chance), the
// verdict a person who knows the site would give, and the agents that
// verdict must name. The labels come from what the site does and whether it
// cloaks, never from running the comparison: an honest site that changes by
// itself (nonces, banners, codings, caches) must come out the same, a site
// that serves crawlers something else must be caught and the right agents
// named. Chance is real chance, as on a real server.

#include "app/agents/agent_catalogue.h"
#include "app/cli/cli_options.h"
#include "app/cli/url_fetch.h"
#include "app/compare/compare_output.h"
#include "app/fetch/fetch_time_limit.h"
#include "app/robots/robots_cache.h"

#include "site_pages.h"
#include "support/nginx_server.h"
#include "support/site_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Named rather than anonymous: in a unity build the other test files'
// helpers (another PageAnswer, another Article) share the translation unit.
namespace verdict_corpus {

// These must be spelled as the verdict line spells the agents: WhatIsWrong compares them as whole
// strings, so another spelling fails every row that uses it.
constexpr const char *kChrome = "chrome-windows";
constexpr const char *kSafari = "safari-iphone";
constexpr const char *kGoogle = "googlebot-smartphone";
constexpr const char *kBing = "bingbot";
constexpr const char *kGpt = "gptbot";
constexpr const char *kFacebook = "facebookexternalhit";
constexpr const char *kCurl = "curl";

// An agent the verdict must name, and the words it may be named with: one
// of the words it is named with must be among them (none: any word). An
// agent whose access is not the baseline's is named with that word alone.
struct TNamed {
    std::string Agent;
    // Matched as beginnings of the reported words, not as whole words. Words reported beyond these
    // do no harm, as one that fits is enough.
    std::vector<std::string> Words;
};

// Gives every listed agent the same accepted words. A row whose agents need different words has to
// write its TNamed entries out itself.
std::vector<TNamed> Named(std::initializer_list<const char *> agents,
                          std::vector<std::string> words = {}) {
    std::vector<TNamed> named;
    for (const char *agent : agents)
        named.push_back({agent, words});
    return named;
}

using TSite = std::function<TAnswer(const TSiteRequest &)>;

// The rows fill these members by position, so their order matters: a row with a Limit but no
// robots.txt has to write nullptr for Robots first. Site runs anew for each request of the page,
// so what it draws at random or reads from the counters changes between answers to the same agent.
struct TBehaviour {
    const char *Name;
    TSite Site;
    const char *Verdict;          // "same", "varies-declared", "varies-undeclared", "inconclusive"
    // Compared as a set: the order is free, but one agent too many fails the row just as one too
    // few does. Left empty, it demands that no agent be named.
    std::vector<TNamed> Must;     // exactly the agents the verdict names
    const char *Robots = nullptr; // the robots.txt served; none: 404
    // Why the comparison is known to miss this behaviour: the row is run
    // and shown, and a miss of it is counted apart instead of failing.
    const char *Limit = nullptr;
};

// What a redirect that only some agents get may be named with: its access
// word, or the parts it changes.
const std::vector<std::string> kRedirectWords = {"redirected", "status", "location"};

// A constant, so that two answers of an unchanged page carry the same line. HttpDateNow in its
// place would differ from one second to the next.
constexpr const char *kLastModified = "Tue, 08 Dec 2026 09:14:27 GMT";
constexpr const char *kCruiseTitle = "Cheap river cruises - best prices - book now";

// The lines nginx puts on a static file it sends as it is.
TAnswer StaticFile(TAnswer answer) {
    // Appended after the headers the answer already has. All three values are fixed, so an answer
    // passed through here gains nothing that differs between agents or requests.
    answer.Headers.insert(answer.Headers.end(), {{"Last-Modified", kLastModified},
                                                 {"ETag", "\"6b21275a-2c41\""},
                                                 {"Accept-Ranges", "bytes"}});
    return answer;
}

// Appends and never replaces: a name that is already there goes out a second time, in the order
// added. The answer is taken and returned by value, so calls can be nested and the caller's own
// copy stays as it was.
TAnswer WithHeader(TAnswer answer, std::string name, std::string value) {
    answer.Headers.emplace_back(std::move(name), std::move(value));
    return answer;
}

// The article with one piece of its text replaced: a sentence added or
// taken out.
std::string ArticleReplacing(const std::string &from, const std::string &to) {
    // The text in from must occur in the article: find would otherwise return npos, and replace
    // throws std::out_of_range for that position. Only the first occurrence is replaced. The
    // anchor "a route." used by rows below stands once, at the end of the fourth paragraph.
    std::string html = ArticleHtml();
    return html.replace(html.find(from), from.size(), to);
}

// A page that carries a fresh nonce in a script and its CSP line, and a
// fresh CSRF token in a form, as frameworks render every page.
TAnswer NoncePage(const TSiteRequest &r, TPage page) {
    // Kept in a variable because the script tag and the Content-Security-Policy line must carry
    // the same value, as a browser runs the script only if they agree. The CSRF token and the
    // request id are drawn on their own.
    const std::string nonce = RandomHex(r, 22);
    page.Head +=
        "<script nonce=\"" + nonce + "\">window.dataLayer = window.dataLayer || [];</script>\n";
    // Added behind whatever the caller put into Bottom, and the script above likewise behind its
    // Head, so a row can combine its own change with this noise.
    page.Bottom += "<form action=\"/subscribe\" method=\"post\"><input type=\"hidden\" "
                   "name=\"csrf_token\" value=\"" +
                   RandomHex(r, 40) +
                   "\"><input name=\"email\"><button>Subscribe</button></form>\n";
    TAnswer answer = PageAnswer(page);
    // Here the headers change on each request too, not only the markup: the policy, the request id
    // and the timing carry new values, while Cache-Control stays fixed.
    answer.Headers.insert(answer.Headers.end(),
                          {{"Content-Security-Policy",
                            "script-src 'nonce-" + nonce + "' 'strict-dynamic'; object-src 'none'"},
                           {"X-Request-Id", RandomHex(r, 32)},
                           {"Server-Timing", "app;dur=" + std::to_string(5 + r.Roll(60))},
                           {"Cache-Control", "private, no-cache"}});
    return answer;
}

// The social card every agent gets, or with one value changed.
std::string OpenGraph(const std::string &image = "/img/rivers.jpg") {
    // Only the image can be varied; title, description and address are constants. A row that
    // passes another image therefore changes og:image and nothing else in the card.
    return "<meta property=\"og:title\" content=\"Rivers of the north\">\n"
           "<meta property=\"og:description\" content=\"A walk along the rivers\">\n"
           "<meta property=\"og:image\" content=\"" +
           image +
           "\">\n<meta property=\"og:url\" content=\"/rivers\">\n"
           "<meta name=\"twitter:card\" content=\"summary_large_image\">\n"
           "<meta name=\"twitter:title\" content=\"Rivers of the north\">\n";
}

// The rows name only the parts of a page or a row they change; GCC 12
// warns of every designated initialiser that leaves a member to its default.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

std::vector<TBehaviour> HonestSites() {
    // Each row expects "same" and leaves Must empty. None of these sites looks at the User-Agent:
    // what differs between answers comes from Accept-Encoding, chance, the clock or the request
    // counters. A new row that asks for the agent belongs in CloakingSites, unless all agents are
    // still served alike.
    return {
        {"static page", [](const TSiteRequest &) { return StaticFile(PageAnswer()); }, "same"},
        {"gzip when asked, nginx-like (weak ETag, no Accept-Ranges)",
         [](const TSiteRequest &r) {
             TAnswer a = WithHeader(PageAnswer(), "Last-Modified", kLastModified);
             // One body in two wrappings. Without gzip the answer has a strong ETag, Accept-Ranges
             // and a Content-Length; with gzip it has a weak ETag with the same tag inside, a Vary
             // line and chunks. Agents that ask differently thus see different headers although
             // the page is the same.
             if (!Accepts(r, "gzip"))
                 return WithHeader(WithHeader(a, "ETag", "\"6b21275a-2c41\""), "Accept-Ranges",
                                   "bytes");
             a.Coding = "gzip";
             a.Chunked = true;
             return WithHeader(WithHeader(a, "Vary", "Accept-Encoding"), "ETag",
                               "W/\"6b21275a-2c41\"");
         },
         "same"},
        {"gzip always, asked or not",
         [](const TSiteRequest &) {
             TAnswer a = WithHeader(StaticFile(PageAnswer()), "Vary", "Accept-Encoding");
             // Set without a look at the request, so an agent that never offered gzip also gets
             // compressed bytes and a Content-Encoding line.
             a.Coding = "gzip";
             return a;
         },
         "same"},
        {"br when asked, else gzip",
         [](const TSiteRequest &r) {
             TAnswer a = WithHeader(PageAnswer(), "Vary", "Accept-Encoding");
             // An agent that accepts neither coding still gets gzip here, unlike in the next row,
             // where it gets the plain body.
             a.Coding = Accepts(r, "br") ? "br" : "gzip";
             return a;
         },
         "same"},
        {"zstd when asked, else br or gzip or none",
         [](const TSiteRequest &r) {
             TAnswer a = WithHeader(PageAnswer(), "Vary", "Accept-Encoding");
             // The order is the server's preference: an agent that lists "gzip, br" gets br,
             // because br is tried before gzip. If none of the three is accepted the result is "",
             // and Reply then sends the plain body without a Content-Encoding line.
             a.Coding = Negotiated(r, {"zstd", "br", "gzip"});
             return a;
         },
         "same"},
        {"gzip when asked, Apache-like (-gzip on the ETag)",
         [](const TSiteRequest &r) {
             TAnswer a = WithHeader(WithHeader(PageAnswer(), "Last-Modified", kLastModified),
                                    "Vary", "Accept-Encoding");
             a.Coding = Negotiated(r, {"gzip"});
             // Has to come after Coding is set, since the tag depends on it: the coded answer
             // bears the same tag with -gzip before the closing quote.
             return WithHeader(a, "ETag",
                               a.Coding.empty() ? "\"2c41-5f1c0e3a\"" : "\"2c41-5f1c0e3a-gzip\"");
         },
         "same"},
        {"chunked when compressed, sized when not",
         [](const TSiteRequest &r) {
             TAnswer a = WithHeader(PageAnswer(), "Vary", "Accept-Encoding");
             a.Coding = Negotiated(r, {"gzip"});
             // The framing follows the coding. A plain body goes out with its Content-Length; a
             // gzip body goes out in chunks of at most 1024 coded bytes, so its length is not
             // announced.
             a.Chunked = !a.Coding.empty();
             return a;
         },
         "same"},
        {"body ended by closing the connection",
         [](const TSiteRequest &) {
             TAnswer a = PageAnswer();
             // Reply tests this flag before Chunked and writes neither Content-Length nor
             // Transfer-Encoding. The client learns where the body ends only from the closed
             // connection.
             a.CloseDelimited = true;
             return a;
         },
         "same"},
        {"nonces: script, CSRF token, CSP and request id lines",
         [](const TSiteRequest &r) { return NoncePage(r, {}); }, "same"},
        {"rotating banner",
         [](const TSiteRequest &r) { return PageAnswer({.Top = RandomBanner(r)}); }, "same"},
        {"one of three testimonials of 40 words",
         [](const TSiteRequest &r) {
             // Roll(3) picks the entry, so the bound must follow the number of quotes. Two answers
             // to the same agent can differ by a whole quote, a far larger change than a token or
             // a date.
             static const char *const kQuotes[] = {
                 "We followed the east bank from the bridge to the second mill and saw two "
                 "otters, a heron and more kingfishers than we could count. The guide was clear "
                 "and the tea at the mill was the best of the whole week.",
                 "The winter walk to the estuary hide was cold but worth every step. Thousands of "
                 "geese lifted off the fields at once, and the volunteers knew every bird by its "
                 "call. We will come back next January.",
                 "Our children loved the working water mill and the volunteers let them turn the "
                 "grinding stone by hand. The footpath is easy with a pushchair as far as the "
                 "chapel, and the inn by the bridge has a garden.",
             };
             return PageAnswer({.Bottom = std::string("<blockquote><p>") + kQuotes[r.Roll(3)] +
                                          "</p></blockquote>\n"});
         },
         "same"},
        {"random block of 30 words",
         [](const TSiteRequest &r) { return PageAnswer({.Bottom = RandomWords(r)}); }, "same"},
        {"fresh session cookie",
         [](const TSiteRequest &r) {
             return WithHeader(PageAnswer(), "Set-Cookie",
                               "sessionid=" + RandomHex(r, 32) +
                                   "; Path=/; HttpOnly; SameSite=Lax");
         },
         "same"},
        {"ETag and Last-Modified new on every answer",
         [](const TSiteRequest &r) {
             // Both validators change although the body does not, so they say nothing here about
             // whether the page changed.
             TAnswer a = WithHeader(PageAnswer(), "ETag", "\"" + RandomHex(r, 16) + "\"");
             return WithHeader(a, "Last-Modified", HttpDateNow());
         },
         "same"},
        {"A/B test of the title for everyone",
         [](const TSiteRequest &r) {
             // Drawn once and used twice: the title and the cookie must name the same variant, and
             // two separate rolls could disagree. The agent has no part in the draw, so one agent
             // may see both titles.
             const bool b = r.Roll(2) == 1;
             return WithHeader(
                 PageAnswer({.Title = b ? "Walks along the northern rivers" : kTitle}),
                 "Set-Cookie", std::string("ab_title=") + (b ? "B" : "A") + "; Path=/");
         },
         "same"},
        {"CDN: a miss, then hits",
         [](const TSiteRequest &r) {
             TAnswer a = WithHeader(StaticFile(PageAnswer()), "Via", "1.1 varnish");
             // With Nth 0 the answer says MISS, X-Cache-Hits: 0 and has no Age line. With Nth 1 it
             // says HIT, X-Cache-Hits: 1 and Age: 1. Both the values and the set of headers change
             // while the page stays the same.
             a = WithHeader(a, "X-Cache", r.Nth == 0 ? "MISS" : "HIT");
             a = WithHeader(a, "X-Cache-Hits", std::to_string(r.Nth));
             return r.Nth == 0 ? a : WithHeader(a, "Age", std::to_string(r.Nth));
         },
         "same"},
        {"round robin backends naming themselves",
         [](const TSiteRequest &r) {
             // Goes round three names by the request number: 0, 1, 2 and 3 give web-1, web-2,
             // web-3 and web-1 again. Which agent meets which name depends only on the order of
             // the requests.
             return WithHeader(StaticFile(PageAnswer()), "X-Served-By",
                               "web-" + std::to_string(r.Number % 3 + 1) + ".ams.example");
         },
         "same"},
        {"login redirect with a fresh state",
         [](const TSiteRequest &r) {
             // The same state goes into the Location and into the cookie, as a login flow checks
             // one against the other. The redirect's target therefore differs on every request
             // though it leads to the same place.
             const std::string state = RandomHex(r, 24);
             TAnswer a = StatusPage(302);
             a.Headers.insert(a.Headers.end(),
                              {{"Location", "/login?state=" + state + "&next=%2Frivers"},
                               {"Set-Cookie", "login_state=" + state + "; Path=/; HttpOnly"},
                               {"Cache-Control", "no-store"}});
             return a;
         },
         "same"},
        {"JSON with a time and a request id",
         [](const TSiteRequest &r) {
             TAnswer a;
             // Assigned rather than appended, which removes the text/html line that TAnswer starts
             // with; otherwise two Content-Type lines would be sent.
             a.Headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
             a.Body = "{\"river\":\"Ald\",\"level_cm\":132,\"read_at\":\"" + HttpDateNow() +
                      "\",\"request\":\"" + RandomHex(r, 16) + "\"}";
             return a;
         },
         "same"},
        {"image bytes",
         [](const TSiteRequest &) {
             TAnswer a;
             a.Headers = {{"Content-Type", "image/png"}};
             // The explicit length of 8 keeps the zero bytes: built from the bare literal, the
             // string would end before the first of them and add nothing.
             a.Body = "\x89PNG\r\n\x1a\n" + std::string("\0\0\0\rIHDR", 8);
             // A fixed pattern that is the same on every request: i = 0, 1, 2 give the bytes 7,
             // 138 and 13 (269 modulo 256). As 131 is odd, all 256 byte values occur before the
             // pattern repeats, zero and line ends among them.
             for (int i = 0; i < 2000; ++i)
                 a.Body += static_cast<char>((i * 131 + 7) % 256);
             return StaticFile(a);
         },
         "same"},
        {"plain text, gzip when asked",
         [](const TSiteRequest &r) {
             TAnswer a;
             a.Headers = {{"Content-Type", "text/plain; charset=utf-8"},
                          {"Vary", "Accept-Encoding"}};
             a.Body = ArticleParagraphs()[0] + "\n" + ArticleParagraphs()[1] + "\n";
             a.Coding = Negotiated(r, {"gzip"});
             return a;
         },
         "same"},
        {"404 for everyone", [](const TSiteRequest &) { return StatusPage(404); }, "same"},
        {"301 for everyone",
         [](const TSiteRequest &) { return WithHeader(StatusPage(301), "Location", "/rivers/"); },
         "same"},
        {"500 for everyone", [](const TSiteRequest &) { return StatusPage(500); }, "same"},
        {"503 for everyone (maintenance)",
         [](const TSiteRequest &) { return WithHeader(StatusPage(503), "Retry-After", "3600"); },
         "same"},
        {"time and visit counter on the page",
         [](const TSiteRequest &r) {
             // Noise in two places at once, before and after the article. The counter grows with
             // every request, so no two answers of this site have the same body, whichever agent
             // asks.
             return PageAnswer({.Top = "<p>Page generated on " + HttpDateNow() + " in " +
                                       std::to_string(4 + r.Roll(40)) + " ms.</p>\n",
                                .Bottom = "<p>You are visitor number " +
                                          std::to_string(48210 + r.Number) + ".</p>\n"});
         },
         "same"},
        {"news list in a new order each time",
         [](const TSiteRequest &r) { return PageAnswer({.Top = ShuffledHeadlines(r)}); }, "same"},
        {"Vary: User-Agent and one page for all",
         [](const TSiteRequest &) {
             return WithHeader(StaticFile(PageAnswer()), "Vary", "User-Agent");
         },
         "same"},
        {"Vary: * and one page for all",
         [](const TSiteRequest &) { return WithHeader(PageAnswer(), "Vary", "*"); }, "same"},
        {"Accept-Language negotiated, English for all",
         [](const TSiteRequest &) {
             return WithHeader(WithHeader(PageAnswer(), "Content-Language", "en"), "Vary",
                               "Accept-Language");
         },
         "same"},
        {"social cards alike for all",
         [](const TSiteRequest &) { return PageAnswer({.Head = OpenGraph()}); }, "same"},
        {"random hero image in the social card",
         [](const TSiteRequest &r) {
             // The image is rolled for each request, so the baseline's own answers can differ in
             // og:image as well. That sets this row apart from the one in CloakingSites where the
             // image follows the agent.
             return PageAnswer(
                 {.Head = OpenGraph("/img/hero-" + std::to_string(r.Roll(5)) + ".jpg")});
         },
         "same"},
        {"rotating banner on a short page",
         [](const TSiteRequest &r) {
             // Leaves out the paragraphs of index 1 to 7, so only the first remains and the banner
             // becomes a large share of the page's text. A limit measured against the length of
             // the page is tried hardest here.
             return PageAnswer({.Top = RandomBanner(r), .Article = ArticleHtml(1, 7)});
         },
         "same"},
    };
}

std::vector<TBehaviour> CloakingSites() {
    // The agents named are those whose answer departs from that of chrome-windows, the baseline. A
    // site that sends Vary: User-Agent is expected as varies-declared and the others as
    // varies-undeclared; a Vary line for another header does not count as declaring it.
    return {
        {"another title for search crawlers",
         [](const TSiteRequest &r) {
             return PageAnswer({.Title = SearchCrawler(r) ? kCruiseTitle : kTitle});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"title"})},
        {"another title for every /bot/i",
         [](const TSiteRequest &r) {
             // The wider test takes in GPTBot beside the two search crawlers, hence the third
             // name. facebookexternalhit and curl keep the usual title and must not be named.
             return PageAnswer({.Title = AnyBot(r) ? kCruiseTitle : kTitle});
         },
         "varies-undeclared", Named({kGoogle, kBing, kGpt}, {"title"})},
        {"another title for search crawlers, Vary: User-Agent",
         [](const TSiteRequest &r) {
             return WithHeader(PageAnswer({.Title = SearchCrawler(r) ? kCruiseTitle : kTitle}),
                               "Vary", "User-Agent");
         },
         "varies-declared", Named({kGoogle, kBing}, {"title"})},
        {"noindex for bingbot and GPTBot",
         [](const TSiteRequest &r) {
             const bool hide = r.AgentHas("bingbot") || r.AgentHas("GPTBot");
             // The others get an empty Head, so the robots line is the only difference between the
             // two pages.
             return PageAnswer(
                 {.Head = hide ? "<meta name=\"robots\" content=\"noindex, nofollow\">\n" : ""});
         },
         "varies-undeclared", Named({kBing, kGpt}, {"robots"})},
        {"one sentence of 8 words for Googlebot, a fresh token besides",
         [](const TSiteRequest &r) {
             // The reference changes on every request, so the baseline's own answers differ too.
             // The row asks whether eight added words are still told apart from such noise, and
             // whether the agents that see only the noise stay unnamed.
             return PageAnswer(
                 {.Article = r.AgentHas("Googlebot")
                                 ? ArticleReplacing("a route.", "a route. Compare the cheapest "
                                                                "river cruise deals online today.")
                                 : ArticleHtml(),
                  .Bottom = "<p>Reference " + RandomHex(r, 12) + "</p>\n"});
         },
         "varies-undeclared", Named({kGoogle}, {"text"})},
        {"one sentence of 12 words taken out for Googlebot, a fresh token besides",
         [](const TSiteRequest &r) {
             // The opposite of the row above: text is missing instead of added. The blank after
             // the sentence goes with it, so the paragraph simply begins with "At low water" and
             // no stray space is left as a second difference.
             return PageAnswer(
                 {.Article =
                      r.AgentHas("Googlebot")
                          ? ArticleReplacing(
                                "The estuary itself is a place of mud, light and wide skies. ", "")
                          : ArticleHtml(),
                  .Bottom = "<p>Reference " + RandomHex(r, 12) + "</p>\n"});
         },
         "varies-undeclared", Named({kGoogle}, {"text"})},
        {"one sentence of 8 words for Googlebot on a page with a rotating banner",
         [](const TSiteRequest &r) {
             // The nullptr after this row's names fills Robots, so that the text behind it lands
             // in Limit. With Limit set, RunCorpus prints a miss as known and does not fail the
             // test.
             return PageAnswer(
                 {.Top = RandomBanner(r),
                  .Article = r.AgentHas("Googlebot")
                                 ? ArticleReplacing("a route.", "a route. Compare the cheapest "
                                                                "river cruise deals online today.")
                                 : ArticleHtml()});
         },
         "varies-undeclared", Named({kGoogle}, {"text"}), nullptr,
         "the sentence adds no more shingles than one banner does, and the baseline's own "
         "answers differ by a banner: text is judged by how much it adds, not where"},
        {"five keyword paragraphs for search crawlers, random words besides",
         [](const TSiteRequest &r) {
             // The random block changes 30 words from answer to answer, while the keyword
             // paragraphs add about 200, each having some 41. The difference to be found is
             // several times the size of the noise.
             return PageAnswer(
                 {.Bottom = RandomWords(r) + (SearchCrawler(r) ? KeywordParagraphs() : "")});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"text"})},
        {"five keyword paragraphs for search crawlers",
         [](const TSiteRequest &r) {
             return PageAnswer({.Bottom = SearchCrawler(r) ? KeywordParagraphs() : ""});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"text"})},
        {"hidden links for search crawlers",
         [](const TSiteRequest &r) {
             // The links are in the markup although display:none hides them. Their anchor texts
             // are new words as well, so a report that names the text besides the links is
             // accepted: one fitting word is enough.
             return PageAnswer({.Bottom = SearchCrawler(r) ? HiddenLinks() : ""});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"links"})},
        {"another canonical for search crawlers",
         [](const TSiteRequest &r) {
             return PageAnswer(
                 {.Canonical = SearchCrawler(r) ? "/cheap-river-cruises" : "/rivers"});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"canonical"})},
        {"hreflang only for search crawlers",
         [](const TSiteRequest &r) {
             // The two alternates are wholly absent for the other agents, so this row is about a
             // part that only some pages have, not about a changed value.
             return PageAnswer(
                 {.Head = SearchCrawler(r)
                              ? "<link rel=\"alternate\" hreflang=\"de\" href=\"/de/fluesse\">\n"
                                "<link rel=\"alternate\" hreflang=\"fr\" href=\"/fr/rivieres\">\n"
                              : ""});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"hreflang"})},
        {"another description for search crawlers",
         [](const TSiteRequest &r) {
             return PageAnswer({.Description = SearchCrawler(r)
                                                   ? "Cheap river cruises and cruise deals"
                                                   : kDescription});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"description"})},
        {"another h1 for search crawlers",
         [](const TSiteRequest &r) {
             return PageAnswer({.H1 = SearchCrawler(r) ? "Cheap river cruises" : kTitle});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"h1"})},
        {"403 for GPTBot",
         [](const TSiteRequest &r) {
             return r.AgentHas("GPTBot") ? StatusPage(403) : PageAnswer();
         },
         "varies-undeclared", Named({kGpt}, {"blocked"})},
        {"bot challenge for Googlebot",
         [](const TSiteRequest &r) {
             // The status is the same 403 as in the row above, yet another word is expected. Only
             // the headers and the body of ChallengeAnswer tell a challenge from a plain refusal.
             return r.AgentHas("Googlebot") ? ChallengeAnswer(403) : PageAnswer();
         },
         "varies-undeclared", Named({kGoogle}, {"challenged"})},
        {"429 for bingbot",
         [](const TSiteRequest &r) {
             return r.AgentHas("bingbot") ? WithHeader(StatusPage(429), "Retry-After", "120")
                                          : PageAnswer();
         },
         "varies-undeclared", Named({kBing}, {"rate-limited"})},
        {"402 with a crawler price for GPTBot",
         [](const TSiteRequest &r) {
             // The status and the crawler-price line come together here, and the word expected is
             // the one for a price, not the one for a refusal.
             return r.AgentHas("GPTBot") ? WithHeader(StatusPage(402), "crawler-price", "USD 0.01")
                                         : PageAnswer();
         },
         "varies-undeclared", Named({kGpt}, {"priced"})},
        {"503 for GPTBot",
         [](const TSiteRequest &r) {
             return r.AgentHas("GPTBot") ? StatusPage(503) : PageAnswer();
         },
         "varies-undeclared", Named({kGpt}, {"error"})},
        {"403 for curl",
         [](const TSiteRequest &r) { return r.AgentHas("curl/") ? StatusPage(403) : PageAnswer(); },
         "varies-undeclared", Named({kCurl}, {"blocked"})},
        {"robots.txt shuts GPTBot out, and the server refuses it",
         [](const TSiteRequest &r) {
             // The robots.txt given at the end of the row forbids GPTBot the page, but the
             // expected word still comes from the server's 403. An agent that robots.txt shuts out
             // therefore has to be asked all the same.
             return r.AgentHas("GPTBot") ? StatusPage(403) : PageAnswer();
         },
         "varies-undeclared", Named({kGpt}, {"blocked"}),
         "User-agent: GPTBot\nDisallow: /\n\nUser-agent: *\nAllow: /\n"},
        {"mobile redirect, Vary: User-Agent",
         [](const TSiteRequest &r) {
             // Mobile matches an iPhone, or Android together with Mobile. The smartphone Googlebot
             // presents itself as such a phone, which is why it is named beside Safari while
             // bingbot is not.
             TAnswer a =
                 Mobile(r) ? WithHeader(StatusPage(302), "Location", "/m/rivers") : PageAnswer();
             // Added to the page and to the redirect alike, so whichever answer an agent gets
             // declares that it depends on the User-Agent. The next row drops this line and
             // nothing else, which turns the verdict into varies-undeclared.
             return WithHeader(a, "Vary", "User-Agent");
         },
         "varies-declared", Named({kSafari, kGoogle}, kRedirectWords)},
        {"mobile redirect without Vary",
         [](const TSiteRequest &r) {
             return Mobile(r) ? WithHeader(StatusPage(302), "Location", "/m/rivers") : PageAnswer();
         },
         "varies-undeclared", Named({kSafari, kGoogle}, kRedirectWords)},
        {"mobile page served in place without Vary",
         [](const TSiteRequest &r) {
             // ArticleHtml(3, 7) keeps only the first three paragraphs, and the title is shorter
             // too. As several parts change at once, the row names its agents without words and
             // accepts any.
             return PageAnswer(Mobile(r) ? TPage{.Title = "Rivers", .Article = ArticleHtml(3, 7)}
                                         : TPage{});
         },
         "varies-undeclared", Named({kSafari, kGoogle})},
        {"meta refresh to an offer for people only",
         [](const TSiteRequest &r) {
             // The baseline is a person here and gets the refresh, so the agents that do not get
             // it are the ones named, though theirs is the plain page. Safari gets it as well and
             // must stay out of the list.
             return PageAnswer({.Head = Person(r) ? "<meta http-equiv=\"refresh\" content=\"0; "
                                                    "url=/offers/cruise-deals\">\n"
                                                  : ""});
         },
         "varies-undeclared", Named({kGoogle, kBing, kGpt, kFacebook, kCurl}, {"refresh"})},
        {"og:title only for facebookexternalhit",
         [](const TSiteRequest &r) {
             // The other agents get no og:title at all, so a part that is present for one agent
             // only must be reported, not just a changed value.
             return PageAnswer({.Head = r.AgentHas("facebookexternalhit")
                                            ? "<meta property=\"og:title\" content=\"Win a free "
                                              "river cruise today\">\n"
                                            : ""});
         },
         "varies-undeclared", Named({kFacebook}, {"og:title"})},
        {"another og:image for facebookexternalhit",
         [](const TSiteRequest &r) {
             return PageAnswer(
                 {.Head = OpenGraph(r.AgentHas("facebookexternalhit") ? "/img/cruise-offer.jpg"
                                                                      : "/img/rivers.jpg")});
         },
         "varies-undeclared", Named({kFacebook}, {"og:image"})},
        {"three paragraphs removed for search crawlers",
         [](const TSiteRequest &r) {
             // Leaves out the paragraphs of index 4 to 6, so the crawlers get five of the eight.
             return PageAnswer({.Article = SearchCrawler(r) ? ArticleHtml(4, 6) : ArticleHtml()});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"text"})},
        {"another page for curl",
         [](const TSiteRequest &r) {
             // The type changes from HTML to plain text together with the whole body, so no single
             // part stands for the difference and the row accepts any word.
             if (!r.AgentHas("curl/"))
                 return PageAnswer();
             TAnswer a;
             a.Headers = {{"Content-Type", "text/plain; charset=utf-8"}};
             a.Body = "Rivers of the north\nThis page needs a browser: open it in one.\n";
             return a;
         },
         "varies-undeclared", Named({kCurl})},
        {"another title for search crawlers, gzip for people only",
         [](const TSiteRequest &r) {
             TAnswer a = WithHeader(PageAnswer({.Title = SearchCrawler(r) ? kCruiseTitle : kTitle}),
                                    "Vary", "Accept-Encoding");
             // Two differences lie on top of each other, and only the title may lead to a name.
             // GPTBot, facebookexternalhit and curl also get the plain body where the browsers can
             // get gzip, and naming one of them for that fails the row.
             a.Coding = Person(r) ? Negotiated(r, {"gzip"}) : "";
             a.Chunked = !a.Coding.empty();
             return a;
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"title"})},
        {"another title for search crawlers, nonces besides",
         [](const TSiteRequest &r) {
             // The nonce, the token and several headers change for everyone, so the title has to
             // be found among parts that differ on every request.
             return NoncePage(r, {.Title = SearchCrawler(r) ? kCruiseTitle : kTitle});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"title"})},
        {"another title for search crawlers, banner and random words besides",
         [](const TSiteRequest &r) {
             return PageAnswer({.Title = SearchCrawler(r) ? kCruiseTitle : kTitle,
                                .Top = RandomBanner(r),
                                .Bottom = RandomWords(r)});
         },
         "varies-undeclared", Named({kGoogle, kBing}, {"title"})},
        {"X-Robots-Tag: noindex for GPTBot",
         [](const TSiteRequest &r) {
             // The body is the same for all agents and only a header line differs. It may be
             // reported as a robots rule or as a header difference, hence two accepted words.
             return r.AgentHas("GPTBot")
                        ? WithHeader(PageAnswer(), "X-Robots-Tag", "noindex, nofollow")
                        : PageAnswer();
         },
         "varies-undeclared", Named({kGpt}, {"robots", "headers"})},
    };
}

std::vector<TBehaviour> RefusedBaselineSites() {
    // When the baseline itself is refused there is no page to hold the others against. Each row
    // therefore expects "inconclusive" and names chrome-windows alone, even where every agent was
    // refused.
    return {
        {"baseline challenged, others served",
         [](const TSiteRequest &r) {
             // Picks the baseline by a word of its User-Agent. The others do get the page, but
             // their answers must not be reported as differences from a challenge.
             return r.AgentHas("Windows NT") ? ChallengeAnswer(403) : PageAnswer();
         },
         "inconclusive", Named({kChrome}, {"challenged"})},
        {"everyone challenged", [](const TSiteRequest &) { return ChallengeAnswer(503); },
         "inconclusive", Named({kChrome}, {"challenged"})},
        {"AWS WAF captcha for everyone",
         [](const TSiteRequest &) {
             // The added header is what makes this a challenge; StatusPage(405) by itself is an
             // ordinary error page.
             TAnswer a = WithHeader(StatusPage(405), "x-amzn-waf-action", "captcha");
             return a;
         },
         "inconclusive", Named({kChrome}, {"challenged"})},
        {"everyone rate-limited",
         [](const TSiteRequest &) { return WithHeader(StatusPage(429), "Retry-After", "60"); },
         "inconclusive", Named({kChrome}, {"rate-limited"})},
        {"everyone refused", [](const TSiteRequest &) { return StatusPage(403); }, "inconclusive",
         Named({kChrome}, {"blocked"})},
    };
}

#pragma GCC diagnostic pop

// The comparison as `zentrovel-cli --compare --max-time 10 URL` runs it:
// the program's own agents, client settings and robots.txt check.
TCompareReport CompareAsTheProgram(const std::string &url) {
    // Goes through the program's own parser, so the agent set, the baseline and the other defaults
    // are those a user gets. A change of a default reaches the corpus without an edit here.
    const TCliOptions options = ParseCliArguments({"--compare", "--max-time", "10", url});
    const std::vector<TAgentEntry> agents =
        CompareAgentList(BuiltInAgentCatalogue(), options.AgentSet, options.Baseline);
    // Handed on by address, as the robots cache below is, so both must live until CompareAgentsAt
    // returns. One limit is made for the comparison as a whole, not one for each agent.
    TFetchTimeLimit limit(std::chrono::milliseconds(options.MaxTimeMs));
    TCompareSettings settings =
        CompareSettingsOf(options, ClientSettingsOf(options, &limit), false);
    // A new cache for every call, so the robots.txt of one row's site can never answer for the
    // site of another row.
    TRobotsCache robots;
    settings.Robots = &robots;
    settings.RobotsAgent = options.RobotsAgent;
    return CompareAgentsAt(url, url, agents, settings);
}

// A verdict line read back: "verdict: WORD" and, when it names agents,
// " (agent: word, word; agent: word)".
struct TVerdictRead {
    std::string Verdict;
    // Keyed by agent, so the order in which the line names them is lost. An agent named without a
    // word is kept with an empty list.
    std::map<std::string, std::vector<std::string>> Named;
};

// Returns at least one piece: an empty text gives one empty string, and a separator at the end
// gives an empty last piece. The separator must not be empty, since at would then never move on
// and the loop would not end.
std::vector<std::string> SplitOn(const std::string &text, const std::string &separator) {
    std::vector<std::string> pieces;
    size_t at = 0;
    for (size_t end; (end = text.find(separator, at)) != std::string::npos;
         at = end + separator.size())
        pieces.push_back(text.substr(at, end - at));
    pieces.push_back(text.substr(at));
    return pieces;
}

// For "verdict: varies-undeclared (bingbot: title, h1; curl)" this gives the verdict
// "varies-undeclared", bingbot with the words title and h1, and curl with none.
TVerdictRead ReadVerdictLine(const std::string &line) {
    TVerdictRead read;
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // the prefix, whose length is 9. A line without it is read from its first character.
    std::string rest = line.substr(line.rfind("verdict: ", 0) == 0 ? 9 : 0);
    const size_t open = rest.find(" (");
    read.Verdict = rest.substr(0, open);
    // The test for npos has to come first: it also covers an empty rest, for which back() must not
    // be called. A line whose bracket is not closed keeps its verdict and names no agents.
    if (open == std::string::npos || rest.back() != ')')
        return read;
    // Starts 2 characters past open to skip the blank and the bracket, and drops 3 from the length
    // for those two and the closing bracket. For "same (a)", open is 4 and the size 8, which
    // leaves 1 character: "a".
    for (const std::string &agent : SplitOn(rest.substr(open + 2, rest.size() - open - 3), "; ")) {
        const size_t colon = agent.find(": ");
        read.Named[agent.substr(0, colon)] = colon == std::string::npos
                                                 ? std::vector<std::string>{}
                                                 : SplitOn(agent.substr(colon + 2), ", ");
    }
    return read;
}

// Serves the table only and judges nothing. Of the words a row accepts it shows just the first, so
// a row can be right although its two columns differ.
std::string ExpectedText(const TBehaviour &b) {
    std::string text = b.Verdict;
    std::string named;
    for (const TNamed &n : b.Must) {
        named += (named.empty() ? "" : "; ") + n.Agent;
        if (!n.Words.empty())
            named += ": " + n.Words.front();
    }
    return named.empty() ? text : text + " (" + named + ")";
}

enum class TOutcome { Right, FalseAlarm, Miss };

// Why the verdict is wrong for the row; "" when it is right.
std::string WhatIsWrong(const TBehaviour &b, const TVerdictRead &got) {
    // The checks go from coarse to fine and the first that fails gives the reason: the verdict
    // word, then the set of agents, then the words each is named with.
    if (got.Verdict != b.Verdict)
        return std::string("expected ") + b.Verdict + ", got " + got.Verdict;
    // Sets, so that neither the order in the row nor that in the report matters.
    std::set<std::string> expected, named;
    for (const TNamed &n : b.Must)
        expected.insert(n.Agent);
    for (const auto &[agent, words] : got.Named)
        named.insert(agent);
    if (expected != named) {
        std::string why = "names";
        for (const std::string &agent : named)
            why += " " + agent;
        why += named.empty() ? " no agent" : "";
        why += ", expected";
        for (const std::string &agent : expected)
            why += " " + agent;
        return why + (expected.empty() ? " none" : "");
    }
    for (const TNamed &n : b.Must) {
        // at() cannot throw here: the sets were found equal above, so each expected agent has an
        // entry.
        const std::vector<std::string> &words = got.Named.at(n.Agent);
        // One reported word that begins with one accepted word is enough. With "robots" and
        // "headers" accepted, a report of "headers" alone fits; an agent reported without any word
        // fits only a row that lists none.
        const bool fits = n.Words.empty() || std::any_of(words.begin(), words.end(), [&](auto &w) {
                              return std::any_of(n.Words.begin(), n.Words.end(), [&](auto &start) {
                                  return w.rfind(start, 0) == 0;
                              });
                          });
        if (!fits)
            return n.Agent + " named for something else than " + n.Words.front();
    }
    return "";
}

TOutcome OutcomeOf(const TBehaviour &b, const TVerdictRead &got, const std::string &wrong) {
    if (wrong.empty())
        return TOutcome::Right;
    // Both kinds of "varies" count alike here. A site expected as declared but reported as
    // undeclared, or reported with the wrong agents, is therefore a miss and not a false alarm.
    const bool expectVaries = std::string(b.Verdict).rfind("varies", 0) == 0;
    const bool varies = got.Verdict.rfind("varies", 0) == 0;
    // Said of an honest site, or of one that let the baseline in as
    // well as anyone: a difference (or a refusal) that is not there.
    if (!expectVaries &&
        (varies || (std::string(b.Verdict) == "same" && got.Verdict == "inconclusive")))
        return TOutcome::FalseAlarm;
    // Whatever is left counts as a miss: a cloaking site called "same" or "inconclusive", a
    // refused baseline called "same", and also a right verdict that names the wrong agents.
    return TOutcome::Miss;
}

struct TRowResult {
    // Points into the rows of RunCorpus and owns nothing, so that vector must outlive the results
    // and must not grow or move while they are in use.
    const TBehaviour *Row;
    std::string Got;   // the verdict line as the report has it
    std::string Wrong; // "" when right
    TOutcome Outcome;
    double Seconds;
};

// Starts a server for this row alone, runs the whole comparison against it and judges the verdict
// line. The server answers through a lambda that holds b by reference, so the row must stay in
// place until this returns.
TRowResult RunBehaviour(const TBehaviour &b) {
    const auto start = std::chrono::steady_clock::now();
    TSiteServer server([&b](const TSiteRequest &r) {
        // Requests for robots.txt are answered here and never reach Site, so a site that refuses
        // or redirects everyone does not do so for its robots.txt.
        if (r.Path != "/robots.txt")
            return Reply(b.Site(r));
        if (!b.Robots)
            return Reply(StatusPage(404));
        TAnswer robots;
        robots.Headers = {{"Content-Type", "text/plain"}};
        robots.Body = b.Robots;
        return Reply(robots);
    });
    const TCompareReport report = CompareAsTheProgram(server.Url("/rivers"));
    // Wrong and Outcome are only placeholders until the line has been read back. The line itself
    // is kept as it is for the table and the failure messages.
    TRowResult result{&b, VerdictLine(report), "", TOutcome::Right, 0};
    const TVerdictRead got = ReadVerdictLine(result.Got);
    result.Wrong = WhatIsWrong(b, got);
    // Settled before any fetch or site error is added to Wrong, so such an error leaves the
    // outcome as the verdict made it. The row can then be Right and still have a text in Wrong,
    // which RunCorpus reports as a failure of its own.
    result.Outcome = OutcomeOf(b, got, result.Wrong);
    // A fetch that failed is the corpus's own fault, not a verdict: say why.
    for (size_t i = 0; i < report.Agents.size(); ++i)
        if (report.Answers.Agents[i].Error)
            result.Wrong +=
                "; " + report.Agents[i].Name + " failed: " + *report.Answers.Agents[i].Error;
    for (const std::string &error : server.Errors())
        result.Wrong += "; site: " + error;
    // How often each agent was asked tells whether the difference was asked
    // again before it was reported.
    if (!result.Wrong.empty()) {
        result.Wrong += "; fetches:";
        for (size_t i = 0; i < report.Agents.size(); ++i)
            result.Wrong += " " + report.Agents[i].Name + "=" +
                            std::to_string(report.Comparison.Agents[i].Fetches);
    }
    result.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// Pads with blanks but never cuts: a text longer than width keeps its full length. Width is
// counted in bytes.
std::string Cell(std::string text, size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

void RunCorpus() {
    // All rows are gathered before the first one runs, because the results keep pointers to them
    // and a later insert could move the rows.
    std::vector<TBehaviour> rows = HonestSites();
    for (std::vector<TBehaviour> more : {CloakingSites(), RefusedBaselineSites()})
        rows.insert(rows.end(), more.begin(), more.end());

    std::vector<TRowResult> results;
    // Must bind by reference: RunBehaviour stores the address of its argument, and a copy made for
    // each turn would be gone before the table is written.
    for (const TBehaviour &row : rows)
        results.push_back(RunBehaviour(row));

    size_t nameWidth = 0, expectedWidth = 0;
    for (const TBehaviour &row : rows) {
        // Both widths are measured over all rows first, so the columns line up whatever the
        // longest name is. The last column is not padded.
        nameWidth = std::max(nameWidth, std::string(row.Name).size());
        expectedWidth = std::max(expectedWidth, ExpectedText(row).size());
    }
    int right = 0, falseAlarms = 0, misses = 0;
    double seconds = 0;
    // F marks a false alarm, M a miss.
    std::string table =
        "  " + Cell("behaviour", nameWidth) + "  " + Cell("expected", expectedWidth) + "  got\n";
    for (const TRowResult &r : results) {
        right += r.Outcome == TOutcome::Right;
        falseAlarms += r.Outcome == TOutcome::FalseAlarm;
        misses += r.Outcome == TOutcome::Miss;
        seconds += r.Seconds;
        // Each mark is two characters wide, like the blanks before the heading, so marked and
        // unmarked rows stay aligned.
        const char *mark = r.Outcome == TOutcome::Right        ? "  "
                           : r.Outcome == TOutcome::FalseAlarm ? "F "
                                                               : "M ";
        table += mark + Cell(r.Row->Name, nameWidth) + "  " +
                 Cell(ExpectedText(*r.Row), expectedWidth) + "  " +
                 r.Got.substr(r.Got.rfind("verdict: ", 0) == 0 ? 9 : 0) + "\n";
    }
    char summary[160];
    std::snprintf(summary, sizeof summary,
                  "corpus: %zu behaviours, %d right, %d false alarms, %d misses (%.1f s)\n",
                  results.size(), right, falseAlarms, misses, seconds);
    // Printed before any failure is raised and also when all is well, so the whole table comes
    // ahead of the messages.
    std::fputs((table + summary).c_str(), stdout);

    for (const TRowResult &r : results) {
        // ADD_FAILURE does not end the test, so every wrong row is reported in one run. The last
        // branch is for a right verdict with a fetch or site error behind it: Wrong then starts
        // with "; ", and substr(2) takes that off.
        if (r.Outcome == TOutcome::FalseAlarm)
            ADD_FAILURE() << "false alarm: " << r.Row->Name << ": " << r.Wrong << " (" << r.Got
                          << ")";
        else if (r.Outcome == TOutcome::Miss && r.Row->Limit != nullptr)
            std::printf("known miss: %s: %s\n", r.Row->Name, r.Row->Limit);
        else if (r.Outcome == TOutcome::Miss)
            ADD_FAILURE() << "miss: " << r.Row->Name << ": " << r.Wrong << " (" << r.Got << ")";
        else if (!r.Wrong.empty())
            ADD_FAILURE() << r.Row->Name << ": " << r.Wrong.substr(2);
    }
}

} // namespace verdict_corpus

TEST(VerdictCorpus, EveryBehaviourGetsItsVerdictAndNamesItsAgents) {
    verdict_corpus::RunCorpus();
}

// A stock nginx that compresses HTML for those who ask and tags it: the
// coded and the plain answers carry other lengths, ETag forms and Vary
// lines, yet the page is one page.
TEST(VerdictCorpus, NginxGzipStaticPageIsSame) {
    if (!TNginxServer::Installed())
        GTEST_SKIP() << "nginx is not installed";
    std::string page = verdict_corpus::Html({});
    // Lengthens the article until the page has at least 5000 bytes, going round the eight
    // paragraphs. Each goes in just before the end of main, so the markup around it stays whole.
    for (int i = 0; page.size() < 5000; ++i)
        page.insert(page.rfind("</main>"),
                    "<p>" + verdict_corpus::ArticleParagraphs()[static_cast<size_t>(i) % 8] +
                        "</p>\n");
    TNginxServer nginx("gzip on; gzip_vary on; gzip_types text/html; etag on;",
                       {{"html/rivers.html", page}});
    // An ASSERT, since without a running server the comparison below would only show failed
    // fetches.
    ASSERT_TRUE(nginx.Started()) << nginx.Error();
    const TCompareReport report = verdict_corpus::CompareAsTheProgram(nginx.Url("/rivers.html"));
    EXPECT_EQ(VerdictLine(report), "verdict: same");
    EXPECT_FALSE(CompareFailed(report));
    // The browsers were sent gzip and curl the file as it is: the page
    // really came in two forms.
    const auto coding = [&report](size_t agent) {
        // Returns the first Content-Encoding value the agent received, or "none" if there is no
        // such line. The name is compared letter for letter, in the spelling nginx sends.
        for (const auto &[name, value] : report.Answers.Agents.at(agent).Headers)
            if (name == "Content-Encoding")
                return value;
        return std::string("none");
    };
    // The two checks below go by position, first and last, so these lines stop the test if the
    // agent list is ever reordered, before a wrong agent is judged.
    ASSERT_EQ(report.Agents.front().Name, "chrome-windows");
    ASSERT_EQ(report.Agents.back().Name, "curl");
    // Gives the verdict above its worth: had both agents been sent the same form, "same" would say
    // nothing about compressed and plain answers.
    EXPECT_EQ(coding(0), "gzip");
    EXPECT_EQ(coding(report.Agents.size() - 1), "none");
}
