// Fabric file preview fuzzer: the first input byte chooses the type preset
// (bilevel weave or the indexed fabric).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    qfuzz::Target t = qfuzz::previewTarget(40, ".fabric");
    t.type = (data[0] & 1) ? LOADER_BILEVEL : LOADER_INDEXED;
    return qfuzz::run(t, data + 1, size - 1);
}
