/*
 * Drives a cookie manager from both ends: Set-Cookie values go in together with the host that sent
 * them, and the Cookie header for a URL comes out as one string to compare. Between the two, the
 * tests look into the store, where Count() gives the records that exist and FiledCount() those
 * reachable through the domain table; a record can exist without being filed. Each test builds its
 * own manager, so no cookie passes from one test to another. Within a test the order of calls
 * matters, because later cookies replace or precede earlier ones and asking for a header also
 * purges expired records.
 */
#include "cookies/cookie_manager.h"

#include "core/date_time.h"
#include "core/exception.h"
#include "message/uri.h"
#include "text/internet_date.h"

#include "support/exception_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string HeaderFor(TIdCookieManager &manager, const std::string &url, bool secure = false) {
    const TIdURI uri(url);
    return manager.CookieHeaderFor(uri, secure);
}

TEST(CookieStore, MatchingTable) {
    struct SetCookie {
        std::string value;
        std::string host;
    };
    // The expected text is the whole header, so a row checks the order of the cookies as well as
    // which ones are sent.
    struct Query {
        std::string url;
        bool secure;
        std::string expected;
    };
    // The cookies of a row are added in the order listed before its first query runs. That order
    // is part of the case: with equal path and domain, p=1 followed by r=3 comes back as "r=3;
    // p=1".
    struct Case {
        const char *name;
        std::vector<SetCookie> set;
        std::vector<Query> queries;
    } cases[] = {
        {"without a domain only the setting host",
         {{"a=1; path=/", "h.x.y"}},
         {{"http://h.x.y/", false, "a=1"},
          {"http://H.X.Y/", false, "a=1"},
          {"http://x.y/", false, ""},
          {"http://a.h.x.y/", false, ""},
          {"http://xh.x.y/", false, ""}}},
        {"a domain attribute covers its hosts",
         {{"a=1; path=/; domain=.x.y", "h.x.y"}},
         {{"http://h.x.y/", false, "a=1"},
          {"http://a.x.y/d/", false, "a=1"},
          {"http://x.y/", false, ""}}},
        // RFC 6265 5.1.4: the request path itself, or a prefix of it that
        // ends at a "/"; letter case counts.
        {"path is a case-sensitive prefix of the path at a slash",
         {{"a=1; path=/a", "h"}, {"b=2; path=/A", "h"}},
         {{"http://h/a/", false, "a=1"},
          {"http://h/ab/", false, ""},
          {"http://h/a", false, "a=1"},
          {"http://h/ab", false, ""},
          {"http://h/", false, ""},
          {"http://h/A/x.html", false, "b=2"}}},
        {"path /admin is not sent to /administrator/",
         {{"a=1; path=/admin", "h"}, {"b=2; path=/admin/", "h"}},
         {{"http://h/administrator/", false, ""},
          {"http://h/admin/x/y.html", false, "b=2; a=1"},
          {"http://h/admin", false, "a=1"}}},
        {"an address gets host-only cookies",
         {{"a=1; path=/; domain=10.0.0.1", "10.0.0.1"},
          {"b=2; path=/; domain=.0.1", "a.0.1"},
          {"c=3; path=/; domain=.0.0.1", "10.0.0.1"}},
         {{"http://10.0.0.1/", false, "a=1"},
          {"http://20.0.0.1/", false, ""},
          {"http://b.0.1/", false, "b=2"}}},
        {"a public suffix is no cookie domain",
         {{"a=1; path=/; domain=.co.uk", "www.example.co.uk"},
          {"b=2; path=/; domain=.github.io", "me.github.io"},
          {"c=3; path=/; domain=.example.co.uk", "www.example.co.uk"}},
         {{"http://other.co.uk/", false, ""},
          {"http://you.github.io/", false, ""},
          {"http://shop.example.co.uk/", false, "c=3"}}},
        {"no path attribute: filed, never sent",
         {{"a=1", "h"}},
         {{"http://h/", false, ""}, {"http://h/a/b/", false, ""}}},
        {"secure only over a secure transport",
         {{"a=1; path=/; secure", "h"}},
         {{"http://h/", false, ""}, {"http://h/", true, "a=1"}}},
        {"an empty value is never sent", {{"a=; path=/", "h"}}, {{"http://h/", true, ""}}},
        {"longer paths first",
         {{"c1=1; path=/", "h"}, {"c2=2; path=/a", "h"}, {"c3=3; path=/a/b", "h"}},
         {{"http://h/a/b/", false, "c3=3; c2=2; c1=1"}, {"http://h/a/", false, "c2=2; c1=1"}}},
        {"equal paths: domains in order, newest name first",
         {{"p=1; path=/", "h.x.y"},
          {"r=3; path=/", "h.x.y"},
          {"q=2; path=/; domain=.x.y", "h.x.y"}},
         {{"http://h.x.y/", false, "r=3; p=1; q=2"}}},
        {"a second cookie of the same name replaces the first in place",
         {{"a=1; path=/", "h"}, {"b=2; path=/", "h"}, {"A=3; path=/", "h"}},
         {{"http://h/", false, "b=2; A=3"}}},
        {"a refused cookie leaves the stored one",
         {{"a=1; path=/", "h.x.y"}, {"a=2; path=/; domain=.other.y", "h.x.y"}},
         {{"http://h.x.y/", false, "a=1"}}},
        {"no cookie for a whole top-level domain",
         {{"a=1; path=/; domain=.com", "x.com"}},
         {{"http://y.com/", false, ""}, {"http://x.com/", false, ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each row, since many rows use the same host "h" and would otherwise
        // see each other's cookies.
        TIdCookieManager manager;
        for (const SetCookie &s : c.set)
            manager.AddSetCookie(s.value, s.host);
        for (const Query &q : c.queries) {
            SCOPED_TRACE(q.url);
            EXPECT_EQ(HeaderFor(manager, q.url, q.secure), q.expected);
        }
    }
}

// Five values leave three records: a=3 takes the place of a=1, b=2 stands alone, and c=5 takes the
// place of c=4 because domains that differ in letter case share one entry.
TEST(CookieStore, FilesByDomainAndName) {
    TIdCookieManager manager;
    EXPECT_EQ(HeaderFor(manager, "http://h/"), "");
    manager.AddSetCookie("a=1; path=/", "h");
    manager.AddSetCookie("b=2; path=/", "h");
    manager.AddSetCookie("a=3; path=/", "h");
    manager.AddSetCookie("c=4; path=/; domain=.x.y", "h.x.y");
    manager.AddSetCookie("c=5; path=/; domain=.X.Y", "H.X.Y");

    TIdCookies &store = manager.CookieStore();
    EXPECT_EQ(store.Count(), 3); // replaced records are freed
    // The outer list has one string per domain, in the order first filed, and keeps the first
    // spelling: ".x.y" stays although ".X.Y" came later.
    TIdCookieList &table = store.LockTable(accessRead);
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Strings(0), "h");
    EXPECT_EQ(table.Strings(1), ".x.y");
    // The object beside a domain is a second list, keyed by cookie name, whose entries are the
    // records. It is taken by reference because the deletion at the end of the test reaches the
    // record through it.
    const auto &names = *static_cast<TIdCookieList *>(table.Objects(0));
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names.Strings(0), "a");
    EXPECT_EQ(names.CookieAt(0)->ValueText, "3");
    EXPECT_EQ(names.CookieAt(0)->DomainText, "h"); // filled from the host
    // Released with the same access kind it was taken with, and before the next header is asked
    // for, since building one works on this same table.
    store.UnlockTable(accessRead);

    // The record replaced through ".X.Y" still answers for ".x.y" hosts.
    EXPECT_EQ(HeaderFor(manager, "http://a.x.y/"), "c=5");

    // A filed record that is freed takes its entry with it.
    delete names.CookieAt(0);
    EXPECT_EQ(HeaderFor(manager, "http://h/"), "b=2");
    // Left are b=2 under "h" and c=5 under ".x.y".
    EXPECT_EQ(store.Count(), 2);
}

// Adding a cookie does not purge, so all four records are there until the header is built. The one
// dated a second ago and the one with an unreadable date then go, while a max-age still running or
// no expiry at all keeps a record.
TEST(CookieStore, ExpiredCookiesArePurgedBeforeEveryHeader) {
    TIdCookieManager manager;
    // Dates count in days, so one second is 1 / kSecondsPerDay.
    const std::string past = InternetDateText(Now() - 1 / kSecondsPerDay);
    manager.AddSetCookie("gone=1; path=/; expires=" + past, "h");
    manager.AddSetCookie("bad=2; path=/; expires=never", "h");
    manager.AddSetCookie("kept=3; path=/; max-age=3600", "h");
    manager.AddSetCookie("session=4; path=/", "h");
    EXPECT_EQ(manager.CookieStore().Count(), 4);
    EXPECT_EQ(HeaderFor(manager, "http://h/"), "session=4; kept=3");
    EXPECT_EQ(manager.CookieStore().Count(), 2);
}

// The store reads each expiry once; a record whose expiry text is changed
// afterwards is judged by the new text.
TEST(CookieStore, ChangedExpiryTextIsReadAgain) {
    TIdCookieManager manager;
    const std::string future = InternetDateText(Now() + 1);
    const std::string past = InternetDateText(Now() - 1 / kSecondsPerDay);
    manager.AddSetCookie("a=1; path=/; expires=" + future, "h");
    // This header has to come before the text is changed: it makes the store read the future date,
    // which leaves an earlier reading that could wrongly be used again.
    EXPECT_EQ(HeaderFor(manager, "http://h/"), "a=1");
    // The store holds a single record, so index 0 is the cookie just added. The cast gives access
    // to its expiry text.
    auto *cookie = static_cast<TIdNetscapeCookie *>(manager.CookieStore().Items(0));
    cookie->ExpiresText = past;
    EXPECT_EQ(HeaderFor(manager, "http://h/"), "");
    EXPECT_EQ(manager.CookieStore().Count(), 0);
}

TEST(CookieStore, OnNewCookieMayVeto) {
    TIdCookieManager manager;
    std::vector<std::string> seen;
    // The handler runs once the domain has been filled in from the host, which is why "veto@h" is
    // seen for a value without a domain attribute. It finds accept already true, so a handler that
    // leaves it alone lets the cookie in.
    manager.OnNewCookie = [&](TObject *sender, TIdCookieRFC2109 *cookie, bool &accept) {
        EXPECT_EQ(sender, &manager);
        seen.push_back(cookie->NameText + "@" + cookie->DomainText);
        EXPECT_TRUE(accept);
        accept = cookie->NameText != "veto";
    };
    manager.AddSetCookie("veto=1; path=/", "h");
    manager.AddSetCookie("ok=2; path=/", "h");
    // Refused by the host rule before the handler is asked.
    manager.AddSetCookie("far=3; path=/; domain=.elsewhere.y", "h.x.y");
    EXPECT_EQ(seen, (std::vector<std::string>{"veto@h", "ok@h"}));
    EXPECT_EQ(HeaderFor(manager, "http://h/"), "ok=2");
    EXPECT_EQ(manager.CookieStore().Count(), 1);

    // Without a handler nothing is asked and the cookie is filed. The earlier veto was not
    // remembered for that name.
    manager.OnNewCookie = nullptr;
    manager.AddSetCookie("veto=5; path=/", "h");
    EXPECT_EQ(HeaderFor(manager, "http://h/"), "veto=5; ok=2");
}

TEST(CookieStore, SetCookie2AndItsFailures) {
    TIdCookieManager manager;
    manager.AddSetCookie2("a=1; path=/; Port=\"8080\"", "h");
    EXPECT_EQ(HeaderFor(manager, "http://h/"), "a=1");
    TIdCookieList &table = manager.CookieStore().LockTable(accessWrite);
    // The dynamic cast proves that AddSetCookie2 files the RFC 2965 class, which alone among the
    // records tested here carries port numbers.
    const auto *filed = dynamic_cast<TIdCookieRFC2965 *>(
        static_cast<TIdCookieList *>(table.Objects(0))->CookieAt(0));
    manager.CookieStore().UnlockTable(accessWrite);
    // Checked after the unlock, because a failed ASSERT leaves the test at once and would
    // otherwise skip the release.
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(filed->PortNumbers, std::vector<int32_t>{8080});

    // A bad port item fails the value; the record is freed, so a flood of
    // bad values does not pile up in the store.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MessageOf<EConvertError>(
                      [&] { manager.AddSetCookie2("b=2; path=/; Port=\"80,x\"", "h"); }),
                  "'x' is not a valid integer value");
    }
    EXPECT_EQ(manager.CookieStore().Count(), 1);
    EXPECT_EQ(HeaderFor(manager, "http://h/"), "a=1");

    // A handler that fails leaves the record unfiled in the collection.
    manager.OnNewCookie = [](TObject *, TIdCookieRFC2109 *, bool &) { throw Exception("handler"); };
    EXPECT_THROW(manager.AddSetCookie("c=3; path=/", "h"), Exception);
    // One record more than before, yet the header stays the same: the record for c=3 was created
    // but did not reach the table from which headers are built.
    EXPECT_EQ(manager.CookieStore().Count(), 2);
    EXPECT_EQ(HeaderFor(manager, "http://h/"), "a=1");
    // The lock was released on the failing paths: a writer gets it again.
    manager.CookieStore().LockTable(accessWrite);
    manager.CookieStore().UnlockTable(accessWrite);
}

// The manager is destroyed by its owner at the end of the inner block, so the results are kept in
// variables outside it.
TEST(CookieManager, DestroyPurgesThenTellsAndGoesWithItsOwner) {
    const TIdCookieManager *created = nullptr;
    const TObject *sender = nullptr;
    // A count cannot be -1, so this value would show that the handler was not called.
    int countSeen = -1;
    {
        TComponent owner;
        auto *manager = new TIdCookieManager(&owner); // freed by owner
        // Kept for its address alone; by the time it is compared, the object is gone.
        created = manager;
        manager->OnDestroy = [&](TObject *s, TIdCookies *store) {
            sender = s;
            countSeen = store->Count();
        };
        manager->AddSetCookie("gone=1; path=/; expires=Wed, 09-Jun-2021 10:18:14 GMT", "h");
        manager->AddSetCookie("kept=2; path=/", "h");
        EXPECT_THROW(manager->AddSetCookie2("bad=3; Port=\"x\"", "h"), EConvertError);
        // The failed bad=3 left no record, while gone=1 is still counted because no header has
        // been asked for yet.
        EXPECT_EQ(manager->CookieStore().Count(), 2);
    }
    EXPECT_EQ(sender, created);
    // The expired record was purged first.
    EXPECT_EQ(countSeen, 1);
}

// 3000 names over twenty hosts make 150 for each host, below the 180 that one domain may keep, so
// no cookie is pushed out by that other rule.
TEST(CookieStore, HoldsAtMost3000Cookies) {
    TIdCookieManager manager;
    int asked = 0;
    // Counts the questions and leaves accept as it is, so nothing is refused by the handler
    // itself.
    manager.OnNewCookie = [&](TObject *, TIdCookieRFC2109 *, bool &) { ++asked; };
    // Spread over twenty hosts, each below its own limit: the limit is the
    // store's. The first one has expired already but stays until a purge.
    auto host = [](int i) {
        return std::string("h").append(std::to_string(i % 20)).append(".test");
    };
    manager.AddSetCookie("c0=v; path=/; expires=Wed, 09-Jun-2021 10:18:14 GMT", host(0));
    for (int i = 1; i < 3000; ++i)
        manager.AddSetCookie(std::string("c").append(std::to_string(i)).append("=v; path=/"),
                             host(i));
    // The expired c0 still takes up a place, as the store has not been purged since it was added.
    EXPECT_EQ(manager.CookieStore().FiledCount(), 3000);
    EXPECT_EQ(asked, 3000);

    // One more name is refused as a veto would be, without asking.
    manager.AddSetCookie("extra=v; path=/", host(1));
    EXPECT_EQ(asked, 3000);
    EXPECT_EQ(manager.CookieStore().FiledCount(), 3000);
    EXPECT_EQ(manager.CookieStore().Count(), 3000);

    // A cookie already kept may still change its value.
    manager.AddSetCookie("c1=new; path=/", host(1));
    // c1 was filed under host(1), as 1 % 20 is 1, so this is a replacement and is let through when
    // the store is full. The handler is asked about replacements too.
    EXPECT_EQ(asked, 3001);

    // Once one is gone there is room again.
    manager.PurgeExpired();
    EXPECT_EQ(manager.CookieStore().FiledCount(), 2999);
    manager.AddSetCookie("extra=v; path=/", host(1));
    EXPECT_EQ(manager.CookieStore().FiledCount(), 3000);
    const std::string header = HeaderFor(manager, "http://" + host(1) + "/");
    // Searched and not compared whole, because this host now has 151 cookies in its header.
    EXPECT_NE(header.find("extra=v"), std::string::npos);
    EXPECT_NE(header.find("c1=new"), std::string::npos);
}

// One host cannot fill the store: past 180 cookies its oldest go first.
TEST(CookieStore, OneDomainKeepsAtMost180Cookies) {
    TIdCookieManager manager;
    manager.AddSetCookie("other=v; path=/", "o.test");
    for (int i = 0; i < 200; ++i)
        manager.AddSetCookie(std::string("c").append(std::to_string(i)).append("=v; path=/"),
                             "h.test");
    // Of the 200 cookies for h.test 180 are kept, and the one for o.test makes 181.
    EXPECT_EQ(manager.CookieStore().FiledCount(), 181);
    EXPECT_EQ(manager.CookieStore().Count(), 181);
    const std::string header = HeaderFor(manager, "http://h.test/");
    // c0 to c19 are the twenty pushed out. The "=" belongs to the search text: without it "c19"
    // would also be found in c190 to c199.
    EXPECT_EQ(header.find("c19="), std::string::npos);
    EXPECT_NE(header.find("c20="), std::string::npos);
    EXPECT_NE(header.find("c199="), std::string::npos);
    // A kept name only changes its value and pushes nothing out.
    manager.AddSetCookie("c20=new; path=/", "h.test");
    EXPECT_EQ(manager.CookieStore().FiledCount(), 181);
    // The cookie of the other host is the oldest in the store and is still there, so the limit
    // takes cookies from the full domain only.
    EXPECT_EQ(HeaderFor(manager, "http://o.test/"), "other=v");
}

// Name and value together may hold 4096 bytes.
TEST(CookieStore, RefusesACookieOfMoreThan4096Bytes) {
    // The name counts towards the limit: "a" with 4095 bytes makes exactly 4096 and is kept, "bb"
    // with the same value makes 4097 and is refused. The refused record is freed as well, so
    // Count() is 1.
    TIdCookieManager manager;
    manager.AddSetCookie("a=" + std::string(4095, 'x') + "; path=/", "h");
    manager.AddSetCookie("bb=" + std::string(4095, 'x') + "; path=/", "h");
    EXPECT_EQ(manager.CookieStore().FiledCount(), 1);
    EXPECT_EQ(HeaderFor(manager, "http://h/").substr(0, 2), "a=");
    EXPECT_EQ(manager.CookieStore().Count(), 1);
}

} // namespace
