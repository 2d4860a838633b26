#include "cookies/cookie.h"

#include "cookies/cookie_manager.h"
#include "cookies/public_suffix.h"
#include "core/date_time.h"
#include "core/id_exceptions.h"
#include "core/text.h"
#include "text/internet_date.h"
#include "text/string_helpers.h"

#include <arpa/inet.h>
#include <cmath>
#include <unordered_map>

const char *const SIndexOutOfRange = "Index out of range.";

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;
// A cookie without a port attribute is taken to be for the default port.
constexpr int32_t kDefaultCookiePort = 80;

// The text after the "=" of the first piece whose name (before its "=")
// equals the given name, ignoring case; "" when there is none.
std::string ValueOfName(const TStringList &pieces, std::string_view name) {
    for (int i = 0; i < pieces.Count(); ++i) {
        const std::string &piece = pieces.Strings(i);
        const size_t eq = piece.find('=');
        if (eq != std::string::npos && SameText(std::string_view(piece).substr(0, eq), name))
            return piece.substr(eq + 1);
    }
    return {};
}

// A flag is a piece that is the name alone: "secure=yes" is not the flag.
bool HasFlag(const TStringList &pieces, std::string_view name) {
    return pieces.IndexOf(name) >= 0;
}

// The pieces of a header value: ";" separates them and each is trimmed; a
// trailing ";" adds no empty piece. A value without ";" is one untrimmed
// piece per line.
void SplitPieces(std::string_view text, TStringList &pieces) {
    if (text.find(';') == std::string_view::npos) {
        pieces.SetText(text);
        return;
    }
    size_t start = 0;
    for (size_t semi = text.find(';'); semi != std::string_view::npos;
         semi = text.find(';', start)) {
        pieces.Add(Trim(text.substr(start, semi - start)));
        start = semi + 1;
    }
    if (start < text.size())
        pieces.Add(Trim(text.substr(start)));
}

void AppendAttribute(std::string_view name, std::string_view value, std::string &text) {
    if (value.empty())
        return;
    if (!text.empty())
        text += "; ";
    text += name;
    text += '=';
    text += value;
}

void AppendFlag(std::string_view flag, std::string &text) {
    if (!text.empty())
        text += "; ";
    text += flag;
}

// RFC 2109 4.3.2: a domain attribute must contain an embedded dot. ".com"
// (or ".") would otherwise let x.com set a cookie for every .com host.
bool HasEmbeddedDot(std::string_view domain) {
    const size_t dot = domain.find('.', 1);
    return dot != std::string_view::npos && dot + 1 < domain.size();
}

} // namespace

// --- TIdNetscapeCookie ---

TIdNetscapeCookie::TIdNetscapeCookie(TCollection *collection) : TCollectionItem(collection) {}

TIdNetscapeCookie::~TIdNetscapeCookie() {
    if (!FFiled)
        return;
    if (auto *store = dynamic_cast<TIdCookies *>(Collection()))
        store->ForgetCookie(this);
}

void TIdNetscapeCookie::ParseHeaderValue(std::string_view text) {
    if (text == SourceText)
        return;
    SourceText = std::string(text);

    TStringList pieces;
    SplitPieces(text, pieces);

    NameText.clear();
    ValueText.clear();
    if (pieces.Count() > 0) {
        const std::string &first = pieces.Strings(0);
        const size_t eq = first.find('=');
        if (eq != std::string::npos)
            NameText = first.substr(0, eq);
        // Blanks around "=" belong to the name and the value; the value may
        // itself hold "=".
        ValueText = ValueOfName(pieces, NameText);
        pieces.Delete(0);
    }

    // Attribute names upper-cased; a repeated attribute takes the value of
    // its first occurrence. The first values are gathered in one pass: a
    // server chooses how many attributes it sends, and looking each one up
    // again among all the others would cost the square of that.
    std::vector<std::string> names(static_cast<size_t>(pieces.Count()));
    std::unordered_map<std::string_view, std::string_view> firstValues;
    for (int i = 0; i < pieces.Count(); ++i) {
        const std::string &piece = pieces.Strings(i);
        const size_t eq = piece.find('=');
        std::string &name = names[static_cast<size_t>(i)];
        name = UpperCase(std::string_view(piece).substr(0, eq));
        if (eq != std::string::npos)
            firstValues.try_emplace(name, std::string_view(piece).substr(eq + 1));
    }
    TStringList attributes;
    std::string attribute;
    for (int i = 0; i < pieces.Count(); ++i) {
        const std::string &name = names[static_cast<size_t>(i)];
        if (pieces.Strings(i).find('=') == std::string::npos) {
            attributes.Add(name);
            continue;
        }
        const std::string_view value = firstValues.at(name);
        attribute.assign(name).append(1, '=').append(value);
        attributes.Add(attribute);
    }
    LoadAttributes(attributes);
}

void TIdNetscapeCookie::LoadAttributes(const TStringList &attributes) {
    PathText = ValueOfName(attributes, "PATH");
    if (PathText.starts_with('"'))
        PathText.erase(0, 1);
    if (PathText.ends_with('"'))
        PathText.pop_back();
    TakeExpiry(ValueOfName(attributes, "EXPIRES"));
    DomainText = ValueOfName(attributes, "DOMAIN");
    SecureOnly = HasFlag(attributes, "SECURE");
}

void TIdNetscapeCookie::TakeExpiry(std::string_view text) {
    ExpiresText = std::string(text);
}

std::string TIdNetscapeCookie::ComposeServerText() const {
    std::string text;
    AppendAttribute(NameText, ValueText, text);
    AppendAttribute("path", PathText, text);
    if (CookieKind == kindNetscape)
        AppendAttribute("expires", ExpiresText, text);
    AppendAttribute("domain", DomainText, text);
    if (SecureOnly)
        AppendFlag("secure", text);
    return text;
}

std::string TIdNetscapeCookie::ClientText() const {
    return NameText + "=" + ValueText;
}

bool TIdNetscapeCookie::AcceptsHost(std::string_view host) const {
    // RFC 6265 5.1.3: an address has no parent domain; its cookies are its
    // own.
    if (IsAddressHost(host))
        return DomainText == host;
    // A domain attribute that names a public suffix would reach every site
    // registered under it (RFC 6265 5.3 step 5).
    if (DomainText != host && IsPublicSuffix(DomainText))
        return false;
    if (LooksLikeHostName(host)) {
        if (LooksLikeHostName(DomainText))
            return DomainText == host;
        // A domain attribute: only the host's parent domain, so w.x.y.z
        // may set .x.y.z but not .y.z.
        return HasEmbeddedDot(DomainText) && DomainText == DomainSuffix(host);
    }
    return HasEmbeddedDot(DomainText) && SameText(DomainText, DomainSuffix(host));
}

bool IsAddressHost(std::string_view host) {
    if (IsDottedAddress(host))
        return true;
    if (host.starts_with('[') && host.ends_with(']'))
        host = host.substr(1, host.size() - 2);
    const std::string text(host);
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

bool TIdNetscapeCookie::ExpiredAt(TDateTime utcNow) const {
    if (ExpiresText.empty())
        return false;
    if (FExpiryReadFrom != ExpiresText) {
        FExpiryUtc = InternetTextToUTC(ExpiresText);
        FExpiryReadFrom = ExpiresText;
    }
    return utcNow > FExpiryUtc;
}

void TIdNetscapeCookie::CopyFrom(const TPersistent &source) {
    const auto *other = dynamic_cast<const TIdCookieRFC2109 *>(&source);
    if (!other)
        return;
    // Only what the server text carries is taken over.
    ParseHeaderValue(other->ComposeServerText());
    CookieKind = other->CookieKind;
}

// --- TIdCookieRFC2109 ---

TIdCookieRFC2109::TIdCookieRFC2109(TCollection *collection) : TIdNetscapeCookie(collection) {
    CookieKind = kindRFC2109;
}

void TIdCookieRFC2109::TakeExpiry(std::string_view text) {
    if (!text.empty()) {
        // The seconds left are a convenience; an expiry that cannot be turned
        // into them is still stored as text.
        try {
            const double seconds =
                (InternetTextToLocal(text) - Now()) * kMillisecondsPerDay / 1000.0;
            if (std::isfinite(seconds) && std::fabs(seconds) < 9.0e18)
                MaxAgeSeconds = static_cast<int64_t>(seconds);
        } catch (const Exception &) {
        }
    }
    ExpiresText = std::string(text);
}

void TIdCookieRFC2109::LoadAttributes(const TStringList &attributes) {
    TIdNetscapeCookie::LoadAttributes(attributes);
    MaxAgeSeconds = TryStrToInt(ValueOfName(attributes, "MAX-AGE")).value_or(-1);
    VersionText = ValueOfName(attributes, "VERSION");
    CommentText = ValueOfName(attributes, "COMMENT");
    if (ExpiresText.empty()) {
        CookieKind = kindNetscape;
        if (MaxAgeSeconds >= 0)
            TakeExpiry(InternetDateText(Now() + static_cast<double>(MaxAgeSeconds) * 1000.0 /
                                                    kMillisecondsPerDay));
    }
}

std::string TIdCookieRFC2109::ComposeServerText() const {
    std::string text = TIdNetscapeCookie::ComposeServerText();
    if (MaxAgeSeconds > -1 && ExpiresText.empty())
        AppendAttribute("max-age", IntToStr(MaxAgeSeconds), text);
    AppendAttribute("comment", CommentText, text);
    AppendAttribute("version", VersionText, text);
    return text;
}

// --- TIdCookieRFC2965 ---

TIdCookieRFC2965::TIdCookieRFC2965(TCollection *collection) : TIdCookieRFC2109(collection) {
    CookieKind = kindRFC2965;
}

void TIdCookieRFC2965::LoadAttributes(const TStringList &attributes) {
    TIdCookieRFC2109::LoadAttributes(attributes);
    CommentUrlText = ValueOfName(attributes, "CommentURL");
    DiscardFlag = HasFlag(attributes, "DISCARD");

    // RFC 2965 3.2.2: Port[="portlist"], portlist = 1#portnum. An unquoted
    // value is not a port list and leaves the ports as they are.
    const std::string port = ValueOfName(attributes, "Port");
    if (port.empty()) {
        StorePortNumber(0, kDefaultCookiePort);
        return;
    }
    if (!port.starts_with('"') || !port.ends_with('"'))
        return;
    const std::string_view inner =
        port.size() >= 2 ? std::string_view(port).substr(1, port.size() - 2) : std::string_view();
    TStringList items;
    items.SetCommaText(inner);
    if (items.Count() == 0) {
        StorePortNumber(0, kDefaultCookiePort);
        return;
    }
    for (int i = 0; i < items.Count(); ++i)
        StorePortNumber(i, StrToInt(items.Strings(i)));
}

void TIdCookieRFC2965::StorePortNumber(int index, int32_t port) {
    if (index < 0 || static_cast<size_t>(index) > PortNumbers.size())
        throw EIdException(SIndexOutOfRange);
    if (static_cast<size_t>(index) == PortNumbers.size())
        PortNumbers.push_back(port);
    else
        PortNumbers[static_cast<size_t>(index)] = port;
}

// --- TIdCookieList ---

TIdNetscapeCookie *TIdCookieList::CookieAt(int index) const {
    return static_cast<TIdNetscapeCookie *>(Objects(index));
}
