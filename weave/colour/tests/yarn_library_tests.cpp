// The yarn library: a folder of yarn files written by the test, read whole,
// filtered and sorted as the browser shows it, and through `qcolour
// yarn-library`.
#include <gtest/gtest.h>

#include "colour/yarn_library.h"
#include "colour/yarns.h"
#include "fabric/library_files.h"
#include "fabric/yarn_file.h"
#include "qtest.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A null code leaves out the "#Y_CODE=" line and a null fibres leaves out the fibre lines, so
// incomplete files can be written as well.
struct Yarn {
    const char *code;
    float count;
    int plies;
    float twist;
    const char *fibres;  // "#Y_FIBRE=" values, ';'-separated
};

// The file is named after the code ("/" written as "\").
void writeYarn(const qtest::TempDir &dir, const Yarn &y) {
    std::string text = "#Y_DEF=A\n";
    if (y.code) text += std::string("#Y_CODE=") + y.code + "\n";
    char count[160];
    // The unit is fixed at 1, and %g prints six significant digits, so 50.8f goes into the file as
    // 50.8 and not as its longer binary value.
    snprintf(count, sizeof count, "#COUNT_UNIT=1\n#Y_COUNT=%g\n#Y_PLY=%d\n#Y_TWIST_M=%g\n#Y_TWIST_S=Z\n", y.count,
             y.plies, y.twist);
    text += count;
    std::string fibres = y.fibres ? y.fibres : "";
    // Splits at each ';': "60 WO;40 PA" gives "60 WO" (start 0, end 5) and then "40 PA" from start
    // 6. At the last piece end is npos, substr cuts the huge length down to what is left, and the
    // break ends the loop.
    for (size_t start = 0; !fibres.empty() && start <= fibres.size();) {
        const size_t end = fibres.find(';', start);
        text += "#Y_FIBRE=" + fibres.substr(start, end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    text += "#Y_END\n";
    std::string name = y.code ? y.code : "nocode";
    // A '/' in the name would be taken as a folder separator, so "m/7" has to be stored as "m\7".
    for (char &c : name)
        if (c == '/') c = '\\';
    qtest::writeFile(dir.file(name), text);
}

// Reads through yarnLibraryOrder, whose first yarnLibraryListed entries are the yarns that pass
// the filter. A yarn without a code counts as an empty string.
std::vector<std::string> listedCodes() {
    std::vector<std::string> out;
    for (int i = 0; i < yarnLibraryListed; ++i) {
        const YarnRecord &y = yarnLibrary[yarnLibraryOrder[i]];
        out.push_back(y.code ? y.code : "");
    }
    return out;
}

// The values tie on purpose: three yarns have count 20, three have twist 300, and the codes mix
// upper and lower case, so the sort tests also see how ties are broken.
const std::vector<Yarn> kYarns = {
    {"CAB-1", 20, 2, 300, "60 WO;40 PA"}, {"ab2", 34, 1, 500, "99 CO"},  {"A-B", 20, 3, 300, "99 WO"},
    {"m/7", 50.8f, 2, 0, "99 LI"},      {"zz", 10, 2, 300, nullptr},     {"b9", 20, 1, 120, "99 CO"},
};

TEST(YarnLibrary, ReadsAThousandTwoHundredFilesWhole) {
    qtest::TempDir dir;
    for (int i = 0; i < 1200; ++i) {
        char code[16];
        // Four padded digits make text order equal to number order, which the loop at the end
        // relies on when it expects Y0000, Y0001 and so on.
        snprintf(code, sizeof code, "Y%04d", i);
        writeYarn(dir, {code, 10.0f + float(i % 7), 1 + i % 3, 100, "99 CO"});
    }
    // Foreign files leave no gap; folders are passed over.
    qtest::writeFile(dir.file("notes.txt"), "not a yarn\n");
    qtest::writeFile(dir.file("empty"), "");
    ASSERT_EQ(system(("mkdir " + dir.file("sub")).c_str()), 0);
    EXPECT_EQ(loadYarnLibrary(dir.path().c_str()), 1200);
    // The capacity doubles from 500 whenever the table is full, so 1200 yarns need two
    // enlargements, and yarns read before each one must survive it.
    EXPECT_EQ(yarnLibraryCapacities, (std::vector<int>{500, 1000, 2000}));
    filterYarnLibrary("", "", "");
    ASSERT_EQ(yarnLibraryListed, 1200);
    for (int i = 0; i < 1200; ++i) {
        char code[16];
        snprintf(code, sizeof code, "Y%04d", i);
        ASSERT_STREQ(yarnLibrary[yarnLibraryOrder[i]].code, code);
    }
    freeYarnLibrary();
}

TEST(YarnLibrary, MissingFoldersAndFailedAllocationsLeaveItEmpty) {
    qtest::TempDir dir;
    writeYarn(dir, kYarns[0]);
    // The library is filled first, so that the failing load after it has something to clear.
    ASSERT_EQ(loadYarnLibrary(dir.path().c_str()), 1);
    EXPECT_EQ(loadYarnLibrary(dir.file("gone").c_str()), 0);
    EXPECT_EQ(yarnLibraryCount, 0);
    ASSERT_EQ(loadYarnLibrary(dir.path().c_str()), 1);
    // Every allocation now fails. The hook is global, so calloc must be put back before anything
    // else loads a library.
    yarnLibraryAlloc = [](size_t, size_t) -> void * { return nullptr; };
    EXPECT_EQ(loadYarnLibrary(dir.path().c_str()), 0);
    yarnLibraryAlloc = calloc;
    EXPECT_EQ(yarnLibraryCount, 0);
    EXPECT_EQ(yarnLibrary, nullptr);
    // Filtering must also cope with the null table left by the failed load.
    filterYarnLibrary("", "", "");
    EXPECT_EQ(yarnLibraryListed, 0);
}

TEST(YarnLibrary, FilterSortRowsAndTitle) {
    qtest::TempDir dir;
    for (const Yarn &y : kYarns) writeYarn(dir, y);
    ASSERT_EQ(loadYarnLibrary(dir.path().c_str()), int(kYarns.size()));
    // Key 0 sorts by code in byte order, which puts the capitals of "A-B" and "CAB-1" before
    // "ab2".
    yarnLibrarySort = 0;
    filterYarnLibrary("", "", "");
    EXPECT_EQ(yarnLibraryTitle("Yarn library", "listed"), "Yarn library: 6");
    EXPECT_EQ(listedCodes(), (std::vector<std::string>{"A-B", "CAB-1", "ab2", "b9", "m/7", "zz"}));

    // The code filter ignores case and matches anywhere in the code. "A-B" drops out because the
    // hyphen parts its letters.
    filterYarnLibrary("aB", "", "");
    EXPECT_EQ(listedCodes(), (std::vector<std::string>{"CAB-1", "ab2"}));
    EXPECT_EQ(yarnLibraryTitle("Yarn library", "listed"), "Yarn library; listed 2(6)");
    // The unlisted ones follow in the order.
    EXPECT_STREQ(yarnLibrary[yarnLibraryOrder[2]].code, "A-B");
    // CAB-1 and A-B both contain WO, yet neither is listed: the third filter does not look at
    // fibre codes.
    filterYarnLibrary("", "", "WO");
    EXPECT_EQ(yarnLibraryListed, 0);

    // For key 3, m/7 has twist 0 and b9 120, then the three yarns at 300 go by plies (CAB-1 and zz
    // with 2, A-B with 3), and ab2 with 500 comes last.
    struct Case {
        int key;
        std::vector<std::string> order;
    } cases[] = {
        {1, {"zz", "A-B", "CAB-1", "b9", "ab2", "m/7"}},  // count, ties by code
        {2, {"ab2", "b9", "CAB-1", "m/7", "zz", "A-B"}},  // plies
        {3, {"m/7", "b9", "CAB-1", "zz", "A-B", "ab2"}},  // twist, then plies
        {4, {"zz", "ab2", "b9", "m/7", "CAB-1", "A-B"}},  // the aligned fibre text
    };
    for (const Case &c : cases) {
        // The key takes effect only through the filter call, which sorts as well, so it is set
        // first.
        yarnLibrarySort = c.key;
        filterYarnLibrary("", "", "");
        EXPECT_EQ(listedCodes(), c.order) << c.key;
    }

    // Rows as the grid shows them.
    const int m7 = findLibraryYarn("m/7");
    ASSERT_GE(m7, 0);
    const YarnRecord &y = yarnLibrary[m7];
    EXPECT_EQ(yarnLibraryRow(y), std::string("m/7|") + yarnCountText(&y) + "|2|" + yarnTwistText(&y) + "|LI 99% |" +
                                     (y.name ? y.name : "") + "\n");
    // With true the percentage is padded to three places, so the fibre texts line up; the row
    // above shows "LI 99% " unpadded.
    EXPECT_EQ(yarnFibreText(yarnLibrary[findLibraryYarn("CAB-1")], true), "WO  60% PA  40% ");
    EXPECT_EQ(yarnLibraryFilePath(dir.path(), "m/7"), dir.path() + "/m\\7");
    EXPECT_EQ(findLibraryYarn("nothing"), -1);
    freeYarnLibrary();
}

// A library yarn's load takes what the browser's options ask: its codes and
// technical data always; its appearance with codes only off; its colours
// (step 0) with the colours on, every step with all colour steps on.
TEST(YarnLibrary, LoadOptionsChooseWhatALibraryYarnTakes) {
    qtest::TempDir dir;
    qtest::writeFile(dir.file("Y9"), "#Y_DEF=A\n#Y_CODE=Y9\n#COUNT_UNIT=1\n#Y_COUNT=40\n#Y_DIM_FACTOR=2.5\n"
                                     "#Y_COLORS=2\n#Y_COLOR=0 255 0 0\n#Y_COLOR=1 0 0 255\n#Y_END\n");
    struct Case {
        int options;
        float diameter;
        int steps, step0Red, step1Blue;
    };
    // The presets 1.5, 1 and 9 differ from everything in the file, so an unchanged value shows
    // that the option did not take that part.
    const Case cases[] = {
        {0, 1.5f, 1, 9, 9},
        {kLibraryTakeLooks, 2.5f, 2, 9, 9},
        {kLibraryTakeLooks | kLibraryTakeColours, 2.5f, 2, 255, 9},
        {kLibraryTakeLooks | kLibraryTakeColours | kLibraryAllColourSteps, 2.5f, 2, 255, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        YarnRecord yarn{};
        resetYarnRecord(&yarn);
        yarn.diameterFactor = 1.5f;
        yarn.colorSteps = 1;
        // Six steps of 250 colours each: step s of a colour lies 250 * s entries further on, so
        // colours[250] is step 1 of colour 0.
        std::vector<ColorEntry> colours(1500);
        for (ColorEntry &e : colours) e.screenR = e.screenB = 9;
        // Mode and options are globals that the reader consults, so they are set just before the
        // read and zeroed after it.
        yarnLibraryMode = 1;
        yarnLibraryLoadOptions = c.options;
        ASSERT_EQ(readYarnFile(dir.file("Y9").c_str(), &yarn, colours.data(), 250, 0), 1);
        yarnLibraryLoadOptions = 0;
        yarnLibraryMode = 0;
        EXPECT_STREQ(yarn.code, "Y9");
        EXPECT_FLOAT_EQ(yarn.count, 40.0f);
        EXPECT_FLOAT_EQ(yarn.diameterFactor, c.diameter);
        EXPECT_EQ(yarn.colorSteps, c.steps);
        EXPECT_EQ(colours[0].screenR, c.step0Red);
        EXPECT_EQ(colours[250].screenB, c.step1Blue);
        // The names and codes in the colour entries belong to the caller; entries the reader left
        // alone hold null, which free accepts.
        for (ColorEntry &e : colours) {
            free(e.name);
            free(e.code);
        }
        freeYarn(&yarn, 1);
    }
}

TEST(YarnLibraryTool, ListsTheFilteredYarnsInOrder) {
    qtest::TempDir dir;
    for (const Yarn &y : kYarns) writeYarn(dir, y);
    std::string out;
    // Sort key 2 orders by plies, so ab2 with one ply comes before CAB-1 with two.
    ASSERT_EQ(qtest::run({qtest::buildDir() + "/tests/qcolour", "yarn-library", dir.path(), "--code", "ab", "--sort",
                          "2"},
                         &out),
              0);
    std::vector<std::string> lines;
    // Only text closed by a newline becomes a line, so the expected three are the summary and two
    // rows.
    for (size_t s = 0, e; (e = out.find('\n', s)) != std::string::npos; s = e + 1) lines.push_back(out.substr(s, e - s));
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(lines[0], "yarns 6 listed 2");
    EXPECT_EQ(lines[1].substr(0, 4), "ab2|");
    EXPECT_EQ(lines[2].substr(0, 6), "CAB-1|");
    EXPECT_NE(lines[2].find("|2|"), std::string::npos);
    // A sort key outside the known ones ends the tool with exit status 2.
    EXPECT_EQ(qtest::run({qtest::buildDir() + "/tests/qcolour", "yarn-library", dir.path(), "--sort", "9"}), 2);
}

}  // namespace
