// The weave operations on the colour weaves of the jacquard assignment: rolls,
// flips, transposition, skews, inversion and clearing of one colour, of a
// colour on every weft page, or of all colours; runs and threads of the
// current colour; loading a colour's weave into the editor and storing it
// back; the all-colours and live-assignment switches; the one-step undo.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <cstring>
#include <vector>

#include "jacquard/colour_weave_ops.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/loom_card.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weave_panel.h"
#include "jacquard/weft_layout.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupkeys.h"

// The weft spacing of the threads (the simulation's; absent without it).
#include "simulation/render/thread_positions.h"

#include "jacquard/header_footer.h"

void updateWindowTitle(const char *name, int mode);
void setRedrawSuspended(int on);

uint8_t allColorWeaves = 0;
ColourWeaveUi colourWeaveUi;

namespace {

JacquardAssignment &AColourWeaveOps() { return jacquardAssignment; }
bool hasDataColourWeaveOps(const WeaveEntry &e) { return e.matrix.bits && e.matrix.width > 0 && e.matrix.height > 0; }
int pagesColourWeaveOps() { return std::clamp(conversionSettings.extraWeftWishSystems, 1, kComposedPage); }
bool acrossMode() { return colorAcrossPages && pagesColourWeaveOps() > 1 && !allColorWeaves; }
int currentSlot() { return std::clamp(designImage.currentColor, 0, kAssignmentSlots - 1); }

void drawRow(int slot, int compose) {
    if (weavePanelHooks.drawColumn) weavePanelHooks.drawColumn(slot, compose);
}
void refreshList(int full) {
    if (weavePanelHooks.refresh) weavePanelHooks.refresh(full);
}

// The backup rule: everything in all-colours mode or across pages, else the
// current colour's slot.
void backupByRule() {
    if (allColorWeaves || (colorAcrossPages && pagesColourWeaveOps() > 1))
        backupWeaveAssignment(-1);
    else
        backupWeaveAssignment(currentSlot());
}

// A copy of the whole matrix, the destination sized to it.
void copyWholeColourWeaveOps(const BitMatrix &source, BitMatrix &destination) {
    if (!source.bits || !allocMatrix(&destination, source.width, source.height)) return;
    copyMatrix(&source, &destination);
}

void setFloats(WeaveEntry &e) {
    e.rowFloat = int(longestRowFloat(&e.matrix));
    e.columnFloat = int(longestColumnFloat(&e.matrix));
}

void transposeEntry(WeaveEntry &e) {
    BitMatrix t;
    if (!transposeInto(&e.matrix, &t)) return;
    e.matrix.swapWith(t);
    std::swap(e.rowFloat, e.columnFloat);
}

// One matrix operation of the target-set family on an entry.
void applyMatrixOp(WeaveEntry &e, int n) {
    BitMatrix &m = e.matrix;
    switch (n) {
    case 60: rollMatrixColumns(&m, 1, 0); break;
    case 61: rollMatrixColumns(&m, -1, 0); break;
    case 71: rollMatrixColumns(&m, 8, 0); break;
    case 72: rollMatrixColumns(&m, -8, 0); break;
    case 62: rollMatrixRows(&m, -1, 0); break;
    case 63: rollMatrixRows(&m, 1, 0); break;
    case 73: rollMatrixRows(&m, -8, 0); break;
    case 74: rollMatrixRows(&m, 8, 0); break;
    case 64: flipMatrixRectVertical(&m, 0, 0, m.width, m.height, 0); break;
    case 65: flipMatrixRectHorizontal(&m, 0, 0, m.width, m.height, 0); break;
    case 66: transposeEntry(e); break;
    case 67: invertMatrixRect(&m, 0, 0, m.width, m.height, 0); break;
    case 68: clearMatrixRect(&m, 0, 0, m.width, m.height); break;
    default:
        if (n >= 103 && n <= 106) skewMatrixRect(&m, n - 103, 0, 0, m.width, m.height);
        break;
    }
}

// The loom weave the operations act on: the one current for the weave
// operations, else the one selected in the loom weaves view (as the editing
// and storing of a loom weave take it); never the scratch entry.
int currentLoomWeaveOrSelected() {
    const int index = weaveRefresh.currentLoomWeave >= 0 ? weaveRefresh.currentLoomWeave : selectedLoomWeave;
    return index == kLoomScratchSlot ? -1 : index;
}

// The operations on a loom weave (current loom weave, header/footer weave).
WeaveOpExit loomWeaveOperation(int n) {
    const bool header = n == 111 || n == 193 || n == 194 || (n >= 221 && n <= 224);
    const int index = header ? weaveRefresh.currentHeaderWeave : currentLoomWeaveOrSelected();
    if (index < 0 || index >= kLoomWeaveCount) return WeaveOpExit::R;
    WeaveEntry &e = loomWeaves[index];
    if (n == 204) {
        freeWeaveEntry(&e);
    } else if (hasDataColourWeaveOps(e)) {
        BitMatrix &m = e.matrix;
        switch (n) {
        case 188: case 189: case 193: case 194: {
            doubleMatrixThreads(&m, (n == 188 || n == 193) ? 1 : 0);
            std::free(e.name);
            e.name = nullptr;
            if (!header) applyStraightDraft();
            break;
        }
        case 190: case 111: invertMatrixRect(&m, 0, 0, m.width, m.height, 0); break;
        case 217: case 221: rollMatrixColumns(&m, 1, 0); break;
        case 218: case 222: rollMatrixColumns(&m, -1, 0); break;
        case 219: case 223: rollMatrixRows(&m, -1, 0); break;
        case 220: case 224: rollMatrixRows(&m, 1, 0); break;
        }
    }
    if (header)
        redrawHeaderFooterPreview();
    else if (colourWeaveUi.redrawLoomWeaves)
        colourWeaveUi.redrawLoomWeaves();
    return WeaveOpExit::R;
}

}  // namespace

std::vector<int> colourWeaveTargets() {
    std::vector<int> t;
    const int type = conversionSettings.conversionType;
    if (allColorWeaves) {
        int n = std::clamp(designImage.designColorCount, 0, kMaxDesignColors) + (type == 8 ? 1 : 0);
        if (type == 7 || type == 8) n = pagesColourWeaveOps() * kAssignmentPage + n - kAssignmentPage;
        if (designImage.imageType == 2) n = kAssignmentPage;
        n = std::clamp(n, 0, kAssignmentSlots);
        for (int i = 0; i < n; ++i) t.push_back(i);
    } else if (acrossMode()) {
        const int color = currentSlot() % kAssignmentPage;
        for (int p = 0; p < pagesColourWeaveOps(); ++p) t.push_back(color + p * kAssignmentPage);
    } else {
        t.push_back(currentSlot());
    }
    return t;
}

void loadColourWeaveIntoEditor() {
    WeaveEntry &e = AColourWeaveOps().weaveEntries[currentSlot()];
    if (!hasDataColourWeaveOps(e)) {
        makeBasicWeave(&e.matrix, 2);
        refreshList(1);
        if (!hasDataColourWeaveOps(e)) {
            if (colourWeaveUi.raiseEditor) colourWeaveUi.raiseEditor();
            return;
        }
    }
    // The views wait until the editor holds the colour's weave.
    setRedrawSuspended(1);
    saveUndoSnapshot();
    const int type = conversionSettings.conversionType;
    if ((type == 7 || type == 8) && !acrossMode()) {
        // The weft of the colour's weave: its own spacing and pattern.
        if (colourWeaveUi.setWeftSpacingText) colourWeaveUi.setWeftSpacingText("");
        updateThreadSpacing(1);
        if (colourWeaveUi.weftPatternOfColour) colourWeaveUi.weftPatternOfColour(currentSlot());
    }
    BitMatrix source;
    if (acrossMode()) {
        // The colour's weave composed from all its pages.
        drawExtraWeftLayoutRow(currentSlot() % kAssignmentPage, 0, 1, 0, 0, 1);
        copyWholeColourWeaveOps(composedWeave().matrix, source);
    }
    if (!source.bits) copyWholeColourWeaveOps(e.matrix, source);
    if (!source.bits) {
        setRedrawSuspended(0);
        return;
    }
    copyWholeColourWeaveOps(source, weaveState.weave);
    weaveState.ends = source.width;
    weaveState.picks = source.height;
    // The cross-section sizes of the entry (spin entries 9 and 10).
    weaveState.warpLayers = std::max<int>(e.threadsX, 1);
    weaveState.weftLayers = std::max<int>(e.threadsY, 1);
    if (acrossMode()) {
        // One repeat of the composed weave, cut to it.
        selectWeaveRepeat(1);
        setWeaveEditState(1);
        runWeaveOperation(nullptr, "82");
    } else if (colourWeaveUi.setWeftSpacingText) {
        colourWeaveUi.setWeftSpacingText(e.regulator ? e.regulator : "");
    }
    {
        // The weave's name is the entry's, empty when it has none, and its
        // path the folder of the current one with that name: a nameless
        // weave keeps no name of the weave before, so saving it again cannot
        // write over that weave's file.
        weaveState.weaveName = e.name ? std::string(e.name).substr(0, 99) : std::string();
        const std::string current = setupPath(SK_PATH_WEAVES);
        const size_t slash = current.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : current.substr(0, slash);
        setSetupPath(SK_PATH_WEAVES, (folder + "/" + weaveState.weaveName).c_str());
    }
    std::fill(weaveState.threading.begin(), weaveState.threading.end(), kUnthreaded);
    weaveState.shafts = std::max(weaveState.ends, kMaxShafts);
    floatTablesStale = 1;
    weaveChanged(0);
    setWeaveEditState(0);
    updateWindowTitle(nullptr, 1);
    setRedrawSuspended(0);
    redisplayAll();
    if (colourWeaveUi.raiseEditor) colourWeaveUi.raiseEditor();
}

void storeEditorWeaveIntoColour() {
    const int slot = currentSlot();
    // Only in colour-across mode (more than one page, all-colours mode off)
    // is the weave split by weft page; a whole colour selected in the panel
    // takes the weave like any single colour.
    const bool split = acrossMode();
    if (split)
        backupWeaveAssignment(-1);
    else
        backupWeaveAssignment(slot);
    WeaveEntry &e = AColourWeaveOps().weaveEntries[slot];
    if (split) {
        WeaveEntry whole;
        copyWholeColourWeaveOps(weaveState.weave, whole.matrix);
        splitWeaveByWeft(&whole, weaveState.weaveName.c_str());
    } else {
        freeWeaveEntry(&e);
        const int *r = weaveState.selectionRect;
        // A selection of at least 2 x 2 is stored, else the whole weave.
        if (weaveState.weaveEditState != 0 && r[2] >= 2 && r[3] >= 2)
            copyWeaveSelection(&e.matrix, keepRepeatPhase);
        else
            copyWholeColourWeaveOps(weaveState.weave, e.matrix);
        const char *spacing = colourWeaveUi.weftSpacingText ? colourWeaveUi.weftSpacingText() : "";
        if (spacing && *spacing) e.regulator = strdup(spacing);
    }
    WeaveEntry &stored = AColourWeaveOps().weaveEntries[slot];
    stored.threadsX = uint8_t(std::clamp(weaveState.warpLayers, 1, 255));
    stored.threadsY = uint8_t(std::clamp(weaveState.weftLayers, 1, 255));
    setFloats(stored);
    drawRow(slot, 1);
    if (!weaveState.liveWeaveAssign) updateConversionControls();
}

void setLiveWeaveAssign(int on) {
    weaveState.liveWeaveAssign = on ? 1 : 0;
    if (colourWeaveUi.liveAssignChanged) colourWeaveUi.liveAssignChanged(weaveState.liveWeaveAssign);
    if (!weaveState.liveWeaveAssign) return;
    // Every edit now stores the colour's weave: no conversion runs with it.
    conversionSettings.instantConvert = 0;
    allColorWeaves = 0;
    loadColourWeaveIntoEditor();
}

WeaveEntry *(*blanketReferenceWeave)() = nullptr;
void (*drawBlanketReferences)() = nullptr;

WeaveOpExit jacquardWeaveOperation(Widget, int n) {
    JacquardAssignment &a = AColourWeaveOps();
    switch (n) {
    case 60: case 61: case 62: case 63: case 64: case 65: case 66:
    case 71: case 72: case 73: case 74: case 103: case 104: case 105: case 106: {
        backupByRule();
        for (int s : colourWeaveTargets()) {
            WeaveEntry &e = a.weaveEntries[s];
            if (!hasDataColourWeaveOps(e)) continue;
            applyMatrixOp(e, n);
            if (allColorWeaves) drawRow(s, 1);
        }
        drawRow(currentSlot(), 1);
        updateConversionControls();
        return WeaveOpExit::R;
    }
    case 67: case 68:
        backupByRule();
        for (int s : colourWeaveTargets())
            if (hasDataColourWeaveOps(a.weaveEntries[s])) applyMatrixOp(a.weaveEntries[s], n);
        if (allColorWeaves) refreshList(1);
        drawRow(currentSlot(), 1);
        updateConversionControls();
        return WeaveOpExit::R;
    case 69: loadColourWeaveIntoEditor(); return WeaveOpExit::R;
    case 70: storeEditorWeaveIntoColour(); return WeaveOpExit::R;
    case 143:
        allColorWeaves = allColorWeaves ? 0 : 1;
        if (colourWeaveUi.allColoursChanged) colourWeaveUi.allColoursChanged(allColorWeaves);
        if (allColorWeaves && weaveState.liveWeaveAssign) setLiveWeaveAssign(0);
        return WeaveOpExit::R;
    case 144: swapWeaveAssignmentBackup(); return WeaveOpExit::R;
    case 158: case 159: case 186: case 187: {
        WeaveEntry &e = a.weaveEntries[currentSlot()];
        // A colour without a weave has no runs to change: the operation ends
        // silently (only 202 rings the bell).
        if (!hasDataColourWeaveOps(e)) return WeaveOpExit::R;
        backupWeaveAssignment(currentSlot());
        BitMatrix &m = e.matrix;
        if (n == 158 || n == 159) {
            resizeRowRuns(&m, 0, 0, m.width, m.height, 0, n == 158 ? 1 : 0, 1);
        } else {
            doubleMatrixThreads(&m, n == 186 ? 1 : 0);
            setFloats(e);
            std::free(e.name);
            e.name = nullptr;
        }
        drawRow(currentSlot(), 1);
        updateConversionControls();
        return WeaveOpExit::R;
    }
    case 200: setLiveWeaveAssign(!weaveState.liveWeaveAssign); return WeaveOpExit::R;
    case 201:
        if (weaveState.liveWeaveAssign) setLiveWeaveAssign(0);
        return WeaveOpExit::R;
    case 202: {
        if (allColorWeaves || (colorAcrossPages && pagesColourWeaveOps() > 1)) return WeaveOpExit::B;
        WeaveEntry &e = a.weaveEntries[currentSlot()];
        backupWeaveAssignment(currentSlot());
        if (!hasDataColourWeaveOps(e)) return WeaveOpExit::R;
        toggleRectDiagonal(&e.matrix, 0, 0, e.matrix.width, e.matrix.height, 0);
        drawRow(currentSlot(), 1);
        updateConversionControls();
        return WeaveOpExit::R;
    }
    case 206: case 207: case 208: case 209: case 210: {
        // The weft blanket's current reference weave (entry 81 or 80).
        WeaveEntry *ref = blanketReferenceWeave ? blanketReferenceWeave() : nullptr;
        if (ref && hasDataColourWeaveOps(*ref)) {
            BitMatrix &m = ref->matrix;
            if (n == 206) invertMatrixRect(&m, 0, 0, m.width, m.height, 0);
            else if (n == 207 || n == 208) rollMatrixColumns(&m, n == 207 ? 1 : -1, 0);
            else rollMatrixRows(&m, n == 209 ? -1 : 1, 0);
        }
        if (drawBlanketReferences) drawBlanketReferences();
        return WeaveOpExit::R;
    }
    case 111: case 188: case 189: case 190: case 193: case 194: case 204:
    case 217: case 218: case 219: case 220: case 221: case 222: case 223: case 224:
        return loomWeaveOperation(n);
    default: return weaveOperationRefusal(n);
    }
}

int saveAllColorWeaves() {
    const std::string kept = setupPath(SK_PATH_WEAVES);
    const size_t slash = kept.rfind('/');
    std::string design = designImage.fileName;
    if (const size_t s = design.rfind('/'); s != std::string::npos) design = design.substr(s + 1);
    if (const size_t dot = design.rfind('.'); dot != std::string::npos && dot > 0) design = design.substr(0, dot);
    const std::string folder =
        (slash == std::string::npos ? std::string(".") : kept.substr(0, slash)) + "/" + (design.empty() ? "weaves" : design);
    const bool created = mkdir(folder.c_str(), 0777) == 0;
    if (created) setSetupPath(SK_PATH_WEAVES, (folder + "/bla").c_str());
    const int count = std::clamp(designImage.designColorCount, 0, kAssignmentPage);
    int saved = 0;
    for (int p = 0; p < count; ++p) {
        WeaveEntry &e = AColourWeaveOps().weaveEntries[p];
        if (!hasDataColourWeaveOps(e)) continue;
        // Unnamed: without a name when the folder was made, else an empty name.
        const bool unnamed = created ? (!e.name || !*e.name) : (e.name && !*e.name);
        if (!unnamed) continue;
        designImage.currentColor = p;
        std::free(e.name);
        e.name = strdup(std::to_string(p + 1).c_str());
        loadColourWeaveIntoEditor();
        if (colourWeaveUi.saveWeaveFile) colourWeaveUi.saveWeaveFile();
        ++saved;
    }
    // The last weave saved stays the current colour: it is the one the
    // weave editor holds now.
    setSetupPath(SK_PATH_WEAVES, kept.c_str());
    return saved;
}

void freeCurrentLoomWeave(int headerFooter) {
    const int index = headerFooter ? weaveRefresh.currentHeaderWeave : currentLoomWeaveOrSelected();
    if (index < 0 || index >= kLoomWeaveCount) return;
    freeWeaveEntry(&loomWeaves[index]);
    if (headerFooter)
        redrawHeaderFooterPreview();
    else if (colourWeaveUi.redrawLoomWeaves)
        colourWeaveUi.redrawLoomWeaves();
}
