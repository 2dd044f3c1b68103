// Fuzz target: the Dornier Muster reader (loader 57).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(57, ".mus", data, size);
    return 0;
}
