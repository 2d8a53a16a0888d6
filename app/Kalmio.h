// Main module: program start, the main callback that follows the focus,
// the Help menu, the File commands and exit.
#pragma once

#include "ImageSpaceRecord.h"
#include "userint.h"

// Program identity
inline constexpr char kProgramTitle[] = "ICS Kalmio";
inline constexpr char kWorkspaceVersion[] = "1.1";
inline constexpr char kAboutVersion[] = "1.1.0.0";

// The panel that last received the focus (0 until the first focus event).
extern int lastFocusedPanel;

// The shared dialogs, loaded once at start and kept for the whole run.
extern int aviOptionsPanel;
extern int colourPanel;
extern int extractPanel;
extern int arithmeticPanel;
extern int histogramPanel;
extern int infoPanel;
extern int movieWaitPanel;
extern int renamePanel;

// Position and size of every new workspace window.
extern Rect newWSpacePos;
// The last file path used by the file dialogs.
extern char lPath[260];

// The image clipboard and whether it holds something to paste.
extern ImageSpace copyIS;
extern int gPasteISAvailable;

int KalmioMain(int argc, char *argv[]);
int InitializeApplication(void);
int usualMainCallback(int panelOrMenuBar, int controlOrMenuItem, int event, void *callbackData,
                      int eventData1, int eventData2);
void menuDimmerCB(int menuBar, int panel);
int TWN_FindHelpFiles(int menuBar, int menuId);
void mcbHelpMenu(int menuBar, int menuItem, void *callbackData, int panel);
void mcbHelpAbout(int menuBar, int menuItem, void *callbackData, int panel);
// path: a buffer of 260 characters; with the dialog it receives the chosen
// file. 0 done (or nothing to do), -1 loading failed, -2 cancelled or refused.
int openNewImageFile(char *path, int withDialog);
int ExitApplication(void);
// Loads (0) or saves (1) the settings kept between runs.
int readOrWriteRegistry(int mode);

// The Colour menu (Kalmio_colour.cpp): colour tables, reset, contrast and
// brightness of the current image window.
void cbApplyColTable(int menuBar, int menuItem, void *callbackData, int panel);
void cbResetColTable(int menuBar, int menuItem, void *callbackData, int panel);
void cbContrastUp(int menuBar, int menuItem, void *callbackData, int panel);
void cbContrastDown(int menuBar, int menuItem, void *callbackData, int panel);
void cbBrightnessUp(int menuBar, int menuItem, void *callbackData, int panel);
void cbBrightnessDown(int menuBar, int menuItem, void *callbackData, int panel);

// The Histogram dialog (Kalmio_histogram.cpp): opening it on the current
// image window, Normalise (the plane's minimum and maximum) and Estimate
// Scale (the range without the sparse ends of the histogram).
void cbDoHistogram(int menuBar, int menuItem, void *callbackData, int panel);
int cbNormaliseHistogram(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);
int cbEstimateScale(int panel, int control, int event, void *callbackData, int eventData1,
                    int eventData2);

// The image information dialog (Kalmio_info.cpp): its panel callback keeps
// the text box and the Close button fitted to the panel's size.
int pcbImageInfo(int panel, int event, void *callbackData, int eventData1, int eventData2);
