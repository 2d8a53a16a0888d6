// Main module: program start. (The application shell replaces this
// minimal window.)
#include "userint.h"

#include <QWidget>

int KalmioMain(int argc, char *argv[])
{
    (void)argc;
    if (InitCVIRTE(nullptr, argv, nullptr) == 0) {
        return -1;
    }
    QWidget window;
    window.setWindowTitle("Kalmio");
    window.resize(600, 400);
    window.show();
    RunUserInterface();
    return 0;
}
