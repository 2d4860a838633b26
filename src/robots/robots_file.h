#pragma once
// A robots.txt file read into groups of rules (RFC 9309 2), and the answer
// it gives one crawler about one path.
//
// The file's lines, as this reader takes them (RFC 9309 2.2, and what
// crawlers accept from the files sites really publish):
//   line ends              LF, CR or CRLF; a UTF-8 byte order mark (or the
//                          start of one) before the first line is skipped
//   "#" to the line's end  a comment
//   key ":" value          blanks around both are dropped; the key's letter
//                          case does not matter
//   key value              the same line with its colon forgotten, taken
//                          when it is exactly two words ("Disallow /x")
//   keys                   read by how they begin: user-agent (also
//                          "useragent", "user agent"), allow, disallow (also
//                          the common misspellings "dissallow", "dissalow",
//                          "disalow", "diasllow", "disallaw"), sitemap (also
//                          "site-map"); any other line is ignored and does
//                          not end a group (RFC 9309 2.2.4)
// A group is one or more user-agent lines and the rules after them, up to the
// next user-agent line that follows a rule; blank lines do not end it. Rules
// before the first user-agent line belong to no group and are ignored.
// Sitemap lines count wherever they stand.

#include "robots/robots_pattern.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// RFC 9309 2.5: crawlers must read at least the first 500 KiB; nothing after
// it is read.
constexpr size_t kRobotsMaxFileSize = 500 * 1024;

// One allow or disallow line.
struct TRobotsRule {
    bool Allow = false;     // an allow line; otherwise disallow
    int Line = 0;           // 1-based line number in the file
    std::string Text;       // the line as written, less its comment and outer
                            // blanks: "Disallow: /private"
    TRobotsPattern Pattern; // the value, compiled
};

// User-agent lines and the rules that follow them.
struct TRobotsGroup {
    // The product token of each user-agent line, as written ("Googlebot" for
    // "Googlebot/2.1"); "*" for a line addressed to every crawler. A line
    // that names no token adds nothing.
    std::vector<std::string> Agents;
    // In the order they take precedence: the most specific first, allow
    // before disallow when equally specific, then file order. Rules with an
    // empty value are left out: they allow or forbid nothing.
    std::vector<TRobotsRule> Rules;
};

class TRobotsFile {
public:
    TRobotsFile() = default;
    // groups in file order; each group's rules are put in precedence order.
    // truncated: the text went on past what was read.
    TRobotsFile(std::vector<TRobotsGroup> groups, std::vector<std::string> sitemaps,
                bool truncated = false);

    // In file order.
    const std::vector<TRobotsGroup> &Groups() const { return FGroups; }
    // The values of the sitemap lines, in file order.
    const std::vector<std::string> &Sitemaps() const { return FSitemaps; }
    // Whether the text was longer than kRobotsMaxFileSize: a rule past the
    // limit (or on the line it cut) was not read, so a verdict may miss it.
    bool Truncated() const { return FTruncated; }

    // Indices into Groups() of the groups whose rules a crawler with this
    // product token obeys (RFC 9309 2.2.1): every group naming the token,
    // ignoring letter case, merged; when none does, every "*" group; when
    // there is none of those either, no group. An empty token names nothing.
    std::span<const uint32_t> GroupsFor(std::string_view token) const;

    // The rule of Groups()[group] that decides for a path (in the form
    // NormalizeRobotsPath gives): the first of its Rules that matches; none
    // when no rule matches.
    const TRobotsRule *DecidingRule(uint32_t group, std::string_view path) const;

private:
    struct TTokenGroups {
        std::string Token;            // a product token named in the file
        std::vector<uint32_t> Groups; // the groups naming it, ascending
    };

    std::vector<TRobotsGroup> FGroups; // in file order
    // Per group, the indices of its rules ordered by LiteralPrefix: the rules
    // that can match a path are those whose prefix the path starts with, and
    // this order finds them in steps of the path's octets, not of the rules.
    std::vector<std::vector<uint32_t>> FPrefixOrders;
    std::vector<std::string> FSitemaps;  // in file order
    std::vector<TTokenGroups> FTokens;   // sorted by CompareText of Token
    std::vector<uint32_t> FGlobalGroups; // the groups a "*" line names, ascending
    bool FTruncated = false;             // the text went on past kRobotsMaxFileSize
};

// Reads the first kRobotsMaxFileSize bytes of a file; a line cut by that
// limit is not read, and the file says it was Truncated(). A reader that
// stops early keeps one byte past the limit, so that a file of exactly the
// limit is told from a longer one and a line the limit cuts is seen as cut.
// Never fails: what cannot be read is ignored.
TRobotsFile ParseRobotsFile(std::string_view text);

// What the file says about one path for one crawler.
struct TRobotsVerdict {
    bool Allowed = true;
    int Line = 0;     // 1-based line of the rule that decided; 0 when no rule did
    std::string Rule; // that rule as written ("Disallow: /private"); empty when none
};

// The verdict for a product token (RobotsTokenFor; empty when the crawler has
// none) and a request's path and query ("/a/b?c=d"), RFC 9309 2.2.2: of the
// rules of GroupsFor(token) that match the path, the most specific decides,
// allow winning a tie; no match allows. /robots.txt itself is always allowed.
TRobotsVerdict MatchRobots(const TRobotsFile &file, std::string_view token,
                           std::string_view pathAndQuery);
