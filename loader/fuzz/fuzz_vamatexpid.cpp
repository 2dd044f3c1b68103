// Fuzz target: the Vamatex .PID reader (loader 33).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loomTarget(33, ".pid"), data, size);
}
