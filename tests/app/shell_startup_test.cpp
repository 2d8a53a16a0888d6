// Start-up: the first workspace window, the shared dialogs and the settings
// read (and, on a first run, written) at start.
#include "shell_fixture.h"

#include "TW_CVIRegistry.h"

#include <QDir>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Key under HKCU that holds the main window's position and size.
const char kMain[] = "software\\TWN\\Kalmio\\main";

// Reads an unsigned value from HKCU and adds a test failure if the read fails. The value starts at
// a marker rather than 0, so an untouched variable does not pass as a stored 0.
unsigned StoredNumber(const char *key, const char *name)
{
    unsigned value = 0xDEADBEEF;
    EXPECT_EQ(RegReadULong(REGKEY_HKCU, key, name, &value, 0), 0) << key << " " << name;
    return value;
}

// Reads a string from HKCU into a 300-byte buffer. The buffer starts as "x", so a buffer the read
// never touched does not pass as an empty string; the size the read reports is not checked.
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
    // The untitled title followed by the tag the Window menu adds for this panel.
    const std::string title = "Untitled Workspace - ICS Kalmio (version 1.1)     [" +
                              std::to_string(panel) + "]";
    EXPECT_EQ(Title(panel), title);
    EXPECT_EQ(Attr(panel, ATTR_VISIBLE), 1);
    // With nothing stored, the window opens at the built-in rectangle: top 10, left 10, height
    // 400, width 600.
    EXPECT_EQ(Attr(panel, ATTR_TOP), 10);
    EXPECT_EQ(Attr(panel, ATTR_LEFT), 10);
    EXPECT_EQ(Attr(panel, ATTR_HEIGHT), 400);
    EXPECT_EQ(Attr(panel, ATTR_WIDTH), 600);
    // The window lists itself in its own Window menu.
    const std::vector<std::string> window = MenuItemNames(Bar(1), MAINMENU_WINDOW);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(window.back(), title);

    // All eight shared dialogs must be loaded, hidden and top level. The overview panel differs:
    // it is a child of the workspace window.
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
    // The remaining checks pin the globals a fresh start-up leaves: bitmap caching on, nothing to
    // paste, no copied image data and no remembered focus.
    EXPECT_EQ(cacheBitmaps, 1);
    EXPECT_EQ(gPasteISAvailable, 0);
    EXPECT_EQ(copyIS.data.data, nullptr);
    EXPECT_EQ(lastFocusedPanel, 0);
}

TEST_F(ShellTest, FirstRunStoresEveryDefault)
{
    Start();
    // With an empty store, start-up writes each default it used, so the next run reads the same
    // values back.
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
    // The path is stored as an empty string rather than left missing.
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
    // lPath is the global path buffer that start-up fills from the stored Path.
    EXPECT_STREQ(lPath, "/data/cells/a.ics");
}

// Stored values that would give a window of no size or out of reach on
// the desktop (edited by hand, or from a screen since removed) are not
// used: the built-in settings stand.
TEST_F(ShellTest, StoredSettingsOutOfRangeFallBackToTheDefaults)
{
    const char kHistogram[] = "software\\TWN\\Kalmio\\histogram";
    struct Value {
        const char *key, *name;
        int value;
    };
    // Each case stores one or two bad values, then expects the main window and the histogram
    // dialog to come up with the built-in settings.
    const struct {
        const char *name;
        std::vector<Value> stored;
    } cases[] = {
        {"no width", {{kMain, "width", 0}}},
        {"a few rows high", {{kMain, "height", 5}}},
        {"negative size", {{kMain, "width", -600}}},
        {"wider than every screen", {{kMain, "width", 100000}}},
        {"far right", {{kMain, "left", 100000}}},
        {"far left", {{kMain, "left", -5000}}},
        {"above the screen", {{kMain, "top", -400}}},
        {"far below", {{kMain, "top", 70000}}},
        {"dialog far off", {{kHistogram, "top", 99999}, {kHistogram, "left", -99999}}},
        {"no bins", {{kHistogram, "bins", 0}}},
        {"too many bins", {{kHistogram, "bins", 1 << 30}}},
    };
    // A run with nothing stored, and a fresh store after each case.
    const auto fresh = [&] {
        // Restarts the engine on an emptied config folder, so no value from an earlier case can be
        // read.
        enginetest::Reset();
        ASSERT_TRUE(QDir(config.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(config.path()));
        enginetest::Init();
    };
    // A first start with nothing stored records where the resource puts the histogram dialog; each
    // case compares against that position.
    Start();
    // The dialog as the resource places it.
    const std::pair<int, int> resourceAt = {Attr(histogramPanel, ATTR_TOP),
                                            Attr(histogramPanel, ATTR_LEFT)};
    fresh();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Value &v : c.stored) {
            // Values go in as unsigned, so -600 is stored as its 32-bit pattern, the same form a
            // hand-edited entry would have.
            ASSERT_EQ(RegWriteULong(REGKEY_HKCU, v.key, v.name, static_cast<unsigned>(v.value), 0),
                      0);
        }
        Start();
        const int panel = Ws(1)->panel;
        // Keys a case does not write are absent from the fresh store, so every value checked here
        // must come from the defaults.
        EXPECT_EQ(Attr(panel, ATTR_TOP), 10);
        EXPECT_EQ(Attr(panel, ATTR_LEFT), 10);
        EXPECT_EQ(Attr(panel, ATTR_HEIGHT), 400);
        EXPECT_EQ(Attr(panel, ATTR_WIDTH), 600);
        int bins = 0;
        GetCtrlVal(histogramPanel, HISTOGRAM_BINS, &bins);
        EXPECT_EQ(bins, 256);
        EXPECT_EQ(std::make_pair(Attr(histogramPanel, ATTR_TOP), Attr(histogramPanel, ATTR_LEFT)),
                  resourceAt);
        // Empties the store before the next case, and after the last one.
        fresh();
    }
}

// What the last workspace window leaves behind is where the next run
// opens: the window, every dialog, the bin count and the path.
TEST_F(ShellTest, SettingsRoundTripThroughAClosedRun)
{
    Start();
    // SetPanelSize takes height first, so the window becomes 420 high and 610 wide.
    SetPanelPos(Ws(1)->panel, 44, 55);
    SetPanelSize(Ws(1)->panel, 420, 610);
    const int dialogs[] = {histogramPanel, infoPanel, arithmeticPanel};
    // Dialog i goes to top 100+10i, left 200+20i; for example, the info dialog (i=1) goes to 110,
    // 220.
    for (int i = 0; i < 3; ++i) SetPanelPos(dialogs[i], 100 + 10 * i, 200 + 20 * i);
    SetCtrlVal(histogramPanel, HISTOGRAM_BINS, 77);
    // Sets the global path directly, as the value to be saved when the workspace closes.
    std::snprintf(lPath, sizeof lPath, "%s", "/data/run/b.ics");
    // Queues a yes answer for a confirmation prompt, so the close is not stopped.
    enginetest::AnswerConfirm(1);
    enginetest::ChooseMenuItem(Bar(1), MAINMENU_FILE_CLOSEWORKSPACE);
    enginetest::ProcessEvents();
    ASSERT_EQ(GetNumberOfWorkSpaces(), 0);

    // The engine restarts without clearing the store, and lPath is emptied so that only the stored
    // value can fill it again.
    enginetest::Reset();
    enginetest::Init();
    lPath[0] = '\0';
    Start();
    const int panel = Ws(1)->panel;
    EXPECT_EQ(Attr(panel, ATTR_TOP), 44);
    EXPECT_EQ(Attr(panel, ATTR_LEFT), 55);
    EXPECT_EQ(Attr(panel, ATTR_HEIGHT), 420);
    EXPECT_EQ(Attr(panel, ATTR_WIDTH), 610);
    const int reloaded[] = {histogramPanel, infoPanel, arithmeticPanel};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Attr(reloaded[i], ATTR_TOP), 100 + 10 * i);
        EXPECT_EQ(Attr(reloaded[i], ATTR_LEFT), 200 + 20 * i);
    }
    int bins = 0;
    GetCtrlVal(histogramPanel, HISTOGRAM_BINS, &bins);
    EXPECT_EQ(bins, 77);
    EXPECT_STREQ(lPath, "/data/run/b.ics");
    lPath[0] = '\0';   // the path lives on between tests
}

TEST_F(ShellTest, UnreadableSettingsAreRewrittenFromTheCurrentValues)
{
    // A position stored as text and a path stored with no data at all.
    RegWriteString(REGKEY_HKCU, kMain, "top", "55");
    RegWriteULong(REGKEY_HKCU, "software\\TWN\\Kalmio", "Path", 7, 0);
    Start();
    // Neither stored value can be read as its type. Start-up therefore keeps the defaults and
    // writes them back: top as the number 10, and Path as an empty string.
    EXPECT_EQ(Attr(Ws(1)->panel, ATTR_TOP), 10);
    EXPECT_EQ(StoredNumber(kMain, "top"), 10u);
    EXPECT_EQ(StoredText("software\\TWN\\Kalmio", "Path"), "");
}

TEST_F(ShellTest, RealValuesAreKeptAsTextAtSinglePrecision)
{
    const char key[] = "software\\TWN\\Kalmio\\test";
    double d = 0.1;
    float f = 2.5f;
    // A first argument of 1 writes the variable to the store as text, here 0.1 as "0.100000".
    EXPECT_EQ(checkRegistryValueForDouble(1, REGKEY_HKCU, key, "d", &d), 0);
    EXPECT_EQ(checkRegistryValueForFloat(0, REGKEY_HKCU, key, "f", &f), 0);   // missing: written
    EXPECT_EQ(StoredText(key, "d"), "0.100000");
    EXPECT_EQ(StoredText(key, "f"), "2.500000");
    d = 0.0;
    // The text is read back at single precision, so d becomes 0.1f widened to double and not 0.1.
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
    // A 259-character path, which fills the 260-byte buffer up to its terminator.
    char path[260];
    std::string longPath = "/" + std::string(258, 'p');
    std::snprintf(path, sizeof path, "%s", longPath.c_str());
    EXPECT_EQ(checkRegistryValueForString(1, REGKEY_HKCU, "software\\TWN\\Kalmio", "Path", path,
                                          sizeof path),
              0);
    // Only the first 255 characters reach the store.
    EXPECT_EQ(StoredText("software\\TWN\\Kalmio", "Path"), longPath.substr(0, 255));
    char small[8] = "";
    // An 8-byte buffer holds 7 characters and the terminator: the "/" and six p's.
    checkRegistryValueForString(0, REGKEY_HKCU, "software\\TWN\\Kalmio", "Path", small,
                                sizeof small);
    EXPECT_STREQ(small, "/pppppp");
}

}  // namespace
