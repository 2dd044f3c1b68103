// The weft blanket: sizes, the assembly of the blanket weave and weft, the
// build into the current fabric and the edits of entries and versions.
#include "colour/weft_blanket_build.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_tables.h"
#include "colour/colourways.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/snapshot_ops.h"
#include "fabric/weft_blanket.h"
#include "jacquard/colour_weave_ops.h"
#include "motifc/textutil.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

// Weaves several stored fabrics, each in one or more weft colourings, into one sample on a common
// warp, and edits the list they come from. computeBlanketSize places the entries and works out
// ends and picks, assembleWeftBlanket fills a separate product from them, and buildWeftBlanket
// then moves that product into the current fabric. They share the fabric's weftBlanket and
// blanketSizes, so the lookups by pick hold only for the last size computation. The edits of
// versions and entries change the stored data alone; the caller asks for the rebuild. In pattern
// mode the blanket's own weft text decides the order and length of the blocks, there is no band,
// and the lookups by pick find nothing.
static_assert(kBlanketEntries == kBlanketFabrics + kBlanketReferences);

// Rewritten by each computeBlanketSize. blanketEntryOfPick and blanketVersionFirstPick read the
// band from here and the first picks from the entries, so both must come from the same
// computation.
BlanketSizes blanketSizes;
int blanketWarpLimit = 65533;
// Each hook is tested for null before its call.
BlanketBuildHooks blanketBuildHooks;
bool (*renderBlanketTitle)(const char *, int, int, int, std::vector<uint8_t> *) = nullptr;

namespace {

WeftBlanket &wb() { return weftBlanket; }

// Clamped on reading, the stored value stays as it is. The lower bound of 1 matters because the
// result is used as a divisor in the yarn mapping.
int yarnCount() { return std::clamp(wb().yarns, 1, kBlanketMaxYarns); }

int fabricCount() { return std::clamp(wb().fabrics, 1, kBlanketFabrics); }

bool hasWeave(const WeaveEntry &w) { return w.matrix.bits && w.matrix.width > 0 && w.matrix.height > 0; }

// At least 1, so that a block is never empty and can be divided by.
int wefts(const FabricSnapshot &e) { return std::max(1, e.wefts); }
// Kept within the rows of weftLayout, which the version number indexes.
int versions(const FabricSnapshot &e) { return std::clamp(e.versions, 1, kSnapshotVersions); }
// Offsets count from 1 and callers subtract 1; a stored 0 or negative value acts like 1.
int offset(int v) { return std::max(1, v); }

// Sets the given cells of a new 3 x 3 weave. A weave that is already there is left alone, so
// calling this again does not undo an edit.
void setStartWeave(WeaveEntry &w, std::initializer_list<std::pair<int, int>> bits) {
    if (hasWeave(w)) return;
    allocMatrix(&w.matrix, 3, 3);
    for (auto [x, y] : bits) setMatrixBit(&w.matrix, x, y, 1);
}

// The current weave has the size the blanket was last built (or read) at.
bool fabricIsBuiltBlanket() {
    // The tests for at least 1 keep a size that was not worked out, or came out as 0, from
    // matching. Only the sizes are compared, not the weave itself.
    return wb().exists && wb().builtEnds >= 1 && wb().builtPicks >= 1 && weaveState.ends == wb().builtEnds &&
           weaveState.picks == wb().builtPicks;
}

// Unlike %, never negative: -1 with m = 3 gives 2. An m of 0 or less gives 0 instead of a division
// by zero.
int positiveMod(int a, int m) { return m > 0 ? ((a % m) + m) % m : 0; }

// Weft code of an entry's own weft value through a version map.
uint8_t mappedWeft(const FabricSnapshot &e, int version, uint8_t value) {
    if (value >= 24) return 49;  // the empty weft stays empty
    // With the identity map and 4 yarns, value 5 becomes 5 % 4 = 1 and so code 26.
    return uint8_t(25 + e.weftLayout[version][value] % yarnCount());
}

// A run of picks woven from one entry: the first block's start, the wefts of one block, and how
// many versions follow each other.
struct Section {
    int entry = 0, first = 0, wefts = 0, versions = 1;
};

// Lists the blocks in weaving order. The result is a copy, so later decoding, which reuses
// decodedRuns, cannot disturb it.
std::vector<Section> sectionsOf(const BlanketSizes &s) {
    std::vector<Section> out;
    if (wb().ownPattern) {
        if (decodePatternText(wb().pattern.c_str(), 1, 1, kPatternThreadLimit) <= 0) return out;
        int first = 0;
        for (int r = 0; r < decodedRuns.runCount; ++r) {
            Section sec;
            // Colours beyond the last fabric wrap: with 3 fabrics, colour 5 takes entry 2.
            sec.entry = decodedRuns.colors[size_t(r)] % fabricCount();
            sec.first = first;
            sec.wefts = decodedRuns.lengths[size_t(r)];
            // Runs follow each other without a gap, as pattern mode has no band.
            first += sec.wefts;
            out.push_back(sec);
        }
        return out;
    }
    for (int i = 0; i < fabricCount(); ++i) {
        const FabricSnapshot &e = wb().entries[i];
        // firstPick is the one computeBlanketSize stored, so that must have run since the last
        // edit.
        out.push_back({i, e.firstPick, wefts(e), versions(e)});
    }
    (void)s;
    return out;
}

// The entry pick that row j of version k's block takes (k from 0), before
// the weave's height or a pattern's length wraps it.
int blockPick(const FabricSnapshot &e, int k, int blockWefts, int j) {
    // The mirror turns the rows within one block only; the step to later blocks is added
    // afterwards.
    int jj = e.mirrorY ? blockWefts - 1 - j : j;
    // A continued entry goes on where the block below stopped instead of starting again. With 10
    // wefts, row 0 of the second block takes pick 10, or 19 when mirrored.
    if (e.continueFlag) jj += k * blockWefts;
    return offset(e.offsetY) - 1 + jj;
}

// The weave bit of blanket end x on an entry pick, with the entry's offset,
// mirror and invert flags.
int blockBit(const FabricSnapshot &e, int x, int source) {
    const BitMatrix &m = e.weave.matrix;
    // Offset first, then mirror. With width 8 and offset 3, end 7 reads column (7 + 3 - 1) % 8 =
    // 1, or 8 - 1 - 1 = 6 when mirrored.
    int ex = positiveMod(x + offset(e.offsetX) - 1, m.width);
    if (e.mirrorX) ex = m.width - 1 - ex;
    const int bit = getMatrixBit(&m, ex, source);
    return e.invert ? !bit : bit;
}

// The weave bit of reference entry `ref` tiled from its first end and pick.
int tiledBit(int ref, int x, int y) {
    const BitMatrix &m = blanketWeave(ref).matrix;
    // Without a reference weave the cells come out as 0.
    if (!m.bits || m.width <= 0 || m.height <= 0) return 0;
    return getMatrixBit(&m, x % m.width, y % m.height);
}

}  // namespace

WeaveEntry &blanketWeave(int entry) {
    // An index out of range is pulled to the nearest entry, so the reference always refers to an
    // existing one.
    return wb().entries[std::clamp(entry, 0, kBlanketEntries - 1)].weave;
}

// Clamped to the fabric entries, so edits through it cannot reach the two reference entries.
FabricSnapshot &blanketEntry(int entry) { return wb().entries[std::clamp(entry, 0, kBlanketFabrics - 1)]; }

// Stricter than the accessors: an index out of range is refused, not clamped. Every entry in use
// must pass before a blanket can be assembled.
bool isBlanketEntryComplete(int entry) {
    if (entry < 0 || entry >= kBlanketFabrics) return false;
    const FabricSnapshot &e = wb().entries[entry];
    return hasWeave(e.weave) && !e.patterns[0].text.empty() && !e.patterns[1].text.empty() &&
           !e.patterns[0].sequence.empty() && !e.patterns[1].sequence.empty();
}

void resetBlanketEntryValues(int entry) {
    FabricSnapshot &e = blanketEntry(entry);
    e.wefts = 100;
    e.offsetX = e.offsetY = 1;
    e.versions = 1;
    e.continueFlag = e.mirrorX = e.mirrorY = e.invert = 0;
    e.customTextFlag = 0;
    e.labelKind = 1;
    e.firstPick = e.screenTop = 0;
    // All version maps become the identity, not just the first, so a version switched on later
    // starts with the entry's own letters.
    for (int v = 0; v < kSnapshotVersions; ++v)
        for (int i = 0; i < 25; ++i) e.weftLayout[v][i] = uint8_t(i);
}

void makeBlanketReferenceWeaves() {
    // One cell of three is set in each row here and two of three in the weave below, so the two
    // start weaves differ.
    setStartWeave(wb().referenceWeave(0), {{0, 0}, {1, 1}, {2, 2}});
    setStartWeave(wb().referenceWeave(1), {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {2, 0}});
}

void initWeftBlanket() {
    // The selection is read at each call, so the hook follows it without being installed again.
    blanketReferenceWeave = [] { return &blanketWeave(wb().selection == kBlanketTitleEntry ? kBlanketTitleEntry
                                                                                         : kBlanketSeparationEntry); };
    for (int i = 0; i < kBlanketFabrics; ++i) resetBlanketEntryValues(i);
    makeBlanketReferenceWeaves();
    wb().fabrics = 1;
    wb().yarns = 4;
    wb().weaveWidth = 0;
    wb().titles = 0;
    wb().ownPattern = 0;
    wb().exists = true;
}

// Spreads the decoded runs to one letter per pick: 3 of colour 0 and 2 of colour 1 give 0 0 0 1 1.
// The length is therefore the pick count, which is how the band height and the pattern mode's
// picks are found.
std::vector<uint8_t> weftLettersOfText(const std::string &text) {
    std::vector<uint8_t> out;
    if (text.empty() || decodePatternText(text.c_str(), 1, 1, kPatternThreadLimit) <= 0) return out;
    for (int r = 0; r < decodedRuns.runCount; ++r)
        out.insert(out.end(), size_t(std::max(0, decodedRuns.lengths[size_t(r)])), decodedRuns.colors[size_t(r)]);
    return out;
}

// Works on incomplete entries too: the picks are still counted, while the ends stay 0 unless a
// width is set.
bool computeBlanketSize() {
    BlanketSizes &s = blanketSizes;
    s = BlanketSizes();
    s.band = wb().ownPattern ? 0 : int(weftLettersOfText(wb().separation).size());
    if (wb().ownPattern) {
        for (int i = 0; i < fabricCount(); ++i) wb().entries[i].firstPick = 0;
        s.picks = int(weftLettersOfText(wb().pattern).size());
    } else {
        // Summed in 64 bits and capped at 1 << 30 when stored, so large counts do not overflow an
        // int; assembly refuses such sizes anyway.
        long long pick = 0;
        for (int i = 0; i < fabricCount(); ++i) {
            FabricSnapshot &e = wb().entries[i];
            e.firstPick = int(std::min<long long>(pick, 1 << 30));
            // Every version brings its own band. With a band of 10 and two entries of 100 wefts,
            // the first with 2 versions, the entries start at picks 0 and 220 and the total is
            // 330.
            pick += (long long)(s.band + wefts(e)) * versions(e);
        }
        s.picks = int(std::min<long long>(pick, 1 << 30));
    }
    s.complete = true;
    for (int i = 0; i < fabricCount(); ++i) s.complete = s.complete && isBlanketEntryComplete(i);
    if (s.complete) {
        // The common width must be a multiple of the widest weave, so the search below can step by
        // it.
        int w = 1;
        for (int i = 0; i < fabricCount(); ++i) w = std::max(w, int(wb().entries[i].weave.matrix.width));
        // Bounds the search for a common width; a width set by hand further down is not held to
        // it.
        const int limit = std::clamp(blanketWarpLimit, 1, 65533);
        auto dividesAll = [&](long long n) {
            for (int i = 0; i < fabricCount(); ++i)
                if (n % wb().entries[i].weave.matrix.width) return false;
            return true;
        };
        long long ends = w;
        if (!dividesAll(w)) {
            // The limit is the result when no common multiple lies below it; some weaves are then
            // cut off at the edge. Widths 8 and 6 try 16, then find 24.
            ends = limit;
            for (long long n = 2LL * w; n < limit; n += w)
                if (dividesAll(n)) {
                    ends = n;
                    break;
                }
        }
        // A set width replaces the computed one even if the weaves do not repeat evenly in it.
        if (wb().weaveWidth > 0) ends = wb().weaveWidth;
        if (wb().titles && ends > 0) {
            // Titles need 600 ends. Widening goes by whole repeats so that the weaves still fit:
            // 250 becomes 750, not 600.
            const long long step = ends;
            while (ends < 600) ends += step;
        }
        s.ends = int(std::min<long long>(ends, 1 << 30));
    } else if (wb().weaveWidth > 0) {
        s.ends = wb().weaveWidth;
    }
    // While the fabric is the blanket, the size it is compared at stays the
    // one it was built at, so that an edit builds it anew; otherwise the
    // sizes just worked out are the blanket's.
    if (!fabricIsBuiltBlanket()) {
        wb().builtEnds = s.ends;
        wb().builtPicks = s.picks;
    }
    if (blanketBuildHooks.sizeShown) blanketBuildHooks.sizeShown(s.ends, s.picks);
    return s.complete;
}

// Here version counts from 0, as it indexes weftLayout directly, unlike the version numbers from 1
// in the lookups and edits.
std::string blanketTitleText(int entry, int version, int m) {
    const FabricSnapshot &e = blanketEntry(entry);
    std::string name = e.fileName.empty() ? e.path : e.fileName;
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    // Only the last extension goes, and a name that begins with its only dot is kept whole.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    // The version's yarn letters: the map of each weft colour the entry uses.
    std::string letters = " ";
    std::vector<bool> seen(25, false);
    // Letters appear in the order of first use, once per weft colour; two colours mapped to the
    // same yarn give that letter twice. Empty wefts are left out.
    for (uint8_t v : e.patterns[1].sequence)
        if (v < 24 && !seen[v]) {
            seen[v] = true;
            letters += char('a' + e.weftLayout[version][v] % yarnCount());
        }
    // The letters begin with a space, which parts them from the name: "twill" with yarns 0 and 1
    // gives "twill ab".
    if (!e.customTextFlag || e.customText.empty()) return name + letters;
    char buffer[kTitleBufferSize];
    // Custom text longer than the buffer is cut here, before the codes are expanded in place.
    std::snprintf(buffer, sizeof buffer, "%s", e.customText.c_str());
    expandNumberTemplate(buffer, version, m);
    expandTitleCodes(buffer, name.c_str(), letters.c_str());
    return buffer;
}

// Fills only the product, apart from the sizes and the version maps noted in the blanket. The
// current fabric is not touched, so a refusal leaves it as it was.
bool assembleWeftBlanket(BlanketProduct *out) {
    const bool complete = computeBlanketSize();
    const BlanketSizes s = blanketSizes;
    if (!complete || s.ends < 1 || s.ends > 65533 || s.picks < 1 || s.picks > 65533) return false;
    // Reduces the stored maps themselves: with 4 yarns a 5 becomes 1, and it stays 1 if the yarn
    // count is raised later.
    for (int i = 0; i < kBlanketFabrics; ++i)
        for (auto &map : wb().entries[i].weftLayout)
            for (uint8_t &b : map) b = uint8_t(b % yarnCount());
    out->ends = s.ends;
    out->picks = s.picks;
    out->titledRows = 0;
    if (!allocMatrix(&out->weave, s.ends, s.picks)) return false;
    // Set only once the matrix exists. From here on the fabric is recognised as this blanket when
    // its size agrees.
    wb().builtEnds = s.ends;
    wb().builtPicks = s.picks;
    // Every pick starts as empty weft; blocks and bands overwrite theirs.
    out->weft.assign(size_t(s.picks), 49);
    // A field counts as used as soon as one woven entry has a sequence for it. Its picks start at
    // 0, which remains in the bands and in entries without that field.
    for (int f = 0; f < kBlanketExtraFields; ++f) {
        out->extraUsed[f] = false;
        for (const Section &sec : sectionsOf(s))
            out->extraUsed[f] =
                out->extraUsed[f] || !wb().entries[sec.entry].patterns[kBlanketFirstExtraField + f].sequence.empty();
        out->extra[f].assign(out->extraUsed[f] ? size_t(s.picks) : 0, 0);
    }
    const std::vector<uint8_t> band = weftLettersOfText(wb().separation);
    // Position 0 puts the band, and with it the title, below its block; otherwise it follows the
    // block.
    const bool before = wb().titlePosition == 0;
    // Titles: the band must be higher than 4 picks and the blanket 600 ends.
    const bool titles = wb().titles && s.ends >= 600 && s.band > 4 && renderBlanketTitle;
    // How many ends are as wide as one pick is high. It keeps letters in proportion when text
    // pixels become ends and picks; unknown densities count as equal.
    double ratio = fabricProperties.weftDensity > 0 && fabricProperties.warpDensity > 0
                       ? double(fabricProperties.warpDensity) / fabricProperties.weftDensity
                       : 1.0;
    // Counts titled blocks across all entries, not per entry, for the numbering in the title text.
    int titleCount = 0;
    for (const Section &sec : sectionsOf(s)) {
        const FabricSnapshot &e = wb().entries[sec.entry];
        const std::vector<uint8_t> &seq = e.patterns[1].sequence;
        // In pattern mode each run is one block in the entry's first colouring.
        const int blockVersions = wb().ownPattern ? 1 : sec.versions;
        for (int k = 0; k < blockVersions; ++k) {
            // Band and wefts together make one step. With a band of 10 and 100 wefts, version k =
            // 1 starts 110 picks after the entry's first.
            const int top = sec.first + k * (s.band + sec.wefts);
            const int blockStart = top + (before ? s.band : 0);
            const int bandStart = before ? top : top + sec.wefts;
            for (int j = 0; j < sec.wefts; ++j) {
                const int row = blockStart + j;
                if (row < 0 || row >= s.picks) continue;
                // The same entry pick serves weave, weft colour and extra fields. Each then wraps
                // at its own length, so sequences need not be as long as the weave is high.
                const int pick = blockPick(e, k, sec.wefts, j);
                const int source = positiveMod(pick, e.weave.matrix.height);
                uint8_t *dst = out->weave.row(row);
                for (int x = 0; x < s.ends; ++x) setRowBit(dst, x, blockBit(e, x, source));
                const int weftSource = positiveMod(pick, int(seq.size()));
                out->weft[size_t(row)] = seq.empty() ? 49 : mappedWeft(e, k, seq[size_t(weftSource)]);
                for (int f = 0; f < kBlanketExtraFields; ++f) {
                    const std::vector<uint8_t> &own = e.patterns[kBlanketFirstExtraField + f].sequence;
                    if (!out->extraUsed[f] || own.empty()) continue;
                    const uint8_t v = own[size_t(positiveMod(pick, int(own.size())))];
                    out->extra[f][size_t(row)] = uint8_t(std::min<int>(v, 24));
                }
            }
            for (int i = 0; i < s.band; ++i) {
                const int row = bandStart + i;
                if (row < 0 || row >= s.picks) continue;
                uint8_t *dst = out->weave.row(row);
                // Counted from the band's own first row, so each band starts its weave afresh
                // wherever it lies.
                for (int x = 0; x < s.ends; ++x) setRowBit(dst, x, tiledBit(kBlanketSeparationEntry, x, i));
                // Band letters skip the version maps and so look the same in every version; only
                // the yarn count wraps them.
                out->weft[size_t(row)] = uint8_t(25 + band[size_t(i) % band.size()] % yarnCount());
            }
            if (!titles) continue;
            const std::string title = blanketTitleText(sec.entry, k, titleCount++);
            double r = ratio;
            // With ratio 2 and a band of 20 picks the font gets 20 * 2 * 0.9 = 36 pixels.
            const int fontPixels = int(s.band * r * 0.9);
            std::vector<uint8_t> pixels;
            // A title that cannot be drawn is left out; its band is already woven and the build
            // goes on.
            if (fontPixels < 1 || !renderBlanketTitle(title.c_str(), s.ends, 0, fontPixels, &pixels)) continue;
            const int fontHeight = int(pixels.size() / size_t(s.ends));
            if (fontHeight < 1) continue;
            // Turns pixel height back into picks: 36 pixels at ratio 2 take 18 rows, never more
            // than the band has.
            const int rows = std::min(s.band, std::max(1, int(fontHeight / r + 0.5)));
            if (r * rows >= 512) r = 512.0 / rows;
            for (int i = 0; i < rows; ++i) {
                const int row = bandStart + i;
                if (row < 0 || row >= s.picks) continue;
                // Picks run upwards, the text downwards.
                int py = (rows - 1 - i) * fontHeight / rows;
                // The title is mirrored along with its entry's weave, here by height and below by
                // width.
                if (e.mirrorY) py = fontHeight - 1 - py;
                uint8_t *dst = out->weave.row(row);
                bool any = false;
                for (int x = 0; x < s.ends; ++x) {
                    const int px = e.mirrorX ? s.ends - 1 - x : x;
                    if (!pixels[size_t(py) * size_t(s.ends) + size_t(px)]) continue;
                    // Only cells under text change to the title weave; the separation weave stays
                    // around the letters.
                    setRowBit(dst, x, tiledBit(kBlanketTitleEntry, x, i));
                    any = true;
                }
                // Adds 1 for a row with at least one text pixel, whatever their number.
                out->titledRows += any;
            }
        }
    }
    return true;
}

int buildWeftBlanket() {
    // Nothing runs, not even the design's conversion, unless the entries are
    // complete and the sizes fit.
    const bool complete = computeBlanketSize();
    const BlanketSizes &s = blanketSizes;
    if (!complete || s.ends < 1 || s.ends > 65533 || s.picks < 1 || s.picks > 65533) return 0;
    // Runs before assembly, which then works the sizes out again, so the product rests on the
    // state after the conversion.
    if (blanketBuildHooks.convertDesign) blanketBuildHooks.convertDesign();
    BlanketProduct p;
    if (!assembleWeftBlanket(&p)) return 0;
    // Taken after assembly has succeeded and before the first change to the fabric, so a refused
    // assembly leaves no needless undo step.
    saveUndoSnapshot();
    // The weft is written to the current colourway's pattern, so the first colourway has to be the
    // current one before that.
    if (fabricColourways.count > 1 && currentVariant() != 0) {
        switchVariant(0, 1);
        loadColorsFromVariant();
    }
    if (!resizeThreadColorSequence(1, p.picks)) return 0;
    PatternRecord &weft = patternRecords[1];
    for (int i = 0; i < p.picks; ++i) weft.sequence[size_t(i)] = p.weft[size_t(i)];
    // The sequence was written directly, so its text has to be made from it again.
    rebuildPatternText(1);
    weaveState.ends = p.ends;
    weaveState.picks = p.picks;
    // The weave leaves the product here; only its other members may be used below.
    weaveState.weave = std::move(p.weave);
    // The shaft count goes with the blanket too: its ends, at least 100, as
    // when a loom weave comes into the editor (every end is unthreaded: no
    // draft of the fabric's old shafts is left over the blanket's weave).
    weaveState.shafts = std::max(p.ends, kMaxShafts);
    std::fill(weaveState.threading.begin(), weaveState.threading.end(), kUnthreaded);
    // The extra fields: the used ones take the blanket's sequence and are
    // switched on (the dispatcher's commands 5, 6, 7, 115..119); the others
    // get the blanket's length as their text.
    for (int f = 0; f < kBlanketExtraFields; ++f) {
        const int kind = kBlanketFirstExtraField + f;
        std::string text;
        if (p.extraUsed[f]) {
            encodePatternText(p.extra[f].data(), p.picks, text, kind);
            setPatternFieldText(kind, text.c_str());
        } else {
            // One run over the whole height, for instance "330a".
            text = std::to_string(p.picks) + "a";
            if (patternFieldUi.setText) patternFieldUi.setText(kind, text.c_str());
            else patternFieldTexts[kind] = text;
        }
    }
    // Announced last, when weave, weft, threading and extra fields all belong to the blanket.
    weaveChanged(0);
    wb().exists = true;
    return 1;
}

void takeReadBlanketSize() {
    // Negative sizes mean not yet worked out. The computation stores its result, even 0 for
    // incomplete entries, so this does not run again at each query.
    if (wb().builtEnds < 0 || wb().builtPicks < 0) computeBlanketSize();
}

int isBlanketCurrent() {
    if (!wb().exists) return 0;
    takeReadBlanketSize();
    return fabricIsBuiltBlanket() ? 1 : 0;
}

void rebuildBlanketIfCurrent() {
    if (!wb().exists || !isBlanketCurrent()) return;
    // The display is refreshed only when something was built.
    if (buildWeftBlanket() && blanketBuildHooks.redisplay) blanketBuildHooks.redisplay();
}

// Relies on the band and first picks of the last computeBlanketSize.
int blanketEntryOfPick(int pick, int *version) {
    if (version) *version = 0;
    if (wb().ownPattern) return -1;
    const int band = blanketSizes.band;
    for (int i = 0; i < fabricCount(); ++i) {
        const FabricSnapshot &e = wb().entries[i];
        // The band belongs to its version's block. With a band of 10 and 100 wefts from pick 0,
        // pick 115 gives 115 / 110 + 1 = version 2.
        const int block = band + wefts(e);
        if (pick >= e.firstPick && pick < e.firstPick + block * versions(e)) {
            if (version) *version = (pick - e.firstPick) / block + 1;
            return i;
        }
    }
    return -1;
}

// Takes its cells through blockPick and blockBit, as assembly does, so the preview follows the
// same offsets, mirrors and continuation.
bool blanketJointBits(int entry, int which, int ends, int rows, std::vector<uint8_t> *bits) {
    if (!bits || wb().ownPattern || entry < 0 || entry >= fabricCount() || ends < 1 || rows < 1) return false;
    const FabricSnapshot &e = wb().entries[entry];
    const int versionCount = versions(e);
    // Below the joint: the end of the entry's first block (its last block
    // when it meets the next entry); above it the next block's start.
    const FabricSnapshot *next = &e;
    int lowerVersion = 0, upperVersion = versionCount > 1 ? 1 : 0;
    if (which == 1) {
        lowerVersion = versionCount - 1;
        // The last entry meets the first again; with a single fabric it meets itself.
        next = &wb().entries[(entry + 1) % fabricCount()];
        upperVersion = 0;
    }
    const FabricSnapshot *blocks[2] = {&e, next};
    for (const FabricSnapshot *b : blocks)
        if (!b->weave.matrix.bits || b->weave.matrix.width <= 0 || b->weave.matrix.height <= 0) return false;
    bits->assign(size_t(ends) * size_t(2 * rows), 0);
    for (int r = 0; r < 2 * rows; ++r) {
        const bool lower = r < rows;
        const FabricSnapshot &b = lower ? e : *next;
        const int w = wefts(b);
        // Block rows counted from the block's first pick (a block shorter than
        // the preview repeats, as its weave would).
        const int j = lower ? positiveMod(w - rows + r, w) : (r - rows) % w;
        const int pick = blockPick(b, lower ? lowerVersion : upperVersion, w, j);
        const int source = positiveMod(pick, b.weave.matrix.height);
        for (int x = 0; x < ends; ++x) (*bits)[size_t(r) * size_t(ends) + size_t(x)] = uint8_t(blockBit(b, x, source));
    }
    return true;
}

int blanketVersionFirstPick(int entry, int version) {
    if (wb().ownPattern || entry < 0 || entry >= fabricCount()) return -1;
    const FabricSnapshot &e = wb().entries[entry];
    if (version < 1 || version > versions(e)) return -1;
    // Computed in 64 bits; a position of 1 << 30 or beyond is reported as not there.
    const long long pick = e.firstPick + (long long)(blanketSizes.band + wefts(e)) * (version - 1);
    return pick < (1 << 30) ? int(pick) : -1;
}

void changeBlanketWefts(int pick, int delta) {
    const int entry = blanketEntryOfPick(pick, nullptr);
    if (entry < 0) return;
    // Asked before the edit: for a blanket just read this may work out its size, which has to come
    // from the wefts as read to match the fabric.
    const bool current = isBlanketCurrent();
    FabricSnapshot &e = wb().entries[entry];
    // However large the delta, at least one weft stays.
    e.wefts = std::clamp(wefts(e) + delta, 1, 65433);
    if (current && buildWeftBlanket() && blanketBuildHooks.redisplay) blanketBuildHooks.redisplay();
}

bool insertBlanketVersion(int entry, int v) {
    FabricSnapshot &e = blanketEntry(entry);
    if (versions(e) >= kSnapshotVersions) return false;
    v = std::clamp(v, 1, versions(e));
    // From the top down, so no map is overwritten before it has moved. With 3 versions and v = 1,
    // map 2 goes to 3 and 1 to 2, then map 0 is copied into 1.
    for (int i = versions(e); i > v; --i) std::memcpy(e.weftLayout[i], e.weftLayout[i - 1], 25);
    std::memcpy(e.weftLayout[v], e.weftLayout[v - 1], 25);
    e.versions = versions(e) + 1;
    return true;
}

bool deleteBlanketVersion(int entry, int v) {
    FabricSnapshot &e = blanketEntry(entry);
    if (versions(e) <= 1 || v < 1 || v > versions(e)) return false;
    // From the bottom up, the reverse of inserting. The slot past the new last version keeps its
    // old map.
    for (int i = v - 1; i + 1 < versions(e); ++i) std::memcpy(e.weftLayout[i], e.weftLayout[i + 1], 25);
    e.versions = versions(e) - 1;
    return true;
}

bool insertBlanketEntry(int entry) {
    const int n = fabricCount();
    if (n >= kBlanketFabrics || entry < 0 || entry >= n) return false;
    // n is below the number of fabric entries, so the shift stops short of the reference entries
    // behind them.
    for (int i = n; i > entry + 1; --i) copyFabricSnapshot(&wb().entries[i], &wb().entries[i - 1]);
    emptyBlanketEntry(&wb().entries[entry + 1], 1);
    resetBlanketEntryValues(entry + 1);
    wb().fabrics = n + 1;
    return true;
}

bool deleteBlanketEntry(int entry) {
    const int n = fabricCount();
    if (n <= 1 || entry < 0 || entry >= n) return false;
    for (int i = entry; i + 1 < n; ++i) copyFabricSnapshot(&wb().entries[i], &wb().entries[i + 1]);
    // The last entry now exists twice, so its old place is emptied and set to the defaults.
    emptyBlanketEntry(&wb().entries[n - 1], 1);
    resetBlanketEntryValues(n - 1);
    wb().fabrics = n - 1;
    return true;
}


bool loadBlanketVersion(int entry, int version) {
    if (entry < 0 || entry >= kBlanketFabrics) return false;
    FabricSnapshot &e = wb().entries[entry];
    const BitMatrix &m = e.weave.matrix;
    // Bounded by the number of maps, not by the versions the entry has in use.
    if (version < 1 || version > kSnapshotVersions || !m.bits || m.width <= 0 || m.height <= 0) return false;
    saveUndoSnapshot();
    BitMatrix weave;
    if (!allocMatrix(&weave, m.width, m.height)) return false;
    // Only the x offset is applied, by rolling the weave: with width 8 and offset 3, end 0 takes
    // column 2. The y offset, mirrors and inversion have no part in it.
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            setMatrixBit(&weave, x, y, getMatrixBit(&m, (x + offset(e.offsetX) - 1) % m.width, y));
    weaveState.ends = m.width;
    weaveState.picks = m.height;
    weaveState.weave = std::move(weave);
    std::fill(weaveState.threading.begin(), weaveState.threading.end(), kUnthreaded);
    weaveChanged(0);
    if (!e.patterns[0].text.empty()) setPatternFromText(0, e.patterns[0].text.c_str());
    const std::vector<uint8_t> &seq = e.patterns[1].sequence;
    if (!seq.empty() && resizeThreadColorSequence(1, int(seq.size()))) {
        // Same coding as mappedWeft, with the version counted from 1 here and therefore lowered by
        // one.
        for (size_t i = 0; i < seq.size(); ++i)
            patternRecords[1].sequence[i] = seq[i] >= 24 ? 49 : uint8_t(25 + e.weftLayout[version - 1][seq[i]] % yarnCount());
        rebuildPatternText(1);
    }
    // The entry's further pattern fields come with it (switched on); fields
    // the entry has no text for keep what the fabric had.
    for (int f = 0; f < kBlanketExtraFields; ++f) {
        const std::string &text = e.patterns[kBlanketFirstExtraField + f].text;
        if (!text.empty()) setPatternFieldText(kBlanketFirstExtraField + f, text.c_str());
    }
    return true;
}

void snapshotCurrentFabric(FabricSnapshot *snapshot) {
    if (!snapshot) return;
    FabricSnapshot &e = *snapshot;
    // The entry keeps its own settings: wefts, versions, offsets, flags, maps.
    const int wefts = e.wefts > 0 ? e.wefts : 100, versions = std::clamp(e.versions, 1, kSnapshotVersions), offsetX = e.offsetX, offsetY = e.offsetY;
    const int flags[4] = {e.continueFlag, e.mirrorX, e.mirrorY, e.invert};
    uint8_t layout[kSnapshotVersions][25];
    std::memcpy(layout, e.weftLayout, sizeof layout);
    const std::string customText = e.customText;
    const int customFlag = e.customTextFlag;
    emptyBlanketEntry(&e, 1);
    e.wefts = wefts, e.versions = versions, e.offsetX = offsetX, e.offsetY = offsetY;
    e.continueFlag = flags[0], e.mirrorX = flags[1], e.mirrorY = flags[2], e.invert = flags[3];
    std::memcpy(e.weftLayout, layout, sizeof layout);
    e.customText = customText, e.customTextFlag = customFlag;
    allocMatrix(&e.weave.matrix, weaveState.ends, weaveState.picks);
    for (int y = 0; y < weaveState.picks; ++y)
        for (int x = 0; x < weaveState.ends; ++x)
            setMatrixBit(&e.weave.matrix, x, y, getMatrixBit(&weaveState.weave, x, y));
    for (int side = 0; side < 2; ++side) {
        e.patterns[side].text = getPatternFieldText(side);
        storePatternInSnapshot(side, patternRecords[side], &e, 0);
    }
    // Without a colour table neither colours nor yarns are taken, and the entry keeps what
    // emptying left.
    if (ThreadColorTable)
        for (int k = 0; k < kSnapshotColours; ++k) {
            copyColorEntry(&ThreadColorTable[threadColorSlot(0, 0, 0, k)], &e.colours[k]);
            copyYarn(&yarnOfColour(k), &e.yarns[k]);
        }
    const char *path = setupPath(SK_PATH_FABRIC);
    // A null path is stored as an empty string.
    e.path = path ? path : "";
    e.fileName = fileNameOfPath(e.path.c_str());
    e.fileFlag = 1;
}
