// Start-up: the first workspace window, the shared dialogs and the settings
// read (and, on a first run, written) at start.
#include "shell_fixture.h"

#include "TW_CVIRegistry.h"

#include <string>

namespace {

const char kMain[] = "software\\TWN\\Kalmio\\main";

unsigned StoredNumber(const char *key, const char *name)
{
    unsigned value = 0xDEADBEEF;
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, key, name, &value, 0), 0) << key << " " << name;
    return value;
}

std::string StoredText(const char *key, const char *name)
{
    char text[300] = "x";
    unsigned size = 0;
    EXPECT_EQ(RegReadString(REGKEY_HKCU, key, name, text, sizeof text, &size), 0)
        << key << " " << name;
    return text;
}

TEST_F(ShellTest, StartsWithOneUntitledWorkspaceAndHiddenDialogs)
{
    Start();
    ASSERT_EQ(GetNumberOfWorkSpaces(), 1);
    EXPECT_EQ(currentWorkSpace, 1);
    const int panel = Ws(1)->panel;
    const std::string title = "Untitled Workspace - ICS Kalmio (version 1.1)     [" +
                              std::to_string(panel) + "]";
    EXPECT_EQ(Title(panel), title);
    EXPECT_EQ(Attr(panel, ATTR_VISIBLE), 1);
    EXPECT_EQ(Attr(panel, ATTR_TOP), 10);
    EXPECT_EQ(Attr(panel, ATTR_LEFT), 10);
    EXPECT_EQ(Attr(panel, ATTR_HEIGHT), 400);
    EXPECT_EQ(Attr(panel, ATTR_WIDTH), 600);
    // The window lists itself in its own Window menu.
    const std::vector<std::string> window = MenuItemNames(Bar(1), MAINMENU_WINDOW);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(window.back(), title);

    const int shared[] = {aviOptionsPanel, colourPanel,    extractPanel,  arithmeticPanel,
                          histogramPanel,  infoPanel,      movieWaitPanel, renamePanel};
    for (int dialog : shared) {
        ASSERT_GT(dialog, 0);
        EXPECT_EQ(Attr(dialog, ATTR_VISIBLE), 0);
        EXPECT_EQ(Attr(dialog, ATTR_PANEL_PARENT), 0);
    }
    EXPECT_EQ(Attr(Ws(1)->overviewPanel, ATTR_VISIBLE), 0);
    EXPECT_EQ(Attr(Ws(1)->overviewPanel, ATTR_PANEL_PARENT), panel);
    EXPECT_EQ(Ws(1)->overviewShown, 0);
    EXPECT_EQ(Ws(1)->nImageSpaces, 0);
    EXPECT_EQ(GetCurrentImageSpace(), nullptr);
    EXPECT_EQ(cacheBitmaps, 1);
    EXPECT_EQ(gPasteISAvailable, 0);
    EXPECT_EQ(copyIS.data.data, nullptr);
    EXPECT_EQ(lastFocusedPanel, 0);
}

TEST_F(ShellTest, FirstRunStoresEveryDefault)
{
    Start();
    EXPECT_EQ(StoredNumber(kMain, "top"), 10u);
    EXPECT_EQ(StoredNumber(kMain, "left"), 10u);
    EXPECT_EQ(StoredNumber(kMain, "width"), 600u);
    EXPECT_EQ(StoredNumber(kMain, "height"), 400u);
    // The dialogs' positions as the resource places them, and the bin count.
    EXPECT_EQ(StoredNumber("software\\TWN\\Kalmio\\histogram", "top"),
              static_cast<unsigned>(Attr(histogramPanel, ATTR_TOP)));
    EXPECT_EQ(StoredNumber("software\\TWN\\Kalmio\\histogram", "left"),
              static_cast<unsigned>(Attr(histogramPanel, ATTR_LEFT)));
    EXPECT_EQ(StoredNumber("software\\TWN\\Kalmio\\histogram", "bins"), 256u);
    EXPECT_EQ(StoredNumber("software\\TWN\\Kalmio\\info", "top"),
              static_cast<unsigned>(Attr(infoPanel, ATTR_TOP)));
    EXPECT_EQ(StoredNumber("software\\TWN\\Kalmio\\arithmetic", "left"),
              static_cast<unsigned>(Attr(arithmeticPanel, ATTR_LEFT)));
    EXPECT_EQ(StoredText("software\\TWN\\Kalmio", "Path"), "");
}

TEST_F(ShellTest, StoredSettingsPlaceTheFirstWindowAndTheDialogs)
{
    // width and height are stored in that order although the rectangle
    // keeps height first; a negative left survives as its 32 bits.
    RegWriteULong(REGKEY_HKCU, kMain, "top", 33, 0);
    RegWriteULong(REGKEY_HKCU, kMain, "left", static_cast<unsigned>(-8), 0);
    RegWriteULong(REGKEY_HKCU, kMain, "width", 700, 0);
    RegWriteULong(REGKEY_HKCU, kMain, "height", 450, 0);
    RegWriteULong(REGKEY_HKCU, "software\\TWN\\Kalmio\\histogram", "top", 222, 0);
    RegWriteULong(REGKEY_HKCU, "software\\TWN\\Kalmio\\histogram", "bins", 64, 0);
    RegWriteString(REGKEY_HKCU, "software\\TWN\\Kalmio", "Path", "/data/cells/a.ics");
    Start();
    const int panel = Ws(1)->panel;
    EXPECT_EQ(Attr(panel, ATTR_TOP), 33);
    EXPECT_EQ(Attr(panel, ATTR_LEFT), -8);
    EXPECT_EQ(Attr(panel, ATTR_WIDTH), 700);
    EXPECT_EQ(Attr(panel, ATTR_HEIGHT), 450);
    EXPECT_EQ(Attr(histogramPanel, ATTR_TOP), 222);
    int bins = 0;
    GetCtrlVal(histogramPanel, HISTOGRAM_BINS, &bins);
    EXPECT_EQ(bins, 64);
    EXPECT_STREQ(lPath, "/data/cells/a.ics");
}

TEST_F(ShellTest, UnreadableSettingsAreRewrittenFromTheCurrentValues)
{
    // A position stored as text and a path stored with no data at all.
    RegWriteString(REGKEY_HKCU, kMain, "top", "55");
    RegWriteULong(REGKEY_HKCU, "software\\TWN\\Kalmio", "Path", 7, 0);
    Start();
    EXPECT_EQ(Attr(Ws(1)->panel, ATTR_TOP), 10);
    EXPECT_EQ(StoredNumber(kMain, "top"), 10u);
    EXPECT_EQ(StoredText("software\\TWN\\Kalmio", "Path"), "");
}

TEST_F(ShellTest, RealValuesAreKeptAsTextAtSinglePrecision)
{
    const char key[] = "software\\TWN\\Kalmio\\test";
    double d = 0.1;
    float f = 2.5f;
    EXPECT_EQ(checkRegistryValueForDouble(1, REGKEY_HKCU, key, "d", &d), 0);
    EXPECT_EQ(checkRegistryValueForFloat(0, REGKEY_HKCU, key, "f", &f), 0);   // missing: written
    EXPECT_EQ(StoredText(key, "d"), "0.100000");
    EXPECT_EQ(StoredText(key, "f"), "2.500000");
    d = 0.0;
    EXPECT_EQ(checkRegistryValueForDouble(0, REGKEY_HKCU, key, "d", &d), 0);
    EXPECT_EQ(d, static_cast<double>(0.1f));
    // Text that is no number is replaced by the variable's value.
    RegWriteString(REGKEY_HKCU, key, "f", "abc");
    f = 4.0f;
    checkRegistryValueForFloat(0, REGKEY_HKCU, key, "f", &f);
    EXPECT_EQ(f, 4.0f);
    EXPECT_EQ(StoredText(key, "f"), "4.000000");
}

TEST_F(ShellTest, LongPathIsStoredCutToItsBufferAndReadBackWhole)
{
    char path[260];
    std::string longPath = "/" + std::string(258, 'p');
    std::snprintf(path, sizeof path, "%s", longPath.c_str());
    EXPECT_EQ(checkRegistryValueForString(1, REGKEY_HKCU, "software\\TWN\\Kalmio", "Path", path,
                                          sizeof path),
              0);
    EXPECT_EQ(StoredText("software\\TWN\\Kalmio", "Path"), longPath.substr(0, 255));
    char small[8] = "";
    checkRegistryValueForString(0, REGKEY_HKCU, "software\\TWN\\Kalmio", "Path", small,
                                sizeof small);
    EXPECT_STREQ(small, "/pppppp");
}

}  // namespace
