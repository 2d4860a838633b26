#pragma once
// The HTML parser behind the page facts: libgumbo, whose tree construction
// follows the HTML5 algorithm as browsers do.
//
// gumbo has no limit of its own on depth or memory, and some markup makes
// its work grow with the square of the page (deep nesting; formatting
// elements that every paragraph clones again). So it reads only the prefix
// AffordableTreePrefix allows, and its memory comes from an allocator that
// counts: past kMaxLiveBytes held at once, or kAllocationPerByte bytes per
// input byte (plus kAllocationBase) allocated in all, the parse is abandoned,
// everything it held is freed, and the first half of the text is parsed
// instead. Either cut is deterministic: the same page gives the same tree.

#include "page/html_tree.h"

#include <cstddef>
#include <cstdint>

class TGumboHtmlParser : public THtmlParser {
public:
    static constexpr size_t kMaxLiveBytes = size_t{512} << 20;
    static constexpr uint64_t kAllocationPerByte = 96;
    static constexpr uint64_t kAllocationBase = uint64_t{32} << 20;

    size_t Walk(std::string_view utf8, THtmlVisitor &visitor) override;
};
