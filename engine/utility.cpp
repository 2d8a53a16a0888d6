// Utilities: paths, directory search, files, strings, launching programs
// and the layer's clock.
#include "utility.h"
#include "userint.h"
#include "internal/services.h"
#include "internal/servicehooks.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Copies `text` into a buffer of `size` bytes; false (and "") when it does not fit.
bool CopyOut(const std::string &text, char *out, size_t size)
{
    // A null buffer means the caller does not want this part, so it counts as success.
    if (!out) {
        return true;
    }
    // The terminator needs one byte more than the text. With `size` 8, "abcdefg" fits, but
    // "abcdefgh" fails and leaves "".
    if (text.size() >= size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// One shared search state. GetFirstFile collects and sorts every match into `names`, and `next` is
// the index of the next name to hand out. `active` turns false once the list runs out, after which
// GetNextFile returns 0.
struct Search {
    std::vector<std::string> names;
    size_t next = 0;
    bool active = false;
};

Search &CurrentSearch()
{
    static Search search;
    return search;
}

void ResetSearch() { CurrentSearch() = Search{}; }

const bool registered = (engine::RegisterResetHandler(&ResetSearch), true);

// Whether a directory entry is asked for by the attribute flags. An entry
// whose attributes are all asked for is found; one with none is "normal".
// Linux has no archive or system attribute for ordinary files: entries that
// are neither files nor directories (devices, pipes, sockets) count as system.
bool Wanted(const std::string &dir, const std::string &name, int normal, int readOnly, int system,
            int hidden, int directory)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a directory counts as a directory, and an entry
    // stat cannot read is never found.
    if (stat((dir + name).c_str(), &st) != 0) {
        return false;
    }
    bool isDir = S_ISDIR(st.st_mode);
    bool isSystem = !isDir && !S_ISREG(st.st_mode);
    bool isHidden = name[0] == '.';
    // Read-only means no write bit for owner, group or others, whoever runs the program.
    bool isReadOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // An attribute the entry has but the caller did not ask for rejects it. A hidden read-only
    // file needs both `hidden` and `readOnly`; `normal` alone does not find it.
    if ((isDir && !directory) || (isSystem && !system) || (isHidden && !hidden) ||
        (isReadOnly && !readOnly)) {
        return false;
    }
    if (!isDir && !isSystem && !isHidden && !isReadOnly) {
        return normal != 0;
    }
    return true;
}

int NextFound(char *fileName)
{
    Search &s = CurrentSearch();
    if (s.next >= s.names.size()) {
        s.active = false;
        return 0;
    }
    // `next` has already advanced, so after a name too long for the buffer the following call
    // moves on to the next name.
    if (!CopyOut(s.names[s.next++], fileName, MAX_FILENAME_LEN)) {
        return UIE_InvalidArgument;
    }
    return 1;
}

std::chrono::steady_clock::time_point ClockStart()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}

// Reading the clock during static initialization fixes its zero at program start rather than at
// the first clock query.
const auto clockStarted = ClockStart();

}  // namespace

int SplitPath(const char *path, char *driveName, char *dirName, char *fileName)
{
    // Paths here have no drive part, so the drive name is always empty.
    CopyOut(std::string(), driveName, MAX_DRIVENAME_LEN);
    if (!path) {
        CopyOut(std::string(), dirName, MAX_DIRNAME_LEN);
        CopyOut(std::string(), fileName, MAX_FILENAME_LEN);
        return UIE_InvalidArgument;
    }
    std::string p(path);
    size_t slash = p.rfind('/');
    // The split falls after the last '/', and the directory keeps its trailing slash.
    // "/home/u/a.txt" gives "/home/u/" and "a.txt"; "a.txt" gives "" and "a.txt". Only '/'
    // separates here.
    size_t split = slash == std::string::npos ? 0 : slash + 1;
    bool ok = CopyOut(p.substr(0, split), dirName, MAX_DIRNAME_LEN);
    // Both copies run even when the first failed, so each buffer is written.
    ok = CopyOut(p.substr(split), fileName, MAX_FILENAME_LEN) && ok;
    if (!ok) {
        // A shortened part would name another file: give nothing.
        CopyOut(std::string(), dirName, MAX_DIRNAME_LEN);
        CopyOut(std::string(), fileName, MAX_FILENAME_LEN);
        return UIE_InvalidArgument;
    }
    return 0;
}

int GetProjectDir(char *directoryName)
{
    if (!directoryName) {
        return UIE_InvalidArgument;
    }
    directoryName[0] = '\0';
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink does not add a terminator, so only the `n` bytes it returns are used.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return UIE_FileError;
    }
    std::string exe(buffer.data(), static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    // A program at the root, such as "/prog", gets "/" rather than an empty directory.
    std::string dir = slash == 0 ? std::string("/") : exe.substr(0, slash);
    return CopyOut(dir, directoryName, MAX_PATHNAME_LEN) ? 0 : UIE_InvalidArgument;
}

int GetFirstFile(const char *searchPath, int normal, int readOnly, int system, int hidden,
                 int archive, int directory, char *fileName)
{
    (void)archive;  // no such attribute here
    // The previous search is dropped first, so after any failure GetNextFile returns 0.
    ResetSearch();
    if (fileName) {
        fileName[0] = '\0';
    }
    if (!searchPath || !fileName) {
        return UIE_InvalidArgument;
    }
    std::string path(searchPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    size_t slash = path.rfind('/');
    // Backslashes were turned into slashes, so "data\\*.TXT" searches "data/" for "*.TXT". A bare
    // pattern searches "./". A path ending in '/' has an empty pattern and finds nothing.
    std::string dir = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern.empty()) {
        return 0;
    }
    Search &s = CurrentSearch();
    // A directory that cannot be opened gives an empty list, and NextFound then returns 0 and ends
    // the search.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *entry = readdir(d)) {
            std::string name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            // Names match without regard to case, as the patterns expect.
            if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0 &&
                Wanted(dir, name, normal, readOnly, system, hidden, directory)) {
                s.names.push_back(name);
            }
        }
        closedir(d);
    }
    // Sorting makes the order of results independent of the order readdir returns entries in.
    std::sort(s.names.begin(), s.names.end());
    s.active = true;
    return NextFound(fileName);
}

int GetNextFile(char *fileName)
{
    if (!fileName) {
        return UIE_InvalidArgument;
    }
    fileName[0] = '\0';
    if (!CurrentSearch().active) {
        return 0;
    }
    return NextFound(fileName);
}

int FileExists(const char *pathName, long long *fileSize)
{
    struct stat st {};
    // A missing entry or null path reports size -1.
    if (!pathName || stat(pathName, &st) != 0) {
        if (fileSize) {
            *fileSize = -1;
        }
        return 0;
    }
    if (fileSize) {
        *fileSize = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
    }
    return 1;
}

int DeleteFile(const char *pathName)
{
    if (!pathName) {
        return UIE_InvalidArgument;
    }
    return unlink(pathName) == 0 ? 0 : UIE_FileError;
}

int GetFileSize(const char *pathName, long long *fileSize)
{
    struct stat st {};
    if (!pathName || !fileSize) {
        return UIE_InvalidArgument;
    }
    // Only regular files have a size here; a directory is a file error.
    if (stat(pathName, &st) != 0 || !S_ISREG(st.st_mode)) {
        return UIE_FileError;
    }
    *fileSize = static_cast<long long>(st.st_size);
    return 0;
}

int LaunchExecutableArgv(const char *const *argv)
{
    if (!argv || !argv[0] || !argv[0][0]) {
        return UIE_InvalidArgument;
    }
    QStringList args;
    // argv must end with a null pointer. argv[0] is the program, and only the entries after it
    // become its arguments.
    for (const char *const *a = argv + 1; *a; ++a) {
        args << QString::fromUtf8(*a);
    }
    // Started detached, straight from the argument vector: no shell.
    return QProcess::startDetached(QString::fromUtf8(argv[0]), args) ? 0 : UIE_FileError;
}

int LaunchExecutableArgvChecked(const char *const *argv, void (*done)(int succeeded, void *data),
                                void *data)
{
    // Returns 0 before the outcome is known. `done` runs later from the event loop, reporting
    // success only for exit code 0 with a normal exit.
    if (!argv || !argv[0] || !argv[0][0] || !done) {
        return UIE_InvalidArgument;
    }
    QStringList args;
    for (const char *const *a = argv + 1; *a; ++a) {
        args << QString::fromUtf8(*a);
    }
    // The process object deletes itself once it has told how things went.
    auto *process = new QProcess;
    // The child writes straight to this program's standard output and error.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process,
                     [process, done, data](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         done(code == 0 && status == QProcess::NormalExit, data);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, done, data](QProcess::ProcessError error) {
                         // A program that cannot start emits no finished signal, so this handler
                         // reports the failure and frees the process object.
                         if (error == QProcess::FailedToStart) {
                             process->deleteLater();
                             done(0, data);
                         }
                     });
    process->start(QString::fromUtf8(argv[0]), args);
    return 0;
}

int CompareStrings(const char *string1, int startIndex1, const char *string2, int startIndex2,
                   int caseSensitive)
{
    // A null string compares as empty, and the start index is clamped to 0..length, so ("abc", 5)
    // is also empty.
    auto from = [](const char *s, int start) -> const unsigned char * {
        if (!s) {
            return reinterpret_cast<const unsigned char *>("");
        }
        size_t len = std::strlen(s);
        size_t offset = start < 0 ? 0 : std::min(static_cast<size_t>(start), len);
        return reinterpret_cast<const unsigned char *>(s + offset);
    };
    auto fold = [caseSensitive](unsigned char c) -> int {
        // Only ASCII A-Z fold. Case-insensitively "Hello" equals "hello"; case-sensitively 'H'
        // (72) is below 'h' (104), giving -1.
        return !caseSensitive && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    };
    const unsigned char *a = from(string1, startIndex1);
    const unsigned char *b = from(string2, startIndex2);
    for (;; ++a, ++b) {
        int x = fold(*a);
        int y = fold(*b);
        if (x != y) {
            return x < y ? -1 : 1;
        }
        // Equal up to both terminators means equal. A string that is a prefix of the other reaches
        // its 0 first and so compares less.
        if (x == 0) {
            return 0;
        }
    }
}

int StringLength(const char *string)
{
    if (!string) {
        return 0;
    }
    size_t n = std::strlen(string);
    // Lengths above INT_MAX are clamped rather than wrapped.
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

long long EngineClockMs(void)
{
    // An injected test clock replaces the real one; otherwise the result is milliseconds since
    // ClockStart.
    if (std::optional<long long> injected = engine::hooks::InjectedClockMs()) {
        return *injected;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - ClockStart())
        .count();
}

long EngineClock(void)
{
    return static_cast<long>(EngineClockMs());
}

double Timer(void)
{
    // The same zero and injected clock as EngineClockMs, in fractional seconds: an injected 1500
    // ms reads as 1.5.
    if (std::optional<long long> injected = engine::hooks::InjectedClockMs()) {
        return static_cast<double>(*injected) / 1000.0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - ClockStart()).count();
}
