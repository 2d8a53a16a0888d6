// Image stacks opened and saved by file extension: the writer and reader
// chosen, the remembered file pattern, the colour table given back, the
// argument refusals, the save and open dialogs and the compression question.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "stacks_fixture.h"
#include "userint.h"

using namespace stacktest;

namespace {

class ByExtensionTest : public StackTest {
protected:
    std::string Spec() const { return imageio::lastImageFileSpec; }
};

std::string Magic(const std::string &path, size_t n)
{
    const Bytes b = ReadFile(path);
    return std::string(b.begin(), b.begin() + long(std::min(n, b.size())));
}

// The popups other than progress dialogs shown since the log was cleared.
std::vector<enginetest::PopupRecord> Dialogs()
{
    std::vector<enginetest::PopupRecord> out;
    for (const auto &p : enginetest::PopupLog()) {
        if (p.kind != enginetest::PopupKind::Progress) out.push_back(p);
    }
    return out;
}

TEST_F(ByExtensionTest, SaveWithoutDialogChoosesTheWriter)
{
    struct Case {
        const char *name;
        const char *magic;   // first bytes of the file
        const char *spec;
    } cases[] = {
        {"a.ics", "\t\nics_version", "*.ics"}, {"a.avi", "RIFF", "*.avi"},
        {"a.jpg", "\xFF\xD8", "*.jpg"},        {"a.bmp", "BM", "*.bmp"},
        {"a.tif", "II*", "*.tif"},             {"a.aipd", "AIPD", "*.aipd"},
        {"a.apd", "AIPD", "*.aipd"},           {"a.png", "BM", "*.aipd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IPIImageRef image = Ramp8(8, 4);
        ASSERT_EQ(TWN_SaveImageNoPrompt(image, File(c.name).c_str()), 0);
        EXPECT_EQ(Magic(File(c.name), std::strlen(c.magic)), c.magic);
        EXPECT_EQ(Spec(), c.spec);
    }
}

// A 3-D U8 stack: the movie takes the third dimension's frames, cropped to a
// width that is a multiple of 4; a JPEG takes the first image only.
TEST_F(ByExtensionTest, StacksToMoviesAndJpeg)
{
    IPIImageRef images[3] = {Ramp8(10, 4), Ramp8(10, 4, 1), Ramp8(10, 4, 2)};
    int dims[3] = {10, 4, 3};
    ASSERT_EQ(TWN_SaveImageStackNoPrompt(images, 3, dims, File("m.avi").c_str()), 0);
    EXPECT_EQ(Info(images[2]).width, 8);
    IPIImageRef read[4] = {};
    int nDims = 0, out[8] = {};
    ASSERT_EQ(TWN_OpenImageStackNoPrompt(read, 4, &nDims, out, File("m.avi").c_str()), 0);
    Own(read, 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{8, 4, 3}));
    EXPECT_EQ(read[3], 0);

    ASSERT_EQ(TWN_SaveImageStackNoPrompt(images, 3, dims, File("j.jpg").c_str()), 0);
    IPIImageRef jpeg[3] = {};
    ASSERT_EQ(TWN_OpenImageStackNoPrompt(jpeg, 3, &nDims, out, File("j.jpg").c_str()), 0);
    Own(jpeg, 1);
    EXPECT_EQ(nDims, 2);
    EXPECT_EQ(jpeg[1], 0);
}

TEST_F(ByExtensionTest, SaveArgumentRefusals)
{
    IPIImageRef image = Ramp8(4, 4);
    IPIImageRef empty = Empty(IPI_PIXEL_U8);
    int dims[3] = {4, 4, 1};
    EXPECT_EQ(TWN_SaveImageStackNoPrompt(nullptr, 2, dims, File("a.bmp").c_str()), -1);
    EXPECT_EQ(TWN_SaveImageStackNoPrompt(&image, 1, dims, File("a.bmp").c_str()), -2);
    EXPECT_EQ(TWN_SaveImageStackNoPrompt(&image, 3, nullptr, File("a.bmp").c_str()), -3);
    EXPECT_EQ(TWN_SaveImageNoPrompt(empty, File("a.bmp").c_str()), -4);
    EXPECT_EQ(TWN_SaveImageNoPrompt(0, File("a.bmp").c_str()), -4);
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Spec(), "*.ics");
}

TEST_F(ByExtensionTest, OpenGivesTheTableOfTheFile)
{
    IPIImageRef image = Ramp8(8, 4);
    std::vector<int> palette(256);
    for (int i = 0; i < 256; ++i) palette[size_t(i)] = (255 - i) << 16 | i;
    ASSERT_EQ(TWN_SaveImageWithColourTableNoPrompt(image, palette.data(), 256, File("p.bmp").c_str()), 0);
    ASSERT_EQ(TWN_SaveImageWithColourTableNoPrompt(image, palette.data(), 256, File("p.avi").c_str()), 0);
    ASSERT_EQ(TWN_SaveImageNoPrompt(image, File("g.jpg").c_str()), 0);
    ASSERT_EQ(TWN_SaveImageNoPrompt(image, File("g.ics").c_str()), 0);
    std::vector<int> grey(256);
    for (int i = 0; i < 256; ++i) grey[size_t(i)] = i * 0x010101;
    struct Case {
        const char *file;
        const std::vector<int> *table;
        int count;
        const char *spec;
    } cases[] = {
        {"p.bmp", &palette, 256, "*.bmp"},
        {"p.avi", &palette, -5, "*.avi"},   // the count is left as it was
        {"g.jpg", &grey, 256, "*.jpg"},
        {"g.ics", &grey, 256, "*.ics"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<int> table(256, -1);
        int count = -5;
        IPIImageRef read = 0;
        ASSERT_EQ(TWN_OpenImageWithColourTableNoPrompt(&read, table.data(), &count,
                                                       File(c.file).c_str()),
                  0);
        owned_.push_back(read);
        EXPECT_EQ(table, *c.table);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(Spec(), c.spec);
        EXPECT_EQ(Pixels<unsigned char>(read, IPI_ARRAY_UNSIGNED_CHAR).size(), 32u);
    }
    // The reader's failure is returned, and the pattern still remembered; the
    // grey table is given whatever the reader answered.
    std::vector<int> table(256, -1);
    IPIImageRef none = 0;
    EXPECT_EQ(TWN_OpenImageWithColourTableNoPrompt(&none, table.data(), nullptr,
                                                   File("none.pic").c_str()),
              -31);
    EXPECT_EQ(table, grey);
    EXPECT_EQ(Spec(), "*.pic");
    EXPECT_EQ(TWN_OpenImageStackNoPrompt(nullptr, 1, nullptr, nullptr, File("a.ics").c_str()), -1);
}

TEST_F(ByExtensionTest, OneImageOpenStoresTheNewImage)
{
    ASSERT_EQ(TWN_SaveImageNoPrompt(Ramp8(4, 4, 9), File("x.bmp").c_str()), 0);
    IPIImageRef old = Ramp8(2, 2);
    IPIImageRef image = old;
    ASSERT_EQ(TWN_OpenImageNoPrompt(&image, File("x.bmp").c_str()), 0);
    owned_.push_back(image);
    EXPECT_NE(image, old);
    EXPECT_EQ(Info(old).width, 2);   // not disposed of
    EXPECT_EQ(Pixels<unsigned char>(image, IPI_ARRAY_UNSIGNED_CHAR)[0], 9);
}

// The save dialog's type list follows the stack's shape and pixel type.
TEST_F(ByExtensionTest, SaveDialogListsTheTypesOfTheImage)
{
    struct Case {
        int pixelType;
        int nDims;
        const char *list;
    } cases[] = {
        {IPI_PIXEL_U8, 2, "*.aipd;*.avi;*.bmp;*.ecw;*.ics;*.jpg;*.tif"},
        {IPI_PIXEL_RGB32, 2, "*.aipd;*.bmp;*.ecw;*.jpg;*.tif"},
        {IPI_PIXEL_I16, 2, "*.aipd;*.ics"},
        {IPI_PIXEL_U8, 3, "*.avi;*.ics"},
        {IPI_PIXEL_SGL, 3, "*.ics"},
        {IPI_PIXEL_U8, 4, "*.ics"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixelType << " " << c.nDims);
        enginetest::ClearPopupLog();
        IPIImageRef image = Empty(c.pixelType);
        IPI_SetImageSize(image, 4, 4);
        int dims[4] = {4, 4, 1, 1};
        enginetest::AnswerFileSelectCancel();
        EXPECT_EQ(TWN_SaveImageStack(&image, c.nDims, dims, nullptr, 1), c.nDims == 2 ? -4 : -6);
        const auto log = Dialogs();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].fileTypeList, c.list);
        EXPECT_EQ(log[0].title, "Save Image");
        EXPECT_EQ(log[0].buttonLabel, VAL_SAVE_BUTTON);
        EXPECT_EQ(log[0].restrictExtension, 1);
    }
}

TEST_F(ByExtensionTest, SaveDialogComesBackUntilTheTypeIsInTheList)
{
    IPIImageRef image = Ramp8(8, 4);
    char path[MAX_PATHNAME_LEN];
    std::snprintf(path, sizeof path, "%s", File("cells.tif").c_str());
    enginetest::AnswerFileSelect(File("x.png"), 2);
    enginetest::AnswerFileSelect(File("x.tif"), 2);
    ASSERT_EQ(TWN_SaveImage(image, path, 0), 0);
    EXPECT_EQ(std::string(path), File("x.tif"));
    EXPECT_EQ(Magic(File("x.tif"), 3), "II*");
    const auto log = Dialogs();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].defaultFileSpec, "cells*.tif");
    EXPECT_EQ(log[0].defaultDirectory, dir_.Path() + "/");
    EXPECT_EQ(log[1].defaultFileSpec, "cells*.tif");
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.tif"});
}

TEST_F(ByExtensionTest, CancelledSaveRemembersTheProposedType)
{
    IPIImageRef image = Ramp8(8, 4);
    char path[MAX_PATHNAME_LEN];
    std::snprintf(path, sizeof path, "%s", File("cells.tif").c_str());
    enginetest::AnswerFileSelectCancel();
    EXPECT_EQ(TWN_SaveImage(image, path, 0), -4);
    EXPECT_EQ(Spec(), "*.tif");
    EXPECT_EQ(std::string(path), File("cells.tif"));

    // Without a path the remembered pattern is offered.
    enginetest::ClearPopupLog();
    enginetest::AnswerFileSelectCancel();
    EXPECT_EQ(TWN_SaveImage(image, nullptr, 0), -4);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].defaultFileSpec, "*.tif");
    EXPECT_EQ(Dialogs()[0].defaultDirectory, "");
}

// A failed save does not hand its path to the caller, even where the writer
// answers 1 for a failure.
TEST_F(ByExtensionTest, FailedSaveKeepsTheCallersPath)
{
    IPIImageRef image = Ramp8(8, 4);
    std::filesystem::create_directory(File("x.jpg"));   // cannot be replaced by a file
    char path[MAX_PATHNAME_LEN] = "";
    enginetest::AnswerFileSelect(File("x.jpg"), 1);
    EXPECT_EQ(TWN_SaveImage(image, path, 0), 1);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.jpg"});
}

TEST_F(ByExtensionTest, IcsSaveAsksForCompressionOnce)
{
    IPIImageRef image = Ramp8(8, 4);
    // Without a dialog an unset level writes uncompressed data.
    ASSERT_EQ(TWN_SaveImageNoPrompt(image, File("n.ics").c_str()), 0);
    EXPECT_TRUE(Dialogs().empty());

    for (auto [button, compressed] : {std::pair{3, true}, {1, false}}) {
        SCOPED_TRACE(button);
        enginetest::ClearPopupLog();
        enginetest::AnswerFileSelect(File("q.ics"), 2);
        enginetest::AnswerGeneric(button);
        ASSERT_EQ(TWN_SaveImage(image, nullptr, 0), 0);
        const auto log = Dialogs();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].title, "ICS File - GZIP Compression");
        EXPECT_EQ(log[1].text, "Do you wish the data to be compressed?");
        EXPECT_EQ(log[1].buttons, (std::vector<std::string>{"No Compression", "Fast Compresion",
                                                            "Best Compression"}));
        EXPECT_EQ(imageio::defaultICSCompression, -1);
        imageio::ClassicLocale locale;   // libics switches the locale while it reads
        ICS *ics = nullptr;
        ASSERT_EQ(IcsOpen(&ics, File("q.ics").c_str(), "r"), IcsErr_Ok);
        const Ics_Compression method = ics->compression;
        IcsClose(ics);
        EXPECT_EQ(method, compressed ? IcsCompr_gzip : IcsCompr_uncompressed);
    }
}

// The disk-space test gives up unless the disk answers that there is room;
// a folder that does not exist has no answer. ICS and AVI saves do not ask.
TEST_F(ByExtensionTest, SaveWithoutAnAnswerOnDiskSpaceIsAProblem)
{
    IPIImageRef image = Ramp8(8, 4);
    EXPECT_EQ(TWN_SaveImageNoPrompt(image, File("none/x.bmp").c_str()), -5);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Problem|There is not enough space on the disk."});
    enginetest::ClearPopupLog();
    EXPECT_EQ(TWN_SaveImageNoPrompt(image, File("none/x.ics").c_str()), -12);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Error|TWN_saveImageStackToICSFile\nThere was an error opening the "
                              "ICS file."});
}

TEST_F(ByExtensionTest, OpenDialog)
{
    IPIImageRef image = Ramp8(8, 4);
    ASSERT_EQ(TWN_SaveImageNoPrompt(image, File("a.bmp").c_str()), 0);
    char path[MAX_PATHNAME_LEN];
    std::snprintf(path, sizeof path, "%s", File("start.bmp").c_str());
    enginetest::AnswerFileSelectCancel();
    IPIImageRef read = 0;
    EXPECT_EQ(TWN_OpenImage(&read, path, 1), -2);
    ASSERT_EQ(Dialogs().size(), 1u);
    const auto dialog = Dialogs()[0];
    EXPECT_EQ(dialog.title, "Open Image");
    EXPECT_EQ(dialog.buttonLabel, VAL_LOAD_BUTTON);
    EXPECT_EQ(dialog.fileTypeList, "*.aipd;*.avi;*.bmp;*.ecw;*.ics;*.jpg;*.pic;*.tif");
    EXPECT_EQ(dialog.defaultFileSpec, "start.bmp");

    // The chosen path comes back whatever the reader answers.
    enginetest::AnswerFileSelect(File("none.bmp"), 1);
    EXPECT_LT(TWN_OpenImage(&read, path, 0), 0);
    EXPECT_EQ(std::string(path), File("none.bmp"));
    enginetest::AnswerFileSelect(File("a.bmp"), 1);
    ASSERT_EQ(TWN_OpenImage(&read, path, 0), 0);
    owned_.push_back(read);
    EXPECT_EQ(Info(read).width, 8);
}

// ECW files go to the ECW module; without the ECW SDK both directions fail.
TEST_F(ByExtensionTest, EcwWithoutTheSdkFails)
{
    IPIImageRef image = Ramp8(8, 4);
    EXPECT_EQ(TWN_SaveImageNoPrompt(image, File("a.ecw").c_str()), 1);
    EXPECT_EQ(Spec(), "*.ecw");
    EXPECT_TRUE(Entries().empty());
    WriteFile(File("b.ecw"), {1, 2, 3});
    IPIImageRef read = 0;
    enginetest::ClearPopupLog();
    EXPECT_EQ(TWN_OpenImageNoPrompt(&read, File("b.ecw").c_str()), -39);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error|Error 1 reading image file."});
}

}  // namespace
