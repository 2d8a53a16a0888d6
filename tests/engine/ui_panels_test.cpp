#include "ui_support.h"

TEST_F(UiTest, LoadsEveryPanel)
{
    for (int id : std::initializer_list<int>{MAINP, KINDS, DIALOG, CHILD}) {
        int p = LoadPanel(0, "ui_test.uir", id);
        EXPECT_GT(p, 0) << id;
    }
}
