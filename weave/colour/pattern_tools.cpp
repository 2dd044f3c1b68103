// The whole-pattern tools of the pattern editor (see pattern_tools.h).
#include "colour/pattern_tools.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour/blanket.h"
#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "colour/range_list.h"
#include "colour/two_beams.h"
#include "colour/variants.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "jacquard/weave_panel.h"
#include "qbase/random.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_state.h"

void applyToWeaveCB(Widget w, XtPointer client, XtPointer call);

PatternToolsUi patternToolsUi;
CentringState centring;
StretchState stretchState;
RemapState remapState = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
                         0, 0};
DivisionState divisionState;
std::string generatorColoursLabel, generatorLengthsLabel;

namespace {

// The counter goes up even when no window has installed its redisplay hook.
void redisplay() {
    redisplayCount++;
    if (patternFieldUi.redisplay) patternFieldUi.redisplay();
}

void changeColours() {
    if (patternToolsUi.changeColors) patternToolsUi.changeColors();
}

// A missing message becomes an empty string, so the "%s" formats further down always get a valid
// pointer.
const char *messageOf(int n) {
    const char *t = patternMessageText ? patternMessageText(n) : nullptr;
    return t ? t : "";
}

// The side's text decoded into its record (the sequence and the per-thread
// colours); false when it does not read.
bool decodeIntoRecord(int side, const std::string &text) {
    // The brackets are checked before decoding, which empties decodedRuns. rebuildThreadSequence
    // must follow directly, because it consumes those runs and another decode would replace them.
    if (text.empty()) return false;
    if (!checkPatternText(text.c_str(), side, true)) return false;
    if (!decodePatternText(text.c_str(), side, 1, kPatternThreadLimit)) return false;
    rebuildThreadSequence(side);
    return true;
}

// Sets and decodes a text into the side (the field shows it).
bool setSideText(int side, const std::string &text) {
    // An empty text that setPatternFromText accepts counts as success, but there are no runs to
    // rebuild a sequence from.
    if (!setPatternFromText(side, text.c_str())) return false;
    if (!text.empty()) rebuildThreadSequence(side);
    return true;
}

int letterIndex(char c) {
    const int l = std::tolower(uint8_t(c)) - 'a';
    return l >= 0 && l < 25 ? l : -1;
}

// Decodes a text as the scratch pattern (kind 14); the decoded relative codes.
std::vector<uint8_t> decodeScratch(const std::string &text) {
    // Overwrites record 14, so its earlier content is lost. Errors of this kind are not reported,
    // so callers must treat an empty result as a text that gave no threads.
    PatternRecord &s = patternRecords[14];
    s.mirrorMode = -1;
    setPendingPatternText(text.c_str());
    applyPatternAction(26, -1);
    std::vector<uint8_t> out;
    if (s.threadCount > 0)
        for (int i = 0; i < s.threadCount && i < int(s.sequence.size()); ++i) out.push_back(uint8_t(s.sequence[size_t(i)] % 25));
    return out;
}

// Exchanges colour a and b (relative) of the side everywhere a colour lives.
void exchangeColours(int side, int a, int b) {
    // Works on relative codes; O moves them to the side's own range, 0..24 for warp and 25..49 for
    // weft. The colour table, the yarns, the section maps and the variants must change together,
    // or a letter would show one colour's yarn with another's shade.
    const int O = 25 * side;
    if (ThreadColorTable)
        for (int step = 0; step < 6; ++step)
            for (int c = 0; c < 5; ++c)
                swapColorEntries(&ThreadColorTable[threadColorSlot(0, step, c, O + a)],
                                 &ThreadColorTable[threadColorSlot(0, step, c, O + b)]);
    swapYarns(&yarnTable[O + a], &yarnTable[O + b]);
    PatternRecord &r = patternRecords[side];
    for (auto &map : r.sectionColorMaps) std::swap(map[a], map[b]);
    if (variantTable.size() > 1)
        for (auto &v : variantTable) swapVariantColors(v.get(), O + a, O + b);
}

// Renumbers one side; the text has been decoded into the record.
void renumberSide(int side) {
    // Letters are numbered in the order they first appear in the text. For the warp text "2C 1A
    // 3C", C becomes A, A becomes B, and the unused B moves to the free place C, giving "2A 1B
    // 3A".
    PatternRecord &r = patternRecords[side];
    std::string text = patternFieldText(side);
    int newIndex[25];
    std::fill(std::begin(newIndex), std::end(newIndex), -1);
    bool used[25] = {};
    int next = 0;
    auto take = [&](int old) {
        if (old < 0 || old > 24 || newIndex[old] >= 0) return;
        // In the weft y keeps its place, matching its role as the default second weft in the
        // decoder, and the other colours share places 0 to 23.
        if (side == 1 && old == 24) return;  // y stays y
        if (side == 1 && next == 24) return;
        newIndex[old] = next++;
        used[old] = true;
    };
    for (char c : text)
        if (std::isalpha(uint8_t(c))) take(letterIndex(c));
    // Colours that appear only through the maps of later sections are not in the text, so they are
    // numbered after it, as far as the mapped colour has threads.
    const int sections = std::clamp(r.sectionCount, 1, kMaxSections);
    if (sections > 1)
        for (int s = 1; s < sections; ++s)
            for (int c = 0; c < 25; ++c)
                if (r.colorThreadCounts[c] > 0) take(r.sectionColorMaps[s][c] % 25);
    if (side == 1) newIndex[24] = 24;
    // Colours reached by nothing keep the places left over, in order.
    bool taken[25] = {};
    for (int c = 0; c < 25; ++c)
        if (newIndex[c] >= 0) taken[newIndex[c]] = true;
    // The index only moves forward, as the leftover colours are placed in ascending order. There
    // are as many free places as colours without one, so the search ends.
    int free = 0;
    for (int c = 0; c < 25; ++c)
        if (newIndex[c] < 0) {
            while (taken[free]) ++free;
            newIndex[c] = free;
            taken[free] = true;
        }
    // The letters of the text.
    for (char &c : text) {
        const int l = std::isalpha(uint8_t(c)) ? letterIndex(c) : -1;
        if (l < 0) continue;
        const int n = newIndex[l];
        c = char((side == 0 ? 'A' : 'a') + n);
    }
    // The colours move by pairwise exchanges: where[j] is the slot holding
    // old colour j, who[s] the old colour in slot s.
    int where[25], who[25];
    // An exchange also moves a colour that may still be waiting for its own turn, so both tables
    // are kept up to date. In the example above A goes from slot 0 to 1, which puts B in slot 0; C
    // then goes from 2 to 0, which sends B to slot 2.
    for (int i = 0; i < 25; ++i) where[i] = who[i] = i;
    for (int j = 0; j < 25; ++j) {
        // Colours found by neither the text nor the sections start no exchange of their own; they
        // move when another colour needs their slot.
        if (!used[j]) continue;
        const int target = newIndex[j], source = where[j];
        if (target == source) continue;
        exchangeColours(side, source, target);
        const int k = who[target];
        who[target] = j;
        who[source] = k;
        where[j] = target;
        where[k] = source;
    }
    // The exchanges moved entries between the indices of each map; the stored values are colour
    // codes too and need the new numbers. The side offset is kept: if colour 2 became 0, a weft
    // value of 27 becomes 25.
    for (auto &map : r.sectionColorMaps)
        for (auto &v : map) v = uint8_t(newIndex[v % 25] + (v >= 25 ? 25 : 0));
    // Must come after the exchanges, so that the rebuilt sequence meets yarns and colours that are
    // already in their new places.
    setSideText(side, stripOuterGroup(text));
    std::string &separator = separatorFieldTexts[side];
    for (char &c : separator) {
        const int l = std::isalpha(uint8_t(c)) ? letterIndex(c) : -1;
        if (l >= 0) c = char((side == 0 ? 'A' : 'a') + newIndex[l]);
    }
    if (patternToolsUi.separatorField) patternToolsUi.separatorField(side);
}

}  // namespace

// ---- copying and renumbering ------------------------------------------------------

void copySidePattern(int from, int to) {
    // Accepts just warp to weft or weft to warp; other arguments change nothing.
    if ((from != 0 && from != 1) || to != 1 - from) return;
    std::fill(std::begin(weaveState.hiddenColorFlags), std::end(weaveState.hiddenColorFlags), uint8_t(0));
    PatternRecord &s = patternRecords[from], &d = patternRecords[to];
    d.runLengths = s.runLengths;
    d.runColors = s.runColors;
    d.runCount = s.runCount;
    d.mirrorMode = s.mirrorMode;
    // Mirror mode -1 corresponds to the first menu item, hence the shift by one.
    if (patternFieldUi.mirrorMenu) patternFieldUi.mirrorMenu(to, s.mirrorMode + 1);
    d.colorsInUse = s.colorsInUse;
    d.activeSectionCount = s.activeSectionCount;
    d.sectionCount = s.sectionCount;
    d.sectionLength = s.sectionLength;
    std::copy(std::begin(s.colorThreadCounts), std::end(s.colorThreadCounts), d.colorThreadCounts);
    std::copy(std::begin(s.sectionActive), std::end(s.sectionActive), d.sectionActive);
    if (patternToolsUi.sectionSpins) patternToolsUi.sectionSpins(to);
    const int So = 25 * from, Do = 25 * to;
    for (int c = 0; c < 25; ++c) {
        copyYarn(&yarnTable[So + c], &yarnTable[Do + c]);
        prepareEffectYarn(&yarnTable[Do + c]);
        if (ThreadColorTable) copyThreadColorSlots(ThreadColorTable, ThreadColorTable, So + c, Do + c);
    }
    // The values are colour codes of the source side, so they are reduced to 0..24 and moved to
    // the target's range: warp code 3 becomes weft code 28.
    for (int sct = 0; sct < kMaxSections; ++sct)
        for (int c = 0; c < 25; ++c) d.sectionColorMaps[sct][c] = uint8_t(s.sectionColorMaps[sct][c] % 25 + Do);
    std::string text = patternFieldText(from);
    // The case of a letter follows the side, upper for warp and lower for weft.
    for (char &c : text) c = char(to == 1 ? std::tolower(uint8_t(c)) : std::toupper(uint8_t(c)));
    // Reads the converted text into the target after its colours and maps are in place; the
    // section flags and pixels below are then refreshed from the finished record.
    setSideText(to, text);
    buildSectionFlags(0);
    buildSectionFlags(1);
    updateThreadColorPixels();
    redisplay();
    changeColours();
}

bool renumberPatternColours() {
    std::fill(std::begin(weaveState.hiddenColorFlags), std::end(weaveState.hiddenColorFlags), uint8_t(0));
    // A trial decode of the warp comes before the renumbering of either side, so an empty or
    // unreadable warp text ends here with a beep.
    const std::string warp = getPatternFieldText(0);
    if (warp.empty() || patternFieldText(0).empty() || !decodePatternText(warp.c_str(), 0, 1, kPatternThreadLimit)) {
        beep();
        changeColours();
        return false;
    }
    // The trial decode served as a check, and each side is decoded again in the loop.
    freeDecodedRuns();
    applyPatternAction(0, -1);
    buildSectionFlags(0);
    buildSectionFlags(1);
    for (int side = 0; side < 2; ++side) {
        const std::string text = getPatternFieldText(side);
        // renumberSide relies on the record's thread counts and section data, so each side is
        // decoded first. The warp is finished before the weft is read, so a false return for the
        // weft leaves the warp renumbered.
        if (!decodeIntoRecord(side, text)) {
            changeColours();
            return false;
        }
        buildSectionFlags(side);
        renumberSide(side);
    }
    buildSectionFlags(0);
    buildSectionFlags(1);
    redisplay();
    freeDecodedRuns();
    changeColours();
    return true;
}

// ---- centring ------------------------------------------------------------------

int centringEdge(int target) {
    // The number of threads that should look symmetrical, depending on the target: the weft
    // repeat, one section without its separator threads, or the full warp.
    switch (target) {
    case 6: return weftRepeat;
    case 7: return patternRecords[0].sectionLength - patternRecords[0].separatorCount;
    case 8: return patternRecords[1].sectionLength - patternRecords[1].separatorCount;
    default: return totalWarpEnds;
    }
}

// Never below 1, so the result can be used as a divisor.
int centringWeaveSize(int target) { return std::max(1, centringSide(target) ? weaveState.picks : weaveState.ends); }

int centringRepeat(int target) { return std::max(1, computeSideRepeat(centringSide(target))); }

// Tries each start of a window of E threads and measures how far its two ends mirror each other.
// For the repeat A A B with R = 3, E = 3 and o = 0, candidate 1 gives the window A B A, which
// matches all the way, so the offset is 1.
int bestCentreOffset(const std::vector<uint8_t> &seq, int R, int E, int W, int o, bool round) {
    const long long n = static_cast<long long>(seq.size());
    if (n <= 0 || R <= 0) return 0;
    // The second addition of n keeps the index in range for negative positions, as % in C++ keeps
    // the sign of the dividend.
    auto at = [&](long long i) { return seq[size_t(((i % n) + n) % n)]; };
    int bestLength[3] = {-1, -1, -1}, bestCandidate[3] = {1, 1, 1};
    // Besides the exact width, a window one thread wider and one thread narrower is tried.
    static const int kDelta[3] = {0, 1, -1};
    for (int l = 1; l <= R; ++l) {
        const long long p = o + l;
        for (int m = 0; m < 3; ++m) {
            const long long q = (long long)E + o + l - 1 + kDelta[m];
            int length = 0;
            if (at(p) == at(q)) {
                // Length is the number of matching pairs counted inwards from both ends: 0 when
                // the outer threads differ, R when no mismatch turns up.
                length = R;
                for (int i = 1; i <= R; ++i)
                    if (at(p + i) != at(q - i)) {
                        length = i;
                        break;
                    }
            }
            if (length > bestLength[m]) {
                bestLength[m] = length;
                bestCandidate[m] = l;
            }
        }
    }
    // The comparisons are strict, so on a tie the exact width beats the other two, and within one
    // width the earliest candidate stays.
    int best = bestLength[1] > bestLength[0] ? 1 : 0;
    if (bestLength[2] > bestLength[best]) best = 2;
    int l = bestCandidate[best];
    // In a longer pattern a match of under ten threads says little, so the whole repeat is scored
    // instead. A matching pair is worth 101 when the next thread has the same colour and 1
    // otherwise, which makes wide stripes outweigh scattered single threads.
    if (n > 20 && bestLength[best] < 10) {
        long long bestScore = -1;
        for (int c = 1; c <= R; ++c) {
            long long score = 0;
            for (long long k = 0; k < n; ++k) {
                const long long a = o + c + k;
                if (at(a) == at((long long)E + o + c - 1 - k)) score += at(a + 1) == at(a) ? 101 : 1;
            }
            if (score > bestScore) {
                bestScore = score;
                l = c;
            }
        }
    }
    int offset = int((o + l) % R);
    // Rounds to the nearest multiple of the weave size so that the weave need not be cut: with W =
    // 8, offset 13 gives 8 * ((4 + 13) / 8) = 16. The result can reach R, which is the same as no
    // shift and becomes 0 below.
    if (round && W > 0) offset = W * ((W / 2 + offset) / W);
    if (offset >= R) offset = 0;
    return offset;
}

// Measures the stripe at each edge of the window that starts at o, so the two widths can be
// compared. Each is capped at R, which also ends the loops for a pattern of one colour.
void centringEndRuns(const std::vector<uint8_t> &seq, int R, int E, int o, int &left, int &right) {
    left = right = 0;
    const long long n = static_cast<long long>(seq.size());
    if (n <= 0) return;
    auto at = [&](long long i) { return seq[size_t(((i % n) + n) % n)]; };
    const uint8_t first = at(o);
    while (left < R && at(o + left) == first) ++left;
    const long long last = (long long)E + o - 1;
    while (right < R && at(last - right) == at(last)) ++right;
}

bool applyCentring() {
    const int side = centringSide(centring.target);
    const int o = centring.offset;
    // An offset of 0 returns false and leaves the pattern, the weave and the display as they are.
    if (o == 0) return false;
    rotateThreadSequence(side, o);
    rebuildPatternText(side);
    const int w = side ? weaveState.picks : weaveState.ends;
    if (w > 0) {
        // The weave moves by the same number of threads as the colours, so each thread keeps its
        // interlacing. The amount is brought into 0..w-1 first: offset -3 with a weave of 8
        // becomes 5.
        const int s = (o % w + w) % w;
        if (side == 0) shiftWeave(s, 0);
        else shiftWeave(0, s);
    }
    // The shift is now part of the sequence, so leaving the offset in place would apply it again
    // on the next call.
    centring.offset = 0;
    applyToWeaveCB(nullptr, const_cast<char *>("18"), nullptr);
    redisplay();
    return true;
}

// ---- stretching ----------------------------------------------------------------

void initStretch(int side) {
    // Takes the current pattern as the base for the following stretches. It must run before
    // stretchPattern, which refuses to work without a saved state.
    StretchState &s = stretchState;
    s.side = side == 1 ? 1 : 0;
    const PatternRecord &r = patternRecords[s.side];
    s.length = std::max(1, r.threadCount);
    s.percent = 100;
    s.savedText = getPatternFieldText(s.side);
    s.savedLength = r.threadCount;
    s.savedSequence.assign(r.sequence.begin(), r.sequence.begin() + std::min<int>(r.threadCount, int(r.sequence.size())));
    s.saved = true;
}

bool stretchPattern() {
    StretchState &s = stretchState;
    // Each stretch starts from the saved sequence and not from the previous result, so trying
    // several sizes in turn does not lose more and more detail.
    const long long L0 = s.savedLength;
    if (!s.saved || L0 <= 0 || int(s.savedSequence.size()) < L0) {
        beep();
        return false;
    }
    long long L;
    // The field edited last decides and the other is computed from it. With 7 saved threads, 50
    // percent gives 3.5 + 0.5 = 4 threads.
    if (!s.editPercent) {
        L = std::clamp(s.length, 1, kPatternThreadLimit);
        s.percent = int(std::clamp<long long>((long long)(double(L) * 100.0 / double(L0) + 0.5), 1, 10000));
    } else {
        s.percent = std::clamp(s.percent, 1, 10000);
        L = std::clamp<long long>((long long)(double(L0) * s.percent / 100.0 + 0.5), 1, kPatternThreadLimit);
    }
    s.length = int(L);
    if (!resizeThreadColorSequence(s.side, int(L))) return false;
    PatternRecord &r = patternRecords[s.side];
    // Each new thread takes the colour at the same relative place. Going from 4 to 6 threads reads
    // the saved threads 0, 0, 1, 2, 2, 3. The product is formed in long long because two lengths
    // near the limit would overflow an int.
    for (long long i = 0; i < L; ++i) r.sequence[size_t(i)] = s.savedSequence[size_t(i * L0 / L)];
    rebuildPatternText(s.side);
    redisplay();
    return true;
}

bool restoreStretch() {
    StretchState &s = stretchState;
    if (!s.saved) {
        beep();
        return false;
    }
    const std::string text = s.savedText;
    const int side = s.side;
    setSideText(side, text);
    redisplay();
    // Saves the restored pattern as the new base and puts the percentage back to 100.
    initStretch(side);
    return true;
}

// ---- run divisibility --------------------------------------------------------------

bool applyRunDivisors(int side, const char *text) {
    if (side != 0 && side != 1) return false;
    int divisors[25];
    const int count = text && *text ? parseRangeList(text, divisors, 25, 1, 99, 0, 1, 1) : 0;
    if (count <= 0) {
        beep();
        return false;
    }
    rebuildPatternText(side);
    const PatternRecord &r = patternRecords[side];
    const int n = std::min<int>(r.threadCount, int(r.sequence.size()));
    if (n <= 0) return false;
    // The runs are collected in full before the resize, because resizing and refilling work on the
    // very sequence they are read from.
    std::vector<uint8_t> codes;
    std::vector<long long> lengths;
    for (int i = 0; i < n;) {
        int j = i;
        while (j < n && r.sequence[size_t(j)] == r.sequence[size_t(i)]) ++j;
        // The divisors are dealt out by colour and start over when the list is shorter: with 4 and
        // 6, A uses 4, B uses 6 and C uses 4 again.
        const long long d = divisors[(r.sequence[size_t(i)] % 25) % count];
        codes.push_back(r.sequence[size_t(i)]);
        // Rounds to the nearest multiple, but never to zero. With divisor 4 a run of 7 becomes (7
        // + 2) / 4 * 4 = 8, and a run of 1 becomes 4 so that the colour does not vanish.
        lengths.push_back(std::max(1LL, ((j - i) + d / 2) / d) * d);
        i = j;
    }
    long long total = 0;
    for (long long l : lengths) total += l;
    if (total < 1 || total > 65532) return false;
    if (!resizeThreadColorSequence(side, int(total))) return false;
    PatternRecord &w = patternRecords[side];
    size_t t = 0;
    for (size_t k = 0; k < codes.size(); ++k)
        for (long long i = 0; i < lengths[k]; ++i) w.sequence[t++] = codes[k];
    rebuildPatternText(side);
    redisplay();
    return true;
}

// ---- colour remap ------------------------------------------------------------------

void resetRemapTable() {
    for (int i = 0; i < 25; ++i) remapState.table[i] = uint8_t(i);
}

std::vector<int> remapColoursInUse(int side) {
    std::vector<int> out;
    const PatternRecord &r = patternRecords[side == 1 ? 1 : 0];
    // The codes returned are relative, 0 to 24, for either side.
    for (int c = 0; c < 25; ++c)
        if (r.colorThreadCounts[c] > 0) out.push_back(c);
    return out;
}

bool applyRemap() {
    RemapState &m = remapState;
    const int side = m.side == 1 ? 1 : 0, O = 25 * side;
    // In this mode the table is handed on as an order for the weaves; colours and yarns are not
    // touched and the table is not reset.
    if (m.weaves) {
        int order[25];
        for (int i = 0; i < 25; ++i) order[i] = m.table[i];
        expandWeaveRepeatTable(side, order);
        return true;
    }
    const PatternRecord &r = patternRecords[side];
    bool kept[25];
    // A colour that is in use and mapped to itself keeps its slot. If A and B are both mapped to
    // B, the threads of A become B, but the yarn and shades of B must survive, so moves is false
    // for A.
    for (int i = 0; i < 25; ++i) kept[i] = m.table[i] == i && r.colorThreadCounts[i] > 0;
    auto moves = [&](int i) { return m.table[i] % 25 != i && !kept[m.table[i] % 25]; };
    if (ThreadColorTable) {
        // The moves read from a copy, since in a swap such as A to B and B to A the first write
        // would destroy the source of the second. If no copy can be made, the colour table stays
        // as it is.
        ColorEntry *copy = newColorEntries(kThreadColorSlots);
        if (copy) {
            for (int i = 0; i < kThreadColorSlots; ++i) copyColorEntry(&ThreadColorTable[i], &copy[i]);
            for (int i = 0; i < 25; ++i)
                if (moves(i)) copyThreadColorSlots(copy, ThreadColorTable, O + i, O + m.table[i] % 25);
            freeColorEntries(copy, kThreadColorSlots);
        }
    }
    // The yarns need the same temporary copy as the colours. The records are zeroed before
    // copyYarn fills them and released with freeYarn once the moves are done.
    std::vector<YarnRecord> yarns(25);
    for (auto &y : yarns) std::memset(static_cast<void *>(&y), 0, sizeof y);
    for (int i = 0; i < 25; ++i) copyYarn(&yarnTable[O + i], &yarns[size_t(i)]);
    // When several colours move to one slot, the last in ascending order supplies the yarn.
    for (int i = 0; i < 25; ++i)
        if (moves(i)) copyYarn(&yarns[size_t(i)], &yarnTable[O + m.table[i] % 25]);
    for (auto &y : yarns) freeYarn(&y, 1);
    std::string text = patternFieldText(side);
    for (char &c : text) {
        const int l = std::isalpha(uint8_t(c)) ? letterIndex(c) : -1;
        if (l >= 0) c = char((side == 0 ? 'A' : 'a') + m.table[l] % 25);
    }
    setSideText(side, text);
    // Back to the identity, so that applying twice does not map the new letters again.
    resetRemapTable();
    saveColorsToVariant();
    redisplay();
    changeColours();
    return true;
}

bool reverseWeftColours() {
    const PatternRecord &r = patternRecords[1];
    int b = 0;
    // Stops before 24, so y neither counts as the last colour nor takes part in the reversal.
    for (int c = 0; c < 24; ++c)
        if (r.colorThreadCounts[c] > 0) b = c;
    // With nothing above colour a in use there is nothing to exchange.
    if (b == 0) return false;
    const int side = remapState.side, weaves = remapState.weaves;
    resetRemapTable();
    // With d as the last colour in use, b is 3: a and d change places, and so do b and c.
    for (int i = 0; i <= b; ++i) remapState.table[i] = uint8_t(b - i);
    remapState.side = 1;
    remapState.weaves = 0;
    const bool ok = applyRemap();
    // The user's side and mode are put back. The table is not, because applyRemap leaves it as the
    // identity.
    remapState.side = side;
    remapState.weaves = weaves;
    return ok;
}

// ---- generator ------------------------------------------------------------------

std::vector<int> generatorColourList(const std::string &field) {
    std::vector<int> list;
    // A field of letters alone is a plain list, so "abca" gives 0, 1, 2, 0. One z makes the whole
    // list empty, which generatePattern refuses.
    bool lettersOnly = !field.empty();
    for (char c : field) lettersOnly &= std::isalpha(uint8_t(c)) != 0;
    if (lettersOnly) {
        for (char c : field) {
            const int l = letterIndex(c);
            if (l < 0) return {};
            list.push_back(l);
        }
        return list;
    }
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // Other fields are read as pattern text. Letters without a count get a 1, so "2(ab)"
        // becomes "2(1a1b)" whatever the skip-number setting says.
        if (std::isalpha(uint8_t(field[i])) && (i == 0 || !std::isdigit(uint8_t(field[i - 1])))) text += '1';
        text += field[i];
    }
    for (uint8_t c : decodeScratch(text)) list.push_back(c);
    return list;
}

std::vector<int> generatorLengthList(const std::string &field) {
    std::vector<int> out;
    // Brackets or a dash mark the range notation, which is left to parseRangeList. If it yields
    // nothing, a single length of 1 is used.
    if (field.find_first_of("()-") != std::string::npos) {
        std::vector<int> buffer(size_t(kPatternThreadLimit) + 1);
        const int n = parseRangeList(field.c_str(), buffer.data(), int(buffer.size()), 1, 999, 0, 1, 1);
        if (n <= 0) return {1};
        out.assign(buffer.begin(), buffer.begin() + n);
        return out;
    }
    // Numbers of at most seven characters, blanks between; the first item
    // that is no number ends the list.
    const char *p = field.c_str();
    while (int(out.size()) < kPatternThreadLimit) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (!*p) break;
        int width = 0;
        bool negative = false;
        if (*p == '-' || *p == '+') {
            negative = *p == '-';
            ++p;
            ++width;
        }
        if (!std::isdigit(uint8_t(*p))) break;
        long value = 0;
        // At the width limit the number ends and the next digit begins a new one, so "12345678"
        // gives 1234567 and 8.
        while (width < 7 && std::isdigit(uint8_t(*p))) {
            value = value * 10 + (*p++ - '0');
            ++width;
        }
        // Zeros are dropped without ending the list: "4, 0 6x 2" gives 4 and 6, then stops at the
        // x.
        if (value > 0 && !negative) out.push_back(int(value));
    }
    return out;
}

bool takeCurrentPattern(int side) {
    // The generator reads the field as thread counts, so a pattern shown in lengths is refused.
    if (patternUnitIsLength()) {
        beep();
        return false;
    }
    FabricProperties &f = fabricProperties;
    f.cwwYarns = getPatternFieldText(side);
    f.cwwLengths.clear();
    f.cwwForceLengths = 1;
    f.cwwRandomize = 0;
    char label[256];
    std::snprintf(label, sizeof label, "%s: %u->%d", messageOf(239), unsigned(patternRecords[side].runCount),
                  patternRecords[side].threadCount);
    generatorColoursLabel = label;
    return true;
}

// Lays runs of the listed colours over the side until T threads are filled, then rebuilds the text
// from the sequence. Returns 0 when done, -1 after a beep for unusable input, and 789 for a
// pattern under ten threads.
int generatePattern() {
    FabricProperties &f = fabricProperties;
    const int side = f.cwwType == 1 ? 1 : 0, O = 25 * side;
    PatternRecord &r = patternRecords[side];
    // L is the length of the sequence and T the number of threads to lay. They differ when
    // protected colours are to be stepped over, as T then counts the unprotected threads.
    long long L = r.threadCount, T = L;
    const bool follow = f.cwwFollowYarns != 0;
    const bool stretch = follow && f.cwwStretchPattern;
    const bool refit = stretch && L != f.cwwRepeat;
    auto isProtected = [&](int code) { return code >= 0 && code < 50 && weaveState.hiddenColorFlags[code]; };
    bool anyProtected = false;
    for (int c = 0; c < 25; ++c) anyProtected |= weaveState.hiddenColorFlags[O + c] != 0;
    if (anyProtected && f.cwwSkipProtected) {
        T = 0;
        for (long long i = 0; i < L && i < (long long)r.sequence.size(); ++i) T += !isProtected(r.sequence[size_t(i)]);
        if (T < 10) {
            beep();
            return -1;
        }
    }
    auto refitTo = [&](int length) {
        if (!resizeThreadColorSequence(side, length)) return;
        // The old threads are replaced by the side's first colour, so the earlier count of
        // unprotected threads no longer applies and T follows the new length.
        std::fill(r.sequence.begin(), r.sequence.end(), uint8_t(O));
        L = T = length;
    };
    if (refit && f.cwwRepeat >= 10) refitTo(std::min(f.cwwRepeat, kPatternThreadLimit));
    if (L < 10) {
        if (patternToolsUi.errorMessage) patternToolsUi.errorMessage(789);
        return 789;
    }
    const std::vector<int> colours = generatorColourList(f.cwwYarns);
    bool allEqual = true;
    for (int c : colours) allEqual &= c == colours.front();
    // Two different colours are required: the random choice below draws again until the colour
    // changes, and with a single colour it would never end.
    if (colours.size() < 2 || allEqual) {
        beep();
        return -1;
    }
    const int listSize = int(colours.size());
    std::vector<int> lengths;
    if (f.cwwForceLengths) lengths = generatorLengthList(f.cwwLengths);
    const int count = int(lengths.size());
    const bool fixRepeat = f.cwwFixRepeat && follow && f.cwwForceLengths && f.cwwFollowLengths && !stretch && count > 0;
    if (fixRepeat) {
        long long sum = 0;
        // One pass through the colour list sets the repeat, with the lengths starting over as
        // needed: three colours with lengths 4 and 6 give 4 + 6 + 4 = 14 threads.
        for (int i = 0; i < listSize; ++i) sum += lengths[size_t(i % count)];
        f.cwwRepeat = int(std::min<long long>(sum, kPatternThreadLimit));
        if (f.cwwRepeat >= 10) refitTo(f.cwwRepeat);
    }
    char label[256];
    long long lengthSum = 0;
    for (int l : lengths) lengthSum += l;
    if (f.cwwForceLengths) std::snprintf(label, sizeof label, "%s: %d->%lld", messageOf(792), count, lengthSum);
    else std::snprintf(label, sizeof label, "%s", messageOf(792));
    generatorLengthsLabel = label;
    if (follow && f.cwwForceLengths && f.cwwFollowLengths && count > 0) {
        long long once = 0;
        for (int i = 0; i < listSize; ++i) once += lengths[size_t(i % count)];
        std::snprintf(label, sizeof label, "%s: %d->%lld", messageOf(239), listSize, once);
    } else {
        std::snprintf(label, sizeof label, "%s: %d", messageOf(239), listSize);
    }
    generatorColoursLabel = label;

    long long t = 0, k = 0;
    int previous = -1;  // entry index of the previous run
    size_t position = 0;  // next thread when laying over unprotected threads only
    const int lo = f.cwwMin, hi = f.cwwMax;
    while (t < T) {
        int e;
        if (!follow) {
            e = int(qbase::qRandom() % listSize);
            // Colours are compared, not list entries, since a list may name the same colour more
            // than once.
            if (!f.cwwAllowEqualConsecutive && previous >= 0)
                while (colours[size_t(e)] == colours[size_t(previous)]) e = int(qbase::qRandom() % listSize);
        } else if (!stretch) {
            e = (previous + 1) % listSize;
        } else {
            const long long j = f.cwwRandomize > 0 ? qbase::qRandom() % (f.cwwRandomize + 1) : 0;
            // When stretching, the entry follows from the place in the pattern: with 4 entries and
            // 100 threads, thread 50 gets entry 2. The random part shifts the change points a
            // little, and the final modulo brings a shift past the end back into the list.
            e = int(((j + t) * listSize / T) % listSize);
        }
        previous = e;
        const uint8_t code = uint8_t(colours[size_t(e)] + O);
        long long length;
        if (count > 0) length = f.cwwFollowLengths ? lengths[size_t(k++ % count)] : lengths[size_t(qbase::qRandom() % count)];
        else length = hi <= lo ? lo : lo + qbase::qRandom() % (hi - lo + 1);
        // At least one thread, so the loop advances, and at most what is left, so the last run
        // ends exactly at T.
        length = std::clamp<long long>(length, 1, T - t);
        if (T == L) {
            // Here protected threads count towards the run length but keep their colour, as if the
            // new pattern lay beneath them. After a refit the old colours are gone and protection
            // does not apply.
            for (long long i = t; i < t + length; ++i)
                if (refit || !isProtected(r.sequence[size_t(i)])) r.sequence[size_t(i)] = code;
        } else {
            // Here protected threads are passed over without using up the run, so a run of 4
            // colours four unprotected threads however many lie between them.
            for (long long i = 0; i < length && position < r.sequence.size(); ++i) {
                while (position < r.sequence.size() && isProtected(r.sequence[position])) ++position;
                if (position < r.sequence.size()) r.sequence[position++] = code;
            }
        }
        t += length;
    }
    if (r.mirrorMode == 0) {
        // For a mirrored pattern just the first half of the threads is kept and written as text.
        // The mirror mode is set again after the text is rebuilt and before the decode, so that
        // rebuildThreadSequence works with it.
        r.threadCount = std::max(1, r.threadCount / 2);
        r.sequence.resize(size_t(r.threadCount));
        rebuildPatternText(side);
        r.mirrorMode = 0;
        if (patternFieldUi.mirrorMenu) patternFieldUi.mirrorMenu(side, 1);
        const std::string text = patternFieldText(side);
        if (decodePatternText(text.c_str(), side, 1, kPatternThreadLimit)) rebuildThreadSequence(side);
    } else {
        rebuildPatternText(side);
    }
    redisplay();
    return 0;
}

// ---- divided warp / weft -------------------------------------------------------------

bool recomputeDivisions() {
    DivisionState &d = divisionState;
    const int side = d.side == 1 ? 1 : 0;
    const PatternRecord &r = patternRecords[side];
    const std::string &text = d.text[side];
    // Checked before the state is changed, so a wrong character leaves the previous divisions
    // intact. Zero is refused because division numbers start at 1 in the text and at 0 in the
    // table.
    if (d.byText[side])
        for (char c : text)
            if (c < '1' || c > '9') {
                beep();
                return false;
            }
    int n = d.length[side] > 0 ? d.length[side] : r.threadCount;
    n = std::clamp(n, 0, kPatternThreadLimit);
    d.division.assign(size_t(n), 0);
    std::fill(std::begin(d.active), std::end(d.active), false);
    if (d.byText[side]) {
        if (text.empty()) {
            d.active[0] = true;
        } else if (text.size() == 1) {
            // A single digit is a number of divisions dealt out in turn: "3" gives 0, 1, 2, 0, 1,
            // 2.
            const int m = text[0] - '0';
            for (int l = 0; l < n; ++l) d.division[size_t(l)] = uint8_t(l % m);
            for (int i = 0; i < m; ++i) d.active[i] = true;
        } else {
            // A longer text lists the division of each thread and is repeated: "112" puts two
            // threads in the first division and one in the second.
            for (int l = 0; l < n; ++l) d.division[size_t(l)] = uint8_t(text[size_t(l) % text.size()] - '1');
            for (char c : text) d.active[c - '1'] = true;
        }
    } else {
        const ThreadPositionRecord &p = threadPositions[side];
        // Without a text, a thread's place within its group decides. Places past the ninth share
        // the last division, as there are nine.
        for (int l = 0; l < n; ++l) d.division[size_t(l)] = uint8_t(std::clamp(p.positionInGroup(l), 0, 8));
        const int groups = std::clamp(p.maxGroupSize, 1, 9);
        for (int i = 0; i < groups; ++i) d.active[i] = true;
        const int mode = fabricProperties.twoWarpBeams;
        if (side == 0 && d.byBeams && mode != 0) {
            std::fill(std::begin(d.active), std::end(d.active), false);
            // Divided by beams, the warp has exactly two divisions, whatever the group sizes are.
            d.active[0] = d.active[1] = true;
            if (mode >= 1 && mode <= 3)
                for (int l = 0; l < n; ++l) d.division[size_t(l)] = uint8_t(beamOfWarpThread(l));
        }
    }
    const int threads = std::min<int>(r.threadCount, int(r.sequence.size()));
    for (int v = 0; v < 9; ++v) {
        d.threads[v] = 0;
        d.fieldText[v].clear();
        d.label[v].clear();
        if (!d.active[v]) continue;
        std::vector<uint8_t> colours;
        // Collects the colours of this division's threads in order. The division may be longer
        // than the pattern, so the thread index wraps round at the pattern's length.
        for (int l = 0; l < n; ++l)
            if (d.division[size_t(l)] == v && threads > 0) colours.push_back(uint8_t(r.sequence[size_t(l % threads)] % 25));
        d.threads[v] = int(colours.size());
        // Encoded as relative codes in the scratch kind, so the letters are capitals for both
        // sides.
        if (!colours.empty()) encodePatternText(colours.data(), int(colours.size()), d.fieldText[v], 14);
        d.label[v] = std::to_string(v + 1) + " (" + std::to_string(d.threads[v]) + ")";
    }
    return true;
}

bool applyDivisions() {
    DivisionState &d = divisionState;
    const int side = d.side == 1 ? 1 : 0, O = 25 * side;
    const int n = d.length[side] > 0 ? d.length[side] : patternRecords[side].threadCount;
    // The table must come from recomputeDivisions for the same length; if the pattern or the
    // length has changed since, nothing is applied.
    if (int(d.division.size()) != n || n <= 0) return false;
    if (!resizeThreadColorSequence(side, n)) return false;
    // Starts out in the side's first colour, which remains on threads that no active division
    // fills.
    std::vector<uint8_t> seq(static_cast<size_t>(n), static_cast<uint8_t>(O));
    bool ok = true;
    for (int v = 0; v < 9; ++v) {
        if (!d.active[v]) continue;
        const std::vector<uint8_t> decoded = decodeScratch(d.fieldText[v]);
        d.decodedLength[v] = int(decoded.size());
        if (decoded.empty()) {
            beep();
            ok = false;
            break;
        }
        int count = 0;
        // Each division's own text is repeated along its threads: "1A 1B" on threads 0, 2 and 4
        // gives A, B, A.
        for (int l = 0; l < n; ++l)
            if (d.division[size_t(l)] == v) seq[size_t(l)] = uint8_t(decoded[size_t(count++) % decoded.size()] + O);
        d.threads[v] = count;
        const unsigned m = unsigned(decoded.size());
        d.label[v] = std::to_string(v + 1) + " (" + std::to_string(count);
        // The label shows both numbers when they differ, and "!" when the text does not fit a
        // whole number of times: 8 threads with a text of 4 show "(8:4)", 10 threads show
        // "(10:4)!".
        if (unsigned(count) != m) d.label[v] += ":" + std::to_string(m);
        d.label[v] += ")";
        if (m && unsigned(count) % m) d.label[v] += "!";
    }
    PatternRecord &r = patternRecords[side];
    r.sequence = seq;
    r.threadCount = n;
    rebuildPatternText(side);
    redisplay();
    return ok;
}

std::string weftGroupPatternText() {
    const PatternRecord &w = patternRecords[1];
    const int n = std::min<int>(w.threadCount, int(w.sequence.size()));
    std::vector<uint8_t> starts;
    const ThreadPositionRecord &p = threadPositions[1];
    // Takes the first pick of each group, so the text shows one colour per group of picks.
    for (int t = 0; t < n; ++t)
        if (p.positionInGroup(t) <= 0) starts.push_back(uint8_t(w.sequence[size_t(t)] % 25));
    PatternRecord &s = patternRecords[14];
    if (starts.empty()) return {};
    // The scratch record receives the same codes as the returned text. When there are no group
    // starts it keeps its earlier content.
    s.sequence = starts;
    s.threadCount = int(starts.size());
    std::string text;
    encodePatternText(starts.data(), int(starts.size()), text, 14);
    return text;
}

// The pattern editor's buttons: "0" warp to weft, "1" weft to warp, "2"
// renumber the colours.
void warp2weftCB(Widget, XtPointer client, XtPointer) {
    // A missing client value becomes -1, which matches none of the actions.
    const int what = client ? std::atoi(static_cast<const char *>(client)) : -1;
    if (what == 0) copySidePattern(0, 1);
    else if (what == 1) copySidePattern(1, 0);
    else if (what == 2) renumberPatternColours();
}
