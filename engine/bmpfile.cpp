// Writes a bitmap of the layer as a Windows .bmp file: 8-bit bitmaps as
// palettised files with their colour table, 24-bit ones as 24-bit files.
// The file is written under a temporary name and renamed when complete, by
// the program's replacing rules (replace.h), so a failed save leaves no
// partial file.
#include "toolbox.h"
#include "userint.h"
#include "internal/bitmaps.h"

#include "replace.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

void Put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}

}  // namespace

int SaveBitmapToFile(const char *fileName, int bitmapId)
{
    const engine::BitmapData *b = engine::FindBitmap(bitmapId);
    if (!b) {
        return UIE_InvalidBitmap;
    }
    if (!fileName || !fileName[0]) {
        return UIE_InvalidArgument;
    }
    const uint64_t bytesPerPixel = static_cast<uint64_t>(b->depth / 8);
    const uint64_t row = static_cast<uint64_t>(b->width) * bytesPerPixel;
    const uint64_t stride = (row + 3) & ~uint64_t(3);
    const uint64_t paletteBytes = b->depth == 8 ? 256 * 4 : 0;
    const uint64_t offset = 14 + 40 + paletteBytes;
    const uint64_t imageBytes = stride * static_cast<uint64_t>(b->height);
    const uint64_t fileBytes = offset + imageBytes;
    if (fileBytes > UINT32_MAX) {
        return UIE_InvalidArgument;   // beyond what the format can describe
    }

    std::vector<uint8_t> header;
    header.reserve(offset);
    header.push_back('B');
    header.push_back('M');
    Put32(header, static_cast<uint32_t>(fileBytes));
    Put32(header, 0);   // reserved
    Put32(header, static_cast<uint32_t>(offset));
    Put32(header, 40);  // information header size
    Put32(header, static_cast<uint32_t>(b->width));
    Put32(header, static_cast<uint32_t>(b->height));   // positive: rows bottom-up
    Put16(header, 1);   // planes
    Put16(header, static_cast<uint32_t>(b->depth));
    Put32(header, 0);   // no compression
    Put32(header, static_cast<uint32_t>(imageBytes));
    Put32(header, 2835);   // 72 dots per inch
    Put32(header, 2835);
    Put32(header, b->depth == 8 ? 256 : 0);   // colours used
    Put32(header, 0);   // all important
    if (b->depth == 8) {
        for (int entry : b->colorTable) {
            uint32_t c = static_cast<uint32_t>(entry);
            header.push_back(static_cast<uint8_t>(c));         // blue
            header.push_back(static_cast<uint8_t>(c >> 8));    // green
            header.push_back(static_cast<uint8_t>(c >> 16));   // red
            header.push_back(0);
        }
    }

    replacing::Replacement file;
    if (!file.Begin(fileName)) {
        return UIE_FileError;
    }
    // The rows go out in blocks of 64 KiB or one row, not one write per row:
    // a block this small comes from the heap's free memory, where a large
    // one would be mapped afresh, and faulted in, for every save.
    const uint64_t rowsPerBlock = std::max<uint64_t>(1, (uint64_t(64) << 10) / stride);
    std::vector<uint8_t> block = std::move(header);
    block.reserve(block.size() + static_cast<size_t>(std::min<uint64_t>(
                                     rowsPerBlock, static_cast<uint64_t>(b->height)) * stride));
    bool ok = true;
    for (int y = b->height - 1; ok && y >= 0; --y) {
        const uint8_t *src = b->bits.data() + static_cast<uint64_t>(y) * row;
        const size_t at = block.size();
        block.resize(at + stride, 0);
        uint8_t *line = block.data() + at;
        if (b->depth == 8) {
            std::copy(src, src + row, line);
        } else {
            for (uint64_t x = 0; x < row; x += 3) {   // R, G, B in memory; B, G, R on file
                line[x] = src[x + 2];
                line[x + 1] = src[x + 1];
                line[x + 2] = src[x];
            }
        }
        if (block.size() >= rowsPerBlock * stride) {
            ok = replacing::WriteAll(file.Descriptor(), block.data(), block.size());
            block.clear();
        }
    }
    if (ok && !block.empty()) {
        ok = replacing::WriteAll(file.Descriptor(), block.data(), block.size());
    }
    return ok && file.Commit() ? 0 : UIE_FileError;
}
