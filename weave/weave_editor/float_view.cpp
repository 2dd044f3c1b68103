/*
 * Turns the float histogram into panels of bars with plain arithmetic, and a press back into a
 * limit. Counter row k is the shared key: floatPanelRow derives it from the grid position, and
 * limits, counts and titles are looked up with it. The drawing goes through the floatViewUi.draw
 * hook, so layouts can be computed without a window. Counts and lengths come from the last
 * computeFloatHistogram, which updateFloatHistogramView runs before drawing when marks or the
 * window need it.
 */
#include "weave_editor/float_view.h"

#include <algorithm>
#include <cstdio>

#include "fabric/fabric_state.h"
#include "simulation/view/view_state.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/weave_ops.h"

int floatViewMetric = 1;
FloatViewUi floatViewUi;
std::vector<FloatViewText> floatViewTexts;

namespace {
constexpr int kNoLimitFloatView = 255;

int sideOf(int k) { return k >= 32 ? 1 : 0; }
// Splits k into side, class and face: 37 is the weft, class 2, back. Gives 0 while the histogram
// is empty.
unsigned counter(int k, int length) {
    const size_t i = floatHistogramIndex(sideOf(k), (k % 32) / 2, k % 2, length);
    return i < floatHistogram.size() ? floatHistogram[i] : 0;
}
}  // namespace

int floatViewRows() { return std::max(1, floatClassCount[0]) + std::max(1, floatClassCount[1]); }

int floatPanelRow(int r, int half) {
    const int warp = std::max(1, floatClassCount[0]);
    // With 3 warp classes, grid row 4 is weft class 1, and its right half gives 1 + 2 + 32 = 35.
    return r < warp ? half + 2 * r : half + 2 * (r - warp) + 32;
}

std::string floatPanelTitle(int k) {
    const int side = sideOf(k);
    char cls[16] = "";
    if (floatClassCount[side] > 1) std::snprintf(cls, sizeof cls, "%d ", (k % 32) / 2 + 1);
    char text[256];
    std::snprintf(text, sizeof text, "%s %s %s", weaveMessage(side ? 49 : 48), cls, weaveMessage(k % 2 ? 197 : 196));
    return text;
}

FloatPanelLayout layoutFloatPanel(int k, int w, int h, int fontHeight, int (*textWidth)(const char *)) {
    FloatPanelLayout p;
    if (floatHistogram.empty() || k < 0 || k >= 64) return p;
    p.computed = true;
    const int side = sideOf(k);
    p.n = std::clamp(floatLengthMax[side][k % 32], 0, 256);
    p.peak = std::max(0, floatCountPeak[side][k % 32]);
    p.limit = floatLimits[k];
    for (int len = p.limit + 1; len <= p.n - 1 && len < 256; ++len) p.longFloats += counter(k, len);
    // Slot 0 holds threads without a change and floats of 256 or more, so it is added apart from
    // the loop over lengths.
    if (p.limit < 256) p.longFloats += counter(k, 0);
    const double density = side ? fabricProperties.weftDensity : fabricProperties.warpDensity;
    const double length =
        density > 0 ? (floatViewMetric ? p.limit * 100.0 / density : p.limit * 3.937007874 / density) : 0.0;
    char text[128];
    std::snprintf(text, sizeof text, ">%d = %.2f %s: %u", p.limit, length, floatViewMetric ? "mm" : "in",
                  p.longFloats);
    p.summary = text;
    p.summaryRed = p.longFloats > 0 && p.limit != kNoLimitFloatView;
    p.chartHeight = std::max(1, h - fontHeight);
    // A class without floats has no bar positions or a peak of 0: the panel
    // shows its title and summary only.
    if (p.n <= 0 || p.peak <= 0) return p;
    p.barWidth = w / p.n;
    const int bw = p.barWidth;
    p.labelInterval = bw > 20 ? 1 : bw > 10 ? 5 : bw > 5 ? 10 : 50;
    for (int i = 0; i < p.n; ++i) {
        FloatBar b;
        const bool last = i == p.n - 1;
        b.x = i * bw;
        b.width = bw;
        // Position i stands for length i + 1, except the last, which shows slot 0 under the label
        // "--".
        b.count = counter(k, last ? 0 : i + 1);
        // Multiplied in 64 bits, since count times height can exceed an int.
        b.height = int(std::min<long long>(p.chartHeight, (long long)b.count * p.chartHeight / p.peak));
        b.labelled = last || (i + 1) % p.labelInterval == 0;
        b.lengthText = last ? "--" : std::to_string(i + 1);
        const std::string count = std::to_string(b.count);
        b.countShown = b.labelled && b.count != 0 && (!textWidth || textWidth(count.c_str()) < bw);
        b.overLimit = i + 1 > p.limit;
        p.bars.push_back(b);
    }
    return p;
}

bool floatHistogramPressAt(int x, int y, int W, int H, int *row, int *limit) {
    if (W <= 0 || H <= 0 || x < 0 || y < 0 || x >= W || y >= H) return false;
    const int r = floatViewRows() * y / H;
    const int half = std::min(1, 2 * x / W);
    const int k = floatPanelRow(r, half);
    const int n = floatLengthMax[sideOf(k)][k % 32];
    // Undoes the bar layout within a half: with W 400, n 8 and x 260, the offset 60 gives 960 /
    // 400 = 2, so the limit is 3.
    const int v = int(2LL * (x - half * (W / 2)) * n / W) + 1;
    *row = k;
    *limit = v >= n ? kNoLimitFloatView : v;
    return true;
}

void drawFloatHistogramView() {
    if (floatViewUi.draw) floatViewUi.draw();
}

// Marks lie on the weave, so they force a recount and a wider redraw even with the float window
// closed; otherwise the count is made only for a mapped window.
void updateFloatHistogramView() {
    if (showFloatMarks) {
        computeFloatHistogram();
        if (simulationShown)
            redrawWeaveEditor();
        else
            redisplayAll();
    } else if (weaveOpsUi.windowMapped && weaveOpsUi.windowMapped(kFloatWindow)) {
        // The window shows the histogram of the weave as it is now.
        computeFloatHistogram();
    }
    drawFloatHistogramView();
}

WeaveOpExit floatHistogramViewOperation(Widget, int n) {
    if (n != 91) return weaveOperationRefusal(n);
    updateFloatHistogramView();
    return WeaveOpExit::R;
}
