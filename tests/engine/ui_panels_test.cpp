// Panels: handles, attributes, callbacks, focus, popups, discarding.
#include "ui_support.h"

#include <cstdlib>
#include <cstring>

namespace {

using enginetest::kNotDelivered;

class Panels : public UiTest {
protected:
    int Load(int id, int parent = 0) { return LoadPanel(parent, "ui_test.uir", id); }
};

TEST_F(Panels, LoadsEveryPanelOfTheResourceFile)
{
    for (int id : std::initializer_list<int>{MAINP, KINDS, DIALOG, CHILD}) {
        int p = Load(id);
        EXPECT_GT(p, 0) << id;
    }
    EXPECT_EQ(enginetest::LivePanels().size(), 4u);
}

TEST_F(Panels, StaleHandlesGiveErrorsAndAreNeverReused)
{
    int p = Load(MAINP);
    int bar = GetPanelMenuBar(p);
    ASSERT_GT(bar, 0);
    ASSERT_EQ(DiscardPanel(p), 0);
    Log().clear();
    int v = 0;
    char text[256];
    struct {
        const char *what;
        int result;
    } cases[] = {
        {"DisplayPanel", DisplayPanel(p)},
        {"HidePanel", HidePanel(p)},
        {"DiscardPanel", DiscardPanel(p)},
        {"SetActivePanel", SetActivePanel(p)},
        {"InstallPopup", InstallPopup(p)},
        {"SetPanelPos", SetPanelPos(p, 1, 1)},
        {"SetPanelSize", SetPanelSize(p, 10, 10)},
        {"SetPanelAttribute", SetPanelAttribute(p, ATTR_TOP, 5)},
        {"GetPanelAttribute", GetPanelAttribute(p, ATTR_TOP, &v)},
        {"GetPanelAttribute title", GetPanelAttribute(p, ATTR_TITLE, text)},
        {"GetPanelMenuBar", GetPanelMenuBar(p)},
        {"SetCtrlVal", SetCtrlVal(p, MAINP_QUIT, 1)},
        {"GetCtrlAttribute", GetCtrlAttribute(p, MAINP_QUIT, ATTR_VISIBLE, &v)},
        {"NewCtrl", NewCtrl(p, CTRL_GRAPH, "", 0, 0)},
        {"SetMenuBarAttribute", SetMenuBarAttribute(bar, TESTMENU_FILE_NEW, ATTR_DIMMED, 1)},
        {"GetMenuBarAttribute", GetMenuBarAttribute(bar, TESTMENU_FILE_NEW, ATTR_DIMMED, &v)},
        {"SetActivePanel(-1)", SetActivePanel(-1)},
        {"DisplayPanel(0)", DisplayPanel(0)},
    };
    for (const auto &c : cases) {
        EXPECT_LT(c.result, 0) << c.what;
    }
    int again = Load(MAINP);
    EXPECT_GT(again, p);
    EXPECT_NE(GetPanelMenuBar(again), bar);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Panels, AttributesReadBackAndTitlesAreCutToTheBuffer)
{
    int p = Load(MAINP);
    int dialog = Load(DIALOG);
    struct {
        int attribute, value;
    } sets[] = {{ATTR_TOP, 55}, {ATTR_LEFT, 66}, {ATTR_WIDTH, 321}, {ATTR_HEIGHT, 234},
                {ATTR_HSCROLL_OFFSET, 0}, {615, 0}, {622, 1}, {551, 7}};
    for (const auto &s : sets) {
        ASSERT_EQ(SetPanelAttribute(p, s.attribute, s.value), 0) << s.attribute;
        int v = -1;
        ASSERT_EQ(GetPanelAttribute(p, s.attribute, &v), 0);
        EXPECT_EQ(v, s.value) << s.attribute;
    }
    int menu = 0, frame = 0, title = 0, margin = 0;
    GetPanelAttribute(p, ATTR_MENU_HEIGHT, &menu);
    GetPanelAttribute(p, ATTR_FRAME_THICKNESS, &frame);
    GetPanelAttribute(p, ATTR_TITLEBAR_THICKNESS, &title);
    GetPanelAttribute(p, ATTR_PANEL_MARGIN, &margin);
    EXPECT_GT(menu, 0);
    EXPECT_GT(frame, 0);
    EXPECT_GT(title, 0);
    EXPECT_GE(margin, 0);
    int dialogMenu = -1;
    GetPanelAttribute(dialog, ATTR_MENU_HEIGHT, &dialogMenu);
    EXPECT_EQ(dialogMenu, 0);

    std::string longTitle(300, 'k');
    ASSERT_EQ(SetPanelAttribute(p, ATTR_TITLE, longTitle.c_str()), 0);
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(GetPanelAttribute(p, ATTR_TITLE, buffer), 0);
    EXPECT_EQ(std::strlen(buffer), 255u);
    EXPECT_EQ(buffer[256], 'x');

    EXPECT_EQ(SetPanelAttribute(p, ATTR_FRAME_THICKNESS, 9), UIE_InvalidAttribute);
    EXPECT_EQ(SetPanelAttribute(p, ATTR_WIDTH, -1), UIE_InvalidValue);
    EXPECT_EQ(SetPanelAttribute(p, ATTR_WINDOW_ZOOM, 7), UIE_InvalidValue);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Panels, ZoomReturnsToTheGeometryBeforeIt)
{
    int ws = Load(MAINP);
    int child = Load(CHILD, ws);
    for (int p : {ws, child}) {
        SetPanelPos(p, 70, 20);
        SetPanelSize(p, 150, 200);
        ASSERT_EQ(SetPanelAttribute(p, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE), 0);
        ASSERT_EQ(SetPanelAttribute(p, ATTR_WINDOW_ZOOM, VAL_NO_ZOOM), 0);
        int top = 0, left = 0, h = 0, w = 0, zoom = -1;
        GetPanelAttribute(p, ATTR_TOP, &top);
        GetPanelAttribute(p, ATTR_LEFT, &left);
        GetPanelAttribute(p, ATTR_HEIGHT, &h);
        GetPanelAttribute(p, ATTR_WIDTH, &w);
        GetPanelAttribute(p, ATTR_WINDOW_ZOOM, &zoom);
        EXPECT_EQ(std::vector<int>({top, left, h, w, zoom}), std::vector<int>({70, 20, 150, 200, VAL_NO_ZOOM}));
    }
}

TEST_F(Panels, UserMovesResizesAndClosesReachThePanelCallback)
{
    int ws = Load(MAINP);
    int child = Load(CHILD, ws);
    DisplayPanel(ws);
    DisplayPanel(child);
    for (int p : {ws, child}) {
        Log().clear();
        ASSERT_EQ(enginetest::ResizePanelAsUser(p, 120, 180), 0);
        ASSERT_EQ(enginetest::MovePanelAsUser(p, 90, 40), 0);
        ASSERT_EQ(enginetest::ClosePanelAsUser(p), 0);
        auto events = Only("panel");
        std::vector<int> kinds;
        for (const auto &e : events) {
            if (e.event != EVENT_GOT_FOCUS) kinds.push_back(e.event);
        }
        EXPECT_EQ(kinds, std::vector<int>({EVENT_PANEL_SIZE, EVENT_PANEL_MOVE, EVENT_CLOSE})) << p;
        int h = 0, w = 0, top = 0, left = 0;
        GetPanelAttribute(p, ATTR_HEIGHT, &h);
        GetPanelAttribute(p, ATTR_WIDTH, &w);
        GetPanelAttribute(p, ATTR_TOP, &top);
        GetPanelAttribute(p, ATTR_LEFT, &left);
        EXPECT_EQ(std::vector<int>({h, w, top, left}), std::vector<int>({120, 180, 90, 40})) << p;
    }
    // Changes made by the program are not reported.
    Log().clear();
    SetPanelSize(child, 50, 60);
    SetPanelPos(child, 30, 30);
    SetPanelAttribute(ws, ATTR_WIDTH, 500);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Panels, CloseBoxCommitsTheHiddenCloseControl)
{
    int p = Load(MAINP);
    DisplayPanel(p);
    ASSERT_EQ(SetPanelAttribute(p, ATTR_CLOSE_CTRL, MAINP_QUIT), 0);
    Log().clear();
    enginetest::ClosePanelAsUser(p);
    auto commits = Only("control", EVENT_COMMIT);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].id, MAINP_QUIT);
}

TEST_F(Panels, DroppedFilesArriveAsAListTheReceiverFrees)
{
    int p = Load(MAINP);
    std::vector<std::string> names;
    InstallPanelCallback(
        p,
        [](int, int event, void *data, int d1, int d2) {
            if (event == EVENT_FILESDROPPED) {
                char **list = DroppedFileList(d1, d2);
                auto *out = static_cast<std::vector<std::string> *>(data);
                for (char **n = list; *n; ++n) {
                    out->push_back(*n);
                    std::free(*n);
                }
                std::free(list);
            }
            return 0;
        },
        &names);
    EXPECT_EQ(enginetest::DropFiles(p, {"/tmp/a.ics", "/tmp/b c.ics"}), kNotDelivered);
    ASSERT_EQ(EnableDragAndDrop(p), 0);
    ASSERT_EQ(enginetest::DropFiles(p, {"/tmp/a.ics", "/tmp/b c.ics"}), 0);
    EXPECT_EQ(names, std::vector<std::string>({"/tmp/a.ics", "/tmp/b c.ics"}));
}

TEST_F(Panels, FocusGoesToTheMainCallbackBeforeThePanelsAndControlsOwn)
{
    int p = Load(KINDS);
    int other = Load(DIALOG);
    DisplayPanel(p);
    DisplayPanel(other);
    InstallMainCallback(OnMain, nullptr, 0);
    ASSERT_EQ(enginetest::Focus(other), 0);
    Log().clear();
    ASSERT_EQ(enginetest::Focus(p, KINDS_NUMERIC), 0);
    std::vector<Received> expected = {
        {"main", p, 0, EVENT_GOT_FOCUS, 0, 0},
        {"panel", p, 0, EVENT_GOT_FOCUS, 0, 0},
        {"main", p, KINDS_NUMERIC, EVENT_GOT_FOCUS, 0, 0},
        {"control", p, KINDS_NUMERIC, EVENT_GOT_FOCUS, 0, 0},
    };
    EXPECT_EQ(Log(), expected);
    // Focus that does not move sends nothing.
    Log().clear();
    enginetest::Focus(p, KINDS_NUMERIC);
    SetActivePanel(p);
    EXPECT_TRUE(Only("main").empty());
    EXPECT_EQ(GetActivePanel(), p);
}

TEST_F(Panels, SetActivePanelOnAChildGivesItTheFocus)
{
    int ws = Load(MAINP);
    int child = Load(CHILD, ws);
    DisplayPanel(ws);
    DisplayPanel(child);
    InstallMainCallback(OnMain, nullptr, 0);
    SetActivePanel(ws);
    Log().clear();
    ASSERT_EQ(SetActivePanel(child), 0);
    auto main = Only("main", EVENT_GOT_FOCUS);
    ASSERT_FALSE(main.empty());
    EXPECT_EQ(main[0].handle, child);
    EXPECT_EQ(GetActivePanel(), child);
}

TEST_F(Panels, PopupReturnsAtOnceAndHoldsTheInputUntilRemoved)
{
    int ws = Load(KINDS);
    int dialog = Load(DIALOG);
    DisplayPanel(ws);
    ASSERT_EQ(InstallPopup(dialog), 0);
    int visible = 0;
    GetPanelAttribute(dialog, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    Log().clear();
    EXPECT_EQ(enginetest::Commit(ws, KINDS_BUTTON), kNotDelivered);
    EXPECT_EQ(enginetest::Focus(ws), kNotDelivered);
    EXPECT_TRUE(Only("control").empty());
    EXPECT_EQ(enginetest::Commit(dialog, DIALOG_OK), 0);
    EXPECT_EQ(Only("control", EVENT_COMMIT).size(), 1u);
    ASSERT_EQ(RemovePopup(0), 0);
    EXPECT_EQ(RemovePopup(0), UIE_NoPopup);
    EXPECT_EQ(enginetest::Commit(ws, KINDS_BUTTON), 0);
    GetPanelAttribute(dialog, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
}

TEST_F(Panels, DiscardingAPanelDiscardsItsChildrenAndTellsTheirControls)
{
    int ws = Load(MAINP);
    int child = Load(CHILD, ws);
    int grandchild = Load(CHILD, child);
    ASSERT_EQ(DiscardPanel(ws), 0);
    auto discards = Only("control", EVENT_DISCARD);
    std::vector<std::pair<int, int>> got;
    for (const auto &d : discards) got.emplace_back(d.handle, d.id);
    std::vector<std::pair<int, int>> expected = {
        {grandchild, CHILD_CANVAS}, {child, CHILD_CANVAS}, {ws, MAINP_QUIT}, {ws, MAINP_CANVAS}};
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(enginetest::LivePanels().empty());
    EXPECT_EQ(DisplayPanel(grandchild), UIE_InvalidPanel);
}

TEST_F(Panels, DiscardingAPanelFromItsOwnCallbacksIsSafe)
{
    int p = Load(KINDS);
    DisplayPanel(p);
    DuringNextCallback([p] { EXPECT_EQ(DiscardPanel(p), 0); });
    ASSERT_EQ(enginetest::Commit(p, KINDS_BUTTON), 0);
    enginetest::ProcessEvents();
    EXPECT_EQ(DisplayPanel(p), UIE_InvalidPanel);

    int q = Load(KINDS);
    DisplayPanel(q);
    Log().clear();
    DuringNextCallback([q] { DiscardPanel(q); });
    // The first event of the press is the left click; the panel is gone before the selection.
    enginetest::SelectRingIndexAsUser(q, KINDS_RING, 2);
    enginetest::ProcessEvents();
    EXPECT_TRUE(enginetest::LivePanels().empty());
    EXPECT_TRUE(Only("control", EVENT_COMMIT).empty());
}

}  // namespace
