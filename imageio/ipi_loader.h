// The program's side of the image-object library: the library
// (libkalmio_vision.so) is opened by name at the first IPI_ call, looked for
// beside the program first and then on the usual library search path, and
// every IPI_ call of vision/ipi.h is forwarded to its entry point. The
// program does not link the library.
//
// A library that cannot be opened makes every call return -1103
// (IPI_ERR_LIBRARY_MISSING); an entry point that is missing makes its call
// return -1104 (IPI_ERR_ENTRY_MISSING). Such a failure also sets
// IPI_GetLastError's answer, writes 0 to IPI_Create's reference, and makes
// IPI_Get_MO_STD3X3Ptr return NULL. The library is looked for once per
// process.
#pragma once

#include "ipi.h"

// File name of the library.
extern const char *const kVisionLibraryName;

// Test hook: the library file to open in place of the usual search (a full
// path, or a name for the search path). Takes effect only before the first
// IPI_ call of the process.
void ipiLoaderSetLibraryFile(const char *path);
