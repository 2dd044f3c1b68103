// A loom control file opened as a lifting plan in the running program under
// Xvfb (a fresh home with no setup file, the file in a folder "Mušter dossier
// é"): the variable weft density it switches on or off shows in its toggle,
// and the variable-level controls are shown again (the second weft density
// toggle is sensitive only with it).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "in_process_quillo.h"
#include "qtest.h"
#include "qxvfb.h"

#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "shell/settings.h"
#include "shell/slots.h"
#include "weave_writer.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;
using namespace std::chrono_literals;

const char *const kFolder = "Mušter dossier é";
std::string reportPath, copPath, onePath, dopPath, fabricPath, savedPath;

// Record bytes of one pick: column 8b + 1 is the lowest bit of byte b.
std::string recordBytes(int bytes, const std::vector<int> &columns) {
    std::string row(size_t(bytes), '\0');
    for (int c : columns) row[size_t((c - 1) / 8)] |= char(1 << ((c - 1) % 8));
    return row;
}
std::string word(int v) { return {char(v & 0xff), char((v >> 8) & 0xff)}; }
// A Somet program: a big-endian checksum of the bytes after it, 0x11, a free
// byte and the data length, then the records.
std::string somet(const std::string &records) {
    std::string s = std::string("\x11\x00", 2) + char(records.size()) + records;
    unsigned sum = 0;
    for (unsigned char c : s) sum += c;
    return std::string{char((sum >> 8) & 0xff), char(sum & 0xff)} + s;
}
// .COP: 'D' sets the density word, a pick record carries row bytes 0 and 1.
std::string copPick(const std::vector<int> &columns) { return "\x01" + recordBytes(2, columns); }
std::string copDensity(int w) { return "D" + word(w); }

// .DOP: a 5-byte pick; 'P' records set the density (bytes 5-6), loom speed
// (8-9) and warp tension (10-11).
std::string dopPick(const std::vector<int> &columns) { return recordBytes(5, columns); }
std::string dopSetting(int which, int w) { return word(w) + char(which) + std::string("P\0", 2); }

// The text of the first value field of a level kind ("none" without it).
std::string levelText(int kind) {
    Widget w = levelValues[kind][0][0];
    if (!w) return "none";
    char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// SMIT: a 23-byte header (terry 0xA6), then records of up to 32 picks whose
// bytes are the row bytes (column 1 in the high bit).
std::string smitLoomGui(const std::vector<std::string> &rows) {
    std::string s = std::string("X\x15\x00", 3) + char(0xa6) + word(int(rows.size())) + std::string(17, '\0');
    const int len = 2 + int(rows.size() * rows[0].size());
    s += 'X';
    s += char(len >> 8);
    s += char(len & 0xff);
    s += word(1);
    for (const std::string &r : rows) s += r;
    return s;
}
std::string smitRowLoomGui(const std::vector<int> &columns, const std::vector<std::pair<int, int>> &rawBytes) {
    std::string row(12, '\0');
    for (int c : columns) row[size_t((c - 1) / 8)] |= char(0x80 >> ((c - 1) % 8));
    for (auto [b, v] : rawBytes) row[size_t(b)] = char(v);
    return row;
}
std::string terryPath;

// The toggles of the terry, pile height, pile tension and ground tension
// switches.
std::string terryToggles() {
    std::string s;
    for (int n : {478, 480, 482, 484}) {
        Widget w = slot(n);
        s += w && XmIsToggleButton(w) ? (XmToggleButtonGetState(w) ? "1" : "0") : "-";
    }
    return s;
}

std::string state() {
    std::string s;
    for (int n : {238, 949}) {
        Widget w = slot(n);
        s += w ? (XmToggleButtonGetState(w) ? " on" : " off") : " none";
        s += w ? (XtIsSensitive(w) ? "/sensitive" : "/insensitive") : "";
    }
    return s.empty() ? s : s.substr(1);
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    out << "start " << state() << "\n";
    loadFileByType(copPath.c_str(), kLoadForeignWeave);
    pump(500ms);
    out << "loaded " << state() << "\n";
    loadFileByType(onePath.c_str(), kLoadForeignWeave);
    pump(500ms);
    out << "one " << state() << "\n";
    // A Somet program with two warp tensions: the tension fields show them.
    loadFileByType(dopPath.c_str(), kLoadForeignWeave);
    pump(500ms);
    out << "tension " << levelText(kLevelWarpTension) << "\n";
    // A fabric's loom speeds show in their fields; what the user then types
    // there is what the fabric saves.
    loadFileByType(fabricPath.c_str(), kLoadFabric);
    pump(500ms);
    out << "speed " << levelText(kLevelLoomSpeed) << " " << levelText(kLevelWarpTension) << "\n";
    if (Widget w = levelValues[kLevelLoomSpeed][0][0]) {
        if (XmIsTextField(w))
            XmTextFieldSetString(w, const_cast<char *>("275"));
        else
            XmTextSetString(w, const_cast<char *>("275"));
    }
    readLoomSpeedValues();
    out << "saved " << writeFileByType(savedPath, kLoadFabric) << "\n";
    // A SMIT terry file switches terry, pile height and both tensions on:
    // their toggles show it.
    out << "terry-before " << terryToggles() << "\n";
    loadFileByType(terryPath.c_str(), kLoadForeignWeave);
    pump(500ms);
    out << "terry " << terryToggles() << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(LoomControlGui, VariableWeftDensityOfALoomFileShowsInItsControls) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    copPath = folder + "/levels.cop";
    // Two picks of two weft densities (35 and 2.5 per cm).
    ASSERT_TRUE(qtest::writeFile(copPath, somet(copDensity(0x8000 + 350) + copPick({1, 10}) +
                                                copDensity(0x8000 + 7250) + copPick({2}))));
    // Two picks of one weft density: the switch goes off again.
    onePath = folder + "/one.cop";
    ASSERT_TRUE(qtest::writeFile(onePath, somet(copDensity(0x8000 + 250) + copPick({1}) + copPick({2}))));
    // A Somet .DOP of 112 columns: warp tensions 2580 and 5150.
    dopPath = folder + "/tension.dop";
    ASSERT_TRUE(qtest::writeFile(dopPath, somet(dopSetting(0, 5000) + dopSetting(1, 300) + dopSetting(4, 0x0102) +
                                                dopPick({1}) + dopSetting(0, 6250) + dopSetting(1, 400) +
                                                dopSetting(4, 0x0203) + dopPick({2}) + dopPick({3}))));
    weavegen::Rows rows = {"10", "01"};
    fabricPath = folder + "/speeds.qlf";
    savedPath = folder + "/saved.qlf";
    ASSERT_TRUE(qtest::writeFile(
        fabricPath, "# Fabric\nfree\n#\n300 250\n#\n" + weavegen::line("VAR_WARP_TENSION_VALUES=", "40 50 0 0 0 0 0 0 0") +
                        weavegen::line("VAR_LOOM_SPEED_VALUES=", "250 300 100 100 100 100 100 100 100") +
                        "# osnova\n0\n#\n-1\n1A 1B\n# Colors\n2\n230 40 0\n0 60 255\n#\n1\n1a 1b\n" +
                        weavegen::line("BINDING") + weavegen::line("DIM=", "2 2") + weavegen::line("BATMAP=") +
                        weavegen::weaveBytes(rows, 2) + weavegen::line("END")));
    terryPath = folder + "/terry.arm";
    std::vector<std::string> terryRows;
    for (int p = 0; p < 4; ++p)
        terryRows.push_back(smitRowLoomGui({1 + p, p % 2 ? 45 : 47},
                                           {{6, p % 2 ? 0xf4 : 0x20}, {7, 1}, {8, p % 2 ? 0 : 25}, {9, 200 + p % 2}}));
    ASSERT_TRUE(qtest::writeFile(terryPath, smitLoomGui(terryRows)));
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", walk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    // The report's weft density toggle is sensitive only while the variable
    // weft density is on: not at the start.
    EXPECT_EQ(r["start"], "off/sensitive off/insensitive");
    EXPECT_EQ(r["loaded"], "on/sensitive off/sensitive");
    EXPECT_EQ(r["one"], "off/sensitive off/insensitive");
    EXPECT_EQ(r["tension"], "2580");
    EXPECT_EQ(r["speed"], "250 40");
    EXPECT_EQ(r["saved"], "1");
    EXPECT_NE(qtest::readText(savedPath).find("\n#VAR_LOOM_SPEED_VALUES=275 300 100 100 100 100 100 100 100\n"),
              std::string::npos);
    EXPECT_EQ(r["terry-before"], "0000");
    EXPECT_EQ(r["terry"], "1111");
}
