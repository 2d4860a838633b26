#include "app/batch/url_source.h"

#include "core/text.h"
#include "text/string_helpers.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One read of a list: large enough that a list of a million lines costs a
// few hundred reads, small enough to be nothing next to the run.
constexpr size_t kReadBlock = 64 * 1024;

bool Blank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// A line of a list that starts with '#' (blanks aside) is a comment, as in
// the agent catalogue: a list can say what it holds.
constexpr char kComment = '#';

// The URL a line of a list holds, without the blanks around it (a CR LF
// list's CR among them); empty for an empty line or a comment.
std::string_view ListEntry(std::string_view line) {
    size_t first = 0, last = line.size();
    while (first < last && Blank(line[first]))
        ++first;
    while (last > first && Blank(line[last - 1]))
        --last;
    if (first == last || line[first] == kComment)
        return {};
    return line.substr(first, last - first);
}

std::string StandardPort(const std::string &protocol) {
    return SameText(protocol, "https") ? "443" : "80";
}

} // namespace

TUrlResolver::TUrlResolver(const TIdURI &current) : FHasHost(!current.Host.empty()) {
    FCurrent.Protocol = current.Protocol;
    FCurrent.Host = current.Host;
    FCurrent.PortText = current.PortText;
    FCurrent.DirPart = current.DirPart;
    FCurrent.LeafName = current.LeafName;
    FCurrent.QueryText = current.QueryText;
}

TListUrl TUrlResolver::Resolve(const std::string &given) {
    const TIdURI target(given);
    TListUrl url;
    url.Given = given;
    // The client's own steps for its current address (see ResolveTarget).
    const std::string protocol = target.Protocol.empty() ? std::string("http") : target.Protocol;
    const bool known = SameText(protocol, "http") || SameText(protocol, "https");
    std::string port = target.PortText;
    if (port.empty()) {
        const int32_t number = StrToIntDef(FCurrent.PortText, 0);
        port = number == 0 || number == 80 || number == 443 ? StandardPort(protocol)
                                                            : FCurrent.PortText;
    }
    FCurrent.DirPart = MergePath(FCurrent.DirPart, target.DirPart, '/');
    FCurrent.LeafName = target.LeafName;
    FCurrent.QueryText = target.QueryText;
    FCurrent.Protocol = protocol;
    FCurrent.PortText = port;
    if (!target.Host.empty()) {
        FCurrent.Host = target.Host;
        FHasHost = true;
    }
    if (FHasHost && known) {
        // Written out whole, port included: a worker's client has a history
        // of its own, and must not let it change where the URL goes.
        std::string login;
        if (!target.LoginName.empty())
            login = target.LoginName +
                    (target.LoginPassword.empty() ? "" : ":" + target.LoginPassword) + "@";
        url.Url = protocol + "://" + login + FCurrent.Host + ":" + port + FCurrent.DirPart +
                  FCurrent.LeafName + FCurrent.QueryText;
    } else {
        // Nothing to resolve against (or a scheme the client refuses): the
        // client's own failure is the answer, as in a serial run.
        url.Url = given;
    }
    url.HostKey = LowerCase(FCurrent.Host) + ":" + port;
    return url;
}

TUrlSource::~TUrlSource() {
    for (const TInput &input : FInputs)
        if (input.Own)
            ::close(input.Fd);
}

bool TUrlSource::Open(const std::vector<std::string> &urls, const std::vector<std::string> &files,
                      std::string &error) {
    FUrls = urls;
    for (const std::string &name : files) {
        TInput input;
        input.Name = name;
        if (name == "-") {
            input.Fd = STDIN_FILENO;
        } else {
            input.Fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
            // A directory opens, and fails only once the run has started.
            struct stat info {};
            if (input.Fd >= 0 && ::fstat(input.Fd, &info) == 0 && S_ISDIR(info.st_mode)) {
                ::close(input.Fd);
                input.Fd = -1;
                errno = EISDIR;
            }
            if (input.Fd < 0) {
                error = "cannot read '" + name + "': " + std::strerror(errno);
                return false;
            }
            input.Own = true;
        }
        FInputs.push_back(input);
    }
    return true;
}

void TUrlSource::ReadFailed(const TInput &input) {
    FReadError = input.Name == "-" ? std::string("cannot read standard input")
                                   : "cannot read '" + input.Name + "': " + std::strerror(errno);
}

bool TUrlSource::Fill(TInput &input) {
    if (FPosition > 0) {
        FBuffer.erase(0, FPosition);
        FPosition = 0;
    }
    for (;;) {
        if (FWakeFd >= 0) {
            pollfd fds[2] = {{input.Fd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                ReadFailed(input);
                return false;
            }
            if (fds[1].revents != 0) {
                FEnded = true;
                return false;
            }
        }
        const size_t old = FBuffer.size();
        FBuffer.resize(old + kReadBlock);
        const ssize_t n = ::read(input.Fd, FBuffer.data() + old, kReadBlock);
        FBuffer.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno == EINTR || errno == EAGAIN)
            continue;
        ReadFailed(input);
        return false;
    }
}

bool TUrlSource::NextLine(std::string &line) {
    while (!FEnded && FInput < FInputs.size()) {
        TInput &input = FInputs[FInput];
        const size_t end = FBuffer.find('\n', FPosition);
        if (end != std::string::npos) {
            line.assign(FBuffer, FPosition, end - FPosition);
            FPosition = end + 1;
            return true;
        }
        if (Fill(input))
            continue;
        if (FEnded || !FReadError.empty())
            return false;
        // The last line of a list needs no line feed.
        line.assign(FBuffer, FPosition, std::string::npos);
        FBuffer.clear();
        FPosition = 0;
        ++FInput;
        if (!line.empty())
            return true;
    }
    return false;
}

bool TUrlSource::Several() {
    for (TListUrl url; FAhead.size() < 2 && Read(url);)
        FAhead.push_back(std::move(url));
    return FAhead.size() > 1;
}

bool TUrlSource::Next(TListUrl &url) {
    if (FAheadGiven < FAhead.size()) {
        url = std::move(FAhead[FAheadGiven++]);
        return true;
    }
    return Read(url);
}

bool TUrlSource::Read(TListUrl &url) {
    if (FNextUrl < FUrls.size()) {
        url = FResolver.Resolve(FUrls[FNextUrl++]);
        return true;
    }
    std::string line;
    while (NextLine(line)) {
        const std::string_view entry = ListEntry(line);
        if (entry.empty())
            continue;
        url = FResolver.Resolve(std::string(entry));
        return true;
    }
    return false;
}

std::optional<uint64_t> TUrlSource::Count() const {
    uint64_t count = FUrls.size();
    std::string block(kReadBlock, '\0');
    for (const TInput &input : FInputs) {
        struct stat info {};
        if (::fstat(input.Fd, &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        // Read beside the run's own reading: pread leaves the offset alone.
        off_t offset = input.Own ? 0 : ::lseek(input.Fd, 0, SEEK_CUR);
        if (offset < 0)
            return std::nullopt;
        // What the current line holds so far, as ListEntry would judge it.
        enum class TLine { Empty, Url, Comment } line = TLine::Empty;
        for (;;) {
            const ssize_t n = ::pread(input.Fd, block.data(), block.size(), offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            for (ssize_t i = 0; i < n; ++i) {
                if (block[i] == '\n') {
                    count += line == TLine::Url;
                    line = TLine::Empty;
                } else if (line == TLine::Empty && !Blank(block[i])) {
                    line = block[i] == kComment ? TLine::Comment : TLine::Url;
                }
            }
            offset += n;
        }
        count += line == TLine::Url;
    }
    return count;
}
