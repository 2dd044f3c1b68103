// Fuzz target: the Panter reader (loader 55).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(55, ".d00", data, size);
    return 0;
}
