// The variants window in the running quillo: key v on a fabric with three
// colourways, the table's cells read back from the screen, a click that makes
// a colourway current (the fabric view repaints in its colours), Shift+button
// 1 that swaps two colourways, the search by name and Delete on the table.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"

#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

#include <X11/Xutil.h>
#include <Xm/DrawingA.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include "colour/colour_table_x.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/variants_x.h"
#include "colour/weft_blanket_build.h"
#include "colour/weft_blanket_x.h"
#include "colour/yarns.h"
#include "fabric/weft_blanket.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "weave_editor/weave_state.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "shell/services_calls.h"
#include "shell/spinentries.h"
#include "grid/grid.h"
#include <Xbae/Matrix.h>
#include <Xm/ToggleB.h>

using namespace std::chrono_literals;

extern uint8_t fabricModified;
void setFabricModified(int flag);

namespace {

std::string workDir;
int reportNumber = 0;

// Colourway i paints weft colour a (the fabric's weft) in kWays[i].
constexpr int kWays[3][3] = {{200, 30, 40}, {20, 180, 60}, {40, 50, 210}};
const char *const kNames[3] = {"red way", "green way", "blue way"};

Widget named(const char *name) { return XtNameToWidget(topLevel, name); }

unsigned long pixelOfRgb(const int *c) { return colorPixelOfRGB(c[0], c[1], c[2]); }

// Cells whose lower right quarter shows step 0 of their colourway's colour,
// in the table of slot 911 or in the second table (917).
int matchingCells(int area = 911) {
    Widget w = slot(area);
    if (!w || !isWidgetViewable(w) || variantTable.empty()) return -1;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    {
        // Read only when the whole area is on the screen.
        Position x = 0, y = 0;
        XtTranslateCoords(w, 0, 0, &x, &y);
        Screen *s = XtScreen(w);
        if (x < 0 || y < 0 || x + width > WidthOfScreen(s) || y + height > HeightOfScreen(s)) return -3;
    }
    XImage *image = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return -2;
    const int f = normalXftFont->ascent + normalXftFont->descent + 4;
    const std::vector<int> rows = variantRowColours();
    const int n = int(variantTable.size());
    const int cw = (width - f) / n, rh = rows.empty() ? 1 : (height - f) / int(rows.size());
    int good = 0;
    for (int i = 0; i < n; ++i)
        for (size_t r = 0; r < rows.size(); ++r) {
            const ColorEntry &e = variantTable[size_t(i)]->colors[rows[r]];
            good += XGetPixel(image, f + i * cw + cw * 7 / 8, f + int(r) * rh + rh * 7 / 8) ==
                    colorPixelOfRGB(e.screenR, e.screenG, e.screenB);
        }
    XDestroyImage(image);
    return good;
}

// Pixels of the fabric view with colourway i's weft colour, for each i.
std::string viewColours() {
    Widget w = slot(38);
    if (!w || !isWidgetViewable(w)) return "";
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XImage *image = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return "";
    int counts[3] = {};
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const unsigned long p = XGetPixel(image, x, y);
            for (int i = 0; i < 3; ++i) counts[i] += p == pixelOfRgb(kWays[i]);
        }
    XDestroyImage(image);
    std::string s;
    for (int c : counts) s += c > 0 ? '1' : '0';
    return s;
}

// Band rows of the built blanket: bits that only the title weave (entry 81)
// explains, and bits that neither reference explains.
std::string titleBits() {
    const BitMatrix &m = weaveState.weave;
    const BitMatrix &sep = blanketWeave(kBlanketSeparationEntry).matrix, &title = blanketWeave(kBlanketTitleEntry).matrix;
    if (!m.bits || !sep.bits || !title.bits || blanketSizes.band <= 0) return "";
    int fromTitle = 0, neither = 0;
    std::string where;
    for (int i = 0; i < weftBlanket.fabrics; ++i) {
        const FabricSnapshot &e = blanketEntry(i);
        for (int k = 0; k < std::max(1, e.versions); ++k)
            for (int b = 0; b < blanketSizes.band; ++b) {
                const int y = e.firstPick + k * (blanketSizes.band + e.wefts) + b;
                if (y >= m.height) continue;
                for (int x = 0; x < m.width; ++x) {
                    const int bit = getMatrixBit(&m, x, y);
                    const int s1 = getMatrixBit(&sep, x % sep.width, b % sep.height);
                    const int t1 = getMatrixBit(&title, x % title.width, b % title.height);
                    fromTitle += bit == t1 && bit != s1;
                    neither += bit != t1 && bit != s1;
                    if (bit != s1 && where.size() < 60) where += " " + std::to_string(x) + ":" + std::to_string(y);
                }
            }
    }
    return std::to_string(fromTitle > 0) + " " + std::to_string(neither) + (getenv("Q_DEBUG_TITLE") ? where : "");
}

// Pixels of blanket yarn c (or another weft colour) in the icon cells of
// versions 1 and 2 of entry 2 (its weft a goes to yarn c in version 2 only).
std::string versionCellPixels(int colour = 27) {
    Widget w = slot(800);
    if (!w || !isWidgetViewable(w) || weftBlanket.fabrics < 2 || blanketEntry(1).versions < 2 || !ThreadColorTable)
        return "";
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    const int f = normalXftFont->ascent + normalXftFont->descent;
    const int top = blanketEntry(1).screenTop + f + 4;
    if (top + 116 > height || 3 * 120 > width) return "";
    // Only while the cells are on the screen (the image of a window part
    // off the screen is refused).
    Position rx = 0, ry = 0;
    XtTranslateCoords(w, 0, Position(top), &rx, &ry);
    Screen *screen = XtScreen(w);
    if (rx < 0 || ry < 0 || rx + 3 * 120 > WidthOfScreen(screen) || ry + 116 > HeightOfScreen(screen)) return "";
    XImage *image = XGetImage(XtDisplay(w), XtWindow(w), 0, top, 3 * 120, 116, AllPlanes, ZPixmap);
    if (!image) return "";
    const ColorEntry &c = ThreadColorTable[threadColorSlot(0, 0, 0, colour)];
    const unsigned long yarnC = colorPixelOfRGB(c.screenR, c.screenG, c.screenB);
    std::string s;
    for (int v = 1; v <= 2; ++v) {
        int n = 0;
        for (int y = 20; y < 112; ++y)
            for (int x = v * 120 + 4; x < v * 120 + 116; ++x) n += XGetPixel(image, x, y) == yarnC;
        s += std::string(v > 1 ? " " : "") + (n > 0 ? "1" : "0");
    }
    XDestroyImage(image);
    return s;
}

// Whether the two joint previews after the versions of entry 2 show their
// red joint line ("1" each) or are empty cells ("0").
std::string jointCellPixels() {
    Widget w = slot(800);
    if (!w || !isWidgetViewable(w) || weftBlanket.fabrics < 2) return "";
    const int first = (blanketEntry(1).versions + 1) * 120, width = 2 * 120;
    const int f = normalXftFont->ascent + normalXftFont->descent;
    const int top = blanketEntry(1).screenTop + f + 4;
    Dimension aw = 0, ah = 0;
    XtVaGetValues(w, XmNwidth, &aw, XmNheight, &ah, nullptr);
    if (top + 116 > ah || first + width > aw) return "";
    Position rx = 0, ry = 0;
    XtTranslateCoords(w, Position(first), Position(top), &rx, &ry);
    Screen *screen = XtScreen(w);
    if (rx < 0 || ry < 0 || rx + width > WidthOfScreen(screen) || ry + 116 > HeightOfScreen(screen)) return "";
    XImage *image = XGetImage(XtDisplay(w), XtWindow(w), first, top, width, 116, AllPlanes, ZPixmap);
    if (!image) return "";
    const unsigned long red = colorPixelOfRGB(220, 0, 0), black = colorPixelOfRGB(0, 0, 0);
    std::string s;
    for (int c = 0; c < 2; ++c) {
        int reds = 0, blacks = 0;
        for (int y = 0; y < 116; ++y)
            for (int x = c * 120; x < c * 120 + 120; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                reds += p == red;
                blacks += p == black;
            }
        s += reds > 0 && blacks > 0 ? '1' : '0';
    }
    XDestroyImage(image);
    return s;
}

std::string limitResult, copiedResult;
std::function<void()> restoreSteps;

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "window " << windowMapped[22] << "\n";
    out << "main " << qdriver::geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "list " << qdriver::geometryOf(slot(911)) << "\n";
    out << "find " << qdriver::geometryOf(named("*varFind")) << "\n";
    out << "count " << variantTable.size() << " " << variantRowColours().size() << "\n";
    out << "current " << currentVariant() << " " << currentColorKind << "\n";
    out << "row " << variantRow << "\n";
    out << "firstweft "
        << (spinEntries && spinEntries[246].text ? int(XtIsSensitive(spinEntries[246].text)) : -1) << "\n";
    {
        std::string codes;
        for (auto &v : variantTable) codes += std::string(v->yarns[25].code ? v->yarns[25].code : "") + ",";
        out << "waycodes " << codes << "\n";
        Widget g = named("*yarnLibraryGridW");
        out << "library_open " << isWidgetViewable(named("*yarnLibraryWindow")) << "\n";
        Widget into = named("*yarnLibraryIntoColourway");
        out << "library_into " << (into ? int(XmToggleButtonGetState(into)) : -1) << "\n";
        int x = 0, y = 0;
        if (g && XmLGridRowCount(g) > 1 && XtIsRealized(g) && XbaeMatrixRowColToXY(g, 1, 1, &x, &y)) {
            Widget clip = XtNameToWidget(g, "clip");
            Position gx = 0, gy = 0;
            XtTranslateCoords(clip ? clip : g, 0, 0, &gx, &gy);
            out << "library_row1 " << gx + x + 6 << " " << gy + y + 6 << "\n";
            out << "library_row1code " << XmLGridCellText(g, 1, 0) << "\n";
        }
    }
    out << "cells " << matchingCells() << "\n";
    out << "cells2 " << matchingCells(917) << "\n";
    out << "copied " << copiedResult << "\n";
    out << "table " << isWidgetViewable(named("*ctStrip")) << "\n";
    if (!variantTable.empty() && variantTable[0]->colors) {
        const VariantRecord &v = *variantTable[size_t(std::max(0, currentVariant()))];
        std::string colours;
        for (int k : {25, 26})
            colours += std::to_string(v.colors[k].screenR) + "," + std::to_string(v.colors[k].screenG) + "," +
                       std::to_string(v.colors[k].screenB) + ";";
        out << "waycolours " << colours << "\n";
    }
    out << "view " << viewColours() << "\n";
    std::string names;
    for (auto &r : variantTable) names += r->name + ",";
    out << "names " << names << "\n";
    std::string marks;
    for (auto &v : variantTable) marks += char('0' + v->selected);
    out << "marks " << marks << "\n";
    if (Widget f = named("*varName")) {
        char *t = XmTextFieldGetString(f);
        out << "namefield " << (t ? t : "") << "\n";
        XtFree(t);
    }
    out << "blanketwindow " << windowMapped[24] << "\n";
    if (Widget close = named("*setupWindowClose"); close && isWidgetViewable(close))
        out << "setupclose " << qdriver::geometryOf(close) << "\n";
    out << "area " << qdriver::geometryOf(slot(800)) << "\n";
    out << "yarnbar " << qdriver::geometryOf(slot(940)) << "\n";
    out << "separation " << qdriver::geometryOf(slot(967)) << "\n";
    for (const char *b : {"wbTake", "wbInsertEntry", "wbInsertVersion", "wbBuild", "wbTitles", "wbWefts", "spin90U",
                          "spin89U", "spin89D", "wbDoubleWefts", "wbQuarterTurn", "wbClearAll"})
        out << b << " " << qdriver::geometryOf(named((std::string("*") + b).c_str())) << "\n";
    out << "entries " << weftBlanket.fabrics << " " << blanketWindow.entry << " " << blanketWindow.version << " "
        << blanketWindow.row << "\n";
    std::string complete, versions, tops;
    for (int i = 0; i < weftBlanket.fabrics; ++i) {
        complete += isBlanketEntryComplete(i) ? '1' : '0';
        versions += std::to_string(blanketEntry(i).versions);
        tops += std::to_string(blanketEntry(i).screenTop) + ",";
    }
    out << "complete " << complete << "\n";
    out << "versions " << versions << "\n";
    out << "tops " << tops << "\n";
    out << "map " << int(blanketEntry(1).weftLayout[1][0]) << "\n";
    out << "weave " << weaveState.ends << " " << weaveState.picks << "\n";
    out << "sizes " << blanketSizes.ends << " " << blanketSizes.picks << " " << blanketSizes.band << "\n";
    out << "blanketcurrent " << isBlanketCurrent() << "\n";
    out << "titlebits " << titleBits() << "\n";
    {
        Widget hint = XtNameToWidget(topLevel, "blanketHint");
        XWindowAttributes a{};
        const bool shown = hint && XtIsRealized(hint) && XGetWindowAttributes(XtDisplay(hint), XtWindow(hint), &a) &&
                           a.map_state == IsViewable;
        out << "hint " << shown << "\n";
    }
    out << "reference " << qdriver::geometryOf(slot(941)) << "\n";
    out << "yarn " << blanketWindow.yarn << "\n";
    out << "loadoptions " << blanketWindow.option1 << blanketWindow.option2 << "\n";
    std::string icons, wefts;
    for (int i = 0; i < weftBlanket.fabrics; ++i) {
        icons += std::to_string(blanketIconsMade(i)) + ",";
        wefts += std::to_string(blanketEntry(i).wefts) + ",";
    }
    out << "icons " << icons << "\n";
    out << "wefts " << wefts << "\n";
    out << "versionpixels " << versionCellPixels() << "\n";
    out << "versionpixelsa " << versionCellPixels(25) << "\n";
    out << "joints " << jointCellPixels() << "\n";
    out << "fabricview " << qdriver::geometryOf(slot(38)) << "\n";
    if (Widget w = named("*window24")) {
        out << "blanketshell " << qdriver::geometryOf(XtParent(w)) << "\n";
        // The form's children that lie outside it (or are squeezed to
        // nothing), by name.
        Dimension fw = 0, fh = 0;
        XtVaGetValues(w, XmNwidth, &fw, XmNheight, &fh, nullptr);
        std::string outside;
        for (const char *n : {"wbTopRow", "wbTextRow", "wbToggleRow", "wbLoadRow", "wbActionRow", "wbReference",
                              "wbYarnBar", "wbScroll"}) {
            Widget c = named((std::string("*") + n).c_str());
            Position x = 0, y = 0;
            Dimension cw = 0, ch = 0;
            if (c) XtVaGetValues(c, XmNx, &x, XmNy, &y, XmNwidth, &cw, XmNheight, &ch, nullptr);
            if (!c || x < 0 || y < 0 || x + cw > fw || y + ch > fh || ch < 20) outside += std::string(n) + ",";
        }
        out << "blanketoutside " << outside << "\n";
        out << "blanketscroll " << qdriver::geometryOf(named("*wbScroll")) << "\n";
    }
    out << "refweaves " << blanketWeave(kBlanketSeparationEntry).matrix.width << "x"
        << blanketWeave(kBlanketSeparationEntry).matrix.height << " "
        << blanketWeave(kBlanketTitleEntry).matrix.width << "x" << blanketWeave(kBlanketTitleEntry).matrix.height
        << "\n";
    out << "font " << normalXftFont->ascent + normalXftFont->descent << "\n";
    if (Widget q = slot(kSlotQuestionDialog)) {
        out << "question " << isWidgetViewable(q) << "\n";
        out << "questioncancel " << qdriver::geometryOf(XmMessageBoxGetChild(q, XmDIALOG_CANCEL_BUTTON)) << "\n";
        out << "questionhelp " << qdriver::geometryOf(XmMessageBoxGetChild(q, XmDIALOG_HELP_BUTTON)) << "\n";
    }
    out << "modified " << int(fabricModified) << "\n";
    {
        // The pick at the middle of the fabric view's height.
        readViewGeometry();
        out << "centrepick " << threadAtViewPixel(viewGeometry.height / 2, 1) << "\n";
    }
    out << "limits " << limitResult << "\n";
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    if (command == "fabric") {
        // A weft of three picks of a and one of b.
        XmTextSetString(slot(263), const_cast<char *>("3a 1b"));
        applyPatternCB(slot(263), const_cast<char *>("1"), nullptr);
    }
    if (command == "colourways") {
        // A weft of two colours a and b; three colourways that differ in a.
        XmTextSetString(slot(263), const_cast<char *>("6a 2b"));
        applyPatternCB(slot(263), const_cast<char *>("1"), nullptr);
        fabricColourways.type = 1;
        fabricColourways.count = 3;
        rebuildVariantTable();
        for (int i = 0; i < 3; ++i) {
            VariantRecord &r = *variantTable[size_t(i)];
            r.name = kNames[i];
            ColorEntry &e = r.colors[25];
            e.screenR = e.printR = uint8_t(kWays[i][0]);
            e.screenG = e.printG = uint8_t(kWays[i][1]);
            e.screenB = e.printB = uint8_t(kWays[i][2]);
            setColorPixel(&e);
        }
        switchVariant(0, 0);
        loadColorsFromVariant();
        variantsCB(slot(kSlotMainWindow), const_cast<char *>("1"), nullptr);
        redisplayAll();
    }
    if (command == "tabletop" || command == "tableback") {
        // The colour table at the top of the screen, its foot in sight, or back.
        if (Widget t = named("*colourTable"))
            XtVaSetValues(XtParent(t), XmNx, 0, XmNy, command == "tabletop" ? 0 : 560, nullptr);
    }
    if (command == "secondcopy" || command == "firstcopy") {
        // Colourway 0 current as a colourway colour; button 3 on colourway
        // 1's row of weft a in the second (or the first) table copies from
        // colourway 0 to 1. Yarn counts 33 and 44 tell whether yarns came
        // along. Everything is put back afterwards.
        const int kind = currentColorKind, index = currentColorIndex, was = currentVariant();
        const ColorEntry colours[2] = {variantTable[0]->colors[25], variantTable[1]->colors[25]};
        const float counts[2] = {variantTable[0]->yarns[25].count, variantTable[1]->yarns[25].count};
        switchVariant(0, 1);
        currentColorKind = kVariantColor;
        variantTable[0]->yarns[25].count = 33;
        variantTable[1]->yarns[25].count = 44;
        variantTable[0]->colors[25].screenR = 11;
        variantTable[1]->colors[25].screenR = 99;
        Widget w = slot(command == "secondcopy" ? 917 : 911);
        Dimension width = 0, height = 0;
        XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
        const int f = normalXftFont->ascent + normalXftFont->descent + 4;
        const std::vector<int> rows = variantRowColours();
        const int n = int(variantTable.size());
        int row = 0;
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r] == 25) row = int(r);
        const int cw = (width - f) / n, rh = rows.empty() ? 1 : (height - f) / int(rows.size());
        XEvent e{};
        e.xbutton.type = ButtonPress;
        e.xbutton.display = XtDisplay(w);
        e.xbutton.window = XtWindow(w);
        e.xbutton.button = 3;
        e.xbutton.x = f + cw + cw / 4;
        e.xbutton.y = f + row * rh + rh / 2;
        e.xbutton.same_screen = True;
        XtDispatchEvent(&e);
        copiedResult = std::to_string(int(variantTable[1]->colors[25].screenR)) + " " +
                       std::to_string(int(variantTable[1]->yarns[25].count));
        for (int i = 0; i < 2; ++i) {
            variantTable[size_t(i)]->colors[25] = colours[i];
            variantTable[size_t(i)]->yarns[25].count = counts[i];
        }
        switchVariant(was, 1);
        loadColorsFromVariant();
        currentColorKind = kind, currentColorIndex = index;
        drawVariantList(slot(911));
        drawVariantList(slot(917));
    }
    if (command == "colourtable") {
        // The colour table window, below the variants window.
        doColorListCB(slot(kSlotMainWindow), const_cast<char *>("3"), nullptr);
        if (Widget t = named("*colourTable")) XtVaSetValues(XtParent(t), XmNx, 0, XmNy, 560, nullptr);
    }
    if (command == "exchangeab" || command == "exchangeac" || command == "exchangeau") {
        // Weft colour a current; button 2 on b (or c, or u) in the colour
        // table's strip exchanges the two.
        const int column = command == "exchangeab" ? 1 : command == "exchangeac" ? 2 : 20;
        currentColorKind = 1, currentColorIndex = 25;
        Widget strip = named("*ctStrip");
        Dimension width = 0, height = 0;
        if (strip) XtVaGetValues(strip, XmNwidth, &width, XmNheight, &height, nullptr);
        if (strip && XtIsRealized(strip)) {
            XEvent e{};
            e.xbutton.type = ButtonPress;
            e.xbutton.display = XtDisplay(strip);
            e.xbutton.window = XtWindow(strip);
            e.xbutton.button = 2;
            e.xbutton.x = column * width / 26 + width / 52;
            e.xbutton.y = height * 3 / 4;
            e.xbutton.same_screen = True;
            XtDispatchEvent(&e);
        }
    }
    if (command == "recolour" || command == "uncolour") {
        // Colourway 1's weft colour a changes behind the table's back; the
        // fabric's refresh shows it in both lists.
        const int olive[3] = {120, 110, 20};
        const int *c = command == "recolour" ? olive : kWays[0];
        for (ColorEntry *e : {&variantTable[0]->colors[25], &ThreadColorTable[threadColorSlot(0, 0, 0, 25)]}) {
            e->screenR = e->printR = uint8_t(c[0]);
            e->screenG = e->printG = uint8_t(c[1]);
            e->screenB = e->printB = uint8_t(c[2]);
            setColorPixel(e);
        }
        redisplayAll();
    }
    if (command == "closetable")
        if (Widget t = named("*colourTable")) XtUnmanageChild(t);
    if (command == "lowertable") {
        if (Widget t = named("*colourTable")) XtVaSetValues(XtParent(t), XmNx, 0, XmNy, 980, nullptr);
    }
    if (command == "lowerblanket") {  // the blanket window below the fabric view's top
        if (Widget w = named("*window24")) XtVaSetValues(XtParent(w), XmNy, Position(560), nullptr);
    }
    if (command == "modify") setFabricModified(1);
    if (command == "limits") {
        // The bells of an entry inserted beside 80, the only entry deleted
        // and a version added to an entry with 32.
        const int fabrics = weftBlanket.fabrics, entry = blanketWindow.entry, version = blanketWindow.version;
        const int versions = blanketEntry(0).versions;
        std::string bells;
        auto bellsOf = [&](const char *action) {
            const int before = beepCount;
            weftBlanketCB(slot(kSlotMainWindow), const_cast<char *>(action), nullptr);
            bells += std::to_string(beepCount - before);
        };
        blanketWindow.entry = 0, blanketWindow.version = 0;
        weftBlanket.fabrics = 80;
        bellsOf("24");
        weftBlanket.fabrics = 1;
        bellsOf("25");
        weftBlanket.fabrics = fabrics;
        blanketEntry(0).versions = 32;
        blanketWindow.version = 1;
        bellsOf("36");
        blanketEntry(0).versions = 1;  // the last version stays, without the bell
        bellsOf("37");
        blanketEntry(0).versions = versions;
        blanketWindow.entry = entry, blanketWindow.version = version;
        limitResult = bells + " " + std::to_string(weftBlanket.fabrics) + " " + std::to_string(blanketEntry(0).versions);
    }
    if (command == "ownTitle") {
        // A title typed into the field with the entry's own title off, then on.
        FabricSnapshot &e = blanketEntry(blanketWindow.entry);
        const std::string text = e.customText;
        const int flag = e.customTextFlag;
        std::string taken;
        for (int on = 0; on < 2; ++on) {
            e.customText.clear();
            e.customTextFlag = on;
            XmTextFieldSetString(XtNameToWidget(topLevel, "*wbTitle"), const_cast<char *>("Spring"));
            weftBlanketCB(slot(kSlotMainWindow), const_cast<char *>("9"), nullptr);
            taken += "[" + e.customText + "]" + std::to_string(e.customTextFlag);
        }
        // A title being typed (no Return yet) stays through a redraw of the
        // blanket (its area's expose).
        Widget field = XtNameToWidget(topLevel, "*wbTitle");
        XmTextFieldSetString(field, const_cast<char *>("Autumn"));
        XmDrawingAreaCallbackStruct expose{XmCR_EXPOSE, nullptr, XtWindow(slot(800))};
        XtCallCallbacks(slot(800), XmNexposeCallback, &expose);
        char *typed = XmTextFieldGetString(field);
        taken += std::string("[") + (typed ? typed : "") + "]";
        XtFree(typed);
        e.customText = text, e.customTextFlag = flag;
        XmTextFieldSetString(XtNameToWidget(topLevel, "*wbTitle"), const_cast<char *>(text.c_str()));
        limitResult = taken;
    }
    if (command == "yarnsteps") {
        // Yarn b of two colour steps, its second pure red: red pixels in its
        // cell of the yarn bar.
        YarnRecord &y = yarnOfColour(26);
        ColorEntry &second = ThreadColorTable[threadColorSlot(0, 1, 0, 26)];
        const ColorEntry saved = second;
        const uint8_t steps = y.colorSteps, step = y.currentStep;
        y.colorSteps = 2, y.currentStep = 0;
        second.screenR = 255, second.screenG = 0, second.screenB = 0;
        weftBlanketCB(slot(kSlotMainWindow), const_cast<char *>("2"), nullptr);
        Widget bar = slot(940);
        XSync(XtDisplay(bar), False);
        Dimension w = 0, h = 0;
        XtVaGetValues(bar, XmNwidth, &w, XmNheight, &h, nullptr);
        int red = 0;
        if (XImage *image = XGetImage(XtDisplay(bar), XtWindow(bar), 0, 0, w, h, AllPlanes, ZPixmap)) {
            const unsigned long want = colorPixelOfRGB(255, 0, 0);
            for (int py = 0; py < h; ++py)
                for (int px = w / 4; px < w / 2; ++px) red += XGetPixel(image, px, py) == want;
            XDestroyImage(image);
        }
        limitResult = std::to_string(red);
        restoreSteps = [yarn = &y, entry = &second, saved, steps, step] {
            yarn->colorSteps = steps, yarn->currentStep = step;
            *entry = saved;
            weftBlanketCB(slot(kSlotMainWindow), const_cast<char *>("2"), nullptr);
        };
    }
    if (command == "typedlength") {
        // Lengths typed into the current colourway's field and entered
        // (Return): the bells, the text left in the field, the count and
        // the modified mark after each.
        Widget field = named("*varWefts");
        std::string seen;
        for (const char *typed : {"-5", "12", "12"}) {
            fabricModified = 0;
            const int before = beepCount;
            XmTextFieldSetString(field, const_cast<char *>(typed));
            XtCallCallbacks(field, XmNactivateCallback, nullptr);
            char *t = XmTextFieldGetString(field);
            seen += std::string(typed) + ":" + std::to_string(beepCount - before) + "," + (t ? t : "") + "," +
                    std::to_string(variantTable[size_t(currentVariant())]->weftCount) + "," +
                    std::to_string(int(fabricModified)) + " ";
            XtFree(t);
        }
        limitResult = seen;
    }
    if (command == "yarnstepsback" && restoreSteps) restoreSteps();
    if (command == "zoomin") setViewZoom(8);  // the blanket's picks taller than the view
    if (command == "freeblanket") weftBlanketCB(slot(kSlotMainWindow), const_cast<char *>("14"), nullptr);
    if (command == "protect") {
        fabricColourways.protect = 1;
        updateVariantButtons();
    }
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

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

// The screen point of colourway column i, row 1 (or the header).
std::pair<int, int> cellPoint(const Report &r, int i, bool header) {
    const Box b = box(r.at("list"));
    const int f = 20;  // below the header band, left of the quarter that picks a step
    const int cw = (b.w - f) / std::max(1, std::stoi(r.at("count")));
    return {b.x + f + i * cw + cw / 3, header ? b.y + 4 : b.y + b.h / 2};
}

void clickAt(std::pair<int, int> p, const char *modifier = nullptr) {
    std::vector<std::string> a{"mousemove", "--sync", std::to_string(p.first), std::to_string(p.second)};
    if (modifier) a.insert(a.end(), {"keydown", modifier});
    a.insert(a.end(), {"click", "1"});
    if (modifier) a.insert(a.end(), {"keyup", modifier});
    xdotool(a);
}

}  // namespace

TEST(VariantsGui, KeyVTheTableAClickASwapAndFind) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    // A yarn library of two yarns for the colourway cells.
    qtest::TempDir yarns;
    for (const char *code : {"WA-1", "WB-2"})
        qtest::writeFile(yarns.file(code), std::string("#Y_DEF=A\n#Y_CODE=") + code +
                                               "\n#COUNT_UNIT=1\n#Y_COUNT=20\n#Y_PLY=1\n#Y_END\n");
    qtest::writeFile(home.file(".velmor"), "#PATH_YARNS=" + yarns.path() + "\n#END\n");
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    EXPECT_EQ(r["window"], "0");
    r = ask("colourways");
    if (r["count"].empty()) std::fprintf(stderr, "%s\n", qtest::readText(home.file("err")).c_str());
    ASSERT_EQ(r["count"], "3 2");  // three colourways, weft colours a and b as rows
    EXPECT_EQ(r["view"], "100");

    // v on the main window opens the variants window.
    clickOn(r["main"]);
    keys({"v"});
    r = waitFor([](Report &x) { return x["window"] == "1" && x["cells"] == "6"; });
    ASSERT_EQ(r["window"], "1");
    EXPECT_EQ(r["cells"], "6");  // 3 columns x 2 rows in their colours
    EXPECT_EQ(r["namefield"], "red way");
    screenshot("quillo_variants.png");

    // A refresh of the fabric draws the colourway table again.
    r = ask("recolour");
    EXPECT_EQ(r["cells"], "6");
    EXPECT_EQ(r["view"], "000");
    r = ask("uncolour");
    EXPECT_EQ(r["cells"], "6");
    EXPECT_EQ(r["view"], "100");
    // An exchange of weft colours a and b in the colour table's strip is
    // stored into the current colourway and shown in its list.
    ask("colourtable");
    r = waitFor([](Report &x) { return x["table"] == "1"; });
    {
        const std::string a = r["waycolours"];
        r = ask("exchangeab");
        EXPECT_NE(r["waycolours"], a);
        EXPECT_EQ(r["cells"], "6");
        r = ask("exchangeab");  // and back
        EXPECT_EQ(r["waycolours"], a);
        EXPECT_EQ(r["cells"], "6");
    }

    // The second table at the colour table's foot shows the same cells; a
    // copy pressed in it moves the colours and leaves the yarns, one pressed
    // in the first table moves both.
    ask("tabletop");
    r = waitFor([](Report &x) { return x["cells2"] == "6"; });
    EXPECT_EQ(r["cells2"], "6");
    screenshot("quillo_colour_table_colourways.png");
    r = ask("secondcopy");
    EXPECT_EQ(r["copied"], "11 44");
    r = ask("firstcopy");
    EXPECT_EQ(r["copied"], "11 33");
    ask("tableback");

    // Button 1 on the current colourway's header marks it, whatever colour
    // is current; a second press (after the double-click time) unmarks it.
    {
        const std::string cur = r["current"].substr(0, 1), marks = r["marks"];
        ASSERT_NE(r["current"].substr(2), "5");
        clickAt(cellPoint(r, std::stoi(cur), true));
        r = waitFor([&](Report &x) { return x["marks"] != marks; });
        std::string toggled = marks;
        toggled[size_t(std::stoi(cur))] = marks[size_t(std::stoi(cur))] == '1' ? '0' : '1';
        EXPECT_EQ(r["marks"], toggled);
        EXPECT_EQ(r["current"].substr(0, 1), cur);
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        clickAt(cellPoint(r, std::stoi(cur), true));
        r = waitFor([&](Report &x) { return x["marks"] == marks; });
        EXPECT_EQ(r["marks"], marks);
    }

    // A click on column 2 makes it current; the fabric view repaints in it.
    clickAt(cellPoint(r, 1, true));
    r = waitFor([](Report &x) { return x["current"] == "1 5" && x["view"] == "010"; });
    EXPECT_EQ(r["current"], "1 5");
    EXPECT_EQ(r["view"], "010");
    EXPECT_EQ(r["namefield"], "green way");

    // Shift+button 1 on column 3 swaps colourways 2 and 3 whole.
    clickAt(cellPoint(r, 2, true), "shift");
    r = waitFor([](Report &x) { return x["names"] == "red way,blue way,green way,"; });
    EXPECT_EQ(r["names"], "red way,blue way,green way,");
    EXPECT_EQ(r["view"], "001");  // colourway 2 is current and now blue
    EXPECT_EQ(r["namefield"], "blue way");
    EXPECT_EQ(r["cells"], "6");
    screenshot("quillo_variants_swapped.png");

    // Find "GREEN": the search moves to colourway 3.
    clickOn(r["find"]);
    xdotool({"type", "--delay", "40", "GREEN"});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["current"].substr(0, 1) == "2"; });
    EXPECT_EQ(r["current"].substr(0, 1), "2");
    EXPECT_EQ(r["view"], "010");

    // Delete on the table removes the current colourway.
    clickAt(cellPoint(r, 2, true));
    r = waitFor([](Report &x) { return x["marks"] == "001"; });
    EXPECT_EQ(r["marks"], "001");  // button 1 on the current header marks it
    EXPECT_EQ(r["current"].substr(0, 1), "2");
    keys({"Delete"});
    r = waitFor([](Report &x) { return x["count"] == "2 2"; });
    EXPECT_EQ(r["count"], "2 2");
    EXPECT_EQ(r["names"], "red way,blue way,");

    // Arrow keys on the table: Left makes the colourway before current (its
    // colours in the view), Down selects the first row, Right moves back.
    r = ask();
    const std::string before = r["current"].substr(0, 1);
    keys({"Left"});
    r = waitFor([&](Report &x) { return x["current"].substr(0, 1) != before; });
    EXPECT_EQ(r["current"].substr(0, 1), std::to_string(std::stoi(before) - 1));
    keys({"Down"});
    r = waitFor([](Report &x) { return x["row"] == "1"; });
    EXPECT_EQ(r["row"], "1");
    keys({"Up", "Left"});
    r = waitFor([](Report &x) { return x["current"].substr(0, 1) == "0" && x["row"] == "0"; });
    EXPECT_EQ(r["current"].substr(0, 1), "0");
    EXPECT_EQ(r["view"], "100");
    keys({"Right"});
    r = waitFor([](Report &x) { return x["current"].substr(0, 1) == "1"; });
    EXPECT_EQ(r["view"], "001");

    // Colourway 1 protected: its first-weft field goes insensitive and a swap
    // or a copy onto it (or from it) is refused.
    // A length typed below 0 rings and is held at 0 (the count was 0: no
    // change); a new length marks the fabric, the same one again does not.
    r = ask("typedlength");
    EXPECT_EQ(r["limits"], "-5:1,0.0,0,0 12:0,12.0,12,1 12:0,12.0,12,0 ") << r["limits"];
    r = ask("protect");
    EXPECT_EQ(r["firstweft"], "1");  // colourway 2 is current
    clickAt(cellPoint(r, 1, false));
    r = waitFor([](Report &x) { return x["current"] == "1 5" && x["row"] == "1"; });
    // Button 2 (exchange) and button 3 (copy) on the protected colourway.
    for (const char *button : {"2", "3"})
        xdotool({"mousemove", "--sync", std::to_string(cellPoint(r, 0, false).first),
                 std::to_string(cellPoint(r, 0, false).second), "click", button});
    // Refused, the presses make the protected colourway current.
    r = waitFor([](Report &x) { return x["current"] == "0 5"; });
    screenshot("quillo_variants_protected.png");
    EXPECT_EQ(r["names"], "red way,blue way,");
    EXPECT_EQ(r["current"], "0 5");
    EXPECT_EQ(r["firstweft"], "0");
    EXPECT_EQ(r["view"], "100");  // nothing copied into red

    // A double click on a cell of colourway 2 opens the yarn library to load
    // into the colourway; a row loads the library yarn into that cell.
    keys({"Right"});
    r = waitFor([](Report &x) { return x["current"].substr(0, 1) == "1"; });
    std::this_thread::sleep_for(2100ms);  // no earlier press counts as the first
    // (The second press lands on the same row of the other colourway.)
    xdotool({"mousemove", "--sync", std::to_string(cellPoint(r, 1, false).first),
             std::to_string(cellPoint(r, 1, false).second), "click", "1", "mousemove", "--sync",
             std::to_string(cellPoint(r, 0, false).first), std::to_string(cellPoint(r, 0, false).second), "click", "1"});
    r = waitFor([](Report &x) { return x["library_open"] == "1" && !x["library_row1"].empty(); });
    ASSERT_EQ(r["library_open"], "1");
    EXPECT_EQ(r["library_into"], "1");
    const std::string code = r["library_row1code"];
    EXPECT_FALSE(code.empty());
    {
        std::istringstream row1(r["library_row1"]);
        int x = 0, y = 0;
        row1 >> x >> y;
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    }
    r = waitFor([&](Report &x) { return x["waycodes"] == "," + code + ","; });
    EXPECT_EQ(r["waycodes"], "," + code + ",");  // colourway 2's weft a
    screenshot("quillo_variants_library.png");

    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "quillo ended";
    if (HasFailure()) std::fprintf(stderr, "%s\n", qtest::readText(home.file("err")).c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(WeftBlanketGui, KeyWEntriesAVersionAYarnTheBuildAndTitles) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    r = ask("fabric");
    clickOn(r["main"]);
    keys({"W"});
    r = waitFor([](Report &x) { return x["blanketwindow"] == "1"; });
    ASSERT_EQ(r["blanketwindow"], "1");
    EXPECT_EQ(r["entries"], "1 0 0 -1");
    // The window comes up with its whole form: the reference area at its
    // full size (70 x 50 at the interface size of 100 %), it and the
    // blanket's scrolled area inside the window, the form's wish granted.
    {
        r = ask();
        const Box ref = box(r["reference"]), shell = box(r["blanketshell"]), scroll = box(r["blanketscroll"]);
        EXPECT_EQ(ref.w, 70) << r["reference"];
        EXPECT_EQ(ref.h, 50) << r["reference"];
        for (const Box &b : {ref, scroll}) {
            EXPECT_GE(b.x, shell.x);
            EXPECT_LE(b.x + b.w, shell.x + shell.w) << r["blanketshell"];
            EXPECT_LE(b.y + b.h, shell.y + shell.h) << r["blanketshell"];
        }
        EXPECT_EQ(r["blanketoutside"], "");
        screenshot("quillo_weft_blanket_open.png");
    }

    // The two toggles of what a load into an entry does: doubled weft
    // colours, a quarter turn.
    EXPECT_EQ(r["loadoptions"], "00");
    clickOn(r["wbDoubleWefts"]);
    r = waitFor([](Report &x) { return x["loadoptions"] == "10"; });
    EXPECT_EQ(r["loadoptions"], "10");
    clickOn(r["wbQuarterTurn"]);
    r = waitFor([](Report &x) { return x["loadoptions"] == "11"; });
    EXPECT_EQ(r["loadoptions"], "11");
    clickOn(r["wbDoubleWefts"]);
    clickOn(r["wbQuarterTurn"]);
    r = waitFor([](Report &x) { return x["loadoptions"] == "00"; });
    EXPECT_EQ(r["loadoptions"], "00");

    // The current fabric into entry 1, a second entry with it too.
    clickOn(r["wbTake"]);
    r = waitFor([](Report &x) { return x["complete"] == "1"; });
    EXPECT_EQ(r["complete"], "1");
    clickOn(r["wbInsertEntry"]);
    r = waitFor([](Report &x) { return x["entries"].substr(0, 3) == "2 1"; });
    clickOn(r["wbTake"]);
    r = waitFor([](Report &x) { return x["complete"] == "11"; });
    EXPECT_EQ(r["complete"], "11");
    // A version after the first of entry 2.
    clickOn(r["wbInsertVersion"]);
    r = waitFor([](Report &x) { return x["versions"] == "12"; });
    EXPECT_EQ(r["versions"], "12");
    // No band yet: after its versions each entry shows where its blocks
    // meet (version 1 on 2; its last version on the next entry's first).
    r = waitFor([](Report &x) { return x["joints"] == "11"; });
    EXPECT_EQ(r["joints"], "11");
    screenshot("quillo_weft_blanket_joints.png");

    // Weft a of version 2 in entry 2 (drawn on top); yarn c from the bar is
    // only selected; the letter c on the blanket puts it into the cell.
    {
        const Box a = box(r["area"]);
        const int f = std::stoi(r["font"]);
        const std::string x = std::to_string(a.x + 2 * 120 + 60), y = std::to_string(a.y + 2 * f + 120 + (f + 5) / 2);
        xdotool({"mousemove", "--sync", x, y, "click", "1"});
        r = waitFor([](Report &q) { return q["entries"] == "2 1 2 0"; });
        EXPECT_EQ(r["entries"], "2 1 2 0");
        const std::string map = r["map"];
        ASSERT_NE(map, "2");
        const Box bar = box(r["yarnbar"]);
        xdotool({"mousemove", "--sync", std::to_string(bar.x + bar.w * 5 / 8), std::to_string(bar.y + bar.h / 2),
                 "click", "1"});
        r = waitFor([](Report &q) { return q["yarn"] == "2"; });
        EXPECT_EQ(r["yarn"], "2");
        EXPECT_EQ(r["map"], map);
        std::this_thread::sleep_for(2100ms);  // not a double click on the cell
        xdotool({"mousemove", "--sync", x, y, "click", "1"});
        r = waitFor([](Report &q) { return q["entries"] == "2 1 2 0"; });
        keys({"c"});
    }
    r = waitFor([](Report &x) { return x["map"] == "2"; });
    EXPECT_EQ(r["map"], "2");

    // A band of 6 picks, then build: the fabric is the blanket.
    clickOn(r["separation"]);
    xdotool({"type", "--delay", "40", "6b"});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["sizes"].size() > 2 && x["sizes"].substr(x["sizes"].size() - 2) == " 6"; });
    r = waitFor([](Report &x) { return x["joints"] == "00"; });
    EXPECT_EQ(r["joints"], "00");  // the band parts the blocks
    // Unsaved work is asked about before the blanket replaces it: "cancel"
    // leaves the fabric, "do not save" builds.
    r = ask("modify");
    const std::string fabricWeave = r["weave"];
    clickOn(r["wbBuild"]);
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    screenshot("quillo_weft_blanket_question.png");
    clickOn(r["questionhelp"]);
    r = waitFor([](Report &x) { return x["question"] == "0"; });
    EXPECT_EQ(r["weave"], fabricWeave);
    EXPECT_EQ(r["blanketcurrent"], "0");
    EXPECT_EQ(r["modified"], "1");
    clickOn(r["wbBuild"]);
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    clickOn(r["questioncancel"]);
    r = waitFor([](Report &x) { return x["blanketcurrent"] == "1"; });
    EXPECT_EQ(r["blanketcurrent"], "1");
    EXPECT_EQ(r["weave"] + " 6", r["sizes"]);
    EXPECT_EQ(r["titlebits"], "0 0");  // the bands are the separation weave alone
    // Every cell shows its icon: the fabric's and one per version, version 2
    // of entry 2 with yarn c in place of weft a.
    EXPECT_EQ(r["icons"], "2,3,");
    EXPECT_EQ(r["versionpixels"], "0 1");
    screenshot("quillo_weft_blanket.png");

    // Weft a exchanged with c in the colour table (moved mostly off the
    // screen): the open blanket shows the yarns' new colours, version 2 in
    // the new c, version 1 (weft a) no longer in it.
    ask("colourtable");
    r = ask("lowertable");
    r = ask("exchangeac");
    r = waitFor([](Report &x) { return x["versionpixels"] == "0 1"; });
    EXPECT_EQ(r["versionpixels"], "0 1");
    r = ask("exchangeac");  // and back
    r = waitFor([](Report &x) { return x["versionpixels"] == "0 1"; });
    EXPECT_EQ(r["versionpixels"], "0 1");
    // Weft a exchanged with u, a colour no blanket yarn uses: yarn a's new
    // colour shows all the same, in version 1 (weft a) only.
    EXPECT_EQ(r["versionpixelsa"], "1 0");
    for (int i = 0; i < 2; ++i) {  // and back
        r = ask("exchangeau");
        r = waitFor([](Report &x) { return x["versionpixelsa"] == "1 0"; });
        EXPECT_EQ(r["versionpixelsa"], "1 0") << i;
    }
    ask("closetable");

    // Alt and the wheel over the fabric view: the entry under the pointer
    // gets a weft more (button 4), then one less (button 5); the blanket is
    // built again each time.
    {
        // A point of the view that the blanket window leaves free.
        ask("lowerblanket");
        r = waitFor([](Report &q) { return box(q["blanketshell"]).y >= 500; });
        const Box v = box(r["fabricview"]), d = box(r["blanketshell"]);
        std::string x, y;
        for (auto [px, py] : {std::pair{v.x + 10, v.y + v.h - 10}, {v.x + v.w - 10, v.y + v.h - 10}, {v.x + 10, v.y + 10},
                              {v.x + v.w - 10, v.y + 10}})
            if (x.empty() && !(px >= d.x && px < d.x + d.w && py >= d.y && py < d.y + d.h))
                x = std::to_string(px), y = std::to_string(py);
        ASSERT_FALSE(x.empty()) << r["fabricview"] << " " << r["blanketshell"];
        auto picksOf = [](Report &q) { return std::stoi(q["weave"].substr(q["weave"].find(' ') + 1)); };
        const int picks = picksOf(r);
        const std::string wefts = r["wefts"];
        ASSERT_EQ(wefts, "100,100,");
        xdotool({"mousemove", "--sync", x, y, "keydown", "alt", "click", "4", "keyup", "alt"});
        r = waitFor([&](Report &q) { return q["wefts"] != wefts && q["blanketcurrent"] == "1"; });
        // Entry 1 (one version) or entry 2 (two versions) under the pointer.
        if (r["wefts"] == "101,100,") EXPECT_EQ(picksOf(r), picks + 1);
        else EXPECT_EQ(r["wefts"] + " " + std::to_string(picksOf(r)), "100,101, " + std::to_string(picks + 2));
        EXPECT_EQ(r["blanketcurrent"], "1");
        xdotool({"mousemove", "--sync", x, y, "keydown", "alt", "click", "5", "keyup", "alt"});
        r = waitFor([&](Report &q) { return q["wefts"] == wefts; });
        EXPECT_EQ(r["wefts"], wefts);
        EXPECT_EQ(picksOf(r), picks);
        EXPECT_EQ(r["blanketcurrent"], "1");
    }

    // The arrow keys on the yarn bar move the selected yarn.
    {
        const Box bar = box(r["yarnbar"]);
        xdotool({"mousemove", "--sync", std::to_string(bar.x + 5), std::to_string(bar.y + bar.h / 2), "click", "1"});
        r = waitFor([](Report &q) { return q["yarn"] == "0"; });
        keys({"Right", "Right"});
        r = waitFor([](Report &q) { return q["yarn"] == "2"; });
        EXPECT_EQ(r["yarn"], "2");
        keys({"Left"});
        r = waitFor([](Report &q) { return q["yarn"] == "1"; });
        EXPECT_EQ(r["yarn"], "1");
        // Home moves within the blanket too: to its first yarn.
        keys({"Home"});
        r = waitFor([](Report &q) { return q["yarn"] == "0"; });
        EXPECT_EQ(r["yarn"], "0");
    }

    // Titles on and build again: 600 ends; the title rows take the title weave
    // where the text has pixels, the separation weave elsewhere.
    clickOn(r["wbTitles"]);
    clickOn(r["wbBuild"]);
    // (The keys above reached the fabric too: its changes are asked about.)
    r = waitFor([](Report &x) { return x["question"] == "1" || x["weave"].substr(0, 3) == "600"; });
    if (r["question"] == "1") clickOn(r["questioncancel"]);
    r = waitFor([](Report &x) { return x["blanketcurrent"] == "1" && x["weave"].substr(0, 3) == "600"; });
    EXPECT_EQ(r["weave"].substr(0, 4), "600 ");
    EXPECT_EQ(r["titlebits"], "1 0");

    // Resting over the reference area shows the hint; moving hides it.
    {
        const Box ref = box(r["reference"]);
        xdotool({"mousemove", "--sync", std::to_string(ref.x + ref.w / 2), std::to_string(ref.y + ref.h / 4)});
        xdotool({"mousemove", "--sync", std::to_string(ref.x + ref.w / 2 + 2), std::to_string(ref.y + ref.h / 4)});
    }
    std::this_thread::sleep_for(2500ms);
    r = waitFor([](Report &x) { return x["hint"] == "1"; });
    EXPECT_EQ(r["hint"], "1");
    screenshot("quillo_weft_blanket_hint.png");
    xdotool({"mousemove", "--sync", "5", "5"});
    r = waitFor([](Report &x) { return x["hint"] == "0"; });
    EXPECT_EQ(r["hint"], "0");

    // A double click on a version's cell brings its block into the fabric
    // view: version 2 of entry 2 (picks 212..317: each block is a band of 6
    // and 100 wefts), then version 1 of entry 1 (picks 0..105).
    {
        r = ask("zoomin");
        const Box a = box(r["area"]);
        const int f = std::stoi(r["font"]);
        const int entry1Top = std::stoi(r["tops"].substr(0, r["tops"].find(',')));
        auto doubleClick = [&](int x, int y) {
            xdotool({"mousemove", "--sync", std::to_string(a.x + x), std::to_string(a.y + y), "click", "--repeat", "2",
                     "--delay", "150", "1"});
        };
        doubleClick(2 * 120 + 60, f + 4 + 60);
        r = waitFor([](Report &x) { return x["entries"] == "2 1 2 -1" && std::stoi(x["centrepick"]) >= 212; });
        EXPECT_EQ(r["entries"], "2 1 2 -1");
        EXPECT_GE(std::stoi(r["centrepick"]), 212);
        EXPECT_LT(std::stoi(r["centrepick"]), 318);
        doubleClick(120 + 60, entry1Top + f + 4 + 60);
        r = waitFor([](Report &x) { return x["entries"] == "2 0 1 -1" && std::stoi(x["centrepick"]) < 106; });
        EXPECT_EQ(r["entries"], "2 0 1 -1");
        EXPECT_LT(std::stoi(r["centrepick"]), 106);
        screenshot("quillo_weft_blanket_block_shown.png");
    }

    // A third entry: three entries of at most 2 versions with a band are 840 wide.
    clickOn(r["wbInsertEntry"]);
    r = waitFor([](Report &x) { return x["entries"].substr(0, 1) == "3"; });
    EXPECT_EQ(box(r["area"]).w, 840);
    screenshot("quillo_weft_blanket_titles.png");

    // At the limits: no entry beside 80 and no deleting the only one, both
    // silently; a 33rd version rings the bell; the last version stays, silently.
    r = ask("limits");
    EXPECT_EQ(r["limits"], "0010 3 1");

    // A yarn of two colour steps shows its other step beside its name.
    r = ask("yarnsteps");
    EXPECT_GT(std::stoi(r["limits"]), 16) << r["limits"];
    screenshot("quillo_weft_blanket_yarn_steps.png");
    ask("yarnstepsback");

    // The title field is read into an entry with its own title on only.
    r = ask("ownTitle");
    EXPECT_EQ(r["limits"], "[]0[Spring]1[Autumn]");

    // Freeing the blanket takes every entry's icons with its fabric.
    r = ask("freeblanket");
    EXPECT_EQ(r["icons"], "0,0,0,");

    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "quillo ended";
    if (HasFailure()) std::fprintf(stderr, "%s\n", qtest::readText(home.file("err")).c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The weft blanket built, then edited the ways a user changes its size: the
// wefts typed, a separation band typed, a version more by its arrow, an entry
// inserted and a fabric pasted into it, the fabric count by its arrows, an
// entry deleted by its key. Each time the blanket is built again at the size
// the window shows, and stays the current fabric. A new user's home: no
// setup file.
TEST(WeftBlanketGui, EditsThatResizeTheBuiltBlanketBuildItAgain) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    // A new user (no setup file) meets the setup window first.
    r = waitFor([](Report &x) { return !x["setupclose"].empty(); });
    if (!r["setupclose"].empty()) clickOn(r["setupclose"]);
    r = ask("fabric");
    clickOn(r["main"]);
    keys({"W"});
    r = waitFor([](Report &x) { return x["blanketwindow"] == "1"; });
    ASSERT_EQ(r["blanketwindow"], "1");
    clickOn(r["wbTake"]);
    r = waitFor([](Report &x) { return x["complete"] == "1"; });
    ASSERT_EQ(r["complete"], "1");
    clickOn(r["wbBuild"]);
    r = waitFor([](Report &x) { return x["question"] == "1" || x["blanketcurrent"] == "1"; });
    if (r["question"] == "1") clickOn(r["questioncancel"]);  // do not save: build
    // The fabric is the blanket at the size the window shows.
    auto follows = [](Report &x) {
        return x["blanketcurrent"] == "1" && x["sizes"].rfind(x["weave"] + " ", 0) == 0;
    };
    r = waitFor(follows);
    ASSERT_EQ(r["blanketcurrent"], "1");
    ASSERT_EQ(r["sizes"].substr(r["sizes"].find(' ') + 1), "100 0");
    const std::string ends = r["weave"].substr(0, r["weave"].find(' '));
    auto expectBlanket = [&](Report &x, const std::string &picks, const char *edit) {
        EXPECT_EQ(x["weave"], ends + " " + picks) << edit << ": sizes " << x["sizes"];
        EXPECT_EQ(x["blanketcurrent"], "1") << edit;
    };
    auto waitForPicks = [&](const std::string &picks) {
        return waitFor([&](Report &x) { return follows(x) && x["weave"] == ends + " " + picks; });
    };

    // The wefts typed into their field.
    clickOn(r["wbWefts"]);
    keys({"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    xdotool({"type", "--delay", "40", "40"});
    keys({"Return"});
    r = waitForPicks("40");
    EXPECT_EQ(r["wefts"], "40,");
    expectBlanket(r, "40", "wefts");

    // A separation band of 4 picks.
    clickOn(r["separation"]);
    xdotool({"type", "--delay", "40", "4b"});
    keys({"Return"});
    r = waitForPicks("44");
    expectBlanket(r, "44", "separation");

    // A second version by the arrow of the version count.
    clickOn(r["spin90U"]);
    r = waitForPicks("88");
    EXPECT_EQ(r["versions"], "2");
    expectBlanket(r, "88", "versions");

    // Insert on the blanket: a second, empty entry; nothing can be built, the
    // fabric stays the blanket as it was.
    // (A second click on the same cell within 2 seconds would open the
    // fabric browser: the clicks on one cell are kept apart.)
    const int f = std::stoi(r["font"]);
    auto iconOfEntry = [&](Report &x, int i) {
        std::this_thread::sleep_for(2100ms);
        const Box a = box(x["area"]);
        std::string tops = x["tops"];
        for (int k = 0; k < i; ++k) tops = tops.substr(tops.find(',') + 1);
        const int top = std::stoi(tops.substr(0, tops.find(',')));
        xdotool({"mousemove", "--sync", std::to_string(a.x + 60), std::to_string(a.y + top + f + 4 + 60), "click",
                 "1"});
    };
    iconOfEntry(r, 0);
    r = waitFor([](Report &x) { return x["entries"] == "1 0 0 -1"; });
    keys({"Insert"});
    r = waitFor([](Report &x) { return x["entries"] == "2 1 0 -1"; });
    ASSERT_EQ(r["entries"], "2 1 0 -1");
    EXPECT_EQ(r["complete"], "10");
    expectBlanket(r, "88", "empty entry");
    // Entry 1 copied (Ctrl+C on it) and pasted into entry 2 (Ctrl+V): both
    // entries in the blanket.
    iconOfEntry(r, 0);
    r = waitFor([](Report &x) { return x["entries"] == "2 0 0 -1"; });
    keys({"ctrl+c"});
    iconOfEntry(r, 1);
    r = waitFor([](Report &x) { return x["entries"] == "2 1 0 -1"; });
    keys({"ctrl+v"});
    r = waitForPicks("176");
    EXPECT_EQ(r["complete"], "11");
    expectBlanket(r, "176", "paste");
    screenshot("quillo_weft_blanket_resized.png");

    // One fabric by the arrow of the fabric count, then two again.
    clickOn(r["spin89D"]);
    r = waitForPicks("88");
    expectBlanket(r, "88", "one fabric");
    clickOn(r["spin89U"]);
    r = waitForPicks("176");
    expectBlanket(r, "176", "two fabrics");

    // Delete on entry 2 takes it out of the blanket.
    iconOfEntry(r, 1);
    r = waitFor([](Report &x) { return x["entries"] == "2 1 0 -1"; });
    keys({"Delete"});
    r = waitForPicks("88");
    EXPECT_EQ(r["entries"].substr(0, 1), "1");
    expectBlanket(r, "88", "entry deleted");

    // Clear all fabrics empties every entry.
    clickOn(r["wbClearAll"]);
    r = waitFor([](Report &x) { return x["complete"] == "0"; });
    EXPECT_EQ(r["complete"], "0");

    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "quillo ended";
    if (HasFailure()) std::fprintf(stderr, "%s\n", qtest::readText(home.file("err")).c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
