/*
 * Works back from a finished weave to a colour design and to the weave behind each of its colours.
 * runImageGuess drives it: the weave becomes a small colour picture, the picture is cleaned, one
 * weave is searched per colour, and the design can then be recognised again by matching those
 * weaves. The depth decides where this ends: 6 after the picture, 7 after the clean-up, 8 after
 * the search and 5 after the recognition. Results live in the shared designImage, DesignPalette
 * and jacquardAssignment, and each stage reads what the one before left there, so their order is
 * fixed.
 */
#include "jacquard/image_guess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "fabric_common/color_entry.h"
#include "colour/colour_tables.h"
#include "iconio/qiconio.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_panel.h"
#include "qbase/random.h"
#include "qload_colour.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

GuessSettings guessSettings;
GuessUi guessUi;
// Gives the editor's cell size for side 0 (across) or 1 (along). While it is null,
// computeGuessGrid takes the cell as 1.
int (*guessEditorCellSize)(int side) = nullptr;

namespace {

// The fixed class colours, handed out across 0, along 0, across 1, ...
const uint8_t kFixedColors[27][3] = {
    {0, 0, 0},       {255, 255, 255}, {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {255, 255, 0},
    {0, 255, 255},   {255, 0, 255},   {128, 0, 0},     {0, 128, 0},     {0, 0, 128},     {128, 128, 0},
    {128, 0, 128},   {0, 128, 128},   {128, 128, 128}, {128, 255, 255}, {255, 128, 255}, {255, 255, 128},
    {128, 128, 255}, {128, 255, 128}, {255, 128, 128}, {128, 0, 255},   {0, 128, 255},   {255, 128, 0},
    {255, 0, 128},   {128, 255, 0},   {0, 255, 128}};

// At most this many colours are collected for a single cell. Once the list is full, the weaves in
// later slots are not tried for it.
constexpr int kCandidates = 15;

// The % of C++ keeps the sign of the dividend, so -1 in a size of 8 gives -1 and has to be lifted
// to 7. The size must be above 0.
inline int wrapImageGuess(int v, int n) {
    v %= n;
    return v < 0 ? v + n : v;
}

bool hasWeaveImageGuess(const WeaveEntry &e) { return e.matrix.bits && e.matrix.width > 0 && e.matrix.height > 0; }

// Longest run of `value` along a row (cyclic), capped at the row's length.
int longestRun(const BitMatrix &m, bool rows, int value) {
    const int outer = rows ? m.height : m.width, inner = rows ? m.width : m.height;
    int best = 0;
    for (int o = 0; o < outer; ++o) {
        int run = 0, longest = 0;
        // Going round twice finds runs that cross the edge. The row 1 0 1 1 holds a cyclic run of
        // 3, which a single pass would see as 2. A row of four equal bits counts 8 here and is cut
        // back to 4 below.
        for (int k = 0; k < 2 * inner; ++k) {
            const int bit = rows ? getMatrixBit(&m, k % inner, o) : getMatrixBit(&m, o, k % inner);
            run = bit == value ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        best = std::max(best, std::min(longest, inner));
    }
    return best;
}

// Equal means the same size and the same position. A weave shifted by one end, or repeated to
// twice its size, counts as a different one.
bool sameWeave(const BitMatrix &a, const BitMatrix &b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (getMatrixBit(&a, x, y) != getMatrixBit(&b, x, y)) return false;
    return true;
}

// The neighbours (wrapping) of pixel (x, y) of a w x h image.
template <typename F>
void forNeighbours(int x, int y, int w, int h, F f) {
    // Calls f eight times. In an image less than 3 wide or high the wrapping makes some calls hit
    // the same pixel again, and at a size of 1 even (x, y) itself.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) f(wrapImageGuess(x + dx, w), wrapImageGuess(y + dy, h));
}

// The weave is held by reference and must stay in place for the whole run. E and P are the ends
// and picks in use, and s is the run's own copy of the settings with its values made valid.
struct RunImageGuess {
    const BitMatrix &weave;
    int E, P;
    GuessSettings s;
};

// One colour's weave search over its mask; true when a candidate was stored.
bool searchWeave(const RunImageGuess &r, BitMatrix &mask, int &count, int slot) {
    // Each attempt picks a random masked point, finds the smallest period along and across in a
    // window from there, and folds the window into one repeat. The repeat goes into the slot
    // before it is judged, so after refusals the slot keeps the last candidate and the result is
    // still true.
    const int E = r.E, P = r.P;
    // The window is twice the period limit, so each period tried fits at least twice. With 400
    // ends, a grid of 8 and a factor of 4 the limit is min(100, 32) = 32: the window is 64 ends
    // wide and periods up to 31 are tried.
    const int maxX = std::max(1, std::min(E / 4, r.s.gridX * r.s.periodFactor));
    const int maxY = std::max(1, std::min(P / 4, r.s.gridY * r.s.periodFactor));
    const int WX = 2 * maxX, WY = 2 * maxY;
    WeaveEntry &entry = jacquardAssignment.weaveEntries[slot];
    bool stored = false;
    for (int attempt = 1; attempt <= 16; ++attempt) {
        // A start point in the mask.
        int sx = -1, sy = -1;
        // A random row is scanned byte by byte from a random end to the right, which finds thin
        // areas far more often than testing single points. After 30 rows without a hit the colour
        // is given up.
        for (int draw = 0; draw < 30 && sx < 0; ++draw) {
            const int y = int(qbase::qRandom() % unsigned(P));
            const int x = int(qbase::qRandom() % unsigned(E));
            const uint8_t *row = mask.row(y);
            for (int b = x / 8; b * 8 < E; ++b)
                if (row[b]) {
                    // The byte may hold padding bits past the last end, so each column is checked
                    // against E. The hit may lie left of the random x, within the same byte.
                    for (int k = 0; k < 8; ++k)
                        if (b * 8 + k < E && getRowBit(row, b * 8 + k)) {
                            sx = b * 8 + k;
                            break;
                        }
                    if (sx >= 0) {
                        sy = y;
                        break;
                    }
                }
        }
        if (sx < 0) break;
        // Attempts 5, 10 and 15 shrink the mask further, which moves the start points away from
        // the borders between colours. The caller's mask and count change with it.
        if (attempt % 5 == 0) count = erodeGuessMask(&mask, count);
        // Pixels wanted per step of the period, as a multiple of the period. The last attempts
        // accept half the evidence, so that small areas get a chance.
        const int support = attempt < 10 ? 2 : 1;
        auto masked = [&](int dx, int dy) { return getMatrixBit(&mask, (sx + dx) % E, (sy + dy) % P) != 0; };
        auto bit = [&](int dx, int dy) { return getMatrixBit(&r.weave, (sx + dx) % E, (sy + dy) % P); };
        // A period along (folding pick offsets), then across (end offsets).
        auto period = [&](bool along, int limit) -> int {
            // Each line of the window is folded by p on its own, and state keeps the bit seen at
            // each position: -1 for none yet, else 0 or 1. A second, different bit at the same
            // position rules p out.
            const int outer = along ? WX : WY, inner = along ? WY : WX;
            for (int p = 1; p < limit; ++p) {
                std::vector<int> residueCount(size_t(p), 0);
                std::vector<int8_t> state(size_t(outer) * size_t(p), -1);
                bool consistent = true;
                for (int o = 0; o < outer; ++o)
                    for (int i = 0; i < inner; ++i) {
                        const int dx = along ? o : i, dy = along ? i : o;
                        if (!masked(dx, dy)) continue;
                        const int res = i % p;
                        ++residueCount[size_t(res)];
                        int8_t &st = state[size_t(o) * size_t(p) + size_t(res)];
                        const int b = bit(dx, dy);
                        if (st < 0)
                            st = int8_t(b);
                        else if (st != b)
                            consistent = false;
                    }
                // Too few masked pixels end the whole search, not just this p: a longer period
                // spreads the same pixels over more positions and asks more of each. With p = 4
                // and a support of 2, each position needs 8 pixels over the window.
                for (int res = 0; res < p; ++res)
                    if (residueCount[size_t(res)] < p * support) return 0;
                if (consistent) return p;
            }
            return 0;
        };
        const int py = period(true, maxY);
        if (py <= 0 || py >= P) continue;
        const int px = period(false, maxX);
        if (px <= 0 || px >= E) continue;
        BitMatrix candidate;
        if (!allocMatrix(&candidate, px, py)) return stored;
        for (int dy = 0; dy < WY; ++dy)
            for (int dx = 0; dx < WX; ++dx) {
                if (!masked(dx, dy) || !bit(dx, dy)) continue;
                // The fold uses positions counted from the weave's origin, not from the start
                // point. This lets the checks below and recognise compare the candidate at x % px,
                // y % py directly.
                const int x = (sx + dx) % E, y = (sy + dy) % P;
                setMatrixBit(&candidate, x % px, y % py, 1);
            }
        freeWeaveEntry(&entry);
        if (!allocMatrix(&entry.matrix, px, py)) return false;
        copyMatrix(&candidate, &entry.matrix);
        // One shaft per end of the repeat.
        entry.shafts = px;
        stored = true;
        // Refused: a row or column without interlacing, or an earlier colour's weave.
        bool refused = longestRun(candidate, true, 0) >= px || longestRun(candidate, true, 1) >= px ||
                       longestRun(candidate, false, 0) >= py || longestRun(candidate, false, 1) >= py;
        // Only the slots of earlier colours are compared. Two colours with the same weave could
        // not be told apart by recognise.
        for (int k = 0; k < slot && !refused; ++k)
            if (hasWeaveImageGuess(jacquardAssignment.weaveEntries[k]) &&
                sameWeave(jacquardAssignment.weaveEntries[k].matrix, candidate))
                refused = true;
        if (refused) continue;
        long long differ = 0;
        for (int y = 0; y < P; ++y) {
            const uint8_t *mrow = mask.row(y);
            for (int x = 0; x < E; ++x)
                if (getRowBit(mrow, x) && getMatrixBit(&candidate, x % px, y % py) != getMatrixBit(&r.weave, x, y))
                    ++differ;
        }
        // Accepted when at most one masked pixel in 64 disagrees: 6400 pixels allow 100. Otherwise
        // the next attempt may replace the candidate.
        if (differ * 64 <= count) break;
    }
    return stored;
}

// Reads one byte per pixel as a palette index, so it fits the indexed picture but not the 3-byte
// RGB one.
void recountImageGuess(DesignImage &im) {
    std::fill(std::begin(im.useCounts), std::end(im.useCounts), 0);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) ++im.useCounts[im.pixels[size_t(y) * size_t(im.bytesPerRow) + size_t(x)]];
}

// Takes `count` RGB triples. Entries past them keep their colours, and without memory for the
// palette nothing changes.
void setPaletteImageGuess(const uint8_t *rgb, int count) {
    if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
    if (!DesignPalette) return;
    for (int i = 0; i < count && i < kDesignPaletteSize; ++i) {
        ColorEntry &c = DesignPalette[i];
        c.screenR = c.printR = rgb[3 * i];
        c.screenG = c.printG = rgb[3 * i + 1];
        c.screenB = c.printB = rgb[3 * i + 2];
    }
    // Matched again: the image window draws with the entries' pixel values.
    updateImageColorPixel(-1);
}

// Depth 5: the design recognised again from the colours' weaves.
int recognise(const RunImageGuess &r, int usable) {
    // Without matching on the grid each thread crossing is a cell of its own, and the design
    // becomes as large as the weave.
    const int gx = r.s.matchOnGrid ? r.s.gridX : 1, gy = r.s.matchOnGrid ? r.s.gridY : 1;
    // Ends and picks that do not fill a whole cell are left out: 403 ends on a grid of 8 give 50
    // cells.
    const int W = r.E / gx, H = r.P / gy;
    if (W < 1 || H < 1) return GuessCellTooLarge;
    DesignImage &im = designImage;
    // The palette index of each usable weave: its colour position's index.
    std::vector<int> paletteOf(static_cast<size_t>(usable));
    // Slot n was searched for the colour at position n, so a match with its weave means that
    // colour. The indices are copied before the image is replaced below.
    for (int n = 0; n < usable; ++n) paletteOf[size_t(n)] = im.colorOrder[0][n];
    std::vector<uint8_t> design, decided;
    try {
        // 255 fills the cells not yet known, but it can also be a real palette index. The separate
        // flags therefore tell what is decided.
        design.assign(size_t(W) * size_t(H), 255);
        decided.assign(size_t(W) * size_t(H), 0);
    } catch (const std::bad_alloc &) {
        showJacquardMessage(41);
        return GuessNoMemory;
    }
    auto matches = [&](int n, int x0, int y0, int w, int h) {
        // Compares in the weave's own coordinates, the position in which searchWeave folded the
        // repeat. One differing crossing is enough to refuse.
        const BitMatrix &m = jacquardAssignment.weaveEntries[n].matrix;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (getMatrixBit(&m, x % m.width, y % m.height) != getMatrixBit(&r.weave, x, y)) return false;
        return true;
    };
    auto set = [&](int x, int y, int colour) {
        design[size_t(y) * size_t(W) + size_t(x)] = uint8_t(colour);
        decided[size_t(y) * size_t(W) + size_t(x)] = 1;
    };
    // Large blocks come first because a match over many threads is hard to get by chance. A small
    // cell alone often fits several weaves.
    for (int b : {8, 4, 3, 2}) {
        // Blocks start at multiples of their own size. Cells at the edges that do not fill a block
        // are left to the smaller sizes and then to the single pass.
        for (int by = 0; by + b <= H; by += b)
            for (int bx = 0; bx + b <= W; bx += b) {
                // Nothing is decided before the first size, so the check is needed only for the
                // later ones. A block with one open cell is tested as a whole, and a match
                // overwrites its decided cells too.
                if (b != 8) {
                    bool open = false;
                    for (int y = by; y < by + b && !open; ++y)
                        for (int x = bx; x < bx + b; ++x)
                            if (!decided[size_t(y) * size_t(W) + size_t(x)]) open = true;
                    if (!open) continue;
                }
                // The first weave that fits wins, so earlier slots take precedence.
                for (int n = 0; n < usable; ++n)
                    if (matches(n, bx * gx, by * gy, b * gx, b * gy)) {
                        for (int y = by; y < by + b; ++y)
                            for (int x = bx; x < bx + b; ++x) set(x, y, paletteOf[size_t(n)]);
                        break;
                    }
            }
    }
    // Single pixels: candidates; several are decided after the next row.
    struct Pending {
        int x, y;
        std::vector<int> candidates;
    };
    // `next` collects the doubtful cells of the current row while `waiting` holds those of the row
    // above. The delay lets cells below that have one clear answer join the vote.
    std::vector<Pending> waiting, next;
    // Chooses by the colours of the decided neighbours. With none decided, the first candidate is
    // taken.
    auto decide = [&](const Pending &p) {
        std::vector<std::pair<int, int>> tally;  // colour, count in visiting order
        forNeighbours(p.x, p.y, W, H, [&](int nx, int ny) {
            if (!decided[size_t(ny) * size_t(W) + size_t(nx)]) return;
            const int c = design[size_t(ny) * size_t(W) + size_t(nx)];
            auto it = std::find_if(tally.begin(), tally.end(), [c](const auto &t) { return t.first == c; });
            if (it == tally.end())
                tally.push_back({c, 1});
            else
                ++it->second;
        });
        if (tally.empty()) {
            set(p.x, p.y, p.candidates[0]);
            return;
        }
        // There are at most 8 neighbour votes, so a bonus of 16 puts a candidate found nearby
        // ahead of any other colour. Five votes for a colour that does not fit lose to one vote
        // for a candidate, 5 against 17. If no neighbour has a candidate colour, the most frequent
        // neighbour wins.
        for (auto &t : tally)
            if (std::find(p.candidates.begin(), p.candidates.end(), t.first) != p.candidates.end()) t.second += 16;
        // Only a larger count replaces the best, so a tie goes to the colour visited first.
        auto best = tally.begin();
        for (auto it = tally.begin(); it != tally.end(); ++it)
            if (it->second > best->second) best = it;
        set(p.x, p.y, best->first);
    };
    for (int y = 0; y < H; ++y) {
        next.clear();
        for (int x = 0; x < W; ++x) {
            if (decided[size_t(y) * size_t(W) + size_t(x)]) continue;
            Pending p{x, y, {}};
            for (int n = 0; n < usable && int(p.candidates.size()) < kCandidates; ++n)
                if (matches(n, x * gx, y * gy, gx, gy)) p.candidates.push_back(paletteOf[size_t(n)]);
            // One candidate is decided at once and several wait. A cell that no weave fits stays
            // undecided and keeps the 255.
            if (p.candidates.size() == 1)
                set(x, y, p.candidates[0]);
            else if (p.candidates.size() > 1)
                next.push_back(std::move(p));
        }
        // Runs after the current row has been scanned, so the cells waiting from the row above see
        // its clear answers.
        for (const Pending &p : waiting) decide(p);
        waiting.swap(next);
    }
    // The last row has no row after it to trigger its decisions.
    for (const Pending &p : waiting) decide(p);

    // Votes on the inner pixels.
    auto at = [&](int x, int y) { return design[size_t(y) * size_t(W) + size_t(x)]; };
    // A cell with no neighbour of its own colour takes the most frequent colour around it, if at
    // least two neighbours share that. The design is changed in place, so later cells see earlier
    // changes, and the outer rows and columns are left alone.
    if (r.s.voteIsolated)
        for (int y = 1; y + 1 < H; ++y)
            for (int x = 1; x + 1 < W; ++x) {
                const int own = at(x, y);
                std::vector<std::pair<int, int>> tally;
                bool alone = true;
                forNeighbours(x, y, W, H, [&](int nx, int ny) {
                    const int c = at(nx, ny);
                    if (c == own) alone = false;
                    auto it = std::find_if(tally.begin(), tally.end(), [c](const auto &t) { return t.first == c; });
                    if (it == tally.end())
                        tally.push_back({c, 1});
                    else
                        ++it->second;
                });
                if (!alone) continue;
                auto best = tally.begin();
                for (auto it = tally.begin(); it != tally.end(); ++it)
                    if (it->second > best->second) best = it;
                if (best->second >= 2) design[size_t(y) * size_t(W) + size_t(x)] = uint8_t(best->first);
            }
    // Here the cell votes as well, with nine votes in all. A colour with five or more takes the
    // cell; below that, only a cell whose own colour has fewer than three votes gives way. Own 2
    // against 4 changes, own 3 against 4 stays.
    if (r.s.voteNeighbours)
        for (int y = 1; y + 1 < H; ++y)
            for (int x = 1; x + 1 < W; ++x) {
                std::vector<std::pair<int, int>> tally;
                // The cell's own row is counted first, so ties go to a colour from that row.
                for (int dy : {0, -1, 1})
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int c = at(x + dx, y + dy);
                        auto it =
                            std::find_if(tally.begin(), tally.end(), [c](const auto &t) { return t.first == c; });
                        if (it == tally.end())
                            tally.push_back({c, 1});
                        else
                            ++it->second;
                    }
                auto best = tally.begin();
                for (auto it = tally.begin(); it != tally.end(); ++it)
                    if (it->second > best->second) best = it;
                const int own = at(x, y);
                int ownCount = 0;
                for (auto &t : tally)
                    if (t.first == own) ownCount = t.second;
                if (best->second >= 5 || (ownCount < 3 && ownCount < best->second))
                    design[size_t(y) * size_t(W) + size_t(x)] = uint8_t(best->first);
            }
    // The new size and row length must be set together with the pixels, because the recount and
    // the repeat search read the image through them.
    im.pixels.swap(design);
    im.width = W;
    im.height = H;
    im.bytesPerRow = W;
    recountImageGuess(im);
    findDesignRepeat(1);
    im.jacquardWeaveWidth = std::clamp(W * r.s.gridX, 1, 65533);
    im.jacquardWeaveHeight = std::clamp(H * r.s.gridY, 1, 65533);
    return GuessDone;
}

}  // namespace

// A weave size factor above 1 takes precedence over the editor's cell on that side. The result is
// at least 1, so later code can divide by it.
void computeGuessGrid() {
    GuessSettings &s = guessSettings;
    const int cellX = guessEditorCellSize ? guessEditorCellSize(0) : 1;
    const int cellY = guessEditorCellSize ? guessEditorCellSize(1) : 1;
    s.gridX = weaveSizeFactorX > 1 ? weaveSizeFactorX : std::max(1, cellX);
    s.gridY = weaveSizeFactorY > 1 ? weaveSizeFactorY : std::max(1, cellY);
}

void guessClassColors(uint8_t rgb[50][3], int gridX, int gridY, int useThreadColors) {
    // 150 is 50 colours of 3 bytes, written out because the array arrives as a pointer and sizeof
    // would not give its size. Rows 0 to 24 belong to ends and 25 to 49 to picks; classes not in
    // use stay black.
    std::memset(rgb, 0, 150);
    if (useThreadColors && ThreadColorTable) {
        for (int i = 0; i < 50; ++i) {
            rgb[i][0] = ThreadColorTable[i].screenR;
            rgb[i][1] = ThreadColorTable[i].screenG;
            rgb[i][2] = ThreadColorTable[i].screenB;
        }
        return;
    }
    // Classes past the table's 27 colours take its colours again from the start.
    int next = 0;
    // Ends and picks take turns. A grid of 2 by 3 gives black and red to the ends, and white,
    // green and blue to the picks.
    for (int i = 0; i < 25; ++i)
        for (int side = 0; side < 2; ++side) {
            if (i >= (side == 0 ? gridX : gridY)) continue;
            std::memcpy(rgb[side * 25 + i], kFixedColors[next % 27], 3);
            ++next;
        }
}

// Takes one pixel off every border: a pixel stays only if its eight neighbours are set, with the
// edges wrapping. A lone 5 x 5 block of 25 pixels shrinks to 3 x 3, and 9 is returned. Without
// memory for the copy, mask and count stay as they are.
int erodeGuessMask(BitMatrix *mask, int count) {
    const int w = mask->width, h = mask->height;
    if (w <= 0 || h <= 0) return count;
    // Rows are judged from the original rows: the one above as it was.
    BitMatrix original;
    if (!allocMatrix(&original, w, h)) return count;
    copyMatrix(mask, &original);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!getMatrixBit(&original, x, y)) continue;
            bool all = true;
            forNeighbours(x, y, w, h, [&](int nx, int ny) {
                if (!getMatrixBit(&original, nx, ny)) all = false;
            });
            if (!all) {
                setMatrixBit(mask, x, y, 0);
                --count;
            }
        }
    return count;
}

// A pixel changes only when its eight neighbours all share one other colour. The edges wrap, and
// changes are made in place.
void guessRemoveIsolatedPixels(uint8_t *p, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int own = p[y * w + x];
            int other = -1;
            bool one = true;
            forNeighbours(x, y, w, h, [&](int nx, int ny) {
                const int c = p[ny * w + nx];
                if (other < 0) other = c;
                if (c != other) one = false;
            });
            if (one && other >= 0 && other != own) p[y * w + x] = uint8_t(other);
        }
}

// Only the colour of the right-hand neighbour can replace a pixel, and it needs six of the eight
// neighbours. Changes are made in place, and the outer rows and columns are left as they are.
void guessMajorityFilterPixels(uint8_t *p, int w, int h) {
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const int right = p[y * w + x + 1];
            if (p[y * w + x] == right) continue;
            int n = 0;
            forNeighbours(x, y, w, h, [&](int nx, int ny) { n += p[ny * w + nx] == right; });
            if (n >= 6) p[y * w + x] = uint8_t(right);
        }
}

std::vector<uint8_t> guessPicture(const BitMatrix &weave, int E, int P, int cw, int ch,
                                  const std::vector<uint8_t> &endClass, const std::vector<uint8_t> &pickClass,
                                  const uint8_t colors[50][3], int *wOut, int *hOut) {
    // Threads beyond the last whole cell do not appear in the picture.
    const int W = E / cw, H = P / ch;
    *wOut = W;
    *hOut = H;
    std::vector<uint8_t> rgb(size_t(W) * size_t(H) * 3, 0);
    for (int cy = 0; cy < H; ++cy)
        for (int cx = 0; cx < W; ++cx) {
            long long sum[3] = {}, weight = 0;
            for (int y = cy * ch; y < (cy + 1) * ch; ++y)
                for (int x = cx * cw; x < (cx + 1) * cw; ++x) {
                    const int up = getMatrixBit(&weave, x, y);
                    // A crossing weighs more the longer the float it lies in: 1, plus up to three
                    // equal crossings on either side, so 1 to 7. A raised end is followed along
                    // the picks, a lowered one along the ends. Two equal crossings on one side and
                    // none on the other give 3.
                    int wgt = 1;
                    for (int dir : {-1, 1})
                        for (int k = 1; k <= 3; ++k) {
                            const int b = up ? getMatrixBit(&weave, x, wrapImageGuess(y + dir * k, P))
                                             : getMatrixBit(&weave, wrapImageGuess(x + dir * k, E), y);
                            if (b != up) break;
                            ++wgt;
                        }
                    // A raised end shows its own colour and a lowered one shows the pick's. Both
                    // class tables index the same 50 colours.
                    const uint8_t *c = colors[up ? endClass[size_t(x)] : pickClass[size_t(y)]];
                    for (int i = 0; i < 3; ++i) sum[i] += (long long)c[i] * wgt;
                    weight += wgt;
                }
            uint8_t *px = &rgb[(size_t(cy) * size_t(W) + size_t(cx)) * 3];
            for (int i = 0; i < 3; ++i) px[i] = uint8_t(weight ? sum[i] / weight : 0);
        }
    return rgb;
}

// A depth outside 5 to 8 returns at once and leaves the old image alone. Otherwise the image is
// emptied first, and every successful end goes through finish.
int runImageGuess(int depth) {
    if (depth < 5 || depth > 8) return GuessDone;
    GuessSettings &gs = guessSettings;
    if (guessUi.busy) guessUi.busy(true);
    // The destructor switches the busy display off on every way out, including the early returns.
    struct EndBusy {
        ~EndBusy() {
            if (guessUi.busy) guessUi.busy(false);
        }
    } endBusy;
    DesignImage &im = designImage;
    im.pixels.clear();
    // Must come before the settings are copied, because it writes the grid that the copy is to
    // carry.
    computeGuessGrid();
    if (guessUi.showGrid) guessUi.showGrid();
    // Values of 0 from a setup file or the command line count as 1.
    GuessSettings s = gs;
    s.cellFactorX = std::max(1, s.cellFactorX);
    s.cellFactorY = std::max(1, s.cellFactorY);
    s.periodFactor = std::max(1, s.periodFactor);
    s.colorCount = std::clamp(s.colorCount, 1, 256);
    s.maxWeaves = std::clamp(s.maxWeaves, 0, 256);
    const WeaveDraftState &st = weaveState;
    // The draft's counts and the matrix may differ, and the smaller of each keeps all reads inside
    // the matrix.
    const int E = std::min(st.ends, st.weave.width), P = std::min(st.picks, st.weave.height);
    if (E < 1 || P < 1 || !st.weave.bits) {
        beep();
        return GuessCellTooLarge;
    }
    // Classes of ends and picks, extended periodically.
    std::vector<uint8_t> endClass(static_cast<size_t>(E)), pickClass(static_cast<size_t>(P));
    const int gx = std::min(s.gridX, E), gy = std::min(s.gridY, P);
    // End classes stay within 0 to 24 and pick classes within 25 to 49, so the two never share a
    // colour entry. Only one grid repeat is filled here and then extended.
    for (int x = 0; x < gx; ++x)
        endClass[size_t(x)] = s.useThreadColors ? uint8_t(std::min<int>(st.warpThreadColors[size_t(x)], 24)) : uint8_t(x % 25);
    for (int y = 0; y < gy; ++y) {
        const int c = s.useThreadColors ? st.weftThreadColors[size_t(y)] : 25 + y % 25;
        pickClass[size_t(y)] = uint8_t(std::clamp(c, 25, 49));
    }
    extendTableAvoidModulo(endClass.data(), gx, E, 1);
    extendTableAvoidModulo(pickClass.data(), gy, P, 1);
    uint8_t colors[50][3];
    guessClassColors(colors, s.gridX, s.gridY, s.useThreadColors);

    // Threads per picture pixel: a grid of 8 with a factor of 2 makes a pixel 16 ends wide.
    const int cw = s.gridX * s.cellFactorX, ch = s.gridY * s.cellFactorY;
    if (cw > E || ch > P) {
        beep();
        return GuessCellTooLarge;
    }
    const int W = E / cw, H = P / ch;
    RunImageGuess run{st.weave, E, P, s};
    // Turns the rows over, marks the image loaded and tells the window. It must run only once per
    // run, as a second call would turn the rows back, and the stages before it count rows as the
    // weave does.
    auto finish = [&]() {
        if (!im.pixels.empty()) reverseImageY(im.pixels.data(), im.bytesPerRow, im.height);
        im.loaded = 1;
        if (guessUi.afterRun) guessUi.afterRun();
        return GuessDone;
    };
    if (cw == 1 && ch == 1) {
        try {
            im.pixels.assign(size_t(W) * size_t(H), 0);
        } catch (const std::bad_alloc &) {
            showJacquardMessage(41);
            return GuessNoMemory;
        }
        // With one thread per pixel no averaging is needed: raised crossings take colour 0, the
        // first end class, and lowered ones 25, the first pick class.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) im.pixels[size_t(y) * size_t(W) + size_t(x)] = getMatrixBit(&st.weave, x, y) ? 0 : 25;
        im.width = W;
        im.height = H;
        im.bytesPerRow = W;
        im.imageType = 1;
        setPaletteImageGuess(&colors[0][0], 50);
        if (depth == 6) {
            recountImageGuess(im);
            findDesignRepeat(1);
            return finish();
        }
    } else {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        try {
            rgb = guessPicture(st.weave, E, P, cw, ch, endClass, pickClass, colors, &w, &h);
        } catch (const std::bad_alloc &) {
            showJacquardMessage(41);
            return GuessNoMemory;
        }
        im.width = W;
        im.height = H;
        // The RGB picture is the result itself. The colour count is left out because it expects
        // one byte per pixel.
        if (depth == 6) {
            im.pixels.swap(rgb);
            im.bytesPerRow = W * 3;
            im.imageType = 2;
            return finish();
        }
        try {
            im.pixels.assign(size_t(W) * size_t(H), 0);
        } catch (const std::bad_alloc &) {
            showJacquardMessage(41);
            return GuessNoMemory;
        }
        im.bytesPerRow = W;
        im.imageType = 1;
        unsigned char palette[768] = {};
        // Goes in as the number of colours wanted. It is passed by address, so the value is read
        // again and limited before the palette is set.
        int count = s.colorCount;
        colorQuantize(rgb.data(), W * 3, im.pixels.data(), W, W, H, palette, 0, &count);
        setPaletteImageGuess(palette, std::clamp(count, 1, 256));
    }
    conversionSettings.conversionType = 3;
    showConversionModeMenu(3);
    // Clean-up.
    if (s.removeIsolated && !s.majorityFilter) guessRemoveIsolatedPixels(im.pixels.data(), W, H);
    // The two filters exclude each other: with both switched on, only this one runs.
    if (s.majorityFilter) guessMajorityFilterPixels(im.pixels.data(), W, H);
    // The filters changed pixels, so the counts are taken anew before the repeat search and the
    // use of the colour order below.
    recountImageGuess(im);
    findDesignRepeat(1);

    // With the search skipped the weaves already assigned stay, and depth 5 matches the design
    // against those. Otherwise the slots are emptied first, so that no old weave passes for a
    // found one.
    if (!s.skipWeaves) {
        for (int i = 0; i < 4096; ++i) freeWeaveEntry(&jacquardAssignment.weaveEntries[i]);
        if (depth == 7) return finish();
        const int colours = std::min({s.colorCount, s.maxWeaves, im.designColorCount});
        BitMatrix mask;
        if (!allocMatrix(&mask, E, P)) return finish();
        for (int n = 0; n < colours; ++n) {
            const int palette = im.colorOrder[0][n];
            clearMatrixRect(&mask, 0, 0, E, P);
            int count = 0;
            // Spreads each picture pixel over the threads it was made from, giving a mask in weave
            // coordinates.
            for (int y = 0; y < H * ch; ++y) {
                const uint8_t *row = &im.pixels[size_t(y / ch) * size_t(W)];
                for (int x = 0; x < W * cw; ++x)
                    if (row[x / cw] == palette) {
                        setMatrixBit(&mask, x, y, 1);
                        ++count;
                    }
            }
            // Shrunk before the search, because pixels at the border of a colour may mix threads
            // of two weaves.
            count = erodeGuessMask(&mask, count);
            if (searchWeave(run, mask, count, n)) {
                WeaveEntry &e = jacquardAssignment.weaveEntries[n];
                e.rowFloat = int32_t(longestRowFloat(&e.matrix));
                e.columnFloat = int32_t(longestColumnFloat(&e.matrix));
            }
        }
    } else if (depth == 7) {
        return finish();
    }
    if (depth == 5) {
        int usable = 0;
        // Counting stops at the first empty slot, so a colour without a weave hides those after
        // it.
        while (usable < s.maxWeaves && usable < kAssignmentSlots && hasWeaveImageGuess(jacquardAssignment.weaveEntries[usable]))
            ++usable;
        // One weave alone leaves nothing to tell apart. The cleaned picture is still finished and
        // shown, and the comma drops the result of finish in favour of the error.
        if (usable < 2) {
            beep();
            return finish(), GuessTooFewWeaves;
        }
        const int result = recognise(run, usable);
        if (result != GuessDone) return result;
    }
    return finish();
}
