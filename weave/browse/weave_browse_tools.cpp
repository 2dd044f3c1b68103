/*
 * Lays out the grid of shifted weave tiles, picks the next slideshow cell and runs the batch
 * re-save as a chain of timed steps. The batch reaches the window through weaveResaveHooks, where
 * an unset action is skipped, and keeps its progress in weaveResave. startWeaveResave saves the
 * first weave and asks for a time-out. weaveResaveStep then takes the cell after the browser's
 * current position and schedules the next step, until the cells run out, the window is not
 * viewable or stopWeaveResave clears the running flag.
 */
#include "browse/weave_browse_tools.h"

#include <algorithm>
#include <cstdio>

#include "browse/weave_browse.h"
#include "qbase/random.h"
#include "shell/messages.h"
#include "weave_editor/bit_matrix.h"

WeaveResaveHooks weaveResaveHooks;
WeaveResaveState weaveResave;

namespace {

// Keeps a side within 500 pixels: 5 tiles give 5 * 100 = 500, 6 give 6 * 83 = 498 and 9 give 9 *
// 55 = 495.
int tileSize(int tiles) { return tiles >= 6 ? 500 / tiles : 100; }

std::string msgWeaveBrowseTools(int n) {
    const char *m = message(n);
    return m ? m : "";
}

std::string resaveText(int position, int cells, const char *dots) {
    char text[256];
    std::snprintf(text, sizeof text, "%s %d / %d\n%s%s", msgWeaveBrowseTools(1140).c_str(), position, cells, msgWeaveBrowseTools(11).c_str(), dots);
    return text;
}

void informationWeaveBrowseTools(const std::string &text) {
    if (weaveResaveHooks.information) weaveResaveHooks.information(text);
}

// Opens the cell's weave and saves it again.
void resave(int cell) {
    const WeaveResaveHooks &h = weaveResaveHooks;
    if (h.select) h.select(cell);
    if (h.open) h.open();
    if (h.resetAndSave) h.resetAndSave();
    ++weaveResave.saved;
}

}  // namespace

SimulatedShiftGrid simulatedShiftGrid(int width, int height, int warpColours, int weftColours) {
    SimulatedShiftGrid g;
    // A side without a pattern counts as one colour.
    g.across = std::max(0, std::min({width, 9, std::max(1, std::min(warpColours, 255))}));
    g.down = std::max(0, std::min({height, 9, std::max(1, std::min(weftColours, 255))}));
    g.tileWidth = tileSize(g.across);
    g.tileHeight = tileSize(g.down);
    return g;
}

void forEachSimulatedShift(BitMatrix *weave, const SimulatedShiftGrid &g,
                           const std::function<void(int i, int j)> &tile) {
    if (!weave || !weave->bits) return;
    const bool rollColumns = weave->width > 1, rollRows = weave->height > 1;
    for (int j = 0; j < g.down; ++j) {
        for (int i = 0; i < g.across; ++i) {
            tile(i, j);
            if (rollColumns) rollMatrixColumns(weave, 1, 0);
        }
        // Undoes the column shifts of this row, so that the next row starts from i = 0 again.
        if (rollColumns)
            for (int i = 0; i < g.across; ++i) rollMatrixColumns(weave, -1, 0);
        if (rollRows) rollMatrixRows(weave, 1, 0);
    }
    if (rollRows)
        for (int j = 0; j < g.down; ++j) rollMatrixRows(weave, -1, 0);
}

int weaveSlideshowNext(int random) {
    const WeaveBrowseState &b = weaveBrowse;
    if (b.itemCount <= 2 || b.visibleCount <= 0) return -1;
    if (!random) {
        const int next = b.position + 1;
        return next < b.cells ? next : -1;
    }
    // Folder cells come before the weaves, so the draw is offset by their number: 3 folders and 10
    // weaves give cells 3 to 12.
    int pick = b.folderCount + int(qbase::qRandom() % b.visibleCount);
    if (pick == b.position) pick = b.folderCount + int(qbase::qRandom() % b.visibleCount);
    return pick;
}

bool startWeaveResave() {
    const WeaveBrowseState &b = weaveBrowse;
    const WeaveResaveHooks &h = weaveResaveHooks;
    if (weaveResave.running || b.cells <= 0 || b.visibleCount <= 0) return false;
    informationWeaveBrowseTools(resaveText(0, b.cells, "..."));
    if (h.stopSlideshow) h.stopSlideshow();
    weaveResave.running = 1;
    weaveResave.saved = 0;
    resave(b.folderCount);
    if (h.schedule) h.schedule(10);
    return true;
}

void weaveResaveStep() {
    const WeaveBrowseState &b = weaveBrowse;
    const WeaveResaveHooks &h = weaveResaveHooks;
    if (!weaveResave.running) return;
    if (!h.viewable || !h.viewable()) {
        weaveResave.running = 0;
        return;
    }
    // The batch keeps no cell of its own. The select hook has to move the browser's position, or
    // this step would come to the same cell again.
    const int next = b.position + 1;
    if (next >= b.cells) {
        weaveResave.running = 0;
        informationWeaveBrowseTools(msgWeaveBrowseTools(1141));
        return;
    }
    // Every weave is saved; the text follows about every fifth.
    if (qbase::qRandom() % 5 == 0) {
        const std::string text = resaveText(next, b.cells, "");
        if (h.progress) h.progress(text);
        else informationWeaveBrowseTools(text);
    }
    resave(next);
    if (h.schedule) h.schedule(10);
}

void stopWeaveResave() {
    if (!weaveResave.running) return;
    // Cleared before the cancel hook runs, so a step that still arrives returns at once.
    weaveResave.running = 0;
    if (weaveResaveHooks.cancel) weaveResaveHooks.cancel();
}
