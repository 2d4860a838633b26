#include "app/agents/chrome_brands.h"

#include <array>
#include <cstddef>

namespace {

// Every choice of the list depends on the seed modulo 6, 11 or 3, so the
// seed modulo 66, their least common multiple, decides it; reading it digit
// by digit takes a version of any length without overflow.
constexpr unsigned kBrandSeedPeriod = 66;

constexpr std::string_view kGreaseChars = " (:-./);=?_";
constexpr std::array<std::string_view, 3> kGreaseVersions = {"8", "99", "24"};
constexpr std::array<std::array<size_t, 3>, 6> kBrandOrders = {
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};

unsigned BrandSeed(std::string_view major) {
    unsigned seed = 0;
    for (const char c : major)
        if (c >= '0' && c <= '9')
            seed = (seed * 10 + static_cast<unsigned>(c - '0')) % kBrandSeedPeriod;
    return seed;
}

std::string BrandEntry(std::string_view name, std::string_view version) {
    std::string entry = "\"";
    entry.append(name).append("\";v=\"").append(version).append("\"");
    return entry;
}

} // namespace

std::string ChromeBrandList(std::string_view major, std::string_view brand) {
    const unsigned seed = BrandSeed(major);
    std::string grease = "Not";
    grease += kGreaseChars[seed % kGreaseChars.size()];
    grease += 'A';
    grease += kGreaseChars[(seed + 1) % kGreaseChars.size()];
    grease += "Brand";
    const std::array<std::string, 3> entries = {
        BrandEntry(grease, kGreaseVersions[seed % kGreaseVersions.size()]),
        BrandEntry("Chromium", major), BrandEntry(brand, major)};
    const std::array<size_t, 3> &order = kBrandOrders[seed % kBrandOrders.size()];
    std::array<std::string, 3> placed;
    for (size_t i = 0; i < entries.size(); ++i)
        placed[order[i]] = entries[i];
    return placed[0] + ", " + placed[1] + ", " + placed[2];
}
