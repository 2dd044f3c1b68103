/*
 * Lays out and draws the printed weave draft, threading page or design image, band by band.
 * printWeaveDraft checks the printer, has prepareDraftPage keep the user's weave aside and compute
 * the page in draftPage, then starts the job with renderDraftBand as its callback. That callback
 * delivers the title, the band of end repeats and then one page row per call, counting rows in
 * draftPage.rowCounter, so bands have to be asked for from the top down. Cells are drawn as
 * palette indices and handed over as bits, bytes or smoothed colour. restoreAfterDraftPrint puts
 * the kept weave back when the job is over.
 */
#include "weave_editor/draft_print.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/page_header.h"
#include "simulation/print/print_job.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/compressed_draft.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/selvedge_shafts.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

// Kind of page being printed: 1 is the draft with its weave rows, 27 the threading page, 46 the
// design image, and 0 stands for no print. draftPageTitle reads it, so it must be set before the
// page is prepared.
int draftPrintKind = 0;
DraftPage draftPage;
// Hook that draws text into a band. The code also calls it with a null buffer to measure, taking
// the return value as the text's width in pixels. While it is unset, number cells are filled solid
// and repeat labels are left out.
int (*drawPrintText)(uint8_t *, int, int, int, int, int, int, const char *, uint8_t) = nullptr;
void (*readMeshFields)() = nullptr;

namespace {

// The weave as it was before the print: a widened weave comes back from here,
// and the undo ring is left alone.
struct KeptWeave {
    // Tells whether the other fields hold a state to restore; weaveCopied says the same for the
    // matrix alone, whose allocation may fail.
    bool kept = false;
    BitMatrix weave;
    std::vector<int32_t> threading;
    int ends = 0, picks = 0, shafts = 0;
    bool sizeChangePending = false;
    bool weaveCopied = false;
} keptWeave;

// 4 while a band is drawn four times larger for smoothing, else 1.
int superFactor = 1;

// Fixed colours sit at the top of the 256-entry palette. Entries 0 to 49 hold thread colours and
// those from 50 on the layer or design colours, except on the design page, where entries 0 to 252
// are the image's own.
constexpr uint8_t kBlack = 255, kWhite = 254, kGrey = 253, kRed = 252, kGreen = 251, kBlue = 250, kLightRed = 249,
                  kYellow = 248, kMagenta = 247, kCyan = 246;
const uint8_t kDensityColours[9] = {kWhite, kBlack, kRed, kGreen, kBlue, kYellow, kMagenta, kCyan, kGrey};

bool selvedgePresent(int slot) {
    const BitMatrix &m = loomWeaves[slot].matrix;
    return m.bits && m.width > 0 && m.height > 0;
}

void setRgb(unsigned char *palette, int i, int r, int g, int b) {
    palette[3 * i] = uint8_t(r);
    palette[3 * i + 1] = uint8_t(g);
    palette[3 * i + 2] = uint8_t(b);
}

void threadColourRgb(int c, int *r, int *g, int *b) {
    *r = *g = *b = 128;
    // Without a colour table, or for an index outside 0 to 49, the colour stays the mid grey set
    // above.
    if (!ThreadColorTable || c < 0 || c >= 50) return;
    const ColorEntry &e = ThreadColorTable[c];
    *r = e.printR;
    *g = e.printG;
    *b = e.printB;
}

// A band being drawn: 8-bit, clipped to its buffer on every write.
struct Band {
    uint8_t *px = nullptr;
    int width = 0, rows = 0;
    void fill(int x, int y, int w, int h, uint8_t c) {
        // Clips the rectangle on all four sides, so callers may pass cells that overhang the band:
        // x = -3 with w = 5 fills columns 0 and 1. A rectangle wholly to one side gets a length of
        // 0.
        const int x0 = std::max(0, x), y0 = std::max(0, y);
        const int x1 = std::min(width, x + w), y1 = std::min(rows, y + h);
        for (int yy = y0; yy < y1; ++yy) std::memset(px + size_t(yy) * size_t(width) + size_t(x0), c, size_t(std::max(0, x1 - x0)));
    }
    void set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < width && y < rows) px[size_t(y) * size_t(width) + size_t(x)] = c;
    }
};

// The threading page names its ends and shafts in its header.
PageHeaderLines threadingHeaderLines() {
    PageHeaderLines lines;
    lines.label[0] = message(50);
    lines.label[1] = message(51);
    // The user's own end count, since the weave may have been widened for a compressed printout.
    lines.number[0] = keptWeave.kept ? keptWeave.ends : weaveState.ends;
    lines.number[1] = weaveState.shafts;
    return lines;
}

// Hands the 8-bit band over as the job wants it.
int deliverBand(uint8_t *band, int width, int rows, bool bilevel, unsigned char **data, int *bytesPerRow,
                int *outRows, int *bandType) {
    // Takes over the malloc'ed band. A bilevel job gets a packed copy and the band is freed, even
    // when the copy cannot be allocated and 2 is returned; other jobs receive the band itself.
    if (bilevel) {
        std::vector<uint8_t> bits = packBilevel(band, width, rows, width, kBlack);
        std::free(band);
        // At least one byte is asked for, because malloc(0) may return null and would look like a
        // failure.
        auto *out = static_cast<unsigned char *>(std::malloc(std::max<size_t>(1, bits.size())));
        if (!out) return 2;
        std::memcpy(out, bits.data(), bits.size());
        *data = out;
        *bytesPerRow = (width + 7) / 8;
        *bandType = 0;
    } else {
        *data = band;
        *bytesPerRow = width;
        *bandType = 1;
    }
    *outRows = rows;
    return 0;
}

void fillDraftPalette(unsigned char *palette, bool bilevel, int kind) {
    std::memset(palette, 0, 768);
    if (bilevel) {
        setRgb(palette, 0, 0, 0, 0);
        setRgb(palette, 1, 255, 255, 255);
        return;
    }
    if (kind == 46) {
        const uint8_t *map = designImage.rgbMap;
        for (int i = 0; i < 253; ++i)
            if (map) setRgb(palette, i, map[3 * i], map[3 * i + 1], map[3 * i + 2]);
    } else {
        for (int c = 0; c < 50; ++c) {
            int r, g, b;
            threadColourRgb(c, &r, &g, &b);
            setRgb(palette, c, r, g, b);
        }
        if (layerColorMode) {
            for (int n = 0; n < kLayerComboColors; ++n) {
                const uint32_t v = layerComboColor(n);
                setRgb(palette, 50 + n, int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255));
            }
        } else if (imageColorsShown && DesignPalette) {
            // With k = 1 each component moves halfway to white, so 100 becomes (100 + 255) >> 1 =
            // 177; with k = 0 it is unchanged.
            const int k = draftPage.lightenDesign ? 1 : 0;
            for (int n = 0; n < 200; ++n) {
                const ColorEntry &e = DesignPalette[n];
                setRgb(palette, 50 + n, (e.printR + 255 * k) >> k, (e.printG + 255 * k) >> k, (e.printB + 255 * k) >> k);
            }
        }
        // Set after the design colours, whose entries 50 to 249 reach into this range; the fixed
        // colours must win at 246 to 249.
        setRgb(palette, kCyan, 0, 255, 255);
        setRgb(palette, kMagenta, 255, 0, 255);
        setRgb(palette, kYellow, 255, 255, 0);
        setRgb(palette, kLightRed, 255, 128, 128);
        setRgb(palette, kBlue, 0, 0, 200);
        setRgb(palette, kGreen, 0, 200, 0);
        setRgb(palette, kRed, 255, 0, 0);
    }
    setRgb(palette, kGrey, 128, 128, 128);
    setRgb(palette, kWhite, 255, 255, 255);
    setRgb(palette, kBlack, 0, 0, 0);
}

// The colour list repeats over the picks. Its size is the divisor, so the list must not be empty.
int pickWeftColour(int p) { return weaveState.weftThreadColors[size_t(p) % weaveState.weftThreadColors.size()]; }
int endWarpColour(int e) { return weaveState.warpThreadColors[size_t(e) % weaveState.warpThreadColors.size()]; }

// The shaft (ground t >= 0, or extra ~k) shown in card column n - 1.
int shaftOfPrintNumber(int n) {
    const DraftPage &pg = draftPage;
    // Undoes shaftPrintNumber: with 8 ground and 2 extra shafts, card column 1 belongs to page row
    // 10, or to row 1 when the card is mirrored. The loops then look for the shaft standing in
    // that row.
    const int r = setupInt(SK_MIRROR_CARD) ? n : pg.S + pg.X + 1 - n;
    for (int t = 0; t < pg.S; ++t)
        if (shaftPageRow(t, false) == r) return t;
    for (int k = 0; k < pg.X; ++k)
        if (shaftPageRow(k, true) == r) return ~k;
    return kUnthreaded;
}

// The representative end of extra selvedge shaft k: the assignment keeps
// those of the shafts that got extra shafts at the front, in order.
int selvedgeEndOfExtraShaft(int k) { return k >= 0 && k < kSelvedgeShaftEntries ? selvedgeShaftEnds[k] : -1; }

// The page row of the mapped shaft of selvedge end e of selvedge weave w.
int selvedgeEndRow(int w, int e) {
    const int shaft = selvedgeThreading[w == 0 ? 0 : 1][e % kSelvedgeEnds];
    if (shaft < 0 || shaft >= kSelvedgeShaftEntries) return -1;
    // The map's sign convention is the reverse of shaftOfPrintNumber's: here a negative value is a
    // ground shaft stored as its complement, so -3 means ground shaft 2, and a value from 0 up is
    // an extra shaft.
    const int mapped = (w == 0 ? selvedgeShaftMap : selvedgeShaftMap2)[shaft];
    return mapped < 0 ? shaftPageRow(~mapped, false) : shaftPageRow(mapped, true);
}

void drawNumberCell(Band &b, int x, int cw, int ch, uint8_t c, int number) {
    if (setupInt(SK_PRINT_WEAVE_NUM) && drawPrintText) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", number);
        drawPrintText(b.px, b.width, b.width, b.rows, x + cw / 8, ch - ch / 8, ch * 9 / 10, text, c);
        return;
    }
    b.fill(x, 0, cw, ch, c);
}

void drawGrid(Band &b, int r, int rowHeight) {
    const DraftPage &pg = draftPage;
    const uint8_t grid = pg.bilevel ? kBlack : (setupInt(SK_BLACK_GRID_GREY_POINTS) ? kBlack : kGrey);
    const int right = pg.draftColumns * pg.cellW + pg.line;
    // Group lines are counted upward from the bottom edge of the first pick. With F = 5, P = 8 and
    // G = 4 the heavy rules lie on top of rows 13, 9 and 5.
    const int heavy = (pg.F + pg.P - r) % std::max(1, pg.G) == 0;
    b.fill(0, 0, right, heavy ? pg.groupLine : pg.line, grid);
    // The closing band is just as high as the line itself, so it gets the horizontal rule and no
    // vertical ones.
    if (rowHeight <= pg.line) return;
    for (int c = 0; c <= pg.draftColumns; ++c) {
        // Vertical group lines are counted from the first ground column, so the first selvedge
        // does not shift them.
        const bool group = c >= pg.W0 + 1 && (c - pg.W0 - 1) % std::max(1, pg.GX) == 0;
        b.fill(c * pg.cellW, 0, group ? pg.groupLine : pg.line, rowHeight, grid);
    }
}

// Red lines between the repeats of a compressed printout's ends: at the
// left edge of every printed column where a block of any level starts, and
// at the right edge of one whose block id changes after it.
void drawEndBoundaries(Band &b) {
    const DraftPage &pg = draftPage;
    const CompressedDirection &ce = compressedDraft[0];
    if (!pg.colour || ce.depth <= 0) return;
    const int lw = std::max(1, pg.line);
    const int n = std::min<int>(pg.N, int(ce.printed.size()));
    for (int i = 0; i < n; ++i) {
        bool starts = false, changes = false;
        for (int level = 0; level < kCompressLevels; ++level) {
            const auto &ids = ce.ids[level];
            if (size_t(i) >= ids.size()) continue;
            // A nonzero count marks the first column of a block; the other columns of the block
            // carry the id alone.
            if (ids[size_t(i)] && size_t(i) < ce.count[level].size() && ce.count[level][size_t(i)] != 0) starts = true;
            if (size_t(i + 1) < ids.size() && i + 1 < n && ids[size_t(i + 1)] != ids[size_t(i)]) changes = true;
        }
        const int x = (pg.W0 + 1 + i) * pg.cellW;
        if (starts) b.fill(x, 0, lw, b.rows, kRed);
        if (changes) b.fill(x + pg.cellW, 0, lw, b.rows, kRed);
    }
}

// Red lines between the repeats of the compressed picks, read down the
// page as it is printed: at the top of the row where a block begins (the
// block's last pick, its top row) and where the block id changes from the
// row above. Drawn over the row's grid line.
void drawPickBoundaries(Band &b, int r) {
    const DraftPage &pg = draftPage;
    const CompressedDirection &cp = compressedDraft[1];
    if (!pg.colour || cp.depth <= 0 || pg.kind != 1 || r < pg.F || r >= pg.F + pg.P) return;
    // The page shows the first pick at the bottom, so rows map backwards to positions: with F = 5
    // and P = 8, row 12 is position 0 and row 5 is position 7.
    const int pos = pg.P - 1 - (r - pg.F);
    if (pos < 0 || size_t(pos) >= cp.printed.size()) return;
    bool line = false;
    for (int level = 0; level < kCompressLevels && !line; ++level) {
        const auto &ids = cp.ids[level];
        if (size_t(pos) >= ids.size()) continue;
        const bool above = size_t(pos + 1) < cp.printed.size() && size_t(pos + 1) < ids.size();
        const uint8_t here = ids[size_t(pos)], up = above ? ids[size_t(pos + 1)] : 0;
        const bool newBlockAbove = above && size_t(pos + 1) < cp.count[level].size() && cp.count[level][size_t(pos + 1)] != 0;
        // Two adjoining blocks may share an id, so an equal id above still needs a line when a new
        // count starts there. Above the top row the id counts as 0, which closes a block ending
        // there.
        line = here != up || (here != 0 && newBlockAbove);
    }
    if (line) b.fill(0, 0, pg.draftColumns * pg.cellW, std::max(1, pg.line), kRed);
}

// One page row of kinds 1 and 27.
void drawDraftRow(Band &b, int r) {
    // Draws the parts that fall on row r. With a card the threading takes rows 1 to S + X, the
    // denting row S + X + 2, the warp colours row F - 2, the card frame rows F - 1 and F + P, and
    // the weave the rows between. Without one, F is 5 and the denting moves to row 1. Later fills
    // paint over earlier ones.
    DraftPage &pg = draftPage;
    const WeaveDraftState &st = weaveState;
    const int cw = pg.cellW, ch = b.rows;
    const uint8_t mark = setupInt(SK_BLACK_GRID_GREY_POINTS) ? kGrey : kBlack;
    const uint8_t greyMark = setupInt(SK_BLACK_GRID_GREY_POINTS) ? kBlack : kGrey;
    auto columnX = [&](int column) { return column * cw; };
    auto cellAt = [&](int column, uint8_t c) { b.fill(columnX(column), 0, cw, ch, c); };
    const int groundLeft = pg.W0 + 1;
    const bool hasSel0 = pg.W0 > 0, hasSel5 = pg.W5 > 0;

    // Threading rows and the tie-up.
    if (pg.draftPart && r >= 1 && r <= pg.S + pg.X) {
        for (int i = 0; i < pg.N; ++i) {
            // Two steps lead from a printed column to an end: printed gives the position on the
            // uncompressed page, and pageColumns the end there. A negative entry is an empty dent
            // and has no thread.
            const int e = pg.pageColumns[size_t(pg.printed[size_t(i)])];
            if (e < 0) continue;
            const int t = st.threading[size_t(e)];
            if (t >= 0 && t < pg.S && shaftPageRow(t, false) == r) {
                drawNumberCell(b, columnX(groundLeft + i), cw, ch, mark, shaftPrintNumber(r));
            }
        }
        for (int w = 0; w < 2; ++w) {
            const int count = w == 0 ? pg.W0 : pg.W5;
            const int left = w == 0 ? 1 : pg.W0 + pg.N + 1;
            for (int e = 0; e < count; ++e)
                if (selvedgeEndRow(w, e) == r) drawNumberCell(b, columnX(left + e), cw, ch, greyMark, shaftPrintNumber(r));
        }
        // The tie-up puts one cell per threading row into the card column with the same print
        // number, forming a diagonal that leads the eye from threading to card. Extra selvedge
        // shafts are told apart by the second mark colour.
        if (pg.kind == 1 && setupInt(SK_PRINT_TIE_UP)) {
            const int n = shaftPrintNumber(r);
            cellAt(pg.K + n - 1, r <= pg.S + pg.X && shaftOfPrintNumber(n) >= 0 ? mark : greyMark);
        }
    }
    // Denting row.
    const int dentRow = pg.draftPart ? pg.S + pg.X + 2 : 1;
    if (setupInt(SK_PRINT_DENTING) && r == dentRow) {
        const ThreadPositionRecord &warp = threadPositions[0];
        // Even dents take the upper part of the row and odd ones the lower, so neighbouring dents
        // step up and down. The halves overlap a little: at 16 pixels each is 9 high, covering 0
        // to 8 or 7 to 15.
        const int half = ch / 2 + 1;
        // A compressed ground shows the dents of its printed columns only;
        // an uncompressed one (or a single dent) runs on to the page's edge
        // unless the second selvedge follows it.
        const bool compressedEnds = compressedDraft[0].depth > 0 && warp.patternCount > 1;
        const int last = hasSel5 || compressedEnds ? pg.N : pg.columns - groundLeft;
        for (int i = 0; i < last && i < int(pg.pageColumns.size()); ++i) {
            // Past the printed columns the position runs on from the last printed one, held to the
            // end of pageColumns: with printed positions 0 to 3, column 4 reads position 4.
            const int src = i < pg.N ? pg.printed[size_t(i)] : std::min<int>(int(pg.pageColumns.size()) - 1, pg.printed.empty() ? i : pg.printed.back() + (i - pg.N) + 1);
            const int entry = pg.pageColumns[size_t(src)];
            int dent;
            uint8_t c;
            if (entry < 0) {
                // setupDraftColumns stores empty dent g as -g - 1, so entry -3 is dent 2.
                dent = -entry - 1;
                c = kGreen;
            } else {
                dent = std::max(0, warp.groupOf(entry));
                c = warp.sizeOfThreadGroup(entry) < 0 ? kGrey : kBlack;
            }
            if (pg.bilevel && c != kBlack) c = kBlack;
            b.fill(columnX(groundLeft + i), (dent & 1) ? ch - half : 0, cw, half, c);
        }
        // The selvedges show their own dents when their grouping is a single
        // dent other than the ground's first, or the ground has several.
        const ThreadPositionRecord &sel = threadPositions[2];
        const bool ownDents = sel.patternCount > 0 && ((sel.patternCount == 1 && sel.pattern[0] != warp.pattern[0]) ||
                                                       warp.patternCount > 1);
        for (int w = 0; w < 2 && ownDents; ++w) {
            const int count = w == 0 ? pg.W0 : pg.W5;
            const int left = w == 0 ? 1 : pg.W0 + pg.N + 1;
            if (w == 0 ? !hasSel0 : !hasSel5) continue;
            for (int e = 0; e < count; ++e) {
                const int dent = sel.groupOf(e);
                if (dent < 0) continue;
                const uint8_t c = sel.sizeOfThreadGroup(e) < 0 && !pg.bilevel ? kGrey : kBlack;
                b.fill(columnX(left + e), (dent & 1) ? ch - half : 0, cw, half, c);
            }
        }
    }
    // Warp colour row.
    const bool warpStrip = setupInt(SK_PRINT_YARNS_WARP_WEFT, 0) != 0;
    if (pg.colour && warpStrip && r == pg.F - 2) {
        for (int i = 0; i < pg.N; ++i) {
            const int e = pg.pageColumns[size_t(pg.printed[size_t(i)])];
            if (e >= 0) cellAt(groundLeft + i, uint8_t(endWarpColour(e)));
        }
        // The selvedges in their own colour pattern: the second one read
        // from its last entry backwards.
        const PatternRecord &sp = patternRecords[2];
        const int n = std::min<int>(sp.threadCount, int(sp.sequence.size()));
        if (n > 0) {
            // Held to 49, the last thread colour, so that a larger value cannot reach the layer or
            // design entries of the palette.
            for (int e = 0; e < pg.W0; ++e) cellAt(1 + e, uint8_t(std::min<int>(49, sp.sequence[size_t(e % n)])));
            for (int e = 0; e < pg.W5; ++e)
                cellAt(pg.W0 + pg.N + 1 + e, uint8_t(std::min<int>(49, sp.sequence[size_t(n - 1 - e % n)])));
        }
    }
    // Card frame rows.
    const uint8_t frame = setupInt(SK_LIGHT_RED_DOBBY_CARD) == 1 ? kLightRed
                          : setupInt(SK_LIGHT_RED_DOBBY_CARD) == 2 ? kWhite
                                                                   : kRed;
    // The frame is one column wider than the card on each side, to meet the frame columns drawn
    // beside every weave row.
    if (pg.kind == 1 && pg.draftPart && (r == pg.F - 1 || r == pg.F + pg.P))
        b.fill(columnX(pg.K - 1), 0, (pg.S + pg.X + 2) * cw, ch, pg.bilevel ? kBlack : frame);

    // Weave rows.
    if (pg.kind == 1 && r >= pg.F && r < pg.F + pg.P) {
        // rowTable runs from the first pick upward and the page downward, so the lowest weave row
        // reads entry 0. In a compressed printout the entry is the pick that the row stands for,
        // not the row's own count.
        const int p = pg.rowTable[size_t(pg.P - 1 - (r - pg.F))];
        const int weft = pickWeftColour(p);
        const bool regulator = weaveRegulatorWeave && isRegulatorPick(p);
        const bool special = weft == 49;
        const BitMatrix &wv = st.weave;
        const int pr = wv.height > 0 ? p % wv.height : 0;
        for (int i = 0; i < pg.N; ++i) {
            const int e = pg.pageColumns[size_t(pg.printed[size_t(i)])];
            if (e < 0 || !wv.bits || e >= wv.width) continue;
            const bool raised = getMatrixBit(&wv, e, pr);
            // The colour is settled by a chain in which later rules override earlier ones: special
            // weft, regulator pick, unthreaded end or negative dent size, selected layer cell,
            // design image, thread colours, layer colours. Moving a rule changes which one shows.
            uint8_t c = raised ? mark : kWhite;
            if (raised) {
                if (special) c = greyMark;
                if (regulator) c = kBlue;
                const int t = st.threading[size_t(e)];
                if (t == kUnthreaded || threadPositions[0].sizeOfThreadGroup(e) < 0) c = kBlue;
            } else if (regulator) {
                c = kYellow;
            }
            if (layerCellMarked && inSelectedLayerCell(e, p)) c = raised ? kBlue : kYellow;
            if (pg.colour) {
                // The design shows through lowered cells. Its colours start at palette entry 50,
                // so image value 7 is drawn with entry 57.
                if (imageColorsShown && !raised && !special && e < designImage.width && pr < designImage.height) {
                    const int v = designImageCell(e, pr).value;  // as the editor shows it
                    c = uint8_t(std::min(250, v + 50));
                }
                if (colorByThreads) c = raised ? uint8_t(endWarpColour(e)) : (special ? kWhite : uint8_t(weft));
                if (layerColorMode) {
                    // Bit 1 of layerColorMode colours the raised cells and bit 2 the lowered ones.
                    // A raised cell whose bit is off turns black; a lowered one keeps the colour
                    // it had.
                    const bool use = raised ? (layerColorMode & 1) : (layerColorMode & 2);
                    if (use) c = uint8_t(50 + layerComboIndex(raised, e, p));
                    else if (raised) c = kBlack;
                }
            }
            // On a bilevel page the highlight colours fall back to the interlacing, so a yellow
            // lowered cell prints white again.
            if (pg.bilevel && c != kWhite) c = raised ? kBlack : kWhite;
            cellAt(groundLeft + i, c);
        }
        // Selvedge cells.
        for (int w = 0; w < 2; ++w) {
            const int slot = w == 0 ? 0 : 5;
            const int count = w == 0 ? pg.W0 : pg.W5;
            const int left = w == 0 ? 1 : pg.W0 + pg.N + 1;
            if (!count) continue;
            const BitMatrix &sm = loomWeaves[slot].matrix;
            const int row = selvedgePickRow(p, slot);
            // Green marks the picks inside the selvedge weave's own height; beyond it the weave is
            // repeating and its cells turn grey.
            for (int e = 0; e < count && e < sm.width; ++e)
                if (getMatrixBit(&sm, e, row)) cellAt(left + e, pg.bilevel ? kBlack : (p < sm.height ? kGreen : kGrey));
        }
        // Card cells and frame columns.
        if (pg.draftPart) {
            const BitMatrix &plan = st.liftingPlan;
            // The lifting plan may be shorter than the weave and then repeats over the picks.
            const int lr = plan.height > 0 ? p % plan.height : 0;
            for (int n = 1; n <= pg.S + pg.X; ++n) {
                const int shaft = shaftOfPrintNumber(n);
                bool up = false, extra = false;
                if (shaft >= 0 && shaft < plan.width && plan.bits) {
                    up = getMatrixBit(&plan, shaft, lr);
                } else if (shaft < 0 && shaft != kUnthreaded) {
                    extra = true;
                    // An extra shaft has no column in the lifting plan. Its lifting is read from
                    // the first selvedge's weave at the end that represents the shaft.
                    const int e = selvedgeEndOfExtraShaft(~shaft);
                    const BitMatrix &sm = loomWeaves[0].matrix;
                    if (e >= 0 && e < sm.width && sm.bits) up = getMatrixBit(&sm, e, selvedgePickRow(p, 0));
                }
                const int x = pg.K + n - 1;
                if (up) {
                    uint8_t c = special ? greyMark : (regulator ? kBlue : mark);
                    if (extra) c = p < loomWeaves[0].matrix.height ? kGreen : kGrey;
                    if (pg.bilevel) c = kBlack;
                    drawNumberCell(b, columnX(x), cw, ch, c, n);
                } else if (pg.colour && (colorByThreads || regulator) && !special) {
                    cellAt(x, regulator ? kYellow : uint8_t(weft));
                }
            }
            const uint8_t fc = pg.bilevel ? kBlack : frame;
            cellAt(pg.K - 1, fc);
            cellAt(pg.K + pg.S + pg.X, fc);
        }
        if (pg.regulatorColumn >= 0 && isRegulatorPick(p)) cellAt(pg.regulatorColumn, kBlack);
        if (pg.densityColumn >= 0) {
            const PatternRecord &d = patternRecords[3];
            // The sequence must hold at least threadCount entries, because the pick is wrapped by
            // threadCount and not by the length of the sequence.
            if (d.threadCount > 0 && size_t(d.threadCount) <= d.sequence.size()) {
                const int level = d.sequence[size_t(p % d.threadCount)];
                if (level >= 0 && level < 9) cellAt(pg.densityColumn, pg.bilevel ? (level ? kBlack : kWhite) : kDensityColours[level]);
            }
        }
        const bool weftStrip = setupInt(SK_PRINT_YARNS_WARP_WEFT, 1) != 0;
        if (pg.colour && weftStrip && !special && pg.weftColumn >= 0) cellAt(pg.weftColumn, uint8_t(weft));
        // Pick repeat brackets beside the rows.
        const CompressedDirection &cp = compressedDraft[1];
        const int pos = pg.P - 1 - (r - pg.F);
        if (cp.depth > 0 && pos >= 0 && size_t(pos) < cp.printed.size()) {
            for (int level = 0; level < kCompressLevels; ++level) {
                if (pg.countColumn[level] < 0) continue;
                const uint8_t id = cp.ids[level][size_t(pos)];
                if (!id) continue;
                const int x = columnX(pg.countColumn[level]) + cw / 2;
                const bool startsHere = cp.count[level][size_t(pos)] != 0;
                // A block ends at the last printed pick, before another id, or before a new block
                // that happens to have the same id.
                const bool endsHere = size_t(pos + 1) >= cp.printed.size() || cp.ids[level][size_t(pos + 1)] != id ||
                                      cp.count[level][size_t(pos + 1)] != 0;
                const int lw = std::max(1, pg.line);
                // The block runs upward on the page: its first pick is the lowest row.
                const int top = endsHere ? ch / 2 : 0;
                // Half-cell ends make the bracket start and stop at cell centres. With ch = 16 the
                // first pick's row is drawn from 0 to 8, the last one's from 8 to 16 and the rows
                // between in full; a block of one pick keeps a stub as high as the line is wide.
                const int bottom = startsHere ? ch / 2 : ch;
                b.fill(x, top, lw, std::max(lw, bottom - top), kBlack);
                if (startsHere || endsHere) b.fill(x - cw / 2, ch / 2, cw / 2, lw, kBlack);
                if (startsHere && drawPrintText) {
                    char text[32];
                    // The label is written beside the block's first pick, its lowest row on the
                    // page.
                    const int n = repeatLabelNumber(cp.count[level][size_t(pos)], cp.period[level][size_t(pos)]);
                    std::snprintf(text, sizeof text, setupInt(SK_WEAVE_REPEAT_THREADS) ? "%u" : "%ux", unsigned(n));
                    drawPrintText(b.px, b.width, b.width, b.rows, x + lw + cw / 4, ch, ch * 3 / 2, text, kBlack);
                }
            }
        }
    }
    // Cloth area right of the draft.
    if (pg.clothArea && pg.kind == 1 && r >= 1) {
        const BitMatrix &wv = st.weave;
        // The cloth sizes stay in printer pixels while the cell sizes in pg are already enlarged,
        // so the band's factor is applied here.
        const int sx = pg.clothEndWidth * superFactor;
        const int sy = pg.clothPickHeight * superFactor;
        const int left = pg.draftColumns * cw + pg.line + cw;
        // Picks are counted from this edge in page pixels rather than from the band's top, so the
        // cloth runs on unbroken from one band to the next. With an edge of 200 and sy = 2, page
        // rows 199 and 198 show pick 0, and 197 shows pick 1.
        const int bottomEdge = (pg.F + pg.P) * pg.cellH;
        for (int y = 0; y < ch && wv.bits && st.ends > 0 && st.picks > 0; ++y) {
            const int pageY = r * pg.cellH + y;
            if (pageY >= bottomEdge) break;
            const int p = ((bottomEdge - 1 - pageY) / sy) % std::min(st.picks, wv.height);
            for (int x = left; x < b.width; ++x) {
                const int e = ((x - left) / sx) % std::min(st.ends, wv.width);
                const bool raised = getMatrixBit(&wv, e, p);
                uint8_t c = raised ? kBlack : kWhite;
                // On a colour page the thread colours begin at row F - 1; above it the cloth is
                // shown in black and white.
                if (pg.colour && r >= pg.F - 1) c = raised ? uint8_t(endWarpColour(e)) : uint8_t(pickWeftColour(p));
                b.set(x, y, c);
            }
        }
    }
}

void drawDesignRow(Band &b, int r) {
    const DraftPage &pg = draftPage;
    if (r < pg.F || r >= pg.F + pg.P) return;
    const int i = r - pg.F;
    const uint8_t *row = designImage.pixels.data() + size_t(i) * size_t(designImage.bytesPerRow);
    for (int x = 0; x < pg.N; ++x) {
        // The palette takes entries 0 to 252 from the image, and 253 to 255 are fixed colours.
        // Image values above 252 are therefore all shown as grey.
        const uint8_t v = row[x] > 252 ? 253 : row[x];
        b.fill((x + 1) * pg.cellW, 0, pg.cellW, b.rows, v);
    }
}

// The bracket band above the page for compressed ends.
void drawEndsBand(Band &b) {
    const DraftPage &pg = draftPage;
    const CompressedDirection &ce = compressedDraft[0];
    const int lw = std::max(1, pg.line);
    // One crowded label at any level shrinks all of them, from one and a half cells to one, so the
    // band keeps a single text size.
    bool crowded = false;
    for (int level = 0; level < kCompressLevels && !crowded; ++level)
        for (size_t i = 0; i < ce.printed.size() && !crowded; ++i) crowded = needsRepeatNumbers(ce.count[level], int(i));
    for (int level = 0; level < kCompressLevels; ++level) {
        // Each level takes two cells of height, with its line at 1.5, 3.5 and so on, leaving the
        // space above for the label.
        const int y = int((1.5 + 2.0 * level) * pg.cellH);
        for (size_t i = 0; i < ce.printed.size() && int(i) < pg.N; ++i) {
            const uint8_t id = ce.ids[level][i];
            if (!id) continue;
            const bool starts = ce.count[level][i] != 0;
            const bool ends = i + 1 >= ce.printed.size() || ce.ids[level][i + 1] != id || ce.count[level][i + 1] != 0;
            const int x = (pg.W0 + 1 + int(i)) * pg.cellW;
            // The line runs between the centres of the first and last column, and a tick at each
            // end points down at the draft.
            const int from = starts ? x + pg.cellW / 2 : x;
            const int to = ends ? x + pg.cellW / 2 : x + pg.cellW;
            b.fill(from, y, std::max(lw, to - from), lw, kBlack);
            if (starts || ends) b.fill(x + pg.cellW / 2, y, lw, pg.cellH / 2, kBlack);
            if (starts && drawPrintText) {
                char text[32];
                const int n = repeatLabelNumber(ce.count[level][i], ce.period[level][i]);
                // "x" after the count, unless the block is one column wide
                // or the label counts threads.
                const bool withX = !ends && !setupInt(SK_WEAVE_REPEAT_THREADS);
                std::snprintf(text, sizeof text, withX ? "%ux" : "%u", unsigned(n));
                const int height = crowded ? pg.cellH : pg.cellH * 3 / 2;
                int labelX = withX ? x + pg.cellW / 2 : x;
                // In a run of three or more columns the text is moved so that it ends about the
                // middle, but does not start left of the block. With 20-pixel cells, x = 100,
                // length 6 and a 40-pixel text with \"x\", it starts at 110 + 60 - 40 = 130.
                const int length = runLength(ce.ids[level].data(), int(i), int(ce.printed.size()));
                if (length >= 3) {
                    const int textWidth = drawPrintText(nullptr, 0, 0, 0, 0, 0, height, text, 0);
                    labelX = std::max(x, labelX + (length / 2) * pg.cellW - textWidth);
                }
                drawPrintText(b.px, b.width, b.width, b.rows, labelX, y - lw, height, text, kBlack);
            }
        }
    }
}

}  // namespace

std::vector<uint8_t> packBilevel(const uint8_t *band, int width, int rows, int stride, uint8_t ink) {
    // Rows are padded to whole bytes and the leftmost pixel is the highest bit: a width of 10
    // takes 2 bytes, and pixel 9 is bit 0x40 of the second. Padding bits stay 0.
    const int bpr = (width + 7) / 8;
    std::vector<uint8_t> out(size_t(bpr) * size_t(std::max(0, rows)), 0);
    for (int y = 0; y < rows; ++y) {
        const uint8_t *s = band + size_t(y) * size_t(stride);
        uint8_t *d = out.data() + size_t(y) * size_t(bpr);
        for (int x = 0; x < width; ++x)
            if (s[x] == ink) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    return out;
}

// The resolution comes in thousandths of a dpi: 300000 and 2 mm give 600000 / 25400 = 23.6,
// rounded to 24 pixels. A cell is at least 1 pixel.
int draftCellSize(int dpi1000, double mm) { return std::max(1, int(dpi1000 * mm / 25400 + 0.5)); }

int shaftPageRow(int t, bool extra) {
    const int S = draftPage.S, X = draftPage.X;
    const bool left = setupInt(SK_LEFT_TIEUP) != 0;
    // Rows 1 to S + X are shared out without gaps. With position 0 the extra shafts take rows 1 to
    // X and the ground shafts follow; otherwise the ground comes first. A left tie-up reverses the
    // order inside each part. With S = 8, X = 2 and position 0, ground shaft 0 is on row 3, or on
    // row 10 with a left tie-up.
    if (fabricProperties.selvedgeShaftPos == 0) {
        if (!extra) return left ? S + X - t : X + 1 + t;
        return left ? X - t : t + 1;
    }
    if (!extra) return left ? S - t : t + 1;
    return left ? S + X - t : S + t + 1;
}

// Both forms are their own inverse, which shaftOfPrintNumber relies on: with 10 rows, row 3 has
// number 8 and row 8 has number 3.
int shaftPrintNumber(int r) { return setupInt(SK_MIRROR_CARD) ? r : draftPage.S + draftPage.X + 1 - r; }

int repeatLabelNumber(uint32_t count, uint32_t period) {
    // A block repeated 4 times with a period of 6 is labelled 4, or 24 when threads are counted.
    return int(setupInt(SK_WEAVE_REPEAT_THREADS) ? count * period : count);
}

bool isIsolatedEntry(int level, int position) {
    const CompressedDirection &d = compressedDraft[0];
    if (level < 0 || level >= kCompressLevels || position < 0 || size_t(position) >= d.printed.size()) return false;
    const auto &ids = d.ids[level];
    // The bound checked above is the length of printed, so the level's ids must be at least as
    // long.
    const uint8_t id = ids[size_t(position)];
    const bool before = position > 0 && ids[size_t(position - 1)] == id;
    const bool after = size_t(position + 1) < ids.size() && ids[size_t(position + 1)] == id;
    return !before && !after;
}

bool needsRepeatNumbers(const std::vector<uint32_t> &counts, int column) {
    // A count of two or more digits takes about two columns: it runs into a
    // count that starts in the next column.
    if (column < 0 || size_t(column) >= counts.size() || counts[size_t(column)] < 10) return false;
    return size_t(column + 1) < counts.size() && counts[size_t(column + 1)] != 0;
}

int runLength(const uint8_t *bytes, int position, int length) {
    // The entry at position counts itself, so the result is at least 1 and position must lie
    // inside the array. From position 1 of 3, 3, 3, 0 the run is 2.
    int n = 1;
    while (position + n < length && bytes[position + n] == bytes[position]) ++n;
    return n;
}

std::vector<int32_t> setupDraftColumns(int ends, int picks) {
    std::vector<int32_t> cols;
    const ThreadPositionRecord &warp = threadPositions[0];
    // The list goes 500 ends past the weave: the denting row can then run on to the page edge, and
    // prepareDraftPage finds the column where the first end after the weave stands.
    const int total = ends + 500;
    if (warp.patternCount <= 0) {
        for (int e = 0; e < total; ++e) cols.push_back(e);
    } else {
        int e = 0;
        for (int g = 0; g < kGroupTableSize - 1 && e < total; ++g) {
            // The pattern repeats over the dents. Sizes 2, 0, 2 give the columns 0, 1, -2, 2, 3,
            // 4, 5, -5 and so on, one blank column for each empty dent. A negative size takes as
            // many columns as its absolute value, and the limit on g ends the loop even when all
            // sizes are 0.
            const int size = std::abs(int(warp.pattern[size_t(g % std::max(1, warp.patternCount))]));
            if (size == 0) {
                cols.push_back(-g - 1);
                continue;
            }
            for (int k = 0; k < size && e < total; ++k) cols.push_back(e++);
        }
    }
    draftPage.rowTable.resize(size_t(std::max(0, picks)));
    for (int p = 0; p < picks; ++p) draftPage.rowTable[size_t(p)] = p;
    return cols;
}

void prepareDraftPage(int kind, int oneRepeat, int dpiX, int dpiY, int printableWidth, int printableHeight,
                      int *outWidth, int *outHeight) {
    DraftPage &pg = draftPage;
    WeaveDraftState &st = weaveState;
    // The weave, threading and counts are kept aside for the print; the
    // undo ring stays as the user left it.
    keptWeave = KeptWeave{};
    keptWeave.kept = true;
    // Without a copy the weave is printed as it is, never widened.
    keptWeave.weaveCopied = st.weave.bits && allocMatrix(&keptWeave.weave, st.weave.width, st.weave.height);
    if (keptWeave.weaveCopied) copyMatrix(&st.weave, &keptWeave.weave);
    keptWeave.threading = st.threading;
    keptWeave.ends = st.ends;
    keptWeave.picks = st.picks;
    keptWeave.shafts = st.shafts;
    keptWeave.sizeChangePending = weaveSizeChangePending;

    if (setupInt(SK_LANDSCAPE_PRINT)) {
        // A landscape page is laid out as if turned, with both resolutions and limits exchanged;
        // the finished size is exchanged back at the end.
        std::swap(dpiX, dpiY);
        std::swap(printableWidth, printableHeight);
    }
    const bool compress = setupInt(SK_COMPRESS_WEAVE_PRINTOUT) && st.shafts < kMaxShafts && kind != 46;
    if (compress && keptWeave.weaveCopied) extendWeaveToDenting();
    // The page is cleared before setupDraftColumns runs, since that call also fills
    // draftPage.rowTable. The weave must have its final width by now, because the columns are
    // built from st.ends.
    pg = DraftPage{};
    pg.kind = kind;
    pg.pageColumns = setupDraftColumns(st.ends, st.picks);
    const bool draftShown = st.shafts < kMaxShafts && st.dobbyWeave;
    markUnthreadedRuns(kind);
    // Ground columns in the weave: ends and the blank columns before the
    // dent of the first end past the weave.
    int groundColumns = 0;
    while (groundColumns < int(pg.pageColumns.size()) && pg.pageColumns[size_t(groundColumns)] != st.ends) ++groundColumns;
    pg.printed.resize(size_t(groundColumns));
    for (int i = 0; i < groundColumns; ++i) pg.printed[size_t(i)] = i;
    compressedDraft[0].clear();
    compressedDraft[1].clear();
    if (compress) {
        int flags = kCompressClasses | kCompressGroupPosition;
        if (patternKindEnabled[3] && patternRecords[3].threadCount > 0) flags |= kCompressDensity;
        if (patternKindEnabled[5] && patternRecords[5].threadCount > 0) flags |= kCompressPattern5;
        if (patternKindEnabled[4] && patternRecords[4].threadCount > 0) flags |= kCompressPattern4;
        if (patternKindEnabled[6] && patternRecords[6].threadCount > 0) flags |= kCompressPattern6;
        // Compression sees the ground columns alone, without the run past the weave. A direction
        // that comes back with depth 0 has no repeats and keeps its full list.
        std::vector<int32_t> ground(pg.pageColumns.begin(), pg.pageColumns.begin() + groundColumns);
        prepareCompressedDraft(flags, ground);
        if (compressedDraft[0].depth > 0) pg.printed = compressedDraft[0].printed;
        if (compressedDraft[1].depth > 0) pg.rowTable = compressedDraft[1].printed;
    }
    if (kind == 46) {
        pg.N = designImage.width;
        pg.P = designImage.height;
    } else {
        pg.N = int(pg.printed.size());
        pg.P = int(pg.rowTable.size());
    }
    if (ThreadColorTable) matchColorsToDevice(ThreadColorTable, 1501, 1);
    // Runs before the cell sizes are taken from the mesh settings below.
    if (readMeshFields) readMeshFields();

    pg.cellW = draftCellSize(dpiX, setupReal(SK_MESH_X_MM));
    pg.cellH = draftCellSize(dpiY, setupReal(SK_MESH_Y_MM));
    // Lines are an eighth of the cell height: 3 pixels at 24, 1 at 5 to 15, and none at 4 or less,
    // where they would swallow the cells. Group lines are twice as wide, or 1 pixel when plain
    // lines are left out.
    pg.line = pg.cellH / 8;
    if (pg.line == 0 && pg.cellH > 4) pg.line = 1;
    pg.groupLine = pg.line ? 2 * pg.line : 1;
    pg.G = std::max(1, groupPicks);
    pg.GX = std::max(1, groupEnds);
    pg.S = st.shafts;
    const bool sel = setupInt(SK_PRINT_SELVEDGE) && selvedgePresent(0) && extraSelvedgeShafts <= 30;
    pg.X = sel && setupInt(SK_PRINT_CARD) ? extraSelvedgeShafts : 0;
    if (sel && kind != 46) {
        pg.W0 = loomWeaves[0].matrix.width;
        pg.W5 = selvedgePresent(5) ? loomWeaves[5].matrix.width : 0;
    }
    pg.draftPart = draftShown && setupInt(SK_PRINT_CARD) && kind != 46;
    // With a card, F is chosen so that the weave's group lines also fall on the top of row 1,
    // where the threading begins. For S = 8, X = 0, G = 4 and P = 10, F = 4 * (27 / 4) - 10 + 1 =
    // 15, so the bottom edge is row 25, a multiple of 4 below row 1. At least S + X + 7 rows from
    // the top remain for threading, denting and warp colours.
    if (kind == 46)
        pg.F = 1;
    else if (pg.draftPart)
        pg.F = pg.G * ((pg.S + pg.X + pg.G + pg.P + 5) / pg.G) - pg.P + 1;
    else
        pg.F = 5;
    // Leaves three or more free columns between the last thread and the card's frame, with the
    // weft colours in the second. For N = 10, GX = 4 and no selvedges, K = 1 + 4 * (13 / 4 + 1) =
    // 17, the frame is column 16 and the weft column 12.
    if (pg.draftPart && kind == 1)
        pg.K = pg.W0 + pg.W5 + 1 + pg.GX * ((pg.N + 3) / pg.GX + 1);
    else
        pg.K = pg.W0 + pg.N + pg.W5;
    const bool density = patternKindEnabled[3] && patternRecords[3].threadCount > 0 && kind != 46;
    int cols;
    if (kind == 46)
        cols = pg.N + 2;
    else if (kind == 1 && pg.draftPart)
        cols = pg.K + pg.S + pg.X + 2;
    else
        cols = pg.W0 + pg.N + pg.W5 + pg.X + (kind == 27 ? 2 : 5);
    if (kind != 46) {
        pg.weftColumn = pg.W0 + pg.N + pg.W5 + 2;
        pg.regulatorColumn = kind == 1 ? (pg.draftPart ? pg.K + pg.S + pg.X + 1 : pg.W0 + pg.N + pg.W5 + 4) : -1;
        // The density column follows the regulator column, or the last column when there is none,
        // and widens the page by one.
        if (density) {
            pg.densityColumn = pg.regulatorColumn >= 0 ? pg.regulatorColumn + 1 : cols;
            ++cols;
        }
    }
    // Grid and red lines stop at this width; the repeat counts added below stand outside the grid.
    pg.draftColumns = cols;
    if (kind == 1 && compressedDraft[1].depth > 0) {
        int next = cols;
        // Level 3 stands next to the draft and level 1 farthest out. A level that needs no width
        // gets no column.
        for (int level = 3; level >= 1; --level) {
            const int w = repeatDigitRows(level);
            if (w > 0) pg.countColumn[level - 1] = next;
            next += w;
        }
        cols = next + 1;
    }
    pg.columns = cols;
    int rows = kind == 1 ? pg.P + pg.F + 1 : kind == 27 ? pg.F : pg.P + 2;
    pg.rows = rows;
    pg.titleHeight = setupInt(SK_PRINT_TITLE) ? setupInt(SK_PRINT_TITLE_MM) * dpiY / 25400 : 0;
    pg.endsBandHeight = compressedDraft[0].depth > 0 && kind != 46 ? 2 * compressedDraft[0].depth * pg.cellH : 0;
    int width = cols * pg.cellW + pg.line;
    int height = rows * pg.cellH + pg.line + pg.titleHeight + pg.endsBandHeight;
    // The page is at least as wide as its title.
    if (kind != 46 && pg.titleHeight > 0 && drawPrintText) {
        const std::string title = draftPageTitle(pg.X);
        width = std::max(width, drawPrintText(nullptr, 0, 0, 0, 0, 0, pg.titleHeight * 3 / 4, title.c_str(), 0));
        // The threading page also names its ends and shafts beside the title.
        if (kind == 27) {
            const PageHeaderLines lines = threadingHeaderLines();
            width = std::max(width, pageHeaderWidth(pg.titleHeight, title.c_str(), 3, &lines));
        }
    }
    pg.clothArea = kind == 1 && !oneRepeat;
    // An end and a pick of the cloth are each half a millimetre, which is 6 pixels at 300 dpi, and
    // at least one pixel.
    pg.clothEndWidth = std::max(1, int(dpiX * 0.5 / 25400 + 0.5));
    pg.clothPickHeight = std::max(1, int(dpiY * 0.5 / 25400 + 0.5));
    // When more than one repeat is printed the page takes the full printable width, which is the
    // room the cloth area fills.
    if (kind != 46 && !oneRepeat && printableWidth > 0) width = printableWidth;
    if (printableWidth > 0) width = std::min(width, printableWidth);
    if (printableHeight > 0) height = std::min(height, printableHeight);
    pg.width = width;
    pg.height = height;
    pg.colour = printPixelType() != 0;
    pg.bilevel = printPixelType() == 0;
    if (setupInt(SK_LANDSCAPE_PRINT)) std::swap(width, height);
    *outWidth = width;
    *outHeight = height;
}

int renderDraftBand(int width, int dpiX, int dpiY, int firstRow, int /*partHeight*/, int jobPixelType,
                    unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette) {
    DraftPage &pg = draftPage;
    const bool bilevel = jobPixelType == 0;
    // Returns 6 when the design has no pixels, when its buffer is smaller than its stated size, or
    // when the job is bilevel, which cannot show the image's colours.
    if (pg.kind == 46 && (designImage.pixels.empty() || bilevel || designImage.bytesPerRow < designImage.width ||
                          designImage.pixels.size() < size_t(designImage.bytesPerRow) * size_t(designImage.height)))
        return 6;
    pg.bilevel = bilevel;
    pg.colour = !bilevel;
    fillDraftPalette(palette, bilevel, pg.kind);
    int h;
    enum { kTitle, kEnds, kRow } what;
    // A new pass over the page begins at pixel row 0, so the row counter starts again there.
    if (firstRow == 0) pg.rowCounter = 0;
    if (firstRow == 0 && pg.titleHeight > 0) {
        what = kTitle;
        h = pg.titleHeight;
    } else if (pg.endsBandHeight > 0 && firstRow == pg.titleHeight) {
        what = kEnds;
        h = pg.endsBandHeight;
    } else {
        what = kRow;
        // A row is at least 2 pixels high; the band past the last row
        // carries only the closing grid line (at least one pixel row).
        h = pg.rowCounter < pg.rows ? std::max(pg.cellH, 2) : std::max(pg.line, 1);
    }
    // Bands with text are drawn four times larger and smoothed into RGB on
    // colour printers below 350 dpi.
    const bool rgbJob = jobPixelType == 3 || jobPixelType == 7;
    const bool textBand = what != kRow || setupInt(SK_PRINT_WEAVE_NUM) || compressedDraft[1].depth > 0;
    // The factor applies to both directions, so an enlarged band takes 16 times the memory. Plain
    // cell rows have no text to smooth and stay at 1.
    const int f = rgbJob && textBand && dpiX < 350000 && dpiY < 350000 ? 4 : 1;
    const int bw = width * f, bh = h * f;
    // Allocated with malloc because deliverBand either passes this buffer on to the job or
    // releases it with free.
    auto *band = static_cast<uint8_t *>(std::malloc(size_t(bw) * size_t(bh)));
    if (!band) {
        if (printJobUi.showError) printJobUi.showError(message(41));
        return 2;
    }
    std::memset(band, kWhite, size_t(bw) * size_t(bh));
    Band b{band, bw, bh};
    // The page's cells and lines in band pixels while this band is drawn.
    const int saved[4] = {pg.cellW, pg.cellH, pg.line, pg.groupLine};
    // The drawing methods read their sizes from draftPage, so it is enlarged itself for the length
    // of this band. No return may come between here and the restoring below, or later bands would
    // be laid out four times too large.
    if (f != 1) {
        pg.cellW *= f;
        pg.cellH *= f;
        pg.line *= f;
        pg.groupLine *= f;
    }
    superFactor = f;
    if (what == kTitle) {
        const std::string title = draftPageTitle(extraSelvedgeShafts);
        const PageHeaderLines lines = threadingHeaderLines();
        drawPageHeader(band, bw, bw, bh, title.c_str(), pg.kind == 27 ? 3 : 0, &lines);
    } else if (what == kEnds) {
        drawEndsBand(b);
    } else {
        // The counter, not firstRow, tells which page row this is, so a skipped or repeated band
        // would shift all that follow.
        const int r = pg.rowCounter++;
        if (r < pg.rows) {
            if (pg.kind == 46)
                drawDesignRow(b, r);
            else
                drawDraftRow(b, r);
        }
        // Every row band carries the grid, the blank margin row 0 included:
        // its top rule and its vertical lines.
        drawGrid(b, r, r < pg.rows ? bh : pg.line);
        // Drawn after the grid, since the red lines replace grid lines at the same place. The
        // blank row 0 and the design page have none.
        if (r >= 1 && r < pg.rows && pg.kind != 46) {
            drawEndBoundaries(b);
            drawPickBoundaries(b, r);
        }
    }
    superFactor = 1;
    if (f == 1) return deliverBand(band, width, h, bilevel, data, bytesPerRow, rows, bandType);
    pg.cellW = saved[0];
    pg.cellH = saved[1];
    pg.line = saved[2];
    pg.groupLine = saved[3];
    const int result = deliverSmoothedBand(band, palette, width, h, data, bytesPerRow, rows, bandType);
    if (result != 0 && printJobUi.showError) printJobUi.showError(message(41));
    return result;
}

std::string draftPageTitle(int extraShafts) {
    const WeaveDraftState &st = weaveState;
    char buffer[1200];
    if (draftPrintKind == 46) {
        // Without a slash rfind returns npos, and npos + 1 is 0, so the whole name is kept.
        const std::string name = designImage.fileName.substr(designImage.fileName.rfind('/') + 1);
        std::snprintf(buffer, sizeof buffer, "%s %dx%d", name.c_str(), designImage.width, designImage.height);
        return std::string(buffer) + "  ";
    }
    std::string name = fabricProperties.fabricName;
    if (name.empty()) {
        // The fabric file's name without its folder (and its suffix when the
        // program hides suffixes).
        const std::string path = setupPath(SK_PATH_FABRIC);
        name = path.substr(path.rfind('/') + 1);
        const size_t dot = name.rfind('.');
        // Cuts a suffix of exactly four characters, dot included: \"twill.abc\" becomes \"twill\",
        // while \"twill.ab\" and a name that starts with its sole dot stay whole.
        if (setupInt(SK_USE_FILENAME_SUFFIX) && dot != std::string::npos && dot > 0 && name.size() - dot == 4)
            name.resize(dot);
    }
    if (draftPrintKind == 27)
        std::snprintf(buffer, sizeof buffer, "%s ", name.c_str());
    else
        std::snprintf(buffer, sizeof buffer, "%s %dx%d", name.c_str(), keptWeave.kept ? keptWeave.ends : st.ends, st.picks);
    std::string title = buffer;
    if (st.shafts < kMaxShafts && st.dobbyWeave && setupInt(SK_PRINT_CARD)) {
        // Ground and extra shafts are shown as a sum, as in 8+2, when selvedges are printed and
        // there are extra shafts.
        if (setupInt(SK_PRINT_SELVEDGE) && extraShafts > 0)
            std::snprintf(buffer, sizeof buffer, "; %d+%d %s", st.shafts, extraShafts, message(51));
        else
            std::snprintf(buffer, sizeof buffer, "; %d %s", st.shafts, message(51));
        title += buffer;
    }
    return title + "  ";
}

void restoreAfterDraftPrint() {
    if (keptWeave.kept) {
        WeaveDraftState &st = weaveState;
        // Without a copy the weave was not widened, so it stays in place. Swapping leaves the
        // print's own matrix in keptWeave, which is reset below.
        if (keptWeave.weaveCopied) swapMatrices(&st.weave, &keptWeave.weave);
        st.threading.swap(keptWeave.threading);
        st.ends = keptWeave.ends;
        st.picks = keptWeave.picks;
        st.shafts = keptWeave.shafts;
        weaveSizeChangePending = keptWeave.sizeChangePending;
        keptWeave = KeptWeave{};
    }
    // Cleared even when nothing was kept, so a second call does no harm to the weave.
    draftPrintKind = 0;
}

void printWeaveDraft(int kind) {
    if (selectPrinterFromSetup() < 0) {
        if (printJobUi.showError) printJobUi.showError(message(137));
        return;
    }
    // File destination 5 needs a USB medium, looked for before any state is changed; a preview
    // goes ahead without one.
    if (setupInt(SK_PRINT_TO_FILE) && setupInt(SK_PRINT_FILE_DST) == 5 && !isPrintPreview() && !findUsbMediaDir()) {
        if (printJobUi.showError) printJobUi.showError(message(199));
        return;
    }
    draftPrintKind = kind;
    // Comes before the layout, which reads the number of extra selvedge shafts to size the
    // threading and card.
    assignShafts();
    int pw = 0, ph = 0, dx = 0, dy = 0;
    getPrintPageLayout(&pw, &ph, &dx, &dy, nullptr, nullptr, nullptr);
    // The cloth beside the draft runs to the width of the print image
    // (PRINT_WIDTH=), not to the 65520 pixels a file writer could take.
    const int imageWidth = int(setupReal(SK_PRINT_WIDTH) * (setupInt(SK_LANDSCAPE_PRINT) ? dy : dx) / 25400 + 0.5);
    if (!setupInt(SK_PRINT_1_REPEAT) && imageWidth > 0) pw = std::min(pw, imageWidth);
    int width = 0, height = 0;
    prepareDraftPage(kind, setupInt(SK_PRINT_1_REPEAT), dx, dy, pw, ph, &width, &height);
    // Decided after the layout, because the fit is tested against the weave as it will be printed,
    // possibly widened.
    imageColorsShown = designImageInWeave && designImageFitsWeave() ? 1 : 0;
    // The design colours are lightened only when the weave has a raised
    // cell to stand out against them.
    if (imageColorsShown && kind != 46) {
        const BitMatrix &wv = weaveState.weave;
        bool raised = false;
        for (int y = 0; y < wv.height && wv.bits && !raised; ++y)
            for (int x = 0; x < wv.width && !raised; ++x) raised = getMatrixBit(&wv, x, y);
        // Has to follow prepareDraftPage, which clears the page; fillDraftPalette reads this flag
        // for each band.
        draftPage.lightenDesign = raised;
    }
    setPrintImageSize(width, height, 0, 0, 0);
    printSettings.currentImageWidth = width;
    setPrintKind(1);
    startPrintJob(renderDraftBand);
}
