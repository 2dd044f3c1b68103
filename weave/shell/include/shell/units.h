// Units and unit fields: the unit system (imperial, metric, mixed), the unit
// choice of each of the 62 numbered unit fields, and the conversion between
// the stored (internal) unit of a field and the unit it is shown in.
// Logic only: the widget side lives in unitfields.cpp.
#pragma once
#include "shell/setupkeys.h"

constexpr int kUnitFieldCount = 62;
constexpr int kMixedUnitGroupCount = 23;
constexpr int kMixedUnitsBuiltIn = 23075;

extern unsigned char unitFieldMetric[kUnitFieldCount];        // 1 metric, 0 imperial
extern unsigned char mixedUnitGroups[kMixedUnitGroupCount];   // 1 metric

// The unit system: 0 imperial, 1 metric, 2 mixed (setting METRIC_SYSTEM=).
inline int unitSystem() { return setupValues[SK_METRIC_SYSTEM].i[0]; }

// Screen data.
extern int screenWidthPixels, screenHeightPixels;
extern int screenWidthMm, screenHeightMm;
extern int measureScreenFlag;

// 1: packs mixedUnitGroups into MIXED_UNITS=; 0: unpacks it.
void syncMixedUnitsMask(int direction);
// Fills unitFieldMetric from the unit system and the mixed groups.
void computeFieldUnitFlags();
// The unit byte a field follows (fields 19, 59, 60 follow 27, 6 and 48).
int fieldIsMetric(int field);
// Whether the weft density's unit field (3) shows metric units.
int weftDensityFieldMetric();
// The mixed group of a field; -1 for fields without one.
int unitFieldGroup(int field);

struct UnitFieldLimits {
    bool input;            // the field has an input field of its own
    float min, max;        // limits as typed (getFloatField)
    int decimalsMetric, decimalsImperial;
    double tolerance;      // marks the fabric modified when moved by more; <0: never, 0: any change
};
// The limits and decimals of a field; fields outside 0..61 have no input.
const UnitFieldLimits &unitFieldLimits(int field);
// Decimals shown for a field in its current unit.
int unitFieldDecimals(int field);

// What the conversions need beyond the typed value.
struct UnitContext {
    double densityUnit = 1.0;   // DENSITY_UNIT=
    double reedUnit = 1.0;      // REED_UNIT=
    int threadCount = 0;        // warp (field 4) or weft (field 5) thread count
    int lengthUnit = 3;         // VAR_LENGTH_UNIT= / WB_LENGTH_UNIT=: 0 in, 1 cm, 2 m, 3 threads, 4 repeats
    double densityPer10cm = 0;  // fields 58, 61: the density that turns lengths into threads
    int repeatThreads = 1;      // fields 58, 61: threads of one repeat
};
UnitContext currentUnitContext(int field);
// Warp and weft thread counts of the fabric that fields 4 and 5 use (the
// fabric model keeps them up to date).
extern int unitFieldThreadCounts[2];

// Typed value -> stored value of a field in the given unit (metric 1/0).
// Fields 4 and 5 give the density of field 2 or 3. Fields 58 and 61 give a
// thread count. Fields without input return `typed` unchanged.
double unitFieldToStored(int field, double typed, int metric, const UnitContext &ctx);
// Stored value -> shown value.
double unitFieldToShown(int field, double stored, int metric, const UnitContext &ctx);

// The storage of the value behind a field: settings for the fields that are
// setup keys, otherwise a plain slot until the owning subsystem binds its
// variable with bindUnitFieldValue. Null for fields 0, 1 (screen millimetres),
// 9 and 34..39.
double *unitFieldValue(int field);
void bindUnitFieldValue(int field, double *value);

// Applies a typed value to a field: converts, clamps as the field requires,
// stores and returns true when the fabric counts as modified.
bool applyTypedUnitValue(int field, double typed);
// The value a field shows now.
double shownUnitValue(int field);

// Screen information: computes the resolution from a measured or typed
// screen (measureScreenFlag) and the millimetres from the resolution.
void computeScreenResolution(double typedXDpi, double typedYDpi);
