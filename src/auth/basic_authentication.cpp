#include "auth/basic_authentication.h"

#include "text/base64.h"
#include "text/string_helpers.h"

TIdAuthenticationClass TIdBasicAuthentication::ClassRef() {
    return AuthClassOf<TIdBasicAuthentication>("TIdBasicAuthentication");
}

// The challenge is read the simple way: the scheme word, then parameters
// separated by ", " (a comma without a blank does not split), each stored
// as a parameter line with its "=" turned into the list's separator.
TIdAuthStep TIdBasicAuthentication::ComputeAuthStep() {
    std::string rest = ChallengeLine("Basic");
    TakeToken(rest, " ");
    TIdHeaderList &params = SchemeParams();
    while (!rest.empty()) {
        std::string piece = TakeToken(rest, ", ");
        const size_t eq = piece.find('=');
        if (eq != std::string::npos)
            piece.replace(eq, 1, params.NameSeparator);
        params.Add(std::move(piece));
    }

    const std::string realm = params.ValueOf("realm");
    RealmText = realm.size() < 3 ? std::string() : realm.substr(1, realm.size() - 2);

    switch (CurrentStep) {
    case 0:
        return AccountName().empty() ? asAskCaller : asSend;
    case 1:
        return asFail;
    default:
        return asSend;
    }
}

int32_t TIdBasicAuthentication::StepCount() const {
    return 1;
}

void TIdBasicAuthentication::ResetScheme() {
    CurrentStep = 0;
}

std::string TIdBasicAuthentication::AuthorizationValue() {
    return "Basic " +
           TIdEncoder::EncodeOnce<TIdEncoderMIME>(AccountName() + ":" + AccountPassword());
}

bool TIdBasicAuthentication::HoldsConnection() const {
    return false;
}
