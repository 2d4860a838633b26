#include "app/qt/compare_window.h"

#include "app/compare/agent_comparison.h"
#include "app/fetch/fetch_command.h"
#include "app/inspect/fetch_record.h"
#include "app/qt/shown_text.h"

#include <nlohmann/json.hpp>

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// A failure's message may span lines; a cell gives it one.
QString OneLine(const std::string &text) {
    std::vector<std::string> lines;
    AddTextAreaEntry(lines, text);
    std::string joined;
    for (const std::string &line : lines)
        joined += (joined.empty() ? "" : " ") + line;
    return ShownText(joined);
}

QString Millis(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return QString::fromLatin1(text);
}

// The digits of the hash a cell shows, as the text report does.
constexpr size_t kShortHash = 12;

const char *const kCancelledCell = "cancelled";

} // namespace

// What the fetch threads of one window share with it. The threads hold it
// as long as they run, so it outlives the window when the window goes first.
struct TCompareRun {
    TFetchCancel Cancel;
    TCompareSettings Settings; // fixed before the first thread starts
    std::mutex Mutex;
    TCompareWindow *Window = nullptr; // null once the window is gone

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
    VerdictLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Table = new QTableWidget(static_cast<int>(FReport.Agents.size()), kColumnCount, this);
    Table->setObjectName("CompareTable");
    Table->setHorizontalHeaderLabels(
        {"Agent", "Status", "Location", "Headers", "Bytes", "SHA-256", "Time (ms)", "Differs"});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->horizontalHeader()->setStretchLastSection(true);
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
    layout->addWidget(Table, 3);
    layout->addWidget(new QLabel(QStringLiteral("Header changes against the baseline"), this));
    layout->addWidget(ChangesText, 2);
    layout->addWidget(ExportButton, 0, Qt::AlignRight);
    resize(820, 520);

    for (size_t row = 0; row < FReport.Agents.size(); ++row) {
        for (int column = 0; column < kColumnCount; ++column)
            Table->setItem(static_cast<int>(row), column, new QTableWidgetItem);
        QTableWidgetItem *name = Table->item(static_cast<int>(row), kColAgent);
        name->setText(ShownText(FReport.Agents[row].Name));
        name->setToolTip(ShownText(FReport.Agents[row].Text));
        Table->item(static_cast<int>(row), kColStatus)->setText(QStringLiteral("…"));
    }
    Table->item(0, kColDiffers)->setText(QStringLiteral("(baseline)"));
    VerdictLabel->setText(QStringLiteral("Fetching as %1 agents…").arg(FReport.Agents.size()));

    FRun->Settings = std::move(settings);
    FRun->Settings.Cancel = &FRun->Cancel;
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
    for (size_t row = 0; row < FReport.Agents.size(); ++row)
        StartFetch(row, false);
}

TCompareWindow::~TCompareWindow() {
    FRun->Cancel.Cancel();
    std::lock_guard lock(FRun->Mutex);
    FRun->Window = nullptr;
}

void TCompareWindow::StartFetch(size_t row, bool again) {
    // The thread touches only its own copies and the run it holds.
    std::thread([run = FRun, row, again, url = FReport.Url, agent = FReport.Agents[row]] {
        TFetchRecord record = FetchAsAgent(url, agent, run->Settings);
        run->Post([row, again, record = std::move(record)](TCompareWindow &window) {
            if (again)
                window.BaselineAgainAnswered(record);
            else
                window.AgentAnswered(row, record);
        });
    }).detach();
}

void TCompareWindow::AgentStatus(size_t row, const std::string &text) {
    if (!FAnswered[row] && !FCancelled)
        Table->item(static_cast<int>(row), kColStatus)->setText(ShownText(text));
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
    if (FCancelled) {
        Done(QStringLiteral("cancelled"));
        return;
    }
    // What changes between two identical requests is only learnt after
    // the others, as the command line does it.
    VerdictLabel->setText(QStringLiteral("Fetching the baseline once more…"));
    StartFetch(0, true);
}

void TCompareWindow::BaselineAgainAnswered(TFetchRecord record) {
    FReport.Answers.BaselineAgain = std::move(record);
    if (FCancelled) {
        Done(QStringLiteral("cancelled"));
        return;
    }
    FReport.Comparison = CompareAgentAnswers(FReport.Answers.Agents[0],
                                             FReport.Answers.BaselineAgain, FReport.Answers.Agents);
    MarkDifferences();
    QString text = QStringLiteral("verdict: ") + QString::fromStdString(FReport.Comparison.Verdict);
    if (FReport.Comparison.Verdict != kVerdictFailed && !FReport.Comparison.BaselineStable)
        text += QStringLiteral(" (the baseline's body changed between two fetches: the page is "
                               "dynamic, bodies are not compared)");
    ExportButton->setEnabled(true);
    Done(text);
}

void TCompareWindow::Done(const QString &verdictText) {
    VerdictLabel->setText(verdictText);
    FRunning = false;
    Table->resizeColumnsToContents();
    ShowChanges();
    emit Finished();
}

void TCompareWindow::FillRow(size_t row) {
    const TFetchRecord &record = FReport.Answers.Agents[row];
    const int r = static_cast<int>(row);
    auto set = [&](int column, const QString &text, const QString &tip = {}) {
        Table->item(r, column)->setText(text);
        Table->item(r, column)->setToolTip(tip);
    };
    if (record.Error) {
        set(kColStatus, FCancelled ? QString::fromLatin1(kCancelledCell) : QStringLiteral("failed"),
            OneLine(*record.Error));
        return;
    }
    set(kColStatus, record.Status ? QString::number(*record.Status) : QStringLiteral("-"),
        ShownText(record.StatusLine.value_or("")));
    set(kColLocation, ShownText(record.Location.value_or("-")));
    set(kColHeaders, QString::number(record.Headers.size()));
    set(kColBytes, QString::number(record.BodyBytes));
    set(kColSha256,
        record.BodySha256 ? ShownText(record.BodySha256->substr(0, kShortHash))
                          : QStringLiteral("-"),
        ShownText(record.BodySha256.value_or("")));
    set(kColTime, Millis(record.Timing.TotalMs));
}

void TCompareWindow::MarkDifferences() {
    const TFetchRecord &baseline = FReport.Answers.Agents[0];
    const QString baselineName = ShownText(FReport.Agents[0].Name);
    for (size_t row = 1; row < FReport.Agents.size(); ++row) {
        const int r = static_cast<int>(row);
        const TAgentDifference &difference = FReport.Comparison.Agents[row];
        if (FReport.Answers.Agents[row].Error) {
            Table->item(r, kColDiffers)->setText(QStringLiteral("-"));
            continue;
        }
        QString words;
        for (const std::string &word : difference.Differs)
            words += (words.isEmpty() ? "" : ",") + QString::fromStdString(word);
        Table->item(r, kColDiffers)->setText(words.isEmpty() ? QStringLiteral("same") : words);
        auto mark = [&](int column, const QString &baselineValue) {
            QTableWidgetItem *item = Table->item(r, column);
            item->setBackground(DifferColour());
            item->setToolTip(
                QStringLiteral("Differs from %1: %2").arg(baselineName, baselineValue));
        };
        for (const std::string &word : difference.Differs) {
            if (word == "status") {
                mark(kColStatus,
                     baseline.Status ? QString::number(*baseline.Status) : QStringLiteral("-"));
            } else if (word == "location") {
                mark(kColLocation, ShownText(baseline.Location.value_or("-")));
            } else if (word == "headers") {
                const size_t changes = HeaderChangeLines(difference).size();
                mark(kColHeaders, QStringLiteral("%1 header line(s) changed").arg(changes));
            } else if (word == "body") {
                mark(kColBytes, QString::number(baseline.BodyBytes));
                mark(kColSha256, ShownText(baseline.BodySha256.value_or("-")));
            }
        }
    }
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
        text = FCancelled ? QString::fromLatin1(kCancelledCell) : QStringLiteral("Fetching…");
    } else if (record.Error) {
        text = OneLine(*record.Error);
    } else if (FRunning || FCancelled) {
        text = QStringLiteral("Compared once every agent has answered.");
    } else if (row == FReport.Baseline) {
        text = QStringLiteral("The baseline: the other agents are compared with it.");
    } else {
        std::string lines;
        for (const std::string &line : HeaderChangeLines(FReport.Comparison.Agents[row]))
            lines += line + "\n";
        text = lines.empty() ? QStringLiteral("No header changes.") : ShownText(lines);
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
