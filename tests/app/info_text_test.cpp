// The text of the image information dialog for image-window records made by
// the test: size, dimension count, memory, element type and history lines.
#include "info_fixture.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A record with the fields the information text reads, owning its title
// and history.
struct Record {
    char title[256] = "";
    std::vector<HistoryLine> history;
    ImageSpace is{};

    Record(const char *name, int type, std::vector<int> dims, int nBytes, const Pairs &lines = {})
    {
        std::snprintf(title, sizeof title, "%s", name);
        is.title = title;
        is.data.dataType = type;
        is.data.nDims = int(dims.size());
        for (int k = 0; k < 8; ++k) {
            is.data.dims[k] = k < int(dims.size()) ? dims[size_t(k)] : 1;
        }
        is.data.nBytes = nBytes;
        for (const auto &[key, value] : lines) {
            HistoryLine h;
            std::memset(&h, 0, sizeof h);
            std::snprintf(h.key, sizeof h.key, "%s", key.c_str());
            std::snprintf(h.value, sizeof h.value, "%s", value.c_str());
            history.push_back(h);
        }
        is.history = history.empty() ? nullptr : history.data();
        is.historyCount = int(history.size());
    }
};

class InfoText : public InfoTest {
protected:
    void SetUp() override
    {
        InfoTest::SetUp();
        Start();
    }
};

TEST_F(InfoText, UnsignedShortImageWithoutHistory)
{
    Record r("cells.ics", 6, {16, 8, 2}, 512);
    EXPECT_EQ(doInfo(&r.is), 0);
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{
                               "cells.ics", "16 by 8 pixels", "Number of dimensions is 3",
                               "Using 512 bytes of memory",
                               "Unsigned Short Integer data (2 bytes per pixel)", "",
                               "File History:"}));
}

// Each element type names itself and its bytes per pixel; a code of no
// type gives no type line.
TEST_F(InfoText, TypeLines)
{
    const struct {
        int type;
        const char *line;   // nullptr: no type line
    } cases[] = {
        {0, "Character data (1 bytes per pixel)"},
        {1, "Integer data (4 bytes per pixel)"},
        {2, "Short Integer data (2 bytes per pixel)"},
        {3, "Floating point data (4 bytes per pixel)"},
        {4, "Double precision data (8 bytes per pixel)"},
        {5, nullptr},
        {6, "Unsigned Short Integer data (2 bytes per pixel)"},
        {7, "Unsigned Integer data (4 bytes per pixel)"},
        {8, "Unsigned Character data (1 bytes per pixel)"},
        {9, nullptr},
        {-1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        Record r("t", c.type, {3, 2}, 6);
        ASSERT_EQ(doInfo(&r.is), 0);
        std::vector<std::string> expected = {"t", "3 by 2 pixels", "Number of dimensions is 2",
                                             "Using 6 bytes of memory"};
        if (c.line) expected.push_back(c.line);
        expected.insert(expected.end(), {"", "File History:"});
        EXPECT_EQ(InfoLines(), expected);
    }
}

// History lines follow in stored order as "key: value", at full length
// too; titles and history text with format characters show as they are.
TEST_F(InfoText, HistoryLinesAndLiteralText)
{
    const std::string longKey(15, 'k');
    const std::string longValue(238, 'v');
    Record r("%s%n%d title", 8, {640, 480, 3, 7}, 640 * 480 * 21,
             {{"labels", "x y z t"}, {"extents", "1 1 20 5"}, {"%s", "100%d %n"},
              {longKey, longValue}, {"empty", ""}});
    ASSERT_EQ(doInfo(&r.is), 0);
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{
                               "%s%n%d title", "640 by 480 pixels", "Number of dimensions is 4",
                               "Using 6451200 bytes of memory",
                               "Unsigned Character data (1 bytes per pixel)", "", "File History:",
                               "labels: x y z t", "extents: 1 1 20 5", "%s: 100%d %n",
                               longKey + ": " + longValue, "empty: "}));
}

// The largest data set a record holds prints its full byte count; only the
// two plane sizes show, whatever the dimension count.
TEST_F(InfoText, LargeAndManyDimensionalData)
{
    Record big("big", 4, {16384, 16384, 1}, 2147483647);
    ASSERT_EQ(doInfo(&big.is), 0);
    std::vector<std::string> lines = InfoLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "16384 by 16384 pixels");
    EXPECT_EQ(lines[3], "Using 2147483647 bytes of memory");

    Record eight("eight", 2, {2, 3, 2, 2, 2, 2, 2, 2}, 2 * 2 * 3 * 64);
    ASSERT_EQ(doInfo(&eight.is), 0);
    lines = InfoLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "2 by 3 pixels");
    EXPECT_EQ(lines[2], "Number of dimensions is 8");
    EXPECT_EQ(lines[3], "Using 768 bytes of memory");
}

// Each call replaces the text; a count of lines without a history table
// shows no lines, and no window at all leaves the box empty.
TEST_F(InfoText, TextIsReplacedAndMissingPartsAreSafe)
{
    Record first("first", 6, {4, 4}, 32, {{"labels", "x y"}, {"units", "um um"}});
    ASSERT_EQ(doInfo(&first.is), 0);
    ASSERT_EQ(InfoLines().size(), 9u);

    Record second("second", 3, {2, 2}, 16);
    second.is.historyCount = 3;   // no table behind the count
    ASSERT_EQ(doInfo(&second.is), 0);
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{
                               "second", "2 by 2 pixels", "Number of dimensions is 2",
                               "Using 16 bytes of memory",
                               "Floating point data (4 bytes per pixel)", "", "File History:"}));

    EXPECT_EQ(doInfo(nullptr), -1);
    EXPECT_EQ(InfoLines(), std::vector<std::string>{});
}

}  // namespace
