/*
 * Pins how a Content-Encoding value becomes a list of codings, and how a coding is named in turn.
 * Letter case, blanks around items, empty items and identity make no difference, while order and
 * repeats are kept. One unknown item leaves the list empty, even when known codings stand beside
 * it.
 */
#include "coding/content_coding.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ContentCoding, ReadsTheListAsBrowsersDo) {
    struct Case {
        const char *value;
        std::vector<TIdContentCoding> codings;
        const char *unknown;
    } cases[] = {
        {"gzip", {ccGzip}, ""},
        {"x-gzip", {ccGzip}, ""},
        {"GZIP", {ccGzip}, ""},
        {"X-Gzip", {ccGzip}, ""},
        {"deflate", {ccDeflate}, ""},
        {"br", {ccBrotli}, ""},
        {"Br", {ccBrotli}, ""},
        {"zstd", {ccZstd}, ""},
        {" \tgzip \t", {ccGzip}, ""},
        {"identity", {}, ""},
        {"IDENTITY", {}, ""},
        {"", {}, ""},
        {" , ,", {}, ""},
        {"gzip, br", {ccGzip, ccBrotli}, ""},
        {"br,gzip", {ccBrotli, ccGzip}, ""},
        {"gzip,,br", {ccGzip, ccBrotli}, ""},
        {"gzip, , br", {ccGzip, ccBrotli}, ""},
        {"gzip, identity, zstd", {ccGzip, ccZstd}, ""},
        {"gzip, gzip", {ccGzip, ccGzip}, ""},
        {"compress", {}, "compress"},
        {"x-compress", {}, "x-compress"},
        {"bzip2", {}, "bzip2"},
        {"gzip;q=1", {}, "gzip;q=1"},
        {"gzip br", {}, "gzip br"},
        {"gzip, Foo ", {}, "Foo"},
        {"foo, gzip", {}, "foo"},
        {"gzip, foo, bar", {}, "foo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const TIdContentCodings parsed = ParseContentEncoding(c.value);
        EXPECT_EQ(parsed.Codings, c.codings);
        // The first unknown item is reported, trimmed but in its own letter case: "gzip, Foo "
        // gives "Foo".
        EXPECT_EQ(parsed.Unknown, c.unknown);
        // An empty list alone doesn't mean failure: "identity" yields no codings and is still
        // known.
        EXPECT_EQ(parsed.Known(), std::string(c.unknown).empty());
    }
}

TEST(ContentCoding, NamesEachCodingAsServersWriteIt) {
    EXPECT_EQ(ContentCodingName(ccGzip), "gzip");
    EXPECT_EQ(ContentCodingName(ccDeflate), "deflate");
    EXPECT_EQ(ContentCodingName(ccBrotli), "br");
    EXPECT_EQ(ContentCodingName(ccZstd), "zstd");
}
