/*
 * Carries the fabric's property lines between a file and the shared fabricProperties record,
 * driven in both directions by one table of keywords. Reading walks the table once beside the
 * stream: a row that matches the current line parses it, stores the value and fetches the next
 * line, so lines are taken only in table order. Work that has to follow a value is marked in
 * fabricFollowUp. Writing first copies the live editor state into the record, then walks the same
 * table and leaves out integers outside their row's range. A further walk gives the record as
 * readable text.
 */
#include "fabric/properties_keywords.h"

#include "jacquard/design_image.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "fabric_common/color_entry.h"
#include "fabric/colour_lines.h"
#include "fabric/current_file.h"
#include "fabric/fabric_state.h"
#include "fabric/properties_helpers.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "jacquard/loom_layout.h"
#include "shell/texthelpers.h"
#include "simulation/render/surface_images.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/shell_services.h"

namespace {

// The kind fixes the type behind a row's untyped target: int for Flag, Int and Digits, float for
// FloatF, double for FloatD, std::string for the text kinds, a vector for ShadeMap and
// ColourLines. The casts in the reader and in both output functions are unchecked, so a field
// whose type changes needs a row of another kind as well.
enum class Kind {
    Flag,        // no value: the flag is set
    Int,         // "%d" in min..max
    Digits,      // leading digits
    FloatF,      // float target; a bad value sets the result, the line is consumed
    FloatD,      // double target; a bad value sets the result and the line stays
    Text,        // text as it stands
    Converted,   // text converted from the fabric's code page
    Ignored,     // read and ignored
    Notes,       // converted, 0x01 becomes a newline
    DentingCode, // at most 49 characters
    WarpSection, // index p q r s
    NineFloats,
    NineInts,
    Three,       // s a d
    Short,       // text of at most 2 characters, longer ignored
    ShadeMap,
    RelativePath,
    ColourLines, // a count 1..256, then that many colour lines
};

// Row flags.
enum : int {
    kApply = 1,       // taken only with the apply flag
    kSelvedge = 2,    // taken only when selvedges are kept in fabrics
    kCoupeOn = 4,     // also switches the fil-coupe simulation on
    kZoom = 8,        // 0 or min..max; 0 turns the automatic zoom on
    kWidthMean = 16,  // the raw width becomes the mean with the width in the reed
    kWarpReed = 32,   // below 1: the reed number
    kAutoZoom1 = 64,  // the automatic zoom of the weft image
};

using At = void *(*)(FabricProperties &);
// The lambda captures nothing, so it converts to the plain function pointer `At`, and the field is
// looked up in whatever record is passed at the call. The field's type is lost in the void
// pointer; only the row's kind tells how to cast it back.
#define AT(expr) [](FabricProperties &f) -> void * { return &f.expr; }

// `min` and `max` count for Int and ColourLines rows only; a warp section's index is checked
// against kWarpSections instead. A null `at` marks a keyword that is read past and never written.
struct Row {
    const char *keyword;
    Kind kind;
    int min, max;
    int flags;
    At at;
};

// The order is part of the format, because the reader never goes back to an earlier row. "UTF8="
// comes before all converted texts, "REED_NO=" before "WARP_REED_NO=", and each "B_SHADES" row
// before its "B_MAP" row, since the later line is read with the help of the earlier value.
// "DENTING_CODE=" stands twice so that it is accepted before or after "DENTING="; the output
// functions use its first row only.
const Row kRows[] = {
    {"UTF8=", Kind::Flag, 0, 0, 0, AT(utf8)},
    {"FIRST_WARP_THREAD_RIGHT=", Kind::Flag, 0, 0, 0, AT(firstWarpThreadRight)},
    {"DIVISION=", Kind::Converted, 0, 0, kApply, AT(division)},
    {"FNAME=", Kind::Converted, 0, 0, kApply, AT(fabricName)},
    {"FCODE=", Kind::Converted, 0, 0, kApply, AT(fabricCode)},
    {"FDESIGN=", Kind::Converted, 0, 0, kApply, AT(design)},
    {"FVARIANT=", Kind::Converted, 0, 0, kApply, AT(variant)},
    {"SEASON=", Kind::Converted, 0, 0, kApply, AT(season)},
    {"CUSTOMER=", Kind::Converted, 0, 0, kApply, AT(customer)},
    {"STATUS=", Kind::Converted, 0, 0, kApply, AT(status)},
    {"DERIVED_FROM=", Kind::Converted, 0, 0, kApply, AT(derivedFrom)},
    {"FABRIC_IN_STOCK=", Kind::Int, 0, 1, kApply, AT(inStock)},
    {"FABRIC_CUT=", Kind::Int, 0, 2, kApply, AT(fabricCut)},
    {"NUM_FABRICS=", Kind::Int, 0, 9, kApply, AT(numberOfFabrics)},
    {"COMMERCIAL_REPEAT_X=", Kind::Int, 0, 65533, kApply, AT(commercialRepeat[0])},
    {"COMMERCIAL_REPEAT_Y=", Kind::Int, 0, 65533, kApply, AT(commercialRepeat[1])},
    {"TYPE=", Kind::Text, 0, 0, kApply, AT(type)},
    {"TYPE_BITS=", Kind::Int, 0, 131072, kApply, AT(typeBits)},
    {"DESIGNER=", Kind::Text, 0, 0, kApply, AT(designer)},
    {"CARD_NAME=", Kind::Text, 0, 0, kApply, AT(cardName)},
    {"NOTES=", Kind::Notes, 0, 0, kApply, AT(notes)},
    {"FINISHED_WIDTH=", Kind::FloatD, 0, 0, kWidthMean, AT(reedWidth)},
    {"RAW_WIDTH=", Kind::FloatD, 0, 0, 0, AT(rawWidth)},
    {"REED_NO=", Kind::FloatD, 0, 0, 0, AT(reedNumber)},
    {"DENTING_CODE=", Kind::DentingCode, 0, 0, 0, AT(dentingCode)},
    {"DENTING=", Kind::Text, 0, 0, 0, AT(denting)},
    {"DENTING_CODE=", Kind::DentingCode, 0, 0, 0, AT(dentingCode)},
    {"REGULATOR=", Kind::Text, 0, 0, kApply, AT(regulator)},
    {"SELVEDGE_DENTING=", Kind::Text, 0, 0, 0, AT(selvedgeDenting)},
    {"SELVEDGE_DENTS=", Kind::Int, 0, 65533, 0, AT(selvedgeDents)},
    {"SELVEDGE_SHAFT_POS=", Kind::Int, 0, 2, kApply | kSelvedge, AT(selvedgeShaftPos)},
    {"SELVEDGE_SHAFT_FROM_GROUND=", Kind::Int, 0, 1, kApply | kSelvedge, AT(selvedgeShaftFromGround)},
    {"GROUND_SELVEDGE_SHAFT_POS=", Kind::Int, 0, 1, kApply | kSelvedge, AT(groundSelvedgeShaftPos)},
    {"ELONAGATE_SELVEDGE=", Kind::Int, 0, 3, kApply | kSelvedge,
     [](FabricProperties &) -> void * { return &loomLayout.elongateSelvedge; }},
    {"DENSITY_TECH=", Kind::Digits, 0, 0, 0, AT(densityTech)},
    {"LOSS_WARP=", Kind::FloatF, 0, 0, kApply, AT(lossWarp)},
    {"LOSS_WEFT=", Kind::FloatF, 0, 0, kApply, AT(lossWeft)},
    {"WEAVING_SHRINKAGE=", Kind::FloatF, 0, 0, kApply, AT(weavingShrinkage)},
    {"FINISHING_SHRINKAGE=", Kind::FloatF, 0, 0, kApply, AT(finishingShrinkage)},
    {"FINISHING_WEIGHT_CHANGE=", Kind::FloatF, 0, 0, kApply, AT(finishingWeightChange)},
    {"FINISHING_1=", Kind::Ignored, 0, 0, 0, nullptr},
    {"FINISHING_2=", Kind::Ignored, 0, 0, 0, nullptr},
    {"FINISHING=", Kind::Text, 0, 0, kApply, AT(finishing)},
    {"FINISHING_BITS=", Kind::Int, 0, 131072, kApply, AT(finishingBits)},
    {"WARP_CODE=", Kind::Text, 0, 0, 0, AT(warpCode)},
    {"WARP2_CODE=", Kind::Text, 0, 0, 0, AT(warp2Code)},
    {"NUM_WARP_SECTIONS=", Kind::Int, 0, 40, 0, AT(numberOfWarpSections)},
    {"WARPER_NUM=", Kind::Int, -2147483647, 2147483647, 0, AT(warperNumber)},
    {"WARP_INCLUDE_SELVEDGES=", Kind::Int, -2147483647, 2147483647, 0, AT(warpIncludeSelvedges)},
    {"WARP_SECTION=", Kind::WarpSection, 0, 39, 0, AT(warpSections)},
    {"WARP_REED_NO=", Kind::FloatD, 0, 0, kWarpReed, AT(warpReedNumber)},
    {"WARP_DENTING=", Kind::Text, 0, 0, 0, AT(warpDenting)},
    {"WARP_BEAM_WIDTH=", Kind::FloatD, 0, 0, 0, AT(warpBeamWidth)},
    {"WARP_NOTES=", Kind::Text, 0, 0, 0, AT(warpNotes)},
    {"WARP_PATTERN_CODE=", Kind::Text, 0, 0, 0, AT(warpPatternCode)},
    {"WEFT_PATTERN_CODE=", Kind::Text, 0, 0, kApply, AT(weftPatternCode)},
    {"FIRST_WARP_FROM_CREEL=", Kind::Int, 0, 1, 0, AT(firstWarpFromCreel)},
    {"TWO_WARP_BEAMS=", Kind::Int, 0, 5, 0, AT(twoWarpBeams)},
    {"TWO_BEAMS_SHAFT=", Kind::Int, 2, 100, 0, AT(twoBeamsShaft)},
    {"TWO_BEAMS_DENT=", Kind::Int, 1, 16, 0, AT(twoBeamsDent)},
    {"TWO_BEAMS_THREADS_WARP1=", Kind::Int, 0, 65533, 0, AT(twoBeamsThreadsWarp1)},
    {"TWO_BEAMS_YARN=", Kind::Text, 0, 0, kApply, AT(twoBeamsYarn)},
    {"TWO_WARP_BEAMS_CUSTOM=", Kind::Text, 0, 0, kApply, AT(twoWarpBeamsCustom)},
    {"TAKE_UP_WARP2=", Kind::FloatF, 0, 0, 0, AT(takeUpWarp2)},
    {"SECOND_WARP_FROM_CREEL=", Kind::Int, 0, 1, 0, AT(secondWarpFromCreel)},
    {"VAR_WEFT_DENSITY=", Kind::Text, 0, 0, kApply, AT(variablePattern[3])},
    {"VAR_WEFT_DENSITY_VALUES=", Kind::NineFloats, 0, 0, kApply, AT(varWeftDensityValues)},
    {"VAR_WARP_TENSION=", Kind::Text, 0, 0, kApply, AT(variablePattern[4])},
    {"VAR_WARP_TENSION_VALUES=", Kind::NineInts, 0, 0, kApply, AT(varWarpTensionValues)},
    {"VAR_LOOM_SPEED=", Kind::Text, 0, 0, kApply, AT(variablePattern[5])},
    {"VAR_LOOM_SPEED_VALUES=", Kind::NineInts, 0, 0, kApply, AT(varLoomSpeedValues)},
    {"VAR_SELVEDGES=", Kind::Text, 0, 0, kApply, AT(variablePattern[6])},
    {"TERRY=", Kind::Text, 0, 0, kApply, AT(variablePattern[7])},
    {"PILE_HEIGHT=", Kind::Text, 0, 0, kApply, AT(variablePattern[8])},
    {"VAR_PILE_HEIGHT_VALUES=", Kind::NineFloats, 0, 0, kApply, AT(varPileHeightValues)},
    {"TENSION_PILE=", Kind::Text, 0, 0, kApply, AT(variablePattern[9])},
    {"TENSION_GROUND=", Kind::Text, 0, 0, kApply, AT(variablePattern[10])},
    {"REGULATOR_IN_GROUND=", Kind::Int, 0, 20, kApply, AT(regulatorInGround)},
    {"DOUBLE_WEFT_INSERTION=", Kind::Int, 0, 1, kApply, AT(doubleWeftInsertion)},
    {"ONE_REPEAT_SIM=", Kind::Int, 0, 3, kApply, AT(oneRepeatSim)},
    {"COUPE_SIM=", Kind::Int, 0, 1, kApply, AT(coupeSim)},
    {"COUPE_LENGTH_SIM=", Kind::Int, 4, 999, kApply | kCoupeOn, AT(coupeLengthSim)},
    {"COUPE_PULL_SIM=", Kind::Int, 0, 60, kApply, AT(coupePullSim)},
    {"COUPE_CUTOFF_SIM=", Kind::Int, 0, 30, kApply, AT(coupeCutoffSim)},
    {"COUPE_ANGLE_SIM=", Kind::Int, 1, 180, kApply, AT(coupeAngleSim)},
    {"COUPE_PROBABILITY_SIM=", Kind::Int, 1, 100, kApply, AT(coupeProbabilitySim)},
    {"COUPE_TYPE_SIM=", Kind::Int, 0, 4, kApply, AT(coupeTypeSim)},
    {"OVERPRINT_FILE=", Kind::RelativePath, 0, 0, 0, AT(overprintFile[0])},
    {"OVERPRINT_FILE_WEFT=", Kind::RelativePath, 0, 0, 0, AT(overprintFile[1])},
    {"OVERPRINT_ZOOM=", Kind::Int, 10, 500, kApply | kZoom, AT(overprintZoom[0])},
    {"OVERPRINT_ZOOM_WEFT=", Kind::Int, 10, 500, kApply | kZoom | kAutoZoom1, AT(overprintZoom[1])},
    {"OVERPRINT_INTENSITY=", Kind::Int, 0, 100, kApply, AT(overprintIntensity[0])},
    {"OVERPRINT_INTENSITY_WEFT=", Kind::Int, 0, 100, kApply, AT(overprintIntensity[1])},
    {"OVERPRINT_TRANSPARENT_COL=", Kind::Int, 0, 255, kApply, AT(overprintTransparent[0])},
    {"OVERPRINT_TRANSPARENT_COL_WEFT=", Kind::Int, 0, 255, kApply, AT(overprintTransparent[1])},
    {"OVERPRINT_HOLE=", Kind::Int, 0, 1, kApply, AT(overprintHole)},
    {"OVERPRINT_ABSORB_X=", Kind::Int, 0, 500, kApply, AT(overprintAbsorb[0])},
    {"OVERPRINT_ABSORB_Y=", Kind::Int, 0, 500, kApply, AT(overprintAbsorb[1])},
    {"OVERPRINT_IKAT_X=", Kind::Int, 0, 999, kApply, AT(overprintIkat[0])},
    {"OVERPRINT_IKAT_Y=", Kind::Int, 0, 999, kApply, AT(overprintIkat[1])},
    {"OVERPRINT_OFFSET_X=", Kind::Int, 0, 65520, kApply, AT(overprintOffset[0])},
    {"OVERPRINT_OFFSET_Y=", Kind::Int, 0, 65520, kApply, AT(overprintOffset[1])},
    {"UNPRINTABLE_WARP=", Kind::Text, 0, 0, kApply, AT(unprintable[0])},
    {"UNPRINTABLE_WEFT=", Kind::Text, 0, 0, kApply, AT(unprintable[1])},
    {"OVERPRINT_COLORS_WARP=", Kind::ColourLines, 1, 256, kApply, AT(overprintColourLines)},
    {"WRINKLE_FILE=", Kind::RelativePath, 0, 0, 0, AT(wrinkleFile)},
    {"WRINKLE_ZOOM=", Kind::Int, 10, 500, kApply, AT(wrinkleZoom)},
    {"UNWRINKABLE_WARP=", Kind::Text, 0, 0, kApply, AT(unwrinkable[0])},
    {"UNWRINKABLE_WEFT=", Kind::Text, 0, 0, kApply, AT(unwrinkable[1])},
    {"WRINKLE_INTENSITY=", Kind::Int, 0, 100, kApply, AT(wrinkleIntensity)},
    {"WRINKLE_INVERT=", Kind::Int, 0, 1, kApply, AT(wrinkleInvert)},
    {"WRINKLE_DISPLACEMENT_X=", Kind::Int, 0, 100, kApply, AT(wrinkleDisplacement[0])},
    {"WRINKLE_DISPLACEMENT_Y=", Kind::Int, 0, 100, kApply, AT(wrinkleDisplacement[1])},
    {"WRINKLE_DENT_REG_X=", Kind::Int, 0, 16, kApply, AT(wrinkleDentRegularity[0])},
    {"WRINKLE_DENT_REG_Y=", Kind::Int, 0, 16, kApply, AT(wrinkleDentRegularity[1])},
    {"WRINKLE_OFFSET_X=", Kind::Int, 0, 65520, kApply, AT(wrinkleOffset[0])},
    {"WRINKLE_OFFSET_Y=", Kind::Int, 0, 65520, kApply, AT(wrinkleOffset[1])},
    {"CWW_YARNS=", Kind::Text, 0, 0, kApply, AT(cwwYarns)},
    {"CWW_TYPE=", Kind::Int, 0, 1, kApply, AT(cwwType)},
    {"CWW_FORCE_LENGTHS=", Kind::Int, 0, 1, kApply, AT(cwwForceLengths)},
    {"CWW_LENGTHS=", Kind::Text, 0, 0, kApply, AT(cwwLengths)},
    {"CWW_FOLLOW_LENGTHS=", Kind::Int, 0, 1, kApply, AT(cwwFollowLengths)},
    {"CWW_MIN=", Kind::Int, 1, 999, kApply, AT(cwwMin)},
    {"CWW_MAX=", Kind::Int, 1, 999, kApply, AT(cwwMax)},
    {"CWW_SKIP_PROTECTED=", Kind::Int, 0, 1, kApply, AT(cwwSkipProtected)},
    {"CWW_ALLOW_EQUAL_CONSECUTIVE=", Kind::Int, 0, 1, kApply, AT(cwwAllowEqualConsecutive)},
    {"CWW_FOLLOW_YARNS=", Kind::Int, 0, 1, kApply, AT(cwwFollowYarns)},
    {"CWW_STRETCH_PATTERN=", Kind::Int, 0, 1, kApply, AT(cwwStretchPattern)},
    {"CWW_RANDOMIZE=", Kind::Int, 0, 9999, kApply, AT(cwwRandomize)},
    {"CWW_REPEAT=", Kind::Int, 1, 65533, kApply, AT(cwwRepeat)},
    {"CWW_FIX_REPEAT=", Kind::Int, 0, 1, kApply, AT(cwwFixRepeat)},
    {"JAC_WEAVE_REPEATS=", Kind::Int, 0, 99999999, kApply, AT(jacquardWeaveRepeats)},
    {"RAISED_X=", Kind::Three, 0, 0, kApply, AT(raisedSize[0])},
    {"RAISED_Y=", Kind::Three, 0, 0, kApply, AT(raisedSize[1])},
    {"B_SHADES_X=", Kind::Int, 1, 30, 0, AT(shades[0])},
    {"B_SEPARATE_X=", Kind::Short, 0, 0, 0, AT(shadeSeparator[0])},
    {"B_RESET_X=", Kind::Int, 0, 1, 0, AT(shadeReset[0])},
    {"B_WIDTH_X=", Kind::Int, 10, 3000, 0, AT(shadeWidth[0])},
    {"B_MAP_X=", Kind::ShadeMap, 0, 0, 0, AT(shadeMap[0])},
    {"B_SHADES_Y=", Kind::Int, 1, 30, kApply, AT(shades[1])},
    {"B_SEPARATE_Y=", Kind::Short, 0, 0, kApply, AT(shadeSeparator[1])},
    {"B_RESET_Y=", Kind::Int, 0, 1, kApply, AT(shadeReset[1])},
    {"B_WIDTH_Y=", Kind::Int, 10, 3000, kApply, AT(shadeWidth[1])},
    {"B_MAP_Y=", Kind::ShadeMap, 0, 0, kApply, AT(shadeMap[1])},
};
#undef AT

// Text after the first "=" (the line's newline is already cut).
const char *valueOf(const char *line) {
    // Only the first "=" separates, so a value may hold more of them: "NOTES=a=b" gives "a=b". The
    // result points into `line` and lasts only until that buffer is filled again.
    const char *eq = std::strchr(line, '=');
    return eq ? eq + 1 : "";
}

// Reads the leading number and ignores what follows it: "12abc" gives 12. Without a leading number
// `out` is left alone. Values too large are held at the ends, and the lower end is -2147483647,
// the same as the lowest `min` in the table.
bool parseInt(const char *v, int *out) {
    char *end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (end == v) return false;
    *out = n > 2147483647L ? 2147483647 : n < -2147483647L ? -2147483647 : int(n);
    return true;
}

// Takes the leading number and leaves `out` alone on failure. strtod follows the LC_NUMERIC
// locale, so the caller has to have "C" in force for a decimal point to be understood.
bool parseFloat(const char *v, double *out) {
    char *end = nullptr;
    const double d = std::strtod(v, &end);
    // "nan" and "inf" read as numbers but are no values.
    if (end == v || !std::isfinite(d)) return false;
    *out = d;
    return true;
}

// Returns the text unchanged when it is already UTF-8 or empty. Otherwise the conversion works on
// a heap copy, because isoLatinToUtf8 is given the address of the pointer; whatever that pointer
// holds afterwards is freed here on both ways out.
std::string converted(const char *v, int utf8) {
    std::string s = v;
    if (utf8 || s.empty()) return s;
    // From the code page the settings name ("OLD_8859="); ISO-8859-1 when
    // that conversion cannot be opened.
    char *text = strdup(v);
    if (text && isoLatinToUtf8(&text)) {
        s = text;
        std::free(text);
        return s;
    }
    std::free(text);
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // Each high byte becomes two: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. The
            // ISO-8859-1 codes equal the first 256 Unicode code points, so no table is needed.
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

}  // namespace

// Gives other code the conversion used for the property texts; a null text counts as empty.
std::string convertedFabricText(const char *text, int utf8) { return converted(text ? text : "", utf8); }

int propertyKeywordCount() { return int(sizeof kRows / sizeof kRows[0]); }

// Asks only whether the keyword is known. Unlike the reader it tries every row whatever the order,
// looks at no flags and takes nothing from a stream. "REED_WIDTH=" has no row of its own, being a
// second spelling of the "FINISHED_WIDTH=" row, and so is tried separately.
bool isPropertyKeywordLine(const char *line) {
    for (const Row &row : kRows) {
        const int tag = findTextTag(row.keyword);
        if (tag >= 0 && matchTextTag(line, tag)) return true;
    }
    const int alt = findTextTag("REED_WIDTH=");
    return alt >= 0 && matchTextTag(line, alt);
}

// `n` counts table rows, so the doubled keyword turns up at two numbers and the ignored ones are
// included. A number outside the table gives null, which can end a caller's loop.
const char *propertyKeyword(int n) { return n >= 0 && n < propertyKeywordCount() ? kRows[n].keyword : nullptr; }

namespace {

// "WARP_SECTION=" index p q r s: an index outside the table rings the bell
// and fails the result.
void readWarpSectionLine(const char *v, FabricProperties &f, int *result) {
    // All five numbers are needed; a shorter line changes neither the table nor the result. "3 120
    // 1 2 0" puts p 120, q 1, r 2 and s 0 into section 3.
    int i, p, q, r, s;
    if (std::sscanf(v, "%d %d %d %d %d", &i, &p, &q, &r, &s) != 5) return;
    if (i < 0 || i >= kWarpSections) {
        beep();
        *result = 0;
        return;
    }
    f.warpSections[i] = {p, uint8_t(q), uint8_t(r), uint8_t(s)};
}

}  // namespace

// On entry `line` holds the line to look at first; on return of 1 it holds the first line that was
// not taken, for the caller to go on with. A return of 0 means the stream gave no further line.
// `result` is only ever lowered to 0, so the caller sets it beforehand. A refused value does not
// end the reading, except for a double that does not parse.
int readPropertyKeywords(FILE *stream, char *line, int apply, int *result) {
    FabricProperties &f = fabricProperties;
    const char *saved = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string it returned earlier, so the name is copied
    // before the switch. Under a locale with a decimal comma "1.5" would read as 1. The loop is
    // left only by break, so the restore after it is always reached.
    const std::string locale = saved ? saved : "C";
    std::setlocale(LC_NUMERIC, "C");
    bool more = true;
    for (const Row &row : kRows) {
        if (!more) break;
        const int tag = findTextTag(row.keyword);
        const int alt = (row.flags & kWidthMean) ? findTextTag("REED_WIDTH=") : -1;
        // A row passed here is not tried again. If "FCODE=" comes before "FNAME=" in the file, the
        // name line matches no remaining row, stays in `line` and ends the run of keywords.
        if (!(tag >= 0 && matchTextTag(line, tag)) && !(alt >= 0 && matchTextTag(line, alt))) continue;
        // A copy, because `line` is filled anew while colour lines are read. `v` points into this
        // string, so the string must not be changed while `v` is in use.
        std::string text = valueOf(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const char *v = text.c_str();
        // A line that is not to be taken is still parsed and used up, so the stream moves on the
        // same way with or without the apply flag, and a value out of range can still fail the
        // result. Flag, Digits, DentingCode, RelativePath and WarpSection do not ask for `take`;
        // putting kApply on such a row would have no effect.
        const bool take = (apply || !(row.flags & kApply)) &&
                          (!(row.flags & kSelvedge) || fabricReaderSettings.saveSelvedgeInFabric > 0);
        void *target = row.at ? row.at(f) : nullptr;
        bool stay = false;
        switch (row.kind) {
        // The flag is only ever set here, never cleared, so the record has to be reset before a
        // file that lacks the line is read.
        case Kind::Flag: *static_cast<int *>(target) = 1; break;
        case Kind::Ignored: break;
        case Kind::Int:
        case Kind::Digits: {
            int n;
            // An integer line without a number is passed over and fails nothing, unlike a
            // floating-point one.
            if (!parseInt(v, &n)) break;
            if (row.kind == Kind::Int) {
                // Zero has to be recognised before the range test, as it lies below the least zoom
                // of 10. "OVERPRINT_ZOOM=0" turns the automatic zoom on and keeps the stored zoom,
                // 150 is stored and turns it off, and 5 fails the result. "WRINKLE_ZOOM=" lacks
                // the flag, so there 0 fails as well.
                const bool zoomAuto = (row.flags & kZoom) && n == 0;
                if (!zoomAuto && (n < row.min || n > row.max)) {
                    *result = 0;
                    break;
                }
                if (!take) break;
                if (zoomAuto) {
                    f.overprintAutoZoom[(row.flags & kAutoZoom1) ? 1 : 0] = 1;
                    break;
                }
                if (row.flags & kZoom) f.overprintAutoZoom[(row.flags & kAutoZoom1) ? 1 : 0] = 0;
                // The length row comes after the "COUPE_SIM=" row, so a length line switches the
                // simulation on even after a "COUPE_SIM=0". The writer therefore holds the length
                // back in some cases.
                if (row.flags & kCoupeOn) f.coupeSim = 1;
                // Marked for any accepted "COUPE_SIM=" line, including one with the value 0: what
                // counts is that the line was there.
                if (target == &f.coupeSim) fabricFollowUp.filCoupe = 1;
            }
            *static_cast<int *>(target) = n;
            // Colour index 0 is a valid transparent colour, so the value alone cannot tell whether
            // the file named one. The separate mark does, and it is found by comparing the
            // target's address with both fields.
            for (int k = 0; k < 2; ++k)
                if (target == &f.overprintTransparent[k]) f.overprintTransparentGiven[k] = 1;
            break;
        }
        case Kind::FloatF:
        case Kind::FloatD: {
            double d;
            // Tested before `take`, so a malformed number fails the result even where the value
            // would not have been stored.
            if (!parseFloat(v, &d)) {
                *result = 0;
                stay = row.kind == Kind::FloatD;
                break;
            }
            if (!take) break;
            if (row.kind == Kind::FloatF) {
                *static_cast<float *>(target) = float(d);
                break;
            }
            // The reed number is already the one from this file, if it gives one, because
            // "REED_NO=" stands earlier in the table. With a reed number of 12.5, "WARP_REED_NO=0"
            // stores 12.5.
            if ((row.flags & kWarpReed) && d < 1) d = f.reedNumber;
            *static_cast<double *>(target) = d;
            // A finished width of 150 with 160 in the reed gives a raw width of 155. The
            // "RAW_WIDTH=" row comes next, so a width given outright replaces this estimate.
            if (row.flags & kWidthMean) f.rawWidth = (d + f.widthInReed) / 2.0;
            break;
        }
        case Kind::Text:
            if (take) *static_cast<std::string *>(target) = text;
            break;
        case Kind::Converted:
        case Kind::Notes:
            if (take) {
                // Depends on the "UTF8=" line having been read first; with that flag set the text
                // is taken over byte for byte.
                std::string s = converted(v, f.utf8);
                if (row.kind == Kind::Notes)
                    for (char &c : s)
                        if (c == '\x01') c = '\n';
                *static_cast<std::string *>(target) = s;
            }
            break;
        case Kind::DentingCode:
            *static_cast<std::string *>(target) = text.substr(0, 49);
            break;
        // A longer separator is dropped without failing the result, and the earlier one stays. The
        // length is counted in bytes.
        case Kind::Short:
            if (take && text.size() <= 2) *static_cast<std::string *>(target) = text;
            break;
        case Kind::RelativePath: {
            // The path is worked out from currentFile, which must therefore already name the
            // fabric being read. The image file itself is not looked at here.
            const auto path = resolveFabricRelativePath(v, currentFile.fileName);
            if (path) {
                *static_cast<std::string *>(target) = *path;
                // The last branch stands for "OVERPRINT_FILE_WEFT=", the one remaining row of this
                // kind. A further relative path row would land there too unless it gets a branch
                // of its own.
                const std::string k = row.keyword;
                if (k == "WRINKLE_FILE=")
                    fabricFollowUp.wrinkle = 1;
                else if (k == "OVERPRINT_FILE=")
                    fabricFollowUp.warpOverprint = 1;
                else
                    fabricFollowUp.weftOverprint = 1;
            } else {
                *result = 0;
            }
            break;
        }
        case Kind::ColourLines: {
            int n;
            if (!parseInt(v, &n)) break;
            // With a count refused here the colour lines are not skipped: the first of them
            // becomes the current line for the rows that follow.
            if (n < row.min || n > row.max) {
                *result = 0;
                break;
            }
            auto *lines = static_cast<std::vector<std::string> *>(target);
            if (take) lines->clear();
            // Runs even when the lines are not to be taken, so that the stream ends up behind the
            // block. If the stream ends early, the lines read so far are kept, and the count below
            // is the number kept and not the number announced.
            for (int k = 0; k < n && more; ++k) {
                char *value = nullptr;
                if (!readTrimmedLine(stream, 1, line, &value)) {
                    more = false;
                    break;
                }
                std::string text = line;
                if (!text.empty() && text.back() == '\n') text.pop_back();
                // A colour line that does not read is kept as it stands and
                // fails nothing: the palette takes the lines that read.
                if (take) lines->push_back(text);
            }
            if (take) {
                fabricFollowUp.overprintColours = 1;
                f.overprintColourCount = int(lines->size());
            }
            break;
        }
        case Kind::WarpSection: readWarpSectionLine(v, f, result); break;
        case Kind::NineFloats:
        case Kind::NineInts: {
            if (!take) break;
            // `p` moves from number to number, and the first piece that is not a number ends the
            // loop. "10 20" sets the first two values and leaves the other seven as they were. The
            // integer kind also goes through strtod, so "2.7" gives 2.
            const char *p = v;
            for (int k = 0; k < 9; ++k) {
                char *end = nullptr;
                const double d = std::strtod(p, &end);
                if (end == p) break;
                if (row.kind == Kind::NineFloats)
                    static_cast<float *>(target)[k] = float(d);
                else
                    static_cast<int *>(target)[k] = int(d);
                p = end;
            }
            break;
        }
        case Kind::Three: {
            int s, a, d;
            // Fewer than three numbers are passed over silently, while three numbers with one out
            // of range fail the result.
            if (std::sscanf(v, "%d %d %d", &s, &a, &d) != 3) break;
            if (s < 1 || s > 100 || a < 0 || a > 10 || d < 0 || d > 2) {
                *result = 0;
                break;
            }
            if (!take) break;
            // Character 7 of "RAISED_X=" or "RAISED_Y=" is the axis letter. The row's target names
            // the size only; the amount and direction are reached through the side, so renaming
            // the keyword would break this.
            const int side = row.keyword[7] == 'Y' ? 1 : 0;
            f.raisedSize[side] = s;
            f.raisedAmount[side] = a;
            f.raisedDirection[side] = d;
            break;
        }
        case Kind::ShadeMap:
            // Character 6 of "B_MAP_X=" or "B_MAP_Y=" is the axis letter. The shade count gives
            // the length of a letter group, which is why its row has to come first; with a count
            // of 1 the map is only emptied.
            if (take)
                readShadeMap(v, row.keyword[6] == 'Y' ? 1 : 0, f.shades[row.keyword[6] == 'Y' ? 1 : 0],
                             static_cast<std::vector<uint8_t> *>(target));
            break;
        }
        // A width or reed number that does not read stays the current line:
        // no later row matches it.
        if (stay || !more) break;
        // The line is used up, and the next one takes its place in `line` for the remaining rows.
        char *value = nullptr;
        if (!readTrimmedLine(stream, 1, line, &value)) more = false;
        // The section rows come one line each, one after the other.
        while (row.kind == Kind::WarpSection && more && matchTextTag(line, tag)) {
            // Each row gets a single turn in the loop over the table. Of a run of ten section
            // lines the switch handles the first and this loop the other nine, leaving `line` at
            // the first line of another kind.
            std::string next = valueOf(line);
            if (!next.empty() && next.back() == '\n') next.pop_back();
            readWarpSectionLine(next.c_str(), f, result);
            if (!readTrimmedLine(stream, 1, line, &value)) more = false;
        }
    }
    std::setlocale(LC_NUMERIC, locale.c_str());
    return more ? 1 : 0;
}

// Gives the record as it stands, without first taking over the live editor state. The lines are
// for looking at or comparing and not for reading back: values out of range appear too, doubles
// are cut to nine digits, and some kinds have a layout of their own.
std::vector<std::string> propertyValueLines() {
    FabricProperties &f = fabricProperties;
    std::vector<std::string> out;
    char buf[256];
    for (size_t n = 0; n < sizeof kRows / sizeof kRows[0]; ++n) {
        const Row &row = kRows[n];
        if (!row.at) continue;
        bool repeated = false;
        // Looks for the same keyword in the rows before this one, so that "DENTING_CODE=" is given
        // once although the table holds it twice.
        for (size_t m = 0; m < n; ++m) repeated = repeated || std::strcmp(kRows[m].keyword, row.keyword) == 0;
        if (repeated) continue;
        const std::string key = row.keyword;
        void *target = row.at(f);
        switch (row.kind) {
        case Kind::Flag:
        case Kind::Int:
        case Kind::Digits: out.push_back(key + std::to_string(*static_cast<int *>(target))); break;
        case Kind::FloatF:
            std::snprintf(buf, sizeof buf, "%.9g", double(*static_cast<float *>(target)));
            out.push_back(key + buf);
            break;
        case Kind::FloatD:
            std::snprintf(buf, sizeof buf, "%.9g", *static_cast<double *>(target));
            out.push_back(key + buf);
            break;
        case Kind::Notes: {
            std::string t;
            // Newlines are spelled out as a backslash and "n", which keeps the notes to one entry
            // on one line.
            for (char c : *static_cast<std::string *>(target)) t += c == '\n' ? std::string("\\n") : std::string(1, c);
            out.push_back(key + t);
            break;
        }
        case Kind::Text:
        case Kind::Converted:
        case Kind::DentingCode:
        case Kind::Short:
        case Kind::RelativePath: out.push_back(key + *static_cast<std::string *>(target)); break;
        case Kind::Ignored: break;
        case Kind::WarpSection:
            for (int i = 0; i < kWarpSections; ++i) {
                const WarpSection &w = f.warpSections[i];
                // A section with four zeros counts as unused and gets no line, so the index is
                // printed to tell which section each line belongs to.
                if (!w.p && !w.q && !w.r && !w.s) continue;
                std::snprintf(buf, sizeof buf, "%d %d %d %d %d", i, w.p, w.q, w.r, w.s);
                out.push_back(key + buf);
            }
            break;
        case Kind::NineFloats:
        case Kind::NineInts: {
            std::string t;
            for (int k = 0; k < 9; ++k) {
                if (row.kind == Kind::NineFloats)
                    std::snprintf(buf, sizeof buf, "%s%.9g", k ? " " : "", double(static_cast<float *>(target)[k]));
                else
                    std::snprintf(buf, sizeof buf, "%s%d", k ? " " : "", static_cast<int *>(target)[k]);
                t += buf;
            }
            out.push_back(key + t);
            break;
        }
        case Kind::Three: {
            const int side = row.keyword[7] == 'Y' ? 1 : 0;
            std::snprintf(buf, sizeof buf, "%d %d %d", f.raisedSize[side], f.raisedAmount[side], f.raisedDirection[side]);
            out.push_back(key + buf);
            break;
        }
        case Kind::ShadeMap: {
            // base.shade:colour for every shade given.
            const auto &map = *static_cast<std::vector<uint8_t> *>(target);
            std::string t;
            for (size_t i = 0; i < map.size(); ++i) {
                if (map[i] == kNoShade) continue;
                // The position is split back into base and shade: with a stride of 30, entry 62
                // holding 5 prints as "2.2:5".
                std::snprintf(buf, sizeof buf, "%s%zu.%zu:%d", t.empty() ? "" : " ", i / kShadeMapStride,
                              i % kShadeMapStride, map[i]);
                t += buf;
            }
            out.push_back(key + t);
            break;
        }
        case Kind::ColourLines: {
            const auto &lines = *static_cast<std::vector<std::string> *>(target);
            // The count is taken from the vector itself and not from overprintColourCount. The
            // lines follow as entries of their own, each with a prefix and with the 0x01 byte
            // spelled out.
            out.push_back(key + std::to_string(lines.size()));
            for (const std::string &l : lines) {
                std::string t;
                for (char c : l) t += c == '\x01' ? std::string("\\001") : std::string(1, c);
                out.push_back("overprint-colour " + t);
            }
            break;
        }
        }
    }
    return out;
}

// Path of the fabric file being written. It has to be set before writePropertyKeywords runs,
// because the image paths are stored relative to its folder.
std::string fabricWritePath;

// A hook for values that live in editor widgets; null means there is nothing to fetch. It runs
// before the other live values are copied, so those win where both set the same field.
void (*readFabricPropertyWidgets)() = nullptr;

// Copies the pattern record of one side (0 warp, 1 weft) into the property fields and builds its
// shade map anew, so a map read from a file does not survive this call.
void takeLiveShades(int side) {
    FabricProperties &f = fabricProperties;
    const PatternRecord &r = patternRecords[side];
    f.shades[side] = std::clamp(r.sectionCount, 1, kMaxSections);
    f.shadeWidth[side] = r.sectionLength;
    // Keeps to the two-byte limit the reader has for separators; with a longer field text the
    // former separator stays in the record.
    if (separatorFieldTexts[side].size() <= 2) f.shadeSeparator[side] = separatorFieldTexts[side];
    f.shadeReset[side] = restartToggles[side] != 0;
    std::vector<uint8_t> &map = f.shadeMap[side];
    map.assign(50 * kShadeMapStride, kNoShade);
    const int offset = side == 1 ? 25 : 0;
    // A shade in its base colour is no entry of the map.
    for (int base = 0; base < 25; ++base)
        for (int k = 1; k < f.shades[side] && k < kShadeMapStride; ++k) {
            // Whichever half of the 50 colours the entry lies in, the remainder brings it to
            // 0..24, and the offset puts it in the half of this side. On the weft, base 3 with
            // entry 30 gives 5 and is stored as colour 30 in the row of base 28.
            const int colour = r.sectionColorMaps[k][base] % 25;
            if (colour != base) map[size_t(base + offset) * kShadeMapStride + size_t(k)] = uint8_t(colour + offset);
        }
}

// Brings the record up to date with what the editor holds, overwriting values read from the file.
// The order matters: the widget hook comes first and the direct copies after it.
void takeLivePropertyValues() {
    FabricProperties &f = fabricProperties;
    if (readFabricPropertyWidgets) readFabricPropertyWidgets();
    // The variable patterns as their fields hold them while switched on.
    for (int k = 3; k <= 10; ++k) f.variablePattern[k] = patternKindEnabled[k] ? patternFieldText(k) : std::string();
    f.doubleWeftInsertion = doubleWeftInsertion != 0;
    for (int side = 0; side < 2; ++side) takeLiveShades(side);
    // An overprint image is drawn at its zoom (0: it follows the fabric), its
    // intensity and with its transparent colour.
    for (int k = 0; k < 2; ++k) {
        const OverprintImage &o = overprintImages[k];
        // Without a loaded image the values from the file stay in the record, so saving does not
        // lose them.
        if (!o.hasPixels()) continue;
        // With the automatic zoom on, the last fixed zoom is left in the record; the writer looks
        // at the automatic flag first and writes 0.
        f.overprintAutoZoom[k] = o.zoom <= 0;
        if (o.zoom > 0) f.overprintZoom[k] = o.zoom;
        f.overprintIntensity[k] = o.intensity;
        f.overprintTransparent[k] = o.image.transparentIndex;
        f.overprintTransparentGiven[k] = 1;
    }
}

// Collects the whole section in memory and hands it over in one fwrite, so false means that not
// all bytes were accepted. The stream may still be buffering, so a full disk can show only at a
// flush or close. The record is changed on the way, as the live values are copied into it first.
bool writePropertyKeywords(FILE *out) {
    takeLivePropertyValues();
    FabricProperties &f = fabricProperties;
    // Written unconditionally and as the first line, so that a reader takes all following texts
    // without conversion. The loop then skips the Flag rows, which are dealt with here.
    std::string text = "#UTF8=\n";
    // The mere presence of this line sets the flag on reading, so it is written only when the flag
    // is on.
    if (f.firstWarpThreadRight) text += "#FIRST_WARP_THREAD_RIGHT=\n";
    char buf[64];
    for (size_t n = 0; n < sizeof kRows / sizeof kRows[0]; ++n) {
        const Row &row = kRows[n];
        if (!row.at || row.kind == Kind::Flag) continue;
        bool repeated = false;
        for (size_t m = 0; m < n; ++m) repeated = repeated || std::strcmp(kRows[m].keyword, row.keyword) == 0;
        if (repeated) continue;
        const std::string key = std::string("#") + row.keyword;
        void *target = row.at(f);
        // Keywords whose mere line tells a TECH file's reader of a feature
        // are left out while the feature is off (absent reads the same).
        if ((target == &f.doubleWeftInsertion || target == &f.overprintHole) && *static_cast<int *>(target) == 0)
            continue;
        if (target == &f.variablePattern[3] && static_cast<std::string *>(target)->empty()) continue;
        switch (row.kind) {
        case Kind::Flag:
        case Kind::Ignored: break;
        case Kind::Int:
        case Kind::Digits: {
            const int v = *static_cast<int *>(target);
            if (row.flags & kZoom) {
                // The reader takes 0 as the automatic zoom, so the flag is stored as that value
                // and the kept fixed zoom is not written.
                if (f.overprintAutoZoom[(row.flags & kAutoZoom1) ? 1 : 0]) {
                    text += key + "0\n";
                    break;
                }
            }
            // A value the reader would refuse is the reset's: left out.
            if (row.kind == Kind::Int && (v < row.min || v > row.max)) break;
            // The coupe length switches the coupe simulation on.
            if ((row.flags & kCoupeOn) && !f.coupeSim && !f.coupeLengthKept) break;
            // Any "COUPE_SIM=" line keeps the conversion's coupe length
            // from the simulation's: an "off" is written only where that
            // matters.
            if (target == &f.coupeSim && v == 0 &&
                !(designImage.loaded && conversionSettings.coupeLength >= 10 &&
                  conversionSettings.coupeLength <= 9999 && conversionSettings.coupeLength != f.coupeLengthSim))
                break;
            text += key + std::to_string(v) + "\n";
            break;
        }
        case Kind::FloatF:
            // Nine significant digits bring a float back to exactly the same value, and a double
            // needs the 17 used below.
            std::snprintf(buf, sizeof buf, "%.9g", double(*static_cast<float *>(target)));
            text += key + buf + "\n";
            break;
        case Kind::FloatD:
            std::snprintf(buf, sizeof buf, "%.17g", *static_cast<double *>(target));
            text += key + buf + "\n";
            break;
        case Kind::Notes: {
            // A property is one line, so a newline inside the notes would cut them off there. It
            // is stored as 0x01, which the reader turns back; the change is made on a copy and the
            // record keeps its newlines.
            std::string t = *static_cast<std::string *>(target);
            for (char &c : t)
                if (c == '\n') c = '\x01';
            text += key + t + "\n";
            break;
        }
        case Kind::Text:
            // The denting and the regulator as their fields show them.
            if (target == &f.denting || target == &f.regulator) {
                text += key + getSpacingText(target == &f.denting ? 0 : 1) + "\n";
                break;
            }
            text += key + *static_cast<std::string *>(target) + "\n";
            break;
        case Kind::Converted:
        case Kind::DentingCode:
        case Kind::Short:
            text += key + *static_cast<std::string *>(target) + "\n";
            break;
        case Kind::RelativePath: {
            // Stored as the levels up from the fabric's folder ("01/up.png").
            const std::string &path = *static_cast<std::string *>(target);
            // Only an absolute path can be expressed from the fabric's folder; an empty or
            // relative one gets no line.
            if (path.empty() || path[0] != '/') break;
            const size_t slash = fabricWritePath.rfind('/');
            std::string dir = slash == std::string::npos ? std::string() : fabricWritePath.substr(0, slash);
            int levels = 0;
            // Climbs until the folder contains the image. For a fabric in "/w/fab" and the image
            // "/w/img/up.png" one step leads to "/w", giving "01/img/up.png". The added "/" keeps
            // "/w/fab" from matching "/w/fabrics". At the root the folder is empty and fits any
            // absolute path, and the bound of 99 keeps the count to two digits.
            while (levels < 99 && !(path.compare(0, dir.size() + 1, dir + "/") == 0)) {
                const size_t up = dir.rfind('/');
                dir = up == std::string::npos ? std::string() : dir.substr(0, up);
                ++levels;
            }
            std::snprintf(buf, sizeof buf, "%02d", levels);
            text += key + buf + path.substr(dir.size()) + "\n";
            break;
        }
        case Kind::WarpSection:
            for (int i = 0; i < kWarpSections; ++i) {
                const WarpSection &w = f.warpSections[i];
                // Unused sections are left out, so they come back empty only if the table was
                // reset before reading.
                if (!w.p && !w.q && !w.r && !w.s) continue;
                std::snprintf(buf, sizeof buf, "%d %d %d %d %d", i, w.p, w.q, w.r, w.s);
                text += key + buf + "\n";
            }
            break;
        case Kind::NineFloats:
        case Kind::NineInts: {
            std::string t;
            for (int k = 0; k < 9; ++k) {
                if (row.kind == Kind::NineFloats)
                    std::snprintf(buf, sizeof buf, "%s%.9g", k ? " " : "", double(static_cast<float *>(target)[k]));
                else
                    std::snprintf(buf, sizeof buf, "%s%d", k ? " " : "", static_cast<int *>(target)[k]);
                t += buf;
            }
            text += key + t + "\n";
            break;
        }
        case Kind::Three: {
            const int side = row.keyword[7] == 'Y' ? 1 : 0;
            const int s = f.raisedSize[side], a = f.raisedAmount[side], d = f.raisedDirection[side];
            // The same limits as in the reader: a triple outside them would fail the result when
            // the file is read again.
            if (s < 1 || s > 100 || a < 0 || a > 10 || d < 0 || d > 2) break;
            std::snprintf(buf, sizeof buf, "%d %d %d", s, a, d);
            text += key + buf + "\n";
            break;
        }
        case Kind::ShadeMap: {
            // One group a base colour: its letter, then the letter of each
            // shade ("@" where none is given).
            const int side = row.keyword[6] == 'Y' ? 1 : 0;
            const int shades = f.shades[side];
            const auto &map = *static_cast<std::vector<uint8_t> *>(target);
            // With a single shade there is only the base colour and nothing to map.
            if (shades < 2 || shades > kShadeMapStride) break;
            std::string t;
            const int offset = side == 1 ? 25 : 0;
            for (int base = 0; base < 25; ++base) {
                std::string group(1, char('A' + base));
                bool any = false;
                for (int k = 1; k < shades; ++k) {
                    const size_t at = size_t(base + offset) * kShadeMapStride + size_t(k);
                    // On the weft with three shades, base 2 holding colour 30 for shade 1 and
                    // nothing for shade 2 gives "CF@": 30 - 25 is 5, the letter "F". "@" lies just
                    // before "A", so the reader works out -1 and skips it. The size test covers a
                    // map that was never filled.
                    const int c = at < map.size() && map[at] != kNoShade ? map[at] - offset : -1;
                    any = any || c >= 0;
                    group += c >= 0 && c <= 24 ? char('A' + c) : '@';
                }
                // A group carries its own base letter, so bases without any shade can be left out
                // without shifting the others.
                if (any) t += group;
            }
            if (!t.empty()) text += key + t + "\n";
            break;
        }
        case Kind::ColourLines: {
            const auto &lines = *static_cast<std::vector<std::string> *>(target);
            // The reader accepts 1 to 256 lines, so any other number writes no block at all.
            if (lines.empty() || lines.size() > 256) break;
            text += key + std::to_string(lines.size()) + "\n";
            // These lines carry neither "#" nor a keyword; the reader finds them by the count
            // alone, so the count and the lines must agree.
            for (const std::string &l : lines) text += l + "\n";
            break;
        }
        }
    }
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}
