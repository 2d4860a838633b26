#pragma once
// Small text, list, memory and address routines the network code shares.
// Positions are 1-based byte positions; 0 means "not found".

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Position of the first occurrence of sub in text; 0 when absent or when sub
// is empty. Byte-wise: the system's code page has no multi-byte characters.
int FindSub(std::string_view sub, std::string_view text);

// Cuts the text before the first delimiter off the front of input. With
// remove, input loses that text and the delimiter; a delimiter that does not
// occur yields the whole input and leaves it empty. caseSensitive false
// searches ignoring ASCII letter case (TakeTokenNoCase).
std::string TakeToken(std::string &input, std::string_view delimiter, bool remove = true,
                      bool caseSensitive = true);
// TakeToken with a search that ignores ASCII letter case; the token and the
// rest keep their own letter case.
std::string TakeTokenNoCase(std::string &input, std::string_view delimiter, bool remove = true);

// Position of the last occurrence of sub (ignoring ASCII letter case) that
// starts at or before start (-1: from the end); 0 when none.
int LastPos(std::string_view sub, std::string_view text, int start = -1);

// 0-based index of the first element equal to text (byte for byte, or
// ignoring ASCII letter case when caseSensitive is false); -1 when none.
int FindInList(std::string_view text, std::initializer_list<std::string_view> list,
               bool caseSensitive);
int FindInList(std::string_view text, std::span<const std::string_view> list, bool caseSensitive);

// 1-based position of the first occurrence of sub in the size bytes at
// block; 0 when absent, when sub is empty or longer than the block.
int FindInBuffer(std::string_view sub, const void *block, int size);

// True when the trimmed text starts with four dot-separated integers 0..255;
// whatever follows the fourth is not looked at.
bool IsDottedAddress(std::string_view text);
// False for a text that starts with "." and for a dotted address.
bool LooksLikeHostName(std::string_view text);
// The host from its first "." on; the whole host when it has none.
std::string DomainSuffix(std::string_view host);

// Resolves a relative path against a base directory: an absolute path wins
// unchanged; otherwise doubled delimiters collapse and ".." removes the
// segment before it. A trailing delimiter stays only when the relative path
// had one (or was empty).
std::string MergePath(std::string_view base, std::string_view path, char delimiter = '/');
