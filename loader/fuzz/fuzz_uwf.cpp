// Fuzz target: the Sulzer .UWF reader (loader 38). Each input also runs with
// the check value before its last four bytes made right, so that mutations
// reach the sections and pick data.
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(38, ".uwf", data, size);
    if (size >= 6 && size < (1u << 30)) {
        std::vector<uint8_t> fixed(data, data + size);
        const int crc = crcUWF(0, fixed.data(), static_cast<int>(size - 6));
        fixed[size - 6] = static_cast<uint8_t>(crc >> 8);
        fixed[size - 5] = static_cast<uint8_t>(crc);
        loomfuzz::run(38, ".uwf", fixed.data(), fixed.size());
    }
    return 0;
}
