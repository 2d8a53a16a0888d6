// Support for the fuzzing harnesses: each harness defines
// LLVMFuzzerTestOneInput and hands the input to one reader of outside data.
// Built with -DKALMIO_FUZZ=ON, libFuzzer drives it; in the normal build,
// replay_main.cpp runs it over its checked-in corpus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Writes the input to a file named "input<extension>" in a folder of this
// process's own (made on first use, removed at exit) and returns its path.
// The same extension always gives the same path, so that a reader that
// looks for a companion file (an ICS header's .ids) can be given one.
const char *WriteInput(const uint8_t *data, size_t size, const char *extension);

// Starts the engine's offscreen application on first use (popups then
// answer by default, as with no user) and discards what the previous input
// left: popups recorded, panels, bitmaps.
void QuietEngine();

}  // namespace fuzz
