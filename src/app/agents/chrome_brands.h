#pragma once
// The brand list a Chromium-based browser sends as sec-ch-ua (User-Agent
// Client Hints), built the way Chromium builds it from its major version.

#include <string>
#include <string_view>

// The sec-ch-ua value of a browser whose brand is brand ("Google Chrome",
// "Microsoft Edge") at major version major (decimal digits, as the
// User-Agent text writes them after "Chrome/"): three entries,
// '"Name";v="N"' joined by ", ".
//
// Chromium makes the list from the major version alone, so every browser
// of one version sends the same bytes, and a filter that knows the rule
// tells a list that does not fit the User-Agent's version from a real one.
// The version is the seed of every choice:
//   the entries        grease, "Chromium", brand (the last two at major)
//   their places       permutation seed % 6 of {0,1,2} {0,2,1} {1,0,2}
//                      {1,2,0} {2,0,1} {2,1,0}: entry i goes to place p[i]
//   the grease brand   "Not" c[seed % 11] "A" c[(seed + 1) % 11] "Brand",
//                      c = " (:-./);=?_"
//   its version        "8", "99", "24"[seed % 3]
// Chrome 131 sends '"Google Chrome";v="131", "Chromium";v="131",
// "Not_A Brand";v="24"'; Chrome 138 '"Not)A;Brand";v="8",
// "Chromium";v="138", "Google Chrome";v="138"'.
std::string ChromeBrandList(std::string_view major, std::string_view brand);
