#include "core/exception.h"
#include "core/text.h"

#include "support/exception_text.h"

#include <gtest/gtest.h>

TEST(IntegerRule, ReadsTheFormsItAllowsAndNothingElse) {
    struct Case {
        const char *text;
        std::optional<int32_t> value;
    } cases[] = {
        {"0", 0},
        {"  42", 42},
        {"-17", -17},
        {"+5", 5},
        {"$1a", 26},
        {"x1A", 26},
        {"X1a", 26},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"$80000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"12 ", std::nullopt},
        {"1a", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"\t1", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TryStrToInt(c.text), c.value);
    }
}

TEST(IntegerRule, StrictFormRaisesTheConversionError) {
    EXPECT_EQ(MessageOf<EConvertError>([] { StrToInt("abc"); }),
              "'abc' is not a valid integer value");
    EXPECT_EQ(StrToIntDef("abc", -1), -1);
}

TEST(Text, TrimsEveryControlByteAndBlank) {
    EXPECT_EQ(Trim(std::string("\t\r\n x y \x01", 9)), "x y");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a \r\n"), "  a");
    EXPECT_EQ(Trim("   "), "");
}

TEST(Text, CaseRulesTouchAsciiLettersOnly) {
    EXPECT_EQ(UpperCase("abc-\xe9z"), "ABC-\xe9Z");
    EXPECT_TRUE(SameText("Content-Length", "CONTENT-LENGTH"));
    EXPECT_FALSE(SameText("abc", "abcd"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
}

TEST(Text, FormatsLikePrintf) {
    EXPECT_EQ(Format("Socket Error # %d\r\n%s", 10061, "Connection refused."),
              "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(Format(" %.2d%.2d", 5, 30), " 0530");
}
