#include "cookies/cookie_manager.h"

#include "core/date_time.h"
#include "core/text.h"
#include "message/uri.h"
#include "text/internet_date.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Holds the table lock for one scope, released on every path.
class TTableHold {
public:
    TTableHold(TIdCookies &store, TIdCookieAccess access)
        : FStore(store), FAccess(access), FTable(store.LockTable(access)) {}
    ~TTableHold() { FStore.UnlockTable(FAccess); }
    TTableHold(const TTableHold &) = delete;
    TTableHold &operator=(const TTableHold &) = delete;
    TIdCookieList &Table() { return FTable; }

private:
    TIdCookies &FStore;
    TIdCookieAccess FAccess;
    TIdCookieList &FTable;
};

TIdCookieList &DomainList(const TIdCookieList &table, int index) {
    return *static_cast<TIdCookieList *>(table.Objects(index));
}

// The host is the domain itself, or the domain starts with "." and is a
// suffix of the host (so ".x.y" matches a.x.y but not x.y). RFC 6265 5.1.3:
// an address only ever matches itself.
bool DomainMatches(std::string_view host, std::string_view domain) {
    if (SameText(host, domain))
        return true;
    return domain.starts_with('.') && host.size() >= domain.size() &&
           SameText(host.substr(host.size() - domain.size()), domain) && !IsAddressHost(host);
}

// RFC 6265 5.1.4: the cookie path is the request path, or a prefix of it
// that ends at a "/" (so /admin reaches /admin/x but not /administrator/).
bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (!requestPath.starts_with(cookiePath))
        return false;
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') ||
           requestPath[cookiePath.size()] == '/';
}

TIdCookieList *DomainListOf(const TIdCookieList &table, std::string_view domain) {
    const int index = table.IndexOf(domain);
    return index >= 0 ? static_cast<TIdCookieList *>(table.Objects(index)) : nullptr;
}

} // namespace

// --- TIdCookies ---

TIdCookies::TIdCookies(TPersistent *owner)
    : TOwnedCollection(owner, [](TCollection *collection) -> TCollectionItem * {
          return new TIdCookieRFC2109(collection); // owned by the collection
      }) {
    DomainTable.SetOwnsObjects(true);
}

TIdCookies::~TIdCookies() {
    // The records go first, while this is still a store they can unfile
    // themselves from; the domain lists go with DomainTable.
    Clear();
}

TIdCookieRFC2109 *TIdCookies::NewRFC2109Cookie() {
    return new TIdCookieRFC2109(this); // owned by the collection
}

TIdCookieRFC2965 *TIdCookies::NewRFC2965Cookie() {
    return new TIdCookieRFC2965(this); // owned by the collection
}

void TIdCookies::FileCookie(TIdCookieRFC2109 *cookie) {
    TTableHold hold(*this, accessWrite);
    int domain = DomainTable.IndexOf(cookie->DomainText);
    if (domain < 0) {
        auto list = std::make_unique<TIdCookieList>();
        domain = DomainTable.AddObject(cookie->DomainText, list.get());
        list.release(); // owned by DomainTable
    }
    TIdCookieList &names = DomainList(DomainTable, domain);
    const int name = names.IndexOf(cookie->NameText);
    if (name < 0) {
        // One domain cannot crowd the others out of the store: its oldest
        // cookie makes room for its newest.
        if (names.Count() >= kMaxCookiesPerDomain)
            delete names.CookieAt(0); // unfiles itself, then leaves the collection
        if (FFiledCount >= kMaxStoredCookies) {
            delete cookie; // leaves the collection
            return;
        }
        names.AddObject(cookie->NameText, cookie);
        cookie->FFiled = true;
        ++FFiledCount;
        return;
    }
    // The filed record keeps its entry and place; only its data changes.
    names.CookieAt(name)->CopyFrom(*cookie);
    delete cookie; // leaves the collection
}

bool TIdCookies::HasRoomFor(const TIdCookieRFC2109 &cookie) {
    TTableHold hold(*this, accessRead);
    if (FFiledCount < kMaxStoredCookies)
        return true;
    const TIdCookieList *names = DomainListOf(DomainTable, cookie.DomainText);
    // A full domain makes room itself.
    return names != nullptr &&
           (names->IndexOf(cookie.NameText) >= 0 || names->Count() >= kMaxCookiesPerDomain);
}

TIdCookieList &TIdCookies::LockTable(TIdCookieAccess access) {
    if (access == accessWrite)
        TableLock.BeginWrite();
    else
        TableLock.BeginRead();
    return DomainTable;
}

void TIdCookies::UnlockTable(TIdCookieAccess access) {
    if (access == accessWrite)
        TableLock.EndWrite();
    else
        TableLock.EndRead();
}

void TIdCookies::ForgetCookie(const TIdNetscapeCookie *cookie) {
    TTableHold hold(*this, accessWrite);
    auto forgetIn = [&](int domain) {
        TIdCookieList &names = DomainList(DomainTable, domain);
        const int index = names.IndexOfObject(cookie);
        if (index < 0)
            return false;
        names.Delete(index);
        --FFiledCount;
        return true;
    };
    const int domain = DomainTable.IndexOf(cookie->DomainText);
    if (domain >= 0 && forgetIn(domain))
        return;
    // A caller may have changed DomainText since the record was filed.
    for (int other = 0; other < DomainTable.Count(); ++other)
        if (other != domain && forgetIn(other))
            return;
}

// --- TIdCookieManager ---

TIdCookieManager::TIdCookieManager(TComponent *owner)
    : TIdComponent(owner), FCookieStore(std::make_unique<TIdCookies>(this)) {
    FireCreate();
}

TIdCookieManager::~TIdCookieManager() {
    // A destructor cannot pass a failure on (an unreadable time zone, a
    // handler that throws); the store is freed all the same.
    try {
        PurgeExpired();
    } catch (...) {
    }
    try {
        FireDestroy();
    } catch (...) {
    }
    FCookieStore.reset();
}

void TIdCookieManager::FireCreate() {
    if (OnCreate)
        OnCreate(this, FCookieStore.get());
}

void TIdCookieManager::FireDestroy() {
    if (OnDestroy)
        OnDestroy(this, FCookieStore.get());
}

bool TIdCookieManager::AskNewCookie(TIdCookieRFC2109 *cookie) {
    bool accept = true;
    if (OnNewCookie)
        OnNewCookie(this, cookie, accept);
    return accept;
}

// The store's collection gains and loses records here outside FileCookie;
// clients on several threads may share one store, so the whole hand-off
// holds the (re-entrant) write lock.
void TIdCookieManager::AddSetCookie(std::string_view value, std::string_view host) {
    TTableHold hold(*FCookieStore, accessWrite);
    AcceptNewCookie(FCookieStore->NewRFC2109Cookie(), value, host);
}

void TIdCookieManager::AddSetCookie2(std::string_view value, std::string_view host) {
    TTableHold hold(*FCookieStore, accessWrite);
    AcceptNewCookie(FCookieStore->NewRFC2965Cookie(), value, host);
}

// A record whose veto handler fails stays in the collection unfiled: it is
// never sent and goes with the store.
void TIdCookieManager::AcceptNewCookie(TIdCookieRFC2109 *cookie, std::string_view value,
                                       std::string_view host) {
    try {
        cookie->ParseHeaderValue(value);
    } catch (...) {
        // A server can send bad values without end; records that failed
        // must not pile up in the store. The failure still passes out.
        delete cookie; // leaves the collection
        throw;
    }
    // A server sets what it likes; a cookie past the size browsers keep
    // (RFC 6265 6.1) is refused, so the store's cost stays bounded.
    if (cookie->NameText.size() + cookie->ValueText.size() > TIdCookies::kMaxCookieBytes) {
        delete cookie; // leaves the collection
        return;
    }
    if (cookie->DomainText.empty())
        cookie->DomainText = std::string(host);
    if (!cookie->AcceptsHost(host)) {
        delete cookie; // leaves the collection
        return;
    }
    // A full store refuses a new name as a veto would, without asking.
    if (!FCookieStore->HasRoomFor(*cookie)) {
        delete cookie; // leaves the collection
        return;
    }
    if (AskNewCookie(cookie))
        FCookieStore->FileCookie(cookie);
    else
        delete cookie; // leaves the collection
}

void TIdCookieManager::PurgeExpired() {
    TTableHold hold(*FCookieStore, accessWrite);
    TIdCookieList &table = hold.Table();
    // now > InternetTextToLocal(expiry) with both sides less the local
    // offset: the zone is looked up once per pass (and only when some cookie
    // has an expiry), and each expiry is read once per text, not on every
    // request.
    std::optional<TDateTime> utcNow;
    for (int domain = 0; domain < table.Count(); ++domain) {
        TIdCookieList &names = DomainList(table, domain);
        for (int i = names.Count() - 1; i >= 0; --i) {
            TIdNetscapeCookie *cookie = names.CookieAt(i);
            if (cookie->ExpiresText.empty())
                continue;
            if (!utcNow)
                utcNow = Now() - LocalZoneOffset();
            if (cookie->ExpiredAt(*utcNow))
                delete cookie; // unfiles itself, then leaves the collection
        }
    }
}

// RFC 2109 4.3.4: cookies whose domain and path match the request, most
// specific path first. A cookie without a path is never sent, a secure one
// only over a secure transport, and one with an empty value not at all.
std::string TIdCookieManager::CookieHeaderFor(const TIdURI &uri, bool secure) {
    // Nothing filed: nothing to send and nothing to purge, so no lock either.
    if (FCookieStore->FiledCount() == 0)
        return {};
    PurgeExpired();
    TTableHold hold(*FCookieStore, accessRead);
    const TIdCookieList &table = hold.Table();

    const std::string path = uri.DirPart + uri.LeafName;
    std::vector<const TIdNetscapeCookie *> matches;
    for (int domain = 0; domain < table.Count(); ++domain) {
        if (!DomainMatches(uri.Host, table.Strings(domain)))
            continue;
        const TIdCookieList &names = DomainList(table, domain);
        for (int i = names.Count() - 1; i >= 0; --i) {
            const TIdNetscapeCookie *cookie = names.CookieAt(i);
            if (!cookie->PathText.empty() && PathMatches(path, cookie->PathText) &&
                (!cookie->SecureOnly || secure) && !cookie->ValueText.empty())
                matches.push_back(cookie);
        }
    }
    // Every matching path is a prefix of the same path, so the greater
    // path is the longer one; equal paths keep the order they were found in.
    std::stable_sort(matches.begin(), matches.end(), [](const auto *a, const auto *b) {
        return CompareText(a->PathText, b->PathText) > 0;
    });

    std::string header;
    for (const TIdNetscapeCookie *cookie : matches) {
        if (!header.empty())
            header += "; ";
        header += cookie->NameText;
        header += '=';
        header += cookie->ValueText;
    }
    return header;
}
