#pragma once
// Credentials that worked, kept per URI: what a client records after a
// successful authorization when it is given a manager to record them in.

#include "auth/authentication.h"
#include "core/base_component.h"
#include "core/collection.h"
#include "core/string_list.h"
#include "message/uri.h"

#include <memory>

class TIdAuthenticationItem : public TCollectionItem {
public:
    explicit TIdAuthenticationItem(TCollection *collection = nullptr);
    ~TIdAuthenticationItem() override;

    // The URI the credentials were given for (login and fragment left out).
    TIdURI &CredentialUri() { return *FCredentialUri; }
    // A copy of the scheme's parameter lines. They hold the password: the
    // item is kept in memory only and never written anywhere.
    TStringList &CredentialLines() { return *FCredentialLines; }

private:
    std::unique_ptr<TIdURI> FCredentialUri;
    std::unique_ptr<TStringList> FCredentialLines;
};

class TIdAuthenticationManager : public TIdBaseComponent {
public:
    explicit TIdAuthenticationManager(TComponent *owner = nullptr);
    ~TIdAuthenticationManager() override;

    // Every recorded credential, in the order recorded. Owned.
    TCollection &Authentications() { return *FAuthentications; }

    // Adds an item for the URI with a copy of the scheme's parameters.
    virtual void RecordCredentials(const TIdAuthentication &scheme, TIdURI &uri);

private:
    std::unique_ptr<TOwnedCollection> FAuthentications;
};
