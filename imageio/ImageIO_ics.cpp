// Image-file library: ICS files and arrays.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include <libics_ll.h>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "daa.h"
#include "memavail.h"
#include "userint.h"
#include "utility.h"

using namespace imageio;

namespace {

// ----- messages ------------------------------------------------------------

const char kOpenError[] = "Error opening file.";
// The three %d take the x, y and z sizes after Clamp. TooLarge sizes its buffer from this text
// plus room for three numbers, so any other format passed to it must be no longer than this one.
const char kReadTooLarge[] =
    "TWN_readImageStackFromICSFile\nExtremely large stack.\nPossibly a corrupt file.\n"
    "x %d\ny %d\nz %d\nAborting file read.";
const char kReadNotSupported[] = "TWN_readDaaFromICSFile\nImage format not supported by CVI.";
const char kReadMemory[] = "TWN_readImageStackFromICSFile\nMemory allocation error.";
const char kReadData[] = "TWN_readImageStackFromICSFile\nError reading image data.";
const char kReadClose[] = "TWN_readImageStackFromICSFile\nError closing ICS file.";
const char kInfoNotSupported[] = "TWN_getICSFileInfo\nImage format not supported by CVI.";
const char kInfoClose[] = "TWN_getICSFileInfo\nError closing ICS file.";
const char kInfoTooLarge[] =
    "TWN_getICSFileInfo\nExtremely large stack.\nPossibly a corrupt file.\n"
    "x %d\ny %d\nz %d\nAborting file read.";
const char kWriteTooManyDims[] =
    "The maximum number of image dimensions has been exeeded.\nThe data will be truncated.";
const char kWriteNotSupported[] =
    "TWN_writeDaaToICSFile\nImage format not supported by ICS.\nHint: Convert colour images to "
    "a stack of three images.";
const char kWriteOpen[] = "TWN_writeDaaToICSFile\nThere was an error opening the ICS file.";
const char kWriteFailed[] =
    "TWN_writeDaaToICSFile\nThere was an error writing the ICS file.\nNot enough space on disk?";
const char kWrongDims[] =
    "The ICS image that you are trying to load does not contain the number of dimensions "
    "expected by this applications.\nThe image will not be loaded.";
const char kNoLabels[] =
    "The requested image does not contain appropiate ICS History entires to ensure correct "
    "display and processing.\nThe image will be loaded, but formatting may be incorrect.";

// Shows the text under the error title. Every failure below reports through this or a warning
// popup before returning its negative code, except a user's cancel, which returns -17 silently.
void Error(const char *text)
{
    MessagePopup(kErrorTitle, text);
}

// Saturates instead of wrapping, so a size_t can be printed with %d or stored in an int dims
// entry. For example, a size of 3,000,000,000 comes out as 2147483647.
int Clamp(size_t value)
{
    return value > size_t(INT_MAX) ? INT_MAX : int(value);
}

// The size message, with x, y and z of the file.
void TooLarge(const size_t dims[], const char *format = kReadTooLarge)
{
    // Twelve characters per number hold "-2147483648" and one more. snprintf truncates rather than
    // writing past the buffer.
    char text[sizeof kReadTooLarge + 3 * 12];
    std::snprintf(text, sizeof text, format, Clamp(dims[0]), Clamp(dims[1]),
                  Clamp(dims[2]));
    Error(text);
}

// ----- layout --------------------------------------------------------------

// A file's layout as libics reports it, dims padded with 1 up to ICS_MAXDIM.
struct Layout {
    Ics_DataType type = Ics_unknown;
    int nDims = 0;
    // Every entry is set. Those from nDims on hold 1, so a product over all ICS_MAXDIM entries
    // equals the product over the real ones.
    size_t dims[ICS_MAXDIM];
    // SIZE_MAX when the product of element size and dims overflows size_t. It then matches no real
    // count and exceeds INT_MAX.
    size_t dataBytes = 0;
};

// Sets every size to 1 before asking libics, then sets those past the reported count to 1 again,
// whatever libics left there. A failed call or a count outside 0..ICS_MAXDIM gives false with the
// layout only partly filled. On success dataBytes is derived last, from the final dims.
bool GetLayout(const IcsFile &file, Layout &layout)
{
    for (size_t &d : layout.dims) {
        d = 1;
    }
    if (IcsGetLayout(file.get(), &layout.type, &layout.nDims, layout.dims) != IcsErr_Ok ||
        layout.nDims < 0 || layout.nDims > ICS_MAXDIM) {
        return false;
    }
    for (int k = layout.nDims; k < ICS_MAXDIM; ++k) {
        layout.dims[k] = 1;
    }
    layout.dataBytes = DataBytesOfSizes(layout.type, layout.nDims, layout.dims);
    return true;
}

// ----- element conversion --------------------------------------------------

// Truncation toward zero to a 32-bit integer; NaN and values outside the
// range give 0x80000000, as the processor's own conversion does.
int32_t Truncate32(double v)
{
    // Written as a negated range test so that NaN fails it too. The bounds lie one past the int32
    // range on each side, so -2147483648.9 truncates to INT32_MIN and 2147483647.9 truncates to
    // INT32_MAX.
    if (!(v > -2147483649.0 && v < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// Converts one element for ConvertRange. The branch is chosen at compile time from the destination
// and source types.
template <typename D, typename S>
D Convert(S v)
{
    // Example: int32 300 to uint8 goes through long long 300 and keeps the low 8 bits, giving 44.
    // int16 -1 to uint16 gives 65535.
    if constexpr (std::is_integral_v<D> && std::is_integral_v<S>) {
        // The low bits of the sign- or zero-extended value.
        return static_cast<D>(static_cast<std::make_unsigned_t<D>>(static_cast<long long>(v)));
    } else if constexpr (std::is_integral_v<D>) {
        // A floating value first becomes a 32-bit pattern, and narrower integer types keep its low
        // bits. Example: 300.7 to int8 truncates to 300 and keeps 44. -5.0 to uint8 gives the bits
        // 0xFFFFFFFB and so 251.
        const double x = static_cast<double>(v);
        uint32_t bits;
        if constexpr (std::is_signed_v<D>) {
            bits = static_cast<uint32_t>(Truncate32(x));
        } else if (x < 2147483648.0) {
            bits = static_cast<uint32_t>(Truncate32(x));
        } else {
            // Unsigned values of 2^31 and above are shifted down by 2^31, truncated, and the top
            // bit is added back, so 3000000000.0 stays 3000000000u. At 2^32 or beyond, the inner
            // truncation gives 0x80000000 and the sum wraps to 0.
            bits = static_cast<uint32_t>(Truncate32(x - 2147483648.0)) + 0x80000000u;
        }
        return static_cast<D>(static_cast<std::make_unsigned_t<D>>(bits));
    } else if constexpr (std::is_same_v<D, float> && std::is_same_v<S, double>) {
        // Rounds to nearest; beyond the largest float by half a step or
        // more, the value is infinite, as in IEEE arithmetic.
        constexpr double kMax = std::numeric_limits<float>::max();
        // The last float step below infinity is 2^104, so half of it (2^103) is the rounding
        // threshold. Finite values past FLT_MAX go through this branch because casting an
        // out-of-range double to float is undefined in C++.
        constexpr double kInfinite = kMax + 0x1p103;
        if (std::isfinite(v) && std::fabs(v) > kMax) {
            const float big = std::fabs(v) >= kInfinite ? std::numeric_limits<float>::infinity()
                                                        : std::numeric_limits<float>::max();
            return v < 0 ? -big : big;
        }
        // In-range values, NaN and infinities convert directly and keep their kind.
        return static_cast<float>(v);
    } else {
        // Integer to floating and float to double use a plain cast, which rounds where the target
        // lacks the precision.
        return static_cast<D>(v);
    }
}

using Converter = void (*)(void *dest, const void *src, long long from, long long to);

// from and to are element indices, not bytes. Element i of dest receives the converted element i
// of src. memcpy loads and stores each value, so neither buffer needs the alignment of S or D.
template <typename D, typename S>
void ConvertRange(void *dest, const void *src, long long from, long long to)
{
    auto *d = static_cast<unsigned char *>(dest);
    const auto *s = static_cast<const unsigned char *>(src);
    for (long long i = from; i < to; ++i) {
        S value;
        std::memcpy(&value, s + i * long(sizeof(S)), sizeof(S));
        const D result = Convert<D, S>(value);
        std::memcpy(d + i * long(sizeof(D)), &result, sizeof(D));
    }
}

// Equal types need no per-element work, so the whole range is one memcpy. from == to copies
// nothing.
template <typename T>
void CopyRange(void *dest, const void *src, long long from, long long to)
{
    std::memcpy(static_cast<unsigned char *>(dest) + from * long(sizeof(T)),
                static_cast<const unsigned char *>(src) + from * long(sizeof(T)),
                size_t(to - from) * sizeof(T));
}

// Calls f with a value of the C type of an element type code; false for
// codes that are not numeric element types.
template <typename F>
bool WithType(int cviType, F f)
{
    // The callback receives a zero value only so that its type can be deduced.
    switch (cviType) {
    case VAL_CHAR: f(int8_t()); return true;
    case VAL_INTEGER: f(int32_t()); return true;
    case VAL_SHORT_INTEGER: f(int16_t()); return true;
    case VAL_FLOAT: f(float()); return true;
    case VAL_DOUBLE: f(double()); return true;
    case VAL_UNSIGNED_SHORT_INTEGER: f(uint16_t()); return true;
    case VAL_UNSIGNED_INTEGER: f(uint32_t()); return true;
    case VAL_UNSIGNED_CHAR: f(uint8_t()); return true;
    default: return false;
    }
}

// The nested dispatch instantiates a function for each of the 64 type pairs and returns the one
// for this pair. It returns nullptr when either code is not one of the eight, and
// CopyAndConvertIcsDataToDaa then converts nothing.
Converter PickConverter(int destType, int srcType)
{
    Converter converter = nullptr;
    WithType(destType, [&](auto d) {
        WithType(srcType, [&](auto s) {
            using D = decltype(d);
            using S = decltype(s);
            if constexpr (std::is_same_v<D, S>) {
                converter = &CopyRange<D>;
            } else {
                converter = &ConvertRange<D, S>;
            }
        });
    });
    return converter;
}

// ----- reading -------------------------------------------------------------

// Data are read in pieces of this many bytes (a multiple of every element
// size), so that a large file shows its progress and can be cancelled.
constexpr size_t kReadPiece = size_t(4) << 20;

// A cancel is kept apart from a failed read so the caller can return -17 without the read-error
// message.
enum class PieceRead { kDone, kFailed, kCancelled };

// Reads bytes of an open file's data into dest, piece by piece; between
// pieces reports the share read as a percentage from `from` to `to`, and
// stops when cancelled(percent) says so.
template <typename Cancelled>
PieceRead ReadInPieces(IcsData &data, void *dest, size_t bytes, int from, int to,
                       Cancelled cancelled)
{
    auto *out = static_cast<unsigned char *>(dest);
    for (size_t done = 0; done < bytes;) {
        // No check is made before the first piece. Example of the percentage: from 50 to 80, with
        // 4 MiB of 16 MiB done, reports 50 + int(30 * 0.25) = 57.
        if (done > 0 && cancelled(from + int((to - from) * (double(done) / double(bytes))))) {
            return PieceRead::kCancelled;
        }
        // The last piece is the remainder. For example, 10 MiB is read as 4, 4 and 2 MiB.
        const size_t piece = bytes - done < kReadPiece ? bytes - done : kReadPiece;
        if (!data.Read(out + done, piece)) {
            // dest is then only partly filled, and the caller abandons it.
            return PieceRead::kFailed;
        }
        done += piece;
    }
    // Zero bytes never enter the loop and count as done.
    return PieceRead::kDone;
}

// ----- writing -------------------------------------------------------------

}  // namespace

namespace imageio {

// Multiplies the libics element size by each of the first nDims sizes and returns SIZE_MAX on
// overflow. Example: 2-byte elements at 512 x 512 x 100 give 52,428,800. nDims 0 gives the element
// size alone.
size_t DataBytesOfSizes(Ics_DataType type, int nDims, const size_t dims[])
{
    size_t bytes = IcsGetDataTypeSize(type);
    for (int k = 0; k < nDims; ++k) {
        if (__builtin_mul_overflow(bytes, dims[k], &bytes)) {
            return SIZE_MAX;
        }
    }
    return bytes;
}

// The order names and labels the writer gives the dimensions.
const char *const kOrders[8][2] = {
    {"x", "x-position"}, {"y", "y-position"}, {"z", "z-position"}, {"t", "time"},
    {"p", "probe"},      {"w", "wavelength"}, {"T", "timelapse"},  {"c", "colour"},
};

// Sets the layout, then order names for each dimension from kOrders, so nDims must not exceed its
// 8 rows. gzip is used only when level is non-zero. Every entry of the history table is then
// added, and the first other libics error gives false.
bool DescribeFile(ICS *ics, Ics_DataType type, int nDims, const size_t dims[], int level)
{
    if (IcsSetLayout(ics, type, nDims, dims) != IcsErr_Ok) {
        return false;
    }
    for (int k = 0; k < nDims; ++k) {
        if (IcsSetOrder(ics, k, kOrders[k][0], kOrders[k][1]) != IcsErr_Ok) {
            return false;
        }
    }
    if (level != 0 && IcsSetCompression(ics, IcsCompr_gzip, level) != IcsErr_Ok) {
        return false;
    }
    for (int i = 0; i < noHistoryLines; ++i) {
        const HistoryLine &line = historyLine[i];
        const Ics_Error error = IcsAddHistory(ics, WholeHistoryKey(line).c_str(), line.value);
        // A record libics does not take (a line too long, a tab or line
        // break in the key) is left out; anything else is a failure.
        if (error != IcsErr_Ok && error != IcsErr_LineOverflow && error != IcsErr_IllParameter) {
            return false;
        }
    }
    return true;
}

}  // namespace imageio

namespace {


// The copy is truncated to MAX_PATHNAME_LEN bytes including the terminator, so dest must hold that
// many.
void CopyPath(char *dest, const char *source)
{
    std::snprintf(dest, MAX_PATHNAME_LEN, "%s", source);
}


}  // namespace

// ---------------------------------------------------------------------------

int TWN_getICSFileInfo(const char *path, int *nDims, int dims[8], int *cviType, int *nBytes)
{
    // Reports the file's size, element type and byte count without reading its data. It returns
    // -11 when the file cannot be opened or is too large, -15 for a type with no CVI code and -18
    // when closing fails. dims must hold ICS_MAX_READ_DIMS ints. The counts and sizes are already
    // written when the size check fails.
    IcsFile file;
    Layout layout;
    if (file.Open(path, "r") != IcsErr_Ok || !GetLayout(file, layout)) {
        Error(kOpenError);
        return -11;
    }
    // The true count; sizes beyond the eighth are not reported.
    *nDims = layout.nDims;
    for (int k = 0; k < layout.nDims && k < ICS_MAX_READ_DIMS; ++k) {
        // Clamp keeps a huge size from wrapping into a negative int.
        dims[k] = Clamp(layout.dims[k]);
    }
    // Data larger than an int counts (their byte count may have wrapped in
    // libics): a file this reader cannot open.
    if (layout.dataBytes > size_t(INT_MAX)) {
        TooLarge(layout.dims, kInfoTooLarge);
        return -11;
    }
    if (DataTypeICS2CVI(layout.type, cviType) != 0) {
        Error(kInfoNotSupported);
        return -15;
    }
    *nBytes = int(layout.dataBytes);
    if (file.Close() != IcsErr_Ok) {
        Error(kInfoClose);
        return -18;
    }
    return 0;
}

// Validates the header, builds an array block with daa and fills it, reading directly when the
// file's type equals cviType and otherwise through a buffer and conversion. It then installs the
// file's history table and hands the block to the caller, who frees it. It returns -1, -12 or -14
// for memory or read errors, -13 for sizes, -15 for the type, -17 for a cancel and -18 for close.
int TWN_readDaaFromICSFile(const char *path, void **top, void **block, int *nDims, int dims[8],
                           int cviType, int *nBytes)
{
    IcsFile file;
    Layout layout;
    // More than 8 dimensions: a file the readers cannot open.
    if (file.Open(path, "r") != IcsErr_Ok || !GetLayout(file, layout) || layout.nDims < 1 ||
        layout.nDims > ICS_MAX_READ_DIMS) {
        Error(kOpenError);
        return -11;
    }
    // All eight entries are checked. Those past nDims hold 1 and always pass.
    for (int k = 0; k < ICS_MAX_READ_DIMS; ++k) {
        if (layout.dims[k] > size_t(ICS_MAX_DIMENSION)) {
            TooLarge(layout.dims);
            return -13;
        }
    }
    int fileType = 0;
    if (DataTypeICS2CVI(layout.type, &fileType) != 0) {
        Error(kReadNotSupported);
        return -15;
    }
    const int n = layout.nDims;
    int reversed[ICS_MAX_READ_DIMS];
    // The array's index order is the reverse of the file's. For example, x=640, y=480, z=10
    // becomes {10, 480, 640}. Each size fits an int by the check above.
    for (int k = 0; k < n; ++k) {
        reversed[n - 1 - k] = int(layout.dims[k]);
    }

    // Sizes are settled before anything large is allocated: the data as the
    // header describes them must fit an array and be what libics will read.
    int error = 0;
    // das checks the array in the file's own element size. DAA_ERR_TOO_LARGE gets the size message
    // and -13; any other refusal gets the memory message and -1.
    const int fileElement = getPixelSizeForCviDatatype(fileType);
    if (das(fileElement, n, reversed, &error) < 0) {
        if (error == DAA_ERR_TOO_LARGE) {
            TooLarge(layout.dims);
            return -13;
        }
        Error(kReadMemory);
        return -1;
    }
    long long count = 1;  // fits an int, as das has accepted the dims
    for (int k = 0; k < n; ++k) {
        count *= reversed[k];
    }
    // The header's byte count must equal elements times element size. An overflowed SIZE_MAX never
    // matches.
    if (layout.dataBytes != size_t(count) * size_t(fileElement)) {
        TooLarge(layout.dims);
        return -13;
    }
    // This check comes before either large allocation, so a short data file costs no memory.
    if (!DataFileHolds(file.get(), layout.dataBytes)) {
        Error(kReadData);
        return -14;
    }
    const int element = getPixelSizeForCviDatatype(cviType);
    // The block size for the caller's element type. It differs from the file's bytes whenever the
    // types differ.
    const int blockBytes = das(element, n, reversed, &error);
    if (blockBytes < 0) {
        Error(kReadMemory);
        return -1;
    }

    // Whatever is still held is freed on every return. The success path clears newBlock.p so the
    // caller keeps the block, and the conversion path frees buffer early.
    struct FreeOnExit {
        void *p = nullptr;
        ~FreeOnExit() { std::free(p); }
    } newBlock, buffer;
    const int zeros[ICS_MAX_READ_DIMS] = {};
    void *newTop = nullptr;

    if (fileType == cviType) {
        ProgressDialog dialog("Loading data");
        // A cancel also resets the wait cursor. Every cancel returns -17 with no message.
        auto cancelled = [&](int percent) {
            if (!dialog.Cancelled(percent)) {
                return false;
            }
            SetWaitCursor(0);
            return true;
        };
        if (cancelled(20)) {
            return -17;
        }
        // The block is allocated only if sysmem reports room for it. A failure closes the dialog
        // before the memory message.
        newBlock.p = sysmem::Fits(uint64_t(blockBytes)) ? AllocateBlock(size_t(blockBytes)) : nullptr;
        if (!newBlock.p) {
            dialog.Close();
            Error(kReadMemory);
            return -1;
        }
        // newTop is what the caller receives as top.
        newTop = daa(element, n, reversed, zeros, &error, newBlock.p, nullptr);
        if (cancelled(50)) {
            return -17;
        }
        // Straight into the array's elements: the block starts with them.
        IcsData data(file.get());
        // The data fill 50 to 80 percent of the dialog, read in 4 MiB pieces.
        const PieceRead read = ReadInPieces(data, newBlock.p, layout.dataBytes, 50, 80,
                                            cancelled);
        if (read == PieceRead::kCancelled) {
            return -17;
        }
        if (read == PieceRead::kFailed) {
            dialog.Close();
            Error(kReadData);
            return -14;
        }
        if (cancelled(80)) {
            return -17;
        }
        // The last report's answer is ignored, since the data are all read.
        dialog.Cancelled(100);
    } else {
        // The file's data, then the array beside them: each must fit in the
        // memory available when it is taken (the data are read by then).
        buffer.p = sysmem::Fits(layout.dataBytes) ? std::malloc(layout.dataBytes > 0 ? layout.dataBytes : 1)
                                                  : nullptr;
        // This allocation failure returns -12, unlike the block allocation, which returns -1.
        if (!buffer.p) {
            Error(kReadMemory);
            return -12;
        }
        IcsData data(file.get());
        // One read of all the bytes, with no progress or cancel.
        if (!data.Read(buffer.p, layout.dataBytes)) {
            Error(kReadData);
            return -14;
        }
        newBlock.p = sysmem::Fits(uint64_t(blockBytes)) ? AllocateBlock(size_t(blockBytes)) : nullptr;
        if (!newBlock.p) {
            Error(kReadMemory);
            return -1;
        }
        newTop = daa(element, n, reversed, zeros, &error, newBlock.p, nullptr);
        // Any nonzero result, including a cancel in the conversion's own dialog, becomes -1 here.
        if (CopyAndConvertIcsDataToDaa(newBlock.p, buffer.p, int(count), cviType, fileType) != 0) {
            return -1;
        }
        // The raw data are freed before the history is read, so the two copies coexist no longer
        // than needed.
        std::free(buffer.p);
        buffer.p = nullptr;
    }

    HistoryLine *lines = nullptr;
    int lineCount = 0;
    // lines is allocated by ReadIcsHistory. It is freed here only if closing fails, and otherwise
    // passed on without being freed.
    if (!ReadIcsHistory(file.get(), &lines, &lineCount)) {
        Error(kReadMemory);
        return -1;
    }
    if (file.Close() != IcsErr_Ok) {
        std::free(lines);
        Error(kReadClose);
        return -18;
    }
    InstallHistoryTable(lines, lineCount);
    // dims is written only when nDims is given. All eight entries are copied, those past n being
    // 1.
    if (nDims) {
        *nDims = n;
        for (int k = 0; k < ICS_MAX_READ_DIMS; ++k) {
            dims[k] = int(layout.dims[k]);
        }
    }
    *top = newTop;
    *block = newBlock.p;
    // Cleared so FreeOnExit leaves the handed-out block alone.
    newBlock.p = nullptr;
    *nBytes = int(count) * element;
    return 0;
}

// Checks that the sizes describe exactly nBytes, builds the file under a staged name, sets layout,
// order, compression and history, and puts the file in place only after it is complete. It returns
// -15 for an unsupported type, -12 when the file cannot be opened and -17 for bad arguments, write
// failures or a cancel.
int TWN_writeDaaToICSFile(const char *path, const void *data, int nBytes, int cviType, int nDims,
                          const int dims[], int level)
{
    if (nDims > ICS_MAX_READ_DIMS) {
        MessagePopup(kWarningTitle, kWriteTooManyDims);
    }
    int icsType = 0;
    if (DataTypeCVI2ICS(cviType, &icsType) != 0) {
        Error(kWriteNotSupported);
        return -15;
    }
    // The layout must describe exactly the bytes given. Beyond 8
    // dimensions, only the first 8 are written (the data of the first index
    // of the others).
    const int e = getPixelSizeForCviDatatype(cviType);
    const int written = nDims < ICS_MAX_READ_DIMS ? nDims : ICS_MAX_READ_DIMS;
    size_t sizes[ICS_MAX_READ_DIMS];
    long long all = e;
    long long writtenBytes = e;
    // Null pointers, no dimensions or a size below 1 leave sound false and end in the write-failed
    // message.
    bool sound = path && data && dims && nDims >= 1;
    for (int k = 0; sound && k < nDims; ++k) {
        sound = dims[k] >= 1;
        if (sound) {
            // all saturates at LLONG_MAX so overflow cannot wrap into a false match with nBytes.
            // Example: 4-byte elements at 100 x 200 require nBytes = 80000.
            all = all > LLONG_MAX / dims[k] ? LLONG_MAX : all * dims[k];
        }
        if (sound && k < written) {
            sizes[k] = size_t(dims[k]);
            // Once all equals nBytes, no step saturated, so writtenBytes is at most nBytes and
            // cannot overflow.
            writtenBytes *= dims[k];
        }
    }
    if (!sound || all != nBytes) {
        Error(kWriteFailed);
        return -17;
    }

    ProgressDialog dialog("Saving data");
    StagedFile staged(IcsFileName(path).c_str(), ".ics");
    IcsFile file;  // closed before the staged file is cleared away
    // "w2" writes an ICS version 2 file, with header and data in one file.
    if (!staged.Path() || file.Open(staged.Path(), "w2") != IcsErr_Ok) {
        dialog.Close();
        Error(kWriteOpen);
        return -12;
    }
    if (dialog.Cancelled(20)) {
        return -17;
    }
    // Only the written count of dims is passed, which keeps DescribeFile within its eight order
    // names.
    if (!DescribeFile(file.get(), Ics_DataType(icsType), written, sizes, level)) {
        dialog.Close();
        Error(kWriteFailed);
        return -17;
    }
    // Nothing is handed over before this point, so that a cancel here does
    // not write the data only to throw them away.
    if (dialog.Cancelled(80)) {
        SetWaitCursor(0);
        return -17;
    }
    // libics is given the caller's pointer, so data must stay valid until Close, which writes the
    // file.
    if (IcsSetData(file.get(), data, size_t(writtenBytes)) != IcsErr_Ok ||
        file.Close() != IcsErr_Ok) {
        dialog.Close();
        Error(kWriteFailed);
        return -17;
    }
    // The file is complete but not yet in place: a cancel still leaves the
    // folder as it was.
    if (dialog.Cancelled(80)) {
        return -17;
    }
    // A failed commit also returns -17, and the target path was never replaced by a partial file.
    if (!staged.Commit()) {
        dialog.Close();
        Error(kWriteFailed);
        return -17;
    }
    dialog.Cancelled(100);
    return 0;
}

// Checks the sizes, asks for a file name and a compression level, and writes. On success the
// chosen path is copied into path, which must then hold MAX_PATHNAME_LEN bytes. It returns -1 for
// bad sizes or more than INT_MAX bytes, -6 when no file is chosen, and otherwise the writer's
// result.
int TWN_saveIcsStackFromDaa(const void *data, int cviType, int nDims, const int dims[],
                            char *path)
{
    if (nDims < 1 || !dims) {
        return -1;
    }
    // Checked after each factor so the product stays within long long. Example: 4-byte elements at
    // 2048 x 2048 x 600 would be 10,066,329,600 bytes, and the loop stops with -1 once the product
    // passes INT_MAX.
    long long bytes = getPixelSizeForCviDatatype(cviType);
    for (int k = 0; k < nDims; ++k) {
        if (dims[k] < 1) {
            return -1;
        }
        bytes *= dims[k];
        if (bytes > INT_MAX) {
            return -1;
        }
    }

    char directory[MAX_PATHNAME_LEN] = "";
    char spec[MAX_PATHNAME_LEN] = "*.ics";
    if (path) {
        char file[MAX_FILENAME_LEN] = "";
        SplitForDialog(path, directory, file);
        const char *dot = std::strrchr(file, '.');
        if (dot) {
            // A path ending in cells.tif offers cells*.ics. A name without a dot is offered as it
            // stands.
            std::snprintf(spec, sizeof spec, "%.*s*.ics", int(dot - file), file);
            std::snprintf(lastDataFileSpec, sizeof lastDataFileSpec, "%s", "*.ics");
        } else if (file[0] != '\0') {
            std::snprintf(spec, sizeof spec, "%s", file);
        }
    }
    char chosen[MAX_PATHNAME_LEN] = "";
    // Values below 1 mean no file was chosen.
    if (FileSelectPopup(directory, spec, "*.ics", "Save Image", VAL_SAVE_BUTTON, 0, 1, 1, 1,
                        chosen) < 1) {
        return -6;
    }
    const int level = AskICSCompressionLevel();
    const int result =
        TWN_writeDaaToICSFile(chosen, data, bytes < 0 ? 0 : int(bytes), cviType, nDims, dims,
                              level);
    if (path && result >= 0) {
        CopyPath(path, chosen);
    }
    return result;
}

// Picks a file (by dialog when there is no path or prompt is set), rejects a dimension count other
// than requiredNDims, and reads the data in cviType. When the file's "labels" history differs from
// wantedLabels, it reorders the data into a new block. It returns -2 when the dialog is cancelled,
// -1 for a count mismatch or a failed reorder, and otherwise the readers' codes.
int TWN_openIcsStackIntoDaa(char *path, int prompt, void **top, int *nBytes, int cviType,
                            int requiredNDims, int *nDims, int dims[], const char *wantedLabels,
                            void **block, HistoryLine *history)
{
    char chosen[MAX_PATHNAME_LEN] = "";
    if (!path || prompt) {
        char directory[MAX_PATHNAME_LEN] = "";
        char spec[MAX_PATHNAME_LEN];
        std::snprintf(spec, sizeof spec, "%s", lastDataFileSpec);
        if (path) {
            char file[MAX_FILENAME_LEN] = "";
            SplitForDialog(path, directory, file);
            if (file[0] != '\0') {
                std::snprintf(spec, sizeof spec, "%s", file);
            }
        }
        if (FileSelectPopup(directory, spec, "*.ics;", "Open Image", VAL_LOAD_BUTTON, 0, 1, 1, 1,
                            chosen) < 1) {
            return -2;
        }
    } else {
        CopyPath(chosen, path);
    }

    int fileDims[ICS_MAX_READ_DIMS];
    int n = 0, type = 0, bytes = 0;
    // Reading the header first rejects a wrong dimension count before any large allocation.
    int result = TWN_getICSFileInfo(chosen, &n, fileDims, &type, &bytes);
    if (result != 0) {
        return result;
    }
    // requiredNDims 0 accepts any count. The popup is shown only when prompt is set.
    if (requiredNDims != 0 && requiredNDims != n) {
        if (prompt) {
            MessagePopup(kWarningTitle, kWrongDims);
        }
        return -1;
    }
    void *readTop = nullptr;
    void *readBlock = nullptr;
    // n, fileDims and bytes are replaced by the read's values, bytes now counting elements of
    // cviType.
    result = TWN_readDaaFromICSFile(chosen, &readTop, &readBlock, &n, fileDims, cviType, &bytes);
    if (result != 0) {
        return result;
    }

    char fileLabels[sizeof(HistoryLine::value)];
    // The lookup uses the history table that the read has just installed. A negative result means
    // no labels, and the data are kept as read.
    if (TWN_GetICSHistoryInfoFromKey("labels", nullptr, 0, fileLabels) < 0) {
        if (prompt) {
            MessagePopup(kWarningTitle, kNoLabels);
        }
    } else if (wantedLabels && !EqualNoCase(wantedLabels, fileLabels)) {
        void *newTop = nullptr;
        void *newBlock = nullptr;
        int newDims[ICS_MAX_READ_DIMS];
        if (TWN_reformatDaaDataAndHistory(readBlock, bytes, cviType, n, fileDims, fileLabels,
                                          wantedLabels, &newTop, &newBlock, newDims,
                                          noHistoryLines, historyLine) != 0) {
            // On a failed reorder the read block is freed and nothing is handed to the caller.
            std::free(readBlock);
            return -1;
        }
        std::free(readBlock);
        readBlock = newBlock;
        readTop = newTop;
        // The dimension count stays n, and only the sizes take the new order.
        std::memcpy(fileDims, newDims, sizeof(int) * size_t(n));
    }

    // Copies out the table installed by the read or reordered above.
    if (history) {
        TWN_GetICSHistory(history);
    }
    if (path) {
        CopyPath(path, chosen);
    }
    *top = readTop;
    *nBytes = bytes;
    *nDims = n;
    // dims must hold at least n ints.
    std::memcpy(dims, fileDims, sizeof(int) * size_t(n));
    *block = readBlock;
    return 0;
}

// Converts count elements from srcType to destType at equal indices, in runs between progress
// points, giving about 40 reports. It returns -17 on a cancel, with dest filled only below the
// point reached, and 0 otherwise.
int CopyAndConvertIcsDataToDaa(void *dest, const void *src, int count, int destType, int srcType)
{
    const Converter convert = PickConverter(destType, srcType);
    ProgressDialog dialog("Loading data");
    LoopProgress progress(dialog, count, count / 40);
    for (long long i = 0; i < count;) {
        // A true answer from Reach means the user cancelled.
        if (progress.Reach(i)) {
            dialog.Close();
            SetWaitCursor(0);
            return -17;
        }
        const long long end = progress.NextPoint();  // the next report, or the end
        // An unknown type pair gives no converter, so dest is left as it was.
        if (convert) {
            convert(dest, src, i, end);
        }
        i = end;
    }
    dialog.Cancelled(100);
    dialog.Close();
    SetWaitCursor(0);
    return 0;
}
