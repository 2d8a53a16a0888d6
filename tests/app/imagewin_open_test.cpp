// Open ICS File end to end: the window, its title, its first plane on the
// canvas, the zoom of a large image, dropped files, zooming and snapping.
#include "imagewin_fixture.h"

#include <climits>

namespace {

int Grid(int x, int y, int plane) { return 50 + 100 * plane + 10 * y + x; }

}  // namespace

TEST_F(ImageWindowTest, OpenShowsTheFirstPlaneAtZoomOne)
{
    Start();
    const std::string path = WriteU16("grid.ics", {4, 3, 10}, Grid);
    ImageSpace *is = Open(path);
    ASSERT_NE(is, nullptr);
    EXPECT_STREQ(is->title, "grid.ics");
    EXPECT_EQ(Title(is->panel), "grid.ics 100%");
    EXPECT_EQ(is->scale, 1.0f);
    EXPECT_EQ(is->minVal, 50.0f);
    EXPECT_EQ(is->maxVal, 973.0f);
    EXPECT_EQ(is->originalMaxVal, 973.0f);
    EXPECT_EQ(is->maxIntensity, -1.0f);
    EXPECT_EQ(GetActivePanel(), is->panel);
    EXPECT_STREQ(lPath, path.c_str());

    // The image fits: canvas of the image's size, no bars, the panel as wide
    // as the control box plus the margin, the canvas centred over the box.
    const int m = Attr(is->panel, ATTR_PANEL_MARGIN);
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH), 4);
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_HEIGHT), 3);
    EXPECT_EQ(Attr(is->panel, ATTR_WIDTH), 355 + m);
    EXPECT_EQ(Attr(is->panel, ATTR_HEIGHT), 3 + is->controlBoxHeight + m);
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_LEFT), (355 + m - m) / 2 - 2);
    EXPECT_EQ(Ctrl(is->panel, is->hScrollBar, ATTR_VISIBLE), 0);
    EXPECT_EQ(Ctrl(is->panel, is->vScrollBar, ATTR_VISIBLE), 0);
    EXPECT_EQ(is->controlBoxTop, 3);
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_DECORATION, ATTR_TOP), 3);
    ExpectCanvasShows(is, [](int x, int y) { return Grid(x, y, 0); });
}

// Zoom In doubles the canvas (each image pixel a 2 x 2 block), Zoom Out
// halves it, and back again gives the same zoom exactly; the title follows.
TEST_F(ImageWindowTest, ZoomInAndOut)
{
    Start();
    ImageSpace *is = Open(WriteU16("grid.ics", {4, 3, 10}, Grid));
    ASSERT_NE(is, nullptr);
    auto plane0 = [](int x, int y) { return Grid(x, y, 0); };
    const int bitmap = is->currentBitmap;

    Choose(MAINMENU_ZOOM_ZOOM_IN);
    EXPECT_EQ(is->scale, 2.0f);
    EXPECT_EQ(Title(is->panel), "grid.ics 200%");
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH), 8);
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_HEIGHT), 6);
    ExpectCanvasShows(is, plane0);
    int corner = -1;
    CanvasGetPixel(is->panel, HYB_PANEL_CANVAS, 1, 1, &corner);
    EXPECT_EQ(corner, 0);   // image pixel (0, 0), the minimum, as a 2 x 2 block

    for (int i = 0; i < 2; ++i) {
        Choose(MAINMENU_ZOOM_ZOOM_OUT);
    }
    EXPECT_EQ(is->scale, 0.5f);
    EXPECT_EQ(Title(is->panel), "grid.ics 50%");
    ExpectCanvasShows(is, plane0);
    Choose(MAINMENU_ZOOM_ZOOM_IN);
    EXPECT_EQ(is->scale, 1.0f);
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH), 4);
    ExpectCanvasShows(is, plane0);
    // Zooming only stretches the plane's bitmap; it is never built again.
    EXPECT_EQ(is->currentBitmap, bitmap);
}

// Repeated zooming stops at the limits; every size stays in range and the
// view keeps at least one image pixel.
TEST_F(ImageWindowTest, ZoomStopsAtItsLimits)
{
    Start();
    ImageSpace *is = Open(WriteU16("grid.ics", {4, 3, 10}, Grid));
    ASSERT_NE(is, nullptr);
    for (int i = 0; i < 40; ++i) {
        Choose(MAINMENU_ZOOM_ZOOM_IN);
    }
    EXPECT_EQ(is->scale, kMaxImageScale);
    EXPECT_EQ(Title(is->panel), "grid.ics 102400%");
    EXPECT_GE(is->fov.width, 1);
    EXPECT_GE(is->fov.height, 1);
    ExpectCanvasShows(is, [](int x, int y) { return Grid(x, y, 0); });
    // Zooming out stops while the picture is still a pixel or more each way:
    // 4 x 3 halved is 2 x 1, halved again it would lose its only row.
    for (int i = 0; i < 80; ++i) {
        Choose(MAINMENU_ZOOM_ZOOM_OUT);
    }
    EXPECT_EQ(is->scale, 0.5f);
    EXPECT_EQ(Title(is->panel), "grid.ics 50%");
    EXPECT_EQ(is->fov.width, 4);
    EXPECT_EQ(is->fov.height, 2);   // what a canvas row holds at half zoom
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH), 2);
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_HEIGHT), 1);
    ExpectCanvasShows(is, [](int x, int y) { return Grid(x, y, 0); });
    Choose(MAINMENU_ZOOM_ZOOM_IN);
    EXPECT_EQ(is->scale, 1.0f);

    // A tall image: its 64 columns shrink to one.
    is = Open(WriteU16("tall.ics", {64, 600}, Grid));
    ASSERT_NE(is, nullptr);
    for (int i = 0; i < 20; ++i) {
        Choose(MAINMENU_ZOOM_ZOOM_OUT);
    }
    EXPECT_EQ(is->scale, 1.0f / 64);
    EXPECT_EQ(Title(is->panel), "tall.ics 1%");
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH), 1);
}

// An image larger than the workspace window opens zoomed out by a power of
// two until it fits (600 x 400: 1300 / 2 is not below 600, 1300 / 4 is).
TEST_F(ImageWindowTest, LargeImageOpensZoomedOut)
{
    Start();
    ASSERT_EQ(Attr(Ws(1)->panel, ATTR_WIDTH), 600);
    ImageSpace *is = Open(WriteU16("wide.ics", {1300, 120}, [](int x, int y, int) {
        return (x * 7 + y * 13) % 1000;
    }));
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(is->scale, 0.25f);
    EXPECT_EQ(Title(is->panel), "wide.ics 25%");
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH), 325);
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_HEIGHT), 30);
    ExpectCanvasShowsItsPlane(is);
}

TEST_F(ImageWindowTest, DroppedFileOpens)
{
    Start();
    const std::string path = WriteU16("dropped.ics", {5, 4, 2}, Grid);
    enginetest::DropFiles(Ws(1)->panel, {path});
    enginetest::ProcessEvents();
    ASSERT_EQ(Ws(1)->nImageSpaces, 1);
    const ImageSpace *is = GetCurrentImageSpace();
    EXPECT_STREQ(is->title, "dropped.ics");
    ExpectCanvasShows(is, [](int x, int y) { return Grid(x, y, 0); });
}

// Files of every element type open and show their first plane through
// their data range.
TEST_F(ImageWindowTest, EveryElementTypeOpens)
{
    Start();
    const Ics_DataType types[] = {Ics_uint8,  Ics_sint8,  Ics_uint16, Ics_sint16,
                                  Ics_uint32, Ics_sint32, Ics_real32, Ics_real64};
    int n = 0;
    for (Ics_DataType type : types) {
        SCOPED_TRACE(testing::Message() << "libics type " << type);
        icsfixture::IcsSpec spec;
        spec.type = type;
        spec.dims = {7, 5, 2};
        spec.data = icsfixture::Ramp(type, 70);
        char name[32];
        std::snprintf(name, sizeof name, "t%d.ics", n++);
        ASSERT_EQ(icsfixture::WriteIcs(dir.File(name), spec), IcsErr_Ok);
        ImageSpace *is = Open(dir.File(name));
        ASSERT_NE(is, nullptr);
        EXPECT_LT(is->minVal, is->maxVal);
        ExpectCanvasShowsItsPlane(is);
    }
}

// A real instrument file: 160 x 140 x 16 unsigned char.
TEST_F(ImageWindowTest, RealFileOpens)
{
    Start();
    ImageSpace *is = Open(std::string(KALMIO_REALDATA_DIR) + "/ics/chromo3d.ics");
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(is->data.nDims, 3);
    EXPECT_EQ(is->data.dims[2], 16);
    EXPECT_EQ(is->minVal, 0.0f);
    EXPECT_EQ(is->maxVal, 255.0f);
    EXPECT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH), 160);
    ExpectCanvasShowsItsPlane(is);
}

// Close File takes the window, its panel and its bitmaps away.
TEST_F(ImageWindowTest, CloseFileDiscardsTheWindow)
{
    Start();
    ImageSpace *is = Open(WriteU16("grid.ics", {4, 3, 10}, Grid));
    ASSERT_NE(is, nullptr);
    const int panel = is->panel;
    const int bitmap = is->currentBitmap;
    ASSERT_GT(bitmap, 0);
    Choose(MAINMENU_FILE_CLOSEIMAGE);
    EXPECT_EQ(Ws(1)->nImageSpaces, 0);
    int top = 0;
    EXPECT_LT(GetPanelAttribute(panel, ATTR_TOP, &top), 0);
    EXPECT_LT(GetBitmapInfo(bitmap, nullptr, nullptr, nullptr), 0);
}

// A window that cannot be made (no workspace to hold its panel, or a kind
// other than 1) keeps nothing, and leaves the data set to its caller.
TEST_F(ImageWindowTest, CreationThatFailsKeepsNothing)
{
    MdData d{};
    const int dims[8] = {4, 3, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 2, dims, &d), 0);
    std::memset(d.data, 0, static_cast<size_t>(d.nBytes));
    EXPECT_EQ(CreateNewMultiDimensionalImageSpace(1, &d, 0, nullptr, "/data/a.ics"), nullptr);
    EXPECT_TRUE(enginetest::LivePanels().empty());
    Start();
    const size_t panels = enginetest::LivePanels().size();
    EXPECT_EQ(CreateNewMultiDimensionalImageSpace(2, &d, 0, nullptr, "/data/a.ics"), nullptr);
    EXPECT_EQ(CreateNewMultiDimensionalImageSpace(1, nullptr, 0, nullptr, "/data/a.ics"), nullptr);
    EXPECT_EQ(enginetest::LivePanels().size(), panels);
    std::free(d.data);   // still the caller's
}

// Close File on either of two windows takes that window's record and leaves
// the other one whole and current: its data, its title, its zoom.
TEST_F(ImageWindowTest, CloseFileOnEitherOfTwoLeavesTheOtherWorking)
{
    for (const int closeFirst : {1, 0}) {
        SCOPED_TRACE(closeFirst ? "closing the first" : "closing the second");
        Start();
        ImageSpace *a = Open(WriteU16("a.ics", {4, 3, 10}, Grid));
        ASSERT_NE(a, nullptr);
        const int panelA = a->panel;
        ImageSpace *b = Open(WriteU16("b.ics", {6, 5, 2}, Grid));
        ASSERT_NE(b, nullptr);
        const int panelB = b->panel;
        const int closing = closeFirst ? panelA : panelB;
        const int survivor = closeFirst ? panelB : panelA;
        const char *survivorTitle = closeFirst ? "b.ics" : "a.ics";

        enginetest::Focus(closing);
        enginetest::ClearPopupLog();
        Choose(MAINMENU_FILE_CLOSEIMAGE);
        enginetest::ProcessEvents();

        ASSERT_EQ(Ws(1)->nImageSpaces, 1);
        ImageSpace *left = GetImageSpacePointerForPanelHandle(survivor);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(GetImageSpacePointerForPanelHandle(closing), nullptr);
        EXPECT_EQ(GetCurrentImageSpace(), left);
        EXPECT_STREQ(left->title, survivorTitle);
        ASSERT_NE(left->data.data, nullptr);

        // Working on: zoom, the next plane, information, closing it too.
        enginetest::Focus(survivor);
        Choose(MAINMENU_ZOOM_ZOOM_IN);
        EXPECT_EQ(left->scale, 2.0f);
        EXPECT_EQ(Title(survivor), std::string(survivorTitle) + " 200%");
        EXPECT_TRUE(enginetest::PopupLog().empty());
        Choose(MAINMENU_FILE_CLOSEIMAGE);
        EXPECT_EQ(Ws(1)->nImageSpaces, 0);
        EXPECT_EQ(GetCurrentImageSpace(), nullptr);
        const std::vector<int> live = enginetest::LivePanels();
        EXPECT_EQ(std::count(live.begin(), live.end(), survivor), 0);
        enginetest::Reset();
    }
}
