// Image-file library: the process-wide ICS history table.
#include <strings.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <libics_ll.h>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "userint.h"

namespace imageio {

ClassicLocale::ClassicLocale()
{
    const char *current = std::setlocale(LC_ALL, nullptr);
    if (current && std::strcmp(current, "C") != 0) {
        saved_ = current;
        std::setlocale(LC_ALL, "C");
    }
}

ClassicLocale::~ClassicLocale()
{
    if (!saved_.empty()) {
        std::setlocale(LC_ALL, saved_.c_str());
    }
}

namespace {

// libics reads header lines of at most this many characters; the rest of a
// longer line is read as the next line.
constexpr size_t kIcsLineChars = ICS_LINE_LENGTH - 1;

// Reads one header line as libics does: up to the line separator (dropped,
// with a CR before it when lines end in LF), the end of the file, or
// kIcsLineChars characters, and then a separator that follows at once.
// False at the end of the file.
bool ReadHeaderLine(FILE *f, int lineSep, std::string &line)
{
    line.clear();
    int c = EOF;
    bool separated = false;
    while (line.size() < kIcsLineChars) {
        c = getc_unlocked(f);
        if (c == EOF || c == lineSep) {
            separated = c == lineSep;
            break;
        }
        line.push_back(char(c));
    }
    if (line.size() == kIcsLineChars) {
        c = getc_unlocked(f);
        separated = c == lineSep;
        if (c != EOF && !separated) {
            ungetc(c, f);
        }
    }
    if (separated && lineSep == '\n' && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return separated || !line.empty();
}

// The tokens of a line: runs of the field separator split them, the line's
// text ends at a NUL.
std::vector<std::string> LineTokens(const std::string &line, char fieldSep)
{
    std::vector<std::string> tokens;
    const size_t length = std::strlen(line.c_str());
    size_t i = 0;
    for (;;) {
        while (i < length && line[i] == fieldSep) {
            ++i;
        }
        if (i == length) {
            return tokens;
        }
        const size_t start = i;
        while (i < length && line[i] != fieldSep) {
            ++i;
        }
        tokens.emplace_back(line, start, i - start);
    }
}

// The first four tokens of a line (empty when missing).
void HeaderTokens(const std::vector<std::string> &all, std::string tokens[4])
{
    for (size_t t = 0; t < 4; ++t) {
        tokens[t] = t < all.size() ? all[t] : std::string();
    }
}

// A number as libics's atoi reads it (strtol's long cut to an int). False
// when the long is outside the range of int, where the cut value is anyone's.
bool IcsInteger(const std::string &text, long *value)
{
    *value = std::strtol(text.c_str(), nullptr, 10);
    return *value >= INT_MIN && *value <= INT_MAX;
}

// A sensor parameter name as libics takes it apart: "Name[i]" or
// "Name[i][j]" (the name up to the first '[' when the token ends in ']'),
// with the texts after each '['.
struct SensorName {
    std::string name;
    const char *index1 = nullptr;
    const char *index2 = nullptr;
};

SensorName SplitSensorName(const std::string &token)
{
    SensorName s;
    s.name = token;
    if (!token.empty() && token.back() == ']') {
        const size_t open = token.find('[');
        if (open != std::string::npos) {
            s.name = token.substr(0, open);
            s.index1 = token.c_str() + open + 1;
            const size_t second = token.find('[', open + 1);
            if (second != std::string::npos) {
                s.index2 = token.c_str() + second + 1;
            }
        }
    }
    return s;
}

bool IsOneOf(const std::string &token, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (strcasecmp(token.c_str(), name) == 0) {
            return true;
        }
    }
    return false;
}

// What libics's data reader takes from a header: the element's type (from
// the format, the sign and the size at the "bits" place of the layout) and
// the byte order. Each value is read as libics reads it (atoi, strtoul,
// names in any case); a later line of the same key overwrites as many
// entries as it has, from the first.
class ElementLines {
public:
    // A layout or representation line; the values are the tokens after the
    // key, or the whole line when it has none (libics's own first word).
    void Take(const std::vector<std::string> &tokens)
    {
        if (tokens.size() < 2) {
            return;
        }
        const std::vector<std::string> values(tokens.begin() + (tokens.size() > 2 ? 2 : 0),
                                              tokens.end());
        const std::string &key = tokens[1];
        if (IsOneOf(tokens[0], {"layout"})) {
            if (IsOneOf(key, {"parameters"})) {
                parameters_ = Atoi(values[0]);
            } else if (IsOneOf(key, {"order"})) {
                Store(values, order_, [](const std::string &v) { return v; });
            } else if (IsOneOf(key, {"sizes"})) {
                Store(values, sizes_, [](const std::string &v) {
                    return size_t(std::strtoul(v.c_str(), nullptr, 10));
                });
            }
        } else if (IsOneOf(tokens[0], {"representation"})) {
            if (IsOneOf(key, {"format"})) {
                format_ = IsOneOf(values[0], {"integer"})       ? IcsForm_integer
                          : IsOneOf(values[0], {"real", "float"}) ? IcsForm_real
                          : IsOneOf(values[0], {"complex"})     ? IcsForm_complex
                                                                : IcsForm_unknown;
            } else if (IsOneOf(key, {"sign"})) {
                sign_ = IsOneOf(values[0], {"unsigned"}) ? 0 : 1;
            } else if (IsOneOf(key, {"byte_order"})) {
                byteOrderCount_ = std::max(byteOrderCount_, Store(values, byteOrder_, Atoi));
            }
        }
    }

    // Whether libics's reordering of the data stays within its element: the
    // byte order it holds (if any) is a permutation of 1 to its number of
    // entries, and that number is the bytes of the element when libics
    // knows the element's type.
    bool ByteOrderFits() const
    {
        if (byteOrderCount_ == 0) {
            return true;
        }
        bool seen[ICS_MAX_IMEL_SIZE] = {};
        for (size_t i = 0; i < byteOrderCount_; ++i) {
            const int entry = byteOrder_[i];
            if (entry < 1 || size_t(entry) > byteOrderCount_ || seen[entry - 1]) {
                return false;
            }
            seen[entry - 1] = true;
        }
        const size_t bytes = ElementBytes();
        return bytes == 0 || bytes == byteOrderCount_;
    }

private:
    static int Atoi(const std::string &v) { return int(std::strtol(v.c_str(), nullptr, 10)); }

    // Stores values from the first entry of the table on, as many as fit;
    // the number stored.
    template <typename T, size_t N, typename Convert>
    static size_t Store(const std::vector<std::string> &values, T (&table)[N], Convert convert)
    {
        const size_t n = std::min(values.size(), N);
        for (size_t i = 0; i < n; ++i) {
            table[i] = convert(values[i]);
        }
        return n;
    }

    // The bytes of the element as libics works them out once the header is
    // read; 0 for a type it does not know, or when it fails the header for
    // want of a "bits" place among the parameters.
    size_t ElementBytes() const
    {
        for (int i = 0; i < parameters_ && i < ICS_MAXDIM + 1; ++i) {
            if (order_[i] == "bits") {
                Ics_DataType type = Ics_unknown;
                IcsGetDataTypeProps(&type, format_, sign_, sizes_[i]);
                return IcsGetDataTypeSize(type);
            }
        }
        return 0;
    }

    int parameters_ = 0;
    std::string order_[ICS_MAXDIM + 1];
    size_t sizes_[ICS_MAXDIM + 1] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    Ics_Format format_ = IcsForm_unknown;
    int sign_ = 1;
    int byteOrder_[ICS_MAX_IMEL_SIZE] = {};
    size_t byteOrderCount_ = 0;
};

}  // namespace

// libics 1.6 reads a header into its record, and then its data, without
// checking some of what the header says. Each write of its header reader whose bound or index comes
// from the file, and what becomes of it:
//   - the sub-subcategory after s_params or s_states (of a source, layout,
//     representation, parameter or sensor line): taken without looking
//     whether there is one (a null pointer read): refused;
//   - sensor s_params Channels N: N is stored before it is compared with the
//     limit of 32 channels, then the sensor type of channel 0 is copied to
//     channels 1 to N-1 of a table of 32: N above 32 refused;
//   - sensor s_params Detectors N: stored before its check like Channels
//     (the open fails either way): N above 32 refused;
//   - sensor s_params DetectorOffset[d][X|Y|Z], DetectorSensitivity[d],
//     DetectorRadius[d]: d indexes a table of 32 detectors per channel
//     unchecked: d outside 0..31 refused;
//   - layout parameters N: checked against 11 before use (an error, no write);
//   - layout order/sizes, parameter origin/scale/units/labels,
//     representation byte_order, the per-channel sensor values and states,
//     sensor type: one value a token, up to the size of the table;
//   - text tokens (source file, coordinates, SCIL type, sensor model and the
//     per-channel texts): copied with their field's size as the limit;
//   - history lines: key and value cut to a line, stored in a block of their
//     own length;
//   - SpimPlanePropDir without an index: an error, no write;
//   - after the last line, the dimensions are filled from at most 11
//     parameters (10 dimensions and the bits), texts of the token size.
// (The element's scale is read at the index of the last line's last value,
// which can pass the parameter table when a header has no end line: a read
// within libics's own frame, never a write.)
// Its data reader (IcsGetData, IcsGetDataBlock and IcsSkipDataBlock through
// IcsOpenIds, IcsReadIdsBlock, IcsSetIdsBlock, the gzip and compress
// decoders and IcsReorderIds) takes from the record so read:
//   - representation byte_order: up to 16 entries, 0 where none is given.
//     Unless one of the first B (the element's bytes) is 0 or they are the
//     machine's own order, IcsReorderIds puts byte i of each element at
//     entry i minus 1 of a 16-byte array on its stack, unchecked (a write
//     anywhere, or a crash): refused unless the entries given are a
//     permutation of 1 to their number n, and n is B when libics knows the
//     type. Fewer entries than B would leave the data unordered and more are
//     never read; neither describes the data, and both are refused;
//   - B itself: from the format, the sign and the size at the "bits" place
//     of the layout (significant_bits plays no part), 1 to 16 for a type
//     libics knows, so that its loops over an element and over the machine's
//     order stay within their arrays of 16. A type it does not know gives 0,
//     which IcsReadIdsBlock divides by: such data have a size of 0
//     (IcsGetDataSize), and every reader refuses the type before a data call;
//   - representation compression: uncompressed, compress or gzip, anything
//     else an error of the header reader; compress in a version 2 header is
//     taken for gzip, and a version 1 file whose .ids is missing takes gzip
//     or compress from the .ids.gz or .ids.Z found instead. The gzip decoder skips the stream's own header with getc
//     and fseek and inflates no more than the count asked for. The compress
//     decoder is never called: it takes a code equal to its next free entry
//     for that entry even where its table is full and no entry is made, then
//     follows table entries it never set (freed heap read into the data, and
//     where those form a loop, written down through the heap). The readers
//     decode compress data themselves (IcsData, with a decoder that refuses
//     every code a stream has not defined) and reorder their bytes as
//     IcsReorderIds would;
//   - source file and offset: the file opened and where the data start (a
//     missing file or an offset past its end fails the read); the readers
//     refuse a data file that is not a regular file or cannot hold the data
//     before any data call;
//   - the dimensions (layout parameters less one, 0 to 10) and their sizes:
//     only through the byte count the caller passes, which the readers work
//     out themselves (libics's own product can wrap);
//   - IcsGetROIData and IcsGetDataWithStrides index by the dimensions and a
//     region or strides of the caller's, and no reader calls them;
//   - SCIL_TYPE, coordinates, units and labels: not used for the data.
// Only the shapes refused here reach outside libics's record or its stack;
// the fuzzing harness fuzz_ics_guard runs libics over what this check lets
// through, its header and its data (but for compress data, which libics is
// never given).
bool IcsHeaderSafeForLibics(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        return true;  // libics says that it cannot open it
    }
    struct Closer {
        FILE *f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    // The first line is the field separator and the line separator; a CR LF
    // there makes LF the line separator (unless LF separates the fields).
    const int fieldSep = getc_unlocked(f);
    int lineSep = getc_unlocked(f);
    if (fieldSep == EOF || lineSep == EOF || fieldSep == lineSep) {
        return true;  // no line of two tokens, or not a header at all
    }
    if (lineSep == '\r' && fieldSep != '\n') {
        const int next = getc_unlocked(f);
        if (next == '\n') {
            lineSep = '\n';
        } else if (next != EOF) {
            ungetc(next, f);
        }
    }
    std::string line;
    std::string tokens[4];
    // libics reads no further than a first line other than "ics_version 1.0"
    // or "ics_version 2.0" and a second not starting with "filename" (both
    // compared as written, case and all).
    if (!ReadHeaderLine(f, lineSep, line)) {
        return true;
    }
    HeaderTokens(LineTokens(line, char(fieldSep)), tokens);
    if (tokens[0] != "ics_version" || (tokens[1] != "1.0" && tokens[1] != "2.0")) {
        return true;
    }
    if (!ReadHeaderLine(f, lineSep, line)) {
        return true;
    }
    HeaderTokens(LineTokens(line, char(fieldSep)), tokens);
    if (tokens[0] != "filename") {
        return true;
    }
    constexpr long kMaxChannels = ICS_MAX_LAMBDA;
    constexpr long kMaxDetectors = ICS_MAX_DETECT;
    ElementLines element;
    while (ReadHeaderLine(f, lineSep, line)) {
        const std::vector<std::string> all = LineTokens(line, char(fieldSep));
        HeaderTokens(all, tokens);
        if (strcasecmp(tokens[0].c_str(), "end") == 0) {
            break;
        }
        element.Take(all);
        if (!IsOneOf(tokens[1], {"s_states", "s_params"}) ||
            !IsOneOf(tokens[0], {"source", "layout", "representation", "parameter", "sensor"})) {
            continue;
        }
        if (tokens[2].empty()) {
            return false;
        }
        if (!IsOneOf(tokens[0], {"sensor"}) || !IsOneOf(tokens[1], {"s_params"})) {
            continue;
        }
        // A line with no value gives libics its own first word as the value.
        const SensorName sensor = SplitSensorName(tokens[2]);
        const std::string &value = tokens[3].empty() ? tokens[0] : tokens[3];
        long n = 0;
        if (IsOneOf(sensor.name, {"Channels"}) &&
            (!IcsInteger(value, &n) || n > kMaxChannels)) {
            return false;
        }
        if (IsOneOf(sensor.name, {"Detectors"}) &&
            (!IcsInteger(value, &n) || n > kMaxDetectors)) {
            return false;
        }
        const bool detectorIndexed =
            (IsOneOf(sensor.name, {"DetectorOffset"}) && sensor.index1 && sensor.index2) ||
            (IsOneOf(sensor.name, {"DetectorSensitivity", "DetectorRadius"}) && sensor.index1);
        if (detectorIndexed &&
            (!IcsInteger(sensor.index1, &n) || n < 0 || n >= kMaxDetectors)) {
            return false;
        }
    }
    return element.ByteOrderFits();
}

IcsFile::~IcsFile()
{
    Close();
}

Ics_Error IcsFile::Open(const char *path, const char *mode)
{
    Close();
    // Room for the ".ics" that libics may append, and its terminating NUL.
    if (!path || std::strlen(path) + 5 > ICS_MAXPATHLEN) {
        return IcsErr_FOpenIcs;
    }
    ClassicLocale classic;
    if (std::strcmp(mode, "r") == 0) {
        // The header libics would read, checked for what would crash it.
        char name[ICS_MAXPATHLEN];
        IcsGetIcsName(name, path, 0);
        if (!IcsHeaderSafeForLibics(name)) {
            return IcsErr_NotIcsFile;
        }
        // Read as IcsOpen does, but a header that fails after history lines
        // were read gives their memory back (IcsOpen frees only the handle).
        ICS *ics = static_cast<ICS *>(std::malloc(sizeof(ICS)));
        if (!ics) {
            return IcsErr_Alloc;
        }
        IcsInit(ics);
        const Ics_Error error = IcsReadIcs(ics, path, 0, 1);
        if (error != IcsErr_Ok) {
            IcsFreeHistory(ics);
            std::free(ics);
            return error;
        }
        ics->fileMode = IcsFileMode_read;
        ics_ = ics;
        return IcsErr_Ok;
    }
    ICS *ics = nullptr;
    const Ics_Error error = IcsOpen(&ics, path, mode);
    if (error != IcsErr_Ok) {
        return error;
    }
    ics_ = ics;
    return IcsErr_Ok;
}

Ics_Error IcsFile::Close()
{
    if (!ics_) {
        return IcsErr_Ok;
    }
    ICS *ics = ics_;
    ics_ = nullptr;
    ClassicLocale classic;
    return IcsClose(ics);
}

bool ReadIcsHistory(ICS *ics, HistoryLine **lines, int *count)
{
    *lines = nullptr;
    *count = 0;
    int n = 0;
    if (IcsGetNumHistoryStrings(ics, &n) != IcsErr_Ok || n <= 0) {
        return true;
    }
    auto *records = static_cast<HistoryLine *>(std::malloc(sizeof(HistoryLine) * size_t(n)));
    if (!records) {
        return false;
    }
    // libics hands out whole lines of its header, up to ICS_LINE_LENGTH bytes.
    char buffer[ICS_LINE_LENGTH + 1];
    int filled = 0;
    for (; filled < n; ++filled) {
        buffer[0] = '\0';
        if (IcsGetHistoryString(ics, buffer, filled == 0 ? IcsWhich_First : IcsWhich_Next) !=
            IcsErr_Ok) {
            break;
        }
        buffer[ICS_LINE_LENGTH] = '\0';
        splitHistoryString(buffer, &records[filled]);
    }
    if (filled == 0) {
        std::free(records);
        return true;
    }
    *lines = records;
    *count = filled;
    return true;
}

void SetHistoryRecord(HistoryLine &line, const char *key, size_t keyLength, const char *value,
                      size_t valueLength)
{
    std::memset(&line, 0, sizeof line);
    CopyBounded(line.key, sizeof line.key, key, keyLength);
    CopyBounded(line.value, sizeof line.value, value, valueLength);
    const size_t kept = sizeof line.key - 1;
    if (keyLength <= kept) {
        return;
    }
    // The rest of the key, after the value's NUL: a TAB, the rest, a NUL.
    const size_t at = std::strlen(line.value) + 1;
    const size_t rest = keyLength - kept;
    if (at + 1 + rest + 1 <= sizeof line.value) {
        line.value[at] = '\t';
        std::memcpy(line.value + at + 1, key + kept, rest);
        line.value[at + 1 + rest] = '\0';
    }
}

std::string WholeHistoryKey(const HistoryLine &line)
{
    std::string key(line.key, strnlen(line.key, sizeof line.key));
    const size_t valueLength = strnlen(line.value, sizeof line.value);
    if (key.size() != sizeof line.key - 1 || valueLength + 2 >= sizeof line.value ||
        line.value[valueLength + 1] != '\t') {
        return key;
    }
    const char *rest = line.value + valueLength + 2;
    const size_t room = sizeof line.value - (valueLength + 2);
    const size_t length = strnlen(rest, room);
    // Only a terminated rest of key characters is one.
    if (length == 0 || length == room || std::memchr(rest, '\t', length)) {
        return key;
    }
    return key + std::string(rest, length);
}

void InstallHistoryTable(HistoryLine *lines, int count)
{
    std::free(historyLine);
    historyLine = count > 0 ? lines : nullptr;
    noHistoryLines = count > 0 ? count : 0;
    if (count <= 0) {
        std::free(lines);
    }
}

}  // namespace imageio

using namespace imageio;

namespace {

// Copies a record's fields as texts (a field without its NUL is cut), with
// the whole key.
void CopyRecord(HistoryLine &dest, const HistoryLine &source)
{
    const std::string key = WholeHistoryKey(source);
    HistoryLine copy;
    SetHistoryRecord(copy, key.data(), key.size(), source.value,
                     strnlen(source.value, sizeof source.value));
    dest = copy;
}

bool KeyIs(const HistoryLine &line, const char *key)
{
    return EqualNoCase(WholeHistoryKey(line).c_str(), key);
}

}  // namespace

int TWN_DestroyICSHistory(void)
{
    InstallHistoryTable(nullptr, 0);
    return 0;
}

int TWN_SetICSHistory(int n, const HistoryLine *lines)
{
    if (n <= 0 || !lines) {
        TWN_DestroyICSHistory();
        return 0;
    }
    // The new table is made before the old one goes: lines may be the table.
    auto *copy = static_cast<HistoryLine *>(std::malloc(sizeof(HistoryLine) * size_t(n)));
    if (!copy) {
        TWN_DestroyICSHistory();
        return -1;
    }
    // A record without a key is left out: a file cannot hold one (the ICS
    // library writes it as a line of no key, which reads back as a key of
    // no value), and the program never makes one.
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (lines[i].key[0] != '\0') {
            CopyRecord(copy[kept++], lines[i]);
        }
    }
    InstallHistoryTable(copy, kept);
    return 0;
}

int TWN_GetNumberICSHistoryLines(int *n)
{
    *n = noHistoryLines;
    return 0;
}

int TWN_GetICSHistory(HistoryLine *out)
{
    for (int i = 0; i < noHistoryLines; ++i) {
        CopyRecord(out[i], historyLine[i]);
    }
    return 0;
}

int TWN_GetICSHistoryInfoFromKey(const char *key, const HistoryLine *lines, int n, char *value)
{
    if (!key) {
        return -1;
    }
    if (!lines) {
        lines = historyLine;
        n = noHistoryLines;
    }
    for (int i = 0; i < n && lines; ++i) {
        if (KeyIs(lines[i], key)) {
            CopyBounded(value, sizeof lines[i].value, lines[i].value,
                        strnlen(lines[i].value, sizeof lines[i].value));
            return i;
        }
    }
    return -1;
}

int TWN_GetICSHistoryInfoForLabel(const char *labels, const char *values, char axis, char *out)
{
    if (!labels || !values) {
        return -1;
    }
    int position = -1;
    int letters = 0;
    for (const char *c = labels; *c != '\0' && letters < 8; ++c) {
        if (*c != ' ') {
            if (*c == axis) {
                position = letters;
            }
            ++letters;
        }
    }
    if (position < 0) {
        return -1;
    }
    // Tokens are separated by single spaces: two spaces make an empty token.
    const char *token = values;
    for (int i = 0; i < position && token; ++i) {
        token = std::strchr(token, ' ');
        if (token) {
            ++token;
        }
    }
    if (!token) {
        out[0] = '\0';
        return 0;
    }
    const char *end = std::strchr(token, ' ');
    const size_t length = end ? static_cast<size_t>(end - token) : std::strlen(token);
    CopyBounded(out, sizeof(HistoryLine::value), token, length);
    return 0;
}

int TWN_GetICSHistoryValueForLabel(const char *key, char axis, char *out)
{
    if (!key) {
        return -1;
    }
    const HistoryLine *labels = nullptr;
    for (int i = 0; i < noHistoryLines; ++i) {
        if (KeyIs(historyLine[i], "Labels")) {
            labels = &historyLine[i];
            break;
        }
    }
    if (!labels) {
        return -1;
    }
    HistoryLine labelsCopy;
    CopyRecord(labelsCopy, *labels);
    for (int i = 0; i < noHistoryLines; ++i) {
        if (!KeyIs(historyLine[i], key)) {
            continue;
        }
        HistoryLine line;
        CopyRecord(line, historyLine[i]);
        if (TWN_GetICSHistoryInfoForLabel(labelsCopy.value, line.value, axis, out) == 0) {
            return 0;
        }
    }
    return -1;
}

int TWN_LoadICSHistory(const char *path)
{
    IcsFile file;
    if (file.Open(path, "r") != IcsErr_Ok) {
        MessagePopup(kErrorTitle, "Error opening file.");
        return -1;
    }
    HistoryLine *lines = nullptr;
    int count = 0;
    if (!ReadIcsHistory(file.get(), &lines, &count)) {
        MessagePopup(kErrorTitle, "TWN_readImageStackFromICSFile\nMemory allocation error.");
        return -1;
    }
    InstallHistoryTable(lines, count);
    if (file.Close() != IcsErr_Ok) {
        MessagePopup(kErrorTitle, "TWN_readImageStackFromICSFile\nError closing ICS file.");
        return -2;
    }
    return 0;
}

int TWN_ReadHistoryFromICSFile(const char *path, char **text)
{
    if (TWN_CompareFileExtension(path, "ics") != 0) {
        return -8;
    }
    IcsFile file;
    if (file.Open(path, "r") != IcsErr_Ok) {
        MessagePopup(kErrorTitle, "TWN_ReadHistoryFromICSFile\nError opening ICS file.");
        return -1;
    }
    std::string all;
    int n = 0;
    if (IcsGetNumHistoryStrings(file.get(), &n) == IcsErr_Ok) {
        char buffer[ICS_LINE_LENGTH + 1];
        for (int i = 0; i < n; ++i) {
            buffer[0] = '\0';
            if (IcsGetHistoryString(file.get(), buffer, i == 0 ? IcsWhich_First : IcsWhich_Next) !=
                IcsErr_Ok) {
                break;
            }
            buffer[ICS_LINE_LENGTH] = '\0';
            all += buffer;
            all += '\n';
        }
    }
    // Without history the caller's pointer is left as it was.
    if (!all.empty()) {
        *text = static_cast<char *>(std::malloc(all.size() + 1));
        if (*text) {
            std::memcpy(*text, all.c_str(), all.size() + 1);
        }
    }
    if (file.Close() != IcsErr_Ok) {
        return -9;
    }
    return 0;
}

int splitHistoryString(const char *historyString, HistoryLine *line)
{
    if (!historyString) {
        SetHistoryRecord(*line, "", 0, "", 0);
        return 0;
    }
    // A string without a TAB is a key without a value: the ICS library
    // writes a record with an empty value so, and drops the TAB.
    const char *tab = std::strchr(historyString, '\t');
    const size_t keyLength = tab ? static_cast<size_t>(tab - historyString)
                                 : std::strlen(historyString);
    const char *value = tab ? tab + 1 : "";
    SetHistoryRecord(*line, historyString, keyLength, value, std::strlen(value));
    return 0;
}
