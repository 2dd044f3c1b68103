/*
 * Turns a typed list of group sizes into a side's thread grouping, where a count before brackets
 * repeats their content. The parser walks the text from left to right and calls itself for bracket
 * content longer than one signed digit, so nested levels append to the same record and share the
 * running offset and thread sum. On the way it converts between a text position and a thread count
 * for one chosen side. A refused text leaves the single group 1 in the record. The outermost call
 * should set start, because nested calls build on the totals it resets.
 */
#include "simulation/render/spacing_text.h"

#include "simulation/render/thread_positions.h"

#include <cstdlib>

int spacingTextOffset = 0;
int spacingThreadSum = 0;
// With -1 no side from 0 to 3 matches, so the cursor link stays idle until a side is named.
int pendingSpacingSide = -1;
int spacingTextCursor = -1;
int pendingRulerCursor = -1;
int spacingErrorCount = 0;
// Negative means that no error is recorded yet. Nothing here sets it back, so a caller that wants
// a fresh first error has to.
int firstSpacingErrorPosition = -1;
int firstSpacingErrorSide = -1;
SpacingErrorServices spacingErrorServices;

namespace {

constexpr int kMaxGroups = kThreadLimit32;
constexpr int kMaxCountDigits = 7;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

ThreadPositionRecord &recordOf(int side) { return threadPositions[side & 3]; }

void singleGroupOfOne(int side) {
    ThreadPositionRecord &r = recordOf(side);
    r.pattern[0] = 1;
    r.patternCount = 1;
}

// Once the record is full, further groups are dropped without an error and the thread sum stays as
// it is.
void appendGroup(int side, int size) {
    ThreadPositionRecord &r = recordOf(side);
    if (r.patternCount >= kMaxGroups) return;
    // Mend: sizes are kept within -125..125 before they are stored in a byte,
    // and the thread sum adds the kept size; a raw signed byte would wrap a
    // count above 127 to a negative group and turn ends into gaps.
    if (size > 125) size = 125;
    if (size < -125) size = -125;
    r.pattern[size_t(r.patternCount++)] = int8_t(size);
    // A negative group adds its magnitude: 4 followed by -3 gives a sum of 7.
    spacingThreadSum += std::abs(size);
}

// Runs before and after a group is read, so the sum fits the text up to position. For "2 2 3" and
// thread 3 the sums seen are 0, 2, 2 and 4, and the text cursor becomes 3, the end of the second
// 2. After a match both cursors are set, so later calls change neither.
void cursorLink(int side, int position) {
    if (side != pendingSpacingSide) return;
    if (pendingRulerCursor == -1 && spacingTextCursor != -1 && spacingTextCursor - spacingTextOffset <= position)
        pendingRulerCursor = spacingThreadSum;
    if (spacingTextCursor == -1 && pendingRulerCursor != -1 && pendingRulerCursor <= spacingThreadSum)
        spacingTextCursor = position + spacingTextOffset;
}

}  // namespace

// The error is counted and stored before any service is used, so it can be read back even with no
// dialog set.
void spacingTextError(int side, int variant, int position) {
    if (side == 3) return;
    ++spacingErrorCount;
    if (firstSpacingErrorPosition < 0) {
        firstSpacingErrorPosition = position;
        firstSpacingErrorSide = side;
    }
    const SpacingErrorServices &s = spacingErrorServices;
    if (s.showError) {
        const int sideMessage = side == 0 ? 100 : side == 1 ? 249 : 347;
        std::string text;
        if (s.message) {
            text = s.message(variant ? 170 : 171);
            text += '\n';
            text += s.message(sideMessage);
        }
        s.showError(text.c_str());
    }
    if (s.setTextCursor && (side == 0 || side == 1)) s.setTextCursor(side, position);
}

int parseSpacingText(const std::string &text, int side, int start) {
    ThreadPositionRecord &r = recordOf(side);
    if (start) {
        r.patternCount = 0;
        spacingTextOffset = 0;
        spacingThreadSum = 0;
    }
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const int before = i;
        int sign = 1;
        if (text[size_t(i)] == '-') {
            sign = -1;
            ++i;
        }
        while (i < n && isBlank(text[size_t(i)])) ++i;
        // The sign may stand apart from its digits, and a second minus does not cancel the first:
        // --4 reads as -4.
        if (i < n && text[size_t(i)] == '-') {
            sign = -1;
            ++i;
        }
        cursorLink(side, i);
        if (i < n && text[size_t(i)] == '(') {
            // A group without a count: reported, and read on after it.
            spacingTextError(side, 0, i + spacingTextOffset);
            ++i;
            continue;
        }
        if (i < n && isDigit(text[size_t(i)])) {
            int count = 0, digits = 0;
            while (i < n && isDigit(text[size_t(i)])) {
                // Seven digits, at most 9999999, keep count within a 32-bit int. Leading zeros use
                // up digits too.
                if (++digits > kMaxCountDigits) {
                    spacingTextError(side, 0, i + spacingTextOffset);
                    r.patternCount = 0;
                    singleGroupOfOne(side);
                    return 0;
                }
                count = count * 10 + (text[size_t(i)] - '0');
                ++i;
            }
            int j = i;
            while (j < n && isBlank(text[size_t(j)])) ++j;
            if (j < n && text[size_t(j)] == '(') {
                const int open = j;
                // A repeat count must be at least 1, so 0(2) and -2(3) are refused at the bracket.
                if (sign * count < 1) {
                    spacingTextError(side, 0, open + spacingTextOffset);
                    r.patternCount = 0;
                    singleGroupOfOne(side);
                    return 0;
                }
                int depth = 1, close = open + 1;
                // Depth pairs nested brackets. Without a matching bracket close ends at n, and the
                // rest of the text is the inside.
                while (close < n && depth > 0) {
                    if (text[size_t(close)] == '(') ++depth;
                    if (text[size_t(close)] == ')') --depth;
                    if (depth > 0) ++close;
                }
                const std::string inside = text.substr(size_t(open + 1), size_t(close - open - 1));
                bool failed = inside.empty();
                const bool oneDigit = inside.size() == 1 && isDigit(inside[0]);
                const bool minusDigit = inside.size() == 2 && inside[0] == '-' && isDigit(inside[1]);
                if (oneDigit || minusDigit) {
                    const int d = oneDigit ? inside[0] - '0' : -(inside[1] - '0');
                    for (int k = 0; k < count && r.patternCount < kMaxGroups; ++k) appendGroup(side, d);
                } else if (!failed) {
                    const int saved = spacingTextOffset;
                    // The nested call counts from 0, so the offset moves to the first inner
                    // character: in 3(2 1) open is 1 and the offset grows by 2.
                    spacingTextOffset += open + 1;
                    // Once the list is full further repeats change nothing.
                    for (int k = 0; k < count && r.patternCount < kMaxGroups; ++k) {
                        const int groups = r.patternCount;
                        if (!parseSpacingText(inside, side, 0)) {
                            failed = true;
                            break;
                        }
                        // An inside that adds no group adds none on any repeat.
                        if (r.patternCount == groups) break;
                    }
                    // Restored after a failure too, since the report below counts from this
                    // level's own start.
                    spacingTextOffset = saved;
                }
                // After a failure inside, the group's end is reported too:
                // the error and the text cursor end at the group's end.
                if (failed) {
                    spacingTextError(side, 0, close + spacingTextOffset);
                    r.patternCount = 0;
                    singleGroupOfOne(side);
                    return 0;
                }
                i = close < n ? close + 1 : n;
            } else {
                appendGroup(side, sign * count);
            }
        }
        cursorLink(side, i);
        while (i < n && (text[size_t(i)] == ')' || isBlank(text[size_t(i)]))) ++i;
        if (r.patternCount > kMaxGroups) {
            spacingTextError(side, 0, i + spacingTextOffset);
            r.patternCount = 0;
            singleGroupOfOne(side);
            return 0;
        }
        if (i == before) ++i;  // a character that starts nothing
    }
    return 1;
}
