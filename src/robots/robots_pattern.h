#pragma once
// The path pattern of one allow or disallow rule, compiled once and matched
// against many paths.

#include <cstddef>
#include <string>
#include <string_view>

// RFC 9309 2.2.2 and 2.2.3: a pattern matches a path from its first octet,
// case-sensitively; "*" stands for any run of octets (none included) and a
// final "$" ties the pattern's end to the path's end. A "$" anywhere else is
// an ordinary octet, as is what a rule writes as "%2A" or "%24".
//
// Matching takes each piece between the wildcards at its leftmost place after
// the piece before: any later place leaves less of the path for the pieces
// after it, so nothing is tried twice and no number of "*" costs more than
// one pass over the path per piece.
class TRobotsPattern {
public:
    TRobotsPattern() = default;
    // value: the rule's value as written, blanks around it removed.
    explicit TRobotsPattern(std::string_view value);

    // path: in the form NormalizeRobotsPath gives.
    bool Matches(std::string_view path) const;

    // How specific the pattern is: its length in octets once normalised, "*"
    // and "$" counted as one each (RFC 9309 2.2.2: the most octets win). An
    // empty pattern has 0 and matches nothing (an empty "Disallow:" allows
    // everything).
    size_t Specificity() const { return FSpecificity; }

    // What every path it matches starts with: the normalised octets before
    // the first wildcard (all of them when there is none).
    std::string_view LiteralPrefix() const {
        return std::string_view(FText).substr(0, FLiteralPrefix);
    }

private:
    std::string FText;         // normalised; each "*" left in it is a wildcard
    size_t FLiteralPrefix = 0; // octets before the first wildcard (all when none)
    bool FAnchored = false;    // the value ended in "$"
    size_t FSpecificity = 0;
};
