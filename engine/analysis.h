// Kalmio run-time engine layer: analysis functions.
#pragma once

// n evenly spaced values from first to last, both included.
int Ramp(int n, double first, double last, double *out);
