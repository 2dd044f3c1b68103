// Banded renders: the random sequence of each band and a rectangle cut into
// pieces and bands rendered by forked children into the shared segment.
#include "qbase/random.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/view/view_state.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

int renderTestSeedOn = 0;
unsigned renderTestSeed = 0;
// Kept per thread because several threads may render different bands at once; the renderers below
// set it back to 0 when they finish.
thread_local int renderBandIndex = 0;
// While this is on, renderRect reseeds at the start of each row, so a row's draws follow from the
// base and the row number and not from the band it falls in.
int renderRowSeedOn = 0;
unsigned renderRowSeedBase = 0;

// The arithmetic is unsigned and wraps on purpose, so the negative rows of a margin work too. The
// multiplier is odd, hence different rows get different seeds: with base 0, row 1 gives 2654435761
// and row 2 wraps to 1013904226.
void seedRenderRow(int row) { qbase::seedRandom(renderRowSeedBase + unsigned(row) * 2654435761u); }

void setRenderTestSeed(int on, unsigned seed) {
    renderTestSeedOn = on;
    renderTestSeed = seed;
}

// A forked child starts with a copy of its parent's random state, so without a new seed all
// children would draw the same sequence. Under a test seed the process id and clock are left out
// and the seed depends on the band alone; the parent outside test mode keeps its running sequence.
void seedRenderBand(int band, int child) {
    renderBandIndex = band;
    if (renderTestSeedOn) {
        renderRowSeedOn = 1;
        renderRowSeedBase = renderTestSeed;
        qbase::seedRandom(renderTestSeed + unsigned(band));
    }
    else if (child)
        qbase::seedRandom(unsigned(getpid()) + unsigned(time(nullptr)));
}

// Cuts the region into strips of rows and each strip into pieces no wider than maxColumns, in
// order from top to bottom and left to right. An empty size or limit gives no pieces. Each piece
// says how many processes share it, where 1 means no split.
std::vector<RegionPiece> planRegionPieces(int width, int rows, int maxColumns, int maxRows, int workers,
                                          bool segmentShared, bool *sideBySide) {
    std::vector<RegionPiece> pieces;
    if (sideBySide) *sideBySide = false;
    if (width <= 0 || rows <= 0 || maxColumns <= 0 || maxRows <= 0) return pieces;
    const int N = std::max(1, workers);
    const int64_t pixels = int64_t(width) * rows;
    // A large region with a single worker goes in strips of at most 100 rows for these view kinds;
    // otherwise a strip may fill maxRows.
    const int strip = viewKind > 12 && pixels > 50000 && N == 1 ? std::min(100, maxRows) : maxRows;
    const bool zoomForks = simulationShown || viewZoomThousandths < 900;
    // Bands side by side, all in one round: only for a narrow region (a
    // scroll strip), whatever is shown; wider regions go in pieces below.
    if (segmentShared && N > 1 && width < 100 && int64_t(N) * width <= maxColumns && pixels > 5000 &&
        rows > strip && pixels < int64_t(maxColumns) * maxRows && rows / N < maxRows &&
        rows - (N - 1) * (rows / N) <= maxRows) {
        // The tests above make sure that N bands fit next to each other in a segment line and that
        // the last band, which takes the remainder, fits in its rows. For example width 80, 600
        // rows, 4 workers and limits of 1000 by 512 need 320 columns and 150 rows per band, so one
        // piece of 4 processes results.
        if (sideBySide) *sideBySide = true;
        pieces.push_back(RegionPiece{0, 0, width, rows, N});
        return pieces;
    }
    // Rounds up: 1000 rows with strips of 512 make 2 strips. Each strip's height is the distance
    // to the next strip's start, so neighbours meet without gap or overlap.
    const int rowPieces = (rows + strip - 1) / strip;
    for (int i = 0; i < rowPieces; ++i) {
        const int py = sliceStart(rows, rowPieces, i), r = sliceStart(rows, rowPieces, i + 1) - py;
        for (int px = 0; px < width; px += maxColumns) {
            const int q = std::min(maxColumns, width - px);
            int n = 1;
            if (segmentShared && N > 1 && int64_t(r) * q > 5000 && rows - py > 8 && zoomForks) {
                // Takes fewer processes until each has at least 3 rows: 10 rows for 8 workers end
                // at 3 processes, since 10 / 4 is still 2.
                n = N;
                while (n > 1 && r / n < 3) --n;
            }
            pieces.push_back(RegionPiece{px, py, q, r, n});
        }
    }
    return pieces;
}


namespace {

// Handed through the void pointer of runForkedRounds to both callbacks. The piece list is borrowed
// and must outlive the rounds; piece and workers change from one piece to the next, the rest stays
// fixed for the call.
struct BandsJob {
    const std::vector<RegionPiece> *pieces;
    bool sideBySide;
    int piece, workers;
    int bytesPerPixel, x, y, pictureHeight, xResolution, yResolution, printColours, alphaMode, labMode;
    uint8_t *destination;
    int bytesPerRow;
    pid_t parent;
};

// Band b of a piece lies in the segment at row (first row of the band) or,
// side by side, at column b x width.
uint8_t *bandInSegment(const RegionPiece &p, bool sideBySide, int band, int bytesPerPixel) {
    // With 4 bytes per pixel and width 80, band 2 side by side starts 640 bytes into the segment's
    // first line. The first row counts for stacked bands only, as bands side by side all begin at
    // the top of the segment.
    const int first = pieceBandRows(p, sideBySide, band).first;
    return bandSegment.data + (sideBySide ? size_t(band) * size_t(p.width) * size_t(bytesPerPixel)
                                          : size_t(first) * bandSegment.bytesPerLine);
}

void renderBand(int, int worker, void *ctx) {
    const BandsJob &j = *static_cast<const BandsJob *>(ctx);
    const RegionPiece &p = (*j.pieces)[size_t(j.piece)];
    // A negative result means that this worker has no band in the piece, so it leaves without
    // drawing.
    const int band = bandOfWorker(p, worker, j.workers);
    if (band < 0) return;
    const BandRows b = pieceBandRows(p, j.sideBySide, band);
    if (b.count <= 0) return;
    // Differing process ids tell a child from the parent, which must not be reseeded from the
    // clock when it renders a band itself.
    seedRenderBand(band, getpid() != j.parent);
    renderFabricRect(bandInSegment(p, j.sideBySide, band, j.bytesPerPixel), int(bandSegment.bytesPerLine),
                     j.bytesPerPixel, j.x + p.x, j.y + p.y + b.first, p.width, b.count, j.pictureHeight,
                     j.xResolution, j.yResolution, j.printColours, j.alphaMode, j.labMode);
}

// Brings a rendered piece from the segment to its place in the destination. It copies row by row
// because the two have different line lengths, and touches just the piece's own bytes in each
// destination row.
void copyPiece(int, void *ctx) {
    const BandsJob &j = *static_cast<const BandsJob *>(ctx);
    const RegionPiece &p = (*j.pieces)[size_t(j.piece)];
    const size_t bytes = size_t(p.width) * size_t(j.bytesPerPixel);
    uint8_t *to = j.destination + int64_t(p.y) * j.bytesPerRow + int64_t(p.x) * j.bytesPerPixel;
    if (!j.sideBySide) {
        for (int row = 0; row < p.rows; ++row)
            std::memcpy(to + int64_t(row) * j.bytesPerRow, bandSegment.data + size_t(row) * bandSegment.bytesPerLine,
                        bytes);
        return;
    }
    for (int band = 0; band < p.processes; ++band) {
        const uint8_t *from = bandInSegment(p, true, band, j.bytesPerPixel);
        const BandRows b = pieceBandRows(p, true, band);
        const int first = b.first, last = b.first + b.count;
        for (int row = first; row < last; ++row)
            std::memcpy(to + int64_t(row) * j.bytesPerRow, from + size_t(row - first) * bandSegment.bytesPerLine,
                        bytes);
    }
}

}  // namespace

// Returns false when no segment can be had, so that the caller can render another way; a request
// with nothing to draw counts as done.
bool renderFabricBands(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                       int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                       int labMode, int workers) {
    if (!destination || width <= 0 || rows <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4) return true;
    if (!bandSegment.data && !makeHeadlessSegment()) return false;
    const int maxColumns = int(bandSegment.bytesPerLine / size_t(bytesPerPixel));
    bool sideBySide = false;
    const auto pieces = planRegionPieces(width, rows, maxColumns, std::min(512, bandSegment.lines), workers, true,
                                         &sideBySide);
    // Runs before the forks, so the children inherit the tables built here.
    prepareRenderTables();
    // Every band draws from the rows it renders, whichever process renders it.
    const int rowSeedWas = renderRowSeedOn;
    const unsigned rowBaseWas = renderRowSeedBase;
    renderRowSeedOn = 1;
    // Drawn once before the forks: the children inherit the same base, and a row looks up the same
    // seed whichever child renders it.
    renderRowSeedBase = renderTestSeedOn ? renderTestSeed : unsigned(qbase::qRandom());
    BandsJob job{&pieces, sideBySide, 0, 1, bytesPerPixel, x, y, pictureHeight, xResolution,
                 yResolution, printColours, alphaMode, labMode, destination, bytesPerRow, getpid()};
    // Each piece forks its own children and waits for them before it is
    // copied.
    for (size_t i = 0; i < pieces.size(); ++i) {
        job.piece = int(i);
        job.workers = std::max(1, pieces[i].processes);
        // The pieces use the same segment memory in turn, so a piece has to be copied out before
        // the next one is rendered.
        runForkedRounds(1, job.workers, renderBand, copyPiece, &job);
    }
    renderBandIndex = 0;
    renderRowSeedOn = rowSeedWas;
    renderRowSeedBase = rowBaseWas;
    return true;
}

// Does the work of renderFabricBands with threads in one process, writing straight to the
// destination. The bands are disjoint, so the threads need no lock on the pixels.
void renderFabricThreads(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                         int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                         int labMode, int threads, int segmentBytesPerLine) {
    if (!destination || width <= 0 || rows <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4) return;
    const int N = std::clamp(threads, 1, 64);
    // The bands renderFabricBands cuts for N processes and a segment of this
    // width, taken by the threads in turn (no thread waits for another's band).
    bool sideBySide = false;
    const auto pieces = planRegionPieces(width, rows, std::max(1, segmentBytesPerLine / bytesPerPixel), 512, N, true,
                                         &sideBySide);
    struct Band {
        int x, y, width, rows, index;
    };
    std::vector<Band> bands;
    for (const RegionPiece &p : pieces)
        for (int b = 0; b < p.processes; ++b) {
            const BandRows r = pieceBandRows(p, sideBySide, b);
            if (r.count > 0) bands.push_back(Band{p.x, p.y + r.first, p.width, r.count, b});
        }
    const int rowSeedWas = renderRowSeedOn;
    const unsigned rowBaseWas = renderRowSeedBase;
    renderRowSeedOn = 1;
    renderRowSeedBase = renderTestSeedOn ? renderTestSeed : unsigned(qbase::qRandom());
    const unsigned bandSeed = renderTestSeedOn ? renderTestSeed : unsigned(qbase::qRandom());
    // Fills the shared tables on this thread before a helper starts, because the threads only read
    // them. If it fails nothing is drawn, but the row seed is still put back below.
    if (prepareSharedRender(xResolution, yResolution, printColours, labMode)) {
        std::atomic<size_t> next{0};
        auto work = [&] {
            qbase::ThreadRandom random;
            // fetch_add hands each index to exactly one thread, and a thread stops at the first
            // index past the end.
            for (size_t i; (i = next.fetch_add(1)) < bands.size();) {
                const Band &b = bands[i];
                renderBandIndex = b.index;
                qbase::seedRandom(bandSeed + unsigned(b.index));
                renderPreparedRect(destination + int64_t(b.y) * bytesPerRow + int64_t(b.x) * bytesPerPixel,
                                   bytesPerRow, bytesPerPixel, x + b.x, y + b.y, b.width, b.rows, pictureHeight,
                                   xResolution, yResolution, printColours, alphaMode, labMode);
            }
            renderBandIndex = 0;
        };
        std::vector<std::thread> helpers;
        // This thread takes bands too, so one helper fewer is started: 8 threads for 3 bands start
        // 2 helpers.
        for (int t = 1; t < std::min<int>(N, int(bands.size())); ++t) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error &) {
                break;  // the threads that started and this one do the rest
            }
        }
        work();
        // The helpers use this function's locals and the row seed, so they must have ended before
        // either goes away or changes.
        for (std::thread &t : helpers) t.join();
    }
    renderRowSeedOn = rowSeedWas;
    renderRowSeedBase = rowBaseWas;
}
