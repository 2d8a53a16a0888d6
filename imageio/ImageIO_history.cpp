// Image-file library: the process-wide ICS history table.
#include <clocale>
#include <cstdlib>
#include <cstring>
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

// Copies a record's fields as texts (a field without its NUL is cut).
void CopyRecord(HistoryLine &dest, const HistoryLine &source)
{
    CopyBounded(dest.key, sizeof dest.key, source.key, strnlen(source.key, sizeof source.key));
    CopyBounded(dest.value, sizeof dest.value, source.value,
                strnlen(source.value, sizeof source.value));
}

bool KeyIs(const HistoryLine &line, const char *key)
{
    char field[sizeof line.key];
    CopyBounded(field, sizeof field, line.key, strnlen(line.key, sizeof line.key));
    return EqualNoCase(field, key);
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
    for (int i = 0; i < n; ++i) {
        CopyRecord(copy[i], lines[i]);
    }
    InstallHistoryTable(copy, n);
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
    line->key[0] = '\0';
    line->value[0] = '\0';
    const char *tab = historyString ? std::strchr(historyString, '\t') : nullptr;
    if (!tab) {
        return 0;
    }
    CopyBounded(line->key, sizeof line->key, historyString,
                static_cast<size_t>(tab - historyString));
    CopyBounded(line->value, sizeof line->value, tab + 1, std::strlen(tab + 1));
    return 0;
}
