/*
 * Turns a text of numbers and repeat groups into a flat array. With top set, parseRangeList first
 * scans the whole text for foreign characters and unbalanced parentheses; then RangeParser::span
 * walks it, appending numbers and calling itself once per repeat of a group. Nested calls share
 * one parser object, so count runs on across levels and the numbers land in reading order.
 */
#include "colour/range_list.h"

#include <cctype>
#include <cstring>

#include "weave_editor/shell_services.h"

void (*rangeListError)(int messageNumber) = nullptr;

namespace {

struct RangeParser {
    int *out;
    int capacity;
    int lo, hi;
    bool negatives, commas;
    int count = 0;

    bool blank(char c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || (commas && c == ','); }

    // The index of the ')' matching the '(' at open, or -1.
    static int matching(const char *s, int open, int end) {
        int depth = 0;
        for (int i = open; i < end; ++i) {
            if (s[i] == '(') ++depth;
            if (s[i] == ')' && --depth == 0) return i;
        }
        return -1;
    }

    // Parses s[i] up to but not including end. False abandons the whole parse, though numbers
    // already stored stay in out.
    bool span(const char *s, int i, int end) {
        while (i < end) {
            if (blank(s[i]) || s[i] == ')') {
                ++i;
                continue;
            }
            bool negative = false;
            if (s[i] == '-' && negatives) {
                negative = true;
                ++i;
            }
            int digits = 0;
            long value = 0;
            while (i < end && std::isdigit(static_cast<unsigned char>(s[i]))) {
                // Five digits at most keep value at 99999 or below, so neither the sum nor the
                // cast to int can overflow.
                if (++digits > 5) {
                    beep();
                    return false;
                }
                value = value * 10 + (s[i] - '0');
                ++i;
            }
            // Stops on a lone minus, a '(' without a count, or a character that is no digit.
            if (digits == 0) return false;
            int j = i;
            while (j < end && blank(s[j])) ++j;
            if (j < end && s[j] == '(') {
                if (value < 1 || negative) {
                    beep();
                    return false;
                }
                const int close = matching(s, j, end);
                if (close < 0) return false;
                // The group's text is parsed afresh for each repeat: "2(1 3)" appends 1 3, then 1
                // 3 again. A pass that adds nothing is refused at once, so "99999()" does not
                // spin.
                for (long r = 0; r < value; ++r) {
                    const int before = count;
                    if (!span(s, j + 1, close) || count == before) {
                        beep();
                        return false;
                    }
                }
                i = close + 1;
                continue;
            }
            // The limits apply before the sign: with lo 1 and hi 40, "-5" is tested as 5 and
            // stored as -5.
            if (value < lo || value > hi) return false;
            if (count >= capacity) {
                beep();
                return false;
            }
            out[count++] = negative ? int(-value) : int(value);
        }
        return true;
    }
};

}  // namespace

int parseRangeList(const char *text, int *out, int capacity, int lo, int hi, int allowNegative,
                   int commasAsBlanks, int top) {
    if (!text || !out || capacity <= 0) return 0;
    const int end = int(std::strlen(text));
    RangeParser p{out, capacity, lo, hi, allowNegative != 0, commasAsBlanks != 0};
    if (top) {
        if (end == 0) return 0;
        int depth = 0;
        for (int i = 0; i < end; ++i) {
            const char c = text[i];
            if (c == '(') ++depth;
            else if (c == ')') --depth;
            else if (!(std::isdigit(static_cast<unsigned char>(c)) || p.blank(c) || (c == '-' && p.negatives)))
                return 0;
            // Stopping at -1 keeps ")(" from balancing out to zero.
            if (depth < 0) break;
        }
        if (depth != 0) {
            if (rangeListError) rangeListError(170);
            return 0;
        }
    }
    if (!p.span(text, 0, end)) return 0;
    if (p.count >= capacity) {
        beep();
        return 0;
    }
    return p.count;
}
