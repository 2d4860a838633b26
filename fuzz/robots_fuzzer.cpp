// A robots.txt file of any bytes: read it, then ask it about paths taken from
// the input itself, for the tokens it names, and check what must hold
// whatever the file says. The same bytes also go through the path form and
// the User-Agent token rule. Nothing here may throw.
#include "robots/robots_file.h"
#include "robots/robots_path.h"
#include "robots/robots_pattern.h"
#include "robots/robots_token.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every token against every path costs the square of the input; a few of
// each reach every branch of the matcher.
constexpr size_t kMaxTokens = 6;
constexpr size_t kMaxPaths = 10;

void Require(bool holds) {
    if (!holds)
        __builtin_trap();
}

void CheckVerdict(const TRobotsFile &file, std::string_view token, std::string_view path) {
    const TRobotsVerdict verdict = MatchRobots(file, token, path);
    Require((verdict.Line == 0) == verdict.Rule.empty());
    Require(verdict.Line > 0 || verdict.Allowed);
}

// The prefix index finds the rule a scan of the group in precedence order
// finds.
void CheckDecidingRule(const TRobotsFile &file, std::string_view path) {
    std::string scratch;
    const std::string_view normal = NormalizeRobotsPath(path, scratch);
    for (uint32_t g = 0; g < file.Groups().size(); ++g) {
        const TRobotsRule *scanned = nullptr;
        for (const TRobotsRule &rule : file.Groups()[g].Rules) {
            if (rule.Pattern.Matches(normal)) {
                scanned = &rule;
                break;
            }
        }
        Require(file.DecidingRule(g, normal) == scanned);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const TRobotsFile file = ParseRobotsFile(text);

    std::vector<std::string_view> tokens = {"", "*", "FooBot"};
    for (const TRobotsGroup &group : file.Groups())
        for (const std::string &agent : group.Agents)
            if (tokens.size() < kMaxTokens)
                tokens.push_back(agent);
    const std::optional<std::string> derived = RobotsTokenFor(text);
    if (derived) {
        Require(!derived->empty());
        for (char c : *derived)
            Require(IsProductTokenChar(c));
        tokens.push_back(*derived);
    }

    std::vector<std::string_view> paths = {"/", "/robots.txt"};
    for (const TRobotsGroup &group : file.Groups()) {
        for (const TRobotsRule &rule : group.Rules) {
            Require(rule.Line >= 1 && !rule.Text.empty() && rule.Pattern.Specificity() > 0);
            const std::string_view written = rule.Text;
            const std::string_view value = written.substr(written.find_first_of(": \t") + 1);
            if (paths.size() < kMaxPaths)
                paths.push_back(value);
        }
    }
    for (std::string_view path : paths) {
        CheckDecidingRule(file, path);
        for (std::string_view token : tokens)
            CheckVerdict(file, token, path);
    }
    // The whole input as a path, once: it is the longest path there is.
    CheckVerdict(file, tokens.back(), text);

    // One form: normalising again changes nothing, and a rule with no
    // wildcard and no end mark matches its own value as a path.
    std::string first, second;
    const std::string_view normal = NormalizeRobotsPath(text, first);
    Require(NormalizeRobotsPath(normal, second) == normal);
    const std::string_view value = text.substr(0, text.find_first_of("#\r\n"));
    if (!value.empty() && value.find('*') == std::string_view::npos && value.back() != '$') {
        std::string scratch;
        Require(TRobotsPattern(value).Matches(NormalizeRobotsPath(value, scratch)));
    }
    return 0;
}
