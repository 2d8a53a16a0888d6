// Processing > Extract/Delete data on windows opened through File > Open ICS
// File: ranges of the last dimension into a new window or deleted in place,
// the history rewritten with the cut, the refusals and the split warning,
// and another dimension picked in the dialog.
#include "imagewin_fixture.h"

#include "Kalmio.h"
#include "newHistUtils.h"

#include <algorithm>
#include <utility>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Fixture for the extract/delete dialog. Each test starts the application, writes an unsigned
// 16-bit ICS file, opens it, and drives the dialog as a user would. It then reads back the window
// count, the data and the history of the windows involved.
class ExtractDialog : public ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        // Start runs after the base set-up, so every test in this fixture begins with it already
        // called.
        Start();
    }

    // An unsigned 16-bit file whose elements hold their flat index.
    ImageSpace *OpenSet(std::vector<size_t> dims, const Pairs &history)
    {
        icsfixture::IcsSpec spec;
        spec.type = Ics_uint16;
        spec.dims = dims;
        // The element count is the product of the dimensions. For example, 64 x 64 x 10 gives
        // 40960, which fits in uint16_t, so each element holds its own flat index without
        // wrapping.
        size_t count = 1;
        for (size_t d : dims) count *= d;
        std::vector<uint16_t> values(count);
        for (size_t i = 0; i < count; ++i) values[i] = uint16_t(i);
        // Two bytes per element. The memcpy copies the values in host byte order.
        spec.data.resize(count * 2);
        std::memcpy(spec.data.data(), values.data(), spec.data.size());
        spec.history = history;
        // Every call writes the same file name. When a test opens more than one set, the file is
        // overwritten while the earlier windows stay open.
        const std::string path = dir.File("set.ics");
        EXPECT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        return Open(path);
    }

    // These values are what Process passes to the two dialog controls, so their order must match
    // the items of those controls.
    enum Region { kInside = 0, kOutside = 1 };
    enum Destination { kNewWindow = 0, kBin = 1 };

    // Opens the dialog from the menu, sets the range and choices as a user
    // and presses Process.
    void Process(int low, int high, Region region, Destination destination)
    {
        Choose(MAINMENU_PROCESSING_EXTRACT_DATA);
        ASSERT_TRUE(DialogShown());
        ASSERT_EQ(enginetest::SetValueAsUser(extractPanel, EXTRACTOR_HIGH_INDEX, high), 0);
        ASSERT_EQ(enginetest::SetValueAsUser(extractPanel, EXTRACTOR_LOW_INDEX, low), 0);
        ASSERT_EQ(enginetest::SetValueAsUser(extractPanel, EXTRACTOR_INCLUDE_EXCLUDE_REG, region),
                  0);
        ASSERT_EQ(enginetest::SetValueAsUser(extractPanel, EXTRACTOR_WINDOW_DELETE, destination),
                  0);
        // A failed ASSERT inside this void helper returns only from the helper, so the calling
        // test carries on after it.
        ASSERT_EQ(enginetest::Commit(extractPanel, EXTRACTOR_PROCESSBUTTON), 0);
    }

    static bool DialogShown() { return Attr(extractPanel, ATTR_VISIBLE) == 1; }

    static int Windows() { return GetCurrentWorkSpace()->nImageSpaces; }

    // The buffer is sized to a history value. "(none)" stands for a key the lookup did not find,
    // and tests compare against it to check that a line was removed.
    static std::string History(const ImageSpace *is, const char *key)
    {
        char value[sizeof(HistoryLine::value)] = "";
        if (TWN_GetICSHistoryInfoFromKey(key, is->history, is->historyCount, value) < 0) {
            return "(none)";
        }
        return value;
    }

    static std::vector<int> Dims(const ImageSpace *is)
    {
        return std::vector<int>(is->data.dims, is->data.dims + is->data.nDims);
    }

    // Reads nBytes / 2 elements as uint16_t and widens them to int so they compare directly with
    // Slices. This only holds for the 16-bit sets OpenSet writes.
    static std::vector<int> Elements(const ImageSpace *is)
    {
        const auto *p = static_cast<const uint16_t *>(is->data.data);
        return std::vector<int>(p, p + is->data.nBytes / 2);
    }

    // The elements of the slices listed, slices of sliceSize elements that
    // held their flat index.
    static std::vector<int> Slices(const std::vector<int> &slices, int sliceSize)
    {
        // Since elements hold their flat index, slice k holds k * sliceSize up to k * sliceSize +
        // sliceSize - 1. For example, Slices({2, 3, 4}, 4096) gives 8192 up to 20479.
        std::vector<int> out;
        for (int k : slices) {
            for (int i = 0; i < sliceSize; ++i) out.push_back(k * sliceSize + i);
        }
        return out;
    }

    static std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (const auto &p : enginetest::PopupLog()) {
            // File-select popups are left out. Each remaining popup is formatted as "title|text"
            // so a single string comparison checks both.
            if (p.kind != enginetest::PopupKind::FileSelect) out.push_back(p.title + "|" + p.text);
        }
        return out;
    }
};

// Every per-dimension key has three tokens. "type" holds a single value, which lets tests check
// that only per-dimension lines lose the cut dimension.
const Pairs kHistory = {{"labels", "x y z"},      {"units", "um um s"},
                        {"extents", "6.4 6.4 20"}, {"offsets", "0 0 5"},
                        {"dimensions", "64 64 10"}, {"probe*", "a b c"},
                        {"type", "test"}};

TEST_F(ExtractDialog, ExtractsSlicesIntoNewWindowAndLeavesSourceAlone)
{
    ImageSpace *source = OpenSet({64, 64, 10}, kHistory);
    const int sourcePanel = source->panel;
    const std::string title = source->title;
    const std::vector<int> before = Elements(source);

    // Keeps slices 2, 3 and 4 of the 10 in a new window.
    Process(2, 4, kInside, kNewWindow);

    ASSERT_EQ(Windows(), 2);
    const ImageSpace *cut = GetCurrentImageSpace();
    EXPECT_NE(cut->panel, sourcePanel);
    EXPECT_EQ(std::string(cut->title), title + " extract");
    EXPECT_EQ(Dims(cut), (std::vector<int>{64, 64, 3}));
    EXPECT_EQ(cut->data.nBytes, 64 * 64 * 3 * 2);
    EXPECT_EQ(Elements(cut), Slices({2, 3, 4}, 64 * 64));
    // Extent 20 over 10 slices is 2 per slice, and 3 kept slices give 6. The offset moves from 5
    // by the 2 slices left out at the front: 5 + 2 * 2 = 9.
    EXPECT_EQ(History(cut, "extents"), "6.4 6.4 6.000000");
    EXPECT_EQ(History(cut, "offsets"), "0 0 9.000000");
    EXPECT_EQ(History(cut, "dimensions"), "64 64 3");
    EXPECT_EQ(History(cut, "labels"), "x y z");
    EXPECT_EQ(History(cut, "type"), "test");
    ExpectCanvasShowsItsPlane(cut);
    EXPECT_FALSE(DialogShown());

    // The current image space is now the cut, so the source is found again through its panel
    // handle.
    const ImageSpace *after = GetImageSpacePointerForPanelHandle(sourcePanel);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(Elements(after), before);
    EXPECT_EQ(History(after, "extents"), "6.4 6.4 20");
}

// The history of the new window for ranges of a 4 x 4 x 10 set.
TEST_F(ExtractDialog, RewritesHistoryOfTheCutDimension)
{
    // Worked numbers for the cases below. Keeping 4 to 9 gives extent 20 / 10 * 6 = 12 and offset
    // 5 + 4 * 2 = 13. Keeping 2 to 4 of extent 0.5 gives 0.15, printed in exponent form, while
    // 2000 gives 600 printed plainly and 5000 gives 1500 in exponent form.
    const struct {
        int low, high;
        Region region;
        Pairs history;
        std::vector<int> slices;
        Pairs expected;
    } cases[] = {
        {0, 3, kOutside, {{"labels", "x y z"}, {"extents", "1 1 20"}, {"offsets", "0 0 5"}},
         {4, 5, 6, 7, 8, 9}, {{"extents", "1 1 12.000000"},
                              {"offsets", "0 0 13.000000"}}},
        // Keeping the tail: the offset moves by the slices left out.
        {7, 9, kOutside, {{"labels", "x y z"}, {"extents", "1 1 20"}, {"offsets", "0 0 5"}},
         {0, 1, 2, 3, 4, 5, 6}, {{"extents", "1 1 14.000000"}, {"offsets", "0 0 5.000000"}}},
        {2, 4, kInside, {{"labels", "x y z"}, {"extents", "1 1 0.5"}},
         {2, 3, 4}, {{"extents", "1 1 1.500000e-01"}}},
        {2, 4, kInside, {{"labels", "x y z"}, {"extents", "1 1 2000"}},
         {2, 3, 4}, {{"extents", "1 1 600.000000"}}},
        {2, 4, kInside, {{"labels", "x y z"}, {"extents", "1 1 5000"}},
         {2, 3, 4}, {{"extents", "1 1 1.500000e+03"}}},
        // No extents: offsets stay as they are.
        {2, 4, kInside, {{"labels", "x y z"}, {"offsets", "0 0 5"}}, {2, 3, 4},
         {{"offsets", "0 0 5"}, {"extents", "(none)"}}},
        // Missing tokens come back empty.
        {0, 2, kInside, {{"labels", "x y z"}, {"Dimensions", "4 4"}}, {0, 1, 2},
         {{"dimensions", "4 4 3"}}},
        // One slice: the dimension goes from every per-dimension value.
        {3, 3, kInside, kHistory, {3},
         {{"labels", "x y"}, {"units", "um um"}, {"extents", "6.4 6.4"}, {"offsets", "0 0"},
          {"dimensions", "64 64"}, {"probe*", "a b"}, {"type", "test"}}},
    };
    // Windows are never closed between cases. Each case adds its source and its cut, hence windows
    // + 2.
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.low << ".." << c.high << " " << c.region);
        const int windows = Windows();
        OpenSet({4, 4, 10}, c.history);
        Process(c.low, c.high, c.region, kNewWindow);
        const ImageSpace *cut = GetCurrentImageSpace();
        ASSERT_EQ(Windows(), windows + 2);
        EXPECT_EQ(Elements(cut), Slices(c.slices, 16));
        // When a single slice is kept, the third dimension goes away altogether instead of staying
        // with size 1.
        if (c.slices.size() == 1) {
            EXPECT_EQ(Dims(cut), (std::vector<int>{4, 4}));
        } else {
            EXPECT_EQ(Dims(cut), (std::vector<int>{4, 4, int(c.slices.size())}));
        }
        for (const auto &[key, value] : c.expected) EXPECT_EQ(History(cut, key.c_str()), value);
    }
}

TEST_F(ExtractDialog, DeletesInPlaceAfterTheSplitWarning)
{
    ImageSpace *is = OpenSet({64, 64, 10}, kHistory);
    const int panel = is->panel;
    // The slider is moved to slice 8 first, so the later checks show that the deletion resets it
    // to 0.
    ASSERT_EQ(enginetest::SetValueAsUser(panel, HYB_PANEL_DIM_3_SLIDE, 8), 0);
    enginetest::ClearPopupLog();
    // Answers the next confirm popup in advance with yes. Deleting 2 to 4 leaves two separate
    // runs, 0 to 1 and 5 to 9, which is what triggers the split warning.
    enginetest::AnswerConfirm(1);

    Process(2, 4, kInside, kBin);

    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(enginetest::PopupLog()[0].kind, enginetest::PopupKind::Confirm);
    EXPECT_EQ(Messages()[0],
              "Warning|The operation you have requested will result in the creation of a data "
              "set\nthat concatenates two seperate regions of data. Values in the image file "
              "History\nthat describe the extent and offset of the data will be removed!\nAre "
              "you sure you wish to continue?");
    EXPECT_EQ(Windows(), 1);
    is = GetCurrentImageSpace();
    EXPECT_EQ(is->panel, panel);
    EXPECT_EQ(Dims(is), (std::vector<int>{64, 64, 7}));
    EXPECT_EQ(Elements(is), Slices({0, 1, 5, 6, 7, 8, 9}, 64 * 64));
    // Every one of the eight index entries is reset, not only the one for dimension 3.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(is->data.indexes[k], 0) << k;
    EXPECT_EQ(History(is, "extents"), "(none)");
    EXPECT_EQ(History(is, "offsets"), "(none)");
    EXPECT_EQ(History(is, "dimensions"), "64 64 7");
    EXPECT_EQ(History(is, "labels"), "x y z");
    // Seven slices remain, so the slider runs from 0 to 6.
    EXPECT_EQ(Ctrl(panel, HYB_PANEL_DIM_3_SLIDE, ATTR_MAX_VALUE), 6);
    int slider = -1;
    GetCtrlVal(panel, HYB_PANEL_DIM_3_SLIDE, &slider);
    EXPECT_EQ(slider, 0);
    EXPECT_EQ(is->minVal, 0.0f);
    // Slice 9 is kept, so the largest value is its last flat index: 10 * 4096 - 1 = 40959.
    EXPECT_EQ(is->maxVal, float(10 * 4096 - 1));
    EXPECT_FALSE(DialogShown());
    ExpectCanvasShowsItsPlane(is);

    // The slider now walks the kept slices.
    ASSERT_EQ(enginetest::SetValueAsUser(panel, HYB_PANEL_DIM_3_SLIDE, 2), 0);
    ExpectCanvasShowsItsPlane(GetCurrentImageSpace());
}

// Deleting with "Excluded from region" deletes what lies outside the range:
// the window keeps the range itself, with no question asked.
TEST_F(ExtractDialog, DeletingWhatIsExcludedKeepsTheRegion)
{
    ImageSpace *is = OpenSet({64, 64, 10}, kHistory);
    const int panel = is->panel;
    enginetest::ClearPopupLog();

    // Outside plus bin deletes 0 to 1 and 5 to 9. What remains, 2 to 4, is one contiguous run, so
    // no confirm is asked and extents and offsets are rewritten as for an extraction.
    Process(2, 4, kOutside, kBin);

    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Windows(), 1);
    is = GetCurrentImageSpace();
    ASSERT_EQ(is->panel, panel);
    EXPECT_EQ(Dims(is), (std::vector<int>{64, 64, 3}));
    EXPECT_EQ(Elements(is), Slices({2, 3, 4}, 64 * 64));
    EXPECT_EQ(History(is, "extents"), "6.4 6.4 6.000000");
    EXPECT_EQ(History(is, "offsets"), "0 0 9.000000");
    EXPECT_EQ(History(is, "dimensions"), "64 64 3");
    EXPECT_EQ(Ctrl(panel, HYB_PANEL_DIM_3_SLIDE, ATTR_MAX_VALUE), 2);
    ExpectCanvasShowsItsPlane(is);
}

TEST_F(ExtractDialog, DeclinedSplitChangesNothing)
{
    ImageSpace *is = OpenSet({4, 4, 10}, kHistory);
    const std::vector<int> before = Elements(is);
    enginetest::ClearPopupLog();
    // Declining the confirm must leave the data untouched and keep the dialog open.
    enginetest::AnswerConfirm(0);

    // A new window of everything outside 2 .. 4 asks as well.
    Process(2, 4, kOutside, kNewWindow);

    ASSERT_EQ(enginetest::PopupLog().size(), 1u);
    EXPECT_EQ(enginetest::PopupLog()[0].kind, enginetest::PopupKind::Confirm);
    EXPECT_EQ(Windows(), 1);
    EXPECT_EQ(Elements(GetCurrentImageSpace()), before);
    EXPECT_TRUE(DialogShown());
}

TEST_F(ExtractDialog, DeletingAllButOneSliceRemovesTheDimension)
{
    ImageSpace *is = OpenSet({4, 4, 10}, kHistory);
    const int panel = is->panel;
    const int height = Attr(panel, ATTR_HEIGHT);

    // Deleting 0 to 8 leaves only slice 9, with elements 144 to 159. The third dimension is
    // therefore dropped, its control group discarded, and the panel becomes shorter.
    Process(0, 8, kInside, kBin);

    is = GetCurrentImageSpace();
    EXPECT_EQ(Dims(is), (std::vector<int>{4, 4}));
    EXPECT_EQ(Elements(is), Slices({9}, 16));
    EXPECT_EQ(History(is, "labels"), "x y");
    EXPECT_EQ(History(is, "extents"), "6.4 6.4");
    EXPECT_EQ(is->controlsDiscarded[2], 1);
    EXPECT_LT(Ctrl(panel, HYB_PANEL_DIM_3_SLIDE, ATTR_MAX_VALUE), 0) << "group 3 still there";
    EXPECT_LT(Attr(panel, ATTR_HEIGHT), height);
    ExpectCanvasShowsItsPlane(is);
}

// Deleting dimension 3 while it plays takes the play and stop buttons
// away: playback stops with them.
TEST_F(ExtractDialog, RemovingThePlayingDimensionStopsPlayback)
{
    const int panel = OpenSet({4, 4, 10}, kHistory)->panel;
    // Playback is started and the timer ticked once, so the dimension is playing when it is
    // removed.
    ASSERT_EQ(enginetest::Commit(panel, HYB_PANEL_PLAY_BUTTON), 0);
    ASSERT_EQ(enginetest::TickTimer(panel, HYB_PANEL_PLAY_TIMER), 0);

    Process(0, 8, kInside, kBin);

    ASSERT_EQ(Dims(GetCurrentImageSpace()), (std::vector<int>{4, 4}));
    EXPECT_EQ(Ctrl(panel, HYB_PANEL_PLAY_TIMER, ATTR_ENABLED), 0);
    // After the removal, the timer no longer receives ticks.
    EXPECT_EQ(enginetest::TickTimer(panel, HYB_PANEL_PLAY_TIMER), enginetest::kNotDelivered);
}

TEST_F(ExtractDialog, RefusesBadAndWholeRanges)
{
    const char *kWhole =
        "Error|You have selected all current data. Please select a only subset of the data "
        "for extraction/deletion.";
    const char *kBad =
        "Error|Start of the region indicated is greater than the end of the indicated "
        "region.\nPlease select a valid region to process.";
    // A low above its high is refused as a bad range. A range of 0 to 9 covers all 10 slices, and
    // it is refused as the whole data whichever region or destination is chosen.
    const struct {
        int low, high;
        Region region;
        Destination destination;
        const char *message;
    } cases[] = {
        {5, 2, kInside, kNewWindow, kBad},     {5, 2, kInside, kBin, kBad},
        {0, 9, kInside, kBin, kWhole},         {0, 9, kInside, kNewWindow, kWhole},
        {0, 9, kOutside, kNewWindow, kWhole},  {0, 9, kOutside, kBin, kWhole},
    };
    ImageSpace *is = OpenSet({4, 4, 10}, kHistory);
    const std::vector<int> before = Elements(is);
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.low << ".." << c.high << " " << c.region << " "
                                          << c.destination);
        enginetest::ClearPopupLog();
        Process(c.low, c.high, c.region, c.destination);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(Windows(), 1);
        EXPECT_EQ(Elements(GetCurrentImageSpace()), before);
        EXPECT_EQ(History(GetCurrentImageSpace(), "extents"), "6.4 6.4 20");
        EXPECT_TRUE(DialogShown());
        // Cancelling closes the dialog, so Process in the next case opens it again from the menu.
        ASSERT_EQ(enginetest::Commit(extractPanel, EXTRACTOR_CANCELBUTTON), 0);
        EXPECT_FALSE(DialogShown());
    }
}

// A range beyond the dimension (the controls hold it, but nothing else
// does) is refused rather than read past the data.
TEST_F(ExtractDialog, RefusesRangeOutsideTheDimension)
{
    OpenSet({4, 4, 10}, kHistory);
    Choose(MAINMENU_PROCESSING_EXTRACT_DATA);
    // SetCtrlVal sends no user event. The maximum is raised first so the control accepts 20, and
    // the processing code must then reject a high index past the last slice.
    SetCtrlAttribute(extractPanel, EXTRACTOR_HIGH_INDEX, ATTR_MAX_VALUE, 20);
    SetCtrlVal(extractPanel, EXTRACTOR_LOW_INDEX, 3);
    SetCtrlVal(extractPanel, EXTRACTOR_HIGH_INDEX, 20);
    enginetest::ClearPopupLog();
    ASSERT_EQ(enginetest::Commit(extractPanel, EXTRACTOR_PROCESSBUTTON), 0);
    ASSERT_EQ(Messages().size(), 1u);
    // rfind with position 0 checks only that the message starts with this prefix.
    EXPECT_EQ(Messages()[0].rfind("Error|Start of the region", 0), 0u);
    EXPECT_EQ(Windows(), 1);
}

TEST_F(ExtractDialog, DialogOpensOnWholeLastDimension)
{
    OpenSet({4, 3, 2, 5}, {{"labels", "x y z t"}});
    Choose(MAINMENU_PROCESSING_EXTRACT_DATA);
    int count = 0, value = -1;
    // The ring has one item per dimension label. The last dimension is selected, and the range
    // covers all of it: 0 to 5 - 1 = 4.
    GetNumListItems(extractPanel, EXTRACTOR_DIMSELECT_RING, &count);
    EXPECT_EQ(count, 4);
    std::string labels;
    for (int i = 0; i < count; ++i) {
        char label[256] = "";
        GetLabelFromIndex(extractPanel, EXTRACTOR_DIMSELECT_RING, i, label);
        labels += label;
    }
    EXPECT_EQ(labels, "xyzt");
    GetCtrlVal(extractPanel, EXTRACTOR_DIMSELECT_RING, &value);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(Ctrl(extractPanel, EXTRACTOR_HIGH_INDEX, ATTR_MAX_VALUE), 4);
    EXPECT_EQ(Ctrl(extractPanel, EXTRACTOR_LOW_INDEX, ATTR_MAX_VALUE), 4);
    GetCtrlVal(extractPanel, EXTRACTOR_HIGH_INDEX, &value);
    EXPECT_EQ(value, 4);
    GetCtrlVal(extractPanel, EXTRACTOR_LOW_INDEX, &value);
    EXPECT_EQ(value, 0);
}

TEST_F(ExtractDialog, PickingADimensionSwapsItToTheEnd)
{
    ImageSpace *is = OpenSet({4, 3, 2, 5}, {{"labels", "x y z t"}, {"dimensions", "4 3 2 5"}});
    const int panel = is->panel;
    Choose(MAINMENU_PROCESSING_EXTRACT_DATA);

    // Choosing z, at index 2, swaps it with the last dimension in the data itself. This gives 4 3
    // 5 2 and labels "x y t z", and the high index becomes 2 - 1 = 1.
    ASSERT_EQ(enginetest::SelectRingIndexAsUser(extractPanel, EXTRACTOR_DIMSELECT_RING, 2), 0);

    is = GetCurrentImageSpace();
    EXPECT_EQ(Dims(is), (std::vector<int>{4, 3, 5, 2}));
    EXPECT_EQ(History(is, "labels"), "x y t z");
    int index = -1, value = -1;
    GetCtrlIndex(extractPanel, EXTRACTOR_DIMSELECT_RING, &index);
    EXPECT_EQ(index, 3);
    char label[256] = "";
    GetLabelFromIndex(extractPanel, EXTRACTOR_DIMSELECT_RING, 3, label);
    EXPECT_EQ(std::string(label), "z");
    GetCtrlVal(extractPanel, EXTRACTOR_HIGH_INDEX, &value);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(DialogShown());

    // The cut then works on z: its second plane of every t.
    Process(1, 1, kInside, kNewWindow);
    const ImageSpace *cut = GetCurrentImageSpace();
    ASSERT_NE(cut->panel, panel);
    EXPECT_EQ(Dims(cut), (std::vector<int>{4, 3, 5}));
    std::vector<int> expected;
    for (int t = 0; t < 5; ++t) {
        // In the original layout, element i of plane z = 1 at time t sits at i + 12 * (z + 2 * t).
        // Keeping a single z plane therefore takes one 12-element plane from each of the five t.
        for (int i = 0; i < 12; ++i) expected.push_back(i + 12 * (1 + 2 * t));
    }
    EXPECT_EQ(Elements(cut), expected);
    EXPECT_EQ(History(cut, "labels"), "x y t");
    EXPECT_EQ(History(cut, "dimensions"), "4 3 5");
}

// A colour dimension cut below three planes keeps its planes inside it;
// cut to one plane, it goes and colour display with it.
TEST_F(ExtractDialog, ColourDimensionShrinks)
{
    ImageSpace *is = OpenSet({4, 4, 3}, {{"labels", "x y c"}});
    // Opening with a "c" label turns colour display on.
    ASSERT_EQ(is->colourOn, 1);
    Process(2, 2, kInside, kBin);
    is = GetCurrentImageSpace();
    EXPECT_EQ(Dims(is), (std::vector<int>{4, 4, 2}));
    EXPECT_EQ(is->colourOn, 1);
    // With two planes left, each colour plane index must point inside them.
    EXPECT_LE(std::max({is->redPlane, is->greenPlane, is->bluePlane}), 1);

    Process(1, 1, kInside, kBin);
    is = GetCurrentImageSpace();
    EXPECT_EQ(Dims(is), (std::vector<int>{4, 4}));
    EXPECT_EQ(is->colourOn, 0);
    EXPECT_EQ(Elements(is), Slices({0}, 16));
    ExpectCanvasShowsItsPlane(is);
}

// A two-dimensional set cut to one row stays a (one row) image.
TEST_F(ExtractDialog, TwoDimensionalSetCutToOneRow)
{
    // A two-dimensional set keeps its second dimension with size 1 instead of dropping it. Row 2
    // holds elements 16 to 23.
    OpenSet({8, 6}, {{"labels", "x y"}, {"dimensions", "8 6"}});
    Process(2, 2, kInside, kNewWindow);
    const ImageSpace *cut = GetCurrentImageSpace();
    ASSERT_EQ(Windows(), 2);
    EXPECT_EQ(Dims(cut), (std::vector<int>{8, 1}));
    EXPECT_EQ(Elements(cut), Slices({2}, 8));
    EXPECT_EQ(History(cut, "dimensions"), "8 1");
    ExpectCanvasShowsItsPlane(cut);
}

TEST(ExtractHistory, RemovesOffsetsAndExtentsInOrder)
{
    HistoryLine *h = nullptr;
    int n = 0;
    // "Extents" and "OFFSETS" differ from the lower-case keys only in case. "offset" is a
    // different key.
    for (const char *key : {"labels", "Extents", "type", "OFFSETS", "offset", "units"}) {
        ASSERT_EQ(addHistoryLine(&h, &n, key, "v"), 0);
    }
    // The count is passed both by value and as the out count, so n is updated in place.
    ASSERT_EQ(removeInvalidHistoryItems(n, &h, &n), 0);
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.emplace_back(h[i].key);
    EXPECT_EQ(keys, (std::vector<std::string>{"labels", "type", "offset", "units"}));
    // The list is released with std::free, matching how addHistoryLine grows it.
    std::free(h);
}

// A rewritten value longer than a history value holds is cut at its end.
TEST(ExtractHistory, LongRewriteIsCutWithinTheValue)
{
    HistoryLine *h = nullptr;
    int n = 0;
    // The value is 230 'a' characters, then " 1 10", 235 characters in all, so the rewritten third
    // token has little room left.
    const std::string head(230, 'a');
    ASSERT_EQ(addHistoryLine(&h, &n, "extents", (head + " 1 10").c_str()), 0);
    EXPECT_EQ(truncateHistoryEntriesForDimension(n, h, 3, 3, 100, 1), 10.0);
    const std::string value(h[0].value, strnlen(h[0].value, sizeof h[0].value));
    // Only 238 characters survive: the untouched 233 of head + " 1 ", then the first 5 characters
    // of the new third token, then the terminator at index 238.
    EXPECT_EQ(value.size(), 238u);
    EXPECT_EQ(value.substr(0, 233), head + " 1 ");
    EXPECT_EQ(h[0].value[238], '\0');
    std::free(h);
}

}  // namespace
