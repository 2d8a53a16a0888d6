// The Scales menu: scales files saved and loaded through the menu, the
// loader on hand-written, short, garbled and hostile files, a save that
// cannot be written, and the scale clipboard between workspaces.
#include "imagewin_fixture.h"

#include "popup_messages.h"

#include <sys/resource.h>

#include <csignal>
#include <array>

namespace {

using Ranges = std::array<float, 4>;   // minIntensity, maxIntensity, minVal, maxVal

// The Scales fixture runs the base SetUp and then Start. Its helpers read or set the four range
// values of a window by its 1-based position in the current workspace.
class Scales : public ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        Start();
    }

    // n image windows in the current workspace, window k with the ranges
    // Base(k).
    void OpenWindows(int n)
    {
        // One 6 x 4 file with 3 planes is written and opened n times, and the popup log is then
        // cleared. k restarts at 1 on each call, so a second OpenWindows(2) gives windows 3 and 4
        // the ranges Base(1) and Base(2).
        const std::string path =
            WriteU16("w.ics", {6, 4, 3}, [](int x, int y, int p) { return x * 7 + y * 50 + p; });
        for (int k = 1; k <= n; ++k) {
            ImageSpace *is = Open(path);
            Set(is, Base(k));
        }
        enginetest::ClearPopupLog();
    }

    // Each window gets distinct values; for example Base(3) = {-4.5, 30.75, 6, 303.5}, which is
    // the third line of the saved file below.
    static Ranges Base(int k) { return {-1.5f * k, 10.25f * k, 2.0f * k, 300.5f + k}; }

    static ImageSpace *Window(int position)
    {
        return static_cast<ImageSpace *>(
            ListGetPtrToItem(GetCurrentWorkSpace()->imageSpaces, position));
    }
    static void Set(ImageSpace *is, const Ranges &r)
    {
        is->minIntensity = r[0];
        is->maxIntensity = r[1];
        is->minVal = r[2];
        is->maxVal = r[3];
    }
    static Ranges Of(int position)
    {
        const ImageSpace *is = Window(position);
        return {is->minIntensity, is->maxIntensity, is->minVal, is->maxVal};
    }

    // Returns only the confirm popups, in the same title|text form as testlog::Messages, so a case
    // can check which questions were asked.
    static std::vector<std::string> Confirms()
    {
        std::vector<std::string> out;
        for (const auto &p : enginetest::PopupLog()) {
            if (p.kind == enginetest::PopupKind::Confirm) out.push_back(p.title + "|" + p.text);
        }
        return out;
    }
};

// The line a saved file starts with; kTemporix is the other header the loader accepts.
constexpr char kHeader[] = "Image Scales for Kalmio Multi-dimensional data\n";
constexpr char kTemporix[] = "Image Scales for Temporix\n";

TEST_F(Scales, SavedFileLoadsTheSameRangesBack)
{
    OpenWindows(3);
    // Window 2 gets values that show the print format: six decimals, so 1e-6 is written 0.000001,
    // and 123456.789 held as a float prints as 123456.789062.
    Set(Window(2), {0.0f, 65535.0f, 1e-6f, 123456.789f});
    const std::string file = dir.File("scales.txt");

    enginetest::AnswerFileSelect(file, 2);
    Choose(MAINMENU_SCALES_SAVE);

    ASSERT_EQ(enginetest::PopupLog().size(), 1u);
    const auto &dialog = enginetest::PopupLog()[0];
    EXPECT_EQ(dialog.title, "Save Image Scales");
    EXPECT_EQ(dialog.buttonLabel, VAL_SAVE_BUTTON);
    EXPECT_EQ(dialog.fileTypeList, "*.txt");
    EXPECT_EQ(dialog.restrictExtension, 1);
    EXPECT_EQ(dialog.allowMakeDirectory, 0);
    EXPECT_EQ(icsfixture::ReadText(file),
              std::string(kHeader) +
                  "3\n"
                  "-1.500000, 10.250000, 2.000000, 301.500000\n"
                  "0.000000, 65535.000000, 0.000001, 123456.789062\n"
                  "-4.500000, 30.750000, 6.000000, 303.500000\n");

    // Two windows, their ranges changed: loading sets all four values of both.
    Choose(MAINMENU_FILE_CLOSEIMAGE);
    Set(Window(1), {9, 9, 9, 9});
    Set(Window(2), {9, 9, 9, 9});
    enginetest::ClearPopupLog();
    enginetest::AnswerFileSelect(file, 1);
    Choose(MAINMENU_SCALES_LOAD);

    EXPECT_EQ(enginetest::PopupLog()[0].title, "Load Image Scales");
    EXPECT_EQ(enginetest::PopupLog()[0].buttonLabel, VAL_LOAD_BUTTON);
    EXPECT_EQ(Of(1), Base(1));
    EXPECT_EQ(Of(2), (Ranges{0.0f, 65535.0f, 1e-6f, 123456.789062f}));
    EXPECT_EQ(testlog::Messages(),
              std::vector<std::string>{"Information|Scales for the first 2 images have been set."});
    // Each window filled is drawn with its new range at once.
    ExpectCanvasShowsItsPlane(Window(1));
}

// Both dialogs start in the folder of the last file chosen (the last path
// names a file, or a folder once a dialog was cancelled).
TEST_F(Scales, DialogsStartInTheFolderOfTheLastFile)
{
    const struct {
        std::string lastPath, folder;
    } cases[] = {
        {dir.File("sub/a.ics"), dir.File("sub/")},
        {dir.File("sub/"), dir.File("sub/")},
        {"", ""},
    };
    for (const auto &c : cases) {
        for (int item : {MAINMENU_SCALES_SAVE, MAINMENU_SCALES_LOAD}) {
            // lPath holds the last path chosen, and a trailing slash marks a folder. An empty path
            // gives an empty start folder.
            std::snprintf(lPath, sizeof lPath, "%s", c.lastPath.c_str());
            enginetest::ClearPopupLog();
            Choose(item);
            ASSERT_EQ(enginetest::PopupLog().size(), 1u);
            EXPECT_EQ(enginetest::PopupLog()[0].defaultDirectory, c.folder) << c.lastPath;
            // Opening either dialog leaves lPath as it was.
            EXPECT_EQ(std::string(lPath), c.lastPath);
        }
    }
}

TEST_F(Scales, LoaderOnShortGarbledAndForeignFiles)
{
    const Ranges kept{9, 9, 9, 9};
    const std::string info0 = "Information|Scales for the first 0 images have been set.";
    const std::string info1 = "Information|Scales for the first 1 images have been set.";
    const std::string info2 = "Information|Scales for the first 2 images have been set.";
    const std::string temporixQuestion =
        "Warning|These scales were generated in Temporix.\nThe scales will only be correct if "
        "you view the data as Intensity images.\nAre you sure you wish to continue?\n";
    // A result of 0 means the load went through and -1 that it stopped; windows filled before a
    // stop keep their new ranges, as the count 5 and cut-short cases show. Temporix files carry
    // two numbers per window, so only minIntensity and maxIntensity change. A count above 10000
    // asks first, and after a yes only as many windows as exist are filled. Numbers may be split
    // over lines and separated by commas or spaces, so +7,-8e1 reads as 7 and -80.
    const struct {
        const char *name;
        std::string text;
        int answer;   // to a question, if one is asked
        int result;
        std::vector<std::string> messages, confirms;
        Ranges first, second;
    } cases[] = {
        {"own file", std::string(kHeader) + "2\n1, 2, 3, 4\n5, 6, 7, 8\n", 0, 0, {info2}, {},
         {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"one pair per line, CRLF", "Image Scales for Kalmio Multi-dimensional data\r\n2\r\n"
                                    "1 2\r\n3 4\r\n5,6\r\n+7,-8e1\r\n",
         0, 0, {info2}, {}, {1, 2, 3, 4}, {5, 6, 7, -80}},
        {"Temporix, yes", std::string(kTemporix) + "2\n1 2\n3 4\n", 1, 0, {info2},
         {temporixQuestion}, {1, 2, 9, 9}, {3, 4, 9, 9}},
        {"Temporix, no", std::string(kTemporix) + "2\n1 2\n3 4\n", 0, -1, {}, {temporixQuestion},
         kept, kept},
        {"unknown header", "Image Scales for something else\n2\n1 2 3 4\n", 0, -1,
         {"Error|Unknown Scales format"}, {}, kept, kept},
        {"header too long", std::string(300, 'I') + "\n2\n", 0, -1,
         {"Error|Unknown Scales format"}, {}, kept, kept},
        {"empty file", "", 0, -1, {"Error|Unknown Scales format"}, {}, kept, kept},
        {"count not a number", std::string(kHeader) + "abc\n1 2 3 4\n", 0, -1, {}, {}, kept, kept},
        {"count -1", std::string(kHeader) + "-1\n1 2 3 4\n", 0, -1, {}, {}, kept, kept},
        {"count beyond int", std::string(kHeader) + "99999999999\n", 0, -1, {}, {}, kept, kept},
        {"count 0", std::string(kHeader) + "0\n1 2 3 4\n", 0, 0, {info0}, {}, kept, kept},
        {"count 10001, no", std::string(kHeader) + "10001\n1 2 3 4\n", 0, -1, {},
         {"Warning|Large number of data points, 10001\nThis may be an error. Continue?"}, kept,
         kept},
        {"count 20000, yes", std::string(kHeader) + "20000\n1 2 3 4\n5 6 7 8\n", 1, 0, {info2},
         {"Warning|Large number of data points, 20000\nThis may be an error. Continue?"},
         {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"count 5, one window's numbers", std::string(kHeader) + "5\n1, 2, 3, 4\n", 0, -1, {}, {},
         {1, 2, 3, 4}, kept},
        {"second window cut short", std::string(kHeader) + "2\n1, 2, 3, 4\n5, 6, 7", 0, -1, {},
         {}, {1, 2, 3, 4}, kept},
        {"garbled number", std::string(kHeader) + "2\n1, 2, 3, 4\n5, 6, x7, 8\n", 0, -1, {}, {},
         {1, 2, 3, 4}, kept},
        {"number beyond a float", std::string(kHeader) + "2\n1e300, 2, 3, 4\n", 0, -1, {}, {},
         kept, kept},
        {"not a number", std::string(kHeader) + "2\nnan, 2, 3, 4\n", 0, -1, {}, {}, kept, kept},
        {"endless token", std::string(kHeader) + "2\n" + std::string(100000, '7'), 0, -1, {}, {},
         kept, kept},
        {"binary garbage", std::string(kHeader) + "2\n\x01\xff\x80 1 2 3", 0, -1, {}, {}, kept,
         kept},
    };
    OpenWindows(2);
    for (const auto &c : cases) {
        // Both windows are reset before each case, so a value left by an earlier case cannot pass
        // for a new one.
        Set(Window(1), kept);
        Set(Window(2), kept);
        enginetest::ClearPopupLog();
        // A yes is queued only for cases whose answer is 1; the other cases rely on the default
        // no.
        if (c.answer) {
            enginetest::AnswerConfirm(1);   // unanswered questions say no
        }
        const std::string file = dir.File("in.txt");
        icsfixture::WriteText(file, c.text);

        EXPECT_EQ(loadScales(file.c_str()), c.result) << c.name;
        // In these cases only an unrecognised header shows an error; a bad count or a bad number
        // stops with no message.
        EXPECT_EQ(testlog::Messages(), c.messages) << c.name;
        EXPECT_EQ(Confirms(), c.confirms) << c.name;
        EXPECT_EQ(Of(1), c.first) << c.name;
        EXPECT_EQ(Of(2), c.second) << c.name;
    }
}

TEST_F(Scales, EmptyWorkspaceSavesACountOfZero)
{
    const std::string file = dir.File("none.txt");
    // With no windows the file holds the header and a count of 0, and loading it sets nothing and
    // still reports 0 images.
    ASSERT_EQ(saveScales(file.c_str()), 0);
    EXPECT_EQ(icsfixture::ReadText(file), std::string(kHeader) + "0\n");
    ASSERT_EQ(loadScales(file.c_str()), 0);
    EXPECT_EQ(testlog::Messages(),
              std::vector<std::string>{"Information|Scales for the first 0 images have been set."});
    // A missing file fails with -1 and shows the file access error.
    EXPECT_EQ(loadScales(dir.File("missing.txt").c_str()), -1);
    EXPECT_EQ(testlog::Messages().back(), "Error|File access error. Sorry.");
}

// A save that cannot be written says so and leaves the file that was there.
TEST_F(Scales, FailedSaveKeepsTheOldFile)
{
    OpenWindows(3);
    const std::string file = dir.File("scales.txt");
    icsfixture::WriteText(file, "a good file\n");

    // A folder that does not exist causes the first failed save.
    EXPECT_EQ(saveScales(dir.File("no such folder/scales.txt").c_str()), -1);
    {
        // Files may grow to 40 bytes only: the header alone is longer.
        struct sigaction ignore {}, saved {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &saved);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // The header line is 47 bytes, past this limit of 40.
        small.rlim_cur = 40;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_EQ(saveScales(file.c_str()), -1);
        // The old limit and the old signal action are restored, so later steps can write files
        // again.
        setrlimit(RLIMIT_FSIZE, &old);
        sigaction(SIGXFSZ, &saved, nullptr);
    }
    EXPECT_EQ(testlog::Messages(), (std::vector<std::string>{"Error|File access error. Sorry.",
                                                              "Error|File access error. Sorry."}));
    EXPECT_EQ(icsfixture::ReadText(file), "a good file\n");
    // Neither failed save leaves a partial or extra file in the folder.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"scales.txt", "w.ics"}));
}

TEST_F(Scales, ClipboardCopiesBetweenWorkspacesByPosition)
{
    // Apply before any copy does nothing.
    OpenWindows(2);
    // With nothing copied yet, neither Apply changes a range or shows a message.
    Choose(MAINMENU_SCALES_APPLY);
    Choose(MAINMENU_SCALES_APPLYALL);
    EXPECT_EQ(Of(2), Base(2));
    EXPECT_TRUE(testlog::Messages().empty());

    // Four windows copied.
    OpenWindows(2);
    // The second OpenWindows gave windows 3 and 4 the ranges Base(1) and Base(2), so all four are
    // set again to distinct ranges before copying.
    for (int k = 1; k <= 4; ++k) Set(Window(k), Base(k));
    Choose(MAINMENU_SCALES_COPYALL);
    // Cscales counts the ranges on the clipboard: four after Copy All, one after Copy.
    EXPECT_EQ(Cscales, 4);

    // Applied in a new workspace of six windows.
    Choose(MAINMENU_FILE_NEWWORKSPACE);
    OpenWindows(6);
    for (int k = 1; k <= 6; ++k) Set(Window(k), Base(10 + k));
    // Apply gives the current window, the last one opened, the first copied entry, Base(1).
    Choose(MAINMENU_SCALES_APPLY);   // the current window, the sixth
    EXPECT_EQ(Of(6), Base(1));
    ExpectCanvasShowsItsPlane(Window(6));

    // Apply All fills windows 1 to 4 by position, and a window past the copied count keeps its own
    // range.
    Choose(MAINMENU_SCALES_APPLYALL);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(Of(k), Base(k)) << k;
    EXPECT_EQ(Of(5), Base(15));
    EXPECT_EQ(testlog::Messages(),
              std::vector<std::string>{"Information|Scales for the first 4 images have been set."});

    // One window copied: Apply All gives it to the first window only.
    Set(Window(3), Base(33));
    // Focusing window 3 makes it the current window, whose ranges Copy takes.
    enginetest::Focus(Window(3)->panel);
    Choose(MAINMENU_SCALES_COPY);
    EXPECT_EQ(Cscales, 1);
    // With one entry copied, Apply All sets window 1 only, and window 2 keeps the Base(2) set
    // earlier.
    Choose(MAINMENU_SCALES_APPLYALL);
    EXPECT_EQ(Of(1), Base(33));
    EXPECT_EQ(Of(2), Base(2));
}

}  // namespace
