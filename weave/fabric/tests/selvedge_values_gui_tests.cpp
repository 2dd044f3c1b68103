// The selvedge values in the running program under Xvfb, a fresh home with
// no setup file and files in a folder "Mušter dossier é": a fabric file and
// a weave file with a selvedge trailer show what they hold in spin entry 164
// (the selvedge elongation) and in the weave editor's three selvedge shaft
// toggles (the ground-selvedge toggle, slot 623, sensitive only with the
// selvedge shafts from the ground), and what the user then sets there is
// what a fabric save writes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>

#include "in_process_quillo.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;
using weavegen::line;
using namespace std::chrono_literals;

const char *const kFolder = "Mušter dossier é";
std::string reportPath, fabricPath, weavePath, savedPath;

std::string weaveSection() {
    weavegen::Rows rows;
    for (int p = 0; p < 4; ++p) {
        rows.push_back(std::string(8, '0'));
        for (int e = 0; e < 8; ++e)
            if ((e + p) % 2) rows[size_t(p)][size_t(e)] = '1';
    }
    return line("BINDING") + line("DIM=", "8 4") + line("BATMAP=") + weavegen::weaveBytes(rows, 8) + line("END");
}

std::string selvedgeLines(int pos, int fromGround, int groundPos, int elongation) {
    return line("SELVEDGE_SHAFT_POS=", std::to_string(pos)) +
           line("SELVEDGE_SHAFT_FROM_GROUND=", std::to_string(fromGround)) +
           line("GROUND_SELVEDGE_SHAFT_POS=", std::to_string(groundPos)) +
           line("ELONAGATE_SELVEDGE=", std::to_string(elongation));
}

// Spin entry 164's text and the states of the toggles of slots 93, 94 and
// 623 ("dim" after a toggle that is not sensitive).
std::string shown() {
    const SpinEntry *e = spinEntries ? &spinEntries[164] : nullptr;
    char *t = e && e->text ? XmTextFieldGetString(e->text) : nullptr;
    std::string s = t ? t : "none";
    XtFree(t);
    for (int n : {93, 94, 623}) {
        Widget w = slot(n);
        s += w && XmIsToggleButton(w) ? (XmToggleButtonGetState(w) ? " on" : " off") : " none";
        if (w && !XtIsSensitive(w)) s += "-dim";
    }
    return s;
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    out << "start " << shown() << "\n";
    loadFileByType(fabricPath.c_str(), kLoadFabric);
    pump(500ms);
    out << "fabric " << shown() << "\n";
    // The user takes the elongation one down with the entry's arrow,
    // switches the ground selvedge shafts from the last shaft off and the
    // selvedge shafts from the ground off, then saves.
    if (spinEntries && spinEntries[164].down)
        upDownNumCB(spinEntries[164].down, const_cast<char *>("0"), nullptr);
    if (Widget w = slot(623); w && XmIsToggleButton(w)) XmToggleButtonSetState(w, False, True);
    if (Widget w = slot(94)) XmToggleButtonSetState(w, False, True);
    pump(300ms);
    out << "changed " << shown() << "\n";
    out << "saved " << writeFileByType(savedPath, kLoadFabric) << "\n";
    // A weave file whose trailer is read (selvedges kept in weave files).
    setSetupInt(SK_SAVE_SELVEDGE_IN_WEAVE, 1);
    loadFileByType(weavePath.c_str(), kLoadWeave);
    pump(500ms);
    out << "weave " << shown() << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(SelvedgeValuesGui, WhatAFileHoldsShowsAndWhatShowsIsSaved) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    fabricPath = folder + "/selvedges.qlf";
    weavePath = folder + "/selvedges.wv";
    savedPath = folder + "/saved.qlf";
    ASSERT_TRUE(qtest::writeFile(fabricPath, "# Fabric\nfree\n#\n300 250\n#\n" + selvedgeLines(2, 1, 1, 3) +
                                                 line("BACKCOLOR=", "10 20 30") +
                                                 "# osnova\n0\n#\n-1\n4A 4B\n# Colors\n2\n230 40 0\n0 60 255\n"
                                                 "#\n1\n2a 2b\n" + weaveSection()));
    ASSERT_TRUE(qtest::writeFile(weavePath, weaveSection() + selvedgeLines(0, 1, 1, 2)));
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", walk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    // A new user's start: elongation 1, selvedge shafts first, not from the
    // ground, ground selvedge shafts from the first shaft.
    EXPECT_EQ(r["start"], "1 on off off-dim");
    EXPECT_EQ(r["fabric"], "3 on on on");
    EXPECT_EQ(r["changed"], "2 on off off-dim");
    EXPECT_EQ(r["saved"], "1");
    const std::string saved = qtest::readText(savedPath);
    EXPECT_NE(saved.find("\n#SELVEDGE_SHAFT_POS=2\n#SELVEDGE_SHAFT_FROM_GROUND=0\n#GROUND_SELVEDGE_SHAFT_POS=0\n"
                         "#ELONAGATE_SELVEDGE=2\n"),
              std::string::npos);
    EXPECT_EQ(r["weave"], "2 off on on");
}
