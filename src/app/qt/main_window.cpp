#include "app/qt/main_window.h"

#include "app/agents/agent_catalogue.h"
#include "app/agents/agents.h"
#include "app/batch/url_source.h"
#include "app/compare/compare_agents.h"
#include "app/fetch/client_setup.h"
#include "app/fetch/fetch_command.h"
#include "app/inspect/curl_command.h"
#include "app/inspect/fetch_inspector.h"
#include "app/qt/anti_freeze.h"
#include "app/qt/compare_window.h"
#include "app/qt/shown_text.h"
#include "http/http_client.h"
#include "sockets/ssl_io_handler_socket.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

// Longest time a waiting fetch keeps the window from drawing and taking
// keys; short enough that typing and Escape feel immediate.
constexpr int32_t kPumpIntervalMs = 50;

// The form's layout, in pixels of the 8-point face it was drawn for: a
// request panel of two labelled boxes over an answer panel that holds its
// caption, the My Site link and the memo, and the status bar at the foot.
constexpr int kRequestPanelHeight = 57;
constexpr int kAnswerPanelHeight = 449;
constexpr int kRowHeight = 21; // a box, and its label
constexpr int kUrlRowTop = 8;
constexpr int kAgentRowTop = 32;
constexpr int kLabelLeft = 8;
constexpr int kBoxLeft = 48;
constexpr int kBoxWidth = 497;
constexpr int kBoxVisibleItems = 20;
constexpr int kPanelBorder = 1;    // the raised panel's edge
constexpr int kCaptionHeight = 13; // the answer panel's caption and link
constexpr int kLinkRight = 555;    // where the My Site link ends
constexpr int kStatusBarHeight = 19;
static_assert(kRequestPanelHeight + kAnswerPanelHeight + kStatusBarHeight == kFormClientHeight);

bool IsEnter(const QKeyEvent &key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// Watches every key of the application while a fetch runs, so Escape
// reaches the fetch wherever the focus is.
class TEscapeWatch : public QObject {
public:
    explicit TEscapeWatch(TForm1 &form) : FForm(form) { qApp->installEventFilter(this); }
    ~TEscapeWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            FForm.CancelFetch();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm1 &FForm;
};

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("Form1");
    FIdHTTP1 = std::make_unique<TIdHTTP>();
    FIdHTTP1->SetName("IdHTTP1");
    // The agent box starts on the default preset; each fetch sends the
    // box's text as it then stands.
    TClientSettings settings;
    settings.Agent = std::string(AgentPresets()[kDefaultAgentIndex]);
    SetUpClient(*FIdHTTP1, settings);
    FIdHTTP1->OnStatus = [this](TObject *, TIdStatus, const std::string &text) {
        IdHTTP1Status(text);
    };
    FInspector = std::make_unique<TFetchInspector>(*FIdHTTP1);
    FAntiFreeze = std::make_unique<TIdAntiFreeze>();
    FAntiFreeze->IdleTimeOut = kPumpIntervalMs;
    BuildFrame();
    BuildRequestPanel();
    BuildAnswerPanel();
    BuildStatusBar();
    BuildMemoMenu();
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Memo1);
    ComboBox1->setFocus();
    FormCreate();
}

// The parts of the client go down before the client: the anti-freeze
// first, so nothing pumps events into a window being torn down.
TForm1::~TForm1() {
    FAntiFreeze.reset();
    FInspector.reset();
    FIdHTTP1.reset();
    FSecureTransport.reset();
}

void TForm1::BuildFrame() {
    // The desktop's sans-serif at 8 points stands in for the classic
    // 8-point dialog face the layout was drawn for.
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setFixedSize(kFormClientWidth, kFormClientHeight);
    // Placed over the middle of the screen, as a dialog-like tool window is.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kFormClientWidth / 2, kFormClientHeight / 2));
    }
}

QFrame *TForm1::MakePanel(const char *name, int top, int height) {
    auto *panel = new QFrame(this);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setGeometry(0, top, kFormClientWidth, height);
    return panel;
}

QComboBox *TForm1::MakeBox(const char *name, int top) {
    auto *box = new QComboBox(Panel1);
    box->setObjectName(name);
    box->setEditable(true);
    // The lists change only by the fetch's own rule: Qt's boxes would
    // otherwise insert their text on Enter by themselves.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setDuplicatesEnabled(true);
    box->setMaxVisibleItems(kBoxVisibleItems);
    // Paths are case-sensitive: completing "/Docs" from "/docs" would
    // fetch an address the user did not type.
    if (box->completer())
        box->completer()->setCaseSensitivity(Qt::CaseSensitive);
    box->setGeometry(kBoxLeft, top, kBoxWidth, kRowHeight);
    box->installEventFilter(this);
    return box;
}

void TForm1::BuildRequestPanel() {
    Panel1 = MakePanel("Panel1", 0, kRequestPanelHeight);

    Label2 = new QLabel(QStringLiteral("URL"), Panel1);
    Label2->setObjectName("Label2");
    // Labels size themselves to their text, as the form's labels do; the
    // height is the box's, so the caption lines up with the box's text.
    Label2->move(kLabelLeft, kUrlRowTop);
    Label2->adjustSize();
    Label2->resize(Label2->width(), kRowHeight);
    Label3 = new QLabel(QStringLiteral("Agent"), Panel1);
    Label3->setObjectName("Label3");
    Label3->move(kLabelLeft, kAgentRowTop);
    Label3->adjustSize();
    Label3->resize(Label3->width(), kRowHeight);

    ComboBox1 = MakeBox("ComboBox1", kUrlRowTop);
    ComboBox1->setEditText(QStringLiteral(ZENTROVEL_HOME_URL));
    ComboBox2 = MakeBox("ComboBox2", kAgentRowTop);
    for (std::string_view agent : AgentPresets())
        ComboBox2->addItem(ShownText(agent));
    ComboBox2->setCurrentIndex(kDefaultAgentIndex);
}

void TForm1::BuildAnswerPanel() {
    Panel2 = MakePanel("Panel2", kRequestPanelHeight, kAnswerPanelHeight);

    Label1 = new QLabel(QStringLiteral("HTTP Request"), Panel2);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(kPanelBorder, kPanelBorder, kFormClientWidth - 2 * kPanelBorder,
                        kCaptionHeight);

    Label4 = new QLabel(QStringLiteral("My Site"), Panel2);
    Label4->setObjectName("Label4");
    QFont linkFont = font();
    linkFont.setBold(true);
    Label4->setFont(linkFont);
    QPalette linkPalette = Label4->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    Label4->setPalette(linkPalette);
    Label4->setCursor(Qt::PointingHandCursor);
    // Right-aligned at the form's right edge, whatever width the desktop's
    // bold face gives it.
    Label4->adjustSize();
    Label4->setGeometry(kLinkRight - Label4->width(), 0, Label4->width(), kCaptionHeight);
    Label4->installEventFilter(this);

    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    // Header lines are shown as they came; wrapping would split them.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setGeometry(kPanelBorder, kPanelBorder + kCaptionHeight,
                       kFormClientWidth - 2 * kPanelBorder,
                       kAnswerPanelHeight - 2 * kPanelBorder - kCaptionHeight);
}

void TForm1::BuildStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, kRequestPanelHeight + kAnswerPanelHeight, kFormClientWidth,
                            kStatusBarHeight);
}

void TForm1::BuildMemoMenu() {
    FollowRedirectsAction = new QAction(QStringLiteral("Follow redirects"), this);
    FollowRedirectsAction->setCheckable(true);
    ShowRequestAction = new QAction(QStringLiteral("Show request"), this);
    ShowRequestAction->setCheckable(true);
    SecureAction = new QAction(QStringLiteral("Secure transport for https://"), this);
    SecureAction->setCheckable(true);
    connect(SecureAction, &QAction::toggled, this, [this](bool on) { SetSecureTransport(on); });
    CopyCurlAction = new QAction(QStringLiteral("Copy as curl command"), this);
    connect(CopyCurlAction, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(ShownText(CurlCommandText())); });
    CopyAllAction = new QAction(QStringLiteral("Copy all"), this);
    connect(CopyAllAction, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(Memo1->toPlainText()); });
    CompareAction = new QAction(QStringLiteral("Compare agents…"), this);
    connect(CompareAction, &QAction::triggered, this, [this] { CompareAgents(); });
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = CreateMemoMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(Memo1->viewport()->mapToGlobal(at));
    });
}

QMenu *TForm1::CreateMemoMenu() {
    QMenu *menu = Memo1->createStandardContextMenu();
    menu->addSeparator();
    menu->addAction(FollowRedirectsAction);
    menu->addAction(ShowRequestAction);
    menu->addAction(SecureAction);
    // Switching transports during a fetch would pull it from under the wait.
    SecureAction->setEnabled(!FFetching);
    menu->addSeparator();
    menu->addAction(CopyCurlAction);
    menu->addAction(CopyAllAction);
    menu->addSeparator();
    menu->addAction(CompareAction);
    return menu;
}

TCompareWindow *TForm1::CompareAgents() {
    // The command line's default set and baseline, the baseline first.
    std::vector<TAgentEntry> agents =
        CompareAgentList(BuiltInAgentCatalogue(), kDefaultCompareAgents, kDefaultCompareBaseline);
    TCompareSettings settings;
    settings.Follow = FollowRedirectsAction->isChecked();
    settings.Client.Tls = FSecureTransport != nullptr;
    auto *window =
        new TCompareWindow(Bytes(ComboBox1->currentText()), std::move(agents), settings, this);
    window->show();
    return window;
}

std::string TForm1::CurlCommandText() {
    TCurlOptions options;
    options.Follow = FollowRedirectsAction->isChecked();
    options.MaxRedirects = TInspectOptions().MaxRedirects;
    // A URL without a host goes where Enter would send it: to the host of the
    // last fetch, as the terminal's --curl resolves it.
    std::string url = Bytes(ComboBox1->currentText());
    if (TIdURI(url).Host.empty())
        url = TUrlResolver(FIdHTTP1->CurrentUri()).Resolve(url).Url;
    return CurlCommand(*FIdHTTP1, url, Bytes(ComboBox2->currentText()), options);
}

void TForm1::SetSecureTransport(bool on) {
    if (FFetching || on == (FSecureTransport != nullptr)) {
        SecureAction->setChecked(FSecureTransport != nullptr);
        return;
    }
    // A kept connection belongs to the transport it was opened on.
    if (FIdHTTP1->IsConnected())
        FIdHTTP1->CloseConnection();
    if (on) {
        // Certificates checked against the system's store.
        TClientSettings secure;
        secure.Tls = true;
        FSecureTransport = UseSecureTransport(*FIdHTTP1, secure);
    } else {
        FIdHTTP1->SetIOHandler(nullptr);
        FSecureTransport.reset();
    }
    SecureAction->setChecked(on);
}

TIdSSLIOHandlerSocket *TForm1::SecureTransport() const {
    return FSecureTransport.get();
}

void TForm1::FormCreate() {
    setWindowTitle(QGuiApplication::applicationDisplayName());
}

QString TForm1::StatusText() const {
    return StatusBar1->currentMessage();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((watched == ComboBox1 || watched == ComboBox2) && IsEnter(*key)) {
            char ch = '\r';
            ComboBox1KeyPress(static_cast<QComboBox *>(watched), ch);
            // The box has no use of its own for Enter (it inserts nothing),
            // and left unaccepted the key comes back up from the box's line
            // editor to the box and would run the fetch a second time.
            return true;
        }
    } else if (watched == Label4 && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
               Label4->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        Label4Click();
        return true;
    }
    // Every other key goes on to the box as usual.
    return QWidget::eventFilter(watched, event);
}

void TForm1::ComboBox1KeyPress(QComboBox *, char &key) {
    // A fetch already running owns the client; an Enter pressed while the
    // window is kept alive during it starts nothing.
    if (key != '\r' || FFetching)
        return;
    Memo1->clear();
    const QString url = ComboBox1->currentText();
    ComboBox1->addItem(url);
    GetHTML(Bytes(url));
}

void TForm1::GetHTML(const std::string &url) {
    std::string failure;
    {
        FFetching = true;
        FCancelled = false;
        TEscapeWatch escape(*this);
        try {
            const std::string agent = Bytes(ComboBox2->currentText());
            if (FollowRedirectsAction->isChecked() || ShowRequestAction->isChecked()) {
                ShowLines(InspectedFetchLines(url, agent));
            } else {
                TFetchResult result = ::GetHTML(*FIdHTTP1, url, agent);
                ShowLines(result.Lines);
            }
        } catch (const std::exception &e) {
            failure = e.what();
        }
        FFetching = false;
    }
    // Not a failure of the network code (a port text that is no number,
    // memory): shown the toolkit's way, in a message box, and the window
    // goes on.
    if (!failure.empty())
        QMessageBox::warning(this, windowTitle(), ShownText(failure));
}

std::vector<std::string> TForm1::InspectedFetchLines(const std::string &url,
                                                     const std::string &agent) {
    TInspectOptions options;
    options.Follow = FollowRedirectsAction->isChecked();
    TInspectedFetch fetch = FInspector->Fetch(url, agent, options);
    std::vector<std::string> lines;
    if (ShowRequestAction->isChecked()) {
        for (const std::vector<std::string> &head : fetch.RequestHeads) {
            for (const std::string &line : head)
                lines.push_back("> " + line);
            lines.emplace_back(">");
        }
    }
    for (std::string &line : InspectedLines(fetch))
        lines.push_back(std::move(line));
    if (!fetch.LoopAddress.empty())
        StatusBar1->showMessage(ShownText("Redirect loop at " + fetch.LoopAddress));
    return lines;
}

void TForm1::CancelFetch() {
    if (!FFetching || FCancelled)
        return;
    FCancelled = true;
    CancelTransfer(*FIdHTTP1);
}

void TForm1::ShowLines(const std::vector<std::string> &lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    Memo1->setPlainText(ShownText(text));
}

void TForm1::IdHTTP1Status(const std::string &statusText) {
    StatusBar1->showMessage(ShownText(statusText));
    // The next step may block before events are pumped again (a name
    // lookup does), so the text is drawn now.
    StatusBar1->repaint();
}

void TForm1::Label4Click() {
    QDesktopServices::openUrl(QUrl(QStringLiteral(ZENTROVEL_SITE_URL)));
}

void TForm1::closeEvent(QCloseEvent *event) {
    event->accept();
    FormCloseQuery();
}

// Closing ends the process at once, also in the middle of a fetch: nothing
// is kept, so nothing needs saving, and a fetch blocked on the network must
// not hold the window open.
void TForm1::FormCloseQuery() {
    std::fflush(nullptr);
    std::_Exit(0);
}
