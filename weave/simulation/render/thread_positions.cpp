/*
 * Turns the spacing text of each side into thread groups, and the groups into lookup tables that
 * give the thread, its body and its lane at a point across the cloth. updateThreadSpacing reads
 * the text, has it parsed into threadPositions[side], and derives the group tables, densities and
 * labels. setupThreadPixelTable then takes that record, gets the thread centres from
 * buildThreadPositions and fills threadPixelTables, so a record has to be rebuilt first for a new
 * grouping to show. The window hooks start as null and are tested before each call, which lets the
 * same code run without a window.
 */
#include "simulation/render/thread_positions.h"

#include "fabric_common/color_entry.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/geometry.h"
#include "simulation/render/spacing_text.h"
#include "simulation/render/support.h"
#include "simulation/view/view_state.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "weave_editor/weave_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

ThreadPositionRecord threadPositions[4];
bool (*spacingFieldText)(int side, std::string *text) = nullptr;
void (*showSpacingFieldText)(int side, const std::string &text) = nullptr;
std::string spacingLabelText[2];
void (*showSpacingLabel)(int side, const std::string &text) = nullptr;
void (*weftSpacingButtonOn)() = nullptr;
void (*showWarpEndsField)() = nullptr;
int spacingLabelsFrozen = 0;
ThreadPixelTables threadPixelTables[2];
int threadTablesRebuilt = 0;
const char *levelSpacingText = nullptr;
int weftGroupsFlag = 0;

namespace {
// Entry 2 stays unused: the getter and the setter both send side 2 to the fabric's own text.
std::string g_spacingText[4];

// Checks the round brackets; reports the first misplaced one.
bool bracketsBalanced(int side, const std::string &text) {
    // A closing bracket without a partner is reported at its own index. Brackets still open at the
    // end are reported at the last '(' read, so "2(1" gives index 1.
    int depth = 0, lastOpen = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
            lastOpen = int(i);
        } else if (text[i] == ')') {
            if (--depth < 0) {
                spacingTextError(side, 0, int(i));
                return false;
            }
        }
    }
    if (depth != 0) {
        spacingTextError(side, 0, lastOpen >= 0 ? lastOpen : int(text.size()));
        return false;
    }
    return true;
}

// The out-of-memory message in the error box; on standard error where there
// is none (the tools).
void showOutOfMemory() {
    const SpacingErrorServices &s = spacingErrorServices;
    const char *text = s.message ? s.message(41) : nullptr;
    if (s.showError)
        s.showError(text ? text : "");
    else
        std::fprintf(stderr, "%s\n", text && *text ? text : "Out of memory");
}

// A yarn counts as hairy only when both its hair length and its hair probability are nonzero; one
// of them alone has no effect.
bool anyYarnHairy() {
    for (int k = 0; k < 50; ++k) {
        const YarnRecord &y = yarnOfColour(k);
        if (y.hairLength && y.hairProbability) return true;
    }
    return false;
}

// Needs patternCount of at least 1, and a nonzero size when there is a single entry, because that
// branch divides by it; updateThreadSpacing makes sure of both beforehand. Pattern 2, 0, 3 gives
// the group starts 0, 2, 2, 5, 7, 7 and the thread groups 0, 0, 2, 2, 2, 3, 3: an empty group
// shares its start with the next one and owns no thread.
void layOutGroups(ThreadPositionRecord &r) {
    const int count = r.patternCount;
    // Repeat the pattern over the whole table so that lookups need no modulo.
    for (int g = count; g < kGroupTableSize; ++g) r.pattern[size_t(g)] = r.pattern[size_t(g % count)];
    // With one size both tables are plain arithmetic: at size 2, thread 5 lies in group 2, which
    // starts at thread 4.
    if (count == 1) {
        const int s = std::abs(int(r.pattern[0]));
        for (int g = 0; g < kGroupTableSize; ++g) r.groupStart[size_t(g)] = g * s;
        for (int t = 0; t < kGroupTableSize; ++t) r.groupOfThread[size_t(t)] = t / s;
        return;
    }
    int t = 0;
    int32_t sum = 0;
    // The loop runs over all groups even after the thread table is full, because groupStart is
    // also read at high group numbers. The sum stays below 65535 x 125, well inside 32 bits.
    for (int g = 0; g < kGroupTableSize; ++g) {
        r.groupStart[size_t(g)] = sum;
        const int s = std::abs(int(r.pattern[size_t(g)]));
        sum += s;
        for (int k = 0; k < s && t < kGroupTableSize; ++k) r.groupOfThread[size_t(t++)] = g;
    }
    // Threads past the last laid group keep the last group.
    for (; t < kGroupTableSize; ++t) r.groupOfThread[size_t(t)] = kGroupTableSize - 1;
}

// False when the selvedge ends pass their limit (reported; nothing more is done).
bool setSelvedgeData(ThreadPositionRecord &r) {
    // One negative entry makes the pattern repeat over the selvedge's dents; without one, a single
    // pass of the pattern is the whole selvedge. Pattern -2 with 10 selvedge dents gives 10 groups
    // and 20 ends.
    const int perDent = std::any_of(r.pattern.begin(), r.pattern.begin() + r.patternCount, [](int8_t v) { return v < 0; });
    int groups = r.patternCount;
    if (perDent) groups = std::clamp(fabricProperties.selvedgeDents, 0, kThreadLimit32);
    r.dentsInWidth = groups;
    const int ends = r.groupStart[size_t(groups)];
    if (ends > 3000) {
        const SpacingErrorServices &s = spacingErrorServices;
        if (s.showError) {
            char text[200];
            std::snprintf(text, sizeof text, "%s: %d", s.message ? s.message(1202) : "", 3000);
            s.showError(text);
        }
        return false;
    }
    extendSelvedgePattern(ends);
    // Mend: with DENSITY_TECH= the ends are not raised by twice the selvedge
    // ends here. The warp step sets them to the reed's ends at every reading,
    // so raising them here would change them back and forth and mark an
    // unchanged fabric modified at each reading; and the ends line of the
    // report ("N + 2xS") and the consumption count the two selvedges on top
    // of the ends, so raised ends would count the selvedges twice. The ends
    // stay the ground ends of the reed.
    return true;
}
}  // namespace

// Writes the repeated sequence as pattern text and sends it through the normal pattern reader, so
// the pattern's text and its sequence come from the same source. Colours 0, 0, 1 extended to 5
// threads become "2A 1B 2A ".
void extendSelvedgePattern(int n) {
    PatternRecord &p = patternRecords[2];
    // The smaller of the two counts is used so that the modulo below never reads past the stored
    // sequence.
    const int have = std::min<int>(p.threadCount, int(p.sequence.size()));
    if (have <= 0 || n <= 0 || n == p.threadCount || n > 3000) return;
    // The repeated sequence as runs of a count and a colour letter.
    std::string text;
    for (int t = 0; t < n;) {
        const uint8_t c = p.sequence[size_t(t % have)];
        int run = 1;
        while (t + run < n && p.sequence[size_t((t + run) % have)] == c) ++run;
        text += std::to_string(run) + char('A' + c % 25) + ' ';
        t += run;
    }
    if (!setPatternFromText(2, text.c_str())) return;
    rebuildThreadSequence(2);
    p.threadCount = std::min(p.threadCount, 3000);
}

// Sides 0 to 2 ask the window first. If the hook is unset or returns false, side 2 falls back to
// the fabric's text and sides 0 and 1 to the stored one. Side 3 never asks the window.
std::string getSpacingText(int side) {
    if (side < 0 || side > 3) return std::string();
    std::string text;
    if (side < 3 && spacingFieldText && spacingFieldText(side, &text)) return text;
    if (side == 3 && levelSpacingText) return levelSpacingText;
    // The selvedge denting is the fabric's own text ("SELVEDGE_DENTING=").
    if (side == 2) return fabricProperties.selvedgeDenting;
    return g_spacingText[side];
}

// Only stores and shows the text; it does not itself rebuild the record, so updateThreadSpacing
// has to follow before the new grouping counts.
void setSpacingText(int side, const std::string &text) {
    if (side == 2) {
        fabricProperties.selvedgeDenting = text;
        return;
    }
    if (side < 0 || side > 3) return;
    g_spacingText[side] = text;
    // The warp and weft texts show in their fields, which the getter reads.
    if (side < 2 && showSpacingFieldText) showSpacingFieldText(side, text);
}

// The steps build on each other: the pattern must be trimmed and clamped before the group tables
// are laid out, and the dent counts and densities read those tables. An empty text returns at once
// and leaves the record as it was, which may mean never built, with patternCount 0.
void updateThreadSpacing(int side) {
    if (side < 0 || side > 3) return;
    const std::string text = getSpacingText(side);
    if (text.empty()) return;
    ThreadPositionRecord &r = threadPositions[side];
    // 1. What the modified rule compares with.
    const int oldCount = r.patternCount, oldExtent = r.extentThreads, oldDents = r.dentsInWidth;
    // Both the old and the new density are capped at 10000 before they are compared, so changes
    // above that value do not mark the fabric modified.
    const float oldDensity = std::min(r.threadDensity, 10000.0f);
    // 2. Brackets, then the parser.
    if (!bracketsBalanced(side, text)) {
        // Text with unbalanced brackets never reaches the parser; the single group 1 stands in for
        // it so that the remaining steps have a valid pattern.
        r.patternCount = 1;
        r.pattern[0] = 1;
    } else {
        parseSpacingText(text, side, 1);
    }
    // 3. Leading empty dents go; a hairy yarn fills the empty picks.
    if (side <= 1) {
        // At least one entry is kept: 0, 0, 2, 1 becomes 2, 1, while 0, 0 becomes a single 0,
        // which step 4 turns into 1.
        int lead = 0;
        while (r.patternCount - lead > 1 && r.pattern[size_t(lead)] == 0) ++lead;
        if (lead) {
            std::copy(r.pattern.begin() + lead, r.pattern.begin() + r.patternCount, r.pattern.begin());
            r.patternCount -= lead;
        }
        if (side == 1 && anyYarnHairy())
            for (int g = 0; g < r.patternCount; ++g)
                if (r.pattern[size_t(g)] == 0) r.pattern[size_t(g)] = 1;
    }
    // 4. An empty pattern is one group of one; sizes stay within 125.
    if (r.patternCount <= 0 || (r.patternCount == 1 && r.pattern[0] == 0)) {
        r.patternCount = 1;
        r.pattern[0] = 1;
    }
    // The sign of an entry is kept, since the selvedge step reads it, but the size is its absolute
    // value.
    r.maxGroupSize = 0;
    for (int g = 0; g < r.patternCount; ++g) {
        int v = r.pattern[size_t(g)];
        v = std::clamp(v, -125, 125);
        r.pattern[size_t(g)] = int8_t(v);
        r.maxGroupSize = std::max(r.maxGroupSize, std::abs(v));
    }
    // Reached by patterns such as 0, 0, 0 on sides 2 and 3, where leading zeros are not removed.
    // Without this a repeat would hold no threads and every group would start at thread 0.
    if (r.maxGroupSize == 0) {  // every entry an empty dent
        r.patternCount = 1;
        r.pattern[0] = 1;
        r.maxGroupSize = 1;
    }
    // 5. Group tables.
    layOutGroups(r);
    // 6. Side data.
    if (side == 0) {
        r.reedNumber = float(fabricProperties.reedNumber);
        const double width = fabricProperties.reedWidth;
        // Only whole dents count, and the group density is taken back from them: reed number 12
        // over width 10.2 gives 122.4, so 122 dents and a density of about 11.96. The negated test
        // below also turns a NaN into 0, and the cap keeps the index into groupStart inside the
        // table.
        double dents = std::trunc(fabricProperties.reedNumber * width);
        if (!(dents >= 0)) dents = 0;
        r.dentsInWidth = int(std::min(dents, double(kThreadLimit32)));
        r.groupDensity = width > 0 ? float(r.dentsInWidth / width) : 0.0f;
        // The start of the group after the last dent equals the ends in all dents: 122 dents of 2
        // give 244.
        const int reedEnds = std::max(1, int(r.groupStart[size_t(r.dentsInWidth)]));
        if (fabricProperties.densityTech) {
            const int ends = std::clamp(reedEnds, 50, kThreadLimit32);
            // The fabric is marked modified only on a real change, so reading the same spacing
            // again leaves it unmarked.
            if (ends != fabricProperties.totalWarpThreads) {
                fabricProperties.totalWarpThreads = ends;
                setFabricModified(1);
            }
            // The ends field shows that number whatever set the spacing (the
            // weave editor's denting too), so that a later read of the
            // field does not put the old count back.
            if (showWarpEndsField) showWarpEndsField();
        }
        std::fill(r.groupStartBits.begin(), r.groupStartBits.end(), 0);
    } else if (side == 1) {
        r.reedNumber = float(fabricProperties.weftDensity);
        r.groupDensity = float(fabricProperties.weftDensity * weavingShrinkageFactor());
        // setGroupBit can only set bits, so the old ones must be cleared first.
        std::fill(r.groupStartBits.begin(), r.groupStartBits.end(), 0);
        const int picks = std::clamp(weaveState.picks, 0, kThreadLimit32);
        // Despite the field's name, a bit is set for each pick that does not start its group:
        // sizes 3, 1 set the bits of picks 1 and 2 and leave 0 and 3 clear.
        for (int t = 0; t < picks; ++t)
            if (t != r.groupStart[size_t(r.groupOfThread[size_t(t)])]) r.setGroupBit(t);
        if (weftSpacingButtonOn) weftSpacingButtonOn();
    } else if (side == 2) {
        // Past the selvedge limit the density keeps its earlier value and the modified rule is
        // skipped.
        if (!setSelvedgeData(r)) return;
    }
    // 7. Threads per unit length.
    r.threadDensity = float(double(r.groupStart[size_t(r.patternCount)]) * r.groupDensity / r.patternCount);
    if (!std::isfinite(r.threadDensity)) r.threadDensity = 0;
    // 8. Label.
    if (side <= 1) {
        // The text is stored even while the labels are frozen; only showing it is held back.
        spacingLabelText[side] = spacingLabelOf(side);
        if (showSpacingLabel && !spacingLabelsFrozen) showSpacingLabel(side, spacingLabelText[side]);
    }
    // 9. The modified rule.
    if (r.patternCount != oldCount || r.extentThreads != oldExtent || r.dentsInWidth != oldDents ||
        std::fabs(std::min(r.threadDensity, 10000.0f) - oldDensity) > 0.000001f)
        setFabricModified(1);
    if (side == 1) weftGroupsFlag = r.singleGroupOne() ? 0 : 1;
}

std::string spacingUnitText(int side) {
    std::string text = "/";
    const double length = setupReal(SK_DENSITY_UNIT);
    if (std::isfinite(length) && length > 0 && std::fabs(length - 1.0) > 1e-9) {
        char n[32];
        // The two decimals guarantee a point in the text, so removing zeros stops there: 10.00
        // ends as "10" and not "1", and 2.50 as "2.5".
        std::snprintf(n, sizeof n, "%.2f", length);
        std::string s = n;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        text += s + " ";
    }
    return text + unitNameInCm(fieldIsMetric(side == 0 ? 2 : 3));
}

// Only a pattern of several groups adds lines: the group count, then the threads of one repeat.
// Warp pattern 2, 1 in cm reads "/cm (2)" and below it "3 /cm"; the weft adds a third line with
// the largest group, "2 max".
std::string spacingLabelOf(int side) {
    const ThreadPositionRecord &r = threadPositions[side];
    const std::string unit = spacingUnitText(side);
    std::string label = unit;
    if (r.patternCount > 1) {
        char extra[160];
        if (side == 0)
            std::snprintf(extra, sizeof extra, " (%d)\n%d %s", r.patternCount, int(r.groupStart[size_t(r.patternCount)]),
                          unit.c_str());
        else
            std::snprintf(extra, sizeof extra, " (%d)\n%d %s\n%d %s", r.patternCount,
                          int(r.groupStart[size_t(r.patternCount)]), unit.c_str(), r.maxGroupSize, "max");
        label += extra;
    }
    return label;
}

void refreshSpacingLabels() {
    for (int side = 0; side < 2; ++side) {
        // An empty text means that this side's label was never made, so there is nothing to renew.
        if (spacingLabelText[side].empty()) continue;
        const std::string label = spacingLabelOf(side);
        if (label == spacingLabelText[side]) continue;
        spacingLabelText[side] = label;
        if (showSpacingLabel && !spacingLabelsFrozen) showSpacingLabel(side, label);
    }
}

int fieldValueMisfits(int slot) {
    if (slot == 84) {
        const ThreadPositionRecord &r = threadPositions[1];
        // The repeat length is 0 for a record that was never built, which counts as fitting. With
        // pattern 2, 1 the repeat is 3, so 99 picks fit and 100 do not.
        const int per = r.repeatLength();
        return per > 0 && weaveState.picks % per != 0 ? 1 : 0;
    }
    if (slot == 193) {
        if (!fabricProperties.densityTech) return 0;
        // warpDensity counts threads over ten times the length that threadDensity uses, hence the
        // factor: 18 compares with 180.
        const double technical = 10.0 * threadPositions[0].threadDensity;
        return std::fabs(technical - fabricProperties.warpDensity) > 0.01 ? 1 : 0;
    }
    return 0;
}

int threadPositionSensitive() { return weftGroupsFlag; }

// ---- positions -------------------------------------------------------------

std::vector<float> buildThreadPositions(int side, int n) {
    std::vector<float> pos;
    if (n <= 0) return pos;
    n = std::min(n, kGroupTableSize);
    try {
        pos.assign(size_t(n), 0.0f);
    } catch (...) {
        showOutOfMemory();
        return {};
    }
    const ThreadPositionRecord &r = threadPositions[side & 1];
    const int pc = std::max(1, int(r.patternCount));
    if (side == 1 && variableDensityOn && !variableDensityPattern.empty()) {
        // A density outside the accepted range keeps the inverse 0, so its threads add no distance
        // and lie on the thread before them.
        double inv[9] = {};
        for (int i = 0; i < 9; ++i)
            if (variableDensities[i] > 0.001 && variableDensities[i] < 100000) inv[i] = 1.0 / variableDensities[i];
        const size_t len = variableDensityPattern.size();
        auto index = [&](int t) { return variableDensityPattern[size_t(t) % len] % 9; };
        if (r.singleGroupOne()) {
            double x = 0.5 * inv[index(0)];
            for (int t = 0; t < n; ++t) {
                if (t) x += inv[index(t)];
                pos[size_t(t)] = float(x);
            }
        } else {
            // With a grouping the density counts groups, so each thread gets its share of the
            // group's space; the minimum of 1 avoids a division by zero.
            auto groupSize = [&](int t) { return std::max(1, std::abs(int(r.sizeOfThreadGroup(t)))); };
            double x = 0.5 * inv[index(0)] / groupSize(0);
            for (int t = 0; t < n; ++t) {
                if (t) x += inv[index(t)] / groupSize(t);
                pos[size_t(t)] = float(x);
            }
        }
        return pos;
    }
    const double density = side == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity;
    if (!fabricProperties.densityTech || r.patternCount <= 0 || !(r.groupDensity > 0)) {
        // Density 200 puts the threads at 0.025, 0.075, 0.125 and so on. A density of 0 or less is
        // replaced by 1 to keep the division valid.
        const double d = density > 0 ? density : 1.0;
        for (int t = 0; t < n; ++t) pos[size_t(t)] = float((10.0 * t + 5.0) / d);
        return pos;
    }
    const double gd = r.groupDensity;
    bool emptyDent = false;
    // One empty dent in the pattern is enough to need positions counted from the dent number,
    // because an empty dent owns no thread that could add its width to a running sum.
    for (int g = 0; g < pc; ++g) emptyDent = emptyDent || r.pattern[size_t(g)] == 0;
    if (emptyDent) {
        for (int t = 0; t < n; ++t) {
            const int g = r.groupOfThread[size_t(t)];
            const double s = std::max(1, std::abs(int(r.pattern[size_t(g % pc)])));
            // Pattern 2, 0 at 10 dents per unit puts threads 0 and 1 at 0.025 and 0.075 and thread
            // 2, in dent 2, at 0.225; the dent from 0.1 to 0.2 stays open.
            pos[size_t(t)] = float(((t - r.groupStart[size_t(g)]) / s + 0.5 / s + g) / gd);
        }
        return pos;
    }
    // Without empty dents each thread steps forward by its own share of a dent. Pattern 2, 1 at 10
    // dents per unit gives 0.025, 0.075, 0.175, 0.225.
    auto size = [&](int t) { return double(std::max(1, std::abs(int(r.pattern[size_t(r.groupOfThread[size_t(t)])])))); };
    double x = 0.5 / (std::max(1, std::abs(int(r.pattern[0]))) * gd);
    for (int t = 0; t < n; ++t) {
        if (t) x += 1.0 / (size(t) * gd);
        pos[size_t(t)] = float(x);
    }
    return pos;
}

float yarnSimThickness(int colour) {
    const YarnRecord &y = yarnOfColour(colour);
    double t = y.diameter;
    // The setup's inkjet compensation, in percent.
    const int compensation = setupInt(SK_INKJET_COMPENSATION);
    if (compensation != 0 && y.colorSteps <= 1 && ThreadColorTable && colour >= 0 && colour < 50) {
        const ColorEntry &c = ThreadColorTable[colour];
        // A weighted grey of the print colour, 0 to 254. Below 55 the yarn is thinned, above 200
        // it is thickened, and between them it is unchanged. At 20 percent, black (0) gives 80
        // percent of the diameter and white (254) about 119.6.
        const int g = (305 * c.printR + 510 * c.printG + 205 * c.printB + 512) >> 10;
        const double s = compensation;
        if (g < 55) t = t * (100.0 - s * (55 - g) / 55.0) / 100.0;
        else if (g > 200) t = t * (100.0 + s * (g - 200) / 55.0) / 100.0;
    }
    return float(t);
}

// The colour pattern repeats over the threads; an empty pattern or a negative thread gives colour
// 0.
int threadColourOf(int side, int t) {
    const PatternRecord &p = patternRecords[side & 1];
    const int count = std::min<int>(p.threadCount, int(p.sequence.size()));
    if (count <= 0 || t < 0) return 0;
    return p.sequence[size_t(t % count)];
}

// The result is the next power of two above 60 entries per thread: 100 threads give 6000, which
// has 13 bits, so 8192. The cap holds the table at 2097152 entries, so beyond 34952 threads each
// one gets fewer.
int threadTableLengthFor(int extent) {
    int64_t v = std::min<int64_t>(int64_t(60) * std::max(extent, 1), 2097151);
    int bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return 1 << bits;
}

int threadPixelTableBuilds = 0;

void setupThreadPixelTable(int side) {
    side &= 1;
    ThreadPositionRecord &r = threadPositions[side];
    const int E = simulationExtent(side);
    r.extentThreads = E;
    const int tpp = r.repeatLength();
    // The product is formed in 64 bits because both factors can reach 65533. 300 threads with
    // pattern 2, 1 give 300 x 2 / 3 = 200 groups.
    r.groupsInExtent = tpp > 0 ? int(int64_t(E) * r.patternCount / tpp) : E;
    // The extent and group count above are brought up to date even while redraws are suspended;
    // only the tables keep their old content.
    if (viewRedrawSuspended) return;
    ++threadPixelTableBuilds;
    ThreadPixelTables &tab = threadPixelTables[side];
    // Two centres beyond the extent are needed: thread E closes the span, and thread E + 1 is the
    // right neighbour when E itself is the nearest thread.
    std::vector<float> p = buildThreadPositions(side, E + 2);
    if (p.empty()) {
        tab = ThreadPixelTables();
        return;
    }
    const int m = threadTableLengthFor(E);
    try {
        // Every entry is written below: the tables keep their memory between rebuilds.
        tab.threadEntry.resize(size_t(m));
        tab.threadOverlap.resize(size_t(m));
        // Cleared each time, so threads that no entry reaches read as 0.
        tab.threadThicknessByte.assign(size_t(kGroupTableSize), 0);
    } catch (...) {
        tab = ThreadPixelTables();
        showOutOfMemory();
        return;
    }
    tab.length = m;
    // From the centre of thread 0 to the centre of thread E, which is the width of one whole
    // extent.
    const double span = double(p[size_t(E)]) - p[0];
    const int pc = std::max(1, int(r.patternCount));
    bool emptyDent = false;
    for (int g = 0; g < r.patternCount; ++g) emptyDent = emptyDent || r.pattern[size_t(g)] == 0;
    // Per thread (index k = t + 1, so that thread -1, the last thread moved
    // back by the span, is entry 0): centre, thickness, samples across, colour.
    const int n = E + 3;
    const size_t count = static_cast<size_t>(n);
    // Scratch kept between rebuilds (fresh pages cost more than the work).
    static std::vector<double> centreStore, thickStore, halfStore, scaleStore;
    // These buffers are shared by all calls, so the two sides must be built one after the other,
    // never at the same time.
    static std::vector<int> colourStore, samplesStore;
    try {
        for (auto *v : {&centreStore, &thickStore, &halfStore, &scaleStore}) v->resize(count);
        colourStore.resize(count);
        samplesStore.resize(count);
    } catch (...) {
        tab = ThreadPixelTables();
        showOutOfMemory();
        return;
    }
    double *centre = centreStore.data(), *thick = thickStore.data(), *half = halfStore.data(),
           *scale = scaleStore.data();
    int *colour = colourStore.data(), *samples = samplesStore.data();
    for (int k = 0; k < n; ++k) {
        const int t = k - 1 < 0 ? E - 1 : std::min(k - 1, E + 1);
        centre[size_t(k)] = k == 0 ? double(p[size_t(E - 1)]) - span : double(p[size_t(t)]);
        const int c = threadColourOf(side, t);
        const YarnRecord &y = yarnOfColour(c);
        const double f = y.variation ? yarnIrregularity(t, side * 511, y.variation) : 1.0;
        colour[size_t(k)] = c;
        thick[size_t(k)] = yarnSimThickness(c) * f;
        // A body is thickness / 10 wide in position units: thickness 2 reaches 0.1 to each side of
        // its centre.
        half[size_t(k)] = thick[size_t(k)] / 20.0;
        scale[size_t(k)] = thick[size_t(k)] > 0 ? 10.0 / thick[size_t(k)] : 0.0;
        samples[size_t(k)] = std::max(1, y.effectSamples);
    }
    // Position across the body of thread index k (+1), 0 outside it.
    auto bodyPos = [&](int k, double x) -> uint32_t {
        const double d = x - centre[size_t(k)];
        if (!(thick[size_t(k)] > 0) || std::fabs(d) >= half[size_t(k)]) return 0;
        // Samples count from 1 because 0 means outside the body, and stop at 15 to fit four bits.
        // With 8 samples the centre gives 8 x 0.5 + 1 = 5.
        const int v = int(samples[size_t(k)] * (d * scale[size_t(k)] + 0.5)) + 1;
        return uint32_t(std::clamp(v, 1, 15));
    };
    std::vector<uint8_t> emptyGroup;
    if (emptyDent) {
        emptyGroup.resize(size_t(pc));
        for (int g = 0; g < pc; ++g) emptyGroup[size_t(g)] = r.pattern[size_t(g)] == 0;
    }
    int j = 0;
    int entered = -1;
    double laneStart = 0, laneWidth = 1, laneScale = 16;
    // Entry i lies at i x span / m from the extent's left edge (thread 0's
    // lane starts there), so that the table and the dents line up: the
    // group of entry i is i x groupsInExtent / m.
    const double step = span / m;
    for (int i = 0; i < m; ++i) {
        // x only grows, so the nearest thread is found by moving j forward and never back; at
        // equal distance the earlier thread keeps the entry.
        const double x = double(i) * step;
        while (j + 1 <= E && std::fabs(x - centre[size_t(j + 2)]) < std::fabs(x - centre[size_t(j + 1)])) ++j;
        const int k = j + 1;
        if (j != entered) {
            entered = j;
            const double dist = centre[size_t(k + 1)] - centre[size_t(k)];
            // Four times the thickness over the distance to the next thread: a yarn exactly as
            // wide as that distance gives 40, and thickness 2 at distance 0.125 gives 64. Threads
            // with no distance between them get 255.
            const double v = dist > 0 ? std::trunc(4.0 * yarnSimThickness(colour[size_t(k)]) / dist) : 255.0;
            tab.threadThicknessByte[size_t(j)] = uint8_t(std::isfinite(v) ? std::clamp(v, 0.0, 255.0) : 255.0);
            // A lane runs from the midpoint with the previous thread to the midpoint with the
            // next, whatever the yarn's thickness, and is divided into 16 steps.
            laneStart = (centre[size_t(k - 1)] + centre[size_t(k)]) / 2;
            laneWidth = (centre[size_t(k)] + centre[size_t(k + 1)]) / 2 - laneStart;
            laneScale = laneWidth > 0 ? 16.0 / laneWidth : 0.0;
        }
        uint32_t e = uint32_t(j) & 0xFFFF;
        // Colour 49 and empty dents set the no-yarn bit and leave the body at 0. The dent comes
        // from the entry's place, not its nearest thread, as an empty dent has none: with 8192
        // entries and 200 groups, entry 4096 lies in group 100.
        if (colour[size_t(k)] == 49) {
            e |= 1u << 23;
        } else if (emptyDent && emptyGroup[size_t((int64_t(i) * r.groupsInExtent / m) % pc)]) {
            e |= 1u << 23;
        } else {
            e |= bodyPos(k, x) << 24;
        }
        const int lanePos = laneWidth > 0 ? int((x - laneStart) * laneScale) : 0;
        e |= uint32_t(std::clamp(lanePos, 0, 15)) << 28;
        tab.threadEntry[size_t(i)] = e;
        // The neighbours' bodies are stored even where the entry itself has no yarn, since a thick
        // yarn can reach beyond its own lane.
        tab.threadOverlap[size_t(i)] = bodyPos(k + 1, x) << 4 | bodyPos(k - 1, x);
    }
    if (viewThreadOffset > 0) {
        int i = 0;
        // Thread 0 has no thread before it in the offset view: the last
        // thread's body, wrapped round, no longer reaches into it.
        while (i < m && (tab.threadEntry[size_t(i)] & 0xFFFF) == 0) {
            tab.threadOverlap[size_t(i)] &= ~0xFu;
            ++i;
        }
        // The tables move right by 1/1024 of their length, 8 entries for 8192, and the entries
        // pushed past the end are lost. Source and target overlap, so the copy has to run from the
        // back.
        const int shift = m / 1024;
        std::move_backward(tab.threadEntry.begin(), tab.threadEntry.end() - shift, tab.threadEntry.end());
        std::move_backward(tab.threadOverlap.begin(), tab.threadOverlap.end() - shift, tab.threadOverlap.end());
        for (int k = 0; k < shift; ++k) {
            tab.threadEntry[size_t(k)] = 1u << 23;
            tab.threadOverlap[size_t(k)] = 0;
        }
        // Threads from this number on are blanked, walking in from the right edge: 100 threads
        // with an offset of 3 lose threads 94 and up.
        const int limit = E - 2 * viewThreadOffset;
        for (int k = m - 1; k >= 0 && int(tab.threadEntry[size_t(k)] & 0xFFFF) >= limit; --k) {
            tab.threadEntry[size_t(k)] = 1u << 23;
            tab.threadOverlap[size_t(k)] = 0;
        }
    }
    // Set only once the tables are complete; the early returns leave the flag as it was.
    threadTablesRebuilt = 1;
}
