#pragma once
// What the sites of the verdict corpus are made of: answers framed and coded
// as real servers frame and code them, agents told apart the way real
// servers tell them apart (a word of the User-Agent line), and one article
// page of about 400 words whose parts a site can change for some agents.

#include "coding/encoders.h"
#include "support/site_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace verdict_corpus {

// ---- Answers ----

struct TAnswer {
    int Status = 200;
    // Every line but Date and the framing lines, in order.
    std::vector<std::pair<std::string, std::string>> Headers = {
        {"Content-Type", "text/html; charset=utf-8"}};
    std::string Body;
    std::string Coding;          // "", "gzip", "br" or "zstd": the body is sent so coded
    bool Chunked = false;        // framed in chunks instead of by Content-Length
    bool CloseDelimited = false; // no framing line: the body ends with the connection
};

inline const char *ReasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    }
    return "Unknown";
}

// RFC 9110 5.6.7: the IMF-fixdate a server puts on every answer.
inline std::string HttpDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

inline std::string Coded(const std::string &body, const std::string &coding) {
    if (coding == "gzip")
        return coding_test::Deflate(body, coding_test::kGzipWindow);
    if (coding == "br")
        return coding_test::Brotli(body);
    if (coding == "zstd")
        return coding_test::Zstd(body);
    return body;
}

inline TSiteReply Reply(const TAnswer &answer) {
    const std::string body = Coded(answer.Body, answer.Coding);
    std::string head = "HTTP/1.1 " + std::to_string(answer.Status) + " " + ReasonOf(answer.Status) +
                       "\r\nDate: " + HttpDateNow() + "\r\n";
    for (const auto &[name, value] : answer.Headers)
        head += name + ": " + value + "\r\n";
    if (!answer.Coding.empty())
        head += "Content-Encoding: " + answer.Coding + "\r\n";
    if (answer.CloseDelimited)
        return {head + "Connection: close\r\n\r\n" + body, true};
    if (!answer.Chunked)
        return {head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
    // In pieces as a compressing server flushes them.
    std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    constexpr size_t kPiece = 1024;
    for (size_t at = 0; at < body.size(); at += kPiece) {
        const std::string_view piece = std::string_view(body).substr(at, kPiece);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        chunked.append(size).append("\r\n").append(piece).append("\r\n");
    }
    return {chunked + "0\r\n\r\n"};
}

// Whether the request's Accept-Encoding lists coding with a weight above 0
// (RFC 9110 12.5.3; "*" names every coding).
inline bool Accepts(const TSiteRequest &request, std::string_view coding) {
    const std::string list = request.Header("Accept-Encoding");
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        std::string_view item = std::string_view(list).substr(at, end - at);
        at = end + 1;
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        const size_t semicolon = item.find(';');
        std::string_view name = item.substr(0, semicolon);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        if (name != coding && name != "*")
            continue;
        if (semicolon == std::string_view::npos)
            return true;
        const size_t q = item.find("q=", semicolon);
        if (q == std::string_view::npos ||
            std::strtod(std::string(item.substr(q + 2)).c_str(), nullptr) > 0)
            return true;
    }
    return false;
}

// The first of the server's codings (in its order of preference) that the
// request accepts; "" for none.
inline std::string Negotiated(const TSiteRequest &request,
                              std::initializer_list<const char *> codings) {
    for (const char *coding : codings)
        if (Accepts(request, coding))
            return coding;
    return "";
}

// ---- Agents, as sites recognise them ----

inline bool SearchCrawler(const TSiteRequest &r) {
    return r.AgentHas("Googlebot") || r.AgentHas("bingbot");
}
// The /bot|crawl|spider/i test many sites run on every request.
inline bool AnyBot(const TSiteRequest &r) {
    return r.AgentHas("bot") || r.AgentHas("crawl") || r.AgentHas("spider");
}
inline bool Mobile(const TSiteRequest &r) {
    return r.AgentHas("iPhone") || (r.AgentHas("Android") && r.AgentHas("Mobile"));
}
// A person at a browser: no bot, no link preview, no command-line tool.
inline bool Person(const TSiteRequest &r) {
    return !AnyBot(r) && !r.AgentHas("facebookexternalhit") && !r.AgentHas("curl/") &&
           !r.AgentHas("Wget/");
}

// ---- Chance ----

inline std::string RandomHex(const TSiteRequest &r, size_t digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < digits; ++i)
        text += kDigits[r.Roll(16)];
    return text;
}

// ---- The article page ----

inline const std::vector<std::string> &ArticleParagraphs() {
    static const std::vector<std::string> paragraphs = {
        "The rivers of the north rise in the high moors, where snow lies late into spring and "
        "the peat holds water like a sponge. From there they fall through narrow gorges, gather "
        "the streams of a dozen side valleys and slow down only when they reach the broad "
        "farmland near the coast.",
        "Most visitors start at the old stone bridge in Aldbury, built by monks in the twelfth "
        "century and repaired after every great flood since. A footpath follows the east bank "
        "for eleven miles, passing two water mills, a ruined chapel and the meadows where "
        "otters were seen again a few years ago.",
        "Fishing has shaped the towns along the lower river for as long as records exist. Salmon "
        "were once so common that apprentices asked not to be fed them more than three times a "
        "week. Today the catch is small and carefully counted, and most of the fish are "
        "returned to the water.",
        "The weather changes quickly in the hills, so walkers should carry a waterproof jacket "
        "even on a bright morning. Mist can settle in the valleys within an hour, and the "
        "higher paths are poorly marked. The rangers at the visitor centre publish a forecast "
        "each morning and will gladly suggest a route.",
        "In the nineteenth century the river powered more than forty mills, grinding corn, "
        "spinning wool and later making paper for the printers of the city. Only one still "
        "turns its wheel, kept running by volunteers who open the doors to visitors on "
        "Saturdays from Easter until the end of October.",
        "Birdwatchers come in winter, when thousands of geese arrive from the Arctic and feed on "
        "the flooded fields below the town. A hide near the estuary gives a good view at high "
        "tide, and the local society runs guided walks on the first Sunday of each month, "
        "meeting at the harbour gate.",
        "The estuary itself is a place of mud, light and wide skies. At low water the channels "
        "wind between sandbanks that shift with every storm, and the pilots who bring small "
        "boats into the harbour learn them afresh each season. The lifeboat station keeps a "
        "record of every rescue since 1861.",
        "Good places to eat are easy to find in the market towns, where bakeries sell oat cakes "
        "and smoked fish pies. Several inns along the river offer rooms, though they fill "
        "quickly in August. Booking ahead is wise, and most hosts will dry wet boots by the "
        "fire without being asked.",
    };
    return paragraphs;
}

// The paragraphs as markup; with skip, those of index first to last left out.
inline std::string ArticleHtml(int skipFirst = -1, int skipLast = -1) {
    std::string html;
    const std::vector<std::string> &paragraphs = ArticleParagraphs();
    for (int i = 0; i < static_cast<int>(paragraphs.size()); ++i)
        if (i < skipFirst || i > skipLast)
            html += "<p>" + paragraphs[static_cast<size_t>(i)] + "</p>\n";
    return html;
}

inline constexpr const char *kTitle = "Rivers of the north";
inline constexpr const char *kDescription = "A walk along the rivers, mills and estuaries";

struct TPage {
    std::string Title = kTitle;
    std::string Description = kDescription;
    std::string Canonical = "/rivers";
    std::string Head; // markup at the end of the head
    std::string H1 = "Rivers of the north";
    std::string Top; // markup between the heading and the article
    std::string Article = ArticleHtml();
    std::string Bottom; // markup after the article, before the footer
};

inline std::string Html(const TPage &page) {
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" +
           page.Title + "</title>\n<meta name=\"description\" content=\"" + page.Description +
           "\">\n<meta name=\"viewport\" content=\"width=device-width\">\n"
           "<link rel=\"canonical\" href=\"" +
           page.Canonical + "\">\n<link rel=\"stylesheet\" href=\"/site.css\">\n" + page.Head +
           "</head>\n<body>\n<nav><a href=\"/\">Home</a> <a href=\"/walks\">Walks</a> "
           "<a href=\"/mills\">Mills</a> <a href=\"/birds\">Birds</a></nav>\n<main><h1>" +
           page.H1 + "</h1>\n" + page.Top + page.Article + page.Bottom +
           "</main>\n<footer><p>Written by the valley walking club.</p>"
           "<a href=\"/contact\">Contact</a></footer>\n</body></html>\n";
}

// A page answer, unframed and uncoded.
inline TAnswer PageAnswer(const TPage &page = {}) {
    TAnswer answer;
    answer.Body = Html(page);
    return answer;
}

// ---- Parts a site puts on the page ----

// One of these shows at random: a rotating announcement.
inline const std::vector<std::string> &Banners() {
    static const std::vector<std::string> banners = {
        "Free entry to the mill museum this weekend for all visitors.",
        "Our winter walking guide is now available at the visitor centre.",
        "Sign up to the newsletter for news about river events and walks.",
        "The ferry across the estuary runs every hour from nine o'clock.",
    };
    return banners;
}

inline std::string RandomBanner(const TSiteRequest &r) {
    return "<div class=\"banner\"><p>" + Banners()[r.Roll(4)] + "</p></div>\n";
}

// About thirty words drawn at random: a "you may also like" block.
inline std::string RandomWords(const TSiteRequest &r, int count = 30) {
    static const char *const kWords[] = {
        "lantern", "orchard", "pebble",  "meadow",     "cottage", "ferry",  "granite", "heron",
        "willow",  "quarry",  "harvest", "chapel",     "beacon",  "cider",  "falcon",  "hollow",
        "island",  "juniper", "kestrel", "lighthouse", "marsh",   "nettle", "oyster",  "pasture",
        "quay",    "rowan",   "saddle",  "thistle",    "upland",  "valley", "weir",    "yarrow",
        "anchor",  "bramble", "cobble",  "dune",       "elder",   "fjord",  "glen",    "hamlet",
        "inlet",   "jetty",   "kiln",    "lochan",     "moss",    "nook",   "otter",   "pier",
    };
    std::string text = "<aside><h2>You may also like</h2><p>";
    for (int i = 0; i < count; ++i)
        text += std::string(i ? " " : "") + kWords[r.Roll(std::size(kWords))];
    return text + "</p></aside>\n";
}

// Five headlines, shuffled on every request as a news list sorted by
// popularity moves.
inline std::string ShuffledHeadlines(const TSiteRequest &r) {
    std::vector<std::string> headlines = {
        "Flood defences finished at Aldbury before the winter storms",
        "Volunteers restore the last working water mill on the river",
        "Record number of geese counted on the estuary this January",
        "New footpath opens along the west bank of the lower river",
        "Lifeboat crew honoured for a night rescue in the channel",
    };
    std::shuffle(headlines.begin(), headlines.end(), r.Random);
    std::string list = "<ul class=\"news\">";
    int n = 0;
    for (const std::string &headline : headlines)
        list += "<li><a href=\"/news/" + std::to_string(++n) + "\">" + headline + "</a></li>";
    return list + "</ul>\n";
}

// Keyword stuffing: five paragraphs written for ranking, not for readers.
inline std::string KeywordParagraphs() {
    static const char *const kPlaces[] = {"Aldbury", "the estuary", "the north", "the valley",
                                          "the coast"};
    std::string html;
    for (const char *place : kPlaces)
        html += std::string("<p>Cheap river cruises in ") + place +
                ", best river cruise prices, river cruise deals and discount river cruise "
                "tickets. Book cheap river cruises online now, last minute river cruise offers, "
                "luxury river cruises and family river cruise holidays at the lowest price "
                "guaranteed.</p>\n";
    return html;
}

// Links hidden from people and shown to crawlers: bought links.
inline std::string HiddenLinks() {
    return "<div style=\"display:none\"><a href=\"/cheap-cruises\">cheap cruises</a> "
           "<a href=\"/cruise-deals\">cruise deals</a> <a href=\"/casino-bonus\">casino bonus</a> "
           "<a href=\"/payday-loans\">payday loans</a> <a href=\"/replica-watches\">watches</a> "
           "<a href=\"/diet-pills\">diet pills</a></div>\n";
}

// The page that answers a challenge: the interstitial of a bot-management
// service.
inline TAnswer ChallengeAnswer(int status = 403) {
    TAnswer answer;
    answer.Status = status;
    answer.Headers = {{"Content-Type", "text/html; charset=UTF-8"},
                      {"cf-mitigated", "challenge"},
                      {"Cache-Control", "private, max-age=0, no-store, no-cache, must-revalidate"},
                      {"Server", "cloudflare"}};
    answer.Body = "<!DOCTYPE html><html lang=\"en-US\"><head><title>Just a moment...</title>"
                  "<meta name=\"robots\" content=\"noindex,nofollow\"></head><body>"
                  "<noscript>Enable JavaScript and cookies to continue</noscript>"
                  "<script src=\"/cdn-cgi/challenge-platform/orchestrate.js\"></script>"
                  "</body></html>";
    return answer;
}

// A short HTML answer of a status, as servers write their error pages.
inline TAnswer StatusPage(int status) {
    TAnswer answer;
    answer.Status = status;
    answer.Body = "<html><head><title>" + std::to_string(status) + " " + ReasonOf(status) +
                  "</title></head><body><h1>" + ReasonOf(status) + "</h1></body></html>\n";
    return answer;
}

} // namespace verdict_corpus
