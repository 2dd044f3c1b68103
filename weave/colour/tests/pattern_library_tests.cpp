// The pattern tools through qpattern (renumber, stretch, divisible, centre,
// generate, library-name, library-find) and the stored pattern library in
// the process: storing under a new name, finding it again, loading it back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "colour/pattern_library.h"
#include "fabric/library_files.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "qtest.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

namespace {

std::string qpattern(const std::vector<std::string> &args, int *status = nullptr) {
    std::vector<std::string> argv{QPATTERN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int rc = qtest::run(argv, &out);
    if (status) *status = rc;
    return out;
}

struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
};

void runCases(const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        int status = -1;
        std::string joined;
        for (const auto &a : c.args) joined += a + " ";
        EXPECT_EQ(qpattern(c.args, &status), c.out) << joined;
        EXPECT_EQ(status, c.status) << joined;
    }
}

std::string storedFile(unsigned hash, int threads, int colours, const std::string &text) {
    return "#WW_CRC=" + std::to_string(hash) + " " + std::to_string(threads) + " " + std::to_string(colours) +
           "\n#WW_PATTERN=" + text + "\n";
}

}  // namespace

TEST(QpatternTools, RenumberStretchAndDivisors) {
    runCases({
        {{"renumber", "--warp", "2D 1A 1D", "--weft", "1y 3c 1b"}, "warp 2A 1B 1A\nweft 1y 3a 1b\n", 0},
        {{"renumber", "--warp", "2(1C 1B) 1C"}, "warp 2(1A 1B) 1A\nweft \n", 0},
        {{"renumber", "--warp", "2(1A"}, "refused\n", 1},
        {{"stretch", "--length", "6", "2A 2B"}, "AAABBB\npercent 150\n", 0},
        {{"stretch", "--percent", "50", "2A 2B"}, "AB\npercent 50\n", 0},
        {{"stretch", "--percent", "0", "--weft", "2a 2b"}, "a\npercent 1\n", 0},     // at least 1 percent
        {{"stretch", "--length", "70000", "1A"}, std::string(65533, 'A') + "\npercent 10000\n", 0},
        {{"divisible", "--divisors", "2", "3A 1B"}, "AAAABB\n", 0},
        {{"divisible", "--divisors", "2 3", "3A 1B"}, "AAAABBB\n", 0},
        {{"divisible", "--divisors", "2,3", "--weft", "1a 4b"}, "aabbb\n", 0},  // 1 rounds up to 2, 4 to 3
        {{"divisible", "--divisors", "0", "3A 1B"}, "refused\n", 1},
        {{"divisible", "--divisors", "100", "3A 1B"}, "refused\n", 1},
        {{"divisible", "--divisors", "", "3A 1B"}, "refused\n", 1},
        {{"divisible", "--divisors", "2 4 4", "65530A 1B 1C"}, "refused\n", 1},  // total past 65532
    });
}

TEST(QpatternTools, BestCentre) {
    // A symmetric stripe: the seam falls in the middle of a run.
    runCases({
        // 3A 2B 3A mirrors about its middle and about its ends; the first
        // candidate (the B run split at the edges) wins.
        {{"centre", "--target", "5", "--edge", "8", "--weave", "1", "3A 2B 3A"}, "offset 4\n", 0},
        {{"centre", "--target", "5", "--edge", "8", "--weave", "1", "2A 2B 4A"}, "offset 3\n", 0},
        {{"centre", "--target", "6", "--edge", "8", "--weave", "1", "2a 2b 4a"}, "offset 3\n", 0},
        // Eight different colours: every first pair differs in all three
        // measures, each candidate scores 0 and the first one is taken.
        {{"centre", "--target", "5", "--edge", "7", "--weave", "1", "1A 1B 1C 1D 1E 1F 1G 1H"}, "offset 1\n", 0},
        // Across 9 ends the pair one further out (q + 1) holds the mirror.
        {{"centre", "--target", "5", "--edge", "9", "--weave", "1", "3A 2B 3A"}, "offset 3\n", 0},
    });
    // Rounded to the weave: always a multiple of 4.
    for (const char *text : {"2A 2B 4A", "3A 1B 2C 2D", "5A 3B", "1A 2B 3C 2D"}) {
        for (const char *edge : {"8", "13", "30"}) {
            const std::string out =
                qpattern({"centre", "--target", "5", "--edge", edge, "--weave", "4", "--round", text});
            ASSERT_EQ(out.rfind("offset ", 0), 0u) << out;
            EXPECT_EQ(std::stoi(out.substr(7)) % 4, 0) << text << " " << edge;
        }
    }
    // Over 20 threads with no mirror of 10 the pair score decides: the long
    // runs meet at the seam.
    int status = -1;
    const std::string pairs =
        qpattern({"centre", "--target", "5", "--edge", "24", "--weave", "1", "1A 1B 1C 6D 1E 1F 1G 6H 1A 1B 1C 1E"},
                 &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(pairs, "offset 0\n");
}

TEST(QpatternTools, Generator) {
    int status = -1;
    // Random colours without equal neighbours: six runs of two, alternating.
    const std::string ab =
        qpattern({"generate", "--threads", "12", "--colours", "AB", "--min", "2", "--max", "2", "--seed", "7"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ab == "AABBAABBAABB\n" || ab == "BBAABBAABBAA\n") << ab;
    // The same seed gives the same pattern.
    const std::vector<std::string> wild{"generate", "--threads", "40", "--colours", "ABCD", "--seed", "11"};
    EXPECT_EQ(qpattern(wild), qpattern(wild));
    runCases({
        {{"generate", "--weft", "--threads", "16", "--colours", "ab", "--follow-colours", "--stretch", "--lengths",
          "1", "--repeat", "16", "--seed", "1"},
         "aaaaaaaabbbbbbbb\n", 0},
        // A repeat that differs refits the side first: 12 threads become 16.
        {{"generate", "--weft", "--threads", "12", "--colours", "ab", "--follow-colours", "--stretch", "--lengths",
          "1", "--repeat", "16", "--seed", "1"},
         "aaaaaaaabbbbbbbb\n", 0},
        // Eight threads are too few, whatever the repeat setting.
        {{"generate", "--weft", "--threads", "8", "--colours", "ab", "--follow-colours", "--stretch", "--lengths",
          "1", "--repeat", "8", "--seed", "1"},
         "789\n", 1},
        {{"generate", "--threads", "12", "--colours", "3a 1b", "--follow-colours", "--lengths", "1",
          "--follow-lengths", "--seed", "1"},
         "AAABAAABAAAB\n", 0},
        {{"generate", "--threads", "12", "--colours", "AB", "--follow-colours", "--lengths", "2(1 3)",
          "--follow-lengths", "--seed", "1"},
         "ABBBABBBABBB\n", 0},
        {{"generate", "--threads", "10", "--colours", "AB", "--follow-colours", "--lengths", "1-3",
          "--follow-lengths", "--seed", "1"},
         "ABABABABAB\n", 0},
        // Protected D keeps its place; the other 15 threads take the runs in order.
        {{"generate", "--threads", "20", "--pattern", "3A 5D 12A", "--protect", "D", "--skip-protected", "--colours",
          "BC", "--follow-colours", "--lengths", "1", "--follow-lengths", "--seed", "1"},
         "BCBDDDDDCBCBCBCBCBCB\n", 0},
        // Without skipping, protected threads stay too, but the runs count them.
        {{"generate", "--threads", "12", "--pattern", "2A 2D 8A", "--protect", "D", "--colours", "BC",
          "--follow-colours", "--lengths", "1", "--follow-lengths", "--seed", "1"},
         "BCDDBCBCBCBC\n", 0},
        // Fix repeat: the repeat becomes 3 + 2 over the colour list.
        {{"generate", "--threads", "12", "--colours", "AB", "--follow-colours", "--lengths", "6 5",
          "--follow-lengths", "--fix-repeat", "--seed", "1"},
         "AAAAAABBBBB\n", 0},
        {{"generate", "--threads", "9", "--colours", "AB", "--seed", "1"}, "789\n", 1},
        {{"generate", "--threads", "12", "--colours", "AA", "--seed", "1"}, "refused\n", 1},
        {{"generate", "--threads", "12", "--colours", "A", "--seed", "1"}, "refused\n", 1},
        {{"generate", "--threads", "12", "--pattern", "3A 9D", "--protect", "D", "--skip-protected", "--colours",
          "BC", "--seed", "1"},
         "refused\n", 1},
    });
}

TEST(QpatternTools, LibraryNamesAndLookup) {
    qtest::TempDir dir;
    int status = -1;
    EXPECT_EQ(qpattern({"library-name", dir.path()}, &status), "000001\n");
    for (const char *name : {"000001", "000002", "000005"})
        ASSERT_TRUE(qtest::writeFile(dir.file(name), storedFile(1, 2, 1, "2A")));
    // A file without the hash line loads but is no entry; neither is a folder.
    ASSERT_TRUE(qtest::writeFile(dir.file("000009"), "#WW_PATTERN=4A\n"));
    ::mkdir(dir.file("000010").c_str(), 0755);
    EXPECT_EQ(qpattern({"library-name", dir.path()}), "000006\n");
    EXPECT_EQ(qpattern({"library-name", dir.path(), "--first-free"}), "000003\n");
    EXPECT_EQ(qpattern({"library-name", dir.file("missing")}), "000001\n");
    // The lookup needs hash, threads and colours in use, then equal threads.
    std::string hash = qpattern({"library-find", dir.path(), "2A 2B"}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(hash, "");
}

// Stores the warp under the next library name, finds it again whichever
// way the same threads are written, and loads it back.
TEST(PatternLibrary, StoreFindAndLoadBack) {
    qtest::TempDir dir;
    initWeaveDraftState();
    initPatternRecords();
    patternUnitMode = 0;
    setSetupPath(SK_PATH_WARP_PATTERN, dir.file("x").c_str());
    patternFieldTexts[0] = "2(1A 1B) 2C";
    applyPatternAction(0, -1);
    ASSERT_EQ(patternRecords[0].threadCount, 6);
    const uint32_t hash = threadSequenceHash(0);
    EXPECT_EQ(findStoredPattern(0), nullptr);
    const std::string name = nextStoredPatternName(0);
    ASSERT_EQ(name, "000001");
    ASSERT_EQ(writeFileByType(dir.file(name), 40), 1);
    EXPECT_EQ(qtest::readText(dir.file(name)),
              storedFile(hash, 6, 3, "2(1A 1B) 2C"));
    // An entry equal but for its colours in use is passed over.
    ASSERT_TRUE(qtest::writeFile(dir.file("000000"), storedFile(hash, 6, 2, "2(1A 1B) 2C")));
    patternFieldTexts[0] = "1A 1B 1A 1B 1C 1C";
    applyPatternAction(0, -1);
    const char *found = findStoredPattern(0);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "000001");
    EXPECT_EQ(nextStoredPatternName(0), "000002");
    // Loading it back gives the same sequence and hash.
    patternFieldTexts[0] = "5D";
    applyPatternAction(0, -1);
    fabricProperties.warpPatternHash = 0;
    ASSERT_EQ(loadFileByType(dir.file(name).c_str(), 40), 1);
    applyPatternAction(0, -1);
    EXPECT_EQ(threadSequenceHash(0), hash);
    EXPECT_EQ(fabricProperties.warpPatternHash, hash);
    // A mirrored warp takes the stored threads as they stand: the mirror goes
    // off (entry 0 of its menu) when the file has its hash line, and stays
    // as it is for a file with the pattern line alone.
    static int menuSide, menuEntry;
    menuSide = menuEntry = -1;
    patternFieldUi.mirrorMenu = [](int side, int entry) {
        menuSide = side;
        menuEntry = entry;
    };
    patternFieldTexts[0] = "5D 1C";
    applyPatternAction(0, -1);
    patternRecords[0].mirrorMode = 0;
    ASSERT_EQ(loadFileByType(dir.file(name).c_str(), 40), 1);
    EXPECT_EQ(patternRecords[0].mirrorMode, -1);
    EXPECT_EQ(menuSide, 0);
    EXPECT_EQ(menuEntry, 0);
    applyPatternAction(0, -1);
    EXPECT_EQ(patternRecords[0].threadCount, 6);
    EXPECT_EQ(threadSequenceHash(0), hash);
    ASSERT_TRUE(qtest::writeFile(dir.file("plain"), "#WW_PATTERN=2A\n"));
    patternRecords[0].mirrorMode = 0;
    menuSide = menuEntry = -1;
    loadFileByType(dir.file("plain").c_str(), 40);
    EXPECT_EQ(patternRecords[0].mirrorMode, 0);
    EXPECT_EQ(menuEntry, -1);
    patternRecords[0].mirrorMode = -1;
    patternFieldUi.mirrorMenu = nullptr;
    ::unlink(dir.file("plain").c_str());
    // The browser's list: heading row, then one row per entry.
    scanPatternLibrary(dir.path(), 0);
    sortPatternLibrary(0);
    const std::string list = patternLibraryListText(0);
    EXPECT_NE(list.find("\n000000|2(1A 1B) 2C|6|2|"), std::string::npos) << list;
    EXPECT_NE(list.find("\n000001|2(1A 1B) 2C|6|3|"), std::string::npos) << list;
    sortPatternLibrary(3);  // colours first
    EXPECT_EQ(patternLibrary[size_t(patternLibraryOrder[0])].name, "000000");
}
