#pragma once
// The HTML parser behind the page facts: libgumbo, whose tree construction
// follows the HTML5 algorithm as browsers do.
//
// gumbo has no limit of its own on depth or memory, and some markup makes
// its work grow with the square of the page (deep nesting; formatting
// elements that every paragraph clones again). So it reads only the prefix
// AffordableTreePrefix allows, and its memory comes from an arena of its own
// with a limit: past kMemoryPerByte bytes per input byte (plus kMemoryBase),
// or kMaxMemory in all, the parse is abandoned, the arena freed, and the
// first half of the text parsed instead. Either cut is deterministic: the
// same page gives the same tree.

#include "page/html_tree.h"

#include <cstddef>
#include <cstdint>

class TGumboHtmlParser : public THtmlParser {
public:
    // A page of dense markup takes about 60 bytes of tree per byte of text.
    static constexpr uint64_t kMemoryPerByte = 96;
    static constexpr uint64_t kMemoryBase = uint64_t{32} << 20;
    static constexpr uint64_t kMaxMemory = uint64_t{512} << 20;

    size_t Walk(std::string_view utf8, THtmlVisitor &visitor) override;
};
