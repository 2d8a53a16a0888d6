// Bitmaps: 8-bit pixels indexing a 256-entry colour table, or 24-bit R, G,
// B pixels. The store keeps them as created; what is handed back to the
// caller is the rendered picture (24-bit R, G, B).
#include "userint.h"
#include "toolbox.h"
#include "internal/bitmaps.h"
#include "internal/services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <new>

namespace engine {
namespace {

// Room for the 32-bit expansions of sixteen 2048 x 2048 planes.
constexpr size_t kDefaultWordsBudget = size_t{256} << 20;

// Cached 32-bit form of one bitmap's pixels, each word 0xFFRRGGBB; count is width times height,
// and lastUse holds the store's use counter at the last hand-out, so the smallest value is the
// least recently used.
struct Expansion {
    std::unique_ptr<uint32_t[]> words;  // not zeroed first: Expand writes every word
    size_t count = 0;
    uint64_t lastUse = 0;
};

// Holds all bitmaps by handle plus the cache of expansions; expansionBytes is the sum of every
// cached count times four and is kept in step by BitmapWords and DropExpansion, and uses only
// grows.
struct BitmapStore {
    std::map<int, BitmapData> bitmaps;
    int nextId = 1;
    std::map<int, Expansion> expansions;
    std::set<int> askedOnce;  // bitmaps whose words were asked for once since set
    size_t expansionBytes = 0;
    size_t budget = kDefaultWordsBudget;
    uint64_t uses = 0;
};

BitmapStore &Store()
{
    static BitmapStore store;
    return store;
}

BitmapData *FindMutable(int bitmapId)
{
    auto it = Store().bitmaps.find(bitmapId);
    return it == Store().bitmaps.end() ? nullptr : &it->second;
}

// Replaces the whole store, so every bitmap, expansion and mark goes and the budget returns to the
// default, while handles keep counting from where they were.
void ResetBitmaps()
{
    BitmapStore &s = Store();
    const int nextId = s.nextId;  // handles are never reused
    s = BitmapStore{};
    s.nextId = nextId;
}

// Runs during static initialisation, so the reset handler is in place before any bitmap is made.
const bool registered = (RegisterResetHandler(&ResetBitmaps), true);

size_t ExpansionBytes(const BitmapData &b)
{
    return static_cast<size_t>(b.width) * static_cast<size_t>(b.height) * sizeof(uint32_t);
}

// Also forgets the first-request mark, so after any change the next BitmapWords call for this
// bitmap again returns null once before building.
void DropExpansion(int bitmapId)
{
    BitmapStore &s = Store();
    s.askedOnce.erase(bitmapId);
    auto it = s.expansions.find(bitmapId);
    if (it != s.expansions.end()) {
        s.expansionBytes -= it->second.count * sizeof(uint32_t);
        s.expansions.erase(it);
    }
}

// Drops the expansions used least recently until `bytes` more fit the budget.
void MakeRoom(size_t bytes)
{
    BitmapStore &s = Store();
    // Stops when nothing is cached even if still over. Example: budget 64 MiB, 60 MiB held, 16 MiB
    // asked: oldest expansions go until at most 48 MiB remain.
    while (!s.expansions.empty() && s.expansionBytes + bytes > s.budget) {
        auto oldest = s.expansions.begin();
        // Linear scan for the smallest lastUse, once for each expansion dropped.
        for (auto it = s.expansions.begin(); it != s.expansions.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        DropExpansion(oldest->first);
    }
}

void Expand(const BitmapData &b, uint32_t *out)
{
    const size_t count = static_cast<size_t>(b.width) * static_cast<size_t>(b.height);
    if (b.depth == 8) {
        uint32_t table[256];
        for (int i = 0; i < 256; ++i) {
            // Colour-table entries are masked to their low 24 bits and given a full alpha byte, so
            // the table is built once rather than once per pixel.
            table[i] = 0xFF000000u | (static_cast<uint32_t>(b.colorTable[i]) & 0xFFFFFFu);
        }
        for (size_t i = 0; i < count; ++i) {
            out[i] = table[b.bits[i]];
        }
        return;
    }
    const uint8_t *p = b.bits.data();
    // 24-bit pixels are stored as R, G, B bytes, packed into 0xFFRRGGBB.
    for (size_t i = 0; i < count; ++i, p += 3) {
        out[i] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
}

}  // namespace

// Returns the cached words, or null for an unknown handle, a first request, an expansion larger
// than the whole budget, or a failed allocation. The pointer stays valid until a later call here
// evicts it, or SetBitmapData, UpdateBitmapPixels, DiscardBitmap, a budget change or a reset drops
// it.
const uint32_t *BitmapWords(int bitmapId)
{
    BitmapStore &s = Store();
    const BitmapData *b = FindMutable(bitmapId);
    if (!b) {
        return nullptr;
    }
    auto it = s.expansions.find(bitmapId);
    if (it == s.expansions.end()) {
        // Insert succeeds only on the first request since the bitmap was made or changed; that
        // call only marks it, so a bitmap asked for once never costs an expansion.
        if (s.askedOnce.insert(bitmapId).second) {
            return nullptr;
        }
        const size_t bytes = ExpansionBytes(*b);
        if (bytes > s.budget) {
            return nullptr;
        }
        // Evicting first keeps the total within budget once this expansion is added.
        MakeRoom(bytes);
        Expansion e;
        e.count = bytes / sizeof(uint32_t);
        e.words.reset(new (std::nothrow) uint32_t[e.count]);
        if (!e.words) {
            return nullptr;
        }
        Expand(*b, e.words.get());
        it = s.expansions.emplace(bitmapId, std::move(e)).first;
        s.expansionBytes += bytes;
    }
    // Every hand-out, cached or new, becomes the most recent use.
    it->second.lastUse = ++s.uses;
    return it->second.words.get();
}

void SetBitmapWordsBudget(size_t bytes)
{
    Store().budget = bytes;
    // Trims the cache to the new budget at once, not at the next request.
    MakeRoom(0);
}

size_t BitmapWordsBytes() { return Store().expansionBytes; }

// Returns 0x00RRGGBB without alpha; x must lie in 0 to width-1 and y in 0 to height-1.
uint32_t BitmapData::Pixel(int x, int y) const
{
    size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    if (depth == 8) {
        return static_cast<uint32_t>(colorTable[bits[i]]) & 0xFFFFFFu;
    }
    const uint8_t *p = &bits[i * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

const BitmapData *FindBitmap(int bitmapId) { return FindMutable(bitmapId); }

int AddBitmap(BitmapData data)
{
    BitmapStore &s = Store();
    int id = s.nextId++;
    s.bitmaps.emplace(id, std::move(data));
    return id;
}

}  // namespace engine

namespace {

using engine::BitmapData;

// Bytes of the rendered picture (24-bit rows, packed), or -1 when the
// bitmap would be too large to be handed back.
long long RenderedSize(long long width, long long height)
{
    if (width <= 0 || height <= 0 || width > INT_MAX / 3 || height > INT_MAX) {
        return -1;
    }
    long long size = width * height * 3;
    return size > INT_MAX ? -1 : size;
}

// Fills `data` (width and height set) with the caller's pixels: depth,
// bits and, for 8-bit, the colour table (`keepTable` when none is given).
// The pixels go into `reuse` (taken over) when it has their size, as when
// a bitmap is set again with pixels of the same depth.
int FillPixels(BitmapData &data, int bytesPerRow, int depth, const int *colorTable,
               const unsigned char *bits, const std::vector<int> *keepTable,
               std::vector<uint8_t> *reuse)
{
    if (depth != 8 && depth != 24) {
        return UIE_InvalidArgument;
    }
    if (!bits || RenderedSize(data.width, data.height) < 0) {
        return UIE_InvalidArgument;
    }
    // Packed row length. Example: width 10 at depth 24 gives 30; a bytesPerRow of 32 is read with
    // padding skipped, 29 is rejected, and -1 means rows are packed.
    size_t row = static_cast<size_t>(data.width) * static_cast<size_t>(depth / 8);
    if (bytesPerRow != -1 && (bytesPerRow < 0 || static_cast<size_t>(bytesPerRow) < row)) {
        return UIE_InvalidArgument;
    }
    size_t stride = bytesPerRow == -1 ? row : static_cast<size_t>(bytesPerRow);
    std::vector<int> table;
    if (depth == 8) {
        if (colorTable) {
            // A given table is read as exactly 256 entries.
            table.assign(colorTable, colorTable + 256);
        } else if (keepTable && keepTable->size() == 256) {
            table = *keepTable;
        } else {
            return UIE_InvalidArgument;
        }
    }
    std::vector<uint8_t> pixels;
    const size_t bytes = row * static_cast<size_t>(data.height);
    // Swapping happens only after every check has passed, so a rejected call leaves the caller's
    // old pixels intact.
    if (reuse && reuse->size() == bytes) {
        pixels.swap(*reuse);
    } else {
        try {
            pixels.resize(bytes);
        } catch (const std::bad_alloc &) {
            return UIE_OutOfMemory;
        }
    }
    for (int y = 0; y < data.height; ++y) {
        std::memcpy(pixels.data() + y * row, bits + y * stride, row);
    }
    data.depth = depth;
    data.bits = std::move(pixels);
    data.colorTable = std::move(table);
    return 0;
}

// The picture as packed 24-bit R, G, B rows.
void Render(const BitmapData &b, unsigned char *out)
{
    if (b.depth == 24) {
        std::memcpy(out, b.bits.data(), b.bits.size());
        return;
    }
    for (size_t i = 0; i < b.bits.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(b.colorTable[b.bits[i]]);
        out[3 * i] = static_cast<unsigned char>(c >> 16);
        out[3 * i + 1] = static_cast<unsigned char>(c >> 8);
        out[3 * i + 2] = static_cast<unsigned char>(c);
    }
}

int RenderedBytes(const BitmapData &b)
{
    return static_cast<int>(RenderedSize(b.width, b.height));
}

}  // namespace

int NewBitmap(int bytesPerRow, int pixelDepth, int width, int height, const int *colorTable,
              const unsigned char *bits, const unsigned char *, int *bitmapId)
{
    if (!bitmapId) {
        return UIE_InvalidArgument;
    }
    *bitmapId = -1;
    BitmapData data;
    data.width = width;
    data.height = height;
    int r = FillPixels(data, bytesPerRow, pixelDepth, colorTable, bits, nullptr, nullptr);
    if (r < 0) {
        return r;
    }
    *bitmapId = engine::AddBitmap(std::move(data));
    return 0;
}

// Width and height cannot change; an 8-bit bitmap keeps its colour table when none is passed, and
// the bitmap is replaced only after FillPixels succeeds.
int SetBitmapData(int bitmapId, int bytesPerRow, int pixelDepth, const int *colorTable,
                  const unsigned char *bits, const unsigned char *)
{
    BitmapData *b = engine::FindMutable(bitmapId);
    if (!b) {
        return UIE_InvalidBitmap;
    }
    BitmapData data;
    data.width = b->width;
    data.height = b->height;
    int r = FillPixels(data, bytesPerRow, pixelDepth, colorTable, bits,
                       b->depth == 8 ? &b->colorTable : nullptr, &b->bits);
    if (r < 0) {
        return r;
    }
    *b = std::move(data);
    engine::DropExpansion(bitmapId);
    return 0;
}

// Hands out the 8-bit pixel buffer, width times height bytes, for writing in place; width and
// height must match the bitmap exactly, and 24-bit bitmaps get null.
unsigned char *UpdateBitmapPixels(int bitmapId, int width, int height, const int *colorTable)
{
    BitmapData *b = engine::FindMutable(bitmapId);
    if (!b || b->depth != 8 || b->width != width || b->height != height) {
        return nullptr;
    }
    if (colorTable) {
        b->colorTable.assign(colorTable, colorTable + 256);
    }
    engine::DropExpansion(bitmapId);  // made from the pixels about to change
    return b->bits.data();
}

int GetBitmapInfo(int bitmapId, int *colorTableSize, int *bitsSize, int *maskSize)
{
    const BitmapData *b = engine::FindBitmap(bitmapId);
    if (!b) {
        return UIE_InvalidBitmap;
    }
    // Sizes describe the rendered picture, which has neither table nor mask.
    if (colorTableSize) *colorTableSize = 0;
    if (bitsSize) *bitsSize = RenderedBytes(*b);
    if (maskSize) *maskSize = 0;
    return 0;
}

int GetBitmapData(int bitmapId, int *bytesPerRow, int *pixelDepth, int *width, int *height,
                  int *, unsigned char *bits, unsigned char *)
{
    const BitmapData *b = engine::FindBitmap(bitmapId);
    if (!b) {
        return UIE_InvalidBitmap;
    }
    // Always reported as packed 24-bit, whatever depth is stored; bits must hold width times 3
    // times height bytes.
    if (bytesPerRow) *bytesPerRow = b->width * 3;
    if (pixelDepth) *pixelDepth = 24;
    if (width) *width = b->width;
    if (height) *height = b->height;
    if (bits) {
        Render(*b, bits);
    }
    return 0;
}

int AllocBitmapData(int bitmapId, int **colorTable, unsigned char **bits, unsigned char **mask)
{
    const BitmapData *b = engine::FindBitmap(bitmapId);
    if (!b) {
        return UIE_InvalidBitmap;
    }
    if (colorTable) *colorTable = nullptr;
    if (mask) *mask = nullptr;
    if (bits) {
        *bits = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(RenderedBytes(*b))));
        if (!*bits) {
            return UIE_OutOfMemory;
        }
    }
    return 0;
}

int DiscardBitmap(int bitmapId)
{
    engine::DropExpansion(bitmapId);
    // The handle is not given out again after erasure.
    return engine::Store().bitmaps.erase(bitmapId) ? 0 : UIE_InvalidBitmap;
}

int ClipboardPutBitmap(int bitmapId)
{
    const BitmapData *b = engine::FindBitmap(bitmapId);
    if (!b) {
        return UIE_InvalidBitmap;
    }
    // The clipboard needs a running Qt application object.
    if (!qApp) {
        return UIE_NotInitialized;
    }
    QImage image(b->width, b->height, QImage::Format_RGB888);
    if (image.isNull()) {
        return UIE_OutOfMemory;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(RenderedBytes(*b)));
    Render(*b, rgb.data());
    // QImage pads each scan line to four bytes, so the packed render is copied row by row rather
    // than in one block.
    size_t row = static_cast<size_t>(b->width) * 3;
    for (int y = 0; y < b->height; ++y) {
        std::memcpy(image.scanLine(y), rgb.data() + y * row, row);
    }
    QGuiApplication::clipboard()->setImage(image);
    return 0;
}
