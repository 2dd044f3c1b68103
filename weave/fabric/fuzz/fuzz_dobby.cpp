// Binary dobby programs on arbitrary bytes: the file's name is chosen by the
// input's size and written over its first bytes, so that the name check passes
// and the header and program are reached.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fabric/dobby_program.h"
#include "weave_editor/weave_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        if (!freopen("/dev/null", "w", stdout)) return false;
        return true;
    }();
    (void)once;
    if (size < 2) return 0;
    initWeaveDraftState();
    const bool read = (data[0] & 1) == 0;
    const char *name = read ? "loomd.d" : "loomw.w";
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (bytes.size() >= 5) std::memcpy(bytes.data(), name, 5);
    for (int escaped = 0; escaped < 2; ++escaped) {
        FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
        if (!f) return 0;
        readBinaryDobbyFile(f, name, escaped);
        std::fclose(f);
    }
    return 0;
}
