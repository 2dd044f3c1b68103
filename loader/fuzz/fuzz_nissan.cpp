// Fuzz target: the Nissan reader (loader 51).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(51, ".nax"), data, size);
}
