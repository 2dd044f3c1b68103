// Drape project fuzzer: the project reader and the nested load of its start
// image (JPEG, PNG, TIFF, GIF, PCX). Every input is probed; a full load
// follows for start images of modest size, since some of the nested readers
// decode the whole image in tryLoad.
#include "preview_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return previewfuzz::runLoader(39, ".drape", data, size, 2, 1, true);
}
