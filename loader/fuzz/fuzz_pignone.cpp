// Fuzz target: the Nuovo Pignone .ARM reader (loader 37).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(37, ".arm", data, size);
    return 0;
}
