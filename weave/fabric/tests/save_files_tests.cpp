// The save dispatcher without windows: names and suffixes by type, the
// overwrite question, refusals, failed writes and saving again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/save_files.h"
#include "fabric/image_exports.h"
#include "fabric/name_templates.h"
#include "fabric/load_dispatch.h"
#include "fabric/fabric_state.h"
#include "shell/units.h"
#include "fabric/fabric_xml.h"
#include "fabric/small_imports.h"
#include "colour/colour_tables.h"
#include "fabric/yarn_file.h"
#include "jacquard/loom_weaves.h"
#include "fabric_common/text_tags.h"
#include "qtest.h"
#include "qtest_python.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/xt_types.h"

const char *message(int n);
void doSaveCB(Widget w, XtPointer client, XtPointer call);
void savePreviousCB(Widget w, XtPointer client, XtPointer call);


namespace {

std::vector<std::string> events;
bool blanket = false;
bool patternsFail = false;
std::string fields = "x";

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
        saveDispatchHooks.handedOn = [](int type) { events.push_back("handed " + std::to_string(type)); };
        saveDispatchHooks.applyPatternsFailed = [] { return patternsFail; };
        saveDispatchHooks.fieldText = [](int slot) { return slot == 222 ? fields : std::string("x"); };
        patternsFail = false;
        fields = "x";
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
    // The XML export is named after the fabric in the chosen folder and
    // replaced without a question.
    events.clear();
    const std::string xml = put("old.qlf.xml", "<xml/>\n");
    saveChosenName(dir.file("any.xml").c_str(), dir.path().c_str(), 4);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(fileText(xml).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fabric file=\"old.qlf\">", 0), 0u);
}

// The HTML pages take their own name, never the dialog's: a folder name
// there is no refusal of theirs, and each kind writes the fabric page.
TEST_F(SaveFilesTest, HtmlPagesNameThemselves) {
    setSetupPath(SK_PATH_HTML, dir.file("last.html").c_str());
    static const std::string page = "<html><body>page</body></html>\n";
    const auto kept = fabricPageHtml;
    fabricPageHtml = [] { return page; };
    for (int type : {21, 32}) {
        SCOPED_TRACE(type);
        events.clear();
        saveTargetName.clear();
        unlink(buildHtmlFileName().c_str());
        saveChosenName((dir.path() + "/").c_str(), dir.path().c_str(), type);
        EXPECT_EQ(saveTargetName, buildHtmlFileName());
        EXPECT_TRUE(events.empty()) << events.front();
        EXPECT_EQ(fileText(saveTargetName), page);
    }
    fabricPageHtml = kept;
}

// The save dialog's XML export names the colour patterns from the library
// first (a pattern the library lacks is stored in it anew); saving the XML
// again under its name leaves the library alone.
TEST_F(SaveFilesTest, XmlFromTheDialogNamesThePatternsFromTheLibrary) {
    setSetupInt(SK_USE_FILENAME_SUFFIX, 0);
    setSetupInt(SK_CHECK_FABRIC_XML, 0);
    setSetupInt(SK_SAVE_CODES_WITH_XML, 1);
    ASSERT_EQ(qtest::run({"mkdir", "-p", dir.file("xml"), dir.file("warps"), dir.file("wefts")}), 0);
    setSetupPath(SK_PATH_FABRIC, dir.file("shirt.qlf").c_str());
    setSetupPath(SK_PATH_XML, dir.file("xml/old.xml").c_str());
    const std::string warpPath = dir.file("warps/old.pat");
    setSetupPath(SK_PATH_WARP_PATTERN, warpPath.c_str());
    setSetupPath(SK_PATH_WEFT_PATTERN, dir.file("wefts/old.pat").c_str());
    PatternRecord &warp = patternRecords[0];
    warp.sequence = {0, 0, 1};
    warp.threadCount = 3;
    patternRecords[1].threadCount = 0;
    EXPECT_EQ(saveAgain(4), 1);
    EXPECT_EQ(saveTargetName.rfind(dir.file("xml/shirt"), 0), 0u) << saveTargetName;
    EXPECT_NE(fileText(saveTargetName).find("<Fabric"), std::string::npos);
    EXPECT_STREQ(setupPath(SK_PATH_WARP_PATTERN), warpPath.c_str());
    EXPECT_EQ(qtest::run({"sh", "-c", "test -z \"$(ls -A '" + dir.file("warps") + "')\""}), 0);
    saveChosenName(dir.file("xml/any.xml").c_str(), dir.file("xml").c_str(), 4);
    EXPECT_STRNE(setupPath(SK_PATH_WARP_PATTERN), warpPath.c_str());
    EXPECT_EQ(std::string(setupPath(SK_PATH_WARP_PATTERN)).rfind(dir.file("warps/"), 0), 0u);
    EXPECT_EQ(::access(setupPath(SK_PATH_WARP_PATTERN), F_OK), 0);
    setSetupInt(SK_SAVE_CODES_WITH_XML, 0);
    warp.threadCount = 0;
    warp.sequence.clear();
}

TEST_F(SaveFilesTest, NamesRefusalsAndFailures) {
    setSetupInt(SK_USE_FILENAME_SUFFIX, 0);
    saveChosenName((dir.path() + "/").c_str(), dir.path().c_str(), 0);
    EXPECT_EQ(events, std::vector<std::string>{std::string("error ") + message(147)});
    // An empty name is the folder and the default name.
    events.clear();
    saveChosenName("", (dir.path() + "/").c_str(), 1);
    EXPECT_EQ(saveTargetName, dir.path() + "/" + message(195));
    // A colour format that refuses rings the bell and a draft of more than
    // 100 shafts has no type 27; each leaves the target whole (the texture, 29, has its own
    // refusals: image exports tests).
    const struct {
        const char *type;
        int shafts;
        std::string event;
    } refusals[] = {{"2", 2, "bell"}, {"27", 101, "bell"}};
    for (const auto &c : refusals) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.shafts));
        weaveState.shafts = c.shafts;
        const std::string target = put("keep", "kept\n");
        saveTargetName = target;
        events.clear();
        doSaveCB(nullptr, const_cast<char *>(c.type), nullptr);
        EXPECT_EQ(events, std::vector<std::string>{c.event});
        EXPECT_EQ(fileText(target), "kept\n");
    }
    weaveState.shafts = 2;
    // The WIF weave format goes to its writer.
    saveWeaveFormat = 1;
    events.clear();
    doSaveCB(nullptr, const_cast<char *>("1"), nullptr);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(fileText(saveTargetName).rfind("[WIF]\n", 0), 0u);
    saveWeaveFormat = 0;
    // No temporary file in a missing folder: message 143, the file and the
    // system's cause.
    events.clear();
    saveTargetName = dir.file("missing/f.qlf");
    EXPECT_EQ(runSave(0), 0);
    EXPECT_EQ(events, std::vector<std::string>{std::string("error ") + message(143) + "\n" + saveTargetName + ": " +
                                               std::strerror(ENOENT)});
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
    EXPECT_EQ(events, std::vector<std::string>{std::string("error ") + message(146) + "\n" + target + ": " +
                                               std::strerror(EFBIG)});
    EXPECT_EQ(fileText(target), "old weave\n");
    EXPECT_EQ(qtest::listFiles(dir.path()), before);
}

// A colour file in the own format gets ".col" unless its name holds it,
// whatever the suffix setting; the swatch formats keep the name.
TEST_F(SaveFilesTest, ColourFileNameByFormat) {
    setSetupInt(SK_USE_FILENAME_SUFFIX, 0);
    saveDispatchHooks.showError = nullptr;
    saveDispatchHooks.bell = nullptr;
    const struct {
        const char *name;
        int format;
        const char *expected;
    } cases[] = {{"pal", 0, "pal.col"}, {"pal.col.old", 0, "pal.col.old"}, {"pal", 1, "pal"},
                 {"pal", 2, "pal"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        saveColourFormat = c.format;
        saveChosenName(dir.file(c.name).c_str(), dir.path().c_str(), 2);
        EXPECT_EQ(saveTargetName, dir.file(c.expected));
    }
    saveColourFormat = 0;
}

// Save type 27 writes the threading in the form the threading reader takes;
// type 5 is a weave file like type 1.
TEST_F(SaveFilesTest, ThreadingFileAndSecondWeaveKind) {
    setSetupInt(SK_USE_FILENAME_SUFFIX, 0);
    WeaveDraftState &st = weaveState;
    resizeMatrix(&st.weave, 5, 4);
    resizeMatrix(&st.liftingPlan, 4, 4);
    st.ends = 5;
    st.picks = 4;
    st.shafts = 4;
    const int threading[] = {0, 1, 2, 3, 1};
    for (int e = 0; e < 5; ++e) st.threading[size_t(e)] = threading[e];
    saveChosenName(dir.file("draft.thr").c_str(), dir.path().c_str(), 27);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(fileText(dir.file("draft.thr")), "#HARNENDS=\n0 1 2 3 1\n");
    EXPECT_STREQ(setupPath(SK_PATH_DRAFTINGS), dir.file("draft.thr").c_str());
    for (int e = 0; e < 5; ++e) st.threading[size_t(e)] = 0;
    ASSERT_EQ(loadFileByType(dir.file("draft.thr").c_str(), 27), 1);
    for (int e = 0; e < 5; ++e) EXPECT_EQ(st.threading[size_t(e)], threading[e]) << e;
    // One end: the number line is padded to the three characters the reader
    // wants.
    st.ends = 1;
    st.threading[0] = 3;
    saveChosenName(dir.file("one.thr").c_str(), dir.path().c_str(), 27);
    EXPECT_EQ(fileText(dir.file("one.thr")), "#HARNENDS=\n3  \n");
    st.threading[0] = 0;
    ASSERT_EQ(loadFileByType(dir.file("one.thr").c_str(), 27), 1);
    EXPECT_EQ(st.threading[0], 3);
    // An end without a shaft (the last) has no threading file: the bell,
    // the old file kept.
    st.ends = 5;
    for (int e = 0; e < 5; ++e) st.threading[size_t(e)] = threading[e];
    st.threading[4] = kUnthreaded;
    const std::string kept = put("kept.thr", "kept\n");
    events.clear();
    doSaveCB(nullptr, const_cast<char *>("27"), nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"bell"});
    EXPECT_EQ(fileText(kept), "kept\n");
    // Type 5: the weave file, in the chosen weave format.
    st.threading[4] = 1;
    saveChosenName(dir.file("second").c_str(), dir.path().c_str(), 5);
    EXPECT_EQ(fileText(dir.file("second")).rfind("#BINDING\n", 0), 0u);
    saveWeaveFormat = 1;
    saveChosenName(dir.file("second.wif").c_str(), dir.path().c_str(), 5);
    EXPECT_EQ(fileText(dir.file("second.wif")).rfind("[WIF]\n", 0), 0u);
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
    // The setup save is the shell's: ".velmor" in the home folder, never
    // written for root.
    const char *home = std::getenv("HOME");
    const std::string keptHome = home ? home : "";
    setenv("HOME", dir.path().c_str(), 1);
    savePreviousCB(nullptr, const_cast<char *>("16"), nullptr);
    EXPECT_EQ(access(dir.file(".velmor").c_str(), F_OK) == 0, geteuid() != 0);
    setenv("HOME", keptHome.c_str(), 1);
    // Types without a remembered name ring the bell.
    events.clear();
    savePreviousCB(nullptr, const_cast<char *>("7"), nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"bell"});
}

// The TECH file goes by the TECH field's name into the warp path's folder;
// an empty field rings the bell and writes nothing.
TEST_F(SaveFilesTest, TechFileByTheTechField) {
    static std::string tech;
    saveDispatchHooks.fieldText = [](int slot) { return slot == 446 ? tech : std::string("x"); };
    setSetupPath(SK_PATH_WARP, dir.file("warp.ww").c_str());
    tech = "plain.tech";
    savePreviousCB(nullptr, const_cast<char *>("28"), nullptr);
    EXPECT_EQ(fileText(dir.file("plain.tech")).rfind("# Fabric\nTECH\n#\n", 0), 0u);
    EXPECT_TRUE(events.empty());
    tech.clear();
    savePreviousCB(nullptr, const_cast<char *>("28"), nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"bell"});
    // The pattern texts are applied first, as for a fabric.
    events.clear();
    tech = "bad.tech";
    patternsFail = true;
    savePreviousCB(nullptr, const_cast<char *>("28"), nullptr);
    struct stat st;
    EXPECT_NE(stat(dir.file("bad.tech").c_str(), &st), 0);
}

TEST_F(SaveFilesTest, NamesHandedOnReachNoWriter) {
    // An existing name: no question, nothing written; the name goes to its
    // place and the kind's follow-up runs.
    const std::string name = put("out.jc5", "cards\n");
    struct Case {
        int type;
        std::string (*place)();
    } const cases[] = {
        {30, [] { return loomOutput.otherDestination; }},
        {31, [] { return std::string(setupPath(SK_PATH_HTML)); }},
        {51, [] { return multiImageOutputPath; }},
        {55, [] { return std::string(setupPath(SK_PRINT_OTHER_DST)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        events.clear();
        saveChosenName(name.c_str(), dir.path().c_str(), c.type);
        EXPECT_EQ(events, std::vector<std::string>{"handed " + std::to_string(c.type)});
        EXPECT_EQ(c.place(), name);
        EXPECT_EQ(fileText(name), "cards\n");
    }
}

TEST_F(SaveFilesTest, SavedNamesPermissionsAndUpperCaseSuffixes) {
    // The name written is remembered for saving again; the fabric is no
    // longer modified.
    saveChosenName(dir.file("first").c_str(), dir.path().c_str(), 0);
    EXPECT_STREQ(setupPath(SK_PATH_FABRIC), dir.file("first.qlf").c_str());
    saveChosenName(dir.file("twill").c_str(), dir.path().c_str(), 1);
    EXPECT_STREQ(setupPath(SK_PATH_WEAVES), dir.file("twill.qlw").c_str());
    // With the built-in settings a new file gets 0666 less the umask, a file
    // saved over keeps its own bits; FIX_WRITE_PERMISSIONS= makes it
    // everybody's.
    EXPECT_EQ(setupInt(SK_FIX_WRITE_PERMISSIONS), 0);
    const mode_t mask = umask(022);
    struct Kind {
        int type;
        const char *name, *file;
    } kinds[] = {{0, "modes", "modes.qlf"}, {1, "modes", "modes.qlw"}};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.type);
        const std::string path = dir.file(k.file);
        auto modeOf = [&path] {
            struct stat st;
            return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000u;
        };
        saveChosenName(dir.file(k.name).c_str(), dir.path().c_str(), k.type);
        EXPECT_EQ(modeOf(), 0644u);
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(saveAgain(k.type), 1);
        EXPECT_EQ(modeOf(), 0600u);
        setSetupInt(SK_FIX_WRITE_PERMISSIONS, 1);
        EXPECT_EQ(saveAgain(k.type), 1);
        EXPECT_EQ(modeOf(), 0666u);
        setSetupInt(SK_FIX_WRITE_PERMISSIONS, 0);
    }
    umask(mask);
    // Capital card names turn short suffixes to upper case.
    setSetupInt(SK_CAPITAL_SUFFIX_CAM, 1);
    EXPECT_EQ(nameWithOwnSuffix("shirt", 0), "shirt.QLF");
    EXPECT_EQ(nameWithOwnSuffix("wool", 12), "wool.QLY");
    setSetupInt(SK_CAPITAL_SUFFIX_CAM, 0);
}

TEST_F(SaveFilesTest, PatternTextErrorsEndTheSave) {
    patternsFail = true;
    for (const char *type : {"0", "40", "41"}) {
        SCOPED_TRACE(type);
        const std::string target = put("kept", "kept\n");
        saveTargetName = target;
        events.clear();
        doSaveCB(nullptr, const_cast<char *>(type), nullptr);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(fileText(target), "kept\n");
    }
    // A weave does not depend on the patterns.
    saveTargetName = dir.file("w.qlw");
    EXPECT_EQ(runSave(1), 1);
}

TEST_F(SaveFilesTest, XmlFieldCheck) {
    setSetupInt(SK_USE_NAME_PROPERTY, 1);
    setSetupInt(SK_CHECK_FABRIC_XML, 63);
    fabricProperties.numberOfFabrics = 1;
    PatternRecord &warp = patternRecords[0];
    warp.sequence = {0, 0, 1};
    warp.threadCount = 3;
    patternRecords[1].threadCount = 0;
    for (int n : {0, 1}) {
        yarnTable[n].code = strdup("Y");
        yarnTable[n].colorCode = strdup("C");
    }
    std::string text;
    checkFabricXmlFields(text);
    EXPECT_EQ(text, "");
    // An empty field, no fabrics, a used yarn without codes.
    fields.clear();
    fabricProperties.numberOfFabrics = 0;
    std::free(yarnTable[1].code);
    std::free(yarnTable[1].colorCode);
    yarnTable[1].code = yarnTable[1].colorCode = nullptr;
    checkFabricXmlFields(text);
    const std::string m = message(760);
    EXPECT_EQ(text, m + ": " + message(662) + "\n" + message(1015) + ": 0\n" + m + ": " + message(239) + " B " +
                        message(40) + " " + message(58) + "\n");
    // The XML save shows the text and writes nothing.
    const std::string xml = put("f.xml", "<xml/>\n");
    saveTargetName = xml;
    events.clear();
    EXPECT_EQ(runSave(4), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("error " + m + ": ", 0), 0u);
    EXPECT_EQ(fileText(xml), "<xml/>\n");
    warp.threadCount = 0;
    warp.sequence.clear();
}

// The name property setting gates the check of the name field alone; the
// fabric code, design, variant and season fields are checked by their bits
// whatever it is.
TEST_F(SaveFilesTest, XmlFieldCheckOfTheNameFieldOnlyWithTheNameProperty) {
    static int emptySlot = 0;
    saveDispatchHooks.fieldText = [](int slot) { return slot == emptySlot ? std::string() : std::string("x"); };
    fabricProperties.numberOfFabrics = 1;
    patternRecords[0].threadCount = 0;
    patternRecords[1].threadCount = 0;
    const std::string m = message(760);
    const struct {
        int slot, bit, label;
    } fieldsOfBits[] = {{221, 1, 34}, {222, 2, 662}, {223, 4, 240}, {224, 8, 241}, {225, 16, 672}};
    for (int nameProperty : {0, 1})
        for (const auto &f : fieldsOfBits) {
            SCOPED_TRACE(std::to_string(nameProperty) + " " + std::to_string(f.slot));
            setSetupInt(SK_USE_NAME_PROPERTY, nameProperty);
            emptySlot = f.slot;
            const bool checked = f.slot != 221 || nameProperty;
            std::string text;
            // Only the field's own bit.
            setSetupInt(SK_CHECK_FABRIC_XML, 31 & ~f.bit);
            checkFabricXmlFields(text);
            EXPECT_EQ(text, "");
            setSetupInt(SK_CHECK_FABRIC_XML, f.bit);
            checkFabricXmlFields(text);
            EXPECT_EQ(text, checked ? m + ": " + message(f.label) + "\n" : std::string());
        }
}

// Without "SAVE_UNUSED_YARNS=" a fabric keeps the yarns of the colours its
// patterns use; with it every yarn that differs from the reset.
TEST_F(SaveFilesTest, UnusedYarnsOnlyBySetting) {
    for (int n : {0, 2, 25}) {
        resetYarnRecord(&yarnTable[n]);
        yarnTable[n].name = strdup(n == 2 ? "Unused" : "Used");
    }
    patternRecords[0].sequence = {0, 0};
    patternRecords[0].threadCount = 2;
    patternRecords[1].sequence = {25};
    patternRecords[1].threadCount = 1;
    for (int all : {0, 1}) {
        SCOPED_TRACE(all);
        setSetupInt(SK_SAVE_UNUSED_YARNS, all);
        saveTargetName = dir.file("yarns.qlf");
        ASSERT_EQ(runSave(0), 1);
        const std::string text = fileText(saveTargetName);
        EXPECT_NE(text.find("#Y_DEF=A\n"), std::string::npos);
        EXPECT_NE(text.find("#Y_DEF=a\n"), std::string::npos);
        EXPECT_EQ(text.find("#Y_DEF=C\n") != std::string::npos, all == 1);
    }
    for (int side : {0, 1}) {
        patternRecords[side].sequence.clear();
        patternRecords[side].threadCount = 0;
    }
}

// The exports of the fabric browser's batch and of saving again: XML,
// fabric page and the customer code lists, each under its name in its
// folder; the XML read back by Python's parser, the code lists by their
// reader; a failed write or a missing writer leaves the target as it was.
TEST_F(SaveFilesTest, XmlPageAndCodeListsByType) {
    static ColorEntry table[kThreadColorSlots] = {};
    ColorEntry *const savedTable = ThreadColorTable;
    ThreadColorTable = table;
    ASSERT_EQ(qtest::run({"mkdir", "-p", dir.file("xml"), dir.file("html")}), 0);
    setSetupPath(SK_PATH_FABRIC, dir.file("shirt.qlf").c_str());
    setSetupPath(SK_PATH_XML, dir.file("xml").c_str());
    setSetupPath(SK_PATH_HTML, dir.file("html/last.html").c_str());
    FabricProperties &f = fabricProperties;
    f.fabricName = "Tom & Jerry <\"best\">";
    f.fabricCode = "F-1";
    f.design = "D'7";
    f.season = "S\xe9t\xe9";  // Latin-1 bytes become UTF-8
    f.customer = "M\xc3\xbcller";
    f.notes = "two\nlines";
    f.cardName = "card";
    f.warpCode = "W&1";
    f.warpDensity = 300;
    f.weftDensity = 250.5f;
    f.rawWidth = 150;
    f.totalWarpThreads = 4500;
    patternRecords[0].sequence = {0, 0, 1};
    patternRecords[0].threadCount = 3;
    patternRecords[1].sequence = {25};
    patternRecords[1].threadCount = 1;
    patternFieldTexts[0] = "2A 1B";
    patternFieldTexts[1] = "1a";
    struct Yarn {
        int colour;
        const char *code, *name, *colourCode, *colourName;
        uint8_t r, g, b;
    } const yarns[] = {{0, "Y1", "Wool <fine>", "C1", "Red & Co", 230, 40, 0},
                       {1, "Y2", "Silk", "C2", "Blue \"deep\"", 0, 60, 255},
                       {25, "Y1", "Wool <fine>", "C3", "", 20, 200, 20}};
    for (const Yarn &y : yarns) {
        YarnRecord &r = yarnTable[y.colour];
        resetYarnRecord(&r);
        std::free(r.code);
        std::free(r.name);
        std::free(r.colorCode);
        r.code = strdup(y.code);
        r.name = strdup(y.name);
        r.colorCode = strdup(y.colourCode);
        table[y.colour].name = strdup(y.colourName);
        table[y.colour].screenR = y.r;
        table[y.colour].screenG = y.g;
        table[y.colour].screenB = y.b;
    }
    static std::string page;
    page = "<html><body>shirt</body></html>\n";
    fabricPageHtml = [] { return page; };

    struct Case {
        const char *type;
        std::string target;
    } const cases[] = {
        {"4", dir.file("xml/shirt.xml")},
        {"15", dir.file("html/shirt.html")},
        {"48", dir.file("xml/VelmorYarnColorImport.xml")},
        {"49", dir.file("xml/VelmorYarnImport.xml")},
        {"50", dir.file("xml/VelmorWarpImport.xml")},
        {"58", dir.file("xml/VelmorYarnColorImport.xml")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        unlink(c.target.c_str());
        events.clear();
        savePreviousCB(nullptr, const_cast<char *>(c.type), nullptr);
        EXPECT_TRUE(events.empty()) << events.front();
        EXPECT_EQ(access(c.target.c_str(), F_OK), 0) << c.target;
    }
    EXPECT_EQ(fileText(dir.file("html/shirt.html")), page);

    // The XML as an independent parser reads it.
    const char *script = R"(
import sys, xml.etree.ElementTree as ET
r = ET.parse(sys.argv[1]).getroot()
out = [r.tag + ' ' + r.get('file')]
for n in ['Name', 'Code', 'Design', 'Variant', 'Season', 'Customer', 'Type', 'Status', 'Designer', 'Notes', 'CardName']:
    out.append(n + '=' + (r.findtext(n) or ''))
for n, keys in [('Width', ['raw']), ('Density', ['warp', 'weft']), ('Threads', ['ends', 'warpRepeat', 'weftRepeat'])]:
    out.append(n + ' ' + ' '.join(r.find(n).get(k) for k in keys))
for n in ['Warp', 'Weft']:
    out.append(n + ' ' + r.find(n).get('pattern') + ' ' + r.findtext(n))
for c in r.iter('Colour'):
    out.append(' '.join([c.get(k) for k in ['letter', 'threads', 'red', 'green', 'blue']] +
                        [c.findtext(k) or '' for k in ['YarnCode', 'ColourCode', 'Name', 'YarnName']]))
sys.stdout.write('|'.join(out).replace('\n', '\\n'))
)";
    std::string out;
    ASSERT_EQ(qtest::run({qtest::python(), "-c", script, dir.file("xml/shirt.xml")}, &out), 0) << out;
    EXPECT_EQ(out,
              "Fabric shirt.qlf|Name=Tom & Jerry <\"best\">|Code=F-1|Design=D'7|Variant=|Season=S\xc3\xa9t\xc3\xa9|"
              "Customer=M\xc3\xbcller|Type=|Status=|Designer=|Notes=two\\nlines|CardName=card|Width 150|"
              "Density 300 250.5|Threads 4500 3 1|Warp 2A 1B AAB|Weft 1a a|"
              "A 2 230 40 0 Y1 C1 Red & Co Wool <fine>|B 1 0 60 255 Y2 C2 Blue \"deep\" Silk|"
              "a 1 20 200 20 Y1 C3  Wool <fine>");

    // The code lists read back by the customer-list reader.
    struct List {
        const char *name;
        std::vector<std::pair<std::string, std::string>> entries;
    } const lists[] = {
        {"VelmorYarnColorImport", {{"C1", "Red & Co"}, {"C2", "Blue \"deep\""}, {"C3", ""}}},
        {"VelmorYarnImport", {{"Y1", "Wool <fine>"}, {"Y2", "Silk"}}},
        {"VelmorWarpImport", {{"W&1", "2A 1B"}}},
    };
    for (const List &l : lists) {
        SCOPED_TRACE(l.name);
        CodeNameList list{nullptr, 0};
        ASSERT_EQ(importCodeListXml(&list, l.name, nullptr, 0), 1);
        std::vector<std::pair<std::string, std::string>> read;
        for (int i = 0; i < list.count; ++i) read.emplace_back(list.items[i].code, list.items[i].name);
        EXPECT_EQ(read, l.entries);
        freeCodeNameList(&list);
    }

    // Entities read back as the reader decodes them; unknown ones stay.
    EXPECT_EQ(xmlUnescaped("&amp;lt; &#x41;&#66; &bogus; &#0; &"), "&lt; AB &bogus; &#0; &");
    // With the server log kept, the yarn colour list written goes there too.
    const char *tmp = std::getenv("TMPDIR");
    const std::string savedTmp = tmp ? tmp : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    setSetupInt(SK_LOG_XML_SERVER, 1);
    EXPECT_EQ(saveAgain(58), 1);
    setSetupInt(SK_LOG_XML_SERVER, 0);
    if (tmp) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
    const std::string logDir = dir.file("velmorServerLog-" + std::to_string(getuid()));
    const auto logged = qtest::listFiles(logDir);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(fileText(logged[0]), fileText(dir.file("xml/VelmorYarnColorImport.xml")));

    // A write that fails leaves the XML as it was (message 146); without
    // the page's writer the page rings the bell and stays.
    const std::string xml = dir.file("xml/shirt.xml");
    qtest::writeFile(xml, "<old/>\n");
    f.notes.assign(4096, 'n');
    struct rlimit saved, small;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    small = saved;
    small.rlim_cur = 64;
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    setrlimit(RLIMIT_FSIZE, &small);
    events.clear();
    const int r = saveAgain(4);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(events, std::vector<std::string>{std::string("error ") + message(146) + "\n" + xml + ": " +
                                               std::strerror(EFBIG)});
    EXPECT_EQ(fileText(xml), "<old/>\n");
    fabricPageHtml = nullptr;
    qtest::writeFile(dir.file("html/shirt.html"), "old page\n");
    events.clear();
    EXPECT_EQ(saveAgain(15), 0);
    EXPECT_EQ(events, std::vector<std::string>{"bell"});
    EXPECT_EQ(fileText(dir.file("html/shirt.html")), "old page\n");
    EXPECT_EQ(qtest::listFiles(dir.file("html")).size(), 1u);

    for (const Yarn &y : yarns) {
        YarnRecord &yarn = yarnTable[y.colour];
        std::free(yarn.name);
        std::free(yarn.colorCode);
        yarn.name = yarn.colorCode = nullptr;
        resetYarnRecord(&yarn);
        std::free(table[y.colour].name);
        table[y.colour].name = nullptr;
    }
    ThreadColorTable = savedTable;
    for (int side : {0, 1}) {
        patternRecords[side].sequence.clear();
        patternRecords[side].threadCount = 0;
        patternFieldTexts[side].clear();
    }
    fabricProperties = FabricProperties();
}

}  // namespace

// The loom weft density (unit field 30) and the warp length (field 31) the
// user types are written with the TECH line of the fabric and read back.
TEST_F(SaveFilesTest, TypedWeftDensityAndWarpLengthSurviveSaveAndLoad) {
    const std::string target = dir.file("dense.tech");
    for (const double density : {250.0, 37.5}) {
        SCOPED_TRACE(density);
        applyTypedUnitValue(30, density / 10);  // typed in picks per cm
        applyTypedUnitValue(31, 42);
        const double typed = *unitFieldValue(30), length = *unitFieldValue(31);
        saveTargetName = target;
        events.clear();
        doSaveCB(nullptr, const_cast<char *>("28"), nullptr);
        ASSERT_TRUE(events.empty()) << events.front();
        *unitFieldValue(30) = 1;
        *unitFieldValue(31) = 1;
        ASSERT_EQ(loadFileByType(target.c_str(), 0), 1);
        EXPECT_FLOAT_EQ(float(*unitFieldValue(30)), float(typed));
        EXPECT_FLOAT_EQ(float(*unitFieldValue(31)), float(length));
        EXPECT_FLOAT_EQ(fabricProperties.techDensity30, float(typed));
    }
}
