// robots.txt matching is asked once per URL and agent, so a long list of URLs
// against a site's file must not cost more than fetching them. Two files: a
// typical one of 2 KiB, and one at the 500 KiB read limit with 20 000 rules,
// whose matching must stay linear in its size.

#include "robots/robots_file.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A shop's file as sites publish them: a large "*" group with wildcards and
// query rules, a few crawlers named, comments and sitemaps. About 2 KiB.
const char *const kTypicalFile = R"(# robots.txt for www.example.com
# Questions: webmaster@example.com

User-agent: *
Disallow: /admin/
Disallow: /cart
Disallow: /checkout/
Disallow: /account/
Disallow: /login
Disallow: /register
Disallow: /search
Allow: /search/help
Disallow: /api/
Disallow: /tmp/
Disallow: /private/
Disallow: /cgi-bin/
Disallow: /wp-admin/
Allow: /wp-admin/admin-ajax.php
Disallow: /*?sessionid=
Disallow: /*&sessionid=
Disallow: /*?sort=
Disallow: /*&sort=
Disallow: /*?filter=
Disallow: /*&filter=
Disallow: /*.json$
Disallow: /*.xml$
Allow: /sitemap*.xml$
Disallow: /*/print$
Disallow: /tag/*/page/
Disallow: /products/*/reviews?page=
Disallow: /compare/
Disallow: /wishlist/
Disallow: /newsletter/confirm
Disallow: /%7Estaff/
Disallow: /internal-docs/
Disallow: /staging/
Allow: /staging/press-kit/
Disallow: /*.pdf$
Allow: /catalogue/*.pdf$
Disallow: /order-tracking/
Disallow: /gift-cards/redeem
Disallow: /*?ref=
Disallow: /*&ref=
Disallow: /*?utm_
Disallow: /*&utm_
Disallow: /print/
Disallow: /embed/
Allow: /embed/player.js
Disallow: /*/amp$
Disallow: /feeds/private/

User-agent: Googlebot
User-agent: Googlebot-Image
Disallow: /nogoogle/
Disallow: /checkout/
Disallow: /cart
Allow: /

User-agent: Bingbot
Crawl-delay: 5
Disallow: /search
Disallow: /checkout/
Disallow: /*?sort=

User-agent: GPTBot
User-agent: CCBot
User-agent: Google-Extended
User-agent: anthropic-ai
User-agent: Bytespider
Disallow: /

User-agent: AhrefsBot
User-agent: SemrushBot
User-agent: MJ12bot
Disallow: /products/
Disallow: /blog/
Crawl-delay: 10

User-agent: Applebot
Allow: /blog/
Allow: /products/
Disallow: /

User-agent: DuckDuckBot
Disallow: /search
Disallow: /admin/

User-agent: Yandex
Disallow: /search
Disallow: /*?
Clean-param: ref /products/

User-agent: Baiduspider
Disallow: /

Sitemap: https://www.example.com/sitemap.xml
Sitemap: https://www.example.com/sitemap-products.xml
Sitemap: https://www.example.com/sitemap-blog.xml
)";

// The same small generator every run, so the figures compare.
class TSequence {
public:
    uint32_t Next(uint32_t bound) {
        FState = FState * 1664525u + 1013904223u;
        return (FState >> 8) % bound;
    }

private:
    uint32_t FState = 12345;
};

std::vector<std::string> TypicalPaths(size_t count) {
    const char *const starts[] = {"/",
                                  "/products/",
                                  "/products/shoes/",
                                  "/blog/2024/",
                                  "/admin/",
                                  "/search",
                                  "/tag/red/page/",
                                  "/cart",
                                  "/api/v1/items",
                                  "/about",
                                  "/wp-admin/admin-ajax.php",
                                  "/catalogue/",
                                  "/staging/press-kit/",
                                  "/~staff/",
                                  "/help/faq",
                                  "/caf\xC3\xA9/menu"};
    const char *const ends[] = {"", "index.html", "item-", "page.pdf", "feed.json", "print"};
    const char *const queries[] = {
        "", "", "", "?page=2", "?sort=price", "?q=shoes&sessionid=x1", "?utm_source=mail"};
    TSequence random;
    std::vector<std::string> paths;
    paths.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string path = starts[random.Next(std::size(starts))];
        path += ends[random.Next(std::size(ends))];
        if (random.Next(2) == 0)
            path += std::to_string(random.Next(100000));
        path += queries[random.Next(std::size(queries))];
        paths.push_back(std::move(path));
    }
    return paths;
}

// 20 000 rules in one "*" group: most are plain directories, some carry a
// wildcard, some end in "$". Comment lines fill the rest of the 500 KiB.
std::string LargeFile() {
    TSequence random;
    std::string text = "User-agent: *\n";
    for (int i = 0; i < 20000; ++i) {
        const uint32_t kind = random.Next(10);
        const std::string dir = "/d" + std::to_string(random.Next(5000));
        if (kind < 7)
            text += (kind == 0 ? "Allow: " : "Disallow: ") + dir + "/p" +
                    std::to_string(random.Next(100)) + "/\n";
        else if (kind < 9)
            text += "Disallow: " + dir + "/*/x" + std::to_string(random.Next(1000)) + ".php\n";
        else
            text += "Allow: " + dir + "/*.html$\n";
    }
    while (text.size() + 100 <= kRobotsMaxFileSize)
        text += "# " + std::string(97, 'c') + "\n";
    return text;
}

std::vector<std::string> LargePaths(size_t count) {
    TSequence random;
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i)
        paths.push_back("/d" + std::to_string(random.Next(5000)) + "/p" +
                        std::to_string(random.Next(100)) + "/x" +
                        std::to_string(random.Next(1000)) + (random.Next(2) ? ".php" : ".html"));
    return paths;
}

void MatchAll(benchmark::State &state, const TRobotsFile &file, const char *token,
              const std::vector<std::string> &paths) {
    size_t disallowed = 0;
    for (auto _ : state) {
        disallowed = 0;
        for (const std::string &path : paths)
            disallowed += MatchRobots(file, token, path).Allowed ? 0 : 1;
        benchmark::DoNotOptimize(disallowed);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * paths.size()));
    state.counters["disallowed_share"] = static_cast<double>(disallowed) / paths.size();
}

void BM_ParseTypical(benchmark::State &state) {
    for (auto _ : state) {
        TRobotsFile file = ParseRobotsFile(kTypicalFile);
        benchmark::DoNotOptimize(file.Groups().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::strlen(kTypicalFile)));
}
BENCHMARK(BM_ParseTypical);

// 100 000 paths against the "*" group (a crawler the file does not name) and
// against a named group.
void BM_MatchTypical(benchmark::State &state, const char *token) {
    const TRobotsFile file = ParseRobotsFile(kTypicalFile);
    MatchAll(state, file, token, TypicalPaths(100000));
}
BENCHMARK_CAPTURE(BM_MatchTypical, any_crawler, "FooBot")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchTypical, googlebot, "Googlebot")->Unit(benchmark::kMillisecond);

void BM_ParseLarge(benchmark::State &state) {
    const std::string text = LargeFile();
    for (auto _ : state) {
        TRobotsFile file = ParseRobotsFile(text);
        benchmark::DoNotOptimize(file.Groups().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseLarge)->Unit(benchmark::kMillisecond);

// 1 000 paths against the 20 000 rules.
void BM_MatchLarge(benchmark::State &state) {
    const TRobotsFile file = ParseRobotsFile(LargeFile());
    MatchAll(state, file, "FooBot", LargePaths(1000));
}
BENCHMARK(BM_MatchLarge)->Unit(benchmark::kMillisecond);

// One rule of n wildcards against a path of 4n octets that it does not
// match: the cost grows with n times the path, never exponentially.
void BM_ManyWildcards(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    std::string rule = "User-agent: *\nDisallow: /";
    for (int i = 0; i < n; ++i)
        rule += "a*";
    rule += "b\n";
    const TRobotsFile file = ParseRobotsFile(rule);
    std::string path(4 * n + 1, 'a');
    path[0] = '/';
    const std::vector<std::string> paths = {path};
    MatchAll(state, file, "FooBot", paths);
}
BENCHMARK(BM_ManyWildcards)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
