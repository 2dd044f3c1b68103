// Yarn consumption and fabric figures.
#include "simulation/report/consumption.h"

#include "colour/two_beams.h"

#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "shell/config.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "fabric/fabric_file.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Turns ends, densities, lengths and yarn counts into yarn weights, cut shares and fibre
// percentages. The results gather in this shared record: computeConsumption fills it in a fixed
// order, and the weight functions read the factors, lengths and weft density back from it, so
// those must be set first. computeFibreComposition then works from the cut weights left here.
// guessConsumptionValue goes the other way and solves one input field from the others, while
// applyYarnFields writes typed values into the yarns that the weights depend on.
ConsumptionFigures consumption;
// Hook that brings the input fields up to date before a calculation. It may stay null; each call
// tests it, and the stored values are then used as they are.
void (*readConsumptionFields)() = nullptr;
void (*showConsumptionField)(int) = nullptr;

namespace {

// p read as a loss or take-up: 1/(1 + p/100) counted on the result, else
// 1 - p/100. A percentage that gives no sensible factor (100 % loss, an
// inverted 100 % shrinkage) is kept as it comes: the figures it gives show
// as not finite.
double lossFactor(double p, bool inverted) { return inverted ? 1.0 / (1.0 + p / 100.0) : 1.0 - p / 100.0; }
// p read as a shrinkage: 100/(100 - p) counted on the result, else (100 + p)/100.
double growthFactor(double p, bool inverted) { return inverted ? 100.0 / (100.0 - p) : (100.0 + p) / 100.0; }

// Fixed slots of the pattern table. Warp and selvedge counts are indexed by colour 0..24, weft
// counts by colour minus 25.
const PatternRecord &warpRecord() { return patternRecords[0]; }
const PatternRecord &weftRecord() { return patternRecords[1]; }
const PatternRecord &selvedgeRecord() { return patternRecords[2]; }
const PatternRecord &secondWeftRecord() { return patternRecords[11]; }
bool doubleWeft() { return fabricProperties.doubleWeftInsertion || doubleWeftInsertion; }

// Metres of warp to be had from a kilogram, with the count in metres per gram. Loss and twist
// contraction both lower it: count 20, loss factor 0.95 and contraction 5 give 20000 x 0.95 x 100
// / 105 = 18095 m.
double warpMetresPerKg(int i) {
    const YarnRecord &y = yarnOfColour(i);
    return double(y.count) * 1000.0 * consumption.factors.lw * 100.0 / (100.0 + double(y.twistContraction));
}

int clampEnds(long long n) { return int(std::clamp<long long>(n, 50, 65533)); }

}  // namespace

// Each bit of the setting chooses, for one percentage, whether it is counted on the result or on
// the start. A loss of 5 gives 0.95 or, with the bit set, 1/1.05 = 0.952; a shrinkage of 5 gives
// 1.05 or 100/95 = 1.053. The factors are returned and not stored, so a caller can have fresh ones
// without touching the shared figures.
ConsumptionFactors computeConsumptionFactors() {
    ConsumptionFactors f;
    const FabricProperties &p = fabricProperties;
    const int bits = setupInt(SK_INVERT_PERCENTAGE);
    f.t1 = lossFactor(p.takeUp, bits & 1);
    f.t2 = lossFactor(p.takeUpWarp2, bits & 2);
    f.lw = lossFactor(p.lossWarp, bits & 4);
    f.lf = lossFactor(p.lossWeft, bits & 8);
    f.s = growthFactor(p.weavingShrinkage, bits & 16);
    f.fs = growthFactor(p.finishingShrinkage, bits & 32);
    // Runs the opposite way to the factor above it: it makes a measure smaller, 0.95 for 5 %, or
    // 100/105 with the bit set.
    f.fw = (bits & 32) ? 100.0 / (100.0 + p.finishingShrinkage) : (100.0 - p.finishingShrinkage) / 100.0;
    // The two percentages are added before the factor is formed: 5 and -2 give 1.03, not 1.05 x
    // 0.98.
    f.fg = growthFactor(double(p.finishingShrinkage) + p.finishingWeightChange, bits & 32);
    return f;
}

// Threads of colour i in a single selvedge; callers double the figure for both sides. Without a
// selvedge pattern, or for a colour outside the warp's 25, it is 0.
int selvedgeThreadsOf(int i) {
    return selvedgeRecord().threadCount > 0 && i >= 0 && i < 25 ? selvedgeRecord().colorThreadCounts[i] : 0;
}

int weftThreadsOf(int k) {
    if (k < 25 || k > 49) return 0;
    int n = weftRecord().threadCount > 0 ? weftRecord().colorThreadCounts[k - 25] : 0;
    // The second-weft repeat counts whether double insertion is on or not.
    if (secondWeftRecord().threadCount > 0) n += secondWeftRecord().colorThreadCounts[k - 25];
    return n;
}

// Leaves out colour 49, although weftThreadsOf gives a number for it, so that slot adds no yarn
// weight.
bool weftColourCounted(int k) { return k >= 25 && k < 49 && weftThreadsOf(k) > 0; }

// Kilograms for a ends on the first beam and b on the second, each with its own warp length
// because the take-ups differ. At 18095 m per kg, 1000 ends of 100 m weigh 5.53 kg.
double warpYarnWeight(int a, int b, int i) {
    return (a * consumption.warpLength + b * consumption.secondBeamWarpLength) / warpMetresPerKg(i);
}

// Weight of the yarn lying in the greige cloth: one length for both beams, and neither loss nor
// twist contraction.
double warpYarnWeightInFabric(int a, int b, int i) {
    return consumption.greigeLength * (a + b) / (double(yarnOfColour(i).count) * 1000.0);
}

namespace {
// The divisor is the first weft's repeat alone, so threads of the second weft can lift the sum of
// the shares above 1: 4 threads plus 2 give 1.5.
double weftShare(int k) { return double(weftThreadsOf(k)) / double(weftRecord().threadCount); }
}  // namespace

// Density x width x length is the metres of weft. With threads per centimetre, a width in
// centimetres and a length in metres the factors of 100 cancel: 20 x 150 x 100 = 300000 m.
// Dividing by the metres per kilogram, lowered by loss and contraction, gives the weight, and the
// share picks out one colour.
double weftYarnWeight(int k) {
    const YarnRecord &y = yarnOfColour(k);
    const double X = consumption.weftDensityUsed;
    return X * consumption.weftInsertionWidth * consumption.greigeLength /
           (double(y.count) * 1000.0 * consumption.factors.lf * 100.0 / (100.0 + double(y.twistContraction))) *
           weftShare(k);
}

// Differs from weftYarnWeight in using the density divided by the weaving shrinkage and in leaving
// out loss and contraction.
double weftYarnWeightInFabric(int k) {
    const YarnRecord &y = yarnOfColour(k);
    const double X = consumption.weftDensityUsed;
    return (X / consumption.factors.s) * consumption.weftInsertionWidth * consumption.greigeLength /
           (double(y.count) * 1000.0) * weftShare(k);
}

// Takes kilograms for a length of L metres and returns grams per metre. The weights passed in
// include the yarn lost, so outside gross mode the loss factors take it off again. In gross mode
// 30 kg and 20 kg over 100 m give 500 g.
double fabricWeightPerMetre(double w, double f, double L) {
    if (grossWeightMode) return (w + f) * 1000.0 / L;
    return (w * consumption.factors.lw + f * consumption.factors.lf) * 1000.0 / L;
}

double fabricWeftDensity() {
    double d = fabricProperties.weftDensity;
    if (doubleWeft()) {
        const double n = weftRecord().threadCount;
        // Entry 24 of the second weft is colour 49, the slot weftColourCounted leaves out. With 10
        // threads in the first repeat and 4 such entries the density grows by (20 - 4) / 10 = 1.6;
        // with no second pattern e equals n and nothing changes.
        const double e = secondWeftRecord().threadCount > 0 ? secondWeftRecord().colorThreadCounts[24] : n;
        d *= (2 * n - e) / n;
    }
    return d;
}

// Forms its own factors, so it follows the current fields even before computeConsumption has run.
double greigeWeftDensity() { return fabricWeftDensity() / computeConsumptionFactors().fs; }

// Counts whole colour repeats first and then the started one, thread by thread: 1000 ends with a
// repeat of 300 give three times the repeat's counts plus its first 100 threads. An empty warp
// pattern leaves all colour counts at 0 and returns before the shaft figures are touched.
void countWarpEndsPerColour() {
    ConsumptionFigures &c = consumption;
    std::fill(std::begin(c.warpEndsPerColour), std::end(c.warpEndsPerColour), 0);
    std::fill(std::begin(c.secondBeamEndsPerColour), std::end(c.secondBeamEndsPerColour), 0);
    const PatternRecord &warp = warpRecord();
    const int R = warp.threadCount;
    if (R <= 0) {
        if (consumptionBell) consumptionBell();
        return;
    }
    const int N = totalWarpEnds;
    // Both selvedges are added on top of the ends in totalWarpEnds, so the counts may sum to more
    // than that total.
    for (int i = 0; i < 25; ++i) c.warpEndsPerColour[i] = (N / R) * warp.colorThreadCounts[i] + 2 * selvedgeThreadsOf(i);
    for (int t = 0; t < N % R && size_t(t) < warp.sequence.size(); ++t) {
        const int k = warp.sequence[size_t(t)];
        if (k >= 0 && k < 25) ++c.warpEndsPerColour[k];
    }
    // Two warp beams: the beams' rule divides the ends; when the rule cannot
    // be applied (too many shafts, an unthreaded end) every end stays on the
    // first beam rather than none being counted.
    if (fabricProperties.twoWarpBeams) {
        // The refresh must come before the split flag and the counts are read, since both are
        // taken from its record.
        refreshTwoBeamFields(0);
        if (twoBeamCounts.split) {
            std::copy(std::begin(twoBeamCounts.endsPerColour[0]), std::end(twoBeamCounts.endsPerColour[0]),
                      c.warpEndsPerColour);
            std::copy(std::begin(twoBeamCounts.endsPerColour[1]), std::end(twoBeamCounts.endsPerColour[1]),
                      c.secondBeamEndsPerColour);
        }
    }
    const int shafts = weaveState.shafts;
    // From 30 shafts up the heddle and load figures are not recomputed and keep their earlier
    // values.
    if (shafts >= 30) return;
    c.heddlesPerShaft.assign(size_t(std::max(shafts, 0)), 0);
    c.shaftYarnLoad.assign(size_t(std::max(shafts, 0)), 0.0);
    const int ends = weaveState.ends;
    if (ends <= 0) return;
    int last = -1;
    for (int e = 0; e < N; ++e) {
        const int shaft = weaveState.threading[size_t(e % ends)];
        if (shaft < 0 || shaft >= shafts) continue;
        // Neighbouring ends on the same shaft count once: a threading of 0, 0, 1, 1 adds one to
        // each shaft. An unthreaded end between them does not break the run, as it is skipped
        // before last is set.
        if (shaft != last) ++c.heddlesPerShaft[size_t(shaft)];
        last = shaft;
        // Threading and colour repeat separately, so the end is reduced by each repeat on its own.
        const size_t at = size_t(e % R);  // every end takes its colour from the repeat
        const int k = at < warp.sequence.size() ? warp.sequence[at] : 0;
        // With the count in metres per gram, 1/count is the weight of one metre of the end; the
        // sum weighs a metre of all the shaft's ends.
        c.shaftYarnLoad[size_t(shaft)] += 1.0 / double(yarnOfColour(k).count);
    }
}

// Gives for each colour the part of its yarn left after cutting, as the mean over its threads. A
// table byte runs from 0, nothing cut, to 255, all cut. Two ends with 0 and 51 give (255 + 204) /
// 510 = 0.9. The shares are set to 1 first, so leaving early means nothing is cut.
void computeCoupeShares() {
    ConsumptionFigures &c = consumption;
    std::fill(std::begin(c.coupeRemainingShare), std::end(c.coupeRemainingShare), 1.0);
    c.warpPartlyCut = c.weftPartlyCut = false;
    if (!fabricProperties.coupeSim) return;
    const std::vector<uint8_t> &warpCut = cutCellsPerThread[0], &weftCut = cutCellsPerThread[1];
    if (warpCut.empty() || weftCut.empty()) return;
    double sum[50] = {};
    int count[50] = {};
    const int ends = std::max(weaveState.ends, 1), picks = std::max(weaveState.picks, 1);
    const PatternRecord &warp = warpRecord();
    const int R = warp.threadCount;
    for (int e = 0; e < totalWarpEnds && R > 0; ++e) {
        const int k = warp.sequence[size_t(e % R)];
        if (k < 0 || k >= 25) continue;
        const size_t t = size_t(e % ends);
        // A thread beyond the end of the table counts as uncut.
        sum[k] += 255 - (t < warpCut.size() ? warpCut[t] : 0);
        ++count[k];
    }
    const PatternRecord &weft = weftRecord();
    for (int p = 0; p < weftRepeat && weft.threadCount > 0; ++p) {
        const int k = weft.sequence[size_t(p % weft.threadCount)];
        if (k < 25 || k >= 50) continue;
        const size_t t = size_t(p % picks);
        sum[k] += 255 - (t < weftCut.size() ? weftCut[t] : 0);
        ++count[k];
    }
    for (int k = 0; k < 50; ++k) {
        // A colour without threads keeps its share of 1 and avoids a division by zero.
        if (!count[k]) continue;
        c.coupeRemainingShare[k] = sum[k] / (count[k] * 255.0);
        if (c.coupeRemainingShare[k] < 1.0) (k < 25 ? c.warpPartlyCut : c.weftPartlyCut) = true;
    }
}

// Dents of one selvedge, never negative; the insertion width takes them twice.
int selvedgeDentCount() {
    // The selvedge spacing record counts the dents of one selvedge, per dent
    // or plain; a fabric without a selvedge denting has only its field.
    if (getSpacingText(2).empty()) return std::max(0, fabricProperties.selvedgeDents);
    return std::max(0, threadPositions[2].dentsInWidth);
}

// Optional signal, sounded when the warp pattern has no threads to count.
void (*consumptionBell)() = nullptr;

// The steps build on one another: the factors need freshly read fields, the lengths need the
// factors, and the totals need lengths, densities, end counts and cut shares. netOfCoupe touches
// the two cut totals alone; the gross and in-fabric weights ignore it.
void computeConsumption(int netOfCoupe) {
    ConsumptionFigures &c = consumption;
    FabricProperties &p = fabricProperties;
    // 1. Yarns, density fields, consumption fields and factors.
    prepareAllYarns(0);
    readVariableDensityFields();
    if (readConsumptionFields) readConsumptionFields();
    // Stored in the shared record because the weight functions take their factors from there.
    c.factors = computeConsumptionFactors();
    const ConsumptionFactors &f = c.factors;
    // 2. Lengths.
    if (setupInt(SK_PREFER_WARP_LENGTH)) {
        // From the warp length to the finished one: 100 m with a take-up factor of 0.95 give 95 m
        // greige, and a finishing factor of 1.05 leaves 90.48 m.
        c.warpLength = consumptionInputs.warpLength;
        c.greigeLength = c.warpLength * f.t1;
        c.secondBeamWarpLength = c.greigeLength / f.t2;
        c.finishedLength = c.greigeLength / f.fs;
        // Writing the result back keeps the input that was not preferred in step with the one that
        // was.
        consumptionInputs.finishedLength = c.finishedLength;
        if (showConsumptionField) showConsumptionField(6);
    } else {
        // The same chain backwards: 100 m finished need 105 m greige and 110.53 m of warp.
        c.finishedLength = consumptionInputs.finishedLength;
        c.greigeLength = c.finishedLength * f.fs;
        c.warpLength = c.greigeLength / f.t1;
        c.secondBeamWarpLength = c.greigeLength / f.t2;
        consumptionInputs.warpLength = c.warpLength;
        if (showConsumptionField) showConsumptionField(5);
    }
    // 3. Densities from the spacing.
    updateTechnicalDensities();
    // The weft also crosses both selvedges, and dents divided by the reed number give the width of
    // one: 20 dents at 10 add 2 on each side. A reed number of 0 adds nothing instead of dividing
    // by zero.
    c.weftInsertionWidth = p.widthInReed + 2.0 * (p.reedNumber > 0 ? selvedgeDentCount() / p.reedNumber : 0.0);
    if (!p.densityTech)
        c.weftDensityUsed = consumptionInputs.loomWeftDensity;
    else if (variableDensityOn || patternKindEnabled[3])
        c.weftDensityUsed = meanVariableWeftDensity();
    else
        c.weftDensityUsed = threadPositions[1].threadDensity;
    // 4. Ends and coupe shares.
    countWarpEndsPerColour();
    // Must come before the totals, which multiply by these shares.
    computeCoupeShares();
    // 5. Warp totals.
    c.warpWeightGross = c.warpWeightInFabric = c.warpWeightCut = 0;
    double selvedges = 0;
    for (int i = 0; i < 25; ++i) {
        const int a = c.warpEndsPerColour[i], b = c.secondBeamEndsPerColour[i];
        // Skipping unused colours keeps their yarn counts, which may not be filled in, out of the
        // divisions.
        if (a + b == 0) continue;
        c.warpWeightGross += warpYarnWeight(a, b, i);
        c.warpWeightInFabric += warpYarnWeightInFabric(a, b, i);
        const int sel = selvedgeThreadsOf(i);
        if (sel) selvedges += warpYarnWeight(2 * sel, 0, i);
        // The cut total leaves the selvedge ends out altogether, so the share applies to the body
        // of the cloth. Selvedge ends are taken off the first beam.
        c.warpWeightCut += warpYarnWeight(a - 2 * sel, b, i) * (netOfCoupe ? c.coupeRemainingShare[i] : 1.0);
    }
    c.warpWeightWithoutSelvedges = c.warpWeightGross - selvedges;
    // 6. Weft totals over a..x.
    c.weftWeightGross = c.weftWeightInFabric = c.weftWeightCut = 0;
    for (int k = 25; k < 49; ++k) {
        if (!weftColourCounted(k)) continue;
        const double w = weftYarnWeight(k);
        c.weftWeightGross += w;
        c.weftWeightInFabric += weftYarnWeightInFabric(k);
        c.weftWeightCut += w * (netOfCoupe ? c.coupeRemainingShare[k] : 1.0);
    }
    // 7. Fibre names.
    c.allFibresNamed = true;
    for (int k = 0; k < 49 && c.allFibresNamed; ++k) {
        // Looks at pattern colours and not at selvedge-only ones, and the loop ends at the first
        // unnamed fibre.
        const bool used = k < 25 ? warpRecord().threadCount > 0 && warpRecord().colorThreadCounts[k] > 0
                                 : weftThreadsOf(k) > 0;
        if (!used) continue;
        const YarnRecord &y = yarnOfColour(k);
        for (int j = 0; j < std::min<int>(y.fibreCount, 5); ++j)
            if (!y.fibreNames[j] || !*y.fibreNames[j]) c.allFibresNamed = false;
    }
}

// Splits the cloth's weight among its fibres, in percent with the largest first. It reads the cut
// weights that computeConsumption stored, so that must run first, with the same netOfCoupe, or the
// yarn parts do not add up to 1.
void computeFibreComposition(int netOfCoupe, int warpOnly) {
    ConsumptionFigures &c = consumption;
    auto &list = c.fibreComposition;
    list.clear();
    const double d = fabricWeightPerMetre(c.warpWeightCut, warpOnly ? 0 : c.weftWeightCut, c.finishedLength);
    // Warp part of the weight per metre; the weft gets 1 - e. In gross mode 30 kg of warp and 20
    // kg of weft give 0.6, and with the warp alone it is 1.
    const double e = fabricWeightPerMetre(c.warpWeightCut, 0, c.finishedLength) / d;
    // A zero total leaves the composition empty.
    if (!std::isfinite(e) || !(d > 0)) return;
    // Shares a yarn's weight out by its percentages, divided by their sum so that 60 and 30 count
    // as two thirds and one third. An unnamed fibre still counts in the sum but gets no entry, so
    // the list can total less than 100. A yarn without percentages adds nothing.
    auto add = [&](const YarnRecord &y, double weight) {
        double S = 0;
        for (int j = 0; j < std::min<int>(y.fibreCount, 5); ++j) S += y.fibrePercent[j];
        if (!(S > 0)) return;
        for (int j = 0; j < std::min<int>(y.fibreCount, 5); ++j) {
            if (!y.fibreNames[j] || !*y.fibreNames[j]) continue;
            const double share = weight * y.fibrePercent[j] / S;
            if (!std::isfinite(share)) continue;
            // A fibre already listed gathers its shares in one entry. After 100 entries new ones
            // are dropped, while the listed ones still grow.
            auto it = std::find_if(list.begin(), list.end(), [&](const auto &n) { return n.first == y.fibreNames[j]; });
            if (it != list.end())
                it->second += share;
            else if (list.size() < 100)
                list.emplace_back(y.fibreNames[j], share);
        }
    };
    const PatternRecord &warp = warpRecord();
    if (c.warpWeightCut > 0)
        for (int i = 0; i < 25; ++i) {
            if (warp.threadCount <= 0 || !warp.colorThreadCounts[i]) continue;
            const YarnRecord &y = yarnOfColour(i);
            if (!y.fibreCount) continue;
            const double h = netOfCoupe ? c.coupeRemainingShare[i] : 1.0;
            const int sel = selvedgeThreadsOf(i);
            // A yarn of 12 kg in a 30 kg warp with e = 0.6 passes on 0.24; a fibre making up half
            // of it gets 0.12, shown as 12 %.
            add(y, h * warpYarnWeight(c.warpEndsPerColour[i] - 2 * sel, c.secondBeamEndsPerColour[i], i) * e /
                       c.warpWeightCut);
        }
    if (!warpOnly && c.weftWeightCut > 0)
        for (int k = 25; k < 49; ++k) {
            if (!weftColourCounted(k)) continue;
            const YarnRecord &y = yarnOfColour(k);
            if (!y.fibreCount) continue;
            const double h = netOfCoupe ? c.coupeRemainingShare[k] : 1.0;
            add(y, h * weftYarnWeight(k) * (1 - e) / c.weftWeightCut);
        }
    // Stable, so fibres with equal shares stay in the order they were first met.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (auto &entry : list) entry.second *= 100.0;
}

// Length in metres, or in yards when not metric, rounded up to a multiple of ten: 1001 becomes
// 1010.99 and then 1010, while 1000 becomes 1009.99 and stays 1000. An excess under 0.01 is
// dropped. A result that is not finite, negative or too large gives -1, which also keeps the cast
// within range.
long long lengthToBuy(double kg, double count, int metric) {
    double m = kg * 1000.0 * count;
    if (!metric) m /= 0.9144;
    const double v = m + 9.99;
    if (!std::isfinite(v) || v < 0 || v > 9e15) return -1;
    const long long n = static_cast<long long>(v);
    return n - n % 10;
}

// Works out one field from the others and stores it in the fabric data. The density mode and the
// reed width preference are changed on the way and put back at the end, also when nothing was
// guessed; the result is then false.
bool guessConsumptionValue(int which) {
    FabricProperties &p = fabricProperties;
    const int densityTech = p.densityTech;
    const int preferReed = setupInt(SK_PREFER_REED_WIDTH);
    // The mode is set before the fields are read, so the hook sees the mode the estimate needs.
    auto reread = [&](int tech) {
        p.densityTech = tech;
        if (readConsumptionFields) readConsumptionFields();
    };
    // Evaluated at each use, so it must follow updateThreadSpacing to give the current spacing.
    auto meanPerDent = [] { return double(meanWarpSpacingValue()); };
    auto show = [](int field) {
        if (showConsumptionField) showConsumptionField(field);
    };
    bool ran = true;
    // Choice: the estimates keep the window's two widths. The reed number,
    // the width in the reed and the dents work on the width in the reed
    // (unit field 27); the ends from the warp density on the finished width
    // ("REED_WIDTH=", unit field 29, which the window names so), as a
    // density of the finished cloth asks.
    switch (which) {
    case 0:
        reread(1);
        break;
    case 1:
        reread(0);
        updateThreadSpacing(0);
        // Ends = ends per dent x reed number x width, solved for the reed number: 3000 ends, 2 a
        // dent and a width of 150 give 10. The next case solves the same relation for the width.
        p.reedNumber = totalWarpEnds / (meanPerDent() * p.widthInReed);
        show(1);
        break;
    case 2:
        reread(0);
        updateThreadSpacing(0);
        p.widthInReed = totalWarpEnds / (meanPerDent() * p.reedNumber);
        show(2);
        break;
    case 3: {
        setupValues[SK_PREFER_REED_WIDTH].i[0] = 0;
        reread(0);
        updateThreadSpacing(0);
        const double dents = totalWarpEnds / meanPerDent();
        // The limits for ends serve for the dents too, and a mean of zero ends a dent falls back
        // to 50.
        p.dents = std::isfinite(dents) ? clampEnds(static_cast<long long>(dents)) : 50;
        show(3);
        p.widthInReed = totalWarpEnds / (meanPerDent() * p.reedNumber);
        show(2);
        break;
    }
    case 4: {
        reread(p.densityTech);
        // The density is per ten units of width, hence the division; the half rounds to the
        // nearest end. 300 x 150 / 10 gives 4500.
        const double v = p.warpDensity * p.reedWidth / 10.0 + 0.5;
        totalWarpEnds = std::isfinite(v) ? clampEnds(static_cast<long long>(v)) : 50;
        show(0);
        // The end count has just changed, so the spacing is refreshed before its mean goes into
        // the reed number.
        updateThreadSpacing(0);
        p.reedNumber = totalWarpEnds / (meanPerDent() * p.widthInReed);
        show(1);
        reread(1);
        break;
    }
    case 5: {
        reread(p.densityTech);
        ThreadPositionRecord &r = threadPositions[0];
        // One bit an end, rounded up to whole bytes and held to what is allocated.
        const size_t bytes = std::min(r.groupStartBits.size(), size_t((totalWarpEnds + 7) / 8));
        std::fill(r.groupStartBits.begin(), r.groupStartBits.begin() + long(bytes), 0);
        for (int e = 0; e < totalWarpEnds && e < kGroupTableSize; ++e) {
            const int g = r.groupOfThread[size_t(e)];
            // Sets the bit of an end that continues a group; the first end of each group keeps 0.
            // The denting text is then rebuilt from these bits.
            if (g >= 0 && g < kGroupTableSize && r.groupStart[size_t(g)] != e) r.setGroupBit(e);
        }
        updateDentingText(0, totalWarpEnds);
        break;
    }
    case 6: {
        // With a varying weft density no single value describes the cloth, so nothing is guessed
        // and the spacing is left alone.
        if (variableDensityOn || patternKindEnabled[3]) {
            ran = false;
            break;
        }
        reread(p.densityTech);
        const ConsumptionFactors f = computeConsumptionFactors();
        const ThreadPositionRecord &r = threadPositions[1];
        const double V = r.repeatLength();
        const double n = r.patternCount;
        // Brings the cloth's density back to the loom by taking out both shrinkages. With as many
        // threads as the repeat is long, a density of 200 and factors of 1.05 each, it is 20 /
        // 1.1025 = 18.14.
        const double v = n * p.weftDensity * 0.1 / (f.fs * f.s * V);
        if (std::isfinite(v) && v > 0) consumptionInputs.loomWeftDensity = v;
        show(4);
        reread(1);
        updateThreadSpacing(1);
        break;
    }
    default:
        ran = false;
    }
    // Runs before the mode is restored, so the warp spacing is refreshed in the mode the case
    // left.
    if (ran) updateThreadSpacing(0);
    p.densityTech = densityTech;
    setupValues[SK_PREFER_REED_WIDTH].i[0] = preferReed;
    return ran;
}

// Takes typed yarn data for one colour. A null text leaves its field alone, and so does a number
// that cannot be read. It returns false just for a wrong kind or index, so true does not mean that
// every field was taken.
bool applyYarnFields(int colourKind, int colourIndex, const YarnFieldTexts &t, bool *clamped) {
    if (clamped) *clamped = false;
    if (colourKind != 1 || colourIndex < 0 || colourIndex >= 50) return false;
    YarnRecord &y = yarnOfColour(colourIndex);
    auto number = [clamped](const char *text, double lo, double hi, double *out) {
        if (!text) return false;
        char *end = nullptr;
        // Reads the leading number and ignores what follows it: "12x" counts as 12. Text with no
        // number at its start is refused.
        const double v = std::strtod(text, &end);
        if (end == text || !std::isfinite(v)) return false;
        *out = std::clamp(v, lo, hi);
        // Raised by any field that had to be limited and not lowered by later ones, so it speaks
        // for the whole call.
        if (clamped && *out != v) *clamped = true;
        return true;
    };
    double v = 0;
    if (number(t.count, 0.001, 999999, &v)) {
        double nm = convertCountUnit(float(v), y.countUnit);
        // Unless the setting says that the typed count is the final one, it is taken for a single
        // ply: 40 with 2 plies is stored as 20.
        if (!setupInt(SK_FINAL_YARN_COUNT_HTML) && y.plies > 1) nm /= y.plies;
        if (nm > 0) y.count = float(nm);
    }
    if (number(t.diameterFactor, 0.001, 999999, &v)) y.diameterFactor = float(v);
    // The limits keep the 100 + contraction used by the weights between 70 and 130, away from
    // zero.
    if (number(t.twistContraction, -30, 30, &v)) y.twistContraction = float(v);
    // An empty text clears the field to null, anything else is copied. The record owns its strings
    // and the old one is freed first, so typed must not point into it.
    auto text = [](char *&field, const char *typed) {
        if (!typed) return;
        std::free(field);
        field = *typed ? strdup(typed) : nullptr;
    };
    text(y.code, t.code);
    text(y.name, t.name);
    text(y.colorCode, t.colorCode);
    text(y.colorName, t.colorName);
    return true;
}

// Mend: the width in the reed stays what the user typed, and is not
// recomputed as selvedge dents / reed number x 2 + ends / reed number. That
// figure holds only at one end a dent (two ends a dent would double the
// width), and it folds in the selvedges, which the weft insertion width adds
// again where the consumption needs it: every weight and price would be wrong.
// Skipped while the load dispatcher loads files in a batch; a suspended
// redraw still takes the fields (the tables follow when drawing resumes).
void readFabricDataFields() {
    if (loadBatchFlag) return;
    if (readConsumptionFields) readConsumptionFields();
    // Warp, weft and selvedge spacing are refreshed after the fields have been read, so that they
    // rest on the new values.
    for (int side = 0; side < 3; ++side) updateThreadSpacing(side);
}
