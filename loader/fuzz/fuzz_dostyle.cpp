// Fuzz target: the Dornier DoStyle reader (loader 44).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(44, ".dst"), data, size);
}
