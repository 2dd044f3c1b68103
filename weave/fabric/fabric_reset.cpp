#include "fabric/fabric_reset.h"

#include <cmath>
#include <cstring>

#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/loader_callbacks.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "jacquard/design_commands.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "shell/units.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/xt_types.h"

void applyToWeaveCB(Widget w, XtPointer client, XtPointer call);
void variantsCB(Widget w, XtPointer client, XtPointer call);
void changePrintTBCB(Widget w, XtPointer client, XtPointer call);
void convertImageCB(Widget w, XtPointer client, XtPointer call);
// The command dispatcher's door for one command number.
void runCommandNumber(int number);

void (*showFabricPropertyWidgets)(const FabricProperties &) = nullptr;
void (*showFabricDataWidgets)(const FabricProperties &) = nullptr;
void (*showConsumptionWindowFields)() = nullptr;
void (*showDefaultFabricView)(int zoomLevel, int viewKind) = nullptr;
void (*showOverprintControls)() = nullptr;
void (*showOverprintValues)() = nullptr;
void (*showWarpSectionsOfFabric)() = nullptr;

int zoomOfLevel(int level, int current) {
    if (level >= 1) return level * 1000;
    if (level < 0) return 1000 / -level;
    return current;
}

// The zoom radio box's child for a zoom level: the fit toggle, then levels
// -20 to -2, then 1 to 16, so level n is child n + 19 (n >= 1) or n + 21
// (n < 0): the toggles that entries n + 15 and n + 17 name, counted four
// further on. Mend: level 1 selects its entry too, where a reset would leave
// the radio box showing the zoom before while the view is at 1 (a plainly
// wrong display); the zoom steps select it the same way.
int zoomChoiceOfLevel(int level) {
    if (level >= 1) return level + 19;
    if (level < 0) return level + 21;
    return -1;
}

int computeDents(double widthInReed, double reedNumber) {
    const double v = widthInReed * reedNumber + 0.5;
    if (!(v >= 50)) return 50;
    if (v > 65533) return 65533;
    return int(v);
}

double takeUpFactor();

double derivedLength(double length, double percent, int invert, double factor) {
    if (!(factor > 0)) factor = 1.0;
    return invert ? length / (1.0 + percent / 100.0) / factor : length * (1.0 - percent / 100.0) / factor;
}

void deriveFabricProperties() {
    FabricProperties &f = fabricProperties;
    f.dents = computeDents(f.widthInReed, f.reedNumber);
    if (f.selvedgeDents < 0) f.selvedgeDents = 0;
    if (f.selvedgeDents > 65533) f.selvedgeDents = 65533;
    double *length = unitFieldValue(31), *derived = unitFieldValue(32);
    if (length && derived)
        *derived = derivedLength(*length, f.takeUp, setupInt(SK_INVERT_PERCENTAGE) & 1, takeUpFactor());
    if (f.densityTechToggle != f.densityTech) {
        f.densityTechToggle = f.densityTech;
        changePrintTBCB(nullptr, const_cast<char *>("7"), nullptr);
    }
}

void showFabricProperties() {
    deriveFabricProperties();
    if (showFabricPropertyWidgets) showFabricPropertyWidgets(fabricProperties);
    // The overprint zoom and intensity and the wrinkle switch are the
    // fabric's own, also for a fabric without those images.
    if (showOverprintValues) showOverprintValues();
    // Before the redisplay, which takes what the fields hold: they would give
    // the fabric back the values of the one before.
    if (showConsumptionWindowFields) showConsumptionWindowFields();
    redisplayAll();
}

void clearFabricData() {
    FabricProperties &f = fabricProperties;
    f.finishingBits = f.typeBits = f.fabricCut = f.inStock = 0;
    f.numberOfFabrics = 1;
    for (std::string *t : {&f.division, &f.fabricName, &f.fabricCode, &f.design, &f.variant, &f.season, &f.customer,
                           &f.status, &f.derivedFrom, &f.type, &f.designer, &f.cardName, &f.notes, &f.finishing})
        t->clear();
    if (showFabricDataWidgets) showFabricDataWidgets(f);
}

void resetFabric(int full) {
    const int suspended = isRedrawSuspended();
    applyToWeaveCB(nullptr, const_cast<char *>("201"), nullptr);
    FabricProperties &f = fabricProperties;
    if (full) {
        FabricColourways &c = fabricColourways;
        c.protect = 0;
        c.numberingFlag = 0;
        c.count = 1;
        c.type = 1;
        c.current = 0;
        // The count field takes 1 to 500 again: a fabric before with
        // protected colourways left its minimum above 1.
        setSpinEntryRange(245, 1, 500);
        variantsCB(nullptr, const_cast<char *>("1"), nullptr);
    }
    setRedrawSuspended(1);
    // The colour editor goes to the background side (the spare slot), so
    // that nothing a reader or a new fabric triggers changes a real colour.
    currentColorKind = kBackgroundColor;
    currentColorIndex = kBackgroundSlot;
    // The colour editor's two counters (spin entries 237 and 238).
    for (int n : {237, 238})
        if (spinEntries && spinEntries[n].value) {
            *spinEntries[n].value = 0;
            setSpinEntryInt(n, spinEntries[n].value);
        }
    f.selvedgeDents = 0;
    if (fabricReaderSettings.saveSelvedgeInFabric > 0) {
        // The selvedge shafts come with the fabric: the shaft-removal toggle
        // that keeps their lifting columns starts off again.
        keepLiftColumnsOnShaftRemoval = 0;
        f.selvedgeShaftPos = 1;
        f.selvedgeFlag2 = 1;
        f.selvedgeShaftFromGround = 0;
    }
    f.twoWarpBeams = 0;
    f.twoBeamsYarn = "A";
    f.twoWarpBeamsCustom = "2";
    f.dentingCode.clear();
    f.shades[0] = f.shades[1] = 1;
    f.shadeWidth[0] = f.shadeWidth[1] = 0;
    f.shadeReset[0] = f.shadeReset[1] = 0;
    f.shadeMap[0].clear();
    f.shadeMap[1].clear();
    // The pattern records' shades are what the patterns decode with.
    for (int side = 0; side < 2; ++side) {
        patternRecords[side].sectionCount = 1;
        // Choice: the shade width goes back to the record's start value, not
        // to 0: a width outside 10..3000 would be written with the next
        // save and refused when that file is read.
        patternRecords[side].sectionLength = PatternRecord().sectionLength;
        restartToggles[side] = 0;
    }
    weftBlanket.selection = 0;
    f.firstWarpFromCreel = f.secondWarpFromCreel = 0;
    // The denting texts a fabric file may leave out.
    f.denting = "2";
    f.selvedgeDenting.clear();
    f.warpDenting = "3";
    if (full) {
        const FabricProperties defaults;
        // The tone curve of the jacquard colours back to a straight line.
        resetJacquardColorSelection();
        if (designCommandHooks.drawToneCurve) designCommandHooks.drawToneCurve();
        // Choice: the jacquard window's field emptied here is its status
        // line (the position and colour under the pointer), the one a design
        // load empties with the same reset of the colour selection: it would
        // name a colour of the design the reset closes.
        if (clearDesignStatusLabel) clearDesignStatusLabel();
        f.regulator.clear();
        f.raisedSize[0] = f.raisedSize[1] = 1;
        f.raisedAmount[0] = f.raisedAmount[1] = 0;
        f.raisedDirection[0] = f.raisedDirection[1] = 1;
        f.weavingShrinkage = f.finishingShrinkage = f.finishingWeightChange = 0;
        f.lossWarp = f.lossWeft = 8.0f;
        f.doubleWeftInsertion = 0;
        doubleWeftInsertion = 0;
        f.simulationMode = 2;
        for (int i = 0; i < 2; ++i) {
            f.overprintIntensity[i] = f.overprintOffset[i] = f.overprintAbsorb[i] = f.overprintIkat[i] = 0;
            f.overprintZoom[i] = defaults.overprintZoom[i];
            f.overprintAutoZoom[i] = 0;
            f.wrinkleDentRegularity[i] = f.wrinkleOffset[i] = 0;
            f.unprintable[i].clear();
            f.unwrinkable[i].clear();
        }
        f.wrinkleIntensity = 0;
        f.cwwYarns.clear();
        // Without an image the overprint's zoom and intensity have nothing to
        // act on: their controls go insensitive until an image is loaded.
        f.overprintControlsSensitive = 0;
        if (showOverprintControls) showOverprintControls();
        f.jacquardWeaveRepeats = 0;
        f.coupeLengthSim = 120;
        f.coupePullSim = defaults.coupePullSim;
        f.coupeCutoffSim = defaults.coupeCutoffSim;
        f.coupeAngleSim = defaults.coupeAngleSim;
        f.coupeProbabilitySim = defaults.coupeProbabilitySim;
        f.coupeTypeSim = 2;
        f.coupeSim = 0;
        f.coupeLengthKept = 0;
        // The weft blanket's pattern mode and title bands: a blanket read with
        // the next fabric takes them from its own file, not from this one.
        weftBlanket.ownPattern = 0;
        weftBlanket.titlePosition = 0;
        f.commercialRepeat[0] = f.commercialRepeat[1] = 0;
        f.regulatorInGround = 0;
        f.jacquardDivision[0] = f.jacquardDivision[1] = 1;
        // Fabric options that are on go off through their own commands.
        static const int kOptionCommands[8] = {5, 6, 7, 115, 116, 117, 118, 119};
        for (int i = 0; i < 8; ++i)
            if (patternKindEnabled[3 + i]) {
                runCommandNumber(kOptionCommands[i]);
                patternKindEnabled[3 + i] = 0;
            }
        if (!designImage.pixels.empty()) convertImageCB(nullptr, const_cast<char *>("26"), nullptr);
        designImage.pixels.clear();
        designImage.width = designImage.height = designImage.bytesPerRow = 0;
        clearFabricData();
        f.numberOfFabrics = 1;
        f.shadeSeparator[0].clear();
        f.shadeSeparator[1].clear();
        separatorFieldTexts[0].clear();
        separatorFieldTexts[1].clear();
        f.weftPatternCode.clear();
        f.weftPatternHash = 0;
        if (weftBlanket.exists) resetWeftBlanket();
    }
    f.warpPatternCode.clear();
    f.warpPatternHash = 0;
    takeStoredPatternNames();
    std::memset(weaveState.hiddenColorFlags, 0, sizeof weaveState.hiddenColorFlags);
    if (full) {
        const int keep = fabricReaderSettings.saveSelvedgeInFabric;
        if (keep > 0) {
            freeWeaveEntry(&loomWeaves[0]);
            if (keep >= 2) freeWeaveEntry(&loomWeaves[5]);
            if (keep >= 3) freeWeaveEntry(&loomWeaves[10]);
        }
    }
    f.numberOfWarpSections = 0;
    f.warpCode.clear();
    f.warp2Code.clear();
    if (full) f.oneRepeatSim = 0;
    f.warpNotes.clear();
    f.twoBeamsThreadsWarp1 = 0;
    f.floatType[0] = f.floatType[1] = 0;
    warpFloatMode = weftFloatMode = 0;
    patternRecords[2].threadCount = 0;
    setRedrawSuspended(suspended);
    // A fabric opens in the default view at the default zoom, when so set.
    if (full && setupInt(SK_OPEN_FABRIC_DEFAULT_VIEW) && showDefaultFabricView)
        showDefaultFabricView(setupInt(SK_DEFAULT_FABRIC_ZOOM), setupInt(SK_DEFAULT_FABRIC_VIEW));
    f.rawMarginPrice = 0;
}
