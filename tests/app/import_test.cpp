// File > Import Legacy Data File, driven through the menu with the file
// dialog answered: SDT files, Bio-Rad PIC stacks and AVI movies built for
// the test, the real sample files, refusals and cancelling.
#include "popup_messages.h"
#include "imagewin_fixture.h"
#include "sdt_fixtures.h"
#include "../imageio/avi_fixture.h"
#include "memory_figure.h"

#include "Kalmio_import.h"
#include "avi.h"
#include "sdt_convert.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

using History = std::vector<std::pair<std::string, std::string>>;

// Copies the first historyCount key and value pairs in their order, so a test can compare a
// window's whole history, or its first, last or n-th entry, with one expectation.
History HistoryOf(const ImageSpace *is)
{
    History h;
    for (int i = 0; i < is->historyCount; ++i) {
        h.emplace_back(is->history[i].key, is->history[i].value);
    }
    return h;
}

// Only the first nDims sizes are taken, so a 2-D image gives two entries and the unused sizes are
// left out of every comparison.
std::vector<int> Dims(const ImageSpace *is)
{
    return std::vector<int>(is->data.dims, is->data.dims + is->data.nDims);
}

// The stream is a temporary, so it is flushed and closed at the end of this statement and the
// whole file is on disk before any import reads it; binary mode writes every byte as it is.
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A Bio-Rad PIC file: the 76-byte header, then planes of 1 or 2 bytes per
// pixel holding PicValue, then one note.
struct PicSpec {
    // The fields stay in this order because the cases below fill them by position: {nx, ny, npic,
    // byteFormat, fileId, cutTo}. For example, {5, 3, 4, 1, 12345, 76 + 40} is an 8-bit stack of
    // four 5 x 3 planes cut to 116 bytes.
    int nx = 5, ny = 3, npic = 1;
    int byteFormat = 1;   // 1: 8-bit pixels, 0: 16-bit
    int fileId = 12345;
    // Counts the whole file, header included. BuildPic keeps writing pixels until the buffer
    // reaches this size and then trims the note back to it, so a value under 76 cuts into the
    // header.
    int64_t cutTo = -1;   // file size, when cut short
};

// Example: pixel (1, 0) of plane 0 gives v = 12, stored as 12 in 8 bits and as 12 * 257 = 3084 in
// 16 bits. For v under 256 that puts v in both bytes; the modulo keeps larger values within the
// pixel size.
int PicValue(int x, int y, int p, bool wide)
{
    const int v = 11 * x + 37 * y + 59 * p + 1;
    return wide ? v * 257 % 65536 : v % 256;
}

// Header fields go at fixed offsets: sizes at 0, 2 and 4, the pixel format at 14, a name at 18 and
// the file id at 54. The rest of the 76 bytes stay zero.
std::vector<uint8_t> BuildPic(const PicSpec &s)
{
    std::vector<uint8_t> b(76, 0);
    sdtfixture::Put(b, 0, uint16_t(s.nx), 2);
    sdtfixture::Put(b, 2, uint16_t(s.ny), 2);
    sdtfixture::Put(b, 4, uint16_t(s.npic), 2);
    sdtfixture::Put(b, 14, uint16_t(s.byteFormat), 2);
    sdtfixture::PutText(b, 18, "stack.pic");
    sdtfixture::Put(b, 54, uint16_t(s.fileId), 2);
    const bool wide = s.byteFormat == 0;
    const int64_t pixels = int64_t(s.nx) * s.ny * s.npic;
    const int64_t end = s.cutTo >= 0 ? s.cutTo : INT64_MAX;
    // The size check stops the pixels once the file is as long as cutTo. Example: {5, 3, 4, 1,
    // 12345, 76 + 40} stops after 40 of its 60 pixels, so planes 0 and 1 are whole, plane 2 has 10
    // of its 15 pixels and plane 3 has none.
    for (int64_t i = 0; i < pixels && int64_t(b.size()) < end; ++i) {
        // x runs fastest, then y, then the plane. Import tests compute the same index, (p * ny +
        // y) * nx + x.
        const int x = int(i % s.nx), y = int(i / s.nx % s.ny), p = int(i / s.nx / s.ny);
        const uint16_t v = uint16_t(PicValue(x, y, p, wide));
        b.push_back(uint8_t(v));
        // A 16-bit pixel is written low byte first.
        if (wide) b.push_back(uint8_t(v >> 8));
    }
    b.resize(b.size() + 96, 0x20);   // a note
    // Trims the note, and with it any pixels and header bytes past cutTo, so the file ends exactly
    // at cutTo.
    if (s.cutTo >= 0) b.resize(size_t(s.cutTo));
    return b;
}

// A movie of frames of width x height pixels of `bits` bits, as other
// programs store them: rows bottom first, pixel bytes blue first. Byte c of
// pixel (x, y) of frame f, y from the top of the picture:
int MovieByte(int x, int y, int f, int c) { return (13 * x + 29 * y + 41 * f + 67 * c + 3) % 256; }

// Builds frames of equal size. Each row is padded to a multiple of 4 bytes, for example 5 pixels
// of 3 bytes take 15 bytes padded to 16, and the movie's rows are stored bottom first.
std::vector<uint8_t> BuildMovie(int width, int height, int bits, int frames)
{
    const int bpp = bits / 8;
    avitest::MovieSpec spec;
    avitest::Bytes palette;
    // Only 8-bit movies get a palette: 256 entries of 4 bytes each, (i, 255 - i, i / 2, 0). Movies
    // of other depths get an empty palette and a palette count of 0.
    for (int i = 0; i < (bits == 8 ? 256 : 0); ++i) {
        const uint8_t q[4] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
        palette.insert(palette.end(), q, q + 4);
    }
    spec.format = avitest::VideoFormat(width, height, uint16_t(bits), 0, bits == 8 ? 256 : 0, palette);
    for (int f = 0; f < frames; ++f) {
        // Rounds the row length up to the next multiple of 4. A 4-pixel row of 1 or 3 bytes per
        // pixel already fills 4 or 12 bytes, so only wider odd rows are padded.
        const size_t stride = (size_t(width) * bpp + 3) / 4 * 4;
        avitest::Bytes frame(stride * height, 0);
        for (int s = 0; s < height; ++s) {   // stored row s is picture row height - 1 - s
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < bpp; ++c) {
                    frame[stride * s + size_t(x) * bpp + c] = uint8_t(MovieByte(x, height - 1 - s, f, c));
                }
            }
        }
        spec.frames.push_back(frame);
    }
    return avitest::BuildMovie(spec);
}

// The movie cut inside the pixels of its third frame's chunk.
std::vector<uint8_t> CutInTheThirdFrame(std::vector<uint8_t> movie)
{
    // The chunk tag of stream 0's frames. The third match is taken to be the third frame's chunk.
    const std::string tag = "00db";
    auto chunk = movie.begin();
    for (int n = 0; n < 3; ++n) {
        // Each search after the first starts one byte past the last match, so the same tag is
        // never counted twice.
        chunk = std::search(n ? chunk + 1 : chunk, movie.end(), tag.begin(), tag.end());
        EXPECT_NE(chunk, movie.end());
        // A movie with fewer than three tags is returned whole, after the expectation above has
        // already failed the test.
        if (chunk == movie.end()) return movie;
    }
    // Keeps the 8-byte chunk header (tag and size) and 6 pixel bytes. A 4 x 3 frame of 8 bits has
    // 12 bytes, so the third frame is left half there.
    movie.resize(size_t(chunk - movie.begin()) + 8 + 6);
    return movie;
}

// An SDT image in one block: scanY x scanX pixels of adcRe channels, pixel
// (y, x) holding curve y * scanX + x of Curve().
int Curve(int k, int t) { return (1000 * k + 3 * t) % 65536; }

// The counts are written curve by curve, time fastest, which matches the imported dimensions (t,
// x, y). Example: pixel (y = 1, x = 0) of a 3 x 2 x 4 image is curve 2, counts 2000, 2003, 2006,
// 2009.
sdtfixture::SdtFile SdtImage(int scanY, int scanX, int adcRe)
{
    sdtfixture::SdtFile file;
    file.Shape(scanY, scanX, adcRe);
    sdtfixture::PutF32(file.md, sdtfixture::kTacR, 5e-8f);
    file.Set(sdtfixture::kTacG, 4, 2);
    std::vector<uint32_t> counts;
    for (int k = 0; k < scanY * scanX; ++k) {
        for (int t = 0; t < adcRe; ++t) counts.push_back(uint32_t(Curve(k, t)));
    }
    sdtfixture::Bytes payload = sdtfixture::Counts16(counts);
    // 24 counts take 48 bytes, so a small image's block is padded to 9000 bytes. Removing the last
    // 9000 bytes of a built file therefore always cuts into the data block.
    payload.resize(std::max<size_t>(payload.size(), 9000));   // an image's block
    file.blocks = {{0, payload}};
    file.dataBlockLength = int32_t(payload.size());
    return file;
}

}  // namespace

// Starts the application in SetUp, so each import test begins with a running workspace and no
// image window.
class ImportTest : public ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        Start();
    }

    // Chooses the file in File > Import Legacy Data File; the new window,
    // or null when none was opened.
    ImageSpace *Import(const std::string &path)
    {
        // The answer to the file dialog is queued before the menu item is chosen, because the
        // command opens the dialog at once.
        const int before = GetCurrentWorkSpace()->nImageSpaces;
        enginetest::AnswerFileSelect(path, 1);
        Choose(MAINMENU_FILE_IMPORT);
        // A window counts as opened only if exactly one was added. A refusal, an error or a cancel
        // all give null, and the error messages are then read through Messages().
        return GetCurrentWorkSpace()->nImageSpaces == before + 1 ? GetCurrentImageSpace() : nullptr;
    }

    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        const std::string path = dir.File(name);
        WriteBytes(path, bytes);
        return path;
    }

    int Windows() const { return GetCurrentWorkSpace()->nImageSpaces; }

    // An unsigned 16-bit ICS file of 256 x 256 x 16 with its axis labels.
    std::string WriteLabelledIcs(const std::string &name)
    {
        // 256 x 256 x 16 pixels of 2 bytes come to 2 MB, so the memory test's figure of 1M is too
        // small for this file and 64M is enough.
        icsfixture::IcsSpec spec = icsfixture::RampSpec(Ics_uint16, {256, 256, 16});
        spec.history = {{"labels", "x y z"}};
        const std::string path = dir.File(name);
        EXPECT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        return path;
    }

    // Each message shown appears as its title and text joined by ": ", which is how the expected
    // strings in these tests read.
    static std::vector<std::string> Messages() { return testlog::Messages(": "); }

    template <typename T>
    static T Element(const ImageSpace *is, size_t i)
    {
        // Reads element i as T with no bounds check. The caller chooses T to match the data set's
        // dataType.
        return static_cast<const T *>(is->data.data)[i];
    }
};

// ----- the command ------------------------------------------------------------

TEST_F(ImportTest, DialogAsksForTheThreeTypesFromTheLastFolder)
{
    // Sets the last used path so the dialog's default folder can be checked: it is the folder of
    // this path, with a trailing slash.
    std::snprintf(lPath, sizeof lPath, "%s", dir.File("old.ics").c_str());
    enginetest::AnswerFileSelectCancel();
    Choose(MAINMENU_FILE_IMPORT);
    const auto &log = enginetest::PopupLog();
    // A cancelled dialog leads to no further popup: no message and no progress dialog.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, enginetest::PopupKind::FileSelect);
    EXPECT_EQ(log[0].title, "Import Data");
    EXPECT_EQ(log[0].defaultFileSpec, "*.sdt");
    EXPECT_EQ(log[0].fileTypeList, "*.sdt;*.avi;*.pic");
    EXPECT_EQ(log[0].defaultDirectory, dir.Path() + "/");
    EXPECT_EQ(log[0].buttonLabel, VAL_LOAD_BUTTON);
    EXPECT_EQ(log[0].restrictDirectory, 0);
    EXPECT_EQ(log[0].restrictExtension, 0);
    EXPECT_EQ(Windows(), 0);
    EXPECT_EQ(std::string(lPath), dir.File("old.ics")) << "a cancelled dialog keeps the path";
}

TEST_F(ImportTest, ExtensionChoosesTheImporterWhateverItsCase)
{
    // The .txt extension is refused by the dispatch on the extension alone, before any reader
    // looks at the contents.
    const std::string text = Write("notes.txt", {'h', 'i'});
    EXPECT_EQ(Import(text), nullptr);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Error: This file type is not supported - Image will not load."});
    EXPECT_EQ(std::string(lPath), text) << "the chosen path is kept even when nothing loads";

    enginetest::ClearPopupLog();
    // An upper-case extension still reaches the AVI importer. The window's title is the file name
    // without its folder.
    ImageSpace *is = Import(Write("MOVIE.AVI", BuildMovie(4, 2, 8, 1)));
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(HistoryOf(is).front(), (std::pair<std::string, std::string>{"type", "AVI Movie file"}));
    EXPECT_EQ(std::string(is->title), "MOVIE.AVI");
    EXPECT_EQ(GetActivePanel(), is->panel);
    EXPECT_TRUE(Messages().empty());
}

// ----- SDT ----------------------------------------------------------------------

TEST_F(ImportTest, SdtImageIsTimeByXByYWithItsInformationAsHistory)
{
    sdtfixture::SdtFile file = SdtImage(3, 2, 4);
    // The setup text holds a 300-character line and a NUL followed by more text. The history below
    // shows that line kept to its first 238 characters, nothing of what follows the NUL, and
    // "tail: end" split at the colon into a key and a value.
    file.setup = "*SETUP\r\n" + std::string(300, 'a') + "\r\ntail: end" + std::string(1, '\0') + "x";
    ImageSpace *is = Import(Write("scan.sdt", file.Build()));
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(is->data.dataType, VAL_UNSIGNED_SHORT_INTEGER);
    EXPECT_EQ(Dims(is), (std::vector<int>{4, 2, 3}));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) {
            for (int t = 0; t < 4; ++t) {
                // Element index (y * 2 + x) * 4 + t: time runs fastest, then x, then y. Each
                // pixel's curve number is y * scanX + x.
                ASSERT_EQ(Element<uint16_t>(is, size_t((y * 2 + x) * 4 + t)), Curve(y * 2 + x, t))
                    << "t " << t << ", x " << x << ", y " << y;
            }
        }
    }
    // The first four entries describe the data set, and "?" stands for an axis with no extent.
    // Lines without a colon come after them as "Text" entries.
    const History expected = {
        {"type", "Time Resolved"},   {"labels", "t x y"},
        {"extents", "1.25e-08 ? ?"}, {"dimensions", "4 2 3"},
        {"Text", "INFO BLOCK"},      {"Text", "*IDENTIFICATION"},
        {"  Title     ", " Test"},   {"Text", "*END"},
        {"Text", "SETUP BLOCK"},     {"Text", "*SETUP"},
        {"Text", std::string(238, 'a')},
        {"tail", " end"},
    };
    EXPECT_EQ(HistoryOf(is), expected);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FLOAT_EQ(is->scale, 1.0f);
    ExpectCanvasShowsItsPlane(is);
}

TEST_F(ImportTest, SdtDecayCurveIsTimeByOneByOne)
{
    sdtfixture::SdtFile file;
    // Scan sizes of 0 by 0 describe a single decay, which imports as a 300 x 1 x 1 data set rather
    // than being refused.
    file.Shape(0, 0, 300);
    std::vector<uint32_t> curve(300);
    for (int t = 0; t < 300; ++t) curve[t] = uint32_t(Curve(5, t));
    file.blocks = {{0, sdtfixture::Counts16(curve)}};
    ImageSpace *is = Import(Write("decay.sdt", file.Build()));
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(Dims(is), (std::vector<int>{300, 1, 1}));
    EXPECT_EQ(std::vector<uint16_t>(static_cast<uint16_t *>(is->data.data),
                                    static_cast<uint16_t *>(is->data.data) + 300),
              std::vector<uint16_t>(curve.begin(), curve.end()));
    // Entry 3 follows type, labels and extents.
    EXPECT_EQ(HistoryOf(is)[3], (std::pair<std::string, std::string>{"dimensions", "300 1 1"}));
}

// Counts of 32-bit blocks past 16 bits are held, said and written down.
TEST_F(ImportTest, SdtCountsAboveSixteenBitsAreHeldWithAMessageAndAHistoryLine)
{
    sdtfixture::SdtFile file;
    file.Shape(1, 1, 4);
    // Only counts strictly above 65535 are counted as held. Here 70000 and 2^31 are held and 65535
    // is not, so the message says 2 while three elements read 65535.
    file.blocks = {{sdtfixture::kType32, sdtfixture::Counts32({3, 70000, 65535, 1u << 31})}};
    ImageSpace *is = Import(Write("wide.sdt", file.Build()));
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(static_cast<uint16_t *>(is->data.data),
                                    static_cast<uint16_t *>(is->data.data) + 4),
              (std::vector<uint16_t>{3, 65535, 65535, 65535}));
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Warning: 2 counts of this file are above 65535 and were held at 65535."});
    EXPECT_EQ(HistoryOf(is).back(), (std::pair<std::string, std::string>{
                                        "held counts", "2 counts above 65535 held at 65535"}));
}

// A file that cannot be imported opens nothing and says why, once.
TEST_F(ImportTest, SdtThatCannotBeReadSaysWhy)
{
    // The printf template puts the error code in the first line of the text. The reason follows on
    // the next line, after its newline.
    const std::string notRead = "Error: Error %d reading SDT file.\n";
    const std::string header = "The file is not an SDT file, or its header is cut short.";
    const std::string counts =
        "The file does not hold the counts its header describes: it is cut short or damaged.";
    sdtfixture::Bytes cut = SdtImage(3, 2, 4).Build();
    // Removes the 9000-byte padded block's length from the end, so the header still describes
    // counts the file no longer holds (code -38).
    cut.resize(cut.size() - 9000);
    sdtfixture::SdtFile noPixels = SdtImage(3, 2, 4);
    // 0 rows by 2 columns is refused as describing no data set (code -27), whereas 0 by 0 imports
    // as a single decay in the test above.
    noPixels.Shape(0, 2, 4);
    const std::string text = "Measurement notes, 3 May\nnothing measured today\n";
    struct Case {
        const char *name;
        std::string path;
        int code;
        std::string reason;
    } cases[] = {
        {"text", Write("notes.sdt", std::vector<uint8_t>(text.begin(), text.end())), -18, header},
        {"empty", Write("empty.sdt", {}), -12, header},
        {"cut", Write("cut.sdt", cut), -38, counts},
        {"no pixels", Write("zero.sdt", noPixels.Build()), -27,
         "The sizes in the file describe no data set that can be held in memory."},
        {"missing", dir.File("missing.sdt"), -10, "The file could not be opened."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        EXPECT_EQ(Import(c.path), nullptr);
        char expected[300];
        std::snprintf(expected, sizeof expected, notRead.c_str(), c.code);
        // Each failing file must give exactly one message, so a reader error is not reported a
        // second time by the command.
        EXPECT_EQ(Messages(), std::vector<std::string>{expected + c.reason});
    }
    EXPECT_EQ(Windows(), 0);
}

// Files of several data sets (detector channels) import the first one and
// say how many blocks were left out; a block per pixel leaves none out.
TEST_F(ImportTest, SdtBlocksLeftOutAreNamed)
{
    // Block k holds curve k as a 1 x 1 x 16 decay, so blocks can be told apart by their counts.
    auto decays = [](int n) {
        sdtfixture::SdtFile file;
        file.Shape(1, 1, 16);
        for (int k = 0; k < n; ++k) {
            std::vector<uint32_t> curve(16);
            for (int t = 0; t < 16; ++t) curve[size_t(t)] = uint32_t(Curve(k, t));
            file.blocks.push_back({0, sdtfixture::Counts16(curve)});
        }
        return file;
    };
    sdtfixture::SdtFile perPixel = decays(6);
    // With 2 x 2 pixels and one block per pixel, four of the six blocks form the image and two are
    // left over. The message counts only those two.
    perPixel.Shape(2, 2, 16);
    struct Case {
        const char *name;
        sdtfixture::SdtFile file;
        std::vector<int> dims;
        std::vector<std::string> messages;
    } cases[] = {
        {"two channels", decays(2), {16, 1, 1},
         {"Warning: 1 of the 2 data blocks of this file was left out: only the first data set was "
          "imported."}},
        {"three channels", decays(3), {16, 1, 1},
         {"Warning: 2 of the 3 data blocks of this file were left out: only the first data set "
          "was imported."}},
        {"one block", decays(1), {16, 1, 1}, {}},
        {"block per pixel and two more", perPixel, {16, 2, 2},
         {"Warning: 2 of the 6 data blocks of this file were left out: only the first data set "
          "was imported."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        ImageSpace *is = Import(Write("channels.sdt", c.file.Build()));
        ASSERT_NE(is, nullptr);
        EXPECT_EQ(Dims(is), c.dims);
        EXPECT_EQ(Element<uint16_t>(is, 1), Curve(c.dims[1] == 1 ? 0 : 2, 1));
        EXPECT_EQ(Messages(), c.messages);
    }
}

// ----- Bio-Rad PIC ------------------------------------------------------------

struct PicCase {
    const char *name;
    PicSpec spec;
    std::vector<int> dims;
    const char *labels;
    const char *dimensions;
    std::vector<std::string> messages;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const PicCase &c, std::ostream *os) { *os << c.name; }

class PicImport : public ImportTest, public ::testing::WithParamInterface<PicCase> {};

TEST_P(PicImport, Opens)
{
    const PicCase &c = GetParam();
    ImageSpace *is = Import(Write("stack.pic", BuildPic(c.spec)));
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Dims(is), c.dims);
    const History expected = {{"type", "Biorad Pic"}, {"labels", c.labels}, {"dimensions", c.dimensions}};
    EXPECT_EQ(HistoryOf(is), expected);
    const bool wide = c.spec.byteFormat == 0;
    EXPECT_EQ(is->data.dataType, wide ? VAL_UNSIGNED_SHORT_INTEGER : VAL_UNSIGNED_CHAR);
    // Pixels the cut file still holds: (cutTo - 76) bytes divided by the bytes per pixel. Example:
    // 76 + 70 in 16 bits holds 35 pixels, so indexes 35 to 59 must read 0 (black).
    const int64_t pixelsInFile = (c.spec.cutTo < 0 ? INT64_MAX : c.spec.cutTo - 76) / (wide ? 2 : 1);
    for (int p = 0; p < c.spec.npic; ++p) {
        for (int y = 0; y < c.spec.ny; ++y) {
            for (int x = 0; x < c.spec.nx; ++x) {
                const size_t i = (size_t(p) * c.spec.ny + y) * c.spec.nx + x;
                const int expected = int64_t(i) < pixelsInFile ? PicValue(x, y, p, wide) : 0;
                const int got = wide ? Element<uint16_t>(is, i) : Element<uint8_t>(is, i);
                ASSERT_EQ(got, expected) << "plane " << p << " (" << x << ", " << y << ")";
            }
        }
    }
    ExpectCanvasShowsItsPlane(is);
}

// Expected when the id field is not 12345, as in the cases that use 999, 7 or 3.
const char kIdWarning[] = "Warning: By the way, this image stack failed the Biorad file ID test!\nHave a nice day.";

// A plane counts as missing if any of its pixels is missing, so a plane cut in its middle counts.
std::string Cut(int missing, int planes)
{
    return "Warning: This Bio-Rad PIC file is cut short: " + std::to_string(missing) + " of its " +
           std::to_string(planes) + " planes are missing or incomplete; what is missing shows as black.";
}

// A single plane gives a 2-D data set labelled "x y". In CutShortBadFileId, 12 of 24 pixels are
// held: plane 0 is whole, plane 1 has 4 of 8 and plane 2 none, so 2 of 3 are missing and both
// warnings show, the id warning first.
INSTANTIATE_TEST_SUITE_P(
    Stacks, PicImport,
    ::testing::Values(
        PicCase{"OnePlane", {5, 3, 1}, {5, 3}, "x y", "5 3", {}},
        PicCase{"TenPlanes", {5, 3, 10}, {5, 3, 10}, "x y z", "5 3 10", {}},
        PicCase{"SixteenBit", {5, 3, 4, 0}, {5, 3, 4}, "x y z", "5 3 4", {}},
        PicCase{"BadFileId", {4, 2, 2, 1, 999}, {4, 2, 2}, "x y z", "4 2 2", {kIdWarning}},
        PicCase{"CutShort", {5, 3, 4, 1, 12345, 76 + 40}, {5, 3, 4}, "x y z", "5 3 4", {Cut(2, 4)}},
        PicCase{"CutInTheLastPlane", {5, 3, 4, 1, 12345, 76 + 59}, {5, 3, 4}, "x y z", "5 3 4",
                {Cut(1, 4)}},
        PicCase{"CutShortSixteenBit", {5, 3, 4, 0, 12345, 76 + 70}, {5, 3, 4}, "x y z", "5 3 4",
                {Cut(2, 4)}},
        PicCase{"CutShortBadFileId", {4, 2, 3, 1, 999, 76 + 12}, {4, 2, 3}, "x y z", "4 2 3",
                {kIdWarning, Cut(2, 3)}}),
    [](const auto &info) { return std::string(info.param.name); });

// Files that are no PIC files, or cannot hold the stack their header
// describes, are refused with one message before anything is allocated.
TEST_F(ImportTest, PicThatCannotBeReadSaysWhy)
{
    const std::string notPic = "Error: This file is not a Bio-Rad PIC file - Image will not load.";
    // Builds the refusal for a file whose header describes more bytes than the file holds;
    // "described" is nx * ny * planes * bytes per pixel.
    auto cutShort = [](const char *described, const char *sizes, const char *held) {
        return std::string("Error: This Bio-Rad PIC file is cut short: its header describes ") +
               described + " bytes of image data (" + sizes + "), but the file holds " + held +
               " - Image will not load.";
    };
    // Stored files whose headers describe huge stacks. 256 * 256 * 65535 = 4294901760 bytes is
    // more than a 32-bit signed int holds, so this message reads right only if the size is worked
    // out in wider arithmetic.
    const std::string repro = std::string(KALMIO_FUZZ_CORPUS_DIR) + "/pic_import/repro-";
    // Longer than the 76-byte header, so the refusal comes from the header's contents, not from
    // its length.
    std::string text = "Dear reader,\nthese are the notes of the measurement of 3 May.\n";
    text += std::string(200, '.');
    struct Case {
        const char *name;
        std::string path;
        int code;
        std::string message;
    } cases[] = {
        {"text", Write("notes.pic", std::vector<uint8_t>(text.begin(), text.end())), -1, notPic},
        {"empty", Write("empty.pic", {}), -1, notPic},
        {"header cut short", Write("short.pic", BuildPic({5, 3, 1, 1, 12345, 40})), -1, notPic},
        {"no planes", Write("none.pic", BuildPic({5, 3, 0})), -1,
         "Error: This Bio-Rad PIC file holds no image (5 x 3 pixels, 0 planes) - Image will not load."},
        {"no pixels, bad file id", Write("nopix.pic", BuildPic({0, 3, 2, 1, 7})), -1, notPic},
        {"more lost than held", Write("half.pic", BuildPic({5, 3, 4, 1, 12345, 76 + 29})), -1,
         cutShort("60", "5 x 3 pixels, 4 planes", "29")},
        {"more lost than held, bad file id", Write("half2.pic", BuildPic({5, 3, 4, 1, 3, 76 + 29})), -1,
         notPic},
        {"header alone", repro + "pic-1.bin", -1,
         cutShort("1073741824", "32768 x 32768 pixels, 1 planes", "0")},
        {"one plane of 65535", repro + "pic-2.bin", -1,
         cutShort("4294901760", "256 x 256 pixels, 65535 planes", "65536")},
        {"missing", dir.File("missing.pic"), -31,
         "Error: TWN_readImageStackFromBioradPICFile\nError opening file."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        // The importer is called directly so its return code can be checked; the menu command does
        // not pass it on.
        EXPECT_EQ(importFromBioradPICFile(c.path.c_str()), c.code);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        // Every refusal here comes before any progress dialog is opened, or at least none is left
        // open.
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
        EXPECT_EQ(Windows(), 0);
    }
}

// ----- AVI ----------------------------------------------------------------------

struct MovieCase {
    const char *name;
    int bits, frames;
    std::vector<int> dims;
    const char *labels;
};

void PrintTo(const MovieCase &c, std::ostream *os) { *os << c.name; }

class MovieImport : public ImportTest, public ::testing::WithParamInterface<MovieCase> {};

TEST_P(MovieImport, OpensUpright)
{
    const MovieCase &c = GetParam();
    constexpr int kWidth = 4, kHeight = 3;
    ImageSpace *is = Import(Write("movie.avi", BuildMovie(kWidth, kHeight, c.bits, c.frames)));
    ASSERT_NE(is, nullptr);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Dims(is), c.dims);
    std::string dimensions;
    for (int d : c.dims) {
        if (!dimensions.empty()) dimensions += ' ';
        dimensions += std::to_string(d);
    }
    const History expected = {{"type", "AVI Movie file"}, {"labels", c.labels}, {"dimensions", dimensions}};
    EXPECT_EQ(HistoryOf(is), expected);
    EXPECT_EQ(is->data.dataType, c.bits == 16 ? VAL_UNSIGNED_SHORT_INTEGER : VAL_UNSIGNED_CHAR);

    // Only 24- and 32-bit movies become colour data sets, with 3 or 4 planes, one per pixel byte.
    // 8- and 16-bit movies stay grey.
    const bool colour = c.bits > 16;
    const int channels = colour ? c.bits / 8 : 1;
    const size_t plane = size_t(kWidth) * kHeight;
    for (int f = 0; f < c.frames; ++f) {
        for (int p = 0; p < channels; ++p) {
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    // frames are dimension 3, colour planes dimension 4
                    const size_t i = (size_t(p) * c.frames + f) * plane + size_t(y) * kWidth + x;
                    // A 16-bit pixel is byte 0 plus byte 1 times 256. For any depth, the expected
                    // value uses the picture row y counted from the top, so a window that was not
                    // flipped upright fails here.
                    const int expected = c.bits == 16 ? MovieByte(x, y, f, 0) | MovieByte(x, y, f, 1) << 8
                                                      : MovieByte(x, y, f, colour ? p : 0);
                    const int got = c.bits == 16 ? Element<uint16_t>(is, i) : Element<uint8_t>(is, i);
                    ASSERT_EQ(got, expected) << "frame " << f << " plane " << p << " (" << x << ", " << y << ")";
                }
            }
        }
    }

    if (!colour) {
        EXPECT_EQ(is->colourOn, 0);
        ExpectCanvasShowsItsPlane(is);
        return;
    }
    // Colour mode on the colour dimension, blue first: red, green and blue
    // show as such.
    EXPECT_EQ(is->colourOn, 1);
    EXPECT_EQ(is->colourDim, is->data.nDims - 1);
    EXPECT_EQ(is->bgrOrder, 1);
    // The pixel bytes are blue first, so red is plane 2 and blue is plane 0. For 32 bits, plane 3
    // is left unused.
    EXPECT_EQ((std::vector<int>{is->redPlane, is->greenPlane, is->bluePlane}), (std::vector<int>{2, 1, 0}));
    // The colour panel's sliders must show the same planes as the window.
    int sliders[3] = {};
    GetCtrlVal(colourPanel, COLORPANEL_PLANE1SLIDE, &sliders[0]);
    GetCtrlVal(colourPanel, COLORPANEL_PLANE2SLIDE, &sliders[1]);
    GetCtrlVal(colourPanel, COLORPANEL_PLANE3SLIDE, &sliders[2]);
    EXPECT_EQ(std::vector<int>(sliders, sliders + 3), (std::vector<int>{2, 1, 0}));
    // At 100% zoom the canvas is exactly the image, so canvas pixel (x, y) is image pixel (x, y).
    ASSERT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH), kWidth);
    ASSERT_EQ(Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_HEIGHT), kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int colour = -1;
            CanvasGetPixel(is->panel, HYB_PANEL_CANVAS, x, y, &colour);
            // The expected colour is 0xRRGGBB, built from bytes 2, 1 and 0 of frame 0.
            const int rgb = MovieByte(x, y, 0, 2) << 16 | MovieByte(x, y, 0, 1) << 8 | MovieByte(x, y, 0, 0);
            EXPECT_EQ(colour, rgb) << "(" << x << ", " << y << ")";
        }
    }
}

// A single frame gives no frame dimension: "x y" for grey and "x y c" for colour, with the colour
// dimension always last.
INSTANTIATE_TEST_SUITE_P(
    Movies, MovieImport,
    ::testing::Values(MovieCase{"Grey8OneFrame", 8, 1, {4, 3}, "x y"},
                      MovieCase{"Grey8Frames", 8, 5, {4, 3, 5}, "x y z"},
                      MovieCase{"Grey16", 16, 2, {4, 3, 2}, "x y z"},
                      MovieCase{"Colour24OneFrame", 24, 1, {4, 3, 3}, "x y c"},
                      MovieCase{"Colour24Frames", 24, 20, {4, 3, 20, 3}, "x y z c"},
                      MovieCase{"Colour32", 32, 2, {4, 3, 2, 4}, "x y z c"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImportTest, MovieThatCannotBeOpenedOrIsTooLargeIsRefused)
{
    // A file of only the RIFF tag is refused by the movie reader with code -3, and the code
    // appears in the message.
    EXPECT_EQ(Import(Write("bad.avi", {'R', 'I', 'F', 'F'})), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error: Error -3 reading AVI file."});

    enginetest::ClearPopupLog();
    // A frame 100004 pixels wide is refused after the movie is opened (code -21). The next import
    // then checks that this refusal closed it.
    EXPECT_EQ(importFromAVI(Write("wide.avi", BuildMovie(100004, 1, 8, 1)).c_str()), -21);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error: Extremely large stack.\nPossibly a corrupt "
                                                   "file.\nx 100004\ny 1\nz 1\nAborting file read."});
    // the movie was closed: the next one opens
    EXPECT_NE(Import(Write("next.avi", BuildMovie(4, 2, 8, 1))), nullptr);
}

// A movie of a still scene is far smaller than its pixels (17 KB for 74 MB
// here); it opens whole where the memory available holds it.
TEST_F(ImportTest, StillSceneMovieOpensWhole)
{
    constexpr int kFrames = 80;
    const std::string path = dir.File("still.avi");
    avitest::MakeStillSceneMovie(path, kFrames);
    ImageSpace *is = Import(path);
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    // 640 x 480 x 80 x 3 bytes come to the 74 MB of the note above.
    EXPECT_EQ(Dims(is), (std::vector<int>{640, 480, kFrames, 3}));
    const size_t plane = size_t(640) * 480;
    const auto *pixels = static_cast<const uint8_t *>(is->data.data);
    // The top half of frame 0's first plane must differ from its bottom half.
    EXPECT_NE(std::memcmp(pixels, pixels + plane / 2, plane / 2), 0) << "a picture, not a blank frame";
    // the last frame of each colour plane is the first one again, but for
    // what the lossy coding changes (a byte in a thousand on average)
    for (int c = 0; c < 3; ++c) {
        // Frames are consecutive within each colour plane, so the first frame of plane c starts at
        // plane * kFrames * c.
        const uint8_t *first = pixels + plane * kFrames * size_t(c);
        const uint8_t *last = first + plane * (kFrames - 1);
        double difference = 0;
        for (size_t i = 0; i < plane; ++i) difference += std::abs(int(first[i]) - int(last[i]));
        EXPECT_LT(difference / double(plane), 0.5) << "colour plane " << c;
    }
}

// A warning at the end of an import shows once the progress dialog of the
// reading is gone, not behind it.
TEST_F(ImportTest, WarningAtTheEndShowsAfterTheProgressDialog)
{
    // Both files open with a warning: the PIC keeps 40 of its 60 pixels, and the movie has a third
    // frame it cannot read.
    const std::vector<uint8_t> movie = CutInTheThirdFrame(BuildMovie(4, 3, 8, 5));
    struct Case {
        const char *name;
        std::string path;
        int (*import)(const char *);
    };
    const std::vector<Case> cases = {
        {"cut-short PIC", Write("cut.pic", BuildPic({5, 3, 4, 1, 12345, 76 + 40})), importFromBioradPICFile},
        {"movie with a frame that cannot be read", Write("cut.avi", movie), importFromAVI},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        int openAtWarning = -1;
        // The hook runs when the next modal popup, the warning, comes up, and records how many
        // progress dialogs are open at that moment.
        enginetest::OnNextModal([&] { openAtWarning = enginetest::OpenProgressDialogs(); });
        // A warning still counts as success: the importer returns 0.
        ASSERT_EQ(c.import(c.path.c_str()), 0);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].rfind("Warning: ", 0), 0u) << Messages()[0];
        EXPECT_EQ(openAtWarning, 0);
    }
}

// Each importer, and the opening of an ICS file, compares the data set it
// needs (with the buffers held beside it) with the memory available and
// refuses before allocating what does not fit, with its out-of-memory
// messages; the same file opens where it fits. The figure is lowered
// through KALMIO_MEMAVAILABLE (MemoryFigure).
TEST_F(ImportTest, DataSetsThatDoNotFitInMemoryAreRefusedBeforeAllocating)
{
    const std::string noMemory =
        "Memory Allocation Error: There is not enough free memory to perform the requested "
        "operation.\nTry closing any open images you no longer require.\nAlso, try disabling 'Cache "
        "Play Dimension Bitmaps' from the menu.\nIf this problem persists, please seeks assistance.";
    const std::string notOpened = "Error opening file: The file could not be opened.";
    struct Case {
        const char *name;
        std::string path;
        const char *tooLittle;
        std::vector<std::string> messages;
    };
    // Each low figure lies below what that file needs. PIC frames of 256 x 256 x 16 in 8 bits take
    // 1 MB (1024K), the SDT image of 64 x 64 x 256 counts takes 2 MB, and so does the ICS file.
    const std::vector<Case> cases = {
        // 1 MB of frames fit (with the array's row tables), not with the
        // frame buffers beside them
        {"movie", Write("movie.avi", BuildMovie(256, 256, 8, 16)), "1088K", {noMemory, notOpened}},
        {"PIC", Write("stack.pic", BuildPic({256, 256, 16})), "512K", {noMemory, notOpened}},
        // the reader's own array of 2 MB
        {"SDT", Write("image.sdt", SdtImage(64, 64, 256).Build()), "1M",
         {"Error: Error -27 reading SDT file.\nThe sizes in the file describe no data set that can "
          "be held in memory."}},
        {"ICS", WriteLabelledIcs("stack.ics"), "1M",
         {"Error: TWN_readImageStackFromICSFile\nMemory allocation error.",
          "Error: There was an error loading the ICS file.",
          "Error: The ICS file specified could not be loaded."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // ICS files go through Open Image; the others go through Import.
        const bool ics = TWN_CompareFileExtension(c.path.c_str(), "ics") == 0;
        auto open = [&] {
            enginetest::AnswerFileSelect(c.path, 1);
            Choose(ics ? MAINMENU_FILE_OPENIMAGE : MAINMENU_FILE_IMPORT);
        };
        // Windows from earlier cases stay open, so each case is counted from here.
        const int before = Windows();
        {
            // The braces end this object before the 64M figure is made, so the low figure holds
            // only for the refused attempt.
            MemoryFigure figure(c.tooLittle);
            enginetest::ClearPopupLog();
            open();
            EXPECT_EQ(Windows(), before);
            EXPECT_EQ(Messages(), c.messages);
            EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
        }
        // The same file then opens with no message, which shows that the refusal came from the
        // figure and not from the file.
        MemoryFigure figure("64M");
        enginetest::ClearPopupLog();
        open();
        EXPECT_EQ(Windows(), before + 1);
        EXPECT_EQ(Messages(), std::vector<std::string>{});
    }
}

// A movie cut short opens with the frames it holds, those it cannot read
// black, and says once how many could not be read. Cut inside the third
// frame, the movie holds three frames, the third one not whole.
TEST_F(ImportTest, CutShortMovieSaysHowManyFramesAreMissing)
{
    // The cut movie's index lists three frame chunks, so the data set has three frames, not the
    // five the movie was built with.
    constexpr int kWidth = 4, kHeight = 3, kFrames = 3;
    const std::vector<uint8_t> movie = CutInTheThirdFrame(BuildMovie(kWidth, kHeight, 8, 5));
    ImageSpace *is = Import(Write("cut.avi", movie));
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(Dims(is), (std::vector<int>{kWidth, kHeight, kFrames}));
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Warning: 1 of the 3 frames of this movie could not be read and show as black."});
    for (int f = 0; f < kFrames; ++f) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = (size_t(f) * kHeight + y) * kWidth + x;
                // The third frame reads all black even though 6 of its 12 bytes are in the file.
                ASSERT_EQ(Element<uint8_t>(is, i), f < 2 ? MovieByte(x, y, f, 0) : 0)
                    << "frame " << f << " (" << x << ", " << y << ")";
            }
        }
    }
}

// ----- cancelling -----------------------------------------------------------------

TEST_F(ImportTest, CancelInTheProgressDialogLeavesNoWindow)
{
    struct Case {
        const char *name, *title;
        std::vector<uint8_t> bytes;
        int code;
        int (*import)(const char *);
    };
    const std::vector<Case> cases = {
        {"stack.pic", "Loading Biorad Stack", BuildPic({6, 4, 5}), -34, importFromBioradPICFile},
        {"movie.avi", "Loading AVI Stack", BuildMovie(4, 2, 24, 5), -23, importFromAVI},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        // Cancels at the second progress update. Five planes or frames give updates at 0 and 20
        // percent, so the import stops after reading one.
        enginetest::CancelProgressAtUpdate(2);
        EXPECT_EQ(c.import(Write(c.name, c.bytes).c_str()), c.code);
        EXPECT_EQ(Windows(), 0);
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
        // No update after the cancel: the reading stops at the update that was cancelled.
        EXPECT_EQ(enginetest::ProgressUpdates(), (std::vector<int>{0, 20}));
        std::vector<std::string> titles;
        for (const auto &p : enginetest::PopupLog()) {
            if (p.kind == enginetest::PopupKind::Progress) titles.push_back(p.title + "|" + p.text);
        }
        // One progress dialog per import, with its own title and the text "Percent Complete".
        EXPECT_EQ(titles, std::vector<std::string>{std::string(c.title) + "|Percent Complete"});
    }
    // the movie was closed on the way out
    enginetest::CancelProgressAtUpdate(0);
    // With 0 passed here, this import runs to the end and opens a window.
    EXPECT_NE(Import(Write("again.avi", BuildMovie(4, 2, 8, 1))), nullptr);
}

// ----- the real files ---------------------------------------------------------------

struct RealCase {
    const char *file;
    std::vector<int> dims;
    int type;
    std::vector<std::string> messages;
};

void PrintTo(const RealCase &c, std::ostream *os) { *os << c.file; }

const char kSecondChannelLeftOut[] =
    "Warning: 1 of the 2 data blocks of this file was left out: only the first data set was imported.";

class RealImport : public ImportTest, public ::testing::WithParamInterface<RealCase> {};

TEST_P(RealImport, OpensWithItsSizes)
{
    const RealCase &c = GetParam();
    // The sample folder is given at build time. These files are not built by the test.
    const std::string path = std::string(KALMIO_REALDATA_DIR) + "/" + c.file;
    ImageSpace *is = Import(path);
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(Dims(is), c.dims);
    EXPECT_EQ(is->data.dataType, c.type);
    EXPECT_EQ(Messages(), c.messages);
    // For SDT files the imported counts are compared byte for byte with what the SDT reader
    // returns for the same file.
    if (TWN_CompareFileExtension(c.file, "sdt") == 0) {
        // the counts as the reader gives them
        SdtDataInfo info{};
        void *top = nullptr;
        ASSERT_EQ(ReadSdtData(path.c_str(), &info, &top), 0);
        EXPECT_EQ(std::memcmp(info.data, is->data.data, size_t(is->data.nBytes)), 0);
        // The reader's buffer belongs to the caller and is freed here.
        std::free(info.data);
    } else {
        // 16-bit values: the brightest voxel of the stack
        EXPECT_EQ(is->maxVal, 65143.0f);
        EXPECT_EQ(is->minVal, 0.0f);
    }
    ExpectCanvasShowsItsPlane(is);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, RealImport,
    ::testing::Values(RealCase{"sdt/FLIM.sdt", {256, 64, 64}, VAL_UNSIGNED_SHORT_INTEGER, {}},
                      RealCase{"sdt/temporal.sdt", {4096, 1, 1}, VAL_UNSIGNED_SHORT_INTEGER, {}},
                      RealCase{"sdt/IRF_2ch_uint32.sdt", {4096, 1, 1}, VAL_UNSIGNED_SHORT_INTEGER,
                               {kSecondChannelLeftOut}},
                      RealCase{"sdt/SDT_c01.sdt", {256, 512, 512}, VAL_UNSIGNED_SHORT_INTEGER,
                               {kSecondChannelLeftOut}},
                      RealCase{"pic/bioradvol.PIC", {64, 56, 33}, VAL_UNSIGNED_SHORT_INTEGER, {}}),
    [](const auto &info) {
        // Test names are built from file names: the folder is dropped and the name is cut at its
        // first dot, so "sdt/IRF_2ch_uint32.sdt" gives "IRF_2ch_uint32" and "pic/bioradvol.PIC"
        // gives "bioradvol".
        std::string name = info.param.file;
        name = name.substr(name.find('/') + 1);
        return name.substr(0, name.find('.'));
    });
