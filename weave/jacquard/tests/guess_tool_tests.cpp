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

}  // namespace
