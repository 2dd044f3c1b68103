/*
 * Loads each input as an .ep_ file through slot 66, after naming msexpand as the expand command.
 */
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qfuzz::Target t = qfuzz::loadTarget(66, ".ep_");
    t.setup = [] {
        qfuzz::useTempDir();
        llibSetMsExpandCommand("msexpand");
    };
    return qfuzz::run(t, data, size);
}
