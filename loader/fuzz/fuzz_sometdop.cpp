// Fuzz target: the Somet .DOP reader (loader 30). Each input also runs with
// its check value made right, so that mutations reach the program itself.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qfuzz::runAlsoFixed(qfuzz::loomTarget(30, ".dop"), data, size, qfuzz::fixSometSum);
    return 0;
}
