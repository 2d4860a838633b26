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
