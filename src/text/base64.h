#pragma once
// Coders that turn bytes into text and back, three bytes to four characters
// of a 64-character alphabet. TIdEncoderMIME writes the Base64 of RFC 2045 as
// one unbroken line.

#include "core/base_component.h"
#include "core/stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// RFC 2045 section 6.8.
inline constexpr std::string_view Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decode table indexed by character code (0..127); 255 marks a character
// that is not in the alphabet. Codes of 128 and above have no entry.
using TIdCharValues = std::array<uint8_t, 128>;
inline constexpr uint8_t kNoCharValue = 255;

// The Base64 decode table, built when the program starts.
extern const TIdCharValues Base64CharValues;

// A byte count that means "everything left in the stream".
inline constexpr int32_t kEncodeAll = 2147483647;

extern const char *const SUnevenSizeInEncode;
extern const char *const SUnevenSizeInDecodeToStream;
extern const char *const SInvalidCodedCharacter;

class TIdEncoder : public TIdBaseComponent {
public:
    using TIdBaseComponent::TIdBaseComponent;

    // Encodes count bytes from the source's position on (kEncodeAll: all that
    // is left); the position moves past the bytes read.
    virtual std::string Encode(TStream &source, int32_t count = kEncodeAll) = 0;
    // Encodes the bytes of text, read in place.
    std::string EncodeText(std::string_view text);

    // Creates a coder of the given class with no owner, encodes text, frees it.
    template <class TEncoderClass> static std::string EncodeOnce(std::string_view text) {
        auto encoder = std::make_unique<TEncoderClass>(nullptr);
        return encoder->EncodeText(text);
    }
};

class TIdDecoder : public TIdBaseComponent {
public:
    using TIdBaseComponent::TIdBaseComponent;

    // Decodes text and writes the bytes to destination in one write.
    virtual void DecodeToStream(std::string_view text, TStream &destination) = 0;
};

class TIdEncoder3to4 : public TIdEncoder {
public:
    using TIdEncoder::TIdEncoder;

    // Raises EIdException SUnevenSizeInEncode when count is neither
    // kEncodeAll nor a multiple of 3 (whatever the stream holds), and
    // "Coding table has fewer than 64 characters." for a coder without a table.
    std::string Encode(TStream &source, int32_t count = kEncodeAll) override;
    // Writes the four characters for the bytes b1 b2 b3 to out.
    void EncodeGroup(uint8_t b1, uint8_t b2, uint8_t b3, char *out) const;

    // The 64 characters, indexed by 6-bit value.
    const std::string &CodingTable() const { return FCodingTable; }
    // Pads the last group to four characters.
    char FillChar = 0;

protected:
    std::string FCodingTable;
};

class TIdDecoder4to3 : public TIdDecoder {
public:
    using TIdDecoder::TIdDecoder;

    // Raises EIdException SUnevenSizeInDecodeToStream when the length of
    // text is not a multiple of 4, and SInvalidCodedCharacter
    // for a character that has no value in CharValues (padding counts only in
    // the last two places of a group).
    void DecodeToStream(std::string_view text, TStream &destination) override;
    // The 24 bits of four characters c1..c4 as three bytes in out.
    void DecodeGroup(const char *in, uint8_t *out) const;

    // Fills table with the values of the alphabet's characters (their
    // 0-based positions); every other entry becomes kNoCharValue.
    static void BuildCharValues(std::string_view alphabet, TIdCharValues &table);

    // Value of each character code; set by the caller or a derived class.
    TIdCharValues CharValues{};
    // The padding character that ends the coded bytes.
    char FillChar = 0;
};

// Base64 of RFC 2045 with "=" padding, never broken into lines.
class TIdEncoderMIME : public TIdEncoder3to4 {
public:
    explicit TIdEncoderMIME(TComponent *owner = nullptr);
};
