#pragma once
// Product tokens: the names robots.txt groups are addressed to, and the one a
// User-Agent text stands for.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// RFC 9309 2.2.1: product-token = identifier / "*", identifier =
// 1*(%x2D / %x41-5A / %x5F / %x61-7A): letters, "-" and "_".
bool IsProductTokenChar(char c);

// The product token a "user-agent" line's value names: its leading run of
// token characters ("Googlebot/2.1" and "Googlebot Images" name Googlebot,
// as crawlers read such lines). Empty when the value starts otherwise.
std::string_view ProductTokenPrefix(std::string_view value);

// The product names of a User-Agent text, in order: each run of token
// characters that ends right before a "/" and starts a word (at the start of
// the text, or after a blank, "(", ")", ";" or ","), inside or outside
// parentheses. "Mozilla/5.0 (compatible; FooBot/1.0)" has Mozilla and
// FooBot. A word holding other characters is no product name: the host and
// path pieces of a URL ("www.example.com/bot.html"), "x86_64", "MJ12bot/1".
std::vector<std::string_view> ProductNames(std::string_view userAgent);

// The token a crawler with this User-Agent text answers to in robots.txt:
// its first product name that is no browser-engine or platform name
// (Mozilla, AppleWebKit, KHTML, Gecko, Chrome, Chromium, CriOS, Safari,
// Mobile, Version, Firefox, Edg, OPR, and Android's Build; compared ignoring
// letter case). None for a browser's text: then only the "*" group applies.
std::optional<std::string> RobotsTokenFor(std::string_view userAgent);
