// Lists: positions, copies and the stability of item addresses.
#include "svc_fixture.h"

#include "toolbox.h"
#include "userint.h"

#include <vector>

namespace {

class ListTest : public ServicesTest {};

// Reads every item of an int list, from position 1 to ListNumItems, expecting each ListGetItem to
// succeed.
std::vector<int> Items(ListType list)
{
    std::vector<int> out;
    for (size_t i = 1; i <= ListNumItems(list); ++i) {
        int v = 0;
        EXPECT_EQ(ListGetItem(list, &v, i), 1);
        out.push_back(v);
    }
    return out;
}

// Builds a new int list by appending each value at END_OF_LIST. The caller must ListDispose it.
ListType ListOf(std::initializer_list<int> values)
{
    ListType list = ListCreate(sizeof(int));
    for (int v : values) {
        EXPECT_EQ(ListInsertItem(list, &v, END_OF_LIST), 1);
    }
    return list;
}

TEST_F(ListTest, InsertAtPositions)
{
    struct Case {
        size_t position;
        int ok;
        std::vector<int> expected;
    } cases[] = {
        {END_OF_LIST, 1, {1, 2, 3, 9}},
        {FRONT_OF_LIST, 1, {9, 1, 2, 3}},
        {2, 1, {1, 9, 2, 3}},
        {4, 1, {1, 2, 3, 9}},   // one past the last: append
        {5, 0, {1, 2, 3}},
        {static_cast<size_t>(-1), 0, {1, 2, 3}},
    };
    // Each case starts from a fresh list of 1, 2, 3 and frees it afterwards, so the cases cannot
    // affect one another.
    for (const Case &c : cases) {
        ListType list = ListOf({1, 2, 3});
        int nine = 9;
        // Position 4 is one past the last item and appends. Positions 5 and size_t(-1) are refused
        // and leave the list as it was.
        EXPECT_EQ(ListInsertItem(list, &nine, c.position), c.ok) << c.position;
        EXPECT_EQ(Items(list), c.expected) << c.position;
        ListDispose(list);
    }
}

TEST_F(ListTest, GetAndRemoveAtPositions)
{
    struct Case {
        size_t position;
        int ok;
        int item;
        std::vector<int> rest;
    } cases[] = {
        {END_OF_LIST, 1, 3, {1, 2}},
        {1, 1, 1, {2, 3}},
        {3, 1, 3, {1, 2}},
        {4, 0, -7, {1, 2, 3}},
    };
    // Each case reads the same position three ways: by pointer, by copy, and by removal. For
    // position 4, past the end, every one fails and got keeps its -7.
    for (const Case &c : cases) {
        ListType list = ListOf({1, 2, 3});
        int *ptr = static_cast<int *>(ListGetPtrToItem(list, c.position));
        EXPECT_EQ(ptr != nullptr, c.ok == 1);
        if (ptr) {
            EXPECT_EQ(*ptr, c.item);
        }
        int got = -7;
        EXPECT_EQ(ListGetItem(list, &got, c.position), c.ok);
        EXPECT_EQ(got, c.item);
        got = -7;
        EXPECT_EQ(ListRemoveItem(list, &got, c.position), c.ok);
        EXPECT_EQ(got, c.item);
        EXPECT_EQ(Items(list), c.rest);
        ListDispose(list);
    }
    ListType empty = ListCreate(sizeof(int));
    // On an empty list, END_OF_LIST names no item, so both the lookup and the removal fail.
    EXPECT_EQ(ListGetPtrToItem(empty, END_OF_LIST), nullptr);
    EXPECT_EQ(ListRemoveItem(empty, nullptr, END_OF_LIST), 0);
    ListDispose(empty);
}

TEST_F(ListTest, ItemsAreCopiesAndKeepTheirAddresses)
{
    struct Record {
        double x;
        char name[40];
    };
    ListType list = ListCreate(sizeof(Record));
    Record r{1.5, "first"};
    ASSERT_EQ(ListInsertItem(list, &r, END_OF_LIST), 1);
    r.x = 99;   // the list holds its own copy
    auto *first = static_cast<Record *>(ListGetPtrToItem(list, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 1.5);
    // 200 records are inserted in front of `first`, so the list must grow while earlier item
    // addresses stay valid.
    for (int i = 0; i < 200; ++i) {
        Record other{double(i), "other"};
        ASSERT_EQ(ListInsertItem(list, &other, FRONT_OF_LIST), 1);
    }
    // Removes the record inserted last (i = 199) from the front.
    ASSERT_EQ(ListRemoveItem(list, nullptr, 1), 1);
    ASSERT_EQ(ListRemoveItem(list, nullptr, END_OF_LIST), 1);   // `first` was last
    ASSERT_EQ(ListInsertItem(list, &r, END_OF_LIST), 1);
    // `first` was removed; the one now at position 100 was inserted early.
    auto *mid = static_cast<Record *>(ListGetPtrToItem(list, 100));
    double midX = mid->x;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(ListRemoveItem(list, nullptr, 1), 1);
    }
    // Fifty removals from the front move the record from position 100 to 50, but its address and
    // contents stay the same.
    EXPECT_EQ(ListGetPtrToItem(list, 50), mid);
    EXPECT_EQ(mid->x, midX);
    // 1 + 200 - 2 + 1 gives 200 items, and 50 were then removed.
    EXPECT_EQ(ListNumItems(list), 150u);
    ListClear(list);
    EXPECT_EQ(ListNumItems(list), 0u);
    ListDispose(list);
}

TEST_F(ListTest, DisposedListsStayDisposedWhenNewListsAreMade)
{
    // New lists of the same size are made where the old ones were freed:
    // their handles must not bring the old ones back.
    std::vector<ListType> gone;
    for (int i = 0; i < 4; ++i) {
        ListType list = ListOf({i});
        gone.push_back(list);
        ListDispose(list);
    }
    ListType live = ListOf({7, 8});
    int v = 5;
    for (ListType old : gone) {
        EXPECT_NE(old, live);
        // Every call on a disposed handle fails or reports nothing, and clearing or disposing it
        // again is allowed. The live list made in the freed space must be untouched.
        EXPECT_EQ(ListInsertItem(old, &v, END_OF_LIST), 0);
        EXPECT_EQ(ListNumItems(old), 0u);
        EXPECT_EQ(ListGetPtrToItem(old, 1), nullptr);
        EXPECT_EQ(ListRemoveItem(old, &v, 1), 0);
        ListClear(old);
        ListDispose(old);
    }
    EXPECT_EQ(Items(live), std::vector<int>({7, 8}));
    ListDispose(live);
}

TEST_F(ListTest, BadArgumentsFail)
{
    // An item size of 0 creates no list.
    EXPECT_EQ(ListCreate(0), nullptr);
    int v = 1;
    EXPECT_EQ(ListInsertItem(nullptr, &v, END_OF_LIST), 0);
    EXPECT_EQ(ListNumItems(nullptr), 0u);
    EXPECT_EQ(ListGetPtrToItem(nullptr, 1), nullptr);
    ListType list = ListCreate(sizeof(int));
    // A null item pointer is refused and nothing is added.
    EXPECT_EQ(ListInsertItem(list, nullptr, END_OF_LIST), 0);
    EXPECT_EQ(ListNumItems(list), 0u);
    ListDispose(list);
    ListDispose(nullptr);
}

}  // namespace
