#pragma once
// One cookie: its name, value and the attributes that came with it, filled
// from a "Set-cookie" (RFC 2109) or "Set-cookie2" (RFC 2965) header value.
// Records live in the cookie store (cookie_manager.h), which files them by
// domain and name in TIdCookieLists.

#include "core/collection.h"
#include "core/date_time.h"
#include "core/string_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TIdCookieKind : uint8_t { kindNetscape = 0, kindRFC2109 = 1, kindRFC2965 = 2 };

extern const char *const SIndexOutOfRange;

class TIdNetscapeCookie : public TCollectionItem {
public:
    explicit TIdNetscapeCookie(TCollection *collection = nullptr);
    // A filed record also takes its entry out of the store's table.
    ~TIdNetscapeCookie() override;

    std::string SourceText;  // the header value last parsed into this record
    std::string DomainText;  // domain attribute as received (quotes kept), or the request host
    std::string ExpiresText; // expiry as an Internet date text; "" = none
    std::string NameText;
    std::string PathText;    // path attribute, one pair of enclosing quotes removed
    bool SecureOnly = false; // the secure attribute was present
    std::string ValueText;
    TIdCookieKind CookieKind = kindNetscape;

    // Splits a header value into name, value and attributes, then
    // LoadAttributes. The same text as last time changes nothing.
    void ParseHeaderValue(std::string_view text);

    // The cookie as a server would send it.
    virtual std::string ComposeServerText() const;
    // Stores the expiry text (RFC records also derive MaxAgeSeconds).
    virtual void TakeExpiry(std::string_view text);
    virtual std::string ServerText() const { return ComposeServerText(); }
    // NameText "=" ValueText.
    virtual std::string ClientText() const;
    // Takes the attributes the class knows from the normalised pieces
    // (upper-case name, "=", value of the name's first occurrence; or a flag).
    virtual void LoadAttributes(const TStringList &attributes);
    // Whether DomainText may be accepted from a server of this host.
    virtual bool AcceptsHost(std::string_view host) const;
    // Whether ExpiresText names a moment before utcNow (a date-time in UTC).
    // An expiry that cannot be read is the zero date, so it has passed; no
    // expiry never passes.
    bool ExpiredAt(TDateTime utcNow) const;

    // Re-parses an RFC record's server text and takes its kind; other
    // sources change nothing.
    virtual void CopyFrom(const TPersistent &source);
    void Assign(const TPersistent &source) override { CopyFrom(source); }

private:
    friend class TIdCookies;
    // True once the store has filed the record, so that only filed records
    // look for their table entry when freed.
    bool FFiled = false;
    // ExpiresText as last read by ExpiredAt, and the UTC moment it names:
    // the store asks on every request, and reading a date is the dear part.
    // ExpiresText is a public field, so the text is compared, not trusted.
    mutable std::string FExpiryReadFrom;
    mutable TDateTime FExpiryUtc = 0;
};

class TIdCookieRFC2109 : public TIdNetscapeCookie {
public:
    explicit TIdCookieRFC2109(TCollection *collection = nullptr);

    int64_t MaxAgeSeconds = -1; // seconds to live; -1 = none
    std::string VersionText;
    std::string CommentText;

    std::string ComposeServerText() const override;
    void TakeExpiry(std::string_view text) override;
    void LoadAttributes(const TStringList &attributes) override;
};

class TIdCookieRFC2965 : public TIdCookieRFC2109 {
public:
    explicit TIdCookieRFC2965(TCollection *collection = nullptr);

    std::string CommentUrlText;
    bool DiscardFlag = false;
    std::vector<int32_t> PortNumbers; // the port attribute's numbers

    void LoadAttributes(const TStringList &attributes) override;
    // Sets an entry, or appends one when index is the current count; any
    // other index raises EIdException SIndexOutOfRange.
    void StorePortNumber(int index, int32_t port);
};

// Whether a request host is an IPv4 or IPv6 address (brackets allowed)
// rather than a name: such a host only ever gets host-only cookies.
bool IsAddressHost(std::string_view host);

// A string list whose entries hold cookie records (by name), or, in the
// store's domain table, a domain's TIdCookieList (by domain).
class TIdCookieList : public TStringList {
public:
    TIdNetscapeCookie *CookieAt(int index) const;
};
