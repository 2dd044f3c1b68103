// quillo's real start-up over its resource file, at depth 24 and 16: the
// colour tables, level colours, palette spin entries, the views' graphics
// contexts and the irregularity table as the start state leaves them.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// After gtest: the X headers define None.
#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/colour_x.h"
#include "colour/yarns.h"
#include "motifc/xglobals.h"
#include "qbase/random.h"
#include "shell/quillo.h"
#include "shell/spinentries.h"
#include "simulation/simulation_state.h"

namespace {

// Slots the resource file leaves empty before the colour start state existed.
constexpr int kUninitialisedBefore = 985;

std::string reportPath;
long counter = 1000;
long countingSource() { return counter++; }

uint32_t expectedPixel(int depth, int r, int g, int b) {
    if (depth == 24) return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    return uint32_t(r & 0xF8) << 8 | uint32_t(g & 0xFC) << 3 | uint32_t(b & 0xF8) >> 3;
}

// Runs in the started program: writes "name value" lines, then ends it.
void writeReport() {
    std::ofstream out(reportPath);
    const int depth = displayGlobals.depth;
    out << "depth " << depth << "\n";
    int levelsOk = 0;
    for (int i = 0; i < kLevelColors; ++i) {
        const ColorEntry &e = levelColors[i];
        const uint8_t *rgb = kDefaultThreadColors[i];
        levelsOk += e.screenR == rgb[0] && e.screenG == rgb[1] && e.screenB == rgb[2] &&
                    e.pixel == expectedPixel(depth, rgb[0], rgb[1], rgb[2]) && !isMeasured(e);
    }
    out << "levels " << levelsOk << "\n";
    const ColorEntry &back = ThreadColorTable[kBackgroundSlot];
    out << "background " << int(back.screenR) << int(back.screenG) << int(back.printB) << isMeasured(back) << "\n";
    out << "palette " << (spinEntries[96].value == &paletteColorCount) << (spinEntries[97].value == &paletteColumns)
        << (spinEntries[98].value == &paletteRows) << " " << paletteColorCount << " " << paletteColumns << " "
        << paletteRows << "\n";
    int gcsOk = 0;
    for (int i = 0; i < kViewGCs; ++i) {
        XGCValues v;
        if (viewGCs[i] && XGetGCValues(displayGlobals.display, viewGCs[i], GCForeground | GCLineWidth, &v))
            gcsOk += v.foreground == interfaceColors[viewGCColors[i]].pixel && v.line_width == (i == 4 ? 0 : 1);
    }
    out << "gcs " << gcsOk << "\n";
    out << "midgrey " << (midGreyPixel == expectedPixel(depth, 128, 128, 128)) << "\n";
    out << "screencube " << screenProfileSize << " " << (screenProfileCube ? screenProfileCube[0] : -1) << "\n";
    int runs = 0;
    for (int i = 1; i < kIrregularityValues; ++i) runs += IrregularityTable[i] == IrregularityTable[i - 1] + 1;
    out << "irregularity " << runs << "\n";
    // The yarn pane is set up at start-up, before any fabric is read: a fabric
    // opened later keeps its own yarn 50.
    out << "yarn50 " << int(yarnTable[50].fibreCount) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

std::map<std::string, std::string> startQuillo(const std::string &display, std::string &output) {
    qtest::TempDir home;
    reportPath = home.file("report");
    const std::string outPath = home.file("out");
    qtest::watchXErrors(outPath);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", home.path().c_str(), 1);
        if (!freopen(outPath.c_str(), "w", stdout)) _exit(3);
        // Every value of the random source differs from the one before by 1,
        // so a table filled once and never written again is one run.
        qbase::setRandomSource(countingSource);
        startupDoneHook = writeReport;
        std::string program = qtest::runDir() + "/bin/quillo";
        char nosplash[] = "-nosplash";
        char *argv[] = {program.data(), nosplash, nullptr};
        quilloMain(2, argv);
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::vector<uint8_t> out = qtest::readFile(outPath);
    output.assign(out.begin(), out.end());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output;
    std::map<std::string, std::string> report;
    std::ifstream in(reportPath);
    std::string key, value;
    while (in >> key && std::getline(in, value)) report[key] = value.substr(1);
    return report;
}

int countLines(const std::string &text, const std::string &prefix) {
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) n += line.rfind(prefix, 0) == 0;
    return n;
}

}  // namespace

TEST(ColourStartup, StartStateAtDepth24And16) {
    for (int depth : {24, 16}) {
        qtest::XvfbServer server({"-screen", "0", "1024x768x" + std::to_string(depth)});
        ASSERT_TRUE(server.ok());
        std::string output;
        auto report = startQuillo(server.display(), output);
        EXPECT_EQ(report["depth"], std::to_string(depth));
        EXPECT_EQ(report["levels"], "25") << depth;
        EXPECT_EQ(report["background"], "2552552550");
        EXPECT_EQ(report["palette"], "111 50 10 5");
        EXPECT_EQ(report["gcs"], std::to_string(kViewGCs)) << depth;
        EXPECT_EQ(report["midgrey"], "1");
        EXPECT_EQ(report["screencube"], "29 2500");  // the run tree's screen profile, black at L* 25
        EXPECT_EQ(report["irregularity"], std::to_string(kIrregularityValues - 1));
        EXPECT_EQ(report["yarn50"], "5");
        // The colour start state reads no widget slot of its own.
        EXPECT_LE(countLines(output, "uninitialised widget "), kUninitialisedBefore) << output;
    }
}
