/*
 * Builds the basic weaves as square bit matrices and puts them either into the draft being edited
 * or into a loom weave entry. A weave made for the draft is swapped in, after which the draft's
 * sizes are taken from it and the dependent views are refreshed; a loom weave entry also receives
 * a name and its longest floats. Messages and redisplay go through a table of hooks that the rest
 * of the program fills in.
 */
#include "weave_editor/basic_weaves.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "jacquard/loom_weaves.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/selvedge_shafts.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

// Each function hook is tested before it is called here, so a program that sets none can still
// build weaves.
WeaveRefreshHooks weaveRefresh;

// Type 18 uses step 25: a step sharing a factor with 48 (such as 27) raises
// only some of the ends and leaves the others floating.
const BasicWeaveRow kBasicWeaveTable[kBasicWeaveTypes] = {
    {1, 0},  {1, 0},  {2, 0},  {3, 0},  {4, 0},   {5, 2},   {6, 0},   {7, 2},   {8, 3},   {9, 2},
    {10, 7}, {11, 3}, {12, 7}, {15, 7}, {16, 11}, {30, 7}, {32, 19}, {40, 11}, {48, 25}, {50, 17}};

// Without a message hook the built-in English texts serve; an unknown number then gives an empty
// string, not null.
const char *weaveMessage(int number) {
    if (weaveRefresh.messageText) return weaveRefresh.messageText(number);
    switch (number) {
    case 462: return "Plain weave";
    case 1061: return "Always lifted";
    case 1062: return "Empty";
    case 1065: return "Satin";
    case 1071: return "Twill";
    case 1108: return "Broken twill";
    case 403: return "Double weave layout";
    default: return "";
    }
}

// A type outside the table and below 100 leaves the matrix untouched, which setBasicWeave
// recognises by its missing bits.
void makeBasicWeave(BitMatrix *m, int type) {
    if (!m) return;
    if (type >= 100) {
        // From 100 upwards the type carries the size: 108 gives an 8 x 8 diagonal.
        const int n = std::min(type - 100, kThreadLimit - 1);
        if (n == 0) {
            *m = BitMatrix();
            return;
        }
        if (!allocMatrix(m, n, n)) return;
        for (int i = 0; i < n; ++i) setMatrixBit(m, i, i, 1);
        return;
    }
    if (type < 0 || type >= kBasicWeaveTypes) return;
    const BasicWeaveRow row = kBasicWeaveTable[type];
    if (!allocMatrix(m, row.size, row.size)) return;
    if (row.step > 0) {
        // Row y raises end y * step % size. Type 5 (size 5, step 2) raises ends 0, 2, 4, 1, 3, so
        // each end is raised once.
        for (int y = 0; y < row.size; ++y) setMatrixBit(m, y * row.step % row.size, y, 1);
        return;
    }
    static const int kCells[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 2}};
    // Listed by hand because the only steps below 6 that share no factor with it are 1 and 5,
    // which give plain diagonals.
    static const int kSix[6][2] = {{0, 0}, {3, 1}, {1, 2}, {5, 3}, {2, 4}, {4, 5}};
    switch (type) {
    case 0: break;
    case 1: setMatrixBit(m, 0, 0, 1); break;
    case 2:
    case 3:
        for (int i = 0; i < row.size; ++i) setMatrixBit(m, i, i, 1);
        break;
    case 4:
        for (const auto &c : kCells) setMatrixBit(m, c[0], c[1], 1);
        break;
    case 6:
        for (const auto &c : kSix) setMatrixBit(m, c[0], c[1], 1);
        break;
    default: break;
    }
}

// The result lies in one static buffer that the next call overwrites; a caller that keeps the name
// must copy it.
const char *basicWeaveName(int type) {
    static char name[128];
    switch (type) {
    case 0: std::snprintf(name, sizeof name, "%s", weaveMessage(1062)); break;
    case 1: std::snprintf(name, sizeof name, "%s", weaveMessage(1061)); break;
    case 2: std::snprintf(name, sizeof name, "%s", weaveMessage(462)); break;
    case 3: std::snprintf(name, sizeof name, "%s", weaveMessage(1071)); break;
    case 4: std::snprintf(name, sizeof name, "%s", weaveMessage(1108)); break;
    default:
        std::snprintf(name, sizeof name, "%s %d", weaveMessage(1065),
                      type >= 5 && type < kBasicWeaveTypes ? kBasicWeaveTable[type].size : type);
        break;
    }
    return name;
}

void makeBasicWeaveEntry(WeaveEntry *entry, int type) {
    if (!entry) return;
    // The old contents go first, since the matrix, name and floats are all set anew below.
    freeWeaveEntry(entry);
    makeBasicWeave(&entry->matrix, type);
    entry->name = strdup(basicWeaveName(type));
    entry->threadsX = entry->threadsY = 1;
    entry->shafts = entry->matrix.width;
    entry->rowFloat = int32_t(longestRowFloat(&entry->matrix));
    entry->columnFloat = int32_t(longestColumnFloat(&entry->matrix));
}

void makeBasicWeaveEntry(int which, int type) {
    const int entry = which == 0 ? weaveRefresh.currentLoomWeave : which == 1 ? weaveRefresh.currentHeaderWeave : -1;
    if (entry < 0 || entry >= kLoomWeaveCount) return;
    makeBasicWeaveEntry(&loomWeaves[entry], type);
}

// An entry without bits equals nothing, not even another empty one. Names count only when asked
// for and when both entries have one.
int equalWeaveEntries(const WeaveEntry *a, const WeaveEntry *b, int compareNames) {
    if (!a || !b || !a->matrix.bits || !b->matrix.bits) return 0;
    if (a->matrix.width != b->matrix.width || a->matrix.height != b->matrix.height) return 0;
    if (compareNames && a->name && b->name && std::strcmp(a->name, b->name) != 0) return 0;
    for (int y = 0; y < a->matrix.height; ++y)
        for (int x = 0; x < a->matrix.width; ++x)
            if (getMatrixBit(&a->matrix, x, y) != getMatrixBit(&b->matrix, x, y)) return 0;
    return 1;
}

// With the redisplay flag unset or its hook absent, everything is redrawn; with it set, only the
// weave editor's refresh runs, and only while that window is mapped.
void refreshViewsAfterWeaveChange() {
    const bool flag = weaveRefresh.redisplayFlag && weaveRefresh.redisplayFlag();
    if (!flag) {
        if (weaveRefresh.redisplayAll) weaveRefresh.redisplayAll();
    } else if (weaveRefresh.weaveEditorMapped && weaveRefresh.weaveEditorMapped()) {
        if (weaveRefresh.redisplayAfterWeaveChange) weaveRefresh.redisplayAfterWeaveChange();
    }
}

// Steps 3 and 4 of a basic weave: the weave takes its new size, the draft
// is rebuilt and the float view follows.
void finishNewWeave() {
    WeaveDraftState &st = weaveState;
    // The new matrix must already be in the draft, because its size is copied from there.
    st.ends = st.weave.width;
    st.picks = st.weave.height;
    weaveChanged(0);
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    if (weaveRefresh.floatWindowMapped && weaveRefresh.floatWindowMapped()) {
        computeFloatHistogram();
        if (weaveRefresh.drawFloatHistogramView) weaveRefresh.drawFloatHistogramView();
    }
}

void redisplayAfterChange() {
    if (weaveRefresh.redisplayAfterWeaveChange) weaveRefresh.redisplayAfterWeaveChange();
}

// Adds to d the smallest number from 2 up that does not divide it: 5 gives 7, 8 gives 11. Zero
// must not be passed, as every number divides it and the search would not end.
int satinStep(int d) {
    int e = 2;
    while (d % e == 0) ++e;
    return d + e;
}

void makeSatinWeave(int satin, int n) {
    WeaveDraftState &st = weaveState;
    const int E = st.ends;
    // Refusals come before the undo snapshot, so they leave the draft alone. The product is taken
    // in 64 bits because a large n could overflow int.
    if (st.weaveEditState || (satin && E < 5) || n <= 0 || int64_t(n) * E > 13106) {
        beep();
        return;
    }
    saveUndoSnapshot();
    weaveChangedFlag = 1;
    const int s = n * E;
    BitMatrix m;
    if (!allocMatrix(&m, s, s)) return;
    const int step = satin ? satinStep(E) : 1;
    // With 5 ends and n = 2, the size is 10 and the satin step 7, so the rows raise ends 0, 7, 4,
    // 1, 8, 5, 2, 9, 6, 3.
    for (int i = 0; i < s; ++i) setMatrixBit(&m, int(int64_t(i) * step % s), i, 1);
    swapMatrices(&st.weave, &m);
    char name[96];
    std::snprintf(name, sizeof name, "%s %d", weaveMessage(satin ? 1065 : 1071), s);
    st.weaveName = name;
    finishNewWeave();
    redisplayAfterChange();
}

void applyStraightDraft() {
    const int current = weaveRefresh.currentLoomWeave;
    // Only loom weaves 0 and 5 have a selvedge threading here, kept in rows 0 and 1; with another
    // one selected nothing happens.
    const int which = current == 0 ? 0 : current == 5 ? 1 : -1;
    if (which < 0) return;
    const WeaveEntry &entry = loomWeaves[current];
    if (!entry.matrix.bits || entry.matrix.width <= 0) return;
    // The threading repeats over the weave's width: a width of 4 gives 0, 1, 2, 3, 0, 1 and so on.
    for (int i = 0; i < kSelvedgeEnds; ++i) selvedgeThreading[which][i] = i % entry.matrix.width;
    assignShafts();
    if (weaveRefresh.saveSelvedgeInFabric && weaveRefresh.saveSelvedgeInFabric() && weaveRefresh.markFabricSizeChanged)
        weaveRefresh.markFabricSizeChanged();
}
