/*
 * Turns the weave in the global weave state into WIF text and writes it to an open stream.
 * writeWifFile first asks wifRefusal whether the size and shaft count fit, then takes threading
 * and lift plan from wifDraftOfWeave, which keeps the editor's draft if it reproduces the weave
 * and otherwise derives one. Colours, densities and yarn counts come from the shared pattern,
 * fabric and yarn tables, which must stay unchanged during the write. Shafts, ends and picks count
 * from 0 in memory and from 1 in the file; the shift is made as each line is built.
 */
#include "fabric/wif_writer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "weave_editor/weave_state.h"

namespace {

constexpr int kWifMaxShafts = 320;
constexpr int kWifMaxThreads = 65520;

// True when the stream took every byte; an empty string counts as written, which the last call in
// writeWifFile may rely on after a flush.
bool putWifWriter(FILE *out, const std::string &s) { return std::fwrite(s.data(), 1, s.size(), out) == s.size(); }

// The shortest text that reads back as the same double.
std::string numberWifWriter(double v) {
    char buf[40];
    // 17 significant digits bring back any double, so the loop ends with an exact text at the
    // latest there: 0.05 is done at 6 digits, 1.0/3 needs 16.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

// Crossings outside the matrix read as 0, so a weave whose matrix is smaller than its ends and
// picks can still be walked in full. Only the upper bounds are tested; end and pick must not be
// negative.
int weaveBit(const WeaveDraftState &st, int end, int pick) {
    const BitMatrix &m = st.weave;
    return m.bits && end < m.width && pick < m.height ? getMatrixBit(&m, end, pick) : 0;
}

bool programDraftDrawsWeave(const WeaveDraftState &st) {
    if (st.shafts < 1 || st.shafts >= kMaxShafts) return false;
    const BitMatrix &plan = st.liftingPlan;
    if (!plan.bits || plan.width < st.shafts || plan.height < st.picks) return false;
    for (int e = 0; e < st.ends; ++e) {
        // An end past the stored threading counts as unthreaded, and one such end is enough to
        // reject the draft.
        const int t = e < int(st.threading.size()) ? st.threading[size_t(e)] : -1;
        if (t < 0 || t >= st.shafts) return false;
        for (int p = 0; p < st.picks; ++p)
            if (weaveBit(st, e, p) != getMatrixBit(&plan, t, p)) return false;
    }
    return true;
}

// The colour of every thread of a side: its colour sequence repeated, or the
// weave editor's thread colours; warp 0..24, weft 25..49.
std::vector<int> threadColours(int side, int threads) {
    const PatternRecord &p = patternRecords[side];
    const WeaveDraftState &st = weaveState;
    const auto &own = side == 0 ? st.warpThreadColors : st.weftThreadColors;
    std::vector<int> out(size_t(threads), 0);
    for (int t = 0; t < threads; ++t) {
        int c;
        // The smaller of the stated count and the real length is the repeat, so the index stays
        // inside the sequence even when the two differ.
        if (p.threadCount > 0 && !p.sequence.empty())
            c = p.sequence[size_t(t % std::min<int>(p.threadCount, int(p.sequence.size())))];
        else
            c = t < int(own.size()) ? own[size_t(t)] : 0;
        // Moves a colour to its own side's range: 30 on the warp becomes 5, 3 on the weft becomes
        // 28. Numbers from 50 up then fall back to the side's first colour, 0 or 25.
        c = side == 0 ? (c >= 25 && c < 50 ? c - 25 : c) : (c < 25 ? c + 25 : c);
        out[size_t(t)] = c < 0 || c >= 50 ? 25 * side : c;
    }
    return out;
}

// The thickness in centimetres that a yarn count stands for (the inverse of
// the reader's count = 1000 / (d x d x 324) with d = 10 x thickness).
double thicknessOfCount(double count) { return std::sqrt(1000.0 / (324.0 * count)) / 10.0; }

// 0 stands for no known count; writeWifFile then leaves the thickness out.
double yarnCount(int colour) { return colour >= 0 && colour < kYarnRecords ? double(yarnTable[colour].count) : 0; }

}  // namespace

WifDraft wifDraftOfWeave() {
    const WeaveDraftState &st = weaveState;
    WifDraft d;
    d.threading.assign(size_t(std::max(st.ends, 0)), 0);
    d.liftplan.assign(size_t(std::max(st.picks, 0)), {});
    if (programDraftDrawsWeave(st)) {
        d.shafts = st.shafts;
        for (int e = 0; e < st.ends; ++e) d.threading[size_t(e)] = st.threading[size_t(e)];
        for (int p = 0; p < st.picks; ++p)
            for (int s = 0; s < st.shafts; ++s)
                if (getMatrixBit(&st.liftingPlan, s, p)) d.liftplan[size_t(p)].push_back(s);
        return d;
    }
    // Maps each distinct column to its shaft. Ends with the columns A, B, A, C get the shafts 0,
    // 1, 0, 2, and firstEnd becomes 0, 1, 3.
    std::map<std::vector<uint8_t>, int> columns;
    std::vector<int> firstEnd;  // the end that shows each shaft's column
    std::vector<uint8_t> column(size_t(std::max(st.picks, 0)));
    for (int e = 0; e < st.ends; ++e) {
        for (int p = 0; p < st.picks; ++p) column[size_t(p)] = uint8_t(weaveBit(st, e, p));
        // emplace leaves an entry that is already there alone and returns it, so a repeated column
        // yields the shaft of its first use; a new one takes the next free number.
        auto [it, added] = columns.emplace(column, int(firstEnd.size()));
        if (added) firstEnd.push_back(e);
        d.threading[size_t(e)] = it->second;
    }
    d.shafts = int(firstEnd.size());
    // All ends on a shaft share one column, so reading the first of them gives the shaft's lifts.
    // The inner loop runs upwards, which keeps each pick's shafts rising.
    for (int p = 0; p < st.picks; ++p)
        for (int s = 0; s < d.shafts; ++s)
            if (weaveBit(st, firstEnd[size_t(s)], p)) d.liftplan[size_t(p)].push_back(s);
    return d;
}

std::string wifRefusal() {
    const WeaveDraftState &st = weaveState;
    if (st.ends < 2 || st.picks < 2) return "a WIF weave needs at least 2 ends and 2 picks";
    if (st.ends > kWifMaxThreads || st.picks > kWifMaxThreads)
        return "a WIF weave holds at most " + std::to_string(kWifMaxThreads) + " ends and picks";
    // Tested last because deriving the draft walks every end and pick; the limits above bound that
    // work.
    if (wifDraftOfWeave().shafts > kWifMaxShafts)
        return "the weave needs more than " + std::to_string(kWifMaxShafts) + " shafts";
    return {};
}

bool writeWifFile(FILE *out) {
    // A refused weave also gives false, with nothing written. Passing this test guarantees at
    // least two threads a side, which the access to colours[k][0] below depends on.
    if (!wifRefusal().empty()) return false;
    const WeaveDraftState &st = weaveState;
    const WifDraft draft = wifDraftOfWeave();
    // A weave whose ends are all alike needs one shaft; the file still declares two, the second
    // neither threaded nor lifted.
    const int shafts = std::max(2, draft.shafts);
    const std::vector<int> colours[2] = {threadColours(0, st.ends), threadColours(1, st.picks)};
    // The colours in use, numbered from 1 in rising program order.
    std::map<int, int> index;
    // The map sorts its keys, so numbering takes a second pass: colours 3, 0 and 25 get the
    // palette numbers 2, 1 and 3.
    for (const auto &side : colours)
        for (int c : side) index.emplace(c, 0);
    int next = 0;
    for (auto &[c, n] : index) n = ++next;
    const double density[2] = {fabricProperties.warpDensity, fabricProperties.weftDensity};
    // One thickness for a side whose colours share one yarn count, else one
    // per thread.
    double sideThickness[2] = {0, 0};
    bool perThread[2] = {false, false};
    // Compares the yarn counts of the colours this side uses. Equal counts above 0 give one
    // thickness, different ones set perThread, and a shared count of 0 gives neither.
    for (int k = 0; k < 2; ++k) {
        double count = -1;
        bool same = true;
        for (const auto &[c, n] : index) {
            if ((c < 25) != (k == 0)) continue;
            bool used = false;
            for (int t : colours[k]) used = used || t == c;
            if (!used) continue;
            if (count < 0) count = yarnCount(c);
            same = same && yarnCount(c) == count;
        }
        if (same && count > 0) sideThickness[k] = thicknessOfCount(count);
        perThread[k] = !same;
    }
    const bool layout = !st.warpLayout.empty() || !st.weftLayout.empty();
    // Thread colours when the fabric has a colour sequence; the spacing of
    // each side with a density whether or not (the reader takes it either way).
    const bool withColours = patternRecords[0].threadCount > 0 || patternRecords[1].threadCount > 0;
    if (!withColours) perThread[0] = perThread[1] = false;

    std::string s;
    char date[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    if (gmtime_r(&now, &tm)) std::strftime(date, sizeof date, "%B %d, %Y", &tm);
    s += "[WIF]\nVersion=1.1\nDate=";
    s += date;
    s += "\nDevelopers=quillo\nSource Program=quillo\n\n[CONTENTS]\nWEAVING=true\nWARP=true\nWEFT=true\n"
         "THREADING=true\nLIFTPLAN=true\n";
    // The flags that announce a section here also decide below whether it is written, so the two
    // places must change together.
    if (withColours) s += "COLOR PALETTE=true\nCOLOR TABLE=true\nWARP COLORS=true\nWEFT COLORS=true\n";
    if (perThread[0]) s += "WARP THICKNESS=true\n";
    if (perThread[1]) s += "WEFT THICKNESS=true\n";
    if (layout) s += "PRIVATE QUILLMARK LAYOUT=true\n";
    if (withColours) s += "\n[COLOR PALETTE]\nEntries=" + std::to_string(index.size()) + "\nRange=0,255\n";
    s += "\n[WEAVING]\nShafts=" + std::to_string(shafts) + "\nTreadles=" + std::to_string(shafts) +
         "\nRising Shed=true\n";
    static const char *const sideName[2] = {"WARP", "WEFT"};
    for (int k = 0; k < 2; ++k) {
        s += std::string("\n[") + sideName[k] + "]\nThreads=" + std::to_string(colours[k].size()) + "\n";
        // The side's colour: its first thread's. Left out where the loader
        // would take a default above 25 for the colour of palette entry 25.
        if (withColours) {
            // Every thread colour was entered in the map above, so this lookup finds its number
            // and adds no entry.
            const int d = index[colours[k][0]];
            bool uses25 = false;
            for (int c : colours[k]) uses25 = uses25 || index[c] == 25;
            if (d <= 25 || !uses25) s += "Color=" + std::to_string(d) + "\n";
        }
        s += "Units=Centimeters\n";
        // Densities are threads per 10 cm: 200 gives a spacing of 0.05 cm. A side without a
        // density gets no line.
        if (density[k] > 0) s += "Spacing=" + numberWifWriter(10.0 / density[k]) + "\n";
        if (withColours && sideThickness[k] > 0) s += "Thickness=" + numberWifWriter(sideThickness[k]) + "\n";
    }
    if (withColours) s += "\n[COLOR TABLE]\n";
    for (const auto &[c, n] : index) {
        if (!withColours) break;
        // Without a colour table the palette entries are written as black, so the numbers used by
        // the threads still exist.
        const ColorEntry *e = ThreadColorTable ? &ThreadColorTable[c] : nullptr;
        s += std::to_string(n) + "=" + std::to_string(e ? e->screenR : 0) + "," + std::to_string(e ? e->screenG : 0) +
             "," + std::to_string(e ? e->screenB : 0) + "\n";
    }
    if (!putWifWriter(out, s)) return false;
    s = "\n[THREADING]\n";
    for (size_t e = 0; e < draft.threading.size(); ++e) {
        s += std::to_string(e + 1) + "=" + std::to_string(draft.threading[e] + 1) + "\n";
        // Whole lines are collected and passed on at about 60000 bytes, which keeps the buffer
        // small for long weaves; the remainder goes out with the next section or the final write.
        if (s.size() > 60000) {
            if (!putWifWriter(out, s)) return false;
            s.clear();
        }
    }
    s += "\n[LIFTPLAN]\n";
    for (size_t p = 0; p < draft.liftplan.size(); ++p) {
        // A pick that lifts nothing gets no line. The others keep their own numbers: shafts 0 and
        // 2 on pick 4 are written as "5=1,3".
        if (draft.liftplan[p].empty()) continue;
        s += std::to_string(p + 1) + "=";
        for (size_t i = 0; i < draft.liftplan[p].size(); ++i)
            s += (i ? "," : "") + std::to_string(draft.liftplan[p][i] + 1);
        s += "\n";
        if (s.size() > 60000) {
            if (!putWifWriter(out, s)) return false;
            s.clear();
        }
    }
    for (int k = 0; k < 2 && withColours; ++k) {
        s += std::string("\n[") + sideName[k] + " COLORS]\n";
        for (size_t t = 0; t < colours[k].size(); ++t) {
            s += std::to_string(t + 1) + "=" + std::to_string(index[colours[k][t]]) + "\n";
            if (s.size() > 60000) {
                if (!putWifWriter(out, s)) return false;
                s.clear();
            }
        }
    }
    for (int k = 0; k < 2; ++k) {
        if (!perThread[k]) continue;
        s += std::string("\n[") + sideName[k] + " THICKNESS]\n";
        for (size_t t = 0; t < colours[k].size(); ++t) {
            const double count = yarnCount(colours[k][t]);
            if (count <= 0) continue;
            s += std::to_string(t + 1) + "=" + numberWifWriter(thicknessOfCount(count)) + "\n";
            if (s.size() > 60000) {
                if (!putWifWriter(out, s)) return false;
                s.clear();
            }
        }
    }
    if (layout) {
        s += "\n[PRIVATE QUILLMARK LAYOUT]\n";
        if (!st.warpLayout.empty()) s += "WARP_LAYOUT=" + st.warpLayout + "\n";
        if (!st.weftLayout.empty()) s += "WEFT_LAYOUT=" + st.weftLayout + "\n";
    }
    // Sends what is still buffered. The stream is neither flushed nor closed here; that stays with
    // the caller.
    return putWifWriter(out, s);
}
