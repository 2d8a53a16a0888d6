// Kalmio run-time engine layer: toolbar band of a panel whose buttons
// invoke menu items of the panel's menu bar.
#pragma once

typedef struct ToolbarStruct *ToolbarType;

enum { kSeparator = 0, kCommandButton = 1 };
enum { kNoCallback = 0, kMenuCallback = 1 };
enum {
    TOOLBAR_ATTR_STYLE = 1,        // accepted, no visible effect
    TOOLBAR_ATTR_SCALE = 5,        // accepted, no visible effect
    TOOLBAR_ATTR_HEIGHT = 8,
    TOOLBAR_ATTR_VISIBLE = 9,
};

// Negative on failure. The toolbar sits at (top, left) of the panel's client
// area, under its menu bar.
int Toolbar_New(int panel, int menuBar, const char *title, int top, int left,
                int conformBitmapColors, int conformToSystem, ToolbarType *toolbar);
int Toolbar_Discard(ToolbarType toolbar);
// position END_OF_LIST (0) appends. menuItemId is the item a button invokes.
// imageFile is a path relative to the program's directory (or absolute).
int Toolbar_InsertItem(ToolbarType toolbar, int position, int itemType, int active,
                       const char *description, int callbackType, int menuItemId,
                       void *reserved, void *reservedData, const char *imageFile);
int Toolbar_SetAttribute(ToolbarType toolbar, int attribute, double value);
int Toolbar_GetAttribute(ToolbarType toolbar, int attribute, int *value);
int Toolbar_Display(ToolbarType toolbar);
// Dims (1) or enables (0) the item at a 1-based position counting separators.
int Toolbar_SetItemDimmed(ToolbarType toolbar, int position, int dimmed);
int Toolbar_GetItemDimmed(ToolbarType toolbar, int position, int *dimmed);
int Toolbar_NumItems(ToolbarType toolbar);
// Presses a button as a user would (test hook and keyboard access).
int Toolbar_PressItem(ToolbarType toolbar, int position);
