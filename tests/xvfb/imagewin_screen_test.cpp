// The program on a real display opens a real ICS file through Open ICS
// File: the screen shows the canvas of its image window exactly as the
// canvas's own picture (which the offscreen tests check against the data),
// and the first plane is what that picture holds.
#include "HYB_Panel.h"
#include "ImageSpace.h"
#include "Kalmio.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "WorkSpace.h"

#include "internal/ui.h"
#include "testhooks.h"
#include "userint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <string>

namespace {

struct Seen {
    bool opened = false;
    int width = 0, height = 0;
    int screenMismatches = -1;
    int planeMismatches = -1;
    std::string firstMismatch;
};
Seen gSeen;

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Runs inside the program's event loop, as a user would act.
void OpenAndLook(void *)
{
    WorkSpace *ws = GetCurrentWorkSpace();
    const std::string file = std::string(KALMIO_REALDATA_DIR) + "/ics/chromo3d.ics";
    enginetest::AnswerFileSelect(file, 1);
    enginetest::ChooseMenuItem(GetPanelMenuBar(ws->panel), MAINMENU_FILE_OPENIMAGE);
    ImageSpace *is = GetCurrentImageSpace();
    if (is && ws->nImageSpaces == 1) {
        gSeen.opened = true;
        const engine::ui::Control *canvas = engine::ui::FindControl(is->panel, HYB_PANEL_CANVAS);
        QWidget *widget = canvas ? canvas->widget.data() : nullptr;
        QWidget *window = widget ? widget->window() : nullptr;
        QElapsedTimer wait;
        wait.start();
        while (window && !(window->windowHandle() && window->windowHandle()->isExposed()) &&
               wait.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        Settle();
        if (widget && window) {
            const int w = canvas->width;
            const int h = canvas->height;
            gSeen.width = w;
            gSeen.height = h;
            const QPoint at = widget->mapTo(window, QPoint(0, 0));
            QImage shot = window->screen()
                              ->grabWindow(window->winId(), at.x(), at.y(), w, h)
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
            if (const char *keep = std::getenv("KALMIO_SCREENSHOT")) {
                window->screen()->grabWindow(window->winId()).save(QString::fromUtf8(keep));
            }
            // The screen against the canvas's picture, and the picture
            // against the first plane through the display range (at zoom 1
            // each canvas pixel is one image pixel, grey through the table).
            const auto *plane = static_cast<const unsigned char *>(GetCurrent2DImageDataPtr(&is->data));
            gSeen.screenMismatches = shot.width() == w && shot.height() == h ? 0 : w * h;
            gSeen.planeMismatches = 0;
            for (int y = 0; y < h && shot.width() == w; ++y) {
                for (int x = 0; x < w; ++x) {
                    int colour = -1;
                    CanvasGetPixel(is->panel, HYB_PANEL_CANVAS, x, y, &colour);
                    const int screen = static_cast<int>(shot.pixel(x, y) & 0xFFFFFF);
                    if (screen != colour && gSeen.screenMismatches++ == 0) {
                        gSeen.firstMismatch = std::to_string(x) + "," + std::to_string(y);
                    }
                    gSeen.planeMismatches += colour != plane[y * w + x] * 0x010101;
                }
            }
        }
    }
    enginetest::AnswerConfirm(1);
    enginetest::ChooseMenuItem(GetPanelMenuBar(ws->panel), MAINMENU_FILE_EXITAPPLICATION);
}

TEST(ImageWindowOnScreen, ShowsTheFirstPlaneOfARealFile)
{
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    enginetest::Init();
    PostDeferredCall(OpenAndLook, nullptr);
    char name[] = "kalmio";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(KalmioMain(1, argv), 0);
    EXPECT_TRUE(gSeen.opened);
    EXPECT_EQ(gSeen.width, 160);
    EXPECT_EQ(gSeen.height, 140);
    EXPECT_EQ(gSeen.screenMismatches, 0) << "first at " << gSeen.firstMismatch;
    EXPECT_EQ(gSeen.planeMismatches, 0);
    enginetest::Reset();
}

}  // namespace
