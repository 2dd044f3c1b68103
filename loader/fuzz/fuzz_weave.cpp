// Weave file preview fuzzer.
#include "preview_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return previewfuzz::runLoader(10, ".weave", data, size);
}
