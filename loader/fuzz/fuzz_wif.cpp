// Fuzz target: the WIF reader (loader 21).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(21, ".wif"), data, size);
}
