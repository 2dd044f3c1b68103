// Fabric file preview fuzzer: the first input byte chooses the type preset
// (bilevel weave or the indexed fabric).
#include "preview_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    return previewfuzz::runLoader(40, ".fabric", data + 1, size - 1, (data[0] & 1) ? LOADER_BILEVEL : LOADER_INDEXED);
}
