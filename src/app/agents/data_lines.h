#pragma once
// The lines of the compiled-in data files (the agent catalogue, the request
// profiles): numbered from 1 as an editor numbers them, a CR before the LF
// dropped, empty lines and '#' comments skipped.

#include <cstddef>
#include <string_view>

// The names the data files give their entries (an agent, a profile): a
// lower-case letter, then lower-case letters, digits and hyphens.
inline bool IsDataName(std::string_view word) {
    if (word.empty() || word[0] < 'a' || word[0] > 'z')
        return false;
    for (const char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

class TDataLines {
public:
    explicit TDataLines(std::string_view text) : FText(text) {}

    // The next line that holds data, into line; false at the end.
    bool Next(std::string_view &line) {
        while (FStart < FText.size()) {
            size_t end = FText.find('\n', FStart);
            if (end == std::string_view::npos)
                end = FText.size();
            line = FText.substr(FStart, end - FStart);
            FStart = end + 1;
            ++FNumber;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (!line.empty() && line[0] != '#')
                return true;
        }
        return false;
    }
    // The number of the line Next gave last.
    int Number() const { return FNumber; }

private:
    std::string_view FText;
    size_t FStart = 0;
    int FNumber = 0;
};
