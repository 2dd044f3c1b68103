// The command dispatcher: its table, the actions that are computation, the
// outside commands, and every number run through oddCB on quillo's real
// widget tree (built from the resource file under Xvfb).
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/image_exports.h"
#include "fabric/image_loads.h"
#include "fabric/palette_files.h"
#include "simulation/render/surface_images.h"
#include "fabric/shell_commands.h"
#include "jacquard/design_image.h"
#include "shell/module_calls.h"
#include "shell/config.h"
#include "shell/dispatcher_x.h"
#include "shell/messages.h"
#include "motifc/shmimage.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/settings.h"
#include "shell/setupfile.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "shell/units.h"

#include <Xm/DrawingA.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

namespace {

using namespace std::chrono_literals;

// ---- test doubles of the subsystems the actions call ---------------------------------
std::vector<SwatchColour> gSwatches;
const char *gColourTable = "palette.col";
int gSimWidth = 0, gSimHeight = 0;
bool gForkingRenderer = false;

}  // namespace

std::vector<SwatchColour> colourTableSwatches() { return gSwatches; }
const char *colourTableFileName() { return gColourTable; }
void simulationImageSize(int *w, int *h) {
    *w = gSimWidth;
    *h = gSimHeight;
}
// A renderer that works in forked children: the parent's CPU time stays near 0.
void relayoutFabricWindow() {
    if (!gForkingRenderer) return;
    pid_t pid = fork();
    if (pid == 0) {
        auto end = std::chrono::steady_clock::now() + 60ms;
        volatile unsigned long spin = 0;
        while (std::chrono::steady_clock::now() < end) spin = spin + 1;
        _exit(0);
    }
    if (pid > 0) waitpid(pid, nullptr, 0);
}

namespace {

// A script that records its arguments (one per line) and exits with a status.
std::string recorder(const qtest::TempDir &dir, const std::string &name, int status) {
    std::string path = dir.file(name);
    std::string log = dir.file(name + ".log");
    qtest::writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log + "'\necho end >> '" +
                               log + "'\nexit " + std::to_string(status) + "\n");
    chmod(path.c_str(), 0755);
    return path;
}
std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
std::string waitForText(const std::string &path, std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::string t = readText(path);
        if (t.find("end\n") != std::string::npos) return t;
        std::this_thread::sleep_for(20ms);
    }
    return readText(path);
}

}  // namespace

// ---- the table -------------------------------------------------------------------------------
TEST(CommandTable, HasOneRowPerNumberAndKnownRows) {
    ASSERT_EQ(kCommandCount, 296);
    int none = 0;
    for (int n = 0; n < kCommandCount; n++) {
        EXPECT_EQ(kCommandTable[n].number, n);
        none += kCommandTable[n].kind == CommandKind::NoEffect;
    }
    EXPECT_EQ(none, 24);  // 10..26, 39, 100, 112, 133, 145, 183, 186
    for (int n : {10, 26, 112, 133, 145, 186}) EXPECT_EQ(commandRow(n)->kind, CommandKind::NoEffect) << n;
    EXPECT_EQ(commandRow(-1), nullptr);
    EXPECT_EQ(commandRow(296), nullptr);
    struct Known {
        int n;
        CommandKind kind;
        SetupKey key;
        int arg;
        unsigned follow;
    } known[] = {
        {28, CommandKind::Toggle, SK_SAVE_HTML_HEADER, 0, kCmdReportControls | kCmdRefreshReport},
        {58, CommandKind::Set, SK_LIGHT_RED_DOBBY_CARD, 0, 0},
        {126, CommandKind::Toggle, SK_XFT_STATUS, 2, 0},
        {141, CommandKind::Toggle, SK_SHOW_PRICE, 0, kCmdCode},
        {179, CommandKind::Bit, SK_CHECK_FABRIC_XML, 2, 0},
        {244, CommandKind::Toggle, SK_WEFT_DENSITY_HTML_2, 0, kCmdRefreshReport},
        {251, CommandKind::Bit, SK_HIGH_QUALITY_SIMULATION, 1, kCmdCode},
        {286, CommandKind::Set, SK_VERTICAL_HTML_WEFT, 2, kCmdReportControls | kCmdRefreshReport},
        {295, CommandKind::Bit, SK_INVERT_PERCENTAGE, 5, 0},
    };
    for (const Known &k : known) {
        const CommandRow *r = commandRow(k.n);
        EXPECT_EQ(r->kind, k.kind) << k.n;
        EXPECT_EQ(r->key, k.key) << k.n;
        EXPECT_EQ(r->arg, k.arg) << k.n;
        EXPECT_EQ(r->follow, k.follow) << k.n;
    }
    EXPECT_EQ(commandRow(65)->var, &fabricProperties.inStock);
    // The cut-float image border is the one the long-float check reads.
    EXPECT_EQ(commandRow(250)->var, &designImage.cutFloatImageBorder);
    EXPECT_EQ(commandRow(65)->follow, unsigned(kCmdModified));
    EXPECT_EQ(commandRow(60)->slot, 1058);
    EXPECT_EQ(commandRow(85)->var, &savePathsFlag);
    for (int n : {37, 43, 156, 158, 191, 193, 222}) EXPECT_EQ(commandRow(n)->kind, CommandKind::Register) << n;
}

TEST(CommandTable, OptionTogglesNameTheirCommandsSetting) {
    std::map<int, int> slots;
    for (int i = 0; i < kOptionToggleCount; i++) {
        const OptionToggle &t = kOptionToggles[i];
        EXPECT_EQ(slots[t.slot]++, 0) << "slot " << t.slot << " twice";
        const CommandRow *r = commandRow(t.command);
        ASSERT_NE(r, nullptr) << t.slot;
        // The toggle shows exactly what its command flips.
        EXPECT_EQ(commandValue(*r), t.var ? t.var : &setupValues[t.key].i[t.index]) << t.slot;
        EXPECT_EQ(r->kind == CommandKind::Bit ? r->arg : -1, t.bit) << t.slot;
    }
    EXPECT_TRUE(slots.count(571) && slots.count(954) && slots.count(977) && slots.count(1096) && slots.count(657));
}

// ---- pure actions ------------------------------------------------------------------------------
TEST(CommandActions, ManualPathsAndTheWebFallback) {
    struct Case {
        int command;
        const char *file;
        const char *path;
    } cases[] = {
        {1, "eng.txt", "../pdf/quillo-EN.pdf"},
        {1, "cht.txt", "../pdf/quillo-CN.pdf"},
        {1, "spa.txt", "../pdf/quillo-SP.pdf"},
        {2, "chi.txt", "../pdf/quillo-shortcuts-EN.pdf"},
        {2, "tur.txt", "../pdf/quillo-shortcuts-TR.pdf"},
        {240, "cht.txt", "../pdf/quillo-quickdobby-CHT.pdf"},
        {241, "spa.txt", "../pdf/quillo-quickjacquard-EN.pdf"},
        {241, "ita.txt", "../pdf/quillo-quickjacquard-IT.pdf"},
    };
    for (const Case &c : cases) EXPECT_EQ(manualDocumentPath(c.command, c.file), c.path) << c.command << c.file;
    EXPECT_EQ(manualDocumentPath(3, "eng.txt"), "");
    EXPECT_EQ(manualTarget("../pdf/quillo-CN.pdf", false), std::string(kMakerWebAddress) + "CN.pdf");
    EXPECT_EQ(manualTarget("../pdf/quillo-CN.pdf", true), "../pdf/quillo-CN.pdf");
}

TEST(CommandActions, TextureSizeExponent) {
    const int cases[][3] = {{20, 10, 5}, {21, 3, 5}, {22, 1, 6}, {10000, 10, 14}, {10, 700, 11}, {0, 0, 5}};
    for (const auto &c : cases) EXPECT_EQ(textureSizeExponent(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
}

TEST(CommandActions, ProcessCountBenchmark) {
    // One processor: one run, speed-up 1.00.
    std::vector<int> runs;
    double speedUp = -1;
    int best = bestProcessCount(1, [&](int n) { runs.push_back(n); return 0.5; }, nullptr, &speedUp);
    EXPECT_EQ(best, 1);
    EXPECT_EQ(runs, std::vector<int>{1});
    EXPECT_DOUBLE_EQ(speedUp, 1.0);
    // Four processors, fastest with three; a run above 1.5 x the best jumps to one.
    std::map<int, double> times{{4, 1.0}, {3, 0.8}, {2, 1.3}, {1, 2.0}};
    runs.clear();
    best = bestProcessCount(4, [&](int n) { runs.push_back(n); return times[n]; }, nullptr, &speedUp);
    EXPECT_EQ(best, 3);
    EXPECT_EQ(runs, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_DOUBLE_EQ(speedUp, 2.0 / 0.8);
    times = {{3, 1.0}, {2, 1.6}, {1, 3.0}};
    runs.clear();
    bestProcessCount(3, [&](int n) { runs.push_back(n); return times[n]; }, nullptr, &speedUp);
    EXPECT_EQ(runs, (std::vector<int>{3, 2, 1}));  // 1.6 is above 1.5 x 1.0: straight to one
    // Equal times: the later (smaller) count wins; 40 is clamped to 32.
    times = {{3, 1.0}, {2, 1.4}, {1, 3.0}};
    runs.clear();
    EXPECT_EQ(bestProcessCount(40, [&](int n) { runs.push_back(n); return n > 3 ? 0.9 : times[n]; }, nullptr, nullptr),
              4);
    EXPECT_EQ(runs.front(), 32);
    // Runs slower than any fixed ceiling: the first is still the best.
    times = {{2, 1500.0}, {1, 2000.0}};
    EXPECT_EQ(bestProcessCount(2, [&](int n) { return times[n]; }, nullptr, &speedUp), 2);
    EXPECT_DOUBLE_EQ(speedUp, 2000.0 / 1500.0);
    // Zero time: no speed-up to show.
    bestProcessCount(2, [](int) { return 0.0; }, nullptr, &speedUp);
    EXPECT_EQ(speedUp, 0.0);
}

TEST(CommandActions, WeftDensityPickMarks) {
    const unsigned char maskA[1] = {0xA0};  // level 0: repeat 3, bits 1 0 1
    const unsigned char *masks[9] = {maskA};
    int counts[9] = {3};
    // An empty pattern marks nothing and divides by nothing.
    EXPECT_EQ(weftDensityPickMarks(20, {}, counts, masks), std::vector<uint8_t>(3, 0));
    // All picks level 0: counter 1 at pick 1, wrapping at 3; pick 0 never marked.
    // pick: 1 c1 -> 0, 2 c2 -> 1, 3 c0 -> 1, 4 c1 -> 0, 5 c2 -> 1, 6 c0 -> 1, 7 c1 -> 0
    EXPECT_EQ(weftDensityPickMarks(8, {0}, counts, masks), std::vector<uint8_t>{0x36});
    // Level change restarts the counter; a level with repeat 1 marks nothing.
    // levels 0 1 1 0 0 0: pick 3 starts at counter 0 -> marked, 4 c1 -> no, 5 c2 -> marked
    EXPECT_EQ(weftDensityPickMarks(6, {0, 1, 1, 0, 0, 0}, counts, masks), std::vector<uint8_t>{0x14});
    EXPECT_TRUE(weftDensityPickMarks(0, {0}, counts, masks).empty());
}

TEST(CommandActions, SwatchGifIsReadByGiftextAndImageMagick) {
    std::vector<uint8_t> gif = swatchGif(200, 30, 7);
    ASSERT_EQ(gif.size(), 35u);
    EXPECT_EQ(gif[10], 0x90);
    EXPECT_EQ(gif[19], 0x2C);
    EXPECT_EQ(gif[34], 0x3B);
    qtest::TempDir dir;
    std::string path = dir.file("c.gif");
    ASSERT_TRUE(qtest::writeFile(path, gif));
    std::string out;
    ASSERT_EQ(qtest::run({"convert", path, "-depth", "8", "txt:-"}, &out), 0);
    EXPECT_NE(out.find("0,0: (200,30,7)"), std::string::npos) << out;
    EXPECT_NE(out.find("1,1,"), std::string::npos) << out;
    if (qtest::haveTool("giftext")) {
        ASSERT_EQ(qtest::run({"giftext", path}, &out), 0) << out;
        EXPECT_NE(out.find("Width = 1, Height = 1"), std::string::npos) << out;
    }
    EXPECT_EQ(swatchFileName("Red", "18-1663"), "Red 18-1663.gif");
    EXPECT_EQ(swatchFileName("../x", ""), ".._x.gif");
    EXPECT_EQ(swatchFileName("a/b", "c/d"), "a_b c_d.gif");
    EXPECT_EQ(swatchDirectory("/d/img/textures", "/p/Pantone.col"), "/d/img/Pantone");
}

TEST(CommandActions, ShellCommandResults) {
    qtest::TempDir dir;
    std::string ok = recorder(dir, "ok", 0), three = recorder(dir, "three", 3);
    EXPECT_EQ(runShellCommand(ok.c_str(), {"a b", "$(x)"}), 1);
    EXPECT_EQ(readText(dir.file("ok.log")), "a b\n$(x)\nend\n");  // arguments arrive untouched
    EXPECT_EQ(runShellCommand(three.c_str()), 0);
    EXPECT_EQ(runShellCommand("kill -9 $$"), 0);
    EXPECT_EQ(runShellCommand("/no/such/program"), 0);
    EXPECT_EQ(runShellCommand(nullptr), -1);
    pid_t pid = startShellCommand(ok.c_str(), {"later"});
    ASSERT_GT(pid, 0);
    auto end = std::chrono::steady_clock::now() + 5s;
    while (reapShellCommands() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(reapShellCommands(), 0);
    EXPECT_NE(readText(dir.file("ok.log")).find("later\nend\n"), std::string::npos);
}

// ---- on the real widget tree -------------------------------------------------------------------
namespace {

struct Snapshot {
    std::vector<int> ints;
    std::vector<std::string> texts;
    std::vector<std::string> names;  // what each entry is
};

void add(Snapshot &s, const std::string &name, int v) {
    s.ints.push_back(v);
    s.names.push_back(name);
}

Snapshot snapshot() {
    Snapshot s;
    for (int k = 0; k < SK_COUNT; k++) {
        for (int i = 0; i < 3; i++) add(s, std::string(kSetupKeys[k].key) + "[" + std::to_string(i) + "]", setupValues[k].i[i]);
        s.texts.push_back(std::string(setupValues[k].s ? setupValues[k].s : "") + "|" + setupValues[k].path);
    }
    const FabricProperties &f = fabricProperties;
    for (auto [n, v] : std::initializer_list<std::pair<const char *, int>>{
             {"inStock", f.inStock}, {"overprintHole", f.overprintHole}, {"wrinkleInvert", f.wrinkleInvert},
             {"priceTailoring", f.priceTailoring}, {"optionMaskA", f.optionMaskA}, {"optionMaskB", f.optionMaskB},
             {"cutFloatImageBorder", designImage.cutFloatImageBorder}, {"modified", fabricModified}, {"filCoupe", filCoupeOn},
             {"savePaths", savePathsFlag}, {"alternate", alternateControls},
             {"densityEstimate", densityEstimateOption},
             {"blanketTitle", conversionSettings.blanketTitleFlag}, {"extractWithLayout", extractWithLayout},
             {"paletteYarn", paletteHeader.paletteYarn}})
        add(s, n, v);
    const int *cs = reinterpret_cast<const int *>(&commandSettings);
    for (size_t i = 0; i < sizeof commandSettings / sizeof(int); i++) add(s, "commandSettings." + std::to_string(i), cs[i]);
    for (int i = 0; i < 5; i++) add(s, "field" + std::to_string(42 + i), patternKindEnabled[6 + i]);
    for (int i = 3; i < 6; i++) add(s, "feature" + std::to_string(i), patternKindEnabled[i]);
    return s;
}

std::vector<std::string> differences(const Snapshot &a, const Snapshot &b) {
    std::vector<std::string> d;
    for (size_t i = 0; i < a.ints.size(); i++)
        if (a.ints[i] != b.ints[i]) d.push_back(a.names[i]);
    for (size_t i = 0; i < a.texts.size(); i++)
        if (a.texts[i] != b.texts[i]) d.push_back(std::string(kSetupKeys[i].key) + " text");
    return d;
}

void pump(int ms = 30) {
    XtAppContext app = XtWidgetToApplicationContext(topLevel);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        std::this_thread::sleep_for(2ms);
    }
}

class DispatcherOnTree : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!qtest::useOwnDisplay()) return;
        home = new qtest::TempDir;
        setenv("HOME", home->path().c_str(), 1);
        std::string program = qtest::runDir() + "/bin/quillo";
        std::vector<std::string> args{program, "-nosplash"};
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        quilloStart(int(args.size()), argv.data());
        pump(200);
    }
    void SetUp() override {
        if (!topLevel) GTEST_SKIP() << "no X server";
    }
    static qtest::TempDir *home;
};
qtest::TempDir *DispatcherOnTree::home = nullptr;

std::string run(int n) {
    std::string t = std::to_string(n);
    oddCB(slot(kSlotMainWindow), t.data(), nullptr);
    pump(n == 211 ? 100 : 10);
    return t;
}

}  // namespace

TEST_F(DispatcherOnTree, EveryNumberChangesExactlyWhatItsRowSays) {
    qtest::TempDir tools;
    setSetupStr(SK_ACROBAT_COMMAND, recorder(tools, "viewer", 0).c_str());
    setSetupStr(SK_WWW_BROWSER_COMMAND, recorder(tools, "browser", 0).c_str());
    setSetupStr(SK_FORMAT_FLOPPY_COMMAND, recorder(tools, "mformat", 0).c_str());
    setSetupStr(SK_FORMAT_USB_FLOPPY_JC4_COMMAND, recorder(tools, "ufiformat", 1).c_str());
    setSetupStr(SK_FLOPPY_EMULATOR_DEVICE, tools.file("emulator.img").c_str());
    floppyEmulatorCommand = recorder(tools, "emulator", 0);
    // What the actions may change besides nothing (switches, their flag, their settings).
    const std::map<int, std::vector<std::string>> actionChanges = {
        {5, {"feature3", "modified"}}, {6, {"feature4"}}, {7, {"feature5"}},
        {115, {"field42", "modified"}}, {116, {"field43", "modified"}}, {117, {"field44", "modified"}},
        {118, {"field45", "modified"}}, {119, {"field46", "modified"}}, {41, {"filCoupe"}},
        {44, {"modified"}},  // the weft spacing text is rebuilt from the pick marks
        {234, {"savePaths"}},  // the data-root field shows the folder in use, which applies again
        {131, {}}, {132, {}}, {280, {}}, {221, {}}, {211, {}}, {279, {"filCoupe"}},
        {157, {"optionMaskB", "modified"}}, {159, {"optionMaskA", "modified"}},  // the sweep registered the main window
        {208, {"SCREEN_X_DPI=[0]", "SCREEN_Y_DPI=[0]"}}, {210, {"SCREEN_X_DPI=[0]", "SCREEN_Y_DPI=[0]"}},
        {184, {"FONT_XFT= text"}}, {255, {"FONT_PRINT_XFT= text"}},
        {264, {"FONT_PRINT_XFT= text"}}, {265, {"FONT_PRINT_XFT= text"}},
        {266, {"FONT_XFT= text", "NUMERIC_WEAVE_ALIGN=[0]"}}, {267, {"FONT_XFT= text", "NUMERIC_WEAVE_ALIGN=[0]"}},
    };
    for (int n = -1; n <= 300; n++) {
        setFabricModified(0);
        Snapshot before = snapshot();
        run(n);
        std::vector<std::string> diff = differences(before, snapshot());
        const CommandRow *row = commandRow(n);
        if (!row || row->kind == CommandKind::NoEffect || row->kind == CommandKind::Register) {
            EXPECT_TRUE(diff.empty()) << n << ": " << (diff.empty() ? "" : diff[0]);
            continue;
        }
        if (row->kind == CommandKind::Action) {
            auto allowed = actionChanges.find(n);
            for (const auto &d : diff) {
                bool ok = allowed != actionChanges.end() &&
                          std::find(allowed->second.begin(), allowed->second.end(), d) != allowed->second.end();
                if (n == 131 || n == 132 || n == 280 || n == 221 || n == 211)
                    ok = ok || d.rfind("commandSettings.", 0) == 0;
                EXPECT_TRUE(ok) << "command " << n << " changed " << d;
            }
            continue;
        }
        // Stores: the value itself, and what the row also sets.
        int *value = commandValue(*row);
        std::vector<std::string> expected;
        for (const auto &d : diff) {
            if (d == "modified" && (row->follow & kCmdModified)) continue;
            if (n == 226 && d == "SAVE_SELVEDGE_IN_FABRIC=[0]") continue;
            expected.push_back(d);
        }
        if (row->kind == CommandKind::Set) {
            EXPECT_EQ(*value, row->arg) << n;
            EXPECT_LE(expected.size(), 1u) << n << ": " << (expected.empty() ? "" : expected[0]);
        } else {
            ASSERT_EQ(expected.size(), 1u) << n << ": " << diff.size();
            if (row->follow & kCmdModified) {
                EXPECT_EQ(fabricModified, 1) << n;
            }
            // A second run restores it.
            run(n);
            std::vector<std::string> back = differences(before, snapshot());
            for (const auto &d : back)
                EXPECT_TRUE(d == "modified" || (n == 226 && d == "SAVE_SELVEDGE_IN_FABRIC=[0]")) << n << " " << d;
        }
    }
    // The outside commands got their arguments.
    EXPECT_NE(waitForText(tools.file("mformat.log")).find("end"), std::string::npos);
    EXPECT_EQ(readText(tools.file("emulator.log")), "-diskclear\nend\n");
    std::string viewer = waitForText(tools.file("viewer.log"));
    EXPECT_NE(viewer.find(std::string(kMakerWebAddress) + "EN.pdf\n"), std::string::npos) << viewer;
    EXPECT_EQ(waitForText(tools.file("browser.log")), std::string(kMakerWebAddress) + "\nend\n");
}

TEST_F(DispatcherOnTree, BitCommandsFlipOneBitEach) {
    setSetupInt(SK_INVERT_PERCENTAGE, 0x15);
    for (int n = 290; n <= 295; n++) {
        int before = setupInt(SK_INVERT_PERCENTAGE);
        run(n);
        EXPECT_EQ(setupInt(SK_INVERT_PERCENTAGE), before ^ (1 << (n - 290))) << n;
    }
    EXPECT_EQ(setupInt(SK_INVERT_PERCENTAGE), 0x15 ^ 0x3f);
}

TEST_F(DispatcherOnTree, ChineseManualFallsBackToTheWebAddress) {
    qtest::TempDir tools;
    setSetupStr(SK_ACROBAT_COMMAND, recorder(tools, "viewer", 0).c_str());
    setSetupStr(SK_MESSAGES_FILE, "cht.txt");
    run(1);
    EXPECT_EQ(waitForText(tools.file("viewer.log")), std::string(kMakerWebAddress) + "CN.pdf\nend\n");
    setSetupStr(SK_MESSAGES_FILE, "eng.txt");
}

TEST_F(DispatcherOnTree, FailingFloppyCommandShowsMessage501) {
    qtest::TempDir tools;
    setSetupStr(SK_FORMAT_FLOPPY_COMMAND, "/no/such/mformat");
    run(9);
    Widget error = slot(kSlotErrorDialog);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(XtIsManaged(error));
    XmString s = nullptr;
    XtVaGetValues(error, XmNmessageString, &s, nullptr);
    EXPECT_EQ(std::string(xmStringToText(s, 1)), message(501));
    XtUnmanageChild(error);
    // mformat of mtools formats a floppy image made here.
    if (qtest::haveTool("mformat")) {
        std::string image = tools.file("floppy.img");
        ASSERT_EQ(qtest::run({"dd", "if=/dev/zero", "of=" + image, "bs=1024", "count=1440", "status=none"}), 0);
        setSetupStr(SK_FORMAT_FLOPPY_COMMAND, ("mformat -f 1440 -i " + image + " ::").c_str());
        run(9);
        EXPECT_FALSE(XtIsManaged(error));
        std::string out;
        EXPECT_EQ(qtest::run({"minfo", "-i", image, "::"}, &out), 0) << out;
    }
}

// The manuals, quick guides and web page: a viewer or browser that cannot be
// started is named in the error dialog with message 501 (once the shell that
// looked for it has ended); one that starts gets its own options and the
// document as words of their own.
TEST_F(DispatcherOnTree, HelpViewersThatCannotStartAreNamedInTheErrorDialog) {
    const std::string viewerBefore = setupStr(SK_ACROBAT_COMMAND) ? setupStr(SK_ACROBAT_COMMAND) : "";
    const std::string browserBefore = setupStr(SK_WWW_BROWSER_COMMAND) ? setupStr(SK_WWW_BROWSER_COMMAND) : "";
    Widget error = slot(kSlotErrorDialog);
    ASSERT_NE(error, nullptr);
    auto shown = [&] {
        XmString s = nullptr;
        XtVaGetValues(error, XmNmessageString, &s, nullptr);
        return XtIsManaged(error) ? std::string(xmStringToText(s, 1)) : std::string("(no message)");
    };
    const struct {
        SetupKey key;
        int command;
        const char *text;
    } missing[] = {
        {SK_ACROBAT_COMMAND, 1, "/no/such/viewer"},         {SK_ACROBAT_COMMAND, 2, "/no/such/viewer -a"},
        {SK_ACROBAT_COMMAND, 240, "no-such-viewer-here"},    {SK_ACROBAT_COMMAND, 241, "/no/such/viewer"},
        {SK_WWW_BROWSER_COMMAND, 8, "/no/such/browser --new-window"}, {SK_WWW_BROWSER_COMMAND, 8, "  "},
    };
    for (const auto &m : missing) {
        XtUnmanageChild(error);
        setSetupStr(m.key, m.text);
        run(m.command);
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!XtIsManaged(error) && std::chrono::steady_clock::now() < end) pump(20);
        EXPECT_EQ(shown(), std::string(message(501)) + "\n" + m.text) << m.command;
    }
    XtUnmanageChild(error);
    // A path with a blank, quoted; the setting's own option first.
    qtest::TempDir tools;
    const std::string browser = recorder(tools, "web browser", 0);
    setSetupStr(SK_WWW_BROWSER_COMMAND, ("'" + browser + "' --new-window").c_str());
    run(8);
    EXPECT_EQ(waitForText(tools.file("web browser.log")), "--new-window\n" + std::string(kMakerWebAddress) + "\nend\n");
    pump(700);  // the shell has ended and been looked at
    EXPECT_EQ(shown(), "(no message)");
    setSetupStr(SK_ACROBAT_COMMAND, viewerBefore.c_str());
    setSetupStr(SK_WWW_BROWSER_COMMAND, browserBefore.c_str());
}

// The viewer and browser commands are the user's own shell text: a variable
// set before the program and "~" work as in a terminal, and the document or
// address arrives as one argument of its own, untouched by the shell.
TEST_F(DispatcherOnTree, HelpViewerCommandsAreTheUsersShellText) {
    const std::string viewerBefore = setupStr(SK_ACROBAT_COMMAND) ? setupStr(SK_ACROBAT_COMMAND) : "";
    const std::string browserBefore = setupStr(SK_WWW_BROWSER_COMMAND) ? setupStr(SK_WWW_BROWSER_COMMAND) : "";
    Widget error = slot(kSlotErrorDialog);
    ASSERT_NE(error, nullptr);
    XtUnmanageChild(error);
    qtest::TempDir tools;
    // Logs the variable V, then its arguments one a line.
    auto envRecorder = [](const std::string &dir, const std::string &name) {
        const std::string path = dir + "/" + name;
        qtest::writeFile(path, "#!/bin/sh\n{ printf 'V=%s\\n' \"$V\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; "
                               "echo end; } >> \"$0.log\"\n");
        chmod(path.c_str(), 0755);
        return path;
    };
    envRecorder(tools.path(), "viewer");
    envRecorder(home->path(), "homeviewer");
    const std::string manualPath = manualDocumentPath(1, setupStr(SK_MESSAGES_FILE));
    const std::string manual = manualTarget(manualPath, access(manualPath.c_str(), R_OK) == 0);
    const struct {
        SetupKey key;
        int command;
        std::string text, log, argument;
    } cases[] = {
        {SK_ACROBAT_COMMAND, 1, "V=1 '" + tools.file("viewer") + "'", tools.file("viewer.log"), manual},
        {SK_ACROBAT_COMMAND, 1, "V=2 ~/homeviewer", home->file("homeviewer.log"), manual},
        {SK_WWW_BROWSER_COMMAND, 8, "V=3 " + tools.file("viewer"), tools.file("viewer.log"), kMakerWebAddress},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        unlink(c.log.c_str());
        setSetupStr(c.key, c.text.c_str());
        run(c.command);
        EXPECT_EQ(waitForText(c.log), "V=" + std::to_string(++n) + "\n" + c.argument + "\nend\n");
    }
    pump(700);  // the shells have ended and been looked at
    EXPECT_FALSE(XtIsManaged(error));
    setSetupStr(SK_ACROBAT_COMMAND, viewerBefore.c_str());
    setSetupStr(SK_WWW_BROWSER_COMMAND, browserBefore.c_str());
}

// Saving the setup shows the fabric's unit fields again, whatever they hold
// (a changed density or reed unit changes what they show); what the user
// typed in them and has not taken with Return gives way to the fabric's
// value, as the weave menus' refresh shows every unit field.
TEST_F(DispatcherOnTree, SavingTheSetupShowsTheFabricFieldsAgain) {
    auto textOf = [](Widget w) {
        char *t = XmTextFieldGetString(w);
        std::string out = t ? t : "";
        XtFree(t);
        return out;
    };
    auto saveSetup = [] {
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        writeSetupFile(f);
        fclose(f);
    };
    Widget warp = unitFieldWidget(2), reed = unitFieldWidget(20);
    ASSERT_NE(warp, nullptr);
    ASSERT_NE(reed, nullptr);
    const std::string warpShown = textOf(warp), reedShown = textOf(reed);
    XmTextFieldSetString(warp, const_cast<char *>("37.5"));
    XmTextFieldSetString(reed, const_cast<char *>("81"));
    saveSetup();
    EXPECT_EQ(textOf(warp), warpShown);
    EXPECT_EQ(textOf(reed), reedShown);
    // Another density unit: the field shows the stored density in it.
    XmTextFieldSetString(warp, const_cast<char *>(warpShown.c_str()));
    const double unit = setupReal(SK_DENSITY_UNIT);
    setupValues[SK_DENSITY_UNIT].r[0] = unit * 2;
    if (Widget f = slot(457)) {
        const std::string doubled = std::to_string(unit * 2);
        XmTextFieldSetString(f, const_cast<char *>(doubled.c_str()));
    }
    saveSetup();
    EXPECT_NE(textOf(warp), warpShown);
    setupValues[SK_DENSITY_UNIT].r[0] = unit;
    if (Widget f = slot(457)) {
        const std::string back = std::to_string(unit);
        XmTextFieldSetString(f, const_cast<char *>(back.c_str()));
    }
    saveSetup();
    EXPECT_EQ(textOf(warp), warpShown);
}

TEST_F(DispatcherOnTree, ALanguageChoiceRefreshesTheWholeTree) {
    Widget english = XtNameToWidget(topLevel, "*languageEnglish");
    ASSERT_NE(english, nullptr);
    // The window titles are built again: weave editor, colour table,
    // jacquard design and loom layout.
    static std::set<int> titled;
    titled.clear();
    auto sink = windowTitleSink;
    windowTitleSink = [](int mode, const std::string &) { titled.insert(mode); };
    fabricModified = 1;
    setLanguageCB(english, nullptr, nullptr);
    pump();
    windowTitleSink = sink;
    EXPECT_STREQ(setupStr(SK_MESSAGES_FILE), "eng.txt");
    EXPECT_EQ(fabricModified, 1);
    for (int mode : {1, 2, 20, 23}) EXPECT_EQ(titled.count(mode), 1u) << mode;
    fabricModified = 0;
}

TEST_F(DispatcherOnTree, OwnerAndCurrencyAreTypedInTheSetupWindowAndSaved) {
    Widget owner = XtNameToWidget(topLevel, "*fOwner"), currency = XtNameToWidget(topLevel, "*fCurrency");
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(currency, nullptr);
    auto textOf = [](Widget w) {
        char *t = XmTextFieldGetString(w);
        std::string out = t ? t : "";
        XtFree(t);
        return out;
    };
    // The start shows the settings read (the currency unit's built-in "$").
    EXPECT_EQ(textOf(currency), setupStr(SK_CURRENCY_UNIT) ? setupStr(SK_CURRENCY_UNIT) : "");
    EXPECT_EQ(textOf(owner), setupStr(SK_OWNER) ? setupStr(SK_OWNER) : "");
    XmTextFieldSetString(owner, const_cast<char *>("Tessitura Rossi"));
    XmTextFieldSetString(currency, const_cast<char *>("EUR"));
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    writeSetupFile(f);
    rewind(f);
    std::string written;
    char line[4096];
    while (fgets(line, sizeof line, f)) written += line;
    fclose(f);
    EXPECT_NE(written.find("#OWNER=Tessitura Rossi\n"), std::string::npos);
    EXPECT_NE(written.find("#CURRENCY_UNIT=EUR\n"), std::string::npos);
    EXPECT_STREQ(setupStr(SK_CURRENCY_UNIT), "EUR");
}

TEST_F(DispatcherOnTree, SwatchExportWritesInsideItsDirectory) {
    qtest::TempDir data;
    setSetupPath(SK_PATH_TEXTURES, data.file("textures").c_str());
    gColourTable = "/somewhere/Autumn.col";
    gSwatches = {{"Rust", "18-1248", {183, 65, 14}, {0, 0, 0}}, {"../x", "", {1, 2, 3}, {0, 0, 0}},
                 {"a/b", "", {250, 250, 0}, {0, 0, 0}}};
    run(175);
    std::string dir = data.file("Autumn");
    for (auto [name, rgb] : std::initializer_list<std::pair<const char *, const char *>>{
             {"Rust 18-1248.gif", "(183,65,14)"}, {".._x.gif", "(1,2,3)"}, {"a_b.gif", "(250,250,0)"}}) {
        std::string p = dir + "/" + name;
        EXPECT_EQ(qtest::readFile(p).size(), 35u) << p;
        std::string out;
        EXPECT_EQ(qtest::run({"convert", p, "-depth", "8", "txt:-"}, &out), 0);
        EXPECT_NE(out.find(rgb), std::string::npos) << out;
    }
    EXPECT_EQ(qtest::listFiles(data.path()).size(), 3u);  // nothing outside the directory
    // Into an existing directory: nothing written.
    gSwatches.push_back({"Blue", "", {0, 0, 255}, {0, 0, 0}});
    run(175);
    EXPECT_FALSE(access((dir + "/Blue.gif").c_str(), F_OK) == 0);
    gSwatches.clear();
}

TEST_F(DispatcherOnTree, ProcessCountAndTextureSize) {
    commandOnlineProcessors = [] { return 1L; };
    run(211);
    EXPECT_EQ(workerCount, 1);
    EXPECT_DOUBLE_EQ(lastProcessSpeedUp, 1.0);
    // A renderer in forked children: wall time, not the parent's CPU time.
    gForkingRenderer = true;
    commandOnlineProcessors = [] { return 2L; };
    testing::internal::CaptureStdout();
    run(211);
    std::string out = testing::internal::GetCapturedStdout();
    gForkingRenderer = false;
    EXPECT_NE(out.find("cores 2 fabric"), std::string::npos) << out;
    double seconds = 0;
    const char *p = strstr(out.c_str(), " in ");
    ASSERT_NE(p, nullptr);
    seconds = atof(p + 4);
    EXPECT_GE(seconds, 0.05) << out;
    // The suggested size shows on a line of its own.
    auto sizeLabel = [] {
        XmString s = nullptr;
        XtVaGetValues(slot(306), XmNlabelString, &s, nullptr);
        return std::string(s ? xmStringToText(s, 1) : "");
    };
    ASSERT_NE(slot(306), nullptr);
    gSimWidth = 20, gSimHeight = 10;
    run(280);
    EXPECT_EQ(commandSettings.textureSizeExponent, 5);
    EXPECT_EQ(sizeLabel(), "\n32 " + std::string(message(370)));
    gSimWidth = 10000;
    run(280);
    EXPECT_EQ(commandSettings.textureSizeExponent, 14);
    EXPECT_EQ(sizeLabel(), "\n16384 " + std::string(message(370)));
}

TEST_F(DispatcherOnTree, LevelBlockRowsAndSwitches) {
    // The creation-time registrations filled nine label-before-field rows per kind.
    for (int kind : {kLevelWeftDensity, kLevelLoomSpeed, kLevelWarpTension, kLevelPileHeight})
        for (int set = 0; set < (kind == kLevelWeftDensity ? 2 : 1); set++)
            for (int k = 0; k < 9; k++) {
                ASSERT_NE(levelLabels[kind][set][k], nullptr) << kind << " " << set << " " << k;
                ASSERT_NE(levelValues[kind][set][k], nullptr) << kind << " " << set << " " << k;
                XmString s = nullptr;
                XtVaGetValues(levelLabels[kind][set][k], XmNlabelString, &s, nullptr);
                // The weft density levels also show their density once the
                // unit system is applied ("a: 35/cm"); each label starts with its letter.
                const std::string text = xmStringToText(s, 1);
                EXPECT_EQ(text.substr(0, 1), std::string(1, char('a' + k))) << text;
                if (!(kind == kLevelWeftDensity && set == 0)) EXPECT_EQ(text.size(), 1u) << text;
            }
    // Switch 5: flips the fabric's switch, its toggle and companions follow,
    // the pattern action runs when on; off resets the label.
    Widget sw = slot(238);
    ASSERT_NE(sw, nullptr);
    int before = patternKindEnabled[3], calls = applyPatternCalls;
    setFabricModified(0);
    run(5);
    EXPECT_NE(patternKindEnabled[3], before);
    EXPECT_EQ(fabricModified, 1);
    EXPECT_EQ(bool(XmToggleButtonGetState(sw)), patternKindEnabled[3] != 0);
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(XtParent(sw), XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    ASSERT_GT(n, 1u);
    EXPECT_EQ(bool(XtIsManaged(kids[1])), patternKindEnabled[3] != 0);
    EXPECT_EQ(applyPatternCalls, calls + (patternKindEnabled[3] ? 1 : 0));
    if (patternKindEnabled[3]) run(5);
    XmString s = nullptr;
    XtVaGetValues(sw, XmNlabelString, &s, nullptr);
    EXPECT_EQ(std::string(xmStringToText(s, 1)), message(597));
    EXPECT_FALSE(XtIsManaged(kids[1]));
    // Switch 6 leaves the modified flag alone.
    setFabricModified(0);
    run(6);
    EXPECT_EQ(fabricModified, 0);
    run(6);
}

TEST_F(DispatcherOnTree, PatternInfoLabelShowsAndForgetsTheStoredNames) {
    auto label = [] {
        XmString s = nullptr;
        XtVaGetValues(slot(267), XmNlabelString, &s, nullptr);
        return s ? std::string(xmStringToText(s, 1)) : std::string("?");
    };
    fabricProperties.warpPatternCode = "000012";
    fabricProperties.weftPatternCode = "000003";
    takeStoredPatternNames();
    pump(10);
    EXPECT_NE(label().find("000012"), std::string::npos) << label();
    EXPECT_NE(label().find("000003"), std::string::npos) << label();
    EXPECT_TRUE(XtIsSensitive(slot(831)));
    // Its button forgets the names; the fabric keeps its codes.
    run(233);
    EXPECT_EQ(label().find("000012"), std::string::npos) << label();
    EXPECT_FALSE(XtIsSensitive(slot(831)));
    EXPECT_EQ(fabricProperties.warpPatternCode, "000012");
    fabricProperties.warpPatternCode.clear();
    fabricProperties.weftPatternCode.clear();
}

TEST_F(DispatcherOnTree, TypedDataRootOfAnyLength) {
    Widget field = slot(832);
    ASSERT_NE(field, nullptr);
    std::string saved = dataRoot;
    int savedFlag = savePathsFlag;
    // Not a full path: nothing happens.
    XmTextFieldSetString(field, const_cast<char *>("relative/data"));
    run(234);
    EXPECT_EQ(dataRoot, saved);
    std::string longRoot = "/tmp/" + std::string(700, 'r');
    XmTextFieldSetString(field, const_cast<char *>(longRoot.c_str()));
    savePathsFlag = 0;
    run(234);
    EXPECT_EQ(dataRoot, longRoot + "/");
    EXPECT_EQ(savePathsFlag, 1);
    EXPECT_TRUE(XmToggleButtonGetState(slot(833)));
    XmTextFieldSetString(field, const_cast<char *>("/tmp/velmor-data"));
    run(234);
    EXPECT_EQ(dataRoot, "/tmp/velmor-data/");
    EXPECT_EQ(std::string(setupPath(SK_PATH_FABRIC)).rfind("/tmp/velmor-data/", 0), 0u) << setupPath(SK_PATH_FABRIC);
    dataRoot = saved;
    savePathsFlag = savedFlag;
    setDefaultDataPaths();
}

TEST_F(DispatcherOnTree, PasswordFieldsShowStarsAndKeepTheText) {
    for (int s : {301, 765}) {
        Widget f = slot(s);
        ASSERT_NE(f, nullptr);
        XmTextFieldSetString(f, const_cast<char *>("se cret"));
        char *shown = XmTextFieldGetString(f);
        EXPECT_STREQ(shown, "*******");
        XtFree(shown);
        XmTextFieldInsert(f, 2, const_cast<char *>("XY"));
        std::string real;
        ASSERT_TRUE(hiddenFieldText(f, real));
        EXPECT_EQ(real, "seXY cret");
    }
    // The setup writer takes the real text.
    XmTextFieldSetString(slot(301), const_cast<char *>("pw1"));
    setupWriteLinks.collectWidgetValues();
    EXPECT_STREQ(setupStr(SK_FTP_PASSWORD), "pw1");
}

// The toggles of the print options, the print dialog's legend and the jacquard
// view show their settings (whole or one bit) and flip them through their own
// callbacks; the image format menu shows its setting; the loom import folder
// is shown and kept by the setup writer.
TEST_F(DispatcherOnTree, SettingTogglesShowAndFlipTheirSettings) {
    setSetupInt(SK_PRINT_CARD, 1);
    setSetupInt(SK_PRINT_DENTING, 0);
    setSetupInt(SK_PRINT_LABEL_COLOR, 2 | 16);
    setSetupInt(SK_PRINT_LABEL_YARN, 4);
    setSetupInt(SK_IMAGE_REPEAT_VIEW, 1);
    setSetupInt(SK_IMAGE_FORMAT, 2);
    showOptionToggles();
    const struct {
        int slot;
        bool on;
    } shown[] = {{1049, true}, {1046, false}, {454, true},  {455, false}, {922, false},
                 {923, true},  {472, true},   {470, false}, {471, false}, {680, true}};
    for (const auto &s : shown) {
        ASSERT_NE(slot(s.slot), nullptr) << s.slot;
        EXPECT_EQ(XmToggleButtonGetState(slot(s.slot)) != 0, s.on) << s.slot;
    }
    Widget format = nullptr;
    XtVaGetValues(slot(308), XmNmenuHistory, &format, nullptr);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(XtName(format), "imageFormat2");
    // A click flips the setting, or its bit alone.
    XmToggleButtonSetState(slot(1046), True, True);
    EXPECT_EQ(setupInt(SK_PRINT_DENTING), 1);
    XmToggleButtonSetState(slot(922), True, True);
    EXPECT_EQ(setupInt(SK_PRINT_LABEL_COLOR), 2 | 8 | 16);
    XmToggleButtonSetState(slot(1046), False, True);
    EXPECT_EQ(setupInt(SK_PRINT_DENTING), 0);

    setSetupStr(SK_FTP_IMPORT_XML_DIR, "/srv/cards");
    resetToDefaultsCB(slot(kSlotMainWindow), const_cast<char *>("0"), nullptr);
    char *t = XmTextFieldGetString(slot(388));
    EXPECT_STREQ(t, "/srv/cards");
    XtFree(t);
    XmTextFieldSetString(slot(388), const_cast<char *>("/srv/looms/in"));
    setupWriteLinks.collectWidgetValues();
    EXPECT_STREQ(setupStr(SK_FTP_IMPORT_XML_DIR), "/srv/looms/in");
}

// The wheel scrolls the file list of the one file dialog, as it scrolls
// every other list of the program.
TEST_F(DispatcherOnTree, WheelScrollsTheFileDialogsList) {
    qtest::TempDir files;
    for (int i = 0; i < 120; i++) ASSERT_TRUE(qtest::writeFile(files.file("f" + std::to_string(1000 + i) + ".fab"), "x"));
    Widget fsb = slot(kSlotFileSelection);
    ASSERT_NE(fsb, nullptr);
    XmString dir = XmStringCreateLocalized(const_cast<char *>(files.path().c_str()));
    XtVaSetValues(fsb, XmNdirectory, dir, nullptr);
    XmStringFree(dir);
    XtManageChild(fsb);
    pump(100);
    Widget list = XtNameToWidget(fsb, "*ItemsList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(XtIsRealized(list));
    Widget bar = nullptr;
    XtVaGetValues(XtParent(list), XmNverticalScrollBar, &bar, nullptr);
    ASSERT_NE(bar, nullptr);
    auto value = [bar] {
        int v = 0;
        XtVaGetValues(bar, XmNvalue, &v, nullptr);
        return v;
    };
    auto wheel = [list](unsigned button) {
        XEvent ev{};
        ev.xbutton.type = ButtonRelease;
        ev.xbutton.display = XtDisplay(list);
        ev.xbutton.window = XtWindow(list);
        ev.xbutton.button = button;
        ev.xbutton.x = ev.xbutton.y = 5;
        XtDispatchEvent(&ev);
        pump(10);
    };
    const int top = value();
    wheel(5);
    const int down = value();
    EXPECT_GT(down, top);
    wheel(4);
    EXPECT_LT(value(), down);
    XtUnmanageChild(fsb);
    pump(20);
}

// The image panels draw an overlay image's icon, not its pixels: an image of
// grey pixels whose icon is red shows red; without an icon, its pixels show.
TEST_F(DispatcherOnTree, ImagePanelCellShowsTheOverlayImagesIcon) {
    Widget shell = XtVaCreatePopupShell("iconPanelShell", topLevelShellWidgetClass, topLevel, XmNwidth, 140,
                                        XmNheight, 160, nullptr);
    Widget area = XtVaCreateManagedWidget("iconPanel", xmDrawingAreaWidgetClass, shell, XmNwidth, 140, XmNheight,
                                          160, nullptr);
    XtPopup(shell, XtGrabNone);
    pump(50);
    OverprintImage &o = overprintImages[0];
    o.image.pixels.assign(4, uint8_t(90));
    o.image.width = o.image.height = o.image.bytesPerRow = 2;
    o.kind = 1;
    fabricProperties.overprintFile[0] = "/img/grey.png";
    const auto centre = [&] {
        XClearWindow(XtDisplay(area), XtWindow(area));
        drawPanelImageCell(area, &o, 0, 0);
        XImage *img = XGetImage(XtDisplay(area), XtWindow(area), 60, 60, 1, 1, AllPlanes, ZPixmap);
        const unsigned long p = img ? XGetPixel(img, 0, 0) : 0;
        if (img) XDestroyImage(img);
        return p;
    };
    o.icon.reset();
    const unsigned long grey = centre();
    auto icon = std::make_shared<OverlayIcon>();
    const unsigned char red[12] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    int packed = 0;
    icon->record.icon = compressIconData(red, int(sizeof red), &packed);
    ASSERT_NE(icon->record.icon, nullptr);
    icon->record.packedLength = uint16_t(packed);
    icon->record.iconType = 2;
    icon->record.iconWidth = icon->record.iconHeight = 2;
    o.icon = icon;
    const unsigned long shown = centre();
    EXPECT_NE(shown, grey);
    Visual *v = DefaultVisualOfScreen(XtScreen(area));
    EXPECT_EQ(shown & v->red_mask, v->red_mask);
    EXPECT_EQ(shown & (v->green_mask | v->blue_mask), 0ul);
    // An icon that does not unpack: the pixels again.
    icon->record.packedLength = 3;
    EXPECT_EQ(centre(), grey);
    o.icon.reset();
    o.image.pixels.clear();
    o.image.width = o.image.height = o.image.bytesPerRow = 0;
    fabricProperties.overprintFile[0].clear();
    XtDestroyWidget(shell);
    pump(20);
}

// The weave-blanket title toggle flips the conversion settings' own flag (the
// one the fabric writer and the jacquard controls read); its text field is
// sensitive only with the flag on and the weave-blanket conversion (type 9).
TEST_F(DispatcherOnTree, WeaveBlanketTitleFlipsTheConversionSettingsFlag) {
    ASSERT_NE(slot(516), nullptr);
    const ConversionSettings saved = conversionSettings;
    const struct {
        int type, before, after;
        bool sensitive;
    } cases[] = {{9, 0, 1, true}, {9, 1, 0, false}, {3, 0, 1, false}, {4, 1, 0, false}};
    for (const auto &c : cases) {
        conversionSettings.conversionType = c.type;
        conversionSettings.blanketTitleFlag = c.before;
        run(134);
        EXPECT_EQ(conversionSettings.blanketTitleFlag, c.after) << c.type << " " << c.before;
        Boolean sensitive = False;
        XtVaGetValues(slot(516), XmNsensitive, &sensitive, nullptr);
        EXPECT_EQ(sensitive != 0, c.sensitive) << c.type << " " << c.before;
    }
    conversionSettings = saved;
}

// The program information names whether the shared image and the shared
// pixmaps are in use, as the display gave them.
TEST_F(DispatcherOnTree, ProgramInformationSaysWhatIsInUse) {
    ASSERT_NE(slot(192), nullptr);
    const bool usable = shmUsable, active = shmActive, pixmaps = offscreenImage.sharedPixmaps;
    const struct {
        bool usable, active, pixmaps;
        int shm, pix;
    } cases[] = {{true, true, true, 656, 656},
                 {false, false, false, 657, 657},
                 {true, true, false, 656, 657},
                 {false, false, true, 657, 657}};  // no shared pixmap without the shared image
    for (int command : {127, 128})
        for (const auto &c : cases) {
            shmUsable = c.usable, shmActive = c.active, offscreenImage.sharedPixmaps = c.pixmaps;
            run(command);
            const std::string text = widgetLabelText(slot(192));
            const std::string want =
                std::string("MIT-SHM: ") + message(c.shm) + "   Pixmaps: " + message(c.pix) + "\n";
            EXPECT_NE(text.find(want), std::string::npos) << command << ": " << text;
            EXPECT_NE(text.find(message(command == 127 ? 500 : 3)), std::string::npos) << command;
        }
    shmUsable = usable, shmActive = active, offscreenImage.sharedPixmaps = pixmaps;
}

// A first emulator slot above the last corrects the last slot itself: the
// entry stays bound to the range, so what is typed next counts.
TEST_F(DispatcherOnTree, EmulatorSlotCorrectionKeepsTheRangeBound) {
    ASSERT_TRUE(spinEntries);
    int *first = spinEntries[227].value, *last = spinEntries[228].value;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    const int savedFirst = *first, savedLast = *last;
    *first = 5;
    *last = 2;
    run(219);
    int f = 0, l = 0;
    floppyEmulatorSlotRange(&f, &l);
    EXPECT_EQ(f, 5);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(spinEntries[228].value, last);
    char *shown = XmTextFieldGetString(spinEntries[228].text);
    EXPECT_STREQ(shown, "5");
    XtFree(shown);
    XmTextFieldSetString(spinEntries[228].text, const_cast<char *>("7"));
    upDownNumCB(spinEntries[228].text, const_cast<char *>("0"), nullptr);
    floppyEmulatorSlotRange(&f, &l);
    EXPECT_EQ(l, 7);
    *first = savedFirst;
    *last = savedLast;
    setSpinEntryInt(227, first);
    setSpinEntryInt(228, last);
}

// The loom count of the loom network is labelled by its own message.
TEST_F(DispatcherOnTree, LoomCountEntryIsLabelledByItsMessage) {
    ASSERT_TRUE(spinEntries);
    ASSERT_NE(spinEntries[241].label, nullptr);
    EXPECT_STREQ(widgetLabelText(spinEntries[241].label), message(1156));
    EXPECT_STREQ(message(1156), "Looms");
}

// Each level switch shows the widgets of its row (its pattern field, and the
// weft density's buttons) while it is on; the rows of pattern fields 44..46
// also need the pile switch, whose state shows or hides their switches.
// Command 4, run after a fabric is loaded or reset, shows every row by the
// switches the fabric brought.
TEST_F(DispatcherOnTree, LevelSwitchRowsFollowTheirSwitches) {
    int saved[11];
    std::copy(patternKindEnabled, patternKindEnabled + 11, saved);
    const bool modified = fabricModified;
    auto companionsShown = [](int switchSlot) {
        Widget t = slot(switchSlot);
        WidgetList kids = nullptr;
        Cardinal n = 0;
        XtVaGetValues(XtParent(t), XmNchildren, &kids, XmNnumChildren, &n, nullptr);
        int shown = 0, hidden = 0;
        for (Cardinal i = 0; i < n; i++)
            if (kids[i] != t) (XtIsManaged(kids[i]) ? shown : hidden)++;
        EXPECT_TRUE(shown == 0 || hidden == 0) << switchSlot;
        return shown > 0;
    };
    // {weft, tension, speed, field 42, pile, field 44, 45, 46} as the fabric brought them.
    const struct {
        int on[8];
    } fabrics[] = {{{1, 0, 1, 0, 1, 1, 0, 1}}, {{0, 1, 0, 1, 0, 1, 1, 0}}, {{1, 1, 1, 1, 1, 0, 0, 0}}};
    const int switches[8] = {238, 242, 244, 476, 478, 480, 482, 484};
    const int kinds[8] = {3, 4, 5, 6, 7, 8, 9, 10};
    for (const auto &f : fabrics) {
        for (int i = 0; i < 8; i++) patternKindEnabled[kinds[i]] = f.on[i];
        run(4);
        const bool pile = f.on[4] != 0;
        for (int i = 0; i < 8; i++) {
            const bool want = f.on[i] && (i < 5 || pile);
            EXPECT_EQ(companionsShown(switches[i]), want) << switches[i];
        }
        for (int s : {480, 482, 484}) EXPECT_EQ(bool(XtIsManaged(XtParent(slot(s)))), pile) << s;
    }
    // Switching a field 44..46 on shows its row only with the pile switch on.
    patternKindEnabled[7] = 0;
    patternKindEnabled[8] = 0;
    run(4);
    run(117);
    EXPECT_EQ(patternKindEnabled[8], 1);
    EXPECT_FALSE(companionsShown(480));
    run(116);  // the pile switch on: field 44's row follows
    EXPECT_TRUE(companionsShown(480));
    EXPECT_FALSE(companionsShown(482));
    run(116);
    EXPECT_FALSE(companionsShown(480));
    std::copy(saved, saved + 11, patternKindEnabled);
    run(4);
    setFabricModified(modified);
}

// The toggles whose setting another part of the program reads flip that very
// setting: the weave extraction after a card load, the palette's yarn (written
// with the palette) and the weave-blanket title.
TEST_F(DispatcherOnTree, TogglesFlipTheSettingsTheirReadersUse) {
    const struct {
        int command;
        int *setting;
    } cases[] = {{129, &extractWithLayout}, {232, &paletteHeader.paletteYarn}, {134, &conversionSettings.blanketTitleFlag}};
    for (const auto &c : cases) {
        const int saved = *c.setting;
        *c.setting = 0;
        run(c.command);
        EXPECT_EQ(*c.setting, 1) << c.command;
        run(c.command);
        EXPECT_EQ(*c.setting, 0) << c.command;
        *c.setting = saved;
    }
}

// Entry 247's label names the weight unit the weights are shown in.
TEST_F(DispatcherOnTree, WeightEntryLabelNamesTheCurrentWeightUnit) {
    ASSERT_TRUE(spinEntries);
    ASSERT_NE(spinEntries[247].label, nullptr);
    const unsigned char kept = unitFieldMetric[8];
    for (int metric : {0, 1}) {
        unitFieldMetric[8] = static_cast<unsigned char>(metric);
        setSpinEntryCustomLabel(247, 0);
        EXPECT_EQ(std::string(widgetLabelText(spinEntries[247].label)),
                  std::string(message(1170)) + (metric ? " (kg)" : " (lb)"));
    }
    unitFieldMetric[8] = kept;
    setSpinEntryCustomLabel(247, 0);
}

// Command 49 (and the export size entries after it) shows slots 931, 932
// while the first export option is off and 933, 934 while the second is.
TEST_F(DispatcherOnTree, ExportOptionsShowTheirSlots) {
    for (int s : {931, 932, 933, 934}) ASSERT_NE(slot(s), nullptr) << s;
    const int kept[2] = {commandSettings.exportOption69, commandSettings.textureExportOption};
    for (int first : {0, 1})
        for (int second : {0, 1}) {
            commandSettings.exportOption69 = first;
            commandSettings.textureExportOption = second;
            run(49);
            EXPECT_EQ(XtIsManaged(slot(931)), !first) << first << second;
            EXPECT_EQ(XtIsManaged(slot(932)), !first) << first << second;
            EXPECT_EQ(XtIsManaged(slot(933)), !second) << first << second;
            EXPECT_EQ(XtIsManaged(slot(934)), !second) << first << second;
        }
    commandSettings.exportOption69 = kept[0];
    commandSettings.textureExportOption = kept[1];
    run(49);
}

// Command 27 shows the report's file name whole, a long one too; 76 and 77
// retitle the window that holds the calling widget, not the one above it.
TEST_F(DispatcherOnTree, ReportNameAndTitlesOfTheCallingWindow) {
    ASSERT_NE(slot(351), nullptr);
    run(27);
    const std::string name = buildHtmlFileName();
    ASSERT_GT(name.size(), 32u);  // the temporary home makes a long path
    // Whole, in lines broken before a "/" (the window must fit the screen).
    std::string shown = widgetLabelText(slot(351));
    EXPECT_NE(shown.find('\n'), std::string::npos) << shown;
    for (size_t at; (at = shown.find('\n')) != std::string::npos;) shown.erase(at, 1);
    EXPECT_EQ(shown, name);

    Widget w = slot(351);
    Widget shell = w;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(XtParent(shell), nullptr);  // a window above it
    Widget above = XtParent(shell);
    while (above && !XtIsShell(above)) above = XtParent(above);
    ASSERT_NE(above, nullptr);
    auto titleOf = [](Widget s) {
        char *t = nullptr;
        XtVaGetValues(s, XmNtitle, &t, nullptr);
        return std::string(t ? t : "");
    };
    const std::string aboveTitle = titleOf(above);
    for (int n : {76, 77}) {
        std::string client = std::to_string(n);
        oddCB(w, client.data(), nullptr);
        pump(10);
        EXPECT_EQ(titleOf(shell), std::string(message(805)) + ": " + message(n == 76 ? 249 : 274)) << n;
        EXPECT_EQ(titleOf(above), aboveTitle) << n;
    }
}
