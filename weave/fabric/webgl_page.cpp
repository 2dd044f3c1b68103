// The WebGL fabric page: float runs, letter rows, run-length texts, spacing
// runs, yarn lists and textures, and the template wrap.
#include "fabric/webgl_page.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/name_templates.h"
#include "qbase/safefile.h"
#include "motifc/textutil.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "simulation/print/image_export.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"
#include "qbase/openfile.h"

#include <sstream>

WebglFlags webglOwnFlags;
WebglSettings webglSettings;
// While this is null the view starts at thread 0; negative results are raised to 0 by the page
// builder.
int (*webglFirstThreadInView)(int side) = nullptr;
BitMatrix *(*webglCutMaskOf)(int side) = cutMask;
// Called without a null check, so it must always point to a function. An empty result for either
// side makes the page build fail.
std::vector<float> (*webglThreadPositions)(int side, int n) = buildThreadPositions;

namespace {

// Upper limit of the thread numbers scanned for the view; the view sizes are clamped to one less.
constexpr int kNoThread = 65533;

std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Null matrices and cells outside the matrix read as clear, so callers can pass a side's cut mask
// without testing whether there is one.
bool cellSet(const BitMatrix *m, int x, int y) {
    return m && m->bits && x >= 0 && y >= 0 && x < m->width && y < m->height && testMatrixBit(m, x, y);
}

// The cut mask of a side while the cut-float simulation is on for it.
const BitMatrix *cutMaskInForce(int side) {
    if (!fabricProperties.coupeSim) return nullptr;
    // Bit 1 of the type switches the cut on for the warp, bit 2 for the weft; with both set each
    // side gets its own mask.
    if (!(fabricProperties.coupeTypeSim & (side == 0 ? 1 : 2))) return nullptr;
    const BitMatrix *m = webglCutMaskOf ? webglCutMaskOf(side) : nullptr;
    return m && m->bits ? m : nullptr;
}

// Brings a weft colour into 25..49 whichever way the pattern stores it: 3 becomes 28, 28 stays.
// The warp counterpart below maps into 0..24 instead.
int weftColourOfPick(int p) {
    const int c = threadColourOf(1, p);
    return c < 25 ? c + 25 : c;
}

int warpColourOfEnd(int e) {
    const int c = threadColourOf(0, e);
    return c >= 25 ? c - 25 : c;
}

void put(std::string &out, const char *fmt, double a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, a);
    out += buffer;
}
void putInt(std::string &out, const char *fmt, long a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, a);
    out += buffer;
}

// writeCompactFloat into a string.
std::string compact(double v, int decimals) {
    // Drops the zero before the decimal point to shorten the page: 0.25 becomes .25 and -0.5
    // becomes -.5, both valid JavaScript numbers.
    std::string t = formatFloat(v, decimals);
    if (t.compare(0, 2, "0.") == 0) return t.substr(1);
    if (t.compare(0, 3, "-0.") == 0) return "-" + t.substr(2);
    return t;
}

// Gives null for a missing table or a slot out of range; each caller then falls back to a colour
// or text of its own.
const ColorEntry *colourEntry(int slot) {
    return ThreadColorTable && slot >= 0 && slot < kThreadColorSlots ? &ThreadColorTable[slot] : nullptr;
}

std::string rgbOf(int colour) {
    const ColorEntry *e = colourEntry(colour);
    char t[48];
    std::snprintf(t, sizeof t, "[%u,%u,%u]", e ? e->screenR : 0u, e ? e->screenG : 0u, e ? e->screenB : 0u);
    return t;
}

const char *textOr(const char *a, const char *b) {
    if (a && *a) return a;
    if (b && *b) return b;
    return "";
}

// The item ends in a comma because it sits inside one long var statement, so another item has to
// follow it.
void textItem(std::string &out, const char *key, const std::string &text, bool lineContinuation = false) {
    out += key;
    out += '=';
    out += jsString(text, lineContinuation);
    out += ",\n";
}

// The colours of a side's pattern in use (warp 0..24, weft 0..24 relative).
void coloursUsed(int side, bool used[25]) {
    // Sets flags and clears none, so the caller passes an array that is all false. The count is
    // held to the sequence's real length.
    const PatternRecord &p = patternRecords[side];
    const int n = std::min<int>(p.threadCount, int(p.sequence.size()));
    for (int i = 0; i < n; ++i) {
        int c = p.sequence[size_t(i)];
        if (side == 1 && c >= 25) c -= 25;
        if (c >= 0 && c < 25) used[c] = true;
    }
}

}  // namespace

// Gives each cell of one thread the length of the float it lies in, negative where the weave bit
// is set and positive where it is clear. Side 1 walks a pick across the ends, side 0 an end across
// the picks. The thread is treated as a ring, as the weave repeats: bits 1 1 0 0 0 1 give -3 -3 3
// 3 3 -3.
void floatRuns(std::vector<signed char> &out, int side, int thread, const BitMatrix *cut) {
    const BitMatrix &w = weaveState.weave;
    const int n = side == 1 ? weaveState.ends : weaveState.picks;
    out.assign(size_t(std::max(n, 0)), 0);
    if (n <= 0 || !w.bits) return;
    std::vector<unsigned char> bit(static_cast<size_t>(n)), masked(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int x = side == 1 ? i : thread, y = side == 1 ? thread : i;
        bit[size_t(i)] = cellSet(&w, x, y) ? 1 : 0;
        masked[size_t(i)] = cut && cellSet(cut, x, y) ? 1 : 0;
    }
    // A cut cell continues the run it lies in: it takes the bit of the last
    // uncut cell before it (cyclically).
    int last = -1;
    // Searching from the end finds the cell that cut cells at the start of the thread inherit
    // from, across the seam of the repeat. When the whole thread is cut, last stays -1 and the
    // bits are left as they are.
    for (int i = n - 1; i >= 0 && last < 0; --i)
        if (!masked[size_t(i)]) last = i;
    if (last >= 0) {
        unsigned char current = bit[size_t(last)];
        for (int i = 0; i < n; ++i) {
            if (masked[size_t(i)])
                bit[size_t(i)] = current;
            else
                current = bit[size_t(i)];
        }
    }
    // Counting starts at a cell that differs from its predecessor, so a float running over the
    // seam is measured once as a whole and not as two short pieces.
    int start = -1;
    for (int i = 0; i < n && start < 0; ++i)
        if (bit[size_t(i)] != bit[size_t((i + n - 1) % n)]) start = i;
    // A thread without any change has no float end. It gets 26, a value that real runs cannot
    // reach because they are capped at 25.
    if (start < 0) {
        std::fill(out.begin(), out.end(), static_cast<signed char>(bit[0] ? -26 : 26));
        return;
    }
    int i = 0;
    while (i < n) {
        const int from = (start + i) % n;
        int k = 1;
        while (i + k < n && bit[size_t((start + i + k) % n)] == bit[size_t(from)]) ++k;
        // Longer floats share the value 25, so a run of 40 is written like one of 25. All its
        // cells still get the value, since k itself is not cut down.
        const int v = std::min(k, 25);
        for (int j = 0; j < k; ++j)
            out[size_t((start + i + j) % n)] = static_cast<signed char>(bit[size_t(from)] ? -v : v);
        i += k;
    }
}

// Looks from position s for the repeated group that covers the most characters, and leaves count
// and period at 1 when there is none. The caller advances by count x period, which is therefore at
// least 1.
void findRepeat(const char *t, int s, int n, int *count, int *period) {
    *count = 1;
    *period = 1;
    const int r = n - s;
    // A group must fit twice into what remains, and is at most an eighth of the whole text. A text
    // under 8 characters thus gets no repeats at all.
    const int maxP = std::min(r / 2, n / 8);
    int best = 0;
    for (int p = 1; p <= maxP; ++p) {
        int m = p;
        while (m < r && t[s + m] == t[s + m % p]) ++m;
        // Only whole repeats count: 11 matching characters with period 3 cover 9. The strict
        // comparison keeps the shorter period on a tie, so AAAAAAAA is 8 x A and not 4 x AA.
        if (m / p >= 2 && p * (m / p) > best) {
            best = p * (m / p);
            *count = m / p;
            *period = p;
            // This period already holds to the end of the text, so longer ones are not tried.
            if (m == r) break;
        }
    }
}

// Writes the text as counts followed by groups: AAAAAAAABC becomes 8A1BC. The text must hold no
// digits, since a digit marks the start of the next count.
void writeRunLength(std::string &out, const char *t, int n) {
    int s = 0;
    bool previousSingle = false;
    while (s < n) {
        int count = 1, period = 1;
        findRepeat(t, s, n, &count, &period);
        const bool single = count == 1 && period == 1;
        // Neighbouring single characters share one count of 1. After a repeat the 1 has to be
        // written, or the single would join the group before it: 8AB would read as eight times AB.
        if (s == 0 || !(single && previousSingle)) out += std::to_string(count);
        out.append(t + s, size_t(period));
        s += count * period;
        previousSingle = single;
    }
}

// Reverses writeRunLength: 8A1BC gives back AAAAAAAABC. A group without a count is taken once, and
// a count without a group adds nothing.
std::string expandRunLength(const std::string &text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        const long count = j > i ? std::atol(text.substr(i, j - i).c_str()) : 1;
        size_t k = j;
        while (k < text.size() && !std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
        for (long c = 0; c < count; ++c) out += text.substr(j, k - j);
        i = k;
    }
    return out;
}

// Writes the gaps between listed threads as pairs of count and distance, then closes the array. L
// holds thread numbers that index P, so a gap over left-out threads comes out wider.
void writeSpacingRuns(std::string &out, const std::vector<float> &P, const std::vector<int> &L, int n) {
    if (n < 2) return;
    auto at = [&](int i) {
        const int t = L[size_t(i)];
        return t >= 0 && size_t(t) < P.size() ? double(P[size_t(t)]) : 0.0;
    };
    double first = at(1) - at(0);
    int count = 1;
    for (int i = 2; i < n; ++i) {
        const double d = at(i) - at(i - 1);
        // Each gap is compared with the first of its run, not with the one before, so tiny
        // differences cannot add up unnoticed along a run.
        if (std::fabs(d - first) <= 1e-6) {
            ++count;
            continue;
        }
        out += std::to_string(count) + "," + compact(first, 6) + ",";
        first = d;
        count = 1;
    }
    // The last count is one higher, so the counts add up to the threads and not to the gaps.
    // Positions 0, 1, 2, 4 give 2 of distance 1, then 2 of distance 2, together 4 threads.
    out += std::to_string(count + 1) + "," + compact(first, 6) + "],\n";
}

// Quotes a text as a JavaScript string literal. Bytes without a rule here pass unchanged, so other
// UTF-8 characters stay intact.
std::string jsString(const std::string &text, bool lineContinuation) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' && lineContinuation) {
            // A backslash before the line break lets the literal go on in the next line;
            // JavaScript drops both from the value. This test must come before the one for control
            // characters, which would catch the newline too.
            out += "\\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '<') {
            // Written as an escape so that a text holding a closing script tag cannot end the
            // script element when the data is wrapped into a page.
            out += "\\u003c";
        } else if (c < 0x20 || c == 0x7f) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            // These three bytes are the UTF-8 form of U+2028 and U+2029, which older JavaScript
            // treats as line ends inside a literal. The other two bytes are skipped with i.
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string yarnTextureName(const std::string &target, int colour) {
    if (target.size() < 7) return "";
    // Replaces the target's last three characters by .png, then overwrites the three before it.
    // Quillmark.webgl gives Quillmark_A0.png for colour 0 and Quillmark_C1.png for colour 27, the
    // digit telling warp from weft.
    std::string name = target.substr(0, target.size() - 3) + ".png";
    const size_t L = name.size();
    name[L - 7] = '_';
    name[L - 6] = char('A' + colour % 25);
    name[L - 5] = colour < 25 ? '0' : '1';
    return name;
}

// Turns a yarn's effect table into an indexed image, one row per table entry. False means the
// colour has no texture: model 0, fewer than two colour steps or an empty table.
bool buildYarnTexture(int colour, YarnTextureImage &image) {
    if (colour < 0 || colour >= kThreadColors) return false;
    const YarnRecord &y = yarnTable[colour];
    if (y.model == 0 || y.colorSteps <= 1 || !y.effectTable || y.effectEntries <= 0) return false;
    const int n = std::min(y.effectEntries, 8192);
    const int columns = y.model == 1 ? 32 : 16;
    image.width = columns;
    image.height = n;
    image.pixels.assign(size_t(columns) * size_t(n), 0);
    image.palette.assign(768, 0);
    // Palette entries 0 to 5 take the yarn's colour steps; steps without a colour entry stay
    // black.
    for (int s = 0; s < y.colorSteps && s < 6; ++s)
        if (const ColorEntry *e = colourEntry(threadColorSlot(0, s, 0, colour))) {
            image.palette[size_t(s) * 3] = e->screenR;
            image.palette[size_t(s) * 3 + 1] = e->screenG;
            image.palette[size_t(s) * 3 + 2] = e->screenB;
        }
    auto row = [&](int r) { return image.pixels.data() + size_t(r) * size_t(columns); };
    for (int r = 0; r < n; ++r) {
        const uint8_t *entry = y.effectTable + size_t(r) * kEffectEntryBytes;
        std::memcpy(row(r), entry, kEffectEntryBytes);
        // Model 1 gets a second strip from column 16 on, with the same entries moved by half the
        // length. With 100 rows, entry 60 stands in row 60 on the left and in row 10 on the right.
        if (y.model == 1) std::memcpy(row((r + n / 2) % n) + 16, entry, kEffectEntryBytes);
    }
    for (int r = 0; r < n; ++r) row(r)[0] = row(r)[1];
    // Warp textures are turned upside down by swapping rows from both ends inwards; with an odd
    // number of rows the middle one stays in place.
    if (colour < 25)
        for (int r = 0; r < n / 2; ++r) std::swap_ranges(row(r), row(r) + columns, row(n - 1 - r));
    // Values 1 + step + 6 x component to step indices.
    unsigned char table[256];
    // Value 9 gives (9 - 1) % 6 = 2, which is step 2 of component 1. Value 0 shares index 0 with
    // step 0.
    for (int v = 0; v < 256; ++v) table[v] = v == 0 ? 0 : static_cast<unsigned char>((v - 1) % 6);
    for (unsigned char &p : image.pixels) p = table[p];
    return true;
}

// Returns the texture's file name even when the image could not be written. An empty result means
// the colour has no texture or the target is too short to derive a name from.
std::string writeYarnTexture(int colour, const std::string &target) {
    YarnTextureImage t;
    if (!buildYarnTexture(colour, t)) return "";
    const std::string name = yarnTextureName(target, colour);
    if (name.empty()) return "";
    // An image of the print library's own kind (no display needed): it owns
    // its pixels, which the job frees.
    auto *image = static_cast<XImage *>(std::calloc(1, sizeof(XImage)));
    auto *pixels = static_cast<char *>(std::malloc(t.pixels.size()));
    if (!image || !pixels) {
        // One of the two may have been allocated; free accepts the null of the other.
        std::free(image);
        std::free(pixels);
        return name;
    }
    std::memcpy(pixels, t.pixels.data(), t.pixels.size());
    image->width = t.width;
    image->height = t.height;
    image->format = ZPixmap;
    image->data = pixels;
    image->byte_order = LSBFirst;
    image->bitmap_unit = 8;
    image->bitmap_bit_order = MSBFirst;
    image->bitmap_pad = 8;
    image->depth = 8;
    // One byte per pixel and no padding, so the rows follow each other exactly as in the copied
    // pixel vector.
    image->bytes_per_line = t.width;
    image->bits_per_pixel = 8;
    if (!printImageToFile(name.c_str(), image, "PNG", t.palette.data(), 0, 0, 1, 3)) {
        // A texture that cannot be made is skipped; its name stays listed.
        std::printf("Can't open file %s\n", name.c_str());
    }
    return name;
}

std::string webglTargetName() {
    // The viewer page template reads "Quillmark.webgl"; the WebGL-name
    // option names the data after the fabric (and wraps it into the page).
    const std::string dir = folderOf(setupPath(SK_PATH_HTML));
    if (*webglSettings.nameOption) {
        const char *fabric = setupPath(SK_PATH_FABRIC);
        const char *base = fileNameOfPath(fabric ? fabric : "");
        return dir + "/" + hideFileExtension(std::string(base ? base : "")) + ".webgl";
    }
    return dir + "/" + kWebglDataName;
}

// Appends the complete page or data text to out. The float rows are worked out first, then written
// in a fixed order of items. The only failure, missing thread positions, comes before anything is
// appended. While the yarn lists are built, the texture images are written next to the target as
// well.
bool buildWebglPage(std::string &out, const std::string &target) {
    const WebglSettings &S = webglSettings;
    // At least 1, because both serve as divisors when view threads are wrapped into the weave
    // repeat.
    const int ends = std::max(weaveState.ends, 1), picks = std::max(weaveState.picks, 1);
    const int viewEnds = std::clamp(S.ends, 1, kNoThread - 1), viewPicks = std::clamp(S.picks, 1, kNoThread - 1);
    const int e0 = webglFirstThreadInView ? std::max(0, webglFirstThreadInView(0)) : 0;
    const int p0 = webglFirstThreadInView ? std::max(0, webglFirstThreadInView(1)) : 0;
    const BitMatrix *warpCut = cutMaskInForce(0), *weftCut = cutMaskInForce(1);

    // Picks in view.
    std::vector<int> pickList, endList;
    // A hidden pick lowers NY instead of being replaced by a later one: a view of 10 picks with 2
    // hidden lists 8. The scan thus never passes p0 + viewPicks, the number of positions requested
    // further down.
    int NY = viewPicks;
    for (int p = p0; int(pickList.size()) < NY && p < kNoThread; ++p) {
        if (weftCut) {
            bool all = true;
            // Only the ends in view are tested, so a pick cut across all of them is left out even
            // if it shows elsewhere in the weave.
            for (int e = e0; e < e0 + viewEnds && all; ++e) all = cellSet(weftCut, e % ends, p % picks);
            if (all) {
                --NY;
                continue;
            }
        }
        // Picks of colour 49 are left out too, except as the first listed pick; the weft yarn
        // lists below are lengthened for that case.
        if (!pickList.empty() && weftColourOfPick(p) == 49) {
            --NY;
            continue;
        }
        pickList.push_back(p);
    }
    NY = int(pickList.size());
    int NX = viewEnds;
    for (int e = e0; int(endList.size()) < NX && e < kNoThread; ++e) {
        if (warpCut) {
            bool all = true;
            for (int p : pickList) all = all && cellSet(warpCut, e % ends, p % picks);
            // With no picks listed the loop above leaves all true, and without the second test
            // each end would be dropped.
            if (all && !pickList.empty()) {
                --NX;
                continue;
            }
        }
        endList.push_back(e);
    }
    NX = int(endList.size());

    // Requested from thread 0 up to the end of the view, because the lists hold absolute thread
    // numbers and not numbers relative to the view.
    const std::vector<float> warpPositions = webglThreadPositions(0, e0 + viewEnds);
    const std::vector<float> weftPositions = webglThreadPositions(1, p0 + viewPicks);
    if (warpPositions.empty() || weftPositions.empty()) return false;

    // Pick rows (NY x NX) and end rows (NX x NY).
    using Rows = std::vector<std::vector<signed char>>;
    Rows Y(static_cast<size_t>(NY), std::vector<signed char>(static_cast<size_t>(NX)));
    Rows X(static_cast<size_t>(NX), std::vector<signed char>(static_cast<size_t>(NY)));
    std::vector<signed char> runs;
    for (int i = 0; i < NY; ++i) {
        const int p = pickList[size_t(i)] % picks;
        floatRuns(runs, 1, p, weftCut);
        for (int k = 0; k < NX; ++k) {
            const int e = endList[size_t(k)] % ends;
            // Zero marks a cut cell and becomes a dot in the letter rows. Runs are measured over
            // the whole repeat and then picked out by end, so floats are not shortened at the edge
            // of the view.
            Y[size_t(i)][size_t(k)] = cellSet(weftCut, e, p) ? 0 : runs[size_t(e)];
        }
    }
    for (int k = 0; k < NX; ++k) {
        const int e = endList[size_t(k)] % ends;
        floatRuns(runs, 0, e, warpCut);
        for (int i = 0; i < NY; ++i) {
            const int p = pickList[size_t(i)] % picks;
            X[size_t(k)][size_t(i)] = cellSet(warpCut, e, p) ? 0 : runs[size_t(p)];
        }
    }
    // Gives for each row the index of the first equal one, or -1. Only rows that are not
    // duplicates themselves are referred to, so rows A, B, A, A give -1, -1, 0, 0 and no reference
    // leads to another.
    auto duplicates = [](const std::vector<std::vector<signed char>> &rows) {
        std::vector<int> d(rows.size(), -1);
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t j = 0; j < i && d[i] < 0; ++j)
                if (d[j] < 0 && rows[j] == rows[i]) d[i] = int(j);
        return d;
    };
    const std::vector<int> dupY = duplicates(Y), dupX = duplicates(X);

    const bool noSmoothing = *webglSettings.noSmoothing != 0;
    const bool statesOnly = *webglSettings.statesOnly != 0;
    if (!noSmoothing && !statesOnly && NX > 0 && NY > 0) {
        // Both directions take their sign from the same weave bit, so they first disagree only
        // where a cut mask continued a run. A cell whose two neighbours side with the crossing
        // thread then takes that thread's sign: -1 between 3 and 3 with V = 5 becomes 4. V must be
        // at least 2 in size, or the result would be 0, the mark of a cut cell.
        auto smooth = [](signed char &b, int V, int left, int right) {
            if (b < 0 && V >= 2 && left >= 1 && right >= 1)
                b = static_cast<signed char>(V - 1);
            else if (b > 0 && V <= -2 && left < 0 && right < 0)
                b = static_cast<signed char>(V + 1);
        };
        for (int i = 0; i < NY; ++i)
            for (int k = 0; k < NX; ++k) {
                auto &row = Y[size_t(i)];
                smooth(row[size_t(k)], X[size_t(k)][size_t(i)], row[size_t((k + NX - 1) % NX)],
                       row[size_t((k + 1) % NX)]);
            }
        // The end rows are compared with pick rows the first pass has already changed, so swapping
        // the two passes can give other results.
        for (int k = 0; k < NX; ++k)
            for (int i = 0; i < NY; ++i) {
                auto &row = X[size_t(k)];
                smooth(row[size_t(i)], Y[size_t(i)][size_t(k)], row[size_t((i + NY - 1) % NY)],
                       row[size_t((i + 1) % NY)]);
            }
    }

    // 1. The template up to the line naming the data file.
    std::vector<std::string> templateRest;
    bool wrapped = false;
    if (*webglSettings.nameOption) {
        std::string whole;
        const bool have = qbase::readRegularFile(folderOf(setupPath(SK_PATH_HTML)) + "/" + kWebglTemplateName, whole);
        std::istringstream page(whole);
        if (have) {
            wrapped = true;
            std::string line;
            bool found = false;
            while (std::getline(page, line)) {
                // False for a last line without a line break, so that none is added to the
                // template's text.
                const bool hadEnd = !page.eof();
                if (found) {
                    templateRest.push_back(line + (hadEnd ? "\n" : ""));
                } else if (line.find(kWebglDataName) != std::string::npos) {
                    // The naming line itself goes into neither part; the script element takes its
                    // place. If no line names the data, the whole template ends up before the
                    // script.
                    found = true;
                } else {
                    out += line;
                    if (hadEnd) out += '\n';
                }
            }
            // Written only when the template could be read; otherwise the output is the bare data
            // without any page around it.
            out += "<script type=\"text/javascript\">\n";
        }
    }
    // 2..5. Numbers, flags and colours.
    putInt(out, "var\nweaveRepeatX=%ld,\n", NX);
    putInt(out, "weaveRepeatY=%ld,\n", NY);
    putInt(out, "numYarnEdges=%ld,\n", S.yarnEdges);
    putInt(out, "curvePrecision=%ld,\n", S.curvePrecision);
    // Half the diameter of the first warp yarn, and below it of the first weft yarn, whose records
    // start at 25.
    put(out, "layerOffsetXmm=%f,\n", yarnTable[0].diameter / 2.0);
    put(out, "layerOffsetYmm=%f,\n", yarnTable[25].diameter / 2.0);
    auto flag = [&](const char *key, bool on) { out += std::string(key) + "=" + (on ? "true" : "false") + ",\n"; };
    flag("yarnColorNames", *webglSettings.yarnColorNames != 0);
    flag("drawRuler", setupInt(SK_RULER_ON) != 0);
    flag("metricRuler", rulerUnitMetric() != 0);
    // The fringe ruler: the ruler counting threads.
    flag("fringeRuler", rulerMode == 1);
    const ColorEntry *bg = colourEntry(kBackgroundSlot);
    // Without a background entry white is assumed. Grey values below 129 count as dark and get
    // white text.
    const unsigned br = bg ? bg->screenR : 255, bgG = bg ? bg->screenG : 255, bb = bg ? bg->screenB : 255;
    char line[160];
    std::snprintf(line, sizeof line, "backgroundColor=[%u,%u,%u],\ntextColor=[%s],\n", br, bgG, bb,
                  greyValueOfRGB(int(br), int(bgG), int(bb)) < 129 ? "255,255,255" : "0,0,0");
    out += line;
    out += "fontName=\"helvetiker\",\n\n";
    // 6..8. Texts.
    std::string title = expandNameTemplate(1);
    if (title.empty()) {
        const char *fabric = setupPath(SK_PATH_FABRIC);
        title = hideFileExtension(std::string(fileNameOfPath(fabric ? fabric : "")));
    }
    textItem(out, "fabricTitle", title, true);
    auto densityText = [](int side) {
        // The stored density is ten times the threads per cm: 240 gives 24 per cm, or 60.96 per
        // inch when the field is not metric.
        const double perCm = (side == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity) / 10.0;
        const bool metric = unitFieldMetric[2 + side] != 0;
        std::string t = std::string(message(63)) + " " + message(side == 0 ? 48 : 49) + " ";
        t += formatFloat(metric ? perCm : perCm * 2.54, 2);
        t += "/";
        t += unitNameInCm(metric ? 1 : 0);
        return t;
    };
    textItem(out, "densityWarpText", densityText(0));
    textItem(out, "densityWeftText", densityText(1));
    textItem(out, "warpText", message(48));
    textItem(out, "weftText", message(49));
    textItem(out, "rulerText", message(590));
    textItem(out, "yarnColorNameText", message(459));
    textItem(out, "wireframeWarpText", std::string(message(1087)) + " X");
    textItem(out, "wireframeWeftText", std::string(message(1087)) + " Y");
    textItem(out, "transparencyWarpText", std::string(message(1107)) + " X");
    textItem(out, "transparencyWeftText", std::string(message(1107)) + " Y");
    textItem(out, "viewPreferencesText", message(1088));
    textItem(out, "closeText", message(379));

    // 9. The letter table.
    char letter[256];
    // Clear floats get capitals and set ones small letters: 3 is C, -3 is c, 26 is Z for a thread
    // without a change. The index goes through unsigned char because the values can be negative.
    for (int v = -128; v < 128; ++v) {
        char c = '.';
        if (statesOnly)
            c = v > 0 ? 'A' : v < 0 ? 'a' : '.';
        else if (v > 0)
            c = char('A' + std::min(v, 26) - 1);
        else if (v < 0)
            c = char('a' + std::min(-v, 26) - 1);
        letter[static_cast<unsigned char>(static_cast<signed char>(v))] = c;
    }
    auto rows = [&](const char *key, const std::vector<std::vector<signed char>> &R, const std::vector<int> &dup) {
        out += std::string("\n") + key + "=[\n";
        for (size_t i = 0; i < R.size(); ++i) {
            out += '"';
            if (dup[i] >= 0) {
                // A repeated row is written as a reference such as =3. It cannot be mistaken for a
                // run text, which begins with a count.
                out += "=" + std::to_string(dup[i]);
            } else {
                std::string t;
                for (signed char b : R[i]) t += letter[static_cast<unsigned char>(b)];
                writeRunLength(out, t.data(), int(t.size()));
            }
            out += i + 1 < R.size() ? "\",\n" : "\"],\n";
        }
        if (R.empty()) out += "],\n";
    };
    rows("yarnWeaveY", Y, dupY);
    rows("yarnWeaveX", X, dupX);

    // 11..14. Sequences, spacings and yarn lists.
    auto sequence = [&](const char *key, const std::vector<int> &list, int side) {
        std::string t;
        // Letters count the colours within their side, so warp colour 2 and weft colour 27 are
        // both c. They are also the indices into that side's yarn lists.
        for (int th : list) t += char('a' + (side == 0 ? warpColourOfEnd(th) : weftColourOfPick(th) - 25));
        std::string s;
        writeRunLength(s, t.data(), int(t.size()));
        out += "\n";
        textItem(out, key, s);
    };
    auto spacing = [&](const char *key, const std::vector<float> &P, const std::vector<int> &list) {
        out += std::string(key) + "=[";
        // A single thread has no gap, and writeSpacingRuns would then return without closing the
        // bracket.
        if (list.size() < 2)
            out += "],\n";
        else
            writeSpacingRuns(out, P, list, int(list.size()));
    };
    auto yarnLists = [&](int side, bool last) {
        bool used[25] = {};
        coloursUsed(side, used);
        int top = -1;
        // The lists run up to the highest colour used. The weft search begins at 23 because 24
        // stands for picks not shown, which count only when the first listed pick has that colour.
        for (int c = (side == 0 ? 24 : 23); c >= 0 && top < 0; --c)
            if (used[c]) top = c;
        if (side == 1 && !pickList.empty() && weftColourOfPick(pickList[0]) == 49) top = 24;
        const char *s = side == 0 ? "X" : "Y";
        auto list = [&](const char *name, auto entry, bool closeLast) {
            out += std::string(name) + s + "=[";
            for (int c = 0; c <= top; ++c) {
                if (c) out += ',';
                out += entry(c);
            }
            out += closeLast ? "];\n" : "],\n";
        };
        auto absolute = [&](int c) { return side == 0 ? c : c + 25; };
        // Weft colour 24 (49) is the colour of picks not shown.
        auto isNone = [&](int c) { return side == 1 && c == 24; };
        list("yarnColors", [&](int c) -> std::string {
            if (isNone(c)) return "[0,0,0]";
            // An unused colour leaves an empty place between the commas, which keeps the later
            // colours at their own index.
            return used[c] ? rgbOf(absolute(c)) : "";
        }, false);
        list("yarnColorLabel", [&](int c) -> std::string {
            if (isNone(c) || !used[c]) return "";
            const int a = absolute(c);
            if (a < 0 || a >= kYarnRecords) return "";
            const YarnRecord &y = yarnTable[a];
            const ColorEntry *e = colourEntry(a);
            const std::string code = textOr(y.colorCode, e ? e->name : nullptr);
            const std::string name = textOr(y.colorName, e ? e->code : nullptr);
            return jsString(code + " " + name);
        }, false);
        list("yarnCountLabel", [&](int c) -> std::string {
            if (isNone(c) || !used[c]) return "";
            const YarnRecord &y = yarnTable[absolute(c)];
            std::string t = yarnCountText(&y);
            if (y.twistDirection != '0') t += std::string(" ") + yarnTwistText(&y);
            return jsString(t);
        }, false);
        list("yarnDiameterMm", [&](int c) -> std::string {
            if (side == 1 && (isNone(c) || !used[c])) return "0";
            // The scale is a percentage: 150 turns a diameter of 0.4 into .6. Unlike the weft,
            // unused warp colours keep their diameter here.
            return compact(S.diameterScale / 100.0 * yarnTable[absolute(c)].diameter, 6);
        }, false);
        list("yarnTransparency", [&](int c) -> std::string {
            if (isNone(c)) return "0";
            const int t = yarnTable[absolute(c)].transparency;
            if (t == 0) return "0";
            char b[32];
            // Stored in tenths, so 25 is written as 2.5.
            std::snprintf(b, sizeof b, "%.1f", t / 10.0);
            return b;
        }, false);
        list("yarnLuster", [&](int c) -> std::string {
            if (side == 1 && (isNone(c) || !used[c])) return "0";
            return formatFloat(0.05 * yarnTable[absolute(c)].luster, 2);
        }, false);
        auto textured = [&](int c) {
            if (isNone(c)) return false;
            const YarnRecord &y = yarnTable[absolute(c)];
            return y.model != 0 && y.colorSteps != 1;
        };
        list("yarnTexture", [&](int c) -> std::string {
            if (!textured(c)) return "";
            // Listing a texture also writes its image. Only the file name goes into the page, as
            // the image lies in the target's folder.
            const std::string name = writeYarnTexture(absolute(c), target);
            if (name.empty()) return "";
            return jsString(fileNameOfPath(name.c_str()));
        }, false);
        list("yarnTextureLengthMm", [&](int c) -> std::string {
            if (!textured(c)) return "";
            const YarnRecord &y = yarnTable[absolute(c)];
            // Held to the same 8192 entries as the texture image, so the length fits the rows it
            // really has.
            const int n = std::min(std::max(y.effectEntries, 0), 8192);
            double v = 0;
            // For models 4 and 5, 300 entries with effect length 50 and diameter 0.4 give 300 x 20
            // / 100 / 15 = 4 mm. For the others, 320 entries with a twist step of 100 give 320000
            // / 3200 = 100 mm; a step of 0 leaves the length at 0.
            if (y.model == 4 || y.model == 5)
                v = n * (double(y.effectLength) * y.diameter) / 100.0 / 15.0;
            else if (std::fabs(y.twistStep) > 0)
                v = n * 1000.0 / (std::fabs(y.twistStep) * 32.0);
            char b[48];
            std::snprintf(b, sizeof b, "%.3f", v);
            return b;
        }, false);
        list("yarnTextureMultiply", [&](int c) -> std::string {
            if (!textured(c)) return "";
            // Model 1 textures have 32 columns and the others 16, so columns times this factor is
            // 32 in both cases.
            return yarnTable[absolute(c)].model == 1 ? "1" : "2";
        }, last);
    };
    sequence("yarnSequenceX", endList, 0);
    spacing("yarnOffsetCmX", warpPositions, endList);
    yarnLists(0, false);
    sequence("yarnSequenceY", pickList, 1);
    spacing("yarnOffsetCmY", weftPositions, pickList);
    // Must stay the last item: its final list closes the var statement with a semicolon where the
    // others end in a comma.
    yarnLists(1, true);

    // 15. The rest of the template.
    if (wrapped) {
        out += "</script>\n";
        for (const std::string &l : templateRest) out += l;
    }
    return true;
}

// The page is built in memory first, so a failed build gives -2 with nothing written to the
// stream. A short write gives 0. The stream is neither flushed nor closed here, which leaves
// errors that show up only then to the caller.
int writeWebglPage(FILE *out, const std::string &target) {
    std::string page;
    if (!buildWebglPage(page, target)) return -2;
    return std::fwrite(page.data(), 1, page.size(), out) == page.size() ? 1 : 0;
}
