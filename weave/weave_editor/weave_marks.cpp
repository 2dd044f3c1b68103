/*
 * Finds cells or blocks of the weave by pattern, records them in floatMarks or rewrites them, and
 * changes cells under a mask. Searches first switch old marks off and then allocate new ones of
 * the weave's size, with showFloatMarks telling whether that worked; maskEditMode is set so the
 * result can serve as a mask for fillMaskWithWeave. Positions wrap at the edges, since the weave
 * is treated as a repeat. The searches share searchPattern, so each one overwrites what the one
 * before left there.
 */
#include "weave_editor/weave_marks.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "fabric/image_loads.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "colour/patterns.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"

BitMatrix searchPattern;
BitMatrix searchResult;
int lastSimilarBlockCount = 0;
WeaveMarksUi weaveMarksUi;

namespace {

WeaveDraftState &SWeaveMarks() { return weaveState; }
void marksOff() {
    if (showFloatMarks) runWeaveOperation(nullptr, "36");
}
// The flag takes the allocation's result, so marks are never shown without a matrix. Callers only
// set bits afterwards and therefore count on it starting out clear.
bool freshMarks() {
    showFloatMarks = allocMatrix(&floatMarks, SWeaveMarks().ends, SWeaveMarks().picks);
    return showFloatMarks != 0;
}

// Corrects by one period only, which is enough for neighbours one cell away: with n = 8, -1 gives
// 7 and 8 gives 0. Larger offsets need a remainder.
inline int wrap(int v, int n) { return v < 0 ? v + n : v >= n ? v - n : v; }
inline int at(const BitMatrix *m, int x, int y) { return getMatrixBit(m, wrap(x, m->width), wrap(y, m->height)); }
// Pattern cell of weave position (x, y), the pattern tiled from (0, 0).
inline int tiled(const BitMatrix *p, int x, int y) { return getMatrixBit(p, x % p->width, y % p->height); }

// One pass over the interior columns, then over columns 0 and width - 1:
// the cells `pick` collects are changed by `apply` after a row whenever at
// least a width's worth waits, and the rest after the last row.
template <typename Pick, typename Apply>
int markPass(int W, int H, Pick pick, Apply apply) {
    // Changes wait here so that cells of one row are judged on the same state and do not influence
    // each other. Applying them at each pick would make the result run along the row.
    std::vector<std::pair<int, int>> waiting;
    int changed = 0;
    auto flush = [&] {
        for (const auto &c : waiting) apply(c.first, c.second);
        changed += int(waiting.size());
        waiting.clear();
    };
    for (int y = 0; y < H; ++y) {
        for (int x = 1; x <= W - 2; ++x)
            if (pick(x, y)) waiting.emplace_back(x, y);
        if (int(waiting.size()) >= W) flush();
    }
    flush();
    for (int y = 0; y < H; ++y) {
        if (pick(0, y)) waiting.emplace_back(0, y);
        // With a single column the first and last are the same cell, which must not be collected
        // twice.
        if (W > 1 && pick(W - 1, y)) waiting.emplace_back(W - 1, y);
        if (int(waiting.size()) >= W) flush();
    }
    flush();
    return changed;
}

const int kNeighbours[8][2] = {{1, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 1}, {0, 1}, {1, 1}};

// Marks where the weave follows the selected repeat: strict 3 x 3 matches first, then erodeMarks
// drops thinly supported marks, and growMarksByPattern extends what remains into agreeing
// surroundings.
WeaveOpExit findPattern() {
    WeaveDraftState &st = SWeaveMarks();
    if (!st.weaveEditState || !st.editingWeave) return WeaveOpExit::B;
    saveUndoSnapshot();
    marksOff();
    if (!freshMarks()) return WeaveOpExit::T;
    selectWeaveRepeat(1);
    copyWeaveSelection(&searchPattern, 1);
    if (!searchPattern.bits || searchPattern.width <= 0 || searchPattern.height <= 0) return WeaveOpExit::T;
    maskEditMode = 1;
    const BitMatrix *W = &st.weave, *P = &searchPattern;
    const int E = std::min(st.ends, W->width), H = std::min(st.picks, W->height);
    auto matches = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // The position is wrapped before the pattern is looked up, so both sides refer to
                // the same weave cell. The pattern is tiled from the weave's origin, not from the
                // selection: at width 4, column 9 is compared with pattern column 1, and an area
                // shifted out of step does not match.
                const int xx = wrap(x + dx, E), yy = wrap(y + dy, H);
                if (getMatrixBit(W, xx, yy) != tiled(P, xx, yy)) return false;
            }
        return true;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < E; ++x)
            if (matches(x, y)) setMatrixBit(&floatMarks, x, y, 1);
    // Erosion has to come before growth, or stray matches would serve as seeds.
    erodeMarks(&floatMarks, weaveOpFields[114], weaveOpFields[112]);
    growMarksByPattern(&searchPattern, &st.weave, &floatMarks, weaveOpFields[115], weaveOpFields[113]);
    return WeaveOpExit::T;
}

void copyRect(const BitMatrix *from, int x, int y, int w, int h, BitMatrix *to) {
    allocMatrix(to, w, h);
    if (!to->bits) return;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) setMatrixBit(to, i, j, getMatrixBit(from, x + i, y + j));
}

void duplicate(const BitMatrix *from, BitMatrix *to) {
    // With an empty source or a failed allocation nothing is copied.
    if (from->bits && allocMatrix(to, from->width, from->height)) copyMatrix(from, to);
}

// The jacquard weave converted anew: the conversion runs for this call
// whatever instant conversion (slot 397) says; without it every block would
// be found as itself.
void conversionStandIn() {
    ConversionSettings &cs = conversionSettings;
    const int instant = cs.instantConvert;
    cs.instantConvert = 1;
    updateConversionControls();
    // The user's own setting comes back once the conversion has run.
    cs.instantConvert = instant;
}

}  // namespace

// Replaceable, but it must not be null: replaceSimilarBlocks calls it without a check.
void (*convertJacquardWeaveForBlocks)() = conversionStandIn;

// Clears marks that have fewer than n marked neighbours, in up to k passes, ending early once a
// pass changes nothing. With n = 3 a mark with two marked neighbours goes and one with three
// stays; above 8 every mark goes, and 0 or less does nothing.
void erodeMarks(BitMatrix *M, int n, int k) {
    if (!M || !M->bits) {
        beep();
        return;
    }
    if (n <= 0) return;
    for (int pass = 0; pass < k; ++pass) {
        auto pick = [&](int x, int y) {
            if (!getMatrixBit(M, x, y)) return false;
            int count = 0;
            for (const auto &d : kNeighbours)
                if (at(M, x + d[0], y + d[1]) && ++count >= n) return false;
            return true;
        };
        if (!markPass(M->width, M->height, pick, [&](int x, int y) { setMatrixBit(M, x, y, 0); })) break;
    }
}

// Marks a cell when it agrees with the tiled pattern, has at least two marked neighbours, and at
// least n of its eight neighbours agree as well. Growth therefore starts from existing marks only,
// and n above 8 adds nothing. Runs up to k passes or until one adds no mark.
void growMarksByPattern(const BitMatrix *P, const BitMatrix *W, BitMatrix *M, int n, int k) {
    if (!P || !P->bits || !W || !W->bits || !M || !M->bits || M->width != W->width || M->height != W->height) {
        beep();
        return;
    }
    if (n <= 0 || P->width <= 0 || P->height <= 0) return;
    const int E = W->width, H = W->height;
    for (int pass = 0; pass < k; ++pass) {
        auto pick = [&](int x, int y) {
            if (getMatrixBit(M, x, y) || getMatrixBit(W, x, y) != tiled(P, x, y)) return false;
            int marked = 0;
            for (const auto &d : kNeighbours)
                if (at(M, x + d[0], y + d[1]) && ++marked >= 2) break;
            if (marked < 2) return false;
            int agree = 0;
            for (const auto &d : kNeighbours) {
                const int xx = wrap(x + d[0], E), yy = wrap(y + d[1], H);
                if (getMatrixBit(W, xx, yy) == tiled(P, xx, yy) && ++agree >= n) return true;
            }
            return false;
        };
        if (!markPass(E, H, pick, [&](int x, int y) { setMatrixBit(M, x, y, 1); })) break;
    }
}

void markSinglePoints(int warp, int weft) {
    WeaveDraftState &st = SWeaveMarks();
    const int E = st.ends, H = st.picks;
    if (E < 4 || E > 1000 || H < 4 || H > 1000) {
        beep();
        return;
    }
    if (st.weaveEditState) resetSelectionFields();
    marksOff();
    // With both arguments 0 the call only switches the marks off.
    if (warp || weft) {
        if (!freshMarks()) {
            beep();
            return;
        }
        maskEditMode = 1;
        const BitMatrix *W = &st.weave;
        for (int y = 0; y < H; ++y) {
            const int up = wrap(y - 1, H), down = wrap(y + 1, H);
            for (int x = 0; x < E; ++x) {
                const int left = wrap(x - 1, E), right = wrap(x + 1, E);
                const int c = getMatrixBit(W, x, y);
                const int l = getMatrixBit(W, left, y), r = getMatrixBit(W, right, y);
                const int u = getMatrixBit(W, x, up), d = getMatrixBit(W, x, down);
                // A raised cell counts when the cells above and below are lowered, unless both
                // side neighbours are raised too. In plain weave every raised cell qualifies.
                const bool warpPoint = warp && c && !u && !d && !(l && r);
                // A lowered cell needs both sides raised and at least one raised cell above or
                // below; with both of those lowered it belongs to a longer lowered run and is
                // passed over.
                const bool weftPoint = weft && !c && l && r && (u || d);
                if (warpPoint || weftPoint) setMatrixBit(&floatMarks, x, y, 1);
            }
        }
    }
    redrawWeaveEditor();
}

// Carries the selected block over to similar places, or only marks them if markOnly is set. With a
// tolerance t above 0, blocks differing in 1 to t cells are brought into line with the selection.
// With t = 0 the design is converted anew, and blocks still equal to the conversion's version of
// the selection receive the user's corrected version.
void replaceSimilarBlocks(int markOnly) {
    WeaveDraftState &st = SWeaveMarks();
    int *f = weaveOpFields;
    const int x0 = st.selectionRect[0], y0 = st.selectionRect[1];
    const int w = st.selectionRect[2], h = st.selectionRect[3];
    const int bx = f[202], by = f[203], t = f[201];
    // At least one cell must remain inside the borders bx and by, and the selection must not reach
    // over the weave's edge, because copyRect does not wrap.
    if (!st.weaveEditState || !st.editingWeave || w < 3 || h < 3 || w - 2 * bx < 1 || h - 2 * by < 1 ||
        x0 + w > st.weave.width || y0 + h > st.weave.height) {
        beep();
        return;
    }
    // A new conversion can only be compared cell by cell if it comes out at the weave's present
    // size.
    if (t == 0 && (designImage.pixels.empty() || conversionEnds() != st.ends || conversionPicksWanted() != st.picks ||
                   !allColorsHaveWeaves(0))) {
        beep();
        return;
    }
    marksOff();
    // The block is saved before any replacement, since overlapping blocks may later overwrite the
    // selection itself.
    if (t > 0) copyRect(&st.weave, x0, y0, w, h, &searchPattern);
    if (!markOnly) {
        resetSelectionFields();
    } else {
        if (!freshMarks()) {
            beep();
            return;
        }
        maskEditMode = 1;
    }
    const int E = st.ends, H = st.picks;
    BitMatrix *W = &st.weave;
    auto cellAt = [&](int c0, int r0, int i, int j) { return getMatrixBit(W, (c0 + i) % E, (r0 + j) % H); };
    auto put = [&](int c0, int r0, int i, int j, int v) {
        if (markOnly)
            setMatrixBit(&floatMarks, (c0 + i) % E, (r0 + j) % H, 1);
        else
            setMatrixBit(W, (c0 + i) % E, (r0 + j) % H, v);
    };
    int found = 0;
    if (t > 0) {
        if (!markOnly) saveUndoSnapshot();
        for (int r0 = 0; r0 < H; ++r0)
            for (int c0 = 0; c0 < E; ++c0) {
                int count = 0;
                for (int j = 0; j < h && count <= t; ++j)
                    for (int i = 0; i < w && count <= t; ++i)
                        if (cellAt(c0, r0, i, j) != getMatrixBit(&searchPattern, i, j)) {
                            const bool inner = i >= bx && i < w - bx && j >= by && j < h - by;
                            // A difference in the border costs 2 x t and so rules the block out at
                            // once. With t = 3, two inner differences give 2 and pass, while one
                            // in the border gives 6.
                            count += inner ? 1 : 2 * t;
                        }
                // Exact copies, the selection among them, need no change and are not counted.
                // Replacements go straight into the weave, so later positions are compared with
                // cells already changed; with markOnly the weave stays as it is and the count can
                // differ.
                if (count < 1 || count > t) continue;
                ++found;
                for (int j = by; j < h - by; ++j)
                    for (int i = bx; i < w - bx; ++i) put(c0, r0, i, j, getMatrixBit(&searchPattern, i, j));
            }
    } else {
        // The user's corrected weave and draft, kept apart from the undo ring
        // (which may hold no step) while the conversion overwrites them.
        BitMatrix keptWeave, keptPlan;
        duplicate(&st.weave, &keptWeave);
        duplicate(&st.liftingPlan, &keptPlan);
        const std::vector<int32_t> keptThreading = st.threading;
        const int keptEnds = st.ends, keptPicks = st.picks, keptShafts = st.shafts;
        // The conversion rewrites the weft spacing and the weft colours as
        // well: they come back as an undo would give them back.
        const std::string keptWeftSpacing = getSpacingText(1);
        const std::string keptWeftColours = getPatternFieldText(1);
        convertJacquardWeaveForBlocks();
        // The selection is put back from the values read at the start, whatever the conversion
        // left in it.
        st.selectionRect[0] = x0;
        st.selectionRect[1] = y0;
        st.selectionRect[2] = w;
        st.selectionRect[3] = h;
        f[43] = w;
        f[44] = h;
        setWeaveEditState(1);
        // Must be read before the kept weave returns: it is the selected area as the conversion
        // makes it, without the user's corrections.
        copyRect(&st.weave, x0, y0, w, h, &searchResult);
        duplicate(&keptWeave, &st.weave);
        duplicate(&keptPlan, &st.liftingPlan);
        st.threading = keptThreading;
        st.ends = keptEnds;
        st.picks = keptPicks;
        st.shafts = keptShafts;
        if (getSpacingText(1) != keptWeftSpacing) {
            setSpacingText(1, keptWeftSpacing);
            updateThreadSpacing(1);
        }
        if (getPatternFieldText(1) != keptWeftColours) {
            setPatternFromText(1, keptWeftColours.c_str());
            applyPatternCB(nullptr, const_cast<char *>("4"), nullptr);
        }
        if (!markOnly) {
            // Taken only now, so that the undo step holds the user's weave and not the converted
            // one.
            saveUndoSnapshot();
        } else {
            maskEditMode = 1;
            showFloatMarks = 1;
        }
        // The same area from the restored weave, corrections included; it replaces each block
        // equal to searchResult. An uncorrected selection gives two equal blocks, and the matches
        // are still counted though no cell changes.
        copyRect(&st.weave, x0, y0, w, h, &searchPattern);
        for (int r0 = 0; r0 < H; ++r0)
            for (int c0 = 0; c0 < E; ++c0) {
                bool equal = true;
                for (int j = 0; j < h && equal; ++j)
                    for (int i = 0; i < w && equal; ++i)
                        equal = cellAt(c0, r0, i, j) == getMatrixBit(&searchResult, i, j);
                if (!equal) continue;
                ++found;
                for (int j = 0; j < h; ++j)
                    for (int i = 0; i < w; ++i) put(c0, r0, i, j, getMatrixBit(&searchPattern, i, j));
            }
    }
    lastSimilarBlockCount = found;
    if (weaveMarksUi.showFoundCount) weaveMarksUi.showFoundCount(found);
    // Marking alone, or a search without a find, leaves the weave unchanged and reports no change.
    if (!markOnly && found > 0) {
        markWeaveChanged();
        resetSelectionFields();
    }
}

BitMatrix maskFillWeave;

void fillMaskWithWeave(const BitMatrix *W, BitMatrix *T, const BitMatrix *M) {
    if (!W || !W->bits || !T || !T->bits || !M || !M->bits || T->width != M->width || T->height != M->height ||
        W->width <= 0 || W->height <= 0) {
        beep();
        return;
    }
    if (!maskEditMode) return;
    // Keeps a copy of the weave last used for filling, so that it can be passed in again; when it
    // is passed in itself, there is nothing to copy.
    if (W != &maskFillWeave && allocMatrix(&maskFillWeave, W->width, W->height))
        for (int y = 0; y < W->height; ++y)
            for (int x = 0; x < W->width; ++x) setMatrixBit(&maskFillWeave, x, y, getMatrixBit(W, x, y));
    // The fill is tiled from the target's origin, so separate marked areas stay in step with each
    // other.
    for (int y = 0; y < T->height; ++y)
        for (int x = 0; x < T->width; ++x)
            if (getMatrixBit(M, x, y)) setMatrixBit(T, x, y, getMatrixBit(W, x % W->width, y % W->height));
}

// The load dispatcher's call: the loaded weave into the editor's marked cells.
void fillMaskWithWeave(const BitMatrix *weave, BitMatrix *marks) { fillMaskWithWeave(weave, &weaveState.weave, marks); }

// Applying the same separate mask twice restores the matrix. Missing bits or unequal sizes are
// ignored without a beep, unlike in fillMaskWithWeave.
void invertUnderMask(BitMatrix *m, const BitMatrix *mask) {
    if (!m || !m->bits || !mask || !mask->bits || m->width != mask->width || m->height != mask->height) return;
    for (int y = 0; y < m->height; ++y)
        for (int x = 0; x < m->width; ++x)
            if (getMatrixBit(mask, x, y)) setMatrixBit(m, x, y, !getMatrixBit(m, x, y));
}

WeaveOpExit weaveMarkOperation(Widget, int n) {
    if (n == 115) return findPattern();
    return weaveOperationRefusal(n);
}
