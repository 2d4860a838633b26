/*
 * Finds product names in text: the leading token of a user-agent line's value, and the names
 * before slashes in a crawler's full User-Agent. RobotsTokenFor picks the first of the latter that
 * is no browser name.
 */
#include "robots/robots_token.h"

#include "core/text.h"

#include <array>

namespace {

// Names every browser's text carries; a crawler adds its own beside them.
// "Build" is the Android build number ("Nexus 5X Build/MMB29P"), which the
// smartphone crawlers copy from the phone they pose as.
constexpr std::array<std::string_view, 14> kBrowserProducts = {
    "Mozilla", "AppleWebKit", "KHTML",   "Gecko",   "Chrome", "Chromium", "CriOS",
    "Safari",  "Mobile",      "Version", "Firefox", "Edg",    "OPR",      "Build"};

bool StartsWord(char c) {
    return c == ' ' || c == '\t' || c == '(' || c == ')' || c == ';' || c == ',';
}

// Names are compared whole, so "Googlebot-Mobile" is not taken for "Mobile".
bool IsBrowserProduct(std::string_view name) {
    for (std::string_view browser : kBrowserProducts)
        if (SameText(name, browser))
            return true;
    return false;
}

} // namespace

// Digits are not token characters, so "Bot2" has the prefix "Bot", while "Bot2/1.0" yields no
// product name.
bool IsProductTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
}

std::string_view ProductTokenPrefix(std::string_view value) {
    size_t n = 0;
    while (n < value.size() && IsProductTokenChar(value[n]))
        ++n;
    return value.substr(0, n);
}

std::vector<std::string_view> ProductNames(std::string_view userAgent) {
    std::vector<std::string_view> names;
    for (size_t slash = userAgent.find('/'); slash != std::string_view::npos;
         slash = userAgent.find('/', slash + 1)) {
        size_t start = slash;
        while (start > 0 && IsProductTokenChar(userAgent[start - 1]))
            --start;
        // Drops slashes with no name before them, and names that start mid-word, such as the "com"
        // before a slash in a web address, which follows a dot.
        if (start == slash || (start > 0 && !StartsWord(userAgent[start - 1])))
            continue;
        names.push_back(userAgent.substr(start, slash - start));
    }
    return names;
}

std::optional<std::string> RobotsTokenFor(std::string_view userAgent) {
    for (std::string_view name : ProductNames(userAgent))
        if (!IsBrowserProduct(name))
            return std::string(name);
    return std::nullopt;
}
