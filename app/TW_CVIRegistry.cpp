// Settings kept in the registry, one value per setting.
//
// Whole numbers are stored as DWORDs holding the int's 32 bits, so that
// negative positions survive; real numbers as text written with "%f" and
// read back at single precision; strings as they are, at most 255
// characters.
#include "TW_CVIRegistry.h"

#include "toolbox.h"
#include "userint.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Buffer bytes for text, terminator included: text read or written is at most 255 characters.
constexpr unsigned kTextBuffer = 256;

// Read mode: a stored DWORD goes to apply(). Otherwise (write mode, or
// nothing readable stored) the setting's value from fetch() is written.
template <class Apply, class Fetch>
int CheckDword(int mode, int rootKey, const char *key, const char *valueName, Apply apply,
               Fetch fetch)
{
    // Mode 0 reads, and every other mode goes straight to the write. A failed read also falls
    // through, so a missing or unreadable value is created from the setting's current one, and the
    // result is then the write's code.
    if (mode == 0) {
        unsigned stored = 0;
        if (RegReadULong(rootKey, key, valueName, &stored, 0) == 0) {
            // The DWORD's 32 bits become the int again: a stored 4294967295 comes back as -1.
            apply(static_cast<int>(stored));
            return 0;
        }
    }
    // Converting to unsigned keeps the bits, so -1 is stored as 4294967295.
    return RegWriteULong(rootKey, key, valueName, static_cast<unsigned>(fetch()), 0);
}

// The same for text: apply() answers false when it cannot use the text,
// which then is written over from fetch(). A value without data (not even
// its terminating zero) counts as unreadable.
template <class Apply, class Fetch>
int CheckText(int mode, int rootKey, const char *key, const char *valueName, Apply apply,
              Fetch fetch)
{
    if (mode == 0) {
        char stored[kTextBuffer] = "";
        // size is what the read reports; 0 means the value had no data, and it is then treated as
        // unreadable.
        unsigned size = 0;
        if (RegReadString(rootKey, key, valueName, stored, kTextBuffer, &size) == 0 &&
            size != 0) {
            // Forces a terminator in case the stored text filled the whole buffer.
            stored[kTextBuffer - 1] = '\0';
            if (apply(stored)) {
                return 0;
            }
        }
    }
    std::string text = fetch();
    // Longer text is cut to its first 255 bytes before writing.
    text.resize(std::min<size_t>(text.size(), kTextBuffer - 1));
    return RegWriteString(rootKey, key, valueName, text.c_str());
}

// True only when sscanf converted a number. Text after a leading number is ignored, so "1.5abc"
// gives 1.5. Parsing goes into a float, which is why every real is read at single precision.
bool ParseReal(const char *text, float *value)
{
    return std::sscanf(text, "%f", value) == 1;
}

// "%f" gives six decimals: 0.25 is written "0.250000" and 1e-7 becomes "0.000000".
std::string FormatReal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace

int checkRegistryValueForPanelAttribInt(int mode, int rootKey, const char *key,
                                        const char *valueName, int panel, int attribute)
{
    return CheckDword(
        mode, rootKey, key, valueName,
        [&](int v) { SetPanelAttribute(panel, attribute, v); },
        [&] {
            int v = 0;
            GetPanelAttribute(panel, attribute, &v);
            return v;
        });
}

int checkRegistryValueForMenuAttribInt(int mode, int rootKey, const char *key,
                                       const char *valueName, int panel, int menuItem,
                                       int attribute)
{
    // The menu bar is looked up once; the read and the write both use this handle.
    const int menuBar = GetPanelMenuBar(panel);
    return CheckDword(
        mode, rootKey, key, valueName,
        [&](int v) { SetMenuBarAttribute(menuBar, menuItem, attribute, v); },
        [&] {
            int v = 0;
            GetMenuBarAttribute(menuBar, menuItem, attribute, &v);
            return v;
        });
}

int checkRegistryValueForCtrlAttribInt(int mode, int rootKey, const char *key,
                                       const char *valueName, int panel, int control,
                                       int attribute)
{
    return CheckDword(
        mode, rootKey, key, valueName,
        [&](int v) { SetCtrlAttribute(panel, control, attribute, v); },
        [&] {
            int v = 0;
            GetCtrlAttribute(panel, control, attribute, &v);
            return v;
        });
}

namespace {

// A control attribute kept as text; `narrow` stores what a float holds.
int CheckCtrlReal(int mode, int rootKey, const char *key, const char *valueName, int panel,
                  int control, int attribute, bool narrow)
{
    // Reading always goes through a float, whatever narrow says; narrow only changes what is
    // written. For example, 16777217.0 is written as "16777217.000000" when kept as a double, but
    // narrowed to a float it becomes 16777216 and is written as "16777216.000000".
    return CheckText(
        mode, rootKey, key, valueName,
        [&](const char *text) {
            float v = 0.0f;
            if (!ParseReal(text, &v)) {
                return false;
            }
            // The parsed float is widened back to double for the attribute.
            SetCtrlAttribute(panel, control, attribute, static_cast<double>(v));
            return true;
        },
        [&] {
            double v = 0.0;
            GetCtrlAttribute(panel, control, attribute, &v);
            return FormatReal(narrow ? static_cast<float>(v) : v);
        });
}

}  // namespace

int checkRegistryValueForCtrlAttribDouble(int mode, int rootKey, const char *key,
                                          const char *valueName, int panel, int control,
                                          int attribute)
{
    return CheckCtrlReal(mode, rootKey, key, valueName, panel, control, attribute, false);
}

int checkRegistryValueForCtrlAttribFloat(int mode, int rootKey, const char *key,
                                         const char *valueName, int panel, int control,
                                         int attribute)
{
    return CheckCtrlReal(mode, rootKey, key, valueName, panel, control, attribute, true);
}

int checkRegistryValueForCtrlAttribString(int mode, int rootKey, const char *key,
                                          const char *valueName, int panel, int control,
                                          int attribute)
{
    // Any stored text with data is accepted, so apply never asks for a rewrite here.
    return CheckText(
        mode, rootKey, key, valueName,
        [&](const char *text) {
            SetCtrlAttribute(panel, control, attribute, text);
            return true;
        },
        [&] {
            char text[kTextBuffer] = "";
            GetCtrlAttribute(panel, control, attribute, text);
            // Forces a terminator at the 256th byte.
            text[kTextBuffer - 1] = '\0';
            return std::string(text);
        });
}

int checkRegistryValueForInt(int mode, int rootKey, const char *key, const char *valueName,
                             int *variable)
{
    return CheckDword(
        mode, rootKey, key, valueName, [&](int v) { *variable = v; },
        [&] { return *variable; });
}

int checkRegistryValueForDouble(int mode, int rootKey, const char *key, const char *valueName,
                                double *variable)
{
    // The stored text is parsed as a float and then widened, so "0.1" gives 0.100000001490116...,
    // not the double nearest 0.1.
    return CheckText(
        mode, rootKey, key, valueName,
        [&](const char *text) {
            float v = 0.0f;
            if (!ParseReal(text, &v)) {
                return false;
            }
            *variable = v;
            return true;
        },
        [&] { return FormatReal(*variable); });
}

int checkRegistryValueForFloat(int mode, int rootKey, const char *key, const char *valueName,
                               float *variable)
{
    // The text is parsed straight into the variable; text that yields no number is overwritten
    // with the variable's current value.
    return CheckText(
        mode, rootKey, key, valueName,
        [&](const char *text) { return ParseReal(text, variable); },
        [&] { return FormatReal(*variable); });
}

int checkRegistryValueForString(int mode, int rootKey, const char *key, const char *valueName,
                                char *variable, size_t variableSize)
{
    return CheckText(
        mode, rootKey, key, valueName,
        [&](const char *text) {
            // With variableSize 0 nothing is copied, yet the stored text still counts as taken and
            // nothing is written.
            if (variableSize > 0) {
                // The limit passed is one less than the number of bytes the variable holds.
                StringCopyMax(variable, text, variableSize - 1);
            }
            return true;
        },
        [&] { return std::string(variable); });
}
