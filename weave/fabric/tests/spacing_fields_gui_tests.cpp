// The warp denting field (slot 83) and the weft regulator field (slot 84) in
// the running program under Xvfb: what a weave file, a denting file or a
// fabric file gives them is what the fields show and what the spacing code
// reads; a weave file without a regulator empties the regulator field, a
// file that reads neither as a weave nor as an image gives it back; and the
// texts the user types there are what a fabric or weave save writes and a
// load brings back.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>

#include "in_process_quillo.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "motifc/xhelpers.h"
#include "shell/slots.h"
#include "simulation/render/thread_positions.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;
using weavegen::line;
using namespace std::chrono_literals;

std::string reportPath, savedFabric, savedWeave;

std::string weaveSection(const std::string &texts = "") {
    weavegen::Rows rows;
    for (int p = 0; p < 4; ++p) {
        rows.push_back(std::string(8, '0'));
        for (int e = 0; e < 8; ++e)
            if ((e + p) % 2) rows[size_t(p)][size_t(e)] = '1';
    }
    return line("BINDING") + line("DIM=", "8 4") + texts + line("BATMAP=") + weavegen::weaveBytes(rows, 8) +
           line("END");
}

std::string fabricFile(const std::string &properties) {
    return "# Fabric\nfree\n#\n300 250\n#\n" + properties + "# osnova\n0\n#\n-1\n4A 4B\n# Colors\n2\n230 40 0\n"
           "0 60 255\n#\n1\n2a 2b\n" + weaveSection();
}

// One load: the file, its load type, what the two fields hold before it and
// what they and the spacing texts then hold ("warp|weft").
struct Load {
    const char *name;
    std::string path, content;
    int type;
    const char *before[2];
    const char *expected;
};
std::vector<Load> loads;

std::string fieldText(int n) {
    Widget w = slot(n);
    if (!w || !XmIsTextField(w)) return "none";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// The two fields, then what the spacing code reads.
std::string shown() {
    return fieldText(83) + "|" + fieldText(84) + "|" + getSpacingText(0) + "|" + getSpacingText(1);
}

void typeInto(const char *warp, const char *weft) {
    setTextFieldText(slot(83), warp);
    setTextFieldText(slot(84), weft);
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    for (const Load &l : loads) {
        typeInto(l.before[0], l.before[1]);
        loadFileByType(l.path.c_str(), l.type);
        pump(300ms);
        out << l.name << " " << shown() << "\n";
    }
    // The user's own texts go into a fabric file and a weave file and come
    // back with each.
    typeInto("7 1", "1 2");
    out << "saved " << writeFileByType(savedFabric, kLoadFabric) << writeFileByType(savedWeave, kLoadWeave) << "\n";
    typeInto("5", "2 1");
    loadFileByType(savedFabric.c_str(), kLoadFabric);
    pump(300ms);
    out << "fabric-again " << shown() << "\n";
    typeInto("5", "2 1");
    loadFileByType(savedWeave.c_str(), kLoadWeave);
    pump(300ms);
    out << "weave-again " << shown() << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(SpacingFieldsGui, FilesFillTheFieldsAndSavesWriteWhatTheyShow) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string texts = line("DENTING=", "3 2") + line("REGULATOR=", "3");
    loads = {
        {"weave", home.file("texts.wv"), weaveSection(texts), kLoadWeave, {"5", "2 1"}, "3 2|3|3 2|3"},
        // The regulator field empties; the denting stays.
        {"weave-without-texts", home.file("plain.wv"), weaveSection(), kLoadWeave, {"5", "2 1"}, "5||5|"},
        // Neither a weave nor an image: the regulator comes back.
        {"not-a-weave", home.file("note.wv"), "a note\n", kLoadWeave, {"5", "2 1"}, "5|2 1|5|2 1"},
        {"denting", home.file("reed.den"), line("DENTING=", "4 1") + line("END"), kLoadDenting, {"5", "2 1"},
         "4 1|2 1|4 1|2 1"},
        {"fabric", home.file("texts.qlf"), fabricFile(line("DENTING=", "6") + line("REGULATOR=", "1 2")),
         kLoadFabric, {"5", "2 1"}, "6|1 2|6|1 2"},
        // A fabric without the two: the denting "2", no regulator.
        {"fabric-without-texts", home.file("plain.qlf"), fabricFile(""), kLoadFabric, {"5", "2 1"}, "2||2|"},
    };
    for (const Load &l : loads) ASSERT_TRUE(qtest::writeFile(l.path, l.content));
    savedFabric = home.file("saved.qlf");
    savedWeave = home.file("saved.wv");
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", walk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    for (const Load &l : loads) EXPECT_EQ(r[l.name], l.expected) << l.name;
    EXPECT_EQ(r["saved"], "11");
    const std::string fabric = qtest::readText(savedFabric), weave = qtest::readText(savedWeave);
    // The properties and the weave section of the fabric, and the weave file.
    for (const std::string *text : {&fabric, &weave}) {
        EXPECT_NE(text->find("#DENTING=7 1\n"), std::string::npos) << *text;
        EXPECT_NE(text->find("#REGULATOR=1 2\n"), std::string::npos) << *text;
    }
    EXPECT_NE(fabric.find("#DENTING=7 1\n", fabric.find("#BINDING")), std::string::npos);
    EXPECT_EQ(r["fabric-again"], "7 1|1 2|7 1|1 2");
    EXPECT_EQ(r["weave-again"], "7 1|1 2|7 1|1 2");
}
