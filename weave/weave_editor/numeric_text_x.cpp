// The numeric weave editor's window: the text (slot 643) in its scrolled
// window, the line-number gutter (644), the direction button (645) with its
// arrow icons, the side label (646) and the weave / lifting-plan toggles
// (editNumericWeaveCB). The text itself is written and read by
// numeric_text.cpp.
#include <Xm/DrawingA.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/texthelpers.h"
#include "weave_editor/numeric_text.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_view.h"

// Ties the numeric weave text to its Motif widgets and keeps the controls in step with the state
// behind them. installNumericTextUi puts the functions that read and write the text widget into
// numericTextUi, so it must run after the slots hold their widgets. From then on
// editNumericWeaveCB changes numericShowsWeave or numericDirection and has the text written again,
// while scrolling, exposure and cursor moves only redraw the gutter. selectSrcCB and copyDstCB run
// one shared template on two other flags.
void updateDirectionArrow();
void drawNumericWeaveEditor(int position);
void installNumericTextUi();
void selectSrcCB(Widget w, XtPointer client, XtPointer call);
void copyDstCB(Widget w, XtPointer client, XtPointer call);

namespace {

constexpr int kTextSlot = 643, kGutterSlot = 644, kDirectionSlot = 645, kSideLabelSlot = 646;
constexpr int kMovingInsertCursor = 21;
// Filled by code 0 of editNumericWeaveCB in the order the widgets report themselves; null until
// then.
Widget toggles[2];

// The first toggle shows the weave, the second the lifting plan.
void showToggles() {
    // The last False stops Motif from calling the value-changed callbacks, so setting the pair
    // does not lead back into editNumericWeaveCB.
    if (toggles[0]) XmToggleButtonSetState(toggles[0], numericShowsWeave ? True : False, False);
    if (toggles[1]) XmToggleButtonSetState(toggles[1], numericShowsWeave ? False : True, False);
}

// The bar belongs to the scrolled window around the text. With any other parent the result is null
// and the gutter follows no scrolling.
Widget textScrollBar() {
    Widget t = slot(kTextSlot);
    if (!t || !XtParent(t) || !XmIsScrolledWindow(XtParent(t))) return nullptr;
    Widget bar = nullptr;
    XtVaGetValues(XtParent(t), XmNverticalScrollBar, &bar, nullptr);
    return bar;
}

// Scrolling and exposure bring no new cursor position, so -1 is passed in its place.
void gutterChanged(Widget, XtPointer, XtPointer) { drawNumericWeaveEditor(-1); }

}  // namespace

void updateDirectionArrow() {
    if (Widget b = slot(kDirectionSlot)) setButtonIcon(b, numericDirectionIcon(numericDirection).c_str(), 0, 0);
    if (Widget l = slot(kSideLabelSlot)) setLabelText(l, message(numericSideMessage(numericDirection)));
}

// client is a number written as text that picks the action; a null client gives -1 and changes
// nothing.
void editNumericWeaveCB(Widget w, XtPointer client, XtPointer call) {
    const int code = client ? std::atoi(static_cast<const char *>(client)) : -1;
    switch (code) {
    case 0:
        (toggles[0] ? toggles[1] : toggles[0]) = w;
        return;
    case 1:
    case 2:
        // A radio pair reports the toggle that goes off as well.
        if (w && call && !static_cast<XmToggleButtonCallbackStruct *>(call)->set) return;
        numericShowsWeave = code == 1 ? 1 : 0;
        writeNumericWeaveText();
        break;
    case 3:
        updateDirectionArrow();
        writeNumericWeaveText();
        break;
    case 4:
        // The new direction is also stored in the setup, from which installNumericTextUi takes it
        // at the next start.
        numericDirection = nextNumericDirection(numericDirection);
        setSetupInt(SK_NUMERIC_WEAVE_DIR, numericDirection);
        updateDirectionArrow();
        writeNumericWeaveText();
        return;
    case 5: {
        const auto *cb = static_cast<XmAnyCallbackStruct *>(call);
        int position = -1;
        // Only with this reason is call read as a text verify structure. newInsert is where the
        // cursor is about to go, which the widget itself does not report yet.
        if (cb && cb->reason == kMovingInsertCursor)
            position = int(static_cast<XmTextVerifyCallbackStruct *>(call)->newInsert);
        drawNumericWeaveEditor(position);
        return;
    }
    default: return;
    }
    // A null w means the program made the call, so the toggles must be set to match; a toggle
    // pressed by the user already shows its new state.
    if (!w) showToggles();
}

// The source and copy-destination pairs: each callback on its own flag and
// toggles.
namespace {
struct TogglePair {
    Widget first = nullptr, second = nullptr;
};
// Flag is deduced from the argument, so the two flags need not have the same type.
template <class Flag>
void flagPairCB(TogglePair &pair, Flag &flag, Widget w, XtPointer client, XtPointer call) {
    const int code = client ? std::atoi(static_cast<const char *>(client)) : -1;
    switch (code) {
    case 0:
        (pair.first ? pair.second : pair.first) = w;
        return;
    case 1:
    case 2:
        if (w && call && !static_cast<XmToggleButtonCallbackStruct *>(call)->set) return;
        flag = Flag(code == 1 ? 1 : 0);
        redrawWeaveEditor();
        break;
    // Showing the pair goes on to the end of the function, so with a null w the toggles catch up
    // with the flag; hiding returns at once.
    case 3:
        if (pair.first) manageWidget(XtParent(pair.first), 1);
        break;
    case 4:
        if (pair.first) manageWidget(XtParent(pair.first), 0);
        return;
    default: return;
    }
    if (w) return;
    if (pair.first) XmToggleButtonSetState(pair.first, flag ? True : False, False);
    if (pair.second) XmToggleButtonSetState(pair.second, flag ? False : True, False);
}
TogglePair sourcePair, destinationPair;
}  // namespace

void selectSrcCB(Widget w, XtPointer client, XtPointer call) {
    flagPairCB(sourcePair, weaveState.editingWeave, w, client, call);
}
void copyDstCB(Widget w, XtPointer client, XtPointer call) { flagPairCB(destinationPair, dragInWeave, w, client, call); }

void installNumericTextUi() {
    // A stored value out of range is brought to the nearest direction: 9 becomes 7.
    numericDirection = std::clamp(setupInt(SK_NUMERIC_WEAVE_DIR), 0, 7);
    // The stored text serves when there is no widget. A string from XmTextGetString is a copy
    // owned by the caller, hence the XtFree.
    numericTextUi.getText = [] {
        std::string text = numericWeaveText;
        if (Widget t = slot(kTextSlot))
            if (char *s = XmTextGetString(t)) {
                text = s;
                XtFree(s);
            }
        return text;
    };
    numericTextUi.setText = [](const char *text) {
        if (Widget t = slot(kTextSlot)) XmTextSetString(t, const_cast<char *>(text));
    };
    numericTextUi.drawGutter = drawNumericWeaveEditor;
    // While the thumb is dragged only the drag callback reports, so valueChanged alone would leave
    // the gutter behind until the release.
    if (Widget bar = textScrollBar())
        for (const char *reason : {XmNvalueChangedCallback, XmNdragCallback, XmNincrementCallback,
                                   XmNdecrementCallback, XmNpageIncrementCallback, XmNpageDecrementCallback,
                                   XmNtoTopCallback, XmNtoBottomCallback})
            XtAddCallback(bar, reason, gutterChanged, nullptr);
    if (Widget g = slot(kGutterSlot)) XtAddCallback(g, XmNexposeCallback, gutterChanged, nullptr);
    updateDirectionArrow();
}
