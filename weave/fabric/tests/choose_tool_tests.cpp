// qfabric choose:N FOLDER prints the labels of a folder menu as its buttons
// show them: the heads of the loom layouts and palettes read end to end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qtest.h"

namespace {

// qfabric with a HOME of its own holding an empty setup file.
std::string run(const std::vector<std::string> &args, int *status = nullptr) {
    static qtest::TempDir home;
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    setenv("HOME", home.path().c_str(), 1);
    std::vector<std::string> argv{QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int r = qtest::run(argv, &out);
    if (status) *status = r;
    return out;
}

std::string layout(const std::string &keys) { return "#LOOM_LAYOUT\n" + keys + "#END\n"; }

TEST(ChooseTool, PalettesSortedWithTheirEntryCounts) {
    qtest::TempDir d;
    qtest::writeFile(d.file("zero.col"), "#COLORMAP\n#ENTRIES=0\n#END\n");
    qtest::writeFile(d.file("huge.col"), "#COLORMAP\n#ENTRIES=262144\n#END\n");
    qtest::writeFile(d.file("b.col"), "#COLORMAP\n#END\n#ENTRIES=4\n");
    qtest::writeFile(d.file("Alpha.col"), "#COLORMAP\n#ENTRIES=12\n#LINE=4\n");
    qtest::writeFile(d.file("text.txt"), "hello\n");
    int status = -1;
    // A name of five characters or less keeps its suffix.
    EXPECT_EQ(run({"choose:1", d.path()}, &status), "Alpha [12]\nb.col [?]\nhuge [262144]\n");
    EXPECT_EQ(status, 0);
}

TEST(ChooseTool, LoomLayoutsAndTheCardChooser) {
    qtest::TempDir d;
    qtest::writeFile(d.file("a.lay"), layout("#NO_HOOKS=1280\n#WEFT_BYTES=8\n#CAM_FORMAT=Staubli JC4 Network\n#X=1\n"));
    qtest::writeFile(d.file("b.lay"), layout("#NO_HOOKS=1312\n#CAM_FORMAT=Bonas .EP\n#X=1\n"));
    qtest::writeFile(d.file("c.lay"), layout("#NO_HOOKS=1300\n#CAM_FORMAT=CCI Tech Dobby .SF2\n#X=1\n"));
    EXPECT_EQ(run({"choose:0", d.path()}),
              " JC4 [1280 + 8x8] / a.lay\n .EP [1312] / b.lay\n CCI Tech Dobby .SF2 / c.lay\n");
    // A weave of 1344 ends: 1280 hooks + 8 weft bytes and 1312 hooks fit, 1300 does not.
    qtest::TempDir w;
    std::string weave = "#BINDING\n#DIM=1344 1\n#BATMAP=\n" + std::string(168, '\x55') + "#END\n";
    qtest::writeFile(w.file("wide.bnd"), weave);
    std::string out = run({"weave", w.file("wide.bnd"), "choose:card", d.path()});
    EXPECT_NE(out.find("a.lay\n"), std::string::npos) << out;
    EXPECT_NE(out.find("b.lay\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("c.lay"), std::string::npos) << out;
}

TEST(ChooseTool, HtmlOptionsAtMostTen) {
    qtest::TempDir d;
    for (int i = 0; i < 12; ++i) qtest::writeFile(d.file("opt" + std::to_string(10 + i) + ".velmor"), "#END\n");
    qtest::writeFile(d.file(".hidden.velmor"), "#END\n");
    const std::string out = run({"choose:2", d.path()});
    int lines = 0;
    for (char c : out) lines += c == '\n';
    EXPECT_EQ(lines, 10) << out;
    EXPECT_EQ(out.find("velmor"), std::string::npos);
    EXPECT_EQ(out.find("hidden"), std::string::npos);
}

}  // namespace
