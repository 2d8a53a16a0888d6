// Image-file library: the process-wide ICS history table.
#include <strings.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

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

// The first four tokens of a line (empty when missing): runs of the field
// separator split them, the line's text ends at a NUL.
void HeaderTokens(const std::string &line, char fieldSep, std::string tokens[4])
{
    const size_t length = std::strlen(line.c_str());
    size_t i = 0;
    for (int t = 0; t < 4; ++t) {
        while (i < length && line[i] == fieldSep) {
            ++i;
        }
        const size_t start = i;
        while (i < length && line[i] != fieldSep) {
            ++i;
        }
        tokens[t].assign(line, start, i - start);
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

}  // namespace

// libics 1.6 reads a header into its record without checking some of what
// the header says. Each write of its header reader whose bound or index comes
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
// Only the shapes refused above reach outside libics's record; the fuzzing
// harness fuzz_ics_guard runs libics over what this check lets through.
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
    HeaderTokens(line, char(fieldSep), tokens);
    if (tokens[0] != "ics_version" || (tokens[1] != "1.0" && tokens[1] != "2.0")) {
        return true;
    }
    if (!ReadHeaderLine(f, lineSep, line)) {
        return true;
    }
    HeaderTokens(line, char(fieldSep), tokens);
    if (tokens[0] != "filename") {
        return true;
    }
    constexpr long kMaxChannels = ICS_MAX_LAMBDA;
    constexpr long kMaxDetectors = ICS_MAX_DETECT;
    while (ReadHeaderLine(f, lineSep, line)) {
        HeaderTokens(line, char(fieldSep), tokens);
        if (strcasecmp(tokens[0].c_str(), "end") == 0) {
            return true;
        }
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
    return true;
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
