// Fuzz target: the 1858III .DB1 reader (loader 20).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(20, ".db1"), data, size);
}
