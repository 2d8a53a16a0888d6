// Internal to the engine layer: resource files built into the program.
// The sources that uirgen generates register each file here at start-up.
#pragma once

#include "../userint.h"

namespace engine {

// One callback named in a resource file; exactly one of the pointers is set
// when the program defines the function, none when it is unbound.
struct UirCallback {
    const char *name;
    CtrlCallbackPtr control;
    PanelCallbackPtr panel;
    MenuCallbackPtr menu;
};

// Registers the text of resource file `fileName` (base name, e.g.
// "Kalmio_ui.uir") and its callback table, ended by an entry whose name is
// nullptr. Returns true; meant for static initialisers.
bool RegisterUirFile(const char *fileName, const char *text, const UirCallback *callbacks);

}  // namespace engine
