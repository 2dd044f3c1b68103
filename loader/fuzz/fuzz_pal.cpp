// Fuzzes the text palette loader: byte 0 chooses the name (".pal" or ".gpl"),
// the rest is the file.
#include "palette_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    palfuzz::loadOne(63, (data[0] & 1) ? ".gpl" : ".pal", data + 1, size - 1);
    return 0;
}
