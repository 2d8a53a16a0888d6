// Internal to the display mapping: which machine-code build of its loops
// runs. Every build gives the same bytes; tests run each one the processor
// has.
#pragma once

namespace display_mapping {

enum class Kernel { Portable, Avx2, Avx512 };

// The fastest build this processor runs (the one in use unless changed).
Kernel BestKernel();
// Makes the mapping use `kernel` from now on (it must be one the processor
// runs: Portable always, the others up to BestKernel). Returns the previous.
Kernel UseKernel(Kernel kernel);

}  // namespace display_mapping
