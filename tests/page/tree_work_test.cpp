#include "page/tree_work.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(std::string_view unit, int times) {
    std::string text;
    text.reserve(unit.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

bool Affordable(const std::string &html) {
    return AffordableTreePrefix(html, TreeWorkBudget(html.size())) == html.size();
}

} // namespace

TEST(TreeWork, CountsTheDepthOfEachTag) {
    // The k-th nested div costs k: four cost 10, a fifth 15.
    EXPECT_EQ(AffordableTreePrefix(Repeat("<div>", 4), 10), 20u);
    EXPECT_EQ(AffordableTreePrefix(Repeat("<div>", 5), 10), 20u);
    EXPECT_EQ(AffordableTreePrefix(Repeat("<div>", 5), 15), 25u);
    // An end tag pops its element, so siblings stay shallow: a start tag
    // costs 1, its end tag 2 and 1 more for the element it finds, 4 a pair.
    EXPECT_EQ(AffordableTreePrefix(Repeat("<div></div>", 5), 20), 55u);
    // With 10, the third end tag passes it.
    EXPECT_EQ(AffordableTreePrefix(Repeat("<div></div>", 5), 10), 27u);
    // A formatting element costs eight more per one open: 1, 2 + 8, 3 + 16.
    EXPECT_EQ(AffordableTreePrefix("<b><b><b>", 30), 9u);
    EXPECT_EQ(AffordableTreePrefix("<b><b><b>", 29), 6u);
}

TEST(TreeWork, CountsTextInsideFormattingElements) {
    // Eight characters cost one per position of the highest open formatting
    // element: under <b> (position 1), after the tag's 1, a budget of 50
    // leaves 392 characters.
    const std::string bold = "<b>" + std::string(800, 'x');
    EXPECT_EQ(AffordableTreePrefix(bold, 50), 395u);
    EXPECT_EQ(AffordableTreePrefix(bold, 101), bold.size());
    // Under a div and a b, the b is at position 2: four characters a unit,
    // and the tags cost 1 and 2.
    EXPECT_EQ(AffordableTreePrefix("<div><b>" + std::string(800, 'x'), 53), 8u + 4 * 50);
    // Without one, text is free.
    EXPECT_EQ(AffordableTreePrefix("<div>" + std::string(10000, 'x'), 1), 10005u);
    // A cut in text falls at a character boundary: eight characters' worth
    // would end inside the "é".
    EXPECT_EQ(AffordableTreePrefix("<b>xxxxxxx\xC3\xA9xxxxxxxx", 2), 10u);
}

TEST(TreeWork, CutsDeepNestingOnly) {
    const int n = 20000;
    struct Case {
        const char *name;
        std::string html;
        bool affordable;
    } cases[] = {
        {"nested divs", Repeat("<div>", n), false},
        {"unclosed formatting elements", Repeat("<i>", n), false},
        {"self-closing syntax does not close an HTML div", Repeat("<div/>", n), false},
        {"nested lists", Repeat("<ul><li>", n), false},
        {"closed blocks", Repeat("<div class=\"a\"><p>text <b>bold</b></p></div>\n", n), true},
        {"text inside deep formatting elements", Repeat("<b>", n / 10) + std::string(20 * n, 'x'),
         false},
        {"text in links", Repeat("<p>Some text with <a href=/x>a link</a> and more.</p>", n), true},
        {"a long page inside one font element",
         "<html><body><font face=Arial>" + Repeat("<p>old style text, and more of it.", n * 5),
         true},
        {"unclosed paragraphs close each other", Repeat("<p>para", n), true},
        {"unclosed list items close each other", "<ul>" + Repeat("<li>item", n) + "</ul>", true},
        {"table rows and cells", "<table>" + Repeat("<tr><td>a<td>b", n) + "</table>", true},
        {"list items holding paragraphs", "<ul>" + Repeat("<li><p>item <b>bold", n) + "</ul>",
         true},
        {"a block after an open p", Repeat("<p>para<div>block</div>", n), true},
        {"options", "<select>" + Repeat("<option>o", n) + "</select>", true},
        {"void elements", Repeat("<br><img src=x><input>", n), true},
        {"self-closed svg elements", "<svg>" + Repeat("<path d=\"M0 0\"/>", n) + "</svg>", true},
        {"tags inside script are text", "<script>" + Repeat("<div>", n) + "</script>", true},
        {"tags inside a comment", "<!--" + Repeat("<div>", n) + "-->", true},
        {"tags inside an attribute value", "<p title=\"" + Repeat("<div>", n) + "\">", true},
        {"end tags pop whatever is above", Repeat("<div><span><a href=#>x</div>", n), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Affordable(c.html), c.affordable);
    }
}

TEST(TreeWork, CutsAtTheStartOfATag) {
    const std::string html = "<p>intro</p>" + Repeat("<div>x", 20000);
    const size_t cut = AffordableTreePrefix(html, TreeWorkBudget(html.size()));
    ASSERT_LT(cut, html.size());
    EXPECT_GT(cut, 12u);
    EXPECT_EQ(html[cut], '<');
}
