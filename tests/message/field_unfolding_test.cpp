#include "message/field_unfolding.h"

#include <gtest/gtest.h>

// RFC 9112 5.2: each obs-fold (OWS CRLF RWS) reads as one space; RFC 9110
// 5.5: the spaces and TABs around a value are no part of it.
TEST(FieldUnfolding, EachFoldIsOneSpace) {
    struct Case {
        const char *name;
        std::string_view text;
        std::string_view value;
    } cases[] = {
        {"no fold", "2", "2"},
        {"blanks around the value", " \t2 \t", "2"},
        {"empty", "", ""},
        {"fold before the value", "\r\n 2", "2"},
        {"LF alone with a TAB", "\n\t2", "2"},
        {"fold after the value", "2\r\n ", "2"},
        {"only blanks and folds", " \r\n \t", ""},
        {"fold inside a length leaves a space", "1\r\n 0", "1 0"},
        {"blanks on both sides of a fold", "1 \t\r\n \t0", "1 0"},
        {"two folds in one run", "a\r\n \r\n\tb", "a b"},
        {"folded list of codings", "gzip,\r\n chunked", "gzip, chunked"},
        {"folded connection options", "keep-alive\r\n\t, close", "keep-alive , close"},
        {"blanks that touch no fold stay", "a  b\r\n c", "a  b c"},
        {"control bytes stay", "2\x01\r\n \x01", "2\x01 \x01"},
        // A line break without a blank after it would end the field on the
        // wire: it is no fold, and stays to make the value invalid.
        {"line break without a blank", "1\r\n0", "1\r\n0"},
        {"line break at the end", "2\r\n", "2\r\n"},
        {"bare CR before a blank", "1\r 0", "1\r 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnfoldFieldValue(c.text), c.value);
        std::string reused = "old text";
        UnfoldFieldValueInto(c.text, reused);
        EXPECT_EQ(reused, c.value);
    }
}
