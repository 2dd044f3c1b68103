#include "loader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        llibSetTmpDir(qbase::privateTempDir().c_str());
        llibSetMsExpandCommand("msexpand");
        return true;
    }();
    (void)ready;
    return fuzzharness::runLoader(66, ".ep_", data, size);
}
