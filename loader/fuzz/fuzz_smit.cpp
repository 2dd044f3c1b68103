// Fuzz target: the SMIT .ARM reader (loader 45).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(45, ".arm"), data, size);
}
