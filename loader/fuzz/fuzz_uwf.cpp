// Fuzz target: the Sulzer .UWF reader (loader 38). Each input also runs with
// the check value before its last four bytes made right, so that mutations
// reach the sections and pick data.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qfuzz::runAlsoFixed(qfuzz::loomTarget(38, ".uwf"), data, size, qfuzz::fixUwfCrc);
    return 0;
}
