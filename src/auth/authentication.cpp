#include "auth/authentication.h"

#include "auth/basic_authentication.h"
#include "core/text.h"

#include <memory>

const char *const SAuthMethodAlreadyRegistered =
    "This authentication method is already registered with class name %s.";

namespace {

// A registry entry's object: the class registered under the entry's name.
class TAuthListObject : public TObject {
public:
    explicit TAuthListObject(const TIdAuthenticationClass &schemeClass)
        : SchemeClass(schemeClass) {}
    TIdAuthenticationClass SchemeClass;
};

// The registry is built on first use rather than by a static initialiser in
// this file: a program that links the library statically and never names
// this object file would otherwise run without "Basic". It is filled at
// start-up and only read afterwards, so it takes no lock.
TStringList &SchemeRegistry() {
    static TStringList *registry = [] {
        static TStringList list;
        list.SetOwnsObjects(true);
        list.AddObject("Basic", new TAuthListObject(TIdBasicAuthentication::ClassRef()));
        return &list;
    }();
    return *registry;
}

// Start-up registration, so the table exists before any request is made.
[[maybe_unused]] const bool kRegisteredAtStartUp = (SchemeRegistry(), true);

} // namespace

void RegisterScheme(std::string_view name, const TIdAuthenticationClass &schemeClass) {
    TStringList &registry = SchemeRegistry();
    const int index = registry.IndexOf(name);
    if (index >= 0) {
        const auto *earlier = static_cast<const TAuthListObject *>(registry.Objects(index));
        throw EIdAlreadyRegisteredAuthenticationMethod(
            Format(SAuthMethodAlreadyRegistered,
                   earlier->SchemeClass.Name ? earlier->SchemeClass.Name : ""));
    }
    registry.AddObject(std::string(name), new TAuthListObject(schemeClass)); // the list owns it
}

TIdAuthenticationClass FindAuthScheme(std::string_view name) {
    TStringList &registry = SchemeRegistry();
    const int index = registry.IndexOf(name);
    if (index < 0)
        return {};
    return static_cast<const TAuthListObject *>(registry.Objects(index))->SchemeClass;
}

TIdAuthentication::TIdAuthentication() : FSchemeParams(std::make_unique<TIdHeaderList>()) {}

TIdAuthentication::~TIdAuthentication() = default;

int32_t TIdAuthentication::StepCount() const {
    return 0;
}

void TIdAuthentication::SetAccountPassword(std::string_view value) {
    FSchemeParams->PutHeader("Password", value);
}

void TIdAuthentication::SetAccountName(std::string_view value) {
    FSchemeParams->PutHeader("Username", value);
}

void TIdAuthentication::ResetScheme() {}

std::string TIdAuthentication::AccountName() const {
    return FSchemeParams->ValueOf("username");
}

std::string TIdAuthentication::AccountPassword() const {
    return FSchemeParams->ValueOf("password");
}

void TIdAuthentication::TakeChallenge(const TStringList &challenge) {
    if (!FChallenge)
        FChallenge = std::make_unique<TIdHeaderList>();
    FChallenge->Assign(challenge);
}

std::string TIdAuthentication::ChallengeLine(std::string_view scheme) const {
    if (!FChallenge)
        return {};
    for (int i = 0; i < FChallenge->Count(); ++i) {
        const std::string &line = FChallenge->Strings(i);
        if (line.starts_with(scheme))
            return line;
    }
    return {};
}
