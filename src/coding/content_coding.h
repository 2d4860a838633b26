#pragma once
// The content codings a Content-Encoding value lists, read as a browser
// reads them.

#include <string>
#include <string_view>
#include <vector>

// The codings this system decodes. identity is none of them: it changes
// nothing and is left out of every list.
enum TIdContentCoding { ccGzip, ccDeflate, ccBrotli, ccZstd };

// The coding's name as a server writes it ("gzip", "deflate", "br", "zstd").
std::string_view ContentCodingName(TIdContentCoding coding);

// What a Content-Encoding value asks the recipient to undo.
struct TIdContentCodings {
    // In the order listed, which is the order the server applied them: the
    // last one listed is undone first. Empty when Unknown is set.
    std::vector<TIdContentCoding> Codings;
    // The first coding listed that this system does not decode, trimmed but
    // otherwise as written; empty when every one is known. A body under
    // such a coding cannot be decoded at all, whatever else is listed.
    std::string Unknown;

    bool Known() const { return Unknown.empty(); }
};

// RFC 9110 8.4:
//   Content-Encoding = #content-coding
//   content-coding   = token
//
// What servers send and what this reader makes of it:
//   "gzip", "GZip", " gzip "     gzip: names ignore case (8.4.1), blanks
//                                around an element are optional whitespace
//   "x-gzip"                     gzip (8.4.1.3 keeps the alias)
//   "deflate", "br", "zstd"      deflate, br, zstd
//   "identity", ""               nothing to undo
//   "gzip, br"                   gzip then br were applied: br is undone first
//   "gzip,,br", "gzip, ,br"      gzip, br: a list recipient skips empty
//                                elements (5.6.1)
//   "compress", "x-compress"     unknown: no browser decodes LZW
//   "gzip;q=1", "gzip br", "bz"  unknown, as written: not one known token
TIdContentCodings ParseContentEncoding(std::string_view value);
