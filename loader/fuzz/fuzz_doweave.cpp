// Fuzz target: the DoWeave .DES reader (loader 49).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(49, ".des"), data, size);
}
