// Saving an array through the file dialog, and opening a file into a wanted
// axis order.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "ics_fixtures.h"
#include "imageio_fixture.h"
#include "userint.h"

namespace {

// Fixture shared by the save and open tests: a temporary folder, a 4 x 3 x 2 shape and a matching
// ramp of 24 unsigned 16-bit values (48 bytes).
class IcsDialogs : public ImageIOTest {
protected:
    icsfixture::TempDir dir;
    const int dims[3] = {4, 3, 2};
    const std::vector<unsigned char> data = icsfixture::Ramp(Ics_uint16, 24);

    // Walks the whole popup log and keeps the last file-select entry, so an earlier dialog in the
    // same test does not hide the latest one; gives nullptr when no file dialog was shown.
    static const enginetest::PopupRecord *LastFileDialog()
    {
        const enginetest::PopupRecord *found = nullptr;
        for (const auto &p : enginetest::PopupLog()) {
            if (p.kind == enginetest::PopupKind::FileSelect) found = &p;
        }
        return found;
    }
};

TEST_F(IcsDialogs, SaveDialogDefaults)
{
    struct Case {
        // With nullptr the save is called with no path buffer at all, not with an empty string.
        const char *path;  // nullptr: no path
        std::string directory;
        std::string spec;
        std::string lastSpec;
    };
    // Per the rows, the default spec is the path's file name with its extension replaced by
    // "*.ics" ("run.2.tif" gives "run.2*.ics"); a name without an extension is passed as it is,
    // and a bare folder gives "*.ics". The library's last data-file spec becomes "*.ics" only in
    // the rows with an extension and otherwise stays "*.avi".
    const Case cases[] = {
        {nullptr, "", "*.ics", "*.avi"},
        {"/data/cell.ics", "/data/", "cell*.ics", "*.ics"},
        {"/data/run.2.tif", "/data/", "run.2*.ics", "*.ics"},
        {"/data/", "/data/", "*.ics", "*.avi"},
        {"/data/cell", "/data/", "cell", "*.avi"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "no path");
        // Reset on every row so that one row's change to lastDataFileSpec does not carry into the
        // next row's expectation.
        imageio::ResetLibraryState();
        enginetest::ClearPopupLog();
        // A cancelled dialog makes the save return -6 and write nothing, which is what the empty
        // folder check relies on.
        enginetest::AnswerFileSelectCancel();
        // Sized MAX_PATHNAME_LEN because the save may copy the chosen path back into this buffer.
        char path[MAX_PATHNAME_LEN] = "";
        if (c.path) std::strcpy(path, c.path);
        EXPECT_EQ(TWN_saveIcsStackFromDaa(data.data(), VAL_UNSIGNED_SHORT_INTEGER, 3, dims,
                                          c.path ? path : nullptr), -6);
        const auto *d = LastFileDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->title, "Save Image");
        EXPECT_EQ(d->defaultDirectory, c.directory);
        EXPECT_EQ(d->defaultFileSpec, c.spec);
        EXPECT_EQ(d->fileTypeList, "*.ics");
        EXPECT_EQ(d->buttonLabel, VAL_SAVE_BUTTON);
        EXPECT_EQ(d->restrictDirectory, 0);
        EXPECT_EQ(d->restrictExtension, 1);
        EXPECT_EQ(d->allowCancel, 1);
        EXPECT_EQ(d->allowMakeDirectory, 1);
        EXPECT_EQ(std::string(imageio::lastDataFileSpec), c.lastSpec);
        EXPECT_STREQ(path, c.path ? c.path : "");  // untouched on cancel
        EXPECT_TRUE(dir.Entries().empty());
    }
}

TEST_F(IcsDialogs, SaveAsksTheCompressionAndGivesBackThePath)
{
    const std::string chosen = dir.File("saved.ics");
    enginetest::AnswerFileSelect(chosen, 2);
    // The answer to the compression question that follows the file dialog.
    enginetest::AnswerGeneric(3);  // best compression
    char path[MAX_PATHNAME_LEN] = "/elsewhere/old.ics";
    EXPECT_EQ(TWN_saveIcsStackFromDaa(data.data(), VAL_UNSIGNED_SHORT_INTEGER, 3, dims, path), 0);
    // On success the chosen path replaces the caller's earlier path.
    EXPECT_EQ(std::string(path), chosen);
    EXPECT_NE(icsfixture::ReadText(chosen).find("compression\tgzip"), std::string::npos);

    void *top = nullptr, *block = nullptr;
    int nDims = 0, readDims[8], nBytes = 0;
    ASSERT_EQ(TWN_readDaaFromICSFile(chosen.c_str(), &top, &block, &nDims, readDims,
                                     VAL_UNSIGNED_SHORT_INTEGER, &nBytes), 0);
    // 48 bytes are the 24 elements at 2 bytes each.
    EXPECT_EQ(std::memcmp(block, data.data(), 48), 0);
    std::free(block);

    // A failed write leaves the caller's path alone.
    enginetest::AnswerFileSelect(dir.File("missing/x.ics"), 2);
    TWN_SetICSCompression(0);
    std::strcpy(path, "/kept.ics");
    // The folder "missing" does not exist, so the file cannot be opened and the save returns -12.
    EXPECT_EQ(TWN_saveIcsStackFromDaa(data.data(), VAL_UNSIGNED_SHORT_INTEGER, 3, dims, path),
              -12);
    EXPECT_STREQ(path, "/kept.ics");
}

TEST_F(IcsDialogs, SaveRefusesABadLayoutBeforeAsking)
{
    // A zero size gives no elements to save.
    const int zero[] = {4, 0, 2};
    // 65536 x 65536 elements is 2^32, beyond the range of an int count.
    const int big[] = {65536, 65536, 1};
    EXPECT_EQ(TWN_saveIcsStackFromDaa(data.data(), VAL_UNSIGNED_SHORT_INTEGER, 0, dims, nullptr), -1);
    EXPECT_EQ(TWN_saveIcsStackFromDaa(data.data(), VAL_UNSIGNED_SHORT_INTEGER, 3, nullptr, nullptr), -1);
    EXPECT_EQ(TWN_saveIcsStackFromDaa(data.data(), VAL_UNSIGNED_SHORT_INTEGER, 3, zero, nullptr), -1);
    EXPECT_EQ(TWN_saveIcsStackFromDaa(data.data(), VAL_UNSIGNED_SHORT_INTEGER, 3, big, nullptr), -1);
    // Every bad layout is refused before any dialog is shown.
    EXPECT_TRUE(enginetest::PopupLog().empty());
}

class IcsOpenInto : public IcsDialogs {
protected:
    // A 4 x 3 x 2 file with the given labels (none when empty).
    std::string Make(const std::string &name, const std::string &labels)
    {
        icsfixture::IcsSpec spec;
        spec.type = Ics_uint16;
        spec.dims = {4, 3, 2};
        spec.data = data;
        // The units "a b c" let the tests see the units reordered together with the axes.
        if (!labels.empty()) spec.history = {{"labels", labels}, {"units", "a b c"}};
        const std::string path = dir.File(name);
        EXPECT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        return path;
    }
    // The sentinels 99 and -9 show which outputs the call actually wrote; the destructor releases
    // the block on every path, including when it is still null.
    struct Opened {
        int code = 99;
        void *top = nullptr;
        void *block = nullptr;
        int nBytes = 0, nDims = 0;
        int dims[8] = {-9, -9, -9, -9, -9, -9, -9, -9};
        // After a load, history[0] holds the labels and history[1] holds the units, both in the
        // wanted order.
        HistoryLine history[4];
        ~Opened() { std::free(block); }
    };
    void Open(const std::string &file, int prompt, const char *wanted, int required, Opened &o)
    {
        char path[MAX_PATHNAME_LEN];
        // Copied into a writable buffer because the open may replace the path with the one chosen
        // in the dialog.
        std::strcpy(path, file.c_str());
        o.code = TWN_openIcsStackIntoDaa(path, prompt, &o.top, &o.nBytes, VAL_UNSIGNED_SHORT_INTEGER,
                                         required, &o.nDims, o.dims, wanted, &o.block, o.history);
    }
};

// The data come back in the wanted order whenever the labels differ, whether
// the wanted text sorts before or after the file's.
TEST_F(IcsOpenInto, ReordersToTheWantedLabels)
{
    struct Case {
        const char *fileLabels;
        const char *wanted;
        std::vector<int> dims;
        const char *units;
    };
    // For file "x y z" sized 4, 3, 2 and wanted "z x y", the sizes become 2, 4, 3 and the units
    // become "c a b"; identical labels leave everything unchanged.
    const Case cases[] = {
        {"x y z", "z x y", {2, 4, 3}, "c a b"},
        {"z y x", "x y z", {2, 3, 4}, "c b a"},
        {"x y z", "x y z", {4, 3, 2}, "a b c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted);
        Opened o;
        Open(Make("f.ics", c.fileLabels), 0, c.wanted, 3, o);
        ASSERT_EQ(o.code, 0);
        EXPECT_EQ(std::vector<int>(o.dims, o.dims + 3), c.dims);
        // Only nDims entries are written, so the fourth entry keeps its sentinel.
        EXPECT_EQ(o.dims[3], -9);
        EXPECT_EQ(o.nDims, 3);
        EXPECT_EQ(o.nBytes, 48);
        EXPECT_STREQ(o.history[0].value, c.wanted);
        EXPECT_STREQ(o.history[1].value, c.units);
        const auto *v = static_cast<const uint16_t *>(o.block);
        const auto *old = reinterpret_cast<const uint16_t *>(data.data());
        // The last element of the new order is the old element at the
        // largest index of every axis; the first element is the old first.
        EXPECT_EQ(v[0], old[0]);
        EXPECT_EQ(v[23], old[23]);
        if (std::string(c.wanted) == "z x y" ) {
            // Old index = x + 4*y + 12*z, so the first step along the new fastest axis z lands on
            // old element 12.
            EXPECT_EQ(v[1], old[12]);  // new axis 0 is z: the next z plane
        }
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(IcsOpenInto, WrongNumberOfDimensions)
{
    const std::string file = Make("f.ics", "x y z");
    Opened quiet;
    // The file has 3 dimensions but 4 are required. With no prompt the refusal is silent and no
    // block is allocated.
    Open(file, 0, nullptr, 4, quiet);
    EXPECT_EQ(quiet.code, -1);
    EXPECT_TRUE(enginetest::PopupLog().empty());
    EXPECT_EQ(quiet.block, nullptr);

    enginetest::AnswerFileSelect(file, 1);
    Opened prompted;
    // When prompted, the same refusal also shows a warning.
    Open(file, 1, nullptr, 4, prompted);
    EXPECT_EQ(prompted.code, -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Warning|The ICS image that you are trying to load does not contain "
                              "the number of dimensions expected by this applications.\nThe image "
                              "will not be loaded."});
}

TEST_F(IcsOpenInto, MissingLabelsKeepTheFileOrder)
{
    const std::string file = Make("plain.ics", "");
    enginetest::AnswerFileSelect(file, 1);
    Opened o;
    // seed.ics does not exist. It only seeds the dialog's folder and name; the dialog then answers
    // with plain.ics.
    Open(dir.File("seed.ics"), 1, "z y x", 0, o);
    ASSERT_EQ(o.code, 0);
    // Without labels the wanted order "z y x" cannot be matched, so the sizes and data keep the
    // file's order, and a warning is given.
    EXPECT_EQ(std::vector<int>(o.dims, o.dims + 3), (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(std::memcmp(o.block, data.data(), 48), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Warning|The requested image does not contain appropiate ICS History "
                              "entires to ensure correct display and processing.\nThe image will "
                              "be loaded, but formatting may be incorrect."});
    const auto *d = LastFileDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title, "Open Image");
    // The dialog's folder is the seed's folder with a trailing slash.
    EXPECT_EQ(d->defaultDirectory, dir.Path() + "/");
    EXPECT_EQ(d->defaultFileSpec, "seed.ics");
    EXPECT_EQ(d->fileTypeList, "*.ics;");
    EXPECT_EQ(d->buttonLabel, VAL_LOAD_BUTTON);
}

TEST_F(IcsOpenInto, FailuresArePassedOn)
{
    // No file chosen; the dialog opens on the library's data-file spec.
    enginetest::AnswerFileSelectCancel();
    void *top = nullptr, *block = nullptr;
    int nBytes = 0, nDims = 0, dims[8];
    // A null path opens the dialog even with prompt 0; cancelling it gives -2.
    EXPECT_EQ(TWN_openIcsStackIntoDaa(nullptr, 0, &top, &nBytes, VAL_UNSIGNED_SHORT_INTEGER, 0,
                                      &nDims, dims, nullptr, &block, nullptr), -2);
    EXPECT_EQ(LastFileDialog()->defaultFileSpec, "*.avi");

    Opened missing;
    Open(dir.File("missing.ics"), 0, nullptr, 0, missing);
    // A file that cannot be opened gives -11 and leaves no block.
    EXPECT_EQ(missing.code, -11);
    EXPECT_EQ(missing.block, nullptr);

    Opened notPermutation;
    // "q" is not among the file's labels, so "x y q" is no reordering of them and the open is
    // refused with -1.
    Open(Make("f.ics", "x y z"), 0, "x y q", 3, notPermutation);
    EXPECT_EQ(notPermutation.code, -1);
    EXPECT_EQ(notPermutation.block, nullptr);
}

}  // namespace
