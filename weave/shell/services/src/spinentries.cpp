// The spin entries of the weaving program (see shell/spinentries.h).
#include "shell/spinentries.h"
#include "shell/dispatcher_x.h"

#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/settings.h"
#include "shell/setupkeys.h"
#include "shell/spintable.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "weave_editor/weave_state.h"

#include <Xm/ArrowB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

// Keeps a table of numeric fields, each a label, a text field and two arrows, and ties each to a
// caller's variable. upDownNumCB is the way in: a positive number as client data registers a row
// of widgets, while zero or no client data finds the entry that owns the calling widget and steps
// it. Arrow repeats and the mouse wheel go through the same path, so storing, limits and follow-up
// actions happen in stepEntry alone. An entry has to be registered before it is bound, and given
// its range before it is bound, because binding clamps the variable at once.
SpinEntry *spinEntries = nullptr;
// Nonzero while an arrow is held. arrowArm sets and clears it, and stepEntry clears it at a limit,
// which also ends the timer chain.
int spinAutoRepeat = 0;

namespace {

// Entry numbers reach 283: kept as shorts (a byte list would turn 262..267 into 6..11).
unsigned short rememberedLabels[100];
unsigned char rememberedCount = 0;
Widget repeatArrow = nullptr;
XtIntervalId repeatTimer = 0;

void ensureTable() {
    // One element more than the count, so that an entry's number is its index and element 0 stays
    // unused. The zero fill makes an unregistered entry recognisable by its null text widget.
    if (!spinEntries) spinEntries = static_cast<SpinEntry *>(calloc(kSpinEntryCount + 1, sizeof(SpinEntry)));
}

// Gives null for a number outside 1..kSpinEntryCount or when the allocation failed, so callers
// test the result before using it.
SpinEntry *entry(int n) {
    ensureTable();
    return n >= 1 && n <= kSpinEntryCount && spinEntries ? &spinEntries[n] : nullptr;
}

Widget mainWidgetSpinentries() { return slot(kSlotMainWindow) ? slot(kSlotMainWindow) : topLevel; }

void runByName(XtCallbackProc proc, const char *client) {
    proc(mainWidgetSpinentries(), const_cast<char *>(client), nullptr);
}

bool bound(const SpinEntry &e) { return e.value || e.byteValue; }
// The int binding wins when both pointers are set; an unbound entry reads as 0, so bound() has to
// be asked first where 0 could mislead.
int boundValue(const SpinEntry &e) { return e.value ? *e.value : e.byteValue ? *e.byteValue : 0; }

// Writes the clamped number back into the caller's variable as well as the field: with a range of
// 5..30, a variable holding 40 becomes 30.
void showBound(SpinEntry &e) {
    int v = std::clamp(boundValue(e), e.minimum, e.maximum);
    if (e.value)
        *e.value = v;
    else if (e.byteValue)
        *e.byteValue = static_cast<unsigned char>(v);
    setIntField(e.text, v, e.minimum, e.maximum);
    if (e.up) XtSetSensitive(e.up, v != e.maximum);
    if (e.down) XtSetSensitive(e.down, v != e.minimum);
}

// The print title's height as entry 275 shows it where unit field 34 is
// imperial: in sixteenths of an inch, the unit of a ruler whose steps are
// as small as millimetres. The setting stays in whole millimetres, 5..30.
int printTitleSixteenths = 0;
constexpr int kPrintTitleMinMm = 5, kPrintTitleMaxMm = 30;
// An inch is 25.4 mm, so a step is 1.5875 mm. Both conversions add 0.5 and truncate, which rounds
// positive numbers: 10 mm gives 6.8, so 6 sixteenths, and back 10.025, so 10 mm.
constexpr double kMmPerSixteenth = 25.4 / 16;
int sixteenthsOfMm(int mm) { return static_cast<int>(mm / kMmPerSixteenth + 0.5); }
int mmOfSixteenths(int sixteenths) {
    // The clamp keeps the stored setting within its millimetre limits whatever the rounding gives.
    return std::clamp(static_cast<int>(sixteenths * kMmPerSixteenth + 0.5), kPrintTitleMinMm, kPrintTitleMaxMm);
}

// Runs after the new number is stored, since it reads the bound variable; an unbound entry is read
// from its field instead.
void followUp(int n, Widget w) {
    SpinEntry &e = spinEntries[n];
    int value = bound(e) ? boundValue(e) : getIntField(e.text, e.minimum, e.maximum);
    switch (spinFollowUp(n)) {
    case SpinFollowUp::NoAction: break;
    case SpinFollowUp::RedrawWeaveEditor: redrawWeaveEditor(); break;
    case SpinFollowUp::NumericWeaveKey: numericWeaveKey(w); break;
    case SpinFollowUp::ColourOptionSlots:
        // "ALWAYS_WW=": the weft pattern fields of the multi-weft conversion.
        for (int s : {473, 474})
            if (slot(s)) XtSetSensitive(slot(s), value != 0);
        break;
    case SpinFollowUp::YarnFlagEntry65:
        // The hair probability counts only with a hair length. Choice: the
        // entry's follow-up names "a flag byte of the current yarn record"
        // without saying which; the yarn record's hair length, the byte this
        // entry edits, is the one that decides whether entry 65 means
        // anything, and it is tested whatever the yarn dialog shows.
        setSpinEntrySensitive(65, value != 0);
        break;
    case SpinFollowUp::ExportSizeInfo:
        updateExportSizeInfo();
        runCommandNumber(49);  // the slots of the two export options
        break;
    case SpinFollowUp::VariantLists: {
        // A zero width and height clear the whole window, and the last argument asks for Expose
        // events, so the lists are redrawn by their own expose handling. XtWindow needs a realized
        // widget, hence the test.
        for (int s : {911, 917})
            if (slot(s) && XtIsRealized(slot(s))) XClearArea(XtDisplay(slot(s)), XtWindow(slot(s)), 0, 0, 0, 0, True);
        int a = variantCount(0), b = variantCount(1);
        // The lower limit follows the shorter of the two lists but stays at least 1: counts of 6
        // and 4 give 4..500, and an empty list gives 1..500.
        setSpinEntryRange(245, std::max(1, std::min(a, b)), 500);
        updateVariantButtons();
        break;
    }
    case SpinFollowUp::YarnDraw6: runByName(yarnDrawCB, "6"); break;
    case SpinFollowUp::FilCoupeControls: updateFilCoupeControls(); break;
    case SpinFollowUp::ConversionOptionSlot:
        // "SKIP_GROUND_WW=".
        if (slot(878)) XtSetSensitive(slot(878), value != 0);
        break;
    case SpinFollowUp::WarpSections: runByName(warpSectionsCB, "1"); break;
    case SpinFollowUp::IconWorkerCount: setIconWorkerCount(value); break;
    case SpinFollowUp::ScreenFont: runByName(oddCB, "184"); break;
    case SpinFollowUp::WeaveEvolution: runByName(weaveEvolutionCB, "4"); break;
    case SpinFollowUp::WeaveAssignment: refreshWeaveAssignment(); break;
    case SpinFollowUp::FabricOptionEntries:
        // The block borders count only in the tolerant search (tolerance > 0).
        setSpinEntrySensitive(202, value != 0);
        setSpinEntrySensitive(203, value != 0);
        break;
    case SpinFollowUp::ColourCountLabel: showTextureSizeLabel(value); break;
    case SpinFollowUp::Variants: runByName(variantsCB, "1"); break;
    case SpinFollowUp::WeaveBrowseIconSize: setWeaveBrowseIconSize(value); break;
    case SpinFollowUp::NumericWeaveEditor: drawNumericWeaveEditor(-1); break;
    case SpinFollowUp::PrintTitleHeight:
        // Only the imperial binding needs converting; in metric the entry edits the setting
        // itself.
        if (e.value == &printTitleSixteenths) setSetupInt(SK_PRINT_TITLE_MM, mmOfSixteenths(value));
        break;
    }
}

// One step of entry n: dir +1 up, -1 down, 0 the typed text.
void stepEntry(int n, int dir, Widget w) {
    SpinEntry &e = spinEntries[n];
    int v = getIntField(e.text, e.minimum, e.maximum);
    if (v < e.minimum || v > e.maximum) {  // an empty field
        // The field is brought into range before any step, so with 1..10 a reading of 0 first
        // becomes 1 and an up arrow then goes on from there.
        v = setIntField(e.text, std::clamp(v, e.minimum, e.maximum), e.minimum, e.maximum);
        beep();
    }
    // The typed number is stored before stepping, so an arrow pressed after typing counts from
    // what the field shows, not from the older stored value.
    if (e.value)
        *e.value = v;
    else if (e.byteValue)
        *e.byteValue = static_cast<unsigned char>(v);
    if (dir) {
        int next;
        if (e.value)
            next = *e.value + dir;
        else if (e.byteValue)
            next = static_cast<unsigned char>(*e.byteValue + dir);
        else
            next = v + dir;
        next = setIntField(e.text, next, e.minimum, e.maximum);
        if (e.value)
            *e.value = next;
        else if (e.byteValue)
            *e.byteValue = static_cast<unsigned char>(next);
    }
    followUp(n, w);
    if (bound(e)) {
        int cur = boundValue(e);
        if (e.up) XtSetSensitive(e.up, cur != e.maximum);
        if (e.down) XtSetSensitive(e.down, cur != e.minimum);
        // A held arrow stops at either end and the text field's activate callbacks run once. The
        // flag is cleared first, so a callback that steps this entry again does not come back into
        // this branch.
        if ((cur == e.maximum || cur == e.minimum) && spinAutoRepeat) {
            spinAutoRepeat = 0;
            XtCallCallbacks(e.text, XmNactivateCallback, nullptr);
        }
    } else if (spinAutoRepeat) {
        int cur = getIntField(e.text, e.minimum, e.maximum);
        if (cur == e.maximum || cur == e.minimum) {
            spinAutoRepeat = 0;
            XtCallCallbacks(e.text, XmNactivateCallback, nullptr);
        }
    }
}

void repeatTick(XtPointer, XtIntervalId *) {
    // An Xt timeout fires once and its id is then spent; clearing it keeps arrowArm from removing
    // a timer that no longer exists.
    repeatTimer = 0;
    if (!spinAutoRepeat || !repeatArrow) return;
    upDownNumCB(repeatArrow, const_cast<char *>("0"), nullptr);
    // The flag is tested again because the step just made may have reached a limit and cleared it.
    if (spinAutoRepeat && repeatArrow)
        repeatTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(repeatArrow), 50, repeatTick, nullptr);
}

// Serves both arrow callbacks: non-null client data means pressed, null means released. The first
// repeat comes after 500 ms, later ones 50 ms apart.
void arrowArm(Widget w, XtPointer client, XtPointer) {
    // Any pending timer goes first, so two repeat chains never run together.
    if (repeatTimer) XtRemoveTimeOut(repeatTimer);
    repeatTimer = 0;
    if (client) {
        spinAutoRepeat = 1;
        repeatArrow = w;
        repeatTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), 500, repeatTick, nullptr);
    } else {
        spinAutoRepeat = 0;
        repeatArrow = nullptr;
    }
}

void wheelHandler(Widget w, XtPointer client, XEvent *ev, Boolean *) {
    if (ev->type != ButtonRelease) return;
    int n = static_cast<int>(reinterpret_cast<intptr_t>(client));
    SpinEntry *e = entry(n);
    if (!e || e->text != w) return;
    int cur = bound(*e) ? boundValue(*e) : getIntField(e->text, e->minimum, e->maximum);
    // X reports the wheel as buttons 4 (up) and 5 (down). The step is made in the arrow's name,
    // and at a limit nothing happens, not even the notification below.
    if (ev->xbutton.button == Button4 && cur < e->maximum && e->up)
        upDownNumCB(e->up, const_cast<char *>("0"), nullptr);
    else if (ev->xbutton.button == Button5 && cur > e->minimum && e->down)
        upDownNumCB(e->down, const_cast<char *>("0"), nullptr);
    else
        return;
    if (e->notifyOnWheel) XtCallCallbacks(e->text, XmNactivateCallback, const_cast<char *>("0"));
}

void createEntry(Widget composite, int n) {
    WidgetList children = nullptr;
    Cardinal count = 0;
    if (!XtIsComposite(composite)) return;
    XtVaGetValues(composite, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // The row must hold exactly label, text, up arrow and down arrow, in that order; anything else
    // is left unregistered.
    if (count != 4) return;
    SpinEntry &e = spinEntries[n];
    e.label = children[0];
    e.text = children[1];
    e.up = children[2];
    e.down = children[3];
    // Registering drops any earlier binding, so callers bind their variable afterwards.
    e.value = nullptr;
    e.byteValue = nullptr;
    const SpinEntryDef &d = kSpinEntryDefs[n];
    e.notifyOnWheel = d.notifyOnWheel;
    e.minimum = d.minimum;
    e.maximum = d.maximum;
    for (Widget arrow : {e.up, e.down}) {
        XtAddCallback(arrow, XmNarmCallback, arrowArm, reinterpret_cast<XtPointer>(1));
        XtAddCallback(arrow, XmNdisarmCallback, arrowArm, nullptr);
    }
    XtAddEventHandler(e.text, ButtonReleaseMask, False, wheelHandler, reinterpret_cast<XtPointer>(intptr_t(n)));
    if (d.textCode)
        applyTextCode(e.label, d.textCode, 0);
    else
        setSpinEntryCustomLabel(n, 1);
    if (n == 22)
        setIntField(e.text, 1, e.minimum, e.maximum);
    else
        setIntField(e.text, e.minimum, e.minimum, e.maximum);
    int length = spinFieldMaxLength(e.minimum, e.maximum);
    if (XmIsTextField(e.text)) XtVaSetValues(e.text, XmNmaxLength, length, XmNcolumns, length + 1, nullptr);
    // The entries bound at once: ends, picks and shafts of the weave.
    if (n == 2) setSpinEntryInt(2, &weaveState.ends);
    if (n == 3) setSpinEntryInt(3, &weaveState.picks);
    if (n == 8) setSpinEntryInt(8, &weaveState.shafts);
}

}  // namespace

void upDownNumCB(Widget w, XtPointer client, XtPointer) {
    ensureTable();
    if (!spinEntries) return;
    int n = client ? atoi(static_cast<const char *>(client)) : 0;
    if (n >= 1 && n <= kSpinEntryCount) {
        createEntry(w, n);
        return;
    }
    if (n != 0) return;
    for (int i = 1; i <= kSpinEntryCount; i++) {
        SpinEntry &e = spinEntries[i];
        if (!e.text) continue;
        // 2 marks an entry that does not own the widget; 0 means the text field itself called, so
        // its typed number is taken without a step.
        int dir = w == e.up ? 1 : w == e.down ? -1 : w == e.text ? 0 : 2;
        if (dir == 2) continue;
        stepEntry(i, dir, w);
        if (dir) break;
    }
}

void setSpinEntryInt(int n, int *value) {
    SpinEntry *e = entry(n);
    if (!e) return;
    e->value = value;
    if (value && e->text) showBound(*e);
}

void setSpinEntryByte(int n, unsigned char *value) {
    SpinEntry *e = entry(n);
    if (!e) return;
    // The int pointer has to go, since it would otherwise take precedence over the byte.
    e->value = nullptr;
    e->byteValue = value;
    if (value && e->text) showBound(*e);
}

void showPrintTitleHeight() {
    SpinEntry *e = entry(275);
    if (!e || !e->text) return;
    const bool metric = fieldIsMetric(34) != 0;
    if (e->label) {
        char label[300];
        snprintf(label, sizeof label, "%s (%s)", message(317), metric ? "mm" : "inch/16");
        setLabelText(e->label, label);
    }
    if (metric) {
        // The range comes before the binding: under a leftover 3..19 from the imperial display,
        // binding a setting of 25 mm would cut it to 19.
        setSpinEntryRange(275, kPrintTitleMinMm, kPrintTitleMaxMm);
        setSpinEntryInt(275, &setupValues[SK_PRINT_TITLE_MM].i[0]);
    } else {
        printTitleSixteenths = sixteenthsOfMm(setupInt(SK_PRINT_TITLE_MM));
        setSpinEntryRange(275, sixteenthsOfMm(kPrintTitleMinMm), sixteenthsOfMm(kPrintTitleMaxMm));
        setSpinEntryInt(275, &printTitleSixteenths);
    }
}

// Changes the limits only; the field, the variable and the arrows follow at the next binding or
// step.
void setSpinEntryRange(int n, int minimum, int maximum) {
    SpinEntry *e = entry(n);
    if (!e) return;
    e->minimum = minimum;
    e->maximum = maximum;
}

void setSpinEntryVisible(int n, int on) {
    SpinEntry *e = entry(n);
    if (!e || !e->text) return;
    Widget row = XtParent(e->text);
    if (bool(XtIsManaged(row)) != bool(on)) manageWidget(row, on);
}

void setSpinEntryFrameVisible(int n, int on) {
    SpinEntry *e = entry(n);
    if (!e || !e->text) return;
    Widget w = e->text;
    // Climbs from the text field past its row to the third ancestor, stopping early if the parents
    // run out.
    for (int i = 0; i < 3 && w; i++) w = XtParent(w);
    if (w && bool(XtIsManaged(w)) != bool(on)) manageWidget(w, on);
}

void setSpinEntrySensitive(int n, int on) {
    SpinEntry *e = entry(n);
    // Set on the row, so label, field and arrows follow together, while an arrow greyed at its
    // limit keeps its own state.
    if (e && e->text) XtSetSensitive(XtParent(e->text), on ? True : False);
}

void setSpinEntryCustomLabel(int n, int remember) {
    if (n < 0) {
        // A negative number rebuilds all remembered labels, for instance after a change of units;
        // passing 0 keeps the list from growing meanwhile.
        for (int i = 0; i < rememberedCount; i++) setSpinEntryCustomLabel(rememberedLabels[i], 0);
        return;
    }
    SpinEntry *e = entry(n);
    if (!e) return;
    if (e->label) setLabelText(e->label, spinEntryComposedLabel(n, message, unitNameLbKg(fieldIsMetric(8))).c_str());
    if (remember) {
        rememberedLabels[rememberedCount++] = static_cast<unsigned short>(n);
        if (rememberedCount >= 100) {
            printf("Too many custom numeric text entries!\n");
            // Stepping back to 99 keeps the next write inside the 100 elements; later labels then
            // share the last place.
            rememberedCount = 99;
        }
    }
}

// The same text at start and after a change of the entry: a line break,
// then the size and its unit.
void showTextureSizeLabel(int exponent) {
    Widget label = slot(306);
    if (!label) return;
    char text[256];
    // The size is a power of two, so 10 shows 1024; the clamp keeps the shift within a positive
    // int.
    snprintf(text, sizeof text, "\n%d %s", 1 << std::clamp(exponent, 0, 30), message(370));
    setLabelText(label, text);
}
