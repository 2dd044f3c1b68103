// The HTML fabric report: the technical description of the current fabric
// (lengths, widths, ends, densities, weights, composition, identity texts,
// reed, heddles, the warp and weft sections with their consumption and yarn
// tables), in the screen variant the consumption window shows and the file
// variant that is saved. Every page is built in one growable text.
#pragma once

#include <string>
#include <vector>

// The logo sizes the report's IMG tags use: [0] "logo.gif", [1]
// "logoHTML.gif" (width, height; 0 when that image was not prepared).
extern int htmlLogoSizes[2][2];
// The print logo ("logo.gif" beside the report), read whole: at most 64
// colours, pixel v showing palette entry v - 182 (values 182..245, the
// program's logo colours), palette as R, G, B per entry.
struct PrintLogo {
    int width = 0, height = 0, colours = 0;
    std::vector<unsigned char> pixels;  // width x height, row 0 at the top
    unsigned char palette[768] = {};
    int bytesPerRow = 0;  // the print page header's copy of the layout
    int heightCopy = 0;
};
extern PrintLogo printLogo;
// The scissors the print pages mark cutting lines with: a bit plane (bit x
// of a row is 0x80 >> (x % 8) of byte x / 8, set = black).
struct ScissorsBitmap {
    int width = 0, height = 0, bytesPerRow = 0;
    std::vector<unsigned char> bits;
};
extern ScissorsBitmap scissorsBitmap;
// Set once the logos were looked for.
extern int logosReady;
// The scissors picture, beside the program's folder.
extern std::string scissorsPicturePath;
// Reads those sizes and the print logo's pixels (nothing is kept for a logo
// that is missing or unreadable).
void prepareHtmlLogo();

// Builds the report and keeps it as lastReportHtml (valid until the next
// build). Runs the consumption figures first.
const std::string &buildFabricReportHtml(int forScreen, int withLogo);
extern std::string lastReportHtml;

// The name template of a kind expanded; when that yields nothing the fabric
// file name without path and extension.
std::string templateTitleText(int kind);
// 0, 1 or 2: where the first "@" of template kind 0..3 lies (0: none).
int templateAtSignPosition(int kind);

// Pieces of the warp and weft sections.
std::string colouredPatternText(int side, const std::string &text, int forScreen);
std::string insertBreakSpaces(const std::string &text);
const char *countOrDashes(int n);
const char *countOrBars(int n);
void buildPatternYarnTable(std::string &out, int side);
// The colour cell of thread colour `colour` (0..49) as the yarn tables write
// it: one cell, or nested cells with each colour step's share.
void threadColourCells(std::string &out, int colour);
// The vertical table of a pattern text (kind 0 warp, 1 weft, 12, 13 the
// two warp beams): one row per run, the repeat groups as shaded cells.
void buildVerticalPatternTable(std::string &out, int kind);
// Group helpers on a pattern text: the deepest nesting of "(" and "["
// (negative when a bracket closes that never opened); the letters up to where
// the first group closes; the nesting inside the first group; the threads the
// inside of the first group expands to.
int maxNestingDepth(const std::string &text);
int lettersOfFirstGroup(const std::string &text);
int depthOfFirstGroup(const std::string &text);
int threadsOfFirstGroup(const std::string &text);
// The fibre composition cell of a yarn ("/" for an unnamed component).
std::string fibreCompositionCell(int colour);
// A figure with at most two decimals, trailing zeros dropped; "—" when it
// is not finite.
std::string reportNumber(double v);

// The card file of the fabric's card name ("CARD_NAME=") as a link from the
// report's folder, which the file variant shows with "CARDS_WITH_HTML=" when
// cards go to the other destination folder (loom output destination 3);
// empty otherwise.
std::string reportCardLink();

// Writes the file variant (with the logo) as TITLE.html into dir, through a
// temporary file that is synced and renamed. False when it cannot be written
// (an older file stays as it was).
bool saveFabricReport(const std::string &dir, std::string *writtenPath);
