// Kalmio run-time engine layer: utilities (paths, files, strings, time,
// locks, launching programs).
#pragma once

#include <cstddef>

enum { MAX_PATHNAME_LEN = 260, MAX_DRIVENAME_LEN = 3, MAX_DIRNAME_LEN = 260,
       MAX_FILENAME_LEN = 260 };

// Splits a path into drive ("" on this system), directory (with its
// trailing separator) and file name. Any output may be nullptr.
int SplitPath(const char *path, char *driveName, char *dirName, char *fileName);
// Directory that holds the program's executable, without trailing separator.
int GetProjectDir(char *directoryName);
// Directory search with wildcards in the last path element ('*', '?').
// Both separators '/' and '\\' are accepted. Results come in name order.
// Return 1 when a file was found, 0 when none, negative on error.
int GetFirstFile(const char *searchPath, int normal, int readOnly, int system, int hidden,
                 int archive, int directory, char *fileName);
int GetNextFile(char *fileName);
int FileExists(const char *pathName, long long *fileSize);   // 1 exists, 0 not
int DeleteFile(const char *pathName);
int GetFileSize(const char *pathName, long long *fileSize);
// Starts a program from an argument vector (no shell). 0 on success.
int LaunchExecutableArgv(const char *const *argv);
// The same, without waiting for the program: once it has ended, or could
// not be started, `done` runs on the user-interface thread with 1 when it
// ended with status 0 and 0 otherwise. 0 once the start is under way (and
// `done` will run), negative for bad arguments.
int LaunchExecutableArgvChecked(const char *const *argv, void (*done)(int succeeded, void *data),
                                void *data);
// Case-sensitive (caseSensitive 1) or ASCII case-insensitive comparison of
// the given ranges. <0, 0, >0 like strcmp.
int CompareStrings(const char *string1, int startIndex1, const char *string2, int startIndex2,
                   int caseSensitive);
int StringLength(const char *string);
double Timer(void);   // seconds, from the layer's clock

// Recursive locks
int CmtNewLock(const char *lockName, unsigned options, int *lockHandle);
int CmtGetLock(int lockHandle);
int CmtReleaseLock(int lockHandle);
int CmtDiscardLock(int lockHandle);

// The layer's clock: milliseconds since start, injectable by tests.
long long EngineClockMs(void);
// clock() replacement used by code that times user input (CLOCKS_PER_SEC 1000).
long EngineClock(void);
enum { ENGINE_CLOCKS_PER_SEC = 1000 };
