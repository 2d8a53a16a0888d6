// Loading an ICS file into a data set.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "datasets_fixture.h"
#include "ics_fixtures.h"
#include "userint.h"

namespace {

using DataSetLoad = DataSetTest;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The message every failed load must end with; the tests compare it against the last entry of
// Messages(), after any messages the library shows first.
const std::string kLoadError = "Error|There was an error loading the ICS file.";

// Reads the process-wide ICS history table into key/value pairs. It asks for the line count first,
// then fills a buffer one entry longer than that count, so the vector is never empty even when n
// is 0, and copies only the first n lines.
Pairs LibraryHistory()
{
    int n = 0;
    TWN_GetNumberICSHistoryLines(&n);
    std::vector<HistoryLine> lines(size_t(n) + 1);
    TWN_GetICSHistory(lines.data());
    Pairs out;
    for (int i = 0; i < n; ++i) out.emplace_back(lines[size_t(i)].key, lines[size_t(i)].value);
    return out;
}

// Each case writes an ICS file, loads it, and checks the whole record: type, dimensions, byte
// count, the raw bytes, the address of the last plane and the history the load leaves in the
// library table.
TEST_F(DataSetLoad, DescribesTheFile)
{
    struct Case {
        const char *name;
        Ics_DataType icsType;
        std::vector<size_t> dims;
        int type;
        int elementSize;
        int level;
        int version;
        Pairs history;
    };
    // Fields after the dimensions: the record's type code, bytes per element, compression level,
    // ICS version and the history lines written. The third case's name ties version 1 to a
    // separate data file.
    const Case cases[] = {
        {"unsigned 16-bit, 3 dims", Ics_uint16, {5, 4, 3}, VAL_UNSIGNED_SHORT_INTEGER, 2, 0, 2,
         {{"labels", "x y z"}, {"units", "um um um"}}},
        {"float plane, gzip", Ics_real32, {3, 2}, VAL_FLOAT, 4, 6, 2, {{"type", "test"}}},
        {"signed 32-bit, separate data file", Ics_sint32, {2, 3, 2, 2}, VAL_INTEGER, 4, 0, 1, {}},
        {"bytes, 8 dims", Ics_uint8, {3, 2, 2, 2, 2, 2, 2, 2}, VAL_UNSIGNED_CHAR, 1, 0, 2,
         {{"labels", "x y z t t c w p"}}},
        {"double, 1 dim", Ics_real64, {6}, VAL_DOUBLE, 8, 0, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        icsfixture::TempDir dir;
        const std::string path = dir.File("set.ics");
        icsfixture::IcsSpec spec;
        spec.type = c.icsType;
        spec.dims = c.dims;
        // The element count is the product of the dimensions. For example, {5, 4, 3} gives 60
        // elements, so a 16-bit file holds 120 bytes.
        size_t count = 1;
        for (size_t d : c.dims) count *= d;
        spec.data = icsfixture::Ramp(c.icsType, count);
        spec.level = c.level;
        spec.version = c.version;
        spec.history = c.history;
        ASSERT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);

        // Clearing the popup log first means Messages() reflects only this load.
        enginetest::ClearPopupLog();
        MdData *loaded = TWNLoadMultiDimDataFromICSFile(path.c_str());
        ASSERT_NE(loaded, nullptr);
        OwnedData set;
        set.d = *loaded;   // the caller's copy owns the block
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(set.d.dataType, c.type);
        EXPECT_EQ(set.d.nDims, int(c.dims.size()));
        EXPECT_EQ(set.d.nBytes, int(count) * c.elementSize);
        // Dimensions past nDims must read as 1, and every index must start at 0.
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(set.d.dims[k], k < int(c.dims.size()) ? int(c.dims[size_t(k)]) : 1) << k;
            EXPECT_EQ(set.d.indexes[k], 0) << k;
        }
        // The sizes are asserted equal before memcmp, so the comparison never reads past either
        // buffer.
        ASSERT_EQ(size_t(set.d.nBytes), spec.data.size());
        EXPECT_EQ(std::memcmp(set.d.data, spec.data.data(), spec.data.size()), 0);
        if (set.d.nDims >= 2) {
            // The last plane through the array's own tables.
            int last[8] = {};
            // Every index from 2 up is set to its last value. For {5, 4, 3} with 2-byte elements,
            // last is {0, 0, 2} and planeBytes is 40, so the plane must start at data + 120 - 40 =
            // data + 80. The 1-dimension case has no plane and skips this check.
            for (int k = 2; k < set.d.nDims; ++k) last[k] = set.d.dims[k] - 1;
            const size_t planeBytes = size_t(set.d.dims[0]) * size_t(set.d.dims[1]) * size_t(c.elementSize);
            EXPECT_EQ(Get2DImageDataPtrForIndexes(set.d.daa, set.d.dataType, set.d.nDims, last),
                      static_cast<unsigned char *>(set.d.data) + set.d.nBytes - planeBytes);
        }
        // The table must hold exactly the lines written. For the cases with no history, this means
        // no earlier lines remain.
        EXPECT_EQ(LibraryHistory(), c.history);
    }
}

// Loads a real file and checks its record and its value range. GetNewDataSetMinMax returns 0 on
// success.
TEST_F(DataSetLoad, RealFileAndItsRange)
{
    const std::string path = std::string(KALMIO_REALDATA_DIR) + "/ics/testim.ics";
    MdData *loaded = TWNLoadMultiDimDataFromICSFile(path.c_str());
    ASSERT_NE(loaded, nullptr);
    OwnedData set;
    set.d = *loaded;
    EXPECT_EQ(set.d.dataType, VAL_UNSIGNED_SHORT_INTEGER);
    EXPECT_EQ(set.d.nDims, 3);
    EXPECT_EQ(std::vector<int>(set.d.dims, set.d.dims + 8),
              (std::vector<int>{175, 105, 2, 1, 1, 1, 1, 1}));
    float min = 0, max = 0;
    EXPECT_EQ(GetNewDataSetMinMax(set.d.data, set.d.dataType, set.d.nBytes, &min, &max), 0);
    EXPECT_EQ(min, 76.0f);
    EXPECT_EQ(max, 940.0f);
}

TEST_F(DataSetLoad, BadFilesGiveNoRecord)
{
    icsfixture::TempDir dir;
    // A file libics can describe but whose data are cut short.
    icsfixture::IcsSpec shortData;
    // The data are 8 x 8 x 4 = 256 elements. Version 1 puts them in short.ids, and that file is
    // then cut to 100 bytes.
    shortData.dims = {8, 8, 4};
    shortData.data = icsfixture::Ramp(Ics_uint16, 256);
    shortData.version = 1;
    ASSERT_EQ(icsfixture::WriteIcs(dir.File("short.ics"), shortData), IcsErr_Ok);
    std::filesystem::resize_file(dir.File("short.ids"), 100);
    // Nine dimensions: described, never read.
    icsfixture::IcsSpec nine;
    nine.type = Ics_uint8;
    // Nine dimensions of 2 give 2^9 = 512 elements.
    nine.dims = std::vector<size_t>(9, 2);
    nine.data = icsfixture::Ramp(Ics_uint8, 512);
    ASSERT_EQ(icsfixture::WriteIcs(dir.File("nine.ics"), nine), IcsErr_Ok);
    // A type the program has no code for.
    icsfixture::IcsSpec wide;
    wide.type = Ics_uint64;
    wide.dims = {2, 2};
    wide.data = icsfixture::Ramp(Ics_uint64, 4);
    ASSERT_EQ(icsfixture::WriteIcs(dir.File("wide.ics"), wide), IcsErr_Ok);
    icsfixture::WriteText(dir.File("text.ics"), "this is not an image\n");

    struct Case {
        const char *file;
        // The count includes the library's messages, and kLoadError is always the last one.
        size_t messages;   // the library's own messages come first
    };
    const Case cases[] = {
        {"missing.ics", 2}, {"text.ics", 2}, {"short.ics", 2}, {"nine.ics", 2},
        {"wide.ics", 2},    // the layout already fails: the data are not read
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // The library's history table stays as the last good read left it.
        HistoryLine kept;
        // The entry is zeroed first, so both strings are terminated and the unused bytes are
        // defined.
        std::memset(&kept, 0, sizeof kept);
        std::strcpy(kept.key, "labels");
        std::strcpy(kept.value, "x y");
        // The table is seeded before each load and checked afterwards, so a failed load must leave
        // it exactly as it was.
        ASSERT_EQ(TWN_SetICSHistory(1, &kept), 0);
        enginetest::ClearPopupLog();
        EXPECT_EQ(TWNLoadMultiDimDataFromICSFile(dir.File(c.file).c_str()), nullptr);
        const std::vector<std::string> shown = Messages();
        ASSERT_EQ(shown.size(), c.messages);
        EXPECT_EQ(shown.back(), kLoadError);
        EXPECT_EQ(LibraryHistory(), (Pairs{{"labels", "x y"}}));
    }
}

}  // namespace
