// qfabric with shaded (type 4) and RGB conversions: designs, settings and
// weave files written here; the weave checked against the threshold matrix
// and the combination table that the tool prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "design_bmp.h"
#include "qtest.h"
#include "weave_writer.h"

namespace {

using weavegen::line;
using Rows = weavegen::Rows;

std::string weaveFile(const Rows &rows) {
    return line("BINDING") + line("DIM=", std::to_string(rows[0].size()) + " " + std::to_string(rows.size())) +
           line("BATMAP=") + weavegen::weaveBytes(rows, int(rows[0].size())) + line("END");
}

// The shell gets the program as $0 and the arguments as "$@", so file names reach it unsplit, and
// error text lands in the same output. The newline put in front lets the header searches match
// even on the first line.
std::string run(const std::vector<std::string> &args, int *status) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    *status = qtest::run(argv, &out);
    return "\n" + out;
}

// Row p of the result is taken as pick p. Without a header the result is empty, which the size
// assertion in both callers catches before a row is indexed.
Rows weaveRows(const std::string &out, int picks) {
    Rows rows;
    size_t at = out.find("\nweave\n");
    if (at == std::string::npos) return rows;
    at += 7;
    for (int p = 0; p < picks; ++p) {
        const size_t end = out.find('\n', at);
        rows.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return rows;
}

// The numbers on the lines after "KEY ..." (count lines).
std::vector<std::vector<int>> block(const std::string &out, const std::string &key, int *a, int *b) {
    std::vector<std::vector<int>> lines;
    const size_t at = out.find("\n" + key + " ");
    if (at == std::string::npos) return lines;
    std::istringstream in(out.substr(at + 1));
    std::string word, head;
    std::getline(in, head);
    std::istringstream h(head);
    h >> word >> *a;
    *b = 0;
    h >> *b;
    // The threshold header gives width and height, so the second number counts its lines; the
    // combinations header has the count first, and a missing second number stays zero.
    const int n = key == "threshold" ? *b : *a;
    for (int k = 0; k < n; ++k) {
        std::getline(in, head);
        std::istringstream l(head);
        std::vector<int> v;
        int x;
        while (l >> x) v.push_back(x);
        lines.push_back(v);
    }
    return lines;
}

const Rows kSatin5 = {"10000", "00100", "00001", "01000", "00010"};

// The expected weave is worked out from the threshold matrix that the same run prints, so the test
// checks how tones meet thresholds. Slot 0 holds the satin behind the greys, slot 2 the plain
// weave of colour index 2.
TEST(ShadedRgbTool, ShadedGreysRaiseThresholdsAndColoursKeepTheirWeaves) {
    qtest::TempDir dir;
    // White and black greys and red, five ends each.
    qtest::writeFile(dir.file("d.bmp"), designbmp::indexedBmp({{0, 1, 2}}, {0xffffff, 0x000000, 0xff0000}));
    qtest::writeFile(dir.file("c.txt"), line("CONVERSION") + line("CONVERSION_TYPE=", "4") + line("END"));
    qtest::writeFile(dir.file("satin.wea"), weaveFile(kSatin5));
    qtest::writeFile(dir.file("plain.wea"), weaveFile({"10", "01"}));
    int status = 0;
    const std::string out = run({"--seed", "3", "--set", "JAC_WEAVE_X=15", "--set", "JAC_WEAVE_Y=10", "design",
                                 dir.file("d.bmp"), "conversion", dir.file("c.txt"), "--slot-weave", "0",
                                 dir.file("satin.wea"), "--slot-weave", "2", dir.file("plain.wea"), "--convert", "0"},
                                &status);
    ASSERT_EQ(status, 0) << out;
    int w = 0, h = 0;
    const auto tm = block(out, "threshold", &w, &h);
    ASSERT_EQ(w, 400) << out.substr(0, 2000);
    ASSERT_EQ(h, 400);
    const Rows weave = weaveRows(out, 10);
    ASSERT_EQ(weave.size(), 10u);
    int basePoints = 0;
    for (int p = 0; p < 10; ++p)
        for (int j = 0; j < 15; ++j) {
            // Pick p reads matrix row p, and end j reads column 3 + j, 3 being the number passed
            // as --seed. End 14 reads column 17, so the wrap at 400 is not reached here.
            const int v = tm[size_t(p)][size_t((3 + j) % 400)];
            char want;
            if (j < 5) want = v == 255 ? '1' : '0';       // tone 255: only cells left at 255
            else if (j < 10) want = v != 0 ? '1' : '0';   // tone 0: all but the base points
            else want = (j + p) % 2 == 0 ? '1' : '0';     // red: its plain weave
            // Counts the zero thresholds under the black ends. The satin has one point per row in
            // any five neighbouring columns, so ten picks must give ten; a matrix without zeros
            // would otherwise pass with every black cell set.
            basePoints += j >= 5 && j < 10 && v == 0;
            EXPECT_EQ(weave[size_t(p)][size_t(j)], want) << "pick " << p << " end " << j;
        }
    EXPECT_EQ(basePoints, 10);  // one base point per row of the satin
}

// Rebuilds the choice for each cell from the printed table: the entry with the smallest squared
// colour distance to the pixel wins, and its values 3, 4 and 5 give the end shift, the pick shift
// and the weave slot.
TEST(ShadedRgbTool, RgbCellsTakeTheNearestCombination) {
    qtest::TempDir dir;
    const std::vector<std::vector<uint32_t>> design = {{0xc81000, 0x202020, 0x4080c0, 0xfcfcfc},
                                                        {0x000000, 0x808080, 0x10c810, 0x3c2814}};
    qtest::writeFile(dir.file("d.bmp"), designbmp::rgbBmp(design));
    qtest::writeFile(dir.file("c.txt"), line("CONVERSION") + line("CONVERSION_TYPE=", "4") +
                                            line("JAC_SHADE_SHIFT=", "1 1") + line("END"));
    qtest::writeFile(dir.file("warp.txt"), line("WW_CRC=", "0 2 0") + line("WW_PATTERN=", "1a 1b"));
    qtest::writeFile(dir.file("weft.txt"), line("WW_CRC=", "0 2 0") + line("WW_PATTERN=", "1c 1d"));
    const Rows weaves[2] = {{"10", "01"}, {"1110", "0111", "1011", "1101"}};
    qtest::writeFile(dir.file("w0.wea"), weaveFile(weaves[0]));
    qtest::writeFile(dir.file("w1.wea"), weaveFile(weaves[1]));
    int status = 0;
    const std::string out =
        run({"--set", "JAC_WEAVE_X=8", "--set", "JAC_WEAVE_Y=4", "design", dir.file("d.bmp"), "conversion",
             dir.file("c.txt"), "pattern-warp", dir.file("warp.txt"), "pattern-weft", dir.file("weft.txt"),
             "--slot-weave", "0", dir.file("w0.wea"), "--slot-weave", "1", dir.file("w1.wea"), "--convert", "0"},
            &status);
    ASSERT_EQ(status, 0) << out;
    int n = 0, unused = 0;
    const auto table = block(out, "combinations", &n, &unused);
    ASSERT_GE(n, 2) << out.substr(0, 3000);
    const Rows weave = weaveRows(out, 4);
    ASSERT_EQ(weave.size(), 4u) << out;
    // Cells of 2 x 2: cell (cx, cy) shows design pixel (cx, 1 - cy).
    for (int cy = 0; cy < 2; ++cy)
        for (int cx = 0; cx < 4; ++cx) {
            const uint32_t c = design[size_t(1 - cy)][size_t(cx)];
            // The mask keeps one channel and clears its two lowest bits, which are already zero in
            // these pixels: 0xc81000 gives 200, 16 and 0.
            const int r = int(c >> 16 & 0xfc), g = int(c >> 8 & 0xfc), b = int(c & 0xfc);
            int best = 0;
            long bestDistance = -1;
            for (int k = 0; k < n; ++k) {
                const auto &e = table[size_t(k)];
                const long d = long(e[0] - r) * (e[0] - r) + long(e[1] - g) * (e[1] - g) + long(e[2] - b) * (e[2] - b);
                // On equal distances the earlier entry stays, since only a smaller one replaces
                // it; -1 marks that none has been taken yet.
                if (bestDistance < 0 || d < bestDistance) {
                    bestDistance = d;
                    best = k;
                }
            }
            const auto &e = table[size_t(best)];
            ASSERT_LT(e[5], 2);  // no reinforced variants without the option
            const Rows &wv = weaves[e[5]];
            for (int y = cy * 2; y < cy * 2 + 2; ++y)
                for (int x = cx * 2; x < cx * 2 + 2; ++x) {
                    // The shifts are added to the position in the whole weave, not in the cell, so
                    // neighbouring cells with the same entry continue one pattern. With an end
                    // shift of 1 in a weave four ends wide, end 7 reads column 8 % 4 = 0.
                    const char want = wv[size_t((y + e[4]) % int(wv.size()))][size_t((e[3] + x) % int(wv[0].size()))];
                    EXPECT_EQ(weave[size_t(y)][size_t(x)], want) << "cell " << cx << " " << cy;
                }
        }
}

// The design commands through the driver numbers: the dump shows the
// changed design (rows of hex pixels, top row first).
TEST(ShadedRgbTool, DesignCommandsThroughTheDriver) {
    qtest::TempDir dir;
    qtest::writeFile(dir.file("d.bmp"), designbmp::indexedBmp({{0, 1, 2}, {3, 4, 5}}, {0, 0xff0000, 0x00ff00, 0x0000ff,
                                                                                         0xffff00, 0x00ffff}));
    // Each pixel prints as two hex digits. From the rows 000102 and 030405, command 19 makes a
    // quarter turn clockwise, so the left column becomes the top row 0300; command 20 mirrors left
    // to right and 21 top to bottom.
    const struct {
        const char *command;
        std::vector<std::string> rows;
    } cases[] = {{"19", {"0300", "0401", "0502"}}, {"20", {"020100", "050403"}}, {"21", {"030405", "000102"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        int status = 0;
        const std::string out = run({"design", dir.file("d.bmp"), "--convert", c.command}, &status);
        ASSERT_EQ(status, 0) << out;
        std::vector<std::string> got;
        size_t at = out.find("\ndesign\n");
        ASSERT_NE(at, std::string::npos) << out;
        at += 8;
        for (size_t k = 0; k < c.rows.size(); ++k) {
            const size_t end = out.find('\n', at);
            got.push_back(out.substr(at, end - at));
            at = end + 1;
        }
        EXPECT_EQ(got, c.rows);
    }
}

}  // namespace
