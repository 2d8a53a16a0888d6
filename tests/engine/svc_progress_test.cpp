// Progress dialog: record, percentages, cancel at the n-th update, handles.
#include "svc_fixture.h"

#include "toolbox.h"
#include "userint.h"

#include "internal/services.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QProgressDialog>
#include <QPushButton>

#include <vector>

namespace {

class ProgressTest : public ServicesTest {};

// The progress dialog a user sees (the last one shown), or null.
QProgressDialog *ShownDialog()
{
    QProgressDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible()) {
            dialog = p;
        }
    }
    return dialog;
}

TEST_F(ProgressTest, CancelsFromTheNthUpdateOn)
{
    struct Case {
        int cancelAt;
        std::vector<int> expected;   // results of five updates
    } cases[] = {
        {0, {0, 0, 0, 0, 0}},
        {1, {1, 1, 1, 1, 1}},
        {3, {0, 0, 1, 1, 1}},
        {6, {0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        enginetest::Reset();
        enginetest::CancelProgressAtUpdate(c.cancelAt);
        int d = CreateProgressDialog("Loading AVI Stack", "Percent Complete", 1, 2, "");
        ASSERT_GT(d, 0);
        std::vector<int> got;
        for (int i = 0; i < 5; ++i) {
            got.push_back(UpdateProgressDialog(d, i * 20, 0));
        }
        EXPECT_EQ(got, c.expected) << "cancel at " << c.cancelAt;
        EXPECT_EQ(enginetest::ProgressUpdates(), (std::vector<int>{0, 20, 40, 60, 80}));
        DiscardProgressDialog(d);
    }
}

TEST_F(ProgressTest, CountsUpdatesPerDialog)
{
    enginetest::CancelProgressAtUpdate(2);
    int a = CreateProgressDialog("A", "Percent Complete", 1, 2, nullptr);
    EXPECT_EQ(UpdateProgressDialog(a, 0, 0), 0);
    int b = CreateProgressDialog("B", "Percent Complete", 1, 2, nullptr);
    EXPECT_EQ(UpdateProgressDialog(b, 0, 0), 0);
    EXPECT_NE(UpdateProgressDialog(a, 50, 0), 0);
    EXPECT_NE(UpdateProgressDialog(b, 50, 0), 0);
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 2);
    DiscardProgressDialog(a);
    DiscardProgressDialog(b);
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
}

TEST_F(ProgressTest, RecordsTitleLabelAndCancelButton)
{
    int a = CreateProgressDialog("Saving Bitmap Image", "Percent Complete", 1, 2, "");
    int b = CreateProgressDialog("Other", "Label", 1, 2, "Stop");
    const auto &log = enginetest::PopupLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, enginetest::PopupKind::Progress);
    EXPECT_EQ(log[0].title, "Saving Bitmap Image");
    EXPECT_EQ(log[0].text, "Percent Complete");
    EXPECT_TRUE(log[0].buttons.empty());
    EXPECT_EQ(log[1].buttons, (std::vector<std::string>{"Stop"}));
    EXPECT_NE(a, b);
    DiscardProgressDialog(a);
    DiscardProgressDialog(b);
}

TEST_F(ProgressTest, StaleAndInvalidHandlesAreErrors)
{
    int d = CreateProgressDialog("t", "Percent Complete", 1, 2, "");
    DiscardProgressDialog(d);
    DiscardProgressDialog(d);   // harmless
    for (int handle : {d, -1, 0, d + 100}) {
        EXPECT_LT(UpdateProgressDialog(handle, 10, 0), 0) << handle;
    }
    EXPECT_TRUE(enginetest::ProgressUpdates().empty());
    int e = CreateProgressDialog("t", "Percent Complete", 1, 2, "");
    EXPECT_NE(e, d);   // never reused
    DiscardProgressDialog(e);
}

TEST_F(ProgressTest, RealDialogIsModalWithoutCancelButtonAndEscapeCancels)
{
    engine::SetTestMode(false);
    int d = CreateProgressDialog("Loading Biorad Stack", "Percent Complete", 1, 2, "");
    ASSERT_GT(d, 0);
    QProgressDialog *dialog = ShownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Loading Biorad Stack");
    EXPECT_EQ(dialog->labelText(), "Percent Complete");
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        EXPECT_FALSE(b->isVisible()) << b->text().toStdString();
    }
    EXPECT_EQ(UpdateProgressDialog(d, 40, 0), 0);
    EXPECT_EQ(dialog->value(), 40);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
    EXPECT_NE(UpdateProgressDialog(d, 50, 0), 0);
    DiscardProgressDialog(d);
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    engine::SetTestMode(true);
}

// The real dialog shows the first report at once and is brought up to date
// (the percentage drawn, its events run, so that it sees a cancel) at the
// first report 100 ms after it last was; the reports in between tell only of
// a cancel already seen, and every report after one.
TEST_F(ProgressTest, RealDialogCatchesUpATenthOfASecondAfterItLastDid)
{
    engine::SetTestMode(false);
    enginetest::SetClockMs(1000);
    int d = CreateProgressDialog("Loading data", "Percent Complete", 1, 2, "");
    ASSERT_GT(d, 0);
    QProgressDialog *dialog = ShownDialog();
    ASSERT_NE(dialog, nullptr);
    struct Step {
        int advanceMs, percent;
        bool escape;   // the user presses Escape before the report
        bool ran;      // the events ran
        int shown, result;
    } steps[] = {
        {0, 10, false, true, 10, 0},    // the first report
        {99, 11, false, false, 10, 0},
        {1, 11, false, true, 11, 0},
        {99, 11, true, false, 11, 0},   // the Escape waits for the events
        {1, 11, false, true, 11, 1},
        {0, 12, false, false, 11, 1},
        {100, 12, false, true, 12, 1},
    };
    int n = 0;
    int calls = 0;   // of a call queued before each report
    for (const Step &s : steps) {
        SCOPED_TRACE(++n);
        const int before = calls;
        QMetaObject::invokeMethod(qApp, [&calls] { ++calls; }, Qt::QueuedConnection);
        if (s.escape) {
            QApplication::postEvent(dialog,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
        enginetest::AdvanceClockMs(s.advanceMs);
        EXPECT_EQ(UpdateProgressDialog(d, s.percent, 0) != 0, s.result != 0);
        EXPECT_EQ(calls > before, s.ran);
        EXPECT_EQ(dialog->value(), s.shown);
    }
    DiscardProgressDialog(d);
    enginetest::UseRealClock();
    engine::SetTestMode(true);
}

// A cancel button's text shows its key letter as buttons of the panels do:
// "__Cancel" reads "Cancel" with C as its key, and a press cancels.
TEST_F(ProgressTest, RealCancelButtonShowsItsKeyLetterAndCancels)
{
    engine::SetTestMode(false);
    int d = CreateProgressDialog("Saving ECW File.", "Percent Complete", 1, 2, "__Cancel");
    ASSERT_GT(d, 0);
    QProgressDialog *dialog = ShownDialog();
    ASSERT_NE(dialog, nullptr);
    QPushButton *cancel = dialog->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "&Cancel");
    EXPECT_EQ(QKeySequence::mnemonic(cancel->text()), QKeySequence(Qt::ALT | Qt::Key_C));
    EXPECT_EQ(UpdateProgressDialog(d, 10, 0), 0);
    cancel->click();
    EXPECT_NE(UpdateProgressDialog(d, 20, 0), 0);
    DiscardProgressDialog(d);
    engine::SetTestMode(true);
}

}  // namespace
