// The fabric price and its page.
#include "simulation/report/price.h"

#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/settings_logic.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "simulation/report/consumption.h"
#include "simulation/report/fabric_report.h"
#include "simulation/report/report_text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

// Turns the yarn consumption and the fabric's cost values into costs per finished length, then
// into raw, finished and piece prices, and writes them as an HTML page. The price calculation
// reads the global consumption figures as they stand, so computeFabricMeasures refreshes those
// first. The page builder recalculates the price but not the consumption, and so relies on figures
// computed earlier. Results pass through fabricPriceResults, while optional hooks connect the
// calculation to the input fields and the page to its window.
FabricPriceResults fabricPriceResults;
void (*showPriceFields)() = nullptr;
void (*readPriceFields)() = nullptr;
void (*showPriceHtmlHook)(const std::string &) = nullptr;

namespace {

using report_text::appendf;
using report_text::msg;

// Owns the text that buildPriceHtml returns by reference; the next build replaces it.
std::string lastPriceHtml;

// U+2014 where a yarn has no count.
const char *kDashPrice = "\xe2\x80\x94";
// "%.Nf"; a figure that is not finite is printed as such ("inf", "nan").
std::string fixedPrice(double v, int decimals) {
    char b[64];
    snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Either the fabric's own flag or the global one is enough to bring pattern record 11 into the
// weft.
bool doubleWeftOn() { return fabricProperties.doubleWeftInsertion || doubleWeftInsertion; }

// Takes k from 0 to 24. A colour found only in record 2 still counts, and the counts of a record
// without threads are ignored.
bool warpColourUsed(int k) {
    return (patternRecords[0].threadCount > 0 && patternRecords[0].colorThreadCounts[k]) ||
           (patternRecords[2].threadCount > 0 && patternRecords[2].colorThreadCounts[k]);
}
bool weftColourUsed(int k) {  // k 25..48
    return (patternRecords[1].threadCount > 0 && patternRecords[1].colorThreadCounts[k - 25]) ||
           (doubleWeftOn() && patternRecords[11].threadCount > 0 && patternRecords[11].colorThreadCounts[k - 25]);
}

// Adds up both warp beams, because the end counts of each beam are passed for the same colour.
double warpWeightOf(int k) {
    return warpYarnWeight(consumption.warpEndsPerColour[k], consumption.secondBeamEndsPerColour[k], k);
}

}  // namespace

void resetPriceValues() {
    FabricPrice &p = fabricProperties.price;
    // Assigning a fresh object first returns the fields not listed below to their defaults as
    // well.
    p = FabricPrice();
    p.warping = 1.0f;
    p.sizing = 2.0f;
    p.weaving = 3.0f;
    p.darningRaw = 4.0f;
    p.transport = 5.0f;
    p.pieceDyeing = 6.0f;
    p.finishing = 7.0f;
    p.darningFinished = 8.0f;
    p.piecesLength = 0.7f;
    p.tailoring = 1.2f;
    p.rawMargin = 0;
    p.operatingMargin = 9.0f;
    p.financing = 10.0f;
    p.provisions = 11.0f;
    p.commercialMargin = 12.0f;
}

// Works in a local result whose fields start at 0, so a cost skipped by its condition adds nothing
// to the sums. The global result is replaced in one step at the end.
void computeFabricPrice() {
    // Must run before the cost values are used, so that entries in the price fields take effect in
    // this calculation.
    if (readPriceFields) readPriceFields();
    FabricPriceResults r;
    const FabricPrice &p = fabricProperties.price;
    const ConsumptionFigures &c = consumption;
    // Divides the totals below. A length of 0 gives infinite or NaN costs, which the page prints
    // as such and fabricPricePerMetre turns into 0.
    const double L = c.finishedLength;
    for (int k = 0; k < 25; ++k) {
        if (!warpColourUsed(k)) continue;
        const double w = warpWeightOf(k);
        r.warpWeight += w;
        r.warpCost += w * yarnOfColour(k).price;
    }
    for (int k = 25; k < 49; ++k) {
        if (!weftColourUsed(k)) continue;
        const double w = weftYarnWeight(k);
        r.weftWeight += w;
        r.weftCost += w * yarnOfColour(k).price;
    }
    r.yarnCost = r.warpCost + r.weftCost;
    // The yarn weights are corrected by separate weft and warp factors; dyeing and transport are
    // charged on this corrected weight, sizing on the plain warp weight.
    r.fabricWeight = r.weftWeight * c.factors.lf + c.factors.lw * r.warpWeight;
    r.yarn = r.yarnCost / L;
    // The rate applies to the warp length and is spread over the finished length: 110 of warp at
    // 1.0 for 100 finished gives 1.1.
    r.warping = c.warpLength * p.warping / L;
    if (p.sizing > 0) r.sizing = p.sizing * r.warpWeight / L;
    // At least 1, so an unset or zero setting cannot cause a division by zero.
    const int unit = std::max(1, setupInt(SK_WEAVING_PRICE_UNIT));
    // Already a cost per length, so it is not divided by L. A rate of 3, a density of 20 and a
    // unit of 1000 give 0.6.
    r.weaving = p.weaving * c.weftDensityUsed * 10.0 / unit;
    if (p.darningRaw > 0) r.rawDarning = c.greigeLength * p.darningRaw / L;
    if (p.pieceDyeing > 0) r.pieceDyeing = p.pieceDyeing * r.fabricWeight / L;
    if (p.finishing > 0) r.finishing = c.greigeLength * p.finishing / L;
    if (p.transport > 0) r.transport = p.transport * r.fabricWeight / L;
    const double s = fabricProperties.finishingShrinkage;
    const bool inverted = setupInt(SK_INVERT_PERCENTAGE) & 0x20;
    // F1 takes costs per finished length to raw length and F2 takes them back. A shrinkage of 5
    // gives 1.05 and 0.95, or with the setting's bit about 1.0526 and 0.9524.
    const double F1 = inverted ? 100.0 / (100.0 - s) : (100.0 + s) / 100.0;
    const double F2 = inverted ? 100.0 / (100.0 + s) : (100.0 - s) / 100.0;
    r.rawCost = (r.weaving + r.warping + r.yarn + r.sizing + r.rawDarning + r.transport) / F1;
    // The margin is a share of the result, not a surcharge on the cost: a cost of 80 with a margin
    // of 20 becomes 100.
    r.rawCostWithMargin = r.rawCost * 100.0 / (100.0 - p.rawMargin);
    // The dyeing, finishing and darning costs are per finished length already, so F2 applies to
    // the raw part alone.
    r.finishedCost = r.pieceDyeing + r.finishing + p.darningFinished + r.rawCostWithMargin / F2;
    // The cap of 99 keeps the divisor at 0.01 or more. The start values add up to 42, so the
    // divisor is 0.58 and a cost of 5.80 becomes a price of 10.00.
    r.percentSum = std::min(99.0, double(p.operatingMargin) + p.provisions + p.financing + p.commercialMargin);
    const double divisor = (100.0 - r.percentSum) / 100.0;
    r.rawPrice = r.rawCostWithMargin / divisor;
    r.finishedPrice = r.finishedCost / divisor;
    // piecesLength acts as pieces per length: a finished cost of 7 at 0.7 is 10 per piece, 11.2
    // with tailoring of 1.2, and about 19.31 after a divisor of 0.58.
    r.piecePrice = (r.finishedCost / p.piecesLength + p.tailoring) / divisor;
    fabricPriceResults = r;
}

void computeFabricMeasures() {
    // Must come first, since the price is calculated from the figures this call leaves in
    // consumption.
    computeConsumption(fabricProperties.coupeSim);
    computeFabricPrice();
}

void showFabricMeasures() {
    computeFabricMeasures();
    if (showPriceFields) showPriceFields();
    updateWindowTitle(nullptr, 0);
}

// Also replaces the global consumption and price results, and takes in the price fields when their
// hook is set.
double fabricPricePerMetre() {
    computeFabricMeasures();
    const double price = fabricPriceResults.finishedPrice;
    return std::isfinite(price) ? price : 0.0;
}

// Returns a reference to stored text, so a caller that needs the page beyond the next call must
// copy it.
const std::string &buildPriceHtml(int documentFlag, int detailsFlag, int titleFlag, int separatorFlag) {
    std::string out;
    const bool bold = setupInt(SK_BOLD_HTML);
    const char *cell = bold ? "<th>" : "<td>";
    // Values per length are per yard in imperial mode.
    const int ml = fieldIsMetric(39), mg = fieldIsMetric(8);
    // The number of shown units in a metre. Dividing a cost per metre by it gives the cost per
    // unit: 10.936 per metre is about 10.00 per yard.
    const double perLength = metresToUnit(1.0, ml);
    const char *lengthUnit = unitNameYdM(fieldIsMetric(8));
    const std::string currency = escapeHtml(setupStr(SK_CURRENCY_UNIT) ? setupStr(SK_CURRENCY_UNIT) : "");
    const FabricPrice &p = fabricProperties.price;
    if (documentFlag)
        out += "<HTML>\n<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n</HEAD>\n<BODY>\n";
    if (titleFlag) appendf(out, "<H1>%s %s</H1>\n", msg(178), escapeHtml(templateTitleText(1).c_str()));
    computeFabricPrice();
    const FabricPriceResults &r = fabricPriceResults;
    const double L = consumption.finishedLength;
    const bool piece = fabricProperties.priceTailoring;
    if (!detailsFlag) {
        appendf(out, "<br>%s %s: %s %s/%s\n", msg(178), msg(977), fixedPrice(r.rawPrice / perLength, 2).c_str(),
                currency.c_str(), lengthUnit);
        appendf(out, "<br>%s %s: %s %s/%s\n", msg(178), msg(976), fixedPrice(r.finishedPrice / perLength, 2).c_str(),
                currency.c_str(), lengthUnit);
        // A piece price does not depend on the length unit, so it is not divided by perLength.
        if (piece)
            appendf(out, "<br>%s: %s %s/%s\n", msg(178), fixedPrice(r.piecePrice, 2).c_str(), currency.c_str(), msg(984));
    } else {
        // Converts to the shown length unit itself, so callers pass costs per metre.
        auto row5 = [&](int m, double v) {
            appendf(out, "<tr align=right><td>%s<td>%s\n", msg(m), fixedPrice(v / perLength, 5).c_str());
        };
        // Prints the value as given, so callers must convert costs per length first; piece figures
        // go in unchanged.
        auto row2 = [&](int m, double v, bool b) {
            // A bold row has both its cells bold.
            appendf(out, "<tr align=right>%s%s%s%s\n", b ? cell : "<td>", msg(m), b ? cell : "<td>",
                    fixedPrice(v, 2).c_str());
        };
        // A borderless outer table holds the cost, yarn and piece tables side by side.
        out += "<TABLE border=0 cellspacing=1><tr align=right>\n<td>\n";
        out += "<TABLE border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=right>";
        appendf(out, "%s%s%s%s/%s\n", cell, msg(974), cell, currency.c_str(), lengthUnit);
        // These are totals for the whole fabric and need the division by L, unlike the costs
        // below, which have had it.
        row5(48, r.warpCost / L);
        row5(49, r.weftCost / L);
        row2(546, r.yarn / perLength, true);
        row5(877, r.warping);
        if (p.sizing > 0) row5(967, r.sizing);
        row5(449, r.weaving);
        if (r.rawDarning > 0) row5(972, r.rawDarning);
        if (r.pieceDyeing > 0) row5(970, r.pieceDyeing);
        if (r.finishing > 0) row5(878, r.finishing);
        if (p.darningFinished > 0) row5(973, p.darningFinished);
        if (r.transport > 0) row5(969, r.transport);
        appendf(out, "<tr align=right><td>%s<td>%s%%\n", msg(962), reportNumber(r.percentSum).c_str());
        appendf(out, "<tr align=right><td>%s<td>%s\n", msg(1152), reportNumber((100 - r.percentSum) / 100).c_str());
        appendf(out, "<tr>%s%s\n", bold ? "<th colspan=2>" : "<td colspan=2>", msg(975));
        // A margin this small is treated as none and gives one raw cost row instead of a row
        // before and a row after the margin.
        if (p.rawMargin <= 0.01) {
            row2(977, r.rawCost / perLength, false);
        } else {
            appendf(out, "<tr align=right><td>%s %s<td>%s\n", msg(977), msg(1120), fixedPrice(r.rawCost / perLength, 2).c_str());
            appendf(out, "<tr align=right><td>%s %s<td>%s\n", msg(977), msg(1121),
                    fixedPrice(r.rawCostWithMargin / perLength, 2).c_str());
        }
        row2(976, r.finishedCost / perLength, false);
        appendf(out, "<tr>%s%s\n", bold ? "<th colspan=2>" : "<td colspan=2>", msg(178));
        row2(977, r.rawPrice / perLength, false);
        row2(976, r.finishedPrice / perLength, false);
        out += "</TABLE>\n";
        out += separatorFlag ? "<td>&nbsp<td>\n" : "<td>\n";
        // The yarn table.
        bool names = false;
        // The name column appears when at least one used yarn has a name. The heading and the rows
        // test the same flag, so their columns stay aligned.
        for (int k = 0; k < 49; ++k)
            if ((k < 25 ? warpColourUsed(k) : weftColourUsed(k)) && yarnOfColour(k).name && *yarnOfColour(k).name)
                names = true;
        out += "<TABLE border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=right><td>";
        appendf(out, "%s%s", cell, msg(80));
        if (names) appendf(out, "%s%s", cell, msg(40));
        appendf(out, "%s%s%s%s/%s%s%s/%s%s%s/%s\n", cell, msg(58), cell, currency.c_str(), unitNameLbKg(mg), cell,
                unitNameOzG(fieldIsMetric(38)), unitNameYdM(ml), cell, currency.c_str(), unitNameYdM(ml));
        for (int k = 0; k < 49; ++k) {
            if (k < 25 ? !warpColourUsed(k) : !weftColourUsed(k)) continue;
            const YarnRecord &y = yarnOfColour(k);
            // Warp colours 0 to 24 are lettered A to Y; weft labels are looked up from an index
            // that starts again at 0.
            const std::string label = k < 25 ? std::string(1, char('A' + k)) : std::string(yarnLabel(k - 25, 1));
            const std::string count = y.count > 0 && std::isfinite(y.count) ? escapeHtml(yarnCountText(&y)) : kDashPrice;
            appendf(out, "<tr align=right>%s%s<td>%s", cell, label.c_str(), count.c_str());
            if (names) appendf(out, "<td>%s", y.name ? escapeHtml(y.name) : "");
            if (ThreadColorTable)
                threadColourCells(out, k);
            else
                out += "<td>";
            const double w = k < 25 ? warpWeightOf(k) : weftYarnWeight(k);
            // The weight is in kilograms for the whole length, so 12 over 100 metres shows as
            // 120.0 grams per metre. The yarn price is divided by the units in a kilogram to
            // become a price per shown unit.
            appendf(out, "<td>%s<td>%s<td>%s\n", reportNumber(y.price / kgToUnit(1.0, mg)).c_str(),
                    fixedPrice(gramsToUnit(w * 1000.0 / metresToUnit(L, ml), fieldIsMetric(38)), 1).c_str(),
                    fixedPrice(y.price * w / metresToUnit(L, ml), 5).c_str());
        }
        out += "</TABLE>\n";
        if (piece) {
            if (separatorFlag) {
                const char *bg = setupStr(SK_BACKGROUND_COLOR);
                unsigned rr = 255, gg = 255, bb = 255;
                // Reads the colour with or without a leading '#'. Components that cannot be read
                // stay at 255, so a missing setting gives white.
                if (bg) sscanf(bg[0] == '#' ? bg + 1 : bg, "%2x%2x%2x", &rr, &gg, &bb);
                // The hyphen has the colour of its cell, which gives the spacer content without a
                // visible mark.
                appendf(out, "<td bgcolor=\"#%02x%02x%02x\"><font color=\"#%02x%02x%02x\">-</font></td>\n<td>\n", rr & 255,
                        gg & 255, bb & 255, rr & 255, gg & 255, bb & 255);
            } else {
                out += "<td>\n";
            }
            out += "<TABLE border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=right>";
            appendf(out, "%s%s%s%s/%s\n", cell, msg(974), cell, currency.c_str(), msg(984));
            appendf(out, "<tr align=right><td>%s<td>%s\n", msg(152), fixedPrice(r.finishedCost / p.piecesLength, 2).c_str());
            appendf(out, "<tr align=right><td>%s<td>%s\n", msg(982), fixedPrice(p.tailoring, 2).c_str());
            row2(975, r.finishedCost / p.piecesLength + p.tailoring, true);
            appendf(out, "<tr align=right><td>%s<td>%s%%\n", msg(962), reportNumber(r.percentSum).c_str());
            row2(178, r.piecePrice, true);
            out += "</TABLE>\n";
        }
        out += "</TABLE>\n";
    }
    if (documentFlag) out += "</BODY>\n</HTML>\n";
    lastPriceHtml = std::move(out);
    return lastPriceHtml;
}

// Builds a full document with details and no heading, and does so even when no hook is set to
// receive it.
void showPriceHtml() {
    const std::string &page = buildPriceHtml(1, 1, 0, 1);
    if (showPriceHtmlHook) showPriceHtmlHook(page);
}
