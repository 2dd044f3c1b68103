// Device matching on cubes made with Little CMS (a CMYK printer's gamut),
// the run tree's screen profile and the qcolour driver.
#include <gtest/gtest.h>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/profiles.h"
#include "colour/yarns.h"
#include "profile_cube.h"
#include "qbase/random.h"
#include "qtest.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks device matching against an independent calculation. Cubes are built, written as profile
// files and read back into the global printProfileCube and screenProfileCube, which
// matchColorsToDevice then works from. Reference interpolates the same cubes on its own, so the R,
// G, B and error left in a ColorEntry can be checked to the exact integer. Cubes frees the globals
// at the end of each scope, so one cube size or test does not pass its profiles on to the next.
// Tests that need the CMYK profile skip themselves when it cannot be read.
const char *kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Trilinear interpolation written from the cube's definition.
struct Reference {
    const std::vector<short> &cube;
    int n;
    // Device level of grid plane j, rounded to a whole number, so the planes are not evenly
    // spaced: with n = 3 they lie at 0, 128 and 255.
    int grid(int j) const { return int(j * 255.0 / (n - 1) + 0.5); }
    // Blue varies fastest, then green, then red; c picks L, a or b within the triple.
    int at(int r, int g, int b, int c) const { return cube[size_t(3 * ((r * n + g) * n + b) + c)]; }
    std::array<int, 3> lab(int R, int G, int B) const {
        int lo[3], hi[3], f[3];
        const int v[3] = {R, G, B};
        for (int c = 0; c < 3; ++c) {
            // Finds the cell around each channel and the position in it in 1024ths. With n = 9 and
            // v = 100, 800 / 255 gives lo = 3 and hi = 4, planes 96 and 128, so f = 4 * 1024 / 32
            // = 128.
            lo[c] = v[c] * (n - 1) / 255;
            // A value exactly on a plane uses that plane twice. This keeps 255 from reading past
            // the last plane, and the zero span it gives is caught below before the division.
            hi[c] = v[c] * (n - 1) % 255 ? lo[c] + 1 : lo[c];
            const int span = grid(hi[c]) - grid(lo[c]);
            f[c] = span ? (v[c] - grid(lo[c])) * 1024 / span : 0;
        }
        // Rounds to nearest with an exact half going down: a step of 1 at t = 512 gives 1023 >> 10
        // = 0, at t = 513 it gives 1.
        auto mix = [](int p, int q, int t) { return p + (((q - p) * t + 511) >> 10); };
        std::array<int, 3> out{};
        for (int c = 0; c < 3; ++c) {
            // Red is mixed first, then green, then blue. Each step rounds, so another order can
            // differ by a unit and break the exact comparison of errors.
            int x[2][2];
            for (int g = 0; g < 2; ++g)
                for (int b = 0; b < 2; ++b)
                    x[g][b] = mix(at(lo[0], g ? hi[1] : lo[1], b ? hi[2] : lo[2], c),
                                  at(hi[0], g ? hi[1] : lo[1], b ? hi[2] : lo[2], c), f[0]);
            out[size_t(c)] = short(mix(mix(x[0][0], x[1][0], f[1]), mix(x[0][1], x[1][1], f[1]), f[2]));
        }
        return out;
    }
};

int64_t distance(const ColorEntry &e, int L, int a, int b) {
    // 64 bits, because the square of a difference between two shorts can already exceed 32 bits.
    const int64_t dL = e.L - L, da = e.a - a, db = e.b - b;
    return dL * dL + da * da + db * db;
}

int64_t isqrt(int64_t d) {
    // The double root is only a first guess; the loops correct it in both directions to the floor,
    // so 8 gives 2 and 9 gives 3.
    int64_t r = int64_t(std::sqrt(double(d)));
    while (r * r > d) --r;
    while ((r + 1) * (r + 1) <= d) ++r;
    return r;
}

struct Cubes {
    Cubes() = default;
    // Runs on a failed ASSERT or a skip too, since both leave the test by returning. Pointers and
    // sizes are cleared together so that no size outlives its cube.
    ~Cubes() {
        free(printProfileCube);
        free(screenProfileCube);
        printProfileCube = screenProfileCube = nullptr;
        printProfileSize = screenProfileSize = 0;
    }
};

// Loads a cube made by Little CMS through the profile reader.
void loadCube(const qtest::TempDir &dir, int n, const std::string &cmyk, short **cube, int *size) {
    const std::vector<short> made = buildProfileCube(n, cmyk);
    ASSERT_FALSE(made.empty());
    // Two cubes of the same n share this path. The second replaces the file of the first, which is
    // already in memory by then.
    const std::string path = dir.file("cube" + std::to_string(n));
    ASSERT_TRUE(writeProfileFile(path, made, n));
    ASSERT_EQ(loadColorProfile(path.c_str(), cube, size), 0);
    ASSERT_EQ(*size, n);
}

}  // namespace

TEST(ProfileMatching, ErrorsAreTheDistanceToTheReturnedTriple) {
    if (access(kCmykProfile, R_OK) != 0) GTEST_SKIP() << "no CMYK printing profile";
    qtest::TempDir dir;
    // None of 2, 8, 16 and 28 divides 255, so every size has rounded, uneven planes.
    for (int n : {3, 9, 17, 29}) {
        Cubes guard;
        loadCube(dir, n, kCmykProfile, &printProfileCube, &printProfileSize);
        loadCube(dir, n, "", &screenProfileCube, &screenProfileSize);
        const std::vector<short> print(printProfileCube, printProfileCube + 3 * n * n * n);
        const std::vector<short> screen(screenProfileCube, screenProfileCube + 3 * n * n * n);
        qbase::seedRandom(unsigned(n));
        int gridSearches = 0;
        for (int t = 0; t < 500; ++t) {
            ColorEntry e{};
            if (t % 2) {  // inside the printer's gamut
                const Reference ref{print, n};
                const auto lab = ref.lab(int(qbase::qRandom() % 256), int(qbase::qRandom() % 256), int(qbase::qRandom() % 256));
                // One unit of L away from a colour the cube does give, so the drawn RGB itself
                // would match with an error of 1.
                e.L = short(lab[0] + 1), e.a = short(lab[1]), e.b = short(lab[2]);
            } else {  // anywhere, most of it outside
                e.L = short(1 + qbase::qRandom() % 10000);
                e.a = short(int(qbase::qRandom() % 24001) - 12000);
                e.b = short(int(qbase::qRandom() % 24001) - 12000);
            }
            e.screenError = e.printError = kNotMatched;
            matchColorsToDevice(&e, 1, 1);
            matchColorsToDevice(&e, 1, 0);
            for (int side : {1, 0}) {
                const std::vector<short> &cube = side ? print : screen;
                const Reference ref{cube, n};
                const int R = side ? e.printR : e.screenR, G = side ? e.printG : e.screenG, B = side ? e.printB : e.screenB;
                const int error = side ? e.printError : e.screenError;
                const auto lab = ref.lab(R, G, B);
                // The error must belong to the very triple returned, as the floor of its distance,
                // not to some earlier candidate.
                ASSERT_EQ(error, isqrt(distance(e, lab[0], lab[1], lab[2]))) << "n " << n << " target " << t;
                // Every grid point, written without calls (the test is
                // compiled without optimisation and this loop is long).
                int64_t nearest = INT64_MAX;
                const short *c = cube.data();
                for (int i = 0, points = n * n * n; i < points; ++i, c += 3) {
                    const int64_t dL = e.L - c[0], da = e.a - c[1], db = e.b - c[2];
                    const int64_t d = dL * dL + da * da + db * db;
                    if (d < nearest) nearest = d;
                }
                // A match may lie between grid points but must not be worse than the best of them.
                // Both sides are floored, so squared distances of 15 and 9 count as equal, 3 and
                // 3.
                ASSERT_LE(error, isqrt(nearest)) << "n " << n << " target " << t;
                // Counts print targets whose nearest grid point is at least 32 units away. The
                // check after the loop makes sure the random draw really contained such targets.
                if (side && isqrt(nearest) > 31) ++gridSearches;
            }
        }
        EXPECT_GT(gridSearches, 50) << "targets outside the gamut";
    }
}

TEST(ProfileMatching, ThreadColoursMatchOnce) {
    if (access(kCmykProfile, R_OK) != 0) GTEST_SKIP() << "no CMYK printing profile";
    qtest::TempDir dir;
    Cubes guard;
    loadCube(dir, 9, kCmykProfile, &printProfileCube, &printProfileSize);
    loadCube(dir, 9, "", &screenProfileCube, &screenProfileSize);
    ThreadColorTable = newColorEntries(kThreadColorSlots);
    ASSERT_NE(ThreadColorTable, nullptr);
    for (int i = 0; i < 100; ++i) {
        ThreadColorTable[i * 45].L = short(1000 + 80 * i);
        ThreadColorTable[i * 45].a = short(3000 - 60 * i);
    }
    // The counter is global and other tests advance it, so only its change is compared.
    long before = profileInterpolations;
    updateThreadColorPixels();
    EXPECT_GT(profileInterpolations, before);
    EXPECT_NE(ThreadColorTable[45].printError, kNotMatched);
    EXPECT_NE(ThreadColorTable[45].screenError, kNotMatched);
    // Nothing has changed since the first update, so the second must find the colours matched and
    // interpolate nothing.
    before = profileInterpolations;
    updateThreadColorPixels();
    EXPECT_EQ(profileInterpolations, before);
    freeColorEntries(ThreadColorTable, kThreadColorSlots);
    ThreadColorTable = nullptr;
}

TEST(ProfileMatching, RunTreeScreenProfile) {
    short *cube = nullptr;
    int n = 0;
    const std::string path = qtest::runDir() + "/common/profile/screen";
    ASSERT_EQ(loadColorProfile(path.c_str(), &cube, &n), 0);
    EXPECT_EQ(n, 29);
    // The last triple is device white: for n = 29 it starts at 3 * 24388 = 73164. The first triple
    // is black.
    const short *white = cube + 3 * (n * n * n - 1);
    EXPECT_NEAR(white[0], 10000, 5);
    EXPECT_NEAR(white[1], 0, 5);
    EXPECT_NEAR(white[2], 0, 5);
    EXPECT_NEAR(cube[0], 0, 5);
    free(cube);
}

TEST(ProfileMatching, Driver) {
    const std::string driver = qtest::buildDir() + "/tests/qcolour";
    const char *qcolour = driver.c_str();
    std::string out;
    struct Lab {
        int r, g, b;
    } labs[] = {{255, 255, 255}, {0, 0, 0}, {16, 32, 255}, {200, 100, 7}};
    for (const Lab &c : labs) {
        ASSERT_EQ(qtest::run({qcolour, "lab", std::to_string(c.r), std::to_string(c.g), std::to_string(c.b)}, &out), 0);
        int L, a, b;
        rgbToLabValues(c.r, c.g, c.b, &L, &a, &b);
        EXPECT_EQ(out, std::to_string(L) + " " + std::to_string(a) + " " + std::to_string(b) + "\n");
    }
    EXPECT_NE(qtest::run({qcolour, "lab", "256", "0", "0"}, &out), 0);
    EXPECT_NE(qtest::run({qcolour, "match", "--print", "/nonexistent/profile"}, &out), 0);

    // Placed after the checks that need no printing profile, so those still run where it is
    // absent.
    if (access(kCmykProfile, R_OK) != 0) GTEST_SKIP() << "no CMYK printing profile";
    qtest::TempDir dir;
    const std::vector<short> print = buildProfileCube(9, kCmykProfile), screen = buildProfileCube(9);
    ASSERT_TRUE(writeProfileFile(dir.file("print"), print, 9));
    ASSERT_TRUE(writeProfileFile(dir.file("screen"), screen, 9));
    const std::vector<std::array<int, 3>> targets = {{5000, 2000, -3000}, {9000, 0, 0}, {2000, 8000, 8000}};
    std::string input;
    for (const auto &t : targets) input += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
    ASSERT_TRUE(qtest::writeFile(dir.file("in"), input));
    for (const char *side : {"print", "screen"}) {
        // The shell is there for the input redirection. The driver's path becomes $0 and the rest
        // $1 to $4, quoted so that each stays one word, and exec makes the exit status the
        // driver's own.
        ASSERT_EQ(qtest::run({"/bin/sh", "-c", "exec \"$0\" match --side \"$1\" --print \"$2\" --screen \"$3\" < \"$4\"",
                              qcolour, side, dir.file("print"), dir.file("screen"), dir.file("in")},
                             &out),
                  0);
        // The expected text comes from the same two files, loaded and matched in this process, one
        // line of R, G, B and error per target.
        Cubes guard;
        ASSERT_EQ(loadColorProfile(dir.file("print").c_str(), &printProfileCube, &printProfileSize), 0);
        ASSERT_EQ(loadColorProfile(dir.file("screen").c_str(), &screenProfileCube, &screenProfileSize), 0);
        std::string expected;
        const bool toPrint = std::string(side) == "print";
        for (const auto &t : targets) {
            ColorEntry e{};
            e.L = short(t[0]), e.a = short(t[1]), e.b = short(t[2]);
            e.screenError = e.printError = kNotMatched;
            matchColorsToDevice(&e, 1, toPrint);
            expected += toPrint ? std::to_string(e.printR) + " " + std::to_string(e.printG) + " " +
                                      std::to_string(e.printB) + " " + std::to_string(e.printError) + "\n"
                                : std::to_string(e.screenR) + " " + std::to_string(e.screenG) + " " +
                                      std::to_string(e.screenB) + " " + std::to_string(e.screenError) + "\n";
        }
        EXPECT_EQ(out, expected) << side;
    }
}
