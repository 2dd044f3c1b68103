// The weave picture: cells cut out of the weave and repeated, pick 0 at the
// bottom, the first repeat highlighted, the maps' grey margins and widened
// cells; under Xvfb, a colour's composed weave drawn into its panel cell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qxvfb.h"

#include "colour/colour_tables.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weft_layout.h"
#include "simulation/report/fabric_report.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

// After gtest: the X headers define None.
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include <X11/Intrinsic.h>
#include <X11/Xutil.h>

// The weave views' simulation switch, as the colour module keeps it.
int testSimulationSwitch = 0;
int weaveViewSimulationOn() { return testSimulationSwitch; }

namespace {

void setRows(BitMatrix &m, const std::vector<std::string> &rows) {
    std::free(m.bits);
    m.bits = nullptr;
    ASSERT_TRUE(allocMatrix(&m, int(rows[0].size()), int(rows.size())));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) setMatrixBit(&m, int(x), int(y), rows[y][x] == '1');
}

constexpr int kImageWidth = 64;
constexpr uint32_t kWarp = 0x111111, kWeftA = 0x2222aa, kWeftB = 0x22aa22;

WeaveIconColors testColors() {
    WeaveIconColors c;
    c.thread[0] = kWarp;
    c.thread[25] = kWeftA;
    c.thread[26] = kWeftB;
    return c;
}

// One letter per pixel of image row y: B black, W white, R red, L light
// grey, G grey, w warp, a and b the two wefts, ? anything else.
std::string rowLetters(const std::vector<uint32_t> &img, int y, int x0, int n) {
    const WeaveIconColors c = testColors();
    std::string s;
    for (int x = x0; x < x0 + n; ++x) {
        const uint32_t p = img[size_t(y) * kImageWidth + size_t(x)];
        s += p == c.black ? 'B' : p == c.white ? 'W' : p == c.red ? 'R' : p == c.lightGrey ? 'L' : p == c.grey ? 'G'
           : p == kWarp ? 'w' : p == kWeftA ? 'a' : p == kWeftB ? 'b' : '?';
    }
    return s;
}

struct PictureCase {
    const char *what;
    int highlight, colourMode, cellSize, xOffset;
    bool columnMap;
    int imageRow;       // image row looked at (the picture is 10 pixels high)
    const char *want;   // its first 10 pixels
};

}  // namespace

// A 4 x 4 weave in a 10 x 10 picture: rows from the bottom (pick 0 on image
// row 9), columns repeated cyclically, the first repeat highlighted, the
// offset's first column, thread colours, widened cells and the maps' margins.
TEST(WeaveIcon, CutOutPictureCells) {
    BitMatrix m;
    setRows(m, {"1000", "1100", "0010", "0001"});
    const uint8_t warp[16] = {};
    const uint8_t weft[16] = {25, 26, 25, 26, 25, 26, 25, 26, 25, 26, 25, 26, 25, 26, 25, 26};
    const int map[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    const PictureCase cases[] = {
        {"pick 0 plain", 0, 0, 1, 0, false, 9, "BWWWBWWWBW"},
        {"pick 1 plain", 0, 0, 1, 0, false, 8, "BBWWBBWWBB"},
        {"pick 4 repeats pick 0", 0, 0, 1, 0, false, 5, "BWWWBWWWBW"},
        {"highlight in the first repeat", 1, 0, 1, 0, false, 8, "RRLLBBWWBB"},
        {"highlight ends above pick 3", 1, 0, 1, 0, false, 5, "BWWWBWWWBW"},
        {"x offset 3", 0, 0, 1, 3, false, 8, "WBBWWBBWWB"},
        {"thread colours", 0, 1, 1, 0, false, 8, "wwbbwwbbww"},
        {"cell size 2", 0, 0, 2, 0, false, 9, "BBWWWWWWBB"},
        {"cell size 2, second pick", 0, 0, 2, 0, false, 7, "BBBBWWWWBB"},
        {"map, beyond the last end grey", 0, 0, 1, 0, true, 9, "BWWWGGGGGG"},
        {"map and highlight: weft colour beyond", 1, 1, 1, 0, true, 9, "waaaaaaaaa"},
        {"map, above the last pick grey", 0, 0, 1, 0, true, 5, "GGGGGGGGGG"},
    };
    for (const PictureCase &c : cases) {
        WeaveIconRequest q;
        q.weave = &m;
        q.columns = q.rows = 10;
        q.width = q.height = 10;
        q.highlight = c.highlight;
        q.colourMode = c.colourMode;
        q.cellSize = c.cellSize;
        q.xOffset = c.xOffset;
        q.warpColors = warp;
        q.weftColors = weft;
        q.columnMap = c.columnMap ? map : nullptr;
        q.rowMap = c.columnMap ? map : nullptr;
        std::vector<uint32_t> img;
        ASSERT_TRUE(buildWeaveIconPicture(q, testColors(), img, kImageWidth)) << c.what;
        EXPECT_EQ(rowLetters(img, c.imageRow, 0, 10), c.want) << c.what;
        EXPECT_EQ(rowLetters(img, 10, 0, 10), "GGGGGGGGGG") << c.what << ": the row below the picture";
    }
    WeaveIconRequest empty;
    empty.columns = empty.rows = empty.width = empty.height = 10;
    std::vector<uint32_t> img;
    EXPECT_FALSE(buildWeaveIconPicture(empty, testColors(), img, kImageWidth));
}

namespace {
uint32_t pixelAt(Display *dpy, Drawable d, int x, int y) {
    XImage *img = XGetImage(dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
    const uint32_t p = uint32_t(XGetPixel(img, 0, 0));
    XDestroyImage(img);
    return p;
}
}  // namespace

// The composed weave of a two-weft colour (ground 2 x 2, extra weft all set,
// layout ground, extra) drawn into its cell below the two page rows of the
// panel: set cells in the warp colour, clear ones in the colour of the pick's
// weft, pick 0 at the bottom; a cell scrolled out of view is not drawn.
TEST(WeaveIcon, ComposedCellDrawnIntoThePanel) {
    qtest::XvfbServer server({"-screen", "0", "640x480x24"});
    ASSERT_TRUE(server.ok());
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    fillDisplayGlobals(dpy);
    isSharedMemoryUsable(true);
    ASSERT_TRUE(createSharedImage());
    ThreadColorTable = newColorEntries(kThreadColorSlots);
    ASSERT_NE(ThreadColorTable, nullptr);
    const uint32_t warp = uint32_t(pixelOfRgb(200, 0, 0)), groundWeft = uint32_t(pixelOfRgb(0, 0, 200)),
                   extraWeft = uint32_t(pixelOfRgb(0, 200, 0)), backdrop = uint32_t(pixelOfRgb(255, 0, 255));
    ThreadColorTable[0].pixel = warp;
    ThreadColorTable[25].pixel = groundWeft;
    ThreadColorTable[26].pixel = extraWeft;

    conversionSettings.conversionType = 7;
    conversionSettings.extraWeftWishSystems = 2;
    parseWeftLayoutText("12", 2);
    setRows(jacquardAssignment.weaveEntries[0].matrix, {"10", "01"});
    setRows(jacquardAssignment.weaveEntries[256].matrix, {"1"});
    weavePanelView = WeavePanelView();
    weavePanelView.weavePicturesInColour = 1;
    weavePanelView.pictureHighlight = 0;

    const int W = 300, H = 200;
    Pixmap panel = XCreatePixmap(dpy, displayGlobals.root, W, H, unsigned(displayGlobals.depth));
    GC gc = XCreateGC(dpy, panel, 0, nullptr);
    auto clear = [&] {
        XSetForeground(dpy, gc, backdrop);
        XFillRectangle(dpy, panel, gc, 0, 0, W, H);
    };
    static Drawable target;
    target = panel;
    jacquardLinks.drawComposedCell = [](int color, int scrollX, int scrollY) {
        drawComposedWeaveCell(target, 300, 200, color, scrollX, scrollY);
    };
    clear();
    drawExtraWeftLayoutRow(1, 1, 0, 0, 0, 0);  // colour 1 has no composed weave: a white cell
    drawExtraWeftLayoutRow(0, 1, 1, 0, 0, 0);
    XSync(dpy, False);
    // The cell of colour 0 lies at (0, 80), 60 x 40; with its top trim pick p
    // shows on window row 80 + 37 - p, end e on column 1 + e.
    const uint32_t want[4][2] = {{warp, groundWeft}, {warp, warp}, {groundWeft, warp}, {warp, warp}};
    for (int p = 0; p < 8; ++p)
        for (int e = 0; e < 6; ++e)
            EXPECT_EQ(pixelAt(dpy, panel, 1 + e, 117 - p), want[p % 4][e % 2]) << "end " << e << " pick " << p;
    EXPECT_EQ(pixelAt(dpy, panel, 0, 100), uint32_t(pixelOfRgb(128, 128, 128))) << "frame";
    EXPECT_EQ(pixelAt(dpy, panel, 30, 79), backdrop) << "above the cell";
    EXPECT_EQ(pixelAt(dpy, panel, 61 + 5, 100), uint32_t(displayGlobals.whitePixel)) << "colour 1 without weave";

    // Scrolled so far that the cell lies out of view: nothing is drawn.
    clear();
    drawExtraWeftLayoutRow(0, 1, 0, 0, 200, 0);
    XSync(dpy, False);
    EXPECT_EQ(pixelAt(dpy, panel, 5, 50), backdrop);
    EXPECT_EQ(pixelAt(dpy, panel, 5, 117), backdrop);
    jacquardLinks.drawComposedCell = nullptr;
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, panel);
    releaseSharedImage();
    XCloseDisplay(dpy);
}

// A colour that cannot be composed shows no composed weave left from an
// earlier composition: a page without weave fills the cell with the
// missing-weave colour, and the extra column of a coupe that keeps its
// ground with the keep-ground colour.
TEST(WeaveIcon, ComposedCellOfAColourThatCannotBeComposed) {
    qtest::XvfbServer server({"-screen", "0", "640x480x24"});
    ASSERT_TRUE(server.ok());
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    fillDisplayGlobals(dpy);
    isSharedMemoryUsable(true);
    ASSERT_TRUE(createSharedImage());
    ThreadColorTable = newColorEntries(kThreadColorSlots);
    ASSERT_NE(ThreadColorTable, nullptr);
    const uint32_t warp = uint32_t(pixelOfRgb(200, 0, 0)), backdrop = uint32_t(pixelOfRgb(255, 0, 255));
    ThreadColorTable[0].pixel = warp;
    ThreadColorTable[25].pixel = uint32_t(pixelOfRgb(0, 0, 200));
    ThreadColorTable[26].pixel = uint32_t(pixelOfRgb(0, 200, 0));

    conversionSettings.conversionType = 7;
    conversionSettings.extraWeftWishSystems = 2;
    parseWeftLayoutText("12", 2);
    JacquardAssignment &ja = jacquardAssignment;
    setRows(ja.weaveEntries[0].matrix, {"10", "01"});
    setRows(ja.weaveEntries[256].matrix, {"1"});
    weavePanelView = WeavePanelView();
    weavePanelView.weavePicturesInColour = 1;
    weavePanelView.pictureHighlight = 0;

    const int W = 300, H = 200;
    Pixmap panel = XCreatePixmap(dpy, displayGlobals.root, W, H, unsigned(displayGlobals.depth));
    GC gc = XCreateGC(dpy, panel, 0, nullptr);
    auto clear = [&] {
        XSetForeground(dpy, gc, backdrop);
        XFillRectangle(dpy, panel, gc, 0, 0, W, H);
    };
    static Drawable target;
    target = panel;
    jacquardLinks.drawComposedCell = [](int color, int scrollX, int scrollY) {
        drawComposedWeaveCell(target, 300, 200, color, scrollX, scrollY);
    };
    jacquardLinks.fillComposedCell = [](int color, int scrollX, int scrollY, int keepGround) {
        fillComposedWeaveCell(target, 300, 200, color, scrollX, scrollY, keepGround);
    };
    // Composed once: the cell of colour 0, at (0, 80), shows the weave.
    clear();
    drawExtraWeftLayoutRow(0, 1, 1, 0, 0, 0);
    XSync(dpy, False);
    EXPECT_EQ(pixelAt(dpy, panel, 1, 117), warp);
    ASSERT_NE(ja.weaveEntries[kComposedPage * kAssignmentPage].matrix.bits, nullptr);

    // The extra weft's weave taken away: the whole cell shows the
    // missing-weave colour, whatever the page-16 slot still holds.
    const uint32_t missing = uint32_t(pixelOfRgb(235, 235, 235)), keepGround = uint32_t(pixelOfRgb(200, 230, 200));
    freeWeaveEntry(&ja.weaveEntries[256]);
    clear();
    drawExtraWeftLayoutRow(0, 1, 1, 0, 0, 0);
    XSync(dpy, False);
    for (int p = 0; p < 8; ++p)
        for (int e = 0; e < 6; ++e) EXPECT_EQ(pixelAt(dpy, panel, 1 + e, 117 - p), missing) << e << " " << p;
    EXPECT_EQ(pixelAt(dpy, panel, 59, 119), missing);
    EXPECT_EQ(pixelAt(dpy, panel, 60, 100), backdrop) << "the next column";
    EXPECT_EQ(pixelAt(dpy, panel, 30, 79), backdrop) << "above the cell";

    // Type 8 keeping the ground: the extra column (position colorCount)
    // shows the keep-ground colour though both its pages have weaves.
    conversionSettings.conversionType = 8;
    conversionSettings.coupeKeepGround = 1;
    const int savedCount = designImage.designColorCount;
    designImage.designColorCount = 1;
    setRows(ja.weaveEntries[1].matrix, {"10", "01"});
    setRows(ja.weaveEntries[257].matrix, {"1"});
    clear();
    drawExtraWeftLayoutRow(1, 1, 1, 0, 0, 0);
    XSync(dpy, False);
    EXPECT_EQ(pixelAt(dpy, panel, 61, 117), keepGround);
    EXPECT_EQ(pixelAt(dpy, panel, 100, 100), keepGround);
    // Scrolled out of view: nothing is filled.
    clear();
    drawExtraWeftLayoutRow(1, 1, 1, 0, 200, 0);
    XSync(dpy, False);
    EXPECT_EQ(pixelAt(dpy, panel, 61, 50), backdrop);
    EXPECT_EQ(pixelAt(dpy, panel, 61, 117), backdrop);

    designImage.designColorCount = savedCount;
    conversionSettings.coupeKeepGround = 0;
    conversionSettings.conversionType = 7;
    for (int slot : {0, 1, 257}) freeWeaveEntry(&ja.weaveEntries[slot]);
    jacquardLinks.drawComposedCell = nullptr;
    jacquardLinks.fillComposedCell = nullptr;
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, panel);
    releaseSharedImage();
    XCloseDisplay(dpy);
}

// The browser caption: name, size with shafts and threads, the third line by
// choice (interlacing, floats with 0 as 65533, date) and sub-folder lines.
TEST(WeaveIcon, CaptionLines) {
    WeaveEntry e;
    setRows(e.matrix, {"1100", "0110", "0011"});
    e.name = strdup("twill.bnd");
    e.shafts = 3;
    e.threadsX = 1;
    e.threadsY = 2;
    e.rowInterlacing = 150;
    e.columnInterlacing = 200;
    e.rowFloat = 0;
    e.columnFloat = 4;
    std::strcpy(e.day, "07");
    std::strcpy(e.month, "11");
    std::strcpy(e.year, "2025");
    auto text = [](const std::vector<WeaveCaptionLine> &lines) {
        std::string s;
        for (const WeaveCaptionLine &l : lines) s += std::to_string(l.line) + ":" + l.text + "|";
        return s;
    };
    struct Case {
        int third, picking, options;
        const char *folder;
        std::string want;
    } cases[] = {
        {0, 0, 0, nullptr, "1:twill.bnd|2:4x3;3 2/1|"},
        {0, 1, 0, nullptr, "1:twill.bnd|2:4x3 2/1|"},  // picking: no shafts
        {1, 0, 0, nullptr, "1:twill.bnd|2:4x3;3 2/1|3:1.50 2.00 1.75|"},
        {2, 0, 0, nullptr, std::string("1:twill.bnd|2:4x3;3 2/1|3:") + countOrBars(4) + " " + countOrDashes(65533) + "|"},
        {3, 0, 0, nullptr, "1:twill.bnd|2:4x3;3 2/1|3:07-11-2025|"},
        {0, 0, 8, "/wool/autumn/", "1:twill.bnd|2:4x3;3 2/1|3:wool|4:autumn|"},
        {3, 0, 8, "wool", "1:twill.bnd|2:4x3;3 2/1|3:07-11-2025|4:wool|"},
        {0, 0, 0, "wool", "1:twill.bnd|2:4x3;3 2/1|"},  // folder lines off
    };
    for (const Case &c : cases) EXPECT_EQ(text(weaveCaptionLines(e, c.third, c.picking, c.options, c.folder)), c.want);
    // Equal interlacing shows one value; equal floats one count; shafts equal
    // to the width, 100 and more, and single threads are left out.
    e.columnInterlacing = 150;
    e.rowFloat = e.columnFloat = 5;
    e.shafts = 4;
    e.threadsY = 1;
    free(e.name);
    e.name = nullptr;
    EXPECT_EQ(text(weaveCaptionLines(e, 1, 0, 0, nullptr)), "2:4x3|3:1.50|");
    EXPECT_EQ(text(weaveCaptionLines(e, 2, 0, 0, nullptr)), std::string("2:4x3|3:") + countOrDashes(5) + "|");
    e.shafts = 100;
    EXPECT_EQ(text(weaveCaptionLines(e, 0, 0, 0, nullptr)), "2:4x3|");
    e.shafts = 99;
    EXPECT_EQ(text(weaveCaptionLines(e, 0, 0, 0, nullptr)), "2:4x3;99|");
    // The red rule: only while picking, when the output size is not a
    // multiple of the weave's.
    struct Red {
        int picking, w, h, ow, oh;
        bool red;
    } reds[] = {{1, 4, 3, 8, 6, false}, {1, 4, 3, 9, 6, true}, {1, 4, 3, 8, 7, true}, {0, 4, 3, 9, 7, false}};
    for (const Red &r : reds) EXPECT_EQ(weaveCaptionRed(r.picking, r.w, r.h, r.ow, r.oh), r.red);
}

// The cut-out picture's pixels in the 8-, 16-, 24- and 32-bit image formats
// give the same cell colours.
TEST(WeaveIcon, PixelFormats) {
    const uint32_t pixels[4] = {0x00c81e0a, 0x000adc28, 0x001432f0, 0x00faf005};
    for (int bits : {8, 16, 24, 32}) {
        uint8_t row[16 + 1];
        row[16] = 0x77;
        storeIconPixels(row, bits, pixels, 4);
        EXPECT_EQ(row[16], 0x77);
        for (int i = 0; i < 4; ++i) {
            uint32_t v = 0;
            if (bits == 8) v = row[i];
            else if (bits == 16) v = uint32_t(row[2 * i]) | uint32_t(row[2 * i + 1]) << 8;
            else if (bits == 24) v = uint32_t(row[3 * i]) << 16 | uint32_t(row[3 * i + 1]) << 8 | row[3 * i + 2];
            else std::memcpy(&v, row + 4 * i, 4);
            const uint32_t mask = bits == 8 ? 0xff : bits == 16 ? 0xffff : 0xffffff;
            EXPECT_EQ(v, pixels[i] & mask) << bits << " " << i;
        }
    }
}

// Which picture a call shows: simulated only in colour mode with the switch
// on, simulation allowed and more than one end and pick (a 1 x n weave never
// is); reduced when asked for and the weave exceeds the cells, unless the
// simulation switch is on in colour mode; else cut out.
TEST(WeaveIcon, PictureModes) {
    using M = WeavePictureMode;
    struct Case {
        int colour, simulation, allow, reduce, w, h, columns, rows;
        M want;
    } cases[] = {
        {1, 1, 1, 0, 8, 8, 10, 10, M::Simulated},
        {1, 1, 1, 1, 80, 80, 10, 10, M::Simulated},
        {1, 1, 1, 0, 1, 8, 10, 10, M::CutOut},     // 1 x n
        {1, 1, 1, 0, 8, 1, 10, 10, M::CutOut},     // n x 1
        {1, 1, 0, 0, 8, 8, 10, 10, M::CutOut},     // not allowed
        {0, 1, 1, 0, 8, 8, 10, 10, M::CutOut},     // black and white
        {0, 1, 1, 1, 80, 8, 10, 10, M::Reduced},   // black and white, wider
        {1, 0, 1, 1, 8, 80, 10, 10, M::Reduced},   // colour, switch off, taller
        {1, 1, 0, 1, 80, 80, 10, 10, M::CutOut},   // switch on: not reduced in colour
        {0, 0, 0, 1, 10, 10, 10, 10, M::CutOut},   // fits
        {0, 0, 0, 0, 80, 80, 10, 10, M::CutOut},   // not asked
    };
    for (const Case &c : cases)
        EXPECT_EQ(weavePictureMode(c.colour, c.simulation, c.allow, c.reduce, c.w, c.h, c.columns, c.rows), c.want)
            << c.colour << c.simulation << c.allow << c.reduce << " " << c.w << "x" << c.h;
}

// The reduced picture keeps the weave's aspect ratio, each side at least 1
// and at most the room and 255.
TEST(WeaveIcon, ReducedSizeKeepsAspect) {
    struct Case {
        int w, h, roomW, roomH, iw, ih;
    } cases[] = {
        {64, 32, 32, 32, 32, 16}, {32, 64, 32, 32, 16, 32}, {100, 100, 40, 20, 20, 20},
        {1000, 3, 50, 50, 50, 1},  {3000, 2000, 600, 600, 255, 255}, {7, 5, 14, 14, 14, 10},
    };
    for (const Case &c : cases) {
        int iw = 0, ih = 0;
        reducedWeaveIconSize(c.w, c.h, c.roomW, c.roomH, &iw, &ih);
        EXPECT_EQ(iw, c.iw) << c.w << "x" << c.h << " in " << c.roomW << "x" << c.roomH;
        EXPECT_EQ(ih, c.ih) << c.w << "x" << c.h << " in " << c.roomW << "x" << c.roomH;
    }
    BitMatrix m;
    setRows(m, {"1100", "0000"});
    const std::vector<uint8_t> rgb = weaveBitsToRgb(m, 2, 2);
    ASSERT_EQ(rgb.size(), 12u);
    EXPECT_EQ(rgb[0], 0);      // end 0 pick 0 set
    EXPECT_EQ(rgb[3], 255);    // ends 2..3 clear
    EXPECT_EQ(rgb[6], 255);    // pick 1 clear
}

// Under Xvfb: a weave larger than its picture drawn reduced, whole, in black
// and white (first pick at the bottom) and in thread colours; a frameless
// picture reaches one pixel further each way and draws no frame.
TEST(WeaveIcon, ReducedAndFramelessPictures) {
    qtest::XvfbServer server({"-screen", "0", "640x480x24"});
    ASSERT_TRUE(server.ok());
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    // The browser cells take their pictures through Motif: an Xt display.
    XtToolkitInitialize();
    XtAppContext app = XtCreateApplicationContext();
    int argc = 0;
    XtDisplayInitialize(app, dpy, "weaveicon", "WeaveIcon", nullptr, 0, &argc, nullptr);
    fillDisplayGlobals(dpy);
    isSharedMemoryUsable(true);
    ASSERT_TRUE(createSharedImage());
    ThreadColorTable = newColorEntries(kThreadColorSlots);
    ASSERT_NE(ThreadColorTable, nullptr);
    const uint32_t warp = uint32_t(pixelOfRgb(200, 0, 0)), weft = uint32_t(pixelOfRgb(0, 0, 200)),
                   backdrop = uint32_t(pixelOfRgb(0, 255, 0));
    const uint32_t black = uint32_t(displayGlobals.blackPixel), white = uint32_t(displayGlobals.whitePixel);
    ThreadColorTable[0].pixel = warp;
    ThreadColorTable[0].screenR = 200;
    ThreadColorTable[0].screenG = ThreadColorTable[0].screenB = 0;
    ThreadColorTable[25].pixel = weft;
    ThreadColorTable[25].screenR = ThreadColorTable[25].screenG = 0;
    ThreadColorTable[25].screenB = 200;
    for (size_t i = 0; i < 64; ++i) weaveState.weftThreadColors[i] = 25;

    // 64 x 32: the first 16 picks of the first 32 ends set.
    BitMatrix m;
    ASSERT_TRUE(allocMatrix(&m, 64, 32));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) setMatrixBit(&m, x, y, 1);

    const int W = 200, H = 200;
    Pixmap pm = XCreatePixmap(dpy, displayGlobals.root, W, H, unsigned(displayGlobals.depth));
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    auto clear = [&] {
        XSetForeground(dpy, gc, backdrop);
        XFillRectangle(dpy, pm, gc, 0, 0, W, H);
    };
    // Black and white, highlight on: the icon once, centred in its square.
    clear();
    drawWeaveIcon(pm, &m, 10, 10, 16, 16, 34, 34, 0, 0, 1, 0, 1, nullptr, nullptr, 1, 0, 0, 0, 1, 0, nullptr, nullptr);
    XSync(dpy, False);
    // Find the icon's rows: black only in its left half and lower half.
    int blackTop = -1, blackBottom = -1, blackRight = -1;
    for (int y = 11; y < 44; ++y)
        for (int x = 11; x < 44; ++x)
            if (pixelAt(dpy, pm, x, y) == black) {
                if (blackTop < 0) blackTop = y;
                blackBottom = y;
                blackRight = std::max(blackRight, x);
            }
    ASSERT_GE(blackTop, 0) << "no set cells drawn";
    // The icon is sized to the whole 34 x 34 rectangle (34 x 17) and its
    // cell drawn at (11, 11) with 34 x 34: one pixel past the frame.
    int blackLeft = -1;
    for (int x = 11; x < 45 && blackLeft < 0; ++x)
        if (pixelAt(dpy, pm, x, blackBottom) == black) blackLeft = x;
    EXPECT_EQ(blackRight - blackLeft + 1, 17) << "half of a 34-end icon";
    EXPECT_EQ(pixelAt(dpy, pm, blackRight - 2, blackTop - 2), white) << "picks 16..31 above";
    EXPECT_EQ(pixelAt(dpy, pm, blackRight + 2, blackBottom), white) << "ends 32..63 right";
    EXPECT_EQ(pixelAt(dpy, pm, 10, 30), uint32_t(pixelOfRgb(128, 128, 128))) << "frame";
    EXPECT_EQ(pixelAt(dpy, pm, 43, 30), uint32_t(pixelOfRgb(128, 128, 128))) << "frame";
    EXPECT_NE(pixelAt(dpy, pm, 44, 30), backdrop) << "the icon cell reaches x + width";
    EXPECT_NE(pixelAt(dpy, pm, 30, 44), backdrop) << "the icon cell reaches y + height";
    EXPECT_EQ(pixelAt(dpy, pm, 45, 30), backdrop) << "nothing past the cell";

    // Colour mode, simulation off: the fabric icon in the thread colours.
    clear();
    weaveState.warpThreadColors.assign(65535, 0);
    drawWeaveIcon(pm, &m, 60, 10, 16, 16, 34, 34, 0, 1, 1, 0, 1, weaveState.warpThreadColors.data(),
                  weaveState.weftThreadColors.data(), 1, 0, 0, 0, 1, 0, nullptr, nullptr);
    XSync(dpy, False);
    // Reddish (the warp) and bluish (the weft) pixels, whatever the icon's
    // averaging and colour reduction made of them.
    int warpSeen = 0, weftSeen = 0;
    for (int y = 11; y < 44; ++y)
        for (int x = 61; x < 94; ++x) {
            const uint32_t p = pixelAt(dpy, pm, x, y);
            const int r = int(p >> 16 & 255), b = int(p & 255);
            warpSeen += r > 150 && b < 60;
            weftSeen += b > 150 && r < 60;
        }
    EXPECT_GT(warpSeen, 0);
    EXPECT_GT(weftSeen, 0);
    EXPECT_EQ(m.width, 64) << "the weave is given back";
    ASSERT_NE(m.bits, nullptr);
    EXPECT_EQ(getMatrixBit(&m, 0, 0), 1);

    // Frameless, 4 x 4 cut out: 120 wide at (50, 100) is drawn from x 50 on,
    // as a 122-pixel rectangle from x 49 whose outer pixels are its border.
    BitMatrix small;
    setRows(small, {"1000", "0100", "0010", "0001"});
    clear();
    drawWeaveIcon(pm, &small, 50, 100, 60, 20, 120, 40, 0, 0, 1, 0, 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr,
                  nullptr);
    XSync(dpy, False);
    EXPECT_NE(pixelAt(dpy, pm, 50, 120), backdrop) << "first column drawn";
    EXPECT_NE(pixelAt(dpy, pm, 169, 120), backdrop) << "column 119 drawn";
    EXPECT_EQ(pixelAt(dpy, pm, 49, 120), backdrop) << "no frame";
    EXPECT_EQ(pixelAt(dpy, pm, 170, 120), backdrop) << "nothing past 122";
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pm);
    releaseSharedImage();
    XtCloseDisplay(dpy);
}

// Under Xvfb: with the weave views simulating, a colour picture is drawn
// whole by the fabric renderer with the weave lent to the editor; the
// editor's weave and the drawn weave are each given back as they were.
TEST(WeaveIcon, SimulatedPictureLendsTheWeave) {
    qtest::XvfbServer server({"-screen", "0", "640x480x24"});
    ASSERT_TRUE(server.ok());
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    fillDisplayGlobals(dpy);
    isSharedMemoryUsable(true);
    ASSERT_TRUE(createSharedImage());
    if (!ThreadColorTable) ThreadColorTable = newColorEntries(kThreadColorSlots);
    BitMatrix m;
    setRows(m, {"1100", "0110", "0011", "1001"});
    setRows(weaveState.weave, {"10", "01"});
    const uint8_t *editorBits = weaveState.weave.bits;
    const uint8_t *bits = m.bits;
    const uint32_t backdrop = uint32_t(pixelOfRgb(0, 255, 0));
    Pixmap pm = XCreatePixmap(dpy, displayGlobals.root, 100, 100, unsigned(displayGlobals.depth));
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    XSetForeground(dpy, gc, backdrop);
    XFillRectangle(dpy, pm, gc, 0, 0, 100, 100);
    testSimulationSwitch = 1;
    drawWeaveIcon(pm, &m, 10, 10, 20, 20, 40, 40, 0, 1, 2, 0, 0, weaveState.warpThreadColors.data(),
                  weaveState.weftThreadColors.data(), 1, 0, 0, 0, 0, 1, nullptr, nullptr);
    testSimulationSwitch = 0;
    XSync(dpy, False);
    EXPECT_EQ(weaveState.weave.bits, editorBits);
    EXPECT_EQ(weaveState.weave.width, 2);
    EXPECT_EQ(m.bits, bits);
    EXPECT_EQ(m.width, 4);
    EXPECT_EQ(m.height, 4);
    int drawn = 0;
    for (int y = 11; y < 49; ++y)
        for (int x = 11; x < 49; ++x) drawn += pixelAt(dpy, pm, x, y) != backdrop;
    EXPECT_EQ(drawn, 38 * 38) << "the whole picture is drawn";
    EXPECT_EQ(pixelAt(dpy, pm, 10, 20), uint32_t(pixelOfRgb(128, 128, 128))) << "frame";
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pm);
    releaseSharedImage();
    XCloseDisplay(dpy);
}
