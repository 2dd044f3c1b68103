// Fuzzes the Photoshop colour book loader: the input is the ".acb" file.
#include "palette_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    palfuzz::loadOne(68, ".acb", data, size);
    return 0;
}
