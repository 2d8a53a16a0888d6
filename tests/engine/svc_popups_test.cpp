// Popups in test mode: what they record and how scripted answers and the
// defaults come back; one pass through the real Qt dialogs.
#include "svc_fixture.h"

#include "toolbox.h"
#include "userint.h"
#include "utility.h"
#include "internal/services.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

using enginetest::PopupKind;

namespace {

class PopupTest : public ServicesTest {};

TEST_F(PopupTest, MessageAndConfirmRecordWhatTheyShow)
{
    // In test mode the popup is not shown. It is recorded and returns 0.
    EXPECT_EQ(MessagePopup("Error", "Sorry, the file could not be opened."), 0);
    // The queued answer is consumed by the next ConfirmPopup only.
    enginetest::AnswerConfirm(1);
    EXPECT_EQ(ConfirmPopup("Warning", "Split the image?"), 1);
    EXPECT_EQ(ConfirmPopup("Warning", "Again?"), 0);   // no answer left: no

    // The log holds one entry per popup, in call order, including the confirm that found no
    // answer.
    const auto &log = enginetest::PopupLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kind, PopupKind::Message);
    EXPECT_EQ(log[0].title, "Error");
    EXPECT_EQ(log[0].text, "Sorry, the file could not be opened.");
    EXPECT_EQ(log[1].kind, PopupKind::Confirm);
    EXPECT_EQ(log[1].text, "Split the image?");
    EXPECT_EQ(log[2].title, "Warning");

    enginetest::ClearPopupLog();
    EXPECT_TRUE(enginetest::PopupLog().empty());
    // Null title and text are recorded as empty strings.
    EXPECT_EQ(MessagePopup(nullptr, nullptr), 0);
    EXPECT_EQ(enginetest::PopupLog().at(0).text, "");
}

// With no scripted answer, the result is the escape button when escape names an existing button,
// and the enter button otherwise. A scripted answer is returned when that button exists, else
// UIE_InvalidValue.
TEST_F(PopupTest, GenericPopupAnswersAndDefaults)
{
    struct Case {
        const char *b1, *b2, *b3;
        int enter, escape;
        int scripted;   // 0 = none
        int expected;
    } cases[] = {
        {"Cancel", "Fast Compresion", "No Compression", 2, 1, 0, 1},
        {"Cancel", "Fast Compresion", "No Compression", 2, 3, 0, 3},
        {"Cancel", "Fast Compresion", "No Compression", 2, 1, 2, 2},
        {"A", "B", nullptr, 1, VAL_GENERIC_POPUP_NO_BTN, 0, 1},
        {"A", "B", nullptr, 1, 3, 0, 1},           // escape names no button
        {"A", "B", nullptr, 1, 2, 3, UIE_InvalidValue},   // scripted press of a missing button
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh log with no answers left over.
        enginetest::Reset();
        if (c.scripted) {
            enginetest::AnswerGeneric(c.scripted);
        }
        // The response starts as "x" so the check shows it is cleared.
        char response[8] = "x";
        int r = GenericMessagePopup("ICS File - GZIP Compression", "Compress?", c.b1, c.b2, c.b3,
                                    response, 0, 2, 0, c.enter, c.escape);
        EXPECT_EQ(r, c.expected) << c.escape << " " << c.scripted;
        EXPECT_STREQ(response, "");
        ASSERT_EQ(enginetest::PopupLog().size(), 1u);
        const auto &rec = enginetest::PopupLog()[0];
        EXPECT_EQ(rec.kind, PopupKind::Generic);
        EXPECT_EQ(rec.title, "ICS File - GZIP Compression");
        EXPECT_EQ(rec.buttons.at(0), c.b1);
        // A missing third button is recorded as an empty string.
        EXPECT_EQ(rec.buttons.at(2), c.b3 ? c.b3 : "");
        EXPECT_EQ(rec.enterButton, c.enter);
        EXPECT_EQ(rec.escapeButton, c.escape);
    }
    // A null first button makes the call invalid.
    EXPECT_EQ(GenericMessagePopup("t", "m", nullptr, "", nullptr, nullptr, 0, 0, 0, 1, 1),
              UIE_InvalidArgument);
}

// Answers queue separately per kind. The generic popup takes 3 although confirms were queued
// before it, the message popup consumes nothing, and the final generic popup finds no answer and
// falls back to its escape button, 2.
TEST_F(PopupTest, AnswersAreTakenPerKindInOrder)
{
    enginetest::AnswerConfirm(1);
    enginetest::AnswerGeneric(3);
    enginetest::AnswerConfirm(0);
    enginetest::AnswerConfirm(1);
    EXPECT_EQ(GenericMessagePopup("t", "m", "a", "b", "c", nullptr, 0, 0, 0, 1, 1), 3);
    EXPECT_EQ(ConfirmPopup("t", "1"), 1);
    EXPECT_EQ(ConfirmPopup("t", "2"), 0);
    EXPECT_EQ(MessagePopup("t", "between"), 0);
    EXPECT_EQ(ConfirmPopup("t", "3"), 1);
    EXPECT_EQ(GenericMessagePopup("t", "m", "a", "b", "c", nullptr, 0, 0, 0, 1, 2), 2);
}

// Actions queued with OnNextModal run one per popup, while that popup is shown and before its
// answer is taken. An answer queued by the action therefore decides that very popup.
TEST_F(PopupTest, NextModalActionRunsWhenThePopupIsShown)
{
    std::vector<std::string> seen;
    enginetest::OnNextModal([&] {
        seen.push_back(enginetest::PopupLog().back().text);
        enginetest::AnswerConfirm(1);   // decides the popup being shown
    });
    enginetest::OnNextModal([&] { seen.push_back("second"); });
    EXPECT_EQ(ConfirmPopup("Question", "Proceed?"), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "Proceed?");
    MessagePopup("t", "m");
    EXPECT_EQ(seen.size(), 2u);
    // Both actions have run, so nothing is pending.
    EXPECT_FALSE(engine::RunPendingModalAction());
}

struct FileCase {
    const char *typeList;
    const char *spec;
    const char *chosen;
    int restrict;
    const char *expected;
};

// With restrict on, a chosen name whose extension is not in the type list (compared
// case-insensitively) gets the default spec's extension appended. An empty type list falls back to
// the spec, "*" adds nothing, and a name that is only ".ics" counts as having no extension.
TEST_F(PopupTest, FileSelectRestrictsTheExtension)
{
    const FileCase cases[] = {
        {"*.ics", "*.ics", "/data/cell", 1, "/data/cell.ics"},
        {"*.ics;", "*.ics", "/data/cell.ICS", 1, "/data/cell.ICS"},
        {"*.avi;*.bmp;*.jpg;", "*.avi", "/data/plane.bmp", 1, "/data/plane.bmp"},
        {"*.avi;*.bmp;*.jpg;", "*.avi", "/data/plane.tif", 1, "/data/plane.tif.avi"},
        {"*.avi;*.bmp;*.jpg;", "*.avi", "/data/plane.tif", 0, "/data/plane.tif"},
        {"", "*.txt", "/data/scales", 1, "/data/scales.txt"},
        {"*.*", "*", "/data/any", 1, "/data/any"},
        {"*.ics", "*.ics", "/data/.ics", 1, "/data/.ics.ics"},
    };
    for (const FileCase &c : cases) {
        // Queues a chosen path together with the result the popup will return.
        enginetest::AnswerFileSelect(c.chosen, 2);
        char path[MAX_PATHNAME_LEN];
        int r = FileSelectPopup("/data", c.spec, c.typeList, "Save Image", VAL_SAVE_BUTTON, 0,
                                c.restrict, 1, 1, path);
        EXPECT_EQ(r, 2) << c.chosen;
        EXPECT_STREQ(path, c.expected);
    }
}

TEST_F(PopupTest, FileSelectResultsAndRecord)
{
    // The buffer starts as "stale" to show that a cancel clears it.
    char path[MAX_PATHNAME_LEN] = "stale";
    // Nothing scripted: cancelled.
    EXPECT_EQ(FileSelectPopup("/home/u", "*.sdt", "*.sdt;*.avi;*.pic", "Import Data",
                              VAL_LOAD_BUTTON, 0, 0, 1, 1, path), 0);
    EXPECT_STREQ(path, "");
    const auto &rec = enginetest::PopupLog().at(0);
    EXPECT_EQ(rec.kind, PopupKind::FileSelect);
    EXPECT_EQ(rec.title, "Import Data");
    EXPECT_EQ(rec.defaultDirectory, "/home/u");
    EXPECT_EQ(rec.defaultFileSpec, "*.sdt");
    EXPECT_EQ(rec.fileTypeList, "*.sdt;*.avi;*.pic");
    EXPECT_EQ(rec.buttonLabel, VAL_LOAD_BUTTON);
    EXPECT_EQ(rec.restrictDirectory, 0);
    EXPECT_EQ(rec.restrictExtension, 0);
    EXPECT_EQ(rec.allowCancel, 1);
    EXPECT_EQ(rec.allowMakeDirectory, 1);

    enginetest::AnswerFileSelect("/home/u/a.sdt", 1);
    // Answers are used in order: the chosen path first, then the cancel.
    enginetest::AnswerFileSelectCancel();
    EXPECT_EQ(FileSelectPopup("", "", "*.sdt", "t", VAL_LOAD_BUTTON, 0, 0, 1, 1, path), 1);
    EXPECT_STREQ(path, "/home/u/a.sdt");
    EXPECT_EQ(FileSelectPopup("", "", "*.sdt", "t", VAL_LOAD_BUTTON, 0, 0, 1, 1, path), 0);
    EXPECT_STREQ(path, "");

    // A path that does not fit the caller's buffer is refused, not cut.
    std::string longest = "/d/" + std::string(MAX_PATHNAME_LEN - 8, 'n');   // 259 with ".ics"
    enginetest::AnswerFileSelect(longest, 2);
    EXPECT_EQ(FileSelectPopup("/d", "*.ics", "*.ics", "t", VAL_SAVE_BUTTON, 0, 1, 1, 1, path), 2);
    EXPECT_EQ(path, longest + ".ics");
    enginetest::AnswerFileSelect(longest + "n", 2);
    EXPECT_LT(FileSelectPopup("/d", "*.ics", "*.ics", "t", VAL_SAVE_BUTTON, 0, 1, 1, 1, path), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(FileSelectPopup("/d", "*.ics", "*.ics", "t", VAL_SAVE_BUTTON, 0, 1, 1, 1, nullptr),
              UIE_InvalidArgument);
}

// ----- the real dialogs ------------------------------------------------------

// Runs `act` on the modal widget once it is shown (the dialog's own loop).
template <typename Widget, typename Act>
void WhenShown(Act act)
{
    // The zero-delay timer fires only once an event loop runs. The popup call blocks in its
    // dialog's own loop, so `act` runs while the dialog is shown.
    QTimer::singleShot(0, [act] {
        auto *w = qobject_cast<Widget *>(QApplication::activeModalWidget());
        // If the active modal widget is missing or of another type, the test fails rather than
        // crashing.
        if (!w) {
            ADD_FAILURE() << "no modal dialog shown";
            return;
        }
        act(w);
    });
}

// Turns test mode off so the real Qt dialogs are shown, and restores it before the base fixture
// resets the layer.
class RealPopupTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        engine::SetTestMode(false);
    }
    void TearDown() override
    {
        engine::SetTestMode(true);
        ServicesTest::TearDown();
    }
};

// The enter button is 2 and the escape button is 1: Return must pick "Fast Compresion" and Escape
// must pick "Cancel".
TEST_F(RealPopupTest, GenericPopupBindsEnterAndEscape)
{
    struct Case {
        int key;
        int expected;
    } cases[] = {{Qt::Key_Return, 2}, {Qt::Key_Escape, 1}};
    for (const Case &c : cases) {
        int key = c.key;
        WhenShown<QMessageBox>([key](QMessageBox *box) {
            EXPECT_EQ(box->windowTitle(), "ICS File - GZIP Compression");
            EXPECT_EQ(box->buttons().size(), 3);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            // The key goes to the focused child, where a real key press would land, or to the box
            // if nothing has focus.
            QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
        });
        EXPECT_EQ(GenericMessagePopup("ICS File - GZIP Compression", "Compress the file?",
                                      "Cancel", "Fast Compresion", "No Compression", nullptr, 0,
                                      2, 0, 2, 1),
                  c.expected);
    }
    // Real dialogs are not recorded in the popup log.
    EXPECT_TRUE(enginetest::PopupLog().empty());
}

TEST_F(RealPopupTest, FileDialogIsQtsOwnAndGivesAFullPathWithTheExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A non-native dialog is a Qt widget, so it can be found and driven from the timer. With
    // restrict on, the name "plane" must come back as plane.avi.
    WhenShown<QFileDialog>([](QFileDialog *dialog) {
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->windowTitle(), "Save Image");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->selectFile("plane");
        static_cast<QDialog *>(dialog)->accept();
    });
    char path[MAX_PATHNAME_LEN];
    std::string base = dir.path().toStdString();
    int r = FileSelectPopup(base.c_str(), "*.avi", "*.avi;*.bmp;*.jpg;", "Save Image",
                            VAL_SAVE_BUTTON, 0, 1, 1, 1, path);
    EXPECT_EQ(r, 2);
    // The returned path is compared against the directory's canonical form, as a full path.
    EXPECT_EQ(std::string(path), QDir(dir.path()).canonicalPath().toStdString() + "/plane.avi");
}

TEST_F(RealPopupTest, ExtensionIsAddedBeforeTheOverwriteQuestion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string existing = dir.path().toStdString() + "/plane.avi";
    FILE *f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    QString question;
    // The message box action is queued before accept(). When the overwrite question opens its own
    // loop, the action answers No and the file dialog stays open, so reject() then cancels and the
    // popup returns 0.
    WhenShown<QFileDialog>([&question](QFileDialog *dialog) {
        dialog->selectFile("plane");
        WhenShown<QMessageBox>([&question](QMessageBox *box) {
            question = box->text();
            box->button(QMessageBox::No)->click();
        });
        static_cast<QDialog *>(dialog)->accept();   // asks, is told no, stays open
        static_cast<QDialog *>(dialog)->reject();
    });
    char path[MAX_PATHNAME_LEN];
    std::string base = dir.path().toStdString();
    EXPECT_EQ(FileSelectPopup(base.c_str(), "*.avi", "*.avi;", "Save Image", VAL_SAVE_BUTTON, 0,
                              1, 1, 1, path), 0);
    // The question names plane.avi, so the extension was added before the overwrite check.
    EXPECT_TRUE(question.contains("plane.avi")) << question.toStdString();
}

}  // namespace
