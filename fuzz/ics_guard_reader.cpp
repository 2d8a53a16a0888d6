// Reads one ICS file with libics alone, as the readers do (opening it, the
// layout, the element, each dimension, the data, the history, closing it),
// for the harness fuzz_ics_guard: `ics_guard_reader <header>`. Exits 0
// whatever libics answers; a file that crashes libics ends it by a signal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <libics.h>

namespace {

// Data of at most this many bytes are read (more only take longer).
constexpr size_t kMaxDataBytes = size_t(16) << 20;

// Reads the data whole, as the readers do once they have found their file
// a regular one (they refuse a device or a pipe before reading). Compress
// data never reach libics from the readers, which decode them themselves.
void ReadData(ICS *ics)
{
    const size_t bytes = IcsGetDataSize(ics);
    struct stat st;
    if (bytes == 0 || bytes > kMaxDataBytes || ics->compression == IcsCompr_compress ||
        (ics->version == 2 && (stat(ics->srcFile, &st) != 0 || !S_ISREG(st.st_mode)))) {
        return;
    }
    void *data = std::malloc(bytes);
    if (data) {
        (void)IcsGetData(ics, data, bytes);
        std::free(data);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        return 2;
    }
    alarm(10);  // a header libics loops on counts as a failure too
    ICS *ics = nullptr;
    if (IcsOpen(&ics, argv[1], "r") != IcsErr_Ok) {
        return 0;
    }
    Ics_DataType type = Ics_unknown;
    int nDims = 0;
    size_t dims[ICS_MAXDIM];
    if (IcsGetLayout(ics, &type, &nDims, dims) == IcsErr_Ok) {
        (void)IcsGetDataSize(ics);
        (void)IcsGetImelSize(ics);
        for (int k = 0; k < nDims && k < ICS_MAXDIM; ++k) {
            double origin = 0, scale = 0;
            char units[ICS_STRLEN_TOKEN];
            (void)IcsGetPosition(ics, k, &origin, &scale, units);
            char order[ICS_STRLEN_TOKEN], label[ICS_STRLEN_TOKEN];
            (void)IcsGetOrder(ics, k, order, label);
        }
        ReadData(ics);
    }
    char coordinates[ICS_STRLEN_TOKEN];
    (void)IcsGetCoordinateSystem(ics, coordinates);
    size_t bits = 0;
    (void)IcsGetSignificantBits(ics, &bits);
    int lines = 0;
    if (IcsGetNumHistoryStrings(ics, &lines) == IcsErr_Ok) {
        char line[ICS_LINE_LENGTH + 1];
        for (int i = 0; i < lines; ++i) {
            if (IcsGetHistoryString(ics, line, i == 0 ? IcsWhich_First : IcsWhich_Next) !=
                IcsErr_Ok) {
                break;
            }
        }
    }
    IcsClose(ics);
    return 0;
}
