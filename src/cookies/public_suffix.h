#pragma once
// The Public Suffix List: names under which anyone may register a domain
// (".co.uk", ".github.io"). A cookie for such a name would reach every site
// registered below it.

#include <string_view>

// Whether domain (with or without a leading dot, any letter case) is a public
// suffix. Read from the system's list (the publicsuffix package) when it is
// installed, else from the list built into libpsl.
bool IsPublicSuffix(std::string_view domain);
