// Internal to the engine layer: the bitmap store shared by bitmaps and
// canvas drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct BitmapData {
    int width = 0;
    int height = 0;
    int depth = 0;                 // 8 or 24, as created
    std::vector<uint8_t> bits;     // packed rows: width*depth/8 bytes each
    std::vector<int> colorTable;   // 256 entries for depth 8, 0x00RRGGBB
    // Pixel (x, y) as 0x00RRGGBB.
    uint32_t Pixel(int x, int y) const;
};

// nullptr when the id is not a live bitmap.
const BitmapData *FindBitmap(int bitmapId);
// Registers a new bitmap and returns its id (> 0).
int AddBitmap(BitmapData data);

// The bitmap's pixels as 0xFFRRGGBB words in packed rows (8-bit pixels
// already through their colour table), made when the same pixels are asked
// for a second time (a bitmap drawn once, as while playing through a data
// set, is drawn from its own pixels without the cost of a copy) and kept
// until the bitmap's data is set again or it is discarded. The expansions kept
// share a memory budget; when a new one needs room, those used least
// recently go first. nullptr when the id is not a live bitmap, when its
// expansion alone is larger than the budget, or when memory runs out:
// callers then read the bitmap itself.
const uint32_t *BitmapWords(int bitmapId);
// The budget, in bytes (tests lower it; a reset restores the default).
void SetBitmapWordsBudget(size_t bytes);
// Bytes held by the expansions kept.
size_t BitmapWordsBytes();

// How a canvas draws an 8-bit bitmap: Table, straight from its indexes
// through its colour table, 64 pixels at a time with byte permutes (needs
// AVX-512 VBMI; 8-bit bitmaps then get no 32-bit expansion), or Plain, from
// the expansion or pixel by pixel. Both give the same picture; 24-bit
// bitmaps are always drawn the plain way.
enum class DrawKernel { Plain, Table };
// The fastest kernel this processor runs.
DrawKernel BestDrawKernel();
// Draws with `kernel` from now on (Table falls back to Plain where the
// processor lacks it); returns the kernel used before.
DrawKernel UseDrawKernel(DrawKernel kernel);

}  // namespace engine
