// The check that guards libics against ICS headers that would crash it: for
// each input the check lets through, a child process reads the header with
// libics alone (opening it, the layout, the element, each dimension, the
// history, closing it), as the readers do. A child that dies by a signal, or
// that a sanitizer stops, means the check let through a header that crashes
// libics: the harness aborts on that input. Refused inputs are not run.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <libics.h>

#include "ImageIO_internal.h"
#include "fuzz_support.h"

namespace {

// The child: libics over the header, then out without running exit handlers
// (the parent's state is not the child's to clean).
[[noreturn]] void ReadWithLibics(const char *path)
{
    alarm(10);  // a header libics loops on counts as a failure too
    ICS *ics = nullptr;
    if (IcsOpen(&ics, path, "r") == IcsErr_Ok) {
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
    }
    _exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteInput(data, size, ".ids");
    const char *path = fuzz::WriteInput(data, size, ".ics");
    if (!imageio::IcsHeaderSafeForLibics(path)) {
        return 0;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::abort();
    }
    if (child == 0) {
        ReadWithLibics(path);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (WIFSIGNALED(status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "libics failed (%s %d) on a header the check let through\n",
                     WIFSIGNALED(status) ? "signal" : "exit status",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        std::abort();
    }
    return 0;
}
