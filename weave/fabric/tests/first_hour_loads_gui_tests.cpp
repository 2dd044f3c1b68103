// What a new user still met in the first hour, walked in the running program
// under Xvfb with a fresh home (no setup file) and files in a folder
// "Mušter dossier é":
// - the yarns of a WIF draft opened as a fabric, saved as a fabric file and
//   opened again are the same yarns, every field of them;
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "in_process_quillo.h"
#include "qtest.h"
#include "qxvfb.h"

#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "weave_editor/weave_state.h"

namespace {

using inproc::pump;
using inproc::pumpUntil;
using namespace std::chrono_literals;

const char *const kFolder = "Mušter dossier é";
std::string reportPath, folder;
std::vector<std::string> wifPaths;

// ---- WIF yarns through a fabric file ----------------------------------------

// Every field of a yarn that a fabric file holds, and its twist direction.
std::string yarnFields(int n) {
    const YarnRecord &y = yarnTable[n];
    std::string t = yarnDefinitionText(y, "A", nullptr, 0);
    t += "twist direction " + std::to_string(int(y.twistDirection));
    for (char &c : t)
        if (c == '\n') c = '|';
    return t;
}

// The colours the fabric's warp and weft patterns use.
std::vector<int> usedColours() {
    bool used[50] = {};
    for (int side = 0; side < 2; ++side) {
        const PatternRecord &p = patternRecords[side];
        for (int i = 0; i < p.threadCount && size_t(i) < p.sequence.size(); ++i)
            if (p.sequence[size_t(i)] < 50) used[p.sequence[size_t(i)]] = true;
    }
    std::vector<int> colours;
    for (int c = 0; c < 50; ++c)
        if (used[c]) colours.push_back(c);
    return colours;
}

void wifYarnsWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    for (size_t k = 0; k < wifPaths.size(); ++k) {
        const std::string &wif = wifPaths[k];
        const std::string fabric = wif.substr(0, wif.size() - 4) + ".qlf";
        loadFileByType(wif.c_str(), kLoadFabric);
        pump(500ms);
        const std::vector<int> colours = usedColours();
        std::map<int, std::string> before;
        for (int c : colours) before[c] = yarnFields(c);
        const int written = writeFileByType(fabric, kLoadFabric);
        loadFileByType(fabric.c_str(), kLoadFabric);
        // The colour editor shows the current colour's yarn again.
        pump(800ms);
        std::string changed;
        for (int c : colours)
            if (yarnFields(c) != before[c]) changed += " " + std::to_string(c) + ": " + before[c] + " -> " + yarnFields(c);
        const std::string id = std::to_string(k);
        out << "wif" << id << " " << colours.size() << " " << written << "\n";
        out << "changed" << id << " " << (changed.empty() ? "none" : changed) << "\n";
        if (!colours.empty()) {
            const YarnRecord &y = yarnTable[colours.front()];
            out << "first" << id << " " << int(y.stretch) << " " << y.metallicZoom << " " << int(y.fibreCount) << " "
                << int(y.fibrePercent[0]) << " " << char(y.twistDirection) << " " << int(y.countUnit) << "\n";
        }
    }
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(FirstHourLoads, WifYarnsKeepEveryFieldThroughAFabricSaveAndReopen) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    wifPaths.clear();
    for (const char *name : {"many color liftplan and zeros.wif", "two color multiple treadles.wif"}) {
        const std::string text = qtest::readText(qtest::testdataDir() + "/wif/desired_basic_wif/" + name);
        ASSERT_FALSE(text.empty()) << name;
        wifPaths.push_back(folder + "/" + name);
        ASSERT_TRUE(qtest::writeFile(wifPaths.back(), text));
    }
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", wifYarnsWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    for (int k = 0; k < 2; ++k) {
        const std::string id = std::to_string(k);
        // Both sides have yarns of their own, and the save wrote.
        EXPECT_NE(r["wif" + id].substr(0, 2), "0 ") << r["wif" + id];
        EXPECT_EQ(r["wif" + id].substr(r["wif" + id].size() - 2), " 1") << r["wif" + id];
        EXPECT_EQ(r["changed" + id], "none");
        // What the draft does not give is what a yarn made in the program
        // has: stretch and metallic zoom 100 %, one fibre, S twist; the
        // count stays in the unit it was shown in.
        EXPECT_EQ(r["first" + id], "100 100 1 1 S 0");
    }
}
