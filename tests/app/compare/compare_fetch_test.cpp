#include "app/compare/compare_fetch.h"
#include "app/compare/compare_output.h"
#include "app/fetch/fetch_cancel.h"

#include "support/loopback_server.h"
#include "support/silent_listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

const TAgentEntry kCurlAgent{"curl", "tools", "curl/8.21.0"};

// How long a fetch is watched to see that it still waits; its end proves
// nothing, so a slow machine only makes the check weaker.
constexpr std::chrono::milliseconds kStillWaiting{50};

} // namespace

// A cancel from another thread ends a fetch that waits for an answer that
// never comes, and a fetch started after it fails at once; a fetch with a
// cancel that is never used answers as usual.
TEST(CompareFetch, CancelFromAnotherThreadEndsTheFetch) {
    TSilentListener silent;
    TFetchCancel cancel;
    TCompareSettings settings;
    settings.Cancel = &cancel;
    std::promise<void> connected;
    std::once_flag once;
    settings.OnStatus = [&](const std::string &, const std::string &text) {
        if (text == "Connected.")
            std::call_once(once, [&] { connected.set_value(); });
    };
    auto fetch = std::async(std::launch::async,
                            [&] { return FetchAsAgent(silent.Url(), kCurlAgent, settings); });
    ASSERT_EQ(connected.get_future().wait_for(kServerWait), std::future_status::ready);
    EXPECT_EQ(fetch.wait_for(kStillWaiting), std::future_status::timeout)
        << "the fetch waits for its answer";
    cancel.Cancel();
    ASSERT_EQ(fetch.wait_for(kServerWait), std::future_status::ready);
    const TFetchRecord record = fetch.get();
    EXPECT_TRUE(record.Error.has_value());
    EXPECT_FALSE(record.Status.has_value());

    const TFetchRecord later = FetchAsAgent(silent.Url(), kCurlAgent, settings);
    EXPECT_EQ(later.Error, "Cancelled.");

    TLoopbackServer server;
    server.Serve({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    TFetchCancel unused;
    TCompareSettings plain;
    plain.Cancel = &unused;
    const TFetchRecord answered = FetchAsAgent(server.Url(), kCurlAgent, plain);
    EXPECT_EQ(answered.Error, std::nullopt);
    EXPECT_EQ(answered.Status, 200);
    EXPECT_EQ(answered.BodyBytes, 2);
}

// Each agent's first answer is told with its index when its fetch ends,
// and all of them before the baseline is asked again: a front end can show
// the rows while the run goes on. The second fetch is in the result only.
TEST(CompareFetch, TellsEachAnswerBeforeTheBaselineAgain) {
    const std::vector<TAgentEntry> agents = {{"first", "tools", "first/1"},
                                             {"second", "tools", "second/1"},
                                             {"third", "tools", "third/1"}};
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    std::mutex mutex;
    std::vector<std::string> events;
    TLoopbackServer server;
    for (size_t i = 0; i < agents.size(); ++i)
        server.Serve({answer});
    server.Then([&](TServerConnection &connection) {
        server.Record(connection.ReadRequest());
        {
            std::lock_guard lock(mutex);
            events.emplace_back("asked again");
        }
        connection.Send(answer);
    });
    TCompareSettings settings;
    settings.OnAnswer = [&](size_t agent, const TFetchRecord &record) {
        std::lock_guard lock(mutex);
        events.push_back(std::to_string(agent) + " " + record.UserAgent);
    };

    const TCompareAnswers answers = FetchAsAgents(server.Url(), agents, 1, settings);
    ASSERT_EQ(events.size(), 4u);
    // The agents run at once, so their answers come in any order.
    std::sort(events.begin(), events.end() - 1);
    EXPECT_EQ(events,
              (std::vector<std::string>{"0 first/1", "1 second/1", "2 third/1", "asked again"}));
    ASSERT_EQ(answers.Agents.size(), 3u);
    EXPECT_EQ(answers.Agents[2].Status, 200);
    EXPECT_EQ(answers.BaselineAgain.UserAgent, "second/1");
    EXPECT_EQ(answers.BaselineAgain.Status, 200);
}

// Answers whose facts have the same known key cannot differ; an unknown
// key (a body without its hash) can differ from anything.
TEST(CompareFetch, FactsCanDifferUnlessAllKeysAreKnownAndEqual) {
    const struct {
        std::vector<std::string> keys;
        bool differ;
    } cases[] = {
        {{}, false},
        {{"a"}, false},
        {{"a", "a", "a"}, false},
        {{"a", "a", "b"}, true},
        {{"b", "a", "a"}, true},
        {{""}, true},
        {{"a", ""}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        EXPECT_EQ(FactsCanDiffer(c.keys), c.differ);
    }
}

namespace {

const std::vector<TAgentEntry> kReaders = {
    {"chrome", "browsers", "Mozilla/5.0 (Windows NT 10.0) Chrome/124.0", kPlainProfile, ""},
    {"googlebot", "search", "Mozilla/5.0 (compatible; Googlebot/2.1)", kPlainProfile, "Googlebot"},
    {"gptbot", "ai", "Mozilla/5.0 (compatible; GPTBot/1.2)", kPlainProfile, "GPTBot"},
};

std::string HtmlAnswer(const std::string &status, const std::string &lines,
                       const std::string &page) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\n" + lines +
           "Content-Length: " + std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" +
           page;
}

// The same answer every time, but for what a crawler's request is told.
struct TReaderScript {
    const char *name;
    std::string all;
    std::string crawler;
};

TCompareReport CompareScripted(const TReaderScript &script, bool everyAnswersFacts) {
    TLoopbackServer server;
    for (size_t i = 0; i <= kReaders.size(); ++i)
        server.Then([&server, &script](TServerConnection &connection) {
            const std::string request = connection.ReadRequest();
            server.Record(request);
            connection.Send(request.find("compatible;") != std::string::npos ? script.crawler
                                                                             : script.all);
        });
    TCompareSettings settings;
    settings.EveryAnswersFacts = everyAnswersFacts;
    TCompareReport report = CompareAgentsAt(server.Url(), "http://pages.test/", kReaders, settings);
    EXPECT_TRUE(server.WaitIdle());
    EXPECT_EQ(server.Errors(), std::vector<std::string>{});
    return report;
}

} // namespace

// With the facts read only where the comparison can use them, the text
// report is the one every answer's facts give: pages told apart by their
// markup or by the lines the facts read, challenge pages, and identical
// pages, which are then not read at all.
TEST(CompareFetch, FactsPutOffLeaveTheTextReportAsItWas) {
    const std::string page = "<!doctype html><html><head><title>Rivers</title>"
                             "<link rel=\"canonical\" href=\"/rivers\"></head><body><h1>Rivers</h1>"
                             "<p>The river near the bridge was built by the valley.</p>"
                             "<a href=\"/a\">a</a></body></html>";
    const std::string other = "<!doctype html><html><head><title>Cheap rivers</title>"
                              "<link rel=\"canonical\" href=\"/rivers\"></head><body><h1>Rivers"
                              "</h1><p>The river near the bridge was built by the valley.</p>"
                              "<a href=\"/a\">a</a></body></html>";
    const std::string challenge = "<html><head><title>Just a moment...</title></head>"
                                  "<body>Checking your browser</body></html>";
    const TReaderScript scripts[] = {
        {"the same page for all", HtmlAnswer("200 OK", "", page), HtmlAnswer("200 OK", "", page)},
        {"another title for crawlers", HtmlAnswer("200 OK", "", page),
         HtmlAnswer("200 OK", "", other)},
        {"the same page, noindex in a line for crawlers", HtmlAnswer("200 OK", "", page),
         HtmlAnswer("200 OK", "X-Robots-Tag: noindex\r\n", page)},
        {"the same challenge for all", HtmlAnswer("403 Forbidden", "", challenge),
         HtmlAnswer("403 Forbidden", "", challenge)},
        {"a challenge for crawlers", HtmlAnswer("200 OK", "", page),
         HtmlAnswer("503 Service Unavailable", "", challenge)},
    };
    for (const TReaderScript &script : scripts) {
        SCOPED_TRACE(script.name);
        const TCompareReport every = CompareScripted(script, true);
        const TCompareReport needed = CompareScripted(script, false);
        EXPECT_EQ(CompareTextLines(needed), CompareTextLines(every));
        EXPECT_EQ(VerdictLine(needed), VerdictLine(every));
        for (size_t i = 0; i < kReaders.size(); ++i) {
            EXPECT_TRUE(every.Answers.Agents[i].Facts.has_value());
            EXPECT_EQ(AccessCell(needed.Answers.Agents[i]), AccessCell(every.Answers.Agents[i]));
        }
    }
    const TCompareReport same = CompareScripted(scripts[0], false);
    EXPECT_EQ(VerdictLine(same), "verdict: same");
    for (const TFetchRecord &record : same.Answers.Agents)
        EXPECT_FALSE(record.Facts.has_value()) << "identical pages are not read";
    EXPECT_FALSE(same.Answers.BaselineAgain.Facts.has_value());

    const TCompareReport robots = CompareScripted(scripts[2], false);
    EXPECT_EQ(DiffersCell(robots, 1), "headers,robots");
    const TCompareReport challenged = CompareScripted(scripts[3], false);
    EXPECT_EQ(AccessCell(challenged.Answers.Agents[1]), "challenged");
}
