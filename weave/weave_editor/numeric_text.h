// The weave or the lifting plan as text: one line per thread of one side,
// each listing the 1-based numbers of its set cells, in one of eight
// directions; written from the matrix and read back into it (weave
// operations 95 and 96 through numericWeaveOperation, weave_op_calls.h).
#pragma once

#include <string>

constexpr int kNumericCellLimit = 250000;

// 1: the text shows the weave, 0: the lifting plan.
extern int numericShowsWeave;
// 0..7 ("NUMERIC_WEAVE_DIR="): 0..3 one line per pick, 4..7 one per end
// (or shaft).
extern int numericDirection;

// The text of the numeric editor (widget slot 643) without a window.
extern std::string numericWeaveText;
struct NumericTextUi {
    std::string (*getText)() = nullptr;
    void (*setText)(const char *text) = nullptr;
    // The line-number gutter redrawn (cursor position, -1 the text's own).
    void (*drawGutter)(int position) = nullptr;
};
extern NumericTextUi numericTextUi;

// numericDirection, with the pairs exchanged when the lifting plan is shown
// mirrored.
int effectiveNumericDirection();
// The text for the first W columns and H rows of a matrix in a direction;
// empty at or above the cell limit or for another direction.
std::string numericTextOf(const struct BitMatrix *m, int W, int H, int direction);
void writeNumericWeaveText();
// 1 when the text was read into the matrix; 0 (the matrix unchanged) when it
// was refused.
int readNumericWeaveText();

// The direction button: the direction after a step (0..7, wrapping), its
// icon ("dirArrow1" for direction 0 .. "dirArrow8") and the side label's
// message (48 for directions 4..7, else 49).
int nextNumericDirection(int direction);
std::string numericDirectionIcon(int direction);
int numericSideMessage(int direction);
