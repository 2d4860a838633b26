#pragma once
// The one form in which robots.txt rules and the paths they are matched
// against are compared (RFC 9309 2.2.2): the same URI written with or
// without percent-encoding gives the same bytes.
//
//   octet                                      written as
//   unreserved (A-Z a-z 0-9 - . _ ~)           itself
//   %XX naming an unreserved octet             that octet ("%7A" -> "z")
//   other %XX                                  %XX in upper case ("%2f" -> "%2F")
//   reserved (: / ? [ ] @ ! & ' ( ) + , ; =)   itself: "/" and "%2F" stay apart
//   "*" and "$"                                %2A and %24, the only way a rule
//                                              can name them (RFC 9309 2.2.3)
//   "%" not followed by two hex digits         %25
//   anything else (controls, blank, "#",       %XX in upper case ("ツ" ->
//   non-ASCII, " < > \ ^ ` { | }, DEL)         "%E3%83%84")

#include <string>
#include <string_view>

// Appends text to out in that form.
void AppendRobotsOctets(std::string &out, std::string_view text);

// The path and query of a request (everything from the first "/" on) in that
// form. A fragment ("#...") is no part of what a server is asked for and is
// dropped; an empty path is "/". Gives pathAndQuery itself when it already is
// in that form, otherwise scratch, filled with it.
std::string_view NormalizeRobotsPath(std::string_view pathAndQuery, std::string &scratch);
