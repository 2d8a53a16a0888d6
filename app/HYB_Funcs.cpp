// Image windows: panel, layout, zoom and field of view.
#include "HYB_Funcs.h"

#include "WorkSpace.h"
#include "userint.h"

int gWorkSpaceTop = 0;
int gWorkSpaceLeft = 0;

int InitialiseWorkspaceDimensions(int workspacePanel, int *top, int *left)
{
    int menuHeight = 0;
    GetPanelAttribute(workspacePanel, ATTR_MENU_HEIGHT, &menuHeight);
    gWorkSpaceTop = menuHeight + gToolbarHeight;
    gWorkSpaceLeft = 0;
    if (top) {
        *top = gWorkSpaceTop;
    }
    if (left) {
        *left = gWorkSpaceLeft;
    }
    return 0;
}
