// The toolbar: buttons invoke menu items as choosing them does, dimming by
// 1-based position counting separators.
#include "ui_support.h"

#include "toolbar.h"
#include "internal/ui.h"

#include <QAction>
#include <QImage>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

using engine::ui::Panel;

// Each test gets MAINP with its menu bar, a dimmer callback that records into the log, and a
// displayed toolbar with four positions. Two of those positions use image files written to a
// temporary folder.
class Toolbar : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        panel = LoadPanel(0, "ui_test.uir", MAINP);
        bar = GetPanelMenuBar(panel);
        // The dimmer is installed before any press, so it appears in the log ahead of the chosen
        // menu item.
        InstallMenuDimmerCallback(bar, OnDimmer);
        ASSERT_TRUE(dir.isValid());
        image = dir.filePath("zoomIn.bmp").toStdString();
        icon = dir.filePath("new.ico").toStdString();
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // Red goes to a BMP file and green to an ICO file, so the colour a button shows tells
        // which file it loaded.
        ASSERT_TRUE(picture.save(QString::fromStdString(image), "BMP"));
        picture.fill(Qt::green);
        ASSERT_TRUE(picture.save(QString::fromStdString(icon), "ICO"));
        ASSERT_EQ(Toolbar_New(panel, bar, "", 0, 0, 1, 1, &toolbar), 0);
        // 1 New (.ico), 2 separator, 3 Zoom In (.bmp), 4 Exit (image missing)
        ASSERT_EQ(Toolbar_InsertItem(toolbar, END_OF_LIST, kCommandButton, 1, "New", kMenuCallback,
                                     TESTMENU_FILE_NEW, nullptr, nullptr, icon.c_str()), 0);
        ASSERT_EQ(Toolbar_InsertItem(toolbar, END_OF_LIST, kSeparator, 1, nullptr, kNoCallback, 0, nullptr,
                                     nullptr, nullptr), 0);
        ASSERT_EQ(Toolbar_InsertItem(toolbar, END_OF_LIST, kCommandButton, 1, "Zoom In", kMenuCallback,
                                     TESTMENU_VIEW_ZOOMIN, nullptr, nullptr, image.c_str()), 0);
        ASSERT_EQ(Toolbar_InsertItem(toolbar, END_OF_LIST, kCommandButton, 1, "Exit", kMenuCallback,
                                     TESTMENU_FILE_EXIT, nullptr, nullptr, "no/such/file.ico"), 0);
        ASSERT_EQ(Toolbar_Display(toolbar), 0);
        DisplayPanel(panel);
        // Clearing the log after display lets each test see only the events it causes.
        Log().clear();
    }
    QTemporaryDir dir;
    std::string image, icon;
    int panel = 0, bar = 0;
    ToolbarType toolbar = nullptr;
};

TEST_F(Toolbar, ButtonsChooseTheirMenuItemDimmerFirst)
{
    ASSERT_EQ(Toolbar_NumItems(toolbar), 4);
    // Position 3 is Zoom In, because the separator at position 2 counts.
    ASSERT_EQ(Toolbar_PressItem(toolbar, 3), 0);
    std::vector<Received> expected = {{"dimmer", bar, panel, 0, 0, 0},
                                      {"menu", bar, TESTMENU_VIEW_ZOOMIN, 0, panel, 0}};
    // The dimmer runs first. The menu callback then gets the menu bar, the item id and the panel.
    EXPECT_EQ(Log(), expected);
    // A dimmed menu item does not act from its button either.
    SetMenuBarAttribute(bar, TESTMENU_FILE_EXIT, ATTR_DIMMED, 1);
    Log().clear();
    // The menu item behind Exit is dimmed, so its button delivers no menu callback. The return
    // value is not checked here.
    Toolbar_PressItem(toolbar, 4);
    EXPECT_TRUE(Only("menu").empty());
}

TEST_F(Toolbar, ButtonsShowTheirImagesAndDescriptions)
{
    Panel *p = engine::ui::FindPanel(panel);
    ASSERT_NE(p, nullptr);
    // The toolbar is found as a QToolBar among the panel client's children. Its actions come in
    // insertion order, and the separator is an action too.
    auto *band = p->client->findChild<QToolBar *>();
    ASSERT_NE(band, nullptr);
    QList<QAction *> actions = band->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions[1]->isSeparator());
    const struct {
        int index;
        const char *tip;
        QRgb colour;  // 0: no image
    } buttons[] = {{0, "New", qRgb(0, 255, 0)}, {2, "Zoom In", qRgb(255, 0, 0)}, {3, "Exit", 0}};
    for (const auto &b : buttons) {
        QAction *a = actions[b.index];
        EXPECT_EQ(a->toolTip().toStdString(), b.tip);
        if (b.colour) {
            ASSERT_FALSE(a->icon().isNull()) << b.tip;
            QImage shown = a->icon().pixmap(16, 16).toImage();
            // Only RGB is compared at the centre pixel, with alpha masked off.
            EXPECT_EQ(shown.pixel(8, 8) & 0xFFFFFF, b.colour & 0xFFFFFF) << b.tip;
        } else {
            // Exit's image path does not exist, so the button has no icon and shows its
            // description as text.
            EXPECT_TRUE(a->icon().isNull()) << b.tip;
            EXPECT_EQ(a->text().toStdString(), b.tip);
        }
    }
}

TEST_F(Toolbar, ADiscardedToolbarStaysDiscardedWhenANewOneIsMade)
{
    ASSERT_EQ(Toolbar_Discard(toolbar), 0);
    ToolbarType next = nullptr;
    ASSERT_EQ(Toolbar_New(panel, bar, "", 0, 0, 1, 1, &next), 0);
    EXPECT_NE(next, toolbar);
    int height = 0;
    // The old handle stays invalid even after a new toolbar is made. Each call on it returns a
    // negative code, and none of them reaches a callback.
    EXPECT_LT(Toolbar_NumItems(toolbar), 0);
    EXPECT_LT(Toolbar_PressItem(toolbar, 1), 0);
    EXPECT_LT(Toolbar_GetAttribute(toolbar, TOOLBAR_ATTR_HEIGHT, &height), 0);
    EXPECT_LT(Toolbar_InsertItem(toolbar, END_OF_LIST, kSeparator, 1, nullptr, kNoCallback, 0, nullptr, nullptr,
                                 nullptr), 0);
    EXPECT_LT(Toolbar_Discard(toolbar), 0);
    // The new toolbar starts with no items.
    EXPECT_EQ(Toolbar_NumItems(next), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Toolbar_Discard(next), 0);
}

TEST_F(Toolbar, DimmingCountsSeparatorsInThePositions)
{
    // Position 3 is Zoom In, because the separator counts.
    ASSERT_EQ(Toolbar_SetItemDimmed(toolbar, 3, 1), 0);
    int dimmed = 0;
    Toolbar_GetItemDimmed(toolbar, 3, &dimmed);
    EXPECT_EQ(dimmed, 1);
    Toolbar_GetItemDimmed(toolbar, 1, &dimmed);
    EXPECT_EQ(dimmed, 0);
    // A dimmed position's press returns kNotDelivered. Only New's press reaches the menu.
    EXPECT_EQ(Toolbar_PressItem(toolbar, 3), enginetest::kNotDelivered);
    EXPECT_EQ(Toolbar_PressItem(toolbar, 1), 0);
    std::vector<int> chosen;
    for (const auto &r : Only("menu")) chosen.push_back(r.id);
    EXPECT_EQ(chosen, std::vector<int>({TESTMENU_FILE_NEW}));
    // Positions run from 1 to 4, so both 5 and 0 are refused.
    EXPECT_EQ(Toolbar_SetItemDimmed(toolbar, 5, 1), UIE_InvalidValue);
    EXPECT_EQ(Toolbar_SetItemDimmed(toolbar, 0, 1), UIE_InvalidValue);
}

TEST_F(Toolbar, HeightIsAnAttributeAndADiscardedPanelEndsTheToolbar)
{
    int height = 0;
    Toolbar_GetAttribute(toolbar, TOOLBAR_ATTR_HEIGHT, &height);
    EXPECT_GT(height, 0);
    ASSERT_EQ(Toolbar_SetAttribute(toolbar, TOOLBAR_ATTR_HEIGHT, 23), 0);
    // Style and scale are accepted and leave the height at 23.
    EXPECT_EQ(Toolbar_SetAttribute(toolbar, TOOLBAR_ATTR_STYLE, 2), 0);
    EXPECT_EQ(Toolbar_SetAttribute(toolbar, TOOLBAR_ATTR_SCALE, 1.0), 0);
    Toolbar_GetAttribute(toolbar, TOOLBAR_ATTR_HEIGHT, &height);
    EXPECT_EQ(height, 23);
    // Discarding the panel ends the toolbar, so pressing and dimming fail. Toolbar_Discard still
    // succeeds on the handle.
    DiscardPanel(panel);
    EXPECT_LT(Toolbar_PressItem(toolbar, 1), 0);
    EXPECT_LT(Toolbar_SetItemDimmed(toolbar, 1, 1), 0);
    EXPECT_EQ(Toolbar_Discard(toolbar), 0);
}

}  // namespace
