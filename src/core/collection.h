#pragma once
// Collections own their items and free them with themselves; an item knows
// its collection and takes itself out of it when freed on its own.

#include "core/object.h"

#include <functional>
#include <memory>
#include <vector>

class TCollection;

class TCollectionItem : public TPersistent {
public:
    // With a collection, the item joins it (and is then owned by it).
    explicit TCollectionItem(TCollection *collection = nullptr);
    ~TCollectionItem() override;

    TCollection *Collection() const { return FCollection; }
    // Moves the item into another collection (or none: then the caller owns it).
    void SetCollection(TCollection *collection);
    // Position in the collection, -1 when it has none.
    int Index() const;

private:
    friend class TCollection;
    TCollection *FCollection = nullptr; // not owned
};

class TCollection : public TPersistent {
public:
    // Creates a new item of the collection's item class inside the collection.
    using ItemFactory = std::function<TCollectionItem *(TCollection *)>;

    explicit TCollection(ItemFactory factory = {});
    ~TCollection() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    TCollectionItem *Items(int index) const;
    // Creates an item of the collection's item class; the collection owns it.
    TCollectionItem *Add();
    // Frees the item at the index.
    void Delete(int index);
    // Frees every item.
    void Clear();
    // Takes an item out without freeing it; the caller owns it afterwards.
    std::unique_ptr<TCollectionItem> Extract(TCollectionItem *item);

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem *item);
    void RemoveItem(TCollectionItem *item);

    ItemFactory FFactory;
    std::vector<TCollectionItem *> FItems; // owned
};

// A collection that names the object it belongs to.
class TOwnedCollection : public TCollection {
public:
    TOwnedCollection(TPersistent *owner, ItemFactory factory)
        : TCollection(std::move(factory)), FOwner(owner) {}
    TPersistent *Owner() const { return FOwner; }

private:
    TPersistent *FOwner; // not owned
};
