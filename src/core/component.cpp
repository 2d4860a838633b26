#include "core/component.h"

#include <algorithm>

TComponent::TComponent(TComponent *owner) {
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Tell every watcher first, while this object's address is still valid;
    // a watcher may unregister itself from inside Notification.
    while (!FFreeNotifies.empty()) {
        TComponent *watcher = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        auto &back = watcher->FFreeNotifies;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        watcher->Notification(this, opRemove);
    }
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent *child) {
    FComponents.push_back(child);
    child->FOwner = this;
}

void TComponent::RemoveComponent(TComponent *child) {
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), child),
                      FComponents.end());
    child->FOwner = nullptr;
    Notification(child, opRemove);
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent *child = FComponents.back();
        // The child's destructor takes itself out of FComponents.
        delete child;
    }
}

void TComponent::FreeNotification(TComponent *other) {
    if (!other || other == this)
        return;
    if (std::find(other->FFreeNotifies.begin(), other->FFreeNotifies.end(), this) ==
        other->FFreeNotifies.end())
        other->FFreeNotifies.push_back(this);
    // Both sides know each other, so whichever is freed first unregisters.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), other) == FFreeNotifies.end())
        FFreeNotifies.push_back(other);
}

void TComponent::RemoveFreeNotification(TComponent *other) {
    if (!other)
        return;
    auto &a = other->FFreeNotifies;
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
    auto &b = FFreeNotifies;
    b.erase(std::remove(b.begin(), b.end(), other), b.end());
}

void TComponent::Notification(TComponent *, TOperation) {}
