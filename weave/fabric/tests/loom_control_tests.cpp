// Loom control files of other systems opened as lifting plans (qfabric's
// lifting kind runs the whole chain of the lifting-plan load): files built
// from the loaders' layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtest.h"

namespace {

// A 1858III lift plan: 5 bytes per pick, column 1 in bit 0 of byte 0, then a
// 10-byte trailer with the pick count (big-endian) in its last two bytes.
std::string db1(const std::vector<std::vector<int>> &picks) {
    std::string s;
    for (const auto &columns : picks) {
        std::string row(5, '\0');
        for (int c : columns) row[size_t((c - 1) / 8)] |= char(1 << ((c - 1) % 8));
        s += row;
    }
    std::string trailer(10, '\0');
    trailer[8] = char(picks.size() >> 8);
    trailer[9] = char(picks.size() & 0xff);
    return s + trailer;
}

std::string lifting(const qtest::TempDir &dir, const std::string &name, const std::string &bytes, int *code) {
    const std::string path = dir.file(name);
    qtest::writeFile(path, bytes);
    std::string out;
    *code = qtest::run({QFABRIC_PATH, "lifting", path}, &out);
    return "\n" + out;
}

TEST(LoomControl, Picks1858III) {
    qtest::TempDir dir;
    // 64 picks repeating every 8; shafts up to column 12; weft colours in
    // columns 33..40 (one column a pick); pick marks in column 32.
    std::vector<std::vector<int>> picks;
    for (int p = 0; p < 64; ++p) {
        std::vector<int> row = {1 + p % 8};
        if (p % 8 == 0) row.push_back(12);
        row.push_back(p % 2 ? 34 : 33);
        if (p % 2) row.push_back(32);
        picks.push_back(row);
    }
    int code = -1;
    const std::string out = lifting(dir, "plan.db1", db1(picks), &code);
    ASSERT_EQ(code, 0) << out.substr(0, 300);
    EXPECT_NE(out.find("\npicks 8\n"), std::string::npos);
    EXPECT_NE(out.find("\nshafts 12\n"), std::string::npos);
    // The first pick lifts shafts 1 and 12.
    EXPECT_NE(out.find("\nliftplan\n100000000001\n010000000000\n"), std::string::npos) << out.substr(0, 600);
    // Weft colours 1 and 2 alternate.
    EXPECT_NE(out.find("\nsequence 1 25 26 25 26"), std::string::npos);
    // The pick marks give the weft's spacing text.
    EXPECT_EQ(out.find("\nweft-spacing \n"), std::string::npos);
}

TEST(LoomControl, RefusedFiles) {
    qtest::TempDir dir;
    int code = -1;
    // Not a loom file of any loader, a damaged 1858III trailer.
    lifting(dir, "text.db1", "neither a plan nor a loom file\n", &code);
    EXPECT_EQ(code, 1);
    std::string bad = db1({{1}, {2}});
    bad[5 * 2 + 5] = 1;
    lifting(dir, "bad.db1", bad, &code);
    EXPECT_EQ(code, 1);
}

}  // namespace
