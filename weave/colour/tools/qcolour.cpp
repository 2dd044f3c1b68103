// qcolour: the colour conversions and device matching from the command line.
//   qcolour lab R G B        prints "L a b" in hundredths
//   qcolour match [--side print|screen] --print FILE [--screen FILE]
//                            reads lines "L a b" (hundredths) and prints
//                            "R G B error" as matched on that side
//   qcolour instrument --device PATH [--measurements N] [--timeout SECONDS] [--palette]
//                            connects the colour instrument, identifies it, sets
//                            it up and stores its measurements into palette entry
//                            0 (--palette) or thread colour 0 and on: prints the
//                            info text, then "stored K L A B" per measurement
//   qcolour yarn-library DIR [--code TEXT] [--name TEXT] [--sort K]
//                            reads a yarn library and prints "yarns N listed M"
//                            and its rows in display order
#include "colour/colour_instrument.h"
#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/yarn_library.h"
#include "colour/profiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include <X11/Intrinsic.h>
#include "qbase/openfile.h"

#include <sstream>

namespace {

int usage() {
    fprintf(stderr,
            "usage: qcolour lab R G B\n"
            "       qcolour match [--side print|screen] --print FILE [--screen FILE]\n"
            "       qcolour instrument --device PATH [--measurements N] [--timeout SECONDS] [--palette]\n"
            "       qcolour yarn-library DIR [--code TEXT] [--name TEXT] [--sort K]\n");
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

// ---- the colour instrument ------------------------------------------------

// The message texts of the run tree (weave.eng.txt beside the program's
// run directory), read on demand.
std::string messageText(int number) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/'));
    for (const std::string &path : {dir + "/../run/common/weave.eng.txt", dir + "/../common/weave.eng.txt"}) {
        std::string whole;
        qbase::readRegularFile(path, whole);
        std::istringstream in(whole);
        std::string line;
        const std::string tag = "#" + std::to_string(number);
        while (in && std::getline(in, line))
            if (line == tag && std::getline(in, line)) return line;
    }
    return "message " + std::to_string(number);
}

struct InstrumentRun {
    XtAppContext app = nullptr;
    int wanted = 1, stored = 0;
    bool failed = false, done = false;
} run;

void onTimer(XtPointer client, XtIntervalId *) {
    const auto packed = reinterpret_cast<uintptr_t>(client);
    instrumentTimer(int(packed & 1), unsigned(packed >> 1));
}

void onTimeout(XtPointer, XtIntervalId *) {
    fprintf(stderr, "qcolour: no measurement in time\n");
    run.failed = run.done = true;
}

int instrumentCommand(int argc, char **argv) {
    std::string device;
    int timeout = 10;
    bool palette = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--palette") {
            palette = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        if (arg == "--device") device = argv[++i];
        else if (arg == "--measurements") {
            if (!parseInt(argv[++i], 0, 100000, &run.wanted)) return usage();
        } else if (arg == "--timeout") {
            if (!parseInt(argv[++i], 1, 86400, &timeout)) return usage();
        } else return usage();
    }
    if (device.empty()) return usage();
    // One palette entry and the thread colours: measurements land there.
    paletteColorCount = 1;
    PaletteWindowColors = static_cast<ColorEntry *>(calloc(1, sizeof(ColorEntry)));
    ThreadColorTable = static_cast<ColorEntry *>(calloc(kThreadColorSlots, sizeof(ColorEntry)));
    currentColorKind = palette ? kPaletteColor : kThreadColor;
    currentColorIndex = 0;
    XtToolkitInitialize();
    run.app = XtCreateApplicationContext();
    instrumentHooks.schedule = [](int ms, int which, unsigned generation) {
        XtAppAddTimeOut(run.app, unsigned(ms), onTimer,
                        reinterpret_cast<XtPointer>((uintptr_t(generation) << 1) | uintptr_t(which & 1)));
    };
    instrumentHooks.error = [](int number, const char *text) {
        fprintf(stderr, "%s\n", number ? messageText(number).c_str() : text);
        run.failed = run.done = true;
    };
    instrumentHooks.info = [](const char *text) {
        printf("%s\n", text);
        fflush(stdout);
    };
    instrumentHooks.bell = [] { fputc('\a', stderr); };
    // The panel comes up once the instrument is identified: set it up at once.
    instrumentHooks.showPanel = [] { XtAppAddTimeOut(run.app, 0, [](XtPointer, XtIntervalId *) { instrumentAction(4); }, nullptr); };
    instrumentHooks.stored = [](int, int index, int L, int a, int b) {
        printf("stored %d %d %d %d\n", index, L, a, b);
        fflush(stdout);
        if (++run.stored >= run.wanted) run.done = true;
    };
    XtAppAddTimeOut(run.app, unsigned(timeout) * 1000u, onTimeout, nullptr);
    instrumentAction(2, device.c_str());
    while (!run.done && run.wanted > 0) XtAppProcessEvent(run.app, XtIMTimer);
    if (run.wanted == 0 && !run.failed) {
        // Only the connection: wait for the identify and the set-up.
        while (!run.done && !instrument.measuring) XtAppProcessEvent(run.app, XtIMTimer);
    }
    instrumentAction(8);
    return run.failed ? 1 : 0;
}

// ---- the yarn library ---------------------------------------------------------

int yarnLibraryCommand(int argc, char **argv) {
    if (argc < 3) return usage();
    std::string code, name;
    int sort = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--code") code = argv[++i];
        else if (arg == "--name") name = argv[++i];
        else if (arg == "--sort") {
            if (!parseInt(argv[++i], 0, 5, &sort)) return usage();
        } else return usage();
    }
    loadYarnLibrary(argv[2]);
    yarnLibrarySort = sort;
    filterYarnLibrary(code.c_str(), name.c_str(), "");
    printf("yarns %d listed %d\n", yarnLibraryCount, yarnLibraryListed);
    for (int i = 0; i < yarnLibraryListed; ++i) fputs(yarnLibraryRow(yarnLibrary[yarnLibraryOrder[i]]).c_str(), stdout);
    freeYarnLibrary();
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && strcmp(argv[1], "lab") == 0) return lab(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "match") == 0) return match(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "instrument") == 0) return instrumentCommand(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "yarn-library") == 0) return yarnLibraryCommand(argc, argv);
    return usage();
}
