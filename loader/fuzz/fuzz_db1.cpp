// Fuzz target: the 1858III .DB1 reader (loader 20).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(20, ".db1", data, size);
    return 0;
}
