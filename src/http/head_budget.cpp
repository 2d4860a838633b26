#include "http/head_budget.h"

#include "core/id_exceptions.h"
#include "tcp/tcp_connection.h"

#include <algorithm>
#include <cstring>

const char *const SHeaderBlockTooLarge = "Header block too large.";
const char *const STooManyInterimAnswers = "Too many interim answers.";

void TIdHeadBudget::Charge(std::string_view line) {
    const auto size = static_cast<int64_t>(line.size());
    if (FLinesLeft == 0 || size > FBytesLeft)
        throw EIdHeaderBlockTooLarge(SHeaderBlockTooLarge);
    --FLinesLeft;
    FBytesLeft -= size;
}

void ReadHeadLine(TIdTCPConnection &connection, TIdHeadBudget &budget, std::string &line) {
    // The budget's limit applies where it is tighter than MaxLineLength, so
    // an over-long line is refused before it is gathered.
    const int64_t budgetLimit = budget.LineLimit();
    const int32_t maxLineLength = connection.MaxLineLength;
    const bool budgetBinds = maxLineLength == 0 || maxLineLength > budgetLimit;
    const int32_t limit = budgetBinds ? static_cast<int32_t>(budgetLimit) : maxLineLength;
    try {
        connection.ReadLineInto(line, "\n", -1, limit);
    } catch (const EIdReadLnMaxLineLengthExceeded &) {
        line.clear();
        if (budgetBinds)
            throw EIdHeaderBlockTooLarge(SHeaderBlockTooLarge);
        throw;
    } catch (...) {
        line.clear();
        throw;
    }
    if (!line.empty())
        budget.Charge(line);
    // RFC 9112 2.2: a CR not followed by LF is replaced with a space before
    // the line is read or shown; kept, it would show as a line break of a
    // line the server never sent.
    if (std::memchr(line.data(), '\r', line.size()) != nullptr)
        std::replace(line.begin(), line.end(), '\r', ' ');
}
