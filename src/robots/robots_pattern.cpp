/*
 * Compiles a rule's value into normalised text with its wildcards, and matches paths against that.
 * The constructor works out the literal prefix and specificity once; Matches checks the prefix
 * first, then looks for the remaining pieces from left to right.
 */
#include "robots/robots_pattern.h"

#include "robots/robots_path.h"

#include <algorithm>

TRobotsPattern::TRobotsPattern(std::string_view value) {
    if (value.empty())
        return;
    FAnchored = value.back() == '$';
    if (FAnchored)
        value.remove_suffix(1);
    // Literal "*" octets are written %2A, so one left in the text can only be
    // a wildcard.
    while (true) {
        // Pieces are normalised apart from the stars, because AppendRobotsOctets would turn a "*"
        // into %2A.
        const size_t star = value.find('*');
        AppendRobotsOctets(FText, value.substr(0, star));
        if (star == std::string_view::npos)
            break;
        FText += '*';
        value.remove_prefix(star + 1);
    }
    // For "/a*b$" the text is "/a*b", the prefix length 2 and the specificity 4 + 1 = 5.
    FLiteralPrefix = std::min(FText.find('*'), FText.size());
    FSpecificity = FText.size() + (FAnchored ? 1 : 0);
}

bool TRobotsPattern::Matches(std::string_view path) const {
    if (FSpecificity == 0)
        return false;
    const std::string_view text = FText;
    if (FLiteralPrefix == text.size())
        return FAnchored ? path == text : path.starts_with(text);
    if (!path.starts_with(text.substr(0, FLiteralPrefix)))
        return false;
    size_t at = FLiteralPrefix;        // where the path is not yet matched
    size_t piece = FLiteralPrefix + 1; // the text after a wildcard
    while (true) {
        const size_t star = text.find('*', piece);
        const std::string_view literal = text.substr(piece, star - piece);
        if (star == std::string_view::npos) {
            // The length check keeps the tail from reusing matched octets: "/a*a$" does not match
            // "/a", where at is 2 and nothing is left.
            if (FAnchored)
                return path.size() - at >= literal.size() && path.ends_with(literal);
            return path.find(literal, at) != std::string_view::npos;
        }
        if (!literal.empty()) {
            const size_t found = path.find(literal, at);
            if (found == std::string_view::npos)
                return false;
            at = found + literal.size();
        }
        piece = star + 1;
    }
}
