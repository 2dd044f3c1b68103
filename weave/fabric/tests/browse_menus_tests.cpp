// The browsers as file choosers (the purposes and the load hooks), the heads
// of loom layouts and palettes with the folder menus and the card-layout
// chooser they fill, and the texts and icon geometry of a recent-file entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "qtest.h"

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_icons.h"
#include "image_browser/image_browse.h"
#include "jacquard/card_files_multi.h"
#include "jacquard/design_image.h"
#include "colour/patterns.h"
#include "fabric/browse_hooks.h"
#include "fabric/current_file.h"
#include "fabric/fabric_aside.h"
#include "fabric/fabric_paths.h"
#include "colour/weft_blanket_x.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "fabric/print_kind.h"
#include "fabric/recent_menus.h"
#include "fabric/weft_blanket.h"
#include "iconio/qiconio.h"
#include "qload.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/view/view_state.h"
#include "simulation/print/multi_fabric.h"
#include "weave_editor/weave_state.h"

// Shared with the loaders under test: SetUp clears it, and a test sets it to 1 to make
// browseLoadFabric ask before it loads.
extern uint8_t fabricModified;


namespace {

// ---- recording fakes of the browser setters ---------------------------------
std::vector<std::string> calls;
// Answer of the last setter in kRecording. At 1 the fabric browser counts as already open, and
// setBrowseLoadCB then leaves out the fabricPath call.
int browserOpen = 0;

// Appends one entry, the setter's name, a blank and the text. A null text gives an empty one, so
// the entry then ends in the blank.
void rec(const char *what, const char *text) { calls.push_back(std::string(what) + " " + (text ? text : "")); }
// Turns a hook pointer into text, so that a wrong hook shows as a readable name in a failed
// comparison. A null pointer gives "none" and a function missing from the table gives "?"; a new
// browse hook therefore needs a row here before a test can expect its name.
std::string hookName(void (*hook)(const char *)) {
    const struct {
        void (*fn)(const char *);
        const char *name;
    } hooks[] = {{browseLoadFabric, "browseLoadFabric"},         {browseSetPrintFabric2, "browseSetPrintFabric2"},
                 {browseSetPrintFabric3, "browseSetPrintFabric3"}, {browseAddBlanketFabric, "browseAddBlanketFabric"},
                 {browseAddMultiFileCard, "browseAddMultiFileCard"}, {browseAddMultiImage, "browseAddMultiImage"},
                 {browseAddMultiFabric, "browseAddMultiFabric"},   {browseLoadDesignImage, "browseLoadDesignImage"},
                 {browseLoadCardFile, "browseLoadCardFile"},       {browseLoadDobbyCard, "browseLoadDobbyCard"},
                 {browseLoadOverprint, "browseLoadOverprint"},     {browseLoadWrinkle, "browseLoadWrinkle"}};
    for (const auto &h : hooks)
        if (h.fn == hook) return h.name;
    return hook ? "?" : "none";
}

// The entries are matched to the members of BrowseSetters by position, so their order has to
// follow that struct. The lambdas capture nothing and reach the recorder through the namespace
// variables calls and browserOpen, which is why those are not members of the fixture.
const BrowseSetters kRecording = {
    [](void (*h)(const char *)) { rec("fabricHook", hookName(h).c_str()); },
    [](const char *t) { rec("fabricPath", t); },
    [](const char *t) { rec("fabricTitle", t); },
    [](void (*h)(const char *)) { rec("imageHook", hookName(h).c_str()); },
    [](const char *t) { rec("imagePath", t); },
    [](const char *t) { rec("imageTitle", t); },
    [](const char *t) { rec("imageHistory", t); },
    [](const char *t) { rec("imageStart", t); },
    [](const char *t) { rec("weavePath", t); },
    [] { return browserOpen; },
};

// Counted by the lambdas that SetUp installs in browseHooksUi. They are zeroed before each test,
// so a test can compare them with absolute numbers.
int bells = 0, questions = 0;
std::vector<std::string> shownLabels;
// The program's own setters, before the tests record.
const BrowseSetters kProgramSetters = browseSetters;

// Fixture for the browser tests. The suite set-up runs once and fixes the message texts, the start
// files and the history folders; SetUp then runs before each test, swaps in the recording setters
// and puts the shared hooks, counters and paths back to known values. The globals it does not
// reset, such as currentFile or multiFileList, have to be cleaned by the test that changes them.
class BrowseMenus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("HOME", home().path().c_str(), 1);
        setSetupDefaults("/data/", 1);
        readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt");
        initWeaveDraftState();
        // These two paths must be set before rememberBrowseStartFiles. SetUp later replaces them
        // with /i/designs/now.png and /c/cards/now.ep, yet the purpose table still expects
        // /start/img/rose.png and /start/cards/a.ep as the start files, which shows that they were
        // remembered and not read again.
        setSetupPath(SK_PATH_IMAGES, "/start/img/rose.png");
        setSetupPath(SK_PATH_CARDS, "/start/cards/a.ep");
        rememberBrowseStartFiles();
        buildHistoryFolders();
    }
    // A function-local static, because the static SetUpTestSuite cannot use the per-test member
    // dir. It lives until the program ends, so HOME stays valid for the tests that follow.
    static qtest::TempDir &home() {
        static qtest::TempDir d;
        return d;
    }
    void SetUp() override {
        calls.clear();
        browserOpen = 0;
        bells = questions = 0;
        shownLabels.clear();
        // Stays in place for the rest of the test, so code that goes through browseSetters is
        // recorded and changes no browser. A test that needs the real effect calls kProgramSetters
        // instead.
        browseSetters = kRecording;
        // Clears the whole table first, since tests add hooks of their own, such as
        // simulationShownPlain or showDesignWindow, and leave them set.
        browseHooksUi = {};
        browseHooksUi.bell = [] { ++bells; };
        browseHooksUi.askSaveFirst = [] { ++questions; };
        browseHooksUi.showPrintFabric = [](int s, const char *p) {
            shownLabels.push_back(std::to_string(s) + " " + p);
        };
        fabricModified = 0;
        // Each path lies in a folder of its own, so an expected string tells which setup key a
        // setter's text came from.
        setSetupPath(SK_PATH_FABRIC, "/f/cloth/one.fab");
        setSetupPath(SK_PATH_IMAGES, "/i/designs/now.png");
        setSetupPath(SK_PATH_CARDS, "/c/cards/now.ep");
        setSetupPath(SK_PATH_WEAVES, "/w/weaves/twill.bin");
        fabricProperties.overprintFile[0].clear();
        fabricProperties.overprintFile[1].clear();
        fabricProperties.wrinkleFile.clear();
    }
    // Writes into this test's own directory and returns the full path. The test framework builds a
    // new fixture object for each test, so the tests that list dir.path() find just the files they
    // wrote themselves.
    std::string write(const std::string &name, const std::string &text) {
        const std::string p = dir.file(name);
        qtest::writeFile(p, text);
        return p;
    }
    qtest::TempDir dir;
};

// Builds an expected title from message numbers, so the tests follow the message file instead of
// repeating its wording. The numbers are joined in the order given, and the tail, such as the
// fabric number "2", comes last after a blank.
std::string msgs(std::initializer_list<int> n, const char *tail = nullptr) {
    std::string t;
    for (int k : n) t += (t.empty() ? "" : " ") + std::string(message(k));
    if (tail) t += std::string(" ") + tail;
    return t;
}

// ---- purposes ---------------------------------------------------------------------

TEST_F(BrowseMenus, EveryPurposeOfTheTableSetsItsBrowser) {
    const HistoryFolders &h = historyFolders();
    // With an empty folder the "imageHistory" entries of image and card purposes could not be told
    // apart, so the test stops here.
    ASSERT_FALSE(h.image.empty());
    ASSERT_FALSE(h.card.empty());
    // A fabric purpose makes three calls in this order. The path is the folder of the current
    // fabric without its file name: /f/cloth/one.fab becomes /f/cloth.
    const auto fabric = [](const char *hook, const std::string &title) {
        return std::vector<std::string>{std::string("fabricHook ") + hook, "fabricPath /f/cloth", "fabricTitle " + title};
    };
    // An image purpose makes five calls and passes the full file name as its path, not just the
    // folder. The card flag picks the history folder: purpose 33 loads a card file but keeps the
    // image history, while 37 uses the card history.
    const auto image = [&](const char *hook, const std::string &path, const std::string &title, bool card,
                           const char *start) {
        return std::vector<std::string>{std::string("imageHook ") + hook, "imagePath " + path, "imageTitle " + title,
                                        "imageHistory " + (card ? h.card : h.image), std::string("imageStart ") + start};
    };
    const struct {
        const char *purpose;
        std::vector<std::string> expected;
    } table[] = {
        {"0", fabric("browseLoadFabric", msgs({324, 152}))},
        {"1", {"weavePath /w/weaves/twill.bin"}},
        {"10", fabric("browseSetPrintFabric2", msgs({324, 393, 152}, "2"))},
        {"11", fabric("browseSetPrintFabric3", msgs({324, 393, 152}, "3"))},
        {"20", image("browseLoadDesignImage", "/i/designs/now.png", msgs({324, 318}), false, "/start/img/rose.png")},
        {"33", image("browseLoadCardFile", "/c/cards/now.ep", message(548), false, "/start/cards/a.ep")},
        {"34", fabric("browseAddBlanketFabric", msgs({324, 312}))},
        {"36", fabric("browseAddMultiFileCard", msgs({324, 557}))},
        {"37", image("browseLoadDobbyCard", "/c/cards/now.ep", message(548), true, "/start/cards/a.ep")},
        {"42", fabric("browseAddMultiFabric", msgs({324, 124, 698}))},
        {"43", image("browseAddMultiImage", "/i/designs/now.png", msgs({324, 752}), false, "/start/img/rose.png")},
        {"44", image("browseLoadOverprint", "/i/designs/now.png", msgs({324, 762}), false, "/start/img/rose.png")},
        {"45", image("browseLoadWrinkle", "/i/designs/now.png", msgs({324, 845}), false, "/start/img/rose.png")},
    };
    for (const auto &row : table) {
        // The setters append to calls, so without this each row would also see the calls of the
        // rows before it.
        calls.clear();
        setBrowseLoadCB(nullptr, const_cast<char *>(row.purpose), nullptr);
        EXPECT_EQ(calls, row.expected) << "purpose " << row.purpose;
    }
    // The titles are the messages joined with single blanks.
    EXPECT_EQ(msgs({324, 393, 152}, "2"), "Load Print fabric Fabric 2");
}

TEST_F(BrowseMenus, OtherPurposesChangeNothing) {
    std::vector<int> idle;
    // The loops fill the gaps between the purposes of the table above: 2 to 9, 12 to 19 and 21 to
    // 32. The list after them adds the single gaps and values outside the range on both sides.
    for (int n = 2; n <= 9; ++n) idle.push_back(n);
    for (int n = 12; n <= 19; ++n) idle.push_back(n);
    for (int n = 21; n <= 32; ++n) idle.push_back(n);
    for (int n : {35, 38, 39, 40, 41, 46, 47, 100, -1}) idle.push_back(n);
    for (int n : idle) {
        const std::string text = std::to_string(n);
        setBrowseLoadCB(nullptr, const_cast<char *>(text.c_str()), nullptr);
    }
    // Text without a number must not be taken as 0, because "0" is a real purpose that would set
    // up the fabric browser. A null purpose is ignored in the same way.
    setBrowseLoadCB(nullptr, const_cast<char *>("x"), nullptr);
    setBrowseLoadCB(nullptr, nullptr, nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(BrowseMenus, OpenFabricBrowserKeepsItsFolderAndOverprintsBrowseTheirFile) {
    browserOpen = 1;
    setBrowseLoadCB(nullptr, const_cast<char *>("0"), nullptr);
    // The fabricPath entry is missing here: a browser already open gets a new hook and title but
    // stays in the folder the user is looking at.
    EXPECT_EQ(calls, (std::vector<std::string>{"fabricHook browseLoadFabric", "fabricTitle " + msgs({324, 152})}));
    calls.clear();
    fabricProperties.overprintFile[0] = "/o/print/flower.png";
    setBrowseLoadCB(nullptr, const_cast<char *>("44"), nullptr);
    // Guards the index below. Entry 0 is the hook and entry 1 the path, which now names the
    // overprint file instead of /i/designs/now.png.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], "imagePath /o/print/flower.png");
    calls.clear();
    fabricProperties.wrinkleFile = "/o/wrinkles/w.png";
    setBrowseLoadCB(nullptr, const_cast<char *>("45"), nullptr);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], "imagePath /o/wrinkles/w.png");
}

// ---- hooks --------------------------------------------------------------------------

std::string weaveFile(int ends, int picks) {
    // Builds a weave section of the given size with a binary bitmap, one row of whole bytes per
    // pick.
    std::string t = "#BINDING\n#DIM=" + std::to_string(ends) + " " + std::to_string(picks) + "\n#BATMAP=\n";
    // Rounds up to whole bytes: 4 or 8 ends take one byte per pick, 9 would take two.
    const int bytes = (ends + 7) / 8;
    // Even picks get 0xaa and odd picks 0x55, complementary bit patterns, so neighbouring ends and
    // picks alternate like a chessboard. Neither value is a line feed or a zero byte, so the
    // bitmap adds no line break to the text.
    for (int p = 0; p < picks; ++p)
        for (int b = 0; b < bytes; ++b) t += char(p % 2 ? 0x55 : 0xaa);
    return t + "#END\n";
}

// The weave shared by the fabric files written below. Its 4 ends are what the tests look for in
// weaveState.ends after a load.
const std::string kChecks = weaveFile(4, 4);

TEST_F(BrowseMenus, ModifiedFabricAsksFirstAndTheAnswerDecides) {
    // A plain fabric: the second line is "#" and not "TECH", so the densities 100 100 follow the
    // third line and there is no count line. After "# osnova" come two lines, then type and text
    // of the warp pattern (-1, 4A), a separating line, type and text of the weft pattern (1, 4a)
    // and the weave.
    const std::string fabric = write("a.fab", "# Fabric\n#\n#\n100 100\n#\n# osnova\n0\n#\n-1\n4A\n#\n1\n4a\n" + kChecks);
    initWeaveDraftState();
    // Taken right after the reset, because weaveState is shared and another test also leaves a
    // loaded weave of 4 ends in it.
    const int endsBefore = weaveState.ends;
    fabricModified = 1;
    browseLoadFabric(fabric.c_str());
    // With fabricModified set, browseLoadFabric stops after asking: the name waits in
    // pendingLoadFileName and the draft is untouched until saveChangesAnswerCB brings the answer.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(pendingLoadFileName, fabric);
    EXPECT_EQ(weaveState.ends, endsBefore);
    // "3": both fabrics stay as they were.
    saveChangesAnswerCB(nullptr, const_cast<char *>("3"), nullptr);
    EXPECT_EQ(weaveState.ends, endsBefore);
    EXPECT_EQ(fabricModified, 1);
    EXPECT_FALSE(pendingLoadFileSet);
    // Asked again; "1" loads the pending fabric without saving.
    browseLoadFabric(fabric.c_str());
    // The count runs on from the first question, so 2 means exactly one more was asked.
    EXPECT_EQ(questions, 2);
    saveChangesAnswerCB(nullptr, const_cast<char *>("1"), nullptr);
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(fabricModified, 0);
}

// The fabric browser open on `path` as its current item, without an icon
// from the fabric view; the view shows the simulation. Renders are counted.
int iconRenders = 0;
// Swaps the browser's globals for a list with one item and puts the old values back when it goes
// out of scope. The initialisers copy the old values before the constructor body overwrites them.
// The globals point at the member item, so the object has to outlive all use of the browser in the
// test. The browseHooksUi entry is not restored here, since SetUp clears that table.
struct BrowserOnFabric {
    FabricBrowseItem item{};
    FabricBrowseItem *items;
    int count, current, position, folders;
    std::string folder;
    explicit BrowserOnFabric(const std::string &path)
        : items(fabricItems), count(fabricItemCount), current(fabricBrowseCurrentItem),
          position(fabricBrowseCurrentPosition), folders(fabricFolderCount), folder(fabricBrowseFolder) {
        // Splits the path at its last slash: /f/cloth/one.fab gives the item name one.fab and,
        // below, the folder /f/cloth. The path therefore has to contain a slash. The name is a
        // strdup copy because the destructor releases it with free.
        item.name = strdup(path.substr(path.rfind('/') + 1).c_str());
        fabricItems = &item;
        fabricItemCount = 1;
        // Item 0 is the current one and the folder count is 0, so the index refers directly to the
        // single fabric.
        fabricBrowseCurrentItem = fabricBrowseCurrentPosition = fabricFolderCount = 0;
        fabricBrowseFolder = path.substr(0, path.rfind('/'));
        fabricBrowseWindowHooks.windowOpen = [] { return 1; };
        browseHooksUi.simulationShownPlain = [] { return 1; };
        // Stands in for the renderer: it draws nothing, counts the call and returns 1, so
        // makeLoadedFabricIcon carries on as after a finished picture.
        reportRenderHooks.render = [](uint8_t *, int, int, int, int, int, int, int, int, int, int, int, int) {
            ++iconRenders;
            return 1;
        };
        reportRenderHooks.accepts = [](int, int) { return true; };
        iconRenders = 0;
        fabricProperties.warpDensity = fabricProperties.weftDensity = 200;
    }
    ~BrowserOnFabric() {
        std::free(item.name);
        // The icon is null until the code under test stores one in the item; free accepts null, so
        // this holds in both cases.
        std::free(item.icon);
        fabricItems = items;
        fabricItemCount = count;
        fabricBrowseCurrentItem = current;
        fabricBrowseCurrentPosition = position;
        fabricFolderCount = folders;
        fabricBrowseFolder = folder;
        fabricBrowseWindowHooks.windowOpen = nullptr;
        // Back to the default-constructed hooks rather than to a saved copy, so hooks set before
        // this object was built are not kept.
        reportRenderHooks = ReportRenderHooks();
        viewThreadOffset = 0;
    }
};

// The icon is made only from the simulation shown without threads around
// the repeat.
TEST_F(BrowseMenus, LoadedFabricIconNeedsASimulationWithoutBorder) {
    BrowserOnFabric browser("/f/cloth/one.fab");
    // The same path as the browser's item, so the loaded fabric and the current item are one and
    // the same.
    currentFile.fileName = "/f/cloth/one.fab";
    // With an offset of 3 the function must return 0 before it renders anything; only the offset
    // changes before the second call, so the offset alone decides.
    viewThreadOffset = 3;
    EXPECT_EQ(makeLoadedFabricIcon(), 0);
    EXPECT_EQ(iconRenders, 0);
    viewThreadOffset = 0;
    EXPECT_EQ(makeLoadedFabricIcon(), 1);
    EXPECT_EQ(iconRenders, 1);
    // currentFile is shared by the tests and SetUp does not reset it.
    currentFile.fileName.clear();
}

// A fabric chosen while the open one is modified opens after the answer as
// if chosen then: with its icon for the browser.
TEST_F(BrowseMenus, FabricOpenedAfterTheQuestionGetsItsIcon) {
    const std::string fabric = write("b.fab", "# Fabric\n#\n#\n100 100\n#\n# osnova\n0\n#\n-1\n4A\n#\n1\n4a\n" + kChecks);
    BrowserOnFabric browser(fabric);
    initWeaveDraftState();
    fabricModified = 1;
    browseLoadFabric(fabric.c_str());
    EXPECT_EQ(questions, 1);
    // No icon may be made while the question is open, because the fabric still shown is the old
    // one.
    EXPECT_EQ(iconRenders, 0);
    saveChangesAnswerCB(nullptr, const_cast<char *>("1"), nullptr);
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(currentFile.fileName, fabric);
    EXPECT_EQ(iconRenders, 1);
    // The action has been carried out and dropped, so a later answer cannot run it a second time.
    EXPECT_EQ(pendingLoadAction, nullptr);
    currentFile.fileName.clear();
}

// A fabric added again to its row of the card list waits again under its
// file's name, whatever the row showed before.
TEST_F(BrowseMenus, AFabricAddedAgainToItsCardRowWaitsUnderItsFileName) {
    // Static, because a lambda without captures can reach it only then.
    static std::string shown[kMultiFileRows];
    multiFileUi = MultiFileUi();
    multiFileUi.setRowName = [](int r, const char *t) { shown[r] = t; };
    cardListIndex = 0;
    browseAddMultiFileCard("/cards/again.fab");
    EXPECT_EQ(shown[0], "again.fab");
    // Imitates a row that was changed after the first add: another name is shown and its state is
    // failed. The second add has to overwrite both.
    shown[0] = "typed";
    multiFileList.state[0] = kMultiFailed;
    // The first add moved the index on to row 1, so it is set back to hit the same row again.
    cardListIndex = 0;
    browseAddMultiFileCard("/cards/again.fab");
    EXPECT_EQ(cardListIndex, 1);
    EXPECT_EQ(shown[0], "again.fab");
    EXPECT_EQ(multiFileList.state[0], kMultiWaiting);
    // Drops the lambda, the path and the row states, which are all shared with the next test.
    multiFileUi = MultiFileUi();
    cardListPaths[0].clear();
    multiFileList = MultiFileList();
}

TEST_F(BrowseMenus, RingsAndListsKeepTheirBounds) {
    cardListIndex = 0;
    // Files c0 to c19 fill rows 0 to 19. The twenty-first, c20, wraps round to row 0 and replaces
    // c0, while row 1 still holds c1 and is the next to be written.
    for (int i = 0; i < 21; ++i) browseAddMultiFileCard(("/cards/c" + std::to_string(i) + ".fab").c_str());
    EXPECT_EQ(cardListPaths[0], "/cards/c20.fab");
    EXPECT_EQ(cardListPaths[1], "/cards/c1.fab");
    EXPECT_EQ(cardListIndex, 1);
    // A multi-image of another type than the design's: ignored.
    multiImageIndex = 0;
    multiImagePaths[0].clear();
    const std::string png = qtest::testdataDir() + "/pngsuite/png/basn2c08.png";
    browseAddMultiImage(png.c_str());
    EXPECT_TRUE(multiImagePaths[0].empty());
    EXPECT_EQ(multiImageIndex, 0);
    // Of its type it is added, a design loaded or not.
    for (const bool loaded : {false, true}) {
        // The PNG is an RGB image, and type 2 matches it. The loaded design is 2 x 2 pixels of 3
        // bytes, hence 12 bytes; the other round has the type alone, with no size and no pixels.
        designImage.imageType = 2;
        designImage.width = designImage.height = loaded ? 2 : 0;
        designImage.pixels.assign(loaded ? 12 : 0, 0);
        multiImageIndex = 0;
        multiImagePaths[0].clear();
        browseAddMultiImage(png.c_str());
        EXPECT_EQ(multiImagePaths[0], png) << loaded;
        EXPECT_EQ(multiImageIndex, 1) << loaded;
    }
    // Empties the design again, since designImage is shared and SetUp leaves it alone.
    designImage.imageType = 0;
    designImage.width = designImage.height = 0;
    designImage.pixels.clear();
    multiImageIndex = 0;
    multiImagePaths[0].clear();
    // The multi-fabric page holds 2500 fabrics: the next rings the bell.
    multiFabricListCount = kMultiFabricCells - 1;
    // Starting from a count of 2499, this fabric takes the last cell, index 2499, and brings the
    // count to 2500.
    browseAddMultiFabric("/f/last.fab");
    EXPECT_EQ(multiFabricListCount, kMultiFabricCells);
    EXPECT_EQ(multiFabricCells()[kMultiFabricCells - 1].fileName, "/f/last.fab");
    browseAddMultiFabric("/f/one-more.fab");
    EXPECT_EQ(multiFabricListCount, kMultiFabricCells);
    EXPECT_EQ(bells, 1);
    multiFabricListCount = 0;
}

TEST_F(BrowseMenus, PrintFabricPathsAreShownAndTooLongOnesRefused) {
    browseSetPrintFabric2("/f/second.fab");
    browseSetPrintFabric3("/f/third.fab");
    EXPECT_EQ(printFabricPath(2), "/f/second.fab");
    EXPECT_EQ(printFabricPath(3), "/f/third.fab");
    // The labels are addressed by 10 and 11, the same numbers as the purposes that choose these
    // two fabrics.
    EXPECT_EQ(shownLabels, (std::vector<std::string>{"10 /f/second.fab", "11 /f/third.fab"}));
    // The slash and 510 letters make 511 characters, the longest path accepted. The next one has
    // 512 and is refused: the bell rings, the old path stays and no label is shown, so the list of
    // labels stops at three.
    const std::string fits = "/" + std::string(510, 'a');
    browseSetPrintFabric2(fits.c_str());
    EXPECT_EQ(printFabricPath(2), fits);
    const std::string tooLong = "/" + std::string(511, 'b');
    browseSetPrintFabric3(tooLong.c_str());
    EXPECT_EQ(printFabricPath(3), "/f/third.fab");
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(shownLabels.size(), 3u);
    // The fabric reset of the Print menu empties both.
    forceFabric(4);
    EXPECT_TRUE(printFabricPath(2).empty());
    EXPECT_TRUE(printFabricPath(3).empty());
}

TEST_F(BrowseMenus, PrintingAnythingButTheFabricLetsGoOfTheOtherPrintFabrics) {
    // Kinds that print nothing here still let go of the second and third
    // fabrics, as every print other than the fabric's does.
    for (const char *kind : {"3", "99", "-4"}) {
        // Set anew in each round because the print before has emptied both. The assertion below
        // makes sure that an empty path afterwards is the work of printByType.
        browseSetPrintFabric2("/f/second.fab");
        browseSetPrintFabric3("/f/third.fab");
        ASSERT_EQ(printFabricPath(2), "/f/second.fab");
        printByType(kind);
        EXPECT_TRUE(printFabricPath(2).empty()) << kind;
        EXPECT_TRUE(printFabricPath(3).empty()) << kind;
    }
    // No kind at all is no print.
    browseSetPrintFabric2("/f/second.fab");
    printByType(nullptr);
    EXPECT_EQ(printFabricPath(2), "/f/second.fab");
    // Empties the paths that the null kind left in place, so they do not reach the next test.
    forceFabric(4);
}

TEST_F(BrowseMenus, QuarterTurnOfABlanketFabric) {
    resetWeftBlanket();
    weftBlanket.selection = 0;
    FabricSnapshot &e = weftBlanket.entries[0];
    e.warpColourCount = 4;
    e.weftColourCount = 2;
    // Warp colours start at index 0 and weft colours at 25. The marks 11 and 77 show whether the
    // two halves of the table have changed places along with the counts, densities and patterns.
    e.colours[0].screenR = 11;
    e.colours[25].screenR = 77;
    e.patterns[0].text = "1a1b1c1d";
    e.patterns[0].sequence = {0, 1, 2, 3};
    e.patterns[1].text = "2a";
    e.patterns[1].sequence = {25, 26, 25, 26};
    e.warpDensity = 300;
    e.weftDensity = 200;
    // 3 ends x 2 picks: pick 0 raises end 0, pick 1 ends 1 and 2.
    resizeMatrix(&e.weave.matrix, 3, 2);
    setMatrixBit(&e.weave.matrix, 0, 0, 1);
    setMatrixBit(&e.weave.matrix, 1, 1, 1);
    setMatrixBit(&e.weave.matrix, 2, 1, 1);
    initWeaveDraftState();
    // The turn works on the snapshot it is given, so the draft of the open fabric must keep its
    // size.
    const int endsBefore = weaveState.ends;
    turnSnapshotQuarter(&e, 0);
    EXPECT_EQ(e.warpColourCount, 2);
    EXPECT_EQ(e.weftColourCount, 4);
    EXPECT_EQ(e.colours[0].screenR, 77);
    EXPECT_EQ(e.colours[25].screenR, 11);
    EXPECT_FLOAT_EQ(e.warpDensity, 200);
    EXPECT_FLOAT_EQ(e.weftDensity, 300);
    EXPECT_EQ(e.patterns[0].text, "2a");
    ASSERT_EQ(e.weave.matrix.width, 2);
    ASSERT_EQ(e.weave.matrix.height, 3);
    // Transposed (x, y) -> (y, x), then mirrored top to bottom.
    EXPECT_EQ(getMatrixBit(&e.weave.matrix, 0, 2), 1);
    // Traced from the source: (1,1) transposes to (1,1) and stays in the middle row of three;
    // (2,1) becomes (1,2), which the mirroring moves to row 0. In the same way (0,0) ends at
    // (0,2).
    EXPECT_EQ(getMatrixBit(&e.weave.matrix, 1, 1), 1);
    EXPECT_EQ(getMatrixBit(&e.weave.matrix, 1, 0), 1);
    EXPECT_EQ(getMatrixBit(&e.weave.matrix, 0, 0), 0);
    EXPECT_EQ(weaveState.ends, endsBefore);
    resetWeftBlanket();
}

TEST_F(BrowseMenus, BlanketFabricFromTheBrowserTurnedWithOptionTwo) {
    // A TECH file has a count line after the densities; its second number, 70, is the TECH count.
    // Densities are stored per 10 cm, so 225 and 180 read as 22.5 and 18.0, and the quarter turn
    // swaps them to 18.0 for the warp and 22.5 for the weft.
    const std::string tech = write("t.tech", "# Fabric\nTECH\n#\n225 180\n0 70 0 1 1 0 0 0 0\n#\n"
                                             "# osnova\n0\n#\n-1\n4A\n#\n1\n4a\n" + kChecks);
    resetWeftBlanket();
    weftBlanket.selection = 0;
    // Set for this one add and cleared straight after, as blanketWindow is shared and would turn
    // later blanket fabrics too.
    blanketWindow.option2 = 1;
    browseAddBlanketFabric(tech.c_str());
    blanketWindow.option2 = 0;
    const FabricSnapshot &e = weftBlanket.entries[0];
    EXPECT_EQ(e.path, tech);
    EXPECT_FLOAT_EQ(e.warpDensity, 18.0f);
    EXPECT_FLOAT_EQ(e.weftDensity, 22.5f);
    // A file that is no TECH file leaves the entry as it was.
    browseAddBlanketFabric(write("x.txt", "nothing\n").c_str());
    EXPECT_EQ(weftBlanket.entries[0].path, tech);
    resetWeftBlanket();
}

TEST_F(BrowseMenus, ImagesOpenInTheirFolderAndAnOpenedDesignIsShown) {
    // Browse > Images lists the images folder (not the folder the program
    // was started in), or the folder of the image it names.
    const std::string folder = dir.path() + "/images";
    // The directory has to exist: a path that is a directory gets a slash appended, whereas
    // rose.png, which is not there, is kept as written.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    imageBrowse.browseFile.clear();
    kProgramSetters.imagePath(folder.c_str());
    EXPECT_EQ(imageBrowse.browseFile, folder + "/");
    kProgramSetters.imagePath((folder + "/rose.png").c_str());
    EXPECT_EQ(imageBrowse.browseFile, folder + "/rose.png");
    // Opening an image loads it as the design and brings up the jacquard
    // window that shows it; a file that does not load shows nothing.
    static int shown;
    // A static keeps its value when the test is repeated in one run, so it is cleared here and not
    // only where it is defined.
    shown = 0;
    browseHooksUi.showDesignWindow = [] { ++shown; };
    browseLoadDesignImage(write("notes.txt", "no image\n").c_str());
    EXPECT_EQ(shown, 0);
    browseLoadDesignImage((qtest::testdataDir() + "/pngsuite/png/basn3p08.png").c_str());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(designImage.width, 32);
}

TEST_F(BrowseMenus, DobbyCardsByTheLoaderThatReadsThem) {
    // A Muster lifting plan (a dobby loom file): 100 picks of 8 hex bytes.
    std::string muster;
    // The picks alternate between two line forms, a trailing blank with a line feed and a carriage
    // return with a line feed, so both have to be read.
    for (int p = 0; p < 100; ++p) muster += p % 2 ? "01 02 04 08 10 20 40 80\r\n" : "80 40 20 10 08 04 02 01 \n";
    const std::string mus = write("plan.mus", muster);
    const std::string png = qtest::testdataDir() + "/pngsuite/png/basn0g01.png";
    // A value that neither loader leaves behind. If it is still -1 after a call, the file was
    // refused; otherwise it names the loader that took it.
    currentLoadType = -1;
    browseLoadDobbyCard(write("notes.txt", "no card\n").c_str());
    EXPECT_EQ(currentLoadType, -1);
    browseLoadDobbyCard(mus.c_str());
    EXPECT_EQ(currentLoadType, kLoadForeignWeave);
    browseLoadDobbyCard(png.c_str());
    EXPECT_EQ(currentLoadType, kLoadCardWeave);
}

TEST(LoadedFabricIcon, SizesAtTheScreenResolution) {
    // The lengths scale linearly: 76.2 gives 300 pixels and 2.54 gives 10, so 0.1 gives about 0.4.
    // For the middle case six repeats of 10 pixels reach the minimum of 60. The widths are checked
    // as ranges because the number of repeats is not fixed here.
    const struct {
        double x, y, s;
        int oneRepeat;
        int minW, maxW;
    } table[] = {
        {76.2, 76.2, 100, 1, 1, 120},  // 300 pixels: shrunk to at most 120
        {76.2, 25.4, 100, 0, 1, 120},
        {2.54, 2.54, 100, 0, 60, 70},  // 10 pixels: repeated to at least 60
        {2.54, 2.54, 100, 1, 10, 10},  // one repeat asked: kept
        {0.1, 0.1, 100, 1, 60, 70},    // below 2 pixels: always repeated
    };
    for (const auto &r : table) {
        int w = 0, h = 0;
        double s = 0;
        loadedFabricIconSize(r.x, r.y, r.s, r.oneRepeat, &w, &h, &s);
        EXPECT_GE(w, r.minW) << r.x << " " << r.oneRepeat;
        EXPECT_LE(w, r.maxW) << r.x << " " << r.oneRepeat;
        EXPECT_LE(h, 120);
    }
}

// ---- heads, folder menus and the card-layout chooser -----------------------------------

std::string layout(const std::string &keys) { return "#LOOM_LAYOUT\n" + keys + "#END\n"; }

TEST_F(BrowseMenus, PaletteHeadsAndTheirLabels) {
    const std::string folder = dir.path();
    // Of these files three are listed. A count of 0 and one above 262144 drop the file, and 262144
    // itself is still accepted.
    write("zero.col", "#COLORMAP\n#ENTRIES=0\n#END\n");
    write("big.col", "#COLORMAP\n#NAME=x\n#ENTRIES=262144\n#END\n");
    write("over.col", "#COLORMAP\n#ENTRIES=262145\n#END\n");
    // Reading stops at "#END", so the count after it is not seen. The file stays in the list, with
    // "?" in place of the number.
    write("early.col", "#COLORMAP\n#END\n#ENTRIES=5\n");
    // A line that is no keyword drops the file, although a valid count follows.
    write("plain.col", "#COLORMAP\nnot a keyword\n#ENTRIES=5\n");
    write("Apple.col", "#COLORMAP\n#ENTRIES=16\n#END\n");
    write("other.txt", "#LOOM_LAYOUT\n#END\n");
    // A directory is left out even though its name has the right ending.
    mkdir(dir.file("dir.col").c_str(), 0700);
    const std::vector<FolderMenuEntry> list = listFolderMenu(1, folder);
    std::vector<std::string> labels;
    for (const auto &e : list) labels.push_back(folderMenuLabel(1, e));
    // Sorted by name in byte order (capitals first).
    EXPECT_EQ(labels, (std::vector<std::string>{"Apple [16]", "big [262144]", "early [?]"}));
}

TEST_F(BrowseMenus, LoomLayoutHeadsAndTheirLabels) {
    const std::string folder = dir.path();
    // The label is built from the format text, the hooks and the file name. Weft bytes are shown
    // as "+ 8x8", 8 bytes of 8 bits. The format in c.lay is shown whole and without its hook
    // count, and d.lay, which names no format, shows "?". The palette head in e.lay keeps that
    // file off the list.
    write("a.lay", layout("#NO_HOOKS=1280\n#WEFT_BYTES=8\n#CAM_FORMAT=Staubli JC4 Network\n#X=1\n"));
    write("b.lay", layout("#NO_HOOKS=2688\n#CAM_FORMAT=Bonas .EP\n#X=1\n"));
    write("c.lay", layout("#NO_HOOKS=96\n#CAM_FORMAT=CCI Tech Dobby .SF2\n#X=1\n"));
    write("d.lay", layout("#NO_HOOKS=5\n"));
    write("e.lay", "#COLORMAP\n#END\n");
    const std::vector<FolderMenuEntry> list = listFolderMenu(0, folder);
    std::vector<std::string> labels;
    for (const auto &e : list) labels.push_back(folderMenuLabel(0, e));
    EXPECT_EQ(labels, (std::vector<std::string>{" JC4 [1280 + 8x8] / a.lay", " .EP [2688] / b.lay",
                                                " CCI Tech Dobby .SF2 / c.lay", "? / d.lay"}));
}

TEST_F(BrowseMenus, FolderMenusStopAtTheirMaximum) {
    // Writes p100.col to p184.col, five more than the menu of kind 1 takes. Kind 2 has its own
    // limit: of the twelve visible files below ten are listed, their ending cut from the label.
    for (int i = 0; i < 85; ++i) write("p" + std::to_string(100 + i) + ".col", "#COLORMAP\n#ENTRIES=3\n#END\n");
    EXPECT_EQ(listFolderMenu(1, dir.path()).size(), 80u);
    for (int i = 0; i < 12; ++i) write("h" + std::to_string(i) + ".velmor", "x\n");
    write(".hidden.velmor", "x\n");
    write("h.txt", "x\n");
    const auto html = listFolderMenu(2, dir.path());
    EXPECT_EQ(html.size(), 10u);
    for (const auto &e : html) EXPECT_EQ(folderMenuLabel(2, e).find(".velmor"), std::string::npos);
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(listFolderMenu(1, dir.file("missing")).empty());
}

TEST_F(BrowseMenus, CardLayoutChooserTakesTheLayoutsThatFit) {
    // A layout has to account for the 1344 asked for. Here 1280 hooks and 8 weft bytes of 8 bits
    // make 1280 + 64 = 1344. The next file names no weft bytes and is 32 short, which is accepted;
    // 1300 is 44 short and is not.
    write("fits8.lay", layout("#NO_HOOKS=1280\n#WEFT_BYTES=8\n#X=1\n"));
    write("fits32.lay", layout("#NO_HOOKS=1312\n#X=1\n"));
    write("no.lay", layout("#NO_HOOKS=1300\n#X=1\n"));
    std::vector<std::string> names = listCardLayouts(dir.path(), 1344);
    // The order of the result is not part of what is tested, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fits32.lay", "fits8.lay"}));
}

// ---- recent entries ---------------------------------------------------------------------

TEST(RecentEntries, IconGeometry) {
    // The first row traced: 60 x 40 fits the 120-pixel square twice, giving 120 x 80; the free 40
    // lines put it at row 40 / 2 + 1 = 21, and the divisor 4 reduces it to 30 x 20. The 20 x 60
    // icon is centred sideways instead, at column (120 - 40) / 2 = 40. A width of 0 still gives a
    // size of at least 1, or 10 for a fabric.
    const struct {
        int w, h, d;
        bool fabric;
        RecentIconGeometry g;
    } table[] = {
        {60, 40, 4, false, {2, 21, 0, 30, 20}},
        {12, 12, 4, true, {10, 1, 0, 30, 30}},
        {30, 20, 1, false, {4, 21, 0, 120, 80}},
        {20, 60, 1, false, {2, 1, 40, 40, 120}},
        {0, 10, 4, false, {1, 56, 60, 1, 3}},
        {0, 10, 4, true, {1, 56, 60, 10, 10}},
    };
    for (const auto &r : table) {
        const RecentIconGeometry g = recentIconGeometry(r.w, r.h, r.d, r.fabric);
        EXPECT_EQ(g.factor, r.g.factor) << r.w << "x" << r.h;
        EXPECT_EQ(g.row, r.g.row) << r.w << "x" << r.h;
        EXPECT_EQ(g.column, r.g.column) << r.w << "x" << r.h;
        EXPECT_EQ(g.width, r.g.width) << r.w << "x" << r.h;
        EXPECT_EQ(g.height, r.g.height) << r.w << "x" << r.h;
    }
}

TEST(RecentEntries, DetailTextsAndDate) {
    // These tests do not use the fixture, so the messages they compare with are loaded here.
    setSetupDefaults("/data/", 1);
    readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt");
    BrowseImageRecord r{};
    r.format = 1;
    r.width = 640;
    r.height = 480;
    const std::string f = returnLoaderString(1);
    r.colourType = 1;
    // With colour type 1 a stored count of 0 is shown as 255 colours; any other count, like the 16
    // below, is shown as it is.
    r.colours = 0;
    EXPECT_EQ(recentImageDetails(r), "\n" + f + " (640x480 255 colours)");
    r.colours = 16;
    EXPECT_EQ(recentImageDetails(r), "\n" + f + " (640x480 16 colours)");
    r.colourType = 0;
    EXPECT_EQ(recentImageDetails(r), "\n" + f + " (640x480 Bilevel)");
    r.colourType = 7;
    EXPECT_EQ(recentImageDetails(r), "\n" + f + " (640x480 Transparency)");
    r.colourType = 2;
    EXPECT_EQ(recentImageDetails(r), "\n" + f + " (640x480)");
    FabricBrowseItem item{};
    item.warpThreads = 120;
    item.warpColors = 3;
    // The warp shows threads and colours as 120:3. The weft has 80 of both and shows the single
    // number 80.
    item.weftThreads = 80;
    item.weftColors = 80;
    item.weaveWidth = 8;
    item.weaveHeight = 6;
    item.shafts = 8;
    EXPECT_EQ(recentFabricDetails(item), "\n(120:3,80 8x6; 8 Shafts)");
    // With 40 shafts the shaft part is left off and the rest of the text stays the same.
    item.shafts = 40;
    EXPECT_EQ(recentFabricDetails(item), "\n(120:3,80 8x6)");
    EXPECT_EQ(recentTechDetails(70, item), "\n70(120:3)");
    // Fixes the local time zone, as the expected text depends on it. 365 days after the start of
    // 1970, which is no leap year, is the first of January 1971.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(recentDateText(86400 * 365), "01.Jan.1971 00:00");
}

// The two library calls get the geometry's row, column, factor and the background.
std::vector<std::string> iconCalls;
// Records the arguments that depend on the geometry and draws nothing. It returns 1, so
// renderRecentIcon goes on to the reducing call.
int recordRender(const unsigned char *, int, int, int w, int h, const unsigned char *, int edge, int factor,
                 int cellWidth, int noRepeat, int bpp, unsigned char *, int bpl) {
    iconCalls.push_back("render " + std::to_string(w) + "x" + std::to_string(h) + " edge " + std::to_string(edge) +
                        " factor " + std::to_string(factor) + " cell " + std::to_string(cellWidth) + " once " +
                        std::to_string(noRepeat) + " bpp " + std::to_string(bpp) + " line " + std::to_string(bpl));
    return 1;
}
int recordReduce(const unsigned char *, int rgbW, int rgbH, int, int row, int column, int w, int h, int factor,
                 uint32_t background, unsigned char *, int, int) {
    char text[160];
    std::snprintf(text, sizeof text, "reduce %dx%d from %d,%d size %dx%d by %d bg %06x", rgbW, rgbH, row, column, w,
                  h, factor, background);
    iconCalls.push_back(text);
    return 1;
}

TEST(RecentEntries, IconCallsTakeTheGeometry) {
    // recentIconCalls is shared, so the real functions are kept and put back at the end.
    const RecentIconCalls kept = recentIconCalls;
    recentIconCalls = {recordRender, recordReduce};
    // Four bytes are enough for a 60 x 40 icon here because the fakes ignore the pointer.
    const unsigned char icon[4] = {};
    // Room for the largest result, 120 x 120 at 4 bytes per pixel; the line length of 480 passed
    // below is 120 * 4.
    std::vector<unsigned char> out(120 * 120 * 4);
    RecentIconGeometry g{};
    // The icon is first rendered at 3 bytes per pixel, so a line is 120 * 3 = 360 bytes. The 120 x
    // 80 part from row 21 is then reduced by 4, into the 4-byte output.
    EXPECT_EQ(renderRecentIcon({icon, 4, 2, 60, 40, nullptr}, 4, false, 0xbfbfbf, out.data(), 4, 480, &g), 1);
    EXPECT_EQ(iconCalls, (std::vector<std::string>{"render 60x40 edge 120 factor 2 cell 120 once 1 bpp 3 line 360",
                                                   "reduce 120x122 from 21,0 size 120x80 by 4 bg bfbfbf"}));
    iconCalls.clear();
    renderRecentIcon({icon, 4, 1, 12, 12, nullptr}, 1, true, 0x102030, out.data(), 4, 480, &g);
    ASSERT_EQ(iconCalls.size(), 2u);
    EXPECT_EQ(iconCalls[1], "reduce 120x122 from 1,0 size 120x120 by 1 bg 102030");
    // No icon: nothing rendered.
    iconCalls.clear();
    EXPECT_EQ(renderRecentIcon({nullptr, 0, 1, 12, 12, nullptr}, 1, true, 0, out.data(), 4, 480, &g), 0);
    EXPECT_TRUE(iconCalls.empty());
    recentIconCalls = kept;
}

TEST_F(BrowseMenus, SettingsOutsideTheirRangeAndLoadsInTheirKindsHistory) {
    // A divisor below 1 is raised to 1, which also keeps it from dividing by zero, and a file
    // count above 20 is cut to 20.
    setSetupInt(SK_DIVIDE_RECENT_FILES_ICON, 0);
    EXPECT_EQ(recentIconDivisor(), 1);
    setSetupInt(SK_DIVIDE_RECENT_FILES_ICON, -3);
    EXPECT_EQ(recentIconDivisor(), 1);
    setSetupInt(SK_NUM_RECENT_FILES, 50);
    EXPECT_EQ(recentFileCount(), 20);
    // Puts ordinary values back, as the setup is shared with the code called below and with later
    // tests.
    setSetupInt(SK_NUM_RECENT_FILES, 10);
    setSetupInt(SK_DIVIDE_RECENT_FILES_ICON, 4);
    // Maps load types to kinds of recent files; several types may share a kind, as 26 and 37 do,
    // and -1 stands for a type that has none.
    const struct {
        int type, kind;
    } table[] = {{1, 3}, {3, 5}, {5, 4}, {26, 2}, {37, 2}, {20, 1}, {28, 6}, {0, 0}, {2, -1}};
    for (const auto &r : table) EXPECT_EQ(recentKindOfLoadType(r.type), r.kind) << r.type;
    const HistoryFolders &h = historyFolders();
    EXPECT_EQ(recentHistoryFolder(0), h.fabric);
    EXPECT_EQ(recentHistoryFolder(2), h.card);
    EXPECT_EQ(recentHistoryFolder(4), h.weave);
    EXPECT_EQ(recentHistoryFolder(6), h.warp);
    // A weave loaded through the dispatcher is found in the weaves' history.
    const std::string weave = write("w.bin", weaveFile(8, 4));
    ASSERT_EQ(loadFileByType(weave.c_str(), kLoadWeave), 1);
    // Twenty slots, the highest count recentFileCount gives. They start as null because fewer
    // files may be found, and free accepts the slots left empty.
    char *first[20] = {}, *second[20] = {}, *folders[20] = {};
    ASSERT_GT(getRecentFiles(first, second, folders, h.weave.c_str(), 10), 0);
    // Has to come before the comparison, since building a string from a null pointer is undefined.
    ASSERT_NE(first[0], nullptr);
    EXPECT_EQ(std::string(first[0]), weave);
    for (int i = 0; i < 20; ++i) free(first[i]), free(second[i]), free(folders[i]);
    char *imageFirst[20] = {}, *imageSecond[20] = {}, *imageFolders[20] = {};
    // The reverse check: the weave must not turn up in the image history. Empty slots are skipped,
    // and the strings are released in the same loop.
    getRecentFiles(imageFirst, imageSecond, imageFolders, h.image.c_str(), 10);
    for (int i = 0; i < 20; ++i) {
        if (imageFirst[i]) {
            EXPECT_NE(std::string(imageFirst[i]), weave);
        }
        free(imageFirst[i]), free(imageSecond[i]), free(imageFolders[i]);
    }
}

}  // namespace
