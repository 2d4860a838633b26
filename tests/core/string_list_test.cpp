#include "core/exception.h"
#include "core/string_list.h"

#include <gtest/gtest.h>

namespace {
std::vector<std::string> Lines(const TStringList &list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i]);
    return out;
}
} // namespace

TEST(StringList, TextSplitsAtCrLfCrOrLfAndJoinsWithCrLf) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf", "A: 1\r\nB: 2\r\n", {"A: 1", "B: 2"}},
        {"mixed", "A: 1\nB: 2\r\nC\rD", {"A: 1", "B: 2", "C", "D"}},
        {"blank line kept", "A\r\n\r\nB", {"A", "", "B"}},
        {"lf cr is two breaks", "A\n\rB", {"A", "", "B"}},
        {"nul ends the text", std::string("A\r\nB\0C", 7), {"A", "B"}},
        {"empty", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.lines);
    }
    TStringList two;
    two.Add("A: 1");
    two.Add("B: 2");
    EXPECT_EQ(two.Text(), "A: 1\r\nB: 2\r\n");
}

TEST(StringList, CommaTextSeparatesAtCommasAndBlanksWithQuotesGrouping) {
    TStringList list;
    list.SetCommaText(" 80, 8080 \"a b\",\"x\"\"y\" last,");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"80", "8080", "a b", "x\"y", "last", ""}));
}

TEST(StringList, LookupIgnoresCaseAndIndexesAreChecked) {
    TStringList list;
    list.Add("Path");
    list.Add("domain");
    EXPECT_EQ(list.IndexOf("DOMAIN"), 1);
    EXPECT_EQ(list.IndexOf("none"), -1);
    EXPECT_THROW(list.Strings(2), EListError);
    list.Delete(0);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"domain"}));
}

TEST(StringList, SortedListPutsLaterEqualEntriesFirst) {
    TStringList list;
    list.SetSorted(true);
    TObject first, second;
    list.AddObject("/b", &first);
    list.Add("/A");
    list.AddObject("/B", &second);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "/A");
    EXPECT_EQ(list.Objects(1), &second);
    EXPECT_EQ(list.Objects(2), &first);
    int index = -1;
    EXPECT_TRUE(list.Find("/b", index));
    EXPECT_EQ(index, 1);
    EXPECT_THROW(list.Insert(0, "x"), EListError);
}

// Lines that leave the list keep their slots for later lines; a reused slot
// must carry neither the old text nor the old object.
TEST(StringList, ReusedSlotsCarryNothingOver) {
    TStringList list;
    list.SetOwnsObjects(true);
    list.AddObject("first", new TObject);
    list.AddObject("second", new TObject);
    list.AddObject("third", new TObject);
    list.Delete(1);
    list.Insert(0, "zero");
    list.AddCopy("fourth");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"zero", "first", "third", "fourth"}));
    EXPECT_EQ(list.Objects(0), nullptr);
    EXPECT_NE(list.Objects(1), nullptr);
    EXPECT_EQ(list.Objects(3), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.AddCopy("again");
    list.Add(std::string(5000, 'x'));
    list.SetText("one\r\ntwo\n");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(list.Objects(0), nullptr);
    EXPECT_EQ(list.Objects(1), nullptr);
    EXPECT_EQ(list.Text(), "one\r\ntwo\r\n");
}
