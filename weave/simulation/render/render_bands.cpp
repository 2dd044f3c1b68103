// Banded renders: the random sequence of each band and a rectangle cut into
// pieces and bands rendered by forked children into the shared segment.
#include "qbase/random.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/view/view_state.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <unistd.h>

int renderTestSeedOn = 0;
unsigned renderTestSeed = 0;
int renderBandIndex = 0;

void setRenderTestSeed(int on, unsigned seed) {
    renderTestSeedOn = on;
    renderTestSeed = seed;
}

void seedRenderBand(int band, int child) {
    renderBandIndex = band;
    if (renderTestSeedOn)
        qbase::seedRandom(renderTestSeed + unsigned(band));
    else if (child)
        qbase::seedRandom(unsigned(getpid()) + unsigned(time(nullptr)));
}

namespace {

struct Piece {
    uint8_t *segment;
    size_t segmentBytesPerLine;
    int bytesPerPixel, x, y, width, pictureHeight, xResolution, yResolution, printColours, alphaMode, labMode;
    int per;  // rows of each band
    pid_t parent;
};

void renderBand(int first, int count, void *ctx) {
    const Piece &p = *static_cast<const Piece *>(ctx);
    const int band = p.per > 0 ? first / p.per : 0;
    seedRenderBand(band, getpid() != p.parent);
    renderFabricRect(p.segment + size_t(first) * p.segmentBytesPerLine, int(p.segmentBytesPerLine), p.bytesPerPixel,
                     p.x, p.y + first, p.width, count, p.pictureHeight, p.xResolution, p.yResolution, p.printColours,
                     p.alphaMode, p.labMode);
}

}  // namespace

bool renderFabricBands(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                       int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                       int labMode, int workers) {
    if (!destination || width <= 0 || rows <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4) return true;
    if (!bandSegment.data && !makeHeadlessSegment()) return false;
    const int maxColumns = int(bandSegment.bytesPerLine / size_t(bytesPerPixel));
    const int maxRows = bandSegment.lines;
    const int N = std::max(1, workers);
    const int strip = viewKind > 12 && int64_t(width) * rows > 50000 && N == 1 ? 100 : std::min(512, maxRows);
    prepareRenderTables();
    for (int py = 0; py < rows; py += strip) {
        const int r = std::min(strip, rows - py);
        for (int px = 0; px < width; px += maxColumns) {
            const int q = std::min(maxColumns, width - px);
            int n = 1;
            if (N > 1 && int64_t(r) * q > 5000 && rows - py > 8 && (simulationShown || viewZoomThousandths < 900)) {
                n = N;
                while (n > 1 && r / n < 3) --n;
            }
            Piece piece{bandSegment.data, bandSegment.bytesPerLine, bytesPerPixel, x + px, y + py, q, pictureHeight,
                        xResolution, yResolution, printColours, alphaMode, labMode, r / n, getpid()};
            runForkedSlices(r, n, renderBand, &piece);
            for (int row = 0; row < r; ++row)
                std::memcpy(destination + int64_t(py + row) * bytesPerRow + int64_t(px) * bytesPerPixel,
                            bandSegment.data + size_t(row) * bandSegment.bytesPerLine, size_t(q) * size_t(bytesPerPixel));
        }
    }
    renderBandIndex = 0;
    return true;
}
