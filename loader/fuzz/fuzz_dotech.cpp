// Fuzz target: the Dornier DoTech reader (loader 56).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(56, ".pat", data, size);
    return 0;
}
