/*
 * Checks base64 coding in both directions, with the expected text written out wherever it is
 * short. Bytes go through TIdEncoderMIME, either as a string or from a stream, and come back
 * through the Decode helper, which sets up a TIdDecoder4to3 for the same alphabet. Failures arrive
 * as EIdException, and the tests compare the exact message through MessageOf.
 */
#include "text/base64.h"

#include "core/id_exceptions.h"
#include "support/exception_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A stream without an address to read in place, so Encode takes its bytes
// through Read.
class TPlainStream : public TStream {
public:
    explicit TPlainStream(std::string data) : FInner(std::move(data)) {}
    int64_t Read(void *buffer, int64_t count) override { return FInner.Read(buffer, count); }
    int64_t Write(const void *buffer, int64_t count) override {
        return FInner.Write(buffer, count);
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        return FInner.Seek(offset, origin);
    }
    void SetSize(int64_t size) override { FInner.SetSize(size); }

private:
    // Holds both the bytes and the position, since every override forwards here.
    TStringStream FInner;
};

// The value table and the fill character must be set before DecodeToStream runs. Exceptions pass
// through to the caller, which the rejection test relies on.
std::string Decode(std::string_view text) {
    TIdDecoder4to3 decoder;
    TIdDecoder4to3::BuildCharValues(Base64Alphabet, decoder.CharValues);
    decoder.FillChar = '=';
    TStringStream out;
    decoder.DecodeToStream(text, out);
    return out.DataString();
}

} // namespace

TEST(Base64, EncodesWithPaddingByLength) {
    // RFC 4648 section 10 test vectors, plus bytes that use every bit.
    struct Case {
        // A std::string, because one row starts with a NUL byte that would end a plain C string.
        // In the last row FB FF splits into 62, 63 and 60, giving "+/8" and one "=".
        std::string text;
        const char *coded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {std::string("\x00\xff\xfe", 3), "AP/+"},
        {std::string("\xfb\xff", 2), "+/8="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.coded);
        EXPECT_EQ(TIdEncoder::EncodeOnce<TIdEncoderMIME>(c.text), c.coded);
        EXPECT_EQ(Decode(c.coded), c.text);
    }
}

TEST(Base64, LongInputIsOneUnbrokenLine) {
    std::string text(100000, '\0');
    // Multiplying by 7 steps through all 256 byte values before repeating, so no byte value is
    // left out.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 7);
    const std::string coded = TIdEncoder::EncodeOnce<TIdEncoderMIME>(text);
    // Each started group of three bytes costs four characters: 100002 / 3 * 4 = 133336 for 100000
    // bytes.
    EXPECT_EQ(coded.size(), (text.size() + 2) / 3 * 4);
    EXPECT_EQ(coded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Decode(coded), text);

    // The same bytes read through a stream without an address, in steps.
    TPlainStream stream(text);
    TIdEncoderMIME encoder;
    EXPECT_EQ(encoder.Encode(stream), coded);
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(text.size()));
}

TEST(Base64, EncodeReadsFromThePositionAndCountsOnlyWholeGroups) {
    TIdEncoderMIME encoder;
    EXPECT_EQ(encoder.CodingTable(), Base64Alphabet);
    EXPECT_EQ(encoder.FillChar, '=');

    TStringStream stream("xxfoobar");
    stream.SetPosition(2);
    // Reading starts at the current position, so this takes "foo" and stops at 5. The next call,
    // without a count, takes "bar" up to the end.
    EXPECT_EQ(encoder.Encode(stream, 3), "Zm9v");
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_EQ(encoder.Encode(stream), "YmFy");
    EXPECT_EQ(stream.Position(), 8);
    EXPECT_EQ(encoder.Encode(stream), "");

    // The count asked for is checked, not what the stream holds.
    TStringStream four("abcd");
    EXPECT_EQ(MessageOf<EIdException>([&] { encoder.Encode(four, 4); }), "Uneven size in Encode.");
    // The count is refused before any byte is read, so the stream can still be encoded from its
    // start. Without a count, four bytes are fine and end in padding.
    EXPECT_EQ(four.Position(), 0);
    EXPECT_EQ(encoder.Encode(four), "YWJjZA==");

    // A count beyond what is left encodes what is left.
    TStringStream two("ab");
    EXPECT_EQ(encoder.Encode(two, 6), "YWI=");
}

TEST(Base64, DecodingRejectsWhatIsNotBase64) {
    EXPECT_EQ(MessageOf<EIdException>([] { Decode("Zm9vY"); }), "Uneven size in DecodeToStream.");
    // Every text is four characters long, so it passes the length check and fails on a character
    // instead.
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {"outside the alphabet", "Zm9*"}, {"byte above 127", "Zm9\xc3"},
        {"NUL", std::string("Zm\0v", 4)}, {"padding first", "=m9v"},
        {"padding second", "Z==="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageOf<EIdException>([&] { Decode(c.text); }),
                  "Invalid character in DecodeToStream.");
    }
    TStringStream out;
    TIdDecoder4to3 decoder;
    TIdDecoder4to3::BuildCharValues(Base64Alphabet, decoder.CharValues);
    decoder.DecodeToStream("", out);
    EXPECT_EQ(out.Size(), 0);
}

TEST(Base64, DecodeTableHoldsTheAlphabetPositions) {
    // 255 marks characters without a value. The padding sign is among them, so it has to be
    // recognised through FillChar and not through this table.
    EXPECT_EQ(Base64CharValues['A'], 0);
    EXPECT_EQ(Base64CharValues['z'], 51);
    EXPECT_EQ(Base64CharValues['+'], 62);
    EXPECT_EQ(Base64CharValues['/'], 63);
    EXPECT_EQ(Base64CharValues['='], 255);
    EXPECT_EQ(Base64CharValues[0], 255);
}

TEST(Base64, CoderWithoutATableRefusesToEncode) {
    TIdEncoder3to4 bare;
    EXPECT_EQ(MessageOf<EIdException>([&] { bare.EncodeText("abc"); }),
              "Coding table has fewer than 64 characters.");
}
