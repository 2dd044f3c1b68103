#include "weave_editor/weave_view.h"

#include <algorithm>
#include <cstdio>

#include "weave_editor/float_stats.h"
#include "weave_editor/weave_state.h"

int cellWidth = 8, cellHeight = 8;
int groupEnds = 8, groupPicks = 8;
int weaveThirdGrid = 0, weaveGridNumbers = 0, weaveYarnLetters = 0, weaveRegulatorWeave = 0;
int firstWarpThreadRight = 0;
int weaveWarpEndsOfFabric = 0;
int colorByThreads = 0, layerColorMode = 0, layerCellMarked = 0, imageColorsShown = 0;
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

int warpColorOffset() {
    if (!firstWarpThreadRight || weaveState.ends <= 0) return 0;
    // W - ends, raised by ends while negative; W is the fabric's warp end
    // count, which is the weave's own until the fabric settings keep theirs.
    int offset = weaveWarpEndsOfFabric - weaveState.ends;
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

int weaveHorizontalContent() { return contentWidth + 14; }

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
    if (c <= 1 || r <= 1) return false;
    if (r <= picks + 1) {
        const int p = r - 2;
        const bool special = weftColorOf(p) == kSpecialWeftColor;
        if (c <= ends + 1) {
            const int e = c - 2;
            const bool set = getMatrixBit(&st.weave, e, p);
            const bool marked = showFloatMarks && floatMarks.bits && e < floatMarks.width && p < floatMarks.height &&
                                getMatrixBit(&floatMarks, e, p);
            if (marked) {
                *pixel = set ? px.floatOnSet : px.floatOnClear;
            } else if (set) {
                *pixel = colorByThreads ? px.thread[std::clamp(warpColorOf(e), 0, 49)] : px.black;
            } else if (colorByThreads) {
                *pixel = threadPixel(weftColorOf(p));
            } else {
                *pixel = special ? px.lightGrey : px.white;
            }
            return true;
        }
        if (st.draftVisible && c >= liftPlanLeft + 2 && c <= liftPlanLeft + st.liftingPlan.width + 1) {
            const int k = liftPlanColumnAt(c);
            const bool set = k >= 0 && k < st.liftingPlan.width && p < st.liftingPlan.height &&
                             getMatrixBit(&st.liftingPlan, k, p);
            *pixel = set ? (special ? px.grey : px.black) : (colorByThreads ? threadPixel(weftColorOf(p)) : px.white);
            return true;
        }
        if (c == contentWidth) {
            *pixel = px.white;
            return true;
        }
        if (c == contentWidth + 1 && special) {
            *pixel = px.black;
            return true;
        }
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

void paintWeaveView(const WeaveCanvas &cv, int c0, int r0, int windowWidth, int windowHeight) {
    (void)windowWidth;
    const WeavePixels &px = weavePixels;
    const int H = windowHeight;
    cv.fill(cv.ox, cv.oy, cv.w, cv.h, px.background);
    // Columns and rows of cells that touch the canvas.
    const int64_t cFirst = c0 + floorDiv(cv.ox, cellWidth);
    const int64_t cLast = c0 + floorDiv(int64_t(cv.ox) + cv.w - 1, cellWidth);
    const int64_t rFirst = r0 + std::max<int64_t>(0, floorDiv(int64_t(H) - (int64_t(cv.oy) + cv.h), cellHeight));
    const int64_t rLast = r0 + floorDiv(int64_t(H) - 1 - cv.oy, cellHeight);
    for (int64_t r = rFirst; r <= rLast; ++r) {
        for (int64_t c = cFirst; c <= cLast; ++c) {
            uint32_t pixel;
            if (!weaveCellPixel(int(c), int(r), c0, r0, &pixel)) continue;
            const CellRect q = weaveCellRect(c, r, c0, r0, H);
            cv.fill(q.x, q.y, q.width, q.height, pixel);
        }
    }
    const WeaveDraftState &st = weaveState;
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
        const bool pushed = baseline - ascent < 0;
        if (pushed) baseline = ascent + descent - 2;
        for (int64_t n = groupEnds; n <= int64_t(ends) + groupEnds - 1; n += groupEnds) {
            const int64_t right = (n + 2 - c0) * int64_t(cellWidth);  // right edge of column n + 1 (end n - 1)
            if (right < 0 || right - 200 > windowWidth) continue;
            out.push_back({int(n), true, right, baseline, pushed});
        }
    }
    if (cellHeight > kSmallCell && groupPicks > 3 && groupPicks < picks) {
        const int64_t left = (int64_t(contentWidth) + 8 - c0) * cellWidth + 1;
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
