// Colour spaces, device matching on hand-made cubes, and the profile files.
#include <gtest/gtest.h>

#include "colour/colour_links.h"
#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/profiles.h"
#include "qtest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

TEST(ColourSpaces, GreyLabAndYCbCr) {
    // Grey values are cut off, not rounded up: white gives 254 and not 255, and pure red, with the
    // usual weight of 0.299, gives 76 from 76.2.
    EXPECT_EQ(greyValueOfRGB(255, 255, 255), 254);
    EXPECT_EQ(greyValueOfRGB(0, 0, 0), 0);
    EXPECT_EQ(greyValueOfRGB(255, 0, 0), 76);
    int L, a, b;
    // rgbToLabValues answers in hundredths, so white is 10000, and its a* and b* may be off by
    // 0.03 units. rgbToLab further down answers in whole units.
    rgbToLabValues(255, 255, 255, &L, &a, &b);
    EXPECT_EQ(L, 10000);
    EXPECT_LE(std::abs(a), 3);
    EXPECT_LE(std::abs(b), 3);
    rgbToLabValues(0, 0, 0, &L, &a, &b);
    EXPECT_EQ(L, 0);
    EXPECT_EQ(a, 0);
    rgbToLab(16, 32, 255, &L, &a, &b);
    EXPECT_EQ(L, 49);
    EXPECT_EQ(a, 41);
    // Adding 0.5 and cutting towards zero turns -80.29 into -79.79 and then -79, so negative
    // values do not round to the nearest unit.
    EXPECT_EQ(b, -79);  // trunc(-80.29 + 0.5)
    int y, cr, cb, r, g, bb;
    rgbToYCbCr(0, 0, 0, &y, &cr, &cb);
    EXPECT_EQ(y, 0);
    // 128 is the middle of both chroma channels and stands for no colour. Note the order of the
    // arguments: cr comes before cb.
    EXPECT_EQ(cr, 128);
    EXPECT_EQ(cb, 128);
    yCbCrToRgb(y, cr, cb, &r, &g, &bb);
    EXPECT_EQ(r + g + bb, 0);
    // The round trip keeps every grey and stays within two steps elsewhere.
    for (int v = 0; v < 256; v += 5)
        for (int w = 0; w < 256; w += 51) {
            rgbToYCbCr(v, w, 255 - v, &y, &cr, &cb);
            yCbCrToRgb(y, cr, cb, &r, &g, &bb);
            EXPECT_NEAR(r, v, 2);
            EXPECT_NEAR(g, w, 2);
            EXPECT_NEAR(bb, 255 - v, 2);
        }
}

// Every 16th channel value agrees with ImageMagick's linear RGB to L*a*b*
// (D65) within 0.05 units.
TEST(ColourSpaces, LabAgreesWithImageMagick) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    std::vector<int> values;
    for (int v = 0; v < 256; v += 16) values.push_back(v);
    // The steps of 16 end at 240, so 255 is added by hand; that makes 17 values for each channel.
    values.push_back(255);
    // 17 columns by 289 rows hold the 17 x 17 x 17 colours, with blue changing along a row, green
    // from row to row and red every 17 rows.
    std::string ppm = "P6\n17 289\n255\n";
    for (int r : values)
        for (int g : values)
            for (int b : values) ppm += {char(r), char(g), char(b)};
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("grid.ppm"), ppm));
    std::string out;
    // The -set only labels the pixels as linear RGB and leaves their values alone; without it they
    // would be taken as sRGB and the results would not be comparable.
    ASSERT_EQ(qtest::run({"convert", dir.file("grid.ppm"), "-set", "colorspace", "RGB", "-colorspace", "Lab", "txt:-"}, &out), 0);
    size_t pos = 0;
    int checked = 0;
    double worst = 0;
    while ((pos = out.find("cielab(", pos)) != std::string::npos) {
        double l, a, b;
        ASSERT_EQ(sscanf(out.c_str() + pos, "cielab(%lf,%lf,%lf)", &l, &a, &b), 3);
        // Steps over the seven characters of "cielab(", so the next search does not find the same
        // pixel again.
        pos += 7;
        // Turns the running number back into the three channels in the order they were written.
        // Pixel 300 has red index 1, green index 17 % 17 = 0 and blue index 11, which is the
        // colour 16, 0, 176.
        const int r = values[size_t(checked / 289)], g = values[size_t(checked / 17 % 17)], bl = values[size_t(checked % 17)];
        int L, A, B;
        rgbToLabValues(r, g, bl, &L, &A, &B);
        worst = std::max({worst, std::abs(L / 100.0 - l), std::abs(A / 100.0 - a), std::abs(B / 100.0 - b)});
        ++checked;
    }
    // 17 to the third power. Without this check, output in which no pixel was recognised would
    // pass with a worst difference of 0.
    EXPECT_EQ(checked, 4913);
    EXPECT_LE(worst, 0.05);
}

TEST(ColourSpaces, NearestColourAndNames) {
    std::vector<ColorEntry> list(4);
    for (auto &e : list) e = ColorEntry{};
    list[0].screenR = 10;
    list[1].screenR = 30;
    list[2].screenR = 30;
    list[3].L = 5000;
    ColorEntry target{};
    target.screenR = 30;
    EXPECT_EQ(nearestColorIndex(&target, list.data(), 4), 1);  // lower index on equal distances
    target.screenR = 19;
    // The squared distances are 81 to the red of 10 and 121 to the red of 30.
    EXPECT_EQ(nearestColorIndex(&target, list.data(), 4), 0);
    // An empty list also gives index 0, so a caller must check the count before using the result.
    EXPECT_EQ(nearestColorIndex(&target, list.data(), 0), 0);
    target.L = 4900;
    // By screen colour entry 0 would be nearer, so this result shows that L*a*b* decides once the
    // target has it: entry 3 is just 100 hundredths away.
    EXPECT_EQ(nearestColorIndex(&target, list.data(), 4), 3);
    // Green against green and blue against blue: the second is nearer,
    // though the first has the target's green and blue swapped.
    std::vector<ColorEntry> pair(2);
    for (auto &e : pair) e = ColorEntry{};
    pair[0].screenR = 30, pair[0].screenG = 200, pair[0].screenB = 90;
    pair[1].screenR = 60, pair[1].screenG = 90, pair[1].screenB = 200;
    ColorEntry bluish{};
    bluish.screenR = 30, bluish.screenG = 90, bluish.screenB = 200;
    // The distance is a sum of squares without a root: green and blue each differ by 110, which
    // makes 24200, against 900 for the second entry.
    EXPECT_EQ(colorDistanceRGB(&bluish, &pair[0]), 2 * 110 * 110);
    EXPECT_EQ(nearestColorIndex(&bluish, pair.data(), 2), 1);
    // The same in L*a*b*: a* against a*, b* against b*.
    pair[0].L = 5000, pair[0].a = 3000, pair[0].b = -1000;
    pair[1].L = 5400, pair[1].a = -1000, pair[1].b = 3000;
    bluish.L = 5000, bluish.a = -1000, bluish.b = 3000;
    // a* and b* differ by 4000 each, together 32000000, while the second entry differs in L*
    // alone, by 400, which makes 160000.
    EXPECT_EQ(colorDistanceLab(&bluish, &pair[0]), 2 * int64_t(4000) * 4000);
    EXPECT_EQ(nearestColorIndex(&bluish, pair.data(), 2), 1);
    // A measured colour of L* 0 (chroma only) is still compared in L*a*b*,
    // though its screen colour is that of the first.
    bluish.L = 0;
    // Compared by screen colour the first entry would now be at distance 0 and win, so the
    // expected index 1 can only come from L*a*b*.
    bluish.screenR = 30, bluish.screenG = 200, bluish.screenB = 90;
    EXPECT_EQ(nearestColorIndex(&bluish, pair.data(), 2), 1);
    // Damaged values far apart: distances in 64 bits.
    ColorEntry far1{}, far2{};
    far1.a = -32768;
    far2.a = 32767;
    far1.b = -32768;
    far2.b = 32767;
    // The result is 8589672450, more than 32 bits can hold.
    EXPECT_EQ(colorDistanceLab(&far1, &far2), 2 * int64_t(65535) * 65535);

    list[1].name = strdup("grey");
    std::vector<ColorEntry> items(2);
    for (auto &e : items) e = ColorEntry{};
    items[0].screenR = 28;
    items[0].name = strdup("old");
    items[1].screenR = 9;
    items[1].name = strdup("kept");
    // The item with red 28 is nearest to entry 1 and takes its name, "grey". The item with red 9
    // is nearest to entry 0, which has no name, and so keeps its own.
    nameColorsFromLibrary(list.data(), 3, items.data(), 2);
    EXPECT_STREQ(items[0].name, "grey");
    EXPECT_STREQ(items[1].name, "kept");
    free(list[1].name);
    // The library's name and the items' names are freed separately, so a name that was taken over
    // has to be a copy of its own.
    for (auto &e : items) free(e.name);
}

namespace {

// A cube whose L*a*b* is a linear function of the grid's RGB.
std::vector<short> linearCube(int n) {
    // Because the values are linear in R, G and B, interpolating between grid points must give the
    // same formulas again, and the tests can work out their expected values by hand.
    std::vector<short> cube(size_t(3) * n * n * n);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                const int R = profileGridValue(r, n), G = profileGridValue(g, n), B = profileGridValue(b, n);
                // Three shorts per point, with red changing slowest and blue fastest; the tests
                // that read a cube use the same index formula.
                short *p = &cube[size_t(3) * size_t((r * n + g) * n + b)];
                // The largest L is 500 + 255 * 39 = 10445, and a and b stay within 5100 either
                // way, so all values fit in a short.
                p[0] = short(500 + R * 30 + G * 9);
                p[1] = short(R * 20 - G * 20);
                p[2] = short(G * 10 - B * 20);
            }
    return cube;
}

ColorEntry labEntry(int L, int a, int b) {
    ColorEntry e{};
    e.L = short(L);
    e.a = short(a);
    e.b = short(b);
    // Both errors are set to not matched, because matchColorsToDevice passes over an entry that
    // already has an error value for the side asked for.
    e.screenError = e.printError = kNotMatched;
    return e;
}

// Owns both cubes and sets the global pointers to them for as long as it lives.
struct CubeGuard {
    std::vector<short> print, screen;
    CubeGuard(std::vector<short> p, std::vector<short> s, int n) : print(std::move(p)), screen(std::move(s)) {
        // The pointers are taken from the members, after the moves; the parameters no longer hold
        // the data here.
        printProfileCube = print.data();
        printProfileSize = n;
        screenProfileCube = screen.data();
        screenProfileSize = n;
    }
    ~CubeGuard() {
        // The vectors go with the guard, so the globals must not keep pointing at them; other
        // tests also rely on finding no cube set.
        printProfileCube = screenProfileCube = nullptr;
        printProfileSize = screenProfileSize = 0;
    }
};

}  // namespace

TEST(ColourMatching, NothingWithoutPrintCube) {
    // An earlier test that left its cube behind would make this one meaningless, so that is
    // checked first.
    ASSERT_EQ(printProfileCube, nullptr);
    std::vector<short> screen = linearCube(5);
    screenProfileCube = screen.data();
    screenProfileSize = 5;
    ColorEntry e = labEntry(3000, 100, 100);
    e.screenR = 7;
    // The last argument picks the side, 0 for the screen and 1 for print. Even the screen side
    // does nothing here, although a screen cube is set.
    matchColorsToDevice(&e, 1, 0);
    matchColorsToDevice(&e, 1, 1);
    EXPECT_EQ(e.screenR, 7);
    EXPECT_EQ(e.screenError, kNotMatched);
    EXPECT_EQ(e.printError, kNotMatched);
    screenProfileCube = nullptr;
    screenProfileSize = 0;
}

TEST(ColourMatching, InterpolationAndNearestPoint) {
    const std::vector<short> cube = linearCube(5);
    ColorEntry probe{};
    probe.printR = 100, probe.printG = 30, probe.printB = 200;  // between grid points
    interpolateProfileLab(&probe, cube.data(), 5);
    // The print RGB is the place in the cube, and L, a and b are written over. The expected values
    // are 3770, 1400 and -3700, with 2 allowed for rounding.
    EXPECT_NEAR(probe.L, 500 + 100 * 30 + 30 * 9, 2);
    EXPECT_NEAR(probe.a, 100 * 20 - 30 * 20, 2);
    EXPECT_NEAR(probe.b, 30 * 10 - 200 * 20, 2);
    int rgb[3] = {-1, -1, -1};
    // A size of 2 is refused with the result 0 and rgb left as it was. An exact hit gives 0 as
    // well, so the return value alone does not tell them apart.
    EXPECT_EQ(nearestProfilePoint(&probe, cube.data(), 2, rgb), 0);
    EXPECT_EQ(rgb[0], -1);
    // The colour of the grid point 128, 128, 255. The answer is expected as channel values and not
    // as grid indices.
    ColorEntry target = labEntry(500 + 128 * 39, 0, 128 * 10 - 255 * 20);
    EXPECT_EQ(nearestProfilePoint(&target, cube.data(), 5, rgb), 0);
    EXPECT_EQ(rgb[0], 128);
    EXPECT_EQ(rgb[2], 255);
}

TEST(ColourMatching, GridPointsOfALinearCubeMatchExactly) {
    for (int n : {3, 5, 9, 17}) {
        CubeGuard cubes(linearCube(n), linearCube(n), n);
        for (int r = 0; r < n; r += 2)
            for (int g = 0; g < n; g += 3)
                for (int b = 0; b < n; b += 2) {
                    const short *p = &cubes.print[size_t(3) * size_t((r * n + g) * n + b)];
                    // The target is exactly the colour of one grid point, so both sides must come
                    // back to that point with an error of 0.
                    ColorEntry e = labEntry(p[0], p[1], p[2]);
                    for (int side : {1, 0}) matchColorsToDevice(&e, 1, side);
                    EXPECT_EQ(e.printError, 0);
                    EXPECT_EQ(e.screenError, 0);
                    EXPECT_EQ(e.printR, profileGridValue(r, n));
                    EXPECT_EQ(e.screenB, profileGridValue(b, n));
                }
    }
}

TEST(ColourMatching, GridSearchOnlyAboveThousand) {
    // The interpolation count tells whether the grid search ran (7 x 125).
    CubeGuard cubes(linearCube(9), linearCube(9), 9);
    ColorEntry inside = labEntry(3000, 100, 0);
    long before = profileInterpolations;
    matchColorsToDevice(&inside, 1, 0);
    const long walkOnly = profileInterpolations - before;
    // The error is a plain distance, while the limit applies to its square: 31 gives 961 and stays
    // within 1000, 32 gives 1024 and does not.
    EXPECT_LE(inside.screenError * inside.screenError, 1000);
    inside.printError = kNotMatched;
    before = profileInterpolations;
    matchColorsToDevice(&inside, 1, 1);
    EXPECT_LT(profileInterpolations - before, 875);
    // Far outside the cube's colours: the walk ends far away, the grid runs.
    ColorEntry outside = labEntry(10000, 30000, -30000);
    before = profileInterpolations;
    matchColorsToDevice(&outside, 1, 1);
    EXPECT_GE(profileInterpolations - before, 875);
    EXPECT_GT(outside.printError, 31);
    EXPECT_GT(walkOnly, 27);
    // Already matched entries cost nothing.
    before = profileInterpolations;
    // Any error other than not matched counts as done, even a large one, so a poor match is not
    // tried again.
    matchColorsToDevice(&outside, 1, 1);
    EXPECT_EQ(profileInterpolations, before);
}

namespace {
// The count of data bytes is given apart from `n`, so that a case can have a header that does not
// fit its data.
std::string profileFile(int n, size_t dataBytes, const char *first = "#CPROFILE") {
    std::string s = std::string(first) + "\n" + std::to_string(n) + "\n";
    // The bytes are 0, 7, 14, 21 and so on, wrapping at 256, which lets the reader's byte order be
    // checked.
    for (size_t i = 0; i < dataBytes; ++i) s += char(i * 7);
    return s;
}
}  // namespace

TEST(ColourProfiles, ReaderAcceptsSizesAndRefusesDamage) {
    qtest::TempDir dir;
    struct Case {
        std::string what, text;
        // After a refusal the size must be 0, not the 99 it held before, and the cube pointer must
        // be null.
        int result, size;
    } cases[] = {
        {"n 3", profileFile(3, 6 * 27), 0, 3},
        {"n 17", profileFile(17, 6 * 17 * 17 * 17), 0, 17},
        {"n 29 with more bytes", profileFile(29, 6 * 29 * 29 * 29 + 5), 0, 29},
        {"wrong first line", profileFile(3, 6 * 27, "#PROFILE"), 1, 0},
        {"n 2", profileFile(2, 6 * 8), 1, 0},
        {"n 30", profileFile(30, 6 * 27000), 1, 0},
        {"short data", profileFile(4, 6 * 64 - 1), 1, 0},
        {"empty", "", 1, 0},
    };
    for (const Case &c : cases) {
        const std::string path = dir.file("p");
        ASSERT_TRUE(qtest::writeFile(path, c.text));
        // Stands for a cube loaded earlier. The test keeps no other pointer to it, so releasing it
        // is left to the loader.
        short *cube = static_cast<short *>(malloc(8));
        int size = 99;
        EXPECT_EQ(loadColorProfile(path.c_str(), &cube, &size), c.result) << c.what;
        EXPECT_EQ(size, c.size) << c.what;
        EXPECT_EQ(cube != nullptr, c.result == 0) << c.what;
        if (cube) {
            // Little-endian values: bytes 0, 7 -> 0x0700; bytes 14, 21 -> 0x150e.
            EXPECT_EQ(cube[0], 0x0700);
            EXPECT_EQ(cube[1], 0x150e);
        }
        // After a refusal this frees a null pointer, which free allows.
        free(cube);
    }
    short *cube = nullptr;
    int size = 0;
    EXPECT_EQ(loadColorProfile(dir.file("missing").c_str(), &cube, &size), 1);
}

TEST(ColourProfiles, SelectionPrefersResolutionAndReloadsOnChange) {
    qtest::TempDir dir;
    // Writes a profile whose points all have the given L and zero a and b, low byte first, so that
    // the first value read tells which file was loaded.
    auto write = [&](const std::string &name, int n, short L) {
        std::string s = "#CPROFILE\n" + std::to_string(n) + "\n";
        for (int i = 0; i < 3 * n * n * n; ++i) {
            const short v = i % 3 == 0 ? L : 0;
            s += char(v & 0xff);
            s += char((v >> 8) & 0xff);
        }
        ASSERT_TRUE(qtest::writeFile(dir.file(name), s));
    };
    write("paper", 3, 1111);
    write("paper.300.300", 4, 2222);
    // The file name is put straight behind this string, so it has to end with the slash.
    colorProfileDirectory = dir.path() + "/";
    std::vector<short> screen = linearCube(3);
    screenProfileCube = screen.data();
    screenProfileSize = 3;
    // The resolutions are given in thousandths: 300000 looks for the ending .300.300.
    EXPECT_EQ(std::string(selectColorProfile("paper", 300000, 300000)), dir.file("paper.300.300"));
    EXPECT_EQ(printProfileSize, 4);
    // Choosing a profile also writes the screen's black L, in hundredths, into the first point of
    // the screen cube, which held 500 before.
    EXPECT_EQ(screen[0], *colourLinks.screenBlackL * 100);
    short *loaded = printProfileCube;
    // A marker value: it survives if the same profile is chosen again and is reset if another one
    // is loaded.
    markerColor.printError = 1;
    EXPECT_EQ(std::string(selectColorProfile("paper", 300000, 300000)), dir.file("paper.300.300"));
    EXPECT_EQ(printProfileCube, loaded);  // not loaded again
    EXPECT_EQ(markerColor.printError, 1);
    // There is no file for 600 by 600, so the plain "paper" is used.
    EXPECT_EQ(std::string(selectColorProfile("paper", 600000, 600000)), dir.file("paper"));
    EXPECT_EQ(printProfileSize, 3);
    EXPECT_EQ(printProfileCube[0], 1111);
    EXPECT_EQ(markerColor.printError, kNotMatched);  // errors reset on change
    // The print cube came from the loader and is freed here; the screen cube belongs to the
    // vector, so just its pointer is cleared.
    free(printProfileCube);
    printProfileCube = nullptr;
    printProfileSize = 0;
    screenProfileCube = nullptr;
    screenProfileSize = 0;
    // The recorded path goes together with the cube, or a later choice of the same file could take
    // it as still loaded.
    currentPrintProfilePath.clear();
    colorProfileDirectory.clear();
}

TEST(ColourProfiles, PaperWhiteShift) {
    // The links are about to point at the locals D and P, so the old ones must be back before this
    // function ends.
    const ColourLinks saved = colourLinks;
    int D = 5, P = 100;
    colourLinks.paperWhiteDE = &D;
    colourLinks.paperWhitePercent = &P;
    const int n = 3;
    std::vector<short> cube(size_t(3) * 27, 0);
    auto point = [&](int i) { return &cube[size_t(3 * i)]; };
    // White with a* 1 and b* -300; one entry at exactly D, one just inside.
    point(26)[0] = 9500, point(26)[1] = 100, point(26)[2] = -300;
    point(25)[0] = 9000, point(25)[1] = 100, point(25)[2] = -300;  // distance 500 = D
    point(24)[0] = 9250, point(24)[1] = 100, point(24)[2] = -300;  // distance 250
    shiftProfileWhite(cube.data(), n);
    EXPECT_EQ(point(26)[1], 0);
    // White itself is at distance 0 and loses its whole tint, while a point at exactly D = 5
    // units, or 500 hundredths, is left as it is.
    EXPECT_EQ(point(26)[2], 0);
    EXPECT_EQ(point(25)[1], 100);
    // In between, the share is (D² - d²) / D²: with d = 250 it is 187500 / 250000 = 3/4, so a goes
    // from 100 to 25 and b from -300 to -75.
    EXPECT_EQ(point(24)[1], 100 - 100 * (250000 - 62500) / 250000);
    EXPECT_EQ(point(24)[2], -300 + 300 * (250000 - 62500) / 250000);
    EXPECT_EQ(point(0)[1], 0);
    // Percent 0: the cube as stored.
    P = 0;
    point(26)[1] = 100;
    shiftProfileWhite(cube.data(), n);
    EXPECT_EQ(point(26)[1], 100);
    colourLinks = saved;
}

TEST(ColourMatching, ShadingReducesChromaOutsideThePrinterGamut) {
    CubeGuard cubes(linearCube(9), linearCube(9), 9);
    struct Case {
        int a, reduce;
        int L, expectedA;  // the target's L*a*b* after shading by +10
    } cases[] = {
        {2000, 1, 6000, 2000},  // reachable: the shade as asked
        {9000, 0, 6000, 9000},  // unreachable, no reduction asked
        {9000, 1, 6000, 4500},  // 2/3 too far, 1/2 close enough
        {20000, 1, 5000, 20000},  // 2/3 and 1/2 too far: the source's colour
    };
    for (const Case &c : cases) {
        ColorEntry source = labEntry(5000, c.a, 0), target{};
        // The shade of +10 is in whole L units, so 5000 becomes 6000. If the print error is too
        // large and reduction is asked for, the chroma is tried at 2/3 and then 1/2: 9000 gives
        // 6000, still too far, then 4500.
        shadeColorEntry(&source, &target, 10, c.reduce);
        EXPECT_EQ(target.L, c.L) << c.a << " " << c.reduce;
        // With 20000 even the half, 10000, is far beyond the cube's 5100, so the source's L and a
        // are expected unchanged.
        EXPECT_EQ(target.a, c.expectedA) << c.a << " " << c.reduce;
        EXPECT_NE(target.printError, kNotMatched);
    }
}

// The search tree finds what the full search finds: for points inside and
// far outside the cube, and the lowest index among equally near points of a
// cube whose points repeat.
TEST(ColourMatching, IndexedNearestPointEqualsTheFullSearch) {
    std::vector<short> cubes[2] = {linearCube(9), linearCube(9)};
    // Cutting each value down to a multiple of 700 makes many neighbouring points equal, so the
    // rule for ties is really put to use.
    for (size_t i = 0; i < cubes[1].size(); ++i) cubes[1][i] = short(cubes[1][i] / 700 * 700);  // many ties
    // A fixed seed gives the same points in each run, so the k printed by a failure can be found
    // again.
    srand(7);
    for (const std::vector<short> &cube : cubes)
        for (int k = 0; k < 3000; ++k) {
            // L runs from -2000 to 11999 and a and b from -20000 to 20000, well past the cube on
            // all sides.
            const ColorEntry e = labEntry(rand() % 14000 - 2000, rand() % 40001 - 20000, rand() % 40001 - 20000);
            int full[3], indexed[3];
            const int64_t a = nearestProfilePoint(&e, cube.data(), 9, full);
            const int64_t b = nearestProfilePointIndexed(&e, cube.data(), 9, indexed);
            ASSERT_EQ(a, b) << k;
            // The same distance is not enough: among equal points both searches must choose the
            // same one, which shows in the RGB.
            ASSERT_EQ(std::vector<int>(full, full + 3), std::vector<int>(indexed, indexed + 3)) << k;
        }
}
