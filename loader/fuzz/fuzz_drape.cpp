// Drape project fuzzer: the project reader and the nested load of its start
// image (JPEG, PNG, TIFF, GIF, PCX). Every input is probed; a full load
// follows (the nested readers refuse sizes their data cannot fill before
// they decode anything in tryLoad). PCX start images are only probed: the
// PCX reader decodes every line to its stated byte count, which past the end
// of a hostile file is slow enough to stall the fuzzer (it has its own target).
#include <cstring>
#include <string>

#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    size_t at = text.find("#START_IMAGE=");
    if (at != std::string::npos) at = text.find('\n', at);
    const bool pcx = at != std::string::npos && at + 1 < size && data[at + 1] == 0x0A;
    qfuzz::Target t = qfuzz::previewTarget(39, ".drape");
    t.mode = pcx ? 0 : 1;
    t.probe = true;
    return qfuzz::run(t, data, size);
}
