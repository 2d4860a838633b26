#pragma once
// Components: a named object with an owner that frees the components it
// owns, and the removal notice, by which a component that refers to another
// one (without owning it) is told when that one is freed.

#include "core/object.h"

#include <string>
#include <vector>

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
    // With an owner, the owner frees this component when the owner is freed
    // (unless it was freed earlier, which takes it out of the owner's list).
    explicit TComponent(TComponent *owner = nullptr);
    ~TComponent() override;

    TComponent *Owner() const { return FOwner; }
    const std::string &Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent *Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }

    // Ask to be told (through Notification with opRemove) when `other` is freed.
    void FreeNotification(TComponent *other);
    void RemoveFreeNotification(TComponent *other);

    // Frees every owned component now. A derived destructor calls this when
    // its owned components must go before its own clean-up.
    void DestroyComponents();

protected:
    // Called with opRemove when a component this one watches or owns is freed.
    virtual void Notification(TComponent *component, TOperation operation);

private:
    void InsertComponent(TComponent *child);
    void RemoveComponent(TComponent *child);

    TComponent *FOwner = nullptr; // not owned
    std::string FName;
    std::vector<TComponent *> FComponents;   // owned: freed by DestroyComponents
    std::vector<TComponent *> FFreeNotifies; // not owned: told when this one is freed
};
