#pragma once
// The URLs of a run of many, handed out one at a time: those of the command
// line, then each --urls list read a block at a time as the run asks for
// more, so the length of a list never bounds the memory of a run. A URL
// without a host is resolved here, before it is handed out, the way the one
// client of a serial run would have resolved it.

#include "message/uri.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A URL of the list as written and as a client of its own is to fetch it.
struct TListUrl {
    std::string Given;   // as written in the list (trimmed)
    std::string Url;     // the address to fetch, host and port always named
    std::string HostKey; // "host:port", the host in lower case: the unit of politeness
};

// Follows a list the way one client following it in order moves its current
// address: path merged with the last directory, host, scheme and a
// non-standard port kept from the URL before when a URL names none.
// (Redirects followed on the way and credentials are not carried over.)
class TUrlResolver {
public:
    TUrlResolver() = default;
    // Starts from a client's current address, so a URL without a host goes
    // where that client's next fetch would send it.
    explicit TUrlResolver(const TIdURI &current);

    TListUrl Resolve(const std::string &given);

private:
    TIdURI FCurrent;
    bool FHasHost = false;
};

class TUrlSource {
public:
    TUrlSource() = default;
    ~TUrlSource();
    TUrlSource(const TUrlSource &) = delete;
    TUrlSource &operator=(const TUrlSource &) = delete;

    // Takes the command line's URLs and opens every list ("-" is standard
    // input) now, so one that cannot be read is known before the first
    // fetch. False with the reason in error.
    bool Open(const std::vector<std::string> &urls, const std::vector<std::string> &files,
              std::string &error);
    // While a list waits for input, this descriptor becoming readable ends
    // the wait (and the list): Next then returns false.
    void SetWakeFd(int fd) { FWakeFd = fd; }
    // The next URL, resolved; false at the end of every list, after a wake,
    // or after a read failure (ReadError says which).
    bool Next(TListUrl &url);
    // Whether the run has more than one URL (read ahead, kept for Next):
    // the output of one URL differs from that of many.
    bool Several();
    // The number of URLs when every list is a regular file (counted by
    // reading them once ahead, without keeping them); none otherwise.
    std::optional<uint64_t> Count() const;
    const std::string &ReadError() const { return FReadError; }

private:
    struct TInput {
        std::string Name;
        int Fd = -1;
        bool Own = false; // opened here, closed here
    };
    bool Read(TListUrl &url);
    bool NextLine(std::string &line);
    bool Fill(TInput &input);
    void ReadFailed(const TInput &input); // the reason, from errno

    std::vector<std::string> FUrls;
    size_t FNextUrl = 0;
    std::vector<TInput> FInputs;
    size_t FInput = 0;
    std::string FBuffer; // bytes of the current list not yet handed out
    size_t FPosition = 0;
    bool FEnded = false;
    int FWakeFd = -1;
    std::string FReadError;
    TUrlResolver FResolver;
    std::vector<TListUrl> FAhead; // read ahead by Several, handed out first
    size_t FAheadGiven = 0;
};
