// The weave picture: one weave drawn as a small picture of square cells, cut
// out of the weave from an offset and repeated across the picture, in black
// and white, in the fabric's thread colours, or with its first repeat
// highlighted. Pick 0 is the bottom row, end 0 the left column. The assignment
// panel, the loom weaves view, the card header preview and the browsers draw
// their weave thumbnails with drawWeaveIcon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BitMatrix;

// Picture limits: drawn columns (a byte per pixel column above cell size 1)
// and the off-screen image's height.
constexpr int kIconMaxColumns = 500;
constexpr int kIconMaxZoomedColumns = 256;
constexpr int kIconMaxHeight = 512;

// The pixel values a picture is drawn with.
struct WeaveIconColors {
    uint32_t black = 0, white = 0xffffff;
    uint32_t red = 0xff0000, lightGrey = 0xe6e6e6, grey = 0x808080;
    uint32_t thread[50] = {};  // thread colours 0..49
};

// One picture, its rectangle already grown for a frameless call.
struct WeaveIconRequest {
    const BitMatrix *weave = nullptr;
    int columns = 0, rows = 0;       // cells across and down
    int width = 0, height = 0;       // pixels
    int colourMode = 0;              // 0: set black, clear white; else thread colours
    int cellSize = 1;                // pixels per cell
    int highlight = 0;               // the weave's own first repeat in red and light grey
    const uint8_t *warpColors = nullptr;  // thread colour of each end (from xOffset on)
    const uint8_t *weftColors = nullptr;  // thread colour of each pick (from yOffset on)
    int xOffset = 0, yOffset = 0;
    const int *columnMap = nullptr;  // drawn column to thread index, or null
    const int *rowMap = nullptr;     // drawn row to thread index, or null
};

// Builds the cut-out picture into `image` (pixel values, `imageWidth` per row,
// kIconMaxHeight + 1 rows): drawn row p fills the cellSize rows that end at
// row height - 1 - cellSize * p, and row `height` is grey. Rows and columns
// are cut to the limits above and to the image. Returns false when the weave
// is empty (the caller fills the rectangle white).
bool buildWeaveIconPicture(const WeaveIconRequest &q, const WeaveIconColors &colors, std::vector<uint32_t> &image,
                           int imageWidth);

// What a weave picture shows: the cells cut out of the weave, the whole
// weave reduced to an icon, or the cloth simulated with it.
enum class WeavePictureMode { CutOut, Reduced, Simulated };
// Simulated: colour mode, the weave views' simulation switch on, simulation
// allowed and a weave of more than one end and one pick. Else reduced: asked
// for, the weave larger than columns x rows, and black and white or the
// switch off. Else cut out.
WeavePictureMode weavePictureMode(int colourMode, int simulationOn, int allowSimulation, int reduceLarge,
                                  int weaveWidth, int weaveHeight, int columns, int rows);
// The size of the reduced black-and-white picture: the weave scaled by
// min(width / W, height / H), each side rounded, at least 1, at most the
// picture's side and 255 (the icon record holds its sides in bytes).
void reducedWeaveIconSize(int weaveWidth, int weaveHeight, int width, int height, int *iconWidth, int *iconHeight);
// The weave as R, G, B pixels (set black, clear white), outWidth x outHeight
// sampled nearest from the whole weave, row 0 the first pick.
std::vector<uint8_t> weaveBitsToRgb(const BitMatrix &weave, int outWidth, int outHeight);

// The weave browser's settings that the caption reads. The weave browser
// answers them; until it is built they read as off.
int getWeaveBrowseCaptionChoice();          // third line: 0 none, 1 interlacing, 2 floats, 3 date
int getWeaveBrowseOptions();                // the option word (bit 8: folder lines)
int isWeaveBrowsePickingJacquardWeave();    // opened to pick the weave of a jacquard colour
const char *getWeaveBrowseSubfolder(int index);  // relative path of a sub-folder ("" or null: none)

struct WeaveEntry;
// One caption line: its number (1 the top line) and text.
struct WeaveCaptionLine {
    int line;
    std::string text;
};
// The caption of a browser item: name, size (with shafts and threads), the
// chosen third line and the sub-folder lines.
std::vector<WeaveCaptionLine> weaveCaptionLines(const WeaveEntry &entry, int thirdChoice, int picking, int options,
                                                const char *subfolder);
// The caption is red: the browser picks a jacquard colour's weave and the
// output size is not a multiple of the weave's.
bool weaveCaptionRed(int picking, int weaveWidth, int weaveHeight, int outputWidth, int outputHeight);

// Stores picture pixels into an image row of 8, 16, 24 or 32 bits a pixel:
// the pixel's low 8 or 16 bits, the bytes R, G, B of a 0xRRGGBB pixel, or the
// pixel itself.
void storeIconPixels(uint8_t *row, int bitsPerPixel, const uint32_t *pixels, int count);

// Draws a weave picture into an X drawable (`window`; the cut-out and the
// simulated picture are composed in the off-screen image first and then
// copied, the reduced one is drawn as a browser icon). `weave` is a weave
// entry or a bare matrix (a bare matrix only without caption).
void drawWeaveIcon(unsigned long window, const BitMatrix *weave, int x, int y, int columns, int rows, int width,
                   int height, int caption, int colourMode, int cellSize, int topTrim, int highlight,
                   const uint8_t *warpColors, const uint8_t *weftColors, int frame, int xOffset, int yOffset,
                   int selected, int reduceLarge, int allowSimulation, const int *columnMap, const int *rowMap);
// The browser font of the captions, whose ascent + descent is the caption's
// line height; the weave browser hands it over (its command 10). Until then
// the captions use a small sans.
struct _XftFont;
void setWeaveCaptionFont(struct _XftFont *font);

// The assignment panel's view: cell sizes, picture zoom and picture options,
// its scroll bars, the kind of selection and the tooltip's state. The locked
// colours are the assignment's (JacquardAssignment::lockedColors).
struct WeavePanelView {
    int columnWidth = 60;
    int rowHeight = 40;
    int headerHeight = 0;             // three text lines of the program's font
    int weaveZoom = 1;                // 1..16 (spin entry 199)
    int weavePicturesInColour = 0;
    int pictureHighlight = 1;
    int pictureLayerOrder = 0;
    bool horizontalBarShown = false, verticalBarShown = false;
    int wholeColorSelected = 0;
    int hoverCell = -1, newHoverCell = -1;  // position + 256 x page, -1 outside the colours
    int hoverTime = 0;                      // seconds
    bool pointerInPanel = false, tooltipShown = false;
    int lastStatusColor[4] = {-1, -1, -1, -1};  // colour number, R, G, B of the status label
    // The output size the fit warnings use: what the size fields held at the
    // last refresh (0: the design's own). The refresh only reads the fields;
    // the design keeps its size until a command takes them.
    int fieldWeaveWidth = 0, fieldWeaveHeight = 0;
};
extern WeavePanelView weavePanelView;

// The composed weave of colour position `color` (page 16) drawn in its cell
// below the weft-system rows of the panel drawn in `window`, the panel being
// scrolled by (scrollX, scrollY); nothing when the cell lies out of view
// (`viewWidth` x `viewHeight`) or the colour has no composed weave.
void drawComposedWeaveCell(unsigned long window, int viewWidth, int viewHeight, int color, int scrollX, int scrollY);
// Fills that cell with the missing-weave colour, or with the keep-ground
// colour when keepGround is set; nothing when it lies out of view.
void fillComposedWeaveCell(unsigned long window, int viewWidth, int viewHeight, int color, int scrollX, int scrollY,
                           int keepGround);
