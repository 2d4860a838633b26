// Fact extraction against the parser alone: gumbo parsing the same text (and
// freeing its tree) with its default options is the parser's own speed;
// extraction adds sniffing, decoding, the work estimate, the counted
// allocator, the walk and the facts. The goal is at least 0.8 of the
// parser's speed.
//
// Pages are generated: small (about 3 KiB), 100 KiB and 2 MiB articles, a
// 100 KiB page nested 400 deep, a 100 KiB page of links, and the 100 KiB
// article in windows-1251 (decoded with iconv first).

#include "page/page_facts.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Words of a made-up vocabulary, the same for the same seed.
std::string Sentence(uint32_t &state, int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
        state = state * 1664525u + 1013904223u;
        uint32_t n = (state >> 8) % 3000;
        do {
            text += static_cast<char>('a' + n % 26);
            n /= 26;
        } while (n > 0);
        text += i + 1 == words ? ". " : " ";
    }
    return text;
}

std::string Head(const std::string &charset) {
    return "<!DOCTYPE html><html lang=en><head><meta charset=" + charset +
           "><title>An article about things</title>"
           "<meta name=viewport content='width=device-width'>"
           "<meta name=description content='A page the benchmark made up.'>"
           "<meta name=robots content='index, follow, max-image-preview:large'>"
           "<link rel=canonical href=/article><link rel=stylesheet href=/site.css>"
           "<link rel=alternate hreflang=en href=/en/article><link rel=alternate hreflang=de "
           "href=/de/article>"
           "<style>body{font:16px/1.5 sans-serif}.nav a{margin:0 4px}</style>"
           "<script>window.dataLayer=window.dataLayer||[];function "
           "gtag(){dataLayer.push(arguments)}</script>"
           "</head><body><header class=site><nav class=nav><a href=/>Home</a><a href=/news>News</a>"
           "<a href=/about>About</a><a href=/contact rel=nofollow>Contact</a></nav></header>"
           "<main><article><h1>An article about things</h1>";
}

const char *kTail = "</article></main><footer><p>Footer text &copy; 2024</p></footer>"
                    "<script src=/app.js></script></body></html>";

// An article of about `bytes`: paragraphs with inline markup and links,
// lists, and a table now and then.
std::string Article(size_t bytes, const std::string &charset = "utf-8") {
    std::string page = Head(charset);
    uint32_t state = 7;
    for (int i = 0; page.size() < bytes; ++i) {
        page += "<p>" + Sentence(state, 20) + "<b>" + Sentence(state, 3) + "</b>" +
                Sentence(state, 15) + "<a href=\"/topic/" + std::to_string(i) + "\">" +
                Sentence(state, 2) + "</a> " + Sentence(state, 10) + "</p>\n";
        if (i % 5 == 4)
            page += "<h2>" + Sentence(state, 4) + "</h2><ul><li>" + Sentence(state, 6) + "<li>" +
                    Sentence(state, 6) + "<li>" + Sentence(state, 6) + "</ul>\n";
        if (i % 17 == 16)
            page += "<table><tr><th>A<th>B<tr><td>" + Sentence(state, 3) + "<td>" +
                    Sentence(state, 3) + "</table>\n";
    }
    return page + kTail;
}

std::string Deep(size_t bytes, int depth) {
    std::string page = Head("utf-8");
    uint32_t state = 11;
    while (page.size() < bytes) {
        for (int d = 0; d < depth; ++d)
            page += "<div class=d>" + Sentence(state, 1);
        for (int d = 0; d < depth; ++d)
            page += "</div>";
        page += "\n";
    }
    return page + kTail;
}

std::string ManyLinks(size_t bytes) {
    std::string page = Head("utf-8") + "<ul>";
    uint32_t state = 13;
    for (int i = 0; page.size() < bytes; ++i)
        page += "<li><a href=\"https://example.com/item/" + std::to_string(i) + "\"" +
                (i % 3 == 0 ? " rel=nofollow" : "") + ">" + Sentence(state, 3) + "</a>\n";
    return page + "</ul>" + kTail;
}

std::string Recoded(const std::string &utf8, const char *to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char *o = out.data();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// The 100 KiB article with Cyrillic words, in UTF-8: lower-case Latin
// letters outside tags become Cyrillic ones.
std::string RussianArticle(size_t bytes) {
    const std::string page = Article(bytes, "windows-1251");
    std::string out;
    bool inTag = false;
    for (const char c : page) {
        if (c == '<')
            inTag = true;
        if (!inTag && c >= 'a' && c <= 'z') {
            // а (U+0430) + offset, in UTF-8.
            const unsigned cp = 0x430 + static_cast<unsigned>(c - 'a');
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += c;
        }
        if (c == '>')
            inTag = false;
    }
    return out;
}

const std::string &Page(int which) {
    static const std::vector<std::string> pages = {
        Article(3 << 10),          Article(100 << 10),
        Article(2 << 20),          Deep(100 << 10, 400),
        ManyLinks(100 << 10),      Recoded(RussianArticle(100 << 10), "CP1251"),
        RussianArticle(100 << 10),
    };
    return pages[static_cast<size_t>(which)];
}

// The text gumbo is given for a page: the decoded one for the windows-1251 page.
const std::string &ParserText(int which) {
    return Page(which == 5 ? 6 : which);
}

const char *kNames[] = {"small", "100KiB", "2MiB", "deep400", "links", "cp1251_100KiB"};

void BM_GumboParse(benchmark::State &state) {
    const std::string &page = ParserText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        GumboOutput *output =
            gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    // Bytes of the page as served, so both rates count the same bytes.
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * Page(static_cast<int>(state.range(0))).size()));
    state.SetLabel(kNames[state.range(0)]);
}

void BM_ExtractPageFacts(benchmark::State &state) {
    const std::string &page = Page(static_cast<int>(state.range(0)));
    TPageInput input;
    input.Body = page;
    input.ContentType = "text/html";
    input.Url = "https://example.com/article";
    input.RobotsToken = "Googlebot";
    TPageFacts facts;
    for (auto _ : state) {
        facts = ExtractPageFacts(input);
        benchmark::DoNotOptimize(facts.Words);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.SetLabel(kNames[state.range(0)]);
    state.counters["words"] = static_cast<double>(facts.Words);
    state.counters["links"] = static_cast<double>(facts.Links);
    state.counters["truncated"] = facts.Truncated ? 1 : 0;
}

} // namespace

BENCHMARK(BM_GumboParse)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtractPageFacts)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
