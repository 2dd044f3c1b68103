/*
 * Converts between the value a numbered field shows and the value kept for it, which is metric or
 * a thread count. A typed value passes through applyTypedUnitValue, which clamps it, converts it
 * with unitFieldToStored and writes it; shownUnitValue goes the other way through
 * unitFieldToShown. Both take the unit from unitFieldMetric, so computeFieldUnitFlags must run
 * after the unit system or a mixed group changes. Both also need currentUnitContext for the
 * density and reed units, thread counts and repeats. Storage is a bound pointer, a setup value or
 * a local slot, chosen by unitFieldValue.
 */
#include "shell/units.h"

#include "colour/length_units.h"
#include "colour/patterns.h"
#include "fabric/weft_blanket.h"

#include <algorithm>
#include <cmath>

unsigned char unitFieldMetric[kUnitFieldCount];
unsigned char mixedUnitGroups[kMixedUnitGroupCount];
int screenWidthPixels = 0, screenHeightPixels = 0;
int screenWidthMm = 1, screenHeightMm = 1;
int measureScreenFlag = 0;

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kCmPerInch = 2.54;
constexpr double kMetresPerYard = 0.9144;
constexpr double kInchesPerMetre = 39.370079;
constexpr double kMetresPerInch = 0.0254;
constexpr double kKgPerPound = 0.45359;

// Field -> group (-1: none). Fields 19, 59 and 60 follow other fields.
int groupOf(int f) {
    // The group number is both the index into mixedUnitGroups and the bit in the mixed units mask,
    // so renumbering a group changes what an existing mask means.
    if (f == 0 || f == 1) return 0;
    if (f == 4 || f == 5 || f == 6 || f == 36 || f == 48) return 1;
    if (f == 2) return 2;
    if (f == 3) return 3;
    if (f == 20 || f == 33) return 4;
    if (f == 27) return 5;
    if (f == 28) return 6;
    if (f == 29) return 7;
    if (f == 30) return 8;
    if (f >= 10 && f <= 18) return 9;
    if (f == 38 || f == 39) return 10;
    if (f == 31 || f == 32 || f == 58 || f == 61) return 11;
    if (f >= 21 && f <= 26) return 12;
    if (f == 7 || f == 8 || f == 35) return 13;
    if (f == 34 || f == 37) return 14;
    if (f == 40) return 15;
    if (f == 41) return 16;
    if (f == 42 || f == 46) return 17;
    if (f == 43) return 18;
    if (f == 44) return 19;
    if (f == 45) return 20;
    if (f == 47) return 21;
    if (f >= 49 && f <= 57) return 22;
    return -1;
}

// Also the answer for field numbers out of range, so callers can test input without checking the
// number first.
constexpr UnitFieldLimits kNoInput{false, 0, 0, 0, 0, -1};

UnitFieldLimits limitsOf(int f) {
    // The limits hold for the number as typed, in whichever unit is shown; fields 0 and 1 are the
    // exception, with limits in millimetres that are converted before use. The last number is the
    // change tolerance, in stored units: below zero no change is reported, and at zero any
    // difference counts.
    if (f == 0 || f == 1) return {true, 100, 10000, 1, 2, -1};
    if (f == 2 || f == 3) return {true, 0.1f, 100000, 2, 2, 0.1};
    if (f == 4 || f == 5) return {true, 0.1f, 100000, 2, 2, -1};
    if (f == 6 || f == 48 || f == 59 || f == 60) return {true, 0.1f, 100000, 1, 2, -1};
    if (f == 7) return {true, -10000, 10000, 0, 2, -1};
    if (f == 8) return {true, 0, 100000, 2, 2, -1};
    if (f >= 10 && f <= 18) return {true, 0.1f, 100000, 2, 2, -1};
    if (f == 19 || f == 27 || f == 28 || f == 29) return {true, 3, 10000, 2, 2, 0.1};
    if (f == 20) return {true, 1, 10000, 2, 2, 0.01};
    if (f == 21 || f == 22) return {true, 0.001f, 10, 1, 3, -1};
    if (f == 23 || f == 24) return {true, 0, 10000, 1, 3, -1};
    if (f == 25 || f == 26) return {true, 0, 20000, 1, 3, -1};
    if (f == 30) return {true, 0.1f, 100000, 2, 2, 0.01};
    if (f == 31) return {true, 0.1f, 90000, 2, 2, -1};
    if (f == 32) return {true, 0.1f, 90000, 2, 2, 0.1};
    if (f == 33) return {true, 1, 1000, 2, 2, 0.01};
    if (f >= 40 && f <= 47) return {true, 0, 100000, 5, 5, -1};
    if (f >= 49 && f <= 57) return {true, 0, 100, 1, 2, -1};
    if (f == 58 || f == 61) return {true, 0, 100000000, 1, 1, 0};
    return kNoInput;
}

struct LimitsTable {
    UnitFieldLimits s[kUnitFieldCount];
    LimitsTable() {
        for (int f = 0; f < kUnitFieldCount; ++f) s[f] = limitsOf(f);
    }
};
const LimitsTable &limitsTable() {
    // Built on the first call and kept, so references handed out by unitFieldLimits stay valid.
    static const LimitsTable t;
    return t;
}

bool isMmField(int f) {
    return f == 6 || f == 48 || f == 59 || f == 60 || (f >= 21 && f <= 26) || (f >= 49 && f <= 57);
}
bool isPerLengthPrice(int f) { return f == 40 || f == 42 || f == 45 || f == 46 || f == 47; }
bool isPerWeightPrice(int f) { return f == 41 || f == 43 || f == 44; }

// Slots hold the values of fields that have neither a bound pointer nor a setup value; they start
// at zero.
double slots[kUnitFieldCount];
double *bound[kUnitFieldCount];
bool slotsReady = false;

void prepareSlots() {
    // The start size is set once only, since a second pass would overwrite a size typed later.
    if (slotsReady) return;
    slotsReady = true;
    slots[59] = slots[60] = 100.0;  // export image 100 x 100 mm
}

// Threads for a length in a colourway or weft-blanket length unit.
double threadsForLength(double v, const UnitContext &c) {
    // The density is per 10 cm. At 200, which is 20 per cm, 5 cm in unit 1 gives 100 threads and
    // 0.5 m in unit 2 gives 1000. Unit 4 counts repeats, so 2.5 repeats of 8 give 20; other units
    // are already threads.
    const double perCm = c.densityPer10cm / 10.0;
    switch (c.lengthUnit) {
    case 0: return v * kCmPerInch * perCm;
    case 1: return v * perCm;
    case 2: return v * 100.0 * perCm;
    case 4: return v * c.repeatThreads;
    default: return v;
    }
}
double lengthForThreads(double n, const UnitContext &c) {
    const double perCm = c.densityPer10cm / 10.0;
    switch (c.lengthUnit) {
    // Without a density or repeat there is no length to work out, so 0 is shown and the division
    // is avoided.
    case 0: return perCm > 0 ? n / perCm / kCmPerInch : 0;
    case 1: return perCm > 0 ? n / perCm : 0;
    case 2: return perCm > 0 ? n / perCm / 100.0 : 0;
    case 4: return c.repeatThreads > 0 ? n / c.repeatThreads : 0;
    default: return n;
    }
}

}  // namespace

int unitFieldThreadCounts[2] = {0, 0};

// Direction 1 packs the groups into the setup mask, and other values unpack it: groups 0 and 2
// metric make 1 + 4 = 5. Unpacking does not touch the field flags, so computeFieldUnitFlags has to
// follow.
void syncMixedUnitsMask(int direction) {
    int &mask = setupValues[SK_MIXED_UNITS].i[0];
    if (direction == 1) {
        int m = 0;
        for (int i = 0; i < kMixedUnitGroupCount; ++i)
            if (mixedUnitGroups[i]) m |= 1 << i;
        mask = m;
    } else {
        for (int i = 0; i < kMixedUnitGroupCount; ++i) mixedUnitGroups[i] = (mask >> i) & 1;
    }
}

void computeFieldUnitFlags() {
    // System 0 is imperial, 1 metric and 2 mixed. The mixed system starts from metric here, so a
    // field without a group stays metric.
    const unsigned char all = unitSystem() != 0;
    for (auto &b : unitFieldMetric) b = all;
    if (unitSystem() != 2) return;
    for (int f = 0; f < kUnitFieldCount; ++f) {
        int g = groupOf(f);
        if (g >= 0) unitFieldMetric[f] = mixedUnitGroups[g];
    }
    // These three copy flags set by the loop above, so they have to come after it.
    unitFieldMetric[19] = unitFieldMetric[27];
    unitFieldMetric[59] = unitFieldMetric[6];
    unitFieldMetric[60] = unitFieldMetric[48];
}

int fieldIsMetric(int field) {
    if (field < 0 || field >= kUnitFieldCount) return 1;
    return unitFieldMetric[field];
}

int weftDensityFieldMetric() { return fieldIsMetric(3); }

int unitFieldGroup(int field) { return field >= 0 && field < kUnitFieldCount ? groupOf(field) : -1; }

const UnitFieldLimits &unitFieldLimits(int field) {
    if (field < 0 || field >= kUnitFieldCount) return kNoInput;
    return limitsTable().s[field];
}

int unitFieldDecimals(int field) {
    const UnitFieldLimits &s = unitFieldLimits(field);
    if (field == 58 || field == 61) {
        int u = currentUnitContext(field).lengthUnit;
        // Metres and repeats get three decimals, because one decimal of a metre would be 10 cm.
        return u == 2 || u == 4 ? 3 : 1;
    }
    return fieldIsMetric(field) ? s.decimalsMetric : s.decimalsImperial;
}

UnitContext currentUnitContext(int field) {
    UnitContext c;
    c.densityUnit = setupReal(SK_DENSITY_UNIT);
    c.reedUnit = setupReal(SK_REED_UNIT);
    // Both units are divisors in the conversions, so zero or less is replaced by 1.
    if (c.densityUnit <= 0) c.densityUnit = 1;
    if (c.reedUnit <= 0) c.reedUnit = 1;
    // Fields 4 and 5 are lengths worked out from a density, which takes the thread count of their
    // own direction.
    if (field == 4 || field == 5) c.threadCount = unitFieldThreadCounts[field - 4];
    if (field == 58) c.lengthUnit = setupInt(SK_VAR_LENGTH_UNIT);
    if (field == 61) c.lengthUnit = setupInt(SK_WB_LENGTH_UNIT);
    if (field == 58 || field == 61) {
        const double *weft = unitFieldValue(3);
        c.densityPer10cm = weft ? *weft : 0;
        // A repeat is the fabric's weft repeat for a colourway, the current
        // weft-blanket entry's own (its weave height or weft sequence,
        // whichever is longer) for the blanket's length field.
        c.repeatThreads = field == 58 ? weftRepeat : blanketEntryRepeat(weftBlanket.selection);
    }
    return c;
}

double unitFieldToStored(int f, double v, int m, const UnitContext &c) {
    // The screen size is kept in whole millimetres: 20.5 inches is 520.7 mm and is stored as 521.
    if (f == 0 || f == 1) return std::floor((m ? v : v * kMmPerInch) + 0.5);
    // Typed per density unit, stored per 10 cm. With a density unit of 1, both 20 per cm and 50.8
    // per inch are stored as 200.
    if (f == 2 || f == 3) return m ? v / c.densityUnit * 10.0 : v / c.densityUnit * 10.0 / kCmPerInch;
    if (f == 4 || f == 5) {
        double t = (m ? v * 10.0 : v) / c.densityUnit;
        double mm = m ? t : t * kMmPerInch;
        // No length means no finite density, so the upper limit is stored.
        if (mm <= 0) return 100000;
        // The length is turned into a density per 10 cm: 2400 threads over 120 cm, or 1200 mm,
        // give 2400 * 100 / 1200 = 200.
        return std::clamp(c.threadCount * 100.0 / mm, 0.1, 100000.0);
    }
    if (isMmField(f)) {
        double mm = m ? v : v * kMmPerInch;
        // The typed limit of 10 applies to inches too, which would allow 254 mm; this second clamp
        // works on the millimetres.
        if (f == 21 || f == 22) mm = std::clamp(mm, 0.2, 10.0);
        return mm;
    }
    // A count per inch grows when taken per metre, so 10 per inch becomes about 393.7.
    if (f == 7) return m ? v : v * kInchesPerMetre;
    // A price per pound is divided, not multiplied, since a kilogram costs more than a pound:
    // 4.5359 per pound is 10 per kilogram.
    if (f == 8 || isPerWeightPrice(f)) return m ? v : v / kKgPerPound;
    // These densities are stored per centimetre, so the factor of ten used for fields 2 and 3 is
    // absent.
    if ((f >= 10 && f <= 18) || f == 30) return (m ? v : v / kCmPerInch) / c.densityUnit;
    if (f == 19 || (f >= 27 && f <= 29)) return m ? v : v * kCmPerInch;
    if (f == 20 || f == 33) return m ? v / c.reedUnit : v / c.reedUnit / kCmPerInch;
    if (f == 31 || f == 32) return m ? v : v * kMetresPerYard;
    if (isPerLengthPrice(f)) return m ? v : v / kMetresPerYard;
    if (f == 58 || f == 61) {
        // Rounded to whole threads, so a length may come back slightly changed: 1 inch at 200 per
        // 10 cm is 50.8 threads, stored as 51.
        double n = std::floor(threadsForLength(v, c) + 0.5);
        if (n < 0) n = 0;
        if (f == 61) n = std::min(n, 65433.0);
        return n;
    }
    return v;
}

// Each branch undoes the matching one in unitFieldToStored, so the two must be changed together or
// a field would drift when it is shown and read back.
double unitFieldToShown(int f, double s, int m, const UnitContext &c) {
    if (f == 0 || f == 1) return m ? s : s / kMmPerInch;
    if (f == 2 || f == 3) return m ? s / 10.0 * c.densityUnit : s / 10.0 * c.densityUnit * kCmPerInch;
    if (f == 4 || f == 5) {
        // The same limits as when storing, with the roles of length and density swapped; a density
        // of zero shows the longest length.
        double mm = s > 0 ? std::clamp(c.threadCount * 100.0 / s, 0.1, 100000.0) : 100000.0;
        return (m ? mm / 10.0 : mm / kMmPerInch) * c.densityUnit;
    }
    if (isMmField(f)) return m ? s : s / kMmPerInch;
    if (f == 7) return m ? s : s * kMetresPerInch;
    if (f == 8 || isPerWeightPrice(f)) return m ? s : s * kKgPerPound;
    if ((f >= 10 && f <= 18) || f == 30) return (m ? s : s * kCmPerInch) * c.densityUnit;
    if (f == 19 || (f >= 27 && f <= 29)) return m ? s : s / kCmPerInch;
    if (f == 20 || f == 33) return m ? s * c.reedUnit : s * c.reedUnit * kCmPerInch;
    if (f == 31 || f == 32) return m ? s : s / kMetresPerYard;
    if (isPerLengthPrice(f)) return m ? s : s * kMetresPerYard;
    if (f == 58 || f == 61) return lengthForThreads(s, c);
    return s;
}

// Returns null for a field that takes no input, and for 0 and 1, whose values are the integer
// screen sizes. Fields 4 and 5 have no value of their own in use: callers ask for 2 or 3 in their
// place.
double *unitFieldValue(int field) {
    if (field < 0 || field >= kUnitFieldCount || !unitFieldLimits(field).input || field == 0 || field == 1)
        return nullptr;
    prepareSlots();
    // A bound pointer comes before the setup value and the slot.
    if (bound[field]) return bound[field];
    switch (field) {
    case 6: return &setupValues[SK_SIMULATION_HTML_SIZE].r[0];
    case 48: return &setupValues[SK_SIMULATION_HTML_SIZE].r[1];
    case 21: return &setupValues[SK_MESH_X_MM].r[0];
    case 22: return &setupValues[SK_MESH_Y_MM].r[0];
    case 23: return &setupValues[SK_PRINT_LEFT_BORDER].r[0];
    case 24: return &setupValues[SK_PRINT_UPPER_BORDER].r[0];
    case 25: return &setupValues[SK_PRINT_WIDTH].r[0];
    case 26: return &setupValues[SK_PRINT_HEIGHT].r[0];
    default: return &slots[field];
    }
}

void bindUnitFieldValue(int field, double *value) {
    // Only the pointer is kept, so the value must outlive the binding. Null returns the field to
    // its setup value or slot.
    if (field >= 0 && field < kUnitFieldCount) bound[field] = value;
}

// Returns whether the stored value changed by more than the field's tolerance. The new value is
// written in either case, so false does not mean that nothing was stored.
bool applyTypedUnitValue(int field, double typed) {
    const UnitFieldLimits &lim = unitFieldLimits(field);
    if (!lim.input) return false;
    const int m = fieldIsMetric(field);
    double lo = lim.min, hi = lim.max;
    // 100 to 10000 mm become about 3.94 to 393.7 inches, to match the typed number.
    if ((field == 0 || field == 1) && !m) lo /= kMmPerInch, hi /= kMmPerInch;  // limits in field 0's unit
    typed = std::clamp(typed, lo, hi);
    UnitContext c = currentUnitContext(field);
    double stored = unitFieldToStored(field, typed, m, c);
    if (field == 0 || field == 1) {
        (field == 0 ? screenWidthMm : screenHeightMm) = static_cast<int>(stored);
        return false;
    }
    // A typed width or length is stored as the density that produces it, in field 2 or 3, which is
    // why showing those fields again is needed after such an edit.
    int target = field == 4 ? 2 : field == 5 ? 3 : field;
    double *v = unitFieldValue(target);
    if (!v) return false;
    double old = *v;
    *v = stored;
    if (lim.tolerance < 0) return false;
    return lim.tolerance == 0 ? stored != old : std::fabs(stored - old) > lim.tolerance;
}

double shownUnitValue(int field) {
    const UnitFieldLimits &lim = unitFieldLimits(field);
    if (!lim.input) return 0;
    const int m = fieldIsMetric(field);
    UnitContext c = currentUnitContext(field);
    if (field == 0 || field == 1) return unitFieldToShown(field, field == 0 ? screenWidthMm : screenHeightMm, m, c);
    const double *v = unitFieldValue(field == 4 ? 2 : field == 5 ? 3 : field);
    return v ? unitFieldToShown(field, *v, m, c) : 0;
}

// Resolutions are stored as thousandths of a dpi. A measured screen gives them from its pixels and
// millimetres, and the typed values are ignored; otherwise the typed values decide and the
// millimetres follow.
void computeScreenResolution(double typedXDpi, double typedYDpi) {
    int &xdpi = setupValues[SK_SCREEN_X_DPI].i[0];
    int &ydpi = setupValues[SK_SCREEN_Y_DPI].i[0];
    if (measureScreenFlag) {
        // 1920 pixels over 508 mm give 1920 * 25400 / 508 = 96000, which is 96 dpi. The product is
        // widened first because it can exceed an int, and a size of zero leaves the old
        // resolution.
        if (screenWidthMm > 0) xdpi = static_cast<int>(static_cast<long long>(screenWidthPixels) * 25400 / screenWidthMm);
        if (screenHeightMm > 0)
            ydpi = static_cast<int>(static_cast<long long>(screenHeightPixels) * 25400 / screenHeightMm);
        return;
    }
    xdpi = static_cast<int>(std::clamp(typedXDpi, 10.0, 1000.0) * 1000);
    ydpi = static_cast<int>(std::clamp(typedYDpi, 10.0, 1000.0) * 1000);
    // The clamp above keeps the divisor at 10000 or more. For 1920 pixels at 96000 the result is
    // 508 mm.
    screenWidthMm = static_cast<int>((static_cast<long long>(screenWidthPixels) * 25400 + 500) / xdpi);
    screenHeightMm = static_cast<int>((static_cast<long long>(screenHeightPixels) * 25400 + 500) / ydpi);
}
