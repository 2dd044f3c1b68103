// RGB designs: every weave of the assignment, with each shift of the warp
// and weft colour repeats and optionally in reinforced variants, gets the
// colour it makes with the thread colours; each output cell (one warp repeat
// by one weft repeat) takes the combination nearest to the design there,
// directly or through Floyd-Steinberg dithering. Type 7 instead reduces the
// design to weft colours by dithering.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/weave_panel.h"
#include "fabric/fabric_state.h"
#include "qload_colour.h"
#include "shell/config.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "qbase/openfile.h"

// Matches the colours of an RGB design with weaves and writes the resulting weave to weaveState.
// convertRgbDesign prepares the yarn flags, lets makeWeaveCombinations fill the shared
// weaveCombinations table, chooses one entry for each output cell and copies the weave bits of
// that entry. Entries name their weave by slot number, so the slots of reinforced variants must
// live until the fill and the shifted copies are done; releaseReinforcedWeaves frees them
// afterwards. The RGB design can be set aside in kept and put back by restoreRgbDesign, while
// ditherRgbDesignToColors is a separate path that makes no combinations.
WeaveCombination *weaveCombinations = nullptr;
int combinationCount = 0;
int baseWeaveCount = 0;
// The next slot to try for a reinforced variant. It starts at the number of base weaves, moves
// only upwards during a conversion and is set back by releaseReinforcedWeaves.
int reinforcedSlotCounter = 0;
// A set flag gives a thread four times the weight of an unset one in combinationColor. The flags
// also decide which selectReinforceRows method runs, so prepareYarnFlags has to come before both.
uint8_t warpYarnFlags[kYarnFlagCount], weftYarnFlags[kYarnFlagCount];
std::string combinationLabelText;
int reinforcedSlotOverflows = 0;
DesignDriverHooks designDriverHooks;

namespace {

// The size of the colour arrays in combinationColor. convertRgbDesign turns down colour repeats of
// this length or more, so 10 threads is the longest repeat it converts.
constexpr int kMaxPattern = 11;
constexpr int kRgbConversionLabel = 273;
constexpr int kColoursLabel = 71;

// The design is moved in and out, not copied, so the pixels have one owner at a time. The present
// flag tells a held design from an empty holder.
struct KeptDesign {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, bytesPerRow = 0, colours = 0;
    bool present = false;
} kept;

// Whether no more variants may be made in this conversion (slots ran out).
bool slotsExhausted = false;
// The slots that hold reinforced variants, released after the conversion.
std::vector<int> reinforcedSlotsMade;

// A slot counts as filled only with bits and two positive sizes. The same test counts the base
// weaves and finds free slots for variants.
bool hasWeaveRgbConversion(int slot) {
    const WeaveEntry &e = jacquardAssignment.weaveEntries[slot];
    return e.matrix.bits && e.matrix.width > 0 && e.matrix.height > 0;
}

// Gives an empty text when the link or the message is missing, so the label can be formatted with
// %s without meeting a null pointer.
const char *messageText(int n) {
    const char *t = jacquardLinks.messageText ? jacquardLinks.messageText(n) : nullptr;
    return t ? t : "";
}

// The length of the warp colour repeat, which is also the width of an output cell in ends;
// weftLength gives its height in picks.
int warpLength() { return patternRecords[0].threadCount; }
int weftLength() { return patternRecords[1].threadCount; }

// The screen colour of a thread colour code (0..49); grey without a table.
void threadColor(int code, int rgb[3]) {
    if (ThreadColorTable && code >= 0 && code < kThreadColors) {
        const ColorEntry &c = ThreadColorTable[code];
        rgb[0] = c.screenR;
        rgb[1] = c.screenG;
        rgb[2] = c.screenB;
    } else {
        rgb[0] = rgb[1] = rgb[2] = 128;
    }
}

int warpCode(int end) {
    const PatternRecord &r = patternRecords[0];
    // The position wraps round the repeat. A sequence shorter than its thread count is not read at
    // all and yields code 0, the first warp code.
    return r.threadCount > 0 && int(r.sequence.size()) >= r.threadCount ? r.sequence[size_t(end % r.threadCount)] : 0;
}
int weftCode(int pick) {
    const PatternRecord &r = patternRecords[1];
    // As for the warp, but the fallback is 25, because weft codes start there.
    return r.threadCount > 0 && int(r.sequence.size()) >= r.threadCount ? r.sequence[size_t(pick % r.threadCount)]
                                                                          : 25;
}

// Codes outside the yarn table count as diameter 0 instead of reading past it.
float yarnSize(int code) { return code >= 0 && code < kYarnRecords ? yarnTable[code].diameter : 0.f; }

bool allSet(const uint8_t *flags, int n) {
    for (int i = 0; i < n; ++i)
        if (!flags[i]) return false;
    return true;
}

// Fails when the table is full. makeWeaveCombinations then returns 0 and the whole conversion is
// given up.
bool appendCombination(const WeaveCombination &c) {
    if (combinationCount >= kCombinationLimit) return false;
    weaveCombinations[combinationCount++] = c;
    return true;
}

// The colour of a weave with a warp and a weft shift over the marked threads.
void combinationColor(const BitMatrix &m, const std::vector<uint8_t> &ends, const std::vector<uint8_t> &picks,
                      int warpShift, int weftShift, uint8_t out[3]) {
    // Kept within 1 to 99 so that neither warp nor weft loses its whole weight; the total is then
    // zero only when no crossing is marked.
    const int ratio = std::clamp(conversionSettings.warpWeftColorRatio, 1, 99);
    const int d = std::max(1, warpLength()), e = std::max(1, weftLength());
    int warpRgb[kMaxPattern][3], weftRgb[kMaxPattern][3];
    for (int i = 0; i < d && i < kMaxPattern; ++i) threadColor(warpCode(i), warpRgb[i]);
    for (int i = 0; i < e && i < kMaxPattern; ++i) threadColor(weftCode(i), weftRgb[i]);
    int64_t sum[3] = {0, 0, 0}, weight = 0;
    for (int y = 0; y < m.height; ++y) {
        if (!picks[size_t(y)]) continue;
        for (int x = 0; x < m.width; ++x) {
            if (!ends[size_t(x)]) continue;
            int w;
            const int *rgb;
            // A raised point shows the warp colour, a lowered one the weft colour. With a ratio of
            // 60, a raised point weighs 240 on a flagged end and 60 on an unflagged one; a lowered
            // point weighs 160 or 40.
            if (getMatrixBit(&m, x, y)) {
                const int end = (x + warpShift) % d;
                w = ratio * (warpYarnFlags[(x + warpShift) % kYarnFlagCount] ? 4 : 1);
                rgb = warpRgb[end];
            } else {
                const int pick = (y + weftShift) % e;
                w = (100 - ratio) * (weftYarnFlags[(y + weftShift) % kYarnFlagCount] ? 4 : 1);
                rgb = weftRgb[pick];
            }
            for (int c = 0; c < 3; ++c) sum[c] += int64_t(rgb[c]) * w;
            weight += w;
        }
    }
    // The weighted mean, rounded to the nearest whole number by adding 0.5. Without any marked
    // crossing the colour is black instead of a division by zero.
    for (int c = 0; c < 3; ++c) out[c] = weight ? uint8_t(std::min<int64_t>(255, int64_t(double(sum[c]) / weight + 0.5))) : 0;
}

// Counts the raised points of each pick and each end. The end mask limits what counts towards a
// pick and the pick mask what counts towards an end; a null mask lets everything count.
void countLines(const BitMatrix &m, const std::vector<uint8_t> *endMask, const std::vector<uint8_t> *pickMask,
                std::vector<int> &rows, std::vector<int> &cols) {
    rows.assign(size_t(m.height), 0);
    cols.assign(size_t(m.width), 0);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            if (!getMatrixBit(&m, x, y)) continue;
            if (!endMask || (*endMask)[size_t(x)]) ++rows[size_t(y)];
            if (!pickMask || (*pickMask)[size_t(y)]) ++cols[size_t(x)];
        }
}

// An empty selection would leave no crossing to take a colour from, so it is turned into a full
// one. The selection methods rely on this after steps that may clear every mark.
void markAllWhenNone(std::vector<uint8_t> &marks) {
    if (std::find(marks.begin(), marks.end(), 1) == marks.end()) std::fill(marks.begin(), marks.end(), 1);
}

int marked(const std::vector<uint8_t> &marks) { return int(std::count(marks.begin(), marks.end(), 1)); }

}  // namespace

// ---- yarn flags --------------------------------------------------------------------

void checkUniformYarnSizes() {
    // Compares the diameters of the colours in use on each side with the side's first colour, code
    // 0 or 25, within 0.1 percent. With 0.300 as reference, 0.3002 still counts as equal and 0.301
    // does not. The result in shadeShift lets makeWeaveCombinations try the colour shifts of that
    // side and prepareYarnFlags set all its flags.
    for (int side = 0; side < 2; ++side) {
        const int first = side * 25;
        const float s0 = yarnSize(first);
        int uniform = 1;
        for (int c = 1; c < 25; ++c) {
            if (patternRecords[side].colorThreadCounts[c] <= 0) continue;
            const float s = yarnSize(first + c);
            if (std::fabs(s - s0) > 0.001f * std::fabs(s0)) uniform = 0;
        }
        conversionSettings.shadeShift[side] = uniform;
    }
}

// Marks the threads that are not clearly thinner than the first thread of their repeat, each side
// on its own.
void prepareYarnFlags() {
    for (int side = 0; side < 2; ++side) {
        uint8_t *flags = side == 0 ? warpYarnFlags : weftYarnFlags;
        const int n = side == 0 ? warpLength() : weftLength();
        // With uniform yarns or no pattern, all flags are set. The threads then weigh alike, and
        // for an empty pattern the modulo by n further down is never reached.
        if (conversionSettings.shadeShift[side] || n <= 0) {
            std::fill(flags, flags + kYarnFlagCount, 1);
            continue;
        }
        const float first = yarnSize(side == 0 ? warpCode(0) : weftCode(0));
        for (int i = 0; i < kYarnFlagCount; ++i) {
            if (i < n) {
                const float s = yarnSize(side == 0 ? warpCode(i) : weftCode(i));
                // A first diameter of 0.30 flags a thread of 0.26, as 1.2 times 0.26 is 0.312, but
                // not one of 0.24, which gives 0.288. Thicker threads are flagged too.
                flags[i] = first <= 1.2f * s ? 1 : 0;
            } else {
                // Past the repeat the flag is copied from i % n, which is below i and therefore
                // already set.
                flags[i] = flags[i % n];
            }
        }
    }
}

// ---- reinforcement marks -----------------------------------------------------------

void selectReinforceRowsPlain(const BitMatrix &m, std::vector<uint8_t> &ends, std::vector<uint8_t> &picks) {
    // Marks the ends with many raised points and the picks with few, each judged over the whole
    // weave. The weave must have at least one end and one pick, because the extremes are read from
    // the counts without a test.
    std::vector<int> r, c;
    countLines(m, nullptr, nullptr, r, c);
    const int cmax = *std::max_element(c.begin(), c.end());
    const int rmin = *std::min_element(r.begin(), r.end());
    // On 8 picks with a highest count of 6, the limit is the smaller of 4 and int(4.8), so ends
    // with 4 or more raised points are marked.
    const int endLimit = std::min(2 * cmax / 3, int(0.6 * m.height));
    // On 8 ends with a lowest count of 2, the limit is the larger of 3 and int(3.2), so picks with
    // 3 or fewer raised points are marked.
    const int pickLimit = std::max(3 * rmin / 2, int(0.4 * m.width));
    ends.assign(size_t(m.width), 0);
    picks.assign(size_t(m.height), 0);
    for (int x = 0; x < m.width; ++x) ends[size_t(x)] = c[size_t(x)] >= endLimit;
    for (int y = 0; y < m.height; ++y) picks[size_t(y)] = r[size_t(y)] <= pickLimit;
    markAllWhenNone(ends);
    markAllWhenNone(picks);
}

// Used when the weft flags differ. The picks are chosen first, and the ends are then judged only
// by their raised points on those picks, so the order of the two halves matters.
void selectReinforceRowsWeft(const BitMatrix &m, std::vector<uint8_t> &ends, std::vector<uint8_t> &picks) {
    std::vector<int> r, c;
    countLines(m, nullptr, nullptr, r, c);
    const int W = m.width, H = m.height;
    const int rmin = *std::min_element(r.begin(), r.end()), rmax = *std::max_element(r.begin(), r.end());
    const int cmin = *std::min_element(c.begin(), c.end());
    picks.assign(size_t(H), 0);
    const int pickLimit = std::max(3 * rmin / 2, int(0.5 * W));
    for (int y = 0; y < H; ++y) picks[size_t(y)] = r[size_t(y)] <= pickLimit;
    // When the limit let every pick through, it separated nothing, so the picks near the highest
    // count are dropped. With a highest count of 4 the bound is 20 / 6 = 3.
    if (marked(picks) == H)
        for (int y = 0; y < H; ++y)
            if (r[size_t(y)] >= 5 * rmax / 6) picks[size_t(y)] = 0;
    const int sharing = int(std::count(c.begin(), c.end(), cmin));
    // A third of the picks or fewer is taken as too small a choice, unless two thirds of the ends
    // or more share the lowest count. Every pick below the highest count is marked instead.
    if (marked(picks) * 3 <= H && sharing < 2 * W / 3)
        for (int y = 0; y < H; ++y) picks[size_t(y)] = r[size_t(y)] < rmax;
    // If all picks have the same count, the steps above may have cleared every mark; this brings
    // them all back.
    markAllWhenNone(picks);
    // Recounts the ends over the marked picks only; the limits below refer to these new counts.
    countLines(m, nullptr, &picks, r, c);
    const int cmax2 = *std::max_element(c.begin(), c.end()), cmin2 = *std::min_element(c.begin(), c.end());
    const int endLimit = std::min(2 * cmax2 / 3, int(0.25 * marked(picks)));
    ends.assign(size_t(W), 0);
    for (int x = 0; x < W; ++x) ends[size_t(x)] = c[size_t(x)] >= endLimit;
    // If all ends passed, those with the lowest count are dropped. Equal counts would drop them
    // all, which markAllWhenNone then undoes.
    if (marked(ends) == W)
        for (int x = 0; x < W; ++x)
            if (c[size_t(x)] <= cmin2) ends[size_t(x)] = 0;
    markAllWhenNone(ends);
}

// The counterpart for differing warp flags: the ends are chosen first over all picks, then the
// picks by their raised points on the marked ends.
void selectReinforceRowsWarp(const BitMatrix &m, std::vector<uint8_t> &ends, std::vector<uint8_t> &picks) {
    std::vector<int> r, c;
    countLines(m, nullptr, nullptr, r, c);
    const int W = m.width, H = m.height;
    const int cmax = *std::max_element(c.begin(), c.end()), cmin = *std::min_element(c.begin(), c.end());
    ends.assign(size_t(W), 0);
    const int endLimit = std::min(2 * cmax / 3, int(0.5 * H));
    for (int x = 0; x < W; ++x) ends[size_t(x)] = c[size_t(x)] >= endLimit;
    // When every end passed, those within a fifth of the lowest count are dropped: with a lowest
    // count of 5, ends with 5 or 6 raised points lose their mark.
    if (marked(ends) == W)
        for (int x = 0; x < W; ++x)
            if (c[size_t(x)] <= 6 * cmin / 5) ends[size_t(x)] = 0;
    markAllWhenNone(ends);
    // From here a pick's count covers the marked ends only, so its limit is also taken from the
    // number of marked ends, not from the weave's width.
    countLines(m, &ends, nullptr, r, c);
    const int rmin2 = *std::min_element(r.begin(), r.end()), rmax2 = *std::max_element(r.begin(), r.end());
    const int pickLimit = std::max(3 * rmin2 / 2, int(0.75 * marked(ends)));
    picks.assign(size_t(H), 0);
    for (int y = 0; y < H; ++y) picks[size_t(y)] = r[size_t(y)] <= pickLimit;
    if (marked(picks) == H)
        for (int y = 0; y < H; ++y)
            if (r[size_t(y)] == rmax2) picks[size_t(y)] = 0;
    markAllWhenNone(picks);
}

// Chooses the method by the yarn flags and returns which one ran: 1 for weft, 2 for warp, 0 for
// plain. The weft is tested first, so it decides when both sides have unset flags.
int selectReinforceRows(const BitMatrix &m, std::vector<uint8_t> &ends, std::vector<uint8_t> &picks) {
    // The repeat lengths are held within the flag arrays, so allSet cannot read past them.
    const int d = std::clamp(warpLength(), 1, kYarnFlagCount), e = std::clamp(weftLength(), 1, kYarnFlagCount);
    if (!allSet(weftYarnFlags, e)) {
        selectReinforceRowsWeft(m, ends, picks);
        return 1;
    }
    if (!allSet(warpYarnFlags, d)) {
        selectReinforceRowsWarp(m, ends, picks);
        return 2;
    }
    selectReinforceRowsPlain(m, ends, picks);
    return 0;
}

// ---- combinations ------------------------------------------------------------------

namespace {

// Weaves of 500 ends or picks and more make no combinations.
bool tooLargeForCombinations(const BitMatrix &m) { return m.width >= 500 || m.height >= 500; }

}  // namespace

// Adds the colour entries of one weave to the table. With store set it also tries the allowed
// shifts and variants; without it a single unshifted entry is made and no slot is touched. It
// returns 0 on failure and 1 otherwise, including for a weave too large to make entries, so
// callers must not take 1 as proof of an entry.
int makeWeaveCombinations(int slot, int store) {
    if (!weaveCombinations || slot < 0 || slot >= kAssignmentSlots || !hasWeaveRgbConversion(slot)) return 0;
    JacquardAssignment &ja = jacquardAssignment;
    const BitMatrix &m0 = ja.weaveEntries[slot].matrix;
    if (m0.width <= 0 || m0.height <= 0) return 0;
    if (tooLargeForCombinations(m0)) return 1;
    const int d = warpLength(), e = weftLength();
    if (d <= 0 || e <= 0) return 0;
    std::vector<uint8_t> ends, picks;
    // The marks are taken once from the base weave and used for its variants too, so raising
    // points does not change which threads count.
    selectReinforceRows(m0, ends, picks);
    const int me = marked(ends), mp = marked(picks);
    bool reinforce = conversionSettings.shadeReinforce && store;
    // Variants are made only when each marked pick has exactly one raised marked end and each
    // marked end is raised on at least one marked pick.
    if (reinforce) {
        for (int y = 0; y < m0.height && reinforce; ++y) {
            if (!picks[size_t(y)]) continue;
            int n = 0;
            for (int x = 0; x < m0.width; ++x) n += ends[size_t(x)] && getMatrixBit(&m0, x, y);
            if (n != 1) reinforce = false;
        }
        for (int x = 0; x < m0.width && reinforce; ++x) {
            if (!ends[size_t(x)]) continue;
            int n = 0;
            for (int y = 0; y < m0.height; ++y) n += picks[size_t(y)] && getMatrixBit(&m0, x, y);
            if (n < 1) reinforce = false;
        }
    }
    // Each marked pick starts with one raised marked end and gains me - 2 more, so one stays down.
    // With 5 marked ends and 5 marked picks that makes 15 variants, ending at 4 raised ends of 5.
    const int variants = reinforce ? std::max(0, (me - 2) * mp) : 0;
    // A side is shifted through its whole repeat only when shadeShift allows it. With repeats of 4
    // ends and 3 picks, each variant gives 12 entries.
    const int weftShifts = store && conversionSettings.shadeShift[1] ? e : 1;
    const int warpShifts = store && conversionSettings.shadeShift[0] ? d : 1;
    std::vector<int> markedPicks, markedEnds;
    for (int y = 0; y < m0.height; ++y)
        if (picks[size_t(y)]) markedPicks.push_back(y);
    for (int x = 0; x < m0.width; ++x)
        if (ends[size_t(x)]) markedEnds.push_back(x);
    // The last raised marked end of each marked pick.
    std::vector<int> lastRaised(size_t(m0.height), -1);
    for (int y : markedPicks)
        for (int x : markedEnds)
            if (getMatrixBit(&m0, x, y)) lastRaised[size_t(y)] = x;
    // Each variant is copied from the one before it, not from the base weave, so the added points
    // pile up from variant to variant.
    int source = slot;
    int nextPick = 0;
    for (int v = 0; v <= variants; ++v) {
        const BitMatrix &m = ja.weaveEntries[source].matrix;
        for (int sf = 0; sf < weftShifts; ++sf)
            for (int sw = 0; sw < warpShifts; ++sw) {
                WeaveCombination c{};
                combinationColor(m, ends, picks, sw, sf, c.rgb);
                c.warpShift = uint8_t(sw);
                c.weftShift = uint8_t(sf);
                c.slot = uint16_t(source);
                // The plain entry of a base weave goes to the place reserved at its slot number.
                // All others are appended, including the single entry made for
                // reinforcedWeaveColor, which sets the base count to 0.
                if (v == 0 && sw == 0 && sf == 0 && slot < baseWeaveCount) weaveCombinations[slot] = c;
                else if (!appendCombination(c)) return 0;
            }
        // The last variant needs no successor. Once the slots have run out, later weaves still get
        // their shifts but no variants.
        if (v == variants || slotsExhausted) break;
        // The next variant: one more point raised in the next marked pick.
        // A slot past the counted weaves that holds a weave of its own (after
        // an empty slot, or on a weft page) is passed over, not overwritten.
        while (reinforcedSlotCounter <= kLastReinforcedSlot && hasWeaveRgbConversion(reinforcedSlotCounter)) ++reinforcedSlotCounter;
        // Running out of slots is not a failure: the entries made so far stay in use. The flag
        // keeps the beep and the message to one for each conversion.
        if (reinforcedSlotCounter > kLastReinforcedSlot) {
            beep();
            std::printf("too many reinforced weaves\n");
            std::fflush(stdout);
            ++reinforcedSlotOverflows;
            slotsExhausted = true;
            break;
        }
        const int target = reinforcedSlotCounter++;
        // Noted before the copy is made, so a slot whose copy fails is released as well.
        reinforcedSlotsMade.push_back(target);
        copyWeaveEntry(&ja.weaveEntries[source], &ja.weaveEntries[target]);
        BitMatrix &t = ja.weaveEntries[target].matrix;
        if (!t.bits) return 0;
        if (!markedPicks.empty() && !markedEnds.empty()) {
            // The marked picks take turns, so the added points spread evenly over the weave before
            // any pick gets a second one.
            const int y = markedPicks[size_t(nextPick++ % int(markedPicks.size()))];
            const int n = int(markedEnds.size());
            // The search starts just after the point raised last in this pick and wraps round.
            // With marked ends 0 to 4 and end 2 raised last, the next points go to 3, then 4, then
            // 0, which lengthens the float at one side.
            int at = int(std::find(markedEnds.begin(), markedEnds.end(), lastRaised[size_t(y)]) - markedEnds.begin());
            // If no last raised end is found, the place before the first marked end is taken, so
            // the search begins at the start of the list.
            if (at >= n) at = n - 1;
            for (int k = 1; k <= n; ++k) {
                const int x = markedEnds[size_t((at + k) % n)];
                if (!getMatrixBit(&t, x, y)) {
                    setMatrixBit(&t, x, y, 1);
                    lastRaised[size_t(y)] = x;
                    break;
                }
            }
        }
        source = target;
    }
    return 1;
}

// The colour of a slot's weave as the RGB conversion computes it (the
// combination without shifts or reinforcement), its two working offsets set to
// 0 first. Without thread colour patterns the conversion gives no colour: the
// first warp and weft colours are then mixed by the share of raised points.
bool reinforcedWeaveColor(int slot, uint8_t *rgb) {
    if (slot < 0 || slot >= kAssignmentSlots || !jacquardAssignment.weaveEntries[slot].matrix.bits) return false;
    // Worked out in a table of its own: the last conversion's table, counts
    // and reinforced-slot state stay as it left them (the panel redraws
    // these colours at any time, after a conversion too).
    static WeaveCombination *scratch = nullptr;
    // Allocated at the first call and kept for later ones. If the allocation fails, the simple mix
    // below is used and the next call tries again.
    if (!scratch) scratch = static_cast<WeaveCombination *>(std::calloc(kCombinationTableSize, sizeof(WeaveCombination)));
    if (scratch) {
        WeaveCombination *const table = weaveCombinations;
        const int count = combinationCount, base = baseWeaveCount;
        weaveCombinations = scratch;
        // A base count of 0 sends the entry through appendCombination to place 0 of the scratch
        // table, whatever the slot number.
        baseWeaveCount = 0;
        combinationCount = 0;
        // The count has to be tested too, because a weave too large for combinations returns 1
        // without adding an entry.
        const bool made = makeWeaveCombinations(slot, 0) && combinationCount > 0;
        if (made) std::memcpy(rgb, scratch[0].rgb, 3);
        // The shared table and counts are put back before either way out, whether or not a colour
        // was made.
        weaveCombinations = table;
        combinationCount = count;
        baseWeaveCount = base;
        if (made) return true;
    }
    if (!ThreadColorTable) return false;
    const BitMatrix &m = jacquardAssignment.weaveEntries[slot].matrix;
    // With 8 of 32 points raised, a warp value of 200 and a weft value of 100, the result is (1600
    // + 2400) / 32 = 125.
    long up = 0;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) up += getMatrixBit(&m, x, y);
    const long all = std::max<long>(1, long(m.width) * m.height);
    const ColorEntry &w = ThreadColorTable[0], &f = ThreadColorTable[25];
    rgb[0] = uint8_t((w.screenR * up + f.screenR * (all - up)) / all);
    rgb[1] = uint8_t((w.screenG * up + f.screenG * (all - up)) / all);
    rgb[2] = uint8_t((w.screenB * up + f.screenB * (all - up)) / all);
    return true;
}

int countBaseWeaves() {
    // Starts from the last known count, steps down over empty slots at its end, then up over
    // filled ones that follow. A count of 5 with slots 0 to 6 filled becomes 7. The result is
    // stored, so later callers see the same count.
    int W = std::clamp(baseWeaveCount, 0, kMaxBaseWeaves);
    while (W > 0 && !hasWeaveRgbConversion(W - 1)) --W;
    while (W < kMaxBaseWeaves && hasWeaveRgbConversion(W)) ++W;
    baseWeaveCount = W;
    return W;
}

// Frees the variants and makes their slots available to the next conversion. Table entries that
// name these slots have no weave behind them afterwards, so nothing may read weave bits through
// them.
void releaseReinforcedWeaves() {
    for (int s : reinforcedSlotsMade)
        if (s >= 0 && s < kAssignmentSlots) freeWeaveEntry(&jacquardAssignment.weaveEntries[s]);
    reinforcedSlotsMade.clear();
    reinforcedSlotCounter = baseWeaveCount;
    slotsExhausted = false;
}

// ---- the noise matrix --------------------------------------------------------------

std::string noiseMatrixPath() { return commonDir + "/matrix"; }

// Builds a 256 x 256 table of noise values from the order in which the file lists the cells. The
// caller provides 65536 bytes; a missing or short file returns false and leaves them untouched.
bool loadNoiseMatrix(int h, uint8_t *noise) {
    const std::string path = noiseMatrixPath();
    std::vector<uint8_t> bytes(kNoiseMatrixBytes);
    FILE *f = qbase::fopenRegularFile(path, "rb");
    const bool ok = f && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f) std::fclose(f);
    if (!ok) {
        std::printf("open %s failed!\n", path.c_str());
        std::fflush(stdout);
        return false;
    }
    std::memset(noise, 0, 65536);
    for (int i = 0; i < 65536; ++i) {
        const int x = bytes[size_t(i)], y = bytes[65536 + size_t(i)];
        // The place i in the file sets the value, so the values are spread evenly from 0 to 2h -
        // 1. With h = 10 the first cell gets 0 and the last 1310700 / 65536 = 19. The modulo keeps
        // a larger h within a byte.
        noise[y * 256 + x] = uint8_t((int64_t(i) * 2 * h % 16777216) / 65536);
    }
    return true;
}

// ---- keeping the RGB design --------------------------------------------------------

void keepRgbDesign() {
    DesignImage &im = designImage;
    // After the move designImage has no pixels but still its old sizes, so the caller must supply
    // a new image, as convertRgbDesign does.
    kept.pixels = std::move(im.pixels);
    im.pixels.clear();
    kept.width = im.width;
    kept.height = im.height;
    kept.bytesPerRow = im.bytesPerRow;
    kept.colours = im.designColorCount;
    kept.present = true;
}

bool hasKeptRgbDesign() { return kept.present; }

// Puts the kept design back and does nothing when none is held. The image type is set to 2
// directly, because only RGB designs are kept.
void restoreRgbDesign() {
    if (!kept.present) return;
    DesignImage &im = designImage;
    im.pixels = std::move(kept.pixels);
    im.width = kept.width;
    im.height = kept.height;
    im.bytesPerRow = kept.bytesPerRow;
    im.designColorCount = kept.colours;
    im.imageType = 2;
    // Emptied before the redraw and the commands below, so hasKeptRgbDesign already answers false
    // while they run.
    kept = KeptDesign{};
    redrawJacquardImage();
    if (designDriverHooks.updateTitle) designDriverHooks.updateTitle();
    // Back to the shaded conversion through the window's command 4 (the
    // controls rebuilt for the RGB design), the type menu following; the
    // size fields show the sizes the command reads back.
    if (designDriverHooks.showSizeFields) designDriverHooks.showSizeFields();
    convertImageCommand("4");
    showConversionModeMenu(4);
    if (designDriverHooks.refreshPanels) designDriverHooks.refreshPanels();
}

// Drops the kept design; restoreRgbDesign has nothing to put back after this.
void freeConversionBuffer() {
    ++jacquardServiceCalls.freeConversionBuffer;
    kept = KeptDesign{};
}

// ---- type 7 on an RGB design -------------------------------------------------------

int ditherRgbDesignToColors() {
    // Replaces the RGB design with an indexed one of one pixel for each end and wanted pick. Until
    // the dithering is done nothing in the design is changed, so the early returns leave it as it
    // was.
    DesignImage &im = designImage;
    if (im.imageType != 2 || im.pixels.empty()) return 0;
    const int E = conversionEnds(), P = conversionPicksWanted();
    std::vector<uint8_t> palette;
    const PatternRecord &warp = patternRecords[0], &weft = patternRecords[1];
    const int n = weft.colorsInUse;
    // The weft thread colours serve as palette only when the warp has a single section and the
    // weft has several threads, each with a colour of its own. In other cases the fixed palette of
    // eight colours is used.
    if (warp.sectionCount == 1 && n > 1 && n == weft.threadCount) {
        for (int i = 0; i < n; ++i) {
            int rgb[3];
            threadColor(25 + i, rgb);
            palette.insert(palette.end(), {uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])});
        }
    } else {
        palette = {0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 255, 255, 255, 255};
    }
    const int colours = int(palette.size() / 3);
    std::vector<uint8_t> index;
    try {
        index.assign(size_t(E) * size_t(P), 0);
    } catch (const std::bad_alloc &) {
        showJacquardMessage(kJacquardOutOfMemory);
        return 0;
    }
    colorQuantizeDitherFS(im.pixels.data(), im.bytesPerRow, index.data(), E, im.width, im.height, E, P,
                          palette.data(), colours, 16, 2);
    std::fill(std::begin(im.useCounts), std::end(im.useCounts), 0);
    // The image bytes are palette indexes, so one pass over them gives the use count of each
    // colour.
    for (uint8_t v : index) ++im.useCounts[v];
    for (int i = 0; i < colours && DesignPalette; ++i) {
        ColorEntry &c = DesignPalette[i];
        c.screenR = c.printR = palette[size_t(i) * 3];
        c.screenG = c.printG = palette[size_t(i) * 3 + 1];
        c.screenB = c.printB = palette[size_t(i) * 3 + 2];
    }
    // The old pixels may be replaced only now, as the dithering above reads from them.
    im.pixels = std::move(index);
    im.width = im.bytesPerRow = E;
    im.height = P;
    im.imageType = 1;
    findDesignRepeat(colours > 7 ? 1 : 2);
    updateImageColorPixel(-1);
    redrawJacquardImage();
    if (designDriverHooks.updateTitle) designDriverHooks.updateTitle();
    if (designDriverHooks.refreshPanels) designDriverHooks.refreshPanels();
    return 1;
}

// ---- the RGB conversion ------------------------------------------------------------

int rgbNoiseAmplitude(int type, int noise) {
    // For type 4 the setting is the amplitude itself; for other types it doubles with every full
    // ten, so 35 gives 1 << 3 = 8.
    if (noise <= 0) return 0;
    return type == 4 ? noise : 1 << (noise / 10);
}

// Returns 1 when the weave was made and 0 otherwise. With keepForUndo the RGB design is set aside
// and replaced by an image of one pixel for each cell; without it the design pixels stay.
int convertRgbDesign(int keepForUndo) {
    DesignImage &im = designImage;
    ConversionSettings &cs = conversionSettings;
    JacquardAssignment &ja = jacquardAssignment;
    if (im.imageType != 2 || im.pixels.empty() || !xExpansionTable || !yExpansionTable) return 0;
    const int type = cs.conversionType;
    const int noise = std::clamp(cs.shadeNoise, 0, 99);
    const int h = rgbNoiseAmplitude(type, noise);
    std::vector<uint8_t> noiseTable;
    // Loaded before any combination is made, so an unreadable noise file ends the conversion with
    // weave and design unchanged.
    if (type == 4) {
        noiseTable.assign(65536, 0);
        if (!loadNoiseMatrix(h, noiseTable.data())) return 0;
    }
    const int W = countBaseWeaves();
    const int d = warpLength(), e = weftLength();
    if (W <= 0 || d <= 0 || e <= 0 || d >= kMaxPattern || e >= kMaxPattern) return 0;
    for (int s = 0; s < W; ++s) {
        const BitMatrix &m = ja.weaveEntries[s].matrix;
        if (m.width <= 1 || m.height <= 1) return 0;
    }
    // Allocated once and kept after the conversion, so later calls reuse it.
    if (!weaveCombinations) {
        weaveCombinations = static_cast<WeaveCombination *>(std::calloc(kCombinationTableSize, sizeof(WeaveCombination)));
        if (!weaveCombinations) {
            showJacquardMessage(kJacquardOutOfMemory);
            return 0;
        }
    }
    // Must come before makeWeaveCombinations, which reads the flags for both the reinforcement
    // marks and the colour weights.
    prepareYarnFlags();
    // The first W table entries are reserved for the base weaves, so appending starts behind them.
    // Variants likewise start at slot W.
    combinationCount = W;
    reinforcedSlotCounter = W;
    slotsExhausted = false;
    for (int s = 0; s < W; ++s)
        if (!makeWeaveCombinations(s, 1)) {
            releaseReinforcedWeaves();
            return 0;
        }
    // A weave that made no combinations leaves no entry: the entries after
    // its own close up.
    int ownEntries = W;
    // Runs from the last weave down, so closing a gap does not move the entries of the weaves
    // still to be tested.
    for (int s = W - 1; s >= 0; --s) {
        if (!tooLargeForCombinations(ja.weaveEntries[s].matrix)) continue;
        std::memmove(&weaveCombinations[s], &weaveCombinations[s + 1],
                     size_t(combinationCount - s - 1) * sizeof(WeaveCombination));
        --combinationCount;
        --ownEntries;
    }
    if (combinationCount <= 0) {
        releaseReinforcedWeaves();
        return 0;
    }
    // Equal colours among the combinations are kept once.
    const int before = combinationCount;
    {
        std::unordered_map<uint32_t, int> seen;
        // The scan starts behind the base weaves' own entries, which are neither compared nor
        // removed.
        int i = ownEntries;
        while (i < combinationCount) {
            const WeaveCombination &c = weaveCombinations[i];
            const uint32_t key = uint32_t(c.rgb[0]) << 16 | uint32_t(c.rgb[1]) << 8 | c.rgb[2];
            if (seen.count(key)) {
                // The last entry takes the place of the duplicate and i stays, so the moved entry
                // is tested next. The order of the appended entries is not kept.
                weaveCombinations[i] = weaveCombinations[--combinationCount];
            } else {
                seen.emplace(key, i);
                ++i;
            }
        }
    }
    const int count = combinationCount;
    char label[256];
    std::snprintf(label, sizeof label, "%s: %d -> %d\n%s: %d", messageText(kRgbConversionLabel), W, before,
                  messageText(kColoursLabel), count);
    combinationLabelText = label;
    if (designDriverHooks.setCombinationLabel) designDriverHooks.setCombinationLabel(label);

    // The output: whole cells.
    const int E = xExpansionLength, P = yExpansionLength;
    // The size is rounded down to whole colour repeats, but at least one is made. With a repeat of
    // 4 ends, 30 ends give 7 cells and 28 ends.
    const int ends = d * std::max(1, E / d), picks = e * std::max(1, P / e);
    if (ends > xExpansionLength + d || picks > yExpansionLength + e) return 0;
    const int cellsX = ends / d, cellsY = picks / e;
    std::vector<uint16_t> cells;
    try {
        cells.assign(size_t(cellsX) * size_t(cellsY), 0);
    } catch (const std::bad_alloc &) {
        releaseReinforcedWeaves();
        showJacquardMessage(kJacquardOutOfMemory);
        return 0;
    }
    WeaveDraftState &st = weaveState;
    // Taken before the matrix is resized, so that undoWeave can be called if the resize fails.
    saveUndoSnapshot();
    if (!resizeMatrix(&st.weave, ends, picks)) {
        releaseReinforcedWeaves();
        undoWeave(0);
        return 0;
    }
    st.shafts = st.ends = ends;
    st.picks = picks;
    im.jacquardWeaveWidth = ends;
    im.jacquardWeaveHeight = picks;

    // The cell colours.
    const uint8_t *px = im.pixels.data();
    const size_t stride = size_t(im.bytesPerRow);
    if (cs.shadeDither) {
        std::vector<uint8_t> palette(size_t(count) * 3);
        for (int i = 0; i < count; ++i) std::memcpy(&palette[size_t(i) * 3], weaveCombinations[i].rgb, 3);
        const int strength = std::clamp(cs.shadeDither2, 0, 16), dn = std::min(noise, 16);
        // Fewer than 256 colours fit the byte version of the dithering, whose result is then
        // widened; more need the 16-bit version, which writes to the cells directly.
        if (count < 256) {
            std::vector<uint8_t> idx(cells.size());
            colorQuantizeDitherFS(px, int(stride), idx.data(), cellsX, im.width, im.height, cellsX, cellsY,
                                  palette.data(), count, strength, dn);
            for (size_t i = 0; i < idx.size(); ++i) cells[i] = idx[i];
        } else {
            colorQuantizeDitherFS16(px, int(stride), cells.data(), cellsX, im.width, im.height, cellsX, cellsY,
                                    palette.data(), count, strength, dn);
        }
        // Image rows run from the top, picks from the bottom.
        for (int y = 0; y < cellsY / 2; ++y)
            std::swap_ranges(cells.begin() + ptrdiff_t(y) * cellsX, cells.begin() + ptrdiff_t(y + 1) * cellsX,
                             cells.begin() + ptrdiff_t(cellsY - 1 - y) * cellsX);
    } else {
        // One place for each colour at 6 bits a channel, 64 x 64 x 64 = 262144. A value of -1
        // means not searched yet, so the table of combinations is gone through once for each
        // reduced colour that occurs.
        std::vector<int32_t> cache(262144, -1);
        std::vector<int> cellColumn(static_cast<size_t>(cellsX));
        // A cell is represented by the single design pixel under its first end and first pick,
        // found through the expansion tables.
        for (int cx = 0; cx < cellsX; ++cx) cellColumn[size_t(cx)] = xExpansionTable[cx * d];
        // Positions outside the design wrap to the opposite edge, so the neighbour test below also
        // works for cells on the border.
        auto rowOfCell = [&](int cy) { return yExpansionTable[((cy % cellsY + cellsY) % cellsY) * e]; };
        auto pixelAt = [&](int cx, int cy) {
            const int x = cellColumn[size_t((cx % cellsX + cellsX) % cellsX)];
            return px + size_t(rowOfCell(cy)) * stride + size_t(x) * 3;
        };
        const bool withNoise = type == 4 && h > 0;
        for (int cy = 0; cy < cellsY; ++cy) {
            for (int cx = 0; cx < cellsX; ++cx) {
                const uint8_t *p = pixelAt(cx, cy);
                int rgb[3] = {p[0], p[1], p[2]};
                bool flat = false;
                // With flatToFlat, a cell whose eight neighbours have exactly its colour gets no
                // noise, so even areas keep one weave.
                if (withNoise && cs.flatToFlat) {
                    flat = true;
                    for (int dy = -1; dy <= 1 && flat; ++dy)
                        for (int dx = -1; dx <= 1 && flat; ++dx)
                            if ((dx || dy) && std::memcmp(pixelAt(cx + dx, cy + dy), p, 3) != 0) flat = false;
                }
                if (withNoise && !flat) {
                    const int r0 = cy % 256, c0 = cx % 256;
                    // Subtracting h centres the noise on zero, from -h to h - 1. Green and blue
                    // read the same table half its size away in rows or columns, so the three
                    // channels do not move together.
                    rgb[0] += noiseTable[size_t(r0) * 256 + size_t(c0)] - h;
                    rgb[1] += noiseTable[size_t((r0 + 128) % 256) * 256 + size_t(c0)] - h;
                    rgb[2] += noiseTable[size_t(r0) * 256 + size_t((c0 + 128) % 256)] - h;
                    // Without this limit the key below could be negative or point past the cache.
                    for (int &v : rgb) v = std::clamp(v, 0, 255);
                }
                // The colour 200, 100, 50 becomes 50, 25, 12 and the key 204800 + 1600 + 12 =
                // 206412.
                const int key = (rgb[0] >> 2) << 12 | (rgb[1] >> 2) << 6 | (rgb[2] >> 2);
                int32_t &hit = cache[size_t(key)];
                if (hit < 0) {
                    // The search uses the reduced colour, here 200, 100, 48, not the pixel itself.
                    // What is stored for a key therefore does not depend on which pixel asked
                    // first.
                    const int r = (rgb[0] >> 2) * 4, g = (rgb[1] >> 2) * 4, b = (rgb[2] >> 2) * 4;
                    int best = 0;
                    int64_t bestDistance = INT64_MAX;
                    for (int i = 0; i < count; ++i) {
                        const uint8_t *c = weaveCombinations[i].rgb;
                        const int64_t dr = c[0] - r, dg = c[1] - g, db = c[2] - b;
                        const int64_t dist = dr * dr + dg * dg + db * db;
                        // At equal distance the lower index stays, which favours the base weaves
                        // at the front of the table.
                        if (dist < bestDistance) {
                            bestDistance = dist;
                            best = i;
                        }
                    }
                    hit = best;
                }
                cells[size_t(cy) * cellsX + size_t(cx)] = uint16_t(hit);
            }
        }
    }

    // The fill.
    const size_t rowBytes = size_t(ends + 7) / 8;
    std::vector<uint8_t> out(rowBytes);
    for (int y = 0; y < picks; ++y) {
        const int cy = y / e;
        std::fill(out.begin(), out.end(), 0);
        for (int cx = 0; cx < cellsX; ++cx) {
            const WeaveCombination &c = weaveCombinations[cells[size_t(cy) * cellsX + size_t(cx)]];
            const BitMatrix &m = ja.weaveEntries[c.slot].matrix;
            if (!m.bits) continue;
            // Pick and end count from the edge of the cloth, not of the cell, so neighbouring
            // cells with the same entry continue one unbroken weave.
            const int wy = (y + c.weftShift) % m.height;
            for (int k = 0; k < d; ++k) {
                const int x = cx * d + k;
                // The leftmost end sits in the highest bit: end 10 sets 0x20 in byte 1.
                if (getMatrixBit(&m, (c.warpShift + x) % m.width, wy)) out[size_t(x) >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        }
        std::memcpy(st.weave.row(y), out.data(), rowBytes);
    }

    if (!keepForUndo) {
        releaseReinforcedWeaves();
    } else {
        // The weaves of the entries from W on, shifted, before the variants
        // they may come from are released.
        backupWeaveAssignment(-1);
        std::vector<BitMatrix> shifted;
        const bool indexed = count < 256;
        if (indexed) {
            shifted.resize(size_t(count));
            for (int i = W; i < count; ++i) {
                const WeaveCombination &c = weaveCombinations[i];
                const BitMatrix &m = ja.weaveEntries[c.slot].matrix;
                // A weave without bits, or one that cannot be allocated, leaves its place empty,
                // and the slot filled from it below is then empty too.
                if (!m.bits || !allocMatrix(&shifted[size_t(i)], m.width, m.height)) continue;
                for (int y = 0; y < m.height; ++y)
                    for (int x = 0; x < m.width; ++x)
                        setMatrixBit(&shifted[size_t(i)], x, y,
                                     getMatrixBit(&m, (x + c.warpShift) % m.width, (y + c.weftShift) % m.height));
            }
        }
        releaseReinforcedWeaves();
        // Has to follow the last read of the RGB pixels and come before the new image is assigned,
        // which would otherwise overwrite them.
        keepRgbDesign();
        if (indexed) {
            im.pixels.assign(size_t(cellsX) * size_t(cellsY), 0);
            // Cell rows count from the bottom and image rows from the top, so cell row 0 becomes
            // the last image row.
            for (int cy = 0; cy < cellsY; ++cy)
                for (int cx = 0; cx < cellsX; ++cx)
                    im.pixels[size_t(cellsY - 1 - cy) * cellsX + size_t(cx)] = uint8_t(cells[size_t(cy) * cellsX + size_t(cx)]);
            im.bytesPerRow = cellsX;
            im.imageType = 1;
            for (int i = 0; i < count && DesignPalette; ++i) {
                ColorEntry &c = DesignPalette[i];
                c.screenR = c.printR = weaveCombinations[i].rgb[0];
                c.screenG = c.printG = weaveCombinations[i].rgb[1];
                c.screenB = c.printB = weaveCombinations[i].rgb[2];
            }
            // The slots from W on now take the shifted weaves. They are the same slots the
            // variants used, so those had to be released first.
            for (int i = W; i < count; ++i) {
                WeaveEntry &slotEntry = ja.weaveEntries[i];
                freeWeaveEntry(&slotEntry);
                slotEntry.matrix = std::move(shifted[size_t(i)]);
                slotEntry.shafts = slotEntry.matrix.width;
            }
            // Colour i then uses slot i, which is where the loop above put the weave of entry i.
            for (int i = 0; i < 256; ++i) ja.colorSlot[i] = uint16_t(i);
            std::fill(std::begin(im.useCounts), std::end(im.useCounts), 0);
            for (uint8_t v : im.pixels) ++im.useCounts[v];
            im.designColorCount = count;
            findDesignRepeat(2);
            updateImageColorPixel(-1);
            // The image is now indexed and no longer RGB, so the type and its menu change with it.
            cs.conversionType = 3;
            showConversionModeMenu(3);
            if (designDriverHooks.refreshPanels) designDriverHooks.refreshPanels();
        } else {
            // A byte cannot number 256 or more entries, so the cells are stored as colours, the
            // image stays RGB and the weave slots are not refilled.
            im.pixels.assign(size_t(cellsX) * size_t(cellsY) * 3, 0);
            for (int cy = 0; cy < cellsY; ++cy)
                for (int cx = 0; cx < cellsX; ++cx)
                    std::memcpy(&im.pixels[(size_t(cellsY - 1 - cy) * cellsX + size_t(cx)) * 3],
                                weaveCombinations[cells[size_t(cy) * cellsX + size_t(cx)]].rgb, 3);
            im.bytesPerRow = cellsX * 3;
            im.imageType = 2;
        }
        im.width = cellsX;
        im.height = cellsY;
    }
    weaveFromDesign = 0;
    redrawJacquardImage();
    if (designDriverHooks.updateTitle) designDriverHooks.updateTitle();
    return 1;
}

// Shows the computed colour of a weave in the palette entry of the same number while an RGB design
// is loaded. Only the screen values are changed, not the print values, and an entry without a
// weave keeps its colour.
void updateReinforcedColor(int position) {
    if (designImage.imageType != 2 || position < 0 || position >= kAssignmentPage || !DesignPalette) return;
    if (!jacquardAssignment.weaveEntries[position].matrix.bits) return;
    uint8_t c[3];
    if (!reinforcedWeaveColor(position, c)) return;
    ColorEntry &e = DesignPalette[position];
    e.screenR = c[0], e.screenG = c[1], e.screenB = c[2];
    updateImageColorPixel(position);
}
