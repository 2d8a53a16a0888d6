// Edit > Copy on a real display: the plane on display goes to the desktop's
// clipboard as a picture, read back here through the clipboard and compared
// pixel by pixel with the plane of a real file.
#include "ImageSpace.h"
#include "Kalmio.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "WorkSpace.h"

#include "testhooks.h"
#include "userint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

struct Seen {
    bool opened = false;
    int width = 0, height = 0;
    int mismatches = -1;
};
Seen gSeen;

void CopyAndRead(void *)
{
    WorkSpace *ws = GetCurrentWorkSpace();
    const std::string file = std::string(KALMIO_REALDATA_DIR) + "/ics/chromo3d.ics";
    enginetest::AnswerFileSelect(file, 1);
    enginetest::ChooseMenuItem(GetPanelMenuBar(ws->panel), MAINMENU_FILE_OPENIMAGE);
    const ImageSpace *is = GetCurrentImageSpace();
    if (is && ws->nImageSpaces == 1) {
        gSeen.opened = true;
        QApplication::clipboard()->clear();
        enginetest::ChooseMenuItem(GetPanelMenuBar(ws->panel), MAINMENU_EDIT_COPY);
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const QImage image =
            QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        gSeen.width = image.width();
        gSeen.height = image.height();
        // 8-bit data shows each value as its own grey through the grey table.
        const auto *plane =
            static_cast<const unsigned char *>(GetCurrent2DImageDataPtr(&is->data));
        const int w = is->data.dims[0];
        const int h = is->data.dims[1];
        gSeen.mismatches = image.width() == w && image.height() == h ? 0 : w * h;
        for (int y = 0; y < h && image.width() == w; ++y) {
            for (int x = 0; x < w; ++x) {
                const int pixel = static_cast<int>(image.pixel(x, y) & 0xFFFFFF);
                gSeen.mismatches += pixel != plane[y * w + x] * 0x010101;
            }
        }
    }
    enginetest::AnswerConfirm(1);
    enginetest::ChooseMenuItem(GetPanelMenuBar(ws->panel), MAINMENU_FILE_EXITAPPLICATION);
}

TEST(ClipboardOnScreen, CopyPutsThePlaneOnTheDesktopClipboard)
{
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    enginetest::Init();
    PostDeferredCall(CopyAndRead, nullptr);
    char name[] = "kalmio";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(KalmioMain(1, argv), 0);
    EXPECT_TRUE(gSeen.opened);
    EXPECT_EQ(gSeen.width, 160);
    EXPECT_EQ(gSeen.height, 140);
    EXPECT_EQ(gSeen.mismatches, 0);
    enginetest::Reset();
}

}  // namespace
