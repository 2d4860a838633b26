// Any bytes, as the body of an HTML answer whose Content-Type (and with it
// the declared charset) and crawler the first byte picks, and whose
// X-Robots-Tag and Link lines come before a blank line when there is one:
// the facts must come without a crash, within their caps, in valid UTF-8,
// with a fingerprint that is wholly similar to itself and adds or drops
// nothing against itself, and the same when the page is read for several
// crawlers at once. The same bytes are read as a refresh value too.
#include "page/meta_refresh.h"
#include "page/page_facts.h"
#include "page/text_decoder.h"
#include "page/text_novelty.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *kContentTypes[] = {
    "text/html",
    "",
    "text/html; charset=utf-8",
    "text/html; charset=windows-1251",
    "text/html; charset=shift_jis",
    "text/html; charset=utf-16le",
    "text/html; charset=utf-16be",
    "text/html; charset=iso-2022-jp",
    "text/html; charset=euc-jp",
    "text/html; charset=gbk",
    "text/html; charset=big5",
    "text/html; charset=euc-kr",
    "text/html; charset=x-user-defined",
    "text/html; charset=iso-2022-kr",
    "application/xhtml+xml",
    "text/html; charset=koi8-r",
    "text/html; charset=gb18030",
    "text/html; charset=windows-1258",
    "text/html; charset=utf-7",
    "text/plain",
};
constexpr size_t kTypes = std::size(kContentTypes);
constexpr const char *kTokens[] = {"", "Googlebot", "GPTBot"};

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckText(const std::string &text, size_t cap) {
    Check(text.size() <= cap);
    Check(IsValidUtf8(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const unsigned selector = data[0];
    std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    // The refresh rule on its own, as a header line would give it.
    if (const auto refresh = ParseRefresh(rest))
        Check(refresh->Url.size() <= rest.size() && (refresh->HasUrl || refresh->Url.empty()));

    std::vector<TFactsHeader> headers;
    if (const size_t blank = rest.find("\n\n"); blank != std::string_view::npos) {
        std::string_view lines = rest.substr(0, blank);
        rest.remove_prefix(blank + 2);
        while (!lines.empty()) {
            const size_t end = std::min(lines.find('\n'), lines.size());
            const std::string_view line = lines.substr(0, end);
            lines.remove_prefix(std::min(end + 1, lines.size()));
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos)
                headers.emplace_back(std::string(line.substr(0, colon)),
                                     std::string(line.substr(colon + 1)));
        }
    }

    TPageInput input;
    input.Body = rest;
    input.ContentType = kContentTypes[selector % kTypes];
    input.RobotsToken = kTokens[(selector / kTypes) % std::size(kTokens)];
    input.Url = "https://example.com/dir/page.html?q=1";
    input.Headers = headers;
    const TPageFacts facts = ExtractPageFacts(input);

    // Read for every crawler in one parse, the page says the same: the facts
    // unchanged, and the directives of its own token those it alone gets.
    const std::vector<std::string> tokens(std::begin(kTokens), std::end(kTokens));
    TPageInput together = input;
    together.OtherRobotsTokens = tokens;
    const TPageReading reading = ReadPage(together);
    Check(reading.Facts == facts);
    Check(reading.OtherRobots.size() == tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i] == input.RobotsToken)
            Check(reading.OtherRobots[i] == facts.Robots);

    if (!facts.IsHtml) {
        Check(facts == TPageFacts{});
        return 0;
    }
    CheckText(facts.Title, kMaxFactTextBytes);
    CheckText(facts.Description, kMaxFactTextBytes);
    Check(facts.H1.size() <= kMaxH1);
    for (const std::string &h1 : facts.H1)
        CheckText(h1, kMaxFactTextBytes);
    Check(facts.Robots.size() <= kMaxRobotsDirectives);
    for (const std::string &directive : facts.Robots) {
        Check(!directive.empty());
        CheckText(directive, kMaxDirectiveBytes);
    }
    CheckText(facts.Canonical, kMaxFactUrlBytes);
    if (facts.Refresh)
        CheckText(facts.Refresh->Url, kMaxFactUrlBytes);
    for (const std::string *text :
         {&facts.OgTitle, &facts.OgDescription, &facts.TwitterCard, &facts.TwitterTitle})
        CheckText(*text, kMaxFactTextBytes);
    CheckText(facts.OgImage, kMaxFactUrlBytes);
    CheckText(facts.OgUrl, kMaxFactUrlBytes);
    Check(facts.Hreflang.size() <= kMaxHreflang);
    for (size_t i = 0; i < facts.Hreflang.size(); ++i) {
        Check(!facts.Hreflang[i].Lang.empty() &&
              facts.Hreflang[i].Lang.size() <= kMaxHreflangTagBytes);
        Check(facts.Hreflang[i].Url.size() <= kMaxFactUrlBytes);
        Check(i == 0 || facts.Hreflang[i - 1].Lang < facts.Hreflang[i].Lang);
    }
    Check(facts.NofollowLinks <= facts.Links);
    Check(facts.Text.Sample.size() <= TTextFingerprint::kSampleSize);
    Check((facts.Words == 0) == facts.Text.Sample.empty());
    Check(Similarity(facts.Text, facts.Text) == 1.0);
    Check(facts.Text.Elements >= facts.Text.Sample.size());
    const TTextFingerprint *const self[] = {&facts.Text, &facts.Text};
    const TTextChange change = CompareText(facts.Text, self);
    Check(change.Added == 0 && change.Removed == 0 && !change.Differs);
    return 0;
}
