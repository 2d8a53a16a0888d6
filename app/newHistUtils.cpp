// History lines of one image window: storing whole histories, appending
// lines, splitting free text into a line, clearing; and the UK date helper.
//
// Public: StoreHistory, addHistoryLine, convertTextToHistoryLine,
// ClearHistory, getUKDateStr.
#include "newHistUtils.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kLineBytes = sizeof(HistoryLine);

// A new block for kept + extra records that holds the first `kept` records
// of old; null when the total does not fit an int or the block cannot be
// had. A history of 0 lines still gets a block of its own (one byte), so
// that a stored empty history is never null.
HistoryLine *NewBlock(const HistoryLine *old, long long kept, long long extra)
{
    const long long total = kept + extra;
    if (total > INT_MAX) {
        return nullptr;
    }
    auto *block = static_cast<HistoryLine *>(
        std::malloc(total > 0 ? static_cast<size_t>(total) * kLineBytes : 1));
    if (block && kept > 0) {
        std::memcpy(block, old, static_cast<size_t>(kept) * kLineBytes);
    }
    return block;
}

// Copies at most size - 1 characters of source and terminates dest.
void CopyField(char *dest, size_t size, const char *source, size_t length)
{
    const size_t n = length < size - 1 ? length : size - 1;
    std::memcpy(dest, source, n);
    dest[n] = '\0';
}

// Makes block (total lines) the history. The old block goes last, because
// the lines just copied may have come from it.
void Install(HistoryLine *block, long long total, HistoryLine **history, int *count)
{
    std::free(*history);
    *history = block;
    *count = static_cast<int>(total);
}

}  // namespace

int StoreHistory(const HistoryLine *lines, int n, HistoryLine **history, int *count, int append)
{
    if (n < 0 || (n > 0 && !lines)) {
        return -1;
    }
    const long long kept = append && *history ? *count : 0;
    HistoryLine *block = NewBlock(*history, kept, n);
    if (!block) {
        return -1;
    }
    if (n > 0) {
        std::memcpy(block + kept, lines, static_cast<size_t>(n) * kLineBytes);
    }
    Install(block, kept + n, history, count);
    return 0;
}

int addHistoryLine(HistoryLine **history, int *count, const char *key, const char *value)
{
    if (!key || !value) {
        return -1;
    }
    if (key[0] == '\0') {
        return -2;
    }
    if (value[0] == '\0') {
        return -3;
    }
    const long long kept = *history ? *count : 0;
    HistoryLine *block = NewBlock(*history, kept, 1);
    if (!block) {
        return -4;
    }
    HistoryLine &line = block[kept];
    std::memset(&line, 0, kLineBytes);
    CopyField(line.key, sizeof line.key, key, strnlen(key, sizeof line.key));
    CopyField(line.value, sizeof line.value, value, strnlen(value, sizeof line.value));
    Install(block, kept + 1, history, count);
    return 0;
}

HistoryLine convertTextToHistoryLine(const char *text)
{
    // A colon this far in still ends a key (a key holds at most 15).
    constexpr size_t kLastKeyColon = 13;

    HistoryLine line;
    std::memset(&line, 0, sizeof line);
    const char *colon = std::strchr(text, ':');
    if (colon && static_cast<size_t>(colon - text) <= kLastKeyColon) {
        CopyField(line.key, sizeof line.key, text, static_cast<size_t>(colon - text));
        CopyField(line.value, sizeof line.value, colon + 1, strnlen(colon + 1, sizeof line.value));
    } else {
        CopyField(line.key, sizeof line.key, "Text", 4);
        CopyField(line.value, sizeof line.value, text, strnlen(text, sizeof line.value));
    }
    return line;
}

int ClearHistory(HistoryLine **history, int *count)
{
    std::free(*history);
    *history = nullptr;
    *count = 0;
    return 0;
}

char *getUKDateStr(char *date)
{
    if (!date || strnlen(date, 5) < 5) {
        return date;
    }
    for (int i = 0; i < 2; ++i) {
        const char month = date[i];
        date[i] = date[i + 3];
        date[i + 3] = month;
    }
    return date;
}
