// Fuzz target: the Somet .DOP reader (loader 30). Each input also runs with
// its check value made right, so that mutations reach the program itself.
#include "loom_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    loomfuzz::run(30, ".dop", data, size);
    if (size >= 3) {
        std::vector<uint8_t> fixed(data, data + size);
        unsigned sum = 0;
        for (size_t i = 2; i < size; i++) sum += fixed[i];
        fixed[0] = static_cast<uint8_t>(sum >> 8);
        fixed[1] = static_cast<uint8_t>(sum);
        loomfuzz::run(30, ".dop", fixed.data(), fixed.size());
    }
    return 0;
}
