// The shell services under Xvfb with real widgets: every spin entry's range,
// bell and follow-up action, arrows, auto-repeat and the wheel; the user
// modes on the widgets of their slot lists; keyboard shortcuts typed with
// xdotool into a few windows.
#include <gtest/gtest.h>

#include <algorithm>

#include "qtest.h"
#include "qxvfb.h"

#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"
#include "shell/config.h"
#include "shell/loaddriver.h"
#include "shell/messages.h"
#include "qload.h"
#include "shell/quillo.h"
#include "shell/settings.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "shell/spintable.h"
#include "shell/units.h"
#include "fabric/fabric_state.h"
#include "weave_editor/weave_state.h"
#include "colour/patterns.h"
#include "simulation/render/surface_images.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "fabric/image_loads.h"
#include "fabric/weft_blanket.h"
#include "jacquard/colour_weave_ops.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/basic_weaves.h"

#include <Xm/ArrowB.h>
#include <Xm/DrawingA.h>
#include <Xm/DropDown.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/XKBlib.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// ---- the other subsystems, recorded --------------------------------------
std::vector<std::string> calls;
// The client data is read as a C string, so a call with "1" becomes "weave:1", while a null client
// leaves the bare name without a colon. Tests compare these strings literally; a recorder that is
// handed anything but a string has to pass nullptr here or build its own entry, as setBasicWeave
// does.
static void record(const char *name, XtPointer client) {
    calls.push_back(std::string(name) + (client ? std::string(":") + static_cast<const char *>(client) : ""));
}
void applyToWeaveCB(Widget, XtPointer c, XtPointer) { record("weave", c); }
void applyToDoubleWeaveCB(Widget, XtPointer c, XtPointer) { record("double", c); }
void oddCB(Widget, XtPointer c, XtPointer) { record("command", c); }
// The dispatcher is left out (oddCB above): the weave editor's set-up shows no option toggles.
void showOptionToggles() {}
void yarnDrawCB(Widget, XtPointer c, XtPointer) { record("yarnDraw", c); }
void warpSectionsCB(Widget, XtPointer c, XtPointer) { record("warpSections", c); }
void weaveEvolutionCB(Widget, XtPointer c, XtPointer) { record("weaveEvolution", c); }
void variantsCB(Widget, XtPointer c, XtPointer) { record("variants", c); }
// The widget is dropped, so the entry is just "numericWeaveKey". The same holds for the recorders
// below that take a number and pass nullptr: they show that the call came, not with which value.
void numericWeaveKey(Widget) { record("numericWeaveKey", nullptr); }
void updateExportSizeInfo() { record("exportSizeInfo", nullptr); }
void updateVariantButtons() { record("variantButtons", nullptr); }
void setIconWorkerCount(int) { record("iconWorkers", nullptr); }
void refreshWeaveAssignment() { record("weaveAssignment", nullptr); }
void setWeaveBrowseIconSize(int) { record("weaveBrowseIconSize", nullptr); }
void drawNumericWeaveEditor(int) { record("numericWeaveEditor", nullptr); }
// The weave number has to be part of the entry, and it is an int, so the string is put together
// here: 3 gives "basicWeave:3".
void setBasicWeave(int n) { calls.push_back("basicWeave:" + std::to_string(n)); }
void browseICB(Widget, XtPointer c, XtPointer) { record("browseImages", c); }
void setBrowseLoadCB(Widget, XtPointer c, XtPointer) { record("browseLoad", c); }
void rememberBrowseStartFiles() {}
// The fabric reset's door into the dispatcher (left out, as oddCB).
void runCommandNumber(int n) { calls.push_back("runCommand:" + std::to_string(n)); }

namespace {

// Filled in by XtOpenApplication in the suite's set-up. pump() runs this context by hand, since no
// test enters an Xt main loop.
XtAppContext app;
// A second connection to the same display, used for bell notifications alone. It does not belong
// to the application context, so pump() cannot take its events off the queue before bells() has
// counted them.
Display *bellDisplay = nullptr;
// XKB has one event code for all its events; the kind is in xkb_type. XkbOpenDisplay stores the
// code here, and bells() needs both to recognise a bell.
int xkbEventBase = 0;

// Handles X events and Xt time-outs for the whole span, even when nothing is pending at first:
// auto-repeat, the load driver and keys sent by xdotool all bring work later. The body runs at
// least once, and the short sleep keeps the wait from using a full processor.
void pump(std::chrono::milliseconds span = 100ms) {
    auto end = std::chrono::steady_clock::now() + span;
    do {
        // Sends the buffered requests and waits until the server has worked through them. False
        // leaves the events that arrive in the queue for the loop below.
        XSync(XtDisplay(topLevel), False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < end);
}

// Bells rung since the last call (XKB bell notifications).
int bells() {
    // The order matters. The program's own connection is synchronised first, so that its bell
    // requests have reached the server; then the bell connection, so that the notifications are in
    // its queue. The other way round a bell could be missed here and be counted by the next call.
    XSync(XtDisplay(topLevel), False);
    XSync(bellDisplay, False);
    int n = 0;
    // The queue is emptied completely, so a call whose result is ignored serves as a reset before
    // the step to be measured.
    while (XPending(bellDisplay)) {
        XEvent e;
        XNextEvent(bellDisplay, &e);
        if (e.type == xkbEventBase && reinterpret_cast<XkbAnyEvent *>(&e)->xkb_type == XkbBellNotify) n++;
    }
    return n;
}

// XmTextFieldGetString hands out an allocated copy that the caller has to release with XtFree. The
// text is copied into the string first; a null result reads as "", and XtFree accepts null.
std::string text(Widget f) {
    char *t = XmTextFieldGetString(f);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}
// Setting the string does not activate the field. A test that wants the effect of Enter calls the
// field's XmNactivateCallback list afterwards.
void setText(Widget f, const std::string &s) { XmTextFieldSetString(f, const_cast<char *>(s.c_str())); }

// The "0" marks an ordinary activation of a field or an arrow. The same function called with an
// entry's number on the surrounding box, as in buildSpinEntries, sets that entry up instead.
void stepCB(Widget w, XtPointer, XtPointer) { upDownNumCB(w, const_cast<char *>("0"), nullptr); }
// Counts how often the text field of an entry is activated. Tests add countActivation to the
// field, set this to 0 first and take the callback off again.
int activations = 0;
void countActivation(Widget, XtPointer, XtPointer) { activations++; }

// Popup shells below topLevel. The first two are built once for the suite; the other two come from
// the shortcut test. They are not destroyed, because slots and spin entries go on pointing at
// their widgets.
Widget spinShell, modeShell, weaveShell, mainShell;

// Entry n: rowcol > frame > form > composite (label, text, up, down).
void buildSpinEntries() {
    spinShell = XtVaCreatePopupShell("spins", topLevelShellWidgetClass, topLevel, nullptr);
    Widget rc = XtVaCreateManagedWidget("rows", xmRowColumnWidgetClass, spinShell, XmNnumColumns, 12, XmNpacking,
                                        XmPACK_COLUMN, nullptr);
    // Entries count from 1 up to and including kSpinEntryCount, the same numbers that index
    // spinEntries and kSpinEntryDefs in the tests.
    for (int n = 1; n <= kSpinEntryCount; n++) {
        std::string name = "spin" + std::to_string(n);
        Widget frame = XtCreateManagedWidget((name + "Frame").c_str(), xmFrameWidgetClass, rc, nullptr, 0);
        Widget form = XtCreateManagedWidget((name + "Holder").c_str(), xmFormWidgetClass, frame, nullptr, 0);
        // The nesting is part of what is tested. From the text field one XtParent leads to this
        // box, two to the form and three to the frame, and the user mode test climbs these steps
        // to see which of them was hidden.
        Widget box = XtVaCreateManagedWidget(name.c_str(), xmRowColumnWidgetClass, form, XmNorientation,
                                             XmHORIZONTAL, nullptr);
        XtCreateManagedWidget("label", xmLabelWidgetClass, box, nullptr, 0);
        Widget t = XtCreateManagedWidget("text", xmTextFieldWidgetClass, box, nullptr, 0);
        Widget up = XtVaCreateManagedWidget("up", xmArrowButtonWidgetClass, box, XmNarrowDirection, XmARROW_UP, nullptr);
        Widget down =
            XtVaCreateManagedWidget("down", xmArrowButtonWidgetClass, box, XmNarrowDirection, XmARROW_DOWN, nullptr);
        // One callback serves the field and both arrows, so upDownNumCB has to tell from the
        // widget it receives whether a value was typed or a step was asked for.
        for (Widget w : {t, up, down}) XtAddCallback(w, XmNactivateCallback, stepCB, nullptr);
        // Sets up entry n from the finished box, so label, text and arrows must exist by now. The
        // number's string is a temporary that dies at the end of this statement; the callee has to
        // read it during the call.
        upDownNumCB(box, const_cast<char *>(std::to_string(n).c_str()), nullptr);
    }
    // Creates the windows without showing them. The wheel test needs this, since it addresses its
    // events to the window of a text field.
    XtRealizeWidget(spinShell);
}

// Creates a managed widget and enters it in the program's slot table, replacing what stood there.
// When two tests make the same slot, the later widget counts; a test that only borrows a slot has
// to keep the old pointer and put it back.
Widget makeSlot(int n, Widget parent, WidgetClass cls = xmLabelWidgetClass) {
    Widget w = XtCreateManagedWidget(("slot" + std::to_string(n)).c_str(), cls, parent, nullptr, 0);
    widgetSlots[n] = w;
    return w;
}

void modeToggled(Widget w, XtPointer client, XtPointer call) { modeCB(w, client, call); }

void buildModeWindow() {
    modeShell = XtVaCreatePopupShell("modes", topLevelShellWidgetClass, topLevel, nullptr);
    Widget rc = XtCreateManagedWidget("modeRows", xmRowColumnWidgetClass, modeShell, nullptr, 0);
    Widget radio = XmCreateRadioBox(rc, const_cast<char *>("modeRadio"), nullptr, 0);
    XtManageChild(radio);
    // Toggle i carries mode i - 1, so toggle 0 is "-1" and toggle 3 is "2". The callbacks receive
    // pointers to these literals, which last as long as the program.
    static const char *modes[4] = {"-1", "0", "1", "2"};
    for (int i = 0; i < 4; i++) {
        Widget t = XtCreateManagedWidget(("mode" + std::to_string(i)).c_str(), xmToggleButtonWidgetClass, radio,
                                         nullptr, 0);
        XtAddCallback(t, XmNvalueChangedCallback, modeToggled, const_cast<char *>(modes[i]));
        // The toggle for "2" is known to the program as slot 753; the simplified mode is expected
        // to hide it and make it insensitive.
        if (i == 3) widgetSlots[753] = t;
    }
    makeSlot(834, rc);
    // The user-mode button. The language test reads its label again after each switch, so it must
    // stay in slot 840 for the whole suite.
    makeSlot(840, rc, xmPushButtonWidgetClass);
    for (int n : {10, 11, 67, 841, 856, 1069}) makeSlot(n, rc);
    // Slot 108's grandparent, and the magic-mode widgets.
    Widget outer = XtCreateManagedWidget("outer108", xmFrameWidgetClass, rc, nullptr, 0);
    // Slot 108 sits two containers deep because the user modes hide its grandparent, here the
    // frame outer108, and not the label itself.
    Widget inner = XtCreateManagedWidget("inner108", xmFormWidgetClass, outer, nullptr, 0);
    makeSlot(108, inner);
    for (int n : {1074, 1087}) makeSlot(n, rc);
    XtRealizeWidget(modeShell);
}

// The set-up runs once for all tests, so widgets, slots, settings and the program's globals carry
// over from one test to the next. A test that changes a shared global should keep the old value
// and put it back, as many here do, or later tests start from its leftovers.
class Services : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come before XtOpenApplication, which connects to the display in force at that
        // moment.
        ASSERT_TRUE(qtest::useOwnDisplay());
        static char a0[] = "quillo";
        static char *argv[] = {a0, nullptr};
        int argc = 1;
        topLevel = XtOpenApplication(&app, "Quillo", nullptr, 0, &argc, argv, nullptr, applicationShellWidgetClass,
                                     nullptr, 0);
        ASSERT_NE(topLevel, nullptr);
        fillDisplayGlobals(XtDisplay(topLevel));
        // The weave editor's own redraw reaches its painter.
        weaveEditorUi.repaint = [] { record("redrawWeaveEditor", nullptr); };
        setSetupDefaults("/tmp/", 1);
        // The messages are read before the spin entries are built, since labels such as that of
        // entry 12 are composed from message texts.
        readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt");
        int op, err, major = XkbMajorVersion, minor = XkbMinorVersion;
        // Opened by the name of the program's own display, so both connections talk to the same
        // server. Major and minor go in as the version of the headers and come back as the
        // server's.
        bellDisplay = XkbOpenDisplay(DisplayString(XtDisplay(topLevel)), &xkbEventBase, &err, &major, &minor, &op);
        ASSERT_NE(bellDisplay, nullptr);
        // The first mask names the event bits to change, the second their new state; giving the
        // same mask twice switches the bell notification on and leaves the others alone.
        XkbSelectEvents(bellDisplay, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
        // A shell of zero size cannot be realized, and this one has no child to give it a size,
        // hence the 10 by 10. It needs a window as the base of the popups and dialogs but is kept
        // off the screen.
        XtVaSetValues(topLevel, XmNwidth, 10, XmNheight, 10, XmNmappedWhenManaged, False, nullptr);
        XtRealizeWidget(topLevel);
        buildSpinEntries();
        buildModeWindow();
        pump();
        // Throws away bells rung while the entries were set up, so that the first test counts from
        // zero.
        bells();
    }
};

// The recorded name that the follow-up of entry n leaves, "" for none.
std::string expectedCall(int n) {
    // The strings have to match what record() writes, client data included: a follow-up that calls
    // yarnDrawCB with "6" is "yarnDraw:6", and one that goes through oddCB with "184" is
    // "command:184". A new follow-up needs a case here as well as a recorder above.
    switch (spinFollowUp(n)) {
    case SpinFollowUp::RedrawWeaveEditor: return "redrawWeaveEditor";
    case SpinFollowUp::NumericWeaveKey: return "numericWeaveKey";
    case SpinFollowUp::ExportSizeInfo: return "exportSizeInfo";
    case SpinFollowUp::VariantLists: return "variantButtons";
    case SpinFollowUp::YarnDraw6: return "yarnDraw:6";
    case SpinFollowUp::WarpSections: return "warpSections:1";
    case SpinFollowUp::IconWorkerCount: return "iconWorkers";
    case SpinFollowUp::ScreenFont: return "command:184";
    case SpinFollowUp::WeaveEvolution: return "weaveEvolution:4";
    case SpinFollowUp::WeaveAssignment: return "weaveAssignment";
    case SpinFollowUp::Variants: return "variants:1";
    case SpinFollowUp::WeaveBrowseIconSize: return "weaveBrowseIconSize";
    case SpinFollowUp::NumericWeaveEditor: return "numericWeaveEditor";
    // Follow-ups without a case end here too. The caller then demands that nothing at all was
    // recorded, so a follow-up missing from this list shows up as a failing entry.
    default: return "";
    }
}

// Each entry is activated three times: one below its minimum, in the middle and one above its
// maximum. Entry 20, with range 0..10, gets "-1" and shows "0" with a bell, keeps "5" silently,
// and turns "11" into "10" with a bell. The follow-up must come every time, clamped or not.
TEST_F(Services, EverySpinEntryClampsRingsAndFollowsUp) {
    ASSERT_NE(spinEntries, nullptr);
    for (int n = 1; n <= kSpinEntryCount; n++) {
        SCOPED_TRACE("entry " + std::to_string(n));
        SpinEntry &e = spinEntries[n];
        ASSERT_NE(e.text, nullptr);
        const SpinEntryDef &d = kSpinEntryDefs[n];
        // The loop reaches entry 91 first, and its activation has changed this range by now. The
        // defined range is put back before it is compared.
        if (n == 245) setSpinEntryRange(245, d.minimum, d.maximum);  // entry 91 narrows it
        EXPECT_EQ(e.minimum, d.minimum);
        EXPECT_EQ(e.maximum, d.maximum);
        int maxLength = 0;  // an int resource
        // XtVaGetValues writes as many bytes as the resource has. XmNcolumns is a short, and an
        // int here would be filled only in part.
        short columns = 0;
        XtVaGetValues(e.text, XmNmaxLength, &maxLength, XmNcolumns, &columns, nullptr);
        EXPECT_EQ(maxLength, spinFieldMaxLength(d.minimum, d.maximum));
        EXPECT_EQ(columns, maxLength + 1);
        calls.clear();
        bells();
        // The subtraction is done in long so that a minimum at the lower end of int does not
        // overflow where long is wider. XmNmaxLength limits typing only, so the string goes in
        // even when it is longer than the field allows.
        setText(e.text, std::to_string(long(d.minimum) - 1));
        XtCallCallbacks(e.text, XmNactivateCallback, nullptr);
        EXPECT_EQ(text(e.text), std::to_string(d.minimum));
        EXPECT_EQ(bells(), 1);
        // Taking half the distance and adding it to the minimum avoids the sum of two large
        // limits. For 4..999 this is 4 + 995 / 2 = 501.
        int middle = d.minimum + (d.maximum - d.minimum) / 2;
        setText(e.text, std::to_string(middle));
        XtCallCallbacks(e.text, XmNactivateCallback, nullptr);
        EXPECT_EQ(text(e.text), std::to_string(middle));
        EXPECT_EQ(bells(), 0);
        setText(e.text, std::to_string(long(d.maximum) + 1));
        XtCallCallbacks(e.text, XmNactivateCallback, nullptr);
        EXPECT_EQ(text(e.text), std::to_string(d.maximum));
        EXPECT_EQ(bells(), 1);
        std::string want = expectedCall(n);
        size_t count = 0, exportSlots = 0;
        for (const std::string &c : calls) {
            // A comparison counts as 0 or 1, so this adds up the matches. For an entry without
            // follow-up the wanted string is empty and matches no recorded call.
            count += c == want;
            exportSlots += c == "runCommand:49";
        }
        // The export size entries show the export options' slots (command 49).
        EXPECT_EQ(exportSlots, n >= 79 && n <= 81 ? 3u : 0u);
        // Counted already, so these calls are taken out; otherwise the check for no calls at all
        // would fail on the export size entries that have no other follow-up.
        calls.erase(std::remove(calls.begin(), calls.end(), std::string("runCommand:49")), calls.end());
        if (want.empty()) {
            EXPECT_TRUE(calls.empty()) << calls.size();
        } else {
            // One follow-up for each of the three activations. Two would mean that a clamped value
            // skips it, more than three that it runs twice.
            EXPECT_EQ(count, 3u);
        }
    }
}

// A label without a compound string reads as "", so a missing label shows up as a text difference.
// It serves all widgets with an XmNlabelString, push buttons included.
std::string labelText(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    return s ? xmStringToText(s, 1) : "";
}

TEST_F(Services, SpinEntryLabelsAndColourCountLabel) {
    EXPECT_EQ(labelText(spinEntries[12].label), std::string(message(58)) + " 2");
    EXPECT_EQ(labelText(spinEntries[19].label), "x 0.1 mm");
    // Created without being managed, since only its string is read. The spin entry finds it
    // through slot 306, which has to be filled before the field is activated.
    Widget label = XtCreateWidget("slot306", xmLabelWidgetClass, spinShell, nullptr, 0);
    widgetSlots[306] = label;
    // The entry holds an exponent: 7 is to be shown as 128 colours, 2 to the power of 7.
    setText(spinEntries[231].text, "7");
    XtCallCallbacks(spinEntries[231].text, XmNactivateCallback, nullptr);
    EXPECT_EQ(labelText(label), "\n128 " + std::string(message(370)));  // under a line break, as at set-up
    // After a language change the composed labels are made again.
    XtVaSetValues(spinEntries[12].label, XmNlabelString, nullptr, nullptr);
    // Called with -1 instead of an entry number, it composes the labels anew: the label of entry
    // 12, emptied above, is complete again without that entry being named.
    setSpinEntryCustomLabel(-1, 0);
    EXPECT_EQ(labelText(spinEntries[12].label), std::string(message(58)) + " 2");
    EXPECT_EQ(labelText(spinEntries[267].label), std::string(message(1219)) + " 6");
}

// Entry 20 is taken through its arrows, the auto-repeat and the wheel, bound to a local variable.
// The value, the shown text and the sensitivity of the arrows have to move together, so the checks
// look at several of them after a step.
TEST_F(Services, ArrowsAutoRepeatAndWheel) {
    SpinEntry &e = spinEntries[20];  // 0..10
    int value = 9;
    // Binds the entry to the variable by its address. From here on every step writes into it, so
    // the binding has to be undone before the variable goes out of scope.
    setSpinEntryInt(20, &value);
    EXPECT_EQ(text(e.text), "9");
    EXPECT_TRUE(XtIsSensitive(e.up));
    XtCallCallbacks(e.up, XmNactivateCallback, nullptr);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(text(e.text), "10");
    // At the maximum the up arrow is closed, and the first step down from there has to open it
    // again, as the checks after the next step show.
    EXPECT_FALSE(XtIsSensitive(e.up));
    XtCallCallbacks(e.down, XmNactivateCallback, nullptr);
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(XtIsSensitive(e.up));
    // Holding the up arrow at 9 with maximum 10 stops at 10 and activates once.
    activations = 0;
    XtAddCallback(e.text, XmNactivateCallback, countActivation, nullptr);
    // Arming is what pressing the arrow does; it starts the repetition, which then runs from Xt
    // time-outs. No disarm follows yet, so the repetition has to stop by itself at the limit.
    XtCallCallbacks(e.up, XmNarmCallback, nullptr);
    EXPECT_EQ(spinAutoRepeat, 1);
    // Without handling time-outs nothing would repeat. The span leaves room for the first delay
    // and the step from 9 to 10.
    pump(800ms);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(spinAutoRepeat, 0);
    EXPECT_EQ(activations, 1);
    // The button is let go after the repetition has already ended, as happens to a user who holds
    // the arrow too long.
    XtCallCallbacks(e.up, XmNdisarmCallback, nullptr);
    // The wheel: button 4 up, button 5 down; entry 20 notifies.
    value = 5;
    setSpinEntryInt(20, &value);
    activations = 0;
    // Dispatching looks the widget up by display and window, so both must be real; the other
    // fields stay zero. The wheel is tried with button releases.
    XEvent ev{};
    ev.xbutton.type = ButtonRelease;
    ev.xbutton.display = XtDisplay(e.text);
    ev.xbutton.window = XtWindow(e.text);
    ev.xbutton.button = Button4;
    XtDispatchEvent(&ev);
    EXPECT_EQ(value, 6);
    ev.xbutton.button = Button5;
    // Twice with button 5: from 6 down to 5 and then to 4. With the one step up before, that makes
    // three steps and three notifications.
    XtDispatchEvent(&ev);
    XtDispatchEvent(&ev);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(activations, 3);  // the notification after each wheel step
    XtRemoveCallback(e.text, XmNactivateCallback, countActivation, nullptr);
    // Takes the address of the local variable out of the entry before the test returns; a later
    // step would otherwise write to a stack frame that is gone.
    setSpinEntryInt(20, nullptr);
    // A byte variable.
    unsigned char b = 254;
    setSpinEntryByte(133, &b);
    XtCallCallbacks(spinEntries[133].up, XmNactivateCallback, nullptr);
    // From 254 one step leads to 255, where the up arrow closes. A further step would not fit in
    // the byte and would wrap round to 0.
    EXPECT_EQ(b, 255);
    EXPECT_FALSE(XtIsSensitive(spinEntries[133].up));
    setSpinEntryByte(133, nullptr);
}

// Goes from the simplified mode to the magic and then to the user mode, so each list is seen both
// hidden and shown. Some hide the slot itself, some the box of a spin entry, some a container
// further up; the row of entry 190 goes the other way and disappears in the magic mode alone.
TEST_F(Services, UserModesShowAndHideTheSlotLists) {
    XtPopup(modeShell, XtGrabNone);
    pump();
    setSetupInt(SK_USE_DIVISION_PROPERTY, 1);
    selectUserModeButton(-1);  // simplified
    pump();
    EXPECT_EQ(userMode, -1);
    for (int n : {10, 11, 67, 841, 856, 1069}) EXPECT_FALSE(XtIsManaged(widgetSlots[n])) << n;
    EXPECT_FALSE(XtIsManaged(XtParent(XtParent(widgetSlots[108]))));
    for (int n : {1074, 1087}) EXPECT_FALSE(XtIsManaged(widgetSlots[n]));
    EXPECT_FALSE(XtIsManaged(XtParent(spinEntries[210].text)));  // a row of the list
    EXPECT_FALSE(XtIsManaged(XtParent(XtParent(XtParent(spinEntries[134].text)))));  // a frame
    EXPECT_TRUE(XtIsManaged(XtParent(spinEntries[190].text)));
    EXPECT_FALSE(XtIsManaged(widgetSlots[753]));
    EXPECT_FALSE(XtIsSensitive(widgetSlots[753]));
    // The chosen mode is also written to the setup, where the next start can find it.
    EXPECT_EQ(setupInt(SK_PROGRAM_MODE), -1);

    selectUserModeButton(1);  // magic
    pump();
    EXPECT_EQ(userMode, 1);
    for (int n : {10, 11, 67, 841, 856, 1069}) EXPECT_TRUE(XtIsManaged(widgetSlots[n])) << n;
    EXPECT_TRUE(XtIsManaged(XtParent(XtParent(widgetSlots[108]))));
    for (int n : {1074, 1087}) EXPECT_TRUE(XtIsManaged(widgetSlots[n]));
    EXPECT_TRUE(XtIsManaged(XtParent(spinEntries[210].text)));
    EXPECT_TRUE(XtIsManaged(XtParent(XtParent(XtParent(spinEntries[134].text)))));
    EXPECT_FALSE(XtIsManaged(XtParent(spinEntries[190].text)));

    selectUserModeButton(0);  // user
    pump();
    EXPECT_EQ(userMode, 0);
    EXPECT_TRUE(XtIsManaged(widgetSlots[10]));
    for (int n : {1074, 1087}) EXPECT_FALSE(XtIsManaged(widgetSlots[n]));
    EXPECT_TRUE(XtIsManaged(XtParent(spinEntries[190].text)));
    // The server value from code changes nothing but refreshes.
    modeCB(nullptr, const_cast<char *>("2"), nullptr);
    EXPECT_EQ(userMode, 0);
    // applyUserMode with a flag does nothing outside the simplified mode.
    XtUnmanageChild(widgetSlots[10]);
    // Slot 10 was hidden by hand just before, which makes the two calls distinguishable: with 1 it
    // stays hidden in the user mode, with 0 the lists are applied and it comes back.
    applyUserMode(1);
    EXPECT_FALSE(XtIsManaged(widgetSlots[10]));
    applyUserMode(0);
    EXPECT_TRUE(XtIsManaged(widgetSlots[10]));
    XtPopdown(modeShell);
}

// ---- shortcuts ---------------------------------------------------------------
Widget weaveArea, mainText, optionMenu;
// Counts activations of any item of the option menu; which item it was is read from the menu's
// history.
int optionActivations = 0;
void optionActivated(Widget, XtPointer, XtPointer) { optionActivations++; }

// Brings the shell up and directs the keyboard to w in two stages: the X focus goes to the shell's
// window, then Motif's own focus to the widget inside it. The waits between are needed because X
// refuses the focus to a window that is not yet viewable.
void focusOn(Widget shell, Widget w) {
    XtPopup(shell, XtGrabNone);
    pump(150ms);
    // The pointer into the widget, then a click: the window gets the keyboard.
    Window child;
    int x = 0, y = 0;
    // Turns the point 5, 5 inside the widget into screen coordinates for xdotool. The widget must
    // be realized and at least that large.
    XTranslateCoordinates(XtDisplay(w), XtWindow(w), DefaultRootWindow(XtDisplay(w)), 5, 5, &x, &y, &child);
    EXPECT_EQ(qtest::run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    pump(100ms);
    XSetInputFocus(XtDisplay(shell), XtWindow(shell), RevertToParent, CurrentTime);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    pump(150ms);
}

// xdotool releases the modifiers of "ctrl+l" before the key; keydown and
// keyup hold them over the key's release.
void keys(const std::vector<std::string> &k) {
    // All words go into one xdotool run, so a chain such as keydown, key, keyup stays together.
    // keys({"key", "z"}) runs "xdotool key z".
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), k.begin(), k.end());
    EXPECT_EQ(qtest::run(argv), 0);
    // The keys arrive as X events on the program's connection and have an effect only once they
    // are dispatched here. Without the wait the checks would look too early.
    pump(250ms);
}

// The same handler is installed in both windows, and the window decides the meaning: typed into
// the weave editor keys become weave operations, typed into the main window commands or double
// weave operations.
TEST_F(Services, ShortcutsTypedIntoWindows) {
    ASSERT_TRUE(qtest::haveTool("xdotool"));
    weaveShell = XtVaCreatePopupShell("weaveWindow", topLevelShellWidgetClass, topLevel, XmNx, 700, XmNy, 500, nullptr);
    weaveArea = XtVaCreateManagedWidget("weaveArea", xmDrawingAreaWidgetClass, weaveShell, XmNwidth, 200, XmNheight,
                                        120, XmNtraversalOn, True, nullptr);
    // The slot is how the handler recognises the weave editor's window, so it has to be filled
    // before the first key is typed.
    widgetSlots[156] = weaveArea;
    XtAddEventHandler(weaveArea, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
    mainShell = XtVaCreatePopupShell("mainWindow", topLevelShellWidgetClass, topLevel, XmNx, 700, XmNy, 700, nullptr);
    Widget rc = XtCreateManagedWidget("mainRows", xmRowColumnWidgetClass, mainShell, nullptr, 0);
    mainText = XtCreateManagedWidget("notes", xmTextFieldWidgetClass, rc, nullptr, 0);
    XtAddEventHandler(mainText, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
    Widget pulldown = XmCreatePulldownMenu(rc, const_cast<char *>("menu400"), nullptr, 0);
    // Ten items, so that each digit key can stand for one. Their activation is counted to see that
    // the shortcut does more than change the shown choice.
    for (int i = 0; i < 10; i++) {
        Widget b = XtCreateManagedWidget(("item" + std::to_string(i)).c_str(), xmPushButtonWidgetClass, pulldown,
                                         nullptr, 0);
        XtAddCallback(b, XmNactivateCallback, optionActivated, nullptr);
    }
    Arg a[1];
    // An option menu takes its pulldown when it is created, so the pulldown has to exist before
    // this point.
    XtSetArg(a[0], XmNsubMenuId, pulldown);
    optionMenu = XmCreateOptionMenu(rc, const_cast<char *>("option400"), a, 1);
    XtManageChild(optionMenu);
    widgetSlots[400] = optionMenu;

    // The weave editor window.
    focusOn(weaveShell, weaveArea);
    calls.clear();
    // In the order of the wanted list: f, x, space and Delete give the weave operations 1, 3, 0
    // and 2, Ctrl with l gives 37, and the digits 3 and 0 set those basic weaves. The order of the
    // entries is checked as well.
    keys({"key", "--delay", "30", "f", "x", "space", "Delete", "keydown", "ctrl", "key", "l", "keyup", "ctrl", "key",
          "3", "0"});
    std::vector<std::string> want = {"weave:1", "weave:3", "weave:0", "weave:2", "weave:37", "basicWeave:3",
                                     "basicWeave:0"};
    EXPECT_EQ(calls, want);
    // Keys act on release only: a press alone does nothing.
    calls.clear();
    EXPECT_EQ(qtest::run({"xdotool", "keydown", "f"}), 0);
    pump(200ms);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(qtest::run({"xdotool", "keyup", "f"}), 0);
    pump(200ms);
    EXPECT_EQ(calls, std::vector<std::string>{"weave:1"});

    // The main window: commands, the option menu of slot 400.
    focusOn(mainShell, mainText);
    calls.clear();
    // Shift is held around the 4, which makes it command 141 and not a digit; q is command 247 and
    // y the double weave operation 13.
    keys({"key", "--delay", "30", "q", "keydown", "shift", "key", "4", "keyup", "shift", "key", "y"});
    want = {"command:247", "command:141", "double:13"};
    EXPECT_EQ(calls, want);
    optionActivations = 0;
    // The digit 0 stands for the tenth item, item9. The menu's history shows the choice, and the
    // counter that the item was activated exactly once.
    keys({"key", "ctrl+alt+0"});
    Widget current = nullptr;
    XtVaGetValues(optionMenu, XmNmenuHistory, &current, nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(XtName(current), "item9");
    EXPECT_EQ(optionActivations, 1);
    // F2 raises the weave editor's window.
    XtPopdown(weaveShell);
    pump();
    keys({"key", "F2"});
    // IsViewable requires that the window and all its ancestors are mapped, so it tells a raised
    // window from one that merely exists.
    XWindowAttributes wa;
    XGetWindowAttributes(XtDisplay(weaveShell), XtWindow(weaveShell), &wa);
    EXPECT_EQ(wa.map_state, IsViewable);
    // F8 manages the row of slot 195 and raises its window.
    Widget keptSlot195 = widgetSlots[195];
    // Created unmanaged, so that finding it managed afterwards can only come from the key. It lies
    // in the weave area, whose shell is the window expected to come up.
    Widget row195 = XtVaCreateWidget("reachedRow", xmLabelWidgetClass, weaveArea, nullptr);
    widgetSlots[195] = row195;
    XtPopdown(weaveShell);
    pump();
    focusOn(mainShell, mainText);
    keys({"key", "F8"});
    EXPECT_TRUE(XtIsManaged(row195));
    XGetWindowAttributes(XtDisplay(weaveShell), XtWindow(weaveShell), &wa);
    EXPECT_EQ(wa.map_state, IsViewable);
    // The slot gets its old pointer back before the row is destroyed, so that at no time does it
    // point at a widget that is gone.
    widgetSlots[195] = keptSlot195;
    XtDestroyWidget(row195);

    // z deletes picks by colour; with the colour letters shown in the weave
    // view it also brings up the window of the deleting row (slot 700).
    Widget deleteShell = XtVaCreatePopupShell("threadColoursWindow", topLevelShellWidgetClass, topLevel, XmNx, 300,
                                              XmNy, 300, nullptr);
    Widget deleteRow = XtVaCreateWidget("deleteByColour", xmRowColumnWidgetClass, deleteShell, nullptr);
    XtCreateManagedWidget("deleteColours", xmTextFieldWidgetClass, deleteRow, nullptr, 0);
    Widget keptSlot700 = widgetSlots[700];
    widgetSlots[700] = deleteRow;
    const int keptLetters = setupInt(SK_WEAVE_YARN_LETTERS);
    // Without letters comes first. The second round brings the window up and manages the row, and
    // both would still be there for the check that nothing appeared.
    for (int letters : {0, 1}) {
        SCOPED_TRACE(letters);
        setSetupInt(SK_WEAVE_YARN_LETTERS, letters);
        focusOn(weaveShell, weaveArea);
        calls.clear();
        keys({"key", "z"});
        EXPECT_EQ(calls, std::vector<std::string>{"weave:181"});
        // An unrealized shell has no window yet, and asking for the attributes of window 0 would
        // be an X error. The conditions are evaluated in this order for that reason.
        const bool viewable = XtIsRealized(deleteShell) &&
                              XGetWindowAttributes(XtDisplay(deleteShell), XtWindow(deleteShell), &wa) &&
                              wa.map_state == IsViewable;
        EXPECT_EQ(viewable, letters == 1);
        EXPECT_EQ(XtIsManaged(deleteRow), letters == 1);
    }
    setSetupInt(SK_WEAVE_YARN_LETTERS, keptLetters);
    widgetSlots[700] = keptSlot700;
    XtDestroyWidget(deleteShell);
    pump();
    // Leaves a picture of the screen for a look by eye. Its result is not checked, so a missing
    // tool does not fail the test.
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/quillo_services_shortcuts.png"});
}

// The main window as the resource file builds it, in small: the main
// window (slot 39) holding the fabric view (slot 38, with the shortcuts),
// the zoom field (slot 246) and the radio box of the view modes (slot 165 its
// first toggle). The slots are given back at the end.
struct SmallMainWindow {
    // The widgets belong to the shell, and kept holds the four slot pointers that the destructor
    // puts back. An object is not to be copied: each copy's destructor would destroy the same
    // shell again.
    Widget shell, view, zoomField, modes[3];
    Widget kept[4];
    static constexpr int kSlots[4] = {38, 39, 165, 246};
    SmallMainWindow() {
        for (int i = 0; i < 4; ++i) kept[i] = widgetSlots[kSlots[i]];
        shell = XtVaCreatePopupShell("fabricWindow", topLevelShellWidgetClass, topLevel, XmNx, 700, XmNy, 300, nullptr);
        Widget main = XmCreateMainWindow(shell, const_cast<char *>("main"), nullptr, 0);
        XtManageChild(main);
        Widget rows = XtCreateManagedWidget("work", xmRowColumnWidgetClass, main, nullptr, 0);
        view = XtVaCreateManagedWidget("fabricView", xmDrawingAreaWidgetClass, rows, XmNwidth, 200, XmNheight, 120,
                                       XmNtraversalOn, True, nullptr);
        zoomField = XtCreateManagedWidget("realViewZoom", xmTextFieldWidgetClass, rows, nullptr, 0);
        Widget radio = XmCreateRadioBox(rows, const_cast<char *>("viewModes"), nullptr, 0);
        XtManageChild(radio);
        for (int i = 0; i < 3; ++i)
            modes[i] = XtCreateManagedWidget(("mode" + std::to_string(i)).c_str(), xmToggleButtonWidgetClass, radio,
                                             nullptr, 0);
        widgetSlots[38] = view;
        widgetSlots[39] = main;
        // Only the first toggle has a slot. The program has to reach the other two from it, so all
        // three must stay in the same radio box in this order.
        widgetSlots[165] = modes[0];
        widgetSlots[246] = zoomField;
        XtAddEventHandler(view, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
        // The keyboard is on the view when the constructor ends, so a test can type at once. It
        // comes last because the handler and the slots must be in place before the click.
        focusOn(shell, view);
    }
    ~SmallMainWindow() {
        // Slots first, shell second: once the shell is destroyed the four widgets are gone, and no
        // slot may still name them.
        for (int i = 0; i < 4; ++i) widgetSlots[kSlots[i]] = kept[i];
        XtDestroyWidget(shell);
        pump();
    }
};

// Shift+C with the keyboard on the fabric view, in the main window, chooses
// the view mode by the coloured-weave flag (2 with it, 0 without); in the
// weave editor's window it is weave operation 38.
TEST_F(Services, CapitalCInTheMainWindowChoosesTheViewMode) {
    // The flag is program state shared with other tests, so its value is kept and put back at the
    // end. The small main window lives in a block of its own and is gone before the editor window
    // opens.
    ASSERT_TRUE(qtest::haveTool("xdotool"));
    const int keptFlag = colouredWeaveFlag;
    {
        SmallMainWindow m;
        const struct {
            int flag, mode;
        } cases[] = {{1, 2}, {0, 0}};
        for (const auto &c : cases) {
            colouredWeaveFlag = c.flag;
            // All toggles are switched off without notifying their callbacks, the last False. The
            // one found on afterwards was therefore set by the key.
            for (Widget t : m.modes) XmToggleButtonSetState(t, False, False);
            calls.clear();
            keys({"keydown", "shift", "key", "c", "keyup", "shift"});
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(XmToggleButtonGetState(m.modes[i]) != 0, i == c.mode) << "flag " << c.flag << " toggle " << i;
            // Nothing may be recorded, which shows that the key did not also run weave operation
            // 38 here. The text behind << is evaluated only when the check fails, so calls[0] is
            // not read from an empty list.
            EXPECT_TRUE(calls.empty()) << calls[0];
        }
    }
    Widget shell = XtVaCreatePopupShell("editorWindow", topLevelShellWidgetClass, topLevel, XmNx, 700, XmNy, 500,
                                        nullptr);
    Widget area = XtVaCreateManagedWidget("editorArea", xmDrawingAreaWidgetClass, shell, XmNwidth, 200, XmNheight,
                                          120, XmNtraversalOn, True, nullptr);
    Widget kept = widgetSlots[156];
    widgetSlots[156] = area;
    XtAddEventHandler(area, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
    focusOn(shell, area);
    calls.clear();
    keys({"keydown", "shift", "key", "c", "keyup", "shift"});
    EXPECT_EQ(calls, std::vector<std::string>{"weave:38"});
    widgetSlots[156] = kept;
    XtDestroyWidget(shell);
    colouredWeaveFlag = keptFlag;
    pump();
}

// In the real view (the fabric view shows the simulated cloth), whatever
// part of the fabric it shows: '+' and '-' typed on the view zoom in
// thousandths through the zoom field (a quarter more, a fifth less), which
// the view takes as its Enter does, and at 50 and 20000 the bell rings and
// the zoom stays; Ctrl with a digit d sets d x 100; the digit 1 below 1000
// goes back to 1000.
TEST_F(Services, ZoomKeysOnTheRealViewSetItsZoomInThousandths) {
    // The zoom, the extent mode and the switch to the real view are program globals, kept here and
    // put back at the end. The window is made before the real view is switched on.
    ASSERT_TRUE(qtest::haveTool("xdotool"));
    const int keptShown = simulationShown, keptMode = viewExtentMode, keptZoom = viewZoomThousandths;
    SmallMainWindow m;
    simulationShown = 1;
    using Keys = std::vector<std::string>;
    const Keys plus{"key", "plus"}, minus{"key", "minus"};
    // Worked values: 1000 x 5/4 = 1250, 1000 x 4/5 = 800, and 734 x 4/5 = 587.2, shown as 587.
    // From 19000 a quarter more would be 23750, which is cut to 20000 without a bell; the bell
    // comes only when the zoom already stands at the limit and cannot change.
    const struct {
        int extent, start;
        Keys typed;
        int zoom, bell;
    } cases[] = {{0, 1000, plus, 1250, 0},
                 {1, 1000, plus, 1250, 0},
                 {0, 1000, minus, 800, 0},
                 {1, 734, minus, 587, 0},
                 {0, 19000, plus, 20000, 0},
                 {0, 20000, plus, 20000, 1},
                 {1, 50, minus, 50, 1},
                 {0, 1000, {"keydown", "ctrl", "key", "3", "keyup", "ctrl"}, 300, 0},
                 {0, 500, {"key", "1"}, 1000, 0}};
    for (const auto &c : cases) {
        viewExtentMode = c.extent;
        viewZoomThousandths = c.start;
        setText(m.zoomField, std::to_string(c.start));
        // Empties the bell queue, so the count after the key belongs to this case alone.
        bells();
        keys(c.typed);
        // The second word names the key in the failure text, "plus" or "ctrl" for example, so each
        // chain needs at least two words.
        const std::string what = std::to_string(c.extent) + " " + std::to_string(c.start) + " " + c.typed[1];
        EXPECT_EQ(text(m.zoomField), std::to_string(c.zoom)) << what;
        EXPECT_EQ(viewZoomThousandths, c.zoom) << what;
        EXPECT_EQ(bells(), c.bell) << what;
    }
    simulationShown = keptShown;
    viewExtentMode = keptMode;
    viewZoomThousandths = keptZoom;
}

// A digit typed on the weft blanket makes the selected reference weave (the
// title reference when entry 81 is chosen) a basic weave and redraws the
// references; with a fabric entry chosen it changes nothing.
WeaveEntry blanketRefs[2];
// The counter and the two references stand at namespace scope because the lambdas that use them
// capture nothing.
int referenceRedraws = 0;
TEST_F(Services, DigitsOnTheBlanketMakeItsReferenceWeaveABasicWeave) {
    ASSERT_TRUE(qtest::haveTool("xdotool"));
    Widget shell = XtVaCreatePopupShell("blanketWindow", topLevelShellWidgetClass, topLevel, XmNx, 700, XmNy, 500,
                                        nullptr);
    Widget area = XtVaCreateManagedWidget("blanketArea", xmDrawingAreaWidgetClass, shell, XmNwidth, 200, XmNheight,
                                          120, XmNtraversalOn, True, nullptr);
    Widget kept = widgetSlots[941];
    widgetSlots[941] = area;
    XtAddEventHandler(area, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
    const int keptSelection = weftBlanket.selection;
    auto keptReference = blanketReferenceWeave;
    auto keptRedraw = drawBlanketReferences;
    // Stands in for the program's lookup: index 1 for entry 81, index 0 for all others. An entry
    // such as 79 would thus still get a reference if the handler asked, and it stays unchanged
    // only when the handler looks at the selection first.
    blanketReferenceWeave = [] { return &blanketRefs[weftBlanket.selection == 81 ? 1 : 0]; };
    drawBlanketReferences = [] { referenceRedraws++; };
    focusOn(shell, area);
    const struct {
        int selection;
        const char *key;
        int changed;  // the reference made, or -1
        int type;
    } cases[] = {{80, "3", 0, 3}, {81, "0", 1, 0}, {81, "7", 1, 7}, {79, "5", -1, 0}};
    for (const auto &c : cases) {
        // Both references start as basic weave 9, a type that none of the cases types, so each
        // change can be told from an untouched reference.
        for (WeaveEntry &e : blanketRefs) makeBasicWeaveEntry(&e, 9);
        weftBlanket.selection = c.selection;
        referenceRedraws = 0;
        calls.clear();
        keys({"key", c.key});
        WeaveEntry want;
        makeBasicWeaveEntry(&want, c.type);
        WeaveEntry untouched;
        makeBasicWeaveEntry(&untouched, 9);
        for (int k = 0; k < 2; k++)
            EXPECT_EQ(equalWeaveEntries(&blanketRefs[k], k == c.changed ? &want : &untouched, 0), 1)
                << c.selection << " " << c.key << " reference " << k;
        // One redraw where a reference was made and none otherwise. The empty call list below also
        // shows that the digit did not reach the weave editor's setBasicWeave.
        EXPECT_EQ(referenceRedraws, c.changed >= 0 ? 1 : 0) << c.selection << " " << c.key;
        EXPECT_TRUE(calls.empty()) << c.selection << " " << c.key << " " << (calls.empty() ? "" : calls[0]);
    }
    // Selection, hooks and slot get their old values back before the shell goes, so no later key
    // or redraw ends in this test's lambdas or widgets.
    weftBlanket.selection = keptSelection;
    blanketReferenceWeave = keptReference;
    drawBlanketReferences = keptRedraw;
    widgetSlots[941] = kept;
    XtDestroyWidget(shell);
    pump();
}

// A digit typed on the loom weaves makes the current entry a basic weave; a
// selvedge weave (entry 0 or 5) gets the straight threading over its 3000
// ends, and the loom weaves are drawn again.
int loomWeaveRedraws = 0;
TEST_F(Services, DigitsOnTheLoomWeavesThreadASelvedgeStraight) {
    ASSERT_TRUE(qtest::haveTool("xdotool"));
    Widget shell = XtVaCreatePopupShell("loomWeavesWindow", topLevelShellWidgetClass, topLevel, XmNx, 700, XmNy, 500,
                                        nullptr);
    Widget area = XtVaCreateManagedWidget("loomWeavesArea", xmDrawingAreaWidgetClass, shell, XmNwidth, 200,
                                          XmNheight, 120, XmNtraversalOn, True, nullptr);
    Widget kept = widgetSlots[kSlotLoomWeaves];
    widgetSlots[kSlotLoomWeaves] = area;
    XtAddEventHandler(area, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
    const int keptCurrent = weaveRefresh.currentLoomWeave;
    auto keptRedraw = colourWeaveUi.redrawLoomWeaves;
    colourWeaveUi.redrawLoomWeaves = [] { loomWeaveRedraws++; };
    focusOn(shell, area);
    // Entry 0 belongs to threading 0 and entry 5 to threading 1; entry 2 is no selvedge, and both
    // threadings must stay as they are. The 0 at the end tries a second weave on an entry used
    // before.
    const struct {
        int entry;
        const char *key;
        int type;
        int threading;  // the selvedge threading that follows, or -1
    } cases[] = {{0, "3", 3, 0}, {5, "9", 9, 1}, {2, "7", 7, -1}, {0, "0", 0, 0}};
    for (const auto &c : cases) {
        weaveRefresh.currentLoomWeave = c.entry;
        // Both threadings are cleared, so a row that the key does not touch reads as 0 at all the
        // places looked at.
        for (auto &t : selvedgeThreading) std::fill(std::begin(t), std::end(t), 0);
        loomWeaveRedraws = 0;
        calls.clear();
        keys({"key", c.key});
        WeaveEntry want;
        makeBasicWeaveEntry(&want, c.type);
        EXPECT_EQ(equalWeaveEntries(&loomWeaves[c.entry], &want, 0), 1) << c.entry;
        // The expected threading is end number modulo weave width, so the width has to be positive
        // before it is used as a divisor.
        const int width = want.matrix.width;
        ASSERT_GT(width, 0);
        // Four ends are enough to see the pattern: the first two, one just past the first repeat,
        // which must start over as width + 1 modulo width, and the very last, which shows that the
        // threading reaches the end of the selvedge.
        for (int k = 0; k < 2; k++)
            for (int i : {0, 1, width + 1, kSelvedgeEnds - 1})
                EXPECT_EQ(selvedgeThreading[k][i], k == c.threading ? i % width : 0) << c.entry << " " << k << " " << i;
        EXPECT_EQ(loomWeaveRedraws, 1) << c.entry;
        // Releases what the key put into the entry, so the next case, which may use the same
        // entry, starts from an empty one.
        freeWeaveEntry(&loomWeaves[c.entry]);
    }
    weaveRefresh.currentLoomWeave = keptCurrent;
    colourWeaveUi.redrawLoomWeaves = keptRedraw;
    widgetSlots[kSlotLoomWeaves] = kept;
    XtDestroyWidget(shell);
    pump();
}

}  // namespace

// ---- settings callbacks ----------------------------------------------------------
namespace {

// One window shared by the tests that follow, built by the first that asks for it. Widgets made by
// one test stay in it for the others.
Widget settingsShell, settingsRows;

// Depends on settingsRows, which is null until settingsWindow() has run; each test calls that
// first.
Widget field(int n) { return makeSlot(n, settingsRows, xmTextFieldWidgetClass); }

// Builds the window on the first call and returns the same rows afterwards, so a test can be run
// alone or in the suite. The shell is not realized here: its widgets have no windows, which is
// enough for reading texts and states.
Widget settingsWindow() {
    if (!settingsShell) {
        settingsShell = XtVaCreatePopupShell("settings", topLevelShellWidgetClass, topLevel, nullptr);
        settingsRows = XtCreateManagedWidget("settingsRows", xmRowColumnWidgetClass, settingsShell, nullptr, 0);
    }
    return settingsRows;
}

// Changed settings are first only shown and then restored. The order proves the difference between
// the two calls: after "0" the fields have the changed values, after "1" fields and setup hold the
// defaults.
TEST_F(Services, ResetToDefaultsShowsAndRestoresTheSettings) {
    settingsWindow();
    for (int n : {311, 312, 813, 532, 303, 302, 968}) field(n);
    // A drop-down and not a text field. Its text is read through XmDropDownGetText, which returns
    // the inner text field.
    Widget fonts = makeSlot(496, settingsRows, xmDropDownWidgetClass);
    for (int n : {309, 310}) makeSlot(n, settingsRows, xmToggleButtonWidgetClass);
    setSetupStr(SK_PRINT_COMMAND, "my printer");
    setSetupStr(SK_VECTOR_PREVIEW_COMMAND, "my converter");
    setSetupInt(SK_FONT_SMALL_PT, 20);
    setupValues[SK_XFT_STATUS].i[1] = 1;  // italic on
    setupValues[SK_XFT_STATUS].i[2] = 0;  // bold off
    resetToDefaultsCB(topLevel, const_cast<char *>("0"), nullptr);  // show only
    EXPECT_EQ(text(widgetSlots[312]), "my printer");
    EXPECT_EQ(text(widgetSlots[968]), "my converter");
    EXPECT_EQ(text(spinEntries[166].text), "20");
    EXPECT_TRUE(XmToggleButtonGetState(widgetSlots[309]));
    EXPECT_FALSE(XmToggleButtonGetState(widgetSlots[310]));
    resetToDefaultsCB(topLevel, const_cast<char *>("1"), nullptr);
    EXPECT_EQ(text(widgetSlots[312]), "/usr/bin/lpr -o raw -Plp -#%d ");
    EXPECT_STREQ(setupStr(SK_PRINT_COMMAND), "/usr/bin/lpr -o raw -Plp -#%d ");
    EXPECT_EQ(text(widgetSlots[813]),
              "`udevadm info --query=all -n /dev/disk/by-id/*usb* | grep -o \"/dev/sd.\"`");
    EXPECT_EQ(text(widgetSlots[532]), "/usr/bin/dosemu -E\"d:|DaVoDozE %s\" -input 'aexitemu\\r'");
    EXPECT_EQ(text(widgetSlots[311]), "12,10,18,16,14,10,10,10");
    EXPECT_EQ(text(widgetSlots[302]), "(R)");
    // The vector preview gets the command a new setup starts with.
    EXPECT_EQ(text(widgetSlots[968]), "/bin/sh ../common/vector-preview.sh -background white -alpha remove");
    // Compared with the table of setup keys itself, so the restored command and the one a new
    // setup starts with cannot drift apart.
    EXPECT_STREQ(setupStr(SK_VECTOR_PREVIEW_COMMAND), kSetupKeys[SK_VECTOR_PREVIEW_COMMAND].s);
    EXPECT_EQ(text(XmDropDownGetText(fonts)), "Sans");
    EXPECT_EQ(text(widgetSlots[303]), kPrintWwwText);
    // Entry 166 showed 20 after the first call and is back at 10; the check of the setting at the
    // end shows that the value was stored as well as displayed.
    EXPECT_EQ(text(spinEntries[166].text), "10");
    EXPECT_EQ(text(spinEntries[165].text), "14");
    EXPECT_EQ(setupInt(SK_FONT_SMALL_PT), 10);
}

// Switching the language may reread texts and relabel widgets, but it is no change of the fabric:
// the modified flag has to stay 0 when it was 0 and 1 when it was 1. Both directions are tried.
TEST_F(Services, LanguageSwitchKeepsTheFabricState) {
    settingsWindow();
    // A second language whose texts differ from the English ones in the
    // user-mode button's two texts.
    qtest::TempDir common;
    const std::vector<uint8_t> eng = qtest::readFile(qtest::sourceDir() + "/common/weave.eng.txt");
    std::string other(eng.begin(), eng.end());
    for (const char *from : {"\n#63\nDensity\n", "\n#922\nUser mode\n"}) {
        const size_t at = other.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        // The match begins at the line break before the number. The next break found ends the
        // "#63" line, and the mark goes right behind it, so "Density" becomes "Z-Density". The
        // number lines stay intact, which keeps the file readable.
        other.insert(other.find('\n', at + 1) + 1, "Z-");
    }
    // The English file is needed in the temporary directory too, because the switch back reads it
    // from commonDir like the other one.
    qtest::writeFile(common.file("weave.eng.txt"), eng);
    qtest::writeFile(common.file("weave.cht.txt"), other);
    commonDir = common.path();
    Widget radio = XmCreateRadioBox(settingsRows, const_cast<char *>("languages"), nullptr, 0);
    XtManageChild(radio);
    // The callbacks get no client data, so the language has to be found from the toggle itself.
    // That makes the widget names part of the test.
    Widget english = XtVaCreateManagedWidget("English", xmToggleButtonWidgetClass, radio, nullptr);
    Widget chinese = XtVaCreateManagedWidget("Chinese (traditional)", xmToggleButtonWidgetClass, radio, nullptr);
    fabricModified = 0;
    setLanguageCB(chinese, nullptr, nullptr);
    EXPECT_STREQ(setupStr(SK_MESSAGES_FILE), "cht.txt");
    EXPECT_EQ(fabricModified, 0);
    // The user-mode button's label, which code sets, follows the language;
    // it names the box it opens in every mode.
    const int modeText = 922;
    // Makes sure that the second file was really read; otherwise the label check below would hold
    // with the English text as well.
    EXPECT_EQ(std::string(message(modeText)).substr(0, 2), "Z-");
    EXPECT_EQ(labelText(widgetSlots[840]), std::string(message(modeText)) + "...");
    // Called with "1" it sets a toggle according to the language now in use, which is why it
    // follows each switch for the toggle concerned.
    initButtonCB(chinese, const_cast<char *>("1"), nullptr);
    EXPECT_TRUE(XmToggleButtonGetState(chinese));
    fabricModified = 1;
    setLanguageCB(english, nullptr, nullptr);
    EXPECT_STREQ(setupStr(SK_MESSAGES_FILE), "eng.txt");
    EXPECT_EQ(fabricModified, 1);
    initButtonCB(english, const_cast<char *>("1"), nullptr);
    EXPECT_TRUE(XmToggleButtonGetState(english));
    EXPECT_FALSE(XmToggleButtonGetState(chinese));
    EXPECT_STREQ(message(185), "Red");  // the English file was read again
    EXPECT_EQ(labelText(widgetSlots[840]), std::string(message(modeText)) + "...");
    fabricModified = 0;
    // The later tests are to find the program's own message files again, not those of the
    // temporary directory.
    commonDir = qtest::sourceDir() + "/common";
}

// Covers three small groups of controls. Slots 199, 200 and 588 belong to the preference for the
// reed width and 201, 202 and 589 to the other choice; a change shows one group and hides the
// other.
TEST_F(Services, ReedPreferenceRadioGroupsAndReportControls) {
    settingsWindow();
    for (int n : {199, 200, 588, 201, 202, 589, 340, 343, 374}) makeSlot(n, settingsRows);
    setReedDentsCB(topLevel, const_cast<char *>("1"), nullptr);
    EXPECT_EQ(setupInt(SK_PREFER_REED_WIDTH), 1);
    EXPECT_TRUE(XtIsManaged(widgetSlots[199]));
    EXPECT_FALSE(XtIsManaged(widgetSlots[201]));
    setReedDentsCB(topLevel, const_cast<char *>("0"), nullptr);
    EXPECT_FALSE(XtIsManaged(widgetSlots[588]));
    EXPECT_TRUE(XtIsManaged(widgetSlots[589]));

    Widget t[3];
    for (int i = 0; i < 3; i++) {
        t[i] = XtCreateManagedWidget(("filCoupe" + std::to_string(i)).c_str(), xmToggleButtonWidgetClass,
                                     settingsRows, nullptr, 0);
        // With "0" the callback only gets to know the toggle. All three have to be introduced
        // before a number without a widget can find its button.
        setFilCoupeTypeCB(t[i], const_cast<char *>("0"), nullptr);
    }
    setFilCoupeTypeCB(nullptr, const_cast<char *>("2"), nullptr);  // from code: button 2 on
    EXPECT_FALSE(XmToggleButtonGetState(t[0]));
    // Buttons count from 1, so "2" is t[1], and the first one must be off.
    EXPECT_TRUE(XmToggleButtonGetState(t[1]));
    floatTablesRebuild = 0;
    // A real press comes with the widget. It stores the type and asks for the float tables to be
    // built again, which the flag shows.
    setFilCoupeTypeCB(t[2], const_cast<char *>("3"), nullptr);  // a press
    EXPECT_EQ(filCoupeType, 3);
    EXPECT_EQ(floatTablesRebuild, 1);
    filCoupeOn = 0;
    // With "10" and no widget the toggles are brought in line with filCoupeOn; as that is 0, they
    // become insensitive.
    setFilCoupeTypeCB(nullptr, const_cast<char *>("10"), nullptr);
    EXPECT_FALSE(XtIsSensitive(t[0]));

    // The warp report alone shows slot 340. Slot 374 needs the vertical form in addition, which
    // the second round switches on, and slot 343 stays hidden while the weft report is off.
    setSetupInt(SK_SAVE_HTML_WARP, 1);
    setSetupInt(SK_VERTICAL_HTML_WARP, 0);
    setSetupInt(SK_SAVE_HTML_WEFT, 0);
    updateHtmlReportControls();
    EXPECT_TRUE(XtIsManaged(widgetSlots[340]));
    EXPECT_FALSE(XtIsManaged(widgetSlots[343]));
    EXPECT_FALSE(XtIsManaged(widgetSlots[374]));
    setSetupInt(SK_VERTICAL_HTML_WARP, 1);
    updateHtmlReportControls();
    EXPECT_TRUE(XtIsManaged(widgetSlots[374]));
}

// The fil-coupé label names the cut length; a length typed into its entry
// (105, range 4..999) shows there at once, the label usable only while the
// fil-coupé simulation is on.
TEST_F(Services, FilCoupeLabelNamesTheCutLength) {
    settingsWindow();
    Widget label = makeSlot(580, settingsRows);
    Widget toggle = makeSlot(249, settingsRows, xmToggleButtonWidgetClass);
    const int lengthBefore = fabricProperties.coupeLengthSim;
    // Bound to the fabric's own property, which outlives the test, so the entry may keep the
    // address.
    setSpinEntryInt(105, &fabricProperties.coupeLengthSim);
    const struct {
        int on;
        const char *typed;
        int length;
    } cases[] = {{1, "37", 37}, {0, "120", 120}, {1, "1000", 999}};
    // The third case types 1000, which is above the range and is cut to 999. The label must show
    // the stored length and not the typed text. The middle case has the simulation off: the length
    // is still taken, but the label is insensitive and the toggle off.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        filCoupeOn = c.on;
        setText(spinEntries[105].text, c.typed);
        XtCallCallbacks(spinEntries[105].text, XmNactivateCallback, nullptr);
        EXPECT_EQ(fabricProperties.coupeLengthSim, c.length);
        EXPECT_EQ(labelText(label), "\n" + std::string(message(457)) + ": " + std::to_string(c.length));
        EXPECT_EQ(bool(XtIsSensitive(label)), c.on != 0);
        EXPECT_EQ(bool(XmToggleButtonGetState(toggle)), c.on != 0);
    }
    EXPECT_STREQ(message(457), "Cut length");
    filCoupeOn = 0;
    fabricProperties.coupeLengthSim = lengthBefore;
    // Both slots are emptied, so later activations of the entry find no label or toggle from this
    // test.
    widgetSlots[580] = widgetSlots[249] = nullptr;
}

TEST_F(Services, FixedWidgetSizesFollowTheInterfaceZoom) {
    settingsWindow();
    Widget cell = makeSlot(935, settingsRows, xmDrawingAreaWidgetClass);
    Widget pane = makeSlot(283, settingsRows, xmDrawingAreaWidgetClass);
    setSetupInt(SK_INTERFACE_ZOOM, 150);
    scaleFixedWidgetSizes();
    // The variables are of type Dimension, since XtVaGetValues writes exactly the size of the
    // width and height resources.
    Dimension w = 0, h = 0;
    XtVaGetValues(cell, XmNwidth, &w, XmNheight, &h, nullptr);
    EXPECT_EQ(w, 197);
    EXPECT_EQ(h, 197);
    XtVaGetValues(pane, XmNheight, &h, nullptr);
    EXPECT_EQ(h, 75);
    // The zoom is a shared setting; back at 100, it leaves the sizes of later tests alone.
    setSetupInt(SK_INTERFACE_ZOOM, 100);
}

// Nine levels in two sets are filled with plain widgets, since the functions under test reach
// their rows through these arrays and not through slots.
TEST_F(Services, VariableLevelRowsAndLoomSpeedValues) {
    settingsWindow();
    for (int k = 0; k < 9; k++) {
        for (int set = 0; set < 2; set++) {
            levelLabels[kLevelWeftDensity][set][k] =
                XtCreateManagedWidget("levelLabel", xmLabelWidgetClass, settingsRows, nullptr, 0);
            levelValues[kLevelWeftDensity][set][k] =
                XtCreateManagedWidget("levelValue", xmTextFieldWidgetClass, settingsRows, nullptr, 0);
        }
        levelValues[kLevelLoomSpeed][0][k] =
            XtCreateManagedWidget("speedValue", xmTextFieldWidgetClass, settingsRows, nullptr, 0);
    }
    for (int n : {210, 656, 828}) makeSlot(n, settingsRows);
    patternKindEnabled[3] = 1;
    // Every second level gets a thread, so exactly the rows 0, 2, 4, 6 and 8 have to appear, in
    // both sets.
    for (int k = 0; k < 9; k++) patternRecords[3].colorThreadCounts[k] = k % 2 == 0;
    showVariableWeftDensityRows();
    for (int k = 0; k < 9; k++) {
        EXPECT_EQ(bool(XtIsManaged(levelValues[kLevelWeftDensity][0][k])), k % 2 == 0) << k;
        EXPECT_EQ(bool(XtIsManaged(levelLabels[kLevelWeftDensity][1][k])), k % 2 == 0) << k;
    }
    EXPECT_FALSE(XtIsSensitive(widgetSlots[656]));  // variable weft density is on
    EXPECT_TRUE(XtIsSensitive(widgetSlots[828]));
    patternKindEnabled[3] = 0;
    // Row 0 still has its thread count, but with the pattern kind switched off it must disappear,
    // and slot 656 opens again.
    showVariableWeftDensityRows();
    EXPECT_FALSE(XtIsManaged(levelValues[kLevelWeftDensity][0][0]));
    EXPECT_TRUE(XtIsSensitive(widgetSlots[656]));
    // Loom speeds: shown clamped, read back clamped.
    varLoomSpeedValues[0] = 7000;
    showLoomSpeedValues();
    EXPECT_EQ(text(levelValues[kLevelLoomSpeed][0][0]), "5000");
    setText(levelValues[kLevelLoomSpeed][0][1], "0");
    // All fields are read back, not just the changed one. The "0" becomes 1, and the first value,
    // 7000 in the variable but shown as 5000, is now 5000 in the variable too. The range is thus
    // 1..5000.
    readLoomSpeedValues();
    EXPECT_EQ(varLoomSpeedValues[1], 1);
    EXPECT_EQ(varLoomSpeedValues[0], 5000);
}

// The busy cursor's end, as the program's hook sees it.
int busyOverCalls = 0;

// The counterpart of labelText for message boxes, whose text is in XmNmessageString.
std::string messageText(Widget box) {
    XmString s = nullptr;
    XtVaGetValues(box, XmNmessageString, &s, nullptr);
    return s ? xmStringToText(s, 1) : "";
}

}  // namespace
// These stand outside the unnamed namespace because the program's services call
// floppyEmulatorSlotRange by name, and a function inside it could not be linked from another file.
// The test sets the two numbers to choose the slots.
int floppyFirst = 0, floppyLast = 0;
void floppyEmulatorSlotRange(int *first, int *last) {
    *first = floppyFirst;
    *last = floppyLast;
}
namespace {

// Writes a made-up disk image to an ordinary file in place of the device. Slot n starts at n x
// 1536 KiB, so with slots 1 and 2 the image has to be found at 1536 KiB and at 3072 KiB.
TEST_F(Services, FloppyEmulatorSlotsGetTheImage) {
    qtest::TempDir dir;
    commonDir = dir.path();
    std::vector<uint8_t> image(1440 * 1024);
    // A sequence that runs through all 256 byte values before it repeats, so shifted or missing
    // parts show up in the comparison, as they would not with an image of zeros.
    for (size_t i = 0; i < image.size(); i++) image[i] = uint8_t(i * 7 + 3);
    ASSERT_TRUE(qtest::writeFile(dir.file("imagefile.dos"), image));
    std::string device = dir.file("emulator device");  // a name with a blank
    ASSERT_TRUE(qtest::writeFile(device, std::string()));
    // The name is stored in quotes because it contains a blank. The file must be opened under the
    // name without them, since it is read back that way below.
    setSetupStr(SK_FLOPPY_EMULATOR_DEVICE, ("\"" + device + "\"").c_str());
    Widget info = XmCreateInformationDialog(topLevel, const_cast<char *>("informationDialog"), nullptr, 0);
    Widget error = XmCreateErrorDialog(topLevel, const_cast<char *>("errorDialog2"), nullptr, 0);
    widgetSlots[kSlotInformationDialog] = info;
    widgetSlots[kSlotErrorDialog] = error;
    floppyFirst = 1;
    floppyLast = 2;
    // Command 219 leaves the busy cursor on; the end takes it off as every
    // busy spell ends, the pointer's own cursor put back.
    const MotifLayerHooks hooksBefore = motifLayerHooks();
    // A copy of the present hooks with two of them replaced, so everything else in the layer goes
    // on working as before.
    MotifLayerHooks hooks = hooksBefore;
    hooks.busyWindow = [] { return topLevel; };
    hooks.busyOver = [](Widget) { busyOverCalls++; };
    setMotifLayerHooks(hooks);
    setBusyCursor(1);
    busyOverCalls = 0;
    EXPECT_EQ(formatFloppyEmulatorSlots(), 1);
    EXPECT_EQ(busyOverCalls, 1);
    const std::string range = std::string(message(1128)) + " " + message(353) + " 1 " + message(354) + " 2 ... ";
    EXPECT_EQ(messageText(info), range + message(54));
    std::vector<uint8_t> out = qtest::readFile(device);
    // The last image is only 1440 KiB long and nothing is written behind it: 2 x 1536 + 1440 =
    // 4512 KiB.
    ASSERT_EQ(out.size(), size_t(2 * 1536 + 1440) * 1024);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), out.begin() + 1536 * 1024));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), out.begin() + 2 * 1536 * 1024));
    EXPECT_TRUE(XtIsManaged(info));
    // A device that cannot be written: the error dialog.
    setSetupStr(SK_FLOPPY_EMULATOR_DEVICE, (dir.path() + "/missing/dir/device").c_str());
    setBusyCursor(1);
    busyOverCalls = 0;
    // The directory does not exist, so opening fails. The result is 0, the error dialog shows the
    // same range with another ending, and the busy cursor must be taken off here as well.
    EXPECT_EQ(formatFloppyEmulatorSlots(), 0);
    EXPECT_TRUE(XtIsManaged(error));
    EXPECT_EQ(messageText(error), range + message(432));
    EXPECT_EQ(busyOverCalls, 1);
    // The hooks are put back before the dialogs are closed, so the lambdas of this test are no
    // longer called by later ones.
    setMotifLayerHooks(hooksBefore);
    XtUnmanageChild(info);
    XtUnmanageChild(error);
    widgetSlots[kSlotErrorDialog] = nullptr;
    setSetupStr(SK_FLOPPY_EMULATOR_DEVICE, nullptr);
}

TEST_F(Services, WeftDensityLevelsFromTheThreadPositions) {
    settingsWindow();
    // The widgets are there when the test of the level rows has run before; created here if
    // missing, they let this test run alone too.
    if (!levelValues[kLevelWeftDensity][0][2]) {
        levelValues[kLevelWeftDensity][0][2] =
            XtCreateManagedWidget("levelValue", xmTextFieldWidgetClass, settingsRows, nullptr, 0);
        levelLabels[kLevelWeftDensity][0][2] =
            XtCreateManagedWidget("levelLabel", xmLabelWidgetClass, settingsRows, nullptr, 0);
    }
    // A fabric of 1000 picks per 10 cm, its weft density shown metric.
    const float savedDensity = fabricProperties.weftDensity;
    // 1000 picks per 10 cm are 100 per cm, the base density that the expected values below are
    // built on.
    fabricProperties.weftDensity = 1000;
    unitFieldMetric[3] = 1;
    setWeftDensityLevelValue(2, 12);
    EXPECT_EQ(text(levelValues[kLevelWeftDensity][0][2]), "9");
    EXPECT_EQ(weftDensityLevels[2].count, 9);  // the field's text is the spacing: one group of 9
    // Picks at 0, 1 and 5 of a period of 8, parsed from the field.
    XmTextFieldSetString(levelValues[kLevelWeftDensity][0][2], const_cast<char *>("1 4 3"));
    // The numbers are the steps between picks: from 0 one on to 1, four on to 5, and three more to
    // the end of the period, 1 + 4 + 3 = 8. With three picks in eight places the density becomes
    // 100 x 8 / 3 = 266.67.
    recomputeWeftDensityLevel(2);
    WeftDensityLevel &level = weftDensityLevels[2];
    ASSERT_EQ(level.count, 8);
    ASSERT_NE(level.mask, nullptr);
    // Bits count from the high end, so picks 0, 1 and 5 give 11000100, and the inverted byte is
    // 3B. The cast is needed because ~ works on int and would leave the upper bits set.
    EXPECT_EQ(level.mask[0], uint8_t(~0xC4));  // bits 0, 1 and 5 set, then inverted
    EXPECT_FLOAT_EQ(level.density, 8 * 100.0f / 3);
    // rfind with position 0 can match at the start only, so this checks how the label begins and
    // leaves the part behind the slash open.
    EXPECT_EQ(labelText(levelLabels[kLevelWeftDensity][0][2]).rfind("c: 266.67/", 0), 0u);
    // A single step of one: no mask, the base density.
    XmTextFieldSetString(levelValues[kLevelWeftDensity][0][2], const_cast<char *>("1"));
    // Period 1 with one pick leaves nothing to mask out, so count and mask are cleared and the
    // density is the base density. The mask of the previous round must not survive.
    recomputeWeftDensityLevel(2);
    EXPECT_EQ(weftDensityLevels[2].count, 0);
    EXPECT_EQ(weftDensityLevels[2].mask, nullptr);
    EXPECT_FLOAT_EQ(weftDensityLevels[2].density, 100.0f);
    // With the weft density's unit field (3) in inches the label counts per
    // inch, whatever level c's own field (12) shows; and the other way round
    // it stays metric.
    unitFieldMetric[3] = 0;
    XmTextFieldSetString(levelValues[kLevelWeftDensity][0][2], const_cast<char *>("1 4 3"));
    // 266.67 per cm times 2.54 is 677.33 per inch. The stored density is the same as before; only
    // the unit of the label changes.
    recomputeWeftDensityLevel(2);
    EXPECT_EQ(labelText(levelLabels[kLevelWeftDensity][0][2]).rfind("c: 677.33/", 0), 0u);
    unitFieldMetric[3] = 1;
    unitFieldMetric[12] = 0;
    recomputeWeftDensityLevel(2);
    EXPECT_EQ(labelText(levelLabels[kLevelWeftDensity][0][2]).rfind("c: 266.67/", 0), 0u);
    unitFieldMetric[12] = 1;
    fabricProperties.weftDensity = savedDensity;
}

// Mouse events are handed straight to the panel's handler. The widget is null, so the test relies
// on the handler using just the event: its button and its x position.
TEST_F(Services, TwoImagePanelChoosesExchangesAndFrees) {
    settingsWindow();
    Widget toggle = makeSlot(466, settingsRows, xmToggleButtonWidgetClass);
    Widget first = makeSlot(247, settingsRows, xmTextFieldWidgetClass);
    makeSlot(248, settingsRows, xmTextFieldWidgetClass);
    makeSlot(710, settingsRows);
    // Two overprint images of one grey pixel each (3 and 4), from two files.
    for (int k = 0; k < 2; ++k) {
        OverprintImage &o = overprintImages[k];
        // The grey values 3 and 4 identify the two images, so the later exchange can be seen in a
        // single pixel.
        o.image.pixels.assign(1, uint8_t(3 + k));
        o.image.width = o.image.height = o.image.bytesPerRow = 1;
        fabricProperties.overprintFile[k] = k ? "/img/b.png" : "/img/a.png";
    }
    // Ties panel slot k to overprint image k. The settings are filled in after this call so that
    // it cannot overwrite them.
    syncPanelImages();
    panelImageSlots[0].byteSetting = 3, panelImageSlots[0].numbers[0] = 10, panelImageSlots[0].numbers[1] = 20;
    panelImageSlots[0].flag = 0;
    panelImageSlots[1].byteSetting = 4, panelImageSlots[1].numbers[0] = 30, panelImageSlots[1].numbers[1] = 40;
    panelImageSlots[1].flag = 1;
    EXPECT_EQ(panelImageSlots[0].image, &overprintImages[0]);
    XEvent ev{};
    ev.xbutton.type = ButtonPress;
    ev.xbutton.button = Button1;
    ev.xbutton.x = 200;  // the right half: slot 1
    calls.clear();
    twoImagePanelEH(nullptr, nullptr, &ev, nullptr);
    EXPECT_EQ(currentPanelSlot, 1);
    EXPECT_EQ(overprintIndex, 1);  // the next overprint load goes there
    // Slot 1 has 30 as its first number and its flag set: the field shows the number but is
    // insensitive, and the toggle is on.
    EXPECT_EQ(text(first), "30");
    EXPECT_FALSE(XtIsSensitive(first));
    EXPECT_TRUE(XmToggleButtonGetState(toggle));
    // A second press on the same slot within two seconds opens the image browser.
    twoImagePanelEH(nullptr, nullptr, &ev, nullptr);
    std::vector<std::string> want{"command:71", "browseLoad:44", "browseImages:33", "command:71"};
    // The calls of both presses together, in order, since the list was not cleared in between. The
    // presses follow each other directly and so lie well within the two seconds.
    EXPECT_EQ(calls, want);
    // Button 2 exchanges the records: the images with their files, the slots
    // with their settings; button 3 frees the current one.
    ev.xbutton.button = Button2;
    twoImagePanelEH(nullptr, nullptr, &ev, nullptr);
    EXPECT_EQ(overprintImages[0].image.pixels[0], 4);
    EXPECT_EQ(overprintImages[1].image.pixels[0], 3);
    EXPECT_EQ(fabricProperties.overprintFile[0], "/img/b.png");
    // The exchange moves the contents. The pointers stay as they were, so slot 0 still refers to
    // image 0, which now holds the pixels and the file name of the other.
    EXPECT_EQ(panelImageSlots[0].image, &overprintImages[0]);
    EXPECT_EQ(text(spinEntries[133].text), "4");
    ev.xbutton.button = Button3;
    fabricModified = 0;
    twoImagePanelEH(nullptr, nullptr, &ev, nullptr);
    EXPECT_EQ(panelImageSlots[1].image, nullptr);
    EXPECT_FALSE(overprintImages[1].hasPixels());
    EXPECT_EQ(fabricProperties.overprintFile[1], "");
    EXPECT_EQ(fabricModified, 1);
    // Slot 0 still has its image, so slot 710 stays usable; it closes only after that image has
    // been freed as well.
    EXPECT_TRUE(XtIsSensitive(widgetSlots[710]));
    freePanelImage(panelImageSlots[0].image);
    panelImageSlots[0].image = nullptr;
    twoImagePanelEH(nullptr, nullptr, &ev, nullptr);
    EXPECT_FALSE(XtIsSensitive(widgetSlots[710]));
    EXPECT_EQ(fabricProperties.overprintFile[0], "");
    // The panel's byte entries are left without a variable, so that later tests can use them
    // without writing into a panel slot.
    setSpinEntryByte(133, nullptr);
    setSpinEntryByte(158, nullptr);
    overprintIndex = 0;
}

// Without a typed name the save name is the fabric file's name with its
// extension hidden as the file names of the program hide it: only when the
// suffix setting is on, and only a three-letter extension.
TEST_F(Services, SaveNameTextHidesTheExtensionAsFileNamesDo) {
    settingsWindow();
    // A field made by an earlier test is used again; only when there is none is a new one put into
    // the slot.
    Widget typed = widgetSlots[446] ? widgetSlots[446] : field(446);
    XmTextFieldSetString(typed, const_cast<char *>(""));
    // A copy in a string, since the loop overwrites this very path before it is put back.
    const std::string keptPath = setupPath(SK_PATH_FABRIC);
    const int keptSuffix = setupInt(SK_USE_FILENAME_SUFFIX);
    const struct {
        const char *path;
        int suffix;
        const char *name;
    } cases[] = {{"/d/Mušter dossier é/cloth.fab", 0, "cloth.fab"},
                 {"/d/Mušter dossier é/cloth.fab", 1, "cloth"},
                 {"/d/x/fabric.v2", 1, "fabric.v2"},
                 {"/d/x.y/plain", 1, "plain"}};
    // With the setting on "cloth.fab" loses its ending, while "fabric.v2" keeps its two-character
    // one. In "/d/x.y/plain" the dot belongs to the directory and must not be taken for an
    // extension.
    for (const auto &c : cases) {
        setSetupPath(SK_PATH_FABRIC, c.path);
        setSetupInt(SK_USE_FILENAME_SUFFIX, c.suffix);
        EXPECT_STREQ(getSaveNameText(), c.name) << c.path << " " << c.suffix;
    }
    // A typed name is taken as it stands.
    XmTextFieldSetString(typed, const_cast<char *>("Mušter.fab"));
    EXPECT_STREQ(getSaveNameText(), "Mušter.fab");
    XmTextFieldSetString(typed, const_cast<char *>(""));
    setSetupPath(SK_PATH_FABRIC, keptPath.c_str());
    setSetupInt(SK_USE_FILENAME_SUFFIX, keptSuffix);
}

// Runs through the end of the start-up, the load and save menus, the feature controls and the font
// sample, each with just the slots it needs.
TEST_F(Services, StartupCompletionMenusFeaturesAndFonts) {
    settingsWindow();
    for (int n : {329, 330, 433, 720, 630, 615}) makeSlot(n, settingsRows);
    Widget dots = makeSlot(731, settingsRows, xmPushButtonWidgetClass);
    // finishStartup hides the start-up window's parts and, without a setup
    // file, shows the setup window (four levels above slot 330).
    Widget startup = XtVaCreatePopupShell("startupShell", topLevelShellWidgetClass, topLevel, nullptr);
    XtCreateManagedWidget("startupForm", xmFormWidgetClass, startup, nullptr, 0);
    widgetSlots[kSlotStartupWindow] = startup;
    XtPopup(startup, XtGrabNone);
    pump();
    // Says that a setup file was read, so finishStartup does not look for the setup window. In
    // this test slot 330 has only three ancestors, and the climb of four levels would end at null.
    setupFileRead = 1;
    finishStartup(nullptr, nullptr);
    pump();
    EXPECT_FALSE(XtIsManaged(widgetSlots[329]));
    EXPECT_FALSE(XtIsManaged(widgetSlots[330]));
    XWindowAttributes wa;
    XGetWindowAttributes(XtDisplay(startup), XtWindow(startup), &wa);
    EXPECT_NE(wa.map_state, IsViewable);
    widgetSlots[kSlotStartupWindow] = nullptr;
    // The load and save menus.
    setSetupInt(SK_HIDE_SAVE_MENU, 1);
    setSetupInt(SK_HIDE_LOAD_MENU, 0);
    relabelOptionMenus();
    EXPECT_FALSE(XtIsManaged(widgetSlots[433]));
    // Slot 433 follows the setting for the save menu and slot 720 that for the load menu. The text
    // of the button in slot 731 depends on the two: message 324 while the load menu is shown,
    // message 113 when both are hidden.
    EXPECT_TRUE(XtIsManaged(widgetSlots[720]));
    EXPECT_EQ(labelText(dots), std::string(message(324)) + "...");
    setSetupInt(SK_HIDE_LOAD_MENU, 1);
    relabelOptionMenus();
    EXPECT_FALSE(XtIsManaged(widgetSlots[720]));
    EXPECT_EQ(labelText(dots), std::string(message(113)) + "...");
    // Feature controls follow their setting and the user mode.
    setSetupInt(SK_USE_DIVISION_PROPERTY, 1);
    userMode = 0;
    updateFeatureControls();
    EXPECT_TRUE(XtIsManaged(widgetSlots[630]));
    userMode = -1;
    updateFeatureControls();
    EXPECT_FALSE(XtIsManaged(widgetSlots[615]));
    userMode = 0;
    // A common font covers the sample text; no font name, no cover.
    EXPECT_EQ(fontCoversTestCharacters("Sans", 0, 0), 1);
    EXPECT_EQ(fontCoversTestCharacters(nullptr, 0, 0), 0);
    fontSampleWidget = XtVaCreateManagedWidget("fontSample", xmDrawingAreaWidgetClass, settingsRows, XmNwidth, 300,
                                               XmNheight, 80, nullptr);
    // Drawing needs a window, and the settings shell has not been realized by the tests before.
    // The two calls that follow have no check of their own; they show that drawing runs through
    // with either argument.
    XtRealizeWidget(settingsShell);
    drawFontSample(1);
    drawFontSample(0);
}

// The print font sample takes the print font's italic and bold switches (the
// first and second value of its setting), as the print font itself does.
TEST_F(Services, PrintFontSampleFollowsTheItalicAndBoldSwitches) {
    setSetupStr(SK_FONT_PRINT_XFT, "Serif");
    setSetupInt(SK_FONT_NORMAL_PT, 14);
    const struct {
        int italic, bold;
        const char *name;
    } cases[] = {{0, 0, "Serif-14"},
                 {1, 0, "Serif-14:slant=italic"},
                 {0, 1, "Serif-14:bold"},
                 {1, 1, "Serif-14:bold:slant=italic"}};
    for (const auto &c : cases) {
        // In this setting italic is value 0 and bold value 1. In SK_XFT_STATUS the two are values
        // 1 and 2, so the indices cannot be carried over from one to the other.
        setupValues[SK_PRINT_XFT_STATUS].i[0] = c.italic;
        setupValues[SK_PRINT_XFT_STATUS].i[1] = c.bold;
        // Stops the test when the switches are read differently from how they were set, as the
        // names compared next would then say nothing about printFontSampleName.
        ASSERT_EQ(printFontItalic(), c.italic);
        ASSERT_EQ(printFontBold(), c.bold);
        EXPECT_EQ(printFontSampleName(), c.name) << c.italic << " " << c.bold;
    }
    setupValues[SK_PRINT_XFT_STATUS].i[0] = setupValues[SK_PRINT_XFT_STATUS].i[1] = 0;
}

// The print font sample is drawn in the configured foreground colour
// ("FOREGROUND_COLOR="): its darkest strokes have that colour, and nothing
// of it is black unless the colour is.
TEST_F(Services, PrintFontSampleIsDrawnInTheForegroundColour) {
    Widget shell = XtVaCreatePopupShell("fontSampleShell", topLevelShellWidgetClass, topLevel, nullptr);
    // The background is set to white, so the smoothed edges of the letters run from the ink
    // towards white and cannot be dark by themselves.
    Widget area = XtVaCreateManagedWidget("fontSampleArea", xmDrawingAreaWidgetClass, shell, XmNwidth, 400, XmNheight,
                                          60, XmNbackground, WhitePixelOfScreen(XtScreen(topLevel)), nullptr);
    XtPopup(shell, XtGrabNone);
    // The window has to be on the screen before it is drawn into and grabbed; what is drawn into
    // an unmapped window is lost.
    pump(300ms);
    Widget sampleBefore = fontSampleWidget;
    fontSampleWidget = area;
    setSetupStr(SK_FONT_PRINT_XFT, "Serif");
    setSetupInt(SK_FONT_NORMAL_PT, 20);
    int foregroundBefore[3];
    for (int n = 0; n < 3; n++) foregroundBefore[n] = setupInt(SK_FOREGROUND_COLOR, n);
    // Three colours that the count of black pixels cannot mistake: each has one channel of at
    // least 128, well above the limit of 64.
    const int inks[][3] = {{255, 0, 0}, {0, 0, 255}, {0, 128, 0}};
    for (const auto &ink : inks) {
        SCOPED_TRACE(std::to_string(ink[0]) + " " + std::to_string(ink[1]) + " " + std::to_string(ink[2]));
        for (int n = 0; n < 3; n++) setSetupInt(SK_FOREGROUND_COLOR, ink[n], n);
        drawFontSample(1);
        // The drawing requests must have been carried out by the server before another program
        // takes the picture of the window.
        XSync(XtDisplay(area), False);
        qtest::Raster r;
        ASSERT_TRUE(qtest::grabWindow(std::to_string(XtWindow(area)), r));
        ASSERT_EQ(r.channels, 3);
        int inked = 0, black = 0;
        for (size_t i = 0; i + 2 < r.samples.size(); i += 3) {
            const int p[3] = {r.samples[i], r.samples[i + 1], r.samples[i + 2]};
            bool near = true;
            // All three channels have to lie within 24 of the ink. For red, 240, 10, 10 counts as
            // inked, while a pale edge pixel such as 255, 120, 120 does not.
            for (int n = 0; n < 3; n++) near = near && std::abs(p[n] - ink[n]) <= 24;
            inked += near;
            black += p[0] < 64 && p[1] < 64 && p[2] < 64;
        }
        EXPECT_GT(inked, 20);
        EXPECT_EQ(black, 0);
    }
    for (int n = 0; n < 3; n++) setSetupInt(SK_FOREGROUND_COLOR, foregroundBefore[n], n);
    setSetupInt(SK_FONT_NORMAL_PT, 14);
    // The program's sample widget is put back before the shell is destroyed, so a later
    // drawFontSample does not draw into a window that is gone.
    fontSampleWidget = sampleBefore;
    XtDestroyWidget(shell);
    pump();
}

// ---- the load driver with the error dialog and Xt time-outs ------------------------
int bandRows = 0, bandEnds = 0, bandEndStatus = -1;
// The picture as the loader delivers it. It stands at namespace scope because the loader goes on
// writing into it from time-outs after the starting call has returned.
std::vector<unsigned char> bandPixels;
// Provides room for the whole picture and asks for bands of 5 rows. The bytes per pixel follow
// from the type: 4 for type 7, 3 for type 2, otherwise 1. A picture of type 2 with 32 by 32 pixels
// has 96 bytes in a row and 3072 in all.
int bandStart(int type, int width, int height, int, int, int, int, int, unsigned char *, unsigned char **buffer,
              int *bytesPerRow, int *rowsPerBand, int *advance) {
    int bpp = type == 7 ? 4 : type == 2 ? 3 : 1;
    bandPixels.assign(size_t(width) * bpp * height, 0);
    *buffer = bandPixels.data();
    *bytesPerRow = width * bpp;
    *rowsPerBand = 5;
    *advance = 1;
    return 0;
}
// Adds the rows of each band, so the sum must come to the picture's height, however the last band
// turns out.
int bandRowsCB(unsigned char *, int rows, int, int) {
    bandRows += rows;
    return 0;
}
// Counts its calls and keeps the status; the initial -1 of bandEndStatus tells an end with status
// 0 from no end at all.
int bandEnd(int status) {
    bandEnds++;
    bandEndStatus = status;
    return 0;
}

// A file that fails comes first, then a good one. The counters are not cleared between them, so
// the 5 rows seen after the second start also show that the failed load delivered none.
TEST_F(Services, LoadDriverShowsFailuresAndDeliversBandsFromTimeOuts) {
    installLoadDriverXHooks();
    bindLoaderTable();
    Widget dialog = XmCreateErrorDialog(topLevel, const_cast<char *>("errorDialog"), nullptr, 0);
    widgetSlots[kSlotErrorDialog] = dialog;
    std::string png = qtest::testdataDir() + "/pngsuite/png/";
    unsigned char index = 255;
    // The PngSuite files beginning with x are broken on purpose, so the load fails at its start.
    // The dialog then has to show the message for that status, and the end callback is not called.
    int status = loadImageWithCallbacks((png + "xcrn0g04.png").c_str(), bandStart, bandRowsCB, bandEnd, 2, &index);
    EXPECT_NE(status, 0);
    pump();
    EXPECT_TRUE(XtIsManaged(dialog));
    XmString s = nullptr;
    XtVaGetValues(dialog, XmNmessageString, &s, nullptr);
    EXPECT_EQ(s ? xmStringToText(s, 1) : "", std::string(message(loadStatusMessage(status))));
    // Closed by hand, so that finding it unmanaged at the end means the good file raised no error.
    XtUnmanageChild(dialog);
    EXPECT_EQ(bandEnds, 0);

    index = 255;
    ASSERT_EQ(loadImageWithCallbacks((png + "basn2c08.png").c_str(), bandStart, bandRowsCB, bandEnd, 2, &index), 0);
    EXPECT_TRUE(loadBusy);
    // The first band is delivered before the starting call returns. The other 27 rows come from
    // time-outs, five bands of 5 and one of 2, and only while pump() runs.
    EXPECT_EQ(bandRows, 5);
    // Ends as soon as the load is finished. The limit of 200 rounds of 20 ms, about four seconds,
    // keeps a load that hangs from blocking the suite.
    for (int i = 0; i < 200 && loadBusy; i++) pump(20ms);
    EXPECT_FALSE(loadBusy);
    EXPECT_EQ(bandRows, 32);
    EXPECT_EQ(bandEnds, 1);
    EXPECT_EQ(bandEndStatus, 0);
    EXPECT_FALSE(XtIsManaged(dialog));
}

}  // namespace
