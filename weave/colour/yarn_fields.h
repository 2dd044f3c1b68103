// The yarn fields of the colour editor, as logic: the count unit, the yarn
// model and which of its fields show, the fibre texts and the size steps.
// No X here: the colour window's yarn pane (yarn_fields_x.cpp) reads and
// fills the widgets.
#pragma once

#include "fabric_common/color_entry.h"

#include <string>

// The unit the count field shows (program-wide; the setup value at start).
extern int currentCountUnit;

// The yarn the fields act on: the current thread colour's, else yarn 50.
YarnRecord &fieldYarn();
bool currentIsThreadColour();

// The unit option menu chose `unit`: a thread colour's yarn takes it; the
// background colour gives it to every yarn 0..50.
void chooseCountUnit(int unit);
// The count field's value: the count in the current unit, times the plies
// factor unless the final count is shown.
double countFieldValue(const YarnRecord &yarn);

// The yarn takes `model` (0..5) with its colour steps adjusted: model 0 one
// step, models 1..3 at least 2, model 5 six.
void applyYarnModel(YarnRecord &yarn, int model);

// Which model fields show for a yarn.
struct YarnModelFields {
    bool effectLength, mouline, melange, randomize, stretch, stepsSensitive, correlation;
    int quantities;   // quantity fields 1..n shown
    int percents;     // fibre percentage fields shown
    int fibres;       // fibre drop-downs managed
    int metallic;     // metallic flags shown
};
YarnModelFields yarnModelFields(const YarnRecord &yarn);

// The fibre code of a drop-down text: leading blanks skipped, up to the
// first blank ("" when none).
std::string fibreCodeOfText(const char *text);
// The fibre code list's name for a fibre code (the text the yarn label
// writes after the code), or null when the code is not listed.
const char *fibreCodeName(const char *code);
// The help list's four columns (codes and names of the first half of the
// fibre code list, then of the second), sorted by code or by name.
void fibreHelpColumns(bool byName, std::string columns[4]);

// The size buttons: 0/1 the current yarn up/down, 2/5 the warp yarns, 3/6
// the weft yarns, 4/7 both; steps of 1 while below 40 (up) or above 2
// (down). True when a factor changed.
bool stepYarnSize(int action);

// The colour window's yarn pane shows the current colour's yarn (X side).
void refreshYarnFields();
// The yarn window's count-unit selector shows `unit` when it shows another
// (X side; the yarn label's drawing calls it for a thread colour).
void followYarnCountUnit(int unit);
// Start-up set-up of the yarn pane (X side): yarn 50 gets five fibre
// components, the shade maps are built and the fibre drop-downs filled.
void initYarnDialog();
