#include "fabric/wif_extras.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_state.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "fabric/yarn_file.h"
#include "qload.h"
#include "simulation/render/geometry.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/weave_state.h"

namespace {

constexpr int kMaxThreads = 65533;

struct Side {
    int threads = 0;
    int defaultColour = 0;
    int units = 0;
    double thickness = 0;
};

bool startsWith(const char *line, const char *key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

// Reads the next line lower-cased; false at the end.
bool nextLineWifExtras(FILE *s, std::vector<char> &buf) {
    if (!fgetsDosMac(buf.data(), int(buf.size()), s)) return false;
    stringToLower(buf.data());
    return true;
}

// Runs `take(kind, line)` for every line of the file that is not a section
// header, with the kind of the section it stands in.
template <typename F>
void forEachLineWifExtras(FILE *s, std::vector<char> &buf, F take) {
    std::rewind(s);
    int kind = -1;
    while (nextLineWifExtras(s, buf)) {
        const char *line = buf.data();
        if (line[0] == '[') {
            kind = readWifSectionKind(line);
            continue;
        }
        take(kind, line);
    }
}

const char *valueOfWifExtras(const char *line) {
    const char *eq = std::strchr(line, '=');
    return eq ? eq + 1 : line + std::strlen(line);
}

}  // namespace

int readWifSectionKind(const char *line) {
    static const struct {
        const char *head;
        int kind;
    } kinds[] = {{"[contents]", 2},      {"[color palette]", 3}, {"[weaving]", 4},        {"[warp]", 5},
                 {"[weft]", 6},          {"[color table]", 7},   {"[warp colors]", 8},    {"[weft colors]", 9},
                 {"[warp thickness]", 10}, {"[weft thickness]", 11}};
    for (const auto &k : kinds)
        if (startsWith(line, k.head)) return k.kind;
    if (std::strncmp(line, "[private quillmark layout]", 16) == 0) return 12;
    return 0;
}

int wifTrueValue(const char *text) {
    return startsWith(text, "yes") || startsWith(text, "1") || startsWith(text, "on") || startsWith(text, "true");
}

int wifUnitsOf(const char *text) {
    if (startsWith(text, "decipoints")) return 0;
    if (startsWith(text, "centimeters")) return 2;
    return 1;
}

double wifThreadsPerCm(int units, double distance) {
    if (units == 2) return 1.0 / distance;
    if (units == 1) return 1.0 / (distance * 2.54);
    return 720.0 / (distance * 2.54);
}

int wifReplacedDensities = 0;

int readWifExtras() {
    FILE *s = currentFile.stream;
    wifReplacedDensities = 0;
    if (!s) return 0;
    std::vector<char> buf(100001, 0);
    std::rewind(s);
    int wifLines = 0;
    bool more = nextLineWifExtras(s, buf);
    while (more && startsWith(buf.data(), "[wif]")) {
        if (++wifLines >= 10) return 6;
        more = nextLineWifExtras(s, buf);
    }
    if (!more) return 6;
    int table[256][3] = {};
    int low = 0, high = 255;
    Side side[2];
    bool warpColours = false, weftColours = false, warpThickness = false, weftThickness = false;
    resetFabric(1);
    WeaveDraftState &st = weaveState;
    // First pass.
    const int suspended = isRedrawSuspended();
    setRedrawSuspended(1);
    forEachLineWifExtras(s, buf, [&](int kind, const char *line) {
        const char *v = valueOfWifExtras(line);
        if (kind == 2) {
            if (startsWith(line, "warp colors=")) warpColours = wifTrueValue(v);
            if (startsWith(line, "weft colors=")) weftColours = wifTrueValue(v);
            if (startsWith(line, "warp thickness=")) warpThickness = wifTrueValue(v);
            if (startsWith(line, "weft thickness=")) weftThickness = wifTrueValue(v);
        } else if (kind == 3 && startsWith(line, "range=")) {
            if (std::sscanf(v, "%d,%d", &low, &high) != 2) low = 0, high = 255;
        } else if (kind == 5 || kind == 6) {
            Side &d = side[kind - 5];
            if (startsWith(line, "threads=")) {
                int n;
                if (std::sscanf(v, "%d", &n) == 1 && n > 0) d.threads = n;
            } else if (startsWith(line, "color=")) {
                d.defaultColour = std::atoi(v);
                int i, r, g, b;
                if (std::sscanf(v, "%d=%d,%d,%d", &i, &r, &g, &b) == 4 && i >= 1 && i <= 255) {
                    table[i - 1][0] = r;
                    table[i - 1][1] = g;
                    table[i - 1][2] = b;
                }
            } else if (startsWith(line, "units=")) {
                d.units = wifUnitsOf(v);
            }
        } else if (kind == 7) {
            int i, r, g, b;
            if (std::sscanf(line, "%d=%d,%d,%d", &i, &r, &g, &b) == 4 && i >= 1 && i <= 255) {
                table[i - 1][0] = r;
                table[i - 1][1] = g;
                table[i - 1][2] = b;
            }
        } else if (kind == 12) {
            std::string text = v;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (startsWith(line, "warp_layout=")) st.warpLayout = text;
            if (startsWith(line, "weft_layout=")) st.weftLayout = text;
        }
    });
    setRedrawSuspended(suspended);
    // A range of two equal numbers leaves the colours as they are.
    if ((low != 0 || high != 255) && high != low)
        for (auto &c : table)
            for (int &v : c) v = int((int64_t(v) - low) * 255 / (int64_t(high) - low));
    const bool anyColours = warpColours || weftColours;
    for (int k = 0; k < 2; ++k) {
        if (!side[k].threads) continue;
        if (k == 1 && !anyColours) continue;
        if (anyColours && !resizeThreadColorSequence(k, std::min(side[k].threads, kMaxThreads))) {
            std::rewind(s);
            return 0;
        }
    }
    const bool flags[2] = {warpColours, weftColours};
    for (int k = 0; k < 2; ++k) {
        PatternRecord &p = patternRecords[k];
        if (!flags[k] || !side[k].threads || side[k].threads >= kMaxThreads) continue;
        const int d = side[k].defaultColour;
        const uint8_t value = d ? uint8_t(std::min(d - 1, 24)) : 255;
        for (int t = 0; t < side[k].threads && t < int(p.sequence.size()); ++t) p.sequence[size_t(t)] = value;
    }
    FabricProperties &f = fabricProperties;
    // Mend: the spacing of each side becomes its density, with or without
    // colour flags; a draft without them otherwise opened at the reset
    // fabric's densities, throwing away the densities the file states (a
    // plainly wrong result). Mend: a spacing that gives no density in range
    // (bad input) leaves the default density in its place, and the loader
    // names the sides in a message.
    bool spacingGiven[2] = {false, false};
    double spacingDensity[2] = {0, 0};
    forEachLineWifExtras(s, buf, [&](int kind, const char *line) {
        if ((kind != 5 && kind != 6) || !startsWith(line, "spacing=")) return;
        const int k = kind - 5;
        spacingGiven[k] = true;
        const double x = std::atof(valueOfWifExtras(line));
        spacingDensity[k] = x > 0 ? 10 * wifThreadsPerCm(side[k].units, x) : 0;
    });
    for (int k = 0; k < 2; ++k) {
        float &density = k == 0 ? f.warpDensity : f.weftDensity;
        if (spacingGiven[k]) density = float(spacingDensity[k]);
        if (!densityInRange(density)) {
            density = float(kDefaultDensity);
            wifReplacedDensities |= 1 << k;
        }
    }
    if (anyColours) {
        forEachLineWifExtras(s, buf, [&](int kind, const char *line) {
            const char *v = valueOfWifExtras(line);
            if (kind == 5 || kind == 6) {
                const int k = kind - 5;
                const double x = std::atof(v);
                // Mend of unsafe input: a thickness of 0 or below is passed
                // over (10 over it would divide by 0 or give a negative
                // thickness), and the default of step 8 applies.
                if (startsWith(line, "thickness=") && x > 0) {
                    side[k].thickness = 10 / wifThreadsPerCm(side[k].units, x);
                }
            } else if (kind == 8 || kind == 9) {
                PatternRecord &p = patternRecords[kind - 8];
                int n, c;
                if (std::sscanf(line, "%d=%d", &n, &c) == 2 && n >= 1 && n < kMaxThreads && c >= 1 && c <= 254 &&
                    size_t(n - 1) < p.sequence.size())
                    p.sequence[size_t(n - 1)] = uint8_t(c - 1);
            }
        });
    } else {
        side[0].thickness = side[1].thickness = 0;
    }
    double count[2];
    for (int k = 0; k < 2; ++k) {
        const double density = k == 0 ? f.warpDensity : f.weftDensity;
        if (std::fabs(side[k].thickness) < 0.00001 && density > 0) side[k].thickness = 100 / density;
        count[k] = side[k].thickness > 0 ? 1000 / (side[k].thickness * side[k].thickness * 324) : 0;
    }
    if (anyColours) {
        for (int k = 0; k < 2; ++k) {
            PatternRecord &p = patternRecords[k];
            const int threads = std::min<int>(side[k].threads, int(p.sequence.size()));
            int used[256] = {};
            for (int t = 0; t < threads; ++t) ++used[p.sequence[size_t(t)]];
            uint8_t program[256] = {};
            int next = 0;
            for (int v = 0; v < 256; ++v)
                if (used[v]) program[v] = uint8_t(std::min(next++, 24));
            if (flags[k] && ThreadColorTable) {
                const double twist = side[k].thickness > 0 ? 500 / side[k].thickness : 0;
                for (int v = 0; v < 256; ++v) {
                    if (!used[v]) continue;
                    const int colour = program[v] + 25 * k;
                    YarnRecord &y = yarnTable[colour];
                    // What the draft does not give (fibres, stretch,
                    // metallic zoom, twist direction, ...) takes the
                    // defaults of a yarn the program makes, as a fabric
                    // file's yarns do: values left from before are no part
                    // of the draft, and left at 0 they lay outside the
                    // yarn's fields, which changed them on the next open.
                    // The count stays shown in the unit it was. Mend: the
                    // reset comes first because the fields the draft leaves
                    // were otherwise the previous fabric's (wrong values).
                    const uint8_t unit = y.countUnit;
                    resetYarnRecord(&y);
                    y.countUnit = unit;
                    y.fibreCount = 1;
                    y.colorSteps = 1;
                    y.diameterFactor = 18;
                    y.twist = float(twist);
                    y.count = float(count[k]);
                    std::free(y.code);
                    y.code = nullptr;
                    ColorEntry &e = ThreadColorTable[colour];
                    e.L = e.a = e.b = 0;
                    const int *rgb = table[std::min(v, 254)];
                    e.screenR = e.printR = uint8_t(std::clamp(rgb[0], 0, 255));
                    e.screenG = e.printG = uint8_t(std::clamp(rgb[1], 0, 255));
                    e.screenB = e.printB = uint8_t(std::clamp(rgb[2], 0, 255));
                    std::free(e.code);
                    std::free(e.name);
                    e.code = e.name = nullptr;
                }
                const int d = side[k].defaultColour;
                if (d >= 25 && d <= 255 && used[24]) {
                    ColorEntry &e = ThreadColorTable[program[24] + 25 * k];
                    e.screenR = e.printR = uint8_t(std::clamp(table[d - 1][0], 0, 255));
                    e.screenG = e.printG = uint8_t(std::clamp(table[d - 1][1], 0, 255));
                    e.screenB = e.printB = uint8_t(std::clamp(table[d - 1][2], 0, 255));
                }
            }
            for (int t = 0; t < threads; ++t) p.sequence[size_t(t)] = uint8_t(program[p.sequence[size_t(t)]] + 25 * k);
            if (flags[k]) rebuildPatternText(k);
        }
    }
    if (warpThickness || weftThickness) {
        forEachLineWifExtras(s, buf, [&](int kind, const char *line) {
            if (kind != 10 && kind != 11) return;
            const int k = kind - 10;
            int n;
            float t;
            if (std::sscanf(line, "%d=%f", &n, &t) != 2 || n < 1 || n >= kMaxThreads || !(t > 0.001f)) return;
            const PatternRecord &p = patternRecords[k];
            if (size_t(n - 1) >= p.sequence.size()) return;
            const double d = 10 / wifThreadsPerCm(side[k].units, t);
            const int colour = p.sequence[size_t(n - 1)];
            if (colour < kYarnRecords) yarnTable[colour].count = float(1000 / (d * d * 324));
        });
    }
    // Choice: the fabric view's density flag is the weft's variable-density
    // switch of the view (the flag its density and spacing code reads): a
    // draft's picks are spaced by its own densities.
    variableDensityOn = 0;
    f.denting.assign(1, '2');
    f.regulator.clear();
    setSpacingText(0, f.denting);
    setSpacingText(1, f.regulator);
    showFabricProperties();
    std::rewind(s);
    return 1;
}

// Mend: after the colours and spacing the loader builds the threading and
// lifting plan from the draft as well; a WIF opened from the menu otherwise
// lost its draft (a plainly wrong result).
int readWifDraft() {
    FILE *s = currentFile.stream;
    WeaveDraftState &st = weaveState;
    if (!s || !st.weave.bits || st.ends < 1 || st.picks < 1) return 0;
    enum Section { kNone, kThreading, kTieup, kTreadling, kLiftplan, kWeaving };
    static const struct {
        const char *head;
        Section section;
    } heads[] = {{"[threading]", kThreading}, {"[tieup]", kTieup},   {"[treadling]", kTreadling},
                 {"[liftplan]", kLiftplan},   {"[weaving]", kWeaving}};
    std::vector<char> buf(100001, 0);
    std::vector<int> threading(size_t(st.ends), -1);
    std::map<int, std::vector<int>> tieup, treadling, liftplan;
    bool threadingGiven = false;
    int declaredShafts = 0;
    Section section = kNone;
    std::rewind(s);
    while (nextLineWifExtras(s, buf)) {
        const char *line = buf.data();
        if (line[0] == '[') {
            section = kNone;
            for (const auto &h : heads)
                if (startsWith(line, h.head)) section = h.section;
            continue;
        }
        if (section == kWeaving) {
            if (startsWith(line, "shafts=")) declaredShafts = std::atoi(valueOfWifExtras(line));
            continue;
        }
        int n = 0;
        if (section == kNone || std::sscanf(line, "%d=", &n) != 1 || n < 1 || n >= kMaxThreads) continue;
        // "n=a,b,c": the numbers after the "=".
        std::vector<int> values;
        for (const char *p = valueOfWifExtras(line); *p;) {
            char *end = nullptr;
            const long v = std::strtol(p, &end, 10);
            if (end == p) {
                ++p;
                continue;
            }
            if (v >= 1 && v < kMaxThreads) values.push_back(int(v));
            p = end;
        }
        switch (section) {
        case kThreading:
            threadingGiven = true;
            if (n <= st.ends && !values.empty() && values[0] < kMaxShafts) threading[size_t(n - 1)] = values[0] - 1;
            break;
        case kTieup: tieup[n] = values; break;
        case kTreadling: treadling[n] = values; break;
        case kLiftplan: liftplan[n] = values; break;
        default: break;
        }
    }
    std::rewind(s);
    if (!threadingGiven) return 0;
    int shafts = declaredShafts > 0 && declaredShafts < kMaxShafts ? declaredShafts : 0;
    for (int t : threading) shafts = std::max(shafts, t + 1);
    for (const auto &[pick, list] : liftplan)
        for (int v : list) shafts = std::max(shafts, v < kMaxShafts ? v : 0);
    if (shafts < 1 || shafts >= kMaxShafts) return 0;
    // The lifting plan from the WIF's lift plan, or its tie-up and treadling;
    // the shafts that carry ends take the interlacing of their ends, so the
    // draft always weaves the weave that the file's loader built.
    BitMatrix plan;
    if (!allocMatrix(&plan, shafts, st.picks)) return 0;
    clearMatrixRect(&plan, 0, 0, shafts, st.picks);
    for (int p = 0; p < st.picks; ++p) {
        auto raise = [&](int shaft) {
            if (shaft >= 1 && shaft <= shafts) setMatrixBit(&plan, shaft - 1, p, 1);
        };
        if (auto l = liftplan.find(p + 1); l != liftplan.end()) {
            for (int v : l->second) raise(v);
        } else if (auto t = treadling.find(p + 1); t != treadling.end()) {
            for (int treadle : t->second)
                if (auto u = tieup.find(treadle); u != tieup.end())
                    for (int v : u->second) raise(v);
        }
    }
    std::vector<bool> carried(size_t(shafts), false);
    for (int e = 0; e < st.ends && e < st.weave.width; ++e) {
        const int t = threading[size_t(e)];
        if (t < 0 || carried[size_t(t)]) continue;
        carried[size_t(t)] = true;
        for (int p = 0; p < st.picks && p < st.weave.height; ++p) setMatrixBit(&plan, t, p, getMatrixBit(&st.weave, e, p));
    }
    for (int e = 0; e < st.ends; ++e) st.threading[size_t(e)] = threading[size_t(e)] < 0 ? kUnthreaded : threading[size_t(e)];
    st.shafts = shafts;
    swapMatrices(&st.liftingPlan, &plan);
    return 1;
}
