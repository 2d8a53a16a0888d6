// Reader of the text resource files (.uir), shared by the engine's panel
// loader and the build-time generator (tools/uirgen.cpp). The format is
// described in tools/uir-format.md. Header only, standard C++ only.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace uir {

// Control kinds, numbered as in engine/userint.h (CTRL_*).
inline int KindFromName(const std::string &name)
{
    // Indexed by kind number, so each name's position is its CTRL_* value: "ring" sits at index 6
    // and is returned as 6. Entry 0 is a placeholder that the loop never compares.
    static const char *const names[] = {
        "",         "command_button", "string",         "numeric",    "numeric_slide",
        "numeric_knob", "ring",       "check_box",      "text_msg",   "decoration",
        "picture_button", "canvas",   "timer",          "graph",      "text_box",
        "radio_group", "toggle_button"};
    // The bound is the table's length, 17, so kinds run from 1 to 16. Matching is exact and
    // case-sensitive.
    for (int i = 1; i < static_cast<int>(sizeof names / sizeof names[0]); ++i) {
        if (name == names[i]) {
            return i;
        }
    }
    // Any other name, "Ring" included, gives -1, which PanelStatement reports as an unknown
    // control kind.
    return -1;
}

// Key codes, as in engine/userint.h (VAL_*_VKEY, modifiers).
enum : int {
    // The modifiers sit in bits above the 16 bits used by key codes, so ParseKey can OR any
    // combination onto a key; Ctrl+Shift is 0x00030000.
    kShift = 0x00010000,
    kCtrl = 0x00020000,
    kAlt = 0x00040000,
    kF1 = 0x1000,  // F1..F12 are kF1 + 0x100 * (n - 1)
};

// "Ctrl+N", "Shift+Up", "Enter", "F5" -> key code; -1 when not a key name.
inline int ParseKey(const std::string &text)
{
    // Modifiers accumulate here while the loop peels "Mod+" prefixes off `rest`. Repeating one
    // ("Ctrl+Ctrl+N") just sets the same bit again.
    int modifiers = 0;
    std::string rest = text;
    for (;;) {
        auto plus = rest.find('+');
        // A '+' that is the last character ends the peeling. So "Ctrl++" leaves rest "+", which no
        // rule below accepts, and "Ctrl+" keeps its whole text and fails too.
        if (plus == std::string::npos || plus + 1 >= rest.size()) {
            break;
        }
        // Modifier names are case-sensitive: "ctrl+N" fails here rather than at the key.
        std::string mod = rest.substr(0, plus);
        if (mod == "Ctrl") {
            modifiers |= kCtrl;
        } else if (mod == "Shift") {
            modifiers |= kShift;
        } else if (mod == "Alt") {
            modifiers |= kAlt;
        } else {
            return -1;
        }
        rest = rest.substr(plus + 1);
    }
    // Named keys take 0x0100 steps below the function keys, with the modifiers ORed on; "Shift+Up"
    // gives 0x00010100.
    static const std::pair<const char *, int> named[] = {
        {"Up", 0x0100},     {"Down", 0x0200},     {"Left", 0x0300},   {"Right", 0x0400},
        {"PageUp", 0x0500}, {"PageDown", 0x0600}, {"Home", 0x0700},   {"End", 0x0800},
        {"Tab", 0x0900},    {"Enter", 0x0A00},    {"Esc", 0x0B00},    {"Backspace", 0x0C00},
        {"Insert", 0x0D00}, {"Delete", 0x0E00}};
    for (const auto &n : named) {
        if (rest == n.first) {
            return modifiers | n.second;
        }
    }
    // "F" followed by a digit must be a function key: "F13" returns -1 at once instead of falling
    // through. A lone "F" is a letter key below.
    if (rest.size() >= 2 && rest[0] == 'F' && std::isdigit(static_cast<unsigned char>(rest[1]))) {
        int n = std::atoi(rest.c_str() + 1);
        // Comparing with the rebuilt text rejects leading zeros and the trailing characters that
        // atoi ignores ("F05", "F5x"). Worked: "Ctrl+F5" gives 0x00020000 | (0x1000 + 0x400) =
        // 0x00021400.
        if (n >= 1 && n <= 12 && rest == "F" + std::to_string(n)) {
            return modifiers | (kF1 + 0x100 * (n - 1));
        }
        return -1;
    }
    // A single letter or digit becomes its uppercase character code, so "n" and "N" both give
    // 0x4E, and "Ctrl+n" gives 0x0002004E. Every success is therefore positive, which is what
    // callers test for.
    if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
        return modifiers | std::toupper(static_cast<unsigned char>(rest[0]));
    }
    return -1;
}

// One control block of a panel, filled by ControlStatement. Fields keep these defaults for
// settings the file leaves out.
struct ControlDef {
    std::string constant;
    int id = 0;
    int kind = 0;
    int line = 0;
    std::string label;
    std::string callback;
    // Height and width stay -1 unless the file gives them.
    int top = 0, left = 0, height = -1, width = -1;
    // valueIsString follows whether the value token was quoted: `value "5"` fills stringValue,
    // while `value 5` fills value.
    bool hasValue = false, valueIsString = false;
    double value = 0;
    std::string stringValue;
    // Each has* flag records that its setting was given in the file.
    bool hasMin = false, hasMax = false, hasIncr = false;
    double min = 0, max = 0, incr = 1;
    int dataType = -1;  // VAL_* data type, -1 = the kind's default
    int visible = 1, dimmed = 0;
    int shortcut = 0;
    int maxLength = 0;
    double interval = -1;  // timers; -1 = default
    int enabled = 1;
    // Ring and radio items in file order, as (label, value).
    std::vector<std::pair<std::string, double>> items;
    // Set by either labeltop or labelleft; the one not given stays 0.
    bool hasLabelPos = false;
    int labelTop = 0, labelLeft = 0;
    int precision = -1;
    std::string image;  // picture buttons: image file, relative to the program's folder
};

// One panel block. Top-level statements append these, and the lines that follow fill the last one.
struct PanelDef {
    std::string constant;
    int number = 0;
    int line = 0;
    std::string title;
    // Height and width default to 300 by 400 when the block does not set them.
    int top = 0, left = 0, height = 300, width = 400;
    std::string callback;
    // Checked against the file's menu bars only once the whole file is read, so it may name a bar
    // defined further down.
    std::string menuBar;  // constant of a menu bar of the same file
    std::vector<std::pair<int, std::string>> attrs;  // number, value as written
    std::vector<ControlDef> controls;
};

// One entry of a menu or submenu: an item, a separator or a submenu opener.
struct MenuItemDef {
    enum Kind { Item, Separator, Submenu };
    Kind kind = Item;
    std::string constant;
    int id = 0;
    int line = 0;
    std::string text;
    std::string callback;
    int shortcut = 0;
    // Written as integers (check=1) and stored as given.
    int check = 0, checked = 0, dimmed = 0;
    // Submenu: the item (constant, id) opens the submenu (subConstant, subId).
    std::string subConstant;
    int subId = 0;
    // Filled only for a Submenu, from the lines up to its "end".
    std::vector<MenuItemDef> children;
};

// A menu has no line of its own, so duplicate ids among menus are reported at the menu bar's line.
struct MenuDef {
    std::string constant;
    int id = 0;
    std::string text;
    std::vector<MenuItemDef> items;
};

struct MenuBarDef {
    std::string constant;
    int number = 0;
    int line = 0;
    std::vector<MenuDef> menus;
};

// The whole parsed file, with panels and menu bars kept in file order.
struct File {
    std::vector<PanelDef> panels;
    std::vector<MenuBarDef> menuBars;
};

namespace detail {

// A quoted token began with '"'. A bare word like key="a b" is not marked quoted, even though it
// held a quoted part.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits one line into whitespace-separated tokens. It returns false, with `error` set, only for
// an unclosed quote.
inline bool Tokenize(const std::string &line, std::vector<Token> &out, std::string &error)
{
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // '#' starts a comment only where a token would begin; inside a bare word ("a#b") or
        // inside quotes it is kept.
        if (c == '#') {
            break;
        }
        // Whitespace includes a trailing '\r', so lines with CRLF endings tokenize the same way.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token tok;
        if (c == '"') {
            tok.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < line.size()) {
                    char e = line[i++];
                    tok.text += (e == 'n') ? '\n' : e;
                } else {
                    tok.text += d;
                }
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
        } else {
            // A bare word; `key="quoted value"` keeps its quoted part.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
                // The quotes are dropped and their content joins the word: callback="Do it"
                // becomes the single token `callback=Do it`.
                if (line[i] == '"') {
                    ++i;
                    while (i < line.size() && line[i] != '"') {
                        if (line[i] == '\\' && i + 1 < line.size()) {
                            ++i;
                            tok.text += line[i] == 'n' ? '\n' : line[i];
                        } else {
                            tok.text += line[i];
                        }
                        ++i;
                    }
                    if (i >= line.size()) {
                        error = "unterminated string";
                        return false;
                    }
                    // Skips the closing quote and keeps reading the same word, so any text after
                    // it, up to whitespace, still belongs to the token.
                    ++i;
                    continue;
                }
                tok.text += line[i++];
            }
        }
        // A quoted token ends at its closing quote, so "ab"cd yields two tokens: ab quoted and cd
        // bare.
        out.push_back(std::move(tok));
    }
    return true;
}

// Reads a whole string as a number. "0x" or "0X" followed by more characters is read as a base-16
// integer; anything else goes through strtod, so "1e3" gives 1000.
inline bool ToNumber(const std::string &s, double &v)
{
    if (s.empty()) {
        return false;
    }
    char *end = nullptr;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        v = static_cast<double>(std::strtoll(s.c_str() + 2, &end, 16));
    } else {
        v = std::strtod(s.c_str(), &end);
    }
    // The number must use every character: "12px" and "0x1G" fail, as does "0x" alone, since
    // strtod stops at the x.
    return end && *end == '\0';
}

// Accepts whole numbers only: "3", "3.0" and "0x10" give 3, 3 and 16, while "2.5" and "3000000000"
// fail.
inline bool ToInt(const std::string &s, int &v)
{
    double d = 0;
    // The range is checked before any conversion: converting NaN or a value
    // beyond the integer type is undefined.
    if (!ToNumber(s, d) || !(d >= -2147483648.0 && d <= 2147483647.0) || d != std::trunc(d)) {
        return false;
    }
    v = static_cast<int>(d);
    return true;
}

// Maps the names used by the datatype setting to their VAL_* data type codes. Any other name gives
// -1, which ControlStatement reports as a bad value.
inline int DataTypeFromName(const std::string &s)
{
    if (s == "int") return 1;
    if (s == "unsigned") return 7;
    if (s == "double") return 4;
    if (s == "float") return 3;
    if (s == "string") return 5;
    return -1;
}

// Reads a file line by line, keeping a stack of open blocks to route each statement to the handler
// of the innermost one, then validates the result. It fills the File it is given as it goes.
class Parser {
public:
    Parser(const std::string &fileName, File &out) : fileName_(fileName), out_(out) {}

    bool Run(const std::string &text, std::string &error)
    {
        size_t pos = 0;
        int lineNo = 0;
        // Using <= handles a last line with no newline. A text ending in '\n' gives one final
        // empty line, and an empty text gives one; neither holds a statement.
        while (pos <= text.size()) {
            size_t nl = text.find('\n', pos);
            std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            // With no newline left, pos moves past the end of the text, which stops the loop.
            pos = (nl == std::string::npos) ? text.size() + 1 : nl + 1;
            ++lineNo;
            line_ = lineNo;
            std::string err;
            std::vector<Token> toks;
            // Blank and comment-only lines produce no tokens and skip Statement. Errors are
            // prefixed "file:line: ", e.g. "a.uir:7: unknown statement \"pane\"".
            if (!Tokenize(line, toks, err) || (!toks.empty() && !Statement(toks, err))) {
                error = fileName_ + ":" + std::to_string(lineNo) + ": " + err;
                return false;
            }
        }
        // A block still open at the end of the file has no single line to report.
        if (!stack_.empty()) {
            error = fileName_ + ": missing \"end\" at end of file";
            return false;
        }
        // Cross-references and duplicates are checked only after everything has been read.
        return Check(error);
    }

private:
    enum Context { kPanel, kControl, kMenuBar, kMenu, kSubmenu };

    // Routes one non-empty line: "end" closes the innermost block, top-level lines open panels or
    // menu bars, and everything else goes to the open block's handler.
    bool Statement(const std::vector<Token> &t, std::string &err)
    {
        const std::string &kw = t[0].text;
        Context top = stack_.empty() ? kPanel : stack_.back();
        // A quoted "end" is an ordinary token and does not close a block.
        if (kw == "end" && !t[0].quoted) {
            if (stack_.empty()) {
                err = "\"end\" without a block";
                return false;
            }
            // Closing a submenu also drops its pointer, so later entries go to the enclosing list
            // again.
            if (stack_.back() == kSubmenu) {
                submenus_.pop_back();
            }
            stack_.pop_back();
            // "end" must stand alone on its line. The block is already popped when this fails, but
            // the failure ends the parse anyway.
            return Expect(t, 1, err);
        }
        if (stack_.empty()) {
            if (kw == "panel") {
                PanelDef p;
                p.line = line_;
                // t[1] is taken as the constant whether it is quoted or not.
                if (t.size() != 3 || !ToInt(t[2].text, p.number)) {
                    err = "expected: panel CONSTANT NUMBER";
                    return false;
                }
                p.constant = t[1].text;
                out_.panels.push_back(std::move(p));
                stack_.push_back(kPanel);
                return true;
            }
            if (kw == "menubar") {
                MenuBarDef m;
                m.line = line_;
                if (t.size() != 3 || !ToInt(t[2].text, m.number)) {
                    err = "expected: menubar CONSTANT NUMBER";
                    return false;
                }
                m.constant = t[1].text;
                out_.menuBars.push_back(std::move(m));
                stack_.push_back(kMenuBar);
                return true;
            }
            err = "unknown statement \"" + kw + "\"";
            return false;
        }
        // top is only read here with a non-empty stack, after the top-level branch above has
        // returned.
        switch (top) {
        case kPanel: return PanelStatement(t, err);
        case kControl: return ControlStatement(t, err);
        case kMenuBar: return MenuBarStatement(t, err);
        case kMenu:
        case kSubmenu: return MenuStatement(t, err);
        }
        return false;
    }

    // Succeeds only when the line has exactly n tokens.
    static bool Expect(const std::vector<Token> &t, size_t n, std::string &err)
    {
        if (t.size() != n) {
            err = "unexpected text after \"" + t[0].text + "\"";
            return false;
        }
        return true;
    }

    // A panel-level line either opens a control block or holds key-value pairs, several per line,
    // e.g. `top 10 left 20 title "Main"`.
    bool PanelStatement(const std::vector<Token> &t, std::string &err)
    {
        // The last panel is the open one: panels are appended only at top level, so while kPanel
        // is on top of the stack it is the one being read.
        PanelDef &p = out_.panels.back();
        if (t[0].text == "control") {
            ControlDef c;
            c.line = line_;
            if (t.size() != 4 || !ToInt(t[2].text, c.id)) {
                err = "expected: control CONSTANT ID KIND";
                return false;
            }
            c.constant = t[1].text;
            c.kind = KindFromName(t[3].text);
            if (c.kind < 0) {
                err = "unknown control kind \"" + t[3].text + "\"";
                return false;
            }
            p.controls.push_back(std::move(c));
            stack_.push_back(kControl);
            return true;
        }
        // Pairs advance two tokens at a time; attr takes three.
        for (size_t i = 0; i < t.size(); i += 2) {
            const std::string &key = t[i].text;
            if (i + 1 >= t.size()) {
                err = "missing value after \"" + key + "\"";
                return false;
            }
            const Token &val = t[i + 1];
            bool ok = true;
            if (key == "title") {
                p.title = val.text;
            } else if (key == "top") {
                ok = ToInt(val.text, p.top);
            } else if (key == "left") {
                ok = ToInt(val.text, p.left);
            } else if (key == "height") {
                ok = ToInt(val.text, p.height);
            } else if (key == "width") {
                ok = ToInt(val.text, p.width);
            } else if (key == "callback") {
                p.callback = val.text;
            } else if (key == "menubar") {
                p.menuBar = val.text;
            } else if (key == "attr") {
                int number = 0;
                if (i + 2 >= t.size() || !ToInt(val.text, number)) {
                    err = "expected: attr NUMBER VALUE";
                    return false;
                }
                // The value is stored unparsed, as written. The ++i plus the loop's += 2 skips all
                // three tokens.
                p.attrs.emplace_back(number, t[i + 2].text);
                ++i;
            } else {
                err = "unknown panel setting \"" + key + "\"";
                return false;
            }
            if (!ok) {
                err = "bad number \"" + val.text + "\" for " + key;
                return false;
            }
        }
        return true;
    }

    // Uses the same pair format as panel settings, applied to the control opened by the last
    // "control" line of the last panel.
    bool ControlStatement(const std::vector<Token> &t, std::string &err)
    {
        ControlDef &c = out_.panels.back().controls.back();
        for (size_t i = 0; i < t.size(); i += 2) {
            const std::string &key = t[i].text;
            if (i + 1 >= t.size()) {
                err = "missing value after \"" + key + "\"";
                return false;
            }
            const Token &val = t[i + 1];
            bool ok = true;
            if (key == "label") {
                c.label = val.text;
            } else if (key == "callback") {
                c.callback = val.text;
            } else if (key == "top") {
                ok = ToInt(val.text, c.top);
            } else if (key == "left") {
                ok = ToInt(val.text, c.left);
            } else if (key == "height") {
                ok = ToInt(val.text, c.height);
            } else if (key == "width") {
                ok = ToInt(val.text, c.width);
            } else if (key == "value") {
                // A quoted value is kept as a string even when it looks numeric.
                c.hasValue = true;
                c.valueIsString = val.quoted;
                if (val.quoted) {
                    c.stringValue = val.text;
                } else {
                    ok = ToNumber(val.text, c.value);
                }
            } else if (key == "min") {
                // hasMin takes the parse result, but a failed parse ends the statement with an
                // error just below.
                c.hasMin = ok = ToNumber(val.text, c.min);
            } else if (key == "max") {
                c.hasMax = ok = ToNumber(val.text, c.max);
            } else if (key == "incr") {
                c.hasIncr = ok = ToNumber(val.text, c.incr);
            } else if (key == "datatype") {
                c.dataType = DataTypeFromName(val.text);
                ok = c.dataType >= 0;
            } else if (key == "visible") {
                ok = ToInt(val.text, c.visible);
            } else if (key == "dimmed") {
                ok = ToInt(val.text, c.dimmed);
            } else if (key == "shortcut") {
                // ParseKey's -1 fails the > 0 test, so an unknown key name counts as a bad value.
                c.shortcut = ParseKey(val.text);
                ok = c.shortcut > 0;
            } else if (key == "maxlen") {
                ok = ToInt(val.text, c.maxLength);
            } else if (key == "interval") {
                // Negative intervals are refused, so the -1 default only ever means that the file
                // gave none.
                ok = ToNumber(val.text, c.interval) && c.interval >= 0;
            } else if (key == "enabled") {
                ok = ToInt(val.text, c.enabled);
            } else if (key == "item") {
                // item takes a label and a number, as in `item "Low" 1`; the extra ++i skips the
                // number.
                double v = 0;
                if (i + 2 >= t.size() || !ToNumber(t[i + 2].text, v)) {
                    err = "expected: item \"Label\" VALUE";
                    return false;
                }
                c.items.emplace_back(val.text, v);
                ++i;
            } else if (key == "labeltop") {
                c.hasLabelPos = true;
                ok = ToInt(val.text, c.labelTop);
            } else if (key == "labelleft") {
                c.hasLabelPos = true;
                ok = ToInt(val.text, c.labelLeft);
            } else if (key == "precision") {
                ok = ToInt(val.text, c.precision);
            } else if (key == "image") {
                // The kind is known here because the control line came first. The image must be a
                // quoted, non-empty path.
                if (c.kind != KindFromName("picture_button")) {
                    err = "\"image\" is a setting of picture buttons";
                    return false;
                }
                c.image = val.text;
                ok = val.quoted && !val.text.empty();
            } else {
                err = "unknown control setting \"" + key + "\"";
                return false;
            }
            if (!ok) {
                err = "bad value \"" + val.text + "\" for " + key;
                return false;
            }
        }
        return true;
    }

    // Inside a menubar block only "menu CONSTANT ID \"Text\"" lines are allowed, each opening a
    // menu block; the text must be quoted.
    bool MenuBarStatement(const std::vector<Token> &t, std::string &err)
    {
        MenuBarDef &m = out_.menuBars.back();
        if (t[0].text != "menu") {
            err = "expected \"menu\" or \"end\"";
            return false;
        }
        MenuDef menu;
        if (t.size() != 4 || !ToInt(t[2].text, menu.id) || !t[3].quoted) {
            err = "expected: menu CONSTANT ID \"Text\"";
            return false;
        }
        menu.constant = t[1].text;
        menu.text = t[3].text;
        m.menus.push_back(std::move(menu));
        stack_.push_back(kMenu);
        return true;
    }

    // The list that new entries go to: the children of the innermost open submenu, or else the
    // items of the menu being read.
    std::vector<MenuItemDef> &CurrentItems()
    {
        // The pointers in submenus_ stay valid because, while a submenu is open, entries go only
        // into its children and never into the vector holding it. That vector cannot reallocate
        // until the submenu's "end" has popped the pointer.
        if (!submenus_.empty()) {
            return submenus_.back()->children;
        }
        return out_.menuBars.back().menus.back().items;
    }

    // Handles the lines inside a menu or submenu: a separator, a submenu opener or an item.
    bool MenuStatement(const std::vector<Token> &t, std::string &err)
    {
        MenuItemDef item;
        item.line = line_;
        const std::string &kw = t[0].text;
        if (kw == "separator") {
            item.kind = MenuItemDef::Separator;
            if (t.size() != 3 || !ToInt(t[2].text, item.id)) {
                err = "expected: separator CONSTANT ID";
                return false;
            }
            item.constant = t[1].text;
            CurrentItems().push_back(std::move(item));
            return true;
        }
        if (kw == "submenu") {
            item.kind = MenuItemDef::Submenu;
            // Six tokens: submenu CONSTANT ID "Text" SUBMENU_CONSTANT SUBMENU_ID. The item and the
            // submenu it opens each get their own id.
            if (t.size() != 6 || !ToInt(t[2].text, item.id) || !t[3].quoted ||
                !ToInt(t[5].text, item.subId)) {
                err = "expected: submenu CONSTANT ID \"Text\" SUBMENU_CONSTANT SUBMENU_ID";
                return false;
            }
            item.constant = t[1].text;
            item.text = t[3].text;
            item.subConstant = t[4].text;
            auto &items = CurrentItems();
            items.push_back(std::move(item));
            // The pointer is taken after push_back, so it points at the element's final place.
            submenus_.push_back(&items.back());
            stack_.push_back(kSubmenu);
            return true;
        }
        if (kw != "item") {
            err = "expected \"item\", \"separator\", \"submenu\" or \"end\"";
            return false;
        }
        if (t.size() < 4 || !ToInt(t[2].text, item.id) || !t[3].quoted) {
            err = "expected: item CONSTANT ID \"Text\" [key=value ...]";
            return false;
        }
        item.constant = t[1].text;
        item.text = t[3].text;
        // Settings after the text are bare key=value words, e.g. callback=OnQuit shortcut=Ctrl+Q.
        // A value with spaces needs quotes, as in callback="a b".
        for (size_t i = 4; i < t.size(); ++i) {
            const std::string &kv = t[i].text;
            // Splits at the first '=', so the value may itself hold '='.
            auto eq = kv.find('=');
            if (eq == std::string::npos) {
                err = "expected key=value, got \"" + kv + "\"";
                return false;
            }
            std::string key = kv.substr(0, eq);
            std::string val = kv.substr(eq + 1);
            bool ok = true;
            if (key == "callback") {
                item.callback = val;
                ok = !val.empty();
            } else if (key == "shortcut") {
                item.shortcut = ParseKey(val);
                ok = item.shortcut > 0;
            } else if (key == "check") {
                ok = ToInt(val, item.check);
            } else if (key == "checked") {
                ok = ToInt(val, item.checked);
            } else if (key == "dimmed") {
                ok = ToInt(val, item.dimmed);
            } else {
                err = "unknown item setting \"" + key + "\"";
                return false;
            }
            if (!ok) {
                err = "bad value \"" + val + "\" for " + key;
                return false;
            }
        }
        CurrentItems().push_back(std::move(item));
        return true;
    }

    // Adds each entry's id, and a submenu's own submenu id, to one set for the whole menu bar,
    // recursing into submenus. Ids must therefore be unique across every menu and submenu of a
    // bar, separators included.
    bool CheckItems(const std::vector<MenuItemDef> &items, std::set<int> &ids, std::string &err)
    {
        for (const auto &it : items) {
            if (!ids.insert(it.id).second) {
                err = fileName_ + ":" + std::to_string(it.line) + ": duplicate menu id " +
                      std::to_string(it.id);
                return false;
            }
            if (it.kind == MenuItemDef::Submenu) {
                if (!ids.insert(it.subId).second) {
                    err = fileName_ + ":" + std::to_string(it.line) + ": duplicate menu id " +
                          std::to_string(it.subId);
                    return false;
                }
                if (!CheckItems(it.children, ids, err)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Runs over the complete file. Panel numbers must be unique in the file, control ids positive
    // and unique within their panel, each named menu bar defined, and menu ids positive and unique
    // within their bar.
    bool Check(std::string &err)
    {
        std::set<int> panelNumbers;
        for (const auto &p : out_.panels) {
            if (!panelNumbers.insert(p.number).second) {
                err = fileName_ + ":" + std::to_string(p.line) + ": duplicate panel number " +
                      std::to_string(p.number);
                return false;
            }
            std::set<int> ids;
            for (const auto &c : p.controls) {
                // Ids are checked per panel, so two panels may both have a control 1.
                if (c.id <= 0 || !ids.insert(c.id).second) {
                    err = fileName_ + ":" + std::to_string(c.line) + ": duplicate or invalid control id " +
                          std::to_string(c.id);
                    return false;
                }
            }
            if (!p.menuBar.empty()) {
                bool found = false;
                for (const auto &m : out_.menuBars) {
                    found = found || m.constant == p.menuBar;
                }
                if (!found) {
                    err = fileName_ + ":" + std::to_string(p.line) + ": unknown menu bar " + p.menuBar;
                    return false;
                }
            }
        }
        for (const auto &m : out_.menuBars) {
            std::set<int> ids;
            for (const auto &menu : m.menus) {
                // Menu ids share the set with their items, so a menu 1 and an item 1 in the same
                // bar clash.
                if (menu.id <= 0 || !ids.insert(menu.id).second) {
                    err = fileName_ + ":" + std::to_string(m.line) + ": duplicate menu id " +
                          std::to_string(menu.id);
                    return false;
                }
                if (!CheckItems(menu.items, ids, err)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Used only to prefix error messages.
    std::string fileName_;
    // The caller's File, which the parser writes into; it must outlive the parser.
    File &out_;
    // The line being read, stored in new definitions so Check can name them in its messages.
    int line_ = 0;
    // The open blocks, innermost last; empty at top level.
    std::vector<Context> stack_;
    // The open submenu items, innermost last, one for each kSubmenu entry in stack_.
    std::vector<MenuItemDef *> submenus_;
};

}  // namespace detail

// Parses `text`; on failure returns false with an error naming file and line.
inline bool Parse(const std::string &text, const std::string &fileName, File &out, std::string &error)
{
    // Cleared first so nothing from an earlier parse remains. On failure, `out` keeps what was
    // read before the error.
    out = File{};
    detail::Parser parser(fileName, out);
    return parser.Run(text, error);
}

}  // namespace uir
