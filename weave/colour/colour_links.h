// What the colour logic needs of the shell: settings it reads and the error
// box it reports to. The shell binds these at start (pointers into its
// settings, its message box); until then the built-in values below hold, so
// the logic runs and tests without the shell.
#pragma once

struct PaletteHeader;

struct ColourLinks {
    // PAPER_WHITE_CORRECTION_DE=, PAPER_WHITE_CORRECTION_PERCENT=, SCREEN_BLACK_CIE_L=.
    const int *paperWhiteDE;
    const int *paperWhitePercent;
    const int *screenBlackL;
    // FINAL_YARN_COUNT_HTML=.
    const int *finalYarnCount;
    // 1 when a unit field shows metric units (field 7: the twist), 0 imperial.
    int (*fieldIsMetric)(int field);
    // The three RGB settings of the window background (BACKGROUND_COLOR=).
    const int *windowBackgroundRGB;
    // Shows message `number` in the error message box.
    void (*showErrorMessage)(int number);
    // Rings the bell.
    void (*beep)();
    // The fibre list's text for a fibre name, or null when the name is not
    // in the list.
    const char *(*fibreListText)(const char *name);
    // The texts of the loaded palette (captions, comment, code-first flag).
    const PaletteHeader *paletteHeader;
};
extern ColourLinks colourLinks;

// Message 41: out of memory.
constexpr int kMessageOutOfMemory = 41;

// Counts of what the stand-in links did (tests read them).
extern int colourErrorMessages;
extern int colourBeeps;
