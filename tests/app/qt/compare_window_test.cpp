#include "app/qt/compare_window.h"
#include "app/qt/main_window.h"

#include "support/loopback_server.h"
#include "support/nginx_server.h"
#include "support/silent_listener.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <fstream>
#include <sstream>

namespace {

// Long enough for a loaded machine; a wait that runs out fails the test.
constexpr int kWaitMs = 20000;

class CompareWindow : public ::testing::Test {
protected:
    CompareWindow() { Form.show(); }

    TCompareWindow *Open(const std::string &url) {
        Form.ComboBox1->setEditText(QString::fromStdString(url));
        Form.CompareAction->trigger();
        return Form.findChild<TCompareWindow *>();
    }
    static int Row(const TCompareWindow &window, const QString &agent) {
        for (int row = 0; row < window.Table->rowCount(); ++row)
            if (window.Table->item(row, TCompareWindow::kColAgent)->text() == agent)
                return row;
        return -1;
    }
    static QString Cell(const TCompareWindow &window, const QString &agent, int column) {
        const int row = Row(window, agent);
        return row < 0 ? QString() : window.Table->item(row, column)->text();
    }
    static bool Marked(const TCompareWindow &window, const QString &agent, int column) {
        const int row = Row(window, agent);
        return row >= 0 && window.Table->item(row, column)->background().color() ==
                               TCompareWindow::DifferColour();
    }
    // A cell's tool tip as the user reads it (Qt renders a tip as rich text).
    static QString TipAsShown(const TCompareWindow &window, const QString &agent, int column) {
        const int row = Row(window, agent);
        if (row < 0)
            return {};
        QTextDocument document;
        document.setHtml(window.Table->item(row, column)->toolTip());
        return document.toPlainText();
    }
    static QColor BannerColour(const TCompareWindow &window) {
        return window.VerdictLabel->autoFillBackground()
                   ? window.VerdictLabel->palette().color(QPalette::Window)
                   : QColor();
    }
    // Whether the table shows every column without scrolling sideways.
    static bool EveryColumnInView(const TCompareWindow &window) {
        return window.Table->horizontalHeader()->length() <= window.Table->viewport()->width();
    }
    // Closes the window and waits until it has freed itself.
    static bool CloseAndWait(TCompareWindow *window) {
        QPointer<TCompareWindow> alive(window);
        window->close();
        return QTest::qWaitFor([&] { return alive.isNull(); }, kWaitMs);
    }

    TForm1 Form;
};

// A site scripted on the loopback server: each connection's request gets
// answer(request) and the connection is closed. A comparison of the seven
// default agents opens one connection per agent for robots.txt, one per
// agent for the page and one for the baseline's second fetch.
constexpr int kCompareConnections = 7 + 7 + 1;
void ServeSite(TLoopbackServer &server, std::string (*answer)(const std::string &request)) {
    for (int i = 0; i < kCompareConnections; ++i)
        server.Then([answer](TServerConnection &connection) {
            const std::string request = connection.ReadRequest();
            if (!request.empty())
                connection.Send(answer(request));
        });
}

std::string Answer(const std::string &status, const std::string &lines, const std::string &body) {
    return "HTTP/1.1 " + status + "\r\n" + lines +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

bool AsksRobots(const std::string &request) {
    return request.starts_with("GET /robots.txt ");
}

bool From(const std::string &request, const char *agent) {
    const size_t line = request.find("\r\nUser-Agent: ");
    return line != std::string::npos &&
           request.substr(line, request.find("\r\n", line + 2) - line).find(agent) !=
               std::string::npos;
}

// An HTML page whose visible text is long enough that a changed title
// leaves it alike.
std::string Page(const std::string &title,
                 const char *text = "was built by the people of the valley and still turns") {
    std::string body = "<!doctype html><html><head><title>" + title + "</title></head><body>";
    for (int p = 0; p < 20; ++p)
        body += "<p>The mill by the river " + std::to_string(p) + " " + text + ".</p>";
    return body + "</body></html>";
}

// The selected row's text after its first line, which must say that the
// agent asked with other request lines than the baseline (every agent here
// asks as its own client does, none as Chrome).
std::string AfterAskedLine(const TCompareWindow &window) {
    const std::string text = window.ChangesText->toPlainText().toStdString();
    const size_t end = text.find('\n');
    const std::string first = text.substr(0, end);
    EXPECT_TRUE(first.starts_with("asked with other request lines: ") &&
                first.find("accept") != std::string::npos)
        << text;
    return end == std::string::npos ? "" : text.substr(end + 1);
}

const char *const kMaps = "map $http_user_agent $zv_kind { default page; ~^curl/ tool; }\n"
                          "map $http_user_agent $zv_ai { default 0; ~*gptbot 1; }\n";
const char *const kLocations =
    "location / { if ($zv_ai) { return 403; } add_header X-Kind $zv_kind;"
    " return 200 \"hello $zv_kind\\n\"; }\n";

// The text area's menu opens the window for the URL box's address; the
// rows fill in, the verdict stands above them, the cells that differ from
// the baseline are marked and a row's header changes show below.
TEST_F(CompareWindow, ComparesTheUrlBoxAddressAsEveryAgent) {
    if (!TNginxServer::Installed())
        GTEST_SKIP() << "nginx is not installed";
    TNginxServer nginx(kLocations, {}, kMaps);
    ASSERT_TRUE(nginx.Started()) << nginx.Error();

    std::unique_ptr<QMenu> menu(Form.CreateMemoMenu());
    EXPECT_TRUE(menu->actions().contains(Form.CompareAction));
    EXPECT_EQ(Form.CompareAction->text(), QStringLiteral("Compare agents…"));

    TCompareWindow *window = Open(nginx.Url("/page"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, kWaitMs));

    // robots.txt is this page too: no rules, and a 403 for GPTBot, which
    // leaves it allowed (RFC 9309 2.3.1.3), yet its page is refused; curl
    // is handed its own "tool" file.
    EXPECT_EQ(window->VerdictLabel->text().toStdString(),
              "verdict: varies-undeclared, robots: 1 disagreement");
    EXPECT_EQ(BannerColour(*window), TCompareWindow::VerdictColour(TVerdict::VariesUndeclared));
    EXPECT_TRUE(EveryColumnInView(*window));
    EXPECT_EQ(window->NotesLabel->text().toStdString(),
              "gptbot: allowed by robots.txt but blocked (403)\n"
              "robots.txt differs between agents: chrome-windows, safari-iphone, "
              "googlebot-smartphone, bingbot, facebookexternalhit | gptbot | curl");
    ASSERT_EQ(window->Table->rowCount(), 7);
    EXPECT_EQ(window->Table->item(0, TCompareWindow::kColAgent)->text(), "chrome-windows");
    EXPECT_EQ(Cell(*window, "chrome-windows", TCompareWindow::kColDiffers), "(baseline)");
    EXPECT_EQ(Cell(*window, "safari-iphone", TCompareWindow::kColDiffers), "same");
    EXPECT_FALSE(Marked(*window, "safari-iphone", TCompareWindow::kColHeaders));
    EXPECT_EQ(Cell(*window, "curl", TCompareWindow::kColDiffers), "headers,body");
    EXPECT_TRUE(Marked(*window, "curl", TCompareWindow::kColHeaders));
    EXPECT_TRUE(Marked(*window, "curl", TCompareWindow::kColSha256));
    EXPECT_FALSE(Marked(*window, "curl", TCompareWindow::kColStatus));
    EXPECT_EQ(Cell(*window, "gptbot", TCompareWindow::kColStatus), "403");
    EXPECT_EQ(Cell(*window, "gptbot", TCompareWindow::kColAccess), "blocked");
    EXPECT_EQ(Cell(*window, "gptbot", TCompareWindow::kColRobots), "allowed");
    // Refused, gptbot got no page: its access is what differs.
    EXPECT_EQ(Cell(*window, "gptbot", TCompareWindow::kColDiffers), "blocked");
    EXPECT_TRUE(Marked(*window, "gptbot", TCompareWindow::kColAccess));
    EXPECT_TRUE(TipAsShown(*window, "gptbot", TCompareWindow::kColAccess)
                    .startsWith("Differs from chrome-windows: ok"));

    // As the text report lists it: curl asked as curl does, then what changed.
    window->Table->selectRow(Row(*window, "curl"));
    EXPECT_EQ(AfterAskedLine(*window), "- X-Kind: page\n+ X-Kind: tool\n");

    // Export writes the command line's forms of the same comparison.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString error;
    ASSERT_TRUE(window->ExportButton->isEnabled());
    ASSERT_TRUE(window->ExportTo(folder.filePath("c.json"), true, error)) << error.toStdString();
    std::ifstream json(folder.filePath("c.json").toStdString());
    const nlohmann::json report = nlohmann::json::parse(json);
    EXPECT_EQ(report["verdict"], "varies-undeclared");
    EXPECT_EQ(report["agents"].size(), 7u);
    ASSERT_TRUE(window->ExportTo(folder.filePath("c.tsv"), false, error)) << error.toStdString();
    std::ifstream tsv(folder.filePath("c.tsv").toStdString());
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(tsv, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(lines[0].starts_with("url\tagent\t"));

    EXPECT_TRUE(CloseAndWait(window));
}

// Every agent waits on a server that never answers, for its robots.txt
// (first) or in the secure transport's handshake: the main window still
// takes input, Escape ends the fetches and marks the rows, and the next
// Escape closes the window. A robots.txt fetch left running would hold its
// agent past the wait.
TEST_F(CompareWindow, EscapeCancelsFetchesThatHang) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "over TLS" : "plain");
        TSilentListener silent;
        Form.SetSecureTransport(secure);
        const std::string url = (secure ? "https://127.0.0.1:" : "http://127.0.0.1:") +
                                std::to_string(silent.Port()) + "/";
        TCompareWindow *window = Open(url);
        ASSERT_NE(window, nullptr);
        // Each agent has begun on its robots.txt.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int row = 0; row < window->Table->rowCount(); ++row)
                    if (window->Table->item(row, TCompareWindow::kColStatus)->text() !=
                        QStringLiteral("Reading robots.txt…"))
                        return false;
                return true;
            },
            kWaitMs));
        QTest::keyClicks(Form.ComboBox1, "x");
        EXPECT_TRUE(Form.ComboBox1->currentText().endsWith("x"));
        EXPECT_TRUE(window->Running());

        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, kWaitMs));
        EXPECT_EQ(window->VerdictLabel->text(), "cancelled");
        for (int row = 0; row < window->Table->rowCount(); ++row)
            EXPECT_EQ(window->Table->item(row, TCompareWindow::kColStatus)->text(), "cancelled");
        EXPECT_FALSE(window->ExportButton->isEnabled());

        QPointer<TCompareWindow> alive(window);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitMs));
    }
}

// Closing the window while the fetches hang ends them too, without waiting.
TEST_F(CompareWindow, ClosingDuringAHangEndsTheFetches) {
    TSilentListener silent;
    TCompareWindow *window = Open(silent.Url());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window->Table->item(0, TCompareWindow::kColStatus)->text() ==
                   QStringLiteral("Reading robots.txt…");
        },
        kWaitMs));
    EXPECT_TRUE(CloseAndWait(window));
}

// A page cloaked for crawlers: googlebot is served another title (of the
// same length, so no header differs), gptbot another text. Googlebot's
// differs cell names the body and the title, its access is "ok", and its
// row's changes are the title's two lines; gptbot's end with its text's
// similarity against the baseline's two fetches, which read the same; the
// browsers and tools are the same.
TEST_F(CompareWindow, ACloakedTitleIsNamedAndShownForItsAgent) {
    TLoopbackServer server;
    ServeSite(server, [](const std::string &request) {
        if (AsksRobots(request))
            return Answer("404 Not Found", "", "");
        const std::string html = "Content-Type: text/html; charset=utf-8\r\n";
        if (From(request, "GPTBot"))
            return Answer("200 OK", html,
                          Page("Rivers of the north", "sells cheap watches and rings online"));
        return Answer(
            "200 OK", html,
            Page(From(request, "Googlebot") ? "Casino of the north" : "Rivers of the north"));
    });
    TCompareWindow *window = Open(server.Url("/rivers"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, kWaitMs));

    EXPECT_EQ(window->VerdictLabel->text().toStdString(), "verdict: varies-undeclared");
    EXPECT_EQ(Cell(*window, "googlebot-smartphone", TCompareWindow::kColDiffers), "body,title");
    EXPECT_EQ(Cell(*window, "googlebot-smartphone", TCompareWindow::kColAccess), "ok");
    EXPECT_EQ(Cell(*window, "googlebot-smartphone", TCompareWindow::kColRobots), "allowed");
    EXPECT_TRUE(Marked(*window, "googlebot-smartphone", TCompareWindow::kColSha256));
    EXPECT_FALSE(Marked(*window, "googlebot-smartphone", TCompareWindow::kColHeaders));
    // Its Content-Length differs too, but it asked for other codings than
    // the baseline, and then the lines that describe a coding are not
    // compared.
    EXPECT_EQ(Cell(*window, "gptbot", TCompareWindow::kColDiffers), "body,text");
    for (const char *agent : {"safari-iphone", "bingbot", "facebookexternalhit", "curl"}) {
        SCOPED_TRACE(agent);
        EXPECT_EQ(Cell(*window, agent, TCompareWindow::kColDiffers), "same");
        EXPECT_EQ(Cell(*window, agent, TCompareWindow::kColAccess), "ok");
    }
    EXPECT_TRUE(window->NotesLabel->isHidden());

    window->Table->selectRow(Row(*window, "googlebot-smartphone"));
    EXPECT_EQ(AfterAskedLine(*window),
              "- title: Rivers of the north\n+ title: Casino of the north\n");
    window->Table->selectRow(Row(*window, "gptbot"));
    const QStringList lines = window->ChangesText->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().startsWith("text: 0.") &&
                lines.back().endsWith(" similar (baseline 1.00)"))
        << lines.back().toStdString();
    window->Table->selectRow(Row(*window, "curl"));
    EXPECT_EQ(AfterAskedLine(*window), "No changes.");

    EXPECT_TRUE(CloseAndWait(window));
}

// Each crawler is answered with another refusal or detour. The access
// column names what the answer let the agent do; the robots.txt that allows
// everyone disagrees with the two that shut crawlers out, and the priced
// row's changes name its price.
TEST_F(CompareWindow, AccessWordsAndBlocksAllowedByRobotsTxt) {
    TLoopbackServer server;
    ServeSite(server, [](const std::string &request) {
        if (AsksRobots(request))
            return Answer("200 OK", "Content-Type: text/plain\r\n", "User-agent: *\nAllow: /\n");
        if (From(request, "GPTBot"))
            return Answer("402 Payment Required", "crawler-price: USD 0.01\r\n", "pay");
        if (From(request, "bingbot"))
            return Answer("429 Too Many Requests", "Retry-After: 60\r\n", "slow down");
        if (From(request, "facebookexternalhit"))
            return Answer("403 Forbidden", "", "no");
        if (From(request, "curl/"))
            return Answer("301 Moved Permanently", "Location: /elsewhere\r\n", "");
        return Answer("200 OK", "", "hello");
    });
    TCompareWindow *window = Open(server.Url("/"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, kWaitMs));

    struct Case {
        const char *agent;
        const char *access;
    };
    const Case cases[] = {
        {"chrome-windows", "ok"},    {"safari-iphone", "ok"}, {"googlebot-smartphone", "ok"},
        {"bingbot", "rate-limited"}, {"gptbot", "priced"},    {"facebookexternalhit", "blocked"},
        {"curl", "redirected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.agent);
        EXPECT_EQ(Cell(*window, c.agent, TCompareWindow::kColAccess), c.access);
        // The browsers and curl have no robots token: robots.txt asks nothing of them.
        const std::string agent = c.agent;
        const bool crawler =
            agent != "chrome-windows" && agent != "safari-iphone" && agent != "curl";
        EXPECT_EQ(Cell(*window, c.agent, TCompareWindow::kColRobots), crawler ? "allowed" : "-");
    }
    EXPECT_TRUE(window->VerdictLabel->text().endsWith(", robots: 2 disagreements"))
        << window->VerdictLabel->text().toStdString();
    EXPECT_FALSE(window->NotesLabel->isHidden());
    EXPECT_EQ(window->NotesLabel->text().toStdString(),
              "bingbot: allowed by robots.txt but rate-limited (429)\n"
              "facebookexternalhit: allowed by robots.txt but blocked (403)");

    // The price once, as its own line; a refusal has no changes to list.
    window->Table->selectRow(Row(*window, "gptbot"));
    const QString priced = window->ChangesText->toPlainText();
    EXPECT_TRUE(priced.endsWith("\ncrawler-price: USD 0.01\n")) << priced.toStdString();
    EXPECT_EQ(priced.count("USD 0.01"), 1) << priced.toStdString();
    window->Table->selectRow(Row(*window, "facebookexternalhit"));
    EXPECT_TRUE(
        window->ChangesText->toPlainText().endsWith("\nNo page to compare: the answer is blocked."))
        << window->ChangesText->toPlainText().toStdString();

    EXPECT_TRUE(CloseAndWait(window));
}

// robots.txt shuts GPTBot out, yet the server gives it the page: its robots
// cell says so, with the rule that decided, and the disagreement stands
// under the table and in the verdict.
TEST_F(CompareWindow, ARobotsDisallowedAgentServedThePageIsADisagreement) {
    TLoopbackServer server;
    ServeSite(server, [](const std::string &request) {
        if (AsksRobots(request))
            return Answer("200 OK", "Content-Type: text/plain\r\n",
                          "User-agent: GPTBot\nDisallow: /\n\nUser-agent: *\nAllow: /\n");
        return Answer("200 OK", "", "hello");
    });
    TCompareWindow *window = Open(server.Url("/page"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, kWaitMs));

    EXPECT_EQ(window->VerdictLabel->text().toStdString(), "verdict: same, robots: 1 disagreement");
    EXPECT_EQ(Cell(*window, "gptbot", TCompareWindow::kColRobots), "disallowed");
    EXPECT_EQ(TipAsShown(*window, "gptbot", TCompareWindow::kColRobots).toStdString(),
              "line 2: Disallow: /");
    EXPECT_EQ(Cell(*window, "gptbot", TCompareWindow::kColAccess), "ok");
    EXPECT_EQ(Cell(*window, "gptbot", TCompareWindow::kColDiffers), "same");
    EXPECT_EQ(Cell(*window, "bingbot", TCompareWindow::kColRobots), "allowed");
    EXPECT_EQ(window->NotesLabel->text().toStdString(),
              "gptbot: disallowed by robots.txt (line 2: Disallow: /) but answered 200");

    EXPECT_TRUE(CloseAndWait(window));
}

// The baseline is put before a challenge, so no agent can be judged: the
// banner says the verdict is inconclusive, in grey, and each row says why
// it lists nothing. curl is sent to a Location far wider than the window,
// and every column still shows at the window's first size: the long cell
// is cut, its tip holds it whole.
TEST_F(CompareWindow, AChallengedBaselineIsInconclusive) {
    static const std::string far = "/" + std::string(300, 'x');
    TLoopbackServer server;
    ServeSite(server, [](const std::string &request) {
        if (AsksRobots(request))
            return Answer("404 Not Found", "", "");
        if (From(request, "Chrome/"))
            return Answer("403 Forbidden", "cf-mitigated: challenge\r\n", "wait");
        if (From(request, "curl/"))
            return Answer("302 Found", "Location: " + far + "\r\n", "");
        return Answer("200 OK", "", "hello");
    });
    TCompareWindow *window = Open(server.Url("/"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, kWaitMs));

    EXPECT_TRUE(window->VerdictLabel->text().startsWith("verdict: inconclusive"))
        << window->VerdictLabel->text().toStdString();
    EXPECT_EQ(BannerColour(*window), TCompareWindow::VerdictColour(TVerdict::Inconclusive));
    EXPECT_EQ(Cell(*window, "chrome-windows", TCompareWindow::kColAccess), "challenged");
    window->Table->selectRow(Row(*window, "bingbot"));
    EXPECT_TRUE(
        window->ChangesText->toPlainText().endsWith("Not compared: the baseline got no page."))
        << window->ChangesText->toPlainText().toStdString();

    EXPECT_EQ(Cell(*window, "curl", TCompareWindow::kColLocation).toStdString(), far);
    EXPECT_EQ(TipAsShown(*window, "curl", TCompareWindow::kColLocation).toStdString(), far);
    EXPECT_TRUE(EveryColumnInView(*window));

    EXPECT_TRUE(CloseAndWait(window));
}

} // namespace
