// Internal to the engine layer: how its two halves (user interface, and
// services: popups, bitmaps, utilities, toolbox) reach each other.
#pragma once

namespace engine {

// True while tests drive the layer (enginetest::Init was called): popups
// then record what they show and take scripted answers instead of waiting
// for a user.
bool TestMode();
void SetTestMode(bool on);

// Each part of the layer registers what it must do when a test resets the
// layer (discard its objects, clear its hooks). Handlers run in reverse
// order of registration. Register from a static initialiser:
//   static const bool registered = (engine::RegisterResetHandler(&Reset), true);
void RegisterResetHandler(void (*handler)());
// The user-interface half discards its panels before anything else is
// reset, so that the controls' discard callbacks still find the rest of the
// layer (bitmaps, locks, lists, deferred calls) as they left it.
void RegisterPanelResetHandler(void (*handler)());
void RunResetHandlers();

// The application object exists (InitCVIRTE or enginetest::Init ran).
bool Initialized();

// Runs `action` once the next modal panel (InstallPopup) or popup is shown
// in test mode; false when none was scheduled. Implemented with the popups.
bool RunPendingModalAction();

// Whether the clock is injected (then timers tick only through the hooks).
bool ClockInjected();

}  // namespace engine
