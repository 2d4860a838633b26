/*
 * Drives the main window as a user does, with keys, clicks and menu actions, against a server
 * scripted by each test, and reads back the text area, the status bar and the clipboard. One
 * QApplication serves the run, while each test gets its own form, server and timer. Enter comes
 * back only when the fetch has ended, though the form goes on handling events meanwhile. So a
 * result can be checked right after Enter, but whatever must happen during a fetch has to be set
 * up on a timer before it.
 */
#include "app/qt/main_window.h"

#include "http/http_client.h"
#include "sockets/ssl_io_handler_socket.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>

// Readable failure messages for Qt's strings.
void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// One application object for the whole run, gone before the program's exit
// handlers run: Qt's own globals do not outlive those.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static and not locals of SetUp.
        static int argc = 1;
        static char name[] = "window_tests";
        static char *argv[] = {name, nullptr};
        FApp = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationDisplayName("Zentrovel");
    }
    void TearDown() override { FApp.reset(); }

private:
    std::unique_ptr<QApplication> FApp;
};

// Registered while the program's globals are initialised, so before the tests run. GoogleTest
// takes ownership of the object and deletes it.
const auto *const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

// Lists the drop-down entries only; text that merely stands in the edit field is not among them.
QStringList Items(const QComboBox &box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

class Window : public ::testing::Test {
protected:
    Window() {
        // Widgets need a QApplication, which exists by now because the environment's SetUp runs
        // before the first fixture is built.
        Form = std::make_unique<TForm1>();
        Form->show();
    }
    // Replaces the URL box's text by typing, as a user does.
    void TypeUrl(const std::string &url) {
        Form->ComboBox1->clearEditText();
        QTest::keyClicks(Form->ComboBox1, QString::fromStdString(url));
    }
    void Enter(QComboBox *box) { QTest::keyClick(box, Qt::Key_Return); }
    // Runs then from the event loop once the server holds a request, or
    // after 10 s, so a fetch that never arrives fails the test instead of
    // hanging it.
    void OnceServerHasRequest(std::function<void()> then) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Call this before Enter, since the ticks are handled by the event loop that runs inside
        // the fetch. Each call adds another connection to Poll, so one call per test is the limit.
        QObject::connect(&Poll, &QTimer::timeout, [this, deadline, then] {
            if (Server.Requests().empty() && std::chrono::steady_clock::now() < deadline)
                return;
            // Stopped first so that then runs once: the server still holds its request at the next
            // tick, 5 ms later, and would set it off again.
            Poll.stop();
            then();
        });
        Poll.start(5);
    }

    // Members go in reverse order: the timer first, then the form, and the server last, so the
    // form never outlives the server it talks to.
    TLoopbackServer Server;
    std::unique_ptr<TForm1> Form;
    QTimer Poll;
};

// Stands in for the desktop's browser: takes the pages it is asked to open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    // QDesktopServices calls its handler by method name, so this has to be a slot that takes one
    // QUrl. Q_OBJECT in a .cpp file is also why the moc file is included further down.
    void Open(const QUrl &url) { Opened << url; }
};

// The length of 2 matches the body "hi". "Connection: close" ends the connection after the answer,
// so a test that fetches twice queues two of these.
const char *const kOk = "HTTP/1.1 200 OK\r\nServer: loop\r\nContent-Length: 2\r\n"
                        "Connection: close\r\n\r\nhi";

TEST_F(Window, StartsAsTheFormDescribesIt) {
    EXPECT_EQ(Form->windowTitle(), "Zentrovel");
    EXPECT_EQ(Form->size(), QSize(559, 525));
    // Equal minimum and maximum sizes mean that the user can't resize the window.
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
    EXPECT_FALSE(Form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Form->ComboBox1->currentText(), ZENTROVEL_HOME_URL);
    // The home address stands in the edit field only; the list stays empty until an Enter adds to
    // it.
    EXPECT_EQ(Form->ComboBox1->count(), 0);
    EXPECT_EQ(Form->ComboBox2->count(), 8);
    EXPECT_EQ(Form->ComboBox2->currentIndex(), 5);
    EXPECT_EQ(Form->ComboBox2->currentText(), "Googlebot/2.1 (http://www.google.com/bot.html)");
    EXPECT_EQ(Form->ComboBox2->itemText(7), "Wget/1.12 (linux-gnu)");
    EXPECT_EQ(Form->ComboBox2->itemText(6),
              "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)");
    EXPECT_TRUE(Form->Memo1->isReadOnly());
    EXPECT_EQ(Form->Label1->text(), "HTTP Request");
    EXPECT_EQ(Form->Label4->text(), "My Site");
    EXPECT_TRUE(Form->Label4->font().bold());
    EXPECT_EQ(Form->Label4->cursor().shape(), Qt::PointingHandCursor);
    for (const char *name : {"Panel1", "Panel2", "Label1", "Label2", "Label3", "Label4",
                             "ComboBox1", "ComboBox2", "Memo1", "StatusBar1"})
        EXPECT_NE(Form->findChild<QWidget *>(name), nullptr) << name;
    EXPECT_EQ(Form->IdHTTP1().Name(), "IdHTTP1");
    // Each part where the form places it, relative to its panel.
    const struct {
        const char *name;
        QRect at;
    } places[] = {
        {"Panel1", {0, 0, 559, 57}},       {"Panel2", {0, 57, 559, 449}},
        {"ComboBox1", {48, 8, 497, 21}},   {"ComboBox2", {48, 32, 497, 21}},
        {"Label1", {1, 1, 557, 13}},       {"Memo1", {1, 14, 557, 434}},
        {"StatusBar1", {0, 506, 559, 19}},
    };
    // geometry() is relative to the parent widget, so Memo1 at y 14 sits just below Label1 inside
    // Panel2. The parts fill the form's height: 57 + 449 = 506, where the status bar starts, and
    // 506 + 19 = 525.
    for (const auto &place : places)
        EXPECT_EQ(Form->findChild<QWidget *>(place.name)->geometry(), place.at) << place.name;
    // QRect::right() is the last column inside the rectangle, x + width - 1, so 1 is added to get
    // the edge itself.
    EXPECT_EQ(Form->Label4->geometry().right() + 1, 555) << "My Site ends at the form's edge";
}

TEST_F(Window, EnterInTheUrlBoxFillsTheTextAreaAndTheStatusBar) {
    Server.Serve({kOk});
    TypeUrl(Server.Url("/page"));
    Enter(Form->ComboBox1);

    // The status line comes after the header lines, and the body "hi" is not shown.
    EXPECT_EQ(Form->Memo1->toPlainText(),
              "Server: loop\nContent-Length: 2\nConnection: close\nHTTP/1.1 200 OK");
    // The answer asked for the close: the last status is the client's own.
    EXPECT_EQ(Form->StatusText(), "Disconnected.");
    ASSERT_TRUE(Server.WaitIdle());
    ASSERT_EQ(Server.Requests().size(), 1u);
    // rfind from position 0 can match only at the very start, so a result of 0 means that the
    // request begins with this text.
    EXPECT_EQ(Server.Requests()[0].rfind("GET /page HTTP/1.1\r\n", 0), 0u);
}

TEST_F(Window, EnterInTheAgentBoxFetchesTheUrlBoxAddressWithTheAgentText) {
    Server.Serve({kOk});
    Server.Serve({kOk});
    TypeUrl(Server.Url("/a"));
    Form->ComboBox2->setCurrentIndex(7);
    Enter(Form->ComboBox2);
    // An agent edited by hand is sent as edited.
    Form->ComboBox2->clearEditText();
    QTest::keyClicks(Form->ComboBox2, "Edited/1.0 (by hand)");
    Enter(Form->ComboBox2);

    ASSERT_TRUE(Server.WaitIdle());
    ASSERT_EQ(Server.Requests().size(), 2u);
    EXPECT_EQ(Server.Requests()[0].rfind("GET /a HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(Server.Requests()[0].find("\r\nUser-Agent: Wget/1.12 (linux-gnu)\r\n"),
              std::string::npos);
    EXPECT_NE(Server.Requests()[1].find("\r\nUser-Agent: Edited/1.0 (by hand)\r\n"),
              std::string::npos);
    // Each Enter put the URL box's address into its list; the agent list is as it was.
    EXPECT_EQ(Items(*Form->ComboBox1), QStringList({QString::fromStdString(Server.Url("/a")),
                                                    QString::fromStdString(Server.Url("/a"))}));
    // Entry 7 was selected when its text was edited by hand. The edit is neither added as a ninth
    // entry nor written over entry 7.
    EXPECT_EQ(Form->ComboBox2->count(), 8);
    EXPECT_EQ(Form->ComboBox2->itemText(7), "Wget/1.12 (linux-gnu)");
}

TEST_F(Window, OtherKeysOnlyEditTheBox) {
    TypeUrl(Server.Url("/typed"));
    QTest::keyClick(Form->ComboBox1, Qt::Key_Backspace);
    QTest::keyClicks(Form->ComboBox2, "x");
    // Backspace took the last letter of "/typed", which shows that the key reached the box and did
    // nothing more.
    EXPECT_EQ(Form->ComboBox1->currentText().toStdString(), Server.Url("/type"));
    EXPECT_EQ(Form->ComboBox1->count(), 0);
    EXPECT_EQ(Form->ComboBox2->count(), 8);
    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(Server.ConnectionCount(), 0);
}

TEST_F(Window, AfterAFailureTheAreaHoldsOnlyTheFailure) {
    Server.Serve({kOk});
    Server.Serve({"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"});
    TypeUrl(Server.Url("/"));
    Enter(Form->ComboBox1);
    ASSERT_TRUE(Form->Memo1->toPlainText().endsWith("HTTP/1.1 200 OK"));
    Enter(Form->ComboBox1);
    // The lines of the first answer are gone. What remains is the status line of the refusal and,
    // below it, the error text, here just the code.
    EXPECT_EQ(Form->Memo1->toPlainText(), "HTTP/1.1 404 Not Found\n404");
    TypeUrl("https://127.0.0.1/");
    Enter(Form->ComboBox1);
    EXPECT_EQ(Form->Memo1->toPlainText(), "IOHandler value is not valid");
}

// A server that takes the request and never answers: the window keeps
// drawing and taking keys, Enter starts nothing new, Escape ends the fetch.
TEST_F(Window, EscapeCancelsAFetchThatHangs) {
    // Atomic because the server's side sets it while this thread is busy inside Enter.
    std::atomic<bool> clientClosed{false};
    Server.Then([&](TServerConnection &c) {
        Server.Record(c.ReadRequest());
        clientClosed = c.WaitForPeerClose();
    });
    TypeUrl(Server.Url("/slow"));

    bool duringFetch = false;
    QString statusDuringFetch;
    // -1 can't be a count, so a callback that never ran is not mistaken for an empty list.
    int listDuringFetch = -1;
    OnceServerHasRequest([&] {
        duringFetch = Form->Fetching();
        statusDuringFetch = Form->StatusText();
        // A second Enter during the fetch must come back at once and leave the list at the one
        // entry made by the first.
        Enter(Form->ComboBox1);
        listDuringFetch = Form->ComboBox1->count();
        // Escape goes to the text area, not to the box that started the fetch, so it has to work
        // from there too.
        QTest::keyClick(Form->Memo1, Qt::Key_Escape);
    });
    Enter(Form->ComboBox1);

    EXPECT_TRUE(duringFetch);
    EXPECT_EQ(statusDuringFetch, "Connected.");
    EXPECT_EQ(listDuringFetch, 1);
    EXPECT_FALSE(Form->Fetching());
    EXPECT_EQ(Form->Memo1->toPlainText(), "Connection Closed Gracefully.");
    // The handler uses clientClosed by reference. Waiting here lets it store its result before the
    // check, and finish before the variable goes away.
    ASSERT_TRUE(Server.WaitIdle());
    EXPECT_TRUE(clientClosed) << "the fetch ended without closing its connection";
    // One connection in all: the Enter pressed during the fetch opened no second one.
    EXPECT_EQ(Server.ConnectionCount(), 1);
}

// Closing asks nothing and waits for nothing, also while a fetch hangs.
TEST_F(Window, ClosingEndsTheProcessAtOnceEvenDuringAFetch) {
    // The "threadsafe" style starts the test program afresh for the child, instead of going on
    // from a fork of a process that already has threads and a QApplication.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process has to end with code 0 while Enter is still running. If Enter returns, the
    // statement exits with 3 and the test fails.
    EXPECT_EXIT(
        {
            Server.Then([&](TServerConnection &c) {
                Server.Record(c.ReadRequest());
                c.WaitForPeerClose();
            });
            TypeUrl(Server.Url("/slow"));
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                // These ticks arrive only because the form handles events during the fetch, so
                // close() is called from within the running Enter.
                if (!Server.Requests().empty())
                    Form->close();
            });
            poll.start(5);
            Enter(Form->ComboBox1);
            std::_Exit(3); // the fetch ended without the process ending
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Window, MySiteOpensItsPageThroughTheDesktop) {
    TUrlCatcher browser;
    const QUrl site(QStringLiteral(ZENTROVEL_SITE_URL));
    QDesktopServices::setUrlHandler(site.scheme(), &browser, "Open");
    QTest::mouseClick(Form->Label4, Qt::LeftButton);
    // The handler is registered for the whole process and browser is a local, so it must be taken
    // out before this test ends.
    QDesktopServices::unsetUrlHandler(site.scheme());
    EXPECT_EQ(browser.Opened, QList<QUrl>({site}));
}

#include "main_window_test.moc"

// The text area's context menu: the editor's own entries and the form's,
// the check items off at start.
TEST_F(Window, TextAreaMenuOffersInspectionEntries) {
    // The caller owns the menu that CreateMemoMenu returns. The actions compared below belong to
    // the form and are still there after the menu is gone.
    std::unique_ptr<QMenu> menu(Form->CreateMemoMenu());
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    for (const char *text :
         {"Follow redirects", "Show request", "Copy as curl command", "Copy all"})
        EXPECT_TRUE(texts.contains(text)) << text;
    EXPECT_TRUE(Form->FollowRedirectsAction->isCheckable());
    EXPECT_FALSE(Form->FollowRedirectsAction->isChecked());
    EXPECT_TRUE(Form->ShowRequestAction->isCheckable());
    EXPECT_FALSE(Form->ShowRequestAction->isChecked());
    EXPECT_EQ(Form->Memo1->contextMenuPolicy(), Qt::CustomContextMenu);
}

// With both items on, the request lines come first, then each hop, then the
// answer as always.
TEST_F(Window, FollowRedirectsAndShowRequest) {
    Server.Serve({"HTTP/1.1 301 Moved\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n", kOk}, true);
    Form->FollowRedirectsAction->setChecked(true);
    Form->ShowRequestAction->setChecked(true);
    TypeUrl(Server.Url("/a"));
    Enter(Form->ComboBox1);

    const QString host = QString("Host: 127.0.0.1:%1").arg(Server.Port());
    // The lone ">" at the end is the empty line that closes a request's head. The same block
    // serves for both requests, as they differ only in their first line.
    const QString head = "> Content-Type: text/html\n> " + host +
                         "\n> Accept: text/html, */*\n"
                         "> User-Agent: Googlebot/2.1 (http://www.google.com/bot.html)\n>\n";
    // Both requests stand above the 301, so the text is grouped by kind and not in the order of
    // the exchange.
    EXPECT_EQ(Form->Memo1->toPlainText(),
              "> GET /a HTTP/1.1\n" + head + "> GET /b HTTP/1.1\n" + head +
                  "HTTP/1.1 301 Moved\nLocation: /b\n"
                  "Server: loop\nContent-Length: 2\nConnection: close\nHTTP/1.1 200 OK");
}

TEST_F(Window, CopyAllAndCopyAsCurlFillTheClipboard) {
    Server.Serve({kOk});
    TypeUrl(Server.Url("/page"));
    Enter(Form->ComboBox1);
    Form->CopyAllAction->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Form->Memo1->toPlainText());

    Form->CopyCurlAction->trigger();
    // -D - prints the answer's head and -o /dev/null drops its body, which matches what the text
    // area shows. curl honours -q only as the first option.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromStdString("curl -q -g -sS -D - -o /dev/null -H 'Content-Type: "
                                     "text/html' -H 'Accept: text/html, */*' -H 'User-Agent: "
                                     "Googlebot/2.1 (http://www.google.com/bot.html)' '" +
                                     Server.Url("/page") + "'"));
    // The command follows the menu's present state, so the new option shows up without another
    // fetch.
    Form->FollowRedirectsAction->setChecked(true);
    Form->CopyCurlAction->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(" --location --max-redirs 10 "));

    // A path alone goes to the last fetch's host, as Enter would send it.
    TypeUrl("/other?q=1");
    Form->CopyCurlAction->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(
        QString::fromStdString(" '" + Server.Url("/other?q=1") + "'")))
        << QGuiApplication::clipboard()->text().toStdString();
}

TEST_F(Window, SecureTransportItemSwitchesHttpsOnAndOff) {
    ASSERT_NE(Form->SecureAction, nullptr);
    EXPECT_EQ(Form->SecureAction->text(), "Secure transport for https://");
    EXPECT_TRUE(Form->SecureAction->isCheckable());
    EXPECT_FALSE(Form->SecureAction->isChecked());
    EXPECT_EQ(Form->Memo1->contextMenuPolicy(), Qt::CustomContextMenu);

    const TTestCertificates &certs = TTestCertificates::Get();
    // Scripts one TLS connection. The first Enter below fails without using it up, so it is still
    // there for the second, made with the transport on.
    Server.Then([&](TServerConnection &c) {
        TTlsServerSide tls(c, certs.Valid);
        if (!tls.Accept())
            return;
        tls.ReadRequest();
        tls.Send(kOk);
        tls.CloseNotify();
    });
    const std::string url = "https://localhost:" + std::to_string(Server.Port()) + "/";
    TypeUrl(url);
    Enter(Form->ComboBox1);
    EXPECT_EQ(Form->Memo1->toPlainText(), "IOHandler value is not valid");

    Form->SecureAction->trigger();
    EXPECT_TRUE(Form->SecureAction->isChecked());
    ASSERT_NE(Form->SecureTransport(), nullptr);
    EXPECT_EQ(Form->IdHTTP1().IOHandler(), Form->SecureTransport());
    // The transport exists only while the item is on, so the CA file can be set only after the
    // trigger. The client needs it to accept the test certificate, which the server presents for
    // "localhost".
    Form->SecureTransport()->CAFile = certs.CAFile;
    Enter(Form->ComboBox1);
    EXPECT_EQ(Form->Memo1->toPlainText(),
              "Server: loop\nContent-Length: 2\nConnection: close\nHTTP/1.1 200 OK");

    Form->SecureAction->trigger();
    EXPECT_EQ(Form->SecureTransport(), nullptr);
    EXPECT_EQ(Form->IdHTTP1().IOHandler(), nullptr);
    Enter(Form->ComboBox1);
    EXPECT_EQ(Form->Memo1->toPlainText(), "IOHandler value is not valid");
}

// Escape works over TLS as over a plain socket: the wait for the answer
// keeps the window alive, and the closed connection ends the fetch.
TEST_F(Window, EscapeCancelsAFetchThatHangsOverTls) {
    const TTestCertificates &certs = TTestCertificates::Get();
    Server.Then([&](TServerConnection &c) {
        TTlsServerSide tls(c, certs.Valid);
        if (!tls.Accept())
            return;
        // Recorded only after the handshake and the request, so the Escape below meets a fetch
        // that is waiting for its answer. If the handshake fails, nothing is recorded and Escape
        // comes after the 10 s limit.
        Server.Record(tls.ReadRequest());
        c.WaitForPeerClose();
    });
    // Must come before the next line, as SecureTransport() is null until the transport is switched
    // on.
    Form->SetSecureTransport(true);
    Form->SecureTransport()->CAFile = certs.CAFile;
    TypeUrl("https://localhost:" + std::to_string(Server.Port()) + "/slow");
    OnceServerHasRequest([&] { QTest::keyClick(Form->Memo1, Qt::Key_Escape); });
    Enter(Form->ComboBox1);
    EXPECT_FALSE(Form->Fetching());
    EXPECT_EQ(Form->Memo1->toPlainText(), "Connection Closed Gracefully.");
    ASSERT_TRUE(Server.WaitIdle());
}

} // namespace
