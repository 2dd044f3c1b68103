// Fuzz target: the Nissan reader (loader 51).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(51, ".nax", data, size);
    return 0;
}
