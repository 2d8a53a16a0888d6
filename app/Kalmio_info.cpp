// The image information dialog follows its panel's size: the text box fills
// the panel above the Close button, which stays in the lower right corner.
#include "Kalmio.h"

#include "Kalmio_ui.h"
#include "userint.h"

#include <algorithm>

int pcbImageInfo(int panel, int event, void *, int, int)
{
    if (event != EVENT_PANEL_SIZE) {
        return 0;
    }
    int width = 0;
    int height = 0;
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    GetPanelAttribute(panel, ATTR_HEIGHT, &height);
    // A panel made smaller than the margins leaves an empty text box.
    SetCtrlAttribute(panel, INFO_INFO, ATTR_WIDTH, std::max(width - 10, 0));
    SetCtrlAttribute(panel, INFO_INFO, ATTR_HEIGHT, std::max(height - 45, 0));
    SetCtrlAttribute(panel, INFO_CANCEL, ATTR_LEFT, width - 55);
    SetCtrlAttribute(panel, INFO_CANCEL, ATTR_TOP, height - 30);
    return 0;
}
