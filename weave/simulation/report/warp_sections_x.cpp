// The warp sections window: 40 section rows of six widgets each (label,
// ends, count, direction button, reused section, picture), the warper
// choice, the page options and the warping page (slot 418).
#include "simulation/report/warp_sections_x.h"

#include "colour/colour_tables.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_state.h"
#include "shell/module_calls.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "simulation/report/consumption.h"
#include "simulation/report/consumption_x.h"
#include "simulation/report/warp_sections.h"
#include "simulation/view/view_state.h"

#include <Xm/DrawingA.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <XmHTML/XmHTML.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = kWarpSections;
Widget columns[7][kRows] = {};  // 0 labels, 1 ends, 2 counts, 3 directions, 4 reuse, 5 pictures, 6 headers
int created = 0;
Widget warperButtons[5] = {};
int visibleRows = 0;
int shownDirection[kRows];
bool shownDirectionInit = false;
bool pageStale = false;

int code(XtPointer client) {
    const char *c = static_cast<const char *>(client);
    return c && *c ? std::atoi(c) : -1;
}

int rowOf(int column, Widget w) {
    for (int i = 0; i < kRows; ++i)
        if (columns[column][i] == w) return i;
    return -1;
}

int sectionCount() { return std::clamp(fabricProperties.numberOfWarpSections, 0, kWarpSections); }

Pixel pixelOf(Visual *v, int r, int g, int b) {
    auto part = [](unsigned long mask, int value) {
        if (!mask) return 0ul;
        int shift = 0, bits = 0;
        while (!(mask & 1)) mask >>= 1, ++shift;
        while (mask & 1) mask >>= 1, ++bits;
        const unsigned long scaled = bits >= 8 ? (unsigned long)value << (bits - 8) : (unsigned long)value >> (8 - bits);
        return scaled << shift;
    };
    return part(v->red_mask, r) | part(v->green_mask, g) | part(v->blue_mask, b);
}

void setLabel(Widget w, const char *text) {
    if (!w) return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// The row's picture with its thread range and reuse text.
void drawRow(int i) {
    Widget area = columns[5][i];
    if (!area || !XtIsRealized(area)) return;
    XWindowAttributes wa;
    Display *d = XtDisplay(area);
    if (!XGetWindowAttributes(d, XtWindow(area), &wa) || wa.map_state != IsViewable) return;
    Dimension width = 0, height = 0;
    XtVaGetValues(area, XmNwidth, &width, XmNheight, &height, nullptr);
    if (!width || !height) return;
    bool uniform = false;
    const std::vector<uint8_t> rgb = drawWarpSectionRow(i, width, height, &uniform);
    Visual *v = wa.visual;
    XImage *img = XCreateImage(d, v, unsigned(wa.depth), ZPixmap, 0, nullptr, width, height, 32, 0);
    if (!img) return;
    img->data = static_cast<char *>(std::malloc(size_t(img->bytes_per_line) * height));
    if (!img->data) {
        XDestroyImage(img);
        return;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t *p = &rgb[(size_t(y) * width + x) * 3];
            XPutPixel(img, x, y, pixelOf(v, p[0], p[1], p[2]));
        }
    GC gc = XCreateGC(d, XtWindow(area), 0, nullptr);
    XPutImage(d, XtWindow(area), gc, img, 0, 0, 0, 0, width, height);
    XDestroyImage(img);
    // Thread range of the row and what it reuses.
    const auto rows = warpSectionRows();
    long long first = 0;
    for (int k = 0; k < i; ++k) first += (long long)rows[k].r * std::max(rows[k].p, 0);
    const long long last = first + (long long)rows[i].r * std::max(rows[i].p, 0);
    char text[160];
    snprintf(text, sizeof text, " %lld - %lld ", first + 1, last);
    XFontStruct *font = XLoadQueryFont(d, "fixed");
    if (font) XSetFont(d, gc, font->fid);
    const int base = std::min<int>(height - 3, 14);
    XSetForeground(d, gc, pixelOf(v, 0, 0, 0));
    // The box of the text: the modified indicator's colours, unchanged for a
    // uniform row, modified for one that is not.
    XSetBackground(d, gc, interfaceColors[uniform ? kGreen : kRed].pixel);
    XDrawImageString(d, XtWindow(area), gc, 20, base, text, int(std::strlen(text)));
    const int reuse = rows[i].s;
    const WarpSectionAnalysis &a = warpSectionAnalysis;
    const int firstSection = a.firstSection[i];
    if (reuse && !(reuse >= firstSection && reuse < firstSection + rows[i].r)) {
        if (a.identical[i] || a.reversed[i])
            snprintf(text, sizeof text, " %s %u ", message(a.identical[i] ? 898 : 897), unsigned(reuse));
        else
            snprintf(text, sizeof text, " %u %s %u ", a.matched[i], message(885), unsigned(reuse));
        XDrawImageString(d, XtWindow(area), gc, 150, base, text, int(std::strlen(text)));
    }
    if (font) XFreeFont(d, font);
    XFreeGC(d, gc);
}

void setDirectionIcon(int i) {
    Widget b = columns[3][i];
    if (!b) return;
    const WarperRecord &w = currentWarper();
    const int n = std::max<int>(w.directionCount, 1);
    const int codeOf = w.directions[fabricProperties.warpSections[i].q % n] & 7;
    if (!shownDirectionInit) {
        std::fill(std::begin(shownDirection), std::end(shownDirection), -1);
        shownDirectionInit = true;
    }
    if (shownDirection[i] == codeOf) return;
    shownDirection[i] = codeOf;
    static const char *const names[8] = {"LD", "RD", "LU", "RU", "UR", "UL", "DL", "DR"};
    setLabel(b, names[codeOf]);
    char icon[16];
    snprintf(icon, sizeof icon, "dirArrow%d", codeOf + 1);
    const char *path = iconPathOfImage(icon);
    if (path && access(path, R_OK) == 0) setButtonIcon(b, icon, 0, 0);
}

void readRowFields() {
    const int width = std::max(currentWarper().width, 10);
    for (int i = 0; i < kRows; ++i) {
        WarpSection s = warpSectionRow(i);
        if (columns[1][i]) s.p = getIntField(columns[1][i], 10, width);
        if (columns[2][i]) s.r = uint8_t(getIntField(columns[2][i], 1, 99));
        if (columns[4][i]) s.s = uint8_t(getIntField(columns[4][i], 0, sectionCount()));
        // A row the fabric never set stays unset while its fields show what
        // it stands for: the fabric keeps only the rows the user gave.
        WarpSection &stored = fabricProperties.warpSections[i];
        const WarpSection now = warpSectionRow(i);
        if (s.p != now.p || s.q != now.q || s.r != now.r || s.s != now.s) stored = s;
    }
}

void writeRowFields() {
    const int width = std::max(currentWarper().width, 10);
    for (int i = 0; i < kRows; ++i) {
        // Showing the rows changes no row: a row never set shows its start
        // values and stays unset.
        const WarpSection s = warpSectionRow(i);
        if (columns[1][i]) setIntField(columns[1][i], s.p, 10, width);
        if (columns[2][i]) setIntField(columns[2][i], s.r, 1, 99);
        if (columns[4][i]) setIntField(columns[4][i], s.s, 0, 39);
    }
}

void labelsAndRows() {
    const int M = sectionCount();
    int k = 1;
    long long t = 1;
    visibleRows = 0;
    for (int i = 0; i < kRows; ++i) {
        const WarpSection s = warpSectionRow(i);
        char text[48];
        snprintf(text, sizeof text, "%d: %lld", k, t);
        setLabel(columns[0][i], text);
        if (k <= M) visibleRows = i + 1;
        k += std::max<int>(s.r, 1);
        t += (long long)std::max<int>(s.r, 1) * std::max(s.p, 0);
    }
    updateWarpSectionRows();
}

void mappedAgain(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == MapNotify && pageStale) showWarpSectionsPage();
}

void installHooks(Widget w) {
    Widget shell = w;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (shell) XtAddEventHandler(shell, StructureNotifyMask, False, mappedAgain, nullptr);
    // The first page: the fields show the fabric's rows (reading fields that
    // never showed them would overwrite the rows a fabric file brought).
    warpSectionsFirstPageHook = [] {
        writeRowFields();
        for (int k = 0; k < 5; ++k)
            if (warperButtons[k] && k >= warperCount) XtUnmanageChild(warperButtons[k]);
    };
    warpSectionsErrorHook = [](const char *text) { showMessageBox(slot(kSlotErrorDialog), text); };
    warpSectionsPageRefresh = showWarpSectionsPage;
    showWarpSectionsOfFabric = showFabricWarpSections;
}

void showPage();

// The warper choice shows the warper in use: its button is set, the others
// are not.
void showChosenWarper() {
    for (int k = 0; k < 5; ++k)
        if (Widget b = warperButtons[k]; b && XmIsToggleButton(b))
            XmToggleButtonSetState(b, k == currentWarperIndex() ? True : False, False);
}

}  // namespace

void showFabricWarpSections() {
    // Whether the selvedges count among the sectioned threads.
    if (Widget t = topLevel ? XtNameToWidget(topLevel, "*wsSelvedges") : nullptr; t && XmIsToggleButton(t))
        XmToggleButtonSetState(t, fabricProperties.warpIncludeSelvedges ? True : False, False);
    if (sectionCount() > 0) showChosenWarper();
    // An open window shows the opened fabric's rows and page at once. A
    // hidden one is left as it is (choice): filled while hidden, its page
    // would be laid out again at whatever size the window is given when it
    // opens, and the HTML view fails with X errors when squeezed to a few
    // pixels with a page in it.
    if (windowMapped[18]) showWarpSectionsPage();
}

void updateWarpSectionRows() {
    analyseWarpSections();
    const int width = std::max(currentWarper().width, 1);
    for (int c = 0; c < 6; ++c) {
        std::vector<Widget> on, off;
        for (int i = 0; i < kRows; ++i)
            if (Widget w = columns[c][i]) (i < visibleRows ? on : off).push_back(w);
        if (!off.empty()) XtUnmanageChildren(off.data(), Cardinal(off.size()));
        if (!on.empty()) XtManageChildren(on.data(), Cardinal(on.size()));
    }
    for (int i = 0; i < visibleRows; ++i) {
        setDirectionIcon(i);
        if (Widget a = columns[5][i]) {
            Dimension now = 0;
            XtVaGetValues(a, XmNwidth, &now, nullptr);
            if (now != width) XtVaSetValues(a, XmNwidth, Dimension(width), nullptr);
            drawRow(i);
        }
    }
}

void showWarpSectionsPage() {
    // A hidden window is brought up to date when it maps again: the page of
    // a long warp is large, and the consumption window refreshes per key.
    if (!windowMapped[18]) {
        pageStale = true;
        return;
    }
    pageStale = false;
    // The rows show the fabric's sections (a loaded fabric brings its own).
    writeRowFields();
    labelsAndRows();
    showPage();
}

namespace {

void showPage() {
    Widget html = slot(kSlotHtmlWarpSections);
    if (!html) return;
    const int screenHeight = topLevel ? HeightOfScreen(XtScreen(topLevel)) : 2000;
    for (Widget pane : {XtParent(html), columns[5][0] ? XtParent(XtParent(columns[5][0])) : nullptr})
        if (pane && XtParent(pane) && XmIsPanedWindow(XtParent(pane)))
            XtVaSetValues(pane, XmNpaneMinimum, 30, XmNpaneMaximum, screenHeight, nullptr);
    if (XmIsPanedWindow(XtParent(html)))
        XtVaSetValues(html, XmNpaneMinimum, 30, XmNpaneMaximum, screenHeight, nullptr);
    computeConsumption(fabricProperties.coupeSim);
    const std::string &page = buildWarpSectionsHtml(1, 0, 0, 1);
    XmHTMLTextSetString(html, const_cast<char *>(page.c_str()));
}

}  // namespace

void warpSectionsCB(Widget w, XtPointer client, XtPointer) {
    const int c = code(client);
    if (c == 0) {
        if (created == 0) installHooks(w);
        const int n = created++;
        const int column = n / kRows, index = n % kRows;
        if (column < 7) columns[column][index] = w;
        if (column == 1) setIntField(w, 300, 10, 100000);
        if (column == 2) setIntField(w, 1, 1, 99);
        if (column == 4) setIntField(w, 0, 0, 39);
        static const int headers[4] = {881, 52, 679, 353};
        if (column == 6 && index < 4) setLabel(w, message(headers[index]));
        return;
    }
    if (c >= 20 && c <= 24) {
        warperButtons[c - 20] = w;
        if (c - 20 < warperCount) setLabel(w, warperTable[c - 20].name.c_str());
        showChosenWarper();
        return;
    }
    if (c == 5) {
        const int i = rowOf(5, w);
        if (i >= 0) drawRow(i);
        return;
    }
    if (c == 2) {
        const int i = rowOf(3, w);
        if (i < 0) return;
        const int n = std::max<int>(currentWarper().directionCount, 1);
        WarpSection &s = fabricProperties.warpSections[i];
        s = warpSectionRow(i);
        s.q = uint8_t((s.q + 1) % n);
        setFabricModified(1);
        setDirectionIcon(i);
        showPage();
        return;
    }
    if (c == 4 || c == 6 || c == 7) {
        if (c == 4) fabricProperties.warpIncludeSelvedges = !fabricProperties.warpIncludeSelvedges;
        if (c == 6) coneTablesStacked = !coneTablesStacked;
        if (c == 7) coneNumbersShown = !coneNumbersShown;
        if (w && XmIsToggleButton(w)) {
            const bool on = c == 4 ? fabricProperties.warpIncludeSelvedges : c == 6 ? coneTablesStacked : coneNumbersShown;
            XmToggleButtonSetState(w, on ? True : False, False);
        }
        updateWarpSectionRows();
        showPage();
        return;
    }
    if (c >= 10 && c <= 14) {
        currentWarperIndex() = warperCount > 0 ? (c - 10) % warperCount : 0;
        // A press on the chosen warper keeps it chosen.
        showChosenWarper();
        refreshConsumptionWindow();
    }
    if (c == 1 || (c >= 10 && c <= 14)) {
        readRowFields();
        labelsAndRows();
        showPage();
        return;
    }
    if (c == 3) {
        writeRowFields();
        labelsAndRows();
        showPage();
    }
}
