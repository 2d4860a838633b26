#include "app/agents/agents.h"

const std::array<std::string_view, kAgentCount> &AgentPresets() {
    // Browsers of one desktop generation, two crawlers with their public
    // information pages, and a command-line fetcher: the kinds of client a
    // server is most likely to treat differently.
    static constexpr std::array<std::string_view, kAgentCount> presets = {
        "Opera/9.80 (Windows NT 6.1; WOW64) Presto/2.12.388 Version/12.16",
        "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/32.0.1700.107 Safari/537.36",
        "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:26.0) Gecko/20100101 Firefox/26.0",
        "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/534.57.2 (KHTML, like Gecko) "
        "Version/5.1.7 Safari/534.57.2",
        "Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko",
        "Googlebot/2.1 (http://www.google.com/bot.html)",
        "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)",
        "Wget/1.12 (linux-gnu)",
    };
    return presets;
}
