/*
 * Hides the credentials in one request head line and returns other lines unchanged.
 */
#include "app/inspect/request_masking.h"

#include "core/text.h"

std::string MaskedHeadLine(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::string(line);
    const std::string name = Trim(line.substr(0, colon));
    if (!SameText(name, "Authorization") && !SameText(name, "Proxy-Authorization"))
        return std::string(line);
    const std::string value = Trim(line.substr(colon + 1));
    // "Basic abc" becomes "Basic ****"; with no blank the whole value is hidden, as it may itself
    // be the credential.
    const size_t blank = value.find_first_of(" \t");
    const std::string scheme = blank == std::string::npos ? "" : value.substr(0, blank) + " ";
    return std::string(line.substr(0, colon)) + ": " + scheme + "****";
}
