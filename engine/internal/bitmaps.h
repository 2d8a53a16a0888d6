// Internal to the engine layer: the bitmap store shared by bitmaps and
// canvas drawing.
#pragma once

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

}  // namespace engine
