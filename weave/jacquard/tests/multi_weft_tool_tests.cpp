// qfabric design D conversion C --slot-weave ... --slot-letter ... --convert 0
// with a multi-weft conversion: designs, settings and weave files written
// here, the weave and the weft colours as the driver leaves them.
#include <gtest/gtest.h>

#include <cstdint>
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

// Standard error joins the output, so that the refusals can be read.
std::string run(const std::vector<std::string> &args, int *status) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    *status = qtest::run(argv, &out);
    return "\n" + out;
}

std::string after(const std::string &out, const std::string &key) {
    const size_t at = out.find("\n" + key);
    if (at == std::string::npos) return "?";
    const size_t start = at + 1 + key.size();
    return out.substr(start, out.find('\n', start) - start);
}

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

TEST(MultiWeftTool, SlotWeavesAndWishesConvertToTheExpectedWeave) {
    qtest::TempDir dir;
    // Colour 0 everywhere, colour 1 only in the lower two rows.
    const std::vector<std::vector<uint8_t>> design = {{0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {1, 1, 1, 0, 0, 0}};
    qtest::writeFile(dir.file("d.bmp"), designbmp::indexedBmp(design, {0x000000, 0xff0000}));
    qtest::writeFile(dir.file("c.txt"), line("CONVERSION") + line("CONVERSION_TYPE=", "7") +
                                            line("EXTRA_WW_SYSTEM=", "2") + line("ALWAYS_WW=", "1") +
                                            line("GROUND_WW=", "12") + line("SKIP_WW=", "0") + line("END"));
    // Ground page: plain and a twill; weft 1's page: a warp-effect weave for
    // colour 0 (the weft stays out of rows without colour 1) and a
    // weft-effect one with the wish C for colour 1.
    const Rows weaves[4] = {{"10", "01"}, {"110", "011", "101"}, {"1101"}, {"0100", "0010"}};
    const int slots[4] = {0, 1, 256, 257};
    std::vector<std::string> args = {"--set", "JAC_WEAVE_X=6", "--set", "JAC_WEAVE_Y=3",
                                     "design", dir.file("d.bmp"), "conversion", dir.file("c.txt")};
    for (int k = 0; k < 4; ++k) {
        const std::string file = dir.file("w" + std::to_string(k) + ".wea");
        qtest::writeFile(file, weaveFile(weaves[k]));
        args.insert(args.end(), {"--slot-weave", std::to_string(slots[k]), file});
    }
    args.insert(args.end(), {"--slot-letter", "257", "C", "--convert", "0"});
    int status = 0;
    const std::string out = run(args, &status);
    ASSERT_EQ(status, 0) << out;
    // Pick 2g weaves design row 2 - g with the ground weave row g; pick
    // 2g + 1 is weft 1, inserted where colour 1 is in the row, weave row g.
    // The driver then drops the all-raised pick of the top row.
    Rows want;
    std::string colours;
    for (int g = 0; g < 3; ++g) {
        const std::vector<uint8_t> &row = design[size_t(2 - g)];
        const bool needed = row[0] == 1 || row[2] == 1;
        for (int weft = 0; weft < 2; ++weft) {
            if (weft == 1 && !needed) continue;
            std::string r;
            for (int h = 0; h < 6; ++h) {
                const Rows &w = weaves[weft * 2 + row[size_t(h)]];
                r += w[size_t(g) % w.size()][size_t(h) % w[0].size()];
            }
            want.push_back(r);
            colours += weft == 0 ? " 25" : " 27";
        }
    }
    ASSERT_EQ(want.size(), 5u);
    EXPECT_EQ(after(out, "picks "), "5") << out;
    EXPECT_EQ(weaveRows(out, 5), want) << out;
    EXPECT_EQ(after(out, "weftcolours"), colours) << out;
    EXPECT_EQ(after(out, "grouping "), "2 ") << out;
    EXPECT_EQ(out.find("\ncuterror"), std::string::npos);
}

TEST(MultiWeftTool, BadSlotOptionsAreRefused) {
    qtest::TempDir dir;
    qtest::writeFile(dir.file("d.bmp"), designbmp::indexedBmp({{0, 1}}, {0x000000, 0xff0000}));
    qtest::writeFile(dir.file("w.wea"), weaveFile({"10", "01"}));
    qtest::writeFile(dir.file("x.txt"), "no weave here\n");
    const struct {
        std::vector<std::string> options;
        const char *message;
    } cases[] = {
        {{"--slot-weave", "4608", dir.file("w.wea")}, "bad slot 4608"},
        {{"--slot-weave", "-1", dir.file("w.wea")}, "bad slot -1"},
        {{"--slot-letter", "12x", "A"}, "bad slot 12x"},
        {{"--slot-letter", "4607", "300"}, "bad weft wish 300"},
        {{"--slot-weave", "3", dir.file("missing.wea")}, "cannot open"},
        {{"--slot-weave", "3", dir.file("x.txt")}, "no weave in"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"design", dir.file("d.bmp")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        int status = 0;
        const std::string out = run(args, &status);
        EXPECT_EQ(status, 2) << c.message << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

}  // namespace
