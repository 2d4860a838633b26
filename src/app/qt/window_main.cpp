// The window program. `zentrovel [--tls] [URL]` opens the window, with URL
// in the URL box when given; --tls starts with the secure transport for
// https addresses on.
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

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPixmap>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
    TForm1 form;

    QStringList args = QApplication::arguments();
    if (args.removeAll(QStringLiteral("--tls")) > 0)
        form.SetSecureTransport(true);
    const bool fetchFirst = args.size() > 1;
    if (fetchFirst)
        form.ComboBox1->setEditText(args.at(1));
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
