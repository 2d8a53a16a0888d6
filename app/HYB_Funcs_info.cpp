// File > View Image Information: a read-only text about the current image
// window (title, plane size, dimensions, memory, element type, history) in
// the modal INFO dialog.
#include "HYB_Funcs.h"

#include "ImageSpace.h"
#include "Kalmio.h"
#include "Kalmio_ui.h"
#include "userint.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The element-type line of each type code, with the bytes per pixel it names.
struct TypeLine {
    int code;
    const char *format;
    int bytes;
};
constexpr TypeLine kTypeLines[] = {
    {0, "Character data (%d bytes per pixel)", 1},
    {1, "Integer data (%d bytes per pixel)", 4},
    {2, "Short Integer data (%d bytes per pixel)", 2},
    {3, "Floating point data (%d bytes per pixel)", 4},
    {4, "Double precision data (%d bytes per pixel)", 8},
    {6, "Unsigned Short Integer data (%d bytes per pixel)", 2},
    {7, "Unsigned Integer data (%d bytes per pixel)", 4},
    {8, "Unsigned Character data (%d bytes per pixel)", 1},
};

// A fixed-size text field up to its first NUL, never past its end.
std::string Field(const char *text, size_t size)
{
    return text ? std::string(text, strnlen(text, size)) : std::string();
}

void AddLine(const char *text)
{
    InsertTextBoxLine(infoPanel, INFO_INFO, -1, text);
}

}  // namespace

int doInfo(ImageSpace *imageSpace)
{
    ResetTextBox(infoPanel, INFO_INFO, "");
    if (!imageSpace) {
        return -1;   // no image window: the box stays empty
    }
    const MdData &d = imageSpace->data;
    char line[256];

    // Titles and history text go in as text, never as a format.
    AddLine(Field(imageSpace->title, 255).c_str());
    std::snprintf(line, sizeof line, "%d by %d pixels", d.dims[0], d.dims[1]);
    AddLine(line);
    std::snprintf(line, sizeof line, "Number of dimensions is %d", d.nDims);
    AddLine(line);
    std::snprintf(line, sizeof line, "Using %d bytes of memory", d.nBytes);
    AddLine(line);
    for (const TypeLine &t : kTypeLines) {
        if (t.code == d.dataType) {
            std::snprintf(line, sizeof line, t.format, t.bytes);
            AddLine(line);
        }
    }
    AddLine("\nFile History:");
    for (int i = 0; imageSpace->history && i < imageSpace->historyCount; ++i) {
        const HistoryLine &h = imageSpace->history[i];
        const std::string text = Field(h.key, sizeof h.key - 1) + ": " +
                                 Field(h.value, sizeof h.value - 1);
        AddLine(text.c_str());
    }
    return 0;
}

void mcbImageInfo(int, int, void *, int)
{
    InstallPopup(infoPanel);
    doInfo(GetCurrentImageSpace());
}

int cbCancelImageInfo(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        RemovePopup(0);
    }
    return 0;
}
