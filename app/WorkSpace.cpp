// Workspaces: creation, the toolbar, which workspace and image window are
// current, closing, arranging and renaming workspace windows, and files
// dropped on them.
#include "WorkSpace.h"

#include "HYB_Funcs.h"
#include "ImageSpace.h"
#include "Kalmio.h"
#include "Kalmio_ui.h"
#include "Overview_ui.h"
#include "WindowMenu.h"

#include "userint.h"

#include <cstdlib>
#include <string>
#include <vector>

// Workspace records are copied in by value, and positions run from 1. nWorkSpaces is raised and
// lowered alongside the inserts and removals made in this file.
ListType gWorkspaces = nullptr;
int nWorkSpaces = 0;
// 1-based position of the current workspace; 0 means none.
int currentWorkSpace = 0;
// Toolbar height plus a 5-pixel margin, set by each new toolbar; image windows are cascaded below
// it.
int gToolbarHeight = 0;

namespace {

// Window-look attributes given to every workspace window and its overview.
constexpr int kWorkspaceAttrA = 551;
constexpr int kWorkspaceAttrB = 615;
constexpr int kWorkspaceAttrC = 622;

// A command button is inserted with the menu-callback kind and its menu item. A separator entry
// has no description, menu item or image.
struct ToolbarEntry {
    int kind;
    const char *description;
    int menuItem;
    const char *image;
};

// Positions count the separators; the focus dims positions 3 to 15.
const ToolbarEntry kToolbarItems[] = {
    {kCommandButton, "New Workspace", MAINMENU_FILE_NEWWORKSPACE, "buttons/new.ico"},
    {kSeparator, nullptr, 0, nullptr},
    {kCommandButton, "Open", MAINMENU_FILE_OPENIMAGE, "buttons/open.ico"},
    {kCommandButton, "Save", MAINMENU_FILE_SAVEIMAGEFILE, "buttons/save.ico"},
    {kCommandButton, "Save All Images In Workspace", MAINMENU_FILE_SAVEALLFILES,
     "buttons/saveall.ico"},
    {kSeparator, nullptr, 0, nullptr},
    {kCommandButton, "Cut", MAINMENU_EDIT_CUT, "buttons/cut.ico"},
    {kCommandButton, "Copy", MAINMENU_EDIT_COPY, "buttons/copy.ico"},
    {kCommandButton, "Paste", MAINMENU_EDIT_PASTE, "buttons/paste.ico"},
    {kSeparator, nullptr, 0, nullptr},
    {kCommandButton, "Histogram", MAINMENU_PROCESSING_HISTOGRAM, "buttons/histogram.ico"},
    {kCommandButton, "Overview", MAINMENU_OPTIONS_OVERVIEW, "buttons/overview.bmp"},
    {kSeparator, nullptr, 0, nullptr},
    {kCommandButton, "Zoom In", MAINMENU_ZOOM_ZOOM_IN, "buttons/zoomIn.ico"},
    {kCommandButton, "Zoom Out", MAINMENU_ZOOM_ZOOM_OUT, "buttons/zoomOut.ico"},
};

// Returns a pointer to the record inside the list. Position 0, meaning no current workspace, and
// negative positions give null instead of a list access.
WorkSpace *WorkSpaceAt(int position)
{
    if (!gWorkspaces || position < 1) {
        return nullptr;
    }
    return static_cast<WorkSpace *>(ListGetPtrToItem(gWorkspaces, static_cast<size_t>(position)));
}

ImageSpace *ImageSpaceAt(const WorkSpace *ws, int position)
{
    if (!ws || !ws->imageSpaces || position < 1) {
        return nullptr;
    }
    return static_cast<ImageSpace *>(
        ListGetPtrToItem(ws->imageSpaces, static_cast<size_t>(position)));
}

// Makes a workspace current. Its image windows are the only candidates for
// the current image window, so a switch makes its last one current (or
// none).
void MakeWorkSpaceCurrent(int position)
{
    // Re-selecting the current workspace keeps its current image window instead of jumping to the
    // last one.
    if (position == currentWorkSpace) {
        return;
    }
    currentWorkSpace = position;
    const WorkSpace *ws = WorkSpaceAt(position);
    // The last image window's index equals the count; it is 0 when the workspace has none or the
    // position names no record.
    SetCurrentImageSpaceIndex(ws ? ws->nImageSpaces : 0);
}

// Linear search by window handle; 0 when no workspace owns the panel.
int FindWorkSpace(int panel)
{
    for (int i = 1; i <= nWorkSpaces; ++i) {
        const WorkSpace *ws = WorkSpaceAt(i);
        if (!ws) {
            break;
        }
        if (ws->panel == panel) {
            return i;
        }
    }
    return 0;
}

}  // namespace

int InitialiseWorkSpaceControl(void)
{
    // Must run before any workspace is created; the list stores whole WorkSpace records.
    nWorkSpaces = 0;
    currentWorkSpace = 0;
    gWorkspaces = ListCreate(sizeof(WorkSpace));
    return 0;
}

int GetNumberOfWorkSpaces(void)
{
    return nWorkSpaces;
}

void SetCurrentWorkSpace(int position)
{
    MakeWorkSpaceCurrent(position);
}

WorkSpace *GetCurrentWorkSpace(void)
{
    return WorkSpaceAt(currentWorkSpace);
}

int CreateNewWorkSpace(const char *name)
{
    WorkSpace ws{};
    ws.panel = LoadPanel(0, "Kalmio_ui.uir", MAIN_PANEL);
    if (ws.panel < 0) {
        return -1;
    }
    SetPanelPos(ws.panel, newWSpacePos.top, newWSpacePos.left);
    SetPanelSize(ws.panel, newWSpacePos.height, newWSpacePos.width);

    // The Window menu is pointed at this window's own menu bar before the title is set and the
    // window is shown, so the window lists itself there.
    const int menuBar = GetPanelMenuBar(ws.panel);
    setupWindowMenu(menuBar, MAINMENU_WINDOW);
    InstallMenuDimmerCallback(menuBar, menuDimmerCB);

    const std::string title = std::string(name ? name : "") + " - " + kProgramTitle +
                              " (version " + kWorkspaceVersion + ")";
    // The new window has no menu item yet, so this only sets the title, at most 255 bytes. The
    // display below appends the handle tag and adds the item. For the name "Scan", the title
    // starts "Scan - ", followed by the program title and version.
    WindowMenuChangePanelTitle(ws.panel, title.c_str());

    SetPanelAttribute(ws.panel, kWorkspaceAttrA, 0);
    SetPanelAttribute(ws.panel, kWorkspaceAttrB, 0);
    SetPanelAttribute(ws.panel, kWorkspaceAttrC, 1);
    // The window's close box presses the hidden Quit button.
    SetPanelAttribute(ws.panel, ATTR_CLOSE_CTRL, MAIN_PANEL_QUIT_BUTTON);
    WindowMenuDisplayPanel(ws.panel);

    // The record is built here and copied into gWorkspaces only at the end, so the failure paths
    // have just this local copy to undo.
    ws.imageSpaces = ListCreate(sizeof(ImageSpace));
    ws.nImageSpaces = 0;

    ws.overviewPanel = LoadPanel(ws.panel, "Overview_ui.uir", OVERVPANEL);
    if (ws.overviewPanel < 0 || !ws.imageSpaces) {
        // Not a workspace after all: take the window down again.
        ListDispose(ws.imageSpaces);
        DiscardPanel(ws.panel);
        return -1;
    }
    SetPanelAttribute(ws.overviewPanel, kWorkspaceAttrB, 0);
    SetPanelAttribute(ws.overviewPanel, ATTR_CLOSE_CTRL, OVERVPANEL_CLOSE_OV_BUTTON);
    ws.overviewShown = 0;

    // May be null when the toolbar can't be made; the workspace is then kept without one.
    ws.toolbar = CreateWorkSpaceToolbar(ws.panel);

    ws.firstImage = 1;
    InitialiseWorkspaceDimensions(ws.panel, &ws.nextTop, &ws.nextLeft);

    InstallPanelCallback(ws.panel, pcbWSCallback, nullptr);
    EnableDragAndDrop(ws.panel);

    // On failure, everything made above is taken down again, and the record never reaches the
    // list.
    if (!ListInsertItem(gWorkspaces, &ws, END_OF_LIST)) {
        if (ws.toolbar) {
            Toolbar_Discard(ws.toolbar);
        }
        ListDispose(ws.imageSpaces);
        DiscardPanel(ws.panel);
        return -1;
    }
    ++nWorkSpaces;
    // The new workspace becomes current with no image window, so the current image index is 0.
    MakeWorkSpaceCurrent(nWorkSpaces);
    return 0;
}

ToolbarType CreateWorkSpaceToolbar(int panel)
{
    ToolbarType toolbar = nullptr;
    if (Toolbar_New(panel, GetPanelMenuBar(panel), "", 0, 0, 1, 1, &toolbar) < 0 || !toolbar) {
        return nullptr;
    }
    for (const ToolbarEntry &entry : kToolbarItems) {
        const bool button = entry.kind == kCommandButton;
        Toolbar_InsertItem(toolbar, END_OF_LIST, entry.kind, 1, entry.description,
                           button ? kMenuCallback : kNoCallback, entry.menuItem, nullptr,
                           nullptr, entry.image);
    }
    Toolbar_SetAttribute(toolbar, TOOLBAR_ATTR_STYLE, 2);
    Toolbar_SetAttribute(toolbar, TOOLBAR_ATTR_SCALE, 1.0);
    int height = 0;
    Toolbar_GetAttribute(toolbar, TOOLBAR_ATTR_HEIGHT, &height);
    // The height is at least 23. With the margin added, a reported 20 gives a gToolbarHeight of
    // 28, and a reported 30 gives 35.
    if (height < 23) {
        height = 23;
    }
    gToolbarHeight = height + 5;
    Toolbar_Display(toolbar);
    return toolbar;
}

// Makes the workspace that owns a panel current. Returns 1 when the panel is a workspace window,
// and 0 when it is one of that workspace's image windows, which also becomes the current image.
// Returns -1 when no record matches or the handle is not positive.
int GetCurrentTWNSpaceForPanelHandle(int panel)
{
    if (panel <= 0) {
        return -1;
    }
    for (int i = 1; i <= nWorkSpaces; ++i) {
        const WorkSpace *ws = WorkSpaceAt(i);
        if (!ws) {
            break;
        }
        if (ws->panel == panel) {
            MakeWorkSpaceCurrent(i);
            return 1;
        }
        for (int k = 1; k <= ws->nImageSpaces; ++k) {
            const ImageSpace *is = ImageSpaceAt(ws, k);
            if (!is) {
                break;
            }
            if (is->panel == panel) {
                // Set directly, because MakeWorkSpaceCurrent would choose the workspace's last
                // image window and overwrite k.
                currentWorkSpace = i;
                SetCurrentImageSpaceIndex(k);
                return 0;
            }
        }
    }
    return -1;
}

// Searches every workspace's image windows without changing what is current; null when none
// matches.
ImageSpace *GetImageSpacePointerForPanelHandle(int panel)
{
    if (panel <= 0) {
        return nullptr;
    }
    for (int i = 1; i <= nWorkSpaces; ++i) {
        const WorkSpace *ws = WorkSpaceAt(i);
        if (!ws) {
            break;
        }
        for (int k = 1; k <= ws->nImageSpaces; ++k) {
            ImageSpace *is = ImageSpaceAt(ws, k);
            if (!is) {
                break;
            }
            if (is->panel == panel) {
                return is;
            }
        }
    }
    return nullptr;
}

int AddNewImageSpaceToCurrentWorkSpace(ImageSpace *imageSpace)
{
    // Needs a current workspace. The record is copied into that workspace's list and becomes the
    // current image window; the returned value is its 1-based position.
    if (currentWorkSpace < 1 || currentWorkSpace > nWorkSpaces || !imageSpace) {
        return -1;
    }
    WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws) {
        return -1;
    }
    // Set on the caller's record before the copy, so the stored copy starts at bitmap 0.
    imageSpace->currentBitmap = 0;
    if (!ListInsertItem(ws->imageSpaces, imageSpace, END_OF_LIST)) {
        return -1;
    }
    ++ws->nImageSpaces;
    SetCurrentImageSpaceIndex(ws->nImageSpaces);
    return ws->nImageSpaces;
}

// Takes out the current image window's record. Afterwards the last one left is current, or the
// index is 0 when none is left.
int RemoveCurrentImageSpaceFromWorkSpace(void)
{
    if (currentWorkSpace < 1) {
        return -1;
    }
    WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws) {
        return -1;
    }
    // The count only follows a removal that took place.
    if (!ListRemoveItem(ws->imageSpaces, nullptr,
                        static_cast<size_t>(GetCurrentImageSpaceIndex()))) {
        return -1;
    }
    --ws->nImageSpaces;
    SetCurrentImageSpaceIndex(ws->nImageSpaces);
    // With no image left, the overview is hidden and its state reset.
    if (ws->nImageSpaces == 0) {
        HidePanel(ws->overviewPanel);
        ws->overviewShown = 0;
        // The menu's check mark goes with the overview's state.
        SetMenuBarAttribute(GetPanelMenuBar(ws->panel), MAINMENU_OPTIONS_OVERVIEW, ATTR_CHECKED,
                            0);
    }
    return 0;
}

int DiscardCurrentImageSpace(void)
{
    WorkSpace *ws = GetCurrentWorkSpace();
    ImageSpace *is = GetCurrentImageSpace();
    if (!ws || !is) {
        return -1;
    }
    // Which record goes is settled before anything is discarded: taking the
    // panel down moves the focus to another window, which then becomes the
    // current one.
    const int workspace = currentWorkSpace;
    const int index = GetCurrentImageSpaceIndex();
    DiscardImageSpace(is);
    currentWorkSpace = workspace;
    SetCurrentImageSpaceIndex(index);
    // -1 when the list removal fails; the count and current index then stay as restored above.
    const int removed = RemoveCurrentImageSpaceFromWorkSpace();
    // The last image window left is the current one: it takes the focus and
    // comes to the front, whichever window the toolkit passed the focus to
    // (one hidden behind another, perhaps). Without one, the workspace
    // window takes it and the image commands are dimmed.
    const ImageSpace *last = ImageSpaceAt(ws, ws->nImageSpaces);
    SetActivePanel(last ? last->panel : ws->panel);
    return removed;
}

// Each image window is made current in turn and the save command is run for it; the current index
// is then put back.
int SaveAllImageSpacesInWorkSpace(void)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws) {
        return -1;
    }
    const int remembered = GetCurrentImageSpaceIndex();
    for (int i = 1; i <= ws->nImageSpaces; ++i) {
        SetCurrentImageSpaceIndex(i);
        cbSaveImage(0, 0, nullptr, 0);
    }
    SetCurrentImageSpaceIndex(remembered);
    return 0;
}

// Discards the image windows first, then the toolbar, list and panel, and clears the record's
// handles. The record itself stays in gWorkspaces for the caller to remove. A null pointer is
// accepted and gives 0.
int FreeWorkSpace(WorkSpace *ws)
{
    if (!ws) {
        return 0;
    }
    for (int k = 1; k <= ws->nImageSpaces; ++k) {
        ImageSpace *is = ImageSpaceAt(ws, k);
        if (!is) {
            break;
        }
        DiscardImageSpace(is);
    }
    if (ws->toolbar) {
        Toolbar_Discard(ws->toolbar);
        ws->toolbar = nullptr;
    }
    ListDispose(ws->imageSpaces);
    ws->imageSpaces = nullptr;
    ws->nImageSpaces = 0;
    DiscardPanel(ws->panel);   // its child panels go with it
    return 0;
}

// Returns -1 when panel is no workspace window. After the record is freed and removed, the first
// workspace becomes current. Closing the last one exits the application and also returns -1.
int CloseWorkSpace(int panel)
{
    const int position = FindWorkSpace(panel);
    if (position == 0) {
        return -1;
    }
    if (nWorkSpaces == 1) {
        // The window still exists: its geometry is what gets stored.
        readOrWriteRegistry(1);
    }
    FreeWorkSpace(WorkSpaceAt(position));
    ListRemoveItem(gWorkspaces, nullptr, static_cast<size_t>(position));
    --nWorkSpaces;
    // Zeroed first so MakeWorkSpaceCurrent(1) never returns early. Otherwise, closing workspace 1
    // while it was current would leave the closed workspace's image index in place.
    currentWorkSpace = 0;
    MakeWorkSpaceCurrent(1);
    if (nWorkSpaces > 0) {
        // The Window menu may have pointed at the closed window's menu bar;
        // it now lists into the newest remaining workspace's menu.
        const WorkSpace *newest = WorkSpaceAt(nWorkSpaces);
        if (newest) {
            setupWindowMenu(GetPanelMenuBar(newest->panel), MAINMENU_WINDOW);
        }
        return 0;
    }
    // With no workspace left, the call above set current to 1 with image index 0 before the exit.
    ExitApplication();
    return -1;
}

int CloseAllWorkSpaces(void)
{
    // Always closes the first workspace. The last close exits the application and returns -1,
    // which ends the loop, as does any failure; the result is 0 in every case.
    while (nWorkSpaces > 0) {
        const WorkSpace *ws = WorkSpaceAt(1);
        if (!ws || CloseWorkSpace(ws->panel) < 0) {
            break;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Window menu commands

void cbCascadeWorkspaces(int, int, void *, int)
{
    for (int k = 1; k <= nWorkSpaces; ++k) {
        const WorkSpace *ws = WorkSpaceAt(k);
        if (!ws) {
            break;
        }
        // Restored first, so that the new place is the window's own.
        SetPanelAttribute(ws->panel, ATTR_WINDOW_ZOOM, VAL_NO_ZOOM);
        // Workspace k goes k steps down and to the right, so the third lands at top 90, left 9.
        SetPanelPos(ws->panel, 30 * k, 3 * k);
    }
}

void cbTileWorkspaces(int, int, void *, int)
{
    // Uses two columns, with rows rounded up: 3 workspaces give 2 rows. With none, there is
    // nothing to do.
    const int rows = nWorkSpaces / 2 + nWorkSpaces % 2;
    if (rows < 1) {
        return;
    }
    int screenHeight = 0;
    int screenWidth = 0;
    GetScreenSize(&screenHeight, &screenWidth);
    // On a 1920 by 1080 screen with 3 workspaces, each window is 910 wide and 440 high. The third
    // (i 2) lands in row 1, column 0, at top 500, left 12.
    const int width = (screenWidth - 100) / 2;
    const int height = (screenHeight - 200) / rows;
    for (int i = 0; i < nWorkSpaces; ++i) {
        const WorkSpace *ws = WorkSpaceAt(i + 1);
        if (!ws) {
            break;
        }
        const int row = i / 2;
        const int column = i % 2;
        SetPanelPos(ws->panel, row * (height + 30) + 30, column * (width + 12) + 12);
        SetPanelSize(ws->panel, height, width);
    }
}

void cbCascadeImageSpaces(int, int, void *, int panel)
{
    int menuHeight = 0;
    GetPanelAttribute(panel, ATTR_MENU_HEIGHT, &menuHeight);
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws) {
        return;
    }
    for (int k = 1; k <= ws->nImageSpaces; ++k) {
        const ImageSpace *is = ImageSpaceAt(ws, k);
        if (!is) {
            break;
        }
        SetPanelAttribute(is->panel, ATTR_WINDOW_ZOOM, VAL_NO_ZOOM);
        // Each window is placed below the toolbar and the menu of the panel the command came from,
        // then made active in turn, so the last one ends in front.
        SetPanelPos(is->panel, 30 * k + gToolbarHeight + menuHeight, 3 * k);
        SetActivePanel(is->panel);
    }
}

void cbTileImageSpaces(int, int, void *, int)
{
}

// ---------------------------------------------------------------------------
// Rename Workspace

void cbRenameWorkSpace(int, int, void *, int)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws) {
        return;
    }
    // The title shown carries the Window-menu tag. If the user leaves the tag at the end,
    // WindowMenuAddPanel finds it and adds no second one.
    char title[256] = "";
    GetPanelAttribute(ws->panel, ATTR_TITLE, title);
    title[255] = '\0';
    SetCtrlVal(renamePanel, RENAME_TITLE, title);
    InstallPopup(renamePanel);
}

int cbRenameOk(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) {
        return 0;
    }
    int length = 0;
    // The buffer is sized from the text length plus a terminator; a negative length still gives
    // one byte.
    GetCtrlAttribute(panel, RENAME_TITLE, ATTR_STRING_TEXT_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetCtrlVal(panel, RENAME_TITLE, text.data());
    text.back() = '\0';
    // The popup is removed before the title changes. The new title, at most 255 bytes, goes
    // through the Window menu, so a listed window's item is replaced too.
    RemovePopup(0);
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (ws) {
        WindowMenuChangePanelTitle(ws->panel, text.data());
    }
    return 0;
}

int cbCancel(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        RemovePopup(0);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Files dropped on a workspace window

int pcbWSCallback(int panel, int event, void *, int eventData1, int eventData2)
{
    if (event != EVENT_FILESDROPPED) {
        return 0;
    }
    // The list ends with a null entry; each name, and then the list itself, is freed here.
    char **names = DroppedFileList(eventData1, eventData2);
    if (!names) {
        return 0;
    }
    for (char **name = names; *name; ++name) {
        // Every file goes to this workspace, also when a message about the
        // previous one gave the focus back to another window.
        GetCurrentTWNSpaceForPanelHandle(panel);
        openNewImageFile(*name, 0);
        free(*name);
    }
    free(names);
    return 0;
}
