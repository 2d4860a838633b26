#pragma once
// The command line of `zentrovel-cli`, read without touching the network so
// that every usage error is known before the first fetch.

#include "app/agents/agent_catalogue.h"
#include "app/agents/request_profiles.h"
#include "app/compare/compare_agents.h"
#include "app/fetch/client_setup.h"
#include "app/inspect/fetch_inspector.h"
#include "core/exception.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TFetchTimeLimit;

// The program's name, as its messages start with it.
inline constexpr const char *kProgram = "zentrovel-cli";

// A command line that cannot be run; the message is the one-line reason.
class ECliUsageError : public Exception {
public:
    using Exception::Exception;
};

struct TCliOptions {
    std::string Agent;                 // the User-Agent text, sent exactly as given
    bool ShowStatus = false;           // --status: status texts to standard error
    bool ListAgents = false;           // --list-agents
    bool Help = false;                 // -h / --help
    std::vector<std::string> Urls;     // from the command line, in order
    std::vector<std::string> UrlFiles; // --urls FILE, in order; "-" is standard input
    bool Follow = false;               // -L / --follow: follow redirects
    int32_t MaxRedirects = 10;         // --max-redirs N: most redirects followed
    bool ShowRequest = false;          // -v: request heads shown; --compare: lines sent otherwise
    bool ShowSecrets = false;          // --show-secrets: credentials unmasked
    bool Timing = false;               // --timing: one timing line per fetch
    bool Json = false;                 // --json: one JSON object per URL
    bool Facts = false;                // --facts: each answer's page facts
    bool Curl = false;                 // --curl: print curl commands instead of fetching
    bool Tls = false;                  // --tls: https over the secure transport
    std::string CAFile;                // --cacert FILE: trust these instead of the system store
    bool Insecure = false;             // --insecure: check no certificate, no name
    int32_t ConnectTimeoutMs = 0;      // --connect-timeout SECONDS, per address; 0 = none
    int32_t MaxTimeMs = 0;             // --max-time SECONDS, per fetch; 0 = none
    std::string AgentName;             // -a NAME: a catalogue agent, found once it is read
    // --profile NAME, or the -a agent's own: request lines to send, found
    // with the agent (ResolvedProfile); empty for the client's own lines.
    std::string ProfileName;
    TProfileLines ProfileLines; // the profile's lines for Agent
    bool Bare = false;          // --bare: the client's own lines, only the agent set
    bool Compressed = false;    // --compressed: ask for every coding decoded
    std::string AgentsFile;     // --agents-file FILE: the catalogue instead of the built-in
    // -H 'Name: value', in order: lines added to every request.
    std::vector<std::pair<std::string, std::string>> ExtraHeaders;
    bool Compare = false;                           // --compare: each URL as many agents
    std::string AgentSet = kDefaultCompareAgents;   // --agents SET
    std::string Baseline = kDefaultCompareBaseline; // --baseline NAME
    bool Tsv = false;                               // --tsv: tab-separated rows (with --compare)
    bool Robots = false;     // --robots: what robots.txt says, before each URL's lines
    std::string RobotsAgent; // --robots-agent TOKEN: the product token matched; "" = the agent's
    bool ObeyRobots = false; // --obey-robots: a URL robots.txt disallows is not fetched
    // -a NAME: the entry's token column (nullopt: the entry says none, so
    // the token comes from its text; "": it has none).
    std::optional<std::string> AgentTokenColumn;
    // --profile without -A or -a: Agent becomes the profile's own client's
    // once the catalogue is read (ResolveProfileAgent).
    bool AgentFromProfile = false;
    // Many URLs at once.
    int32_t Jobs = 1;               // -j / --parallel N: clients at work at once
    int32_t PerHost = 4;            // --per-host N: connections at once to one host and port
    int32_t DelayMs = 0;            // --delay SECONDS: between request starts to one host
    int32_t Retries = 0;            // --retry N: tries again after 429, 503 or no answer
    int32_t MaxRetryWaitMs = 30000; // --max-retry-wait SECONDS: longest wait before a retry
    bool Unordered = false;         // --unordered: each result as it completes
    bool NoProgress = false;        // --no-progress: no progress line on a terminal

    // The run goes through the scheduler of many URLs rather than the one
    // client of a window session (--per-host and --unordered need it).
    bool Scheduled() const { return Jobs > 1 || Retries > 0 || DelayMs > 0; }
};

// An -H argument as name and value: the name a token, the value without
// the blanks around it and free of CR, LF and NUL; else ECliUsageError.
std::pair<std::string, std::string> ParseHeaderOption(const std::string &text);

// Reads the arguments after the program name. Raises ECliUsageError for an
// unknown option, a missing or bad option value, a preset out of range,
// options that do not go together, and (unless help or the agent list is
// asked for) no URL at all.
TCliOptions ParseCliArguments(const std::vector<std::string> &args);

// --profile NAME without -A or -a: the agent becomes the profile's own
// client, the catalogue's first agent that asks with NAME (its text and its
// token column), so the lines and the User-Agent belong together. "plain",
// the client's own lines, keeps the default preset, and a profile that does
// not exist is left for the profile's own check. The reason when no agent
// of the catalogue asks with NAME; "" otherwise.
std::string ResolveProfileAgent(TCliOptions &options, const std::vector<TAgentEntry> &catalogue);

// The usage text, several lines, each ended by a newline.
std::string CliUsage();

// Whether the fetches run through the inspector (following redirects,
// showing the request, timing or JSON), and with what.
bool InspectsFetches(const TCliOptions &options);
TInspectOptions InspectionOf(const TCliOptions &options);

// The settings every client of the run is set up from; limit (not owned,
// may be null) is the run's --max-time.
// Whether each URL's robots.txt is read (--robots or --obey-robots).
bool ChecksRobots(const TCliOptions &options);
// The product token robots.txt is read for in a plain run: --robots-agent,
// else the -a entry's token column, else the one -A's text names.
std::optional<std::string> RunRobotsToken(const TCliOptions &options);

TClientSettings ClientSettingsOf(const TCliOptions &options, TFetchTimeLimit *limit);
