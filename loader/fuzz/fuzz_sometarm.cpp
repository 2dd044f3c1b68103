// Fuzz target: the Somet .ARM reader (loader 52).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(52, ".arm"), data, size);
}
