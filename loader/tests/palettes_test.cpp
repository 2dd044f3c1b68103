// Palette loaders: JASC, GIMP and plain text palettes, Photoshop swatches
// (.aco) and colour books (.acb), through the registry and the load protocol.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qload.h"
#include "qload_colour.h"
#include "qtest.h"

namespace {

constexpr int kPAL = 63, kACO = 67, kACB = 68;

struct Loaded {
    int rc = -1, bandRc = -1;
    int type = 0, width = 0, height = 0;
    unsigned char palette[768];
    char info[512] = {};
    char bottomUp = 0;
    int firstPart = 0;
    int stride = 0;
    std::vector<unsigned char> pixels;

    // Colour k of the image, from the palette or the RGB pixels.
    std::vector<int> colour(int k) const {
        if (type == LOADER_INDEXED) {
            const int r = k / width, j = k % width;
            const int idx = pixels[(size_t)(r * stride + j)];
            return {palette[3 * idx], palette[3 * idx + 1], palette[3 * idx + 2]};
        }
        const unsigned char *p = &pixels[(size_t)((k / width) * stride + 3 * (k % width))];
        return {p[0], p[1], p[2]};
    }
};

// Registers the loader, runs tryLoad and (on success) loadBand with `pad`
// spare bytes per row, then endLoad.
Loaded load(int index, const std::string &path, int pad = 3) {
    Loaded out;
    memset(out.palette, 0x77, sizeof out.palette);
    returnLoaderFunctions(index, path.c_str());
    int dpiX = -1, dpiY = -1, mulX = 0, mulY = 0;
    out.type = 2;
    out.rc = getTryLoad()(path.c_str(), &out.type, &out.width, &out.height, &dpiX, &dpiY, &mulX, &mulY, out.palette,
                          out.info, &out.bottomUp, &out.firstPart, 1);
    if (out.rc != 0) return out;
    EXPECT_EQ(dpiX, 0);
    EXPECT_EQ(dpiY, 0);
    EXPECT_EQ(mulX, 1);
    EXPECT_EQ(mulY, 1);
    EXPECT_EQ(out.firstPart, 1);
    out.stride = out.width * (out.type == LOADER_RGB ? 3 : 1) + pad;
    out.pixels.assign((size_t)out.stride * (size_t)out.height + 1, 0xEE);
    out.bandRc = getLoadBand()(out.pixels.data(), out.height, out.stride);
    getEndLoad()();
    EXPECT_EQ(out.pixels.back(), 0xEE);  // nothing past the image
    return out;
}

// ---- GIMP palettes shipped with the system ----

struct GimpExpect {
    int columns = 16;
    bool separator = false;
    std::vector<std::vector<int>> colours;
};

// An independent reading of a GIMP palette: header, optional Name and
// Columns, then colour lines (comments and blank lines aside).
GimpExpect readGimpFile(const std::string &path) {
    GimpExpect e;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header && line.rfind("Name:", 0) == 0) continue;
        if (header && line.rfind("Columns:", 0) == 0) {
            e.columns = atoi(line.c_str() + 8);
            continue;
        }
        if (header) {
            header = false;
            e.separator = line.rfind("#", 0) == 0;
        }
        if (line.rfind("#", 0) == 0) continue;
        int r, g, b;
        std::istringstream ls(line);
        if (ls >> r >> g >> b) e.colours.push_back({r, g, b});
    }
    return e;
}

TEST(GimpPalettes, EverySystemPaletteLoads) {
    const std::string dir = "/usr/share/gimp/2.0/palettes";
    const auto files = qtest::listFiles(dir, ".gpl");
    if (files.empty()) GTEST_SKIP() << "gimp-data is not installed";
    EXPECT_EQ(files.size(), 40u);
    int checked = 0;
    for (const auto &path : files) {
        SCOPED_TRACE(path);
        EXPECT_EQ(returnLoaderFunctions(0, path.c_str()), kPAL);
        const GimpExpect e = readGimpFile(path);
        const Loaded l = load(kPAL, path, 5);
        ASSERT_EQ(l.rc, 0);
        ASSERT_EQ(l.bandRc, 0);
        EXPECT_STREQ(l.info, "Gimp .GPL");
        EXPECT_EQ(l.type, LOADER_INDEXED);
        EXPECT_EQ(l.bottomUp, 1);
        auto want = e.colours;
        const std::string name = path.substr(path.rfind('/') + 1);
        if (!e.separator) {
            EXPECT_EQ(name, "Grays.gpl");  // the only one without the "#" line: loses its first colour
            want.erase(want.begin());
        }
        if (want.size() > 256) {
            EXPECT_TRUE(name == "Named_Colors.gpl" || name == "Visibone.gpl") << name;
            want.resize(256);
        }
        const int count = (int)want.size();
        const int rows = (count + e.columns - 1) / e.columns;
        EXPECT_EQ(l.height, rows);
        EXPECT_EQ(l.width, rows == 1 ? count : e.columns);
        EXPECT_EQ(l.colour(0), want.front());
        EXPECT_EQ(l.colour(count - 1), want.back());
        for (int k = 0; k < count; k++) ASSERT_EQ(l.colour(k), want[(size_t)k]) << "colour " << k;
        // Pixels past the last colour stay 0; the palette's rest is zero.
        for (int k = count; k < l.width * l.height; k++)
            EXPECT_EQ(l.pixels[(size_t)((k / l.width) * l.stride + k % l.width)], 0);
        if (count < 256) {
            EXPECT_EQ(l.palette[3 * count] | l.palette[767], 0);
        }
        checked++;
    }
    EXPECT_EQ(checked, 40);
}

// ---- Text palette fixtures ----

class PaletteFiles : public ::testing::Test {
protected:
    qtest::TempDir dir;
    std::string write(const std::string &name, const std::string &text) {
        const std::string path = dir.file(name);
        qtest::writeFile(path, text);
        return path;
    }
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) {
        const std::string path = dir.file(name);
        qtest::writeFile(path, bytes);
        return path;
    }
};

std::string colourLines(int n, const char *sep = " ") {
    std::string s;
    for (int i = 0; i < n; i++)
        s += std::to_string(i) + sep + std::to_string(255 - i) + sep + std::to_string(i * 7 % 256) + "\n";
    return s;
}

TEST_F(PaletteFiles, JascSixteenOr256ColoursOnly) {
    Loaded l = load(kPAL, write("a.PAL", "JASC-PAL\r\n0100\r\n16\r\n" + colourLines(16)));
    ASSERT_EQ(l.rc, 0);
    EXPECT_STREQ(l.info, "Jasc .PAL");
    EXPECT_EQ(l.width, 16);
    EXPECT_EQ(l.height, 1);
    EXPECT_EQ(l.colour(15), (std::vector<int>{15, 240, 105}));

    l = load(kPAL, write("b.pal", "JASC-PAL\n0100\n256\n" + colourLines(256)));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.width, 16);
    EXPECT_EQ(l.height, 16);
    EXPECT_EQ(l.colour(255), (std::vector<int>{255, 0, 255 * 7 % 256}));
    EXPECT_EQ(l.pixels[(size_t)(15 * l.stride + 15)], 255);  // rows stride apart, indices in reading order

    EXPECT_EQ(load(kPAL, write("c.pal", "JASC-PAL\n0100\n17\n" + colourLines(17))).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, write("d.pal", "JASC-PAL\n0100\n16\n" + colourLines(15))).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, write("e.pal", "JASC-PAL\n0200\n16\n" + colourLines(16))).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, write("f.pal", "JASC-PAL\n0100\n16\n1 2\n" + colourLines(15))).rc, LOADER_NOT_THIS);
    // The JASC header in a ".gpl" file is no layout at all.
    EXPECT_EQ(load(kPAL, write("g.gpl", "JASC-PAL\n0100\n16\n" + colourLines(16))).rc, LOADER_NOT_THIS);
}

TEST_F(PaletteFiles, GimpColumnsSeparatorAndEmptyPalettes) {
    const std::string head = "GIMP Palette\nName: test\nColumns: 8\n#\n";
    Loaded l = load(kPAL, write("a.gpl", head + colourLines(20, "\t") + "# comment\n"));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.width, 8);
    EXPECT_EQ(l.height, 3);
    EXPECT_EQ(l.colour(19), (std::vector<int>{19, 236, 133}));
    EXPECT_EQ(l.pixels[(size_t)(2 * l.stride + 3)], 19);

    l = load(kPAL, write("b.gpl", head + colourLines(5)));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.width, 5);
    EXPECT_EQ(l.height, 1);

    // No Name, Columns or "#" line: the first colour is the skipped line.
    l = load(kPAL, write("c.gpl", "GIMP Palette\r\n" + colourLines(3)));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.width, 2);
    EXPECT_EQ(l.colour(0), (std::vector<int>{1, 254, 7}));

    // An empty Columns value keeps 16; 0 or 257 is a layout error.
    l = load(kPAL, write("d.gpl", "GIMP Palette\nColumns:\n#\n" + colourLines(17)));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.width, 16);
    EXPECT_EQ(l.height, 2);
    EXPECT_EQ(load(kPAL, write("e.gpl", "GIMP Palette\nColumns: 0\n#\n" + colourLines(3))).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, write("f.gpl", "GIMP Palette\nColumns: 257\n#\n" + colourLines(3))).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, write("g.gpl", head + "1 2 3\nred green blue\n")).rc, LOADER_NOT_THIS);

    // Without colours: accepted, height 0, and a band of no rows works.
    for (const char *text : {"GIMP Palette\nName: x\n#\n", "GIMP Palette\n", "GIMP Palette\n#\n# only comments\n"}) {
        l = load(kPAL, write("h.gpl", text));
        ASSERT_EQ(l.rc, 0) << text;
        EXPECT_EQ(l.height, 0);
        EXPECT_EQ(l.bandRc, 0);
    }
    // Stops at 256 colours.
    l = load(kPAL, write("i.gpl", head + colourLines(300)));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.width * l.height, 256);
    EXPECT_EQ(l.colour(255), (std::vector<int>{255, 0, 255 * 7 % 256}));
}

TEST_F(PaletteFiles, PlainListsAndTheirInfoText) {
    Loaded l = load(kPAL, write("plain.pal", colourLines(20)));
    ASSERT_EQ(l.rc, 0);
    EXPECT_STREQ(l.info, "Jasc .PAL");
    EXPECT_EQ(l.width, 16);
    EXPECT_EQ(l.height, 2);
    EXPECT_EQ(l.colour(0), (std::vector<int>{0, 255, 0}));
    l = load(kPAL, write("plain.gpl", colourLines(3) + "\n" + colourLines(2)));
    ASSERT_EQ(l.rc, 0);
    EXPECT_STREQ(l.info, "Palette");
    EXPECT_EQ(l.width, 5);
    l = load(kPAL, write("long.gpl", colourLines(300)));
    EXPECT_EQ(l.width * l.height, 256);

    EXPECT_EQ(load(kPAL, write("bad1.pal", "256 0 0\n")).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, write("bad1b.pal", "0 -1 0\n")).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, write("bad1c.pal", "0 0 256\n")).rc, LOADER_NOT_THIS);
    l = load(kPAL, write("edge.pal", "0 255 0\n"));  // both ends of the range
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.colour(0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(load(kPAL, write("bad2.pal", "hello\n1 2 3\n")).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, write("bad3.pal", "1 2 3\nxyz\n")).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, write("empty.pal", "")).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, write("list.txt", colourLines(3))).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kPAL, dir.file("missing.pal")).rc, LOADER_NOT_THIS);
}

TEST_F(PaletteFiles, TextPalettesUpTo50000Bytes) {
    std::string text = "GIMP Palette\n#\n1 2 3\n";
    while (text.size() < 50000 - 20) text += "# padding padding\n";
    text += std::string(50000 - text.size() - 1, '#') + "\n";
    ASSERT_EQ(text.size(), 50000u);
    Loaded l = load(kPAL, write("size.gpl", text));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.width, 1);
    EXPECT_EQ(load(kPAL, write("size.gpl", text + "#")).rc, LOADER_NOT_THIS);
}

// ---- Photoshop swatches (.aco), from the published layout ----

struct Bytes {
    std::vector<uint8_t> b;
    Bytes &u16(unsigned v) {
        b.push_back((uint8_t)(v >> 8)), b.push_back((uint8_t)v);
        return *this;
    }
    Bytes &u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Bytes &raw(std::initializer_list<int> v) {
        for (int x : v) b.push_back((uint8_t)x);
        return *this;
    }
    Bytes &add(const Bytes &o) {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
    Bytes &name(const std::string &s) {  // UTF-16 with its terminating zero
        u32((uint32_t)s.size() + 1);
        for (char c : s) u16((unsigned char)c);
        return u16(0);
    }
};

Bytes swatch(int space, unsigned w, unsigned x, unsigned y, unsigned z = 0) {
    Bytes b;
    b.u16((unsigned)space).u16(w).u16(x).u16(y).u16(z);
    return b;
}

TEST_F(PaletteFiles, SwatchesInEveryColourSpace) {
    struct Case {
        Bytes colour;
        std::vector<int> rgb;
    };
    const std::vector<Case> cases = {
        {swatch(0, 0xFFFF, 0x8080, 0x0000), {255, 128, 0}},  // RGB: the low bytes
        {swatch(0, 0x0012, 0x0034, 0x0056), {0x12, 0x34, 0x56}},
        {swatch(1, 0, 65535, 65535), {255, 0, 0}},           // HSB: red
        {swatch(1, 21845, 65535, 65535), {0, 255, 0}},       // HSB: hue 120
        {swatch(1, 0, 0, 32768), {128, 128, 128}},           // HSB: grey
        // Hues 240..300 (blue to magenta): red rises with the hue, blue is full.
        // 49151 is 270 degrees less 0.0014; 52428 is 288 degrees at half brightness.
        {swatch(1, 49151, 65535, 65535), {127, 0, 255}},
        {swatch(1, 52428, 65535, 32768), {102, 0, 128}},
        // Each sextant a quarter in, at half saturation: three different
        // channels, so a channel swapped in any sextant shows.
        {swatch(1, 2731, 32768, 65535), {255, 159, 127}},
        {swatch(1, 13653, 32768, 65535), {223, 255, 127}},
        {swatch(1, 24576, 32768, 65535), {127, 255, 159}},
        {swatch(1, 35498, 32768, 65535), {127, 223, 255}},
        {swatch(1, 46421, 32768, 65535), {159, 127, 255}},
        {swatch(1, 57343, 32768, 65535), {255, 127, 223}},
        {swatch(2, 65535, 65535, 65535, 65535), {255, 255, 255}},  // CMYK: no ink
        {swatch(2, 0, 65535, 65535, 65535), {0, 255, 255}},        // full cyan
        {swatch(2, 65535, 65535, 65535, 0), {0, 0, 0}},            // full black
        {swatch(2, 65535, 32768, 16384, 49152), {191, 96, 48}},    // each ink its own amount
        {swatch(7, 10000, 0, 0), {255, 255, 255}},                 // L*a*b* white
        {swatch(7, 5000, 0, 0), {47, 47, 47}},                     // L* 50 without gamma
        // L* 50, a* +40, b* -30 (a and b in hundredths, signed): a purple
        // whose red, green and blue differ (a* and b* swapped would be green).
        {swatch(7, 5000, 4000, (uint16_t)-3000), {91, 28, 103}},
        {swatch(8, 10000, 0, 0), {255, 255, 255}},                 // grey
        {swatch(8, 5000, 0, 0), {128, 128, 128}},
    };
    for (int version : {1, 2}) {
        Bytes file;
        file.u16((unsigned)version).u16((unsigned)cases.size());
        for (const auto &c : cases) {
            file.b.insert(file.b.end(), c.colour.b.begin(), c.colour.b.end());
            if (version == 2) file.name("Swatch name");
        }
        const Loaded l = load(kACO, write("s" + std::to_string(version) + ".ACO", file.b));
        ASSERT_EQ(l.rc, 0) << version;
        ASSERT_EQ(l.bandRc, 0);
        EXPECT_STREQ(l.info, "Photoshop .ACO");
        EXPECT_EQ(l.type, LOADER_INDEXED);
        EXPECT_EQ(l.bottomUp, 0);
        EXPECT_EQ(l.width, 7);
        EXPECT_EQ(l.height, (int)(cases.size() + 6) / 7);
        for (size_t k = 0; k < cases.size(); k++) EXPECT_EQ(l.colour((int)k), cases[k].rgb) << "colour " << k;
        EXPECT_EQ(l.palette[3 * cases.size()], 0);
    }
}

TEST_F(PaletteFiles, SwatchesFirstSectionAndLargeFiles) {
    // A version 1 section followed by a version 2 one: the version 1 colours.
    Bytes file;
    file.u16(1).u16(2);
    file.add(swatch(0, 1, 2, 3));
    file.add(swatch(0, 4, 5, 6));
    file.u16(2).u16(2);
    file.add(swatch(0, 9, 9, 9));
    file.name("a");
    file.add(swatch(0, 9, 9, 9));
    file.name("b");
    Loaded l = load(kACO, write("two.aco", file.b));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.width, 2);
    EXPECT_EQ(l.colour(1), (std::vector<int>{4, 5, 6}));

    // 300 colours: an RGB image 7 x 43, colours read during the band.
    Bytes big;
    big.u16(2).u16(300);
    for (int i = 0; i < 300; i++) {
        const Bytes s = swatch(i % 2 ? 8 : 0, (unsigned)i, 7, 9);
        big.b.insert(big.b.end(), s.b.begin(), s.b.end());
        big.name(std::string((size_t)(i % 5), 'x'));
    }
    l = load(kACO, write("big.aco", big.b), 4);
    ASSERT_EQ(l.rc, 0);
    ASSERT_EQ(l.bandRc, 0);
    EXPECT_EQ(l.type, LOADER_RGB);
    EXPECT_EQ(l.width, 7);
    EXPECT_EQ(l.height, 43);
    EXPECT_EQ(l.colour(298), (std::vector<int>{298 % 256, 7, 9}));
    EXPECT_EQ(l.colour(299), (std::vector<int>{7, 7, 7}));  // grey 299 / 39.0625
    EXPECT_EQ(l.pixels[(size_t)(42 * l.stride + 3 * 6)], 0);  // past the last colour
    // Cut inside the last colour or inside a name: the file does not hold
    // its count, 6 from the band.
    auto cut = big.b;
    cut.resize(cut.size() - 20);
    l = load(kACO, write("cut.aco", cut));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.bandRc, LOADER_NOT_THIS);
    cut.resize(cut.size() - 10);
    l = load(kACO, write("cut2.aco", cut));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.bandRc, LOADER_NOT_THIS);
}

TEST_F(PaletteFiles, SwatchesThatDoNotFit) {
    auto file = [](int version, std::vector<Bytes> colours, bool names) {
        Bytes f;
        f.u16((unsigned)version).u16((unsigned)colours.size());
        for (auto &c : colours) {
            f.b.insert(f.b.end(), c.b.begin(), c.b.end());
            if (names) f.name("n");
        }
        return f.b;
    };
    // The second colour's space is checked too.
    EXPECT_EQ(load(kACO, write("a.aco", file(1, {swatch(0, 1, 2, 3), swatch(3, 1, 2, 3)}, false))).rc,
              LOADER_NOT_THIS);
    EXPECT_EQ(load(kACO, write("b.aco", file(1, {swatch(9, 1, 2, 3)}, false))).rc, LOADER_NOT_THIS);
    // A name longer than the file.
    Bytes longName;
    longName.u16(2).u16(2);
    longName.add(swatch(0, 1, 2, 3));
    longName.u32(0x7FFFFFFF);
    longName.add(swatch(0, 1, 2, 3));
    EXPECT_EQ(load(kACO, write("c.aco", longName.b)).rc, LOADER_NOT_THIS);
    // Colour records that end before the count: 6, as a name that does not fit.
    auto cut = file(1, {swatch(0, 1, 2, 3), swatch(0, 1, 2, 3)}, false);
    cut.resize(cut.size() - 3);
    EXPECT_EQ(load(kACO, write("d.aco", cut)).rc, LOADER_NOT_THIS);
    cut.resize(4 + 10);
    EXPECT_EQ(load(kACO, write("d2.aco", cut)).rc, LOADER_NOT_THIS);
    // Header: version 3, count 0, a wrong name.
    EXPECT_EQ(load(kACO, write("e.aco", file(3, {swatch(0, 1, 2, 3)}, false))).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kACO, write("f.aco", file(1, {}, false))).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kACO, write("g.acb", file(1, {swatch(0, 1, 2, 3)}, false))).rc, LOADER_NOT_THIS);
    std::vector<uint8_t> huge(1000001, 0);
    huge[1] = 1, huge[3] = 1;
    EXPECT_EQ(load(kACO, write("h.aco", huge)).rc, LOADER_NOT_THIS);
}

// ---- Photoshop colour books (.acb) ----

Bytes book(int space, int pageSize, int count, const std::function<void(Bytes &, int)> &components,
           const std::string &title = "Book") {
    Bytes b;
    b.raw({'8', 'B', 'C', 'B'}).u16(1).u16(3000);
    b.name(title).name("PFX ").name(" SFX").name("A test book");
    b.u16((unsigned)count).u16((unsigned)pageSize).u16(0).u16((unsigned)space);
    for (int i = 0; i < count; i++) {
        b.name("Colour " + std::to_string(i));
        b.raw({'1', '2', '3', '4', '5', '6'});
        components(b, i);
    }
    return b;
}

TEST_F(PaletteFiles, ColourBooksRgbCmykLab) {
    Loaded l = load(kACB, write("rgb.ACB", book(0, 4, 6, [](Bytes &b, int i) { b.raw({i, 100 + i, 200}); }).b));
    ASSERT_EQ(l.rc, 0);
    ASSERT_EQ(l.bandRc, 0);
    EXPECT_STREQ(l.info, "Photoshop .ACB");
    EXPECT_EQ(l.bottomUp, 0);
    EXPECT_EQ(l.width, 4);
    EXPECT_EQ(l.height, 2);
    EXPECT_EQ(l.colour(5), (std::vector<int>{5, 105, 200}));

    // CMYK bytes are paper left: 255 no ink.
    l = load(kACB, write("cmyk.acb", book(2, 7, 4, [](Bytes &b, int i) {
                             if (i == 0) b.raw({255, 255, 255, 255});
                             if (i == 1) b.raw({0, 255, 255, 255});
                             if (i == 2) b.raw({255, 255, 255, 0});
                             if (i == 3) b.raw({255, 128, 64, 192});  // each ink its own amount
                         }).b));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.width, 4);
    EXPECT_EQ(l.colour(0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(l.colour(1), (std::vector<int>{0, 255, 255}));
    EXPECT_EQ(l.colour(2), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(l.colour(3), (std::vector<int>{192, 96, 48}));

    // L*a*b*: L 0..255 over 0..100, a and b offset by 128.
    l = load(kACB, write("lab.acb", book(7, 3, 3, [](Bytes &b, int i) {
                             if (i == 0) b.raw({255, 128, 128});
                             else if (i == 1) b.raw({0, 128, 128});
                             else b.raw({128, 168, 98});  // L* 50.2, a* +40, b* -30
                         }).b));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.colour(0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(l.colour(1), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(l.colour(2), (std::vector<int>{92, 28, 104}));  // a purple: a* and b* swapped would be green

    // 256 colours and more: RGB delivered during the band, rows of page size.
    l = load(kACB, write("big.acb", book(0, 10, 300, [](Bytes &b, int i) { b.raw({i % 256, i / 256, 3}); }).b), 2);
    ASSERT_EQ(l.rc, 0);
    ASSERT_EQ(l.bandRc, 0);
    EXPECT_EQ(l.type, LOADER_RGB);
    EXPECT_EQ(l.width, 10);
    EXPECT_EQ(l.height, 30);
    EXPECT_EQ(l.colour(299), (std::vector<int>{43, 1, 3}));
}

TEST_F(PaletteFiles, ColourBooksThatDoNotFit) {
    auto rgb = [](Bytes &b, int) { b.raw({1, 2, 3}); };
    // A name of length 1 (its terminating zero) skips 2 bytes.
    Loaded l = load(kACB, write("short.acb", book(0, 3, 2, rgb, "").b));
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.colour(1), (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(load(kACB, write("space.acb", book(1, 3, 2, rgb).b)).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kACB, write("page0.acb", book(0, 0, 2, rgb).b)).rc, LOADER_NOT_THIS);
    Bytes longTitle = book(0, 3, 2, rgb);
    longTitle.b[8] = 0x7F;  // a title of 0x7F000005 code units
    EXPECT_EQ(load(kACB, write("title.acb", longTitle.b)).rc, LOADER_NOT_THIS);
    Bytes cut = book(0, 3, 2, rgb);
    cut.b.resize(cut.b.size() - 1);
    EXPECT_EQ(load(kACB, write("cut.acb", cut.b)).rc, LOADER_NOT_THIS);
    Bytes v2 = book(0, 3, 2, rgb);
    v2.b[5] = 2;
    EXPECT_EQ(load(kACB, write("v2.acb", v2.b)).rc, LOADER_NOT_THIS);
    EXPECT_EQ(load(kACB, write("book.aco", book(0, 3, 2, rgb).b)).rc, LOADER_NOT_THIS);
}

TEST_F(PaletteFiles, DetectionPicksThePaletteLoaders) {
    EXPECT_EQ(returnLoaderFunctions(0, write("x.gpl", colourLines(2)).c_str()), kPAL);
    EXPECT_EQ(returnLoaderFunctions(0, write("x.pal", colourLines(2)).c_str()), kPAL);
    EXPECT_EQ(returnLoaderFunctions(0, write("gimp.xyz", "GIMP Palette\n#\n1 2 3\n").c_str()), kPAL);
    EXPECT_EQ(returnLoaderFunctions(0, write("x.aco", swatch(0, 1, 2, 3).b).c_str()), kACO);
    EXPECT_EQ(returnLoaderFunctions(0, write("x.dat.acb", book(0, 1, 1, [](Bytes &b, int) { b.raw({1, 2, 3}); }).b).c_str()),
              kACB);
}

}  // namespace

namespace {

// The command-line driver on palettes: pixels as PPM, and a palette without colours.
TEST_F(PaletteFiles, DriverShowsPalettesAndEmptyOnes) {
    const std::string qload = qtest::runDir() + "/bin/qload";
    std::string out;
    ASSERT_EQ(qtest::run({qload, "--ppm", write("p.gpl", "GIMP Palette\nColumns: 2\n#\n1 2 3\n4 5 6\n7 8 9\n")}, &out),
              0);
    qtest::Raster r;
    ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(out.begin(), out.end()), r));
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 2);
    // The pixel past the last colour holds index 0.
    EXPECT_EQ(r.samples, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}));

    const std::string empty = write("e.gpl", "GIMP Palette\nName: none\n#\n");
    ASSERT_EQ(qtest::run({qload, empty}, &out), 0);
    EXPECT_NE(out.find("height: 0"), std::string::npos) << out;
    EXPECT_EQ(qtest::run({qload, "--ppm", empty}, &out), 1);  // refused with a message, no crash
}

}  // namespace
