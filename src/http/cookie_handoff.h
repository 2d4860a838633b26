#pragma once
// Moving cookies between the wire and a cookie manager: the "Cookie" line of
// a request, and the "Set-Cookie" and "Set-Cookie2" lines of an answer.

#include <cstdint>
#include <string>

class TIdCookieManager;
class TIdHTTPRequest;
class TIdHTTPResponse;
class TIdURI;

// Puts the "Cookie" line of the manager's cookies for uri into request;
// secure when the request is carried by TLS (only then do Secure cookies go).
// Cookie lines the request holds already (the caller's own) become that one
// line, their pairs first, in the place of the first; without a manager
// (null) only they make the line.
void AddCookieHeader(TIdCookieManager *manager, const TIdURI &uri, bool secure,
                     TIdHTTPRequest &request);

// Hands the answer's cookie lines to manager as set by host, at most `most`
// of them (the lines after them are ignored, so a flood costs no more).
void TakeResponseCookies(TIdCookieManager &manager, TIdHTTPResponse &response,
                         const std::string &host, int32_t most);
