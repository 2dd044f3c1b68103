// Fuzz target: the WIF reader (loader 21).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(21, ".wif", data, size);
    return 0;
}
