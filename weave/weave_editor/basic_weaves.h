// Basic weaves: plain weave, small twills, a broken twill and satins from 5
// to 50 ends (types 0..19), the n-end twill of type 100 + n, twills and
// satins of any size, and the straight draft of a selvedge weave.
#pragma once

#include "weave_editor/bit_matrix.h"

struct WeaveEntry;

constexpr int kBasicWeaveTypes = 20;
// Size and satin step of the table types (step 0: the cells are listed).
struct BasicWeaveRow {
    int size;
    int step;
};
extern const BasicWeaveRow kBasicWeaveTable[kBasicWeaveTypes];

void makeBasicWeave(BitMatrix *m, int type);
// The display name (one static buffer, overwritten by the next call).
const char *basicWeaveName(int type);
void makeBasicWeaveEntry(WeaveEntry *entry, int type);
// The shell's form: which 0 the current loom weave, 1 the current header or
// footer weave (nothing while that entry is not chosen).
void makeBasicWeaveEntry(int which, int type);
int equalWeaveEntries(const WeaveEntry *a, const WeaveEntry *b, int compareNames);
void setBasicWeave(int type);
void makeSatinWeave(int satin, int n);
void applyStraightDraft();
// The satin step for d ends: d + e, e the smallest integer >= 2 not dividing d.
int satinStep(int d);

// The program's services after a weave change, installed by the weave
// editor window (each may stay null in headless use).
struct WeaveRefreshHooks {
    const char *(*messageText)(int number) = nullptr;
    void (*redisplayAfterWeaveChange)() = nullptr;
    void (*redisplayAll)() = nullptr;
    bool (*redisplayFlag)() = nullptr;       // the display flag redisplayAfterWeaveChange tests
    bool (*floatWindowMapped)() = nullptr;   // window 8
    void (*drawFloatHistogramView)() = nullptr;
    bool (*weaveEditorMapped)() = nullptr;
    void (*weaveOperation)(int n) = nullptr;  // applyToWeaveCB
    bool (*saveSelvedgeInFabric)() = nullptr;
    void (*markFabricSizeChanged)() = nullptr;
    int currentLoomWeave = -1;               // entry of the loom-weave table, -1 none
    int currentHeaderWeave = -1;             // the header/footer weave's entry, -1 none
};
extern WeaveRefreshHooks weaveRefresh;
const char *weaveMessage(int number);
// The common end of the whole-weave basic weaves: sizes from the new weave,
// the change step, the draft, the float view; then the redisplay.
void finishNewWeave();
void redisplayAfterChange();
// The views after a layer change: redisplayAll while the display flag is off,
// redisplayAfterWeaveChange while it is on and the editor is mapped.
void refreshViewsAfterWeaveChange();
