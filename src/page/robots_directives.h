#pragma once
// The indexing directives of robots meta elements and X-Robots-Tag lines, and
// which of them concern one crawler.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// At most this many directives are kept, each at most kMaxDirectiveBytes long.
inline constexpr size_t kMaxRobotsDirectives = 64;
inline constexpr size_t kMaxDirectiveBytes = 128;

// The comma-separated directives of list appended to directives, each
// normalised: ASCII lower case, whitespace runs made one space, none around
// a ":" ("Max-Snippet : 20" is "max-snippet:20"). Empty items and items
// already there are not added, nor anything past the caps.
void AppendRobotsDirectives(std::string_view list, std::vector<std::string> &directives);

// Whether one X-Robots-Tag value applies to the crawler whose product token
// is token; directives is set to the value's list of directives. A value may start with a crawler's
// name and ":"
// ("GPTBot: noindex"), and then applies only to that crawler (compared
// ignoring ASCII letter case; an empty token matches no name); without
// one it applies to all. A directive that itself takes a value after ":"
// (unavailable_after, max-snippet, max-image-preview, max-video-preview) is
// no crawler name.
bool RobotsTagApplies(std::string_view value, std::string_view token, std::string_view &directives);

// directives sorted and with repeats removed, so that two answers that say
// the same in another order or place compare equal.
void SortDirectives(std::vector<std::string> &directives);
