#pragma once
// Between the client's byte strings and the window's text.

#include <QString>

#include <string>
#include <string_view>

// Server bytes are shown as UTF-8 when they are valid UTF-8 and byte for
// byte (Latin-1) otherwise, so no byte a server sent is lost from view.
QString ShownText(std::string_view bytes);

// What the user typed goes on the wire as UTF-8.
std::string Bytes(const QString &text);
