// Kalmio run-time engine layer: user interface.
//
// Panels, controls, menus, popups, drawing and the event loop, with the
// call names the application uses. Everything is addressed by integer
// handles; handles are never reused, and an operation on a handle that does
// not exist (or no longer exists) returns a negative error and changes
// nothing. Implemented over Qt 6 Widgets.
#pragma once

#include <cstddef>

// ---------------------------------------------------------------------------
// Error codes (all negative)
enum {
    UIE_NoError = 0,
    UIE_NotInitialized = -1,
    UIE_InvalidPanel = -2,
    UIE_InvalidControl = -3,
    UIE_InvalidMenuBar = -4,
    UIE_InvalidMenuItem = -5,
    UIE_InvalidAttribute = -6,
    UIE_InvalidValue = -7,
    UIE_InvalidBitmap = -8,
    UIE_ResourceNotFound = -9,
    UIE_CallbackNotBound = -10,
    UIE_OutOfMemory = -11,
    UIE_InvalidArgument = -12,
    UIE_NoPopup = -13,
    UIE_InvalidList = -14,
    UIE_FileError = -15,
};

// ---------------------------------------------------------------------------
// Events
enum {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_LEFT_CLICK = 3,
    EVENT_LEFT_DOUBLE_CLICK = 4,
    EVENT_RIGHT_CLICK = 5,
    EVENT_KEYPRESS = 7,
    EVENT_GOT_FOCUS = 11,
    EVENT_LOST_FOCUS = 12,
    EVENT_CLOSE = 13,
    EVENT_DISCARD = 14,
    EVENT_TIMER_TICK = 18,
    EVENT_PANEL_SIZE = 22,
    EVENT_PANEL_MOVE = 23,
    EVENT_MOUSE_POINTER_MOVE = 24,
    EVENT_LEFT_CLICK_UP = 25,
    // Files dropped on a panel whose drag and drop is enabled: the event
    // carries a malloc'd, NULL-terminated char** of malloc'd full paths (its
    // address split over eventData1, low half, and eventData2, high half;
    // DroppedFileList puts it together). The receiver frees the names and
    // the array.
    EVENT_FILESDROPPED = 1005,
};

// ---------------------------------------------------------------------------
// Key codes for EVENT_KEYPRESS (eventData1) and shortcut keys.
// A key code is a virtual key or an ASCII character, OR'ed with modifiers.
enum {
    VAL_SHIFT_MODIFIER = 0x00010000,
    VAL_MENUKEY_MODIFIER = 0x00020000,  // Ctrl
    VAL_UNDERLINE_MODIFIER = 0x00040000,  // Alt

    VAL_VKEY_MASK = 0x0000FF00,
    VAL_ASCII_KEY_MASK = 0x000000FF,

    VAL_UP_ARROW_VKEY = 0x0100,
    VAL_DOWN_ARROW_VKEY = 0x0200,
    VAL_LEFT_ARROW_VKEY = 0x0300,
    VAL_RIGHT_ARROW_VKEY = 0x0400,
    VAL_PAGE_UP_VKEY = 0x0500,
    VAL_PAGE_DOWN_VKEY = 0x0600,
    VAL_HOME_VKEY = 0x0700,
    VAL_END_VKEY = 0x0800,
    VAL_TAB_VKEY = 0x0900,
    VAL_ENTER_VKEY = 0x0A00,
    VAL_ESC_VKEY = 0x0B00,
    VAL_BACKSPACE_VKEY = 0x0C00,
    VAL_INSERT_VKEY = 0x0D00,
    VAL_FWD_DELETE_VKEY = 0x0E00,
};

// ---------------------------------------------------------------------------
// Callbacks
typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2);
typedef int (*PanelCallbackPtr)(int panel, int event, void *callbackData, int eventData1,
                                int eventData2);
typedef int (*MainCallbackPtr)(int panelOrMenuBar, int controlOrMenuItem, int event,
                               void *callbackData, int eventData1, int eventData2);
typedef void (*MenuCallbackPtr)(int menuBar, int menuItem, void *callbackData, int panel);
typedef void (*MenuDimmerCallbackPtr)(int menuBar, int panel);
typedef void (*DeferredCallbackPtr)(void *callbackData);

// ---------------------------------------------------------------------------
// Control kinds (resource files and NewCtrl)
enum {
    CTRL_COMMAND_BUTTON = 1,
    CTRL_STRING = 2,
    CTRL_NUMERIC = 3,
    CTRL_NUMERIC_SLIDE = 4,
    CTRL_NUMERIC_KNOB = 5,
    CTRL_RING = 6,
    CTRL_CHECK_BOX = 7,
    CTRL_TEXT_MSG = 8,
    CTRL_DECORATION = 9,
    CTRL_PICTURE_BUTTON = 10,
    CTRL_CANVAS = 11,
    CTRL_TIMER = 12,
    CTRL_GRAPH = 13,
    CTRL_TEXT_BOX = 14,
    CTRL_RADIO_GROUP = 15,  // a ring shown as radio buttons
    CTRL_TOGGLE_BUTTON = 16,
};

// Data types of numeric values and plot arrays
enum {
    VAL_CHAR = 0,
    VAL_INTEGER = 1,
    VAL_SHORT_INTEGER = 2,
    VAL_FLOAT = 3,
    VAL_DOUBLE = 4,
    VAL_STRING = 5,
    VAL_UNSIGNED_SHORT_INTEGER = 6,
    VAL_UNSIGNED_INTEGER = 7,
    VAL_UNSIGNED_CHAR = 8,
};

// ---------------------------------------------------------------------------
// Attributes. Panel, control, menu-bar and graph attributes share one
// number space. Numbers not named here are accepted on panels and stored
// (they have no visible effect).
enum {
    ATTR_TITLE = 1,
    ATTR_TOP = 2,
    ATTR_LEFT = 3,
    ATTR_WIDTH = 4,
    ATTR_HEIGHT = 5,
    ATTR_VISIBLE = 6,
    ATTR_DIMMED = 7,
    ATTR_CALLBACK_FUNCTION_POINTER = 8,
    ATTR_CALLBACK_DATA = 9,
    ATTR_CALLBACK_NAME = 10,       // read only: name from the resource
    ATTR_LABEL_TEXT = 11,
    ATTR_LABEL_TOP = 12,
    ATTR_LABEL_LEFT = 13,
    ATTR_LABEL_VISIBLE = 14,
    ATTR_CTRL_VAL = 15,
    ATTR_MAX_VALUE = 16,
    ATTR_MIN_VALUE = 17,
    ATTR_INCR_VALUE = 18,
    ATTR_DATA_TYPE = 19,
    ATTR_CTRL_STYLE = 20,          // read only: control kind
    ATTR_INTERVAL = 21,            // timer, double seconds
    ATTR_ENABLED = 22,             // timer
    ATTR_PEN_COLOR = 23,           // canvas
    ATTR_PEN_WIDTH = 24,
    ATTR_FRAME_COLOR = 25,
    ATTR_TEXT_COLOR = 26,
    ATTR_MAX_ENTRY_LENGTH = 27,    // string
    ATTR_SHORTCUT_KEY = 28,
    ATTR_CTRL_INDEX = 29,          // ring selected index
    ATTR_NUM_ITEMS = 30,           // ring item count (read only)
    ATTR_STRING_TEXT_LENGTH = 31,  // read only
    ATTR_PRECISION = 32,
    ATTR_PEN_FILL_COLOR = 33,      // canvas: interior of CanvasDrawRect

    // panels
    ATTR_WINDOW_ZOOM = 40,
    ATTR_MENU_HEIGHT = 41,
    ATTR_FRAME_THICKNESS = 42,
    ATTR_TITLEBAR_THICKNESS = 43,
    ATTR_HSCROLL_OFFSET = 44,
    ATTR_VSCROLL_OFFSET = 45,
    ATTR_PANEL_PARENT = 46,        // read only: 0 for top level
    ATTR_ACTIVATE_WHEN_CLICKED_ON = 47,
    ATTR_BACKCOLOR = 48,
    ATTR_SIZABLE = 49,
    ATTR_MOVABLE = 50,
    ATTR_CLOSE_CTRL = 51,          // control that receives COMMIT on the close box
    ATTR_PANEL_MARGIN = 820,       // read only: inner margin of a panel, pixels

    // menu bars
    ATTR_CHECKED = 60,
    ATTR_ITEM_NAME = 61,
    ATTR_NUM_MENU_ITEMS = 62,
    ATTR_FIRST_ITEM_ID = 63,
    ATTR_NEXT_ITEM_ID = 64,
    ATTR_SUBMENU_ID = 65,
    ATTR_IS_SEPARATOR = 66,

    // graphs
    ATTR_PLOT_BGCOLOR = 80,
    ATTR_GRAPH_BGCOLOR = 81,
    ATTR_XAXIS_GAIN = 82,
    ATTR_GRID_COLOR = 83,
    ATTR_XGRID_VISIBLE = 84,
    ATTR_YGRID_VISIBLE = 85,
    ATTR_XLABEL_VISIBLE = 86,
    ATTR_YLABEL_VISIBLE = 87,
    ATTR_BORDER_VISIBLE = 88,
    ATTR_EDGE_STYLE = 89,
    ATTR_PLOT_AREA_WIDTH = 90,     // read only
    ATTR_PLOT_AREA_HEIGHT = 91,    // read only
    ATTR_PLOT_AREA_TOP = 92,       // read only
    ATTR_PLOT_AREA_LEFT = 93,      // read only

    // graph cursors (SetCursorAttribute)
    ATTR_CURSOR_MODE = 100,
    ATTR_CROSS_HAIR_STYLE = 101,
    ATTR_CURSOR_POINT_STYLE = 102,
    ATTR_CURSOR_COLOR = 103,
};

// Attribute values
enum {
    VAL_NO_ZOOM = 0,
    VAL_MINIMIZE = 1,
    VAL_MAXIMIZE = 2,

    VAL_FREE_FORM = 0,      // cursor mode: user moves it freely
    VAL_SNAP_TO_POINT = 1,
    VAL_NO_CROSS = 0,
    VAL_LONG_CROSS = 1,
    VAL_NO_POINT = 0,
    VAL_SOLID_SQUARE = 1,
    VAL_EMPTY_SQUARE = 2,
    VAL_SIMPLE_DOT = 3,

    VAL_THIN_LINE = 0,
    VAL_FAT_LINE = 1,
    VAL_CONNECTED_POINTS = 2,
    VAL_SOLID = 0,
    VAL_DASH = 1,

    VAL_MANUAL = 0,
    VAL_AUTOSCALE = 1,
    VAL_NO_CHANGE = 2,

    VAL_IMMEDIATE_DRAW = 0,
    VAL_DELAYED_DRAW = 1,
    VAL_NO_DRAW = 2,

    VAL_DRAW_FRAME = 0,
    VAL_DRAW_INTERIOR = 1,
    VAL_DRAW_FRAME_AND_INTERIOR = 2,

    VAL_LOAD_BUTTON = 0,
    VAL_SAVE_BUTTON = 1,
    VAL_SELECT_BUTTON = 2,
    VAL_OK_BUTTON = 3,

    VAL_GENERIC_POPUP_NO_CTRL = 0,
    VAL_GENERIC_POPUP_INPUT_STRING = 1,
    VAL_GENERIC_POPUP_BTN1 = 1,
    VAL_GENERIC_POPUP_BTN2 = 2,
    VAL_GENERIC_POPUP_BTN3 = 3,
    VAL_GENERIC_POPUP_NO_BTN = 0,

    VAL_TRANSPARENT = 0x1000000,
    VAL_RED = 0xFF0000,
    VAL_GREEN = 0x00FF00,
    VAL_BLUE = 0x0000FF,
    VAL_BLACK = 0x000000,
    VAL_WHITE = 0xFFFFFF,
    VAL_YELLOW = 0xFFFF00,
    VAL_GRAY = 0x808080,
    VAL_LT_GRAY = 0xCCCCCC,
    VAL_DK_GRAY = 0x404040,

    VAL_ENTIRE_OBJECT = -1,   // a Rect whose height and width are this covers the whole object
    VAL_TO_EDGE = -2,         // a Rect height or width reaching to the far edge

    VAL_ALL_PLOTS = -1,
    END_OF_LIST = 0,
    FRONT_OF_LIST = 1,
};

struct Rect {
    int top;
    int left;
    int height;
    int width;
};
Rect MakeRect(int top, int left, int height, int width);
extern const Rect VAL_EMPTY_RECT;
int MakeColor(int red, int green, int blue);

// ---------------------------------------------------------------------------
// Engine and event loop
int InitCVIRTE(void *instance, char **argv, void *reserved);
int RunUserInterface(void);
int QuitUserInterface(int returnCode);   // idempotent; callable from any callback
int ProcessSystemEvents(void);
int InstallMainCallback(MainCallbackPtr callback, void *callbackData, int invokeForEvents);
int PostDeferredCall(DeferredCallbackPtr callback, void *callbackData);
int PostDeferredCallToThread(DeferredCallbackPtr callback, void *callbackData, unsigned threadId);
unsigned CurrThreadId(void);
int GetCVIVersion(void);
int SetWaitCursor(int on);
int GetWaitCursorState(void);
int GetScreenSize(int *height, int *width);
// The rectangle that all screens together span, in the coordinates of
// top-level panels (the primary screen's size at 0, 0 without a display).
int GetDesktopBounds(int *top, int *left, int *height, int *width);

// ---------------------------------------------------------------------------
// Panels
// Loads panel `resourceId` of resource file `fileName` ("Kalmio_ui.uir", ...)
// as a top-level window (parent 0) or as a child window of `parentPanel`.
int LoadPanel(int parentPanel, const char *fileName, int resourceId);
int NewPanel(int parentPanel, const char *title, int top, int left, int height, int width);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int SetActivePanel(int panel);
int GetActivePanel(void);
int InstallPopup(int panel);
int RemovePopup(int removeAll);
int SetPanelPos(int panel, int top, int left);
int SetPanelSize(int panel, int height, int width);
int InstallPanelCallback(int panel, PanelCallbackPtr callback, void *callbackData);
int GetPanelMenuBar(int panel);
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, double value);
int SetPanelAttribute(int panel, int attribute, const char *value);
int GetPanelAttribute(int panel, int attribute, int *value);
int GetPanelAttribute(int panel, int attribute, double *value);
int GetPanelAttribute(int panel, int attribute, char *value);  // 256-byte buffer for titles
int EnableDragAndDrop(int panel);
// The file list of an EVENT_FILESDROPPED event, from its two event data.
char **DroppedFileList(int eventData1, int eventData2);
int DisableDragAndDrop(int panel);

// ---------------------------------------------------------------------------
// Controls
int NewCtrl(int panel, int controlKind, const char *label, int top, int left);
int DiscardCtrl(int panel, int control);
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void *callbackData);
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, unsigned value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char *value);
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, unsigned *value);
int GetCtrlVal(int panel, int control, short *value);
int GetCtrlVal(int panel, int control, unsigned char *value);
int GetCtrlVal(int panel, int control, float *value);
int GetCtrlVal(int panel, int control, double *value);
int GetCtrlVal(int panel, int control, char *value);
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char *value);
int SetCtrlAttribute(int panel, int control, int attribute, void *value);  // ATTR_CALLBACK_DATA
int SetCtrlAttribute(int panel, int control, int attribute, CtrlCallbackPtr value);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int GetCtrlAttribute(int panel, int control, int attribute, double *value);
int GetCtrlAttribute(int panel, int control, int attribute, char *value);
int GetCtrlAttribute(int panel, int control, int attribute, void **value);
int GetCtrlAttribute(int panel, int control, int attribute, CtrlCallbackPtr *value);
int SetInputMode(int panel, int control, int inputMode);   // 0 dims, 1 enables (control -1: all)
int SetActiveCtrl(int panel, int control);
int GetActiveCtrl(int panel);

// Rings, radio groups (list controls). Index -1 appends.
int ClearListCtrl(int panel, int control);
int InsertListItem(int panel, int control, int index, const char *label, int value);
int InsertListItem(int panel, int control, int index, const char *label, double value);
int DeleteListItem(int panel, int control, int index, int count);
int GetNumListItems(int panel, int control, int *count);
int GetCtrlIndex(int panel, int control, int *index);
int SetCtrlIndex(int panel, int control, int index);
int GetLabelFromIndex(int panel, int control, int index, char *label);
int GetValueFromIndex(int panel, int control, int index, int *value);
int GetValueFromIndex(int panel, int control, int index, double *value);
int GetIndexFromValue(int panel, int control, int *index, int value);

// Text boxes
int ResetTextBox(int panel, int control, const char *text);
int InsertTextBoxLine(int panel, int control, int lineIndex, const char *text);
int GetNumTextBoxLines(int panel, int control, int *count);
int GetTextBoxLine(int panel, int control, int lineIndex, char *buffer);

// ---------------------------------------------------------------------------
// Menus. Each panel loaded with a menu bar gets its own instance of it (same
// item ids, its own handle). Menus, submenus and items share one id space per
// bar.
int LoadMenuBar(int panel, const char *fileName, int resourceId);
int DiscardMenuBar(int menuBar);
int NewMenuItem(int menuBar, int menuId, const char *itemName, int beforeItemId,
                int shortcutKey, MenuCallbackPtr callback, void *callbackData);
int InsertSeparator(int menuBar, int menuId, int beforeItemId);
int DiscardMenuItem(int menuBar, int itemId);
int EmptyMenu(int menuBar, int menuId);
int InstallMenuCallback(int menuBar, int itemId, MenuCallbackPtr callback, void *callbackData);
int InstallMenuDimmerCallback(int menuBar, MenuDimmerCallbackPtr callback);
int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, int value);
int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, const char *value);
int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, MenuCallbackPtr value);
int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, void *value);  // callback data
int GetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, int *value);
int GetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, char *value);

// ---------------------------------------------------------------------------
// Popups (modal; they return when answered)
int MessagePopup(const char *title, const char *message);
int ConfirmPopup(const char *title, const char *message);   // 1 yes, 0 no
// Three buttons at most; returns the 1-based button chosen (or a negative error).
// enterButton/escapeButton: VAL_GENERIC_POPUP_BTN1.. or VAL_GENERIC_POPUP_NO_BTN.
int GenericMessagePopup(const char *title, const char *message, const char *button1,
                        const char *button2, const char *button3, char *responseBuffer,
                        int maxResponseLength, int buttonAlignment, int activeControl,
                        int enterButton, int escapeButton);
// Returns 0 when nothing was chosen, 1 for an existing file, 2 for a new
// file name, negative on error. pathName receives the full path (260 bytes).
// With restrictExtension, a chosen name is given the first extension of the
// type list when it has none of them.
int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec,
                    const char *fileTypeList, const char *title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char *pathName);

// ---------------------------------------------------------------------------
// Bitmaps and canvas drawing
// depth 8: bits are W x H bytes indexing colorTable (0x00RRGGBB, 256 entries);
// depth 24: bits are R, G, B bytes per pixel. bytesPerRow -1 means packed
// rows. The bits are copied. mask is unused (pass nullptr).
int NewBitmap(int bytesPerRow, int pixelDepth, int width, int height, const int *colorTable,
              const unsigned char *bits, const unsigned char *mask, int *bitmapId);
int SetBitmapData(int bitmapId, int bytesPerRow, int pixelDepth, const int *colorTable,
                  const unsigned char *bits, const unsigned char *mask);
// SetBitmapData without the copy, for an 8-bit bitmap of width x height: its
// colour table becomes colorTable (256 entries; nullptr keeps it) and its
// packed W x H pixels are handed back for the caller to write in place
// before the bitmap is next used. nullptr (nothing changed) for another
// bitmap.
unsigned char *UpdateBitmapPixels(int bitmapId, int width, int height, const int *colorTable);
// The picture is handed back as drawn: depth 24, packed R, G, B rows of
// width*3 bytes, no colour table (size 0) and no mask; an 8-bit bitmap is
// rendered through its colour table.
int GetBitmapInfo(int bitmapId, int *colorTableSize, int *bitsSize, int *maskSize);
// Any output may be nullptr.
int GetBitmapData(int bitmapId, int *bytesPerRow, int *pixelDepth, int *width, int *height,
                  int *colorTable, unsigned char *bits, unsigned char *mask);
// Allocates (malloc) the arrays GetBitmapData would fill; caller frees them.
int AllocBitmapData(int bitmapId, int **colorTable, unsigned char **bits, unsigned char **mask);
int DiscardBitmap(int bitmapId);
// Copies the current picture of a canvas (or whole panel) into a new 24-bit bitmap.
int GetCtrlDisplayBitmap(int panel, int control, int includeLabel, int *bitmapId);
int GetPanelDisplayBitmap(int panel, int scope, Rect area, int *bitmapId);
int SetCtrlBitmap(int panel, int control, int imageId, int bitmapId);  // picture controls
int ClipboardPutBitmap(int bitmapId);

int CanvasDrawBitmap(int panel, int canvas, int bitmapId, Rect source, Rect destination);
int CanvasDrawRect(int panel, int canvas, Rect rect, int drawMode);
int CanvasClear(int panel, int canvas, Rect rect);
int CanvasStartBatchDraw(int panel, int canvas);
int CanvasEndBatchDraw(int panel, int canvas);
// Reads a pixel of the canvas's retained picture (0x00RRGGBB).
int CanvasGetPixel(int panel, int canvas, int x, int y, int *color);
// Mouse position relative to a control's top-left, and the live button state.
int GetRelativeMouseState(int panel, int control, int *x, int *y, int *leftButton,
                          int *rightButton, int *keyModifiers);

// ---------------------------------------------------------------------------
// Graphs (axis units)
int SetAxisRange(int panel, int graph, int xAxisScaling, double xmin, double xmax,
                 int yAxisScaling, double ymin, double ymax);
int PlotLine(int panel, int graph, double x1, double y1, double x2, double y2, int color);
int PlotRectangle(int panel, int graph, double x1, double y1, double x2, double y2,
                  int color, int fillColor);
int PlotXY(int panel, int graph, const void *xArray, const void *yArray, int numberOfPoints,
           int xDataType, int yDataType, int plotStyle, int pointStyle, int lineStyle,
           int pointFrequency, int color);
int DeleteGraphPlot(int panel, int graph, int plotHandle, int refresh);
int RefreshGraph(int panel, int graph);
int SetCursorAttribute(int panel, int graph, int cursorNumber, int attribute, int value);
int GetGraphCursor(int panel, int graph, int cursorNumber, double *x, double *y);
int SetGraphCursor(int panel, int graph, int cursorNumber, double x, double y);
