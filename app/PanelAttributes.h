// Whole-number attributes of panels and controls read in one call.
#pragma once

#include "userint.h"

inline int PanelInt(int panel, int attribute)
{
    int value = 0;
    GetPanelAttribute(panel, attribute, &value);
    return value;
}

inline int CtrlInt(int panel, int control, int attribute)
{
    int value = 0;
    GetCtrlAttribute(panel, control, attribute, &value);
    return value;
}
