// Fuzz target of the binary PNM reader.
#include "raster_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rasterfuzz::run(registerLoadPBM, ".pnm", data, size);
}
