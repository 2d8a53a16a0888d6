// The Window menu: one item per listed top-level panel, named with the
// panel's title and a tag "     [handle]" that this module appends; choosing
// an item brings its panel to the front.
#pragma once

int setupWindowMenu(int menuBar, int menuId);
int findPanelHandleInString(const char *string);
int checkForItemInMenu(const char *name);
int WindowMenuAddPanel(int panel);
int WindowMenuRemovePanel(int panel);
int WindowMenuDisplayPanel(int panel);
int WindowMenuHidePanel(int panel);
int WindowMenuDiscardPanel(int panel);
int WindowMenuClear(void);
int WindowMenuChangePanelTitle(int panel, const char *title);
void mcbWindowToFront(int menuBar, int menuItem, void *callbackData, int panel);
