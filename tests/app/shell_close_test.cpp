// Closing workspaces and leaving the program: the question, the windows
// that remain, the settings written when the last workspace closes.
#include "shell_fixture.h"

#include <QFile>

#include <algorithm>

namespace {

// There are three ways to close: the Close Workspace and Exit menu items, which act on the current
// workspace, and the window's close box.
enum class Command { CloseWorkspace, Exit, CloseBox };

struct CloseCase {
    const char *name;
    Command command;
    int workspaces;
    int answer;          // to "Are you sure?"
    int questions;       // expected
    int workspacesLeft;  // expected
};

class Closing : public ShellTest, public ::testing::WithParamInterface<CloseCase> {
protected:
    // This is where settings are written under the test's config directory; whether the file
    // exists shows whether they were written.
    std::string RegistryFile() const
    {
        return config.path().toStdString() + "/Kalmio/registry.ini";
    }
};

// Closing one of several workspaces asks nothing and leaves the rest open. Closing the last one,
// or choosing Exit with any number open, asks once. A yes ends the program and closes them all; a
// no leaves all of them open.
TEST_P(Closing, AsksWhenTheProgramWouldEnd)
{
    const CloseCase c = GetParam();
    Start();
    for (int i = 1; i < c.workspaces; ++i) {
        ASSERT_EQ(CreateNewWorkSpace("Untitled Workspace"), 0);
    }
    // The handles are saved first because the workspace list changes as windows close.
    std::vector<int> panels;
    for (int i = 1; i <= c.workspaces; ++i) {
        panels.push_back(Ws(i)->panel);
        // Each window gets its own top, 100 + 10 * i, so the saved top later shows which window
        // closed last.
        SetPanelPos(Ws(i)->panel, 100 + 10 * i, 50 + 10 * i);
    }
    // The close box of the oldest window, which is not the current one
    // when there are several; the commands act on the current one.
    const int closed = c.command == Command::CloseBox ? panels.front() : Ws(currentWorkSpace)->panel;
    // Nothing may be written before the last workspace closes.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(RegistryFile())));
    enginetest::ClearPopupLog();
    // The next confirmation is answered with c.answer, and ProcessEvents then lets the close run
    // through.
    enginetest::AnswerConfirm(c.answer);

    switch (c.command) {
    case Command::CloseWorkspace:
        enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_FILE_CLOSEWORKSPACE);
        break;
    case Command::Exit:
        enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_FILE_EXITAPPLICATION);
        break;
    case Command::CloseBox:
        enginetest::ClosePanelAsUser(closed);
        break;
    }
    enginetest::ProcessEvents();

    int questions = 0;
    // Only confirmations are counted, and each must be the exit question.
    for (const auto &p : enginetest::PopupLog()) {
        if (p.kind == enginetest::PopupKind::Confirm) {
            ++questions;
            EXPECT_EQ(p.title, "Exit");
            EXPECT_EQ(p.text, "Are you sure?");
        }
    }
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(GetNumberOfWorkSpaces(), c.workspacesLeft);
    const std::vector<int> live = enginetest::LivePanels();
    // Of the workspace windows made here, exactly workspacesLeft may still exist, and the closed
    // window must be among those gone.
    const auto alive = std::count_if(panels.begin(), panels.end(), [&](int p) {
        return std::find(live.begin(), live.end(), p) != live.end();
    });
    EXPECT_EQ(alive, c.workspacesLeft);
    if (c.workspacesLeft < c.workspaces) {
        EXPECT_EQ(std::count(live.begin(), live.end(), closed), 0);
    }
    const bool ended = c.workspacesLeft == 0;
    // The program is asked to quit, and the registry file is written, exactly when no workspace
    // remains.
    EXPECT_EQ(enginetest::QuitRequested(), ended ? 1 : 0);
    EXPECT_EQ(QFile::exists(QString::fromStdString(RegistryFile())), ended);
    if (ended) {
        // The geometry of the window that closed last (the newest).
        unsigned top = 0;
        RegReadULong(REGKEY_HKCU, "software\\TWN\\Kalmio\\main", "top", &top, 0);
        EXPECT_EQ(top, static_cast<unsigned>(100 + 10 * c.workspaces));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Closing,
    ::testing::Values(CloseCase{"CloseLastYes", Command::CloseWorkspace, 1, 1, 1, 0},
                      CloseCase{"CloseLastNo", Command::CloseWorkspace, 1, 0, 1, 1},
                      CloseCase{"CloseOneOfTwo", Command::CloseWorkspace, 2, 1, 0, 1},
                      CloseCase{"CloseOneOfThree", Command::CloseWorkspace, 3, 0, 0, 2},
                      CloseCase{"ExitOneYes", Command::Exit, 1, 1, 1, 0},
                      CloseCase{"ExitTwoYes", Command::Exit, 2, 1, 1, 0},
                      CloseCase{"ExitThreeYes", Command::Exit, 3, 1, 1, 0},
                      CloseCase{"ExitThreeNo", Command::Exit, 3, 0, 1, 3},
                      CloseCase{"CloseBoxOneOfTwo", Command::CloseBox, 2, 1, 0, 1},
                      CloseCase{"CloseBoxOneOfThree", Command::CloseBox, 3, 0, 0, 2},
                      CloseCase{"CloseBoxLastYes", Command::CloseBox, 1, 1, 1, 0},
                      CloseCase{"CloseBoxLastNo", Command::CloseBox, 1, 0, 1, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Removing the middle workspace closes up the list, so C becomes number 2, and makes the first
// workspace current with its image a1. An unknown panel is refused with -1, with no change to the
// count and no quit.
TEST_F(ShellTest, ClosingANewerWorkspaceMakesTheFirstOneCurrent)
{
    Start();
    const int a1 = AddImageWindow("a1");
    ASSERT_EQ(CreateNewWorkSpace("B"), 0);
    AddImageWindow("b1");
    ASSERT_EQ(CreateNewWorkSpace("C"), 0);
    const int wsA = Ws(1)->panel;
    const int wsC = Ws(3)->panel;
    EXPECT_EQ(CloseWorkSpace(Ws(2)->panel), 0);
    EXPECT_EQ(GetNumberOfWorkSpaces(), 2);
    EXPECT_EQ(currentWorkSpace, 1);
    EXPECT_EQ(Ws(1)->panel, wsA);
    EXPECT_EQ(Ws(2)->panel, wsC);
    ASSERT_NE(GetCurrentImageSpace(), nullptr);
    EXPECT_EQ(GetCurrentImageSpace()->panel, a1);
    EXPECT_EQ(CloseWorkSpace(99999), -1);
    EXPECT_EQ(GetNumberOfWorkSpaces(), 2);
    EXPECT_EQ(enginetest::QuitRequested(), 0);
}

// Closing a workspace discards its image windows and its overview panel.
TEST_F(ShellTest, ClosingAWorkspaceTakesItsImageWindowsWithIt)
{
    Start();
    ASSERT_EQ(CreateNewWorkSpace("B"), 0);
    const int b1 = AddImageWindow("b1");
    const int b2 = AddImageWindow("b2");
    const int overview = Ws(2)->overviewPanel;
    EXPECT_EQ(CloseWorkSpace(Ws(2)->panel), 0);
    const std::vector<int> live = enginetest::LivePanels();
    for (int p : {b1, b2, overview}) {
        EXPECT_EQ(std::count(live.begin(), live.end(), p), 0) << p;
    }
}

// Closing the focused image makes the other one current and keeps the overview shown. Closing the
// last one also hides the overview, clears its flag and unticks its menu item, and neither image
// window remains.
TEST_F(ShellTest, CloseFileRemovesTheCurrentImageAndHidesTheOverviewWithTheLast)
{
    Start();
    const int a1 = AddImageWindow("a1");
    const int a2 = AddImageWindow("a2");
    WorkSpace *ws = Ws(1);
    ws->overviewShown = 1;
    DisplayPanel(ws->overviewPanel);
    SetMenuBarAttribute(Bar(1), MAINMENU_OPTIONS_OVERVIEW, ATTR_CHECKED, 1);

    enginetest::Focus(a2);
    enginetest::ChooseMenuItem(Bar(1), MAINMENU_FILE_CLOSEIMAGE);
    enginetest::ProcessEvents();
    EXPECT_EQ(ws->nImageSpaces, 1);
    EXPECT_EQ(GetCurrentImageSpace()->panel, a1);
    EXPECT_EQ(ws->overviewShown, 1);

    enginetest::Focus(a1);
    enginetest::ChooseMenuItem(Bar(1), MAINMENU_FILE_CLOSEIMAGE);
    enginetest::ProcessEvents();
    EXPECT_EQ(ws->nImageSpaces, 0);
    EXPECT_EQ(GetCurrentImageSpace(), nullptr);
    EXPECT_EQ(ws->overviewShown, 0);
    EXPECT_EQ(Attr(ws->overviewPanel, ATTR_VISIBLE), 0);
    int checked = -1;
    GetMenuBarAttribute(Bar(1), MAINMENU_OPTIONS_OVERVIEW, ATTR_CHECKED, &checked);
    EXPECT_EQ(checked, 0);
    const std::vector<int> live = enginetest::LivePanels();
    EXPECT_EQ(std::count(live.begin(), live.end(), a1) + std::count(live.begin(), live.end(), a2),
              0);
}

// Before Start there is no workspace, so adding, removing and saving image records all fail with
// -1.
TEST_F(ShellTest, ImageRecordsAreRefusedWithoutAWorkspace)
{
    InitialiseWorkSpaceControl();
    InitialiseImageSpaceControl();
    ImageSpace record{};
    EXPECT_EQ(AddNewImageSpaceToCurrentWorkSpace(&record), -1);
    EXPECT_EQ(RemoveCurrentImageSpaceFromWorkSpace(), -1);
    EXPECT_EQ(SaveAllImageSpacesInWorkSpace(), -1);
    Start();
    // After Start, a null record is still refused.
    EXPECT_EQ(AddNewImageSpaceToCurrentWorkSpace(nullptr), -1);
    // Nothing to remove leaves the count as it is.
    EXPECT_EQ(RemoveCurrentImageSpaceFromWorkSpace(), -1);
    EXPECT_EQ(Ws(1)->nImageSpaces, 0);
    record.currentBitmap = 7;
    record.panel = NewPanel(Ws(1)->panel, "i", 0, 0, 50, 50);
    // Adding returns the new record's index, 1, which becomes current. The record in the list
    // reads currentBitmap 0, not the 7 set here.
    EXPECT_EQ(AddNewImageSpaceToCurrentWorkSpace(&record), 1);
    EXPECT_EQ(static_cast<ImageSpace *>(ListGetPtrToItem(Ws(1)->imageSpaces, 1))->currentBitmap,
              0);
    EXPECT_EQ(GetCurrentImageSpaceIndex(), 1);
}

}  // namespace
