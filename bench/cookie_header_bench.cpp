// The "Cookie" line is built for every request, so its cost grows with the
// store: a long session against many sites gathers hundreds of cookies.

#include "cookies/cookie_manager.h"
#include "message/uri.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kStoreSize = 1000;
// An expiry far ahead, so the store keeps every cookie while the expiry of
// each is still looked at on every request.
constexpr const char *kExpires = "; expires=Wed, 01 Jan 2098 00:00:00 GMT";

std::string SiteHost(int site) {
    return "site" + std::to_string(site) + ".example";
}

// kStoreSize cookies spread over `sites` hosts, path "/", half of them with
// an expiry.
void FillStore(TIdCookieManager &manager, int sites) {
    for (int i = 0; i < kStoreSize; ++i) {
        const int site = i % sites;
        std::string value = "name" + std::to_string(i) + "=value" + std::to_string(i) + "; path=/";
        if (i % 2 == 0)
            value += kExpires;
        manager.AddSetCookie(value, SiteHost(site));
    }
}

// range(0): the number of hosts the cookies are spread over; the request
// goes to the first, which holds kStoreSize / range(0) of them.
void BM_CookieHeaderFor(benchmark::State &state) {
    TIdCookieManager manager;
    FillStore(manager, static_cast<int>(state.range(0)));
    TIdURI uri("http://" + SiteHost(0) + "/dir/page.html");
    for (auto _ : state) {
        std::string header = manager.CookieHeaderFor(uri, false);
        benchmark::DoNotOptimize(header.data());
    }
    state.counters["cookies_sent"] = static_cast<double>(kStoreSize / state.range(0));
}
BENCHMARK(BM_CookieHeaderFor)->Arg(1)->Arg(100)->Arg(kStoreSize);

// A host that has no cookie in the full store: the cost paid by every
// request to a site that set none.
void BM_CookieHeaderFor_NoMatch(benchmark::State &state) {
    TIdCookieManager manager;
    FillStore(manager, 100);
    TIdURI uri("http://other.example/index.html");
    for (auto _ : state) {
        std::string header = manager.CookieHeaderFor(uri, false);
        benchmark::DoNotOptimize(header.data());
    }
}
BENCHMARK(BM_CookieHeaderFor_NoMatch);

} // namespace
