/*
 * Converts between a bit matrix and lines of comma-separated cell numbers. The same switch picks
 * the weave or the lifting plan for writing and for reading, and both go through the effective
 * direction, so a text must be read under the settings it was written with. Reading scans the text
 * twice: the first scan checks it and finds the new size, the second sets the cells. After that
 * the change is carried on to the rest of the draft.
 */
#include "weave_editor/numeric_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fabric/fabric_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

int numericShowsWeave = 1;
int numericDirection = 3;
std::string numericWeaveText;
NumericTextUi numericTextUi;

namespace {

constexpr int kMostLines = 65533, kLargestNumber = 65533;

BitMatrix *shownMatrix() { return numericShowsWeave ? &weaveState.weave : &weaveState.liftingPlan; }
int shownWidth() { return numericShowsWeave ? weaveState.ends : weaveState.shafts; }

void setText(const std::string &text) {
    numericWeaveText = text;
    if (numericTextUi.setText) numericTextUi.setText(text.c_str());
}
// Without a getText hook the last text stored by setText is read back, so writing and reading also
// work with no window.
std::string currentText() { return numericTextUi.getText ? numericTextUi.getText() : numericWeaveText; }

}  // namespace

int nextNumericDirection(int direction) { return ((direction + 1) % 8 + 8) % 8; }
std::string numericDirectionIcon(int direction) { return "dirArrow" + std::to_string(std::clamp(direction, 0, 7) + 1); }
int numericSideMessage(int direction) { return direction >= 4 ? 48 : 49; }

int effectiveNumericDirection() {
    const int d = numericDirection;
    if (d < 0 || d > 7 || numericShowsWeave || weaveState.liftPlanInStoredOrder) return d;
    // Flipping the lowest bit swaps 0 with 1, 2 with 3, 4 with 5 and 6 with 7. In each pair only
    // the order of the shafts is reversed, within the line for 0..3 and from line to line for
    // 4..7; the pick order stays.
    return d ^ 1;
}

std::string numericTextOf(const BitMatrix *m, int W, int H, int direction) {
    std::string text;
    if (!m || !m->bits || direction < 0 || direction > 7 || long(W) * long(H) >= kNumericCellLimit) return text;
    const bool rows = direction <= 3;
    const int lines = rows ? H : W, cells = rows ? W : H;
    char number[16];
    for (int l = 0; l < lines; ++l) {
        // The thread of line l and whether its cells are listed descending.
        int thread = 0;
        bool descending = false;
        switch (direction) {
        case 0: thread = H - 1 - l, descending = true; break;
        case 1: thread = H - 1 - l; break;
        case 2: thread = l, descending = true; break;
        case 3: thread = l; break;
        case 4: thread = l; break;
        case 5: thread = W - 1 - l; break;
        case 6: thread = W - 1 - l, descending = true; break;
        case 7: thread = l, descending = true; break;
        }
        const size_t lineStart = text.size();
        for (int k = 0; k < cells; ++k) {
            const int c = descending ? cells - 1 - k : k;
            const int set = rows ? getMatrixBit(m, c, thread) : getMatrixBit(m, thread, c);
            if (!set) continue;
            const int n = std::snprintf(number, sizeof number, "%d,", c + 1);
            text.append(number, size_t(n));
        }
        // The last comma becomes the line end, while a thread with no set cell still gets an empty
        // line, so line numbers keep matching threads. In direction 3, picks with cells {1, 3}, {}
        // and {2} give "1,3", an empty line and "2".
        if (text.size() > lineStart)
            text.back() = '\n';
        else
            text += '\n';
    }
    // The reader counts one line more than there are newlines, so a final newline would add a
    // thread.
    if (!text.empty()) text.pop_back();
    return text;
}

void writeNumericWeaveText() {
    BitMatrix *m = shownMatrix();
    const int d = effectiveNumericDirection();
    // The matrix as the editor sees it: the thread counts of the draft.
    setText(numericTextOf(m, std::min(shownWidth(), m->width), std::min(weaveState.picks, m->height), d));
    if (numericTextUi.drawGutter) numericTextUi.drawGutter(-1);
}

int readNumericWeaveText() {
    WeaveDraftState &st = weaveState;
    const bool weave = numericShowsWeave != 0;
    BitMatrix *m = shownMatrix();
    const int d = effectiveNumericDirection();
    if (long(shownWidth()) * long(st.picks) > kNumericCellLimit) return 0;
    saveUndoSnapshot();
    const std::string text = currentText();
    // First pass: lines and the largest number; any number outside
    // 1..65533 refuses the text.
    int lineCount = 1, largest = 1;
    // A value of -1 means that no number is pending. Any character but a digit ends a number, so
    // repeated commas and spaces are harmless.
    long value = -1;
    const auto endNumber = [&]() {
        if (value < 0) return true;
        if (value < 1 || value > kLargestNumber) return false;
        largest = std::max(largest, int(value));
        value = -1;
        return true;
    };
    for (const char ch : text) {
        if (ch >= '0' && ch <= '9') {
            // The cap keeps a long run of digits from overflowing and is still far above the
            // largest number allowed, so such a number is refused.
            value = value < 0 ? ch - '0' : std::min<long>(value * 10 + (ch - '0'), 1000000);
            continue;
        }
        if (!endNumber()) return 0;
        if (ch == '\n' && ++lineCount > kMostLines) return 0;
    }
    if (!endNumber()) return 0;
    if (long(lineCount) * long(largest) > kNumericCellLimit) return 0;
    const int L = lineCount, N = largest;
    const bool rows = d <= 3;
    // The size across the lines comes from the largest number present, not from the old size: if
    // the highest set end in a text by picks is 6, an 8-end weave becomes 6 ends wide.
    const int newWidth = rows ? N : L, newPicks = rows ? L : N;
    const int width = weave ? st.ends : st.shafts;
    const bool resized = newWidth != width || newPicks != st.picks;
    if (resized) {
        // The other matrix keeps its width and follows the new pick count.
        BitMatrix *other = weave ? &st.liftingPlan : &st.weave;
        const int otherWidth = weave ? st.shafts : st.ends;
        // The counts in the draft state are changed only after this allocation succeeds, so a
        // failure leaves them as they were.
        if (!allocMatrix(m, newWidth, newPicks)) return 0;
        if (!weave || st.shafts < kMaxShafts) resizeMatrix(other, otherWidth, newPicks);
        if (weave)
            st.ends = newWidth;
        else
            st.shafts = newWidth;
        st.picks = newPicks;
    }
    if (weave && !rows) {
        // Ends given one by one: the threading holds only when every end
        // has a shaft of its own.
        bool keep = st.ends <= 100 && st.ends == st.shafts;
        std::vector<bool> used(size_t(std::max(st.shafts, 1)), false);
        for (int e = 0; e < st.ends && keep; ++e) {
            const int s = st.threading[size_t(e)];
            if (s < 0 || s >= st.shafts || used[size_t(s)])
                keep = false;
            else
                used[size_t(s)] = true;
        }
        if (!keep) clearThreadingRange(0, st.ends);
    }
    // The text lists every cell: the rows are cleared whole, those of hidden
    // threads too (clearMatrixRect would keep their old cells).
    for (int y = 0; y < m->height; ++y) std::fill_n(m->row(y), m->bytesPerRow, uint8_t(0));
    // Second pass: the cells.
    int line = 0;
    value = -1;
    // Directions that differ only in listing order share a case, since the order of numbers within
    // a line does not matter when setting bits. In direction 5 with width 8, number 3 on the first
    // line sets end index 7 at pick index 2.
    const auto setCell = [&]() {
        if (value < 1) return;
        const int v = int(value) - 1;
        switch (d) {
        case 0:
        case 1: setMatrixBit(m, v, st.picks - 1 - line, 1); break;
        case 2:
        case 3: setMatrixBit(m, v, line, 1); break;
        case 4:
        case 7: setMatrixBit(m, line, v, 1); break;
        default: setMatrixBit(m, m->width - 1 - line, v, 1); break;
        }
        value = -1;
    };
    for (const char ch : text) {
        if (ch >= '0' && ch <= '9') {
            // No cap is needed here, because the first pass has already refused every number above
            // 65533.
            value = value < 0 ? ch - '0' : value * 10 + (ch - '0');
            continue;
        }
        setCell();
        if (ch == '\n') ++line;
    }
    // The last number has no separator after it and would otherwise be lost.
    setCell();
    if (resized) {
        weaveChanged(1);
        updateWindowTitle(nullptr, 1);
    }
    if (weave)
        propagateToShaftMates(0, 0, st.ends, st.picks);
    else
        applyDraftToWeave();
    weaveChanged(0);
    return 1;
}

// Operation 96 returns the same exit whether the text was read or refused, so callers cannot tell
// the two apart from it.
WeaveOpExit numericWeaveOperation(Widget, int n) {
    if (n == 95) {
        writeNumericWeaveText();
        return WeaveOpExit::T;
    }
    if (n == 96) {
        readNumericWeaveText();
        return WeaveOpExit::T;
    }
    return weaveOperationRefusal(n);
}
