/*
 * Exercises the setup file from text to values and back, and its saving in a home folder. The
 * fixture resets the global setup state that reader and writer share, and its helpers pass text
 * through readSetupFile and writeSetupFile on temporary streams. The round trip compares snapshots
 * of the whole value table; the table-driven tests renew the state for every case. The saving
 * tests call saveSetupFile and rememberFabricPath and then look at the disk: the text, the mode
 * and what else lies in the folder. Globals outside the reset have to be restored by the test that
 * changes them.
 */
#include "image_browser/image_browse.h"
#include "shell/setupfile.h"
#include "shell/units.h"
#include "fabric_common/text_tags.h"
#include "iconio/qiconio.h"

#include "qfaults.h"
#include "qtest.h"
#include "setup_test_state.h"
#include "shell/config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

std::string text(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

class SetupFile : public ::testing::Test {
protected:
    void SetUp() override {
        setuptest::resetSetupState();
    }
    // The links are global, so a faked user id, font check or command hook left in them would
    // reach whatever test runs next in the same program.
    void TearDown() override { setupWriteLinks = SetupWriteLinks{}; }

    // Reads `content` as a setup file; returns the reader's result and the
    // printed text in `out`.
    int readText(const std::string &content, std::string *out = nullptr) {
        // The reader takes a stream, so the text goes through a temporary file, which must be
        // rewound before it is read. Standard output is captured around the reader alone, because
        // that is where it reports bad lines.
        FILE *f = tmpfile();
        fwrite(content.data(), 1, content.size(), f);
        rewind(f);
        testing::internal::CaptureStdout();
        // The result is 1 when #END is reached, even if a line was refused on the way, and 0 when
        // the text ends before #END or a bad line stops the reading.
        int r = readSetupFile(f);
        std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        fclose(f);
        return r;
    }
    // ftell right after the write gives the length, so it has to come before the rewind. A write
    // does more than produce text: it also runs the font check, which can start commands and set
    // restartAfterSave, and FontCheckAndRestart calls it for that effect.
    std::string writeText() {
        FILE *f = tmpfile();
        writeSetupFile(f);
        long n = ftell(f);
        rewind(f);
        std::string s(static_cast<size_t>(n), 0);
        EXPECT_EQ(fread(s.data(), 1, s.size(), f), s.size());
        fclose(f);
        return s;
    }
};

// Holds the key enumeration, kSetupKeys and TextTagTable together. An entry added to one of them
// but not to the others shifts the keys behind it, and values would be read and written under the
// wrong names.
TEST_F(SetupFile, EveryKeyIsAKeywordOfTheTable) {
    EXPECT_EQ(SK_COUNT, 350);
    // The block from SK_COLOR_LETTERS to SK_WEAVING_PRICE_UNIT is addressed by its ends, so its
    // keys must stay side by side. The HTML options test expects 93 lines, one more than these 92
    // keys.
    EXPECT_EQ(SK_WEAVING_PRICE_UNIT - SK_COLOR_LETTERS + 1, 92);
    EXPECT_EQ(SK_COLOR_LETTERS, SK_INVERT_PERCENTAGE + 1);
    for (int k = 0; k < SK_COUNT; ++k) {
        int tag = setupTextTag(SetupKey(k));
        ASSERT_GE(tag, 0) << kSetupKeys[k].key;
        EXPECT_STREQ(TextTagTable[tag], kSetupKeys[k].key);
    }
    // Both keys are spelled WEFT_DENSITY_HTML in the file, so the text alone cannot tell them
    // apart; each needs a tag of its own in the table.
    EXPECT_EQ(setupTextTag(SK_WEFT_DENSITY_HTML), 523);
    EXPECT_EQ(setupTextTag(SK_WEFT_DENSITY_HTML_2), 665);
    int paths = 0;
    for (int k = 0; k < SK_COUNT; ++k) paths += isPathKey(SetupKey(k));
    EXPECT_EQ(paths, 22);
}

// Canonical non-default values for every key: values the writer reproduces.
void setCanonicalValues(const std::string &dir) {
    for (int k = 0; k < SK_COUNT; ++k) {
        SetupValue &v = setupValues[k];
        switch (kSetupKeys[k].type) {
        // The value lies 3 to 7 above the built-in one, so a key that the writer or reader drops
        // comes back as its default and is noticed. For k = 12 the step is 3 + 2 = 5.
        case SetupType::I: v.i[0] = kSetupKeys[k].i[0] + 3 + k % 5; break;
        case SetupType::I2: v.i[0] = 11 + k % 7, v.i[1] = 22 + k % 5; break;
        // The three numbers differ in every key and stay between 0 and 250, so a mix-up of their
        // order shows.
        case SetupType::I3: v.i[0] = k % 200, v.i[1] = 1, v.i[2] = 250 - k % 9; break;
        // Reals are written with two decimals, and a quarter fits in them exactly: k = 13 gives
        // 15.25 and is read back without loss.
        case SetupType::R: v.r[0] = 12.25 + k % 10; break;
        case SetupType::R2: v.r[0] = 123.45, v.r[1] = 67.89; break;
        // The blanks at both ends and the second = are there on purpose: the reader must neither
        // trim a text nor split it again.
        case SetupType::S: setSetupStr(SetupKey(k), (std::string(" value of ") + kSetupKeys[k].key + " a=b ").c_str()); break;
        case SetupType::P: {
            // For most paths the writer puts down only the folder, and completePaths adds "/file"
            // after the read. The name here has to be the same one, or the snapshots differ.
            std::string sub = dir + "/" + std::to_string(k);
            mkdir(sub.c_str(), 0700);
            setSetupPath(SetupKey(k), (sub + "/file").c_str());  // completed paths: folder + file name
            break;
        }
        }
    }
    // Keys whose values have a meaning of their own.
    setSetupInt(SK_PROGRAM_MODE, 1);
    // The loop's value would be 3 to 7 above the default of 1000. That is neither the measuring
    // mark nor within 10000 to 1000000, so the reader would refuse it.
    setSetupInt(SK_SCREEN_X_DPI, 96500);  // a screen's resolution, in thousandths
    setSetupInt(SK_SCREEN_Y_DPI, 72000);
    setSetupInt(SK_HIGH_QUALITY_SIMULATION, 2);
    setSetupInt(SK_METRIC_SYSTEM, 2);
    setSetupInt(SK_MIXED_UNITS, 0x5A5A5);
    // The mask is also held as single switches in mixedUnitGroups, and the HTML options test shows
    // that a written mask follows those switches. They have to be brought in line with the new
    // mask before a write.
    syncMixedUnitsMask(0);
    setSetupInt(SK_PRINT_TO_FILE, 1);
    setSetupInt(SK_PRINT_FILE_DST, 3);
    setSetupInt(SK_FTP_IMPORT_XML, 1);
    // The key holds whole points, the file tenths: 12 is written as 120 and read back as 12. The
    // loop's values are replaced by ordinary font sizes.
    setSetupInt(SK_FONT_SMALL_PT, 9);
    setSetupInt(SK_FONT_NORMAL_PT, 12);
    setSetupInt(SK_XFT_STATUS, 1, 0);
    *getIconCacheDays() = 45;
    // The age is held in the icon library as well as in the key. Both get 45, so that the
    // snapshot, which reads the key, and the check of getIconCacheDays agree after the read.
    setSetupInt(SK_CLEAR_ICON_CACHE_DAYS, 45);
    imageExportFormat = 1;
    setSetupStr(SK_IMAGE_FORMAT, "gif");
    // The writer drops a window larger than the screen or less than 100 high, so the sizes stay
    // well inside 1920 x 1080: window 3 gets 303 and, if its key holds a pair, 203. Keys with a
    // single number hold just one dimension.
    for (int i = 0; i < kWindowSizeCount; ++i) {
        SetupKey k = windowSizeKey(i);
        setSetupInt(k, 300 + i);
        if (kSetupKeys[k].type == SetupType::I2) setSetupInt(k, 200 + i, 1);
    }
    // The three paths that are written whole when they exist.
    for (SetupKey k : {SK_PATH_FABRIC, SK_PATH_COLORS, SK_PATH_LOOM}) {
        std::string p = dir + "/" + kSetupKeys[k].key + "x";
        // The file has to exist: otherwise only its folder would be written, and completePaths,
        // which skips these three keys, would not bring the name back.
        qtest::writeFile(p, std::string("x"));
        setSetupPath(k, p.c_str());
    }
    setSetupPath(SK_PRINT_OTHER_DST, (dir + "/other").c_str());
    // The image browser keeps its display word (never the cursor bit), sort
    // key and filter switch; the writer writes them from there.
    setImageBrowseDisplay(setupInt(SK_BROWSE_IMAGE_DISPLAY));
    // The browser drops the cursor bit, so the key takes over what the browser kept. With the
    // original word the snapshot would hold a bit that is not in the file.
    setSetupInt(SK_BROWSE_IMAGE_DISPLAY, getImageBrowseDisplay());
    *getImageBrowseSortRef() = setupInt(SK_BROWSE_IMAGE_SORT);
    imageBrowse.filterFlag = setupInt(SK_BROWSE_WITH_FILTER);
}

// After the read the start-up completes every PATH_ folder into a file path.
void completePaths() {
    // Relies on the PATH_ keys standing side by side from SK_PATH_WARP to SK_PATH_PRICE; a folder
    // key placed outside that range would stay without its file name.
    for (int k = SK_PATH_WARP; k <= SK_PATH_PRICE; ++k) {
        if (k == SK_PATH_FABRIC || k == SK_PATH_COLORS || k == SK_PATH_LOOM) continue;
        setSetupPath(SetupKey(k), (std::string(setupPath(SetupKey(k))) + "/file").c_str());
    }
}

// A copy of the whole table at the moment of construction, one text per key, so that a failed
// comparison names the key and shows its values. All members are printed whatever the key's type,
// which also reveals a value stored in the wrong member. Reals are compared to two decimals, as
// the file holds them, and a null text stays distinct from an empty one.
struct Snapshot {
    std::vector<std::string> values;
    explicit Snapshot() {
        for (int k = 0; k < SK_COUNT; ++k) {
            const SetupValue &v = setupValues[k];
            char buf[700];
            snprintf(buf, sizeof buf, "%s %d %d %d %.2f %.2f [%s] [%s]", kSetupKeys[k].key, v.i[0], v.i[1], v.i[2],
                     v.r[0], v.r[1], v.s ? v.s : "(null)", v.path.c_str());
            values.push_back(buf);
        }
    }
};

TEST_F(SetupFile, EveryValueSurvivesAndTheSecondWriteIsIdentical) {
    qtest::TempDir dir;
    setCanonicalValues(dir.path());
    // Taken before the write, so that a value the writer itself alters on the way would show up as
    // a difference after the read.
    const Snapshot before;
    const std::string first = writeText();
    EXPECT_EQ(first.substr(first.size() - 5), "#END\n");
    EXPECT_NE(first.find("#XFT_STATUS=1 1 "), std::string::npos);
    EXPECT_NE(first.find("#FONT_NORMAL_PT=120\n"), std::string::npos);
    EXPECT_NE(first.find("#IMAGE_FORMAT=gif\n"), std::string::npos);
    EXPECT_NE(first.find("#SIMULATION_HTML_SIZE=123.45 67.89\n"), std::string::npos);
    EXPECT_NE(first.find("#MIXED_UNITS=370085\n"), std::string::npos);  // 0x5A5A5 within 23 bits

    // Everything the file should restore is wiped first, including the copies outside the table:
    // the cache age, the image format and the browser's settings. A value that merely survived in
    // memory could otherwise pass for one that was read.
    setSetupDefaults("/data/", 4);
    *getIconCacheDays() = 100;
    imageExportFormat = 0;
    // Fetched before the zeroes below, since the browser holds the only other copy of what the
    // read is expected to bring back.
    const int display = getImageBrowseDisplay(), sort = *getImageBrowseSortRef();
    setImageBrowseDisplay(0);
    *getImageBrowseSortRef() = 0;
    std::string printed;
    ASSERT_EQ(readText(first, &printed), 1);
    // A file of the writer's own must be read without a word and without a bad line; comparing the
    // values alone would not reveal a complaint.
    EXPECT_EQ(printed, "");
    EXPECT_EQ(setupReadBadLines, 0);
    completePaths();
    const Snapshot after;
    for (int k = 0; k < SK_COUNT; ++k) EXPECT_EQ(after.values[k], before.values[k]);
    EXPECT_EQ(*getIconCacheDays(), 45);
    EXPECT_EQ(imageExportFormat, 1);
    EXPECT_EQ(getImageBrowseDisplay(), display);  // read back into the browser
    EXPECT_EQ(*getImageBrowseSortRef(), sort);

    const std::string second = writeText();
    // Writing what was read must give the same bytes. This catches a drift that the snapshot
    // hides, such as a number rounded a little further with each save.
    EXPECT_EQ(second, first);
    // Once more, from the second file.
    setSetupDefaults("/data/", 4);
    ASSERT_EQ(readText(second), 1);
    completePaths();
    EXPECT_EQ(writeText(), first);
}

TEST_F(SetupFile, AFileFromDefaultsListsEveryKeyInOrder) {
    const std::string out = writeText();
    size_t pos = 0;
    int lines = 0;
    for (int k = 0; k < SK_COUNT; ++k) {
        std::string key = std::string("#") + kSetupKeys[k].key;
        // The search goes on from the last hit, so a key written ahead of its predecessor in the
        // table is not found: the order is checked together with the presence.
        size_t at = out.find("\n" + key, pos ? pos - 1 : 0);
        // The first key has no line break in front of it and would escape the search above. rfind
        // with position 0 succeeds only if the text starts with the key.
        if (k == 0) at = out.rfind(key, 0) == 0 ? 0 : std::string::npos;
        // These lines depend on their values or on the screen, so neither their presence nor their
        // absence is demanded here; ConditionalLines looks at several of them.
        bool conditional = k == SK_PRINTER_NAME_PRINTCAP || k == SK_PRINT_OTHER_DST || k == SK_FTP_IMPORT_XML_GZIP || k == SK_FTP_IMPORT_XML_DIR ||
                           (k >= SK_DEF_SIZE_FSB && k <= SK_DEF_SIZE_CARD_PREVIEW);
        if (conditional) {
            continue;
        }
        ASSERT_NE(at, std::string::npos) << key;
        pos = at + 1;
        ++lines;
    }
    // 350 keys less the four named above and the 20 window sizes leaves 326 lines that are written
    // in any case.
    EXPECT_EQ(lines, 350 - 4 - 20);
    // The print queue has no value before the read: no line.
    EXPECT_EQ(out.find("#PRINTER_NAME_PRINTCAP="), std::string::npos);
}

// A case gives the file, the reader's result, the exact text printed and a look at the values
// afterwards. The checks are plain function pointers, so their lambdas cannot capture anything and
// must work on the global state.
TEST_F(SetupFile, ReadingEdgeCases) {
    struct Case {
        const char *name;
        std::string file;
        int result;
        std::string printed;
        void (*check)();
    } cases[] = {
        {"reverse order applies every line",
         "#AUTOSAVE_MINUTES=33\n#CLOSE_INFO_SECONDS=12\n#OWNER=me\n#END\n", 1, "",
         [] {
             EXPECT_EQ(setupInt(SK_AUTOSAVE_MINUTES), 33);
             EXPECT_EQ(setupInt(SK_CLOSE_INFO_SECONDS), 12);
             EXPECT_STREQ(setupStr(SK_OWNER), "me");
         }},
        {"unknown keys and comments are skipped",
         "#OWNER=a\n#NO_SUCH_KEY=5\n# a comment\n#ICON_ZOOM=150\n#END\n", 1, "",
         [] { EXPECT_EQ(setupInt(SK_ICON_ZOOM), 150); }},
        {"a bad number is said and reading ends there, the lines before it applied",
         "#OWNER=a\n#INSTANT_SIMULATION=abc\n#ICON_ZOOM=150\n#END\n", 0,
         "Error in configuration file at line 2!\n",
         [] {
             EXPECT_EQ(setupInt(SK_INSTANT_SIMULATION), 3);
             EXPECT_STREQ(setupStr(SK_OWNER), "a");
             // The line stands behind the bad one, so the zoom keeps its built-in 100.
             EXPECT_NE(setupInt(SK_ICON_ZOOM), 150);
         }},
        {"a blank line is said and reading ends there",
         "#OWNER=a\n\n#X=1\n#ICON_ZOOM=150\n#END\n", 0, "Error in configuration file at line 2!\n",
         [] {
             EXPECT_STREQ(setupStr(SK_OWNER), "a");
             EXPECT_NE(setupInt(SK_ICON_ZOOM), 150);
         }},
        {"one number sets both of a pair; two numbers are not a colour, and end the reading",
         "#MESH_THICK=5\n#CURSOR_COLOR=1 2\n#END\n", 0, "Error in configuration file at line 2!\n",
         [] {
             EXPECT_EQ(setupInt(SK_MESH_THICK, 0), 5);
             EXPECT_EQ(setupInt(SK_MESH_THICK, 1), 5);
             EXPECT_EQ(setupInt(SK_CURSOR_COLOR, 0), 255);  // nothing half-read is stored
             EXPECT_EQ(setupInt(SK_CURSOR_COLOR, 1), 255);
         }},
        {"tenths of a point", "#FONT_SMALL_PT=95\n#END\n", 1, "", [] { EXPECT_EQ(setupInt(SK_FONT_SMALL_PT), 9); }},
        {"image format by substring", "#IMAGE_FORMAT=TIF\n#END\n", 1, "",
         [] {
             // The comparison ignores case, and the key is rewritten with the matching name in
             // small letters. The formats are numbered: gif is 1, tif is 2.
             EXPECT_EQ(imageExportFormat, 2);
             EXPECT_STREQ(setupStr(SK_IMAGE_FORMAT), "tif");
         }},
        {"an empty image format is the last name", "#IMAGE_FORMAT=\n#END\n", 1, "",
         [] { EXPECT_EQ(imageExportFormat, 3); }},
        {"an unknown image format keeps the format", "#IMAGE_FORMAT=jpeg\n#END\n", 1, "",
         [] { EXPECT_EQ(imageExportFormat, 0); }},
        {"a user mode out of range: mode 0, and reading ends there", "#PROGRAM_MODE=5\n#ICON_ZOOM=150\n#END\n", 0,
         "Error in configuration file at line 1!\n",
         [] {
             // The modes taken are -1 to 2, as the command-line test shows. With 5 the mode is 0
             // and the zoom line after it is not read.
             EXPECT_EQ(setupInt(SK_PROGRAM_MODE), 0);
             EXPECT_NE(setupInt(SK_ICON_ZOOM), 150);
         }},
        // The screen resolution in thousandths of a dot per inch: a value no
        // screen has (a "96" typed by hand, a zero) is refused by name and the
        // value held (1000: measure the screen) is kept; the edges of what
        // the units page takes, and the measuring mark, are read.
        {"a screen resolution typed as plain dots per inch", "#SCREEN_X_DPI=96\n#SCREEN_Y_DPI=96000\n#END\n", 1,
         "Error in configuration file at line 1: SCREEN_X_DPI=96 is no screen resolution (dots per inch times 1000, "
         "10000 to 1000000, or 1000 to measure the screen); 1000 is kept\n",
         [] {
             EXPECT_EQ(setupInt(SK_SCREEN_X_DPI), 1000);
             EXPECT_EQ(setupInt(SK_SCREEN_Y_DPI), 96000);
         }},
        {"screen resolutions no screen has",
         "#SCREEN_X_DPI=0\n#SCREEN_Y_DPI=1000001\n#ICON_ZOOM=150\n#END\n", 1,
         "Error in configuration file at line 1: SCREEN_X_DPI=0 is no screen resolution (dots per inch times 1000, "
         "10000 to 1000000, or 1000 to measure the screen); 1000 is kept\n"
         "Error in configuration file at line 2: SCREEN_Y_DPI=1000001 is no screen resolution (dots per inch times "
         "1000, 10000 to 1000000, or 1000 to measure the screen); 1000 is kept\n",
         [] {
             EXPECT_EQ(setupInt(SK_SCREEN_X_DPI), 1000);
             EXPECT_EQ(setupInt(SK_SCREEN_Y_DPI), 1000);
             EXPECT_EQ(setupInt(SK_ICON_ZOOM), 150);
         }},
        {"screen resolutions at the edges", "#SCREEN_X_DPI=10000\n#SCREEN_Y_DPI=1000000\n#END\n", 1, "",
         [] {
             EXPECT_EQ(setupInt(SK_SCREEN_X_DPI), 10000);
             EXPECT_EQ(setupInt(SK_SCREEN_Y_DPI), 1000000);
         }},
        {"at least one rendering process", "#MULTI_PROCESSOR_SUPPORT=0\n#END\n", 1, "",
         [] { EXPECT_EQ(setupInt(SK_MULTI_PROCESSOR_SUPPORT), 1); }},
        {"no simulation quality key turns both switches off", "#OWNER=x\n#END\n", 1, "",
         [] {
             EXPECT_EQ(simulationQualitySwitch(0), 0);
             EXPECT_EQ(simulationQualitySwitch(1), 0);
         }},
        {"two WEFT_DENSITY_HTML= lines in table order",
         "#WARP_DENSITY_HTML=0\n#WEFT_DENSITY_HTML=7\n#WARP_TWIST_HTML=0\n#WEFT_TWIST_HTML=0\n"
         "#WEFT_DENSITY_HTML=8\n#END\n",
         1, "",
         [] {
             // The two lines have the same key, so only their place in the file decides: 7 goes to
             // the first, 8 to the second. A file that listed them the other way round would swap
             // the values.
             EXPECT_EQ(setupInt(SK_WEFT_DENSITY_HTML), 7);
             EXPECT_EQ(setupInt(SK_WEFT_DENSITY_HTML_2), 8);
         }},
        {"italic before bold", "#XFT_STATUS=0 1 0\n#PRINT_XFT_STATUS=0 1\n#END\n", 1, "",
         [] {
             EXPECT_EQ(setupInt(SK_XFT_STATUS, 0), 1);  // the first number is dropped
             EXPECT_EQ(screenFontItalic(), 1);
             EXPECT_EQ(screenFontBold(), 0);
             // The print line has no extra number in front: 0 is the italic switch and 1 the bold
             // one.
             EXPECT_EQ(printFontItalic(), 0);
             EXPECT_EQ(printFontBold(), 1);
         }},
        {"a path longer than its buffer is refused",
         "#PATH_HTML=/" + std::string(600, 'p') + "\n#ICON_ZOOM=150\n#END\n", 1,
         "Error in configuration file at line 1!\n",
         [] {
             // The refused path leaves the built-in one in place and is not cut to fit. The
             // reading goes on, so the result is still 1 in spite of the message.
             EXPECT_STREQ(setupPath(SK_PATH_HTML), "/data/html");
             EXPECT_EQ(setupInt(SK_ICON_ZOOM), 150);
         }},
        // The buffer holds 512 bytes: 511 characters and the terminating zero.
        {"a path of 511 characters fits", "#PATH_HTML=/" + std::string(510, 'p') + "\n#END\n", 1, "",
         [] { EXPECT_EQ(std::string(setupPath(SK_PATH_HTML)), "/" + std::string(510, 'p')); }},
        {"a path of 512 characters is refused",
         "#PATH_HTML=/" + std::string(511, 'p') + "\n#ICON_ZOOM=150\n#END\n", 1,
         "Error in configuration file at line 1!\n",
         [] {
             // The slash and 511 letters make 512 characters, which with the terminating zero need
             // 513 bytes, one more than there are.
             EXPECT_STREQ(setupPath(SK_PATH_HTML), "/data/html");
             EXPECT_EQ(setupInt(SK_ICON_ZOOM), 150);
         }},
        {"a size needs both numbers, and one alone ends the reading", "#SIMULATION_HTML_SIZE=200\n#END\n", 0,
         "Error in configuration file at line 1!\n",
         [] {
             // The pair is stored whole or not at all: the 200 that was read is dropped, and both
             // numbers stay at 150.
             EXPECT_EQ(setupReal(SK_SIMULATION_HTML_SIZE, 0), 150.0);
             EXPECT_EQ(setupReal(SK_SIMULATION_HTML_SIZE, 1), 150.0);
         }},
        {"a text value keeps blanks and further =", "#OWNER= a=b \n#CURRENCY_UNIT=\n#END\n", 1, "",
         [] {
             EXPECT_STREQ(setupStr(SK_OWNER), " a=b ");
             EXPECT_STREQ(setupStr(SK_CURRENCY_UNIT), "");
         }},
        {"a real without a number is 0", "#DENSITY_UNIT=x\n#END\n", 1, "",
         [] { EXPECT_EQ(setupReal(SK_DENSITY_UNIT), 0.0); }},
        {"end of file before #END keeps what was read", "#OWNER=z\n#ICON_ZOOM=150\n", 0, "",
         [] {
             // The result is 0 only because #END is absent. Nothing is printed, and the values
             // read so far stand.
             EXPECT_STREQ(setupStr(SK_OWNER), "z");
             EXPECT_EQ(setupInt(SK_ICON_ZOOM), 150);
         }},
        {"an empty file", "", 0, "", [] {}},
        {"the icon cache age lives in the icon library", "#CLEAR_ICON_CACHE_DAYS=7\n#END\n", 1, "",
         [] { EXPECT_EQ(*getIconCacheDays(), 7); }},
        {"#END is matched by its four characters", "#OWNER=a\n#ENDING\n#ICON_ZOOM=150\n", 1, "",
         [] { EXPECT_EQ(setupInt(SK_ICON_ZOOM), 100); }},
        {"line numbers count every line", "#A=1\n#B=2\n#OWNER=a\nbad\n#END\n", 0,
         "Error in configuration file at line 4!\n", [] { EXPECT_STREQ(setupStr(SK_OWNER), "a"); }},
    };
    for (const Case &c : cases) {
        // Called by hand, as gtest runs it once for the whole test. Without it a zoom of 150 from
        // one case would still be there in the next.
        SetUp();
        std::string printed;
        EXPECT_EQ(readText(c.file, &printed), c.result) << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
        c.check();
        // HasFailure stays true once a check has failed, so going on would blame the following
        // cases too; the loop stops at the first one.
        if (HasFailure()) {
            ADD_FAILURE() << "in case: " << c.name;
            return;
        }
    }
}

// A driver's --set: one setup line, with or without its "#", with the key's
// own actions; a key that is not a setup key or a value not wholly of the
// key's type is refused with its reason and changes nothing.
TEST_F(SetupFile, OneSettingFromACommandLine) {
    // An accepted row has a null error and a check of the new value. A refused row names a piece
    // of the reason, and the loop itself verifies that nothing has changed.
    struct Case {
        const char *text;
        const char *error;  // part of the reason; nullptr when accepted
        void (*check)();
    } cases[] = {
        {"INVERT_PERCENTAGE=33", nullptr, [] { EXPECT_EQ(setupInt(SK_INVERT_PERCENTAGE), 33); }},
        {"#INVERT_PERCENTAGE=34", nullptr, [] { EXPECT_EQ(setupInt(SK_INVERT_PERCENTAGE), 34); }},
        {"INVERT_PERCENTAGE= -2 ", nullptr, [] { EXPECT_EQ(setupInt(SK_INVERT_PERCENTAGE), -2); }},
        {"MESH_THICK=6", nullptr,
         [] {
             EXPECT_EQ(setupInt(SK_MESH_THICK, 0), 6);
             EXPECT_EQ(setupInt(SK_MESH_THICK, 1), 6);
         }},
        {"MESH_THICK=4 7", nullptr,
         [] {
             EXPECT_EQ(setupInt(SK_MESH_THICK, 0), 4);
             EXPECT_EQ(setupInt(SK_MESH_THICK, 1), 7);
         }},
        {"CURSOR_COLOR=10 20 30", nullptr,
         [] {
             EXPECT_EQ(setupInt(SK_CURSOR_COLOR, 0), 10);
             EXPECT_EQ(setupInt(SK_CURSOR_COLOR, 1), 20);
             EXPECT_EQ(setupInt(SK_CURSOR_COLOR, 2), 30);
         }},
        {"DENSITY_UNIT=2.54", nullptr, [] { EXPECT_FLOAT_EQ(float(setupReal(SK_DENSITY_UNIT)), 2.54f); }},
        {"SIMULATION_HTML_SIZE=200 120.5", nullptr,
         [] {
             EXPECT_EQ(setupReal(SK_SIMULATION_HTML_SIZE, 0), 200.0);
             EXPECT_EQ(setupReal(SK_SIMULATION_HTML_SIZE, 1), 120.5);
         }},
        {"OWNER= a=b ", nullptr, [] { EXPECT_STREQ(setupStr(SK_OWNER), " a=b "); }},
        {"PATH_HTML=/x/y", nullptr, [] { EXPECT_STREQ(setupPath(SK_PATH_HTML), "/x/y"); }},
        {"INVERT_PERCENTAGE=2147483647", nullptr, [] { EXPECT_EQ(setupInt(SK_INVERT_PERCENTAGE), 2147483647); }},
        {"INVERT_PERCENTAGE=-2147483648", nullptr, [] { EXPECT_EQ(setupInt(SK_INVERT_PERCENTAGE), INT_MIN); }},
        // The key's own actions, as on a setup line.
        {"FONT_SMALL_PT=95", nullptr, [] { EXPECT_EQ(setupInt(SK_FONT_SMALL_PT), 9); }},
        {"MULTI_PROCESSOR_SUPPORT=0", nullptr, [] { EXPECT_EQ(setupInt(SK_MULTI_PROCESSOR_SUPPORT), 1); }},
        {"IMAGE_FORMAT=TIF", nullptr, [] { EXPECT_EQ(imageExportFormat, 2); }},
        {"PROGRAM_MODE=2", nullptr, [] { EXPECT_EQ(setupInt(SK_PROGRAM_MODE), 2); }},
        {"PROGRAM_MODE=-1", nullptr, [] { EXPECT_EQ(setupInt(SK_PROGRAM_MODE), -1); }},
        // Refused: nothing changes.
        {"NO_SUCH_KEY=1", "unknown setting NO_SUCH_KEY=", [] {}},
        {"FNAME=cloth", "unknown setting FNAME=", [] {}},  // a keyword, but no setting
        {"INVERT_PERCENTAGE", "not KEY=VALUE", [] {}},
        {"=1", "not KEY=VALUE", [] {}},
        {"INVERT_PERCENTAGE=", "(an integer)", [] {}},
        {"INVERT_PERCENTAGE=x", "(an integer)", [] {}},
        {"INVERT_PERCENTAGE=1x", "(an integer)", [] {}},
        {"INVERT_PERCENTAGE=1.5", "(an integer)", [] {}},
        {"INVERT_PERCENTAGE=2147483648", "(an integer)", [] {}},
        {"INVERT_PERCENTAGE=-2147483649", "(an integer)", [] {}},
        {"MESH_THICK=1 2 3", "(one or two integers)", [] {}},
        {"MESH_THICK=1,2", "(one or two integers)", [] {}},
        {"CURSOR_COLOR=1 2", "(three integers)", [] {}},
        {"DENSITY_UNIT=x", "(a number)", [] {}},
        {"DENSITY_UNIT=nan", "(a number)", [] {}},
        {"SIMULATION_HTML_SIZE=200", "(two numbers)", [] {}},
        {"OWNER=a\nICON_ZOOM=150", "one line", [] {}},
        {"PROGRAM_MODE=3", "bad value \"3\" for PROGRAM_MODE=", [] {}},
        {"PROGRAM_MODE=-2", "bad value \"-2\" for PROGRAM_MODE=", [] {}},
        {"SCREEN_X_DPI=96", "bad value \"96\" for SCREEN_X_DPI=",
         [] { EXPECT_EQ(setupInt(SK_SCREEN_X_DPI), 1000); }},
    };
    // A path of 511 characters fits the setup file's buffer, 512 do not.
    const std::string path511 = "PATH_HTML=/" + std::string(510, 'p'), path512 = path511 + "p";
    {
        SetUp();
        std::string error;
        EXPECT_TRUE(applySetupAssignment(path511.c_str(), &error)) << error;
        // "PATH_HTML=" is 10 characters long, so the rest is the path of 511 characters.
        EXPECT_EQ(std::string(setupPath(SK_PATH_HTML)), path511.substr(10));
        EXPECT_FALSE(applySetupAssignment(path512.c_str(), &error));
        EXPECT_NE(error.find("(a path of at most 511 bytes)"), std::string::npos) << error;
        // Still the path of the accepted call: the longer one is refused before anything is
        // stored.
        EXPECT_EQ(std::string(setupPath(SK_PATH_HTML)), path511.substr(10));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        // Known values for the keys that refused rows try to set: a PROGRAM_MODE=3 or a
        // MESH_THICK=1 2 3 that got through would show against 1 and 5.
        setSetupInt(SK_PROGRAM_MODE, 1);
        setSetupInt(SK_MESH_THICK, 5, 0);
        setSetupInt(SK_MESH_THICK, 5, 1);
        const int invert = setupInt(SK_INVERT_PERCENTAGE), iconZoom = setupInt(SK_ICON_ZOOM);
        const int cursor[3] = {setupInt(SK_CURSOR_COLOR, 0), setupInt(SK_CURSOR_COLOR, 1), setupInt(SK_CURSOR_COLOR, 2)};
        const double unit = setupReal(SK_DENSITY_UNIT), htmlSize = setupReal(SK_SIMULATION_HTML_SIZE, 0);
        const std::string owner = setupStr(SK_OWNER) ? setupStr(SK_OWNER) : "";
        std::string error;
        testing::internal::CaptureStdout();
        const bool ok = applySetupAssignment(c.text, &error);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // nothing of the file reader's messages
        EXPECT_EQ(ok, c.error == nullptr) << error;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(setupInt(SK_INVERT_PERCENTAGE), invert);
            EXPECT_EQ(setupInt(SK_PROGRAM_MODE), 1);
            EXPECT_EQ(setupInt(SK_MESH_THICK, 0), 5);
            EXPECT_EQ(setupInt(SK_MESH_THICK, 1), 5);
            for (int n = 0; n < 3; ++n) EXPECT_EQ(setupInt(SK_CURSOR_COLOR, n), cursor[n]);
            EXPECT_EQ(setupReal(SK_DENSITY_UNIT), unit);
            EXPECT_EQ(setupReal(SK_SIMULATION_HTML_SIZE, 0), htmlSize);
            EXPECT_EQ(std::string(setupStr(SK_OWNER) ? setupStr(SK_OWNER) : ""), owner);
            // Included for the row with a line break in its text, whose second line would set the
            // zoom to 150.
            EXPECT_EQ(setupInt(SK_ICON_ZOOM), iconZoom);
        }
        c.check();
    }
}

TEST_F(SetupFile, HtmlOptionsFileHoldsOnlyItsKeys) {
    qtest::TempDir dir;
    // The logo size belongs to the HTML options and has to come back; the zoom set next does not,
    // and must return to its default of 100 after the reset.
    setSetupInt(SK_LOGO_SIZE_HTML, 77);
    setSetupInt(SK_ICON_ZOOM, 150);
    setSetupInt(SK_METRIC_SYSTEM, 2);
    // Groups are set directly, without touching the mask in the key: the written mask has to be
    // put together from them.
    mixedUnitGroups[22] = 0;
    mixedUnitGroups[3] = 1;
    ASSERT_TRUE(writeHtmlOptionsFile(dir.file("opts.velmor")));
    std::string t = text(qtest::readFile(dir.file("opts.velmor")));
    // rfind with position 0 gives 0 only if the file begins with this key, the first of the HTML
    // block.
    EXPECT_EQ(t.rfind("#COLOR_LETTERS=", 0), 0u);
    EXPECT_EQ(t.find("#ICON_ZOOM="), std::string::npos);
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 93);
    setSetupDefaults("/data/", 4);
    ASSERT_EQ(readHtmlOptionsFile(dir.file("opts.velmor")), 1);
    EXPECT_EQ(setupInt(SK_LOGO_SIZE_HTML), 77);
    EXPECT_EQ(setupInt(SK_ICON_ZOOM), 100);
    // Group n is bit n of the mask. Group 3 was switched on and group 22, the highest of the 23
    // bits, off.
    EXPECT_EQ((setupInt(SK_MIXED_UNITS) >> 3) & 1, 1);
    EXPECT_EQ((setupInt(SK_MIXED_UNITS) >> 22) & 1, 0);
}

// ---- saving -------------------------------------------------------------

TEST_F(SetupFile, SaveIsPrivateAtomicAndKeepsThePathLines) {
    qtest::TempDir home;
    setSetupInt(SK_FIX_WRITE_PERMISSIONS, 1);
    setSetupStr(SK_FTP_PASSWORD, "secret");
    ASSERT_EQ(saveSetupFile(home.path()), SetupSaveResult::Saved);
    struct stat sb;
    ASSERT_EQ(stat(home.file(".velmor").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    // A single entry means that the temporary file of the save is gone.
    EXPECT_EQ(qtest::listFiles(home.path()).size(), 1u);

    // The existing PATH_ lines are kept word for word while savePathsFlag is 0.
    std::string t = text(qtest::readFile(home.file(".velmor")));
    size_t at = t.find("#PATH_WEAVES=");
    // Replaces the line up to its line break, which stays. The new value differs from the one in
    // memory, so the file shows which of the two the save has used.
    t.replace(at, t.find('\n', at) - at, "#PATH_WEAVES=/kept/by/the user");
    qtest::writeFile(home.file(".velmor"), t);
    setSetupPath(SK_PATH_WEAVES, "/changed/now/x");
    ASSERT_EQ(saveSetupFile(home.path()), SetupSaveResult::Saved);
    EXPECT_NE(text(qtest::readFile(home.file(".velmor"))).find("#PATH_WEAVES=/kept/by/the user\n"),
              std::string::npos);
    savePathsFlag = 1;
    ASSERT_EQ(saveSetupFile(home.path()), SetupSaveResult::Saved);
    // The path in memory ends in /x, and the line holds only its folder.
    EXPECT_NE(text(qtest::readFile(home.file(".velmor"))).find("#PATH_WEAVES=/changed/now\n"), std::string::npos);
}

TEST_F(SetupFile, RootIsRefusedAndTheFileStaysUntouched) {
    qtest::TempDir home;
    qtest::writeFile(home.file(".velmor"), std::string("#OWNER=old\n#END\n"));
    // Overrides the ordinary user that the reset put in. Both ways of saving must ask the link and
    // refuse before they touch the file; each prints its own message.
    setupWriteLinks.effectiveUid = [] { return 0u; };
    testing::internal::CaptureStdout();
    EXPECT_EQ(saveSetupFile(home.path()), SetupSaveResult::RefusedAsRoot);
    EXPECT_EQ(rememberFabricPath(home.path(), "/x/y.fab"), SetupSaveResult::RefusedAsRoot);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Running as root, setup not saved\nRunning as root, setup not saved\n");
    EXPECT_EQ(text(qtest::readFile(home.file(".velmor"))), "#OWNER=old\n#END\n");
}

TEST_F(SetupFile, AFailedWriteLeavesTheOldFile) {
    qtest::TempDir home;
    const std::string old = "#OWNER=old\n#END\n";
    qtest::writeFile(home.file(".velmor"), old);
    // The file may grow to 1000 bytes only.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which would end the test program. When it is ignored,
    // the write fails with an error that the save can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without special rights. A
    // full setup of more than 300 lines does not fit in 1000 bytes.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    SetupSaveResult full = saveSetupFile(home.path());
    // Limit and handler hold for the whole process, so they are restored before the checks, which
    // write output of their own.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(full, SetupSaveResult::WriteFailed);
    EXPECT_NE(printed.find("not saved"), std::string::npos);
    EXPECT_EQ(text(qtest::readFile(home.file(".velmor"))), old);
    EXPECT_EQ(qtest::listFiles(home.path()).size(), 1u);  // no temporary file left

    // An injected error in the path-only save.
    setupWriteLinks.beforeCommit = [](FILE *f) { fflush(f); close(fileno(f)); };
    testing::internal::CaptureStdout();
    // The hook has closed the descriptor beneath the stream after the text was flushed, so the
    // save fails at its very end. Even then the old file must not have been replaced.
    EXPECT_EQ(rememberFabricPath(home.path(), "/x/y.fab"), SetupSaveResult::WriteFailed);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(text(qtest::readFile(home.file(".velmor"))), old);
    EXPECT_EQ(qtest::listFiles(home.path()).size(), 1u);

    // A home folder that does not exist.
    testing::internal::CaptureStdout();
    setupWriteLinks.beforeCommit = nullptr;
    const SetupSaveResult missing = saveSetupFile(home.file("missing"));
    // Fetched at once, because the checks and the end of the capture may change errno.
    const int why = errno;
    EXPECT_EQ(missing, SetupSaveResult::NoTemporaryFile);
    EXPECT_EQ(why, ENOENT);
    testing::internal::GetCapturedStdout();
}

TEST_F(SetupFile, RememberingTheFabricPathChangesOnlyThatLine) {
    qtest::TempDir home;
    // No file yet: a full save.
    ASSERT_EQ(rememberFabricPath(home.path(), home.file("nope.fab").c_str()), SetupSaveResult::Saved);
    std::string t = text(qtest::readFile(home.file(".velmor")));
    ASSERT_NE(t.find("#END\n"), std::string::npos);
    // The unknown line and the missing keys are deliberate: a save that went through the value
    // table would drop the one and add the others, while this one copies the lines.
    const std::string original = "#OWNER=me\n#PATH_FABRIC=/old/place\n#UNKNOWN=kept\n#END\n";
    qtest::writeFile(home.file(".velmor"), original);
    // Readable for all, so that the 0600 found at the end proves that the save tightens the mode
    // and does not inherit it.
    chmod(home.file(".velmor").c_str(), 0644);
    qtest::writeFile(home.file("a.fab"), std::string("x"));
    ASSERT_EQ(rememberFabricPath(home.path(), home.file("a.fab").c_str()), SetupSaveResult::Saved);
    EXPECT_EQ(text(qtest::readFile(home.file(".velmor"))),
              "#OWNER=me\n#PATH_FABRIC=" + home.file("a.fab") + "\n#UNKNOWN=kept\n#END\n");
    // A fabric that does not exist (yet) gives its folder.
    ASSERT_EQ(rememberFabricPath(home.path(), home.file("new.fab").c_str()), SetupSaveResult::Saved);
    EXPECT_EQ(text(qtest::readFile(home.file(".velmor"))),
              "#OWNER=me\n#PATH_FABRIC=" + home.path() + "\n#UNKNOWN=kept\n#END\n");
    struct stat sb;
    ASSERT_EQ(stat(home.file(".velmor").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_EQ(qtest::listFiles(home.path()).size(), 2u);  // .velmor and a.fab, no ".velmor.tmp"
}

// A ~/.velmor that is a link to another of the user's files or to a file
// of the system, a folder, a file that may not be read, or (for the full
// save) one whose lines could not be read at start: the save keeps it aside
// as ".velmor.damaged" (the link still a link, its file untouched), says so,
// and writes a file of its own; nothing is written through the link.
TEST_F(SetupFile, ASetupFileThatCannotBeUsedIsKeptAsideNotWrittenThrough) {
    for (const qtest::FaultCase &c : qtest::faultCases())
        for (const bool full : {true, false}) {
            if (c.fault == qtest::Fault::CutShort) continue;  // a setup file has no end to cut: read as far as it goes
            if (c.fault == qtest::Fault::Garbage && !full) continue;  // the path-only save copies the other lines
            SCOPED_TRACE(std::string(c.name) + (full ? ", full save" : ", fabric path remembered"));
            const auto tree = qtest::openTempDir();
            const qtest::TempDir &dir = *tree;
            // The victim lies in a folder outside the home folder. In the next test the link's
            // target lies beside .velmor instead, and there it is written through.
            const std::string home = dir.file("home"), velmor = home + "/.velmor", victim = dir.file("other/victim.txt");
            ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
            ASSERT_EQ(mkdir(dir.file("other").c_str(), 0700), 0);
            ASSERT_TRUE(qtest::plantFault(velmor, c.fault, "#OWNER=me", victim));
            const std::string before = qtest::readText(velmor);
            // As the start leaves it after reading the file.
            setupFilePath = velmor;
            // The count stands for the lines that could not be read at the start; it is what tells
            // the full save that a readable file is damaged all the same.
            setupReadBadLines = c.fault == qtest::Fault::Garbage ? 1 : 0;
            const int code = qtest::asUser(dir.path(), [&] {
                testing::internal::CaptureStdout();
                const SetupSaveResult r = full ? saveSetupFile(home) : rememberFabricPath(home, "/x/y.fab");
                testing::internal::GetCapturedStdout();
                // The message is handed over in a file and the outcome as a number, so the test
                // does not depend on the callback sharing its memory.
                if (!qtest::writeFile(dir.file("said"), setupKeptAsideText)) return 2;
                return r == SetupSaveResult::Saved ? 0 : 1;
            });
            // The reset does not name these two globals, and a path left here would point the next
            // case at the wrong folder.
            setupFilePath.clear();
            setupReadBadLines = 0;
            EXPECT_EQ(code, 0);
            struct stat st;
            // lstat looks at the entry itself. stat would follow a link and report its target, and
            // the check that the link was kept as a link would fail.
            ASSERT_EQ(lstat((velmor + ".damaged").c_str(), &st), 0);
            if (c.fault == qtest::Fault::Link) EXPECT_TRUE(S_ISLNK(st.st_mode));
            else if (c.fault == qtest::Fault::Folder) EXPECT_TRUE(S_ISDIR(st.st_mode));
            else EXPECT_EQ(qtest::readText(velmor + ".damaged"), before);
            if (c.fault == qtest::Fault::Link) EXPECT_EQ(qtest::readText(victim), qtest::victimText());
            // The new .velmor must be a plain file, not the old link recreated.
            ASSERT_EQ(lstat(velmor.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_NE(qtest::readText(velmor).find("#END"), std::string::npos);
            const std::string said = qtest::readText(dir.file("said"));
            EXPECT_NE(said.find(velmor + " could not be used"), std::string::npos) << said;
            EXPECT_NE(said.find(velmor + ".damaged"), std::string::npos) << said;
        }
}

// A link to a file of the user's beside it is written through: the link
// stays, its file gets the settings.
TEST_F(SetupFile, ALinkToTheUsersOwnFileBesideItIsWrittenThrough) {
    qtest::TempDir home;
    qtest::writeFile(home.file("velmor.mine"), std::string("#OWNER=me\n#PATH_FABRIC=/old\n#END\n"));
    ASSERT_EQ(symlink("velmor.mine", home.file(".velmor").c_str()), 0);
    ASSERT_EQ(rememberFabricPath(home.path(), "/x/y.fab"), SetupSaveResult::Saved);
    // The fabric /x/y.fab does not exist, so its folder /x is remembered; the other lines are
    // unchanged.
    EXPECT_EQ(qtest::readText(home.file("velmor.mine")), "#OWNER=me\n#PATH_FABRIC=/x\n#END\n");
    ASSERT_EQ(saveSetupFile(home.path()), SetupSaveResult::Saved);
    struct stat st;
    ASSERT_EQ(lstat(home.file(".velmor").c_str(), &st), 0);
    // A save that renames its temporary file over .velmor would replace the link by a plain file;
    // it has to replace the target instead.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(qtest::readText(home.file("velmor.mine")).find("#END"), std::string::npos);
    EXPECT_EQ(setupKeptAsideText, "");
    EXPECT_EQ(qtest::listFiles(home.path()).size(), 2u);
}

// A screen resolution typed by hand that the start refused ("96") is said
// once: the copy that keeps the fabric's path at the close leaves it out,
// and the next start reads the file without a word. One the start took
// stays.
TEST_F(SetupFile, AScreenResolutionTheStartRefusedIsNotCopiedBackAtTheClose) {
    qtest::TempDir home;
    qtest::writeFile(home.file("a.fab"), std::string("x"));
    const struct {
        std::string setup, after;
        bool said;
    } cases[] = {
        {"#SCREEN_X_DPI=96\n#SCREEN_Y_DPI=96\n#END\n", "#END\n", true},
        {"#SCREEN_X_DPI=96\n#SCREEN_Y_DPI=96000\n#END\n", "#SCREEN_Y_DPI=96000\n#END\n", true},
        {"#SCREEN_X_DPI=96000\n#SCREEN_Y_DPI=1000\n#END\n", "#SCREEN_X_DPI=96000\n#SCREEN_Y_DPI=1000\n#END\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        qtest::writeFile(home.file(".velmor"), c.setup);
        std::string printed;
        // Plays the start of the program: the refused resolution is reported here, before the copy
        // is made.
        readText(c.setup, &printed);
        EXPECT_EQ(printed.find("is no screen resolution") != std::string::npos, c.said) << printed;
        // These files have no PATH_FABRIC= line and none is added, so the dropped resolution lines
        // are the only difference to expect.
        ASSERT_EQ(rememberFabricPath(home.path(), home.file("a.fab").c_str()), SetupSaveResult::Saved);
        const std::string after = text(qtest::readFile(home.file(".velmor")));
        EXPECT_EQ(after, c.after);
        readText(after, &printed);
        EXPECT_EQ(printed, "");
    }
}

TEST_F(SetupFile, FontCheckAndRestart) {
    // Static, because the hook below is a lambda without a capture. The clear makes a repeated run
    // in the same process start from an empty list.
    static std::vector<int> commands;
    commands.clear();
    // Stands in for the real font test: a family named Broken fails and all others pass, whatever
    // fonts are installed.
    setupWriteLinks.fontCoversTestCharacters = [](const char *family, int, int) {
        return strcmp(family, "Broken") != 0 ? 1 : 0;
    };
    setupWriteLinks.runCommand = [](int n) { commands.push_back(n); };
    writeText();
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(restartAfterSave, 0);
    setSetupStr(SK_FONT_PRINT_XFT, "Broken");
    writeText();
    EXPECT_EQ(commands, std::vector<int>{265});
    EXPECT_EQ(restartAfterSave, 0);
    setSetupStr(SK_FONT_XFT, "Broken");
    writeText();
    // The list is not cleared between writes: the first 265 is from the write before, and this one
    // added 265 and 267. Only the broken FONT_XFT asks for a restart.
    EXPECT_EQ(commands, (std::vector<int>{265, 265, 267}));
    EXPECT_EQ(restartAfterSave, 1);
}

TEST_F(SetupFile, ConditionalLines) {
    std::string t = writeText();
    EXPECT_EQ(t.find("#PRINT_OTHER_DST="), std::string::npos);
    EXPECT_EQ(t.find("#FTP_IMPORT_XML_GZIP="), std::string::npos);
    EXPECT_EQ(t.find("#FTP_IMPORT_XML_DIR="), std::string::npos);
    EXPECT_EQ(t.find("#DEF_SIZE_"), std::string::npos);
    // Exactly the size of the screen, which is still allowed; the colours window below is one
    // pixel wider and loses its line.
    setSetupInt(SK_DEF_SIZE_MAIN, 1920);
    setSetupInt(SK_DEF_SIZE_MAIN, 1080, 1);
    setSetupInt(SK_DEF_SIZE_COLORS, 1921);  // wider than the screen
    setSetupInt(SK_DEF_SIZE_COLORS, 500, 1);
    setSetupInt(SK_DEF_SIZE_FSB, 99);        // a height below 100
    // This key holds a single number, and 700 passes the lower limit of 100 that the 99 above
    // fails.
    setSetupInt(SK_DEF_SIZE_WARP_SECTIONS, 700);
    setSetupStr(SK_FTP_IMPORT_XML_DIR, "in");
    t = writeText();
    EXPECT_NE(t.find("#DEF_SIZE_MAIN=1920 1080\n"), std::string::npos);
    EXPECT_EQ(t.find("#DEF_SIZE_COLORS="), std::string::npos);
    EXPECT_EQ(t.find("#DEF_SIZE_FSB="), std::string::npos);
    EXPECT_NE(t.find("#DEF_SIZE_WARP_SECTIONS=700\n"), std::string::npos);
    EXPECT_NE(t.find("#FTP_IMPORT_XML_DIR=in\n"), std::string::npos);
    // A text with a line break cannot split the line.
    setSetupStr(SK_OWNER, "two\nlines");
    t = writeText();
    // The # right after the break is the start of the next key: the text was cut at its line
    // break, and the word after it is not written.
    EXPECT_NE(t.find("#OWNER=two\n#"), std::string::npos);
}

}  // namespace
