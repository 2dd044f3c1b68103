/*
 * Draws a small piece of cloth by lending the global weave state a scratch weave and colour
 * arrays, then running the normal fabric renderer on them. The picture's threads are first
 * resolved into one matrix cell per crossing, so the renderer needs no index lists. A scope object
 * records the globals before they change and puts them back when it is destroyed. Because the
 * state is shared, no other render may run in the process during the call.
 */
#include "simulation/render/cell_preview.h"

#include "fabric/fabric_state.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <algorithm>
#include <utility>

namespace {

// Everything the preview changes, put back by the destructor on every way
// out of the call.
class PreviewScope {
public:
    PreviewScope() {
        saved_.simulationShown = simulationShown;
        saved_.colouredWeave = colouredWeaveFlag;
        saved_.threadOffset = viewThreadOffset;
        zoom_ = viewZoom;
        second_ = secondMatrixOn;
        cut_ = fabricProperties.coupeSim;
        align_ = alignWeaveRight;
        ends_ = weaveState.ends;
        picks_ = weaveState.picks;
    }
    ~PreviewScope() {
        // After a failed allocation nothing has been exchanged yet, and swapping here would put
        // the empty members in place of the fabric's arrays.
        if (exchanged_) {
            weaveState.warpThreadColors.swap(warp_);
            weaveState.weftThreadColors.swap(weft_);
            weaveState.weave.swapWith(weave_);
        }
        simulationShown = saved_.simulationShown;
        colouredWeaveFlag = saved_.colouredWeave;
        viewThreadOffset = saved_.threadOffset;
        viewZoom = zoom_;
        secondMatrixOn = second_;
        fabricProperties.coupeSim = cut_;
        alignWeaveRight = align_;
        weaveState.ends = ends_;
        weaveState.picks = picks_;
        previewExtent[0] = previewExtent[1] = 0;
        // The tables were made for the preview: the next render makes them
        // again for the fabric.
        renderTables.ends = renderTables.picks = renderTables.extent = -1;
        renderTables.fabricEnds = renderTables.alignRight = renderTables.extentMode = -1;
    }
    PreviewScope(const PreviewScope &) = delete;
    PreviewScope &operator=(const PreviewScope &) = delete;

    // Takes the scratch arrays and weave in place of the fabric's.
    void exchange(std::vector<uint8_t> &warp, std::vector<uint8_t> &weft, BitMatrix &weave) {
        // Two swaps in a row: the scratch data goes into the members, then changes places with the
        // globals. The members hold the fabric's data until the destructor runs, and the caller's
        // vectors are left empty.
        warp_.swap(warp);
        weft_.swap(weft);
        weave_.swapWith(weave);
        weaveState.warpThreadColors.swap(warp_);
        weaveState.weftThreadColors.swap(weft_);
        weaveState.weave.swapWith(weave_);
        exchanged_ = true;
    }

private:
    struct {
        int simulationShown, colouredWeave, threadOffset;
    } saved_{};
    int zoom_ = 1, second_ = 0, cut_ = 0, align_ = 0, ends_ = 0, picks_ = 0;
    std::vector<uint8_t> warp_, weft_;
    BitMatrix weave_;
    bool exchanged_ = false;
};

}  // namespace

bool renderCellPreview(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int width, int rows, int zoom,
                       const BitMatrix &weave, const PreviewThreads &ends, const PreviewThreads &picks) {
    if (!destination || width <= 0 || rows <= 0 || !weave.bits || weave.width <= 0 || weave.height <= 0) return false;
    if (ends.colour.empty() || picks.colour.empty()) return false;
    zoom = std::clamp(zoom, 1, 20);
    // Rounded up so that a part thread fills the edge: 100 pixels at zoom 8 give 107 / 8 = 13
    // columns, the last one cut.
    const int columns = std::min((width + zoom - 1) / zoom, kThreadLimit - 1);
    const int lines = std::min((rows + zoom - 1) / zoom, kThreadLimit - 1);
    auto at = [](const std::vector<int> &v, int i, int fallback) { return v.empty() ? fallback : v[size_t(i) % v.size()]; };
    // Keeps a negative weave index inside the weave: mod(-1, 8) is 7, where % alone gives -1.
    auto mod = [](int v, int m) { return ((v % m) + m) % m; };

    PreviewScope scope;
    // The renderer counts picks from the bottom of the picture: pick q is
    // row lines - 1 - q from the top.
    std::vector<uint8_t> warp(65535, 0), weft(65535, 0);
    BitMatrix cells;
    if (!allocMatrix(&cells, columns, lines)) return false;
    for (int x = 0; x < columns; ++x) warp[size_t(x)] = uint8_t(std::min<int>(ends.colour[size_t(x) % ends.colour.size()], 49));
    for (int q = 0; q < lines; ++q) {
        // With 10 lines, q = 0 is the bottom row and takes entry 9 of the picks' lists, which run
        // from the top.
        const int y = lines - 1 - q;
        weft[size_t(q)] = uint8_t(std::min<int>(picks.colour[size_t(y) % picks.colour.size()], 49));
        const int row = mod(at(picks.weaveIndex, y, y), weave.height);
        for (int x = 0; x < columns; ++x)
            if (getMatrixBit(&weave, mod(at(ends.weaveIndex, x, x), weave.width), row)) setMatrixBit(&cells, x, q, 1);
    }
    // Must follow the filling of the cells: weave may refer to weaveState.weave itself, which this
    // replaces.
    scope.exchange(warp, weft, cells);
    weaveState.ends = columns;
    weaveState.picks = lines;
    previewExtent[0] = columns;
    previewExtent[1] = lines;
    simulationShown = 0;
    colouredWeaveFlag = 1;
    viewThreadOffset = 0;
    viewZoom = zoom;
    secondMatrixOn = 0;
    fabricProperties.coupeSim = 0;
    alignWeaveRight = 0;
    renderFabricRect(destination, bytesPerRow, bytesPerPixel, 0, 0, width, rows, lines * zoom,
                     screenResolution[0], screenResolution[1], 0, 0, 0);
    return true;
}
