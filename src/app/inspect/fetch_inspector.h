#pragma once
// The fetch command with its inside shown: redirects followed hop by hop
// and stopped when they come back, every request head as sent, the moments
// of the fetch, and a record of it all for JSON.

#include "app/fetch/fetch_command.h"
#include "app/inspect/fetch_record.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TFactsMemo;
class TIdHTTP;

struct TInspectOptions {
    bool Follow = false;       // follow redirects
    int32_t MaxRedirects = 10; // with Follow: most redirects followed; the next is refused
    bool ShowSecrets = false;  // credentials in the request lines unmasked
    // Either of these decodes the body whatever the request asked for
    // codings, as browsers and crawlers read a page; without them a body is
    // decoded only when the request asked (as the plain fetch does).
    bool HashBody = false; // the body's SHA-256 in the record
    bool Facts = false;    // the page facts in the record
    // With Facts: the agent's robots product token ("" for none), which
    // picks the robots directives that apply.
    std::string RobotsToken;
    // With Facts: other crawlers' tokens whose robots directives in the
    // same answer are wanted too (a comparison's baseline, read as each
    // crawler would read it).
    std::vector<std::string> OtherRobotsTokens;
    // With Facts and HashBody, when set (not owned; outlives the fetch): the
    // readings this fetch shares with others of the same answer, used when
    // it covers the tokens above.
    TFactsMemo *FactsMemo = nullptr;
    // With Facts: the facts are not read at the fetch's end; the fetch
    // keeps what they are read from instead (TInspectedFetch::KeptFacts),
    // for a caller that reads them only when it finds it needs them.
    bool KeepFactsInput = false;
};

// What an answer's page facts are read from, kept while it is not yet known
// whether they are needed: the start of the decoded body (at most
// kMaxFactsBodyBytes) and what the reading was asked for.
struct TKeptFacts {
    // Shared, so answers of one Key can keep one body between them.
    std::shared_ptr<const std::string> Body;
    std::string Address; // the final answer's
    std::string RobotsToken;
    std::vector<std::string> OtherRobotsTokens;
    TFactsMemo *Memo = nullptr; // not owned
    // Equal for two answers of one fetch's memo exactly when their facts
    // are: the body's hash and every other input the facts depend on.
    std::string Key;
};

struct TInspectedFetch {
    TFetchResult Result; // the final answer's lines, as the plain fetch gives them
    TFetchRecord Record;
    // Each request head as sent (masked unless asked), request line first.
    std::vector<std::vector<std::string>> RequestHeads;
    // Not empty when a redirect back to this address was refused.
    std::string LoopAddress;
    // With KeepFactsInput, for an answer that came: its facts' input.
    std::optional<TKeptFacts> KeptFacts;
};

// Reads the facts kept puts off into record (the answer kept was taken
// from), as the fetch would have at its end.
void ReadKeptFacts(TFetchRecord &record, const TKeptFacts &kept);

// Watches one client while it exists. It takes the client's OnRedirect and
// OnRequestHead; a fetch's timing comes from the client's typed points, so
// its status handler is left to whoever shows the status texts.
class TFetchInspector {
public:
    explicit TFetchInspector(TIdHTTP &http);
    ~TFetchInspector();
    TFetchInspector(const TFetchInspector &) = delete;
    TFetchInspector &operator=(const TFetchInspector &) = delete;

    // One fetch of url with agent; failures become lines and record fields
    // as in GetHTML. The client's redirect settings are restored after it.
    TInspectedFetch Fetch(const std::string &url, const std::string &agent,
                          const TInspectOptions &options);
    // Told each request head (masked as in the result) the moment it is
    // sent, so a fetch that then hangs has already shown what it asked.
    std::function<void(const std::vector<std::string> &Lines)> OnRequestShown;

    struct TState;

private:
    TIdHTTP &FHttp; // not owned; outlives the inspector
    // Shared with the client's handlers, so a handler copy the transport
    // keeps never points at a freed inspector.
    std::shared_ptr<TState> FState;
};

// The lines the text area shows for an inspected fetch: each followed
// redirect as its status line and "Location: " with the value as received,
// then the final answer's lines.
std::vector<std::string> InspectedLines(const TInspectedFetch &fetch);

// The one-line timing summary, "timing: resolve 0.4 ms, ...".
std::string TimingLine(const TFetchTiming &timing);
