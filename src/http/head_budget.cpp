#include "http/head_budget.h"

#include "core/id_exceptions.h"

const char *const SHeaderBlockTooLarge = "Header block too large.";
const char *const STooManyInterimAnswers = "Too many interim answers.";

void TIdHeadBudget::Charge(std::string_view line) {
    const auto size = static_cast<int64_t>(line.size());
    if (FLinesLeft == 0 || size > FBytesLeft)
        throw EIdHeaderBlockTooLarge(SHeaderBlockTooLarge);
    --FLinesLeft;
    FBytesLeft -= size;
}
