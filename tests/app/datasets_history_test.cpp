// History lines of an image window: storing, appending, splitting text.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "address_space_cap.h"
#include "newHistUtils.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Zeroes the whole line first so unused bytes compare equal. snprintf then cuts each text to its
// field and always ends it with a NUL.
HistoryLine Line(const std::string &key, const std::string &value)
{
    HistoryLine line;
    std::memset(&line, 0, sizeof line);
    std::snprintf(line.key, sizeof line.key, "%s", key.c_str());
    std::snprintf(line.value, sizeof line.value, "%s", value.c_str());
    return line;
}

// Turns count lines into key/value pairs in stored order, for comparison with the expected lists.
Pairs Contents(const HistoryLine *history, int count)
{
    Pairs out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(history[i].key, history[i].value);
    }
    return out;
}

// A history owned by the test and freed at its end.
struct History {
    // This block is owned by the test and released with free when the History goes out of scope.
    HistoryLine *lines = nullptr;
    int count = 0;
    ~History() { std::free(lines); }
    // The :: is needed because this member hides the free function of the same name.
    Pairs Contents() const { return ::Contents(lines, count); }
};

// The cases show that text splits at its first colon only when that colon is at index 13 or less.
// The key keeps the text before the colon, spaces included, and the value keeps the rest.
// Otherwise the key is "Text" and the whole text is the value. Values are cut to 238 characters.
TEST(HistoryLines, ConvertingTextSplitsAtAnEarlyColon)
{
    struct Case {
        std::string text;
        std::string key;
        std::string value;
    };
    // 300 characters, more than a value can hold; 238 are kept.
    const std::string longText(300, 'w');
    const Case cases[] = {
        {"Title: abc", "Title", " abc"},
        {":leading colon", "", "leading colon"},
        {"  Date      :12-31-2004", "  Date      ", "12-31-2004"},   // colon at 12
        {std::string(13, 'k') + ":v", std::string(13, 'k'), "v"},     // colon at 13
        {std::string(14, 'k') + ":v", "Text", std::string(14, 'k') + ":v"},
        {"a text whose colon is at: 24", "Text", "a text whose colon is at: 24"},
        {"no colon at all", "Text", "no colon at all"},
        {"", "Text", ""},
        {"k: a:b: c ", "k", " a:b: c "},
        {longText, "Text", std::string(238, 'w')},
        {"Long:" + longText, "Long", std::string(238, 'w')},
    };
    for (const Case &c : cases) {
        const HistoryLine line = convertTextToHistoryLine(c.text.c_str());
        EXPECT_EQ(std::string(line.key), c.key) << c.text;
        EXPECT_EQ(std::string(line.value), c.value) << c.text;
    }
}

// A flag of 0 replaces the history; any non-zero flag, even -7, appends to it.
TEST(HistoryLines, StoreReplacesOrAppends)
{
    const HistoryLine three[] = {Line("a", "1"), Line("b", "2"), Line("c", "3")};
    const HistoryLine two[] = {Line("d", "4"), Line("e", "5")};
    struct Case {
        const char *name;
        int append;
        Pairs expected;
    };
    const Case cases[] = {
        {"replace", 0, {{"d", "4"}, {"e", "5"}}},
        {"append", 1, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}},
        {"append with any non-zero flag", -7,
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh three-line history, so no case sees another's result.
        History h;
        ASSERT_EQ(StoreHistory(three, 3, &h.lines, &h.count, 0), 0);
        EXPECT_EQ(StoreHistory(two, 2, &h.lines, &h.count, c.append), 0) << c.name;
        EXPECT_EQ(h.Contents(), c.expected) << c.name;
    }
}

// Storing zero lines sets the count to 0 but still leaves an allocated block. Appending to that
// block afterwards yields just the new line.
TEST(HistoryLines, StoringNoLinesLeavesAnEmptyBlock)
{
    const HistoryLine three[] = {Line("a", "1"), Line("b", "2"), Line("c", "3")};
    History h;
    ASSERT_EQ(StoreHistory(three, 3, &h.lines, &h.count, 0), 0);
    EXPECT_EQ(StoreHistory(nullptr, 0, &h.lines, &h.count, 0), 0);
    EXPECT_EQ(h.count, 0);
    // An empty history that was stored is a block, not "no history".
    EXPECT_NE(h.lines, nullptr);
    EXPECT_EQ(StoreHistory(three, 1, &h.lines, &h.count, 1), 0);
    EXPECT_EQ(h.Contents(), (Pairs{{"a", "1"}}));
}

TEST(HistoryLines, StoreAcceptsLinesFromTheHistoryItself)
{
    const HistoryLine three[] = {Line("a", "1"), Line("b", "2"), Line("c", "3")};
    History h;
    ASSERT_EQ(StoreHistory(three, 3, &h.lines, &h.count, 0), 0);
    // The source here is the destination's own block. Doubling it requires the lines to be read
    // before the old block is released or moved.
    EXPECT_EQ(StoreHistory(h.lines, 3, &h.lines, &h.count, 1), 0);
    EXPECT_EQ(h.Contents(), (Pairs{{"a", "1"}, {"b", "2"}, {"c", "3"},
                                   {"a", "1"}, {"b", "2"}, {"c", "3"}}));
    // lines + 4 points at the last two lines of the doubled history, which are b and c.
    EXPECT_EQ(StoreHistory(h.lines + 4, 2, &h.lines, &h.count, 0), 0);
    EXPECT_EQ(h.Contents(), (Pairs{{"b", "2"}, {"c", "3"}}));
}

// A negative count, a null source with a count, and a total that overflows int each return -1 and
// leave both pointer and contents as they were.
TEST(HistoryLines, StoreRefusesBadCountsAndLeavesTheHistory)
{
    const HistoryLine three[] = {Line("a", "1"), Line("b", "2"), Line("c", "3")};
    History h;
    ASSERT_EQ(StoreHistory(three, 3, &h.lines, &h.count, 0), 0);
    const HistoryLine *before = h.lines;
    EXPECT_EQ(StoreHistory(three, -1, &h.lines, &h.count, 0), -1);
    EXPECT_EQ(StoreHistory(nullptr, 2, &h.lines, &h.count, 1), -1);
    // 3 + INT_MAX lines cannot be counted; nothing is read from the source.
    EXPECT_EQ(StoreHistory(three, INT_MAX, &h.lines, &h.count, 1), -1);
    EXPECT_EQ(h.lines, before);
    EXPECT_EQ(h.Contents(), (Pairs{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}

TEST(HistoryLines, FailedAllocationsLeaveTheHistory)
{
    SKIP_WHERE_ALLOCATION_FAILURE_ABORTS();
    // A history of 400000 lines (about 100 MB); no room for a second copy.
    History h;
    std::vector<HistoryLine> big(400000, Line("k", "v"));
    // A distinct last line shows whether the end of the block survived intact.
    big.back() = Line("last", "line");
    ASSERT_EQ(StoreHistory(big.data(), int(big.size()), &h.lines, &h.count, 0), 0);
    const HistoryLine *before = h.lines;
    {
        AddressSpaceCap cap(16 << 20);
        ASSERT_TRUE(cap.active());
        // Under the cap, appending a single line returns -4, while both failing stores return -1.
        EXPECT_EQ(addHistoryLine(&h.lines, &h.count, "key", "value"), -4);
        EXPECT_EQ(StoreHistory(big.data(), 1, &h.lines, &h.count, 1), -1);
        EXPECT_EQ(StoreHistory(big.data(), int(big.size()), &h.lines, &h.count, 0), -1);
    }
    EXPECT_EQ(h.lines, before);
    ASSERT_EQ(h.count, 400000);
    EXPECT_STREQ(h.lines[h.count - 1].key, "last");
    EXPECT_STREQ(h.lines[h.count - 1].value, "line");
}

// A null text returns -1. An empty key returns -2, and it is checked before the value, so "" and
// "" also gives -2. An empty value with a key returns -3. Every case runs on an empty history and
// on a two-line one, and neither history may change.
TEST(HistoryLines, AddRefusesMissingOrEmptyTexts)
{
    struct Case {
        const char *key;
        const char *value;
        int result;
    };
    const Case cases[] = {
        {nullptr, "v", -1}, {"k", nullptr, -1}, {nullptr, nullptr, -1},
        {"", "v", -2},      {"", "", -2},       {"k", "", -3},
    };
    for (const Case &c : cases) {
        for (int start : {0, 2}) {
            History h;
            const HistoryLine lines[] = {Line("a", "1"), Line("b", "2")};
            ASSERT_EQ(StoreHistory(lines, start, &h.lines, &h.count, 0), 0);
            const HistoryLine *before = h.lines;
            EXPECT_EQ(addHistoryLine(&h.lines, &h.count, c.key, c.value), c.result)
                << (c.key ? c.key : "(null)") << " / " << (c.value ? c.value : "(null)");
            EXPECT_EQ(h.lines, before);
            EXPECT_EQ(h.count, start);
        }
    }
}

// Keys are cut to 15 characters and values to 238, so the 20-character key is stored as 15.
TEST(HistoryLines, AddCutsKeyAndValue)
{
    struct Case {
        std::string key;
        std::string value;
        std::string storedKey;
        std::string storedValue;
    };
    const Case cases[] = {
        {"Labels", "x y z", "Labels", "x y z"},
        {std::string(15, 'k'), std::string(238, 'v'), std::string(15, 'k'), std::string(238, 'v')},
        {std::string(20, 'k'), std::string(300, 'v'), std::string(15, 'k'), std::string(238, 'v')},
    };
    History h;
    Pairs expected;
    for (const Case &c : cases) {
        EXPECT_EQ(addHistoryLine(&h.lines, &h.count, c.key.c_str(), c.value.c_str()), 0);
        expected.emplace_back(c.storedKey, c.storedValue);
    }
    // The same key again is simply another line.
    EXPECT_EQ(addHistoryLine(&h.lines, &h.count, "Labels", "x y t"), 0);
    expected.emplace_back("Labels", "x y t");
    EXPECT_EQ(h.Contents(), expected);
}

TEST(HistoryLines, AddAcceptsTextsFromTheHistoryItself)
{
    History h;
    ASSERT_EQ(addHistoryLine(&h.lines, &h.count, "units", "um um s"), 0);
    // Each add reads its texts from a line already in the history, which may be moved by that same
    // add. The count grows by one per add, so line i always exists when it is read.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(addHistoryLine(&h.lines, &h.count, h.lines[i].key, h.lines[i].value), 0);
    }
    EXPECT_EQ(h.Contents(), Pairs(4, {"units", "um um s"}));
}

// Clear frees the block and sets it to null with a count of 0. Clearing an already empty history
// again still returns 0.
TEST(HistoryLines, ClearFreesAndEmpties)
{
    History h;
    ASSERT_EQ(addHistoryLine(&h.lines, &h.count, "type", "sdt"), 0);
    EXPECT_EQ(ClearHistory(&h.lines, &h.count), 0);
    EXPECT_EQ(h.lines, nullptr);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(ClearHistory(&h.lines, &h.count), 0);
    EXPECT_EQ(h.lines, nullptr);
}

// The first two fields are swapped in place and the same pointer is returned. "12-31" is swapped,
// while the three-character "1-2" is left alone, and a null argument returns null.
TEST(HistoryLines, UKDateSwapsDayAndMonth)
{
    struct Case {
        const char *date;
        const char *uk;
    };
    const Case cases[] = {
        {"12-31-2004", "31-12-2004"},
        {"01/02/99", "02/01/99"},
        {"12-31", "31-12"},
        {"1-2", "1-2"},   // too short: left alone
        {"", ""},
    };
    for (const Case &c : cases) {
        // Exactly as long as the text, so that a reach past its end shows.
        char *buffer = static_cast<char *>(std::malloc(std::strlen(c.date) + 1));
        std::strcpy(buffer, c.date);
        EXPECT_EQ(getUKDateStr(buffer), buffer);
        EXPECT_STREQ(buffer, c.uk) << c.date;
        std::free(buffer);
    }
    EXPECT_EQ(getUKDateStr(nullptr), nullptr);
}

}  // namespace
