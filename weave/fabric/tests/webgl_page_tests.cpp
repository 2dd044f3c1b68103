// The WebGL fabric page and the 3D viewer textures, in the process: the
// written JavaScript evaluated by node, the rows decoded by the test's own
// reader and compared with float runs the test computes from the weave, the
// yarn textures read back by ImageMagick, the texture sizes, lists and the
// viewer folder's files, and the browser started through a recording script.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <numeric>
#include <thread>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/name_templates.h"
#include "fabric/save_files.h"
#include "fabric/shell_commands.h"
#include "fabric_common/text_tags.h"
#include "fabric/viewer_textures.h"
#include "fabric/yarn_file.h"
#include "fabric/webgl_page.h"
#include "qprint.h"
#include "qtest.h"
#include "shell/config.h"
#include "simulation/print/print_job.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_state.h"

namespace {

// ---- the test's own reader of the page ------------------------------------

// Runs `expression` (over the page's variables `v`) on the JavaScript file
// in node and returns its JSON.
std::string nodeJson(const std::string &file, const std::string &expression, const std::string &prelude = "") {
    const std::string script = "const vm=require('vm'),fs=require('fs');const v={};vm.runInNewContext(" + prelude +
                               "fs.readFileSync(process.argv[1],'utf8'),v);process.stdout.write(JSON.stringify(" +
                               expression + "));";
    std::string out;
    EXPECT_EQ(qtest::run({"node", "-e", script, file}, &out), 0) << file;
    return out;
}

// The strings of a JSON array of plain strings (letters, digits, '=' and '.').
std::vector<std::string> jsonStrings(const std::string &json) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = json.find('"', at)) != std::string::npos) {
        const size_t end = json.find('"', at + 1);
        out.push_back(json.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return out;
}

// Digit groups as counts of the letters that follow up to the next digit.
std::string expand(const std::string &t) {
    std::string out;
    size_t i = 0;
    while (i < t.size()) {
        int count = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) count = count * 10 + (t[i++] - '0');
        std::string letters;
        while (i < t.size() && !std::isdigit(static_cast<unsigned char>(t[i]))) letters += t[i++];
        for (int k = 0; k < count; ++k) out += letters;
    }
    return out;
}

// The letter of a float value: 'A'.. for clear runs, 'a'.. for raised ones.
char letterOf(int v, bool statesOnly = false) {
    if (v == 0) return '.';
    if (statesOnly) return v > 0 ? 'A' : 'a';
    return v > 0 ? char('A' + v - 1) : char('a' - v - 1);
}

// The float value of every position along a cyclic line of bits: the length
// of the run of equal bits through it (at most 25), negative when raised; a
// line without a change gives 26.
std::vector<int> expectedRuns(const std::vector<int> &bits) {
    const int n = int(bits.size());
    std::vector<int> out(static_cast<size_t>(n));
    bool uniform = std::all_of(bits.begin(), bits.end(), [&](int b) { return b == bits[0]; });
    for (int i = 0; i < n; ++i) {
        int len = 26;
        if (!uniform) {
            len = 1;
            for (int k = 1; k < n && bits[size_t((i + k) % n)] == bits[size_t(i)]; ++k) ++len;
            for (int k = 1; k < n && bits[size_t((i - k + n) % n)] == bits[size_t(i)]; ++k) ++len;
            len = std::min(len, 25);
        }
        out[size_t(i)] = bits[size_t(i)] ? -len : len;
    }
    return out;
}

// ---- fixtures ---------------------------------------------------------------

// `rows` by pick: '1' raised. Warp colours by end, weft colours by pick.
void setWeave(const std::vector<std::string> &rows, const std::vector<int> &warp = {},
              const std::vector<int> &weft = {}) {
    const int picks = int(rows.size()), ends = int(rows[0].size());
    allocMatrix(&weaveState.weave, ends, picks);
    weaveState.ends = ends;
    weaveState.picks = picks;
    for (int p = 0; p < picks; ++p)
        for (int e = 0; e < ends; ++e) setMatrixBit(&weaveState.weave, e, p, rows[size_t(p)][size_t(e)] == '1');
    auto pattern = [](int side, std::vector<int> colours) {
        if (colours.empty()) colours = {side == 0 ? 0 : 25};
        PatternRecord &r = patternRecords[side];
        r.sequence.assign(colours.begin(), colours.end());
        r.threadCount = int(colours.size());
    };
    pattern(0, warp);
    pattern(1, weft);
}

int bitOf(int e, int p) { return getMatrixBit(&weaveState.weave, e, p); }

class WebglTest : public ::testing::Test {
protected:
    qtest::TempDir dir;
    static void SetUpTestSuite() {
        setSetupDefaults("/data/", 1);
        readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt");
        initTextTagLengths();
        initWeaveDraftState();
        static ColorEntry table[kThreadColorSlots] = {};
        ThreadColorTable = table;
        for (auto &y : yarnTable) resetYarnRecord(&y);
        // The yarn textures go through the print library's PNG writer.
        commonDir = qtest::runDir() + "/common";
        printSettings.printerSlotCount = initPrintLib(commonDir.c_str()) + 1;
    }
    void SetUp() override {
        webglOwnFlags = WebglFlags();
        webglOwnFlags.noSmoothing = 1;
        webglSettings = WebglSettings();
        viewerFollowUps = 0;
        fabricProperties.coupeSim = 0;
        fabricProperties.coupeTypeSim = 0;
        setSetupPath(SK_PATH_HTML, dir.file("index.html").c_str());
        setSetupPath(SK_PATH_FABRIC, dir.file("Linen.qlf").c_str());
        setSetupStr(SK_HTML_NAME_FORMAT, "");
    }
    // The page written in the process into `name`.
    std::string page(const std::string &name = "Quillmark.webgl") {
        std::string text;
        EXPECT_TRUE(buildWebglPage(text, dir.file(name)));
        qtest::writeFile(dir.file(name), text);
        return dir.file(name);
    }
};

// The rows of a page decoded and compared with the runs of the weave.
void expectRowsOfWeave(const std::string &file, int NX, int NY) {
    EXPECT_EQ(nodeJson(file, "[v.weaveRepeatX,v.weaveRepeatY,v.yarnWeaveY.length,v.yarnWeaveX.length]"),
              "[" + std::to_string(NX) + "," + std::to_string(NY) + "," + std::to_string(NY) + "," +
                  std::to_string(NX) + "]");
    const std::vector<std::string> Y = jsonStrings(nodeJson(file, "v.yarnWeaveY"));
    const std::vector<std::string> X = jsonStrings(nodeJson(file, "v.yarnWeaveX"));
    ASSERT_EQ(int(Y.size()), NY);
    ASSERT_EQ(int(X.size()), NX);
    auto resolve = [](const std::vector<std::string> &rows, size_t i) {
        const std::string &r = rows[i];
        return r[0] == '=' ? expand(rows[size_t(std::atoi(r.c_str() + 1))]) : expand(r);
    };
    const int ends = weaveState.ends, picks = weaveState.picks;
    for (int i = 0; i < NY; ++i) {
        std::vector<int> bits;
        for (int e = 0; e < ends; ++e) bits.push_back(bitOf(e, i % picks));
        const std::vector<int> runs = expectedRuns(bits);
        std::string want;
        for (int k = 0; k < NX; ++k) want += letterOf(runs[size_t(k % ends)]);
        EXPECT_EQ(resolve(Y, size_t(i)), want) << "pick " << i;
    }
    for (int k = 0; k < NX; ++k) {
        std::vector<int> bits;
        for (int p = 0; p < picks; ++p) bits.push_back(bitOf(k % ends, p));
        const std::vector<int> runs = expectedRuns(bits);
        std::string want;
        for (int i = 0; i < NY; ++i) want += letterOf(runs[size_t(i % picks)]);
        EXPECT_EQ(resolve(X, size_t(k)), want) << "end " << k;
    }
}

// ---- run lengths and spacings ------------------------------------------------

TEST(WebglRunLength, GroupsAndRepeats) {
    struct Case {
        std::string text, written;
    } cases[] = {
        {std::string("ABABABABABABABAB") + "C", "8AB1C"},  // 8AB covers 16 letters, 1C follows
        {"abcde", "1abcde"},                                // too short to repeat
        {"aaaaaaaaaaaaaaaa", "16a"},                        // counts from 10 up in full
        {"aAaAaAaAaAaAaAaAaAaA", "10aA"},
        {"zzzzzzzzAbAbAbAbAbAbAbAb", "8z8Ab"},
    };
    for (const Case &c : cases) {
        std::string out;
        writeRunLength(out, c.text.data(), int(c.text.size()));
        EXPECT_EQ(out, c.written) << c.text;
        EXPECT_EQ(expand(out), c.text);
        EXPECT_EQ(expandRunLength(out), c.text);
    }
    // Ties keep the smaller period; the search stops at a period that
    // covers everything.
    int count = 0, period = 0;
    const std::string t = "abababababababab";
    findRepeat(t.data(), 0, int(t.size()), &count, &period);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(period, 2);  // period 4 covers the same 16 letters
    const std::string u = "aaaaaaaaaaaaaaaabbbb";
    findRepeat(u.data(), 0, int(u.size()), &count, &period);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(period, 1);
    findRepeat(u.data(), 16, int(u.size()), &count, &period);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(period, 1);
    std::string out;
    writeRunLength(out, u.data(), int(u.size()));
    EXPECT_EQ(out, "16a4b");
}

TEST(WebglSpacing, CountsAddUpToTheThreads) {
    const std::vector<float> P = {0.5f, 1.5f, 2.5f, 3.5f, 5.5f, 7.5f, 8.0f, 8.5f};
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7};
    std::string out;
    writeSpacingRuns(out, P, all, 8);
    EXPECT_EQ(out, "3,1,2,2,3,.5],\n");
    // The counts (every other number) add up to the threads.
    int total = 0, index = 0;
    for (size_t i = 0; i < out.size(); i = out.find(',', i) + 1, ++index) {
        if (index % 2 == 0) total += std::atoi(out.c_str() + i);
        if (out.find(',', i) == std::string::npos) break;
    }
    EXPECT_EQ(total, 8);
    out.clear();
    writeSpacingRuns(out, P, {2}, 1);
    EXPECT_EQ(out, "");  // one thread has no spacing
    writeSpacingRuns(out, P, {0, 1}, 2);
    EXPECT_EQ(out, "2,1],\n");
}

TEST(WebglText, StringsAreSafeInAPage) {
    EXPECT_EQ(jsString("a\"b\\c</script>"), "\"a\\\"b\\\\c\\u003c/script>\"");
    EXPECT_EQ(jsString("x\ny"), "\"x\\u000ay\"");
    EXPECT_EQ(jsString("x\ny", true), "\"x\\\ny\"");
    EXPECT_EQ(jsString("\xe2\x80\xa8\xe2\x80\xa9"), "\"\\u2028\\u2029\"");
    EXPECT_EQ(yarnTextureName("/h/Quillmark.webgl", 0), "/h/Quillmark_A0.png");
    EXPECT_EQ(yarnTextureName("Quillmark.webgl", 26), "Quillmark_B1.png");
    EXPECT_EQ(yarnTextureName("a.web", 3), "");
}

// ---- the page --------------------------------------------------------------

TEST_F(WebglTest, RowsAreTheFloatRunsOfTheWeave) {
    // A twill with a long float, shown larger than its repeat.
    setWeave({"11000000", "01100000", "00110000", "00011111", "10001000", "11111111"}, {0, 1, 1, 0}, {25, 26});
    webglSettings.ends = 10;
    webglSettings.picks = 9;
    const std::string file = page();
    expectRowsOfWeave(file, 10, 9);
}

TEST_F(WebglTest, SequencesSpacingsAndYarnLists) {
    setWeave({"10", "01"}, {0, 1, 1, 0}, {25, 26});
    ThreadColorTable[1] = ColorEntry{};
    ThreadColorTable[1].screenR = 10;
    ThreadColorTable[1].screenG = 20;
    ThreadColorTable[1].screenB = 30;
    webglSettings.ends = 8;
    webglSettings.picks = 4;
    const std::string file = page();
    EXPECT_EQ(expand(jsonStrings(nodeJson(file, "[v.yarnSequenceX]"))[0]), "abbaabba");
    EXPECT_EQ(expand(jsonStrings(nodeJson(file, "[v.yarnSequenceY]"))[0]), "abab");
    // Spacing counts add up to the threads in view.
    EXPECT_EQ(nodeJson(file, "[v.yarnOffsetCmX.filter((x,i)=>i%2==0).reduce((a,b)=>a+b,0),"
                             "v.yarnOffsetCmY.filter((x,i)=>i%2==0).reduce((a,b)=>a+b,0)]"),
              "[8,4]");
    EXPECT_EQ(nodeJson(file, "[v.yarnColorsX.length,v.yarnColorsX[1],v.yarnColorsY.length,v.yarnDiameterMmX.length]"),
              "[2,[10,20,30],2,2]");
    EXPECT_EQ(nodeJson(file, "[v.numYarnEdges,v.curvePrecision,v.yarnColorNames,v.fontName,v.textColor]"),
              "[8,2,false,\"helvetiker\",[255,255,255]]");
    EXPECT_EQ(nodeJson(file, "[v.warpText.length>0,v.closeText.length>0]"), "[true,true]");
}

TEST_F(WebglTest, EdgeCasesOfTheLetterRows) {
    // A plain weave alternates 'a' and 'A'.
    setWeave({"10", "01"});
    webglSettings.ends = 6;
    webglSettings.picks = 2;
    std::string file = page();
    std::vector<std::string> Y = jsonStrings(nodeJson(file, "v.yarnWeaveY"));
    ASSERT_EQ(Y.size(), 2u);
    EXPECT_EQ(expand(Y[0]), "aAaAaA");
    EXPECT_EQ(expand(Y[1]), "AaAaAa");
    // A pick with every bit set: 'z', or 'a' with the states-only flag.
    setWeave({"1111", "0101", "1111"});
    webglSettings.ends = 4;
    webglSettings.picks = 3;
    file = page();
    Y = jsonStrings(nodeJson(file, "v.yarnWeaveY"));
    ASSERT_EQ(Y.size(), 3u);
    EXPECT_EQ(expand(Y[0]), "zzzz");
    EXPECT_EQ(Y[2], "=0");  // identical pick rows: written once
    webglOwnFlags.statesOnly = 1;
    file = page();
    Y = jsonStrings(nodeJson(file, "v.yarnWeaveY"));
    EXPECT_EQ(expand(Y[0]), "aaaa");
    EXPECT_EQ(expand(Y[1]), "AaAa");
}

TEST_F(WebglTest, PicksOfWeftColourFortyNineAreLeftOut) {
    // Picks 1 and 3 are of weft colour 49: left out after the first pick.
    setWeave({"1000", "0100", "0010", "0001"}, {}, {25, 49, 26, 49});
    webglSettings.ends = 4;
    webglSettings.picks = 4;
    const std::string file = page();
    EXPECT_EQ(nodeJson(file, "[v.weaveRepeatY,v.yarnWeaveY.length]"), "[2,2]");
    const std::vector<std::string> Y = jsonStrings(nodeJson(file, "v.yarnWeaveY"));
    EXPECT_EQ(expand(Y[0]), "aCCC");
    EXPECT_EQ(expand(Y[1]), "CCaC");  // pick 2
    // The first pick is kept whatever its colour; the weft lists then end
    // with colour 24 in black.
    setWeave({"1000", "0100"}, {}, {49, 25});
    const std::string second = page();
    EXPECT_EQ(nodeJson(second, "[v.weaveRepeatY,v.yarnColorsY.length,v.yarnColorsY[24]]"), "[3,25,[0,0,0]]");
}

TEST_F(WebglTest, CutFloatsAndSmoothing) {
    // The weft cut mask of a 4 x 2 weave: cut cells become '.', and a run
    // continues through them.
    setWeave({"1000", "0110"});
    fabricProperties.coupeSim = 1;
    fabricProperties.coupeTypeSim = 2;
    static BitMatrix weftMask;
    BitMatrix *mask = &weftMask;
    allocMatrix(mask, 4, 2);
    webglCutMaskOf = [](int side) -> BitMatrix * { return side == 1 ? &weftMask : nullptr; };
    setMatrixBit(mask, 2, 0, 1);
    webglSettings.ends = 4;
    webglSettings.picks = 2;
    std::vector<signed char> runs;
    floatRuns(runs, 1, 0, mask);
    EXPECT_EQ(std::vector<int>(runs.begin(), runs.end()), (std::vector<int>{-1, 3, 3, 3}));
    setMatrixBit(mask, 1, 1, 1);
    floatRuns(runs, 1, 1, mask);
    // Pick 1 "0110" with end 1 cut: end 1 continues the clear run of end 0,
    // which joins end 3 across the edge.
    EXPECT_EQ(std::vector<int>(runs.begin(), runs.end()), (std::vector<int>{3, 3, -1, 3}));
    const std::string file = page();
    std::vector<std::string> Y = jsonStrings(nodeJson(file, "v.yarnWeaveY"));
    EXPECT_EQ(expand(Y[0]), "aC.C");
    EXPECT_EQ(expand(Y[1]), "C.aC");
    // Smoothing: the crossings keep one sign on both sides, so the smoothed
    // page has the same rows.
    webglOwnFlags.noSmoothing = 0;
    const std::string smoothed = page("smoothed.webgl");
    EXPECT_EQ(nodeJson(smoothed, "v.yarnWeaveY"), nodeJson(file, "v.yarnWeaveY"));
    EXPECT_EQ(nodeJson(smoothed, "v.yarnWeaveX"), nodeJson(file, "v.yarnWeaveX"));
    fabricProperties.coupeSim = 0;
    webglCutMaskOf = cutMask;
}

TEST_F(WebglTest, FabricTextsEvaluateToThemselves) {
    setWeave({"10", "01"});
    setSetupPath(SK_PATH_FABRIC, dir.file("Say \"hi\" \\ <b>.qlf").c_str());
    yarnTable[0].colorCode = strdup("C\"1");
    yarnTable[0].colorName = strdup("</script>red\xe2\x80\xa8");
    const std::string file = page();
    const std::string text = qtest::readText(file);
    EXPECT_EQ(text.find("</script>"), std::string::npos);
    const std::string title = hideFileExtension(std::string("Say \"hi\" \\ <b>.qlf"));
    EXPECT_EQ(nodeJson(file, "[v.fabricTitle.length,v.fabricTitle.endsWith('<b>'+(" +
                                 std::string(title.size() > 14 ? "'.qlf'" : "''") +
                                 ")),v.fabricTitle.startsWith('Say \"hi\" \\\\ ')]"),
              "[" + std::to_string(title.size()) + ",true,true]");
    EXPECT_EQ(nodeJson(file, "v.yarnColorLabelX[0]==='C\"1 </script>red\\u2028'"), "true");
    // A title of several lines: line continuations, no line ends in the text.
    fabricProperties.design = "second";
    setSetupStr(SK_HTML_NAME_FORMAT, "first\n$3");
    ASSERT_EQ(expandNameTemplate(1), "first\nsecond");
    const std::string two = page("two.webgl");
    EXPECT_NE(qtest::readText(two).find("fabricTitle=\"first\\\nsecond\",\n"), std::string::npos);
    EXPECT_EQ(nodeJson(two, "v.fabricTitle"), "\"firstsecond\"");
    setSetupStr(SK_HTML_NAME_FORMAT, "");
    fabricProperties.design.clear();
    free(yarnTable[0].colorCode);
    free(yarnTable[0].colorName);
    yarnTable[0].colorCode = yarnTable[0].colorName = nullptr;
}

TEST_F(WebglTest, TemplateWrap) {
    setWeave({"10", "01"});
    webglOwnFlags.nameOption = 1;
    const std::string longLine(300000, 'x');
    qtest::writeFile(dir.file("Quillmark3D.html"), "<html>\n<head>\n<script src=\"Quillmark.webgl\"></script>\n" +
                                                       longLine + "\n<script src=\"viewer.js\"></script>\n</html>\n");
    const std::string target = webglTargetName();
    EXPECT_EQ(target, dir.file(hideFileExtension(std::string("Linen.qlf")) + ".webgl"));
    std::string text;
    ASSERT_TRUE(buildWebglPage(text, target));
    const size_t open = text.find("<script type=\"text/javascript\">\nvar\n");
    ASSERT_NE(open, std::string::npos);
    EXPECT_EQ(text.substr(0, open), "<html>\n<head>\n");
    const size_t close = text.find("];\n</script>\n");
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(text.substr(close + 13), longLine + "\n<script src=\"viewer.js\"></script>\n</html>\n");
    EXPECT_EQ(text.find("Quillmark.webgl"), std::string::npos);
    // The data between the script tags evaluates.
    qtest::writeFile(dir.file("data.js"), text.substr(open + 32, close + 3 - open - 32));
    EXPECT_EQ(nodeJson(dir.file("data.js"), "v.weaveRepeatX"), "20");
    // No template: the data alone.
    ::unlink(dir.file("Quillmark3D.html").c_str());
    text.clear();
    ASSERT_TRUE(buildWebglPage(text, target));
    EXPECT_EQ(text.compare(0, 4, "var\n"), 0);
}

TEST_F(WebglTest, TheDataFileIsNamedAfterTheFabricOnlyWithTheNameOption) {
    setWeave({"10", "01"});
    // The fixture's fabric is "Linen.qlf".
    const std::string named = dir.file(hideFileExtension(std::string("Linen.qlf")) + ".webgl");
    ASSERT_NE(named, dir.file("Quillmark.webgl"));
    const struct {
        int option;
        std::string target;
    } cases[] = {{0, dir.file("Quillmark.webgl")}, {1, named}};
    for (const auto &c : cases) {
        webglOwnFlags.nameOption = c.option;
        EXPECT_EQ(webglTargetName(), c.target) << c.option;
        EXPECT_EQ(viewerExportTarget(52), c.target) << c.option;
    }
    webglOwnFlags.nameOption = 0;
}

TEST_F(WebglTest, NoPositionsNoPage) {
    // Thread positions that cannot be made: the save is refused and the
    // page written before stays as it was.
    setWeave({"10", "01"});
    const std::string target = viewerExportTarget(52);
    qtest::writeFile(target, "old page");
    webglThreadPositions = [](int, int) { return std::vector<float>(); };
    EXPECT_EQ(writeFileByType(target, 52), -2);
    EXPECT_EQ(qtest::readText(target), "old page");
    EXPECT_EQ(qtest::listFiles(dir.path()).size(), 1u);  // no temporary file left
    // Saved from the menu: the bell, and no message that blames the file.
    static std::vector<std::string> errors;
    static int bells = 0;
    errors.clear();
    bells = 0;
    const SaveDispatchHooks keptHooks = saveDispatchHooks;
    saveDispatchHooks.showError = [](const char *text) { errors.push_back(text); };
    saveDispatchHooks.bell = [] { ++bells; };
    saveTargetName = target;
    EXPECT_EQ(runSave(52), 0);
    saveDispatchHooks = keptHooks;
    webglThreadPositions = buildThreadPositions;
    EXPECT_EQ(bells, 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(qtest::readText(target), "old page");
    EXPECT_EQ(writeFileByType(target, 52), 1);
    EXPECT_EQ(nodeJson(target, "v.weaveRepeatX"), "20");
}

// ---- yarn textures -----------------------------------------------------------

TEST_F(WebglTest, YarnTexturesOfModelsOneAndFour) {
    if (!qtest::haveTool("identify")) GTEST_SKIP() << "ImageMagick missing";
    struct Case {
        int colour, model;
        int columns;
    } cases[] = {{26, 1, 32}, {2, 4, 16}};
    for (const Case &c : cases) {
        YarnRecord &y = yarnTable[c.colour];
        y.model = uint8_t(c.model);
        y.colorSteps = 3;
        y.effectEntries = 4;
        y.effectSamples = 15;
        free(y.effectTable);
        y.effectTable = static_cast<uint8_t *>(calloc(4, kEffectEntryBytes));
        // Entry r: every sample 1 + step (r mod 3).
        for (int r = 0; r < 4; ++r)
            for (int i = 1; i < 16; ++i) y.effectTable[r * 16 + i] = uint8_t(1 + r % 3);
        for (int s = 0; s < 3; ++s) {
            ColorEntry &e = ThreadColorTable[threadColorSlot(0, s, 0, c.colour)];
            e.screenR = uint8_t(100 + s * 50);
            e.screenG = uint8_t(s * 40);
            e.screenB = 7;
        }
        YarnTextureImage image;
        ASSERT_TRUE(buildYarnTexture(c.colour, image));
        EXPECT_EQ(image.width, c.columns);
        EXPECT_EQ(image.height, 4);
        // Row r holds step r mod 3 (warp colours upside down); model 1's
        // right half is entry r - n/2.
        for (int r = 0; r < 4; ++r) {
            const int entry = c.colour < 25 ? 3 - r : r;
            EXPECT_EQ(image.pixels[size_t(r * c.columns)], entry % 3) << r;
            EXPECT_EQ(image.pixels[size_t(r * c.columns + 5)], entry % 3) << r;
            if (c.columns == 32) {
                EXPECT_EQ(image.pixels[size_t(r * 32 + 20)], ((r + 2) % 4) % 3) << r;
            }
        }
        const std::string name = writeYarnTexture(c.colour, dir.file("Quillmark.webgl"));
        EXPECT_EQ(name, dir.file(yarnTextureName("Quillmark.webgl", c.colour)));
        std::string out;
        ASSERT_EQ(qtest::run({"identify", "-format", "%w %h %[colorspace]", name}, &out), 0);
        EXPECT_EQ(out.substr(0, out.rfind(' ')), std::to_string(c.columns) + " 4");
        // Row 1's colour is its step's screen colour.
        const int step = (c.colour < 25 ? 2 : 1) % 3;
        char rgb[8];
        std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", 100 + step * 50, step * 40, 7);
        EXPECT_EQ(qtest::imagePixel(name, 3, 1), rgb);
        free(y.effectTable);
        resetYarnRecord(&y);
    }
}

TEST_F(WebglTest, PageListsTheWeftTexture) {
    setWeave({"10", "01"}, {0}, {25, 26});
    YarnRecord &y = yarnTable[26];
    y.model = 2;
    y.colorSteps = 2;
    y.effectEntries = 2;
    y.effectSamples = 15;
    y.effectTable = static_cast<uint8_t *>(calloc(2, kEffectEntryBytes));
    const std::string file = page();
    EXPECT_EQ(nodeJson(file, "[v.yarnTextureY[1],v.yarnTextureMultiplyY[1],v.yarnTextureY[0]]"),
              "[\"Quillmark_B1.png\",2,null]");
    struct stat st;
    EXPECT_EQ(::stat(dir.file("Quillmark_B1.png").c_str(), &st), 0);
    free(y.effectTable);
    resetYarnRecord(&y);
}

// ---- 3D textures -------------------------------------------------------------

TEST(ViewerTextures, SizesAndPreviews) {
    struct Case {
        int A, R;
        double warp, weft;
        int width, height;
    } cases[] = {
        {100, 100, 250, 250, 512, 512},  // u = v
        {100, 300, 250, 250, 256, 512},  // v = 3u: 512 fails, 256 passes
        {300, 100, 250, 250, 512, 256},
        {1, 5000, 250, 250, 8, 512},     // halving stops at 8
    };
    for (const Case &c : cases) {
        const TextureGeometry g = textureGeometry(9, c.A, c.R, 1, 1, c.warp, c.weft);
        EXPECT_EQ(g.width, c.width) << c.A << "x" << c.R;
        EXPECT_EQ(g.height, c.height) << c.A << "x" << c.R;
        EXPECT_EQ(g.dpiX, int(double(g.width) * c.warp * 254 / c.A));
    }
    // The renderer's factors scale the resolutions.
    EXPECT_EQ(textureGeometry(9, 100, 100, 1, 1, 250, 250, 2, 0.5).dpiX, 2 * 325120);
    int w = 0, h = 0, dpi = 0;
    ASSERT_TRUE(previewGeometry(2048, 1024, 300000, 200000, &w, &h, &dpi));
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(dpi, 300000 / 16);
    EXPECT_FALSE(previewGeometry(1000, 1000, 1, 1, &w, &h, &dpi));
}

TEST(ViewerTextures, TextureListAndMaterialFile) {
    qtest::TempDir dir;
    TextureGeometry g;
    g.width = 512;
    g.height = 256;
    g.dpiX = 300000;
    g.dpiY = 150000;
    std::string list = textureListText(1, 1, "png", g, dir.path());
    qtest::writeFile(dir.file("input.js"), list);
    EXPECT_EQ(nodeJson(dir.file("input.js"),
                       "[v.path,v.texturePixelsX,v.texturePixelsY,v.textureDpiX,v.textureDpiY,v.defaultTexture]"),
              "[[\"img/001.png\"],[512],[256],[300000],[150000],0]");
    // Texture 2 cannot be probed (not an image): listed empty.
    ::mkdir(dir.file("img").c_str(), 0755);
    qtest::writeFile(dir.file("img/002.png"), "not an image");
    list = textureListText(3, 1, "png", g, dir.path());
    qtest::writeFile(dir.file("input.js"), list);
    EXPECT_EQ(nodeJson(dir.file("input.js"), "[v.texturePixelsX,v.textureDpiX,v.textureDpiY]"),
              "[[512,0,0],[300000,100000,100000],[150000,100000,100000]]");

    const std::string material = materialFileText("My \"best\".qlf", "shirt", "png", 10, 100, 50);
    qtest::writeFile(dir.file("m.js"), "var m = [\n" + material + "];");
    EXPECT_EQ(nodeJson(dir.file("m.js"), "v.m[0]"),
              "{\"name\":\"My \\\"best\\\".qlf\",\"category\":\"shirt\",\"frontTexture\":"
              "\"fabrics/shirt/My \\\"best\\\".qlf.png\",\"roughness\":1,\"xRepeat\":3.937008,\"yRepeat\":7.874016}");
}

TEST(ViewerTextures, MaterialListAndLanguage) {
    qtest::TempDir dir;
    const std::string v = dir.file("Orbisole3D");
    for (const char *d : {"", "/data", "/fabrics", "/fabrics/shirt", "/fabrics/Tie", "/fabrics/.hidden"})
        ::mkdir((v + d).c_str(), 0755);
    qtest::writeFile(v + "/data/materials.head", "var materials = [\n");
    qtest::writeFile(v + "/data/materials.tail", "];\n");
    qtest::writeFile(v + "/fabrics/shirt/b.mat", "\t{\"n\":\"b\"},\n");
    qtest::writeFile(v + "/fabrics/shirt/B.mat", "\t{\"n\":\"B\"},\n");
    qtest::writeFile(v + "/fabrics/Tie/z.mat", "\t{\"n\":\"z\"},\n");
    qtest::writeFile(v + "/fabrics/shirt/notes.txt", "no");
    qtest::writeFile(v + "/fabrics/.hidden/h.mat", "hidden");
    ASSERT_TRUE(writeMaterialList(v));
    std::string want;
    ASSERT_EQ(qtest::run({"/bin/sh", "-c",
                          "cd \"$1\" && LC_ALL=C; export LC_ALL; cat data/materials.head fabrics/*/*.mat "
                          "data/materials.tail",
                          "sh", v},
                         &want),
              0);
    EXPECT_EQ(qtest::readText(v + "/data/materials.js"), want);
    EXPECT_EQ(nodeJson(v + "/data/materials.js", "v.materials.map(m=>m.n)"), "[\"z\",\"B\",\"b\"]");

    qtest::writeFile(v + "/data/localization.eng", "var lang='eng';\n");
    qtest::writeFile(v + "/data/localization.deu", "var lang='deu';\n");
    EXPECT_EQ(localisationLanguage(v, "deu.txt"), "deu");
    EXPECT_EQ(localisationLanguage(v, "fra.txt"), "eng");
    EXPECT_EQ(localisationLanguage(v, nullptr), "eng");
    ASSERT_TRUE(writeLocalisation(v, "deu.txt"));
    EXPECT_EQ(qtest::readText(v + "/data/localization.js"), "var lang='deu';\n");
    // No viewer folder: nothing happens.
    EXPECT_FALSE(writeMaterialList(dir.file("missing")));
}

// ---- exports through the dispatcher's writer --------------------------------

std::vector<ViewerRenderCall> renders;
int recordRender(const ViewerRenderCall &c) {
    renders.push_back(c);
    qtest::writeFile(c.path, "texture");
    return 1;
}
int refuseRender(const ViewerRenderCall &c) {
    renders.push_back(c);
    return 0;
}
std::vector<std::pair<unsigned long, void *>> timers;
std::vector<void (*)(void *, unsigned long *)> timerCallbacks;
void recordTimer(unsigned long ms, void (*cb)(void *, unsigned long *), void *data) {
    timers.push_back({ms, data});
    timerCallbacks.push_back(cb);
}

TEST_F(WebglTest, FrontTextureRendersAndListsAndOpensTheViewer) {
    setWeave({"10", "01"});
    fabricProperties.warpDensity = 250;
    fabricProperties.weftDensity = 250;
    renders.clear();
    timers.clear();
    timerCallbacks.clear();
    auto *previousRender = viewerRender;
    auto *previousTimer = armExportTimer;
    viewerRender = recordRender;
    armExportTimer = recordTimer;
    viewerFollowUps = 1;
    exportTo3dLibrary = 0;
    const std::string script = dir.file("browser.sh");
    qtest::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + dir.file("args") +
                                 "\"; done\n");
    ::chmod(script.c_str(), 0755);
    setSetupStr(SK_WWW_BROWSER_COMMAND, script.c_str());

    ASSERT_EQ(writeFileByType(viewerExportTarget(47), 47), 1);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].path, dir.file("img/001.png"));
    EXPECT_EQ(renders[0].writer, "PNG");
    EXPECT_EQ(renders[0].pixelType, 3);
    // Five textures listed, the others not there yet.
    EXPECT_EQ(nodeJson(dir.file("input.js"), "[v.path.length,v.path[0],v.texturePixelsX,v.texturePixelsY]"),
              "[5,\"img/001.png\",[" + std::to_string(renders[0].width) + ",0,0,0,0],[" +
                  std::to_string(renders[0].height) + ",0,0,0,0]]");
    // The viewer one second later, the page's link its own argument.
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, 1000u);
    timerCallbacks[0](timers[0].second, nullptr);
    for (int i = 0; i < 100 && qtest::readText(dir.file("args")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(qtest::readText(dir.file("args")), "file://" + dir.file("QM3Dshirt.html") + "\n");

    // A refused render writes nothing.
    ::unlink(dir.file("input.js").c_str());
    viewerRender = refuseRender;
    EXPECT_EQ(writeFileByType(viewerExportTarget(47), 47), -2);
    EXPECT_NE(::access(dir.file("input.js").c_str(), F_OK), 0);

    // The viewer folder: material file, list, no texture list, the back
    // texture waited for.
    viewerRender = recordRender;
    renders.clear();
    timers.clear();
    timerCallbacks.clear();
    exportTo3dLibrary = 1;
    viewerTextures.ownBackTexture = 1;
    const std::string v = dir.file("Orbisole3D");
    ::mkdir(v.c_str(), 0755);
    ::mkdir((v + "/data").c_str(), 0755);
    qtest::writeFile(v + "/data/materials.head", "var materials = [\n");
    qtest::writeFile(v + "/data/materials.tail", "];\n");
    qtest::writeFile(v + "/data/localization.eng", "var l=1;\n");
    EXPECT_EQ(viewerExportTarget(47), v + "/input.js");
    ASSERT_EQ(writeFileByType(viewerExportTarget(47), 47), 1);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].path, v + "/fabrics/shirt/Linen.qlf.png");
    EXPECT_NE(::access((v + "/input.js").c_str(), F_OK), 0);
    EXPECT_EQ(nodeJson(v + "/data/materials.js", "v.materials.map(m=>m.name+' '+m.frontTexture)"),
              "[\"Linen.qlf fabrics/shirt/Linen.qlf.png\"]");
    EXPECT_EQ(qtest::readText(v + "/data/localization.js"), "var l=1;\n");
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(exportWaitTable.entries[2], v + "/fabrics/shirt/Linen.qlf.back.png");
    EXPECT_EQ(exportWaitTable.arguments, std::vector<std::string>{"file://" + v + "/index.html"});
    for (auto &e : exportWaitTable.entries) e.clear();
    exportWaitTable.arguments.clear();

    // The back texture: rendered into the viewer folder, the target kept.
    renders.clear();
    ASSERT_EQ(writeFileByType(viewerExportTarget(57), 57), 1);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].path, v + "/fabrics/shirt/Linen.qlf.back.png");

    exportTo3dLibrary = 0;
    viewerTextures.ownBackTexture = 0;
    viewerRender = previousRender;
    armExportTimer = previousTimer;
    viewerFollowUps = 0;
}

// The back texture turns the fabric over to render it; a refused render
// leaves the fabric as it was: weave, threading, float limits, modified flag
// and the steps to undo and redo.
TEST_F(WebglTest, RefusedBackTextureLeavesTheFabricAsItWas) {
    setWeave({"1100", "0110", "0011", "1001", "1000"});
    auto rows = [] {
        std::string r;
        for (int p = 0; p < weaveState.picks; ++p, r += ',')
            for (int e = 0; e < weaveState.ends; ++e) r += char('0' + bitOf(e, p));
        return r;
    };
    std::iota(weaveState.threading.begin(), weaveState.threading.begin() + 4, 0);
    floatLimits[0] = 7;
    floatLimits[1] = 3;
    auto *previousRender = viewerRender;
    for (const uint8_t modified : {uint8_t(0), uint8_t(1)}) {
        fabricModified = modified;
        const std::string before = rows();
        const std::vector<int32_t> threading = weaveState.threading;
        const int undoAt = undoRing.position, undoTop = undoRing.top;
        renders.clear();
        viewerRender = refuseRender;
        EXPECT_EQ(writeFileByType(viewerExportTarget(57), 57), -2);
        ASSERT_EQ(renders.size(), 1u);
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(weaveState.threading, threading);
        EXPECT_EQ(floatLimits[0], 7);
        EXPECT_EQ(floatLimits[1], 3);
        EXPECT_EQ(fabricModified, modified);
        EXPECT_EQ(undoRing.position, undoAt);
        EXPECT_EQ(undoRing.top, undoTop);
        EXPECT_EQ(canRedoWeave(), false);
    }
    // A rendered back texture leaves it turned over (the front texture's
    // viewer follow-up turns it back).
    viewerRender = recordRender;
    const std::string before = rows();
    EXPECT_EQ(writeFileByType(viewerExportTarget(57), 57), 1);
    EXPECT_EQ(rows(), "0011,1001,1100,0110,0111,");
    EXPECT_NE(rows(), before);
    EXPECT_EQ(floatLimits[0], 3);
    viewerRender = previousRender;
}

// The back texture keeps the ruler setting and the fabric view's display
// mode (repeat, fabric ends) through the render, whatever changes them on
// the way, rendered or refused.
int changeViewWhileRendering(const ViewerRenderCall &c) {
    viewExtentMode = 3;
    setSetupInt(SK_RULER_ON, 0);
    return recordRender(c);
}
int changeViewAndRefuse(const ViewerRenderCall &c) {
    viewExtentMode = 3;
    setSetupInt(SK_RULER_ON, 0);
    return refuseRender(c);
}

TEST_F(WebglTest, BackTextureKeepsTheRulerAndTheDisplayMode) {
    setWeave({"10", "01"});
    auto *previousRender = viewerRender;
    const int ruler = setupInt(SK_RULER_ON);
    for (auto render : {changeViewWhileRendering, changeViewAndRefuse}) {
        for (int mode : {0, 1, 2}) {
            viewExtentMode = mode;
            setSetupInt(SK_RULER_ON, 1);
            renders.clear();
            viewerRender = render;
            writeFileByType(viewerExportTarget(57), 57);
            ASSERT_EQ(renders.size(), 1u);
            EXPECT_EQ(viewExtentMode, mode);
            EXPECT_EQ(setupInt(SK_RULER_ON), 1);
        }
    }
    viewExtentMode = 0;
    setSetupInt(SK_RULER_ON, ruler);
    viewerRender = previousRender;
}

TEST_F(WebglTest, PageSaveStartsTheBrowserOnceAfterASecond) {
    setWeave({"10", "01"});
    timers.clear();
    timerCallbacks.clear();
    auto *previousTimer = armExportTimer;
    armExportTimer = recordTimer;
    viewerFollowUps = 1;
    const std::string script = dir.file("browser.sh");
    qtest::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + dir.file("args") +
                                 "\"; done\n");
    ::chmod(script.c_str(), 0755);
    // The command's own option words come before the page's link, each an
    // argument of its own; no shell sees the names.
    setSetupStr(SK_WWW_BROWSER_COMMAND, ("'" + script + "' --new 'two words'").c_str());
    // The data goes where the viewer page template reads it; the template
    // itself is the page the browser opens, as it stands.
    const std::string pageTemplate = "<html><script src=\"Quillmark.webgl\"></script></html>\n";
    qtest::writeFile(dir.file("Quillmark3D.html"), pageTemplate);
    ASSERT_EQ(viewerExportTarget(52), dir.file("Quillmark.webgl"));
    ASSERT_EQ(writeFileByType(viewerExportTarget(52), 52), 1);
    EXPECT_EQ(nodeJson(dir.file("Quillmark.webgl"), "v.weaveRepeatX"), "20");
    EXPECT_EQ(qtest::readText(dir.file("Quillmark3D.html")), pageTemplate);
    EXPECT_EQ(viewerExportWritten, dir.file("Quillmark.webgl"));
    EXPECT_NE(::access(dir.file("Linen.webgl").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.file("Linen.html").c_str(), F_OK), 0);
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, 1000u);
    EXPECT_TRUE(qtest::readText(dir.file("args")).empty());  // not before the time-out
    timerCallbacks[0](timers[0].second, nullptr);
    for (int i = 0; i < 100 && qtest::readText(dir.file("args")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 100 && qtest::readText(dir.file("args")).find(".html") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(qtest::readText(dir.file("args")), "--new\ntwo words\nfile://" + dir.file("Quillmark3D.html") + "\n");
    // A missing command or a program that cannot be started: the page stays
    // written, the error dialog says so with the command.
    static std::vector<std::string> errors;
    errors.clear();
    browserStartFailed = [](const char *command) { errors.push_back(command); };
    for (const std::string &command : {std::string(), dir.file("no-such-browser") + " --new"}) {
        setSetupStr(SK_WWW_BROWSER_COMMAND, command.c_str());
        timers.clear();
        timerCallbacks.clear();
        ASSERT_EQ(writeFileByType(viewerExportTarget(52), 52), 1);
        timerCallbacks[0](timers[0].second, nullptr);
        ASSERT_EQ(errors.size(), 1u) << command;
        EXPECT_EQ(errors[0], command);
        errors.clear();
    }
    browserStartFailed = nullptr;
    EXPECT_EQ(nodeJson(dir.file("Quillmark.webgl"), "v.weaveRepeatY"), "20");
    armExportTimer = previousTimer;
    viewerFollowUps = 0;
}

}  // namespace

// The command-line tool: a weave file loaded through the load dispatcher and
// saved as the WebGL page and as a 3D texture list, without X.
TEST_F(WebglTest, ToolWritesThePageAndTheTextureList) {
    setWeave({"110000", "011000", "001100", "000110", "000011", "100001"});
    const std::string weave = dir.file("twill.qlw");
    ASSERT_EQ(writeFileByType(weave, 1), 1);
    std::string out;
    const std::string page = dir.file("X.webgl");
    ASSERT_EQ(qtest::run({QFABRIC_PATH, "load:1", weave, "--save", "52", page}, &out), 0) << out;
    expectRowsOfWeave(page, 20, 20);
    // The texture list and the rendered texture beside it.
    const std::string list = dir.file("input.js");
    ASSERT_EQ(qtest::run({QFABRIC_PATH, "--set", "PATH_HTML=" + dir.path(), "load:1", weave, "--save", "47",
                          list},
                         &out),
              0)
        << out;
    EXPECT_EQ(nodeJson(list, "[v.path.length,v.path[0],v.defaultTexture,v.texturePixelsX[0]>0]"),
              "[5,\"img/001.png\",0,true]");
    if (qtest::haveTool("identify")) {
        // The texture as rendered: its size is the one listed.
        std::string size;
        ASSERT_EQ(qtest::run({"identify", "-format", "%w %h", dir.file("img/001.png")}, &size), 0);
        EXPECT_EQ(size, nodeJson(list, "v.texturePixelsX[0]+' '+v.texturePixelsY[0]").substr(1, size.size()));
    }
}
