#pragma once
// The request target as it stands on the request line. It comes from URLs
// the user typed and from Location values a server sent, and either may
// hold bytes that cannot stand there (RFC 9112 3.2, RFC 3986 2, 3.3, 3.4):
// a CR or LF would end the line early and let the rest be read as header
// lines of the server's choosing, a space would end the target, and servers
// answer other such bytes with 400 or read the target up to them.

#include <string>
#include <string_view>

// Appends target to text with exactly these bytes percent-encoded (upper-case
// hex, RFC 3986 2.1): the controls 0x00 to 0x1F, space, DEL, every byte above
// 0x7F, and '"', '<' and '>', as browsers encode them. Every other byte, "%"
// and an existing "%XX" among them, goes out as written; nothing is decoded.
void AppendRequestTarget(std::string &text, std::string_view target);

// The same as a text of its own.
std::string RequestTargetText(std::string_view target);
