// The double-weave layout page: the layer blocks as cells, and right of them
// the weave at one millimetre per thread.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/page_header.h"
#include "simulation/print/print_job.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

namespace {

struct LayoutPage {
    int cellW = 1, cellH = 1, line = 0, thick = 1;
    int warpPositions = 0, weftPositions = 0;
    int titleHeight = 0;
} layoutPage;

int positionsOf(const DoubleLayoutSide &d) { return std::max(0, d.endPosition() - doubleLayout.margin); }

void layoutGeometry(int dpiX, int dpiY) {
    LayoutPage &lp = layoutPage;
    lp.cellW = draftCellSize(dpiX, setupReal(SK_MESH_X_MM));
    lp.cellH = draftCellSize(dpiY, setupReal(SK_MESH_Y_MM));
    lp.line = lp.cellH / 8;
    if (lp.line == 0 && lp.cellH > 4) lp.line = 1;
    lp.thick = lp.line ? 2 * lp.line : 1;
    lp.warpPositions = positionsOf(doubleLayout.side[0]);
    lp.weftPositions = positionsOf(doubleLayout.side[1]);
    lp.titleHeight = setupInt(SK_PRINT_TITLE) ? dpiY * setupInt(SK_PRINT_TITLE_MM) / 25400 : 0;
}

void setRgb(unsigned char *palette, int i, uint32_t rgb) {
    palette[3 * i] = uint8_t(rgb >> 16);
    palette[3 * i + 1] = uint8_t(rgb >> 8);
    palette[3 * i + 2] = uint8_t(rgb);
}

}  // namespace

void printDoubleLayout() {
    // Mend: the printer of the setup is selected before the job, as the
    // draft, design and fabric pages do. Without it the job runs on the
    // printer functions an earlier job left registered, whatever printer the
    // setup now names (a page on the wrong printer, reported as printed), or
    // shows message 137 only when none was ever registered. A printer that
    // cannot be selected gets message 137 at once, never the stale one.
    if (selectPrinterFromSetup() < 0) {
        if (printJobUi.showError) printJobUi.showError(message(137));
        return;
    }
    if (!isPrintPreview() && setupInt(SK_PRINT_FILE_DST) == 5 && setupInt(SK_PRINT_TO_FILE) && !findUsbMediaDir()) {
        if (printJobUi.showError) printJobUi.showError(message(199));
        return;
    }
    if (ThreadColorTable) matchColorsToDevice(ThreadColorTable, 1501, 1);
    if (readMeshFields) readMeshFields();
    parseDoubleLayout();
    int pw = 0, ph = 0, dx = 0, dy = 0;
    getPrintPageLayout(&pw, &ph, &dx, &dy, nullptr, nullptr, nullptr);
    layoutGeometry(dx, dy);
    const LayoutPage &lp = layoutPage;
    const int height = (lp.weftPositions + 2) * lp.cellH + lp.line + lp.titleHeight;
    const int layoutWidth = (lp.warpPositions + 2) * lp.cellW + lp.line;
    int width;
    if (setupInt(SK_PRINT_1_REPEAT)) {
        width = layoutWidth;
        printSettings.currentImageWidth = width;
    } else {
        // The width the last print job set, whatever it was; before any job
        // there is none, and a page of no width would print nothing: then
        // the layout's own.
        width = printSettings.currentImageWidth > 0 ? printSettings.currentImageWidth : layoutWidth;
    }
    setPrintImageSize(width, height, printSettings.jobLeftOffset, printSettings.jobTopOffset, 0);
    setPrintKind(1);
    startPrintJob(renderLayoutBand);
}

int renderLayoutBand(int width, int dpiX, int dpiY, int firstRow, int /*partHeight*/, int jobPixelType,
                     unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette) {
    const bool colour = jobPixelType != 0;
    DoubleLayoutState &st = doubleLayout;
    const DoubleLayoutSide &warp = st.side[0], &weft = st.side[1];
    std::memset(palette, 0, 768);
    for (int c = 0; c < 50; ++c) {
        uint32_t rgb = 0x808080;
        if (ThreadColorTable) {
            const ColorEntry &e = ThreadColorTable[c];
            rgb = uint32_t(e.printR) << 16 | uint32_t(e.printG) << 8 | e.printB;
        }
        setRgb(palette, c, rgb);
    }
    if (layerColorMode)
        for (int n = 0; n < kLayerComboColors; ++n) setRgb(palette, 50 + n, layerComboColor(n));
    setRgb(palette, 251, 0xe6e6e6);
    setRgb(palette, 253, 0x808080);
    setRgb(palette, 254, 0xffffff);
    setRgb(palette, 255, 0x000000);
    if (!colour) {
        setRgb(palette, 0, 0x000000);
        setRgb(palette, 1, 0xffffff);
    }
    if (firstRow == 0) {
        layoutGeometry(dpiX, dpiY);
        st.pageRow = 0;
    }
    const LayoutPage &lp = layoutPage;
    const int wp = lp.warpPositions, wf = lp.weftPositions;
    const bool title = firstRow == 0 && lp.titleHeight > 0;
    int h = title ? lp.titleHeight : (st.pageRow < wf + 2 ? lp.cellH : lp.line);
    h = std::max(h, 2);
    const int w = std::max(width, (wp + 3) * lp.cellW + lp.line);
    auto *band = static_cast<uint8_t *>(std::malloc(size_t(w) * size_t(h)));
    if (!band) {
        if (printJobUi.showError) printJobUi.showError(message(41));
        return 2;
    }
    std::memset(band, 254, size_t(w) * size_t(h));
    auto fill = [&](int x, int y, int fw, int fh, uint8_t c) {
        const int x0 = std::max(0, x), y0 = std::max(0, y), x1 = std::min(w, x + fw), y1 = std::min(h, y + fh);
        for (int yy = y0; yy < y1; ++yy) std::memset(band + size_t(yy) * size_t(w) + size_t(x0), c, size_t(std::max(0, x1 - x0)));
    };
    const WeaveDraftState &ws = weaveState;
    const BitMatrix &wv = ws.weave;
    const int ends = std::min(ws.ends, wv.width), picks = std::min(ws.picks, wv.height);
    if (title) {
        char text[600];
        std::snprintf(text, sizeof text, "%s %dx%d ", ws.weaveName.c_str(), ws.ends, ws.picks);
        // The print logo joins the title as on the other pages.
        drawPageHeader(band, w, w, h, text, 2, nullptr, palette, jobPixelType);
    } else {
        const int r = st.pageRow;
        const int position = wf - r + 2;
        if (r >= 1 && weft.isThread(position) && wv.bits && ends > 0 && picks > 0) {
            const int pick = weft.positionThread[size_t(position)] % picks;
            for (int x = 0; x < wp; ++x) {
                if (!warp.isThread(x)) continue;
                const int end = warp.positionThread[size_t(x)] % ends;
                const bool raised = getMatrixBit(&wv, end, pick);
                uint8_t c;
                if (layerColorMode)
                    c = uint8_t(50 + layerComboIndex(raised, end, pick));
                else if (colorByThreads)
                    c = raised ? ws.warpThreadColors[size_t(end)] : ws.weftThreadColors[size_t(pick)];
                else
                    c = raised ? 255 : 251;
                fill((x - 1) * lp.cellW, 0, lp.cellW, h, c);
            }
        }
        // The weave at one millimetre per thread.
        if (wv.bits && ends > 0 && picks > 0) {
            const int sx = std::max(1, int(dpiX / 25400.0 + 0.5)), sy = std::max(1, int(dpiY / 25400.0 + 0.5));
            const int left = (wp + 3) * lp.cellW + lp.line;
            const bool lower = colour && r >= wf / 2 + 1;
            for (int y = 0; y < h; ++y) {
                const int pageY = firstRow - lp.titleHeight + y;
                const int pick = (std::max(0, pageY) / sy) % picks;
                uint8_t *row = band + size_t(y) * size_t(w);
                for (int x = left; x < w; ++x) {
                    const int end = ((x - left) / sx) % ends;
                    if (getMatrixBit(&wv, end, pick))
                        row[x] = lower ? ws.warpThreadColors[size_t(end)] : 255;
                    else if (lower)
                        row[x] = ws.weftThreadColors[size_t(pick)];
                }
            }
        }
        // Colour strips. Choice: the two flags of "PRINT_YARNS_WARP_WEFT="
        // (warp, weft) are read as the draft page reads them, the warp row
        // with the first, the weft column with the second: the setting is on
        // with either, and a user who turned one side's strips off expects
        // none there.
        const bool warpStrip = setupInt(SK_PRINT_YARNS_WARP_WEFT, 0) != 0;
        const bool weftStrip = setupInt(SK_PRINT_YARNS_WARP_WEFT, 1) != 0;
        if (colour && (warpStrip || weftStrip) && wv.bits && ends > 0 && picks > 0) {
            if (r == 2 && warpStrip)
                for (int x = 0; x < wp; ++x)
                    if (warp.isThread(x))
                        fill((x - 1) * lp.cellW, 0, lp.cellW, h, ws.warpThreadColors[size_t(warp.positionThread[size_t(x)] % ends)]);
            if (r >= 1 && weftStrip && weft.isThread(position))
                fill(wp * lp.cellW, 0, lp.cellW, h, ws.weftThreadColors[size_t(weft.positionThread[size_t(position)] % picks)]);
        }
        // Grid.
        const uint8_t grid = colour ? 253 : 255;
        const int layoutWidth = (wp + 2) * lp.cellW + lp.line;
        const int topRows = ((wf + 2 - r) % std::max(1, groupPicks)) == 1 ? lp.thick : lp.line;
        fill(0, 0, layoutWidth, topRows, grid);
        for (int x = 0; x < layoutWidth && x < w; ++x) {
            const int cell = x / lp.cellW;
            const int lw = cell % std::max(1, groupEnds) == 1 ? lp.thick : lp.line;
            if (x % lp.cellW < lw) fill(x, topRows, 1, h - topRows, grid);
        }
        ++st.pageRow;
    }
    if (!colour) {
        std::vector<uint8_t> bits = packBilevel(band, w, h, w, 255);
        std::free(band);
        auto *out = static_cast<unsigned char *>(std::malloc(std::max<size_t>(1, bits.size())));
        if (!out) {
            if (printJobUi.showError) printJobUi.showError(message(41));
            return 2;
        }
        std::memcpy(out, bits.data(), bits.size());
        *data = out;
        *bytesPerRow = (w + 7) / 8;
        *bandType = 0;
    } else {
        *data = band;
        *bytesPerRow = w;
        *bandType = 1;
    }
    *rows = h;
    return 0;
}
