// The HTML fabric report and the yarn table document.
#include "simulation/report/fabric_report.h"

#include "colour/colour_tables.h"
#include "qbase/safefile.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "colour/length_units.h"
#include "colour/two_beams.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/loader_callbacks.h"
#include "fabric/fabric_xml.h"
#include "fabric/name_templates.h"
#include "fabric/small_imports.h"
#include "fabric/window_titles.h"
#include "jacquard/card_writer.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/shaded_rgb.h"
#include "shell/config.h"
#include "shell/loaddriver.h"
#include "shell/messages.h"
#include "shell/settings_logic.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "simulation/report/consumption.h"
#include "simulation/report/price.h"
#include "simulation/report/report_text.h"
#include "simulation/report/warp_sections.h"
#include "simulation/report/weft_blanket_page.h"
#include "colour/weft_blanket_build.h"
#include "simulation/render/geometry.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/weave_state.h"

#include <qload.h>
#include <qload_colour.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Builds two HTML documents as strings from the program's global fabric state: the fabric report
// and the yarn table. buildFabricReportHtml refreshes the consumption figures first, because the
// section builders read them without recomputing, then lets one helper after another append to a
// single string. Setup keys decide which sections appear, and the forScreen flag separates the
// view variant from the file variant that saveFabricReport writes. Every report build ends by
// rebuilding the yarn table, and both texts are kept in globals that the builders return by
// reference. Logos enter the report through htmlLogoSizes, which prepareHtmlLogo has to fill
// beforehand.
int htmlLogoSizes[2][2] = {{0, 0}, {0, 0}};
// buildFabricReportHtml returns a reference to this string, so a caller that keeps the reference
// sees the text change at the next build. Copy it if the old text is still needed.
std::string lastReportHtml;
std::string lastYarnTableHtml;
// Optional hook, null until someone sets it. buildYarnTableHtml calls it with the finished text,
// and since the report builder runs that function too, the hook also fires on each fabric report
// build.
void (*showYarnTableHtml)(const std::string &) = nullptr;

namespace {

using report_text::appendf;
using report_text::msg;

// A null pointer gives an empty text, so optional yarn strings such as code or name can be passed
// without a check. What comes back is already HTML and must not be escaped a second time.
std::string esc(const char *t) { return t ? escapeHtml(t) : ""; }
// Passes through c_str(), so a text with an embedded NUL character ends there.
std::string esc(const std::string &t) { return escapeHtml(t.c_str()); }

// U+2014 where no yarn count is given, or no length to buy follows from it.
const char *kDash = "\xe2\x80\x94";

// "%.Nf" of a figure; one that is not finite is shown as such ("inf", "nan").
std::string fixed(double v, int decimals) {
    // snprintf cuts a text longer than 63 characters instead of running over the buffer. The
    // number of decimals is kept as asked, so fixed(2.5, 3) gives "2.500"; reportNumber is the
    // variant that drops trailing zeros.
    char b[64];
    snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

bool bold() { return setupInt(SK_BOLD_HTML) != 0; }
// Gives an opening cell tag without its closing tag; the tables here lean on HTML's implied cell
// ends. The result is a string literal, so callers may hold the pointer while they build a whole
// table.
const char *th() { return bold() ? "<th>" : "<td>"; }

// Weighted brightness in integer arithmetic: the weights add up to 1020, the 512 rounds, and the
// shift divides by 1024. White comes out as 254 and black as 0. Pure green gives 510 * 255 + 512 =
// 130562, shifted to 127, which still counts as dark.
int grey(const ColorEntry &e) { return (305 * e.screenR + 510 * e.screenG + 205 * e.screenB + 512) >> 10; }
// Returns the text colour as a 0xRRGGBB number for a "%06x" format: white on a grey value up to
// 128, black above it. colourCell applies the same limit, so both kinds of coloured cell switch at
// the same brightness.
unsigned textColour(const ColorEntry &e) { return grey(e) <= 128 ? 0xffffffu : 0u; }

// These four helpers ask for the unit choice of one field each, so lengths, widths, weights and
// densities can be metric or not independently of one another. A cell and its header must ask the
// same helper, otherwise the figure and its unit drift apart.
int metricLengths() { return fieldIsMetric(31); }
int metricWidths() { return fieldIsMetric(27); }
int metricWeights() { return fieldIsMetric(8); }
int metricDensity() { return fieldIsMetric(2); }

// Works on the fabric's path: the folder goes first, then the last extension, so "/a/twill.v2.fab"
// gives "twill.v2". A dot in first place is kept as part of the name. An empty path gives an empty
// stem, which saveFabricReport replaces with a name of its own.
std::string fileStem() {
    std::string p = windowTitleState.fabricPath;
    const size_t slash = p.rfind('/');
    if (slash != std::string::npos) p = p.substr(slash + 1);
    const size_t dot = p.rfind('.');
    if (dot != std::string::npos && dot > 0) p = p.substr(0, dot);
    return p;
}

// Density per 10 cm shown per DENSITY_UNIT= length.
std::string densityText(double per10cm) {
    // The division by 10 turns threads per 10 cm into threads per cm before the shown unit length
    // is applied. With 240 per 10 cm and a unit length of 1 this gives 24 per cm, or 24 * 2.54 =
    // 60.96 per inch.
    double v = per10cm * setupReal(SK_DENSITY_UNIT) / 10.0;
    if (!metricDensity()) v *= 2.54;
    return reportNumber(v);
}
// Takes threads per cm, while densityText takes threads per 10 cm. Passing a value to the wrong
// one of the two shifts the figure by a factor of ten; the variable weft densities and
// weftDensityUsed belong here, warpDensity and the greige and finished weft densities belong
// there.
std::string loomDensityText(double perCm) {
    double v = perCm * setupReal(SK_DENSITY_UNIT);
    if (!metricDensity()) v *= 2.54;
    return reportNumber(v);
}
const char *densityUnitName() { return metricDensity() ? "cm" : "in"; }

// Weights of one table: the small unit when the table's total is below one large unit.
struct WeightFormat {
    // Both flags travel together through unit() and the call operator, so a column header taken
    // from the same object names the unit its cells are converted to.
    int small, metric;
    const char *unit() const { return weightUnitName(small, metric); }
    // Takes kilograms. The small unit is shown with one decimal and the large one with three,
    // which keeps light yarns readable in either case.
    std::string operator()(double kg) const {
        return fixed(weightToUnit(kg, small, metric), small ? 1 : 3);
    }
};
WeightFormat weightFormatFor(double totalKg) {
    // The decision is made once from the table's total and then holds for the whole table, so the
    // cells of a column can be compared and added. A total that is infinite or not a number stays
    // with the large unit.
    const int m = metricWeights();
    return {std::isfinite(totalKg) && isUnderOneWeightUnit(totalKg, m) ? 1 : 0, m};
}

std::string buyText(double kg, int colour) {
    // A negative result of lengthToBuy means that no length follows from the weight and the yarn
    // count, and the dash is shown for it. The unit here must match the header of the length
    // column, which also asks metricLengths().
    const long long n = lengthToBuy(kg, yarnOfColour(colour).count, metricLengths());
    return n < 0 ? std::string(kDash) : std::to_string(n);
}

// The count text with unit and plies; the dash for a count that gives no figure.
std::string countText(const YarnRecord &y) {
    // The negated comparison also catches a count that is not a number, which a plain "count <= 0"
    // would let through.
    if (!(y.count > 0) || !std::isfinite(y.count)) return kDash;
    return esc(yarnCountText(&y));
}

int warpRepeatThreads() { return patternRecords[0].threadCount; }
// The threads of one selvedge. The fabric has two, which is why the ends are printed as N + 2xS
// and the tables subtract twice the selvedge threads of a colour.
int selvedgeThreads() { return patternRecords[2].threadCount; }

bool warpColourInUse(int i) {
    // Adds the ends on both beams, so a colour that lies on the second beam alone still gets its
    // row. The figures come from consumption, so computeConsumption has to have run for the
    // current fabric.
    return consumption.warpEndsPerColour[i] + consumption.secondBeamEndsPerColour[i] > 0;
}

// Pattern text of kind (the field's text as the fabric holds it).
std::string patternText(int kind) { return patternFieldText(kind); }

// The first n threads of the warp sequence (or of a beam's, kinds 12 and 13)
// as pattern text.
std::string leftoverText(int n, int kind = 0) {
    std::string t;
    const PatternRecord &w = patternRecords[kind];
    // The clamp protects the read from the sequence when it is shorter than the leftover asked
    // for. With 1000 ends and a repeat of 96 the callers pass 1000 % 96 = 40, and the first 40
    // threads are encoded; zero threads give an empty text.
    n = std::min<int>(n, int(w.sequence.size()));
    if (n > 0) encodePatternText(w.sequence.data(), n, t, 0);
    return t;
}

// With variable weft spacing: per weft colour the picks of the weft repeat
// that start a group of the weft spacing and the others (the second weft's
// picks counted too with double weft insertion; colour y only in its row).
struct WeftSpacingCounts {
    // The arrays hold one slot per weft colour code from 25 to 49. Slot 24 belongs to code 49, the
    // "no weft" entry, and its picks are left out of startTotal and otherTotal. With variable
    // false the arrays stay zero, so callers test the flag before printing them.
    bool variable = false;
    unsigned starts[25] = {}, others[25] = {}, startTotal = 0, otherTotal = 0;
};
WeftSpacingCounts weftSpacingCounts(bool dbl) {
    WeftSpacingCounts c;
    const ThreadPositionRecord &spacing = threadPositions[1];
    c.variable = !spacing.singleGroupOne();
    if (!c.variable) return c;
    const PatternRecord &weft = patternRecords[1];
    // At least one pick, so that the modulo below cannot divide by zero when the weave is empty.
    const int picks = std::max(weaveState.picks, 1);
    // The set weft repeat wins over the length of the weft pattern. The sequences are read with
    // wrap-around below, so a repeat longer than the pattern runs through it again.
    const int R = weftRepeat > 0 ? weftRepeat : weft.threadCount;
    const std::vector<uint8_t> &first = weft.sequence, &second = patternRecords[11].sequence;
    for (int i = 0; i < R && !first.empty(); ++i) {
        // The spacing is looked up by the pick within the weave, the colour by the pick within the
        // weft pattern. The two may have different lengths, which is why each index gets its own
        // modulo.
        const bool start = spacing.positionInGroup(i % picks) == 0;
        // Codes outside 25 to 49 are ignored. Code 49 lands in slot 24 and is kept out of the
        // totals, so the total row counts real picks while the "no weft" row still shows its own
        // figure.
        auto count = [&](int code) {
            const int k = code - 25;
            if (k < 0 || k > 24) return;
            (start ? c.starts : c.others)[k]++;
            if (k < 24) (start ? c.startTotal : c.otherTotal)++;
        };
        count(first[size_t(i) % first.size()]);
        // A pick without a second weft carries code 49 in the second sequence. It is skipped here,
        // because otherwise each such pick would add to the "no weft" row although the first weft
        // may well be present.
        if (dbl && !second.empty() && second[size_t(i) % second.size()] != 49) count(second[size_t(i) % second.size()]);
    }
    return c;
}

void warpSection(std::string &out, int forScreen) {
    // N is the number of ends without selvedges, R the length of one warp colour repeat and S the
    // threads of one selvedge. R can be 0 for an empty pattern, so the divisions below are guarded
    // by tests on R.
    const int N = totalWarpEnds, R = warpRepeatThreads(), S = selvedgeThreads();
    const bool b = bold();
    // Both beams hold ends: their own pattern lines and drafting tables.
    const bool twoBeams = fabricProperties.twoWarpBeams && twoBeamCounts.split &&
                          patternRecords[12].threadCount > 0 && patternRecords[13].threadCount > 0;
    // With the header switched on, dataBlock prints the ends in the file variant. This line gives
    // them at the head of the warp section when that block's header rows are left out.
    if (!forScreen && !setupInt(SK_SAVE_HTML_HEADER)) {
        if (S)
            appendf(out, b ? "<b>%s %s</b>: %d + 2x%d<br>\n" : "%s %s: %d + 2x%d<br>\n", msg(48), msg(184), N, S);
        else
            appendf(out, b ? "<b>%s %s</b>: %d<br>\n" : "%s %s: %d<br>\n", msg(48), msg(184), N);
    }
    if (setupInt(SK_WARP_PATTERN_HTML)) {
        const std::string sel = patternText(2);
        if (!sel.empty())
            appendf(out, b ? "<b>%s:</b> %s<br>\n" : "%s: %s<br>\n", msg(84),
                    colouredPatternText(0, esc(sel), forScreen).c_str());
        const int vertical = setupInt(SK_VERTICAL_HTML_WARP);
        // Setting 0 asks for the running text, 1 for the vertical table and 2 for both. The tests
        // on R and N keep the division valid and demand at least one full repeat: 1000 ends with a
        // repeat of 96 are headed "(10x96)", with 40 ends left over.
        if ((vertical == 0 || vertical == 2) && R > 0 && N >= R) {
            // The order of these three steps matters. Escaping comes first so that it does not
            // touch markup, the break spaces go in next, and the colouring comes last because its
            // tags contain letters that the earlier steps would escape or split.
            const std::string text = colouredPatternText(0, insertBreakSpaces(esc(patternText(0))), forScreen);
            appendf(out, b ? "<b>%s %s (%dx%d):</b> %s<br>\n" : "%s %s (%dx%d): %s<br>\n", msg(97),
                    esc(fabricProperties.warpPatternCode).c_str(), N / R, R, text.c_str());
            if (setupInt(SK_HTML_WARP_LEFTOVER) && N % R)
                appendf(out, b ? "<b>%s (%d %s):</b> %s<br>\n" : "%s (%d %s): %s<br>\n", msg(313), N % R, msg(184),
                        colouredPatternText(0, esc(leftoverText(N % R)), forScreen).c_str());
            if (twoBeams) {
                for (int beam = 0; beam < 2; ++beam) {
                    // Each beam has a pattern of its own in records 12 and 13 and a number of ends
                    // of its own, so repeats and leftover are worked out per beam. A beam with
                    // fewer ends than one repeat is passed over.
                    const int Rb = patternRecords[12 + beam].threadCount, Nb = twoBeamCounts.total[beam];
                    if (Rb <= 0 || Nb < Rb) continue;
                    const std::string beamText =
                        colouredPatternText(0, insertBreakSpaces(esc(patternText(12 + beam))), forScreen);
                    appendf(out, b ? "<b>%s %d (%dx%d):</b> %s<br>\n" : "%s %d (%dx%d): %s<br>\n", msg(97), beam + 1,
                            Nb / Rb, Rb, beamText.c_str());
                    if (setupInt(SK_HTML_WARP_LEFTOVER) && Nb % Rb)
                        appendf(out, b ? "<b>%s %d (%d %s):</b> %s<br>\n" : "%s %d (%d %s): %s<br>\n", msg(313),
                                beam + 1, Nb % Rb, msg(184),
                                colouredPatternText(0, esc(leftoverText(Nb % Rb, 12 + beam)), forScreen).c_str());
                }
            }
        }
    }
    if (setupInt(SK_WARP_PATTERN_HTML)) {
        const int vertical = setupInt(SK_VERTICAL_HTML_WARP);
        // On screen the vertical table needs the extra SK_VERTICAL_WW setting; in the file variant
        // the warp setting alone decides.
        if ((vertical == 1 || vertical == 2) && (!forScreen || setupInt(SK_VERTICAL_WW))) {
            // R is tested before the modulo. When the ends do not divide evenly, the heading
            // itself carries the sum of repeats and leftover, since the vertical table below lists
            // a single repeat.
            if (R > 0 && N % R && setupInt(SK_HTML_WARP_LEFTOVER))
                appendf(out, b ? "<b>%s %s</b> %d x %s(%d) + %d %s<br>\n" : "%s %s %d x %s(%d) + %d %s<br>\n", msg(97),
                        esc(fabricProperties.warpPatternCode).c_str(), N / R, msg(50), R, N % R, msg(313));
            else
                appendf(out, b ? "<b>%s %s</b><br>\n" : "%s %s<br>\n", msg(97),
                        esc(fabricProperties.warpPatternCode).c_str());
            // With ends on both beams the two vertical tables stand side by side inside an outer
            // table. The inner calls may write nothing, for instance on unbalanced brackets, and
            // the outer cells then stay empty without harming the layout.
            if (twoBeams) {
                const char *h = th();
                appendf(out,
                        "\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=center>%s%s 1:%s%s%s 2:"
                        "\n<tr valign=top><td>",
                        h, msg(97), h, h, msg(97));
                buildVerticalPatternTable(out, 12);
                out += "\n<td><br><td>";
                buildVerticalPatternTable(out, 13);
                out += "\n</table>\n";
            } else {
                buildVerticalPatternTable(out, 0);
            }
        }
    }
    // Without the consumption table the yarn table is still written. buildPatternYarnTable looks
    // at the same setting and adds a row of weight per length in that case, so the weights do not
    // vanish from the report.
    if (!setupInt(SK_HTML_WARP_CONSUMPTION)) {
        buildPatternYarnTable(out, 0);
        return;
    }
    const ConsumptionFigures &c = consumption;
    // Taken from the gross total, the largest weight in the table, and used for the net, selvedge
    // and section columns as well.
    const WeightFormat wf = weightFormatFor(c.warpWeightGross);
    const bool asLength = setupInt(SK_YARN_CONSUMPTION_AS_LENGTH), net = setupInt(SK_REPORT_NET_YARN_CONSUMPTION);
    int colours = 0;
    for (int i = 0; i < 25; ++i) colours += warpColourInUse(i);
    // Looks for a yarn whose count differs from that of the first colour in use, with a small
    // tolerance for rounding. The column of weight shares is added when one is found. The -1 in
    // first marks that no colour has been seen yet.
    bool countsDiffer = false;
    double first = -1;
    for (int i = 0; i < 25; ++i) {
        if (!warpColourInUse(i)) continue;
        if (first < 0) first = yarnOfColour(i).count;
        else if (std::fabs(yarnOfColour(i).count - first) > 0.000001) countsDiffer = true;
    }
    const char *h = th();
    out += "\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=right>";
    appendf(out, "%s%s", h, msg(48));
    appendf(out, "%s%s<br>%s", h, msg(50), msg(184));
    appendf(out, "%s%s<br>%s", h, msg(240), msg(184));
    if (S) {
        appendf(out, "%s%s<br>%s", h, msg(286), msg(184));
        appendf(out, "%s%s<br>%s", h, msg(177), msg(184));
    }
    // From here on the optional columns are added under conditions that come back in the colour
    // rows and again in the total row. The order and the conditions must stay the same in all
    // three places, or the figures slide under the wrong header.
    if (colours > 1) appendf(out, "%s%s<br>%%", h, msg(50));
    if (countsDiffer) appendf(out, "%s%s", h, msg(406));
    if (c.warpPartlyCut) appendf(out, "%s%s", h, msg(456));
    // More than one blanket section: the weight of one section.
    const PatternRecord &warpRecord = patternRecords[0];
    const bool perSection = warpRecord.sectionCount > 1;
    // The part of the ends that belongs to one blanket section: 200 of 1000 ends give 0.2, and the
    // weights without selvedges are multiplied by it. Without ends the share is 0 instead of a
    // division by zero.
    const double sectionShare = N > 0 ? double(warpRecord.sectionLength) / N : 0;
    // Mend: the header names the unit of the values under it (the table's
    // weight unit), not a fixed "lb"/"kg" that may not match them.
    if (perSection) appendf(out, "%s%s<br>%s", h, msg(302), wf.unit());
    if (S) {
        appendf(out, "%s%s<br>%s", h, msg(240), wf.unit());
        appendf(out, "%s%s<br>%s", h, msg(286), wf.unit());
    }
    appendf(out, "%s%s<br>%s", h, msg(177), wf.unit());
    if (asLength) appendf(out, "%s%s<br>%s", h, msg(177), metricLengths() ? "m" : "yd");
    if (net) appendf(out, "%s%s<br>%s", h, msg(1120), wf.unit());
    for (int i = 0; i < 25; ++i) {
        if (!warpColourInUse(i)) continue;
        // a is the number of ends of this colour on the first beam with both selvedges included,
        // bb the number on the second beam, and sel the threads of this colour in one selvedge.
        const int a = c.warpEndsPerColour[i], bb = c.secondBeamEndsPerColour[i], sel = selvedgeThreadsOf(i);
        appendf(out, "<tr align=right><td>%c<td>%u", 'A' + i, unsigned(patternRecords[0].colorThreadCounts[i]));
        if (S) {
            if (sel)
                appendf(out, "<td>%u<td>2*%u", unsigned(a + bb - 2 * sel), unsigned(sel));
            else
                appendf(out, "<td>%d<td>", a + bb);
        }
        appendf(out, "<td>%d", a + bb);
        if (colours > 1)
            appendf(out, "<td>%s", fixed(patternRecords[0].colorThreadCounts[i] * 100.0 / R, 2).c_str());
        // The selvedge threads are taken off the first beam's ends. With a = 540 and sel = 20, 500
        // ends on the first beam are weighed, plus whatever the second beam holds.
        const double without = warpYarnWeight(a - 2 * sel, bb, i);
        if (countsDiffer) appendf(out, "<td>%s", fixed(without * 100.0 / c.warpWeightWithoutSelvedges, 2).c_str());
        // coupeRemainingShare is the part that stays, so the column shows its complement: a
        // remaining share of 0.85 is printed as 15.00.
        if (c.warpPartlyCut) appendf(out, "<td>%s", fixed((1 - c.coupeRemainingShare[i]) * 100.0, 2).c_str());
        if (perSection) appendf(out, "<td>%s", wf(without * sectionShare).c_str());
        if (S) appendf(out, "<td>%s<td>%s", wf(without).c_str(), wf(sel ? warpYarnWeight(2 * sel, 0, i) : 0).c_str());
        // The gross weight of the colour with its selvedge threads. This is also the figure the
        // length to buy is derived from, so the yarn for the selvedges is part of it.
        const double all = warpYarnWeight(a, bb, i);
        appendf(out, "<td>%s\n", wf(all).c_str());
        if (asLength) appendf(out, "<td>%s", buyText(all, i).c_str());
        if (net) appendf(out, "<td>%s\n", wf(warpYarnWeightInFabric(a, bb, i)).c_str());
    }
    // Summed from the colours rather than computed from N and S, so the total row shows what the
    // column above it really adds up to.
    int allEnds = 0;
    for (int i = 0; i < 25; ++i) allEnds += c.warpEndsPerColour[i] + c.secondBeamEndsPerColour[i];
    // Prints the leftover plus the repeats times the repeat length, such as 40+10*96 for 1000
    // ends. An empty pattern takes the other branch, where a plain 0 avoids dividing by R.
    if (R > 0)
        appendf(out, b ? "<tr align=right><th>%s<td>%d+%d*<b>%d</b>" : "<tr align=right><td>%s<td>%d+%d*%d", msg(177),
                N % R, N / R, R);
    else
        appendf(out, "<tr align=right>%s%s<td>0", h, msg(177));
    if (S) appendf(out, "<td>=%d<td>+%d", N, 2 * S);
    appendf(out, "<td>=%d", allEnds);
    // Empty cells stand in for the share columns, which have no total of their own. They keep the
    // weight totals under their headers.
    if (colours > 1) out += "<td>";
    if (countsDiffer) out += "<td> ";
    if (c.warpPartlyCut) out += "<td> ";
    if (perSection) appendf(out, "<td>%s", wf(c.warpWeightWithoutSelvedges * sectionShare).c_str());
    // The selvedge weight is the difference between the gross weight and the weight without
    // selvedges, so the two figures add up to the gross total beside them.
    if (S)
        appendf(out, "<td>%s<td>+%s", wf(c.warpWeightWithoutSelvedges).c_str(),
                wf(c.warpWeightGross - c.warpWeightWithoutSelvedges).c_str());
    appendf(out, "<td>=%s\n", wf(c.warpWeightGross).c_str());
    if (asLength) out += "<td> ";
    if (net) appendf(out, "<td>=%s\n", wf(c.warpWeightInFabric).c_str());
    out += "\n</table>\n";
    // The yarn table follows the consumption table and describes the same colours, because both
    // take them from warpColourInUse.
    buildPatternYarnTable(out, 0);
}

void weftSection(std::string &out, int forScreen) {
    const bool b = bold();
    const PatternRecord &weft = patternRecords[1];
    // Double insertion can be switched on in the fabric's properties or through the global flag,
    // and it counts only when the second weft pattern holds threads. The reads of record 11 below
    // depend on dbl for that reason.
    const bool dbl = (fabricProperties.doubleWeftInsertion || doubleWeftInsertion) && patternRecords[11].threadCount > 0;
    if (setupInt(SK_WEFT_PATTERN_HTML)) {
        const int vertical = setupInt(SK_VERTICAL_HTML_WEFT);
        const bool verticalShown = (vertical == 1 || vertical == 2) && (!forScreen || setupInt(SK_VERTICAL_WW));
        if (vertical == 0 || vertical == 2) {
            const std::string text = colouredPatternText(1, insertBreakSpaces(esc(patternText(1))), forScreen);
            appendf(out, b ? "\n<b>%s %s(%d):</b> %s<br>\n" : "\n%s %s(%d): %s<br>\n", msg(98),
                    esc(fabricProperties.weftPatternCode).c_str(), weft.threadCount, text.c_str());
        }
        if (verticalShown) {
            // The heading with the pattern code is needed when the table stands alone. With
            // setting 2 the text line above has already given it.
            if (vertical == 1)
                appendf(out, b ? "<b>%s %s</b><br>\n" : "%s %s<br>\n", msg(98),
                        esc(fabricProperties.weftPatternCode).c_str());
            buildVerticalPatternTable(out, 1);
        }
    }
    if (!setupInt(SK_HTML_WEFT_CONSUMPTION)) {
        buildPatternYarnTable(out, 1);
        return;
    }
    const ConsumptionFigures &c = consumption;
    const WeightFormat wf = weightFormatFor(c.weftWeightGross);
    const bool asLength = setupInt(SK_YARN_CONSUMPTION_AS_LENGTH), net = setupInt(SK_REPORT_NET_YARN_CONSUMPTION);
    const bool perYarn = setupInt(SK_WEFT_DENSITY_PER_YARN);
    // Slot 24 counts the picks marked "no weft". They take a place in the pattern but carry no
    // yarn, so they are subtracted wherever picks are totalled or shares are formed.
    const int y1 = weft.threadCount > 0 ? weft.colorThreadCounts[24] : 0;
    const int y2 = dbl ? patternRecords[11].colorThreadCounts[24] : 0;
    // The picks that carry yarn, over both wefts. A first weft of 48 threads with 4 empty ones and
    // a second of 48 with 40 empty ones give 44 + 8 = 52, and the percentages of the colour rows
    // refer to that number.
    const int P = weft.threadCount - y1 + (dbl ? patternRecords[11].threadCount - y2 : 0);
    bool countsDiffer = false;
    double first = -1;
    // Same test as in the warp table, over the weft colours 25 to 48. Code 49 has no yarn and
    // stays outside the loop.
    for (int k = 25; k < 49; ++k) {
        if (!weftColourCounted(k)) continue;
        if (first < 0) first = yarnOfColour(k).count;
        else if (std::fabs(yarnOfColour(k).count - first) > 0.000001) countsDiffer = true;
    }
    const char *h = th();
    out += "\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=right>";
    appendf(out, "%s%s", h, msg(49));
    appendf(out, "%s%s<br>%s", h, msg(50), msg(184));
    if (dbl) appendf(out, "%s%s 2<br>%s", h, msg(49), msg(184));
    appendf(out, "%s%s<br>%%", h, msg(50));
    if (perYarn) appendf(out, "%s%s<br>/ %s", h, msg(63), densityUnitName());
    const WeftSpacingCounts spacing = weftSpacingCounts(dbl);
    if (spacing.variable) appendf(out, "%s%s%s%s", h, msg(68), h, msg(249));
    if (countsDiffer) appendf(out, "%s%s", h, msg(406));
    if (c.weftPartlyCut) appendf(out, "%s%s", h, msg(456));
    // More than one blanket section: the weight of one section.
    const int sections = weft.sectionCount;
    // Mend: the unit of the values under it, as in the warp table.
    if (sections > 1) appendf(out, "%s%s<br>%s", h, msg(302), wf.unit());
    appendf(out, "%s%s<br>%s", h, msg(177), wf.unit());
    if (asLength) appendf(out, "%s%s<br>%s", h, msg(177), metricLengths() ? "m" : "yd");
    if (net) appendf(out, "%s%s<br>%s", h, msg(1120), wf.unit());
    for (int k = 25; k < 49; ++k) {
        if (!weftColourCounted(k)) continue;
        // The colour codes start at 25 while the counters of a pattern record start at 0, hence
        // the subtraction. Both counters are read only when their pattern holds threads.
        const int p1 = weft.threadCount > 0 ? weft.colorThreadCounts[k - 25] : 0;
        const int p2 = dbl ? patternRecords[11].colorThreadCounts[k - 25] : 0;
        appendf(out, "<tr align=right><td>%s<td>%u", yarnLabel(k - 25, 1), unsigned(p1));
        if (dbl) appendf(out, "<td>%u", unsigned(p2));
        appendf(out, "<td>%s\n", fixed((p1 + p2) * 100.0 / P, 2).c_str());
        if (perYarn) {
            // Splits the weft density by the colour's share of the first weft's picks. At 24 picks
            // per cm, a colour with 12 of 48 picks gets 6.00 per cm, or 15.24 per inch.
            // Second-weft picks are added on top, so the colours together can exceed the density
            // of the first weft.
            double d = (p1 + p2) * c.weftDensityUsed / double(weft.threadCount - y1);
            if (!metricDensity()) d *= 2.54;
            appendf(out, "<td>%s", fixed(d, 2).c_str());
        }
        if (spacing.variable) appendf(out, "<td>%u<td>%u", spacing.starts[k - 25], spacing.others[k - 25]);
        const double w = weftYarnWeight(k);
        if (countsDiffer) appendf(out, "<td>%s", fixed(w * 100.0 / c.weftWeightGross, 2).c_str());
        if (c.weftPartlyCut) appendf(out, "<td>%s", fixed((1 - c.coupeRemainingShare[k]) * 100.0, 2).c_str());
        // The weight is divided evenly over the sections. The warp table weighs a section by its
        // share of the ends instead.
        if (sections > 1) appendf(out, "<td>%s", wf(w / sections).c_str());
        appendf(out, "<td>%s\n", wf(w).c_str());
        if (asLength) appendf(out, "<td>%s", buyText(w, k).c_str());
        if (net) appendf(out, "<td>%s\n", wf(weftYarnWeightInFabric(k)).c_str());
    }
    appendf(out, b ? "<tr align=right><th>%s<td><b>%d</b>" : "<tr align=right><td>%s<td>%d", msg(177),
            weft.threadCount - y1);
    if (dbl) appendf(out, "<td>%d", patternRecords[11].threadCount - y2);
    // This cell stands under the percentage column, which gets no total. The optional cells that
    // follow have to mirror the header's order, as in the warp table.
    out += "<td>";
    if (perYarn) appendf(out, "<td>%s", loomDensityText(c.weftDensityUsed).c_str());
    if (spacing.variable) appendf(out, "<td>%u<td>%u", spacing.startTotal, spacing.otherTotal);
    if (countsDiffer) out += "<td> ";
    if (c.weftPartlyCut) out += "<td> ";
    if (sections > 1) out += "<td> ";
    appendf(out, "<td>%s\n", wf(c.weftWeightGross).c_str());
    if (asLength) out += "<td> ";
    if (net) appendf(out, "<td>%s\n", wf(c.weftWeightInFabric).c_str());
    out += "\n</table>";
    buildPatternYarnTable(out, 1);
}

// Serves two layouts. With part equal to total it writes one plain cell in the row the caller has
// open. Otherwise it writes a row of a nested table with the part's percentage in front, so a part
// of 25 in a total of 100 starts with "25.0% ". The caller must not pass a zero total together
// with a different part.
void colouredYarnCell(std::string &out, const ColorEntry &e, const YarnRecord &y, int part, int total) {
    if (part != total) out += "<tr align=right>";
    appendf(out, "<td bgcolor=\"#%02x%02x%02x\"><font color=\"#%06x\">", e.screenR, e.screenG, e.screenB,
            textColour(e));
    if (part == total) {
        // The yarn's own colour code comes before the name and code of the colour entry. When none
        // of them holds text, hard spaces keep the coloured cell wide enough to be seen.
        if (y.colorCode && *y.colorCode)
            out += esc(y.colorCode);
        else if ((e.name && *e.name) || (e.code && *e.code))
            out += esc(std::string(e.name ? e.name : "") + " " + (e.code ? e.code : ""));
        else
            out += "&nbsp;&nbsp;&nbsp;";
    } else {
        appendf(out, "%s%% ", fixed(part * 100.0 / total, 1).c_str());
        const bool named = e.name && *e.name;
        if (named) out += esc(e.name);
        if (e.code && *e.code) {
            if (named) out += "<br>";
            out += esc(e.code);
        }
    }
    out += "</font>";
}

// The weft yarns of the repeat: threads, count, code and colour per weft
// colour, y as "no weft".
void weftYarnsTable(std::string &out) {
    const bool b = bold();
    const char *h = th();
    const PatternRecord &weft = patternRecords[1];
    const bool dbl = (fabricProperties.doubleWeftInsertion || doubleWeftInsertion) && patternRecords[11].threadCount > 0;
    // Takes slots 0 to 24, with 24 for "no weft". An empty pattern counts as zero for any slot.
    auto inRepeat = [&](int k) { return weft.threadCount > 0 ? weft.colorThreadCounts[k] : 0; };
    // Leaves slot 24 out, so picks without a second weft do not raise the figure in the "no weft"
    // row. That agrees with the way weftSpacingCounts treats them.
    auto inSecond = [&](int k) { return dbl && k < 24 ? patternRecords[11].colorThreadCounts[k] : 0; };
    bool hasCode = false;
    for (int k = 0; k < 24; ++k) {
        const YarnRecord &y = yarnOfColour(25 + k);
        if (inRepeat(k) > 0 && y.code && *y.code) hasCode = true;
    }
    // With variable weft spacing: per colour the picks that start a group and the others.
    const WeftSpacingCounts spacing = weftSpacingCounts(dbl);
    const bool variable = spacing.variable;
    const unsigned *starts = spacing.starts, *others = spacing.others;
    const unsigned startTotal = spacing.startTotal, otherTotal = spacing.otherTotal;
    out += "\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=right>";
    appendf(out, "%s%s%s%s<br>%s", h, msg(49), h, msg(50), msg(184));
    if (variable) appendf(out, "%s%s%s%s", h, msg(68), h, msg(249));
    appendf(out, "%s%s", h, msg(80));
    if (hasCode) appendf(out, "%s%s", h, msg(40));
    appendf(out, "%s%s", h, msg(58));
    for (int k = 0; k < 25; ++k) {
        // Adding both wefts means that a colour found in the second weft alone still gets a row.
        if (inRepeat(k) + inSecond(k) == 0) continue;
        appendf(out, "<tr align=right><td>%s<td>%u", yarnLabel(k, 1), unsigned(inRepeat(k) + inSecond(k)));
        if (variable) appendf(out, "<td>%u<td>%u", starts[k], others[k]);
        // The "no weft" row has no yarn behind it. It gets a text across the yarn columns and
        // leaves the loop turn before yarnOfColour is asked for a colour that does not exist.
        if (k == 24) {
            appendf(out, "<td colspan=2>%s", msg(274));
            continue;
        }
        const YarnRecord &y = yarnOfColour(25 + k);
        appendf(out, "<td>%s", countText(y).c_str());
        if (hasCode) appendf(out, "<td>%s", y.code ? esc(y.code).c_str() : "");
        if (!ThreadColorTable) continue;
        int total = 0;
        // A yarn can have several colour steps with quantities as weights, and at most six are
        // read. Their sum is the base for the percentages in the nested cells.
        const int steps = std::min<int>(y.colorSteps, 6);
        for (int st = 0; st < steps; ++st) total += y.stepQuantities[st];
        // The nested table needs at least two steps, no colour code on the yarn itself and a total
        // above zero. The last condition also protects the division in colouredYarnCell. Other
        // yarns get a single cell in their first colour.
        if (steps >= 2 && !(y.colorCode && *y.colorCode) && total > 0) {
            out += "<td><table border=0 cellspacing=0 cellpadding=1 rowpadding=0 width=\"100%\">";
            for (int st = 0; st < steps; ++st)
                colouredYarnCell(out, ThreadColorTable[threadColorSlot(0, st, 0, 25 + k)], y, y.stepQuantities[st],
                                 total);
            out += "</table>";
        } else {
            colouredYarnCell(out, ThreadColorTable[25 + k], y, 1, 1);
        }
    }
    appendf(out, b ? "<tr align=right><th>%s<td><b>%d</b>" : "<tr align=right><td>%s<td>%d", msg(177),
            weft.threadCount);
    if (variable) appendf(out, b ? "<td><b>%u</b><td><b>%u</b>" : "<td>%u<td>%u", startTotal, otherTotal);
    out += "\n</table>";
}

bool hasDesignImage() { return designImage.width > 0 && designImage.height > 0 && !designImage.pixels.empty(); }

// Euclid's algorithm finds the common divisor, and a is divided by it before the multiplication to
// keep the product small: 8 and 12 share 4, so 8 / 4 * 12 = 24. If one side is zero or negative
// the larger one is returned, so an empty pattern does not wipe out the other repeat. Results
// above 65533 are cut to that value.
long long leastCommonMultiple(long long a, long long b) {
    if (a <= 0 || b <= 0) return std::max(a, b);
    long long x = a, y = b;
    while (y) x %= y, std::swap(x, y);
    return std::min<long long>(a / x * b, 65533);
}

// The repeats of weave, colour pattern and spacing, and the lengths they make.
void repeatsTable(std::string &out) {
    const FabricProperties &p = fabricProperties;
    const int mw = metricWidths();
    const char *wu = unitNameInCm(mw);
    // Threads times ten over the density per 10 cm gives centimetres: 48 threads at 240 per 10 cm
    // are 2 cm. A density of zero or less yields "not a number", and fixed prints it as such
    // instead of failing.
    auto length = [&](long long threads, double per10cm) {
        return per10cm > 0 ? cmToUnit(threads * 10.0 / per10cm, mw) : std::nan("");
    };
    auto f2 = [](double v) { return fixed(v, 2); };
    const PatternRecord &densityPattern = patternRecords[3];
    // The switch alone is not enough; the density pattern must also hold threads. dataBlock uses
    // the same pair of tests, so both tables take the same branch for a fabric.
    const bool variableDensity = patternKindEnabled[3] && densityPattern.threadCount > 0;
    out += "<tr><td><table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=center>";
    appendf(out, bold() ? "<th>%s</th>" : "<td>%s</td>", msg(50));
    appendf(out, "<td>%s<br>%s</td><td>%s</td><td>%s<br>%s</td><td>%s<br>%s</td><td>%s<br>%s</td><td>%s<br>%s</td>", msg(6),
            esc(weaveState.weaveName).c_str(), msg(240), msg(100), msg(variableDensity ? 597 : 249), msg(6), msg(240),
            msg(177), msg(977), msg(177), msg(976));
    // Without a design image both divisions are 0, which drops the extra column. The header cell
    // appears when either direction is divided, while each row adds its own cell for its own
    // direction.
    const int divX = hasDesignImage() ? designImage.divisionX : 0, divY = hasDesignImage() ? designImage.divisionY : 0;
    if (divX > 1 || divY > 1) appendf(out, "<td>%s</td>", msg(382));
    // Warp.
    const ThreadPositionRecord &ws = threadPositions[0];
    const int warpColours = patternRecords[0].threadCount;
    // A spacing without a repeat counts as one thread, which leaves the common multiple unchanged.
    const long long warpSpacing = std::max(ws.repeatLength(), 1);
    // l1 is where weave and colours meet again, l2 where the spacing fits as well. With 8 ends, 12
    // colour threads and a spacing of 5 this gives 24 and then 120.
    const long long l1 = leastCommonMultiple(weaveState.ends, warpColours);
    const long long l2 = leastCommonMultiple(l1, warpSpacing);
    // warpDensity yields the width at reedWidth, and this ratio scales it to rawWidth for the
    // column next to it. A missing reedWidth makes the scaled figures "not a number".
    const double rawOverFinished = p.reedWidth > 0 ? p.rawWidth / p.reedWidth : std::nan("");
    appendf(out, "\n<tr align=center><td>%s</td><td>%d", msg(48), weaveState.ends);
    if (weaveState.shafts < 30) appendf(out, "<br>%d %s", weaveState.shafts, msg(51));
    appendf(out, "</td><td>%d<br>%s %s</td><td>%lld<br>%d %s</td><td>%lld<br>%s %s</td><td>%lld<br>%s %s</td><td> <br>%s %s</td>",
            warpColours, f2(length(warpColours, p.warpDensity)).c_str(), wu, warpSpacing, std::max(ws.patternCount, 1),
            msg(172), l1, f2(length(l1, p.warpDensity)).c_str(), wu, l2,
            f2(length(l2, p.warpDensity) * rawOverFinished).c_str(), wu, f2(length(l2, p.warpDensity)).c_str(), wu);
    // The full repeat is split by the design's division in whole threads, so a remainder is
    // dropped before the width is worked out.
    if (divX > 1)
        appendf(out, "<td>%lld<br>%s %s</td>", l2 / divX, f2(length(l2 / divX, p.warpDensity) * rawOverFinished).c_str(),
                wu);
    // Weft.
    const ThreadPositionRecord &fs = threadPositions[1];
    const int weftColours = patternRecords[1].threadCount;
    const double greige = greigeWeftDensity(), finished = fabricWeftDensity();
    const long long w1 = leastCommonMultiple(weaveState.picks, weftColours);
    if (variableDensity) {
        double sum = 0;
        // The stored values are picks per cm. The factor 10 turns them into picks per 10 cm, the
        // unit the length helper expects. The modulo keeps the index inside the nine density
        // values.
        for (uint8_t code : densityPattern.sequence) sum += p.varWeftDensityValues[code % 9] * 10.0;
        // The mean runs over the picks of the density pattern, not over the nine values, so a
        // density used by more picks weighs more. Two picks at 20 and one at 26 give 22 per cm,
        // held here as 220.
        const double mean = densityPattern.sequence.empty() ? 0 : sum / double(densityPattern.sequence.size());
        const long long w2 = leastCommonMultiple(w1, densityPattern.threadCount);
        // Choice: the finished length of the repeat at the finished density
        // the data rows show for the variable weft density (the mean times
        // the finishing factor fs), so the two tables agree.
        const double fs = consumption.factors.fs;
        appendf(out,
                "\n<tr align=center><td>%s</td><td>%d</td><td>%d<br>%s %s</td><td>%d<br>%s %s</td><td>%lld<br>%s %s</td>"
                "<td>%lld<br>%s %s</td><td> <br>%s %s</td>\n",
                msg(49), weaveState.picks, weftColours, f2(length(weftColours, mean)).c_str(), wu,
                densityPattern.threadCount, f2(length(densityPattern.threadCount, mean)).c_str(), wu, w1,
                f2(length(w1, mean)).c_str(), wu, w2, f2(length(w2, mean)).c_str(), wu,
                f2(length(w2, mean * fs)).c_str(), wu);
        if (divY > 1) appendf(out, "<td>%lld<br>%s %s</td>", w2 / divY, f2(length(w2 / divY, mean)).c_str(), wu);
    } else {
        // With a constant density the spacing takes the place that the density pattern has in the
        // other branch. The name fs means the weft's thread positions here; inside the other
        // branch it is hidden by the finishing factor of the same name.
        const long long weftSpacing = std::max(fs.repeatLength(), 1);
        const long long w2 = leastCommonMultiple(w1, weftSpacing);
        appendf(out,
                "\n<tr align=center><td>%s</td><td>%d</td><td>%d<br>%s %s</td><td>%lld<br>%d %s</td><td>%lld<br>%s %s</td>"
                "<td>%lld<br>%s %s</td><td> <br>%s %s</td>\n",
                msg(49), weaveState.picks, weftColours, f2(length(weftColours, greige)).c_str(), wu, weftSpacing,
                std::max(fs.patternCount, 1), msg(288), w1, f2(length(w1, greige)).c_str(), wu, w2,
                f2(length(w2, greige)).c_str(), wu, f2(length(w2, finished)).c_str(), wu);
        if (divY > 1) appendf(out, "<td>%lld<br>%s %s</td>", w2 / divY, f2(length(w2 / divY, greige)).c_str(), wu);
    }
    out += "\n</table>";
}

// How much of each side's pixel table the threads cover.
void coverFactorTable(std::string &out) {
    const ThreadPixelTables &w = threadPixelTables[0], &f = threadPixelTables[1];
    // Both tables are needed, since the last column combines them. The test also keeps the
    // divisions by the number of entries valid.
    if (w.threadEntry.empty() || f.threadEntry.empty()) return;
    struct Cover {
        double cover = 0, open = 0;
    };
    auto coverOf = [](const ThreadPixelTables &t) {
        long long count = 0, open = 0;
        const size_t n = t.threadEntry.size();
        for (size_t i = 0; i < n; ++i) {
            // Bits 24 to 27 of an entry tell whether a thread lies there, and the two low groups
            // of four bits in the overlap value tell of further threads. An entry can therefore
            // add up to three, and the cover can rise above 100 percent where threads lie over one
            // another.
            const uint32_t flags = (t.threadEntry[i] >> 24) & 15;
            const uint32_t value = i < t.threadOverlap.size() ? t.threadOverlap[i] : 0;
            count += (flags != 0) + ((value & 15) != 0) + (((value >> 4) & 15) != 0);
            // Open means neither a thread nor an overlap. It is counted apart because the open
            // part cannot be derived from the cover once overlaps are in it.
            if (!flags && !value) ++open;
        }
        // The cover is a percentage, the open part a fraction between 0 and 1. For 100 entries
        // with 80 threads, 10 of them overlapped once, the cover is 90 and the open part 0.2.
        return Cover{100.0 * double(count) / double(n), double(open) / double(n)};
    };
    const Cover a = coverOf(w), b = coverOf(f);
    out += "<tr><td>\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n";
    appendf(out, "<caption>%s</caption><tr align=center><td>%s</td><td>%s</td><td>%s</td><td>%s</td>", msg(261), msg(48),
            msg(49), msg(177), msg(660));
    // The third figure is the mean of both covers. The fourth multiplies the open fractions, since
    // light passes where warp and weft are both open: 0.2 and 0.1 give 2.00 percent.
    appendf(out, "\n<tr align=center><td>%.2f%%</td><td>%.2f%%</td><td>%.2f%%</td><td>%.2f%%</td></table>", a.cover,
            b.cover, (a.cover + b.cover) / 2, 100.0 * a.open * b.open);
}

void appendLogo(std::string &out) {
    // No logo prepared: none written (a link to a logo.gif that was never
    // made would show a broken image in the report).
    if (!(htmlLogoSizes[0][0] && htmlLogoSizes[0][1]) && !(htmlLogoSizes[1][0] && htmlLogoSizes[1][1])) return;
    // The report's own picture wins when its size is known; the print logo steps in otherwise. The
    // index also picks the file name below, so it must match the order in which prepareHtmlLogo
    // fills the sizes.
    const int which = htmlLogoSizes[1][0] && htmlLogoSizes[1][1] ? 1 : 0;
    const int pct = setupInt(SK_LOGO_SIZE_HTML);
    // Scales the picture by a percentage, so 200 by 80 at 50 percent becomes 100 by 40. The lower
    // limit of one pixel keeps a small percentage from giving a zero size.
    const int w = std::max(1, htmlLogoSizes[which][0] * pct / 100), h = std::max(1, htmlLogoSizes[which][1] * pct / 100);
    appendf(out, "<IMG SRC=\"%s\" ALT=\"logo\" WIDTH=\"%d\" HEIGHT=\"%d\">", which ? "logoHTML.gif" : "logo.gif", w, h);
}

void titleBlock(std::string &out, int withLogo) {
    out += "<table border=0 width=\"100%\"><tr><td><h1>";
    // The value 1 puts the logo before the title and 2 behind it. Other values leave it out, as
    // does a caller that passes withLogo as 0.
    const int logo = setupInt(SK_PRINT_LOGO);
    if (withLogo && logo == 1) appendLogo(out);
    out += esc(templateTitleText(1));
    if (withLogo && logo == 2) appendLogo(out);
    out += "</h1>\n";
    const bool fn = setupInt(SK_PRINT_TITLE_FILENAME), owner = setupInt(SK_PRINT_TITLE_OWNER),
               user = setupInt(SK_PRINT_TITLE_USER), date = setupInt(SK_PRINT_TITLE_DATE);
    // The program's title appears when at least one of the four title parts is switched on. The
    // file name is then joined to it with a colon.
    appendf(out, "<td><h6 align=right>%s", fn || owner || user || date ? esc(windowTitleState.programTitle).c_str() : "");
    if (fn) appendf(out, ": %s", esc(fileStem()).c_str());
    out += "<br>\n";
    const char *www = setupStr(SK_PRINT_WWW_TEXT);
    // A text of one character or none counts as not set. The link target gets its scheme put in
    // front here, so the setting holds the address without one.
    if (www && strlen(www) > 1) {
        const std::string w = esc(www);
        appendf(out, "<a href=\"http://%s\">%s</a><br>\n", w.c_str(), w.c_str());
    }
    // The user, host and date kept at start-up, as the print title has them.
    if (!dayText[0]) captureUserHostDate();
    std::string line;
    const char *ownerText = setupStr(SK_OWNER) ? setupStr(SK_OWNER) : "";
    if (owner && user)
        line = std::string(ownerText) + "; " + userName + ":" + hostName;
    else if (owner)
        line = ownerText;
    else if (user)
        line = userName + ":" + hostName;
    // The designer is added whenever the fabric names one, independent of the owner and user
    // switches.
    if (!fabricProperties.designer.empty()) line += " " + fabricProperties.designer;
    if (!line.empty()) out += esc(line) + "<br>\n";
    if (date) appendf(out, "%s.%s.%s", dayText, monthText, yearText);
    out += "</h6>\n</table>\n";
}

void row(std::string &out, const char *label, const std::string &value, const char *unit) {
    appendf(out, "<tr align=right><td>%s</td><td>%s %s</td>\n", label, value.c_str(), unit);
}

// The fibre's code from the fibre code list, found by its exact name ("" when
// the list does not hold it).
std::string fibreCodeOfName(const std::string &name) {
    // The comparison is exact, including upper and lower case, so a fibre name typed differently
    // gets an empty code cell. Entries without a name or code are passed over.
    for (int i = 0; i < fibreCodes.count; ++i) {
        const CodeName &c = fibreCodes.items[i];
        if (c.name && c.code && name == c.name) return c.code;
    }
    return "";
}

void compositionTable(std::string &out) {
    // Recomputed here so that the list reflects the current cut setting. It writes into the shared
    // consumption figures.
    computeFibreComposition(fabricProperties.coupeSim, 0);
    // A copy, because the rounding below changes the percentages and the shared figures must stay
    // exact for other readers.
    auto list = consumption.fibreComposition;
    if (list.empty()) return;
    out += "<tr><td colspan=2><table border=1 cellspacing=0 cellpadding=1 rowpadding=0 width=\"100%\">";
    appendf(out, bold() ? "<tr align=left><td colspan=3><b>%s</b>" : "<tr align=left><td colspan=3>%s", msg(423));
    if (setupInt(SK_ROUND_COMPOSITION_HTML)) {
        double sum = 0;
        // Rounding the parts one by one can miss 100. The difference goes to the first fibre:
        // 33.3, 33.3 and 33.4 become 33 each, and the first is then raised to 34.
        for (auto &e : list) sum += e.second = std::round(e.second);
        if (sum != 100 && !list.empty()) list[0].second += 100 - sum;
    }
    const auto codeOf = fibreCodeOfName;
    for (auto &e : list) {
        // Written as a negated comparison so that a share which is not a number is dropped along
        // with the tiny ones.
        if (!(e.second > 0.01)) continue;
        appendf(out, "\n<tr align=left><td>%s%%</td><td>%s</td><td>%s</td>", reportNumber(e.second).c_str(),
                esc(e.first).c_str(), esc(codeOf(e.first)).c_str());
    }
    out += "</table></td>";
}

void dataBlock(std::string &out, int forScreen) {
    const ConsumptionFigures &c = consumption;
    const FabricProperties &p = fabricProperties;
    const int ml = metricLengths(), mw = metricWidths(), mg = metricWeights();
    const char *lu = unitNameYdM(ml), *wu = unitNameInCm(mw);
    const int S = selvedgeThreads();
    auto lengthText = [&](double m) { return reportNumber(metresToUnit(m, ml)); };
    // Opens an outer table that this function does not close. The data table fills its first cell,
    // spanning three rows; the caller adds the identity table and the reed table and finally
    // writes the closing tag. Changing the nesting here means changing buildFabricReportHtml as
    // well.
    out += "<table border=0 cellspacing=0 cellpadding=1 rowpadding=0 width=\"100%\"><tr><td rowspan=3>\n";
    out += "<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n";
    // The view variant gets the header rows regardless of the save setting, which concerns the
    // file.
    const bool header = forScreen || setupInt(SK_SAVE_HTML_HEADER);
    // On screen, a fabric with one beam shows either the warp length or the finished length: the
    // finished one when this setting is on, the warp length when it is off. The file variant
    // prints both, and with two beams both warp lengths are printed in either variant.
    const bool preferWarp = setupInt(SK_PREFER_WARP_LENGTH);
    if (header) {
        if (p.twoWarpBeams) {
            appendf(out, "<tr align=right><td>%s 1</td><td>%s %s</td>\n", msg(435), lengthText(c.warpLength).c_str(), lu);
            appendf(out, "<tr align=right><td>%s 2</td><td>%s %s</td>\n", msg(435),
                    lengthText(c.secondBeamWarpLength).c_str(), lu);
        } else if (!forScreen || !preferWarp) {
            row(out, msg(435), lengthText(c.warpLength), lu);
        }
        row(out, msg(701), lengthText(c.greigeLength), lu);
        if (!forScreen || preferWarp) row(out, msg(79), lengthText(c.finishedLength), lu);
        if (!forScreen) {
            row(out, msg(215), reportNumber(cmToUnit(p.rawWidth, mw)), wu);
            row(out, msg(183), reportNumber(cmToUnit(p.reedWidth, mw)), wu);
            if (S)
                appendf(out, "<tr align=right><td>%s %s</td><td>%d + 2x%d</td>\n", msg(48), msg(184), totalWarpEnds, S);
            else
                appendf(out, "<tr align=right><td>%s %s</td><td>%d</td>\n", msg(48), msg(184), totalWarpEnds);
        }
    }
    const std::string unitLength = reportNumber(setupReal(SK_DENSITY_UNIT));
    if (setupInt(SK_WARP_DENSITY_HTML)) {
        if (header)
            appendf(out, "<tr align=right><td>%s %s (%s)</td><td>%s / %s %s</td>\n", msg(63), msg(48), msg(976),
                    densityText(p.warpDensity).c_str(), unitLength.c_str(), densityUnitName());
        else
            appendf(out, "<tr align=right><td>%s %s</td><td>%s / %s %s</td>\n", msg(63), msg(48),
                    densityText(p.warpDensity).c_str(), unitLength.c_str(), densityUnitName());
    }
    if (setupInt(SK_WEFT_DENSITY_HTML)) {
        const PatternRecord &densityPattern = patternRecords[3];
        const bool variable = patternKindEnabled[3] && densityPattern.threadCount > 0;
        // The variable weft densities in picks per cm, and the picks of the
        // pattern's repeat that take each.
        unsigned picks[9] = {};
        double sum = 0;
        // Counts the picks per density value, again with the index folded into the nine values.
        // Values without picks get no row.
        for (uint8_t code : densityPattern.sequence) ++picks[code % 9];
        if (variable) {
            // One row per density value that has picks, each value's field read first.
            for (int i = 0; i < 9; ++i) {
                if (!picks[i]) continue;
                if (unitFieldReader) unitFieldReader(10 + i);
                appendf(out, "<tr align=right><td>%d. %s %s (%s)</td><td>%s / %s %s<br>%u %s</td>\n", i + 1, msg(63),
                        msg(49), msg(322), loomDensityText(p.varWeftDensityValues[i]).c_str(), unitLength.c_str(),
                        densityUnitName(), picks[i], msg(968));
            }
        } else {
            appendf(out, "<tr align=right><td>%s %s (%s)</td><td>%s / %s %s</td>\n", msg(63), msg(49), msg(322),
                    loomDensityText(c.weftDensityUsed).c_str(), unitLength.c_str(), densityUnitName());
        }
        if (header && variable) {
            // Greige: the mean of the variable densities; finished: that
            // mean times the finishing factor.
            for (uint8_t code : densityPattern.sequence) sum += p.varWeftDensityValues[code % 9];
            // The mean per pick in picks per cm, which is why the rows below use loomDensityText.
            // An empty sequence gives 0, and the greige row is then left out.
            const double mean = densityPattern.sequence.empty() ? 0 : sum / double(densityPattern.sequence.size());
            const double finished = mean * c.factors.fs;
            if (mean > 0.01)
                appendf(out, "<tr align=right><td>%s %s (%s)</td><td>%s / %s %s</td>\n", msg(63), msg(49), msg(977),
                        loomDensityText(mean).c_str(), unitLength.c_str(), densityUnitName());
            if (std::fabs(finished - mean) > 0.01)
                appendf(out, "<tr align=right><td>%s %s (%s)</td><td>%s / %s %s</td>\n", msg(63), msg(49), msg(976),
                        loomDensityText(finished).c_str(), unitLength.c_str(), densityUnitName());
        } else if (header) {
            const double greige = greigeWeftDensity(), finished = fabricWeftDensity();
            // weftDensityUsed is per cm and greige per 10 cm, so one is divided before they are
            // compared. The row is added when the two differ noticeably, because the row above has
            // already printed the density used.
            if (std::fabs(greige / 10.0 - c.weftDensityUsed) > 0.01)
                appendf(out, "<tr align=right><td>%s %s (%s)</td><td>%s / %s %s</td>\n", msg(63), msg(49), msg(977),
                        densityText(greige).c_str(), unitLength.c_str(), densityUnitName());
            // Compares the finished density with the greige one, so a fabric that finishing does
            // not change in this respect gets no second row with the same figure.
            if (std::fabs(finished - greige) > 0.01)
                appendf(out, "<tr align=right><td>%s %s (%s)</td><td>%s / %s %s</td>\n", msg(63), msg(49), msg(976),
                        densityText(finished).c_str(), unitLength.c_str(), densityUnitName());
        }
    }
    if (header) {
        const ThreadPositionRecord &weft = threadPositions[1];
        // With variable spacing the three lines show the picks of the spacing repeat, the groups
        // in it and the remaining picks. A repeat of 12 picks in 4 groups is printed as 12, 4 and
        // 8.
        if (!weft.singleGroupOne()) {
            const int V = weft.repeatLength();
            appendf(out, "<tr align=right><td>%s %s<br>%s<br>%s</td>\n", msg(49), msg(177), msg(68), msg(249));
            appendf(out, "<td>%d<br>%d<br>%d</td>\n", V, weft.patternCount, V - weft.patternCount);
        }
        const ConsumptionFactors &f = c.factors;
        if (!forScreen && setupInt(SK_PARAMETERS_HTML)) {
            const int bits = setupInt(SK_INVERT_PERCENTAGE);
            // Turns a factor back into a percentage in one of two ways, chosen per factor by a bit
            // of the setting. A factor of 0.8 is 20 percent when taken off the whole, and 25
            // percent when the bit asks for the amount added to the shortened length.
            auto back = [&](double factor, int bit) { return (bits & bit) ? (1 / factor - 1) * 100 : (1 - factor) * 100; };
            appendf(out, "<tr align=right><td>%s</td><td>%s%%</td>\n", msg(85), reportNumber(back(f.t1, 1)).c_str());
            if (p.twoWarpBeams)
                appendf(out, "<tr align=right><td>%s</td><td>%s%%</td>\n", msg(528), reportNumber(back(f.t2, 2)).c_str());
            appendf(out, "<tr align=right><td>%s</td><td>%s%%</td>\n", msg(86), reportNumber(back(f.lw, 4)).c_str());
            appendf(out, "<tr align=right><td>%s</td><td>%s%%</td>\n", msg(320), reportNumber(back(f.lf, 8)).c_str());
            appendf(out, "<tr align=right><td>%s</td><td>%s%%</td>\n", msg(981), reportNumber(p.weavingShrinkage).c_str());
            appendf(out, "<tr align=right><td>%s</td><td>%s%%</td>\n", msg(436),
                    reportNumber(p.finishingShrinkage).c_str());
            appendf(out, "<tr align=right><td>%s</td><td>%s%%</td>\n", msg(13),
                    reportNumber(p.finishingWeightChange).c_str());
        }
        appendf(out, "<tr align=right><td>%s</td><td>%s %s</td>\n", msg(76),
                fixed(kgToUnit(c.warpWeightGross + c.weftWeightGross, mg), 2).c_str(), unitNameLbKg(mg));
    }
    if (forScreen || setupInt(SK_WEIGHT_HTML)) {
        const ConsumptionFactors &f = c.factors;
        // The weft weight covers the full insertion width. Scaling it by the width in the reed
        // leaves out the yarn beyond the fabric's edges, which is used up but does not lie in the
        // fabric.
        const double weftPart = c.weftWeightGross * p.widthInReed / c.weftInsertionWidth;
        // The selvedges stay out of the warp weight in both modes. In gross mode the warp is
        // multiplied by its factor and set against the finished length; otherwise the plain warp
        // weight is set against the greige length.
        const double w = grossWeightMode
                             ? fabricWeightPerMetre(c.warpWeightWithoutSelvedges * f.fw, weftPart, c.finishedLength)
                             : fabricWeightPerMetre(c.warpWeightWithoutSelvedges, weftPart, c.greigeLength);
        // grams per metre to the shown units: per yard, ounces.
        auto perLength = [&](double gPerM) { return gramsToUnit(gPerM, mg) * (ml ? 1.0 : 0.9144); };
        const double lengthFactor = ml ? 1.0 : 0.9144;
        const double rawWidthUnit = cmToUnit(p.rawWidth, mw) * (mw ? 1.0 : 1.0);
        const char *gu = unitNameOzG(mg), *lunit = unitNameYdM(ml);
        auto area = [&](double perLen, double widthCm) {
            // per square length unit: width in that length unit
            const double widthInLength = ml ? widthCm / 100.0 : widthCm / 91.44;
            // Dividing the weight per running length by the width in that same length unit gives
            // the weight per area: 300 g per metre at a width of 150 cm is 300 / 1.5 = 200 g per
            // square metre. The width therefore has to be in yards when the length is in yards.
            return perLen / widthInLength;
        };
        (void)lengthFactor;
        (void)rawWidthUnit;
        appendf(out, "<tr align=right><td>%s</td><td>%s %s/%s<br>%s %s/%s<sup>2</sup></td>\n", msg(180),
                fixed(perLength(w), 1).c_str(), gu, lunit, fixed(area(perLength(w), p.rawWidth), 1).c_str(), gu, lunit);
        // The second weight row appears when a shrinkage, a weight change, a difference in width
        // or the cut simulation can make it differ from the first. Otherwise it would repeat the
        // same figure.
        if (std::fabs(p.finishingShrinkage) > 0.00001 || std::fabs(p.finishingWeightChange) > 0.00001 ||
            std::fabs(p.reedWidth - p.rawWidth) > 0.000001 || p.coupeSim) {
            // Uses the weights after cutting and the finishing factor fg. Its area figure is taken
            // over reedWidth, while the first row uses rawWidth.
            const double n = fabricWeightPerMetre(c.warpWeightCut, c.weftWeightCut * p.widthInReed / c.weftInsertionWidth,
                                                  c.greigeLength) *
                             f.fg;
            const bool cut = c.warpPartlyCut || c.weftPartlyCut;
            appendf(out, "<tr align=right><td>%s<br>%s</td><td>%s %s/%s<br>%s %s/%s<sup>2</sup></td>\n", msg(510),
                    cut ? msg(456) : "", fixed(perLength(n), 1).c_str(), gu, lunit,
                    fixed(area(perLength(n), p.reedWidth), 1).c_str(), gu, lunit);
        }
    }
    if (header && setupInt(SK_FINISHING_HTML)) {
        if (!p.finishing.empty())
            appendf(out, "<tr align=right><td>%s</td><td>%s</td>\n", msg(878), esc(p.finishing).c_str());
        // The names of the fabric's finishing bits, from the customer's list.
        const StringList *names = customerValueList("VelmorFinishingBits");
        if (names && names->items && names->count > 0 && p.finishingBits) {
            std::string list;
            // Bit i of finishingBits selects name i of the list, and 31 names at most are
            // considered. With the bits at 5, the first and the third name are listed.
            for (int i = 0; i < names->count && i < 31; ++i)
                if ((p.finishingBits >> i) & 1) list += esc(names->items[i] ? names->items[i] : "") + ", ";
            // Cuts the separator behind the last name. The length test covers the case that none
            // of the set bits has a name.
            if (list.size() >= 2) list.resize(list.size() - 2);
            appendf(out, "<tr align=right><td colspan=2>%s</td>\n", list.c_str());
        }
    }
    // compositionTable writes rows into the table that is still open, so it has to run before the
    // closing tag below.
    if (c.allFibresNamed && setupInt(SK_COMPOSITION_HTML)) compositionTable(out);
    out += "</table>\n<td>\n";
}

void identityTable(std::string &out, int forScreen) {
    const FabricProperties &p = fabricProperties;
    struct Item {
        int label;
        const std::string *text;
    };
    // Stands in for the fabric name when that setting is off. The items keep pointers to their
    // texts, so this string has to live as long as the array does.
    const std::string empty;
    const Item items[] = {{48, &p.warpCode},
                          {34, setupInt(SK_USE_NAME_PROPERTY) ? &p.fabricName : &empty},
                          {40, &p.fabricCode},
                          {240, &p.design},
                          {241, &p.variant},
                          {672, &p.season},
                          {864, &p.customer},
                          {951, &p.type},
                          {1005, &p.status},
                          {1010, &p.derivedFrom},
                          {956, &p.designer}};
    bool any = false;
    for (const Item &i : items) any = any || !i.text->empty();
    // The table is left out when it would be empty: on screen, with no identity text and no card
    // name. The file variant goes on regardless, since it can still list the fabric's path.
    if (!any && !(!forScreen || !p.cardName.empty())) return;
    out += "\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n";
    // The texts come from fabric files and fields: escaped, so that markup in
    // them cannot break or inject into the report (which is saved and opened
    // in browsers too), where they would otherwise be written unchanged.
    for (const Item &i : items)
        if (!i.text->empty()) appendf(out, "<tr><td>%s<td>%s\n", msg(i.label), esc(*i.text).c_str());
    if (!forScreen && !windowTitleState.fabricPath.empty())
        appendf(out, "<tr><td>%s<td>%s\n", msg(986), esc(windowTitleState.fabricPath).c_str());
    // The link is relative to the folder of the saved report, so it has no use on screen. There,
    // and when no link can be made, the card's name is written as plain text.
    const std::string link = forScreen ? std::string() : reportCardLink();
    if (!link.empty()) {
        // Encoded first as a link and then escaped as an attribute value. These are two different
        // layers, and leaving out the second would let a quote in the path end the attribute.
        const std::string href = encodeFileLink(link.c_str(), 0, setupInt(SK_ENCODE_UNSAFE_HTML));
        appendf(out, "\n<tr><td>%s<td><a href=\"%s\">%s</a>", msg(987), esc(href).c_str(), esc(p.cardName).c_str());
    } else if (!p.cardName.empty()) {
        appendf(out, "\n<tr><td>%s<td>%s", msg(987), esc(p.cardName).c_str());
    }
    out += "\n</table>";
}

void reedTable(std::string &out) {
    const FabricProperties &p = fabricProperties;
    const int mw = metricWidths();
    const char *wu = unitNameInCm(mw);
    const double reedUnit = setupReal(SK_REED_UNIT);
    // Without the fabric data block the ends stand in this table.
    const bool ends = !setupInt(SK_SAVE_HTML_HEADER);
    const int S = selvedgeThreads();
    out += "<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=right>";
    appendf(out, "<td>%s</td><td>%s</td><td>%s %s</td><td>%s</td>\n", msg(176), msg(82), msg(100),
            esc(p.dentingCode).c_str(), msg(172));
    if (ends) appendf(out, "<td>%s %s</td>\n", msg(48), msg(184));
    // reedNumber is in dents per cm. It is multiplied by the unit length and, for inches, by 2.54:
    // a reed of 12 per cm is shown as 12 / 1 cm or as 30.48 / 1 in.
    const double shownReed = p.reedNumber * reedUnit * (mw ? 1.0 : 2.54);
    appendf(out, "<tr align=right><td>%s / ", reportNumber(shownReed).c_str());
    appendf(out, "%s %s</td><td>%s %s</td><td>%s</td><td>%d</td>\n", reportNumber(reedUnit).c_str(), wu,
            fixed(cmToUnit(p.widthInReed, mw), 2).c_str(), wu, esc(p.denting).c_str(), threadPositions[0].dentsInWidth);
    if (ends) {
        if (S)
            appendf(out, "<td>%d + 2x%d</td>\n", totalWarpEnds, S);
        else
            appendf(out, "<td>%d</td>\n", totalWarpEnds);
    }
    // Without selvedge dents the two extra rows are dropped and the first row already is the
    // total.
    if (const int dents = selvedgeDentCount()) {
        // Dents divided by dents per cm give the width of one selvedge: 40 dents at 10 per cm take
        // 4 cm. The total row adds it twice, and a reed number of zero gives a width of zero.
        const double w = p.reedNumber > 0 ? dents / p.reedNumber : 0;
        appendf(out, "<tr align=right><td>%s</td><td>2 x %s %s</td><td>%s</td><td>2 x %d</td>\n", msg(575),
                fixed(cmToUnit(w, mw), 2).c_str(), wu, esc(p.selvedgeDenting).c_str(), dents);
        appendf(out, "<tr align=right><td>%s</td><td>%s %s</td><td> </td><td>%d</td>\n", msg(177),
                fixed(cmToUnit(p.widthInReed + 2 * w, mw), 2).c_str(), wu, threadPositions[0].dentsInWidth + 2 * dents);
    }
    out += "</table>";
}

void heddlesTable(std::string &out) {
    const ConsumptionFigures &c = consumption;
    const int shafts = int(c.heddlesPerShaft.size());
    // The list is filled with the consumption figures and is empty when no heddles were counted.
    // Weaves of 30 shafts or more get neither this table nor the drafting line.
    if (shafts <= 0 || weaveState.shafts >= 30) return;
    const char *h = th();
    const int mg = metricWeights(), ml = metricLengths();
    appendf(out, "\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=center>%s%s", h, msg(208));
    for (int s = 1; s <= shafts; ++s) appendf(out, "%s%d", h, s);
    appendf(out, "\n<tr align=center>%s%s", h, msg(207));
    for (int s = 0; s < shafts; ++s) appendf(out, "<td>%u", unsigned(c.heddlesPerShaft[size_t(s)]));
    appendf(out, "\n<tr align=center>%s%s/%s", h, unitNameOzG(mg), unitNameYdM(ml));
    // 1/count is grams per metre of one end.
    for (int s = 0; s < shafts; ++s)
        appendf(out, "<td>%s", fixed(gramsToUnit(c.shaftYarnLoad[size_t(s)], mg) * (ml ? 1.0 : 0.9144), 1).c_str());
    out += "\n</table>\n";
}

// The threading of the weave's ends as marked-up text, with the shafts and
// the drafting's name.
void draftingLine(std::string &out) {
    if (weaveState.shafts >= 30 || weaveState.ends <= 0) return;
    // The text comes back as ready markup, so it goes into the report without escaping. The
    // drafting's name beside it is plain text and is escaped.
    const char *text = patternMarkupText(1, 1, 0, weaveState.ends);
    if (!text || !*text) return;
    const bool b = bold();
    appendf(out, b ? "<b>%s (%d %s)" : "%s (%d %s)", msg(17), weaveState.shafts, msg(51));
    if (!weaveState.draftingCode.empty()) appendf(out, " (%s)", esc(weaveState.draftingCode).c_str());
    appendf(out, b ? ":</b> %s<br>\n" : ": %s<br>\n", text);
}

// A cell on a colour with its text in black or white by the colour's grey value.
void colourCell(std::string &out, const char *open, int r, int g, int bl, const std::string &text) {
    // Same weights and limit as grey() and textColour(), repeated because the colour arrives as
    // three separate values and not as a colour entry.
    const int grey = (305 * r + 510 * g + 205 * bl + 512) >> 10;
    // The open argument is a cell tag without its closing bracket, possibly with a row tag or an
    // alignment before it, so that the background can be added as one more attribute.
    appendf(out, "%s bgcolor=\"#%02x%02x%02x\"><font color=\"%s\">%s</font></td>", open, r, g, bl,
            grey > 128 ? "black" : "white", text.c_str());
}

const WeaveEntry &assignedWeave(int slot) { return jacquardAssignment.weaveEntries[slot]; }
bool slotHasWeave(int slot) {
    // The range test comes before the table is read, so callers may pass a slot computed from a
    // colour map without checking it themselves.
    if (slot < 0 || slot >= kAssignmentSlots) return false;
    const BitMatrix &m = assignedWeave(slot).matrix;
    return m.bits && m.width > 0 && m.height > 0;
}

void assignedWeaveCells(std::string &out, int slot, bool layerRow) {
    const WeaveEntry &w = assignedWeave(slot);
    char first[16];
    // countOrDashes returns a static buffer. The first figure is copied out because the second
    // call may overwrite it before appendf reads either of them.
    snprintf(first, sizeof first, "%s", countOrDashes(w.rowFloat));
    appendf(out, "<td>%s<td>%ux%u<td>%s,%s", esc(w.name).c_str(), unsigned(w.matrix.width), unsigned(w.matrix.height),
            first, layerRow ? countOrBars(w.columnFloat) : countOrDashes(w.columnFloat));
}

// The design colours with their weaves: the conversion's colour-to-weave
// assignment, with one row per further weft layer of the multi-weft layouts.
void jacquardAssignmentTable(std::string &out) {
    if (!hasDesignImage()) return;
    // Every colour's reinforced weave first (an RGB design's colours follow them).
    for (int position = 0; position < kAssignmentPage; ++position) updateReinforcedColor(position);
    const DesignImage &im = designImage;
    // Added to each colour number that is printed, so that the numbering can start at the value
    // the user prefers. The table indices themselves stay zero-based.
    const int first = setupInt(SK_FIRST_PALETTE_COLOR);
    out += "\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=center>";
    appendf(out, "<td>%s<td>RGB<td>%s<td>%s<td>%s", msg(58), msg(6), msg(323), msg(561));
    const int type = conversionSettings.conversionType;
    // Conversion types 7 and 8 have further weft layers, each with a weave of its own per colour.
    // Other types have one layer, which makes layerRows write nothing.
    const int layers = (type == 7 || type == 8) ? std::clamp(conversionSettings.extraWeftWishSystems, 1, 16) : 1;
    // Takes the colour from the design palette if it exists and reaches that far, then from the
    // image's own map with three bytes per colour. Mid grey is the last resort, so a value is set
    // in each case.
    auto rgbOf = [&](int i, int *r, int *g, int *b) {
        if (DesignPalette && i < kDesignPaletteSize) {
            *r = DesignPalette[i].screenR, *g = DesignPalette[i].screenG, *b = DesignPalette[i].screenB;
        } else if (im.rgbMap && i < 256) {
            *r = im.rgbMap[3 * i], *g = im.rgbMap[3 * i + 1], *b = im.rgbMap[3 * i + 2];
        } else {
            *r = *g = *b = 128;
        }
    };
    auto layerRows = [&](int position) {
        for (int w = 1; w < layers; ++w) {
            // Each layer has a page of slots in the assignment table, and the colour keeps its
            // position within the page. The loop stops before the composed page, whose entries do
            // not belong to a weft layer.
            const int slot = w * kAssignmentPage + position;
            if (slot >= kComposedPage * kAssignmentPage) break;
            const char letter = decodeWeftLetter(jacquardAssignment.slotWeftLetter[slot]);
            if (letter && ThreadColorTable) {
                // Small letters are weft yarns and start at slot 25 of the colour table, capitals
                // are warp yarns from 0: "c" leads to 27 and "C" to 2. The clamp keeps an
                // unexpected letter inside the 50 colours.
                const int colour = letter >= 'a' ? 25 + (letter - 'a') : letter - 'A';
                const ColorEntry &e = ThreadColorTable[std::clamp(colour, 0, 49)];
                colourCell(out, "\n<tr><td><td align=right", e.screenR, e.screenG, e.screenB, std::string(1, letter));
            } else {
                out += "\n<tr><td><td>";
            }
            assignedWeaveCells(out, slot, true);
        }
    };
    if (im.imageType == 0) {
        // Bit planes: every assignment entry that has a weave.
        for (int i = 0; i < kMaxDesignColors; ++i) {
            if (!slotHasWeave(i)) continue;
            int r, g, b;
            rgbOf(i, &r, &g, &b);
            colourCell(out, "\n<tr><td", r, g, b, std::to_string(i + first));
            appendf(out, "<td>%d,%d,%d", r, g, b);
            assignedWeaveCells(out, i, false);
        }
    } else {
        // The number of colours in the design is preferred, and the palette size serves when it is
        // not set. The limit stays one below the page size so that position count, used after the
        // loop for the extra entry, still lies on the first page.
        const int count = std::clamp(im.designColorCount > 0 ? im.designColorCount : im.colorCount, 0, kAssignmentPage - 1);
        for (int i = 0; i < count; ++i) {
            const int position = jacquardAssignment.colorSlot[i];
            if (!slotHasWeave(position)) continue;
            int r, g, b;
            rgbOf(i, &r, &g, &b);
            std::string label = std::to_string(i + first);
            // A colour may share the weave of another position. Colour 2 at position 4 is labelled
            // "3(5)" when the numbering starts at 1.
            if (position != i) label += "(" + std::to_string(position + first) + ")";
            colourCell(out, "\n<tr><td", r, g, b, label);
            appendf(out, "<td>%d,%d,%d", r, g, b);
            assignedWeaveCells(out, position, false);
            layerRows(position);
        }
        // The colour beyond the palette (the ground of the selvedges and cut types).
        if (slotHasWeave(count)) {
            colourCell(out, "\n<tr><td", 128, 128, 128, msg(213));
            out += "<td>";
            assignedWeaveCells(out, count, false);
            layerRows(count);
        }
    }
    out += "\n</table>\n";
}

}  // namespace

std::string reportNumber(double v) {
    char b[64];
    snprintf(b, sizeof b, "%.2f", v);
    std::string s = b;
    // Strips zeros after the decimal point and then the point itself: 12.50 becomes 12.5 and
    // 100.00 becomes 100. The point stops the loop, so the zeros of the whole number survive.
    // Texts such as "inf" have no point and pass unchanged.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A small negative value such as -0.001 is rounded to "-0.00" and stripped to "-0"; the sign
    // is dropped here.
    if (s == "-0") s = "0";
    return s;
}

const char *countOrDashes(int n) {
    // One buffer for the whole program run: the next call replaces the text, so two results must
    // not be used in one expression without a copy.
    static char b[16];
    // Values from 65533 up stand for "no number" and are shown as dashes, not as a figure.
    if (n >= 65533) return "---";
    snprintf(b, sizeof b, "%d", n);
    return b;
}
const char *countOrBars(int n) {
    // Has its own buffer, separate from that of countOrDashes, so one result of each can be used
    // side by side.
    static char b[16];
    if (n >= 65533) return "|||";
    snprintf(b, sizeof b, "%d", n);
    return b;
}

std::string templateTitleText(int kind) {
    // The name template of that kind; when it yields nothing, the fabric's
    // file name without folder and extension.
    bool inserted = false;
    // Kinds outside 0 to 3 have no template and go straight to the file name. A template that
    // consists of fixed text alone leaves inserted at false and is not used as a title either.
    const std::string title = kind >= 0 && kind < 4 ? expandNameTemplate(kind, &inserted) : std::string();
    return inserted && !title.empty() ? title : fileStem();
}

int templateAtSignPosition(int kind) {
    // The order of the keys is the numbering of the kinds, the same numbers templateTitleText
    // takes. A change in order would make both functions look at different templates.
    const SetupKey keys[] = {SK_AUTO_NAME_FORMAT, SK_HTML_NAME_FORMAT, SK_MULTI_PRINT_NAME1_FORMAT,
                             SK_MULTI_PRINT_NAME2_FORMAT};
    if (kind < 0 || kind > 3) return 0;
    const char *t = setupStr(keys[kind]);
    if (!t) return 0;
    const char *at = strchr(t, '@');
    if (!at) return 0;
    // Tells in which half of the template the sign stands: 1 for the first half, 2 for the second,
    // 0 when there is none. In "@_name" it is character 1 of 6 and gives 1; in "name_@" it is
    // character 6 and gives 2.
    return size_t(at - t) + 1 <= strlen(t) / 2 ? 1 : 2;
}

std::string colouredPatternText(int side, const std::string &text, int forScreen) {
    // Expects text that is already escaped. Long texts are returned as they are, since each
    // coloured letter grows to many times its size through the tags around it.
    if (forScreen || !setupInt(SK_COLOR_LETTERS) || text.size() > 3000 || !ThreadColorTable) return text;
    std::string out;
    // Without this state the letters inside an entity such as the one for "less than" would be
    // coloured, and the tags would tear the entity apart.
    bool inEntity = false;
    for (char ch : text) {
        // The escaped entities of the text stay as they are.
        if (ch == '&') inEntity = true;
        if (inEntity) {
            out += ch;
            if (ch == ';') inEntity = false;
            continue;
        }
        // Capitals run to Y, for 25 colours. Small letters stop at x, because y stands for "no
        // weft" and has no colour to show.
        const bool upper = ch >= 'A' && ch <= 'Y', lower = ch >= 'a' && ch <= 'x';
        if (!upper && !lower) {
            out += ch;
            continue;
        }
        // The side decides between warp and weft colours and the case of the letter does not: on
        // side 1 both "C" and "c" lead to slot 27.
        const int k = side * 25 + (upper ? ch - 'A' : ch - 'a');
        const ColorEntry &e = ThreadColorTable[k];
        appendf(out, "<SPAN STYLE=\"BACKGROUND: #%02x%02x%02x\"><FONT color=\"#%06x\">%c</FONT></SPAN>", e.screenR,
                e.screenG, e.screenB, textColour(e), ch);
    }
    return out;
}

std::string insertBreakSpaces(const std::string &text) {
    // Short texts fit on a line without help and are returned untouched.
    if (text.size() < 20) return text;
    std::string out;
    int count = 0;
    for (char ch : text) {
        out += ch;
        // Counts the characters since the last space, whether that space came from the text or was
        // put in below.
        count = ch == ' ' ? 0 : count + 1;
        const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        // Gives the browser places to wrap a long pattern. After more than 20 characters a break
        // may follow a letter or a closing bracket, after more than 10 a closing bracket alone. A
        // digit is not a break point, so a thread count stays with its letter.
        if ((count > 20 && (letter || ch == ')' || ch == ']')) || (count > 10 && (ch == ')' || ch == ']'))) {
            out += ' ';
            count = 0;
        }
    }
    return out;
}

namespace {
// Declared ahead because fibreCompositionCell is defined before the body, which sits in a later
// block of the unnamed namespace.
std::string compositionCellOf(const YarnRecord &y);
}  // namespace

std::string fibreCompositionCell(int colour) { return compositionCellOf(yarnOfColour(colour)); }

namespace {
std::string compositionCellOf(const YarnRecord &y) {
    std::string out = "<td align=left>";
    const int n = std::min<int>(y.fibreCount, 5);
    double S = 0;
    for (int j = 0; j < n; ++j)
        if (y.fibreNames[j] && *y.fibreNames[j]) S += y.fibrePercent[j];
    for (int j = 0; j < n; ++j) {
        if (y.fibreNames[j] && *y.fibreNames[j]) {
            appendf(out, "%02d%% ", int(y.fibrePercent[j] * 100.0 / S + 0.5));
            out += esc(y.fibreNames[j]) + " ";
            out += esc(fibreCodeOfName(y.fibreNames[j]));
        } else {
            // A fibre slot without a name keeps its line, marked with a slash, so the remaining
            // lines stay in their places.
            out += "/";
        }
        out += "<br>";
    }
    // Takes off the line break behind the last fibre, which would make the cell one line too high.
    if (out.size() >= 4 && out.compare(out.size() - 4, 4, "<br>") == 0) out.resize(out.size() - 4);
    return out;
}

// The colourways apply to the side: 0 warp, 1 weft, 2 both, 3 the warp's
// colours given to the weft too.
bool colourwaysOnSide(int side) {
    const int type = fabricColourways.type;
    return side == 0 ? (type == 0 || type == 2 || type == 3) : (type >= 1 && type <= 3);
}

bool showColourways(int side) {
    // Needs both the setting for that side and colourways that apply to it. buildPatternYarnTable
    // asks this before it decides which layout to write.
    if (!setupInt(side == 0 ? SK_HTML_WARP_VARIANTS : SK_HTML_WEFT_VARIANTS) || !colourwaysOnSide(side)) return false;
    // The stored count is limited to what the table really holds, so the accesses by index stay in
    // range.
    const int n = std::min<int>(fabricColourways.count, int(variantTable.size()));
    // A single entry is worth its own table if it has a weft count; without one it would show
    // nothing beyond the plain yarn table.
    return n > 1 || (n == 1 && variantTable[0] && variantTable[0]->weftCount > 0);
}

// One colour cell (or the nested cells of a yarn with colour steps) from a
// colour table of 6 steps x 50 colours.
// `stepStride` entries lie between the steps of a colour (50 in a
// colourway's table, 250 in the thread colour table).
void yarnColourCells(std::string &out, const YarnRecord &y, const ColorEntry *colours, int colour, int stepStride = 50) {
    int total = 0;
    // At least one step, so a yarn without steps is treated as single-coloured, and at most six,
    // the number of steps a colour table holds.
    const int steps = std::clamp<int>(y.colorSteps, 1, 6);
    for (int st = 0; st < steps; ++st) total += y.stepQuantities[st];
    if (steps >= 2 && !(y.colorCode && *y.colorCode) && total > 0) {
        out += "<td><table border=0 cellspacing=0 cellpadding=1 rowpadding=0 width=\"100%\">";
        for (int st = 0; st < steps; ++st)
            colouredYarnCell(out, colours[st * stepStride + colour], y, y.stepQuantities[st], total);
        out += "</table>";
    } else {
        colouredYarnCell(out, colours[colour], y, 1, 1);
    }
}

// The colourways of a side, one small table each, instead of the plain
// yarn table.
void colourwayYarnTables(std::string &out, int side, const std::vector<int> &colours) {
    const int n = std::min<int>(fabricColourways.count, int(variantTable.size()));
    // Numbered from 0 in the list: the first entry is the fabric itself.
    const int start = fabricColourways.numberingFlag ? 1 : 0;
    int selected = 0;
    for (int v = start; v < n; ++v) selected += variantTable[size_t(v)] && variantTable[size_t(v)]->selected;
    // Only the marked colourways when some but not all are marked. None
    // marked counts as all: colourways start unmarked, and the report would
    // otherwise drop the side's yarn table for a selection never made.
    const bool onlySelected = selected > 0 && selected < n - start;
    const int unit = setupInt(SK_VAR_LENGTH_UNIT);
    for (int v = start; v < n; ++v) {
        const VariantRecord *r = variantTable[size_t(v)].get();
        if (!r || (onlySelected && !r->selected)) continue;
        // Mend: colourway names and notes are typed texts and are escaped, as the
        // notes and identity texts are, so a "<" in them cannot break the page.
        if (!r->name.empty())
            appendf(out, "\n<br><b>%s", esc(r->name).c_str());
        else
            appendf(out, "\n<br><b>%d", v + 1);
        if (side == 1 && r->weftCount > 0)
            appendf(out, ": %s %d %s", formatLength(r->weftCount, unit), r->weftCount, msg(968));
        out += "</b>";
        // Whole repeats of the weft that fit into the colourway's picks. A missing repeat gives 0,
        // and the line is written from two repeats on.
        const int repeats = weftRepeat > 0 ? r->weftCount / weftRepeat : 0;
        if (side == 1 && repeats > 1) appendf(out, " %s: %d", msg(659), repeats);
        if (!r->note.empty()) appendf(out, "\n<br>%s", esc(r->note).c_str());
        // Decided per colourway from its own yarns, because one may name its yarns while the next
        // does not. Each table therefore has its own set of columns.
        bool names = false, fibres = false;
        for (int k : colours) {
            const YarnRecord &y = r->yarns[k];
            names = names || (y.name && *y.name);
            for (int j = 0; j < std::min<int>(y.fibreCount, 5); ++j) fibres = fibres || (y.fibreNames[j] && *y.fibreNames[j]);
        }
        if (!setupInt(SK_COMPOSITION_HTML)) fibres = false;
        appendf(out, "\n<br><table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr><th>%s<th>%s<th>%s<th>%s",
                msg(side == 0 ? 48 : 49), msg(40), msg(58), msg(80));
        if (names) appendf(out, "<th>%s", msg(34));
        if (fibres) appendf(out, "<th>%s", msg(423));
        for (int k : colours) {
            const YarnRecord &y = r->yarns[k];
            // Codes below 25 are warp yarns and become capitals, the others weft yarns in small
            // letters: 2 is "C" and 27 is "c".
            appendf(out, "\n<tr><td>%c<td>%s", k < 25 ? char('A' + k) : char('a' + k - 25), esc(y.code).c_str());
            // A colourway without a colour table gets an empty cell here, so the cells after it
            // stay in their columns.
            if (r->colors)
                yarnColourCells(out, y, r->colors, k);
            else
                out += "<td>";
            appendf(out, "<td>%s", countText(y).c_str());
            if (names) appendf(out, "<td>%s", esc(y.name).c_str());
            if (fibres) out += compositionCellOf(y);
        }
        out += "\n</table>\n";
    }
}
}  // namespace

void threadColourCells(std::string &out, int colour) {
    if (!ThreadColorTable || colour < 0 || colour >= 50) return;
    // The slot of step 1, colour 0 is the distance between two steps in the thread colour table.
    // Taking it from threadColorSlot keeps the layout of that table in one place.
    yarnColourCells(out, yarnOfColour(colour), ThreadColorTable, colour, threadColorSlot(0, 1, 0, 0));
}

void buildPatternYarnTable(std::string &out, int side) {
    // Collects the colours once for the whole table. The list decides the number and order of the
    // columns, and each row below runs through it in full.
    std::vector<int> colours;
    if (side == 0) {
        for (int i = 0; i < 25; ++i)
            if (warpColourInUse(i)) colours.push_back(i);
    } else {
        for (int k = 25; k < 49; ++k)
            if (weftColourCounted(k)) colours.push_back(k);
    }
    // Each flag adds a row when at least one yarn has something to show in it; the colours without
    // a value then get an empty or zero cell.
    bool hasCode = false, hasName = false, hasContraction = false, hasFibres = false;
    for (int k : colours) {
        const YarnRecord &y = yarnOfColour(k);
        hasCode = hasCode || (y.code && *y.code);
        hasName = hasName || (y.name && *y.name);
        hasContraction = hasContraction || y.twistContraction > 0;
        for (int j = 0; j < std::min<int>(y.fibreCount, 5); ++j) hasFibres = hasFibres || (y.fibreNames[j] && *y.fibreNames[j]);
    }
    if (!setupInt(SK_COMPOSITION_HTML)) hasFibres = false;
    // With colourways to show, their tables replace this one entirely, so the rows below are not
    // written for that side.
    if (showColourways(side)) {
        colourwayYarnTables(out, side, colours);
        return;
    }
    const bool b = bold();
    // A format string and not plain text: the row's title is filled in by appendf. In bold mode
    // the title cell becomes a header cell.
    const char *rowOpen = b ? "\n<tr><th>%s" : "\n<tr><td>%s";
    auto label = [&](int k) { return side == 0 ? std::string(1, char('A' + k)) : std::string(yarnLabel(k - 25, 1)); };
    out += "\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=center>";
    appendf(out, "%s%s", th(), msg(side == 0 ? 48 : 49));
    for (int k : colours) appendf(out, "<td>%s", label(k).c_str());
    appendf(out, rowOpen, msg(80));
    for (int k : colours) appendf(out, "<td>%s", countText(yarnOfColour(k)).c_str());
    if (hasFibres) {
        appendf(out, rowOpen, msg(423));
        for (int k : colours) out += fibreCompositionCell(k);
    }
    if (hasCode) {
        appendf(out, rowOpen, msg(40));
        for (int k : colours) appendf(out, "<td>%s", esc(yarnOfColour(k).code).c_str());
    }
    if (hasName) {
        appendf(out, rowOpen, msg(34));
        for (int k : colours) appendf(out, "<td>%s", esc(yarnOfColour(k).name).c_str());
    }
    if (setupInt(side == 0 ? SK_WARP_TWIST_HTML : SK_WEFT_TWIST_HTML)) {
        appendf(out, b ? "\n<tr><th>%s(/%s)" : "\n<tr><td>%s(/%s)", msg(264), metricLengths() ? "m" : "in");
        for (int k : colours) appendf(out, "<td>%s", esc(yarnTwistText(&yarnOfColour(k))).c_str());
    }
    if (hasContraction) {
        appendf(out, rowOpen, msg(547));
        for (int k : colours) appendf(out, "<td>%s%%", fixed(yarnOfColour(k).twistContraction, 2).c_str());
    }
    // The counterpart of the early return in warpSection and weftSection: the weight row stands in
    // for the consumption table when that one is switched off.
    if (!setupInt(side == 0 ? SK_HTML_WARP_CONSUMPTION : SK_HTML_WEFT_CONSUMPTION)) {
        const int mg = metricWeights(), ml = metricLengths();
        appendf(out, b ? "\n<tr><th>%s/%s" : "\n<tr><td>%s/%s", unitNameOzG(mg), unitNameYdM(ml));
        for (int k : colours) {
            const double kg = side == 0 ? warpYarnWeight(consumption.warpEndsPerColour[k],
                                                         consumption.secondBeamEndsPerColour[k], k)
                                        : weftYarnWeight(k);
            appendf(out, "<td>%s",
                    fixed(gramsToUnit(kg * 1000.0 / consumption.finishedLength, mg) * (ml ? 1.0 : 0.9144), 2).c_str());
        }
    }
    // One colour row per pattern section; the colour table of the current colourway.
    const PatternRecord &r = patternRecords[side];
    for (int s = 1; s <= std::min(r.sectionCount, kMaxSections) && ThreadColorTable; ++s) {
        appendf(out, b ? "\n<tr><th> %d" : "\n<tr><td> %d", s);
        for (int k : colours) {
            // A single section shows the colours themselves.
            int mapped = r.sectionCount > 1 ? r.sectionColorMaps[s - 1][k % 25] : k % 25;
            // A map value outside the 25 colours of a side means no replacement, and the colour
            // stands for itself.
            if (mapped >= 25) mapped = k % 25;
            // Back from the index within the side to a slot among the 50 colours: weft entry 4
            // becomes 29. Yarn and colour are both taken from this slot.
            const int colour = side * 25 + mapped;
            yarnColourCells(out, yarnOfColour(colour), ThreadColorTable, colour, threadColorSlot(0, 1, 0, 0));
        }
    }
    out += "\n</table>\n";
}


int maxNestingDepth(const std::string &text) {
    // Round and square brackets share one counter and are not matched against each other. "(a[b])"
    // gives 2. A closing bracket too many gives -1, which callers take as a broken text; a missing
    // closing bracket is not reported.
    int depth = 0, deepest = 0;
    for (char c : text) {
        if (c == '(' || c == '[') deepest = std::max(deepest, ++depth);
        if (c == ')' || c == ']') {
            if (--depth < 0) return -1;
        }
    }
    return deepest;
}

namespace {
// Covers a to y in both cases, 25 letters for the 25 colour slots of a side. The letter z is no
// colour and is skipped like any other character.
bool isPatternLetter(char c) { return (c >= 'a' && c <= 'y') || (c >= 'A' && c <= 'Y'); }
// Index of the bracket that closes the first group (npos without one).
size_t firstGroupEnd(const std::string &text, size_t *open) {
    int depth = 0;
    *open = std::string::npos;
    // Closing brackets before the first opening one are ignored. A group that is left unclosed
    // sets *open but returns npos, so callers can tell "no group" from "group without end".
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[') {
            if (*open == std::string::npos) *open = i;
            ++depth;
        } else if ((c == ')' || c == ']') && *open != std::string::npos && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}
}  // namespace

// Counts from the start of the text to the end of the first group, so letters ahead of the group
// count too. buildVerticalPatternTable passes text that begins at the bracket, and there the
// result is the number of table rows the group spans. An unclosed group runs to the end of the
// text.
int lettersOfFirstGroup(const std::string &text) {
    size_t open;
    const size_t end = firstGroupEnd(text, &open);
    const size_t stop = end == std::string::npos ? text.size() : end;
    int n = 0;
    for (size_t i = 0; i < stop; ++i) n += isPatternLetter(text[i]);
    return n;
}

// The depth inside the group, without the group itself: "(a[b])" gives 1, and a group holding
// nothing but letters gives 0. The vertical table uses it as column number, so the innermost
// groups stand next to the letters.
int depthOfFirstGroup(const std::string &text) {
    size_t open;
    const size_t end = firstGroupEnd(text, &open);
    if (open == std::string::npos) return 0;
    const size_t stop = end == std::string::npos ? text.size() : end;
    // The inside of an unclosed group can hold more closing than opening brackets under this
    // simple count; the resulting -1 is raised to 0 because the value serves as an index.
    return std::max(0, maxNestingDepth(text.substr(open + 1, stop - open - 1)));
}

int threadsOfFirstGroup(const std::string &text) {
    size_t open;
    const size_t end = firstGroupEnd(text, &open);
    if (open == std::string::npos || end == std::string::npos) return 0;
    // Just the text between the brackets, so a repeat count in front of the group is not part of
    // the result. Decoding it also leaves its runs in the shared decodedRuns, replacing what was
    // there.
    const std::string inside = text.substr(open + 1, end - open - 1);
    // Decoded as the scratch kind, without mirroring.
    if (!decodePatternText(inside.c_str(), 14, 1, 65533)) return 0;
    return decodedRuns.total;
}

void buildVerticalPatternTable(std::string &out, int kind) {
    const std::string text = patternFieldText(kind);
    // Very long patterns and texts with a surplus closing bracket get no table at all. Both tests
    // run before the first output, so no half-written table is left behind.
    if (text.size() > 30000) return;
    const int deepest = maxNestingDepth(text);
    if (deepest < 0) return;
    // Kinds 12 and 13 are the warp patterns of the two beams. They follow the warp settings and
    // use the warp half of the colour table.
    const bool warpLike = kind == 0 || kind == 12 || kind == 13;
    const int side = warpLike ? 0 : 1;
    const bool colours = setupInt(warpLike ? SK_VERTICAL_HTML_WARP_COLORS : SK_VERTICAL_HTML_WEFT_COLORS);
    const bool yarnName = setupInt(warpLike ? SK_VERTICAL_HTML_WARP_YARN_NAME : SK_VERTICAL_HTML_WEFT_YARN_NAME);
    const bool twist = setupInt(warpLike ? SK_WARP_TWIST_HTML : SK_WEFT_TWIST_HTML);
    const bool b = bold();
    struct Level {
        // One entry per nesting level, holding a group that has been opened but not yet written.
        // letters is the number of rows it spans, count the repeat in front of it, and threads the
        // length of one pass for a round group.
        int letters = 0, count = 0, threads = 0;
        bool opened = false, paren = false;
    } levels[10];
    const bool draftingColumn = kind == 0 && weaveState.shafts < 31 && setupInt(SK_DOBBY_WEAVE) &&
                                setupInt(SK_VERTICAL_HTML_DRAFTING);
    const PatternRecord &densities = patternRecords[3];
    const bool densityColumn =
        kind == 1 && patternKindEnabled[3] && densities.threadCount > 0 && setupInt(SK_WEFT_DENSITY_HTML);
    // The thread where each character of the text first starts, as the
    // pattern decoder counts them (repeat and fill groups, double-weft pairs,
    // truncation); a character without its own entry takes the one before it.
    std::vector<int> firstThreadAt(text.size(), 0);
    if (!text.empty()) {
        // The map belongs to the pattern module and is given back by freePatternThreadMap at the
        // end. Its entries are copied into firstThreadAt at once, so the calls between here and
        // there do not depend on it.
        const int *map = patternThreadMap(kind, int(text.size()));
        applyPatternAction(118, -1);
        for (size_t i = 0, last = 0; i < text.size(); ++i) {
            // Entries below zero mark characters without a thread of their own. They keep the last
            // position seen.
            if (map[i] >= 0) last = size_t(map[i]);
            firstThreadAt[i] = int(last);
        }
    }
    out += "\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0 >";
    int count = 0, deepestOpened = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Builds the number digit by digit and holds it at one million, so an endless row of
            // digits cannot overflow the integer.
            count = std::min(count * 10 + (c - '0'), 1000000);
            continue;
        }
        if (c == '(' || c == '[') {
            // The helpers look at the first group of a text. Cutting the text at this bracket
            // makes the group just opened the first one.
            const std::string rest = text.substr(i);
            // Depth is counted from the inside, so column 0 belongs to the innermost group. Deeper
            // nesting than the array allows shares the last entry.
            const int level = std::min(depthOfFirstGroup(rest), 9);
            Level &l = levels[level];
            l.letters = lettersOfFirstGroup(rest);
            l.paren = c == '(';
            l.threads = l.paren ? threadsOfFirstGroup(rest) : 0;
            // A group without a number in front runs once. Nothing is written yet: a cell that
            // spans rows has to begin in the row of the group's first letter, which comes later in
            // the text.
            l.count = count ? count : 1;
            l.opened = true;
            deepestOpened = std::max(deepestOpened, level);
            count = 0;
            continue;
        }
        if (c == ')' || c == ']') {
            count = 0;
            continue;
        }
        if (!isPatternLetter(c)) continue;
        const int firstThread = firstThreadAt[i];
        const int k = (c >= 'a' ? c - 'a' : c - 'A');
        // The count as written: a letter without digits (the second weft of a
        // pair) shows 0.
        appendf(out, "\n<tr><td align=right>%d<td>%c", count, c);
        if (colours && ThreadColorTable) {
            const int colour = side * 25 + k;
            const YarnRecord &y = yarnOfColour(colour);
            // The letter y on the weft side means "no weft" and has no yarn to ask for. Empty
            // cells take the places of the yarn columns, so the group cells behind them stay
            // aligned.
            if (side == 1 && k == 24) {
                appendf(out, "<td align=right>%s<td>", msg(274));
                if (yarnName) out += "<td>";
                if (twist) out += "<td>";
            } else {
                colouredYarnCell(out, ThreadColorTable[colour], y, 1, 1);
                if (yarnName)
                    appendf(out, "<td align=right>%s %s", esc(y.code).c_str(), esc(y.name).c_str());
                appendf(out, "<td align=right>%s", countText(y).c_str());
                if (twist) appendf(out, "<td>%s", esc(yarnTwistText(&y)).c_str());
            }
        }
        if (draftingColumn) {
            const int ends = std::max(weaveState.ends, 1);
            // The thread position runs over the whole pattern, so it is folded into the weave's
            // ends to find where this letter starts in the draft.
            const int first = firstThread % ends;
            appendf(out, "<td>%s", patternMarkupText(1, 0, first, first + (count ? count : 1)));
        }
        if (densityColumn) {
            // Two folds: the first into the density pattern's length, the second into the stored
            // sequence in case that is shorter. The last modulo selects one of the nine density
            // values.
            const int level = densities.sequence[size_t(firstThread % densities.threadCount) % densities.sequence.size()] % 9;
            double v = fabricProperties.varWeftDensityValues[level] * setupReal(SK_DENSITY_UNIT);
            if (!metricDensity()) v *= 2.54;
            appendf(out, "<td>%s/%s %s", reportNumber(v).c_str(), reportNumber(setupReal(SK_DENSITY_UNIT)).c_str(),
                    densityUnitName());
        }
        // Writes the groups that start at this letter, from the innermost outwards. A level that
        // was not opened here but lies below one that was gets an empty cell, so the outer group
        // lands in its own column.
        for (int level = 0; level <= deepestOpened; ++level) {
            const Level &l = levels[level];
            char shade[32];
            // The shade gets darker with the level: level 0 is #f0f0f0 and level 2 is #d0d0d0. At
            // level 9 the digit is 6, so one hexadecimal digit is enough.
            snprintf(shade, sizeof shade, "bgcolor=\"#%1x0%1x0%1x0\"", 15 - level, 15 - level, 15 - level);
            if (!l.opened)
                out += "<td></td>";
            else if (l.paren)
                appendf(out, b ? "<th %s rowspan=%d><b>%d x </b>(%d)<br>= %d</th>" : "<td %s rowspan=%d>%d x (%d)<br>= %d</td>",
                        shade, l.letters, l.count, l.threads, l.count * l.threads);
            else
                appendf(out, b ? "<th %s rowspan=%d><b>%d</b><br>%s</th>" : "<td %s rowspan=%d>%d<br>%s</td>", shade,
                        l.letters, l.count, msg(184));
        }
        // The groups are written once, at their first letter. Without this reset the next letter
        // would write them again and break the row spans.
        for (Level &l : levels) l.opened = false;
        deepestOpened = -1;
        count = 0;
    }
    const int threads = kind >= 0 && kind < kPatternRecords ? patternRecords[kind].threadCount : 0;
    appendf(out, b ? "<tr><th rowspan=%d>%d</th>" : "<tr><td rowspan=%d>%d</td>", deepest + 1, threads);
    freePatternThreadMap();
    out += "\n</table>\n";
}

namespace {
// Loads a logo picture through the design-image call-backs with their full
// update switched off: no window of the design is touched, no colour is
// assigned and a bilevel picture stays bilevel. The picture is moved out of
// the design image, which keeps no pixels. True when it read.
bool loadThroughDesignSet(const std::string &path, int mode, DesignImage &out) {
    // The loads run to their end here, in one go, without a progress dialog.
    const LoadDriverHooks hooks = loadDriverHooks();
    // A changed copy of the hooks is put in place for the load, and the original goes back right
    // after it. The rest of the program must not be left without progress display and scheduling.
    LoadDriverHooks whole = hooks;
    whole.scheduleBand = nullptr;
    whole.showProgress = nullptr;
    setLoadDriverHooks(whole);
    if (loaderCount < 2) bindLoaderTable();
    // What the design image names and measures stays its own: a logo is no
    // design, and a fabric saved later must not name the logo as its design.
    DesignImage &im = designImage;
    // Plain copies of what the load overwrites in the design image. They are put back below
    // whether the load worked or not.
    const std::string fileName = im.fileName;
    const int width = im.width, height = im.height, bytesPerRow = im.bytesPerRow, dpiX = im.dpiX, dpiY = im.dpiY,
              mulX = im.mulX, mulY = im.mulY, currentColor = im.currentColor;
    // Must be 0 before the load starts, since the call-backs look at it, and is set back to 1 as
    // soon as the load returns. Nothing between the two lines leaves the function early.
    designImageFullUpdate = 0;
    // Points into the caller's string, which is why it is cleared after the load; kept longer, it
    // would dangle.
    loadingPath = path.c_str();
    unsigned char index = 255;
    const int started = loadImageWithCallbacks(path.c_str(), designImageStartCB, designImageRowsCB, designImageEndCB,
                                               mode, &index);
    loadingPath = nullptr;
    designImageFullUpdate = 1;
    setLoadDriverHooks(hooks);
    // The load counts as read when it started, ended without an error status and left pixels
    // behind. A loader that accepts a file can still fail while reading it.
    const bool read = started == 0 && lastLoadStatus() == 0 && im.loaded && !im.pixels.empty();
    if (read) {
        // Swapping hands the pixels over without a copy. The size, row length and type are taken
        // at the same moment, before the design's own values return.
        out.pixels.swap(im.pixels);
        out.width = im.width;
        out.height = im.height;
        out.bytesPerRow = im.bytesPerRow;
        out.imageType = im.imageType;
    }
    // Also done after a failed load, so no partial picture stays in the design image. The image
    // type is not restored here; readPrintLogo and readScissors set it themselves afterwards.
    im.pixels.clear();
    im.pixels.shrink_to_fit();
    im.loaded = 0;
    std::fill(std::begin(im.useCounts), std::end(im.useCounts), 0);
    im.designColorCount = 0;
    im.fileName = fileName;
    im.width = width, im.height = height, im.bytesPerRow = bytesPerRow;
    im.dpiX = dpiX, im.dpiY = dpiY, im.mulX = mulX, im.mulY = mulY, im.currentColor = currentColor;
    return read;
}

// Reads the print logo through the design-image set, reduces it to at most
// 64 colours and moves its pixels to the logo colours 182..245.
bool readPrintLogo(const std::string &path) {
    DesignImage taken;
    if (!loadThroughDesignSet(path, 1, taken)) return false;
    const int w = taken.width, h = taken.height;
    // The design image is indexed again (its pixels went to the logo), and
    // its title says so.
    designImage.imageType = 1;
    updateWindowTitle(nullptr, 20);
    std::vector<unsigned char> rgb;
    try {
        // Computed in 64 bits, because three bytes per pixel of a large picture exceed a 32-bit
        // integer. If the memory cannot be had, the function reports failure and the old print
        // logo stays.
        rgb.resize(size_t(3 * int64_t(w) * h));
    } catch (...) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        // Steps by the stored row length, which may be longer than the pixels need. The output
        // buffer has no padding and steps by exactly three bytes per pixel.
        const unsigned char *row = taken.pixels.data() + int64_t(y) * taken.bytesPerRow;
        unsigned char *out = rgb.data() + int64_t(y) * 3 * w;
        for (int x = 0; x < w; ++x, out += 3) {
            if (taken.imageType == 0) {
                // Bits are read from the highest down, and a set bit is black. Pixel 10 sits in
                // byte 1, where the shift is 7 - 2 = 5.
                const unsigned char v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
                out[0] = out[1] = out[2] = v;
            } else if (taken.imageType == 1) {
                // The logo's colours are the first 256 of the design palette.
                const ColorEntry *e = DesignPalette ? &DesignPalette[row[x]] : nullptr;
                out[0] = e ? uint8_t(e->screenR) : 0;
                out[1] = e ? uint8_t(e->screenG) : 0;
                out[2] = e ? uint8_t(e->screenB) : 0;
            } else {
                std::memcpy(out, row + 3 * x, 3);
            }
        }
    }
    PrintLogo logo;
    logo.width = w;
    logo.height = h;
    logo.pixels.assign(size_t(w) * size_t(h), 0);
    // Goes in as the largest number of colours allowed and is read back as the number in the logo.
    int colours = 64;
    colorQuantize(rgb.data(), 3 * w, logo.pixels.data(), w, w, h, logo.palette, 0, &colours);
    logo.colours = colours;
    logo.bytesPerRow = w;
    logo.heightCopy = h;
    // Maps the palette indices 0 to 63 to 182 to 245. The remaining entries of the shared table
    // are left as they are, so the pixels passed to translateBytes must be indices below 64.
    for (int v = 0; v < 64; ++v) translationTable[v] = static_cast<unsigned char>(182 + v);
    translateBytes(logo.pixels.data(), logo.pixels.size());
    // The finished logo replaces the old one in a single step at the very end, so a failure on the
    // way leaves no half-filled logo.
    printLogo = std::move(logo);
    return true;
}
}  // namespace

// The sizes of the report's logo images beside the report ("logo.gif" and
// "logoHTML.gif" in the folder of PATH_HTML=); the pixels of the print logo
// are the print page's, not the report's.
void beep();

ScissorsBitmap scissorsBitmap;
// Zero while prepareHtmlLogo is at work and 1 once it is through, even if no picture was found. It
// tells that the search is finished, not that there is a logo.
int logosReady = 0;
// A relative path, so it depends on the folder the program runs in.
std::string scissorsPicturePath = "../common/icons/scissors-big.png";

namespace {

// The scissors picture: 0 read, 144 missing or unreadable, 221 too large or
// not bilevel. It is read as a bilevel design through the design-image set.
int readScissors(const std::string &path) {
    if (access(path.c_str(), R_OK) != 0) return 144;
    int w = 0, h = 0, probedType = 0, part = 0;
    unsigned char loader = 0;
    const char *info = probeImageFile(path.c_str(), &w, &h, &probedType, &loader, &part);
    if (!info || !*info || w <= 0 || h <= 0) return 144;
    // The probe reads the file's description without loading its pixels. Pictures of unsuitable
    // size or type are turned away here, before the design image is involved.
    if (w >= 65533 || h >= 65533 || probedType != LOADER_BILEVEL) return 221;
    DesignImage taken;
    // A picture the loader took but could not read: the set rang the bell.
    if (!loadThroughDesignSet(path, 0, taken)) return 0;
    designImage.imageType = 0;
    updateWindowTitle(nullptr, 20);
    // Checked once more on the loaded data, because the bits are later taken as one bit per pixel
    // and another type would be misread.
    if (taken.imageType != 0) return 221;
    ScissorsBitmap s;
    s.width = taken.width;
    s.height = taken.height;
    s.bytesPerRow = taken.bytesPerRow;
    s.bits = std::move(taken.pixels);
    scissorsBitmap = std::move(s);
    return 0;
}

}  // namespace

void prepareHtmlLogo() {
    // The image path setting stays as it was (the loads do not move it).
    const std::string imagesPath = setupValues[SK_PATH_IMAGES].path;
    logosReady = 0;
    // Sizes of zero mean "no logo" to appendLogo. Clearing them first makes a picture that has
    // gone missing since the last run disappear from the report.
    std::memset(htmlLogoSizes, 0, sizeof htmlLogoSizes);
    printLogo = PrintLogo();
    scissorsBitmap = ScissorsBitmap();
    std::string dir = setupPath(SK_PATH_HTML) ? setupPath(SK_PATH_HTML) : "";
    struct stat st;
    // The setting may name a folder or a file. If it is no existing folder, the part before the
    // last slash is used: "/x/report.html" leads to "/x", and a bare name leads to the current
    // folder.
    if (!dir.empty() && !(stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        const size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    }
    if (dir.empty()) dir = ".";
    const char *names[2] = {"/logo.gif", "/logoHTML.gif"};
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir + names[i];
        if (access(path.c_str(), R_OK) != 0) {
            // The first picture is reported when it is missing, while the second is optional and
            // is passed over in silence.
            if (i == 0) std::printf("%s %s\n", msg(144), path.c_str());
            continue;
        }
        int w = 0, h = 0, type = 0, part = 0;
        unsigned char loader = 0;
        const char *info = probeImageFile(path.c_str(), &w, &h, &type, &loader, &part);
        if (!info || !*info || w <= 0 || h <= 0) {
            if (i == 0) std::printf("%s %s\n", msg(144), path.c_str());
            continue;
        }
        if (i == 0 && (w >= 65533 || h >= 65533)) {
            std::printf("%s %s\n", msg(221), path.c_str());
            continue;
        }
        // A logo that a loader takes but that does not load: the design
        // set's end call-back rang the bell.
        if (i == 0 && !readPrintLogo(path)) continue;
        // Entered after the checks have passed, so a print logo that could not be loaded is not
        // linked from the report either.
        htmlLogoSizes[i][0] = w;
        htmlLogoSizes[i][1] = h;
    }
    const std::string &scissors = scissorsPicturePath;
    // The return value doubles as the message number; zero means there is nothing to print.
    if (const int m = readScissors(scissors)) std::printf("%s %s\n", msg(m), scissors.c_str());
    setSetupPath(SK_PATH_IMAGES, imagesPath.c_str());
    logosReady = 1;
}

// Declared ahead because the report builder calls it, while its definition follows further down.
const std::string &buildYarnTableHtml();

const std::string &buildFabricReportHtml(int forScreen, int withLogo) {
    // Collected in a local string and moved to lastReportHtml at the end. Until then the previous
    // report stays readable through the reference handed out earlier.
    std::string out;
    out.reserve(64 * 1024);
    // Has to come before the sections: they take ends, weights, lengths and factors from the
    // shared figures and would otherwise describe an earlier state of the fabric.
    computeConsumption(fabricProperties.coupeSim);
    // The beams' pattern texts follow the current warp.
    if (fabricProperties.twoWarpBeams) refreshTwoBeamFields(1);
    appendf(out,
            "<HTML>\n<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\"><title>%s - %s</title>\n",
            esc(fileStem()).c_str(), esc(windowTitleState.programTitle).c_str());
    // Defines the class used by the page break paragraphs further down. It concerns printing of
    // the saved file, so the screen variant goes without it.
    if (!forScreen && (setupInt(SK_NEW_PAGE_HTML_WARP) || setupInt(SK_NEW_PAGE_HTML_WEFT) ||
                       setupInt(SK_NEW_PAGE_HTML_WARPING) || setupInt(SK_NEW_PAGE_HTML_SIMULATION) ||
                       setupInt(SK_NEW_PAGE_HTML_WEAVE)))
        out += "\n<STYLE TYPE=\"text/css\">\n P.breakhere {page-break-before: always}\ntable, tr, th "
               "{page-break-inside: avoid;}\n</STYLE>\n";
    out += "\n</HEAD>\n<BODY>\n";
    if (!forScreen) titleBlock(out, withLogo);
    // Notes, escaped line by line (markup from a fabric file must not reach
    // the report as markup).
    const std::string &notes = fabricProperties.notes;
    if (!notes.empty()) {
        out += "<br><font color=\"#FF0000\">";
        size_t start = 0;
        // Escaping line by line lets the line breaks of the notes become HTML breaks. The rest
        // behind the last newline is added after the loop, which also covers notes of a single
        // line.
        for (size_t nl; (nl = notes.find('\n', start)) != std::string::npos; start = nl + 1)
            appendf(out, "%s<br>\n", esc(notes.substr(start, nl - start)).c_str());
        out += esc(notes.substr(start));
        out += "</font><br>";
    }
    // Any one of these settings is enough to open the block, and dataBlock then decides row by row
    // what it prints. The tables of repeats, cover and weft yarns sit inside the same outer table
    // and appear only together with it.
    const bool dataBlockOn = forScreen || setupInt(SK_SAVE_HTML_HEADER) || setupInt(SK_WEIGHT_HTML) ||
                             setupInt(SK_COMPOSITION_HTML) || setupInt(SK_WARP_DENSITY_HTML) ||
                             setupInt(SK_WEFT_DENSITY_HTML);
    if (dataBlockOn) {
        dataBlock(out, forScreen);
        identityTable(out, forScreen);
        // Starts the next row of the outer table that dataBlock opened. The reed table and the
        // optional tables after it go inside that structure, and the closing tag follows once they
        // are written.
        out += "\n<tr><td>";
        reedTable(out);
        if (setupInt(SK_REPEATS_HTML)) repeatsTable(out);
        if (setupInt(SK_HTML_COVERFACTOR)) coverFactorTable(out);
        if (setupInt(SK_WEFT_YARNS_HTML)) weftYarnsTable(out);
        out += "</table>\n";
    }
    if (setupInt(SK_HEDDLES_HTML)) heddlesTable(out);
    if (setupInt(SK_DRAFTING_HTML)) draftingLine(out);
    if (setupInt(SK_JACQUARD_CONVERSION_HTML)) jacquardAssignmentTable(out);
    const bool header = setupInt(SK_SAVE_HTML_HEADER);
    if (forScreen || setupInt(SK_SAVE_HTML_WARP)) {
        // A break is written only when something stands before the section, otherwise the print
        // would begin with an empty page. The later sections extend the same test by the sections
        // placed ahead of them.
        if (!forScreen && setupInt(SK_NEW_PAGE_HTML_WARP) && header) out += "\n<P CLASS=\"breakhere\">\n";
        warpSection(out, forScreen);
    }
    if (forScreen || setupInt(SK_SAVE_HTML_WEFT)) {
        if (!forScreen && setupInt(SK_NEW_PAGE_HTML_WEFT) && (header || setupInt(SK_SAVE_HTML_WARP)))
            out += "\n<P CLASS=\"breakhere\">\n";
        weftSection(out, forScreen);
    }
    if (!forScreen && setupInt(SK_SAVE_HTML_WARPING)) {
        if (setupInt(SK_NEW_PAGE_HTML_WARPING) && (header || setupInt(SK_SAVE_HTML_WARP) || setupInt(SK_SAVE_HTML_WEFT)))
            out += "\n<P CLASS=\"breakhere\">\n";
        out += buildWarpSectionsHtml(0, 1, 1, 0);
    }
    if (!forScreen && setupInt(SK_INCLUDE_PRICE_HTML)) {
        if (setupInt(SK_NEW_PAGE_HTML_PRICE) && (header || setupInt(SK_SAVE_HTML_WARP) || setupInt(SK_SAVE_HTML_WEFT) ||
                                                 setupInt(SK_SAVE_HTML_WARPING)))
            out += "\n<P CLASS=\"breakhere\">\n";
        out += buildPriceHtml(0, setupInt(SK_INCLUDE_PRICE_DETAILS_HTML), setupInt(SK_NEW_PAGE_HTML_PRICE), 0);
    }
    // The weft blanket page, when the fabric is the blanket.
    if (setupInt(SK_INCLUDE_WEFT_BLANKET_HTML) && !hasDesignImage() && isBlanketCurrent()) {
        if (setupInt(SK_NEW_PAGE_HTML_WEFT_BLANKET) &&
            (header || setupInt(SK_SAVE_HTML_WARP) || setupInt(SK_SAVE_HTML_WEFT) || setupInt(SK_SAVE_HTML_WARPING) ||
             setupInt(SK_INCLUDE_PRICE_HTML)))
            out += "\n<P CLASS=\"breakhere\">\n";
        out += buildWeftBlanketHtml(1);
    }
    if (!forScreen) {
        const std::string stem = encodeFileLink(fileStem().c_str(), 0, setupInt(SK_ENCODE_UNSAFE_HTML));
        // Read as two bits: 1 asks for the simulation and 2 for one repeat, so 3 gives both. The
        // two files share the stem and differ in the extension, .jpg and .jpeg.
        const int sim = setupInt(SK_INCLUDE_SIMULATION_HTML);
        // A page break before an image only when something stands before it.
        const bool before = header || setupInt(SK_SAVE_HTML_WARP) || setupInt(SK_SAVE_HTML_WEFT) ||
                            setupInt(SK_SAVE_HTML_WARPING) || setupInt(SK_INCLUDE_PRICE_HTML);
        const bool simulationBreak = setupInt(SK_NEW_PAGE_HTML_SIMULATION) && before;
        if (sim & 1) {
            if (simulationBreak) out += "\n<P CLASS=\"breakhere\">\n";
            appendf(out, "<br><IMG SRC=\"%s.jpg\" ALT=\"simulation\">", esc(stem).c_str());
        }
        if (sim & 2) {
            if (simulationBreak)
                out += "\n<P CLASS=\"breakhere\">\n";
            else if (sim & 1)
                out += "\n<br>\n";
            appendf(out, "<br><IMG SRC=\"%s.jpeg\" ALT=\"one repeat simulation\">", esc(stem).c_str());
        }
        if (setupInt(SK_INCLUDE_WEAVE_HTML) && weaveState.shafts < 30) {
            if (setupInt(SK_NEW_PAGE_HTML_WEAVE) && (header || setupInt(SK_SAVE_HTML_WARP) || setupInt(SK_SAVE_HTML_WEFT) ||
                                                    setupInt(SK_SAVE_HTML_WARPING) || sim))
                out += "\n<P CLASS=\"breakhere\">\n";
            appendf(out, "<br><IMG SRC=\"%s.gif\" ALT=\"weave\">", esc(stem).c_str());
        }
    }
    out += "\n</BODY>\n</HTML>";
    // Keeps the yarn table in step with the report. The call replaces lastYarnTableHtml and, when
    // the hook is set, shows it.
    buildYarnTableHtml();
    lastReportHtml = std::move(out);
    return lastReportHtml;
}

const std::string &buildYarnTableHtml() {
    std::string out;
    std::vector<int> colours;
    // The colours come from the pattern counts and not from the consumption figures, so this table
    // can be built without computing the consumption first.
    for (int i = 0; i < 25; ++i)
        if (patternRecords[0].threadCount > 0 && patternRecords[0].colorThreadCounts[i]) colours.push_back(i);
    // The position in the list where the weft colours begin. The spacer row is written at this
    // index.
    const size_t warpColours = colours.size();
    // The weft colours of the weft pattern, and those of the second-weft
    // pattern only with double weft insertion (as on the price page; the
    // weft shares count the second weft either way).
    const bool doubleWeft = fabricProperties.doubleWeftInsertion || doubleWeftInsertion;
    const PatternRecord &firstWeft = patternRecords[1], &secondWeft = patternRecords[11];
    for (int k = 25; k < 49; ++k)
        if ((firstWeft.threadCount > 0 && firstWeft.colorThreadCounts[k - 25]) ||
            (doubleWeft && secondWeft.threadCount > 0 && secondWeft.colorThreadCounts[k - 25]))
            colours.push_back(k);
    bool codes = false, names = false, price = false, steps = false, contraction = false, fibres = false;
    for (int k : colours) {
        const YarnRecord &y = yarnOfColour(k);
        codes = codes || (y.code && *y.code);
        names = names || (y.name && *y.name);
        // The price column is shown as soon as one yarn has a price other than 1. The small
        // tolerance absorbs rounding.
        price = price || std::fabs(y.price - 1.0) > 0.0000001;
        steps = steps || y.colorSteps >= 2;
        contraction = contraction || y.twistContraction > 0;
        for (int j = 0; j < std::min<int>(y.fibreCount, 5); ++j) fibres = fibres || (y.fibreNames[j] && *y.fibreNames[j]);
    }
    // The simplified user mode shows no codes, prices or contractions.
    if (userMode == -1) codes = price = contraction = false;
    const int mw = metricWidths(), mg = metricWeights();
    out += "<HTML>\n<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n</HEAD>\n<BODY>\n"
           "<table border=1 cellspacing=0 cellpadding=1 rowpadding=0 width=\"100%\">\n";
    const char *h = th();
    appendf(out, "<tr align=right>%s%s%s%s%s<br>(%s)", h, h, msg(80), h, msg(267), mw ? "mm" : "in");
    if (codes) appendf(out, "%s%s", h, msg(40));
    if (names) appendf(out, "%s%s", h, msg(34));
    appendf(out, "%s%s %s%s%s<br>(/%s)", h, msg(40), msg(58), h, msg(264), metricLengths() ? "m" : "in");
    if (steps) appendf(out, "%s%s", h, msg(71));
    if (fibres) appendf(out, "%s%s", h, msg(423));
    if (contraction) appendf(out, "%s%s<br>(%%)", h, msg(547));
    if (price)
        appendf(out, "%s%s / %s<br>(%s)", h, msg(178), unitNameLbKg(mg), esc(setupStr(SK_CURRENCY_UNIT)).c_str());
    // The spacer row follows the warp colours, weft colours or not.
    for (size_t n = 0; n <= colours.size(); ++n) {
        if (n == warpColours) out += "<tr><td>&nbsp;</tr>";
        if (n == colours.size()) break;
        const int k = colours[n];
        const YarnRecord &y = yarnOfColour(k);
        // Without a colour table the entry stays zeroed: the cell is black, and its grey value of
        // 0 makes the letter white.
        ColorEntry e{};
        if (ThreadColorTable) e = ThreadColorTable[k];
        const char letter = k < 25 ? char('A' + k) : char('a' + k - 25);
        appendf(out, "<tr align=right><td bgcolor=\"#%02x%02x%02x\"><font color=\"#%06x\">%c:</font><td>%s<td>%s",
                e.screenR, e.screenG, e.screenB, textColour(e), letter, countText(y).c_str(),
                fixed(mw ? y.diameter : y.diameter / 25.4, 3).c_str());
        if (codes) appendf(out, "<td>%s", esc(y.code).c_str());
        if (names) appendf(out, "<td>%s", esc(y.name).c_str());
        // First choice is the yarn's own colour code, then the name of the colour entry, then its
        // code. Unlike colouredYarnCell, this shows one of them and does not join name and code.
        const char *colourText = y.colorCode && *y.colorCode ? y.colorCode
                                 : e.name && *e.name          ? e.name
                                 : e.code                     ? e.code
                                                              : "";
        appendf(out, "<td>%s<td>%s", esc(colourText).c_str(), esc(yarnTwistText(&y)).c_str());
        if (steps) appendf(out, "<td>%u", unsigned(y.colorSteps));
        if (fibres) out += fibreCompositionCell(k);
        if (contraction) appendf(out, "<td>%s", fixed(y.twistContraction, 2).c_str());
        // The price is held per kilogram. A pound is 0.45359 kg, so a price of 10 is shown as 4.54
        // in the other unit, matching the unit named in the header.
        if (price) appendf(out, "<td>%s", fixed(mg ? y.price : y.price * 0.45359, 2).c_str());
        out += "\n";
    }
    out += "</table>\n</BODY>\n</HTML>";
    lastYarnTableHtml = std::move(out);
    if (showYarnTableHtml) showYarnTableHtml(lastYarnTableHtml);
    return lastYarnTableHtml;
}

bool saveFabricReport(const std::string &dirIn, std::string *writtenPath) {
    std::string dir = dirIn;
    // An empty folder means the one the fabric lies in, or the current folder when its path has no
    // slash.
    if (dir.empty()) {
        const std::string &p = windowTitleState.fabricPath;
        const size_t slash = p.rfind('/');
        dir = slash == std::string::npos ? "." : p.substr(0, slash);
    }
    // Named after the fabric's file, beside the images of the same name.
    std::string title = fileStem();
    for (char &ch : title)
        if (ch == '/') ch = '_';
    // A fabric without a file name still gets a usable report name; otherwise the file would be
    // called ".html".
    if (title.empty()) title = "report";
    const std::string path = dir + "/" + title + ".html";
    // The file variant with the logo. The reference points to lastReportHtml, which nothing
    // changes before the write below has finished.
    const std::string &html = buildFabricReportHtml(0, 1);
    // A report written over keeps its bits; a new one gets a new file's.
    if (!qbase::writeFileAtomically(path, html.data(), html.size())) return false;
    // Set after the write has succeeded. On failure the caller's string keeps its old content.
    if (writtenPath) *writtenPath = path;
    return true;
}

namespace {
// The save dispatcher's fabric page (save type 15) is the report's file
// variant; the fabric library cannot link the report, so it is handed over
// when the program starts.
struct FabricPageInstall {
    // The constructor of the one global object does the hand-over while the program's globals are
    // set up, before main. The lambda returns a copy of the report, so its result does not change
    // with the next build.
    FabricPageInstall() { fabricPageHtml = [] { return buildFabricReportHtml(0, 1); }; }
} fabricPageInstall;
}  // namespace

std::string reportCardLink() {
    const FabricProperties &p = fabricProperties;
    // A link makes sense when cards are written together with the report, the loom output goes to
    // destination 3 and the fabric has a card name. In other cases the empty string tells
    // identityTable to write the name without a link.
    if (!setupInt(SK_CARDS_WITH_HTML) || loomOutput.destination != 3 || p.cardName.empty()) return std::string();
    // The first file the card writer writes under the fabric's card name.
    const std::string savedName = loomCardName;
    loomCardName = p.cardName;
    const std::string card = cardOutputName(1);
    loomCardName = savedName;
    // The relative path is worked out from two absolute ones, so a card path that does not start
    // at the root gives no link. The same test is applied to the report's folder below.
    if (card.empty() || card[0] != '/') return std::string();
    // The report goes into the folder of PATH_HTML= (a folder, or a file in
    // it), else into the fabric's folder.
    std::string from = setupPath(SK_PATH_HTML) ? setupPath(SK_PATH_HTML) : "";
    struct stat st;
    // The trailing slash marks the path as a folder. Without it the last part would be taken for a
    // file name and the link would go up one level too few.
    if (from.empty()) from = windowTitleState.fabricPath;
    else if (from.back() != '/' && stat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) from += '/';
    if (from.empty() || from[0] != '/') return std::string();
    // Levels up to the common folder, then the rest of the card's path.
    const std::string rel = getRelativePath(from.c_str(), card.c_str());
    size_t i = 0;
    // The relative path comes as a number of levels, a slash and the rest. "2/cards/a" is turned
    // into "../../cards/a". The limit on the number keeps a long row of digits from overflowing.
    long levels = 0;
    while (i < rel.size() && rel[i] >= '0' && rel[i] <= '9' && levels < 100000) levels = levels * 10 + (rel[i++] - '0');
    // A result without a slash behind the number does not have the expected form, and no link is
    // made from it.
    if (i >= rel.size() || rel[i] != '/') return std::string();
    std::string link;
    for (long l = 0; l < levels; ++l) link += "../";
    return link + rel.substr(i + 1);
}
