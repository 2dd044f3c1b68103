// Layer cells of a double-weave layout: the part of the weave that one warp
// layer and one weft layer have in common, taken out into a small matrix
// (the weave clipboard serves as the layer weave) and put back, and the
// numbered double-weave operations built on that.
#pragma once

#include "weave_editor/bit_matrix.h"

struct WeaveEntry;

// The selected cell of the layout into `layer` (sized to the cell, cleared);
// 0 when it cannot be sized.
int extractLayerCell(const BitMatrix *weave, BitMatrix *layer);
// Writes `layer` into the selected cell, repeated when smaller, cut (with
// the bell) when larger; a consistent dobby draft stays consistent.
void storeLayerCell(const BitMatrix *layer, BitMatrix *weave);
void loadWeaveIntoLayer(WeaveEntry *entry, BitMatrix *weave);
// The entry the weave browser and the load dispatcher fill for the above.
extern WeaveEntry *layerWeaveEntry;
void copyLayerCells(int fromWarp, int fromWeft, int toWarp, int toWeft);
void swapLayerCells(int fromWarp, int fromWeft, int toWarp, int toWeft);
// The cell transform of operations 1..12, 15..18, 21 and 22 (false: refused).
bool transformLayerCell(BitMatrix *m, int n);
// Operations 1..22 and their common ending.
void applyDoubleWeaveOperation(int n);
void makeLayerSatin(int satin, int n);
void setLayerBasicWeave(int n);
void optimiseLayerRepeats();

extern int doubleLayoutInteractive;  // "DOUBLE_LAYOUT_INTERACTIVE="
// changeDimWeaveCB with the given client data (null: none); set by the window.
extern void (*layerSizeChange)(const char *clientData);
