// Resource files: loading, unbound callbacks, and the reader's refusals.
#include "ui_support.h"

#include "internal/uirparse.h"

namespace {

class Resources : public UiTest {};

// A panel whose control names an unbound callback, and a panel whose own callback is unbound, both
// fail with UIE_CallbackNotBound. The next line checks that neither left a half-built panel among
// the live ones.
TEST_F(Resources, UnboundCallbacksRefuseTheLoadAndLeaveNothingBehind)
{
    EXPECT_EQ(LoadPanel(0, "ui_test.uir", UNBOUND_CTRL), UIE_CallbackNotBound);
    EXPECT_EQ(LoadPanel(0, "ui_test.uir", UNBOUND_PANEL), UIE_CallbackNotBound);
    EXPECT_TRUE(enginetest::LivePanels().empty());
    // Panel id 99 is not in the file. A file that does not exist gives the same error as a missing
    // panel.
    EXPECT_EQ(LoadPanel(0, "ui_test.uir", 99), UIE_ResourceNotFound);
    EXPECT_EQ(LoadPanel(0, "no_such.uir", MAINP), UIE_ResourceNotFound);
    // A parent handle that names no loaded panel is refused with UIE_InvalidPanel.
    EXPECT_EQ(LoadPanel(12345, "ui_test.uir", MAINP), UIE_InvalidPanel);
    // The file is found by its base name, whatever the folder and case.
    EXPECT_GT(LoadPanel(0, "some/dir/UI_TEST.uir", DIALOG), 0);
}

TEST_F(Resources, ATestCanMakeTheNextLoadOfOnePanelFail)
{
    // Arming checks the resource the way a load would, so an unknown panel or an unknown file is
    // refused with UIE_ResourceNotFound.
    EXPECT_EQ(enginetest::FailNextLoadPanel("ui_test.uir", 99), UIE_ResourceNotFound);
    EXPECT_EQ(enginetest::FailNextLoadPanel("no_such.uir", MAINP), UIE_ResourceNotFound);
    // The file is matched by base name and regardless of case, as in LoadPanel, so this arms the
    // CHILD panel of ui_test.uir.
    ASSERT_EQ(enginetest::FailNextLoadPanel("dir/UI_TEST.uir", CHILD), 0);
    int ws = LoadPanel(0, "ui_test.uir", MAINP);
    ASSERT_GT(ws, 0);
    // The armed load fails as if the resource were missing. The two checks after it show that no
    // child panel was left behind and no callback ran.
    EXPECT_EQ(LoadPanel(ws, "ui_test.uir", CHILD), UIE_ResourceNotFound);
    EXPECT_EQ(enginetest::LivePanels(), std::vector<int>({ws}));
    EXPECT_TRUE(Log().empty());
    // The failure is spent on one load, so the same load succeeds the second time and gives a
    // handle above the parent's.
    EXPECT_GT(LoadPanel(ws, "ui_test.uir", CHILD), ws);   // the next one loads
    // What a test armed does not outlive it.
    ASSERT_EQ(enginetest::FailNextLoadPanel("ui_test.uir", DIALOG), 0);
    // Reset drops the failure still armed on DIALOG, as TearDown does between tests.
    enginetest::Reset();
    EXPECT_GT(LoadPanel(0, "ui_test.uir", DIALOG), 0);
}

TEST_F(Resources, LoadedPanelsCarryTheirResourceSettings)
{
    int p = LoadPanel(0, "ui_test.uir", KINDS);
    char text[256];
    GetPanelAttribute(p, ATTR_TITLE, text);
    EXPECT_STREQ(text, "Every kind");
    int top = 0, width = 0;
    GetPanelAttribute(p, ATTR_TOP, &top);
    GetPanelAttribute(p, ATTR_WIDTH, &width);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(width, 520);
    // Each row names a control, an attribute and the value ui_test.uir gives it. v starts at -1,
    // so an attribute that is never written shows up as a mismatch.
    struct {
        int control, attribute;
        double expected;
    } numbers[] = {{KINDS_NUMERIC, ATTR_CTRL_VAL, 32},   {KINDS_NUMERIC, ATTR_MIN_VALUE, 1},
                   {KINDS_NUMERIC, ATTR_DATA_TYPE, VAL_INTEGER}, {KINDS_KNOB, ATTR_DATA_TYPE, VAL_DOUBLE},
                   {KINDS_RING, ATTR_CTRL_INDEX, 1},     {KINDS_RING, ATTR_NUM_ITEMS, 3},
                   {KINDS_TIMER, ATTR_INTERVAL, 0.1},    {KINDS_TIMER, ATTR_ENABLED, 1},
                   {KINDS_STRING, ATTR_MAX_ENTRY_LENGTH, 8}, {KINDS_CANVAS, ATTR_WIDTH, 80},
                   {KINDS_RADIO, ATTR_CTRL_STYLE, CTRL_RADIO_GROUP}};
    for (const auto &n : numbers) {
        double v = -1;
        // ASSERT stops the loop at the first read that fails, and the message names the control
        // and attribute ids.
        ASSERT_EQ(GetCtrlAttribute(p, n.control, n.attribute, &v), 0) << n.control << "/" << n.attribute;
        EXPECT_EQ(v, n.expected) << n.control << "/" << n.attribute;
    }
    GetCtrlVal(p, KINDS_MSG, text);
    EXPECT_STREQ(text, "Hello");
    int main = LoadPanel(0, "ui_test.uir", MAINP);
    // visible starts at 1 and shortcut at 0, so an attribute that is left unwritten fails the
    // check.
    int visible = 1, shortcut = 0;
    GetCtrlAttribute(main, MAINP_QUIT, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
    int dialog = LoadPanel(0, "ui_test.uir", DIALOG);
    GetCtrlAttribute(dialog, DIALOG_CANCEL, ATTR_SHORTCUT_KEY, &shortcut);
    EXPECT_EQ(shortcut, VAL_ESC_VKEY);
}

TEST(ResourceReader, RefusesMistakesNamingTheLine)
{
    struct {
        const char *text;
        const char *expected;  // part of the error
    } cases[] = {
        {"panel P 1\n  control P_A 2 knob\n  end\nend\n", ":2: unknown control kind"},
        {"panel P 1\n  control P_A 2 canvas\n  end\n  control P_B 2 timer\n  end\nend\n", ":4: duplicate"},
        {"panel P 1\n  colour 3\nend\n", ":2: unknown panel setting"},
        {"panel P 1\n  title \"open\nend\n", ":2: unterminated string"},
        {"panel P 1\n", "missing \"end\""},
        {"menubar M 1\n  menu M_F 2 \"File\"\n    item M_F_A 3 \"A\"\n    item M_F_B 3 \"B\"\n  end\nend\n",
         ":4: duplicate menu id 3"},
        {"menubar M 1\n  menu M_F 2 \"File\"\n    item M_F_A 3 \"A\" shortcut=Ctrl+Foo\n  end\nend\n", ":3: bad value"},
        {"panel P 1\n  menubar NOPE\nend\n", "unknown menu bar NOPE"},
        {"panel P 1\n  control P_A 2 canvas\n    image \"a.ico\"\n  end\nend\n",
         ":3: \"image\" is a setting of picture buttons"},
        {"panel P 1\n  control P_A 2 picture_button\n    image a.ico\n  end\nend\n", ":3: bad value"},
        // Whole numbers out of range, or not numbers at all, are refused
        // before any conversion.
        {"menubar E 28888888888888888888\n", ":1: expected: menubar CONSTANT NUMBER"},
        {"panel P nan\nend\n", ":1: expected: panel CONSTANT NUMBER"},
        {"panel P 1\n  top -1e300\nend\n", ":2: bad number \"-1e300\" for top"},
        {"panel P 1\n  width 2147483648\nend\n", ":2: bad number"},
        {"panel P 1\n  control P_A inf canvas\n  end\nend\n", ":2: expected: control CONSTANT ID KIND"},
        {"menubar M 1\n  menu M_F 2 \"File\"\n    item M_F_A 3 \"A\" check=-nan\n  end\nend\n", ":3: bad value"},
    };
    for (const auto &c : cases) {
        // A fresh File and a fresh error for each case, so one case's partial result cannot
        // satisfy the next.
        uir::File file;
        std::string error;
        EXPECT_FALSE(uir::Parse(c.text, "t.uir", file, error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(ResourceReader, ReadsKeysSubmenusAndEscapes)
{
    // One text covers a submenu with its own id, a label whose doubled underscores are kept as
    // written, a Shift shortcut, a check item, a trailing # comment, several settings on one line,
    // escaped quotes in a title and a raw attr number.
    const char *text =
        "menubar M 1\n"
        "  menu M_C 31 \"Colour\"\n"
        "    submenu M_C_APPLY 32 \"Apply\" M_C_APPLY_SUB 33\n"
        "      item M_C_APPLY_RED 34 \"__Red\" callback=cbApply\n"
        "    end\n"
        "    item M_C_UP 46 \"Contrast Up\" shortcut=Shift+Up check=1 checked=1\n"
        "  end\n"
        "end\n"
        "panel P 4 # a comment\n"
        "  title \"Say \\\"hi\\\"\" top 1 left 2 height 3 width 4\n"
        "  attr 615 0\n"
        "end\n";
    uir::File file;
    std::string error;
    ASSERT_TRUE(uir::Parse(text, "t.uir", file, error)) << error;
    // at() throws when a menu bar or menu is missing, which fails the test instead of reading out
    // of range.
    const auto &menu = file.menuBars.at(0).menus.at(0);
    ASSERT_EQ(menu.items.size(), 2u);
    // A submenu entry holds the id of its submenu (33) apart from its own id (32), and its items
    // are kept as children.
    EXPECT_EQ(menu.items[0].subId, 33);
    EXPECT_EQ(menu.items[0].children.at(0).text, "__Red");
    EXPECT_EQ(menu.items[1].shortcut, VAL_SHIFT_MODIFIER | VAL_UP_ARROW_VKEY);
    EXPECT_EQ(menu.items[1].checked, 1);
    EXPECT_EQ(file.panels.at(0).title, "Say \"hi\"");
    EXPECT_EQ(file.panels.at(0).width, 4);
    // A key code is modifier flags ORed with a key, and a letter is upper-cased, so Ctrl+Shift+q
    // gives 'Q'. F12 is 0x1000 + 11 * 0x100 = 0x1B00. Meta and F13 are not known, so they give -1.
    struct {
        const char *name;
        int code;
    } keys[] = {{"Ctrl+N", VAL_MENUKEY_MODIFIER | 'N'}, {"PageDown", VAL_PAGE_DOWN_VKEY},
                {"Delete", VAL_FWD_DELETE_VKEY},         {"Enter", VAL_ENTER_VKEY},
                {"F12", 0x1000 + 11 * 0x100},            {"Ctrl+Shift+q", VAL_MENUKEY_MODIFIER | VAL_SHIFT_MODIFIER | 'Q'},
                {"Meta+A", -1},                          {"F13", -1}};
    for (const auto &k : keys) {
        EXPECT_EQ(uir::ParseKey(k.name), k.code) << k.name;
    }
}

}  // namespace
