#include "app/batch/batch_progress.h"

#include <cmath>
#include <cstdio>

namespace {

// "0:42", "12:07", "3:02:09": minutes and seconds, hours when there are any.
std::string Duration(double seconds) {
    const auto whole = static_cast<uint64_t>(std::ceil(seconds));
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60),
                      static_cast<unsigned long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    return text;
}

} // namespace

std::string ProgressLine(const TBatchCounts &counts) {
    // Appended piece by piece: g++ 12 misreads some chains of string sums
    // as overlapping copies in Release builds.
    std::string line = std::to_string(counts.Done);
    if (counts.Total) {
        line += '/';
        line += std::to_string(*counts.Total);
    }
    line += " done";
    const double rate = counts.ElapsedSeconds > 0 ? counts.Done / counts.ElapsedSeconds : 0;
    char number[48];
    std::snprintf(number, sizeof number, ", %.1f/s", rate);
    line += number;
    line += ", ";
    line += std::to_string(counts.Failed);
    line += " failed";
    if (counts.Total && rate > 0 && *counts.Total >= counts.Done) {
        line += ", ";
        line += Duration(static_cast<double>(*counts.Total - counts.Done) / rate);
        line += " left";
    }
    return line;
}

std::string ProgressDraw(const std::string &line) {
    // Back to the start of the line, the text, then the rest of the old
    // line erased (it may have been longer).
    std::string text = "\r";
    text += line;
    text += "\x1b[K";
    return text;
}

std::string ProgressClear() {
    return "\r\x1b[K";
}
