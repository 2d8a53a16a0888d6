// Open ICS File up to the data being read: the dialog, the refusals, and
// files dropped on a workspace window.
#include "shell_fixture.h"

#include <filesystem>
#include <libics.h>

#include <QTemporaryDir>

#include <clocale>
#include <fstream>
#include <vector>

namespace {

// Tests Open ICS File from menu choice or drop up to the data read: the file dialog's start,
// cancelling, and the refusal messages. WriteIcs writes real ICS files through libics for the
// tests that need them. Tests call openNewImageFile or choose the menu item, and enginetest
// records each popup in order. No case may add an image window.
const char kDimsMessage[] = "Sorry, the number of dimensions in the specified file is not supported.";

// Writes a small 8-bit ICS file of the given dimensions. libics restores
// the locale name it saw on entry, which the C library may have freed by
// then: it is given the plain "C" locale to see.
std::string WriteIcs(const QTemporaryDir &dir, const char *name, std::vector<size_t> dims)
{
    // The name is copied into a std::string before the switch, because a later setlocale call may
    // overwrite the buffer the returned pointer refers to.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    // The byte count is the product of the dimensions; for example {16, 16, 4} gives 1024 bytes,
    // each set to 7.
    size_t count = 1;
    for (size_t d : dims) {
        count *= d;
    }
    std::vector<unsigned char> data(count, 7);
    ICS *ics = nullptr;
    EXPECT_EQ(IcsOpen(&ics, path.c_str(), "w2"), IcsErr_Ok);
    EXPECT_EQ(IcsSetLayout(ics, Ics_uint8, static_cast<int>(dims.size()), dims.data()),
              IcsErr_Ok);
    EXPECT_EQ(IcsSetData(ics, data.data(), data.size()), IcsErr_Ok);
    EXPECT_EQ(IcsClose(ics), IcsErr_Ok);
    // Restores the caller's locale from the copy kept above.
    std::setlocale(LC_ALL, locale.c_str());
    return path;
}

struct DialogCase {
    const char *name;
    const char *lastPath;
    const char *directory;   // the dialog's start, and what the path keeps on cancel
    const char *fileSpec;
};

class OpenDialog : public ShellTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(OpenDialog, StartsFromTheLastPath)
{
    const DialogCase c = GetParam();
    Start();
    // The last path decides the dialog's start. An .ics file name, in either case, is offered as
    // the file spec; any other path gets "*.ics" and its folder.
    std::snprintf(lPath, sizeof lPath, "%s", c.lastPath);
    enginetest::ClearPopupLog();
    enginetest::ChooseMenuItem(Bar(1), MAINMENU_FILE_OPENIMAGE);
    ASSERT_EQ(enginetest::PopupLog().size(), 1u);
    const auto &dialog = enginetest::PopupLog()[0];
    EXPECT_EQ(dialog.kind, enginetest::PopupKind::FileSelect);
    EXPECT_EQ(dialog.title, "Open Image");
    EXPECT_EQ(dialog.defaultDirectory, c.directory);
    EXPECT_EQ(dialog.defaultFileSpec, c.fileSpec);
    EXPECT_EQ(dialog.fileTypeList, "*.ics");
    EXPECT_EQ(dialog.buttonLabel, VAL_LOAD_BUTTON);
    EXPECT_EQ(dialog.restrictDirectory, 0);
    EXPECT_EQ(dialog.restrictExtension, 1);
    EXPECT_EQ(dialog.allowCancel, 1);
    EXPECT_EQ(dialog.allowMakeDirectory, 1);
    // Afterwards lPath is cut back to the directory part, and no image window is added.
    EXPECT_STREQ(lPath, c.directory);
    EXPECT_EQ(Ws(1)->nImageSpaces, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenDialog,
    ::testing::Values(DialogCase{"Empty", "", "", "*.ics"},
                      DialogCase{"IcsFile", "/data/cells/a.ics", "/data/cells/", "a.ics"},
                      DialogCase{"IcsUpperCase", "/data/cells/A.ICS", "/data/cells/", "A.ICS"},
                      DialogCase{"OtherType", "/data/cells/scan.sdt", "/data/cells/", "*.ics"},
                      DialogCase{"NoExtension", "/data/cells/plain", "/data/cells/", "*.ics"},
                      DialogCase{"FolderOnly", "/data/cells/", "/data/cells/", "*.ics"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShellTest, CancelledOpenAnswersMinusTwo)
{
    Start();
    char path[260] = "/data/x.ics";
    enginetest::AnswerFileSelectCancel();
    // Cancelling answers -2 and cuts the path back to its folder, keeping the trailing slash.
    EXPECT_EQ(openNewImageFile(path, 1), -2);
    EXPECT_STREQ(path, "/data/");
}

TEST_F(ShellTest, FilesOfTooFewOrTooManyDimensionsAreRefused)
{
    Start();
    QTemporaryDir dir;
    struct Case {
        const char *name;
        std::vector<size_t> dims;
    } cases[] = {{"line.ics", {16}}, {"nine.ics", {2, 2, 2, 2, 2, 2, 2, 2, 2}}};
    for (const Case &c : cases) {
        const std::string file = WriteIcs(dir, c.name, c.dims);
        enginetest::ClearPopupLog();
        enginetest::AnswerFileSelect(file, 1);
        EXPECT_EQ(openNewImageFile(lPath, 1), -2) << c.name;
        EXPECT_EQ(std::string(lPath), file);
        // The first popup is the file dialog itself, and the second is the refusal.
        ASSERT_EQ(enginetest::PopupLog().size(), 2u) << c.name;
        EXPECT_EQ(enginetest::PopupLog()[1].title, "Error loading file");
        EXPECT_EQ(enginetest::PopupLog()[1].text, kDimsMessage);
        EXPECT_EQ(Ws(1)->nImageSpaces, 0);
    }
}

TEST_F(ShellTest, FileTheLibraryCannotOpenEndsQuietlyAfterItsMessage)
{
    Start();
    QTemporaryDir dir;
    const std::string junk = dir.filePath(QStringLiteral("junk.ics")).toStdString();
    std::ofstream(junk) << "not an image";
    // openNewImageFile takes a writable char buffer, so the path is copied into one with its
    // terminator.
    std::vector<char> path(junk.begin(), junk.end());
    path.push_back('\0');
    enginetest::ClearPopupLog();
    // A file libics cannot open returns 0 rather than -2 and shows exactly one message.
    EXPECT_EQ(openNewImageFile(path.data(), 0), 0);
    ASSERT_EQ(enginetest::PopupLog().size(), 1u);
    EXPECT_NE(enginetest::PopupLog()[0].text.find("Error opening file."), std::string::npos);
    EXPECT_EQ(Ws(1)->nImageSpaces, 0);
}

// Cancelling the read in its progress dialog is the user's choice: no
// message, no window; a read that fails says so.
TEST_F(ShellTest, CancelledReadEndsWithoutAMessage)
{
    Start();
    QTemporaryDir dir;
    std::string file = WriteIcs(dir, "stack.ics", {16, 16, 4});
    file.push_back('\0');
    auto messages = [] {
        size_t n = 0;
        for (const enginetest::PopupRecord &r : enginetest::PopupLog()) {
            n += r.kind == enginetest::PopupKind::Message;
        }
        return n;
    };
    for (int at : {1, 2, 3}) {   // at 20, 50 and 80 percent
        SCOPED_TRACE(at);
        enginetest::ClearPopupLog();
        // Cancels at the given progress update, shown above as a percentage. A value of 0 below
        // turns the cancelling off again.
        enginetest::CancelProgressAtUpdate(at);
        EXPECT_EQ(openNewImageFile(file.data(), 0), -1);
        EXPECT_EQ(messages(), 0u);
        EXPECT_EQ(Ws(1)->nImageSpaces, 0);
    }
    enginetest::CancelProgressAtUpdate(0);
    enginetest::ClearPopupLog();
    // Cutting the last byte makes the data short, so the read fails and answers -1, as a cancel
    // does, but with three messages.
    std::filesystem::resize_file(file.c_str(), std::filesystem::file_size(file.c_str()) - 1);
    EXPECT_EQ(openNewImageFile(file.data(), 0), -1);
    EXPECT_EQ(messages(), 3u);
    EXPECT_EQ(Ws(1)->nImageSpaces, 0);
}

TEST_F(ShellTest, DroppedFilesAreOpenedInOrderInTheirWorkspace)
{
    Start();
    ASSERT_EQ(CreateNewWorkSpace("B"), 0);
    // Workspace B has the focus, but the files are dropped on workspace A's window.
    enginetest::Focus(Ws(2)->panel);
    QTemporaryDir dir;
    const std::string line = WriteIcs(dir, "line.ics", {16});
    const std::string junk = dir.filePath(QStringLiteral("notes.txt")).toStdString();
    std::ofstream(junk) << "text";
    // Eight of the nine dimensions are 1, yet the file still counts as nine-dimensional and is
    // refused.
    const std::string nine = WriteIcs(dir, "nine.ics", {1, 1, 1, 1, 1, 1, 1, 1, 2});
    enginetest::ClearPopupLog();
    enginetest::DropFiles(Ws(1)->panel, {line, junk, nine});
    enginetest::ProcessEvents();
    const auto &log = enginetest::PopupLog();
    // Exactly one message per file, in drop order, and neither workspace gains an image.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].text, kDimsMessage);
    EXPECT_NE(log[1].text.find("Error opening file."), std::string::npos);
    EXPECT_EQ(log[2].text, kDimsMessage);
    EXPECT_EQ(Ws(1)->nImageSpaces, 0);
    EXPECT_EQ(Ws(2)->nImageSpaces, 0);
}

}  // namespace
