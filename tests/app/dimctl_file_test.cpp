// An 8-dimensional file opened as a user opens it: every dimension can be
// browsed, swapped and played.
#include "dimctl_fixture.h"

#include "Kalmio_ui.h"
#include "ics_fixtures.h"

namespace {

using DimCtlFile = DimCtlTest;

TEST_F(DimCtlFile, EightDimensionalFileBrowsesSwapsAndPlays)
{
    // 2 x 2 x ... x 2 unsigned bytes holding their own index, so that the
    // grey level on the canvas names the element drawn.
    icsfixture::TempDir dir;
    icsfixture::IcsSpec spec;
    spec.type = Ics_uint8;
    spec.dims = std::vector<size_t>(8, 2);
    for (int i = 0; i < 256; ++i) spec.data.push_back(static_cast<unsigned char>(i));
    const std::string path = dir.File("eight.ics");
    ASSERT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
    enginetest::AnswerFileSelect(path, 1);
    enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_FILE_OPENIMAGE);
    const ImageSpace *is = GetCurrentImageSpace();
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(is->data.nDims, 8);
    const int panel = is->panel;
    EXPECT_EQ(History(is, "Labels"), "x y z t w t p q");
    EXPECT_EQ(Messages(), std::vector<std::string>{kNoLabelsWarning});
    const std::vector<int> dims(8, 2);
    const std::vector<int> original = Elements(is);

    // Browse: each slider moves to the next plane along its own dimension.
    int first = 0;
    for (int n = 3; n <= 8; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(enginetest::SetValueAsUser(panel, GroupOf(n).slide, 1), 0);
        first += 1 << (n - 1);
        EXPECT_EQ(Pixel(panel, 0, 0), first * 0x010101);
    }

    // Swap x with every other axis through the first ring, and back.
    const std::string letters = "xyztwtpq";
    for (int k = 1; k < 8; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, HYB_PANEL_DIM_1_RING, k), 0);
        std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7};
        std::swap(order[0], order[size_t(k)]);
        is = Is(panel);
        EXPECT_EQ(Elements(is), Permuted(dims, order));
        std::string swapped = letters;
        std::swap(swapped[0], swapped[size_t(k)]);
        EXPECT_EQ(RingLetters(panel, 8), swapped);
        EXPECT_EQ(Pixel(panel, 1, 0), (1 << k) * 0x010101);   // indexes back at 0

        ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, HYB_PANEL_DIM_1_RING, k), 0);
        EXPECT_EQ(Elements(Is(panel)), original);
        EXPECT_EQ(History(Is(panel), "Labels"), "x y z t w t p q");
    }

    // Play along dimension 3.
    ASSERT_EQ(enginetest::Commit(panel, HYB_PANEL_PLAY_BUTTON), 0);
    for (int plane : {1, 0, 1}) {
        ASSERT_EQ(enginetest::TickTimer(panel, HYB_PANEL_PLAY_TIMER), 0);
        EXPECT_EQ(Pixel(panel, 0, 0), (plane << 2) * 0x010101);
    }
}

}  // namespace
