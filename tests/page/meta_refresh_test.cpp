/*
 * Checks how a refresh value, as found in a meta or a header, is split into a delay and an
 * address. ParseRefresh gives no result when the value does not start with a usable time;
 * otherwise it tells the delay and whether an address followed, and the table compares each part.
 */
#include "page/meta_refresh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// HasUrl stands beside Url because an empty address has two meanings: "5" names none and is a
// reload, while "2; url=" names the page itself.
struct TRead {
    uint64_t Delay;
    bool HasUrl;
    std::string_view Url;
};

constexpr std::optional<TRead> kNone = std::nullopt;

} // namespace

// The delay is the leading run of digits. Dots and digits after it are skipped, so "1.2.3" gives
// 1, but any other sign than whitespace, a semicolon or a comma voids the value, as in "5s". A
// number too large for 64 bits is held at UINT64_MAX instead of wrapping round.
TEST(ParseRefresh, ReadsAsBrowsersDo) {
    struct Case {
        const char *name;
        std::string_view value;
        std::optional<TRead> read;
    } cases[] = {
        {"delay alone: a reload", "5", TRead{5, false, ""}},
        {"url= after a semicolon", "5; url=/elsewhere", TRead{5, true, "/elsewhere"}},
        {"URL= in any case, spaces around =", "0;URL = /x", TRead{0, true, "/x"}},
        {"a comma instead", "3,url=/c", TRead{3, true, "/c"}},
        {"whitespace alone separates", "3 url=/s", TRead{3, true, "/s"}},
        {"no url=: the rest is the address", "0; /next", TRead{0, true, "/next"}},
        {"a word that starts like url is an address", "0; urn:isbn:1",
         TRead{0, true, "urn:isbn:1"}},
        {"url without = is an address", "0; url /p", TRead{0, true, "url /p"}},
        {"single quotes", "1; url='/q' trailing", TRead{1, true, "/q"}},
        {"double quotes without url=", "1; \"/q\"", TRead{1, true, "/q"}},
        {"an unclosed quote runs to the end", "1; url='/q", TRead{1, true, "/q"}},
        {"quotes inside an address stay", "1; /a'b", TRead{1, true, "/a'b"}},
        {"url= and nothing: the page itself", "2; url=", TRead{2, true, ""}},
        {"a fraction is ignored", "2.75; url=/f", TRead{2, true, "/f"}},
        {"a time that starts with a dot is 0", ".5; url=/d", TRead{0, true, "/d"}},
        {"dots and digits after the time", "1.2.3", TRead{1, false, ""}},
        {"leading whitespace", " \t\n4", TRead{4, false, ""}},
        {"trailing separator alone", "4; ", TRead{4, false, ""}},
        {"a huge delay is held", "99999999999999999999999", TRead{UINT64_MAX, false, ""}},
        {"the largest delay", "18446744073709551615", TRead{UINT64_MAX, false, ""}},
        {"no time", "url=/x", kNone},
        {"empty", "", kNone},
        {"whitespace only", "   ", kNone},
        {"negative", "-1; url=/x", kNone},
        {"time followed by a letter", "5s; url=/x", kNone},
        {"time followed by another sign", "5:url=/x", kNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TRefreshValue> read = ParseRefresh(c.value);
        // Has to come before the dereferences below, and ends the test if only one side has a
        // value.
        ASSERT_EQ(read.has_value(), c.read.has_value());
        // Both sides are empty here, which is the expected outcome, and there are no parts to
        // compare.
        if (!read)
            continue;
        EXPECT_EQ(read->Delay, c.read->Delay);
        EXPECT_EQ(read->HasUrl, c.read->HasUrl);
        EXPECT_EQ(read->Url, c.read->Url);
    }
}
