// Fuzz target: the DoWeave .DES reader (loader 49).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(49, ".des", data, size);
    return 0;
}
