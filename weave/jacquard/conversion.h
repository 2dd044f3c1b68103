// The conversion driver: turns the design image and the colour-to-weave
// assignment into the current weave of the weave editor, with the tables that
// map output ends and picks to design columns and rows, the selvedges and the
// single-weft kernel.
#pragma once

#include <cstdint>
#include <string>

#include "weave_editor/xt_types.h"

struct WeaveEntry;

// Output end -> design column (ends + 1 entries, the last 0); output pick ->
// design row counted from the top row (picks + 1 entries; for the multi-weft
// types the weft pick sequence, pickCount entries + 1).
extern int32_t *xExpansionTable;
extern int xExpansionLength;  // entries without the spare one
extern int32_t *yExpansionTable;
extern int yExpansionLength;
extern int conversionPicks;
extern int conversionPending;
extern int conversionDone;
extern int weaveFromDesign;
// A 1 x 1 raised weave with an all-zero column list, for colours without one.
WeaveEntry &defaultWeaveEntry();
// The processor seconds of the last timing line.
extern double lastConversionSeconds;

// Xt time-out procedure: the client data is the command number as text.
void conversionTimeoutCB(XtPointer client, unsigned long *id);
void runConversion(const char *command);
void buildXExpansionTable();
// The same without the bell for a ground expansion that does not fit: the
// weave editor rebuilds the tables at every repaint of the design image.
void buildXExpansionTable(bool quiet);
void addSelvedges(int multiWeft);

// The output size as the conversion reads it (clamped 1..65533) and the
// repeat counts across and along (1..20).
int conversionEnds();
int conversionPicksWanted();
int designRepeatsX();
int designRepeatsY();

// Kernels: non-zero when converted.
int convertSingleWeft();
int isSatinWeave(const WeaveEntry *entry, int kind);
int convertMultiWeft(int type8);
int convertShaded();
int convertRgbDesign(int keepForUndo);
int ditherRgbDesignToColors();
int makeWeaveBlanket();
