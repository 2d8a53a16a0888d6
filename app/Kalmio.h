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
// Sets gPasteISAvailable and enables (1) or dims (0) Edit > Paste and the
// Paste toolbar button of every workspace window with it
// (Kalmio_clipboard.cpp).
void SetPasteAvailable(int available);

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

// File > Import Legacy Data File (Kalmio_import.cpp): each importer reads the
// file into a new image window of the current workspace and shows its own
// messages. importSdtData: 0 or -1. importFromBioradPICFile: 0; -31 the
// file cannot be opened; -1 it holds no image or the data set cannot be
// made; -34 cancelled. importFromAVI: 0; the code of AVI_Init when the movie
// cannot be opened; -21 sizes or pixel depth it cannot take; -1 the data
// set cannot be made; -23 cancelled.
int importSdtData(const char *path);
int importFromBioradPICFile(const char *path);
int importFromAVI(const char *path);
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

// The Arithmetic dialog (Kalmio_arithmetic.cpp): fills its two image rings
// with the image windows of the current workspace (labels their titles,
// values their 1-based positions, both on the first window) and shows it.
// -1 (not shown) when an image window of the list cannot be reached.
int displayArithmeticPanel(void);

// Scales (Kalmio_scales.cpp): the display ranges of the current
// workspace's image windows in a scales file, and the scale clipboard.
// The clipboard: Cscales entries (0 = empty) of the four ranges, entry k
// from the window at position k + 1 (or from the one window copied).
extern int Cscales;
extern float *CminVal;
extern float *CmaxVal;
extern float *CminIntensity;
extern float *CmaxIntensity;
// Reads a scales file into the windows of the current workspace, in list
// order (a Temporix file, after a warning, sets the intensity ranges only),
// and redraws each window it fills; a window is filled only when all its
// numbers were read. 0 done (with the "Information" message of the count),
// -1 failed or refused.
int loadScales(const char *path);
// Writes the ranges of the current workspace's windows; the file is
// replaced only once written whole. 0, or -1 (after "File access error.
// Sorry." when it cannot be written).
int saveScales(const char *path);

// The image information dialog (Kalmio_info.cpp): its panel callback keeps
// the text box and the Close button fitted to the panel's size.
int pcbImageInfo(int panel, int event, void *callbackData, int eventData1, int eventData2);

// Saving and export (Kalmio_save.cpp): Save File (the data set as an ICS
// file with the window's history), Save All Files, Export Plane as 2D Image
// (the plane on display as BMP, JPEG or a one-frame AVI), Export as AVI
// movie and its options dialog.
void cbSaveImage(int menuBar, int menuItem, void *callbackData, int panel);
void cbSaveAllImageSpaces(int menuBar, int menuItem, void *callbackData, int panel);
void cbSaveAsImage(int menuBar, int menuItem, void *callbackData, int panel);
void cbSaveAsAVI(int menuBar, int menuItem, void *callbackData, int panel);
void cbMovieOptions(int menuBar, int menuItem, void *callbackData, int panel);
int cbDoneAVIOptions(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
// Writes the planes of the third dimension of the window's data set as a
// movie, as the options dialog says (size, field of view, play order, frame
// rate), asking for the file name. 0, or -1 after the message "Movie could
// not be created." (a cancelled dialog included); -1 without a message for a
// null image.
int CreateNewAVI(ImageSpace *image);
// Resizes a packed image of width x height pixels of bytesPerPixel bytes by
// scale (bilinear; the outermost source rows and columns give black): the
// result is (int)(width * scale) x (int)(height * scale) pixels in the
// buffer, which may have moved. Returns the buffer; null when image is null,
// a size is below 1, the result cannot be described or memory runs out (the
// input buffer is then untouched and still the caller's). A scale that is
// not a number or not above zero makes an empty image: the buffer is
// returned unchanged.
unsigned char *ResampleCharImage(int width, int height, float scale, unsigned char *image,
                                 int bytesPerPixel);
