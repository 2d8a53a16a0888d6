// The Scales menu: the display ranges of the image windows saved to and
// loaded from a scales text file, and copied to a scale clipboard from which
// they are applied to one window or to the windows of a workspace by
// position.
//
// A scales file is the header line, the number of windows and, per window
// in list order, minIntensity, maxIntensity, minVal and maxVal. Files of the
// sibling program Temporix hold the intensity range only. Numbers are
// written and read the same way in every locale (a decimal point, never a
// comma, which separates them).
#include "Kalmio.h"

#include "replace.h"
#include "ImageSpace.h"
#include "Kalmio_ui.h"
#include "WorkSpace.h"

#include "toolbox.h"
#include "userint.h"
#include "utility.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

int Cscales = 0;
float *CminVal = nullptr;
float *CmaxVal = nullptr;
float *CminIntensity = nullptr;
float *CmaxIntensity = nullptr;

namespace {

constexpr char kOwnHeader[] = "Image Scales for Kalmio Multi-dimensional data";
constexpr char kTemporixHeader[] = "Image Scales for Temporix";
constexpr char kTemporixWarning[] =
    "These scales were generated in Temporix.\nThe scales will only be correct if you view the "
    "data as Intensity images.\nAre you sure you wish to continue?\n";
constexpr char kFileError[] = "File access error. Sorry.";
constexpr int kLargeCount = 10000;
constexpr size_t kMaxHeader = 255;
constexpr size_t kMaxToken = 64;   // longer than any number written: not a number

ImageSpace *ImageAt(const WorkSpace *ws, int position)
{
    return static_cast<ImageSpace *>(
        ListGetPtrToItem(ws->imageSpaces, static_cast<size_t>(position)));
}

void ReportSetCount(int count)
{
    char text[80];
    std::snprintf(text, sizeof text, "Scales for the first %d images have been set.", count);
    MessagePopup("Information", text);
}

// ---------------------------------------------------------------------------
// Reading

struct File {
    std::FILE *f = nullptr;
    ~File()
    {
        if (f) std::fclose(f);
    }
};

// The first line without its line break (a CR before it included); false
// when it is longer than a header can be.
bool ReadHeader(std::FILE *f, std::string &line)
{
    line.clear();
    for (int c = std::getc(f); c != EOF && c != '\n'; c = std::getc(f)) {
        if (line.size() > kMaxHeader) {
            return false;
        }
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line.size() <= kMaxHeader;
}

bool IsSeparator(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

// The next run of characters between separators; false at the end of the
// file or for a run too long to be a number.
bool NextToken(std::FILE *f, std::string &token)
{
    token.clear();
    int c = std::getc(f);
    while (c != EOF && IsSeparator(c)) {
        c = std::getc(f);
    }
    for (; c != EOF && !IsSeparator(c); c = std::getc(f)) {
        if (token.size() == kMaxToken) {
            return false;
        }
        token += static_cast<char>(c);
    }
    return !token.empty();
}

// A whole token as a number of type T (a leading '+' allowed).
template <typename T>
bool Parse(const std::string &token, T &value)
{
    const char *first = token.data();
    const char *last = first + token.size();
    if (first != last && *first == '+') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

// A range value: a finite number that a float holds.
bool ReadRangeValue(std::FILE *f, float &value)
{
    std::string token;
    double v = 0;
    if (!NextToken(f, token) || !Parse(token, v) || !std::isfinite(v) ||
        std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

// ---------------------------------------------------------------------------
// Writing

// "%f" of the value, with a decimal point whatever the locale.
std::string Fixed(float value)
{
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, static_cast<double>(value),
                      std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(text, end) : std::string("0.000000");
}

// ---------------------------------------------------------------------------
// The clipboard

// Replaces the four clipboard arrays by arrays of n entries, all four had
// before any is given up: when one cannot be had, the clipboard keeps what
// it held and the message is shown.
bool ReplaceClipboard(int n)
{
    std::array<float *, 4> arrays{};
    for (float *&a : arrays) {
        a = static_cast<float *>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
    }
    for (float *a : arrays) {
        if (!a) {
            for (float *b : arrays) std::free(b);
            MessagePopup("Error", "There was a memory error when copying scale.");
            return false;
        }
    }
    for (float *old : {CminVal, CmaxVal, CminIntensity, CmaxIntensity}) {
        std::free(old);
    }
    CminVal = arrays[0];
    CmaxVal = arrays[1];
    CminIntensity = arrays[2];
    CmaxIntensity = arrays[3];
    Cscales = n;
    return true;
}

void CopyEntry(int k, const ImageSpace *is)
{
    CminVal[k] = is->minVal;
    CmaxVal[k] = is->maxVal;
    CminIntensity[k] = is->minIntensity;
    CmaxIntensity[k] = is->maxIntensity;
}

void ApplyEntry(int k, ImageSpace *is)
{
    is->minVal = CminVal[k];
    is->maxVal = CmaxVal[k];
    is->minIntensity = CminIntensity[k];
    is->maxIntensity = CmaxIntensity[k];
    DisplayCurrentImage(is, 1);
}

void ScalesFileDialog(const char *title, int button, int (*action)(const char *))
{
    // The dialog starts in the folder of the last file the user chose.
    char drive[MAX_DRIVENAME_LEN + 1] = "";
    char folder[MAX_DIRNAME_LEN + 1] = "";
    char name[MAX_FILENAME_LEN + 1] = "";
    SplitPath(lPath, drive, folder, name);
    const std::string start = std::string(drive) + folder;
    char path[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup(start.c_str(), "*.txt", "*.txt", title, button, 0, 1, 1, 0, path) > 0) {
        action(path);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Scales files

void cbLoadImageScales(int, int, void *, int)
{
    ScalesFileDialog("Load Image Scales", VAL_LOAD_BUTTON, loadScales);
}

void cbSaveImageScales(int, int, void *, int)
{
    ScalesFileDialog("Save Image Scales", VAL_SAVE_BUTTON, saveScales);
}

int saveScales(const char *path)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws || !path) {
        return -1;
    }
    std::string text = std::string(kOwnHeader) + "\n" + std::to_string(ws->nImageSpaces) + "\n";
    for (int i = 1; i <= ws->nImageSpaces; ++i) {
        const ImageSpace *is = ImageAt(ws, i);
        if (!is) {
            break;
        }
        text += Fixed(is->minIntensity) + ", " + Fixed(is->maxIntensity) + ", " +
                Fixed(is->minVal) + ", " + Fixed(is->maxVal) + "\n";
    }
    // Written beside the target and moved over it once complete, so that a
    // failed write never leaves half a file where a good one stood; a
    // target that could not be opened for writing is refused.
    replacing::Replacement file;
    const bool written = file.Begin(path) &&
                         replacing::WriteAll(file.Descriptor(), text.data(), text.size()) &&
                         file.Commit();
    if (!written) {
        MessagePopup("Error", kFileError);
        return -1;
    }
    return 0;
}

int loadScales(const char *path)
{
    WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws || !path) {
        return -1;
    }
    File file;
    file.f = std::fopen(path, "r");
    if (!file.f) {
        MessagePopup("Error", kFileError);
        return -1;
    }
    std::string header;
    const bool headerRead = ReadHeader(file.f, header);
    int numbers = 4;
    if (headerRead && header == kTemporixHeader) {
        if (!ConfirmPopup("Warning", kTemporixWarning)) {
            return -1;
        }
        numbers = 2;
    } else if (!headerRead || header != kOwnHeader) {
        MessagePopup("Error", "Unknown Scales format");
        return -1;
    }

    std::string token;
    int count = 0;
    if (!NextToken(file.f, token) || !Parse(token, count) || count < 0) {
        return -1;
    }
    if (count > kLargeCount) {
        char question[96];
        std::snprintf(question, sizeof question,
                      "Large number of data points, %d\nThis may be an error. Continue?", count);
        if (!ConfirmPopup("Warning", question)) {
            return -1;
        }
    }

    // A window takes its values only once all of them have been read.
    int filled = 0;
    for (int i = 0; i < count && i < ws->nImageSpaces; ++i) {
        ImageSpace *is = ImageAt(ws, i + 1);
        if (!is) {
            break;
        }
        float v[4] = {};
        for (int k = 0; k < numbers; ++k) {
            if (!ReadRangeValue(file.f, v[k])) {
                return -1;
            }
        }
        is->minIntensity = v[0];
        is->maxIntensity = v[1];
        if (numbers == 4) {
            is->minVal = v[2];
            is->maxVal = v[3];
        }
        // Drawn with the new range now, so that no bitmap cached with the
        // old one is shown again.
        DisplayCurrentImage(is, 1);
        ++filled;
    }
    ReportSetCount(filled);
    return 0;
}

// ---------------------------------------------------------------------------
// The scale clipboard

void cbCopyScale(int, int, void *, int)
{
    const ImageSpace *is = GetCurrentImageSpace();
    if (is && ReplaceClipboard(1)) {
        CopyEntry(0, is);
    }
}

void cbCopyAllScales(int, int, void *, int)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!GetCurrentImageSpace() || !ws || ws->nImageSpaces < 1 ||
        !ReplaceClipboard(ws->nImageSpaces)) {
        return;
    }
    for (int k = 0; k < Cscales; ++k) {
        const ImageSpace *is = ImageAt(ws, k + 1);
        if (!is) {
            Cscales = k;   // only the entries filled
            break;
        }
        CopyEntry(k, is);
    }
}

void cbApplyScale(int, int, void *, int)
{
    ImageSpace *is = GetCurrentImageSpace();
    if (is && Cscales > 0) {
        ApplyEntry(0, is);
    }
}

void cbApplyAllScales(int, int, void *, int)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!GetCurrentImageSpace() || !ws || Cscales <= 0) {
        return;
    }
    const int m = std::min(Cscales, ws->nImageSpaces);
    for (int k = 0; k < m; ++k) {
        if (ImageSpace *is = ImageAt(ws, k + 1)) {
            ApplyEntry(k, is);
        }
    }
    ReportSetCount(m);
}
