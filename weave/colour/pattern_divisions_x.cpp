// The two warp beams rows and the divided warp / weft window: the beam rule
// with its settings and the two partial warps (fields 256 and 257), and the
// divisions of a side with a pattern text each (and the weft group pattern).
#include <Xm/Label.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/pattern_tools.h"
#include "colour/pattern_x.h"
#include "colour/patterns.h"
#include "colour/two_beams.h"
#include "fabric/fabric_state.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/spinentries.h"

void twoWarpBeamsCB(Widget w, XtPointer client, XtPointer call);
void dividedWarpWeftCB(Widget w, XtPointer client, XtPointer call);
void firstWarpFromCB(Widget w, XtPointer client, XtPointer call);
void secondWarpFromCB(Widget w, XtPointer client, XtPointer call);

namespace {

// Callback data carries its number as text; null or text without a leading number gives 0.
int clientNumberOfPatternDivisions(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : 0; }
// Null before the top level exists or when no widget has that name, so callers must allow for it.
Widget namedPatternDivisions(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

// The division fields are multi-line texts like the pattern fields; the
// side's digit fields and the others are single-line fields.
std::string textOfPatternDivisions(Widget w) {
    if (!w || (!XmIsTextField(w) && !XmIsText(w))) return "";
    char *t = XmIsText(w) ? XmTextGetString(w) : XmTextFieldGetString(w);
    std::string s = t ? t : "";
    // Motif hands over an allocated copy of the text, which has to be released with XtFree.
    XtFree(t);
    return s;
}

void setTextPatternDivisions(Widget w, const std::string &text) {
    if (w && XmIsText(w)) XmTextSetString(w, const_cast<char *>(text.c_str()));
    else if (w && XmIsTextField(w)) XmTextFieldSetString(w, const_cast<char *>(text.c_str()));
}

void manage(Widget w, bool on) {
    if (!w) return;
    if (on) XtManageChild(w);
    else XtUnmanageChild(w);
}

// ---- two beams ----

bool beamsBound = false;

// Each rule shows just the settings row it needs; rule 0, a single beam, hides them all. The
// counts come from twoBeamCounts, so refreshTwoBeamFields has to run before this.
void showBeamRows() {
    const int mode = fabricProperties.twoWarpBeams;
    setSpinEntryVisible(83, mode == 1);
    setSpinEntryVisible(84, mode == 2);
    setSpinEntryVisible(185, mode == 4);
    manage(namedPatternDivisions("*beamColourRow"), mode == 3);
    manage(namedPatternDivisions("*beamCustomRow"), mode == 5);
    manage(namedPatternDivisions("*beamFieldsRow"), mode != 0);
    char text[128];
    std::snprintf(text, sizeof text, "First beam: %d", twoBeamCounts.total[0]);
    if (Widget l = namedPatternDivisions("*beamFirstLabel")) setLabelText(l, text);
    std::snprintf(text, sizeof text, "Second beam: %d", twoBeamCounts.total[1]);
    if (Widget l = namedPatternDivisions("*beamSecondLabel")) setLabelText(l, text);
}

// ---- divisions ----

Widget divisionLabels[9] = {}, divisionFields[9] = {};
// Counts label and field registrations together; its parity tells which of the two is arriving.
int divisionRegistrations = 0;
Widget sideTextFields[2] = {};
Widget byBeamsToggle = nullptr, groupButton = nullptr;
// While nonzero, recompute returns at once.
int applyRedisplaying = 0;
// Set once the lengths have been read from the patterns, so that switching sides keeps a length
// edited in the window.
bool lengthsTaken = false;

// A side whose field has not been registered keeps its stored text.
void readSideText() {
    DivisionState &d = divisionState;
    for (int s = 0; s < 2; ++s)
        if (sideTextFields[s]) d.text[s] = textOfPatternDivisions(sideTextFields[s]);
}

void showDivisions() {
    const DivisionState &d = divisionState;
    for (int v = 0; v < 9; ++v) {
        // A division without a label shows its number, counted from 1.
        if (divisionLabels[v]) setLabelText(divisionLabels[v], d.label[v].empty() ? std::to_string(v + 1).c_str()
                                                                                 : d.label[v].c_str());
        setTextPatternDivisions(divisionFields[v], d.fieldText[v]);
        // Managing the label's parent shows or hides the whole row, not just the label.
        if (divisionLabels[v]) manage(XtParent(divisionLabels[v]), d.active[v]);
    }
    for (int s = 0; s < 2; ++s)
        if (sideTextFields[s]) {
            // The digit field accepts input only while its side is divided by text; the other
            // side's field is hidden but keeps its content.
            XtSetSensitive(sideTextFields[s], d.byText[s] != 0);
            manage(XtParent(sideTextFields[s]), s == d.side);
        }
    manage(byBeamsToggle, d.side == 0);
    manage(groupButton, d.side == 1);
}

// Takes over the typed digits before computing, and redraws only when recomputeDivisions reports
// success.
void recompute() {
    if (applyRedisplaying) return;
    readSideText();
    if (recomputeDivisions()) showDivisions();
}

void takeLengths() {
    // An empty pattern counts as length 1.
    divisionState.length[0] = std::max(1, patternRecords[0].threadCount);
    divisionState.length[1] = std::max(1, patternRecords[1].threadCount);
    lengthsTaken = true;
}

}  // namespace

void firstWarpFromCB(Widget w, XtPointer client, XtPointer call);
void secondWarpFromCB(Widget w, XtPointer client, XtPointer call);

// twoWarpBeamsCB: the beam rule 0..5 (0 one beam), its settings shown, the
// two partial warps recomputed. "show" (the window opening) shows the
// fabric's rule, settings and warp sources in the window's toggles and fields.
void twoWarpBeamsCB(Widget w, XtPointer client, XtPointer call) {
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
    // In a radio group the toggle being switched off also calls back; only the one switched on may
    // choose the rule.
    if (w && XmIsToggleButton(w) && cb && !cb->set) return;
    FabricProperties &f = fabricProperties;
    if (!beamsBound) {
        beamsBound = true;
        setSpinEntryInt(83, &f.twoBeamsShaft);
        setSpinEntryInt(84, &f.twoBeamsDent);
        setSpinEntryInt(185, &f.twoBeamsThreadsWarp1);
    }
    // Tested before the number is parsed, since "show" would parse as 0 and switch the fabric to
    // one beam.
    if (client && std::strcmp(static_cast<const char *>(client), "show") == 0) {
        f.twoWarpBeams = std::clamp(f.twoWarpBeams, 0, 5);
        // The last argument False suppresses the toggles' callbacks, so filling the window does
        // not choose a rule again.
        for (int m = 0; m <= 5; ++m)
            if (Widget t = namedPatternDivisions(("*beamMode" + std::to_string(m)).c_str()))
                XmToggleButtonSetState(t, m == f.twoWarpBeams, False);
        setTextPatternDivisions(namedPatternDivisions("*beamColourField"), f.twoBeamsYarn);
        setTextPatternDivisions(namedPatternDivisions("*beamCustomField"), f.twoWarpBeamsCustom);
        setSpinEntryInt(83, &f.twoBeamsShaft);
        setSpinEntryInt(84, &f.twoBeamsDent);
        setSpinEntryInt(185, &f.twoBeamsThreadsWarp1);
        char n[4];
        // Sources are stored as 0 or 1 but passed as "1" or "2", because "0" means registration.
        // The null widget makes the call update the toggles too.
        std::snprintf(n, sizeof n, "%d", std::clamp(f.firstWarpFromCreel, 0, 1) + 1);
        firstWarpFromCB(nullptr, n, nullptr);
        std::snprintf(n, sizeof n, "%d", std::clamp(f.secondWarpFromCreel, 0, 1) + 1);
        secondWarpFromCB(nullptr, n, nullptr);
        refreshTwoBeamFields(1);
        showBeamRows();
        return;
    }
    f.twoWarpBeams = std::clamp(clientNumberOfPatternDivisions(client), 0, 5);
    // The typed settings are stored before the refresh; a field that does not exist leaves the
    // fabric's value alone.
    if (Widget colour = namedPatternDivisions("*beamColourField")) f.twoBeamsYarn = textOfPatternDivisions(colour);
    if (Widget custom = namedPatternDivisions("*beamCustomField")) f.twoWarpBeamsCustom = textOfPatternDivisions(custom);
    refreshTwoBeamFields(1);
    showBeamRows();
}

// "0" registers the calling toggle; n > 0 from a toggle chooses source n - 1;
// without a widget toggle n - 1 is set, the other cleared, without callbacks.
namespace {
// Filled in order of registration: the first toggle of a warp stands for source 0, the second for
// source 1.
Widget sourceToggles[2][2] = {};
int sourceRegistrations[2] = {};
// The sources are the fabric's "FIRST_WARP_FROM_CREEL=" and
// "SECOND_WARP_FROM_CREEL=" (0 from the beam, 1 from the creel).
void warpSource(int which, Widget w, XtPointer client, XtPointer call) {
    // Numbers above 2 are treated as 2, so the source written below stays 0 or 1.
    const int n = std::clamp(clientNumberOfPatternDivisions(client), 0, 2);
    int &source = which ? fabricProperties.secondWarpFromCreel : fabricProperties.firstWarpFromCreel;
    if (n == 0) {
        // Registrations after the second are ignored, which keeps the index inside the table.
        if (w && sourceRegistrations[which] < 2) sourceToggles[which][sourceRegistrations[which]++] = w;
        return;
    }
    if (w) {
        auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
        if (cb && !cb->set) return;
        source = n - 1;
        return;
    }
    source = n - 1;
    // For n = 2 the source becomes 1, toggle 1 is set and toggle 0 cleared.
    for (int t = 0; t < 2; ++t)
        if (sourceToggles[which][t]) XmToggleButtonSetState(sourceToggles[which][t], t == n - 1, False);
}
}  // namespace

void firstWarpFromCB(Widget w, XtPointer client, XtPointer call) { warpSource(0, w, client, call); }
void secondWarpFromCB(Widget w, XtPointer client, XtPointer call) { warpSource(1, w, client, call); }

// dividedWarpWeftCB: see the table of the division window's actions.
void dividedWarpWeftCB(Widget w, XtPointer client, XtPointer call) {
    DivisionState &d = divisionState;
    // A null client becomes -1 and reaches the default branch; parsed as 0 it would register a
    // widget.
    const int what = client ? clientNumberOfPatternDivisions(client) : -1;
    auto *toggle = static_cast<XmToggleButtonCallbackStruct *>(call);
    // Ignores the toggle that a radio group switches off, so one click runs one action.
    if (w && XmIsToggleButton(w) && toggle && !toggle->set && what >= 2 && what <= 16) return;
    switch (what) {
    case 0: {
        // Labels and fields must register alternately: registration 6 is the label at index 3,
        // shown as 4, and registration 7 is its field. After 18 the nine pairs are full.
        const int n = divisionRegistrations++;
        if (n >= 18) break;
        if (n % 2 == 0) {
            divisionLabels[n / 2] = w;
            if (w) setLabelText(w, std::to_string(n / 2 + 1).c_str());
        } else {
            divisionFields[n / 2] = w;
        }
        break;
    }
    case 11: sideTextFields[0] = w; break;
    case 12: sideTextFields[1] = w; break;
    case 13: byBeamsToggle = w; break;
    case 14: groupButton = w; break;
    case 2:
    case 3:
        if (!lengthsTaken) takeLengths();
        d.side = what - 2;
        // The length spin entry is bound to one side at a time, so it has to follow every change
        // of side.
        setSpinEntryInt(93, &d.length[d.side]);
        recompute();
        break;
    case 5:
    case 6:
        // Action 5 divides the warp by text, 6 does not. Both end the division by beams, and its
        // toggle is cleared without a callback.
        d.byText[0] = what == 5;
        d.byBeams = 0;
        if (byBeamsToggle) XmToggleButtonSetState(byBeamsToggle, False, False);
        recompute();
        break;
    case 7:
    case 8:
        d.byText[1] = what == 7;
        recompute();
        break;
    case 16:
        // Division by beams and by text exclude each other on the warp, so choosing one clears the
        // other.
        d.byText[0] = 0;
        d.byBeams = 1;
        recompute();
        break;
    case 9: {
        // From a division field: its height follows its lines, as the
        // pattern fields' does.
        if (w && std::find(std::begin(divisionFields), std::end(divisionFields), w) != std::end(divisionFields))
            setPatternFieldHeight(w);
        readSideText();
        // Stores the typed patterns before recomputing; if that fails, nothing is applied.
        for (int v = 0; v < 9; ++v)
            if (divisionFields[v]) d.fieldText[v] = textOfPatternDivisions(divisionFields[v]);
        if (!recomputeDivisions()) break;
        // Read again after recomputing, so that applyDivisions gets what the fields show even
        // where the stored texts were changed.
        for (int v = 0; v < 9; ++v)
            if (divisionFields[v]) d.fieldText[v] = textOfPatternDivisions(divisionFields[v]);
        // Applying may trigger actions of this window again; the flag stops them from recomputing
        // the divisions halfway through.
        applyRedisplaying = 1;
        applyDivisions();
        applyRedisplaying = 0;
        // Only the labels of active divisions are refreshed here; the field texts stay as typed.
        for (int v = 0; v < 9; ++v)
            if (divisionLabels[v] && d.active[v]) setLabelText(divisionLabels[v], d.label[v].c_str());
        break;
    }
    case 17: {
        const std::string text = weftGroupPatternText();
        // Into the ground-weft field (slot 474) that the conversion reads,
        // and shown beside the button too.
        if (Widget ground = slot(474)) setTextPatternDivisions(ground, text);
        setTextPatternDivisions(namedPatternDivisions("*divisionGroupField"), text);
        break;
    }
    case 1:
        // Keeps lengths taken earlier, so an edited length survives this action.
        if (!lengthsTaken) takeLengths();
        setSpinEntryInt(93, &d.length[d.side]);
        recompute();
        break;
    case 10: recompute(); break;
    case 15: {
        Widget win = namedPatternDivisions("*divisionWindow");
        // A closed window is skipped, as its divisions are computed when they are next needed by
        // an action.
        if (win && XtIsManaged(win)) recompute();
        break;
    }
    default:
        // Unlike the other actions, this one reads the lengths from the patterns every time and so
        // discards edited ones.
        takeLengths();
        setSpinEntryInt(93, &d.length[d.side]);
        recompute();
        break;
    }
}
