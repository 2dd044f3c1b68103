/*
 * Repairs nearly periodic weaves, measures every end for the info text and the chart, and moves
 * the editor's view to a cell in question. The measurements share endProfile: computeEndProfile
 * fills it, weaveInfoText extends it with repeats of the weave, and endProfileBarHeight scales it
 * by profileMode, so a height only means something after a profile of that same mode. Display goes
 * through the hooks of weaveInfoUi and weaveOpsUi, which are tested for null before use, so texts
 * and cell changes also come about without a window.
 */
#include "weave_editor/weave_info_ops.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "jacquard/conversion.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

std::vector<int> endProfile;
WeaveInfoUi weaveInfoUi;
std::string lastWeaveInfoLabel, lastWeaveInfoError, lastWeaveInformation;

namespace {

WeaveDraftState &S() { return weaveState; }
bool mapped(int window) { return weaveOpsUi.windowMapped && weaveOpsUi.windowMapped(window); }

// The widest chart the display may show (the screen's width).
int screenWidth() {
    // Without the screenSize hook the width stays 0, and the profile then holds the ends alone,
    // with no room for repeats.
    int w = 0, h = 0;
    if (weaveOpsUi.screenSize) weaveOpsUi.screenSize(&w, &h);
    return std::max(0, w);
}

void showError(const std::string &text) {
    // Recorded before the hook is tried, so the text can be read even when nothing displays it.
    lastWeaveInfoError = text;
    if (weaveInfoUi.showError) weaveInfoUi.showError(text.c_str());
}
void showInformation(const std::string &text) {
    lastWeaveInformation = text;
    if (weaveInfoUi.showInformation) weaveInfoUi.showInformation(text.c_str());
}

// ---- repair of an almost regular weave ---------------------------------------------------
constexpr int kRegularLimit = 200;

// Cell (a, b) along the repair's direction: along the picks a is the end and
// b the pick; along the ends a is the pick and b the end.
struct Cells {
    BitMatrix *m;
    bool alongEnds;
    int get(int a, int b) const { return alongEnds ? getMatrixBit(m, b, a) : getMatrixBit(m, a, b); }
    void put(int a, int b, int v) const {
        if (alongEnds)
            setMatrixBit(m, b, a, v);
        else
            setMatrixBit(m, a, b, v);
    }
};

// Cells that differ from the cell s further along the direction.
long long breakingCells(const Cells &c, int lines, int length, int s) {
    // The comparison is cyclic, so a line that repeats exactly every s cells adds 0, while a
    // single wrong cell normally adds 2: once against the cell s before it and once against the
    // cell s after it.
    long long d = 0;
    for (int a = 0; a < lines; ++a)
        for (int b = 0; b < length; ++b) d += c.get(a, b) != c.get(a, (b + s) % length);
    return d;
}

}  // namespace

// Finds the direction and step (1 to 4) at which the weave comes closest to repeating, then
// settles each break by a majority vote along its line. Weaves over the size limit, or with too
// many faults, are refused before anything is changed.
void regulariseWeave() {
    WeaveDraftState &st = S();
    const int ends = st.ends, picks = st.picks;
    char text[512];
    if (ends > kRegularLimit || picks > kRegularLimit) {
        beep();
        std::snprintf(text, sizeof text, "%s %dx%d", weaveMessage(395), kRegularLimit, kRegularLimit);
        showError(text);
        return;
    }
    long long best = LLONG_MAX;
    int bestStep = 5;
    bool alongEnds = false;
    for (int pass = 0; pass < 2; ++pass) {
        const Cells c{&st.weave, pass == 1};
        const int lines = pass ? picks : ends, length = pass ? ends : picks;
        for (int s = 4; s >= 1; --s) {
            const long long d = breakingCells(c, lines, length, s);
            // Steps run downwards and a tie goes to the smaller one, which gives each vote more
            // cells. A plain weave with one wrong cell scores 2 at both 4 and 2, and 2 is taken.
            // At equal score and step the direction along the ends wins.
            if (d < best || (d == best && s <= bestStep)) {
                best = d;
                bestStep = s;
                alongEnds = pass == 1;
            }
        }
    }
    // Two breaks make one fault, so a score of 2 counts as one wrong cell.
    const long long m = best / 2;
    if (m == 0) {
        showInformation(weaveMessage(401));
        return;
    }
    // From a twentieth of the cells upwards the weave does not count as almost regular: 40 x 40
    // cells allow at most 79 faults.
    if (m >= (long long)picks * ends / 20) {
        showError(weaveMessage(396));
        return;
    }
    // The snapshot has to come before the first change, so that undo returns the weave as it was.
    saveUndoSnapshot();
    clearThreadingRange(0, ends);
    const Cells c{&st.weave, alongEnds};
    const int lines = alongEnds ? picks : ends, length = alongEnds ? ends : picks;
    const int s = bestStep;
    long long unresolved = 0;
    for (int a = 0; a < lines; ++a)
        for (int b = 0; b < length; ++b) {
            const int next = (b + s) % length;
            const int v = c.get(a, b);
            if (v == c.get(a, next)) continue;
            int f = 0;
            for (int q = b % s; q < length; q += s) f += c.get(a, q) == v ? 1 : -1;
            if (f > 0)
                c.put(a, next, v);
            else if (f < 0)
                c.put(a, b, !v);
            else
                ++unresolved;
        }
    // A tied line such as 1 1 0 0 at step 1 is met at both of its changes, so unresolved grows by
    // 2 for one fault left standing.
    std::snprintf(text, sizeof text, "%s:\n%lld %s\n%lld %s", weaveMessage(397), m, weaveMessage(398),
                  m - unresolved / 2, weaveMessage(399));
    showInformation(text);
}

// ---- end profile, info text and chart ----------------------------------------------------------
void computeEndProfile(int mode) {
    const WeaveDraftState &st = S();
    const int ends = st.ends, picks = st.picks;
    endProfile.clear();
    try {
        // The room beyond the ends is as wide as the screen, for weaveInfoText to fill with
        // repeats. If the allocation fails the profile stays empty, which callers detect by its
        // size.
        endProfile.assign(size_t(std::max(0, ends)) + size_t(screenWidth()), 0);
    } catch (const std::bad_alloc &) {
        return;
    }
    const BitMatrix &w = st.weave;
    if (!w.bits) return;
    if (mode == 1) {
        for (int p = 0; p < picks; ++p) {
            const uint8_t *row = w.row(p);
            for (int e = 0; e < ends; ++e) endProfile[size_t(e)] += getRowBit(row, e);
        }
        return;
    }
    for (int p = 0; p + 1 < picks; ++p) {
        const uint8_t *a = w.row(p), *b = w.row(p + 1);
        for (int e = 0; e < ends; ++e) endProfile[size_t(e)] += getRowBit(a, e) != getRowBit(b, e);
    }
    // The last pick is compared with the first because the weave repeats. A plain weave of 4 picks
    // has 3 + 1 changes, plus 2 x 4, giving 12: the maximum of 3 x picks that endProfileBarHeight
    // scales by.
    const uint8_t *first = w.row(0), *last = w.row(picks - 1);
    for (int e = 0; e < ends; ++e) endProfile[size_t(e)] += (getRowBit(first, e) != getRowBit(last, e)) + 2 * picks;
}

std::string weaveInfoText() {
    const WeaveDraftState &st = S();
    const int ends = st.ends, picks = st.picks;
    computeEndProfile(profileMode);
    if (endProfile.size() < size_t(std::max(0, ends)) || ends < 1 || picks < 1) return {};
    // Going forwards, each entry copies one that is already filled, so the weave repeats as often
    // as the room allows.
    for (size_t i = size_t(ends); i < endProfile.size(); ++i) endProfile[i] = endProfile[i - size_t(ends)];
    double figure = 0;
    if (profileMode == 1) {
        double sum = 0;
        for (int e = 0; e < ends; ++e) sum += endProfile[size_t(e)];
        figure = sum * 100.0 / (double(ends) * picks);
    } else {
        // The figure is how much longer the longest path is than the shortest, in percent: 12
        // against 10 gives 20. Only the real ends are searched.
        const auto [lo, hi] = std::minmax_element(endProfile.begin(), endProfile.begin() + ends);
        figure = *lo > 0 ? double(*hi) * 100.0 / *lo - 100.0 : 0;
    }
    const unsigned rowFactor = rowInterlacingFactor(&st.weave), columnFactor = columnInterlacingFactor(&st.weave);
    // A thread that never interlaces floats over its whole length: the float
    // measures report that as 65533 ("none"), the text shows the length.
    const int rowFloat = int(std::min<unsigned>(longestRowFloat(&st.weave), unsigned(std::max(1, st.weave.width))));
    const int columnFloat =
        int(std::min<unsigned>(longestColumnFloat(&st.weave), unsigned(std::max(1, st.weave.height))));
    char text[2048];
    std::snprintf(text, sizeof text, "%s: %s.%s.%s\n%s %s:%d %s:%d\nK %s: %.2f %s: %.2f %s: %.2f\n%s: %.2f%%",
                  weaveMessage(194), st.day, st.month, st.year, weaveMessage(561), weaveMessage(48),
                  rowFloat, weaveMessage(49), columnFloat,
                  weaveMessage(48), rowFactor / 100.0, weaveMessage(49), columnFactor / 100.0, weaveMessage(402),
                  (rowFactor + columnFactor) / 200.0, weaveMessage(profileMode == 1 ? 169 : 330), figure);
    std::string out = text;
    if (profileMode == 1 && figure > 50.0) {
        std::snprintf(text, sizeof text, "\n%s ", weaveMessage(953));
        out += text;
    } else if (profileMode != 1 && figure > 40.0) {
        std::snprintf(text, sizeof text, "\n%s %s! ", weaveMessage(39), weaveMessage(329));
        out += text;
    }
    return out;
}

void updateWeaveInfoText() {
    const std::string text = weaveInfoText();
    // An unchanged text leaves the label alone, but the profile has been computed anew all the
    // same.
    if (text == lastWeaveInfoLabel) return;
    lastWeaveInfoLabel = text;
    if (weaveInfoUi.setInfoLabel) weaveInfoUi.setInfoLabel(text.c_str());
}

int endProfileChartWidth() { return S().ends < 100 ? S().ends * 10 : S().ends; }
int endProfileColumnEnd(int x) { return S().ends < 100 ? x / 10 : x; }
int endProfileBarHeight(int x, int height) {
    // The full height stands for the largest possible value: every pick raised, or a change at
    // every pick. In path mode with 4 picks, a path of 8 in a chart 60 high gives 60 x 8 / 12 =
    // 40.
    const int scale = profileMode == 1 ? S().picks : 3 * S().picks;
    const int i = endProfileColumnEnd(x);
    if (scale <= 0 || i < 0 || size_t(i) >= endProfile.size()) return 0;
    return int((long long)height * endProfile[size_t(i)] / scale);
}

void drawEndProfileChart() {
    if (!mapped(kWeaveInfoWindow)) return;
    if (weaveInfoUi.drawChart) weaveInfoUi.drawChart();
}

void gatherRaisedCells() {
    WeaveDraftState &st = S();
    saveUndoSnapshot();
    // Mode 1 is asked for whatever profileMode says, and all counts are taken before a cell is
    // written. An end 0 1 0 1 counts 2 and becomes 1 1 0 0. The profile afterwards holds counts,
    // not paths.
    computeEndProfile(1);
    if (endProfile.size() < size_t(st.ends)) return;
    for (int e = 0; e < st.ends; ++e)
        for (int p = 0; p < st.picks; ++p) setMatrixBit(&st.weave, e, p, p < endProfile[size_t(e)] ? 1 : 0);
}

void setWeaveScrollValues(int x, int y) {
    if (weaveInfoUi.setScrollValues) weaveInfoUi.setScrollValues(x, y);
    if (mapped(kEditorMappedFlag)) redrawWeaveEditor();
}

void checkConvertedWeave() {
    const BitMatrix &m = S().weave;
    // The converted picks that the weave still holds (a weave read since
    // may be shorter).
    const int n = std::min({conversionPicks, S().picks, m.height});
    if (n <= 0 || !m.bits) return;
    // The bytes that hold the ends: the row's capacity beyond them is blank
    // in every pick.
    const int bytes = std::min(m.bytesPerRow, (m.width + 7) / 8);
    for (int k = 0; k < n; ++k) {
        const uint8_t *a = m.bits + size_t(k) * size_t(m.bytesPerRow);
        const uint8_t *b = m.bits + size_t((k + 1) % n) * size_t(m.bytesPerRow);
        for (int i = 0, run = 0; i < bytes; ++i) {
            // Three equal bytes in succession mean 24 ends alike in both picks; any differing byte
            // starts the count again. Weaves under 17 ends fill fewer than three bytes and are
            // never reported.
            run = a[i] == b[i] ? run + 1 : 0;
            if (run < 3) continue;
            if (weaveInfoUi.raiseEditor) weaveInfoUi.raiseEditor();
            // Leaves some context before the place: for i = 5 and k = 20 the view starts at column
            // 30 and row 11. The message counts picks from 1.
            setWeaveScrollValues(std::max(0, 8 * (i + 1) - 18), std::max(0, k + 1 - 10));
            char text[300];
            std::snprintf(text, sizeof text, "%s %d", weaveMessage(535), k + 1);
            showError(text);
            return;
        }
    }
}

WeaveOpExit weaveInfoOperation(Widget, int n) {
    WeaveDraftState &st = S();
    switch (n) {
    case 37:
        if (!showFloatMarks || !longFloatsFound || !mapped(kEditorMappedFlag)) return WeaveOpExit::B;
        setWeaveScrollValues(std::max(0, firstLongFloat[0] - 5), std::max(0, firstLongFloat[1] - 5));
        return WeaveOpExit::R;
    case 110:
        if (st.ends < 1 || st.picks < 1) return WeaveOpExit::R;
        // The double remainder brings any entry into the weave, negative ones too: -3 with 8 ends
        // gives 5.
        setWeaveScrollValues(((weaveOpFields[101] % st.ends) + st.ends) % st.ends,
                             ((weaveOpFields[102] % st.picks) + st.picks) % st.picks);
        return WeaveOpExit::R;
    case 75:
        checkConvertedWeave();
        return WeaveOpExit::T;
    default: return weaveOperationRefusal(n);
    }
}
