// Analysis functions.
#include "analysis.h"
#include "userint.h"

int Ramp(int n, double first, double last, double *out)
{
    if (n <= 0 || !out) {
        return UIE_InvalidArgument;
    }
    if (n == 1) {
        out[0] = first;
        return 0;
    }
    double step = (last - first) / (n - 1);
    for (int i = 0; i < n - 1; ++i) {
        out[i] = first + i * step;
    }
    out[n - 1] = last;   // exactly, whatever the rounding of the steps
    return 0;
}
