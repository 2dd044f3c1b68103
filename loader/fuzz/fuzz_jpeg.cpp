// Fuzz target of the JPEG reader.
#include "raster_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rasterfuzz::run(registerLoadJPEG, ".jpg", data, size);
}
