// Start-up and shutdown of the weaving program.
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupfile.h"  // the font switches of XFT_STATUS=
#include "shell/quillo.h"
#include "shell/ruler_fonts.h"
#include "shell/setupkeys.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"

#include "colour/colour_tables.h"
#include "colour/pattern_x.h"
#include "colour/colour_windows.h"
#include "colour/yarn_fields.h"
#include "fabric/browse_hooks.h"
#include "fabric/failure_words.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_x.h"

#include "iconio/qiconio.h"
#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "qbase/process.h"
#include "qbase/text_dpi.h"
#include "wc/wc.h"
#include "wc/xmp.h"

#include <Xm/XmAll.h>
#include <XmHTML/XmHTML.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

Widget widgetSlots[kSlotCount];
std::string startFilePath;
bool noSplash = false;
bool serverOption = false;
unsigned char startingUp = 0;
Widget topLevel = nullptr;

Cursor busyCursor, crosshairCursor, exchangeCursor, moveCursor, handCursor, arrowCursor;
Cursor eyeCursor, dropCursor, handCursor1, handCursor2, handCursor3, handCursor4;

XftFont *normalXftFont = nullptr;
XftFont *smallXftFont = nullptr;
XftColor xftColours[kXftColourCount];
RulerFonts rulerFonts;
int rulerThickness = 0;
int rulerTickUnit = 3;

XmFontList tipFontList = nullptr;

namespace {

// The shared Motif layer speaks quillo's language from the first moment on
// (also in tests that drive the shell without its start-up).
const bool gLayerHooksSet = (setQuilloLayerHooks(), true);
bool gImageFailed = false;

// ---- the exit routine with a status --------------------------------------
// exitProgram's steps with a status. Mend: a start-up that fails (no
// configuration, no display, no widget tree) ends with status 1, not
// exitProgram's 0, which would report the failure to the caller as success.
[[noreturn]] void exitWithStatus(int status) {
    if (shmActive) releaseSharedImage();
    if (slot(kSlotMainWindow)) multiFloppyCB(slot(kSlotMainWindow), const_cast<char *>("4"), nullptr);
    if (temporaryCardFile.flag && temporaryCardFile.path[0]) unlink(temporaryCardFile.path);
    clearImageIconCacheSometimes();
    trimFabricIconCacheSometimes();
    fflush(stdout);
    exit(status);
}

// ---- cursors ---------------------------------------------------------------
struct Bits16 {
    unsigned short rows[16] = {};
    void set(int x, int y) {
        if (x >= 0 && x < 16 && y >= 0 && y < 16) rows[y] |= static_cast<unsigned short>(1u << x);
    }
    bool get(int x, int y) const { return x >= 0 && x < 16 && y >= 0 && y < 16 && (rows[y] >> x & 1u); }
    Bits16 grown() const {
        Bits16 m;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (get(x, y))
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) m.set(x + dx, y + dy);
        return m;
    }
};

Bits16 eyeShape() {  // an oval ring with a pupil
    Bits16 b;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            double ex = (x - 7.5) / 7.5, ey = (y - 8.0) / 4.5;
            double r = ex * ex + ey * ey;
            if ((r <= 1.0 && r >= 0.55) || ((x - 7.5) * (x - 7.5) + (y - 8.0) * (y - 8.0) <= 4.5)) b.set(x, y);
        }
    return b;
}

Bits16 dropShape() {  // a drop hanging from the hot spot
    Bits16 b;
    for (int y = 0; y < 16; ++y) {
        double half = y < 8 ? y * 0.6 : 5.0 - (y - 10) * (y - 10) * 0.12;
        for (int x = 0; x < 16; ++x)
            if (std::abs(x - 8.0) <= half) b.set(x, y);
    }
    return b;
}

Bits16 handShape(int variant) {  // a palm with four fingers in different spreads
    Bits16 b;
    for (int y = 9; y < 16; ++y)
        for (int x = 3; x < 13; ++x) b.set(x, y);
    for (int f = 0; f < 4; ++f) {
        int top = f == variant % 4 ? 4 : 1 + (f + variant) % 3;
        int x0 = 3 + f * 3 - (variant & 1);
        for (int y = top; y < 9; ++y) {
            b.set(x0, y);
            b.set(x0 + 1, y);
        }
    }
    for (int y = 8; y < 13; ++y) b.set(1 + (y - 8) / 2, y);  // the thumb
    return b;
}

Cursor bitmapCursor(Display *dpy, const Bits16 &shape, int hx, int hy) {
    Bits16 mask = shape.grown();
    unsigned char sb[32], mb[32];
    for (int y = 0; y < 16; ++y) {
        sb[2 * y] = static_cast<unsigned char>(shape.rows[y] & 0xFF);
        sb[2 * y + 1] = static_cast<unsigned char>(shape.rows[y] >> 8);
        mb[2 * y] = static_cast<unsigned char>(mask.rows[y] & 0xFF);
        mb[2 * y + 1] = static_cast<unsigned char>(mask.rows[y] >> 8);
    }
    Window root = displayGlobals.root;
    Pixmap s = XCreateBitmapFromData(dpy, root, reinterpret_cast<char *>(sb), 16, 16);
    Pixmap m = XCreateBitmapFromData(dpy, root, reinterpret_cast<char *>(mb), 16, 16);
    XColor fg{}, bg{};
    fg.pixel = displayGlobals.blackPixel;
    bg.pixel = displayGlobals.whitePixel;
    XQueryColor(dpy, displayGlobals.colormap, &fg);
    XQueryColor(dpy, displayGlobals.colormap, &bg);
    Cursor c = XCreatePixmapCursor(dpy, s, m, &fg, &bg, static_cast<unsigned>(hx), static_cast<unsigned>(hy));
    XFreePixmap(dpy, s);
    XFreePixmap(dpy, m);
    return c;
}

// ---- the extra resources of the start-up -----------------------------------
std::string resourceLine(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string resourceLine(const char *fmt, ...) {
    char buf[1200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

void showFatalError(const char *text) {
    Widget err = slot(kSlotErrorDialog);
    if (!err) return;
    Widget ok = XmMessageBoxGetChild(err, XmDIALOG_OK_BUTTON);
    if (ok) XtAddCallback(ok, XmNactivateCallback, deleteWindowCB, const_cast<char *>("1"));
    showMessageBox(err, text);
}

}  // namespace

// Before the dialogs exist the failure is noted and shown once they do; a
// failure later (the image made again at a resize) shows at once.
void sharedImageFailed() {
    Widget err = slot(kSlotErrorDialog);
    if (err) showFatalError(message(41));
    else gImageFailed = true;
}

std::vector<std::string> startupResources(int zoom) {
    const char *T =
        " #override \\n\\\n"
        "Ctrl<Key>a : select-all() \\n\\\n"
        "Ctrl<Key>c : copy-clipboard() \\n\\\n"
        "Ctrl<Key>v : paste-clipboard() \\n\\\n"
        "Ctrl<Key>x : cut-clipboard()\n";
    std::vector<std::string> r;
    auto atLeast = [](int v, int min) { return v < min ? min : v; };
    r.push_back(resourceLine("*XmTextField.translations:%s", T));
    r.push_back(resourceLine("*XmText.translations:%s", T));
    const char *font = setupStr(SK_FONT_XFT) ? setupStr(SK_FONT_XFT) : "Sans";
    r.push_back(resourceLine("*xft*fontName:%s", font));
    r.push_back(resourceLine("*xft*fontSize:%d", setupInt(SK_FONT_NORMAL_PT)));
    if (screenFontBold() || screenFontItalic())
        r.push_back(resourceLine("*xft*fontStyle:%s%s", screenFontBold() ? " Bold" : "",
                                 screenFontItalic() ? " Italic" : ""));
    r.push_back(resourceLine("*main*XmToggleButton.indicatorSize: %d", 15 * zoom / 100));
    r.push_back(resourceLine("*main*XmToggleButton.detailShadowThickness: %d", atLeast(zoom / 100, 1)));
    r.push_back(resourceLine("*main*XmArrowButton.detailShadowThickness: %d", atLeast(2 * zoom / 100, 1)));
    r.push_back(resourceLine("*main*XmArrowButton.width: %d", atLeast(14 * zoom / 100, 5)));
    r.push_back(resourceLine("*main*XmArrowButton.height: %d", atLeast(14 * zoom / 100, 5)));
    r.push_back(resourceLine("*XmScrollBar.width: %d", 12 * zoom / 100));
    r.push_back(resourceLine("*XmScrollBar.height: %d", 12 * zoom / 100));
    r.push_back("*multiClickTime:1000");
    r.push_back(resourceLine("*saveload.dirTextLabelString:%s", message(699)));
    r.push_back(resourceLine("*main*foreground: #%02x%02x%02x", setupInt(SK_FOREGROUND_COLOR, 0) & 255,
                             setupInt(SK_FOREGROUND_COLOR, 1) & 255, setupInt(SK_FOREGROUND_COLOR, 2) & 255));
    r.push_back(resourceLine("*main*background: #%02x%02x%02x", setupInt(SK_BACKGROUND_COLOR, 0) & 255,
                             setupInt(SK_BACKGROUND_COLOR, 1) & 255, setupInt(SK_BACKGROUND_COLOR, 2) & 255));
    // The text's resolution: the mean of the two settings in whole dots per
    // inch, or the screen's own one.
    if (const int textDpi = qbase::textDpiResource(setupInt(SK_SCREEN_X_DPI), setupInt(SK_SCREEN_Y_DPI)))
        r.push_back(resourceLine("*Xft.dpi: %d", textDpi));
    return r;
}

void exitProgram() { exitWithStatus(0); }

namespace {

// The note of a session a stop signal ended with unsaved work.
std::string stopNotePath() {
    const char *home = getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.quillo-stopped";
}

// A stop signal: unsaved work is noted for the next start (the files stay
// as they were), then the program ends through its exit routine.
void stoppedBySignal(int sig) {
    if (fabricModified) {
        const char *fabric = setupPath(SK_PATH_FABRIC);
        const std::string text = stopNoteText("quillo", sig, fabric ? fabric : "");
        writeStopNote(stopNotePath(), text);
        fprintf(stderr, "quillo: %s\n", text.c_str());
    }
    exitWithStatus(128 + sig);
}

}  // namespace

bool setupDisplay(Widget top) {
    Display *dpy = XtDisplay(top);
    displayGlobals.dpiX = setupInt(SK_SCREEN_X_DPI);
    displayGlobals.dpiY = setupInt(SK_SCREEN_Y_DPI);
    fillDisplayGlobals(dpy);
    // Both settings at 1000: the screen is measured into them, so that the
    // setup's units page shows the screen's resolution and size.
    if (setupInt(SK_SCREEN_X_DPI) == 1000 && setupInt(SK_SCREEN_Y_DPI) == 1000) {
        setSetupInt(SK_SCREEN_X_DPI, displayGlobals.dpiX);
        setSetupInt(SK_SCREEN_Y_DPI, displayGlobals.dpiY);
    }
    busyCursor = XCreateFontCursor(dpy, XC_watch);
    crosshairCursor = XCreateFontCursor(dpy, XC_crosshair);
    exchangeCursor = XCreateFontCursor(dpy, XC_exchange);
    moveCursor = XCreateFontCursor(dpy, XC_fleur);
    handCursor = XCreateFontCursor(dpy, XC_hand2);
    arrowCursor = XCreateFontCursor(dpy, XC_left_ptr);
    eyeCursor = bitmapCursor(dpy, eyeShape(), 0, 8);
    dropCursor = bitmapCursor(dpy, dropShape(), 8, 0);
    handCursor1 = bitmapCursor(dpy, handShape(0), 1, 0);
    handCursor2 = bitmapCursor(dpy, handShape(1), 1, 0);
    handCursor3 = bitmapCursor(dpy, handShape(2), 1, 0);
    handCursor4 = bitmapCursor(dpy, handShape(3), 1, 0);
    return isTrueColorVisual();
}

void openXftFonts(const char *fontName) {
    Display *dpy = displayGlobals.display;
    if (!dpy) return;
    const char *name = fontName ? fontName : "Sans";
    auto open = [&](int size) {
        char pattern[400];
        snprintf(pattern, sizeof pattern, "%s-%d%s%s", name, size, screenFontBold() ? ":bold" : "",
                 screenFontItalic() ? ":slant=italic" : "");
        return XftFontOpenName(dpy, displayGlobals.screen, pattern);
    };
    if (normalXftFont) XftFontClose(dpy, normalXftFont);
    if (smallXftFont) XftFontClose(dpy, smallXftFont);
    normalXftFont = open(setupInt(SK_FONT_NORMAL_PT));
    smallXftFont = open(setupInt(SK_FONT_SMALL_PT));
    if (rulerFonts.font) XftFontClose(dpy, rulerFonts.font);
    rulerFonts.font = open(setupInt(SK_FONT_SMALL_PT));
    static bool first = true;
    if (first) {
        first = false;
        const char *names[kXftColourCount] = {"black", "white", "blue", "yellow", "red"};
        for (int i = 0; i < kXftColourCount; ++i)
            XftColorAllocName(dpy, displayGlobals.visual, displayGlobals.colormap, names[i], &xftColours[i]);
        xftColours[kXftBlack].pixel = 1;  // text drawn into 1-bit pixmaps relies on these two
        xftColours[kXftWhite].pixel = 0;
    }
    // The image browser draws its captions with the fonts open now: the ones
    // it had are closed above.
    setImageBrowseXftResources(normalXftFont, smallXftFont, xftColours);
}

std::string htmlFontFamily(const char *fontXft) {
    // The HTML widget takes a family as the four fields foundry-family-setwidth-spacing
    // of an X font name (and reads past the end of anything shorter).
    std::string family = fontXft && *fontXft ? fontXft : "Sans";
    if (std::count(family.begin(), family.end(), '-') >= 3) return family;
    for (auto &c : family) c = static_cast<char>(c == '-' ? ' ' : tolower(static_cast<unsigned char>(c)));
    return "*-" + family + "-normal-*";
}

void setHtmlWidgetFonts() {
    static std::string family;  // the widget keeps the pointer
    family = htmlFontFamily(setupStr(SK_FONT_XFT));
    const char *sizes = setupStr(SK_FONT_SIZE_LIST_HTML) ? setupStr(SK_FONT_SIZE_LIST_HTML) : "";
    for (int s : kHtmlSlots)
        if (Widget w = slot(s))
            XtVaSetValues(w, XmNfontFamily, family.c_str(), XmNfontSizeList, sizes, nullptr);
}

void reportEmptyWidgetSlots() {
    for (int i = 0; i < kSlotCount; ++i)
        if (!widgetSlots[i]) printf("uninitialised widget %d\n", i);
}

void (*startupDoneHook)() = nullptr;

int quilloMain(int argc, char **argv) {
    quilloStart(argc, argv);
    XtAppMainLoop(XtWidgetToApplicationContext(topLevel));
    return 0;
}

void quilloStart(int argc, char **argv) {
    // 1. The start-up file, made absolute before the change of directory.
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    StartupArgs args = parseStartupArgs(argc, argv, cwd);
    startFilePath = args.startFile;
    const std::string refusedFile = args.refusedFile;
    const int refusedMessage = args.refusedMessage;
    const int refusedErrno = args.refusedErrno;
    // 2. Locale.
    setLocaleForFiles(0);
    // 3. Options.
    noSplash = args.noSplash;
    serverOption = args.server;
    // 4. Configuration.
    startingUp = 1;
    if (!startupConfiguration(argv[0])) exitWithStatus(1);
    // The image browser's start files are the image and card of the start.
    rememberBrowseStartFiles();
    // The user mode saved in the setup file (the main window's first layout
    // selects its button).
    userMode = setupInt(SK_PROGRAM_MODE);
    // 5-7.
    bindLoaderTable();
    // 8. A compressed start-up file is unpacked in place.
    if (!startFilePath.empty() && isCompressedStartName(args.givenName)) {
        const char *gz = setupStr(SK_GZIP_COMMAND) ? setupStr(SK_GZIP_COMMAND) : "/usr/bin/gzip";
        if (qbase::runUserCommand(gz, {"-d", startFilePath}).ok()) startFilePath.resize(startFilePath.size() - 3);
    }
    // 9. The new argument vector: the user's own arguments first.
    std::vector<std::string> vec;
    vec.push_back("quillo");
    for (int i = 1; i < argc; ++i) vec.push_back(argv[i]);
    for (const auto &r : startupResources(setupInt(SK_INTERFACE_ZOOM))) {
        vec.push_back("-xrm");
        vec.push_back(r);
    }
    vec.push_back("-rf");
    vec.push_back("weave");
    std::vector<char *> xargv;
    for (auto &s : vec) xargv.push_back(s.data());
    xargv.push_back(nullptr);
    int xargc = static_cast<int>(vec.size());
    // 10. The toolkit.
    char *appClass = WcAppClass(xargc, xargv.data());
    bool displayOption = false;
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "-display") == 0) displayOption = true;
    // The probe stays connected until the toolkit has its own connection: a
    // server whose last client leaves resets, and refuses connections while
    // it does.
    Display *probe = nullptr;
    if (!displayOption) {
        probe = XOpenDisplay(nullptr);
        if (!probe) {
            fprintf(stderr, "quillo: cannot open the X display \"%s\"\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
            exitWithStatus(1);
        }
    }
    topLevel = XtInitialize(const_cast<char *>("quillo"), appClass, WcOptions, WcNumOptions, &xargc, xargv.data());
    if (probe) XCloseDisplay(probe);
    installPatternFieldHooks();
    XtFree(appClass);
    Display *dpy = XtDisplay(topLevel);
    XtAppContext app = XtWidgetToApplicationContext(topLevel);
    // 11. No drag and drop.
    Widget xmDisplay = XmGetXmDisplay(dpy);
    XtVaSetValues(xmDisplay, XmNdragInitiatorProtocolStyle, XmDRAG_NONE, XmNdragReceiverProtocolStyle, XmDRAG_NONE,
                  nullptr);
    // 12. Tooltips.
    XtVaSetValues(topLevel, XmNtoolTipEnable, True, XmNtoolTipPostDelay, 1000, XmNtoolTipPostDuration, 5000,
                  nullptr);
    // 13-14.
    installErrorHandlers();
    takeStopSignals(app, stoppedBySignal);
    setQuilloWheelHooks();
    bool displayUsable = setupDisplay(topLevel);
    // 15. The look of the interface.
    XtVaSetValues(xmDisplay, XmNenableThinThickness, True, XmNenableEtchedInMenu, True, XmNenableToggleColor, True,
                  XmNenableToggleVisual, True, XmNenableButtonTab, True, nullptr);
    // 16. Names of the resource file.
    registerWcNames(app);
    XmpRegisterAll(app);
    // 17. The off-screen image.
    setImageMemoryMessage(message(41));
    setSharedImageFailureHook(sharedImageFailed);
    // The renderers write a 3-byte pixel red first.
    setThreeBytePixelsRedFirst(true);
    isSharedMemoryUsable(setupInt(SK_USE_SHARED_MEMORY) != 0);
    createSharedImage();
    // 18. The widget tree.
    if (WcWidgetCreation(topLevel) != 0) exitWithStatus(1);
    hideIdleCursors(topLevel);
    // 19-20. (The main window's title until the fabric's own: the product name.)
    XtVaSetValues(topLevel, XmNtitle, productName, nullptr);
    XtRealizeWidget(topLevel);
    XmpAddMwmCloseCallback(topLevel, deleteWindowCB, const_cast<char *>("0"));
    XtVaSetValues(topLevel, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    // 21-23.
    setHtmlWidgetFonts();
    setImageBrowseDebug(setupInt(SK_DEBUG_BROWSE));
    openXftFonts(setupStr(SK_FONT_XFT));
    setImageBrowseMessageWidgets(slot(kSlotErrorDialog), slot(kSlotQuestionDialog), slot(kSlotInformationDialog));
    handSoftwareNameToPrintLibrary();
    setFileDialogTexts();
    // The off-screen image could not be made (step 17): the error shows now
    // that the dialogs exist; OK ends the program.
    if (gImageFailed) showFatalError(message(41));
    // 24.
    if (!displayUsable) showFatalError("Graphics mode not supported!");
    // 25.
    const bool coloursMade = setStartupDefaults();
    if (!coloursMade) showFatalError(message(41));
    // 26. The window set-ups of the other subsystems.
    Widget mainW = slot(kSlotMainWindow);
    initWeaveCB(mainW, nullptr, nullptr);
    initPrtInterfaceCB(mainW, const_cast<char *>("0"), nullptr);
    setPrintInfoLabelsCB(mainW, nullptr, nullptr);
    updateThreadColorPixels();
    initThreadColorSlots();
    twoWarpBeamsCB(mainW, const_cast<char *>("0"), nullptr);
    initYarnDialog();
    // 27. The tip window.
    // The tooltip colour of the built-in colour set, in the program's border
    // colour (white when the colour tables could not be made).
    Pixel programBorder = BlackPixelOfScreen(XtScreen(topLevel));
    XtVaGetValues(topLevel, XmNborderColor, &programBorder, nullptr);
    createTipWindow(topLevel,
                    coloursMade ? interfaceColors[kLightYellow].pixel : WhitePixelOfScreen(XtScreen(topLevel)),
                    programBorder);
    startingUp = 0;
    XtVaGetValues(tipLabel, XmNfontList, &tipFontList, nullptr);
    // 28-30.
    scaleFixedWidgetSizes();
    if (serverOption) selectUserModeButton(2);
    // Mend: only a width that was saved (> 0); the built-in -1 ("not set")
    // as a Dimension would make the two colour lists 65535 pixels wide.
    if (setupInt(SK_DEF_SIZE_COLORS) > 0)
        for (int s : {kSlotColourWidth1, kSlotColourWidth2})
            if (Widget w = slot(s)) XtVaSetValues(w, XmNwidth, static_cast<Dimension>(setupInt(SK_DEF_SIZE_COLORS)), nullptr);
    // The window titles from the program state, the main window's first.
    installWindowTitleSink(productName);
    updateWindowTitle(setupPath(SK_PATH_FABRIC), 0);
    // Asked for (a file named on the command line that does not exist opened
    // the default fabric in silence): the default fabric opens, and the
    // message of the reader, with the path and the system's cause, says why
    // the named one did not, on the terminal and in the error dialog.
    // The cause in the words of File > Open: the system's error.
    // What the start found wrong with the setup file and the recent-file
    // lists shows in the same box.
    std::string told;
    for (const std::string &w : startupSettingsWords) told += (told.empty() ? "" : "\n\n") + w;
    if (refusedMessage) {
        const std::string cause = refusedErrno ? systemErrorWords(refusedErrno) : std::string();
        printf("%s: %s%s%s\n", message(refusedMessage), refusedFile.c_str(), cause.empty() ? "" : ": ", cause.c_str());
        told = fileFailureText(message(refusedMessage), refusedFile, cause) + (told.empty() ? "" : "\n\n") + told;
    }
    // The last session ended by a stop signal with unsaved work: said in the
    // error dialog, with what else the start has to say.
    if (const std::string note = takeStopNote(stopNotePath()); !note.empty()) {
        printf("%s\n", note.c_str());
        told = note + (told.empty() ? "" : "\n\n") + told;
    }
    if (!told.empty()) showMessageBox(slot(kSlotErrorDialog), told.c_str());
    // 31-32.
    reportEmptyWidgetSlots();
    fflush(stdout);
    if (startupDoneHook) startupDoneHook();
}
