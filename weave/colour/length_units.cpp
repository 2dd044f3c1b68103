// Weft counts as lengths and back.
#include "colour/length_units.h"

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/weft_blanket.h"
#include "shell/messages.h"
#include "motifc/textutil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The stored density counts wefts per 10 cm: a value of 200 gives 20 per centimetre.
double weftsPerCm() { return fabricProperties.weftDensity / 10.0; }

// A length in the unit; R the repeat for unit 4. A density or repeat of 0
// gives length 0 (no division by zero).
double lengthOf(int wefts, int unit, int repeat) {
    if (wefts == 0) return 0;
    double per = 0;
    switch (unit) {
    case 3: return wefts;
    case 1: per = weftsPerCm(); break;
    // With 20 wefts per centimetre an inch holds 50.8, so 127 wefts are 2.5 inches.
    case 0: per = weftsPerCm() * 2.54; break;
    case 2: per = weftsPerCm() * 100; break;
    case 4: per = repeat; break;
    default: return 0;
    }
    return per > 0 ? wefts / per : 0;
}

int threadsOf(double length, int unit, int repeat) {
    double v;
    switch (unit) {
    case 3: v = length; break;
    case 1: v = length * weftsPerCm(); break;
    case 0: v = length * weftsPerCm() * 2.54; break;
    case 2: v = length * weftsPerCm() * 100; break;
    case 4: v = length * repeat; break;
    default: v = 0;
    }
    // The range test comes before the cast because converting a double outside int's range is
    // undefined; NaN fails it too and gives 0. Fractions are cut off, so 2.9 threads become 2.
    return v > 0 && v < 2147483647.0 ? int(v) : 0;
}

}  // namespace

int blanketEntryRepeat(int entry) {
    const WeaveEntry *weave = nullptr;
    int sequence = 0;
    if (entry >= 0 && entry < kBlanketFabrics + kBlanketReferences) {
        weave = &weftBlanket.entries[entry].weave;
        sequence = int(weftBlanket.entries[entry].patterns[1].sequence.size());
    }
    // The larger of the two counts is one repeat. An entry out of range leaves both at 0, which
    // makes unit 4 lengths 0.
    return std::max(weave && weave->matrix.bits ? int(weave->matrix.height) : 0, sequence);
}

double countToLength(int wefts, int unit) { return lengthOf(wefts, unit, weftRepeat); }

int threadsForLength(double length, int unit) { return threadsOf(length, unit, weftRepeat); }

// Unlike countToLength, which uses the fabric's weftRepeat, this pair measures repeats by the
// blanket entry itself. Don't mix the two pairs for one value in unit 4.
double countToLengthText(int entry, int wefts, int unit) { return lengthOf(wefts, unit, blanketEntryRepeat(entry)); }

int lengthToThreads(int entry, double length, int unit) { return threadsOf(length, unit, blanketEntryRepeat(entry)); }

const char *lengthUnitLabel(int unit) {
    const char *label = unit == 0 ? "in" : unit == 1 ? "cm" : unit == 3 ? message(968) : unit == 4 ? message(560) : "m";
    return label ? label : "";
}

int lengthUnitDecimals(int unit) { return unit == 2 || unit == 4 ? 3 : 1; }

std::string lengthFieldText(int wefts, int unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", lengthUnitDecimals(unit), countToLength(wefts, unit));
    return text;
}

int lengthFieldWefts(const std::string &text, int stored, int unit) {
    // At 30 wefts per centimetre, 50 wefts show as "1.7"; reading that back would give 51, so
    // unchanged text returns the stored count.
    if (text == lengthFieldText(stored, unit)) return stored;
    return threadsForLength(std::atof(text.c_str()), unit);
}

// Mirrors the zero cases of lengthOf. For unit 4 pass the repeat that the conversion used, or the
// answer will not fit the length shown.
bool lengthIsDefined(int wefts, int unit, int repeat) {
    if (wefts == 0 || unit == 3) return true;
    if (unit == 4) return repeat > 0;
    if (unit == 0 || unit == 1 || unit == 2) return fabricProperties.weftDensity > 0;
    return true;
}

const char *formatLength(int wefts, int unit) {
    static char text[96];
    std::snprintf(text, sizeof text, "%s %s", formatFloat(countToLength(wefts, unit), 1), lengthUnitLabel(unit));
    return text;
}
