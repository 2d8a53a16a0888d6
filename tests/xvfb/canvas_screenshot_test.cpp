// A bitmap drawn stretched on the canvas of a real window is what the
// screen shows, pixel for pixel.
#include "internal/bitmaps.h"
#include "testhooks.h"
#include "userint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Returns the first visible top-level widget whose title matches exactly, or nullptr when none
// does, for example before DisplayPanel has shown the panel.
QWidget *WindowTitled(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == title && w->isVisible()) return w;
    }
    return nullptr;
}

TEST(CanvasOnScreen, ShowsTheStretchedBitmapExactly)
{
    enginetest::Init();
    // The same top and left become the grab offset below, so the grabbed rectangle is the canvas
    // measured from the window's origin.
    const int top = 12, left = 9, height = 80, width = 110;
    int panel = NewPanel(0, "Canvas screenshot", 60, 60, 120, 140);
    ASSERT_GT(panel, 0);
    int canvas = NewCtrl(panel, CTRL_CANVAS, "", top, left);
    ASSERT_GT(canvas, 0);
    SetCtrlAttribute(panel, canvas, ATTR_HEIGHT, height);
    SetCtrlAttribute(panel, canvas, ATTR_WIDTH, width);

    engine::BitmapData b;
    b.width = 7;
    b.height = 5;
    b.depth = 8;
    b.colorTable.resize(256);
    // Every entry differs because its blue is 255 - i, so a wrong index shows as a wrong colour;
    // index 1 gives 0x255BFE.
    for (int i = 0; i < 256; ++i) b.colorTable[i] = ((i * 37) & 0xFF) << 16 | ((i * 91) & 0xFF) << 8 | (255 - i);
    // Indices run 0, 5, ..., 170 over the 35 pixels, so none wraps and each source pixel has its
    // own colour.
    for (int i = 0; i < b.width * b.height; ++i) b.bits.push_back(static_cast<uint8_t>(i * 5));
    int bitmap = engine::AddBitmap(b);
    Rect all = MakeRect(0, 0, VAL_ENTIRE_OBJECT, VAL_ENTIRE_OBJECT);
    ASSERT_EQ(CanvasDrawBitmap(panel, canvas, bitmap, all, all), 0);
    ASSERT_EQ(DisplayPanel(panel), 0);

    QWidget *window = WindowTitled("Canvas screenshot");
    ASSERT_NE(window, nullptr);
    QElapsedTimer wait;
    wait.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && wait.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Let the first paint reach the screen.
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QScreen *screen = window->screen();
    ASSERT_NE(screen, nullptr);
    // Converted to RGB32 so pixel() returns 0xAARRGGBB, and masking with 0xFFFFFF leaves the same
    // layout as the colour table entries.
    QImage shot = screen->grabWindow(window->winId(), left, top, width, height).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.width(), width);
    ASSERT_EQ(shot.height(), height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Nearest-neighbour mapping from each screen pixel's centre: 7 columns over 110, so x
            // = 15 gives floor(15.5 * 7 / 110) = 0 and x = 16 gives 1.
            int sx = static_cast<int>(std::floor((x + 0.5) * b.width / width));
            int sy = static_cast<int>(std::floor((y + 0.5) * b.height / height));
            uint32_t expected = static_cast<uint32_t>(b.colorTable[b.bits[sy * b.width + sx]]) & 0xFFFFFF;
            uint32_t got = shot.pixel(x, y) & 0xFFFFFF;
            // Every mismatch is counted, but only the first five are reported.
            if (got != expected && wrong++ < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " instead of " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    enginetest::Reset();
}

}  // namespace
