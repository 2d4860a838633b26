#pragma once
// The compare window: the comparison run of one URL (every agent at once,
// then the baseline again) on a thread of its own, so the window keeps
// drawing. A table with a row per agent fills in as the answers arrive;
// once the run has ended the cells that differ from the baseline are
// marked, the verdict stands above the table, what robots.txt says against
// what the server did under it, and the selected agent's header and page
// changes below that.

#include "app/compare/compare_fetch.h"
#include "app/compare/compare_output.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
struct TCompareRun;

class TCompareWindow : public QWidget {
    Q_OBJECT
public:
    // The table's columns.
    enum TColumn {
        kColAgent,
        kColStatus,
        kColAccess,
        kColLocation,
        kColHeaders,
        kColBytes,
        kColSha256,
        kColTime,
        kColDiffers,
        kColRobots,
        kColumnCount
    };
    // The background of a cell that differs from the baseline.
    static const QColor &DifferColour();
    // The verdict banner's background for each verdict: green for the same
    // answer to all, amber for a difference the server declares, red for
    // one it does not, grey when nothing could be told.
    static QColor VerdictColour(TVerdict verdict);

    // Starts the fetches at once; agents[0] is the baseline. settings.Cancel,
    // OnStatus and OnAnswer are the window's own.
    TCompareWindow(const std::string &url, std::vector<TAgentEntry> agents,
                   TCompareSettings settings, QWidget *parent = nullptr);
    // Cancels what still runs, without waiting for it: a thread blocked
    // where a cancel cannot reach (a name lookup) ends on its own later and
    // finds no window to tell.
    ~TCompareWindow() override;
    TCompareWindow(const TCompareWindow &) = delete;
    TCompareWindow &operator=(const TCompareWindow &) = delete;

    // The verdict, as a banner coloured by its word (VerdictColour) once
    // the run has ended; how far the run is until then.
    QLabel *VerdictLabel = nullptr;
    QTableWidget *Table = nullptr;
    // The run's notes: robots.txt disagreements, different robots.txt files,
    // the baseline's failed second fetch; hidden when there are none.
    QLabel *NotesLabel = nullptr;
    // The selected row's lines as the text report lists them (-v), or why
    // there are none.
    QPlainTextEdit *ChangesText = nullptr;
    QPushButton *ExportButton = nullptr;

    // True until every fetch has ended (also after a cancel).
    bool Running() const { return FRunning; }
    // Ends the fetches still running; their rows show "cancelled".
    void Cancel();
    // The finished comparison as one JSON line, or as TSV rows under their
    // header; false with the reason when it cannot be written.
    bool ExportTo(const QString &path, bool json, QString &error) const;
    const TCompareReport &Report() const { return FReport; }

signals:
    // Every fetch has ended, with a verdict or cancelled.
    void Finished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void StartRun();
    void AgentStatus(size_t row, const std::string &text);
    void AgentReadsRobots(size_t row);
    void AgentAnswered(size_t row, TFetchRecord record);
    void RunEnded(TCompareReport report);
    void FillRow(size_t row);
    void MarkDifferences();
    void ShowNotes();
    void ShowChanges();
    void Done(const QString &verdictText, std::optional<TVerdict> verdict);
    void FitColumns();
    void ExportClicked();

    TCompareReport FReport;
    std::vector<bool> FAnswered;
    size_t FAnsweredCount = 0;
    bool FRunning = true;
    bool FCancelled = false;
    // Shared with the run's thread, which frees it when it ends after the
    // window.
    std::shared_ptr<TCompareRun> FRun;
};
