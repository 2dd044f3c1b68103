// The current fabric set aside while a print loads other fabrics, the small
// simulation image of reports and icons, and the conversion settings the
// multi-image conversion reloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What keepFabricAside (1) keeps until (0).
struct FabricAside {
    int variant = 0;           // the colourway while the page shows colourways
    bool set = false;          // (1) ran and (0) has not yet
    bool failed = false;       // (1) could not keep the changed fabric
    std::string path;          // the fabric's path
    std::string tempPath;      // the copy of the changed fabric
    uint8_t modified = 0;      // the modified mark at (1)
};
extern FabricAside fabricAside;
// 1 while the multi-fabric page shows the colourways of the current fabric
// (the page's toggle sets it).
extern int multiVariantMode;

// flag 1: before other fabrics are loaded; a changed fabric is saved into
// the process's private temporary folder first. Returns 1 when the fabric is
// safe (unchanged, or saved), 0 when it could not be saved: it then keeps
// its changes, name and modified mark (message 143 or the save's own
// message shown) and the caller must not load other fabrics.
// flag 0: afterwards; loads the fabric back (from the copy when it was
// changed, which is then removed, the name and mark given back). Does
// nothing after a failed (1). Returns 1 when the fabric was brought back.
int keepFabricAside(int flag);

// A 3-byte RGB simulation of the current fabric, w x h pixels at resolution
// r (dots per inch x 1000), into dest with bytesPerRow between rows. When
// the renderer cannot take the plain resolution, renders at n times it (the
// first n in 2..10 it takes, else 10) with quality 7 - n and averages n x n
// blocks; without memory for that, renders plainly.
void renderReportSimulation(uint8_t *dest, int bytesPerRow, int w, int h, int r);
// The renderer and its test, replaceable by tests; the program's are
// renderFabric, simulationStepsValid and malloc (also where a member is null).
struct ReportRenderHooks {
    int (*render)(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                  int pictureHeight, int xResolution, int yResolution, int printColours, int alphaMode,
                  int labMode) = nullptr;
    bool (*accepts)(int xResolution, int yResolution) = nullptr;
    void *(*allocate)(size_t bytes) = nullptr;
};
extern ReportRenderHooks reportRenderHooks;

// The multi-image conversion's calls (1 after an image, 0 or 2 at the end):
// nothing sets the conversion settings aside, so there is nothing to reload.
void reloadConversionSettings(int action);
