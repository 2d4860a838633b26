#include "app/qt/compare_window.h"
#include "app/qt/main_window.h"

#include "support/nginx_server.h"
#include "support/silent_listener.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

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
    // Closes the window and waits until it has freed itself.
    static bool CloseAndWait(TCompareWindow *window) {
        QPointer<TCompareWindow> alive(window);
        window->close();
        return QTest::qWaitFor([&] { return alive.isNull(); }, kWaitMs);
    }

    TForm1 Form;
};

const char *const kMaps = "map $http_user_agent $zv_kind { default page; ~^curl/ tool; }\n"
                          "map $http_user_agent $zv_ai { default 0; ~*gptbot 1; }\n";
const char *const kLocations =
    "location / { if ($zv_ai) { return 403; } add_header X-Kind $zv_kind;"
    " return 200 \"hello $zv_kind\\n\"; }\n";

} // namespace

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

    EXPECT_EQ(window->VerdictLabel->text().toStdString(), "verdict: varies-undeclared");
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
    EXPECT_TRUE(Marked(*window, "gptbot", TCompareWindow::kColStatus));
    EXPECT_TRUE(window->Table->item(Row(*window, "gptbot"), TCompareWindow::kColStatus)
                    ->toolTip()
                    .startsWith("Differs from chrome-windows: 200"));

    window->Table->selectRow(Row(*window, "curl"));
    EXPECT_EQ(window->ChangesText->toPlainText().toStdString(), "- X-Kind: page\n+ X-Kind: tool\n");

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

// Every agent waits on a server that never answers, for its answer or in
// the secure transport's handshake: the main window still takes input,
// Escape ends the fetches and marks the rows, and the next Escape closes
// the window.
TEST_F(CompareWindow, EscapeCancelsFetchesThatHang) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "over TLS" : "plain");
        TSilentListener silent;
        Form.SetSecureTransport(secure);
        const std::string url = (secure ? "https://127.0.0.1:" : "http://127.0.0.1:") +
                                std::to_string(silent.Port()) + "/";
        TCompareWindow *window = Open(url);
        ASSERT_NE(window, nullptr);
        // Each agent's socket is open and waits.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int row = 0; row < window->Table->rowCount(); ++row) {
                    const QString status =
                        window->Table->item(row, TCompareWindow::kColStatus)->text();
                    if (status != "Connected." && !status.startsWith("TLS handshake with"))
                        return false;
                }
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
        [&] { return window->Table->item(0, TCompareWindow::kColStatus)->text() == "Connected."; },
        kWaitMs));
    EXPECT_TRUE(CloseAndWait(window));
}
