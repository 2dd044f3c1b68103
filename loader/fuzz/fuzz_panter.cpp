// Fuzz target: the Panter reader (loader 55).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(55, ".d00"), data, size);
}
