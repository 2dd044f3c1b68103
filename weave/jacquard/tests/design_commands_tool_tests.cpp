// qfabric design D [conversion C] --command N...: the jacquard window's
// commands run on a design written here, and what they leave.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "design_bmp.h"
#include "qtest.h"
#include "weave_writer.h"

namespace {

using designbmp::indexedBmp;
using designbmp::rgbBmp;
using weavegen::line;

struct Result {
    int status;
    std::string out;
};

Result run(const std::vector<std::string> &args, const std::string &program = QFABRIC_PATH) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    Result r;
    r.status = qtest::run(argv, &r.out);
    r.out = "\n" + r.out;
    return r;
}

std::string after(const std::string &out, const std::string &key) {
    const size_t at = out.rfind("\n" + key);
    if (at == std::string::npos) return "?";
    const size_t start = at + 1 + key.size();
    return out.substr(start, out.find('\n', start) - start);
}

// The design rows (hex) printed after "design".
std::vector<std::string> designRows(const std::string &out, int rows) {
    std::vector<std::string> r;
    size_t at = out.find("\ndesign\n");
    if (at == std::string::npos) return r;
    at += 8;
    for (int k = 0; k < rows; ++k) {
        const size_t end = out.find('\n', at);
        r.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return r;
}

std::string hexRow(const std::vector<int> &values) {
    std::string s;
    char b[4];
    for (int v : values) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

std::string block(int width, int height) {
    weavegen::Rows rows(size_t(height), std::string(size_t(width), '0'));
    rows[0][0] = '1';
    return line("BINDING") + line("DIM=", std::to_string(width) + " " + std::to_string(height)) + line("BATMAP=") +
           weavegen::weaveBytes(rows, width) + line("END");
}

// A conversion section giving each colour (0xRRGGBB) a blank weave of a size.
std::string conversion(int type, const std::vector<std::pair<uint32_t, std::pair<int, int>>> &weaves,
                       const std::string &extra = "") {
    std::string s = line("CONVERSION") + line("CONVERSION_TYPE=", std::to_string(type)) + extra;
    for (const auto &[c, size] : weaves)
        s += line("WEAVE_NO=", std::to_string(c >> 16) + " " + std::to_string(c >> 8 & 255) + " " +
                                   std::to_string(c & 255)) +
             block(size.first, size.second);
    return s + line("END");
}

struct Files {
    qtest::TempDir dir;
    std::string design = dir.path() + "/design.bmp", conv = dir.path() + "/conv.txt";
    void write(const std::string &bmp, const std::string &c = "") {
        std::ofstream(design, std::ios::binary) << bmp;
        if (!c.empty()) std::ofstream(conv, std::ios::binary) << c;
    }
    std::vector<std::string> args(const std::vector<std::string> &tail, bool withConversion = true) const {
        std::vector<std::string> a{"design", design};
        if (withConversion) a.insert(a.end(), {"conversion", conv});
        a.insert(a.end(), tail.begin(), tail.end());
        return a;
    }
};

// Two colours in two bands across the whole width, so both touch the left
// and right edges.
std::vector<std::vector<uint8_t>> bands(int width) {
    return {std::vector<uint8_t>(size_t(width), 0), std::vector<uint8_t>(size_t(width), 1)};
}

TEST(DesignCommandsTool, DriverNumbersAreHandedOverAndOthersAreNot) {
    Files f;
    f.write(indexedBmp(bands(4), {0x000000, 0xffffff}), conversion(3, {{0x000000, {2, 2}}}));
    const Result r = run(f.args({"--command", "0", "--command", "96", "--command", "31", "--command", "49",
                                 "--command", "59", "--command", "66", "--command", "29"}));
    ASSERT_EQ(r.status, 0) << r.out;
    std::string handed;
    for (size_t at = r.out.find("\ndriver "); at != std::string::npos; at = r.out.find("\ndriver ", at + 1))
        handed += r.out.substr(at + 8, r.out.find('\n', at + 1) - at - 8) + ",";
    EXPECT_EQ(handed, "0,96,31,49,");
    EXPECT_EQ(after(r.out, "SHADE_DOUBLE="), "1");
}

TEST(DesignCommandsTool, WholeRepeatsGrowTheEndsUntilEveryWeaveFits) {
    Files f;
    struct Case {
        int widthA, widthB;
        std::string ends, division, beeps;
    } cases[] = {
        {8, 6, "600", "6", "0"},    // 100 -> 600 = 6 repeats
        {4, 5, "100", "1", "0"},    // already whole
        {31, 1, "100", "1", "1"},   // 31 repeats: bell, nothing changes
        {30, 3, "300", "3", "0"},   // 30 and 3 divide 300
    };
    for (const Case &c : cases) {
        f.write(indexedBmp(bands(100), {0x000000, 0xffffff}),
                conversion(3, {{0x000000, {c.widthA, 2}}, {0xffffff, {c.widthB, 2}}}));
        const Result r = run({"--set", "JAC_WEAVE_X=100", "--set", "JAC_DIV_X=1", "design", f.design, "conversion",
                              f.conv, "--command", "91"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(after(r.out, "JAC_WEAVE_X="), c.ends) << c.widthA << " " << c.widthB;
        EXPECT_EQ(after(r.out, "JAC_DIV_X="), c.division) << c.widthA;
        EXPECT_EQ(after(r.out, "beeps "), c.beeps) << c.widthA;
    }
}

TEST(DesignCommandsTool, WeaveSizesRoundTheEndsAndPicksUpToTheWeaves) {
    Files f;
    // Both colours touch both seams: 1 runs through the middle row and column.
    f.write(indexedBmp({{0, 1, 0}, {1, 1, 1}, {0, 1, 0}}, {0x000000, 0xffffff}),
            conversion(3, {{0x000000, {8, 3}}, {0xffffff, {7, 5}}}));
    struct Case {
        std::string command, ends, picks, beeps;
        int startEnds = 10, startPicks = 4;
    } cases[] = {
        {"23", "56", "15", "0"},
        {"37", "56", "4", "0"},
        {"38", "10", "15", "0"},
        // 65532 is no multiple of 7 and 8 and the next ones pass 65533.
        {"37", "65532", "4", "1", 65532, 4},
        {"38", "10", "65533", "1", 10, 65532},
    };
    for (const Case &c : cases) {
        const Result r = run({"--set", "JAC_WEAVE_X=" + std::to_string(c.startEnds), "--set",
                              "JAC_WEAVE_Y=" + std::to_string(c.startPicks), "design", f.design, "conversion", f.conv,
                              "--command", c.command});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(after(r.out, "JAC_WEAVE_X="), c.ends) << c.command;
        EXPECT_EQ(after(r.out, "JAC_WEAVE_Y="), c.picks) << c.command;
        EXPECT_EQ(after(r.out, "beeps "), c.beeps) << c.command;
    }
}

TEST(DesignCommandsTool, PicksFromTheProportionsFollowTypeGroupsAndResolutions) {
    Files f;
    // 10 x 7 pixels; equal densities (the fabric's defaults).
    std::vector<std::vector<uint8_t>> rows(7, std::vector<uint8_t>(10, 0));
    rows[3][4] = 1;
    struct Case {
        int type;
        uint32_t yppm;  // x stays 2835
        std::string system;
        std::string picks;
    } cases[] = {
        {3, 2835, "1 1", "70"},
        {3, 2835, "1 4", "72"},   // rounded up to the y group
        {4, 2835, "1 4", "70"},   // the group counts for type 3 only
        // Type 7 is not rounded and counts by the loom weft density (30
        // picks per cm at start, 300 per 10 cm) and the take-up factor (1
        // without shrinkage) instead of the fabric's 350 per 10 cm.
        {7, 2835, "1 4", "60"},
        {3, 5670, "1 1", "35"},   // twice the resolution along: half the picks
    };
    for (const Case &c : cases) {
        f.write(indexedBmp(rows, {0x000000, 0xffffff}, 2835, c.yppm),
                conversion(c.type, {{0x000000, {2, 2}}}, line("JAC_SYSTEM=", c.system) +
                                                         (c.type == 7 ? line("EXTRA_WW_SYSTEM=", "2") : "")));
        const Result r =
            run({"--set", "JAC_WEAVE_X=100", "design", f.design, "conversion", f.conv, "--command", "25"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(after(r.out, "JAC_WEAVE_Y="), c.picks) << c.type << " " << c.system << " " << c.yppm;
    }
}

TEST(DesignCommandsTool, ClosingTheDesignAndClearingTheAssignment) {
    Files f;
    f.write(indexedBmp(bands(4), {0x000000, 0xffffff}), conversion(4, {{0x000000, {2, 2}}, {0xffffff, {3, 3}}}));
    const Result clear = run(f.args({"--command", "34"}));
    ASSERT_EQ(clear.status, 0) << clear.out;
    EXPECT_EQ(after(clear.out, "weaves "), "0");
    EXPECT_EQ(after(clear.out, "designsize "), "4 2");

    const Result close = run(f.args({"--command", "26"}));
    ASSERT_EQ(close.status, 0) << close.out;
    EXPECT_EQ(after(close.out, "conversiontype "), "3");
    EXPECT_EQ(close.out.find("\ndesign\n"), std::string::npos) << close.out;
}

// R, G, B of the 3 x 2 RGB design used by the separations.
const std::vector<std::vector<uint32_t>> kRgb = {{0xff0000, 0x00ff00, 0x0000ff}, {0x102030, 0xc08040, 0xffffff}};

TEST(DesignCommandsTool, SeparationsMatchTheirChannelsPixelForPixel) {
    Files f;
    f.write(rgbBmp(kRgb));
    auto rgb = [](int x, int y, int k) { return int(kRgb[size_t(y)][size_t(x)] >> (16 - 8 * k) & 255); };
    struct Case {
        std::string command;
        int per;
    } cases[] = {{"79", 3}, {"80", 3}, {"77", 4}, {"87", 4}, {"78", 4}, {"88", 4}};
    const int ends = 6, picks = 9;
    for (const Case &c : cases) {
        const Result r = run({"--set", "JAC_WEAVE_X=6", "--set", "JAC_WEAVE_Y=9", "design", f.design, "--command",
                              c.command});
        ASSERT_EQ(r.status, 0) << r.out;
        const int rows = std::max(c.per, c.per * (picks / c.per)), groups = rows / c.per;
        EXPECT_EQ(after(r.out, "designsize "), std::to_string(ends) + " " + std::to_string(rows)) << c.command;
        std::vector<std::string> want;
        for (int row = 0; row < rows; ++row) {
            const int g = row / c.per, k = row % c.per, sy = 2 * g / groups;
            std::vector<int> v;
            for (int x = 0; x < ends; ++x) {
                const int sx = 3 * x / ends, R = rgb(sx, sy, 0), G = rgb(sx, sy, 1), B = rgb(sx, sy, 2);
                int value = 0;
                if (c.per == 3) {
                    value = k == 2 ? R : k == 1 ? G : B;
                    if (c.command == "79") value = 255 - value;
                } else if (c.command == "77" || c.command == "87") {
                    const int black = std::min({255 - R, 255 - G, 255 - B});
                    const int cmy[4] = {c.command == "77" ? black : 255 - black, 255 - B - black, 255 - G - black,
                                        255 - R - black};
                    value = cmy[k];
                } else {
                    const int m = std::min({R, G, B});
                    const int four[4] = {c.command == "78" ? 255 - m : m, B - m, G - m, R - m};
                    value = four[k];
                }
                v.push_back(value);
            }
            want.push_back(hexRow(v));
        }
        EXPECT_EQ(designRows(r.out, rows), want) << c.command;
        EXPECT_EQ(after(r.out, "designtype "), "1");
    }
    // At least one group: 2 picks still give 3 rows; 100 give 99.
    for (const auto &[picksSet, rows] : {std::pair<int, int>{2, 3}, {100, 99}}) {
        const Result r = run({"--set", "JAC_WEAVE_X=3", "--set", "JAC_WEAVE_Y=" + std::to_string(picksSet), "design",
                              f.design, "--command", "79"});
        EXPECT_EQ(after(r.out, "designsize "), "3 " + std::to_string(rows)) << picksSet;
    }
}

TEST(DesignCommandsTool, GreyAndColourReductionsAndTheChart) {
    Files f;
    // RGB to grey: one indexed image of the weighted sum.
    f.write(rgbBmp(kRgb));
    const Result grey = run({"design", f.design, "--command", "22"});
    ASSERT_EQ(grey.status, 0) << grey.out;
    auto g = [](uint32_t c) {
        return std::min(255, int((305 * (c >> 16) + 510 * (c >> 8 & 255) + 205 * (c & 255) + 512) >> 10));
    };
    EXPECT_EQ(designRows(grey.out, 2), (std::vector<std::string>{hexRow({g(kRgb[0][0]), g(kRgb[0][1]), g(kRgb[0][2])}),
                                                                  hexRow({g(kRgb[1][0]), g(kRgb[1][1]), g(kRgb[1][2])})}));
    EXPECT_EQ(after(grey.out, "designtype "), "1");

    // At most 255 colours: six distinct colours stay six, the type becomes 3.
    const Result reduced = run({"design", f.design, "--command", "24"});
    ASSERT_EQ(reduced.status, 0) << reduced.out;
    EXPECT_EQ(after(reduced.out, "designtype "), "1");
    EXPECT_EQ(after(reduced.out, "colorcount "), "6");
    EXPECT_EQ(after(reduced.out, "conversiontype "), "3");
    // Their colours are the palette of the reduced design, also when no
    // palette was made before (an RGB design read first); the saved image
    // shows them.
    for (const auto &row : kRgb)
        for (uint32_t c : row) {
            const std::string rgb = " " + std::to_string(c >> 16) + " " + std::to_string(c >> 8 & 255) + " " +
                                    std::to_string(c & 255) + "\n";
            bool found = false;
            for (int i = 0; i < 6 && !found; ++i)
                found = reduced.out.find("\npalette " + std::to_string(i) + rgb) != std::string::npos;
            EXPECT_TRUE(found) << rgb << reduced.out.substr(reduced.out.find("\npalette"), 200);
        }
    // As a BMP (format 3): 8 bits with the palette after the 54-byte header.
    const std::string saved = f.dir.path() + "/reduced.bmp";
    const Result save = run({"design", f.design, "--command", "24", "--save", "20:3", saved});
    ASSERT_EQ(save.status, 0) << save.out;
    std::ifstream in(saved, std::ios::binary);
    const std::string bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bmp.size(), 54u + 6 * 4);
    EXPECT_NE(bmp.substr(54, 6 * 4), std::string(6 * 4, '\0'));

    // The chart needs an RGB design: on an indexed one only the bell.
    f.write(indexedBmp(bands(4), {0x000000, 0xffffff}));
    const Result chart = run({"design", f.design, "--command", "48"});
    EXPECT_EQ(after(chart.out, "beeps "), "1");
    EXPECT_EQ(after(chart.out, "designsize "), "4 2");

    // Indexed to grey keeps the pixels and greys the palette.
    f.write(indexedBmp(bands(4), {0xff0000, 0x00ff00}));
    const Result palette = run({"design", f.design, "--command", "22"});
    EXPECT_EQ(designRows(palette.out, 2), (std::vector<std::string>{"00000000", "01010101"}));
    EXPECT_NE(palette.out.find("\npalette 0 76 76 76\n"), std::string::npos) << palette.out;
}

TEST(DesignCommandsTool, SeamsMarkColoursTouchingOppositeEdges) {
    Files f;
    // Colour 5 runs off both side edges; 2 touches top and bottom only; 9
    // touches nothing opposite.
    const std::vector<std::vector<uint8_t>> rows = {
        {2, 9, 9, 9}, {5, 5, 5, 5}, {2, 9, 9, 0}};
    std::vector<uint32_t> palette(10, 0);
    palette[2] = 0x202020, palette[5] = 0x505050, palette[9] = 0x909090;
    f.write(indexedBmp(rows, palette));
    const Result r = run({"design", f.design, "--command", "28"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(after(r.out, "seamacross"), " 5");
    EXPECT_EQ(after(r.out, "seamalong"), " 2 9");
    // By pixel count: 9 (5 pixels), 5 (4), 2 (2), 0 (1).
    EXPECT_EQ(after(r.out, "colororder "), "9 5 2 0");
    const Result bright = run({"design", f.design, "--command", "27"});
    EXPECT_EQ(after(bright.out, "colororder "), "9 5 2 0");
}

TEST(DesignCommandsTool, StripesFromTheDesign) {
    Files f;
    // Columns 0..7 alternate colours 0 and 1 in the first row; the pick
    // chart samples columns 0, 2, .., 14.
    std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>(16, 0));
    for (int x = 0; x < 16; ++x) rows[0][size_t(x)] = uint8_t(x < 8 ? 1 : 0);
    rows[2][2] = 2;
    f.write(indexedBmp(rows, {0x000000, 0xff0000, 0x00ff00}));
    const Result warp = run({"design", f.design, "--command", "51", "--command", "53", "--command", "50"});
    ASSERT_EQ(warp.status, 0) << warp.out;
    // Positions by pixel count: 0 first (most), then 1, then 2.
    // 100 threads (the stripe length): the first half from colour 1.
    std::string half;
    for (int i = 0; i < 100; ++i) half += i < 50 ? " 1" : " 0";
    EXPECT_EQ(after(warp.out, "warpsequence"), half);
    // Pick chart: background 0; samples 1 (4 in row 0), 2 (1 in row 2), filled backwards.
    const Result chart = run({"design", f.design, "--command", "64", "--command", "50"});
    EXPECT_EQ(after(chart.out, "weftsequence"), " 26 25 25 25 25");
    EXPECT_EQ(after(chart.out, "beeps "), "0");
    // An RGB design makes no stripes.
    f.write(rgbBmp(kRgb));
    const Result rgb = run({"design", f.design, "--command", "51", "--command", "50"});
    EXPECT_EQ(after(rgb.out, "warpsequence"), "");
}

TEST(DesignCommandsTool, PaintProgramGetsThePathAsOneArgument) {
    qtest::TempDir dir;
    // A run folder of its own: qfabric (a link, so its folder is this one),
    // the configuration beside it, and a stub paint program.
    const std::string bin = dir.path() + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    const std::string real = QFABRIC_PATH;
    const std::string runDir = real.substr(0, real.rfind('/'));
    ASSERT_EQ(symlink(real.c_str(), (bin + "/qfabric").c_str()), 0);
    ASSERT_EQ(symlink((runDir + "/../run/common").c_str(), (dir.path() + "/common").c_str()), 0);
    const std::string args = dir.path() + "/args";
    {
        std::ofstream stub(bin + "/pictol");
        stub << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args << "'\necho $# >> '" << args
             << "'\n";
    }
    chmod((bin + "/pictol").c_str(), 0755);
    const std::string sub = dir.path() + "/a \"b\" $(touch x) `touch y`";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string design = sub + "/design one.bmp";
    std::ofstream(design, std::ios::binary) << indexedBmp(bands(4), {0x000000, 0xffffff});
    const Result r = run({"design", design, "--command", "85"}, bin + "/qfabric");
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream in(args);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), design + "\n1\n");
    EXPECT_NE(access((dir.path() + "/x").c_str(), F_OK), 0);
    EXPECT_NE(access("x", F_OK), 0);
    EXPECT_EQ(after(r.out, "beeps "), "0");

    // Without the program: the bell and the reason on standard output.
    ASSERT_EQ(unlink((bin + "/pictol").c_str()), 0);
    const Result missing = run({"design", design, "--command", "85"}, bin + "/qfabric");
    EXPECT_EQ(after(missing.out, "beeps "), "1");
    EXPECT_NE(missing.out.find("cannot start " + bin + "/pictol"), std::string::npos) << missing.out;
}

}  // namespace

namespace {

TEST(DesignCommandsTool, TypeCommandsSettleTheControlsData) {
    Files f;
    // An indexed design back on a single weft: the multi-weft defaults.
    f.write(indexedBmp(bands(4), {0x000000, 0xffffff}),
            conversion(7, {{0x000000, {2, 2}}}, line("EXTRA_WW_SYSTEM=", "3") + line("ATTACH_WW=", "50")));
    const Result single = run(f.args({"--command", "3"}));
    ASSERT_EQ(single.status, 0) << single.out;
    EXPECT_EQ(after(single.out, "CONVERSION_TYPE="), "3");
    EXPECT_EQ(after(single.out, "ATTACH_WW="), "999");
    EXPECT_EQ(after(single.out, "EXTRA_WW_SYSTEM="), "1");
    // Multi-weft keeps them.
    const Result multi = run(f.args({"--command", "7"}));
    EXPECT_EQ(after(multi.out, "ATTACH_WW="), "50");
    EXPECT_EQ(after(multi.out, "EXTRA_WW_SYSTEM="), "3");
    // An RGB design cannot take type 3: it converts shaded.
    f.write(rgbBmp(kRgb));
    const Result rgb = run({"design", f.design, "--command", "3"});
    EXPECT_EQ(after(rgb.out, "conversiontype "), "4");
    const Result rgb7 = run({"design", f.design, "--command", "7"});
    EXPECT_EQ(after(rgb7.out, "conversiontype "), "7");
}

TEST(DesignCommandsTool, ResamplingToTheWeaveSize) {
    Files f;
    std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(8, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) rows[size_t(y)][size_t(x)] = uint8_t(x < 4 ? y % 2 : 2);
    f.write(indexedBmp(rows, {0x000000, 0xffffff, 0xff0000}),
            conversion(3, {{0x000000, {2, 2}}}, line("JAC_SYSTEM=", "2 2")));
    // Type 3 with groups 2 x 2: 8 x 8 ends and picks give a 4 x 4 design,
    // column i from source column 2i, row j from source row j.
    const Result r3 = run({"--set", "JAC_WEAVE_X=8", "--set", "JAC_WEAVE_Y=8", "design", f.design, "conversion",
                           f.conv, "--command", "81"});
    ASSERT_EQ(r3.status, 0) << r3.out;
    EXPECT_EQ(after(r3.out, "designsize "), "4 4");
    EXPECT_EQ(designRows(r3.out, 4), (std::vector<std::string>{"00000202", "01010202", "00000202", "01010202"}));
    // Below 2 pixels: nothing resampled.
    const Result tiny = run({"--set", "JAC_WEAVE_X=3", "--set", "JAC_WEAVE_Y=8", "design", f.design, "conversion",
                             f.conv, "--command", "81"});
    EXPECT_EQ(after(tiny.out, "designsize "), "8 4");
    // Type 7 takes the ends and picks as they are.
    f.write(indexedBmp(rows, {0x000000, 0xffffff, 0xff0000}),
            conversion(7, {{0x000000, {2, 2}}}, line("JAC_SYSTEM=", "2 2") + line("EXTRA_WW_SYSTEM=", "2")));
    const Result r7 = run({"--set", "JAC_WEAVE_X=16", "--set", "JAC_WEAVE_Y=2", "design", f.design, "conversion",
                           f.conv, "--command", "81"});
    EXPECT_EQ(after(r7.out, "designsize "), "16 2");
    EXPECT_EQ(designRows(r7.out, 2), (std::vector<std::string>{"00000000000000000202020202020202",
                                                                "00000000000000000202020202020202"}));
}

TEST(DesignCommandsTool, PatternsFromAScanOfOneRow) {
    Files f;
    f.write(rgbBmp({{0xff0000, 0x00ff00, 0x0000ff, 0xffffff}}));
    const Result r = run({"--seed", "7", "design", f.design, "--command", "84"});
    ASSERT_EQ(r.status, 0) << r.out;
    // One warp and one weft colour: every thread takes it.
    const std::string warp = after(r.out, "warpsequence"), weft = after(r.out, "weftsequence");
    EXPECT_FALSE(warp.empty());
    EXPECT_EQ(warp.find_first_not_of(" 0"), std::string::npos) << warp;
    EXPECT_EQ(weft.find_first_not_of(" 25"), std::string::npos) << weft;
}

}  // namespace
