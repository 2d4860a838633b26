#pragma once
// HTTP Basic authentication (RFC 7617): the user name and password, joined
// by ":", in Base64.

#include "auth/authentication.h"

#include <string>

class TIdBasicAuthentication : public TIdAuthentication {
public:
    // The class reference the registry holds under "Basic".
    static TIdAuthenticationClass ClassRef();

    // The realm of the last challenge, without its quotes.
    std::string RealmText;

    TIdAuthStep ComputeAuthStep() override;
    int32_t StepCount() const override;
    void ResetScheme() override;
    // "Basic " + Base64(user name ":" password); built even when both are empty.
    std::string AuthorizationValue() override;
    bool HoldsConnection() const override;
};
