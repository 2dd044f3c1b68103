// The command dispatcher (see shell/dispatcher.h): oddCB hands every number
// to runCommand, which stores what the table says and runs the actions.
#include "shell/dispatcher_x.h"

#include "fabric/fabric_state.h"
#include "fabric/shell_commands.h"
#include "fabric/webgl_page.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/settings.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include "iconio/qiconio.h"
#include "fabric/image_loads.h"
#include "jacquard/card_writer.h"
#include "jacquard/design_image.h"
#include "qload.h"
#include "qload_cards.h"
#include "qprint.h"
#include "motifc/shmimage.h"
#include "simulation/print/print_dialog.h"
#include "simulation/render/surface_images.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_state.h"

#include <Xm/DrawingA.h>
#include <Xm/DropDown.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/Xft/Xft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::vector<uint8_t> weftDensityPickMarkBits;
int singleImageViewSettings[2];
long (*commandOnlineProcessors)() = [] { return sysconf(_SC_NPROCESSORS_ONLN); };
double lastProcessSpeedUp = 0;

namespace {

bool startupScheduled = false;
bool twoPanelHandler = false, singlePanelHandler = false;

Widget mainWidget() { return slot(kSlotMainWindow) ? slot(kSlotMainWindow) : topLevel; }
char *text(const char *s) { return const_cast<char *>(s); }
void show(int s, bool on) { manageWidget(slot(s), on ? 1 : 0); }
void sensitive(int s, bool on) {
    if (slot(s)) XtSetSensitive(slot(s), on ? True : False);
}
void errorMessage(int number) { showMessageBox(slot(kSlotErrorDialog), message(number)); }
void refreshReport(Widget w) { consumptionCB(w ? w : mainWidget(), nullptr, nullptr); }

std::string fieldText(int s) {
    Widget w = slot(s);
    if (!w) return "";
    if (XmIsDropDown(w)) w = XmDropDownGetText(w);
    if (!w || !XmIsTextField(w)) return "";
    char *t = XmTextFieldGetString(w);
    std::string r = t ? t : "";
    XtFree(t);
    return r;
}

// A viewer or browser that could not be started: the error dialog names it.
void showNotStarted(const std::string &command) {
    const std::string text = std::string(message(501)) + "\n" + command;
    showMessageBox(slot(kSlotErrorDialog), text.c_str());
}

// Reaps the background viewers and browsers once they end, and names those
// whose program the shell could not start.
// A shell that cannot find its program ends at once: the first second is
// looked at every 100 ms, so that the message follows the click; then every
// 500 ms.
XtIntervalId reapTimer = 0;
int reapQuickChecks = 0;
void reapLater(XtPointer, XtIntervalId *) {
    reapTimer = 0;
    const int running = reapShellCommands();
    for (const std::string &command : takeCommandsNotStarted()) showNotStarted(command);
    if (running > 0 && topLevel) {
        const unsigned long wait = reapQuickChecks > 0 ? 100 : 500;
        if (reapQuickChecks > 0) --reapQuickChecks;
        reapTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), wait, reapLater, nullptr);
    }
}

// A document viewer or web browser on `argument`, in the background. The
// command text is the user's own and may use shell syntax (a variable set
// before the program, "~", options); the shell runs it with the argument as
// "$@". The program does not wait for the viewer: a program that the shell
// cannot find or run is named in the error dialog once the shell has ended,
// an empty command at once.
void startInBackground(const char *command, const std::string &argument) {
    if (startWatchedShellCommand(command, {argument}) < 0) {
        showNotStarted(command ? command : "");
        return;
    }
    reapQuickChecks = 10;
    if (reapTimer) XtRemoveTimeOut(reapTimer);
    reapTimer = topLevel ? XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 100, reapLater, nullptr) : 0;
}

// A shell command that is waited for; message 501 when it fails.
void runWaited(const char *command, const std::vector<std::string> &args = {}) {
    if (runShellCommand(command && *command ? command : nullptr, args) != 1) errorMessage(501);
}

// ---- manuals ------------------------------------------------------------------------
void openManual(int command) {
    std::string path = manualDocumentPath(command, setupStr(SK_MESSAGES_FILE));
    std::string target = manualTarget(path, access(path.c_str(), R_OK) == 0);
    startInBackground(setupStr(SK_ACROBAT_COMMAND), target);
}

// ---- variable-level switches (5, 6, 7, 115..119) --------------------------------------
// The switches' slots and the pattern kinds they turn on: variable weft
// density, warp tension, loom speed, pattern field 42, the pile (field 43)
// and the pile's fields 44..46.
constexpr int kLevelSwitchSlots[8] = {238, 242, 244, 476, 478, 480, 482, 484};
constexpr int kLevelSwitchKinds[8] = {3, 4, 5, 6, 7, 8, 9, 10};

// The companion widgets are the siblings that follow a switch in its row.
// They are shown while the switch is on; for fields 44..46 the pile switch
// must be on too.
void showSwitchRow(int switchSlot) {
    Widget t = slot(switchSlot);
    if (!t) return;
    bool on = false;
    for (int i = 0; i < 8; i++)
        if (kLevelSwitchSlots[i] == switchSlot)
            on = patternKindEnabled[kLevelSwitchKinds[i]] != 0 && (i < 5 || patternKindEnabled[7] != 0);
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(XtParent(t), XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; i++)
        if (kids[i] != t) manageWidget(kids[i], on);
}

// The rows of fields 44..46, their switches with them, are shown by the pile switch.
void showPileFieldRows() {
    bool pile = patternKindEnabled[7] != 0;
    for (int s : {480, 482, 484}) {
        if (slot(s)) manageWidget(XtParent(slot(s)), pile);
        showSwitchRow(s);
    }
}

struct SwitchDef {
    int command;
    int *value;
    int rowSlot;     // the switch's row (its toggle)
    const char *action;
    int offMessage;
    bool modified;
};

void levelSwitch(int command) {
    static const SwitchDef defs[] = {
        {5, &patternKindEnabled[3], 238, "20", 597, true},  {6, &patternKindEnabled[4], 242, "21", 598, false},
        {7, &patternKindEnabled[5], 244, "22", 599, false}, {115, &patternKindEnabled[6], 476, "42", 286, true},
        {116, &patternKindEnabled[7], 478, "43", 600, true}, {117, &patternKindEnabled[8], 480, "44", 601, true},
        {118, &patternKindEnabled[9], 482, "45", 602, true}, {119, &patternKindEnabled[10], 484, "46", 603, true},
    };
    for (const SwitchDef &d : defs) {
        if (d.command != command) continue;
        *d.value = *d.value ? 0 : 1;
        if (d.modified) setFabricModified(1);
        bool on = *d.value != 0;
        if (Widget t = slot(d.rowSlot); t && XmIsToggleButton(t)) XmToggleButtonSetState(t, on, False);
        showSwitchRow(d.rowSlot);
        if (on) {
            applyPatternCB(mainWidget(), text(d.action), nullptr);
        } else if (Widget t = slot(d.rowSlot)) {
            setLabelText(t, message(d.offMessage));
        }
        if (command == 116) showPileFieldRows();
        switch (command) {
        case 5: showVariableWeftDensityRows(); break;
        case 6: showVariableWarpTensionRows(); break;
        case 7: showVariableLoomSpeedRows(); break;
        case 117: showVariablePileHeightRows(); break;
        default: break;
        }
        return;
    }
}

void reshowLevelControls() {
    showSwitchRow(238);
    bool weft = patternKindEnabled[3] != 0;
    sensitive(949, weft);
    showVariableWeftDensityRows();
    showVariableLoomSpeedRows();
    showVariableWarpTensionRows();
    showVariablePileHeightRows();
    for (int s : {242, 244, 476, 478}) showSwitchRow(s);
    showPileFieldRows();
    redrawWeaveEditor();
}

// ---- level rows (37, 43, 191, 193, 222) ------------------------------------------------
void registerLevelRow(int command, Widget w) {
    int kind = levelRegistrationKind(command);
    if (kind < 0 || !w) return;
    int n = levelRegistrationCounts[kind]++;
    if (n >= 18) return;
    static const int tableKind[5] = {kLevelWeftDensity, kLevelWeftDensity, kLevelLoomSpeed, kLevelWarpTension,
                                     kLevelPileHeight};
    int set = kind == 1 ? 1 : 0;
    if (n % 2 == 0) {
        char label[2] = {char('a' + n / 2), 0};
        setLabelText(w, label);
        levelLabels[tableKind[kind]][set][n / 2] = w;
    } else {
        levelValues[tableKind[kind]][set][n / 2] = w;
    }
}

// ---- image panels (71, 91) ------------------------------------------------------------------
// The colour of pixel (x, y) of a panel's image: an overprint image (rows
// stored bottom-up; indexed through its colour map, else grey) or the
// wrinkle map (grey).
void panelImagePixel(const void *image, int x, int y, int rgb[3]) {
    for (const OverprintImage &o : overprintImages) {
        if (image != &o) continue;
        const DesignImage &m = o.image;
        const uint8_t *row = m.pixels.data() + size_t(m.height - 1 - y) * size_t(m.bytesPerRow);
        if (o.kind == 2 || o.kind == 7) {
            const uint8_t *p = row + size_t(x) * (o.kind == 2 ? 3 : 4);
            rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
        } else if (m.rgbMap) {
            const uint8_t *p = m.rgbMap + 3 * row[x];
            rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
        } else {
            rgb[0] = rgb[1] = rgb[2] = row[x];
        }
        return;
    }
    const GreyImage &g = wrinkleMap;
    rgb[0] = rgb[1] = rgb[2] = g.pixels[size_t(g.height - 1 - y) * size_t(g.bytesPerRow) + size_t(x)];
}

// The R, G, B pixels of an overlay image's icon picture, top row first;
// false when the image has no icon picture or it does not unpack.
bool panelIconPixels(const OverlayIcon *icon, std::vector<uint8_t> *rgb, int *width, int *height) {
    if (!icon) return false;
    const BrowseImageRecord &r = icon->record;
    const int w = r.iconWidth, h = r.iconHeight;
    if (w < 1 || h < 1) return false;
    // The browser's icon renderer, tiled from the corner over a square of the
    // longer side: the first w x h pixels are the icon once.
    const int edge = std::max(w, h);
    std::vector<uint8_t> square(size_t(edge) * size_t(w) * 3);
    if (!renderBrowseIconImage(&r, edge, 1, w, 0, 3, square.data(), w * 3)) return false;
    square.resize(size_t(w) * size_t(h) * 3);
    *rgb = std::move(square);
    *width = w;
    *height = h;
    return true;
}

}  // namespace

// One cell of 120 x 140 pixels: the image's icon scaled into its upper
// 120 x 120 pixels, the file name below. An image without an icon picture is
// drawn from its own pixels.
void drawPanelImageCell(Widget panel, const void *image, int x, int y) {
    int w = 0, h = 0;
    std::string file;
    const OverlayIcon *iconRecord = nullptr;
    for (int k = 0; k < 2; ++k)
        if (image == &overprintImages[k]) {
            w = overprintImages[k].image.width, h = overprintImages[k].image.height;
            file = fabricProperties.overprintFile[k];
            iconRecord = overprintImages[k].icon.get();
        }
    if (image == &wrinkleMap) {
        w = wrinkleMap.width, h = wrinkleMap.height, file = fabricProperties.wrinkleFile;
        iconRecord = wrinkleMap.icon.get();
    }
    if (w <= 0 || h <= 0) return;
    std::vector<uint8_t> iconRgb;
    const bool fromIcon = panelIconPixels(iconRecord, &iconRgb, &w, &h);
    const double scale = std::min(120.0 / w, 120.0 / h);
    const int iw = std::max(1, int(w * scale)), ih = std::max(1, int(h * scale));
    Display *d = XtDisplay(panel);
    Screen *screen = XtScreen(panel);
    XImage *icon = XCreateImage(d, DefaultVisualOfScreen(screen), unsigned(DefaultDepthOfScreen(screen)), ZPixmap, 0,
                                nullptr, unsigned(iw), unsigned(ih), 32, 0);
    if (!icon) return;
    icon->data = static_cast<char *>(malloc(size_t(icon->bytes_per_line) * size_t(ih)));
    if (!icon->data) {
        XDestroyImage(icon);
        return;
    }
    for (int ty = 0; ty < ih; ++ty)
        for (int tx = 0; tx < iw; ++tx) {
            int rgb[3];
            const int sx = std::min(w - 1, int(tx / scale)), sy = std::min(h - 1, int(ty / scale));
            if (fromIcon) {
                const uint8_t *p = iconRgb.data() + (size_t(sy) * size_t(w) + size_t(sx)) * 3;
                rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
            } else {
                panelImagePixel(image, sx, sy, rgb);
            }
            XPutPixel(icon, tx, ty, pixelOfRgb(rgb[0], rgb[1], rgb[2]));
        }
    GC gc = XCreateGC(d, XtWindow(panel), 0, nullptr);
    XPutImage(d, XtWindow(panel), gc, icon, 0, 0, x + (120 - iw) / 2, y + (120 - ih) / 2, unsigned(iw), unsigned(ih));
    XFreeGC(d, gc);
    XDestroyImage(icon);
    if (normalXftFont) {
        const size_t slash = file.rfind('/');
        const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        XftDraw *draw = XftDrawCreate(d, XtWindow(panel), DefaultVisualOfScreen(screen), DefaultColormapOfScreen(screen));
        XftDrawStringUtf8(draw, &xftColours[kXftBlack], normalXftFont, x + 2, y + 136,
                          reinterpret_cast<const FcChar8 *>(name.c_str()), int(name.size()));
        XftDrawDestroy(draw);
    }
}

namespace {
void drawPanelCell(Widget panel, GC gc, int x, int y, bool current, const void *image) {
    Display *d = XtDisplay(panel);
    Window win = XtWindow(panel);
    XSetForeground(d, gc, current ? xftColours[kXftRed].pixel : BlackPixelOfScreen(XtScreen(panel)));
    XDrawRectangle(d, win, gc, x, y, 123, 143);
    if (image) {
        drawPanelImageCell(panel, image, x + 2, y + 2);
    } else if (normalXftFont) {
        XftDraw *draw = XftDrawCreate(d, win, DefaultVisualOfScreen(XtScreen(panel)),
                                      DefaultColormapOfScreen(XtScreen(panel)));
        const char *m = message(847);
        XftDrawStringUtf8(draw, &xftColours[kXftBlack], normalXftFont, x + 6, y + 70,
                          reinterpret_cast<const FcChar8 *>(m), int(strlen(m)));
        XftDrawDestroy(draw);
    }
}

void drawImagePanel(bool two) {
    syncPanelImages();
    Widget panel = slot(two ? 366 : 407);
    if (!panel) return;
    bool &installed = two ? twoPanelHandler : singlePanelHandler;
    if (!installed) {
        XtAddEventHandler(panel, ButtonPressMask, False, two ? twoImagePanelEH : singleImagePanelEH, nullptr);
        installed = true;
    }
    if (isWidgetViewable(panel)) {
        XClearWindow(XtDisplay(panel), XtWindow(panel));
        GC gc = XCreateGC(XtDisplay(panel), XtWindow(panel), 0, nullptr);
        if (two)
            for (int i = 0; i < 2; i++)
                drawPanelCell(panel, gc, 2 + 144 * i, 2, i == currentPanelSlot, panelImageSlots[i].image);
        else
            drawPanelCell(panel, gc, 2, 2, false, singleImage.image);
        XFreeGC(XtDisplay(panel), gc);
    }
    if (two) {
        bool present = panelImageSlots[currentPanelSlot].image != nullptr;
        for (int s : {247, 248}) sensitive(s, present);
    } else {
        bool on = singleImage.image && commandSettings.singleImageSwitch;
        for (int n : {153, 154, 195, 196}) setSpinEntrySensitive(n, on);
        sensitive(428, on);
        sensitive(429, on);
    }
}

// ---- colour swatches (175) ---------------------------------------------------------------
bool writeSwatch(const std::string &path, const unsigned char rgb[3]) {
    std::vector<uint8_t> gif = swatchGif(rgb[0], rgb[1], rgb[2]);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(gif.data(), 1, gif.size(), f) == gif.size();
    return fclose(f) == 0 && ok;
}

void exportColourSwatches() {
    std::vector<SwatchColour> colours = colourTableSwatches();
    const char *table = colourTableFileName();
    std::string dir = swatchDirectory(setupPath(SK_PATH_TEXTURES), table ? table : "");
    if (mkdir(dir.c_str(), 0777) != 0) {
        printf("%s %s: %s\n", message(9), message(714), dir.c_str());
        return;
    }
    const char *profile = setupInt(SK_TEXTURE_COLOR_MATCHING) ? printProfileOutputName() : nullptr;
    for (const SwatchColour &c : colours) {
        std::string name = swatchFileName(c.name, c.code);
        std::string path = dir + "/" + name;
        if (!writeSwatch(path, c.screen)) {
            printf("%s: %s\n", message(143), path.c_str());
            return;
        }
        if (profile) {
            std::string hidden = dir + "/." + name + "." + profile;
            if (!writeSwatch(hidden, c.print)) {
                printf("%s: %s\n", message(143), hidden.c_str());
                return;
            }
        }
    }
}

// ---- process-count benchmark (211) --------------------------------------------------------
void measureProcessCount() {
    switchViewKind(11, 0);
    switchViewKind(18, 0);
    int zoom = viewZoom();
    int saved = workerCount;
    // Each run is timed by the wall clock, in microseconds printed as the
    // "ticks" (clock()'s own unit): mended, because clock() counts only this
    // process's processor time, not the forked band renderers', so it would
    // find more processes ever faster whatever they cost (a plainly wrong
    // best count).
    auto measure = [](int n) {
        workerCount = n;
        auto t0 = std::chrono::steady_clock::now();
        relayoutFabricWindow();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    auto report = [zoom](int n, double seconds) {
        printf("cores %d fabric  zoom %d in %.2f seconds time %lld\n", n, zoom, seconds,
               static_cast<long long>(seconds * 1e6));
    };
    double speedUp = 0;
    int best = bestProcessCount(int(std::clamp(commandOnlineProcessors(), 1L, 32L)), measure, report, &speedUp);
    (void)saved;
    workerCount = best;
    lastProcessSpeedUp = speedUp;
    if (speedUp > 0) {
        char buf[512];
        snprintf(buf, sizeof buf, "%s\n%s %d\n%s %.2f", message(39), message(778), best, message(1138), speedUp);
        showMessageBox(slot(kSlotInformationDialog), buf);
    }
    setSpinEntryInt(157, &workerCount);
    switchViewKind(setupInt(SK_DEFAULT_FABRIC_VIEW), 1);
}

// ---- texture size (280) ---------------------------------------------------------------------
void suggestTextureSize() {
    int w = 0, h = 0;
    simulationImageSize(&w, &h);
    int k = textureSizeExponent(w, h);
    commandSettings.textureSizeExponent = k;
    setSpinEntryInt(231, &commandSettings.textureSizeExponent);
    showTextureSizeLabel(k);
}

// ---- font family lists (264..267) ------------------------------------------------------------
void fillFontFamilies(int command) {
    bool print = command == 264 || command == 265;
    bool first = command == 265 || command == 267;
    int italic = print ? printFontItalic() : screenFontItalic();
    int bold = print ? printFontBold() : screenFontBold();
    std::set<std::string> seen;
    std::vector<std::string> families;
    FcPattern *pat = FcPatternCreate();
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_FILE, FC_INDEX, nullptr);
    FcFontSet *set = FcFontList(nullptr, pat, os);
    for (int i = 0; set && i < set->nfont; i++) {
        FcChar8 *family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
        std::string f = reinterpret_cast<const char *>(family);
        if (!seen.insert(f).second) continue;
        if (!fontCoversTestCharacters(f.c_str(), italic, bold)) continue;
        families.push_back(f);
        if (first) break;
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::sort(families.begin(), families.end(), [](const std::string &a, const std::string &b) {
        return strcmp(a.c_str(), b.c_str()) < 0;
    });
    Widget dd = slot(print ? 1008 : 496);
    if (dd && XmIsDropDown(dd)) {
        Widget list = XmDropDownGetList(dd);
        std::vector<XmString> items;
        for (const auto &f : families) items.push_back(XmStringCreateLocalized(const_cast<char *>(f.c_str())));
        // At least one visible line: the list refuses 0 with a warning.
        XtVaSetValues(list, XmNitems, items.data(), XmNitemCount, int(items.size()), XmNvisibleItemCount,
                      std::clamp(int(items.size()), 1, 20), nullptr);
        for (XmString s : items) XmStringFree(s);
    }
    if (families.empty()) return;
    // The stored family (FONT_PRINT_XFT= or FONT_XFT=) is the one looked for
    // among the found families, not the drop-down's text: mended, because the
    // setup-file writer runs 265 and 267 to make sure the family it writes
    // covers the language's characters, and a drop-down holding a typed,
    // unconfirmed name would let an uncovered stored family pass the check
    // (a failure reported as success: boxes in place of letters at the next
    // start).
    SetupKey key = print ? SK_FONT_PRINT_XFT : SK_FONT_XFT;
    const char *current = setupStr(key);
    if (current && std::find(families.begin(), families.end(), current) != families.end()) return;
    setSetupStr(key, families[0].c_str());
    if (!print) setSetupInt(SK_NUMERIC_WEAVE_ALIGN, 0);
    if (dd && XmIsDropDown(dd)) setTextFieldText(XmDropDownGetText(dd), families[0].c_str());
}

// The selected list item of an XmList callback (261, 262); empty without one.
std::string selectedListItem(XtPointer call) {
    if (!call) return "";
    auto *cbs = static_cast<XmListCallbackStruct *>(call);
    if (!cbs->item) return "";
    return xmStringToText(cbs->item, 0);
}

// ---- floppy commands (219) --------------------------------------------------------------
void formatEmulatorSlots() {
    int first = 0, last = 0;
    floppyEmulatorSlotRange(&first, &last);
    if (first > last) {
        // The last slot is the variable spin entry 228 is bound to: corrected
        // there, the range and the entry stay one.
        if (spinEntries && spinEntries[228].value) {
            *spinEntries[228].value = first;
            setSpinEntryInt(228, spinEntries[228].value);
        }
        beep();
        return;
    }
    if (Widget d = slot(809)) hideShellOfWidget(d);
    setBusyCursor(1);
    showMessageBox(slot(kSlotInformationDialog), message(364));
    if (topLevel)
        XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 500, formatFloppyEmulatorSlotsTimer, nullptr);
}

// ---- typed data root (234) ----------------------------------------------------------------
void applyTypedDataRoot() {
    std::string root = fieldText(832);
    if (root.empty() || root[0] != '/') return;
    if (root.back() != '/') root += '/';
    dataRoot = root;
    setDefaultDataPaths();
    completeDataPaths();
    showPathSetupCB(mainWidget(), nullptr, nullptr);
    if (Widget t = slot(833)) setToggleState(t, 1);
    savePathsFlag = 1;
}

// ---- reload question (146) ------------------------------------------------------------------
void askReload() {
    if (!fabricModified) return;
    Widget q = slot(kSlotQuestionDialog);
    if (!q) return;
    XtRemoveAllCallbacks(q, XmNokCallback);
    XtRemoveAllCallbacks(q, XmNcancelCallback);
    XtAddCallback(q, XmNokCallback, forceFabricCB, text("5"));
    std::string t = std::string(message(991)) + "\n" + setupPath(SK_PATH_FABRIC);
    showMessageBox(q, t.c_str());
}

// ---- weft-density pick marks (44) -----------------------------------------------------------
void markWeftDensityPicks() {
    if (!patternKindEnabled[3]) beep();
    const PatternRecord &record = patternRecords[3];
    for (int k = 0; k < 9; k++)
        if (record.colorThreadCounts[k]) recomputeWeftDensityLevel(k);
    int counts[9];
    const unsigned char *masks[9];
    for (int k = 0; k < 9; k++) {
        counts[k] = weftDensityLevels[k].count;
        masks[k] = weftDensityLevels[k].mask;
    }
    std::vector<uint8_t> pattern(record.sequence.begin(),
                                 record.sequence.begin() + std::min<size_t>(record.sequence.size(), size_t(record.threadCount)));
    weftDensityPickMarkBits = weftDensityPickMarks(weavePickCount(), pattern, counts, masks);
    updateDentingText(1, weavePickCount());
    updateWindowTitle(setupPath(SK_PATH_FABRIC), 0);
    redrawWeaveEditor();
}

// ---- screen size (210) --------------------------------------------------------------------------
void takeScreenSize() {
    Display *d = topLevel ? XtDisplay(topLevel) : nullptr;
    if (!d) return;
    screenWidthPixels = DisplayWidth(d, DefaultScreen(d));
    screenHeightPixels = DisplayHeight(d, DefaultScreen(d));
    showUnitField(0);
    showUnitField(1);
    int mode = measureScreenFlag;
    measureScreenFlag = 1;
    updateScreenInfo();
    measureScreenFlag = mode;
    if (!mode) updateScreenInfo();
}

void runAction(int n, Widget w, XtPointer call) {
    switch (n) {
    case 1: case 2: case 240: case 241: openManual(n); break;
    case 4: reshowLevelControls(); break;
    case 5: case 6: case 7: case 115: case 116: case 117: case 118: case 119: levelSwitch(n); break;
    case 8: {
        std::string address = kMakerWebAddress;
        startInBackground(setupStr(SK_WWW_BROWSER_COMMAND), address);
        break;
    }
    case 9: runWaited(setupStr(SK_FORMAT_FLOPPY_COMMAND)); break;
    case 27: {
        // The whole name, in lines of at most 32 characters broken after a
        // "/" where the name allows: the label stands in a grid of toggles
        // whose columns all take the widest cell, and a long path on one
        // line made the report options window wider than the screen.
        const std::string name = buildHtmlFileName();
        std::string shown, line;
        for (size_t i = 0; i < name.size();) {
            size_t slash = name.find('/', i + 1);
            const std::string part = name.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
            if (!line.empty() && line.size() + part.size() > 32) {
                shown += line + "\n";
                line.clear();
            }
            line += part;
            i += part.size();
        }
        shown += line;
        if (slot(351)) setLabelText(slot(351), shown.c_str());
        updateHtmlReportControls();
        break;
    }
    case 37: case 43: case 191: case 193: case 222: registerLevelRow(n, w); break;
    case 40: {
        // The relief: size and amount of each side (spin entries 18..21), and
        // the two directions.
        FabricProperties &f = fabricProperties;
        f.raisedSize[0] = f.raisedSize[1] = 1;
        f.raisedAmount[0] = f.raisedAmount[1] = 0;
        f.raisedDirection[0] = f.raisedDirection[1] = 1;
        int *shown[4] = {&f.raisedSize[0], &f.raisedSize[1], &f.raisedAmount[0], &f.raisedAmount[1]};
        for (int i = 0; i < 4; i++) setSpinEntryInt(18 + i, shown[i]);
        setRaisedDirCB(mainWidget(), text("3"), nullptr);
        setRaisedDirCB(mainWidget(), text("7"), nullptr);
        break;
    }
    case 41:
        filCoupeOn = filCoupeOn ? 0 : 1;
        floatTablesRebuild = 1;
        updateFilCoupeControls();
        // The float marks are the long-float check.
        if (weaveState.warpLayers > 1 || weaveState.weftLayers > 1 || showFloatMarks) {
            computeFloatHistogram();
            if (showFloatMarks) applyToWeaveCB(mainWidget(), text("31"), nullptr);
        }
        refreshReport(w);
        break;
    case 42:
        for (int k = 0; k < 9; k++)
            if (patternRecords[3].colorThreadCounts[k]) recomputeWeftDensityLevel(k);
        break;
    case 44: markWeftDensityPicks(); break;
    case 45: redrawWeaveEditor(); break;  // the thread numbers are drawn with the weave
    case 48: case 88: case 89: {
        int want = n == 48 ? 1 : n == 88 ? 2 : 3;
        setFabricDisplayMode(fabricDisplayMode() != want ? want : 0);
        refreshWeaveAssignment();
        // Mend: the view shows the new mode at once, as the 'r' key does;
        // with the assignment alone it kept drawing the old mode until the
        // next re-render, a view that no longer matched its switch.
        realViewCB(mainWidget(), text("3"), nullptr);
        break;
    }
    case 49:
        // Slots 931, 932 stand for the first of the two export options
        // (command 69's), 933, 934 for the second (command 227's): shown
        // while their option is off.
        for (int s : {931, 932, 933, 934}) {
            Widget c = slot(s);
            if (!c) continue;
            const bool on = s < 933 ? commandSettings.exportOption69 : commandSettings.textureExportOption;
            if (on) XtUnmanageChild(c);
            else XtManageChild(c);
        }
        break;
    case 50: updateExportSizeInfo(); break;
    case 51:
        if (startupScheduled) break;
        startupScheduled = true;
        if (!noSplash && topLevel)
            XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 1000, finishStartup, nullptr);
        break;
    case 63:
        applyCursorColor(&setupValues[SK_CURSOR_COLOR].i[0]);
        updateMouseCursorCB(mainWidget(), nullptr, nullptr);
        break;
    case 66: {
        PanelImageSlot &s = panelImageSlots[currentPanelSlot];
        int a = slot(247) ? getIntField(slot(247), INT32_MIN, INT32_MAX) : s.numbers[0];
        int b = slot(248) ? getIntField(slot(248), INT32_MIN, INT32_MAX) : s.numbers[1];
        bool changed = a != s.numbers[0] || b != s.numbers[1];
        s.numbers[0] = a;
        s.numbers[1] = b;
        // The overprint image is drawn at that zoom (0 follows the fabric,
        // else 10..500 %) and strength (0..100 %). A value outside those
        // limits (OVERPRINT_ZOOM= and OVERPRINT_INTENSITY= and their weft
        // twins) stays in the field and its record but is not handed to the
        // overprint: mended, because the fabric saved with it would be
        // reported damaged when opened again (its reader takes no zoom of 9)
        // and its overprint zoom lost.
        for (int k = 0; k < 2; ++k)
            if (s.image == &overprintImages[k]) {
                if (a == 0 || (a >= 10 && a <= 500)) overprintImages[k].zoom = a;
                if (b >= 0 && b <= 100) overprintImages[k].intensity = overprintStrength[k] = b;
            }
        if (realViewActive() && s.image && changed) realViewCB(mainWidget(), text("3"), nullptr);
        break;
    }
    case 70:
        resetScreenMatchErrors();
        changeColorCB(mainWidget(), text("3"), nullptr);
        break;
    case 71: drawImagePanel(true); break;
    case 91: drawImagePanel(false); break;
    case 73: {
        std::string t = fieldText(373);
        if (Widget target = slot(83)) {
            if (XmIsTextField(target))
                setTextFieldText(target, t.c_str());
            else
                XtVaSetValues(target, XmNvalue, t.c_str(), nullptr);
        }
        break;
    }
    case 76: case 77: {
        char title[512];
        snprintf(title, sizeof title, "%s: %s", message(805), message(n == 76 ? 249 : 274));
        // Mend: the title goes to the window that holds the calling widget,
        // its own shell; the dialog-title helper walks up to the nearest
        // bulletin board and, from a window without one, climbs past its
        // shell and renames the window above it.
        Widget shell = w;
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        if (shell) {
            XtVaSetValues(shell, XmNtitle, title, XmNtitleEncoding,
                          XInternAtom(XtDisplay(shell), "UTF8_STRING", False), nullptr);
            if (XtIsRealized(shell)) setWindowTitleProperty(XtWindow(shell), title);
        }
        break;
    }
    case 93: {
        int v[4] = {singleImage.numbers[0], singleImage.numbers[1], singleImageViewSettings[0],
                    singleImageViewSettings[1]};
        const int slots[4] = {405, 406, 428, 429};
        for (int i = 0; i < 4; i++)
            if (slot(slots[i])) v[i] = getIntField(slot(slots[i]), INT32_MIN, INT32_MAX);
        bool changed = v[0] != singleImage.numbers[0] || v[1] != singleImage.numbers[1] ||
                       v[2] != singleImageViewSettings[0] || v[3] != singleImageViewSettings[1];
        singleImage.numbers[0] = v[0];
        singleImage.numbers[1] = v[1];
        singleImageViewSettings[0] = v[2];
        singleImageViewSettings[1] = v[3];
        if (singleImage.image && commandSettings.singleImageSwitch && changed && realViewActive())
            realViewCB(mainWidget(), text("3"), nullptr);
        break;
    }
    case 94:
        setSpinEntrySensitive(157, setupInt(SK_USE_SHARED_MEMORY));
        break;
    case 96: {
        // The floppy-emulator command with "-diskclear" as its own argument.
        runWaited(floppyEmulatorCommand.empty() ? nullptr : floppyEmulatorCommand.c_str(), {"-diskclear"});
        break;
    }
    case 99: drawImagePanel(false); break;
    case 102: {
        PanelImageSlot &s = panelImageSlots[currentPanelSlot];
        if (!s.image) {
            beep();
            break;
        }
        freePanelImage(s.image);
        s.image = nullptr;
        drawImagePanel(true);
        realViewCB(mainWidget(), text("3"), nullptr);
        bool any = panelImageSlots[0].image || panelImageSlots[1].image;
        sensitive(710, any);
        sensitive(711, any);
        break;
    }
    case 103:
        if (!singleImage.image) {
            beep();
            break;
        }
        freePanelImage(singleImage.image);
        singleImage.image = nullptr;
        drawImagePanel(false);
        realViewCB(mainWidget(), text("3"), nullptr);
        break;
    case 111: {
        PanelImageSlot &s = panelImageSlots[currentPanelSlot];
        s.flag = s.flag ? 0 : 1;
        sensitive(247, !s.flag);
        break;
    }
    case 123: {
        Widget a = w;
        for (int i = 0; i < 3 && a; i++) a = XtParent(a);
        if (a) paintWidgetBackground(a);
        break;
    }
    case 124: readFloppyEmulatorSlots(); break;
    case 127: case 128: {
        const bool shared = shmUsable && shmActive;
        std::string info = programInformationText(n, shared, shared && offscreenImage.sharedPixmaps);
        if (slot(192)) setLabelText(slot(192), info.c_str());
        break;
    }
    case 130: doColorListCB(slot(284) ? slot(284) : mainWidget(), text("13"), nullptr); break;
    case 131: case 132: {
        bool on = n == 132;
        if (on != (commandSettings.yarnPreviewSide != 0)) {
            commandSettings.yarnPreviewSide = on;
            if (slot(177)) setToggleState(slot(177), on ? 0 : 1);
            if (slot(178)) setToggleState(slot(178), on ? 1 : 0);
        }
        updateYarnPreview(0);
        break;
    }
    case 134:
        // The title is typed only for the weave-blanket conversion.
        sensitive(516, conversionSettings.blanketTitleFlag != 0 && conversionSettings.conversionType == 9);
        break;
    case 141:
        if (slot(571)) setToggleState(slot(571), setupInt(SK_SHOW_PRICE));
        updateWindowTitle(setupPath(SK_PATH_FABRIC), 0);
        break;
    case 144:
        for (int s = 576; s <= 579; s++) sensitive(s, fabricProperties.priceTailoring != 0);
        break;
    case 146: askReload(); break;
    case 147: sensitive(582, fabricModified != 0); break;
    case 156: case 158:
        if (w) registerToggleGroupMember(n == 158 ? 0 : 1, w);
        break;
    case 157: case 159: {
        int i = toggleGroupIndex(n == 159 ? 0 : 1, w);
        if (i < 0) break;
        int &mask = n == 159 ? fabricProperties.optionMaskA : fabricProperties.optionMaskB;
        mask ^= 1 << i;
        setFabricModified(1);
        break;
    }
    case 162: romanNumbersHtml = setupInt(SK_ROMAN_NUMBERS_HTML); break;
    case 167: fillFabricDataDialog(); break;
    case 175: exportColourSwatches(); break;
    case 184: {
        // Mend (184 and 255): an empty drop-down keeps the family set; an
        // empty family names no font, and the setup file would keep it.
        std::string family = fieldText(496);
        if (!family.empty()) setSetupStr(SK_FONT_XFT, family.c_str());
        openXftFonts(setupStr(SK_FONT_XFT));
        drawFontSample(0);
        break;
    }
    case 185:
        if (w && XmIsDrawingArea(w)) fontSampleWidget = w;  // the sample that asks to be drawn
        drawFontSample(0);
        break;
    case 187: {
        bool shown = !setupInt(SK_HIDE_LOAD_RECENT);
        for (int s = 685; s <= 690; s++) show(s, shown);
        show(936, shown);
        if (slot(595)) manageWidget(XtParent(XtParent(slot(595))), shown);
        break;
    }
    case 189: runWaited(setupStr(SK_FORMAT_USB_FLOPPY_JC4_COMMAND)); break;
    case 194: {
        // The WebGL page's ends and picks in view: the fabric repeat.
        webglSettings.ends = std::max(weaveState.ends, patternRecords[0].threadCount);
        webglSettings.picks = std::max(weavePickCount(), patternRecords[1].threadCount);
        setSpinEntryInt(205, &webglSettings.ends);
        setSpinEntryInt(206, &webglSettings.picks);
        break;
    }
    case 198: hideAllWindows(); break;
    case 199: setVerboseXML(setupInt(SK_LOG_XML_SERVER)); break;
    case 207: setImageBrowseDebug(setupInt(SK_DEBUG_BROWSE)); break;
    case 208: case 209:
        measureScreenFlag = n == 208;
        updateScreenInfo();
        break;
    case 210: takeScreenSize(); break;
    case 211: measureProcessCount(); break;
    case 217: showPathSetupCB(mainWidget(), nullptr, nullptr); break;
    case 219: formatEmulatorSlots(); break;
    case 221:
        if (w && XtParent(w)) {
            commandSettings.jc4HookMapping = getOptionMenuIndex(w);
            setDefaultMappingJC4(commandSettings.jc4HookMapping);
            // The card writer lays JC4 hooks out in the same module.
            cardJc4Mapping = commandSettings.jc4HookMapping;
        }
        break;
    case 225: setTiffLZW(setupInt(SK_TIFF_LZW)); break;
    case 226: {
        bool layout = setupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC) != 0;
        if (layout) setSetupInt(SK_SAVE_SELVEDGE_IN_FABRIC, 0);
        setSpinEntryInt(244, &setupValues[SK_SAVE_SELVEDGE_IN_FABRIC].i[0]);
        setSpinEntrySensitive(244, !layout);
        sensitive(1097, layout);
        break;
    }
    case 229:
        if (commandSettings.viewerExportOption) show(307, false);
        break;
    case 230: setHtmlWidgetFonts(); break;
    case 232: updateWindowTitle(setupPath(SK_PATH_FABRIC), 0); break;
    case 233:
        // The label forgets the names; the fabric keeps its pattern codes.
        storedPatternNames[0].clear();
        storedPatternNames[1].clear();
        updatePatternInfoLabel();
        break;
    case 234: applyTypedDataRoot(); break;
    case 247: case 251:
        if (Widget t = slot(n == 247 ? 954 : 977)) setToggleState(t, simulationQualitySwitch(n == 247 ? 0 : 1));
        redisplayAll();
        break;
    case 255: {
        std::string family = fieldText(1008);
        if (!family.empty()) setSetupStr(SK_FONT_PRINT_XFT, family.c_str());
        drawFontSample(1);
        break;
    }
    case 256:
        if (w && XmIsDrawingArea(w)) fontSampleWidget = w;
        drawFontSample(1);
        break;
    case 261: {
        std::string item = selectedListItem(call);
        if (item.empty()) break;
        setSetupStr(SK_FONT_PRINT_XFT, item.c_str());
        drawFontSample(1);
        break;
    }
    case 262: {
        std::string item = selectedListItem(call);
        if (item.empty()) break;
        setSetupStr(SK_FONT_XFT, item.c_str());
        openXftFonts(setupStr(SK_FONT_XFT));
        drawFontSample(0);
        break;
    }
    case 264: case 265: case 266: case 267: fillFontFamilies(n); break;
    case 273: toggleMetallicBlink(); break;
    case 278: updateAlternateControls(); break;
    case 279: {
        int type = hasLongFloats(0);
        if (type) {
            filCoupeType = type;
            char digit[4];
            snprintf(digit, sizeof digit, "%d", type);
            setFilCoupeTypeCB(nullptr, digit, nullptr);
            filCoupeOn = 1;
        } else {
            filCoupeOn = 0;
        }
        updateFilCoupeControls();
        redisplayAll();
        break;
    }
    case 280: suggestTextureSize(); break;
    default: break;
    }
}

}  // namespace

void runCommand(Widget w, XtPointer client, XtPointer call) {
    if (!client) return;
    int n = atoi(static_cast<const char *>(client));
    const CommandRow *row = commandRow(n);
    if (!row || row->kind == CommandKind::NoEffect) return;
    if (row->kind == CommandKind::Action || row->kind == CommandKind::Register) {
        runAction(n, w, call);
        return;
    }
    storeCommandValue(*row);
    // Print files shared with everybody or not: the print library follows.
    if (row->key == SK_FIX_WRITE_PERMISSIONS) handSettingsToPrintLibrary();
    int *value = commandValue(*row);
    unsigned f = row->follow;
    if (f & kCmdModified) setFabricModified(1);
    if (f & kCmdSensitive) sensitive(row->slot, value && *value != 0);
    if (f & kCmdRelabel) relabelOptionMenus();
    if (f & kCmdFeatures) updateFeatureControls();
    if (f & kCmdExportInfo) updateExportSizeInfo();
    if (f & kCmdCode) runAction(n, w, call);
    if (f & kCmdReportControls) updateHtmlReportControls();
    if (f & kCmdRefreshReport) refreshReport(nullptr);
}

void oddCB(Widget w, XtPointer client, XtPointer call) { runCommand(w, client, call); }

void runCommandNumber(int number) {
    char t[16];
    snprintf(t, sizeof t, "%d", number);
    oddCB(mainWidget(), t, nullptr);
}

void showOptionToggles() {
    for (int i = 0; i < kOptionToggleCount; i++)
        if (Widget t = slot(kOptionToggles[i].slot)) setToggleState(t, optionToggleState(kOptionToggles[i]));
    const struct {
        int slot;
        int value;
    } menus[] = {{324, setupInt(SK_METRIC_SYSTEM)},
                 {292, setupInt(SK_LIGHT_RED_DOBBY_CARD)},
                 {339, setupInt(SK_VERTICAL_HTML_WARP)},
                 {342, setupInt(SK_VERTICAL_HTML_WEFT)},
                 {1090, setupInt(SK_WEAVE_REPEAT_THREADS)},
                 {308, setupInt(SK_IMAGE_FORMAT)},
                 {672, setupInt(SK_MULTI_PRINT_TITLE1, 1)},
                 {673, setupInt(SK_MULTI_PRINT_TITLE1, 2)},
                 {675, setupInt(SK_MULTI_PRINT_TITLE2, 1)},
                 {676, setupInt(SK_MULTI_PRINT_TITLE2, 2)}};
    for (const auto &m : menus)
        if (slot(m.slot)) setOptionMenuIndex(slot(m.slot), m.value);
    // The toggles that flip their setting through the print tool bar, the
    // jacquard image window or a weave operation rather than a command; a
    // bit of 0 shows the whole setting.
    const struct {
        int slot;
        SetupKey key;
        int bit;
    } others[] = {{1046, SK_PRINT_DENTING, 0},      {1047, SK_PRINT_SELVEDGE, 0},
                  {1048, SK_PRINT_WEAVES, 0},       {1049, SK_PRINT_CARD, 0},
                  {445, SK_PRINT_WEAVE_NUM, 0},     {382, SK_PRINT_DENSITY, 0},
                  {599, SK_PRINT_REPEAT_SIZE, 0},   {415, SK_PRINT_1_REPEAT, 0},
                  {15, SK_COMPRESS_WEAVE_PRINTOUT, 0}, {454, SK_PRINT_LABEL_COLOR, 2},
                  {455, SK_PRINT_LABEL_COLOR, 1},   {922, SK_PRINT_LABEL_COLOR, 8},
                  {923, SK_PRINT_LABEL_COLOR, 16},  {472, SK_PRINT_LABEL_YARN, 4},
                  {470, SK_PRINT_LABEL_YARN, 2},    {471, SK_PRINT_LABEL_YARN, 1},
                  {677, SK_MULTI_PRINT_BORDER, 0},  {680, SK_IMAGE_REPEAT_VIEW, 0},
                  {681, SK_IMAGE_DENSITY_VIEW, 0},  {511, SK_IMAGE_GRID_VIEW, 0},
                  {1044, SK_JAC_SKIP_TO_NEXT, 0},   {362, SK_CLEAR_DRAFTING_ON_COPY, 0},
                  {663, SK_WARP_DENSITY_HTML, 0},   {955, SK_PRINT_WW_ABC, 0}};
    for (const auto &o : others)
        if (Widget t = slot(o.slot)) {
            const int v = setupInt(o.key);
            setToggleState(t, o.bit ? (v & o.bit) != 0 : v != 0);
        }
}
