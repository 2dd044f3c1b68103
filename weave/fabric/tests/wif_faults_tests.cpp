// The faults of WIF files that the reader takes all the same: every file of
// the project's WIF test data, the sound ones without a fault and the
// damaged ones each with the fault it was made with; small cases at the
// limits; the text the user is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fabric/wif_faults.h"
#include "qtest.h"
#include "shell/messages.h"

namespace {

std::string wif(const std::string &folder, const std::string &name) {
    return qtest::testdataDir() + "/wif/" + folder + "/" + name;
}

std::string places(const std::vector<WifFault> &faults) {
    std::string s;
    for (const WifFault &f : faults) s += (f.kind == WifFault::MissingSection ? "missing " : "range ") + f.where + ";";
    return s;
}

// A small sound draft: 4 shafts, 6 treadles, a 4-colour table; `change`
// replaces one line (or adds lines at the end when `from` is empty).
std::string draft(const std::string &from = "", const std::string &to = "") {
    std::string text =
        "[WIF]\nVersion=1.1\n[CONTENTS]\nCOLOR PALETTE=true\nWEAVING=true\nWARP=true\nWEFT=true\n"
        "COLOR TABLE=true\nTHREADING=true\nTIEUP=true\nTREADLING=true\nWEFT COLORS=true\n"
        "[THREADING]\n1=1\n2=2\n3=3\n4=4\n[TIEUP]\n1=1,2\n6=3,4\n[TREADLING]\n1=1\n2=6\n"
        "[WEAVING]\nShafts=4\nTreadles=6\n[WARP]\nThreads=4\nColor=1\n[WEFT]\nThreads=2\nColor=2\n"
        "[WEFT COLORS]\n1=4\n[COLOR TABLE]\n1=255,255,255\n2=255,0,0\n3=0,255,0\n4=0,0,255\n"
        "[COLOR PALETTE]\nRange=0,255\nEntries=4\n";
    if (from.empty()) return text + to;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

}  // namespace

TEST(WifFaults, SoundTestFilesHaveNoneAndDamagedOnesTheirOwn) {
    for (const char *folder : {"basic_wif", "desired_basic_wif", "converted"})
        for (const std::string &path : qtest::listFiles(qtest::testdataDir() + "/wif/" + folder, ".wif"))
            EXPECT_EQ(places(findWifFaults(path)), "") << path;
    const struct {
        const char *name, *faults;
    } damaged[] = {
        {"missing tieup.wif", "missing [TIEUP];"},
        {"missing treadling.wif", "missing [TREADLING];"},
        {"missing liftplan.wif", "missing [TIEUP];missing [TREADLING];"},  // a threading alone
        {"too many treadles in treadline.wif", "range [TREADLING] 1=1,6,7;"},
        {"weft_color too big.wif", "range [WEFT COLORS] 1=11;"},
        {"weft_color too small.wif", "range [WARP COLORS] 4=0;"},
        {"warp_color too big.wif", "range [WEFT COLORS] 6=11;"},
        {"default weft color too big.wif", "range [WEFT] Color=11;"},
        {"default warp color too small.wif", "range [WARP] Color=0;"},
        {"missing_color_table_warp.wif", "missing [COLOR TABLE];"},
    };
    for (const auto &d : damaged) EXPECT_EQ(places(findWifFaults(wif("bad_wif", d.name))), d.faults) << d.name;
    // Every damaged file of the data has at least one.
    for (const std::string &path : qtest::listFiles(qtest::testdataDir() + "/wif/bad_wif", ".wif"))
        EXPECT_FALSE(findWifFaults(path).empty()) << path;
}

TEST(WifFaults, NumbersAtAndPastTheirLimits) {
    const struct {
        std::string text, faults;
    } cases[] = {
        {draft(), ""},
        {draft("2=6\n[WEAVING]", "2=7\n[WEAVING]"), "range [TREADLING] 2=7;"},      // treadle 7 of 6
        {draft("2=6\n[WEAVING]", "2=0\n[WEAVING]"), ""},                            // no treadle: allowed
        {draft("4=4\n[TIEUP]", "4=5\n[TIEUP]"), "range [THREADING] 4=5;"},         // shaft 5 of 4
        {draft("4=4\n[TIEUP]", "4=0\n[TIEUP]"), ""},                                // unthreaded end
        {draft("6=3,4\n", "7=3,4\n"), "range [TIEUP] 7=3,4;"},                      // treadle 7 of 6
        {draft("1=1,2\n", "1=1,5\n"), "range [TIEUP] 1=1,5;"},                      // shaft 5 of 4
        {draft("[WEFT COLORS]\n1=4", "[WEFT COLORS]\n1=5"), "range [WEFT COLORS] 1=5;"},  // colour 5 of 4
        {draft("[WEFT COLORS]\n1=4", "[WEFT COLORS]\n1=1"), ""},
        {draft("Color=2\n", "Color=255,0,0\n"), ""},                                // written out: no index
        {draft("Color=2\n", "Color=5\n"), "range [WEFT] Color=5;"},
        // Entries= wins over the table's numbers.
        {draft("Entries=4", "Entries=3"), "range [WEFT COLORS] 1=4;"},
        // A tie-up announced but missing, and one neither announced nor there.
        {draft("TIEUP=true", "TIEUP=false"), "missing [TIEUP];"},
        {draft("[TIEUP]\n1=1,2\n6=3,4\n", ""), "missing [TIEUP];"},
        // A lift plan alone is a whole draft.
        {"[WIF]\n[CONTENTS]\nLIFTPLAN=true\nWEAVING=true\n[WEAVING]\nShafts=2\nTreadles=2\n[LIFTPLAN]\n1=1\n2=2\n", ""},
        {"[WIF]\n[CONTENTS]\nWEAVING=true\n[WEAVING]\nShafts=2\nTreadles=2\n", "missing [LIFTPLAN];"},
    };
    qtest::TempDir dir;
    for (const auto &c : cases) {
        // Either line end the format knows.
        for (const char *end : {"\n", "\r\n"}) {
            std::string text;
            for (char ch : c.text) text += ch == '\n' ? std::string(end) : std::string(1, ch);
            ASSERT_TRUE(qtest::writeFile(dir.file("d.wif"), text));
            EXPECT_EQ(places(findWifFaults(dir.file("d.wif"))), c.faults) << c.text;
        }
    }
    EXPECT_TRUE(findWifFaults(dir.file("none.wif")).empty());
}

TEST(WifFaults, TheUserSeesEachFaultUnderOneHeading) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wifFaultText({}), "");
    const std::vector<WifFault> two{{WifFault::OutOfRange, "[TREADLING] 1=1,6,7"},
                                    {WifFault::MissingSection, "[TIEUP]"}};
    EXPECT_EQ(wifFaultText(two), "The file has faults; it was read as far as its format allows:\n"
                                 "Number out of range: [TREADLING] 1=1,6,7\nSection missing: [TIEUP]");
    EXPECT_EQ(wifFaultText(two, 1), "The file has faults; it was read as far as its format allows:\n"
                                    "Number out of range: [TREADLING] 1=1,6,7\n...");
}
