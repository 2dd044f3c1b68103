// The settings callbacks of the weaving program (see shell/settings.h).
#include "shell/setupfile.h"  // the font switches
#include "shell/settings.h"
#include "fabric/fabric_state.h"

#include "motifc/tabbook.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "shell/texthelpers.h"
#include "fabric/name_templates.h"
#include "image_browser/image_browse_x.h"
#include "iconio/qiconio.h"

#include <Xm/DropDown.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/Xft/Xft.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

// Carries out the settings of the weaving program: callbacks store a choice in the setup or the
// fabric record, then show, hide or grey the widgets that depend on it. Widgets are reached by
// slot number, and an empty slot is mostly skipped, so the same code runs before a dialog has been
// built. Many callbacks take a number as text in their client data, where some codes register a
// widget, some store a value and others only refresh. The user mode, held in userMode, cuts across
// this: modeCB sets it and applyUserMode brings the controls in line. The later parts handle the
// level rows, the font sample, the floppy emulator and the image panels.
int &filCoupeOn = fabricProperties.coupeSim;
// A reference into the fabric record, like the one above: an assignment to it changes the fabric's
// own property, and there is no second copy to keep in step.
int &filCoupeType = fabricProperties.coupeTypeSim;
int fabricCutType = 0;
int floatTablesRebuild = 0;
int alternateControls = 0;

namespace {

// These arrays are filled in the order in which the buttons register themselves, so button i
// stands for choice i + 1; an entry stays null until then.
Widget filCoupeButtons[3];
Widget fabricCutButtons[3];
Widget createWWButtons[2];

// Callbacks called from code need some widget as their first argument; before the main window
// exists the top-level shell serves.
Widget mainWidget() { return slot(kSlotMainWindow) ? slot(kSlotMainWindow) : topLevel; }
// Client data is a decimal number as text. Null and text that is no number both give 0, so code 0
// of a callback is also what a missing argument selects.
int clientNumber(XtPointer client) { return client ? atoi(static_cast<const char *>(client)) : 0; }

void show(int s, bool on) { manageWidget(slot(s), on ? 1 : 0); }
void sensitive(int s, bool on) {
    if (slot(s)) XtSetSensitive(slot(s), on ? True : False);
}
Widget parentOf(Widget w) { return w ? XtParent(w) : nullptr; }

std::string labelOf(Widget w) { return widgetLabelText(w); }

// Takes the first free entry, which makes the order of the calls the order of the choices. With
// the array full, the last entry is overwritten instead of writing past the end.
void registerButton(Widget *slots, int count, Widget w) {
    for (int i = 0; i < count; i++)
        if (!slots[i]) {
            slots[i] = w;
            return;
        }
    slots[count - 1] = w;  // a further registration replaces the last
}

// n counts from 1, so n = 2 sets buttons[1] and clears the others; an n outside the range clears
// them all. The final False keeps the toggles' own callbacks from running, so showing a state does
// not count as the user choosing it.
void turnOnOnly(Widget *buttons, int count, int n) {
    for (int i = 0; i < count; i++)
        if (buttons[i]) XmToggleButtonSetState(buttons[i], i == n - 1, False);
}

// The title is a property of the X window, which exists only once the widget is realized; before
// that the call does nothing.
void setWindowTitleOf(Widget w, int msg) {
    if (w && XtIsRealized(w)) setWindowTitleProperty(XtWindow(w), message(msg));
}

}  // namespace

// ---- language -------------------------------------------------------------
void setLanguageCB(Widget w, XtPointer, XtPointer) {
    // The modified flag is taken before the texts are applied again and put back at the end, so a
    // change of language leaves the fabric's saved or unsaved state as it was.
    int modified = fabricModified;
    std::string file = messageFileOfLanguageLabel(labelOf(w));
    setSetupStr(SK_MESSAGES_FILE, file.c_str());
    // The new messages must be read before the test characters are parsed and the texts applied,
    // since both steps are to work from the new language.
    readMessageFile(commonDir.c_str(), file.c_str());
    parseFontTestCharacters();
    reapplyAllTexts();
    setFabricModified(modified);
}

// Only code 1 acts, and only for the button whose label matches the message file in use. That
// button then sets its whole radio group, so the other buttons need do nothing.
void initButtonCB(Widget w, XtPointer client, XtPointer) {
    if (clientNumber(client) != 1) return;
    const char *file = setupStr(SK_MESSAGES_FILE);
    if (!file || !languageLabelMatches(labelOf(w), file)) return;
    Widget radio = XtParent(w);
    // Xt hands out its own child list here, not a copy: it must not be freed, and it may change
    // once children are added or removed.
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(radio, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; i++)
        if (XmIsToggleButton(children[i])) XmToggleButtonSetState(children[i], children[i] == w, False);
}

// ---- defaults ---------------------------------------------------------------
namespace {
// One setting of the defaults dialog: where it is stored, what a reset writes and the text field
// that shows it. A null value leaves the user's entry alone on a reset, except for the two keys
// that resetToDefaultsCB replaces itself.
struct DefaultRow {
    SetupKey key;
    const char *value;  // nullptr: shown only
    int slot;
};
// The backquotes are stored as plain text. They are expanded by the shell that
// formatFloppyEmulatorSlots starts, so the device is looked up again for each command.
const char kFloppyDevice[] = "`udevadm info --query=all -n /dev/disk/by-id/*usb* | grep -o \"/dev/sd.\"`";
const char kDosEmulator[] = "/usr/bin/dosemu -E\"d:|DaVoDozE %s\" -input 'aexitemu\\r'";
const DefaultRow kDefaultRows[] = {
    {SK_FONT_SIZE_LIST_HTML, "12,10,18,16,14,10,10,10", 311},
    {SK_FONT_XFT, "Sans", 496},
    {SK_FONT_PRINT_XFT, "Serif", 1008},
    {SK_PRINT_WWW_TEXT, nullptr, 303},  // the maker's address, below
    {SK_WATERMARK_TEXT, "(R)", 302},
    {SK_CUSTOM_PRINT_TEXT, "Simulation by Quillmark", 517},
    {SK_PRINT_COMMAND, "/usr/bin/lpr -o raw -Plp -#%d ", 312},
    {SK_GZIP_COMMAND, "/usr/bin/gzip", 313},
    {SK_UNZIP_COMMAND, "/usr/bin/unzip -o ", 651},
    {SK_MSEXPAND_COMMAND, "../common/msexpand ", 1060},
    {SK_COPY_TO_DOS_COMMAND, "/usr/bin/mcopy -on ", 314},
    {SK_FORMAT_FLOPPY_COMMAND, "/usr/bin/mformat a:", 315},
    {SK_FORMAT_USB_FLOPPY_JC4_COMMAND, "/usr/bin/ufiformat -q -f 1440 /dev/sdb", 696},
    {SK_FLOPPY_EMULATOR_DEVICE, kFloppyDevice, 813},
    {SK_DOS_EMULATOR_COMMAND, kDosEmulator, 532},
    {SK_ACROBAT_COMMAND, "/usr/bin/okular", 316},
    {SK_WWW_BROWSER_COMMAND, "/usr/bin/firefox", 317},
    {SK_GHOSTSCRIPT_COMMAND, "/usr/bin/gs", 872},
    {SK_HTML_TO_PDF_COMMAND, "/usr/bin/wkhtmltopdf", 944},
    {SK_SPECTROLINO_SERIAL_PORT, "/dev/ttyUSB0", 895},
    {SK_OPTIMIZE_PNG_COMMAND, "optipng -quiet", 692},
    {SK_OPTIMIZE_JPG_COMMAND, "jpegoptim -q", 693},
    {SK_VECTOR_PREVIEW_COMMAND, nullptr, 968},  // the built-in converter, below
    {SK_FTP_ADDRESS, nullptr, 299},
    {SK_FTP_USERNAME, nullptr, 300},
    {SK_FTP_PASSWORD, nullptr, 301},
    {SK_FTP_ADDRESS_3D, nullptr, 763},
    {SK_FTP_USERNAME_3D, nullptr, 764},
    {SK_FTP_PASSWORD_3D, nullptr, 765},
    {SK_FTP_IMPORT_XML_DIR, nullptr, 388},
    {SK_AUTO_NAME_FORMAT, nullptr, 462},
    {SK_HTML_NAME_FORMAT, nullptr, 463},
    {SK_MULTI_PRINT_NAME1_FORMAT, nullptr, 669},
    {SK_MULTI_PRINT_NAME2_FORMAT, nullptr, 670},
};

// Paths are kept apart from plain strings in the setup and need their own reader. A string that is
// not set comes back as empty text, so a field can be filled without a test for null.
const char *settingText(SetupKey k) {
    if (kSetupKeys[k].type == SetupType::P) return setupPath(k);
    const char *s = setupStr(k);
    return s ? s : "";
}
}  // namespace

// Code 1 writes the defaults and then refreshes the dialog; any other code only refreshes, which
// lets the same callback fill the dialog when nothing is to be reset.
void resetToDefaultsCB(Widget, XtPointer client, XtPointer) {
    bool reset = clientNumber(client) == 1;
    if (reset) {
        for (const DefaultRow &r : kDefaultRows) {
            // Mend: the vector preview goes back to the built-in converter
            // script, the setup's own default, not to the bare converter,
            // which refuses PDF and PostScript where its policy forbids them
            // (the previews of those files would fail).
            const char *v = r.key == SK_PRINT_WWW_TEXT          ? kPrintWwwText
                            : r.key == SK_VECTOR_PREVIEW_COMMAND ? kSetupKeys[r.key].s
                                                                 : r.value;
            // Rows without a default, such as the FTP entries and the name formats, keep what the
            // user has stored.
            if (!v) continue;
            if (kSetupKeys[r.key].type == SetupType::P)
                setSetupPath(r.key, v);
            else
                setSetupStr(r.key, v);
        }
        setSetupInt(SK_FONT_SMALL_PT, 10);
        setSetupInt(SK_FONT_NORMAL_PT, 14);
    }
    for (const DefaultRow &r : kDefaultRows) {
        Widget w = slot(r.slot);
        // A drop-down is a compound widget; its text field has to be fetched, because the text is
        // set on that.
        if (w && XmIsDropDown(w)) w = XmDropDownGetText(w);  // the font drop-downs
        if (w) setTextFieldText(w, settingText(r.key));
    }
    // This table and flags below are read with the same index: entry 0 gives slot 309 the italic
    // state, entry 1 gives slot 310 the bold state. A row added or moved in one needs the same
    // change in the other.
    const struct {
        SetupKey key;
        int slot;
    } toggles[] = {{SK_XFT_STATUS, 309}, {SK_XFT_STATUS, 310}, {SK_PRINT_XFT_STATUS, 1009},
                   {SK_PRINT_XFT_STATUS, 1010}, {SK_BOLD_HTML, 124}};
    // XFT_STATUS= holds 1, italic, bold; PRINT_XFT_STATUS= italic, bold.
    const int flags[] = {screenFontItalic(), screenFontBold(), printFontItalic(), printFontBold(),
                         setupInt(SK_BOLD_HTML)};
    for (size_t i = 0; i < sizeof toggles / sizeof toggles[0]; i++)
        if (slot(toggles[i].slot)) setToggleState(slot(toggles[i].slot), flags[i] ? 1 : 0);
    setSpinEntryInt(166, &setupValues[SK_FONT_SMALL_PT].i[0]);
    setSpinEntryInt(165, &setupValues[SK_FONT_NORMAL_PT].i[0]);
}

// ---- reed and warp length -----------------------------------------------------
void setReedDentsCB(Widget, XtPointer client, XtPointer) {
    int n = clientNumber(client);
    // Codes 0 and 1 are the choice itself and are stored; a null client counts as 0. Code 2 sets
    // the option menu from the setup. Whatever the code, the rows are then shown for the stored
    // choice, so either the three width slots or the three others are visible.
    if (n == 0 || n == 1) setSetupInt(SK_PREFER_REED_WIDTH, n);
    if (n == 2 && slot(325)) setOptionMenuIndex(slot(325), setupInt(SK_PREFER_REED_WIDTH));
    bool width = setupInt(SK_PREFER_REED_WIDTH) == 1;
    for (int s : {199, 200, 588}) show(s, width);
    for (int s : {201, 202, 589}) show(s, !width);
}

void setWarpLengthOptCB(Widget, XtPointer client, XtPointer) {
    int n = clientNumber(client);
    char buf[512];
    // Codes 0 and 1 only write the two menu entries, the same two messages joined in opposite
    // order, and return before any setting or visibility is touched.
    if (n == 0) {
        snprintf(buf, sizeof buf, "%s->%s", message(435), message(79));
        if (slot(439)) setLabelText(slot(439), buf);
        return;
    }
    if (n == 1) {
        snprintf(buf, sizeof buf, "%s->%s", message(79), message(435));
        if (slot(438)) setLabelText(slot(438), buf);
        return;
    }
    // The choice codes run against the stored value: 2 stores 1 and 3 stores 0. Code 4 stores
    // nothing and sets the menu from the setup; all three then go on to the rows below.
    if (n == 2) setSetupInt(SK_PREFER_WARP_LENGTH, 1);
    if (n == 3) setSetupInt(SK_PREFER_WARP_LENGTH, 0);
    if (n == 4 && slot(326)) setOptionMenuIndex(slot(326), setupInt(SK_PREFER_WARP_LENGTH));
    bool length = setupInt(SK_PREFER_WARP_LENGTH) == 1;
    show(194, length);
    show(195, length);
    show(196, !length);
    show(197, !length);
}

// Makes Return press the button that has the focus. Overriding replaces only the matching binding,
// so the button's other keys and mouse actions stay.
void enterActivateCB(Widget w, XtPointer, XtPointer) {
    XtOverrideTranslations(w, XtParseTranslationTable(" <KeyPress>Return: ArmAndActivate()"));
}

// ---- radio groups -------------------------------------------------------------
void updateFilCoupeControls() {
    // Set without notification, since the toggle is being brought in line with filCoupeOn and its
    // callback must not take that for a user's change.
    if (Widget t = slot(249)) XmToggleButtonSetState(t, filCoupeOn ? True : False, False);
    for (Widget b : filCoupeButtons)
        if (b) XtSetSensitive(b, filCoupeOn ? True : False);
    if (Widget l = slot(580)) {
        char buf[256];
        // The cut length: floats at least this long are cut (spin entry 105).
        snprintf(buf, sizeof buf, "\n%s: %d", message(457), fabricProperties.coupeLengthSim);
        setLabelText(l, buf);
        XtSetSensitive(l, filCoupeOn ? True : False);
    }
}

// Code 0 registers a button, 10 refreshes the sensitivity, and 1 to 3 name a type. For a type the
// widget tells who is calling: with one, the user pressed a button and the type is stored; without
// one, the program only wants the matching button shown as set.
void setFilCoupeTypeCB(Widget w, XtPointer client, XtPointer) {
    int n = clientNumber(client);
    if (n == 0 && w) {
        registerButton(filCoupeButtons, 3, w);
    } else if (n == 10) {
        for (Widget b : filCoupeButtons)
            if (b) XtSetSensitive(b, filCoupeOn ? True : False);
    } else if (n >= 1 && n <= 3) {
        if (w) {
            filCoupeType = n;
            // The float tables depend on the cut type, so a changed type marks them to be built
            // again.
            floatTablesRebuild = 1;
        } else {
            turnOnOnly(filCoupeButtons, 3, n);
        }
    }
}

// Works like setFilCoupeTypeCB, but stores the type from 0: client "3" from a button sets
// fabricCutType to 2, while "3" without a widget lights the third button. Code 4 shows or hides
// the group's frame.
void setFabricCutCB(Widget w, XtPointer client, XtPointer) {
    int n = clientNumber(client);
    if (n == 0 && w) {
        registerButton(fabricCutButtons, 3, w);
    } else if (n == 4) {
        // The frame is two levels above the first registered button; with no button registered
        // yet, parentOf passes the null on and nothing happens.
        Widget frame = parentOf(parentOf(fabricCutButtons[0]));
        if (frame) manageWidget(frame, setupInt(SK_USE_CUT_PROPERTY) && userMode != -1);
    } else if (n >= 1 && n <= 3) {
        if (w)
            fabricCutType = n - 1;
        else
            turnOnOnly(fabricCutButtons, 3, n);
    }
}

// A press of one of these buttons stores nothing here: apart from registering, the callback only
// shows a type that the program passes with a null widget.
void setCreateWWTypeCB(Widget w, XtPointer client, XtPointer) {
    int n = clientNumber(client);
    if (n == 0 && w)
        registerButton(createWWButtons, 2, w);
    else if ((n == 1 || n == 2) && !w)
        turnOnOnly(createWWButtons, 2, n);
}

void setFSBtitleCB(Widget, XtPointer client, XtPointer) {
    // The title belongs to the shell above the selection box. An empty slot gives a null parent,
    // which setWindowTitleOf ignores.
    Widget fsb = slot(kSlotFileSelection);
    setWindowTitleOf(parentOf(fsb), clientNumber(client));
}

void setPrintTitleCB(Widget, XtPointer client, XtPointer) {
    setWindowTitleOf(parentOf(parentOf(slot(8))), clientNumber(client));
}

// ---- report, menu and feature controls ------------------------------------------
void updateAlternateControls() {
    bool on = alternateControls != 0;
    for (int s : {1063, 1065, 1070}) show(s, on);
    show(1064, !on);
    setSpinEntryVisible(232, !on);
    setSpinEntryVisible(233, !on);
}

// Brings the report dialog in line with the setup. A detail row appears only while the part of the
// report it belongs to is switched on; the vertical variants, for instance, need both the warp or
// weft switch and their own.
void updateHtmlReportControls() {
    bool warp = setupInt(SK_SAVE_HTML_WARP), weft = setupInt(SK_SAVE_HTML_WEFT);
    show(336, warp || weft);
    show(611, setupInt(SK_WEFT_YARNS_HTML) || weft);
    for (int s : {340, 460, 339, 947, 394, 392, 920}) show(s, warp);
    for (int s : {374, 590, 451}) show(s, warp && setupInt(SK_VERTICAL_HTML_WARP));
    for (int s : {343, 461, 342, 948, 393, 921}) show(s, weft);
    for (int s : {375, 591, 949}) show(s, weft && setupInt(SK_VERTICAL_HTML_WEFT));
    for (int s : {486, 487, 488, 459}) show(s, setupInt(SK_SAVE_HTML_WARPING));
    for (int s : {602, 569}) show(s, setupInt(SK_INCLUDE_PRICE_HTML));
    for (int s : {1038, 1036}) show(s, setupInt(SK_INCLUDE_WEFT_BLANKET_HTML));
    show(345, setupInt(SK_INCLUDE_WEAVE_HTML));
    setSpinEntryVisible(156, setupInt(SK_INCLUDE_WEAVE_HTML));
    bool sim = setupInt(SK_INCLUDE_SIMULATION_HTML);
    show(36, sim);
    show(347, sim);
    manageWidget(parentOf(slot(348)), sim);
    setSpinEntryVisible(68, sim);
    char digit[4];
    // The callback takes its code as text. The remainder keeps it to one digit, so it fits the
    // small buffer: 12 would be passed as "2".
    snprintf(digit, sizeof digit, "%d", setupInt(SK_INCLUDE_SIMULATION_HTML) % 10);
    simulationHTMLtypeCB(mainWidget(), digit, nullptr);
}

void relabelOptionMenus() {
    show(433, !setupInt(SK_HIDE_SAVE_MENU));
    show(434, !setupInt(SK_HIDE_SAVE_MENU));
    bool hideLoad = setupInt(SK_HIDE_LOAD_MENU);
    for (int s = 720; s <= 730; s++) show(s, !hideLoad);
    // Message numbers for slots 731 to 741, one pair for each slot. With i = 3, slot 734 takes
    // text 692 while the load menu is shown and 667 while it is hidden.
    static const int hidden[11] = {113, 25, 508, 667, 669, 25, 25, 508, 113, 113, 25};
    static const int shown[11] = {324, 324, 324, 692, 693, 324, 324, 324, 324, 324, 324};
    for (int i = 0; i < 11; i++) {
        if (!slot(731 + i)) continue;
        char code[8];
        snprintf(code, sizeof code, "%d", hideLoad ? hidden[i] : shown[i]);
        setTextDotsCB(slot(731 + i), code, nullptr);
    }
}

void updateFeatureControls() {
    // Mode -1 is the simplified mode. It hides these controls whatever the setup says, without
    // changing the stored switches, so they come back with the full mode.
    bool full = userMode != -1;
    auto on = [&](SetupKey k) { return setupInt(k) != 0 && full; };
    show(630, on(SK_USE_DIVISION_PROPERTY));
    show(615, on(SK_USE_DIVISION_PROPERTY));
    show(631, on(SK_USE_NAME_PROPERTY));
    show(221, on(SK_USE_NAME_PROPERTY));
    // Code 4 makes the callback show or hide the frame of the cut buttons by the same two
    // conditions, switch and mode.
    setFabricCutCB(mainWidget(), const_cast<char *>("4"), nullptr);
    setSpinEntryVisible(191, on(SK_USE_NUM_FABRICS_PROPERTY));
    show(632, on(SK_USE_DERIVED_PROPERTY));
    show(614, on(SK_USE_DERIVED_PROPERTY));
    show(667, on(SK_USE_IN_STOCK_PROPERTY));
}

// Returns the name typed in the save field, or one made from the current fabric file. The text
// belongs to this function and is freed by the next call, so a caller that needs it longer must
// copy it and must not free it.
const char *getSaveNameText() {
    static char *copy = nullptr;
    free(copy);
    copy = nullptr;
    std::string text;
    if (Widget f = slot(446)) {
        char *t = XmIsTextField(f) ? XmTextFieldGetString(f) : nullptr;
        if (t) text = t;
        XtFree(t);
    }
    if (text.empty()) {
        // The current fabric file's name without folder, its extension hidden
        // as the program's file names hide it.
        std::string path = setupPath(SK_PATH_FABRIC);
        // Without a slash the whole path is already the name; otherwise the part after the last
        // slash is taken, "weaves/twill" giving "twill".
        size_t slash = path.rfind('/');
        text = hideFileExtension(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    copy = strdup(text.c_str());
    return copy;
}

// ---- start-up completion ------------------------------------------------------

// The setup window of a first start: the data folder in use in its field,
// a cursor only in the field being typed in (start-up set the fields so).
void prepareFirstSetupWindow(Widget) {
    // Only an empty field is filled, so something already typed is kept. Trailing slashes are
    // dropped from the folder, "/data//" becoming "/data", but a lone "/" stays as it is.
    if (Widget f = slot(832)) {
        std::string root = dataRoot;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        char *t = XmTextFieldGetString(f);
        const bool empty = !t || !*t;
        XtFree(t);
        if (empty) XmTextFieldSetString(f, const_cast<char *>(root.c_str()));
    }
}

// Run by an Xt time-out, once. It takes away the start-up window, opens the browser if the setup
// asks for it, and on a start without a setup file brings up the setup window.
void finishStartup(XtPointer, XtIntervalId *) {
    if (Widget s = slot(kSlotStartupWindow)) hideShellOfWidget(s);
    if (setupInt(SK_OPEN_WITH_BROWSE)) {
        // The load target is chosen first; the browser opened by the next call works with that
        // choice.
        setBrowseLoadCB(mainWidget(), const_cast<char *>("0"), nullptr);
        browseFCB(mainWidget(), const_cast<char *>("35"), nullptr);
    }
    show(329, false);
    show(330, false);
    updateModeButtonColors();
    if (!setupFileRead) {
        // Slot 330 lies inside the setup window, so the window is found by climbing four parents.
        // The loop stops at a null parent, and then no window is opened.
        Widget w = slot(330);
        for (int i = 0; i < 4 && w; i++) w = XtParent(w);
        if (w) {
            prepareFirstSetupWindow(w);
            XtManageChild(w);
            raiseShellOfWidget(w);
        }
    }
}

// ---- fonts --------------------------------------------------------------------
int fontCoversTestCharacters(const char *family, int italic, int bold) {
    Display *d = topLevel ? XtDisplay(topLevel) : nullptr;
    if (!d || !family) return 0;
    XftFont *font = XftFontOpen(d, DefaultScreen(d), XFT_FAMILY, XftTypeString, family, XFT_PIXEL_SIZE,
                                XftTypeDouble, double(setupInt(SK_FONT_NORMAL_PT)), XFT_WEIGHT, XftTypeInteger,
                                bold ? XFT_WEIGHT_BOLD : XFT_WEIGHT_MEDIUM, XFT_SLANT, XftTypeInteger,
                                italic ? XFT_SLANT_ITALIC : XFT_SLANT_ROMAN, nullptr);
    if (!font) return 0;
    int ok = 1;
    // Zero entries in the test list are empty places and are passed over.
    for (int c : fontTestCharacters)
        if (c && !XftCharExists(d, font, FcChar32(c))) ok = 0;
    for (const char *p = "ABCDabcd GHIJghij (1234)"; *p && ok; p++)
        if (!XftCharExists(d, font, FcChar32((unsigned char)*p))) ok = 0;
    // Both outcomes of the test come through here, so the opened font is closed either way.
    XftFontClose(d, font);
    return ok;
}

// ---- user modes ---------------------------------------------------------------
namespace {

// In a grid of captions and controls (a row-column packed in columns), the
// plain label just before a control is its caption.
Widget captionOf(Widget control) {
    Widget grid = control ? XtParent(control) : nullptr;
    if (!grid || !XmIsRowColumn(grid)) return nullptr;
    unsigned char packing = 0;
    XtVaGetValues(grid, XmNpacking, &packing, nullptr);
    if (packing != XmPACK_COLUMN) return nullptr;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(grid, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    // Starts at 1 because the first child has nothing before it. The class is compared exactly:
    // buttons and toggles derive from the label class, and a looser test would take a neighbouring
    // button for a caption.
    for (Cardinal i = 1; i < n; ++i)
        if (children[i] == control) return XtClass(children[i - 1]) == xmLabelWidgetClass ? children[i - 1] : nullptr;
    return nullptr;
}

// The page area of a tab book, or one of its pages: the book shows its
// pages itself.
bool partOfTabBook(Widget w) {
    Widget p = XtParent(w);
    // Two cases: w is the book's clip area itself, or w is a page whose parent is that area.
    return p && (tabBookClip(p) == w || (XtParent(p) && tabBookClip(XtParent(p)) == p));
}

}  // namespace

// Shows or hides what depends on the user mode. With a non-zero flag it acts only in the
// simplified mode, which lets a caller have freshly built controls hidden at no cost in the other
// modes.
void applyUserMode(int flag) {
    if (flag && userMode != -1) return;
    bool full = userMode != -1;
    // The widgets are gathered first and managed afterwards, so the captions are looked up in
    // grids that have not yet been changed by this call.
    std::vector<Widget> on, off;
    // Mend: controls only. A dialog's own form (a grandparent that is the
    // work area of a dialog) and the pages of a tab book are left alone:
    // managing them opened a window the user did not ask for, unmanaging
    // them emptied every page of one.
    auto collect = [&](Widget w, bool shown) {
        if (w && !(XtParent(w) && XtIsShell(XtParent(w))) && !partOfTabBook(w)) (shown ? on : off).push_back(w);
    };
    for (int s : kUserModeSlots) {
        collect(slot(s), full);
        // Mend: a grid (packed in columns) hides a control's caption with
        // it; a caption left behind moved every later caption beside the
        // wrong control.
        collect(captionOf(slot(s)), full);
    }
    collect(parentOf(slot(kUserModeParentSlot)), full);
    for (int s : kUserModeGrandparentSlots) collect(parentOf(parentOf(slot(s))), full);
    for (Widget w : on) manageWidget(w, 1);
    for (Widget w : off) manageWidget(w, 0);
    for (int n : kUserModeSpinRows) setSpinEntryVisible(n, full);
    for (int n : kUserModeSpinFrames) setSpinEntryFrameVisible(n, full);
    bool magic = userMode == 1;
    // These slots are managed in mode 1 only; in the other modes the same loop hides them and
    // leaves their colour alone.
    for (int s : kMagicModeSlots) {
        Widget w = slot(s);
        if (!w) continue;
        if (magic) {
            // Choice: the highlight colour of the colour tables is taken as
            // a dark red (#c00000), which no value is given for.
            Pixel p = BlackPixelOfScreen(XtScreen(w));
            // If the colour cannot be allocated, the text stays with the black set above.
            XColor c{}, exact{};
            Colormap cmap = 0;
            XtVaGetValues(w, XmNcolormap, &cmap, nullptr);
            if (XAllocNamedColor(XtDisplay(w), cmap, "#c00000", &c, &exact)) p = c.pixel;
            XtVaSetValues(w, XmNforeground, p, nullptr);
        }
        manageWidget(w, magic);
    }
    setSpinEntryVisible(190, !magic);
    if (slot(66)) setOptionMenuItemVisible(slot(66), 4, full);
    if (slot(117)) setOptionMenuItemVisible(slot(117), 6, full);
    if (slot(324)) setOptionMenuItemVisible(slot(324), 2, full);
    // Mend: while a file is read (a loom layout's format choice) the
    // jacquard controls wait for the load's own refresh: brought in line in the
    // middle of the reading they would reset the conversion settings read
    // so far.
    if (!fileOperationActive()) setWeavesSelectionCB(mainWidget(), nullptr, nullptr);
    showImageBrowseModeWidgets(full ? 1 : 0);
    sensitive(908, true);
    sensitive(909, true);
    updateFeatureControls();
    show(753, false);
}

// Sets the mode from the client number, or only refreshes the display for a number it does not
// store. Modes -1, 0 and 1 are stored and applied; 2 is shown as the server mode when userMode
// already holds it, but cannot be chosen through this callback.
void modeCB(Widget w, XtPointer client, XtPointer call) {
    static bool firstCall = true;
    if (firstCall) {
        firstCall = false;
        if (setupInt(SK_LOG_XML_SERVER)) {
            std::string dir = serverLogIn.substr(0, serverLogIn.rfind('/'));
            struct stat st;
            if (!dir.empty() && stat(dir.c_str(), &st) != 0) mkdir(dir.c_str(), 0777);
        }
    }
    // In a radio group a change calls back twice, for the button going off and for the one going
    // on; only the latter may set the mode. Called without callback data, the state is read from
    // the button itself.
    if (w && XmIsToggleButton(w)) {
        auto *t = static_cast<XmToggleButtonCallbackStruct *>(call);
        bool set = t ? t->set != 0 : XmToggleButtonGetState(w);
        if (!set) return;
    }
    int mode = client ? atoi(static_cast<const char *>(client)) : 0;
    if (mode >= -1 && mode <= 1) {
        userMode = mode;
        setSetupInt(SK_PROGRAM_MODE, mode);
        applyUserMode(0);
        // The mixed-units panel is hidden in the simplified mode.
        setMixedSystemCB(w, const_cast<char *>("3"), nullptr);
    }
    // Mode 0 shows the indicator as plain text; the other modes give it an icon of their own.
    if (Widget ind = slot(834)) {
        if (userMode == 0) {
            XtVaSetValues(ind, XmNlabelType, XmSTRING, nullptr);
        } else {
            const char *icon = userMode == -1 ? "simplified" : userMode == 1 ? "magic" : "server";
            transpIconStringCB(ind, const_cast<char *>(icon), nullptr);
        }
    }
    // In server mode the groups around these four slots are greyed; leaving the mode makes them
    // usable again.
    bool server = userMode == 2;
    for (int s : {104, 510, 582, 157})
        if (Widget p = parentOf(slot(s))) XtSetSensitive(p, server ? False : True);
    sensitive(753, false);
    // The entry names what it opens in every mode: in the simplified mode
    // it is the only way out of it.
    // Choice between two readings that contradict each other: the user-mode
    // switch would take text 63 in the simplified mode, but the message file
    // holds 63 as "Density", and the reports and the WebGL page use it for
    // the density; one message cannot be both, so the button keeps text 922,
    // which names what it opens, the label a user expects.
    if (Widget b = slot(kSlotUserModeButton)) setTextDotsCB(b, const_cast<char *>("922"), nullptr);
}

void userModeCloseCB(Widget w, XtPointer, XtPointer) {
    // The box's Close button: Escape in the box presses it too.
    if (Widget box = parentOf(w)) XtVaSetValues(box, XmNcancelButton, w, nullptr);
}

void selectUserModeButton(int mode) {
    Widget radio = parentOf(slot(753));
    if (!radio) return;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(radio, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    // The buttons stand in the order of the modes from -1 upwards, so mode -1 is child 0 and mode
    // 1 is child 2. An index outside the group does nothing. The button is set with notification,
    // so its callback runs as if the user had pressed it.
    int index = mode + 1;
    if (index >= 0 && Cardinal(index) < n && XmIsToggleButton(children[index]))
        XmToggleButtonSetState(children[index], True, True);
}

// ---- widget sizes and lists -----------------------------------------------------
void scaleFixedWidgetSizes() {
    FixedWidgetSizes s = fixedWidgetSizes(setupInt(SK_INTERFACE_ZOOM));
    // A size of at least 1 is forced: X refuses a window of zero size, and a negative number would
    // turn into a huge one in the unsigned Dimension.
    for (int n : {283, 265, 173, 158})
        if (slot(n)) XtVaSetValues(slot(n), XmNheight, Dimension(std::max(1, s.paneHeight)), nullptr);
    for (int n : {942, 250, 940})
        if (slot(n)) XtVaSetValues(slot(n), XmNheight, Dimension(std::max(1, s.smallHeight)), nullptr);
    if (slot(941))
        XtVaSetValues(slot(941), XmNwidth, Dimension(std::max(1, s.blanketWidth)), XmNheight,
                      Dimension(std::max(1, s.blanketHeight)), nullptr);
    // The two extra pixels leave one on each side of the cell; a cell of 20 gives a widget of 22.
    if (slot(935))
        XtVaSetValues(slot(935), XmNwidth, Dimension(s.colourCellSize + 2), XmNheight,
                      Dimension(s.colourCellSize + 2), nullptr);
    colourCellSize = s.colourCellSize;
    viewSize30 = s.viewSize30;
    viewSize5 = s.viewSize5;
}

// Replaces the contents of a list by the sorted strings. The caller's own array is sorted in
// place, so indexes into it taken before the call no longer fit. A null or empty list just clears
// the widget.
void fillListWidget(Widget list, StringList *strings) {
    if (!list) return;
    if (!strings || !strings->items || strings->count <= 0) {
        XtVaSetValues(list, XmNitemCount, 0, nullptr);
        return;
    }
    qsort(strings->items, size_t(strings->count), sizeof(char *), compareStringPointers);
    std::vector<XmString> items;
    for (int i = 0; i < strings->count; i++) items.push_back(XmStringCreateLocalized(strings->items[i]));
    XtVaSetValues(list, XmNitems, items.data(), XmNitemCount, strings->count, XmNvisibleItemCount,
                  std::min(20, strings->count), nullptr);
    // The list widget keeps its own copies of the items, so the strings made here must be freed
    // once they are set.
    for (XmString s : items) XmStringFree(s);
}

void fillCodeNameListWidget(Widget list, CodeNameList *pairs) {
    if (!list) return;
    if (!pairs || !pairs->items || pairs->count <= 0) {
        XtVaSetValues(list, XmNitemCount, 0, nullptr);
        return;
    }
    // Sorts the caller's pairs in place, so that position i in the widget matches entry i of the
    // list.
    sortCodeNameListAlt(pairs);
    size_t longest = 0;
    // The buffer is measured for the longest line: both texts, the blank and the closing zero,
    // with two bytes to spare. Code "12" and name "red" need 7 bytes and count as 9. Null texts
    // count as empty here and in the loop below, which must agree.
    for (int i = 0; i < pairs->count; i++)
        longest = std::max(longest, strlen(pairs->items[i].code ? pairs->items[i].code : "") +
                                        strlen(pairs->items[i].name ? pairs->items[i].name : "") + 4);
    std::vector<char> work(longest);
    std::vector<XmString> items;
    for (int i = 0; i < pairs->count; i++) {
        snprintf(work.data(), work.size(), "%s %s", pairs->items[i].code ? pairs->items[i].code : "",
                 pairs->items[i].name ? pairs->items[i].name : "");
        items.push_back(XmStringCreateLocalized(work.data()));
    }
    XtVaSetValues(list, XmNitems, items.data(), XmNitemCount, pairs->count, XmNvisibleItemCount,
                  std::min(20, pairs->count), nullptr);
    for (XmString s : items) XmStringFree(s);
}

// ---- variable levels ----------------------------------------------------------
#include "colour/patterns.h"
#include "jacquard/design_image.h"

// Indexed by the kind of level; gives the pattern record that holds the counts for that kind.
const int kLevelPatternRecord[kLevelKinds] = {3, 4, 5, 8};
// Indexed by kind, set and level. Only the weft density uses the second set; an entry is null
// until its widget is made, which the readers below test for.
Widget levelLabels[kLevelKinds][2][9];
Widget levelValues[kLevelKinds][2][9];
// References to the fabric record's own arrays, so values read from the fields go straight into
// the fabric.
int (&varLoomSpeedValues)[9] = fabricProperties.varLoomSpeedValues;
int (&varWarpTensionValues)[9] = fabricProperties.varWarpTensionValues;

namespace {

// The pile height has no single switch: both of its pattern fields must be on. The other kinds use
// the switch of their pattern record.
bool kindSwitch(int kind) {
    if (kind == kLevelPileHeight) return patternFieldSwitch(43) && patternFieldSwitch(44);
    return patternKindEnabled[kLevelPatternRecord[kind]] != 0;
}

// A level's row is shown only when its kind is switched on and the pattern uses that level, that
// is, its thread count is not 0. With counts for levels 0 and 2 only, rows a and c appear and b
// stays hidden.
void showLevelRows(int kind) {
    bool on = kindSwitch(kind);
    const PatternRecord &record = patternRecords[kLevelPatternRecord[kind]];
    int sets = kind == kLevelWeftDensity ? 2 : 1;
    for (int k = 0; k < 9; k++) {
        bool shown = on && record.colorThreadCounts[k] != 0;
        for (int s = 0; s < sets; s++) {
            manageWidget(levelLabels[kind][s][k], shown);
            manageWidget(levelValues[kind][s][k], shown);
        }
    }
}

}  // namespace

void showVariableWeftDensityRows() {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    showLevelRows(kLevelWeftDensity);
    bool variable = kindSwitch(kLevelWeftDensity);
    bool tech = fabricTechnicalDensity() != 0;
    // The single density field gives way when the density varies and the regulator follows the
    // weft wish; the other two fields depend on the technical density, and 656 also on the
    // variable switch.
    sensitive(210, !(variable && conversionSettings.regulatorWeftWish));
    sensitive(656, !variable && !tech);
    sensitive(828, !tech);
}
void showVariableLoomSpeedRows() { showLevelRows(kLevelLoomSpeed); }
void showVariableWarpTensionRows() { showLevelRows(kLevelWarpTension); }
void showVariablePileHeightRows() { showLevelRows(kLevelPileHeight); }

// Writes the values into the fields and stores what setIntField hands back, so the record follows
// the field; levels whose field has not been made keep their value.
void showLoomSpeedValues() {
    for (int k = 0; k < 9; k++)
        if (levelValues[kLevelLoomSpeed][0][k])
            varLoomSpeedValues[k] = setIntField(levelValues[kLevelLoomSpeed][0][k], varLoomSpeedValues[k], 1, 5000);
}
// The opposite direction: the fields are read into the record, and the clamp keeps the stored
// speed within 1 to 5000 whatever the field returns.
void readLoomSpeedValues() {
    for (int k = 0; k < 9; k++)
        if (levelValues[kLevelLoomSpeed][0][k])
            varLoomSpeedValues[k] = std::clamp(getIntField(levelValues[kLevelLoomSpeed][0][k], 1, 5000), 1, 5000);
}
void showWarpTensionValues() {
    for (int k = 0; k < 9; k++)
        if (levelValues[kLevelWarpTension][0][k])
            varWarpTensionValues[k] =
                setIntField(levelValues[kLevelWarpTension][0][k], varWarpTensionValues[k], 0, 999999);
}
// As for the loom speed, but 0 is a valid tension here, so the range starts there.
void readWarpTensionValues() {
    for (int k = 0; k < 9; k++)
        if (levelValues[kLevelWarpTension][0][k])
            varWarpTensionValues[k] =
                std::clamp(getIntField(levelValues[kLevelWarpTension][0][k], 0, 999999), 0, 999999);
}

// ---- font samples ---------------------------------------------------------------
Widget fontSampleWidget = nullptr;

// Builds a fontconfig name. Family Serif, size 14, bold and italic give
// "Serif-14:bold:slant=italic"; with no family set, Serif is used.
std::string printFontSampleName() {
    char pattern[256];
    snprintf(pattern, sizeof pattern, "%s-%d%s%s", setupStr(SK_FONT_PRINT_XFT) ? setupStr(SK_FONT_PRINT_XFT) : "Serif",
             setupInt(SK_FONT_NORMAL_PT), printFontBold() ? ":bold" : "", printFontItalic() ? ":slant=italic" : "");
    return pattern;
}

// Draws the sample from the top down, for the print font or the screen fonts. Without a realized
// window there is nothing to draw on, so it returns at once.
void drawFontSample(int print) {
    Widget area = fontSampleWidget;
    if (!area || !XtIsRealized(area)) return;
    Display *d = XtDisplay(area);
    std::string sample = "ABCDabcd GHIJghij (1234) ";
    for (int c : fontTestCharacters)
        if (c) sample += codePointToUtf8(unsigned(c));
    XClearWindow(d, XtWindow(area));
    XftDraw *draw = useXftDrawable(XtWindow(area));
    if (!draw) return;
    // The text in the configured foreground colour ("FOREGROUND_COLOR=").
    auto channel = [](int n) { return static_cast<unsigned short>((setupInt(SK_FOREGROUND_COLOR, n) & 255) * 257); };
    const XRenderColor rgb = {channel(0), channel(1), channel(2), 0xffff};
    XftColor ink;
    // The result is remembered: if the colour cannot be had, black is used instead, and the colour
    // is freed at the end only if it was really allocated.
    const bool inkMade = XftColorAllocValue(d, displayGlobals.visual, displayGlobals.colormap, &rgb, &ink);
    int y = 0;
    auto drawWith = [&](XftFont *font) {
        if (!font) return;
        // y is moved to the baseline before drawing and past the descent after it, so each line
        // starts below the last whatever the height of its font. A null font takes no room.
        y += font->ascent + 4;
        XftDrawStringUtf8(draw, inkMade ? &ink : &xftColours[kXftBlack], font, 6, y,
                          reinterpret_cast<const FcChar8 *>(sample.c_str()), int(sample.size()));
        y += font->descent;
    };
    if (print) {
        // The print font is opened only for this drawing and must be closed again; the screen
        // fonts belong to the program and stay open.
        XftFont *font = XftFontOpenName(d, DefaultScreen(d), printFontSampleName().c_str());
        drawWith(font);
        if (font) XftFontClose(d, font);
    } else {
        // Choice: the font sample names "the program's three Xft fonts" where
        // the start-up names two (normal and small); the sample draws those
        // two and the normal one again as its third line.
        drawWith(normalXftFont);
        drawWith(smallXftFont);
        drawWith(normalXftFont);
    }
    if (inkMade) XftColorFree(d, displayGlobals.visual, displayGlobals.colormap, &ink);
}

// ---- floppy emulator -----------------------------------------------------------
#include "qbase/process.h"

// Writes the empty disk image of the current card format into each slot of the range, one after
// the other, and stops at the first failure. A message box names the range and the outcome; the
// return value is 1 or 0 to match.
int formatFloppyEmulatorSlots() {
    int first = 0, last = 0;
    floppyEmulatorSlotRange(&first, &last);
    int format = currentCardFormat();
    // Card formats 4 to 6 use the jc4 image, the others the dos image.
    const char *kind = format >= 4 && format <= 6 ? "jc4" : "dos";
    std::string image = commonDir + "/imagefile." + kind;
    const char *device = setupStr(SK_FLOPPY_EMULATOR_DEVICE);
    // Without a device nothing is run and the range is reported as failed:
    // mended, because an empty "of=" is no target and an unset one cannot
    // be printed.
    bool ok = device && *device;
    for (int n = first; ok && n <= last; n++) {
        // The device is the user's own setting (it may be a shell
        // substitution); the image path goes in as an argument.
        char command[1024];
        // Slots lie 1536 blocks of 1024 bytes apart, while an image takes 1440, so 96 blocks stay
        // untouched between two images. Slot 2 starts at block 3072.
        snprintf(command, sizeof command, "dd bs=1024 count=1440 seek=%d if=\"$1\" of=%s", n * 1536, device);
        printf("format floppy emulator with\ndd bs=1024 count=1440 seek=%d if=%s of=%s\n", n * 1536, image.c_str(),
               device);
        // The word after the command becomes the shell's $0, so the image path arrives as $1,
        // where the quotes in the command keep a path with blanks in one piece.
        ok = qbase::runProgram({"/bin/sh", "-c", command, "sh", image}, {"", "/dev/null", "-"}).ok();
    }
    char text[1024];
    snprintf(text, sizeof text, "%s %s %d %s %d ... %s", message(1128), message(353), first, message(354), last,
             message(ok ? 54 : 432));
    showMessageBox(slot(ok ? kSlotInformationDialog : kSlotErrorDialog), text);
    setBusyCursor(0);
    return ok ? 1 : 0;
}

// Fits the formatting to the signature of an Xt time-out; the result is dropped, since the user
// has it from the message box.
void formatFloppyEmulatorSlotsTimer(XtPointer, XtIntervalId *) { formatFloppyEmulatorSlots(); }

// ---- weft-density levels ---------------------------------------------------------
#include "motifc/textutil.h"
#include "fabric/fabric_state.h"
#include "shell/units.h"
#include "simulation/render/thread_positions.h"

WeftDensityLevel weftDensityLevels[9];

// Works out the density and the thread mask of level k from the text in its field, then renews its
// label. Levels outside 0 to 8 are ignored; a field that does not exist counts as empty text.
void recomputeWeftDensityLevel(int k) {
    if (k < 0 || k > 8) return;
    Widget field = levelValues[kLevelWeftDensity][0][k];
    std::string text;
    if (field && XmIsTextField(field)) {
        char *t = XmTextFieldGetString(field);
        text = t ? t : "";
        XtFree(t);
    }
    // The spacing code reads the level's text through this global. It points into a local string,
    // so it must be set back to null before the function ends.
    levelSpacingText = text.c_str();
    updateThreadSpacing(3);
    levelSpacingText = nullptr;
    const ThreadPositionRecord &r = threadPositions[3];
    int n = r.patternCount;
    WeftDensityLevel &level = weftDensityLevels[k];
    // The old mask belongs to the level and is freed before the new one is worked out; mask and
    // count are cleared together so that they stay a matching pair on every path below.
    free(level.mask);
    level.mask = nullptr;
    level.count = 0;
    // The fabric's weft density per centimetre (the record holds it per 10 cm).
    float base = fabricProperties.weftDensity / 10.0f;
    // Without a usable pattern, or with a single plain entry of 1 or -1, the level has the
    // fabric's own density and needs no mask.
    if (n <= 0 || r.groupStart.size() < size_t(n) + 1) {
        level.density = base;
    } else if (n == 1 && r.pattern.size() >= 1 && (r.pattern[0] == 1 || r.pattern[0] == -1)) {
        level.density = base;
    } else {
        // The last group start is the length of the whole repeat. With n = 2 threads over a length
        // of 3 and a base of 20, the density becomes 3 * 20 / 2 = 30.
        int length = r.groupStart[size_t(n)];
        level.density = length > 0 ? float(length) * base / float(n) : base;
        if (length > 0) {
            level.mask = static_cast<unsigned char *>(calloc(size_t(length + 7) / 8, 1));
            if (level.mask) {
                level.count = length;
                // Marks the start of each group, highest bit first within a byte. Starts 0 and 1
                // with a length of 3 give binary 11000000.
                for (int i = 0; i < n; i++) {
                    int p = r.groupStart[size_t(i)];
                    if (p >= 0 && p < length) level.mask[p >> 3] |= uint8_t(0x80 >> (p & 7));
                }
                // The mask is kept inverted: the marked starts become 0 and the other places 1, so
                // the example turns into 00111111. The spare bits past the length become 1 too,
                // hence readers must stop at count.
                for (int b = 0; b < (length + 7) / 8; b++) level.mask[b] = uint8_t(~level.mask[b]);
            }
        }
    }
    // Shown in the unit of the weft density (unit field 3, mixed group 3),
    // as the fabric's weft density is.
    int metric = fieldIsMetric(3);
    // From per centimetre to per inch: 20 threads per centimetre are shown as 50.80.
    float shown = metric ? level.density : level.density * 2.54f;
    if (Widget label = levelLabels[kLevelWeftDensity][0][k]) {
        char buf[128];
        snprintf(buf, sizeof buf, "%c: %s/%s", 'a' + k, formatFloat(shown, 2), unitNameInCm(metric));
        setLabelText(label, buf);
    }
}

// Puts a value from 1 to 9 into the level's field and then computes the level from that field, so
// the order matters. Without a field the recomputation still runs, on empty text.
void setWeftDensityLevelValue(int k, int value) {
    if (k < 0 || k > 8) return;
    if (Widget field = levelValues[kLevelWeftDensity][0][k]) setIntField(field, std::clamp(value, 1, 9), 1, 9);
    recomputeWeftDensityLevel(k);
}

// ---- image panels -------------------------------------------------------------------
#include <ctime>

#include "fabric/image_loads.h"
#include "shell/dispatcher_x.h"
#include "simulation/render/surface_images.h"

// The image records: the two slots of the two-image panel and the single image.
PanelImageSlot panelImageSlots[2];
// The slot that was last chosen with a press, 0 or 1; it is used as an index without a further
// test.
int currentPanelSlot = 0;
SingleImageRecord singleImage;

// Points the panel records at the images that hold pixels and clears the others. The pointers do
// not own anything, so this has to run again whenever images are loaded, emptied or exchanged.
void syncPanelImages() {
    for (int k = 0; k < 2; ++k)
        panelImageSlots[k].image = overprintImages[k].hasPixels() ? &overprintImages[k] : nullptr;
    singleImage.image = wrinkleMap.loaded() ? &wrinkleMap : nullptr;
}

// Recognises the image by its address and empties it in place: pixels, size, icon and the file
// name in the fabric. The object itself stays, since it is a global; a pointer to something else,
// null included, changes nothing.
void freePanelImage(void *image) {
    for (int k = 0; k < 2; ++k) {
        if (image != &overprintImages[k]) continue;
        DesignImage &m = overprintImages[k].image;
        m.pixels.clear();
        m.width = m.height = m.bytesPerRow = 0;
        overprintImages[k].icon.reset();
        fabricProperties.overprintFile[k].clear();
        setFabricModified(1);
    }
    if (image == &wrinkleMap) {
        wrinkleMap.pixels.clear();
        // The sizes go to zero together with the pixels, so no reader finds dimensions for data
        // that is gone.
        wrinkleMap.width = wrinkleMap.height = wrinkleMap.bytesPerRow = 0;
        wrinkleMap.icon.reset();
        fabricProperties.wrinkleFile.clear();
        setFabricModified(1);
    }
}

namespace {
time_t lastPanelPress = 0;
// -1 matches neither slot, so the first press can never count as the second of a pair.
int lastPanelSlot = -1;

// Shows the settings of the chosen slot in the shared fields. The two buttons at the end need an
// image in at least one slot, not necessarily in the chosen one.
void showPanelSlot() {
    PanelImageSlot &s = panelImageSlots[currentPanelSlot];
    if (slot(247)) setIntField(slot(247), s.numbers[0], INT32_MIN, INT32_MAX);
    if (slot(248)) setIntField(slot(248), s.numbers[1], INT32_MIN, INT32_MAX);
    sensitive(247, !s.flag);
    if (slot(466)) setToggleState(slot(466), s.flag ? 1 : 0);
    oddCB(mainWidget(), const_cast<char *>("71"), nullptr);
    bool any = panelImageSlots[0].image || panelImageSlots[1].image;
    sensitive(710, any);
    sensitive(711, any);
}
}  // namespace

// Button 1 chooses a slot, and a second press on it opens the browser; button 2, or Shift with
// button 1, exchanges the slots; button 3 empties the chosen one. Each press ends by remembering
// itself and showing the slot.
void twoImagePanelEH(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress) return;
    const XButtonEvent &b = event->xbutton;
    time_t now = time(nullptr);
    if (b.button == Button1 && !(b.state & ShiftMask)) {
        // The panel holds the two images side by side: a press at x = 144 is still the first, at
        // 145 the second.
        int chosen = b.x > 144 ? 1 : 0;
        // The clock counts whole seconds, so a difference of 0 or 1 is taken as a double press;
        // the same slot must have been chosen before.
        if (chosen == lastPanelSlot && now - lastPanelPress < 2) {
            setBrowseLoadCB(mainWidget(), const_cast<char *>("44"), nullptr);
            browseICB(mainWidget(), const_cast<char *>("33"), nullptr);
        }
        currentPanelSlot = chosen;
        overprintIndex = chosen;  // the next overprint load goes into this slot
    } else if (b.button == Button2 || (b.button == Button1 && (b.state & ShiftMask))) {
        // The whole records change places: the images with their files and
        // strengths, the slots with their settings.
        std::swap(panelImageSlots[0], panelImageSlots[1]);
        std::swap(overprintImages[0], overprintImages[1]);
        std::swap(fabricProperties.overprintFile[0], fabricProperties.overprintFile[1]);
        std::swap(overprintStrength[0], overprintStrength[1]);
        // The exchange moved the contents of the two images while their addresses stayed, and the
        // slots' pointers crossed over; this sets each slot back to the image of its own index.
        syncPanelImages();
        // The byte settings have changed places as well, so both spin entries are set again from
        // their slots.
        setSpinEntryByte(133, &panelImageSlots[0].byteSetting);
        setSpinEntryByte(158, &panelImageSlots[1].byteSetting);
    } else if (b.button == Button3) {
        PanelImageSlot &s = panelImageSlots[currentPanelSlot];
        if (s.image) freePanelImage(s.image);
        s.image = nullptr;
    }
    lastPanelPress = now;
    lastPanelSlot = currentPanelSlot;
    showPanelSlot();
}

// Two presses of button 1 within the same or the next second open the browser for the single
// image; last is 0 before the first press, which therefore cannot open it.
void singleImagePanelEH(Widget, XtPointer, XEvent *event, Boolean *) {
    static time_t last = 0;
    if (event->type != ButtonPress || event->xbutton.button != Button1) return;
    time_t now = time(nullptr);
    if (last && now - last < 2) {
        setBrowseLoadCB(mainWidget(), const_cast<char *>("45"), nullptr);
        browseICB(mainWidget(), const_cast<char *>("33"), nullptr);
    }
    last = now;
}
