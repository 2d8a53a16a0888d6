// Bitmaps: bytes, colour tables, in-place updates, handles, the clipboard
// and .bmp files.
#include "svc_fixture.h"

#include "toolbox.h"
#include "userint.h"
#include "internal/bitmaps.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Fixture for the bitmap tests: it builds on the services fixture and supplies a full 256-entry
// colour table, so any 8-bit pixel value has a colour to index.
class BitmapTest : public ServicesTest {
protected:
    // Colours are 0xRRGGBB ints, one per 8-bit pixel value; all are zero until SetUp fills them.
    std::vector<int> table = std::vector<int>(256, 0);
    void SetUp() override
    {
        ServicesTest::SetUp();
        for (int i = 0; i < 256; ++i) {
            // Entry i has red i, green 255 - i and blue i / 2. For example, i = 0 gives 0x00FF00
            // and i = 10 gives 0x0AF505, so entry 0 can be told apart from black.
            table[i] = (i << 16) | ((255 - i) << 8) | (i / 2);
        }
        // Entries 1 to 3 get distinct, easily read colours, so the tests can see exactly which
        // index a pixel looked up.
        table[1] = 0x112233;
        table[2] = 0x445566;
        table[3] = 0x778899;
    }
    // Returns a bitmap's pixel bytes as the engine hands them back. It asks GetBitmapInfo for the
    // byte count first, then has GetBitmapData fill a buffer of that size, with every other output
    // left null.
    std::vector<unsigned char> Rendered(int id)
    {
        int size = 0;
        EXPECT_EQ(GetBitmapInfo(id, nullptr, &size, nullptr), 0);
        std::vector<unsigned char> bits(size);
        EXPECT_EQ(GetBitmapData(id, nullptr, nullptr, nullptr, nullptr, nullptr, bits.data(),
                                nullptr), 0);
        return bits;
    }
};

// An 8-bit bitmap keeps its pixel indices packed without row padding, but it is handed back
// converted to 24-bit RGB through its colour table.
TEST_F(BitmapTest, EightBitPixelsIndexTheColourTable)
{
    // 3 x 2, given with rows of 4 bytes (one byte of padding each).
    const unsigned char bits[] = {1, 2, 3, 0xEE, 3, 0, 1, 0xEE};
    int id = 0;
    // rowBytes 4 is one more than the width of 3. The 0xEE byte at the end of each row must be
    // skipped, not stored.
    ASSERT_EQ(NewBitmap(4, 8, 3, 2, table.data(), bits, nullptr, &id), 0);
    ASSERT_GT(id, 0);
    const engine::BitmapData *b = engine::FindBitmap(id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->depth, 8);
    EXPECT_EQ(b->bits, (std::vector<uint8_t>{1, 2, 3, 3, 0, 1}));
    EXPECT_EQ(b->Pixel(0, 0), 0x112233u);
    EXPECT_EQ(b->Pixel(2, 0), 0x778899u);
    // Index 0 reads table[0], which is 0x00FF00.
    EXPECT_EQ(b->Pixel(1, 1), static_cast<uint32_t>(table[0]));

    int tableSize = -1, bitsSize = -1, maskSize = -1, rowBytes = 0, depth = 0, w = 0, h = 0;
    ASSERT_EQ(GetBitmapInfo(id, &tableSize, &bitsSize, &maskSize), 0);
    // No table is reported because the data is handed back as 24-bit RGB. The size is 3 x 2 pixels
    // at 3 bytes each, which is 18 bytes.
    EXPECT_EQ(tableSize, 0);
    EXPECT_EQ(bitsSize, 18);
    EXPECT_EQ(maskSize, 0);
    ASSERT_EQ(GetBitmapData(id, &rowBytes, &depth, &w, &h, nullptr, nullptr, nullptr), 0);
    // 3 pixels at 3 bytes give 9 bytes per row, with no padding added.
    EXPECT_EQ(rowBytes, 9);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Handed back as drawn: R, G, B through the table.
    EXPECT_EQ(Rendered(id), (std::vector<unsigned char>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                                        0x77, 0x88, 0x99, 0x77, 0x88, 0x99,
                                                        0x00, 0xFF, 0x00, 0x11, 0x22, 0x33}));
}

TEST_F(BitmapTest, TwentyFourBitPixelsAreRGB)
{
    const unsigned char bits[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3};
    int id = 0;
    // rowBytes -1 takes rows as packed, so 2 pixels x 3 bytes gives 6 bytes per row. 24-bit data
    // needs no table.
    ASSERT_EQ(NewBitmap(-1, 24, 2, 2, nullptr, bits, nullptr, &id), 0);
    const engine::BitmapData *b = engine::FindBitmap(id);
    EXPECT_EQ(b->Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(b->Pixel(1, 0), 0x00FF00u);
    EXPECT_EQ(b->Pixel(1, 1), 0x010203u);
    EXPECT_EQ(Rendered(id), std::vector<unsigned char>(bits, bits + 12));

    // The table and mask pointers start non-null so the checks below show that AllocBitmapData
    // sets them to null for a bitmap that has neither.
    int *allocTable = reinterpret_cast<int *>(1);
    unsigned char *allocBits = nullptr;
    unsigned char *allocMask = reinterpret_cast<unsigned char *>(1);
    // AllocBitmapData sizes and allocates the bits buffer. The caller owns it and releases it with
    // std::free.
    ASSERT_EQ(AllocBitmapData(id, &allocTable, &allocBits, &allocMask), 0);
    EXPECT_EQ(allocTable, nullptr);
    EXPECT_EQ(allocMask, nullptr);
    ASSERT_NE(allocBits, nullptr);
    ASSERT_EQ(GetBitmapData(id, nullptr, nullptr, nullptr, nullptr, allocTable, allocBits,
                            allocMask), 0);
    EXPECT_EQ(std::vector<unsigned char>(allocBits, allocBits + 12),
              std::vector<unsigned char>(bits, bits + 12));
    std::free(allocBits);
}

TEST_F(BitmapTest, SetBitmapDataUpdatesInPlace)
{
    const unsigned char grey[] = {1, 2, 3, 1};
    int id = 0;
    ASSERT_EQ(NewBitmap(-1, 8, 2, 2, table.data(), grey, nullptr, &id), 0);

    // New pixels, same table (none given).
    const unsigned char other[] = {3, 3, 2, 2};
    // A null table keeps the table the bitmap already has, so index 3 still maps to 0x778899.
    ASSERT_EQ(SetBitmapData(id, -1, 8, nullptr, other, nullptr), 0);
    EXPECT_EQ(engine::FindBitmap(id)->Pixel(0, 0), 0x778899u);

    // To 24 bits.
    const unsigned char rgb[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    // The depth can change in place. 24-bit data carries no table, so the old one is no longer
    // used.
    ASSERT_EQ(SetBitmapData(id, -1, 24, nullptr, rgb, nullptr), 0);
    EXPECT_EQ(engine::FindBitmap(id)->depth, 24);
    EXPECT_EQ(Rendered(id), std::vector<unsigned char>(rgb, rgb + 12));

    // Back to 8 bits needs a table; a refused update changes nothing.
    EXPECT_LT(SetBitmapData(id, -1, 8, nullptr, grey, nullptr), 0);
    EXPECT_LT(SetBitmapData(id, 5, 24, nullptr, rgb, nullptr), 0);   // row shorter than 6
    // 16 bits is not an accepted depth.
    EXPECT_LT(SetBitmapData(id, -1, 16, nullptr, rgb, nullptr), 0);
    // After all three refusals the bitmap still holds the 24-bit data set before them.
    EXPECT_EQ(Rendered(id), std::vector<unsigned char>(rgb, rgb + 12));
    std::vector<int> red(256, 0xFF0000);
    // Every entry of the new table is red, so any index in grey renders as 0xFF0000.
    ASSERT_EQ(SetBitmapData(id, -1, 8, red.data(), grey, nullptr), 0);
    EXPECT_EQ(engine::FindBitmap(id)->Pixel(1, 1), 0xFF0000u);
}

// UpdateBitmapPixels hands out the 8-bit index bytes for writing in place. A successful call
// discards what BitmapWords built from the old pixels, while a refused call leaves the bitmap and
// those words untouched.
TEST_F(BitmapTest, PixelsUpdatedInPlaceReplaceTheOldOnesAndWhatWasMadeOfThem)
{
    const unsigned char grey[] = {1, 2, 3, 1, 2, 3};
    int id = 0;
    ASSERT_EQ(NewBitmap(-1, 8, 3, 2, table.data(), grey, nullptr, &id), 0);
    ASSERT_EQ(engine::BitmapWords(id), nullptr);  // asked once
    // The first call reports nothing; after it, words exist for this bitmap. That gives the
    // refused updates below something they must not discard.
    ASSERT_NE(engine::BitmapWords(id), nullptr);
    // Refused: another size, an unknown bitmap, a 24-bit one; nothing changes.
    const unsigned char rgb[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 1, 1, 1, 2, 2, 2};
    int colour = 0;
    ASSERT_EQ(NewBitmap(-1, 24, 3, 2, nullptr, rgb, nullptr, &colour), 0);
    struct {
        int bitmap, width, height;
    } refused[] = {{id, 2, 3}, {id, 3, 1}, {id + colour + 7, 3, 2}, {colour, 3, 2}};
    std::vector<int> red(256, 0xFF0000);
    for (const auto &r : refused) {
        EXPECT_EQ(UpdateBitmapPixels(r.bitmap, r.width, r.height, red.data()), nullptr) << r.bitmap;
    }
    EXPECT_EQ(engine::FindBitmap(id)->Pixel(0, 0), 0x112233u);
    // The words built earlier survive all four refusals.
    EXPECT_NE(engine::BitmapWordsBytes(), 0u);
    EXPECT_EQ(Rendered(colour), std::vector<unsigned char>(rgb, rgb + 18));
    // Written in place with the table kept, then with a new one.
    unsigned char *pixels = UpdateBitmapPixels(id, 3, 2, nullptr);
    ASSERT_NE(pixels, nullptr);
    // A successful update discards the words built from the old pixels.
    EXPECT_EQ(engine::BitmapWordsBytes(), 0u);
    // A write through the pointer takes effect at once: index 3 makes pixel (0, 0) 0x778899.
    pixels[0] = 3;
    EXPECT_EQ(engine::FindBitmap(id)->Pixel(0, 0), 0x778899u);
    // A later call hands back the same buffer and installs the new table, so every pixel becomes
    // red.
    ASSERT_EQ(UpdateBitmapPixels(id, 3, 2, red.data()), pixels);
    EXPECT_EQ(engine::FindBitmap(id)->Pixel(2, 1), 0xFF0000u);
}

TEST_F(BitmapTest, BadBitmapsAreRefused)
{
    const unsigned char bits[16] = {};
    struct Case {
        int rowBytes, depth, width, height;
        bool table;
        const unsigned char *bits;
    } cases[] = {
        {-1, 16, 2, 2, true, bits},
        {-1, 8, 0, 2, true, bits},
        {-1, 8, 2, -1, true, bits},
        {1, 8, 2, 2, true, bits},
        {-2, 8, 2, 2, true, bits},
        {-1, 8, 2, 2, false, bits},
        {-1, 24, 2, 2, false, nullptr},
        {-1, 24, 50000, 50000, false, bits},   // more than an int can count
    };
    // The id starts at 77 so the checks show that a refused NewBitmap writes -1.
    for (const Case &c : cases) {
        int id = 77;
        // In order, the cases are: depth 16, zero width, negative height, a rowBytes of 1 shorter
        // than 2 pixels, rowBytes -2, 8-bit with no table, and null bits. The last, 50000 x 50000
        // x 3 bytes, is about 7.5e9 and overflows an int byte count.
        EXPECT_LT(NewBitmap(c.rowBytes, c.depth, c.width, c.height,
                            c.table ? table.data() : nullptr, c.bits, nullptr, &id), 0)
            << c.depth << " " << c.width << "x" << c.height;
        EXPECT_EQ(id, -1);
    }
    // A valid bitmap is still refused when there is nowhere to put its id.
    EXPECT_LT(NewBitmap(-1, 8, 1, 1, table.data(), bits, nullptr, nullptr), 0);
}

TEST_F(BitmapTest, DiscardedBitmapsAreStale)
{
    const unsigned char bits[3] = {1, 2, 3};
    int id = 0;
    ASSERT_EQ(NewBitmap(-1, 24, 1, 1, nullptr, bits, nullptr, &id), 0);
    ASSERT_EQ(DiscardBitmap(id), 0);
    unsigned char *block = nullptr;
    int size = 0;
    // The discarded id and the never-issued handles 0 and -1 are each rejected with
    // UIE_InvalidBitmap by every bitmap call.
    for (int handle : {id, 0, -1}) {
        EXPECT_EQ(DiscardBitmap(handle), UIE_InvalidBitmap);
        EXPECT_EQ(GetBitmapInfo(handle, nullptr, &size, nullptr), UIE_InvalidBitmap);
        EXPECT_EQ(GetBitmapData(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr), UIE_InvalidBitmap);
        EXPECT_EQ(SetBitmapData(handle, -1, 24, nullptr, bits, nullptr), UIE_InvalidBitmap);
        EXPECT_EQ(AllocBitmapData(handle, nullptr, &block, nullptr), UIE_InvalidBitmap);
        EXPECT_EQ(ClipboardPutBitmap(handle), UIE_InvalidBitmap);
        EXPECT_EQ(SaveBitmapToFile("/tmp/never-written.bmp", handle), UIE_InvalidBitmap);
        EXPECT_EQ(engine::FindBitmap(handle), nullptr);
    }
    int next = 0;
    ASSERT_EQ(NewBitmap(-1, 24, 1, 1, nullptr, bits, nullptr, &next), 0);
    EXPECT_NE(next, id);   // never reused
}

TEST_F(BitmapTest, ClipboardGetsThePicture)
{
    // This is a 2 x 2 bitmap of indices 1, 3 / 0, 2. The clipboard image must show the table
    // colours at the same positions.
    const unsigned char bits[] = {1, 3, 0, 2};
    int id = 0;
    ASSERT_EQ(NewBitmap(-1, 8, 2, 2, table.data(), bits, nullptr, &id), 0);
    ASSERT_EQ(ClipboardPutBitmap(id), 0);
    QImage image = QGuiApplication::clipboard()->image();
    ASSERT_EQ(image.size(), QSize(2, 2));
    // QImage pixels carry alpha in the top byte, which is masked off before comparing with
    // 0xRRGGBB.
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFFu, 0x112233u);
    EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFFu, 0x778899u);
    EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFFu, static_cast<unsigned>(table[0]));
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFFu, 0x445566u);
}

// ----- .bmp files -------------------------------------------------------------

std::vector<unsigned char> ReadFile(const std::string &path)
{
    // A file that cannot be opened yields an empty vector. FailedSaveLeavesNoFile relies on this.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Appends x little-endian, low byte first: 0x12345678 becomes 78 56 34 12.
void Append32(std::vector<unsigned char> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) {
        v.push_back(static_cast<unsigned char>(x >> (8 * i)));
    }
}

// File and information headers as the format defines them.
std::vector<unsigned char> Headers(uint32_t fileSize, uint32_t offset, int32_t w, int32_t h,
                                   uint16_t depth, uint32_t imageSize, uint32_t colours)
{
    // A 14-byte file header plus a 40-byte information header, 54 bytes in all. A positive height
    // marks rows stored bottom-up, with 1 plane, compression 0, and equal horizontal and vertical
    // resolution fields.
    std::vector<unsigned char> v = {'B', 'M'};
    Append32(v, fileSize);
    Append32(v, 0);
    Append32(v, offset);
    Append32(v, 40);
    Append32(v, static_cast<uint32_t>(w));
    Append32(v, static_cast<uint32_t>(h));
    v.push_back(1), v.push_back(0);
    v.push_back(static_cast<unsigned char>(depth)), v.push_back(0);
    Append32(v, 0);
    Append32(v, imageSize);
    Append32(v, 2835);
    Append32(v, 2835);
    Append32(v, colours);
    Append32(v, 0);
    return v;
}

// Each test gets its own temporary directory, removed with the fixture, so saved files never
// collide.
class BmpTest : public BitmapTest {
protected:
    QTemporaryDir dir;
    std::string Path(const char *name) const { return dir.path().toStdString() + "/" + name; }
};

TEST_F(BmpTest, EightBitFileHasThePaletteAndBottomUpPaddedRows)
{
    const unsigned char bits[] = {1, 2, 3, 3, 2, 1};   // 3 x 2
    int id = 0;
    ASSERT_EQ(NewBitmap(-1, 8, 3, 2, table.data(), bits, nullptr, &id), 0);
    std::string path = Path("plane.bmp");
    ASSERT_EQ(SaveBitmapToFile(path.c_str(), id), 0);

    // 256 palette entries of 4 bytes make 1024 bytes. Each 3-byte row is padded to 4, so the two
    // rows take 8 bytes, after the 54 header bytes.
    std::vector<unsigned char> expected = Headers(54 + 1024 + 8, 54 + 1024, 3, 2, 8, 8, 256);
    // Palette entries are stored blue, green, red, then a zero byte.
    for (int c : table) {
        expected.insert(expected.end(), {static_cast<unsigned char>(c),
                                         static_cast<unsigned char>(c >> 8),
                                         static_cast<unsigned char>(c >> 16), 0});
    }
    expected.insert(expected.end(), {3, 2, 1, 0, 1, 2, 3, 0});   // bottom row first
    EXPECT_EQ(ReadFile(path), expected);

    // An independent reader sees the same colours.
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // QImage reads top-down: row 0 is the first row given (index 1), and (2, 1) is the last pixel
    // of the second row (also index 1).
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFFu, 0x112233u);
    EXPECT_EQ(image.pixel(2, 1) & 0xFFFFFFu, 0x112233u);
}

TEST_F(BmpTest, TwentyFourBitFileStoresBlueGreenRed)
{
    const unsigned char bits[] = {255, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 255};   // 2 x 2
    int id = 0;
    ASSERT_EQ(NewBitmap(-1, 24, 2, 2, nullptr, bits, nullptr, &id), 0);
    std::string path = Path("rgb.bmp");
    ASSERT_EQ(SaveBitmapToFile(path.c_str(), id), 0);
    // Each 6-byte row is padded to 8, giving 16 bytes of pixels. There is no palette, so the
    // pixels start right after the 54 header bytes.
    std::vector<unsigned char> expected = Headers(54 + 16, 54, 2, 2, 24, 16, 0);
    expected.insert(expected.end(), {6, 5, 4, 255, 0, 0, 0, 0,      // bottom row, padded
                                     0, 0, 255, 3, 2, 1, 0, 0});
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(BmpTest, FailedSaveLeavesNoFile)
{
    const unsigned char bits[] = {1, 2, 3};
    int id = 0;
    ASSERT_EQ(NewBitmap(-1, 24, 1, 1, nullptr, bits, nullptr, &id), 0);
    // The subdirectory does not exist, so the save must fail.
    std::string path = Path("missing/plane.bmp");
    EXPECT_LT(SaveBitmapToFile(path.c_str(), id), 0);
    EXPECT_TRUE(ReadFile(path).empty());
    EXPECT_LT(SaveBitmapToFile(nullptr, id), 0);

    // Saving over a file replaces it whole.
    std::string existing = Path("old.bmp");
    // A longer file already occupies the name, to show that nothing of it survives.
    std::ofstream(existing) << std::string(1000, 'x');
    ASSERT_EQ(SaveBitmapToFile(existing.c_str(), id), 0);
    // One 3-byte pixel padded to 4 bytes follows the 54 header bytes.
    EXPECT_EQ(ReadFile(existing).size(), 54u + 4u);
    // Only old.bmp is left. The failed saves created nothing, and the replacement left no other
    // file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
