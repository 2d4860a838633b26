#pragma once
// Request lines shown to a person or written to a file: credentials in
// them are hidden unless asked for, because output like this gets pasted
// into tickets and chats.

#include <string>
#include <string_view>

// The line as sent, except that the value of "Authorization" and
// "Proxy-Authorization" (names in any letter case) becomes its scheme and
// "****"; a value without a scheme becomes "****" alone.
std::string MaskedHeadLine(std::string_view line);
