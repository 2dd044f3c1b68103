// qcolour: the colour conversions and device matching from the command line.
//   qcolour lab R G B        prints "L a b" in hundredths
//   qcolour match [--side print|screen] --print FILE [--screen FILE]
//                            reads lines "L a b" (hundredths) and prints
//                            "R G B error" as matched on that side
#include "colour/colour_match.h"
#include "colour/profiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
    fprintf(stderr,
            "usage: qcolour lab R G B\n"
            "       qcolour match [--side print|screen] --print FILE [--screen FILE]\n");
    return 2;
}

bool parseInt(const char *text, long lo, long hi, int *out) {
    char *end = nullptr;
    const long v = strtol(text, &end, 10);
    if (!*text || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

int lab(int argc, char **argv) {
    int rgb[3];
    if (argc != 5) return usage();
    for (int i = 0; i < 3; ++i)
        if (!parseInt(argv[2 + i], 0, 255, &rgb[i])) return usage();
    int L, a, b;
    rgbToLabValues(rgb[0], rgb[1], rgb[2], &L, &a, &b);
    printf("%d %d %d\n", L, a, b);
    return 0;
}

bool loadCube(const std::string &path, short **cube, int *size) {
    if (loadColorProfile(path.c_str(), cube, size) == 0) return true;
    fprintf(stderr, "qcolour: cannot load the profile %s\n", path.c_str());
    return false;
}

int match(int argc, char **argv) {
    std::string side = "print", printPath, screenPath;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--side")
            side = argv[++i];
        else if (arg == "--print")
            printPath = argv[++i];
        else if (arg == "--screen")
            screenPath = argv[++i];
        else
            return usage();
    }
    const bool toPrint = side == "print";
    if ((side != "print" && side != "screen") || printPath.empty() || (!toPrint && screenPath.empty())) return usage();
    if (!loadCube(printPath, &printProfileCube, &printProfileSize)) return 1;
    if (!screenPath.empty() && !loadCube(screenPath, &screenProfileCube, &screenProfileSize)) return 1;
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        int L, a, b;
        if (sscanf(line, "%d %d %d", &L, &a, &b) != 3 || L < -32768 || L > 32767 || a < -32768 || a > 32767 ||
            b < -32768 || b > 32767) {
            fprintf(stderr, "qcolour: not an \"L a b\" line: %s", line);
            return 1;
        }
        ColorEntry e{};
        e.L = static_cast<int16_t>(L);
        e.a = static_cast<int16_t>(a);
        e.b = static_cast<int16_t>(b);
        e.screenError = e.printError = kNotMatched;
        matchColorsToDevice(&e, 1, toPrint);
        if (toPrint)
            printf("%d %d %d %d\n", e.printR, e.printG, e.printB, e.printError);
        else
            printf("%d %d %d %d\n", e.screenR, e.screenG, e.screenB, e.screenError);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && strcmp(argv[1], "lab") == 0) return lab(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "match") == 0) return match(argc, argv);
    return usage();
}
