// Drape project fuzzer: the project reader and the nested load of its start
// image (JPEG, PNG, TIFF, GIF, PCX); the first byte chooses load or probe.
#include "preview_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    return previewfuzz::runLoader(39, ".drape", data + 1, size - 1, 2, (data[0] & 1) ? 0 : 1);
}
