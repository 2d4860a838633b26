#include "app/qt/compare_window.h"

#include "app/compare/agent_comparison.h"
#include "app/compare/compare_robots.h"
#include "app/fetch/fetch_command.h"
#include "app/inspect/fetch_record.h"
#include "app/qt/shown_text.h"
#include "app/robots/robots_cache.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// The window's first size: room for the default agents' rows, and for
// every column of them once a long Location or list of differences is cut
// to kLongColumnWidth; it fits a 1024x768 screen.
constexpr int kInitialWidth = 980;
constexpr int kInitialHeight = 560;
// The widest a column of free text (Location, Differs, Robots) is drawn;
// the cell's tip holds the whole text.
constexpr int kLongColumnWidth = 200;
// Room around the verdict banner's text, in pixels.
constexpr int kBannerMargin = 6;
// What an agent's status cell says while its robots.txt is read.
constexpr const char *kReadingRobots = "Reading robots.txt…";
// How the height is shared between the table and the changes.
constexpr int kTableStretch = 3;
constexpr int kChangesStretch = 2;

} // namespace

// When a run's thread has ended.
struct TRunEnd {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Ended = false;
};

// The most a window being freed waits for its run's thread, which a cancel
// ends at once unless it waits on a name lookup, which nothing interrupts.
constexpr std::chrono::seconds kRunEndWait{2};

// What the run's thread shares with the window. The thread holds it as long
// as it runs, so it outlives the window when the window goes first.
struct TCompareRun {
    TFetchCancel Cancel;
    // The run's robots.txt files; the cancel ends their fetches too.
    TRobotsCache Robots{kRobotsCacheSize, &Cancel};
    TCompareSettings Settings; // fixed before the thread starts
    std::mutex Mutex;
    TCompareWindow *Window = nullptr; // null once the window is gone
    // Set by the thread when it has let go of everything else it held: a
    // window freed before the end of its run waits for it (at most
    // kRunEndWait), so no run goes on into the program's exit.
    std::shared_ptr<TRunEnd> End = std::make_shared<TRunEnd>();

    // Any thread: runs task on the window's thread, unless the window is
    // gone. The window clears Window under the lock before it is freed, and
    // a call queued for a freed window is dropped with it.
    void Post(std::function<void(TCompareWindow &)> task) {
        std::lock_guard lock(Mutex);
        if (Window != nullptr)
            QMetaObject::invokeMethod(
                Window, [window = Window, task = std::move(task)] { task(*window); },
                Qt::QueuedConnection);
    }
};

const QColor &TCompareWindow::DifferColour() {
    static const QColor colour(255, 214, 153);
    return colour;
}

QColor TCompareWindow::VerdictColour(TVerdict verdict) {
    switch (verdict) {
    case TVerdict::Same:
        return {198, 239, 206};
    case TVerdict::VariesDeclared:
        return {255, 217, 102};
    case TVerdict::VariesUndeclared:
        return {244, 170, 170};
    case TVerdict::Failed:
    case TVerdict::Inconclusive:
        break;
    }
    return {217, 217, 217};
}

TCompareWindow::TCompareWindow(const std::string &url, std::vector<TAgentEntry> agents,
                               TCompareSettings settings, QWidget *parent)
    : QWidget(parent, Qt::Window), FRun(std::make_shared<TCompareRun>()) {
    setObjectName("CompareWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Compare agents: ") + ShownText(url));
    FReport.Url = url;
    FReport.Agents = std::move(agents);
    FReport.Baseline = 0;
    FReport.Answers.Agents.resize(FReport.Agents.size());
    FAnswered.assign(FReport.Agents.size(), false);

    VerdictLabel = new QLabel(this);
    VerdictLabel->setObjectName("VerdictLabel");
    VerdictLabel->setTextFormat(Qt::PlainText);
    VerdictLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    VerdictLabel->setWordWrap(true);
    VerdictLabel->setMargin(kBannerMargin);
    QFont bannerFont = VerdictLabel->font();
    bannerFont.setBold(true);
    VerdictLabel->setFont(bannerFont);
    Table = new QTableWidget(static_cast<int>(FReport.Agents.size()), kColumnCount, this);
    Table->setObjectName("CompareTable");
    Table->setHorizontalHeaderLabels({"Agent", "Status", "Access", "Location", "Headers", "Bytes",
                                      "SHA-256", "Time (ms)", "Differs", "Robots"});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->horizontalHeader()->setStretchLastSection(true);
    NotesLabel = new QLabel(this);
    NotesLabel->setObjectName("NotesLabel");
    NotesLabel->setTextFormat(Qt::PlainText);
    NotesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    NotesLabel->hide();
    ChangesText = new QPlainTextEdit(this);
    ChangesText->setObjectName("ChangesText");
    ChangesText->setReadOnly(true);
    ChangesText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ExportButton = new QPushButton(QStringLiteral("Export…"), this);
    ExportButton->setObjectName("ExportButton");
    ExportButton->setEnabled(false);
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportClicked(); });
    connect(Table, &QTableWidget::itemSelectionChanged, this, [this] { ShowChanges(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(VerdictLabel);
    layout->addWidget(Table, kTableStretch);
    layout->addWidget(NotesLabel);
    layout->addWidget(new QLabel(QStringLiteral("Changes against the baseline"), this));
    layout->addWidget(ChangesText, kChangesStretch);
    layout->addWidget(ExportButton, 0, Qt::AlignRight);
    resize(kInitialWidth, kInitialHeight);

    for (size_t row = 0; row < FReport.Agents.size(); ++row) {
        for (int column = 0; column < kColumnCount; ++column)
            Table->setItem(static_cast<int>(row), column, new QTableWidgetItem);
        QTableWidgetItem *name = Table->item(static_cast<int>(row), kColAgent);
        name->setText(ShownText(FReport.Agents[row].Name));
        name->setToolTip(ShownTip(ShownText(FReport.Agents[row].Text)));
        Table->item(static_cast<int>(row), kColStatus)->setText(QStringLiteral("…"));
    }
    Table->item(static_cast<int>(FReport.Baseline), kColDiffers)
        ->setText(ShownText(CellWordText(TCellWord::Baseline)));
    VerdictLabel->setText(QStringLiteral("Fetching as %1 agents…").arg(FReport.Agents.size()));

    FRun->Settings = std::move(settings);
    FRun->Settings.Cancel = &FRun->Cancel;
    // robots.txt is read as the command line's comparison reads it.
    FRun->Settings.Robots = &FRun->Robots;
    FRun->Window = this;
    std::vector<std::string> names;
    for (const TAgentEntry &agent : FReport.Agents)
        names.push_back(agent.Name);
    // Told on the agents' threads; the rows change on this one.
    FRun->Settings.OnStatus = [run = FRun.get(), names](const std::string &agent,
                                                        const std::string &text) {
        for (size_t row = 0; row < names.size(); ++row) {
            if (names[row] == agent) {
                run->Post([row, text](TCompareWindow &window) { window.AgentStatus(row, text); });
                return;
            }
        }
    };
    FRun->Settings.OnRobots = [run = FRun.get()](size_t row) {
        run->Post([row](TCompareWindow &window) { window.AgentReadsRobots(row); });
    };
    FRun->Settings.OnAnswer = [run = FRun.get()](size_t row, const TFetchRecord &record) {
        run->Post([row, record](TCompareWindow &window) { window.AgentAnswered(row, record); });
    };
    StartRun();
}

TCompareWindow::~TCompareWindow() {
    FRun->Cancel.Cancel();
    {
        std::lock_guard lock(FRun->Mutex);
        FRun->Window = nullptr;
    }
    const std::shared_ptr<TRunEnd> end = FRun->End;
    std::unique_lock lock(end->Mutex);
    end->Changed.wait_for(lock, kRunEndWait, [&end] { return end->Ended; });
}

void TCompareWindow::StartRun() {
    // The thread touches only its own copies and the run it holds; the
    // window's thread hears of each answer before the end of the run, as
    // calls posted from one thread to one object arrive in order.
    std::thread([run = FRun, url = FReport.Url, agents = FReport.Agents]() mutable {
        const std::shared_ptr<TRunEnd> end = run->End;
        {
            TCompareReport report = CompareAgentsAt(url, url, agents, run->Settings);
            run->Post(
                [report = std::move(report)](TCompareWindow &window) { window.RunEnded(report); });
        }
        run.reset();
        {
            std::lock_guard lock(end->Mutex);
            end->Ended = true;
        }
        end->Changed.notify_all();
    }).detach();
}

void TCompareWindow::AgentStatus(size_t row, const std::string &text) {
    if (!FAnswered[row] && !FCancelled)
        Table->item(static_cast<int>(row), kColStatus)->setText(ShownText(text));
}

void TCompareWindow::AgentReadsRobots(size_t row) {
    if (!FAnswered[row] && !FCancelled)
        Table->item(static_cast<int>(row), kColStatus)->setText(QString::fromUtf8(kReadingRobots));
}

void TCompareWindow::AgentAnswered(size_t row, TFetchRecord record) {
    FReport.Answers.Agents[row] = std::move(record);
    FAnswered[row] = true;
    ++FAnsweredCount;
    FillRow(row);
    if (FAnsweredCount < FReport.Agents.size()) {
        if (!FCancelled)
            VerdictLabel->setText(QStringLiteral("Fetching: %1 of %2 agents answered…")
                                      .arg(FAnsweredCount)
                                      .arg(FReport.Agents.size()));
        return;
    }
    if (!FCancelled)
        VerdictLabel->setText(QStringLiteral("Fetching the baseline once more…"));
}

void TCompareWindow::RunEnded(TCompareReport report) {
    if (FCancelled) {
        // What a cancelled run compared means nothing: only the answers stay.
        FReport.Answers = std::move(report.Answers);
        Done(ShownText(CellWordText(TCellWord::Cancelled)), std::nullopt);
        return;
    }
    FReport = std::move(report);
    MarkDifferences();
    ShowNotes();
    // The table names each agent's difference; an inconclusive verdict
    // names why (the baseline's own access), which no cell says.
    const TVerdict verdict = FReport.Comparison.Verdict;
    QString text = ShownText((verdict == TVerdict::Inconclusive ? VerdictLine(FReport)
                                                                : VerdictLine(FReport.Comparison)) +
                             RobotsVerdictNote(FReport));
    if (PageIsDynamic(FReport.Comparison))
        text += QStringLiteral(" (") + ShownText(DynamicPageNote(FReport.Comparison)) +
                QStringLiteral(")");
    ExportButton->setEnabled(true);
    Done(text, verdict);
}

void TCompareWindow::Done(const QString &verdictText, std::optional<TVerdict> verdict) {
    VerdictLabel->setText(verdictText);
    if (verdict) {
        QPalette banner = VerdictLabel->palette();
        banner.setColor(QPalette::Window, VerdictColour(*verdict));
        // Dark text on every banner colour, whatever the desktop's theme.
        banner.setColor(QPalette::WindowText, QColor(33, 33, 33));
        VerdictLabel->setPalette(banner);
        VerdictLabel->setAutoFillBackground(true);
    }
    FRunning = false;
    FitColumns();
    ShowChanges();
    emit Finished();
}

void TCompareWindow::FitColumns() {
    Table->resizeColumnsToContents();
    int needed = 2 * Table->frameWidth();
    for (int column = 0; column < kColumnCount; ++column) {
        if ((column == kColLocation || column == kColDiffers || column == kColRobots) &&
            Table->columnWidth(column) > kLongColumnWidth)
            Table->setColumnWidth(column, kLongColumnWidth);
        needed += Table->columnWidth(column);
    }
    if (Table->verticalScrollBar()->isVisible())
        needed += Table->verticalScrollBar()->width();
    // Every column in view: a window too narrow for them grows, as far as
    // its screen allows.
    const int missing = needed - Table->width();
    if (missing > 0 && screen() != nullptr)
        resize(
            std::max(width(), std::min(width() + missing, screen()->availableGeometry().width())),
            height());
}

void TCompareWindow::FillRow(size_t row) {
    const TFetchRecord &record = FReport.Answers.Agents[row];
    const int r = static_cast<int>(row);
    auto set = [&](int column, const QString &text, const QString &tip = {}) {
        Table->item(r, column)->setText(text);
        Table->item(r, column)->setToolTip(ShownTip(tip));
    };
    if (record.Error) {
        set(kColStatus,
            FCancelled ? ShownText(CellWordText(TCellWord::Cancelled))
                       : ShownText(StatusCell(record)),
            ShownText(OneLineText(*record.Error)));
        // A cancelled fetch says nothing of the server's access.
        if (!FCancelled)
            set(kColAccess, ShownText(AccessCell(record)));
        return;
    }
    set(kColStatus, ShownText(StatusCell(record)), ShownText(record.StatusLine.value_or("")));
    set(kColAccess, ShownText(AccessCell(record)));
    set(kColLocation, ShownText(LocationCell(record)), ShownText(record.Location.value_or("")));
    set(kColHeaders, QString::number(record.Headers.size()));
    set(kColBytes, QString::number(record.BodyBytes));
    set(kColSha256, ShownText(HashCell(record)), ShownText(record.BodySha256.value_or("")));
    set(kColTime, ShownText(MillisText(record.Timing.TotalMs)));
}

void TCompareWindow::MarkDifferences() {
    const TFetchRecord &baseline = FReport.Answers.Agents[FReport.Baseline];
    const QString baselineName = ShownText(FReport.Agents[FReport.Baseline].Name);
    for (size_t row = 0; row < FReport.Agents.size(); ++row) {
        const int r = static_cast<int>(row);
        const QString differs = ShownText(DiffersCell(FReport, row));
        Table->item(r, kColDiffers)->setText(differs);
        Table->item(r, kColDiffers)->setToolTip(ShownTip(differs));
        Table->item(r, kColRobots)->setText(ShownText(RobotsCell(FReport, row)));
        if (RobotsAppliesTo(FReport, row))
            Table->item(r, kColRobots)
                ->setToolTip(ShownTip(ShownText(RobotsReason(FReport.Answers.Robots[row]))));
        if (row == FReport.Baseline || FReport.Answers.Agents[row].Error)
            continue;
        const TAgentDifference &difference = FReport.Comparison.Agents[row];
        auto mark = [&](int column, const QString &baselineValue) {
            QTableWidgetItem *item = Table->item(r, column);
            item->setBackground(DifferColour());
            item->setToolTip(
                ShownTip(QStringLiteral("Differs from %1: %2").arg(baselineName, baselineValue)));
        };
        if (difference.Access)
            mark(kColAccess, ShownText(AccessCell(baseline)));
        for (const TAnswerPart part : difference.Differs) {
            switch (part) {
            case TAnswerPart::Status:
                mark(kColStatus, ShownText(StatusCell(baseline)));
                break;
            case TAnswerPart::Location:
                mark(kColLocation, ShownText(LocationCell(baseline)));
                break;
            case TAnswerPart::Headers:
                mark(kColHeaders, QStringLiteral("%1 header line(s) changed")
                                      .arg(HeaderChangeLines(difference).size()));
                break;
            case TAnswerPart::Body:
                mark(kColBytes, QString::number(baseline.BodyBytes));
                mark(kColSha256,
                     ShownText(baseline.BodySha256 ? *baseline.BodySha256
                                                   : std::string(CellWordText(TCellWord::None))));
                break;
            default:
                // What the page says (title, text, ...) has no column of its
                // own: the differs cell names it.
                break;
            }
        }
    }
}

void TCompareWindow::ShowNotes() {
    std::string lines;
    for (const std::string &line : CompareNoteLines(FReport))
        lines += (lines.empty() ? "" : "\n") + line;
    NotesLabel->setText(ShownText(lines));
    NotesLabel->setVisible(!lines.empty());
}

void TCompareWindow::ShowChanges() {
    const QList<QTableWidgetItem *> selected = Table->selectedItems();
    if (selected.isEmpty()) {
        ChangesText->clear();
        return;
    }
    const size_t row = static_cast<size_t>(selected.front()->row());
    const TFetchRecord &record = FReport.Answers.Agents[row];
    QString text;
    if (!FAnswered[row]) {
        text = FCancelled ? ShownText(CellWordText(TCellWord::Cancelled))
                          : QStringLiteral("Fetching…");
    } else if (record.Error) {
        text = ShownText(OneLineText(*record.Error));
    } else if (FRunning || FCancelled) {
        text = QStringLiteral("Compared once every agent has answered.");
    } else if (row == FReport.Baseline) {
        text = QStringLiteral("The baseline: the other agents are compared with it.");
    } else {
        // As the verbose text report lists the agent: how it asked, then
        // what changed; then why nothing did, when nothing is listed.
        std::string lines;
        for (const std::string &line : AgentReportLines(FReport, row, true))
            lines += line + "\n";
        const TAgentDifference &difference = FReport.Comparison.Agents[row];
        if (FReport.Comparison.Verdict == TVerdict::Inconclusive)
            lines += "Not compared: the baseline got no page.";
        else if (!AgentDiffers(difference))
            lines += "No changes.";
        else if (AgentChangeLines(FReport, row).empty() && difference.Access)
            lines += "No page to compare: the answer is " +
                     std::string(AccessText(*difference.Access)) + ".";
        text = ShownText(lines);
    }
    ChangesText->setPlainText(text);
}

void TCompareWindow::Cancel() {
    if (!FRunning || FCancelled)
        return;
    FCancelled = true;
    VerdictLabel->setText(QStringLiteral("Cancelling…"));
    FRun->Cancel.Cancel();
}

bool TCompareWindow::ExportTo(const QString &path, bool json, QString &error) const {
    if (FRunning || FCancelled) {
        error = QStringLiteral("The comparison has not finished.");
        return false;
    }
    std::string text;
    if (json) {
        text = JsonLine(CompareJson(FReport)) + "\n";
    } else {
        text = CompareTsvHeader() + "\n";
        for (const std::string &row : CompareTsvRows(FReport))
            text += row + "\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.flush()) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void TCompareWindow::ExportClicked() {
    const QString jsonFilter = QStringLiteral("JSON (*.json)");
    const QString tsvFilter = QStringLiteral("TSV (*.tsv)");
    QString filter = jsonFilter;
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export comparison"), QString(),
                                     jsonFilter + ";;" + tsvFilter, &filter);
    if (path.isEmpty())
        return;
    QString error;
    if (!ExportTo(path, filter == jsonFilter && !path.endsWith(".tsv"), error))
        QMessageBox::warning(this, windowTitle(), error);
}

void TCompareWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        // The first Escape ends the fetches; once nothing runs it closes.
        if (FRunning)
            Cancel();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TCompareWindow::closeEvent(QCloseEvent *event) {
    Cancel();
    event->accept();
}
