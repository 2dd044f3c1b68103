/*
 * Turns pattern texts into thread sequences and turns changed sequences back into texts. A text is
 * checked and decoded into the shared decodedRuns, rebuildThreadSequence expands those runs into
 * the kind's record, and for warp and weft the result fills the per-thread arrays of weaveState.
 * Operations that rotate, reverse or recolour a sequence go the other way through
 * rebuildPatternText, which encodes and then decodes again. decodedRuns holds one decoding at a
 * time, so a rebuild has to follow its own decode. applyPatternAction selects the operation by
 * number and, on its common path, decodes both sides, redraws and records undo steps. The window
 * is reached only through hooks that are tested first.
 */
#include "colour/patterns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <xxhash.h>

#include "colour/colour_links.h"
#include "colour/colour_tables.h"
#include "colour/yarn_prep.h"
#include "colour/pattern_notation.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "iconio/qiconio.h"
#include "qbase/random.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "jacquard/design_commands.h"
#include "weave_editor/shell_services.h"
#include "simulation/render/surface_images.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/weave_state.h"

// Indexed by kind: 0 warp, 1 weft, 2 selvedge, 3..10 the level kinds, 11 the second weft, 14 a
// scratch record that is overwritten by whoever needs it.
PatternRecord patternRecords[kPatternRecords];
int patternKindEnabled[11] = {};
int blanketMode = 0;
// A reference, so assigning to it changes the fabric's own property, as mirrorFabric does when it
// clamps the value.
int &totalWarpEnds = fabricProperties.totalWarpThreads;
int warpRepeat = 0, weftRepeat = 0;
PatternSettings patternSettings;
PatternFieldUi patternFieldUi;
std::string patternFieldTexts[kPatternRecords];
std::string separatorFieldTexts[2];
int restartToggles[2] = {};
// 0 shows the warp and weft fields as thread counts, 1 as lengths. The records themselves hold
// threads in both modes.
int patternUnitMode = 0;
double patternLengthFactor = 100;
// A copy of the fabric's two densities. applyDensityFields refreshes it before texts are converted
// between threads and lengths.
double patternSideDensity[2] = {20, 20};
// Set while an undo or redo step is being applied, so that the apply does not record the restored
// state as a new step.
int patternInUndo = 0;
int patternPaintActive = 0;
// While this is set, the next action first empties the undo rings. It starts at 1, so steps
// recorded before the first action are dropped.
int patternUndoResetPending = 1;
int redisplayCount = 0;
// Only the pointer is kept. The text has to stay alive until action 26 has taken it, and that
// action sets the pointer back to null.
const char *pendingPatternText = nullptr;
std::string recolorFieldText;
int recolorSide = 1;
int recolorRandom = 0;
int recolorKeepLooks = 0;
int patternFocusSide = -1;
std::string storedPatternNames[2];
double patternDensityLevels[9] = {20, 20, 20, 20, 20, 20, 20, 20, 20};

void applyToWeaveCB(Widget w, XtPointer client, XtPointer call);  // the weave operations
// The colour list, the consumption figures (the fabric-data fields' refresh),
// a side's density field and the weft-density rows: in the windows.
void doColorListCB(Widget, XtPointer, XtPointer);
void consumptionCB(Widget, XtPointer, XtPointer);
void applySideDensityField(int side);
void showVariableWeftDensityRows();
// Written by applyPatternAction while the hash comparison is armed.
uint32_t storedPatternHashes[2] = {};

namespace {

std::vector<uint8_t> &threadArray(int kind) {
    if (kind == 0) return weaveState.warpThreadColors;
    if (kind == 1) return weaveState.weftThreadColors;
    return weaveState.secondWeftThreadColors;
}

// Warp colours are stored as 0..24 and weft colours as 25..49. The second weft shares the weft's
// range, and the other kinds store the bare 0..24.
int colourOffset(int kind) { return (kind == 1 || kind == 11) ? 25 : 0; }

// The unchanged-sequence test of the apply path.
bool hashesArmed = false;
uint32_t notedHashes[2] = {};

// step repeats the ring position the slot was written for. It shows whether the slot still holds
// that step or has been reused by one 256 positions later.
struct PatternUndoSlot {
    std::string text;
    uint32_t hash = 0;
    int8_t mirrorMode = -1;
    int unitMode = 0;
    int step = -1;
};
// position and top go on counting without wrapping, and only the slot index is taken modulo 256.
// -1 means that nothing has been recorded.
struct PatternUndoRing {
    PatternUndoSlot slots[256];
    int position = -1;
    int top = -1;
};
PatternUndoRing undoRings[2];
// Set during mirrorFabric. Undo steps recorded meanwhile do not mark the fabric as modified.
bool realignInProgress = false;

void redisplayAll() {
    redisplayCount++;
    if (patternFieldUi.redisplay) patternFieldUi.redisplay();
}

// The text is stored before the hook is called, so patternFieldText returns it even when no window
// is attached.
void setFieldText(int kind, const std::string &text) {
    patternFieldTexts[kind] = text;
    if (patternFieldUi.setText) patternFieldUi.setText(kind, text.c_str());
}

}  // namespace

void initPatternRecords() {
    for (auto &r : patternRecords) r = PatternRecord();
    for (int kind = 0; kind < kPatternRecords; ++kind) {
        PatternRecord &r = patternRecords[kind];
        r.runLengths.assign(1, 0);
        r.runColors.assign(1, 0);
        r.sectionActive[0] = 1;
        // Section 0 keeps the pattern's own colours through the identity map. The further sections
        // start with random colours 0..15.
        for (int i = 0; i < 25; ++i) r.sectionColorMaps[0][i] = uint8_t(i);
        for (int s = 1; s < kMaxSections; ++s)
            for (int i = 0; i < 25; ++i) r.sectionColorMaps[s][i] = uint8_t(qbase::qRandom() % 16);
    }
    // Mend: the weft record starts without mirroring like every other kind
    // (the record's default, -1). Left at 0, a full mirror, a new weft
    // pattern "1a" would come out doubled.
    patternRecords[1].mirrorMode = -1;
    resetPatternUndo();
    patternUndoResetPending = 1;
}

void clearSecondWeft() {
    auto &a = weaveState.secondWeftThreadColors;
    // 49 is the last weft colour, 25 + 24.
    std::fill(a.begin(), a.end(), uint8_t(49));
    std::fill(std::begin(patternRecords[11].colorThreadCounts), std::end(patternRecords[11].colorThreadCounts), 0);
}

// Counts the colours that occur in the pattern itself. The blanket sections recolour the
// per-thread arrays only, so their colours do not appear here.
int patternColourCount(int side) {
    if (side != 0 && side != 1) return 0;
    int n = 0;
    for (int c : patternRecords[side].colorThreadCounts) n += c > 0;
    return n;
}

// The new sequence consists of zeros and the caller has to fill it. Colour counts and runs are
// left as they were until the next rebuildThreadSequence.
bool resizeThreadColorSequence(int kind, int n) {
    if (kind < 0 || kind >= kPatternRecords || n < 1) return false;
    PatternRecord &r = patternRecords[kind];
    r.sequence.assign(size_t(n), 0);
    r.threadCount = n;
    return true;
}

void rebuildThreadSequence(int kind) {
    if (kind < 0 || kind >= kPatternRecords) return;
    const int offset = colourOffset(kind);
    const int decoded = decodedRuns.lastKind;
    // The runs must come from this kind's own decode. The second weft is the exception, since its
    // runs are produced together with those of the weft. On a mismatch the record stays as it was.
    if (decoded != kind && !(kind == 11 && decoded == 1)) {
        std::printf("WRONG: RECALC %d LAST DECODE %d\n", kind, decoded);
        return;
    }
    PatternRecord &r = patternRecords[kind];
    int runs = decodedRuns.runCount;
    const std::vector<uint8_t> *colors = &decodedRuns.colors;
    const std::vector<int> *lengths = &decodedRuns.lengths;
    // For the second weft the run count has to be in its record already, and it is limited to the
    // runs that exist.
    if (kind == 11) {
        colors = &decodedRuns.secondColors;
        lengths = &decodedRuns.secondLengths;
        runs = std::min<int>(patternRecords[11].runCount, int(colors->size()));
    }
    runs = std::min<int>(runs, int(std::min(colors->size(), lengths->size())));
    r.runCount = runs;
    r.runColors.assign(colors->begin(), colors->begin() + runs);
    r.runLengths.assign(lengths->begin(), lengths->begin() + runs);
    std::fill(std::begin(r.colorThreadCounts), std::end(r.colorThreadCounts), 0);
    r.colorsInUse = 0;

    std::vector<uint8_t> buffer;
    buffer.reserve(kPatternThreadLimit);
    // Appends one run. The colour is counted without the side's offset but stored with it, and the
    // run is cut short where the total would pass kPatternThreadLimit.
    auto expand = [&](int run) {
        const int c = r.runColors[size_t(run)] % 25;
        const int room = kPatternThreadLimit - int(buffer.size());
        const int n = std::min(r.runLengths[size_t(run)], room);
        if (n <= 0) return;
        buffer.insert(buffer.end(), size_t(n), uint8_t(c + offset));
        r.colorThreadCounts[c] += n;
    };
    for (int i = 0; i < runs; ++i) expand(i);
    // Mode 0 appends all runs in reverse, mode 1 leaves out the last and the first. The runs 1A 2B
    // 1C become ABBCCBBA in mode 0 and ABBCBB in mode 1, where the end runs are not doubled at the
    // seams of the repeat.
    if (r.mirrorMode == 0 || r.mirrorMode == 1)
        for (int i = runs - r.mirrorMode - 1; i >= r.mirrorMode; --i) expand(i);

    if (buffer.empty()) {
        r.sequence.clear();
        r.threadCount = 0;
    } else {
        r.sequence = buffer;
        r.threadCount = int(buffer.size());
    }

    // An empty pattern leaves the per-thread array untouched, which also avoids a modulo by zero
    // below.
    if ((kind == 0 || kind == 1 || kind == 11) && r.threadCount > 0) {
        std::vector<uint8_t> &a = threadArray(kind);
        a.resize(kPerThreadLength);
        const int n = r.threadCount;
        if (kind == 0 && patternSettings.firstWarpThreadRight) {
            // Numbers the pattern from the right edge. With n = 4 and 10 warp ends, o is 2: end 9,
            // the last, takes thread 0 and end 0 takes thread 1. For a single repeat o is 0, so
            // that end n - 1 takes thread 0.
            const int o = patternSettings.oneRepeatSim ? 0 : totalWarpEnds % n;
            for (int i = 0; i < kPerThreadLength; ++i)
                a[size_t(i)] = r.sequence[size_t(((o + n - 1 - i) % n + n) % n)];
        } else {
            std::copy(r.sequence.begin(), r.sequence.end(), a.begin());
            extendTableAvoidModulo(a.data(), n, kPerThreadLength, 1);
        }
    }
    // Runs after the array has been refilled, because the sections recolour it in place. A second
    // pass over the same array would map the colours twice.
    if (kind == 0 || kind == 1) applyBlanketSections(kind);
    int used = 0;
    for (int c : r.colorThreadCounts) used += c != 0;
    r.colorsInUse = uint8_t(used);
    // With double weft insertion the decoded runs are kept after the weft, as the second weft is
    // built from them next. decodeWeftStep releases them afterwards.
    if (kind != 1 || !doubleWeftInsertion) freeDecodedRuns();
}

// Works in place on the per-thread array just filled by rebuildThreadSequence, and leaves the
// record's sequence and text alone.
void applyBlanketSections(int side) {
    if (side != 0 && side != 1) return;
    PatternRecord &r = patternRecords[side];
    std::string &field = separatorFieldTexts[side];
    auto letterOf = [](char c) {
        const char l = char(std::tolower(uint8_t(c)));
        return (l >= 'a' && l <= 'y') ? l - 'a' : -1;
    };
    // A digit and a letter a..y give count and colour: "2c" on the weft side means 2 threads of
    // colour 25 + 2 = 27. A digit alone keeps the count with 255 for no colour. Other text is
    // cleared with a beep, while an empty field quietly means no separator.
    if (field.size() == 2 && std::isdigit(uint8_t(field[0])) && letterOf(field[1]) >= 0) {
        r.separatorCount = uint8_t(field[0] - '0');
        r.separatorColor = uint8_t(side * 25 + letterOf(field[1]));
    } else if (field.size() == 1 && std::isdigit(uint8_t(field[0]))) {
        r.separatorCount = uint8_t(field[0] - '0');
        r.separatorColor = 255;
    } else {
        r.separatorCount = 0;
        r.separatorColor = 0;
        if (!field.empty()) {
            field.clear();
            if (patternFieldUi.setText) patternFieldUi.setText(-1 - side, "");
            beep();
        }
    }
    // The separator field is interpreted in every mode, but without a blanket the array is left as
    // it is.
    if (blanketMode == 0) return;
    r.restartPerSection = uint8_t(restartToggles[side] != 0);
    std::vector<uint8_t> &a = threadArray(side);
    // A length or count of 0 is raised to 1. Otherwise the loops over the array would not advance
    // and the section modulo would divide by zero.
    const int length = std::max(1, r.sectionLength);
    const int sections = std::clamp(r.sectionCount, 1, kMaxSections);
    // The template is as long as a section (fabric files may set long ones).
    const std::vector<uint8_t> templ(a.begin(), a.begin() + std::min(length, kPerThreadLength));
    // With a restart every section begins at the first thread of the pattern, copied from the
    // template taken before any recolouring. Without it the pattern runs on across the section
    // boundaries. A restart needs more than one section taking part.
    const bool restart = r.restartPerSection &&
                         ((blanketMode == 2 && sections > 1) || (blanketMode == 1 && r.activeSectionCount > 1));
    // Only blanket mode 1 looks at the active flags. In the other modes that get this far every
    // section counts as active.
    auto isActive = [&](int s) { return blanketMode != 1 || r.sectionActive[s % 25]; };
    // Guards the searches for an active section below, which would never end if there were none.
    bool anyActive = false;
    for (int s = 0; s < sections; ++s) anyActive |= isActive(s);
    int s = 0;
    if (anyActive)
        while (!isActive(s)) s = (s + 1) % sections;
    for (int start = 0; start < kPerThreadLength; start += length) {
        // The last section is cut off at the end of the array.
        const int end = std::min(kPerThreadLength, start + length);
        uint8_t map[25];
        for (int i = 0; i < 25; ++i) map[i] = r.sectionColorMaps[s][i];
        if (restart) std::copy(templ.begin(), templ.begin() + (end - start), a.begin() + start);
        for (int t = start; t < end; ++t) {
            // Colours outside this side's 25 are left alone. On the weft side colour 27 gives rel
            // 2, and if the map holds 5 there the thread becomes 30.
            const int rel = a[size_t(t)] - side * 25;
            if (rel >= 0 && rel < 25) a[size_t(t)] = uint8_t(map[rel] % 25 + side * 25);
        }
        // Moves on to the next active section and wraps round. With three sections of which 0 and
        // 2 are active the order is 0, 2, 0, 2.
        if (anyActive) do s = (s + 1) % sections; while (!isActive(s));
    }
    // Separators are painted after the colour maps, so they keep their own colour in every
    // section. They replace the last threads of a section: length 100 and count 2 colour threads
    // 98, 99, 198, 199 and so on.
    if (r.separatorCount > 0 && r.separatorColor != 255 && sections > 1 &&
        (blanketMode == 2 || r.activeSectionCount > 1)) {
        for (int boundary = length; boundary - int(r.separatorCount) < kPerThreadLength; boundary += length)
            for (int t = boundary - r.separatorCount; t < boundary && t < kPerThreadLength; ++t)
                if (t >= 0) a[size_t(t)] = r.separatorColor;
    }
}

// Finds the shortest stretch whose repetition gives the whole sequence. Only divisors of the
// length are tried, in rising order, so AABAAB gives 3. A pattern without such a stretch gives its
// full length, and an empty one gives 1.
int colourPatternRepeat(int side) {
    const PatternRecord &r = patternRecords[side == 1 ? 1 : 0];
    const int n = std::min(r.threadCount, int(r.sequence.size()));
    if (n <= 1) return std::max(1, r.threadCount);
    // The last answer holds while the sequence hashes the same.
    static struct {
        int n = -1;
        uint32_t hash = 0;
        int period = 0;
    } cache[2];
    auto &c = cache[side == 1 ? 1 : 0];
    const uint32_t hash = XXH32(r.sequence.data(), size_t(n), 0);
    // The answer is reused for the same length and hash, which saves the search while the pattern
    // stays as it is.
    if (c.n == n && c.hash == hash && n == r.threadCount) return c.period;
    int period = r.threadCount;
    if (n == r.threadCount)
        for (int p = 1; p < n; ++p) {
            if (n % p) continue;
            int i = p;
            while (i < n && r.sequence[size_t(i)] == r.sequence[size_t(i - p)]) ++i;
            if (i == n) {
                period = p;
                break;
            }
        }
    c.n = n;
    c.hash = hash;
    c.period = period;
    return period;
}

// The side's pattern and the weave come together again after their least common multiple: 6
// threads over 8 ends repeat after 24. The result is capped at kPatternThreadLimit and kept in
// warpRepeat or weftRepeat.
int computeSideRepeat(int side) {
    const int threads = patternRecords[side == 1 ? 1 : 0].threadCount;
    const int other = side == 1 ? weaveState.picks : weaveState.ends;
    const int repeat = lcmCapped(threads, other, kPatternThreadLimit);
    (side == 1 ? weftRepeat : warpRepeat) = repeat;
    return repeat;
}

// Hashes threadCount entries, so the count must not exceed the length of the sequence. Code that
// changes one has to keep the other in step.
uint32_t threadSequenceHash(int kind) {
    const PatternRecord &r = patternRecords[kind];
    return XXH32(r.sequence.data(), size_t(std::max(0, r.threadCount)), 0);
}

// Flag 1 notes the present sequences and arms the comparison. Any other value disarms it, after
// which patternSequencesUnchanged answers false.
void notePatternHashes(int flag) {
    hashesArmed = flag == 1;
    if (hashesArmed) {
        notedHashes[0] = threadSequenceHash(0);
        notedHashes[1] = threadSequenceHash(1);
    }
}

bool patternSequencesUnchanged() {
    return hashesArmed && threadSequenceHash(0) == notedHashes[0] && threadSequenceHash(1) == notedHashes[1];
}

// Turns the colours now lying on the first n threads of the fabric into the side's pattern. The
// state before is recorded first, since the resize wipes the sequence, and the text is then
// written anew.
void setThreadColorSequence(int side, int n) {
    recordPatternUndo(side);
    if (!resizeThreadColorSequence(side, n)) return;
    const std::vector<uint8_t> &a = threadArray(side);
    std::copy(a.begin(), a.begin() + std::min<int>(n, int(a.size())), patternRecords[side].sequence.begin());
    rebuildPatternText(side);
}

// The selection applies only if the pattern is exactly as long as the weave, so that a thread
// number means the same in both. first and count may be overwritten even when the result is false,
// so callers have to set them again.
bool patternRangeSelection(int side, int &first, int &count) {
    if (side != 0 && side != 1) return false;
    const int *rect = weaveState.selectionRect;
    const int length = side == 0 ? weaveState.ends : weaveState.picks;
    first = rect[side];
    count = rect[2 + side];
    if (rect[2] <= 0 || rect[3] <= 0 || patternRecords[side].threadCount != length) return false;
    if (first < 0 || count <= 0 || first + count > length) return false;
    return true;
}

// Changes the sequence only, and the caller has to rebuild the text. A positive k moves later
// threads forward: ABCDE becomes BCDEA for k = 1 and EABCD for k = -1.
void rotateThreadSequence(int kind, int k) {
    PatternRecord &r = patternRecords[kind];
    const int n = std::min<int>(r.threadCount, int(r.sequence.size()));
    if (k == 0 || n <= 0) return;
    int first = 0, count = n;
    if (kind <= 1 && patternRangeSelection(kind, first, count)) {
        // Thread i of the range takes thread first + (k + i - first) mod count.
    } else {
        first = 0;
        count = n;
    }
    // Brings k into 0..count-1, as std::rotate needs a middle inside the range. Whole turns end
    // here without any change.
    k %= count;
    if (k < 0) k += count;
    if (k == 0) return;
    auto begin = r.sequence.begin() + first;
    std::rotate(begin, begin + k, begin + count);
}

// Like the rotation this leaves the text to the caller. With rangeOnly set a usable selection
// limits the reversal, and otherwise the whole sequence is turned.
void reverseThreadSequence(int side, bool rangeOnly) {
    PatternRecord &r = patternRecords[side];
    const int n = std::min<int>(r.threadCount, int(r.sequence.size()));
    if (n <= 0) return;
    int first = 0, count = n;
    if (!(rangeOnly && patternRangeSelection(side, first, count))) {
        first = 0;
        count = n;
    }
    std::reverse(r.sequence.begin() + first, r.sequence.begin() + first + count);
}

// Gives the selvedge in pattern notation: 12 threads and colour 2 make "12C". Without selvedge
// threads, or with a colour outside 0..24, the text is empty.
std::string selvedgeLineText(int colour) {
    if (patternRecords[2].threadCount <= 0 || colour < 0 || colour > 24) return {};
    return std::to_string(patternRecords[2].threadCount) + char('A' + colour);
}

// ---- fields ------------------------------------------------------------------

std::string patternFieldText(int kind) {
    if (kind < 0 || kind >= kPatternRecords) return {};
    // With a window attached the field itself is the source, so text typed but not yet applied is
    // seen as well.
    if (patternFieldUi.getText) return patternFieldUi.getText(kind);
    return patternFieldTexts[kind];
}

// Returns the text in thread counts whatever the unit mode. Fewer than two characters cannot hold
// a count and a letter: the selvedge is then set to no threads and the other kinds are read as
// "1a". An empty result for those means the text was refused.
std::string getPatternFieldText(int kind) {
    std::string text = patternFieldText(kind);
    if (text.size() < 2) {
        if (kind == 2) {
            patternRecords[2].threadCount = 0;
            return text;
        }
        return "1a";
    }
    if (!checkPatternText(text.c_str(), kind, true)) return {};
    if (patternUnitMode == 1 && kind != 2) {
        // The densities are read first because the conversion from lengths to threads depends on
        // them.
        applyDensityFields();
        auto t = patternTextToThreads(text.c_str(), kind, patternLengthFactor, patternSideDensity[kind == 1]);
        return t ? *t : std::string();
    }
    return text;
}

// Expects thread counts and converts them for display when the fields show lengths. The field is
// written only after every check and conversion has succeeded, so a refused text leaves it as it
// was. An empty text is not decoded.
bool setPatternFromText(int kind, const char *text) {
    if (kind < 0 || kind >= kPatternRecords || !text) return false;
    if (!checkPatternText(text, kind, true)) return false;
    if (*text && !decodePatternText(text, kind, 1, kPatternThreadLimit)) return false;
    std::string shown = text;
    if (patternUnitMode == 1 && kind != 2) {
        applyDensityFields();
        auto t = patternTextToLengths(text, kind, patternLengthFactor, patternSideDensity[kind == 1]);
        if (!t) return false;
        shown = *t;
    }
    setFieldText(kind, shown);
    return true;
}

// Null switches the kind off, and any other text switches it on. Only the level kinds 3..10 are
// accepted, as the tables have no numbers for the rest.
void setPatternFieldText(int kind, const char *text) {
    if (kind < 3 || kind > 10) return;
    static const int kCommand[11] = {0, 0, 0, 5, 6, 7, 115, 116, 117, 118, 119};
    static const int kAction[11] = {0, 0, 0, 20, 21, 22, 42, 43, 44, 45, 46};
    setFieldText(kind, text ? text : "1a");
    // The command flips the switch: it ends on exactly when a text came.
    patternKindEnabled[kind] = text ? 0 : 1;
    if (patternFieldUi.runCommand) {
        patternFieldUi.runCommand(kCommand[kind]);
        return;
    }
    // Without the command hook the flip is done here, and a kind that ends up switched on is
    // decoded at once.
    patternKindEnabled[kind] = !patternKindEnabled[kind];
    if (patternKindEnabled[kind]) applyPatternAction(kAction[kind], -1);
}

// The way back from a changed sequence: encode it, show the text and decode it again, so that
// runs, colour counts and per-thread arrays agree with the sequence.
void rebuildPatternText(int kind) {
    PatternRecord &r = patternRecords[kind];
    if (r.threadCount <= 0) return;
    std::string text;
    encodePatternText(r.sequence.data(), r.threadCount, text, kind);
    // The sequence already contains the mirrored half written out. If the mode stayed at 0 or 1,
    // the decode below would mirror it a second time.
    r.mirrorMode = -1;
    if ((kind == 0 || kind == 1) && patternFieldUi.mirrorMenu) patternFieldUi.mirrorMenu(kind, 0);
    if (!decodePatternText(text.c_str(), kind, 1, kPatternThreadLimit)) return;
    if (!setPatternFromText(kind, text.c_str())) return;
    rebuildThreadSequence(kind);
}

// ---- undo --------------------------------------------------------------------

void resetPatternUndo() {
    for (auto &ring : undoRings) {
        for (auto &s : ring.slots) s = PatternUndoSlot();
        ring.position = ring.top = -1;
    }
}

bool canUndoPatternText(int side) {
    const PatternUndoRing &ring = undoRings[side];
    // The previous step must still be in its slot. After going back from step 300 to step 45, slot
    // 44 holds step 300 instead of 44, so the undo ends there.
    return ring.position >= 1 && ring.slots[(ring.position - 1) % 256].step == ring.position - 1;
}

bool canRedoPatternText(int side) { return undoRings[side].position < undoRings[side].top; }

int patternUndoPosition(int side) { return side == 0 || side == 1 ? undoRings[side].position : -1; }

void updatePatternUndoButtons(int side) {
    if (patternFieldUi.undoButtons) patternFieldUi.undoButtons(side, canUndoPatternText(side), canRedoPatternText(side));
}

void recordPatternUndo(int side) {
    PatternUndoRing &ring = undoRings[side];
    const uint32_t hash = threadSequenceHash(side);
    // An unchanged sequence adds no step, so rewriting the same pattern in another notation, or
    // applying it twice, leaves the ring alone.
    if (ring.position >= 0 && ring.slots[ring.position % 256].hash == hash) return;
    ring.position++;
    // A new step cuts off the steps that could have been redone.
    ring.top = ring.position;
    PatternUndoSlot &slot = ring.slots[ring.position % 256];
    // The slot describes the state after a change, not before it. Undo therefore goes back to the
    // slot of the previous position.
    slot = {patternFieldText(side), hash, patternRecords[side].mirrorMode, patternUnitMode, ring.position};
    if (!realignInProgress) setFabricModified(1);
    updatePatternUndoButtons(side);
}

namespace {

void restoreSlot(int side) {
    const PatternUndoSlot &slot = undoRings[side].slots[undoRings[side].position % 256];
    // The unit is settled before the text is put back, because the stored text is written in the
    // step's own unit. If the fields cannot be converted, the mode is switched without conversion.
    if (slot.unitMode != patternUnitMode) {
        // The other field follows into the step's unit; the menu shows it.
        if (!setPatternUnitMode(slot.unitMode)) patternUnitMode = slot.unitMode;
        if (patternFieldUi.unitMenu) patternFieldUi.unitMenu(slot.unitMode);
    }
    setFieldText(side, slot.text);
    // The mirror mode has to be in place before the apply, since the rebuild reads it when it
    // expands the runs.
    patternRecords[side].mirrorMode = slot.mirrorMode;
    if (patternFieldUi.mirrorMenu) patternFieldUi.mirrorMenu(side, slot.mirrorMode + 1);
    patternInUndo = 1;
    applyPatternAction(0, -1);
    patternInUndo = 0;
    setFabricModified(1);
    updatePatternUndoButtons(side);
}

}  // namespace

bool undoPatternText(int side) {
    if (!canUndoPatternText(side)) {
        beep();
        return false;
    }
    // The position moves first, as restoreSlot reads the slot at the current position.
    undoRings[side].position--;
    restoreSlot(side);
    return true;
}

bool redoPatternText(int side) {
    if (!canRedoPatternText(side)) {
        beep();
        return false;
    }
    undoRings[side].position++;
    restoreSlot(side);
    return true;
}

void restoreEquivalentPatternText(int side) {
    PatternUndoRing &ring = undoRings[side];
    if (ring.position < 0) return;
    PatternUndoSlot &current = ring.slots[ring.position % 256];
    // Looks back at most ten steps for the same sequence and takes over its text. Mirroring a
    // pattern twice thus brings back the way it was first written instead of the encoder's
    // version. The nearest match ends the search.
    for (int p = ring.position - 1; p >= ring.position - 10 && p > 0; --p) {
        const PatternUndoSlot &earlier = ring.slots[p % 256];
        if (earlier.hash != current.hash) continue;
        if (earlier.text != current.text) {
            current.text = earlier.text;
            setFieldText(side, earlier.text);
        }
        return;
    }
}

// ---- the apply path --------------------------------------------------------

namespace {

// The usual three steps for warp and weft: read the field in thread counts, decode it, expand the
// runs. A refused text returns false and leaves the former sequence in force.
bool decodeSide(int side) {
    const std::string text = getPatternFieldText(side);
    if (text.empty()) return false;
    if (!decodePatternText(text.c_str(), side, 1, kPatternThreadLimit)) return false;
    rebuildThreadSequence(side);
    return true;
}

void rotateAndRebuild(int kind, int k) {
    rotateThreadSequence(kind, k);
    rebuildPatternText(kind);
}

// The thread count of each level kind as last decoded.
int levelThreadCounts[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Kinds 3..10: decode the kind's field when it holds text; the kind's switch
// shows the status text while the kind is on.
void decodeLevelKind(int kind) {
    const std::string text = patternFieldText(kind);
    // An empty field counts as one thread for the status text. A refused text returns earlier and
    // leaves both the count and the label as they were.
    int n = 1;
    if (!text.empty()) {
        if (!checkPatternText(text.c_str(), kind, true)) return;
        n = decodePatternText(text.c_str(), kind, 1, kPatternThreadLimit);
        if (!n) return;
        // Warp tension and loom speed are rebuilt only while switched on.
        if ((kind != 4 && kind != 5) || patternKindEnabled[kind]) rebuildThreadSequence(kind);
        else freeDecodedRuns();
    }
    levelThreadCounts[kind] = n;
    if (patternFieldUi.levelStatus) patternFieldUi.levelStatus(kind, n);
}

}  // namespace

void relabelLevelSwitches() {
    // The weft density levels (kind 3) and the pile heights (kind 8) name
    // their unit on their switch.
    if (!patternFieldUi.levelStatus) return;
    // The counts of the last decoding are used, so a change of unit relabels the switches without
    // decoding again.
    for (int kind : {3, 8}) patternFieldUi.levelStatus(kind, levelThreadCounts[kind]);
}

bool recolorPattern(int side) {
    // Letters become colours 0..24 in the order typed, and other characters are skipped. If
    // exactly one listed colour occurs in the pattern, its threads are spread over the list. If
    // all occur and none is listed twice, they merge into the first. Other cases are refused with
    // a beep.
    std::vector<int> list;
    for (char c : recolorFieldText) {
        const char l = char(std::tolower(uint8_t(c)));
        if (l >= 'a' && l <= 'y') list.push_back(l - 'a');
    }
    PatternRecord &r = patternRecords[side];
    int distinct = 0, occurring = 0, former = -1;
    bool twice = false;
    for (size_t i = 0; i < list.size(); ++i) {
        bool seen = false;
        // A letter listed again is not counted as another colour but stays in the list, so it gets
        // a larger share: AAB draws A twice as often as B.
        for (size_t j = 0; j < i; ++j) seen |= list[j] == list[i];
        twice |= seen;
        if (seen) continue;
        ++distinct;
        if (r.colorThreadCounts[list[i]]) {
            ++occurring;
            former = list[i];
        }
    }
    const int offset = side * 25;
    const int len = int(list.size());
    if (len < 2 || r.threadCount <= 0) {
        beep();
        return false;
    }
    if (occurring == 1) {
        // Fewer than two distinct colours could never avoid three in a row.
        if (distinct < 2) {
            beep();
            return false;
        }
        long d = 0;
        auto draw = [&] { return list[size_t(recolorRandom ? qbase::qRandom() % len : d++ % len)]; };
        // p and q are the colours of the last two threads handled. Both start as the former
        // colour, so the very first draw cannot be that colour.
        int p = former, q = former;
        for (int t = 0; t < r.threadCount; ++t) {
            if (r.sequence[size_t(t)] != former + offset) continue;
            // A draw that would make a third equal colour in a row is repeated. With the list AB
            // and former colour A, the first draw A is rejected and the threads become B, A, B, A.
            int candidate = draw();
            while (candidate == p && p == q) candidate = draw();
            r.sequence[size_t(t)] = uint8_t(candidate + offset);
            q = p;
            p = candidate;
        }
        // With recolorKeepLooks set, yarns and table entries stay as they are and only the
        // sequence changes.
        if (!recolorKeepLooks)
            for (int c : list)
                if (c != former) {
                    copyYarn(&yarnOfColour(former + offset), &yarnOfColour(c + offset));
                    if (ThreadColorTable) copyThreadColorSlots(ThreadColorTable, ThreadColorTable, former + offset, c + offset);
                }
    } else if (occurring == len && !twice) {
        // Every thread in one of the listed colours takes the first one listed, so the colours
        // named later disappear from the pattern.
        for (int t = 0; t < r.threadCount; ++t)
            for (int c : list)
                if (r.sequence[size_t(t)] == c + offset) r.sequence[size_t(t)] = uint8_t(list[0] + offset);
    } else {
        beep();
        return false;
    }
    // Writes the text from the new sequence and recounts the colours, which a later recolouring
    // relies on.
    rebuildPatternText(side);
    redisplayAll();
    return true;
}

namespace {

// Kinds 3..10 (actions 20..22, 42..46): rotate by -1 (even) or +1 (odd).
int levelKindOfShift(int action) { return action >= 100 && action <= 115 ? 3 + (action - 100) / 2 : -1; }

// The decoding steps of the common path; false when a text is refused.
bool decodeWarpStep() { return decodeSide(0); }
bool decodeWeftStep() {
    if (!decodeSide(1)) return false;
    // The second weft reads the runs left by the weft's decode, so it has to be built before they
    // are released below.
    if (doubleWeftInsertion) rebuildThreadSequence(11);
    freeDecodedRuns();
    return true;
}

}  // namespace

// Runs one action by its number. fromSide is the field the action was typed in, or -1. A refused
// text ends the common path early, without a redraw or an undo step.
void applyPatternAction(int action, int fromSide) {
    const int redrawWasSuspended = isRedrawSuspended();
    if (patternUndoResetPending) {
        resetPatternUndo();
        patternUndoResetPending = 0;
    }
    uint8_t savedHidden[50];
    std::memcpy(savedHidden, weaveState.hiddenColorFlags, sizeof savedHidden);
    if (action == 3 || action == 6 || action == 8 || action == 9) {
        currentColorKind = kBackgroundColor;
        currentColorIndex = kBackgroundSlot;
    }
    // Action 35 works on the focus side set before the call, and 37..40 only change which colours
    // are hidden, so these leave the focus as it is.
    const bool keepsFocus = action == 35 || (action >= 37 && action <= 40);
    if (!keepsFocus) patternFocusSide = fromSide;
    if (action != 118 && !(action >= 37 && action <= 40)) patternMapKind = -1;
    // Cases that return are complete in themselves. Those that break go on to the common path,
    // where both sides are decoded from their fields again.
    switch (action) {
    case 3:
    case 9: mirrorFabric(action == 3 ? 0 : 1); return;
    case 5: {
        const std::string text = patternFieldText(2);
        if (!text.empty() && checkPatternText(text.c_str(), 2, true) &&
            decodePatternText(text.c_str(), 2, 1, kPatternThreadLimit)) {
            rebuildThreadSequence(2);
            // Limits the selvedge to 3000 threads through its count alone. The sequence may stay
            // longer, which the count permits.
            patternRecords[2].threadCount = std::min(patternRecords[2].threadCount, 3000);
        }
        return;
    }
    case 6:
    case 8: exchangeWarpAndWeft(action == 6); return;
    // Actions 20..22 mean kinds 3..5, and below 42..46 mean kinds 6..10.
    case 20: case 21: case 22: decodeLevelKind(action - 17); return;
    case 42: case 43: case 44: case 45: case 46: decodeLevelKind(action - 36); return;
    case 7: recolorPattern(recolorSide); return;
    case 33: case 34: recolorSide = action - 33; return;
    case 23:
        doubleWeftInsertion = !doubleWeftInsertion;
        setFabricModified(1);
        patternErrorFlag = 0;
        return;
    case 26: {
        const char *text = pendingPatternText;
        // The pointer is cleared before decoding, so each pending text is used once, even when it
        // is refused.
        pendingPatternText = nullptr;
        if (!text || !decodePatternText(text, 14, 1, kPatternThreadLimit)) {
            patternRecords[14].threadCount = 0;
            return;
        }
        rebuildThreadSequence(14);
        return;
    }
    case 27: undoPatternText(0); return;
    case 28: redoPatternText(0); return;
    case 29: undoPatternText(1); return;
    case 30: redoPatternText(1); return;
    case 31:
    case 32: {
        const int side = action - 31;
        // Resets the side to a single thread of its first colour. Warp letters are written in
        // upper case and weft letters in lower case.
        setFieldText(side, side ? "1a" : "1A");
        applyPatternAction(0, -1);
        if (patternFieldUi.focusField) patternFieldUi.focusField(side, 2);
        std::fill(weaveState.hiddenColorFlags + side * 25, weaveState.hiddenColorFlags + side * 25 + 25, uint8_t(0));
        break;
    }
    case 35:
        // Cleared so that a position found afterwards belongs to this run. Tracking follows the
        // focus side, because there is no typed field to take it from.
        patternCursorPosition = -1;
        patternTrackKind = patternFocusSide;
        break;
    case 36:
        if (patternFieldUi.highlight) patternFieldUi.highlight(-1);
        return;
    case 37: case 38: case 39: case 40: {
        // Actions 37 and 39 address the warp colours, 38 and 40 the weft colours. The first two
        // show all 25 again, the other two flip each flag.
        uint8_t *flags = weaveState.hiddenColorFlags + ((action - 37) % 2) * 25;
        for (int i = 0; i < 25; ++i) flags[i] = action <= 38 ? 0 : flags[i] ^ 1;
        doColorListCB(nullptr, const_cast<char *>("13"), nullptr);
        redrawWeaveEditor();
        return;
    }
    case 41:
        // Writes a mirrored pattern out in full. The rebuild sets the mode back to -1, so the
        // fabric looks the same while the text holds both halves.
        for (int side = 0; side < 2; ++side)
            if (patternRecords[side].mirrorMode != -1) rebuildPatternText(side);
        setFabricModified(1);
        return;
    case 47: setThreadColorSequence(0, weaveState.ends); break;
    case 48: setThreadColorSequence(1, weaveState.picks); break;
    case 49:
    case 50:
        for (int side = 0; side < 2; ++side) {
            std::string text = patternFieldText(side);
            if (action == 49) stripBlanks(text);
            else text = spaceOutPatternText(text);
            setPatternFromText(side, text.c_str());
        }
        return;
    case 51: mergeDensityLevels(); return;
    default: break;
    }
    // The common path.
    if (!decodeWarpStep()) return;
    // The reversal comes after the decode, which would otherwise overwrite it with the sequence
    // from the field.
    if (action == 1) {
        reverseThreadSequence(0, true);
        rebuildPatternText(0);
    }
    if (!decodeWeftStep()) return;
    if (action == 2) {
        reverseThreadSequence(1, true);
        rebuildPatternText(1);
    }
    // Shared by both sides: action 12 turns the warp by 8 threads, and action 18 turns the weft by
    // -1.
    static const int kShift[5] = {0, 1, 8, -1, -8};
    if (action >= 10 && action <= 14) rotateAndRebuild(0, kShift[action - 10]);
    if (action >= 15 && action <= 19) rotateAndRebuild(1, kShift[action - 15]);
    // Action 105 gives kind 3 + 5 / 2 = 5 and, being odd, a turn by +1. Action 104 turns the same
    // kind by -1.
    if (const int kind = levelKindOfShift(action); kind >= 0) rotateAndRebuild(kind, (action % 2) ? 1 : -1);
    if (action == 116 || action == 117) {
        // The scratch field has to be chosen first, as the rebuild writes its text to the field of
        // kind 14.
        if (patternFieldUi.scratchField) patternFieldUi.scratchField(474);
        rotateAndRebuild(14, action == 116 ? -1 : 1);
    }
    // Typed in the warp or weft field: the thread at the cursor is marked in
    // the fabric view.
    if ((fromSide == 0 || fromSide == 1) && patternTrackKind == fromSide && selectedPatternThread >= 0 &&
        patternFieldUi.flashThread)
        patternFieldUi.flashThread(fromSide, selectedPatternThread);
    if (hashesArmed) {
        storedPatternHashes[0] = threadSequenceHash(0);
        storedPatternHashes[1] = threadSequenceHash(1);
        // If both sequences equal the noted ones, the action ends here without redrawing and
        // without an undo step.
        if (patternSequencesUnchanged()) {
            patternTrackKind = -1;
            return;
        }
    }
    // A mouse paint redraws the changed stripes itself.
    if (patternPaintActive) {
        patternTrackKind = -1;
        return;
    }
    patternErrorFlag = 0;
    // These actions update the two repeats but leave the redisplay out.
    const bool quiet = action == 4 || action == 35 || action == 118;
    if (quiet) {
        computeSideRepeat(0);
        computeSideRepeat(1);
    }
    // Restores the state found on entry before the redisplay, so a caller that had suspended
    // drawing still has it suspended.
    setRedrawSuspended(redrawWasSuspended);
    if (!quiet) redisplayAll();
    patternTrackKind = -1;
    // Recorded at the very end so that the steps hold the new sequences. A side that did not
    // change adds none.
    if (!patternInUndo) {
        recordPatternUndo(0);
        recordPatternUndo(1);
    }
    (void)savedHidden;
}

// ---- level kinds, exchanges and mirrors ----------------------------------------

void mergeDensityLevels() {
    if (patternFieldUi.readLevels) patternFieldUi.readLevels();
    // The local name refers to the plain array patternDensityLevels, not to the window's level
    // records, which have a density member.
    double *weftDensityLevels = patternDensityLevels;
    PatternRecord &r = patternRecords[3];
    int target[9];
    // Each used level points to the first used level of equal density. If levels 0, 2 and 4 are
    // used with densities 20, 30 and 20, level 4 joins level 0 and level 2 moves to 1. The map is
    // then 0 to 0, 2 to 1, 4 to 0, and source[1] becomes 2.
    for (int i = 0; i < 9; ++i) {
        target[i] = i;
        if (!r.colorThreadCounts[i]) continue;
        for (int k = 0; k < i; ++k)
            if (r.colorThreadCounts[k] && std::fabs(weftDensityLevels[k] - weftDensityLevels[i]) <= 0.0001) {
                target[i] = k;
                break;
            }
    }
    // Used levels become consecutive.
    int newIndex[9];
    int next = 0;
    for (int i = 0; i < 9; ++i) newIndex[i] = (r.colorThreadCounts[i] && target[i] == i) ? next++ : -1;
    // The densities are copied because the loop below overwrites the levels while still reading
    // old values.
    double values[9];
    std::copy(weftDensityLevels, weftDensityLevels + 9, values);
    int map[25];
    int source[9];
    // Unused levels map to themselves, so entries not mentioned in the merge stay unchanged.
    for (int i = 0; i < 25; ++i) map[i] = i;
    for (int i = 0; i < 9; ++i) source[i] = i;
    for (int i = 0; i < 9; ++i) {
        if (!r.colorThreadCounts[i]) continue;
        map[i] = newIndex[target[i]];
        weftDensityLevels[map[i]] = values[target[i]];
        source[map[i]] = target[i];
    }
    const int n = std::min<int>(r.threadCount, int(r.sequence.size()));
    for (int t = 0; t < n; ++t)
        if (r.sequence[size_t(t)] < 9) r.sequence[size_t(t)] = uint8_t(map[r.sequence[size_t(t)]]);
    // The text is rebuilt from the renumbered sequence, and the hook then moves the field texts by
    // the same source table, so that pattern and levels keep matching.
    if (n > 0) rebuildPatternText(3);
    if (patternFieldUi.remapLevels) patternFieldUi.remapLevels(source);
    showVariableWeftDensityRows();
}

namespace {

// The warp and weft denting texts change places (the window's fields, or the
// program-wide texts without it).
void swapDentingTexts() {
    if (patternFieldUi.swapDentingTexts) {
        patternFieldUi.swapDentingTexts();
        return;
    }
    // Both texts are read before either is set. The spacings are recomputed only when both sides
    // have their new text.
    const std::string warp = getSpacingText(0), weft = getSpacingText(1);
    setSpacingText(0, weft);
    setSpacingText(1, warp);
    updateThreadSpacing(0);
    updateThreadSpacing(1);
}

// The weft has a pick grouping: some group holds more than one pick and the
// weave's last pick does not start a group of its own.
bool weftHasPickGrouping() {
    const ThreadPositionRecord &r = threadPositions[1];
    if (r.patternCount <= 0 || r.maxGroupSize <= 1 || weaveState.picks <= 0) return false;
    const int last = weaveState.picks - 1;
    // With groups starting at picks 0, 2 and 4 and six picks in the weave, the last pick 5 lies in
    // the group from 4 and the answer is true. With five picks, pick 4 starts its own group and
    // the answer is false.
    const int g = r.groupOf(last);
    return g >= 0 && r.groupStart[size_t(g)] != last;
}

}  // namespace

// Exchanges everything stored per colour along with the texts: hidden flags, table entries and
// yarns. Each pair is colour i of the warp and 25 + i of the weft, so a letter keeps its look when
// it changes sides.
void exchangeWarpAndWeft(bool full) {
    for (int i = 0; i < 25; ++i) std::swap(weaveState.hiddenColorFlags[i], weaveState.hiddenColorFlags[25 + i]);
    std::string warp = patternFieldText(0), weft = patternFieldText(1);
    // Only the case of the letters changes, to suit the side the text moves to.
    for (char &c : warp) c = char(std::tolower(uint8_t(c)));
    for (char &c : weft) c = char(std::toupper(uint8_t(c)));
    setPatternFromText(0, weft.c_str());
    setPatternFromText(1, warp.c_str());
    if (ThreadColorTable)
        for (int i = 0; i < 25; ++i)
            for (int step = 0; step < 6; ++step)
                swapColorEntries(&ThreadColorTable[threadColorSlot(0, step, 0, i)],
                                 &ThreadColorTable[threadColorSlot(0, step, 0, 25 + i)]);
    for (int i = 0; i < 25; ++i) {
        swapYarns(&yarnOfColour(i), &yarnOfColour(25 + i));
        prepareEffectYarn(&yarnOfColour(i));
        prepareEffectYarn(&yarnOfColour(25 + i));
    }
    if (full) {
        // If both sides consist of single groups of one thread there is no denting worth
        // exchanging.
        if (!threadPositions[0].singleGroupOne() || !threadPositions[1].singleGroupOne()) swapDentingTexts();
        // The fabric's densities change places, shown and applied again.
        applyDensityFields();
        // The fabric's densities and the copy in patternSideDensity are swapped together, so that
        // length conversions agree with the fabric. The fields were read just before, so values
        // typed but not applied are included.
        std::swap(fabricProperties.warpDensity, fabricProperties.weftDensity);
        std::swap(patternSideDensity[0], patternSideDensity[1]);
        if (patternFieldUi.showDensities) patternFieldUi.showDensities();
        applySideDensityField(0);
        applySideDensityField(1);
        applyToWeaveCB(nullptr, const_cast<char *>("93"), nullptr);
    }
    // Decodes both exchanged texts, which also refills the per-thread arrays and records the undo
    // steps.
    applyPatternAction(0, -1);
    redisplayAll();
    consumptionCB(nullptr, nullptr, nullptr);
}

void mirrorFabric(int side) {
    // Numbers of weave operations, run one after the other in this order further down. The weft
    // list ends with one operation more.
    const std::string axisOps = side == 0 ? "13 0 10" : "13 0 9 152";
    // With a pick grouping the weft first moves on by one pick, and the
    // levels and the weave with it, so that the groups turn round whole.
    const bool pickGrouping = side == 1 && weftHasPickGrouping();
    if (pickGrouping) {
        updateDentingText(1, weaveState.picks);
        for (int kind = 3; kind <= 9; ++kind)
            if (patternKindEnabled[kind] && patternRecords[kind].threadCount > 0) rotateAndRebuild(kind, 1);
        applyToWeaveCB(nullptr, const_cast<char *>("55"), nullptr);
        applyToWeaveCB(nullptr, const_cast<char *>("8"), nullptr);
    }
    if (!decodeSide(side)) return;
    // The pattern moves by the same single pick as the weave. This has to follow the decode, which
    // would undo it.
    if (pickGrouping) rotateThreadSequence(1, 1);
    const uint8_t wasModified = fabricModified;
    const int redrawWasSuspended = isRedrawSuspended();
    setRedrawSuspended(1);
    uint8_t savedHidden[50];
    std::memcpy(savedHidden, weaveState.hiddenColorFlags, sizeof savedHidden);
    // The hidden flags are cleared for the duration of the operations and put back from the saved
    // copy at the end.
    std::fill(std::begin(weaveState.hiddenColorFlags), std::end(weaveState.hiddenColorFlags), uint8_t(0));
    realignInProgress = true;
    reverseThreadSequence(side, false);
    rebuildPatternText(side);
    int s = 0;
    if (side == 0) {
        totalWarpEnds = std::clamp(totalWarpEnds, 50, kPatternThreadLimit);
        const int repeat = computeSideRepeat(0);
        // Works out how far the warp has to move so that it still starts correctly after the
        // reversal. A repeat of 24 with 100 ends gives 24 - 4 = 20. With 96 ends the result would
        // be 24, a whole repeat, which the next line turns into 0.
        if (!patternSettings.oneRepeatSim && repeat > 0) s = repeat - totalWarpEnds % repeat;
        if (s == repeat) s = 0;
    }
    shiftDenting(side, s, 0, 0);
    shiftDoubleLayoutText(side, 0, s);
    if (side == 0) swapLongFloatPairs();
    // Splits the list at the blanks and passes each number as text, the form in which the weave
    // callback takes its operation.
    for (size_t start = 0, end; start < axisOps.size(); start = end + 1) {
        end = axisOps.find(' ', start);
        if (end == std::string::npos) end = axisOps.size();
        const std::string op = axisOps.substr(start, end - start);
        applyToWeaveCB(nullptr, const_cast<char *>(op.c_str()), nullptr);
    }
    if (side == 0) shiftJacquardImageRows(s);
    const int n = patternRecords[side].threadCount;
    // A shift by whole pattern lengths would change nothing and is left out.
    if (s != 0 && n > 1 && s % n != 0) {
        rotateThreadSequence(side, s);
        rebuildPatternText(side);
        const int w = std::max(1, weaveState.ends);
        // The shift is reduced to the weave's width: s = 20 with 8 ends moves the weave by 4.
        shiftWeave((w + s % w) % w, 0);
    }
    flipOverprintImages(side);
    std::memcpy(weaveState.hiddenColorFlags, savedHidden, sizeof savedHidden);
    realignInProgress = false;
    setRedrawSuspended(redrawWasSuspended);
    applyPatternAction(0, -1);
    // The apply above marks the fabric as modified when it records its step. The flag is set back
    // to what it was before the mirroring.
    setFabricModified(wasModified);
    // Has to come after the apply, because it replaces the text in the step recorded there.
    if (patternSettings.keepPatternReverse) restoreEquivalentPatternText(side);
}

// Gives n entries preset to -1. The pointer belongs to patternMap and is valid until the next call
// or until freePatternThreadMap. A negative n counts as 0.
int *patternThreadMap(int kind, int n) {
    patternMapKind = kind;
    patternMap.assign(size_t(std::max(0, n)), -1);
    return patternMap.data();
}

void freePatternThreadMap() {
    patternMap.clear();
    patternMap.shrink_to_fit();
    patternMapKind = -1;
}

void takeStoredPatternNames() {
    storedPatternNames[0] = fabricProperties.warpPatternCode;
    storedPatternNames[1] = fabricProperties.weftPatternCode;
    if (patternFieldUi.infoLabel) patternFieldUi.infoLabel();
}

// Lists only the sides that have a stored name, each as label, colon and name, with three blanks
// after the warp part. Without a message source English labels are used, and the text is cut at
// 500 characters.
std::string patternInfoText() {
    std::string text;
    const char *names[2] = {patternMessageText ? patternMessageText(97) : "Warp pattern",
                            patternMessageText ? patternMessageText(98) : "Weft pattern"};
    for (int side = 0; side < 2; ++side)
        if (!storedPatternNames[side].empty())
            text += std::string(names[side] ? names[side] : "") + ": " + storedPatternNames[side] + (side ? "" : "   ");
    if (text.size() > 500) text.resize(500);
    return text;
}

int applyPatternCalls = 0;

// A counter instead of a flag, so that a nested call does not clear it while the outer one is
// still running.
int patternApplyBusy = 0;

// The action number comes as text in the client data, and none means 0, the plain apply.
// beforeApply has to run first, since it reads the settings the action uses and tells which side
// was typed in.
void applyPatternCB(Widget w, XtPointer clientData, XtPointer) {
    ++applyPatternCalls;
    const int action = clientData ? std::atoi(static_cast<const char *>(clientData)) : 0;
    const int side = patternFieldUi.beforeApply ? patternFieldUi.beforeApply(w, action) : -1;
    ++patternApplyBusy;
    applyPatternAction(action, side);
    --patternApplyBusy;
}


int patternUnitIsLength() { return patternUnitMode; }

// The switch of the kind that action `action` decodes (20..22: kinds 3..5,
// 42..46: kinds 6..10).
int patternFieldSwitch(int action) {
    if (action >= 20 && action <= 22) return patternKindEnabled[action - 17];
    if (action >= 42 && action <= 46) return patternKindEnabled[action - 36];
    return 0;
}

void setPendingPatternText(const char *text) { pendingPatternText = text; }

// The level kinds' actions in the order the redisplay runs them.
static const char *const kLevelKindActions[] = {"20", "21", "22", "42", "43", "44", "45", "46"};

// Goes through the callback rather than applyPatternAction, so the settings are read again before
// each kind is decoded.
void reapplyActivePatterns() {
    for (const char *action : kLevelKindActions)
        if (patternFieldSwitch(std::atoi(action))) applyPatternCB(nullptr, const_cast<char *>(action), nullptr);
}

bool weaveShowsLevelKinds() {
    // Covers kinds 3..7 only. Kinds 8..10 do not count here.
    for (int action : {20, 21, 22, 42, 43})
        if (patternFieldSwitch(action)) return true;
    return false;
}


void mirrorWarpPattern() {
    std::printf("need to mirror warp pattern so it starts correctly from the right\n");
    applyPatternAction(1, -1);
    const int repeat = computeSideRepeat(0);
    if (repeat <= 0 || repeat == totalWarpEnds % repeat) return;
    // With a repeat of 24 and 100 ends the shift is 20. Pattern and weave are moved by the same
    // amount, each reduced to its own length, so they stay aligned with each other.
    const int shift = repeat - totalWarpEnds % repeat;
    const int n = patternRecords[0].threadCount;
    if (n > 1 && shift % n != 0) {
        rotateThreadSequence(0, shift);
        rebuildPatternText(0);
    }
    const int w = std::max(1, weaveState.ends);
    shiftWeave((w + shift % w) % w, 0);
}

// "2" (the option menu made): the menu shows the bracket kind in force;
// "0" or "1": the kind is chosen and both texts are written with it.
void setBracketCB(Widget w, XtPointer clientData, XtPointer) {
    // Remembered from the call with "2", because the later calls come from the menu's buttons and
    // not from the menu itself.
    static Widget menu = nullptr;
    const int kind = clientData ? std::atoi(static_cast<const char *>(clientData)) : 2;
    if (kind == 2 && w) menu = w;
    if (kind != 0 && kind != 1) {
        if (menu && patternFieldUi.bracketMenu) patternFieldUi.bracketMenu(menu, groupBracketKind);
        return;
    }
    groupBracketKind = kind;
    if (menu && patternFieldUi.bracketMenu) patternFieldUi.bracketMenu(menu, kind);
    // The sequences stay the same. Rebuilding only writes their texts again with the new brackets.
    rebuildPatternText(0);
    rebuildPatternText(1);
}

// The hook first brings the typed densities into the fabric's properties, from which they are then
// copied. Without a link that tells the unit, metric is assumed.
void applyDensityFields() {
    if (patternFieldUi.readDensities) patternFieldUi.readDensities();
    patternSideDensity[0] = fabricProperties.warpDensity;
    patternSideDensity[1] = fabricProperties.weftDensity;
    patternLengthFactor = !colourLinks.fieldIsMetric || colourLinks.fieldIsMetric(6) ? 100.0 : 62.992126;
}

bool setPatternUnitMode(int mode) {
    // A mode already in force or outside 0..1 counts as success and changes nothing.
    if (mode == patternUnitMode || (mode != 0 && mode != 1)) return true;
    applyDensityFields();
    std::string texts[2];
    for (int side = 0; side < 2; ++side) {
        texts[side] = patternFieldText(side);
        if (texts[side].empty() || !checkPatternText(texts[side].c_str(), side, true)) {
            if (texts[side].empty()) beep();
            return false;
        }
    }
    // Both texts are converted before anything is stored. If one side fails, mode and fields stay
    // as they were, so the two sides cannot end up in different units.
    std::string converted[2];
    for (int side = 0; side < 2; ++side) {
        auto t = mode == 1 ? patternTextToLengths(texts[side].c_str(), side, patternLengthFactor, patternSideDensity[side])
                           : patternTextToThreads(texts[side].c_str(), side, patternLengthFactor, patternSideDensity[side]);
        if (!t) return false;
        converted[side] = *t;
    }
    patternUnitMode = mode;
    for (int side = 0; side < 2; ++side) setFieldText(side, converted[side]);
    return true;
}

void setUnitCB(Widget, XtPointer clientData, XtPointer) {
    // A switch that fails leaves the mode, and the menu returns to it.
    if (!setPatternUnitMode(clientData ? std::atoi(static_cast<const char *>(clientData)) : 0) && patternFieldUi.unitMenu)
        patternFieldUi.unitMenu(patternUnitMode);
}

// ---- threading text of the fabric report --------------------------------------

const char *(*patternMessageText)(int number) = nullptr;

// Writes the threading from first up to but not including last as shaft numbers with bracketed
// repeats. The result lies in a static string that the next call overwrites. It is empty if the
// range cannot be written this way.
const char *patternMarkupText(int markup, int summary, int first, int last) {
    static std::string result;
    result.clear();
    const WeaveDraftState &st = weaveState;
    first = std::max(0, first);
    last = std::min<int>(last, int(st.threading.size()));
    if (st.shafts > 29 || last <= first) return result.c_str();
    int same = 0;
    // Refuses shafts outside 0..24, which have no letter in the notation, and any run of ten or
    // more neighbouring ends on the same shaft.
    for (int e = first; e < last; ++e) {
        if (st.threading[size_t(e)] < 0 || st.threading[size_t(e)] > 24) return result.c_str();
        same = (e > first && st.threading[size_t(e)] == st.threading[size_t(e - 1)]) ? same + 1 : 1;
        if (same >= 10) return result.c_str();
    }
    bool straight = true;
    // Straight means that end e is on shaft e, counted from the start of the weave and not from
    // first. The summary then needs only the label and the number of ends.
    for (int e = first; e < last && straight; ++e) straight = st.threading[size_t(e)] == e;
    if (summary && straight) {
        const char *label = patternMessageText ? patternMessageText(44) : "";
        result = std::string(label ? label : "") + " " + std::to_string(last - first);
        return result.c_str();
    }
    PatternRecord &scratch = patternRecords[14];
    if (!resizeThreadColorSequence(14, last - first)) return result.c_str();
    for (int e = first; e < last; ++e) {
        const int v = st.threading[size_t(e)];
        // The mirrored drafting counts shafts from the other side: with 8 shafts, index 2 becomes
        // 8 - 1 - 2 = 5.
        scratch.sequence[size_t(e - first)] =
            uint8_t(patternNotationSettings.mirrorNumericDrafting ? std::max(0, st.shafts - 1 - v) : v);
    }
    std::string encoded;
    encodePatternText(scratch.sequence.data(), scratch.threadCount, encoded, 14);
    std::string out;
    // Each count is read together with the character behind it. "2(1A1B)" first gives "2(", then
    // "1," and "2,", and the closing bracket replaces the last comma, so the result is "2(1,2)".
    for (size_t i = 0; i < encoded.size();) {
        const char c = encoded[i];
        if (std::isdigit(uint8_t(c))) {
            size_t j = i;
            while (j < encoded.size() && std::isdigit(uint8_t(encoded[j]))) j++;
            const std::string digits = encoded.substr(i, j - i);
            const char next = j < encoded.size() ? encoded[j] : '\0';
            if (next == '(' || next == '[') {
                if (markup) {
                    // With markup a repeat count of more than four digits gives up the whole text.
                    if (digits.size() > 4) {
                        result.clear();
                        return result.c_str();
                    }
                    out += patternNotationSettings.boldHtml ? "<b>" + digits + "</b>" : digits;
                } else {
                    out += digits;
                }
                out += next;
            } else {
                const int count = std::atoi(digits.c_str());
                // The letter A is 65, so subtracting 64 numbers the shafts from 1. "3B" is written
                // out as "2,2,2,".
                const int shaft = next - 64;
                for (int k = 0; k < count; ++k) out += std::to_string(shaft) + ",";
            }
            i = j + 1;
            continue;
        }
        if ((c == ')' || c == ']') && !out.empty() && out.back() == ',') out.back() = c;
        else out += c;
        ++i;
    }
    // Removes the comma left behind by the last shaft number. A comma further inside the text
    // stays.
    const size_t comma = out.rfind(',');
    if (comma != std::string::npos && comma + 2 >= out.size()) out.erase(comma);
    result = out;
    return result.c_str();
}
