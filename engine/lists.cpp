// Lists of fixed-size items held by copy. Each item lives in its own
// block, so its address stays valid while other items come and go.
#include "toolbox.h"
#include "userint.h"
#include "internal/handles.h"
#include "internal/services.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

struct ListStruct {
    size_t itemSize = 0;
    std::vector<std::unique_ptr<unsigned char[]>> items;
};

namespace {

// Every live list, so that a stale or foreign handle is refused and a
// test reset can free what a test left behind.
engine::HandleTable<ListStruct> &Lists()
{
    static engine::HandleTable<ListStruct> lists;
    return lists;
}

ListStruct *Find(ListType list) { return Lists().Find(list); }

// Index (0-based) of a 1-based position, END_OF_LIST meaning the last item;
// -1 when there is no such item.
long long IndexOf(const ListStruct &list, size_t position)
{
    size_t n = list.items.size();
    if (n == 0) {
        return -1;
    }
    if (position == END_OF_LIST) {
        return static_cast<long long>(n - 1);
    }
    if (position > n) {
        return -1;
    }
    return static_cast<long long>(position - 1);
}

void ResetLists() { Lists().Clear(); }

const bool registered = (engine::RegisterResetHandler(&ResetLists), true);

}  // namespace

ListType ListCreate(size_t itemSize)
{
    if (itemSize == 0) {
        return nullptr;
    }
    std::unique_ptr<ListStruct> list(new (std::nothrow) ListStruct);
    if (!list) {
        return nullptr;
    }
    list->itemSize = itemSize;
    return Lists().Add(std::move(list));
}

void ListDispose(ListType list)
{
    Lists().Remove(list);
}

int ListInsertItem(ListType handle, const void *item, size_t position)
{
    ListStruct *list = Find(handle);
    if (!list || !item) {
        return 0;
    }
    size_t n = list->items.size();
    size_t index = position == END_OF_LIST ? n : position - 1;
    if (index > n) {
        return 0;
    }
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[list->itemSize]);
    if (!block) {
        return 0;
    }
    std::memcpy(block.get(), item, list->itemSize);
    try {
        list->items.insert(list->items.begin() + static_cast<std::ptrdiff_t>(index),
                           std::move(block));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int ListRemoveItem(ListType handle, void *itemDestination, size_t position)
{
    ListStruct *list = Find(handle);
    if (!list) {
        return 0;
    }
    long long index = IndexOf(*list, position);
    if (index < 0) {
        return 0;
    }
    if (itemDestination) {
        std::memcpy(itemDestination, list->items[index].get(), list->itemSize);
    }
    list->items.erase(list->items.begin() + index);
    return 1;
}

int ListGetItem(ListType handle, void *itemDestination, size_t position)
{
    void *item = ListGetPtrToItem(handle, position);
    if (!item || !itemDestination) {
        return 0;
    }
    std::memcpy(itemDestination, item, Find(handle)->itemSize);
    return 1;
}

void *ListGetPtrToItem(ListType handle, size_t position)
{
    ListStruct *list = Find(handle);
    if (!list) {
        return nullptr;
    }
    long long index = IndexOf(*list, position);
    return index < 0 ? nullptr : list->items[index].get();
}

size_t ListNumItems(ListType handle)
{
    ListStruct *list = Find(handle);
    return list ? list->items.size() : 0;
}

void ListClear(ListType handle)
{
    if (ListStruct *list = Find(handle)) {
        list->items.clear();
    }
}
