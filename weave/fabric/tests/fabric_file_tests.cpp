// Fabric files, TECH files, price files, stored patterns and loom layouts,
// written by the test's own generator from the file layout and read back
// through qfabric (the program's readers and a dump of what they filled).
#include <gtest/gtest.h>

#include <sstream>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "qtest.h"
#include "qtest_python.h"
#include "weave_writer.h"

using weavegen::line;

namespace {

// The pieces of a fabric file in their order; each piece is the lines as
// they stand in the file.
struct FabricGen {
    std::string header = "# Fabric\n";
    std::string second = "a free line\n";
    std::string third = "#\n";
    std::string densities = "100 120\n";
    std::string techLine;       // TECH variant only
    // The line of a lone "#" that the fabrics written here before had in
    // front of their keywords ("" for the layout that starts the keywords
    // straight after the densities).
    std::string loneHash = "#\n";
    std::string properties;     // keyword rows from "UTF8=" on
    std::string blanket;        // weft blanket block
    std::string price;          // "PRICE" section
    std::string tail = line("BACKCOLOR=", "10 20 30") + line("Y_DEF=", "A") + line("Y_NAME=", "Wool") +
                       line("Y_END") + "# osnova\n" + "0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
    std::string weave = weaveSection();
    std::string selvedges;
    std::string colourwayHeader;
    std::string colourways;
    std::string layout;
    std::string trailing;

    static std::string weaveSection() {
        const weavegen::Rows rows = {"1010", "0101", "1010", "0101"};
        return line("BINDING") + line("DIM=", "4 4") + line("BATMAP=") + weavegen::weaveBytes(rows, 4) + line("END");
    }
    // A weave with weft floats of over 999 ends: the fil-coupe simulation
    // that a fabric switches on stays on after the load.
    static std::string longFloatWeave() {
        const weavegen::Rows rows = {"1" + std::string(1023, '0'), std::string(512, '0') + "1" + std::string(511, '0')};
        return line("BINDING") + line("DIM=", "1024 2") + line("BATMAP=") + weavegen::weaveBytes(rows, 1024) +
               line("END");
    }
    std::string text() const {
        return header + second + third + densities + techLine + loneHash + properties + blanket + price + tail + weave +
               selvedges + colourwayHeader + colourways + layout + trailing;
    }
};

// An indexed 3 x 2 design image with two colours and their use counts.
std::string designImageSection() {
    return line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") + line("JAC_WEAVE_X=", "12") +
           line("IMAGE_COLOR=", "0\x01" "10 20 30") + "4\n" + line("IMAGE_COLOR=", "1\x01" "200 100 50") + "2\n" +
           weavegen::zblock("IMAGE_COMPRESS=", std::string("\0\1\1\0\0\1", 6));
}

// One keyword row with a value at each end of its range and what qfabric
// prints for it (empty: the keyword and the value as written).
struct Row {
    std::string keyword, low, high, lowShown, highShown;
};

// Every row of the properties table, in file order.
std::vector<Row> propertyRows(const std::string &dir) {
    const std::string parent = dir.substr(0, dir.rfind('/'));
    std::string longCode(60, 'c');
    std::string map30 = "ABCDEFGHIJKLMNOPQRSTUVWXYABCDE";
    std::string shown30;
    // A shade in its base colour (shade 25 of A is A) is no entry of the map.
    for (int k = 1; k < 30; ++k)
        if (map30[size_t(k)] != 'A')
            shown30 += (k > 1 ? " " : "") + std::string("0.") + std::to_string(k) + ":" +
                       std::to_string(map30[size_t(k)] - 'A');
    std::string weftShown30;
    for (int k = 1; k < 30; ++k)
        if (map30[size_t(k)] != 'A')
            weftShown30 += (k > 1 ? " " : "") + std::string("25.") + std::to_string(k) + ":" +
                           std::to_string(map30[size_t(k)] - 'A' + 25);
    return {
        {"DIVISION=", "", "Weaving \xc3\xa9", "", ""},
        {"FNAME=", "Fabric", "Oxford shirting", "", ""},
        {"FCODE=", "", "OX-1", "", ""},
        {"FDESIGN=", "", "Stripe", "", ""},
        {"FVARIANT=", "", "blue", "", ""},
        {"SEASON=", "", "Winter", "", ""},
        {"CUSTOMER=", "", "Mill \xc3\xa9", "", ""},
        {"STATUS=", "", "sampled", "", ""},
        {"DERIVED_FROM=", "", "OX-0", "", ""},
        {"FABRIC_IN_STOCK=", "0", "1", "", ""},
        {"FABRIC_CUT=", "0", "2", "", ""},
        {"NUM_FABRICS=", "0", "9", "", ""},
        {"COMMERCIAL_REPEAT_X=", "0", "65533", "", ""},
        {"COMMERCIAL_REPEAT_Y=", "0", "65533", "", ""},
        {"TYPE=", "", "shirt", "", ""},
        {"TYPE_BITS=", "0", "131072", "", ""},
        {"DESIGNER=", "", "A. Weaver", "", ""},
        {"CARD_NAME=", "", "card1", "", ""},
        {"NOTES=", "", "one\x01two", "", "NOTES=one\\ntwo"},
        {"FINISHED_WIDTH=", "0.25", "1234.5", "", ""},
        {"RAW_WIDTH=", "0.5", "99999.5", "", ""},
        {"REED_NO=", "0.25", "240.5", "", ""},
        {"DENTING_CODE=", "", longCode, "", "DENTING_CODE=" + longCode.substr(0, 49)},
        {"DENTING=", "1", "4 2", "", ""},
        {"REGULATOR=", "", "12", "", ""},
        {"SELVEDGE_DENTING=", "", "3", "", ""},
        {"SELVEDGE_DENTS=", "0", "65533", "", ""},
        {"SELVEDGE_SHAFT_POS=", "0", "2", "", ""},
        {"SELVEDGE_SHAFT_FROM_GROUND=", "0", "1", "", ""},
        {"GROUND_SELVEDGE_SHAFT_POS=", "0", "1", "", ""},
        {"ELONAGATE_SELVEDGE=", "0", "3", "", ""},
        {"DENSITY_TECH=", "0", "7x", "", "DENSITY_TECH=7"},
        {"LOSS_WARP=", "0", "100.5", "", ""},
        {"LOSS_WEFT=", "0", "99.25", "", ""},
        {"WEAVING_SHRINKAGE=", "0", "12.5", "", ""},
        {"FINISHING_SHRINKAGE=", "0", "3.5", "", ""},
        {"FINISHING_WEIGHT_CHANGE=", "0", "-2.5", "", ""},
        {"FINISHING_1=", "x", "y", "-", "-"},
        {"FINISHING=", "", "washed", "", ""},
        {"FINISHING_BITS=", "0", "131072", "", ""},
        {"WARP_CODE=", "", "W1", "", ""},
        {"WARP2_CODE=", "", "W2", "", ""},
        {"NUM_WARP_SECTIONS=", "0", "40", "", ""},
        {"WARP_INCLUDE_SELVEDGES=", "0", "1", "", ""},
        {"WARP_SECTION=", "0 1 2 3 4", "39 70000 255 1 9", "", ""},
        {"WARP_REED_NO=", "0.5", "12.5", "WARP_REED_NO=0.25", ""},
        {"WARP_DENTING=", "1", "2", "", ""},
        {"WARP_BEAM_WIDTH=", "0.5", "400.5", "", ""},
        {"WARP_NOTES=", "", "beam 2", "", ""},
        {"WARP_PATTERN_CODE=", "", "WP", "", ""},
        {"WEFT_PATTERN_CODE=", "", "FP", "", ""},
        {"FIRST_WARP_FROM_CREEL=", "0", "1", "", ""},
        {"TWO_WARP_BEAMS=", "0", "5", "", ""},
        {"TWO_BEAMS_SHAFT=", "2", "100", "", ""},
        {"TWO_BEAMS_DENT=", "1", "16", "", ""},
        {"TWO_BEAMS_THREADS_WARP1=", "0", "65533", "", ""},
        {"TWO_BEAMS_YARN=", "A", "B", "", ""},
        {"TWO_WARP_BEAMS_CUSTOM=", "2", "12", "", ""},
        {"TAKE_UP_WARP2=", "0", "7.5", "", ""},
        {"SECOND_WARP_FROM_CREEL=", "0", "1", "", ""},
        {"VAR_WEFT_DENSITY=", "", "4A 4B", "", ""},
        {"VAR_WEFT_DENSITY_VALUES=", "0 0 0 0 0 0 0 0 0", "1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5", "", ""},
        {"VAR_WARP_TENSION=", "", "2A", "", ""},
        {"VAR_WARP_TENSION_VALUES=", "0 0 0 0 0 0 0 0 0", "1 2 3 4 5 6 7 8 9", "", ""},
        {"VAR_LOOM_SPEED=", "", "2B", "", ""},
        {"VAR_LOOM_SPEED_VALUES=", "0 0 0 0 0 0 0 0 0", "9 8 7 6 5 4 3 2 1", "", ""},
        {"VAR_SELVEDGES=", "", "1A", "", ""},
        {"TERRY=", "", "3A", "", ""},
        {"PILE_HEIGHT=", "", "3B", "", ""},
        {"VAR_PILE_HEIGHT_VALUES=", "0 0 0 0 0 0 0 0 0", "0.5 1 1.5 2 2.5 3 3.5 4 4.5", "", ""},
        {"TENSION_PILE=", "", "5A", "", ""},
        {"TENSION_GROUND=", "", "5B", "", ""},
        {"REGULATOR_IN_GROUND=", "0", "20", "", ""},
        {"DOUBLE_WEFT_INSERTION=", "0", "1", "", ""},
        {"ONE_REPEAT_SIM=", "0", "3", "", ""},
        // The length below switches it on; the load leaves it on while the
        // type finds floats to cut (type 4 finds none).
        {"COUPE_SIM=", "0", "1", "COUPE_SIM=1", "COUPE_SIM=0"},
        {"COUPE_LENGTH_SIM=", "4", "999", "", ""},
        {"COUPE_PULL_SIM=", "0", "60", "", ""},
        {"COUPE_CUTOFF_SIM=", "0", "30", "", ""},
        {"COUPE_ANGLE_SIM=", "1", "180", "", ""},
        {"COUPE_PROBABILITY_SIM=", "1", "100", "", ""},
        {"COUPE_TYPE_SIM=", "0", "4", "COUPE_TYPE_SIM=2", ""},  // 0: the floats found, the weft's
        {"OVERPRINT_FILE=", "00/print.png", "01/up.png", "OVERPRINT_FILE=" + dir + "/print.png",
         "OVERPRINT_FILE=" + parent + "/up.png"},
        {"OVERPRINT_FILE_WEFT=", "00/w.png", "00/w2.png", "OVERPRINT_FILE_WEFT=" + dir + "/w.png",
         "OVERPRINT_FILE_WEFT=" + dir + "/w2.png"},
        {"OVERPRINT_ZOOM=", "10", "500", "", ""},
        {"OVERPRINT_ZOOM_WEFT=", "10", "500", "", ""},
        {"OVERPRINT_INTENSITY=", "0", "100", "", ""},
        {"OVERPRINT_INTENSITY_WEFT=", "0", "100", "", ""},
        {"OVERPRINT_TRANSPARENT_COL=", "0", "255", "", ""},
        {"OVERPRINT_TRANSPARENT_COL_WEFT=", "0", "255", "", ""},
        {"OVERPRINT_HOLE=", "0", "1", "", ""},
        {"OVERPRINT_ABSORB_X=", "0", "500", "", ""},
        {"OVERPRINT_ABSORB_Y=", "0", "500", "", ""},
        {"OVERPRINT_IKAT_X=", "0", "999", "", ""},
        {"OVERPRINT_IKAT_Y=", "0", "999", "", ""},
        {"OVERPRINT_OFFSET_X=", "0", "65520", "", ""},
        {"OVERPRINT_OFFSET_Y=", "0", "65520", "", ""},
        {"UNPRINTABLE_WARP=", "", "AB", "", ""},
        {"UNPRINTABLE_WEFT=", "", "ab", "", ""},
        {"OVERPRINT_COLORS_WARP=", "1\n1 2 3", "256", "OVERPRINT_COLORS_WARP=1", ""},
        {"WRINKLE_FILE=", "00/wr.png", "01/wr.png", "WRINKLE_FILE=" + dir + "/wr.png",
         "WRINKLE_FILE=" + parent + "/wr.png"},
        {"WRINKLE_ZOOM=", "10", "500", "", ""},
        {"UNWRINKABLE_WARP=", "", "C", "", ""},
        {"UNWRINKABLE_WEFT=", "", "c", "", ""},
        {"WRINKLE_INTENSITY=", "0", "100", "", ""},
        {"WRINKLE_INVERT=", "0", "1", "", ""},
        {"WRINKLE_DISPLACEMENT_X=", "0", "100", "", ""},
        {"WRINKLE_DISPLACEMENT_Y=", "0", "100", "", ""},
        {"WRINKLE_DENT_REG_X=", "0", "16", "", ""},
        {"WRINKLE_DENT_REG_Y=", "0", "16", "", ""},
        {"WRINKLE_OFFSET_X=", "0", "65520", "", ""},
        {"WRINKLE_OFFSET_Y=", "0", "65520", "", ""},
        {"CWW_YARNS=", "", "ABC", "", ""},
        {"CWW_TYPE=", "0", "1", "", ""},
        {"CWW_FORCE_LENGTHS=", "0", "1", "", ""},
        {"CWW_LENGTHS=", "", "2 4", "", ""},
        {"CWW_FOLLOW_LENGTHS=", "0", "1", "", ""},
        {"CWW_MIN=", "1", "999", "", ""},
        {"CWW_MAX=", "1", "999", "", ""},
        {"CWW_SKIP_PROTECTED=", "0", "1", "", ""},
        {"CWW_ALLOW_EQUAL_CONSECUTIVE=", "0", "1", "", ""},
        {"CWW_FOLLOW_YARNS=", "0", "1", "", ""},
        {"CWW_STRETCH_PATTERN=", "0", "1", "", ""},
        {"CWW_RANDOMIZE=", "0", "9999", "", ""},
        {"CWW_REPEAT=", "1", "65533", "", ""},
        {"CWW_FIX_REPEAT=", "0", "1", "", ""},
        {"JAC_WEAVE_REPEATS=", "0", "99999999", "", ""},
        {"RAISED_X=", "1 0 0", "100 10 2", "", ""},
        {"RAISED_Y=", "1 0 0", "100 10 2", "", ""},
        {"B_SHADES_X=", "1", "30", "", ""},
        {"B_SEPARATE_X=", "", "ab", "", ""},
        {"B_RESET_X=", "0", "1", "", ""},
        {"B_WIDTH_X=", "10", "3000", "", ""},
        {"B_MAP_X=", "", map30, "", "B_MAP_X=" + shown30},
        {"B_SHADES_Y=", "1", "30", "", ""},
        {"B_SEPARATE_Y=", "", "cd", "", ""},
        {"B_RESET_Y=", "0", "1", "", ""},
        {"B_WIDTH_Y=", "10", "3000", "", ""},
        {"B_MAP_Y=", "", map30, "", "B_MAP_Y=" + weftShown30},
    };
}

// The first line where two dumps differ ("" when they agree).
std::string firstDifference(const std::string &a, const std::string &b) {
    std::istringstream x(a), y(b);
    std::string l, m;
    for (int n = 1;; ++n) {
        const bool more = bool(std::getline(x, l)), moreToo = bool(std::getline(y, m));
        if (!more && !moreToo) return "";
        if (more != moreToo || l != m) return "line " + std::to_string(n) + ": " + l + " | " + m;
    }
}

bool has(const std::string &out, const std::string &l) { return out.find("\n" + l + "\n") != std::string::npos; }

class FabricFileTest : public ::testing::Test {
protected:
    qtest::TempDir dir;
    void SetUp() override { setenv("HOME", dir.path().c_str(), 1); }
    std::string put(const std::string &name, const std::string &bytes) {
        const std::string path = dir.file(name);
        qtest::writeFile(path, bytes);
        return path;
    }
    // qfabric's output with a leading newline, so that has() finds the first line.
    std::string run(const std::vector<std::string> &args, int *code = nullptr) {
        std::vector<std::string> argv{QFABRIC_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        const int c = qtest::run(argv, &out);
        if (code) *code = c;
        return "\n" + out;
    }
    std::string fabric(const FabricGen &g, const std::vector<std::string> &settings = {}, const char *name = "f.fab") {
        const std::string path = put(name, g.text());
        std::vector<std::string> args;
        for (const std::string &s : settings) {
            args.push_back("--set");
            args.push_back(s);
        }
        args.push_back("fabric");
        args.push_back(path);
        return run(args);
    }
};

// ---- The fabric file and its properties section --------------------------

// An overprint colour line that does not read fails nothing: the fabric
// opens with its lines.
TEST_F(FabricFileTest, AnOverprintColourLineThatDoesNotReadFailsNothing) {
    FabricGen g;
    g.properties = line("OVERPRINT_COLORS_WARP=", "2\n1 2 3\nred");
    const std::string out = fabric(g);
    EXPECT_TRUE(has(out, "status 1")) << out.substr(0, 300);
    EXPECT_TRUE(has(out, "OVERPRINT_COLORS_WARP=2"));
}

TEST_F(FabricFileTest, EveryPropertyAtBothEndsOfItsRange) {
    const auto rows = propertyRows(dir.path());
    for (int end = 0; end < 2; ++end) {
        SCOPED_TRACE(end ? "high" : "low");
        FabricGen g;
        g.weave = FabricGen::longFloatWeave();
        g.properties = end ? line("UTF8=") + line("FIRST_WARP_THREAD_RIGHT=") : "";
        for (const Row &r : rows) {
            std::string value = end ? r.high : r.low;
            // Older files are Latin-1: the low set writes the texts so.
            if (!end && r.keyword == "DIVISION=") value = "Div \xe9";
            if (r.keyword == "OVERPRINT_COLORS_WARP=" && end)
                for (int k = 0; k < 256; ++k) value += "\n" + std::to_string(k) + " 0 0";
            g.properties += line(r.keyword, value);
        }
        const std::string out = fabric(g, {"SAVE_SELVEDGE_IN_FABRIC=1"});
        ASSERT_TRUE(has(out, "status 1")) << out.substr(0, 300);
        EXPECT_TRUE(has(out, "warp-density 100"));
        EXPECT_TRUE(has(out, "weft-density 120"));
        for (const Row &r : rows) {
            const std::string shown = end ? r.highShown : r.lowShown;
            if (shown == "-") continue;
            const std::string expected = !shown.empty() ? shown : r.keyword + (end ? r.high : r.low);
            if (!end && r.keyword == "DIVISION=") {
                EXPECT_TRUE(has(out, "DIVISION=Div \xc3\xa9")) << "Latin-1 text converted";
                continue;
            }
            EXPECT_TRUE(has(out, expected)) << expected;
        }
        EXPECT_EQ(has(out, "UTF8=1"), end == 1);
        if (end) {
            EXPECT_TRUE(has(out, "overprint-colour 255 0 0"));
            EXPECT_TRUE(has(out, "followup warp-overprint"));
            EXPECT_TRUE(has(out, "followup overprint-colours"));
            EXPECT_TRUE(has(out, "followup wrinkle"));
            // The variable patterns are kept as their texts.
            EXPECT_TRUE(has(out, "pattern 3 0 4A 4B"));
            EXPECT_TRUE(has(out, "pattern 10 0 5B"));
        }
        // The end part: yarns, both colour tables, both patterns.
        EXPECT_TRUE(has(out, "yarn 0 Y_NAME=Wool"));
        EXPECT_TRUE(has(out, "colour 1 0 0 255 0 0 255 0 0 0 \"\" \"\""));
        EXPECT_TRUE(has(out, "colour 4500 10 20 30 10 20 30 0 0 0 \"\" \"\""));
        EXPECT_TRUE(has(out, "pattern 0 -1 4A 4B"));
        EXPECT_TRUE(has(out, "pattern 1 1 2a 2b"));
    }
}

// The keywords of the properties section may begin straight after the
// densities (and the TECH line), as the file layout has them, or after a
// line of a lone "#", as the fabrics written here before have them: with
// each keyword of the section first in turn, both layouts read to the same
// fabric, and the first keyword takes effect.
TEST_F(FabricFileTest, PropertiesKeywordsStraightAfterTheDensities) {
    struct First {
        std::string name;
        FabricGen g;  // without its lone "#" line
        std::string shown;  // a line of the dump that the first keyword makes ("": any change)
    };
    std::vector<First> firsts;
    auto keywordFirst = [](const std::string &properties) {
        FabricGen g;
        g.properties = properties;
        return g;
    };
    // UTF-8 texts: taken as they are, not as Latin-1.
    firsts.push_back({"UTF8=", keywordFirst(line("UTF8=") + line("FNAME=", "Caf\xc3\xa9")), "FNAME=Caf\xc3\xa9"});
    firsts.push_back({"FIRST_WARP_THREAD_RIGHT=", keywordFirst(line("FIRST_WARP_THREAD_RIGHT=")), ""});
    for (const Row &r : propertyRows(dir.path())) {
        std::string value = r.high;
        if (r.keyword == "OVERPRINT_COLORS_WARP=")
            for (int k = 0; k < 256; ++k) value += "\n" + std::to_string(k) + " 0 0";
        // Texts without UTF8= are converted from Latin-1: shown as they
        // read only when plain ASCII.
        bool ascii = true;
        for (unsigned char c : value) ascii = ascii && c < 0x80;
        std::string shown = r.highShown.empty() ? r.keyword + value : r.highShown;
        // Alone, with the weft floats of the weave to cut, it stays on.
        if (r.keyword == "COUPE_SIM=") shown = "COUPE_SIM=1";
        // Values that show only together with the keywords before them.
        if (!ascii || shown == "-" || r.keyword == "B_MAP_X=" || r.keyword == "B_MAP_Y=" ||
            r.keyword == "OVERPRINT_COLORS_WARP=")
            shown.clear();
        firsts.push_back({r.keyword, keywordFirst(line(r.keyword, value)), shown});
    }
    {
        FabricGen g;
        g.blanket = line("WB_FABRICS=", "7") + line("WB_YARNS=", "3");
        firsts.push_back({"WB_FABRICS=", g, "WB_FABRICS=7"});
        g = FabricGen();
        g.price = line("PRICE") + line("P_WARPING=", "1.5");
        firsts.push_back({"PRICE", g, "P_WARPING=1.5"});
        // The tail of the generator begins with "BACKCOLOR=".
        firsts.push_back({"BACKCOLOR=", FabricGen(), "colour 4500 10 20 30 10 20 30 0 0 0 \"\" \"\""});
        g = FabricGen();
        g.tail = line("SELVEDGE_PATTERN=", "3a") + g.tail.substr(g.tail.find("#Y_DEF="));
        firsts.push_back({"SELVEDGE_PATTERN=", g, ""});
        g = FabricGen();
        g.tail = g.tail.substr(g.tail.find("#Y_DEF="));
        firsts.push_back({"Y_DEF=", g, "yarn 0 Y_NAME=Wool"});
    }
    // Weft floats to cut: a fil-coupe switched on stays on.
    for (First &f : firsts) f.g.weave = FabricGen::longFloatWeave();
    // The fabric with no keyword at all, to see that each first keyword
    // changed something.
    FabricGen none;
    none.weave = FabricGen::longFloatWeave();
    none.tail = none.tail.substr(none.tail.find("# osnova"));
    for (const bool tech : {false, true}) {
        auto variant = [&](FabricGen g) {
            if (tech) {
                g.second = "TECH\n";
                g.techLine = "4 40 1.5 1 1 180 300 5.5 7.25\n";
            }
            return g;
        };
        FabricGen plain = variant(none);
        plain.loneHash.clear();
        const std::string nothing = fabric(plain, {"SAVE_SELVEDGE_IN_FABRIC=1"}, "f.fab");
        ASSERT_TRUE(has(nothing, "status 1")) << nothing.substr(0, 300);
        for (const First &f : firsts) {
            // In a TECH file the keywords follow the TECH line: a few of them
            // show it (the reed number, as a TECH file is read for it).
            if (tech && f.name != "UTF8=" && f.name != "REED_NO=" && f.name != "DIVISION=" &&
                f.name != "WB_FABRICS=" && f.name != "Y_DEF=")
                continue;
            SCOPED_TRACE(f.name + (tech ? " (TECH)" : ""));
            FabricGen straight = variant(f.g), older = variant(f.g);
            straight.loneHash.clear();
            const std::string a = fabric(straight, {"SAVE_SELVEDGE_IN_FABRIC=1"}, "f.fab");
            const std::string b = fabric(older, {"SAVE_SELVEDGE_IN_FABRIC=1"}, "f.fab");
            EXPECT_TRUE(has(a, "status 1")) << a.substr(0, 300);
            EXPECT_EQ(firstDifference(a, b), "");
            if (!f.shown.empty()) {
                EXPECT_TRUE(has(a, f.shown)) << f.shown;
            } else if (f.name != "FINISHING_1=") {
                EXPECT_NE(firstDifference(a, nothing), "") << "the first keyword changed nothing";
            }
        }
    }
}

// A fabric with every optional part: a weft blanket, price, three selvedge
// weaves, colourways with their own and copied yarns and a loom layout.
FabricGen wholeFabric() {
    FabricGen g;
    g.properties = line("FNAME=", "Blanket");
    g.blanket = line("WB_FABRICS=", "80") + line("WB_YARNS=", "24") + line("WB_WEAVE_X=", "65533") +
                line("WB_TITLE=", "1") + line("WB_TITLE_POSITION=", "1") + line("WB_SEPARATION=", "2a") +
                line("WB_PATTERN=", "3a") + line("WEAVE_NO=", "0") + FabricGen::weaveSection() +
                line("WEAVE_NO=", "1") + FabricGen::weaveSection() +
                // Entry 0 with its own weave, patterns, colours and yarn counts.
                line("WB_FABRIC=", "0") + line("WB_VERSIONS=", "2") + line("WB_WEFTS=", "65533") +
                line("WB_X_OFFSET=", "1") + line("WB_Y_OFFSET=", "65533") + line("WB_CONTINUE=", "1") +
                line("WB_MIRROR_X=", "1") + line("WB_MIRROR_Y=", "0") + line("WB_INVERT=", "1") +
                line("WB_CUSTOM_TEXT=", "Title") + line("WB_WEFT_LAYOUT=", "abcd") + line("WEAVE_NO=") +
                FabricGen::weaveSection() + line("WB_PATTERN=", "0 0") + "2A 2B\n" + line("WB_PATTERN=", "1 2") +
                "4a\n" + line("WB_DENTING=", "2 2") + line("WB_REGULATOR=", "x1") + line("WB_DENSITY=", "300 250") +
                "10 20 30\n40 50 60\n70 80 90\n" + line("WB_YARN_COUNT_UNIT=", "30 1 2") +
                line("WB_YARN_COUNT_UNIT=", "40 2") + line("WB_YARN_COUNT_UNIT=", "50 0 1") +
                line("WB_FILENAME=", "100/own.fab") +
                // Entry 1, a copy of entry 0, named by a file to load.
                line("WB_FABRIC=", "1") + line("WEAVE_NO=", "0") + line("WB_FILENAME=", "001/other.fab");
    g.price = line("PRICE") + line("P_WARPING=", "1.5") + line("P_SIZING=", "2.5") + line("P_WEAVING=", "3.5") +
              line("P_DARNING_RAW=", "4.5") + line("P_PIECE_DYEING=", "5.5") + line("P_FINISHING=", "6.5") +
              line("P_DARNING_FINISHED=", "7.5") + line("P_TRANSPORT=", "8.5") + line("P_PIECES_LENGTH=", "50") +
              line("P_TAILORING=", "9.5") + line("P_RAW_MARGIN=", "10.5") + line("P_OPERATING_MARGIN=", "11.5") +
              line("P_COMMERCIAL_MARGIN=", "12.5") + line("P_FINANCING=", "13.5") + line("P_PROVISIONS=", "14.5");
    g.selvedges = line("WEAVE_NO=", "0") + FabricGen::weaveSection() + line("WEAVE_NO=", "5") +
                  FabricGen::weaveSection() + line("WEAVE_NO=", "10") + FabricGen::weaveSection();
    g.colourwayHeader = line("VARIANTS_TYPE=", "3") + line("VAR_PROTECT=", "2") + line("VAR_DUMMY0=", "1");
    g.colourways = line("VARIANTS=", "3") +
                   // Colourway 0 with a yarn of its own.
                   line("VAR_PROTECT=", "3") + line("VAR_FIRST_WEFT=", "65533") + line("VAR_NUM_WEFTS=", "10000000") +
                   line("VAR_SELECTED=", "1") + line("VAR_NAME=", "Blue") + line("VAR_NOTE=", "first") +
                   line("VAR_YARN=", "2 -1") + line("Y_DEF=", "C") + line("Y_NAME=", "Silk") + line("Y_END") +
                   line("END") +
                   // Colourway 1 copies yarn 2 of colourway 0 into its yarn 30.
                   line("VAR_NAME=", "Red") + line("VAR_YARN=", "30 2") + line("END") +
                   // Colourway 2: yarn 30 of colourway 1, then a copy of that within itself.
                   line("VAR_NAME=", "Green") + line("VAR_YARN=", "30 80") + line("VAR_YARN=", "31 130") +
                   line("END");
    g.layout = line("LOOM_LAYOUT") + line("NO_HOOKS=", "1344") + line("JAC_DST=", "2") + line("WEFT_BYTES=", "64") +
               line("CAM_FORMAT=", "Card JC4 Network") + line("WEFT_LAYOUT=", "12A 3B") +
               line("HOOK_LAYOUT=", "8C 1328B 8D") + line("WEAVE_NO=", "16") + FabricGen::weaveSection() +
               line("END");
    return g;
}

TEST_F(FabricFileTest, WholeFabricWithSelvedgesBlanketColourwaysPriceAndLayout) {
    const FabricGen g = wholeFabric();
    const std::string out =
        fabric(g, {"SAVE_SELVEDGE_IN_FABRIC=3", "SAVE_LOOM_LAYOUT_IN_FABRIC=1"});
    ASSERT_TRUE(has(out, "status 1")) << out.substr(0, 300);
    for (const char *l :
         {"FNAME=Blanket", "WB_FABRICS=80", "WB_YARNS=24", "WB_WEAVE_X=65533", "WB_TITLE=1", "WB_TITLE_POSITION=1",
          "WB_SEPARATION=2a", "WB_PATTERN=3a", "blanket-weave 0 4 4", "blanket-weave 1 4 4", "blanket 0",
          "WB_VERSIONS=2", "WB_WEFTS=65533", "WB_X_OFFSET=1", "WB_Y_OFFSET=65533", "WB_CONTINUE=1", "WB_MIRROR_X=1",
          "WB_INVERT=1", "WB_CUSTOM_TEXT=Title", "WB_WEFT_LAYOUT 0 abaaaaaaaaaaaaaaaaaaaaaaa",
          "WB_WEFT_LAYOUT 1 cdaaaaaaaaaaaaaaaaaaaaaaa", "WEAVE 4 4", "WB_PATTERN=0 0 2A 2B threads 0 0 1 1",
          "WB_PATTERN=1 2 4a threads 0 0 0 0", "WB_DENTING=2 2", "WB_REGULATOR=x1", "WB_DENSITY=300 250",
          "WB_colour 0 10 20 30 10 20 30 0 0 0 \"\" \"\"", "WB_colour 25 70 80 90 70 80 90 0 0 0 \"\" \"\"",
          "WB_YARN_COUNT_UNIT 0 30 1 2", "WB_YARN_COUNT_UNIT 1 40 2 1", "WB_YARN_COUNT_UNIT 25 50 0 1",
          "name own.fab", "followup blanket-files", "P_WARPING=1.5", "P_SIZING=2.5", "P_WEAVING=3.5",
          "P_DARNING_RAW=4.5", "P_PIECE_DYEING=5.5", "P_FINISHING=6.5", "P_DARNING_FINISHED=7.5",
          "P_TRANSPORT=8.5", "P_PIECES_LENGTH=50", "P_TAILORING=9.5", "P_RAW_MARGIN=10.5",
          "P_OPERATING_MARGIN=11.5", "P_COMMERCIAL_MARGIN=12.5", "P_FINANCING=13.5", "P_PROVISIONS=14.5",
          "P_TAILORING_FLAG=1", "loomweave 0 4 4 \"\"", "loomweave 5 4 4 \"\"", "loomweave 10 4 4 \"\"",
          "VARIANTS=3", "VARIANTS_TYPE=3", "VAR_PROTECT=3", "VAR_DUMMY0=1", "variant 0 VAR_NAME=Blue",
          "variant 0 VAR_NOTE=first", "variant 0 VAR_FIRST_WEFT=65533", "variant 0 VAR_NUM_WEFTS=10000000",
          "variant 0 VAR_SELECTED=1", "variant 0 yarn 2 Y_NAME=Silk", "variant 1 VAR_NAME=Red",
          "variant 1 yarn 30 Y_NAME=Silk", "variant 2 yarn 30 Y_NAME=Silk", "variant 2 yarn 31 Y_NAME=Silk", "NO_HOOKS=1344", "JAC_DST=2",
          "WEFT_BYTES=64", "CAM_FORMAT=AVL Compu-Jacq .J1P", "WEFT_LAYOUT=12A 3B", "HOOK_LAYOUT=8C 1328B 8D",
          "loomweave 16 4 4 \"\""})
        EXPECT_TRUE(has(out, l)) << l;
    // Entry 1 is a copy of entry 0 with a file of its own to load.
    const size_t second = out.find("\nblanket 1\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(out.find("WB_DENSITY=300 250", second), std::string::npos);
    const std::string parent = dir.path().substr(0, dir.path().rfind('/'));
    EXPECT_NE(out.find("WB_FILENAME=0 " + parent + "/other.fab", second), std::string::npos);
}

// ---- The writer as the reader's inverse -----------------------------------

// Reads `path` as `kind`, saves it as save type `type`, reads the saved file:
// both dumps agree and saving again gives the same bytes. Returns the first
// dump.
class FabricWriterTest : public FabricFileTest {
public:
    std::string roundTrip(const std::string &kind, const std::string &path, const std::string &type,
                          const std::vector<std::string> &settings = {}) {
        std::vector<std::string> set;
        for (const auto &s : settings) set.insert(set.end(), {"--set", s});
        auto with = [&](std::vector<std::string> a) {
            a.insert(a.begin(), set.begin(), set.end());
            return a;
        };
        const std::string g = dir.file("saved.g"), h = dir.file("again.g");
        int code = -1;
        const std::string first = run(with({kind, path, "--save", type, g}), &code);
        EXPECT_EQ(code, 0) << first.substr(0, 400);
        const std::string second = run(with({kind, g, "--save", type, h}), &code);
        EXPECT_EQ(code, 0);
        // Files are written in UTF-8: a Latin-1 file comes back flagged so.
        std::string expected = first;
        const size_t utf8 = expected.find("\nUTF8=0\n");
        if (kind == "fabric" && utf8 != std::string::npos) expected.replace(utf8, 8, "\nUTF8=1\n");
        EXPECT_EQ(firstDifference(expected, second), "");
        EXPECT_TRUE(qtest::readFile(g) == qtest::readFile(h)) << "saving again changed the bytes";
        if (getenv("KEEP_SAVED")) std::system(("cp " + g + " " + getenv("KEEP_SAVED")).c_str());
        return first;
    }
};

TEST_F(FabricWriterTest, FabricWithEveryPropertyReadsBackTheSame) {
    const auto rows = propertyRows(dir.path());
    for (int end = 0; end < 2; ++end) {
        SCOPED_TRACE(end ? "high" : "low");
        FabricGen g;
        g.properties = end ? line("UTF8=") + line("FIRST_WARP_THREAD_RIGHT=") : "";
        for (const Row &r : rows) {
            std::string value = end ? r.high : r.low;
            if (!end && r.keyword == "DIVISION=") value = "Div \xe9";
            if (r.keyword == "OVERPRINT_COLORS_WARP=" && end)
                for (int k = 0; k < 256; ++k) value += "\n" + std::to_string(k) + " 0 0";
            g.properties += line(r.keyword, value);
        }
        g.selvedges = line("WEAVE_NO=", "0") + FabricGen::weaveSection() + line("WEAVE_NO=", "5") +
                      FabricGen::weaveSection() + line("WEAVE_NO=", "10") + FabricGen::weaveSection();
        const std::string out =
            roundTrip("fabric", put("f.fab", g.text()), "0", {"SAVE_SELVEDGE_IN_FABRIC=3"});
        EXPECT_TRUE(has(out, "status 1"));
        EXPECT_TRUE(has(out, "loomweave 10 4 4 \"\""));
    }
}

// A fil-coupe that the load switched off for want of floats to cut keeps its
// length in the saved file.
TEST_F(FabricWriterTest, FilCoupeSwitchedOffByTheLoadKeepsItsLength) {
    FabricGen g;
    g.properties = line("COUPE_LENGTH_SIM=", "200");
    const std::string out = roundTrip("fabric", put("coupe.fab", g.text()), "0");
    EXPECT_TRUE(has(out, "COUPE_SIM=0"));
    EXPECT_NE(qtest::readText(dir.file("saved.g")).find("\n#COUPE_LENGTH_SIM=200\n"), std::string::npos);
}

// A colourway of other colours on the fabric's own yarns keeps its colours
// in a saved fabric and in a saved TECH file.
TEST_F(FabricWriterTest, ColourwayColoursOnUnchangedYarnsAreKept) {
    FabricGen g;
    g.colourways = line("VARIANTS=", "2") + line("VAR_NAME=", "Autumn") + line("END") + line("VAR_NAME=", "Spring") +
                   line("VAR_YARN=", "25 -1") + line("Y_DEF=", "A") + line("Y_COLOR=", "0 230 40 0") + line("Y_END") +
                   line("END") + "#\n";
    const std::string path = put("c.fab", g.text());
    for (const char *type : {"0", "28"}) {
        SCOPED_TRACE(type);
        const std::string saved = dir.file(std::string("saved") + type);
        int code = -1;
        run({"fabric", path, "--save", type, saved}, &code);
        ASSERT_EQ(code, 0);
        const std::string text = qtest::readText(saved);
        const size_t spring = text.find("#VAR_NAME=Spring\n");
        ASSERT_NE(spring, std::string::npos);
        const size_t yarn = text.find("#VAR_YARN=25 -1\n", spring), colour = text.find("#Y_COLOR=0 230 40 0", spring);
        EXPECT_NE(yarn, std::string::npos);
        EXPECT_LT(yarn, colour);
        EXPECT_LT(colour, text.find("#END\n", spring));
    }
}

TEST_F(FabricWriterTest, YarnsColoursAndExactFloats) {
    FabricGen g;
    g.densities = "123.456 77.125\n";
    g.properties = line("UTF8=") + line("RAW_WIDTH=", "151.123456789") + line("LOSS_WARP=", "1.23456");
    g.tail = line("BACKCOLOR=", "1 2 3 4 5 6 50.25 -3.5 7\001bc\001Back ") + line("Y_DEF=", "A") +
             line("Y_NAME=", "Wool") + line("Y_CODE=", "W1") + line("Y_COUNT=", "33.333") +
             line("Y_TWIST_M=", "450.5") + line("Y_TWIST_S=", "Z") + line("Y_PLY=", "2") +
             line("Y_FIBRE=", "60 WO") + line("Y_FIBRE=", "40 PA") + line("Y_COLOR=", "1 9 8 7 9 8 7 0 0 0\001\001 ") +
             line("Y_COL_QUANT=", "1 30") + line("Y_END") + line("Y_DEF=", "b") + line("Y_NAME=", "Silk") +
             line("Y_END") + "# osnova\n" +
             "0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n# Colors\n1\n1 2 3 4 5 6 99.99 "
             "-126 126\001c\001name \n";
    const std::string out = roundTrip("fabric", put("y.fab", g.text()), "0");
    for (const char *l : {"warp-density 123.456001", "LOSS_WARP=1.23456001", "yarn 0 Y_COUNT=33.3330002",
                          "yarn 26 Y_NAME=Silk", "yarn 0 Y_FIBRE=2 60 WO 40 PA"})
        EXPECT_TRUE(has(out, l)) << l << out.substr(0, 2000);
}

// An independent reader finds in the written fabric the weave the program
// held: a weave with a draft (threading and lifting plan) and one without.
TEST_F(FabricWriterTest, IndependentReaderFindsTheWeave) {
    if (!qtest::havePython()) GTEST_SKIP() << "python3 missing";
    const weavegen::Rows rows = weavegen::randomRows(9, 7, 77);
    const std::vector<int> straight{0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (const bool draft : {true, false}) {
        SCOPED_TRACE(draft ? "draft" : "weave");
        FabricGen g;
        g.weave = draft ? line("BINDING") + line("DIM=", "9 7,9") + weavegen::zblock("BUTMAP=",
                                                                                    weavegen::planBytes(rows, 9)) +
                              line("END")
                        : line("BINDING") + line("DIM=", "9 7,120") +
                              weavegen::zblock("BETMAP=", weavegen::weaveBytes(rows, 9)) + line("END");
        const std::string saved = dir.file("w.qlf");
        int code = -1;
        run({"fabric", put("w.fab", g.text()), "--save", "0", saved}, &code);
        ASSERT_EQ(code, 0);
        std::string out;
        ASSERT_EQ(qtest::run({qtest::python(), READ_WEAVE_PY, saved}, &out), 0);
        std::string expected;
        for (const auto &r : draft ? weavegen::weaveFromPlan(rows, straight) : rows) expected += r + "\n";
        EXPECT_EQ(out, expected);
    }
}

TEST_F(FabricWriterTest, YarnAndStoredPatternFiles) {
    roundTrip("yarn", put("y.yarn", line("Y_DEF=", "A") + line("Y_NAME=", "Wool") + line("Y_COUNT=", "12.5") +
                                        line("Y_MODEL=", "2") + line("Y_END")),
              "12");
    // The hash line holds the sequence's own hash, threads and colours in use.
    roundTrip("pattern-warp", put("p.ww", line("WW_CRC=", "2655547172 8 2") + line("WW_PATTERN=", "4A 4B")), "40");
    roundTrip("pattern-weft", put("p.ww", line("WW_CRC=", "4137209616 2 1") + line("WW_PATTERN=", "2a")), "41");
    const std::string layout = line("LOOM_LAYOUT") + line("NO_HOOKS=", "1344") + line("JAC_DST=", "2") +
                               line("WEFT_BYTES=", "64") + line("WEFT_LAYOUT=", "12A 3B") +
                               line("HOOK_LAYOUT=", "8C 1328B 8D") + line("JAC_TOP_BOTTOM_EDGE=", "4") +
                               line("WEAVE_SHUFFLE=", "1 2 3") + line("WEAVE_NO=", "16") +
                               FabricGen::weaveSection() + line("END");
    const std::string out = roundTrip("loomlayout", put("l.lay", layout), "23");
    EXPECT_TRUE(has(out, "loomweave 16 4 4 \"\""));
    EXPECT_TRUE(has(out, "HOOK_LAYOUT=8C 1328B 8D"));
}

TEST_F(FabricWriterTest, LoomLayoutInTheFabricBySetting) {
    FabricGen g;
    g.layout = line("LOOM_LAYOUT") + line("NO_HOOKS=", "2688") + line("WEFT_LAYOUT=", "2A") + line("END");
    const std::string out = roundTrip("fabric", put("l.fab", g.text()), "0", {"SAVE_LOOM_LAYOUT_IN_FABRIC=1"});
    EXPECT_TRUE(has(out, "NO_HOOKS=2688"));
}

// Every optional part together: the weft blanket (with an entry that copies
// another), price, selvedges, a design image with its conversion settings
// and colour weaves, colourways and the loom layout.
TEST_F(FabricWriterTest, WholeFabricWithDesignImageReadsBackTheSame) {
    FabricGen g = wholeFabric();
    g.selvedges += designImageSection() + line("CONVERSION") + line("CONVERSION_TYPE=", "4") +
                   line("JAC_SYSTEM=", "2 3") + line("JAC_POINT_TIE=", "1-4") + line("SKIP_WW=", "5") +
                   line("SKIP_BACK_WW=", "7") + line("COUPE_LENGTH=", "40") + line("JAC_SHADE_CURVE=", "4") +
                   "1 2 3 4 5 6 7 8\n" + line("JAC_SHADE_DITHER=", "1 8") +
                   // With the shift given (as the writer gives it) a type 4
                   // section leaves the colour patterns as the file has them.
                   line("JAC_SHADE_SHIFT=", "1 0") + line("JAC_WB_TITLE=", "Hello") +
                   line("JAC_SELECTED_WEAVE=", "1") + line("WEAVE_NO=", "10 20 30") + FabricGen::weaveSection() +
                   line("WEAVE_WEFT_WISH=", "B") + line("WEAVE_NO=", "200 100 50") + FabricGen::weaveSection() +
                   line("END");
    const std::string out = roundTrip("fabric", put("whole.fab", g.text()), "0",
                                      {"SAVE_SELVEDGE_IN_FABRIC=3", "SAVE_LOOM_LAYOUT_IN_FABRIC=1", "SAVE_PRICE=1",
                                       "SAVE_UNUSED_YARNS=1"});
    for (const char *l : {"status 1", "IMAGE_TYPE=1", "JAC_WEAVE_X=12", "CONVERSION_TYPE=4", "JAC_POINT_TIE=1-4",
                          "SKIP_WW=7 5", "JAC_SHADE_CURVE=1 2 3 4 5 6 7 8", "assign 0 0 4 4", "assign 1 0 4 4",
                          "weftwish 0 B", "P_PROVISIONS=14.5", "VARIANTS=3", "variant 2 yarn 31 Y_NAME=Silk",
                          "WB_FABRICS=80", "followup blanket-files", "NO_HOOKS=1344"})
        EXPECT_TRUE(has(out, l)) << l;
}

// The writer's settings: what each leaves out of a saved fabric.
TEST_F(FabricWriterTest, WriterSettingsChooseTheParts) {
    FabricGen g = wholeFabric();
    g.selvedges += designImageSection() + line("CONVERSION") + line("CONVERSION_TYPE=", "3") + line("END");
    g.tail = line("Y_DEF=", "A") + line("Y_NAME=", "Wool") + line("Y_END") + line("Y_DEF=", "C") +
             line("Y_NAME=", "Unused") + line("Y_END") + "# osnova\n0\n#\n-1\n4A 4B\n#\n1\n2a 2b\n";
    const std::string source = put("parts.fab", g.text());
    struct Case {
        std::vector<std::string> settings;
        std::vector<std::string> present, absent;
    } const cases[] = {
        // The defaults: two selvedge weaves, no price, no loom layout.
        {{}, {"#Y_NAME=Wool", "#IMAGE_TYPE=1", "#VARIANTS=3", "#WEAVE_NO=5"},
         {"#PRICE", "#LOOM_LAYOUT", "#WEAVE_NO=10"}},
        {{"SAVE_PRICE=1", "SAVE_UNUSED_YARNS=1", "SAVE_SELVEDGE_IN_FABRIC=3", "SAVE_LOOM_LAYOUT_IN_FABRIC=1"},
         {"#PRICE", "#Y_NAME=Unused", "#WEAVE_NO=5", "#WEAVE_NO=10", "#LOOM_LAYOUT"},
         {}},
        {{"SAVE_SELVEDGE_IN_FABRIC=0"}, {}, {"#WEAVE_NO=5", "#WEAVE_NO=10"}},
        // No Part gives these a further meaning: the image is written anyway.
        {{"ALWAYS_SAVE_IMAGE_IN_FABRIC=0", "WARN_SAVE_NO_THREADS=1", "WARN_SAVE_WEAVE=1"}, {"#IMAGE_TYPE=1"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings.empty() ? "defaults" : c.settings[0]);
        std::vector<std::string> args;
        for (const auto &set : c.settings) args.insert(args.end(), {"--set", set});
        const std::string saved = dir.file("parts.qlf");
        int code = -1;
        args.insert(args.end(), {"fabric", source, "--save", "0", saved});
        run(args, &code);
        ASSERT_EQ(code, 0);
        const std::string text = qtest::readText(saved);
        for (const std::string &l : c.present) EXPECT_NE(text.find(l + "\n"), std::string::npos) << l;
        for (const std::string &l : c.absent) EXPECT_EQ(text.find(l + "\n"), std::string::npos) << l;
    }
}

// Densities of exactly 100 and 100 would read back as 350 and 350: the weft
// density is written two float steps above 100, and stays so.
TEST_F(FabricWriterTest, DensitiesOfHundredSurviveASave) {
    FabricGen g;
    g.second = "TECH\n";
    g.densities = "100 100\n";
    g.techLine = "4 40 1.5 1 1 180 300 5.5 7.25\n";
    const std::string saved = dir.file("hundred.qlf");
    int code = -1;
    const std::string first = run({"fabric", put("hundred.fab", g.text()), "--save", "0", saved}, &code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(has(first, "warp-density 100"));
    EXPECT_TRUE(has(first, "weft-density 100"));
    const std::string out = roundTrip("fabric", saved, "0");
    EXPECT_TRUE(has(out, "warp-density 100")) << out.substr(0, 200);
    EXPECT_TRUE(has(out, "weft-density 100.000015")) << out.substr(0, 200);
}

// Densities are floats: read, save, read gives the same floats and the same
// bytes for every density the readers accept, and the densities are written
// as the shortest text that reads back as them. Densities outside the
// bounds are taken at the bounds.
TEST_F(FabricWriterTest, DensitiesAreAFixedPointOfReadSaveRead) {
    auto bits = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    auto fromBits = [](uint32_t u) {
        float v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    };
    auto text = [](float v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.9g", double(v));
        return std::string(buf);
    };
    const float low = 0.1f, high = 100000.0f;
    struct Pair {
        std::string warp, weft;   // as the source file has them
        std::string saved;        // the densities line written ("": not checked)
    };
    std::vector<Pair> pairs = {
        {"0", "0.1", "0.1 0.1"},
        {"65533", "0.1", "65533 0.1"},
        {text(std::nextafter(low, 0.0f)), text(low), "0.1 0.1"},
        {text(std::nextafter(low, 1.0f)), "100000", "0.10000001 100000"},
        {text(std::nextafter(high, 0.0f)), text(std::nextafter(high, 1e9f)), "99999.99 100000"},
        {"-5", "1e30", "0.1 100000"},
        {"0.3", "123.456", "0.3 123.456"},
    };
    // Floats drawn evenly over the representations between the bounds.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<uint32_t> draw(bits(low), bits(high));
    const size_t edges = pairs.size();
    for (int k = 0; k < 16; ++k) pairs.push_back({text(fromBits(draw(random))), text(fromBits(draw(random))), ""});
    for (const bool tech : {false, true}) {
        for (const Pair &p : pairs) {
            // The TECH variant with the edge values.
            if (tech && size_t(&p - pairs.data()) >= edges) break;
            SCOPED_TRACE(p.warp + " " + p.weft + (tech ? " (TECH)" : ""));
            FabricGen g;
            if (tech) {
                g.second = "TECH\n";
                g.techLine = "4 40 1.5 1 1 180 300 5.5 7.25\n";
            }
            g.densities = p.warp + " " + p.weft + "\n";
            const std::string out = roundTrip("fabric", put("d.fab", g.text()), tech ? "28" : "0");
            ASSERT_TRUE(has(out, "status 1")) << out.substr(0, 200);
            std::istringstream saved(qtest::readText(dir.file("saved.g")));
            std::string densities;
            for (int n = 0; n < 4; ++n) std::getline(saved, densities);
            if (!p.saved.empty()) {
                EXPECT_EQ(densities, p.saved);
            }
            // Each written density is the shortest text of its float.
            std::istringstream in(densities);
            std::string w, f;
            in >> w >> f;
            for (const std::string &t : {w, f}) {
                const float v = std::strtof(t.c_str(), nullptr);
                EXPECT_GE(v, low);
                EXPECT_LE(v, high);
                // Its significant digits are the fewest that read back as it.
                std::string digits;
                for (char c : t)
                    if (c >= '0' && c <= '9') digits += c;
                digits.erase(0, digits.find_first_not_of('0'));
                digits.erase(digits.find_last_not_of('0') + 1);
                int fewest = 1;
                char shorter[64];
                for (; fewest < 9; ++fewest) {
                    std::snprintf(shorter, sizeof shorter, "%.*g", fewest, double(v));
                    if (std::strtof(shorter, nullptr) == v) break;
                }
                EXPECT_EQ(int(digits.size()), fewest) << t;
            }
        }
    }
}

// A TECH file (save type 28) read as a fabric, as a TECH file and saved
// again: the values of the source come back and the bytes stay.
TEST_F(FabricWriterTest, TechFileIsTheInverseOfItsReaders) {
    struct Case {
        const char *name, *densities, *techLine;
        bool countsApplied;
        std::vector<std::string> shown;  // in the TECH file's fabric dump
    };
    const Case cases[] = {
        {"counts applied", "225 180\n", "4 40 1.5 12 20 180 300 5.5 7.25\n", true,
         {"warp-density 225", "weft-density 180", "yarn 3 Y_COUNT=12", "yarn 30 Y_COUNT=20"}},
        // Counts of 1 leave the yarns alone; ends and density are clamped.
        {"counts kept", "100 100\n", "0 70000 2 1 1 150.5 0.01 0 3\n", false, {"warp-density 100", "weft-density 100"}},
        {"one side 1", "12.5 33.25\n", "2 60 0 1 9 10 1000 1 2\n", false, {"warp-density 12.5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FabricGen g;
        g.second = "TECH\n";
        g.densities = c.densities;
        g.techLine = c.techLine;
        // The denting the program gives a fabric without one.
        g.properties = line("DENTING=", "2") + line("REGULATOR=");
        g.tail = line("Y_DEF=", "A") + line("Y_NAME=", "Wool") + line("Y_END") + "# osnova\n0\n#\n-1\n4A 4B\n# Colors\n2\n" +
                 "255 0 0\n0 0 255\n#\n1\n2a 2b\n";
        const std::string source = put("src.fab", g.text());
        const std::string saved = dir.file("saved.tech");
        int code = -1;
        const std::string dump = run({"fabric", source, "--save", "28", saved}, &code);
        ASSERT_EQ(code, 0) << dump.substr(0, 300);
        const std::string text = qtest::readText(saved);
        EXPECT_EQ(text.rfind("# Fabric\nTECH\n#\n", 0), 0u) << text.substr(0, 80);
        // Read as a fabric: the same dump, and saving again the same bytes.
        const std::string out = roundTrip("fabric", saved, "28");
        std::string expected = dump;
        const size_t utf8 = expected.find("\nUTF8=0\n");
        if (utf8 != std::string::npos) expected.replace(utf8, 8, "\nUTF8=1\n");
        EXPECT_EQ(firstDifference(expected, out), "");
        for (const auto &s : c.shown) EXPECT_TRUE(has(out, s)) << s << "\n" << out.substr(0, 300);
        // Read as a TECH file: the technical values of the source. A TECH
        // file gives its warp count to every warp yarn, even a count of 1,
        // which the fabric's reader leaves alone; files are written in UTF-8.
        auto technical = [&](const std::string &file) {
            std::istringstream in(run({"tech", file}));
            std::string kept, l;
            while (std::getline(in, l))
                if (l != "UTF8=0" && l != "UTF8=1" && (c.countsApplied || l.find("yarn ") == std::string::npos)) kept += l + "\n";
            return kept;
        };
        EXPECT_EQ(firstDifference(technical(source), technical(saved)), "");
        // Read into a snapshot: the patterns, colours, yarns, weave and flags
        // of the source.
        auto snapshot = [&](const std::string &file) {
            std::string out = run({"techsnap", file});
            // The file's name differs, and the end count is written as the
            // fabric holds it (clamped to 50..65533).
            // A snapshot takes no yarn counts from the TECH line; the
            // written yarns carry the counts the fabric got from it.
            for (const char *key : {"\nname ", "\ntech-count ", "\nyarn 0 Y_COUNT="}) {
                const size_t at = out.find(key);
                if (at != std::string::npos) out.erase(at + 1, out.find('\n', at + 1) - at);
            }
            return out;
        };
        std::string snap = snapshot(saved), sourceSnap = snapshot(source);
        EXPECT_TRUE(has(snap, "techsnap 1")) << snap.substr(0, 200);
        // Every fabric is written with its colourway table.
        const size_t at = sourceSnap.find("\nflags 0x0000\n");
        ASSERT_NE(at, std::string::npos) << sourceSnap.substr(0, 200);
        sourceSnap.replace(at, 14, "\nflags 0x0020\n");
        EXPECT_EQ(firstDifference(sourceSnap, snap), "");
    }
}

// ---- TECH files read into a snapshot ----------------------------------------

TEST_F(FabricFileTest, TechFilesIntoSnapshots) {
    // A 48 ends wide weave for the coupe length.
    const std::string wide = line("BINDING") + line("DIM=", "48 2") + line("BATMAP=") +
                             weavegen::weaveBytes({std::string(48, '1'), std::string(48, '0')}, 48) + line("END");
    struct Case {
        const char *name;
        void (*edit)(FabricGen &);
        int code;  // qfabric's exit code
        std::vector<std::string> shown, absent;
    };
    const Case cases[] = {
        {"plain", [](FabricGen &) {}, 0,
         {"techsnap 1", "fabric-file 1", "name t.tech", "density 22.5 18", "tech-count 40", "flags 0x0000",
          "image 0 0 0", "pattern 0 -1 4A 4B colours 2 2 threads 0 0 0 0 1 1 1 1",
          "pattern 1 1 2a 2b colours 2 2 threads 0 0 1 1", "weave 4 4 \"\"", "1010"},
         {}},
        {"second line not TECH", [](FabricGen &g) { g.second = "a free line\n"; }, 1,
         {"techsnap 0", "fabric-file 1"}, {}},
        {"old header", [](FabricGen &g) { g.header = "# Ime \n"; }, 1, {"techsnap 0", "fabric-file 0"}, {}},
        {"third line without hash", [](FabricGen &g) { g.third = "x\n"; }, 1, {"techsnap -1"}, {}},
        {"warp colours fail", [](FabricGen &g) { g.tail = "# osnova\n0\n#\n-1\n4A\n# Colors\n0\n#\n1\n2a\n"; }, 1,
         {"techsnap -1"}, {}},
        {"weft decodes to nothing", [](FabricGen &g) { g.tail = "# osnova\n0\n#\n-1\n4A\n#\n1\n\n"; }, 1,
         {"techsnap -1"}, {}},
        {"first weft density pattern kept",
         [](FabricGen &g) { g.properties = line("VAR_WEFT_DENSITY=", "4A 4B") + line("VAR_WEFT_DENSITY=", "2A"); }, 0,
         {"flags 0x0080", "pattern 3 -1 4A 4B colours 2 2 threads 0 0 0 0 1 1 1 1"}, {}},
        {"denting taken until it is a spacing text",
         [](FabricGen &g) {
             g.properties = line("DENTING=", "2x") + line("DENTING=", "4 (2 3)-1") + line("DENTING=", "3");
         },
         0, {"DENTING=4 (2 3)-1 1 9"}, {}},
        {"image width alone",
         [](FabricGen &g) { g.trailing = line("IMAGE_X=", "300") + line("CONVERSION_TYPE=", "4"); }, 0,
         {"image 300 300 0", "flags 0x0300"}, {}},
        {"image with colours",
         [](FabricGen &g) { g.trailing = designImageSection() + line("CONVERSION_TYPE=", "3") + line("VARIANTS=", "1"); },
         0, {"image 3 2 2", "flags 0x0020"}, {}},
        {"head flags",
         [](FabricGen &g) {
             g.properties = line("WB_FABRICS=", "1") + line("WRINKLE_FILE=", "w.png") + line("OVERPRINT_HOLE=", "1") +
                            line("DOUBLE_WEFT_INSERTION=", "1");
         },
         0, {"flags 0x0458"}, {}},
        // The used colours come first: C moves to B with its colour.
        {"warp colours compacted",
         [](FabricGen &g) { g.tail = "# osnova\n0\n#\n-1\n2A 2C\n# Colors\n3\n255 0 0\n0 255 0\n0 0 255\n#\n1\n1a 1y\n"; },
         0, {"pattern 0 -1 2A 2C colours 2 2 threads 0 0 1 1", "pattern 1 1 1a 1y colours 2 25 threads 0 24",
             "flags 0x0002"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FabricGen g;
        g.second = "TECH\n";
        g.densities = "225 180\n";
        g.techLine = "4 40 1.5 12 20 180 300 5.5 7.25\n";
        g.tail = line("Y_DEF=", "A") + line("Y_NAME=", "Wool") + line("Y_END") +
                 "# osnova\n0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
        c.edit(g);
        int code = -1;
        const std::string out = run({"techsnap", put("t.tech", g.text())}, &code);
        EXPECT_EQ(code, c.code) << out.substr(0, 400);
        for (const auto &l : c.shown) EXPECT_TRUE(has(out, l)) << l << "\n" << out.substr(0, 600);
        for (const auto &l : c.absent) EXPECT_FALSE(has(out, l)) << l;
    }
    // The coupe length against the weave's 48 ends.
    for (const auto &[length, flagged] : {std::pair<const char *, bool>{"40", true}, {"48", false}}) {
        SCOPED_TRACE(length);
        FabricGen g;
        g.second = "TECH\n";
        g.techLine = "0 40 0 1 1 0 0 0 0\n";
        g.properties = line("COUPE_LENGTH_SIM=", length) + line("COUPE_LENGTH_SIM=", "10");
        g.weave = wide;
        const std::string out = run({"techsnap", put("c.tech", g.text())});
        EXPECT_TRUE(has(out, flagged ? "flags 0x0004" : "flags 0x0000")) << out.substr(0, 300);
        EXPECT_TRUE(has(out, "weave 48 2 \"\""));
    }
    // A file that is not there.
    int code = -1;
    const std::string out = run({"techsnap", dir.file("missing.tech")}, &code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(has(out, "techsnap 0") && has(out, "fabric-file 0")) << out;
}

TEST_F(FabricFileTest, ReaderEdgeCases) {
    struct Case {
        const char *name;
        void (*edit)(FabricGen &);
        std::vector<std::string> settings;
        int status;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"ime_header", [](FabricGen &g) { g.header = "# Ime \n"; }, {}, 1, {}},
        {"header_without_blank", [](FabricGen &g) { g.header = "#Fabric\n"; }, {}, -1, {}},
        {"densities_100_become_350", [](FabricGen &g) { g.densities = "100 100\n"; }, {}, 1,
         {"warp-density 350", "weft-density 350"}},
        {"density_0_clamped", [](FabricGen &g) { g.densities = "0 200000\n"; }, {}, 1,
         {"warp-density 0.100000001", "weft-density 100000"}},  // the float 0.1
        {"density_nan", [](FabricGen &g) { g.densities = "nan 100\n"; }, {}, 0, {}},
        {"third_line_without_hash", [](FabricGen &g) { g.third = "x\n"; }, {}, 0, {}},
        {"ends_after_weave", [](FabricGen &) {}, {}, 1, {"VARIANTS=1", "WEFT_LAYOUT="}},
        {"selvedge_3_missing",
         [](FabricGen &g) { g.selvedges = line("WEAVE_NO=", "3") + FabricGen::weaveSection(); }, {}, 1,
         {"Missing 3 selvedge weave!"}},
        {"selvedge_into_scratch_slot",
         [](FabricGen &g) { g.selvedges = line("WEAVE_NO=", "5") + FabricGen::weaveSection(); },
         {"SAVE_SELVEDGE_IN_FABRIC=0"}, 1,
         {"loomweave 14 4 4 \"\""}},
        // A one-colour selvedge of the TECH line's four threads; a letter
        // index that is not a number is passed over.
        {"selvedge_colour_b",
         [](FabricGen &g) {
             g.second = "TECH\n";
             g.techLine = "4 40 1.5 1 1 180 300 5.5 7.25\n";
             g.tail = line("BACKCOLOR=", "10 20 30") + line("SELVEDGE=", "1") + g.tail.substr(g.tail.find("#Y_DEF="));
         },
         {}, 1, {"pattern 2 0 4B"}},
        {"selvedge_colour_not_a_number",
         [](FabricGen &g) {
             g.second = "TECH\n";
             g.techLine = "4 40 1.5 1 1 180 300 5.5 7.25\n";
             g.tail = line("BACKCOLOR=", "10 20 30") + line("SELVEDGE=", "x") + g.tail.substr(g.tail.find("#Y_DEF="));
         },
         {}, 1, {"pattern 2 0 "}},
        {"colourways_0", [](FabricGen &g) { g.colourways = line("VARIANTS=", "0") + "x\n"; }, {}, 0, {}},
        {"colourways_501", [](FabricGen &g) { g.colourways = line("VARIANTS=", "501") + "x\n"; }, {}, 0, {}},
        {"colourway_type_4", [](FabricGen &g) { g.colourwayHeader = line("VARIANTS_TYPE=", "4") + "x\n"; }, {}, 0,
         {}},
        {"colourway_last_line_fails",
         [](FabricGen &g) { g.colourwayHeader = line("VAR_DUMMY0=", "1"); }, {}, 0, {}},
        {"layout_not_kept",
         [](FabricGen &g) { g.layout = line("LOOM_LAYOUT") + line("WEFT_LAYOUT=", "2A") + line("END"); }, {}, 1,
         {"WEFT_LAYOUT="}},
        {"image_refused", [](FabricGen &g) { g.selvedges = line("IMAGE_TYPE=", "1"); }, {}, 0, {}},
        // The conversion settings are part of the image.
        {"image_without_conversion", [](FabricGen &g) { g.selvedges = designImageSection(); }, {}, 0, {}},
        {"image_section_read",
         [](FabricGen &g) {
             g.selvedges = designImageSection() + line("CONVERSION") + line("CONVERSION_TYPE=", "4") + line("END");
         },
         {}, 1,
         {"IMAGE_TYPE=1", "IMAGE_X=3", "IMAGE_Y=2", "IMAGE_BPP=8", "IMAGE_X_DPI=100000", "JAC_WEAVE_X=12", "design",
          "000101", "000001", "designcolour 0 10 20 30 10 20 30 0 0 0 \"\" \"\" 4",
          "designcolour 1 200 100 50 200 100 50 0 0 0 \"\" \"\" 2"}},
        // The conversion settings after the image are read with it.
        {"image_then_conversion_read",
         [](FabricGen &g) {
             g.selvedges = designImageSection() + line("CONVERSION") + line("CONVERSION_TYPE=", "5") + line("END");
         },
         {}, 1, {"CONVERSION_TYPE=4", "VARIANTS=1"}},
        {"image_then_bad_conversion",
         [](FabricGen &g) {
             g.selvedges = designImageSection() + line("CONVERSION") + line("CONVERSION_TYPE=", "2") + line("END");
         },
         {}, 0, {}},
        // A failure no later line can clear.
        {"failed_properties_then_selvedge",
         [](FabricGen &g) {
             g.properties = line("COUPE_LENGTH_SIM=", "3");
             g.selvedges = line("WEAVE_NO=", "0") + FabricGen::weaveSection();
         },
         {}, 0, {}},
        {"failed_weave_then_colourway_header",
         [](FabricGen &g) {
             g.weave = line("BINDING") + line("XDIM=", "0") + line("END");
             g.colourwayHeader = line("VAR_DUMMY0=", "1") + "x\n";
         },
         {}, 0, {}},
        {"properties_first_line", [](FabricGen &g) { g.third = "#\n100 120\nx\n"; g.densities = ""; }, {}, 0, {}},
        {"coupe_length_4",
         [](FabricGen &g) {
             g.properties = line("COUPE_LENGTH_SIM=", "4");
             g.weave = FabricGen::longFloatWeave();
         },
         {}, 1, {"COUPE_SIM=1", "COUPE_LENGTH_SIM=4", "COUPE_TYPE_SIM=2"}},
        // A weave without floats to cut switches the fil-coupe off; its
        // length stays.
        {"coupe_off_without_floats", [](FabricGen &g) { g.properties = line("COUPE_LENGTH_SIM=", "200"); }, {}, 1,
         {"COUPE_SIM=0", "COUPE_LENGTH_SIM=200"}},
        {"overprint_zoom_0",
         [](FabricGen &g) { g.properties = line("OVERPRINT_ZOOM=", "0"); }, {}, 1, {"OVERPRINT_ZOOM=100"}},
        {"overprint_zoom_9", [](FabricGen &g) { g.properties = line("OVERPRINT_ZOOM=", "9"); }, {}, 0, {}},
        {"loss_nan", [](FabricGen &g) { g.properties = line("LOSS_WARP=", "nan"); }, {}, 0, {"LOSS_WARP=8"}},
        {"width_inf", [](FabricGen &g) { g.properties = line("REED_NO=", "inf"); }, {}, 0, {"REED_NO=16"}},
        {"price_nan", [](FabricGen &g) { g.price = line("PRICE") + line("P_WEAVING=", "nan"); }, {}, 0, {}},
        {"warp_reed_below_1",
         [](FabricGen &g) { g.properties = line("REED_NO=", "12") + line("WARP_REED_NO=", "0.5"); }, {}, 1,
         {"WARP_REED_NO=12"}},
        {"weft_shade_map_second_form",
         [](FabricGen &g) { g.properties = line("B_SHADES_Y=", "2") + line("B_MAP_Y=", "AVBU"); }, {}, 1,
         {"B_MAP_Y=25.1:26 26.1:25"}},
        {"shade_map_bad_letters_ignored",
         [](FabricGen &g) { g.properties = line("B_SHADES_X=", "2") + line("B_MAP_X=", "AZ!BCD"); }, {}, 1,
         {"B_MAP_X=2.1:3"}},
        // Out of place: the keyword is not read and the rows after it stay;
        // the file still opens, with its yarns and patterns.
        {"keyword_out_of_place",
         [](FabricGen &g) { g.properties = line("LOSS_WEFT=", "5") + line("FNAME=", "late") + line("CWW_MIN=", "7"); },
         {}, 1, {"LOSS_WEFT=5", "FNAME=", "CWW_MIN=1", "yarn 0 Y_NAME=Wool", "pattern 1 1 2a 2b"}},
        // Texts of older files come from the code page the settings name.
        {"latin2_text", [](FabricGen &g) { g.properties = line("FNAME=", "\xb1"); }, {"OLD_8859=2"}, 1,
         {"FNAME=\xc4\x85"}},
        {"empty_text_not_converted", [](FabricGen &g) { g.properties = line("FNAME=", ""); }, {}, 1, {"FNAME="}},
        {"blanket_copy_of_later_entry",
         [](FabricGen &g) {
             g.blanket = line("WB_FABRICS=", "3") + line("WB_FABRIC=", "1") + line("WEAVE_NO=", "2");
         },
         {}, 0, {}},
        {"blanket_layout_rows_cut_at_25",
         [](FabricGen &g) {
             g.blanket = line("WB_FABRICS=", "1") + line("WB_YARNS=", "2") + line("WB_FABRIC=", "0") +
                         line("WB_VERSIONS=", "1") + line("WB_WEFT_LAYOUT=", std::string(30, 'b'));
         },
         {}, 1, {"WB_WEFT_LAYOUT 0 bbbbbbbbbbbbbbbbbbbbbbbbb"}},
        {"wrong_weft_blanket_fabric",
         [](FabricGen &g) {
             g.blanket = line("WB_FABRICS=", "2") + line("WB_YARNS=", "1") + line("WB_FABRIC=", "0") +
                         line("WB_VERSIONS=", "2") + line("WB_WEFT_LAYOUT=", "ab") + line("WB_FABRIC=", "1") +
                         line("WB_VERSIONS=", "1") + line("WB_WEFT_LAYOUT=", "c");
         },
         {}, 1, {"Wrong weft blanket fabric:  1"}},
        {"price_absent_with_price_setting", [](FabricGen &) {}, {"SHOW_PRICE=1"}, 1,
         {"P_WARPING=1", "P_PROVISIONS=1"}},
        // A colourway's yarn block copied to further letters stays in the colourway.
        {"colourway_yarn_letters",
         [](FabricGen &g) {
             g.colourways = line("VARIANTS=", "1") + line("VAR_YARN=", "0 -1") + line("Y_DEF=", "AE") +
                            line("Y_NAME=", "Silk") + line("Y_END") + line("END") + "x\n";
         },
         {}, 1, {"variant 0 yarn 0 Y_NAME=Silk", "variant 0 yarn 4 Y_NAME=Silk"}},
        // The block goes into the yarn that "VAR_YARN=" names, whatever its letter.
        {"colourway_yarn_into_its_number",
         [](FabricGen &g) {
             g.colourways = line("VARIANTS=", "1") + line("VAR_YARN=", "30 -1") + line("Y_DEF=", "A") +
                            line("Y_NAME=", "Linen") + line("Y_END") + line("END") + "x\n";
         },
         {}, 1, {"variant 0 yarn 30 Y_NAME=Linen"}},
        {"colourway_yarn_50",
         [](FabricGen &g) { g.colourways = line("VARIANTS=", "1") + line("VAR_YARN=", "50 -1") + line("END") + "x\n"; },
         {}, 0, {}},
        {"colourway_source_below_minus_1",
         [](FabricGen &g) { g.colourways = line("VARIANTS=", "1") + line("VAR_YARN=", "1 -2") + line("END") + "x\n"; },
         {}, 0, {}},
        {"colourway_source_later",
         [](FabricGen &g) {
             g.colourways = line("VARIANTS=", "2") + line("END") + line("VAR_YARN=", "1 120") + line("END") + "x\n";
         },
         {}, 0, {}},
        {"colourway_protect_above_count",
         [](FabricGen &g) { g.colourways = line("VARIANTS=", "2") + line("VAR_PROTECT=", "3") + line("END") +
                                          line("END") + "x\n"; },
         {}, 0, {}},
        {"colourway_line_without_hash",
         [](FabricGen &g) { g.colourways = line("VARIANTS=", "1") + "VAR_NAME=x\n" + line("END") + "x\n"; }, {}, 0,
         {}},
        {"tech_variant_keeps_100",
         [](FabricGen &g) {
             g.second = "TECH\n";
             g.densities = "100 100\n";
             g.techLine = "4 40 1.5 1 1 180 300 5.5 7.25\n";
         },
         {}, 1, {"warp-density 100", "TECH_VALUES=50 1.5 180 300 5.5 7.25", "LOSS_WARP=7.25"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FabricGen g;
        c.edit(g);
        const std::string out = fabric(g, c.settings, (std::string(c.name) + ".fab").c_str());
        EXPECT_TRUE(has(out, "status " + std::to_string(c.status))) << out.substr(0, 60);
        for (const std::string &l : c.shown) EXPECT_TRUE(has(out, l)) << l;
    }
}

// A blanket entry's file name in a file of before "UTF8=" is in the code
// page of the settings, as the other texts; in UTF-8 it stands as it is.
TEST_F(FabricFileTest, BlanketFileNamesTakeTheCodePage) {
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "utf8" : "latin1");
        FabricGen g;
        g.properties = utf8 ? line("UTF8=") : "";
        g.blanket = line("WB_FABRICS=", "1") + line("WB_FABRIC=", "0") +
                    line("WB_FILENAME=", utf8 ? "000/caf\xc3\xa9.fab" : "000/caf\xe9.fab");
        const std::string out = fabric(g);
        EXPECT_TRUE(has(out, "status 1")) << out.substr(0, 200);
        EXPECT_NE(out.find("WB_FILENAME=0 " + dir.path() + "/caf\xc3\xa9.fab"), std::string::npos);
    }
}

// ---- TECH, price, stored pattern and loom layout files -------------------

TEST_F(FabricFileTest, TechFileTakesOnlyTheTechnicalValues) {
    FabricGen base;
    base.properties = line("FNAME=", "Kept") + line("REED_NO=", "20") + line("LOSS_WEFT=", "6");
    base.price = line("PRICE") + line("P_WARPING=", "1") + line("P_WEAVING=", "2") + line("P_PIECES_LENGTH=", "40");
    const std::string fab = put("base.fab", base.text());
    FabricGen tech;
    tech.second = "TECH\n";
    tech.densities = "250 999\n";
    tech.techLine = "6 3000 1.5 48 1 190 300 5.5 7.25\n";
    tech.properties = line("FNAME=", "Other") + line("REED_NO=", "14") + line("LOSS_WEFT=", "3");
    tech.price = line("PRICE") + line("P_WARPING=", "9") + line("P_WEAVING=", "9");
    tech.tail = line("Y_DEF=", "A") + line("Y_NAME=", "Tech yarn") + line("Y_END") + "#\n1\n#\n-1\n8A\n";
    const std::string t = put("t.tech", tech.text());
    int code = 0;
    const std::string out = run({"fabric", fab, "tech", t}, &code);
    EXPECT_TRUE(has(out, "status 1")) << out.substr(0, 60);
    for (const char *l : {"warp-density 250", "weft-density 120", "FNAME=Kept", "REED_NO=14", "LOSS_WEFT=6",
                          "P_WARPING=9", "P_WEAVING=2", "yarn 0 Y_COUNT=48", "yarn 24 Y_COUNT=48",
                          "TECH_VALUES=3000 0 190 0 0 8", "pattern 1 1 2a 2b",
                          // The TECH price has no pieces length: the fabric's
                          // tailoring flag stays as it was.
                          "P_TAILORING_FLAG=1"})
        EXPECT_TRUE(has(out, l)) << l;
    // Without "TECH" on the second line the properties follow the densities.
    FabricGen plain = tech;
    plain.second = "no\n";
    plain.techLine.clear();
    const std::string out2 = run({"tech", put("p.tech", plain.text())});
    EXPECT_TRUE(has(out2, "status 1")) << out2.substr(0, 60);
    EXPECT_TRUE(has(out2, "REED_NO=14"));
    // The weft lines are passed over as they stand: a weft type out of range
    // fails nothing and the weft stays.
    FabricGen weft = tech;
    weft.tail = line("Y_DEF=", "A") + line("Y_END") + "#\n0\n#\n-1\n8A\n#\n7\n3c\n";
    const std::string out4 = run({"fabric", fab, "tech", put("w.tech", weft.text())});
    EXPECT_TRUE(has(out4, "status 1")) << out4.substr(0, 60);
    EXPECT_TRUE(has(out4, "pattern 1 1 2a 2b"));
    // Yarn counts of 1 and 1 in a fabric's TECH line leave the counts alone.
    FabricGen ones;
    ones.second = "TECH\n";
    ones.techLine = "0 100 0 1 1 0 0 0 0\n";
    const std::string out3 = fabric(ones);
    EXPECT_TRUE(has(out3, "status 1"));
    EXPECT_EQ(out3.find("Y_COUNT="), std::string::npos);
}

TEST_F(FabricFileTest, PriceStoredPatternAndLayoutFiles) {
    struct Case {
        const char *kind;
        std::string text;
        int status;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"price", line("PRICE") + line("P_WEAVING=", "3.25"), 1, {"P_WEAVING=3.25", "P_TAILORING_FLAG=0"}},
        {"price",
         line("PRICE") + line("P_WARPING=", "1") + line("P_PIECES_LENGTH=", "40") + line("P_TAILORING=", "2") +
             line("P_PROVISIONS=", "5"),
         1, {"P_WARPING=1", "P_PIECES_LENGTH=40", "P_TAILORING=2", "P_PROVISIONS=5", "P_TAILORING_FLAG=1"}},
        {"price", line("COST") + line("P_WEAVING=", "3"), 0, {"P_WEAVING=0"}},
        {"pattern-warp", line("WW_CRC=", "12345 8 0") + line("WW_PATTERN=", "4A 4B"), 1,
         {"pattern 0 -1 4A 4B", "pattern-hash 12345 0"}},
        {"pattern-weft", line("WW_CRC=", "7 2 1") + line("WW_PATTERN=", "2a"), 1, {"pattern 1 -1 2a"}},
        // The pattern line alone loads, and the load is done.
        {"pattern-warp", line("WW_PATTERN=", "4A"), 1, {"pattern 0 0 4A"}},
        {"pattern-warp", line("WW_CRC=", "x") + line("WW_PATTERN=", "4A"), 0, {}},
        // A hash line without the pattern line leaves the fabric alone.
        {"pattern-warp", line("WW_CRC=", "12345 8 0"), 0,
         {"pattern 0 0 ", "pattern-hash 0 0"}},
        {"loomlayout",
         line("LOOM_LAYOUT") + line("NO_HOOKS=", "8") + line("WEFT_LAYOUT=", "2a 3b 4c") +
             line("HOOK_LAYOUT=", "8C 100B 8D") + line("JAC_TOP_BOTTOM_EDGE=", "4") + line("END"),
         1, {"NO_HOOKS=8", "WEFT_LAYOUT=2A 3B 4C", "HOOK_LAYOUT=8C 100B 8D", "JAC_TOP_BOTTOM_EDGE=4",
             "T_JAC_BOTTOM_EDGE=4"}},
        {"loomlayout", line("LOOM_LAYOUT") + line("WEFT_LAYOUT=", "2A 3B ") + line("END"), 0, {}},
        {"loomlayout", line("LOOM_LAYOUT") + line("WEFT_LAYOUT=", "2A 0B 5C") + line("END"), 1,
         {"WEFT_LAYOUT=2A"}},
        {"loomlayout", line("LOOM_LAYOUT") + line("WEAVE_SHUFFLE=", "1 2a") + line("END"), 0, {}},
        {"loomlayout", line("LOOM_LAYOUT") + line("WEAVE_SHUFFLE=", "1 2 3") + line("END"), 1,
         {"WEAVE_SHUFFLE=1 2 3"}},
        {"loomlayout", line("LOOM_LAYOUT") + line("NO_HOOKS=", "7") + line("END"), 0, {}},
        {"loomlayout", line("LOOM_LAYOUT") + line("WEAVE_NO=", "17") + line("END"), 0, {}},
        {"loomlayout", line("LOOM_LAYOUT") + line("NO_HOOKS=", "8"), 0, {}},
        {"loomlayout", line("LOOM_LAYOUT") + "NO_HOOKS=8\n" + line("END"), 0, {}},
        {"loomlayout", line("LAYOUT") + line("END"), 0, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(n));
        const std::string out = run({c.kind, put("f" + std::to_string(n++), c.text)});
        EXPECT_TRUE(has(out, "status " + std::to_string(c.status))) << out.substr(0, 60);
        for (const std::string &l : c.shown) EXPECT_TRUE(has(out, l)) << l;
    }
    // A selvedge weave of a layout goes to the scratch slot while the fabric
    // keeps its own.
    const std::string layout = put("l.lay", line("LOOM_LAYOUT") + line("WEAVE_NO=", "0") +
                                                FabricGen::weaveSection() + line("END"));
    EXPECT_TRUE(has(run({"--set", "SAVE_SELVEDGE_IN_FABRIC=1", "loomlayout", layout}), "loomweave 14 4 4 \"\""));
    EXPECT_TRUE(has(run({"--set", "SAVE_SELVEDGE_IN_FABRIC=0", "loomlayout", layout}), "loomweave 0 4 4 \"\""));
}

}  // namespace

namespace {

std::string gzipped(const std::string &data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

// A jacquard fabric: the design image as a gzip stream (the decompressor reads
// ahead into the settings), then conversion settings with colour blocks in
// both forms and a saved colour order, then the fabric's colourway header.
TEST_F(FabricFileTest, JacquardFabricWithGzipImageAndConversionSettings) {
    FabricGen g;
    const std::string pixels("\0\1\2\2\1\0", 6);
    const std::string block = line("BINDING") + line("DIM=", "2 2") + line("BATMAP=") +
                              weavegen::weaveBytes({"10", "01"}, 2) + line("END");
    g.selvedges = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") +
                  line("IMAGE_COLOR=", "0\x01" "0 0 0") + line("IMAGE_COLOR=", "1\x01" "255 0 0") +
                  line("IMAGE_COLOR=", "2\x01" "0 0 255") + line("IMAGE_DATA=") + gzipped(pixels) +
                  line("CONVERSION") + line("CONVERSION_TYPE=", "4") + line("JAC_FIX_FLOATS=", "1") +
                  line("COUPE_LENGTH=", "10") + line("JAC_WEAVE_ORDER=", "3") + "0 0 255\n255 0 0\n0 0 0\n" +
                  line("WEAVE_NO=", "255 0 0") + block + line("WEAVE_WEFT_WISH=", "C") +
                  line("WEAVE_NO=", "0 0 255 0") + line("END");
    g.colourwayHeader = line("VAR_PROTECT=", "7") + "x\n";
    const std::string out = fabric(g);
    ASSERT_TRUE(has(out, "status 1")) << out.substr(out.find("\nwarp-density"));
    for (const char *l : {"IMAGE_TYPE=1", "IMAGE_X=3", "IMAGE_Y=2", "design", "000102", "020100",
                          "designcolour 1 255 0 0 255 0 0 0 0 0 \"\" \"\" 2", "CONVERSION_TYPE=4",
                          "JAC_FIX_FLOATS=1", "COUPE_LENGTH=10", "JAC_WEAVE_ORDER=3 0 0 255 255 0 0 0 0 0",
                          "colour-order 2 1 0", "assign 1 0 2 2", "assign 2 0 2 2", "weftwish 1 C", "VAR_PROTECT=7"})
        EXPECT_TRUE(has(out, l)) << l;
    // The weaves sit at their colour's position in the saved order (blue
    // first); the dump names each by its palette index (blue 2, not its
    // position 0), the rows after their header.
    EXPECT_NE(out.find("\nassign 1 0 2 2\n10\n01\n"), std::string::npos);
    EXPECT_EQ(out.find("\nassign 0 0"), std::string::npos);
}
