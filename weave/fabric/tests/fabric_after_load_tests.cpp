// What follows a fabric read: the fil-coupe type taken from the floats the
// weave has to cut, the window side told, and the output paths that
// follow the fabric with one folder for everything.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/current_file.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_writer.h"
#include "fabric/fabric_state.h"
#include "fabric_common/text_tags.h"
#include "jacquard/design_commands.h"
#include "qtest.h"
#include "shell/setupkeys.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_state.h"
#include "weave_writer.h"

using weavegen::line;

namespace {

int controlsShown = 0, typeChosen = 0, divisionMenusShown = 0, colourwaysShown = 0;

// A fabric of 64 ends and 4 picks with the given properties; `floats`: its
// first pick lies over every end (a weft float of 64).
std::string fabric(const std::string &properties, bool floats) {
    weavegen::Rows rows;
    for (int p = 0; p < 4; ++p) rows.push_back(std::string(64, '0'));
    for (int p = 0; p < 4; ++p)
        for (int e = 0; e < 64; ++e)
            if ((e + p) % 2 && !(floats && p == 0)) rows[size_t(p)][size_t(e)] = '1';
    return "# Fabric\nfree\n#\n300 250\n#\n" + properties + line("BACKCOLOR=", "10 20 30") +
           "# osnova\n0\n#\n-1\n4A 4B\n# Colors\n2\n230 40 0\n0 60 255\n#\n1\n2a 2b\n" + line("BINDING") +
           line("DIM=", "64 4") + line("BATMAP=") + weavegen::weaveBytes(rows, 64) + line("END");
}

class FabricAfterLoad : public testing::Test {
protected:
    void SetUp() override {
        setSetupDefaults("/data/", 1);
        if (!sharedLineBuffer) initTextTagLengths();
        if (!ThreadColorTable) makeThreadColourTables();
        initWeaveDraftState();
        controlsShown = typeChosen = divisionMenusShown = colourwaysShown = 0;
        fabricReadUi.filCoupeControls = [] { ++controlsShown; };
        fabricReadUi.selectFilCoupeType = [](int type) { typeChosen = type; };
        fabricReadUi.colourwayValues = [] { ++colourwaysShown; };
        keptDivisionMenus = designCommandHooks.showDivisionMenus;
        designCommandHooks.showDivisionMenus = [] { ++divisionMenusShown; };
    }
    void TearDown() override {
        fabricReadUi = FabricReadUi{};
        designCommandHooks.showDivisionMenus = keptDivisionMenus;
    }
    int read(const std::string &name, const std::string &text) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(qtest::writeFile(path, text));
        EXPECT_EQ(openCurrentFile(path.c_str()), 1);
        const int r = readFabricFile();
        closeCurrentFile();
        return r;
    }
    qtest::TempDir dir;
    void (*keptDivisionMenus)() = nullptr;
};

}  // namespace

TEST_F(FabricAfterLoad, FilCoupeTypeFollowsTheFloatsToCut) {
    const std::string on = line("COUPE_SIM=", "1") + line("COUPE_LENGTH_SIM=", "8");
    struct Case {
        const char *name;
        std::string properties;
        bool floats;
        int sim, type, chosen;
    } const cases[] = {
        // Weft floats of 64 against a cut length of 8: on, type weft.
        {"weft_floats", on + line("COUPE_TYPE_SIM=", "3"), true, 1, 2, 2},
        // Plain weave: nothing to cut, fil-coupe off, its type as read (its
        // length is still saved).
        {"plain_weave", on + line("COUPE_TYPE_SIM=", "3"), false, 0, 3, 0},
        // Only warp floats are looked for: the weft float does not count.
        {"warp_only", on + line("COUPE_TYPE_SIM=", "1"), true, 0, 1, 0},
        // Off in the file: nothing looked at, the controls left alone.
        {"off", line("COUPE_TYPE_SIM=", "3"), true, 0, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controlsShown = typeChosen = 0;
        ASSERT_EQ(read(std::string(c.name) + ".fab", fabric(c.properties, c.floats)), 1);
        EXPECT_EQ(fabricProperties.coupeSim, c.sim);
        EXPECT_EQ(fabricProperties.coupeLengthKept, c.sim == 0 && std::string(c.name) != "off");
        EXPECT_EQ(fabricProperties.coupeTypeSim, c.type);
        EXPECT_EQ(typeChosen, c.chosen);
        // Once with the other controls, once more after the float check.
        EXPECT_EQ(controlsShown, std::string(c.name) == "off" ? 1 : 2);
    }
}

TEST_F(FabricAfterLoad, WindowsShowWhatWasRead) {
    ASSERT_EQ(read("shown.fab", fabric("", false)), 1);
    EXPECT_EQ(divisionMenusShown, 1);
    EXPECT_EQ(colourwaysShown, 1);
    // A fabric that fails tells nothing.
    divisionMenusShown = colourwaysShown = 0;
    ASSERT_EQ(read("broken.fab", "# Fabric\nfree\nno hash\n"), 0);
    EXPECT_EQ(divisionMenusShown, 0);
    EXPECT_EQ(colourwaysShown, 0);
}

TEST_F(FabricAfterLoad, OneFolderForEverythingFollowsTheFabric) {
    setSetupPath(SK_PATH_IMAGES, "/images/design.png");
    setSetupPath(SK_PATH_WEAVES, "/weaves/w.bnd");
    for (int single : {0, 1}) {
        SCOPED_TRACE(single);
        setSetupInt(SK_SINGLE_PATH, single);
        ASSERT_EQ(read("one.fab", fabric("", false)), 1);
        const std::string path = dir.file("one.fab");
        EXPECT_EQ(setupPath(SK_PATH_FABRIC), path);
        EXPECT_EQ(std::string(setupPath(SK_PATH_WEAVES)), single ? path : "/weaves/w.bnd");
        EXPECT_EQ(std::string(setupPath(SK_PATH_IMAGES)), single ? dir.path() + "/design.png" : "/images/design.png");
    }
    setSetupInt(SK_SINGLE_PATH, 0);
}

// "VAR_DUMMY0=1" numbers the colourways from 0: the flag the title and the
// names read, kept when the fabric is saved and read again.
TEST_F(FabricAfterLoad, ColourwayNumberingFromTheFile) {
    const std::string colourways = line("VAR_DUMMY0=", "1") + line("VARIANTS=", "2") + line("VAR_NAME=", "Blue") +
                                   line("END") + line("VAR_NAME=", "Red") + line("END") + "#\n";
    ASSERT_EQ(read("numbered.fab", fabric("", false) + colourways), 1);
    ASSERT_EQ(fabricColourways.count, 2);
    EXPECT_EQ(fabricColourways.numberingFlag, 1);
    fabricColourways.current = 0;
    EXPECT_EQ(colourwayTitleText(), "/0");
    const std::string saved = dir.file("saved.fab");
    FILE *out = std::fopen(saved.c_str(), "w");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(writeFabricFile(out));
    std::fclose(out);
    fabricColourways.numberingFlag = 0;
    ASSERT_EQ(read("again.fab", qtest::readText(saved)), 1);
    EXPECT_EQ(fabricColourways.numberingFlag, 1);
    // Without the line the colourways count from 1.
    ASSERT_EQ(read("plain.fab", fabric("", false) + line("VARIANTS=", "2") + line("VAR_NAME=", "Blue") + line("END") +
                                    line("VAR_NAME=", "Red") + line("END") + "#\n"),
              1);
    EXPECT_EQ(fabricColourways.numberingFlag, 0);
    fabricColourways.current = 0;
    EXPECT_EQ(colourwayTitleText(), "/1");
}

// What one fabric read leaves is not the next one's: a fabric without
// "DENSITY_TECH=" has the technical density off and its shade width back at
// the start value after one with both; a new fabric parks the colour editor.
TEST_F(FabricAfterLoad, ValuesOfTheFabricBeforeDoNotCarryOver) {
    ASSERT_EQ(read("tech.fab", fabric(line("DENSITY_TECH=", "1") + line("B_WIDTH_X=", "500"), false)), 1);
    EXPECT_EQ(fabricProperties.densityTech, 1);
    EXPECT_EQ(patternRecords[0].sectionLength, 500);
    ASSERT_EQ(read("plain.fab", fabric("", false)), 1);
    EXPECT_EQ(fabricProperties.densityTech, 0);
    EXPECT_EQ(patternRecords[0].sectionLength, PatternRecord().sectionLength);
    currentColorKind = kThreadColor;
    currentColorIndex = 3;
    resetFabric(1);
    EXPECT_EQ(currentColorKind, int(kBackgroundColor));
    EXPECT_EQ(currentColorIndex, kBackgroundSlot);
}

// A keyword line out of its place is not read, nor are the keyword lines
// after it; the file still opens with its patterns.
TEST_F(FabricAfterLoad, KeywordLineOutOfPlaceStillOpens) {
    const std::string properties = line("REED_NO=", "12") + line("FNAME=", "Late") + line("LOSS_WARP=", "3");
    ASSERT_EQ(read("late.fab", fabric(properties, false)), 1);
    EXPECT_EQ(fabricProperties.reedNumber, 12);
    EXPECT_EQ(fabricProperties.lossWarp, 8.0f);
    EXPECT_EQ(patternFieldText(0), "4A 4B");
    EXPECT_EQ(patternFieldText(1), "2a 2b");
}

// A change of the generator type selects it in the generator window; the
// same type selects nothing.
TEST_F(FabricAfterLoad, GeneratorTypeReachesTheGeneratorWindow) {
    static std::vector<int> generator;
    generator.clear();
    fabricReadUi.generatorType = [](int type) { generator.push_back(type); };
    fabricProperties.cwwType = 0;
    ASSERT_EQ(read("weft.fab", fabric(line("CWW_TYPE=", "1"), false)), 1);
    EXPECT_EQ(generator, std::vector<int>{1});
    ASSERT_EQ(read("again.fab", fabric(line("CWW_TYPE=", "1"), false)), 1);
    EXPECT_EQ(generator, std::vector<int>{1});
}

// "BFNAME=" and "DRAFTING_CODE=" of the weave section name the weave and
// the drafting in the folders the dialogs and the setup remember.
TEST_F(FabricAfterLoad, WeaveNameAndDraftingCodeSetTheirFolders) {
    setSetupPath(SK_PATH_WEAVES, "/weaves/w.bnd");
    setSetupPath(SK_PATH_DRAFTINGS, "/draftings/d.thr");
    std::string text = fabric("", false);
    const std::string binding = line("BINDING");
    text.insert(text.find(binding) + binding.size(), line("BFNAME=", "twill.bnd"));
    const std::string dim = line("DIM=", "64 4");
    text.insert(text.find(dim) + dim.size(), line("DRAFTING_CODE=", "straight.thr"));
    ASSERT_EQ(read("named.fab", text), 1);
    EXPECT_STREQ(setupPath(SK_PATH_WEAVES), "/weaves/twill.bnd");
    EXPECT_STREQ(setupPath(SK_PATH_DRAFTINGS), "/draftings/straight.thr");
    // An empty name leaves the folders.
    ASSERT_EQ(read("plain.fab", fabric("", false)), 1);
    EXPECT_STREQ(setupPath(SK_PATH_WEAVES), "/weaves/twill.bnd");
}

// A weave section without the header keywords does not keep the previous
// weave's comment, drafting code, layers or float limits.
TEST_F(FabricAfterLoad, WeaveHeaderStartsAnewWithEachWeave) {
    std::string text = fabric("", false);
    const std::string dim = line("DIM=", "64 4");
    text.insert(text.find(dim) + dim.size(),
                line("BCOMMENT=", "first") + line("XTHREAD=", "2") + line("DRAFTING_CODE=", "d.thr"));
    ASSERT_EQ(read("header.fab", text), 1);
    EXPECT_EQ(weaveState.comment, "first");
    EXPECT_EQ(weaveState.warpLayers, 2);
    floatLimits[5] = 7;
    ASSERT_EQ(read("plain.fab", fabric("", false)), 1);
    EXPECT_EQ(weaveState.comment, "");
    EXPECT_EQ(weaveState.draftingCode, "");
    EXPECT_EQ(weaveState.warpLayers, 1);
    EXPECT_EQ(floatLimits[5], 255);
    // Without "BINPDATE=" the header date is empty, not the previous
    // weave's nor the day of the reading.
    std::strcpy(weaveState.day, "07");
    ASSERT_EQ(read("plain.fab", fabric("", false)), 1);
    EXPECT_EQ(std::string(weaveState.day) + std::string(weaveState.month) + std::string(weaveState.year), "");
    // A weave that fails keeps the header it had.
    weaveState.comment = "kept";
    ASSERT_EQ(read("broken.fab", "# Fabric\nfree\n#\n300 250\n#\n" + line("BACKCOLOR=", "10 20 30") +
                                     "# osnova\n0\n#\n-1\n4A 4B\n#\n1\n2a 2b\n" + line("BINDING") +
                                     line("DIM=", "x") + line("END")),
              0);
    EXPECT_EQ(weaveState.comment, "kept");
}
