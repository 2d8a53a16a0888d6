// Internal to the engine layer: the event loop's services for the other
// parts of the layer.
#pragma once

namespace engine {

// Creates the application object when it does not exist yet.
bool EnsureApplication();
// Passes an event to the main callback (if one is installed); returns its result.
int CallMainCallback(int panelOrMenuBar, int controlOrItem, int event, int eventData1,
                     int eventData2);
int PendingDeferredCalls();
// argv[0] as the program was started (kept for the application object).
void SetProgramName(char *name);

}  // namespace engine
