// qfabric --guess: the analysis on the weave read, without X; and
// --blanket with the weave files named by --browser-item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtest.h"
#include "weave_writer.h"

namespace {

int run(const std::vector<std::string> &args, std::string *out) {
    std::vector<std::string> argv{QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::run(argv, out);
}

weavegen::Rows regions() {
    const weavegen::Rows faces[3] = {{"1110", "0111", "1011", "1101"}, {"10", "01"}, {"1000", "0100", "0010", "0001"}};
    weavegen::Rows rows;
    for (int y = 0; y < 48; ++y) {
        std::string r;
        for (int x = 0; x < 48; ++x) {
            const weavegen::Rows &f = faces[(x / 16 + y / 16) % 3];
            r += f[size_t(y) % f.size()][size_t(x) % f[0].size()];
        }
        rows.push_back(r);
    }
    return rows;
}

TEST(GuessTool, DepthsFromTheCommandLine) {
    qtest::TempDir dir;
    const std::string fabric = dir.file("regions.fab");
    qtest::writeFile(fabric, weavegen::smallFabricFile(regions(), 48));
    std::string out;
    ASSERT_EQ(run({"fabric", fabric, "--guess-set", "cellx=4", "--guess-set", "celly=4", "--guess-set", "colours=3",
                   "--guess-set", "threadcolours=0", "--guess", "8"},
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("guess 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("IMAGE_X=12\nIMAGE_Y=12\n"), std::string::npos) << out;
    EXPECT_NE(out.find("slot 0 "), std::string::npos) << out;
    EXPECT_NE(out.find("slot 2 "), std::string::npos) << out;
    // A cell wider than the weave: the bell only, status 1; a value of 0 counts as 1.
    ASSERT_EQ(run({"fabric", fabric, "--guess-set", "cellx=49", "--guess", "7"}, &out), 1) << out;
    EXPECT_NE(out.find("guess 1\n"), std::string::npos) << out;
    ASSERT_EQ(run({"fabric", fabric, "--guess-set", "cellx=0", "--guess-set", "celly=0", "--guess", "6"}, &out), 0);
    EXPECT_NE(out.find("IMAGE_X=48\nIMAGE_Y=48\n"), std::string::npos) << out;
    EXPECT_EQ(run({"fabric", fabric, "--guess-set", "nonsense=1", "--guess", "6"}, &out), 2);
}

std::string weaveText(const weavegen::Rows &r) {
    using weavegen::line;
    return line("BINDING") + line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) +
           line("BATMAP=") + weavegen::weaveBytes(r, int(r[0].size())) + line("END");
}

// A jacquard fabric of type 9, 8 x 8 ends and picks, plain ground and twill figure.
std::string blanketFabric() {
    using weavegen::line;
    const std::string tail = line("BACKCOLOR=", "10 20 30") + line("Y_DEF=", "A") + line("Y_NAME=", "Wool") +
                             line("Y_END") + "# osnova\n" + "0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
    const std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") +
                              line("JAC_WEAVE_X=", "8") + line("JAC_WEAVE_Y=", "8") +
                              line("IMAGE_COLOR=", "0\x01" "10 20 30") + "3\n" +
                              line("IMAGE_COLOR=", "1\x01" "200 100 50") + "3\n" +
                              weavegen::zblock("IMAGE_COMPRESS=", std::string("\0\1\1\0\0\1", 6));
    // One blanket cell across and down (a fresh blanket has 8 x 8).
    const std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "9") +
                                   line("JAC_WB_NUM_WEAVES=", "1 1") + line("WEAVE_NO=", "10 20 30") +
                                   weaveText({"10", "01"}) + line("WEAVE_NO=", "200 100 50") +
                                   weaveText({"110", "011", "101"}) + line("END");
    return "# Fabric\na free line\n#\n100 120\n#\n" + tail + weaveText({"1010", "0101", "1010", "0101"}) + image +
           conversion;
}

TEST(GuessTool, BlanketOfTheBrowserItems) {
    qtest::TempDir dir;
    const std::string fabric = dir.file("blanket.fab"), a = dir.file("a.wv");
    qtest::writeFile(fabric, blanketFabric());
    qtest::writeFile(a, weaveText({"1000", "0100", "0010", "0001"}));
    std::string out;
    // Without letters (the settings' text height is 0 in this file) and one
    // cell of the whole weave: the item tiled over every end and pick.
    ASSERT_EQ(run({"fabric", fabric, "--browser-item", a, "--blanket"}, &out), 0) << out;
    EXPECT_NE(out.find("blanket 1 8x8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("blanket 1 8x8\n10001000\n01000100\n00100010\n00010001\n10001000\n"), std::string::npos)
        << out;
    // A missing weave file is an error, nothing woven.
    EXPECT_EQ(run({"fabric", fabric, "--browser-item", dir.file("none.wv"), "--blanket"}, &out), 2);
}

}  // namespace
