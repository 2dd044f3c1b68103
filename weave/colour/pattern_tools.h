// Tools that transform the warp or weft colour pattern as a whole: copying a
// side to the other, renumbering the colour letters, centring, stretching,
// run divisibility, the colour remap and the pattern generator. No X here:
// the windows (pattern_tools_x.cpp) read their controls into these calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weave_editor/xt_types.h"

// What the windows let the logic reach; every member may stay null.
struct PatternToolsUi {
    void (*changeColors)() = nullptr;            // the colour views' refresh ("3")
    void (*sectionSpins)(int side) = nullptr;    // the four section entries of the side
    void (*separatorField)(int side) = nullptr;  // the side's separator field from separatorFieldTexts
    void (*errorMessage)(int number) = nullptr;  // a numbered message in the error dialog
};
extern PatternToolsUi patternToolsUi;

// Copies warp to weft (0 -> 1) or weft to warp (1 -> 0): runs, mirror and
// section settings, yarns, thread colours, section maps and the text.
void copySidePattern(int from, int to);
// Renumbers the colour letters of both sides by first appearance, moving
// colours, yarns, section maps and colourways with them. False (bell) when
// the warp text cannot be read.
bool renumberPatternColours();

// ---- centring -------------------------------------------------------------
// Targets: 5 warp across the fabric, 6 weft, 7 warp blanket section, 8 weft
// blanket section.
struct CentringState {
    int offset = 0;
    int target = 5;
};
extern CentringState centring;
inline int centringSide(int target) { return target == 6 || target == 8 ? 1 : 0; }
// Distance between the edges (E) and the weave size (W) of a target.
int centringEdge(int target);
int centringWeaveSize(int target);
// The repeat the offset runs over (at least 1); an offset at or past it
// returns to 0.
int centringRepeat(int target);
// The best-centre search from offset o over repeat R of the side's sequence
// (seq read modulo its length) with edge distance E; with round the result
// is rounded to the nearest multiple of W.
int bestCentreOffset(const std::vector<uint8_t> &seq, int R, int E, int W, int o, bool round);
// Threads at the left edge equal to the first one, and before the right edge
// equal to the last one (each at most R).
void centringEndRuns(const std::vector<uint8_t> &seq, int R, int E, int o, int &left, int &right);
// Rotates the side by the offset, rebuilds its text and shifts the weave;
// false (nothing done) for an offset of 0.
bool applyCentring();

// ---- stretching -------------------------------------------------------------
struct StretchState {
    int side = 0;
    int length = 1;
    int percent = 100;
    bool editPercent = false;
    bool saved = false;
    std::string savedText;
    int savedLength = 0;
    std::vector<uint8_t> savedSequence;
};
extern StretchState stretchState;
// Takes the side's text, length and sequence; length := threads, 100 percent.
void initStretch(int side);
// Resamples the saved sequence to the length (or percentage) being edited;
// false (bell, nothing changed) without saved data or with a saved length 0.
bool stretchPattern();
bool restoreStretch();

// ---- run divisibility --------------------------------------------------------
// Rounds every run of the side to a multiple of the divisor of its colour;
// false (bell or unchanged) when the list does not parse or the total falls
// outside 1..65532.
bool applyRunDivisors(int side, const char *divisors);

// ---- colour remap --------------------------------------------------------------
struct RemapState {
    uint8_t table[25];
    int side = 0;
    int weaves = 0;  // hand the table to the jacquard weaves instead
};
extern RemapState remapState;
void resetRemapTable();
// The colours in use of the side, in index order.
std::vector<int> remapColoursInUse(int side);
// Applies the table to the side (or the jacquard weaves) and resets it.
bool applyRemap();
// Weft colours 0..b reversed (b the highest used index below 24) and applied.
bool reverseWeftColours();

// ---- generator ------------------------------------------------------------------
// Result: 0 generated; -1 refused with a bell; a message number (789) shown.
int generatePattern();
// The labels of the last generation (messages 239 and 792 with their figures).
extern std::string generatorColoursLabel, generatorLengthsLabel;
// The colour list of the colours field (letters or a pattern text; relative
// indices); empty after a refusal.
std::vector<int> generatorColourList(const std::string &field);
// The lengths list of the lengths field (at most 65533 numbers).
std::vector<int> generatorLengthList(const std::string &field);
// Fills the fields from the side's current pattern (false while lengths show).
bool takeCurrentPattern(int side);

// ---- divided warp / weft -----------------------------------------------------
struct DivisionState {
    int side = 0;
    int length[2] = {0, 0};       // threads to divide per side
    std::string text[2];          // division text per side (digits 1..9)
    int byText[2] = {0, 0};
    int byBeams = 0;
    std::vector<uint8_t> division;  // per thread, 0..8
    bool active[9] = {};
    std::string fieldText[9];     // pattern text per division
    std::string label[9];
    int threads[9] = {};
    int decodedLength[9] = {};
};
extern DivisionState divisionState;
// Computes the division numbers and the divisions' texts and labels; false
// (bell, nothing changed) for a division text with a character other than 1..9.
bool recomputeDivisions();
// Lays the divisions' texts over their threads and rebuilds the side's text;
// false when a division decoded to nothing (the bell).
bool applyDivisions();
// The weft colours of the picks that start a weft group as pattern text.
std::string weftGroupPatternText();

// Pattern editor buttons: "0" warp to weft, "1" weft to warp, "2" renumber.
void warp2weftCB(Widget w, XtPointer clientData, XtPointer callData);
// The centring window (pattern_tools_x.cpp): 0 refresh, 1 apply, 2 redraw,
// 3 best centre, 4 best centre on the weave, 5..8 the target; and its
// preview's expose.
void centerCB(Widget w, XtPointer clientData, XtPointer callData);
void exposeEdgesCB(Widget w, XtPointer clientData, XtPointer callData);
