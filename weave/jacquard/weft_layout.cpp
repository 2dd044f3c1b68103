/*
 * Turns a typed layout text into a repeating order of wefts, where 0 is the ground, and applies
 * that order to designs and weaves. Parsing fills weftLayout and weftLayoutLength; the later steps
 * read these globals, so parsing has to come first. One path builds the table of design rows for
 * the picks, another splits a weave into one weave per weft, and a third interleaves the weaves of
 * a colour into a composed one. A separate part keeps the lists that map positions across the
 * width to weave columns, one list per weave width.
 */
#include "jacquard/weft_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_repeat.h"

uint8_t weftLayout[kMaxLayoutPicks];
int weftLayoutLength = 1;
int pickCount = 0;
int weftPickCounts[17];
int requestedGroundPicks = 1;
uint8_t pickLetters[kComposedSize];
int columnListOverflows = 0;

WeaveEntry &composedWeave() {
    static WeaveEntry *entry = new WeaveEntry;
    return *entry;
}

namespace {

bool multiWeftType() {
    const int t = conversionSettings.conversionType;
    return t == 7 || t == 8;
}
bool designLoaded() { return !designImage.pixels.empty() && designImage.width > 0 && designImage.height > 0; }
int weftSystems() { return std::clamp(conversionSettings.extraWeftWishSystems, 1, 16); }


// The ground picks come first and then each extra weft once: g = 2 with 4 systems gives 0 0 1 2 3.
void defaultLayout(int g, int systems) {
    if (g < 1) g = 1;  // a layout needs its ground pick
    weftLayoutLength = systems + g - 1;
    for (int i = 0; i < weftLayoutLength; ++i) weftLayout[i] = uint8_t(std::max(0, i - g + 1));
}

// The pattern tool's decoding of a text into symbols (letter indexes).
std::vector<int> decodeSymbols(const std::string &text) {
    std::vector<int> symbols;
    if (!checkPatternText(text.c_str(), 14, false)) return symbols;
    setPendingPatternText(text.c_str());
    applyPatternAction(26, -1);
    const PatternRecord &r = patternRecords[14];
    for (int i = 0; i < r.threadCount && i < int(r.sequence.size()); ++i) {
        const int s = r.sequence[size_t(i)];
        symbols.push_back(s >= 25 ? s - 25 : s);
    }
    return symbols;
}

}  // namespace

std::string extraWeftLayoutText() {
    // A non-null text from the link wins over the settings, even an empty one, which then selects
    // the default layout.
    if (jacquardLinks.layoutText) {
        if (const char *t = jacquardLinks.layoutText()) return t;
    }
    return conversionSettings.groundWeftWish;
}

std::string groundPatternText() {
    if (jacquardLinks.groundPatternText) {
        if (const char *t = jacquardLinks.groundPatternText()) return t;
    }
    return conversionSettings.groundPatternWeftWish;
}

// A single digit is a count of ground picks, while longer text names the weft of each pick, 1
// being the ground. systems is used as a divisor, so it must be at least 1.
void parseWeftLayoutText(const char *source, int systems) {
    const std::string original = source ? source : "";
    const size_t length = original.size();
    if (length == 0) {
        defaultLayout(1, systems);
    } else if (length == 1) {
        const char c = original[0];
        if (c >= '1' && c <= '9') {
            defaultLayout(c - '0', systems);
        } else {
            // "0" would give a layout without a ground pick.
            beep();
            defaultLayout(1, systems);
        }
    } else if (length >= size_t(kMaxLayoutPicks)) {
        beep();
        defaultLayout(1, systems);
    } else {
        std::string text = original;
        stripBlanks(text);
        bool letters = false;
        for (char c : text) letters = letters || std::isalpha(static_cast<unsigned char>(c));
        // One letter anywhere makes the whole text pattern notation. Its symbols are rewritten as
        // digits, symbol 0 as '1', so that both notations pass through the same checks below.
        if (letters) {
            const std::vector<int> symbols = decodeSymbols(text);
            if (symbols.empty()) {
                beep();
                weftLayout[0] = 0;
                weftLayoutLength = 1;
                return;
            }
            text.clear();
            for (int s : symbols) text.push_back(char('1' + s % 10));
        }
        int n = 0, run = 0;
        bool ground = false;
        for (char c : text) {
            if (n >= kMaxLayoutPicks) break;
            if (c < '0' || c > '9') {
                beep();
                continue;
            }
            // Numbers outside the systems wrap round with a beep: with 4 systems, '6' becomes
            // index 1, and '0' gives -1 and then 3.
            int v = c - '1';
            if (v < 0 || v >= systems) {
                v = ((v % systems) + systems) % systems;
                beep();
            }
            // At most 8 extra wefts may follow one another; the ninth is turned into a ground
            // pick. This comes before the test for 0 so that the forced ground also resets the run
            // and counts as ground.
            if (v != 0 && ++run > 8) {
                v = 0;
                beep();
            }
            if (v == 0) {
                run = 0;
                ground = true;
            }
            weftLayout[n++] = uint8_t(v);
        }
        weftLayoutLength = n;
        if (!ground) {
            beep();
            defaultLayout(1, systems);
        }
    }
    // The pick sequence takes its next step just before each ground pick, so the layout has to
    // begin with one. 1 0 2 is rotated to 0 2 1.
    if (weftLayoutLength > 1 && weftLayout[0] != 0) {
        int first = 0;
        while (first < weftLayoutLength && weftLayout[first] != 0) ++first;
        std::rotate(weftLayout, weftLayout + first, weftLayout + weftLayoutLength);
        std::printf("Extra weft layout does not start with ground : %s\n", original.c_str());
        std::fflush(stdout);
    }
}

void parseExtraWeftLayout() {
    if (!multiWeftType() || !designLoaded()) return;
    parseWeftLayoutText(extraWeftLayoutText().c_str(), weftSystems());
}

std::string weftPickLabelText(int systems) {
    const char *caption = jacquardLinks.messageText ? jacquardLinks.messageText(kJacquardPicksPerWeft) : nullptr;
    std::string text = caption ? caption : "Picks per weft:";
    bool allEqual = true;
    for (int w = 1; w < 17; ++w)
        if (weftPickCounts[w] && weftPickCounts[w] != weftPickCounts[0]) allEqual = false;
    if (allEqual) return text;
    char buffer[40];
    for (int w = 0; w < 17; ++w) {
        if (!weftPickCounts[w]) continue;
        const char *before = w == 0 ? (systems > 4 ? "\n" : " - ") : ",";
        std::snprintf(buffer, sizeof buffer, "%s%d:%d", before, w + 1, weftPickCounts[w]);
        text += buffer;
    }
    return text;
}

void buildWeftPickSequence(int groundPicks, int showCounts) {
    if (!multiWeftType() || !designLoaded()) return;
    std::fill(std::begin(weftPickCounts), std::end(weftPickCounts), 0);
    if (weftLayoutLength <= 0) defaultLayout(1, weftSystems());
    std::vector<int32_t> work(static_cast<size_t>(kMaxLayoutPicks));
    int64_t Z = 0;
    for (int i = 0; i < weftLayoutLength; ++i) Z += weftLayout[i] == 0;
    if (Z == 0) {
        beep();
        Z = 1;
    }
    int64_t g = std::max<int64_t>(groundPicks, 1);
    // Rounds up to whole layouts: 101 ground picks with 2 per layout become 102.
    g = (g + Z - 1) / Z * Z;
    bool lowered = false;
    // When the picks of all wefts together exceed the table, the ground picks are lowered one by
    // one. The reduced number is written back to the design and shown, so both match what is
    // built.
    while (g > 1 && g * weftLayoutLength / Z > kMaxLayoutPicks) {
        --g;
        lowered = true;
    }
    if (lowered) {
        designImage.jacquardWeaveHeight = int(g);
        if (jacquardLinks.showOutputPicks) jacquardLinks.showOutputPicks(int(g));
        beep();
    }
    const int64_t H = designImage.height;
    const int64_t D = designRepeatsY();
    int n = 0;
    int64_t q = 0;
    for (int idx = 0; q < g && n < kMaxLayoutPicks; ++idx) {
        const int w = weftLayout[idx % weftLayoutLength];
        // Rows are taken from the bottom of the image upwards. With 100 rows, one repeat and 200
        // ground picks, q = 0 and 1 give row 99 and q = 2 gives row 98; the modulo starts again at
        // the bottom for further repeats.
        work[size_t(n++)] = int32_t(H - 1 - (q * H * D / g) % H);
        if (w < 17) ++weftPickCounts[w];
        // q moves on only when the next pick is ground, so extra wefts read the same design row as
        // the ground pick before them.
        if (weftLayout[(idx + 1) % weftLayoutLength] == 0) ++q;
    }
    if (showCounts && !(jacquardLinks.reduceWindowResize && *jacquardLinks.reduceWindowResize) &&
        jacquardLinks.showWeftPickLabel)
        jacquardLinks.showWeftPickLabel(weftPickLabelText(weftSystems()).c_str());
    requestedGroundPicks = int(g);
    // The lengths are zeroed before allocating, so a failed allocation leaves a null table with
    // length 0 rather than a stale count.
    std::free(yExpansionTable);
    yExpansionLength = pickCount = 0;
    yExpansionTable = static_cast<int32_t *>(std::calloc(size_t(n) + 1, sizeof(int32_t)));
    if (!yExpansionTable) return;
    std::copy(work.begin(), work.begin() + n, yExpansionTable);
    yExpansionLength = pickCount = n;
}

int splitWeaveByWeft(const WeaveEntry *weave, const char *name) {
    const int S = weftSystems();
    if (S <= 1 || !weave || !weave->matrix.bits || weftLayoutLength <= 0) return 0;
    const BitMatrix &m = weave->matrix;
    std::vector<int> rows(size_t(S), 0);
    for (int r = 0; r < m.height; ++r) {
        const int p = weftLayout[r % weftLayoutLength];
        if (p < S) ++rows[size_t(p)];
    }
    // This test comes before anything is freed, so a weave that gives some weft fewer than 2 rows
    // leaves the old assignments untouched.
    for (int p = 0; p < S; ++p)
        if (rows[size_t(p)] < 2) {
            beep();
            return 0;
        }
    const int color = std::clamp(designImage.currentColor, 0, kAssignmentPage - 1);
    for (int p = 0; p < S; ++p) {
        WeaveEntry &e = jacquardAssignment.weaveEntries[p * kAssignmentPage + color];
        // The source weave must not sit in one of these slots, because their bits are freed before
        // its rows are copied.
        std::free(e.matrix.bits);
        e.matrix.bits = nullptr;
        allocMatrix(&e.matrix, m.width, rows[size_t(p)]);
        std::free(e.name);
        e.name = nullptr;
        e.shafts = m.width;
    }
    if (name) jacquardAssignment.weaveEntries[color].name = strdup(name);
    std::vector<int> next(size_t(S), 0);
    for (int r = 0; r < m.height; ++r) {
        const int p = weftLayout[r % weftLayoutLength];
        if (p >= S) continue;
        WeaveEntry &e = jacquardAssignment.weaveEntries[p * kAssignmentPage + color];
        if (!e.matrix.bits) continue;
        // Rows of one weft are packed in order: with layout 0 1, source rows 0, 2, 4 become rows
        // 0, 1, 2 of the ground weave.
        const int target = next[size_t(p)]++;
        for (int x = 0; x < m.width; ++x) setMatrixBit(&e.matrix, x, target, getMatrixBit(&m, x, r));
    }
    return 1;
}

namespace {
// How a composition ended: composed (or left as it was for want of memory),
// a page without a usable weave, or the kept ground of the extra column.
enum class Composition { Done, MissingWeave, KeepGround };
Composition composeColorWeave(int color, int forceFullWidth);
}  // namespace

void drawExtraWeftLayoutRow(int color, int draw, int compose, int scrollX, int scrollY, int forceFullWidth) {
    if (color < 0 || color >= kAssignmentPage) return;
    const Composition result = compose ? composeColorWeave(color, forceFullWidth) : Composition::Done;
    if (!draw) return;
    // A colour that could not be composed shows its cell filled, not the
    // composed weave an earlier composition left.
    if (result != Composition::Done) {
        if (jacquardLinks.fillComposedCell)
            jacquardLinks.fillComposedCell(color, scrollX, scrollY, result == Composition::KeepGround ? 1 : 0);
        return;
    }
    if (jacquardLinks.drawComposedCell) jacquardLinks.drawComposedCell(color, scrollX, scrollY);
}

namespace {
Composition composeColorWeave(int color, int forceFullWidth) {
    const int S = weftSystems();
    const bool partial = partialConversionOn();
    JacquardAssignment &ja = jacquardAssignment;
    for (int p = 0; p < S; ++p) {
        const WeaveEntry &e = ja.weaveEntries[p * kAssignmentPage + color];
        // With partial conversion a missing weave is allowed and its picks are filled with set
        // bits later; a weave with a zero size is refused, since its sizes are divisors below.
        if (!e.matrix.bits) {
            if (partial) continue;
            return Composition::MissingWeave;
        }
        if (e.matrix.width <= 0 || e.matrix.height <= 0) return Composition::MissingWeave;
    }
    if (conversionSettings.coupeKeepGround && color == designImage.designColorCount) return Composition::KeepGround;
    auto widthOf = [&](int p) {
        const WeaveEntry &e = ja.weaveEntries[p * kAssignmentPage + color];
        return e.matrix.bits ? e.matrix.width : 1;
    };
    // The width grows in steps of the ground width until each weft's width divides it: 6 and 4
    // give 12. If that is not reached below kComposedSize, the full size is used and repeats may
    // be cut at its edge.
    const int base = std::min(widthOf(0), kComposedSize);
    int W = base;
    for (;;) {
        bool all = true;
        for (int p = 0; p < S && all; ++p) all = W % widthOf(p) == 0;
        if (all || W >= kComposedSize) break;
        W += base;
    }
    if (forceFullWidth || W >= kComposedSize) W = kComposedSize;
    // The ground pattern.
    const std::string pattern = groundPatternText();
    std::vector<int> symbols;
    if (!pattern.empty()) symbols = decodeSymbols(pattern);
    else patternRecords[14].threadCount = 0;
    WeaveEntry &c = composedWeave();
    if (!c.matrix.bits || c.matrix.capWidth < kComposedSize || c.matrix.capHeight < kComposedSize) {
        std::free(c.matrix.bits);
        c.matrix.bits = nullptr;
        if (!allocMatrix(&c.matrix, kComposedSize, kComposedSize)) {
            showJacquardMessage(kJacquardOutOfMemory);
            return Composition::Done;
        }
    }
    c.matrix.width = W;
    c.matrix.height = kComposedSize;
    int counts[17] = {};
    const int layoutLength = std::max(weftLayoutLength, 1);
    for (int i = 0; i < kComposedSize; ++i) {
        const int E = weftLayout[i % layoutLength] % 17;
        // Each weft steps through its own weave at its own pace: with layout 0 1, composed row 4
        // is the third ground pick and reads row 2 of the ground weave, wrapped at that weave's
        // height.
        const int k = counts[E]++;
        const int slot = E * kAssignmentPage + color;
        const WeaveEntry &e = ja.weaveEntries[slot < kAssignmentSlots ? slot : color];
        uint8_t *row = c.matrix.row(i);
        if (!e.matrix.bits) {
            std::memset(row, 0xFF, size_t(c.matrix.bytesPerRow));
            continue;
        }
        std::memset(row, 0, size_t(c.matrix.bytesPerRow));
        const int h = e.matrix.height, w = e.matrix.width;
        const uint8_t *src = e.matrix.row(k % h);
        for (int x = 0; x < W; ++x)
            if (getRowBit(src, x % w)) setRowBit(row, x, 1);
        // A letter of 0 or 50 counts as unset and falls back to 25 plus the weft index, so weft 2
        // gets 27. For the ground, a pattern outranks the slot's letter and is stepped by ground
        // picks, not by composed rows.
        const int letter = ja.slotWeftLetter[slot] % 100;
        if (E > 0) {
            pickLetters[i] = uint8_t(letter == 0 || letter == 50 ? 25 + E : letter);
        } else if (!symbols.empty()) {
            pickLetters[i] = uint8_t(symbols[size_t(k) % symbols.size()] + 25);
        } else {
            pickLetters[i] = uint8_t(letter == 0 || letter == 50 ? 25 : letter);
        }
    }
    int px = W, py = kComposedSize;
    // The height is cut to the vertical repeat only while the copy is made, so the composed page
    // stores the short weave while the working buffer keeps its full height.
    if (findMatrixPeriod(&c.matrix, &px, &py, 0, 1, 0, 0) && py > 0 && py < kComposedSize) c.matrix.height = py;
    copyWeaveEntry(&c, &ja.weaveEntries[kComposedPage * kAssignmentPage + color]);
    c.matrix.height = kComposedSize;
    return Composition::Done;
}
}  // namespace

void refreshExtraWeftLayout() {
    if (!multiWeftType() || weftSystems() <= 1) return;
    parseExtraWeftLayout();
    const int last = designImage.designColorCount +
                     (conversionSettings.conversionType == 8 || conversionSettings.selvedgeWidth ? 1 : 0);
    for (int color = 0; color < last && color < kAssignmentPage; ++color)
        drawExtraWeftLayoutRow(color, 0, 1, 0, 0, 0);
}

namespace {
struct ColumnListCacheEntry {
    int width;
    int32_t *list;
};
// The cache owns the lists; weave entries only borrow them, which is why freeColumnLists clears
// their pointers as well.
std::vector<ColumnListCacheEntry> columnListCache;
int columnListCount = 0;
}  // namespace

void freeColumnLists() {
    for (auto &e : columnListCache) std::free(e.list);
    columnListCache.clear();
    for (WeaveEntry &e : jacquardAssignment.weaveEntries) e.columnList = nullptr;
    defaultWeaveEntry().columnList = nullptr;
}

int32_t *getColumnList(int width, int count) {
    // A hit ignores count, so all cached lists must be built for the same count; buildColumnLists
    // empties the cache before it starts for this reason.
    for (auto &e : columnListCache)
        if (e.width == width) return e.list;
    if (width <= 0) return columnListCache.empty() ? nullptr : columnListCache[0].list;
    if (columnListCache.size() >= 499) {
        // The cache is full: the weave shares the width-1 list, and the
        // kernels read its columns as h mod width, which is what its own list
        // would hold, so no weave collapses to its column 0.
        std::printf("weave x expansion list too small\n");
        std::fflush(stdout);
        ++columnListOverflows;
        return columnListCache[0].list;
    }
    auto *list = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * size_t(std::max(count, 1))));
    if (!list) {
        showJacquardMessage(kJacquardOutOfMemory);
        return columnListCache.empty() ? nullptr : columnListCache[0].list;
    }
    // Width 3 gives 0 1 2 0 1 2 and so on, so a lookup replaces the modulo.
    for (int i = 0; i < count; ++i) list[i] = i % width;
    columnListCache.push_back({width, list});
    return list;
}

void buildColumnLists() {
    freeColumnLists();
    const int count = conversionEnds();
    auto *zeros = static_cast<int32_t *>(std::calloc(size_t(count), sizeof(int32_t)));
    if (!zeros) {
        showJacquardMessage(kJacquardOutOfMemory);
        return;
    }
    // The width-1 list must be the first entry, because getColumnList falls back on element 0 when
    // it cannot make a list. Any position mod 1 is 0, so zeroed memory is already right.
    columnListCache.push_back({1, zeros});
    defaultWeaveEntry().columnList = zeros;
    for (WeaveEntry &e : jacquardAssignment.weaveEntries)
        if (e.matrix.bits) e.columnList = getColumnList(e.matrix.width, count);
    (void)columnListCount;
}

int weftLayoutThreshold() { return std::clamp(conversionSettings.alwaysWeftWish, 1, 16); }
