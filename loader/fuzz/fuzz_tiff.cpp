// TIFF reader fuzzer: every input through tryLoad, the whole band and endLoad.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return qfuzz::run(qfuzz::previewTarget(5, ".tif"), data, size);
}
