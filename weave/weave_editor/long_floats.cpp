#include "weave_editor/long_floats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "colour/colour_windows.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "qbase/random.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_size_ops.h"
#include "weave_editor/weave_state.h"

LongFloatCounts lastLongFloatCounts;
bool fastFloatLook = true;

namespace {

constexpr int kNoLimit = 65533;
constexpr int kFloatHistogramWindow = 8;
char reportText[1024];

// One direction of the weave: threads are picks (weft) or ends (warp); a face
// cell is lowered on a pick and raised on an end.
struct Pass {
    BitMatrix *weave = nullptr;
    int ends = 0, picks = 0;
    std::vector<int> endLimit, pickLimit;  // face limits, kNoLimit for none
    int warpCap = kNoLimit, weftCap = kNoLimit;
    bool weft = true;

    int threads() const { return weft ? picks : ends; }
    int length() const { return weft ? ends : picks; }
    int face() const { return weft ? 0 : 1; }
    int cell(int thread, int pos) const {
        return weft ? getMatrixBit(weave, pos, thread) : getMatrixBit(weave, thread, pos);
    }
};

int classOfThread(int mode, int side, int thread) {
    int h = 0;
    if (mode == 1)
        h = thread % floatModuloCount(side);
    else if (mode == 2)
        h = std::max(0, threadPositions[side].positionInGroup(thread));
    return std::min(h, 15);
}

// Only a limit of 0 (or below) means none: the start limits of 255 bind
// floats longer than 255 threads.
int limitOf(int value) { return value <= 0 ? kNoLimit : value; }

bool draftUsable() {
    const WeaveDraftState &st = weaveState;
    return st.shafts < kMaxShafts && st.dobbyWeave;
}

bool designMatchesWeave(int ends, int picks) {
    return designImage.imageType == 1 && designImage.width == ends && designImage.height == picks &&
           designImage.bytesPerRow >= ends &&
           designImage.pixels.size() >= size_t(designImage.bytesPerRow) * size_t(picks);
}

bool protectedCell(int end, int pick) {
    if (!designMatchesWeave(weaveState.ends, weaveState.picks)) return false;
    const uint8_t px = designImage.pixels[size_t(pick) * size_t(designImage.bytesPerRow) + size_t(end)];
    return pixelColorLocked(px);
}

// Sets one cell (and the same cell of every end on its shaft); false when the
// cell may not change (protected design colour, hidden thread colour).
bool setBindingCell(Pass &ps, int end, int pick, int value) {
    if (protectedCell(end, pick) || isEndHidden(end) || isPickHidden(pick)) return false;
    setMatrixBit(ps.weave, end, pick, value);
    const WeaveDraftState &st = weaveState;
    if (draftUsable() && st.threading[size_t(end)] != kUnthreaded) {
        const int shaft = st.threading[size_t(end)];
        for (int e = 0; e < ps.ends; ++e)
            if (st.threading[size_t(e)] == shaft) setMatrixBit(ps.weave, e, pick, value);
    }
    return true;
}

// A face float of the crossing thread at `cross`, around `thread`, longer than
// that thread's limit and shorter than its cap.
bool findColumnFloat(const Pass &ps, int cross, int thread) {
    const int n = ps.weft ? ps.endLimit[size_t(cross)] : ps.pickLimit[size_t(cross)];
    const int cap = ps.weft ? ps.warpCap : ps.weftCap;
    const int len = ps.threads();  // positions along the crossing thread
    if (n >= kNoLimit || n >= len) return false;
    const int face = 1 - ps.face();
    auto at = [&](int k) {
        k %= len;
        if (k < 0) k += len;
        return ps.weft ? getMatrixBit(ps.weave, cross, k) : getMatrixBit(ps.weave, k, cross);
    };
    if (at(thread) != face) return false;
    // Every run longer than n through `thread` lies within thread - n ..
    // thread + n; a window that stops before thread + n misses the runs
    // that end there.
    int run = 1;
    for (int k = thread - 1; k >= thread - n && at(k) == face; --k) ++run;
    for (int k = thread + 1; k <= thread + n && at(k) == face; ++k) ++run;
    return run > n && run < cap;
}

// The design pixel a cell weaves: the conversion's end and pick tables give
// its design column and row (where a table is missing or short, the end and
// pick themselves), taken round the image.
uint8_t designPixelOfCell(int end, int pick) {
    const DesignImage &im = designImage;
    int64_t column = xExpansionTable && end < xExpansionLength ? xExpansionTable[end] : end;
    int64_t row = yExpansionTable && pick < yExpansionLength ? yExpansionTable[pick] : pick;
    column %= im.width;
    if (column < 0) column += im.width;
    row %= im.height;
    if (row < 0) row += im.height;
    return im.pixels[size_t(row) * size_t(im.bytesPerRow) + size_t(column)];
}

// The design border rule applies to an indexed image that the weave was
// converted from.
bool designBorderRuleApplies() {
    const DesignImage &im = designImage;
    return im.cutFloatImageBorder && weaveFromDesign && im.imageType == 1 && im.width > 0 && im.height > 0 &&
           im.bytesPerRow >= im.width && im.pixels.size() >= size_t(im.bytesPerRow) * size_t(im.height);
}

// The first position s+1 .. s+m-1 where the design colour along the thread
// differs from the colour at s; -1 when none or the rule does not apply.
int designColourBoundary(const Pass &ps, int thread, int s, int m) {
    if (m <= 0 || !designBorderRuleApplies()) return -1;
    const int len = ps.length();
    auto colour = [&](int pos) {
        pos %= len;
        return ps.weft ? designPixelOfCell(pos, thread) : designPixelOfCell(thread, pos);
    };
    const uint8_t c0 = colour(s);
    for (int p = s + 1; p < s + m; ++p)
        if (colour(p) != c0) return p;
    return -1;
}

// Binds the float of length L at s (positions may pass the thread's end and
// wrap); the length of the last segment, or -1 when a segment could not be
// bound.
int bindFloat(Pass &ps, int thread, int s, int L, int m) {
    if (L <= m) return L;
    const int len = ps.length();
    int step = 1;
    while (L > m) {
        const int h = std::min(s + m + 1, s + L);
        int p0 = designColourBoundary(ps, thread, s, m);
        if (p0 < 0) p0 = L < 2 * m ? s + (h - s) / 2 : h - 1;
        int p = p0;
        for (;;) {
            if (p <= s || p > h) return -1;
            const int pos = p % len;
            const int end = ps.weft ? pos : thread, pick = ps.weft ? thread : pos;
            // Mend: a cell that setBindingCell refuses (a protected design
            // colour, a hidden colour) binds nothing, so the next candidate is
            // tried; counting the unchanged cell's float as bound reported a
            // failure as success.
            bool bound = false;
            if (setBindingCell(ps, end, pick, 1 - ps.face())) {
                if (!findColumnFloat(ps, pos, thread))
                    bound = true;
                else
                    setBindingCell(ps, end, pick, ps.face());
            }
            if (bound) break;
            p += step;
            if (step > 0 && p >= h) {
                step = -1;
                p = p0 - 1;
            }
        }
        L = s + L - p - 1;
        s = p + 1;
    }
    return L;
}

void bindRowFloats(Pass &ps, int &bound, int &left) {
    const int len = ps.length();
    const int oneRepeat = fabricProperties.oneRepeatSim;
    const bool linear = ps.weft ? (oneRepeat == 1 || oneRepeat == 2) : (oneRepeat == 1 || oneRepeat == 3);
    const int face = ps.face();
    const int cap = ps.weft ? ps.weftCap : ps.warpCap;
    if (len <= 0) return;
    for (int t = 0; t < ps.threads(); ++t) {
        if (ps.weft ? isPickHidden(t) : isEndHidden(t)) continue;
        const int m = ps.weft ? ps.pickLimit[size_t(t)] : ps.endLimit[size_t(t)];
        int start = 0;
        if (!linear) {
            const int c0 = ps.cell(t, 0);
            while (start < len && ps.cell(t, start) == c0) ++start;
            if (start == len) start = int(qbase::qRandom() % len);
        }
        const int stop = start + len;
        for (int pos = start; pos < stop;) {
            if (ps.cell(t, pos % len) != face) {
                ++pos;
                continue;
            }
            int r = 1;
            while (pos + r < stop && ps.cell(t, (pos + r) % len) == face) ++r;
            if (r > m && r < cap) {
                const bool skip = !ps.weft && linear &&
                                  weaveState.weftThreadColors[size_t((pos + r / 2) % len)] == 49;
                if (!skip) {
                    if (bindFloat(ps, t, pos, r, m) < 0)
                        ++left;
                    else
                        ++bound;
                }
            }
            pos += r;
        }
    }
}

// ---- the fast look for long floats -------------------------------------------------------
// Runs of set bits within a byte, most significant bit first.
struct ByteRuns {
    uint8_t lead[256], trail[256], inner[256];
    ByteRuns() {
        for (int v = 0; v < 256; ++v) {
            int l = 0, t = 0, best = 0, run = 0;
            while (l < 8 && (v >> (7 - l) & 1)) ++l;
            while (t < 8 && (v >> t & 1)) ++t;
            for (int k = 7; k >= 0; --k) {
                run = (v >> k & 1) ? run + 1 : 0;
                best = std::max(best, run);
            }
            lead[v] = uint8_t(l), trail[v] = uint8_t(t), inner[v] = uint8_t(best);
        }
    }
};
const ByteRuns &byteRuns() {
    static const ByteRuns runs;
    return runs;
}

// What bindRowFloats would do to a thread whose face runs are known: a
// candidate float (longer than the limit, shorter than the cap) makes the
// pass need the full binding; a constant thread draws its random start.
struct ThreadRuns {
    int longest = 0;   // longest face run inside the thread
    int lead = 0;      // face cells at its start
    int trail = 0;     // face cells at its end
    bool constant = false;
};
bool isCandidate(const ThreadRuns &r, int len, int limit, int cap, bool linear) {
    int longest = r.longest;
    if (!linear && r.lead < len) longest = std::max(longest, r.lead + r.trail);
    return longest > limit && longest < cap;
}

// True when a pass may find a float to bind. Otherwise the pass would change
// nothing: the random starts it would have drawn are drawn here, so that the
// random source stays where the full pass leaves it.
bool passMayBind(const Pass &ps) {
    const int len = ps.length();
    const int oneRepeat = fabricProperties.oneRepeatSim;
    const bool linear = ps.weft ? (oneRepeat == 1 || oneRepeat == 2) : (oneRepeat == 1 || oneRepeat == 3);
    const int cap = ps.weft ? ps.weftCap : ps.warpCap;
    const BitMatrix *m = ps.weave;
    int draws = 0;
    if (ps.weft) {
        // Face cells of a pick are its lowered cells: runs of set bits in the
        // inverted row.
        const ByteRuns &t = byteRuns();
        const int full = len / 8, rest = len & 7, bytes = full + (rest ? 1 : 0);
        const uint8_t tailMask = uint8_t(0xff00 >> rest);
        for (int p = 0; p < ps.picks; ++p) {
            if (isPickHidden(p)) continue;
            const uint8_t *row = m->row(p);
            ThreadRuns r;
            int run = 0, ones = 0;
            bool leading = true;
            // The cells past the last end count as not face, so the scan
            // needs no partial byte; the trailing run is counted apart.
            for (int b = 0; b < bytes; ++b) {
                uint8_t g = uint8_t(~row[b]);
                if (b == full) g &= tailMask;
                ones += __builtin_popcount(g);
                if (g == 0xff) {
                    run += 8;
                    continue;
                }
                run += t.lead[g];
                if (leading) r.lead = run, leading = false;
                r.longest = std::max({r.longest, run, int(t.inner[g])});
                run = t.trail[g];
            }
            if (leading) r.lead = run;
            r.longest = std::max(r.longest, run);
            for (int x = len - 1; x >= 0 && !getRowBit(row, x); --x) ++r.trail;
            r.constant = ones == 0 || ones == len;
            if (r.constant && !linear) ++draws;
            const int limit = ps.pickLimit[size_t(p)];
            if (limit < kNoLimit && isCandidate(r, len, limit, cap, linear)) return true;
        }
    } else {
        // Face cells of an end are its raised cells, counted down the picks.
        const int ends = ps.ends;
        std::vector<uint16_t> run(size_t(ends), 0), lead(size_t(ends), 0), longest(size_t(ends), 0);
        std::vector<uint8_t> alive(size_t(ends), 1), cell(size_t(ends) + 8, 0);
        for (int p = 0; p < len; ++p) {
            const uint8_t *row = m->row(p);
            for (int b = 0; b < (ends + 7) / 8; ++b)
                for (int k = 0; k < 8; ++k) cell[size_t(8 * b + k)] = uint8_t(row[b] >> (7 - k) & 1);
            for (int e = 0; e < ends; ++e) {
                const uint16_t c = cell[size_t(e)];
                const uint16_t n = uint16_t((run[size_t(e)] + 1) * c);
                run[size_t(e)] = n;
                longest[size_t(e)] = std::max(longest[size_t(e)], n);
                alive[size_t(e)] &= uint8_t(c);
                lead[size_t(e)] = uint16_t(lead[size_t(e)] + alive[size_t(e)]);
            }
        }
        for (int e = 0; e < ends; ++e) {
            if (isEndHidden(e)) continue;
            ThreadRuns r;
            r.longest = longest[size_t(e)];
            r.lead = lead[size_t(e)];
            r.trail = run[size_t(e)];
            r.constant = r.longest == 0 || r.lead == len;
            if (r.constant && !linear) ++draws;
            const int limit = ps.endLimit[size_t(e)];
            if (limit < kNoLimit && isCandidate(r, len, limit, cap, linear)) return true;
        }
    }
    for (int k = 0; k < draws; ++k) (void)qbase::qRandom();
    return false;
}

}  // namespace

const char *lastLongFloatReport() { return reportText; }

const char *longFloatReportText(int withCut) {
    const LongFloatCounts &c = lastLongFloatCounts;
    const int n = std::snprintf(reportText, sizeof reportText,
                                "%s %s\n%6u %6u    %s\n%6d %6d    %s\n%6d %6d    %s\n%6d %6d    %s", weaveMessage(48),
                                weaveMessage(49), unsigned(floatLimits[0]), unsigned(floatLimits[32]), weaveMessage(543),
                                c.warpBound + c.warpLeft, c.weftBound + c.weftLeft, weaveMessage(561), c.warpBound,
                                c.weftBound, weaveMessage(399), c.warpLeft, c.weftLeft, weaveMessage(400));
    const FabricProperties &f = fabricProperties;
    if (withCut && f.coupeSim && n > 0 && size_t(n) < sizeof reportText)
        std::snprintf(reportText + n, sizeof reportText - size_t(n), "\n%s\n%s: %d", weaveMessage(456),
                      weaveMessage(457), f.coupeLengthSim);
    return reportText;
}

const char *checkLongFloats(int show) {
    WeaveDraftState &st = weaveState;
    if (showFloatMarks && !longFloatsFound) {
        beep();
        return nullptr;
    }
    Pass ps;
    ps.weave = &st.weave;
    ps.ends = std::min(st.ends, st.weave.width);
    ps.picks = std::min(st.picks, st.weave.height);
    if (!st.weave.bits || ps.ends <= 0 || ps.picks <= 0) {
        beep();
        return nullptr;
    }
    try {
        ps.endLimit.resize(size_t(ps.ends));
        ps.pickLimit.resize(size_t(ps.picks));
    } catch (const std::bad_alloc &) {
        beep();
        return nullptr;
    }
    if (warpFloatMode == 2) updateThreadSpacing(0);
    if (weftFloatMode == 2) updateThreadSpacing(1);
    for (int e = 0; e < ps.ends; ++e) ps.endLimit[size_t(e)] = limitOf(floatLimits[2 * classOfThread(warpFloatMode, 0, e)]);
    for (int p = 0; p < ps.picks; ++p)
        ps.pickLimit[size_t(p)] = limitOf(floatLimits[32 + 2 * classOfThread(weftFloatMode, 1, p)]);
    const FabricProperties &f = fabricProperties;
    if (f.coupeSim) {
        if (f.coupeTypeSim & 2) ps.weftCap = f.coupeLengthSim;
        if (f.coupeTypeSim & 1) ps.warpCap = f.coupeLengthSim;
    }
    LongFloatCounts c;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && c.warpBound + c.weftBound == 0) break;
        c.warpLeft = c.weftLeft = 0;
        // A pass without a float to bind leaves the weave as it is: the
        // bit-parallel look replaces the cell-by-cell walk then.
        ps.weft = true;
        if (!fastFloatLook || passMayBind(ps)) bindRowFloats(ps, c.weftBound, c.weftLeft);
        ps.weft = false;
        if (!fastFloatLook || passMayBind(ps)) bindRowFloats(ps, c.warpBound, c.warpLeft);
    }
    lastLongFloatCounts = c;
    longFloatReportText(show);
    if (show) {
        lastWeaveSizeInformation = reportText;
        if (weaveSizeOpsUi.showInformationText) weaveSizeOpsUi.showInformationText(reportText);
    }
    if (draftUsable()) checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    return reportText;
}

namespace {
void exchangeFaceAndBackLimits() {
    for (int k = 0; k < 64; k += 2) std::swap(floatLimits[k], floatLimits[k + 1]);
    refreshWeaveNumberFields();
}
void invertWholeWeave() {
    WeaveDraftState &st = weaveState;
    invertMatrixRect(&st.weave, 0, 0, std::min(st.ends, st.weave.width), std::min(st.picks, st.weave.height), 0);
}
}  // namespace

void bindLongFloatsBothFaces(int) {
    saveUndoSnapshot();
    if (showFloatMarks) computeFloatHistogram();
    const char *face = checkLongFloats(0);
    invertWholeWeave();
    exchangeFaceAndBackLimits();
    if (showFloatMarks) computeFloatHistogram();
    const char *back = checkLongFloats(0);
    invertWholeWeave();
    exchangeFaceAndBackLimits();
    // The back check rebuilt the lifting plan from the inverted weave.
    if (back && draftUsable()) checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    computeFloatHistogram();
    if (weaveOpsUi.windowMapped && weaveOpsUi.windowMapped(kFloatHistogramWindow)) drawFloatHistogramView();
    if (!face && !back)
        beep();
    else
        redisplayAll();
    updateMouseCursorCB(nullptr, nullptr, nullptr);
}
