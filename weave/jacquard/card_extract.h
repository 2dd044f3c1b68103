// Weaves from cards: a card read from a loom file (one end per hook, one pick
// per card row) turned back into a fabric weave by its loom layout (control
// zones decoded into the fabric's settings, only the weave hooks kept); the
// card just built for the loom read back as the current weave; and the hook
// order text of a double repeat.
#pragma once

#include <string>
#include <vector>

#include "weave_editor/xt_types.h"

// One zone of a layout: its hook type, its hooks and its first hook (1-based
// card column; the weft layout's hooks follow the NO_HOOKS= hooks).
struct LayoutZone {
    int type = 0;
    int count = 0;
    int first = 1;
};
// The zones of the hook layout (weft 0) or of the weft layout (weft 1), in
// order, while their count is above 0 and they lie inside the layout's width.
std::vector<LayoutZone> layoutZones(int weft);

// Turns the current weave (a card) into a fabric weave by the loom layout.
// Mode 0 rings the bell on a card of the wrong width; the stop flag ends the
// extraction when removing redundant threads changed the weave. 1 done, 0 not.
int extractWeaveUsingLayout(int mode, int stopFlag);
// The Wc callback (Loom menu, load dispatcher): the mode as client data.
void extractWeaveUsingLayoutCB(Widget w, XtPointer client, XtPointer call);

// The regulator hooks of a zone of 11 hooks (first hook 1-based) decoded into
// the variable weft densities; the number of distinct codes (0 nothing done).
int decodeRegulatorZone(int first);

// Builds the card and makes its weave zones (the others cleared) the current
// weave, with 40 empty ends on each side and the fil-coupe simulation on.
// 1 done, 0 not (no card, no memory).
int cardToWeave();

// The hooks a double repeat shuffles: the weave zones of the hook layout (and
// the selvedges with SELVEDGE_SHUFFLE= on; all hooks with 2).
int countShuffleHooks();
// The hook order of n hooks in r repeats from number s: for i = 0..n-1,
// (i mod r) x (n div r) + s + (i div r), each followed by a blank. Empty for
// n or r below 1.
std::string doubleRepeatOrderText(int n, int r, int s);

// What the extraction shows of its work; each may stay null (headless).
struct CardExtractUi {
    void (*showToggle)(int slot, int on) = nullptr;        // slots 238, 244
    void (*showSpinEntry)(int entry) = nullptr;             // 192
    void (*redrawLoomWeaves)() = nullptr;
    void (*redisplay)() = nullptr;                          // the views at the end
    void (*filCoupeType)(const char *type) = nullptr;      // setFilCoupeTypeCB
    void (*showEnds)(int ends) = nullptr;                   // the ends field (slot 193)
    void (*guessDensities)() = nullptr;                     // guessingFunctionCB
    void (*showReedWidth)() = nullptr;                      // REED_WIDTH= and slot 206
    void (*errorMessage)(int number) = nullptr;
};
extern CardExtractUi cardExtractUi;
