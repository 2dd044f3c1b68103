// WIF files opened as fabrics: every file of the project's WIF test data read
// through qfabric, compared with what a small reader of the test computes
// from the same file (colours, thread sequences, densities, yarn counts);
// edge cases built by the test; the helpers of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fabric/current_file.h"
#include "fabric/wif_extras.h"
#include "qtest.h"
#include "simulation/render/geometry.h"
#include "weave_editor/weave_state.h"

namespace {

// What the test's own reader expects qfabric to print.
struct Expected {
    // True when the warp or the weft has its colours switched on in [contents]; while it is false,
    // the sequences, rgb and count stay empty and only the densities are filled.
    bool colours = false;
    // Index 0 is the warp and 1 the weft, here and in the arrays below. The values are program
    // colours: 0 to 24 for the warp, 25 to 49 for the weft.
    std::vector<int> sequence[2];
    std::map<int, std::vector<int>> rgb;  // program colour -> R G B
    double density[2] = {0, 0};           // 0: not given
    // Yarn count of each system; 0 means none was worked out, and compare then skips it.
    double count[2] = {0, 0};
};

std::string lower(std::string s) {
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Threads per cm from a distance d between threads: units 2 takes d in cm, 1 in inches, 0 in steps
// of which 720 make an inch. So 144 at units 0 gives 720 / (144 * 2.54) = 1.9685. Callers make
// sure d is above 0.
double perCm(int units, double d) { return units == 2 ? 1 / d : units == 1 ? 1 / (d * 2.54) : 720 / (d * 2.54); }

// Works in two passes: the lines are first gathered by section, then evaluated in an order that
// matters, since the range scaling needs the finished table and the yarn count may fall back on
// the density.
Expected expectFrom(const std::string &text) {
    Expected e;
    // Lines ahead of the first header land under the empty name, and a section that appears twice
    // has its lines joined.
    std::map<std::string, std::vector<std::string>> sections;
    std::string current;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        // Values are lowered along with the keys, so every name and word searched for below has to
        // be in lower case.
        line = lower(line);
        if (!line.empty() && line[0] == '[') {
            // Without a closing bracket, find gives npos, and npos + 1 wraps to 0, so the section
            // name becomes empty.
            current = line.substr(0, line.find(']') + 1);
            continue;
        }
        sections[current].push_back(line);
    }
    // Takes the first line of the section that starts with the key, which includes the equals
    // sign, so a space before that sign means no match. When nothing matches, *out keeps its
    // earlier content; callers must test the result before using it.
    auto value = [&](const std::string &sec, const std::string &key, std::string *out) {
        for (const std::string &l : sections[sec])
            if (l.rfind(key, 0) == 0) {
                *out = l.substr(key.size());
                return true;
            }
        return false;
    };
    // Only the start of the value counts, so trailing text does no harm.
    auto yes = [](const std::string &v) {
        return v.rfind("yes", 0) == 0 || v.rfind("1", 0) == 0 || v.rfind("on", 0) == 0 || v.rfind("true", 0) == 0;
    };
    std::string v;
    // The && keeps yes() from looking at a v left over from an earlier key.
    bool flag[2] = {value("[contents]", "warp colors=", &v) && yes(v), value("[contents]", "weft colors=", &v) && yes(v)};
    e.colours = flag[0] || flag[1];
    // Colour n of the file sits in row n - 1, so numbers 1 to 255 fill rows 0 to 254.
    int table[256][3] = {};
    for (const std::string &l : sections["[color table]"]) {
        int i, r, g, b;
        if (std::sscanf(l.c_str(), "%d=%d,%d,%d", &i, &r, &g, &b) == 4 && i >= 1 && i <= 255)
            table[i - 1][0] = r, table[i - 1][1] = g, table[i - 1][2] = b;
    }
    int low = 0, high = 255;
    // A value with only one readable number may already have changed low, so both ends are put
    // back to the full range.
    if (value("[color palette]", "range=", &v) && std::sscanf(v.c_str(), "%d,%d", &low, &high) != 2) low = 0, high = 255;
    int threads[2] = {0, 0}, def[2] = {0, 0}, units[2] = {0, 0};
    const char *names[2] = {"[warp]", "[weft]"};
    for (int k = 0; k < 2; ++k) {
        if (value(names[k], "threads=", &v)) threads[k] = std::max(0, std::atoi(v.c_str()));
        if (value(names[k], "color=", &v)) {
            // Color= may be a bare number or a number with its own R,G,B. atoi stops at the second
            // equals sign and so yields the number in both forms; the full form also fills that
            // row of the table.
            def[k] = std::atoi(v.c_str());
            int i, r, g, b;
            if (std::sscanf(v.c_str(), "%d=%d,%d,%d", &i, &r, &g, &b) == 4 && i >= 1 && i <= 255)
                table[i - 1][0] = r, table[i - 1][1] = g, table[i - 1][2] = b;
        }
        if (value(names[k], "units=", &v))
            units[k] = v.rfind("decipoints", 0) == 0 ? 0 : v.rfind("centimeters", 0) == 0 ? 2 : 1;
    }
    // Comes after both Color= lines so that colours given there are scaled as well. With a range
    // of 0 to 999, 499 becomes 499 * 255 / 999 = 127, rounded towards zero. Equal ends would
    // divide by zero and are left unscaled; 64 bits keep the product from overflowing.
    if ((low != 0 || high != 255) && low != high)
        for (auto &c : table)
            for (int &x : c) x = int((int64_t(x) - low) * 255 / (int64_t(high) - low));
    // The spacing becomes the density with or without colours; one that
    // gives none in range leaves the default, 350.
    for (int k = 0; k < 2; ++k)
        if (value(names[k], "spacing=", &v)) {
            const double x = std::atof(v.c_str());
            // Ten times the threads per cm, thus threads in 10 cm: a spacing of 0.1 cm gives 100.
            // A spacing of 0 or less becomes 0 here and falls to the default on the next line.
            e.density[k] = x > 0 ? 10 * perCm(units[k], x) : 0;
            if (!(e.density[k] >= 0.1 && e.density[k] <= 100000)) e.density[k] = 350;
        }
    if (!e.colours) return e;
    double thick[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        // Thickness in mm, through the same unit conversion: 0.05 cm gives 20 per cm, and 10 / 20
        // = 0.5. Zero or no thickness leaves 0, which is replaced from the density further down.
        if (value(names[k], "thickness=", &v) && std::atof(v.c_str()) > 0)
            thick[k] = 10 / perCm(units[k], std::atof(v.c_str()));
    }
    const char *colourSections[2] = {"[warp colors]", "[weft colors]"};
    for (int k = 0; k < 2; ++k) {
        // Leaves the sequence empty, which compare takes as nothing to check.
        if (!threads[k] || threads[k] >= 65533) continue;
        // Each thread starts with the default colour, counted from 0 and capped at 24. With no
        // default it gets 255, and with this system's colours off all threads get 0.
        std::vector<int> seq(size_t(threads[k]), flag[k] ? (def[k] ? std::min(def[k] - 1, 24) : 255) : 0);
        if (flag[k])
            for (const std::string &l : sections[colourSections[k]]) {
                int n, c;
                // A line with a thread or colour number out of bounds is passed over, so that
                // thread keeps the default; of two lines for one thread the later wins.
                if (std::sscanf(l.c_str(), "%d=%d", &n, &c) == 2 && n >= 1 && n <= threads[k] && c >= 1 && c <= 254)
                    seq[size_t(n - 1)] = c - 1;
            }
        // The distinct table rows in rising order; the place of a row in this list becomes its
        // program colour.
        std::vector<int> used(seq);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        // Default colour 2 with ends 1 and 3 in colour 3 gives rows 2 1 2 1; the rows used are 1
        // and 2, so the sequence becomes 1 0 1 0. Overwriting s is harmless because used is a
        // separate copy.
        for (int &s : seq) {
            const int rank = int(std::find(used.begin(), used.end(), s) - used.begin());
            // Ranks from 24 up share the last slot of their system, and the weft starts at 25.
            const int colour = std::min(rank, 24) + 25 * k;
            // The shared slot 24 has no single colour to expect, so it is left out. The cap at 254
            // gives threads without a default (255) the last row that the file can fill.
            if (flag[k] && rank < 24) e.rgb[colour] = {table[std::min(s, 254)][0], table[std::min(s, 254)][1],
                                                      table[std::min(s, 254)][2]};
            s = colour;
        }
        e.sequence[k] = seq;
        // With no thickness, a thread is taken to be as wide as its share of the cloth: 10 cm is
        // 100 mm, so 100 threads make 1 mm each.
        if (thick[k] < 0.00001 && e.density[k] > 0) thick[k] = 100 / e.density[k];
        // For 0.5 mm: 0.5 * 0.5 * 324 = 81, and 1000 / 81 = 12.345679, the number the
        // thickness_half_mm case looks for.
        if (flag[k] && thick[k] > 0) e.count[k] = 1000 / (thick[k] * thick[k] * 324);
    }
    return e;
}

std::string runQfabric(const std::string &kind, const std::string &path, int *code) {
    std::string out;
    *code = qtest::run({QFABRIC_PATH, kind, path}, &out);
    // The leading newline lets a search for a newline plus a key find the first line of the output
    // too.
    return "\n" + out;
}

double numberAfter(const std::string &out, const std::string &key) {
    const size_t at = out.find("\n" + key);
    // Expected values are above 0, so -1 for a key that was not printed fails the comparison.
    if (at == std::string::npos) return -1;
    return std::atof(out.c_str() + at + 1 + key.size());
}

void compare(const std::string &file, const std::string &out) {
    const Expected e = expectFrom(qtest::readText(file));
    for (int k = 0; k < 2; ++k) {
        if (e.density[k] > 0) {
            // The tolerance is relative, one part in ten thousand, because densities run from 0.1
            // to 100000.
            EXPECT_NEAR(numberAfter(out, k ? "weft-density " : "warp-density "), e.density[k], 1e-4 * e.density[k]);
        }
    }
    if (!e.colours) {
        EXPECT_EQ(out.find("\nsequence 1 "), std::string::npos);
        return;
    }
    for (int k = 0; k < 2; ++k) {
        if (e.sequence[k].empty()) continue;
        std::string line = "\nsequence " + std::to_string(k);
        for (int s : e.sequence[k]) line += " " + std::to_string(s);
        // The closing newline makes the whole line count; a longer sequence with the same
        // beginning does not match.
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line;
    }
    for (const auto &[colour, rgb] : e.rgb) {
        // qfabric shows only colours that differ from an empty entry.
        if (std::clamp(rgb[0], 0, 255) + std::clamp(rgb[1], 0, 255) + std::clamp(rgb[2], 0, 255) == 0) continue;
        // File values may lie outside 0 to 255, hence the clamping. The space at the end keeps a
        // blue of 12 from matching 127.
        const std::string line = "\ncolour " + std::to_string(colour) + " " + std::to_string(std::clamp(rgb[0], 0, 255)) +
                                 " " + std::to_string(std::clamp(rgb[1], 0, 255)) + " " +
                                 std::to_string(std::clamp(rgb[2], 0, 255)) + " ";
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
    for (int k = 0; k < 2; ++k)
        if (e.count[k] > 0 && !e.sequence[k].empty()) {
            // Checks the yarn of the system's first thread only; the reader computes one count for
            // the whole system.
            const int colour = e.sequence[k][0];
            const double shown = numberAfter(out, "yarn " + std::to_string(colour) + " Y_COUNT=");
            EXPECT_NEAR(shown, e.count[k], 1e-4 * e.count[k]) << "yarn " << colour;
        }
    EXPECT_NE(out.find("\nwarp-spacing 2\n"), std::string::npos);
}

TEST(WifFiles, ProjectDataAgreesWithTheRules) {
    const std::string root = qtest::testdataDir() + "/wif/";
    int loaded = 0;
    for (const char *dir : {"basic_wif", "desired_basic_wif", "converted", "warn_wif", "bad_wif"}) {
        for (const std::string &file : qtest::listFiles(root + dir, ".wif")) {
            SCOPED_TRACE(file);
            int code = -1;
            const std::string out = runQfabric("wif", file, &code);
            // Read or refused, never a crash.
            ASSERT_TRUE(code == 0 || code == 1) << code;
            // A refused file has no fabric to compare.
            if (code != 0) continue;
            ++loaded;
            compare(file, out);
        }
    }
    // Without a minimum, missing folders or a reader that refuses everything would pass with
    // nothing compared.
    EXPECT_GE(loaded, 17);
}

TEST(WifFiles, EdgeCases) {
    qtest::TempDir dir;
    // Ends inside [CONTENTS] on purpose: a case can add WARP COLORS=yes straight after it, before
    // the next section begins.
    const std::string head =
        "[WIF]\nVersion=1.1\n[CONTENTS]\nCOLOR PALETTE=yes\nWEAVING=yes\nWARP=yes\nWEFT=yes\nCOLOR TABLE=yes\n"
        "THREADING=yes\nTIEUP=yes\nTREADLING=yes\n";
    const std::string draft = "[WEAVING]\nShafts=2\nTreadles=2\nRising Shed=yes\n[THREADING]\n1=1\n2=2\n3=1\n4=2\n"
                              "[TIEUP]\n1=1\n2=2\n[TREADLING]\n1=1\n2=2\n";
    struct Case {
        const char *name;
        std::string text;
        // Each text must stand at the start of an output line. One that ends in a space or newline
        // also fixes where its last number ends; the others match as prefixes.
        std::vector<std::string> shown;
    };
    // In no_wif_line_first, substr(6) cuts the six characters of the [WIF] line, newline included.
    const Case cases[] = {
        {"range_scaled",
         head + "WARP COLORS=yes\n" + draft + "[COLOR PALETTE]\nRange=0,999\nEntries=3\n[COLOR TABLE]\n1=999,0,499\n"
                "2=0,0,0\n[WARP]\nThreads=4\nColor=1\nUnits=centimeters\nSpacing=0.1\n[WEFT]\nThreads=2\nColor=2\n",
         {"colour 0 255 0 127 ", "warp-density 100", "sequence 0 0 0 0 0"}},
        {"range_equal_left_unscaled",
         head + "WARP COLORS=yes\n" + draft + "[COLOR PALETTE]\nRange=5,5\n[COLOR TABLE]\n1=10,20,30\n"
                "[WARP]\nThreads=4\nColor=1\n[WEFT]\nThreads=2\nColor=1\n",
         {"colour 0 10 20 30 "}},
        {"default_and_thread_colours",
         head + "WARP COLORS=yes\n" + draft + "[COLOR TABLE]\n2=10,10,10\n3=200,0,0\n[WARP]\nThreads=4\nColor=2\n"
                "Units=decipoints\nSpacing=144\nThickness=0\n[WARP COLORS]\n1=3\n3=3\n[WEFT]\nThreads=2\nColor=2\n",
         {"sequence 0 1 0 1 0", "colour 0 10 10 10 ", "colour 1 200 0 0 ", "warp-density 19.6850395"}},
        {"thickness_half_mm",
         head + "WARP COLORS=yes\n" + draft + "[COLOR TABLE]\n1=1,1,1\n[WARP]\nThreads=4\nColor=1\nUnits=centimeters\n"
                "Thickness=0.05\n[WEFT]\nThreads=2\nColor=1\n",
         {"yarn 0 Y_COUNT=12.345679", "yarn 0 Y_TWIST_M=1000"}},
        {"no_wif_line_first",
         "; a comment\n" + head.substr(6) + "WARP COLORS=yes\n" + draft + "[COLOR TABLE]\n1=9,9,9\n[WARP]\nThreads=4\n"
                "Color=1\n[WEFT]\nThreads=2\nColor=1\n",
         {"colour 0 9 9 9 "}},
        {"spacing_without_colours",
         head + draft + "[WARP]\nThreads=4\nUnits=centimeters\nSpacing=0.1\n[WEFT]\nThreads=2\n",
         {"warp-density 100\n"}},
        // A spacing of 0, and one of 0.00009 cm (111111 threads in 10 cm),
        // give no density in range: the default.
        {"spacing_out_of_range",
         head + draft + "[WARP]\nThreads=4\nUnits=centimeters\nSpacing=0\n[WEFT]\nThreads=2\n"
                "Units=centimeters\nSpacing=0.00009\n",
         {"warp-density 350\n", "weft-density 350\n"}},
        // 101 cm is just under the lower bound (0.099 threads in 10 cm): the default.
        {"spacing_under_the_lower_bound",
         head + draft + "[WARP]\nThreads=4\nUnits=centimeters\nSpacing=101\n[WEFT]\nThreads=2\n",
         {"warp-density 350\n"}},
        // Inside the bounds: 0.00011 cm (90909 threads in 10 cm) and 100 cm
        // (the lower bound, 0.1) stay as given, as the nearest 32-bit floats.
        {"spacing_near_the_bounds",
         head + draft + "[WARP]\nThreads=4\nUnits=centimeters\nSpacing=0.00011\n[WEFT]\nThreads=2\n"
                "Units=centimeters\nSpacing=100\n",
         {"warp-density 90909.0938", "weft-density 0.100000001\n"}},
        // End 1 has no threading line: unthreaded, never raised (not on shaft 1).
        {"unthreaded_end",
         head + "[WEAVING]\nShafts=2\nTreadles=2\nRising Shed=yes\n[THREADING]\n2=2\n3=1\n4=2\n"
                "[TIEUP]\n1=1\n2=2\n[TREADLING]\n1=1\n2=2\n[WARP]\nThreads=4\n[WEFT]\nThreads=2\n",
         {"threading - 1 0 1\n", "0010\n", "0101\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".wif");
        ASSERT_TRUE(qtest::writeFile(path, c.text));
        int code = -1;
        const std::string out = runQfabric("wif", path, &code);
        // Stops the remaining cases too, and shows the start of the output to tell why the file
        // was refused.
        ASSERT_EQ(code, 0) << out.substr(0, 400);
        for (const std::string &l : c.shown) EXPECT_NE(out.find("\n" + l), std::string::npos) << l;
    }
}

// A draft opened as a fabric is spaced by its own densities: the view's
// variable weft density goes off.
TEST(WifFiles, ReadingSwitchesTheViewsVariableDensityOff) {
    qtest::TempDir dir;
    const std::string path = dir.file("plain.wif");
    ASSERT_TRUE(qtest::writeFile(path, "[WIF]\nVersion=1.1\n[CONTENTS]\nWARP=yes\nWEFT=yes\n[WARP]\nThreads=2\n"
                                       "Units=centimeters\nSpacing=0.1\n[WEFT]\nThreads=2\n"));
    initWeaveDraftState();
    // Set after the initialisation and before the reading, so that the 0 at the end can only come
    // from the calls in between.
    variableDensityOn = 1;
    // readWifExtras takes no path: it works on the file opened here, so it has to run before
    // closeCurrentFile.
    ASSERT_EQ(openCurrentFile(path.c_str()), 1);
    EXPECT_EQ(readWifExtras(), 1);
    closeCurrentFile();
    EXPECT_EQ(variableDensityOn, 0);
}

TEST(WifFiles, Helpers) {
    const struct {
        const char *line;
        int kind;
    } kinds[] = {{"[contents]", 2}, {"[color palette]", 3}, {"[weaving]", 4}, {"[warp]", 5}, {"[weft]", 6},
                 {"[color table]", 7}, {"[warp colors]", 8}, {"[weft colors]", 9}, {"[warp thickness]", 10},
                 {"[weft thickness]", 11}, {"[private quillmaXX", 12}, {"[text]", 0}, {"[warp spacing]", 0}};
    // Names are given in lower case. An unlisted section gives 0 even when it begins like a known
    // one, as [warp spacing] does.
    for (const auto &k : kinds) EXPECT_EQ(readWifSectionKind(k.line), k.kind) << k.line;
    for (const char *t : {"yes", "1", "on", "true", "onward"}) EXPECT_EQ(wifTrueValue(t), 1) << t;
    for (const char *t : {"no", "0", "false", ""}) EXPECT_EQ(wifTrueValue(t), 0) << t;
    EXPECT_EQ(wifUnitsOf("decipoints"), 0);
    EXPECT_EQ(wifUnitsOf("centimeters"), 2);
    EXPECT_EQ(wifUnitsOf("inches"), 1);
    // A unit that is not recognised counts as inches.
    EXPECT_EQ(wifUnitsOf("mm"), 1);
    EXPECT_DOUBLE_EQ(wifThreadsPerCm(2, 0.1), 10);
    EXPECT_NEAR(wifThreadsPerCm(0, 144), 1.96850394, 1e-8);
    // 1 / (0.1 * 2.54) = 3.937; the distance is the second argument, after the unit.
    EXPECT_NEAR(wifThreadsPerCm(1, 0.1), 3.93700787, 1e-8);
}

}  // namespace
