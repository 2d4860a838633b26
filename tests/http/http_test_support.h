#pragma once
// Helpers shared by the HTTP client tests.

#include "http/http_client.h"
#include "support/exception_text.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The smallest whole answer, which most cycles need somewhere.
inline const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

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

// What a GET gave: "body " and the body, or the failure as Described
// gives it.
inline std::string Outcome(const std::function<std::string()> &call) {
    try {
        return "body " + call();
    } catch (const std::exception &e) {
        return Described(e);
    }
}

// An answer with a sized body.
inline std::string Answer(const std::string &statusLine, const std::string &body,
                          const std::string &extraHeaders = "") {
    return statusLine + "\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}
