// The consumption window on its widgets.
#include "simulation/report/consumption_x.h"
#include "simulation/render/thread_positions.h"

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_state.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include "motifc/wheel.h"
#include "motifc/xhelpers.h"
#include "simulation/render/support.h"
#include "simulation/view/view_state.h"
#include "simulation/report/consumption.h"
#include "simulation/report/fabric_report.h"
#include "simulation/report/price.h"
#include "simulation/report/warp_sections.h"
#include "simulation/render/spacing_text.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "colour/colour_table_x.h"
#include "colour/colour_texts.h"
#include "colour/yarn_prep.h"
#include "colour/variants.h"
#include "shell/module_calls.h"
#include "shell/dispatcher_x.h"

#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <XmHTML/XmHTML.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <string>
#include <vector>

extern const std::string &buildYarnTableHtml();
// The colour editor's yarn pane: the fibre drop-downs into the current yarn.
void readYarnFields();
extern void (*showYarnTableHtml)(const std::string &);

namespace {

// The fields of the window by name (the creation callback's client data).
std::map<std::string, Widget> fields;
bool wheelScrollingInstalled = false;
bool fieldsShown = false;  // the fields hold the fabric's values (read them only then)
bool bound = false;
// The colour editor's count and size factor fields.
constexpr int kYarnCountSlot = 174, kYarnFactorSlot = 939;
double priceFieldValues[8];  // unit fields 40..47


Widget field(const char *name) {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : it->second;
}

// The fabric rows of the weave editor (slots 195, 197, 200, 202 and 210) by
// the name of the consumption field whose value each shows. Choice: a row
// field is that field's second face (its unit, limits and refresh are the
// field's), as the rows and the consumption window hold the same values.
std::map<std::string, Widget> rowFields;

void showRowFields() {
    for (const auto &r : rowFields) {
        Widget from = field(r.first.c_str());
        if (!from || !r.second || !XmIsTextField(from)) continue;
        char *t = XmTextFieldGetString(from);
        setTextFieldText(r.second, t ? t : "");
        XtFree(t);
    }
}

// The plain numeric fields: the fabric value each edits and its limits.
struct PlainField {
    const char *name;
    float *value;
    float lo, hi;
    int decimals;
};
std::vector<PlainField> plainFields() {
    FabricProperties &p = fabricProperties;
    FabricPrice &c = p.price;
    return {{"lossWarp", &p.lossWarp, -99, 99, 2},
            {"lossWeft", &p.lossWeft, -99, 99, 2},
            {"takeUp2", &p.takeUpWarp2, -99, 99, 2},
            {"weavingShrinkage", &p.weavingShrinkage, -99, 99, 2},
            {"finishingShrinkage", &p.finishingShrinkage, -99, 99, 2},
            {"weightChange", &p.finishingWeightChange, -99, 99, 2},
            {"weaving", &c.weaving, 0, 100000, 5},
            {"tailoring", &c.tailoring, 0, 100000, 5},
            {"rawMargin", &c.rawMargin, 0, 50, 2},
            {"operatingMargin", &c.operatingMargin, 0, 50, 2},
            {"financing", &c.financing, 0, 50, 2},
            {"provisions", &c.provisions, 0, 50, 2},
            {"commercialMargin", &c.commercialMargin, 0, 50, 2}};
}

// What each plain field showed last: a field whose text is still that one
// holds no typing, and reading it would put back the value it showed over
// one the fabric has taken since (a fabric read while the window is open).
std::map<std::string, std::string> shownPlainTexts;

std::string plainText(Widget w) {
    char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : nullptr;
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

void showPlainField(const PlainField &f) {
    Widget w = field(f.name);
    if (!w) return;
    setFloatField(w, f.value, f.decimals);
    shownPlainTexts[f.name] = plainText(w);
}

void readPlainField(const PlainField &f) {
    Widget w = field(f.name);
    if (!w) return;
    auto shown = shownPlainTexts.find(f.name);
    if (shown != shownPlainTexts.end() && shown->second == plainText(w)) return;
    getFloatField(w, f.value, &f.lo, &f.hi);
    shownPlainTexts[f.name] = plainText(w);
}

void bindFields() {
    if (bound) return;
    bound = true;
    FabricProperties &p = fabricProperties;
    bindUnitFieldValue(20, &p.reedNumber);
    // Field 27 is the width in the reed (the dents follow it), field 29 the
    // width of "REED_WIDTH=" / "FINISHED_WIDTH=".
    bindUnitFieldValue(27, &p.widthInReed);
    bindUnitFieldValue(28, &p.rawWidth);
    bindUnitFieldValue(29, &p.reedWidth);
    bindUnitFieldValue(30, &consumptionInputs.loomWeftDensity);
    bindUnitFieldValue(31, &consumptionInputs.warpLength);
    bindUnitFieldValue(32, &consumptionInputs.finishedLength);
    for (int i = 0; i < 8; ++i) bindUnitFieldValue(40 + i, &priceFieldValues[i]);
}

float *priceValueOf(int i) {
    FabricPrice &c = fabricProperties.price;
    float *v[8] = {&c.warping, &c.sizing, &c.darningRaw, &c.transport, &c.pieceDyeing, &c.finishing,
                   &c.darningFinished, &c.piecesLength};
    return v[i];
}

void readPrice();

void readFields() {
    if (!fieldsShown) return;
    // The price fields too: every refresh shows them again.
    readPrice();
    FabricProperties &p = fabricProperties;
    if (Widget w = field("ends")) totalWarpEnds = getIntField(w, 50, 65533);
    if (Widget w = field("selvedgeDents")) p.selvedgeDents = getIntField(w, 0, 65533);
    if (Widget w = field("takeUp")) {
        float v = float(p.takeUp), lo = -99, hi = 99;
        getFloatField(w, &v, &lo, &hi);
        p.takeUp = v;
    }
    for (const PlainField &f : plainFields()) readPlainField(f);
    for (int n : {20, 27, 28, 29, 30, 31, 32}) readUnitField(n);
}

void showField(int which) {
    const int unit[] = {-1, 20, 27, -1, 30, 31, 32};
    if (which == 0) {
        if (Widget w = field("ends")) setIntField(w, totalWarpEnds, 50, 65533);
    } else if (which == 3) {
        if (Widget w = field("dents")) setIntField(w, fabricProperties.dents, 50, 65533);
    } else if (which > 0 && which < 7) {
        showUnitField(unit[which]);
    }
}

void showAllFields() {
    fieldsShown = true;
    FabricProperties &p = fabricProperties;
    if (Widget w = field("ends")) setIntField(w, totalWarpEnds, 50, 65533);
    // No selvedge dents: the field stays empty.
    if (Widget w = field("selvedgeDents")) {
        if (p.selvedgeDents) setIntField(w, p.selvedgeDents, 0, 65533);
        else setTextFieldText(w, "");
    }
    if (Widget w = field("dents")) setIntField(w, p.dents, 50, 65533);
    if (Widget w = field("takeUp")) {
        float v = float(p.takeUp);
        setFloatField(w, &v, 2);
    }
    for (const PlainField &f : plainFields()) showPlainField(f);
    for (int n : {20, 27, 28, 29, 30, 31, 32}) showUnitField(n);
    showRowFields();
}

void readPrice() {
    if (!fieldsShown) return;
    for (int i = 0; i < 8; ++i) {
        // An untouched field keeps the value the fabric has now.
        priceFieldValues[i] = *priceValueOf(i);
        readUnitField(40 + i);
        if (unitFieldWidget(40 + i)) *priceValueOf(i) = float(priceFieldValues[i]);
    }
    for (const PlainField &f : plainFields())
        if (f.decimals == 5 || f.hi == 50) readPlainField(f);
}

void showPrice() {
    for (int i = 0; i < 8; ++i) {
        priceFieldValues[i] = *priceValueOf(i);
        showUnitField(40 + i);
    }
    // Weaving and tailoring with 5 decimals, the five percentages with 2.
    for (const PlainField &f : plainFields())
        if (f.decimals == 5 || f.hi == 50) showPlainField(f);
    if (Widget t = slot(575)) XmToggleButtonSetState(t, fabricProperties.priceTailoring ? True : False, False);
    for (int n = 576; n <= 579; ++n)
        if (Widget w = slot(n)) XtSetSensitive(w, fabricProperties.priceTailoring ? True : False);
}

void setHtml(Widget w, const std::string &text) {
    if (w) XmHTMLTextSetString(w, const_cast<char *>(text.c_str()));
}

Widget verticalBarOf(Widget html) {
    Widget bar = nullptr;
    if (html) XtVaGetValues(html, XmNverticalScrollBar, &bar, nullptr);
    return bar;
}

void installHooks() {
    static bool done = false;
    if (done) return;
    done = true;
    bindFields();
    readConsumptionFields = readFields;
    showConsumptionWindowFields = showConsumptionFieldsAgain;
    showConsumptionField = showField;
    showWarpEndsField = [] { showField(0); };
    consumptionBell = [] {
        if (topLevel) XBell(XtDisplay(topLevel), 0);
    };
    readPriceFields = readPrice;
    showPriceFields = showPrice;
    showYarnTableHtml = [](const std::string &page) { setHtml(slot(kSlotHtmlYarnTable), page); };
    showPriceHtmlHook = [](const std::string &page) { setHtml(slot(kSlotHtmlPrice), page); };
    if (!fabricProperties.priceRead) resetPriceValues();
}

bool isOwnField(Widget w) {
    if (!w) return false;
    for (const auto &f : fields)
        if (f.second == w) return true;
    return false;
}

}  // namespace

void installWheelScrolling(Widget scrolled) {
    if (!scrolled) return;
    Widget v = nullptr, h = nullptr;
    XtVaGetValues(scrolled, XmNverticalScrollBar, &v, XmNhorizontalScrollBar, &h, nullptr);
    addWheelScrolling(scrolled, v, h, 0, 0);
}

void showConsumptionFieldsAgain() {
    if (!fieldsShown) return;
    showAllFields();
    showPrice();
}

void refreshConsumptionWindowFor(Widget trigger) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    // The spacing texts note their side and cursor in consumptionCB.
    installHooks();
    // Mend: another trigger than the window's own fields (a reader, another
    // window): the fields show the fabric first. Building the report reads
    // the fields back, and stale fields would put their old values over the
    // fabric's new ones.
    if (!isOwnField(trigger)) {
        showAllFields();
        showPrice();
    }
    // 1. Wheel scrolling of the five HTML views, once.
    if (!wheelScrollingInstalled) {
        wheelScrollingInstalled = true;
        for (int s : kHtmlSlots) installWheelScrolling(slot(s));
    }
    // 3. The digit field of slot 373 goes into the warp denting text first.
    if (trigger && trigger == slot(373)) runCommandNumber(73);
    // 4. The reader's place in the report, while the window is open (a
    // report rebuilt while it is closed reopens at its top).
    Widget report = slot(kSlotHtmlReport);
    int value = -1;
    Widget bar = windowMapped[7] ? verticalBarOf(report) : nullptr;
    if (bar) XtVaGetValues(bar, XmNvalue, &value, nullptr);
    // 5. Nothing while redisplay is suspended.
    if (isRedrawSuspended()) return;
    // 6. The report (with its figures and the yarn table).
    // Building it reads the fields and rebuilds the thread spacing; ends the
    // technical density takes from the reed reach the ends field as they are
    // set (showWarpEndsField), so the fields are not shown again here.
    setHtml(report, buildFabricReportHtml(1, 0));
    // 7. The scroll value back.
    if (bar && value >= 0) {
        int now = 0, slider = 0, maximum = 0, inc = 1, page = 1;
        XtVaGetValues(bar, XmNvalue, &now, XmNsliderSize, &slider, XmNmaximum, &maximum, XmNincrement, &inc,
                      XmNpageIncrement, &page, nullptr);
        if (now != value) {
            if (value > maximum - slider) value = maximum - slider;
            XmScrollBarSetValues(bar, value, slider, inc, page, True);
        }
    }
    // 8. What depends on yarns and colours (the densities from the spacing
    // were brought up to date with the figures).
    prepareShadedColors(1);
    doColorListCB(nullptr, const_cast<char *>("13"), nullptr);
    if (redrawYarnLabels) redrawYarnLabels();
    if (currentColorKind == 1 && currentColorIndex >= 0 && currentColorIndex < kThreadColors)
        prepareYarnForSimulation(currentColorIndex);
    updateYarnPreview(0);
    if (warpSectionsPageRefresh) warpSectionsPageRefresh();
    showPriceFields();
    showPriceHtml();
    // 9. A spacing text changed the thread positions: new scroll bars, a new
    // layout when the content size moved, and the thread under its cursor
    // flashed in the view.
    int spacingSide = -1;
    for (int side : {0, 1})
        if (trigger && trigger == slot(83 + side)) spacingSide = side;
    if (spacingSide >= 0 && spacingSide == pendingSpacingSide) {
        const int width = viewContentWidth, height = viewContentHeight;
        computeViewScrollbars();
        if (width != viewContentWidth || height != viewContentHeight) relayoutFabricWindow(1);
        if (pendingRulerCursor >= 0) flashThreadInView(pendingSpacingSide, pendingRulerCursor);
    }
    // 10. The title, and the modified indicator (a weave edit sets the flag
    // without showing it).
    updateWindowTitle(nullptr, 0);
    if (fabricModifiedShown && !patternApplyBusy) fabricModifiedShown(fabricModified);
}

void refreshConsumptionWindow() { refreshConsumptionWindowFor(nullptr); }

void consumptionFieldCB(Widget w, XtPointer client, XtPointer) {
    const char *name = static_cast<const char *>(client);
    if (!name || !*name) return;
    fields[name] = w;
    const int unit = std::atoi(name);
    if (unit > 0) registerUnitFieldWidget(unit, w);
    bindFields();
}

// A fabric row of the weave editor: on creation it is noted under the name
// of its consumption field; on Return its text goes into that field, whose
// own Return then applies the value to the fabric and refreshes both faces.
void fabricRowFieldCB(Widget w, XtPointer client, XtPointer) {
    const char *name = static_cast<const char *>(client);
    if (!name || !*name) return;
    // The weave editor coming up: its rows show the fabric's values.
    if (std::strcmp(name, "show") == 0) {
        installHooks();
        showAllFields();
        showPrice();
        return;
    }
    if (!w) return;
    auto known = rowFields.find(name);
    if (known == rowFields.end() || known->second != w) {
        rowFields[name] = w;
        return;
    }
    installHooks();
    Widget to = field(name);
    if (!to) return;
    // Fields that never showed the fabric are not read: show it first (the
    // typed text taken before, as the show puts the fabric's into the row).
    char *t = XmTextFieldGetString(w);
    const std::string typed = t ? t : "";
    XtFree(t);
    if (!fieldsShown) showAllFields();
    setTextFieldText(to, typed.c_str());
    XtCallCallbacks(to, XmNactivateCallback, nullptr);
}

void refreshConsumptionCB(Widget w, XtPointer, XtPointer) {
    installHooks();
    if (isOwnField(w)) {
        readFields();
        readPrice();
    }
    refreshConsumptionWindowFor(w);
}

void guessingFunctionCB(Widget w, XtPointer client, XtPointer) {
    installHooks();
    const char *c = static_cast<const char *>(client);
    // The client datum names the estimate: the field and its button share it.
    static const char *const names[] = {"ends", "reedNumber", "reedWidth", "dents", "endsFromDensity", "denting",
                                        "loomWeftDensity"};
    int which = -1;
    for (int i = 0; i < 7; ++i)
        if (c && std::strcmp(c, names[i]) == 0) which = i;
    if (which < 0 && c && *c >= '0' && *c <= '6') which = *c - '0';
    if (which >= 0 && guessConsumptionValue(which)) refreshConsumptionWindowFor(w);
}

void updateYarnCB(Widget, XtPointer, XtPointer) {
    installHooks();
    if (currentColorKind == 1 && currentColorIndex >= 0 && currentColorIndex < kThreadColors) {
        YarnRecord &y = yarnOfColour(currentColorIndex);
        // The yarn's model in the option menu, with the fields it uses.
        char digit[2] = {char('0' + (y.model <= 5 ? y.model : 0)), 0};
        setYarnModelCB(nullptr, digit, nullptr);
        // The count, size factor and twist contraction fields and the four
        // texts, as the colour editor shows them; a field that does not
        // exist leaves its value.
        std::vector<char *> texts;
        auto read = [&](Widget w) -> const char * {
            if (!w) return nullptr;
            texts.push_back(XmTextFieldGetString(w));
            return texts.back();
        };
        YarnFieldTexts t;
        t.count = read(slot(kYarnCountSlot));
        t.diameterFactor = read(slot(kYarnFactorSlot));
        t.twistContraction = read(field("yarnContraction"));
        t.code = read(field("yarnCode"));
        t.name = read(field("yarnName"));
        t.colorCode = read(field("yarnColorCode"));
        t.colorName = read(field("yarnColorName"));
        bool clamped = false;
        applyYarnFields(currentColorKind, currentColorIndex, t, &clamped);
        // A value outside its field's limits is taken at the limit, with the bell.
        if (clamped && topLevel) XBell(XtDisplay(topLevel), 0);
        for (char *p : texts) XtFree(p);
        // The twist and price fields (unit fields 7 and 8), once the
        // colour editor has bound them to the yarn it shows.
        for (int unit : {7, 8}) {
            if (!unitFieldWidget(unit)) continue;
            readUnitField(unit);
            if (const double *v = unitFieldValue(unit)) (unit == 7 ? y.twist : y.price) = float(*v);
        }
        // The fibre drop-downs, the yarn label, and the yarn into the
        // current colourway.
        readYarnFields();
        buildYarnLabelText();
        saveColorsToVariant();
    }
    // The fields' own activation refreshes the report after this (consumptionCB).
    prepareAllYarns(0);
}

void saveReportCB(Widget, XtPointer, XtPointer) {
    installHooks();
    readFields();
    // PATH_HTML= names a file in the folder the report goes to.
    std::string dir = setupPath(SK_PATH_HTML) ? setupPath(SK_PATH_HTML) : "";
    struct stat st;
    if (!dir.empty() && !(stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        const size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "" : dir.substr(0, slash);
    }
    std::string written;
    if (!saveFabricReport(dir, &written)) showMessageBox(slot(kSlotErrorDialog), message(161));
    setHtml(slot(kSlotHtmlReport), buildFabricReportHtml(1, 0));
}

void pricePieceToggleCB(Widget w, XtPointer, XtPointer) {
    fabricProperties.priceTailoring = XmToggleButtonGetState(w) ? 1 : 0;
    refreshConsumptionWindow();
}

void warpDataFieldCB(Widget w, XtPointer client, XtPointer) {
    const char *c = static_cast<const char *>(client);
    if (!c) return;
    FabricProperties &p = fabricProperties;
    std::string *text = std::strcmp(c, "code") == 0      ? &p.warpCode
                        : std::strcmp(c, "code2") == 0   ? &p.warp2Code
                        : std::strcmp(c, "notes") == 0   ? &p.warpNotes
                        : std::strcmp(c, "denting") == 0 ? &p.warpDenting
                                                         : nullptr;
    char *value = XmTextFieldGetString(w);
    if (text) {
        *text = value ? value : "";
    } else if (std::strcmp(c, "beamWidth") == 0) {
        readUnitField(19);  // typed in the unit of the finished width
    } else if (std::strcmp(c, "reed") == 0) {
        readUnitField(33);  // dents per REED_UNIT= cm or in
    }
    XtFree(value);
    setFabricModified(1);
    refreshConsumptionWindow();
}
