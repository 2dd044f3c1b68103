/*
 * Hands each input to runLoader as an .sti file, with index 54.
 */
#include "loader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzharness::runLoader(54, ".sti", data, size);
}
