// Colourway records, the price section, stored pattern files and the loom
// layout section.
#include "fabric/fabric_sections.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric/fabric_state.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "fabric/yarn_file.h"
#include "jacquard/card_formats.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_weaves.h"
#include "motifc/textutil.h"
#include "shell/setupkeys.h"
#include "weave_editor/xt_types.h"

void setFabricModified(int flag);
void showFabricMeasures();
// The program's main window (null in the tools that read fabrics).
extern Widget topLevel;
// The loom output window's punch information and card preview.
void displayPunchInfoCB(Widget w, XtPointer client, XtPointer call);
void previewJacCB(Widget w, XtPointer client, XtPointer call);

namespace {

bool matchesFabricSections(const char *line, const char *keyword) {
    const int tag = findTextTag(keyword);
    return tag >= 0 && matchTextTag(line, tag);
}

// The text after the first "=" without the line's newline.
std::string valueText(const char *line) {
    const char *eq = std::strchr(line, '=');
    std::string v = eq ? eq + 1 : "";
    if (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
}

bool intValueFabricSections(const char *line, long *out) {
    const std::string v = valueText(line);
    char *end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (end == v.c_str()) return false;
    *out = n;
    return true;
}

bool digitsAndBlanks(const std::string &t) {
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ' ') return false;
    return true;
}

}  // namespace

int readVariantsSection(FILE *s) {
    char *line = sharedLineBuffer;
    char *value = nullptr;
    FabricColourways &c = fabricColourways;
    rebuildVariantTable();
    const int count = int(variantTable.size());
    // The colour editor works on the colourways' colours while they are read
    // (its side 5), and goes back to its own side afterwards.
    const int keptKind = currentColorKind;
    currentColorKind = kVariantColor;
    switchVariant(count - 1, 0);
    int result = 1;
    for (int v = 0; v < count && result == 1; ++v) {
        VariantRecord &r = *variantTable[size_t(v)];
        bool haveLine = false;
        while (result == 1) {
            if (!haveLine && !readTrimmedLine(s, 1, line, &value)) {
                result = 0;
                break;
            }
            haveLine = false;
            if (line[0] != '#') {
                result = 0;
                break;
            }
            if (matchTextTag(line, 33)) break;  // "END"
            long n;
            if (matchesFabricSections(line, "VAR_PROTECT=")) {
                if (!intValueFabricSections(line, &n) || n < 1 || n > count)
                    result = 0;
                else
                    c.protect = int(n);
            } else if (matchesFabricSections(line, "VAR_FIRST_WEFT=")) {
                if (!intValueFabricSections(line, &n) || n < 1 || n > 65533)
                    result = 0;
                else
                    r.firstWeft = int(n);
            } else if (matchesFabricSections(line, "VAR_NUM_WEFTS=")) {
                if (!intValueFabricSections(line, &n) || n < 1 || n > 10000000)
                    result = 0;
                else
                    r.weftCount = int(n);
            } else if (matchesFabricSections(line, "VAR_SELECTED=")) {
                if (!intValueFabricSections(line, &n) || n < 0 || n > 1)
                    result = 0;
                else
                    r.selected = int(n);
            } else if (matchesFabricSections(line, "VAR_NAME=")) {
                r.name = valueText(line);
            } else if (matchesFabricSections(line, "VAR_NOTE=")) {
                r.note = valueText(line);
            } else if (matchesFabricSections(line, "VAR_YARN=")) {
                int y, src;
                if (std::sscanf(valueText(line).c_str(), "%d %d", &y, &src) != 2 || y < 0 || y > 49 || src < -1 ||
                    src > v * 50 + 49) {
                    result = 0;
                    break;
                }
                if (src == -1) {
                    int status = 1;
                    if (!readTrimmedLine(s, 1, line, &value) || !matchesFabricSections(line, "Y_DEF=")) {
                        result = 0;
                        break;
                    }
                    // The yarn reader works on whole tables: the block is read
                    // into scratch yarns and a scratch colour table, and its
                    // first letter's yarn with its colour steps goes into yarn
                    // y of the colourway (further letters into their own).
                    static std::vector<ColorEntry> scratch(kThreadColorSlots);
                    static YarnRecord scratchYarns[kYarnRecords] = {};
                    for (YarnRecord &sy : scratchYarns) {
                        freeYarn(&sy, 1);
                        resetYarnRecord(&sy);
                    }
                    const std::string letters = valueText(line);
                    // Each letter's scratch slot and the colourway's yarn it
                    // goes to; the colours the block does not give stay.
                    auto eachLetter = [&](bool back) {
                        for (size_t i = 0; i < letters.size(); ++i) {
                            const char c = letters[i];
                            const int from = c >= 'A' && c <= 'Y' ? c - 'A' : c >= 'a' && c <= 'y' ? c - 'a' + 25 : -1;
                            if (from < 0) break;
                            const int target = i == 0 ? y : from;
                            if (back) copyYarn(&scratchYarns[from], &r.yarns[target]);
                            for (int k = 0; k < kVariantColourSteps; ++k) {
                                ColorEntry *a = &scratch[size_t(k * 50 + from)], *b = &r.colors[k * 50 + target];
                                back ? copyColorEntry(a, b) : copyColorEntry(b, a);
                            }
                        }
                    };
                    eachLetter(false);
                    const int read = readYarnSection(line, &status, 1, 0, -1, scratchYarns, scratch.data(), 50, 0, s,
                                                     fabricProperties.utf8);
                    if (read) eachLetter(true);
                    for (ColorEntry &e : scratch) {
                        std::free(e.code);
                        std::free(e.name);
                        e = ColorEntry{};
                    }
                    if (!read) {
                        result = 0;
                        break;
                    }
                    countYarnColors(&r, y);
                    haveLine = status == 1;
                    if (!haveLine) result = 0;
                } else {
                    VariantRecord &from = *variantTable[size_t(src / 50)];
                    const int fy = src % 50;
                    if (&from != &r || fy != y) {
                        copyYarn(&from.yarns[fy], &r.yarns[y]);
                        const int steps = from.yarns[fy].colorSteps < 1   ? 1
                                          : from.yarns[fy].colorSteps > 6 ? 6
                                                                          : from.yarns[fy].colorSteps;
                        for (int k = 0; k < steps; ++k)
                            copyColorEntry(&from.colors[k * 50 + fy], &r.colors[k * 50 + y]);
                    }
                }
            }
        }
    }
    clearVariantChanged();
    switchVariant(0, 0);
    currentColorKind = keptKind;
    return result;
}

// The fabric's measures worked out again and shown in the price and
// consumption fields; without the main window there are no fields, and a
// report that needs the measures works them out itself.
void showFabricMeasuresOfRead() {
    if (topLevel) showFabricMeasures();
}

int readPriceSection(FILE *s, int withHeader, int apply) {
    char *line = sharedLineBuffer;
    char *value = nullptr;
    if (withHeader && (!readTrimmedLine(s, 1, line, &value) || !matchTextTag(line, 490))) return 0;
    FabricProperties &f = fabricProperties;
    FabricPrice &p = f.price;
    int result = 1;
    bool more = readTrimmedLine(s, 1, line, &value) != 0;
    bool pieces = false;
    // A value that is no finite number fails the section and is not stored.
    auto take = [&](const char *keyword, float *target, bool store, bool last) {
        if (!more || !matchesFabricSections(line, keyword)) return false;
        const std::string v = valueText(line);
        char *end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        if (!std::isfinite(d)) {
            result = 0;
        } else if (store) {
            *target = end == v.c_str() ? 0.0f : float(d);
        }
        if (!last) more = readTrimmedLine(s, 1, line, &value) != 0;
        return true;
    };
    take("P_WARPING=", &p.warping, true, false);
    take("P_SIZING=", &p.sizing, true, false);
    const bool a = apply != 0;
    take("P_WEAVING=", &p.weaving, a, false);
    take("P_DARNING_RAW=", &p.darningRaw, a, false);
    take("P_PIECE_DYEING=", &p.pieceDyeing, a, false);
    take("P_FINISHING=", &p.finishing, a, false);
    take("P_DARNING_FINISHED=", &p.darningFinished, a, false);
    take("P_TRANSPORT=", &p.transport, a, false);
    if (take("P_PIECES_LENGTH=", &p.piecesLength, a, false)) {
        pieces = true;
        take("P_TAILORING=", &p.tailoring, a, false);
    }
    take("P_RAW_MARGIN=", &p.rawMargin, a, false);
    take("P_OPERATING_MARGIN=", &p.operatingMargin, a, false);
    take("P_COMMERCIAL_MARGIN=", &p.commercialMargin, a, false);
    take("P_FINANCING=", &p.financing, a, false);
    take("P_PROVISIONS=", &p.provisions, a, withHeader != 0);
    // The tailoring flag follows "P_PIECES_LENGTH=" only when the section's
    // values are applied. Of the two rules that disagree here (set it from
    // every section, or leave it with a TECH load) this follows the one a
    // user expects: a TECH load (apply 0) takes neither the pieces length
    // nor the tailoring value, and a flag set from a line whose values were
    // thrown away would price the fabric's own values with another file's
    // switch.
    if (apply) f.priceTailoring = pieces ? 1 : 0;
    f.priceRead = 1;
    if (result == 1) showFabricMeasuresOfRead();
    // Inside a fabric file the caller goes on with the current line.
    if (!withHeader && !more) line[0] = '\0';
    return result;
}

int readStoredPattern(int side, PatternLibraryEntry *entry, FILE *s) {
    char *line = sharedLineBuffer;
    char *value = nullptr;
    if (side < 0 || side > 1 || !readTrimmedLine(s, 1, line, &value)) return 0;
    bool hashLine = false;
    unsigned hash = 0;
    int threads = 0, flags = 0;
    if (matchesFabricSections(line, "WW_CRC=")) {
        if (std::sscanf(valueText(line).c_str(), "%u %d %d", &hash, &threads, &flags) != 3) return 0;
        hashLine = true;
        if (!readTrimmedLine(s, 1, line, &value)) line[0] = '\0';
    }
    const bool patternLine = matchesFabricSections(line, "WW_PATTERN=");
    // Mend: a hash line without the pattern line is neither loaded nor
    // listed and the fabric is left as it was. The read fails; storing the
    // hash, marking the fabric modified and dropping its pattern type for
    // it would change the fabric for a file that was not taken (a failure
    // that changes data).
    if (hashLine && !patternLine) return 0;
    const std::string text = patternLine ? valueText(line) : std::string();
    if (entry) {
        if (hashLine) {
            entry->hash = hash;
            entry->threads = threads;
            entry->flags = uint8_t(flags);
        }
        if (patternLine) entry->text = text;
        return hashLine && patternLine ? 1 : 0;
    }
    if (hashLine) {
        (side ? fabricProperties.weftPatternHash : fabricProperties.warpPatternHash) = hash;
        // A stored pattern is written in thread counts without a mirror: the
        // side's mirror is off before its text is read, so the threads come
        // back as they were stored.
        patternRecords[side].mirrorMode = -1;
        if (patternFieldUi.mirrorMenu) patternFieldUi.mirrorMenu(side, 0);
    }
    if (patternLine) setPatternFromText(side, text.c_str());
    if (hashLine) {
        setFabricModified(1);
        fabricProperties.patternType[side] = -1;
        redisplayAll();
    }
    // A file of the pattern line alone is loaded too (it has no hash, so the
    // library does not list it), and the load counts as done.
    return patternLine ? 1 : 0;
}

int readLayoutRows(const char *text, LayoutRow *rows) {
    if (!text || !*text) return 1;
    const char *p = text;
    for (int i = 0; i < kLayoutRows; ++i) {
        if (!*p) return 1;
        int n;
        char c;
        if (std::sscanf(p, "%d%c", &n, &c) != 2) return 0;
        c = char(std::toupper(static_cast<unsigned char>(c)));
        if (c < 'A') c = 'A';
        if (c > 'Y') c = 'Y';
        rows[i].letter = c - 'A';
        rows[i].count = n < 0 ? 0 : n > kMaxLayoutCount ? kMaxLayoutCount : n;
        // On past the item's letter and the one blank that follows it.
        while (*p && !std::isalpha(static_cast<unsigned char>(*p))) ++p;
        if (*p) ++p;
        if (n == 0) return 1;
    }
    return 1;
}

int readLoomLayoutSection(const char *fabricName) {
    FILE *s = currentFile.stream;
    char *line = sharedLineBuffer;
    char *value = nullptr;
    if (!s || !matchTextTag(line, 95)) return currentFile.status = 0;
    LoomLayoutSettings &L = loomLayout;
    for (int k = 1; k <= 15; ++k)
        if (k != 5 && k != 10) freeWeaveEntry(&loomWeaves[k]);
    L.signalThreads.clear();
    L.zones.clear();
    L.selvedgeShuffle = L.plainWeaveOnSkippedHooks = L.weftBytesFirst = L.raiseUnused = L.repeatFirst = 0;
    L.idleWeaveOnFringe = 1;
    L.gzip = L.dosLineEnds = 0;
    L.elongateSelvedge = L.filCoupeSelvedge = 1;
    L.plainWeaveSelvedge3 = L.preSelect = L.preSelectSpeed = L.fringeSpeedCam = L.groundShaftsCam = 0;
    L.invertRegulator = L.invertWeave = L.designType = 0;
    L.linePadding = 1;
    L.multiFloppyIndependentFiles = 0;
    L.selvedgeShaftsLast = 1;
    L.dobbyFormatOption = 3;
    L.topEdge = L.bottomEdge = L.fringe = L.cutMark = L.centerFringe = 0;
    for (int i = 0; i < kLayoutRows; ++i) L.weftLayout[i] = L.hookLayout[i] = LayoutRow{};
    // The cleared rows and the emptied fields show at once, so that a
    // section that fails leaves no rows of the layout before on screen.
    if (loomDialogUi.showClearedLayout) loomDialogUi.showClearedLayout();
    struct IntRow {
        const char *keyword;
        long min, max;
        int *target;
    } const rows[] = {
        {"NO_HOOKS=", 8, 65533, &L.hooks},
        {"JAC_DST=", 0, 6, &loomOutput.destination},
        {"WEFT_BYTES=", 0, 64, &L.weftBytes},
        {"DROP_WIRE_ROWS=", 0, 8, &L.dropWireRows},
        {"SELVEDGE_SHUFFLE=", INT32_MIN, INT32_MAX, &L.selvedgeShuffle},
        {"PLAIN_WEAVE_ON_SKIPPED_HOOKS=", INT32_MIN, INT32_MAX, &L.plainWeaveOnSkippedHooks},
        {"IDLE_WEAVE_ON_FRINGE=", INT32_MIN, INT32_MAX, &L.idleWeaveOnFringe},
        {"WEFT_BYTES_FIRST=", INT32_MIN, INT32_MAX, &L.weftBytesFirst},
        {"RAISE_UNUSED_JAC=", INT32_MIN, INT32_MAX, &L.raiseUnused},
        {"REPEAT_FIRST_JAC=", INT32_MIN, INT32_MAX, &L.repeatFirst},
        {"DO_GZIP_JAC=", INT32_MIN, INT32_MAX, &L.gzip},
        {"DO_DOS_JAC=", INT32_MIN, INT32_MAX, &L.dosLineEnds},
        {"JAC_MAX_WEFT_SELECTORS=", INT32_MIN, INT32_MAX, &L.maxWeftSelectors},
        {"ELONAGATE_SELVEDGE=", INT32_MIN, INT32_MAX, &L.elongateSelvedge},
        {"FIL_COUPE_SELVEDGE=", INT32_MIN, INT32_MAX, &L.filCoupeSelvedge},
        {"PLAIN_WEAVE_SELVEDGE3=", INT32_MIN, INT32_MAX, &L.plainWeaveSelvedge3},
        {"JAC_PRE_SELECT=", 0, 1, &L.preSelect},
        {"JAC_PRE_SELECT_SPEED=", 0, 1, &L.preSelectSpeed},
        {"FRINGE_SPEED_CAM=", INT32_MIN, INT32_MAX, &L.fringeSpeedCam},
        {"GROUND_SHAFTS_CAM=", INT32_MIN, INT32_MAX, &L.groundShaftsCam},
        {"INVERT_REGULATOR=", INT32_MIN, INT32_MAX, &L.invertRegulator},
        {"INVERT_JAC_WEAVE=", INT32_MIN, INT32_MAX, &L.invertWeave},
        {"JAC_DESIGN_TYPE=", 0, 255, &L.designType},
        {"BONAS_LINE_PADDING=", 0, 255, &L.linePadding},
        {"JAC_MULTI_FLOPPY_INDEPENDENT_FILES=", INT32_MIN, INT32_MAX, &L.multiFloppyIndependentFiles},
        {"ELONGATE_INDIVISIBLE_SELVEDGE=", INT32_MIN, INT32_MAX, &L.elongateIndivisibleSelvedge},
        {"MIRROR_DOBBY=", INT32_MIN, INT32_MAX, &L.mirrorDobby},
        {"SELVEDGE_SHAFTS_LAST_CAM=", INT32_MIN, INT32_MAX, &L.selvedgeShaftsLast},
        {"DOBBY_FORMAT_OPT=", INT32_MIN, INT32_MAX, &L.dobbyFormatOption},
        {"EIGHT_DENSITIES_1858=", INT32_MIN, INT32_MAX, &L.eightDensities},
        {"JAC_TOP_BOTTOM_EDGE=", INT32_MIN, INT32_MAX, &L.topEdge},
        {"T_JAC_BOTTOM_EDGE=", INT32_MIN, INT32_MAX, &L.bottomEdge},
        {"JAC_FRINGE=", INT32_MIN, INT32_MAX, &L.fringe},
        {"JAC_CUT_MARK=", INT32_MIN, INT32_MAX, &L.cutMark},
        {"CUT_MARK_SPEED_CAM=", INT32_MIN, INT32_MAX, &L.cutMarkSpeedCam},
        {"JAC_CENTER_FRINGE=", INT32_MIN, INT32_MAX, &L.centerFringe},
    };
    int result = 1;
    while (true) {
        if (!readTrimmedLine(s, 1, line, &value)) return currentFile.status = 0;
        if (matchTextTag(line, 33)) break;
        if (line[0] != '#') {
            result = 0;
            continue;
        }
        bool done = false;
        for (const IntRow &r : rows) {
            if (!matchesFabricSections(line, r.keyword)) continue;
            long n;
            if (!intValueFabricSections(line, &n) || n < r.min || n > r.max) {
                result = 0;
            } else {
                *r.target = int(n);
                if (r.target == &L.topEdge) L.bottomEdge = int(n);
                if (r.target == &loomOutput.destination) selectLoomFormat(100 + int(n));
            }
            done = true;
            break;
        }
        if (done) continue;
        const std::string v = valueText(line);
        if (matchesFabricSections(line, "JAC_OTHER_DST=")) {
            loomOutput.otherDestination = v;
            selectLoomFormat(100 + loomOutput.destination);
        } else if (matchesFabricSections(line, "WEFT_LAYOUT_NAME=")) {
        } else if (matchesFabricSections(line, "WEAVE_SHUFFLE=") || matchesFabricSections(line, "JC5_ZONES=") || matchesFabricSections(line, "SIGNAL_THREADS=")) {
            std::string &t = matchesFabricSections(line, "WEAVE_SHUFFLE=") ? L.weaveShuffle
                             : matchesFabricSections(line, "JC5_ZONES=")   ? L.zones
                                                             : L.signalThreads;
            if (digitsAndBlanks(v))
                t = v;
            else
                result = 0;
        } else if (matchesFabricSections(line, "CAM_FORMAT=")) {
            std::string name = v;
            if (name.find("JC4 Network") != std::string::npos && name.size() >= 8) name.resize(name.size() - 8);
            L.cardFormat = findCardFormatByName(name.c_str());
            selectLoomFormat(L.cardFormat);
            // Stored as the full name of the format it finds.
            L.cardFormatName = getCurrentCardFormatFullName();
        } else if (matchesFabricSections(line, "WEFT_LAYOUT=")) {
            if (!readLayoutRows(v.c_str(), L.weftLayout)) result = 0;
        } else if (matchesFabricSections(line, "HOOK_LAYOUT=")) {
            if (!readLayoutRows(v.c_str(), L.hookLayout)) result = 0;
        } else if (matchesFabricSections(line, "WEAVE_NO=")) {
            long n;
            if (!intValueFabricSections(line, &n) || n < 0 || n > 16) {
                result = 0;
                continue;
            }
            const int k = fabricReaderSettings.saveSelvedgeInFabric;
            int slot = int(n);
            if (k > 0 && (n == 0 || (n == 5 && k > 1) || (n == 10 && k > 2))) slot = kLoomScratchSlot;
            if (!readWeaveEntry(&loomWeaves[slot], s, 1)) result = 0;
        }
    }
    if (result == 1) {
        // With one folder for everything the cards go beside the fabric.
        if (setupInt(SK_SINGLE_PATH) && loomOutput.destination == 3) {
            const char *fabric = fabricName ? fabricName : setupPath(SK_PATH_FABRIC);
            loomOutput.otherDestination = fabric ? fabric : "";
            selectLoomFormat(103);
        }
        // The edges and fringe are on when the layout has any of them.
        L.fringeOn = L.fringe || L.topEdge || L.bottomEdge;
        loomOutputState.edgesAndFringe = L.fringeOn;
        if (loomDialogUi.showLayoutSettings) loomDialogUi.showLayoutSettings();
        llibSetBonasLinePadding(L.linePadding);
        loomOutputState.hooksFromWeave = 0;
        selectLoomFormat(L.cardFormat);
        selectLoomFormat(100 + loomOutput.destination);
        displayPunchInfoCB(nullptr, const_cast<char *>("0"), nullptr);
        redrawLoomWeaves();
        previewJacCB(nullptr, const_cast<char *>("13"), nullptr);
    }
    return currentFile.status = result;
}
