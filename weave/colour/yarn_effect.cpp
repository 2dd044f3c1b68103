/*
 * Edits a yarn's effect table, a malloc'd block of entries whose samples 1 to 15 hold 0 for a gap
 * or a value packing a colour step and a shade band. Brush, path and rectangle painting all end in
 * paintEffectCell, which takes the modes from the shared effectEditor and finds its byte through
 * effectCell. The whole-table transforms work on the stored order instead and take a weft or warp
 * flag where direction matters. For undo, a caller keeps the table before an edit and notes it
 * afterwards; the kept copies live in a list keyed by the record's address.
 */
#include "colour/yarn_effect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "qbase/random.h"
#include "weave_editor/xt_types.h"

EffectEditorState effectEditor;

// Indexed by position across the yarn, giving the band found there: the middle position, 2, holds
// band 0.
const int kEffectBandOrder[5] = {1, 3, 0, 4, 2};

namespace {

uint8_t *cell(YarnRecord &y, int e, int s, bool weft) { return effectCell(y, e, s, weft); }

// Value 15 is band 2, step 2, and valueOf(2, 2) gives 15 again. Callers test for a gap first,
// because 0 would give step -1.
int bandOf(int v) { return (v - 1) / 6; }
int stepOf(int v) { return (v - 1) % 6; }
int valueOf(int band, int step) { return 6 * band + 1 + step; }

// The shade moves of view mode 2: button 3 and button 1.
constexpr int kBandMove3[5] = {3, 1, 4, 1, 0};
// Both tables walk one place along kEffectBandOrder, button 3 towards its start and button 1
// towards its end. Bands 1 and 2, at the two ends, map to themselves, so repeated moves stop
// there.
constexpr int kBandMove1[5] = {4, 3, 2, 0, 2};

}  // namespace

// Entries wrap, samples do not: with 8 entries, e = -1 means entry 7, while s = 0 gives null. The
// wrap comes before the weft flip, which needs e in range; there entry 0, sample 3 becomes entry
// 7, sample 13.
uint8_t *effectCell(YarnRecord &y, int e, int s, bool weft) {
    if (!y.effectTable || y.effectEntries <= 0 || s < 1 || s > 15) return nullptr;
    e = ((e % y.effectEntries) + y.effectEntries) % y.effectEntries;
    if (weft) e = y.effectEntries - 1 - e, s = 16 - s;
    return y.effectTable + size_t(e) * kEffectEntryBytes + size_t(s);
}

namespace {

// The table of a yarn before its last edit, with what tells that yarn from
// another one loaded into its record later: its parameters and names when
// the table was kept, and the table the editor last left there.
struct KeptTable {
    // Only compared as an address, never followed.
    const YarnRecord *yarn;
    uint8_t *table;
    int entries;
    YarnRecord params;        // parameters only: no table, no texts
    std::string code, name;
    bool noted = false;       // the editor has left a table since
    uint64_t leftPrint = 0;
    int leftEntries = 0;
};
// Owns the kept tables through raw pointers, so an element must have its table freed before it is
// dropped. Adding an element may move the others and invalidate pointers from keptTableOf.
std::vector<KeptTable> keptTables;

KeptTable *keptTableOf(const YarnRecord &yarn) {
    for (KeptTable &k : keptTables)
        if (k.yarn == &yarn) return &k;
    return nullptr;
}

// The pointers are cleared because the record's table and texts can be freed or replaced while the
// copy is still held.
YarnRecord parametersOf(const YarnRecord &yarn) {
    YarnRecord p = yarn;
    p.effectTable = nullptr;
    p.code = p.name = p.colorCode = p.colorName = nullptr;
    for (char *&f : p.fibreNames) f = nullptr;
    return p;
}

std::string textOf(const char *t) { return t ? t : ""; }

// Mixes in each byte in order, so moved entries change the result as well. It only has to match
// prints made by this same function.
uint64_t fingerprint(const YarnRecord &yarn) {
    uint64_t h = 1469598103934665603ull;
    if (yarn.effectTable && yarn.effectEntries > 0) {
        const size_t bytes = size_t(yarn.effectEntries) * kEffectEntryBytes;
        for (size_t i = 0; i < bytes; ++i) h = (h ^ yarn.effectTable[i]) * 1099511628211ull;
    }
    return h;
}

// The record holds another yarn than the one whose table was kept, or a table
// that the editor did not leave there (loaded or prepared anew).
bool keptForAnotherYarn(const KeptTable &k, const YarnRecord &yarn) {
    const YarnRecord now = parametersOf(yarn);
    if (compareYarns(&now, &k.params) == 1) return true;  // the table's own parameters
    if (k.code != textOf(yarn.code) || k.name != textOf(yarn.name)) return true;
    // Between keeping and noting, the table is expected to change, so it is compared only once
    // noted is set.
    return k.noted && (k.leftEntries != yarn.effectEntries || k.leftPrint != fingerprint(yarn));
}

}  // namespace

bool keepYarnEffectTable(const YarnRecord &yarn) {
    const size_t bytes = size_t(std::max(yarn.effectEntries, 0)) * kEffectEntryBytes;
    // The new copy is allocated before the old one is released, so a failure leaves the previous
    // undo state intact. An empty table is kept as null, which undo reports as nothing kept.
    uint8_t *copy = bytes ? static_cast<uint8_t *>(malloc(bytes)) : nullptr;
    if (bytes && !copy) return false;
    if (copy && yarn.effectTable) memcpy(copy, yarn.effectTable, bytes);
    KeptTable *k = keptTableOf(yarn);
    if (!k) k = &keptTables.emplace_back(KeptTable{&yarn, nullptr, 0, {}, {}, {}});
    free(k->table);
    k->table = copy;
    k->entries = copy ? yarn.effectEntries : 0;
    k->params = parametersOf(yarn);
    k->code = textOf(yarn.code);
    k->name = textOf(yarn.name);
    k->noted = false;
    return true;
}

void noteYarnEffectTableLeft(const YarnRecord &yarn) {
    KeptTable *k = keptTableOf(yarn);
    if (!k || !k->table) return;
    k->noted = true;
    k->leftPrint = fingerprint(yarn);
    k->leftEntries = yarn.effectEntries;
}

bool undoYarnEffectTable(YarnRecord &yarn) {
    KeptTable *k = keptTableOf(yarn);
    if (!k || !k->table) return false;
    if (keptForAnotherYarn(*k, yarn)) {
        // Undo never brings one yarn's table into another.
        free(k->table);
        k->table = nullptr;
        k->entries = 0;
        k->noted = false;
        return false;
    }
    // The blocks change owner without copying, so a second undo brings the edit back.
    std::swap(k->table, yarn.effectTable);
    std::swap(k->entries, yarn.effectEntries);
    // The record now holds the other table; without a new print the next undo would take it for a
    // foreign one and drop the kept copy.
    if (k->noted) noteYarnEffectTableLeft(yarn);
    return true;
}

void forgetKeptEffectTable() {
    for (KeptTable &k : keptTables) free(k.table);
    keptTables.clear();
}

// Rounds down: 12 entries give 3. The limit of 30 keeps the shift within an int.
int effectTableExponent(const YarnRecord &yarn) {
    int e = 0;
    while (e < 30 && (1 << (e + 1)) <= yarn.effectEntries) ++e;
    return e;
}

bool resizeEffectTable(YarnRecord &yarn, int exponent, bool weft) {
    if (exponent < 0 || exponent > 20 || !yarn.effectTable || yarn.effectEntries <= 0) return false;
    const int n = 1 << exponent, old = yarn.effectEntries;
    if (n == old) return true;
    auto *table = static_cast<uint8_t *>(malloc(size_t(n) * kEffectEntryBytes));
    if (!table) return false;
    for (int i = 0; i < n; ++i) {
        int from = i % old;
        // Going from 8 entries to 4, a weft yarn copies entries 4 to 7 and a warp yarn 0 to 3.
        // Growing from 4 to 8 copies 0 to 3 twice.
        if (n < old && weft) from = old - n + i;
        memcpy(table + size_t(i) * kEffectEntryBytes, yarn.effectTable + size_t(from) * kEffectEntryBytes,
               kEffectEntryBytes);
    }
    // Released only after copying; pointers obtained earlier from effectCell are invalid from here
    // on.
    free(yarn.effectTable);
    yarn.effectTable = table;
    yarn.effectEntries = n;
    return true;
}

// With an odd count the half rounds down, so of 5 entries entry 2 comes first, and a second call
// does not restore the order.
void rotateEffectTable(YarnRecord &yarn) {
    if (!yarn.effectTable || yarn.effectEntries < 2) return;
    std::rotate(yarn.effectTable, yarn.effectTable + size_t(yarn.effectEntries / 2) * kEffectEntryBytes,
                yarn.effectTable + size_t(yarn.effectEntries) * kEffectEntryBytes);
}

void keepFirstEffectSamples(YarnRecord &yarn, int n) {
    if (!yarn.effectTable) return;
    for (int e = 0; e < yarn.effectEntries; ++e)
        for (int s = std::max(n, 0) + 1; s <= 15; ++s) yarn.effectTable[size_t(e) * kEffectEntryBytes + size_t(s)] = 0;
}

void removeEffectShading(YarnRecord &yarn) {
    if (!yarn.effectTable) return;
    for (int e = 0; e < yarn.effectEntries; ++e)
        for (int s = 1; s <= 15; ++s) {
            uint8_t &v = yarn.effectTable[size_t(e) * kEffectEntryBytes + size_t(s)];
            // Value 20, band 3 and step 1, becomes 2.
            if (v) v = uint8_t((v - 1) % 6 + 1);
        }
}

void reshadeEffectTable(YarnRecord &yarn, bool weft) {
    if (!yarn.effectTable) return;
    for (int e = 0; e < yarn.effectEntries; ++e) {
        uint8_t *p = yarn.effectTable + size_t(e) * kEffectEntryBytes;
        for (int s = 1; s <= 15;) {
            if (!p[s]) {
                ++s;
                continue;
            }
            // A run ends at a gap or after sample 15, and each run is shaded on its own.
            int end = s;
            while (end <= 15 && p[end]) ++end;
            const int width = end - s;
            for (int j = 0; j < width; ++j) {
                // The profile of the run's width: the five bands across the
                // run in cross-section order, from the other edge for weft
                // yarns. A run of 15 gets the full profile (three samples a
                // band); the narrower runs share the bands out the same way
                // (our choice of the profiles of the other widths).
                const int at = weft ? width - 1 - j : j;
                // Takes the fifth of the run in which the sample's centre lies. A run of 4 gets
                // positions 0, 1, 3 and 4, hence bands 1, 3, 4, 2, and skips the middle band.
                const int band = kEffectBandOrder[std::min(4, (2 * at + 1) * 5 / (2 * width))];
                p[s + j] = uint8_t(valueOf(band, stepOf(p[s + j])));
            }
            s = end;
        }
    }
}

void reapplyPlyShading(YarnRecord &yarn, bool warp) {
    if (!yarn.effectTable || yarn.effectEntries <= 0) return;
    // The flag is opposite to that of the last call, so the plies are shaded on the unsheared
    // table.
    shearEffectTable(yarn.effectTable, yarn.effectEntries, !warp);
    applyPlyShading(yarn.effectTable, yarn.effectEntries, warp);
    shearEffectTable(yarn.effectTable, yarn.effectEntries, warp);
}

void paintEffectCell(YarnRecord &yarn, int e, int s, int value, int button, bool weft) {
    uint8_t *p = cell(yarn, e, s, weft);
    if (!p) return;
    const int mode = effectEditor.paintMode;
    // Spray and smudge change about one visited cell in 16, so density builds up as the pointer
    // lingers.
    if ((mode == 2 || mode == 3) && (qbase::qRandom() & 15) != 0) return;
    switch (effectEditor.viewMode) {
    case 0:
        if (mode == 3) {
            const int n = std::max(1, effectEditor.brush), half = n / 2;
            const int de = int(qbase::qRandom() % n) - half, ds = int(qbase::qRandom() % n) - half;
            // The source entry may wrap round the table, but its sample is clamped to the edge.
            // With a brush of 1 both offsets are 0 and the cell copies itself.
            if (const uint8_t *from = cell(yarn, e + de, std::clamp(s + ds, 1, 15), weft)) *p = *from;
        } else {
            *p = uint8_t(value);
        }
        break;
    case 1:
        // Gaps stay gaps, and only the step of the painted value counts: 5 on a cell of 15 gives
        // 17, still band 2. Painting 0 still makes a gap.
        if (!*p) break;
        *p = value == 0 ? 0 : uint8_t(valueOf(bandOf(*p), stepOf(value)));
        break;
    case 2:
        // The painted value is ignored: a cell of 15 becomes 27 with button 3. Each visit moves
        // the shade again.
        if (!*p) break;
        *p = uint8_t(valueOf(button == 3 ? kBandMove3[bandOf(*p)] : kBandMove1[bandOf(*p)], stepOf(*p)));
        break;
    default: break;
    }
}

void paintEffectBrush(YarnRecord &yarn, int e, int s, int value, int button, bool weft) {
    // An even brush reaches one cell further towards higher numbers: 4 covers offsets -1 to 2.
    // Entries wrap, so a brush larger than the entry count visits some cells twice.
    const int n = std::max(1, effectEditor.brush), half = (n - 1) / 2;
    for (int de = -half; de < n - half; ++de)
        for (int ds = -half; ds < n - half; ++ds)
            if (s + ds >= 1 && s + ds <= 15) paintEffectCell(yarn, e + de, s + ds, value, button, weft);
}

void paintEffectPath(YarnRecord &yarn, int e0, int s0, int e1, int s1, int value, int button, bool weft) {
    const int de = e1 - e0, ds = s1 - s0, steps = std::max(std::abs(de), std::abs(ds));
    if (steps == 0) {
        paintEffectBrush(yarn, e1, s1, value, button, weft);
        return;
    }
    // One cell per step along the longer axis, the other rounded.
    auto along = [steps](int from, int d, int i) {
        // Rounds to nearest with halves away from zero, so that opposite drags are symmetric: 2
        // across in 4 steps is at 1 after the first step, and -2 is at -1.
        const int n = 2 * d * i, q = n >= 0 ? (n + steps) / (2 * steps) : -((-n + steps) / (2 * steps));
        return from + q;
    };
    for (int i = 1; i <= steps; ++i)
        paintEffectBrush(yarn, along(e0, de, i), along(s0, ds, i), value, button, weft);
}

// The corners may come in either order. Samples are clipped to 1 to 15, while entries are left to
// wrap in effectCell.
void paintEffectRectangle(YarnRecord &yarn, int e0, int s0, int e1, int s1, int value, int button, bool weft) {
    for (int e = std::min(e0, e1); e <= std::max(e0, e1); ++e)
        for (int s = std::max(1, std::min(s0, s1)); s <= std::min(15, std::max(s0, s1)); ++s)
            paintEffectCell(yarn, e, s, value, button, weft);
}
