// The HTTP client's pure rules on any bytes: chunk sizes, status lines, the
// transfer coding, Content-Length values, the framing decision, connection
// reuse and the request target. Beyond "no
// crash", each rule is held to a property that follows from its grammar.
#include "core/text.h"
#include "http/body_framing.h"
#include "http/chunk_size.h"
#include "http/connection_reuse.h"
#include "http/request_target.h"
#include "http/status_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {
void Check(bool holds) {
    if (!holds)
        std::abort();
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// chunk-size = 1*HEXDIG: a size that is read must be the value of the hex
// digits after the leading blanks, and fit in 31 bits; a line refused must
// lack digits, have a bad byte after them, or hold a larger number.
void CheckChunkSize(std::string_view line) {
    const std::optional<int32_t> size = ParseChunkSize(line);
    size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        begin = line.size();
    size_t end = begin;
    while (end < line.size() && IsHex(line[end]))
        ++end;
    std::string_view digits = line.substr(begin, end - begin);
    const bool followerOk =
        end == line.size() || line[end] == ' ' || line[end] == '\t' || line[end] == ';';
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    const bool fits =
        !digits.empty() && (digits.size() < 8 || (digits.size() == 8 && digits.front() <= '7'));
    Check(size.has_value() == (fits && followerOk));
    if (size) {
        Check(*size >= 0);
        const std::string hex(digits);
        Check(std::strtol(hex.c_str(), nullptr, 16) == *size);
    }
}

void CheckStatusLine(std::string_view line, int32_t code) {
    (void)ParseStatusCode(line);
    (void)StatusLineVersion(line);
    // Whatever surrounds it, a code in its place is read back.
    std::string reason(line.substr(0, 16));
    for (char &c : reason)
        if (c == ' ' || static_cast<unsigned char>(c) <= 0x20)
            c = 'r';
    Check(ParseStatusCode("HTTP/1.1 " + std::to_string(code) + " " + reason) == code);
    Check(ParseStatusCode("HTTP/1.1  " + std::to_string(code)) == code);
}

void CheckCodings(std::string_view value) {
    const bool chunked = HasChunkedCoding(value);
    // Coding names ignore letter case, and a list that adds "chunked" names it.
    Check(HasChunkedCoding(UpperCase(value)) == chunked);
    Check(HasChunkedCoding(std::string(value) + ", chunked"));
    Check(FinalCodingIsChunked(std::string(value) + ", chunked"));
    Check(!FinalCodingIsChunked(std::string(value) + ", gzip"));
    if (FinalCodingIsChunked(value))
        Check(chunked);
}

void CheckFraming(const uint8_t *bytes, std::string_view coding) {
    TIdFramingFacts facts;
    facts.Verb = static_cast<TIdHTTPMethod>(bytes[0] % (hmConnect + 1));
    int32_t code;
    std::memcpy(&code, bytes + 1, sizeof code);
    facts.StatusCode = bytes[5] & 1 ? code : 100 + code % 500;
    std::memcpy(&facts.ContentLength, bytes + 6, sizeof facts.ContentLength);
    facts.ContentLengthKnown = facts.ContentLength >= 0;
    facts.ContentLengthInvalid = bytes[5] & 2;
    facts.TransferEncoding = coding;
    const TIdBodyFraming framing = DecideFraming(facts);
    if (!AnswerCanHaveBody(facts.Verb, facts.StatusCode))
        Check(framing == bfNone);
    else if (NamesAnyCoding(coding))
        Check(framing == (FinalCodingIsChunked(coding) ? bfChunked : bfUntilClose));
    else if (facts.ContentLengthInvalid)
        Check(framing == bfInvalidLength);
    else if (facts.ContentLength > 0)
        Check(framing == bfLength);
    else
        Check(framing == (facts.ContentLengthKnown ? bfNone : bfUntilClose));

    TIdReuseFacts reuse;
    reuse.Connected = bytes[10] & 1;
    reuse.ClientVersion = bytes[10] & 2 ? pv1_0 : pv1_1;
    reuse.Connection = coding;
    reuse.ProxyConnection = coding.substr(coding.size() / 2);
    reuse.FramingLost = bytes[10] & 4;
    reuse.ChunkedWithLength = bytes[10] & 8;
    reuse.InputPending = bytes[10] & 16;
    reuse.LengthsDisagree = bytes[10] & 32;
    reuse.SwitchedProtocols = bytes[10] & 64;
    const bool reusable = ConnectionReusable(reuse);
    if (!reuse.Connected || reuse.FramingLost || reuse.ChunkedWithLength || reuse.InputPending ||
        reuse.LengthsDisagree || reuse.SwitchedProtocols)
        Check(!reusable);
}
// Content-Length = 1*DIGIT, or a list of one repeated value: one value
// gives a length exactly then, and saying it twice changes nothing.
void CheckContentLengths(std::string_view value) {
    const bool digits =
        !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
    const bool agrees = ContentLengthsAgree({value});
    Check(agrees == (digits || RepeatedListedLength(value).has_value()));
    Check(ContentLengthsAgree({value, value}) == agrees);
    if (agrees)
        Check(!ContentLengthsAgree({value, std::string_view("x")}));
}

// The target keeps every byte a target may hold and encodes each other one
// as three bytes, so nothing that could end the line or the target remains.
void CheckRequestTarget(std::string_view target) {
    const std::string sent = RequestTargetText(target);
    size_t encoded = 0;
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        encoded += byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>';
    }
    Check(sent.size() == target.size() + 2 * encoded);
    for (const char c : sent) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte > 0x20 && byte < 0x7F && c != '"' && c != '<' && c != '>');
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    CheckChunkSize(text);
    CheckCodings(text);
    CheckContentLengths(text);
    CheckRequestTarget(text);
    if (size >= 11) {
        int32_t code;
        std::memcpy(&code, data, sizeof code);
        CheckStatusLine(text.substr(4), code);
        CheckFraming(data, text.substr(11));
    } else {
        (void)ParseStatusCode(text);
        (void)StatusLineVersion(text);
    }
    return 0;
}
