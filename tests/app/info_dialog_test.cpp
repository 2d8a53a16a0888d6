// File > View Image Information on windows opened through File > Open ICS
// File: the modal dialog, its text for several element types and shapes,
// closing, the dialog without an image window and its resizing.
#include "info_fixture.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class InfoDialog : public InfoTest {
protected:
    // Writes an ICS file of the type and sizes with the history and opens it.
    ImageSpace *OpenFile(const std::string &name, Ics_DataType type, std::vector<size_t> dims,
                         const Pairs &history)
    {
        icsfixture::IcsSpec spec = icsfixture::RampSpec(type, dims);
        spec.history = history;
        const std::string path = dir.File(name);
        EXPECT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        return Open(path);
    }
};

TEST_F(InfoDialog, DescribesOpenedFilesOfEachType)
{
    const struct {
        const char *name;
        Ics_DataType type;
        std::vector<size_t> dims;
        Pairs history;
        std::vector<std::string> expected;   // the lines after the title
    } cases[] = {
        {"u16.ics", Ics_uint16, {16, 8, 2}, {{"labels", "x y z"}},
         {"16 by 8 pixels", "Number of dimensions is 3", "Using 512 bytes of memory",
          "Unsigned Short Integer data (2 bytes per pixel)", "", "File History:",
          "labels: x y z"}},
        {"u8.ics", Ics_uint8, {5, 3}, {{"labels", "x y"}, {"units", "um um"}},
         {"5 by 3 pixels", "Number of dimensions is 2", "Using 15 bytes of memory",
          "Unsigned Character data (1 bytes per pixel)", "", "File History:", "labels: x y",
          "units: um um"}},
        {"s8.ics", Ics_sint8, {7, 2, 3}, {{"labels", "x y t"}},
         {"7 by 2 pixels", "Number of dimensions is 3", "Using 42 bytes of memory",
          "Character data (1 bytes per pixel)", "", "File History:", "labels: x y t"}},
        {"s16.ics", Ics_sint16, {4, 6, 2, 3}, {{"labels", "x y z t"}, {"extents", "1 2 3 4"}},
         {"4 by 6 pixels", "Number of dimensions is 4", "Using 288 bytes of memory",
          "Short Integer data (2 bytes per pixel)", "", "File History:", "labels: x y z t",
          "extents: 1 2 3 4"}},
        {"s32.ics", Ics_sint32, {3, 5}, {{"labels", "x y"}},
         {"3 by 5 pixels", "Number of dimensions is 2", "Using 60 bytes of memory",
          "Integer data (4 bytes per pixel)", "", "File History:", "labels: x y"}},
        {"u32.ics", Ics_uint32, {2, 2, 2, 2, 2}, {{"labels", "x y z t w"}},
         {"2 by 2 pixels", "Number of dimensions is 5", "Using 128 bytes of memory",
          "Unsigned Integer data (4 bytes per pixel)", "", "File History:",
          "labels: x y z t w"}},
        {"f32.ics", Ics_real32, {9, 4, 3}, {{"labels", "x y c"}},
         {"9 by 4 pixels", "Number of dimensions is 3", "Using 432 bytes of memory",
          "Floating point data (4 bytes per pixel)", "", "File History:", "labels: x y c"}},
        {"f64.ics", Ics_real64, {6, 1}, {{"labels", "x y"}, {"author", "lab 3"}},
         {"6 by 1 pixels", "Number of dimensions is 2", "Using 48 bytes of memory",
          "Double precision data (8 bytes per pixel)", "", "File History:", "labels: x y",
          "author: lab 3"}},
    };
    Start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImageSpace *is = OpenFile(c.name, c.type, c.dims, c.history);
        ASSERT_NE(is, nullptr);
        enginetest::Focus(is->panel);
        ChooseInfo();
        ASSERT_TRUE(InfoShown());
        std::vector<std::string> expected = {is->title};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(InfoLines(), expected);
        EXPECT_NE(expected[0].find(c.name), std::string::npos) << expected[0];
        // Close, as the user does.
        EXPECT_EQ(enginetest::Commit(infoPanel, INFO_CANCEL), 0);
        EXPECT_FALSE(InfoShown());
    }
}

// The dialog holds the input while shown; Esc closes it; the next time
// the text is made again for the window that is current then.
TEST_F(InfoDialog, ModalAndRebuiltEachTime)
{
    Start();
    ImageSpace *first = OpenFile("first.ics", Ics_uint8, {4, 4}, {{"labels", "x y"}});
    ASSERT_NE(first, nullptr);
    const int firstPanel = first->panel;
    ImageSpace *second = OpenFile("second.ics", Ics_real32, {8, 2, 3}, {{"labels", "x y z"}});
    ASSERT_NE(second, nullptr);
    const std::string secondTitle = second->title;

    enginetest::Focus(second->panel);
    ChooseInfo();
    ASSERT_TRUE(InfoShown());
    EXPECT_EQ(InfoLines().at(0), secondTitle);
    EXPECT_EQ(enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_FILE_IMAGEINFO),
              enginetest::kNotDelivered);
    EXPECT_EQ(enginetest::PressShortcut(infoPanel, VAL_ESC_VKEY), 0);
    EXPECT_FALSE(InfoShown());

    enginetest::Focus(firstPanel);
    ChooseInfo();
    ASSERT_TRUE(InfoShown());
    const std::vector<std::string> lines = InfoLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], GetCurrentImageSpace()->title);
    EXPECT_NE(lines[0], secondTitle);
    EXPECT_EQ(lines[1], "4 by 4 pixels");
    EXPECT_EQ(enginetest::Commit(infoPanel, INFO_CANCEL), 0);
}

// Without an image window the dialog opens empty (no text left from an
// earlier window) and closes as usual.
TEST_F(InfoDialog, NoImageWindow)
{
    Start();
    ImageSpace *is = OpenFile("gone.ics", Ics_uint16, {4, 2}, {{"labels", "x y"}});
    ASSERT_NE(is, nullptr);
    enginetest::Focus(is->panel);
    ChooseInfo();
    ASSERT_FALSE(InfoLines().empty());
    ASSERT_EQ(enginetest::Commit(infoPanel, INFO_CANCEL), 0);
    Choose(MAINMENU_FILE_CLOSEIMAGE);
    ASSERT_EQ(GetCurrentImageSpace(), nullptr);

    // The workspace has the focus and the item is dimmed; called anyway,
    // the command shows an empty dialog.
    int dimmed = 0;
    GetMenuBarAttribute(Bar(currentWorkSpace), MAINMENU_FILE_IMAGEINFO, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
    mcbImageInfo(Bar(currentWorkSpace), MAINMENU_FILE_IMAGEINFO, nullptr, 0);
    EXPECT_TRUE(InfoShown());
    EXPECT_EQ(InfoLines(), std::vector<std::string>{});
    EXPECT_EQ(enginetest::Commit(infoPanel, INFO_CANCEL), 0);
    EXPECT_FALSE(InfoShown());
}

// The text box fills the panel less its margins and Close keeps to the
// lower right corner; a panel smaller than the margins leaves an empty box.
TEST_F(InfoDialog, FollowsThePanelSize)
{
    const struct {
        int width, height;
        int boxWidth, boxHeight, closeLeft, closeTop;
    } cases[] = {
        {640, 480, 630, 435, 585, 450},
        {400, 300, 390, 255, 345, 270},
        {250, 120, 240, 75, 195, 90},
        {30, 20, 20, 0, -25, -10},
        {8, 40, 0, 0, -47, 10},
    };
    Start();
    ChooseInfo();
    ASSERT_TRUE(InfoShown());
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_EQ(enginetest::ResizePanelAsUser(infoPanel, c.height, c.width), 0);
        ASSERT_EQ(Attr(infoPanel, ATTR_WIDTH), c.width);
        ASSERT_EQ(Attr(infoPanel, ATTR_HEIGHT), c.height);
        EXPECT_EQ(Ctrl(infoPanel, INFO_INFO, ATTR_WIDTH), c.boxWidth);
        EXPECT_EQ(Ctrl(infoPanel, INFO_INFO, ATTR_HEIGHT), c.boxHeight);
        EXPECT_EQ(Ctrl(infoPanel, INFO_CANCEL, ATTR_LEFT), c.closeLeft);
        EXPECT_EQ(Ctrl(infoPanel, INFO_CANCEL, ATTR_TOP), c.closeTop);
    }
    EXPECT_EQ(enginetest::Commit(infoPanel, INFO_CANCEL), 0);
}

}  // namespace
