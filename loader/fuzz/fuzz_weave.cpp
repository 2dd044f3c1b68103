// Weave file preview fuzzer. The first 4 MiB of rows are delivered: a
// lifting plan and threading of a few lines rightly describe an image of up
// to 65520 x 65520 ends and picks, and rows after the first repeat its work.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qfuzz::Target t = qfuzz::previewTarget(10, ".weave");
    t.maxDelivered = int64_t{4} << 20;  // one band
    return qfuzz::run(t, data, size);
}
