// Weave and fabric file previews: files written by a small generator (raw
// and compressed blocks), checked against images worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

#include "qload.h"
#include "qload_colour.h"
#include "qload_weave.h"
#include "qtest.h"
#include "loader_test_support.h"

namespace {

using qloadtest::Loaded;

std::string zlibBlock(const std::vector<uint8_t> &data) {
    uLongf n = compressBound(uLong(data.size()));
    std::string out(n, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef *>(out.data()), &n, data.data(), uLong(data.size())), Z_OK);
    out.resize(n);
    return out;
}

// Keyword lines of a weave section, with raw or compressed blocks.
struct WeaveWriter {
    std::string text = "#BINDING\n";
    WeaveWriter &line(const std::string &l) {
        text += "#" + l + "\n";
        return *this;
    }
    WeaveWriter &raw(const std::string &key, const std::vector<uint8_t> &data) {
        text += "#" + key + "\n";
        text.append(data.begin(), data.end());
        return *this;
    }
    WeaveWriter &packed(const std::string &key, const std::vector<uint8_t> &data) {
        std::string z = zlibBlock(data);
        text += "#" + key + std::to_string(z.size()) + "\n" + z;
        return *this;
    }
    std::string end() const { return text + "#END\n"; }
};

// A lifting plan block: bit s * picks + p for shaft s at pick p.
std::vector<uint8_t> plan(int shafts, int picks, bool (*lifted)(int s, int p)) {
    std::vector<uint8_t> b(size_t(shafts) * picks / 8 + 1, 0);
    for (int s = 0; s < shafts; s++)
        for (int p = 0; p < picks; p++)
            if (lifted(s, p)) b[size_t(s * picks + p) / 8] |= uint8_t(1 << ((s * picks + p) % 8));
    return b;
}

class PreviewTest : public ::testing::Test {
protected:
    qloadtest::FixtureDir dir;
    std::string write(const std::string &content) { return dir.write("f", "", content); }
    Loaded weave(const std::string &content) {
        returnLoaderFunctions(-1, nullptr);  // the thread's keyword tables
        return qloadtest::decode(registerLoadWeave, write(content), LOADER_RGB);
    }
    // Rows of a bilevel image as strings of '#' (set) and '.'.
    static std::vector<std::string> picture(const Loaded &d) {
        std::vector<std::string> rows;
        for (int y = 0; y < d.height; y++) {
            std::string r;
            for (int x = 0; x < d.width; x++)
                r += (d.pixels[size_t(y * d.stride + x / 8)] & (0x80 >> (x % 8))) ? '#' : '.';
            rows.push_back(r);
        }
        return rows;
    }
};

TEST_F(PreviewTest, WeavePlanThroughTheThreading) {
    // 4 shafts, 3 picks: shaft s lifted on pick p when p == s. Ends drawn
    // 0 1 2 3 0 3: image row r has the ends on shaft r raised.
    auto diag = [](int s, int p) { return s == p; };
    const std::string file =
        WeaveWriter().line("DIM=6 3,4").text + "#HARNENDS=\n0 1 2 3 0 3 \n" +
        WeaveWriter{""}.packed("BUTMAP=", plan(4, 3, diag)).end();
    Loaded d = weave(file);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_BILEVEL);
    EXPECT_EQ(d.info, "Velmor weave");
    EXPECT_EQ(d.bottomUp, 0);
    EXPECT_EQ(picture(d), (std::vector<std::string>{"#...#.", ".#....", "..#..."}));

    // DIM=8: 8 x 8 with 8 shafts drawn straight; a raw plan block.
    d = weave(WeaveWriter().line("DIM=8").raw("BITMAP=", plan(8, 8, diag)).end());
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.width, 8);
    EXPECT_EQ(d.height, 8);
    EXPECT_EQ(picture(d)[5], ".....#..");

    // XDIM and HARNANDS ("1" is shaft 0); HARNUNDS bytes.
    d = weave(WeaveWriter().line("XDIM=3").line("HARNANDS=321").raw("BITMAP=", plan(3, 3, diag)).end());
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(picture(d), (std::vector<std::string>{"..#", ".#.", "#.."}));
    d = weave(WeaveWriter().line("XDIM=3").packed("HARNUNDS=", {2, 2, 0}).raw("BITMAP=", plan(3, 3, diag)).end());
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(picture(d), (std::vector<std::string>{"..#", "...", "##."}));
}

TEST_F(PreviewTest, WeaveEndImagesAndRowRepeats) {
    const std::vector<uint8_t> rows = {0xC0, 0x80, 0x40, 0x20};  // 3 ends, 4 picks
    Loaded d = weave(WeaveWriter().line("DIM=3 4,3").raw("BATMAP=", rows).end());
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.bottomUp, 0);
    EXPECT_EQ(picture(d), (std::vector<std::string>{"##.", "#..", ".#.", "..#"}));
    d = weave(WeaveWriter().line("DIM=3 4,3").packed("BETMAP=", rows).end());
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.bottomUp, 1);
    EXPECT_EQ(picture(d), (std::vector<std::string>{"##.", "#..", ".#.", "..#"}));
    // Two stored rows expanded by the table 0, 1, 0, 2, 1 into five picks.
    d = weave(WeaveWriter()
                  .line("DIM=3 5,3")
                  .packed("BETMAP=", {0xC0, 0x20})
                  .packed("LINES_REPEAT=", {0, 0, 1, 0, 0, 0, 2, 0, 1, 0})
                  .end());
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(picture(d), (std::vector<std::string>{"##.", "##.", "..#", "##.", "##."}));
}

TEST_F(PreviewTest, WeaveFaultsAndRefusals) {
    auto diag = [](int s, int p) { return s == p; };
    const struct {
        const char *label;
        std::string file;
        int code;
    } cases[] = {
        {"shaft number equal to the shaft count",
         WeaveWriter().line("DIM=2 2,2").text + "#HARNENDS=\n0 2\n" +
             WeaveWriter{""}.raw("BITMAP=", plan(2, 2, diag)).end(),
         7},
        {"HARNANDS of the wrong length", WeaveWriter().line("XDIM=3").line("HARNANDS=12").end(), 7},
        {"HARNANDS without a table", WeaveWriter().line("HARNANDS=1").end(), 7},
        {"dimension out of range", WeaveWriter().line("DIM=65521").end(), 7},
        {"size change after the block",
         WeaveWriter().line("XDIM=4").raw("BITMAP=", plan(4, 4, diag)).line("YDIM=4000").end(), 7},
        {"shafts changed after the block",
         WeaveWriter().line("XDIM=4").raw("BITMAP=", plan(4, 4, diag)).line("SHAFTSNO=60").end(), 7},
        {"end image whose width changed",
         WeaveWriter().line("DIM=3 4,3").raw("BATMAP=", {1, 2, 3, 4}).line("DIM=20 4,3").end(), 7},
        {"short raw block", WeaveWriter().line("DIM=64").raw("BITMAP=", {1, 2, 3}).end(), 7},
        {"bad compressed block", WeaveWriter().line("DIM=8").text + "#BUTMAP=5\nxxxxx#END\n", 7},
        {"line break after a block", WeaveWriter().line("DIM=8").raw("BITMAP=", plan(8, 8, diag)).text + "\n#END\n",
         7},
        {"no bit data", WeaveWriter().line("DIM=8").end(), 7},
        {"no line end after the keyword", "#BINDING", 6},
        {"not a weave", "#BINDUNG\n#END\n", 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(weave(c.file).code(), c.code);
    }
    // Shafts beyond the plan in HARNANDS and HARNUNDS leave their ends lowered.
    Loaded d = weave(WeaveWriter().line("XDIM=3").line("HARNANDS=19z").raw("BITMAP=", plan(3, 3, diag)).end());
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(picture(d), (std::vector<std::string>{"#..", "...", "..."}));
    d = weave(WeaveWriter().line("XDIM=3").packed("HARNUNDS=", {200, 1, 255}).raw("BITMAP=", plan(3, 3, diag)).end());
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(picture(d), (std::vector<std::string>{"...", ".#.", "..."}));
}

TEST_F(PreviewTest, ReadVelmorWeaveExport) {
    const std::string p = write(WeaveWriter().line("DIM=3 4,3").packed("BETMAP=", {0xC0, 0x80, 0x40, 0x20}).end());
    FILE *f = fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<char> line(100000);
    ASSERT_NE(fgets(line.data(), 100000, f), nullptr);
    int kind = -1, width = 0, height = 0;
    char flag = 5;
    int *threading = nullptr;
    unsigned char *bits = nullptr;
    EXPECT_EQ(readVelmorWeave(f, line.data(), &kind, &width, &height, &flag, &threading, &bits), 1);
    fclose(f);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(flag, 1);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[2], 0x40);
    free(threading);
    free(bits);
    char other[100000] = "#SOMETHING\n";
    flag = 5;
    EXPECT_EQ(readVelmorWeave(nullptr, other, &kind, &width, &height, &flag, &threading, &bits), 1);
    EXPECT_EQ(flag, 0);
}

// ---------------------------------------------------------------------------
// Fabric files.

struct FabricWriter {
    std::string second = "TECH\n";
    std::string densities = "250 300\n";
    std::string yarns =
        "#Y_DEF=AC\n#Y_CODE=R\n#Y_COLOR=0 255 0 0\n#Y_COLOR=1 0 255 0\n#Y_END\n"
        "#Y_DEF=B\n#Y_COUNT=20\n#Y_COLOR=0 10 20 30 10 20 30 60.00 -20.50 30.25\x01G01\x01Green\n#Y_END\n"
        "#Y_DEF=ab\n#Y_COLOR=0 0 0 255\n#Y_END\n"
        "#Y_DEF=y\n#Y_COLOR=0 9 9 9\n#Y_END\n";
    int warpOption = -1, weftOption = -1;
    std::string warp = "1a 1b", weft = "1a 1b";
    std::string afterWeft;
    std::string weave = WeaveWriter().line("DIM=2 2,2").raw("BATMAP=", {0x80, 0x40}).end();
    std::string text() const {
        return "# Fabric\n" + second + "#\n" + densities + "0 480 1 2 3 4 5 6 7\n" + yarns + "# osnova\n0\n#\n" +
               std::to_string(warpOption) + "\n" + warp + "\n# votek\n" + std::to_string(weftOption) + "\n" + weft +
               "\n" + afterWeft + weave;
    }
};

class FabricTest : public PreviewTest {
protected:
    Loaded fabric(const FabricWriter &w, int preferred = LOADER_RGB) {
        returnLoaderFunctions(-1, nullptr);
        return qloadtest::decode(registerLoadFabric, write(w.text()), preferred);
    }
    // The indexed rows as vectors of yarn slots.
    static std::vector<std::vector<int>> slots(const Loaded &d) {
        std::vector<std::vector<int>> rows;
        for (int y = 0; y < d.height; y++)
            rows.emplace_back(d.pixels.begin() + y * d.stride, d.pixels.begin() + y * d.stride + d.width);
        return rows;
    }
    std::vector<int> warpSequence(const std::string &pattern, int option = -1) {
        FabricWriter w;
        w.warp = pattern;
        w.warpOption = option;
        // One end, always raised: every pixel shows its warp colour.
        w.weave = WeaveWriter().line("DIM=1").raw("BATMAP=", {0x80}).end();
        Loaded d = fabric(w);
        if (d.code() != 0) return {-d.code()};
        return slots(d)[0];
    }
};

TEST_F(FabricTest, PlainWeaveByHand) {
    FabricWriter w;
    Loaded d = fabric(w);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.type, LOADER_INDEXED);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.bottomUp, 0);
    // Row 0 is weave row 1 (end 1 raised) over weft entry 1 (b, slot 26);
    // row 1 is weave row 0 (end 0 raised) over weft entry 0 (a, slot 25).
    EXPECT_EQ(slots(d), (std::vector<std::vector<int>>{{26, 1}, {0, 25}}));
    EXPECT_EQ(d.dpiX, 63500);
    EXPECT_EQ(d.dpiY, 76200);
    EXPECT_EQ(d.info, "Velmor fabric\nwarp threads: 480\nwarp density: 25.00\nweft density 30.00\n");
    auto rgb = [&](int slot) {
        return std::vector<int>{d.palette[slot * 3], d.palette[slot * 3 + 1], d.palette[slot * 3 + 2]};
    };
    EXPECT_EQ(rgb(0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rgb(25), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(rgb(26), (std::vector<int>{0, 0, 255}));  // copied from a
    unsigned char r, g, b;
    Lab2RGB100(6000, -2050, 3025, &r, &g, &b);
    EXPECT_EQ(rgb(1), (std::vector<int>{r, g, b}));

    // The same file as a bilevel weave at the weave's size.
    Loaded bw = fabric(w, LOADER_BILEVEL);
    ASSERT_EQ(bw.code(), 0);
    EXPECT_EQ(bw.type, LOADER_BILEVEL);
    EXPECT_EQ(picture(bw), (std::vector<std::string>{".#", "#."}));

    // Compressed end image: first pick first, turned by the caller.
    w.weave = WeaveWriter().line("DIM=2 2,2").packed("BETMAP=", {0x80, 0x40}).end();
    d = fabric(w);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.bottomUp, 1);
    EXPECT_EQ(slots(d), (std::vector<std::vector<int>>{{0, 25}, {26, 1}}));

    // A lifting plan drawn 1 0: pick r lifts shaft r. Row r is pick r over
    // weft entry (height - 1 - r).
    w.weave = WeaveWriter().line("DIM=2 2,2").line("HARNANDS=21").raw("BITMAP=", {0x09}).end();
    d = fabric(w);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(slots(d), (std::vector<std::vector<int>>{{26, 1}, {0, 25}}));

    // Weft yarn y (slot 49) shows the warp on every end.
    w.weave = WeaveWriter().line("DIM=2 2,2").raw("BATMAP=", {0x80, 0x40}).end();
    w.weft = "1y 1a";
    d = fabric(w);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(slots(d), (std::vector<std::vector<int>>{{25, 1}, {0, 1}}));
}

// Screen R, G, B of a colour line are taken as whole bytes whatever their
// size, and the short form is refused only above 255: such a line does not end
// the reading of the definitions after it.
TEST_F(FabricTest, YarnColourLinesTakeWholeBytes) {
    FabricWriter w;
    w.yarns = "#Y_DEF=A\n#Y_COLOR=0 300.7 10.9 -1 1 2 3 0 0 0\x01K1\x01Wide\n#Y_END\n"
              "#Y_DEF=B\n#Y_COLOR=0 -1 7 8\n#Y_END\n"
              "#Y_DEF=ab\n#Y_COLOR=0 4 5 6\n#Y_END\n";
    Loaded d = fabric(w);
    ASSERT_EQ(d.code(), 0);
    auto rgb = [&](int slot) {
        return std::vector<int>{d.palette[slot * 3], d.palette[slot * 3 + 1], d.palette[slot * 3 + 2]};
    };
    EXPECT_EQ(rgb(0), (std::vector<int>{44, 10, 255}));
    EXPECT_EQ(rgb(1), (std::vector<int>{255, 7, 8}));
    EXPECT_EQ(rgb(25), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(rgb(26), (std::vector<int>{4, 5, 6}));
    // Above 255 the short form is invalid and ends the reading: b keeps
    // the colour it had.
    w.yarns = "#Y_DEF=a\n#Y_COLOR=0 1 2 3\n#Y_END\n#Y_DEF=A\n#Y_COLOR=0 256 0 0\n#Y_END\n"
              "#Y_DEF=b\n#Y_COLOR=0 9 9 9\n#Y_END\n";
    d = fabric(w);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(rgb(25), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rgb(26), (std::vector<int>{4, 5, 6}));
}

TEST_F(FabricTest, ColourPatternNotation) {
    using V = std::vector<int>;
    EXPECT_EQ(warpSequence("3(2a 1b)"), (V{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(warpSequence("7[2a 1b]"), (V{0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(warpSequence("2(1a 1b)", 0), (V{0, 1, 0, 1, 1, 0, 1, 0}));
    EXPECT_EQ(warpSequence("2(1a 1b)", 1), (V{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(warpSequence("2A 1 C 2(1b 2[1d 3e])"), (V{0, 0, 2, 1, 3, 4, 1, 3, 4}));
    EXPECT_EQ(warpSequence("  1y  "), (V{24}));
    const char *invalid[] = {"4ab", "ab", "", "0a", "123456a", "65521a", "4z", "2()", "2(1a", "2a)", "2(1a]",
                             "1a 2", "x", "2[1a)"};
    for (const char *p : invalid) EXPECT_EQ(warpSequence(p), V{-7}) << p;
}

TEST_F(FabricTest, SizesAndWeftReading) {
    FabricWriter w;
    w.weave = WeaveWriter().line("DIM=4 2,4").raw("BATMAP=", {0xA0, 0x50}).end();
    w.warp = "8a 8b";
    Loaded d = fabric(w);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.width, 16);
    w.warp = "999a";
    d = fabric(w);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.width, 999);  // the least common multiple 3996 exceeds 1000
    w.warp = "1a";
    // The weft "4ab" reads as four picks of a; "ab" is invalid. All ends
    // down: every pixel shows the weft.
    w.weave = WeaveWriter().line("DIM=4 2,4").raw("BATMAP=", {0, 0}).end();
    w.weft = "4ab";
    d = fabric(w);
    ASSERT_EQ(d.code(), 0);
    EXPECT_EQ(d.height, 4);
    EXPECT_EQ(std::vector<uint8_t>(d.pixels.begin(), d.pixels.begin() + 16), std::vector<uint8_t>(16, 25));
    w.weft = "ab";
    EXPECT_EQ(fabric(w).code(), 7);
    w.weft = "";
    EXPECT_EQ(fabric(w).code(), 7);
}

TEST_F(FabricTest, NotThisFormat) {
    FabricWriter w;
    w.second = "PLAIN\n";
    EXPECT_EQ(fabric(w).code(), 6);
    w = FabricWriter();
    w.afterWeft = "# Barve\n";  // an old file with a colour table
    EXPECT_EQ(fabric(w).code(), 6);
    w = FabricWriter();
    w.weave = "#NOT_BINDING\n";
    EXPECT_EQ(fabric(w).code(), 6);
    w = FabricWriter();
    w.weave = WeaveWriter().line("DIM=0").end();
    EXPECT_EQ(fabric(w).code(), 7);
}

}  // namespace
