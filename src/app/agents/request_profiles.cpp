#include "app/agents/request_profiles.h"

#include "app/agents/chrome_brands.h"
#include "app/agents/data_lines.h"
#include "app/agents/trustworthy_url.h"
#include "core/text.h"

#include <map>

namespace {

const char *const SProfileOutside = "%s line %d: a request line before the first [profile]";
const char *const SProfileName = "%s line %d: profile name '%s' is not lower-case letters, digits "
                                 "and '-' starting with a letter";
const char *const SProfileTwice = "%s line %d: profile '%s' is listed twice (first on line %d)";
const char *const SProfileLine = "%s line %d: expected 'Name: value'";
const char *const SProfileControl = "%s line %d: a control character in the line";
const char *const SProfilePlaceholder = "%s line %d: '%s' is no placeholder of this line";
const char *const SProfileMarker =
    "%s line %d: expected '(secure) ' or '(insecure) ' before the line";
const char *const SProfileNoChrome = "profile '%s' needs a Chrome/N version in the User-Agent text";

const char kBuiltInProfilesText[] =
#include "app/agents/profiles_tsv.inc"
    ;

constexpr std::string_view kChromeMajor = "{chrome-major}";
constexpr std::string_view kChromeBrands = "{chrome-brands:";
// What every Chrome placeholder starts with: a line holding it needs the
// agent's Chrome version.
constexpr std::string_view kChromePlaceholder = "{chrome-";

struct TContextMarker {
    std::string_view Text;
    TProfileLineContext Context;
};
constexpr TContextMarker kContextMarkers[] = {{"(secure) ", plSecure}, {"(insecure) ", plInsecure}};

// RFC 9110 5.1: field-name = token.
bool IsFieldName(std::string_view word) {
    static constexpr std::string_view kTchar = "!#$%&'*+-.^_`|~";
    if (word.empty())
        return false;
    for (const char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              kTchar.find(c) != std::string_view::npos))
            return false;
    return true;
}

// The placeholder a line of this name stands for, or "" for a line whose
// value is sent as written.
std::string_view WholeValuePlaceholder(std::string_view name) {
    if (SameText(name, "Host"))
        return "{host}";
    if (SameText(name, "User-Agent"))
        return "{user-agent}";
    if (SameText(name, "Cookie"))
        return "{cookies}";
    return "";
}

// The brand of a "{chrome-brands:NAME}" word; "" for any other word. The
// brand goes into a quoted string of the list, so a quote or a backslash
// (which would need escaping there) is no brand.
std::string_view BrandOf(std::string_view word) {
    if (!word.starts_with(kChromeBrands) || !word.ends_with('}'))
        return "";
    const std::string_view brand =
        word.substr(kChromeBrands.size(), word.size() - kChromeBrands.size() - 1);
    for (const char c : brand) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e || c == '"' || c == '\\' || c == '{')
            return "";
    }
    return brand;
}

// The first "{...}" of the value that is not a Chrome placeholder and not
// the line's own whole-value placeholder; "" when there is none.
std::string_view StrayPlaceholder(std::string_view name, std::string_view value) {
    const std::string_view own = WholeValuePlaceholder(name);
    if (!own.empty() && value == own)
        return "";
    for (size_t open = value.find('{'); open != std::string_view::npos;
         open = value.find('{', open + 1)) {
        const size_t close = value.find('}', open);
        if (close == std::string_view::npos)
            return "";
        const std::string_view word = value.substr(open, close - open + 1);
        if (word != kChromeMajor && BrandOf(word).empty())
            return word;
    }
    return "";
}

// The line with its Chrome placeholders filled in for that major version.
std::string FillChromePlaceholders(std::string_view line, std::string_view major) {
    std::string filled;
    size_t done = 0;
    for (size_t open = line.find(kChromePlaceholder); open != std::string_view::npos;
         open = line.find(kChromePlaceholder, done)) {
        const size_t close = line.find('}', open);
        if (close == std::string_view::npos)
            break;
        const std::string_view word = line.substr(open, close - open + 1);
        filled.append(line.substr(done, open - done));
        if (word == kChromeMajor)
            filled.append(major);
        else if (const std::string_view brand = BrandOf(word); !brand.empty())
            filled += ChromeBrandList(major, brand);
        else
            filled.append(word);
        done = close + 1;
    }
    return filled.append(line.substr(done));
}

} // namespace

std::vector<TRequestProfile> ParseRequestProfiles(std::string_view text, std::string_view source) {
    const std::string from(source);
    std::vector<TRequestProfile> profiles;
    std::map<std::string, int, std::less<>> lineOf;
    TDataLines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        const int number = lines.Number();
        for (const char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                throw ERequestProfileError(Format(SProfileControl, from.c_str(), number));
        if (line.front() == '[' && line.back() == ']') {
            const std::string name(line.substr(1, line.size() - 2));
            if (!IsDataName(name))
                throw ERequestProfileError(
                    Format(SProfileName, from.c_str(), number, name.c_str()));
            if (const auto seen = lineOf.find(name); seen != lineOf.end())
                throw ERequestProfileError(
                    Format(SProfileTwice, from.c_str(), number, name.c_str(), seen->second));
            lineOf.emplace(name, number);
            profiles.push_back({name, {}});
            continue;
        }
        if (profiles.empty())
            throw ERequestProfileError(Format(SProfileOutside, from.c_str(), number));
        TProfileLineContext context = plAny;
        if (line.front() == '(') {
            const TContextMarker *marker = nullptr;
            for (const TContextMarker &m : kContextMarkers)
                if (line.starts_with(m.Text))
                    marker = &m;
            if (marker == nullptr)
                throw ERequestProfileError(Format(SProfileMarker, from.c_str(), number));
            context = marker->Context;
            line = TrimView(line.substr(marker->Text.size()));
        }
        const size_t colon = line.find(':');
        const std::string_view name = line.substr(0, colon);
        if (colon == std::string_view::npos || !IsFieldName(name))
            throw ERequestProfileError(Format(SProfileLine, from.c_str(), number));
        const std::string_view value = TrimView(line.substr(colon + 1));
        if (const std::string_view stray = StrayPlaceholder(name, value); !stray.empty())
            throw ERequestProfileError(
                Format(SProfilePlaceholder, from.c_str(), number, std::string(stray).c_str()));
        profiles.back().Lines.push_back({std::string(name) + ": " + std::string(value), context});
    }
    return profiles;
}

const std::vector<TRequestProfile> &BuiltInRequestProfiles() {
    static const std::vector<TRequestProfile> profiles =
        ParseRequestProfiles(kBuiltInProfilesText, "data/profiles.tsv");
    return profiles;
}

const TRequestProfile *FindRequestProfile(const std::vector<TRequestProfile> &profiles,
                                          std::string_view name) {
    for (const TRequestProfile &profile : profiles)
        if (profile.Name == name)
            return &profile;
    return nullptr;
}

const std::vector<std::string> &TProfileLines::For(const TIdURI &uri) const {
    return IsPotentiallyTrustworthy(uri.Protocol, uri.Host) ? Secure : Insecure;
}

TProfileLines ProfileLines(const TRequestProfile &profile, std::string_view userAgent) {
    std::string major;
    bool needsMajor = false;
    for (const TProfileLine &line : profile.Lines)
        needsMajor = needsMajor || line.Text.find(kChromePlaceholder) != std::string::npos;
    if (needsMajor) {
        static constexpr std::string_view kChrome = "Chrome/";
        const size_t at = userAgent.find(kChrome);
        if (at != std::string_view::npos)
            for (size_t i = at + kChrome.size();
                 i < userAgent.size() && userAgent[i] >= '0' && userAgent[i] <= '9'; ++i)
                major += userAgent[i];
        if (major.empty())
            throw ERequestProfileError(Format(SProfileNoChrome, profile.Name.c_str()));
    }
    TProfileLines lines;
    for (const TProfileLine &profiled : profile.Lines) {
        std::string line = FillChromePlaceholders(profiled.Text, major);
        if (profiled.Context != plInsecure)
            lines.Secure.push_back(line);
        if (profiled.Context != plSecure)
            lines.Insecure.push_back(std::move(line));
    }
    return lines;
}
