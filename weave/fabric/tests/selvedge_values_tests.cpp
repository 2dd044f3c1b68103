// The selvedge values of a fabric (the selvedge shaft switches and the
// selvedge elongation): a fabric file's properties and a weave file's
// trailer read them into the one place the weave editor's toggles and spin
// entry 164 show, and the writers save them from there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "fabric/current_file.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/weave_file.h"
#include "fabric_common/text_tags.h"
#include "jacquard/loom_layout.h"
#include "qtest.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"
#include "weave_writer.h"

using weavegen::line;

namespace {

int selvedgeShows = 0;

weavegen::Rows plainRows() {
    weavegen::Rows rows;
    for (int p = 0; p < 4; ++p) {
        rows.push_back(std::string(8, '0'));
        for (int e = 0; e < 8; ++e)
            if ((e + p) % 2) rows[size_t(p)][size_t(e)] = '1';
    }
    return rows;
}

std::string weaveSection() {
    return line("BINDING") + line("DIM=", "8 4") + line("BATMAP=") + weavegen::weaveBytes(plainRows(), 8) +
           line("END");
}

std::string fabric(const std::string &properties) {
    return "# Fabric\nfree\n#\n300 250\n#\n" + properties + line("BACKCOLOR=", "10 20 30") +
           "# osnova\n0\n#\n-1\n4A 4B\n# Colors\n2\n230 40 0\n0 60 255\n#\n1\n2a 2b\n" + weaveSection();
}

std::string selvedgeLines(int pos, int fromGround, int groundPos, int elongation) {
    return line("SELVEDGE_SHAFT_POS=", std::to_string(pos)) +
           line("SELVEDGE_SHAFT_FROM_GROUND=", std::to_string(fromGround)) +
           line("GROUND_SELVEDGE_SHAFT_POS=", std::to_string(groundPos)) +
           line("ELONAGATE_SELVEDGE=", std::to_string(elongation));
}

// Writes with `write` into a memory stream and returns the text.
template <typename F>
std::string written(F write) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    EXPECT_NE(out, nullptr);
    EXPECT_TRUE(write(out));
    std::fclose(out);
    std::string text(buf, size);
    std::free(buf);
    return text;
}

class SelvedgeValues : public testing::Test {
protected:
    void SetUp() override {
        setSetupDefaults("/data/", 1);
        setSetupInt(SK_SAVE_SELVEDGE_IN_FABRIC, 1);
        setSetupInt(SK_SAVE_SELVEDGE_IN_WEAVE, 1);
        takeSelvedgeSettings();
        if (!sharedLineBuffer) initTextTagLengths();
        if (!ThreadColorTable) makeThreadColourTables();
        initWeaveDraftState();
        // The start values: the elongation's spin entry starts at 1.
        loomLayout.elongateSelvedge = 1;
        fabricProperties.selvedgeShaftPos = 1;
        fabricProperties.selvedgeShaftFromGround = 0;
        fabricProperties.groundSelvedgeShaftPos = 0;
        selvedgeShows = 0;
        showSelvedgeValues = [] { ++selvedgeShows; };
    }
    void TearDown() override { showSelvedgeValues = nullptr; }
    int open(const std::string &name, const std::string &text) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(qtest::writeFile(path, text));
        return openCurrentFile(path.c_str());
    }
    qtest::TempDir dir;
};

}  // namespace

TEST_F(SelvedgeValues, AFabricFileReadsThemWhereTheyShowAndSavesThemFromThere) {
    ASSERT_EQ(open("s.fab", fabric(selvedgeLines(2, 1, 1, 3))), 1);
    EXPECT_EQ(readFabricFile(), 1);
    closeCurrentFile();
    // The elongation is the value spin entry 164 shows and the card
    // writer uses; the switches are those of the weave editor's toggles.
    EXPECT_EQ(loomLayout.elongateSelvedge, 3);
    EXPECT_EQ(fabricProperties.selvedgeShaftPos, 2);
    EXPECT_EQ(fabricProperties.selvedgeShaftFromGround, 1);
    EXPECT_EQ(fabricProperties.groundSelvedgeShaftPos, 1);
    std::string text = written([](FILE *out) { return writeFabricFile(out); });
    EXPECT_NE(text.find("\n#SELVEDGE_SHAFT_POS=2\n#SELVEDGE_SHAFT_FROM_GROUND=1\n#GROUND_SELVEDGE_SHAFT_POS=1\n"
                        "#ELONAGATE_SELVEDGE=3\n"),
              std::string::npos);
    // What the user sets in the spin entry and the toggles is what is saved.
    loomLayout.elongateSelvedge = 0;
    fabricProperties.selvedgeShaftPos = 0;
    fabricProperties.selvedgeShaftFromGround = 0;
    text = written([](FILE *out) { return writeFabricFile(out); });
    EXPECT_NE(text.find("\n#SELVEDGE_SHAFT_POS=0\n#SELVEDGE_SHAFT_FROM_GROUND=0\n#GROUND_SELVEDGE_SHAFT_POS=1\n"
                        "#ELONAGATE_SELVEDGE=0\n"),
              std::string::npos);
    // And read back, it is what the program holds again.
    ASSERT_EQ(open("t.fab", text), 1);
    loomLayout.elongateSelvedge = 2;
    EXPECT_EQ(readFabricFile(), 1);
    closeCurrentFile();
    EXPECT_EQ(loomLayout.elongateSelvedge, 0);
    EXPECT_EQ(fabricProperties.selvedgeShaftPos, 0);
}

TEST_F(SelvedgeValues, AWeaveFileTrailerReadsThemShowsThemAndSavesThemFromThere) {
    ASSERT_EQ(open("s.wv", weaveSection() + selvedgeLines(0, 1, 1, 2)), 1);
    EXPECT_EQ(readWeaveSection(1), 1);
    closeCurrentFile();
    EXPECT_EQ(loomLayout.elongateSelvedge, 2);
    EXPECT_EQ(fabricProperties.selvedgeShaftPos, 0);
    EXPECT_EQ(fabricProperties.selvedgeShaftFromGround, 1);
    EXPECT_EQ(fabricProperties.groundSelvedgeShaftPos, 1);
    // The toggles and the spin entry are shown once the trailer is read.
    EXPECT_EQ(selvedgeShows, 1);
    loomLayout.elongateSelvedge = 3;
    const std::string text = written([](FILE *out) { return writeWeaveSection(out, true); });
    EXPECT_NE(text.find("\n#SELVEDGE_SHAFT_POS=0\n#SELVEDGE_SHAFT_FROM_GROUND=1\n#GROUND_SELVEDGE_SHAFT_POS=1\n"
                        "#ELONAGATE_SELVEDGE=3\n"),
              std::string::npos)
        << text.substr(text.find("#END"));
}
