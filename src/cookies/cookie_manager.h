#pragma once
// The cookie store and the component that fills it from "Set-cookie" /
// "Set-cookie2" values and builds the "Cookie" line for a request.

#include "cookies/cookie.h"
#include "core/collection.h"
#include "core/sync.h"
#include "sockets/id_component.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TIdURI;
class TIdCookieManager;

enum TIdCookieAccess { accessRead, accessWrite };

// Every cookie record of a manager, as items of one collection, filed by
// domain and name. A record may sit in the collection unfiled while it is
// parsed or after its parse failed; such a record is never sent.
class TIdCookies : public TOwnedCollection {
public:
    // Records filed at once. Servers choose how many cookies they set; past
    // this a new name is refused, so the store and the work of every
    // "Cookie" line stay bounded.
    static constexpr int32_t kMaxStoredCookies = 3000;
    // Cookies filed under one domain; a new name past it pushes out that
    // domain's oldest cookie.
    static constexpr int32_t kMaxCookiesPerDomain = 180;
    // Bytes of a cookie's name and value together; a larger one is refused.
    static constexpr size_t kMaxCookieBytes = 4096;

    explicit TIdCookies(TPersistent *owner);
    // Frees every record (each takes its own entry out), then the table.
    ~TIdCookies() override;

    // A new record in the collection, not filed.
    TIdCookieRFC2109 *NewRFC2109Cookie();
    TIdCookieRFC2965 *NewRFC2965Cookie();
    // Files the record under its DomainText and NameText. When that name is
    // filed already, the filed record takes the new one's data and the new
    // one is freed. A new name in a domain holding kMaxCookiesPerDomain
    // frees that domain's oldest first; one beyond kMaxStoredCookies is
    // freed unfiled.
    void FileCookie(TIdCookieRFC2109 *cookie);
    // Whether FileCookie would keep the record: its name is filed already
    // for its domain (it only replaces data), or the store has room.
    bool HasRoomFor(const TIdCookieRFC2109 &cookie);
    // The records filed now.
    int32_t FiledCount() const { return FFiledCount.load(std::memory_order_relaxed); }

    // Takes TableLock for shared reading or exclusive writing and gives the
    // domain table; UnlockTable with the same access releases it.
    TIdCookieList &LockTable(TIdCookieAccess access);
    void UnlockTable(TIdCookieAccess access);

private:
    friend class TIdNetscapeCookie;
    // Deletes the table entry that holds the record, if it was filed.
    void ForgetCookie(const TIdNetscapeCookie *cookie);

    // One entry per domain text in order of first use; each entry's object is
    // that domain's TIdCookieList (owned by this table), whose entries are
    // cookie names holding records (owned by the collection). Domain entries
    // stay for the store's lifetime.
    TIdCookieList DomainTable;
    // Guards DomainTable and the domain lists; re-entrant for the writer, so
    // a record freed while the table is locked for writing can unfile itself.
    TMultiReadExclusiveWriteSynchronizer TableLock;
    // Changed only under TableLock; read without it, so that a request to a
    // client whose store is empty takes no lock.
    std::atomic<int32_t> FFiledCount{0};
};

using TOnManagerEvent = std::function<void(TObject *ASender, TIdCookies *ACookieCollection)>;
using TOnNewCookieEvent =
    std::function<void(TObject *ASender, TIdCookieRFC2109 *ACookie, bool &VAccept)>;

class TIdCookieManager : public TIdComponent {
public:
    explicit TIdCookieManager(TComponent *owner = nullptr);
    // Purges expired cookies and raises OnDestroy before the store goes.
    ~TIdCookieManager() override;

    TOnManagerEvent OnCreate;      // raised once the store exists
    TOnManagerEvent OnDestroy;     // raised while the manager is destroyed
    TOnNewCookieEvent OnNewCookie; // raised for every acceptable new cookie; may veto

    TIdCookies &CookieStore() { return *FCookieStore; }

    // The value of the "Cookie" line for a request URI ("" when nothing
    // matches): one line's value, never meant to be folded.
    std::string CookieHeaderFor(const TIdURI &uri, bool secure);
    // Parses one header value into a new record and files it when the host
    // may set it and the store has room for it.
    void AddSetCookie(std::string_view value, std::string_view host);
    void AddSetCookie2(std::string_view value, std::string_view host);
    void AcceptNewCookie(TIdCookieRFC2109 *cookie, std::string_view value, std::string_view host);
    // Frees every record whose expiry has passed.
    void PurgeExpired();

protected:
    virtual void FireCreate();
    virtual void FireDestroy();
    virtual bool AskNewCookie(TIdCookieRFC2109 *cookie);

private:
    std::unique_ptr<TIdCookies> FCookieStore;
};
