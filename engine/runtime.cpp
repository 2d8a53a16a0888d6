// The engine's core: the application object, the event loop, deferred
// calls, the main callback and the test-mode switch.
#include "userint.h"
#include "testhooks.h"
#include "internal/runtime.h"
#include "internal/services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <vector>

namespace engine {
namespace {

struct DeferredCall {
    DeferredCallbackPtr callback;
    void *data;
};

// All mutable engine state lives in this one function-local static, reached through State(), so
// ResetRuntime can put it back between tests.
struct RuntimeState {
    bool testMode = false;
    bool quitRequested = false;
    int quitCode = 0;
    // The innermost running RunUserInterface loop, or null when none runs; QuitUserInterface exits
    // only this one.
    QEventLoop *loop = nullptr;
    MainCallbackPtr mainCallback = nullptr;
    void *mainCallbackData = nullptr;
    std::deque<DeferredCall> deferred;
    // True while a single-shot timer for the next batch is pending, so any number of posts share
    // one timer.
    bool deferredScheduled = false;
    // Set while RunDeferredBatch runs, so that a post made from inside a batch counts as a repost
    // and is delayed.
    bool inDeferredBatch = false;
    // enginetest::ProcessEvents compares this counter before and after a round to tell whether a
    // batch ran.
    long long batchesRun = 0;
    // Only 0 or 1 is ever stored, because SetWaitCursor does not nest.
    int waitCursorDepth = 0;
};

RuntimeState &State()
{
    static RuntimeState state;
    return state;
}

using ResetHandler = void (*)();

// Handlers are kept in registration order and run in reverse by RunResetHandlers.
std::vector<ResetHandler> &ResetHandlers()
{
    static std::vector<ResetHandler> handlers;
    return handlers;
}

// A single slot: a second registration replaces the first.
ResetHandler &PanelResetHandler()
{
    static ResetHandler handler = nullptr;
    return handler;
}

// Arguments kept alive for QApplication, which holds on to argc and argv.
int gArgc = 1;
// A writable array, because QApplication takes char**. SetProgramName may later point gArgv[0]
// elsewhere.
char gArg0[] = "kalmio";
char *gArgv[] = {gArg0, nullptr};

void RunDeferredBatch()
{
    RuntimeState &s = State();
    // Cleared before the calls run, so a call that posts again schedules a new timer instead of
    // being lost.
    s.deferredScheduled = false;
    ++s.batchesRun;
    // Only the calls queued before this batch run now; calls they post run
    // in a later batch, after the input that arrived meanwhile.
    std::deque<DeferredCall> batch;
    // The swap leaves s.deferred empty. Pushes made by the running callbacks go to the next batch
    // and never touch the deque being iterated.
    batch.swap(s.deferred);
    s.inDeferredBatch = true;
    for (const DeferredCall &call : batch) {
        call.callback(call.data);
    }
    s.inDeferredBatch = false;
}

// A call that posts itself again from a deferred call (a held scroll-bar
// button repeating) runs again after this many milliseconds, so that a
// repeat moves at a pace a user can follow instead of as fast as the loop
// spins. Tests that inject the clock run it at once.
constexpr int kRepostDelayMs = 25;

void ScheduleDeferred()
{
    RuntimeState &s = State();
    // Without an application no timer can fire. The call stays queued and is scheduled only by a
    // later post made once an application exists.
    if (s.deferredScheduled || !qApp) {
        return;
    }
    s.deferredScheduled = true;
    // A timer fires after the events already queued (input included), which
    // is what a self-posting call that waits for a mouse release needs.
    int delay = (s.inDeferredBatch && !ClockInjected()) ? kRepostDelayMs : 0;
    // For example, a call posted from inside a batch on the real clock waits 25 ms. One posted
    // from ordinary code, or while the clock is injected, waits 0 ms.
    QTimer::singleShot(delay, qApp, [] { RunDeferredBatch(); });
}

// Queued calls are discarded without running. testMode, loop and batchesRun keep their values.
void ResetRuntime()
{
    RuntimeState &s = State();
    s.quitRequested = false;
    s.quitCode = 0;
    s.mainCallback = nullptr;
    s.mainCallbackData = nullptr;
    s.deferred.clear();
    s.waitCursorDepth = 0;
    if (qApp) {
        // Override cursors stack in Qt, so each one is popped until none remains, whatever
        // waitCursorDepth held.
        while (QApplication::overrideCursor()) {
            QApplication::restoreOverrideCursor();
        }
    }
}

// The initializer runs during static initialisation and registers ResetRuntime before main.
// ResetHandlers is a function-local static, so it is built on first use.
const bool registered = (RegisterResetHandler(&ResetRuntime), true);

}  // namespace

void SetProgramName(char *name) { gArgv[0] = name; }

bool TestMode() { return State().testMode; }
void SetTestMode(bool on) { State().testMode = on; }
bool Initialized() { return qApp != nullptr; }

void RegisterResetHandler(void (*handler)())
{
    ResetHandlers().push_back(handler);
}

void RegisterPanelResetHandler(void (*handler)()) { PanelResetHandler() = handler; }

void RunResetHandlers()
{
    if (PanelResetHandler()) {
        PanelResetHandler()();
    }
    auto &handlers = ResetHandlers();
    // Reverse order: the handler registered last is reset first.
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        (*it)();
    }
}

bool EnsureApplication()
{
    if (qApp) {
        return true;
    }
    // The application object is not deleted here; qApp points to it from now on.
    new QApplication(gArgc, gArgv);
    // Closing the last window must not end the event loop; only QuitUserInterface ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    return qApp != nullptr;
}

int CallMainCallback(int panelOrMenuBar, int controlOrItem, int event, int eventData1,
                     int eventData2)
{
    RuntimeState &s = State();
    // With no callback installed, every event is reported as unhandled (0).
    if (!s.mainCallback) {
        return 0;
    }
    return s.mainCallback(panelOrMenuBar, controlOrItem, event, s.mainCallbackData, eventData1,
                          eventData2);
}

int PendingDeferredCalls() { return static_cast<int>(State().deferred.size()); }

}  // namespace engine

// ---------------------------------------------------------------------------

Rect MakeRect(int top, int left, int height, int width)
{
    return Rect{top, left, height, width};
}

const Rect VAL_EMPTY_RECT = {0, 0, 0, 0};

int MakeColor(int red, int green, int blue)
{
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    // Each channel is clamped to 0..255 and packed as 0xRRGGBB; for example, (300, -5, 16) gives
    // 0xFF0010.
    return (clamp(red) << 16) | (clamp(green) << 8) | clamp(blue);
}

// Of the arguments, only argv[0] is used. Returns 1 once an application exists, 0 if it could not
// be created.
int InitCVIRTE(void *, char **argv, void *)
{
    if (argv && argv[0]) {
        engine::SetProgramName(argv[0]);
    }
    return engine::EnsureApplication() ? 1 : 0;
}

int RunUserInterface(void)
{
    using namespace engine;
    RuntimeState &s = State();
    if (!qApp) {
        return UIE_NotInitialized;
    }
    // A quit requested before the loop starts returns at once with its code and uses up the
    // request.
    if (s.quitRequested) {
        s.quitRequested = false;
        return s.quitCode;
    }
    QEventLoop loop;
    // Saving and restoring the outer loop lets calls nest, so a quit exits only the innermost
    // loop.
    QEventLoop *outer = s.loop;
    s.loop = &loop;
    loop.exec();
    s.loop = outer;
    s.quitRequested = false;
    return s.quitCode;
}

int QuitUserInterface(int returnCode)
{
    using namespace engine;
    RuntimeState &s = State();
    // The first quit since the last run fixes the code. Later calls keep that code but still exit
    // the loop.
    if (!s.quitRequested) {
        s.quitCode = returnCode;
    }
    s.quitRequested = true;
    if (s.loop) {
        s.loop->exit(s.quitCode);
    }
    return 0;
}

int ProcessSystemEvents(void)
{
    if (!qApp) {
        return UIE_NotInitialized;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return 0;
}

// The trailing int is ignored; a null callback uninstalls the current one.
int InstallMainCallback(MainCallbackPtr callback, void *callbackData, int)
{
    engine::RuntimeState &s = engine::State();
    s.mainCallback = callback;
    s.mainCallbackData = callbackData;
    return 0;
}

int PostDeferredCall(DeferredCallbackPtr callback, void *callbackData)
{
    if (!callback) {
        return UIE_InvalidArgument;
    }
    // Not run here: the call waits for the timer that ScheduleDeferred starts, behind the events
    // already queued.
    engine::State().deferred.push_back({callback, callbackData});
    engine::ScheduleDeferred();
    return 0;
}

int PostDeferredCallToThread(DeferredCallbackPtr callback, void *callbackData, unsigned)
{
    // The thread id is ignored, since deferred calls always run on the user-interface thread.
    return PostDeferredCall(callback, callbackData);
}

unsigned CurrThreadId(void)
{
    return 1;  // every callback runs on the user-interface thread
}

int GetCVIVersion(void)
{
    return 1100;
}

int SetWaitCursor(int on)
{
    engine::RuntimeState &s = engine::State();
    if (on) {
        // A repeated on pushes no second override cursor, and a single off call restores it.
        if (s.waitCursorDepth == 0 && qApp) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        s.waitCursorDepth = 1;
    } else {
        if (s.waitCursorDepth > 0 && qApp) {
            QApplication::restoreOverrideCursor();
        }
        s.waitCursorDepth = 0;
    }
    return 0;
}

int GetWaitCursorState(void)
{
    return engine::State().waitCursorDepth > 0 ? 1 : 0;
}

int GetScreenSize(int *height, int *width)
{
    // Fallback size when there is no application or no primary screen.
    int h = 1024;
    int w = 1280;
    if (qApp) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            h = screen->geometry().height();
            w = screen->geometry().width();
        }
    }
    if (height) {
        *height = h;
    }
    if (width) {
        *width = w;
    }
    return 0;
}

int GetDesktopBounds(int *top, int *left, int *height, int *width)
{
    int t = 0;
    int l = 0;
    int h = 0;
    int w = 0;
    // Taken for its fallback size, which stands when there is no screen; top and left then stay 0.
    GetScreenSize(&h, &w);
    if (qApp) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            // The virtual geometry spans every screen of the desktop, so top and left can be
            // negative.
            const QRect all = screen->virtualGeometry();
            t = all.top();
            l = all.left();
            h = all.height();
            w = all.width();
        }
    }
    if (top) {
        *top = t;
    }
    if (left) {
        *left = l;
    }
    if (height) {
        *height = h;
    }
    if (width) {
        *width = w;
    }
    return 0;
}

// ---------------------------------------------------------------------------

namespace enginetest {

void Init()
{
    // An existing non-empty QT_QPA_PLATFORM wins. This has to come before EnsureApplication, as
    // the platform is chosen when QApplication is built.
    if (!qgetenv("QT_QPA_PLATFORM").size()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    engine::EnsureApplication();
    engine::SetTestMode(true);
    engine::RunResetHandlers();
}

void Reset()
{
    engine::RunResetHandlers();
}

int QuitRequested()
{
    return engine::State().quitRequested ? 1 : 0;
}

int ProcessEvents(int maxRounds)
{
    int ran = 0;
    // Each round notes the queued calls and the batch counter, then processes events. If the
    // counter moved, the noted calls count as run. The loop ends when nothing was queued before
    // the round and nothing is queued after it.
    for (int round = 0; round < maxRounds; ++round) {
        int pending = engine::PendingDeferredCalls();
        long long batches = engine::State().batchesRun;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (pending == 0 && engine::PendingDeferredCalls() == 0) {
            break;
        }
        if (engine::State().batchesRun != batches) {
            ran += pending;
        } else {
            // Calls reposted by a deferred call wait a moment on the real
            // clock: give their batch the time to come due.
            QThread::msleep(1);
        }
    }
    return ran;
}

}  // namespace enginetest
