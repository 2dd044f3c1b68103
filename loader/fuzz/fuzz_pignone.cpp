// Fuzz target: the Nuovo Pignone .ARM reader (loader 37).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(37, ".arm"), data, size);
}
