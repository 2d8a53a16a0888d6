// AVI movies imported as data sets (File > Import Legacy Data File): the
// reading stage, which makes the data set and its history without a window.
extern "C" {
#include <libavutil/log.h>
}

#include "Kalmio_import.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // FFmpeg's complaints about damaged input would be most of the run time
    // (the movie module sets their level at each open).
    av_log_set_callback([](void *, int, const char *, va_list) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::QuietEngine();
    ImportedDataSet set;   // frees the data block and history it is given
    ReadAVIDataSet(fuzz::WriteInput(data, size, ".avi"), set);
    return 0;
}
