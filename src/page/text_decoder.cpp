#include "page/text_decoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

bool IsAscii(std::string_view bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < n; ++i)
        if (p[i] & 0x80)
            return false;
    return true;
}

void AppendCodePoint(uint32_t cp, std::string &out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the well-formed sequence at the start of p (Unicode 15
// table 3-7), or 0 when it is not one.
size_t SequenceLength(const unsigned char *p, size_t n) {
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return n >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (n < 3)
            return 0;
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && (p[2] & 0xC0) == 0x80 ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (n < 4)
            return 0;
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80 ? 4 : 0;
    }
    return 0;
}

// The windows-125x code pages leave a few bytes of 0x80..0x9F unassigned;
// the standard's tables (and browsers) read each as the C1 control of the
// same value, where iconv calls it invalid.
bool UnassignedIsC1(const TCharset &charset) {
    return charset.Name.starts_with("windows-125");
}

// What each byte from 0x80 up decodes to in a single-byte encoding, in UTF-8.
struct TByteTable {
    char Utf8[128][3];
    unsigned char Length[128];
};

// The table of a single-byte encoding, filled by iconv the first time it is
// asked for: a page is then decoded by lookup rather than by a call per
// character. A byte iconv does not map is U+FFFD (or its C1 control, as
// above).
const TByteTable &SingleByteTable(const TCharset &charset) {
    static std::mutex lock;
    static std::map<std::string_view, std::unique_ptr<TByteTable>> tables;
    const std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<TByteTable> &table = tables[charset.Name];
    if (table)
        return *table;
    table = std::make_unique<TByteTable>();
    const iconv_t cd = iconv_open("UTF-8", std::string(charset.IconvName).c_str());
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        std::string utf8;
        char in = static_cast<char>(b);
        char out[8];
        char *inPtr = &in, *outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        // A converter that composes (windows-1258's) holds a letter back
        // until the flush.
        const bool mapped =
            cd != reinterpret_cast<iconv_t>(-1) &&
            iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
        if (mapped && outPtr > out && outPtr - out <= 3)
            utf8.assign(out, outPtr);
        else if (b <= 0x9F && UnassignedIsC1(charset))
            AppendCodePoint(b, utf8);
        else
            utf8 = kReplacementChar;
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::memcpy(table->Utf8[b - 0x80], utf8.data(), utf8.size());
        table->Length[b - 0x80] = static_cast<unsigned char>(utf8.size());
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    return *table;
}

void DecodeSingleByte(std::string_view bytes, const TCharset &charset, std::string &out) {
    const TByteTable &table = SingleByteTable(charset);
    // At most three bytes of UTF-8 per byte; written in place, then trimmed.
    out.resize(bytes.size() * 3);
    char *to = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *to++ = c;
            continue;
        }
        const unsigned i = b - 0x80u;
        std::memcpy(to, table.Utf8[i], 3);
        to += table.Length[i];
    }
    out.resize(static_cast<size_t>(to - out.data()));
}

void DecodeUserDefined(std::string_view bytes, std::string &out) {
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendCodePoint(b < 0x80 ? b : 0xF780 + (b - 0x80), out);
    }
}

// Closes an iconv descriptor when the decoding ends, whichever way.
struct TIconvCloser {
    iconv_t Cd;
    ~TIconvCloser() {
        if (Cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(Cd);
    }
};

void DecodeWithIconv(std::string_view bytes, const TCharset &charset, std::string &out) {
    const TIconvCloser closer{iconv_open("UTF-8", std::string(charset.IconvName).c_str())};
    if (closer.Cd == reinterpret_cast<iconv_t>(-1)) {
        // A C library without this table: ASCII stays readable, the rest is
        // shown as undecodable rather than guessed.
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80 && charset.AsciiCompatible)
                out += c;
            else
                out += kReplacementChar;
        }
        return;
    }
    const size_t unit = IsUtf16(charset) ? 2 : 1;
    // Room for the common case in one go: two bytes of CJK become three.
    out.resize(bytes.size() * 2 + 16);
    size_t used = 0;
    auto room = [&](size_t need) {
        if (out.size() - used < need)
            out.resize(std::max(out.size() * 2, used + need));
    };
    auto put = [&](std::string_view text) {
        room(text.size());
        std::memcpy(out.data() + used, text.data(), text.size());
        used += text.size();
    };
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char *to = out.data() + used;
        size_t toLeft = out.size() - used;
        const size_t r = iconv(closer.Cd, &in, &inLeft, &to, &toLeft);
        const int error = errno;
        used = static_cast<size_t>(to - out.data());
        if (r != static_cast<size_t>(-1))
            break;
        if (error == E2BIG) {
            room(inLeft * 2 + 64);
            continue;
        }
        // An invalid sequence (EILSEQ) or one cut off by the end (EINVAL):
        // one replacement, and the next unit is read afresh.
        const auto b = static_cast<unsigned char>(*in);
        if (unit == 1 && b >= 0x80 && b <= 0x9F && UnassignedIsC1(charset)) {
            std::string c1;
            AppendCodePoint(b, c1);
            put(c1);
        } else {
            put(kReplacementChar);
        }
        if (error != EILSEQ)
            break;
        const size_t skip = std::min(unit, inLeft);
        in += skip;
        inLeft -= skip;
    }
    // A stateful encoding may owe output for its final shift state.
    for (;;) {
        room(64);
        char *to = out.data() + used;
        size_t toLeft = out.size() - used;
        const size_t r = iconv(closer.Cd, nullptr, nullptr, &to, &toLeft);
        const int error = errno;
        used = static_cast<size_t>(to - out.data());
        if (r != static_cast<size_t>(-1) || error != E2BIG)
            break;
    }
    out.resize(used);
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const size_t len = SequenceLength(p + i, n - i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

void AppendRepairedUtf8(std::string_view text, std::string &out) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const size_t len = SequenceLength(p + i, n - i);
        if (len > 0) {
            out.append(text.data() + i, len);
            i += len;
            continue;
        }
        // The maximal subpart of an ill-formed sequence is the lead byte and
        // every following byte that could still continue it (WHATWG UTF-8
        // decoder); it becomes one U+FFFD.
        const unsigned char b = p[i];
        size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        }
        size_t j = i + 1;
        for (size_t k = 0; k < need && j < n; ++k, ++j) {
            const unsigned char c = p[j];
            if (c < lo || c > hi)
                break;
            lo = 0x80;
            hi = 0xBF;
        }
        out += kReplacementChar;
        i = j;
    }
}

std::string_view DecodeToUtf8(std::string_view bytes, const TCharset &charset,
                              std::string &storage) {
    storage.clear();
    if (IsReplacement(charset)) {
        // The encodings that can smuggle markup past a filter decode to a
        // single U+FFFD, whatever the bytes.
        if (!bytes.empty())
            storage = kReplacementChar;
        return storage;
    }
    if (charset.AsciiCompatible && IsAscii(bytes))
        return bytes;
    if (charset.IconvName.empty() && !IsUserDefined(charset)) {
        if (IsValidUtf8(bytes))
            return bytes;
        storage.reserve(bytes.size() + 16);
        AppendRepairedUtf8(bytes, storage);
        return storage;
    }
    if (IsUserDefined(charset)) {
        DecodeUserDefined(bytes, storage);
        return storage;
    }
    if (charset.SingleByte) {
        DecodeSingleByte(bytes, charset, storage);
        return storage;
    }
    DecodeWithIconv(bytes, charset, storage);
    // iconv's own output is UTF-8 already; a table that lets something odd
    // through must not hand the parser malformed text.
    if (!IsValidUtf8(storage)) {
        std::string repaired;
        AppendRepairedUtf8(storage, repaired);
        storage.swap(repaired);
    }
    return storage;
}
