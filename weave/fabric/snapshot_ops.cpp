/*
 * Moves colour patterns from the pattern editor's records into fabric snapshots and edits the weft
 * patterns held there. A slot's keyword text must be in place before it is decoded. Pattern record
 * 14 is shared scratch: decoding and the blanket rebuild both overwrite it. Weft colours start at
 * 25 in the snapshot's colour and yarn tables, but at 0 in a slot's sequence.
 */
#include "fabric/snapshot_ops.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/weft_blanket.h"
#include "weave_editor/xt_types.h"

void storePatternInSnapshot(int slot, const PatternRecord &r, FabricSnapshot *p, int compact) {
    if (!p || slot < 0 || slot >= kSnapshotPatternSlots) return;
    SnapshotPattern &sp = p->patterns[slot];
    const int n = std::max(0, r.threadCount);
    p->colorCount[slot] = r.colorsInUse;
    // Colour numbers within the side (the record holds weft codes from 25).
    sp.sequence.assign(size_t(n), 0);
    // A record sequence shorter than its thread count leaves the remaining threads at colour 0.
    for (int i = 0; i < n && i < int(r.sequence.size()); ++i) {
        const int c = r.sequence[size_t(i)];
        sp.sequence[size_t(i)] = uint8_t(c >= 25 && c < 50 ? c - 25 : c);
    }
    // One more than the highest colour number in use, gaps included: colours 0, 2 and 3 give 4.
    int used = 0;
    for (int i = 24; i >= 0; --i)
        if (r.colorThreadCounts[i] > 0) {
            used = i + 1;
            break;
        }
    p->usedColors[slot] = uint8_t(used);
    // Equal counts mean there are no gaps to close.
    if (!compact || p->colorCount[slot] == used || (slot != 0 && slot != 1)) return;
    if (slot == 1 && r.colorThreadCounts[24] > 0) return;
    const int base = slot == 0 ? 0 : 25;
    uint8_t map[25] = {};
    int j = 0;
    // With colours 0, 2 and 3 in use, 2 becomes 1 and 3 becomes 2. Since j never passes k, going
    // upwards reads each yarn and colour before its place is overwritten.
    for (int k = 0; k < used; ++k) {
        if (r.colorThreadCounts[k] <= 0) continue;
        map[k] = uint8_t(j);
        if (j != k) {
            copyYarn(&p->yarns[base + k], &p->yarns[base + j]);
            copyColorEntry(&p->colours[base + k], &p->colours[base + j]);
        }
        ++j;
    }
    for (auto &b : sp.sequence)
        if (b < 25) b = map[b];
    p->usedColors[slot] = p->colorCount[slot];
}

int decodeSnapshotVariablePattern(FabricSnapshot *p, int slot) {
    if (!p || slot < 3 || slot > 10) return 0;
    PatternRecord &scratch = patternRecords[14];
    // The scratch record's type is "none" (no mirror) before it decodes;
    // its count is cleared so that a text that decodes to nothing is seen.
    scratch.mirrorMode = -1;
    scratch.threadCount = 0;
    setPendingPatternText(p->patterns[slot].text.c_str());
    applyPatternCB(nullptr, const_cast<char *>("26"), nullptr);
    if (scratch.threadCount == 0) return 0;
    storePatternInSnapshot(slot, scratch, p, 0);
    return 1;
}

// The last character is cut whatever it is, so the line must still have its newline. Without "="
// the text becomes empty, yet the slot is marked as seen.
void takeSnapshotKeywordText(const char *line, FabricSnapshot *p, uint8_t *seen, int slot) {
    if (!line || !p || slot < 0 || slot >= kSnapshotPatternSlots) return;
    std::string text = line;
    if (!text.empty()) text.pop_back();
    const size_t eq = text.find('=');
    p->patterns[slot].text = eq == std::string::npos ? std::string() : text.substr(eq + 1);
    if (seen) seen[slot] = 1;
}

void blankSecondLetters(char *text) {
    if (!text) return;
    const size_t n = std::strlen(text);
    // Each test sees the blanks already written, so "abc" becomes "a c": the c no longer follows a
    // letter.
    for (size_t i = 1; i < n; ++i)
        if (std::isalpha((unsigned char)text[i - 1]) && std::isalpha((unsigned char)text[i])) text[i] = ' ';
}

int isSpacingText(const char *text) {
    if (!text) return 1;
    for (const char *c = text; *c; ++c)
        if (!(std::isspace((unsigned char)*c) || std::isdigit((unsigned char)*c) || *c == '(' || *c == ')' ||
              *c == '-'))
            return 0;
    return 1;
}

void rebuildSnapshotPatternText(int entry) {
    if (entry < 0 || entry >= kBlanketFabrics) return;
    SnapshotPattern &weft = weftBlanket.entries[entry].patterns[1];
    std::reverse(weft.sequence.begin(), weft.sequence.end());
    const int n = int(weft.sequence.size());
    if (!resizeThreadColorSequence(14, n)) return;
    PatternRecord &scratch = patternRecords[14];
    // The reversed sequence is copied into the scratch record, and the text is encoded from there.
    scratch.sequence.assign(weft.sequence.begin(), weft.sequence.end());
    scratch.threadCount = n;
    std::string text;
    encodePatternText(scratch.sequence.data(), n, text, 14);
    weft.text = text;
}

void doubleSnapshotWeftColors(FabricSnapshot *p) {
    if (!p) return;
    const int n = p->usedColors[1];
    // Doubled numbers must stay below 25, the size of a side: 12 colours reach 23, while 13 would
    // reach 25.
    if (n > 12) return;
    std::vector<uint8_t> &seq = p->patterns[1].sequence;
    for (int i = 0; i < n; ++i) {
        int seen = 0;
        // With 2 colours, 0 1 0 1 0 becomes 0 1 2 3 0. New numbers are n or higher, so later
        // rounds of i do not touch them.
        for (auto &b : seq)
            if (b == i && (seen++ & 1)) b = uint8_t(i + n);
    }
    // The encoder's text, whatever its length, then lower case.
    std::string text;
    encodePatternText(seq.data(), int(seq.size()), text, 0);
    for (char &c : text) c = char(std::tolower((unsigned char)c));
    p->patterns[1].text = text;
    for (int i = 0; i < n; ++i) {
        copyColorEntry(&p->colours[25 + i], &p->colours[25 + i + n]);
        copyYarn(&p->yarns[25 + i], &p->yarns[25 + i + n]);
    }
    p->usedColors[1] = uint8_t(2 * n);
    p->colorCount[1] = uint8_t(2 * p->colorCount[1]);
}
