// Fuzz target: the Vamatex .PID reader (loader 33).
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(33, ".pid", data, size);
    return 0;
}
