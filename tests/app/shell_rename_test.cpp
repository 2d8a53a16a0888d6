// Rename Workspace and its dialog.
#include "shell_fixture.h"

#include <algorithm>

namespace {

// Builds the suffix the Window menu adds to a title, five spaces and the panel handle in brackets;
// for example, panel 12 gives "     [12]".
std::string Tag(int panel)
{
    return "     [" + std::to_string(panel) + "]";
}

class Rename : public ShellTest {
protected:
    // The dialog's title field as it stood when the dialog opened, captured by RenameWith before
    // anything is typed.
    std::string shown;

    // Opens the dialog from the menu of workspace `position`, types
    // `text` (unless null) and presses `button`.
    void RenameWith(int position, const char *text, int button)
    {
        enginetest::Focus(Ws(position)->panel);
        // The handler is queued before the menu item is chosen, because choosing it runs the modal
        // dialog. The lambda reads the field, types only when text is given, then commits with the
        // chosen button.
        enginetest::OnNextModal([this, text, button] {
            char value[300] = "";
            GetCtrlVal(renamePanel, RENAME_TITLE, value);
            shown = value;
            if (text) {
                enginetest::SetStringAsUser(renamePanel, RENAME_TITLE, text);
            }
            enginetest::Commit(renamePanel, button);
        });
        enginetest::ChooseMenuItem(Bar(position), MAINMENU_FILE_RENAMEWS);
        // Lets the menu callback and its modal dialog run, so the caller sees the finished rename.
        enginetest::ProcessEvents();
    }
};

TEST_F(Rename, OkGivesTheWindowExactlyTheTypedTitle)
{
    Start();
    const int panel = Ws(1)->panel;
    const std::string before = Title(panel);
    RenameWith(1, "Cells, day 2", RENAME_OK);
    EXPECT_EQ(shown, before);   // the full title, tag included
    EXPECT_EQ(Title(panel), "Cells, day 2" + Tag(panel));
    const std::vector<std::string> items = MenuItemNames(Bar(1), MAINMENU_WINDOW);
    EXPECT_EQ(items.back(), "Cells, day 2" + Tag(panel));
    // The old title must not stay behind as a second Window menu entry.
    EXPECT_EQ(std::count(items.begin(), items.end(), before), 0);
    EXPECT_EQ(Attr(renamePanel, ATTR_VISIBLE), 0);
}

TEST_F(Rename, OkWithTheTextUnchangedKeepsTheTitle)
{
    Start();
    const std::string before = Title(Ws(1)->panel);
    // With nullptr the prefilled field is kept, and it already holds the full tagged title, so
    // pressing OK must not add a second tag.
    RenameWith(1, nullptr, RENAME_OK);
    EXPECT_EQ(Title(Ws(1)->panel), before);
    EXPECT_EQ(MenuItemNames(Bar(1), MAINMENU_WINDOW).back(), before);
}

TEST_F(Rename, CancelChangesNothing)
{
    Start();
    const std::string before = Title(Ws(1)->panel);
    RenameWith(1, "Other", RENAME_CANCEL);
    EXPECT_EQ(Title(Ws(1)->panel), before);
    EXPECT_EQ(Attr(renamePanel, ATTR_VISIBLE), 0);
}

TEST_F(Rename, WorksAfterTheNewestWorkspaceClosed)
{
    Start();
    // A second workspace is opened and then closed, so the newest workspace is gone before the
    // first one is renamed.
    ASSERT_EQ(CreateNewWorkSpace("B"), 0);
    ASSERT_EQ(CloseWorkSpace(Ws(2)->panel), 0);
    const int panel = Ws(1)->panel;
    RenameWith(1, "Still here", RENAME_OK);
    EXPECT_EQ(Title(panel), "Still here" + Tag(panel));
    EXPECT_EQ(MenuItemNames(Bar(1), MAINMENU_WINDOW).back(), "Still here" + Tag(panel));
}

TEST_F(Rename, LongTitlesKeepTheirTagWithin255Characters)
{
    Start();
    const int panel = Ws(1)->panel;
    // Multi-byte characters across the cut must not be split.
    std::string text;
    // Builds 300 bytes of two-byte characters, more than the 255-byte title allows, so the title
    // has to be cut.
    while (text.size() < 300) {
        text += "\xC3\xA9";   // é
    }
    RenameWith(1, text.c_str(), RENAME_OK);
    const std::string title = Title(panel);
    EXPECT_LE(title.size(), 255u);
    ASSERT_GT(title.size(), Tag(panel).size());
    EXPECT_EQ(title.substr(title.size() - Tag(panel).size()), Tag(panel));
    const std::string kept = title.substr(0, title.size() - Tag(panel).size());
    // An even byte count means the cut fell between two-byte characters and not inside one.
    EXPECT_EQ(kept.size() % 2, 0u);
    // What is kept must be a prefix of the typed text.
    EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
    EXPECT_EQ(MenuItemNames(Bar(1), MAINMENU_WINDOW).back(), title);
}

}  // namespace
