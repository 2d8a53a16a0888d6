// Internal to the engine layer: how its two halves (user interface, and
// services: popups, bitmaps, utilities, toolbox) reach each other.
#pragma once

namespace engine {

// True while tests drive the layer (enginetest::Init was called): popups
// then record what they show and take scripted answers instead of waiting
// for a user.
bool TestMode();
void SetTestMode(bool on);

// Resets the services' state and hooks (popup log and scripts, progress
// dialogs, injected clock, locks). Called by enginetest::Init/Reset.
void ResetServices();
// Discards every panel, menu bar and deferred call; resets UI hooks.
void ResetUserInterface();

// Runs `action` once the next modal panel (InstallPopup) or popup is shown
// in test mode; false when none was scheduled. Implemented with the popups.
bool RunPendingModalAction();

// Whether the clock is injected (then timers tick only through the hooks).
bool ClockInjected();

}  // namespace engine
