#pragma once
// Helpers shared by the HTTP client tests.

#include "http/http_client.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The client with the steps of its cycle reachable from tests.
class TTestHTTP : public TIdHTTP {
public:
    using TIdCustomHTTP::ResolveTarget;
};

// The fields of an EIdHTTPProtocolException, or Code -1 and an empty
// message when the call raised none.
struct TRefusal {
    bool Raised = false;
    int32_t Code = 0;
    std::string Message;
    std::string ErrorBody;
};

inline TRefusal CatchRefusal(const std::function<void()> &call) {
    TRefusal r;
    try {
        call();
    } catch (const EIdHTTPProtocolException &e) {
        r.Raised = true;
        r.Code = e.ReplyCode();
        r.Message = e.Message();
        r.ErrorBody = e.ErrorBody();
    }
    return r;
}

// The message of the EIdException a call raised ("" when none).
template <class E = EIdException> std::string MessageOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const E &e) {
        return e.Message();
    }
    return "";
}

// An answer with a sized body.
inline std::string Answer(const std::string &statusLine, const std::string &body,
                          const std::string &extraHeaders = "") {
    return statusLine + "\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}
