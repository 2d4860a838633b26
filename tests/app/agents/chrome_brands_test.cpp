// The sec-ch-ua brand lists of Chromium browsers, as the browsers of each
// version sent them: every order of the three entries, every GREASE
// version, and GREASE characters from both ends of their list.

#include "app/agents/chrome_brands.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ChromeBrands, EachVersionSendsItsOwnOrderAndGreaseBrand) {
    struct Case {
        const char *major;
        const char *brand;
        const char *list;
    } cases[] = {
        {"120", "Google Chrome",
         R"("Not_A Brand";v="8", "Chromium";v="120", "Google Chrome";v="120")"},
        {"123", "Google Chrome",
         R"("Google Chrome";v="123", "Not:A-Brand";v="8", "Chromium";v="123")"},
        {"124", "Google Chrome",
         R"("Chromium";v="124", "Google Chrome";v="124", "Not-A.Brand";v="99")"},
        {"125", "Google Chrome",
         R"("Google Chrome";v="125", "Chromium";v="125", "Not.A/Brand";v="24")"},
        {"130", "Google Chrome",
         R"("Chromium";v="130", "Google Chrome";v="130", "Not?A_Brand";v="99")"},
        {"131", "Google Chrome",
         R"("Google Chrome";v="131", "Chromium";v="131", "Not_A Brand";v="24")"},
        {"132", "Google Chrome",
         R"("Not A(Brand";v="8", "Chromium";v="132", "Google Chrome";v="132")"},
        {"133", "Google Chrome",
         R"("Not(A:Brand";v="99", "Google Chrome";v="133", "Chromium";v="133")"},
        {"134", "Google Chrome",
         R"("Chromium";v="134", "Not:A-Brand";v="24", "Google Chrome";v="134")"},
        {"136", "Google Chrome",
         R"("Chromium";v="136", "Google Chrome";v="136", "Not.A/Brand";v="99")"},
        {"138", "Google Chrome",
         R"("Not)A;Brand";v="8", "Chromium";v="138", "Google Chrome";v="138")"},
        {"139", "Google Chrome",
         R"("Not;A=Brand";v="99", "Google Chrome";v="139", "Chromium";v="139")"},
        {"142", "Google Chrome",
         R"("Chromium";v="142", "Google Chrome";v="142", "Not_A Brand";v="99")"},
        // Edge takes Chromium's list with its own brand in Chrome's place.
        {"131", "Microsoft Edge",
         R"("Microsoft Edge";v="131", "Chromium";v="131", "Not_A Brand";v="24")"},
        {"134", "Microsoft Edge",
         R"("Chromium";v="134", "Not:A-Brand";v="24", "Microsoft Edge";v="134")"},
        {"138", "Microsoft Edge",
         R"("Not)A;Brand";v="8", "Chromium";v="138", "Microsoft Edge";v="138")"},
        // 2^64 + 131: a version read into 64 bits would wrap to 131's list.
        {"18446744073709551747", "Google Chrome",
         R"("Google Chrome";v="18446744073709551747", "Not.A/Brand";v="8", )"
         R"("Chromium";v="18446744073709551747")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.brand) + " " + c.major);
        EXPECT_EQ(ChromeBrandList(c.major, c.brand), c.list);
    }
}

} // namespace
