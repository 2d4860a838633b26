#pragma once
// The command line of `zentrovel`, the window: read before the window opens,
// so a usage error never shows up as an address in the URL box.

#include "core/exception.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// A command line the window cannot be opened with; the message is the
// one-line reason.
class EWindowUsageError : public Exception {
public:
    using Exception::Exception;
};

struct TWindowOptions {
    bool Tls = false;           // --tls: the secure transport on from the start
    std::optional<QString> Url; // put into the URL box and fetched
};

// Whether the arguments after the program name ask for the help (-h or
// --help before any "--"). Asked before the application starts, so the
// help needs no display.
bool AsksForWindowHelp(const QStringList &args);

// Reads the arguments after the program name, once Qt has taken its own
// (-platform, -style, ...). Raises EWindowUsageError for an unknown option
// and for more than one URL; "--" ends the options.
TWindowOptions ParseWindowArguments(const QStringList &args);

// The usage text, several lines, each ended by a newline.
std::string WindowUsage();
