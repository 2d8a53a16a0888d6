// Panels: handles, attributes, callbacks, focus, popups, discarding.
#include "ui_support.h"

#include "toolbar.h"
#include "internal/services.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace {

using enginetest::kNotDelivered;

// Loads a panel from the test resource. Parent 0 makes a top-level panel, and a panel handle makes
// a child of that panel.
class Panels : public UiTest {
protected:
    int Load(int id, int parent = 0) { return LoadPanel(parent, "ui_test.uir", id); }
};

TEST_F(Panels, LoadsEveryPanelOfTheResourceFile)
{
    // Each panel id in the resource loads, and all four panels stay live.
    for (int id : std::initializer_list<int>{MAINP, KINDS, DIALOG, CHILD}) {
        int p = Load(id);
        EXPECT_GT(p, 0) << id;
    }
    EXPECT_EQ(enginetest::LivePanels().size(), 4u);
}

TEST_F(Panels, StaleHandlesGiveErrorsAndAreNeverReused)
{
    // The bar handle is taken before the discard, so the calls below can try it once it belongs to
    // a discarded panel.
    int p = Load(MAINP);
    int bar = GetPanelMenuBar(p);
    ASSERT_GT(bar, 0);
    ASSERT_EQ(DiscardPanel(p), 0);
    Log().clear();
    int v = 0;
    char text[256];
    // The results are computed in the array's braced initializer, which C++ evaluates left to
    // right, so each call runs once in the listed order.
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
        // Every call on the stale handles, and on the handles -1 and 0, fails with a negative
        // code.
        EXPECT_LT(c.result, 0) << c.what;
    }
    // A new load gets a larger handle and a new bar, and none of the failed calls logged a
    // callback.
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
    // Each settable attribute is written and then read back unchanged.
    for (const auto &s : sets) {
        ASSERT_EQ(SetPanelAttribute(p, s.attribute, s.value), 0) << s.attribute;
        int v = -1;
        ASSERT_EQ(GetPanelAttribute(p, s.attribute, &v), 0);
        EXPECT_EQ(v, s.value) << s.attribute;
    }
    // These sizes are measured by the engine: MAINP reports a positive menu height, frame and
    // title bar, while DIALOG reports a menu height of 0.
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

    // The 300-character title is stored, but reading it gives at most 255 characters plus the
    // terminator, so byte 256 of the x-filled buffer is untouched.
    std::string longTitle(300, 'k');
    ASSERT_EQ(SetPanelAttribute(p, ATTR_TITLE, longTitle.c_str()), 0);
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(GetPanelAttribute(p, ATTR_TITLE, buffer), 0);
    EXPECT_EQ(std::strlen(buffer), 255u);
    EXPECT_EQ(buffer[256], 'x');

    // A measured attribute cannot be set (UIE_InvalidAttribute), a negative width and zoom 7 give
    // UIE_InvalidValue, and none of these calls logs a callback.
    EXPECT_EQ(SetPanelAttribute(p, ATTR_FRAME_THICKNESS, 9), UIE_InvalidAttribute);
    EXPECT_EQ(SetPanelAttribute(p, ATTR_WIDTH, -1), UIE_InvalidValue);
    EXPECT_EQ(SetPanelAttribute(p, ATTR_WINDOW_ZOOM, 7), UIE_InvalidValue);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Panels, ZoomReturnsToTheGeometryBeforeIt)
{
    int ws = Load(MAINP);
    int child = Load(CHILD, ws);
    // Both a top-level panel and a child are checked. SetPanelPos takes top then left, and
    // SetPanelSize takes height then width, so the expected values are 70, 20, 150, 200 and no
    // zoom.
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
        // Each user action sends one panel event, in the order size, move, close, and leaves the
        // new geometry readable. Focus events are dropped from the comparison.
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
    // With ATTR_CLOSE_CTRL set, the close box commits MAINP_QUIT exactly once.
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
    // The callback gets the list through DroppedFileList. It reads names until a null entry, then
    // frees each name and the list itself with free.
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
    // Before EnableDragAndDrop, the drop is not delivered. After it, the names arrive whole and in
    // order, including the one with a space.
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
    // Focusing the other panel first makes the later focus a real move, so focus events are sent.
    ASSERT_EQ(enginetest::Focus(other), 0);
    Log().clear();
    ASSERT_EQ(enginetest::Focus(p, KINDS_NUMERIC), 0);
    // At each level, the main callback hears the focus before the panel's or the control's own
    // callback, and the panel's events come before the control's.
    std::vector<Received> expected = {
        {"main", p, 0, EVENT_GOT_FOCUS, 0, 0},
        {"panel", p, 0, EVENT_GOT_FOCUS, 0, 0},
        {"main", p, KINDS_NUMERIC, EVENT_GOT_FOCUS, 0, 0},
        {"control", p, KINDS_NUMERIC, EVENT_GOT_FOCUS, 0, 0},
    };
    EXPECT_EQ(Log(), expected);
    // Focus that does not move sends nothing.
    Log().clear();
    // Focusing the same control again and activating the already active panel send nothing to the
    // main callback.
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
    // Activating the child while its parent is active gives the main callback a got-focus event
    // whose first record names the child.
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
    int ws = Load(MAINP);
    int kinds = Load(KINDS);
    int dialog = Load(DIALOG);
    int bar = GetPanelMenuBar(ws);
    for (int p : {ws, kinds}) {
        DisplayPanel(p);
        EnableDragAndDrop(p);
    }
    // The toolbar and the running timer add more kinds of input for the popup to hold back.
    // Toolbar item 1 runs TESTMENU_FILE_NEW as a menu callback.
    ToolbarType toolbar = nullptr;
    ASSERT_EQ(Toolbar_New(ws, bar, "", 0, 0, 1, 1, &toolbar), 0);
    Toolbar_InsertItem(toolbar, END_OF_LIST, kCommandButton, 1, "New", kMenuCallback, TESTMENU_FILE_NEW,
                       nullptr, nullptr, nullptr);
    Toolbar_Display(toolbar);
    SetCtrlAttribute(ws, MAINP_TIMER, ATTR_ENABLED, 1);
    // What a user might do to the other windows.
    const struct {
        const char *what;
        std::function<int()> act;
    } inputs[] = {
        {"button", [&] { return enginetest::Commit(kinds, KINDS_BUTTON); }},
        {"value", [&] { return enginetest::SetValueAsUser(kinds, KINDS_NUMERIC, 7); }},
        {"text", [&] { return enginetest::SetStringAsUser(kinds, KINDS_STRING, "t"); }},
        {"ring", [&] { return enginetest::SelectRingIndexAsUser(kinds, KINDS_RING, 0); }},
        {"key", [&] { return enginetest::KeyPress(kinds, KINDS_STRING, 'k'); }},
        {"focus", [&] { return enginetest::Focus(kinds); }},
        {"mouse", [&] { return enginetest::MouseDown(ws, MAINP_CANVAS, 3, 3); }},
        {"menu", [&] { return enginetest::ChooseMenuItem(bar, TESTMENU_FILE_NEW); }},
        {"shortcut", [&] { return enginetest::PressShortcut(ws, VAL_MENUKEY_MODIFIER | 'N'); }},
        {"toolbar", [&] { return Toolbar_PressItem(toolbar, 1); }},
        {"drop", [&] { return enginetest::DropFiles(ws, {}); }},
        {"close", [&] { return enginetest::ClosePanelAsUser(kinds); }},
        {"resize", [&] { return enginetest::ResizePanelAsUser(kinds, 100, 100); }},
        {"move", [&] { return enginetest::MovePanelAsUser(kinds, 33, 44); }},
    };
    // InstallPopup returns at once with the dialog shown. Every input to the other panels then
    // reports kNotDelivered and logs nothing.
    ASSERT_EQ(InstallPopup(dialog), 0);
    int visible = 0;
    GetPanelAttribute(dialog, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    Log().clear();
    for (const auto &input : inputs) {
        EXPECT_EQ(input.act(), kNotDelivered) << input.what;
    }
    EXPECT_TRUE(Log().empty()) << Log().front();
    // The popup itself takes input, and timers go on ticking.
    EXPECT_EQ(enginetest::Commit(dialog, DIALOG_OK), 0);
    EXPECT_EQ(Only("control", EVENT_COMMIT).size(), 1u);
    EXPECT_EQ(enginetest::TickTimer(ws, MAINP_TIMER), 0);
    // RemovePopup(0) removes the current popup and hides it; with no popup left, it gives
    // UIE_NoPopup.
    ASSERT_EQ(RemovePopup(0), 0);
    EXPECT_EQ(RemovePopup(0), UIE_NoPopup);
    GetPanelAttribute(dialog, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
    for (const auto &input : inputs) {
        if (std::string(input.what) != "drop") {  // an empty drop is no drop
            EXPECT_EQ(input.act(), 0) << input.what;
        }
    }
    // After removal, every input is delivered again, and at least one of them reached an item
    // callback.
    EXPECT_FALSE(Only("menu").empty());
}

// A real question box over a panel: its keys answer it, and none of them
// reaches the panel behind (whose Enter, Esc and PageUp are shortcuts).
TEST_F(Panels, KeysInAQuestionBoxAnswerItAndReachNoPanelBehind)
{
    int ws = Load(MAINP);
    int dialog = Load(DIALOG);
    const struct {
        int panel;
        std::vector<int> keys;   // the last one answers
        int answer;
    } cases[] = {
        {dialog, {Qt::Key_Return}, 1},
        {dialog, {Qt::Key_Escape}, 0},
        {ws, {Qt::Key_PageUp, Qt::Key_Escape}, 0},
    };
    // Test mode is turned off so that ConfirmPopup shows a real modal QMessageBox; it is turned
    // back on after the cases.
    engine::SetTestMode(false);
    for (const auto &c : cases) {
        DisplayPanel(c.panel);
        SetActivePanel(c.panel);
        Log().clear();
        std::vector<int> keys = c.keys;
        // ConfirmPopup blocks in its own modal loop, so the keys are sent from a zero-delay timer
        // that runs inside that loop. keys is captured by value, so the lambda owns its copy.
        QTimer::singleShot(0, [keys] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no question shown";
                return;
            }
            // The box is made the active window so that keys go to its focus widget, which must
            // belong to the box.
            QApplication::setActiveWindow(box);
            for (int key : keys) {
                QWidget *target = QApplication::focusWidget();
                if (!target || target->window() != box) {
                    ADD_FAILURE() << "the question box does not hold the keys";
                    break;
                }
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(target, &press);
            }
            // A box still open after the keys is closed with No, so ConfirmPopup returns, the loop
            // goes on, and the case fails.
            if (box->isVisible()) {
                ADD_FAILURE() << "the keys did not answer the question";
                box->done(QMessageBox::No);
            }
        });
        // Return answers 1 and Escape answers 0. In the last case, PageUp, a shortcut of the panel
        // behind, goes to the box first, where it neither answers nor logs.
        EXPECT_EQ(ConfirmPopup("Exit", "Are you sure?"), c.answer);
        EXPECT_TRUE(Log().empty()) << Log().front();
        HidePanel(c.panel);
    }
    engine::SetTestMode(true);
}

TEST_F(Panels, ResetTellsEveryControlItGoesWhileTheLayerStillWorks)
{
    int ws = Load(MAINP);
    int child = Load(CHILD, ws);
    int kinds = Load(KINDS);
    DisplayPanel(ws);
    DisplayPanel(kinds);
    enginetest::Focus(ws);
    // A control that keeps a bitmap releases it when it goes.
    static int bitmap = 0;
    static int released = 1;
    const unsigned char rgb[3] = {0, 0, 0};
    ASSERT_EQ(NewBitmap(-1, 24, 1, 1, nullptr, rgb, nullptr, &bitmap), 0);
    int keeper = NewCtrl(kinds, CTRL_CANVAS, "", 0, 0);
    InstallCtrlCallback(kinds, keeper, [](int, int, int event, void *, int, int) {
        if (event == EVENT_DISCARD) released = DiscardBitmap(bitmap);
        return 0;
    }, nullptr);
    InstallMainCallback(OnMain, nullptr, 0);
    Log().clear();
    // Reset discards every panel. Each logging control of each panel, the child's included,
    // records exactly one EVENT_DISCARD, and no other record is logged.
    enginetest::Reset();
    EXPECT_EQ(released, 0);
    std::multiset<std::pair<int, int>> discarded, expected = {
        {ws, MAINP_QUIT}, {ws, MAINP_CANVAS}, {ws, MAINP_TIMER}, {child, CHILD_CANVAS}};
    for (int id : {KINDS_BUTTON, KINDS_STRING, KINDS_NUMERIC, KINDS_SLIDE, KINDS_KNOB, KINDS_RING, KINDS_CHECK,
                   KINDS_PICTURE, KINDS_CANVAS, KINDS_TIMER, KINDS_GRAPH, KINDS_RADIO, KINDS_TOGGLE}) {
        expected.insert({kinds, id});
    }
    for (const auto &r : Log()) {
        EXPECT_EQ(r.event, EVENT_DISCARD) << r;
        discarded.insert({r.handle, r.id});
    }
    EXPECT_EQ(discarded, expected);
    // Afterwards no panel is live, the old handles fail, and a new load gets a handle above all
    // earlier ones.
    EXPECT_TRUE(enginetest::LivePanels().empty());
    EXPECT_EQ(DisplayPanel(ws), UIE_InvalidPanel);
    EXPECT_GT(Load(MAINP), kinds);
}

TEST_F(Panels, DiscardingAPanelDiscardsItsChildrenAndTellsTheirControls)
{
    int ws = Load(MAINP);
    int child = Load(CHILD, ws);
    int grandchild = Load(CHILD, child);
    // Children are discarded first, deepest first: the grandchild's canvas, then the child's
    // canvas, then the parent's own controls in order.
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

// The last toolbar and child panel made by a test case.
ToolbarType gToolbar = nullptr;
// Globals let the separate arm and act lambdas of one way share the toolbar and the child. gChild
// is reset for each way and checked when the discards are counted.
int gChild = 0;

// Hides the canvas of a MAINP panel and focuses the panel again, so that no
// control of it holds the keys.
void NoControlTakesKeys(int p)
{
    // With the canvas hidden, refocusing the panel leaves no control to take the keys, so
    // shortcuts reach the menu bar.
    SetCtrlAttribute(p, MAINP_CANVAS, ATTR_VISIBLE, 0);
    enginetest::Focus(p);
}

TEST_F(Panels, DiscardingAPanelFromItsOwnCallbacksIsSafe)
{
    // Each way in: `arm` prepares the panel (menu bar `bar`), `act` is what
    // the user does; the first callback it reaches (`first`) discards the panel.
    struct Way {
        const char *what;
        std::function<void(int p, int bar)> arm;
        std::function<int(int p, int bar)> act;
        // first names the who of the first logged record, the callback that does the discard.
        const char *first;
    };
    const Way ways[] = {
        {"button", nullptr, [](int p, int) { return enginetest::Commit(p, MAINP_QUIT); }, "control"},
        {"timer tick", [](int p, int) { SetCtrlAttribute(p, MAINP_TIMER, ATTR_ENABLED, 1); },
         [](int p, int) { return enginetest::TickTimer(p, MAINP_TIMER); }, "timer"},
        {"canvas press", nullptr, [](int p, int) { return enginetest::MouseDown(p, MAINP_CANVAS, 2, 2); }, "control"},
        {"menu item", nullptr, [](int, int bar) { return enginetest::ChooseMenuItem(bar, TESTMENU_FILE_NEW); }, "menu"},
        // A shortcut reaches the menu first when no control holds the keys
        // (the canvas, the panel's first control to take the focus, would
        // hear the key before the menu).
        {"menu shortcut", [](int p, int) { NoControlTakesKeys(p); },
         [](int p, int) { return enginetest::PressShortcut(p, VAL_MENUKEY_MODIFIER | 'N'); }, "menu"},
        {"menu dimmer", [](int, int bar) { InstallMenuDimmerCallback(bar, OnDimmer); },
         [](int, int bar) { return enginetest::ChooseMenuItem(bar, TESTMENU_FILE_NEW); }, "dimmer"},
        {"shortcut dimmer",
         [](int p, int bar) {
             NoControlTakesKeys(p);
             InstallMenuDimmerCallback(bar, OnDimmer);
         },
         [](int p, int) { return enginetest::PressShortcut(p, VAL_MENUKEY_MODIFIER | 'N'); }, "dimmer"},
        {"shortcut to the canvas", nullptr,
         [](int p, int) { return enginetest::PressShortcut(p, VAL_MENUKEY_MODIFIER | 'N'); }, "control"},
        {"toolbar button",
         [](int p, int bar) {
             // The toolbar item runs TESTMENU_FILE_NEW as a menu callback, so the first record is
             // logged as "menu".
             Toolbar_New(p, bar, "", 0, 0, 1, 1, &gToolbar);
             Toolbar_InsertItem(gToolbar, END_OF_LIST, kCommandButton, 1, "New", kMenuCallback,
                                TESTMENU_FILE_NEW, nullptr, nullptr, nullptr);
             Toolbar_Display(gToolbar);
         },
         [](int, int) { return Toolbar_PressItem(gToolbar, 1); }, "menu"},
        {"close box", nullptr, [](int p, int) { return enginetest::ClosePanelAsUser(p); }, "panel"},
        {"resize", nullptr, [](int p, int) { return enginetest::ResizePanelAsUser(p, 150, 250); }, "panel"},
        {"own discard event", nullptr, [](int p, int) { return DiscardCtrl(p, MAINP_CANVAS); }, "control"},
        {"child's control",
         [](int p, int) {
             // The child is focused so that the canvas press goes to it. Its canvas is then also
             // expected to hear the discard.
             gChild = LoadPanel(p, "ui_test.uir", CHILD);
             DisplayPanel(gChild);
             enginetest::Focus(gChild);
         },
         [](int, int) { return enginetest::MouseDown(gChild, CHILD_CANVAS, 2, 2); }, "control"},
    };
    // Each way gets a fresh panel. Pending events from showing, focusing and arming are processed
    // before the log is cleared, so only records caused by the act remain.
    for (const Way &way : ways) {
        gChild = 0;
        int p = Load(MAINP);
        int bar = GetPanelMenuBar(p);
        DisplayPanel(p);
        enginetest::Focus(p);
        if (way.arm) way.arm(p, bar);
        enginetest::ProcessEvents();
        Log().clear();
        // The panel is discarded inside whichever callback runs next, which is the one the act
        // reaches first.
        DuringNextCallback([p] { EXPECT_EQ(DiscardPanel(p), 0); });
        EXPECT_GE(way.act(p, bar), 0) << way.what;
        enginetest::ProcessEvents();
        // Once the events are processed, the panel handle is stale and no panel, the child
        // included, is live.
        EXPECT_EQ(DisplayPanel(p), UIE_InvalidPanel) << way.what;
        EXPECT_TRUE(enginetest::LivePanels().empty()) << way.what;
        // After the callback that discarded it, the panel's controls hear
        // that they go, each once, and nothing else happens.
        ASSERT_FALSE(Log().empty()) << way.what;
        EXPECT_EQ(Log()[0].who, way.first) << way.what << " " << Log()[0];
        std::map<std::pair<int, int>, int> discards;
        // Every record after the first must be a discard, and each of the three MAINP controls,
        // plus the child's canvas when there is one, must be counted exactly once.
        for (size_t i = 0; i < Log().size(); ++i) {
            const Received &r = Log()[i];
            if (i > 0) {
                EXPECT_EQ(r.event, EVENT_DISCARD) << way.what << " " << r;
            }
            if (r.event == EVENT_DISCARD) ++discards[{r.handle, r.id}];
        }
        std::map<std::pair<int, int>, int> expected = {
            {{p, MAINP_QUIT}, 1}, {{p, MAINP_CANVAS}, 1}, {{p, MAINP_TIMER}, 1}};
        if (gChild) expected[{gChild, CHILD_CANVAS}] = 1;
        EXPECT_EQ(discards, expected) << way.what;
    }
}

TEST_F(Panels, ARingsPanelDiscardedAtItsLeftClickSeesNoChoice)
{
    int q = Load(KINDS);
    DisplayPanel(q);
    enginetest::Focus(q);
    Log().clear();
    // The ring selection's first callback is the left click. Discarding the panel there means no
    // commit and no value change follows.
    DuringNextCallback([q] { DiscardPanel(q); });
    // The first event of the press is the left click; the panel is gone before the selection.
    enginetest::SelectRingIndexAsUser(q, KINDS_RING, 2);
    enginetest::ProcessEvents();
    EXPECT_TRUE(enginetest::LivePanels().empty());
    EXPECT_TRUE(Only("control", EVENT_COMMIT).empty());
    EXPECT_TRUE(Only("control", EVENT_VAL_CHANGED).empty());
}

}  // namespace
