// Reordering the dimensions of a data set and of its history.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "datasets_fixture.h"
#include "newHistUtils.h"
#include "userint.h"

namespace {

using DataSetReorder = DataSetTest;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every field of a record, for comparing two of them.
std::vector<long long> Fields(const MdData &d)
{
    std::vector<long long> out = {d.dataType, d.nDims, d.nBytes,
                                  static_cast<long long>(reinterpret_cast<intptr_t>(d.data)),
                                  static_cast<long long>(reinterpret_cast<intptr_t>(d.daa))};
    out.insert(out.end(), d.dims, d.dims + 8);
    out.insert(out.end(), d.indexes, d.indexes + 8);
    return out;
}

// A 2 x 3 x 4 unsigned 16-bit data set whose elements hold their index, and
// its history.
struct Window {
    OwnedData set;
    HistoryLine *history = nullptr;
    int count = 0;

    explicit Window(const Pairs &lines)
    {
        const int dims[8] = {2, 3, 4};
        EXPECT_EQ(SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 3, dims, &set.d), 0);
        auto *p = static_cast<uint16_t *>(set.d.data);
        for (int i = 0; i < 24; ++i) p[i] = uint16_t(i);
        set.d.indexes[2] = 3;
        // An empty history is a block of 0 lines.
        EXPECT_EQ(StoreHistory(nullptr, 0, &history, &count, 0), 0);
        for (const auto &[key, value] : lines) {
            EXPECT_EQ(addHistoryLine(&history, &count, key.c_str(), value.c_str()), 0);
        }
    }
    ~Window() { std::free(history); }

    Pairs History() const
    {
        Pairs out;
        for (int i = 0; i < count; ++i) out.emplace_back(history[i].key, history[i].value);
        return out;
    }
    std::vector<uint16_t> Elements() const
    {
        const auto *p = static_cast<const uint16_t *>(set.d.data);
        return std::vector<uint16_t>(p, p + set.d.nBytes / 2);
    }
};

TEST_F(DataSetReorder, SwapsDataDimsAndHistory)
{
    for (const char *key : {"Labels", "labels"}) {
        SCOPED_TRACE(key);
        Window w({{"type", "test"}, {key, "x y z"}, {"units", "um nm s"}});
        const void *oldBlock = w.set.d.data;
        ASSERT_EQ(ReformatMultiDimensionalData(&w.set.d, &w.history, &w.count, "x z y"), 0);
        EXPECT_NE(w.set.d.data, oldBlock);
        EXPECT_EQ(std::vector<int>(w.set.d.dims, w.set.d.dims + 8),
                  (std::vector<int>{2, 4, 3, 1, 1, 1, 1, 1}));
        EXPECT_EQ(w.set.d.nBytes, 48);
        EXPECT_EQ(w.set.d.indexes[2], 3);   // the caller moves the position
        // New element (x, z, y) is old element (x, y, z).
        const std::vector<uint16_t> e = w.Elements();
        for (int z = 0; z < 4; ++z) {
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 2; ++x) {
                    EXPECT_EQ(e[size_t(x + 2 * (z + 4 * y))], x + 2 * (y + 3 * z));
                }
            }
        }
        // The top pointer is the new block's.
        const int idx[8] = {1, 2, 1};
        EXPECT_EQ(Get2DImageDataPtrForIndexes(w.set.d.daa, w.set.d.dataType, 3, idx),
                  static_cast<uint16_t *>(w.set.d.data) + 1 + 2 * (2 + 4 * 1));
        EXPECT_EQ(w.History(), (Pairs{{"type", "test"}, {key, "x z y"}, {"units", "um s nm"}}));
    }
}

TEST_F(DataSetReorder, RefusalsChangeNothing)
{
    // The process-wide table has labels: they must never stand in for the
    // window's own.
    HistoryLine table;
    std::memset(&table, 0, sizeof table);
    std::strcpy(table.key, "Labels");
    std::strcpy(table.value, "x y z");
    ASSERT_EQ(TWN_SetICSHistory(1, &table), 0);

    struct Case {
        const char *name;
        Pairs history;
        const char *to;
        bool nullHistory;
    };
    const Case cases[] = {
        {"no labels", {{"units", "um nm s"}}, "x z y", false},
        {"empty history", {}, "x z y", false},
        {"no history at all", {}, "x z y", true},
        {"letters not in the labels", {{"Labels", "x y z"}}, "x y q", false},
        {"too few letters", {{"Labels", "x y z"}}, "x y", false},
        {"no letters", {{"Labels", "x y z"}}, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window w(c.history);
        const std::vector<long long> before = Fields(w.set.d);
        const std::vector<uint16_t> elements = w.Elements();
        HistoryLine **history = c.nullHistory ? nullptr : &w.history;
        EXPECT_EQ(ReformatMultiDimensionalData(&w.set.d, history, &w.count, c.to), -1);
        EXPECT_EQ(Fields(w.set.d), before);
        EXPECT_EQ(w.Elements(), elements);
        EXPECT_EQ(w.History(), c.history);
    }
    // A window whose history pointer is null is refused as well.
    Window w({});
    ClearHistory(&w.history, &w.count);
    EXPECT_EQ(ReformatMultiDimensionalData(&w.set.d, &w.history, &w.count, "x z y"), -1);
    EXPECT_EQ(w.set.d.dims[1], 3);
    TWN_DestroyICSHistory();
}

}  // namespace
