// Shared set-up of the application-shell tests: a private settings folder,
// the engine in test mode, the program started as a user starts it, and
// stand-in image windows (child panels with their records) where a test
// needs image windows before real ones can be opened.
#pragma once

#include "ImageSpace.h"
#include "Kalmio.h"
#include "Kalmio_ui.h"
#include "WorkSpace.h"

#include "testhooks.h"
#include "toolbox.h"
#include "userint.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

class ShellTest : public ::testing::Test {
protected:
    QTemporaryDir config;

    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
        enginetest::Init();
    }

    void TearDown() override { enginetest::Reset(); }

    void Start() { ASSERT_EQ(InitializeApplication(), 0); }

    static WorkSpace *Ws(int position)
    {
        return static_cast<WorkSpace *>(ListGetPtrToItem(gWorkspaces, position));
    }
    static int Bar(int position) { return GetPanelMenuBar(Ws(position)->panel); }

    static std::string Title(int panel)
    {
        char title[256] = "";
        GetPanelAttribute(panel, ATTR_TITLE, title);
        return title;
    }

    static int Attr(int panel, int attribute)
    {
        int value = -12345;
        GetPanelAttribute(panel, attribute, &value);
        return value;
    }

    // A stand-in image window in the current workspace: a child panel of
    // the workspace window with a record that owns nothing else.
    static int AddImageWindow(const char *name = "image")
    {
        WorkSpace *ws = GetCurrentWorkSpace();
        ImageSpace record{};
        record.panel = NewPanel(ws->panel, name, 100, 20, 120, 160);
        DisplayPanel(record.panel);
        EXPECT_GT(AddNewImageSpaceToCurrentWorkSpace(&record), 0);
        return record.panel;
    }

    static bool Dimmed(int menuBar, int item)
    {
        int dimmed = -1;
        GetMenuBarAttribute(menuBar, item, ATTR_DIMMED, &dimmed);
        return dimmed == 1;
    }

    static std::vector<std::string> MenuItemNames(int menuBar, int menuId)
    {
        std::vector<std::string> names;
        int count = 0;
        int item = 0;
        GetMenuBarAttribute(menuBar, menuId, ATTR_NUM_MENU_ITEMS, &count);
        GetMenuBarAttribute(menuBar, menuId, ATTR_FIRST_ITEM_ID, &item);
        for (int i = 0; i < count && item > 0; ++i) {
            int separator = 0;
            GetMenuBarAttribute(menuBar, item, ATTR_IS_SEPARATOR, &separator);
            char name[300] = "";
            GetMenuBarAttribute(menuBar, item, ATTR_ITEM_NAME, name);
            names.push_back(separator ? std::string("---") : std::string(name));
            GetMenuBarAttribute(menuBar, item, ATTR_NEXT_ITEM_ID, &item);
        }
        return names;
    }

    static int CountPopups(enginetest::PopupKind kind)
    {
        int n = 0;
        for (const auto &p : enginetest::PopupLog()) {
            n += p.kind == kind;
        }
        return n;
    }
};
