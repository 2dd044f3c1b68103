/*
 * Loads each input as a .qtz file through slot 43; unzip's -o overwrites existing files without
 * prompting.
 */
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qfuzz::Target t = qfuzz::loadTarget(43, ".qtz");
    t.setup = [] {
        qfuzz::useTempDir();
        llibSetUnzipCommand("unzip -qq -o");
    };
    return qfuzz::run(t, data, size);
}
