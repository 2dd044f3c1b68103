// Fuzz target of the GIF reader.
#include "raster_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rasterfuzz::run(registerLoadGIF, ".gif", data, size);
}
