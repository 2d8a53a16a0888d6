// The Window menu of a menu bar: lists top-level panels and brings the
// chosen one to the front.
//
// A listed panel's title carries the tag "     [handle]" that this module
// appends, and its item carries that tagged title as its name, so items are
// found again by the panel's title. Only the tag appended here counts: a
// title that merely contains "[12]" is tagged like any other, and an item
// activates the panel it was made for (its callback data), never a handle
// read back from text the user typed.
#include "WindowMenu.h"

#include "toolbox.h"
#include "userint.h"
#include "utility.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxTitle = 255;   // titles and item names live in 256-byte buffers

int windowMenuBar = -1;
int windowMenuId = -1;
int windowMenuReady = 0;

std::string OwnTag(int panel)
{
    return "     [" + std::to_string(panel) + "]";
}

bool HasOwnTag(const std::string &title, int panel)
{
    const std::string tag = OwnTag(panel);
    return title.size() >= tag.size() &&
           title.compare(title.size() - tag.size(), tag.size(), tag) == 0;
}

// Length of the longest prefix of s that fits in maxBytes without cutting
// a UTF-8 sequence in two.
size_t Utf8Prefix(const std::string &s, size_t maxBytes)
{
    if (s.size() <= maxBytes) {
        return s.size();
    }
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) {
        --n;
    }
    return n;
}

std::string Bounded(const std::string &s)
{
    return s.substr(0, Utf8Prefix(s, kMaxTitle));
}

// The title with this panel's tag appended; the title is shortened when
// needed so that the tag always fits whole in 255 characters.
std::string Tagged(const std::string &title, int panel)
{
    const std::string tag = OwnTag(panel);
    return title.substr(0, Utf8Prefix(title, kMaxTitle - tag.size())) + tag;
}

int ReadTitle(int panel, std::string &title)
{
    char buffer[kMaxTitle + 1] = "";
    const int r = GetPanelAttribute(panel, ATTR_TITLE, buffer);
    buffer[kMaxTitle] = '\0';
    title = buffer;
    return r;
}

}  // namespace

int setupWindowMenu(int menuBar, int menuId)
{
    windowMenuBar = menuBar;
    windowMenuId = menuId;
    windowMenuReady = 1;
    return 0;
}

int findPanelHandleInString(const char *string)
{
    if (!string) {
        return -1;
    }
    const char *open = std::strrchr(string, '[');
    if (!open || !std::strchr(string, ']')) {
        return -1;
    }
    const char *p = open + 1;
    const char *end = p + std::strlen(p);
    while (p < end && (*p == ' ' || *p == '\t')) {
        ++p;
    }
    if (p < end && *p == '+') {
        ++p;
    }
    int handle = 0;
    const auto [rest, ec] = std::from_chars(p, end, handle);
    if (ec != std::errc() || rest == p) {
        return -1;
    }
    return handle;
}

int checkForItemInMenu(const char *name)
{
    int count = 0;
    int item = 0;
    if (GetMenuBarAttribute(windowMenuBar, windowMenuId, ATTR_NUM_MENU_ITEMS, &count) < 0 ||
        GetMenuBarAttribute(windowMenuBar, windowMenuId, ATTR_FIRST_ITEM_ID, &item) < 0) {
        return -1;
    }
    for (int i = 0; i < count && item > 0; ++i) {
        char itemName[kMaxTitle + 1] = "";
        if (GetMenuBarAttribute(windowMenuBar, item, ATTR_ITEM_NAME, itemName) >= 0 &&
            CompareStrings(itemName, 0, name, 0, 1) == 0) {
            return item;
        }
        int next = 0;
        if (GetMenuBarAttribute(windowMenuBar, item, ATTR_NEXT_ITEM_ID, &next) < 0) {
            break;
        }
        item = next;
    }
    return 0;
}

int WindowMenuAddPanel(int panel)
{
    if (!windowMenuReady || panel < 0) {
        return -1;
    }
    std::string title;
    const int r = ReadTitle(panel, title);
    if (r < 0) {
        return r;
    }
    if (!HasOwnTag(title, panel)) {
        title = Tagged(title, panel);
        SetPanelAttribute(panel, ATTR_TITLE, title.c_str());
    }
    const int found = checkForItemInMenu(title.c_str());
    if (found < 0) {
        return -1;
    }
    if (found > 0) {
        return 0;
    }
    const int item = NewMenuItem(windowMenuBar, windowMenuId, title.c_str(), -1, 0,
                                 mcbWindowToFront,
                                 reinterpret_cast<void *>(static_cast<intptr_t>(panel)));
    return item > 0 ? 0 : item;
}

int WindowMenuRemovePanel(int panel)
{
    if (!windowMenuReady || panel < 0) {
        return -1;
    }
    std::string title;
    if (ReadTitle(panel, title) < 0) {
        return -1;
    }
    const int item = checkForItemInMenu(title.c_str());
    if (item > 0) {
        DiscardMenuItem(windowMenuBar, item);
        return 1;
    }
    return item;
}

int WindowMenuDisplayPanel(int panel)
{
    const int shown = DisplayPanel(panel);
    if (!windowMenuReady) {
        return -1;
    }
    if (shown < 0) {
        return shown;
    }
    return WindowMenuAddPanel(panel);
}

int WindowMenuHidePanel(int panel)
{
    const int hidden = HidePanel(panel);
    if (!windowMenuReady) {
        return -1;
    }
    if (hidden < 0) {
        return hidden;
    }
    return WindowMenuRemovePanel(panel);
}

int WindowMenuDiscardPanel(int panel)
{
    WindowMenuRemovePanel(panel);
    return DiscardPanel(panel);
}

int WindowMenuClear(void)
{
    if (!windowMenuReady) {
        return -1;
    }
    return EmptyMenu(windowMenuBar, windowMenuId);
}

int WindowMenuChangePanelTitle(int panel, const char *title)
{
    const int removed = WindowMenuRemovePanel(panel);
    if (removed < 0) {
        return -1;
    }
    SetPanelAttribute(panel, ATTR_TITLE, Bounded(title ? title : "").c_str());
    if (removed == 1) {
        WindowMenuAddPanel(panel);
    }
    return 0;
}

void mcbWindowToFront(int, int, void *callbackData, int)
{
    // The item was made for exactly this panel (WindowMenuAddPanel).
    SetActivePanel(static_cast<int>(reinterpret_cast<intptr_t>(callbackData)));
}
