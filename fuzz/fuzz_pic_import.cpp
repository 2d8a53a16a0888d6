// Bio-Rad PIC files through File > Import Legacy Data File: the data set
// and history the importer builds before it opens a window.
#include "Kalmio_import.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::QuietEngine();
    const char *path = fuzz::WriteInput(data, size, ".pic");
    ImportedDataSet set;
    ReadBioradPICDataSet(path, set);
    return 0;
}
