// The fabric file reader: header and densities, the properties section, the
// weave, the selvedge weaves, the colourway header and records, the loom
// layout and the updates after a load; the TECH file loader.
#include "fabric/fabric_file.h"
#include "fabric/load_dispatch.h"
#include "fabric/recent_menus.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/weft_blanket_build.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric/conversion_settings.h"
#include "fabric/design_image_section.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_sections.h"
#include "fabric/fabric_state.h"
#include "fabric/properties_section.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "fabric/window_titles.h"
#include "fabric/yarn_file.h"
#include "iconio/qiconio.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weft_layout.h"
#include "motifc/textutil.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

void changeColorCB(Widget, XtPointer, XtPointer);
void consumptionCB(Widget, XtPointer, XtPointer);

FabricReadUi fabricReadUi;
std::string lastTechFileName;
int loadBatchFlag = 0;

namespace {

// Densities are floats from the file to the writer: the bounds too, so that
// a density raised to the lower bound is saved as the same float.
constexpr float kDensityMin = 0.1f;
constexpr float kDensityMax = 100000.0f;

float clampDensity(float d) { return d < kDensityMin ? kDensityMin : d > kDensityMax ? kDensityMax : d; }

// The colour editor's current colour: the spare thread-colour slot, on the
// background side.
void parkColourEditor() {
    currentColorKind = kBackgroundColor;
    currentColorIndex = kBackgroundSlot;
}

bool isFabricHeader(const char *line) { return matchTextTag(line, 43) || matchTextTag(line, 44); }

bool matches(const char *line, const char *keyword) {
    const int tag = findTextTag(keyword);
    return tag >= 0 && matchTextTag(line, tag);
}

// The number locale for reading files, set back by the section readers.
struct FileLocale {
    std::string saved;
    FileLocale() {
        const char *l = std::setlocale(LC_NUMERIC, nullptr);
        saved = l ? l : "C";
        std::setlocale(LC_NUMERIC, "C");
    }
    ~FileLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
};

// Two densities "%f %f\n"; false when they do not read or are not finite.
// Mend of unsafe input: a density line that does not read, or an infinite
// or NaN density, fails the load (with its message) instead of laying out
// the fabric with a density that is none; the same for the TECH line.
bool readDensities(FILE *s, float *a, float *b) {
    FileLocale c;
    return std::fscanf(s, "%f %f\n", a, b) == 2 && std::isfinite(*a) && std::isfinite(*b);
}

struct TechLine {
    int selvedgeThreads = 0, ends = 0;
    float v[7] = {};  // values 3..9
};

bool readTechLine(FILE *s, TechLine *t) {
    FileLocale c;
    if (std::fscanf(s, "%d %d %f %f %f %f %f %f %f\n", &t->selvedgeThreads, &t->ends, &t->v[0], &t->v[1], &t->v[2],
                    &t->v[3], &t->v[4], &t->v[5], &t->v[6]) != 9)
        return false;
    for (float x : t->v)
        if (!std::isfinite(x)) return false;
    return true;
}

int clampEnds(int n) { return n < 50 ? 50 : n > 65533 ? 65533 : n; }

// The selvedge pattern made to hold n threads; none for n 0 or less.
bool setSelvedgeThreads(int n) {
    if (n > 0) return resizeThreadColorSequence(2, n);
    patternRecords[2].sequence.clear();
    patternRecords[2].threadCount = 0;
    return true;
}

// The plain line read: at the end of the file the line is emptied. Mend:
// the line before would stay in the buffer, and a last "WEAVE_NO=" line
// would be taken again for a weave that is not there (a plainly wrong
// result: a section read twice).
void plainLine(FILE *s, char *line) {
    char *value = nullptr;
    if (!readTrimmedLine(s, 1, line, &value)) line[0] = '\0';
    const size_t n = std::strlen(line);
    if (n && line[n - 1] == '\n') line[n - 1] = '\0';
}

// The TECH line inside a fabric file.
int applyFabricTechLine(FILE *s) {
    TechLine t;
    if (!readTechLine(s, &t)) return 0;
    FabricProperties &f = fabricProperties;
    f.techDensity30 = clampDensity(t.v[4]);
    // Values 3 and 7 are what unit fields 31 and 30 show and edit.
    if (double *d = unitFieldValue(30)) *d = f.techDensity30;
    if (double *d = unitFieldValue(31)) *d = t.v[0];
    if (!setSelvedgeThreads(t.selvedgeThreads)) return 0;
    if (std::fabs(t.v[1] - 1.0f) > 0.001f && std::fabs(t.v[2] - 1.0f) > 0.001f) {
        for (int y = 0; y < 25; ++y) yarnTable[y].count = t.v[1];
        for (int y = 25; y < 50; ++y) yarnTable[y].count = t.v[2];
    }
    f.totalWarpThreads = clampEnds(t.ends);
    f.techField31 = t.v[0];
    f.widthInReed = t.v[3];
    f.takeUp = t.v[5];
    f.lossWarp = t.v[6];
    return 1;
}

}  // namespace

int readFabricFile() {
    FILE *s = currentFile.stream;
    char *line = sharedLineBuffer;
    char *value = nullptr;
    currentFile.status = 1;
    fabricFollowUp = FabricFollowUpFlags();
    if (!s || !line) return currentFile.status = 0, -1;
    if (!readTrimmedLine(s, 1, line, &value) || !isFabricHeader(line)) {
        currentFile.status = 0;
        return -1;
    }
    const bool tech = readTrimmedLine(s, 1, line, &value) && std::strncmp(line, "TECH", 4) == 0;
    fabricFollowUp.tech = tech;
    resetFabric(1);
    FabricProperties &f = fabricProperties;
    int status = 1;
    // A section that failed fails the read whatever follows it.
    bool failed = false;
    if (!readTrimmedLine(s, 1, line, &value) || line[0] != '#') status = 0;
    if (status == 1) {
        float warp, weft;
        if (!readDensities(s, &warp, &weft)) {
            status = 0;
        } else {
            if (!tech && std::fabs(warp - 100.0f) < 0.00001f && std::fabs(weft - 100.0f) < 0.00001f) warp = weft = 350;
            f.warpDensity = clampDensity(warp);
            f.weftDensity = clampDensity(weft);
        }
    }
    // The colour editor works on the spare background slot while the file
    // reads, so that nothing the readers trigger changes a real colour.
    parkColourEditor();
    for (int y = 0; y < 50; ++y) {
        freeYarn(&yarnTable[y], 1);
        resetYarnRecord(&yarnTable[y]);
    }
    if (status == 1 && tech) status = applyFabricTechLine(s);
    if (status == 1) status = readFabricProperties(1);
    if (status == 0) failed = true;
    showFabricProperties();
    weaveState.weaveName.clear();
    if (status == 1) status = readWeaveSection(0);
    if (status == 0) failed = true;
    plainLine(s, line);
    // Selvedge weaves: a missing one is a message, no failure.
    for (int j = 0; j < 3; ++j) {
        if (!matches(line, "WEAVE_NO=")) continue;
        int n = 0;
        const bool parsed = std::sscanf(std::strchr(line, '=') + 1, "%d", &n) == 1;
        if (parsed && (n == 0 || n == 5 || n == 10)) {
            const int slot = j >= fabricReaderSettings.saveSelvedgeInFabric ? kLoomScratchSlot : n;
            if (readWeaveEntry(&loomWeaves[slot], s, 1)) {
                redrawLoomWeaves();
                plainLine(s, line);
                continue;
            }
        }
        std::printf("Missing %d selvedge weave!\n", n);
    }
    status = failed ? 0 : 1;
    // The design image and the conversion settings after it.
    if (status == 1 && matches(line, "IMAGE_TYPE=")) {
        int type = -1;
        std::sscanf(std::strchr(line, '=') + 1, "%d", &type);
        status = readDesignImageSection(type);
        // The conversion settings belong to the image: a file without them
        // is not read.
        if (status == 1) status = readConversionSettings(s);
        // The image section set the size factors by the jacquard system in
        // force before, the one of the fabric read last: this fabric's own
        // decides now.
        if (status == 1) applyDesignSizeFactors();
        if (status == 1) plainLine(s, line);
    }
    FabricColourways &c = fabricColourways;
    struct HeaderRow {
        const char *keyword;
        int min, max;
        int *target;
    } const header[] = {{"VARIANTS_TYPE=", 0, 3, &c.type}, {"VAR_PROTECT=", 1, 500, &c.protect},
                        {"VAR_DUMMY0=", 0, 1, &c.numberingFlag}};
    for (const HeaderRow &h : header) {
        if (status != 1 || !matches(line, h.keyword)) continue;
        int n;
        if (std::sscanf(std::strchr(line, '=') + 1, "%d", &n) != 1 || n < h.min || n > h.max) {
            status = 0;
            break;
        }
        *h.target = n;
        status = readTrimmedLine(s, 1, line, &value);
    }
    if (status == 0) {
        fabricFollowUp.filCoupe = 0;
        return currentFile.status = 0;
    }
    if (matches(line, "VARIANTS=")) {
        int n;
        if (std::sscanf(std::strchr(line, '=') + 1, "%d", &n) != 1 || n < 1 || n > kMaxVariants) {
            fabricFollowUp.filCoupe = 0;
            return currentFile.status = 0;
        }
        // Suspended for this refresh only: a load made while redrawing was
        // already suspended (a batch, a colourway load) leaves it so.
        const int suspended = isRedrawSuspended();
        setRedrawSuspended(1);
        redisplayAll();
        setRedrawSuspended(suspended);
        c.count = n;
        rebuildVariantTable();
        // Each colourway starts as the fabric read, the base the writer
        // writes a record against: a colour its record does not name is the
        // fabric's. Mended: the tools without views never stored the fabric
        // into a colourway, so there such a colour was left random, and a
        // TECH file they saved gave the fabric random colours in the
        // program's colourways.
        startColourwaysFromFabric();
        if (!readVariantsSection(s) || !readTrimmedLine(s, 1, line, &value)) {
            fabricFollowUp.filCoupe = 0;
            return currentFile.status = 0;
        }
    }
    const std::string name = currentFile.fileName;
    if (setupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC) && matchTextTag(line, 95)) {
        if (!readLoomLayoutSection(name.c_str())) {
            fabricFollowUp.filCoupe = 0;
            return currentFile.status = 0;
        }
        loomLayout.path = std::string(directoryOfPath(loomLayout.path.c_str())) + "/" + fileNameOfPath(name.c_str());
        windowTitleState.loomLayoutPath = loomLayout.path;
        updateWindowTitle(name.c_str(), 23);
    }
    // After the load: the colour editor leaves the spare slot for the first
    // warp colour.
    currentColorKind = kThreadColor;
    currentColorIndex = 0;
    if (!name.empty()) {
        if (name != windowTitleState.fabricPath) {
            addRecentOfLoad(name, kLoadFabric);
        }
        windowTitleState.fabricPath = name;
        setFabricPath(name.c_str());
        // With one folder for everything, the outputs follow the fabric.
        applySinglePath();
    }
    // Mended: no control of the jacquard window is greyed out here unless
    // the weave has the design's jacquard weave size with an indexed design
    // loaded. The one whose work needs exactly that is "Mask to colour"
    // (Design menu), which paints the float mask into such a design; but
    // with any other weave, or with no design, the same command makes a new
    // three-colour design of the mask, and greying it after such a load
    // would take that working command away. The other candidates ("Design
    // from the weave", the weave panel's commands) work at every size too.
    // The fil-coupe controls, the design's repeat menus and its weft layout
    // follow what was read.
    if (fabricReadUi.filCoupeControls) fabricReadUi.filCoupeControls();
    if (designCommandHooks.showDivisionMenus) designCommandHooks.showDivisionMenus();
    parseExtraWeftLayout();
    buildWeftPickSequence(designImage.jacquardWeaveHeight, 1);
    if (!f.warpPatternCode.empty()) f.warpPatternHash = threadSequenceHash(0);
    if (!f.weftPatternCode.empty()) f.weftPatternHash = threadSequenceHash(1);
    takeStoredPatternNames();
    if (fabricReadUi.colourwayValues) fabricReadUi.colourwayValues();
    if (fabricReadUi.floatChoices) fabricReadUi.floatChoices();
    // With the float marks shown their histogram is made anew; a multi-layer
    // weave gets its float marks shown (operation 36 switches them).
    if (showFloatMarks) applyToWeaveCB(nullptr, const_cast<char *>("30"), nullptr);
    updateWindowTitle(name.c_str(), 0);
    updateThreadColorPixels();
    // The consumption window follows the fabric read.
    consumptionCB(nullptr, const_cast<char *>("0"), nullptr);
    if (weaveState.warpLayers * weaveState.weftLayers > 1 && !showFloatMarks)
        applyToWeaveCB(nullptr, const_cast<char *>("36"), nullptr);
    changeColorCB(nullptr, const_cast<char *>("3"), nullptr);
    if (fabricReaderSettings.saveSelvedgeInFabric || setupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC)) redrawLoomWeaves();
    // With fil-coupe on, the directions in which the weave has floats to cut
    // become the fil-coupe type; a weave without such floats has the
    // fil-coupe simulation switched off (its cut length is still saved).
    if (f.coupeSim) {
        if (const int type = hasLongFloats(f.coupeTypeSim)) {
            f.coupeTypeSim = type;
            if (fabricReadUi.selectFilCoupeType) fabricReadUi.selectFilCoupeType(type);
        } else {
            f.coupeSim = 0;
            f.coupeLengthKept = 1;
        }
        if (fabricReadUi.filCoupeControls) fabricReadUi.filCoupeControls();
    }
    // A weft blanket read with the fabric: the size its entries give tells
    // whether the fabric is the blanket, whatever is edited later.
    takeReadBlanketSize();
    fabricFollowUp.filCoupe = 0;
    return currentFile.status = 1;
}

int loadTechFile() {
    FILE *s = currentFile.stream;
    char *line = sharedLineBuffer;
    char *value = nullptr;
    int status = 1;
    if (!s || !line) return currentFile.status = 0;
    currentColorKind = kBackgroundColor;
    resetFabric(0);
    weftBlanket.selection = 0;
    if (!readTrimmedLine(s, 1, line, &value) || !isFabricHeader(line)) status = 0;
    const bool tech = status == 1 && readTrimmedLine(s, 1, line, &value) && std::strncmp(line, "TECH", 4) == 0;
    if (status == 1 && (!readTrimmedLine(s, 1, line, &value) || line[0] != '#')) status = 0;
    FabricProperties &f = fabricProperties;
    if (status == 1) {
        float warp, unused;
        if (readDensities(s, &warp, &unused))
            f.warpDensity = clampDensity(warp);
        else
            status = 0;
    }
    parkColourEditor();
    for (int y = 0; y < 25; ++y) {
        freeYarn(&yarnTable[y], 1);
        resetYarnRecord(&yarnTable[y]);
    }
    setSelvedgeThreads(0);
    if (status == 1 && tech) {
        TechLine t;
        if (!readTechLine(s, &t)) {
            status = 0;
        } else {
            for (int y = 0; y < 25; ++y) yarnTable[y].count = t.v[1];
            if (!setSelvedgeThreads(t.selvedgeThreads)) status = 0;
            f.totalWarpThreads = clampEnds(t.ends);
            f.widthInReed = t.v[3];
        }
    }
    if (status == 1) status = readFabricProperties(0);
    showFabricProperties();
    copyWarpColorsToAllVariants();
    if (status == 1) {
        lastTechFileName = currentFile.fileName;
        if (!loadBatchFlag) redisplayAll();
        updateWindowTitle(currentFile.fileName.c_str(), 0);
        consumptionCB(nullptr, const_cast<char *>("0"), nullptr);
        // A multi-layer weave gets its float marks shown, as after a fabric.
        if (weaveState.warpLayers * weaveState.weftLayers > 1 && !showFloatMarks)
            applyToWeaveCB(nullptr, const_cast<char *>("36"), nullptr);
        changeColorCB(nullptr, const_cast<char *>("3"), nullptr);
    }
    if (!f.warpPatternCode.empty()) f.warpPatternHash = threadSequenceHash(0);
    takeStoredPatternNames();
    return currentFile.status = status;
}
