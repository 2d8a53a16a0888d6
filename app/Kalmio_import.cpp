// File > Import Legacy Data File: time-resolved SDT files, Bio-Rad PIC
// stacks and AVI movies, each read into a new data set with a history that
// names its source, axes and sizes, and opened in a new image window.
#include "Kalmio_import.h"

#include "HYB_Funcs.h"
#include "HYB_Panel.h"
#include "ImageSpace.h"
#include "Kalmio.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "avi.h"
#include "memavail.h"
#include "newHistUtils.h"
#include "sdt_convert.h"

#include "toolbox.h"
#include "userint.h"
#include "utility.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

ImportedDataSet::~ImportedDataSet()
{
    FreeData();
    ClearHistory(&history, &historyCount);
}

void ImportedDataSet::FreeData()
{
    std::free(data.data);
    data.data = nullptr;
    data.daa = nullptr;
}

int ImportedDataSet::AddLine(const char *key, const char *value)
{
    return addHistoryLine(&history, &historyCount, key, value);
}

namespace {

const char kOpenFailedTitle[] = "Error opening file";
const char kOpenFailed[] = "The file could not be opened.";

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The modal progress dialog of a long read, with the wait cursor; both go
// when the object does.
class Progress {
public:
    explicit Progress(const char *title)
    {
        SetWaitCursor(1);
        dialog_ = CreateProgressDialog(title, "Percent Complete", 1, 2, "");
    }
    ~Progress()
    {
        if (dialog_ >= 0) {
            DiscardProgressDialog(dialog_);
        }
        SetWaitCursor(0);
    }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Reports step i of n; true when the user asked to cancel.
    bool Cancelled(int64_t i, int64_t n)
    {
        return dialog_ >= 0 &&
               UpdateProgressDialog(dialog_, static_cast<int>(100.0 * double(i) / double(n)), 0) != 0;
    }

private:
    int dialog_ = -1;
};

// Lines of the SDT file's information text: each line the text's line feeds
// end, without its last character (the carriage return of CR LF), and the
// rest after the last line feed, each as "key: value" or "Text".
void AddInfoTextLines(const char *path, ImportedDataSet &set)
{
    char *text = nullptr;
    if (ReadSdtInfo(path, &text) != 0 || !text) {
        return;
    }
    char bounded[1024];
    StringCopyMax(bounded, text, sizeof bounded - 1);
    std::free(text);

    constexpr size_t kLongestValue = sizeof(HistoryLine::value) - 1;   // 238
    const char *piece = bounded;
    for (const char *end = std::strchr(piece, '\n'); end; end = std::strchr(piece, '\n')) {
        const size_t length = static_cast<size_t>(end - piece);
        if (length > 1) {
            char line[kLongestValue + 1];
            const size_t kept = std::min(length - 1, kLongestValue);
            std::memcpy(line, piece, kept);
            line[kept] = '\0';
            const HistoryLine h = convertTextToHistoryLine(line);
            set.AddLine(h.key, h.value);
        }
        piece = end + 1;
    }
    const HistoryLine rest = convertTextToHistoryLine(piece);
    set.AddLine(rest.key, rest.value);
}

// Opens the new image window on the data set, at zoom 1. The window takes
// the data block; the history is copied. -1 when no window could be made
// (the block is then freed with the set).
int OpenImportedWindow(ImportedDataSet &set, const char *path)
{
    ImageSpace *record =
        CreateNewMultiDimensionalImageSpace(1, &set.data, set.historyCount, set.history, path);
    if (AddNewImageSpaceToCurrentWorkSpace(record) < 0) {
        if (record) {
            record->data.data = nullptr;   // still the set's
            DiscardImageSpace(record);
        }
        MessagePopup(kOpenFailedTitle, kOpenFailed);
        return -1;
    }
    set.data.data = nullptr;
    set.data.daa = nullptr;
    ImageSpace *is = GetCurrentImageSpace();
    SetupImageSpaceCanvas(is, 0);
    DisplayPanel(is->panel);
    if (set.colourMovie) {
        // Colour movies store blue first: show plane 2 as red and plane 0 as
        // blue.
        is->bgrOrder = 1;
        is->redPlane = 2;
        is->greenPlane = 1;
        is->bluePlane = 0;
        SetCtrlVal(colourPanel, COLORPANEL_PLANE1SLIDE, 2);
        SetCtrlVal(colourPanel, COLORPANEL_PLANE2SLIDE, 1);
        SetCtrlVal(colourPanel, COLORPANEL_PLANE3SLIDE, 0);
    }
    DisplayCurrentImage(is, 1);
    return 0;
}

// The directory of the last path, where the file dialog starts.
std::string LastDirectory()
{
    char drive[MAX_DRIVENAME_LEN + 1] = "";
    char dir[MAX_DIRNAME_LEN + 1] = "";
    char file[MAX_FILENAME_LEN + 1] = "";
    SplitPath(lPath, drive, dir, file);
    return std::string(drive) + dir;
}

// An "Error" popup of a formatted text.
template <typename... Values>
void ErrorPopup(const char *format, Values... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    MessagePopup("Error", text);
}

uint16_t LoadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// 16-bit elements read as the file stores them (little-endian) into the
// machine's order.
void LittleEndianToNative(MdData &d)
{
    if constexpr (std::endian::native == std::endian::big) {
        auto *p = static_cast<uint16_t *>(d.data);
        for (size_t i = 0; i < static_cast<size_t>(d.nBytes) / 2; ++i) {
            p[i] = LoadU16(reinterpret_cast<const uint8_t *>(p + i));
        }
    }
}

// Reads the file with one of the readers and opens the window on it.
int ImportWith(int (*read)(const char *, ImportedDataSet &), const char *path)
{
    ImportedDataSet set;
    const int result = read(path, set);
    if (result != 0) {
        return result;
    }
    return OpenImportedWindow(set, path);
}

}  // namespace

// ---------------------------------------------------------------------------
// SDT

namespace {

// Why ReadSdtData refused a file, by its code.
const char *SdtFailure(int code)
{
    if (code == -10) {
        return "The file could not be opened.";
    }
    if (code >= -26 && code <= -11) {
        return "The file is not an SDT file, or its header is cut short.";
    }
    if (code == -27 || code == -28) {
        return "The sizes in the file describe no data set that can be held in memory.";
    }
    return "The file does not hold the counts its header describes: it is cut short or damaged.";
}

}  // namespace

int ReadSdtDataSet(const char *path, ImportedDataSet &set)
{
    SdtDataInfo info{};
    void *top = nullptr;
    if (const int code = ReadSdtData(path, &info, &top); code != 0) {
        ErrorPopup("Error %d reading SDT file.\n%s", code, SdtFailure(code));
        return -1;
    }
    std::unique_ptr<uint16_t, decltype(&std::free)> counts(info.data, &std::free);
    const int t = info.timeChannels, x = info.width, y = info.height;
    const int dims[8] = {t, x, y, 1, 1, 1, 1, 1};
    if (SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 3, dims, &set.data) != 0) {
        MessagePopup(kOpenFailedTitle, kOpenFailed);
        return -1;
    }
    std::memcpy(set.data.data, counts.get(), static_cast<size_t>(set.data.nBytes));
    counts.reset();

    char value[64];
    set.AddLine("type", "Time Resolved");
    set.AddLine("labels", "t x y");
    std::snprintf(value, sizeof value, "%g ? ?", static_cast<double>(info.timeRange));
    set.AddLine("extents", value);
    std::snprintf(value, sizeof value, "%d %d %d", t, x, y);
    set.AddLine("dimensions", value);
    AddInfoTextLines(path, set);

    if (info.blocksLeftOut > 0) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "%d of the %d data blocks of this file %s left out: only the first data set "
                      "was imported.",
                      info.blocksLeftOut, info.blocks, info.blocksLeftOut == 1 ? "was" : "were");
        MessagePopup("Warning", text);
    }
    if (info.heldCounts > 0) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "%lld counts of this file are above 65535 and were held at 65535.",
                      static_cast<long long>(info.heldCounts));
        MessagePopup("Warning", text);
        std::snprintf(value, sizeof value, "%lld counts above 65535 held at 65535",
                      static_cast<long long>(info.heldCounts));
        set.AddLine("held counts", value);
    }
    return 0;
}

int importSdtData(const char *path)
{
    return ImportWith(ReadSdtDataSet, path);
}

// ---------------------------------------------------------------------------
// Bio-Rad PIC

namespace {

// Size of an open file in bytes; 0 when it has none (not a regular file).
int64_t SizeOf(FILE *f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
}

}  // namespace

int ReadBioradPICDataSet(const char *path, ImportedDataSet &set)
{
    constexpr int kHeaderBytes = 76;
    constexpr int kValidFileId = 12345;
    constexpr int kByteFormatWide = 0;   // 16-bit pixels
    const char kNotPic[] = "This file is not a Bio-Rad PIC file - Image will not load.";

    File file(std::fopen(path, "rb"));
    if (!file) {
        MessagePopup("Error", "TWN_readImageStackFromBioradPICFile\nError opening file.");
        return -31;
    }
    uint8_t header[kHeaderBytes] = {};
    if (std::fread(header, 1, sizeof header, file.get()) < sizeof header) {
        MessagePopup("Error", kNotPic);
        return -1;
    }
    const int nx = LoadU16(header), ny = LoadU16(header + 2), npic = LoadU16(header + 4);
    const bool wide = LoadU16(header + 14) == kByteFormatWide;
    const bool validId = LoadU16(header + 54) == kValidFileId;

    // Whatever the file ID says, the header must describe the file: a file
    // cut short keeps at least as much of its image data as it has lost,
    // the missing part reading as 0. A file that fails both tests is no PIC
    // file at all. Nothing is allocated before this.
    const int64_t planeBytes = int64_t(nx) * ny * (wide ? 2 : 1);
    const int64_t described = planeBytes * npic;
    const int64_t held = std::max<int64_t>(SizeOf(file.get()) - kHeaderBytes, 0);
    const int64_t missing = std::max<int64_t>(described - held, 0);
    if (described == 0 || missing > held) {
        if (!validId) {
            MessagePopup("Error", kNotPic);
        } else if (described == 0) {
            ErrorPopup("This Bio-Rad PIC file holds no image (%d x %d pixels, %d planes) - Image will "
                       "not load.",
                       nx, ny, npic);
        } else {
            ErrorPopup("This Bio-Rad PIC file is cut short: its header describes %lld bytes of image "
                       "data (%d x %d pixels, %d planes), but the file holds %lld - Image will not "
                       "load.",
                       static_cast<long long>(described), nx, ny, npic, static_cast<long long>(held));
        }
        return -1;
    }

    const int dims[8] = {nx, ny, npic, 1, 1, 1, 1, 1};
    const int nDims = npic > 1 ? 3 : 2;
    // The data set's own size check is made in 64 bits: stacks it cannot
    // hold are refused with its message.
    if (SetupNewMdData(wide ? VAL_UNSIGNED_SHORT_INTEGER : VAL_UNSIGNED_CHAR, nDims, dims,
                       &set.data) != 0) {
        MessagePopup(kOpenFailedTitle, kOpenFailed);
        return -1;
    }
    char value[64];
    set.AddLine("type", "Biorad Pic");
    set.AddLine("labels", nDims == 3 ? "x y z" : "x y");
    if (nDims == 3) {
        std::snprintf(value, sizeof value, "%d %d %d", nx, ny, npic);
    } else {
        std::snprintf(value, sizeof value, "%d %d", nx, ny);
    }
    set.AddLine("dimensions", value);

    std::optional<Progress> progress(std::in_place, "Loading Biorad Stack");
    if (!validId) {
        MessagePopup("Warning",
                     "By the way, this image stack failed the Biorad file ID test!\nHave a nice day.");
    }
    // Planes lie one after the other in the file as in the data set. What a
    // cut-short file does not hold stays zero.
    auto *block = static_cast<uint8_t *>(set.data.data);
    bool ended = false;
    for (int k = 0; k < npic; ++k) {
        uint8_t *plane = block + planeBytes * k;
        const size_t wanted = size_t(planeBytes);
        const size_t got = ended ? 0 : std::fread(plane, 1, wanted, file.get());
        if (got < wanted) {
            std::memset(plane + got, 0, wanted - got);
            ended = true;
        }
        if (progress->Cancelled(k, npic)) {
            set.FreeData();
            return -34;
        }
    }
    if (wide) {
        LittleEndianToNative(set.data);
    }
    // A warning is not left behind the progress dialog.
    progress.reset();
    if (missing > 0) {
        const int64_t whole = held / planeBytes;
        char text[200];
        std::snprintf(text, sizeof text,
                      "This Bio-Rad PIC file is cut short: %lld of its %d planes are missing or "
                      "incomplete; what is missing shows as black.",
                      static_cast<long long>(npic - whole), npic);
        MessagePopup("Warning", text);
    }
    return 0;
}

int importFromBioradPICFile(const char *path)
{
    return ImportWith(ReadBioradPICDataSet, path);
}

// ---------------------------------------------------------------------------
// AVI

namespace {

// Movie opened by AVI_Init, closed on every way out.
struct OpenMovie {
    ~OpenMovie() { AVI_Close(); }
};

constexpr int kLargestMovieSize = 100000;

}  // namespace

int ReadAVIDataSet(const char *path, ImportedDataSet &set)
{
    int rowBytes = 0, height = 0, frames = 0, rate = 0, bits = 0;
    int colourTable[256] = {};
    const int opened = AVI_Init(AVI_MODE_READ, path, &rowBytes, &height, &frames, &rate, &bits,
                                colourTable);
    if (opened != 0) {
        ErrorPopup("Error %d reading AVI file.", opened);
        return opened;
    }
    OpenMovie movie;
    if (bits < 8) {
        ErrorPopup("This movie has %d bits per pixel; only movies of 8 bits per pixel or more can be "
                   "imported.",
                   bits);
        return -21;
    }
    const int width = rowBytes / (bits / 8);
    const bool colour = bits > 16;
    const int channels = !colour ? 1 : bits == 32 ? 4 : 3;
    const bool wide = bits == 16;
    const bool sized = width >= 1 && height >= 1 && frames >= 1 && width <= kLargestMovieSize &&
                       height <= kLargestMovieSize && frames <= kLargestMovieSize;
    if (!sized) {
        ErrorPopup("Extremely large stack.\nPossibly a corrupt file.\nx %d\ny %d\nz %d\nAborting file "
                   "read.",
                   width, height, frames);
        return -21;
    }
    // The data set, the frame buffer and the movie's own frames are held at
    // once: all must fit in the memory available before any is taken.
    const uint64_t frameBytes = uint64_t(rowBytes) * uint64_t(height);
    const uint64_t dataBytes =
        uint64_t(width) * uint64_t(height) * uint64_t(channels) * (wide ? 2 : 1) * uint64_t(frames);
    if (!sysmem::Fits(dataBytes + frameBytes + uint64_t(AVI_ReadingBytes()))) {
        DisplayNoMemoryError();
        MessagePopup(kOpenFailedTitle, kOpenFailed);
        return -1;
    }

    set.AddLine("type", "AVI Movie file");
    int dims[8] = {width, height, 1, 1, 1, 1, 1, 1};
    int nDims = 2;
    if (frames > 1) {
        dims[nDims++] = frames;
    }
    if (colour) {
        dims[nDims++] = channels;
    }
    static const char *const kLabels[] = {"", "", "x y", "x y z", "x y z c"};
    set.AddLine("labels", colour && frames < 2 ? "x y c" : kLabels[nDims]);
    char sizes[64] = "";
    for (int k = 0, used = 0; k < nDims; ++k) {
        used += std::snprintf(sizes + used, sizeof sizes - size_t(used), k ? " %d" : "%d", dims[k]);
    }
    set.AddLine("dimensions", sizes);

    if (SetupNewMdData(wide ? VAL_UNSIGNED_SHORT_INTEGER : VAL_UNSIGNED_CHAR, nDims, dims,
                       &set.data) != 0) {
        MessagePopup(kOpenFailedTitle, kOpenFailed);
        return -1;
    }

    std::optional<Progress> progress(std::in_place, "Loading AVI Stack");
    // The frames as the module gives them: height rows of rowBytes bytes,
    // the bottom row first.
    std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
        static_cast<uint8_t *>(std::malloc(static_cast<size_t>(frameBytes))), &std::free);
    if (!buffer) {
        set.FreeData();
        DisplayNoMemoryError();
        MessagePopup(kOpenFailedTitle, kOpenFailed);
        return -1;
    }
    // Frames are dimension 3 and colour planes the last dimension: plane p
    // of frame f lies at plane number p * frames + f.
    const size_t planePixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t pixelBytes = wide ? 2 : 1;
    const size_t planeBytes = planePixels * pixelBytes;
    auto *block = static_cast<uint8_t *>(set.data.data);
    int unreadable = 0;
    for (int f = 0; f < frames; ++f) {
        const uint8_t *src = buffer.get();
        if (AVI_ReadData(buffer.get(), f) != 0) {
            // a frame that cannot be read shows black
            std::memset(buffer.get(), 0, static_cast<size_t>(frameBytes));
            ++unreadable;
        }
        uint8_t *frame = block + planeBytes * static_cast<size_t>(f);
        for (int r = 0; r < height; ++r) {
            const uint8_t *row = src + static_cast<size_t>(r) * rowBytes;
            const size_t y = static_cast<size_t>(height - 1 - r);
            if (!colour) {
                std::memcpy(frame + y * width * pixelBytes, row, width * pixelBytes);
                continue;
            }
            for (int p = 0; p < channels; ++p) {
                uint8_t *out = frame + planeBytes * static_cast<size_t>(frames) * p + y * width;
                for (int x = 0; x < width; ++x) {
                    out[x] = row[x * channels + p];
                }
            }
        }
        if (progress->Cancelled(f, frames)) {
            set.FreeData();
            return -23;
        }
    }
    if (wide) {
        LittleEndianToNative(set.data);
    }
    set.colourMovie = colour ? 1 : 0;
    // A warning is not left behind the progress dialog.
    progress.reset();
    if (unreadable > 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "%d of the %d frames of this movie could not be read and show as black.",
                      unreadable, frames);
        MessagePopup("Warning", text);
    }
    return 0;
}

int importFromAVI(const char *path)
{
    return ImportWith(ReadAVIDataSet, path);
}

// ---------------------------------------------------------------------------
// The command

void cbImportLegacyType(int, int, void *, int)
{
    SetWaitCursor(1);
    char chosen[MAX_PATHNAME_LEN] = "";
    const int answer = FileSelectPopup(LastDirectory().c_str(), "*.sdt", "*.sdt;*.avi;*.pic",
                                       "Import Data", VAL_LOAD_BUTTON, 0, 0, 1, 1, chosen);
    if (answer <= 0) {
        SetWaitCursor(0);
        return;
    }
    StringCopyMax(lPath, chosen, sizeof lPath - 1);

    if (TWN_CompareFileExtension(chosen, "sdt") == 0) {
        importSdtData(chosen);
    } else if (TWN_CompareFileExtension(chosen, "pic") == 0) {
        importFromBioradPICFile(chosen);
    } else if (TWN_CompareFileExtension(chosen, "avi") == 0) {
        importFromAVI(chosen);
    } else {
        MessagePopup("Error", "This file type is not supported - Image will not load.");
    }
    if (const ImageSpace *is = GetCurrentImageSpace()) {
        SetActivePanel(is->panel);
    }
    SetWaitCursor(0);
}
