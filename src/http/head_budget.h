#pragma once
// How much of an answer's head a client keeps. A peer decides how many
// header lines it sends and how long they are; without a bound an endless
// header block (or trailer section, or stream of interim answers) grows
// memory and time without end. Every head line is read through ReadHeadLine
// below, which holds it to the budget.

#include <cstdint>
#include <string>
#include <string_view>

class TIdTCPConnection;

extern const char *const SHeaderBlockTooLarge;
extern const char *const STooManyInterimAnswers;

// Bytes of one header block (the lines as kept, without their line ends),
// and its number of lines. A status line is held to the same byte limit.
inline constexpr int64_t kMaxHeaderBlockBytes = 1024 * 1024;
inline constexpr int32_t kMaxHeaderBlockLines = 10000;
// Interim 1xx answers read past for one request.
inline constexpr int32_t kMaxInterimAnswers = 100;

// What is left of the limits while one block is read.
class TIdHeadBudget {
public:
    // The line length limit a read must use so that a line the budget cannot
    // hold is refused before it is gathered: one more than the bytes left,
    // because a line limit also counts a CR before the LF.
    int64_t LineLimit() const { return FBytesLeft + 1; }
    // Charges one line; raises EIdHeaderBlockTooLarge when it does not fit.
    void Charge(std::string_view line);

private:
    int64_t FBytesLeft = kMaxHeaderBlockBytes;
    int32_t FLinesLeft = kMaxHeaderBlockLines;
};

// One line of an answer's head from connection into line (whose memory is
// reused), held to what is left of budget and to the connection's
// MaxLineLength; an empty line is not charged. A CR inside the line is
// turned into a space.
void ReadHeadLine(TIdTCPConnection &connection, TIdHeadBudget &budget, std::string &line);
