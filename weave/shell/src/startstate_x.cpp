// The main window's start state (setStartupDefaults) and the widget side of
// the setup writer.
#include "shell/startstate.h"

#include "shell/config.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/setupwidgets.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include "shell/module_calls.h"
#include "shell/settings.h"
#include "shell/shell_names.h"
#include "shell/spinentries.h"

#include "colour/colour_links.h"
#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/colour_windows.h"
#include "colour/colour_x.h"
#include "fabric/recent_menus.h"
#include "fabric/failure_words.h"
#include "fabric/load_dispatch.h"
#include "fabric/palette_files.h"
#include "fabric/weave_file.h"
#include "jacquard/design_commands.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/jacquard_x.h"
#include "jacquard/loom_layout.h"
#include "simulation/report/consumption_x.h"
#include "simulation/report/price.h"
#include "simulation/render/support.h"
#include "simulation/print/print_dialog.h"
#include "simulation/simulation_state.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/weave_editor_x.h"

#include "iconio/qiconio.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "qload_cards.h"

#include <Xm/DropDown.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

Widget windowSizeWidgets[20];

void collectWindowSizes() {
    for (int i = 0; i < kWindowSizeCount; ++i) {
        Widget w = windowSizeWidgets[i];
        if (!w) continue;
        Dimension width = 0, height = 0;
        XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
        SetupKey k = windowSizeKey(i);
        if (kSetupKeys[k].type == SetupType::I) {
            setSetupInt(k, height);  // a single value is the height
        } else {
            setSetupInt(k, width, 0);
            setSetupInt(k, height, 1);
        }
    }
}

namespace {

// The text fields and drop-downs of the setup window whose texts the writer
// copies into their settings (slots of the setup window; an empty slot is
// passed over).
struct TextFieldSetting {
    SetupKey key;
    int slot;
};
constexpr TextFieldSetting kSetupTextFields[] = {
    {SK_PRINT_WWW_TEXT, 303},           {SK_CUSTOM_PRINT_TEXT, 517},     {SK_WATERMARK_TEXT, 302},
    {SK_FONT_PRINT_XFT, 1008},          {SK_FONT_XFT, 496},              {SK_FONT_SIZE_LIST_HTML, 311},
    {SK_PRINT_COMMAND, 312},            {SK_GZIP_COMMAND, 313},          {SK_COPY_TO_DOS_COMMAND, 314},
    {SK_FORMAT_FLOPPY_COMMAND, 315},    {SK_FORMAT_USB_FLOPPY_JC4_COMMAND, 696},
    {SK_FLOPPY_EMULATOR_DEVICE, 813},   {SK_DOS_EMULATOR_COMMAND, 532},  {SK_ACROBAT_COMMAND, 316},
    {SK_WWW_BROWSER_COMMAND, 317},      {SK_GHOSTSCRIPT_COMMAND, 872},   {SK_HTML_TO_PDF_COMMAND, 944},
    {SK_SPECTROLINO_SERIAL_PORT, 895},  {SK_OPTIMIZE_PNG_COMMAND, 692},  {SK_VECTOR_PREVIEW_COMMAND, 968},
    {SK_OPTIMIZE_JPG_COMMAND, 693},     {SK_FTP_ADDRESS, 299},           {SK_FTP_USERNAME, 300},
    {SK_FTP_PASSWORD, 301},             {SK_FTP_ADDRESS_3D, 763},        {SK_FTP_USERNAME_3D, 764},
    {SK_FTP_PASSWORD_3D, 765},          {SK_AUTO_NAME_FORMAT, 462},      {SK_HTML_NAME_FORMAT, 463},
    {SK_MULTI_PRINT_NAME1_FORMAT, 669}, {SK_MULTI_PRINT_NAME2_FORMAT, 670},
    {SK_FTP_IMPORT_XML_DIR, 388},
};

// The text a text field, text or drop-down holds; false for other widgets.
bool widgetText(Widget w, std::string &out) {
    if (hiddenFieldText(w, out)) return true;  // a password field
    char *t = nullptr;
    if (XmIsTextField(w))
        t = XmTextFieldGetString(w);
    else if (XmIsText(w))
        t = XmTextGetString(w);
    else if (XtIsSubclass(w, xmDropDownWidgetClass))
        t = XmDropDownGetValue(w);
    else
        return false;
    out = t ? t : "";
    XtFree(t);
    return true;
}

// The owner and the currency unit: fields of the setup window found by name.
// The currency unit goes into a text field, where the start-up steps name a
// label: choice, the setup writer copies CURRENCY_UNIT= back from the setup
// window's text field, which a label could not give, so the field a user can
// type in is the one both readings meet in.
struct NamedTextField {
    SetupKey key;
    const char *name;
};
constexpr NamedTextField kNamedSetupTextFields[] = {{SK_OWNER, "*fOwner"}, {SK_CURRENCY_UNIT, "*fCurrency"}};

Widget namedField(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

void collectTextFields() {
    for (const TextFieldSetting &f : kSetupTextFields) {
        std::string text;
        if (Widget w = slot(f.slot); w && widgetText(w, text)) setSetupStr(f.key, text.c_str());
    }
    for (const NamedTextField &f : kNamedSetupTextFields) {
        std::string text;
        if (Widget w = namedField(f.name); w && widgetText(w, text)) setSetupStr(f.key, text.c_str());
    }
}

void showNamedTextFields() {
    for (const NamedTextField &f : kNamedSetupTextFields)
        if (Widget w = namedField(f.name)) setTextFieldText(w, setupStr(f.key) ? setupStr(f.key) : "");
}

// The fields of REED_UNIT=, DENSITY_UNIT= and WEAVING_PRICE_UNIT= (setup
// window).
constexpr int kReedUnitFieldSlot = 369;
constexpr int kDensityUnitFieldSlot = 457;
constexpr int kWeavingPriceUnitFieldSlot = 567;

void showUnitSettings() {
    for (auto [slotNumber, key] : {std::pair{kReedUnitFieldSlot, SK_REED_UNIT}, {kDensityUnitFieldSlot, SK_DENSITY_UNIT}})
        if (Widget w = slot(slotNumber)) {
            float v = static_cast<float>(setupReal(key));
            setFloatField(w, &v, 2);
        }
    if (Widget w = slot(kWeavingPriceUnitFieldSlot)) setIntField(w, setupInt(SK_WEAVING_PRICE_UNIT), 1, 1000000000);
}

void readUnitSettings() {
    const float lo = 0.1f, hi = 100;
    for (auto [slotNumber, key] : {std::pair{kReedUnitFieldSlot, SK_REED_UNIT}, {kDensityUnitFieldSlot, SK_DENSITY_UNIT}})
        if (Widget w = slot(slotNumber)) {
            float v = static_cast<float>(setupReal(key));
            getFloatField(w, &v, &lo, &hi);
            setupValues[key].r[0] = v;
        }
    if (Widget w = slot(kWeavingPriceUnitFieldSlot)) setSetupInt(SK_WEAVING_PRICE_UNIT, getIntField(w, 1, 1000000000));
}

// The writer's widget-derived values: window sizes, the text fields of the
// setup window, the unit settings and the unit fields of the print page; the
// fabric view's kind chosen last and its zoom now, which the next start
// opens with; the print dialog's printer, resolution, output type and queue.
void collectWidgetValues() {
    collectWindowSizes();
    collectTextFields();
    readUnitSettings();
    for (int f = 23; f <= 26; ++f) readUnitField(f);
    setSetupInt(SK_DEFAULT_FABRIC_VIEW, lastChosenViewKind);
    setSetupInt(SK_DEFAULT_FABRIC_ZOOM, viewZoom);
    keepPrintChoicesInSetup();
}

// The colour logic reads its settings and reports through the shell.
void bindColourLinks() {
    colourLinks.paperWhiteDE = &setupValues[SK_PAPER_WHITE_CORRECTION_DE].i[0];
    colourLinks.paperWhitePercent = &setupValues[SK_PAPER_WHITE_CORRECTION_PERCENT].i[0];
    colourLinks.screenBlackL = &setupValues[SK_SCREEN_BLACK_CIE_L].i[0];
    colourLinks.finalYarnCount = &setupValues[SK_FINAL_YARN_COUNT_HTML].i[0];
    colourLinks.fieldIsMetric = fieldIsMetric;
    colourLinks.windowBackgroundRGB = &setupValues[SK_BACKGROUND_COLOR].i[0];
    colourLinks.showErrorMessage = [](int number) { showMessageBox(slot(kSlotErrorDialog), message(number)); };
    colourLinks.beep = [] { XBell(XtDisplay(topLevel), 0); };
    colourLinks.paletteHeader = &paletteHeader;
    colorDisplayDepth = displayGlobals.depth;
}

// The RGB triples of colour settings.
template <int N>
void setupColours(const SetupKey (&keys)[N], int (&rgb)[N][3]) {
    for (int i = 0; i < N; ++i)
        for (int c = 0; c < 3; ++c) rgb[i][c] = setupInt(keys[i], c);
}

// Choice: the four scrolled windows that get the wheel at start are those
// of the windows the main window's menus open with drawn contents taller
// than their view: the yarn pane of the colour table (window 15), the
// colourway list (slot 911), the weft blanket (slot 800) and the weave info
// chart (slot 143). The main window itself holds no scrolled window.
std::vector<Widget> wheelScrolledPanes() {
    std::vector<Widget> panes;
    if (Widget w = topLevel ? XtNameToWidget(topLevel, "*yarnPane") : nullptr) panes.push_back(w);
    for (int n : {911, 800, 143})
        if (Widget w = slot(n)) panes.push_back(w);
    return panes;
}

void runDispatcherCommand(int number) {
    char text[16];
    snprintf(text, sizeof text, "%d", number);
    oddCB(slot(kSlotMainWindow), text, nullptr);
}

}  // namespace

bool setStartupDefaults() {
    bindColourLinks();
    bindJacquardLinks();
    // 1. The paint-program button icon and the HTML options file.
    paintButtonIcon = paintButtonIconName(setupInt(SK_OPEN_WITH_PICTOLUME));
    htmlOptionsPath = htmlOptionsFileName(setupPath(SK_PATH_LOOM), message(550));
    // 2. The colour window: 10 columns, 5 rows, its palette of 50 colours.
    setSpinEntryInt(97, &paletteColumns);
    setSpinEntryInt(98, &paletteRows);
    if (!makePaletteColours()) return false;
    setSpinEntryInt(96, &paletteColorCount);
    // 3. The thread colour table and the design palette.
    if (!makeThreadColourTables()) return false;
    // 4. Start colours, the pointer-cursor colour, the swatches and labels.
    int interfaceRGB[kSetupColours][3], swatches[kColourSwatches][3];
    setupColours({SK_WEAVE_BACKGROUND_COLOR, SK_WEAVE_GRID1_COLOR, SK_WEAVE_GRID2_COLOR, SK_FOREGROUND_COLOR,
                  SK_BACKGROUND_COLOR},
                 interfaceRGB);
    setStartColours(interfaceRGB, &setupValues[SK_CURSOR_COLOR].i[0]);
    setupColours({SK_BACKGROUND_COLOR, SK_CURSOR_COLOR, SK_WEAVE_BACKGROUND_COLOR, SK_WEAVE_GRID1_COLOR,
                  SK_WEAVE_GRID2_COLOR},
                 swatches);
    colourSwatches(swatches);
    setColorModelLabels();
    // 5, 6. Spin entries with their start values, and those of setup keys;
    // the view's cross-section buffers start empty.
    resetStartValues();
    clearViewBuffers();
    for (int i = 0; i < kStartSpinValueCount; ++i) setSpinEntryInt(kStartSpinValues[i].entry, &startSpinVariables[i]);
    for (const LoomLayoutSpinBinding &b : kLoomLayoutSpinBindings) setSpinEntryInt(b.entry, b.field);
    setSpinEntryByte(133, &startSpinBytes[0]);
    setSpinEntryByte(158, &startSpinBytes[1]);
    for (const SetupSpinBinding &b : kSetupSpinBindings) setSpinEntryInt(b.entry, &setupValues[b.key].i[0]);
    setSpinEntryInt(77, getIconCacheDays());
    Widget mainW = slot(kSlotMainWindow);
    // The print dialog's rows that follow the yarn legend and the title.
    if (printDialogUi.updateToggles) printDialogUi.updateToggles(true);
    fillIrregularityTable();
    setViewTextCB(mainW, const_cast<char *>("100"), nullptr);
    // The wheel scrolls the folder and file lists of the file dialog; long
    // file names do not squeeze the folder list.
    keepFileSelectionListWidths();
    if (Widget fsb = slot(kSlotFileSelection))
        for (const char *list : {"*DirList", "*ItemsList"}) addWheelScrollingToScrolledWindow(XtNameToWidget(fsb, list));
    // And the four scrolled windows.
    for (Widget w : wheelScrolledPanes()) addWheelScrollingToScrolledWindow(w);
    // 7. Loader and loom-output side: the Bonas padding, the Staubli folder,
    // the jacquard formats and the three 2 x 2 start matrices.
    llibSetBonasLinePadding(1);
    staubliFolder = "../common/staubli";
    initJacFormatCB(mainW, const_cast<char *>("3"), nullptr);
    makeStartMatrices();
    readLoomList(1);
    // 8. The fabric view's current zoom starts at DEFAULT_FABRIC_ZOOM= (0
    // leaves the built-in 100 %: mended, since a zoom of 0 has no meaning in
    // the zoom rule, where 1000 is 100 % and -n a reduction to 1/n, and would
    // divide by zero); the first expose shows it in the zoom field. Then the
    // zoom radio box (the box that holds slot 167).
    if (const int startZoom = setupInt(SK_DEFAULT_FABRIC_ZOOM); startZoom != 0) {
        viewZoom = startZoom;
        viewZoomThousandths = thousandthsOfZoom(startZoom);
    }
    if (Widget member = slot(kSlotViewZoomRadio))
        setRadioBoxChoice(XtParent(member), viewZoomChoice(setupInt(SK_DEFAULT_FABRIC_ZOOM)));
    resetJacquardColorSelection();
    // 9. The unit settings and the unit fields of the setup window, then
    // the fabric's measures and prices (a start without a fabric shows
    // those of the empty fabric).
    showUnitSettings();
    showAllUnitFields();
    showFabricMeasures();
    // A fabric read in sets values that fields show (the weft density, the
    // warp length, the consumption window's figures): the fields show them
    // before anything reads a field back into the fabric.
    fabricValuesReplaced = [] {
        showAllUnitFields();
        showConsumptionFieldsAgain();
        showJacquardOutputSize();
    };
    // The draft print reads the mesh fields before it sizes its cells.
    readMeshFields = [] {
        readUnitField(21);
        readUnitField(22);
    };
    // 10. The owner and the currency unit, then every field of the setup
    // window from the settings.
    showNamedTextFields();
    resetToDefaultsCB(mainW, const_cast<char *>("0"), nullptr);
    // The fabric and weave files keep their selvedge weaves as the setup says.
    takeSelvedgeSettings();
    // 11. The views' graphics contexts, mid grey and the bit-count table.
    if (topLevel && XtIsRealized(topLevel)) makeViewGCs(XtDisplay(topLevel), XtWindow(topLevel));
    fillBitCountTable();
    // The setup writer's widget side.
    setupWriteLinks.collectWidgetValues = collectWidgetValues;
    setupWriteLinks.fontCoversTestCharacters = fontCoversTestCharacters;
    setupWriteLinks.runCommand = runDispatcherCommand;
    setupWriteLinks.updateWeaveMenus = updateWeaveMenus;
    // A recent-file list that cannot be written is said in the window.
    recentListFailureShow = [](const std::string &text) {
        if (Widget w = slot(kSlotErrorDialog)) showMessageBox(w, text.c_str());
    };
    return true;
}

std::string setupWriteFailureText(SetupSaveResult r, const std::string &home, int why) {
    // The file to write not made (143), or its writing or closing failed
    // (146): the message, then the file and the cause.
    if (r != SetupSaveResult::NoTemporaryFile && r != SetupSaveResult::WriteFailed) return "";
    return fileFailureText(message(r == SetupSaveResult::NoTemporaryFile ? 143 : 146), home + "/.velmor",
                           why ? systemErrorWords(why) : "");
}

bool saveSetupNow() {
    const char *home = getenv("HOME");
    errno = 0;
    SetupSaveResult r = saveSetupFile(home ? home : "");
    const int why = errno;
    const std::string failed = setupWriteFailureText(r, home ? home : "", why);
    if (!failed.empty()) {
        showMessageBox(slot(kSlotErrorDialog), failed.c_str());
        return false;
    }
    const std::string kept = r == SetupSaveResult::Saved ? setupKeptAsideText : std::string();
    // The root rule stands, but the user learns of it at the click.
    if (r == SetupSaveResult::RefusedAsRoot) {
        showMessageBox(slot(kSlotErrorDialog), message(kMessageRootSetupNotSaved));
        return false;
    }
    if (r == SetupSaveResult::Saved && restartAfterSave) {
        restartProgramAfterSave();
        exitProgram();
    }
    // The save is said, with the file that the next start reads.
    if (r == SetupSaveResult::Saved)
        if (Widget box = slot(kSlotInformationDialog))
            showMessageBox(box, (std::string(message(kMessageSetupSaved)) + "\n" + (home ? home : "") + "/.velmor" +
                                 (kept.empty() ? "" : "\n" + kept)).c_str());
    return r == SetupSaveResult::Saved;
}
