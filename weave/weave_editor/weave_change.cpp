#include "weave_editor/weave_change.h"

#include <algorithm>

#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "fabric/weave_file.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"

#include <ctime>

namespace {

// Brings a matrix to w x h: within its capacity only the size changes;
// otherwise it is reallocated and the common part copied back.
void fitMatrix(BitMatrix *m, int w, int h) {
    if (m->bits && w <= m->capWidth && h <= m->capHeight) {
        m->width = w;
        m->height = h;
        return;
    }
    BitMatrix old;
    swapMatrices(m, &old);
    if (allocMatrix(m, w, h)) copyMatrix(&old, m);
}

bool editorWindowMapped(int window) { return weaveEditorUi.windowMapped && weaveEditorUi.windowMapped(window); }

}  // namespace

int weaveChangedFlag = 0;

void weaveChanged(int mode) {
    if (mode == 0) weaveChangedFlag = 1;
    WeaveDraftState &st = weaveState;
    if (weaveEditorUi.showWeaveComment) weaveEditorUi.showWeaveComment(st.comment);
    if (st.ends != st.weave.width || st.picks != st.weave.height || weaveSizeChangePending)
        fabricModified = 1;
    weaveSizeChangePending = false;
    if (mode == 0) {
        fitMatrix(&st.weave, st.ends, st.picks);
        BitMatrix &plan = st.liftingPlan;
        if (plan.bits && st.shafts <= plan.capWidth && st.picks <= plan.capHeight) {
            plan.height = st.picks;
            plan.width = std::min(st.shafts, kMaxShafts);
        } else if (st.shafts < kMaxShafts) {
            fitMatrix(&plan, st.shafts, st.picks);
        }
        if (showFloatMarks) computeFloatHistogram();
    }
    if (editorWindowMapped(kWeaveInfoWindow)) {
        updateWeaveInfoText();
        drawEndProfileChart();
    }
    if (mode == 0 && editorWindowMapped(kFloatWindow)) updateFloatHistogramView();
    st.draftVisible = st.shafts < kMaxShafts && st.dobbyWeave ? 1 : 0;
    updateWeaveLayout();
    clearShaftHighlight();
    if (mode == 0) {
        int representatives[kMaxShafts];
        minShafts = deriveThreading(&st.weave, representatives, nullptr, 0);
        updateShaftsWantedRange();
    }
    // Fields, scroll bars and the redraw are the window's; without it, the
    // repaint alone.
    if (weaveEditorUi.showWeaveChange)
        weaveEditorUi.showWeaveChange(mode);
    else
        redrawWeaveEditor();
}

void applyDraftToWeave() {
    WeaveDraftState &st = weaveState;
    if (!st.draftVisible) return;
    for (int e = 0; e < st.ends && e < st.weave.width; ++e) {
        const int32_t shaft = st.threading[size_t(e)];
        if (shaft >= 0 && shaft < st.shafts && shaft < st.liftingPlan.width) threadEndOnShaft(shaft, e);
    }
}

uint32_t imageCellPixels[256];

uint32_t imageCellPixel(int r, int g, int b, int depth) {
    r = (r + 255) / 2;
    g = (g + 255) / 2;
    b = (b + 255) / 2;
    if (depth == 16) return uint32_t((r & 0xf8) << 8 | (g & 0xfc) << 3 | (b & 0xf8) >> 3);
    return uint32_t(r << 16 | g << 8 | b);
}

void buildImageCellPixels() {
    for (int i = 0; i < 256; ++i) {
        const ColorEntry *e = DesignPalette ? &DesignPalette[i] : nullptr;
        imageCellPixels[i] = e ? imageCellPixel(e->screenR, e->screenG, e->screenB, colorDisplayDepth) : 0;
    }
}

void resetWeaveFileFields() {
    WeaveDraftState &st = weaveState;
    st.weaveEditState = 0;
    st.weaveName.clear();
    st.comment.clear();
    st.draftingCode.clear();
    const time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    auto digits = [](char *out, int value, int n) {
        for (int i = n - 1; i >= 0; --i, value /= 10) out[i] = char('0' + value % 10);
        out[n] = 0;
    };
    digits(st.day, t.tm_mday, 2);
    digits(st.month, t.tm_mon + 1, 2);
    digits(st.year, t.tm_year + 1900, 4);
    st.warpLayers = st.weftLayers = 1;
    for (int &l : floatLimits) l = 255;
    if (weaveEditorUi.refreshNumberFields) weaveEditorUi.refreshNumberFields();
    if (weaveEditorUi.showWeaveComment) weaveEditorUi.showWeaveComment(st.comment);
}

void redrawWeaveEditor() {
    if (isRedrawSuspended()) return;
    // The denting texts show what the last spacing update made.
    if (showSpacingLabel && !spacingLabelsFrozen)
        for (int side : {0, 1})
            if (!spacingLabelText[side].empty()) showSpacingLabel(side, spacingLabelText[side]);
    // Without a window nothing more is shown; with one, nothing while it is unmapped.
    if (weaveEditorUi.windowMapped && !weaveEditorUi.windowMapped(kEditorMappedFlag)) return;
    // The design image shown in the weave: the conversion's column (and row)
    // maps made again for the current settings, then its lightened palette.
    // Mend: only for an image that fits the weave; otherwise the maps stay
    // as the conversion left them. A ground expansion draws its places at
    // random, and rebuilt at every redraw they moved each time, so the image
    // shown no longer matched the columns the weave was converted with (a
    // plainly wrong picture).
    if (designImageInWeave && designImageFitsWeave()) {
        const int type = conversionSettings.conversionType;
        if (type != 7 && type != 8) buildXExpansionTable(true);
        buildImageCellPixels();
    }
    if (layerColorMode) parseDoubleLayout();
    if (weaveEditorUi.repaint) weaveEditorUi.repaint();
    drawEndProfileChart();
    if (weaveEditorUi.redrawCompanions) weaveEditorUi.redrawCompanions();
    drawLevelSelector();
}

WeaveCrossSectionExtents weaveCrossSectionExtents() {
    const WeaveDraftState &st = weaveState;
    const ThreadPositionRecord &warp = threadPositions[0], &weft = threadPositions[1];
    // The sections stack the threads of one group in layers: an area fits the
    // largest group of its side's grouping (one thread without a grouping),
    // plus the layer count of the weave header. Choice: the "position count"
    // a weft with a spacing repeat sizes the area by is read as the record's
    // largest group size, the number of layer positions a section draws; the
    // record keeps no other such count, and its group count (the number of
    // groups in the spacing text) would cut the section of a large group
    // ("3": one group, three layers) or leave a tall empty area. The warp
    // record is used when its largest group is above 1: with n its largest
    // group, a warp of one end per dent gives n = 1 whatever its dent count,
    // so this reads "used when its dent count is above 1" for every warp of
    // more than one dent.
    const int nWeft = weft.patternCount > 0 && !weft.singleGroupOne() ? std::max(1, weft.maxGroupSize) : 1;
    const int nWarp = warp.patternCount > 0 && warp.maxGroupSize > 1 ? warp.maxGroupSize : 1;
    auto extent = [](int64_t threads, int cell) { return int(std::clamp<int64_t>(threads * cell, 1, 32767)); };
    return {extent(int64_t(nWeft) + st.weftLayers, cellHeight), extent(int64_t(nWarp) + st.warpLayers, cellWidth)};
}

WeaveChangeSensitivity weaveChangeSensitivity() {
    const WeaveDraftState &st = weaveState;
    return {designImageFitsWeave(), patternRecords[0].threadCount != st.ends,
            patternRecords[1].threadCount != st.picks};
}

void updateShaftsWantedRange() {
    if (minShafts >= kMaxShafts) return;
    if (shaftsWanted < minShafts) shaftsWanted = minShafts;
    if (weaveEditorUi.showShaftsWanted) weaveEditorUi.showShaftsWanted(shaftsWanted, minShafts, kMaxShafts);
}

BitMatrix weaveCodeMatrices[2];

void buildWeaveCodeMatrices() {
    for (int m = 0; m < 2; ++m) {
        resizeMatrix(&weaveCodeMatrices[m], 3, 8);
        clearMatrixRect(&weaveCodeMatrices[m], 0, 0, 3, 8);
    }
    for (int r = 1; r <= 7; ++r)
        for (int bit = 0; bit < 3; ++bit) {
            setMatrixBit(&weaveCodeMatrices[0], bit, r, (r >> bit) & 1);
            setMatrixBit(&weaveCodeMatrices[1], bit, r - 1, (r >> bit) & 1);
        }
}
