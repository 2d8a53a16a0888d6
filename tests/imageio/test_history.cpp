// The process-wide ICS history table.
#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageIO.h"
#include "ics_fixtures.h"
#include "imageio_fixture.h"

namespace {

using History = ImageIOTest;

// The string is split at the first tab, and both fields are terminated. The key is cut to 15
// characters and the value to 238, so 20 k's keep 15 and 250 v's keep 238. Without a tab, the
// whole text is the key and the value is empty.
TEST_F(History, SplittingAHistoryString)
{
    struct Case {
        std::string text;
        std::string key;
        std::string value;
    };
    const Case cases[] = {
        {"labels\tx y z", "labels", "x y z"},
        {"no tab here", "no tab here", ""},
        {"\tvalue only", "", "value only"},
        {"key\t", "key", ""},
        {std::string(20, 'k') + "\tv", std::string(15, 'k'), "v"},
        {"k\t" + std::string(250, 'v'), "k", std::string(238, 'v')},
        {std::string(15, 'k') + "\t" + std::string(238, 'v'), std::string(15, 'k'),
         std::string(238, 'v')},
        {"k\ta\tb", "k", "a\tb"},
    };
    for (const Case &c : cases) {
        HistoryLine line;
        // The 'z' fill makes a missing terminator show up as extra characters in the compared
        // strings.
        std::memset(&line, 'z', sizeof line);
        EXPECT_EQ(splitHistoryString(c.text.c_str(), &line), 0);
        EXPECT_EQ(std::string(line.key), c.key) << c.text;
        EXPECT_EQ(std::string(line.value), c.value) << c.text;
    }
}

TEST_F(History, SetGetAndDestroy)
{
    // The fixture starts each test with an empty table: no lines and a null pointer.
    int n = -1;
    TWN_GetNumberICSHistoryLines(&n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(imageio::historyLine, nullptr);

    const HistoryLine lines[] = {Line("labels", "x y z"), Line("units", "um um s")};
    // Set copies the records into the global table, and the line count follows it.
    EXPECT_EQ(TWN_SetICSHistory(2, lines), 0);
    TWN_GetNumberICSHistoryLines(&n);
    ASSERT_EQ(n, 2);
    HistoryLine out[2];
    EXPECT_EQ(TWN_GetICSHistory(out), 0);
    EXPECT_STREQ(out[1].key, "units");
    EXPECT_STREQ(out[1].value, "um um s");

    // The table handed back to itself, and a record without terminators.
    HistoryLine unterminated;
    // Both fields of this record are all 'q', with no terminator.
    std::memset(&unterminated, 'q', sizeof unterminated);
    const HistoryLine more[] = {Line("a", "1"), unterminated};
    EXPECT_EQ(TWN_SetICSHistory(2, more), 0);
    // Passing the table's own pointer and count means Set reads from the table it replaces, and
    // the rows must come back unchanged. The unterminated record comes back cut to 15 and 238
    // characters.
    EXPECT_EQ(TWN_SetICSHistory(imageio::noHistoryLines, imageio::historyLine), 0);
    EXPECT_EQ(Table(), (TableRows{{"a", "1"},
                                          {std::string(15, 'q'), std::string(238, 'q')}}));

    // A count of 0 empties the table and resets the pointer to null, whatever array is passed.
    EXPECT_EQ(TWN_SetICSHistory(0, lines), 0);
    TWN_GetNumberICSHistoryLines(&n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(imageio::historyLine, nullptr);

    TWN_SetICSHistory(2, lines);
    // Destroy returns 0 and leaves both globals in the empty state.
    EXPECT_EQ(TWN_DestroyICSHistory(), 0);
    EXPECT_EQ(imageio::noHistoryLines, 0);
    EXPECT_EQ(imageio::historyLine, nullptr);
}

// Lookup compares whole keys without regard to case and returns the index of the first match. A
// null table with count 0 means the global table. A miss returns -1 and leaves value as it was.
TEST_F(History, LookUpByKey)
{
    const HistoryLine lines[] = {Line("type", "stack"), Line("labels", "x y z"),
                                 Line("units", "um um s"), Line("units", "nm nm ms")};
    char value[239];
    std::strcpy(value, "untouched");
    EXPECT_EQ(TWN_GetICSHistoryInfoFromKey("LABELS", nullptr, 0, value), -1);  // empty table
    EXPECT_STREQ(value, "untouched");

    // There are two "units" records; the first, at index 2, wins.
    EXPECT_EQ(TWN_GetICSHistoryInfoFromKey("units", lines, 4, value), 2);
    EXPECT_STREQ(value, "um um s");
    EXPECT_EQ(TWN_GetICSHistoryInfoFromKey("unit", lines, 4, value), -1);  // whole keys only
    EXPECT_EQ(TWN_GetICSHistoryInfoFromKey("units", lines, 2, value), -1);  // only n records

    TWN_SetICSHistory(4, lines);
    // After Set, "LABELS" finds "labels" at index 1 in the global table.
    EXPECT_EQ(TWN_GetICSHistoryInfoFromKey("LABELS", nullptr, 0, value), 1);
    EXPECT_STREQ(value, "x y z");
}

// The axis letter is found among the space-separated labels, and the token at the same position in
// values is copied out. Letters compare case-sensitively, so 'T' misses 't'. A label with no token
// gives an empty string and 0. Only the first eight labels are searched, so 'i', the ninth, gives
// -1.
TEST_F(History, TokenForAnAxisLetter)
{
    struct Case {
        const char *labels;
        const char *values;
        char axis;
        int result;
        const char *token;
    };
    const Case cases[] = {
        {"x y z t", "0.1 0.1 2.0 5", 'z', 0, "2.0"},
        {"x y z t", "0.1 0.1 2.0 5", 'T', -1, nullptr},
        {"x y z t", "0.1 0.1", 't', 0, ""},
        {"x y x", "a b c", 'x', 0, "c"},            // the last match
        {"a b c d e f g h i", "1 2 3 4 5 6 7 8 9", 'i', -1, nullptr},  // 8 letters count
        {"a b c d e f g h i", "1 2 3 4 5 6 7 8 9", 'h', 0, "8"},
        {"x y z", "a  c", 'y', 0, ""},              // two spaces: an empty token
        {"x y z", "a  c", 'z', 0, "c"},
    };
    for (const Case &c : cases) {
        char out[239];
        std::strcpy(out, "untouched");
        EXPECT_EQ(TWN_GetICSHistoryInfoForLabel(c.labels, c.values, c.axis, out), c.result)
            << c.labels << " / " << c.values << " / " << c.axis;
        EXPECT_STREQ(out, c.token ? c.token : "untouched");
    }
    char out[239];
    const std::string longValue = "a " + std::string(238, 'v');
    // A 238-character token is copied whole, filling a 239-char buffer with its terminator.
    EXPECT_EQ(TWN_GetICSHistoryInfoForLabel("x y", longValue.c_str(), 'y', out), 0);
    EXPECT_EQ(std::strlen(out), 238u);
}

// The axis position comes from the labels record, whose key matches without regard to case
// ("Labels" here). The first record with the requested key is then split into tokens: "UNITS"
// finds "um", which has no third token for z. With no labels record the call returns -1 and leaves
// out untouched.
TEST_F(History, ValueForAnAxisThroughTheLabelsRecord)
{
    char out[239] = "untouched";
    const HistoryLine noLabels[] = {Line("units", "um um s")};
    TWN_SetICSHistory(1, noLabels);
    EXPECT_EQ(TWN_GetICSHistoryValueForLabel("units", 'z', out), -1);
    EXPECT_STREQ(out, "untouched");

    const HistoryLine lines[] = {Line("units", "um"), Line("Labels", "x y z"),
                                 Line("units", "um um s"), Line("extents", "1 2 3")};
    TWN_SetICSHistory(4, lines);
    EXPECT_EQ(TWN_GetICSHistoryValueForLabel("UNITS", 'z', out), 0);
    EXPECT_STREQ(out, "");  // the first "units" record gives an empty token
    // 'y' is the second label, so the result is the second token of "1 2 3".
    EXPECT_EQ(TWN_GetICSHistoryValueForLabel("extents", 'y', out), 0);
    EXPECT_STREQ(out, "2");
    // An axis not among the labels, or a key with no record, gives -1.
    EXPECT_EQ(TWN_GetICSHistoryValueForLabel("extents", 'q', out), -1);
    EXPECT_EQ(TWN_GetICSHistoryValueForLabel("offsets", 'x', out), -1);
}

class HistoryFiles : public ImageIOTest {
protected:
    // Writes a 2x2 unsigned 8-bit ICS file with the given history records into the temporary
    // directory and returns its path. A write failure is recorded with EXPECT, so the test goes
    // on.
    std::string Write(const std::string &name,
                      std::vector<std::pair<std::string, std::string>> history)
    {
        icsfixture::IcsSpec spec;
        spec.type = Ics_uint8;
        spec.dims = {2, 2};
        spec.data = icsfixture::Ramp(Ics_uint8, 4);
        spec.history = std::move(history);
        const std::string path = dir.File(name);
        EXPECT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        return path;
    }
    icsfixture::TempDir dir;
};

// Loading drops the old table and stores one row per history record, with the same 15 and 238
// cuts: a 40-char key keeps 15 characters and a 900-char value keeps 238. A clean load shows no
// message.
TEST_F(HistoryFiles, LoadingReplacesTheTableAndCutsLongFields)
{
    const std::string path =
        Write("h.ics", {{"labels", "x y"},
                        {std::string(40, 'k'), std::string(900, 'v')},
                        {"units", "um um"}});
    const HistoryLine old[] = {Line("old", "1")};
    TWN_SetICSHistory(1, old);
    EXPECT_EQ(TWN_LoadICSHistory(path.c_str()), 0);
    EXPECT_EQ(Table(), (TableRows{{"labels", "x y"},
                                          {std::string(15, 'k'), std::string(238, 'v')},
                                          {"units", "um um"}}));
    EXPECT_TRUE(Messages().empty());

    // Another writer's line longer than libics's own lines (1024 bytes)
    // reaches the table cut, the next line whole.
    const std::string foreign = dir.File("foreign.ics");
    icsfixture::WriteText(foreign,
                          "\t\nics_version\t2.0\nfilename\tforeign\nlayout\tparameters\t3\n"
                          "layout\torder\tbits\tx\ty\nlayout\tsizes\t8\t2\t2\n"
                          "representation\tformat\tinteger\nrepresentation\tsign\tunsigned\n"
                          "representation\tcompression\tuncompressed\nhistory\t" +
                              std::string(30, 'k') + "\t" + std::string(2000, 'v') +
                              "\nhistory\tsecond\tline\nend\n1234");
    EXPECT_EQ(TWN_LoadICSHistory(foreign.c_str()), 0);
    EXPECT_EQ(Table(), (TableRows{{std::string(15, 'k'), std::string(238, 'v')},
                                  {"second", "line"}}));
    char *text = nullptr;
    // The text reader is not held to the table's cuts: its text runs past 1000 characters and
    // still holds the next line whole. The caller frees it with free.
    ASSERT_EQ(TWN_ReadHistoryFromICSFile(foreign.c_str(), &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::strlen(text), 1000u);
    EXPECT_NE(std::strstr(text, "\nsecond\tline\n"), nullptr);
    std::free(text);

    // A file without history empties the table.
    const std::string bare = Write("bare.ics", {});
    EXPECT_EQ(TWN_LoadICSHistory(bare.c_str()), 0);
    EXPECT_EQ(imageio::noHistoryLines, 0);
    EXPECT_EQ(imageio::historyLine, nullptr);
}

TEST_F(HistoryFiles, LoadingAMissingFileKeepsTheTable)
{
    const HistoryLine old[] = {Line("old", "1")};
    TWN_SetICSHistory(1, old);
    // A file that cannot be opened returns -1 and records one error message, and the previous
    // table survives.
    EXPECT_EQ(TWN_LoadICSHistory(dir.File("missing.ics").c_str()), -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error|Error opening file."});
    EXPECT_EQ(Table(), (TableRows{{"old", "1"}}));
}

TEST_F(HistoryFiles, WholeHistoryAsText)
{
    const std::string path = Write("h.ics", {{"k1", "v1"}, {"k2", "v 2"}});
    // A sentinel pointer, never dereferenced, that shows whether the call wrote text.
    char *text = reinterpret_cast<char *>(0x1);
    // The .ids path is refused with -8 before any text is written.
    EXPECT_EQ(TWN_ReadHistoryFromICSFile(dir.File("h.ids").c_str(), &text), -8);
    EXPECT_EQ(text, reinterpret_cast<char *>(0x1));

    ASSERT_EQ(TWN_ReadHistoryFromICSFile(path.c_str(), &text), 0);
    ASSERT_NE(text, nullptr);
    // Each record becomes key, tab, value, newline, in file order.
    EXPECT_STREQ(text, "k1\tv1\nk2\tv 2\n");
    std::free(text);
    // Reading the text leaves the table empty.
    EXPECT_EQ(imageio::noHistoryLines, 0);  // the table is not touched

    const std::string bare = Write("bare.ics", {});
    text = reinterpret_cast<char *>(0x1);
    EXPECT_EQ(TWN_ReadHistoryFromICSFile(bare.c_str(), &text), 0);
    // Without history the call returns 0 but leaves the pointer as it was, so a caller must
    // initialise it to tell this case apart.
    EXPECT_EQ(text, reinterpret_cast<char *>(0x1));  // not written without history

    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(TWN_ReadHistoryFromICSFile(dir.File("missing.ics").c_str(), &text), -1);
    // Unlike the message from Load, this one names the function first.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Error|TWN_ReadHistoryFromICSFile\nError opening ICS file."});
}

}  // namespace
