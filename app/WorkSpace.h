// Workspaces: the top-level windows that hold image windows, with their
// menu bar, toolbar and overview window; which one is current; arranging,
// renaming and closing them.
#pragma once

#include "ImageSpaceRecord.h"
#include "toolbar.h"
#include "toolbox.h"

typedef struct {
    int panel;              // the workspace window (MAIN_PANEL, top level)
    int nImageSpaces;       // number of records in imageSpaces
    int nextLeft;           // where the next image window goes (client coordinates)
    int nextTop;
    int firstImage;         // 1 until the first image window has been placed
    ToolbarType toolbar;    // null when the toolbar could not be made
    int overviewPanel;      // the overview window, a hidden child panel at first
    int overviewShown;      // 1 while the overview window is shown
    ListType imageSpaces;   // ImageSpace records by value, positions from 1
} WorkSpace;

extern ListType gWorkspaces;
extern int nWorkSpaces;
extern int currentWorkSpace;   // position in gWorkspaces, 0 before the first one
extern int gToolbarHeight;     // height of the toolbar band of every workspace window

int InitialiseWorkSpaceControl(void);
int GetNumberOfWorkSpaces(void);
void SetCurrentWorkSpace(int position);
WorkSpace *GetCurrentWorkSpace(void);
int CreateNewWorkSpace(const char *name);
ToolbarType CreateWorkSpaceToolbar(int panel);
// 1: the panel is a workspace window, 0: an image window, -1: neither. The
// owning workspace (and image window) becomes current.
int GetCurrentTWNSpaceForPanelHandle(int panel);
ImageSpace *GetImageSpacePointerForPanelHandle(int panel);
int AddNewImageSpaceToCurrentWorkSpace(ImageSpace *imageSpace);
int RemoveCurrentImageSpaceFromWorkSpace(void);
// Closes the current image window: discards it and removes its record (the
// one that was current when called, whatever the focus does meanwhile).
int DiscardCurrentImageSpace(void);
int SaveAllImageSpacesInWorkSpace(void);
int FreeWorkSpace(WorkSpace *workSpace);
int CloseWorkSpace(int panel);
int CloseAllWorkSpaces(void);

// cbCascadeWorkspaces, cbTileWorkspaces, cbCascadeImageSpaces,
// cbRenameWorkSpace, cbRenameOk and cbCancel are declared with the resource.
void cbTileImageSpaces(int menuBar, int menuItem, void *callbackData, int panel);
int pcbWSCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
