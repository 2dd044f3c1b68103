// Flood regions (drape/flood.h).
#include "drape/flood.h"

#include <cstdio>
#include <cstdlib>

#include "drape/regions.h"
#include "drape/undo.h"
#include "drape/view_logic.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/qdrape.h"

namespace {

// Builds a region out of flood-filled parts of the image, each grown from a seed point with its
// own tolerance. Starting a region selects it and enters NewFlood; seeds then add parts, and the
// tolerance refills the current part. Removed parts keep their slot until finishing packs the list
// and merges the rest into one region. Reopening rebuilds the parts of a finished region, so the
// same calls work on it again.
DrapeRegion *regionAtFlood(int i) { return i >= 0 && i <= kMaxRegions ? getRegionPointer()[i] : nullptr; }

void repaintFlood(int x, int y, int w, int h)
{
    if (regionEditorHooks().repaintImageRect) regionEditorHooks().repaintImageRect(x, y, w, h);
}

}  // namespace

// Null for a polygon region or an empty slot, which makes the editing calls below do nothing
// there.
DrapeRegion *floodRegion()
{
    DrapeRegion *g = regionAtFlood(getRegionSelected());
    return g && !g->polygon ? g : nullptr;
}

bool startFloodRegion()
{
    int index = initNextRegion(0);
    if (index < 0) return false;
    DrapeRegion *g = regionAtFlood(index);
    for (auto &m : g->maps) m.colour.pixel = 0x808080;
    if (regionEditorHooks().selectRegion) regionEditorHooks().selectRegion(index);
    else setRegionSelected(index);
    takeSnapshot(index, kSnapCreate);
    regionEditor().floodEditing = false;
    regionEditorSetMode(NewFlood);
    return true;
}

int addFloodSeed(int x, int y, int tolerance)
{
    DrapeRegion *g = floodRegion();
    if (!g) return -1;
    takeSnapshot(getRegionSelected(), kSnapFlood);
    int part = newFloodPoint(g, x, y, tolerance, 1);
    if (part < 0) {
        printf("Flood point overflow!\n");
        fflush(stdout);
        return -1;
    }
    g->currentFloodPart = part;
    fill(g, part);
    return part;
}

int clearFloodPartAt(int x, int y)
{
    DrapeRegion *g = floodRegion();
    if (!g) return -1;
    int part = floodPointExist(g, x, y);
    if (part < 0) return -1;
    takeSnapshot(getRegionSelected(), kSnapFlood);
    FloodPart *f = g->floodParts[part];
    clearTextureBitmap(&f->bitmap);
    f->removed = 1;
    // One pixel of margin on each side: a box at x 10, width 5, repaints from 9 with width 7.
    repaintFlood(f->boxX - 1, f->boxY - 1, f->boxWidth + 2, f->boxHeight + 2);
    return part;
}

bool setFloodTolerance(int tolerance)
{
    DrapeRegion *g = floodRegion();
    if (!g || g->floodDone || g->currentFloodPart < 0 || g->currentFloodPart >= g->floodPartCount) return false;
    FloodPart *f = g->floodParts[g->currentFloodPart];
    if (!f) return false;
    f->tolerance = tolerance;
    return fill(g, g->currentFloodPart);
}

void finishFloodRegion()
{
    int index = getRegionSelected();
    DrapeRegion *g = floodRegion();
    if (!g) return;
    // i moves on only past a kept part, because removal pulls the next one into slot i. With parts
    // A, B (removed), C and current 2, C drops to slot 1 and current becomes 1.
    for (int i = 0; i < g->floodPartCount;) {
        FloodPart *f = g->floodParts[i];
        if (f && !f->removed) {
            i++;
            continue;
        }
        if (f) freeTextureBitmap(&f->bitmap);
        std::free(f);
        if (g->currentFloodPart == i) g->currentFloodPart = -1;
        else if (g->currentFloodPart > i) g->currentFloodPart--;
        for (int k = i; k + 1 < g->floodPartCount; k++) g->floodParts[k] = g->floodParts[k + 1];
        g->floodParts[--g->floodPartCount] = nullptr;
    }
    subRegionToRegion(g);
    RegionEditor &e = regionEditor();
    // A new region sits just past the counted ones until here. Raising the count takes it in, and
    // rendered makes endFloodFillCB render it.
    if (getDrawingRegion() && index == getPLastRegion()) {
        setDrawingRegion(false);
        g->rendered = 1;
        setPLastRegion(index + 1);
    } else {
        setDrawingRegion(false);
    }
    e.floodEditing = false;
    regionEditorSetMode(EditRegions);
}

bool reopenFloodRegion(int region, int x, int y)
{
    DrapeRegion *g = regionAtFlood(region);
    if (!g || g->polygon || region >= getPLastRegion()) return false;
    regionEditor().floodEditing = true;
    if (regionEditorHooks().selectRegion) regionEditorHooks().selectRegion(region);
    else setRegionSelected(region);
    g->floodDone = 0;
    buildFloodBmp(g);
    g->currentFloodPart = 0;
    for (int i = 0; i < g->floodPartCount; i++) fill(g, i);
    // A zero in either coordinate means no point was given, and part 0 stays current.
    if (x != 0 && y != 0) {
        int part = floodPointExist(g, x, y);
        if (part >= 0) g->currentFloodPart = part;
    }
    if (g->currentFloodPart < 0) g->currentFloodPart = 0;
    regionEditorSetMode(EditFlood);
    return true;
}
