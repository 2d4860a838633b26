/*
 * Checks a list of header lines that is stored as plain strings and is read and changed by header
 * name. Tests fill a list with raw lines or through PutHeader, then look at it from two sides: the
 * stored lines, and the values the look-ups return. A line that starts with a blank continues the
 * header above it, so one header can take up several indexes. The public settings for joining,
 * folding and name case can be changed on a filled list and act on the calls that follow.
 */
#include "message/header_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copying to a vector lets one comparison cover the count, the order and the text of the lines.
std::vector<std::string> Lines(const TStringList &list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i]);
    return lines;
}

// Lines go in exactly as given, past PutHeader, so a test can build what a peer might send:
// repeated names, continuation lines, an empty line in the middle.
TIdHeaderList &Fill(TIdHeaderList &list, std::initializer_list<const char *> lines) {
    for (const char *line : lines)
        list.Add(line);
    return list;
}

} // namespace

TEST(HeaderList, DefaultsAndWrittenLineReadsBack) {
    TIdHeaderList list;
    EXPECT_EQ(list.NameSeparator, ": ");
    EXPECT_FALSE(list.KeepNameCase);
    EXPECT_TRUE(list.JoinContinuations);
    EXPECT_TRUE(list.FoldOnWrite);
    EXPECT_EQ(list.FoldWidth, 78);

    list.PutHeader("Accept", "text/html, */*");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Accept: text/html, */*"}));
    EXPECT_EQ(list.ValueOf("accept"), "text/html, */*");
    // NameAt gives the name in upper case unless KeepNameCase is set. The stored line keeps its
    // own case, so the switch below works on a line added earlier.
    EXPECT_EQ(list.NameAt(0), "ACCEPT");
    list.KeepNameCase = true;
    EXPECT_EQ(list.NameAt(0), "Accept");
    EXPECT_EQ(list.ValueOf("Absent"), "");
    EXPECT_EQ(list.FindHeader("Absent"), -1);
    // With one line in the list, -1 and 1 are both out of range and give an empty value. The -1 of
    // a failed FindHeader can therefore be passed on as an index.
    EXPECT_EQ(list.ValueAt(-1), "");
    EXPECT_EQ(list.ValueAt(1), "");
}

TEST(HeaderList, ReadsNamesAndValuesOfReceivedLines) {
    struct Case {
        const char *line;
        const char *name; // as NameAt gives it
        const char *value;
    } cases[] = {
        {"Content-Type:text/html", "CONTENT-TYPE", "text/html"},
        {"Content-Type :text/html", "CONTENT-TYPE ", "text/html"},
        {"Content-Type:   text/html  ", "CONTENT-TYPE", "text/html"},
        {"Location: http://server:81/x", "LOCATION", "http://server:81/x"},
        {"no colon here", "", "o colon here"},
        {"Empty:", "EMPTY", ""},
    };
    // A line is split at its first colon, so the later colons in the Location row stay in the
    // value. Without a colon the name is empty and the value starts at the second byte, which
    // turns "no colon here" into "o colon here".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TIdHeaderList list;
        list.Add(c.line);
        EXPECT_EQ(list.NameAt(0), c.name);
        EXPECT_EQ(list.ValueAt(0), c.value);
    }
    // The blank before the colon counts as part of the name, so the look-up for the plain name
    // does not match.
    TIdHeaderList spaced;
    spaced.Add("Content-Type :text/html");
    EXPECT_EQ(spaced.ValueOf("Content-Type"), "");
    EXPECT_EQ(spaced.FindHeader("Content-Type"), -1);
}

TEST(HeaderList, JoinsContinuationLines) {
    TIdHeaderList list;
    // Indexes 1 and 2 continue X-Long. The empty line at index 3 ends it, so " not joined" belongs
    // to no header although it starts with a blank.
    Fill(list, {"X-Long: part one", " part two", "\tpart three", "", " not joined", "Next: 1"});
    EXPECT_EQ(list.ValueOf("X-Long"), "part one part two part three");
    EXPECT_EQ(list.ValueOf("next"), "1");
    // A continuation line's own name starts with its blank.
    EXPECT_EQ(list.FindHeader(" part two"), -1);
    // The setting is consulted at each look-up, so the same stored lines now give only the first
    // piece.
    list.JoinContinuations = false;
    EXPECT_EQ(list.ValueOf("X-Long"), "part one");

    // Dropping stops at the empty line, which is no continuation.
    list.DropContinuations(0);
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{"X-Long: part one", "", " not joined", "Next: 1"}));
}

// The framing and reuse rules read a value as it was sent: folds unfolded
// (UnfoldFieldValue), only spaces and TABs trimmed, whatever
// JoinContinuations says; the lines themselves stay as received.
TEST(HeaderList, FieldValuesUnfoldWhatWasReceived) {
    TIdHeaderList list;
    // Eight lines make five headers, which start at indexes 0, 2, 4, 6 and 7; the literal indexes
    // below rely on this order.
    Fill(list, {"Content-Length:", " 2", "Transfer-Encoding: gzip,", "\tchunked",
                "content-length: 1", " 0", "X-Ctl: 5\x01 ", "Connection: close"});
    EXPECT_EQ(list.FieldValueAt(0), "2");
    // One value for each header of that name, in list order and in any letter case. The fold in
    // the second leaves a space, so "1" and "0" are not read as the length 10.
    EXPECT_EQ(list.FieldValues("CONTENT-LENGTH"), (std::vector<std::string>{"2", "1 0"}));
    EXPECT_EQ(list.FieldValues("Transfer-Encoding"), (std::vector<std::string>{"gzip, chunked"}));
    EXPECT_EQ(list.FieldValues("Absent"), std::vector<std::string>{});
    // An index just past the end gives an empty value, not an error.
    EXPECT_EQ(list.FieldValueAt(list.Count()), "");
    // A control byte is part of what was sent; ValueOf trims it.
    EXPECT_EQ(list.FieldValueAt(6), "5\x01");
    EXPECT_EQ(list.ValueOf("X-Ctl"), "5");
    // ValueOf unfolds by the same rule.
    EXPECT_EQ(list.ValueAt(4), "1 0");
    EXPECT_EQ(list.ValueOf("Transfer-Encoding"), "gzip, chunked");
    list.JoinContinuations = false;
    // With joining off ValueOf sees only "Content-Length:", which has nothing after the colon,
    // while FieldValueAt still follows the fold to the 2.
    EXPECT_EQ(list.ValueOf("Content-Length"), "");
    EXPECT_EQ(list.FieldValueAt(0), "2");
    EXPECT_EQ(Lines(list)[1], " 2");
}

TEST(HeaderList, RepeatedNames) {
    TIdHeaderList list;
    Fill(list, {"Set-Cookie: a=1", "Other: x", "set-cookie: b=2", " continued"});
    // For a repeated name ValueOf gives the first header only; CollectValues is the way to get the
    // rest.
    EXPECT_EQ(list.ValueOf("Set-Cookie"), "a=1");

    TStringList values;
    values.Add("kept");
    // Values are added behind what the list already holds, so "kept" stays in front.
    list.CollectValues("SET-COOKIE", &values);
    EXPECT_EQ(Lines(values), (std::vector<std::string>{"kept", "a=1", "b=2 continued"}));
    // A null target is accepted and the call has no effect.
    list.CollectValues("Set-Cookie", nullptr);

    // Only the first header of that name is replaced, at its own index. The second one and its
    // continuation line are left alone.
    list.PutHeader("Set-Cookie", "c=3");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Set-Cookie: c=3", "Other: x",
                                                     "set-cookie: b=2", " continued"}));
    list.PutHeader("New", "n");
    // The four lines above stay, so a name that was absent lands at index 4, the end.
    EXPECT_EQ(list[4], "New: n");
}

TEST(HeaderList, EmptyValueDeletesTheFirstLineAndItsContinuations) {
    TIdHeaderList list;
    Fill(list, {"A: 1", "X: first", " more", "\tmore", "B: 2", "X: second"});
    // Takes out indexes 1 to 3: the header and its two continuation lines. The second X stays, so
    // an empty value does not clear a repeated name completely.
    list.PutHeader("x", "");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"A: 1", "B: 2", "X: second"}));
    // Deleting an absent name changes nothing and adds no empty header.
    list.PutHeader("Absent", "");
    EXPECT_EQ(list.Count(), 3);

    // A new value also replaces the old continuation lines.
    TIdHeaderList folded;
    Fill(folded, {"X: old", " old more", "Y: y"});
    folded.PutHeader("X", "new");
    EXPECT_EQ(Lines(folded), (std::vector<std::string>{"X: new", "Y: y"}));

    // Without folding the line is replaced as it is and nothing else moves.
    TIdHeaderList plain;
    plain.FoldOnWrite = false;
    Fill(plain, {"X: old", " old more"});
    plain.PutHeader("X", "new");
    EXPECT_EQ(Lines(plain), (std::vector<std::string>{"X: new", " old more"}));
}

TEST(HeaderList, FoldsLongLinesOnWrite) {
    std::string items;
    for (int i = 1; i <= 20; ++i)
        items.append(i > 1 ? ", " : "").append(i < 10 ? "item0" : "item").append(std::to_string(i));
    const std::string letters(100, 'a');
    // Two quotes, 59 and 58 letters and a space make 120 bytes. The space comes early enough to
    // break at 78, but it lies inside quotes, so the quoted text has to stay whole.
    const std::string quoted =
        std::string("\"").append(59, 'q').append(" ").append(58, 'r').append("\"");
    ASSERT_EQ(quoted.size(), 120u);

    struct Case {
        const char *name;
        std::string header;
        std::string value;
        std::vector<std::string> lines;
    } cases[] = {
        {"list",
         "X-List",
         items,
         {"X-List: item01, item02, item03, item04, item05, item06, item07, item08,",
          " item09, item10, item11, item12, item13, item14, item15, item16, item17, item18,",
          " item19, item20"}},
        {"no break byte", "X-Long", letters, {"X-Long:", " " + letters}},
        {"quoted", "X-Q", quoted + " tail", {"X-Q:", " " + quoted, " tail"}},
        {"short", "X-Short", "a, b c", {"X-Short: a, b c"}},
        {"already folded", "X-F", "one\r\n two", {"X-F: one", " two"}},
    };
    // FoldWidth is not a hard limit on a stored line. In the list row the second line has ten
    // pieces of eight bytes, 80 in all, and the 100 letters without a break place stay on one
    // line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdHeaderList list;
        Fill(list, {"Before: 1", "After: 2"});
        // The old header sits between two others, so the new pieces must go in at its place and in
        // order without touching the neighbours.
        list.Insert(1, c.header + ": old");
        list.PutHeader(c.header, c.value);
        std::vector<std::string> expected = c.lines;
        expected.insert(expected.begin(), "Before: 1");
        expected.push_back("After: 2");
        EXPECT_EQ(Lines(list), expected);
        // Reading joins the pieces back, one space where each break was.
        if (std::string(c.name) == "list") {
            EXPECT_EQ(list.ValueOf(c.header), items);
        }
    }
}

TEST(HeaderList, WiderFoldWidthKeepsLinesWhole) {
    TIdHeaderList list;
    list.FoldWidth = 1024;
    const std::string value(900, 'v');
    // "X: ", 900 letters and the comma are 904 bytes and fit in 1024. The second half would bring
    // the line to 1805, so it is broken after the comma.
    list.PutHeader("X", value + ", " + value);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "X: " + value + ",");
    EXPECT_EQ(list[1], " " + value);
}

TEST(HeaderList, LineBreaksInAWrittenValueCannotStartAHeader) {
    struct Case {
        const char *name;
        bool fold;
        std::string value;
    } cases[] = {
        {"CR LF folded", true, "agent\r\nEvil: yes"},
        {"LF folded", true, "agent\nEvil: yes"},
        {"CR plain", false, "agent\rEvil: yes"},
        {"CR LF plain", false, "agent\r\nEvil: yes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdHeaderList list;
        list.FoldOnWrite = c.fold;
        list.PutHeader("User-Agent", c.value);
        // The look-up covers the separate lines of the list. The two text searches also catch a CR
        // or LF that stayed inside a single line and would only show when the list is written out.
        EXPECT_EQ(list.FindHeader("Evil"), -1);
        EXPECT_EQ(list.AllText().find("\nEvil"), std::string::npos);
        EXPECT_EQ(list.AllText().find("\rEvil"), std::string::npos);
    }
}

TEST(HeaderList, WholeText) {
    TIdHeaderList list;
    Fill(list, {"A: 1", "B: 2"});
    // Each line gets a CR LF, the last one included.
    EXPECT_EQ(list.AllText(), "A: 1\r\nB: 2\r\n");
    TIdHeaderList read;
    // A lone LF ends a line as CR LF does, and the break at the end of the text adds no empty
    // line.
    read.SetAllText("A: 1\nB: 2\r\n");
    EXPECT_EQ(Lines(read), (std::vector<std::string>{"A: 1", "B: 2"}));
    read.SetAllText("");
    EXPECT_EQ(read.Count(), 0);
    EXPECT_EQ(read.AllText(), "");
}

// The one-pass look-up finds what a look-up per name finds, on heads with
// folded lines, repeated names, any letter case, blanks around the name and
// lines without a name.
TEST(HeaderList, OnePassLookupAgreesWithLookupPerName) {
    const std::vector<std::vector<const char *>> heads = {
        {"Content-Length: 5", "content-length: 6", "CONTENT-LENGTH:7"},
        {"Set-Cookie: a=1", " continued", "\tmore", "Set-cookie: b=2", "Set-cookie2: c=3"},
        {"Transfer-Encoding : chunked", " Transfer-Encoding: gzip", "Transfer-Encoding:chunked"},
        {"no colon at all", ": empty name", "Date: Sun, 06 Nov 1994 08:49:37 GMT", "Date: later"},
        {"Connection: close", "Connection-X: keep-alive", "Connectio: x", "connection: keep-alive"},
        {},
    };
    // The last name ends in a blank and matches only the line that has a blank before its colon.
    // Location is in none of the heads, so the absent case is covered with each of them.
    const std::vector<std::string_view> names = {
        "Content-Length", "Set-cookie", "Set-cookie2", "Transfer-Encoding",
        "Date",           "Connection", "Location",    "Transfer-Encoding "};
    for (const auto &head : heads) {
        TIdHeaderList list;
        for (const char *line : head)
            list.Add(line);
        SCOPED_TRACE(list.Text());
        // 99 is neither a possible index nor a possible count here, so an entry that FindHeaders
        // left unwritten would fail. An absent name must come out as -1 and 0.
        std::vector<int> first(names.size(), 99), count(names.size(), 99);
        list.FindHeaders(names, first, count);
        for (size_t k = 0; k < names.size(); ++k) {
            SCOPED_TRACE(std::string(names[k]));
            TStringList values;
            list.CollectValues(names[k], &values);
            EXPECT_EQ(first[k], list.FindHeader(names[k]));
            EXPECT_EQ(count[k], values.Count());
            // A reused string gets the same value as a new one.
            std::string value = "left over from before";
            // first[k] is -1 for an absent name, and the old text must be gone then as well.
            list.ValueInto(first[k], value);
            EXPECT_EQ(value, list.ValueOf(names[k]));
        }
    }
}

// A line shorter than the fold width skips the fold pass; it must come out
// as the fold pass would make it, at the width's edge too.
TEST(HeaderList, LinesThatCannotReachTheFoldWidthComeOutAsFolded) {
    // Used only for its fold width and its SplitFolded; no header is stored in it.
    TIdHeaderList reference;
    reference.FoldWidth = 20;
    const std::string name = "X-Edge";
    for (const std::string tail : {"", " ", " \t"}) {
        // "X-Edge: " takes 8 bytes, so lengths 1 to 20 give lines of 9 to 28 bytes before the
        // tail. The width of 20 is reached at length 12.
        for (size_t length = 1; length <= 20; ++length) {
            std::string value;
            // A comma at each fourth byte, as in "vvv,vvv,", gives the fold pass places to break.
            for (size_t i = 0; i < length; ++i)
                value += i % 4 == 3 ? ',' : 'v';
            value += tail;
            SCOPED_TRACE(value);
            TIdHeaderList list;
            list.FoldWidth = reference.FoldWidth;
            list.Add("Before: 1");
            list.Add(name + ": old");
            // Must vanish with the old value, whether the new line is folded or not.
            list.Add(" old continuation");
            list.PutHeader(name, value);
            std::vector<std::string> expected{"Before: 1"};
            for (const std::string &line : reference.SplitFolded(name + ": " + value))
                expected.push_back(line);
            EXPECT_EQ(Lines(list), expected);
        }
    }
}
