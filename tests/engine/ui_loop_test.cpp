// The event loop: quitting from callbacks, deferred calls and the input
// waiting before them, letting pending events run inside a callback.
#include "ui_support.h"

#include "internal/ui.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace {

class Loop : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        panel = LoadPanel(0, "ui_test.uir", MAINP);
        ASSERT_GT(panel, 0);
        DisplayPanel(panel);
        enginetest::Focus(panel);
        enginetest::ProcessEvents();
        Log().clear();
    }
    // The window system asks the panel's window to close: input waiting in the queue.
    static void QueueCloseRequest(int p)
    {
        QCoreApplication::postEvent(engine::ui::FindPanel(p)->client, new QCloseEvent);
    }
    static int panel;
};
int Loop::panel = 0;

void Deferred(void *data)
{
    int n = static_cast<int>(reinterpret_cast<intptr_t>(data));
    Log().push_back({"deferred", 0, n, 0, 0, 0});
}

std::vector<std::string> Order()
{
    std::vector<std::string> out;
    for (const auto &r : Log()) {
        out.push_back(r.who + (r.who == "deferred" ? std::to_string(r.id) : ""));
    }
    return out;
}

TEST_F(Loop, DeferredCallsRunAfterTheInputWaitingBeforeThem)
{
    QueueCloseRequest(panel);
    ASSERT_EQ(PostDeferredCall(Deferred, reinterpret_cast<void *>(1)), 0);
    EXPECT_TRUE(Log().empty()) << "a deferred call runs later";
    enginetest::ProcessEvents();
    EXPECT_EQ(Order(), std::vector<std::string>({"panel", "deferred1"}));

    // A call posted by a deferred call waits for the input that came meanwhile.
    Log().clear();
    PostDeferredCall(
        [](void *) {
            Deferred(reinterpret_cast<void *>(2));
            PostDeferredCall(Deferred, reinterpret_cast<void *>(3));
            QueueCloseRequest(panel);   // arrives after the call was posted
        },
        nullptr);
    EXPECT_EQ(enginetest::ProcessEvents(), 2);
    EXPECT_EQ(Order(), std::vector<std::string>({"deferred2", "panel", "deferred3"}));
    EXPECT_EQ(PostDeferredCall(nullptr, nullptr), UIE_InvalidArgument);
}

TEST_F(Loop, ACallbackCanLetThePendingInputRunBeforeItReturns)
{
    PostDeferredCall(
        [](void *) {
            QueueCloseRequest(panel);
            Deferred(reinterpret_cast<void *>(1));
            ProcessSystemEvents();
            Deferred(reinterpret_cast<void *>(2));
        },
        nullptr);
    enginetest::ProcessEvents();
    EXPECT_EQ(Order(), std::vector<std::string>({"deferred1", "panel", "deferred2"}));
}

TEST_F(Loop, QuitFromAnyCallbackEndsTheLoopWithTheFirstCode)
{
    // From a timer's callback while the loop runs; a second call changes nothing.
    SetCtrlAttribute(panel, MAINP_TIMER, ATTR_INTERVAL, 0.0);
    SetCtrlAttribute(panel, MAINP_TIMER, ATTR_ENABLED, 1);
    DuringNextCallback([] {
        EXPECT_EQ(QuitUserInterface(3), 0);
        EXPECT_EQ(QuitUserInterface(4), 0);
    });
    EXPECT_EQ(RunUserInterface(), 3);
    EXPECT_EQ(Only("timer", EVENT_TIMER_TICK).size(), 1u);
    SetCtrlAttribute(panel, MAINP_TIMER, ATTR_ENABLED, 0);
    // From a deferred call; and before the loop runs, which then returns at once.
    PostDeferredCall([](void *) { QuitUserInterface(5); }, nullptr);
    EXPECT_EQ(RunUserInterface(), 5);
    QuitUserInterface(7);
    EXPECT_EQ(RunUserInterface(), 7);
}

}  // namespace
