/*
 * Records the callbacks the tests install into one shared log, so a test can compare what arrived
 * and in what order. Every recorder below goes through Record. Record appends an entry, runs the
 * one-shot action set by DuringNextCallback, and returns the value set by SetCallbackResult.
 * UiTest::SetUp starts the engine and empties all three pieces of state. TearDown resets the
 * engine and drops any action still pending.
 */
#include "ui_support.h"

#include <ostream>

namespace {
std::vector<Received> gLog;
std::function<void()> gAction;
int gResult = 0;

int Record(const char *who, int handle, int id, int event, int d1, int d2)
{
    gLog.push_back({who, handle, id, event, d1, d2});
    if (gAction) {
        // The action is moved out and cleared before it runs. A callback it triggers will not run
        // it again, and the action may set a new one.
        auto action = std::move(gAction);
        gAction = nullptr;
        action();
    }
    return gResult;
}
}  // namespace

std::vector<Received> &Log() { return gLog; }
void DuringNextCallback(std::function<void()> action) { gAction = std::move(action); }
void SetCallbackResult(int result) { gResult = result; }

std::vector<Received> Only(const std::string &who, int event)
{
    std::vector<Received> out;
    for (const auto &r : gLog) {
        if (r.who == who && (event < 0 || r.event == event)) out.push_back(r);
    }
    return out;
}

std::ostream &operator<<(std::ostream &os, const Received &r)
{
    return os << "{" << r.who << " " << r.handle << "/" << r.id << " ev " << r.event << " (" << r.data1 << ","
              << r.data2 << ")}";
}

int OnMain(int handle, int id, int event, void *, int d1, int d2) { return Record("main", handle, id, event, d1, d2); }
// Dimmer and menu callbacks return nothing, so Record's result is dropped. The menu bar goes into
// handle, and the panel goes into id or data1.
void OnDimmer(int menuBar, int panel) { Record("dimmer", menuBar, panel, 0, 0, 0); }

// The callbacks ui_test.uir names (OnMenuNobodyWrote, OnButtonNobodyWrote
// and OnPanelNobodyWrote are left unbound on purpose).
int OnPanel(int panel, int event, void *, int d1, int d2) { return Record("panel", panel, 0, event, d1, d2); }
int OnControl(int panel, int control, int event, void *, int d1, int d2)
{
    return Record("control", panel, control, event, d1, d2);
}
int OnTimer(int panel, int control, int event, void *, int d1, int d2)
{
    return Record("timer", panel, control, event, d1, d2);
}
void OnMenu(int menuBar, int item, void *, int panel) { Record("menu", menuBar, item, 0, panel, 0); }

void UiTest::SetUp()
{
    enginetest::Init();
    gLog.clear();
    gAction = nullptr;
    gResult = 0;
}

void UiTest::TearDown()
{
    enginetest::Reset();
    gAction = nullptr;
}
