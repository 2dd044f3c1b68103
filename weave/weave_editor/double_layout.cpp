/*
 * Assigns a layer to each end and pick from one of three sources and lays the layers out one after
 * another with gaps, so that a display position can be mapped back to its thread.
 * parseDoubleLayout rebuilds the tables in doubleLayout; the selection test, the combination index
 * and the strip painting read them, so after a change of mode, text or weave size they are stale
 * until the next parse. The guess writes texts and layer counts into the weave state and does no
 * parse of its own. The window is reached through the hooks in doubleLayoutUi, which are tested
 * for null before each call.
 */
#include "weave_editor/double_layout.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

DoubleLayoutState doubleLayout;
DoubleLayoutUi doubleLayoutUi;
int layoutScreenWidth = 0, layoutScreenHeight = 0;
uint32_t layerComboPixels[kLayerComboColors] = {};
int layerPixelDepth = 24;

std::string layoutText(int side) { return side == 0 ? weaveState.warpLayout : weaveState.weftLayout; }

// The weave state is changed first, so the text is kept even when no window hook is installed.
// Nothing is parsed here; shiftDoubleLayoutText, for example, follows the call with redraw request
// 2, whose handler parses again.
void setLayoutText(int side, const std::string &text) {
    (side == 0 ? weaveState.warpLayout : weaveState.weftLayout) = text;
    if (doubleLayoutUi.writeLayoutText) doubleLayoutUi.writeLayoutText(side, text);
}

// Without a hook the window counts as unmapped, and guessDoubleLayout then does nothing.
bool doubleLayoutWindowMapped() { return doubleLayoutUi.windowMapped && doubleLayoutUi.windowMapped(); }

static void requestLayoutRedraw(const char *n) {
    if (doubleLayoutUi.redraw) doubleLayoutUi.redraw(n);
}

// Compacts the text in place: the write pointer never gets ahead of the read pointer, so no second
// buffer is needed. "1 2 1" becomes "121".
void stripSpaces(char *text) {
    if (!text) return;
    char *out = text;
    for (char *in = text; *in; ++in)
        if (*in != ' ') *out++ = *in;
    *out = '\0';
}

namespace {

std::string withoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// A text with a character that is not a digit is read in the colour-pattern
// notation (letter A = layer 1 ...); "1" when it does not read.
std::string decodeLetterLayout(const std::string &text) {
    // The order matters: the text is checked, then handed over as the pending text, because the
    // action itself takes no text, and the result is read back from record 14.
    bool ok = checkPatternText(text.c_str(), 14, false) != 0;
    if (ok) {
        setPendingPatternText(text.c_str());
        applyPatternAction(26, -1);
        const PatternRecord &r = patternRecords[14];
        // The count must not exceed the stored sequence, or the loop below would read past its
        // end.
        ok = r.threadCount > 0 && size_t(r.threadCount) <= r.sequence.size();
        if (ok) {
            std::string out;
            out.reserve(size_t(r.threadCount));
            // The modulo folds warp colours 0..24 and weft colours 25..49 onto the same layers:
            // index 2 and index 27 both give '3'. Characters run on past '9' (index 9 gives ':'),
            // so the reader must subtract '1' rather than expect digits.
            for (int i = 0; i < r.threadCount; ++i) out.push_back(char('1' + r.sequence[size_t(i)] % 25));
            return out;
        }
    }
    // An unreadable text falls back to one layer, since a lone "1" is taken as a layer count.
    beep();
    return "1";
}

// Layer of every thread of one side (threads entries).
void layersOfSide(int s, int threads, std::vector<uint8_t> &layer) {
    // Besides the layer per thread this leaves the repeat in d.sequence, which layerOf and
    // inSelectedLayerCell index modulo its length. Modes 1 and 2 store the whole side as the
    // repeat, the text mode just the written one.
    DoubleLayoutSide &d = doubleLayout.side[s];
    layer.assign(size_t(threads), 0);
    if (d.mode == 1) {
        // Position within the dent group; groups of more than 25 threads put
        // the rest in the last layer (the per-layer tables hold 25).
        const ThreadPositionRecord &rec = threadPositions[s];
        for (int t = 0; t < threads; ++t)
            layer[size_t(t)] = uint8_t(std::clamp(rec.positionInGroup(t), 0, kMaxLayers - 1));
        d.sequence = layer;
    } else if (d.mode == 2) {
        const PatternRecord &r = patternRecords[s];
        // Colours in use are numbered consecutively in colour order: if just colours 3 and 7 have
        // threads, they become layers 0 and 1. Unused colours keep 0.
        int number[25] = {};
        int next = 0;
        for (int c = 0; c < 25; ++c) number[c] = r.colorThreadCounts[c] > 0 ? std::min(next++, kMaxLayers - 1) : 0;
        const std::vector<uint8_t> &colours = s == 0 ? weaveState.warpThreadColors : weaveState.weftThreadColors;
        for (int t = 0; t < threads; ++t) {
            // Weft colours are stored as 25..49 and are brought down to 0..24 here; a colour
            // outside its side's range goes to layer 0.
            const int c = colours[size_t(t) % colours.size()] - (s == 0 ? 0 : 25);
            layer[size_t(t)] = uint8_t(c >= 0 && c < 25 ? number[c] : 0);
        }
        d.sequence = layer;
    } else {
        std::string text = withoutSpaces(layoutText(s));
        if (!text.empty() && std::any_of(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; }))
            text = decodeLetterLayout(text);
        if (text.size() >= 2) {
            // Unused layer numbers are closed up from the top down: "1515" reads as 0, 4, 0, 4 and
            // the 4 drops to 3, 2 and 1 as j passes 3, 2 and 1. Going upwards would stop at 2 and
            // leave a hole.
            std::vector<uint8_t> seq(text.size());
            for (size_t i = 0; i < text.size(); ++i) {
                // '0' and '1' both mean layer 0, and characters above '9' from the letter notation
                // continue the count: ':' gives 9.
                const int v = text[i] > '0' ? uint8_t(text[i]) - '1' : 0;
                seq[i] = uint8_t(std::min(v, kMaxLayers - 1));
            }
            // Layer numbers in use become 0, 1, 2 ... in their order.
            for (int j = 23; j >= 0; --j)
                if (std::find(seq.begin(), seq.end(), uint8_t(j)) == seq.end())
                    for (uint8_t &v : seq)
                        if (v > j) --v;
            for (int t = 0; t < threads; ++t) layer[size_t(t)] = seq[size_t(t) % seq.size()];
            d.sequence = std::move(seq);
        } else {
            // A single character is a number of layers, not a layer: "3" acts like "123". An empty
            // text takes the count from the weave's own layer number.
            int n = text.empty() ? (s == 0 ? weaveState.warpLayers : weaveState.weftLayers) : text[0] - '0';
            n = std::min(n, kMaxLayers);
            if (n >= 2) {
                for (int t = 0; t < threads; ++t) layer[size_t(t)] = uint8_t(t % n);
                d.sequence.resize(size_t(n));
                for (int i = 0; i < n; ++i) d.sequence[size_t(i)] = uint8_t(i);
            } else {
                // With fewer than two layers an empty text leaves the sequence empty, so
                // getDoubleLayoutSequence returns null; a written text leaves one entry of 0.
                d.sequence.assign(text.empty() ? 0 : 1, 0);
            }
        }
    }
    d.sequenceLength = int(d.sequence.size());
}

}  // namespace

// Example with groups of 4 and ends in layers 0, 1, 0, 1: layer 0 starts at position 2, layer 1 at
// 6, and positions 2, 3, 6, 7 show ends 0, 2, 1, 3. Positions 4 and 5 are the gap after layer 0.
void parseDoubleLayout() {
    DoubleLayoutState &st = doubleLayout;
    const WeaveDraftState &ws = weaveState;
    st.margin = std::max(layoutScreenWidth, layoutScreenHeight) / 3 + 300;
    const int threadsOf[2] = {std::max(0, ws.ends), std::max(0, ws.picks)};
    // A new weave size empties the tables, which forces their reallocation below, and resets the
    // pointer so that it can't name a position of the old layout.
    if (ws.ends != st.tableEnds || ws.picks != st.tablePicks) {
        for (int s = 0; s < 2; ++s) {
            st.side[s].positionThread.clear();
            st.side[s].positionLayer.clear();
            st.tableSize[s] = 0;
            st.side[s].pointerPosition = 0;
        }
        st.tableEnds = ws.ends;
        st.tablePicks = ws.picks;
    }
    std::vector<uint8_t> layer;
    for (int s = 0; s < 2; ++s) {
        DoubleLayoutSide &d = st.side[s];
        const int threads = threadsOf[s];
        // Done once, before either side's layers are taken, because mode 1 reads the thread
        // positions.
        if (s == 0)
            for (int k = 0; k < 3; ++k) updateThreadSpacing(k);
        layersOfSide(s, threads, layer);

        std::fill(std::begin(d.threadCount), std::end(d.threadCount), 0);
        int highest = -1;
        for (int t = 0; t < threads; ++t) {
            // The layer can index the 25-entry arrays because every branch of layersOfSide limits
            // it to 24.
            ++d.threadCount[layer[size_t(t)]];
            highest = std::max<int>(highest, layer[size_t(t)]);
        }
        // There is at least one layer even without threads. A layer below the highest may be
        // empty, for instance when the repeat is longer than the side.
        d.layers = std::max(1, highest + 1);
        if (d.selectedLayer >= d.layers) d.selectedLayer = d.layers - 1;

        const int group = std::max(1, s == 0 ? groupEnds : groupPicks);
        d.firstPosition[0] = 2;
        for (int i = 1; i < d.layers; ++i) {
            const int e = d.firstPosition[i - 1] + d.threadCount[i - 1];
            // At least one gap position follows a layer, then the start is rounded up to 2 plus a
            // multiple of the group. With a group of 4 and e = 4, p goes from 5 to 6, so layers
            // begin on the group lines of the display.
            int p = e + 1;
            p = 2 + (p - 2 + group - 1) / group * group;
            d.firstPosition[i] = p;
        }
        // The end position goes into the entry after the last layer, for which firstPosition has
        // one element more than there can be layers.
        const int end = d.firstPosition[d.layers - 1] + d.threadCount[d.layers - 1] + st.margin;
        d.firstPosition[d.layers] = end;

        // The tables hold every position up to the end position, and at
        // least the threads with twice the margin.
        const int wanted = std::max(threads + st.margin + 300, end + 1);
        // The tables grow but don't shrink while the weave size stays the same. They are refilled
        // on every parse because the layout can change without the size.
        if (wanted > st.tableSize[s]) {
            d.positionThread.assign(size_t(wanted), 0);
            d.positionLayer.assign(size_t(wanted), kGapLayer);
            st.tableSize[s] = wanted;
        }
        std::fill(d.positionLayer.begin(), d.positionLayer.end(), uint8_t(kGapLayer));
        // Gap positions also hold thread 0, so isThread must be asked before an entry is used.
        std::fill(d.positionThread.begin(), d.positionThread.end(), 0);
        for (int i = 0; i < d.layers; ++i) {
            const int first = d.firstPosition[i], last = first + d.threadCount[i];
            const int next = d.firstPosition[i + 1];
            for (int p = first; p < last; ++p) d.positionLayer[size_t(p)] = uint8_t(i);
            for (int p = last; p < next; ++p) d.positionLayer[size_t(p)] = uint8_t(kGapLayer + i);
        }
        int cursor[kMaxLayers];
        // One write position per layer; taking the threads in ascending order keeps their weave
        // order within a layer.
        for (int i = 0; i < kMaxLayers; ++i) cursor[i] = d.firstPosition[std::min(i, d.layers)];
        for (int t = 0; t < threads; ++t) d.positionThread[size_t(cursor[layer[size_t(t)]]++)] = t;
    }
    st.parsedOnce = true;
}

// The pointer leads into the side's own vector and holds until the next parse changes it. The
// length is set to 0 for an invalid side.
const uint8_t *getDoubleLayoutSequence(int side, int *length, int reparse) {
    if (side != 0 && side != 1) {
        if (length) *length = 0;
        return nullptr;
    }
    if (reparse) parseDoubleLayout();
    const DoubleLayoutSide &d = doubleLayout.side[side];
    if (length) *length = d.sequenceLength;
    return d.sequence.empty() ? nullptr : d.sequence.data();
}

// Modes above 2 are limited to 2, so 12 and 15 both give weft mode 2. The text field is usable in
// mode 0 alone, where the text decides the layout.
void setDoubleLayoutMode(int n) {
    if (n < 0) return;
    if (n < 10)
        doubleLayout.side[0].mode = std::min(n, 2);
    else
        doubleLayout.side[1].mode = std::min(n - 10, 2);
    if (doubleLayoutUi.setTextSensitive)
        for (int s = 0; s < 2; ++s) doubleLayoutUi.setTextSensitive(s, doubleLayout.side[s].mode == 0);
    parseDoubleLayout();
    requestLayoutRedraw("2");
}

// "123" with n = 1 gives "312", with n = -1 "231"; reversed first, n = 1 gives "132".
std::string rotateLayoutText(const std::string &text, int reverse, int n) {
    const int length = int(text.size());
    if (length < 2) return text;
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); })) return text;
    while (n < 0) n += length;
    n %= length;
    std::string old = text;
    if (reverse) std::reverse(old.begin(), old.end());
    std::string out(size_t(length), ' ');
    for (int j = 0; j < length; ++j) out[size_t(j)] = old[size_t((length + j - n) % length)];
    return out;
}

// The early return is for texts the rotation refuses. A text that merely looks the same
// afterwards, such as "111", is still stored and redrawn.
void shiftDoubleLayoutText(int side, int reverse, int n) {
    if (side != 0 && side != 1) return;
    const std::string text = layoutText(side);
    const std::string rotated = rotateLayoutText(text, reverse, n);
    if (rotated == text && (text.size() < 2 || std::any_of(text.begin(), text.end(), [](unsigned char c) {
                                return std::isalpha(c);
                            })))
        return;
    setLayoutText(side, rotated);
    requestLayoutRedraw("2");
}

// A side with fewer than two sequence entries gets -1. In cell mode such a side doesn't restrict
// the selection, but if neither side is layered no cell counts as selected.
bool inSelectedLayerCell(int end, int pick) {
    const DoubleLayoutState &st = doubleLayout;
    const DoubleLayoutSide &wa = st.side[0], &we = st.side[1];
    const int w = wa.sequenceLength >= 2 ? wa.sequence[size_t(end % wa.sequenceLength)] : -1;
    const int f = we.sequenceLength >= 2 ? we.sequence[size_t(pick % we.sequenceLength)] : -1;
    switch (st.selectionMode) {
    case 1: return w >= 0 && w == wa.selectedLayer;
    case 2: return f >= 0 && f == we.selectedLayer;
    default:
        if (w < 0 && f < 0) return false;
        if (w < 0) return f == we.selectedLayer;
        if (f < 0) return w == wa.selectedLayer;
        return w == wa.selectedLayer && f == we.selectedLayer;
    }
}

// With two warp layers, end layer 1 and pick layer 1 give 1 + 1 * 2 = 3, and 22 when raised.
// Beyond 19 combinations the colours repeat.
int layerComboIndex(int raised, int end, int pick) {
    const DoubleLayoutState &st = doubleLayout;
    const int w = st.side[0].layerOf(end), f = st.side[1].layerOf(pick);
    return (w + f * std::max(1, st.side[0].layers)) % 19 + (raised ? 19 : 0);
}

namespace {
const uint8_t kComboBase[19][3] = {
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0}, {0, 255, 255}, {255, 0, 255},
    {255, 128, 0},   {128, 255, 0}, {0, 128, 255}, {0, 255, 128}, {255, 0, 128}, {128, 0, 255}, {128, 0, 0},
    {0, 128, 0},     {0, 0, 128},   {128, 128, 0}, {0, 128, 128}, {128, 0, 128}};
}

uint32_t layerComboColorFor(int n, int flags) {
    n = std::clamp(n, 0, kLayerComboColors - 1);
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        int v = kComboBase[n % 19][c];
        // For a component of 128, flag 1 darkens to 96 and flag 2 lightens to 212. Flag 3 cuts the
        // raised half of the table to a third and leaves the lowered half unchanged.
        switch (flags & 3) {
        case 1: v = v - v / 4; break;
        case 2: v = v + (510 - 2 * v) / 3; break;
        case 3: v = n >= 19 ? v / 3 : v; break;
        default: break;
        }
        out = out << 8 | uint32_t(v);
    }
    return out;
}

uint32_t layerComboColor(int n) { return layerComboColorFor(n, layerColorMode); }

// The pixels are fixed from the colour mode and depth in force now, so a change of either needs
// another call. Depth 16 packs 5, 6 and 5 bits.
void buildLayerComboPixels() {
    for (int n = 0; n < kLayerComboColors; ++n) {
        const uint32_t rgb = layerComboColor(n);
        const uint32_t r = rgb >> 16 & 0xff, g = rgb >> 8 & 0xff, b = rgb & 0xff;
        layerComboPixels[n] = layerPixelDepth == 16 ? ((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3) : rgb;
    }
}

// ---- layout guess ---------------------------------------------------------------

std::string normaliseLayoutText(const std::string &input) {
    // The text is cut to its smallest period, which need not divide the length, and renumbered by
    // first appearance: "3131" becomes "31", then "12", and finally "2".
    std::string text = input;
    const size_t length = text.size();
    if (length >= 2) {
        for (size_t p = 1; p < length; ++p) {
            bool period = true;
            for (size_t i = p; i < length && period; ++i) period = text[i % p] == text[i];
            if (period) {
                text.resize(p);
                break;
            }
        }
    }
    std::string seen;
    for (char &c : text) {
        size_t k = seen.find(c);
        if (k == std::string::npos) {
            seen.push_back(c);
            k = seen.size() - 1;
        }
        c = char('1' + std::min<size_t>(k, kMaxLayers - 1));
    }
    // All characters different means the layers simply alternate, which the layout notation writes
    // as their count; above 9 that would need two characters.
    if (!text.empty() && seen.size() == text.size() && text.size() <= 9) text = std::string(1, char('0' + text.size()));
    return text;
}

void normaliseLayoutText(char *text) {
    if (!text) return;
    const std::string out = normaliseLayoutText(std::string(text));
    std::memcpy(text, out.c_str(), out.size() + 1);  // never longer than the input
}

// Repeated calls on the same weave step through four guesses: bit 1 of the repeat count selects
// transitions instead of set-bit counts, bit 0 a pattern text instead of a layer number.
void guessDoubleLayout() {
    if (!doubleLayoutWindowMapped()) return;
    WeaveDraftState &ws = weaveState;
    const BitMatrix &m = ws.weave;
    if (!m.bits || m.width <= 0 || m.height <= 0) return;
    const int ends = m.width, picks = m.height;
    DoubleLayoutState &st = doubleLayout;

    int setBits = 0;
    for (int y = 0; y < picks; ++y)
        for (int x = 0; x < ends; ++x) setBits += getMatrixBit(&m, x, y);
    // The sum wraps at 32 bits, so the set bits count modulo 256. Different weaves with an equal
    // signature are taken for a repeat.
    const uint32_t signature = uint32_t(ends % 256) + uint32_t(picks % 256) * 256u + uint32_t(m.bits[0]) * 65536u +
                               uint32_t(setBits) * 16777216u;
    if (signature == st.guessSignature) {
        ++st.guessRepeat;
    } else {
        st.guessSignature = signature;
        st.guessRepeat = 0;
    }
    const bool transitions = st.guessRepeat & 2, texts = st.guessRepeat & 1;

    const int E = std::min(ends, 100), Pk = std::min(picks, 100);
    const int dw = std::clamp(ends / 2, 1, 9), dp = std::clamp(picks / 2, 1, 9);
    int endCount[100] = {}, pickCount[100] = {};
    auto W = [&](int e, int p) { return getMatrixBit(&m, e, p); };
    int layersOf[2] = {9, 9};
    if (!transitions) {
        for (int e = 0; e < E; ++e)
            for (int p = 0; p < Pk; ++p)
                if (W(e, p)) {
                    ++endCount[e];
                    ++pickCount[p];
                }
        // For each candidate k the counts are split into k interleaved classes, and D sums the
        // distances from the class means. Counts 1, 3, 1, 3 give D = 0 for k = 2 and 4 for k = 1.
        // The allowance grows as k falls, which favours fewer layers.
        auto byCounts = [](const int *count, int n, int dmax, int total) {
            double taken = 10100;
            int result = 9;
            for (int k = dmax; k >= 1; --k) {
                double S[10] = {};
                for (int i = 0; i < k; ++i) {
                    int members = n / k + (i < n % k ? 1 : 0);
                    double sum = 0;
                    for (int e = i; e < n; e += k) sum += count[e];
                    S[i] = members ? sum / members : 0;
                }
                double D = 0;
                for (int e = 0; e < n; ++e) D += std::abs(S[e % k] - count[e]);
                if (D - double(total / (2 * k)) <= taken) {
                    taken = D;
                    result = k;
                }
            }
            return result;
        };
        layersOf[0] = byCounts(endCount, E, dw, ends);
        layersOf[1] = byCounts(pickCount, Pk, dp, picks);
    } else {
        int64_t counter[2][10] = {};
        // Ten extra entries, wrapped round the weave, let every cell be compared with the one up
        // to 9 threads further on.
        std::vector<int> R(size_t(std::max(E, Pk) + 10));
        for (int p = 0; p < Pk; ++p) {
            for (int k = 0; k < E + 10; ++k) R[size_t(k)] = W(k % ends, p);
            for (int k = 0; k < E; ++k) {
                for (int d = dw; d >= 1; --d)
                    if (R[size_t(k)] != R[size_t(k + d)]) ++counter[0][d];
                if (R[size_t(k)] != R[size_t(k + 1)]) ++pickCount[p];
            }
        }
        for (int e = 0; e < E; ++e) {
            for (int k = 0; k < Pk + 10; ++k) R[size_t(k)] = W(e, k % picks);
            for (int k = 0; k < Pk; ++k) {
                for (int d = dp; d >= 1; --d)
                    if (R[size_t(k)] != R[size_t(k + d)]) ++counter[1][d];
                if (R[size_t(k)] != R[size_t(k + 1)]) ++endCount[e];
            }
        }
        const int64_t cells = int64_t(ends) * picks;
        for (int s = 0; s < 2; ++s) {
            int64_t taken = 10100;
            const int dmax = s == 0 ? dw : dp;
            // A layer count that fits leaves few differences at its distance; the allowance again
            // favours smaller distances.
            for (int d = dmax; d >= 1; --d)
                if (counter[s][d] - cells / (8 * d) <= taken) {
                    taken = counter[s][d];
                    layersOf[s] = d;
                }
        }
    }

    for (int s = 0; s < 2; ++s) {
        int layers = layersOf[s];
        std::string text;
        if (!texts) {
            text = std::to_string(layers);
        } else {
            const int *count = s == 0 ? endCount : pickCount;
            const int n = s == 0 ? E : Pk;
            const int divisor = std::max(1, s == 0 ? picks : ends);
            if (std::all_of(count, count + n, [&](int c) { return c == count[0]; })) {
                text = "1";
                layers = 1;
            } else {
                // Counts are sorted into steps of an eighth: with 8 picks, ends of 2 and 6 raised
                // picks give '3' and '7', so "3737" is normalised to "2".
                for (int i = 0; i < n; ++i) text.push_back(char('1' + std::min(24, count[i] * 8 / divisor)));
                text = normaliseLayoutText(text);
            }
        }
        (s == 0 ? ws.warpLayers : ws.weftLayers) = std::clamp(layers, 1, 16);
        setLayoutText(s, text);
    }
    if (doubleLayoutUi.setLayerFields) doubleLayoutUi.setLayerFields();
    if (doubleLayoutUi.sizeChanged) doubleLayoutUi.sizeChanged();
}

// A pointer position of 0 on one side stands for the strip beside the other side's threads. The
// entry is found modulo the pattern length, so the change applies to that thread in every repeat.
int paintStripColourAtPointer() {
    if (currentColorKind != kThreadColor) return -1;
    const DoubleLayoutSide &warp = doubleLayout.side[0], &weft = doubleLayout.side[1];
    const int colour = currentColorIndex;
    int side = -1, thread = 0;
    if (warp.pointerPosition == 0 && weft.isThread(weft.pointerPosition) && colour >= 25 && colour <= 49 &&
        weft.mode != 2) {
        side = 1;
        thread = weft.positionThread[size_t(weft.pointerPosition)];
    } else if (weft.pointerPosition == 0 && warp.isThread(warp.pointerPosition) && colour >= 0 && colour <= 24 &&
               warp.mode != 2) {
        side = 0;
        thread = warp.positionThread[size_t(warp.pointerPosition)];
    }
    if (side < 0) return -1;
    PatternRecord &r = patternRecords[side];
    const int n = std::min<int>(r.threadCount, int(r.sequence.size()));
    if (n <= 0 || thread < 0) return -1;
    uint8_t &entry = r.sequence[size_t(thread % n)];
    // An unchanged colour reports -1, which spares the caller a repaint.
    if (entry == uint8_t(colour)) return -1;
    entry = uint8_t(colour);
    rebuildPatternText(side);
    return side;
}
