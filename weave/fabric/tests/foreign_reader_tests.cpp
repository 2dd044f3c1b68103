// The MOST weave member read in-process: what the reader itself leaves in
// the weave editor's state before the draft is checked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fabric_common/color_entry.h"
#include "fabric/fabric_sections.h"
#include "fabric/foreign_fabrics.h"
#include "fabric/library_files.h"
#include "fabric/fabric_state.h"
#include "fabric/save_files.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "shell/setupkeys.h"
#include "fabric/fabric_writer.h"
#include "fabric/yarn_file.h"
#include "qtest.h"
#include "fabric_common/text_tags.h"
#include "weave_editor/weave_state.h"


namespace {

// A text field of fixed size, filled up with zero bytes: block("7.1", 20) is 3 characters and 17
// zeros. A longer text would be cut to the size.
std::string block(const std::string &text, size_t size = 256) {
    std::string b = text;
    b.resize(size, '\0');
    return b;
}

// The fixed part before the counts: 256 + 256 + 20 + 256 = 788 bytes, then three entries of 256 +
// 8 + 256 = 520, together 2348 bytes. A test member has to begin with exactly this length, or the
// counts after it are read from the wrong place.
std::string header() {
    std::string h = block("MOST") + block("MOST DOBBY") + block("7.1", 20) + block("");
    for (int i = 0; i < 3; ++i) h += block("MOST SOFTWARE") + std::string(8, '\0') + block("");
    return h;
}

// Two 32-bit numbers, lowest byte first: i32(3, 2) is 03 00 00 00 02 00 00 00. The cast to
// unsigned keeps the shift well defined for negative values as well.
std::string i32(int a, int b) {
    std::string out;
    for (int v : {a, b})
        for (int k = 0; k < 4; ++k) out += char((unsigned(v) >> (8 * k)) & 0xff);
    return out;
}

// Reads `bytes` as a weave member.
int readMember(const std::string &bytes) {
    // The stream reads straight from the caller's string, which must outlive it; opened for
    // reading only, it never writes through the const_cast. A stream that can't be opened gives
    // -1, apart from the 0 and 1 expected of the reader.
    FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    if (!f) return -1;
    // Keeps what the reader prints out of the test log; the captured text is dropped.
    testing::internal::CaptureStdout();
    const int r = readMostWeaveMember(f);
    testing::internal::GetCapturedStdout();
    std::fclose(f);
    return r;
}

TEST(MostWeaveMember, EndsWithoutAShaftStayUnthreaded) {
    initTextTagLengths();
    initWeaveDraftState();
    // What an earlier fabric left must not reach the new ends.
    weaveState.threading[1] = 7;
    // 7 is neither a value expected below nor kUnthreaded, so a leftover would show.
    weaveState.threading[2] = 7;
    // 3 ends x 2 picks; 3 threading ends on 2 shafts: end 0 on shaft 1, end
    // 1 without a shaft byte, end 2 on shaft 0 and 1 (the last one counts).
    std::string m = header() + i32(3, 2) + i32(3, 2) + std::string("\1\0" "\0\0" "\1\1", 6);
    // The threading block: its size, then 2 shaft bytes for each of the 3 ends. Explicit lengths
    // are needed in these strings, as a literal would otherwise end at its first zero byte.
    m += i32(3, 2) + std::string("\0\1" "\0\0" "\1\1", 6) + i32(0, 0) + std::string(8, '\0');
    // The lifting plan, 2 shafts by 2 picks, with only the cells 0,0 and 1,1 set.
    m += std::string("\1\0" "\0\1", 4);
    ASSERT_EQ(readMember(m), 1);
    EXPECT_EQ(weaveState.threading[0], 1);
    EXPECT_EQ(weaveState.threading[1], kUnthreaded);
    // End 2 is marked on both shafts; the later mark, shaft 1, replaces shaft 0.
    EXPECT_EQ(weaveState.threading[2], 1);
    EXPECT_EQ(weaveState.shafts, 2);
    EXPECT_EQ(getMatrixBit(&weaveState.liftingPlan, 0, 0), 1);
    EXPECT_EQ(getMatrixBit(&weaveState.liftingPlan, 1, 1), 1);
    EXPECT_EQ(getMatrixBit(&weaveState.liftingPlan, 1, 0), 0);
}

TEST(MostWeaveMember, CountsBeyondTheMemberStopBeforeAllocating) {
    initTextTagLengths();
    initWeaveDraftState();
    // The expected result depends on where the member breaks off. A weave that can't be read gives
    // 0; once the weave is in, an impossible threading or selvedge size still gives 1. 65533 x
    // 65533 would be 4294574089 cells, with two bytes left to fill them.
    const struct {
        const char *what;
        std::string bytes;
        int result;
    } cases[] = {
        {"header only", header(), 0},
        {"weave of 65533 x 65533", header() + i32(1, 1) + i32(65533, 65533) + "\1\1", 0},
        {"too many ends", header() + i32(1, 1) + i32(65534, 1), 0},
        {"threading beyond the member", header() + i32(1, 1) + i32(1, 1) + "\1" + i32(60000, 60000) + "\1", 1},
        {"selvedge beyond the member", header() + i32(1, 1) + i32(1, 1) + "\1" + i32(1, 1) + "\1" + i32(9000, 9000), 1},
        {"wrong signature", block("MOST") + block("MOST JACQUARD") + std::string(3000, '\0'), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readMember(c.bytes), c.result);
        // The state is set up once before the loop, so a refused count such as 65534 would be seen
        // here in its own case or in a later one.
        EXPECT_LE(weaveState.ends, 2);
    }
}

// A JD&N thread line's yarn count keeps the yarn's diameter: the diameter
// factor follows the count.
TEST(JdnInfLine, YarnCountKeepsTheDiameter) {
    std::vector<ColorEntry> colours(static_cast<size_t>(kThreadColorSlots));
    // The global table points into the local vector for this test; the old pointer goes back at
    // the end, before the vector is destroyed.
    ColorEntry *const kept = ThreadColorTable;
    ThreadColorTable = colours.data();
    YarnRecord &y = yarnTable[0];
    y.count = 50.0f;
    y.diameter = 0.5f;
    // A stale value on purpose: it fits neither the old count, sqrt(1000 / 50) / 0.5 or about
    // 8.94, nor the new one, so the check passes only if the factor is worked out again.
    y.diameterFactor = 18.0f;
    y.twistContraction = 0;
    // An array and not a literal, so that the reader may write into the line.
    char line[] = "FIL_ORD|255|Cotton|Blue|10|";
    testing::internal::CaptureStdout();
    readJdnInfLine(line);
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(y.count, 10.0f);
    // sqrt(1000 / 10) / 0.5
    EXPECT_NEAR(y.diameterFactor, 20.0f, 1e-4);
    EXPECT_FLOAT_EQ(y.diameter, 0.5f);
    ThreadColorTable = kept;
}

TEST(LibraryFiles, StoredPatternsAndYarnsTakeTheFileName) {
    initTextTagLengths();
    qtest::TempDir dir;
    const std::string pattern = dir.file("blue stripe.pat");
    qtest::writeFile(pattern, "#WW_CRC=12345 8 0\n#WW_PATTERN=4A 4B\n");
    PatternLibraryEntry entry;
    EXPECT_EQ(readStoredPatternFile(pattern.c_str(), &entry), 1);
    EXPECT_EQ(entry.name, "blue stripe.pat");
    EXPECT_EQ(entry.text, "4A 4B");
    PatternLibraryEntry none;
    // This file lacks the WW_CRC line of the one above and is refused, just as a missing file is;
    // the entry keeps its empty name in both cases.
    qtest::writeFile(dir.file("half.pat"), "#WW_PATTERN=4A\n");
    EXPECT_EQ(readStoredPatternFile(dir.file("half.pat").c_str(), &none), 0);
    EXPECT_EQ(readStoredPatternFile(dir.file("gone.pat").c_str(), &none), 0);
    EXPECT_EQ(none.name, "");

    // A yarn file named with a Windows separator.
    const std::string yarnPath = dir.file("Merino\\Fine.yrn");
    qtest::writeFile(yarnPath, "#Y_DEF=A\n#Y_NAME=Wool\n#Y_COUNT=12.5\n#Y_END\n");
    YarnRecord yarn{};
    resetYarnRecord(&yarn);
    ColorEntry colour{};
    EXPECT_EQ(readYarnFile(yarnPath.c_str(), &yarn, &colour, 1, 1), 1);
    EXPECT_FLOAT_EQ(yarn.count, 12.5f);
    // Fatal, because the next line builds a std::string from the pointer, which must not be null.
    ASSERT_NE(yarn.name, nullptr);
    EXPECT_EQ(std::string(yarn.name).find("Merino/Fine"), 0u) << yarn.name;
    EXPECT_EQ(readYarnFile(dir.file("gone.yrn").c_str(), &yarn, &colour, 1, 1), 0);
}

TEST(LibraryFiles, PatternsNamedFromTheLibraryOrStoredAnew) {
    initTextTagLengths();
    qtest::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("warp").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("weft").c_str(), 0755), 0);
    // fabricProperties is global, so codes left by another test are cleared first.
    fabricProperties.warpPatternCode = fabricProperties.weftPatternCode = "";
    // The warp pattern is in the library; the weft is stored as a new entry
    // beside the weft pattern path, and the save in hand keeps its target.
    setSetupPath(SK_PATH_WARP_PATTERN, dir.file("warp/x").c_str());
    setPatternFromText(0, "2A 2B");
    // Stores the warp pattern just set, so that nameStoredPatterns finds a match in that folder;
    // the weft folder stays empty.
    ASSERT_EQ(writeFileByType(dir.file("warp/000001"), 40), 1);
    setSetupPath(SK_PATH_WEFT_PATTERN, dir.file("weft/old.pat").c_str());
    setPatternFromText(1, "4a 2b");
    saveTargetName = dir.file("export.xml");
    storedPatternNames[0].clear();
    nameStoredPatterns();
    EXPECT_EQ(fabricProperties.warpPatternCode, "000001");
    EXPECT_EQ(storedPatternNames[0], "000001");
    // The new weft entry gets its name through the path alone: old.pat gives way to 000001 in the
    // same folder and the fabric's code stays empty.
    EXPECT_EQ(fabricProperties.weftPatternCode, "");
    EXPECT_STREQ(setupPath(SK_PATH_WEFT_PATTERN), dir.file("weft/000001").c_str());
    EXPECT_EQ(saveTargetName, dir.file("export.xml"));
    const std::string stored = qtest::readText(dir.file("weft/000001"));
    EXPECT_NE(stored.find("WW_PATTERN="), std::string::npos) << stored;
}

TEST(LibraryFiles, SaveDialogOffersTheLibraryName) {
    initTextTagLengths();
    qtest::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("warp").c_str(), 0755), 0);
    fabricProperties.warpPatternCode = "";
    setSetupPath(SK_PATH_WARP_PATTERN, dir.file("warp/mine.pat").c_str());
    setPatternFromText(0, "3A 1C");
    rebuildThreadSequence(0);
    ASSERT_EQ(writeFileByType(dir.file("warp/000001"), 40), 1);
    setPatternFromText(0, "3A 1D");
    rebuildThreadSequence(0);
    ASSERT_EQ(writeFileByType(dir.file("warp/000002"), 40), 1);
    // A new pattern: the path names the next counter name, no code yet.
    setPatternFromText(0, "1A 1B 1C");
    rebuildThreadSequence(0);
    // 000001 and 000002 are taken and neither holds this pattern, so 000003 is offered.
    offerStoredPatternName(0);
    EXPECT_STREQ(setupPath(SK_PATH_WARP_PATTERN), dir.file("warp/000003").c_str());
    EXPECT_EQ(fabricProperties.warpPatternCode, "");
    // The stored one, written another way: its entry's name and code.
    setSetupPath(SK_PATH_WARP_PATTERN, dir.file("warp/other").c_str());
    // 2A 1A 1C is the thread sequence A A A C, the same as the stored 3A 1C: the match goes by the
    // threads and not by the text.
    setPatternFromText(0, "2A 1A 1C");
    rebuildThreadSequence(0);
    offerStoredPatternName(0);
    EXPECT_EQ(fabricProperties.warpPatternCode, "000001");
    EXPECT_EQ(storedPatternNames[0], "000001");
    EXPECT_STREQ(setupPath(SK_PATH_WARP_PATTERN), dir.file("warp/000001").c_str());
    struct stat st;
    // Offering a name must not create the file.
    EXPECT_NE(::stat(dir.file("warp/000003").c_str(), &st), 0);
}

}  // namespace
