// The weave info window's text and end-profile chart, the end profile
// behind them, the operations that act on it (gather the raised cells, scroll
// to the first long float or to a cell) and the repair of an almost regular
// weave. Entered by number through weaveInfoOperation (weave_op_calls.h).
#pragma once

#include <string>
#include <vector>

// 1: each end's raised cells; 0: the length of each end's path (2 x picks
// plus its changes between raised and lowered, counted cyclically).
extern std::vector<int> endProfile;
void computeEndProfile(int mode);
// The info text as updateWeaveInfoText builds it.
std::string weaveInfoText();
// Height in pixels of the chart's column x in a chart of the given height.
int endProfileBarHeight(int x, int height);
// The end the chart's column x shows.
int endProfileColumnEnd(int x);
// The chart's width for the current weave: 10 pixels per end below 100
// ends, else one.
int endProfileChartWidth();

// What these operations show; each may stay null (headless). Tests read
// the last texts.
struct WeaveInfoUi {
    void (*setInfoLabel)(const char *text) = nullptr;   // widget slot 144
    void (*drawChart)() = nullptr;                       // widget slot 143
    void (*showError)(const char *text) = nullptr;       // widget slot 45
    void (*showInformation)(const char *text) = nullptr; // widget slot 47
    void (*setScrollValues)(int x, int y) = nullptr;     // the editor's scroll bars
    void (*raiseEditor)() = nullptr;                     // the weave editor's window
};
extern WeaveInfoUi weaveInfoUi;
extern std::string lastWeaveInfoLabel, lastWeaveInfoError, lastWeaveInformation;

// Operation 75: the first pick of the converted weave that repeats the next
// one over three bytes in a row is shown in the editor and named in the
// error box.
void checkConvertedWeave();
// Scrolls the weave editor to column x and row y.
void setWeaveScrollValues(int x, int y);
