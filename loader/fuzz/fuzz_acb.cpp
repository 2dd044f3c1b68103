// Fuzzes the Photoshop colour book loader: the input is the ".acb" file.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::paletteTarget(68, ".acb"), data, size);
}
