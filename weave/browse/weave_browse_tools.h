// The weave browser's longer tools: the simulated cloth of a weave under
// all shifts (the pop-up menu's picture), the slideshow and the batch
// re-save of every weave in the folder. No X here: the window side is
// weave_browse_tools_x.cpp.
#pragma once

#include <functional>
#include <string>

struct BitMatrix;

// ---- simulated shifts ----
// Tiles across (at most 9, the weave's width and the colours in use of the
// warp pattern, a byte) and down (likewise with the height and the weft
// pattern), and the tile size: 500 / tiles from 6 tiles on, else 100
// pixels.
struct SimulatedShiftGrid {
    int across = 0, down = 0, tileWidth = 0, tileHeight = 0;
};
SimulatedShiftGrid simulatedShiftGrid(int width, int height, int warpColours, int weftColours);
// Calls tile(i, j) with the weave rotated by i ends and j picks, for every
// tile of the grid; the weave ends as it began.
void forEachSimulatedShift(BitMatrix *weave, const SimulatedShiftGrid &grid,
                           const std::function<void(int i, int j)> &tile);

// ---- slideshow ----
// The next cell of a slideshow: random (a visible item other than the
// current one where a second draw allows) or the next cell; -1 when it ends
// (after the last cell, or with 2 items or fewer).
int weaveSlideshowNext(int random);

// ---- batch re-save ----
struct WeaveResaveHooks {
    int (*viewable)() = nullptr;          // the browser window is viewable
    void (*select)(int cell) = nullptr;   // the mark onto a cell
    void (*open)() = nullptr;             // the current item opened
    void (*resetAndSave)() = nullptr;     // slot 83 "2", warp spacing, saved again
    void (*information)(const std::string &text) = nullptr;
    void (*progress)(const std::string &text) = nullptr;
    void (*schedule)(int ms) = nullptr;
    void (*cancel)() = nullptr;
    void (*stopSlideshow)() = nullptr;
};
extern WeaveResaveHooks weaveResaveHooks;
struct WeaveResaveState {
    int running = 0;
    int saved = 0;  // weaves saved by the running or last batch
};
extern WeaveResaveState weaveResave;
// Alt+S: false when it runs already or the folder has no weave.
bool startWeaveResave();
void weaveResaveStep();
void stopWeaveResave();
