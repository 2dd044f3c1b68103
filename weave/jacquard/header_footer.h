// Card header and footer: separator picks, a band repeated from the design
// and a woven text label before and after the design, built into the current
// weave (one long weave: footer, body, header) or written as "-footer" and
// "-header" card or fabric files beside the body.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "jacquard/loom_weaves.h"

// The three weaves of the preview: 0 the label's text, 1 the label's box,
// 2 the separator picks. Allocated by the set-up, freed after every build.
extern WeaveEntry headerFooterWeaves[3];
// The band selected in the preview (0..2).
extern int headerFooterBand;

struct HeaderFooterSettings {
    int headerPicks = 200;      // spin entry 127
    int footerPicks = 200;      // 128
    int headerSeparator = 4;    // 129
    int footerSeparator = 4;    // 130
    int firstPick = 1;          // 218, 1-based
    int repeats = 1;            // 219
    int bodyPicks = 0;          // 220, used when the repeats are 0
    int headerLabel = 70;       // 221
    int footerLabel = 70;       // 222
    int mode = 0;               // 0 into the weave, 1 card files, 2 fabric files
    int footerAsHeader = 1;     // the footer takes every value of the header
    // [0] header, [1] footer.
    int placement[2] = {};      // 0 top, 1 centre, 2 bottom of its block
    int alignment[2] = {};      // 0 left, 1 centre, 2 right, 3 repeated across
    int direction[2] = {};      // 0..3
    std::string text[2];        // label texts (slots 360, 361)
    std::string colours[2];     // block colour texts (774, 775)
    std::string separatorColours[2];  // separator colour texts (782, 783)
};
extern HeaderFooterSettings headerFooter;

// Set-up number 8: the weaves made empty, the start values.
void headerFooterSetUp();
void freeHeaderFooterWeaves();

// Build number 3 in the current mode. 1 built, 0 nothing changed (totals of
// 65533 picks or more, no memory).
int buildHeaderFooter();
// The size of the separator weave made when none was chosen: the weft
// grouping's first group size, at least 2.
int separatorWeaveSize();

// The press on the preview's band (0..2): button 1 (shift), 2 or 3; `now`
// the time of the press. True when the press asks for the weave browser
// (a second button-1 press on the selected band within 2 seconds).
bool headerFooterPress(int band, int button, bool shift, std::time_t now);

// A label as a 1-bit image: one byte per pixel, `width` x `height`; the text
// ends at column `textWidth`.
struct LabelImage {
    int width = 0, height = 0, textWidth = 0;
    int ascent = 0;  // rows above the baseline
    std::vector<uint8_t> pixels;
    int at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
// The text drawn with the program's label font (fontconfig pattern
// labelFontPattern) at `pixelSize` pixels into an image `width` wide; the
// measured text width is at most `width`. Empty when no font could be had.
LabelImage renderLabelImage(const std::string &text, int pixelSize, int width);
extern std::string labelFontPattern;
// The same with the font that a fontconfig pattern names (family, size and
// style, as "DejaVu Sans:pixelsize=20:bold:slant=italic").
LabelImage renderFontImage(const std::string &fontPattern, const std::string &text, int pixelSize, int width);
// Print text without a display: `text` in the print font (FONT_PRINT_XFT=
// with its bold and italic settings) `height` pixels high, its baseline at
// row y from column x, into an 8-bit band (set pixels become `colour`); with
// no band only measured. Returns the text width (0 when no font could be
// had). Fits drawPrintText.
int drawPrintTextWithoutDisplay(uint8_t *band, int stride, int bandWidth, int bandRows, int x, int y, int height,
                                const char *text, uint8_t colour);

// Draws a label into `weave` (already the new weave): `picks` label picks
// from pick `position`, the text " %s "; `groupStart` one flag per pick of
// the weave (empty: every pick starts a group). Positions below 0 print a
// line and draw nothing; picks past the weave are left out.
void drawHeaderFooterLabel(BitMatrix *weave, const std::vector<uint8_t> &groupStart, const std::string &text,
                           int position, int picks, int alignment, int direction);

// What the build shows and calls outside this logic; each may stay null.
struct HeaderFooterUi {
    void (*readTexts)() = nullptr;          // the six text fields into headerFooter
    void (*setCardName)(const char *name) = nullptr;
    void (*redisplay)() = nullptr;
    void (*redrawPreview)() = nullptr;
    // The multi-image list of the execution list (multiImageConvertCB "1",
    // setHeaderFooterRows).
    void (*restartMultiImageList)() = nullptr;
    void (*setRows)(int count, const char *const *names, const int *first, const int *second) = nullptr;
    // Saves the fabric again under its path and previous type (savePreviousCB
    // "0"); 1 saved.
    int (*saveFabric)() = nullptr;
};
extern HeaderFooterUi headerFooterUi;

void redrawHeaderFooterPreview();
