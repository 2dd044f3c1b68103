// The image guessing dialog (window 59): guessImageCB binds its spin
// entries, flips its toggles, shows the grid in use and runs the analysis.
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>

#include "fabric/fabric_state.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/image_guess.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/weave_panel.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/spinentries.h"
#include "weave_editor/shell_services.h"

void raiseShellCB(Widget w, XtPointer client, XtPointer call);

namespace {

constexpr int kGuessWindowSlot = 55;
constexpr int kJacquardWindow = 9;

Widget gridLabel() {
    Widget d = slot(kGuessWindowSlot);
    return d ? XtNameToWidget(d, "*guessGridLabel") : nullptr;
}

// The grid is recomputed before the label is looked up, so gridX and gridY are current even while
// the dialog does not exist.
void showGrid() {
    computeGuessGrid();
    Widget label = gridLabel();
    if (!label) return;
    char text[256];
    std::snprintf(text, sizeof text, "%s %s: %d\n%s %s: %d", message(67), message(48), guessSettings.gridX,
                  message(67), message(49), guessSettings.gridY);
    // The label keeps its own copy of the compound string, so this one must be freed here or every
    // refresh would leak it.
    XmString s = XmStringCreateLocalized(text);
    XtVaSetValues(label, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void busy(bool on) { setBusyCursor(on ? 1 : 0); }

void afterRun() {
    redrawJacquardImage();
    updateWindowTitle(designImage.fileName.c_str(), 20);
    setWeavesSelectionCB(nullptr, nullptr, nullptr);
    refreshWeaveAssignment(1);
    raiseShellCB(slot(0) ? slot(0) : topLevel, const_cast<char *>("9"), nullptr);
}

void bindUi() {
    guessUi.busy = busy;
    guessUi.showGrid = showGrid;
    guessUi.afterRun = afterRun;
}

}  // namespace

// The command arrives as decimal text in client, and a null pointer counts as 0, which sets up the
// dialog. The hooks are bound on every call, so they are in place whichever command comes first.
void guessImageCB(Widget, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    GuessSettings &s = guessSettings;
    bindUi();
    switch (n) {
    case 0: {
        // Only this factor returns to its start value on each opening; the other four spin values
        // keep what was last set.
        s.periodFactor = 50;
        // The static table holds addresses inside the global guessSettings, so they stay valid
        // after this callback returns.
        static const struct {
            int entry, lo, hi;
            int *value;
        } spins[] = {{71, 1, 16, &s.cellFactorX}, {72, 1, 16, &s.cellFactorY}, {73, 1, 200, &s.periodFactor},
                     {74, 1, 256, &s.maxWeaves},  {75, 1, 256, &s.colorCount}};
        for (const auto &e : spins) {
            setSpinEntryRange(e.entry, e.lo, e.hi);
            setSpinEntryInt(e.entry, e.value);
        }
        showGrid();
        break;
    }
    // Toggles invert the stored value without reading the widget, so each click must arrive here
    // exactly once.
    case 1: s.matchOnGrid = !s.matchOnGrid; break;
    case 3: showGrid(); break;
    case 4: s.useThreadColors = !s.useThreadColors; break;
    // The command number is passed on unchanged as the analysis depth.
    case 5: case 6: case 7: case 8: runImageGuess(n); break;
    case 10: s.removeIsolated = !s.removeIsolated; break;
    case 11: s.majorityFilter = !s.majorityFilter; break;
    case 12: s.voteIsolated = !s.voteIsolated; break;
    case 13: s.voteNeighbours = !s.voteNeighbours; break;
    case 14: s.skipWeaves = !s.skipWeaves; break;
    default: break;
    }
}
