// The loom output in the running quillo, on a fabric with its loom layout
// named on the command line: 'k' raises the loom output dialog, a format
// chosen from its menu shows and hides the controls of its
// format, Loom > Card preview shows the card, the digit 1 zooms, a type
// chosen in a layout row's menu changes the card, the pointer writes the
// readout into the preview's title, and the loom weaves view copies a weave
// with button 3.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>
#include <Xm/Xm.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/XmStrDefs.h>

#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "jacquard/card_formats.h"
#include "jacquard/card_preview.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_output_x.h"
#include "jacquard/loom_weaves.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "shell/module_calls.h"
#include "shell/quillo.h"
#include "shell/settings.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include "shell/slots.h"
#include "shell/module_calls.h"
#include "weave_editor/weave_state.h"
#include "motifc/xhelpers.h"

using namespace std::chrono_literals;

// The cursor the card preview shows (0: its normal one).
extern Cursor cardPreviewCursor;

namespace {

std::string workDir;
int reportCount = 0;
std::string gExtra;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

using qdriver::geometryOf;

// Whether a slot's widget (or its spin entry's row) is shown.
int shown(Widget w) { return w && XtIsManaged(w) ? 1 : 0; }

Window shellWindow(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w && XtIsRealized(w) ? XtWindow(w) : 0;
}

// At zoom 4 every card bit is a 3 x 3 square of black or white with a grey
// column and row between: checked on the window's pixels.
std::string checkPixels() {
    Widget area = slot(kSlotCardPreview);
    if (!area || !XtIsRealized(area)) return "no window";
    Dimension w = 0, h = 0;
    XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, nullptr);
    const int cw = std::min<int>(w, cardExtentWidth()), ch = std::min<int>(h, cardExtentHeight());
    XImage *img = XGetImage(XtDisplay(area), XtWindow(area), 0, 0, unsigned(cw), unsigned(ch), AllPlanes, ZPixmap);
    if (!img) return "no image";
    int bad = 0, checked = 0;
    const int H = cardExtentHeight();
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const unsigned long p = XGetPixel(img, x, y) & 0xffffff;
            const int fromBottom = H - 1 - y;
            const bool gridCol = (x + 1) % 4 == 0 || (x % 4 == 0 && x > 0 && (x / 4) % 8 == 0);
            // Between card rows, and a second line under every card row
            // whose number is a multiple of the row grid step (the top
            // edge too when the card's row count is one).
            const int above = fromBottom / 4 + 1;
            const bool gridRow = cardPreview.rowGrid && ((fromBottom % 4 == 0 && fromBottom > 0) ||
                                                         (fromBottom % 4 == 3 && above % cardPreview.rowGridStep == 0));
            unsigned long want;
            if (gridCol || gridRow) {
                want = 0x808080;
            } else {
                const int bit = loomCard.bit(fromBottom / 4, x / 4);
                want = bit ? 0x000000 : 0xffffff;
            }
            ++checked;
            if (p != want) ++bad;
        }
    XDestroyImage(img);
    return std::to_string(checked) + " " + std::to_string(bad);
}

// The grey levels between black and white in the top `rows` pixel rows of
// a window: the edges of anti-aliased (Xft) text; core font text has none.
int textGreys(Widget w, int rows) {
    if (!w || !XtIsRealized(w)) return -1;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    rows = std::min<int>(rows, height);
    if (width < 1 || rows < 1) return -1;
    XImage *img = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, unsigned(rows), AllPlanes, ZPixmap);
    if (!img) return -1;
    std::set<unsigned long> greys;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < int(width); ++x) {
            const unsigned long p = XGetPixel(img, x, y) & 0xffffff;
            const unsigned long r = p >> 16, g = (p >> 8) & 255, b = p & 255;
            if (r == g && g == b && r > 0x30 && r < 0xd0) greys.insert(r);
        }
    XDestroyImage(img);
    return int(greys.size());
}

// Pixels of rows y0..y1 of a widget whose channels differ (not black, white
// or grey).
int colouredPixels(Widget w, int y0, int y1) {
    if (!w || !XtIsRealized(w)) return -1;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    y1 = std::min<int>(y1, height - 1);
    if (width < 1 || y1 < y0) return -1;
    XImage *img = XGetImage(XtDisplay(w), XtWindow(w), 0, y0, width, unsigned(y1 - y0 + 1), AllPlanes, ZPixmap);
    if (!img) return -1;
    int n = 0;
    for (int y = 0; y <= y1 - y0; ++y)
        for (int x = 0; x < int(width); ++x) {
            const unsigned long p = XGetPixel(img, x, y) & 0xffffff;
            const unsigned long r = p >> 16, g = (p >> 8) & 255, b = p & 255;
            n += !(r == g && g == b);
        }
    XDestroyImage(img);
    return n;
}

// The weft colours the test gives the picks: even picks weft colour a
// (entry 25), odd ones b (entry 26).
constexpr unsigned long kWeftA = 0xc87828, kWeftB = 0x1e5ad2;

// At zoom 4 the centre pixel of every card cell: lifted bits black (hooks)
// or blue (weft control bits), unlifted ones white or yellow, or the row's
// weft colour with the weft colours on. "checked bad".
std::string checkCells() {
    Widget area = slot(kSlotCardPreview);
    if (!area || !XtIsRealized(area) || cardPreview.zoom != 4) return "no window";
    Dimension w = 0, h = 0;
    XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, nullptr);
    const int cw = std::min<int>(w, cardExtentWidth()), ch = std::min<int>(h, cardExtentHeight());
    XImage *img = XGetImage(XtDisplay(area), XtWindow(area), 0, 0, unsigned(cw), unsigned(ch), AllPlanes, ZPixmap);
    if (!img) return "no image";
    const int H = cardExtentHeight();
    int checked = 0, bad = 0;
    for (int row = 0; row < loomCard.rows; ++row) {
        const int y = H - 1 - (row * 4 + 2) - cardPreview.offsetY;
        if (y < 0 || y >= ch) continue;
        for (int b = 0; b < loomCard.rowBits; ++b) {
            const int x = b * 4 + 1 - cardPreview.offsetX;
            if (x < 0 || x >= cw) continue;
            const bool hook = b < loomLayout.hooks;
            unsigned long want;
            if (loomCard.bit(row, b)) want = hook ? 0x000000 : 0x0000ff;
            else if (cardPreview.weftColours) want = row % 2 ? kWeftB : kWeftA;
            else want = hook ? 0xffffff : 0xffff00;
            ++checked;
            bad += (XGetPixel(img, x, y) & 0xffffff) != want;
        }
    }
    XDestroyImage(img);
    return std::to_string(checked) + " " + std::to_string(bad);
}

// Pixel rows of the card that are grey across its whole width.
int greyCardRows() {
    Widget area = slot(kSlotCardPreview);
    if (!area || !XtIsRealized(area)) return -1;
    Dimension w = 0, h = 0;
    XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, nullptr);
    const int cw = std::min<int>(w, cardExtentWidth()), ch = std::min<int>(h, cardExtentHeight());
    XImage *img = XGetImage(XtDisplay(area), XtWindow(area), 0, 0, unsigned(cw), unsigned(ch), AllPlanes, ZPixmap);
    if (!img) return -1;
    int rows = 0;
    for (int y = 0; y < ch; ++y) {
        bool grey = true;
        for (int x = 0; x < cw && grey; ++x) grey = (XGetPixel(img, x, y) & 0xffffff) == 0x808080;
        rows += grey;
    }
    XDestroyImage(img);
    return rows;
}

std::string cardText() {
    std::string s;
    for (int r = 0; r < loomCard.rows; ++r)
        for (int b = 0; b < loomCard.rowBits; ++b) s += char('0' + loomCard.bit(r, b));
    return s;
}

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "loom " << geometryOf(named("*loomCascade")) << "\n";
    out << "cardentry " << geometryOf(named("*cardPreviewItem")) << "\n";
    out << "verdolentry " << geometryOf(named("*verdolPreviewItem")) << "\n";
    out << "verdol " << windowMapped[27] << " " << geometryOf(slot(kSlotVerdolArea)) << "\n";
    out << "verdoloffset " << cardPreview.verdolOffsetX << " " << cardPreview.verdolOffsetY << "\n";
    {
        // Black pixels of the Verdol preview (its holes, lines and numbers).
        int ink = 0;
        Widget v = slot(kSlotVerdolArea);
        if (v && XtIsRealized(v) && windowMapped[27]) {
            Dimension w = 0, h = 0;
            XtVaGetValues(v, XmNwidth, &w, XmNheight, &h, nullptr);
            if (XImage *img = XGetImage(XtDisplay(v), XtWindow(v), 0, 0, w, h, AllPlanes, ZPixmap)) {
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) ink += (XGetPixel(img, x, y) & 0xffffff) == 0;
                XDestroyImage(img);
            }
        }
        out << "verdolink " << ink << "\n";
    }
    out << "mesh " << setupInt(SK_MESH_PIX) << "\n";
    out << "formatmenu " << geometryOf(named("*loomFormat")) << "\n";
    out << "typemenu1 " << geometryOf(named("*hookT1")) << "\n";
    out << "preview " << geometryOf(slot(kSlotCardPreview)) << "\n";
    out << "weaves " << geometryOf(slot(kSlotLoomWeaves)) << "\n";
    out << "dialog " << windowMapped[12] << "\n";
    out << "card " << windowMapped[25] << "\n";
    out << "format " << loomLayout.cardFormat << "\n";
    out << "zoom " << cardPreview.zoom << "\n";
    out << "weftbutton " << geometryOf(named("*cardWeftColours")) << "\n";
    out << "weftcoloursflag " << cardPreview.weftColours << "\n";
    out << "cardrows " << loomCard.rows << "\n";
    out << "offset " << cardPreview.offsetX << " " << cardPreview.offsetY << "\n";
    {
        int bx = -1, by = -1;
        if (Widget b = named("*cardHScroll")) XtVaGetValues(b, XmNvalue, &bx, nullptr);
        if (Widget b = named("*cardVScroll")) XtVaGetValues(b, XmNvalue, &by, nullptr);
        out << "bars " << bx << " " << by << "\n";
    }
    out << "grid " << cardPreview.grid << "\n";
    {
        // The hook types of the card's hooks: "G" when every one is a dobby
        // shaft (type 6).
        bool dobby = !loomCard.hookTypes.empty();
        for (int h = 0; h < loomLayout.hooks && size_t(h) < loomCard.hookTypes.size(); ++h)
            dobby = dobby && loomCard.hookTypes[size_t(h)] == 6;
        out << "hooktypes " << (dobby ? "G" : "layout") << "\n";
        Widget e = slot(kSlotErrorDialog);
        out << "error " << (e && XtIsManaged(e) ? 1 : 0) << "\n";
        out << "errortext " << (e && XtIsManaged(e) ? qdriver::textLineOf(e, XmNmessageString) : "") << "\n";
    }
    out << "gridbutton " << geometryOf(named("*cardGrid")) << "\n";
    out << "cursor " << (cardPreviewCursor == 0 ? "normal" : cardPreviewCursor == moveCursor ? "move" : "other") << "\n";
    out << "type1 " << loomLayout.hookLayout[1].letter << "\n";
    out << "cardbits " << cardText() << "\n";
    out << "previewwindow " << shellWindow(slot(kSlotCardPreview)) << "\n";
    out << "slotlist";
    for (int i = 0; i < loomWeaveSlotCount; ++i) out << " " << loomWeaveSlotList[i];
    out << "\nselected " << selectedLoomWeave << "\n";
    out << "weavecell " << loomWeavesCellSize() << "\n";
    out << "weavestip " << loomWeavesTooltipShown() << "\n";
    out << "tipshell " << (tipShell && isWidgetViewable(tipShell) ? 1 : 0) << "\n";
    {
        Widget edit = named("*loomWeavesEdit");
        out << "weavesedit " << geometryOf(edit) << " " << (edit && XtIsSensitive(edit) ? 1 : 0) << "\n";
        out << "editor " << windowMapped[3] << " " << weaveState.ends << "x" << weaveState.picks << "\n";  // 3: the weave editor's flag
    }
    out << "selvedgethreading";
    for (int i = 0; i < 6; ++i) out << " " << selvedgeThreading[0][i];
    out << "\n";
    out << "weavezoom " << geometryOf(named("*loomWeavesZoomIn")) << " " << geometryOf(named("*loomWeavesZoomOut"))
        << " " << (slot(kSlotLoomWeavesZoomIn) && XtIsSensitive(slot(kSlotLoomWeavesZoomIn)) ? 1 : 0)
        << (slot(kSlotLoomWeavesZoomOut) && XtIsSensitive(slot(kSlotLoomWeavesZoomOut)) ? 1 : 0) << "\n";
    for (int s : {0, 8}) out << "loomweave" << s << " " << loomWeaves[s].matrix.width << "x" << loomWeaves[s].matrix.height << "\n";
    // Controls of the format table: slots and spin entries.
    for (int s : {123, 981, 581, 127, 119, 117, 132, 133, 773, 1099, 1100, 958, 120, 743})
        out << "slot" << s << " " << shown(slot(s)) << "\n";
    for (int e : {33, 34, 211, 229, 100, 85, 94})
        out << "entry" << e << " " << (spinEntries && spinEntries[e].label ? shown(XtParent(spinEntries[e].label)) : -1)
            << "\n";
    out << "row108 " << (slot(kSlotHookOrder) ? shown(XtParent(slot(kSlotHookOrder))) : -1) << "\n";
    out << "row112 " << (slot(112) ? shown(XtParent(slot(112))) : -1) << "\n";
    // The layout editor: hooks, the rows shown, their labels and counts, and
    // where the widgets of rows 0 and 1 are.
    out << "hooks " << loomLayout.hooks << "\n";
    out << "rowbits " << loomCard.rowBits << "\n";
    int rowsShown = 0;
    for (int i = 0; i < kLayoutRows; ++i) {
        const std::string n = std::to_string(i);
        if (Widget l = named(("*hookL" + n).c_str()); l && XtIsManaged(l)) {
            ++rowsShown;
            XmString xs = nullptr;
            XtVaGetValues(l, XmNlabelString, &xs, nullptr);
            char *text = nullptr;
            if (xs) text = static_cast<char *>(XmStringUnparse(xs, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
            out << "label" << i << " " << (text ? text : "") << "\n";
            XtFree(text);
            XmStringFree(xs);
        }
        out << "count" << i << " " << loomLayout.hookLayout[i].count << "\n";
    }
    out << "rowsshown " << rowsShown << "\n";
    for (const char *w : {"hookL0", "hookT0", "hookC0", "hookL1", "hookT1", "hookC1", "spin33T", "spin33D"})
        out << w << " " << geometryOf(named((std::string("*") + w).c_str())) << "\n";
    // The format buttons' pictures, the destination and its menu, the draft mode.
    for (const char *b : {"fmt7", "fmt40"}) {
        unsigned char type = 0;
        if (Widget w = named((std::string("*") + b).c_str())) XtVaGetValues(w, XmNlabelType, &type, nullptr);
        out << b << "icon " << (type == XmPIXMAP_AND_STRING ? "picture" : type == XmSTRING ? "text" : "other") << "\n";
    }
    out << "makerpicture " << (access(iconPathOfImage("staubli"), R_OK) == 0) << "\n";
    out << "destination " << loomOutput.destination << "\n";
    if (Widget l = slot(132)) {
        XmString xs = nullptr;
        XtVaGetValues(l, XmNlabelString, &xs, nullptr);
        char *text = xs ? static_cast<char *>(XmStringUnparse(xs, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                             XmOUTPUT_ALL))
                        : nullptr;
        out << "destlabel " << (text ? text : "") << "\n";
        XtFree(text);
        XmStringFree(xs);
    }
    {
        Widget history = nullptr;
        if (Widget m = slot(117)) XtVaGetValues(m, XmNmenuHistory, &history, nullptr);
        out << "destmenu " << (history ? XtName(history) : "") << "\n";
    }
    out << "draftmode " << weaveState.dobbyWeave << "\n";
    out << "usermode " << userMode << "\n";
    out << "edges " << loomOutputState.edgesAndFringe << "\n";
    for (int s : {625, 128, 126}) out << "slot" << s << " " << shown(slot(s)) << "\n";
    out << "extract531 " << (slot(531) && XtIsSensitive(slot(531)) ? 1 : 0) << "\n";
    {
        Widget bar = nullptr;
        if (Widget sw = named("*loomLayoutScroll")) XtVaGetValues(sw, XmNverticalScrollBar, &bar, nullptr);
        int value = -1;
        if (bar) XtVaGetValues(bar, XmNvalue, &value, nullptr);
        out << "layoutscroll " << value << "\n";
    }
    out << "row121 " << (slot(121) ? shown(XtParent(slot(121))) : -1) << "\n";
    // The control values the card is built with.
    out << "speed0 " << varLoomSpeedValues[0] << "\n";
    out << "tension0 " << varWarpTensionValues[0] << "\n";
    out << "pile0 " << (unitFieldValue(49) ? *unitFieldValue(49) : -1) << "\n";
    // Settings of the layout beside what their toggles show: "value state".
    auto state = [](Widget t) { return t ? std::to_string(XmToggleButtonGetState(t) ? 1 : 0) : std::string("-"); };
    out << "gzip " << loomLayout.gzip << " " << state(slot(119)) << "\n";
    out << "dos " << loomLayout.dosLineEnds << " " << state(slot(424)) << "\n";
    out << "dobby " << loomLayout.dobbyFormatOption << " " << state(slot(kSlotFormatOption3))
        << state(slot(kSlotFormatOption1)) << state(slot(kSlotFormatOption2)) << "\n";
    // The card name field and the weave repeats as their widgets show them.
    auto fieldText = [](Widget f) {
        char *t = f ? XmTextFieldGetString(f) : nullptr;
        std::string v = t ? t : "";
        XtFree(t);
        return v;
    };
    out << "cardname " << fieldText(slot(133)) << "\n";
    out << "entry92text " << fieldText(spinEntries ? spinEntries[92].text : nullptr) << "\n";
    out << "entry192text " << fieldText(spinEntries ? spinEntries[192].text : nullptr) << "\n";
    out << gExtra;
    qdriver::writeReport(workDir, out.str());
}

// Whether an option menu's list is on the screen, and where one of its entries is.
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
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(XtDisplay(entry), XtWindow(entry), DefaultRootWindow(XtDisplay(entry)), 0, 0, &x,
                          &y, &child);
    Dimension w = 0, h = 0;
    XtVaGetValues(entry, XmNwidth, &w, XmNheight, &h, nullptr);
    return "posted 1\nentry " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
           std::to_string(h) + "\n";
}

void handle(const std::string &command) {
    gExtra.clear();
    std::istringstream in(command);
    std::string word;
    in >> word;
    if (word == "weave8") {
        // A 2 x 2 weave in loom weave slot 8, and selvedge threading 7 7 7 ...
        int w = 2;
        in >> w;
        allocMatrix(&loomWeaves[8].matrix, w, w);
        for (int i = 0; i < kSelvedgeEnds; ++i) selvedgeThreading[0][i] = 7;
    }
    if (word == "format") {
        int n = 0;
        in >> n;
        const std::string name = "*fmt" + std::to_string(n);
        if (Widget b = named(name.c_str())) XtCallCallbacks(b, XmNactivateCallback, nullptr);
    }
    if (word == "menu") {
        std::string menu, entry;
        in >> menu >> entry;
        gExtra += menuState(menu, entry);
    }
    // Loom speed and pile height in use, warp tension not; a value typed
    // into the first level field of each.
    if (word == "levels") {
        patternKindEnabled[5] = 1;
        patternKindEnabled[4] = 0;
        patternKindEnabled[8] = 1;
        const std::pair<Widget, const char *> typed[] = {{levelValues[kLevelLoomSpeed][0][0], "321"},
                                                         {levelValues[kLevelWarpTension][0][0], "4321"},
                                                         {levelValues[kLevelPileHeight][0][0], "7.5"}};
        int n = 0;
        for (const auto &[w, text] : typed) {
            gExtra += "field" + std::to_string(n++) + " " + (w ? "1" : "0") + "\n";
            if (w) XmTextFieldSetString(w, const_cast<char *>(text));
        }
    }
    if (word == "otherdst") {  // JAC_OTHER_DST= names a file
        in >> loomOutput.otherDestination;
    }
    if (word == "destination") {
        int n = 0;
        in >> n;
        const std::string name = "*dst" + std::to_string(n);
        if (Widget b = named(name.c_str())) XtCallCallbacks(b, XmNactivateCallback, nullptr);
    }
    // The edges-and-fringe toggle, as a click on it changes it.
    if (word == "edges")
        if (Widget t = slot(kSlotEdgesToggle)) XmToggleButtonSetState(t, !XmToggleButtonGetState(t), True);
    // Twenty-four layout rows of one hook each, as a loom layout read in.
    if (word == "manyrows") {
        for (int i = 0; i < kLayoutRows; ++i) loomLayout.hookLayout[i] = LayoutRow{1, i < 24 ? 1 : 0};
        loomLayout.hookLayout[0].letter = 5;  // a binary shuttle: loom weave 1
        displayPunchInfo();
    }
    if (word == "draftoff") weaveState.dobbyWeave = 0;
    // The hooks-from-weave toggle clicked; a layout refresh as a read layout gives.
    if (word == "hooksfromweave")
        if (Widget t = named("*tgHooksFromWeave")) XmToggleButtonSetState(t, !XmToggleButtonGetState(t), True);
    if (word == "refreshrows" && loomDialogUi.refreshLayoutRows) loomDialogUi.refreshLayoutRows();
    // "mode N": the toggle of user mode N (-1..1) in the user-mode box
    // turned on, as a click on it does.
    if (word == "mode") {
        int n = 0;
        in >> n;
        const char *names[] = {"*modeSimplified", "*modeUser", "*modeMagic"};
        if (n >= -1 && n <= 1)
            if (Widget t = named(names[n + 1])) XmToggleButtonSetState(t, True, True);
    }
    if (word == "pixels") gExtra += "pixels " + checkPixels() + "\n";
    if (word == "weftcolours") {
        // Weft colours a and b picked in turn, in colours whose channels differ.
        PatternRecord &weft = patternRecords[1];
        for (int i = 0; i < weft.threadCount && i < int(weft.sequence.size()); ++i)
            weft.sequence[size_t(i)] = uint8_t(25 + i % 2);
        const unsigned long rgb[2] = {kWeftA, kWeftB};
        for (int i = 0; i < 2; ++i) {
            ThreadColorTable[25 + i].screenR = uint8_t(rgb[i] >> 16);
            ThreadColorTable[25 + i].screenG = uint8_t(rgb[i] >> 8);
            ThreadColorTable[25 + i].screenB = uint8_t(rgb[i]);
        }
    }
    if (word == "cells") gExtra += "cells " + checkCells() + "\n";
    // The preview painted magenta behind the program's back.
    if (word == "stain") {
        Widget area = slot(kSlotCardPreview);
        Display *dpy = XtDisplay(area);
        GC gc = XCreateGC(dpy, XtWindow(area), 0, nullptr);
        XSetForeground(dpy, gc, pixelOfRgb(255, 0, 255));
        XFillRectangle(dpy, XtWindow(area), gc, 0, 0, 4000, 4000);
        XFreeGC(dpy, gc);
        XSync(dpy, False);
    }
    // "cover x y w h ...": windows put over these rectangles of the preview
    // and taken away again; the server exposes what they hid.
    if (word == "cover") {
        Widget area = slot(kSlotCardPreview);
        Display *dpy = XtDisplay(area);
        std::vector<Window> covers;
        int x, y, w, h;
        while (in >> x >> y >> w >> h) {
            int rx = 0, ry = 0;
            Window child;
            XTranslateCoordinates(dpy, XtWindow(area), DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
            XSetWindowAttributes a{};
            a.override_redirect = True;
            Window c = XCreateWindow(dpy, DefaultRootWindow(dpy), rx, ry, unsigned(w), unsigned(h), 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect, &a);
            XMapRaised(dpy, c);
            covers.push_back(c);
        }
        XSync(dpy, False);
        for (Window c : covers) XDestroyWindow(dpy, c);
        XSync(dpy, False);
    }
    // "magenta x y w h": magenta pixels of the preview inside that rectangle
    // and outside it.
    if (word == "magenta") {
        int x = 0, y = 0, w = 0, h = 0;
        in >> x >> y >> w >> h;
        Widget area = slot(kSlotCardPreview);
        Dimension ww = 0, wh = 0;
        XtVaGetValues(area, XmNwidth, &ww, XmNheight, &wh, nullptr);
        XImage *img = XGetImage(XtDisplay(area), XtWindow(area), 0, 0, ww, wh, AllPlanes, ZPixmap);
        int inside = 0, outside = 0;
        for (int py = 0; img && py < wh; ++py)
            for (int px = 0; px < ww; ++px)
                if ((XGetPixel(img, px, py) & 0xffffff) == 0xff00ff)
                    ++(px >= x && px < x + w && py >= y && py < y + h ? inside : outside);
        if (img) XDestroyImage(img);
        gExtra += "magenta " + std::to_string(inside) + " " + std::to_string(outside) + " " +
                  std::to_string(int(ww) * int(wh) - w * h) + "\n";
    }
    if (word == "imagegrid") {
        // imagegrid N: the setting IMAGE_GRID_VIEW=, then the preview redrawn.
        int n = 0;
        in >> n;
        setSetupInt(SK_IMAGE_GRID_VIEW, n);
        previewJacCB(nullptr, const_cast<char *>("8"), nullptr);
        XSync(XtDisplay(slot(kSlotCardPreview)), False);
        gExtra += "greyrows " + std::to_string(greyCardRows()) + "\n";
    }
    if (word == "texts") {
        gExtra += "rulergreys " + std::to_string(textGreys(named("*cardHookRuler"), 40)) + "\n";
        gExtra += "weavesgreys " + std::to_string(textGreys(slot(kSlotLoomWeaves), 30)) + "\n";
        // Below the first slot's two caption lines: its weave.
        gExtra += "weavescoloured " + std::to_string(colouredPixels(slot(kSlotLoomWeaves), 36, 56)) + "\n";
        gExtra += "carddrawable " + std::to_string(cardDrawable() != 0) + "\n";
    }
    // A loom layout file opened (load type 23).
    if (word == "loadlayout") {
        std::string path;
        in >> path;
        gExtra += "loaded " + std::to_string(loadFileByType(path.c_str(), 23)) + "\n";
    }
    // A toggle of the dialog by its name, as a click on it changes it.
    if (word == "click") {
        std::string name;
        in >> name;
        if (Widget t = named(("*" + name).c_str())) XmToggleButtonSetState(t, !XmToggleButtonGetState(t), True);
    }
    // A push button of the dialog by its name, as a click on it activates it.
    if (word == "push") {
        std::string name;
        in >> name;
        if (Widget b = named(("*" + name).c_str())) XtCallCallbacks(b, XmNactivateCallback, nullptr);
    }
    // A layout of 20 weave hooks and 4 loom fringe hooks over the 24 ends,
    // then the loom menu's extraction by the layout.
    if (word == "fringezone") {
        loomLayout.hooks = 24;
        loomLayout.weftBytes = 0;
        for (LayoutRow &row : loomLayout.hookLayout) row = LayoutRow{0, 0};
        loomLayout.hookLayout[0] = LayoutRow{1, 20};
        loomLayout.hookLayout[1] = LayoutRow{11, 4};
        extractWeaveUsingLayoutXCB(nullptr, const_cast<char *>("0"), nullptr);
    }
    // The weave repeats set and shown in their field, as a fabric read shows them.
    if (word == "repeats") {
        in >> fabricProperties.jacquardWeaveRepeats;
        setSpinEntryInt(92, &fabricProperties.jacquardWeaveRepeats);
    }
    // The compression setting changed behind the dialog's back.
    if (word == "gzipbehind") in >> loomLayout.gzip;
    // The dialog in front of the previews again (as its 'k' would).
    if (word == "front") raiseShellOfWidget(slot(kSlotLoomDialog));
    // The program's tooltip window up, as another view puts it up.
    if (word == "tipup") {
        if (!tipShell) createTipWindow(topLevel);
        setLabelText(tipLabel, "another view");
        XtVaSetValues(tipShell, XmNx, 5, XmNy, 5, nullptr);
        XtPopup(tipShell, XtGrabNone);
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
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }

// Loom > Card preview, from a report of the main window's menu bar.
void chooseCardPreview(Report r) {
    clickOn(r["loom"]);
    clickOn(ask()["cardentry"]);
}

// The user's way through an option menu: press on its button, and once its
// list is on the screen, drag to the entry and let go. A loaded machine may
// lose the press (or take it before the dialog is in front), so the whole
// choice is tried again, up to three times, until `done` holds.
template <typename Pred>
Report chooseFromMenu(const std::string &menu, const std::string &geometryKey, const std::string &entry, Pred done,
                      const std::string &before = "report") {
    Report r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        r = ask(before);
        int x = 0, y = 0, w = 0, h = 0;
        std::istringstream(r[geometryKey]) >> x >> y >> w >> h;
        xdotool({"mousemove", "--sync", std::to_string(x + w / 2), std::to_string(y + h / 2), "mousedown", "1"});
        // The program counts a press and release within its multi-click
        // time (1 s) as a click, which leaves the list up: hold past it.
        std::this_thread::sleep_for(1200ms);
        for (int i = 0; i < 80; ++i) {
            r = ask("menu " + menu + " " + entry);
            if (!r["entry"].empty()) break;
            std::this_thread::sleep_for(100ms);
        }
        std::istringstream(r["entry"]) >> x >> y >> w >> h;
        if (r["entry"].empty()) x = y = w = h = 0;
        xdotool({"mousemove", "--sync", std::to_string(x + w / 2), std::to_string(y + h / 2)});
        xdotool({"mouseup", "1"});
        r = qdriver::waitFor(workDir, done);
        if (done(r)) return r;
    }
    return r;
}

// A jacquard fabric of 24 ends by `picks` random picks, on a layout of
// `hooks` hooks with four selvedge hooks each side.
std::string cardFabricText(const char *name, int picks, int hooks, unsigned seed) {
    using weavegen::line;
    weavegen::Rows rows = weavegen::randomRows(24, picks, seed);
    const weavegen::Rows selvedge = {"1100", "0110", "0011", "1001"};
    const std::string p = std::to_string(picks);
    return "# Fabric\njacquard 24 x " + p + "\n#\n300 250\n#\n" + line("FNAME=", name) +
           "# osnova\n0\n#\n-1\n24A\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n" + p + "a\n" + line("BINDING") +
           line("DIM=", "24 " + p) + line("BATMAP=") + weavegen::weaveBytes(rows, 24) + line("END") +
           line("LOOM_LAYOUT") + line("NO_HOOKS=", std::to_string(hooks)) + line("CAM_FORMAT=", "Staubli JC5") +
           line("HOOK_LAYOUT=", "4C " + std::to_string(hooks - 8) + "B 4D") + line("WEAVE_NO=", "0") + line("BINDING") +
           line("DIM=", "4 4") + line("BATMAP=") + weavegen::weaveBytes(selvedge, 4) + line("END") + line("END");
}

std::string fabricText() { return cardFabricText("Card", 16, 40, 44); }

// A card larger than the preview's window (640 x 400) at zoom 4: 200
// hooks by 160 rows.
std::string largeCardText() { return cardFabricText("Large", 160, 200, 45); }

std::string windowName(const std::string &id) {
    std::string out;
    qtest::run({"xprop", "-id", id, "WM_NAME"}, &out);
    return out;
}

class LoomOutputGui : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server->ok());
        setenv("DISPLAY", server->display().c_str(), 1);
        workDir = home.path();
        // The user mode: the simplified mode of a new user hides controls
        // the walks below reach.
        qtest::writeFile(home.file(".velmor"), "#SAVE_LOOM_LAYOUT_IN_FABRIC=1\n#PROGRAM_MODE=0\n#END\n");
        const std::string fabric = home.file("card.fab");
        qtest::writeFile(fabric, fabric_());
        Report r = qdriver::startQuillo(home, workDir, fabric, started, &pid);
        ASSERT_FALSE(r["number"].empty());
    }
    void TearDown() override {
        qdriver::stopQuillo(pid);
    }
    // The fabric the program opens.
    virtual std::string fabric_() const { return fabricText(); }
    std::unique_ptr<qtest::XvfbServer> server;
    qtest::TempDir home;
    pid_t pid = -1;
};

class LoomOutputLargeCardGui : public LoomOutputGui {
protected:
    std::string fabric_() const override { return largeCardText(); }
};

}  // namespace

TEST_F(LoomOutputGui, TheUsersPathThroughTheLoomOutput) {
    const std::string out = qtest::readText(home.file("out"));
    for (int s : {105, 106, 108, 112, 113, 117, 119, 120, 121, 122, 123, 125, 126, 127, 128, 129, 130, 131, 132, 133,
                  231, 295, 424, 425, 512, 519, 520, 521, 522, 581, 625, 697, 698, 743, 745, 773, 808, 824, 938, 957,
                  958, 981, 1053, 1098, 1099, 1100, 1101, 135, 18, 776, 110})
        EXPECT_EQ(out.find("uninitialised widget " + std::to_string(s) + "\n"), std::string::npos) << s;
    EXPECT_EQ(out.find("Wc:"), std::string::npos) << out.substr(0, 2000);

    // 'k' over the main window raises the loom output dialog. The fabric
    // named on the command line loads on the main view's first expose, which
    // may come after the first report on a loaded machine.
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    EXPECT_EQ(r["format"], "7");  // the layout's "Staubli JC5"
    clickOn(r["main"]);
    keys({"k"});
    r = ask();
    ASSERT_EQ(r["dialog"], "1");
    EXPECT_EQ(r["slotlist"], "0 8 9");
    qdriver::screenshot("quillo_loom_output_dialog.png");

    // A format from the menu: format 7 to 18 (Staubli 19.33).
    r = chooseFromMenu("loomFormat", "formatmenu", "fmt18", [](Report &x) { return x["format"] == "18"; });
    EXPECT_EQ(r["format"], "18");
    for (const char *k : {"slot117", "slot132", "slot133", "slot119", "entry229"}) EXPECT_EQ(r[k], "0") << k;
    EXPECT_EQ(r["slot581"], "1");
    EXPECT_EQ(r["entry33"], "1");
    struct Case {
        int format;
        std::vector<std::pair<std::string, std::string>> want;
    };
    const Case cases[] = {
        {7, {{"slot133", "1"}, {"slot119", "1"}, {"row112", "1"}, {"row108", "1"}, {"slot123", "0"}, {"slot773", "0"}}},
        {35, {{"slot123", "1"}, {"slot981", "1"}, {"slot773", "1"}, {"entry211", "1"}, {"row108", "0"}, {"entry33", "0"}}},
        {41, {{"slot1099", "1"}, {"slot1100", "1"}, {"slot581", "0"}, {"entry100", "0"}, {"slot773", "1"}}},
    };
    for (const Case &c : cases) {
        r = ask("format " + std::to_string(c.format));
        EXPECT_EQ(r["format"], std::to_string(c.format));
        for (const auto &[k, v] : c.want) EXPECT_EQ(r[k], v) << c.format << " " << k;
    }
    r = ask("format 7");

    // Loom > Card preview: the card at zoom 4, bits as squares with the grey grid.
    chooseCardPreview(r);
    std::this_thread::sleep_for(500ms);
    r = ask("pixels");
    ASSERT_EQ(r["card"], "1");
    EXPECT_EQ(r["zoom"], "4");
    int checked = 0, bad = -1;
    std::istringstream(r["pixels"]) >> checked >> bad;
    EXPECT_GT(checked, 1000) << r["pixels"];
    EXPECT_EQ(bad, 0) << r["pixels"];
    qdriver::screenshot("quillo_card_preview.png");
    // The hook ruler's numbers are Xft text, drawn through the loom
    // output's shared handle.
    r = ask("texts");
    EXPECT_GT(std::atoi(r["rulergreys"].c_str()), 2) << r["rulergreys"];
    EXPECT_EQ(r["carddrawable"], "1");

    // The pointer over the preview writes the readout into the window title.
    int px = 0, py = 0, pw = 0, ph = 0;
    std::istringstream(r["preview"]) >> px >> py >> pw >> ph;
    xdotool({"mousemove", "--sync", std::to_string(px + 6), std::to_string(py + 1)});
    std::this_thread::sleep_for(300ms);
    const std::string title = windowName(r["previewwindow"]);
    EXPECT_NE(title.find("Weft (40x16): Row"), std::string::npos) << title;
    EXPECT_NE(title.find(",     2 Selvedge"), std::string::npos) << title;

    // The digit 1 zooms to 1.
    xdotool({"mousemove", "--sync", std::to_string(px + 20), std::to_string(py + 20), "click", "1"});
    keys({"1"});
    r = ask();
    EXPECT_EQ(r["zoom"], "1");

    // Another type in the second layout row's menu changes the card.
    const std::string before = r["cardbits"];
    r = chooseFromMenu("hookT1", "typemenu1", "typeC", [](Report &x) { return x["type1"] != "1"; }, "front");
    EXPECT_NE(r["type1"], "1");
    EXPECT_NE(r["cardbits"], before);

    // The loom weaves view: select slot 0, copy it into the next slot (8) with button 3.
    int wx = 0, wy = 0, ww = 0, wh = 0;
    std::istringstream(r["weaves"]) >> wx >> wy >> ww >> wh;
    ASSERT_GT(wh, 0);
    const int slots = 3;
    const int band = std::min(slots * 512, wh) / slots;
    xdotool({"mousemove", "--sync", std::to_string(wx + 20), std::to_string(wy + band / 2), "click", "1"});
    xdotool({"mousemove", "--sync", std::to_string(wx + 20), std::to_string(wy + band + band / 2), "click", "3"});
    r = ask();
    EXPECT_EQ(r["loomweave8"], "4x4");
    EXPECT_EQ(r["selected"], "8");
    qdriver::screenshot("quillo_loom_weaves.png");
    // The loom weaves view's captions are Xft text too.
    r = ask("texts");
    EXPECT_GT(std::atoi(r["weavesgreys"].c_str()), 2) << r["weavesgreys"];
    // The weaves are drawn in the fabric's thread colours, not black and white.
    EXPECT_GT(std::atoi(r["weavescoloured"].c_str()), 100) << r["weavescoloured"];
}

namespace {
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
Box boxOf(const std::string &geometry) {
    Box b;
    std::istringstream(geometry) >> b.x >> b.y >> b.w >> b.h;
    return b;
}
// Types a value into a text field: a click into it, the old text erased,
// the new one and Enter.
void typeInto(const std::string &geometry, const std::string &text) {
    clickOn(geometry);
    keys({"End"});
    for (int i = 0; i < 8; ++i) keys({"BackSpace"});
    std::vector<std::string> args = {"type", "--delay", "60", text};
    xdotool(args);
    keys({"Return"});
}

}  // namespace

// The layout editor of the loom output dialog: a table of labels, type menus
// and count fields with a width for each column; the hooks entry (33) and a
// typed count drive the rows and the card in the preview.
TEST_F(LoomOutputGui, TheLayoutEditorDrivesTheCard) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    ASSERT_EQ(r["format"], "7");
    clickOn(r["main"]);
    keys({"k"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    r = ask("front");
    // "4C 32B 4D" on 40 hooks: three rows and the empty one after them are not walked.
    EXPECT_EQ(r["rowsshown"], "3");
    EXPECT_EQ(r["label0"], "01:");
    EXPECT_EQ(r["label2"], "37:");
    // Columns: labels narrower than the type menus and right of nothing; the
    // counts to the right of the menus, the rows one below the other.
    const Box l0 = boxOf(r["hookL0"]), t0 = boxOf(r["hookT0"]), c0 = boxOf(r["hookC0"]);
    const Box l1 = boxOf(r["hookL1"]), t1 = boxOf(r["hookT1"]), c1 = boxOf(r["hookC1"]);
    ASSERT_GT(t0.w, 0);
    EXPECT_LT(l0.w, t0.w / 2) << r["hookL0"] << " / " << r["hookT0"];
    EXPECT_LE(l0.x + l0.w, t0.x);
    EXPECT_LE(t0.x + t0.w, c0.x);
    EXPECT_LT(c0.w, t0.w * 2);
    EXPECT_EQ(t1.x, t0.x);
    EXPECT_EQ(c1.x, c0.x);
    EXPECT_EQ(l1.x + l1.w, l0.x + l0.w);
    EXPECT_GE(t1.y, t0.y + t0.h - 2);
    EXPECT_LT(std::abs((l0.y + l0.h / 2) - (t0.y + t0.h / 2)), 3);
    qdriver::screenshot("quillo_loom_layout_rows.png");

    // The card preview open at its start.
    r = ask("front");
    chooseCardPreview(r);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["card"] == "1"; });
    ASSERT_EQ(r["card"], "1");
    EXPECT_EQ(r["rowbits"], "40");

    // 48 hooks typed into entry 33: the empty row after the layout shows from
    // hook 41 and the card is 48 bits wide (the short layout repeated).
    r = ask("front");
    typeInto(r["spin33T"], "48");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["rowbits"] == "48"; });
    EXPECT_EQ(r["hooks"], "48");
    EXPECT_EQ(r["rowbits"], "48");
    EXPECT_EQ(r["rowsshown"], "4");
    EXPECT_EQ(r["label3"], "41:");
    std::string before = r["cardbits"];
    // Its down arrow: 47 hooks, and the card follows.
    clickOn(r["spin33D"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["rowbits"] == "47"; });
    EXPECT_EQ(r["hooks"], "47");
    EXPECT_EQ(r["label3"], "41:");
    EXPECT_NE(r["cardbits"], before);

    // A count typed into the second row: 20 weave hooks; the third row starts
    // at 25 and the card changes. The count typed is read, not overwritten.
    before = r["cardbits"];
    r = ask("front");
    typeInto(r["hookC1"], "20");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["count1"] == "20"; });
    EXPECT_EQ(r["count1"], "20");
    EXPECT_EQ(r["label2"], "25:");
    EXPECT_EQ(r["label3"], "29:");
    EXPECT_NE(r["cardbits"], before);

    // 1344 hooks: four-digit labels; a count larger than the hooks left is
    // cut to them.
    r = ask("front");
    typeInto(r["spin33T"], "1344");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["hooks"] == "1344"; });
    EXPECT_EQ(r["label0"], "0001:");
    EXPECT_EQ(r["label2"], "0025:");
    r = ask("front");
    typeInto(r["hookC1"], "9999");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["count1"] != "20"; });
    EXPECT_EQ(r["count1"], "1340");  // 1344 - 5 + 1
    EXPECT_EQ(r["rowsshown"], "2");
    qdriver::screenshot("quillo_loom_layout_typed.png");
}

// Values typed into the control fields of the main window reach the settings
// when Loom > Card preview builds the card: the loom-speed levels and the
// pile heights (unit fields 49..57) of the kinds in use, not the warp
// tension levels of a kind that is off.
TEST_F(LoomOutputGui, TheCardReadsTheControlFieldsBack) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    ASSERT_EQ(r["format"], "7");
    r = ask("levels");
    for (const char *k : {"field0", "field1", "field2"}) EXPECT_EQ(r[k], "1") << k;
    const std::string tensionBefore = r["tension0"];
    EXPECT_NE(r["speed0"], "321");
    EXPECT_NE(r["pile0"], "7.5");
    chooseCardPreview(r);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["card"] == "1"; });
    ASSERT_EQ(r["card"], "1");
    EXPECT_EQ(r["speed0"], "321");
    EXPECT_EQ(r["pile0"], "7.5");
    EXPECT_EQ(r["tension0"], tensionBefore);
}

// The format and destination menus of the dialog: the makers' pictures on
// the format buttons, the USB emulator entry (229) only at destination 6, the
// floppy-only format 22, the draft mode a dobby format turns on, and the edge
// and fringe controls that follow their toggle.
TEST_F(LoomOutputGui, FormatAndDestinationChoices) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    ASSERT_EQ(r["format"], "7");
    // The makers' pictures are drawn into the run tree with the suite (all).
    ASSERT_EQ(r["makerpicture"], "1") << "the run tree has no maker pictures";
    EXPECT_EQ(r["fmt7icon"], "picture");  // Staubli
    EXPECT_EQ(r["fmt40icon"], "text");    // no maker
    struct Dest {
        int n;
        const char *entry229, *slot625;
    };
    for (const Dest &d : {Dest{0, "0", "1"}, Dest{6, "1", "1"}, Dest{2, "0", "0"}, Dest{6, "1", "1"}}) {
        r = ask("destination " + std::to_string(d.n));
        EXPECT_EQ(r["destination"], std::to_string(d.n));
        EXPECT_EQ(r["entry229"], d.entry229) << d.n;
        EXPECT_EQ(r["slot625"], d.slot625) << d.n;
    }
    // Destination 3 names the folder of the setting's file, where the card goes.
    r = ask("otherdst /srv/looms/rose.fab");
    r = ask("destination 3");
    EXPECT_EQ(r["destination"], "3");
    EXPECT_NE(r["destlabel"].find(" /srv/looms/"), std::string::npos) << r["destlabel"];
    EXPECT_EQ(r["destlabel"].find("rose.fab"), std::string::npos) << r["destlabel"];
    r = ask("destination 6");
    // Format 18 keeps both hidden at destination 6.
    r = ask("format 18");
    EXPECT_EQ(r["entry229"], "0");
    EXPECT_EQ(r["slot625"], "0");
    r = ask("format 7");
    // Format 1 with hooks from the weave: the Bonas weft toggle (slot 126)
    // stays hidden, also after a refresh of the layout rows.
    r = ask("format 1");
    EXPECT_EQ(r["slot126"], "1");
    r = ask("hooksfromweave");
    EXPECT_EQ(r["slot126"], "0");
    r = ask("refreshrows");
    EXPECT_EQ(r["slot126"], "0");
    r = ask("hooksfromweave");
    r = ask("format 7");

    // The edges and fringe: the two edge counts and the row of slot 121 show
    // while the toggle is on, and hide again when it is turned off.
    EXPECT_EQ(r["edges"], "0");
    EXPECT_EQ(r["entry85"], "0");
    r = ask("edges");
    EXPECT_EQ(r["edges"], "1");
    for (const char *k : {"entry85", "entry94", "row121"}) EXPECT_EQ(r[k], "1") << k;
    EXPECT_EQ(r["slot128"], "0");
    r = ask("edges");
    EXPECT_EQ(r["edges"], "0");
    for (const char *k : {"entry85", "entry94", "row121"}) EXPECT_EQ(r[k], "0") << k;

    // Format 22 takes its cards from the floppy: destination 0 in the menu.
    r = ask("destination 2");
    EXPECT_EQ(r["destmenu"], "dst2");
    r = ask("draftoff");
    EXPECT_EQ(r["draftmode"], "0");
    r = ask("format 22");
    EXPECT_EQ(r["destination"], "0");
    EXPECT_EQ(r["destmenu"], "dst0");
    // A dobby format turned the draft mode on; another keeps it.
    EXPECT_EQ(r["draftmode"], "1");
    r = ask("format 35");
    EXPECT_EQ(r["draftmode"], "1");
}

// The card name taken from the fabric keeps the file's extension unless
// extensions are hidden; hooks from the weave set the weave repeats to 0 and
// the field shows it.
TEST_F(LoomOutputGui, CardNameFromTheFabricAndHooksFromTheWeave) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    ASSERT_EQ(r["format"], "7");
    r = ask("push loomCardNameFromFabric");
    EXPECT_EQ(r["cardname"], "card.fab");
    r = ask("repeats 5");
    ASSERT_EQ(r["entry92text"], "5");
    r = ask("click tgHooksFromWeave");
    EXPECT_EQ(r["entry92text"], "0");
}

// The extraction by the layout shows the loom fringe hook it found in its
// spin entry (the first hook of the fringe zone).
TEST_F(LoomOutputGui, ExtractionShowsTheFringeHook) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    ASSERT_EQ(r["format"], "7");
    r = ask("fringezone");
    EXPECT_EQ(r["entry192text"], "21");
}

// A loom layout opened shows its settings in the dialog's toggles and in the
// dobby format's radio toggles; a click on a toggle sets the setting to what
// the toggle then shows, even when the two had come apart.
TEST_F(LoomOutputGui, AnOpenedLayoutShowsItsSettingsAndTheTogglesSetThem) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    ASSERT_EQ(r["format"], "7");
    EXPECT_EQ(r["gzip"], "0 0");
    EXPECT_EQ(r["dobby"], "3 100");
    const std::string layout = home.file("compressed.lay");
    qtest::writeFile(layout, "#LOOM_LAYOUT\n#DO_GZIP_JAC=1\n#DO_DOS_JAC=1\n#DOBBY_FORMAT_OPT=2\n#END\n");
    r = ask("loadlayout " + layout);
    ASSERT_EQ(r["loaded"], "1");
    EXPECT_EQ(r["gzip"], "1 1");
    EXPECT_EQ(r["dos"], "1 1");
    EXPECT_EQ(r["dobby"], "2 001");
    r = ask("click tgGzip");
    EXPECT_EQ(r["gzip"], "0 0");
    r = ask("gzipbehind 1");
    EXPECT_EQ(r["gzip"], "1 0");
    r = ask("click tgGzip");
    EXPECT_EQ(r["gzip"], "1 1");
    r = ask("click tgDos");
    EXPECT_EQ(r["dos"], "0 0");
    // Option 1 chosen: the option turned off on the way says nothing.
    r = ask("click opt1");
    EXPECT_EQ(r["dobby"], "1 010");
}

// A format choice shows its own controls and then hides again what the
// simplified user mode hides (the loom control rows, the J-format edge
// toggle, the weft menu); outside the simplified mode the format alone
// decides (slot 981 belongs to format 35 only).
TEST_F(LoomOutputGui, FormatChoiceKeepsTheSimplifiedModesControlsHidden) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    ASSERT_EQ(r["format"], "7");
    EXPECT_EQ(r["usermode"], "0");
    struct Step {
        const char *command, *mode, *slot120, *slot743, *slot119, *entry34, *slot981;
    };
    for (const Step &s : {Step{"format 7", "0", "1", "1", "1", "1", "0"},
                          Step{"mode -1", "-1", "0", "0", "0", "1", "0"},
                          Step{"format 35", "-1", "0", "0", "0", "0", "0"},
                          Step{"format 7", "-1", "0", "0", "0", "0", "0"},
                          Step{"mode 0", "0", "1", "1", "1", "0", "1"},
                          Step{"format 7", "0", "1", "1", "1", "1", "0"},
                          Step{"format 35", "0", "0", "0", "0", "0", "1"}}) {
        r = ask(s.command);
        EXPECT_EQ(r["usermode"], s.mode) << s.command;
        EXPECT_EQ(r["slot120"], s.slot120) << s.command;
        EXPECT_EQ(r["slot743"], s.slot743) << s.command;
        EXPECT_EQ(r["slot119"], s.slot119) << s.command;
        EXPECT_EQ(r["entry34"], s.entry34) << s.command;
        EXPECT_EQ(r["slot981"], s.slot981) << s.command;
    }
}

// Loom > Extract weave by layout is offered only while the weave is as wide
// as the layout (the hooks typed follow), and the wheel scrolls the layout
// rows.
TEST_F(LoomOutputGui, LayoutRowsScrollAndTheExtractItemFollowsTheHooks) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    ASSERT_EQ(r["format"], "7");
    EXPECT_EQ(r["extract531"], "0");  // 24 ends, 40 hooks
    clickOn(r["main"]);
    keys({"k"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    r = ask("front");
    typeInto(r["spin33T"], "24");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["hooks"] == "24"; });
    EXPECT_EQ(r["extract531"], "1");
    r = ask("front");
    typeInto(r["spin33T"], "25");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["hooks"] == "25"; });
    EXPECT_EQ(r["extract531"], "0");

    // More rows than the window holds: the wheel over a row label scrolls.
    r = ask("manyrows");
    r = ask("front");
    EXPECT_EQ(r["rowsshown"], "25");  // 24 rows of one hook and the empty one after them
    EXPECT_EQ(r["slotlist"], "0 8 1 9");
    EXPECT_EQ(r["layoutscroll"], "0");
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(r["hookL0"]) >> x >> y >> w >> h;
    ASSERT_GT(w, 0);
    xdotool({"mousemove", "--sync", std::to_string(x + w / 2), std::to_string(y + h / 2), "click", "5"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["layoutscroll"] != "0"; });
    EXPECT_GT(std::atoi(r["layoutscroll"].c_str()), 0) << r["layoutscroll"];
}

// The card preview: each row's unlifted bits in that pick's weft colour
// with the toggle; grid lines between the rows with IMAGE_GRID_VIEW=; a
// press shows the move cursor while the card follows the pointer, and the
// release brings the normal cursor back.
TEST_F(LoomOutputGui, CardPreviewWeftColoursRowGridAndDragCursor) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    clickOn(r["main"]);
    keys({"k"});
    ASSERT_EQ(ask()["dialog"], "1");
    r = ask("weftcolours");
    chooseCardPreview(r);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["card"] == "1"; });
    ASSERT_EQ(r["card"], "1");
    ASSERT_EQ(r["zoom"], "4");
    const int rows = std::atoi(r["cardrows"].c_str());
    ASSERT_GE(rows, 16);

    // No row grid without the setting; with it a grey line between every
    // two card rows (and a second one under every eighth row).
    r = ask("imagegrid 0");
    EXPECT_EQ(r["greyrows"], "0");
    r = ask("imagegrid 1");
    EXPECT_GE(std::atoi(r["greyrows"].c_str()), rows - 1) << r["greyrows"];
    r = ask("imagegrid 0");
    EXPECT_EQ(r["greyrows"], "0");

    // Black and white (blue and yellow) bits; then, through the toggle,
    // the unlifted bits of each row in its pick's weft colour.
    r = ask("cells");
    int checked = 0, bad = -1;
    std::istringstream(r["cells"]) >> checked >> bad;
    EXPECT_GT(checked, 200) << r["cells"];
    EXPECT_EQ(bad, 0) << r["cells"];
    clickOn(r["weftbutton"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weftcoloursflag"] == "1"; });
    ASSERT_EQ(r["weftcoloursflag"], "1");
    r = ask("cells");
    std::istringstream(r["cells"]) >> checked >> bad;
    EXPECT_GT(checked, 200) << r["cells"];
    EXPECT_EQ(bad, 0) << r["cells"];
    qdriver::screenshot("quillo_card_preview_weft_colours.png");

    // The drag cursor: shown from the press to the release.
    const Box p = [&] {
        Box b;
        std::istringstream(r["preview"]) >> b.x >> b.y >> b.w >> b.h;
        return b;
    }();
    EXPECT_EQ(r["cursor"], "normal");
    xdotool({"mousemove", "--sync", std::to_string(p.x + 40), std::to_string(p.y + 40), "mousedown", "1"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["cursor"] == "move"; });
    EXPECT_EQ(r["cursor"], "move");
    xdotool({"mousemove", "--sync", std::to_string(p.x + 20), std::to_string(p.y + 30)});
    xdotool({"mouseup", "1"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["cursor"] == "normal"; });
    EXPECT_EQ(r["cursor"], "normal");
}

// The wheel turned over the loom weaves view is no click: the weave of the
// slot under the pointer and the selected one stay where they are.
TEST_F(LoomOutputGui, TheWheelOverTheLoomWeavesMovesNoWeave) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    ASSERT_EQ(r["format"], "7");
    clickOn(r["main"]);
    keys({"k"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    r = ask("front");
    ASSERT_EQ(r["slotlist"], "0 8 9");
    ASSERT_EQ(r["loomweave0"], "4x4");
    ASSERT_EQ(r["loomweave8"], "0x0");
    const Box v = boxOf(r["weaves"]);
    ASSERT_GT(v.h, 0);
    const int band = std::min(3 * 512, v.h) / 3;
    xdotool({"mousemove", "--sync", std::to_string(v.x + 20), std::to_string(v.y + band / 2), "click", "1"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["selected"] == "0"; });
    ASSERT_EQ(r["selected"], "0");
    for (const char *button : {"4", "5"})
        for (const char *modifier : {"", "shift", "ctrl"}) {
            std::vector<std::string> args = {"mousemove", "--sync", std::to_string(v.x + 20),
                                             std::to_string(v.y + band + band / 2)};
            if (*modifier) args.insert(args.end(), {"keydown", modifier});
            args.insert(args.end(), {"click", button});
            if (*modifier) args.insert(args.end(), {"keyup", modifier});
            xdotool(args);
        }
    std::this_thread::sleep_for(300ms);
    r = ask();
    EXPECT_EQ(r["loomweave0"], "4x4");
    EXPECT_EQ(r["loomweave8"], "0x0");
    EXPECT_EQ(r["selected"], "0");
}

// The wheel over the card preview: with Ctrl it zooms the card (button 4
// in), without it scrolls the preview's scroll bars (4 back, 5 forward).
TEST_F(LoomOutputGui, TheWheelZoomsAndScrollsTheCardPreview) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    clickOn(r["main"]);
    keys({"k"});
    ASSERT_EQ(ask()["dialog"], "1");
    r = ask();
    chooseCardPreview(r);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["card"] == "1"; });
    ASSERT_EQ(r["card"], "1");
    ASSERT_EQ(r["zoom"], "4");
    const Box p = boxOf(r["preview"]);
    ASSERT_GT(p.w, 0);
    const std::string x = std::to_string(p.x + p.w / 2), y = std::to_string(p.y + p.h / 2);
    xdotool({"mousemove", "--sync", x, y, "keydown", "ctrl", "click", "4", "keyup", "ctrl"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["zoom"] != "4"; });
    EXPECT_EQ(r["zoom"], "5");
    xdotool({"mousemove", "--sync", x, y, "keydown", "ctrl", "click", "5", "keyup", "ctrl"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["zoom"] == "4"; });
    EXPECT_EQ(r["zoom"], "4");
    // At zoom 30 the card (40 hooks, 16 rows) is larger than the window.
    xdotool({"mousemove", "--sync", x, y, "keydown", "ctrl", "click", "--repeat", "26", "--delay", "30", "4", "keyup",
             "ctrl"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["zoom"] == "30"; });
    ASSERT_EQ(r["zoom"], "30");
    ASSERT_GT(30 * 16, p.h);
    xdotool({"mousemove", "--sync", x, y, "click", "--repeat", "8", "--delay", "30", "4"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["offset"].substr(x["offset"].find(' ') + 1) == "0"; });
    EXPECT_EQ(r["offset"].substr(r["offset"].find(' ') + 1), "0") << r["offset"];
    xdotool({"mousemove", "--sync", x, y, "click", "5"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["offset"].substr(x["offset"].find(' ') + 1) != "0"; });
    EXPECT_GT(std::atoi(r["offset"].substr(r["offset"].find(' ') + 1).c_str()), 0) << r["offset"];
    EXPECT_EQ(r["zoom"], "30");
}

// The loom weaves view's cells: the zoom buttons under it and Ctrl with the
// wheel over it make them larger and smaller, within 1 to 16 pixels; at a
// limit its button is insensitive.
TEST_F(LoomOutputGui, TheLoomWeavesViewZooms) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    clickOn(r["main"]);
    keys({"k"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    r = ask("front");
    EXPECT_EQ(r["weavecell"], "3");
    std::istringstream zoom(r["weavezoom"]);
    Box in, out;
    zoom >> in.x >> in.y >> in.w >> in.h >> out.x >> out.y >> out.w >> out.h;
    ASSERT_GT(in.w, 0);
    ASSERT_GT(out.w, 0);
    const auto centre = [](const Box &b) {
        return std::vector<std::string>{"mousemove", "--sync", std::to_string(b.x + b.w / 2), std::to_string(b.y + b.h / 2)};
    };
    auto args = centre(in);
    args.insert(args.end(), {"click", "1"});
    xdotool(args);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weavecell"] == "4"; });
    EXPECT_EQ(r["weavecell"], "4");
    const Box v = boxOf(r["weaves"]);
    const std::string vx = std::to_string(v.x + 20), vy = std::to_string(v.y + 20);
    xdotool({"mousemove", "--sync", vx, vy, "keydown", "ctrl", "click", "4", "keyup", "ctrl"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weavecell"] == "5"; });
    EXPECT_EQ(r["weavecell"], "5");
    EXPECT_EQ(r["selected"], "0");
    qdriver::screenshot("quillo_loom_weaves_zoomed.png");
    xdotool({"mousemove", "--sync", vx, vy, "keydown", "ctrl", "click", "--repeat", "6", "--delay", "30", "5", "keyup",
             "ctrl"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weavecell"] == "1"; });
    EXPECT_EQ(r["weavecell"], "1");
    EXPECT_EQ(r["weavezoom"].substr(r["weavezoom"].rfind(' ') + 1), "10");
    args = centre(in);
    args.insert(args.end(), {"click", "1"});
    xdotool(args);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weavecell"] == "2"; });
    EXPECT_EQ(r["weavecell"], "2");
    EXPECT_EQ(r["weavezoom"].substr(r["weavezoom"].rfind(' ') + 1), "11");
    // '+' and '-' with the pointer over the view.
    xdotool({"mousemove", "--sync", vx, vy, "click", "1"});
    keys({"plus"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weavecell"] == "3"; });
    EXPECT_EQ(r["weavecell"], "3");
    keys({"minus"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weavecell"] == "2"; });
    EXPECT_EQ(r["weavecell"], "2");
}

// Button 1 with Shift swaps two loom weaves; only buttons 2 and 3 on the
// first selvedge slot make its threading anew from the weave's width.
TEST_F(LoomOutputGui, OnlyButtonsTwoAndThreeRefillTheSelvedgeThreading) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    clickOn(r["main"]);
    keys({"k"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    r = ask("weave8 2");
    ASSERT_EQ(r["loomweave8"], "2x2");
    ASSERT_EQ(r["selvedgethreading"], "7 7 7 7 7 7");
    r = ask("front");
    ASSERT_EQ(r["slotlist"], "0 8 9");
    const Box v = boxOf(r["weaves"]);
    const int band = std::min(3 * 512, v.h) / 3;
    const std::string x = std::to_string(v.x + 20), y0 = std::to_string(v.y + band / 2),
                      y8 = std::to_string(v.y + band + band / 2);
    // Slot 8 selected; Shift and button 1 on slot 0 swaps the two weaves.
    xdotool({"mousemove", "--sync", x, y8, "click", "1"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["selected"] == "8"; });
    ASSERT_EQ(r["selected"], "8");
    xdotool({"mousemove", "--sync", x, y0, "keydown", "shift", "click", "1", "keyup", "shift"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["loomweave0"] == "2x2"; });
    EXPECT_EQ(r["loomweave0"], "2x2");
    EXPECT_EQ(r["loomweave8"], "4x4");
    EXPECT_EQ(r["selected"], "0");
    EXPECT_EQ(r["selvedgethreading"], "7 7 7 7 7 7");
    // Button 2 on slot 8 swaps them back and leaves the threading; on slot 0
    // (after a swap) it refills the threading from the 2-end weave there.
    xdotool({"mousemove", "--sync", x, y8, "click", "2"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["loomweave0"] == "4x4"; });
    EXPECT_EQ(r["selected"], "8");
    EXPECT_EQ(r["selvedgethreading"], "7 7 7 7 7 7");
    xdotool({"mousemove", "--sync", x, y0, "click", "2"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["loomweave0"] == "2x2"; });
    EXPECT_EQ(r["loomweave0"], "2x2");
    EXPECT_EQ(r["selvedgethreading"], "0 1 0 1 0 1");
}

// The wheel over the Verdol preview scrolls its card rows (5 forward, 4
// back); with Ctrl it changes nothing there, nor the weave editor's zoom.
TEST_F(LoomOutputGui, TheWheelScrollsTheVerdolPreview) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    clickOn(r["main"]);
    keys({"k"});
    ASSERT_EQ(ask()["dialog"], "1");
    r = ask();
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["verdolentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["verdol"].rfind("1 ", 0) == 0 && x["verdolink"] != "0"; });
    ASSERT_EQ(r["verdol"].substr(0, 2), "1 ");
    EXPECT_EQ(r["verdoloffset"], "0 0");
    // The card was built for it: the fabric's 16 picks, drawn as holes.
    EXPECT_EQ(r["cardrows"], "16");
    EXPECT_GT(std::atoi(r["verdolink"].c_str()), 100);
    Box v;
    std::istringstream(r["verdol"].substr(2)) >> v.x >> v.y >> v.w >> v.h;
    ASSERT_GT(v.w, 0);
    const std::string x = std::to_string(v.x + v.w / 2), y = std::to_string(v.y + v.h / 2);
    const std::string mesh = r["mesh"];
    xdotool({"mousemove", "--sync", x, y, "click", "--repeat", "3", "--delay", "30", "5"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["verdoloffset"] != "0 0"; });
    EXPECT_EQ(r["verdoloffset"], "0 3");
    xdotool({"mousemove", "--sync", x, y, "click", "4"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["verdoloffset"] == "0 2"; });
    EXPECT_EQ(r["verdoloffset"], "0 2");
    xdotool({"mousemove", "--sync", x, y, "keydown", "ctrl", "click", "4", "keyup", "ctrl"});
    std::this_thread::sleep_for(300ms);
    r = ask();
    EXPECT_EQ(r["verdoloffset"], "0 2");
    EXPECT_EQ(r["mesh"], mesh);
}

// The pointer resting over the loom weaves view for more than a second
// brings up a tooltip on the clicks; moving or leaving takes it down.
TEST_F(LoomOutputGui, TheLoomWeavesViewHasATooltip) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    clickOn(r["main"]);
    keys({"k"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    r = ask("front");
    const Box v = boxOf(r["weaves"]);
    ASSERT_GT(v.h, 0);
    xdotool({"mousemove", "--sync", std::to_string(v.x + 30), std::to_string(v.y + 30)});
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ask()["weavestip"], "0");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weavestip"] == "1"; });
    EXPECT_EQ(r["weavestip"], "1");
    qdriver::screenshot("quillo_loom_weaves_tooltip.png");
    xdotool({"mousemove", "--sync", std::to_string(v.x + 40), std::to_string(v.y + 34)});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weavestip"] == "0"; });
    EXPECT_EQ(r["weavestip"], "0");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weavestip"] == "1"; });
    EXPECT_EQ(r["weavestip"], "1");
    xdotool({"mousemove", "--sync", std::to_string(v.x - 30), std::to_string(v.y + 34)});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weavestip"] == "0"; });
    EXPECT_EQ(r["weavestip"], "0");
    // A click takes the tooltip down; the edit button follows the selected
    // slot: sensitive for one that holds a weave, and it puts that weave into
    // the weave editor.
    r = ask("weave8 3");
    std::vector<int> list;
    {
        std::istringstream in(r["slotlist"]);
        for (int s; in >> s;) list.push_back(s);
    }
    const auto at = std::find(list.begin(), list.end(), 8);
    ASSERT_NE(at, list.end()) << r["slotlist"];
    const int n = int(list.size()), u = std::min(n * 512, v.h), band = int(at - list.begin());
    const std::string x = std::to_string(v.x + 30), y = std::to_string(v.y + band * u / n + u / n / 2);
    xdotool({"mousemove", "--sync", x, y});
    r = qdriver::waitFor(workDir, [](Report &q) { return q["weavestip"] == "1"; });
    ASSERT_EQ(r["weavestip"], "1");
    xdotool({"click", "1"});
    r = qdriver::waitFor(workDir, [](Report &q) { return q["selected"] == "8"; });
    EXPECT_EQ(r["selected"], "8");
    EXPECT_EQ(r["weavestip"], "0");
    const std::string edit = r["weavesedit"];
    EXPECT_EQ(edit.substr(edit.size() - 1), "1") << edit;
    clickOn(edit.substr(0, edit.rfind(' ')));
    r = qdriver::waitFor(workDir, [](Report &q) { return q["editor"] == "1 3x3"; });
    EXPECT_EQ(r["editor"], "1 3x3");
    // A slot without a weave leaves the button insensitive.
    const auto empty = std::find_if(list.begin(), list.end(), [&](int s) {
        return r["loomweave" + std::to_string(s)] == "0x0";
    });
    if (empty != list.end()) {
        const int e = int(empty - list.begin());
        xdotool({"mousemove", "--sync", x, std::to_string(v.y + e * u / n + u / n / 2), "click", "1"});
        r = qdriver::waitFor(workDir, [&](Report &q) { return q["selected"] == std::to_string(*empty); });
        EXPECT_EQ(r["weavesedit"].substr(r["weavesedit"].size() - 1), "0");
    }
    // The program's one tooltip window, up for another view's tooltip, goes
    // down on a click into the view (the pointer then leaves the view, so
    // that the view's own tooltip does not come back).
    xdotool({"mousemove", "--sync", std::to_string(v.x - 30), y});
    std::this_thread::sleep_for(2100ms);  // no double click
    r = ask("tipup");
    ASSERT_EQ(r["tipshell"], "1");
    xdotool({"mousemove", "--sync", x, y, "click", "1", "mousemove", "--sync", std::to_string(v.x - 30), y});
    r = qdriver::waitFor(workDir, [](Report &q) { return q["tipshell"] == "0"; });
    EXPECT_EQ(r["tipshell"], "0");
}

// A card larger than its window: a drag moves both scroll bars by the
// pointer's movement, the other way round, and a bar whose value would leave
// the card stays; the picture follows, with the grid (the whole window drawn
// again) and without it (the scroll). An exposed part of the window is drawn
// again, and only that part: two parts exposed at once are both drawn.
TEST_F(LoomOutputLargeCardGui, ADragScrollsTheCardAndExposedPartsAreDrawnAgain) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["hooks"] == "200"; });
    clickOn(r["main"]);
    keys({"k"});
    ASSERT_EQ(ask()["dialog"], "1");
    r = ask();
    chooseCardPreview(r);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["card"] == "1" && x["cardrows"] == "160"; });
    ASSERT_EQ(r["card"], "1");
    ASSERT_EQ(r["zoom"], "4");
    EXPECT_EQ(r["offset"], "0 0");
    const Box p = boxOf(r["preview"]);
    ASSERT_LT(p.w, 800);
    ASSERT_LT(p.h, 640);
    auto drag = [&](int x0, int y0, std::vector<std::pair<int, int>> moves) {
        xdotool({"mousemove", "--sync", std::to_string(p.x + x0), std::to_string(p.y + y0), "mousedown", "1"});
        qdriver::waitFor(workDir, [](Report &x) { return x["cursor"] == "move"; });
        for (const auto &[x, y] : moves)
            xdotool({"mousemove", "--sync", std::to_string(p.x + x), std::to_string(p.y + y)});
        xdotool({"mouseup", "1"});
        return qdriver::waitFor(workDir, [](Report &x) { return x["cursor"] == "normal"; });
    };
    struct Step {
        int grid;  // the grid toggle clicked first
        int x0, y0;
        std::vector<std::pair<int, int>> moves;
        const char *offset;
    } steps[] = {
        // Left 20 and up 10: the card follows.
        {0, 300, 200, {{280, 190}}, "20 10"},
        // Right 50 would take the horizontal bar below 0: it stays; down 5.
        {0, 300, 200, {{350, 205}}, "20 5"},
        // Without the grid the preview scrolls.
        {1, 300, 200, {{292, 200}, {292, 196}}, "28 9"},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.offset);
        if (st.grid) {
            clickOn(r["gridbutton"]);
            r = qdriver::waitFor(workDir, [](Report &x) { return x["grid"] == "0"; });
            ASSERT_EQ(r["grid"], "0");
        }
        r = drag(st.x0, st.y0, st.moves);
        r = qdriver::waitFor(workDir, [&](Report &x) { return x["offset"] == st.offset; });
        EXPECT_EQ(r["offset"], st.offset);
        EXPECT_EQ(r["bars"], st.offset);
        r = ask("cells");
        int checked = 0, bad = -1;
        std::istringstream(r["cells"]) >> checked >> bad;
        EXPECT_GT(checked, 2000) << r["cells"];
        EXPECT_EQ(bad, 0) << r["cells"];
    }

    qdriver::screenshot("quillo_card_preview_scrolled.png");

    // Exposed rectangles.
    ask("stain");
    r = ask("magenta 0 0 0 0");
    ASSERT_EQ(r["magenta"], "0 " + std::to_string(p.w * p.h) + " " + std::to_string(p.w * p.h));
    ask("cover 100 50 120 80");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["magenta"].rfind("0 ", 0) == 0; }, "magenta 100 50 120 80");
    const std::string outside = std::to_string(p.w * p.h - 120 * 80);
    EXPECT_EQ(r["magenta"], "0 " + outside + " " + outside);
    ask("cover 10 10 30 30 400 300 50 40");
    // Inside the first: nothing magenta; outside it, all but the second.
    const std::string both = "0 " + std::to_string(p.w * p.h - 30 * 30 - 120 * 80 - 50 * 40);
    r = qdriver::waitFor(workDir, [&](Report &x) { return x["magenta"].rfind(both + " ", 0) == 0; },
                         "magenta 10 10 30 30");
    EXPECT_EQ(r["magenta"].rfind(both + " ", 0), 0u) << r["magenta"];
    qdriver::screenshot("quillo_card_preview_exposed.png");
}

// A change in the dialog while the card preview is shown builds the card
// again and prepares it as the preview does: for a format that is no
// jacquard format the preview's window goes, and a format whose card is read
// back from its file types every hook as a dobby shaft.
TEST_F(LoomOutputGui, AChangeWithTheCardShownBuildsItAgainForTheFormat) {
    Report r = qdriver::waitFor(workDir, [](Report &x) { return x["format"] == "7"; });
    clickOn(r["main"]);
    keys({"k"});
    ASSERT_EQ(ask()["dialog"], "1");
    // A dobby format read back from its file; Loom > Card preview shows its card.
    r = ask("format 35");
    ASSERT_EQ(r["format"], "35");
    chooseCardPreview(r);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["card"] == "1"; });
    ASSERT_EQ(r["card"], "1");
    EXPECT_EQ(r["hooktypes"], "G");
    // The edges-and-fringe toggle: the card is built again.
    r = ask("edges");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["card"] == "0"; });
    EXPECT_EQ(r["card"], "0");
    EXPECT_EQ(r["error"], "0");
    EXPECT_EQ(r["hooktypes"], "G");
    EXPECT_GT(std::atoi(r["cardrows"].c_str()), 0);
    // A format whose card file this weave cannot give: the card is not
    // built, message 41 says so and the preview stays away.
    r = ask("format 30");
    ASSERT_EQ(r["format"], "30");
    chooseCardPreview(r);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["error"] == "1"; });
    EXPECT_EQ(r["errortext"], "Not enough memory!");
    EXPECT_EQ(r["card"], "0");
}
