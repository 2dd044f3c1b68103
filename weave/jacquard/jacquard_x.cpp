/*
 * Connects the jacquard conversion logic to the Motif shell. bindJacquardLinks fills the shared
 * jacquardLinks and multiWeftLinks with small functions that find their widgets by slot number, so
 * the logic can read fields and show results without touching X itself. It has to run before the
 * logic calls a link. Commands that belong to the driver go the other way:
 * handOverConversionCommand stores the text, raises conversionPending and lets a time-out start
 * the work.
 */
#include "jacquard/jacquard_x.h"

#include <Xm/Xm.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdlib>
#include <cstring>

#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/multi_weft.h"
#include "fabric/fabric_state.h"
#include "jacquard/weave_icon.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/dispatcher_x.h"
#include "shell/spinentries.h"
#include "weave_editor/weave_op_calls.h"

void bindDesignCommandLinks();
void bindDesignDriverLinks();
void consumptionCB(Widget w, XtPointer client, XtPointer call);

namespace {

// The numbers the driver runs: every number outside the command table of the
// jacquard window (0, 5, 6, 10-17, 19-21, 31, 39, 40, 43-45, 49, above 94).
bool driverCommand(int n) {
    // Negative numbers match neither this test nor the table, so the -1 that stands for a null
    // command is refused.
    if (n > 94) return true;
    static const int kDriver[] = {0, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 31, 39, 40, 43, 44, 45, 49};
    for (int k : kDriver)
        if (n == k) return true;
    return false;
}

// A size whose field has no widget keeps its present value; the bounds 1 and kJacquardWeaveMax go
// to getIntField with the widget.
void readOutputSize() {
    if (Widget w = slot(70)) designImage.jacquardWeaveWidth = getIntField(w, 1, kJacquardWeaveMax);
    if (Widget w = slot(72)) designImage.jacquardWeaveHeight = getIntField(w, 1, kJacquardWeaveMax);
}

const char *fieldText(int n) {
    // One buffer serves both text links, so a result holds until the next call; a caller that
    // needs both texts must copy the first.
    static char buffer[4096];
    Widget w = slot(n);
    // Null means that there is no text field here, while an empty field gives an empty string.
    if (!w || !XmIsTextField(w)) return nullptr;
    char *t = XmTextFieldGetString(w);
    std::strncpy(buffer, t ? t : "", sizeof buffer - 1);
    // strncpy writes no terminator when the text fills the 4095 bytes it may use.
    buffer[sizeof buffer - 1] = 0;
    // XmTextFieldGetString hands over an allocated copy; XtFree accepts null as well.
    XtFree(t);
    return buffer;
}

}  // namespace

void bindJacquardLinks() {
    JacquardLinks &l = jacquardLinks;
    // Read once, at binding time, so the main window's slot has to be filled by then; the widgets
    // used inside the lambdas are looked up at each call.
    l.mainWindow = slot(kSlotMainWindow);
    l.showErrorMessage = [](int number) { showMessageBox(slot(kSlotErrorDialog), message(number)); };
    l.setConvertSensitive = [](int on) {
        if (Widget w = slot(397)) XtSetSensitive(w, on ? True : False);
    };
    l.readOutputSize = readOutputSize;
    l.showOutputSize = [] {
        if (designCommandHooks.showSizeFields) designCommandHooks.showSizeFields();
    };
    l.showOutputPicks = [](int picks) {
        if (Widget w = slot(72)) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", picks);
            setTextFieldText(w, text);
        }
    };
    l.setWeftSpacingText = [](const char *text) {
        if (Widget w = slot(84)) setTextFieldText(w, text);
    };
    l.setVariableWeftToggle = [] {
        if (Widget w = slot(238)) XmToggleButtonSetState(w, True, False);
    };
    l.reshowLevelControls = [] { oddCB(slot(0), const_cast<char *>("4"), nullptr); };
    l.redrawDoubleLayout = [] { exposeDoubleCB(slot(152), const_cast<char *>("2"), nullptr); };
    l.endBusy = [] { setBusyCursor(0); };
    // After a conversion: the repeat count (reset to 0) in its spin entry,
    // and the consumption window and report follow the new weave.
    l.showWeaveRepeats = [](int) { setSpinEntryInt(92, &fabricProperties.jacquardWeaveRepeats); };
    l.redrawViews = [] { consumptionCB(slot(0), const_cast<char *>("0"), nullptr); };
    // The range is tested first because the number indexes windowMapped directly.
    l.windowMapped = [](int window) { return window >= 0 && window < kWindowCount && windowMapped[window] != 0; };
    l.layoutText = [] { return fieldText(51); };
    l.groundPatternText = [] { return fieldText(474); };
    l.showWeftPickLabel = [](const char *text) {
        if (Widget w = slot(50)) setLabelText(w, text);
    };
    l.messageText = message;
    l.drawComposedCell = [](int color, int scrollX, int scrollY) {
        Widget w = slot(63);
        // XtWindow gives a usable window only after the widget is realized; before that, drawing
        // is skipped.
        if (!w || !XtIsRealized(w)) return;
        // XtVaGetValues writes through these pointers in the resource's own type, so they must be
        // Dimension and not int.
        Dimension width = 0, height = 0;
        XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
        drawComposedWeaveCell(XtWindow(w), width, height, color, scrollX, scrollY);
    };
    l.fillComposedCell = [](int color, int scrollX, int scrollY, int keepGround) {
        Widget w = slot(63);
        if (!w || !XtIsRealized(w)) return;
        Dimension width = 0, height = 0;
        XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
        fillComposedWeaveCell(XtWindow(w), width, height, color, scrollX, scrollY, keepGround);
    };
    l.handOver = handOverConversionCommand;
    // These two links point into the setup table itself, so a changed setting is seen without
    // binding again.
    l.partialConversion = &setupValues[SK_PARTIAL_CONVERSION].i[0];
    l.reduceWindowResize = &setupValues[SK_REDUCE_WINDOW_RESIZE].i[0];
    // The conversion settings' spin entries, with their start values.
    resetConversionSpinValues();
    const ConversionSpinBinding *b = conversionSpinBindings();
    for (int i = 0; i < kConversionSpinCount; ++i) setSpinEntryInt(b[i].entry, b[i].variable);
    bindDesignCommandLinks();
    bindDesignDriverLinks();
    // The multi-weft conversion's cut length in the coupe simulation's
    // entry, its cut errors in the error dialog.
    multiWeftLinks.showCutLength = [](int) { setSpinEntryInt(105, &fabricProperties.coupeLengthSim); };
    multiWeftLinks.showErrorText = [](const char *text) { showMessageBox(slot(kSlotErrorDialog), text); };
}

bool handOverConversionCommand(const char *command) {
    const int n = command ? std::atoi(command) : -1;
    if (!driverCommand(n) || conversionPending) return false;
    // Set before the timer starts: a second command within the 50 ms is then refused and cannot
    // overwrite the text that the time-out will read.
    conversionPending = 1;
    setBusyCursor(1);
    // The text lives until the time-out has run.
    static char text[32];
    // At most 31 characters are written and static storage starts as zeros, so the last byte stays
    // a terminator.
    std::strncpy(text, command, sizeof text - 1);
    XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 50, conversionTimeoutCB, text);
    return true;
}
