#pragma once
// Turns a page's bytes into UTF-8 text. Decoding never fails: a byte
// sequence that is invalid in the encoding becomes U+FFFD, as browsers show
// it, and the text goes on.

#include "page/charset.h"

#include <string>
#include <string_view>

// The text of bytes (without its byte order mark) read in charset, as UTF-8.
// The result views bytes itself when they already are that text (valid
// UTF-8, or plain ASCII in an ASCII-compatible encoding); otherwise it views
// storage, which is overwritten.
std::string_view DecodeToUtf8(std::string_view bytes, const TCharset &charset,
                              std::string &storage);

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The WHATWG UTF-8 decoder: text with every maximal invalid subsequence
// replaced by one U+FFFD, appended to out.
void AppendRepairedUtf8(std::string_view text, std::string &out);
