// The overview window's commands: Options > Display Overview Window, the
// overview's hidden Close button, and dragging the field of view of the
// current image window across the overview.
#pragma once

// Options > Display Overview Window (and the toolbar's Overview button):
// switches the current workspace's overview on or off with the item's
// check mark.
void cbOverviewWindow(int menuBar, int menuItem, void *callbackData, int panel);
// The overview's hidden Close button (pressed by its close box): the
// overview goes off.
int cbCloseOVPanel(int panel, int control, int event, void *callbackData, int eventData1,
                   int eventData2);
// A left click on the overview canvas starts a drag: the draw timer runs
// until the button is released.
int cbOverviewCanvasClicked(int panel, int control, int event, void *callbackData,
                            int eventData1, int eventData2);
// Draw-timer tick during a drag: the current image window scrolls to the
// mouse's place on the overview.
int cbDrawToCanvas(int panel, int control, int event, void *callbackData, int eventData1,
                   int eventData2);
