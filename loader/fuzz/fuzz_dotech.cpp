// Fuzz target: the Dornier DoTech reader (loader 56).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(56, ".pat"), data, size);
}
