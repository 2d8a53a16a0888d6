// Canvas drawing: the nearest-neighbour stretch, by each kernel, frames in
// the pen colour, the retained picture and when it is made, draws left to
// the paint.
#include "ui_support.h"

#include "internal/bitmaps.h"
#include "internal/ui.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The stretch rule: destination pixel x of a destination `dst` wide takes
// source column left + floor((x + 0.5) * src / dst), clamped to the
// bitmap's `size` columns.
int SourceIndex(int start, int x, int src, int dst, int size)
{
    int i = start + static_cast<int>(std::floor((x + 0.5) * src / dst));
    return std::clamp(i, 0, size - 1);
}

class Canvas : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        panel = LoadPanel(0, "ui_test.uir", MAINP);
        ASSERT_GT(panel, 0);
    }
    void TearDown() override
    {
        engine::UseDrawKernel(engine::BestDrawKernel());
        UiTest::TearDown();
    }
    // The kernels this processor runs.
    static std::vector<engine::DrawKernel> Kernels()
    {
        std::vector<engine::DrawKernel> kernels = {engine::DrawKernel::Plain};
        if (engine::BestDrawKernel() == engine::DrawKernel::Table) {
            kernels.push_back(engine::DrawKernel::Table);
        }
        return kernels;
    }
    // An 8-bit bitmap whose pixel (x, y) has index x + 16 * y and a table
    // that gives every index its own colour.
    int Indexed(int w, int h)
    {
        engine::BitmapData b;
        b.width = w;
        b.height = h;
        b.depth = 8;
        b.colorTable.resize(256);
        for (int i = 0; i < 256; ++i) b.colorTable[i] = 0x400000 | (i << 8) | (255 - i);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.bits.push_back(static_cast<uint8_t>(x + 16 * y));
        return engine::AddBitmap(b);
    }
    // A 24-bit bitmap whose pixel (x, y) is R x, G y, B 0x5A (x, y < 256).
    int Rgb(int w, int h)
    {
        engine::BitmapData b;
        b.width = w;
        b.height = h;
        b.depth = 24;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.bits.insert(b.bits.end(), {uint8_t(x), uint8_t(y), 0x5A});
        return engine::AddBitmap(b);
    }
    int Pixel(int x, int y)
    {
        int c = -1;
        EXPECT_EQ(CanvasGetPixel(panel, MAINP_CANVAS, x, y, &c), 0) << x << "," << y;
        return c;
    }
    engine::ui::Control &Control() { return *engine::ui::FindControl(panel, MAINP_CANVAS); }
    int panel = 0;
};

TEST_F(Canvas, StretchTakesTheNearestSourcePixelOnEachAxis)
{
    struct {
        int w, h;  // of the bitmap
        Rect src, dst;
    } cases[] = {
        {5, 3, MakeRect(0, 0, 3, 5), MakeRect(10, 20, 7, 13)},  // enlarged by 7/3 and 13/5
        {5, 3, MakeRect(1, 1, 2, 3), MakeRect(0, 0, 5, 2)},     // part of it, shrunk across
        {5, 3, MakeRect(0, 2, 3, 3), MakeRect(30, 40, 2, 7)},   // shrunk down, enlarged across
        {5, 3, MakeRect(0, 0, 1, 1), MakeRect(50, 50, 4, 4)},   // one pixel
        {5, 3, MakeRect(0, 0, 3, 5), MakeRect(-2, -3, 7, 13)},  // partly off the canvas: same scale
        {5, 3, MakeRect(0, 0, 3, 5), MakeRect(95, 110, 9, 17)},
        {5, 3, MakeRect(1, 3, 3, 4), MakeRect(0, 0, 6, 9)},     // reaching past the bitmap: the edge repeats
        {5, 3, MakeRect(-1, -2, 3, 4), MakeRect(20, 20, 5, 11)},
        // Rows wide enough to be copied in blocks.
        {60, 40, MakeRect(0, 0, 40, 60), MakeRect(3, 5, 23, 37)},     // shrunk by 37/60 and 23/40
        {60, 40, MakeRect(0, 0, 40, 60), MakeRect(0, 0, 20, 30)},     // halved
        {60, 40, MakeRect(0, 0, 40, 46), MakeRect(8, 2, 17, 20)},     // shrunk by 20/46: 8 columns from 17
        {60, 40, MakeRect(2, 1, 39, 59), MakeRect(4, 6, 13, 17)},     // shrunk by more than 3
        {60, 40, MakeRect(4, 6, 11, 13), MakeRect(0, 0, 100, 120)},   // enlarged by 120/13 and 100/11
        {60, 40, MakeRect(3, 10, 20, 30), MakeRect(1, 2, 33, 47)},    // enlarged by 47/30 and 33/20
        {60, 40, MakeRect(30, 45, 20, 20), MakeRect(10, 7, 50, 70)},  // past the right and bottom edges
        {60, 40, MakeRect(-5, -7, 30, 20), MakeRect(0, 0, 90, 100)},  // past the left and top edges
        {60, 40, MakeRect(0, 0, 40, 60), MakeRect(-9, -13, 70, 90)},  // partly off the canvas
        {60, 40, MakeRect(0, 0, 40, 60), MakeRect(60, 50, 100, 100)},
    };
    int canvasWidth = 0, canvasHeight = 0;
    GetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, &canvasWidth);
    GetCtrlAttribute(panel, MAINP_CANVAS, ATTR_HEIGHT, &canvasHeight);
    // Drawn by each kernel; the plain one from the bitmaps' 32-bit copies
    // (made when a bitmap is drawn a second time), then (no room for those)
    // from the bitmaps themselves. The table kernel makes no copies of
    // 8-bit bitmaps.
    for (engine::DrawKernel kernel : Kernels()) {
        engine::UseDrawKernel(kernel);
        for (size_t budget : {size_t{1} << 20, size_t{0}}) {
            engine::SetBitmapWordsBudget(budget);
            for (const auto &c : cases) {
                for (int bitmap : {Indexed(c.w, c.h), Rgb(c.w, c.h)}) {
                    const engine::BitmapData *b = engine::FindBitmap(bitmap);
                    ASSERT_NE(b, nullptr);
                    const bool fromTable = kernel == engine::DrawKernel::Table && b->depth == 8;
                    if (budget > 0) {
                        const size_t copies = engine::BitmapWordsBytes();
                        ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, c.src, c.dst), 0);
                        ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, c.src, c.dst), 0);
                        if (fromTable) {
                            EXPECT_EQ(engine::BitmapWordsBytes(), copies);
                        } else {
                            ASSERT_GT(engine::BitmapWordsBytes(), copies);
                        }
                    }
                    CanvasClear(panel, MAINP_CANVAS, MakeRect(0, 0, VAL_ENTIRE_OBJECT, VAL_ENTIRE_OBJECT));
                    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, c.src, c.dst), 0);
                    for (int y = -1; y <= c.dst.height; ++y) {
                        for (int x = -1; x <= c.dst.width; ++x) {
                            int cx = c.dst.left + x, cy = c.dst.top + y;
                            if (cx < 0 || cy < 0 || cx >= canvasWidth || cy >= canvasHeight) continue;
                            bool inside = x >= 0 && y >= 0 && x < c.dst.width && y < c.dst.height;
                            int expected = VAL_WHITE;
                            if (inside) {
                                int sx = SourceIndex(c.src.left, x, c.src.width, c.dst.width, c.w);
                                int sy = SourceIndex(c.src.top, y, c.src.height, c.dst.height, c.h);
                                expected = static_cast<int>(b->Pixel(sx, sy));
                            }
                            ASSERT_EQ(Pixel(cx, cy), expected)
                                << "kernel " << int(kernel) << " depth " << b->depth << " budget " << budget
                                << ", " << c.w << "x" << c.h << " to " << c.dst.width << "x" << c.dst.height
                                << " at " << x << "," << y;
                        }
                    }
                }
            }
            EXPECT_LE(engine::BitmapWordsBytes(), budget);
        }
    }
}

TEST_F(Canvas, ABitmapSetAgainIsDrawnWithItsNewPixelsAndTable)
{
    const int bitmap = Indexed(20, 10);
    const Rect all = MakeRect(0, 0, VAL_ENTIRE_OBJECT, VAL_ENTIRE_OBJECT);
    const Rect pixel = MakeRect(0, 0, 1, 1);  // pixel (0, 0) on the whole canvas
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, pixel, all), 0);
    EXPECT_EQ(Pixel(5, 5), 0x4000FF);
    std::vector<int> table(256, 0);
    table[0] = 0x123456;
    table[7] = 0xABCDEF;
    std::vector<unsigned char> bits(200, 7);
    bits[0] = 0;
    ASSERT_EQ(SetBitmapData(bitmap, -1, 8, table.data(), bits.data(), nullptr), 0);
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, pixel, all), 0);
    EXPECT_EQ(Pixel(5, 5), 0x123456);
    // The same bits with another table.
    table[0] = 0x00FF00;
    ASSERT_EQ(SetBitmapData(bitmap, -1, 8, table.data(), bits.data(), nullptr), 0);
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, pixel, all), 0);
    EXPECT_EQ(Pixel(5, 5), 0x00FF00);
    // Now 24-bit.
    std::vector<unsigned char> rgb(600, 0x11);
    rgb[0] = 0x99;
    ASSERT_EQ(SetBitmapData(bitmap, -1, 24, nullptr, rgb.data(), nullptr), 0);
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, pixel, all), 0);
    EXPECT_EQ(Pixel(5, 5), 0x991111);
    // A discarded bitmap leaves no copy behind.
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, pixel, all), 0);
    ASSERT_GT(engine::BitmapWordsBytes(), 0u);
    ASSERT_EQ(DiscardBitmap(bitmap), 0);
    EXPECT_EQ(engine::BitmapWordsBytes(), 0u);
}

TEST_F(Canvas, CopiesOfBitmapsStayWithinTheirBudget)
{
    // Copies are the plain kernel's way with 8-bit bitmaps too.
    engine::UseDrawKernel(engine::DrawKernel::Plain);
    const size_t one = 30 * 20 * sizeof(uint32_t);
    engine::SetBitmapWordsBudget(2 * one);
    const Rect all = MakeRect(0, 0, VAL_ENTIRE_OBJECT, VAL_ENTIRE_OBJECT);
    std::vector<int> bitmaps = {Indexed(30, 20), Rgb(30, 20), Indexed(30, 20), Rgb(30, 20)};
    // Drawn once, a bitmap gets no copy; drawn again, it does.
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmaps[0], all, all), 0);
    EXPECT_EQ(engine::BitmapWordsBytes(), 0u);
    for (size_t drawn = 1; drawn <= 8; ++drawn) {
        const int bitmap = bitmaps[(drawn - 1) % bitmaps.size()];
        ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, all, all), 0);
        ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, all, all), 0);
        EXPECT_EQ(engine::BitmapWordsBytes(), std::min(2, static_cast<int>(drawn)) * one);
        EXPECT_EQ(Pixel(119, 99), static_cast<int>(engine::FindBitmap(bitmap)->Pixel(29, 19)));
    }
    // Lowering the budget lets go of what no longer fits.
    engine::SetBitmapWordsBudget(one);
    EXPECT_EQ(engine::BitmapWordsBytes(), one);
    // A bitmap larger than the budget is drawn from its own pixels.
    int big = Rgb(40, 20);
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, big, all, all), 0);
    EXPECT_EQ(engine::BitmapWords(big), nullptr);
    EXPECT_EQ(Pixel(119, 99), 0x27135A);
}

TEST_F(Canvas, TheTableKernelDrawsTheSamePictureAsThePlainOne)
{
    if (engine::BestDrawKernel() != engine::DrawKernel::Table) {
        GTEST_SKIP() << "the processor has no byte permutes";
    }
    ASSERT_EQ(SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, 330), 0);
    ASSERT_EQ(SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_HEIGHT, 210), 0);
    // Tables: grey; every index its own colour with bits above the colour
    // set (they are not drawn); colours from the top quarter only.
    std::vector<std::vector<int>> tables(3, std::vector<int>(256));
    for (int i = 0; i < 256; ++i) {
        tables[0][i] = i * 0x010101;
        tables[1][i] = static_cast<int>(0xA5000000u | ((uint32_t(i) * 2654435761u) >> 8));
        tables[2][i] = (i & 0xC0) == 0xC0 ? (i << 16) | 0x8040 : 0x102030;
    }
    struct {
        int w, h;  // of the bitmap
        Rect src, dst;
        const char *what;
    } cases[] = {
        {400, 300, MakeRect(0, 0, 300, 400), MakeRect(0, 0, 150, 200), "halved"},
        {517, 301, MakeRect(0, 0, 301, 517), MakeRect(0, 0, 150, 257), "shrunk by a little more than 2"},
        {400, 300, MakeRect(0, 0, 300, 400), MakeRect(0, 0, 100, 133), "shrunk by 3"},
        {400, 300, MakeRect(13, 29, 274, 274), MakeRect(0, 0, 200, 200), "shrunk by 1.37, scrolled"},
        {400, 300, MakeRect(5, 7, 137, 137), MakeRect(0, 0, 200, 200), "enlarged by 1.46, scrolled"},
        {400, 300, MakeRect(40, 61, 50, 50), MakeRect(0, 0, 100, 100), "doubled"},
        {400, 300, MakeRect(3, 3, 29, 47), MakeRect(0, 0, 203, 329), "enlarged by 7"},
        {400, 300, MakeRect(0, 0, 200, 330), MakeRect(0, 0, 200, 330), "one to one"},
        {331, 211, MakeRect(0, 0, 211, 331), MakeRect(3, 5, 97, 131), "odd offset and width"},
        {400, 300, MakeRect(0, 0, 300, 400), MakeRect(-7, -9, 250, 351), "partly off the canvas"},
        {400, 300, MakeRect(250, 350, 100, 100), MakeRect(0, 0, 150, 150), "past the right and bottom edges"},
        {400, 300, MakeRect(-20, -30, 100, 100), MakeRect(0, 0, 150, 150), "past the left and top edges"},
        {5, 3, MakeRect(0, 0, 3, 5), MakeRect(1, 2, 70, 300), "rows shorter than a block"},
        {1, 1, MakeRect(0, 0, 1, 1), MakeRect(0, 0, 100, 70), "one pixel"},
        {100, 2, MakeRect(0, 0, 2, 100), MakeRect(0, 0, 2, 64), "a window reaching past the end of the row"},
        // Over the whole canvas: a draw that follows one left to the paint too.
        {400, 300, MakeRect(0, 0, 300, 400), MakeRect(0, 0, 210, 330), "over the whole canvas, shrunk"},
        {1000, 700, MakeRect(0, 0, 700, 1000), MakeRect(0, 0, 210, 330), "over the whole canvas, shrunk by 3"},
        {400, 300, MakeRect(7, 11, 150, 230), MakeRect(0, 0, 210, 330), "over the whole canvas, enlarged, scrolled"},
        {400, 300, MakeRect(50, 40, 210, 330), MakeRect(0, 0, 210, 330), "over the whole canvas, one to one"},
        {400, 300, MakeRect(200, 300, 150, 150), MakeRect(0, 0, 210, 330), "over the whole canvas, past the edges"},
    };
    for (const auto &c : cases) {
        for (const std::vector<int> &table : tables) {
            engine::BitmapData indexed, rgb;
            indexed.width = rgb.width = c.w;
            indexed.height = rgb.height = c.h;
            indexed.depth = 8;
            rgb.depth = 24;
            indexed.colorTable = table;
            for (int i = 0; i < c.w * c.h; ++i) {
                const uint8_t index = static_cast<uint8_t>((uint32_t(i) * 40503u) >> 7);
                indexed.bits.push_back(index);
                const uint32_t colour = static_cast<uint32_t>(table[index]);
                rgb.bits.insert(rgb.bits.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
            }
            const int bitmaps[2] = {engine::AddBitmap(indexed), engine::AddBitmap(rgb)};
            // The 8-bit bitmap by the plain kernel, by the table kernel, by
            // the table kernel again over its own draw (left to the paint
            // when it covers the canvas), and the 24-bit one (always the
            // plain way) for comparison.
            const char *const names[] = {"plain", "table kernel", "table kernel again", "24-bit"};
            std::vector<QImage> pictures;
            for (int drawn = 0; drawn < 4; ++drawn) {
                const bool table = drawn == 1 || drawn == 2;
                engine::UseDrawKernel(table ? engine::DrawKernel::Table : engine::DrawKernel::Plain);
                const int bitmap = bitmaps[drawn == 3 ? 1 : 0];
                ASSERT_EQ(CanvasClear(panel, MAINP_CANVAS, MakeRect(0, 0, VAL_ENTIRE_OBJECT, VAL_ENTIRE_OBJECT)), 0);
                ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, c.src, c.dst), 0);
                if (drawn == 2) {
                    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, c.src, c.dst), 0);
                }
                pictures.push_back(engine::ui::ControlImage(Control()));
            }
            for (int k = 1; k < 4; ++k) {
                ASSERT_EQ(pictures[k].size(), pictures[0].size());
                for (int y = 0; y < pictures[0].height(); ++y) {
                    for (int x = 0; x < pictures[0].width(); ++x) {
                        ASSERT_EQ(pictures[k].pixel(x, y), pictures[0].pixel(x, y))
                            << c.what << ", table " << (&table - tables.data()) << ", "
                            << names[k] << " at " << x << "," << y;
                    }
                }
            }
            DiscardBitmap(bitmaps[0]);
            DiscardBitmap(bitmaps[1]);
        }
    }
}

TEST_F(Canvas, ADrawLeftToThePaintShowsThePictureItMakes)
{
    if (engine::BestDrawKernel() != engine::DrawKernel::Table) {
        GTEST_SKIP() << "the processor has no byte permutes";
    }
    const int w = 150, h = 100;
    ASSERT_EQ(SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, w), 0);
    ASSERT_EQ(SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_HEIGHT, h), 0);
    ASSERT_EQ(DisplayPanel(panel), 0);
    enginetest::ProcessEvents();
    QWidget *widget = Control().widget;
    ASSERT_NE(widget, nullptr);
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    auto screen = [&] {
        return widget->screen()
            ->grabWindow(widget->window()->winId(), at.x(), at.y(), w, h)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // What the plain kernel makes of a bitmap over the whole canvas.
    const Rect all = MakeRect(0, 0, VAL_ENTIRE_OBJECT, VAL_ENTIRE_OBJECT);
    auto plain = [&](int bitmap) {
        engine::UseDrawKernel(engine::DrawKernel::Plain);
        EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, all, all), 0);
        QImage picture = engine::ui::ControlImage(Control());
        engine::UseDrawKernel(engine::DrawKernel::Table);
        return picture;
    };
    const int first = Indexed(97, 61), second = Indexed(31, 43);
    const QImage firstPicture = plain(first), secondPicture = plain(second);
    ASSERT_NE(firstPicture, secondPicture);
    // A picture that was read is drawn at once; the draw after it, over a
    // picture not used since, is left to the paint, painted straight from
    // the indexes, then made when asked for.
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, second, all, all), 0);
    ASSERT_FALSE(engine::ui::Deferred(Control()));
    enginetest::ProcessEvents();
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, first, all, all), 0);
    ASSERT_TRUE(engine::ui::Deferred(Control()));
    enginetest::ProcessEvents();
    EXPECT_EQ(screen(), firstPicture);
    EXPECT_EQ(Pixel(5, 7), static_cast<int>(firstPicture.pixel(5, 7) & 0xFFFFFF));
    EXPECT_FALSE(engine::ui::Deferred(Control()));
    EXPECT_EQ(engine::ui::ControlImage(Control()), firstPicture);
    // Part of it painted elsewhere: only that part, where it is asked for.
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, second, all, all), 0);  // read before: made
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, second, all, all), 0);
    const QRect part(20, 10, 50, 30);
    const QPoint offset(7, 5);
    QImage target(w + 20, h + 20, QImage::Format_RGB32);
    target.fill(0x123456);
    widget->render(&target, offset, QRegion(part));
    ASSERT_TRUE(engine::ui::Deferred(Control()));  // painted straight from the indexes
    QImage expected(target.size(), QImage::Format_RGB32);
    expected.fill(0x123456);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            expected.setPixel(x - part.left() + offset.x(), y - part.top() + offset.y(), secondPicture.pixel(x, y));
        }
    }
    EXPECT_EQ(target, expected);
    // A draw over part of the canvas makes the picture first.
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, first, MakeRect(0, 0, 1, 1), MakeRect(0, 0, 2, 2)), 0);
    EXPECT_EQ(Pixel(3, 3), static_cast<int>(secondPicture.pixel(3, 3) & 0xFFFFFF));
    EXPECT_EQ(Pixel(1, 1), static_cast<int>(engine::FindBitmap(first)->Pixel(0, 0)));
}

TEST_F(Canvas, ThePictureIsMadeWhenShownOrDrawnNotWhenSized)
{
    // Loaded, sized and shown, never painted: no picture yet, whatever its size.
    EXPECT_TRUE(Control().picture.isNull());
    ASSERT_EQ(SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, 20000), 0);
    ASSERT_EQ(SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_HEIGHT, 20000), 0);
    DisplayPanel(panel);
    EXPECT_TRUE(Control().picture.isNull());
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, 60);
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_HEIGHT, 50);
    EXPECT_TRUE(Control().picture.isNull());
    enginetest::ProcessEvents();  // painted
    EXPECT_EQ(Control().picture.size(), QSize(60, 50));
    // Resized while hidden: the picture keeps its size until drawn.
    HidePanel(panel);
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, 300);
    enginetest::ProcessEvents();
    EXPECT_EQ(Control().picture.size(), QSize(60, 50));
    ASSERT_EQ(CanvasDrawRect(panel, MAINP_CANVAS, MakeRect(0, 0, 2, 2), VAL_DRAW_INTERIOR), 0);
    EXPECT_EQ(Control().picture.size(), QSize(300, 50));
}

TEST_F(Canvas, ResizingKeepsWhatThePictureShowedAndFillsNewAreaWithTheBackgroundOfTheTime)
{
    ASSERT_EQ(SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_PEN_FILL_COLOR, VAL_RED), 0);
    ASSERT_EQ(CanvasDrawRect(panel, MAINP_CANVAS, MakeRect(10, 10, 20, 20), VAL_DRAW_INTERIOR), 0);
    // A blue background that only shrinking sees, a green one for new width,
    // a yellow one for new height.
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_BACKCOLOR, VAL_BLUE);
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, 25);
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_BACKCOLOR, VAL_GREEN);
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, 200);
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_HEIGHT, 20);
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_BACKCOLOR, VAL_YELLOW);
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_HEIGHT, 150);
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_BACKCOLOR, VAL_BLACK);  // no new area
    struct {
        int x, y, color;
    } probes[] = {
        {5, 5, VAL_WHITE},    {15, 15, VAL_RED},    {24, 19, VAL_RED},    {25, 15, VAL_GREEN},
        {199, 0, VAL_GREEN},  {199, 19, VAL_GREEN}, {10, 20, VAL_YELLOW}, {199, 149, VAL_YELLOW},
        {0, 149, VAL_YELLOW},
    };
    for (const auto &p : probes) {
        EXPECT_EQ(Pixel(p.x, p.y), p.color) << p.x << "," << p.y;
    }
    EXPECT_EQ(Control().picture.size(), QSize(200, 150));
    int color = 0;
    EXPECT_EQ(CanvasGetPixel(panel, MAINP_CANVAS, 200, 0, &color), UIE_InvalidValue);
    // Shrunk to nothing and grown again: only background.
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, 0);
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, 30);
    EXPECT_EQ(Pixel(15, 15), VAL_BLACK);
}

TEST_F(Canvas, EntireObjectAndToEdgeCoverTheCanvas)
{
    engine::BitmapData rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.depth = 24;
    rgb.bits = {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
    int bitmap = engine::AddBitmap(rgb);
    Rect all = MakeRect(0, 0, VAL_ENTIRE_OBJECT, VAL_ENTIRE_OBJECT);
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, all, all), 0);
    int width = 0;
    GetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, &width);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000);
    EXPECT_EQ(Pixel(width / 2 - 1, 99), 0xFF0000);
    EXPECT_EQ(Pixel(width / 2, 0), 0x0000FF);
    EXPECT_EQ(Pixel(width - 1, 99), 0x0000FF);
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, MakeRect(0, 1, 1, 1),
                               MakeRect(50, 60, VAL_TO_EDGE, VAL_TO_EDGE)), 0);
    EXPECT_EQ(Pixel(59, 49), 0xFF0000);  // (x, y) just outside the destination
    EXPECT_EQ(Pixel(60, 50), 0x0000FF);
    EXPECT_EQ(Pixel(width - 1, 99), 0x0000FF);
    EXPECT_EQ(Pixel(59, 99), 0xFF0000);
    // Empty rectangles draw nothing and are no error; a stale bitmap is.
    CanvasClear(panel, MAINP_CANVAS, all);
    EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, MakeRect(0, 0, 0, 2), all), 0);
    EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, all, MakeRect(0, 0, 5, 0)), 0);
    EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, MakeRect(0, 2, 1, 3), all), 0);  // wholly outside
    EXPECT_EQ(Pixel(0, 0), VAL_WHITE);
    EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, 987654, all, all), UIE_InvalidBitmap);
    EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_QUIT, bitmap, all, all), UIE_InvalidControl);
}

TEST_F(Canvas, FramesUseThePenColourAndThePictureIsKept)
{
    ASSERT_EQ(SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_PEN_COLOR, 0xFFFF00), 0);
    ASSERT_EQ(CanvasDrawRect(panel, MAINP_CANVAS, MakeRect(5, 6, 10, 20), VAL_DRAW_FRAME), 0);
    EXPECT_EQ(Pixel(6, 5), 0xFFFF00);
    EXPECT_EQ(Pixel(25, 14), 0xFFFF00);
    EXPECT_EQ(Pixel(15, 5), 0xFFFF00);
    EXPECT_EQ(Pixel(6, 10), 0xFFFF00);
    EXPECT_EQ(Pixel(7, 6), VAL_WHITE);   // no fill
    EXPECT_EQ(Pixel(26, 5), VAL_WHITE);  // nothing outside
    EXPECT_EQ(Pixel(6, 15), VAL_WHITE);
    // Growing the canvas keeps what it shows.
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, 200);
    DisplayPanel(panel);
    HidePanel(panel);
    EXPECT_EQ(Pixel(25, 14), 0xFFFF00);
    EXPECT_EQ(Pixel(199, 0), VAL_WHITE);
    int copy = 0;
    ASSERT_EQ(GetCtrlDisplayBitmap(panel, MAINP_CANVAS, 0, &copy), 0);
    const engine::BitmapData *b = engine::FindBitmap(copy);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 200);
    EXPECT_EQ(b->Pixel(25, 14), 0xFFFF00u);
}

}  // namespace

namespace {

TEST_F(Canvas, ClicksAndTheMouseStateAreRelativeToTheControl)
{
    DisplayPanel(panel);
    Log().clear();
    ASSERT_EQ(enginetest::MouseDown(panel, MAINP_CANVAS, 30, 20), 0);
    auto clicks = Only("control", EVENT_LEFT_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].data1, 20);  // vertical, then horizontal
    EXPECT_EQ(clicks[0].data2, 30);
    int x = 0, y = 0, left = 0, right = 1, mods = -1;
    enginetest::MouseMove(panel, MAINP_CANVAS, 150, -5);
    ASSERT_EQ(GetRelativeMouseState(panel, MAINP_CANVAS, &x, &y, &left, &right, &mods), 0);
    EXPECT_EQ(std::vector<int>({x, y, left, right, mods}), std::vector<int>({150, -5, 1, 0, 0}));
    enginetest::MouseUp(panel, MAINP_CANVAS, 150, -5);
    GetRelativeMouseState(panel, MAINP_CANVAS, &x, &y, &left, nullptr, nullptr);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(GetRelativeMouseState(panel, 999, &x, &y, &left, nullptr, nullptr), UIE_InvalidControl);
}

}  // namespace
