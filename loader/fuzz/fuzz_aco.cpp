// Fuzzes the Photoshop swatch loader: the input is the ".aco" file.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::paletteTarget(67, ".aco"), data, size);
}
