// Fuzzes the Photoshop swatch loader: the input is the ".aco" file.
#include "palette_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    palfuzz::loadOne(67, ".aco", data, size);
    return 0;
}
