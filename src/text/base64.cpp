/*
 * Turns bytes into text of four characters per three bytes, and back again. Encoding text wraps it
 * in a stream and passes it to Encode, which sizes the result once and fills it group by group
 * through EncodeGroup. Decoding runs the other way through a reverse table that BuildCharValues
 * derives from the alphabet. The decoder collects all its output before writing, so an invalid
 * character raises with the destination still untouched.
 */
#include "text/base64.h"

#include "core/id_exceptions.h"
#include "core/read_memory_stream.h"

#include <algorithm>
#include <vector>

const char *const SUnevenSizeInEncode = "Uneven size in Encode.";
const char *const SUnevenSizeInDecodeToStream = "Uneven size in DecodeToStream.";
const char *const SInvalidCodedCharacter = "Invalid character in DecodeToStream.";
const char *const SShortCodingTable = "Coding table has fewer than 64 characters.";

const TIdCharValues Base64CharValues = [] {
    TIdCharValues table;
    TIdDecoder4to3::BuildCharValues(Base64Alphabet, table);
    return table;
}();

namespace {
// Bytes read per step from a stream whose memory cannot be reached; a
// multiple of 3 so that only the last step can end in a short group.
constexpr int64_t kEncodeChunk = 3 * 16384;
} // namespace

std::string TIdEncoder::EncodeText(std::string_view text) {
    TIdReadMemoryStream stream;
    AttachBuffer(stream, text.data(), static_cast<int64_t>(text.size()));
    return Encode(stream);
}

// Splits 24 bits into four 6-bit indexes: bytes 77, 97, 110 give 19, 22, 5, 46. The table is
// indexed unchecked, so Encode tests its length first.
void TIdEncoder3to4::EncodeGroup(uint8_t b1, uint8_t b2, uint8_t b3, char *out) const {
    const char *table = FCodingTable.data();
    out[0] = table[b1 >> 2];
    out[1] = table[((b1 & 3) << 4) | (b2 >> 4)];
    out[2] = table[((b2 & 15) << 2) | (b3 >> 6)];
    out[3] = table[b3 & 63];
}

std::string TIdEncoder3to4::Encode(TStream &source, int32_t count) {
    // An explicit count must be a multiple of 3, so that separately coded pieces can be joined
    // without padding between them. A negative count other than kEncodeAll passes here and is
    // clamped to 0 below.
    if (count != kEncodeAll && count % 3 > 0)
        throw EIdException(SUnevenSizeInEncode);
    // A coder without a full table would index past it.
    if (FCodingTable.size() < 64)
        throw EIdException(SShortCodingTable);

    int64_t n = std::max<int64_t>(source.Size() - source.Position(), 0);
    if (count != kEncodeAll && count < n)
        n = std::max<int32_t>(count, 0);
    if (n == 0)
        return {};

    // Rounds up to whole groups: 4 bytes need 8 characters. The string must not be resized later,
    // because out points into it across all blocks.
    std::string result(static_cast<size_t>((n + 2) / 3 * 4), '\0');
    char *out = result.data();
    auto encodeBlock = [&](const uint8_t *in, int64_t len) {
        int64_t i = 0;
        for (; i + 3 <= len; i += 3, out += 4)
            EncodeGroup(in[i], in[i + 1], in[i + 2], out);
        const int64_t left = len - i;
        if (left > 0) {
            // Absent bytes count as zero. One byte left yields two characters and two fills, two
            // bytes yield three and one.
            EncodeGroup(in[i], left > 1 ? in[i + 1] : 0, 0, out);
            out[3] = FillChar;
            if (left == 1)
                out[2] = FillChar;
            out += 4;
        }
    };

    // A memory stream is coded in place, without copying the bytes out.
    if (auto *memory = dynamic_cast<TCustomMemoryStream *>(&source)) {
        const int64_t pos = memory->Position();
        encodeBlock(reinterpret_cast<const uint8_t *>(memory->Memory()) + pos, n);
        // Coding in place does not move the stream, so this leaves the position where reading
        // would have.
        memory->Seek(n, soCurrent);
        return result;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(n, kEncodeChunk)));
    while (n > 0) {
        const int64_t step = std::min<int64_t>(n, static_cast<int64_t>(buffer.size()));
        source.ReadBuffer(buffer.data(), step);
        encodeBlock(buffer.data(), step);
        n -= step;
    }
    return result;
}

// A repeated character keeps its last index. One beyond the table is skipped but still uses up its
// index.
void TIdDecoder4to3::BuildCharValues(std::string_view alphabet, TIdCharValues &table) {
    table.fill(kNoCharValue);
    for (size_t i = 0; i < alphabet.size(); ++i) {
        const auto code = static_cast<uint8_t>(alphabet[i]);
        if (code < table.size())
            table[code] = static_cast<uint8_t>(i);
    }
}

void TIdDecoder4to3::DecodeGroup(const char *in, uint8_t *out) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const auto code = static_cast<uint8_t>(in[i]);
        // Padding may stand only in the last two places; it carries no bits
        // and the caller drops the bytes it covers.
        uint32_t value = code < CharValues.size() ? CharValues[code] : kNoCharValue;
        if (i >= 2 && in[i] == FillChar)
            value = 0;
        if (value > 63)
            throw EIdException(SInvalidCodedCharacter);
        v = (v << 6) | value;
    }
    out[0] = static_cast<uint8_t>(v >> 16);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v);
}

void TIdDecoder4to3::DecodeToStream(std::string_view text, TStream &destination) {
    if (text.size() % 4 > 0)
        throw EIdException(SUnevenSizeInDecodeToStream);
    if (text.empty())
        return;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint8_t group[3];
    for (size_t i = 0; i < text.size(); i += 4) {
        const char *in = text.data() + i;
        DecodeGroup(in, group);
        // The first fill character decides how many bytes are real: two characters carry one byte,
        // three carry two.
        const size_t keep = in[2] == FillChar ? 1 : (in[3] == FillChar ? 2 : 3);
        bytes.insert(bytes.end(), group, group + keep);
    }
    destination.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

TIdEncoderMIME::TIdEncoderMIME(TComponent *owner) : TIdEncoder3to4(owner) {
    // Encode refuses a table shorter than 64 characters, so a coder has to set it before use.
    FCodingTable = std::string(Base64Alphabet);
    FillChar = '=';
}
