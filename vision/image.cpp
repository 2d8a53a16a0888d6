// Image objects: the table of references, layout, copies and casts, arrays,
// single pixels, geometry and colour planes.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "internal.h"
#include "calls.h"
#include "memavail.h"

namespace vision {

namespace {

// References are never reused: a stale one finds nothing.
std::unordered_map<IPIImageRef, std::unique_ptr<Image>> images;
// Starts at 1 and only ever increases, so 0 never names an image; Create reports 0 on failure and
// the colour-plane calls treat a 0 reference as "no image".
IPIImageRef nextRef = 1;

// Holds the last failing status recorded for each function name, while lastAnyError holds the most
// recent failure from any function.
std::map<std::string, int> lastErrors;
int lastAnyError = 0;

// Largest buffer of one image: far above any plane a microscope gives, and
// low enough that a corrupt size is refused before any allocation.
constexpr unsigned long long kMaxImageBytes = 1ull << 32;

// Rounds a line of width plus a border on each side up to a multiple of 8 pixels, using 64-bit
// arithmetic so that large values do not overflow; for example, width 11 with border 3 gives 17,
// which becomes 24, while width 10 with border 3 gives exactly 16.
int AlignedLine(int width, int border)
{
    const long long w = static_cast<long long>(width) + 2LL * border;
    return static_cast<int>((w + 7) / 8 * 8);
}

}  // namespace

// Returns 0 for any unknown type, and callers use that 0 as their type check.
int BytesPerPixel(int pixelType)
{
    switch (pixelType) {
    case IPI_PIXEL_U8: return 1;
    case IPI_PIXEL_I16: return 2;
    case IPI_PIXEL_SGL: return 4;
    case IPI_PIXEL_COMPLEX: return 8;
    case IPI_PIXEL_RGB32: return 4;
    default: return 0;
    }
}

// A disposed or never-issued reference gives nullptr.
Image *Find(IPIImageRef ref)
{
    auto it = images.find(ref);
    return it == images.end() ? nullptr : it->second.get();
}

// Sets out to nullptr when the lookup fails, so a caller can test either the status or the
// pointer.
Status Lookup(IPIImageRef ref, Image *&out)
{
    out = Find(ref);
    return out ? 0 : IPI_ERR_NOT_IMAGE;
}

// Only negative statuses are stored, so a later success does not clear an earlier error. A null
// function name still updates the overall error.
void RecordError(const char *function, Status status)
{
    if (status >= 0) return;
    lastAnyError = status;
    if (function) lastErrors[function] = status;
}

// A null or empty name asks for the most recent failure from any function, and a name that has
// never failed gives 0.
int LastError(const char *function)
{
    if (!function || !*function) return lastAnyError;
    auto it = lastErrors.find(function);
    return it == lastErrors.end() ? 0 : it->second;
}

// Checks run in a fixed order: size, then border, then type. The byte count is the aligned line
// times (height + 2*border) rows times bytes per pixel; for example, a 100x50 SGL image with
// border 3 needs 112 * 56 * 4 = 25088 bytes. The extra `beside` bytes are passed to sysmem::Fits
// together with the image.
Status CheckImageMemory(int type, int width, int height, int border, unsigned long long beside,
                        unsigned long long *imageBytes)
{
    if (width < 0 || height < 0 || width > IPI_MAX_SIZE || height > IPI_MAX_SIZE) return IPI_ERR_SIZE;
    if (border < 0 || border > IPI_MAX_BORDER) return IPI_ERR_BAD_BORDER;
    const int bpp = BytesPerPixel(type);
    if (bpp == 0) return IPI_ERR_BAD_TYPE;
    const unsigned long long rows = static_cast<unsigned long long>(height) + 2ull * border;
    const unsigned long long bytes = static_cast<unsigned long long>(AlignedLine(width, border)) * rows * bpp;
    if (bytes > kMaxImageBytes) return IPI_ERR_SIZE;
    // The size is reported even when the memory check then fails, so a caller can still see what
    // was asked for.
    if (imageBytes) *imageBytes = bytes;
    return sysmem::Fits(bytes + beside) ? 0 : IPI_ERR_NO_MEMORY;
}

namespace {

// Allocates a zeroed buffer for the layout; the image is unchanged on
// failure. A buffer larger than the memory the machine can still give is
// refused before allocating: the allocation itself would succeed, and the
// process be killed while the pages are filled.
Status Allocate(Image &img, int type, int width, int height, int border)
{
    unsigned long long bytes = 0;
    if (Status s = CheckImageMemory(type, width, height, border, 0, &bytes)) return s;
    // Always at least one byte, so that an empty image has a valid address.
    void *p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) return IPI_ERR_NO_MEMORY;
    // Every field is set only after the allocation has succeeded, so the image is not left
    // half-updated. Offset and calibration are not touched.
    img.data.reset(static_cast<uint8_t *>(p));
    img.bytes = static_cast<size_t>(bytes);
    img.type = type;
    img.width = width;
    img.height = height;
    img.border = border;
    img.pixelsPerLine = AlignedLine(width, border);
    return 0;
}

}  // namespace

// Takes one of three paths. If the layout is identical and pixels are to be kept, nothing changes.
// If the size and bytes per pixel match, only the type is relabelled in place: the old bits are
// kept, or zeroed when keepPixels is false. Otherwise a new zeroed buffer is allocated with the
// current border, and the old pixels are lost even when keepPixels is true.
Status Reshape(Image &img, int type, int width, int height, bool keepPixels)
{
    if (keepPixels && img.data && img.type == type && img.width == width && img.height == height)
        return 0;
    if (img.data && BytesPerPixel(type) == img.bpp() && img.width == width && img.height == height) {
        img.type = type;
        if (!keepPixels) std::memset(img.data.get(), 0, img.bytes);
        return 0;
    }
    return Allocate(img, type, width, height, img.border);
}

// Only the visible rows are copied into a fresh buffer of the new border. The old buffer is
// replaced only after that copy succeeds, so a failed allocation leaves the image as it was.
Status SetBorder(Image &img, int border)
{
    if (border == img.border) return 0;
    Image tmp;
    Status s = Allocate(tmp, img.type, img.width, img.height, border);
    if (s) return s;
    for (int y = 0; y < img.height; ++y)
        std::memcpy(tmp.row(y), img.row(y), static_cast<size_t>(img.width) * img.bpp());
    img.data = std::move(tmp.data);
    img.bytes = tmp.bytes;
    img.border = border;
    img.pixelsPerLine = tmp.pixelsPerLine;
    return 0;
}

// Copies row by row rather than as one block, because the two images may have different borders
// and so different line lengths. dst must already have src's size and bytes per pixel.
void CopyInto(const Image &src, Image &dst)
{
    for (int y = 0; y < src.height; ++y)
        std::memcpy(dst.row(y), src.row(y), static_cast<size_t>(src.width) * src.bpp());
}

// Copies the whole buffer at once, border included, because the copy is allocated with the same
// layout. On failure it returns nullptr and puts the reason in status.
std::unique_ptr<Image> Clone(const Image &img, Status &status)
{
    auto copy = std::make_unique<Image>();
    status = Allocate(*copy, img.type, img.width, img.height, img.border);
    if (status) return nullptr;
    std::memcpy(copy->data.get(), img.data.get(), img.bytes);
    copy->offset = img.offset;
    copy->calibration = img.calibration;
    return copy;
}

// Does nothing unless src is the destination itself and the call is about to change that
// destination's layout. In that case src is redirected to a snapshot owned by this object, so the
// object must outlive every read from src.
Status SourceCopy::take(const Image *&src, const Image &dst, bool layoutChanges)
{
    if (src != &dst || !layoutChanges) return 0;
    Status s = 0;
    copy_ = Clone(*src, s);
    if (s) return s;
    src = copy_.get();
    return 0;
}

IPIRect ReachEdges(const Image &img, IPIRect rect)
{
    // Images may be wider or taller than IPI_FULL: a side of IPI_FULL still
    // reaches their edge.
    auto reach = [](int side, int start, int size) {
        if (side != IPI_FULL) return side;
        const long long toEdge = static_cast<long long>(size) - start;
        // A side of IPI_FULL becomes the distance from start to the image edge. The clamp keeps it
        // at or above IPI_FULL and within int range.
        return static_cast<int>(std::clamp<long long>(toEdge, IPI_FULL, std::numeric_limits<int>::max()));
    };
    rect.width = reach(rect.width, rect.left, img.width);
    rect.height = reach(rect.height, rect.top, img.height);
    return rect;
}

// Intersects the rectangle with the image, treating a negative width or height as zero, and
// computes the sums in 64 bits. For example, left -5 with width 20 on a 10-pixel-wide image gives
// left 0 and right min(10, 15) = 10, so w is 10. An empty result sets all four outputs to 0, which
// callers rely on to copy nothing.
bool ClipRect(const Image &img, IPIRect rect, int &x0, int &y0, int &w, int &h)
{
    rect = ReachEdges(img, rect);
    const long long left = std::max(0, rect.left), top = std::max(0, rect.top);
    const long long right = std::min<long long>(img.width, static_cast<long long>(rect.left) + std::max(0, rect.width));
    const long long bottom = std::min<long long>(img.height, static_cast<long long>(rect.top) + std::max(0, rect.height));
    if (left >= right || top >= bottom) {
        x0 = y0 = w = h = 0;
        return false;
    }
    x0 = static_cast<int>(left);
    y0 = static_cast<int>(top);
    w = static_cast<int>(right - left);
    h = static_cast<int>(bottom - top);
    return true;
}

// Returns the real part for complex pixels. For RGB32 it packs red into bits 16 to 23, green into
// bits 8 to 15 and blue into bits 0 to 7, so r=1, g=2, b=3 gives 66051.
double ScalarAt(const Image &img, int x, int y)
{
    switch (img.type) {
    case IPI_PIXEL_U8: return img.rowAs<uint8_t>(y)[x];
    case IPI_PIXEL_I16: return img.rowAs<int16_t>(y)[x];
    case IPI_PIXEL_SGL: return img.rowAs<float>(y)[x];
    case IPI_PIXEL_COMPLEX: return img.rowAs<IPIComplex>(y)[x].re;
    case IPI_PIXEL_RGB32: {
        const Rgb32 p = img.rowAs<Rgb32>(y)[x];
        return (p.r << 16) | (p.g << 8) | p.b;
    }
    default: return 0;
    }
}

// Complex pixels get v as their real part and 0 as their imaginary part. An unknown type writes
// nothing.
void StoreScalar(Image &img, int x, int y, double v)
{
    switch (img.type) {
    case IPI_PIXEL_U8: img.rowAs<uint8_t>(y)[x] = Convert<uint8_t>(v); break;
    case IPI_PIXEL_I16: img.rowAs<int16_t>(y)[x] = Convert<int16_t>(v); break;
    case IPI_PIXEL_SGL: img.rowAs<float>(y)[x] = static_cast<float>(v); break;
    case IPI_PIXEL_COMPLEX: img.rowAs<IPIComplex>(y)[x] = IPIComplex{static_cast<float>(v), 0.0f}; break;
    case IPI_PIXEL_RGB32: {
        // Only the low 24 bits are kept, and the fourth byte of the pixel is written as 0.
        const uint32_t c = Convert<uint32_t>(v) & 0xFFFFFFu;
        img.rowAs<Rgb32>(y)[x] = Rgb32{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
        break;
    }
    default: break;
    }
}

// ===========================================================================
// Calls

Status InitSys() { return 0; }

Status Create(IPIImageRef *ref, int pixelType, int border)
{
    // The output is cleared before any later check can fail, so a failed call always leaves 0 in
    // it.
    if (!ref) return IPI_ERR_ARGUMENT;
    *ref = 0;
    // Refuses a new image once the counter reaches its maximum, because references are never
    // reused.
    if (nextRef == std::numeric_limits<IPIImageRef>::max()) return IPI_ERR_NO_MEMORY;
    auto img = std::make_unique<Image>();
    // Creates a 0x0 image; Allocate still rejects a bad type or border here.
    Status s = Allocate(*img, pixelType, 0, 0, border);
    if (s) return s;
    const IPIImageRef r = nextRef++;
    images.emplace(r, std::move(img));
    *ref = r;
    return 0;
}

Status Dispose(IPIImageRef ref)
{
    // Erasing the entry destroys the image and its buffer. Because references are never reused,
    // later calls with this reference fail with IPI_ERR_NOT_IMAGE.
    return images.erase(ref) ? 0 : IPI_ERR_NOT_IMAGE;
}

Status GetImageInfo(IPIImageRef ref, IPIImageInfo *info)
{
    Image *img;
    // The reference is checked before info, so a bad image is reported even when info is null.
    if (Status s = Lookup(ref, img)) return s;
    if (!info) return IPI_ERR_ARGUMENT;
    info->width = img->width;
    info->height = img->height;
    info->pixelType = img->type;
    info->bytesPerPixel = img->bpp();
    info->border = img->border;
    info->pixelsPerLine = img->pixelsPerLine;
    // This address stays valid only until the buffer is next replaced, for example by a resize, a
    // border change, a copy into this image, or Dispose.
    info->firstPixel = img->row(0);
    info->offset = img->offset;
    info->calibration = img->calibration;
    return 0;
}

Status SetImageSize(IPIImageRef ref, int width, int height)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    return Reshape(*img, img->type, width, height);
}

Status SetImageOffset(IPIImageRef ref, IPIPoint offset)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    img->offset = offset;
    return 0;
}

Status SetImageCalibration(IPIImageRef ref, IPICalibration calibration)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    img->calibration = calibration;
    return 0;
}

Status Copy(IPIImageRef srcRef, IPIImageRef dstRef)
{
    Image *src, *dst;
    if (Status s = Lookup(srcRef, src)) return s;
    if (Status s = Lookup(dstRef, dst)) return s;
    // Copying an image onto itself changes nothing.
    if (src == dst) return 0;
    Status s = 0;
    auto copy = Clone(*src, s);
    if (s) return s;
    *dst = std::move(*copy);
    return 0;
}

namespace {

template <class D, class S>
void ConvertRows(const Image &src, Image &dst)
{
    for (int y = 0; y < src.height; ++y) {
        const S *in = src.rowAs<S>(y);
        D *out = dst.rowAs<D>(y);
        for (int x = 0; x < src.width; ++x) out[x] = Convert<D>(in[x]);
    }
}

}  // namespace

// When the types are the same, the pixels are copied into dst while dst keeps its own border. When
// they differ, both types are checked against the WithScalar dispatch before dst is touched, so an
// unsupported type leaves dst unchanged.
Status Cast(IPIImageRef srcRef, IPIImageRef dstRef, int pixelType)
{
    Image *srcImg, *dst;
    if (Status s = Lookup(srcRef, srcImg)) return s;
    if (Status s = Lookup(dstRef, dst)) return s;
    if (BytesPerPixel(pixelType) == 0) return IPI_ERR_BAD_TYPE;
    if (srcImg->type == pixelType) {
        if (srcImg == dst) return 0;
        if (Status s = Reshape(*dst, pixelType, srcImg->width, srcImg->height, true)) return s;
        CopyInto(*srcImg, *dst);
        return 0;
    }
    int check = WithScalar(srcImg->type, [](auto *) { return 0; });
    if (check == 0) check = WithScalar(pixelType, [](auto *) { return 0; });
    if (check) return check;
    const Image *src = srcImg;
    SourceCopy keep;
    // Casting an image onto itself always reads from a snapshot, since Reshape may relabel or
    // reallocate the buffer before the conversion runs.
    if (Status s = keep.take(src, *dst, true)) return s;
    if (Status s = Reshape(*dst, pixelType, src->width, src->height, true)) return s;
    return WithScalar(src->type, [&](auto *sp) {
        using S = std::remove_pointer_t<decltype(sp)>;
        return WithScalar(pixelType, [&](auto *dp) {
            using D = std::remove_pointer_t<decltype(dp)>;
            ConvertRows<D, S>(*src, *dst);
            return 0;
        });
    });
}

// ----- arrays ----------------------------------------------------------------

namespace {

// Copies a block of w pixels per row between an image row and an array row
// of element A. I16 images and unsigned-short arrays share their bits.
template <class P, class A>
inline void ToArrayRow(const P *in, A *out, int w)
{
    // An I16 image and an unsigned-short array copy raw bits, so a pixel of -1 becomes 65535
    // rather than being converted.
    if constexpr (std::is_same_v<P, A>) {
        std::memcpy(out, in, static_cast<size_t>(w) * sizeof(P));
    } else if constexpr (std::is_same_v<P, int16_t> && std::is_same_v<A, uint16_t>) {
        std::memcpy(out, in, static_cast<size_t>(w) * sizeof(P));
    } else {
        for (int x = 0; x < w; ++x) out[x] = Convert<A>(in[x]);
    }
}

template <class A, class P>
inline void FromArrayRow(const A *in, P *out, int w)
{
    if constexpr (std::is_same_v<P, A>) {
        std::memcpy(out, in, static_cast<size_t>(w) * sizeof(P));
    } else if constexpr (std::is_same_v<P, int16_t> && std::is_same_v<A, uint16_t>) {
        std::memcpy(out, in, static_cast<size_t>(w) * sizeof(P));
    } else {
        for (int x = 0; x < w; ++x) out[x] = Convert<P>(in[x]);
    }
}

}  // namespace

// The output is packed with w elements per row and no padding, so array must hold w*h elements of
// the array type. A rectangle entirely outside the image writes nothing and reports 0 columns and
// 0 rows. columns and rows may be null.
Status ImageToArray(IPIImageRef ref, IPIRect rect, int arrayType, void *array, int *columns, int *rows)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    if (!array) return IPI_ERR_ARGUMENT;
    int x0, y0, w, h;
    ClipRect(*img, rect, x0, y0, w, h);
    Status s = WithScalar(img->type, [&](auto *pp) {
        using P = std::remove_pointer_t<decltype(pp)>;
        return WithArrayType(arrayType, [&](auto *ap) {
            using A = std::remove_pointer_t<decltype(ap)>;
            A *out = static_cast<A *>(array);
            for (int y = 0; y < h; ++y)
                ToArrayRow<P, A>(img->rowAs<P>(y0 + y) + x0, out + static_cast<size_t>(y) * w, w);
            return 0;
        });
    });
    if (s) return s;
    if (columns) *columns = w;
    if (rows) *rows = h;
    return 0;
}

Status ArrayToImage(IPIImageRef ref, int arrayType, const void *array, int width, int height)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    // A null array is accepted only when there is nothing to read.
    if (!array && width > 0 && height > 0) return IPI_ERR_ARGUMENT;
    // Both types are validated before Reshape, so a bad type leaves the image's size and pixels
    // unchanged.
    if (Status s = WithArrayType(arrayType, [](auto *) { return 0; })) return s;
    if (Status s = WithScalar(img->type, [](auto *) { return 0; })) return s;
    if (Status s = Reshape(*img, img->type, width, height, true)) return s;
    return WithScalar(img->type, [&](auto *pp) {
        using P = std::remove_pointer_t<decltype(pp)>;
        return WithArrayType(arrayType, [&](auto *ap) {
            using A = std::remove_pointer_t<decltype(ap)>;
            const A *in = static_cast<const A *>(array);
            // The array is read as width elements per row with no padding; every visible pixel is
            // overwritten.
            for (int y = 0; y < height; ++y)
                FromArrayRow<A, P>(in + static_cast<size_t>(y) * width, img->rowAs<P>(y), width);
            return 0;
        });
    });
}

// Each pixel's 4 bytes are copied as they stand, so the array must already use the image's byte
// order for its channels.
Status ArrayToColorImage(IPIImageRef ref, const void *array, int width, int height)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    if (img->type != IPI_PIXEL_RGB32) return IPI_ERR_BAD_TYPE;
    if (!array && width > 0 && height > 0) return IPI_ERR_ARGUMENT;
    if (Status s = Reshape(*img, IPI_PIXEL_RGB32, width, height, true)) return s;
    const uint8_t *in = static_cast<const uint8_t *>(array);
    for (int y = 0; y < height; ++y)
        std::memcpy(img->row(y), in + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
    return 0;
}

// Direction 0 reads row `index`, giving width values; direction 1 reads column `index`, giving
// height values. values must hold that many elements, and count may be null.
Status GetRowCol(IPIImageRef ref, int direction, int index, int arrayType, void *values, int *count)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    if (!values || (direction != 0 && direction != 1)) return IPI_ERR_ARGUMENT;
    const int limit = direction == 0 ? img->height : img->width;
    if (index < 0 || index >= limit) return IPI_ERR_ARGUMENT;
    const int n = direction == 0 ? img->width : img->height;
    Status s = WithScalar(img->type, [&](auto *pp) {
        using P = std::remove_pointer_t<decltype(pp)>;
        return WithArrayType(arrayType, [&](auto *ap) {
            using A = std::remove_pointer_t<decltype(ap)>;
            A *out = static_cast<A *>(values);
            if (direction == 0) {
                ToArrayRow<P, A>(img->rowAs<P>(index), out, n);
            } else {
                // A column is read one element per row, because its pixels are one line length
                // apart in memory.
                for (int y = 0; y < n; ++y) ToArrayRow<P, A>(img->rowAs<P>(y) + index, out + y, 1);
            }
            return 0;
        });
    });
    if (s) return s;
    if (count) *count = n;
    return 0;
}

// ----- single pixels --------------------------------------------------------

Status GetPixelValue(IPIImageRef ref, int x, int y, float *value)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    if (!value) return IPI_ERR_ARGUMENT;
    if (x < 0 || y < 0 || x >= img->width || y >= img->height) return IPI_ERR_ARGUMENT;
    *value = static_cast<float>(ScalarAt(*img, x, y));
    return 0;
}

Status SetPixelValue(IPIImageRef ref, int x, int y, float value)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    if (x < 0 || y < 0 || x >= img->width || y >= img->height) return IPI_ERR_ARGUMENT;
    // The float value is widened to double and then converted to the pixel type by StoreScalar.
    StoreScalar(*img, x, y, value);
    return 0;
}

// ----- geometry ---------------------------------------------------------------

Status ImageToImage(IPIImageRef srcRef, IPIImageRef dstRef, IPIPoint offset)
{
    Image *srcImg, *dst;
    if (Status s = Lookup(srcRef, srcImg)) return s;
    if (Status s = Lookup(dstRef, dst)) return s;
    // dst is not resized; only the overlap of src, shifted by the offset, with dst is written.
    if (srcImg->type != dst->type) return IPI_ERR_BAD_TYPE;
    const Image *src = srcImg;
    SourceCopy keep;
    // When src and dst are the same image, the snapshot prevents the shifted rows from overlapping
    // the rows still to be read.
    if (Status s = keep.take(src, *dst, true)) return s;
    // The part of src that lands inside dst.
    const long long x0 = std::max<long long>(0, -static_cast<long long>(offset.x));
    const long long y0 = std::max<long long>(0, -static_cast<long long>(offset.y));
    const long long x1 = std::min<long long>(src->width, static_cast<long long>(dst->width) - offset.x);
    const long long y1 = std::min<long long>(src->height, static_cast<long long>(dst->height) - offset.y);
    // For example, a 10x10 src into an 8x8 dst at offset (-2, 3) gives x from 2 to 10 and y from 0
    // to 5. Those src pixels land in dst columns 0 to 7 and rows 3 to 7.
    if (x0 >= x1 || y0 >= y1) return 0;  // nothing of src lands inside dst
    const int bpp = src->bpp();
    for (long long y = y0; y < y1; ++y)
        std::memcpy(dst->row(static_cast<int>(y + offset.y)) + (x0 + offset.x) * bpp,
                    src->row(static_cast<int>(y)) + x0 * bpp, static_cast<size_t>(x1 - x0) * bpp);
    return 0;
}

Status Extract(IPIImageRef srcRef, IPIImageRef dstRef, int xStep, int yStep, IPIRect rect)
{
    Image *srcImg, *dst;
    if (Status s = Lookup(srcRef, srcImg)) return s;
    if (Status s = Lookup(dstRef, dst)) return s;
    if (xStep < 1 || yStep < 1) return IPI_ERR_ARGUMENT;
    const Image *src = srcImg;
    int x0, y0, w, h;
    ClipRect(*src, rect, x0, y0, w, h);
    // The output size rounds up, so the first pixel of the rectangle is always taken. For example,
    // w=10 with xStep 3 gives 4 columns, at x0, x0+3, x0+6 and x0+9. An empty rectangle gives a
    // 0x0 destination.
    const int outW = (w + xStep - 1) / xStep, outH = (h + yStep - 1) / yStep;
    SourceCopy keep;
    // The snapshot must be taken before Reshape, because dst may be src itself.
    if (Status s = keep.take(src, *dst, true)) return s;
    if (Status s = Reshape(*dst, src->type, outW, outH, true)) return s;
    const int bpp = src->bpp();
    for (int y = 0; y < outH; ++y) {
        const uint8_t *in = src->row(y0 + y * yStep) + static_cast<size_t>(x0) * bpp;
        uint8_t *out = dst->row(y);
        if (xStep == 1) {
            std::memcpy(out, in, static_cast<size_t>(outW) * bpp);
        } else {
            for (int x = 0; x < outW; ++x)
                std::memcpy(out + static_cast<size_t>(x) * bpp, in + static_cast<size_t>(x) * xStep * bpp, bpp);
        }
    }
    return 0;
}

// Type 0 reverses the order of the rows; type 1 reverses the pixels within each row. The
// destination takes src's type and size.
Status Symmetry(IPIImageRef srcRef, IPIImageRef dstRef, int type)
{
    Image *srcImg, *dst;
    if (Status s = Lookup(srcRef, srcImg)) return s;
    if (Status s = Lookup(dstRef, dst)) return s;
    if (type != 0 && type != 1) return IPI_ERR_ARGUMENT;
    const Image *src = srcImg;
    SourceCopy keep;
    if (Status s = keep.take(src, *dst, true)) return s;
    if (Status s = Reshape(*dst, src->type, src->width, src->height, true)) return s;
    const int bpp = src->bpp();
    const size_t rowBytes = static_cast<size_t>(src->width) * bpp;
    for (int y = 0; y < src->height; ++y) {
        if (type == 0) {
            std::memcpy(dst->row(y), src->row(src->height - 1 - y), rowBytes);
        } else {
            const uint8_t *in = src->row(y);
            uint8_t *out = dst->row(y);
            for (int x = 0; x < src->width; ++x)
                std::memcpy(out + static_cast<size_t>(x) * bpp,
                            in + static_cast<size_t>(src->width - 1 - x) * bpp, bpp);
        }
    }
    return 0;
}

// ----- colour planes ------------------------------------------------------------

Status ExtractColorPlanes(IPIImageRef rgbRef, IPIImageRef r, IPIImageRef g, IPIImageRef b, int colorMode)
{
    Image *rgbImg;
    if (Status s = Lookup(rgbRef, rgbImg)) return s;
    if (rgbImg->type != IPI_PIXEL_RGB32) return IPI_ERR_BAD_TYPE;
    // Only colour mode 0 is accepted. A plane reference of 0 is skipped, but any other reference
    // that does not resolve fails the whole call before any plane is written.
    if (colorMode != 0) return IPI_ERR_ARGUMENT;
    const IPIImageRef refs[3] = {r, g, b};
    Image *planes[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i)
        if (refs[i] && Lookup(refs[i], planes[i])) return IPI_ERR_NOT_IMAGE;
    const Image *rgb = rgbImg;
    SourceCopy keep;
    // A plane that is the RGB image itself is about to become U8, so the RGB pixels are read from
    // a snapshot. Once rgb points to that snapshot, a second such plane no longer matches and no
    // second copy is made.
    for (Image *p : planes)
        if (p == rgbImg)
            if (Status s = keep.take(rgb, *p, true)) return s;
    for (int i = 0; i < 3; ++i) {
        if (!planes[i]) continue;
        if (Status s = Reshape(*planes[i], IPI_PIXEL_U8, rgb->width, rgb->height, true)) return s;
        const int byte = 2 - i;  // red is byte 2, green 1, blue 0
        for (int y = 0; y < rgb->height; ++y) {
            const uint8_t *in = rgb->row(y) + byte;
            uint8_t *out = planes[i]->row(y);
            // Each RGB pixel is 4 bytes long, so the chosen channel is every fourth byte starting
            // at its own offset.
            for (int x = 0; x < rgb->width; ++x) out[x] = in[4 * x];
        }
    }
    return 0;
}

// A plane reference of 0 means that channel is kept from the image named by srcRef, which is
// looked up only in that case. All given planes must be U8 and the same size. The output size
// comes from the planes, or from src when no plane is given.
Status ReplaceColorPlanes(IPIImageRef dstRef, IPIImageRef srcRef, IPIImageRef r, IPIImageRef g,
                          IPIImageRef b, int colorMode)
{
    Image *dst;
    if (Status s = Lookup(dstRef, dst)) return s;
    if (colorMode != 0) return IPI_ERR_ARGUMENT;
    const IPIImageRef refs[3] = {r, g, b};
    Image *planes[3] = {nullptr, nullptr, nullptr};
    const Image *size = nullptr;
    bool keepsOne = false;
    for (int i = 0; i < 3; ++i) {
        if (!refs[i]) {
            keepsOne = true;
            continue;
        }
        if (Status s = Lookup(refs[i], planes[i])) return s;
        if (planes[i]->type != IPI_PIXEL_U8) return IPI_ERR_BAD_TYPE;
        if (size && !size->sameSize(*planes[i])) return IPI_ERR_SIZE_MISMATCH;
        size = planes[i];
    }
    Image *srcImg = nullptr;
    if (keepsOne) {
        if (Status s = Lookup(srcRef, srcImg)) return s;
        if (srcImg->type != IPI_PIXEL_RGB32) return IPI_ERR_BAD_TYPE;
        if (size && !size->sameSize(*srcImg)) return IPI_ERR_SIZE_MISMATCH;
        if (!size) size = srcImg;
    }
    // size is never null here: with no plane given, keepsOne is set and src supplies the size.
    const int w = size->width, h = size->height;
    // Sources that are the destination itself are read from copies when the
    // destination's layout changes.
    const bool layoutChanges = dst->type != IPI_PIXEL_RGB32 || dst->width != w || dst->height != h;
    SourceCopy keepSrc, keepPlane[3];
    const Image *src = srcImg;
    const Image *in[3] = {planes[0], planes[1], planes[2]};
    if (src)
        if (Status s = keepSrc.take(src, *dst, layoutChanges)) return s;
    for (int i = 0; i < 3; ++i)
        if (in[i])
            if (Status s = keepPlane[i].take(in[i], *dst, true)) return s;
    if (Status s = Reshape(*dst, IPI_PIXEL_RGB32, w, h, true)) return s;
    for (int y = 0; y < h; ++y) {
        Rgb32 *out = dst->rowAs<Rgb32>(y);
        const Rgb32 *keepRow = src ? src->rowAs<Rgb32>(y) : nullptr;
        const uint8_t *pr = in[0] ? in[0]->row(y) : nullptr;
        const uint8_t *pg = in[1] ? in[1]->row(y) : nullptr;
        const uint8_t *pb = in[2] ? in[2]->row(y) : nullptr;
        for (int x = 0; x < w; ++x) {
            // Without a source image, the pixel starts at zero; this case arises only when all
            // three planes are given, so every channel is then set.
            Rgb32 p = keepRow ? keepRow[x] : Rgb32{0, 0, 0, 0};
            if (pr) p.r = pr[x];
            if (pg) p.g = pg[x];
            if (pb) p.b = pb[x];
            out[x] = p;
        }
    }
    return 0;
}

}  // namespace vision
