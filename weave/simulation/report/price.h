// The fabric price: the yarn consumption and the cost values of the fabric
// (its "PRICE" section) turned into costs per finished length, the prices of
// the raw and finished fabric and of a piece, and the price page.
#pragma once

#include <string>

struct FabricPriceResults {
    double warpCost = 0, weftCost = 0, warpWeight = 0, weftWeight = 0, yarnCost = 0, fabricWeight = 0;
    double yarn = 0, warping = 0, sizing = 0, weaving = 0, rawDarning = 0, pieceDyeing = 0, finishing = 0,
           transport = 0;
    double rawCost = 0, rawCostWithMargin = 0, finishedCost = 0, percentSum = 0;
    double rawPrice = 0, finishedPrice = 0, piecePrice = 0;
};
extern FabricPriceResults fabricPriceResults;

// The start values of the cost values (a fabric without a price section).
void resetPriceValues();
// Shows and reads the price fields of the consumption window (null without widgets).
extern void (*showPriceFields)();
extern void (*readPriceFields)();
void computeFabricPrice();
// The fabric measures: the consumption figures (net of a cut pile when the
// fabric simulates one) and the price from them.
void computeFabricMeasures();
// The same, then shown in the price fields and the main window's title.
void showFabricMeasures();
// The finished fabric's price per metre from freshly computed measures.
double fabricPricePerMetre();
// The price page; documentFlag wraps it in a document, detailsFlag writes the
// cost and yarn tables, titleFlag a heading, separatorFlag spacer cells.
const std::string &buildPriceHtml(int documentFlag, int detailsFlag, int titleFlag, int separatorFlag);
// The page as the consumption window shows it (set by the window).
extern void (*showPriceHtmlHook)(const std::string &page);
void showPriceHtml();
