// A fabric at the size designers work at, made inside the running quillo:
// a 4000 x 3000 design image of eight colours (made with ImageMagick), a
// weave on each colour, converted, and saved as a fabric file. The walk of
// the steps on such a fabric and the benchmark of those steps share it.
#pragma once

#include <X11/Intrinsic.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "shell/quillo.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

namespace largedesign {

constexpr int kWidth = 4000, kHeight = 3000, kColours = 8;

// The design image: a seeded plasma cut to eight colours (dithered, as a
// scanned or painted design comes), as a palette PNG. Deflated at zlib's
// slowest level, its 12 MB of rows take seconds, as such designs do. True
// when ImageMagick wrote it.
inline bool writeDesignImage(const std::string &path) {
    const std::string command = "convert -size 4000x3000 -seed 7 plasma:fractal -colors 8 -type Palette "
                                "-define png:color-type=3 '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 && access(path.c_str(), R_OK) == 0;
}

// Runs the program's pending events until none is left, the server's
// answers included.
inline void settle() {
    XtAppContext app = XtWidgetToApplicationContext(topLevel);
    for (;;) {
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        XSync(XtDisplay(topLevel), False);
        if (!XtAppPending(app)) return;
    }
}

// Runs the program's events until `done` holds (at most `most`).
template <class Condition>
void settleUntil(Condition done, std::chrono::milliseconds most = std::chrono::milliseconds(60000)) {
    const auto end = std::chrono::steady_clock::now() + most;
    for (;;) {
        settle();
        if (done() || std::chrono::steady_clock::now() > end) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline void activate(const char *name) {
    if (Widget w = XtNameToWidget(topLevel, (std::string("*") + name).c_str()))
        XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

// A weave of its own on each design colour: an 8 x 8 twill, shifted by
// the colour's number.
inline void assignWeaves() {
    for (int p = 0; p < designImage.designColorCount && p < kAssignmentSlots; ++p) {
        BitMatrix &m = jacquardAssignment.weaveEntries[p].matrix;
        allocMatrix(&m, 8, 8);
        for (int x = 0; x < 8; ++x)
            for (int k = 0; k <= p % 4; ++k) setMatrixBit(&m, x, (x + p + k) % 8, 1);
    }
}

// Jacquard > Convert design, waited for.
inline void convert() {
    activate("convertDesignEntry");
    settleUntil([] { return conversionDone && !conversionPending && weaveState.ends == kWidth; });
}

// In quillo: the design opened, converted and saved as `fabric`. True when
// the fabric file was written.
inline bool makeFabric(const std::string &design, const std::string &fabric) {
    loadFileByType(design.c_str(), kLoadDesignImage);
    settleUntil([] { return designImage.width == kWidth; });
    if (designImage.width != kWidth) return false;
    assignWeaves();
    convert();
    if (weaveState.ends != kWidth) return false;
    return writeFileByType(fabric, kLoadFabric) == 1;
}

}  // namespace largedesign
