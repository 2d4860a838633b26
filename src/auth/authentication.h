#pragma once
// Authentication schemes: an object that turns a user name and password into
// the value of an "Authorization" (or "Proxy-Authorization") line and reads
// the server's challenge to say what the client does next. Scheme classes
// are found through a process-wide registry keyed by the word that begins a
// challenge line.

#include "core/id_exceptions.h"
#include "core/object.h"
#include "message/header_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// What the client does after reading a challenge.
enum TIdAuthStep {
    asAskCaller = 0, // credentials are missing: the program must be asked
    asSend = 1,      // send the request again with this scheme's value
    asFail = 2,      // give up
};

class TIdAuthentication : public TPersistent {
public:
    TIdAuthentication();
    ~TIdAuthentication() override;

    // The scheme's current step; 0 at creation and after ResetScheme.
    int32_t CurrentStep = 0;

    // "Username" and "Password" lines, the challenge parameters that
    // ComputeAuthStep adds, and whatever a caller stores there. Owned.
    TIdHeaderList &SchemeParams() { return *FSchemeParams; }
    const TIdHeaderList &SchemeParams() const { return *FSchemeParams; }
    // A copy of the server's challenge lines; nullptr until TakeChallenge.
    const TIdHeaderList *Challenge() const { return FChallenge.get(); }

    // The decision for the current challenge.
    virtual TIdAuthStep ComputeAuthStep() = 0;
    // How many steps the scheme takes; 0 for the abstract scheme.
    virtual int32_t StepCount() const;
    // Stored as the "Password" / "Username" parameter; "" removes it.
    virtual void SetAccountPassword(std::string_view value);
    virtual void SetAccountName(std::string_view value);
    // Back to the first step.
    virtual void ResetScheme();
    // The value of the "Authorization" line this scheme sends.
    virtual std::string AuthorizationValue() = 0;
    // Whether the scheme needs the same connection for its next step.
    virtual bool HoldsConnection() const = 0;

    std::string AccountName() const;
    std::string AccountPassword() const;

    // Keeps a copy of the response's challenge lines.
    void TakeChallenge(const TStringList &challenge);
    // The first challenge line that begins with the scheme name (letter case
    // counts); "" when there is none or no challenge was taken.
    std::string ChallengeLine(std::string_view scheme) const;
    TIdAuthStep DecideAuthStep() { return ComputeAuthStep(); }

private:
    std::unique_ptr<TIdHeaderList> FSchemeParams;
    std::unique_ptr<TIdHeaderList> FChallenge;
};

// A class reference: names a scheme class and creates objects of it. An
// empty reference (no Create) stands for "none".
struct TIdAuthenticationClass {
    const char *Name = nullptr;                               // the class's name, for messages
    std::unique_ptr<TIdAuthentication> (*Create)() = nullptr; // a new object of the class

    explicit operator bool() const { return Create != nullptr; }
};

// The class reference of a scheme class T (T needs a default constructor).
template <class T> TIdAuthenticationClass AuthClassOf(const char *name) {
    return {name, [] { return std::unique_ptr<TIdAuthentication>(std::make_unique<T>()); }};
}

extern const char *const SAuthMethodAlreadyRegistered;

// Adds a scheme under a name (letter case ignored). A name that is taken
// raises EIdAlreadyRegisteredAuthenticationMethod naming the earlier class.
void RegisterScheme(std::string_view name, const TIdAuthenticationClass &schemeClass);
// The class registered under the name (letter case ignored); an empty
// reference when there is none. "Basic" is always registered.
TIdAuthenticationClass FindAuthScheme(std::string_view name);
