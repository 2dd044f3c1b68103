/*
 * Steps one weave in place through its rolled positions, so that a caller can draw each of them or
 * keep one. A single private loop does the rolling: visiting and rendering let it run to the end,
 * where its rolls are undone, while applying stops it at the wanted button and keeps the weave as
 * it stands there. No copy is made, so the callbacks find the variant in the entry itself.
 */
#include "jacquard/shift_variants.h"

#include <algorithm>

#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "simulation/render/renderer.h"

int patternColourCount(int side);

ShiftVariantGrid shiftVariantGrid(const WeaveEntry &entry) {
    ShiftVariantGrid g;
    if (!entry.matrix.bits) return g;
    // Counts below 0 become 0, and a 0 in either direction leaves no buttons.
    g.nx = std::max(0, std::min({entry.matrix.width, patternColourCount(0), 9}));
    g.ny = std::max(0, std::min({entry.matrix.height, patternColourCount(1), 9}));
    return g;
}

namespace {

void invertWhole(WeaveEntry &entry) {
    invertMatrixRect(&entry.matrix, 0, 0, entry.matrix.width, entry.matrix.height, 0);
}

// The walk: returns true (leaving the weave at the variant) when `stop`
// says so for a button.
bool walk(WeaveEntry &entry, int inverted, const std::function<bool(int)> &stop) {
    const ShiftVariantGrid g = shiftVariantGrid(entry);
    if (inverted) invertWhole(entry);
    BitMatrix *m = &entry.matrix;
    for (int j = 0; j < g.ny; ++j) {
        for (int i = 0; i < g.nx; ++i) {
            // Rolling goes on past the last button because the undo loops count on exactly nx and
            // ny rolls. A 9 x 9 grid offers buttons 0 to 24, the last at i = 6, j = 2.
            const int button = j * g.nx + i;
            if (button < kShiftVariantButtons && stop(button)) return true;
            rollMatrixColumns(m, -1, 0);
        }
        for (int i = 0; i < g.nx; ++i) rollMatrixColumns(m, 1, 0);
        rollMatrixRows(m, 1, 0);
    }
    for (int j = 0; j < g.ny; ++j) rollMatrixRows(m, -1, 0);
    if (inverted) invertWhole(entry);
    return false;
}

}  // namespace

void walkShiftVariants(WeaveEntry &entry, int inverted, const std::function<void(int button)> &visit) {
    walk(entry, inverted, [&](int button) {
        visit(button);
        return false;
    });
}

bool applyShiftVariant(WeaveEntry &entry, int inverted, int button) {
    // An index outside the grid, such as -1, matches nothing, so the walk runs out. With nx = 3,
    // button 7 stops at i = 1, j = 2.
    return walk(entry, inverted, [&](int b) { return b == button; });
}

int renderShiftVariants(WeaveEntry &entry, int inverted, const std::function<bool(int button)> &render) {
    // The renderer may change its quality setting for a call: the setting
    // the view uses is put back after the last picture, also when a
    // picture failed or a render threw.
    struct KeepQuality {
        uint8_t saved = SimulationQuality;
        ~KeepQuality() { SimulationQuality = saved; }
    } keep;
    bool failed = false;
    int made = 0;
    walkShiftVariants(entry, inverted, [&](int button) {
        // After a failure the remaining buttons are skipped here, since stopping the walk would
        // leave the weave rolled.
        if (failed) return;
        if (!render(button)) {
            failed = true;
            return;
        }
        made = std::max(made, button + 1);
    });
    return made;
}

WeaveEntry *shiftVariantEntry() {
    if (conversionSettings.conversionType != 3) return nullptr;
    const int color = designImage.currentColor;
    if (color < 0 || color >= kAssignmentSlots) return nullptr;
    WeaveEntry &e = jacquardAssignment.weaveEntries[color];
    if (!e.matrix.bits || e.matrix.width <= 0 || e.matrix.height <= 0) return nullptr;
    return &e;
}
