// JPEG files over libjpeg (6b interface).
//
// libjpeg reports errors through its error manager's error_exit, which must
// not return. Ours prints the message and longjmps back to the call that
// owns the libjpeg object. The functions that set the recovery point keep
// only plain C data in their frame (nothing with a destructor is skipped by
// the jump), and every local they change after setjmp and use on the
// failure path is volatile.
#include "jpg.h"

#include "memavail.h"
#include "userint.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg's standard error manager with a recovery point.
struct RecoveringErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
    void (*standardEmitMessage)(j_common_ptr cinfo, int msgLevel);
};

// libjpeg only warns when a file ends before its end marker, or the coded
// data end before the picture does (and makes up whatever is missing); here
// such a file is a failure.
void EmitMessage(j_common_ptr cinfo, int msgLevel)
{
    if (msgLevel < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF ||
                         cinfo->err->msg_code == JWRN_HIT_MARKER)) {
        Jpg_ErrorExit(cinfo);
    }
    reinterpret_cast<RecoveringErrorManager *>(cinfo->err)->standardEmitMessage(cinfo, msgLevel);
}

void UseRecoveringErrorManager(jpeg_common_struct *cinfo, RecoveringErrorManager *err)
{
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = Jpg_ErrorExit;
    err->standardEmitMessage = err->pub.emit_message;
    err->pub.emit_message = EmitMessage;
}

// Converts a 32-bit buffer in place to packed 24-bit pixels and gives the
// new row length (3/4 of the old); 1, with nothing changed, when the pixel
// count does not fit an int.
int PackRGB32(unsigned char *data, int width, int height, int *rowBytes)
{
    long long pixels = static_cast<long long>(width) * height;
    if (pixels > INT_MAX) {
        return 1;
    }
    Jpg_CopyRGB32to24(data, data, static_cast<int>(pixels));
    *rowBytes = static_cast<int>(static_cast<long long>(*rowBytes) * 3 / 4);
    return 0;
}

// Sets the picture up and compresses it; 0, or 1 for a depth the module
// does not write. Library errors leave through the error manager.
int WriteRows(jpeg_compress_struct *cinfo, unsigned char *data, int rowBytes, int bitsPerPixel,
              int width, int height, int quality)
{
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    switch (bitsPerPixel) {
    case 8:
        cinfo->input_components = 1;
        cinfo->in_color_space = JCS_GRAYSCALE;
        break;
    case 24:
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_RGB;
        break;
    case 32:
        if (PackRGB32(data, width, height, &rowBytes) != 0) {
            return 1;
        }
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_RGB;
        break;
    default:
        return 1;
    }
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = data + static_cast<std::ptrdiff_t>(cinfo->next_scanline) * rowBytes;
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return 0;
}

// Compresses the buffer into the open file; 0 or 1.
int Compress(std::FILE *file, unsigned char *data, int rowBytes, int bitsPerPixel, int width,
             int height, int quality)
{
    jpeg_compress_struct cinfo;
    RecoveringErrorManager err;
    UseRecoveringErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &err);
    if (setjmp(err.recovery)) {
        jpeg_destroy_compress(&cinfo);
        return 1;
    }
    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    jpeg_stdio_dest(&cinfo, file);
    int result = WriteRows(&cinfo, data, rowBytes, bitsPerPixel, width, height, quality);
    jpeg_destroy_compress(&cinfo);
    return result;
}

struct Decoded {
    unsigned char *pixels;
    int rowBytes;
    int bitsPerPixel;
    int width;
    int height;
};

// Coefficient memory libjpeg may take (progressive and multi-scan files
// keep every block's coefficients: 128 bytes per block and component) for a
// file of fileBytes: the least coded data describe a block in one bit.
long CoefficientMemoryLimit(long long fileBytes)
{
    constexpr long long kFloor = 64LL << 20;
    const long long limit = kFloor + 1024 * std::max(fileBytes, 0LL);
    return static_cast<long>(std::min<long long>(limit, LONG_MAX));
}

// Whether the coded data ended (at a marker that is not a restart marker)
// more than a few block rows before the picture did. Huffman-coded data
// that end early are reported by libjpeg (JWRN_HIT_MARKER); arithmetic-coded
// data pass silently, with the rest of the picture made up. Rows are decoded
// up to two block rows ahead of the rows handed out.
bool CodedDataEndedEarly(const jpeg_decompress_struct &cinfo)
{
    const int marker = cinfo.unread_marker;
    if (marker == 0 || (marker >= 0xD0 && marker <= 0xD7) || jpeg_input_complete(
            const_cast<j_decompress_ptr>(&cinfo))) {
        return false;
    }
    const long long blockRows = static_cast<long long>(cinfo.max_v_samp_factor) *
                                cinfo.min_DCT_scaled_size;
    return static_cast<long long>(cinfo.output_height) - cinfo.output_scanline > 3 * blockRows;
}

// Decodes the open file (of fileBytes) into a new block; 0 or 1 (nothing
// allocated). The block grows with the rows decoded, so that a header whose
// picture the file cannot fill costs no more than what is read.
int Decompress(std::FILE *file, long long fileBytes, Decoded *out)
{
    jpeg_decompress_struct cinfo;
    RecoveringErrorManager err;
    unsigned char *volatile pixels = nullptr;
    UseRecoveringErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &err);
    if (setjmp(err.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(pixels);
        return 1;
    }
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    cinfo.mem->max_memory_to_use = CoefficientMemoryLimit(fileBytes);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_calc_output_dimensions(&cinfo);

    // The caller's block holds 3 bytes per pixel, and every size handed back
    // is an int: refuse what does not fit before anything is allocated.
    const int components = cinfo.output_components;
    const std::uint64_t width = cinfo.output_width;
    const std::uint64_t height = cinfo.output_height;
    const std::uint64_t blockBytes = 3 * width * height;
    if ((components != 1 && components != 3) || blockBytes > INT_MAX) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
    // The block must fit in the memory available, and libjpeg's own buffers
    // in what is left beside it; else libjpeg's out-of-memory error. Its
    // buffers of a whole picture (coefficients kept from scan to scan) are
    // all it bounds by max_memory_to_use; a file of one scan has none, and
    // the memory figure need not be read for them.
    if (!jpeg_has_multiple_scans(&cinfo)) {
        if (!sysmem::Fits(blockBytes + rowBytes)) {
            ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
        }
    } else {
        const std::uint64_t available = sysmem::AvailableBytes();
        if (blockBytes + rowBytes > available) {
            ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
        }
        // (0 would mean no limit at all)
        const std::uint64_t left = std::max<std::uint64_t>(available - blockBytes - rowBytes, 1);
        cinfo.mem->max_memory_to_use = static_cast<long>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(cinfo.mem->max_memory_to_use), left));
    }

    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                JPOOL_IMAGE, static_cast<JDIMENSION>(rowBytes), 1);
    std::size_t capacity = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t line = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) {
            continue;
        }
        if (CodedDataEndedEarly(cinfo)) {
            WARNMS(&cinfo, JWRN_HIT_MARKER);
        }
        const std::size_t needed = (line + 1) * rowBytes;
        if (needed > capacity) {
            const std::size_t grown = std::min<std::size_t>(
                std::max<std::size_t>(2 * capacity, std::size_t(1) << 20), blockBytes);
            void *larger = std::realloc(pixels, std::max(grown, needed));
            if (!larger) {
                jpeg_destroy_decompress(&cinfo);
                std::free(pixels);
                return 1;
            }
            pixels = static_cast<unsigned char *>(larger);
            capacity = std::max(grown, needed);
        }
        std::memcpy(pixels + line * rowBytes, row[0], rowBytes);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    // The block handed over holds 3 bytes per pixel whatever the rows use.
    void *whole = std::realloc(pixels, blockBytes > 0 ? static_cast<std::size_t>(blockBytes) : 1);
    if (!whole) {
        std::free(pixels);
        return 1;
    }
    out->pixels = static_cast<unsigned char *>(whole);
    out->rowBytes = static_cast<int>(rowBytes);
    out->bitsPerPixel = components * 8;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    return 0;
}

}  // namespace

void Jpg_ErrorExit(jpeg_common_struct *cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<RecoveringErrorManager *>(cinfo->err)->recovery, 1);
}

int Jpg_SaveBitmapToFile(unsigned char *data, int rowBytes, int bitsPerPixel, int width,
                         int height, char *fileName, int quality)
{
    std::FILE *file = fileName ? std::fopen(fileName, "wb") : nullptr;
    if (!file) {
        std::fprintf(stderr, "can't open %s\n", fileName ? fileName : "");
        return 1;
    }
    int result = Compress(file, data, rowBytes, bitsPerPixel, width, height, quality);
    // A write error the library did not see (the last buffer is flushed here)
    // is a failure too.
    if (std::fclose(file) != 0) {
        result = 1;
    }
    return result;
}

int Jpg_ReadBitmapFromFile(int *bitmap, unsigned char **data, int *rowBytes, int *bitsPerPixel,
                           int *width, int *height, char *fileName)
{
    std::FILE *file = std::fopen(fileName, "rb");
    if (!file) {
        std::fprintf(stderr, "can't open %s\n", fileName);
        return 1;
    }
    Decoded image{};
    long long fileBytes = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        fileBytes = std::ftell(file);
        std::rewind(file);
    }
    int failed = Decompress(file, fileBytes, &image);
    std::fclose(file);
    if (failed) {
        return 1;
    }

    int result = 0;
    if (bitmap) {
        if (image.bitsPerPixel > 8) {
            image.bitsPerPixel = 24;
            image.rowBytes = image.width * 3;
            result = NewBitmap(image.rowBytes, 24, image.width, image.height, nullptr,
                               image.pixels, nullptr, bitmap) < 0;
        } else {
            int greyTable[256];
            for (int i = 0; i < 256; ++i) {
                greyTable[i] = i * 0x010101;
            }
            result = NewBitmap(image.rowBytes, 8, image.width, image.height, greyTable,
                               image.pixels, nullptr, bitmap) < 0;
        }
    }
    *data = image.pixels;
    *rowBytes = image.rowBytes;
    *bitsPerPixel = image.bitsPerPixel;
    *width = image.width;
    *height = image.height;
    return result;
}

void Jpg_CopyRGB32to24(unsigned char *destination, unsigned char *source, int pixelCount)
{
    for (std::size_t i = 0; i < static_cast<std::size_t>(pixelCount > 0 ? pixelCount : 0); ++i) {
        unsigned char blue = source[4 * i];
        unsigned char green = source[4 * i + 1];
        unsigned char red = source[4 * i + 2];
        destination[3 * i] = red;
        destination[3 * i + 1] = green;
        destination[3 * i + 2] = blue;
    }
}

void Jpg_CopyRGBtoGray(unsigned char *grey, unsigned char *pixels, int pixelCount,
                       int pixelBytes)
{
    for (std::ptrdiff_t i = 0; i < pixelCount; ++i) {
        grey[i] = pixels[1 + i * pixelBytes];
    }
}

int Jpg_SavePanelControlToFile(int panel, int control, char *fileName, int quality)
{
    int bitmap = 0;
    int captured = control == 0
                       ? GetPanelDisplayBitmap(panel, 0, MakeRect(0, 0, -1, -1), &bitmap)
                       : GetCtrlDisplayBitmap(panel, control, 0, &bitmap);
    if (captured < 0) {
        return 1;
    }
    int *colourTable = nullptr;
    unsigned char *bits = nullptr;
    unsigned char *mask = nullptr;
    int rowBytes = 0, depth = 0, width = 0, height = 0;
    int result;
    if (AllocBitmapData(bitmap, &colourTable, &bits, &mask) < 0
        || GetBitmapData(bitmap, &rowBytes, &depth, &width, &height, colourTable, bits, mask) < 0) {
        result = 1;
    } else if (colourTable || depth < 16) {
        MessagePopup("PNG Error",
                     "SaveAsJpeg can handle only 16/24 or 32 bits colors.\n"
                     "Change you color setting with [Control Panel][Display][Settings][Colors]\n"
                     "Sorry...");
        result = 1;
    } else if (mask) {
        MessagePopup("PNG Error", "SaveAsJpeg can handle only unmasked 24-bits bitmaps.\nSorry...");
        result = 1;
    } else {
        result = 0;
        if (depth == 32) {
            result = PackRGB32(bits, width, height, &rowBytes);
            depth = 24;
        }
        if (result == 0) {
            result = Jpg_SaveBitmapToFile(bits, rowBytes, depth, width, height, fileName, quality);
        }
    }
    std::free(colourTable);
    std::free(bits);
    std::free(mask);
    DiscardBitmap(bitmap);
    return result;
}

int Jpg_ReadControlFromFile(int panel, int control, int imageIndex, char *fileName)
{
    int bitmap = 0;
    unsigned char *data = nullptr;
    int rowBytes = 0, bitsPerPixel = 0, width = 0, height = 0;
    if (Jpg_ReadBitmapFromFile(&bitmap, &data, &rowBytes, &bitsPerPixel, &width, &height,
                               fileName) != 0) {
        // A bitmap that could not be made leaves the block to us.
        std::free(data);
        return 1;
    }
    int shown = SetCtrlBitmap(panel, control, imageIndex, bitmap);
    DiscardBitmap(bitmap);
    std::free(data);
    return shown < 0 ? 1 : 0;
}
