/*
 * Turns the window's arguments into a TWindowOptions or a usage error. Help is looked for by a
 * scan of its own that raises no usage error, so --help wins even beside an unknown option. The
 * parse passes over help words instead of refusing them, and both loops stop seeing options at
 * "--".
 */
#include "app/qt/window_options.h"

#include "app/qt/shown_text.h"
#include "core/text.h"

namespace {

const char *const SWindowUnknownOption = "unknown option '%s'";
const char *const SWindowOneUrl = "give at most one URL";

const char *const kWindowUsage =
    "usage: zentrovel [--tls] [URL]\n"
    "Opens the window, with URL in the URL box, fetched at once, when given.\n"
    "  --tls       start with the secure transport for https:// addresses on\n"
    "  -h, --help  print this help\n"
    "Qt's own options (-platform, -style, ...) are taken as well.\n";

bool IsHelp(const QString &arg) {
    return arg == QStringLiteral("-h") || arg == QStringLiteral("--help");
}

} // namespace

bool AsksForWindowHelp(const QStringList &args) {
    for (const QString &arg : args) {
        if (arg == QStringLiteral("--"))
            return false;
        if (IsHelp(arg))
            return true;
    }
    return false;
}

TWindowOptions ParseWindowArguments(const QStringList &args) {
    TWindowOptions options;
    bool optionsEnded = false;
    for (const QString &arg : args) {
        // Only the first "--" is dropped; a second one reaches the last branch and becomes the
        // URL.
        if (!optionsEnded && arg == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg == QStringLiteral("--tls")) {
            options.Tls = true;
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && !IsHelp(arg)) {
            throw EWindowUsageError(Format(SWindowUnknownOption, Bytes(arg).c_str()));
        } else if (optionsEnded || !IsHelp(arg)) {
            // Tests whether a URL was set, not its text, so an empty argument counts: "" followed
            // by "a" is refused.
            if (options.Url)
                throw EWindowUsageError(SWindowOneUrl);
            options.Url = arg;
        }
    }
    return options;
}

std::string WindowUsage() {
    return kWindowUsage;
}
