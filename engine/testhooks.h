// Kalmio run-time engine layer: test hooks.
//
// The hooks only replace where input comes from: scripted answers for
// popups and dialogs, injected user events, an injectable clock. The code
// under test runs exactly as it does for a user.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace enginetest {

// Creates the application object for tests (offscreen platform unless
// QT_QPA_PLATFORM says otherwise) and resets every hook. Safe to call in
// every test's SetUp.
void Init();
// Discards every panel, menu bar, bitmap, list, lock and deferred call left
// by a test, and resets the hooks. Panels go first, as DiscardPanel takes
// them: each control's callback gets EVENT_DISCARD while the rest of the
// layer is still there.
void Reset();

// ----- popups --------------------------------------------------------------
enum class PopupKind { Message, Confirm, Generic, FileSelect, Progress };

struct PopupRecord {
    PopupKind kind;
    std::string title;
    std::string text;                  // message text, or progress label
    std::vector<std::string> buttons;  // Generic: the button labels
    int enterButton = 0, escapeButton = 0;
    // FileSelect
    std::string defaultDirectory, defaultFileSpec, fileTypeList;
    int buttonLabel = 0, restrictDirectory = 0, restrictExtension = 0;
    int allowCancel = 0, allowMakeDirectory = 0;
};

// Everything shown since the last Reset/ClearPopupLog, in order.
const std::vector<PopupRecord> &PopupLog();
void ClearPopupLog();

// Scripted answers are taken in order, one per popup of the matching kind.
// A popup with no scripted answer left answers with the default: Message
// closes, Confirm says no (0), Generic presses the escape button (or 1),
// FileSelect is cancelled (0).
void AnswerConfirm(int answer);                // 1 yes, 0 no
void AnswerGeneric(int button);                // 1-based
// The chosen file as the dialog would give it (a full path); result is what
// FileSelectPopup returns (1 existing, 2 new; 0 = cancel).
void AnswerFileSelect(const std::string &path, int result);
void AnswerFileSelectCancel();
// Called while a modal panel (InstallPopup) or popup is shown, to act on it
// (progress dialogs excepted: they are driven by CancelProgressAtUpdate).
void OnNextModal(std::function<void()> action);

// Progress dialogs: the n-th call (1-based) of UpdateProgressDialog since
// the dialog was created reports cancel. 0 = never.
void CancelProgressAtUpdate(int n);
// Percentages reported to progress dialogs since the last ClearPopupLog.
const std::vector<int> &ProgressUpdates();
int OpenProgressDialogs();

// ----- clock ---------------------------------------------------------------
// From now on the layer's clock reads `ms` until advanced; timers tick only
// through TickTimer while the clock is injected.
void SetClockMs(long long ms);
void AdvanceClockMs(long long ms);
void UseRealClock();

// ----- user events ---------------------------------------------------------
// Each injection goes through the same path a real user event takes and
// returns after the callbacks it triggers have run (pending deferred calls
// are not run; use ProcessEvents for that). Results: 0 delivered, a negative
// UIE_ error for a handle that does not exist, kNotDelivered when a user
// could not have done it (a modal popup holds the input, the control is
// dimmed, the window is hidden, the timer is disabled or already ticking).
enum { kNotDelivered = 1 };
int Commit(int panel, int control);                   // button press, Enter in a field
int SetValueAsUser(int panel, int control, double value);   // numerics, sliders, rings by value
int SetStringAsUser(int panel, int control, const std::string &text);
int SelectRingIndexAsUser(int panel, int control, int index);   // LEFT_CLICK then COMMIT
int Focus(int panel, int control = 0);               // GOT_FOCUS to the main callback
int ChooseMenuItem(int menuBar, int itemId);        // dimmer first, then the item
int PressShortcut(int panel, int keyCode);          // menu shortcuts and control shortcuts
int KeyPress(int panel, int control, int keyCode);  // to the focused control
int MouseDown(int panel, int control, int x, int y);  // control-relative pixels
int MouseMove(int panel, int control, int x, int y);
int MouseUp(int panel, int control, int x, int y);
int TickTimer(int panel, int control);
int DropFiles(int panel, const std::vector<std::string> &paths);
int ClosePanelAsUser(int panel);                    // the window's close box
int ResizePanelAsUser(int panel, int height, int width);
int MovePanelAsUser(int panel, int top, int left);
// Runs pending deferred calls and queued events until none is left (or
// maxRounds is reached). Returns the number of calls run.
int ProcessEvents(int maxRounds = 1000);

// ----- resources -------------------------------------------------------------
// The next LoadPanel of panel `resourceId` of resource file `fileName` fails
// as for a panel missing from the file (UIE_ResourceNotFound, nothing made);
// the loads after it succeed again. Returns 0, or UIE_ResourceNotFound (and
// arms nothing) when the file has no such panel.
int FailNextLoadPanel(const char *fileName, int resourceId);

// ----- inspection ----------------------------------------------------------
// Whether a menu item would act now (neither it nor a parent is dimmed).
bool MenuItemActive(int menuBar, int itemId);
std::vector<int> LivePanels();
int QuitRequested();   // 1 once QuitUserInterface has been called since Reset

}  // namespace enginetest
