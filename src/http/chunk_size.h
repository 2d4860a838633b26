#pragma once
// The size line of one chunk of a chunked body.

#include <cstdint>
#include <optional>
#include <string_view>

// RFC 9112 7.1:
//   chunk-size = 1*HEXDIG
//   chunk      = chunk-size [ chunk-ext ] CRLF chunk-data CRLF
//   chunk-ext  = *( BWS ";" BWS chunk-ext-name [ BWS "=" BWS chunk-ext-val ] )
//
// What real peers send and what this reader makes of it:
//   "1a", "1A", "001a"      26 (leading zeros are allowed and common)
//   "1a;name=value"         26: extensions carry nothing this client uses
//   " 1a ", "1a\t;x"        26: blanks around the number (BWS, and padding
//                           some servers emit)
//   "1a junk"               26: the text after a blank is ignored, as it
//                           always was here
//   "", "zz", "-1", "0x1a"  none: not a size
//   "80000000" and above    none: a chunk must fit the 32-bit signed counts
//                           the connection reads with
// None means the body's end can no longer be found.
std::optional<int32_t> ParseChunkSize(std::string_view line);
