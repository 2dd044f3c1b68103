// Fabric file preview fuzzer: the first input byte chooses the type preset
// (bilevel weave or the indexed fabric). The first 4 MiB of rows are
// delivered: a warp and weft pattern of a few bytes rightly tile a weave over
// 65520 x 3604 pixels, which takes the reader most of a minute under the
// sanitizers and adds nothing after the first rows.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    qfuzz::Target t = qfuzz::previewTarget(40, ".fabric");
    t.type = (data[0] & 1) ? LOADER_BILEVEL : LOADER_INDEXED;
    t.maxDelivered = int64_t{4} << 20;  // one band
    return qfuzz::run(t, data + 1, size - 1);
}
