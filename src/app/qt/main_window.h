#pragma once
// The window: a URL box, an agent box, the text area that shows what the
// server answered, and the status bar that shows the connection's progress.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class TIdHTTP;
class TIdAntiFreeze;
class TFetchInspector;
class TIdSSLIOHandlerSocket;
class TCompareWindow;

// The title the application runs under; the window takes it as its caption.
inline constexpr const char *kApplicationTitle = "Zentrovel";
// The client area: the window is exactly this size and cannot be resized.
inline constexpr int kFormClientWidth = 559;
inline constexpr int kFormClientHeight = 525;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    // The parts of the form, under the names the form gives them; Qt's
    // parent chain owns them.
    QFrame *Panel1 = nullptr;
    QLabel *Label2 = nullptr;       // "URL"
    QLabel *Label3 = nullptr;       // "Agent"
    QComboBox *ComboBox1 = nullptr; // the URL box; its list is every URL fetched
    QComboBox *ComboBox2 = nullptr; // the agent box
    QFrame *Panel2 = nullptr;
    QLabel *Label1 = nullptr;        // "HTTP Request"
    QLabel *Label4 = nullptr;        // the "My Site" link
    QPlainTextEdit *Memo1 = nullptr; // read-only; what the last fetch gave
    QStatusBar *StatusBar1 = nullptr;
    // Entries of the text area's context menu; the form owns them. The
    // check items are off at start: a fetch shows the answer's lines only.
    QAction *FollowRedirectsAction = nullptr; // "Follow redirects"
    QAction *ShowRequestAction = nullptr;     // "Show request"
    QAction *SecureAction = nullptr;          // "Secure transport for https://"
    QAction *CopyCurlAction = nullptr;        // "Copy as curl command"
    QAction *CopyAllAction = nullptr;         // "Copy all"
    QAction *CompareAction = nullptr;         // "Compare agents…"

    // The client of the whole session: its cookies, current address and
    // kept connection carry over from one fetch to the next.
    TIdHTTP &IdHTTP1() const { return *FIdHTTP1; }

    // The fetch command: one GET of url with the agent box's text; Memo1
    // ends up holding its lines.
    void GetHTML(const std::string &url);
    // True from the Enter that starts a fetch until that fetch has ended.
    bool Fetching() const { return FFetching; }
    // Ends a running fetch by closing its connection under it; the fetch
    // then ends with the failure that the closed connection gives.
    void CancelFetch();
    // The text of the status bar's one panel.
    QString StatusText() const;
    // The text area's context menu: the editor's own entries, then the
    // form's. The caller owns it.
    QMenu *CreateMemoMenu();
    // The curl command for the URL box and agent box as they stand.
    std::string CurlCommandText();
    // With it on, https addresses go over TLS (certificates checked against
    // the system's store); http addresses stay plain. Off by default, and
    // not switched during a fetch.
    void SetSecureTransport(bool on);
    // The secure transport while it is on, else null.
    TIdSSLIOHandlerSocket *SecureTransport() const;
    // Opens a compare window for the URL box's address: the default agents
    // of the command line's comparison, each on a client of its own with
    // this window's redirect and transport settings. The new window frees
    // itself when closed.
    TCompareWindow *CompareAgents();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One builder per part of the form, called in this order.
    void BuildFrame();
    void BuildRequestPanel();
    void BuildAnswerPanel();
    void BuildStatusBar();
    void BuildTextAreaMenu();
    QFrame *MakePanel(const char *name, int top, int height);
    QComboBox *MakeBox(const char *name, int top);
    void FormCreate();
    void ComboBox1KeyPress(QComboBox *sender, char &key);
    void IdHTTP1Status(const std::string &statusText);
    void Label4Click();
    [[noreturn]] void FormCloseQuery();
    void ShowLines(const std::vector<std::string> &lines);
    void BuildMemoMenu();
    // The fetch with redirects followed or request lines shown.
    std::vector<std::string> InspectedFetchLines(const std::string &url, const std::string &agent);

    // Declared before the client that refers to it, so it goes after it.
    std::unique_ptr<TIdSSLIOHandlerSocket> FSecureTransport;
    std::unique_ptr<TIdHTTP> FIdHTTP1;
    // Keeps the window alive while a fetch waits on the network.
    std::unique_ptr<TIdAntiFreeze> FAntiFreeze;
    // Watches IdHTTP1 for the context menu's inspection entries.
    std::unique_ptr<TFetchInspector> FInspector;
    bool FFetching = false;
    bool FCancelled = false; // Escape was pressed during the running fetch
};
