// The colour profile reader on arbitrary bytes; a cube that loads is then
// shifted towards its paper white and used for device matching.
#include "colour/colour_match.h"
#include "colour/profiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *path = [] {
        // The reader reports refused files on standard output: keep the run quiet.
        if (!freopen("/dev/null", "w", stdout)) return static_cast<const char *>(nullptr);
        static char name[] = "/tmp/fuzz-profile-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return static_cast<const char *>(nullptr);
        close(fd);
        atexit([] { unlink(name); });
        return static_cast<const char *>(name);
    }();
    if (!path) return 0;
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    const bool written = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !written) return 0;
    if (loadColorProfile(path, &printProfileCube, &printProfileSize) == 0) {
        // The same cube on the screen side, and the paper-white shift.
        screenProfileCube = printProfileCube;
        screenProfileSize = printProfileSize;
        shiftProfileWhite(printProfileCube, printProfileSize);
        ColorEntry entries[2] = {};
        entries[0].L = 5000, entries[0].a = -32768, entries[0].b = 32767;
        entries[1].L = 10000, entries[1].a = 100, entries[1].b = -100;
        for (ColorEntry &e : entries) e.screenError = e.printError = kNotMatched;
        matchColorsToDevice(entries, 2, 1);
        matchColorsToDevice(entries, 2, 0);
        screenProfileCube = nullptr;
        screenProfileSize = 0;
    }
    return 0;
}
