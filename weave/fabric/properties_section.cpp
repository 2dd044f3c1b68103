// The fabric properties section: the keyword rows, the weft blanket, the
// background colour, the selvedge, the yarn definitions and the warp and weft
// patterns with their colour tables.
#include "fabric/properties_section.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/pattern_tools.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/colour_lines.h"
#include "fabric/current_file.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_sections.h"
#include "fabric/fabric_state.h"
#include "fabric/properties_helpers.h"
#include "fabric/properties_keywords.h"
#include "fabric_common/text_tags.h"
#include "fabric/weft_blanket.h"
#include "fabric/yarn_file.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/xt_types.h"

void warp2weftCB(Widget w, XtPointer client, XtPointer call);
const char *message(int n);

// The message box of the weft blanket check (set by the window; without
// one the text goes to standard output).
void (*blanketMessageSink)(const char *text) = nullptr;
void (*showShadeRestart)(int side) = nullptr;

namespace {
void showBlanketMessage(const char *text) {
    if (blanketMessageSink)
        blanketMessageSink(text);
    else
        std::printf("%s\n", text);
}
}  // namespace

namespace {

bool matchesPropertiesSection(const char *line, const char *keyword) {
    const int tag = findTextTag(keyword);
    return tag >= 0 && matchTextTag(line, tag);
}

// A line of "#" and nothing else but blanks and the line end.
bool isLoneHashLine(const char *line) {
    if (line[0] != '#') return false;
    for (const char *p = line + 1; *p; ++p)
        if (*p != '\n' && *p != '\r' && *p != ' ' && *p != '\t') return false;
    return true;
}

const char *valueOfPropertiesSection(const char *line) {
    const char *eq = std::strchr(line, '=');
    return eq ? eq + 1 : "";
}

// One line with a number; false at the end or when it is no number.
bool numberLine(FILE *s, char *line, int *n) {
    char *value = nullptr;
    if (!readTrimmedLine(s, 1, line, &value)) return false;
    char *end = nullptr;
    const long v = std::strtol(line, &end, 10);
    if (end == line) return false;
    *n = int(v);
    return true;
}

bool hashLine(FILE *s, char *line) {
    char *value = nullptr;
    return readTrimmedLine(s, 1, line, &value) && line[0] == '#';
}

// The pattern text line (its newline dropped); a "#" line fails.
bool patternLine(FILE *s, char *line, std::string *text) {
    char *value = nullptr;
    if (!readTrimmedLine(s, 1, line, &value) || line[0] == '#') return false;
    *text = line;
    if (!text->empty() && text->back() == '\n') text->pop_back();
    return true;
}

// The colour table after a pattern, or the line put back.
bool colourTable(FILE *s, char *line, int side, int utf8) {
    char *value = nullptr;
    if (!readTrimmedLine(s, 1, line, &value)) return true;
    if (matchTextTag(line, 52) || matchTextTag(line, 53)) return readColorTable(side, ThreadColorTable, s, utf8) == 1;
    unreadLine(s, line);
    return true;
}

// A side's pattern type as read: the record's mirror (-1 none, 0 full, 1
// without the end runs), shown in the side's mirror menu as entry type + 1,
// before the pattern text is decoded with it. Every fabric sets it, so a
// fabric opened after a mirrored one keeps no mirror of that one. The writer
// writes the record's mirror back.
void takePatternType(int side, int type) {
    fabricProperties.patternType[side] = type;
    patternRecords[side].mirrorMode = int8_t(type);
    if (patternFieldUi.mirrorMenu && type <= 1) patternFieldUi.mirrorMenu(side, type + 1);
}

// The patterns and colour tables at the end of the section; the current line
// holds the first number line.
bool readEndPart(FILE *s, char *line, int apply, int utf8) {
    char *value = nullptr;
    // The free "#" line before the number line.
    if (line[0] == '#' && !readTrimmedLine(s, 1, line, &value)) return false;
    char *end = nullptr;
    const long repeats = std::strtol(line, &end, 10);
    if (end == line || (repeats != 0 && repeats != 1)) return false;
    int type;
    if (!hashLine(s, line) || !numberLine(s, line, &type) || type < -1 || type > 2) return false;
    takePatternType(0, type);
    std::string text;
    if (!patternLine(s, line, &text)) return false;
    setPatternFromText(0, text.c_str());
    if (!colourTable(s, line, 0, utf8)) return false;
    if (repeats == 1) {
        if (apply) warp2weftCB(nullptr, const_cast<char *>("0"), nullptr);
        return true;
    }
    if (!hashLine(s, line)) return false;
    // Without applying, the weft type and pattern lines are passed over as
    // they stand: a TECH load takes no weft from them.
    if (!apply) {
        if (!readTrimmedLine(s, 1, line, &value) || !readTrimmedLine(s, 1, line, &value)) return false;
        return colourTable(s, line, 1, utf8);
    }
    if (!numberLine(s, line, &type) || type < -1 || type > 2) return false;
    if (!patternLine(s, line, &text)) return false;
    if (apply) {
        takePatternType(1, type);
        setPatternFromText(1, text.c_str());
    }
    return colourTable(s, line, 1, utf8);
}

// The colour shades of a side as read ("B_SHADES_X=" ... "B_MAP_X="): the
// pattern record's sections, their width and colour maps, the separator
// field and the restart toggle; the patterns decoded after this take them.
void applyReadShades(int side) {
    FabricProperties &f = fabricProperties;
    PatternRecord &r = patternRecords[side];
    r.sectionCount = std::clamp(f.shades[side], 1, kMaxSections);
    if (f.shadeWidth[side] >= 10 && f.shadeWidth[side] <= 3000) r.sectionLength = f.shadeWidth[side];
    const int offset = side == 1 ? 25 : 0;
    const std::vector<uint8_t> &map = f.shadeMap[side];
    // A shade the map does not give keeps its base colour.
    for (int base = 0; base < 25; ++base)
        for (int k = 1; k < r.sectionCount && k < kShadeMapStride; ++k) {
            const size_t at = size_t(base + offset) * kShadeMapStride + size_t(k);
            const bool given = at < map.size() && map[at] != kNoShade && map[at] >= offset && map[at] - offset < 25;
            r.sectionColorMaps[k][base] = uint8_t(given ? map[at] - offset : base);
        }
    separatorFieldTexts[side] = f.shadeSeparator[side];
    restartToggles[side] = f.shadeReset[side] != 0;
    takeLiveShades(side);
    if (patternToolsUi.separatorField) patternToolsUi.separatorField(side);
    if (showShadeRestart) showShadeRestart(side);
    if (patternToolsUi.sectionSpins) patternToolsUi.sectionSpins(side);
}

// What the keyword rows read and the patterns decode with: the double weft
// insertion and the shades.
void applyReadKeywordValues(int apply) {
    if (apply) doubleWeftInsertion = fabricProperties.doubleWeftInsertion != 0;
    applyReadShades(0);
    if (apply) applyReadShades(1);
}

// The variable patterns (pattern records 3 to 10) with their switches, and
// the nine weft densities in their unit fields (10 to 18), once the weft
// pattern they run along is in place.
void applyReadVariablePatterns() {
    FabricProperties &f = fabricProperties;
    for (int k = 3; k <= 10; ++k)
        if (!f.variablePattern[k].empty()) setPatternFieldText(k, f.variablePattern[k].c_str());
    for (int k = 0; k < 9; ++k)
        if (double *d = unitFieldValue(10 + k)) *d = f.varWeftDensityValues[k];
}

}  // namespace

int readFabricProperties(int apply) {
    FILE *s = currentFile.stream;
    char *line = sharedLineBuffer;
    char *value = nullptr;
    FabricProperties &f = fabricProperties;
    if (!s || !readTrimmedLine(s, 1, line, &value)) return 0;
    int result = line[0] == '#' ? 1 : 0;
    f.utf8 = 0;
    f.firstWarpThreadRight = 0;
    // The technical density is off unless the section names it, whatever
    // the fabric read before had.
    f.densityTech = 0;
    const int generatorTypeBefore = f.cwwType;
    // Variable patterns and a transparent overprint colour the section does
    // not name are none.
    if (apply) {
        for (int k = 3; k <= 10; ++k) f.variablePattern[k].clear();
        f.overprintTransparentGiven[0] = f.overprintTransparentGiven[1] = 0;
    }
    // The keywords begin on the section's first line. Mend: files written
    // here before had a line of a lone "#" in front of them; matched from
    // that line every keyword would be out of place and the whole section's
    // values lost, so a lone "#" first line is passed over.
    bool more = true;
    if (isLoneHashLine(line)) more = readTrimmedLine(s, 1, line, &value) != 0;
    // The warp denting field shows "2" and, when applying, the weft
    // regulator field is empty unless the section gives them.
    f.denting = "2";
    if (apply) f.regulator.clear();
    if (more) more = readPropertyKeywords(s, line, apply, &result) != 0;
    // A keyword line out of its place matched no later row and is still the
    // current line; the end part reads on from the line after it. Keyword
    // lines that follow it stood after it in the table and are passed over
    // as well (their values keep what the reset gave), so that the file
    // still opens: taken as a number line they would fail the whole load.
    while (more && isPropertyKeywordLine(line)) {
        char *skipped = nullptr;
        more = readTrimmedLine(s, 1, line, &skipped) != 0;
    }
    applyReadKeywordValues(apply);
    if (apply && f.cwwType != generatorTypeBefore && fabricReadUi.generatorType) fabricReadUi.generatorType(f.cwwType);
    setSpacingText(0, f.denting);
    if (apply) setSpacingText(1, f.regulator);
    bool exactLayouts = false;
    if (more) more = readWeftBlanketBlock(s, line, apply, &result, &exactLayouts) != 0;
    auto next = [&] { more = more && readTrimmedLine(s, 1, line, &value) != 0; };
    if (more && matchTextTag(line, 490)) {
        if (!readPriceSection(s, 0, apply)) result = 0;
        more = line[0] != '\0';
    } else if (setupInt(SK_SHOW_PRICE)) {
        FabricPrice &p = f.price;
        for (float *v : {&p.warping, &p.sizing, &p.weaving, &p.darningRaw, &p.pieceDyeing, &p.finishing,
                         &p.darningFinished, &p.transport, &p.piecesLength, &p.tailoring, &p.rawMargin,
                         &p.operatingMargin, &p.commercialMargin, &p.financing, &p.provisions})
            *v = 1.0f;
        showFabricMeasuresOfRead();
    }
    if (more && matchesPropertiesSection(line, "BACKCOLOR=")) {
        if (apply) {
            std::string colour = valueOfPropertiesSection(line);
            parseColorLine(colour.data(), &ThreadColorTable[kBackgroundSlot], f.utf8);
        }
        next();
    }
    if (more && std::strncmp(line, "#XOFFSET=", 9) == 0) {
        next();
        if (more && line[0] != '#') result = 0;
    }
    if (more && std::strncmp(line, "#SELVEDGE=", 10) == 0) {
        // A value that is not a number leaves the selvedge as it is.
        int k = 0;
        if (std::sscanf(line + 10, "%d", &k) != 1) {
        } else if (k < 0 || k > 15) {
            result = 0;
        } else if (patternRecords[2].threadCount > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%d%c", patternRecords[2].threadCount, 'A' + k);
            setPatternFromText(2, text);
        }
        next();
        if (more && line[0] != '#') result = 0;
    }
    if (more && matchesPropertiesSection(line, "SELVEDGE_PATTERN=")) {
        setPatternFromText(2, valueOfPropertiesSection(line));
        next();
    }
    if (more && matchesPropertiesSection(line, "Y_DEF=")) {
        int status = 1;
        if (!readYarnSection(line, &status, apply, 0, -1, yarnTable, ThreadColorTable, 250, 0, s, f.utf8)) result = 0;
    }
    if (result == 1 && more && !readEndPart(s, line, apply, f.utf8)) result = 0;
    if (apply) applyReadVariablePatterns();
    if (result == 0) std::printf("%s %s\n", message(165), currentFile.fileName.c_str());
    if (exactLayouts) {
        std::string wrong;
        for (int i = 0; i < weftBlanket.fabrics && i < kBlanketFabrics; ++i)
            if (weftBlanket.entries[i].weftColoursInUse > weftBlanket.yarns) wrong += " " + std::to_string(i + 1);
        if (!wrong.empty()) showBlanketMessage(("Wrong weft blanket fabric: " + wrong).c_str());
    }
    if (result == 1 && !f.firstWarpThreadRight && setupInt(SK_FIRST_WARP_THREAD_RIGHT)) mirrorWarpPattern();
    return result;
}
