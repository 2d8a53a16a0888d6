// Main module: program start, the main callback that follows the focus and
// dims the commands that need an image window, the Help menu, the File
// commands and exit.
#include "Kalmio.h"

#include "HYB_Funcs.h"
#include "HYB_Panel.h"
#include "ImageIO.h"
#include "ImageSpace.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "PanelAttributes.h"
#include "TW_CVIRegistry.h"
#include "WorkSpace.h"

#include "toolbar.h"
#include "toolbox.h"
#include "userint.h"
#include "utility.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int lastFocusedPanel = 0;

int aviOptionsPanel = 0;
int colourPanel = 0;
int extractPanel = 0;
int arithmeticPanel = 0;
int histogramPanel = 0;
int infoPanel = 0;
int movieWaitPanel = 0;
int renamePanel = 0;

Rect newWSpacePos = {10, 10, 400, 600};
char lPath[260] = "";

ImageSpace copyIS = {};
int gPasteISAvailable = 0;

namespace {

// TWN_getICSFileInfo's answer for a file it could not open at all.
constexpr int kIcsNotOpened = -11;

const char kRegistryKey[] = "software\\TWN\\Kalmio";
const char kRegistryMain[] = "software\\TWN\\Kalmio\\main";
const char kRegistryHistogram[] = "software\\TWN\\Kalmio\\histogram";
const char kRegistryInfo[] = "software\\TWN\\Kalmio\\info";
const char kRegistryArithmetic[] = "software\\TWN\\Kalmio\\arithmetic";

// Menu items that need an image window: enabled while one has the focus,
// dimmed while a workspace window has it. Paste follows the clipboard.
const int kImageMenuItems[] = {
    MAINMENU_FILE_CLOSEIMAGE,       MAINMENU_FILE_SAVEIMAGEFILE,
    MAINMENU_FILE_SAVEALLFILES,     MAINMENU_FILE_IMAGEINFO,
    MAINMENU_FILE_SAVEIMAGE,        MAINMENU_FILE_SAVEAVI,
    MAINMENU_EDIT_CUT,              MAINMENU_EDIT_COPY,
    MAINMENU_ZOOM_ZOOM_IN,          MAINMENU_ZOOM_ZOOM_OUT,
    MAINMENU_PROCESSING_EXTRACT_DATA, MAINMENU_PROCESSING_ARITHMETIC,
    MAINMENU_PROCESSING_HISTOGRAM,  MAINMENU_COLOUR_APPLY,
    MAINMENU_COLOUR_CONTRAST,       MAINMENU_COLOUR_BRIGHTNESS,
    MAINMENU_OPTIONS_OVERVIEW,
};

// Toolbar positions (separators counted) that follow the same rule. Open
// (position 3) is enabled with an image window and otherwise left alone.
const int kImageToolbarItems[] = {4, 5, 7, 8, 11, 12, 14, 15};
constexpr int kToolbarOpen = 3;
constexpr int kToolbarPaste = 9;

void DimImageCommands(int dimmed)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws) {
        return;
    }
    const int menuBar = GetPanelMenuBar(ws->panel);
    const int pasteDimmed = gPasteISAvailable == 1 ? 0 : 1;
    for (int item : kImageMenuItems) {
        SetMenuBarAttribute(menuBar, item, ATTR_DIMMED, dimmed);
    }
    SetMenuBarAttribute(menuBar, MAINMENU_EDIT_PASTE, ATTR_DIMMED, pasteDimmed);
    if (!ws->toolbar) {
        return;
    }
    if (!dimmed) {
        Toolbar_SetItemDimmed(ws->toolbar, kToolbarOpen, 0);
    }
    for (int position : kImageToolbarItems) {
        Toolbar_SetItemDimmed(ws->toolbar, position, dimmed);
    }
    Toolbar_SetItemDimmed(ws->toolbar, kToolbarPaste, pasteDimmed);
}

std::string ProjectDir()
{
    char dir[MAX_PATHNAME_LEN] = "";
    GetProjectDir(dir);
    return dir;
}

// file:// address of an absolute path, every byte that is not plainly safe
// percent-encoded (so commas, quotes and blanks travel intact).
std::string FileUri(const std::string &path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// Shows a help document, trying one way after the other: the desktop's
// file manager with the document selected (over the session bus, where
// there is one), then the desktop's default program for the document; when
// nothing can be started, a message names the document. No way waits for
// its program; the next one is tried when the previous one has failed.
// Arguments go straight to the programs, never through a shell.
struct HelpRequest {
    std::string document;
    int way = 0;   // 0 the file manager, 1 the default program, 2 none left
};

void TryHelpWay(HelpRequest *request);

void HelpWayDone(int succeeded, void *data)
{
    auto *request = static_cast<HelpRequest *>(data);
    if (succeeded) {
        delete request;
        return;
    }
    ++request->way;
    TryHelpWay(request);
}

void TryHelpWay(HelpRequest *request)
{
    if (request->way == 0) {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            const std::string items = "array:string:" + FileUri(request->document);
            const char *const showItems[] = {"dbus-send",
                                             "--session",
                                             "--print-reply",
                                             "--reply-timeout=5000",
                                             "--dest=org.freedesktop.FileManager1",
                                             "/org/freedesktop/FileManager1",
                                             "org.freedesktop.FileManager1.ShowItems",
                                             items.c_str(),
                                             "string:",
                                             nullptr};
            if (LaunchExecutableArgvChecked(showItems, HelpWayDone, request) == 0) {
                return;
            }
        }
        request->way = 1;
    }
    if (request->way == 1) {
        const char *const open[] = {"xdg-open", request->document.c_str(), nullptr};
        if (LaunchExecutableArgvChecked(open, HelpWayDone, request) == 0) {
            return;
        }
    }
    const std::string text =
        "No program could be started to show the document\n" + request->document;
    delete request;
    MessagePopup("Help", text.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// Start

int KalmioMain(int, char *argv[])
{
    if (InitCVIRTE(nullptr, argv, nullptr) == 0) {
        return -1;
    }
    if (InitializeApplication() < 0) {
        return -1;
    }
    RunUserInterface();
    return 0;
}

int InitializeApplication(void)
{
    InstallMainCallback(usualMainCallback, nullptr, 0);
    cacheBitmaps = 1;
    InitialiseWorkSpaceControl();
    InitialiseImageSpaceControl();

    const struct {
        int *panel;
        const char *file;
        int resourceId;
    } shared[] = {
        {&aviOptionsPanel, "Kalmio_ui.uir", AVI_OPTION},
        {&colourPanel, "HYB_Panel.uir", COLORPANEL},
        {&extractPanel, "HYB_Panel.uir", EXTRACTOR},
        {&arithmeticPanel, "Kalmio_ui.uir", ARITHMETIC},
        {&histogramPanel, "Kalmio_ui.uir", HISTOGRAM},
        {&infoPanel, "Kalmio_ui.uir", INFO},
        {&movieWaitPanel, "Kalmio_ui.uir", MOVIE_WAIT},
        {&renamePanel, "Kalmio_ui.uir", RENAME},
    };
    for (const auto &dialog : shared) {
        *dialog.panel = LoadPanel(0, dialog.file, dialog.resourceId);
        if (*dialog.panel < 0) {
            return -1;
        }
    }

    newWSpacePos = MakeRect(10, 10, 400, 600);
    readOrWriteRegistry(0);

    // Without its first workspace window the program would run unseen.
    if (CreateNewWorkSpace("Untitled Workspace") < 0) {
        return -1;
    }

    copyIS.data.data = nullptr;
    copyIS.history = nullptr;
    copyIS.colourTable = nullptr;
    SetPasteAvailable(0);

    const WorkSpace *ws = GetCurrentWorkSpace();
    TWN_FindHelpFiles(GetPanelMenuBar(ws->panel), MAINMENU_HELP);
    return 0;
}

// ---------------------------------------------------------------------------
// Focus

int usualMainCallback(int panelOrMenuBar, int, int event, void *, int, int)
{
    if (event != EVENT_GOT_FOCUS) {
        return 0;
    }
    const int panel = panelOrMenuBar;
    switch (GetCurrentTWNSpaceForPanelHandle(panel)) {
    case 0:
        DimImageCommands(0);
        break;
    case 1:
        DimImageCommands(1);
        break;
    default:
        break;
    }
    if (panel != lastFocusedPanel) {
        UpdateOverviewIfNecessary(GetCurrentImageSpace());
    }
    lastFocusedPanel = panel;
    return 0;
}

void menuDimmerCB(int, int)
{
    // Using a workspace's menu must not take the commands away from the
    // image window that had the focus.
    SetActivePanel(lastFocusedPanel);
}

// ---------------------------------------------------------------------------
// Help

int TWN_FindHelpFiles(int menuBar, int menuId)
{
    const std::string dir = ProjectDir();
    EmptyMenu(menuBar, menuId);
    for (const char *pattern : {"*.doc", "*.pdf", "*.htm", "*.html"}) {
        const std::string search = dir + "/" + pattern;
        char name[MAX_FILENAME_LEN] = "";
        for (int found = GetFirstFile(search.c_str(), 1, 1, 0, 0, 0, 0, name); found == 1;
             found = GetNextFile(name)) {
            NewMenuItem(menuBar, menuId, name, -1, 0, mcbHelpMenu, nullptr);
        }
    }
    InsertSeparator(menuBar, menuId, -1);
    NewMenuItem(menuBar, menuId, "__About", -1, 0, mcbHelpAbout, nullptr);
    return 0;
}

void mcbHelpMenu(int menuBar, int menuItem, void *, int)
{
    char name[MAX_FILENAME_LEN + 1] = "";
    if (GetMenuBarAttribute(menuBar, menuItem, ATTR_ITEM_NAME, name) < 0) {
        return;
    }
    TryHelpWay(new HelpRequest{ProjectDir() + "/" + name});
}

void mcbHelpAbout(int, int, void *, int)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s\nVersion %s\n"
                  "A viewer for multi-dimensional microscopy images.\n"
                  "Written by the Kalmio developers.\n"
                  "Copyright (c) the Kalmio developers. All rights reserved.\n"
                  "CVI runtime version %d",
                  kProgramTitle, kAboutVersion, GetCVIVersion());
    MessagePopup("About", text);
}

// ---------------------------------------------------------------------------
// File commands

int openNewImageFile(char *path, int withDialog)
{
    if (!path) {
        return -2;
    }
    if (withDialog) {
        char drive[MAX_DRIVENAME_LEN + 1] = "";
        char dir[MAX_DIRNAME_LEN + 1] = "";
        char file[MAX_FILENAME_LEN + 1] = "";
        SplitPath(path, drive, dir, file);
        const char *fileSpec =
            file[0] && TWN_CompareFileExtension(file, "ics") == 0 ? file : "*.ics";
        // The directory is part of the path, so it fits where the path did;
        // cancelled, the path keeps it for the next time.
        const std::string defaultDir = std::string(drive) + dir;
        std::snprintf(path, MAX_PATHNAME_LEN, "%s", defaultDir.c_str());
        char chosenPath[MAX_PATHNAME_LEN] = "";
        const int chosen = FileSelectPopup(defaultDir.c_str(), fileSpec, "*.ics", "Open Image",
                                           VAL_LOAD_BUTTON, 0, 1, 1, 1, chosenPath);
        if (chosen <= 0) {
            return -2;
        }
        std::snprintf(path, MAX_PATHNAME_LEN, "%s", chosenPath);
    }

    int nDims = 0;
    int dims[8] = {0};
    int type = 0;
    int nBytes = 0;
    const int info = TWN_getICSFileInfo(path, &nDims, dims, &type, &nBytes);
    if (info == kIcsNotOpened) {
        return 0;   // the library has said why
    }
    if (nDims < 2 || nDims > 8) {
        MessagePopup("Error loading file",
                     "Sorry, the number of dimensions in the specified file is not supported.");
        return -2;
    }
    if (info < 0) {
        return 0;   // the library has said why
    }

    SetWaitCursor(1);
    ImageSpace *record = nullptr;
    int loadCode = 0;
    if (MdData *loaded = TWNLoadMultiDimDataFromICSFile(path, &loadCode)) {
        record = CreateNewMultiDimensionalImageSpace(1, loaded, 0, nullptr, path);
        if (!record) {
            std::free(loaded->data);   // no window took the data set
        }
    }
    if (loadCode == kIcsReadCancelled) {
        SetWaitCursor(0);
        return -1;   // cancelled by the user: nothing to report
    }
    if (AddNewImageSpaceToCurrentWorkSpace(record) < 0) {
        DiscardImageSpace(record);
        SetWaitCursor(0);
        MessagePopup("Error", "The ICS file specified could not be loaded.");
        return -1;
    }
    ImageSpace *is = GetCurrentImageSpace();
    GetScaleFactorForNewImage(is);
    SetupImageSpaceCanvas(is, 0);
    DisplayPanel(is->panel);
    DisplayCurrentImage(is, 1);
    SetActivePanel(is->panel);
    SetWaitCursor(0);
    return 0;
}

void cbNewWorkspace(int, int, void *, int)
{
    // Paste is offered exactly while the clipboard holds a window, from the
    // start in every workspace.
    if (CreateNewWorkSpace("Untitled Workspace") == 0) {
        SetPasteAvailable(gPasteISAvailable);
    }
}

namespace {

// Closes the workspace of a window; closing the last one ends the program,
// so that one is closed only when the user says so.
void CloseWorkSpaceAsked(int panel)
{
    if (GetNumberOfWorkSpaces() == 1 && !ConfirmPopup("Exit", "Are you sure?")) {
        return;
    }
    CloseWorkSpace(panel);
}

}  // namespace

void cbCloseWorkspace(int, int, void *, int)
{
    if (const WorkSpace *ws = GetCurrentWorkSpace()) {
        CloseWorkSpaceAsked(ws->panel);
    }
}

void cbOpenImage(int, int, void *, int)
{
    openNewImageFile(lPath, 1);
}

void cbCloseImage(int, int, void *, int)
{
    if (DiscardCurrentImageSpace() < 0) {
        return;
    }
    // No focus event follows the close, so the overview would go on showing
    // the window that is gone.
    UpdateOverviewIfNecessary(GetCurrentImageSpace());
}

void cbExitApplication(int, int, void *, int)
{
    if (!ConfirmPopup("Exit", "Are you sure?")) {
        return;
    }
    CloseAllWorkSpaces();
    QuitUserInterface(0);
}

int ExitApplication(void)
{
    QuitUserInterface(0);
    return 0;
}

// The hidden button that a workspace window's close box presses: it closes
// that window's workspace.
int cbQuitApplication(int panel, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        CloseWorkSpaceAsked(panel);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Settings kept between runs

namespace {

// Stored settings are used only when they give a window that can be seen
// and handled: one edited by hand, or stored on a screen that is gone,
// would otherwise open a window of no size or out of reach.
constexpr int kSmallestWindow = 100;   // pixels each way
constexpr int kReachable = 40;         // pixels of the title bar on the desktop

struct Desktop {
    int top = 0, left = 0, height = 0, width = 0;
};

Desktop DesktopNow()
{
    Desktop d;
    GetDesktopBounds(&d.top, &d.left, &d.height, &d.width);
    return d;
}

// A window whose top edge lies on the desktop with enough of its width
// to take hold of.
bool Reachable(const Desktop &d, int top, int left, int width)
{
    const long long right = static_cast<long long>(left) + width;
    return top >= d.top && top <= d.top + d.height - kReachable &&
           right >= d.left + kReachable && left <= d.left + d.width - kReachable;
}

bool UsableWindow(const Desktop &d, const Rect &r)
{
    return r.width >= kSmallestWindow && r.height >= kSmallestWindow && r.width <= d.width &&
           r.height <= d.height && Reachable(d, r.top, r.left, r.width);
}

// What the settings are before the stored ones are read, and putting them
// back where the stored ones cannot be used.
class StartSettings {
public:
    StartSettings()
        : window_(newWSpacePos),
          bins_(CtrlInt(histogramPanel, HISTOGRAM_BINS, ATTR_CTRL_VAL))
    {
        for (Dialog &dialog : dialogs_) {
            dialog.top = PanelInt(*dialog.panel, ATTR_TOP);
            dialog.left = PanelInt(*dialog.panel, ATTR_LEFT);
        }
    }

    void KeepWhatIsUsable() const
    {
        const Desktop desktop = DesktopNow();
        if (!UsableWindow(desktop, newWSpacePos)) {
            newWSpacePos = window_;
        }
        for (const Dialog &dialog : dialogs_) {
            const int panel = *dialog.panel;
            if (!Reachable(desktop, PanelInt(panel, ATTR_TOP), PanelInt(panel, ATTR_LEFT),
                           PanelInt(panel, ATTR_WIDTH))) {
                SetPanelAttribute(panel, ATTR_TOP, dialog.top);
                SetPanelAttribute(panel, ATTR_LEFT, dialog.left);
            }
        }
        // The control holds a count beyond its range at its nearest end:
        // the stored count itself tells whether it was usable.
        unsigned stored = 0;
        const int bins = RegReadULong(REGKEY_HKCU, kRegistryHistogram, "bins", &stored, 0) == 0
                             ? static_cast<int>(stored)
                             : bins_;
        if (bins < CtrlInt(histogramPanel, HISTOGRAM_BINS, ATTR_MIN_VALUE) ||
            bins > CtrlInt(histogramPanel, HISTOGRAM_BINS, ATTR_MAX_VALUE)) {
            SetCtrlAttribute(histogramPanel, HISTOGRAM_BINS, ATTR_CTRL_VAL, bins_);
        }
    }

private:
    struct Dialog {
        int *panel;
        int top, left;
    };
    Rect window_;
    int bins_;
    Dialog dialogs_[3] = {{&histogramPanel, 0, 0}, {&infoPanel, 0, 0}, {&arithmeticPanel, 0, 0}};
};

}  // namespace

int readOrWriteRegistry(int mode)
{
    const StartSettings start;
    checkRegistryValueForString(mode, REGKEY_HKCU, kRegistryKey, "Path", lPath, sizeof lPath);
    if (mode == 0) {
        checkRegistryValueForInt(0, REGKEY_HKCU, kRegistryMain, "top", &newWSpacePos.top);
        checkRegistryValueForInt(0, REGKEY_HKCU, kRegistryMain, "left", &newWSpacePos.left);
        checkRegistryValueForInt(0, REGKEY_HKCU, kRegistryMain, "width", &newWSpacePos.width);
        checkRegistryValueForInt(0, REGKEY_HKCU, kRegistryMain, "height", &newWSpacePos.height);
    } else if (const WorkSpace *ws = GetCurrentWorkSpace()) {
        // The restored window's geometry, never a maximised one.
        SetPanelAttribute(ws->panel, ATTR_WINDOW_ZOOM, VAL_NO_ZOOM);
        for (const auto &[name, attribute] : {std::pair{"top", ATTR_TOP}, {"left", ATTR_LEFT},
                                              {"width", ATTR_WIDTH}, {"height", ATTR_HEIGHT}}) {
            checkRegistryValueForPanelAttribInt(1, REGKEY_HKCU, kRegistryMain, name, ws->panel,
                                                attribute);
        }
    }
    checkRegistryValueForPanelAttribInt(mode, REGKEY_HKCU, kRegistryHistogram, "top",
                                        histogramPanel, ATTR_TOP);
    checkRegistryValueForPanelAttribInt(mode, REGKEY_HKCU, kRegistryHistogram, "left",
                                        histogramPanel, ATTR_LEFT);
    checkRegistryValueForCtrlAttribInt(mode, REGKEY_HKCU, kRegistryHistogram, "bins",
                                       histogramPanel, HISTOGRAM_BINS, ATTR_CTRL_VAL);
    checkRegistryValueForPanelAttribInt(mode, REGKEY_HKCU, kRegistryInfo, "top", infoPanel,
                                        ATTR_TOP);
    checkRegistryValueForPanelAttribInt(mode, REGKEY_HKCU, kRegistryInfo, "left", infoPanel,
                                        ATTR_LEFT);
    checkRegistryValueForPanelAttribInt(mode, REGKEY_HKCU, kRegistryArithmetic, "top",
                                        arithmeticPanel, ATTR_TOP);
    checkRegistryValueForPanelAttribInt(mode, REGKEY_HKCU, kRegistryArithmetic, "left",
                                        arithmeticPanel, ATTR_LEFT);
    if (mode == 0) {
        start.KeepWhatIsUsable();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Zoom > Zoom In, Zoom > Zoom out, Options > Snap Image Panel to Default Size

namespace {

void Zoom(int zoomIn)
{
    ImageSpace *is = GetCurrentImageSpace();
    if (!is) {
        return;
    }
    // Zooming out stops at the last zoom that keeps at least a screen pixel
    // of the image in each direction, as zooming in stops at its largest.
    const float next = ZoomedScale(is->scale, zoomIn);
    if (zoomIn || (ScaledImageSize(is->data.dims[0], next) >= 1 &&
                   ScaledImageSize(is->data.dims[1], next) >= 1)) {
        is->scale = next;
    }
    SetupImageSpaceCanvas(is, 0);
    DisplayCurrentImage(is, 0);
}

}  // namespace

void cbZoomIn(int, int, void *, int)
{
    Zoom(1);
}

void cbZoomOut(int, int, void *, int)
{
    Zoom(0);
}

void cbSnapImageSpacePanel(int, int, void *, int)
{
    // Back to the size that fits the image at its zoom; the picture is
    // drawn again only by the next redraw.
    if (ImageSpace *is = GetCurrentImageSpace()) {
        SetupImageSpaceCanvas(is, 0);
    }
}

// ---------------------------------------------------------------------------
// Colour-plane dialog

// A plane slider moved: the current image window draws those planes as
// red, green and blue (kept even while its colour mode is off).
int cbHueSlideChanged(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) {
        return 0;
    }
    ImageSpace *is = GetCurrentImageSpace();
    if (!is) {
        return 0;
    }
    GetCtrlVal(panel, COLORPANEL_PLANE1SLIDE, &is->redPlane);
    GetCtrlVal(panel, COLORPANEL_PLANE2SLIDE, &is->greenPlane);
    GetCtrlVal(panel, COLORPANEL_PLANE3SLIDE, &is->bluePlane);
    DisplayCurrentImage(is, 1);
    return 0;
}
