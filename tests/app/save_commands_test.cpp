// File > Save File, Save All Files, Export Plane as 2D Image, Export as AVI
// movie and AVI Movie options, driven through the menu with the file
// dialogs answered; what they write is read back through the library.
#include "popup_messages.h"
#include "imagewin_fixture.h"

#include "ImageIO.h"
#include "avi.h"
#include "jpg.h"

#include <fstream>
#include <iterator>

namespace {

// Value of pixel (x, y) of plane p in the test files.
int Pixel(int x, int y, int p) { return 7 * x + 3 * y + 100 * p; }

// Holds what ReadBmp takes from a file: size, bits per pixel, the palette (filled only for 8-bit
// files) and the pixel bytes with each row's padding dropped.
struct Bmp {
    int width = 0, height = 0, bits = 0;
    std::vector<int> palette;          // 0x00RRGGBB
    std::vector<uint8_t> pixels;       // top row first, packed
};

// Reads n bytes at `at` as a little-endian number, taking the highest byte first and shifting it
// up, so bytes 36 00 00 00 give 54; b.at throws if the buffer is too short.
uint32_t Le(const std::vector<uint8_t> &b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        v = v << 8 | b.at(at + i);
    }
    return v;
}

// Reads the whole file and takes its fields at their fixed BMP header offsets; a file under 54
// bytes or without the "BM" mark adds a test failure and gives back an empty Bmp.
Bmp ReadBmp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    Bmp bmp;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        ADD_FAILURE() << "not a BMP file: " << path;
        return bmp;
    }
    const uint32_t offset = Le(b, 10, 4);
    const uint32_t infoSize = Le(b, 14, 4);
    bmp.width = int(Le(b, 18, 4));
    // The height is stored signed: positive means the rows are stored bottom row first, negative
    // means top row first.
    const int h = int(int32_t(Le(b, 22, 4)));
    bmp.height = std::abs(h);
    bmp.bits = int(Le(b, 28, 2));
    if (bmp.bits == 8) {
        // An 8-bit palette runs in 4-byte entries from the end of the info header up to the pixel
        // data; reading 3 of the bytes little-endian turns blue, green, red on file into
        // 0x00RRGGBB.
        for (size_t at = 14 + infoSize; at + 4 <= offset; at += 4) {
            bmp.palette.push_back(int(Le(b, at, 3)));
        }
    }
    const size_t bpp = bmp.bits / 8;
    // Rows on file are padded to a multiple of 4 bytes: 9 pixels at 8 bits take 12 bytes, 8 pixels
    // at 24 bits take exactly 24.
    const size_t stride = (bmp.width * bpp + 3) / 4 * 4;
    for (int y = 0; y < bmp.height; ++y) {
        // For a bottom-up file, output row 0 is read from the last stored row, so `pixels` is
        // always top row first.
        const int row = h > 0 ? bmp.height - 1 - y : y;
        for (size_t i = 0; i < bmp.width * bpp; ++i) {
            bmp.pixels.push_back(b.at(offset + row * stride + i));
        }
    }
    return bmp;
}

// Frames as ReadMovie gives them back; the palette starts as 256 entries of -1, so an entry the
// reader leaves unset differs from any 0x00RRGGBB colour.
struct Movie {
    int width = 0, height = 0, frames = 0, rate = 0, bits = 0;
    std::vector<int> palette = std::vector<int>(256, -1);
    std::vector<std::vector<uint8_t>> data;   // top row first; 24 bits as R, G, B
};

// Opens the movie in read mode, derives the width from the row byte count (24 row bytes at 24 bits
// give 8 pixels), then reads each frame and flips it to top row first.
Movie ReadMovie(const std::string &path)
{
    Movie m;
    int rowBytes = 0;
    EXPECT_EQ(AVI_Init(AVI_MODE_READ, path.c_str(), &rowBytes, &m.height, &m.frames, &m.rate,
                       &m.bits, m.palette.data()),
              0)
        << path;
    const int bpp = m.bits / 8;
    // A failed open can leave bits at 0; the guard gives width 0 instead of dividing by zero.
    m.width = bpp ? rowBytes / bpp : 0;
    for (int f = 0; f < m.frames; ++f) {
        std::vector<uint8_t> raw(size_t(rowBytes) * m.height);
        EXPECT_EQ(AVI_ReadData(raw.data(), f), 0);
        std::vector<uint8_t> frame(raw.size());
        for (int y = 0; y < m.height; ++y) {
            // The source row counts from the bottom, so the stored last row becomes output row 0.
            const uint8_t *src = raw.data() + size_t(m.height - 1 - y) * rowBytes;
            uint8_t *dst = frame.data() + size_t(y) * rowBytes;
            for (int x = 0; x < m.width; ++x) {
                for (int c = 0; c < bpp; ++c) {
                    // Stored blue first; given back as red first.
                    dst[x * bpp + c] = src[x * bpp + (bpp == 3 ? 2 - c : c)];
                }
            }
        }
        m.data.push_back(std::move(frame));
    }
    // AVI_ReadData takes no handle, so the library holds the open file; it is closed here after
    // the last frame.
    AVI_Close();
    return m;
}

}  // namespace

// Every test starts the program in SetUp; the helpers write data sets, set the movie options
// through their dialog and answer file dialogs.
class SaveTest : public ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        Start();
    }

    // An image window of a 16-bit data set of the given dims holding Pixel().
    ImageSpace *OpenSet(const std::string &name, std::vector<size_t> dims,
                        std::vector<std::pair<std::string, std::string>> history = {})
    {
        // Writes an unsigned 16-bit ICS file with the given dims and history, filled x fastest,
        // then y, then plane, each element Pixel(x, y, plane).
        icsfixture::IcsSpec spec;
        spec.type = Ics_uint16;
        spec.dims = dims;
        spec.history = std::move(history);
        // All dims past the first two count as planes: {6, 5, 3} gives 3 planes of 30 elements, 90
        // values in all.
        size_t planes = 1;
        for (size_t k = 2; k < dims.size(); ++k) {
            planes *= dims[k];
        }
        std::vector<uint16_t> data;
        for (size_t p = 0; p < planes; ++p) {
            for (size_t y = 0; y < dims[1]; ++y) {
                for (size_t x = 0; x < dims[0]; ++x) {
                    data.push_back(uint16_t(Pixel(int(x), int(y), int(p))));
                }
            }
        }
        // Two bytes per element, copied in the host's byte order.
        spec.data.resize(data.size() * 2);
        std::memcpy(spec.data.data(), data.data(), spec.data.size());
        const std::string path = dir.File(name);
        EXPECT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        return Open(path);
    }

    // A colour table that is not the grey ramp.
    static void Tint(ImageSpace *is)
    {
        // Red is i, green 255 - i and blue i / 2, so entry 10 is 0x0AF505; the channels all
        // differ, so a swapped channel or a grey table shows in the compared output.
        for (int i = 0; i < 256; ++i) {
            is->colourTable[i] = i << 16 | (255 - i) << 8 | i / 2;
        }
    }

    static int DisplayByte(const ImageSpace *is, int x, int y, int plane)
    {
        // The byte the window displays for the pixel under its current min and max; plane counts
        // in fill order, so Pixel(5, 2, 3) is 35 + 6 + 300 = 341 before mapping.
        return Byte(float(Pixel(x, y, plane)), is->minVal, is->maxVal);
    }

    // Sets the movie options through the dialog, as a user does.
    void SetMovieOptions(int mode, int order, int fps)
    {
        // The callback captures the parameters by reference, so it has to run during the Choose
        // below, while the dialog is up.
        enginetest::OnNextModal([&] {
            EXPECT_EQ(enginetest::SetValueAsUser(aviOptionsPanel, AVI_OPTION_EXPORT_RADGROUP, mode), 0);
            EXPECT_EQ(enginetest::SetValueAsUser(aviOptionsPanel, AVI_OPTION_PLAYDIR_RADGROUP, order), 0);
            EXPECT_EQ(enginetest::SetValueAsUser(aviOptionsPanel, AVI_OPTION_FPS_CONTROL, fps), 0);
            EXPECT_EQ(enginetest::Commit(aviOptionsPanel, AVI_OPTION_DONEBUTTON), 0);
        });
        Choose(MAINMENU_FILE_MOVIEOPTIONS);
        // Done must have closed the dialog again.
        EXPECT_FALSE(Shown(aviOptionsPanel));
    }

    static bool Shown(int panel)
    {
        int visible = 0;
        GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
        return visible == 1;
    }

    // The popup messages logged since the last clear, their parts joined by ": ".
    static std::vector<std::string> Messages() { return testlog::Messages(": "); }

    // Exports the current window as a movie into name; returns its path.
    std::string ExportMovie(const std::string &name)
    {
        const std::string path = dir.File(name);
        // The queued answer is used by the next file dialog the export opens.
        enginetest::AnswerFileSelect(path, 2);
        Choose(MAINMENU_FILE_SAVEAVI);
        // The wait panel must be gone once the export returns.
        EXPECT_FALSE(Shown(movieWaitPanel));
        return path;
    }
};

// Reads an ICS file back: its elements as 16-bit values and its history.
struct ReadBack {
    // Eight dims, so that every entry can be compared with the window's data dims.
    std::vector<uint16_t> data;
    std::vector<int> dims = std::vector<int>(8);
    int nDims = 0;
    std::vector<HistoryLine> history;
};

// Reads the file converted to unsigned short, then takes the history from the library's table,
// which this read has just filled, so no other read may come between.
ReadBack ReadIcs(const std::string &path)
{
    ReadBack r;
    void *top = nullptr;
    void *block = nullptr;
    int nBytes = 0;
    EXPECT_EQ(TWN_readDaaFromICSFile(path.c_str(), &top, &block, &r.nDims, r.dims.data(),
                                     VAL_UNSIGNED_SHORT_INTEGER, &nBytes),
              0)
        << path;
    // Without a block the data stays empty, and ExpectSameData fails on the size instead of
    // reading past it.
    if (block) {
        r.data.resize(nBytes / 2);
        std::memcpy(r.data.data(), block, r.data.size() * 2);
    }
    // The block is allocated by the reader and freed here.
    std::free(block);
    int n = 0;
    TWN_GetNumberICSHistoryLines(&n);
    r.history.resize(n);
    // Nothing is copied for a file without history lines.
    if (n > 0) {
        TWN_GetICSHistory(r.history.data());
    }
    return r;
}

void ExpectSameHistory(const std::vector<HistoryLine> &got, const HistoryLine *want, int count)
{
    // The assertion ends the function on a count mismatch, so the loop never indexes past either
    // table.
    ASSERT_EQ(int(got.size()), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(got[i].key, want[i].key) << i;
        EXPECT_STREQ(got[i].value, want[i].value) << i;
    }
}

// Compares dimension count, all eight dims, byte count and then the raw bytes; the memcmp is
// reached only once the sizes agree.
void ExpectSameData(const ReadBack &r, const ImageSpace *is)
{
    ASSERT_EQ(r.nDims, is->data.nDims);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(r.dims[k], is->data.dims[k]) << k;
    }
    ASSERT_EQ(r.data.size() * 2, size_t(is->data.nBytes));
    EXPECT_EQ(std::memcmp(r.data.data(), is->data.data, is->data.nBytes), 0);
}

// Save writes the focused window's own history rather than the one the library read last (b.ics),
// and leaves the window's title and the remembered path as they were.
TEST_F(SaveTest, SaveFileWritesTheWindowsOwnHistoryAndData)
{
    ImageSpace *first = OpenSet("a.ics", {6, 5, 3}, {{"labels", "x y z"}, {"author", "first"}});
    const int firstPanel = first->panel;
    // Opening a second file replaces the library's history table.
    OpenSet("b.ics", {4, 4}, {{"labels", "x y"}, {"author", "second"}});
    enginetest::Focus(firstPanel);
    ImageSpace *is = GetCurrentImageSpace();
    ASSERT_EQ(is->panel, firstPanel);
    const std::string title = is->title;
    // Kept to check that saving does not change the path the program remembers.
    const std::string pathBefore = lPath;

    const std::string out = dir.File("saved.ics");
    enginetest::ClearPopupLog();
    enginetest::AnswerFileSelect(out, 2);
    enginetest::AnswerGeneric(3);   // best compression
    Choose(MAINMENU_FILE_SAVEIMAGEFILE);

    // Exactly one file dialog, offering a Save button.
    ASSERT_EQ(CountPopups(enginetest::PopupKind::FileSelect), 1);
    EXPECT_EQ(enginetest::PopupLog()[0].buttonLabel, VAL_SAVE_BUTTON);
    EXPECT_EQ(CountPopups(enginetest::PopupKind::Generic), 1);   // the compression question
    const ReadBack r = ReadIcs(out);
    ExpectSameData(r, is);
    ExpectSameHistory(r.history, is->history, is->historyCount);
    EXPECT_EQ(std::string(is->title), title);
    EXPECT_EQ(std::string(lPath), pathBefore);
}

// Opening and saving an instrument's file keeps every history line whole,
// keys longer than fifteen characters included.
TEST_F(SaveTest, SaveFileKeepsAnInstrumentFilesHistory)
{
    // Splits the file's history text at each newline; lines are compared whole, so a key cut short
    // on saving shows as a missing line.
    const auto historyLines = [](const std::string &path) {
        char *text = nullptr;
        EXPECT_EQ(TWN_ReadHistoryFromICSFile(path.c_str(), &text), 0) << path;
        std::vector<std::string> lines;
        for (const char *p = text; p && *p;) {
            const char *end = std::strchr(p, '\n');
            lines.emplace_back(p, end);
            p = end + 1;
        }
        std::free(text);
        return lines;
    };
    const std::string original =
        std::string(KALMIO_REALDATA_DIR) + "/ics/dummy_test_cell_image.ics";
    ASSERT_NE(Open(original), nullptr);
    const std::string out = dir.File("again.ics");
    enginetest::AnswerFileSelect(out, 2);
    Choose(MAINMENU_FILE_SAVEIMAGEFILE);

    const std::vector<std::string> saved = historyLines(out);
    const std::vector<std::string> read = historyLines(original);
    // The source file must hold a line whose key, "illumination mode", is seventeen characters, or
    // the check below proves nothing about long keys.
    ASSERT_NE(std::find(read.begin(), read.end(), "illumination mode\tFluorescence"), read.end());
    // Every source line must reappear in the saved file; the saved file may hold more lines.
    for (const std::string &line : read) {
        EXPECT_NE(std::find(saved.begin(), saved.end(), line), saved.end()) << line;
    }
}

TEST_F(SaveTest, SaveFileCancelledWritesNothing)
{
    OpenSet("a.ics", {6, 5});
    enginetest::AnswerFileSelectCancel();
    Choose(MAINMENU_FILE_SAVEIMAGEFILE);
    // The directory still holds only the source file.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.ics"});
}

// The two queued answers are used in order: the first dialog belongs to list item 1, the window
// opened first.
TEST_F(SaveTest, SaveAllAsksForEveryWindowInListOrder)
{
    ImageSpace *a = OpenSet("a.ics", {6, 5, 2}, {{"author", "a"}});
    const int panelA = a->panel;
    OpenSet("b.ics", {3, 7}, {{"author", "b"}, {"labels", "x y"}});
    enginetest::ClearPopupLog();
    enginetest::AnswerFileSelect(dir.File("one.ics"), 2);
    enginetest::AnswerFileSelect(dir.File("two.ics"), 2);
    Choose(MAINMENU_FILE_SAVEALLFILES);

    EXPECT_EQ(CountPopups(enginetest::PopupKind::FileSelect), 2);
    WorkSpace *ws = GetCurrentWorkSpace();
    ASSERT_EQ(ws->nImageSpaces, 2);
    // The workspace list counts its items from 1.
    const ImageSpace *first = static_cast<const ImageSpace *>(ListGetPtrToItem(ws->imageSpaces, 1));
    const ImageSpace *second = static_cast<const ImageSpace *>(ListGetPtrToItem(ws->imageSpaces, 2));
    ASSERT_EQ(first->panel, panelA);
    const ReadBack one = ReadIcs(dir.File("one.ics"));
    ExpectSameData(one, first);
    ExpectSameHistory(one.history, first->history, first->historyCount);
    const ReadBack two = ReadIcs(dir.File("two.ics"));
    ExpectSameData(two, second);
    ExpectSameHistory(two.history, second->history, second->historyCount);
    // The current window stays the current one.
    EXPECT_EQ(GetCurrentImageSpace()->panel, second->panel);
}

// With plane 2 shown and a tinted table, the BMP is 8-bit with the table as its palette and each
// pixel the display byte of that plane; the dialog offers AVI, BMP and JPEG without forcing the
// extension.
TEST_F(SaveTest, ExportPlaneAsBmpHoldsThePlaneOnDisplayAndTheColourTable)
{
    ImageSpace *is = OpenSet("a.ics", {9, 5, 3});
    ASSERT_EQ(Set3DIndexVal(is, 2), 0);
    Tint(is);
    const std::string out = dir.File("plane.bmp");
    enginetest::ClearPopupLog();
    enginetest::AnswerFileSelect(out, 2);
    Choose(MAINMENU_FILE_SAVEIMAGE);

    ASSERT_EQ(CountPopups(enginetest::PopupKind::FileSelect), 1);
    EXPECT_EQ(enginetest::PopupLog()[0].fileTypeList, "*.avi;*.bmp;*.jpg;");
    EXPECT_EQ(enginetest::PopupLog()[0].restrictExtension, 0);
    const Bmp bmp = ReadBmp(out);
    ASSERT_EQ(bmp.bits, 8);
    ASSERT_EQ(bmp.width, 9);
    ASSERT_EQ(bmp.height, 5);
    ASSERT_EQ(bmp.palette.size(), 256u);
    // The palette matches the window's table entry for entry.
    EXPECT_EQ(bmp.palette, std::vector<int>(is->colourTable, is->colourTable + 256));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(bmp.pixels[y * 9 + x], DisplayByte(is, x, y, 2)) << x << "," << y;
        }
    }
}

// JPEG is lossy, so each channel may differ by up to 12 from the table colour of the display byte.
TEST_F(SaveTest, ExportPlaneAsJpegAndAviInTheTablesColours)
{
    ImageSpace *is = OpenSet("a.ics", {16, 8, 2});
    ASSERT_EQ(Set3DIndexVal(is, 1), 0);
    Tint(is);

    const std::string jpg = dir.File("plane.jpg");
    enginetest::AnswerFileSelect(jpg, 2);
    Choose(MAINMENU_FILE_SAVEIMAGE);
    unsigned char *pixels = nullptr;
    int rowBytes = 0, bits = 0, w = 0, h = 0;
    ASSERT_EQ(Jpg_ReadBitmapFromFile(nullptr, &pixels, &rowBytes, &bits, &w, &h,
                                     const_cast<char *>(jpg.c_str())),
              0);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 8);
    // 16 pixels at three bytes each.
    ASSERT_EQ(rowBytes, 48);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int rgb = is->colourTable[DisplayByte(is, x, y, 1)];
            for (int c = 0; c < 3; ++c) {
                // Channel 0 takes bits 16 to 23 (red), 1 green, 2 blue: for 0x0AF505, channel 1 is
                // 0xF5.
                const int want = rgb >> (16 - 8 * c) & 0xFF;
                EXPECT_NEAR(pixels[y * rowBytes + 3 * x + c], want, 12) << x << "," << y;
            }
        }
    }
    std::free(pixels);

    const std::string avi = dir.File("plane.avi");
    enginetest::AnswerFileSelect(avi, 2);
    Choose(MAINMENU_FILE_SAVEIMAGE);
    // A plane exported as AVI is one 8-bit frame with the table as palette and the display bytes
    // as data.
    const Movie m = ReadMovie(avi);
    ASSERT_EQ(m.frames, 1);
    ASSERT_EQ(m.bits, 8);
    EXPECT_EQ(m.palette, std::vector<int>(is->colourTable, is->colourTable + 256));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(m.data[0][y * 16 + x], DisplayByte(is, x, y, 1)) << x << "," << y;
        }
    }
}

// A window in colour mode exports its three colour planes as one RGB plane.
TEST_F(SaveTest, ExportPlaneInColourModeWritesRgb)
{
    // The "c" label makes the window open in colour mode, which the test relies on.
    ImageSpace *is = OpenSet("a.ics", {8, 4, 3}, {{"labels", "x y c"}});
    ASSERT_EQ(is->colourOn, 1);
    // An assignment that is not the identity, so a swapped plane shows.
    is->redPlane = 2;
    is->greenPlane = 0;
    is->bluePlane = 1;
    const std::string out = dir.File("colour.bmp");
    enginetest::AnswerFileSelect(out, 2);
    Choose(MAINMENU_FILE_SAVEIMAGE);

    const Bmp bmp = ReadBmp(out);
    ASSERT_EQ(bmp.bits, 24);
    ASSERT_EQ(bmp.width, 8);
    ASSERT_EQ(bmp.height, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t *p = &bmp.pixels[size_t(y * 8 + x) * 3];   // B, G, R on file
            EXPECT_EQ(p[2], DisplayByte(is, x, y, 2)) << x << "," << y;
            EXPECT_EQ(p[1], DisplayByte(is, x, y, 0)) << x << "," << y;
            EXPECT_EQ(p[0], DisplayByte(is, x, y, 1)) << x << "," << y;
        }
    }
}

// An export that writes nothing says so, and leaves no file.
TEST_F(SaveTest, ExportPlaneThatWritesNothingSaysSo)
{
    // A name the plane export does not write, and a directory that does not exist, each give one
    // message and no file.
    const struct {
        const char *name;
        const char *message;
    } cases[] = {
        {"plane.ics", "Error: A plane cannot be exported as an ICS file: nothing was written. "
                      "Choose a BMP, JPEG or AVI file name."},
        {"missing/plane.bmp", "Error: There was an error writing the bitmap file."},
    };
    OpenSet("a.ics", {8, 4, 2});
    TWN_SetICSCompression(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        enginetest::AnswerFileSelect(dir.File(c.name), 2);
        Choose(MAINMENU_FILE_SAVEIMAGE);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        // Neither case leaves anything next to the source file.
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.ics"});
    }
}

// The dialog keeps the values set through it after closing, and the export uses them: 25 frames
// per second, one frame per plane.
TEST_F(SaveTest, MovieOptionsDialogKeepsItsValuesForTheExport)
{
    OpenSet("a.ics", {8, 4, 3});
    SetMovieOptions(0, 1, 25);
    int mode = -1, order = -1, fps = -1;
    GetCtrlIndex(aviOptionsPanel, AVI_OPTION_EXPORT_RADGROUP, &mode);
    GetCtrlIndex(aviOptionsPanel, AVI_OPTION_PLAYDIR_RADGROUP, &order);
    GetCtrlVal(aviOptionsPanel, AVI_OPTION_FPS_CONTROL, &fps);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(fps, 25);
    const Movie m = ReadMovie(ExportMovie("m.avi"));
    EXPECT_EQ(m.rate, 25);
    EXPECT_EQ(m.frames, 3);
}

// Plane order of the frames for each play order, 5 planes.
TEST_F(SaveTest, MovieFramesFollowThePlayOrder)
{
    // Orders 2 and 3 play forward and back, so 5 planes give 10 frames.
    const struct {
        int order;
        std::vector<int> planes;
    } cases[] = {
        {0, {0, 1, 2, 3, 4}},
        {1, {4, 3, 2, 1, 0}},
        {2, {0, 1, 2, 3, 4, 4, 3, 2, 1, 0}},
        {3, {4, 3, 2, 1, 0, 0, 1, 2, 3, 4}},
    };
    ImageSpace *is = OpenSet("a.ics", {8, 3, 5});
    Tint(is);
    enginetest::ClearPopupLog();
    for (const auto &t : cases) {
        SCOPED_TRACE(t.order);
        SetMovieOptions(0, t.order, 12);
        const Movie m = ReadMovie(ExportMovie("order" + std::to_string(t.order) + ".avi"));
        ASSERT_EQ(m.frames, int(t.planes.size()));
        EXPECT_EQ(m.rate, 12);
        EXPECT_EQ(m.bits, 8);
        EXPECT_EQ(m.palette, std::vector<int>(is->colourTable, is->colourTable + 256));
        for (int k = 0; k < m.frames; ++k) {
            // Pixel (5, 2) tells the planes apart.
            EXPECT_EQ(m.data[k][2 * 8 + 5], DisplayByte(is, 5, 2, t.planes[k])) << "frame " << k;
        }
    }
    // None of the four exports raised a message.
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// Frame geometry for the three size modes.
TEST_F(SaveTest, MovieFrameSizeAndRegion)
{
    // One case per size mode and zoom; the data set is 130 by 20 with two planes.
    struct Case {
        const char *name;
        int mode;
        float zoom;
        Rect fov;   // top, left, height, width
        int w, h;
        // Expected frame byte at (x, y), or -1 for black.
        std::function<int(const ImageSpace *, int, int)> pixel;
    };
    // 130 at mode 0 or zoom 1 rounds down to 128; zoom 2 makes 260, rounded to 256, and 40 rows;
    // the last case's field of view is cut to 130 - 120 = 10 columns, rounded to 8, and 20 - 15 =
    // 5 rows.
    const std::vector<Case> cases = {
        {"width rounded down to a multiple of 4", 0, 0.5f, {0, 0, 0, 0}, 128, 20,
         [](const ImageSpace *is, int x, int y) { return DisplayByte(is, x, y, 1); }},
        {"zoom level 1 gives the data size", 1, 1.0f, {0, 0, 0, 0}, 128, 20,
         [](const ImageSpace *is, int x, int y) { return DisplayByte(is, x, y, 1); }},
        {"zoom level 2 doubles, outer ring black", 1, 2.0f, {0, 0, 0, 0}, 256, 40,
         [](const ImageSpace *is, int x, int y) {
             // A two-pixel ring round the doubled frame is 0; inside it, even positions show data
             // pixel (x / 2, y / 2) and odd ones give -2, which the loop skips.
             const bool border = x < 2 || y < 2 || x >= 256 - 2 || y >= 40 - 2;
             return border ? 0 : (x % 2 == 0 && y % 2 == 0) ? DisplayByte(is, x / 2, y / 2, 1) : -2;
         }},
        {"field of view at zoom 1/2 takes the even pixels", 2, 0.5f, {4, 10, 12, 64}, 32, 6,
         [](const ImageSpace *is, int x, int y) {
             // A field of view 64 by 12 at zoom 1/2 gives 32 by 6; row and column 0 are 0, the
             // rest sample every second pixel from (10, 4).
             return x == 0 || y == 0 ? 0 : DisplayByte(is, 10 + 2 * x, 4 + 2 * y, 1);
         }},
        {"field of view past the plane is cut at its edge", 2, 1.0f, {15, 120, 50, 50}, 8, 5,
         [](const ImageSpace *is, int x, int y) { return DisplayByte(is, 120 + x, 15 + y, 1); }},
    };
    // 130 is not a multiple of 4, and the two planes give two frames, of which frame 1 (plane 1)
    // is checked.
    ImageSpace *is = OpenSet("a.ics", {130, 20, 2});
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        is->scale = t.zoom;
        // Only the field-of-view mode reads the fov set here.
        if (t.mode == 2) {
            is->fov = t.fov;
        }
        SetMovieOptions(t.mode, 0, 10);
        // Each case writes a new file, "geometrya.avi" and on, named by its index in the table.
        const Movie m = ReadMovie(ExportMovie(std::string("geometry") + char('a' + (&t - &cases[0])) + ".avi"));
        ASSERT_EQ(m.width, t.w);
        ASSERT_EQ(m.height, t.h);
        ASSERT_EQ(m.frames, 2);
        int wrong = 0;
        for (int y = 0; y < t.h; ++y) {
            for (int x = 0; x < t.w; ++x) {
                const int want = t.pixel(is, x, y);
                // A negative expected value is not checked; mismatches are all counted but only
                // the first five are reported.
                if (want >= 0 && m.data[1][y * t.w + x] != want && ++wrong <= 5) {
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << int(m.data[1][y * t.w + x])
                                  << ", expected " << want;
                }
            }
        }
    }
}

// The colour dimension is the fourth (index 3); with two z planes, the element plane of z and
// colour c is z + 2 * c, so red (colour 2) comes from plane z + 4.
TEST_F(SaveTest, ColourWindowExportsRgbFrames)
{
    // x y z c: three colour planes along dimension 4.
    ImageSpace *is = OpenSet("a.ics", {8, 4, 2, 3});
    is->colourOn = 1;
    is->colourDim = 3;
    is->redPlane = 2;
    is->greenPlane = 0;
    is->bluePlane = 1;
    SetMovieOptions(0, 0, 10);
    const Movie m = ReadMovie(ExportMovie("colour.avi"));
    ASSERT_EQ(m.bits, 24);
    ASSERT_EQ(m.frames, 2);
    ASSERT_EQ(m.width, 8);
    for (int z = 0; z < 2; ++z) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                // ReadMovie has already put each 24-bit pixel red first.
                const uint8_t *p = &m.data[z][(y * 8 + x) * 3];
                EXPECT_EQ(p[0], DisplayByte(is, x, y, z + 2 * 2));
                EXPECT_EQ(p[1], DisplayByte(is, x, y, z + 2 * 0));
                EXPECT_EQ(p[2], DisplayByte(is, x, y, z + 2 * 1));
            }
        }
    }
}

// A data set without planes exports one frame, through a dialog titled "Save Image" offering the
// image file types.
TEST_F(SaveTest, TwoDimensionalSetExportsOneFrameAndOffersImageFiles)
{
    ImageSpace *is = OpenSet("a.ics", {12, 6});
    SetMovieOptions(0, 0, 10);
    enginetest::ClearPopupLog();
    const Movie m = ReadMovie(ExportMovie("flat.avi"));
    ASSERT_EQ(CountPopups(enginetest::PopupKind::FileSelect), 1);
    EXPECT_EQ(enginetest::PopupLog()[0].fileTypeList, "*.avi;*.bmp;*.jpg;");
    EXPECT_EQ(enginetest::PopupLog()[0].title, "Save Image");
    ASSERT_EQ(m.frames, 1);
    // The last column of row 1 shows the full width came through.
    EXPECT_EQ(m.data[0][1 * 12 + 11], DisplayByte(is, 11, 1, 0));
}

TEST_F(SaveTest, FailedMovieExportsSayTheMovieCouldNotBeCreated)
{
    const std::string failure = "Error: Movie could not be created.";
    OpenSet("a.ics", {8, 4, 3});
    SetMovieOptions(0, 0, 10);

    // Cancelled dialog: the wait panel was up while it was open, and goes.
    enginetest::ClearPopupLog();
    // Set by the dialog callback, while the file dialog is open.
    bool waitShown = false;
    enginetest::OnNextModal([&] { waitShown = Shown(movieWaitPanel); });
    enginetest::AnswerFileSelectCancel();
    Choose(MAINMENU_FILE_SAVEAVI);
    EXPECT_TRUE(waitShown);
    EXPECT_FALSE(Shown(movieWaitPanel));
    EXPECT_EQ(Messages(), std::vector<std::string>{failure});

    // A name the movie writer does not write is no success either.
    enginetest::ClearPopupLog();
    enginetest::AnswerFileSelect(dir.File("movie.ics"), 2);
    Choose(MAINMENU_FILE_SAVEAVI);
    EXPECT_EQ(Messages(), std::vector<std::string>{failure});
    // The ICS name leaves no file behind.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.ics"});
    // A call without a window fails with -1.
    EXPECT_EQ(CreateNewAVI(nullptr), -1);
}

// A 3-pixel width rounded down to a multiple of four leaves nothing, so the export fails before
// any file dialog and never shows the wait panel.
TEST_F(SaveTest, FramesNarrowerThanFourPixelsAreRefusedBeforeTheDialog)
{
    OpenSet("a.ics", {3, 4, 2});
    SetMovieOptions(0, 0, 10);
    enginetest::ClearPopupLog();
    EXPECT_EQ(CreateNewAVI(GetCurrentImageSpace()), -1);
    EXPECT_EQ(CountPopups(enginetest::PopupKind::FileSelect), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error: Movie could not be created."});
    EXPECT_FALSE(Shown(movieWaitPanel));
}
