// Fabric files and TECH files.
#pragma once

#include <string>

// Reads a fabric file from the current stream into the program's fabric
// state. -1: the first line is no fabric header (nothing changed); 1 read;
// 0 failed. Once a section has failed, the read fails whatever follows.
int readFabricFile();
// What the window side shows after a fabric was read: the fil-coupe
// controls, the fil-coupe float type chosen (1..3) and the colourway values.
struct FabricReadUi {
    void (*filCoupeControls)() = nullptr;
    void (*selectFilCoupeType)(int type) = nullptr;
    void (*colourwayValues)() = nullptr;
    // The weave editor's two float-class menus and the cut-at-image-border
    // toggle show the values read.
    void (*floatChoices)() = nullptr;
    // The colour-weave generator's side toggles select the type read
    // ("CWW_TYPE=" 0 warp, 1 weft) when it changed.
    void (*generatorType)(int type) = nullptr;
};
extern FabricReadUi fabricReadUi;
// Loads a TECH file from the current stream: only the technical data of the
// warp side go into the current fabric. 1 read, 0 failed (also the status).
int loadTechFile();
// The last TECH file read.
extern std::string lastTechFileName;
// Set by the load dispatcher while it loads many files: no full redisplay
// after a TECH file.
extern int loadBatchFlag;
