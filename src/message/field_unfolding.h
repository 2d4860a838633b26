#pragma once
// Obsolete line folding in received field values.

#include <string>
#include <string_view>

// The field value the text means, for the rules that interpret a value
// (framing, connection reuse, the typed fields). RFC 9112 5.2: obs-fold =
// OWS CRLF RWS, and a recipient replaces each with SP before it interprets
// the value. A fold here is a line break (CR LF, or LF alone, which RFC
// 9112 2.2 lets a recipient take as a line end) followed by at least one
// space or TAB; it becomes ONE space together with the blanks on both sides
// of it and with any fold that follows in the same run of blanks. The spaces
// and TABs around the whole value go (RFC 9110 5.5). Nothing else changes:
// blanks that touch no fold, control bytes, and a line break that no blank
// follows (so no fold) stay as received.
std::string UnfoldFieldValue(std::string_view text);
// UnfoldFieldValue(text) put into value, whose memory is reused; text must
// not lie in value.
void UnfoldFieldValueInto(std::string_view text, std::string &value);
