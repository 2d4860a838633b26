/*
 * Keeps a collection's pointer list and each item's back pointer in step. Both change only in
 * InsertItem and RemoveItem, which construction, moves, extraction and destruction go through.
 * Freeing an item is therefore enough to take it out, and Delete and Clear rely on that instead of
 * touching the list themselves.
 */
#include "core/collection.h"

#include "core/exception.h"
#include "core/text.h"

#include <algorithm>

TCollectionItem::TCollectionItem(TCollection *collection) {
    SetCollection(collection);
}

TCollectionItem::~TCollectionItem() {
    if (FCollection)
        FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection *collection) {
    if (collection == FCollection)
        return;
    if (FCollection)
        FCollection->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const {
    if (!FCollection)
        return -1;
    const auto &items = FCollection->FItems;
    const auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

TCollection::TCollection(ItemFactory factory) : FFactory(std::move(factory)) {}

TCollection::~TCollection() {
    Clear();
}

TCollectionItem *TCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(Format(SListIndexError, index));
    return FItems[static_cast<size_t>(index)];
}

TCollectionItem *TCollection::Add() {
    if (!FFactory)
        return new TCollectionItem(this); // owned by this collection
    // The factory may return an item that has not joined this collection; it is moved in here.
    // Null is passed back unchanged.
    TCollectionItem *item = FFactory(this);
    if (item && item->FCollection != this)
        item->SetCollection(this);
    return item;
}

void TCollection::Delete(int index) {
    delete Items(index);
}

void TCollection::Clear() {
    while (!FItems.empty())
        delete FItems.back(); // the item's destructor takes it out
}

std::unique_ptr<TCollectionItem> TCollection::Extract(TCollectionItem *item) {
    if (!item || item->FCollection != this)
        return nullptr;
    // Unlinking comes first, so the item's later destruction finds no collection and leaves this
    // list alone.
    RemoveItem(item);
    return std::unique_ptr<TCollectionItem>(item);
}

void TCollection::InsertItem(TCollectionItem *item) {
    FItems.push_back(item);
    item->FCollection = this;
}

void TCollection::RemoveItem(TCollectionItem *item) {
    // Later items move down, so their indexes drop by one.
    FItems.erase(std::remove(FItems.begin(), FItems.end(), item), FItems.end());
    item->FCollection = nullptr;
}
