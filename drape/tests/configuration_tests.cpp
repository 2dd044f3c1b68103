/*
 * Checks how the drape program configures itself: the keyword table, the setup file reader, the
 * built-in defaults, the numbered message files, and the whole start-up that joins them. Small
 * tests feed text through an in-memory file or a scratch folder and read the result from
 * drapeSettings or drapeMessage. The DrapeStartup tests build an installed tree, start through a
 * symbolic link and look at what reached the settings and the libraries. Settings, messages, the
 * common folder, the working folder and HOME are shared by the process, so helpers and fixtures
 * set them before use, and the order of those steps matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "drape/configuration.h"
#include "motifc/userhost.h"
#include <cstring>
#include "drape_engine/drape_print.h"
#include "drape_engine/qdrape.h"
#include "drape_engine/setup_tags.h"
#include "iconio/qiconio.h"
#include "image_browser/image_browse.h"
#include "fabric_common/text_tags.h"
#include "qload.h"

namespace {

// Owns a scratch folder for the life of the object and removes it with all its contents in the
// destructor.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/mantel_cfg_XXXXXX";
        // If mkdtemp fails, path stays empty.
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) std::perror("rm");
    }
    // Replaces a file of the same name, and returns the full path. A subfolder in the name has to
    // exist already, because the stream does not create folders. Binary mode keeps the bytes as
    // given.
    std::string write(const std::string &name, const std::string &text) const
    {
        std::string p = path + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string path;
};

// Reads `text` as a setup file; returns what was printed.
std::string readSetupText(const std::string &text, int *status = nullptr)
{
    // Reading changes just the settings the text names, so the defaults come first; otherwise
    // values from an earlier text would remain.
    setDrapeDefaults();
    // The stream reads straight from the string's memory. The cast is needed because fmemopen
    // takes a plain pointer; mode "r" does not write through it.
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    // Output still waiting in the buffer would otherwise land in the capture and look like a
    // message of the reader.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    int rc = readDrapeSetupFile(f);
    std::string out = testing::internal::GetCapturedStdout();
    // The stream is closed here, so the reader has to leave it open.
    std::fclose(f);
    if (status) *status = rc;
    return out;
}

}  // namespace

// Guards the table that ties tag numbers to keywords. A number or keyword used twice would make a
// setup line ambiguous, so both go into sets, where a second insert reports false.
TEST(DrapeSetupTags, EveryTagNamesOneKeywordOfTheTable)
{
    initTextTagLengths();
    // Stops the test on a wrong count, because the checks below index the table. A new keyword
    // means raising this number too.
    ASSERT_EQ(78, kDrapeSetupTagCount);
    EXPECT_EQ(0, kDrapeSetupTags[0].tag);
    EXPECT_STREQ("END", kDrapeSetupTags[0].keyword);
    std::set<int> tags;
    std::set<std::string> keywords;
    for (int i = 0; i < kDrapeSetupTagCount; i++) {
        const DrapeSetupTag &row = kDrapeSetupTags[i];
        // Each keyword must also be known to the shared tag lookup, which reports an unknown one
        // with a negative number.
        EXPECT_GE(findTextTag(row.keyword), 0) << row.keyword;
        EXPECT_TRUE(tags.insert(row.tag).second) << row.tag;
        EXPECT_TRUE(keywords.insert(row.keyword).second) << row.keyword;
        EXPECT_LE(row.tag, kDrapeMaxTag);
    }
    struct Known {
        int tag;
        const char *keyword;
    } known[] = {{1, "OWNER="},      {16, "MESSAGES_FILE="},     {119, "XFT_STATUS="},
                 {160, "FONT_PRINT_XFT="}, {157, "ICON_ZOOM="}, {41, "PATH_DRAPE="}};
    for (const Known &k : known) EXPECT_STREQ(k.keyword, drapeTagKeyword(k.tag));
    // A number that no row uses gives null, so callers have to check before using the text.
    EXPECT_EQ(nullptr, drapeTagKeyword(8));
    EXPECT_TRUE(matchTag("#END\n", 0));
    // The "=" belongs to the keyword. That is why "#PRINT_TITLE=" matches tag 127 while the longer
    // "#PRINT_TITLE_MM=" does not, although both begin alike. The leading "#" is required as well.
    EXPECT_TRUE(matchTag("#PRINT_TITLE=1\n", 127));
    EXPECT_FALSE(matchTag("#PRINT_TITLE_MM=7\n", 127));
    EXPECT_FALSE(matchTag("PRINT_TITLE=1\n", 127));
    EXPECT_FALSE(matchTag("#OWNER=x\n", 173));
}

// Takes a setup file from the real writer program, shuffles its lines and expects the same
// settings each time, so that the reader does not come to depend on the writer's order.
TEST(DrapeSetupReader, QuillosOwnFileIsReadInAnyOrder)
{
    // The build or the test runner has to put the writer's path into this variable; without it the
    // test fails rather than being skipped.
    const char *writer = std::getenv("Q_VELMOR_WRITER");
    ASSERT_NE(nullptr, writer);
    TempDir home;
    std::string cmd = std::string(writer) + " '" + home.path + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::ifstream in(home.path + "/.velmor");
    std::vector<std::string> lines;
    // getline drops the line end, so it is added back to keep each entry a complete line when they
    // are joined again.
    for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
    ASSERT_GT(lines.size(), 50u);
    auto endLine = std::find(lines.begin(), lines.end(), "#END\n");
    ASSERT_NE(lines.end(), endLine);
    // "#END" stops the reading, so it is taken out before the shuffle. Anywhere but last it would
    // hide the lines after it.
    lines.erase(endLine);

    // The fixed seed repeats the same orders on each run with the same library, so a failing round
    // can be reproduced.
    std::mt19937 shuffleSource(52);
    for (int round = 0; round < 4; round++) {
        // Round 0 keeps the writer's own order; rounds 1 to 3 are shuffled, each from the order
        // before it.
        if (round > 0) std::shuffle(lines.begin(), lines.end(), shuffleSource);
        std::string text;
        for (const std::string &l : lines) text += l;
        text += "#END\n";
        int status = 0;
        EXPECT_EQ("", readSetupText(text, &status)) << "round " << round;
        EXPECT_EQ(1, status);
        const DrapeSettings &s = drapeSettings();
        EXPECT_EQ("Tessitura Rossi", s.owner);
        EXPECT_EQ("ita.txt", s.language);
        EXPECT_EQ((std::vector<int>{100, 101, 102}), std::vector<int>(s.background, s.background + 3));
        EXPECT_EQ(7, s.foreground[2]);
        EXPECT_EQ(360000, s.printerDpiX);
        EXPECT_EQ("PDF", s.printerType);
        EXPECT_DOUBLE_EQ(12.5, s.printLeft);
        EXPECT_EQ("/srv/designs/drape", s.projectsFolder);
        // The projects folder is also handed to the library, which must report the same path.
        EXPECT_EQ("/srv/designs/drape", getOriginalFileDrape());
        EXPECT_EQ("/srv/designs/textures", s.texturesFolder);
        EXPECT_EQ(12, s.fontNormal);
        EXPECT_EQ(9, s.fontSmall);
        EXPECT_EQ(1, s.xftStatus[1]);
        EXPECT_EQ(1, s.xftStatus[2]);
        EXPECT_EQ("DejaVu Serif", s.fontName);
        EXPECT_EQ(1, s.labelFontStyle[1]);
        EXPECT_EQ(90000, s.screenDpiX);
        EXPECT_EQ(110000, s.screenDpiY);
        EXPECT_EQ("/usr/bin/true --new-window", s.browserCommand);
        EXPECT_EQ(3, s.processors);
        EXPECT_EQ(150, s.interfaceScale);
        EXPECT_EQ(800, s.windowSizes[4][0]);
        EXPECT_EQ(600, s.windowSizes[4][1]);
        EXPECT_EQ(1, s.tiffLzw);
    }
}

TEST(DrapeSetupReader, FormsAndEdgeCases)
{
    int status = 0;
    // Every form; lines out of the table's order; unknown keywords skipped.
    std::string out = readSetupText(
        "#ICON_ZOOM=80\n#FOREGROUND_COLOR=1 2 3\n#COLORMAP\n#PRINT_XFT_STATUS=1 0\n#PRINT_WIDTH=190.5\n"
        "#OWNER=Mill\n#PATH_MODELS=/m\n#DEF_SIZE_FSB=44\n#END\n#OWNER=after the end\n",
        &status);
    EXPECT_EQ("", out);
    EXPECT_EQ(1, status);
    // Refers to the one shared settings object, so the checks after later reads see the new values
    // through it.
    const DrapeSettings &s = drapeSettings();
    EXPECT_EQ(80, s.iconZoom);
    EXPECT_EQ(3, s.foreground[2]);
    EXPECT_EQ(1, s.labelFontStyle[0]);
    EXPECT_DOUBLE_EQ(190.5, s.printWidth);
    // The second "#OWNER=" stands after "#END" and must have no effect.
    EXPECT_EQ("Mill", s.owner);
    EXPECT_EQ("/m", s.modelsFolder);
    EXPECT_EQ(44, s.windowSizes[0][1]);
    // This keyword fills just the second number of the pair; the first keeps its default of -1.
    EXPECT_EQ(-1, s.windowSizes[0][0]);

    // Font sizes are given in tenths of a point and cut down, so 120 and 125 both give 12. A
    // processor count of 0 becomes 1. In the error rows fontNormal is still the default 10, which
    // shows that the later or bad size was not taken.
    struct Case {
        std::string text;
        std::string printed;
        int fontNormal, processors;
        std::string owner;
    } cases[] = {
        {"#FONT_NORMAL_PT=120\n#END\n", "", 12, -1, ""},
        {"#FONT_NORMAL_PT=125\n#END\n", "", 12, -1, ""},
        {"#MULTI_PROCESSOR_SUPPORT=0\n#END\n", "", 10, 1, ""},
        // A first line without "#": line 1, and only that pass is read.
        {"OWNER=x\n#OWNER=Second\n#FONT_NORMAL_PT=140\n#END\n", "Error in configuration file at line 1!\n", 10, -1,
         ""},
        // A number that does not parse ends reading after its pass, naming its real line.
        {"#OWNER=A\n#COLORMAP\n#FONT_NORMAL_PT=big\n#FONT_SMALL_PT=90\n#MULTI_PROCESSOR_SUPPORT=2\n#END\n",
         "Error in configuration file at line 3!\n", 10, -1, "A"},
        {"#OWNER=A\n#COLORMAP\n#COLORMAP\n#PRINT_WIDTH=wide\n#END\n", "Error in configuration file at line 4!\n", 10,
         -1, "A"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.printed, readSetupText(c.text, &status)) << c.text;
        EXPECT_EQ(c.fontNormal, s.fontNormal) << c.text;
        // A row with -1 makes no claim about the processor count.
        if (c.processors > 0) {
            EXPECT_EQ(c.processors, s.processors) << c.text;
        }
        EXPECT_EQ(c.owner, s.owner) << c.text;
    }
    // The bad pass's matches before the error stay; nothing after it is read.
    readSetupText("#FONT_SMALL_PT=90\n#FONT_NORMAL_PT=x\n#OWNER=late\n#END\n", &status);
    // Status 0 reports a reading that ended on an error; the good files above gave 1.
    EXPECT_EQ(0, status);
    EXPECT_EQ(9, s.fontSmall);
    EXPECT_EQ("", s.owner);
    // A line after a pass's line is read in chunks of at most 59999 bytes:
    // a longer value keeps what its first chunk holds.
    std::string longOwner(70000, 'o');
    readSetupText("#COLORMAP\n#OWNER=" + longOwner + "\n#END\n");
    // "#OWNER=" takes 7 bytes of the chunk, which leaves 59992 characters for the value.
    EXPECT_EQ(std::string(59999 - 7, 'o'), s.owner);
    // The file's first line in chunks of at most 1499: the rest of a longer
    // one is the next line, which lacks its "#".
    EXPECT_EQ("Error in configuration file at line 2!\n", readSetupText("#OWNER=" + std::string(2000, 'o') + "\n#END\n"));
    EXPECT_EQ(std::string(1499 - 7, 'o'), s.owner);
    // A last line without its line end keeps its last character.
    readSetupText("#OWNER=Mill");
    EXPECT_EQ("Mill", s.owner);
}

TEST(DrapeSetupReader, NumbersAreReadInTheCLocale)
{
    // A German locale writes the decimal sign as a comma, so a plain number conversion would stop
    // at the dot and give 250. Without that locale the case can't be shown and is skipped.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
    readSetupText("#PRINT_HEIGHT=250.75\n#END\n");
    EXPECT_DOUBLE_EQ(250.75, drapeSettings().printHeight);
    // The reader must hand back the locale it found, because the rest of the program may depend on
    // it.
    EXPECT_STREQ("de_DE.UTF-8", std::setlocale(LC_NUMERIC, nullptr));
    // The locale holds for the whole process, so later tests need the "C" one again.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(DrapeSettingsDefaults, UnsetTextsGetTheirDefaults)
{
    // The two steps run in this order: first the defaults, then the texts that are still unset.
    // Folders are built on the argument, so "../data/" gives "../data/img/textures".
    setDrapeDefaults("../data/");
    fillUnsetDrapeTexts();
    const DrapeSettings &s = drapeSettings();
    EXPECT_EQ("/usr/bin/lpr -o raw -Plp -#%d ", s.printCommand);
    EXPECT_EQ("/usr/bin/firefox", s.browserCommand);
    EXPECT_EQ("/usr/bin/acroread", s.pdfViewerCommand);
    EXPECT_EQ("JPEG", s.printerType);
    EXPECT_EQ("lp", s.printerName);
    EXPECT_EQ("../data/img/textures", s.texturesFolder);
    EXPECT_EQ(191, s.background[0]);
    EXPECT_EQ(423, s.browseDisplay);
    EXPECT_EQ(-1, s.windowSizes[10][1]);
    // The count depends on the machine, so only its lower limit can be checked.
    EXPECT_GE(s.processors, 1);
    EXPECT_EQ(0, s.writeForAll) << "files are written by the umask unless the setup says otherwise";
}

// Points the common folder, where message files are looked up, at a scratch folder and puts the
// usual one back afterwards, so that later tests don't look into a deleted folder.
class DrapeMessages : public ::testing::Test {
protected:
    void SetUp() override { setDrapeCommonFolder(dir.path); }
    void TearDown() override { setDrapeCommonFolder("../common"); }
    TempDir dir;
};

TEST_F(DrapeMessages, EntriesSlotsAndLimits)
{
    // 700 characters is more than one reading chunk, so the entry comes out whole only if its
    // chunks are joined again.
    std::string longLine(700, 'L');
    // Longer than an entry may be, so the stored text must be cut at kDrapeMessageEntryLimit.
    std::string huge(6000, 'h');
    // An entry is a "#number" line, its text, and a closing line that begins with "#", which may
    // open the next entry. The line directly after the number is text even when it begins with
    // "#", as entry 7 shows. A number past the last slot, such as 5000, goes to slot 1199.
    dir.write("weave.eng.txt", "preamble is not stored\n#3\nAbout\n#7\n#first line of seven\nsecond\n#1000\nMantel\n"
                               "#12\n" + longLine + "\nend\n#13\n" + huge + "\n#5000\nto the last slot\n#14\nlost\n");
    // "#x" has no number and also lands in slot 1199, where it replaces the text the first file
    // left there.
    dir.write("drape.eng.txt", "#1001\nDrape text\n#x\nnot a number\n#1047\nWelcome\n#1048\nno closing line\n");
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", false));
    EXPECT_STREQ("About", drapeMessage(3));
    EXPECT_STREQ("#first line of seven\nsecond", drapeMessage(7));
    EXPECT_EQ(longLine + "\nend", std::string(drapeMessage(12)));
    EXPECT_EQ(std::string(kDrapeMessageEntryLimit, 'h'), std::string(drapeMessage(13)));
    EXPECT_STREQ("to the last slot", drapeMessage(1199));
    EXPECT_STREQ("", drapeMessage(14));  // no closing "#" line
    // 1200 is one past the last slot and gives an empty text, not a null pointer.
    EXPECT_STREQ("", drapeMessage(1200));

    // true reads the drape file on top of the slots already filled, so the weave file has to be
    // read before it.
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", true));
    EXPECT_STREQ("About", drapeMessage(3));  // the second file keeps the first one's slots
    EXPECT_STREQ("Drape text", drapeMessage(1001));
    EXPECT_STREQ("not a number", drapeMessage(1199));
    EXPECT_STREQ("Welcome", drapeMessage(1047));
    EXPECT_STREQ("", drapeMessage(1048));

    // The title begins with the text of message 1000, so the messages have to be read before it is
    // built.
    buildDrapeTitleString();
    EXPECT_EQ("Mantel 3.1a", drapeTitleString());

    ASSERT_TRUE(readDrapeMessageFile("eng.txt", false));  // a first file starts from empty slots
    EXPECT_STREQ("", drapeMessage(1001));
    // Lines are read in chunks of at most 499 bytes: a chunk that begins
    // with "#" begins an entry.
    dir.write("weave.eng.txt", "#30\n" + std::string(499, 'a') + "#31\nthirty-one\n#\n");
    // The 499 letters fill one chunk exactly, so the next chunk starts at "#31" although that is
    // the middle of a line. With one letter more or less, "#31" would have been part of the text.
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", false));
    EXPECT_EQ(std::string(499, 'a'), std::string(drapeMessage(30)));
    EXPECT_STREQ("thirty-one", drapeMessage(31));
    // A missing file is reported by the return value for either kind of file.
    EXPECT_FALSE(readDrapeMessageFile("slo.txt", false));
    EXPECT_FALSE(readDrapeMessageFile("slo.txt", true));
}

// A text code below 2000 names message (code mod 1200); from 2000 on message
// (code mod 1000), with " X", " Y", " XY" or " (%)" for the thousands digits
// 2 to 5 and nothing for the others.
TEST_F(DrapeMessages, TextCodesNameAMessageAndOneOfFourSuffixes)
{
    dir.write("weave.eng.txt", "#12\nwarp\n#312\nweft\n#512\nreed\n#1100\nrepeat\n#\n");
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", false));
    // Flag 1 adds "..." after any suffix, and flag 2 adds nothing. Traced: 1512 - 1200 = 312 gives
    // "weft"; 4012 gives message 12 with " XY" for the 4; 9512 gives message 512 without a suffix.
    // A negative code gives an empty text.
    const struct {
        int code, flag;
        const char *text;
    } cases[] = {
        {12, 0, "warp"},        {12, 1, "warp..."},    {12, 2, "warp"},       {1100, 0, "repeat"},
        {1212, 0, "warp"},      {1512, 0, "weft"},     {2012, 0, "warp X"},   {3012, 0, "warp Y"},
        {4012, 1, "warp XY..."}, {5012, 0, "warp (%)"}, {6012, 0, "warp"},     {9512, 0, "reed"},
        {10012, 0, "warp"},     {-1, 0, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(drapeTextOfCode(c.code, c.flag), c.text) << c.code << " " << c.flag;
}

// Message 195 names a subfolder that is added to the user's folders, so the messages must be read
// before the folders are finished.
TEST_F(DrapeMessages, FoldersGetTheSubfolderOfMessage195)
{
    dir.write("weave.eng.txt", "#195\nmill\n#\n");
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", false));
    setDrapeDefaults("../data/");
    // Set after the defaults and before finishing, as a setup file would do, so the subfolder is
    // added to the user's own choice.
    drapeSettings().projectsFolder = "/srv/p";
    finishDrapeFolders();
    const DrapeSettings &s = drapeSettings();
    EXPECT_EQ("../data/img/mill", s.imageFolder);
    EXPECT_EQ("/srv/p/mill", s.projectsFolder);
    EXPECT_EQ("../data/img/models/mill", s.modelsFolder);
    EXPECT_EQ("../data/img/export/mill", s.exportFolder);
    EXPECT_EQ("../data/img/textures/mill", s.texturesFolder);
    EXPECT_EQ("../data/html/mill", s.htmlFolder);
    // The folder for print files is the exception here and gets no subfolder.
    EXPECT_EQ("/", s.printFileFolder);
    // The library and the saved copies must hold the finished paths; taking them before the
    // subfolder is added would leave them pointing one level too high.
    EXPECT_EQ("/srv/p/mill", getFileDrape());
    EXPECT_EQ("../data/img/models/mill", getFileModels());
    EXPECT_EQ("../data/img/textures/mill", getFileTexturesDefault());
    EXPECT_EQ("/srv/p/mill", drapeFolderCopies().projectBrowseStart);
    EXPECT_EQ("/srv/p/mill", drapeFolderCopies().lastProjects);
    EXPECT_EQ("../data/img/models/mill", drapeFolderCopies().models);
    EXPECT_EQ(dir.path + "/profile/", drapeProfileFolder());
}

// The whole file name is compared: "it" alone is not "ita.txt" and falls back to English, as an
// unlisted language and an empty name do.
TEST(DrapeHelp, LanguageCodes)
{
    struct Case {
        const char *language, *code;
    } cases[] = {{"ita.txt", "IT"}, {"slo.txt", "SI"}, {"tha.txt", "TH"}, {"eng.txt", "EN"},
                 {"deu.txt", "EN"}, {"it", "EN"},      {"", "EN"}};
    for (const Case &c : cases) {
        drapeSettings().language = c.language;
        EXPECT_STREQ(c.code, helpLanguageCode()) << c.language;
    }
}

namespace {

// An installed tree: bin/mantel, common/ with the message files and a setup
// file; the program is started through a symbolic link elsewhere.
class DrapeStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        // Start-up moves into the program's folder, so the folder the tests began in is remembered
        // for going back.
        startDir = cwd;
        const char *h = std::getenv("HOME");
        oldHome = h ? h : "";
        // These folders come first, because tree.write can't create them.
        for (const char *d : {"/bin", "/common", "/home", "/links"})
            ASSERT_EQ(0, mkdir((tree.path + d).c_str(), 0755));
        tree.write("bin/mantel", "");
        tree.write("common/weave.eng.txt", "#195\nmill\n#\n");
        tree.write("common/drape.eng.txt", "#1000\nMantel\n#\n");
        tree.write("common/.velmor", "#OWNER=From common\n#GZIP_COMMAND=/usr/bin/gzip -9\n#END\n");
        // With HOME inside the tree, a setup file of the person running the tests can't change the
        // results.
        setenv("HOME", (tree.path + "/home").c_str(), 1);
        // The target is relative to the folder of the link, not to the working folder, so start-up
        // has to join it to "links" to find the program.
        ASSERT_EQ(0, symlink("../bin/mantel", (tree.path + "/links/mantel").c_str()));
        setDrapeCommonFolder("../common");
    }
    void TearDown() override
    {
        // Leaves the tree before its destructor removes it, as the process would otherwise stay in
        // a deleted folder.
        ASSERT_EQ(0, chdir(startDir.c_str()));
        setenv("HOME", oldHome.c_str(), 1);
    }
    // Runs the start-up through the link and hands back what it printed, replacing the text of an
    // earlier run.
    bool start(std::string *printed)
    {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        bool ok = drapeStartupConfiguration((tree.path + "/links/mantel").c_str());
        *printed = testing::internal::GetCapturedStdout();
        return ok;
    }
    TempDir tree;
    std::string startDir, oldHome;
};

}  // namespace

TEST_F(DrapeStartup, FollowsTheLinkAndReadsTheInstalledTree)
{
    std::string printed;
    ASSERT_TRUE(start(&printed)) << printed;
    EXPECT_EQ("", printed);
    // The link's target is joined to the link's folder as it stands, with ".." kept.
    EXPECT_EQ(tree.path + "/links/../bin/mantel", drapeProgramPath());
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    // getcwd gives a path without links, so the expected one is resolved too; /tmp may itself be a
    // link. realpath allocates the result, which is why it is freed below.
    char *real = realpath((tree.path + "/bin").c_str(), nullptr);
    EXPECT_STREQ(real, cwd);
    std::free(real);
    EXPECT_EQ("From common", drapeSettings().owner);
    EXPECT_STREQ("/usr/bin/gzip -9", llibGetGzipCommand());
    EXPECT_EQ("Mantel 3.1a", drapeTitleString());
    // Who and when, taken at start for the page header.
    EXPECT_FALSE(hostName.empty());
    EXPECT_EQ(4u, std::strlen(yearText));
    // The data folders are the user's, under HOME as the weaving program's.
    EXPECT_EQ(tree.path + "/home/velmor/data/img/textures/mill", getFileTexturesDefault());
    EXPECT_EQ(tree.path + "/home/velmor/data/drape/mill", getFileDrape());
    EXPECT_EQ(tree.path + "/home/Desktop", drapeDesktopFolder());

    // A setup file at home comes first; without any the defaults stay.
    tree.write("home/.velmor", "#OWNER=From home\n#END\n");
    // The setup file in common is still there, so this also shows that the one at home wins over
    // it.
    ASSERT_TRUE(start(&printed));
    EXPECT_EQ("From home", drapeSettings().owner);
    unlink((tree.path + "/home/.velmor").c_str());
    unlink((tree.path + "/common/.velmor").c_str());
    // The run before left the process in the tree's bin folder; this one begins where the tests
    // were started.
    ASSERT_EQ(0, chdir(startDir.c_str()));
    ASSERT_TRUE(start(&printed));
    // One line, saying that the built-in settings are used.
    EXPECT_EQ(0u, printed.find("No cfg file!"));
    EXPECT_NE(std::string::npos, printed.find("the built-in settings are used"));
    EXPECT_EQ(1, std::count(printed.begin(), printed.end(), '\n'));
    // The owner from the earlier runs must be gone: each start begins from the defaults.
    EXPECT_EQ("", drapeSettings().owner);
}

// The image browser gets the display word, icon processes and the
// open-with switch of the setup file; the defaults without one.
TEST_F(DrapeStartup, TheImageBrowserGetsItsSettings)
{
    *getImageBrowseSortRef() = 0;
    // The sort and the filter are cleared first, so the 2 and the 1 expected below can come only
    // from the setup file.
    imageBrowse.filterFlag = 0;
    tree.write("home/.velmor", "#BROWSE_IMAGE_DISPLAY=1\n#MULTI_PROCESSOR_SUPPORT=3\n#OPEN_WITH_PICTOLUME=7\n"
                               "#ICON_ZOOM=100\n#BROWSE_IMAGE_SORT=2\n#BROWSE_WITH_FILTER=1\n#END\n");
    std::string printed;
    ASSERT_TRUE(start(&printed)) << printed;
    EXPECT_EQ(1, getImageBrowseFilterFlag());
    EXPECT_EQ(1, getImageBrowseDisplay());
    EXPECT_EQ(2, *getImageBrowseSortRef());
    EXPECT_EQ(3, imageBrowse.workers);
    EXPECT_EQ(7, imageBrowse.paintDigit);
    EXPECT_EQ(100, iconZoomInUse());
    // The path is relative, which works because start-up has moved into bin, with common beside
    // it.
    EXPECT_STREQ("../common", getIconBaseDir());
    // Both files have to go, because start-up turns to the common one when there is none at home.
    unlink((tree.path + "/home/.velmor").c_str());
    unlink((tree.path + "/common/.velmor").c_str());
    ASSERT_EQ(0, chdir(startDir.c_str()));
    ASSERT_TRUE(start(&printed));
    EXPECT_EQ(423, getImageBrowseDisplay());
    // sysconf may return -1, so the expected value is held at 1 or more.
    EXPECT_EQ(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)), long(imageBrowse.workers));
    EXPECT_EQ(4, imageBrowse.paintDigit);
}

// The print settings of the drape library come from the setup file: the
// orientation as given, the destination and print-to-file when not
// negative; a setting the file leaves out keeps the library's value.
TEST_F(DrapeStartup, PrintSettingsReachTheDrapeLibrary)
{
    // Row 1 sets all three values. In row 2 the 0 counts as a real choice for the orientation,
    // while -1 leaves the destination at 2 and print-to-file off. Row 3 sets nothing, so the
    // library keeps what it had.
    struct Case {
        const char *file;
        bool landscape;
        int destination;
        bool toFile;
    } cases[] = {
        {"#LANDSCAPE_PRINT=1\n#PRINT_FILE_DST=3\n#PRINT_TO_FILE=1\n#END\n", true, 3, true},
        {"#LANDSCAPE_PRINT=0\n#PRINT_FILE_DST=-1\n#PRINT_TO_FILE=-1\n#END\n", false, 2, false},
        {"#END\n", true, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // These values live in the library and outlast a start, so each case puts back the same
        // three before it runs.
        setLandscapePrint(true);
        setSelectedPrintDst(2);
        setPrintToFile(false);
        tree.write("home/.velmor", c.file);
        ASSERT_EQ(0, chdir(startDir.c_str()));
        std::string printed;
        ASSERT_TRUE(start(&printed)) << printed;
        EXPECT_EQ(c.landscape, getLandscapePrint());
        EXPECT_EQ(c.destination, getSelectedPrintDst());
        EXPECT_EQ(c.toFile, getPrintToFile());
    }
}

TEST_F(DrapeStartup, MessageFilesFallBackAndFail)
{
    // Replaces the fixture's setup file with one that asks for a language the tree has no messages
    // for.
    tree.write("common/.velmor", "#MESSAGES_FILE=ita.txt\n#END\n");
    std::string printed;
    ASSERT_TRUE(start(&printed));  // no Italian files: English is used
    // The fallback is also written to the settings, so later uses of the language agree with the
    // messages loaded.
    EXPECT_EQ("eng.txt", drapeSettings().language);

    unlink((tree.path + "/common/drape.eng.txt").c_str());
    ASSERT_EQ(0, chdir(startDir.c_str()));
    EXPECT_FALSE(start(&printed));
    // The text is compared whole: this message has no line end, while the one for the first file
    // has.
    EXPECT_EQ("Second message file is missing!", printed);

    unlink((tree.path + "/common/weave.eng.txt").c_str());
    ASSERT_EQ(0, chdir(startDir.c_str()));
    EXPECT_FALSE(start(&printed));
    // With both files gone the first one is reported, so it is read before the second.
    EXPECT_EQ("No message file!\n", printed);
}
