// The colour table window in the running quillo, on the widgets built from
// its resource file: opened from the Colours menu, the palette cells read
// back from the screen, a cell clicked and edited through the editor's
// fields, the RGB cube, Delete on the palette, a double click that hides a
// thread colour, the L*a*b* model, the screen picker on a window the test
// paints, and the tool tip of the thread-colour strip.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Label.h>

#include "colour/blanket.h"
#include "colour/colour_table_x.h"
#include "colour/yarns.h"
#include "jacquard/design_image.h"
#include "colour/colour_editor.h"
#include "colour/colour_match.h"
#include "colour/palette_print.h"
#include "colour/colour_tables.h"
#include "colour/colour_texts.h"
#include "colour/patterns.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportNumber = 0;
int weaveRepaints = 0;

// ---- in quillo -------------------------------------------------------------

Widget named(const char *name) { return XtNameToWidget(topLevel, name); }

using qdriver::geometryOf;

std::string fieldText(const char *name) {
    Widget w = named(name);
    if (!w) return "?";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// The cells of the visible page whose centre pixel on the screen is the
// pixel of their entry (black beyond the last one).
int matchingCells() {
    Widget w = slot(284);
    if (!w || !isWidgetViewable(w)) return -1;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XImage *image = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return -2;
    const int cw = width / paletteColumns, ch = height / paletteRows;
    int good = 0;
    for (int r = 0; r < paletteRows; ++r)
        for (int c = 0; c < paletteColumns; ++c) {
            const int i = (paletteScrollRow + r) * paletteColumns + c;
            // Below the texts: the lower right quarter of the cell.
            const unsigned long got = XGetPixel(image, c * cw + cw * 3 / 4, r * ch + ch * 3 / 4);
            const unsigned long want = i < paletteColorCount
                                           ? colorPixelOfRGB(PaletteWindowColors[i].screenR, PaletteWindowColors[i].screenG,
                                                             PaletteWindowColors[i].screenB)
                                           : colorPixelOfRGB(0, 0, 0);
            good += got == want;
        }
    XDestroyImage(image);
    return good;
}

std::string menuState(const std::string &menuName, const std::string &entryName) {
    Widget menu = named(("*" + menuName).c_str());
    Widget list = nullptr;
    if (menu) XtVaGetValues(menu, XmNsubMenuId, &list, nullptr);
    if (!list || !XtIsRealized(XtParent(list))) return "posted 0\n";
    XWindowAttributes a;
    if (!XGetWindowAttributes(XtDisplay(list), XtWindow(XtParent(list)), &a) || a.map_state != IsViewable)
        return "posted 0\n";
    Widget entry = XtNameToWidget(list, entryName.c_str());
    if (!entry || !XtIsRealized(entry)) return "posted 1\n";
    return "posted 1\nentry " + geometryOf(entry) + "\n";
}

unsigned long threadColourPixel(int colour) {
    const ColorEntry &e = ThreadColorTable[threadColorSlot(0, yarnOfColour(colour).currentStep, 0, colour)];
    return colorPixelOfRGB(e.screenR, e.screenG, e.screenB);
}

// Cells of the warp blanket whose lower right quarter shows the thread
// colour its section gives the row's pattern colour.
int matchingBlanketCells(Widget w) {
    if (!w || !isWidgetViewable(w)) return -1;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XImage *image = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return -2;
    const int header = normalXftFont->ascent + normalXftFont->descent + 4;
    const BlanketLayout l = blanketLayout(0, width, height, header);
    int good = 0;
    for (int s = 0; s < l.sections; ++s)
        for (int k = 0; k < l.rowCount; ++k) {
            const unsigned long got = XGetPixel(image, l.header + s * l.cellWidth + l.cellWidth * 3 / 4,
                                                l.header + k * l.cellHeight + l.cellHeight * 3 / 4);
            good += got == threadColourPixel(blanketThreadColour(0, s, l.rows[k]));
        }
    XDestroyImage(image);
    return good;
}

// Cells of a thread-colour strip (without colour 49's checker) that show
// their colour below the label.
int matchingStripCells(Widget w) {
    if (!w || !isWidgetViewable(w)) return -1;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XImage *image = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return -2;
    const int cw = width / 26, ch = height / 2;
    int good = 0;
    for (int c = 0; c < 49; ++c)
        good += XGetPixel(image, (c % 25) * cw + cw / 2, (c / 25) * ch + ch * 3 / 4) == threadColourPixel(c);
    XDestroyImage(image);
    return good;
}

// The yarn label read back from the screen: whether its lower left corner
// shows the current colour, and for each of the first `steps` bars at its
// right whether the bar's lower right pixel shows that step's colour.
std::string yarnLabelPixels(int steps, const char *label = "*ctYarnLabel") {
    Widget w = named(label);
    if (!w || !isWidgetViewable(w)) return "unseen";
    XSync(XtDisplay(w), False);
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XImage *image = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return "noimage";
    const ColorEntry &c = currentColorCopy;
    std::string out = std::to_string(XGetPixel(image, 1, height - 1) == colorPixelOfRGB(c.screenR, c.screenG, c.screenB));
    for (int s = 0; s < steps; ++s) {
        const ColorEntry &e = ThreadColorTable[threadColorSlot(0, s, 0, currentColorIndex)];
        out += std::to_string(XGetPixel(image, width - 2, height * (s + 1) / steps - 2) ==
                              colorPixelOfRGB(e.screenR, e.screenG, e.screenB));
    }
    XDestroyImage(image);
    return out;
}

std::string shellTitle(const char *name) {
    Widget w = named(name);
    if (!w) return "";
    char *title = nullptr;
    XtVaGetValues(XtParent(w), XmNtitle, &title, nullptr);
    return title ? title : "";
}

std::string warpLetters() {
    const PatternRecord &r = patternRecords[0];
    std::string s;
    for (int i = 0; i < r.threadCount; ++i) s += char('A' + r.sequence[size_t(i)] % 25);
    return s;
}

std::string extra;

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "table " << isWidgetViewable(slot(284)) << "\n";
    std::string empty;
    for (int n : {284, 635, 636, 637, 638, 639, 640, 641, 642, 826, 935})
        if (!slot(n)) empty += std::to_string(n) + ",";
    out << "emptyslots " << empty << "\n";
    out << "current " << currentColorKind << " " << currentColorIndex << "\n";
    out << "count " << paletteColorCount << " " << paletteColumns << "\n";
    out << "cells " << matchingCells() << "\n";
    if (currentColorKind == kPaletteColor && currentColorIndex >= 0 && currentColorIndex < paletteColorCount) {
        const ColorEntry &e = PaletteWindowColors[currentColorIndex];
        out << "entry " << int(e.screenR) << " " << int(e.screenG) << " " << int(e.screenB) << "\n";
    }
    out << "fields " << fieldText("*ctValue0") << " " << fieldText("*ctValue1") << " " << fieldText("*ctValue2") << "\n";
    std::string hidden;
    for (int i = 0; i < 50; ++i)
        if (weaveState.hiddenColorFlags[i]) hidden += std::to_string(i) + ",";
    out << "hidden " << hidden << "\n";
    out << "model " << colorModel << " " << isWidgetViewable(named("*ctLab0")) << " " << isWidgetViewable(named("*ctScale0"))
        << "\n";
    std::string cube;
    for (int i = 0; i < 5 && paletteColorCount == 125; ++i) cube += std::to_string(PaletteWindowColors[i].screenB) + ",";
    out << "cube " << cube << "\n";
    Widget tip = named("*colourTip");
    std::string tipText;
    if (tip && XtIsRealized(tip) && isWidgetViewable(named("*colourTipText"))) {
        XmString s = nullptr;
        XtVaGetValues(named("*colourTipText"), XmNlabelString, &s, nullptr);
        tipText = s ? xmStringToText(s, 1) : "";
        for (char &c : tipText)
            if (c == '\n') c = '|';
    }
    out << "tip " << tipText << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "view " << geometryOf(slot(38)) << "\n";
    out << "viewcursor " << (fabricViewCursor != 0) << "\n";
    out << "warp " << warpLetters() << "\n";
    out << "undopos " << patternUndoPosition(0) << "\n";
    out << "palette " << geometryOf(slot(284)) << "\n";
    out << "strip " << geometryOf(named("*ctStrip")) << "\n";
    for (int i = 0; i < 3; ++i) {
        const std::string n = "*ctValue" + std::to_string(i);
        out << "value" << i << " " << geometryOf(named(n.c_str())) << "\n";
    }
    out << "cubebutton " << geometryOf(named("*ctCube")) << "\n";
    out << "cubesensitive " << (named("*ctCube") && XtIsSensitive(named("*ctCube"))) << "\n";
    out << "columns " << geometryOf(named("*spin97T")) << "\n";
    out << "model_menu " << geometryOf(named("*ctModel")) << "\n";
    out << "picker " << geometryOf(named("*ctPicker")) << "\n";
    out << "blanketwindow " << windowMapped[5] << "\n";
    out << "weaverepaints " << weaveRepaints << "\n";
    out << "tablebuilds " << threadPixelTableBuilds << "\n";
    {
        std::string captions;
        for (const char *n : {"*ctNameLabel", "*ctCodeLabel"}) {
            XmString s = nullptr;
            if (named(n)) XtVaGetValues(named(n), XmNlabelString, &s, nullptr);
            captions += (s ? xmStringToText(s, 1) : std::string("?")) + ",";
        }
        out << "captions " << captions << "\n";
        const int *v = setupValues[SK_WEAVE_BACKGROUND_COLOR].i;
        out << "weavebackground " << v[0] << " " << v[1] << " " << v[2] << "\n";
        out << "swatch2 " << geometryOf(named("*ctSwatch2")) << "\n";
        out << "takedialog " << geometryOf(named("*ctTakeDialog")) << "\n";
        Widget ok = slot(56) ? XtNameToWidget(slot(56), "*OK") : nullptr;
        std::string okGeometry;
        if (ok && isWidgetViewable(slot(56))) {
            // A gadget: its place inside its parent.
            Position px = 0, py = 0, gx = 0, gy = 0;
            Dimension gw = 0, gh = 0;
            XtTranslateCoords(XtParent(ok), 0, 0, &px, &py);
            XtVaGetValues(ok, XmNx, &gx, XmNy, &gy, XmNwidth, &gw, XmNheight, &gh, nullptr);
            okGeometry = std::to_string(px + gx) + " " + std::to_string(py + gy) + " " + std::to_string(gw) + " " +
                         std::to_string(gh);
        }
        out << "dialogok " << okGeometry << "\n";
        out << "printbutton " << geometryOf(named("*ctPrint")) << "\n";
        out << "chartrows " << geometryOf(named("*printChartRows")) << "\n";
        // The L*a*b* row diagram: how many colours of the row it shows as
        // squares in their own pixels (each in three projections), and how
        // many of them sit where their values put them: a* across and L* up,
        // b* across and L* up, a* across and b* up, a hundredth of a unit
        // an eighth of the screen height / 5000 pixels (a colour counts when
        // it falls inside a panel and every such centre shows its pixel).
        int shownColours = -1, placedColours = -1;
        if (Widget a = named("*ctLabDiagramArea"); a && isWidgetViewable(a)) {
            Dimension aw = 0, ah = 0;
            XtVaGetValues(a, XmNwidth, &aw, XmNheight, &ah, nullptr);
            if (XImage *img = XGetImage(XtDisplay(a), XtWindow(a), 0, 0, aw, ah, AllPlanes, ZPixmap)) {
                shownColours = placedColours = 0;
                const int row = currentColorKind == 0 ? currentColorIndex / paletteColumns : paletteScrollRow;
                const double k = HeightOfScreen(XtScreen(a)) / 8.0 / 5000.0;
                const int pw = aw / 3, bottom = ah - 4;
                for (int i = row * paletteColumns; i < (row + 1) * paletteColumns && i < paletteColorCount; ++i) {
                    const ColorEntry &e = PaletteWindowColors[i];
                    int n = 0;
                    for (int y = 0; y < ah; ++y)
                        for (int x = 0; x < aw; ++x) n += XGetPixel(img, x, y) == e.pixel;
                    shownColours += n >= 9;
                    int L = e.L, la = e.a, lb = e.b;
                    if (!isMeasured(e)) rgbToLabValues(e.printR, e.printG, e.printB, &L, &la, &lb);
                    const int xs[3] = {pw / 2 + int(la * k), pw + pw / 2 + int(lb * k), 2 * pw + pw / 2 + int(la * k)};
                    const int ys[3] = {bottom - int(L * k), bottom - int(L * k), ah / 2 - int(lb * k)};
                    int inside = 0, own = 0;
                    for (int p = 0; p < 3; ++p) {
                        if (xs[p] < p * pw + 3 || xs[p] > p * pw + pw - 4 || ys[p] < 3 || ys[p] > ah - 4) continue;
                        ++inside;
                        own += XGetPixel(img, xs[p], ys[p]) == e.pixel;
                    }
                    placedColours += inside > 0 && own == inside;
                }
                XDestroyImage(img);
            }
        }
        out << "labdiagram " << shownColours << "\n";
        out << "labplaced " << placedColours << "\n";
        out << "labrows " << geometryOf(named("*ctLabRows")) << "\n";
        std::string page;
        for (int i = 0; i < 50 && i < paletteColorCount; ++i) {
            char hex[8];
            const ColorEntry &e = PaletteWindowColors[i];
            snprintf(hex, sizeof hex, "%02X%02X%02X", e.printR, e.printG, e.printB);
            page += std::string(hex) + ",";
        }
        out << "printcolours " << page << "\n";
    }
    out << "blanket " << geometryOf(named("*blanketWarp")) << "\n";
    out << "blanketcells " << matchingBlanketCells(named("*blanketWarp")) << "\n";
    out << "blankettitle " << shellTitle("*window05") << "\n";
    out << "fdstrip " << geometryOf(named("*fdStrip")) << "\n";
    out << "fdstripcells " << matchingStripCells(named("*fdStrip")) << "\n";
    out << "patternstripcells " << matchingStripCells(named("*patternStrip")) << "\n";
    out << "sectioncount " << geometryOf(named("*spin26T")) << "\n";
    {
        const PatternRecord &p = patternRecords[0];
        std::string on;
        for (int i = 0; i < std::max(1, p.sectionCount) && i < 25; ++i) on += p.sectionActive[i] ? '1' : '0';
        out << "sections " << p.sectionCount << " " << on << "\n";
        // Section 2's thread colours for the pattern colours in use.
        std::string map;
        for (int c = 0; c < 25; ++c)
            if (p.colorThreadCounts[c] > 0) map += char('A' + blanketThreadColour(0, 1, c) % 25);
        out << "section2 " << map << "\n";
    }
    out << extra;
    extra.clear();
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    std::istringstream in(command);
    std::string word;
    in >> word;
    if (word == "warp") {  // a warp pattern of four stripes of 20 threads
        XmTextSetString(slot(262), const_cast<char *>("20A 20B 20D 20F"));
        applyPatternCB(slot(262), const_cast<char *>("0"), nullptr);
    }
    if (word == "dialog") {  // the colour-selection dialog's colour
        int red = 0, green = 0, blue = 0;
        in >> red >> green >> blue;
        XtVaSetValues(slot(56), "redValue", red, "greenValue", green, "blueValue", blue, nullptr);
    }
    if (word == "fabricpath") {
        std::string path;
        in >> path;
        setSetupPath(SK_PATH_FABRIC, path.c_str());
    }
    if (word == "printdialog") XtManageChild(named("*window13"));
    if (word == "chartrows") {
        // The rows-per-page field read as the chart's print reads it: the
        // rows taken and what the field shows after, then the value before.
        std::string typed;
        in >> typed;
        const int before = paletteChartRows;
        XmTextFieldSetString(named("*printChartRows"), const_cast<char *>(typed.c_str()));
        if (readPaletteChartRows) readPaletteChartRows();
        extra += "chartread " + std::to_string(paletteChartRows) + " " + fieldText("*printChartRows") + "\n";
        paletteChartRows = before;
        XmTextFieldSetString(named("*printChartRows"), const_cast<char *>(std::to_string(before).c_str()));
    }
    if (word == "noprintdialog") XtUnmanageChild(named("*window13"));
    if (word == "fabricdata") {  // window 5 closed, then raised as the fabric data window
        XtUnmanageChild(named("*window05"));
        raiseShellCB(nullptr, const_cast<char *>("5"), nullptr);
    }
    if (word == "model") {
        int m = 0;
        in >> m;
        XtCallCallbacks(named(("*ctModel" + std::to_string(m)).c_str()), XmNactivateCallback, nullptr);
    }
    if (word == "table") XtCallCallbacks(named("*colourTableEntry"), XmNactivateCallback, nullptr);
    if (word == "patterns") XtCallCallbacks(named("*levelsEntry"), XmNactivateCallback, nullptr);
    if (word == "effectyarn") {  // yarn k: model 4, two entries, entry e sample s = e x 15 + s
        int k = 0;
        in >> k;
        YarnRecord &y = yarnTable[k];
        free(y.effectTable);
        y.model = 4, y.effectSamples = 15, y.effectEntries = 2;
        y.effectTable = static_cast<uint8_t *>(calloc(2, kEffectEntryBytes));
        for (int e = 0; e < 2; ++e)
            for (int v = 1; v <= 15; ++v) y.effectTable[e * 16 + v] = uint8_t(e * 15 + v);
    }
    if (word == "effectsample") {  // the first sample of yarn k's first entry
        int k = 0;
        in >> k;
        const YarnRecord &y = yarnTable[k];
        extra += "effectsample " + std::to_string(y.model) + " " +
                 std::to_string(y.effectTable && y.effectEntries > 0 ? y.effectTable[1] : -1) + "\n";
    }
    if (word == "countrepaints") {  // the weave editor up, its repaints counted
        static void (*painter)() = nullptr;
        if (!painter && weaveEditorUi.repaint) {
            painter = weaveEditorUi.repaint;
            weaveEditorUi.repaint = [] {
                ++weaveRepaints;
                painter();
            };
        }
        raiseShellCB(nullptr, const_cast<char *>("0"), nullptr);
        raiseShellCB(nullptr, const_cast<char *>("5"), nullptr);  // the blanket window on top again
    }
    if (word == "yarndiameter") {  // yarn k's diameter d
        int k = 0;
        double d = 0;
        in >> k >> d;
        yarnTable[k].diameter = float(d);
    }
    if (word == "design") {  // a loaded design of three colours: red, green, blue; 0 transparent
        designImage.pixels.assign(4, 0);
        designImage.width = designImage.height = 2;
        designImage.imageType = 1;
        designImage.designColorCount = 3;
        designImage.transparentIndex = 0;
        const int rgb[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        for (int i = 0; i < 3; ++i) {
            ColorEntry &e = DesignPalette[i];
            e.screenR = e.printR = uint8_t(rgb[i][0]), e.screenG = e.printG = uint8_t(rgb[i][1]);
            e.screenB = e.printB = uint8_t(rgb[i][2]);
        }
        setColorPixels(DesignPalette, 3);
        doColorListCB(nullptr, const_cast<char *>("20"), nullptr);
    }
    if (word == "designpress") {  // designpress KIND INDEX BUTTON CELL: from that current colour, a press on a cell
        int kind = 0, index = 0, button = 1, cell = 0;
        in >> kind >> index >> button >> cell;
        currentColorKind = kind, currentColorIndex = index;
        Widget w = named("*ctDesignPalette");
        Dimension height = 0;
        XtVaGetValues(w, XmNheight, &height, nullptr);
        XEvent e{};
        e.xbutton.type = ButtonPress;
        e.xbutton.display = XtDisplay(w);
        e.xbutton.window = XtWindow(w);
        e.xbutton.button = unsigned(button);
        e.xbutton.x = cell * 48 + 24;
        e.xbutton.y = height * 3 / 4;
        e.xbutton.same_screen = True;
        XtDispatchEvent(&e);
        std::string d;
        for (int i = 0; i < 3; ++i)
            d += std::to_string(DesignPalette[i].screenR) + "," + std::to_string(DesignPalette[i].screenG) + "," +
                 std::to_string(DesignPalette[i].screenB) + ";";
        extra += "designcolours " + d + "\n";
        extra += "transparent " + std::to_string(designImage.transparentIndex) + "\n";
        const ColorEntry &p0 = PaletteWindowColors[0];
        extra += "palette0 " + std::to_string(p0.screenR) + "," + std::to_string(p0.screenG) + "," +
                 std::to_string(p0.screenB) + "\n";
    }
    if (word == "keymove") {  // keymove KIND INDEX: from that current colour, one step right on the palette
        int kind = 0, index = 0;
        in >> kind >> index;
        currentColorKind = kind, currentColorIndex = index;
        selectCurrentColor(slot(284), 1, 0);
    }
    if (word == "pickcursor") {  // the cursor the server shows under the pointer
        Display *dpy = XtDisplay(topLevel);
        XSync(dpy, False);
        const ColorEntry &e = currentColorCopy;
        const unsigned long fg = 0xff000000ul | unsigned(e.screenR) << 16 | unsigned(e.screenG) << 8 | e.screenB;
        const unsigned long bg = greyValueOfRGB(e.screenR, e.screenG, e.screenB) >= 128 ? 0xff000000ul : 0xfffffffful;
        if (XFixesCursorImage *c = XFixesGetCursorImage(dpy)) {
            int fgCount = 0, bgCount = 0, other = 0;
            for (int i = 0; i < c->width * c->height; ++i) {
                const unsigned long p = c->pixels[i] & 0xfffffffful;
                if ((p >> 24) == 0) continue;
                fgCount += p == fg;
                bgCount += p == bg;
                other += p != fg && p != bg;
            }
            extra += "pickcursor " + std::to_string(c->width) + "x" + std::to_string(c->height) + " hot " +
                     std::to_string(c->xhot) + "," + std::to_string(c->yhot) + " fg " + std::to_string(fgCount) +
                     " bg " + std::to_string(bgCount) + " other " + std::to_string(other) + "\n";
            XFree(c);
        }
    }
    if (word == "yarnlabel") {
        extra += "yarnlabel " + yarnLabelPixels(0) + "\n";
        extra += "yarnwindowlabel " + yarnLabelPixels(0, "*yarnLabel") + "\n";
    }
    if (word == "steplabel") {  // thread colour F current, its yarn of two steps: red 1 part, blue 3 parts
        YarnRecord &y = yarnTable[5];
        y.model = 0, y.colorSteps = 2, y.currentStep = 0, y.stepQuantities[0] = 1, y.stepQuantities[1] = 3;
        const int rgb[2][3] = {{255, 0, 0}, {0, 0, 255}};
        for (int k = 0; k < 2; ++k) {
            ColorEntry &e = ThreadColorTable[threadColorSlot(0, k, 0, 5)];
            e.screenR = e.printR = uint8_t(rgb[k][0]), e.screenG = e.printG = uint8_t(rgb[k][1]);
            e.screenB = e.printB = uint8_t(rgb[k][2]);
        }
        currentColorKind = kThreadColor, currentColorIndex = 5;
        refreshColorDialog();
        buildYarnLabelText();
        extra += "steplabel " + yarnLabelPixels(2) + "\n";
        extra += "yarnwindowstep " + yarnLabelPixels(2, "*yarnLabel") + "\n";
    }
    if (word == "mix") {  // thread colour F current, its yarn of two steps with quantities q0 q1: Mix steps
        int q0 = 0, q1 = 0, steps = 2;
        in >> steps >> q0 >> q1;
        currentColorKind = kThreadColor, currentColorIndex = 5;
        YarnRecord &y = yarnTable[5];
        y.model = 0, y.colorSteps = uint8_t(steps), y.stepQuantities[0] = uint8_t(q0), y.stepQuantities[1] = uint8_t(q1);
        const int before = beepCount;
        fixYarnColorCB(nullptr, const_cast<char *>("0"), nullptr);
        extra += "mixed " + std::to_string(beepCount - before) + " " + std::to_string(y.colorSteps) + "\n";
    }
    if (word == "newon") XtCallCallbacks(named("*ctNewOn"), XmNactivateCallback, nullptr);
    if (word == "newoff") XtCallCallbacks(named("*ctNewOff"), XmNactivateCallback, nullptr);
    if (word == "resize") XtCallCallbacks(named("*spin96T"), XmNactivateCallback, nullptr);
    if (word == "palettecolours") {  // how many palette colours are the background's, and a sum of all
        const ColorEntry &bg = ThreadColorTable[kBackgroundSlot];
        int same = 0;
        long sum = 0;
        for (int i = 0; i < paletteColorCount; ++i) {
            const ColorEntry &e = PaletteWindowColors[i];
            same += e.screenR == bg.screenR && e.screenG == bg.screenG && e.screenB == bg.screenB;
            sum += (i + 1) * (e.screenR * 65536L + e.screenG * 256L + e.screenB);
        }
        extra += "background " + std::to_string(same) + "\n";
        extra += "palettesum " + std::to_string(sum) + "\n";
        extra += "tabletitle " + shellTitle("*colourTable") + "\n";
    }
    if (word == "mirror") XtCallCallbacks(named("*patternWarpMirror1"), XmNactivateCallback, nullptr);
    if (word == "shortwarp") {  // a warp of six threads, without its mirror
        XmTextSetString(slot(262), const_cast<char *>("2A 2B 2D"));
        patternRecords[0].mirrorMode = -1;
        applyPatternCB(nullptr, const_cast<char *>("0"), nullptr);
    }
    if (word == "away") {  // the colour table beside the fabric view
        Widget shell = XtParent(named("*colourTable"));
        XtVaSetValues(shell, XmNx, 620, XmNy, 0, nullptr);
    }
    if (word == "painted") {  // view pixels x1..x2: every warp thread under them has colour k
        int x1 = 0, x2 = 0, k = 0;
        in >> x1 >> x2 >> k;
        const PatternRecord &r = patternRecords[0];
        bool all = r.threadCount > 0;
        for (int x = x1; x <= x2 && all; ++x)
            all = r.sequence[size_t(threadAtViewPixel(x, 0) % r.threadCount)] == k;
        extra += "paintok " + std::to_string(all) + "\n";
        std::string threads;
        for (int x = x1; x <= x2; x += 10) threads += std::to_string(threadAtViewPixel(x, 0)) + ",";
        extra += "paintthreads " + threads + "\n";
    }
    if (word == "menu") {
        std::string menu, entry;
        in >> menu >> entry;
        extra += menuState(menu, entry);
    }
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

// ---- in the test -----------------------------------------------------------

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;
using qdriver::screenshot;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }
template <typename Pred>
Report waitFor(Pred done) {
    return qdriver::waitFor(workDir, done);
}

using qdriver::Box;
using qdriver::box;

void clickAt(int x, int y, int times = 1) {
    xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "--repeat", std::to_string(times),
             "--delay", "150", "1"});
}

// A palette cell's centre on the screen (10 columns of 50 x 50 at start).
void clickCell(const Report &r, int k, int columns) {
    const Box p = box(r.at("palette"));
    const int cw = p.w / columns, ch = p.h / 5;
    clickAt(p.x + (k % columns) * cw + cw / 2, p.y + (k / columns) * ch + ch * 3 / 4);
}

void typeInto(const std::string &geometry, const std::string &text) {
    clickOn(geometry);
    keys({"End"});
    for (int i = 0; i < 8; ++i) keys({"BackSpace"});
    xdotool({"type", "--delay", "40", text});
}

// Presses on an option menu, holds past the multi-click time once its list
// is up, and releases on the entry.
Report chooseFromMenu(const std::string &menu, const std::string &geometryKey, const std::string &entry,
                      const std::function<bool(Report &)> &done) {
    Report r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        r = ask();
        const Box b = box(r[geometryKey]);
        xdotool({"mousemove", "--sync", std::to_string(b.x + b.w / 2), std::to_string(b.y + b.h / 2), "mousedown", "1"});
        std::this_thread::sleep_for(1200ms);
        for (int i = 0; i < 80; ++i) {
            r = ask("menu " + menu + " " + entry);
            if (!r["entry"].empty()) break;
            std::this_thread::sleep_for(100ms);
        }
        const Box e = r["entry"].empty() ? Box{} : box(r["entry"]);
        xdotool({"mousemove", "--sync", std::to_string(e.x + e.w / 2), std::to_string(e.y + e.h / 2)});
        xdotool({"mouseup", "1"});
        r = qdriver::waitFor(workDir, done);
        if (done(r)) return r;
    }
    return r;
}

// A window of one colour that the test paints, at (x, y).
Window paintWindow(Display *dpy, int x, int y, unsigned long pixel) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = pixel;
    Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, 60, 60, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy, w);
    XSync(dpy, False);
    return w;
}

}  // namespace

TEST(ColourTableGui, TheUsersPathThroughThePaletteAndTheEditor) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    EXPECT_EQ(r["table"], "0");
    EXPECT_EQ(r["emptyslots"], "");

    // Colours > Colour table... (the fourth menu, its first entry).
    clickOn(r["main"]);
    keys({"F10", "Right", "Right", "Right", "Down", "Return"});
    r = waitFor([](Report &x) { return x["table"] == "1" && x["cells"] == "50"; });
    ASSERT_EQ(r["table"], "1");
    EXPECT_EQ(r["count"], "50 10");
    EXPECT_EQ(r["cells"], "50");  // every cell shows its entry's pixel
    screenshot("quillo_colour_table.png");

    // The design-image palette: button 3 assigns the current palette colour
    // to a design colour; an exchange with the transparent colour carries
    // the transparent index along.
    ask("design");
    r = ask("designpress 0 0 3 1");
    EXPECT_EQ(r["current"], "3 1");
    EXPECT_EQ(r["designcolours"], "255,0,0;" + r["palette0"] + ";0,0,255;");
    r = ask("designpress 3 0 2 2");
    EXPECT_EQ(r["designcolours"].substr(0, 8), "0,0,255;") << r["designcolours"];
    EXPECT_EQ(r["transparent"], "2");
    // A keyboard move on the palette starts from the current index of any kind.
    r = ask("keymove 1 7");
    EXPECT_EQ(r["current"], "0 8");

    // A click on cell 7: it is current and the fields show its RGB.
    clickCell(r, 7, 10);
    r = waitFor([](Report &x) { return x["current"] == "0 7"; });
    EXPECT_EQ(r["current"], "0 7");
    EXPECT_EQ(r["fields"], r["entry"]);

    // 200 100 50 and Enter: the cell repaints in that colour.
    typeInto(r["value0"], "200");
    typeInto(r["value1"], "100");
    typeInto(r["value2"], "50");
    keys({"Return"});
    r = waitFor([](Report &x) { return x["entry"] == "200 100 50"; });
    EXPECT_EQ(r["entry"], "200 100 50");
    EXPECT_EQ(r["cells"], "50");
    // The yarn label beside the editor is painted in the current colour; a
    // yarn of two colours adds one bar per step at its right.
    // The yarn window's label shows a thread colour only.
    r = ask("yarnlabel");
    EXPECT_EQ(r["yarnlabel"], "1");
    EXPECT_EQ(r["yarnwindowlabel"], "0");
    r = ask("steplabel");
    EXPECT_EQ(r["steplabel"], "111");
    EXPECT_EQ(r["yarnwindowstep"], "111");
    screenshot("quillo_colour_yarn_label.png");
    clickCell(r, 7, 10);
    r = waitFor([](Report &x) { return x["current"] == "0 7"; });

    // Five columns, then the RGB cube: 125 colours, the cells show the cube.
    typeInto(r["columns"], "5");
    keys({"Return"});
    r = waitFor([](Report &x) { return x["count"] == "50 5"; });
    EXPECT_EQ(r["count"], "50 5");
    EXPECT_EQ(r["cubesensitive"], "1");
    clickOn(r["cubebutton"]);
    r = waitFor([](Report &x) { return x["count"] == "125 5"; });
    EXPECT_EQ(r["count"], "125 5");
    EXPECT_EQ(r["cube"], "0,64,128,191,255,");
    EXPECT_EQ(r["cells"], "25");
    screenshot("quillo_colour_cube.png");

    // Delete with the palette focused removes the current colour.
    clickCell(r, 3, 5);
    r = waitFor([](Report &x) { return x["current"] == "0 3"; });
    keys({"Delete"});
    r = waitFor([](Report &x) { return x["count"] == "124 5"; });
    EXPECT_EQ(r["count"], "124 5");
    EXPECT_EQ(r["current"], "0 3");
    // The arrows move the current colour over the palette.
    keys({"Right"});
    r = waitFor([](Report &x) { return x["current"] == "0 4"; });
    EXPECT_EQ(r["current"], "0 4");
    keys({"Down"});
    r = waitFor([](Report &x) { return x["current"] == "0 9"; });
    EXPECT_EQ(r["current"], "0 9");
    EXPECT_EQ(r["viewcursor"], "0");

    // A double click on thread colour C crosses it out.
    {
        const Box s = box(r["strip"]);
        const int cw = s.w / 26;
        clickAt(s.x + 2 * cw + cw / 3, s.y + s.h / 4, 2);
    }
    r = waitFor([](Report &x) { return x["hidden"] == "2,"; });
    EXPECT_EQ(r["hidden"], "2,");

    // Resting over thread colour E shows its tip.
    {
        const Box s = box(r["strip"]);
        const int cw = s.w / 26;
        xdotool({"mousemove", "--sync", std::to_string(s.x + 4 * cw + cw / 3), std::to_string(s.y + s.h / 4)});
        xdotool({"mousemove", "--sync", std::to_string(s.x + 4 * cw + cw / 3 + 1), std::to_string(s.y + s.h / 4)});
    }
    std::this_thread::sleep_for(2500ms);
    r = waitFor([](Report &x) { return !x["tip"].empty(); });
    EXPECT_EQ(r["tip"].substr(0, 2), "E:");
    screenshot("quillo_colour_tip.png");
    // The background column has its own tip.
    {
        const Box s = box(r["strip"]);
        const int cw = s.w / 26;
        xdotool({"mousemove", "--sync", std::to_string(s.x + 25 * cw + cw / 3), std::to_string(s.y + s.h / 4)});
        xdotool({"mousemove", "--sync", std::to_string(s.x + 25 * cw + cw / 3 + 1), std::to_string(s.y + s.h / 4)});
    }
    std::this_thread::sleep_for(2500ms);
    r = waitFor([](Report &x) { return x["tip"] == "Background"; });
    EXPECT_EQ(r["tip"], "Background");

    // L*a*b*: the L*a*b* scales replace the RGB scales.
    r = chooseFromMenu("ctModel", "model_menu", "ctModel2", [](Report &x) { return x["model"] == "2 1 0"; });
    EXPECT_EQ(r["model"], "2 1 0");
    screenshot("quillo_colour_lab.png");

    // Painting thread colour E on the fabric view: a drag recolours the
    // threads under it; Shift with button 1 inserts, with button 3 deletes
    // (with the mirror, the counterpart too).
    ask("warp");
    ask("away");
    r = waitFor([](Report &x) { return x["warp"].size() == 80; });
    ASSERT_EQ(r["warp"].size(), 80u);
    {
        const Box s = box(r["strip"]);
        const int cw = s.w / 26;
        clickAt(s.x + 4 * cw + cw / 3, s.y + s.h / 4);
    }
    r = waitFor([](Report &x) { return x["current"] == "1 4"; });
    ASSERT_EQ(r["current"], "1 4");
    // A thread colour with threads is current: the view shows the picking
    // cursor of the warp, a bar pointing up with its tip as hot spot, in the
    // current colour over black or white by its grey value (100 pixels of
    // the bar, 32 of its edge).
    EXPECT_EQ(r["viewcursor"], "1");
    {
        const Box v = box(r["view"]);
        xdotool({"mousemove", "--sync", std::to_string(v.x + v.w / 2), std::to_string(v.y + v.h / 2)});
        r = ask("pickcursor");
        EXPECT_EQ(r["pickcursor"], "16x16 hot 7,0 fg 100 bg 32 other 0");
    }
    // The RGB cube is for a palette colour only.
    EXPECT_EQ(r["cubesensitive"], "0");
    const Box v = box(r["view"]);
    const int vy = v.y + v.h / 2;
    // E's yarn is twice as thick as the others: the painted threads take
    // new positions.
    r = ask("yarndiameter 4 " + std::to_string(2 * yarnTable[0].diameter));
    const int buildsBefore = std::stoi(r["tablebuilds"]);
    xdotool({"mousemove", "--sync", std::to_string(v.x + 20), std::to_string(vy), "mousedown", "1"});
    for (int x = 30; x <= 80; x += 10) xdotool({"mousemove", "--sync", std::to_string(v.x + x), std::to_string(vy)});
    xdotool({"mouseup", "1"});
    r = waitFor([](Report &x) { return x["warp"].find('E') != std::string::npos; });
    EXPECT_GT(std::stoi(r["tablebuilds"]), buildsBefore);
    r = ask("painted 20 80 4");
    EXPECT_EQ(r["paintok"], "1") << r["warp"] << " " << r["paintthreads"];
    screenshot("quillo_colour_painted.png");
    const std::string paintedWarp = r["warp"];
    xdotool({"mousemove", "--sync", std::to_string(v.x + 200), std::to_string(vy), "keydown", "shift", "click", "1",
             "keyup", "shift"});
    r = waitFor([](Report &x) { return x["warp"].size() == 81; });
    EXPECT_EQ(r["warp"].size(), 81u);
    xdotool({"keydown", "shift", "click", "3", "keyup", "shift"});
    r = waitFor([](Report &x) { return x["warp"].size() == 80; });
    EXPECT_EQ(r["warp"], paintedWarp);
    ask("mirror");
    r = waitFor([](Report &x) { return x["warp"].size() == 160; });
    ASSERT_EQ(r["warp"].size(), 160u);
    xdotool({"mousemove", "--sync", std::to_string(v.x + 200), std::to_string(vy), "keydown", "shift", "click", "3",
             "keyup", "shift"});
    r = waitFor([](Report &x) { return x["warp"].size() == 158; });
    EXPECT_EQ(r["warp"].size(), 158u);
    {
        const std::string w = r["warp"];
        EXPECT_EQ(w, std::string(w.rbegin(), w.rend()));  // still its own mirror image
    }
    // A drag over a short warp: each thread painted goes into the pattern,
    // and the whole drag is one undo step.
    ask("shortwarp");
    r = waitFor([](Report &x) { return x["warp"] == "AABBDD"; });
    ASSERT_EQ(r["warp"], "AABBDD");
    {
        const int before = std::stoi(r["undopos"]);
        xdotool({"mousemove", "--sync", std::to_string(v.x + 20), std::to_string(vy), "mousedown", "1"});
        for (int x = 30; x <= 120; x += 10) xdotool({"mousemove", "--sync", std::to_string(v.x + x), std::to_string(vy)});
        xdotool({"mouseup", "1"});
        r = waitFor([before](Report &x) { return x["undopos"] != std::to_string(before); });
        EXPECT_NE(r["warp"], "AABBDD");
        EXPECT_EQ(r["undopos"], std::to_string(before + 1)) << r["warp"];
    }

    // The picker takes the colour of a window the test paints.
    Display *dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    clickCell(r, 0, 5);
    r = waitFor([](Report &x) { return x["current"] == "0 0"; });
    const Window painted = paintWindow(dpy, 1100, 900, (10ul << 16) | (200ul << 8) | 30ul);
    clickOn(r["picker"]);
    std::this_thread::sleep_for(300ms);
    clickAt(1130, 930);
    r = waitFor([](Report &x) { return x["entry"] == "10 200 30"; });
    EXPECT_EQ(r["entry"], "10 200 30");
    // At the screen's corner the 3 x 3 block stays on the screen.
    XMoveWindow(dpy, painted, 1220, 964);
    XSync(dpy, False);
    clickCell(r, 1, 5);
    r = waitFor([](Report &x) { return x["current"] == "0 1"; });
    clickOn(r["picker"]);
    std::this_thread::sleep_for(300ms);
    clickAt(1279, 1023);
    r = waitFor([](Report &x) { return x["entry"] == "10 200 30"; });
    EXPECT_EQ(r["entry"], "10 200 30");
    XDestroyWindow(dpy, painted);
    XCloseDisplay(dpy);

    // The captions follow the message file: "Name" beside the name, "Code"
    // beside the code.
    EXPECT_EQ(r["captions"], "Name,Code,");
    // The colour-selection dialog: its colour into the current colour, and
    // the weave background sample's setting through the dialog's OK.
    ask("dialog 12 34 56");
    clickOn(r["takedialog"]);
    r = waitFor([](Report &x) { return x["entry"] == "12 34 56"; });
    EXPECT_EQ(r["entry"], "12 34 56");
    clickOn(r["swatch2"]);
    r = waitFor([](Report &x) { return !x["dialogok"].empty(); });
    ASSERT_FALSE(r["dialogok"].empty());
    ask("dialog 90 80 70");
    clickOn(r["dialogok"]);
    r = waitFor([](Report &x) { return x["weavebackground"] == "90 80 70"; });
    EXPECT_EQ(r["weavebackground"], "90 80 70");
    screenshot("quillo_colour_settings.png");

    // New-palette mode: switching it on only names the window; the next
    // resize makes every colour the background colour.
    r = ask("palettecolours");
    const std::string before = r["palettesum"];
    ask("newon");
    r = ask("palettecolours");
    EXPECT_EQ(r["palettesum"], before);
    EXPECT_EQ(r["count"], "124 5");
    const std::string newTitle = r["tabletitle"];
    ask("resize");
    r = ask("palettecolours");
    EXPECT_EQ(r["count"], "124 5");
    EXPECT_EQ(r["background"], "124");
    EXPECT_EQ(r["tabletitle"], newTitle);
    screenshot("quillo_colour_new_palette.png");
    ask("newoff");
    r = ask("palettecolours");
    EXPECT_NE(r["tabletitle"], newTitle);

    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "quillo ended";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(ColourTableGui, ColourBlanketsInTheirWindow) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    // Printing goes to a PNG file on the desktop (the palette chart at the end).
    ASSERT_EQ(mkdir(home.file("Desktop").c_str(), 0700), 0);
    qtest::writeFile(home.file(".velmor"),
                     "#PRINTER_TYPE=PNG\n#PRINT_MODE=1\n#PRINTER_XDPI=100000\n#PRINTER_YDPI=100000\n"
                     "#PRINT_TO_FILE=1\n#PRINT_FILE_DST=1\n#PRINT_TITLE=0\n#PRINT_LABEL_COLOR=0\n#END\n");
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    r = ask("warp");
    EXPECT_EQ(r["sections"], "1 1");

    // Colours > Colour blanket... (the third entry).
    clickOn(r["main"]);
    keys({"F10", "Right", "Right", "Right", "Down", "Down", "Down", "Return"});
    r = waitFor([](Report &x) { return x["blanketwindow"] == "1" && x["blanketcells"] == "4"; });
    ASSERT_EQ(r["blanketwindow"], "1");
    EXPECT_EQ(r["blanketcells"], "4");  // one section, colours A B D F
    EXPECT_EQ(r["fdstripcells"], "49");
    EXPECT_EQ(r["blankettitle"], "Blanket (176,176)");

    // Three warp sections: three columns, the title follows.
    typeInto(r["sectioncount"], "3");
    keys({"Return"});
    r = waitFor([](Report &x) { return x["sections"].substr(0, 2) == "3 " && x["blanketcells"] == "12"; });
    EXPECT_EQ(r["sections"], "3 100");
    EXPECT_EQ(r["blanketcells"], "12");
    EXPECT_EQ(r["blankettitle"], "Blanket (528,176)");
    // Raised as the fabric data window (Ctrl+I), its blankets drawn: the
    // title follows the sections there too.
    ask("fabricdata");
    r = waitFor([](Report &x) { return x["blanketwindow"] == "1" && x["blankettitle"] == "Blanket (528,176)"; });
    EXPECT_EQ(r["blankettitle"], "Blanket (528,176)");

    const Box b = box(r["blanket"]);
    const int header = 4 + 15;  // about one text line; presses aim well inside
    const int cw = (b.w - header) / 3, ch = (b.h - header) / 4;
    auto cell = [&](int section, int row, int button) {
        xdotool({"mousemove", "--sync", std::to_string(b.x + header + 4 + section * cw + cw / 2),
                 std::to_string(b.y + header + 4 + row * ch + ch / 2), "click", std::to_string(button)});
    };
    // A press on section 2's header switches it on.
    xdotool({"mousemove", "--sync", std::to_string(b.x + header + 4 + cw + cw / 2), std::to_string(b.y + header / 2),
             "click", "1"});
    r = waitFor([](Report &x) { return x["sections"] == "3 110"; });
    EXPECT_EQ(r["sections"], "3 110");

    // A press on the strip makes thread colour H current; button 3 on
    // section 2's row B maps B to H there.
    {
        const Box s = box(r["fdstrip"]);
        const int scw = s.w / 26;
        clickAt(s.x + 7 * scw + scw / 2, s.y + s.h / 4);
    }
    r = waitFor([](Report &x) { return x["current"] == "1 7"; });
    ASSERT_EQ(r["current"], "1 7");
    const std::string before = r["section2"];
    cell(1, 1, 3);
    r = waitFor([&](Report &x) { return x["section2"] != before; });
    EXPECT_EQ(r["section2"].substr(1, 1), "H");
    EXPECT_EQ(r["blanketcells"], "12");  // the cell repainted in H
    // A press on section 1's row D makes D current.
    cell(0, 2, 1);
    r = waitFor([](Report &x) { return x["current"] == "1 3"; });
    EXPECT_EQ(r["current"], "1 3");
    screenshot("quillo_colour_blanket.png");

    // Button 2 on weft colour a of this window's strip exchanges D and a,
    // yarns included: D's effect yarn, now a weft yarn, is turned for the
    // weft (its entries reversed and mirrored across).
    ask("effectyarn 3");
    {
        const Box s = box(r["fdstrip"]);
        const int scw = s.w / 26;
        xdotool({"mousemove", "--sync", std::to_string(s.x + scw / 2), std::to_string(s.y + s.h * 3 / 4), "click", "2"});
    }
    r = waitFor([](Report &x) { return x["current"] == "1 25"; });
    EXPECT_EQ(r["current"], "1 25");
    r = ask("effectsample 25");
    EXPECT_EQ(r["effectsample"], "4 30");

    // A double click on warp colour B, which the warp uses, hides it and
    // repaints the weave editor, which crosses its threads out.
    ask("countrepaints");
    std::this_thread::sleep_for(1000ms);
    r = ask();
    const int repaintsBefore = std::stoi(r["weaverepaints"]);
    const Box strip = box(r["fdstrip"]);
    const int scw = strip.w / 26;
    clickAt(strip.x + scw + scw / 3, strip.y + strip.h / 4, 2);
    r = waitFor([](Report &x) { return x["hidden"] == "1,"; });
    if (r["hidden"].empty()) {
        // On a loaded machine the two presses can reach the program more
        // than the program's two seconds apart: press twice again.
        clickAt(strip.x + scw + scw / 3, strip.y + strip.h / 4, 2);
        r = waitFor([](Report &x) { return x["hidden"] == "1,"; });
    }
    EXPECT_EQ(r["hidden"], "1,");
    EXPECT_GT(std::stoi(r["weaverepaints"]), repaintsBefore);

    // Mix steps: quantities all 0 do nothing, without the bell; one colour
    // rings it; 1 and 3 mix the two steps into one.
    r = ask("mix 2 0 0");
    EXPECT_EQ(r["mixed"], "0 2");
    r = ask("mix 1 1 3");
    EXPECT_EQ(r["mixed"], "1 1");
    r = ask("mix 2 1 3");
    EXPECT_EQ(r["mixed"], "0 1");

    // The pattern editor (Colours > Colour patterns...) shows the strip too.
    ask("patterns");
    r = waitFor([](Report &x) { return x["patternstripcells"] == "49"; });
    screenshot("quillo_colour_pattern_strip.png");
    EXPECT_EQ(r["patternstripcells"], "49");

    // The L*a*b* row diagram: its toggle opens its window; it shows the
    // row's colours while the editor shows L*a*b*, nothing in RGB.
    ask("table");
    r = waitFor([](Report &x) { return x["table"] == "1" && x["labrows"] != "0 0 0 0"; });
    r = ask("model 2");  // (the row loses its link toggle: the geometry after it)
    clickOn(r["labrows"]);
    r = waitFor([](Report &x) { return std::atoi(x["labdiagram"].c_str()) >= 5; });
    EXPECT_GE(std::atoi(r["labdiagram"].c_str()), 5) << r["labdiagram"];
    EXPECT_GE(std::atoi(r["labplaced"].c_str()), 5) << r["labplaced"] << " of " << r["labdiagram"];
    screenshot("quillo_lab_row_diagram.png");
    r = ask("model 0");
    r = waitFor([](Report &x) { return x["labdiagram"] == "0"; });
    EXPECT_EQ(r["labdiagram"], "0");

    // The colour table's Print button prints the visible page as a chart:
    // 10 columns, and the rows per page typed into the print dialog (3 of
    // the 5 shown), each field in its colour's print triple. The file is
    // named after the fabric with a word for the colour list, so that it
    // never replaces the fabric's own page.
    // (Colours > Colour table... as the first walk takes it; the other
    // windows cover the main window here.)
    ask("fabricpath " + home.file("chart"));
    ask("printdialog");
    r = waitFor([](Report &x) { return x["chartrows"] != "0 0 0 0"; });
    // The field takes 1 to 99 rows; anything else rings the bell and the
    // field shows the rows kept.
    const struct {
        const char *typed, *read;
    } rowCases[] = {{"0", "5 5"}, {"1", "1 1"}, {"99", "99 99"}, {"100", "5 5"}, {"7x", "5 5"}};
    for (const auto &c : rowCases) {
        Report rows = ask(std::string("chartrows ") + c.typed);
        EXPECT_EQ(rows["chartread"], c.read) << c.typed;
    }
    clickOn(r["chartrows"]);
    keys({"End", "BackSpace", "BackSpace", "BackSpace"});
    xdotool({"type", "--delay", "40", "3"});
    ask("noprintdialog");
    ask("table");
    r = waitFor([](Report &x) { return x["table"] == "1" && x["printbutton"] != "0 0 0 0"; });
    clickOn(r["printbutton"]);
    const std::string chart = home.file("Desktop/chart_colours.png");
    for (int i = 0; i < 100 && access(chart.c_str(), R_OK) != 0; ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(500ms);
    if (qtest::haveTool("convert")) {
        std::string out;
        qtest::run({"convert", chart, "-sample", "10x3!", "-depth", "8", "txt:-"}, &out);
        std::string fields;
        for (size_t at = out.find('#', out.find('\n')); at != std::string::npos; at = out.find('#', at + 1))
            fields += out.substr(at + 1, 6) + ",";
        r = ask();
        const std::string colours = r["printcolours"];
        size_t cut = 0;
        for (int i = 0; i < 30 && cut != std::string::npos; ++i) cut = colours.find(',', cut) + 1;
        EXPECT_EQ(fields, colours.substr(0, cut));
    }

    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "quillo ended";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
