// End to end: a weave file and a loom-layout file written here, read by
// qfabric, which prints the card; compared with a card computed here from
// the same rows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qtest.h"
#include "weave_writer.h"

using weavegen::line;

namespace {

std::vector<std::string> runCard(const qtest::TempDir &dir, const std::vector<std::string> &extra) {
    // The selvedge weave of the layout goes to its slot (not kept apart for the fabric).
    std::vector<std::string> argv = {"env", "HOME=" + dir.path(), QFABRIC_PATH, "--set", "SAVE_SELVEDGE_IN_FABRIC=0",
                                     "weave", dir.file("w.wea"), "loomlayout", dir.file("l.lay")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::string out;
    EXPECT_EQ(qtest::run(argv, &out), 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    // From the card on (the configuration may speak first).
    for (std::string l; std::getline(in, l);)
        if (!lines.empty() || l.rfind("card ", 0) == 0) lines.push_back(l);
    return lines;
}

// The card of a layout "nC mB kD" over `hooks` hooks: selvedge weave `sel`
// forward and mirrored, the weave's columns on the B hooks, repeated.
std::vector<std::string> expectedCard(const weavegen::Rows &weave, const weavegen::Rows &sel, int c, int b, int d,
                                      int hooks) {
    std::vector<std::string> rows;
    for (size_t p = 0; p < weave.size(); ++p) {
        std::string r;
        const std::string &s = sel[p % sel.size()];
        for (int j = 0; j < c; ++j) r += s[size_t(j) % s.size()];
        for (int j = 0; j < b; ++j) r += weave[p][size_t(j) % weave[p].size()];
        for (int j = 0; j < d; ++j) r += s[size_t(d - 1 - j) % s.size()];
        const size_t laid = r.size();
        while (int(r.size()) < hooks) r += r[r.size() % laid];
        r.resize(size_t(hooks));
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

TEST(CardTool, PrintsTheCardOfWeaveAndLayout) {
    struct Case {
        int hooks, c, b, d;
    };
    // Counts above 72 come back as written.
    for (const Case k : {Case{24, 2, 16, 2}, Case{116, 8, 100, 8}, Case{300, 4, 80, 4}}) {
        qtest::TempDir dir;
        const weavegen::Rows weave = weavegen::randomRows(37, 6, uint32_t(k.hooks));
        const weavegen::Rows sel = {"110", "011"};
        qtest::writeFile(dir.file("w.wea"), line("BINDING") + line("DIM=", "37 6") + line("BATMAP=") +
                                                weavegen::weaveBytes(weave, 37) + line("END"));
        const std::string layout = std::to_string(k.c) + "C " + std::to_string(k.b) + "B " + std::to_string(k.d) + "D";
        qtest::writeFile(dir.file("l.lay"), line("LOOM_LAYOUT") + line("NO_HOOKS=", std::to_string(k.hooks)) +
                                                line("HOOK_LAYOUT=", layout) + line("ELONAGATE_SELVEDGE=", "0") +
                                                line("WEAVE_NO=", "0") + line("BINDING") + line("DIM=", "3 2") +
                                                line("BATMAP=") + weavegen::weaveBytes(sel, 3) + line("END") +
                                                line("END"));
        const auto lines = runCard(dir, {"--card"});
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(lines[0], "card 6 " + std::to_string(k.hooks));
        const auto want = expectedCard(weave, sel, k.c, k.b, k.d, k.hooks);
        for (size_t r = 0; r < want.size(); ++r) EXPECT_EQ(lines[r + 1], want[r]) << layout << " row " << r;
        std::string types = std::string(size_t(k.c), 'C') + std::string(size_t(k.b), 'B') + std::string(size_t(k.d), 'D');
        types.resize(size_t(k.hooks), 'A');
        EXPECT_EQ(lines[7], "hooktypes " + types);
    }
}

TEST(CardTool, FormatOptionsAndHookOrderInTheirOrder) {
    qtest::TempDir dir;
    const weavegen::Rows weave = {"10000000", "01000000"};
    qtest::writeFile(dir.file("w.wea"), line("BINDING") + line("DIM=", "8 2") + line("BATMAP=") +
                                            weavegen::weaveBytes(weave, 8) + line("END"));
    qtest::writeFile(dir.file("l.lay"), line("LOOM_LAYOUT") + line("NO_HOOKS=", "8") + line("WEFT_BYTES=", "1") +
                                            line("HOOK_LAYOUT=", "8B") + line("WEFT_LAYOUT=", "2Y") + line("END"));
    auto lines = runCard(dir, {"--format", "7", "--hook-order", "8-1", "--card"});
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "card 2 16");
    EXPECT_EQ(lines[1], "0000000111000000");
    EXPECT_EQ(lines[2], "0000001011000000");
    EXPECT_EQ(lines[3], "hooktypes BBBBBBBB");
    EXPECT_EQ(lines[4], "wefttypes YYAAAAAA");
    EXPECT_EQ(lines[5], "hookorder 7 6 5 4 3 2 1 0");
    // Raising unused hooks through the dialog's command; hooks from the weave.
    lines = runCard(dir, {"--loom-option", "430", "--card"});
    EXPECT_EQ(lines[0], "card 2 8");
    EXPECT_EQ(lines[1], "10000000");
}
