// The setup file reader on arbitrary bytes, then the writer on what it read.
#include "shell/setupfile.h"

#include <cstdint>
#include <cstdio>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        // The reader reports bad lines on standard output: keep the run quiet.
        if (!freopen("/dev/null", "w", stdout)) return false;
        return true;
    }();
    (void)once;
    setSetupDefaults("/data/", 1);
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!f) return 0;
    readSetupFile(f);
    fclose(f);
    FILE *out = fopen("/dev/null", "w");
    if (out) {
        writeSetupFile(out);
        fclose(out);
    }
    return 0;
}
