/*
 * Keeps a growing list of credentials, where each recording appends an item with its own copy of
 * the URI and of the scheme's parameter lines.
 */
#include "auth/authentication_manager.h"

TIdAuthenticationItem::TIdAuthenticationItem(TCollection *collection)
    : TCollectionItem(collection), FCredentialUri(std::make_unique<TIdURI>()),
      FCredentialLines(std::make_unique<TStringList>()) {}

TIdAuthenticationItem::~TIdAuthenticationItem() = default;

TIdAuthenticationManager::TIdAuthenticationManager(TComponent *owner)
    : TIdBaseComponent(owner),
      FAuthentications(std::make_unique<TOwnedCollection>(
          this, [](TCollection *collection) -> TCollectionItem * {
              return new TIdAuthenticationItem(collection); // owned by the collection
          })) {}

TIdAuthenticationManager::~TIdAuthenticationManager() = default;

void TIdAuthenticationManager::RecordCredentials(const TIdAuthentication &scheme, TIdURI &uri) {
    // Add runs the factory given in the constructor, so the cast holds. No earlier item is looked
    // up: recording the same URI twice leaves two items.
    auto *item = static_cast<TIdAuthenticationItem *>(FAuthentications->Add());
    item->CredentialUri().ParseText(uri.PlainText());
    item->CredentialLines().Assign(scheme.SchemeParams());
}
