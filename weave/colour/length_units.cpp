// Weft counts as lengths and back.
#include "colour/length_units.h"

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "shell/messages.h"
#include "motifc/textutil.h"

#include <cstdio>

namespace {
double weftsPerCm() { return fabricProperties.weftDensity / 10.0; }
}  // namespace

double countToLength(int wefts, int unit) {
    if (wefts == 0) return 0;
    switch (unit) {
    case 3:
        return wefts;
    case 1:
        return wefts / weftsPerCm();
    case 0:
        return wefts / (weftsPerCm() * 2.54);
    case 2:
        return wefts / (weftsPerCm() * 100);
    case 4:
        return weftRepeat > 0 ? double(wefts) / weftRepeat : 0;
    default:
        return 0;
    }
}

int threadsForLength(double length, int unit) {
    double v;
    switch (unit) {
    case 3: v = length; break;
    case 1: v = length * weftsPerCm(); break;
    case 0: v = length * weftsPerCm() * 2.54; break;
    case 2: v = length * weftsPerCm() * 100; break;
    case 4: v = length * weftRepeat; break;
    default: v = 0;
    }
    return v > 0 && v < 2147483647.0 ? int(v) : 0;
}

const char *formatLength(int wefts, int unit) {
    static char text[96];
    const char *label = unit == 0 ? "in" : unit == 1 ? "cm" : unit == 3 ? message(968) : unit == 4 ? message(560) : "m";
    std::snprintf(text, sizeof text, "%s %s", formatFloat(countToLength(wefts, unit), 1), label ? label : "");
    return text;
}
