/*
 * Loads colour cubes from files, remembers which print profile is current and pulls near-white
 * colours of the print cube towards neutral. selectColorProfile settles the path, has
 * loadColorProfile replace the global print cube, then hands that cube to shiftProfileWhite unless
 * the name is "screen". The remembered path decides whether anything happens: selecting the same
 * path again returns early, so the white shift is not applied twice to one cube.
 */
#include "colour/profiles.h"

#include "colour/colour_links.h"
#include "colour/colour_match.h"
#include "colour/colour_tables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "qbase/openfile.h"

std::string colorProfileDirectory;
std::string currentPrintProfilePath;

namespace {
// One line of at most `max` characters without its line end; false at the end.
bool readLine(FILE *f, char *buf, int max) {
    // fgets also stores a terminator, so buf needs max + 1 bytes: 98 fits line[100] and 9 fits
    // number[16].
    if (!fgets(buf, max + 1, f)) return false;
    buf[strcspn(buf, "\r\n")] = 0;
    return true;
}
}  // namespace

int loadColorProfile(const char *path, short **cube, int *size) {
    if (!cube || !size) return 1;
    // The old cube is released before the file is opened, so a failed load leaves a null cube and
    // size 0. *cube must be null or come from malloc.
    free(*cube);
    *cube = nullptr;
    *size = 0;
    FILE *f = path ? qbase::fopenRegularFile(path, "rb") : nullptr;
    if (!f) return 1;
    char line[100];
    bool ok = readLine(f, line, 98) && strcmp(line, "#CPROFILE") == 0;
    int n = 0;
    if (ok) {
        char number[16];
        ok = readLine(f, number, 9);
        n = ok ? atoi(number) : 0;
        ok = ok && n >= 3 && n <= 29;
    }
    if (ok) {
        const size_t values = size_t(3) * n * n * n;
        auto *bytes = static_cast<uint8_t *>(malloc(values * 2));
        ok = bytes && fread(bytes, 1, values * 2, f) == values * 2;
        if (ok) {
            auto *data = reinterpret_cast<short *>(bytes);
            // Each value is rebuilt in place from its own two bytes, low byte first, whatever the
            // host's byte order: 0x10 0x27 becomes 10000.
            for (size_t i = 0; i < values; ++i)
                data[i] = static_cast<short>(static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
            *cube = data;
            *size = n;
        } else {
            free(bytes);
        }
    }
    fclose(f);
    if (!ok) {
        printf("Failed loading profile %s\n", path);
        fflush(stdout);
        return 1;
    }
    return 0;
}

const char *selectColorProfile(const char *name, int dpiX1000, int dpiY1000) {
    if (!name) name = "";
    char withResolution[1024];
    snprintf(withResolution, sizeof withResolution, "%s%s.%d.%d", colorProfileDirectory.c_str(), name,
             dpiX1000 / 1000, dpiY1000 / 1000);
    std::string path = withResolution;
    if (access(withResolution, R_OK) != 0) path = colorProfileDirectory + name;
    if (path == currentPrintProfilePath) return currentPrintProfilePath.c_str();
    // Errors matched against the old cube mean nothing for the new one.
    if (printProfileCube) resetColorMatchErrors();
    loadColorProfile(path.c_str(), &printProfileCube, &printProfileSize);
    currentPrintProfilePath = path;
    if (strcmp(name, "screen") != 0 && printProfileCube) shiftProfileWhite(printProfileCube, printProfileSize);
    return currentPrintProfilePath.c_str();
}

void shiftProfileWhite(short *cube, int n) {
    if (screenProfileCube) screenProfileCube[0] = static_cast<short>(*colourLinks.screenBlackL * 100);
    if (!cube || n < 3 || n > 29) return;
    const int64_t D = *colourLinks.paperWhiteDE, P = *colourLinks.paperWhitePercent;
    if (D == 0 || P == 0) return;
    const size_t points = size_t(n) * n * n;
    const short *w = cube + 3 * (points - 1);
    const int64_t Lw = w[0], aw = w[1], bw = w[2];
    // D is scaled to hundredths like the cube. With D = 10 the radius is 1000; a colour 500 away
    // gets weight 0.75, and one at 1000 or beyond stays unchanged.
    const int64_t R2 = (100 * D) * (100 * D);
    for (size_t i = 0; i < points; ++i) {
        short *e = cube + 3 * i;
        const int64_t dL = e[0] - Lw, da = e[1] - aw, db = e[2] - bw;
        const int64_t d2 = dL * dL + da * da + db * db;
        if (d2 >= R2) continue;
        e[1] = static_cast<short>(e[1] - P * aw * (R2 - d2) / (100 * R2));
        e[2] = static_cast<short>(e[2] - P * bw * (R2 - d2) / (100 * R2));
    }
}
