// Strips of the image view, half of each rendered by a forked child into the
// shared-memory image when the settings allow.
#include "drape/view_logic.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "drape_engine/drape_view.h"

namespace {

int systemFork() { return static_cast<int>(fork()); }
int (*gFork)() = systemFork;

// What only a child calls, reached through pointers bound when the program
// is loaded: a call through the lazily bound stub would have every child look
// the name up again in the libraries' symbol tables, pages it has not yet
// touched.
void (*volatile gChildExit)(int) = _exit;
int (*volatile gChildAdvise)(void *, size_t, int) = madvise;
const long gPageSize = sysconf(_SC_PAGESIZE);

void renderRows(const DrapeRenderTarget &t, const DrapeRenderSource &s, int targetRow, int x, int y, int width,
                int rows)
{
    renderImage(t.pixels + static_cast<size_t>(targetRow) * t.bytesPerRow, t.bytesPerRow, t.bytesPerPixel, x, y, width,
                rows, s.renderedHeight, s.dpiX, s.dpiY, s.pixels, s.imageWidth * 3, s.imageWidth, s.imageHeight, 2,
                s.zoom, 0, 0);
}

// A forked child maps the shared image's pages it writes one fault at a time;
// one call maps its rows' pages at once (kernels without it: faults as
// before).
void mapTargetRows(const DrapeRenderTarget &t, int targetRow, int rows)
{
#ifdef MADV_POPULATE_WRITE
    uintptr_t first = reinterpret_cast<uintptr_t>(t.pixels + static_cast<size_t>(targetRow) * t.bytesPerRow);
    uintptr_t end = first + static_cast<size_t>(rows) * t.bytesPerRow;
    first &= ~(static_cast<uintptr_t>(gPageSize) - 1);
    gChildAdvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)t, (void)targetRow, (void)rows;
#endif
}

}  // namespace

void setDrapeStripFork(int (*forkFunction)()) { gFork = forkFunction ? forkFunction : systemFork; }

int drapeRenderRect(const DrapeRenderTarget &target, const DrapeRenderSource &source, int x, int y, int width,
                    int rows, int processors, bool sharedMemory,
                    void (*done)(void *context, int dx, int dy, int width, int rows), void *context)
{
    int forks = 0;
    if (!target.pixels || target.height <= 0 || target.width <= 0 || width <= 0 || rows <= 0) return 0;
    int stripRows = std::min(kDrapeStripRows, target.height);
    for (int dy = 0; dy < rows; dy += stripRows) {
        int h = std::min(stripRows, rows - dy);
        for (int dx = 0; dx < width; dx += target.width) {
            int w = std::min(target.width, width - dx);
            DrapeStripSplit split = drapeStripSplit(w, h, processors, sharedMemory);
            bool whole = true;
            if (split.childRows > 0) {
                fflush(stdout);
                fflush(stderr);
                int pid = gFork();
                if (pid == 0) {
                    mapTargetRows(target, split.parentRows, split.childRows);
                    renderRows(target, source, split.parentRows, x + dx, y + dy + split.parentRows, w, split.childRows);
                    gChildExit(0);
                }
                if (pid < 0) {
                    perror("The fork failed!");
                } else {
                    forks++;
                    whole = false;
                    renderRows(target, source, 0, x + dx, y + dy, w, split.parentRows);
                    // This strip's own child: other children of the program
                    // (icon makers) are left to their owners.
                    int status = 0;
                    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                    }
                }
            }
            if (whole) renderRows(target, source, 0, x + dx, y + dy, w, h);
            if (done) done(context, dx, dy, w, h);
        }
    }
    return forks;
}
