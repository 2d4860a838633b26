/*
 * Checks the parser through the calls it makes on a visitor. TRecorder appends each call to one
 * string in the order it arrives, so a whole tree is compared as text, elements that the markup
 * only implies included. Walk returns how many bytes of the markup it read: all of them for the
 * small cases, fewer for markup built to be costly.
 */
#include "page/gumbo_html_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The walk written out: "<name" at a start, ">" at an end, text quoted.
class TRecorder : public THtmlVisitor {
public:
    void ElementStart(const THtmlElement &element) override {
        Events += "<";
        // Only SVG is marked, so elements of other foreign namespaces would be recorded like HTML
        // ones.
        if (element.Namespace() == THtmlNamespace::Svg)
            Events += "svg:";
        Events += element.Name();
        if (const auto id = element.Attribute("id"))
            Events += "#" + std::string(*id);
        Events += " ";
    }
    void ElementEnd(const THtmlElement &) override { Events += "> "; }
    void Text(std::string_view utf8) override { Events += "'" + std::string(utf8) + "' "; }
    std::string Events;
};

std::string Walked(std::string_view html) {
    TGumboHtmlParser parser;
    TRecorder recorder;
    // These cases are small, so a shorter count would mean that the parser gave up early and the
    // recorded tree is partial.
    EXPECT_EQ(parser.Walk(html, recorder), html.size());
    return recorder.Events;
}

} // namespace

TEST(GumboHtmlParser, WalksTheTreeOfTheHtml5Algorithm) {
    struct Case {
        const char *name;
        const char *html;
        const char *events;
    } cases[] = {
        {"implied elements", "<p>a<b>b</b>", "<html <head > <body <p 'a' <b 'b' > > > > "},
        {"misnested formatting: the adoption agency", "<p><b>x</p>y</b>",
         "<html <head > <body <p <b 'x' > > <b 'y' > > > "},
        {"a block closes an open p", "<p>one<div>two</div>",
         "<html <head > <body <p 'one' > <div 'two' > > > "},
        {"template content", "<template><i>t</i></template>",
         "<html <head <template <i 't' > > > <body > > "},
        {"foreign content and case of unknown names",
         "<svg id=s><circle/></svg><My-Widget>w</My-Widget>",
         "<html <head > <body <svg:svg#s <svg:circle > > <my-widget 'w' > > > "},
        {"first of two attributes", "<p id=first id=second>",
         "<html <head > <body <p#first > > > "},
        {"character references and comments", "<p>a&amp;b<!-- c -->&lt;</p>",
         "<html <head > <body <p 'a&b' '<' > > > "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Walked(c.html), c.events);
    }
}

TEST(GumboHtmlParser, ReadsAPrefixOfMarkupThatWouldCostTooMuch) {
    struct Case {
        const char *name;
        std::string html;
    } cases[] = {
        // Each is quadratic for a tree builder without a depth limit.
        {
            "nested divs",
            std::string(),
        },
        {"formatting elements cloned into every paragraph", std::string()},
    };
    // None is closed, so each div lies one level deeper than the last.
    for (int i = 0; i < 20000; ++i)
        cases[0].html += "<div>";
    // The ids differ because the HTML algorithm keeps at most three identical formatting elements
    // for reopening. With distinct ids all 1500 stay, and each of the 1500 later paragraphs would
    // reopen them: 2,250,000 elements.
    cases[1].html = "<p>";
    for (int i = 0; i < 1500; ++i)
        cases[1].html += "<b id=" + std::to_string(i) + ">";
    cases[1].html += "</p>";
    for (int i = 0; i < 1500; ++i)
        cases[1].html += "<p>x</p>";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TGumboHtmlParser parser;
        TRecorder recorder;
        const size_t parsed = parser.Walk(c.html, recorder);
        // Stopping early is expected here, but what was read up to that point must still reach the
        // visitor.
        EXPECT_LT(parsed, c.html.size());
        EXPECT_FALSE(recorder.Events.empty());
    }
}
