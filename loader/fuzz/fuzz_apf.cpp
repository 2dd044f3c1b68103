/*
 * Loads each input once as an .apf file through registry slot 46.
 */
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::loadTarget(46, ".apf"), data, size);
}
