// Shared set-up of the image information tests: the program started, files
// opened through File > Open ICS File, and the dialog's text read back.
#pragma once

#include "imagewin_fixture.h"

#include <string>
#include <vector>

class InfoTest : public ImageWindowTest {
protected:
    // The lines the dialog's text box shows.
    static std::vector<std::string> InfoLines()
    {
        std::vector<std::string> lines;
        int count = 0;
        EXPECT_EQ(GetNumTextBoxLines(infoPanel, INFO_INFO, &count), 0);
        for (int i = 0; i < count; ++i) {
            char line[1024] = "";
            GetTextBoxLine(infoPanel, INFO_INFO, i, line);
            lines.emplace_back(line);
        }
        return lines;
    }

    static bool InfoShown()
    {
        int visible = 0;
        GetPanelAttribute(infoPanel, ATTR_VISIBLE, &visible);
        return visible == 1;
    }

    void ChooseInfo() { Choose(MAINMENU_FILE_IMAGEINFO); }
};
