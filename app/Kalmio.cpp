// Main module: program start. (The application shell replaces this
// minimal window.)
#include "userint.h"

int KalmioMain(int argc, char *argv[])
{
    (void)argc;
    if (InitCVIRTE(nullptr, argv, nullptr) == 0) {
        return -1;
    }
    int panel = NewPanel(0, "Kalmio", 40, 40, 400, 600);
    if (panel < 0) {
        return -1;
    }
    DisplayPanel(panel);
    RunUserInterface();
    return 0;
}
