#include "colour/colour_links.h"

#include <cstdio>

int colourErrorMessages = 0;
int colourBeeps = 0;

namespace {
const int kPaperWhiteDE = 25, kPaperWhitePercent = 50, kScreenBlackL = 16;
const int kOff = 0, kMetric = 1;
const int kBackground[3] = {191, 191, 191};
void printErrorMessage(int number) {
    ++colourErrorMessages;
    fprintf(stderr, "message %d\n", number);
}
void countBeep() { ++colourBeeps; }
}  // namespace

ColourLinks colourLinks = {&kPaperWhiteDE, &kPaperWhitePercent, &kScreenBlackL, &kOff,
                           &kMetric,       kBackground,         printErrorMessage, countBeep};
