// Steps of the properties section: a line put back, stored relative paths and
// shade maps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fabric/properties_helpers.h"
#include "weave_editor/shell_services.h"

namespace {

TEST(PropertiesHelpers, UnreadLinePutsTheLineBack) {
    char text[] = "#COLORS\n#next\n";
    FILE *f = fmemopen(text, std::strlen(text), "rb");
    ASSERT_NE(f, nullptr);
    char line[64];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_EQ(unreadLine(f, line), 1);
    char again[64];
    ASSERT_NE(std::fgets(again, sizeof again, f), nullptr);
    EXPECT_STREQ(again, "#COLORS\n");
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_EQ(seekBackOverLine(f, line), 1);
    ASSERT_NE(std::fgets(again, sizeof again, f), nullptr);
    EXPECT_STREQ(again, "#next\n");
    std::fclose(f);
    EXPECT_EQ(unreadLine(nullptr, "x"), 0);
}

TEST(PropertiesHelpers, StoredRelativePaths) {
    struct Case {
        const char *stored;
        const char *current;
        const char *expected;  // null: no path
    } cases[] = {
        {"00/over.png", "/d/fabrics/a.fab", "/d/fabrics/over.png"},
        {"01/img/over.png", "/d/fabrics/a.fab", "/d/img/over.png"},
        {"02/x.png", "/d/fabrics/a.fab", "/x.png"},
        {"05/x.png", "/d/a.fab", "/x.png"},
        {"0/x.png", "/d/a.fab", nullptr},
        {"1a/x.png", "/d/a.fab", nullptr},
        {"01x.png", "/d/a.fab", nullptr},
        {"01/", "/d/a.fab", nullptr},
        {"", "/d/a.fab", nullptr},
        {nullptr, "/d/a.fab", nullptr},
    };
    for (const auto &c : cases) {
        const auto path = resolveFabricRelativePath(c.stored, c.current);
        if (c.expected) {
            ASSERT_TRUE(path.has_value()) << c.stored;
            EXPECT_EQ(*path, c.expected) << c.stored;
        } else {
            EXPECT_FALSE(path.has_value()) << (c.stored ? c.stored : "null");
        }
    }
}

TEST(PropertiesHelpers, ShadeMaps) {
    std::vector<uint8_t> map;
    auto at = [&](int base, int k) { return int(map[size_t(base) * kShadeMapStride + k]); };
    // Warp: groups of three letters, a short last group ignored.
    readShadeMap("ABCDEFGH", 0, 3, &map);
    EXPECT_EQ(at(0, 1), 1);
    EXPECT_EQ(at(0, 2), 2);
    EXPECT_EQ(at(3, 1), 4);
    EXPECT_EQ(at(3, 2), 5);
    EXPECT_EQ(at(6, 1), kNoShade);
    // Weft: colours 25..49.
    readShadeMap("AB", 1, 2, &map);
    EXPECT_EQ(at(25, 1), 26);
    // The second weft form: every shade letter 20 higher.
    readShadeMap("AVCW", 1, 2, &map);
    EXPECT_EQ(at(25, 1), 26);
    EXPECT_EQ(at(27, 1), 27);
    // One shade letter below "U": read as it stands.
    readShadeMap("AVCB", 1, 2, &map);
    EXPECT_EQ(at(25, 1), 46);
    EXPECT_EQ(at(27, 1), 26);
    // Letters outside "A".."Y" are ignored; nothing outside the map.
    readShadeMap("Z?a!YY", 0, 2, &map);
    EXPECT_EQ(map.size(), size_t(50 * kShadeMapStride));
    EXPECT_EQ(at(24, 1), 24);
    int set = 0;
    for (uint8_t v : map) set += v != kNoShade;
    EXPECT_EQ(set, 1);
    readShadeMap("AB", 0, 1, &map);
    for (uint8_t v : map) EXPECT_EQ(v, kNoShade);
}

}  // namespace

#include "fabric/current_file.h"
#include "fabric/fabric_state.h"
#include "fabric/properties_keywords.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"

namespace {

// Reads `text` (keyword lines) with the keyword rows; returns the result flag.
int readKeywords(const std::string &text, int apply, std::string *current = nullptr) {
    initTextTagLengths();
    fabricProperties = FabricProperties();
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
    char *value = nullptr;
    int result = 1;
    if (readTrimmedLine(f, 1, sharedLineBuffer, &value)) readPropertyKeywords(f, sharedLineBuffer, apply, &result);
    if (current) *current = sharedLineBuffer;
    std::fclose(f);
    return result;
}

TEST(PropertyKeywords, EveryRowIsAKeyword) {
    initTextTagLengths();
    for (int n = 0; n < propertyKeywordCount(); ++n) EXPECT_GE(findTextTag(propertyKeyword(n)), 0) << propertyKeyword(n);
}

TEST(PropertyKeywords, ValuesRangesApplyAndOrder) {
    const FabricProperties &f = fabricProperties;
    fabricReaderSettings.saveSelvedgeInFabric = 1;
    currentFile.fileName = "/d/fabrics/a.fab";
    EXPECT_EQ(readKeywords("#FNAME=Caf\xe9\n#NUM_FABRICS=3\n#NOTES=a\x01" "b\n#REED_WIDTH=150\n#REED_NO=12.5\n"
                           "#DENTING_CODE=" + std::string(60, 'd') + "\n#SELVEDGE_SHAFT_POS=2\n#LOSS_WARP=5.5\n"
                           "#WARP_SECTION=3 100 1 2 3\n#WARP_REED_NO=0.5\n#VAR_WEFT_DENSITY_VALUES=1 2.5 3\n"
                           "#COUPE_LENGTH_SIM=4\n#OVERPRINT_FILE=01/img/o.png\n#OVERPRINT_ZOOM=0\n"
                           "#RAISED_Y=5 2 0\n#B_SHADES_Y=2\n#B_SEPARATE_Y=abc\n#B_MAP_Y=AV\n#END\n",
                           1),
              1);
    EXPECT_EQ(f.fabricName, "Caf\xc3\xa9");
    EXPECT_EQ(f.numberOfFabrics, 3);
    EXPECT_EQ(f.notes, "a\nb");
    EXPECT_EQ(f.reedWidth, 150);
    EXPECT_EQ(f.rawWidth, 160);
    EXPECT_EQ(f.reedNumber, 12.5);
    EXPECT_EQ(f.dentingCode.size(), 49u);
    EXPECT_EQ(f.selvedgeShaftPos, 2);
    EXPECT_EQ(f.lossWarp, 5.5f);
    EXPECT_EQ(f.warpSections[3].p, 100);
    EXPECT_EQ(f.warpSections[3].s, 3);
    EXPECT_EQ(f.warpReedNumber, 12.5);
    EXPECT_EQ(f.varWeftDensityValues[1], 2.5f);
    EXPECT_EQ(f.coupeLengthSim, 4);
    EXPECT_EQ(f.coupeSim, 1);
    EXPECT_EQ(f.overprintFile[0], "/d/img/o.png");
    EXPECT_EQ(f.overprintAutoZoom[0], 1);
    EXPECT_EQ(f.overprintZoom[0], 100);
    EXPECT_EQ(f.raisedSize[1], 5);
    EXPECT_EQ(f.raisedDirection[1], 0);
    EXPECT_TRUE(f.shadeSeparator[1].empty());
    ASSERT_FALSE(f.shadeMap[1].empty());
    EXPECT_EQ(f.shadeMap[1][25 * kShadeMapStride + 1], 26);
    // Out of range: the result fails and reading goes on.
    struct Bad {
        const char *text;
    } bad[] = {{"#COUPE_LENGTH_SIM=3\n"}, {"#OVERPRINT_ZOOM=9\n"}, {"#WARP_SECTION=40 1 1 1 1\n"},
               {"#OVERPRINT_FILE=x.png\n"}, {"#LOSS_WARP=x\n"}, {"#RAISED_X=0 0 0\n"}};
    for (const auto &b : bad) EXPECT_EQ(readKeywords(std::string(b.text) + "#FCODE=k\n#END\n", 1), 0) << b.text;
    // A reed number that does not read stays the current line: later rows are
    // not read.
    std::string current;
    EXPECT_EQ(readKeywords("#REED_NO=x\n#LOSS_WARP=3\n#END\n", 1, &current), 0);
    EXPECT_EQ(f.lossWarp, 8.0f);
    // Without the apply flag the descriptive texts and apply rows are consumed only.
    EXPECT_EQ(readKeywords("#FNAME=n\n#REED_NO=10\n#LOSS_WARP=3\n#END\n", 0), 1);
    EXPECT_TRUE(f.fabricName.empty());
    EXPECT_EQ(f.reedNumber, 10);
    EXPECT_EQ(f.lossWarp, 8.0f);
    // A row out of its place is not matched: reading stops at it.
    EXPECT_EQ(readKeywords("#LOSS_WARP=3\n#FNAME=late\n#END\n", 1, &current), 1);
    EXPECT_TRUE(f.fabricName.empty());
    EXPECT_EQ(current.rfind("#FNAME=late", 0), 0u);
    fabricReaderSettings.saveSelvedgeInFabric = 0;
    currentFile.fileName.clear();
    fabricProperties = FabricProperties();
}

// Every section row is a line of its own: the rows written (all 40 of them
// here) are all read back, and the rows after them are still matched.
TEST(PropertyKeywords, AllWarpSectionRowsReadBack) {
    FabricProperties &f = fabricProperties;
    f = FabricProperties();
    f.numberOfWarpSections = 40;
    for (int i = 0; i < kWarpSections; ++i) f.warpSections[i] = {100 + i, uint8_t(i % 2), uint8_t(1 + i % 3), uint8_t(i / 2)};
    f.warpReedNumber = 12.5;
    f.warpNotes = "beam";
    std::string text;
    FILE *out = std::tmpfile();
    ASSERT_TRUE(out);
    ASSERT_TRUE(writePropertyKeywords(out));
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
    std::fclose(out);
    EXPECT_NE(text.find("#WARP_SECTION=39 139 1 1 19\n"), std::string::npos);
    const FabricProperties written = f;
    f = FabricProperties();
    std::string current;
    EXPECT_EQ(readKeywords(text + "#END\n", 1, &current), 1);
    EXPECT_EQ(current.rfind("#END", 0), 0u) << current;
    for (int i = 0; i < kWarpSections; ++i) {
        EXPECT_EQ(f.warpSections[i].p, written.warpSections[i].p) << i;
        EXPECT_EQ(f.warpSections[i].r, written.warpSections[i].r) << i;
        EXPECT_EQ(f.warpSections[i].s, written.warpSections[i].s) << i;
    }
    EXPECT_EQ(f.warpReedNumber, 12.5);
    EXPECT_EQ(f.warpNotes, "beam");
    // A bad index among the rows fails the result; the rows around it are read.
    // The bad index rings the program's bell once.
    f = FabricProperties();
    const int beeps = beepCount;
    EXPECT_EQ(readKeywords("#WARP_SECTION=0 50 0 1 0\n#WARP_SECTION=40 1 1 1 1\n#WARP_SECTION=2 70 0 2 0\n"
                           "#WARP_NOTES=n\n#END\n", 1),
              0);
    EXPECT_EQ(beepCount, beeps + 1);
    EXPECT_EQ(f.warpSections[0].p, 50);
    EXPECT_EQ(f.warpSections[2].p, 70);
    EXPECT_EQ(f.warpNotes, "n");
    f = FabricProperties();
}

}  // namespace

#include "colour/colour_match.h"
#include "fabric/weft_blanket.h"

namespace {

int readBlanket(const std::string &text, std::string *current = nullptr, bool *exact = nullptr) {
    initTextTagLengths();
    resetWeftBlanket();
    weftBlanket.yarns = 1;
    weftBlanket.titles = 0;
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
    char *value = nullptr;
    int result = 1;
    bool exactForm = false;
    if (readTrimmedLine(f, 1, sharedLineBuffer, &value))
        readWeftBlanketBlock(f, sharedLineBuffer, 1, &result, &exactForm);
    if (current) *current = sharedLineBuffer;
    if (exact) *exact = exactForm;
    std::fclose(f);
    return result;
}

TEST(WeftBlanket, BlockEntriesLayoutsAndCopies) {
    currentFile.fileName = "/d/fabrics/blanket.fab";
    std::string current;
    bool exact = false;
    const std::string block = "#WB_FABRICS=3\n#WB_YARNS=2\n#WB_TITLE=1\n#WB_SEPARATION=--\n"
                              "#WB_FABRIC=0\n#WB_VERSIONS=2\n#WB_WEFTS=40\n#WB_MIRROR_X=1\n#WB_CUSTOM_TEXT=Stripe\n"
                              "#WB_WEFT_LAYOUT=abcd\n#WB_PATTERN=0 1\n4A 4B\n#WB_DENTING=2 (3 4)\n#WB_REGULATOR=x\n"
                              "#WB_FILENAME=101/w/one.fab\n"
                              "#WB_FABRIC=1\n#WEAVE_NO=0\n#WB_VERSIONS=9\n#WB_FILENAME=000/two.fab\n"
                              "#WB_FABRIC=2\n#WB_VERSIONS=1\n#WB_WEFT_LAYOUT=" + std::string(30, 'c') +
                              "\n#WB_DENSITY=12.5 x\n#BACKCOLOR=1\n";
    EXPECT_EQ(readBlanket(block, &current, &exact), 1);
    const WeftBlanket &b = weftBlanket;
    EXPECT_EQ(b.fabrics, 3);
    EXPECT_EQ(b.separation, "--");
    const FabricSnapshot &e0 = b.entries[0];
    EXPECT_EQ(e0.versions, 2);
    EXPECT_EQ(e0.wefts, 40);
    EXPECT_EQ(e0.mirrorX, 1);
    EXPECT_EQ(e0.customText, "Stripe");
    EXPECT_TRUE(exact);
    EXPECT_EQ(e0.weftLayout[0][0], 0);
    EXPECT_EQ(e0.weftLayout[0][1], 1);
    EXPECT_EQ(e0.weftLayout[1][0], 2);
    EXPECT_EQ(e0.weftLayout[1][1], 3);
    EXPECT_EQ(e0.patterns[0].type, 1);
    EXPECT_EQ(e0.patterns[0].text, "4A 4B");
    EXPECT_TRUE(e0.dentingNumeric);
    EXPECT_FALSE(e0.regulatorNumeric);
    EXPECT_EQ(e0.fileFlag, 1);
    EXPECT_EQ(e0.path, "/d/w/one.fab");
    // Entry 1 copies entry 0 and skips its lines up to the file name.
    EXPECT_EQ(b.entries[1].versions, 2);
    EXPECT_EQ(b.entries[1].customText, "Stripe");
    EXPECT_EQ(b.entries[1].path, "/d/fabrics/two.fab");
    // A row longer than 25 letters keeps 25 colours.
    EXPECT_EQ(b.entries[2].weftLayout[0][24], 2);
    // A density that does not read keeps its value; the one before it reads.
    EXPECT_FLOAT_EQ(b.entries[2].warpDensity, 12.5f);
    EXPECT_FLOAT_EQ(b.entries[2].weftDensity, 0.0f);
    EXPECT_EQ(current.rfind("#BACKCOLOR=", 0), 0u);
    // Refusals: an entry outside the blanket, a copy of a later entry, a
    // value out of range.
    for (const char *bad : {"#WB_FABRICS=1\n#WB_FABRIC=1\n#END\n", "#WB_FABRICS=2\n#WB_FABRIC=0\n#WEAVE_NO=1\n#END\n",
                            "#WB_FABRICS=81\n#END\n", "#WB_FABRICS=1\n#WB_FABRIC=0\n#WB_VERSIONS=33\n#END\n"})
        EXPECT_EQ(readBlanket(bad), 0) << bad;
    resetWeftBlanket();
    currentFile.fileName.clear();
}

// A profile cube whose L*a*b* is a linear function of the grid's RGB.
std::vector<short> linearCube(int n) {
    std::vector<short> cube(size_t(3) * size_t(n * n * n));
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                const int R = profileGridValue(r, n), G = profileGridValue(g, n), B = profileGridValue(b, n);
                short *p = &cube[size_t(3) * size_t((r * n + g) * n + b)];
                p[0] = short(500 + R * 30 + G * 9);
                p[1] = short(R * 20 - G * 20);
                p[2] = short(G * 10 - B * 20);
            }
    return cube;
}

TEST(WeftBlanket, SpacingCountsRegulatorMaskAndMatchedColours) {
    std::vector<short> cube = linearCube(5);
    printProfileCube = screenProfileCube = cube.data();
    printProfileSize = screenProfileSize = 5;
    currentFile.fileName = "/d/blanket.fab";
    // Denting and regulator texts of digits are decoded; a text with a
    // letter leaves the defaults. The regulator "2 1 3" lists threads 0, 2
    // and 3 of a repeat of 6: the mask marks the others (and the spare bits).
    struct Case {
        const char *denting, *regulator;
        int dentingCount, regulatorCount, regulatorLength;
        std::vector<uint8_t> mask;
    } const cases[] = {
        {"2 2 3", "2 1 3", 3, 3, 6, {0x4f}},
        {"4(2) 1", "10(1)", 5, 10, 10, {0x00, 0x3f}},
        {"2a", "x", 1, 1, 1, {}},
        {"", "", 1, 1, 1, {}},
    };
    for (const Case &c : cases) {
        const std::string block = std::string("#WB_FABRICS=1\n#WB_FABRIC=0\n#WB_VERSIONS=1\n#WB_PATTERN=0 0\n2A 2B\n"
                                              "#WB_PATTERN=1 0\n3a\n#WB_DENTING=") +
                                  c.denting + "\n#WB_REGULATOR=" + c.regulator +
                                  "\n#WB_DENSITY=30 25\n50 20 -10\x01" "C1\x01" "Rust\n40 -20 30\x01\x01Moss\n"
                                  "60 0 0\x01\x01Grey\n#WB_FILENAME=000/own.fab\n#END\n";
        ASSERT_EQ(readBlanket(block), 1) << c.denting;
        const FabricSnapshot &e = weftBlanket.entries[0];
        EXPECT_EQ(e.dentingCount, c.dentingCount) << c.denting;
        EXPECT_EQ(e.regulatorCount, c.regulatorCount) << c.regulator;
        EXPECT_EQ(e.regulatorLength, c.regulatorLength) << c.regulator;
        EXPECT_EQ(e.regulatorMaskBytes, int(c.mask.size())) << c.regulator;
        EXPECT_EQ(e.regulatorMask, c.mask) << c.regulator;
        // The colours came as L*a*b* only: both devices matched.
        ASSERT_EQ(e.warpColourCount, 2);
        ASSERT_EQ(e.weftColourCount, 1);
        for (int k : {0, 1, 25}) {
            EXPECT_NE(e.colours[k].screenError, kNotMatched) << k;
            EXPECT_NE(e.colours[k].printError, kNotMatched) << k;
        }
        // A copy carries the decoded values.
        FabricSnapshot copy;
        copyFabricSnapshot(&copy, &e);
        EXPECT_EQ(copy.regulatorMask, e.regulatorMask);
        EXPECT_EQ(copy.regulatorLength, e.regulatorLength);
        EXPECT_EQ(copy.dentingCount, e.dentingCount);
    }
    printProfileCube = screenProfileCube = nullptr;
    printProfileSize = screenProfileSize = 0;
    resetWeftBlanket();
    currentFile.fileName.clear();
}

}  // namespace

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/properties_section.h"
#include "fabric/yarn_file.h"

namespace {

int readSection(const std::string &text, int apply) {
    initTextTagLengths();
    static ColorEntry table[kThreadColorSlots] = {};
    ThreadColorTable = table;
    fabricProperties = FabricProperties();
    currentFile.stream = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
    currentFile.fileName = "/d/f.fab";
    const int r = readFabricProperties(apply);
    std::fclose(currentFile.stream);
    currentFile.stream = nullptr;
    return r;
}

TEST(PropertiesSection, KeywordsYarnsPatternsAndColours) {
    const std::string tail = "#Y_DEF=A\n#Y_NAME=Wool\n#Y_END\n0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2A\n";
    const std::string section = "#\n#FNAME=Oxford\n#LOSS_WEFT=6\n#WB_FABRICS=2\n#BACKCOLOR=10 20 30\n" + tail;
    ASSERT_EQ(readSection(section, 1), 1);
    EXPECT_EQ(fabricProperties.fabricName, "Oxford");
    EXPECT_EQ(fabricProperties.lossWeft, 6.0f);
    EXPECT_EQ(weftBlanket.fabrics, 2);
    EXPECT_EQ(ThreadColorTable[kBackgroundSlot].screenR, 10);
    ASSERT_NE(yarnTable[0].name, nullptr);
    EXPECT_STREQ(yarnTable[0].name, "Wool");
    EXPECT_EQ(ThreadColorTable[1].screenB, 255);
    EXPECT_EQ(fabricProperties.patternType[1], 1);
    // A first line without "#" fails even when everything else reads; so do
    // a bad pattern type and a pattern line that is a "#" line.
    EXPECT_EQ(readSection("x\n#FNAME=a\n" + tail, 1), 0);
    EXPECT_EQ(readSection("#\n#Y_DEF=A\n#Y_END\n0\n#\n7\n4A\n", 1), 0);
    EXPECT_EQ(readSection("#\n#Y_DEF=A\n#Y_END\n2\n", 1), 0);
    EXPECT_EQ(readSection("#\n#Y_DEF=A\n#Y_END\n0\n#\n0\n#4A\n", 1), 0);
    for (auto &y : yarnTable) resetYarnRecord(&y);
    resetWeftBlanket();
    fabricProperties = FabricProperties();
}

}  // namespace

#include "fabric/fabric_file.h"

namespace {

// Whatever the readers trigger while a fabric or a TECH file reads, the
// colour editor works on the spare background slot, not on a thread colour;
// a fabric that read puts it on the first warp colour afterwards, a TECH file
// leaves it parked.
TEST(FabricFile, ColourEditorParkedOnTheBackgroundSlot) {
    initTextTagLengths();
    static ColorEntry table[kThreadColorSlots] = {};
    ThreadColorTable = table;
    const std::string weave = std::string("#BINDING\n#DIM=4 4\n#BATMAP=\n") + std::string("\xa0\x50\xa0\x50", 4) + "#END\n";
    const std::string fabric = "# Fabric\nfree\n#\n300 250\n#\n#FNAME=Parked\n#Y_DEF=A\n#Y_END\n#\n0\n#\n-1\n4A 4B\n#\n1\n4a\n" +
                               weave;
    const std::string tech = "# Fabric\nTECH\n#\n300 250\n";
    for (int reader = 0; reader < 2; ++reader) {
        currentColorKind = kThreadColor;
        currentColorIndex = 3;
        const std::string &text = reader == 0 ? fabric : tech;
        currentFile.stream = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
        currentFile.fileName = "/d/parked.fab";
        if (reader == 0)
            EXPECT_EQ(readFabricFile(), 1);
        else
            loadTechFile();
        std::fclose(currentFile.stream);
        currentFile.stream = nullptr;
        if (reader == 0) {
            EXPECT_EQ(currentColorKind, kThreadColor);
            EXPECT_EQ(currentColorIndex, 0);
            EXPECT_EQ(fabricProperties.fabricName, "Parked");
        } else {
            EXPECT_EQ(currentColorKind, kBackgroundColor);
            EXPECT_EQ(currentColorIndex, kBackgroundSlot);
        }
    }
    for (auto &y : yarnTable) resetYarnRecord(&y);
    fabricProperties = FabricProperties();
    currentFile.fileName.clear();
}

}  // namespace
