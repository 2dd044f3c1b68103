#include "colour/colour_links.h"

#include <cstdio>

#include "colour/yarn_fields.h"
#include "fabric/palette_files.h"

int colourErrorMessages = 0;
int colourBeeps = 0;

namespace {
const int kPaperWhiteDE = 25, kPaperWhitePercent = 50, kScreenBlackL = 16;
const int kOff = 0;
const int kBackground[3] = {191, 191, 191};
void printErrorMessage(int number) {
    ++colourErrorMessages;
    fprintf(stderr, "message %d\n", number);
}
void countBeep() { ++colourBeeps; }
int metric(int) { return 1; }
const PaletteHeader kNoPaletteTexts;
}  // namespace

// Initialised by position: the order must stay that of ColourLinks' members.
ColourLinks colourLinks = {&kPaperWhiteDE, &kPaperWhitePercent, &kScreenBlackL, &kOff,
                           metric,         kBackground,         printErrorMessage, countBeep,
                           fibreCodeName,  &kNoPaletteTexts};
