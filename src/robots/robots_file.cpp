#include "robots/robots_file.h"

#include "core/text.h"
#include "robots/robots_path.h"
#include "robots/robots_token.h"

#include <algorithm>
#include <array>

namespace {

enum TRobotsKey { rkOther, rkUserAgent, rkAllow, rkDisallow, rkSitemap };

// Misspellings that real files carry and crawlers accept.
constexpr std::array<std::string_view, 3> kUserAgentKeys = {"user-agent", "useragent",
                                                            "user agent"};
constexpr std::array<std::string_view, 6> kDisallowKeys = {"disallow", "dissallow", "dissalow",
                                                           "disalow",  "diasllow",  "disallaw"};
constexpr std::array<std::string_view, 2> kSitemapKeys = {"sitemap", "site-map"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool StartsWithAny(std::string_view key, std::span<const std::string_view> prefixes) {
    for (std::string_view prefix : prefixes)
        if (key.size() >= prefix.size() && SameText(key.substr(0, prefix.size()), prefix))
            return true;
    return false;
}

TRobotsKey KeyOf(std::string_view key) {
    if (StartsWithAny(key, kUserAgentKeys))
        return rkUserAgent;
    if (StartsWithAny(key, std::array<std::string_view, 1>{"allow"}))
        return rkAllow;
    if (StartsWithAny(key, kDisallowKeys))
        return rkDisallow;
    if (StartsWithAny(key, kSitemapKeys))
        return rkSitemap;
    return rkOther;
}

// Splits a line (comment and outer blanks removed) into key and value; false
// when it has no separator. A colon separates; failing one, a blank does, but
// only between exactly two words: a sentence is no forgotten colon.
bool SplitLine(std::string_view line, std::string_view &key, std::string_view &value) {
    size_t separator = line.find(':');
    if (separator == std::string_view::npos) {
        separator = line.find_first_of(" \t");
        if (separator == std::string_view::npos)
            return false;
        if (TrimBlanks(line.substr(separator)).find_first_of(" \t") != std::string_view::npos)
            return false;
    }
    key = TrimBlanks(line.substr(0, separator));
    value = TrimBlanks(line.substr(separator + 1));
    return !key.empty();
}

// The part of a file that is read: at most kRobotsMaxFileSize bytes, and when
// the limit cuts a line, only up to that line. A rule cut short would say
// something the file does not.
std::string_view WithinLimit(std::string_view text) {
    if (text.size() <= kRobotsMaxFileSize)
        return text;
    const auto isEnd = [](char c) { return c == '\n' || c == '\r'; };
    if (isEnd(text[kRobotsMaxFileSize]))
        return text.substr(0, kRobotsMaxFileSize);
    const size_t lastEnd = text.substr(0, kRobotsMaxFileSize).find_last_of("\r\n");
    return lastEnd == std::string_view::npos ? std::string_view() : text.substr(0, lastEnd + 1);
}

std::string_view WithoutByteOrderMark(std::string_view text) {
    static constexpr std::string_view kMark = "\xEF\xBB\xBF";
    size_t n = 0;
    while (n < kMark.size() && n < text.size() && text[n] == kMark[n])
        ++n;
    return text.substr(n);
}

bool TakesPrecedence(const TRobotsRule &a, const TRobotsRule &b) {
    const size_t x = a.Pattern.Specificity(), y = b.Pattern.Specificity();
    return x > y || (x == y && a.Allow && !b.Allow);
}

class TGroupBuilder {
public:
    void UserAgent(std::string_view value) {
        if (FGroups.empty() || FInRules) {
            FGroups.emplace_back();
            FInRules = false;
        }
        // "*" addresses every crawler only as a value of its own; "*bot"
        // names nothing, and neither does an empty value, though its line
        // still starts a group.
        if (value.starts_with('*') && (value.size() == 1 || IsBlank(value[1]))) {
            FGroups.back().Agents.emplace_back("*");
            return;
        }
        const std::string_view token = ProductTokenPrefix(value);
        if (!token.empty())
            FGroups.back().Agents.emplace_back(token);
    }

    void Rule(bool allow, int line, std::string_view text, std::string_view value) {
        if (FGroups.empty())
            return;
        FInRules = true;
        if (!value.empty())
            FGroups.back().Rules.push_back({allow, line, std::string(text), TRobotsPattern(value)});
    }

    void Sitemap(std::string_view value) {
        if (!value.empty())
            FSitemaps.emplace_back(value);
    }

    TRobotsFile Finish(bool truncated) {
        return TRobotsFile(std::move(FGroups), std::move(FSitemaps), truncated);
    }

private:
    std::vector<TRobotsGroup> FGroups;
    std::vector<std::string> FSitemaps;
    bool FInRules = false; // the last group has had a rule, so a user-agent line starts the next
};

void ReadLine(TGroupBuilder &builder, int number, std::string_view line) {
    line = TrimBlanks(line.substr(0, line.find('#')));
    std::string_view key, value;
    if (line.empty() || !SplitLine(line, key, value))
        return;
    const TRobotsKey kind = KeyOf(key);
    switch (kind) {
    case rkUserAgent:
        builder.UserAgent(value);
        break;
    case rkAllow:
    case rkDisallow:
        builder.Rule(kind == rkAllow, number, line, value);
        break;
    case rkSitemap:
        builder.Sitemap(value);
        break;
    case rkOther:
        break;
    }
}

} // namespace

TRobotsFile::TRobotsFile(std::vector<TRobotsGroup> groups, std::vector<std::string> sitemaps,
                         bool truncated)
    : FGroups(std::move(groups)), FSitemaps(std::move(sitemaps)), FTruncated(truncated) {
    for (uint32_t g = 0; g < FGroups.size(); ++g) {
        TRobotsGroup &group = FGroups[g];
        std::stable_sort(group.Rules.begin(), group.Rules.end(), TakesPrecedence);
        std::vector<uint32_t> &order = FPrefixOrders.emplace_back(group.Rules.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return group.Rules[a].Pattern.LiteralPrefix() < group.Rules[b].Pattern.LiteralPrefix();
        });
        for (const std::string &agent : group.Agents) {
            if (agent == "*") {
                if (FGlobalGroups.empty() || FGlobalGroups.back() != g)
                    FGlobalGroups.push_back(g);
            } else {
                FTokens.push_back({agent, {g}});
            }
        }
    }
    // Sorted by token, then group: the entries of one token are merged into
    // its first, their groups kept ascending and each once.
    std::stable_sort(FTokens.begin(), FTokens.end(), [](const auto &a, const auto &b) {
        return CompareText(a.Token, b.Token) < 0;
    });
    size_t kept = 0;
    for (size_t i = 0; i < FTokens.size(); ++i) {
        if (kept > 0 && CompareText(FTokens[kept - 1].Token, FTokens[i].Token) == 0) {
            std::vector<uint32_t> &groups = FTokens[kept - 1].Groups;
            if (groups.back() != FTokens[i].Groups.front())
                groups.push_back(FTokens[i].Groups.front());
        } else {
            if (kept != i)
                FTokens[kept] = std::move(FTokens[i]);
            ++kept;
        }
    }
    FTokens.resize(kept);
}

std::span<const uint32_t> TRobotsFile::GroupsFor(std::string_view token) const {
    if (!token.empty()) {
        const auto found = std::lower_bound(FTokens.begin(), FTokens.end(), token,
                                            [](const TTokenGroups &entry, std::string_view t) {
                                                return CompareText(entry.Token, t) < 0;
                                            });
        if (found != FTokens.end() && CompareText(found->Token, token) == 0)
            return found->Groups;
    }
    return FGlobalGroups;
}

const TRobotsRule *TRobotsFile::DecidingRule(uint32_t group, std::string_view path) const {
    const std::vector<TRobotsRule> &rules = FGroups[group].Rules;
    const auto prefix = [&](uint32_t i) { return rules[i].Pattern.LiteralPrefix(); };
    // [low, high) holds the rules whose prefix starts with the path's first
    // `at` octets; those whose prefix is exactly that long come first, and
    // are the ones to try.
    auto low = FPrefixOrders[group].begin(), high = FPrefixOrders[group].end();
    uint32_t best = UINT32_MAX; // Rules are in precedence order: the lowest index wins
    for (size_t at = 0;; ++at) {
        for (; low != high && prefix(*low).size() == at; ++low)
            if (*low < best && rules[*low].Pattern.Matches(path))
                best = *low;
        if (low == high || at == path.size())
            break;
        const auto octet = static_cast<unsigned char>(path[at]);
        const auto octetOf = [&](uint32_t i) { return static_cast<unsigned char>(prefix(i)[at]); };
        low = std::lower_bound(low, high, octet,
                               [&](uint32_t i, unsigned char c) { return octetOf(i) < c; });
        high = std::upper_bound(low, high, octet,
                                [&](unsigned char c, uint32_t i) { return c < octetOf(i); });
    }
    return best == UINT32_MAX ? nullptr : &rules[best];
}

TRobotsFile ParseRobotsFile(std::string_view text) {
    const bool truncated = text.size() > kRobotsMaxFileSize;
    text = WithoutByteOrderMark(WithinLimit(text));
    TGroupBuilder builder;
    int number = 1;
    while (true) {
        const size_t end = text.find_first_of("\r\n");
        ReadLine(builder, number, text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
        ++number;
    }
    return builder.Finish(truncated);
}

TRobotsVerdict MatchRobots(const TRobotsFile &file, std::string_view token,
                           std::string_view pathAndQuery) {
    std::string scratch;
    const std::string_view path = NormalizeRobotsPath(pathAndQuery, scratch);
    // RFC 9309 2.2.2: the file itself is always allowed.
    if (path == "/robots.txt")
        return {};
    const TRobotsRule *best = nullptr;
    for (uint32_t g : file.GroupsFor(token)) {
        const TRobotsRule *rule = file.DecidingRule(g, path);
        if (rule != nullptr && (best == nullptr || TakesPrecedence(*rule, *best)))
            best = rule;
    }
    if (best == nullptr)
        return {};
    return {best->Allow, best->Line, best->Text};
}
