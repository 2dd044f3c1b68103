// Fuzz target: the Somet .ARM reader (loader 52).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(52, ".arm", data, size);
    return 0;
}
