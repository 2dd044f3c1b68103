// Fuzz target: the Vamatex .PIW reader (loader 34).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(34, ".piw", data, size);
    return 0;
}
