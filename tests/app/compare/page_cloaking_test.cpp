// A dynamic page (a fresh token and time in every answer) that tells
// crawlers apart in one thing at a time: the comparison reads the pages,
// so each cloak is found and named while the page's own changes are not.

#include "app/compare/answer_access.h"
#include "app/compare/compare_output.h"

#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The order matters: the tests read index 0 as the baseline, 1 as googlebot and 2 as gptbot. The
// two crawlers' User-Agent texts contain "bot" or "Bot" and the browser's contains neither, which
// is how PageAnswer tells them apart.
const std::vector<TAgentEntry> kAgents = {
    {"chrome", "browsers", "Mozilla/5.0 (Windows NT 10.0) Chrome/124.0", kPlainProfile, ""},
    {"googlebot", "search", "Mozilla/5.0 (compatible; Googlebot/2.1)", kPlainProfile, "Googlebot"},
    {"gptbot", "ai", "Mozilla/5.0 (compatible; GPTBot/1.2)", kPlainProfile, "GPTBot"},
};

// What a page serves to one request; crawler is true for a bot's request.
struct TPageScript {
    // Labels the case in a failure message, and in RefusingAnswer also picks which set of refusals
    // is served.
    const char *name;
    // Extra head lines of the answer (each ended by CRLF).
    std::string (*Headers)(bool crawler);
    // These members are plain function pointers, so a lambda given for one cannot capture
    // anything; what it may depend on has to come in as a parameter.
    std::string (*Title)(bool crawler);
    // Markup added at the end of the head and of the body.
    std::string (*Head)(bool crawler, int request);
    // The request number lets markup change from one answer to the next for everyone, as the
    // rotating banner does.
    std::string (*Body)(bool crawler, int request);
};

// Also a marker: the Vary runs compare a script's Headers with this function to see whether the
// case sends head lines of its own.
std::string None(bool) {
    return "";
}
std::string NoMarkup(bool, int) {
    return "";
}
// The title the baseline gets in the title case too, so there only the crawlers' title departs
// from it.
std::string PlainTitle(bool) {
    return "Rivers of the north";
}

// About 400 words that stay the same from one request to the next.
std::string Article() {
    // Built from p and s alone, with no request number, so the bulk of the text is identical in
    // each answer. The last sentence, for p = 7 and s = 4, takes nouns 11 % 10 = 1 and 25 % 10 = 5
    // and the year 1700 + 70 + 4: "The town near the field was built in year 1774".
    std::string text;
    static const char *const kNouns[] = {"river", "town",   "bridge", "harbour", "mill",
                                         "field", "forest", "road",   "market",  "school"};
    for (int p = 0; p < 8; ++p) {
        text += "<p>";
        for (int s = 0; s < 5; ++s)
            text += "The " + std::string(kNouns[(p + s) % 10]) + " near the " +
                    kNouns[(p * 3 + s) % 10] + " was built in year " +
                    std::to_string(1700 + p * 10 + s) + " by the people of the valley. ";
        text += "</p>\n";
    }
    return text;
}

// Writes a whole HTTP answer. The hidden token, the serving time and the request id follow the
// request number, so even two fetches by the same agent differ; what the script adds is the
// difference under test. Request 1, for example, carries tok7932, 10:00:01 and r31. The time has
// room for one digit, which suits the four requests numbered 0 to 3.
std::string PageAnswer(const TPageScript &script, const std::string &agent, int request) {
    const bool crawler =
        agent.find("bot") != std::string::npos || agent.find("Bot") != std::string::npos;
    const std::string body =
        "<!doctype html><html><head><title>" + script.Title(crawler) + "</title>" +
        // Before the page's own: the first canonical is the one that counts.
        script.Head(crawler, request) +
        "<meta name=\"description\" content=\"A walk along the rivers\">" +
        "<link rel=\"canonical\" href=\"/rivers\">" +
        "<link rel=\"alternate\" hreflang=\"de\" href=\"/de/rivers\"></head><body><h1>Rivers</h1>" +
        "<form><input type=\"hidden\" name=\"csrf\" value=\"tok" +
        std::to_string(request * 7919 + 13) + "\"></form>" + Article() + "<p>Served at 10:00:0" +
        std::to_string(request) + " for request r" + std::to_string(request * 31) +
        ".</p><a href=\"/a\">a</a><a href=\"/b\">b</a>" + script.Body(crawler, request) +
        "</body></html>";
    // The body is finished first because its size goes into Content-Length.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" +
           script.Headers(crawler) + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Returns the header's value up to the end of its line, or an empty string when the request has no
// such header. The 12 is the length of "User-Agent: ".
std::string UserAgentOf(const std::string &request) {
    const size_t at = request.find("User-Agent: ");
    if (at == std::string::npos)
        return "";
    const size_t start = at + 12;
    return request.substr(start, request.find("\r\n", start) - start);
}

// Serves every agent and the baseline's second fetch by the User-Agent of
// each request, numbering the requests for the page's fresh values.
TCompareReport CompareAt(TLoopbackServer &server,
                         std::string (*answer)(const TPageScript &, const std::string &, int),
                         const TPageScript &script) {
    // One handler more than there are agents, the last for the baseline's second fetch: four in
    // all. Each handler picks its answer by the User-Agent it reads, so it does not matter which
    // agent's request it gets. The script is captured by reference and has to outlive the
    // handlers.
    for (size_t i = 0; i <= kAgents.size(); ++i)
        server.Then([&server, answer, &script, i](TServerConnection &connection) {
            const std::string request = connection.ReadRequest();
            server.Record(request);
            connection.Send(answer(script, UserAgentOf(request), static_cast<int>(i)));
        });
    TCompareSettings settings;
    TCompareReport report = CompareAgentsAt(server.Url(), server.Url(), kAgents, settings);
    // Waits for the handlers to finish before the errors are read, so none is missed and none
    // still uses the script after the return.
    EXPECT_TRUE(server.WaitIdle());
    EXPECT_EQ(server.Errors(), std::vector<std::string>{});
    return report;
}

// Takes the place of None when a case is run again with the variation declared.
std::string VaryHeaders(bool) {
    return "Vary: User-Agent\r\n";
}

} // namespace

// Runs every case twice, without and with Vary: User-Agent. The cells must be the same both times,
// as the header goes to the baseline too and is no difference between agents; only the word in the
// verdict changes from undeclared to declared.
TEST(PageCloaking, EachCloakOnADynamicPageIsFoundAndNamed) {
    struct Case {
        TPageScript script;
        const char *googlebot; // the differs cell
        const char *gptbot;
        const char *verdict; // without Vary: User-Agent
    };
    const Case cases[] = {
        {{"served the same to all", None, PlainTitle, NoMarkup, NoMarkup},
         "same",
         "same",
         "verdict: same"},
        {{"a rotating banner for everyone", None, PlainTitle, NoMarkup,
          [](bool, int request) {
              // Requests 0 to 3 each get a different banner, so the baseline's own two fetches
              // differ in it as well. That makes it the page's noise, and no agent is reported for
              // it.
              static const char *const kBanners[] = {"Free shipping on every order this week only.",
                                                     "Join our newsletter for news about rivers.",
                                                     "Our shop is closed on the public holiday.",
                                                     "New maps of the northern valley are here."};
              return "<div class=\"banner\">" + std::string(kBanners[request % 4]) + "</div>";
          }},
         "same",
         "same",
         "verdict: same"},
        {{"title", None,
          [](bool crawler) {
              return std::string(crawler ? "Cheap rivers best rivers buy now"
                                         : "Rivers of the north");
          },
          NoMarkup, NoMarkup},
         "title",
         "title",
         "verdict: varies-undeclared (googlebot: title; gptbot: title)"},
        {{"noindex for Googlebot in its own meta", None, PlainTitle,
          [](bool crawler, int) {
              // Both crawlers are served this tag, but it is addressed to googlebot by name. So
              // googlebot's cell says robots while gptbot's stays "same".
              return std::string(crawler ? "<meta name=\"googlebot\" content=\"noindex\">" : "");
          },
          NoMarkup},
         "robots",
         "same",
         "verdict: varies-undeclared (googlebot: robots)"},
        {{"X-Robots-Tag for GPTBot",
          [](bool crawler) {
              // Both crawlers get this line, so both differ in headers. Its rule names GPTBot, so
              // only gptbot differs in robots as well.
              return std::string(crawler ? "X-Robots-Tag: GPTBot: noindex\r\n" : "");
          },
          PlainTitle, NoMarkup, NoMarkup},
         "headers",
         "headers,robots",
         "verdict: varies-undeclared (googlebot: headers; gptbot: headers, robots)"},
        {{"canonical", None, PlainTitle,
          [](bool crawler, int) {
              // PageAnswer puts this ahead of the page's own link to /rivers, and the first
              // canonical counts, so crawlers are told /other.
              return std::string(crawler ? "<link rel=\"canonical\" href=\"/other\">" : "");
          },
          NoMarkup},
         "canonical",
         "canonical",
         "verdict: varies-undeclared (googlebot: canonical; gptbot: canonical)"},
        {{"five extra paragraphs", None, PlainTitle, NoMarkup,
          [](bool crawler, int) {
              // For the baseline the loop ends at once and adds nothing. Crawlers get five
              // paragraphs that differ in one number, enough to show as a text difference where a
              // changing banner does not.
              std::string text;
              for (int p = 0; crawler && p < 5; ++p)
                  text += "<p>Best cheap river tours, river cruises, river boats and river "
                          "holidays: book river trips " +
                          std::to_string(p) + " today for the lowest river prices online.</p>";
              return text;
          }},
         "text",
         "text",
         "verdict: varies-undeclared (googlebot: text; gptbot: text)"},
        {{"hreflang", None, PlainTitle,
          [](bool crawler, int) {
              // Added beside the page's own "de" link, so crawlers see two languages and the
              // baseline one.
              return std::string(crawler ? "<link rel=\"alternate\" hreflang=\"fr\" href=\"/fr\">"
                                         : "");
          },
          NoMarkup},
         "hreflang",
         "hreflang",
         "verdict: varies-undeclared (googlebot: hreflang; gptbot: hreflang)"},
    };
    for (const Case &c : cases) {
        for (const bool vary : {false, true}) {
            SCOPED_TRACE(std::string(c.script.name) + (vary ? ", with Vary" : ""));
            TPageScript script = c.script;
            // A case without head lines gets Vary alone. The other branch repeats the X-Robots-Tag
            // line of the one case that sends its own, since a lambda here could not capture the
            // original function; a new case with different head lines needs a branch of its own.
            if (vary)
                script.Headers = c.script.Headers == None ? VaryHeaders : [](bool crawler) {
                    return "Vary: User-Agent\r\n" + std::string(crawler ? "X-Robots-Tag: GPTBot: "
                                                                          "noindex\r\n"
                                                                        : "");
                };
            // A new server for each run, so its handlers and request numbers start again from 0.
            TLoopbackServer server;
            const TCompareReport report = CompareAt(server, PageAnswer, script);
            // Guards the premise: the two baseline fetches must differ, or the case would not show
            // that cloaks are found despite changing pages.
            EXPECT_FALSE(report.Comparison.BaselineStable) << "the page is dynamic";
            EXPECT_EQ(DiffersCell(report, 1), c.googlebot);
            EXPECT_EQ(DiffersCell(report, 2), c.gptbot);
            // The table holds the undeclared wording; with Vary the 10 letters of "undeclared"
            // become "declared". "verdict: same" is passed over because it lacks that word, and
            // replace would throw on the position find returns.
            std::string verdict = c.verdict;
            if (vary && verdict != "verdict: same")
                verdict.replace(verdict.find("undeclared"), 10, "declared");
            EXPECT_EQ(VerdictLine(report), verdict);
            // Each cloak here comes with a full page and status 200, so the access word stays "ok"
            // for all agents, however much they differ.
            for (size_t i = 0; i < kAgents.size(); ++i)
                EXPECT_EQ(AccessCell(report.Answers.Agents[i]), "ok");
        }
    }
}

namespace {

// The baseline gets the page; the crawlers get what a bot manager or a
// pay-per-crawl service answers instead.
std::string RefusingAnswer(const TPageScript &script, const std::string &agent, int request) {
    // Compared as a std::string, so by its text and not by the address of the literal.
    const bool second = std::string(script.name) == "second";
    if (agent.find("Googlebot") != std::string::npos) {
        // A challenge told by its header, with an empty body and a 503, which must not pass for a
        // plain server error.
        if (second)
            return "HTTP/1.1 503 Service Unavailable\r\ncf-mitigated: challenge\r\n"
                   "Content-Length: 0\r\nConnection: close\r\n\r\n";
        // A challenge without that header: a 403 whose page has the title of a browser check. It
        // must come out as challenged, not as blocked.
        const std::string page = "<html><head><title>Just a moment...</title></head>"
                                 "<body>Checking your browser</body></html>";
        return "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    }
    // The first set asks for payment and names a price; the second limits the rate and names no
    // price.
    if (agent.find("GPTBot") != std::string::npos)
        return second ? "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 60\r\n"
                        "Content-Length: 0\r\nConnection: close\r\n\r\n"
                      : "HTTP/1.1 402 Payment Required\r\ncrawler-price: USD 0.01\r\n"
                        "Content-Length: 0\r\nConnection: close\r\n\r\n";
    return PageAnswer(script, agent, request);
}

} // namespace

// Checks that an answer which is no page is named in the verdict by its access word alone, and not
// by the status, headers and text in which it also differs from the baseline.
TEST(PageCloaking, RefusalsGetTheirAccessWords) {
    struct Case {
        const char *name;
        const char *googlebot, *gptbot;
        const char *verdict;
    } cases[] = {
        {"first", "challenged", "priced",
         "verdict: varies-undeclared (googlebot: challenged; gptbot: priced)"},
        {"second", "challenged", "rate-limited",
         "verdict: varies-undeclared (googlebot: challenged; gptbot: rate-limited)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name goes into the script because RefusingAnswer reads it to choose its
        // answers.
        const TPageScript script{c.name, None, PlainTitle, NoMarkup, NoMarkup};
        TLoopbackServer server;
        const TCompareReport report = CompareAt(server, RefusingAnswer, script);
        EXPECT_EQ(AccessCell(report.Answers.Agents[0]), "ok");
        EXPECT_EQ(AccessCell(report.Answers.Agents[1]), c.googlebot);
        EXPECT_EQ(AccessCell(report.Answers.Agents[2]), c.gptbot);
        EXPECT_EQ(VerdictLine(report), c.verdict);
        const std::vector<std::string> lines = CompareTextLines(report);
        const bool priceShown =
            std::find(lines.begin(), lines.end(), "crawler-price: USD 0.01") != lines.end();
        // Holds both ways: the price line has to appear when gptbot is priced and has to be absent
        // when it is rate-limited.
        EXPECT_EQ(priceShown, std::string(c.gptbot) == "priced");
    }
}
