// The save dispatcher without windows: names and suffixes by type, the
// overwrite question, refusals, failed writes and saving again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fabric/save_files.h"
#include "fabric/text_tags.h"
#include "qtest.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/xt_types.h"

const char *message(int n);
void doSaveCB(Widget w, XtPointer client, XtPointer call);
void savePreviousCB(Widget w, XtPointer client, XtPointer call);

// The shell's setup save (the test's own).
int setupSaves = 0;
bool saveSetupNow() {
    ++setupSaves;
    return true;
}

namespace {

std::vector<std::string> events;
bool blanket = false;

std::string fileText(const std::string &path) {
    const auto bytes = qtest::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class SaveFilesTest : public ::testing::Test {
protected:
    qtest::TempDir dir;
    void SetUp() override {
        initTextTagLengths();
        initWeaveDraftState();
        setSetupDefaults("/data/", 1);
        setSetupInt(SK_USE_FILENAME_SUFFIX, 1);
        events.clear();
        blanket = false;
        saveWeaveFormat = 0;
        saveDispatchHooks = SaveDispatchHooks();
        saveDispatchHooks.showError = [](const char *t) { events.push_back(std::string("error ") + t); };
        saveDispatchHooks.askOverwrite = [](const char *t, const char *type) {
            events.push_back(std::string("ask ") + type + " " + t);
        };
        saveDispatchHooks.bell = [] { events.push_back("bell"); };
        saveDispatchHooks.blanketCurrent = [] { return blanket; };
    }
    std::string put(const std::string &name, const std::string &text) {
        qtest::writeFile(dir.file(name), text);
        return dir.file(name);
    }
};

TEST_F(SaveFilesTest, OwnSuffixesByType) {
    struct Case {
        int type;
        const char *name;
        int weaveFormat;
        bool blanket;
        const char *expected;
    } cases[] = {
        {0, "shirt", 0, false, "shirt.qlf"},       {0, "shirt", 0, true, "shirt.qlb"},
        {0, "a.QLF.bak", 0, false, "a.QLF.bak"},   {0, "b.qlb", 0, false, "b.qlb"},
        {1, "twill", 0, false, "twill.qlw"},       {1, "twill.wif", 1, false, "twill.wif"},
        {5, "x.QLW", 0, false, "x.QLW"},           {12, "wool", 0, false, "wool.qly"},
        {23, "loom", 0, false, "loom.qll"},        {40, "warp", 0, false, "warp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        saveWeaveFormat = c.weaveFormat;
        blanket = c.blanket;
        EXPECT_EQ(nameWithOwnSuffix(c.name, c.type), c.expected);
    }
    setSetupInt(SK_USE_FILENAME_SUFFIX, 0);
    EXPECT_EQ(nameWithOwnSuffix("shirt", 0), "shirt");
}

TEST_F(SaveFilesTest, OverwriteQuestionAndItsAnswers) {
    setSetupInt(SK_USE_FILENAME_SUFFIX, 0);
    const std::string target = put("old.qlf", "old fabric\n");
    saveChosenName(target.c_str(), dir.path().c_str(), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "ask 0 " + target + "\n" + message(158));
    // Cancel only closes the question: the file is as it was.
    EXPECT_EQ(fileText(target), "old fabric\n");
    // OK saves with the same type.
    doSaveCB(nullptr, const_cast<char *>("0"), nullptr);
    EXPECT_EQ(fileText(target).rfind("# Fabric\n", 0), 0u);
    // A new name is written at once.
    events.clear();
    saveChosenName(dir.file("new").c_str(), dir.path().c_str(), 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(fileText(dir.file("new")).rfind("#BINDING\n", 0), 0u);
    // XML targets are replaced without a question (no writer yet: the bell,
    // and the file stays).
    events.clear();
    const std::string xml = put("f.xml", "<xml/>\n");
    saveChosenName(xml.c_str(), dir.path().c_str(), 4);
    EXPECT_EQ(events, std::vector<std::string>{"bell"});
    EXPECT_EQ(fileText(xml), "<xml/>\n");
}

TEST_F(SaveFilesTest, NamesRefusalsAndFailures) {
    setSetupInt(SK_USE_FILENAME_SUFFIX, 0);
    saveChosenName((dir.path() + "/").c_str(), dir.path().c_str(), 0);
    EXPECT_EQ(events, std::vector<std::string>{std::string("error ") + message(147)});
    // An empty name is the folder and the default name.
    events.clear();
    saveChosenName("", (dir.path() + "/").c_str(), 1);
    EXPECT_EQ(saveTargetName, dir.path() + "/" + message(195));
    // Types without a writer ring the bell and leave the target whole.
    for (const char *type : {"2", "5", "27", "28"}) {
        SCOPED_TRACE(type);
        const std::string target = put("keep", "kept\n");
        saveTargetName = target;
        events.clear();
        doSaveCB(nullptr, const_cast<char *>(type), nullptr);
        EXPECT_EQ(events, std::vector<std::string>{"bell"});
        EXPECT_EQ(fileText(target), "kept\n");
    }
    // The WIF weave format goes to its writer.
    saveWeaveFormat = 1;
    events.clear();
    doSaveCB(nullptr, const_cast<char *>("1"), nullptr);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(fileText(saveTargetName).rfind("[WIF]\n", 0), 0u);
    saveWeaveFormat = 0;
    // No temporary file in a missing folder: message 143.
    events.clear();
    saveTargetName = dir.file("missing/f.qlf");
    EXPECT_EQ(runSave(0), 0);
    EXPECT_EQ(events, std::vector<std::string>{std::string("error ") + message(143)});
    // A write that fails (file size limit): message 146, the old file kept,
    // no temporary file left.
    const std::string target = put("full.qlw", "old weave\n");
    const auto before = qtest::listFiles(dir.path());
    resizeMatrix(&weaveState.weave, 400, 400);
    weaveState.ends = weaveState.picks = 400;
    for (int i = 0; i < 400; ++i) setMatrixBit(&weaveState.weave, (i * 7) % 400, i, 1);
    struct rlimit saved, small;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    small = saved;
    small.rlim_cur = 64;
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    setrlimit(RLIMIT_FSIZE, &small);
    events.clear();
    saveTargetName = target;
    const int r = runSave(1);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(events, std::vector<std::string>{std::string("error ") + message(146)});
    EXPECT_EQ(fileText(target), "old weave\n");
    EXPECT_EQ(qtest::listFiles(dir.path()), before);
}

TEST_F(SaveFilesTest, SavingAgainUnderTheRememberedName) {
    const std::string fabric = dir.file("again.qlf");
    setSetupPath(SK_PATH_FABRIC, fabric.c_str());
    savePreviousCB(nullptr, const_cast<char *>("0"), nullptr);
    EXPECT_EQ(fileText(fabric).rfind("# Fabric\n", 0), 0u);
    const std::string weave = dir.file("again.qlw");
    setSetupPath(SK_PATH_WEAVES, weave.c_str());
    savePreviousCB(nullptr, const_cast<char *>("1"), nullptr);
    EXPECT_EQ(fileText(weave).rfind("#BINDING\n", 0), 0u);
    // The setup save is the shell's.
    setupSaves = 0;
    savePreviousCB(nullptr, const_cast<char *>("16"), nullptr);
    EXPECT_EQ(setupSaves, 1);
    // Types without a remembered name ring the bell.
    events.clear();
    savePreviousCB(nullptr, const_cast<char *>("7"), nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"bell"});
}

}  // namespace
