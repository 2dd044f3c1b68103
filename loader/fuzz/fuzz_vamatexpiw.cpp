// Fuzz target: the Vamatex .PIW reader (loader 34).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(34, ".piw"), data, size);
}
