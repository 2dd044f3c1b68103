// The float window's view: a grid of panels, one per float class and face,
// each a bar chart of the float histogram with the class's limit; a press on
// a bar sets the limit (the drawing is float_view_x.cpp's).
#pragma once

#include <string>
#include <vector>

// One bar position of a panel.
struct FloatBar {
    int x = 0, width = 0, height = 0;  // height from the chart's bottom
    unsigned count = 0;
    bool labelled = false;   // its length label is drawn
    std::string lengthText;  // "%d", or "--" for the last position
    bool countShown = false; // the count is drawn above the bar
    bool overLimit = false;  // labels in red
};
struct FloatPanelLayout {
    bool computed = false;   // false: the histogram was never computed, nothing drawn
    int n = 0, peak = 0, limit = 255;
    unsigned longFloats = 0;
    int barWidth = 0, chartHeight = 0, labelInterval = 0;
    std::string summary;     // ">%d = %.2f %s: %d"
    bool summaryRed = false;
    std::vector<FloatBar> bars;  // empty when n or peak is 0: title and summary only
};

// The metric unit mode (1) or inches (0) of the length in the summary.
extern int floatViewMetric;
// Counter row k: warp class h at 2h (face) and 2h + 1 (back), weft class h
// at 32 + 2h and 33 + 2h. textWidth may be null (counts then always fit).
FloatPanelLayout layoutFloatPanel(int k, int width, int height, int fontHeight, int (*textWidth)(const char *));
// "%s %s %s": side, class ("%d " or empty for a single class), face or back.
std::string floatPanelTitle(int k);
// The rows of the view: warp classes then weft classes.
int floatViewRows();
// The counter row of a panel at grid row r, half 0 (face) or 1 (back).
int floatPanelRow(int r, int half);
// A press at (x, y) in a view of W x H: the counter row and the limit it
// sets (255 beyond the last real length); false outside the view.
bool floatHistogramPressAt(int x, int y, int W, int H, int *row, int *limit);

// The window's drawing (null headless): draws every panel when the float
// window is shown.
struct FloatViewUi {
    void (*draw)() = nullptr;
};
extern FloatViewUi floatViewUi;
// The texts of the last drawing of the view, each at its x and baseline in
// the view's window.
struct FloatViewText {
    std::string text;
    int x = 0, baseline = 0;
};
extern std::vector<FloatViewText> floatViewTexts;
