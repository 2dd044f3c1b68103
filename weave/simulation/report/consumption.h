// Yarn consumption and fabric figures: warp and piece lengths, ends of each
// warp colour, yarn weights with and without waste, fabric weight, fibre
// composition, the yarn length to buy and the estimates of the consumption
// window. Program-wide state, overwritten by every computeConsumption.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The factors of the fabric's percentages (INVERT_PERCENTAGE= chooses how
// each percentage is read). A percentage that gives no sensible factor keeps
// what it gives (0, negative or not finite); the figures show it.
struct ConsumptionFactors {
    double t1 = 1, t2 = 1, lw = 1, lf = 1, s = 1, fs = 1, fw = 1, fg = 1;
};

struct ConsumptionFigures {
    double warpLength = 0;            // m, first beam
    double secondBeamWarpLength = 0;  // m
    double greigeLength = 0;          // m, as woven
    double finishedLength = 0;        // m, after finishing
    int warpEndsPerColour[25] = {};
    int secondBeamEndsPerColour[25] = {};
    std::vector<int> heddlesPerShaft;
    std::vector<double> shaftYarnLoad;
    double warpWeightGross = 0;  // kg
    double warpWeightWithoutSelvedges = 0;
    double warpWeightInFabric = 0;
    double warpWeightCut = 0;
    double weftWeightGross = 0;
    double weftWeightInFabric = 0;
    double weftWeightCut = 0;
    double coupeRemainingShare[50] = {};
    bool warpPartlyCut = false, weftPartlyCut = false;
    bool allFibresNamed = true;
    std::vector<std::pair<std::string, double>> fibreComposition;  // at most 100, shares in percent
    ConsumptionFactors factors;
    double weftInsertionWidth = 0;  // cm
    double weftDensityUsed = 0;     // picks per cm
};
extern ConsumptionFigures consumption;

// The inputs of the consumption fields that are not fabric properties.
struct ConsumptionInputs {
    double loomWeftDensity = 30;  // picks per cm
    double warpLength = 100;      // m (the input with PREFER_WARP_LENGTH= on)
    double finishedLength = 100;  // m (the input otherwise)
};
// Kept with the simulation's support operations, which the jacquard side
// reads without the report.
extern ConsumptionInputs consumptionInputs;

// Reads the consumption fields into the fabric properties and the inputs
// (set by the consumption window; null without widgets).
extern void (*readConsumptionFields)();
// The fabric-data fields of the consumption window read into the fabric (when
// it shows them), then the thread spacing of the warp, the weft and the
// selvedges rebuilt from their texts; nothing during batch work.
void readFabricDataFields();
// Shows a refreshed field: 0 ends, 1 reed number, 2 reed width, 3 dents
// (selvedge dents field), 4 loom weft density, 5 warp length, 6 finished
// length (null without widgets). A refresh never marks the fabric modified.
extern void (*showConsumptionField)(int field);
// Rings the bell (a warp repeat without threads); null without widgets.
extern void (*consumptionBell)();

ConsumptionFactors computeConsumptionFactors();
// Dents of one selvedge in the reed: the selvedge spacing record's, or
// "SELVEDGE_DENTS=" without a selvedge denting.
int selvedgeDentCount();
void computeConsumption(int netOfCoupe);
double warpYarnWeight(int a, int b, int i);
double warpYarnWeightInFabric(int a, int b, int i);
double weftYarnWeight(int k);
double weftYarnWeightInFabric(int k);
// Grams per metre; gross mode (grossWeightMode) leaves the losses out.
double fabricWeightPerMetre(double warpKg, double weftKg, double metres);
double fabricWeftDensity();
double greigeWeftDensity();
void computeFibreComposition(int netOfCoupe, int warpOnly);
void countWarpEndsPerColour();
void computeCoupeShares();
// Selvedge threads of warp colour i (each selvedge has them).
int selvedgeThreadsOf(int i);
// Threads of weft colour k (25..49) in the weft and second-weft repeats.
int weftThreadsOf(int k);
bool weftColourCounted(int k);
// Metres (or yards when imperial) of yarn to buy: a multiple of 10, rounded
// up from the weight W (kg) and count n (Nm); -1 when not finite.
long long lengthToBuy(double kg, double count, int metric);

// The estimates: 0 ends (re-read with DENSITY_TECH= on), 1 reed number,
// 2 reed width, 3 dents, 4 ends from the warp density, 5 denting rebuild,
// 6 loom weft density. Returns false when the branch did nothing.
bool guessConsumptionValue(int which);

// The yarn fields of the colour dialog as typed (null: the field does not
// exist, so its value stays).
struct YarnFieldTexts {
    const char *count = nullptr;  // in the yarn's count unit
    const char *diameterFactor = nullptr;
    const char *twistContraction = nullptr;
    const char *code = nullptr, *name = nullptr, *colorCode = nullptr, *colorName = nullptr;
};
// Applies the fields to the yarn of the current colour when it is a thread
// colour (kind 1, index below 50): the count converted to Nm and, unless
// FINAL_YARN_COUNT_HTML= is on, divided by the plies; an empty text clears
// its yarn text. False when the colour is no thread colour.
bool applyYarnFields(int colourKind, int colourIndex, const YarnFieldTexts &fields, bool *clamped = nullptr);
