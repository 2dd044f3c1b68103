// Fuzz target: the Dornier DoStyle reader (loader 44).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(44, ".dst", data, size);
    return 0;
}
