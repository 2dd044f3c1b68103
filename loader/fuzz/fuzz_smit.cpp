// Fuzz target: the SMIT .ARM reader (loader 45).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(45, ".arm", data, size);
    return 0;
}
