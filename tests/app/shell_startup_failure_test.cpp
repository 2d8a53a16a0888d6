// Start-up loads the shared dialogs in a fixed order and gives up, with no
// window, at the first one missing from the resources.
#include "shell_fixture.h"

#include "internal/uiresource.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace {

struct SharedPanel {
    const char *file;
    const char *constant;
    int *handle;
};

// In the order start-up loads them.
const SharedPanel kShared[] = {
    {"Kalmio_ui.uir", "AVI_OPTION", &aviOptionsPanel},
    {"HYB_Panel.uir", "COLORPANEL", &colourPanel},
    {"HYB_Panel.uir", "EXTRACTOR", &extractPanel},
    {"Kalmio_ui.uir", "ARITHMETIC", &arithmeticPanel},
    {"Kalmio_ui.uir", "HISTOGRAM", &histogramPanel},
    {"Kalmio_ui.uir", "INFO", &infoPanel},
    {"Kalmio_ui.uir", "MOVIE_WAIT", &movieWaitPanel},
    {"Kalmio_ui.uir", "RENAME", &renamePanel},
};

// The callbacks the workspace window and the rename dialog need; the
// dialogs' own callbacks are left out of the replacement text.
const engine::UirCallback kCallbacks[] = {
    {"cbQuitApplication", cbQuitApplication, nullptr, nullptr},
    {"cbRenameOk", cbRenameOk, nullptr, nullptr},
    {"cbCancel", cbCancel, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

std::string SourceText(const std::string &file)
{
    std::string here = __FILE__;
    std::ifstream in(here.substr(0, here.rfind('/')) + "/../../app/ui/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The resource file without the dialogs' own callbacks.
std::string Stripped(const std::string &file)
{
    return std::regex_replace(
        SourceText(file),
        std::regex(R"(\n[ \t]*callback (?!cbQuitApplication|cbRenameOk|cbCancel)\w+)"), "");
}

// The text with panel `constant` renumbered out of reach.
std::string WithoutPanel(const std::string &text, const std::string &constant)
{
    std::string out = std::regex_replace(text, std::regex("\npanel " + constant + " \\d+"),
                                         "\npanel " + constant + " 900");
    EXPECT_NE(out.find("panel " + constant + " 900"), std::string::npos);
    return out;
}

class SharedPanelMissing : public ShellTest, public ::testing::WithParamInterface<int> {};

TEST_P(SharedPanelMissing, StopsStartUpThere)
{
    const int missing = GetParam();
    static std::string kalmio;
    static std::string hyb;
    kalmio = Stripped("Kalmio_ui.uir");
    hyb = Stripped("HYB_Panel.uir");
    const SharedPanel &gone = kShared[missing];
    std::string &text = std::string(gone.file) == "Kalmio_ui.uir" ? kalmio : hyb;
    text = WithoutPanel(text, gone.constant);
    engine::RegisterUirFile("Kalmio_ui.uir", kalmio.c_str(), kCallbacks);
    engine::RegisterUirFile("HYB_Panel.uir", hyb.c_str(), kCallbacks);

    EXPECT_EQ(InitializeApplication(), -1);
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
    for (int panel : enginetest::LivePanels()) {
        EXPECT_EQ(Attr(panel, ATTR_VISIBLE), 0) << panel;
    }
}

INSTANTIATE_TEST_SUITE_P(Order, SharedPanelMissing, ::testing::Range(0, 8),
                         [](const auto &info) { return std::string(kShared[info.param].constant); });

TEST_F(ShellTest, MissingOverviewPanelLeavesNoWindowAndNoStart)
{
    static const std::string overview = WithoutPanel(Stripped("Overview_ui.uir"), "OVERVPANEL");
    engine::RegisterUirFile("Overview_ui.uir", overview.c_str(), kCallbacks);
    EXPECT_EQ(InitializeApplication(), -1);
    EXPECT_EQ(GetNumberOfWorkSpaces(), 0);
    for (int panel : enginetest::LivePanels()) {
        EXPECT_EQ(Attr(panel, ATTR_VISIBLE), 0) << panel;
    }
}

}  // namespace
