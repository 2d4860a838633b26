#pragma once
// What differs between two answers, as the reports spell it.

#include "app/compare/agent_comparison.h"

#include <string>
#include <vector>

inline std::vector<std::string> PartWords(const std::vector<TAnswerPart> &parts) {
    std::vector<std::string> words;
    for (TAnswerPart part : parts)
        words.emplace_back(AnswerPartText(part));
    return words;
}
