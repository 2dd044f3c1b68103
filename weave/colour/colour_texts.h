// The texts that describe the current colour: the yarn label next to the
// colour editor and in the yarn window (eight lines), the two match-error
// labels and the tool tip of a thread colour. No X here: the label's window
// draws these lines.
#pragma once

#include <string>
#include <vector>

struct YarnRecord;
struct ColorEntry;

constexpr int kYarnLabelLines = 8;
constexpr int kYarnLabelLineSize = 100;  // 99 characters and the end
extern char yarnLabelLines[kYarnLabelLines][kYarnLabelLineSize];
extern std::string screenErrorLabelText, printErrorLabelText;

// Redraws both yarn labels once the label windows exist (null until then).
extern void (*redrawYarnLabels)();

// Rebuilds the eight lines and both error labels from the current colour,
// then redraws the labels.
void buildYarnLabelText();
// The entry the label shows for the current colour (null when its table is
// missing or the index is out of range).
const ColorEntry *currentLabelEntry();
// 100 x threads of thread colour `colour` / threads of its side, at most two
// decimals; empty when the colour has no threads.
std::string threadShareText(int colour);
// "<caption>: <error / 100>" or the caption alone for an unmatched entry.
std::string matchErrorText(int captionMessage, int error);
// The fibre composition, one text per fibre below the yarn's fibre count.
std::vector<std::string> fibreCompositionTexts(const YarnRecord &yarn);
// The share of colour step `step` of a multi-coloured yarn ("25%", "33.3%").
std::string stepShareText(const YarnRecord &yarn, int step);
// The name of a yarn model (0: empty).
const char *yarnModelName(int model);
// White (true) or black text on an entry by the grey value of its shown triple.
bool labelTextIsWhite(const ColorEntry &entry);
// The tool tip of thread colour `colour` (0..49); message 35 for any other
// value (the pointer is not over a colour).
std::string colorTipText(int colour);
// The label of thread colour `colour` on a thread-colour strip: its letter,
// "*" when it has threads in its pattern (a weft colour also for threads in
// the second-weft pattern), "|" for a warp colour in the selvedge pattern,
// "+" or "-" when its side's blanket has two or more sections and uses it.
std::string threadStripLabel(int colour);
