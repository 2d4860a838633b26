#include "http/body_framing.h"

#include <gtest/gtest.h>

TEST(BodyFraming, FollowsTheRuleInItsOrder) {
    struct Case {
        const char *name;
        TIdFramingFacts facts;
        TIdBodyFraming framing;
    } cases[] = {
        {"sized", {hmGet, 200, "", 10, true}, bfLength},
        {"length zero", {hmGet, 200, "", 0, true}, bfNone},
        {"no length", {hmGet, 200, "", -1, false}, bfUntilClose},
        {"chunked", {hmGet, 200, "chunked", -1, false}, bfChunked},
        {"chunked in capitals", {hmGet, 200, "Chunked", -1, false}, bfChunked},
        {"chunked after another coding", {hmGet, 200, "gzip, chunked", -1, false}, bfChunked},
        {"chunked wins over a length", {hmGet, 200, "chunked", 10, true}, bfChunked},
        {"chunked wins over a zero length", {hmGet, 200, "chunked", 0, true}, bfChunked},
        {"a word that only contains chunked", {hmGet, 200, "notchunked", 10, true}, bfUntilClose},
        {"HEAD with a length", {hmHead, 200, "", 10, true}, bfNone},
        {"HEAD chunked", {hmHead, 200, "chunked", -1, false}, bfNone},
        {"100 Continue", {hmGet, 100, "", -1, false}, bfNone},
        {"101 with a length", {hmGet, 101, "", 10, true}, bfNone},
        {"199", {hmGet, 199, "", -1, false}, bfNone},
        {"204 with a length", {hmGet, 204, "", 10, true}, bfNone},
        {"304 with a length", {hmGet, 304, "", 10, true}, bfNone},
        {"404 sized", {hmGet, 404, "", 5, true}, bfLength},
        {"no code at all", {hmGet, -1, "", -1, false}, bfUntilClose},
        {"POST answer chunked", {hmPost, 201, "chunked", -1, false}, bfChunked},
        // Chunked frames the body only as the final coding of all the lines
        // together; otherwise the body runs until the close, whatever the
        // length says.
        {"a coding after chunked", {hmGet, 200, "chunked, gzip", 10, true}, bfUntilClose},
        {"lines chunked and identity", {hmGet, 200, "chunked, identity", -1, false}, bfUntilClose},
        {"lines gzip and chunked", {hmGet, 200, "gzip, chunked", -1, false}, bfChunked},
        {"gzip alone with a length", {hmGet, 200, "gzip", 10, true}, bfUntilClose},
        {"empty list items around chunked", {hmGet, 200, " , chunked , ", -1, false}, bfChunked},
        {"an empty coding list is none", {hmGet, 200, " , ", 10, true}, bfLength},
        // RFC 9112 6.3 (5): lengths that give no one length frame nothing,
        // unless a coding frames the body first or there is no body at all.
        {"invalid length", {hmGet, 200, "", -1, false, true}, bfInvalidLength},
        {"invalid length read as a number", {hmGet, 200, "", 5, true, true}, bfInvalidLength},
        {"chunked wins over an invalid length",
         {hmGet, 200, "chunked", -1, false, true},
         bfChunked},
        {"HEAD with an invalid length", {hmHead, 200, "", -1, false, true}, bfNone},
        {"304 with an invalid length", {hmGet, 304, "", -1, false, true}, bfNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecideFraming(c.facts), c.framing);
    }
}

TEST(BodyFraming, ChunkedIsATokenOfTheCodingList) {
    struct Case {
        const char *value;
        bool chunked;
    } cases[] = {
        {"chunked", true},      {"CHUNKED", true},     {" chunked ", true},
        {"gzip,chunked", true}, {"chunked;x=1", true}, {"", false},
        {"gzip", false},        {"chunkedx", false},   {"x-chunked", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HasChunkedCoding(c.value), c.chunked);
    }
}

TEST(BodyFraming, ChunkedMustBeTheFinalCoding) {
    struct Case {
        const char *value;
        bool final;
    } cases[] = {
        {"chunked", true},   {"gzip, chunked", true},  {"chunked;x=1", true},
        {"chunked, ", true}, {"chunked, gzip", false}, {"chunked, identity", false},
        {"", false},         {"chunkedx", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FinalCodingIsChunked(c.value), c.final);
    }
}

// RFC 9110 8.6: a list of one repeated decimal value is that value; any
// other list is no length at all.
TEST(BodyFraming, RepeatedLengthInAList) {
    struct Case {
        const char *value;
        std::optional<int32_t> length;
    } cases[] = {
        {"2,2", 2},
        {"2, 2 ,2", 2},
        {"0,0", 0},
        {"2", std::nullopt},
        {"2,3", std::nullopt},
        {"2,", std::nullopt},
        {"2,x", std::nullopt},
        {"+2,+2", std::nullopt},
        {"0x2,0x2", std::nullopt},
        {"4294967298,4294967298", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RepeatedListedLength(c.value), c.length);
    }
}

// RFC 9110 8.6: Content-Length = 1*DIGIT; a list of one repeated value
// counts as that value, and every line must give the same length.
TEST(BodyFraming, ContentLengthsAgree) {
    struct Case {
        const char *name;
        std::vector<std::string_view> values;
        bool agree;
    } cases[] = {
        {"one value", {"5"}, true},
        {"zero", {"0"}, true},
        {"leading zeros", {"005", "5"}, true},
        {"a repeated list", {"5, 5"}, true},
        {"a repeated list and a line", {"5,5", "5"}, true},
        {"beyond 32 bits, digits all the same", {"4294967301"}, true},
        {"empty", {""}, false},
        {"negative", {"-1"}, false},
        {"a sign", {"+5"}, false},
        {"junk after the digits", {"5 abc"}, false},
        {"blanks inside", {"5 0"}, false},
        {"hex", {"0x5"}, false},
        {"a control byte", {"5\x01"}, false},
        {"a list of differing values", {"5, 6"}, false},
        {"lines that differ", {"5", "6"}, false},
        {"a good line and a bad one", {"5", "x"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContentLengthsAgree(c.values), c.agree);
    }
}
