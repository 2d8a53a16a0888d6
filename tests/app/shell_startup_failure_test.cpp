// Start-up loads the shared dialogs in a fixed order and gives up, with no
// window, at the first one that does not load.
#include "shell_fixture.h"

#include "HYB_Panel.h"
#include "Overview_ui.h"

namespace {

// One shared dialog: the resource file and id the test makes fail, the name used in messages and
// test names, and the global handle that start-up fills.
struct SharedPanel {
    const char *file;
    int resourceId;
    const char *constant;
    int *handle;
};

// In the order start-up loads them.
const SharedPanel kShared[] = {
    {"Kalmio_ui.uir", AVI_OPTION, "AVI_OPTION", &aviOptionsPanel},
    {"HYB_Panel.uir", COLORPANEL, "COLORPANEL", &colourPanel},
    {"HYB_Panel.uir", EXTRACTOR, "EXTRACTOR", &extractPanel},
    {"Kalmio_ui.uir", ARITHMETIC, "ARITHMETIC", &arithmeticPanel},
    {"Kalmio_ui.uir", HISTOGRAM, "HISTOGRAM", &histogramPanel},
    {"Kalmio_ui.uir", INFO, "INFO", &infoPanel},
    {"Kalmio_ui.uir", MOVIE_WAIT, "MOVIE_WAIT", &movieWaitPanel},
    {"Kalmio_ui.uir", RENAME, "RENAME", &renamePanel},
};

// The parameter is the index in kShared of the dialog whose load fails.
class SharedPanelMissing : public ShellTest, public ::testing::WithParamInterface<int> {};

TEST_P(SharedPanelMissing, StopsStartUpThere)
{
    const int missing = GetParam();
    const SharedPanel &gone = kShared[missing];
    // Only the next load of that file and resource fails, so every dialog before it loads
    // normally.
    ASSERT_EQ(enginetest::FailNextLoadPanel(gone.file, gone.resourceId), 0);

    EXPECT_EQ(InitializeApplication(), -1);
    // Handles before the failing dialog must be positive, the failing one must hold a negative
    // value, and those after it must still be 0 because start-up never reached them.
    for (int i = 0; i < 8; ++i) {
        if (i < missing) {
            EXPECT_GT(*kShared[i].handle, 0) << kShared[i].constant;
        } else if (i == missing) {
            EXPECT_LT(*kShared[i].handle, 0) << kShared[i].constant;
        } else {
            EXPECT_EQ(*kShared[i].handle, 0) << kShared[i].constant;
        }
    }
    EXPECT_EQ(GetNumberOfWorkSpaces(), 0);
    // No panel that did load may be left visible.
    for (int panel : enginetest::LivePanels()) {
        EXPECT_EQ(Attr(panel, ATTR_VISIBLE), 0) << panel;
    }
}

// Runs once for each entry of kShared and names each run after its constant, for example
// StopsStartUpThere/RENAME.
INSTANTIATE_TEST_SUITE_P(Order, SharedPanelMissing, ::testing::Range(0, 8),
                         [](const auto &info) { return std::string(kShared[info.param].constant); });

TEST_F(ShellTest, MissingOverviewPanelLeavesNoWindowAndNoStart)
{
    // A failed overview panel also ends start-up, and no workspace is created.
    ASSERT_EQ(enginetest::FailNextLoadPanel("Overview_ui.uir", OVERVPANEL), 0);
    EXPECT_EQ(InitializeApplication(), -1);
    EXPECT_EQ(GetNumberOfWorkSpaces(), 0);
    for (int panel : enginetest::LivePanels()) {
        EXPECT_EQ(Attr(panel, ATTR_VISIBLE), 0) << panel;
    }
}

}  // namespace
