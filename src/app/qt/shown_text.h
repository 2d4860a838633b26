#pragma once
// Between the client's byte strings and the window's text.

#include <QString>

#include <string>
#include <string_view>

// Server bytes are shown as UTF-8 when they are valid UTF-8 and byte for
// byte (Latin-1) otherwise, so no byte a server sent is lost from view.
QString ShownText(std::string_view bytes);

// Text for a tool tip. Qt reads a tip that looks like markup as rich text,
// so a server could style it or point it at local files; the tip is escaped
// and shows exactly the text.
QString ShownTip(const QString &text);

// What the user typed goes on the wire as UTF-8.
std::string Bytes(const QString &text);
