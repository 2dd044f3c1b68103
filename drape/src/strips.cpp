// Strips of the image view, half of each rendered by a forked child into the
// shared-memory image when the settings allow.
#include "drape/view_logic.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "drape_engine/drape_view.h"

namespace {

int systemFork() { return static_cast<int>(fork()); }
int (*gFork)() = systemFork;

void renderRows(const DrapeRenderTarget &t, const DrapeRenderSource &s, int targetRow, int x, int y, int width,
                int rows)
{
    renderImage(t.pixels + static_cast<size_t>(targetRow) * t.bytesPerRow, t.bytesPerRow, t.bytesPerPixel, x, y, width,
                rows, s.renderedHeight, s.dpiX, s.dpiY, s.pixels, s.imageWidth * 3, s.imageWidth, s.imageHeight, 2,
                s.zoom, 0, 0);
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
                    renderRows(target, source, split.parentRows, x + dx, y + dy + split.parentRows, w, split.childRows);
                    _exit(0);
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
