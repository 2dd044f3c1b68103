#include "weave_editor/weave_view.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"

int cellWidth = 8, cellHeight = 8;
int groupEnds = 8, groupPicks = 8;
int weaveThirdGrid = 0, weaveGridNumbers = 0, weaveYarnLetters = 0, weaveRegulatorWeave = 0;
int firstWarpThreadRight = 0;
int colorByThreads = 0, layerColorMode = 0, layerCellMarked = 0, imageColorsShown = 0, designImageInWeave = 0;
int showWeaveRulerStrips = 0;
int selectionDragActive = 0, autoScrolled = 0;
int liftPlanLeft = 16, threadingBase = 8, contentWidth = 5;
WeavePixels weavePixels;

namespace {
// The weft colour that the view draws specially throughout.
constexpr int kSpecialWeftColor = 49;
// Up to this size cells are painted whole, without grid, numbers or letters.
constexpr int kSmallCell = 5;

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t posMod(int64_t a, int64_t b) { return ((a % b) + b) % b; }
}  // namespace

void setWeaveGroupSizes(int ends, int picks, bool picksGiven) {
    groupEnds = std::max(1, ends);
    groupPicks = std::max(1, picksGiven ? picks : groupEnds);
}

int computeLiftPlanLeft(int ends, int g) { return (ends / std::max(1, g) + 1) * std::max(1, g); }
int computeThreadingBase(int picks, int g) { return ((picks + 2) / std::max(1, g) + 1) * std::max(1, g); }
int computeContentWidth(int left, int liftWidth, int ends, bool draft) {
    return draft ? left + liftWidth + 3 : ends + 3;
}

void updateWeaveLayout() {
    const WeaveDraftState &st = weaveState;
    liftPlanLeft = computeLiftPlanLeft(st.weave.width, groupEnds);
    threadingBase = computeThreadingBase(st.weave.height, groupPicks);
    contentWidth = computeContentWidth(liftPlanLeft, st.liftingPlan.width, st.weave.width, st.draftVisible != 0);
}

CellRect weaveCellSquare(int64_t c, int64_t r, int64_t c0, int64_t r0, int windowHeight) {
    return {(c - c0) * cellWidth, windowHeight - (r - r0 + 1) * cellHeight, cellWidth, cellHeight};
}

CellRect weaveCellRect(int64_t c, int64_t r, int64_t c0, int64_t r0, int windowHeight) {
    CellRect q = weaveCellSquare(c, r, c0, r0, windowHeight);
    if (cellWidth > kSmallCell) {
        q.x += 1;
        q.width = posMod(c, groupEnds) == 1 ? cellWidth - 2 : cellWidth - 1;
    }
    if (cellHeight > kSmallCell) {
        const bool last = posMod(r, groupPicks) == 1;
        q.y += last ? 2 : 1;
        q.height = last ? cellHeight - 2 : cellHeight - 1;
    }
    return q;
}

int liftPlanColumnAt(int c) {
    if (weaveState.liftPlanInStoredOrder) return c - liftPlanLeft - 2;
    return liftPlanLeft + weaveState.liftingPlan.width + 1 - c;
}

int shaftAtThreadingRow(int r) {
    if (weaveSettings.leftTieup) return r - threadingBase - 2;
    return threadingBase + weaveState.shafts + 1 - r;
}

int tieUpRowAt(int c) {
    if (weaveSettings.mirrorCard) return threadingBase + weaveState.shafts + liftPlanLeft + 3 - c;
    return threadingBase - liftPlanLeft + c;
}

int warpEndsOfFabric() {
    // The simulated cloth is one warp side repeat wide while it shows one
    // repeat, else the fabric's ground ends: the warp colours are laid out so
    // that the first thread lies at that width's right edge.
    if (patternSettings.oneRepeatSim) {
        const int repeat = computeSideRepeat(0);
        return repeat > 0 ? repeat : weaveState.ends;
    }
    return totalWarpEnds;
}

int warpColorOffset() {
    if (!firstWarpThreadRight || weaveState.ends <= 0) return 0;
    // W - ends, raised by ends while negative: the weave's last end sits at
    // the right edge of the cloth, under its first warp thread.
    int offset = warpEndsOfFabric() - weaveState.ends;
    while (offset < 0) offset += weaveState.ends;
    return offset;
}

ScrollBarSetting weaveScrollSetting(int extent, int cell, int contentMax, int value) {
    ScrollBarSetting s{};
    const int visible = extent / std::max(1, cell) + 1;
    s.maximum = std::max(visible, contentMax);
    s.slider = std::min(visible + 1, s.maximum);
    s.value = std::max(0, value);
    if (s.value + s.slider >= s.maximum) s.value = std::max(0, s.maximum - s.slider);
    s.increment = 1;
    s.pageIncrement = std::max(1, s.slider - 1);
    return s;
}

int weaveHorizontalContent() { return contentWidth + 14 + (patternKindEnabled[7] ? 4 : 0); }

int weaveVerticalContent() {
    const WeaveDraftState &st = weaveState;
    return st.draftVisible ? threadingBase + st.shafts + 7 : st.picks + 9;
}

void setDefaultWeavePixels(WeavePixels *p, int bytesPerPixel) {
    auto px = [bytesPerPixel](int r, int g, int b) -> uint32_t {
        if (bytesPerPixel == 2) return uint32_t((r & 0xf8) << 8 | (g & 0xfc) << 3 | (b & 0xf8) >> 3);
        return uint32_t(r << 16 | g << 8 | b);
    };
    p->white = px(255, 255, 255);
    p->black = px(0, 0, 0);
    p->grey = px(128, 128, 128);
    p->lightGrey = px(230, 230, 230);
    p->red = px(255, 0, 0);
    p->floatOnSet = px(192, 0, 0);
    p->floatOnClear = px(255, 64, 255);
    p->blue = px(0, 0, 255);
    p->yellow = px(255, 255, 0);
    p->lightYellow = px(255, 255, 128);
    p->green = px(0, 255, 0);
    p->magenta = px(255, 0, 255);
    p->background = px(215, 215, 215);
    p->grid1 = px(128, 128, 128);
    p->grid2 = px(96, 0, 128);
    for (int i = 0; i < 50; ++i) p->thread[i] = px((i * 97) & 255, (i * 53) & 255, (i * 29) & 255);
    static const uint8_t levels[9][3] = {{255, 255, 255}, {0, 0, 0},     {255, 0, 0},   {0, 255, 0},    {0, 0, 255},
                                         {255, 255, 0},   {255, 0, 255}, {0, 255, 255}, {128, 128, 128}};
    for (int i = 0; i < 9; ++i) p->level[i] = px(levels[i][0], levels[i][1], levels[i][2]);
}

// ---- canvas ---------------------------------------------------------------------

void WeaveCanvas::fill(int64_t x, int64_t y, int64_t width, int64_t height, uint32_t pixel) const {
    // Clipped to the canvas in 64 bits: nothing wraps however far a cell lies.
    int64_t x0 = std::max<int64_t>(x, ox), y0 = std::max<int64_t>(y, oy);
    int64_t x1 = std::min<int64_t>(x + width, int64_t(ox) + w), y1 = std::min<int64_t>(y + height, int64_t(oy) + h);
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t yy = y0; yy < y1; ++yy) {
        uint8_t *row = data + size_t(yy - oy) * size_t(bytesPerLine);
        if (bytesPerPixel == 4) {
            std::fill(reinterpret_cast<uint32_t *>(row) + (x0 - ox), reinterpret_cast<uint32_t *>(row) + (x1 - ox), pixel);
        } else {
            std::fill(reinterpret_cast<uint16_t *>(row) + (x0 - ox), reinterpret_cast<uint16_t *>(row) + (x1 - ox),
                      uint16_t(pixel));
        }
    }
}

uint32_t WeaveCanvas::pixelAt(int x, int y) const {
    const uint8_t *row = data + size_t(y - oy) * size_t(bytesPerLine);
    if (bytesPerPixel == 4) return reinterpret_cast<const uint32_t *>(row)[x - ox];
    return reinterpret_cast<const uint16_t *>(row)[x - ox];
}

// ---- the painter ------------------------------------------------------------------

namespace {

uint32_t threadPixel(int colour) {
    if (colour == kSpecialWeftColor) return weavePixels.lightGrey;
    return weavePixels.thread[std::clamp(colour, 0, 49)];
}
int weftColorOf(int p) { return weaveState.weftThreadColors[size_t(p)]; }
int warpColorOf(int e) {
    return weaveState.warpThreadColors[size_t((e + warpColorOffset()) & 0xffff) % weaveState.warpThreadColors.size()];
}

}  // namespace

bool pickPatternPixel(int kind, int p, uint32_t *pixel) {
    if (kind < 3 || kind > 10 || !patternKindEnabled[kind]) return false;
    // Kinds 8 to 10 are shown beside kind 7 only.
    if (kind >= 8 && !patternKindEnabled[7]) return false;
    const PatternRecord &r = patternRecords[kind];
    if (r.threadCount <= 0 || size_t(r.threadCount) > r.sequence.size()) return false;
    const int value = r.sequence[size_t(p % r.threadCount)];
    // Kind 7 is on or off; the others show their level (0..8) in its colour.
    if (kind == 7) {
        *pixel = value ? weavePixels.black : weavePixels.white;
        return true;
    }
    if (value > 8) return false;
    *pixel = weavePixels.level[value];
    return true;
}

bool designImageFitsWeave() {
    const DesignImage &im = designImage;
    return im.imageType == 1 && !im.pixels.empty() && im.width == weaveState.weave.width &&
           im.height == weaveState.weave.height && size_t(im.bytesPerRow) * size_t(im.height) <= im.pixels.size();
}

DesignImageCell designImageCell(int e, int p) {
    const DesignImage &im = designImage;
    // The conversion's column and row maps when it made them, else the image
    // is the weave itself.
    const int column = xExpansionTable && e >= 0 && e < xExpansionLength ? xExpansionTable[e] : e;
    const int row = yExpansionTable && p >= 0 && p < yExpansionLength ? yExpansionTable[p] : p;
    DesignImageCell cell{0, 0, 0};
    if (im.width <= 0 || im.height <= 0) return cell;
    cell.x = int(posMod(column, im.width));
    cell.y = int(posMod(row, im.height));
    const size_t at = size_t(cell.y) * size_t(im.bytesPerRow) + size_t(cell.x);
    cell.value = at < im.pixels.size() ? im.pixels[at] : 0;
    return cell;
}

bool isRegulatorPick(int p) {
    const ThreadPositionRecord &weft = threadPositions[1];
    const int g = weft.groupOf(p);
    return g >= 0 && g < kGroupTableSize && weft.groupStart[size_t(g)] != p;
}

int emptyDentsAfterEnd(int e) {
    const ThreadPositionRecord &warp = threadPositions[0];
    const int g = warp.groupOf(e);
    if (g < 0 || g + 1 >= kGroupTableSize) return 0;
    const int size = std::abs(int(warp.pattern[size_t(g)]));
    if (warp.positionInGroup(e) != size - 1 || warp.pattern[size_t(g) + 1] != 0) return 0;
    // Consecutive empty dents, counted up to the end of the reed repeat.
    int n = 1;
    for (int k = g + 2; k < kGroupTableSize && warp.pattern[size_t(k)] == 0; ++k) {
        if (warp.patternCount > 0 && k % warp.patternCount == 0) break;
        ++n;
    }
    return n;
}

bool weaveCellPixel(int c, int r, int c0, int r0, uint32_t *pixel) {
    const WeaveDraftState &st = weaveState;
    const WeavePixels &px = weavePixels;
    const int ends = st.weave.width, picks = st.weave.height;
    // The strips, fixed while scrolling: warp colours along the bottom row,
    // weft colours down the left column.
    if (r == r0 || c == c0) {
        if (r == r0 && c == c0) return false;
        if (r == r0) {
            if (c < 2 || c > ends + 1) return false;
            *pixel = px.thread[std::clamp(warpColorOf(c - 2), 0, 49)];
            return true;
        }
        if (r < 2 || r > picks + 1) return false;
        *pixel = threadPixel(weftColorOf(r - 2));
        return true;
    }
    // The second weft strip beside the first, where its picks have a colour.
    if (c == c0 + 1 && r >= 2 && r <= picks + 1 && patternRecords[11].threadCount > 0) {
        const int colour = st.secondWeftThreadColors[size_t(r - 2) % st.secondWeftThreadColors.size()];
        if (colour >= 25 && colour < kSpecialWeftColor) {
            *pixel = px.thread[colour];
            return true;
        }
    }
    if (c <= 1 || r <= 1) return false;
    if (r <= picks + 1) {
        const int p = r - 2;
        const bool special = weftColorOf(p) == kSpecialWeftColor;
        const bool regulator = isRegulatorPick(p);
        const bool regulatorShown = regulator && weaveRegulatorWeave && !colorByThreads;
        if (c <= ends + 1) {
            const int e = c - 2;
            const bool set = getMatrixBit(&st.weave, e, p);
            const bool marked = showFloatMarks && floatMarks.bits && e < floatMarks.width && p < floatMarks.height &&
                                getMatrixBit(&floatMarks, e, p);
            if (marked) {
                *pixel = set ? px.floatOnSet : px.floatOnClear;
            } else if (set && regulatorShown) {
                // Regulator picks are left to their own step over the others.
                *pixel = px.blue;
            } else if (set && special && patternRecords[1].specialPicks && !colorByThreads) {
                // Special picks flagged by the weft pattern: grey.
                *pixel = px.grey;
            } else if (layerColorMode & (set ? 1 : 2)) {
                // Layer colours: the pair (warp layer, weft layer) of the
                // cell; clear cells of colour-49 picks stay light grey.
                *pixel = !set && special ? px.lightGrey : layerComboPixels[layerComboIndex(set, e, p)];
            } else if (layerCellMarked && inSelectedLayerCell(e, p)) {
                // The layer cell chosen in the layout window.
                *pixel = set ? px.blue : px.yellow;
            } else if (set) {
                *pixel = colorByThreads ? px.thread[std::clamp(warpColorOf(e), 0, 49)] : px.black;
            } else if (colorByThreads) {
                *pixel = threadPixel(weftColorOf(p));
            } else if (imageColorsShown) {
                *pixel = imageCellPixels[designImageCell(e, p).value];
            } else {
                *pixel = special ? px.lightGrey : (regulatorShown ? px.yellow : px.white);
            }
            return true;
        }
        if (st.draftVisible && c >= liftPlanLeft + 2 && c <= liftPlanLeft + st.liftingPlan.width + 1) {
            const int k = liftPlanColumnAt(c);
            const bool set = k >= 0 && k < st.liftingPlan.width && p < st.liftingPlan.height &&
                             getMatrixBit(&st.liftingPlan, k, p);
            // Clear cells as in the weave: light grey on colour-49 picks,
            // yellow on regulator picks while those are marked.
            *pixel = set ? (special ? px.grey : regulator ? px.blue : px.black)
                         : colorByThreads ? threadPixel(weftColorOf(p))
                                          : (special ? px.lightGrey : regulatorShown ? px.yellow : px.white);
            return true;
        }
        if (c == contentWidth) {
            *pixel = regulator ? px.black : px.white;
            return true;
        }
        if (c == contentWidth + 1 && special) {
            *pixel = px.black;
            return true;
        }
        if (c >= contentWidth + 2 && c <= contentWidth + 9) return pickPatternPixel(c - contentWidth + 1, p, pixel);
        return false;
    }
    if (st.draftVisible && r >= threadingBase + 2 && r <= threadingBase + st.shafts + 1) {
        if (c <= ends + 1) {
            const int shaft = shaftAtThreadingRow(r);
            *pixel = st.threading[size_t(c - 2)] == shaft ? px.black : px.white;
            return true;
        }
        if (c >= liftPlanLeft + 2 && c <= liftPlanLeft + st.liftingPlan.width + 1 && r == tieUpRowAt(c)) {
            *pixel = px.black;
            return true;
        }
    }
    return false;
}

namespace {

// The two most similar shafts: an outline around every weave cell where an
// end on either shaft lifts differently from the other shaft, a mark on the
// threading cell of each such end, a mark under each of the two lifting-plan
// columns and an outline around both columns. `fill` takes each rectangle.
template <class Fill>
void shaftHighlightFills(Fill fill, int c0, int r0, int H, int64_t eFirst, int64_t eLast) {
    const WeaveDraftState &st = weaveState;
    const int a = shaftHighlight[0], b = shaftHighlight[1];
    const BitMatrix &plan = st.liftingPlan;
    if (!st.draftVisible || a < 0 || b < 0 || a >= plan.width || b >= plan.width) return;
    const int picks = std::min(st.weave.height, plan.height);
    auto outline = [&](const CellRect &q) {
        fill(q.x, q.y, q.width, 1);
        fill(q.x, q.y + q.height - 1, q.width, 1);
        fill(q.x, q.y, 1, q.height);
        fill(q.x + q.width - 1, q.y, 1, q.height);
    };
    auto threadingRow = [&](int shaft) {
        return weaveSettings.leftTieup ? shaft + threadingBase + 2 : threadingBase + st.shafts + 1 - shaft;
    };
    auto planColumn = [&](int shaft) {
        return st.liftPlanInStoredOrder ? shaft + liftPlanLeft + 2 : liftPlanLeft + plan.width + 1 - shaft;
    };
    auto mark = [&](int64_t c, int64_t r) {
        if (c == c0 || r == r0) return;
        const CellRect q = weaveCellSquare(c, r, c0, r0, H);
        fill(q.x + cellWidth / 4, q.y + cellHeight / 4, std::max(1, cellWidth / 2), std::max(1, cellHeight / 2));
    };
    for (int64_t e = std::max<int64_t>(0, eFirst); e <= eLast && e < st.weave.width; ++e) {
        const int t = st.threading[size_t(e)];
        if (t != a && t != b) continue;
        bool differs = false;
        for (int p = 0; p < picks; ++p) {
            if (getMatrixBit(&plan, a, p) == getMatrixBit(&plan, b, p)) continue;
            differs = true;
            if (e + 2 != c0 && p + 2 != r0) outline(weaveCellSquare(e + 2, p + 2, c0, r0, H));
        }
        if (differs) mark(e + 2, threadingRow(t));
    }
    for (int shaft : {a, b}) {
        const int c = planColumn(shaft);
        mark(c, 1);
        const CellRect top = weaveCellSquare(c, picks + 1, c0, r0, H);
        outline({top.x, top.y, cellWidth, int64_t(picks) * cellHeight});
    }
}

}  // namespace

std::vector<CellRect> weaveShaftHighlightRects(int c0, int r0, int windowWidth, int windowHeight) {
    std::vector<CellRect> out;
    if (weaveYarnLetters && cellWidth <= 5 && cellHeight <= 5) return out;
    const int64_t eFirst = int64_t(c0) - 2, eLast = int64_t(c0) + windowWidth / std::max(1, cellWidth) - 1;
    shaftHighlightFills([&](int64_t x, int64_t y, int64_t w, int64_t h) { out.push_back({x, y, w, h}); }, c0, r0,
                        windowHeight, eFirst, eLast);
    return out;
}

bool weaveCellLeftOutWhileDragging(int c, int r, int c0, int r0) {
    if (!selectionDragActive) return false;
    const WeaveDraftState &st = weaveState;
    const int ends = st.weave.width, picks = st.weave.height;
    // The strips and the pick-pattern columns wait for the release, unless
    // the drag has just scrolled the view.
    if (!autoScrolled) {
        if (r == r0 || c == c0) return true;
        if (c == c0 + 1 && r >= 2 && r <= picks + 1 && patternRecords[11].threadCount > 0) return true;
        if (r >= 2 && r <= picks + 1 && c >= contentWidth + 2 && c <= contentWidth + 9) return true;
    }
    if (r < 2 || r > picks + 1 || c < 2) return false;
    const int p = r - 2;
    const int x = std::min(dragRect[0], dragRect[2]), y = std::min(dragRect[1], dragRect[3]);
    const int w = std::abs(dragRect[0] - dragRect[2]), h = std::abs(dragRect[1] - dragRect[3]);
    const bool dragRows = p >= y && p < y + h;
    if (c <= ends + 1) {
        const int e = c - 2;
        // The float marks are skipped while dragging.
        if (showFloatMarks && floatMarks.bits && e < floatMarks.width && p < floatMarks.height &&
            getMatrixBit(&floatMarks, e, p))
            return true;
        // The dragged block is drawn over its clear cells by the drag itself.
        return dragInWeave && dragRows && e >= x && e < x + w && !getMatrixBit(&st.weave, e, p);
    }
    if (!dragInWeave && st.draftVisible && c >= liftPlanLeft + 2 && c <= liftPlanLeft + st.liftingPlan.width + 1) {
        const int k = liftPlanColumnAt(c);
        return dragRows && k >= x && k < x + w && k >= 0 && k < st.liftingPlan.width && p < st.liftingPlan.height &&
               !getMatrixBit(&st.liftingPlan, k, p);
    }
    return false;
}

void paintWeaveView(const WeaveCanvas &cv, int c0, int r0, int windowWidth, int windowHeight) {
    (void)windowWidth;
    imageColorsShown = designImageInWeave && designImageFitsWeave() ? 1 : 0;
    const WeavePixels &px = weavePixels;
    const int H = windowHeight;
    // While a selection is dragged the canvas holds the picture as it was:
    // the background and the decorations stay, only the cells are painted
    // (the background again, cell by cell, once the drag has scrolled the view).
    const bool quickDrag = selectionDragActive && !autoScrolled;
    if (!selectionDragActive) cv.fill(cv.ox, cv.oy, cv.w, cv.h, px.background);
    // Columns and rows of cells that touch the canvas.
    const int64_t cFirst = c0 + floorDiv(cv.ox, cellWidth);
    const int64_t cLast = c0 + floorDiv(int64_t(cv.ox) + cv.w - 1, cellWidth);
    const int64_t rFirst = r0 + std::max<int64_t>(0, floorDiv(int64_t(H) - (int64_t(cv.oy) + cv.h), cellHeight));
    const int64_t rLast = r0 + floorDiv(int64_t(H) - 1 - cv.oy, cellHeight);
    for (int64_t r = rFirst; r <= rLast; ++r) {
        for (int64_t c = cFirst; c <= cLast; ++c) {
            uint32_t pixel;
            if (weaveCellLeftOutWhileDragging(int(c), int(r), c0, r0)) continue;
            // After a scroll during a drag the background goes under every
            // cell but those the drag leaves as they were.
            if (selectionDragActive && autoScrolled) {
                const CellRect sq = weaveCellSquare(c, r, c0, r0, H);
                cv.fill(sq.x, sq.y, sq.width, sq.height, px.background);
            }
            if (!weaveCellPixel(int(c), int(r), c0, r0, &pixel)) continue;
            const CellRect q = weaveCellRect(c, r, c0, r0, H);
            cv.fill(q.x, q.y, q.width, q.height, pixel);
        }
    }
    const WeaveDraftState &st = weaveState;
    // Strip cells of a hidden colour are crossed, in black on a light colour
    // and in white on a dark one.
    auto crossHidden = [&](int64_t c, int64_t r, int colour) {
        if (colour < 0 || colour >= 50 || !st.hiddenColorFlags[colour]) return;
        bool light = false;
        if (ThreadColorTable) {
            const ColorEntry &e = ThreadColorTable[colour];
            light = greyValueOfRGB(e.screenR, e.screenG, e.screenB) > 128;
        }
        const uint32_t ink = light ? px.black : px.white;
        const CellRect q = weaveCellRect(c, r, c0, r0, H);
        const int64_t n = std::max<int64_t>(q.width, q.height);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t x = q.x + (n > 1 ? i * (q.width - 1) / (n - 1) : 0);
            const int64_t y = q.y + (n > 1 ? i * (q.height - 1) / (n - 1) : 0);
            cv.fill(x, y, 1, 1, ink);
            cv.fill(x, q.y + q.height - 1 - (y - q.y), 1, 1, ink);
        }
    };
    if (r0 >= rFirst && r0 <= rLast && !quickDrag)
        for (int64_t c = std::max<int64_t>(cFirst, 2); c <= std::min<int64_t>(cLast, st.weave.width + 1); ++c)
            if (c != c0) crossHidden(c, r0, warpColorOf(int(c - 2)));
    const bool secondWeft = patternRecords[11].threadCount > 0 && !st.secondWeftThreadColors.empty();
    for (int64_t r = std::max<int64_t>(rFirst, 2); r <= std::min<int64_t>(rLast, st.weave.height + 1); ++r) {
        if (r == r0 || quickDrag) continue;
        if (c0 >= cFirst && c0 <= cLast) crossHidden(c0, r, weftColorOf(int(r - 2)));
        if (secondWeft && c0 + 1 >= cFirst && c0 + 1 <= cLast) {
            const int colour = st.secondWeftThreadColors[size_t(r - 2) % st.secondWeftThreadColors.size()];
            if (colour >= 25 && colour < kSpecialWeftColor) crossHidden(c0 + 1, r, colour);
        }
    }
    const ThreadPositionRecord &warp = threadPositions[0];
    const int64_t eFirst = std::max<int64_t>(0, cFirst - 2), eLast = std::min<int64_t>(st.weave.width - 1, cLast - 2);
    // The reed row: dent-group starts in red, then per end a half-cell bar,
    // upper half for even dents, lower for odd, grey for a negative dent.
    const int64_t reedRow = int64_t(st.weave.height) + 3;
    if (reedRow > r0 && reedRow >= rFirst && reedRow <= rLast && warp.patternCount > 0 && !quickDrag) {
        for (int64_t e = eFirst; e <= eLast; ++e) {
            if (e + 2 == c0) continue;
            if (warp.getGroupBit(int(e))) {
                const CellRect q = weaveCellRect(e + 2, reedRow, c0, r0, H);
                cv.fill(q.x, q.y, q.width, q.height, px.red);
            }
            const int dent = warp.groupOf(int(e));
            if (dent < 0) continue;
            const CellRect s = weaveCellSquare(e + 2, reedRow, c0, r0, H);
            const int half = (cellHeight + 1) / 2;
            const bool odd = dent % 2 == 1;
            cv.fill(s.x, odd ? s.y + half : s.y, cellWidth, half, warp.pattern[size_t(dent)] < 0 ? px.grey : px.black);
        }
    }
    // The two "+" marks: crossing half-cell lines.
    for (auto [c, r] : {std::pair<int64_t, int64_t>{st.weave.width + 2, 1}, {1, st.weave.height + 2}}) {
        if (c == c0 || r == r0) continue;
        const CellRect s = weaveCellSquare(c, r, c0, r0, H);
        cv.fill(s.x + cellWidth / 4, s.y + cellHeight / 2, std::max(1, cellWidth / 2), 1, px.black);
        cv.fill(s.x + cellWidth / 2, s.y + cellHeight / 4, 1, std::max(1, cellHeight / 2), px.black);
    }
    // Grid lines over the canvas, then the group lines.
    if (cellWidth > kSmallCell) {
        for (int64_t c = cFirst; c <= cLast + 1; ++c) cv.fill((c - c0) * cellWidth, cv.oy, 1, cv.h, px.grid1);
        for (int64_t c = cFirst; c <= cLast + 1; ++c) {
            const int64_t e = c - 2;
            if (e <= 0) continue;
            const int64_t x = (c - c0) * cellWidth;
            if (e % groupEnds == 0) cv.fill(x - 1, cv.oy, 1, cv.h, px.grid2);
            if (weaveThirdGrid && groupEnds > 3 && groupEnds % 2 == 0 && e % groupEnds == groupEnds / 2)
                cv.fill(x, cv.oy, 1, cv.h, px.grid2);
        }
    }
    if (cellHeight > kSmallCell) {
        for (int64_t r = rFirst - 1; r <= rLast; ++r)
            cv.fill(cv.ox, H - (r - r0 + 1) * cellHeight, cv.w, 1, px.grid1);
        for (int64_t r = rFirst - 1; r <= rLast; ++r) {
            const int64_t p = r - 1;  // the pick above the boundary at the top of row r
            if (p <= 0) continue;
            const int64_t y = H - (r - r0 + 1) * cellHeight;
            if (p % groupPicks == 0) cv.fill(cv.ox, y + 1, cv.w, 1, px.grid2);
            if (weaveThirdGrid && groupPicks > 3 && groupPicks % 2 == 0 && p % groupPicks == groupPicks / 2)
                cv.fill(cv.ox, y, cv.w, 1, px.grid2);
        }
    }
    // The shaft highlight is the picture's last step: the editor draws it
    // (weaveShaftHighlightRects) over everything drawn after the painter.
    // Empty dents: a green line at the right edge of the last end before them.
    if (warp.patternCount > 0) {
        for (int64_t e = eFirst; e <= eLast; ++e) {
            if (emptyDentsAfterEnd(int(e)) == 0) continue;
            cv.fill((e + 3 - c0) * cellWidth, cv.oy, 1, cv.h, px.green);
        }
    }
}

void weaveTrianglePoints(int x, int y, int orientation, int direction, int out[6]) {
    if (orientation == 1) {
        const int tip = direction ? y - cellHeight : y + cellHeight;
        const int pts[6] = {x - cellWidth / 2, y, x + cellWidth / 2, y, x, tip};
        std::copy(pts, pts + 6, out);
    } else {
        const int tip = direction ? x + cellWidth : x - cellWidth;
        const int pts[6] = {x, y - cellHeight / 2, x, y + cellHeight / 2, tip, y};
        std::copy(pts, pts + 6, out);
    }
}

std::vector<WeaveNumberLabel> weaveNumberLabels(int c0, int r0, int windowWidth, int windowHeight, int ascent,
                                                int descent, int (*textWidth)(const char *)) {
    std::vector<WeaveNumberLabel> out;
    const WeaveDraftState &st = weaveState;
    const int ends = st.weave.width, picks = st.weave.height, H = windowHeight;
    if (cellWidth > kSmallCell && groupEnds > 3 && groupEnds < ends) {
        // Baseline 2 pixels above the top of the threading, or of row picks + 4.
        const int64_t topRow = st.draftVisible ? threadingBase + st.shafts + 1 : picks + 4;
        int64_t baseline = H - (topRow - r0 + 1) * int64_t(cellHeight) - 2;
        const bool pushed = baseline < 0;
        if (pushed) baseline = ascent + descent - 2;
        for (int64_t n = groupEnds; n <= int64_t(ends) + groupEnds - 1; n += groupEnds) {
            const int64_t right = (n + 2 - c0) * int64_t(cellWidth);  // right edge of column n + 1 (end n - 1)
            if (right < 0 || right - 200 > windowWidth) continue;
            out.push_back({int(n), true, right, baseline, pushed});
        }
    }
    if (cellHeight > kSmallCell && groupPicks > 3 && groupPicks < picks) {
        const int64_t left = (int64_t(contentWidth) + (patternKindEnabled[7] ? 12 : 8) - c0) * cellWidth + 1;
        for (int64_t n = groupPicks; n <= int64_t(picks) + groupPicks - 1; n += groupPicks) {
            // Centred on the top edge of row n + 1 (pick n - 1, the last of its group).
            const int64_t top = H - (n + 1 - r0 + 1) * int64_t(cellHeight);
            const int64_t baseline = top + (ascent - descent) / 2;
            if (baseline < 0 || baseline - ascent > H) continue;
            char text[16];
            snprintf(text, sizeof text, " %d ", int(n));
            const int w = textWidth ? textWidth(text) : 0;
            const bool pushed = left + w > windowWidth;
            out.push_back({int(n), false, pushed ? windowWidth - w - 3 : left, baseline, pushed});
        }
    }
    return out;
}

std::vector<WeaveYarnLetter> weaveYarnLetterCells(int c0, int r0, int windowWidth, int windowHeight, int fontHeight) {
    std::vector<WeaveYarnLetter> out;
    if (!weaveYarnLetters || (cellWidth <= kSmallCell && cellHeight <= kSmallCell) || fontHeight > cellHeight) return out;
    const WeaveDraftState &st = weaveState;
    const int H = windowHeight;
    auto add = [&](int64_t c, int64_t r, int colour, char letter) {
        bool black = true;
        if (ThreadColorTable && colour >= 0 && colour < 50) {
            const ColorEntry &e = ThreadColorTable[colour];
            black = greyValueOfRGB(e.screenR, e.screenG, e.screenB) > 128;
        }
        const CellRect q = weaveCellSquare(c, r, c0, r0, H);
        out.push_back({q.x + cellWidth / 2, q.y + cellHeight / 2, letter, black});
    };
    // Warp strip along the bottom row.
    const int64_t lastColumn = std::min<int64_t>(st.weave.width + 1, c0 + windowWidth / std::max(1, cellWidth) + 1);
    for (int64_t c = std::max<int64_t>(2, c0 + 1); c <= lastColumn; ++c) {
        const int colour = std::clamp(warpColorOf(int(c - 2)), 0, 24);
        add(c, r0, colour, char('A' + colour));
    }
    // Weft strips down the left.
    const int64_t lastRow = std::min<int64_t>(st.weave.height + 1, r0 + H / std::max(1, cellHeight) + 1);
    const bool second = patternRecords[11].threadCount > 0;
    for (int64_t r = std::max<int64_t>(2, r0 + 1); r <= lastRow; ++r) {
        const int colour = weftColorOf(int(r - 2));
        if (colour >= 25 && colour <= 49) add(c0, r, colour, char('a' + colour - 25));
        if (second) {
            const int c2 = st.secondWeftThreadColors[size_t(r - 2) % st.secondWeftThreadColors.size()];
            if (c2 >= 25 && c2 < kSpecialWeftColor) add(c0 + 1, r, c2, char('a' + c2 - 25));
        }
    }
    return out;
}

std::vector<WeaveEmptyDentMark> weaveEmptyDentMarks(int c0, int r0, int windowWidth, int windowHeight) {
    std::vector<WeaveEmptyDentMark> out;
    const WeaveDraftState &st = weaveState;
    const int H = windowHeight;
    const int64_t reedRow = int64_t(st.weave.height) + 3;
    const CellRect reed = weaveCellSquare(0, reedRow, c0, r0, H);
    if (threadPositions[0].patternCount <= 0 || reedRow <= r0 || reed.y + cellHeight <= 0) return out;
    const int64_t last = std::min<int64_t>(st.weave.width - 1, c0 + windowWidth / std::max(1, cellWidth));
    for (int64_t e = std::max<int64_t>(0, c0 - 2); e <= last; ++e) {
        const int n = emptyDentsAfterEnd(int(e));
        if (n == 0) continue;
        const int64_t top = weaveCellSquare(0, int64_t(st.weave.height) + 1, c0, r0, H).y;
        const int64_t boxY = weaveCellSquare(0, reedRow + 1, c0, r0, H).y + cellHeight / 2;
        out.push_back({(e + 3 - c0) * int64_t(cellWidth), n, top, boxY});
    }
    return out;
}

std::vector<WeaveTriangleMark> weaveRepeatTriangles(int c0, int r0, int windowHeight) {
    std::vector<WeaveTriangleMark> out;
    const WeaveDraftState &st = weaveState;
    const int H = windowHeight;
    auto top = [&](int64_t row) { return weaveCellSquare(0, row, c0, r0, H).y; };
    auto left = [&](int64_t column) { return (column - c0) * int64_t(cellWidth); };
    // Along the ends, pointing down: the warp pattern's end under the weave,
    // the reed repeat's end in the mark row.
    if (patternRecords[0].threadCount > 0) out.push_back({left(patternRecords[0].threadCount + 2), top(1), 1});
    const ThreadPositionRecord &warp = threadPositions[0];
    if (warp.patternCount > 0) out.push_back({left(int64_t(warp.repeatLength()) + 2), top(int64_t(st.weave.height) + 4), 1});
    // Along the picks, pointing left: the weft pattern's and the kind-3
    // pattern's at the boundary above the last pick of their repeat (the top
    // of row L + 1); the weft spacing's at the boundary above the first pick
    // after its repeat, pick L, which is the top of row L + 2.
    if (patternRecords[1].threadCount > 0) out.push_back({left(2), top(int64_t(patternRecords[1].threadCount) + 1), 0});
    const ThreadPositionRecord &weft = threadPositions[1];
    if (weft.patternCount > 0 && !weft.singleGroupOne())
        out.push_back({left(int64_t(contentWidth) + 2), top(int64_t(weft.repeatLength()) + 2), 0});
    if (patternKindEnabled[3] && patternRecords[3].threadCount > 0)
        out.push_back({left(int64_t(contentWidth) + 4), top(int64_t(patternRecords[3].threadCount) + 1), 0});
    return out;
}

WeaveBand weaveBandMarks(int c0, int r0, int windowWidth, int windowHeight) {
    WeaveBand band;
    const WeaveDraftState &st = weaveState;
    const bool ends = insertSide == 1;
    const int64_t n = ends ? st.weave.width : st.weave.height;
    const int64_t start = std::clamp<int64_t>(int64_t(weaveOpFields[37]) - 1, 0, n);
    const int64_t length = std::clamp<int64_t>(weaveOpFields[38], 0, n - start);
    const int mode = insertMode;
    if (mode >= 1 && mode <= 3 && length > 1) {
        auto equal = [&](int64_t a, int64_t b) {
            return ends ? equalEnds(int(a % n), int(b % n)) : equalPicks(int(a % n), int(b % n));
        };
        band.green = equal(start, start + length) && equal(start - 1 + n, start + length - 1);
    }
    const int64_t W = windowWidth, H = windowHeight;
    // The boundary before thread t: the left edge of its column, or the
    // bottom edge of its row.
    auto boundary = [&](int64_t t) { return ends ? (t + 2 - c0) * cellWidth : H - (t + 2 - r0) * cellHeight; };
    auto line = [&](int64_t at, int64_t thickness) {
        band.lines.push_back(ends ? WeaveBandLine{at, 0, thickness, H} : WeaveBandLine{0, at, W, thickness});
    };
    if (mode >= 0 && mode <= 2) {
        line(boundary(start) - 1, 2);
        if (mode >= 1) {
            line(boundary(start + length) - 1, 2);
            band.labelValue = int(std::min<int64_t>(length * weaveOpFields[144], INT32_MAX));
        }
    } else if (mode == 3) {
        // Only the threads in view.
        const int64_t cell = ends ? cellWidth : cellHeight;
        const int64_t first = (ends ? c0 : r0) - 2, visible = (ends ? W : H) / std::max<int64_t>(1, cell) + 2;
        for (int64_t t = std::max(start, first); t < start + length && t <= first + visible; ++t)
            line(ends ? boundary(t) + cell / 2 : boundary(t) - (cell + 1) / 2, 1);
    }
    return band;
}
