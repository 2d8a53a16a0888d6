// How a focused bar and the menu shortcuts share the keyboard: the bar
// takes Up, Down, Page Up, Page Down, Home and End without modifiers; every
// other key reaches the menus; with the focus elsewhere the menus get them
// all.
#include "scrollbar_fixture.h"
#include "scrollbar_menu.h"

namespace {
std::vector<int> gMenuItems;
}

void sbKeysMenuItem(int, int menuItem, void *, int)
{
    gMenuItems.push_back(menuItem);
}

namespace sbtest {
namespace {

struct SharingCase {
    const char *name;
    int key;
    bool focusOnBar;
    int value;        // of the bar before the key
    int barEvent;     // first event the bar's callback gets (0: none)
    int menuItem;     // menu item that acts (0: none)
};

TEST_F(ScrollBarTest, AFocusedBarAndTheMenusShareTheKeys)
{
    const int shift = VAL_SHIFT_MODIFIER;
    const SharingCase cases[] = {
        {"Up", VAL_UP_ARROW_VKEY, true, 50, SCROLLBAR_EVENT_LINE_UP, 0},
        {"Down", VAL_DOWN_ARROW_VKEY, true, 50, SCROLLBAR_EVENT_LINE_DOWN, 0},
        {"Page Up", VAL_PAGE_UP_VKEY, true, 50, SCROLLBAR_EVENT_PAGE_UP, 0},
        {"Page Down", VAL_PAGE_DOWN_VKEY, true, 50, SCROLLBAR_EVENT_PAGE_DOWN, 0},
        {"Up at the minimum stays with the bar", VAL_UP_ARROW_VKEY, true, 0,
         SCROLLBAR_EVENT_LINE_UP, 0},
        {"Page Down at the maximum stays with the bar", VAL_PAGE_DOWN_VKEY, true, 100,
         SCROLLBAR_EVENT_PAGE_DOWN, 0},
        {"Shift+Up goes to the menu", VAL_UP_ARROW_VKEY | shift, true, 50, 0,
         SBKEYS_VIEW_SHIFTUP},
        {"Left goes to the menu", VAL_LEFT_ARROW_VKEY, true, 50, 0, SBKEYS_VIEW_LEFT},
        {"Ctrl+S goes to the menu", 'S' | VAL_MENUKEY_MODIFIER, true, 50, 0, SBKEYS_VIEW_SAVE},
        {"Up with the focus elsewhere", VAL_UP_ARROW_VKEY, false, 50, 0, SBKEYS_VIEW_UP},
        {"Page Down with the focus elsewhere", VAL_PAGE_DOWN_VKEY, false, 50, 0,
         SBKEYS_VIEW_PAGEDOWN},
    };
    ASSERT_GT(LoadMenuBar(panel, "scrollbar_menu.uir", SBKEYS), 0);
    const int other = NewCtrl(panel, CTRL_NUMERIC, "other", 300, 10);
    for (const SharingCase &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        const int bar = NewBar(false, &rec);
        Set(bar, ATTR_SCROLLBAR_VALUE, c.value);
        gMenuItems.clear();
        const int target = c.focusOnBar ? bar : other;
        SetActiveCtrl(panel, target);
        enginetest::KeyPress(panel, target, c.key);
        if (c.barEvent) {
            ASSERT_FALSE(rec.events.empty());
            EXPECT_EQ(rec.events.front().event, c.barEvent);
        } else {
            EXPECT_TRUE(rec.events.empty());
            EXPECT_EQ(Value(bar), c.value);
        }
        EXPECT_EQ(gMenuItems, c.menuItem ? std::vector<int>{c.menuItem} : std::vector<int>{});
        DiscardCtrl(panel, bar);
    }
}

}  // namespace
}  // namespace sbtest
