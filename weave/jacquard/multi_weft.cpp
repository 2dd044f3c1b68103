// Conversion types 7 and 8: the design with a ground weft and up to 15 extra
// wefts. Each pick of the weft pick sequence weaves its design row with the
// weaves of its weft's page of the assignment; optional wefts go in only
// where the row needs them, the boundaries between colours are cleaned, and
// type 8 cuts the extra wefts behind the fabric between motifs.
#include "jacquard/multi_weft.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/tiled_rows.h"
#include "jacquard/weft_layout.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_state.h"

// Turns the loaded design image into the weave matrix, the weft colours and the grouping of the
// picks. The conversion first tabulates weave, class and letter for each weft page and colour. It
// then decides which picks go in and in what colour, and writes the weave pick by pick from the
// bottom row up. A pick is built in per-end buffers, edited at colour boundaries, then for the cut
// type at its floats, and packed into bits. Extra wefts may also alter ground picks already
// written, so picks must be filled in order. Tying long floats, doubling picks and grouping follow
// on the finished matrix.
MultiWeftLinks multiWeftLinks;
// Emptied at the start of each run. It gets one pick number for each doubled pick that is left
// with an odd number of cut positions.
std::vector<int> multiWeftCutErrors;
std::string multiWeftGroupingText;
// Set only by a type 8 conversion; a type 7 run leaves the earlier value standing.
int multiWeftCutLength = 0;

namespace {

using jacquard_rows::copyBits;
using jacquard_rows::tileRow;
using jacquard_rows::TiledRow;

// Marks a pick that carries no thread of its own: picks left out, and picks put in only as false
// fringe. The pick numbers in cut messages skip this colour.
constexpr int kNoWeftColour = 49;
constexpr int kMaxWefts = 16;
// Sizes the cut table before the weave is touched: 50 entries for each pick of the undoubled
// weave, so 1000 picks reserve 50000.
constexpr int kCutEntriesPerPick = 50;

// A silent conversion (command 49) rings no bell, the clash of two weft
// wishes in one row included.
void bellUnlessSilentMultiWeft() {
    if (!jacquardAssignment.silentConversion) beep();
}

bool usable(const WeaveEntry &e) { return e.matrix.bits && e.matrix.width > 0 && e.matrix.height > 0; }

// The weave of a slot; a slot without weave, or one past the assignment (a
// design of more than 256 colours on a high page), takes the default entry.
const WeaveEntry &weaveOfSlot(int slot) {
    if (slot >= 0 && slot < kAssignmentSlots) {
        const WeaveEntry &e = jacquardAssignment.weaveEntries[slot];
        if (usable(e)) return e;
    }
    return defaultWeaveEntry();
}

// 0 means no wish. The conversion reads the value modulo 100 as a colour, with 50 set apart as the
// value that asks for no pick, and takes values over 100 as a lowered wish of the same colour: 131
// gives colour 31.
int letterOfSlot(int slot) { return slot >= 0 && slot < kAssignmentSlots ? jacquardAssignment.slotWeftLetter[slot] : 0; }

inline int bitAt(const WeaveEntry &e, int x, int y) {
    const BitMatrix &m = e.matrix;
    return getMatrixBit(&m, x % m.width, y % m.height);
}

// Weave class: 0 warp effect, 1 weft effect, 2 balanced, 3 neither.
int classify(const WeaveEntry &e, int page, int letter, bool type8) {
    // The share of raised points decides: at least 58 % is warp effect, at most 42 % weft effect.
    // An 8 by 8 weave with 8 raised points gives 800 against 42 * 64 = 2688, so class 1.
    const BitMatrix &m = e.matrix;
    const int w = m.width, h = m.height;
    int64_t s = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s += getMatrixBit(&m, x, y);
    const int64_t n = int64_t(w) * h;
    // Only the ground page puts empty and full weaves in class 3. On an extra weft's page an empty
    // weave counts as weft effect and a full one as warp effect.
    if (page == 0 && (s == 0 || s == n || letter % 100 == 50)) return 3;
    int c = 2;
    if (100 * s >= 58 * n) c = 0;
    else if (100 * s <= 42 * n) c = 1;
    if (c != 2 || page == 0) return c;
    // A balanced weave with a float as long as the weave is wide or high.
    bool rowFloat = false, columnFloat = false;
    // A row that equals its own first point all the way is a float over the whole repeat. In a 2
    // by 2 weave with one full and one empty row, half the points are raised, yet both rows float,
    // so the result is 3 and not 2.
    for (int y = 0; y < h && !rowFloat; ++y) {
        int k = 0;
        while (k < w && getMatrixBit(&m, k, y) == getMatrixBit(&m, 0, y)) ++k;
        rowFloat = k == w;
    }
    for (int x = 0; x < w && !columnFloat; ++x) {
        int k = 0;
        while (k < h && getMatrixBit(&m, x, k) == getMatrixBit(&m, x, 0)) ++k;
        columnFloat = k == h;
    }
    // The cutting steps look for class 0 to find where an extra weft lies behind, so for type 8 a
    // balanced weave with a column float must count as warp effect.
    if (type8 && columnFloat) return 0;
    return rowFloat || columnFloat ? 3 : 2;
}




// Bits run from the highest down, and the spare bits of the last byte stay zero. With 10 ends the
// first byte is 0xFF and the second 0xC0.
void fillRowRaised(uint8_t *row, int ends) {
    const size_t full = size_t(ends) / 8;
    std::memset(row, 0xFF, full);
    if (ends & 7) row[full] = uint8_t(0xFF << (8 - (ends & 7)));
}

// The pattern tool's decoding of the weft pattern text into weft colours.
std::vector<int> decodeWeftColours(const std::string &text) {
    // Works through pattern record 14: the text is checked, set as pending and applied, and only
    // then is the record read. An empty or refused text gives an empty list, which makes the
    // caller fall back on the ground page's wishes.
    std::vector<int> colours;
    if (text.empty() || !checkPatternText(text.c_str(), 14, false)) return colours;
    setPendingPatternText(text.c_str());
    applyPatternAction(26, -1);
    const PatternRecord &r = patternRecords[14];
    for (int i = 0; i < r.threadCount && i < int(r.sequence.size()); ++i) {
        const int s = r.sequence[size_t(i)];
        // Brings both numberings into 25 to 49: 3 becomes 28, 30 stays 30, and 60 is held at 49.
        colours.push_back(std::min((s >= 25 ? s - 25 : s) + 25, kNoWeftColour));
    }
    return colours;
}

// A cut position of a marked pick: its end and whether its float was
// shorter than the cut length.
struct CutPosition {
    int32_t end;
    // Counted in the weave before doubling; finishDoubleCut compares it with the old pick numbers.
    int32_t pick;
    uint8_t shortFloat;
};

struct RunMultiWeft {
    int start, length;
};

// Serves one conversion. The row counters, the last ground pick and the cut table start empty with
// the object and build up as the picks are filled, so an object must not be run twice.
class MultiWeftConversion {
public:
    explicit MultiWeftConversion(bool type8) : type8_(type8), cs_(conversionSettings) {}
    int run();

private:
    // Colour index k of a pixel: its assignment position, or C for a
    // position outside the design's colours (the default weave, no wish).
    int slotOf(int w, int k) const { return k < C_ ? w * kAssignmentPage + k : -1; }
    // The tables have C_ + 1 columns for each weft; the last one holds the default weave for
    // pixels outside the design's colours. The weft must be below S_, which run checks against the
    // layout before anything is read.
    int cls(int w, int k) const { return classes_[size_t(w) * size_t(C_ + 1) + size_t(k)]; }
    int letter(int w, int k) const { return letters_[size_t(w) * size_t(C_ + 1) + size_t(k)]; }
    const WeaveEntry &weave(int w, int k) const { return *weaves_[size_t(w) * size_t(C_ + 1) + size_t(k)]; }
    // The layout repeats over the whole height, so a pick past the end is valid too; run relies on
    // this when it looks one pick ahead.
    int weftOf(int p) const { return weftLayout[p % L_]; }
    bool groundPick(int p) const { return p >= 0 && weftOf(p) == 0; }

    bool prepare();
    void notePresent(int p);
    void insertPicks();
    void fillPick(int p);
    void treatBoundaries(int p, int w);
    void cutExtraWeft(int p, int w);
    void bindGround(int x);
    void finishDoubleCut();
    void buildGroupingText();

    const bool type8_;
    const ConversionSettings &cs_;
    // Ends, picks, layout length, number of weft systems, number of systems that go in on every
    // one of their picks, and number of design colours. T_ grows when picks are doubled; the
    // others stay as prepare sets them.
    int E_ = 0, T_ = 0, L_ = 1, S_ = 1, A_ = 1, C_ = 0;
    bool direct_ = false;
    std::vector<uint8_t> classes_, letters_;
    std::vector<const WeaveEntry *> weaves_;
    // For each colour, whether an extra weft's boundary there may raise ends of the last ground
    // pick.
    std::vector<uint8_t> groundMark_;
    std::vector<uint32_t> signature_;
    std::vector<uint8_t> cutPresent_;
    uint16_t pixelIndex_[256] = {};
    std::vector<uint8_t> present_;
    std::vector<uint8_t> inserted_, colours_;
    // Per end of the current pick: colour index and value.
    std::vector<uint16_t> k_;
    std::vector<uint8_t> v_;
    std::vector<TiledRow> tiled_;
    // Weave row reached by each weft. Each weft advances on its own count, so its weave runs on
    // unbroken whatever lies between its picks.
    int rowCounter_[kMaxWefts] = {};
    int lastGround_ = -1;
    int back_ = 1;
    // Double cut.
    bool doubleCut_ = false;
    std::vector<CutPosition> cutTable_;
    size_t cutCapacity_ = 0;
    std::vector<uint8_t> marked_;
    std::vector<CutPosition> pickCuts_;
    std::vector<int> doubledSource_;  // after a double cut: the old pick of each pick
};

// The order matters: A_ is limited by S_, and slotOf reads C_, so these come before the tables.
// Vectors may throw when memory runs out; run catches that and takes the weave back.
bool MultiWeftConversion::prepare() {
    const DesignImage &im = designImage;
    E_ = xExpansionLength;
    T_ = yExpansionLength;
    L_ = std::max(weftLayoutLength, 1);
    S_ = std::clamp(cs_.extraWeftWishSystems, 1, kMaxWefts);
    A_ = std::clamp(cs_.alwaysWeftWish, 0, S_);
    C_ = std::clamp(im.designColorCount, 0, kMaxDesignColors);
    // When each end is exactly one pixel, fillPick can read the design row directly and leave out
    // the expansion table.
    direct_ = E_ == im.width && im.divisionX == 1;
    // The bit that puts a cut float on the side where it is cut: 1 raises the warp over the weft,
    // 0 lowers it when the cut is on the face.
    back_ = cs_.coupeOnFace ? 0 : 1;
    for (int px = 0; px < 256; ++px) {
        const int position = jacquardAssignment.colorSlot[px];
        pixelIndex_[px] = uint16_t(position < C_ ? position : C_);
    }
    const size_t cells = size_t(S_) * size_t(C_ + 1);
    classes_.assign(cells, 0);
    letters_.assign(cells, 0);
    weaves_.assign(cells, nullptr);
    for (int w = 0; w < S_; ++w)
        for (int k = 0; k <= C_; ++k) {
            const int slot = slotOf(w, k);
            const size_t i = size_t(w) * size_t(C_ + 1) + size_t(k);
            weaves_[i] = &weaveOfSlot(slot);
            letters_[i] = uint8_t(letterOfSlot(slot));
            classes_[i] = uint8_t(classify(*weaves_[i], w, letters_[i], type8_));
        }
    groundMark_.assign(size_t(C_ + 1), 0);
    signature_.assign(size_t(C_ + 1), 0);
    for (int k = 0; k <= C_; ++k) {
        for (int w = 0; w < S_; ++w) {
            // Two bits hold a class from 0 to 3, so 16 wefts fill the 32 bits. Classes 1, 0 and 2
            // for wefts 0, 1 and 2 give 1 + 0 + 32 = 33.
            signature_[size_t(k)] += uint32_t(cls(w, k)) << (2 * (w % 16));
            if (cls(w, k) != 1) continue;
            // Without the setting, weft effect on any page marks the colour. With it, only an
            // extra weft's effect counts, and only where the ground itself is not weft effect.
            if (!cs_.skipGroundAlways || (w > 0 && cls(0, k) != 1)) groundMark_[size_t(k)] = 1;
        }
    }
    cutPresent_.assign(size_t(S_), 0);
    if (type8_) {
        for (int w = cs_.coupeKeepGround ? A_ : 0; w < S_; ++w) {
            // The cut weave sits on each page just after the last design colour. This is a real
            // slot and not the default column, which is why slotOf is not used here. A cut weave
            // without a raised point switches off float cutting for that weft.
            const WeaveEntry &e = weaveOfSlot(w * kAssignmentPage + C_);
            bool any = false;
            for (int y = 0; y < e.matrix.height && !any; ++y)
                for (int x = 0; x < e.matrix.width && !any; ++x) any = getMatrixBit(&e.matrix, x, y);
            cutPresent_[size_t(w)] = any;
        }
    }
    present_.assign(size_t(C_ + 1), 0);
    inserted_.assign(size_t(T_), 0);
    colours_.assign(size_t(T_), 0);
    k_.assign(size_t(E_), 0);
    v_.assign(size_t(E_), 0);
    tiled_.resize(cells);
    marked_.assign(size_t(T_), 0);
    return true;
}

// Reads the design row at its own width, not expanded to ends, as only the presence of a colour
// matters and not its place.
void MultiWeftConversion::notePresent(int p) {
    const DesignImage &im = designImage;
    std::fill(present_.begin(), present_.end(), 0);
    const int r = yExpansionTable[p];
    const uint8_t *src = im.pixels.data() + size_t(r) * size_t(im.bytesPerRow);
    for (int x = 0; x < im.width; ++x) present_[pixelIndex_[src[x]]] = 1;
}

// Decides for each pick whether it goes in and in which colour, before any weave is written. Later
// steps override earlier ones: wishes first, then the ground colour sequence, then the neighbours
// of inserted picks, and last the no-weft colour for picks still left out.
void MultiWeftConversion::insertPicks() {
    int table[kMaxWefts];
    for (int w = 0; w < kMaxWefts; ++w) table[w] = 25 + w;
    const int minimum = std::clamp(cs_.minimumWeftWish, 1, 16);
    int n = 0;
    auto wishOf = [&](int w, int k) {
        const int l = letter(w, k);
        return l != 0 && l % 100 != 50 ? l % 100 : 0;
    };
    for (int p = 0; p < T_; ++p) {
        const int position = p % L_, w = weftOf(p);
        if (position == 0) n = 0;
        // The colours are taken from the ground pick's row and held for the extra wefts up to the
        // next ground pick, so the whole group is judged by one row. The first pick needs its own
        // reading, since the layout may begin with an extra weft.
        if (w == 0 || A_ == 0 || p == 0) notePresent(p);
        colours_[size_t(p)] = uint8_t(25 + w);
        if (w == 0 && A_ > 0) {
            for (int i = 0; i < kMaxWefts; ++i) table[i] = 25 + i;
            int given = 0, last = 0;
            // The ground page's wishes fill the table in colour order, up to 11 of them, and the
            // last one fills the rest up to entry 10. Wishes 27 and 30 give entry 0 the colour 27
            // and entries 1 to 10 the colour 30.
            for (int k = 0; k < C_ && given < 11; ++k)
                if (const int wish = wishOf(0, k)) table[given++] = last = wish;
            for (int i = given; given > 0 && i <= 10; ++i) table[i] = last;
        }
        if (w > 0 || A_ == 0) {
            // The wishes of the present colours on this weft's page.
            int seen = 0;
            bool clash = false;
            for (int k = 0; k < C_; ++k) {
                const int wish = wishOf(w, k);
                if (!wish || !present_[size_t(k)]) continue;
                table[w] = wish;
                const int c = cls(w, k);
                // Warp effect and class 3 weaves still set the colour, but differing wishes among
                // them ring no bell.
                if (c == 0 || c == 3) continue;
                if (seen && seen != wish) clash = true;
                seen = wish;
            }
            if (clash) bellUnlessSilentMultiWeft();
        }
        bool in = false;
        if (w < A_) {
            in = true;
            ++n;
            colours_[size_t(p)] = uint8_t(table[w]);
        } else {
            // An optional weft goes in when a present colour weaves it as weft effect or balanced,
            // or names a colour for it. A letter of 31 brings the pick in even on a warp effect
            // weave; a letter ending in 50 never does. With several wishes the last colour
            // decides.
            for (int k = 0; k <= C_; ++k) {
                if (!present_[size_t(k)]) continue;
                const int l = letter(w, k);
                if (l != 0 && l % 100 == 50) continue;
                const int c = cls(w, k);
                if ((c != 0 && c != 3) || l != 0) {
                    in = true;
                    ++n;
                    if (l != 0) colours_[size_t(p)] = uint8_t(l % 100);
                }
            }
            // Every optional pick the row does not need is then still inserted, but under the
            // no-weft colour.
            if (!in && cs_.falseFringe && C_ > 0) {
                in = true;
                ++n;
                colours_[size_t(p)] = kNoWeftColour;
            }
            // Forces the pick in once the places left in the layout repeat no longer cover the
            // minimum. With a layout of 4, a minimum of 3 and one pick counted, position 1 may
            // stay out (2 places left for 2 picks), but position 2 goes in, as 1 is less than 2.
            if (!in && L_ - position - 1 < minimum - n) {
                in = true;
                ++n;
                for (int k = 0; k < C_; ++k)
                    if (const int wish = wishOf(w, k)) {
                        colours_[size_t(p)] = uint8_t(wish);
                        break;
                    }
            }
        }
        inserted_[size_t(p)] = in;
    }
    // The ground picks' colours: the weft pattern text, else the ground
    // page's wishes in turn.
    if (A_ > 0) {
        std::vector<int> turn = decodeWeftColours(groundPatternText());
        if (turn.empty()) {
            for (int k = 0; k < C_; ++k)
                if (const int wish = wishOf(0, k)) turn.push_back(wish);
            // A single wish is no sequence, so the ground picks then keep the colour set in the
            // loop above.
            if (turn.size() < 2) turn.clear();
        }
        if (!turn.empty()) {
            size_t next = 0;
            // The sequence advances on ground picks only, so extra wefts between them do not shift
            // it.
            for (int p = 0; p < T_; ++p)
                if (groundPick(p)) colours_[size_t(p)] = uint8_t(turn[next++ % turn.size()]);
        }
    }
    // Type 7: picks of the same optional weft near an inserted one go in too.
    const int P = cs_.protectWeftWish;
    if (!type8_ && P > 0 && P < T_) {
        // The search reads this copy; picks added here would otherwise bring in their own
        // neighbours and spread over the whole height.
        const std::vector<uint8_t> before = inserted_;
        for (int p = 0; p < T_; ++p) {
            const int w = weftOf(p);
            if (w < A_ || !before[size_t(p)]) continue;
            for (int d = -P; d <= P; ++d) {
                // Adding T_ keeps the sum from going negative, which holds because P is below T_.
                // With 3 wefts in turn and P = 3, an inserted pick 4 brings in picks 1 and 7.
                const int q = int((int64_t(p) + d + T_) % T_);
                if (d == 0 || before[size_t(q)] || weftOf(q) != w) continue;
                inserted_[size_t(q)] = 1;
                colours_[size_t(q)] = colours_[size_t(p)];
            }
        }
    }
    for (int p = 0; p < T_; ++p)
        if (!inserted_[size_t(p)]) colours_[size_t(p)] = kNoWeftColour;
}

// Gives one end of the ground back its binding where an extra weft is fixed, using the weave
// stored after the ground page's colours. It writes straight into the matrix, so the ground picks
// must already be filled.
void MultiWeftConversion::bindGround(int x) {
    if (cs_.coupeKeepGround || lastGround_ < 0) return;
    const WeaveEntry &g = weaveOfSlot(C_);
    const int h = g.matrix.height, q = rowCounter_[0];
    BitMatrix &m = weaveState.weave;
    // The last ground pick, and each of the two picks before it that is a
    // ground pick.
    for (int back = 0; back < 3; ++back) {
        const int pick = lastGround_ - back;
        if (pick < 0) break;
        if (!groundPick(pick)) continue;
        // The ground counter moves on only just before the next ground pick, so it still names the
        // row of the last one. The double remainder keeps earlier rows in range: row 0 less 1 in a
        // weave of height 4 gives row 3.
        const int row = ((q - back) % h + h) % h;
        setMatrixBit(&m, x, pick, getMatrixBit(&g.matrix, x % g.matrix.width, row));
    }
}

// Cleans the edges between neighbouring colours in the per-end values of one pick; only the ground
// correction at the end writes into the matrix. Ends are taken cyclically, so the edge between
// last and first end is treated as well and the design repeats without a seam.
void MultiWeftConversion::treatBoundaries(int p, int w) {
    const int E = E_;
    if (E < 2) return;
    const bool ground = w == 0;
    const int skip = cs_.skipWeftWish2, clear = cs_.clearLength, clearBack = cs_.clearBack;
    const int skipBack = cs_.skipWeftWish, skipGround = cs_.skipGroundWeftWish;
    if (ground ? !(skip || clear || clearBack) : !(skip || clear || skipGround)) return;
    // Counts the ends of one colour from h onwards, stopping at the limit. Capping at E keeps a
    // row of a single colour from being counted round and round.
    auto runRight = [&](int h, int limit) {
        int m = 0;
        const int k = k_[size_t(h)];
        while (m < limit && m < E && k_[size_t((h + m) % E)] == k) ++m;
        return m;
    };
    auto runLeft = [&](int h, int limit) {
        int m = 0;
        const int k = k_[size_t(h)];
        while (m < limit && m < E && k_[size_t(((h - m) % E + E) % E)] == k) ++m;
        return m;
    };
    auto setRight = [&](int h, int count, uint8_t value) {
        for (int m = 0; m < count; ++m) v_[size_t((h + m) % E)] = value;
    };
    auto setLeft = [&](int h, int count, uint8_t value) {
        for (int m = 0; m < count; ++m) v_[size_t(((h - m) % E + E) % E)] = value;
    };
    BitMatrix &weave = weaveState.weave;
    for (int h = 0; h < E; ++h) {
        const int l = (h + E - 1) % E;
        const int kl = k_[size_t(l)], kr = k_[size_t(h)];
        if (kl == kr) continue;
        const int cl = cls(w, kl), cr = cls(w, kr);
        // Edges count only between different classes, and a balanced weave on either side keeps
        // its own binding up to the edge.
        if (cl == cr || cl == 2 || cr == 2) continue;
        if (ground && (cl == 3 || cr == 3)) continue;
        bool skipHere = skip > 0;
        if (clear > 0 && cr == 1) {
            // A weft effect area narrower than the clear length is lowered throughout, and edge
            // skipping is then off for this boundary. With a clear length of 4, an area of 3 ends
            // becomes one plain float and one of 4 keeps its weave.
            const int run = runRight(h, clear + 2);
            if (run < clear) {
                setRight(h, run, 0);
                skipHere = false;
            }
        }
        if (skipHere) {
            // On the weft effect side the ends next to the edge are lowered, so that no binding
            // point breaks the outline.
            if (cl == 1) setLeft(l, runLeft(l, skip), 0);
            if (cr == 1) setRight(h, runRight(h, skip), 0);
        }
        if (ground && clearBack > 0 && cr == 0) {
            // The counterpart for the ground: a warp effect area that is too narrow is raised
            // throughout.
            const int run = runRight(h, clearBack + 2);
            if (run < clearBack) setRight(h, run, 1);
        }
        if (!ground && skipBack > 0 && signature_[size_t(kl)] != signature_[size_t(kr)]) {
            if (cl == 0) setLeft(l, runLeft(l, skipBack), 1);
            if (cr == 0) setRight(h, runRight(h, skipBack), 1);
        }
        if (!ground && skipGround > 0 && lastGround_ >= 0) {
            const bool ml = groundMark_[size_t(kl)], mr = groundMark_[size_t(kr)];
            // Raises the warp over the last ground pick beside the edge, on the side where the
            // extra weft shows. One marked colour is enough with the setting on; otherwise both
            // sides must be marked.
            if (cs_.skipGroundAlways ? (ml || mr) : (ml && mr)) {
                if (ml && cl == 1)
                    for (int m = 0, n = runLeft(l, skipGround); m < n; ++m)
                        setMatrixBit(&weave, ((l - m) % E + E) % E, lastGround_, 1);
                if (mr && cr == 1)
                    for (int m = 0, n = runRight(h, skipGround); m < n; ++m)
                        setMatrixBit(&weave, (h + m) % E, lastGround_, 1);
            }
        }
    }
    (void)p;
}

// Works on the values left by treatBoundaries and overrides them. The edges of colours with a
// lowered wish are bound first, even when the weft has no cut weave; then each float behind is
// laid to the cutting side and its ends are fixed.
void MultiWeftConversion::cutExtraWeft(int p, int w) {
    const int E = E_;
    const int P = cs_.protectWeftWish8;
    const int coupe = cs_.coupeLength;
    const WeaveEntry &cut = weaveOfSlot(w * kAssignmentPage + C_);
    const int cutRow = rowCounter_[w] % cut.matrix.height;
    auto cutBit = [&](int x) { return getMatrixBit(&cut.matrix, x % cut.matrix.width, cutRow); };
    auto lowerWish = [&](int k) { return letter(w, k) > 100; };
    auto hasWish = [&](int k) { return letter(w, k) != 0; };
    const uint8_t back = uint8_t(back_);
    // Edges of the cut colours.
    for (int h = 0; h < E && E > 1; ++h) {
        const int l = (h + E - 1) % E;
        const int kl = k_[size_t(l)], kr = k_[size_t(h)];
        if (kl == kr) continue;
        const int cl = cls(w, kl), cr = cls(w, kr);
        if (lowerWish(kr) && cl == 0) {
            for (int m = 0; m < P && m < E && cls(w, k_[size_t((h + m) % E)]) == cr; ++m) {
                const int x = (h + m) % E;
                // The cut weave is taken as it stands for a cut on the face and inverted for a cut
                // on the back.
                v_[size_t(x)] = uint8_t(cs_.coupeOnFace ? cutBit(x) : !cutBit(x));
                bindGround(x);
            }
        }
        if (lowerWish(kl) && cr == 0) {
            for (int m = 0; m < P && m < E && cls(w, k_[size_t(((l - m) % E + E) % E)]) == cl; ++m) {
                const int x = ((l - m) % E + E) % E;
                v_[size_t(x)] = uint8_t(cs_.coupeOnFace ? cutBit(x) : !cutBit(x));
                bindGround(x);
            }
        }
    }
    if (!cutPresent_[size_t(w)] || E < 2) return;
    const bool protectAlways = cs_.coupeProtectAlways != 0;
    const bool doubling = doubleCut_ && protectAlways;
    pickCuts_.clear();
    bool mark = false;
    for (int h = 0; h < E; ++h) {
        const int l = (h + E - 1) % E;
        const int kl = k_[size_t(l)], kr = k_[size_t(h)];
        const int cl = cls(w, kl), cr = cls(w, kr);
        if (cr != 0) continue;
        // A float starts where warp effect without a wish follows another class or a colour with a
        // wish. A row that is one such float all round has no start and keeps its weave.
        if (!(cl != 0 || (hasWish(kl) && !hasWish(kr)))) continue;
        int length = 0;
        while (length < E - 1) {
            const int k = k_[size_t((h + length) % E)];
            if (cls(w, k) != 0 || hasWish(k)) break;
            ++length;
        }
        if (length == 0) continue;
        const int after = k_[size_t((h + length) % E)];
        // No fixing inside the float beside a colour with a lowered wish, because the edge loop
        // above has already bound the ends within that colour.
        const int a = lowerWish(kl) ? 0 : P, b = lowerWish(after) ? 0 : P;
        auto protect = [&] {
            for (int m = 0; m < length; ++m) {
                // Only the outer ends are fixed, and the middle stays free for the cut. With a
                // length of 20 and 4 protected ends on both sides, ends 0 to 3 and 16 to 19 may be
                // bound and 4 to 15 float.
                if (m >= a && m < length - b) continue;
                const int x = (h + m) % E;
                if (cutBit(x)) continue;
                v_[size_t(x)] = uint8_t(!back);
                bindGround(x);
            }
        };
        if (coupe <= length) {
            // The whole float is laid to the cutting side first; protect must follow, or its
            // binding points would be wiped out.
            for (int m = 0; m < length; ++m) v_[size_t((h + m) % E)] = back;
            protect();
        } else if (protectAlways && length >= 3 && length < E) {
            const int skipBack = cs_.skipWeftWish;
            for (int m = 0; m < length; ++m)
                if (doubleCut_ || m < skipBack + a || m >= length - (skipBack + b)) v_[size_t((h + m) % E)] = back;
            protect();
        }
        // The cut is placed in the middle: a float from end 10 with length 7 is cut at end 13.
        // Only a short float makes the pick a doubled one; long floats are noted as well because
        // they serve as partners.
        if (doubling && length > a + b) {
            if (length < coupe) mark = true;
            pickCuts_.push_back({int32_t((h + length / 2) % E), int32_t(p), uint8_t(length < coupe)});
        }
    }
    if (!mark) return;
    marked_[size_t(p)] = 1;
    // finishDoubleCut changes copies at each cut position, which closes round the row only with an
    // even number. One long float can be given up for this, as it is cut without doubling; if all
    // are short the number stays odd and is reported later.
    if (pickCuts_.size() % 2 == 1) {
        for (size_t i = 0; i < pickCuts_.size(); ++i)
            if (!pickCuts_[i].shortFloat) {
                pickCuts_.erase(pickCuts_.begin() + std::ptrdiff_t(i));
                break;
            }
    }
    if (cutTable_.size() + pickCuts_.size() <= cutCapacity_)
        cutTable_.insert(cutTable_.end(), pickCuts_.begin(), pickCuts_.end());
}

// Writes one row of the matrix. The runs of each colour take their part from a weave row tiled
// over the full width, so the weave keeps its place across the fabric and does not restart at each
// motif.
void MultiWeftConversion::fillPick(int p) {
    const DesignImage &im = designImage;
    WeaveDraftState &st = weaveState;
    const int E = E_, w = weftOf(p);
    uint8_t *out = st.weave.row(p);
    if (!inserted_[size_t(p)]) {
        // A pick left out gets all ends raised, so nothing of it shows on the face.
        fillRowRaised(out, E);
        return;
    }
    const int r = yExpansionTable[p];
    const uint8_t *src = im.pixels.data() + size_t(r) * size_t(im.bytesPerRow);
    if (direct_)
        for (int h = 0; h < E; ++h) k_[size_t(h)] = pixelIndex_[src[h]];
    else
        for (int h = 0; h < E; ++h) k_[size_t(h)] = pixelIndex_[src[xExpansionTable[h]]];
    const bool ground = w == 0;
    const bool treat = ground ? (cs_.skipWeftWish2 || cs_.clearLength || cs_.clearBack)
                              : (cs_.skipWeftWish2 || cs_.clearLength || cs_.skipGroundWeftWish);
    // Rows that need no editing are copied as bits; the others are spread to one byte for each end
    // first.
    const bool bytes = treat || (type8_ && !ground);
    const int counter = rowCounter_[w];
    // The weave of a run of equal pixels is looked up once.
    int h = 0;
    while (h < E) {
        const int k = k_[size_t(h)];
        int end = h + 1;
        while (end < E && k_[size_t(end)] == k) ++end;
        const size_t key = size_t(w) * size_t(C_ + 1) + size_t(k);
        const WeaveEntry &e = *weaves_[key];
        TiledRow &t = tiled_[key];
        const int row = counter % e.matrix.height;
        // The tiled row is kept for each weft and colour and renewed only when the weave row
        // changes, which saves tiling it again for every run.
        if (t.weaveRow != row || t.bytes.empty()) {
            tileRow(e.matrix, row, E, t.bytes);
            t.weaveRow = row;
        }
        if (bytes)
            for (int x = h; x < end; ++x) v_[size_t(x)] = uint8_t(getRowBit(t.bytes.data(), x));
        else
            copyBits(out, t.bytes.data(), h, end);
        h = end;
    }
    if (!bytes) return;
    // Boundaries come first, so that the cut and its binding points have the last word.
    if (treat) treatBoundaries(p, w);
    if (type8_ && !ground) cutExtraWeft(p, w);
    std::memset(out, 0, size_t(E + 7) / 8);
    for (int x = 0; x < E; ++x)
        if (v_[size_t(x)]) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// Weaves each marked pick twice and shares its floats between the two copies. Colours, design rows
// and the pick count grow along with the matrix. If the larger matrix cannot be had, the weave
// stays undoubled.
void MultiWeftConversion::finishDoubleCut() {
    WeaveDraftState &st = weaveState;
    const int E = E_;
    std::vector<int> source;  // old pick of each new pick
    // Leads from an old pick to its first copy; -1 stays for picks beyond the largest weave. With
    // pick 2 of 4 marked, the new picks come from 0, 1, 2, 2, 3 and old pick 2 starts at 2.
    std::vector<int> firstCopy(size_t(T_), -1);
    for (int p = 0; p < T_ && int(source.size()) < kJacquardWeaveMax; ++p) {
        firstCopy[size_t(p)] = int(source.size());
        source.push_back(p);
        if (marked_[size_t(p)] && int(source.size()) < kJacquardWeaveMax) source.push_back(p);
    }
    const int N = int(source.size());
    BitMatrix old;
    if (!allocMatrix(&old, E, T_)) return;
    copyMatrix(&st.weave, &old);
    // Allocated with calloc because it replaces yExpansionTable, which is released with free.
    auto *y = static_cast<int32_t *>(std::calloc(size_t(N) + 1, sizeof(int32_t)));
    if (!y || !resizeMatrix(&st.weave, E, N)) {
        std::free(y);
        bellUnlessSilentMultiWeft();
        return;
    }
    const size_t rowBytes = size_t(E + 7) / 8;
    std::vector<uint8_t> colours(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
        const int p = source[size_t(i)];
        std::memcpy(st.weave.row(i), old.row(p), rowBytes);
        colours[size_t(i)] = colours_[size_t(p)];
        y[i] = yExpansionTable[p];
    }
    std::free(yExpansionTable);
    yExpansionTable = y;
    yExpansionLength = pickCount = conversionPicks = N;
    colours_ = colours;
    doubledSource_ = source;
    // From here T_ counts new picks, while marked_ and the cut table keep the old numbers; the
    // loop below therefore runs over the size of marked_.
    T_ = st.picks = N;
    const uint8_t back = uint8_t(back_);
    auto setRange = [&](int pick, int from, int to) {
        // Ends from `from` up to but not including `to`, cyclically.
        for (int x = from; x != to; x = (x + 1) % E) setMatrixBit(&st.weave, x, pick, back);
    };
    size_t index = 0;
    // Carried on from one marked pick to the next. An even number of cuts flips it an odd number
    // of times, so the copy that begins changes from pick to pick.
    int selector = 1;  // 0 first copy, 1 second copy
    int exchanged = 0;
    const int n = cs_.doubleCoupeExchange;
    const char *cutText = jacquardLinks.messageText ? jacquardLinks.messageText(1224) : nullptr;
    const char *pickText = jacquardLinks.messageText ? jacquardLinks.messageText(49) : nullptr;
    std::vector<int> ownCount(marked_.size(), 0);
    for (const CutPosition &c : cutTable_) ++ownCount[size_t(c.pick)];
    for (int p = 0; p < int(marked_.size()); ++p) {
        if (!marked_[size_t(p)]) continue;
        const int first = firstCopy[size_t(p)];
        // The height limit may have kept out the second copy; such a pick stays single.
        if (first < 0 || first + 1 >= N || source[size_t(first + 1)] != p) continue;
        if (cutTable_.size() - index < 2) continue;
        if (ownCount[size_t(p)] % 2 == 1) {
            int hidden = 0;
            for (int i = 0; i < first + 1; ++i) hidden += colours_[size_t(i)] == kNoWeftColour;
            // Counted from 1 over picks with a thread only: first copy 9 with 3 no-weft picks up
            // to it is reported as 7.
            const int number = std::max(0, first + 1 - hidden);
            // Shown in a silent conversion too: the weave it made has a
            // pick that cannot be cut as asked.
            multiWeftCutErrors.push_back(number);
            char text[512];
            std::snprintf(text, sizeof text, "%s\n%s: %d", cutText ? cutText : "Double cut in a pick",
                          pickText ? pickText : "Weft", number);
            if (multiWeftLinks.showErrorText) multiWeftLinks.showErrorText(text);
        }
        if (cutTable_[index].pick != p || cutTable_[index + 1].pick != p) {
            // A pick without two entries of its own cannot be shared out, so its second copy lies
            // wholly on the cutting side. The index then moves past this pick to stay in step.
            for (int x = 0; x < E; ++x) setMatrixBit(&st.weave, x, first + 1, back);
            while (index < cutTable_.size() && cutTable_[index].pick <= p) ++index;
        } else {
            size_t k = 0;
            while (index + k < cutTable_.size() && cutTable_[index + k].pick == p) ++k;
            const CutPosition *x = &cutTable_[index];
            // Between two cut positions one copy is laid to the cutting side, and the copies
            // change places at each cut. With 100 ends and cuts at 10 and 40, the second copy is
            // laid back from 10 to 39 and the first from 40 round to 9.
            for (size_t j = 0; j + 1 < k; ++j) {
                setRange(first + selector, x[j].end, x[j + 1].end);
                selector ^= 1;
            }
            if (x[k - 1].end != x[0].end) setRange(first + selector, x[k - 1].end, x[0].end);
            index += k;
        }
        // Swaps the two copies on every n-th doubled pick, beginning with the first; 0 turns this
        // off.
        if (n != 0 && exchanged % n == 0) {
            uint8_t *a = st.weave.row(first), *b = st.weave.row(first + 1);
            std::swap_ranges(a, a + rowBytes, b);
        }
        ++exchanged;
    }
}

// Puts optional wefts into one group with the pick before them, so that they add no height of
// their own. With one constant weft, the layout 0 1 2 0 gives "3 1 ".
void MultiWeftConversion::buildGroupingText() {
    std::string text;
    char number[16];
    // Per layout position: the pick joins the group of the one before.
    std::vector<uint8_t> joins(size_t(L_), 0);
    for (int i = 0; i < L_;) {
        const int w = weftLayout[i], next = weftLayout[(i + 1) % L_];
        if (w >= A_ || next >= A_) {
            int u = 1;
            while (i + u < L_ && weftLayout[i + u] != 0) ++u;
            std::snprintf(number, sizeof number, "%d ", u);
            text += number;
            for (int k = 1; k < u; ++k) joins[size_t(i + k)] = 1;
            i += u;
        } else {
            text += "1 ";
            ++i;
        }
    }
    setSpacingText(1, text);
    if (jacquardLinks.setWeftSpacingText) jacquardLinks.setWeftSpacingText(text.c_str());
    updateThreadSpacing(1);
    if (text.size() >= 6) shiftDenting(1, 0, 0, 0);
    if (!doubledSource_.empty()) {
        // The second copy of a doubled pick joins its pick's group; the
        // other picks keep the grouping of their place in the layout.
        ThreadPositionRecord &r = threadPositions[1];
        // Doubling shifts the picks against the layout, so the groups are set anew bit by bit from
        // the old pick numbers and the text is read back from them.
        std::fill(r.groupStartBits.begin(), r.groupStartBits.end(), 0);
        const std::vector<int> &source = doubledSource_;
        for (int i = 1; i < T_ && i < int(source.size()); ++i)
            if (source[size_t(i - 1)] == source[size_t(i)] || joins[size_t(source[size_t(i)] % L_)]) r.setGroupBit(i);
        updateDentingText(1, T_);
        text = getSpacingText(1);
    }
    multiWeftGroupingText = text;
}

// Returns 1 when a weave was made and 0 otherwise. All checks, and the room for the cut table,
// come before the undo snapshot, so a refused conversion leaves the weave as it was.
int MultiWeftConversion::run() {
    const DesignImage &im = designImage;
    multiWeftCutErrors.clear();
    multiWeftGroupingText.clear();
    if (im.imageType != 1) return 0;
    if (!allColorsHaveWeaves(0)) return 0;
    if (!xExpansionTable || !yExpansionTable || xExpansionLength <= 0 || yExpansionLength <= 0 ||
        im.pixels.empty() || weftLayoutLength <= 0) {
        showJacquardMessage(kJacquardOutOfMemory);
        return 0;
    }
    // The layout is parsed for the current weft count just before; a weft
    // past it would have no page of its own.
    const int systems = std::clamp(cs_.extraWeftWishSystems, 1, kMaxWefts);
    for (int i = 0; i < weftLayoutLength; ++i)
        if (weftLayout[i] >= systems) {
            bellUnlessSilentMultiWeft();
            return 0;
        }
    const int T = yExpansionLength;
    doubleCut_ = type8_ && cs_.doubleCoupe;
    try {
        if (doubleCut_) {
            cutCapacity_ = size_t(kCutEntriesPerPick) * size_t(T);
            cutTable_.reserve(cutCapacity_);
        }
    } catch (const std::bad_alloc &) {
        showJacquardMessage(kJacquardOutOfMemory);
        return 0;
    }
    if (type8_) {
        // What remains of the shortest cut float after the protected ends on both sides and 4
        // more, but at least 4. A length of 40 with 5 protected ends gives 26; 12 with 3 would
        // give 2 and is held at 4.
        multiWeftCutLength = std::max(cs_.coupeLength - 2 * cs_.protectWeftWish8 - 4, 4);
        fabricProperties.coupeLengthSim = multiWeftCutLength;
        if (multiWeftLinks.showCutLength) multiWeftLinks.showCutLength(multiWeftCutLength);
    }
    WeaveDraftState &st = weaveState;
    saveUndoSnapshot();
    try {
        // The snapshot must exist before this, since a failure here or in prepare is taken back
        // with undoWeave.
        if (!resizeMatrix(&st.weave, xExpansionLength, T)) throw std::bad_alloc();
        prepare();
    } catch (const std::bad_alloc &) {
        undoWeave(0);
        showJacquardMessage(kJacquardOutOfMemory);
        return 0;
    }
    st.shafts = st.ends = E_;
    st.picks = T_;
    insertPicks();
    for (int p = 0; p < T_; ++p) {
        const int w = weftOf(p);
        if (w == 0) lastGround_ = p;
        fillPick(p);
        if (w > 0) ++rowCounter_[w];
        // The ground counter waits until the next pick is a ground pick, so that bindGround still
        // finds the last ground row while the extra wefts are filled. Counters also advance for
        // picks left out.
        if (weftOf(p + 1) == 0) ++rowCounter_[0];
    }
    // Must come before doubling, because inserted_ is indexed by the undoubled picks.
    if (!cs_.coupeOnFace) tieLongFloats(inserted_.data());
    if (doubleCut_ && cs_.coupeProtectAlways && std::find(marked_.begin(), marked_.end(), 1) != marked_.end())
        finishDoubleCut();
    // Colours are written only now, as doubling may have changed both their number and their
    // order.
    for (int p = 0; p < T_; ++p) st.weftThreadColors[size_t(p)] = colours_[size_t(p)];
    if (resizeThreadColorSequence(1, T_)) {
        std::copy(colours_.begin(), colours_.end(), patternRecords[1].sequence.begin());
        rebuildPatternText(1);
    }
    if (S_ != A_) buildGroupingText();
    if (cs_.selvedgeWidth != 0) addSelvedges(1);
    weaveFromDesign = 1;
    return 1;
}

}  // namespace

// Raises one end in each float of an inserted extra weft that is longer than the attach length.
// Ties are written at once, so later picks see them and move theirs aside. Nothing happens when
// edge skipping is off.
void tieLongFloats(const uint8_t *inserted) {
    const ConversionSettings &cs = conversionSettings;
    WeaveDraftState &st = weaveState;
    const int E = st.ends, T = st.picks, L = std::max(weftLayoutLength, 1);
    if (!inserted || cs.skipWeftWish2 == 0 || E <= 0 || T <= 0) return;
    const int attach = std::max(cs.attachWeftWish, 1);
    BitMatrix &m = st.weave;
    auto weftOf = [&](int p) { return int(weftLayout[p % L]); };
    std::vector<RunMultiWeft> runs;
    for (int p = 0; p < T; ++p) {
        const int w = weftOf(p);
        if (w == 0 || !inserted[p]) continue;
        // The previous and next pick of the same weft, cyclically.
        int prev = p, next = p;
        // If the weft has no other pick, both neighbours stay this pick itself, where the
        // candidates in a float are still lowered, and the middle is taken.
        for (int d = 1; d < T; ++d)
            if (weftOf((p - d + T) % T) == w) {
                prev = (p - d + T) % T;
                break;
            }
        for (int d = 1; d < T; ++d)
            if (weftOf((p + d) % T) == w) {
                next = (p + d) % T;
                break;
            }
        // Runs of lowered ends, taken cyclically.
        runs.clear();
        int raised = -1;
        for (int x = 0; x < E && raised < 0; ++x)
            if (getMatrixBit(&m, x, p)) raised = x;
        if (raised < 0) {
            runs.push_back({0, E});
        } else {
            // Starting just after a raised end keeps a float across the seam in one piece. With 8
            // ends and 2 and 3 raised, the one run starts at 4 with length 6, and its middle is
            // end 7.
            for (int i = 1; i <= E;) {
                const int x = (raised + i) % E;
                if (getMatrixBit(&m, x, p)) {
                    ++i;
                    continue;
                }
                int length = 0;
                while (i + length <= E && !getMatrixBit(&m, (raised + i + length) % E, p)) ++length;
                runs.push_back({x, length});
                i += length;
            }
        }
        for (const RunMultiWeft &r : runs) {
            if (r.length <= attach) continue;
            // The middle, the three ends after it, the end before it.
            const int middle = r.start + r.length / 2;
            const int candidates[5] = {middle % E, (middle + 1) % E, (middle + 2) % E, (middle + 3) % E,
                                       (middle - 1 + E) % E};
            // Choice: when every candidate is bound on a neighbouring pick,
            // the middle end is raised all the same (the float is tied).
            int chosen = candidates[0];
            for (int c : candidates)
                if (!getMatrixBit(&m, c, prev) && !getMatrixBit(&m, c, next)) {
                    chosen = c;
                    break;
                }
            setMatrixBit(&m, chosen, p, 1);
        }
    }
}

int convertMultiWeft(int type8) {
    // A fresh object each time, so no counter or table carries over from an earlier conversion.
    MultiWeftConversion conversion(type8 != 0);
    return conversion.run();
}
