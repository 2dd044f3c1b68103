// The print dialog in the running program under Xvfb: File > Print setup...
// opens it; the PNG slot, a typed resolution and a file name show the size
// in pixels; landscape turns the orientation arrow; Print writes the weave
// draft page that identify reads; Preview shows the same page at the
// screen's resolution and Close puts the choices back; a large page runs
// with the progress dialog and its Cancel writes nothing.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <X11/Xutil.h>
#include <Xm/ToggleB.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fabric/fabric_state.h"
#include "shell/messages.h"
#include "shell/spinentries.h"
#include "shell/slots.h"
#include "shell/setupkeys.h"
#include "shell/shell_names.h"
#include "simulation/print/fabric_bands.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "simulation/print/print_preview.h"
#include "weave_editor/weave_editor_x.h"

namespace {

using namespace inproc;

std::string reportPath;

Widget named(const char *name) { return XtNameToWidget(topLevel, (std::string("*") + name).c_str()); }

void press(Widget w) {
    if (w) XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

bool managed(Widget w) { return w && XtIsManaged(w); }

std::string labelText(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *t = nullptr;
    if (s) t = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string text = t ? t : "";
    XtFree(t);
    XmStringFree(s);
    return text;
}

void typeField(Widget w, const char *text) {
    XmTextFieldSetString(w, const_cast<char *>(text));
    XtCallCallbacks(w, XmNactivateCallback, nullptr);
    pump(100ms);
}

std::string desktop(const char *name) { return std::string(getenv("HOME")) + "/Desktop/" + name; }

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string selectedItem(Widget list) {
    int *positions = nullptr, count = 0;
    if (!XmListGetSelectedPos(list, &positions, &count) || count < 1) return "none";
    XmStringTable items = nullptr;
    XtVaGetValues(list, XmNitems, &items, nullptr);
    char *t = static_cast<char *>(
        XmStringUnparse(items[positions[0] - 1], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string text = t ? t : "";
    XtFree(t);
    XtFree(reinterpret_cast<char *>(positions));
    return text;
}

// The position of a printer's name in the printer list, 0 when absent.
int listPosition(Widget list, const char *item) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(item));
    const int at = XmListItemPos(list, s);
    XmStringFree(s);
    return at;
}

// Whether the widget is shown whole inside the window of its shell.
bool insideShell(Widget w) {
    if (!w || !XtIsRealized(w) || !XtIsManaged(w)) return false;
    Widget shell = w;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    XWindowAttributes sa, wa;
    Display *dpy = XtDisplay(w);
    if (!XGetWindowAttributes(dpy, XtWindow(shell), &sa) || !XGetWindowAttributes(dpy, XtWindow(w), &wa)) return false;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(XtDisplay(w), XtWindow(w), XtWindow(shell), 0, 0, &x, &y, &child);
    return wa.map_state == IsViewable && x >= 0 && y >= 0 && x + wa.width <= sa.width && y + wa.height <= sa.height;
}

void closeDialogs() {
    for (int n : {45, 47})
        if (managed(slot(n))) XtUnmanageChild(slot(n));
    pump(200ms);
}

void walkThePrintDialog() {
    std::ofstream out(reportPath);
    pump(600ms);
    // A 5-end satin in the editor (F2, then 5): a draft page to print.
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    keys({"click", "1"});
    keys({"key", "F2"});
    pumpUntil([] { return weaveState.ends == 2 && windowMapped[kWeaveEditorMappedFlag] != 0; });
    overEditor();
    keys({"key", "5"});
    pump(300ms);

    // File > Print setup...
    press(named("printSetup"));
    Widget dialog = named("window13");
    pumpUntil([&] { return managed(dialog); });
    out << "dialog " << managed(dialog) << "\n";
    // A PostScript printer not printing to a file shows the queue row with
    // its labels; the whole dialog, buttons included, lies inside its shell.
    XmListSelectPos(named("printList0"), listPosition(named("printList0"), "PostScript"), True);
    pump(200ms);
    // Printing to a file: no queue row with empty labels.
    out << "postscriptfile " << setupInt(SK_PRINT_TO_FILE) << " queue " << managed(named("printQueueRow")) << "\n";
    XmToggleButtonSetState(slot(22), False, True);
    pump(400ms);
    out << "postscript " << printSettings.printerName << " queue " << managed(named("printQueueRow")) << " ["
        << labelText(named("printQueueLabel")) << "] [" << labelText(named("printCopiesLabel")) << "]\n";
    // A new user's simplified mode shows no copies field.
    out << "buttonsinside " << insideShell(named("printButtons")) << " copies " << managed(named("printCopies")) << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/print_dialog_postscript.png"});
    XmToggleButtonSetState(slot(22), True, True);
    // The PNG slot (position 1 of the printer list), 300 dpi, a file name.
    XmListSelectPos(named("printList0"), 1, True);
    pump(100ms);
    out << "printer " << printSettings.printerName << "\n";
    typeField(slot(20), "300");
    typeField(slot(21), "300");
    typeField(slot(23), "walk");
    // The typed resolution selects its entry in the lists; one the printer
    // does not list selects none.
    out << "typed300 " << selectedItem(named("printList2")) << " " << selectedItem(named("printList3")) << "\n";
    typeField(slot(20), "123");
    out << "typed123 " << selectedItem(named("printList2")) << " " << selectedItem(named("printList3")) << "\n";
    typeField(slot(20), "300");
    // The destination menu shows the setup's destination from the start.
    Widget destination = nullptr;
    XtVaGetValues(named("printDest"), XmNmenuHistory, &destination, nullptr);
    out << "destination " << (destination ? XtName(destination) : "none") << "\n";
    // Print prints the kind of the window in front: the weave editor's draft.
    out << "kind " << printSettings.printKind << "\n";
    // The title's height and the settings' title lines follow the Title toggle.
    auto titleControls = [] {
        return std::to_string(setupInt(SK_PRINT_TITLE)) + " " + std::to_string(XtIsSensitive(spinEntries[275].text)) +
               " " + std::to_string(XtIsSensitive(slot(541))) + std::to_string(XtIsSensitive(slot(543)));
    };
    XmToggleButtonSetState(named("printTitleToggle"), False, True);
    out << "titleoff " << titleControls() << "\n";
    XmToggleButtonSetState(named("printTitleToggle"), True, True);
    out << "titleon " << titleControls() << "\n";
    // The title's height in whole millimetres, or in sixteenths of an inch
    // in the imperial system (the setup's unit menu); the setting stays in
    // millimetres.
    auto titleHeight = [] {
        char *typed = XmTextFieldGetString(spinEntries[275].text);
        std::string line = labelText(spinEntries[275].label) + "|" + (typed ? typed : "") + "|" +
                           std::to_string(setupInt(SK_PRINT_TITLE_MM));
        XtFree(typed);
        return line;
    };
    out << "titlemm " << titleHeight() << "\n";
    press(named("unitSystemItem0"));
    out << "titleinch " << titleHeight() << "\n";
    typeField(spinEntries[275].text, "8");
    out << "titletyped " << titleHeight() << "\n";
    typeField(spinEntries[275].text, "40");
    out << "titlemost " << titleHeight() << "\n";
    press(named("unitSystemItem1"));
    out << "titlemmagain " << titleHeight() << "\n";
    typeField(spinEntries[275].text, "12");
    out << "titlemmtyped " << titleHeight() << "\n";
    // The legend's rows follow its warp and weft toggles.
    XmToggleButtonSetState(named("printLegendWarp"), False, True);
    XmToggleButtonSetState(named("printLegendWeft"), False, True);
    out << "nolegend " << managed(slot(416)) << managed(slot(955)) << "\n";
    XmToggleButtonSetState(named("printLegendWeft"), True, True);
    out << "weftlegend " << yarnLegendMode() << " " << managed(slot(416)) << managed(slot(955)) << "\n";
    // Technical density: the key flips, the consumption window opens and
    // the controls the denting decides go insensitive.
    XmToggleButtonSetState(named("printDensityTech"), True, True);
    pumpUntil([] { return windowMapped[7] != 0; });
    out << "tech " << fabricProperties.densityTech << " " << windowMapped[7] << " " << int(XtIsSensitive(slot(828))) << "\n";
    XmToggleButtonSetState(named("printDensityTech"), False, True);
    out << "techoff " << fabricProperties.densityTech << " " << int(XtIsSensitive(slot(828))) << "\n";
    XtUnmanageChild(named("window07"));
    // The colour labels under the printed fabric.
    XmToggleButtonSetState(named("printColourLabels"), True, True);
    out << "labels " << (printTextStrip & 4) << "\n";
    XmToggleButtonSetState(named("printColourLabels"), False, True);
    pump(200ms);
    // A page of several fabrics: its grid dialog at its stored size, the
    // rows of a single fabric hidden; one fabric again shows them.
    press(named("printMulti32"));
    Widget grid = named("multiFabricWindow");
    pumpUntil([&] { return managed(grid); });
    Dimension gw = 0, gh = 0;
    XtVaGetValues(grid, XmNwidth, &gw, XmNheight, &gh, nullptr);
    out << "multi " << managed(grid) << " " << gw << " " << gh << " rows " << managed(named("printOneRepeat"))
        << managed(named("printRaisedX")) << managed(slot(416)) << "\n";
    pump(400ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/print_dialog_multi.png"});
    XtUnmanageChild(grid);
    press(named("printMulti31"));
    pump(200ms);
    out << "single rows " << managed(named("printOneRepeat")) << managed(named("printRaisedX")) << managed(slot(416))
        << "\n";
    std::string info = labelText(slot(8));
    for (char &c : info)
        if (c == '\n') c = '|';
    out << "info " << info << "\n";
    // Landscape turns the arrow; off again.
    unsigned char arrow = 0;
    XmToggleButtonSetState(slot(7), True, True);
    XtVaGetValues(slot(6), XmNarrowDirection, &arrow, nullptr);
    out << "landscape " << setupInt(SK_LANDSCAPE_PRINT) << " arrow " << int(arrow) << "\n";
    XmToggleButtonSetState(slot(7), False, True);
    XtVaGetValues(slot(6), XmNarrowDirection, &arrow, nullptr);
    out << "upright " << setupInt(SK_LANDSCAPE_PRINT) << " arrow " << int(arrow) << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/print_dialog.png"});

    // A page of 600 dpi is large: the progress dialog, then Cancel.
    typeField(slot(20), "600");
    typeField(slot(21), "600");
    // Checked before the loop runs: the bands follow X delays that can be
    // near zero, so the whole page could be done within any pump.
    press(named("printOk"));
    out << "progress " << managed(slot(25)) << " running " << isPrintJobRunning() << "\n";
    press(named("printProgressCancel"));
    pumpUntil([] { return !isPrintJobRunning(); });
    out << "cancelled " << managed(slot(47)) << " " << labelText(XmMessageBoxGetChild(slot(47), XmDIALOG_MESSAGE_LABEL))
        << " file " << exists(desktop("walk.png")) << "\n";
    closeDialogs();

    // At the screen's resolution the page is small: written at once.
    press(named("printSetup"));
    pumpUntil([&] { return managed(dialog); });
    typeField(slot(20), "96");
    typeField(slot(21), "96");
    press(named("printOk"));
    pumpUntil([] { return !isPrintJobRunning() && exists(desktop("walk.png")); });
    out << "written " << exists(desktop("walk.png")) << " dialog " << managed(dialog) << "\n";
    closeDialogs();

    // Preview from the dialog.
    press(named("printSetup"));
    pumpUntil([&] { return managed(dialog); });
    press(named("printPreview"));
    Widget preview = named("printPreviewWindow");
    pumpUntil([&] { return managed(preview) && !isPrintJobRunning(); });
    pump(500ms);
    out << "preview " << managed(preview) << " active " << isPrintPreview() << " page " << previewPage.width << " "
        << previewPage.height << "\n";
    // The window's pixels against the page written to the file.
    Widget area = named("printPreviewArea");
    const int w = std::min(previewPage.width, 300), h = std::min(previewPage.height, 300);
    XImage *shot = XGetImage(XtDisplay(area), XtWindow(area), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    std::string rgb;
    qtest::run({"convert", desktop("walk.png"), "-depth", "8", "rgb:-"}, &rgb);
    int fileWidth = 0;
    std::string size;
    qtest::run({"identify", "-format", "%w", desktop("walk.png")}, &size);
    fileWidth = std::atoi(size.c_str());
    long differ = 0, compared = 0;
    for (int y = 0; shot && y < h; ++y)
        for (int x = 0; x < w && x < fileWidth; ++x) {
            const size_t at = (size_t(y) * size_t(fileWidth) + size_t(x)) * 3;
            if (at + 2 >= rgb.size()) continue;
            const unsigned long p = XGetPixel(shot, x, y);
            const unsigned char r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            ++compared;
            if (r != uint8_t(rgb[at]) || g != uint8_t(rgb[at + 1]) || b != uint8_t(rgb[at + 2])) ++differ;
        }
    if (shot) XDestroyImage(shot);
    out << "compared " << (compared > 1000) << " differ " << differ << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/print_preview.png"});
    press(named("printPreviewClose"));
    pumpUntil([&] { return !managed(preview); });
    out << "closed " << !managed(preview) << " active " << isPrintPreview() << " dpi " << printResolutionX() << " "
        << printResolutionY() << " printer " << printSettings.printerName << " tofile " << setupInt(SK_PRINT_TO_FILE)
        << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

// The preview window's pixels against the preview's page in the rectangle:
// the number compared and the number that differ, each page pixel taken to
// the screen's 5-6-5 or 8-8-8 layout. Also counts the page's pixels whose
// red, green and blue differ (a grey or colour that a wrong layout shows
// wrong).
struct PreviewCheck {
    long compared = 0, differ = 0, coloured = 0;
};
PreviewCheck comparePreview(Widget area, int x, int y, int w, int h) {
    PreviewCheck c;
    const PreviewPage &p = previewPage;
    if (w < 1 || h < 1 || x + w > p.width || y + h > p.height) return c;
    XImage *shot = XGetImage(XtDisplay(area), XtWindow(area), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!shot) return c;
    const bool sixteen = shot->bits_per_pixel == 16;
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < w; ++k) {
            const unsigned char *s = &p.pixels[size_t(y + r) * size_t(p.rowBytes) + size_t(x + k) * 3];
            const unsigned long want = sixteen ? (unsigned long)((s[0] >> 3) << 11 | (s[1] >> 2) << 5 | s[2] >> 3)
                                               : (unsigned long)(s[0] << 16 | s[1] << 8 | s[2]);
            ++c.compared;
            if (XGetPixel(shot, k, r) != want) ++c.differ;
            if (s[0] != s[1] || s[1] != s[2] || (s[0] != 0 && s[0] != 255)) ++c.coloured;
        }
    XDestroyImage(shot);
    return c;
}

std::string text(const PreviewCheck &c) {
    return std::to_string(c.compared) + " differ " + std::to_string(c.differ) + " coloured " +
           std::to_string(c.coloured > 0);
}

// On a 16-bit screen: File > Print > Preview shows the fabric's page in the
// screen's own pixel layout, over the first block of 512 rows and the next;
// a part exposed again is drawn again from the page.
void walkThePreviewOnSixteenBits() {
    std::ofstream out(reportPath);
    pump(600ms);
    out << "menu " << walkToFileMenuEntry("printCascade", "printMenu", "printPreviewEntry") << "\n";
    keys({"key", "Return"});
    Widget preview = named("printPreviewWindow");
    pumpUntil([&] { return managed(preview) && !isPrintJobRunning(); }, 30000ms);
    pump(800ms);
    Widget area = named("printPreviewArea");
    Widget clip = XtParent(area);
    Dimension cw = 0, ch = 0;
    XtVaGetValues(clip, XmNwidth, &cw, XmNheight, &ch, nullptr);
    out << "preview " << managed(preview) << " active " << isPrintPreview() << " tall "
        << (previewPage.height > 600) << " shown " << (ch > 520) << "\n";
    const int w = std::min<int>(previewPage.width, cw), h = std::min<int>({previewPage.height, ch, 530});
    out << "whole " << text(comparePreview(area, 0, 0, w, h)) << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/print_preview_16.png"});
    // Spoil a rectangle across the two blocks, then expose it.
    Display *dpy = XtDisplay(area);
    XGCValues v;
    v.foreground = 0x07E0;
    GC gc = XCreateGC(dpy, XtWindow(area), GCForeground, &v);
    XFillRectangle(dpy, XtWindow(area), gc, 37, 480, 200, 45);
    XFreeGC(dpy, gc);
    XClearArea(dpy, XtWindow(area), 37, 480, 200, 45, True);
    XSync(dpy, False);
    pump(500ms);
    out << "again " << text(comparePreview(area, 37, 480, 200, 45)) << "\n";
    press(named("printPreviewClose"));
    pumpUntil([&] { return !managed(preview); });
    out << "closed " << !managed(preview) << " active " << isPrintPreview() << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

namespace {

// A new user's fabric with a name: Print setup's file-name field names the
// file that printing to a file writes, not the placeholder.
std::string fabricPath;
void walkTheOutputName() {
    std::ofstream out(reportPath);
    pump(600ms);
    setSetupPath(SK_PATH_FABRIC, fabricPath.c_str());
    press(named("printSetup"));
    Widget dialog = named("window13");
    pumpUntil([&] { return managed(dialog); });
    char *t = XmTextFieldGetString(slot(23));
    out << "field " << (t ? t : "") << "\n";
    XtFree(t);
    out << "writes " << printOutputName() << "\n";
    // The field's button puts the fabric's file name into it, its extension
    // hidden only as the setting hides it; the file written is still named
    // after the fabric with the writer's suffix, and a printer writing
    // without a suffix of its own does not take ".fab" either.
    press(named("printFileNameButton"));
    t = XmTextFieldGetString(slot(23));
    out << "filled " << (t ? t : "") << "|" << printOutputName();
    XtFree(t);
    const int kept = printSettings.selectedPrinterSlot;
    selectPrinter(7, 1);
    out << "|" << (getPrintFileSuffix(7) ? "suffix" : "none") << "|" << printOutputName() << "\n";
    selectPrinter(kept, 1);
    // The draft: the field as the dialog filled it gives the fabric's name
    // with the draft's word; the fabric's name typed by the user is used as
    // typed.
    const int kind = printSettings.printKind;
    printSettings.printKind = 1;
    out << "draftfilled " << printOutputName() << "\n";
    typeField(slot(23), "Mu\xc5\xa1ter cloth");
    out << "drafttyped " << printOutputName() << "\n";
    printSettings.printKind = kind;
    // The legend's colour line and row titles follow the legend at start,
    // and the row titles' toggle shows its setting.
    out << "legendrows " << managed(named("printColourLabelRow")) << managed(named("printLegendTitleRow"))
        << " pattern " << int(XmToggleButtonGetState(named("printWwPattern"))) << setupInt(SK_PRINT_WW_PATTERN)
        << "\n";
    // The yarn-letters toggle shows its setting, and a click changes both.
    Widget letters = slot(955);
    out << "letters " << int(XmToggleButtonGetState(letters)) << setupInt(SK_PRINT_WW_ABC);
    XmToggleButtonSetState(letters, !XmToggleButtonGetState(letters), True);
    out << " " << int(XmToggleButtonGetState(letters)) << setupInt(SK_PRINT_WW_ABC) << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// A new user's Print setup switched between a printer and file printers:
// where the buttons are, whether the information text has the room it wants
// and whether the buttons lie inside the dialog.
void walkThePrinterChanges() {
    std::ofstream out(reportPath);
    pump(600ms);
    press(named("printSetup"));
    Widget dialog = named("window13");
    pumpUntil([&] { return managed(dialog); });
    pump(300ms);
    Widget buttons = named("printButtons"), info = slot(8);
    auto place = [&](const char *step) {
        pump(300ms);
        Position x = 0, y = 0;
        XtTranslateCoords(buttons, 0, 0, &x, &y);
        XtWidgetGeometry wanted{};
        XtQueryGeometry(info, nullptr, &wanted);
        Dimension height = 0;
        XtVaGetValues(info, XmNheight, &height, nullptr);
        out << step << " " << x << " " << y << " / " << printSettings.printerName << " tofile "
            << setupInt(SK_PRINT_TO_FILE) << " fits " << (height >= wanted.height) << " inside "
            << insideShell(buttons) << insideShell(named("printLists")) << "\n";
    };
    place("open");
    XmListSelectPos(named("printList0"), listPosition(named("printList0"), "PostScript"), True);
    XmToggleButtonSetState(slot(22), False, True);
    place("printer");
    auto shot = [&](const char *name) {
        Widget shell = XtParent(dialog);
        XRaiseWindow(XtDisplay(shell), XtWindow(shell));
        pump(300ms);
        Position x = 0, y = 0;
        Dimension w = 0, h = 0;
        XtTranslateCoords(shell, 0, 0, &x, &y);
        XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
        const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" +
                                 std::to_string(x) + "+" + std::to_string(y);
        qtest::run({"import", "-window", "root", "-crop", crop, qtest::buildDir() + "/tests/" + name + ".png"});
    };
    shot("print_dialog_printer");
    // PNG prints to a file: the file-name row, the file's name and size.
    XmListSelectPos(named("printList0"), listPosition(named("printList0"), "PNG"), True);
    place("png");
    // A file printer's print-to-file toggle cannot be switched off; a
    // printer's can.
    out << "tofilesensitive " << int(XtIsSensitive(slot(22))) << "\n";
    shot("print_dialog_png");
    // PNG not printing to a file shows neither row: their place stays.
    XmToggleButtonSetState(slot(22), False, True);
    place("pngnofile");
    XmToggleButtonSetState(slot(22), True, True);
    XmListSelectPos(named("printList0"), listPosition(named("printList0"), "PostScript"), True);
    out << "tofilesensitiveprinter " << int(XtIsSensitive(slot(22))) << "\n";
    place("postscriptfile");
    XmToggleButtonSetState(slot(22), False, True);
    place("printeragain");
    // The copies field goes with a printer, but not in the simplified user
    // mode: printer, file, printer again in each mode.
    std::string copies;
    for (const int mode : {0, -1}) {
        userMode = mode;
        // Flipped twice: to a file and back, or back and to a file.
        for (int flip = 0; flip < 2; ++flip) {
            XmToggleButtonSetState(slot(22), !XmToggleButtonGetState(slot(22)), True);
            pump(100ms);
            copies += std::to_string(setupInt(SK_PRINT_TO_FILE)) + (XtIsManaged(slot(9)) ? "1" : "0");
        }
        copies += ' ';
    }
    userMode = 0;
    out << "copies " << copies << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(PrintDialogWindow, ButtonsStayPutWhenThePrinterChanges) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "", walkThePrinterChanges, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    for (const char *step : {"open", "printer", "png", "pngnofile", "postscriptfile", "printeragain"})
        ASSERT_TRUE(r.count(step)) << step << "\n" << walk.output;
    auto where = [&](const char *step) { return r[step].substr(0, r[step].find(" / ")); };
    auto state = [&](const char *step) { return r[step].substr(r[step].find(" / ") + 3); };
    EXPECT_EQ(state("printer"), "PostScript tofile 0 fits 1 inside 11");
    EXPECT_EQ(state("png"), "PNG tofile 1 fits 1 inside 11");
    EXPECT_EQ(state("pngnofile"), "PNG tofile 0 fits 1 inside 11");
    EXPECT_EQ(state("postscriptfile"), "PostScript tofile 1 fits 1 inside 11");
    EXPECT_EQ(state("printeragain"), "PostScript tofile 0 fits 1 inside 11");
    EXPECT_EQ(r["tofilesensitive"], "0");
    EXPECT_EQ(r["tofilesensitiveprinter"], "1");
    for (const char *step : {"open", "png", "pngnofile", "postscriptfile", "printeragain"})
        EXPECT_EQ(where(step), where("printer")) << step;
    EXPECT_EQ(r["copies"], "1001 1000 ");
}

// The file-name field names the file written (without the writer's suffix);
// its button fills in the fabric's file name, the extension hidden as the
// setting says. The legend's rows follow the legend at start.
// The yarn-letters toggle shows the setting (on by default, 1, or off, 0)
// and a click turns both the other way.
TEST(PrintDialogWindow, TheFileNameFieldNamesTheFileWritten) {
    const struct {
        const char *setup, *letters, *filled, *legend;
    } cases[] = {{"", "11 00", "Mu\xc5\xa1ter cloth.fab", "11 pattern 11"},
                 {"#PRINT_WW_ABC=0\n#USE_FILENAME_SUFFIX=1\n#PRINT_YARNS_WARP_WEFT=0 0\n#PRINT_WW_PATTERN=0\n#END\n",
                  "00 11", "Mu\xc5\xa1ter cloth", "00 pattern 00"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server.ok());
        qtest::TempDir home;
        fabricPath = home.file("Mu\xc5\xa1ter cloth.fab");
        const Walk walk = runQuilloWalk(server, home, c.setup, walkTheOutputName, &reportPath);
        ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
        EXPECT_EQ(walk.report.at("field"), "Mu\xc5\xa1ter cloth") << walk.output;
        EXPECT_EQ(walk.report.at("writes"), "Mu\xc5\xa1ter cloth.jpg");
        EXPECT_EQ(walk.report.at("letters"), c.letters);
        EXPECT_EQ(walk.report.at("filled"),
                  std::string(c.filled) + "|Mu\xc5\xa1ter cloth.jpg|none|Mu\xc5\xa1ter cloth");
        EXPECT_EQ(walk.report.at("legendrows"), c.legend);
        EXPECT_EQ(walk.report.at("draftfilled"), "Mu\xc5\xa1ter cloth_draft.jpg");
        EXPECT_EQ(walk.report.at("drafttyped"), "Mu\xc5\xa1ter cloth.jpg");
    }
}

TEST(PrintDialogWindow, PreviewDrawsInTheScreensPixelLayout) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x16"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    ASSERT_EQ(mkdir(home.file("Desktop").c_str(), 0700), 0);
    const std::string setup = "#PRINTER_TYPE=PNG\n#PRINT_MODE=0\n#PRINT_TO_FILE=1\n#PRINT_TITLE=1\n"
                              "#SCREEN_X_DPI=96000\n#SCREEN_Y_DPI=96000\n"
                              "#PRINT_WIDTH=203.00\n#PRINT_HEIGHT=279.00\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkThePreviewOnSixteenBits, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(r["menu"], "1");
    EXPECT_EQ(r["preview"], "1 active 1 tall 1 shown 1");
    // Every shown pixel, rows 0 to 529 across the block of 512.
    const std::string whole = r["whole"];
    EXPECT_NE(whole.find(" differ 0 coloured 1"), std::string::npos) << whole;
    EXPECT_GT(std::atol(whole.c_str()), 500L * 530L) << whole;
    EXPECT_EQ(r["again"], "9000 differ 0 coloured 1");
    EXPECT_EQ(r["closed"], "1 active 0");
}

TEST(PrintDialogWindow, SetUpPrintPreviewAndCancel) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    ASSERT_EQ(mkdir(home.file("Desktop").c_str(), 0700), 0);
    const std::string setup = "#PRINTER_TYPE=JPEG\n#PRINT_MODE=0\n#PRINTER_XDPI=100000\n#PRINTER_YDPI=100000\n"
                              "#PRINT_TO_FILE=1\n#PRINT_FILE_DST=3\n#PRINT_OTHER_DST=" + home.file("Desktop/page") +
                              "\n#PRINT_TITLE=1\n#PRINT_YARNS_WARP_WEFT=1 1\n"
                              "#SCREEN_X_DPI=96000\n#SCREEN_Y_DPI=96000\n"
                              "#PRINT_WIDTH=203.00\n#PRINT_HEIGHT=279.00\n#DEF_SIZE_MULTI_PRINT=640 480\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkThePrintDialog, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    // The print dialog's and progress dialog's slots are all filled.
    const std::set<int> empty = walk.emptySlots();
    for (int n : {6, 7, 8, 9, 20, 21, 22, 23, 25, 26, 27, 28, 253, 254, 414, 416, 955}) EXPECT_EQ(empty.count(n), 0u) << n;
    EXPECT_EQ(walk.output.find("Unknown"), std::string::npos) << walk.output;

    EXPECT_EQ(r["dialog"], "1");
    EXPECT_EQ(r["postscriptfile"], "1 queue 0");
    EXPECT_EQ(r["postscript"], "PostScript queue 1 [Queue] [Copies]");
    EXPECT_EQ(r["buttonsinside"], "1 copies 0");
    EXPECT_EQ(r["printer"], "PNG");
    // 203 x 279 mm at 300 dpi.
    EXPECT_NE(r["info"].find("/Desktop/walk.png"), std::string::npos) << r["info"];
    EXPECT_NE(r["info"].find("2398 x 3295"), std::string::npos) << r["info"];
    EXPECT_NE(r["info"].find("300 x 300 dpi"), std::string::npos) << r["info"];
    EXPECT_EQ(r["typed300"], "300 300");
    EXPECT_EQ(r["typed123"], "none 300");
    EXPECT_EQ(r["destination"], "printDest3");
    EXPECT_EQ(r["kind"], "1");
    EXPECT_EQ(r["titleoff"], "0 0 00");
    EXPECT_EQ(r["titleon"], "1 1 11");
    // 7 mm shows as 4/16 inch; 8/16 inch is 12.7 mm, kept as 13; the most,
    // 19/16 inch, is 30 mm.
    EXPECT_EQ(r["titlemm"], "Title height (mm)|7|7");
    EXPECT_EQ(r["titleinch"], "Title height (inch/16)|4|7");
    EXPECT_EQ(r["titletyped"], "Title height (inch/16)|8|13");
    EXPECT_EQ(r["titlemost"], "Title height (inch/16)|19|30");
    EXPECT_EQ(r["titlemmagain"], "Title height (mm)|30|30");
    EXPECT_EQ(r["titlemmtyped"], "Title height (mm)|12|12");  // millimetres taken as they are
    EXPECT_EQ(r["nolegend"], "00");
    EXPECT_EQ(r["weftlegend"], "3 11");
    EXPECT_EQ(r["tech"], "1 1 0");
    EXPECT_EQ(r["techoff"], "0 1");
    EXPECT_EQ(r["labels"], "4");
    EXPECT_EQ(r["multi"], "1 640 480 rows 000");
    EXPECT_EQ(r["single"], "rows 111");
    EXPECT_EQ(r["landscape"], "1 arrow " + std::to_string(XmARROW_RIGHT));
    EXPECT_EQ(r["upright"], "0 arrow " + std::to_string(XmARROW_DOWN));
    EXPECT_EQ(r["progress"], "1 running 1");
    EXPECT_EQ(r["cancelled"].substr(0, 2), "1 ");
    EXPECT_NE(r["cancelled"].find("file 0"), std::string::npos) << r["cancelled"];
    EXPECT_EQ(r["written"], "1 dialog 0");
    EXPECT_EQ(r["preview"].substr(0, 11), "1 active 1 ");
    EXPECT_EQ(r["compared"], "1 differ 0");
    EXPECT_EQ(r["closed"], "1 active 0 dpi 96000 96000 printer PNG tofile 1");
    std::string page;
    qtest::run({"identify", "-units", "PixelsPerInch", "-format", "%w %h %x", home.file("Desktop/walk.png")}, &page);
    int pw = 0, ph = 0;
    double dpi = 0;
    ASSERT_EQ(std::sscanf(page.c_str(), "%d %d %lf", &pw, &ph, &dpi), 3) << page;
    EXPECT_NEAR(dpi, 96, 0.05);
    // The preview's page is the file's page.
    EXPECT_EQ(r["preview"], "1 active 1 page " + std::to_string(pw) + " " + std::to_string(ph));
}

namespace {

std::string fieldText(Widget w) {
    char *t = w ? XmTextFieldGetString(w) : nullptr;
    std::string text = t ? t : "";
    XtFree(t);
    return text;
}

// A PNG page at 1200 dpi is at most 1386 mm wide, the preview's page at the
// screen's 96 dpi at most 4233 mm (16000 dots). The width field holds 5000,
// typed without Enter: Preview reads it and shows the width its page takes;
// 3000 mm typed while the preview is open fits its page; Close checks it
// again at 1200 dpi and shows the width the PNG page takes.
void walkThePreviewSizeFields() {
    std::ofstream out(reportPath);
    pump(600ms);
    press(named("printSetup"));
    Widget dialog = named("window13");
    pumpUntil([&] { return managed(dialog); });
    Widget width = named("printSize25");
    out << "before " << fieldText(width) << " dpi " << printResolutionX() << "\n";
    XmTextFieldSetString(width, const_cast<char *>("5000"));
    press(named("printPreview"));
    Widget preview = named("printPreviewWindow");
    pumpUntil([&] { return managed(preview) && !isPrintJobRunning(); }, 30000ms);
    pump(300ms);
    out << "open " << fieldText(width) << " page " << previewPage.width << " set " << setupReal(SK_PRINT_WIDTH) << "\n";
    // 3000 mm fits the preview's page: taken while it is open.
    typeField(width, "3000");
    out << "typed " << fieldText(width) << " set " << setupReal(SK_PRINT_WIDTH) << "\n";
    press(named("printPreviewClose"));
    pumpUntil([&] { return !managed(preview); });
    pump(200ms);
    out << "lists " << selectedItem(named("printList2")) << " " << selectedItem(named("printList3")) << "\n";
    out << "closed " << fieldText(width) << " set " << setupReal(SK_PRINT_WIDTH) << " dpi " << printResolutionX()
        << " typed " << fieldText(slot(20)) << " tofile " << setupInt(SK_PRINT_TO_FILE) << "\n";
    std::string info = labelText(slot(8));
    for (char &c : info)
        if (c == '\n') c = '|';
    out << "info " << info << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/print_preview_sizes.png"});
    out.close();
    fflush(stdout);
    _exit(0);
}

// Before the print dialog is ever opened, the start has set its toggles
// from the settings: the yarn legend's rows and the title's controls.
void walkTheStartsPrintToggles() {
    std::ofstream out(reportPath);
    pump(600ms);
    out << "toggles " << managed(slot(kSlotYarnLabelRow)) << managed(slot(kSlotAbcToggle)) << " "
        << int(XtIsSensitive(slot(541))) << int(XtIsSensitive(slot(542))) << int(XtIsSensitive(slot(543))) << " "
        << int(XtIsSensitive(XtParent(spinEntries[275].text))) << " " << managed(named("window13")) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(PrintDialogWindow, TheStartSetsThePrintToggles) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    const struct {
        const char *setup, *want;
    } cases[] = {{"#PRINT_TITLE=0\n#PRINT_YARNS_WARP_WEFT=0 0\n#END\n", "00 000 0 0"},
                 {"#PRINT_TITLE=1\n#PRINT_YARNS_WARP_WEFT=0 1\n#END\n", "11 111 1 0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        qtest::TempDir home;
        const Walk walk = runQuilloWalk(server, home, c.setup, walkTheStartsPrintToggles, &reportPath);
        ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
        EXPECT_EQ(walk.report.at("toggles"), c.want);
    }
}

TEST(PrintDialogWindow, PreviewShowsTheSizesItChecked) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    ASSERT_EQ(mkdir(home.file("Desktop").c_str(), 0700), 0);
    const std::string setup = "#PRINTER_TYPE=PNG\n#PRINT_MODE=0\n#PRINTER_XDPI=1200000\n#PRINTER_YDPI=1200000\n"
                              "#PRINT_TO_FILE=1\n#PRINT_TITLE=0\n#PRINT_YARNS_WARP_WEFT=0 0\n"
                              "#SCREEN_X_DPI=96000\n#SCREEN_Y_DPI=96000\n"
                              "#PRINT_WIDTH=200.00\n#PRINT_HEIGHT=20.00\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkThePreviewSizeFields, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(r["before"], "200 dpi 1200000");
    // The typed 5000 mm, cut to the preview's page of 16000 dots, and the
    // field shows what was taken.
    double shown = 0, set = 0;
    int page = 0;
    ASSERT_EQ(std::sscanf(r["open"].c_str(), "%lf page %d set %lf", &shown, &page, &set), 3) << r["open"];
    EXPECT_EQ(shown, set) << r["open"];
    EXPECT_GT(set, 4200);
    EXPECT_LE(set, 4233.4);
    EXPECT_NEAR(page, set * 96 / 25.4, 1.0);
    EXPECT_EQ(r["typed"], "3000 set 3000");
    // Back at 1200 dpi: the resolution typed again and the width cut to the
    // PNG page (65520 dots), in the field too.
    int dpi = 0, typed = 0, toFile = 0;
    ASSERT_EQ(std::sscanf(r["closed"].c_str(), "%lf set %lf dpi %d typed %d tofile %d", &shown, &set, &dpi, &typed,
                          &toFile),
              5)
        << r["closed"];
    EXPECT_EQ(shown, set) << r["closed"];
    EXPECT_GT(set, 1350);
    EXPECT_LE(set, 1386.9);
    EXPECT_EQ(dpi, 1200000);
    EXPECT_EQ(typed, 1200);
    EXPECT_EQ(toFile, 1);
    // 1200 dpi is no entry of the PNG lists: none is selected.
    EXPECT_EQ(r["lists"], "none none");
    EXPECT_NE(r["info"].find("1200 x 1200 dpi"), std::string::npos) << r["info"];
    EXPECT_NE(r["info"].find(std::to_string(int(1200 * set / 25.4 + 0.5)) + " x 945"), std::string::npos) << r["info"];
}
