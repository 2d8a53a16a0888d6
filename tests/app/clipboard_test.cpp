// Edit > Cut, Copy and Paste through the menus: the pasted window as the
// source was at the copy (data, history, colour tables, ranges, zoom,
// plane, modes), owning its own blocks; pasting twice, after the source
// closed, after Cut; Paste enabled exactly while the clipboard holds
// something; a copy that cannot be made.
#include "imagewin_fixture.h"

#include "address_space_cap.h"
#include "popup_messages.h"

namespace {

// Every test starts from the base fixture's set-up followed by Start, so the menu commands and
// workspace queries below act on a started application.
class Clipboard : public ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        Start();
    }

    // Writes a 16-bit ramp with two history lines and opens it. The labels text decides how the
    // third dimension is shown: the colour test opens "x y c" and expects colour display on, while
    // "x y z" leaves it off.
    ImageSpace *OpenRamp(const std::string &name, std::vector<size_t> dims, const char *labels)
    {
        icsfixture::IcsSpec spec = icsfixture::RampSpec(Ics_uint16, dims);
        spec.history = {{"labels", labels}, {"author", "test"}};
        const std::string path = dir.File(name);
        EXPECT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        return Open(path);
    }

    // Reads the pixel block as 16-bit values, nBytes / 2 of them; for dims {16, 12, 4} that is
    // 1536 bytes, or 768 elements. This only fits data as OpenRamp writes it.
    static std::vector<uint16_t> Elements(const ImageSpace *is)
    {
        const auto *p = static_cast<const uint16_t *>(is->data.data);
        return std::vector<uint16_t>(p, p + is->data.nBytes / 2);
    }
    // Joins each line as "key=value" in stored order, so that order and content of a pasted
    // history are compared at once.
    static std::vector<std::string> History(const ImageSpace *is)
    {
        std::vector<std::string> out;
        for (int i = 0; i < is->historyCount; ++i) {
            out.push_back(std::string(is->history[i].key) + "=" + is->history[i].value);
        }
        return out;
    }
    // Takes exactly the first 256 entries, so the table passed in must hold at least that many.
    static std::vector<int> Table(const int *t) { return std::vector<int>(t, t + 256); }
    static int Windows() { return GetCurrentWorkSpace()->nImageSpaces; }

    // Whether Paste is dimmed in the menu and on the toolbar of workspace ws.
    static std::pair<bool, bool> PasteDimmed(int ws)
    {
        // Starts at -1 so that a value the call leaves unwritten reads as not dimmed; only 1
        // counts as dimmed.
        int toolbar = -1;
        Toolbar_GetItemDimmed(Ws(ws)->toolbar, 9, &toolbar);
        // The first member is the menu item's state and the second is the toolbar button's.
        return {Dimmed(Bar(ws), MAINMENU_EDIT_PASTE), toolbar == 1};
    }
};

TEST_F(Clipboard, PasteInAnotherWorkspaceShowsTheWindowAsCopied)
{
    ImageSpace *source = OpenRamp("a.ics", {16, 12, 4}, "x y z");
    const int sourcePanel = source->panel;
    // Moves the plane slider to 2 as a user would. The paste must bring back both the data index
    // and the slider position.
    ASSERT_EQ(enginetest::SetValueAsUser(sourcePanel, HYB_PANEL_DIM_3_SLIDE, 2), 0);
    Choose(MAINMENU_ZOOM_ZOOM_IN);
    Choose(MAINMENU_COLOUR_APPLY_REDCT);
    source = GetImageSpacePointerForPanelHandle(sourcePanel);
    // The range is set directly, not through a command, so the paste is checked for copying the
    // fields themselves.
    source->minVal = 20.0f;
    source->maxVal = 400.0f;
    // Everything compared later is captured before Copy, so the checks show the state at the copy
    // and not at the paste.
    const float scale = source->scale;
    const std::vector<int> original = Table(source->originalColourTable);
    const std::vector<uint16_t> data = Elements(source);
    const std::vector<std::string> history = History(source);
    const std::vector<int> table = Table(source->colourTable);

    Choose(MAINMENU_EDIT_COPY);

    // What happens to the source afterwards does not reach the clipboard.
    Choose(MAINMENU_COLOUR_CONTRAST_UP);
    source = GetImageSpacePointerForPanelHandle(sourcePanel);
    // If the clipboard shared the source's block, this 9999 would show up in the pasted elements.
    static_cast<uint16_t *>(source->data.data)[0] = 9999;
    // Closing the source before pasting shows that the paste needs nothing from the source's
    // blocks.
    Choose(MAINMENU_FILE_CLOSEIMAGE);

    Choose(MAINMENU_FILE_NEWWORKSPACE);
    // The new workspace starts empty, so the paste becomes its only window and keeps the copied
    // title.
    ASSERT_EQ(Windows(), 0);
    Choose(MAINMENU_EDIT_PASTE);

    ASSERT_EQ(Windows(), 1);
    const ImageSpace *pasted = GetCurrentImageSpace();
    EXPECT_EQ(std::string(pasted->title), "a.ics");
    EXPECT_EQ(Elements(pasted), data);
    EXPECT_EQ(History(pasted), history);
    EXPECT_EQ(Table(pasted->colourTable), table);
    EXPECT_EQ(Table(pasted->originalColourTable), original);
    EXPECT_EQ(pasted->scale, scale);
    EXPECT_EQ(pasted->minVal, 20.0f);
    EXPECT_EQ(pasted->maxVal, 400.0f);
    EXPECT_EQ(pasted->data.indexes[2], 2);
    EXPECT_EQ(Ctrl(pasted->panel, HYB_PANEL_DIM_3_SLIDE, ATTR_CTRL_VAL), 2);
    EXPECT_NE(pasted->ringIds, nullptr);
    EXPECT_NE(pasted->currentBitmap, 0);
    // The panel title adds the zoom as a percentage; the one Zoom In before the copy gives 200%.
    EXPECT_EQ(Title(pasted->panel), "a.ics 200%");
}

// Every paste is a window of its own: two pastes and the clipboard's copy
// each own their blocks, so closing them all frees nothing twice.
TEST_F(Clipboard, PastingTwiceAfterTheSourceClosed)
{
    OpenRamp("a.ics", {8, 6, 3}, "x y z");
    const std::vector<uint16_t> data = Elements(GetCurrentImageSpace());
    Choose(MAINMENU_EDIT_COPY);
    Choose(MAINMENU_FILE_CLOSEIMAGE);
    // From here on, the clipboard's own copy is the only holder of the data.
    ASSERT_EQ(Windows(), 0);

    Choose(MAINMENU_EDIT_PASTE);
    Choose(MAINMENU_EDIT_PASTE);

    ASSERT_EQ(Windows(), 2);
    // Position 1 of the workspace list holds the first paste, and the current window is the
    // second.
    auto *first = static_cast<ImageSpace *>(ListGetPtrToItem(GetCurrentWorkSpace()->imageSpaces, 1));
    ImageSpace *second = GetCurrentImageSpace();
    EXPECT_EQ(std::string(first->title), "a.ics");
    // The second paste gets a trailing ~, so its title differs from the first window's "a.ics".
    EXPECT_EQ(std::string(second->title), "a.ics~");
    EXPECT_NE(first->data.data, second->data.data);
    EXPECT_NE(first->colourTable, second->colourTable);
    EXPECT_NE(first->ringIds, second->ringIds);
    // A write into the first paste must leave the second paste equal to the snapshot, which proves
    // they have separate blocks.
    static_cast<uint16_t *>(first->data.data)[5] = 1;
    EXPECT_EQ(Elements(second), data);
    ExpectCanvasShowsItsPlane(second);

    // After both pastes are closed, a third paste still works, so closing a paste leaves the
    // clipboard's copy intact.
    Choose(MAINMENU_FILE_CLOSEIMAGE);
    Choose(MAINMENU_FILE_CLOSEIMAGE);
    ASSERT_EQ(Windows(), 0);
    Choose(MAINMENU_EDIT_PASTE);
    ASSERT_EQ(Windows(), 1);
    EXPECT_EQ(Elements(GetCurrentImageSpace()), data);
}

TEST_F(Clipboard, CutTheOnlyWindowAndPasteItBack)
{
    OpenRamp("a.ics", {8, 6, 3}, "x y z");
    const std::vector<uint16_t> data = Elements(GetCurrentImageSpace());
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    ASSERT_EQ(GetCurrentWorkSpace()->overviewShown, 1);

    Choose(MAINMENU_EDIT_CUT);

    EXPECT_EQ(Windows(), 0);
    // Once Cut removes the only window, the overview is no longer shown.
    EXPECT_EQ(GetCurrentWorkSpace()->overviewShown, 0);
    Choose(MAINMENU_EDIT_PASTE);
    ASSERT_EQ(Windows(), 1);
    EXPECT_EQ(Elements(GetCurrentImageSpace()), data);
    EXPECT_EQ(std::string(GetCurrentImageSpace()->title), "a.ics");
}

// A colour window keeps its planes and an intensity window its sum.
TEST_F(Clipboard, PasteKeepsColourAndIntensityModes)
{
    ImageSpace *colour = OpenRamp("rgb.ics", {8, 6, 4}, "x y c");
    ASSERT_EQ(colour->colourOn, 1);
    // The planes are set directly, in an order other than 0, 1, 2, so the paste has to carry the
    // assignment itself.
    colour->redPlane = 3;
    colour->greenPlane = 1;
    colour->bluePlane = 0;
    Choose(MAINMENU_EDIT_COPY);
    Choose(MAINMENU_EDIT_PASTE);
    const ImageSpace *pasted = GetCurrentImageSpace();
    EXPECT_EQ(pasted->colourOn, 1);
    // With labels "x y c", the colour dimension is index 2.
    EXPECT_EQ(pasted->colourDim, 2);
    EXPECT_EQ((std::vector<int>{pasted->redPlane, pasted->greenPlane, pasted->bluePlane}),
              (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(Ctrl(pasted->panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX, ATTR_CTRL_VAL), 1);

    ImageSpace *summed = OpenRamp("sum.ics", {8, 6, 4}, "x y z");
    const int panel = summed->panel;
    ASSERT_EQ(enginetest::SetValueAsUser(panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX, 1), 0);
    ASSERT_EQ(GetImageSpacePointerForPanelHandle(panel)->intensityOn, 1);
    Choose(MAINMENU_EDIT_COPY);
    Choose(MAINMENU_EDIT_PASTE);
    pasted = GetCurrentImageSpace();
    EXPECT_EQ(pasted->intensityOn, 1);
    EXPECT_EQ(pasted->intensityDim, 2);
    EXPECT_EQ(pasted->colourOn, 0);
    EXPECT_EQ(Ctrl(pasted->panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX, ATTR_CTRL_VAL), 1);
    // While a dimension is summed, its plane slider is dimmed, and the pasted panel must show the
    // same.
    EXPECT_EQ(Ctrl(pasted->panel, HYB_PANEL_DIM_3_SLIDE, ATTR_DIMMED), 1);
}

TEST_F(Clipboard, PasteIsEnabledExactlyWhileTheClipboardHoldsAWindow)
{
    Choose(MAINMENU_FILE_NEWWORKSPACE);   // a second workspace, made before the copy
    OpenRamp("a.ics", {8, 6, 3}, "x y z");
    // Workspace 2 exists before anything is copied. Checking both workspaces shows that Copy
    // updates Paste in every open workspace, not just the current one.
    for (int ws : {1, 2}) {
        EXPECT_EQ(PasteDimmed(ws), std::make_pair(true, true)) << ws;
    }
    Choose(MAINMENU_EDIT_COPY);
    for (int ws : {1, 2}) {
        EXPECT_EQ(PasteDimmed(ws), std::make_pair(false, false)) << ws;
    }
    EXPECT_TRUE(enginetest::MenuItemActive(Bar(1), MAINMENU_EDIT_PASTE));
}

// A copy that cannot be had says so, empties the clipboard and dims Paste;
// Cut then keeps the window.
TEST_F(Clipboard, FailedCopyEmptiesTheClipboardAndCutKeepsTheWindow)
{
    // The test depends on allocations failing under the cap, so it is skipped where a failed
    // allocation ends the process.
    SKIP_WHERE_ALLOCATION_FAILURE_ABORTS();
    OpenRamp("small.ics", {8, 6, 3}, "x y z");
    Choose(MAINMENU_EDIT_COPY);
    // A good copy of the small window goes onto the clipboard first, so the failed Cut has
    // something to empty.
    ASSERT_EQ(gPasteISAvailable, 1);
    // 4096 × 4096 × 2 elements of 2 bytes each is 67,108,864 bytes.
    OpenRamp("big.ics", {4096, 4096, 2}, "x y z");   // 64 MB
    // Clearing the log here means the messages counted below come from the Cut alone.
    enginetest::ClearPopupLog();
    {
        // 16 << 20 is 16,777,216 bytes, a quarter of the big image. The cap is confined to this
        // block, so the checks after it run without it.
        AddressSpaceCap cap(16 << 20);
        ASSERT_TRUE(cap.active());
        Choose(MAINMENU_EDIT_CUT);
    }
    const std::vector<std::string> messages = testlog::Messages();
    ASSERT_EQ(messages.size(), 2u);
    // The memory popup comes first and the copy error second; only the prefix of the memory popup
    // is checked.
    EXPECT_EQ(messages[0].rfind("Memory Allocation Error|", 0), 0u);
    EXPECT_EQ(messages[1], "Error copying image|The copy command cannot be completed.");
    // Both windows are still open, so the Cut whose copy failed closed nothing.
    EXPECT_EQ(Windows(), 2);
    EXPECT_EQ(gPasteISAvailable, 0);
    EXPECT_EQ(copyIS.data.data, nullptr);
    EXPECT_EQ(PasteDimmed(1), std::make_pair(true, true));
}

}  // namespace
