/*
 * Turns a card held as the current weave, one end per hook and one pick per card row, back into a
 * fabric weave, and can also make a freshly built loom card the current weave. The loom layout is
 * translated into zones of card columns, and the extraction reads each control zone into global
 * pattern records, loom weaves or group marks. All zone reading has to come before the step that
 * keeps only the weave hooks, because afterwards the zone numbers no longer match the columns.
 * Hook order and repeat reduction then work on what is left. Display work goes through optional
 * callbacks, so the code also runs without a window.
 */
#include "jacquard/card_extract.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/weave_file.h"
#include "jacquard/control_hooks.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/insert_ops.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_repeat.h"
#include "weave_editor/weave_state.h"

CardExtractUi cardExtractUi;

namespace {

// Hook types of a layout row.
enum : int {
    kWeaveHook = 1, kLeftSelvedge = 2, kRightSelvedge = 3, kShuttle = 4, kBinaryShuttle = 5, kRegulator = 7,
    kSpeed = 9, kStop = 10, kLoomFringe = 11, kPlain1 = 16, kPlain2 = 17, kSelvedge2 = 19, kSelvedge3 = 20
};
// The limit for several binary shuttle zones joined into one code; a larger total ends the
// extraction. A single zone is not measured against it.
constexpr int kMostBinaryShuttleHooks = 24;
// A longer run of leading stop picks is left where it is instead of being shifted.
constexpr int kMostStopShift = 124;
// These kinds index both patternRecords and patternKindEnabled.
constexpr int kWeftRecord = 1, kDensityRecordCardExtract = 3, kSpeedRecord = 5;
constexpr int kDensityCommand = 5, kSpeedCommand = 7;
constexpr int kDensityToggle = 238, kSpeedToggle = 244;
constexpr int kFringeEntry = 192;

// Switches a variable pattern mode (density 3 or speed 5) as its dispatcher
// command does and shows its toggle.
void setPatternMode(int kind, int command, int toggle, bool on) {
    // The command runs only when the mode differs from the wanted one, since it acts as a switch
    // and would otherwise turn a correct mode over.
    if ((patternKindEnabled[kind] != 0) != on) {
        if (patternFieldUi.runCommand) patternFieldUi.runCommand(command);
        // Without a command callback, or if the command left the mode as it was, the flag is set
        // directly.
        if ((patternKindEnabled[kind] != 0) != on) patternKindEnabled[kind] = on ? 1 : 0;
    }
    if (cardExtractUi.showToggle) cardExtractUi.showToggle(toggle, on ? 1 : 0);
}

// The distinct values of a pattern record's sequence, stopping at two.
int distinctValues(int kind) {
    // Gives 0 for an empty sequence, 1 for a uniform one and 2 for any variation; callers switch a
    // variable mode on only above 1. The smaller of the thread count and the stored length bounds
    // the loop, so it cannot read past the sequence.
    const PatternRecord &r = patternRecords[kind];
    const int n = std::min<int>(r.threadCount, int(r.sequence.size()));
    for (int i = 1; i < n; ++i)
        if (r.sequence[size_t(i)] != r.sequence[0]) return 2;
    return n > 0 ? 1 : 0;
}

// The first zone of a type: the hook layout's, else the weft layout's.
bool firstZone(int type, LayoutZone *zone) {
    // The first match in layout order wins, and the caller's zone is left untouched when none is
    // found.
    for (int weft = 0; weft < 2; ++weft)
        for (const LayoutZone &z : layoutZones(weft))
            if (z.type == type) {
                *zone = z;
                return true;
            }
    return false;
}

// Takes a 1-based hook and a 0-based pick. Anything outside the card reads as not set, so callers
// can pass zone columns without checking them first.
bool hookSet(int hook1, int pick) {
    const WeaveDraftState &st = weaveState;
    return hook1 >= 1 && hook1 <= st.ends && pick >= 0 && pick < st.picks && getMatrixBit(&st.weave, hook1 - 1, pick);
}

// The sum is made in 64 bits because hook counts come from layout data and could overflow an int.
bool zoneInsideWeave(const LayoutZone &z) { return z.first >= 1 && int64_t(z.first) + z.count - 1 <= weaveState.ends; }

void finish() {
    setRedrawSuspended(0);
    if (cardExtractUi.redisplay) cardExtractUi.redisplay();
}

// Whether every pick of the weft sequence has the last weft colour (49).
bool weftIsOnlyLastColour() {
    const PatternRecord &w = patternRecords[kWeftRecord];
    const size_t n = std::min(w.sequence.size(), size_t(std::max(w.threadCount, 0)));
    // An empty sequence gives no evidence against the zones, so it does not count as the last
    // colour only.
    if (n == 0) return false;
    for (size_t i = 0; i < n; ++i)
        if (w.sequence[i] != 25 + 24) return false;
    return true;
}

// Step 5: the weft colours from the shuttle zones; 0 ends the extraction.
int weftColoursFromShuttles() {
    // Looks in the hook layout first and in the weft layout only if that gave no colours. A card
    // with no shuttle zone at all still returns 1 and keeps the weft colours it had.
    const WeaveDraftState &st = weaveState;
    const BitMatrix *codes = loomWeaves[1].matrix.bits ? &loomWeaves[1].matrix : nullptr;
    bool set = false;
    for (int weft = 0; weft < 2 && !set; ++weft) {
        if (weft == 1 && loomLayout.weftBytes <= 0) break;
        std::vector<LayoutZone> binary;
        bool shuttleFound = false;
        for (const LayoutZone &z : layoutZones(weft)) {
            if (!zoneInsideWeave(z)) continue;  // hook numbers from a file past the card
            if (z.type == kShuttle) {
                // The first plain shuttle zone settles the colours at once: binary zones of this
                // layout are ignored and the weft layout is not searched. It is read without the
                // code table of loom weave 1.
                setThreadColorsFromMatrix(kWeftRecord, &st.weave, z.first, z.count, 1, nullptr);
                set = shuttleFound = true;
                break;
            }
            if (z.type == kBinaryShuttle) binary.push_back(z);
        }
        if (shuttleFound) break;
        if (binary.empty()) continue;
        // One binary zone is read straight from the card. Several are first copied side by side
        // into one matrix, so that their hooks form a single code: zones of 3 and 2 hooks become
        // columns 0 to 2 and 3 to 4.
        if (binary.size() == 1) {
            setThreadColorsFromMatrix(kWeftRecord, &st.weave, binary[0].first, binary[0].count, 1, codes);
        } else {
            int total = 0;
            for (const LayoutZone &z : binary) total += z.count;
            if (total > kMostBinaryShuttleHooks) return 0;
            BitMatrix m;
            if (!allocMatrix(&m, total, st.picks)) return 0;
            int x = 0;
            for (const LayoutZone &z : binary)
                for (int k = 0; k < z.count; ++k, ++x)
                    for (int p = 0; p < st.picks; ++p) setMatrixBit(&m, x, p, hookSet(z.first + k, p));
            setThreadColorsFromMatrix(kWeftRecord, &m, 1, total, 1, codes);
        }
        set = true;
    }
    // A weft whose only colour is the last one (the "no shuttle" colour)
    // says the zones were not what the layout claims.
    return set && weftIsOnlyLastColour() ? 0 : 1;
}

// Steps 10: the regulator zones.
void regulatorZones() {
    for (int weft = 0; weft < 2; ++weft) {
        if (weft == 1 && loomLayout.weftBytes <= 0) break;
        for (const LayoutZone &z : layoutZones(weft)) {
            if (z.type != kRegulator || !zoneInsideWeave(z)) continue;
            // Eleven hooks without a code table in loom weave 2 have their own decoder; every
            // other zone is read as colours of the density record, through that table if it is
            // there.
            if (z.count == 11 && !loomWeaves[2].matrix.bits) {
                decodeRegulatorZone(z.first);
                continue;
            }
            setThreadColorsFromMatrix(kDensityRecordCardExtract, &weaveState.weave, z.first, z.count, 1,
                                      loomWeaves[2].matrix.bits ? &loomWeaves[2].matrix : nullptr);
            // A single density throughout needs no variable pattern, so the mode is switched on
            // only when at least two values occur.
            if (distinctValues(kDensityRecordCardExtract) > 1) setPatternMode(kDensityRecordCardExtract, kDensityCommand, kDensityToggle, true);
        }
    }
}

// Step 12: the selvedge zones into loom weaves 0, 5 and 10.
void selvedgeZones() {
    const WeaveDraftState &st = weaveState;
    bool got[3] = {};
    const int slots[3] = {0, 5, 10};
    for (const LayoutZone &z : layoutZones(0)) {
        // Left selvedge goes to slot 0, the second type to slot 5 and the third to slot 10. Other
        // types, the right selvedge among them, give -1 and are skipped.
        const int k = z.type == kLeftSelvedge ? 0 : z.type == kSelvedge2 ? 1 : z.type == kSelvedge3 ? 2 : -1;
        if (k < 0 || !zoneInsideWeave(z)) continue;
        WeaveEntry &e = loomWeaves[slots[k]];
        BitMatrix m;
        if (!allocMatrix(&m, z.count, st.picks)) continue;
        for (int x = 0; x < z.count; ++x)
            for (int p = 0; p < st.picks; ++p) setMatrixBit(&m, x, p, hookSet(z.first + x, p));
        // Starts as the full zone size and is replaced by the size of the repeat, so the loom
        // weave stores one repeat and not the whole card height.
        int px = z.count, py = st.picks;
        findMatrixPeriod(&m, &px, &py, 1, 1, 0, 0);
        freeWeaveEntry(&e);
        if (!allocMatrix(&e.matrix, px, py)) continue;
        copyMatrixRect(&e.matrix, &m, 0, 0, px, py);
        got[k] = true;
        // Only the first two selvedge kinds have a threading table here.
        if (k < 2) {
            // A straight threading over the ends the table holds; the rest stays.
            const int n = std::min(px, kSelvedgeEnds);
            for (int i = 0; i < n; ++i) selvedgeThreading[k][i] = i;
        }
    }
    // A slot whose zone is absent or could not be copied is emptied, so that a selvedge weave from
    // an earlier card does not remain.
    for (int k = 0; k < 3; ++k)
        if (!got[k]) freeWeaveEntry(&loomWeaves[slots[k]]);
    if (cardExtractUi.redrawLoomWeaves) cardExtractUi.redrawLoomWeaves();
}

// Step 14: the hook order; false when it does not place every end.
void applyHookOrder() {
    // Builds a map from each new column to the end it takes. With 4 ends and the order 2 0 3 1,
    // columns 0 to 3 take ends 1, 3, 0 and 2; numbers from 4 up wrap, so 5 means column 1. Two
    // entries for one column leave another at -1, and the weave then stays as it is.
    WeaveDraftState &st = weaveState;
    updateCardOrderLists();
    const LoomCard &C = loomCard;
    if (!C.hookOrderActive || st.ends > loomLayout.hooks || st.ends < 1) return;
    std::vector<int> columnMap(size_t(st.ends), -1);
    for (int i = 0; i < st.ends && size_t(i) < C.hookOrder.size(); ++i) {
        const int64_t number = C.hookOrder[size_t(i)];
        if (number < 0) continue;
        columnMap[size_t(number % st.ends)] = i;
    }
    for (int v : columnMap)
        if (v < 0) return;
    // Taken after the last check, so a refused order leaves no undo step behind.
    saveUndoSnapshot();
    remapWeaveThreads(st.ends, st.picks, columnMap.data(), nullptr, 1);
}

}  // namespace

std::vector<LayoutZone> layoutZones(int weft) {
    const LoomLayoutSettings &L = loomLayout;
    const LayoutRow *rows = weft ? L.weftLayout : L.hookLayout;
    // A weft byte is 8 hooks, so the weft layout is at most 512 hooks wide.
    const int width = weft ? 8 * std::clamp(L.weftBytes, 0, 64) : std::max(L.hooks, 0);
    // Weft zones are numbered on from the hooks. With 108 hooks in rows of 8 and 100, the hook
    // zones start at 1 and 9 and the first weft zone at 109.
    const int base = weft ? std::max(L.hooks, 0) : 0;
    std::vector<LayoutZone> zones;
    int pos = 0;
    for (int i = 0; i < kLayoutRows; ++i) {
        const int n = rows[i].count;
        // An empty row or one too wide ends the list, even if later rows would fit, since their
        // positions depend on it. Comparing with the space left avoids an overflow in pos + n.
        if (n <= 0 || n > width - pos) break;
        zones.push_back(LayoutZone{rows[i].letter, n, base + pos + 1});
        pos += n;
    }
    return zones;
}

int decodeRegulatorZone(int first) { return decodeControlHooks(first - 1, 11, 8); }

// Works through numbered steps on the current weave. After the width check every exit goes through
// stop, which resumes redrawing; a plain return would leave it suspended. A later 0 does not undo
// the steps already done.
int extractWeaveUsingLayout(int mode, int stopFlag) {
    WeaveDraftState &st = weaveState;
    const LoomLayoutSettings &L = loomLayout;
    // 1. The card's width must be that of the layout.
    if (!isLayoutBoundaryHook(st.ends, L.hooks, L.weftBytes)) {
        if (mode == 0) beep();
        return 0;
    }
    setRedrawSuspended(1);
    auto stop = [](int r) {
        finish();
        return r;
    };
    // 2. Weft bytes first on the card: shifted to the end.
    if ((L.cardFormat == 1 || L.weftBytesFirst) && L.weftBytes > 0)
        for (int b = 0; b < L.weftBytes; ++b) runWeaveOperation(nullptr, "24");
    // 3. Edges and fringe.
    if (loomOutputState.edgesAndFringe && (L.topEdge > 0 || L.bottomEdge > 0 || L.fringe > 0)) {
        // Of 1000 picks with a top edge of 10, a bottom edge of 20 and a fringe of 8, 962 remain.
        // The bottom edge lies at the low picks, so they start at 20, or at 24 when the fringe is
        // centred and half of it lies below.
        const int kept = st.picks - std::max(L.topEdge, 0) - std::max(L.bottomEdge, 0) - std::max(L.fringe, 0);
        if (kept <= 0) return stop(0);
        const int start = std::max(L.bottomEdge, 0) + (L.centerFringe ? std::max(L.fringe, 0) / 2 : 0);
        std::vector<int> rowMap(static_cast<size_t>(kept));
        for (int i = 0; i < kept; ++i) rowMap[size_t(i)] = start + i;
        saveUndoSnapshot();
        remapWeaveThreads(st.ends, kept, nullptr, rowMap.data(), 0);
    }
    // 4. Leading stop picks.
    {
        int total = 0;
        for (int weft = 0; weft < 2; ++weft)
            for (const LayoutZone &z : layoutZones(weft))
                if (z.type == kStop) {
                    // Counts the set picks from pick 0 up to the first gap. Only the first stop
                    // zone of each layout counts, and the two runs are added.
                    int p = 0;
                    while (p < st.picks && hookSet(z.first, p)) ++p;
                    total += p;
                    break;
                }
        // A stop hook set on every pick gives a total equal to the picks and causes no shift.
        if (total >= 1 && total <= kMostStopShift && total < st.picks) shiftWeave(0, total);
    }
    // 5. Shuttles.
    if (!weftColoursFromShuttles()) return stop(0);
    // 6. Loom fringe.
    {
        LayoutZone z;
        if (firstZone(kLoomFringe, &z)) {
            // The entry must hold the zone's first hook before operation 94 is started.
            weaveOpFields[kFringeEntry] = z.first;
            if (cardExtractUi.showSpinEntry) cardExtractUi.showSpinEntry(kFringeEntry);
            runWeaveOperation(nullptr, "94");
        }
    }
    // 7, 8. Loom speed.
    if (patternKindEnabled[kSpeedRecord]) setPatternMode(kSpeedRecord, kSpeedCommand, kSpeedToggle, false);
    {
        LayoutZone z;
        if (firstZone(kSpeed, &z) && zoneInsideWeave(z)) {
            // The speed mode was switched off just before, so it ends up on only if this card
            // really varies its speed.
            setThreadColorsFromMatrix(kSpeedRecord, &st.weave, z.first, z.count, 1,
                                      loomWeaves[4].matrix.bits ? &loomWeaves[4].matrix : nullptr);
            if (distinctValues(kSpeedRecord) > 1) setPatternMode(kSpeedRecord, kSpeedCommand, kSpeedToggle, true);
        }
    }
    // 9, 10. Weft density.
    if (patternKindEnabled[kDensityRecordCardExtract]) setPatternMode(kDensityRecordCardExtract, kDensityCommand, kDensityToggle, false);
    // Density mode is already off here, so a mode left over from an earlier weave does not survive
    // a card without regulator zones.
    regulatorZones();
    // 11. Stop marks as weft group starts: the old grouping goes whether
    // the layout has a stop zone or not.
    {
        ThreadPositionRecord &r = threadPositions[1];
        std::fill(r.groupStartBits.begin(), r.groupStartBits.end(), 0);
        LayoutZone z;
        if (firstZone(kStop, &z))
            for (int p = 0; p < st.picks; ++p)
                if (hookSet(z.first, p)) r.setGroupBit(p);
        // With a non-zero mode a mark on the very first pick, or a grouping that cannot be put
        // into text, ends the extraction. Mode 0 only beeps at the second and goes on.
        if (mode != 0 && r.getGroupBit(0)) return stop(0);
        if (!updateDentingText(1, st.picks)) {
            if (mode != 0) return stop(0);
            beep();
        }
    }
    // 12. Selvedges.
    if (fabricReaderSettings.saveSelvedgeInFabric != 0 && loomLayout.elongateSelvedge == 0) selvedgeZones();
    // 13. The weave hooks.
    {
        // Collects 0-based columns in layout order; zones past the card are left out.
        std::vector<int> ends;
        for (const LayoutZone &z : layoutZones(0))
            if (z.type == kWeaveHook && zoneInsideWeave(z))
                for (int k = 0; k < z.count; ++k) ends.push_back(z.first - 1 + k);
        // Nothing is dropped when two or fewer weave hooks are found or when they already cover
        // the whole card.
        if (ends.size() > 2 && int(ends.size()) < st.ends) {
            saveUndoSnapshot();
            remapWeaveThreads(int(ends.size()), st.picks, ends.data(), nullptr, 1);
        }
    }
    // 14. The hook order.
    applyHookOrder();
    // 15. One repeat of the weave.
    if (L.hooks != L.hookLayout[0].count) {
        const int before = st.ends * 65536 + st.picks;
        const int removed = removeRedundantThreads(0, 1);
        // With the stop flag, any thread removed or any change of size counts as failure, although
        // the reduced weave stays in place.
        if (stopFlag && (removed || st.ends * 65536 + st.picks != before)) return stop(0);
        int px = st.ends, py = st.picks;
        const bool divisors = threadPositions[1].patternCount > 1;
        findMatrixPeriod(&st.weave, &px, &py, 1, 1, divisors, divisors);
        // The weave is cut only if the repeat is smaller in at least one direction, so a full-size
        // repeat makes no undo step.
        if (px >= 1 && py >= 1 && (px < st.ends || py < st.picks)) {
            saveUndoSnapshot();
            remapWeaveThreads(px, py, nullptr, nullptr, 0);
        }
        weaveChanged(0);
        updateWindowTitle(nullptr, 1);
    }
    return stop(1);
}

int cardToWeave() {
    const LoomLayoutSettings &L = loomLayout;
    // Reads the globals at each call, so the same expression gives the fabric width before and
    // after; 0 stands for no density.
    auto widthOf = [] {
        const double d = fabricProperties.warpDensity;
        return d > 0 ? double(totalWarpEnds) / d : 0.0;
    };
    const double widthBefore = widthOf();
    if (!buildLoomCard() || loomCard.rows <= 0) return 0;
    buildHookTypeMap(1);
    const LoomCard &C = loomCard;
    const int hooks = std::max(L.hooks, 0);
    BitMatrix m;
    if (hooks < 1 || !allocMatrix(&m, hooks, C.rows)) {
        if (cardExtractUi.errorMessage) cardExtractUi.errorMessage(41);
        return 0;
    }
    // Hooks of other types keep their column but stay clear, so the hook numbers still match the
    // card at this point.
    static const std::set<int> kept = {kWeaveHook, kLeftSelvedge, kRightSelvedge, kPlain1, kPlain2, kSelvedge2, kSelvedge3};
    for (int r = 0; r < C.rows; ++r)
        for (int h = 0; h < hooks; ++h)
            if (size_t(h) < C.hookTypes.size() && kept.count(C.hookTypes[size_t(h)]) && C.bit(r, h))
                setMatrixBit(&m, h, r, 1);
    WeaveDraftState &st = weaveState;
    // The snapshot must be taken before the swap, while the current weave is still the old one.
    saveUndoSnapshot();
    swapMatrices(&st.weave, &m);
    st.ends = hooks;
    st.picks = C.rows;
    st.shafts = hooks;
    st.weave.width = hooks;
    st.weave.height = C.rows;
    clearThreadingRange(0, kThreadLimit);
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
    removeRedundantThreads(0, 1);
    addWarpEndsBothSides(40);
    // The cut-off floats shown as the loom cuts them.
    fabricProperties.coupeSim = 1;
    if (cardExtractUi.filCoupeType) cardExtractUi.filCoupeType("3");
    else fabricProperties.coupeTypeSim = 3;
    fabricProperties.coupeLengthSim = 50;
    fabricProperties.coupePullSim = 2;
    fabricProperties.coupeCutoffSim = 3;
    fabricProperties.coupeAngleSim = 180;
    fabricProperties.coupeProbabilitySim = 10;
    // The fabric gets at least 50 ends, even if the weave is narrower.
    totalWarpEnds = std::clamp(st.ends, 50, kThreadLimit);
    if (cardExtractUi.showEnds) cardExtractUi.showEnds(totalWarpEnds);
    const int elongate = loomLayout.elongateSelvedge;
    // The elongation is off only while the densities are guessed and is put back right after.
    loomLayout.elongateSelvedge = 0;
    if (cardExtractUi.guessDensities) cardExtractUi.guessDensities();
    loomLayout.elongateSelvedge = elongate;
    const double widthAfter = widthOf();
    if (widthBefore > 0 && widthAfter > 0) {
        // The reed width follows the fabric width: 4000 ends at 40 are 100 wide, 6000 at 30 are
        // 200, so it doubles. If either width is 0 it stays as it was.
        fabricProperties.reedWidth *= widthAfter / widthBefore;
        if (cardExtractUi.showReedWidth) cardExtractUi.showReedWidth();
    }
    // The card's memory is released once the weave holds its contents; zero rows mark that there
    // is no card, so it must be built again before use.
    loomCard.data.clear();
    loomCard.data.shrink_to_fit();
    loomCard.rows = 0;
    if (cardExtractUi.redisplay) cardExtractUi.redisplay();
    return 1;
}

void extractWeaveUsingLayoutCB(Widget, XtPointer client, XtPointer) {
    // Missing client data means mode 0, and the stop flag is off on this path.
    extractWeaveUsingLayout(client ? std::atoi(static_cast<const char *>(client)) : 0, 0);
}

int countShuffleHooks() {
    const LoomLayoutSettings &L = loomLayout;
    // With the value 2 the layout is not consulted at all.
    if (L.selvedgeShuffle == 2) return L.hooks;
    int n = 0;
    for (const LayoutZone &z : layoutZones(0)) {
        const bool selvedge = z.type == kLeftSelvedge || z.type == kRightSelvedge || z.type == kSelvedge2 || z.type == kSelvedge3;
        if (z.type == kWeaveHook || (L.selvedgeShuffle && selvedge)) n += z.count;
    }
    return n;
}

// Deals the hooks out to the repeats in turn: n = 6, r = 2, s = 1 gives "1 4 2 5 3 6 ". Each
// number occurs once only when r divides n, because the division n / r drops the remainder. The
// 64-bit arithmetic keeps large products from overflowing.
std::string doubleRepeatOrderText(int n, int r, int s) {
    std::string text;
    if (n < 1 || r < 1) return text;
    const int64_t per = n / r;
    char number[32];
    for (int64_t i = 0; i < n; ++i) {
        std::snprintf(number, sizeof number, "%lld ", static_cast<long long>((i % r) * per + s + i / r));
        text += number;
    }
    return text;
}
