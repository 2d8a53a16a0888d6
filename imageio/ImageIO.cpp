// Image-file library: element types, settings, file-name tests, the
// compression question, the free-space test and the progress dialogs.
#include "ImageIO.h"

#include <libics.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageIO_internal.h"
#include "ImageIO_stacks.h"
#include "toolbox.h"
#include "userint.h"
#include "utility.h"

namespace imageio {

// Process-wide settings that every function of the library reads; ResetLibraryState puts each of
// them back to the value it starts with here.
int useProgressBar = 1;
int defaultICSCompression = -1;
int ipi16bitAlwaysUnsigned = 0;
// The process-wide ICS history table: a contiguous array of noHistoryLines records.
HistoryLine *historyLine = nullptr;
int noHistoryLines = 0;
int reformatOrder[8] = {};
char lastDataFileSpec[MAX_FILENAME_LEN] = "*.avi";

const char *const kErrorTitle = "Error";
const char *const kWarningTitle = "Warning";

// Destroys the history table first, then restores every setting to its starting value, the stack
// settings included.
void ResetLibraryState()
{
    TWN_DestroyICSHistory();
    useProgressBar = 1;
    defaultICSCompression = -1;
    ipi16bitAlwaysUnsigned = 0;
    std::memset(reformatOrder, 0, sizeof reformatOrder);
    std::snprintf(lastDataFileSpec, sizeof lastDataFileSpec, "%s", "*.avi");
    ResetStackSettings();
}

namespace {

// One row of kTypes: the engine's type code, its element size in bytes and the matching libics
// type.
struct TypeEntry {
    int cviType;
    int size;
    Ics_DataType icsType;
};

// The eight element types of data arrays and their libics types.
constexpr TypeEntry kTypes[] = {
    {VAL_CHAR, 1, Ics_sint8},
    {VAL_INTEGER, 4, Ics_sint32},
    {VAL_SHORT_INTEGER, 2, Ics_sint16},
    {VAL_FLOAT, 4, Ics_real32},
    {VAL_DOUBLE, 8, Ics_real64},
    {VAL_UNSIGNED_SHORT_INTEGER, 2, Ics_uint16},
    {VAL_UNSIGNED_INTEGER, 4, Ics_uint32},
    {VAL_UNSIGNED_CHAR, 1, Ics_uint8},
};

// Linear search over the eight rows; nullptr for VAL_STRING and any unknown code.
const TypeEntry *FindCviType(int cviType)
{
    for (const TypeEntry &t : kTypes) {
        if (t.cviType == cviType) {
            return &t;
        }
    }
    return nullptr;
}

// Returns the first row whose libics type matches; each libics type appears once, so the match is
// unique.
const TypeEntry *FindIcsType(int icsType)
{
    for (const TypeEntry &t : kTypes) {
        if (t.icsType == icsType) {
            return &t;
        }
    }
    return nullptr;
}

// Folds only ASCII capitals, so letters outside A to Z compare exactly.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// True only when both strings end at the same point: "BMP" equals "bmp", but "tif" does not equal
// "tiff".
bool EqualNoCase(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b)) {
            return false;
        }
    }
    return *a == *b;
}

// destSize must be at least 1, since one byte is always kept for the NUL; with destSize 4,
// "abcdef" becomes "abc".
void CopyBounded(char *dest, size_t destSize, const char *source, size_t sourceLength)
{
    const size_t n = sourceLength < destSize - 1 ? sourceLength : destSize - 1;
    std::memcpy(dest, source, n);
    dest[n] = '\0';
}

// The path is first cut to MAX_PATHNAME_LEN - 1 characters; directory then receives the drive and
// folder joined, and file receives the file name.
void SplitForDialog(const char *path, char *directory, char *file)
{
    char bounded[MAX_PATHNAME_LEN];
    std::snprintf(bounded, sizeof bounded, "%s", path);
    char drive[MAX_DRIVENAME_LEN + 1] = "";
    char dir[MAX_DIRNAME_LEN] = "";
    SplitPath(bounded, drive, dir, file);
    const std::string joined = std::string(drive) + dir;
    CopyBounded(directory, MAX_PATHNAME_LEN, joined.data(), joined.size());
}

// aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up: 0
// becomes 64 and 100 becomes 128.
void *AllocateBlock(size_t bytes)
{
    // On a cache line: the vector loads and stores of the copies and
    // reorders then never straddle two lines.
    void *block = std::aligned_alloc(64, (std::max<size_t>(bytes, 1) + 63) / 64 * 64);
    // Huge-page advice covers only the whole 2 MiB pages inside the block. For example, begin
    // 0x1000040 with 5 MiB gives first 0x1200000 and last 0x1400000, so one page is advised.
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    if (block && bytes >= 2 * kHugePage) {
        const auto begin = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
        if (last > first) {
            // Only advice: the block works the same when it is not taken.
            madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
        }
    }
    return block;
}

// A level set through TWN_SetICSCompression skips the question. The third button gives gzip level
// 9, the second level 1, and any other answer 0.
int AskICSCompressionLevel()
{
    if (defaultICSCompression >= 0) {
        return defaultICSCompression;
    }
    const int answer = GenericMessagePopup(
        "ICS File - GZIP Compression", "Do you wish the data to be compressed?", "No Compression",
        "Fast Compresion", "Best Compression", nullptr, 0, 2, VAL_GENERIC_POPUP_BTN2,
        VAL_GENERIC_POPUP_BTN2, VAL_GENERIC_POPUP_BTN1);
    if (answer == VAL_GENERIC_POPUP_BTN3) {
        return 9;
    }
    if (answer == VAL_GENERIC_POPUP_BTN2) {
        return 1;
    }
    return 0;
}

// A NULL path queries the empty folder name. A negative result of GetDiskSpace is passed back
// unchanged.
int OkSpaceOnDiskForImage(int width, int height, int bytesPerPixel, const char *path)
{
    char bounded[MAX_PATHNAME_LEN];
    std::snprintf(bounded, sizeof bounded, "%s", path ? path : "");
    char drive[MAX_DRIVENAME_LEN + 1] = "";
    char dir[MAX_DIRNAME_LEN] = "";
    char file[MAX_FILENAME_LEN] = "";
    SplitPath(bounded, drive, dir, file);
    char where[MAX_DRIVENAME_LEN + MAX_DIRNAME_LEN + 1];
    std::snprintf(where, sizeof where, "%s%s", drive, dir);
    unsigned totalLow = 0, totalHigh = 0, freeLow = 0, freeHigh = 0;
    const int result = GetDiskSpace(where, &totalLow, &totalHigh, &freeLow, &freeHigh);
    if (result < 0) {
        return result;
    }
    return EnoughSpaceForImage(freeLow, freeHigh, width, height, bytesPerPixel);
}

// The 128-bit sums cannot overflow: freeHigh 1 and freeLow 0 give 4294967296 free bytes, and 1000
// x 1000 x 4 needs 4000050, so the answer is 1.
int EnoughSpaceForImage(unsigned freeLow, unsigned freeHigh, int width, int height,
                        int bytesPerPixel)
{
    const __int128 freeBytes = (static_cast<__int128>(freeHigh) << 32) | freeLow;
    const __int128 need = static_cast<__int128>(width) * height * bytesPerPixel;
    return freeBytes > need + 50 ? 1 : 0;
}

// With the progress bar switched off, no dialog is created, and Cancelled then always answers
// false.
ProgressDialog::ProgressDialog(const char *title)
{
    if (useProgressBar) {
        handle_ = CreateProgressDialog(title, "Percent Complete", 1, 2, "");
    }
}

ProgressDialog::~ProgressDialog()
{
    Close();
}

bool ProgressDialog::Cancelled(int percent)
{
    return handle_ >= 0 && UpdateProgressDialog(handle_, percent, 0) != 0;
}

// Sets handle_ to -1, so a second Close or the destructor after an explicit Close does nothing.
void ProgressDialog::Close()
{
    if (handle_ >= 0) {
        DiscardProgressDialog(handle_);
        handle_ = -1;
    }
}

// The step is raised to at least 1 so that the loop in Reach always moves forward.
LoopProgress::LoopProgress(ProgressDialog &dialog, long long count, long long step)
    : dialog_(dialog), count_(count), step_(step < 1 ? 1 : step)
{
}

// Reports every checkpoint from next_ that is below count and at most done, in percent truncated
// toward zero. With count 1000, step 250 and next_ 500, Reach(600) shows 50 and leaves next_ at
// 750. Returns true as soon as the user cancels.
bool LoopProgress::Reach(long long done)
{
    while (next_ < count_ && next_ <= done) {
        if (dialog_.Cancelled(static_cast<int>(100.0 * static_cast<double>(next_) /
                                               static_cast<double>(count_)))) {
            return true;
        }
        next_ += step_;
    }
    return false;
}

long long LoopProgress::NextPoint() const
{
    // Clamped to count, so the last stretch of the loop ends at the element count.
    return next_ < count_ ? next_ : count_;
}

}  // namespace imageio

using namespace imageio;

// ---------------------------------------------------------------------------
// Element types

int getPixelSizeForCviDatatype(int cviType)
{
    const TypeEntry *t = FindCviType(cviType);
    return t ? t->size : -1;
}

int getPixelSizeForIcsDatatype(int icsType)
{
    const TypeEntry *t = FindIcsType(icsType);
    return t ? t->size : -1;
}

int DataTypeICS2CVI(int icsType, int *cviType)
{
    const TypeEntry *t = FindIcsType(icsType);
    if (!t) {
        return -1;
    }
    *cviType = t->cviType;
    return 0;
}

int DataTypeCVI2ICS(int cviType, int *icsType)
{
    const TypeEntry *t = FindCviType(cviType);
    if (!t) {
        return -1;
    }
    *icsType = t->icsType;
    return 0;
}

int DataTypeIPI2CVI(int ipiType, int *cviType)
{
    switch (ipiType) {
    case 0:
        *cviType = VAL_UNSIGNED_CHAR;
        return 0;
    case 1:
        *cviType = ipi16bitAlwaysUnsigned ? VAL_UNSIGNED_SHORT_INTEGER : VAL_SHORT_INTEGER;
        return 0;
    case 2:
        *cviType = VAL_FLOAT;
        return 0;
    case 3:
        return -1;  // complex
    case 4:
        return -2;  // RGB
    default:
        return -3;
    }
}

int DataTypeCVI2IPI(int cviType, int *ipiType)
{
    switch (cviType) {
    case VAL_UNSIGNED_CHAR:
        *ipiType = 0;
        return 0;
    case VAL_SHORT_INTEGER:
    case VAL_UNSIGNED_SHORT_INTEGER:
        *ipiType = 1;
        return 0;
    case VAL_FLOAT:
        *ipiType = 2;
        return 0;
    default:
        return -1;
    }
}

// ---------------------------------------------------------------------------
// Settings

int TWN_UseImageIOProgressBar(int on)
{
    useProgressBar = on;
    return 0;
}

int TWN_SetICSCompression(int level)
{
    // Values are clamped to -1..9: 12 becomes 9 and -5 becomes -1.
    defaultICSCompression = level < -1 ? -1 : (level > 9 ? 9 : level);
    return 0;
}

int TWN_PromptForICSCompression(void)
{
    defaultICSCompression = -1;
    return 0;
}

void TWN_SetIPI16bitAlwaysUnsigned(int value)
{
    ipi16bitAlwaysUnsigned = value > 0 ? 1 : 0;
}

void TWN_SetIPI16bitAlwaysSigned(int value)
{
    // The inverse of the setter above: a value of 0 or below makes 16-bit images unsigned.
    ipi16bitAlwaysUnsigned = value > 0 ? 0 : 1;
}

int TWN_GetImageIOLibraryBuild(char *buffer)
{
    static const char kBuild[] = "1.5.4.0";
    // Writes exactly the 8 bytes of the string with its NUL, whatever the buffer's size.
    return std::snprintf(buffer, sizeof kBuild, "%s", kBuild) < 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------
// File names

int TWN_CompareFileExtension(const char *path, const char *extension)
{
    if (!path || !extension) {
        return -2;
    }
    // Only the text after the last dot counts, so "a.tar.GZ" matches "gz". A dot in a folder name
    // with none in the file name compares the rest of the path.
    const char *dot = std::strrchr(path, '.');
    if (!dot) {
        return -1;
    }
    return EqualNoCase(dot + 1, extension) ? 0 : 1;
}

int TWN_CheckFileExtension(const char *path, const char *list)
{
    if (!path || !list) {
        return -1;
    }
    // Each entry runs from just after a '.' to the next ';' or the end: "*.avi;*.bmp;" tests
    // "avi", then "bmp". An entry longer than MAX_FILENAME_LEN - 1 characters is cut.
    const char *entry = std::strchr(list, '.');
    while (entry) {
        ++entry;
        const char *end = std::strchr(entry, ';');
        const size_t length = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
        char extension[MAX_FILENAME_LEN];
        CopyBounded(extension, sizeof extension, entry, length);
        if (TWN_CompareFileExtension(path, extension) == 0) {
            return 0;
        }
        if (!end) {
            break;
        }
        // After a trailing ';' no further dot is found, so the loop ends.
        entry = std::strchr(end, '.');
    }
    return 1;
}

int TWN_GetImageFileType(const char *path)
{
    if (TWN_CompareFileExtension(path, "bmp") == 0) {
        return 3;
    }
    if (TWN_CompareFileExtension(path, "tif") == 0) {
        return 2;
    }
    if (TWN_CompareFileExtension(path, "aipd") == 0 || TWN_CompareFileExtension(path, "apd") == 0) {
        return 1;
    }
    return 0;
}
