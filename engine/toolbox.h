// Kalmio run-time engine layer: toolbox (lists, progress dialog, registry,
// strings, numbers, disk space).
#pragma once

#include <cstddef>

// Lists of fixed-size items, held by copy at 1-based positions. Position 0
// (END_OF_LIST) means the last item; FRONT_OF_LIST is 1. An item's address
// stays valid while other items are inserted or removed.
typedef struct ListStruct *ListType;
ListType ListCreate(size_t itemSize);
void ListDispose(ListType list);
int ListInsertItem(ListType list, const void *item, size_t position);   // 1 ok, 0 failure
int ListRemoveItem(ListType list, void *itemDestination, size_t position);   // 1 ok, 0 failure
int ListGetItem(ListType list, void *itemDestination, size_t position);   // 1 ok, 0 failure
void *ListGetPtrToItem(ListType list, size_t position);   // nullptr when out of range
size_t ListNumItems(ListType list);
void ListClear(ListType list);

// Modal progress dialog. Update returns nonzero when the user asked to cancel.
int CreateProgressDialog(const char *title, const char *indicatorLabel, int modal,
                         int indicatorMarkerStyle, const char *cancelButtonText);
int UpdateProgressDialog(int progressDialog, int percentComplete, int processEvents);
void DiscardProgressDialog(int progressDialog);

// Registry values, kept in an INI file in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config). rootKey is one of the REGKEY_ values;
// subKey is a path such as "software\\TWN\\Kalmio\\main".
enum { REGKEY_HKCU = 1, REGKEY_HKLM = 2 };
enum { REG_ERR_MISSING = -1, REG_ERR_TYPE = -2, REG_ERR_SIZE = -3, REG_ERR_IO = -4,
       REG_ERR_ARGUMENT = -5 };
// Values are typed: a number read as a string, or a string read as a
// number, is REG_ERR_TYPE. bigEndian is accepted and has no effect.
int RegReadULong(int rootKey, const char *subKey, const char *valueName, unsigned *value,
                 int bigEndian);
int RegWriteULong(int rootKey, const char *subKey, const char *valueName, unsigned value,
                  int bigEndian);
// realStringSize receives the size in bytes including the terminating zero,
// also when the value does not fit: then REG_ERR_SIZE and the buffer is
// left alone. With a null buffer only the size is reported.
int RegReadString(int rootKey, const char *subKey, const char *valueName, char *buffer,
                  unsigned bufferSize, unsigned *realStringSize);
int RegWriteString(int rootKey, const char *subKey, const char *valueName, const char *value);

// Copies at most maxChars characters and always terminates (dest holds maxChars + 1).
void StringCopyMax(char *dest, const char *source, size_t maxChars);
// Nearest integer, halves away from zero; NaN and out-of-range values give
// 0 and the clamped bound.
int RoundRealToNearestInteger(double value);

// Free and total space of the file system holding `directory`, as 64-bit
// counts split into two 32-bit halves (low first). Negative on failure.
int GetDiskSpace(const char *directory, unsigned *totalBytesLow, unsigned *totalBytesHigh,
                 unsigned *freeBytesLow, unsigned *freeBytesHigh);

// Saves a bitmap of the layer as a Windows .bmp file. 0 or a negative code.
int SaveBitmapToFile(const char *fileName, int bitmapId);
