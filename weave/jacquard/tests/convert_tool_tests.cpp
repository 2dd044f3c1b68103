// qfabric design D conversion C --convert N: a design image and conversion
// settings written here, converted as the jacquard window's time-out would.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "design_bmp.h"
#include "qtest.h"
#include "weave_writer.h"

namespace {

using weavegen::line;

using designbmp::indexedBmp;

// Width and height both come from `rows`, so there must be at least one row and the rows must
// share one length. DIM= gives ends before picks: the twill below writes "3 3".
std::string block(const weavegen::Rows &rows) {
    return line("BINDING") + line("DIM=", std::to_string(rows[0].size()) + " " + std::to_string(rows.size())) +
           line("BATMAP=") + weavegen::weaveBytes(rows, int(rows[0].size())) + line("END");
}

struct Result {
    int status;
    std::string out;
};

Result run(const std::vector<std::string> &args) {
    std::vector<std::string> argv{QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    Result r;
    // `run` captures the tool's output in `r.out` and returns its exit status, so a failing
    // conversion can still have its text examined.
    r.status = qtest::run(argv, &r.out);
    // The added newline lets a search for "\n" plus a key match the first line of output too.
    r.out = "\n" + r.out;
    return r;
}

// Finds the first line that starts with `key` and returns the rest of it, including any space the
// key leaves out. A missing line gives "?", which differs from an empty value.
std::string after(const std::string &out, const std::string &key) {
    const size_t at = out.find("\n" + key);
    if (at == std::string::npos) return "?";
    const size_t start = at + 1 + key.size();
    return out.substr(start, out.find('\n', start) - start);
}

// The weave rows printed after "weave".
std::vector<std::string> weaveRows(const std::string &out, int picks) {
    std::vector<std::string> rows;
    size_t at = out.find("\nweave\n");
    if (at == std::string::npos) return rows;
    // Skips the 7 characters of "\nweave\n", leaving `at` on the first printed row.
    at += 7;
    for (int p = 0; p < picks; ++p) {
        const size_t end = out.find('\n', at);
        rows.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return rows;
}

TEST(ConvertTool, DesignAndSettingsConvertToTheExpectedWeave) {
    qtest::TempDir dir;
    // Palette indices, top row first: 0 black, 1 red, 2 blue.
    const std::vector<std::vector<uint8_t>> design = {{0, 0, 1, 1, 2, 2}, {1, 1, 1, 0, 0, 0}, {2, 0, 2, 0, 2, 0}};
    const std::string d = dir.path() + "/design.bmp", c = dir.path() + "/conv.txt", c2 = dir.path() + "/part.txt";
    std::ofstream(d, std::ios::binary) << indexedBmp(design, {0x000000, 0xff0000, 0x0000ff});
    const weavegen::Rows plain = {"10", "01"}, twill = {"110", "011", "101"};
    // Black: plain; red: twill; blue: a copy of the first block (the short form).
    std::ofstream(c, std::ios::binary) << line("CONVERSION") + line("CONVERSION_TYPE=", "3") + line("WEAVE_NO=", "0 0 0") +
                                              block(plain) + line("WEAVE_NO=", "255 0 0") + block(twill) +
                                              line("WEAVE_NO=", "0 0 255 0") + line("END");
    const Result r = run({"--set", "JAC_WEAVE_X=12", "--set", "JAC_WEAVE_Y=3", "--set", "JAC_DIV_X=2", "design", d,
                          "conversion", c, "--convert", "0"});
    // Stops here on failure, since the later checks read values out of the printed result.
    ASSERT_EQ(r.status, 0) << r.out;
    // The elapsed time varies from run to run, so only its format is matched.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nconversion 12x3 in [0-9]+\\.[0-9]{2} seconds\n"))) << r.out;
    // Twelve ends over six design columns run through the columns twice.
    EXPECT_EQ(after(r.out, "xexpansion"), " 0 1 2 3 4 5 0 1 2 3 4 5");
    // Picks count from the bottom of the design, while its rows are listed from the top.
    EXPECT_EQ(after(r.out, "yexpansion"), " 2 1 0");
    EXPECT_EQ(after(r.out, "conversionpicks "), "3");
    EXPECT_EQ(after(r.out, "layout"), " 0");
    EXPECT_EQ(after(r.out, "ends "), "12");
    // Pick i shows design row 2 - i; end h column h mod 6; the colour's weave
    // at (h mod width, i mod height).
    const weavegen::Rows *weaves[3] = {&plain, &twill, &plain};
    std::vector<std::string> want;
    for (int i = 0; i < 3; ++i) {
        std::string row;
        for (int h = 0; h < 12; ++h) {
            // Pick 1, for example, uses design row 1, {1, 1, 1, 0, 0, 0}: twill row "011" gives
            // 011 for ends 0 to 2, then plain row "01" gives 101 for ends 3 to 5, and ends 6 to 11
            // repeat this as 011101.
            const weavegen::Rows &w = *weaves[design[size_t(2 - i)][size_t(h % 6)]];
            row += w[size_t(i) % w.size()][size_t(h) % w[0].size()];
        }
        want.push_back(row);
    }
    EXPECT_EQ(weaveRows(r.out, 3), want) << r.out;

    // Command 49 on an incomplete assignment: silent, the weave as it was.
    std::ofstream(c2, std::ios::binary) << line("CONVERSION") + line("CONVERSION_TYPE=", "3") +
                                               line("WEAVE_NO=", "0 0 0") + block(plain) + line("END");
    // Only black has a weave in this file, while the design also uses red and blue.
    const Result s = run({"design", d, "conversion", c2, "--convert", "49"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.out.find("\nconversion "), std::string::npos) << s.out;
    // Still the 2 x 2 weave, not one sized to the six-column design.
    EXPECT_EQ(after(s.out, "ends "), "2");
    EXPECT_EQ(weaveRows(s.out, 2), (std::vector<std::string>{"10", "01"}));
}

}  // namespace
