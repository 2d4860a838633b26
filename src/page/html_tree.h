#pragma once
// The HTML document tree as the page facts read it: a parser builds the tree
// of the HTML5 algorithm and walks it in document order, telling a visitor
// each element, its end and each piece of text. The facts know only these
// three classes, so the parser behind them can be swapped.

#include <cstddef>
#include <optional>
#include <string_view>

enum class THtmlNamespace : unsigned char { Html, Svg, MathMl };

// An element as the walk meets it; valid only during the visitor's call.
class THtmlElement {
public:
    virtual ~THtmlElement() = default;
    virtual THtmlNamespace Namespace() const = 0;
    // The local name in ASCII lower case ("title", "h1", "my-widget").
    virtual std::string_view Name() const = 0;
    // The value of the attribute with this lower-case name, character
    // references decoded; nullopt when the element has none. An attribute
    // given twice keeps its first value (the tokenizer drops the others).
    virtual std::optional<std::string_view> Attribute(std::string_view name) const = 0;
};

class THtmlVisitor {
public:
    virtual ~THtmlVisitor() = default;
    // Every ElementStart is followed by the element's content and then its
    // ElementEnd: the calls nest as the tree does. A template's content comes
    // between its start and end.
    virtual void ElementStart(const THtmlElement &element) = 0;
    virtual void ElementEnd(const THtmlElement &element) = 0;
    // A text node's characters in UTF-8; adjacent calls may belong to one
    // node. Comments and the doctype are not reported.
    virtual void Text(std::string_view utf8) = 0;
};

class THtmlParser {
public:
    virtual ~THtmlParser() = default;
    // Parses utf8 (valid UTF-8) as a whole document and walks the tree.
    // Returns how many bytes from the start of utf8 the tree was built from:
    // utf8.size(), or less when the whole text would cost the parser more
    // time or memory than it allows itself, and then the tree is that of the
    // shorter text, cut at a character boundary.
    virtual size_t Walk(std::string_view utf8, THtmlVisitor &visitor) = 0;
};
