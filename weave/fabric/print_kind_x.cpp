// The window side of printing by kind: the Print menu's callback, the
// overwrite question and the dialogs the print job reports in.
#include <X11/Xft/Xft.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fabric/fabric_aside.h"
#include "fabric/load_dispatch.h"
#include "fabric/print_kind.h"
#include "fabric/save_files.h"
#include "motifc/layer.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_job.h"
#include "weave_editor/draft_print.h"

void printAfterConfirm(Widget w, XtPointer client, XtPointer call);

void keepInformationOpen();  // motif_common's message dialogs

namespace {

void askOverwritePrintKind(const char *text, const char *kindText) {
    Widget q = slot(kSlotQuestionDialog);
    if (!q) return;
    static char kind[16];
    std::snprintf(kind, sizeof kind, "%s", kindText);
    // The buttons may still carry another question's labels and actions
    // (Save / Close without saving): this one is answered with OK or Cancel.
    for (const auto &[child, text] : {std::pair<unsigned char, int>{XmDIALOG_OK_BUTTON, 54}, {XmDIALOG_CANCEL_BUTTON, 8}})
        if (Widget b = XmMessageBoxGetChild(q, child)) {
            XmString label = XmStringCreateLocalized(const_cast<char *>(message(text)));
            XtVaSetValues(b, XmNlabelString, label, nullptr);
            XmStringFree(label);
        }
    XtRemoveAllCallbacks(q, XmNokCallback);
    XtRemoveAllCallbacks(q, XmNcancelCallback);
    XtRemoveAllCallbacks(q, XmNhelpCallback);
    if (Widget help = XmMessageBoxGetChild(q, XmDIALOG_HELP_BUTTON)) XtUnmanageChild(help);
    XtAddCallback(q, XmNokCallback, printAfterConfirm, kind);
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(q, XmNmessageString, s, nullptr);
    XmStringFree(s);
    XtManageChild(q);
}

void showErrorPrintKind(const char *text) {
    if (Widget w = slot(kSlotErrorDialog)) showMessageBox(w, text);
}

void showInformationPrintKind(const char *text) {
    Widget w = slot(kSlotInformationDialog);
    if (!w) return;
    showMessageBox(w, text);
    // Mended: "Written to the file." with the file's path closed by itself
    // after CLOSE_INFO_SECONDS= like any passing notice, and a user who
    // looked away lost where the page went. It stays until closed.
    const char *written = message(231);
    if (text && *written && std::strncmp(text, written, std::strlen(written)) == 0) keepInformationOpen();
}

void bellPrintKind() {
    if (Widget w = slot(kSlotMainWindow))
        if (XtIsRealized(w)) XBell(XtDisplay(w), 0);
}

// Print text: the string is drawn with the print font (FONT_PRINT_XFT=)
// into a 1-bit pixmap, whose set pixels become the colour index in the band.
struct TextPixmap {
    Pixmap pixmap = 0;
    int width = 0, height = 0;
} textPixmap;

bool ensureTextPixmap(Display *dpy, int width, int height) {
    if (textPixmap.pixmap && textPixmap.width >= width && textPixmap.height >= height) return true;
    if (textPixmap.pixmap) XFreePixmap(dpy, textPixmap.pixmap);
    textPixmap.width = std::max(width, textPixmap.width);
    textPixmap.height = std::max(height, textPixmap.height);
    textPixmap.pixmap = XCreatePixmap(dpy, DefaultRootWindow(dpy), unsigned(textPixmap.width),
                                      unsigned(textPixmap.height), 1);
    return textPixmap.pixmap != 0;
}

void blitTextToImage(XImage *image, int w, int h, uint8_t *band, int stride, int bandWidth, int bandRows, int x,
                     int top, uint8_t colour) {
    for (int py = 0; py < h; ++py) {
        const int by = top + py;
        if (by < 0 || by >= bandRows) continue;
        for (int px = 0; px < w; ++px) {
            const int bx = x + px;
            if (bx < 0 || bx >= bandWidth) continue;
            if (XGetPixel(image, px, py)) band[size_t(by) * size_t(stride) + size_t(bx)] = colour;
        }
    }
}

int drawTextIntoBand(uint8_t *band, int stride, int bandWidth, int bandRows, int x, int y, int height,
                     const char *text, uint8_t colour) {
    if (!topLevel || !text || !*text || height < 2) return 0;
    Display *dpy = XtDisplay(topLevel);
    const char *family = setupStr(SK_FONT_PRINT_XFT) ? setupStr(SK_FONT_PRINT_XFT) : "Serif";
    XftFont *font = XftFontOpen(dpy, DefaultScreen(dpy), XFT_FAMILY, XftTypeString, family, XFT_PIXEL_SIZE,
                                XftTypeDouble, double(height), XFT_ANTIALIAS, XftTypeBool, False, XFT_WEIGHT,
                                XftTypeInteger, printFontBold() ? XFT_WEIGHT_BOLD : XFT_WEIGHT_MEDIUM, XFT_SLANT,
                                XftTypeInteger, printFontItalic() ? XFT_SLANT_ITALIC : XFT_SLANT_ROMAN, nullptr);
    if (!font) return 0;
    const int length = int(std::strlen(text));
    XGlyphInfo extents;
    XftTextExtentsUtf8(dpy, font, reinterpret_cast<const FcChar8 *>(text), length, &extents);
    const int w = std::max<int>(1, extents.xOff), h = std::max(1, font->ascent + font->descent);
    int drawn = 0;
    if (!band) {
        drawn = w;  // measured only
    } else if (ensureTextPixmap(dpy, w, h)) {
        GC gc = XCreateGC(dpy, textPixmap.pixmap, 0, nullptr);
        XSetForeground(dpy, gc, 0);
        XFillRectangle(dpy, textPixmap.pixmap, gc, 0, 0, unsigned(w), unsigned(h));
        XFreeGC(dpy, gc);
        if (XftDraw *draw = XftDrawCreateBitmap(dpy, textPixmap.pixmap)) {
            XftColor ink;
            ink.pixel = 1;
            ink.color.red = ink.color.green = ink.color.blue = ink.color.alpha = 0xffff;
            XftDrawStringUtf8(draw, &ink, font, 0, font->ascent, reinterpret_cast<const FcChar8 *>(text), length);
            XftDrawDestroy(draw);
            if (XImage *image = XGetImage(dpy, textPixmap.pixmap, 0, 0, unsigned(w), unsigned(h), 1, XYPixmap)) {
                blitTextToImage(image, w, h, band, stride, bandWidth, bandRows, x, y - font->ascent, colour);
                XDestroyImage(image);
                drawn = w;
            }
        }
    }
    XftFontClose(dpy, font);
    return drawn;
}

struct InstallPrintKind {
    InstallPrintKind() {
        drawPrintText = drawTextIntoBand;
        printKindHooks.askOverwrite = askOverwritePrintKind;
        printJobUi.showError = showErrorPrintKind;
        printJobUi.showInformation = showInformationPrintKind;
        printJobUi.beep = bellPrintKind;
        printJobUi.fabricAside = keepFabricAside;
        // Page parts: the fabrics of the force-load slots stacked below the
        // current one, which is saved first and loaded again at the end.
        printJobUi.pagePartName = fabricPagePartName;
        printJobUi.forceLoad = [](const char *code) { forceFabric(code ? std::atoi(code) : 0); };
        printJobUi.saveCurrentFabric = [] {
            const char *path = setupPath(SK_PATH_FABRIC);
            forcedFabricPaths[0] = path ? path : "";
            saveAgain(0);
        };
    }
} installPrintKind;

}  // namespace

void printToPrinterCB(Widget, XtPointer client, XtPointer) { printToPrinter(static_cast<const char *>(client)); }

void printAfterConfirm(Widget, XtPointer client, XtPointer) {
    if (Widget q = slot(kSlotQuestionDialog)) XtUnmanageChild(q);
    printByType(static_cast<const char *>(client));
}
