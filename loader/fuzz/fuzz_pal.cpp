// Fuzzes the text palette loader: byte 0 chooses the name (".pal" or ".gpl"),
// the rest is the file.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    return qfuzz::run(qfuzz::paletteTarget(63, (data[0] & 1) ? ".gpl" : ".pal"), data + 1, size - 1);
}
