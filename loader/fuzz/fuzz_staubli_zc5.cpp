/*
 * Loads each input as a .zc5 file through slot 42, after naming gzip as the outside command.
 */
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qfuzz::Target t = qfuzz::loadTarget(42, ".zc5");
    t.setup = [] {
        qfuzz::useTempDir();
        llibSetGzipCommand("gzip");
    };
    return qfuzz::run(t, data, size);
}
