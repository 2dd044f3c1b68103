// Fuzz target: the Dornier Muster reader (loader 57).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(57, ".mus"), data, size);
}
