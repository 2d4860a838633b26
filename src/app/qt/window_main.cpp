// The window program. `zentrovel [--tls] [URL]` opens the window, with URL
// in the URL box when given; --tls starts with the secure transport for
// https addresses on. --help prints the usage; a usage error ends the
// program before the window opens (exit status 2).
//
// ZENTROVEL_SCREENSHOT=FILE makes it draw itself into FILE (PNG) and end,
// after fetching the URL box's address when a URL was given; the README's
// picture is made this way (scripts/screenshot.sh).
// ZENTROVEL_COMPARE_SCREENSHOT=FILE does the same for a compare window of
// the URL, once every agent has answered, with the first differing row
// selected.

#include "app/compare/compare_output.h"
#include "app/qt/compare_window.h"
#include "app/qt/main_window.h"
#include "app/qt/shown_text.h"
#include "app/qt/window_options.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPixmap>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kExitUsage = 2;

} // namespace

int main(int argc, char **argv) {
    // Before the application: the help needs no display.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    if (AsksForWindowHelp(given)) {
        std::fputs(WindowUsage().c_str(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    TWindowOptions options;
    try {
        // Qt has taken its own options out of these.
        options = ParseWindowArguments(QApplication::arguments().mid(1));
    } catch (const EWindowUsageError &e) {
        std::fprintf(stderr, "zentrovel: %s\n%s", e.Message().c_str(), WindowUsage().c_str());
        return kExitUsage;
    }
    QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
    TForm1 form;

    if (options.Tls)
        form.SetSecureTransport(true);
    const bool fetchFirst = options.Url.has_value();
    if (fetchFirst)
        form.ComboBox1->setEditText(*options.Url);
    form.show();

    const QString shotFile = qEnvironmentVariable("ZENTROVEL_SCREENSHOT");
    if (!shotFile.isEmpty()) {
        QTimer::singleShot(0, &form, [&form, &shotFile, fetchFirst] {
            if (fetchFirst) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
                QApplication::sendEvent(form.ComboBox1, &enter);
            }
            const bool saved = form.grab().save(shotFile, "PNG");
            if (!saved)
                std::fprintf(stderr, "zentrovel: cannot write %s\n", qPrintable(shotFile));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    const QString compareShotFile = qEnvironmentVariable("ZENTROVEL_COMPARE_SCREENSHOT");
    if (!compareShotFile.isEmpty()) {
        QTimer::singleShot(0, &form, [&form, &compareShotFile] {
            TCompareWindow *window = form.CompareAgents();
            QObject::connect(window, &TCompareWindow::Finished, window, [window, &compareShotFile] {
                for (int row = 1; row < window->Table->rowCount(); ++row) {
                    const QString differs =
                        window->Table->item(row, TCompareWindow::kColDiffers)->text();
                    if (differs != ShownText(CellWordText(TCellWord::Same)) &&
                        differs != ShownText(CellWordText(TCellWord::None))) {
                        window->Table->selectRow(row);
                        break;
                    }
                }
                const bool saved = window->grab().save(compareShotFile, "PNG");
                if (!saved)
                    std::fprintf(stderr, "zentrovel: cannot write %s\n",
                                 qPrintable(compareShotFile));
                QApplication::exit(saved ? 0 : 1);
            });
        });
    }
    return QApplication::exec();
}
