// The multi-fabric page: a grid of fabric simulations on one page, either
// fabric files the user puts in the cells (fabric mode) or the colourways
// of the current fabric (variant mode). The cells, their moves and copies,
// the page size in whole cells and the band renderer that prints one grid
// row a band. Logic only: the dialog lives in multi_fabric_x.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The two modes (never both): fabric files, colourways.
extern int multiFabricMode;
extern int multiVariantMode;
int multiVariantPrintMode();

struct MultiFabricCell {
    std::string name;                  // the item's name (file name without folder, or the colourway's)
    std::vector<uint8_t> iconPixels;   // the cell's icon as RGB (empty: none)
    int iconWidth = 0, iconHeight = 0;
    std::string fileName;              // the fabric file (fabric mode)
    std::string text[3];               // the cell's own texts of title lines 1 and 2, and the variant name
    int16_t variant = -1;              // -1 none
    int8_t clippedFloat = -1;          // -1 none: COUPE_SIM= and COUPE_TYPE_SIM= otherwise
    int8_t side = 0;                   // 0 face, 1 and 2 the two backs
    bool filled() const;
};
constexpr int kMultiFabricCells = 2500;
// The cells, made (2500, empty) on first use.
std::vector<MultiFabricCell> &multiFabricCells();
extern int currentCell;
// MULTI_FABRIC_X= and MULTI_FABRIC_Y= (at least 1, together at most 2500).
int multiFabricColumns();
int multiFabricRows();
// The cell under (x, y) of the grid whose cells are 120 wide and
// cellHeight high.
int multiFabricCellAt(int x, int y, int cellHeight);
// A press on cell `cell` with `button` (1..3), Shift, at `timeMs`: returns
// 1 for a double click (button 1 on the current cell within 1 s, fabric
// mode: choose the cell's fabric), 2 when two cells were swapped (button 2
// or Shift+1), 3 when the current cell was copied (button 3), 0 otherwise.
// The pressed cell becomes current.
int multiFabricPress(int cell, int button, bool shift, long timeMs);
// Empties the current cell and moves on to the next (at most the last).
void clearMultiFabricCell();
void resetMultiFabricCells();
// Cell `cell` holds the fabric file `path` (empty: the cell is emptied),
// named after the file; out of range: nothing.
void setMultiFabricCellFile(int cell, const std::string &path);
// Variant mode: the colourways marked for printing, else all (colourway 0
// excluded when the setting reserves it); the cells named after them.
extern std::vector<int> variantPrintList;
void buildVariantCells();

// The page in whole cells: max(2 x columns, (width / columns) x columns) by
// max(2 x rows, (height / rows) x rows).
void multiFabricPageSize(int imageWidth, int imageHeight, int columns, int rows, int *width, int *height);
// Prints the page (printFabric calls it while a mode is on): types 0 and 1
// are refused with message 221.
void printMultiFabricPage();
int multiFabricPageRenderer(int width, int dpiX, int dpiY, int firstRow, int partHeight, int jobPixelType,
                            unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette);
// Loads of the page (tests): fabric loads since the page started.
extern int multiFabricLoads;
// The loader of a cell's fabric (the load dispatcher; tests replace it).
extern int (*multiFabricLoadFile)(const char *path);
// The dialog's printMultiFabricCB with client data n (set by the window
// side; null without windows).
extern void (*multiFabricDialogHook)(int n);
