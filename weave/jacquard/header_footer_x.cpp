// The X side of the weaves from cards and of the card header and footer:
// the Loom menu's extraction and card-to-weave entries, the double-repeat
// shuffle buttons, the header/footer panel of the loom output dialog and its
// three-band preview.
#include <Xm/DrawingA.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "fabric/fabric_state.h"
#include "fabric/save_files.h"
#include "jacquard/card_extract.h"
#include "jacquard/header_footer.h"
#include "jacquard/loom_card.h"
#include "jacquard/weave_icon.h"
#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "jacquard/multi_image.h"
#include "shell/shell_names.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "simulation/report/consumption.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"

void oddCB(Widget w, XtPointer client, XtPointer callHeaderFooter);
void setBrowseLoadCB(Widget w, XtPointer client, XtPointer callHeaderFooter);
void browseWCB(Widget w, XtPointer client, XtPointer callHeaderFooter);
void multiImageConvertCB(Widget w, XtPointer client, XtPointer callHeaderFooter);
void guessingFunctionCB(Widget w, XtPointer client, XtPointer callHeaderFooter);
void redrawLoomWeaves();

namespace {

// Message numbers of the captions for bands 0, 1 and 2, looked up with message() at each drawing.
constexpr int kBandCaptions[3] = {238, 35, 1072};

// A null client counts as 0, the same as the text "0", so an entry without client data takes the 0
// branch of its callback.
int numberHeaderFooter(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : 0; }
// Runs a callback as if its button had been pressed, but with no widget and no call data. The cast
// is needed because XtPointer is not const.
void callHeaderFooter(XtCallbackProc cb, const char *client) { cb(nullptr, const_cast<char *>(client), nullptr); }

// A missing widget, or one that is not a text field, gives an empty text. Motif allocates the
// string it returns, so it is copied first and then released with XtFree.
std::string fieldTextHeaderFooter(int s) {
    Widget w = slot(s);
    if (!w || !XmIsTextField(w)) return std::string();
    char *t = XmTextFieldGetString(w);
    std::string text = t ? t : "";
    XtFree(t);
    return text;
}

void readTexts() {
    HeaderFooterSettings &h = headerFooter;
    h.text[0] = fieldTextHeaderFooter(kSlotHeaderLabelText);
    h.text[1] = fieldTextHeaderFooter(kSlotFooterLabelText);
    h.colours[0] = fieldTextHeaderFooter(kSlotHeaderColourText);
    h.colours[1] = fieldTextHeaderFooter(kSlotFooterColourText);
    h.separatorColours[0] = fieldTextHeaderFooter(kSlotHeaderSeparatorColourText);
    h.separatorColours[1] = fieldTextHeaderFooter(kSlotFooterSeparatorColourText);
}

// Splits 0xRRGGBB into its three bytes: 0x0000c0 asks for red 0, green 0, blue 192.
unsigned long rgbHeaderFooter(uint32_t c) { return pixelOfRgb(int(c >> 16) & 255, int(c >> 8) & 255, int(c) & 255); }

// Paints straight into the window, so it must run again whenever the contents are lost or a weave
// or the selected band changes. Before the area is realized there is no window to draw into and
// the call does nothing.
void drawPreview() {
    Widget area = slot(kSlotHeaderFooterWeaves);
    if (!area || !XtIsRealized(area)) return;
    Display *dpy = XtDisplay(area);
    Window win = XtWindow(area);
    static GC gc = nullptr;
    // Made at the first drawing that finds a window and kept from then on. Each drawing step sets
    // its own foreground, because the colour left from the step before is still in it.
    if (!gc) gc = XCreateGC(dpy, win, 0, nullptr);
    Dimension w = 0, h = 0;
    XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, nullptr);
    // The GC has no font set, so this asks the server for the metrics of its default one. Only the
    // description belongs to us, hence XFreeFontInfo and not XFreeFont. If the query fails, an
    // ascent of 10 and a line height of 13 stand in.
    XFontStruct *font = XQueryFont(dpy, XGContextFromGC(gc));
    const int ascent = font ? font->ascent : 10, lh = font ? font->ascent + font->descent : 13;
    if (font) XFreeFontInfo(nullptr, font, 1);
    const int band = std::max(1, int(h) / 3);
    for (int b = 0; b < 3; ++b) {
        const int y0 = b * band;
        XSetForeground(dpy, gc, rgbHeaderFooter(0xe8e8e8));
        XFillRectangle(dpy, win, gc, 0, y0, w, unsigned(band));
        const WeaveEntry &e = headerFooterWeaves[b];
        int captionY = y0 + ascent + 1;
        if (e.matrix.bits && e.matrix.width > 0 && e.matrix.height > 0) {
            char text[160];
            std::snprintf(text, sizeof text, "%ux%u %s", unsigned(e.matrix.width), unsigned(e.matrix.height),
                          e.name ? e.name : "");
            XSetForeground(dpy, gc, rgbHeaderFooter(0));
            XDrawString(dpy, win, gc, 2, y0 + ascent + 1, text, int(std::strlen(text)));
            captionY += lh;
            // The icon starts below two text lines and uses squares of 3 pixels. With a line
            // height of 13 and a band of 100 rows it starts 28 rows down and has (100 - 28 - 1) /
            // 3 = 23 rows of squares. A band too low for one row gets no icon.
            const int top = y0 + 2 * lh + 2, cell = 3;
            const int rows = std::max(0, (y0 + band - top - 1) / cell), cols = std::max(0, (int(w) - 4) / cell);
            if (rows > 0 && cols > 0)
                drawWeaveIcon(win, &e.matrix, 2, top, cols, rows, cols * cell, rows * cell, 0, 0, cell, 0, 0, nullptr,
                              nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
        }
        const char *caption = message(kBandCaptions[b]);
        XSetForeground(dpy, gc, rgbHeaderFooter(0x303030));
        // Right alignment by estimate, at 6 pixels a character: 10 characters in a width of 200
        // start at column 136. A long caption starts at column 2 instead of left of the window.
        const int cx = std::max(2, int(w) - 6 * int(std::strlen(caption)) - 4);
        // With a weave the caption goes to the second line at the left, under the size and name.
        // Without one it stands at the right of the first line.
        XDrawString(dpy, win, gc, e.matrix.bits ? 2 : cx, e.matrix.bits ? y0 + lh + ascent + 1 : captionY, caption,
                    int(std::strlen(caption)));
        // The frame is drawn after the band's contents so that they do not cover it.
        // XDrawRectangle covers one pixel more than the size it is given, hence the sizes less 1.
        if (b == headerFooterBand) {
            XSetForeground(dpy, gc, rgbHeaderFooter(0x0000c0));
            XDrawRectangle(dpy, win, gc, 0, y0, unsigned(std::max(int(w) - 1, 0)), unsigned(std::max(band - 1, 0)));
        }
    }
}

void previewPress(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress) return;
    if (Widget s = slot(kSlotFileSelection)) manageWidget(s, 0);
    Dimension h = 1;
    XtVaGetValues(w, XmNheight, &h, nullptr);
    // Multiplied before dividing to keep the fraction: y = 45 in a height of 90 gives band 1. The
    // minimum keeps a y at or past the lower edge in band 2, and the maximum avoids dividing by
    // zero.
    const int band = std::min(2, event->xbutton.y * 3 / std::max<int>(h, 1));
    const bool shift = (event->xbutton.state & ShiftMask) != 0;
    // The time goes in with the press because headerFooterPress decides on a double press itself.
    // Only its true answer opens the browser.
    if (headerFooterPress(band, int(event->xbutton.button), shift, std::time(nullptr))) {
        callHeaderFooter(setBrowseLoadCB, "1");
        callHeaderFooter(browseWCB, "31");
        callHeaderFooter(raiseShellCB, "11");
    }
}

// Index of the pressed entry in its menu; -1 none.
int entryIndexHeaderFooter(Widget w) {
    // The index is the position among the menu's children, and jacHeaderFooterCB stores it as the
    // setting's value. The entries must therefore stand in the order of the values listed in
    // HeaderFooterSettings.
    Widget menu = XtParent(w);
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i)
        if (children[i] == w) return int(i);
    return -1;
}

// Whether the menu entry belongs to the option menu of slot s.
bool postedFrom(Widget w, int s) {
    // The widget that the menu was posted from is asked first. If that does not settle it, the
    // entry belongs to the option menu whose submenu is the entry's parent.
    Widget option = slot(s);
    if (!option || !w) return false;
    if (XmGetPostedFromWidget(XtParent(w)) == option) return true;
    Widget sub = nullptr;
    XtVaGetValues(option, XmNsubMenuId, &sub, nullptr);
    return sub == XtParent(w);
}

// Fills the hooks through which the build and the card extraction reach the panel. The entry
// points that need them call it first, and the flag makes later calls cost nothing.
void installUi() {
    static bool done = false;
    if (done) return;
    done = true;
    // The labels take the program's label font.
    if (const char *font = setupStr(SK_FONT_XFT); font && *font) labelFontPattern = font;
    headerFooterUi.readTexts = readTexts;
    headerFooterUi.setCardName = [](const char *name) {
        if (Widget f = slot(kSlotCardName)) setTextFieldText(f, name);
    };
    headerFooterUi.redisplay = [] { redisplayAll(); };
    headerFooterUi.redrawPreview = drawPreview;
    headerFooterUi.restartMultiImageList = [] { callHeaderFooter(multiImageConvertCB, "1"); };
    headerFooterUi.setRows = setHeaderFooterRows;
    headerFooterUi.saveFabric = [] { return saveAgain(0); };
    cardExtractUi.showToggle = [](int s, int on) {
        if (Widget t = slot(s)) setToggleState(t, on);
    };
    cardExtractUi.redrawLoomWeaves = redrawLoomWeaves;
    cardExtractUi.redisplay = [] { redisplayAll(); };
    cardExtractUi.filCoupeType = [](const char *type) { callHeaderFooter(setFilCoupeTypeCB, type); };
    // The density estimator that follows reads the consumption window's
    // fields: its ends field shows the new ends as well, or the estimate
    // would put the ends shown there before (those of the fabric opened
    // last) back over the weave's new ones and leave the width unchanged.
    cardExtractUi.showEnds = [](int ends) {
        if (Widget f = slot(kSlotDensityField))
            if (XmIsTextField(f)) setIntField(f, ends, 50, 65533);
        if (showConsumptionField) showConsumptionField(0);
    };
    cardExtractUi.guessDensities = [] { callHeaderFooter(guessingFunctionCB, "reedWidth"); };
    cardExtractUi.errorMessage = [](int n) { showMessageBox(slot(kSlotErrorDialog), message(n)); };
    // The loom fringe's spin entry and the reed width field (slot 206) show
    // what the weave from the card changed.
    cardExtractUi.showSpinEntry = [](int entry) {
        // The entry number also indexes weaveOpFields, so 0 and numbers outside the table are
        // ignored.
        if (entry > 0 && entry < kWeaveOpFieldCount) setSpinEntryInt(entry, &weaveOpFields[entry]);
    };
    cardExtractUi.showReedWidth = [] { showUnitField(29); };
}

}  // namespace

// The loom menu's extraction by the layout shows its work as card back to weave does.
void extractWeaveUsingLayoutXCB(Widget w, XtPointer client, XtPointer call) {
    installUi();
    extractWeaveUsingLayoutCB(w, client, call);
}

void cardToWeaveX() {
    installUi();
    if (!cardToWeave()) beep();
}

// With a client other than 0 it counts the shuffle hooks into spin entry 224. With 0 it builds the
// hook order from entries 224, 226 and 225 and stores it.
void shuffleDoubleRepeatCB(Widget, XtPointer client, XtPointer) {
    static int *values = nullptr;
    if (spinEntries) values = spinEntries[224].value;
    if (numberHeaderFooter(client) != 0) {
        if (spinEntries && spinEntries[224].value) {
            *spinEntries[224].value = countShuffleHooks();
            setSpinEntryInt(224, spinEntries[224].value);
        }
        return;
    }
    // The fallback serves while the spin entry table, or the entry's value pointer, does not exist
    // yet.
    auto valueOf = [](int n, int fallback) {
        return spinEntries && spinEntries[n].value ? *spinEntries[n].value : fallback;
    };
    (void)values;
    const std::string text = doubleRepeatOrderText(valueOf(224, 1200), valueOf(226, 2), valueOf(225, 1));
    // An empty text means that no order could be made from the values. The order in use then stays
    // as it was.
    if (text.empty()) {
        beep();
        return;
    }
    // The order is stored before the lists are updated, and whether or not the text field exists.
    hookOrderText = text;
    if (Widget f = slot(kSlotHookOrder)) setTextFieldText(f, text.c_str());
    updateCardOrderLists();
}

// One callback for the whole panel. The client number selects the action: 0 to 2 the mode, 3 the
// build, 4 the footer switch, 5, 6 and 9 the option menus, 7 the redraw and 8 the opening.
void jacHeaderFooterCB(Widget w, XtPointer client, XtPointer callData) {
    installUi();
    HeaderFooterSettings &h = headerFooter;
    const int n = numberHeaderFooter(client);
    switch (n) {
    case 0:
    case 1:
    case 2: {
        const auto *cbs = static_cast<XmToggleButtonCallbackStruct *>(callData);
        // A toggle also reports when it is released. Without this test the button that goes out
        // could overwrite the mode just chosen by the one that goes in.
        if (cbs && w && XmIsToggleButton(w) && !cbs->set) return;
        h.mode = n;
        return;
    }
    case 3:
        buildHeaderFooter();
        return;
    case 4: {
        // The flag is flipped, not read from the button, so button and flag must start out equal.
        h.footerAsHeader = !h.footerAsHeader;
        // The footer's own fields are hidden while it takes the header's values. Their group is
        // found as the grandparent of the footer's label text, so this depends on how the panel's
        // widgets are nested.
        if (Widget t = slot(kSlotFooterLabelText))
            if (Widget p = XtParent(t))
                if (Widget g = XtParent(p)) manageWidget(g, h.footerAsHeader ? 0 : 1);
        return;
    }
    case 5:
    case 6:
    case 9: {
        const int k = entryIndexHeaderFooter(w);
        if (k < 0) return;
        const int headerSlot = n == 5 ? kSlotHeaderDirectionMenu : n == 6 ? kSlotHeaderAlignmentMenu : kSlotHeaderPlacementMenu;
        int *values = n == 5 ? h.direction : n == 6 ? h.alignment : h.placement;
        // Header and footer menus share these numbers. An entry that does not come from the
        // header's menu counts as the footer's, index 1.
        values[postedFrom(w, headerSlot) ? 0 : 1] = k;
        return;
    }
    case 7:
        drawPreview();
        return;
    case 8: {
        static bool handler = false;
        // The start values must be in place before the spin entries are shown, or the entries
        // would show the values from before.
        headerFooterSetUp();
        setSpinEntryInt(127, &h.headerPicks);
        setSpinEntryInt(128, &h.footerPicks);
        setSpinEntryInt(129, &h.headerSeparator);
        setSpinEntryInt(130, &h.footerSeparator);
        setSpinEntryInt(218, &h.firstPick);
        setSpinEntryInt(219, &h.repeats);
        setSpinEntryInt(220, &h.bodyPicks);
        setSpinEntryInt(221, &h.headerLabel);
        setSpinEntryInt(222, &h.footerLabel);
        // The flag is set only once the handler is really added. If the drawing area does not
        // exist yet, the next opening tries again, and repeated openings do not add a second
        // handler.
        if (!handler)
            if (Widget a = slot(kSlotHeaderFooterWeaves)) {
                XtAddEventHandler(a, ButtonPressMask, False, previewPress, nullptr);
                handler = true;
            }
        if (Widget t = slot(kSlotFooterLabelText))
            if (Widget p = XtParent(t))
                if (Widget g = XtParent(p)) manageWidget(g, h.footerAsHeader ? 0 : 1);
        return;
    }
    default:
        return;
    }
}
