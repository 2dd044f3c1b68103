// Small fixtures for the card tests: a clean loom layout, weaves from text
// rows ("1010"), a weft colour sequence.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"
#include "shell/messages.h"
#include "qtest.h"

namespace cardtest {

// Puts the global layout, weave and pattern state into a known condition for a test and reads card
// rows back as text. Weaves and loom slots are both filled through setMatrix, which replaces a
// matrix's bits from rows of '0' and '1'. A test calls resetCardState before the other setters,
// because it clears the patterns and slots and installs its own small weave.
inline void setMatrix(BitMatrix *m, const std::vector<std::string> &rows) {
    std::free(m->bits);
    m->bits = nullptr;
    m->width = m->height = m->bytesPerRow = m->capWidth = m->capHeight = 0;
    // With no rows the matrix stays empty, with a null buffer and zero sizes.
    if (rows.empty()) return;
    // The first row sets the width, so the other rows should have the same length.
    allocMatrix(m, int(rows[0].size()), int(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) setMatrixBit(m, int(x), int(y), rows[y][x] == '1');
}
inline void setWeave(const std::vector<std::string> &rows) {
    setMatrix(&weaveState.weave, rows);
    weaveState.ends = weaveState.weave.width;
    weaveState.picks = weaveState.weave.height;
}
inline void setSlot(int k, const std::vector<std::string> &rows) { setMatrix(&loomWeaves[k].matrix, rows); }
inline void setPattern(int kind, const std::vector<int> &seq) {
    PatternRecord &r = patternRecords[kind];
    r.sequence.assign(seq.begin(), seq.end());
    r.threadCount = int(seq.size());
}
// "8B 4C": the hook layout (or the weft layout) from its text.
inline void setLayout(LayoutRow *rows, const std::string &text) {
    // Rows beyond those named in the text keep their default values.
    for (int i = 0; i < kLayoutRows; ++i) rows[i] = LayoutRow{};
    int i = 0;
    size_t p = 0;
    while (p < text.size() && i < kLayoutRows) {
        while (p < text.size() && text[p] == ' ') ++p;
        if (p >= text.size()) break;
        size_t q = p;
        while (q < text.size() && isdigit(static_cast<unsigned char>(text[q]))) ++q;
        rows[i].count = std::stoi(text.substr(p, q - p));
        // Letters are stored from A = 0, so "8B 4C" gives count 8, letter 1, then count 4, letter
        // 2.
        rows[i].letter = text[q] - 'A';
        ++i;
        p = q + 1;
    }
}

inline void resetCardState() {
    // Being static, the message file is read only on the first call and later resets reuse it.
    static const bool messages = readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt");
    (void)messages;
    loomLayout = LoomLayoutSettings();
    loomLayout.elongateSelvedge = 0;
    loomLayout.idleWeaveOnFringe = 0;
    loomOutputState = LoomOutputState();
    loomCard.hookOrder.clear();
    loomCard.hookOrderActive = 0;
    hookOrderText.clear();
    for (auto &w : loomWeaves) freeWeaveEntry(&w), w.matrix.width = w.matrix.height = 0;
    // Empties every record first; kind 1 gets its single entry, 25, at the end.
    for (int k = 0; k < kPatternRecords; ++k) setPattern(k, {});
    for (int &k : patternKindEnabled) k = 0;
    fabricProperties = FabricProperties();
    conversionSettings = ConversionSettings();
    threadPositions[1].patternCount = 0;
    setWeave({"10", "01"});
    setPattern(1, {25});
}

// One character per bit, from bit 0 up to rowBits, so a row compares directly with a string.
inline std::string cardRow(int r) {
    std::string s;
    for (int b = 0; b < loomCard.rowBits; ++b) s += char('0' + loomCard.bit(r, b));
    return s;
}

}  // namespace cardtest
