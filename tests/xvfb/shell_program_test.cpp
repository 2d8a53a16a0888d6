// The program on a real display: its first window, a second one by Ctrl+N,
// and File > Exit answered with Yes.
#include "Kalmio.h"
#include "Kalmio_ui.h"
#include "WorkSpace.h"

#include "testhooks.h"
#include "userint.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdlib>
#include <string>

namespace {

// Results recorded inside the event loop and checked by the test after KalmioMain returns.
struct Seen {
    std::string firstTitle;
    bool realWindow = false;
    int afterCtrlN = 0;
    int exitQuestions = 0;
};
Seen gSeen;

// Counts visible top-level windows whose title starts with prefix; rfind(prefix, 0) == 0 is the
// starts-with test.
int PanelTitleCount(const std::string &prefix)
{
    int n = 0;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        n += w->isVisible() && w->title().toStdString().rfind(prefix, 0) == 0;
    }
    return n;
}

// Runs inside the program's event loop, as a user would act.
void UseTheProgram(void *)
{
    WorkSpace *ws = GetCurrentWorkSpace();
    char title[256] = "";
    GetPanelAttribute(ws->panel, ATTR_TITLE, title);
    gSeen.firstTitle = title;
    // Set only when a visible native window, with a nonzero winId, carries the workspace panel's
    // exact title.
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible() && w->title() == QString::fromUtf8(title) && w->winId() != 0) {
            gSeen.realWindow = true;
        }
    }
    enginetest::Focus(ws->panel);
    enginetest::PressShortcut(ws->panel, VAL_MENUKEY_MODIFIER | 'N');
    enginetest::ProcessEvents();
    gSeen.afterCtrlN = PanelTitleCount("Untitled Workspace - ICS Kalmio (version 1.1)");
    // Queued before Exit so its confirmation is answered Yes, and the log is cleared so only
    // popups raised by Exit are counted.
    enginetest::AnswerConfirm(1);
    enginetest::ClearPopupLog();
    // Read again rather than reusing ws, so the Exit menu is that of the workspace current after
    // Ctrl+N.
    const WorkSpace *current = GetCurrentWorkSpace();
    enginetest::ChooseMenuItem(GetPanelMenuBar(current->panel), MAINMENU_FILE_EXITAPPLICATION);
    for (const auto &p : enginetest::PopupLog()) {
        gSeen.exitQuestions += p.kind == enginetest::PopupKind::Confirm && p.text == "Are you sure?";
    }
}

TEST(ShellProgram, OpensItsWindowMakesASecondAndExits)
{
    QTemporaryDir config;
    // Settings are read and written in a fresh folder that is removed when config leaves scope.
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    enginetest::Init();
    // The call runs once the program's event loop starts; KalmioMain returns only after Exit.
    PostDeferredCall(UseTheProgram, nullptr);
    char name[] = "kalmio";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(KalmioMain(1, argv), 0);
    EXPECT_EQ(gSeen.firstTitle.rfind("Untitled Workspace - ICS Kalmio (version 1.1)     [", 0),
              0u)
        << gSeen.firstTitle;
    EXPECT_TRUE(gSeen.realWindow);
    EXPECT_EQ(gSeen.afterCtrlN, 2);
    EXPECT_EQ(gSeen.exitQuestions, 1);
    EXPECT_EQ(GetNumberOfWorkSpaces(), 0);
    EXPECT_EQ(PanelTitleCount("Untitled Workspace"), 0);
    enginetest::Reset();
}

}  // namespace
