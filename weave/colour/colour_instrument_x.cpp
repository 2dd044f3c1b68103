// The instrument panel of the colour window: measureColorCB and the Xt side
// of the connection (time-outs, message boxes, the info label).
#include "colour/colour_instrument.h"
#include "colour/colour_table_x.h"

#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include <cstdint>
#include <cstdlib>

#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"

void measureColorCB(Widget w, XtPointer client, XtPointer call);

namespace {

// Null until actions 0, 1 and 7 hand the widgets over; the hooks skip a widget that is not there.
Widget infoLabel = nullptr, panel = nullptr, connectButton = nullptr;

// Undoes the packing of the schedule hook: the lowest bit is the timer, the rest the generation.
// Generation 5 with timer 1 travels as 11. A third timer would need another bit.
void onTimer(XtPointer client, XtIntervalId *) {
    const auto packed = reinterpret_cast<uintptr_t>(client);
    instrumentTimer(int(packed & 1), unsigned(packed >> 1));
}

void installHooksColourInstrument() {
    instrumentHooks.schedule = [](int ms, int which, unsigned generation) {
        if (!topLevel) return;
        XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), unsigned(ms), onTimer,
                        reinterpret_cast<XtPointer>((uintptr_t(generation) << 1) | uintptr_t(which & 1)));
    };
    instrumentHooks.error = [](int number, const char *text) {
        if (Widget box = slot(kSlotErrorDialog)) showMessageBox(box, number ? message(number) : text);
    };
    instrumentHooks.question = [](int number) {
        Widget q = slot(kSlotQuestionDialog);
        if (!q) return;
        // Without this, callbacks from an earlier question would run as well, and asking twice
        // would run the set-up twice on one OK.
        XtRemoveAllCallbacks(q, XmNokCallback);
        XtRemoveAllCallbacks(q, XmNcancelCallback);
        XtAddCallback(q, XmNokCallback, measureColorCB, const_cast<char *>("4"));
        XmString s = XmStringCreateLocalized(const_cast<char *>(message(number)));
        XtVaSetValues(q, XmNmessageString, s, nullptr);
        // The widget keeps its own copy of the string, so this one is released here.
        XmStringFree(s);
        XtManageChild(q);
    };
    instrumentHooks.info = [](const char *text) {
        if (infoLabel) setLabelText(infoLabel, text);
    };
    instrumentHooks.bell = [] { beep(); };
    instrumentHooks.showPanel = [] {
        if (panel) XtManageChild(panel);
    };
    instrumentHooks.connectSensitive = [](bool on) {
        if (connectButton) XtSetSensitive(connectButton, on);
    };
    instrumentHooks.paletteScrolled = showCurrentPaletteColour;
}

}  // namespace

// Actions 0, 1 and 7 register the calling widget; the others go to instrumentAction. The hooks are
// set on every call, before the action, so that its messages and time-outs have somewhere to go. A
// null client only installs them.
void measureColorCB(Widget w, XtPointer client, XtPointer) {
    const char *text = static_cast<const char *>(client);
    const int action = text ? std::atoi(text) : -1;
    installHooksColourInstrument();
    switch (action) {
    case 0: infoLabel = w; break;
    case 1: panel = w; break;
    case 7: connectButton = w; break;
    case 2: instrumentAction(2, setupStr(SK_SPECTROLINO_SERIAL_PORT)); break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 8: instrumentAction(action); break;
    default: break;
    }
}
