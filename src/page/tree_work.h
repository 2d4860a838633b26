#pragma once
// A bound on the time an HTML5 tree builder spends on deep nesting.
//
// The tree construction rules look through the stack of open elements for
// most tags ("has a p element in button scope", the end tag's matching
// element, the list of active formatting elements). On a page of 100,000
// nested <div> or unclosed <i> that is a walk of the whole stack per tag:
// quadratic time, minutes for a few hundred KiB. Browsers cap the depth of
// the tree; a parser that does not is kept from such work by reading only
// the prefix that an estimate says it can afford. Text inside deeply nested
// formatting elements is the other case: each character's work grows with
// the depth.

#include <cstdint>
#include <string_view>

// The estimate's unit: one element looked at on the stack. The budget a text
// of n bytes is allowed.
inline constexpr uint64_t kTreeWorkPerByte = 16;
inline constexpr uint64_t kTreeWorkBase = 4'000'000;
uint64_t TreeWorkBudget(uint64_t bytes);

// The length of the longest prefix of html (UTF-8) whose estimated stack
// work stays within budget: html.size() when all of it does.
//
// The estimate reads tags as the tokenizer does, roughly: comments, doctype
// and processing instructions are skipped, quoted attribute values may hold
// ">", and the content of script, style, textarea, title, xmp, iframe,
// noembed and noframes is text up to its end tag (plaintext: to the end).
// It keeps a stack of open element names: void elements are not pushed; a
// start tag closes what its implied end tags would close near the top of
// the stack (a p before a block, the previous li, dd or dt, option, row or
// cell), looking past text-level elements only, so nested lists still nest;
// an end tag pops up to its element wherever it is; inside svg or math "/>"
// closes the element and an HTML element such as div leaves the foreign
// content. A tag costs one plus the number of open elements, and an end tag
// one more for each element it looks at to find its own. Formatting elements
// (a, b, font, i...) cost more, as the tree builder keeps a list of the
// active ones until their own end tag, even once an ancestor has closed
// them: a formatting start tag costs eight more for each active one, which
// it is compared with, and for every character of text the list and the
// stack are searched, so eight characters cost one per active formatting
// element, or per position of the highest open one when that is more. The
// estimate errs towards more work than the parser does, never towards much
// less; a cut falls at the "<" of a tag or at a character boundary in text.
size_t AffordableTreePrefix(std::string_view html, uint64_t budget);
