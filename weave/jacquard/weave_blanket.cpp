// The weave blanket (conversion type 9) and the colour fill from the weave
// browser. The blanket divides the jacquard weave into a grid of cells, each
// woven with one of the browser's weaves in display order from its current
// position, optionally with the weave's name woven into the bottom of the
// cell and a title band woven across the top: letters in the figure weave
// (assignment slot 1) on the ground weave (slot 0).
#include "jacquard/weave_blanket.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "browse/weave_browse.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/header_footer.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_panel.h"
#include "motifc/textutil.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

void (*weaveBlanketOpenBrowser)() = nullptr;
int (*weaveBlanketBrowserRealized)() = nullptr;
void (*weaveBlanketScheduleAssign)() = nullptr;
const WeaveBrowseState *(*weaveBlanketBrowser)() = nullptr;
LabelImage (*weaveBlanketRenderText)(const std::string &text, int pixelSize, int width) = renderBlanketText;

std::string weaveBlanketFontPattern(int pixelSize) {
    const char *family = setupStr(SK_FONT_XFT);
    return xftFontPattern(family && *family ? family : "Sans", std::max(1, pixelSize), screenFontBold(),
                          screenFontItalic());
}

LabelImage renderBlanketText(const std::string &text, int pixelSize, int width) {
    return renderFontImage(weaveBlanketFontPattern(pixelSize), text, pixelSize, width);
}

namespace {

// The browser's items as they are now (none without a browser).
const WeaveBrowseState &browser() {
    static const WeaveBrowseState none;
    const WeaveBrowseState *b = weaveBlanketBrowser ? weaveBlanketBrowser() : nullptr;
    return b ? *b : none;
}

// The item shown at a cell of the browser (-1 for folders and past the end).
int itemAt(const WeaveBrowseState &b, int cell) {
    const int k = cell - b.folderCount;
    if (cell < 0 || k < 0 || k >= b.visibleCount || size_t(k) >= b.order.size()) return -1;
    return b.order[size_t(k)];
}

bool hasWeave(const WeaveEntry &e) { return e.matrix.bits && e.matrix.width > 0 && e.matrix.height > 0; }

inline int weaveBit(const WeaveEntry &e, int x, int y) {
    return getMatrixBit(&e.matrix, x % e.matrix.width, y % e.matrix.height);
}

// A text line as the blanket weaves it: pixel (x, row) black or not.
inline bool blackAt(const LabelImage &im, int x, int row) {
    return x >= 0 && x < im.width && row >= 0 && row < im.height && im.at(x, row);
}

// Weaves `text` (already measured into `im`, `limit` columns wide) into picks
// `firstPick` .. firstPick + t - 1 from end `firstEnd`: letters take F, the
// rest G, each at its own end and pick.
void weaveText(BitMatrix *m, const LabelImage &im, int limit, int firstEnd, int firstPick, int t, double q,
               const WeaveEntry &F, const WeaveEntry &G, int picksLimit) {
    for (int k = 0; k < t; ++k) {
        const int pick = firstPick + k;
        if (pick < 0 || pick >= picksLimit) continue;
        const int row = int((t - 1 - k) * q);
        uint8_t *bits = m->row(pick);
        for (int x = 0; x < limit; ++x) {
            const int end = firstEnd + x;
            if (end >= m->width) break;
            const WeaveEntry &w = blackAt(im, x, row) ? F : G;
            setRowBit(bits, end, weaveBit(w, end, pick));
        }
    }
}

}  // namespace

WeaveBlanketGeometry weaveBlanketGeometry(int X, int Y, int across, int down) {
    WeaveBlanketGeometry g;
    across = std::clamp(across, 1, 99);
    down = std::clamp(down, 1, 99);
    g.cellWidth = std::max(1, X / across);
    g.cellHeight = std::max(1, Y / down);
    g.cellColumns = std::max(1, X / g.cellWidth);
    g.cellRows = std::max(1, (Y + g.cellHeight / 2) / g.cellHeight);
    return g;
}

int weaveBlanketBand(int Y, int titleOn, int t, int n) {
    // Without the title the band is only what the weft pattern asks for.
    int band = titleOn ? 2 * t : 0;
    if (n >= 2 && n <= 12) {
        // Grow to a multiple of the weft pattern; a band that cannot grow
        // within the thread limit keeps its size.
        int grown = band;
        while ((Y + grown) % n != 0 && Y + grown < kThreadLimit) ++grown;
        if ((Y + grown) % n == 0 && Y + grown <= kThreadLimit) band = grown;
    }
    return band;
}

int makeWeaveBlanket() {
    const WeaveEntry &G = jacquardAssignment.weaveEntries[0];
    const WeaveEntry &F = jacquardAssignment.weaveEntries[1];
    if (!hasWeave(G) || !hasWeave(F)) {
        beep();
        return 0;
    }
    // The browser is opened when it is not up yet; its scan runs later, so
    // the blanket takes the items the browser holds now.
    if (weaveBlanketBrowserRealized && !weaveBlanketBrowserRealized() && weaveBlanketOpenBrowser)
        weaveBlanketOpenBrowser();

    const ConversionSettings &cs = conversionSettings;
    const WeaveBrowseState &b = browser();
    const int X = conversionEnds(), Y = conversionPicksWanted();
    const int start = std::max(b.position, b.folderCount);
    const WeaveBlanketGeometry geo = weaveBlanketGeometry(X, Y, cs.blanketWeaves[0], cs.blanketWeaves[1]);
    const int cw = geo.cellWidth, ch = geo.cellHeight, cols = geo.cellColumns, rows = geo.cellRows;

    const double first = fabricProperties.warpDensity, second = fabricProperties.weftDensity;
    double q = first > 0 && second > 0 ? double(first) / double(second) : 1.0;
    const int textHeight = std::clamp(cs.blanketTitleHeight, 0, 100);
    const bool letters = textHeight > 5 && weaveBlanketRenderText;
    int t = 10;
    int pixelSize = 0;
    if (letters) {
        pixelSize = std::max(1, int(std::min(textHeight, ch) * q));
        const LabelImage probe = weaveBlanketRenderText("M", pixelSize, 1);
        const int lineHeight = probe.height > 0 ? probe.height : pixelSize;
        t = std::max(1, int(lineHeight / q + 0.5));
        if (t * q >= 512) q = 512.0 / t;
    }

    saveUndoSnapshot();
    const int titleOn = cs.blanketTitleFlag ? 1 : 0;
    const int band = weaveBlanketBand(Y, titleOn, t, patternRecords[1].threadCount);
    WeaveDraftState &st = weaveState;
    if (!resizeMatrix(&st.weave, X, Y + band)) {
        undoWeave(1);
        return 0;
    }
    st.shafts = st.ends = X;
    st.picks = Y;

    // The cell table: browser items in display order from the start cell,
    // ground weave (-1) past the last item.
    std::vector<int> table;
    try {
        table.assign(size_t(rows + 2) * size_t(cols), -1);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    for (size_t i = 0; i < table.size(); ++i) {
        const int item = itemAt(b, start + int(i));
        if (item >= 0 && item < b.itemCount && hasWeave(b.items[item])) table[i] = item;
    }
    auto cellWeave = [&](size_t index) -> const WeaveEntry & {
        if (index >= table.size() || table[index] < 0) return G;
        return b.items[table[index]];
    };

    // Tiling in the blanket's own coordinates; the cell of each end is found
    // once per cell row.
    std::vector<const WeaveEntry *> columnWeave(size_t(X), &G);
    int lastCellRow = -1;
    for (int y = 0; y < Y; ++y) {
        const int cellRow = y / ch;
        if (cellRow != lastCellRow) {
            for (int x = 0; x < X; ++x) columnWeave[size_t(x)] = &cellWeave(size_t(cellRow) * size_t(cols) + size_t(x / cw));
            lastCellRow = cellRow;
        }
        uint8_t *bits = st.weave.row(y);
        for (int x = 0; x < X; ++x) setRowBit(bits, x, weaveBit(*columnWeave[size_t(x)], x, y));
    }

    // Captions: the item's name woven into the bottom t picks of its cell,
    // its sub-folder above when sub-folders are included.
    if (letters) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const size_t index = size_t(r) * size_t(cols) + size_t(c);
                if (table[index] < 0) continue;
                const WeaveEntry &item = b.items[table[index]];
                const std::string name = " " + std::string(item.name ? item.name : "") + " ";
                const LabelImage im = weaveBlanketRenderText(name, pixelSize, cw);
                weaveText(&st.weave, im, std::min(im.textWidth, cw), c * cw, r * ch, t, q, F, G, Y);
                if (b.includeSubfolders && item.subfolderIndex > 0 && item.subfolderIndex < b.subfolders.size()) {
                    const std::string sub = " " + b.subfolders[item.subfolderIndex] + " ";
                    const LabelImage si = weaveBlanketRenderText(sub, pixelSize, cw);
                    weaveText(&st.weave, si, std::min(si.textWidth, cw), c * cw, r * ch + t, t, q, F, G, Y);
                }
            }
    }

    // The title band: ground weave with the title repeated across the width.
    int titlePicks = 0;
    if (titleOn) {
        titlePicks = std::min(t, band);
        for (int k = 0; k < titlePicks; ++k) {
            uint8_t *bits = st.weave.row(Y + k);
            for (int x = 0; x < X; ++x) setRowBit(bits, x, weaveBit(G, x, Y + k));
        }
        if (letters && !cs.blanketTitle.empty()) {
            const LabelImage im = weaveBlanketRenderText(cs.blanketTitle, pixelSize, X);
            const int tw = std::min(im.textWidth, X);
            if (tw > 0)
                for (int k = 0; k < titlePicks; ++k) {
                    const int pick = Y + k, row = int((t - 1 - k) * q);
                    uint8_t *bits = st.weave.row(pick);
                    for (int x = 0; x < X; ++x)
                        if (blackAt(im, x % tw, row)) setRowBit(bits, x, weaveBit(F, x, pick));
                }
        }
    }
    for (int pick = Y + titlePicks; pick < Y + band; ++pick) {
        uint8_t *bits = st.weave.row(pick);
        for (int x = 0; x < X; ++x) setRowBit(bits, x, weaveBit(G, x, pick));
    }
    st.picks += band;
    weaveFromDesign = 1;
    return 1;
}

int assignBrowserWeavesToColors() {
    const WeaveBrowseState &b = browser();
    DesignImage &im = designImage;
    int start = b.position;
    if (start < b.folderCount) start = b.folderCount;
    const int first = start - b.folderCount;
    int copied = 0;
    for (int k = im.currentColor; k < im.designColorCount && k < kAssignmentSlots; ++k) {
        const int number = first + (k - im.currentColor);
        // Below the item count: with the filter on, the weaves it hides
        // (after the visible ones in the display order) are taken too.
        if (number < 0 || number >= b.itemCount || size_t(number) >= b.order.size()) break;
        const int item = b.order[size_t(number)];
        if (item < 0 || item >= b.itemCount) break;
        copyWeaveEntry(&b.items[item], &jacquardAssignment.weaveEntries[k]);
        ++copied;
    }
    refreshWeaveAssignment(1);
    return copied;
}

void browseConversionWeaves() {
    if (weaveBlanketBrowserRealized && !weaveBlanketBrowserRealized() && weaveBlanketOpenBrowser)
        weaveBlanketOpenBrowser();
    if (weaveBlanketScheduleAssign)
        weaveBlanketScheduleAssign();
    else
        assignBrowserWeavesToColors();
}
