/*
 * Orders a palette array in place by a chosen key, and searches one for a text in names and codes.
 * Both work only on the array passed in; sorting moves whole entries, so an index held by the
 * caller may afterwards mean another colour.
 */
#include "colour/palette_actions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

bool hasText(const char *s) { return s && *s; }

// Ascending texts, empty or missing ones last.
bool textBefore(const char *x, const char *y) {
    if (!hasText(x)) return false;
    if (!hasText(y)) return true;
    return std::string_view(x) < std::string_view(y);
}

long measuredKey(const ColorEntry &e, int key) {
    switch (key) {
    case 2: return e.L;
    case 3: return e.a;
    case 4: return e.b;
    // Squared chroma sorts like chroma itself and needs no root: a 3000 and b 4000 give 25000000.
    case 5: return long(e.a) * e.a + long(e.b) * e.b;
    // The angle is in thousandths of a radian, from -3141 to 3141; a 0 with b 5000 gives 1570.
    case 6: return long(std::trunc(1000.0 * std::atan2(double(e.b), double(e.a))));
    default: return e.printError;
    }
}

std::string lower(const char *s) {
    std::string t(s ? s : "");
    for (char &c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

bool entryMatches(const ColorEntry &e, const std::string &text) {
    if (hasText(e.code) && lower(e.code).find(text) != std::string::npos) return true;
    return hasText(e.name) && lower(e.name).find(text) != std::string::npos;
}

}  // namespace

void sortPaletteColors(ColorEntry *entries, int count, int key) {
    if (!entries || count < 2 || key < 0 || key > 7) return;
    auto before = [key](const ColorEntry &x, const ColorEntry &y) {
        if (key == 0) return textBefore(x.name, y.name);
        if (key == 1) return textBefore(x.code, y.code);
        const bool mx = isMeasured(x), my = isMeasured(y);
        if (mx != my) return mx;
        if (!mx) return false;
        return measuredKey(x, key) > measuredKey(y, key);
    };
    // Stability keeps entries with equal keys in their previous order, so sorting by one key and
    // then another nests the two.
    std::stable_sort(entries, entries + count, before);
}

int findPaletteColor(const ColorEntry *entries, int count, const char *text, int current, bool forward) {
    if (!entries || count <= 0 || !hasText(text)) return -1;
    const std::string wanted = lower(text);
    int start;
    if (current < 0 || current >= count)
        start = forward ? 0 : count - 1;
    else
        start = forward ? (current + 1) % count : (current + count - 1) % count;
    // From the start to the end in the search direction, then the rest from
    // the other end: one full turn.
    for (int k = 0; k < count; ++k) {
        // Backward from 1 among 5 entries visits 1, 0, 4, 3, 2. A valid current entry is tested
        // last, so it is found again when it is the sole match.
        const int i = forward ? (start + k) % count : (start - k + count) % count;
        if (entryMatches(entries[i], wanted)) return i;
    }
    return -1;
}
