/*
 * Feeds hand-made answers to CompareAgentAnswers and checks what it reports for an agent: the
 * parts that differ from the baseline, the header lines and page facts behind them, the access
 * word and the verdict. Small builders make the records in memory, and most tests run them through
 * a table of cases. The baseline goes in as two or more fetches, so that noise between its own
 * answers can be told from a real difference. Where the baseline also stands first in the agents'
 * list, the agent under test is read at index 1, otherwise at index 0.
 */
#include "app/compare/agent_comparison.h"

#include "part_words.h"

#include <gtest/gtest.h>

namespace {

using THeaders = std::vector<THeaderPair>;
using TWords = std::vector<std::string>;

// The hash defaults to "h", so two answers differ in body only where a case passes different
// hashes; no body text is stored. Page facts and the content coding are left unset here and filled
// in by Page and Coded.
TFetchRecord Answer(int32_t status, THeaders headers, std::string hash = "h") {
    TFetchRecord record;
    record.Status = status;
    record.StatusLine = "HTTP/1.1 " + std::to_string(status) + " X";
    // Location has to be copied out before the headers are moved into the record, as the
    // moved-from vector can no longer be relied on. The match is on the exact spelling "Location",
    // so a case that writes "location" gets no Location field; of several such lines the last one
    // wins.
    for (const THeaderPair &line : headers)
        if (line.first == "Location")
            record.Location = line.second;
    record.Headers = std::move(headers);
    record.BodySha256 = std::move(hash);
    return record;
}

// An answer that never came: Error is set and Status stays empty. The text spans two lines, as a
// socket error can.
TFetchRecord Failure() {
    TFetchRecord record;
    record.Error = "Socket Error # 111\r\nConnection refused.";
    return record;
}

} // namespace

// The first two answers of a case tell what is volatile: X-Served-By goes from cache-1 to cache-2
// for the baseline itself, so cache-3 for the agent is no difference. Date, CF-Ray and
// Server-Timing count by presence: the agent without CF-Ray has it in Removed, while its new Date
// value is ignored.
TEST(AgentComparison, WhatDiffersFromTheBaseline) {
    struct Case {
        const char *name;
        TFetchRecord baseline, again, agent;
        // Compared as an ordered list, so a case must write the words in the order the comparison
        // gives them: status, location, headers, body.
        TWords differs;
        // Added lines are expected with the agent's values and removed ones with those of the
        // baseline's first fetch: the lost CF-Ray is shown as r1, not as the r2 of the second
        // fetch.
        THeaders added, removed;
        // Each entry is name, baseline value, agent value. Cookies are matched by name first: ab
        // is on both sides and drops out whatever its value, then the leftover sid and bot pair up
        // as one change. When the agent sends no cookie at all, sid has no partner and is expected
        // in Removed instead.
        std::vector<THeaderChange> changed;
        // False where the two baseline hashes differ, as "a" and "b" do in the dynamic page; a
        // header that changes by itself leaves it true. On an unstable page Content-Length is
        // ignored too: 40 in both baseline fetches against 41 for the agent is no difference.
        bool stable;
    } cases[] = {
        {"order and the case of names do not count",
         Answer(200, {{"Content-Type", "text/html"}, {"X-A", "1"}}),
         Answer(200, {{"Content-Type", "text/html"}, {"X-A", "1"}}),
         Answer(200, {{"x-a", "1"}, {"content-type", "text/html"}}),
         {},
         {},
         {},
         {},
         true},
        {"volatile names by presence only",
         Answer(200, {{"Date", "d1"}, {"CF-Ray", "r1"}, {"Server-Timing", "a;dur=1"}}),
         Answer(200, {{"Date", "d2"}, {"CF-Ray", "r2"}, {"Server-Timing", "a;dur=2"}}),
         Answer(200, {{"date", "d3"}, {"Server-Timing", "a;dur=3"}, {"NEL", "{}"}}),
         {"headers"},
         {{"NEL", "{}"}},
         {{"CF-Ray", "r1"}},
         {},
         true},
        {"a value that changed between the baseline's fetches is volatile",
         Answer(200, {{"X-Served-By", "cache-1"}}),
         Answer(200, {{"X-Served-By", "cache-2"}}),
         Answer(200, {{"X-Served-By", "cache-3"}}),
         {},
         {},
         {},
         {},
         true},
        {"cookies by name",
         Answer(200, {{"Set-Cookie", "sid=1; Path=/"}, {"Set-Cookie", "ab=x"}}),
         Answer(200, {{"Set-Cookie", "sid=2; Path=/"}, {"Set-Cookie", "ab=y"}}),
         Answer(200, {{"Set-Cookie", "ab=z"}, {"Set-Cookie", "bot=1"}}),
         {"headers"},
         {},
         {},
         {{"Set-Cookie", "sid=1; Path=/", "bot=1"}},
         true},
        {"cookie missing for an agent",
         Answer(200, {{"Set-Cookie", "sid=1; Path=/"}}),
         Answer(200, {{"Set-Cookie", "sid=2; Path=/"}}),
         Answer(200, {}),
         {"headers"},
         {},
         {{"Set-Cookie", "sid=1; Path=/"}},
         {},
         true},
        {"a line of a name for another, a line more, a repeated line less",
         Answer(200, {{"Cache-Control", "public"}, {"Link", "<a>"}, {"Link", "<b>"}}),
         Answer(200, {{"Cache-Control", "public"}, {"Link", "<a>"}, {"Link", "<b>"}}),
         Answer(200, {{"Link", "<b>"}, {"Cache-Control", "private"}, {"X-New", "1"}}),
         {"headers"},
         {{"X-New", "1"}},
         {{"Link", "<a>"}},
         {{"Cache-Control", "public", "private"}},
         true},
        {"a redirect instead of the page",
         Answer(200, {{"Content-Length", "5"}}, "page"),
         Answer(200, {{"Content-Length", "5"}}, "page"),
         Answer(302, {{"Content-Length", "0"}, {"Location", "/m/"}}, "empty"),
         {"status", "location", "headers", "body"},
         {{"Location", "/m/"}},
         {},
         {{"Content-Length", "5", "0"}},
         true},
        {"another body on a stable page",
         Answer(200, {{"ETag", "\"1\""}}, "a"),
         Answer(200, {{"ETag", "\"1\""}}, "a"),
         Answer(200, {{"ETag", "\"2\""}}, "b"),
         {"headers", "body"},
         {},
         {},
         {{"ETag", "\"1\"", "\"2\""}},
         true},
        {"a dynamic page: bodies, length and tag not compared",
         Answer(200, {{"Content-Length", "40"}, {"ETag", "\"1\""}}, "a"),
         Answer(200, {{"Content-Length", "40"}, {"ETag", "\"2\""}}, "b"),
         Answer(200, {{"Content-Length", "41"}, {"ETag", "\"3\""}}, "c"),
         {},
         {},
         {},
         {},
         false},
        {"a failed agent differs in nothing",
         Answer(200, {{"X", "1"}}),
         Answer(200, {{"X", "1"}}),
         Failure(),
         {},
         {},
         {},
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TAgentComparison comparison =
            CompareAgentAnswers(c.baseline, c.again, {c.baseline, c.agent});
        // Ends the test at once if an entry is absent, because Agents[1] is indexed below and
        // would otherwise be read out of bounds.
        ASSERT_EQ(comparison.Agents.size(), 2u);
        EXPECT_TRUE(comparison.Agents[0].Differs.empty()) << "the baseline against itself";
        const TAgentDifference &difference = comparison.Agents[1];
        EXPECT_EQ(PartWords(difference.Differs), c.differs);
        EXPECT_EQ(difference.Added, c.added);
        EXPECT_EQ(difference.Removed, c.removed);
        EXPECT_EQ(difference.Changed, c.changed);
        EXPECT_EQ(comparison.BaselineStable, c.stable);
        // The verdict follows from the expected parts, as no baseline in this table sends a Vary
        // line and "varies-declared" cannot come up. The failed agent has no parts, so it yields
        // "same".
        EXPECT_EQ(VerdictText(comparison.Verdict),
                  c.differs.empty() ? "same" : "varies-undeclared");
    }
}

// Vary matters to the verdict only once an agent differs: with equal answers the verdict is "same"
// even under Vary: User-Agent. Names are matched as whole items without regard to case, so
// "user-agent" after a comma declares the difference and "User-Agent-Hint" does not; "*" declares
// it as well.
TEST(AgentComparison, VerdictFollowsTheBaselinesVary) {
    struct Case {
        THeaders vary;
        // Turns the agent's status from 200 to 403. Both sides carry the same Vary lines, so the
        // status is what sets them apart.
        bool varies;
        // The Vary text as reported, empty when the baseline has no such line. One line keeps its
        // own spelling and spacing, while two lines are joined with a comma and a space:
        // "Accept-Encoding" and "User-Agent" give "Accept-Encoding, User-Agent".
        std::optional<std::string> shown;
        const char *verdict;
    } cases[] = {
        {{}, false, std::nullopt, "same"},
        {{{"Vary", "User-Agent"}}, false, "User-Agent", "same"},
        {{}, true, std::nullopt, "varies-undeclared"},
        {{{"Vary", "Accept-Encoding"}}, true, "Accept-Encoding", "varies-undeclared"},
        {{{"Vary", "Accept-Encoding,user-agent"}},
         true,
         "Accept-Encoding,user-agent",
         "varies-declared"},
        {{{"Vary", "Accept-Encoding"}, {"vary", "User-Agent"}},
         true,
         "Accept-Encoding, User-Agent",
         "varies-declared"},
        {{{"Vary", "*"}}, true, "*", "varies-declared"},
        {{{"Vary", "User-Agent-Hint"}}, true, "User-Agent-Hint", "varies-undeclared"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verdict + (c.shown ? " " + *c.shown : ""));
        const TFetchRecord baseline = Answer(200, c.vary);
        const TFetchRecord agent = Answer(c.varies ? 403 : 200, c.vary);
        const TAgentComparison comparison =
            CompareAgentAnswers(baseline, baseline, {baseline, agent});
        EXPECT_EQ(VerdictText(comparison.Verdict), c.verdict);
        EXPECT_EQ(comparison.Vary, c.shown);
    }
}

// One failed baseline fetch is enough for "failed", whichever of the two it is, even if the other
// one answered. The agents still get their entries, with no parts in them, so a caller can index
// the list by agent as usual.
TEST(AgentComparison, NoBaselineNoVerdict) {
    const TFetchRecord answer = Answer(200, {});
    for (const auto &[first, again] :
         {std::pair{Failure(), answer}, std::pair{answer, Failure()}}) {
        const TAgentComparison comparison = CompareAgentAnswers(first, again, {first, answer});
        EXPECT_EQ(VerdictText(comparison.Verdict), "failed");
        ASSERT_EQ(comparison.Agents.size(), 2u);
        EXPECT_TRUE(comparison.Agents[1].Differs.empty());
    }
}

namespace {

// An HTML answer as the compare fetch records it: its facts read for token,
// and (for a baseline) the robots directives it holds for others.
TFetchRecord Page(const std::string &html, std::string hash, const std::string &token = "",
                  const std::vector<std::string> &otherTokens = {}) {
    // The hash is taken as given and not computed from html, so a case must pass different hashes
    // itself where its pages differ in their bytes.
    TFetchRecord record = Answer(200, {{"Content-Type", "text/html"}}, std::move(hash));
    TPageInput input;
    input.Body = html;
    input.ContentType = "text/html";
    input.Url = "http://127.0.0.1/page";
    input.RobotsToken = token;
    record.Facts = ExtractPageFacts(input);
    record.RobotsToken = token;
    // Runs after Facts is taken, because it reuses input and changes only the token from one
    // reading to the next. A baseline given {"Googlebot"} thus keeps the directives that token
    // would get, ready to be set against an agent's page read with the same token.
    for (const std::string &other : otherTokens) {
        input.RobotsToken = other;
        record.RobotsByToken[other] = ExtractPageFacts(input).Robots;
    }
    return record;
}

// Three things can vary: the title, extra head markup and the script. The paragraph is fixed, so
// pages that differ in script alone, such as n=1 and n=2, have other bytes but the same title and
// text.
std::string Html(const std::string &title, const std::string &head = "",
                 const std::string &script = "") {
    return "<html><head><title>" + title + "</title>" + head + "</head><body><script>" + script +
           "</script><p>The same forty words of text stand on this page every time it is "
           "asked for, so that the text of two answers can be told apart from a change of "
           "a few words; the rest is the page's markup and its title.</p></body></html>";
}

} // namespace

// Equal baseline hashes make the page static, and then a changed script alone is a body
// difference. With unequal hashes the bytes prove nothing, so the facts and the text decide: n=3
// after n=1 and n=2 is no difference, while title "B" against "A" is reported as title without
// body.
TEST(AgentComparison, PagesAreJudgedByTheirFactsAndTextWhenTheBytesAreNoise) {
    struct Case {
        const char *name;
        TFetchRecord baseline, again, agent;
        TWords differs;
        // Fact, baseline value, agent value, with "-" for a baseline that has none. Robots
        // directives are not kept in page order: a meta of noindex,nofollow is expected as
        // "nofollow, noindex".
        std::vector<TFactChange> facts;
        // Facts that differ between the baseline's two fetches. Titles "A 1" and "A 2" put Title
        // here, and the agent's "B" is then left out of both the parts and the fact changes.
        std::vector<TPageFact> volatileFacts;
    } cases[] = {
        {"a static page: any byte counts, in a script too",
         Page(Html("A"), "h1"),
         Page(Html("A"), "h1"),
         Page(Html("A", "", "var x=2;"), "h2"),
         {"body"},
         {},
         {}},
        {"a dynamic page with the same facts and text",
         Page(Html("A", "", "n=1"), "h1"),
         Page(Html("A", "", "n=2"), "h2"),
         Page(Html("A", "", "n=3"), "h3"),
         {},
         {},
         {}},
        {"a dynamic page with another title",
         Page(Html("A", "", "n=1"), "h1"),
         Page(Html("A", "", "n=2"), "h2"),
         Page(Html("B"), "h3"),
         {"title"},
         {{TPageFact::Title, "A", "B"}},
         {}},
        {"a title that changes by itself is not compared",
         Page(Html("A 1"), "h1"),
         Page(Html("A 2"), "h2"),
         Page(Html("B"), "h3"),
         {},
         {},
         {TPageFact::Title}},
        {"a static page with another title shows both",
         Page(Html("A"), "h1"),
         Page(Html("A"), "h1"),
         Page(Html("B"), "h3"),
         {"body", "title"},
         {{TPageFact::Title, "A", "B"}},
         {}},
        {"a crawler's own meta, served to all, is the same for it",
         Page(Html("A", "<meta name=googlebot content=noindex>", "n=1"), "h1", "", {"Googlebot"}),
         Page(Html("A", "<meta name=googlebot content=noindex>", "n=2"), "h2", "", {"Googlebot"}),
         Page(Html("A", "<meta name=googlebot content=noindex>"), "h3", "Googlebot"),
         {},
         {},
         {}},
        {"a crawler's own meta for it alone",
         Page(Html("A", "", "n=1"), "h1", "", {"Googlebot"}),
         Page(Html("A", "", "n=2"), "h2", "", {"Googlebot"}),
         Page(Html("A", "<meta name=googlebot content=noindex,nofollow>"), "h3", "Googlebot"),
         {"robots"},
         {{TPageFact::Robots, "-", "nofollow, noindex"}},
         {}},
        {"an answer that is no HTML, for a dynamic HTML page",
         Page(Html("A", "", "n=1"), "h1"),
         Page(Html("A", "", "n=2"), "h2"),
         [] {
             TFetchRecord plain = Answer(200, {{"Content-Type", "text/html"}}, "h3");
             // Facts are present but blank, unlike an answer whose facts were not read. The
             // missing title must not show up as a change of title; the answer as a whole counts
             // as another body.
             plain.Facts = TPageFacts{};
             return plain;
         }(),
         {"body"},
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The agent is the sole entry in the list here, so its result is at index 0.
        const TAgentComparison comparison = CompareAgentAnswers(c.baseline, c.again, {c.agent});
        EXPECT_EQ(PartWords(comparison.Agents[0].Differs), c.differs);
        EXPECT_EQ(comparison.Agents[0].Facts, c.facts);
        EXPECT_EQ(comparison.Noise.VolatileFacts, c.volatileFacts);
        // Similarity is expected in the static cases too, where both baseline fetches carry the
        // same hash.
        ASSERT_TRUE(comparison.Noise.Similarity.has_value());
    }
}

namespace {

// Works on its own copy, so the record passed in stays uncoded. The coding is set both as a field
// and as a header line, and that extra line must not count as a difference against a plain answer.
TFetchRecord Coded(TFetchRecord record, const char *coding) {
    record.ContentEncoding = coding;
    record.Headers.emplace_back("Content-Encoding", coding);
    return record;
}

} // namespace

TEST(AgentComparison, ACodingIsNoDifference) {
    // nginx with gzip on: the gzipped answer loses Accept-Ranges, gets a
    // weak tag and chunked framing; the plain one keeps its length.
    const TFetchRecord plain = Answer(200, {{"Content-Type", "text/html"},
                                            {"Content-Length", "5120"},
                                            {"Accept-Ranges", "bytes"},
                                            {"ETag", "\"65a1-1400\""},
                                            {"Vary", "Accept-Encoding"}});
    // The tag keeps the plain answer's value and gains only the W/ prefix. A tag with another
    // value, "xyz" against "abc", still counts, as a case below checks.
    const TFetchRecord gzipped = Coded(Answer(200, {{"Content-Type", "text/html"},
                                                    {"Transfer-Encoding", "chunked"},
                                                    {"ETag", "W/\"65a1-1400\""},
                                                    {"Vary", "Accept-Encoding"}}),
                                       "gzip");
    struct Case {
        const char *name;
        TFetchRecord baseline, agent;
        // An empty list means the coding explains all the header changes. That allowance needs two
        // different codings: the last case has none on either side, so the lost Accept-Ranges line
        // is a difference, and x-gzip against gzip counts as the same coding.
        TWords differs;
    } cases[] = {
        {"gzip for the baseline, plain for the agent", gzipped, plain, {}},
        {"plain for the baseline, gzip for the agent", plain, gzipped, {}},
        {"x-gzip is gzip", Coded(Answer(200, {}), "x-gzip"), Coded(Answer(200, {}), "gzip"), {}},
        {"a tag coded by suffix",
         Coded(Answer(200, {{"ETag", "\"abc-gzip\""}}), "gzip"),
         Answer(200, {{"ETag", "\"abc\""}}),
         {}},
        {"Vary names the coding only where it codes",
         Coded(Answer(200, {{"Vary", "Accept-Encoding, Cookie"}}), "br"),
         Answer(200, {{"Vary", "Cookie"}}),
         {}},
        {"another tag is still a difference",
         Coded(Answer(200, {{"ETag", "W/\"abc\""}}), "gzip"),
         Answer(200, {{"ETag", "\"xyz\""}}),
         {"headers"}},
        {"a line the coding does not explain",
         Coded(Answer(200, {{"Cache-Control", "public"}}), "gzip"),
         Answer(200, {{"Cache-Control", "no-store"}}),
         {"headers"}},
        {"one coding for both keeps every line compared",
         Answer(200, {{"Accept-Ranges", "bytes"}}),
         Answer(200, {}),
         {"headers"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same record serves as both baseline fetches, so no header is volatile and an ignored
        // line can be put down to the coding alone.
        const TAgentComparison comparison = CompareAgentAnswers(c.baseline, c.baseline, {c.agent});
        EXPECT_EQ(PartWords(comparison.Agents[0].Differs), c.differs);
    }
}

// An agent that is refused, challenged, priced or given an error gets an access word and no parts,
// yet the verdict still says that the answers vary. A baseline that is itself challenged or
// rate-limited makes the verdict "inconclusive", whereas a 404 or 301 for both sides is simply
// "same".
TEST(AgentComparison, AccessWordsNameAgentsAndARefusedBaselineIsInconclusive) {
    const TFetchRecord page = Answer(200, {{"Content-Type", "text/html"}}, "page");
    struct Case {
        const char *name;
        TFetchRecord baseline, agent;
        THeaders vary;
        const char *verdict;
        // Empty when the agent's access is the same as the baseline's, as with 404 for both. It
        // can also be Ok: the agent got the page where the baseline was challenged.
        std::optional<TAccess> access;
        TWords differs;
    } cases[] = {
        {"403",
         page,
         Answer(403, {{"Content-Type", "text/plain"}}, "no"),
         {},
         "varies-undeclared",
         TAccess::Blocked,
         {}},
        {"429",
         page,
         Answer(429, {{"Retry-After", "60"}}, "slow"),
         {},
         "varies-undeclared",
         TAccess::RateLimited,
         {}},
        {"402 with its price",
         page,
         Answer(402, {{"crawler-price", "USD 0.01"}}, "pay"),
         {},
         "varies-undeclared",
         TAccess::Priced,
         {}},
        {"a challenge on a 200",
         page,
         Answer(200, {{"cf-mitigated", "challenge"}}, "c"),
         {},
         "varies-undeclared",
         TAccess::Challenged,
         {}},
        {"503", page, Answer(503, {}, "down"), {}, "varies-undeclared", TAccess::Error, {}},
        {"a redirect keeps its parts",
         page,
         Answer(302, {{"Location", "/m/"}}, "r"),
         {},
         "varies-undeclared",
         TAccess::Redirected,
         {"status", "location", "headers", "body"}},
        {"declared by Vary: User-Agent",
         page,
         Answer(403, {}, "no"),
         {{"Vary", "User-Agent"}},
         "varies-declared",
         TAccess::Blocked,
         {}},
        {"not declared by another Vary",
         page,
         Answer(403, {}, "no"),
         {{"Vary", "Accept-Language"}},
         "varies-undeclared",
         TAccess::Blocked,
         {}},
        {"404 for both", Answer(404, {}, "nf"), Answer(404, {}, "nf"), {}, "same", {}, {}},
        {"301 for both",
         Answer(301, {{"Location", "/a"}}, "r"),
         Answer(301, {{"Location", "/a"}}, "r"),
         {},
         "same",
         {},
         {}},
        {"the baseline challenged",
         Answer(403, {{"cf-mitigated", "challenge"}}, "c"),
         page,
         {},
         "inconclusive",
         TAccess::Ok,
         {}},
        {"everyone rate-limited",
         Answer(429, {}, "slow"),
         Answer(429, {}, "slow"),
         {},
         "inconclusive",
         {},
         {}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Adds the Vary lines to the baseline alone, which is why the loop takes each case by
        // non-const reference. The agent lacks them, but a 403 is not compared by its header
        // lines, so no "headers" part appears.
        for (const THeaderPair &line : c.vary)
            c.baseline.Headers.push_back(line);
        const TAgentComparison comparison =
            CompareAgentAnswers(c.baseline, c.baseline, {c.baseline, c.agent});
        EXPECT_EQ(VerdictText(comparison.Verdict), c.verdict);
        EXPECT_EQ(comparison.Agents[1].Access, c.access);
        EXPECT_EQ(PartWords(comparison.Agents[1].Differs), c.differs);
        // No page is compared line by line with a page.
        if (c.access && *c.access != TAccess::Redirected) {
            EXPECT_TRUE(comparison.Agents[1].Added.empty() &&
                        comparison.Agents[1].Removed.empty() &&
                        comparison.Agents[1].Changed.empty());
        }
    }
}

// A difference must separate all the agent's answers from all the baseline's. With baselines a, a,
// b an agent that got b shows nothing, and an agent that got b and then a is cleared by its second
// answer.
TEST(AgentComparison, OnlyADifferenceThatHoldsOverEveryAnswerIsReported) {
    const TFetchRecord a = Page(Html("Variant A"), "a");
    const TFetchRecord b = Page(Html("Variant B"), "b");
    const TFetchRecord cloaked = Page(Html("Cheap pills"), "c");
    // The body hash is the same for each state, so X-Cache is the one thing that can differ.
    auto cache = [](const char *state) { return Answer(200, {{"X-Cache", state}}, "same"); };
    // The hash "login" is shared with the 200 answer in the last case, which keeps the body out of
    // the result there.
    auto login = [](const char *location) {
        return Answer(302, {{"Location", location}}, "login");
    };
    struct Case {
        const char *name;
        std::vector<TFetchRecord> baselines, agent;
        // For redirects, a query value that changes by itself is ignored: state=3 after state=1
        // and state=2 is no difference. The path still counts, so /m/login gives "location", but
        // not "headers", since the Location line already varies between the baseline's own
        // answers.
        TWords differs;
    } cases[] = {
        {"an A/B variant the baseline drew later", {a, a, b}, {b}, {}},
        {"an A/B variant the agent left when asked again", {a, a}, {b, a}, {}},
        {"cloaking holds", {a, a, a}, {cloaked, cloaked}, {"body", "title"}},
        {"a title that changes by itself is held against no agent",
         {a, b, a},
         {cloaked, cloaked},
         {}},
        {"a cache state the baseline saw later",
         {cache("HIT"), cache("HIT"), cache("MISS")},
         {cache("MISS")},
         {}},
        {"a fresh state in a login redirect",
         {login("/login?state=1"), login("/login?state=2")},
         {login("/login?state=3")},
         {}},
        {"a login redirect elsewhere",
         {login("/login?state=1"), login("/login?state=2")},
         {login("/m/login?state=3")},
         {"location"}},
        {"a redirect that comes and goes",
         {login("/a"), Answer(200, {}, "login")},
         {login("/b")},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The lists hold pointers into the case's own vectors, which outlive the comparison. The
        // loops must bind by reference: the address of a loop copy would dangle after its
        // iteration.
        TAnswerList baselines;
        for (const TFetchRecord &answer : c.baselines)
            baselines.push_back(&answer);
        TAnswerList agent;
        for (const TFetchRecord &answer : c.agent)
            agent.push_back(&answer);
        const TAgentComparison comparison = CompareAgentAnswers(baselines, {baselines, agent});
        EXPECT_EQ(PartWords(comparison.Agents[1].Differs), c.differs);
        EXPECT_EQ(VerdictText(comparison.Verdict),
                  c.differs.empty() ? "same" : "varies-undeclared");
        // Counts the agent's own answers, so the cloaking case gives 2 although the baseline was
        // fetched three times.
        EXPECT_EQ(comparison.Agents[1].Fetches, static_cast<int>(c.agent.size()));
    }
}
