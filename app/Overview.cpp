// The overview window's commands: switching it on and off, and dragging the
// field of view of the current image window across it.
#include "Overview.h"

#include "HYB_Funcs.h"
#include "ImageSpace.h"
#include "Kalmio_ui.h"
#include "Overview_ui.h"
#include "ScrollBar.h"
#include "WorkSpace.h"

#include "toolbox.h"
#include "userint.h"

#include <climits>

namespace {

// The overview goes off: flag, the workspace menu's check mark and the
// window follow each other.
void SwitchOverviewOff(WorkSpace *ws)
{
    ws->overviewShown = 0;
    SetMenuBarAttribute(GetPanelMenuBar(ws->panel), MAINMENU_OPTIONS_OVERVIEW, ATTR_CHECKED, 0);
    HidePanel(ws->overviewPanel);
}

// The position of the workspace whose overview window is panel, or 0.
int OverviewOwnerPosition(int panel)
{
    for (int i = 1; i <= nWorkSpaces; ++i) {
        auto *ws = static_cast<WorkSpace *>(ListGetPtrToItem(gWorkspaces, i));
        if (ws && ws->overviewPanel == panel) {
            return i;
        }
    }
    return 0;
}

// The workspace whose overview window is panel, or null.
WorkSpace *OverviewOwner(int panel)
{
    const int position = OverviewOwnerPosition(panel);
    return position ? static_cast<WorkSpace *>(ListGetPtrToItem(gWorkspaces, position)) : nullptr;
}

// Overview canvas position -> scroll value. A value the bar does not take
// (left of the canvas, past the image's end, or beyond any int) leaves the
// bar where it is.
void ScrollToOverviewPosition(int panel, int bar, int position)
{
    const long long value = (position + 1LL) * ratio;
    if (value >= INT_MIN && value <= INT_MAX) {
        ScrollBar_SetAttribute(panel, bar, ATTR_SCROLLBAR_VALUE, static_cast<int>(value));
    }
}

}  // namespace

void cbOverviewWindow(int menuBar, int menuItem, void *, int)
{
    WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws) {
        return;
    }
    int checked = 0;
    GetMenuBarAttribute(menuBar, menuItem, ATTR_CHECKED, &checked);
    if (checked) {
        SwitchOverviewOff(ws);
        return;
    }
    ws->overviewShown = 1;
    SetMenuBarAttribute(menuBar, menuItem, ATTR_CHECKED, 1);
    DisplayPanel(ws->overviewPanel);
    DisplayCurrentImage(GetCurrentImageSpace(), 0);
}

int cbCloseOVPanel(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // The overview closed is the one that goes off: its close box does not
    // make its workspace the current one.
    WorkSpace *ws = OverviewOwner(panel);
    if (!ws) {
        ws = GetCurrentWorkSpace();
    }
    if (ws) {
        SwitchOverviewOff(ws);
    }
    return 0;
}

int cbOverviewCanvasClicked(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_LEFT_CLICK) {
        return 0;
    }
    // A click on the overview of another workspace makes that workspace
    // current, whichever widget the toolkit gave the focus first: the drag
    // scrolls the overview's own window.
    if (const int owner = OverviewOwnerPosition(panel); owner && owner != currentWorkSpace) {
        SetCurrentWorkSpace(owner);
    }
    // The overview may still show a window closed since (closing draws
    // nothing): the drag must convert with the current window's reduction.
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (ws && ws->overviewPanel == panel) {
        UpdateOverviewIfNecessary(GetCurrentImageSpace());
    }
    SetCtrlAttribute(panel, OVERVPANEL_DRAWTIMER, ATTR_ENABLED, 1);
    return 0;
}

int cbDrawToCanvas(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_TIMER_TICK) {
        return 0;
    }
    int x = 0;
    int y = 0;
    int left = 0;
    int right = 0;
    int modifiers = 0;
    if (GetRelativeMouseState(panel, OVERVPANEL_OV_CANVAS, &x, &y, &left, &right, &modifiers) < 0) {
        return 0;
    }
    if (!left) {
        SetCtrlAttribute(panel, control, ATTR_ENABLED, 0);
        return 0;
    }
    ImageSpace *is = GetCurrentImageSpace();
    if (!is) {
        return 0;
    }
    ScrollToOverviewPosition(is->panel, is->hScrollBar, x);
    ScrollToOverviewPosition(is->panel, is->vScrollBar, y);
    SetCurrentFOVValues(is);
    DisplayCurrentImage(is, 0);
    return 0;
}
