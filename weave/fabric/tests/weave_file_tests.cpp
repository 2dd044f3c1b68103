// Weave files read through qfabric, and the weave-block reader on its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include <signal.h>
#include <sys/resource.h>

#include "fabric/current_file.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "jacquard/loom_weaves.h"
#include "qtest.h"
#include "weave_writer.h"

using namespace weavegen;

namespace {

// Builds weave, yarn, colour and dobby files byte by byte, feeds them to qfabric and compares its
// printed dump with what the generator put in. QfabricTest writes the files with put, and its run
// method passes the output through parseDump into this structure; QfabricRawTest keeps the text
// itself for kinds of output that are searched line by line. BindingTest calls the section reader
// inside the test process, with no program between. WeaveWriterTest saves what was read and reads
// it again. weaveCases serves both the reading test and the round trip, so a case added there is
// tested in both directions.
struct Dump {
    int exitCode = -1;
    // One entry for each file the command line reads, in order: {1, 0} is a weave that was
    // accepted followed by a part file that was refused.
    std::vector<int> status;
    int ends = 0, picks = 0, shafts = 0, warpLayers = 0, weftLayers = 0;
    // Kept as the printed words, so the tests turn their shaft numbers into text with numbers().
    std::vector<std::string> threading;
    Rows weave, liftplan;
    // The key keeps its equals sign, as in "BFNAME=".
    std::map<std::string, std::string> texts;
    std::string date;
    std::map<int, std::pair<std::string, Rows>> loomWeaves;  // slot -> name, rows
};

// Reads the dump line by line and chooses by the first word. The weave and lifting plan blocks
// carry no end mark, so their length is the pick count, and the "picks" line must come before
// them. Fields without a line in the output keep their starting values.
Dump parseDump(const std::string &out, int code) {
    Dump d;
    d.exitCode = code;
    std::istringstream in(out);
    std::string l;
    auto rows = [&](int n, Rows &into) {
        // Takes whole lines from the same stream as the main loop, so a row of the weave is never
        // looked at as a keyword. If the output ends early the block is just shorter, which the
        // comparison then shows.
        for (int i = 0; i < n && std::getline(in, l); ++i) into.push_back(l);
    };
    while (std::getline(in, l)) {
        std::istringstream w(l);
        std::string key;
        w >> key;
        if (key == "status") {
            int s;
            w >> s;
            d.status.push_back(s);
        } else if (key == "ends") {
            w >> d.ends;
        } else if (key == "picks") {
            w >> d.picks;
        } else if (key == "shafts") {
            w >> d.shafts;
        } else if (key == "layers") {
            w >> d.warpLayers >> d.weftLayers;
        } else if (key == "threading") {
            std::string t;
            while (w >> t) d.threading.push_back(t);
        } else if (key == "weave") {
            rows(d.picks, d.weave);
        } else if (key == "liftplan") {
            rows(d.picks, d.liftplan);
        } else if (key == "date") {
            // Skips "date " and keeps the blanks behind it: a date with three empty parts comes
            // out as two blanks.
            d.date = l.substr(5);
        } else if (key == "loomweave") {
            int n, width, height;
            w >> n >> width >> height;
            std::string name;
            std::getline(w, name);
            // The rest of the line after the three numbers is the name, with the blank before it
            // and its quotation marks, which is why the tests expect " \"a\"". The height just
            // read tells how many row lines follow.
            Rows r;
            rows(height, r);
            d.loomWeaves[n] = {name, r};
        } else if (l.find('=') != std::string::npos) {
            // Splits at the first equals sign, so "BCOMMENT=a=b " gives the key "BCOMMENT=" and
            // the value "a=b ". A key that is printed twice keeps its last value.
            d.texts[l.substr(0, l.find('=') + 1)] = l.substr(l.find('=') + 1);
        }
    }
    return d;
}

class QfabricTest : public ::testing::Test {
protected:
    qtest::TempDir dir;
    // The program started by run inherits HOME, so its own files go to the temporary folder.
    void SetUp() override { setenv("HOME", dir.path().c_str(), 1); }
    // A second call with the same name replaces the file, which lets loops reuse one name.
    std::string put(const std::string &name, const std::string &bytes) {
        const std::string path = dir.file(name);
        qtest::writeFile(path, bytes);
        return path;
    }
    Dump run(const std::vector<std::string> &args) {
        std::vector<std::string> argv{QFABRIC_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        const int code = qtest::run(argv, &out);
        return parseDump(out, code);
    }
};

// Brings shaft numbers into the form of Dump::threading, so that the two lists compare directly.
std::vector<std::string> numbers(const std::vector<int> &v) {
    std::vector<std::string> out;
    for (int x : v) out.push_back(std::to_string(x));
    return out;
}

// Writes shaft numbers counted from 0, ten to a line. The 24 ends used below make lines of 10, 10
// and 4, so the reader has to carry on over line ends.
std::string harnends(const std::vector<int> &t) {
    std::string s = line("HARNENDS=");
    for (size_t i = 0; i < t.size(); ++i) s += std::to_string(t[i]) + (i % 10 == 9 ? "\n" : " ");
    return s + "\n";
}

// Steps by three shafts and adds 0 or 1 from a random row, so the threading is neither straight
// nor regular. The remainder keeps each number below the shaft count: with 8 shafts, end 5 gives
// 15 or 16 and so shaft 7 or 0. The same seed gives the same threading.
std::vector<int> cycleThreading(int ends, int shafts, uint32_t seed) {
    std::vector<int> t;
    const Rows r = randomRows(ends, 3, seed);
    for (int e = 0; e < ends; ++e) t.push_back((e * 3 + (r[0][size_t(e)] == '1')) % shafts);
    return t;
}

// A weave file together with what reading it must give. The fields left empty are skipped in the
// comparison, which suits files that store the weave itself and no plan.
struct WeaveCase {
    const char *name;
    std::string file;
    Rows weave;
    std::vector<int> threading;  // empty: not compared
    Rows plan;                   // empty: not compared
};

std::vector<WeaveCase> weaveCases() {
    std::vector<WeaveCase> cases;
    {  // XDIM with a raw plan: straight draft
        // XDIM stands alone here, so the pick count has to follow the ends, 8 by 8, and with no
        // threading in the file end e lies on shaft e.
        const Rows plan = randomRows(8, 8, 1);
        std::vector<int> t{0, 1, 2, 3, 4, 5, 6, 7};
        cases.push_back({"xdim_bitmap",
                         line("BINDING") + line("XDIM=", "8") + line("BITMAP=") + planBytes(plan, 8) + line("END"),
                         weaveFromPlan(plan, t), t, plan});
    }
    {  // DIM ends picks,shafts with HARNENDS over several lines
        const Rows plan = randomRows(8, 12, 2);
        const auto t = cycleThreading(24, 8, 2);
        cases.push_back({"dim3_harnends_butmap",
                         line("BINDING") + line("DIM=", "24 12,8") + harnends(t) +
                             zblock("BUTMAP=", planBytes(plan, 8)) + line("END"),
                         weaveFromPlan(plan, t), t, plan});
    }
    {  // DIM ends,shafts (picks = ends) with HARNANDS
        // In "6,3" the comma brings the shafts, so 3 is not a pick count and the plan is three
        // wide and six picks long. HARNANDS has one digit for each end, counted from 1: "123321"
        // means shafts 0, 1, 2, 2, 1, 0.
        const Rows plan = randomRows(3, 6, 3);
        std::vector<int> t{0, 1, 2, 2, 1, 0};
        cases.push_back({"dim_comma_harnands",
                         line("BINDING") + line("DIM=", "6,3") + line("HARNANDS=", "123321") + line("BITMAP=") +
                             planBytes(plan, 3) + line("END"),
                         weaveFromPlan(plan, t), t, plan});
    }
    {  // DIM ends picks (shafts = ends) with HARNUNDS
        // In "5 7" the blank brings the picks, and the shafts follow the ends.
        const Rows plan = randomRows(5, 7, 4);
        std::vector<int> t{4, 3, 2, 1, 0};
        std::string bytes;
        // HARNUNDS holds one byte for each end, counted from 0, unlike the digits of HARNANDS.
        for (int v : t) bytes += char(v);
        cases.push_back({"dim_blank_harnunds",
                         line("BINDING") + line("DIM=", "5 7") + zblock("HARNUNDS=", bytes) +
                             zblock("BUTMAP=", planBytes(plan, 5)) + line("END"),
                         weaveFromPlan(plan, t), t, plan});
    }
    {  // DIM alone, raw weave block
        // One number gives a square weave, 9 by 9. The block holds the weave and not a plan, so
        // threading and plan are left out of the comparison.
        const Rows w = randomRows(9, 9, 5);
        cases.push_back({"dim_batmap", line("BINDING") + line("DIM=", "9") + line("BATMAP=") + weaveBytes(w, 9) +
                                           line("END"),
                         w, {}, {}});
    }
    {  // compressed weave block, width not a multiple of 8
        const Rows w = randomRows(13, 5, 6);
        cases.push_back({"betmap", line("BINDING") + line("XDIM=", "13") + line("YDIM=", "5") +
                                       zblock("BETMAP=", weaveBytes(w, 13)) + line("END"),
                         w, {}, {}});
    }
    {  // row-repeat table with 16-bit entries
        const Rows distinct = randomRows(11, 3, 7);
        // An entry of 0 takes the next stored row; an entry k above 0 repeats pick k of the
        // result, counted from 1. The table has three zeros for the three stored rows and 20
        // entries for the 20 picks. Entry 3 at index 6 repeats index 2, which is itself a copy of
        // index 0.
        const std::vector<uint32_t> table{0, 0, 1, 0, 2, 1, 3, 2, 1, 1, 3, 2, 1, 2, 3, 3, 1, 2, 2, 1};
        Rows full;
        int stored = 0;
        // Works the table out in the same order as it is written, so an entry can refer just to
        // rows that are there already. Index 4 holds 2 and so copies full[1].
        for (uint32_t k : table) full.push_back(k == 0 ? distinct[size_t(stored++)] : full[k - 1]);
        cases.push_back({"lines_repeat_16", line("BINDING") + line("DIM=", "11 20") +
                                                zblock("BETMAP=", weaveBytes(distinct, 11)) +
                                                zblock("LINES_REPEAT=", repeatTable(table)) + line("END"),
                         full, {}, {}});
    }
    {  // more than 65520 picks: 32-bit entries
        // Pick numbers up to 65525 would still fit in 16 bits; it is the number of picks that
        // decides the width of the entries, so the case lies a little above the limit.
        const int picks = 65525;
        const Rows distinct = randomRows(4, 2, 8);
        // The first two picks are stored rows, the picks between repeat pick 1, and the last
        // repeats pick 2. A reader that took the entries at the wrong width would miss that last
        // row.
        std::vector<uint32_t> table(size_t(picks), 1);
        table[0] = 0;
        table[1] = 0;
        table[picks - 1] = 2;
        Rows full;
        for (int p = 0; p < picks; ++p) full.push_back(p == 1 || p == picks - 1 ? distinct[1] : distinct[0]);
        cases.push_back({"lines_repeat_32", line("BINDING") + line("DIM=", "4 " + std::to_string(picks)) +
                                                zblock("BETMAP=", weaveBytes(distinct, 4)) +
                                                zblock("LINES_REPEAT=", repeatTable(table)) + line("END"),
                         full, {}, {}});
    }
    {  // 120 shafts: the plan is the weave
        const Rows w = randomRows(120, 6, 9);
        std::vector<int> straight;
        for (int e = 0; e < 120; ++e) straight.push_back(e);
        cases.push_back({"shafts_120", line("BINDING") + line("DIM=", "120 6,120") +
                                           zblock("BUTMAP=", planBytes(w, 120)) + line("END"),
                         w, {}, {}});
    }
    {  // the older form: rows from the last pick down
        const Rows w = randomRows(5, 4, 10);
        std::string f = "#W\n#comment\n#x\n5 4\n";
        // The file begins with pick 3 and ends with pick 0, while the expected rows stay in the
        // usual order from pick 0. A reader that did not turn them round would give the weave
        // upside down.
        for (int p = 3; p >= 0; --p) {
            for (int e = 0; e < 5; ++e) f += std::string(1, w[size_t(p)][size_t(e)]) + " ";
            f += "\n";
        }
        cases.push_back({"older_form", f, w, {}, {}});
    }
    {  // unknown keyword lines are passed over
        // Unknown lines stand before the size, between the size and the block, and after the
        // block, with and without a value. The last place matters because the reader must find the
        // exact end of the raw bytes to see the next keyword.
        const Rows plan = randomRows(4, 4, 11);
        std::vector<int> t{0, 1, 2, 3};
        cases.push_back({"unknown_keywords",
                         line("BINDING") + line("NOT_A_KEYWORD=", "1") + line("XDIM=", "4") +
                             line("BOPERATOR=", "x") + line("WHATEVER") + line("BITMAP=") + planBytes(plan, 4) +
                             line("MORE=", "2") + line("END"),
                         weaveFromPlan(plan, t), t, plan});
    }
    return cases;
}

TEST_F(QfabricTest, WeaveFilesGiveTheGeneratorsWeave) {
    for (const auto &c : weaveCases()) {
        SCOPED_TRACE(c.name);
        const Dump d = run({"weave", put(std::string(c.name) + ".wv", c.file)});
        ASSERT_EQ(d.exitCode, 0);
        // Compares the whole list, so a missing status line fails as well as a refused file.
        ASSERT_EQ(d.status, std::vector<int>{1});
        EXPECT_EQ(d.ends, int(c.weave[0].size()));
        EXPECT_EQ(d.picks, int(c.weave.size()));
        // Compared as a truth value, so a failure does not print both weaves, one of which has
        // 65525 rows.
        EXPECT_TRUE(d.weave == c.weave);
        if (!c.threading.empty()) {
            EXPECT_EQ(d.threading, numbers(c.threading));
        }
        if (!c.plan.empty()) {
            // The row count is asserted first because the loop below indexes the printed rows by
            // it. Each printed row is cut to the plan's own width, so columns printed beyond the
            // plan's shafts do not matter.
            ASSERT_EQ(d.liftplan.size(), c.plan.size());
            for (size_t p = 0; p < c.plan.size(); ++p)
                EXPECT_EQ(d.liftplan[p].substr(0, c.plan[p].size()), c.plan[p]) << p;
        }
    }
}

// Each file breaks one rule of the section and has to be refused as a whole: status 0, exit code
// 1, and none of its sizes left behind.
TEST_F(QfabricTest, WeaveSectionEdgeCases) {
    const Rows plan = randomRows(8, 12, 20);
    const auto t = cycleThreading(24, 8, 20);
    auto bad = t;
    // Eight shafts are numbered 0 to 7, so 8 is the first number out of range.
    bad[5] = 8;
    const Rows w = randomRows(8, 4, 21);
    // The block cases turn on the byte count: a raw block ends where its size says, and the very
    // next byte must open a keyword line, so a single newline there spoils the file. A size that
    // changes once the bits are read no longer fits them. The table of zeros asks for four stored
    // rows before a block has brought any. "abcde" has the length its line promises but is no zlib
    // stream.
    struct Case {
        const char *name;
        std::string file;
        int status;
    } cases[] = {
        {"harnends_out_of_range",
         line("BINDING") + line("DIM=", "24 12,8") + harnends(bad) + zblock("BUTMAP=", planBytes(plan, 8)) +
             line("END"),
         0},
        {"newline_after_block",
         line("BINDING") + line("DIM=", "8 4") + line("BATMAP=") + weaveBytes(w, 8) + "\n" + line("END"), 0},
        {"size_changed_after_block",
         line("BINDING") + line("DIM=", "8 4") + line("BATMAP=") + weaveBytes(w, 8) + line("YDIM=", "40") +
             line("END"),
         0},
        // Rows spread for 40 picks into the 4 rows that the bits were read
        // for would run past them.
        {"size_changed_before_lines_repeat",
         line("BINDING") + line("DIM=", "8 4") + zblock("BETMAP=", weaveBytes(w, 8)) + line("YDIM=", "40") +
             zblock("LINES_REPEAT=", repeatTable(std::vector<uint32_t>(40, 1))) + line("END"),
         0},
        {"lines_repeat_before_block",
         line("BINDING") + line("DIM=", "8 4") + zblock("LINES_REPEAT=", repeatTable({0, 0, 0, 0})) + line("END"),
         0},
        {"dim_unreadable", line("BINDING") + line("DIM=", "8 x") + line("END"), 0},
        {"dim_zero", line("BINDING") + line("XDIM=", "0") + line("END"), 0},
        {"dim_too_large", line("BINDING") + line("XDIM=", "65534") + line("END"), 0},
        {"truncated_block", line("BINDING") + line("DIM=", "8 4") + line("BATMAP=") + "\x01\x02", 0},
        {"bad_zlib", line("BINDING") + line("DIM=", "8 4") + line("BETMAP=", "5") + "abcde" + line("END"), 0},
        {"first_line_too_long", line("BINDING_IS_NOT_THIS_LONG_LINE") + line("END"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Dump d = run({"weave", put(std::string(c.name) + ".wv", c.file)});
        EXPECT_EQ(d.exitCode, 1);
        ASSERT_EQ(d.status, std::vector<int>{c.status});
        // The start weave (2 x 2) is back.
        EXPECT_EQ(d.ends, 2);
        EXPECT_EQ(d.picks, 2);
    }
}

// Unlike the cases above, this file is accepted: a bad table entry costs the repetition and not
// the weave. The rows then stay as the block delivered them.
TEST_F(QfabricTest, RepeatTableEntryBeyondPicksLeavesRowsPacked) {
    const Rows distinct = randomRows(8, 2, 30);
    std::vector<uint32_t> table(20, 1);
    table[0] = table[1] = 0;
    // The highest pick an entry can name here is 20.
    table[7] = 21;
    const Dump d = run({"weave", put("r.wv", line("BINDING") + line("DIM=", "8 20") +
                                                 zblock("BETMAP=", weaveBytes(distinct, 8)) +
                                                 zblock("LINES_REPEAT=", repeatTable(table)) + line("END"))});
    ASSERT_EQ(d.status, std::vector<int>{1});
    EXPECT_EQ(d.weave[0], distinct[0]);
    EXPECT_EQ(d.weave[1], distinct[1]);
    // With the table applied, this pick would be a copy of row 0, since its entry is 1. Blank, it
    // shows that no part of the table was used.
    EXPECT_EQ(d.weave[2], std::string(8, '0'));
}

// A date is taken when it has the form of two, two and four digits with points between; one
// character less or more leaves its three parts empty, and the file is still accepted.
TEST_F(QfabricTest, TextsAndDates) {
    struct Case {
        const char *date;
        const char *expected;
    } cases[] = {{"03.11.2024", "03 11 2024"}, {"3.11.2024", "  "}, {"03.11.20245", "  "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        // The comment text has an equals sign and a trailing blank, and both have to come through
        // unchanged.
        const Dump d = run({"weave", put("t.wv", line("BINDING") + line("BFNAME=", "twill") +
                                                     line("XDIM=", "2") + line("BCOMMENT=", "a=b ") +
                                                     line("XTHREAD=", "2") + line("YTHREAD=", "3") +
                                                     line("DENTING=", "2/1") + line("REGULATOR=", "r1") +
                                                     line("BWARP_LAYOUT=", "12") + line("BWEFT_LAYOUT=", "21") +
                                                     line("BINPDATE=", c.date) +
                                                     line("DRAFTING_CODE=", "d7") + line("END"))});
        ASSERT_EQ(d.status, std::vector<int>{1});
        EXPECT_EQ(d.texts.at("BFNAME="), "twill");
        EXPECT_EQ(d.texts.at("BCOMMENT="), "a=b ");
        EXPECT_EQ(d.texts.at("DENTING="), "2/1");
        EXPECT_EQ(d.texts.at("REGULATOR="), "r1");
        EXPECT_EQ(d.texts.at("BWARP_LAYOUT="), "12");
        EXPECT_EQ(d.texts.at("BWEFT_LAYOUT="), "21");
        EXPECT_EQ(d.texts.at("DRAFTING_CODE="), "d7");
        // XTHREAD sets the warp layers and YTHREAD the weft layers; the different values 2 and 3
        // would show an exchange.
        EXPECT_EQ(d.warpLayers, 2);
        EXPECT_EQ(d.weftLayers, 3);
        EXPECT_EQ(d.date, c.expected);
    }
}

// A full section of its own, from BINDING to END, with the size taken from the rows. The rows must
// not be empty, since the width is read from the first of them.
std::string selvedgeBlock(const std::string &name, const Rows &w) {
    return line("BINDING") + line("BFNAME=", name) + line("DIM=", std::to_string(w[0].size()) + " " +
                                                                  std::to_string(w.size())) +
           zblock("BETMAP=", weaveBytes(w, int(w[0].size()))) + line("END");
}

// The trailer after the main section carries three selvedge weaves numbered 0, 5 and 10. The
// setting says how many of them keep their own slot; the others go to slot 14.
TEST_F(QfabricTest, TrailerSelvedgeWeavesLandBySetting) {
    const Rows main = randomRows(4, 4, 40);
    // Three different sizes, so a weave that lands in the wrong slot cannot pass for another.
    const Rows s0 = randomRows(3, 2, 41), s1 = randomRows(5, 3, 42), s2 = randomRows(2, 4, 43);
    const std::string file = line("BINDING") + line("DIM=", "4 4") + zblock("BETMAP=", weaveBytes(main, 4)) +
                             line("END") + line("SELVEDGE_SHAFT_POS=", "1") + line("ELONAGATE_SELVEDGE=", "2") +
                             line("WEAVE_NO=", "0") + selvedgeBlock("a", s0) + line("WEAVE_NO=", "5") +
                             selvedgeBlock("b", s1) + line("WEAVE_NO=", "10") + selvedgeBlock("c", s2);
    const std::string path = put("s.wv", file);
    for (int setting = 0; setting <= 3; ++setting) {
        SCOPED_TRACE(setting);
        const Dump d = run({"--set", "SAVE_SELVEDGE_IN_WEAVE=1", "--set",
                            "SAVE_SELVEDGE_IN_FABRIC=" + std::to_string(setting), "weave", path});
        ASSERT_EQ(d.status, std::vector<int>{1});
        EXPECT_TRUE(d.weave == main);
        // Setting 0 sends all three to slot 14, setting 1 leaves "a" in slot 0, setting 2 also
        // leaves "b" in 5, and setting 3 leaves each in its own slot.
        const int slots[3] = {setting >= 1 ? 0 : 14, setting >= 2 ? 5 : 14, setting >= 3 ? 10 : 14};
        const Rows *weaves[3] = {&s0, &s1, &s2};
        const char *names[3] = {" \"a\"", " \"b\"", " \"c\""};
        for (int k = 0; k < 3; ++k) {
            // Slot 14 holds one weave, so the last one sent there remains. With setting 1 both "b"
            // and "c" go to it and just "c" can be checked. The test on k keeps slots[k + 1]
            // inside the array.
            if (slots[k] == 14 && k < 2 && slots[k + 1] == 14) continue;  // overwritten later
            // Asserted before the lookups, because at() would throw for a slot that was not
            // printed.
            ASSERT_TRUE(d.loomWeaves.count(slots[k])) << k;
            EXPECT_EQ(d.loomWeaves.at(slots[k]).first, names[k]);
            EXPECT_TRUE(d.loomWeaves.at(slots[k]).second == *weaves[k]);
        }
    }
    // Without the setting the trailer is not read; the setting as a setup
    // line ("#" first) reads it.
    const Dump off = run({"weave", path});
    ASSERT_EQ(off.status, std::vector<int>{1});
    EXPECT_TRUE(off.loomWeaves.empty());
    const Dump hashed = run({"--set", "#SAVE_SELVEDGE_IN_WEAVE=1", "--set", "#SAVE_SELVEDGE_IN_FABRIC=3", "weave", path});
    ASSERT_EQ(hashed.status, std::vector<int>{1});
    EXPECT_EQ(hashed.loomWeaves.size(), 3u);
    // A value the setup line would not take whole is refused, not read as 1.
    EXPECT_EQ(run({"--set", "SAVE_SELVEDGE_IN_WEAVE=1x", "weave", path}).exitCode, 2);
    // A first selvedge line numbered 5 fails the file.
    const Dump wrong = run({"--set", "SAVE_SELVEDGE_IN_WEAVE=1", "weave",
                            put("w5.wv", line("BINDING") + line("DIM=", "4 4") +
                                             zblock("BETMAP=", weaveBytes(main, 4)) + line("END") +
                                             line("WEAVE_NO=", "5") + selvedgeBlock("b", s1))});
    EXPECT_EQ(wrong.status, std::vector<int>{0});
}

TEST_F(QfabricTest, PartFilesAfterAWeave) {
    // The weave has four shafts and six ends; the part files that follow are read on top of it in
    // the same program run.
    const Rows plan = randomRows(4, 6, 50);
    std::vector<int> t{3, 2, 1, 0, 0, 1};
    const std::string weave = put("a.wv", line("BINDING") + line("DIM=", "6 6,4") +
                                              line("HARNANDS=", "432112") + line("BITMAP=") +
                                              planBytes(plan, 4) + line("END"));
    // Lifting plan: picks, shafts, plan and weave change; ends and threading stay.
    const Rows plan2 = randomRows(3, 5, 51);
    const Dump l = run({"weave", weave, "lifting",
                        put("b.lp", line("BINDING") + line("YDIM=", "5") + line("SHAFTSNO=", "3") +
                                        zblock("BUTMAP=", planBytes(plan2, 3)) + line("END"))});
    ASSERT_EQ(l.status, (std::vector<int>{1, 1}));
    // End 0 stays on shaft 3 although the new plan has shafts 0 to 2. The expected weave is worked
    // out with that same threading, so the case also covers ends on a shaft the plan lacks.
    EXPECT_EQ(l.ends, 6);
    EXPECT_EQ(l.picks, 5);
    EXPECT_TRUE(l.weave == weaveFromPlan(plan2, t));
    // A stored weave cannot be laid onto a threading.
    const Dump lb = run({"weave", weave, "lifting",
                         put("c.lp", line("BINDING") + line("XDIM=", "2") + line("BATMAP=") + "\x80\x40" +
                                         line("END"))});
    EXPECT_EQ(lb.status, (std::vector<int>{1, 0}));
    // One refused file among those given is enough for exit code 1.
    EXPECT_EQ(lb.exitCode, 1);
    // Threading files in their three forms.
    std::vector<int> t2{0, 0, 1, 1, 2, 2, 3, 3};
    std::string bytes;
    // The new threading has eight ends where the weave had six, so the number of ends must follow
    // the threading file while the plan stays. The three forms count differently: HARNENDS and
    // HARNUNDS from 0, HARNANDS from 1.
    for (int v : t2) bytes += char(v);
    const std::string forms[] = {line("HARNENDS=") + "0 0 1 1 2 2 3 3\n", line("HARNANDS=", "11223344"),
                                 zblock("HARNUNDS=", bytes)};
    for (const auto &form : forms) {
        const Dump th = run({"weave", weave, "threading", put("t.th", form)});
        ASSERT_EQ(th.status, (std::vector<int>{1, 1}));
        EXPECT_EQ(th.threading, numbers(t2));
        EXPECT_TRUE(th.weave == weaveFromPlan(plan, t2));
    }
    // Refused threading files leave the weave as it was.
    const std::string refused[] = {line("HARNENDS=") + "0 1 x 2\n", line("HARNENDS=") + "0 9\n",
                                   line("HARNENDS=") + "1\n", line("SOMETHING=") + "0 1\n"};
    // The four refusals are a word among the numbers, shaft 9 where there are four, a single
    // entry, and an unknown keyword.
    for (const auto &form : refused) {
        const Dump th = run({"weave", weave, "threading", put("r.th", form)});
        EXPECT_EQ(th.status, (std::vector<int>{1, 0}));
        // The old threading is still whole, so a refused file must not have written the numbers
        // that came before its bad one.
        EXPECT_EQ(th.threading, numbers(t));
    }
    const Dump den = run({"weave", weave, "denting", put("d.dt", line("DENTING=", "3/2") + line("END"))});
    EXPECT_EQ(den.status, (std::vector<int>{1, 1}));
    EXPECT_EQ(den.texts.at("DENTING="), "3/2");
}

// A lifting-plan size that is no number is passed over: it changes neither
// the picks nor the shafts, and the plan block that follows is read at the
// sizes given before it.
TEST_F(QfabricTest, LiftingPlanSizeThatIsNoNumberChangesNothing) {
    const Rows plan = randomRows(4, 6, 50);
    std::vector<int> t{3, 2, 1, 0, 0, 1};
    const std::string weave = put("a.wv", line("BINDING") + line("DIM=", "6 6,4") +
                                              line("HARNANDS=", "432112") + line("BITMAP=") +
                                              planBytes(plan, 4) + line("END"));
    // Two shafts (the file's starting value) on four picks: 2 x 4 / 8 + 1 bytes.
    const Rows plan2 = {"10", "01", "11", "00"};
    // XDIM in a lifting plan sets the shafts and not the ends, as the checks below show: the ends
    // stay 6. A word and an empty value are both passed over.
    for (const char *bad : {"abc", ""}) {
        SCOPED_TRACE(bad);
        const Dump l = run({"weave", weave, "lifting",
                            put("n.lp", line("BINDING") + line("YDIM=", "4") + line("XDIM=", bad) +
                                            line("BITMAP=") + planBytes(plan2, 2) + line("END"))});
        ASSERT_EQ(l.status, (std::vector<int>{1, 1}));
        EXPECT_EQ(l.ends, 6);
        EXPECT_EQ(l.picks, 4);
        // Two shafts come from the file's starting value and not from the weave read before, which
        // had four. The block length depends on it: a wrong shaft count would make the reader take
        // the wrong number of bytes and miss END.
        EXPECT_EQ(l.shafts, 2);
        EXPECT_TRUE(l.weave == weaveFromPlan(plan2, t));
    }
    // A number out of range still refuses the file.
    const Dump r = run({"weave", weave, "lifting",
                        put("r.lp", line("BINDING") + line("YDIM=", "4") + line("XDIM=", "0") + line("BITMAP=") +
                                        planBytes(plan2, 2) + line("END"))});
    // 0 is a number, so it is judged by its range and not passed over like the text above.
    EXPECT_EQ(r.status, (std::vector<int>{1, 0}));
}

// Exit code 2 stands for a command that cannot be carried out as given, such as a missing file or
// a bad setting; 1 is kept for a file that was read and refused.
TEST_F(QfabricTest, UsageAndMissingFiles) {
    EXPECT_EQ(run({}).exitCode, 2);
    EXPECT_EQ(run({"nokind", dir.file("x")}).exitCode, 2);
    EXPECT_EQ(run({"weave", dir.file("missing.wv")}).exitCode, 2);
    EXPECT_EQ(run({"--set", "NO_SUCH_KEY=1", "weave", put("x.wv", "#W\n")}).exitCode, 2);
    // A setting's value must be a whole number from its first character to its last. The list has
    // a word, an empty value, a key without an equals sign and a number with a fraction.
    for (const char *bad : {"SAVE_SELVEDGE_IN_WEAVE=yes", "SAVE_SELVEDGE_IN_WEAVE=", "SAVE_SELVEDGE_IN_WEAVE",
                            "JAC_WEAVE_X=abc", "JAC_DIV_Y=2.5"})
        EXPECT_EQ(run({"--set", bad, "weave", put("x.wv", "#W\n")}).exitCode, 2) << bad;
}

// ---- Yarn blocks, colour tables and dobby programs through qfabric --------

std::vector<std::string> linesStarting(const std::string &out, const std::string &prefix) {
    std::vector<std::string> found;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l))
        if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
}

// For output that parseDump does not know. The last run's text and exit code stay in the members,
// so each runRaw replaces the results of the one before.
class QfabricRawTest : public QfabricTest {
protected:
    int code = -1;
    std::string out;
    void runRaw(const std::vector<std::string> &args) {
        std::vector<std::string> argv{QFABRIC_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // Emptied first, so no line of an earlier run can be found in a later one.
        out.clear();
        code = qtest::run(argv, &out);
    }
};

// Gives each keyword a value unlike its reset value where it can, and mixes in values that have to
// be dropped, so the expected list shows both what is stored and what is passed over.
TEST_F(QfabricRawTest, YarnBlockWithEveryKeyword) {
    // A custom image of 2 entries with base colours 0..4 (b = 5): index
    // i + j x 5 becomes i + j x 6.
    std::string image(32, '\0');
    image[1] = 7;   // i 2, j 1 -> 8
    image[17] = 24; // i 4, j 4 -> 28
    std::string expectedImage(32, '\0');
    expectedImage[1] = 8;
    expectedImage[17] = 28;
    // The dump shows the image as a checksum, so the test forms the same one: each byte is added
    // to 31 times the sum so far, in 32 bits that wrap round. The bytes are taken as unsigned,
    // since a negative char would change the sum.
    uint32_t sum = 0;
    for (unsigned char c : expectedImage) sum = sum * 31 + c;
    char sumText[16];
    std::snprintf(sumText, sizeof sumText, "%08x", sum);
    // The length of the packed bytes goes into the Y_CUSTOM_IMAGE line, which is how the reader
    // knows where the block ends and Y_END begins.
    const std::string packed = zlibPack(image);
    const std::string file =
        line("Y_DEF=", "ACb") + line("Y_CODE=", "Y1") + line("Y_NAME=", "Wool") + line("Y_CCODE=", "C9") +
        line("Y_CNAME=", "Navy") + line("COUNT_UNIT=", "3") + line("Y_COUNT=", "24.5") +
        line("Y_DIM_FACTOR=", "0.5") + line("Y_VARIATION=", "12") + line("Y_TWIST_M=", "650") +
        line("Y_TWIST_CONTRACTION=", "31") + line("Y_PLY=", "2") + line("Y_PRICE=", "7.25") +
        line("Y_TWIST_S=", "X") + line("Y_COLORS=", "2") + line("Y_LENGTH=", "3") + line("Y_MODEL=", "4") +
        line("Y_COLOR=", "0 255 0 0") + line("Y_COL_QUANT=", "1 4") + line("Y_COLOR=", "1 0 0 255") +
        line("Y_COLOR=", "7 1 2 3") + line("Y_COL_QUANT=", "9 9") + line("Y_MOULINE_COLORS=", "2") +
        line("Y_MELANGE_COLORS=", "3") + line("Y_CORRELATION=", "4") + line("Y_RANDOMIZE=", "5") +
        line("Y_TRANSPARENCY=", "6") + line("Y_STRETCH=", "90") + line("Y_HAIR_LENGTH=", "8") +
        line("Y_HAIR_PROBABILITY=", "0") + line("Y_LUSTER=", "20") + line("Y_METALLIC_ZOOM=", "150") +
        line("Y_METALLIC=", "2 9") + line("Y_METALLIC=", "6 9") + line("Y_FIBRE=", "60 WO") +
        line("Y_FIBRE=", "40 PA") + line("Y_UNKNOWN=", "1") + line("Y_BASE_MAX_COLORS=", "5") +
        line("Y_CUSTOM_IMAGE=", "15 2 " + std::to_string(packed.size())) + packed + line("Y_END");
    runRaw({"yarn", put("y.yarn", file)});
    ASSERT_EQ(code, 0) << out;
    // The order is that of the dump and must match too. Y_COL_QUANT and Y_METALLIC print six
    // places, numbered from 0: "1 4" sets place 1 to 4, while places 9 and 6 do not exist and
    // their lines are dropped. Y_DIM_FACTOR 0.5 comes out as 1. The contraction of 31 and the
    // twist letter X are not taken over, so they have no line.
    const std::vector<std::string> expected{
        "yarn 0 Y_CODE=Y1", "yarn 0 Y_NAME=Wool", "yarn 0 Y_CCODE=C9", "yarn 0 Y_CNAME=Navy",
        "yarn 0 COUNT_UNIT=3", "yarn 0 Y_COUNT=24.5", "yarn 0 Y_DIM_FACTOR=1", "yarn 0 Y_VARIATION=12",
        "yarn 0 Y_TWIST_M=650", "yarn 0 Y_PLY=2", "yarn 0 Y_PRICE=7.25", "yarn 0 Y_COLORS=2",
        "yarn 0 Y_LENGTH=3", "yarn 0 Y_MODEL=4", "yarn 0 Y_COL_QUANT=1 4 1 1 1 1", "yarn 0 Y_MOULINE_COLORS=2",
        "yarn 0 Y_MELANGE_COLORS=3", "yarn 0 Y_CORRELATION=4", "yarn 0 Y_RANDOMIZE=5",
        "yarn 0 Y_TRANSPARENCY=6", "yarn 0 Y_STRETCH=90", "yarn 0 Y_HAIR_LENGTH=8", "yarn 0 Y_LUSTER=20",
        "yarn 0 Y_METALLIC_ZOOM=150", "yarn 0 Y_METALLIC=0 0 9 0 0 0", "yarn 0 Y_FIBRE=2 60 WO 40 PA",
        std::string("yarn 0 Y_CUSTOM_IMAGE=15 2 ") + sumText};
    const auto yarn0 = linesStarting(out, "yarn 0 ");
    EXPECT_EQ(yarn0, expected);
    // A yarn file is one yarn: the further letters ("C", warp colour 2, and
    // "b", weft colour 26) name no copies (those belong to a fabric's table).
    EXPECT_TRUE(linesStarting(out, "yarn 2 ").empty()) << out;
    EXPECT_TRUE(linesStarting(out, "yarn 26 ").empty()) << out;
    // Colours: step 0 and step 1 of colour 0, and none for colour 2.
    EXPECT_EQ(linesStarting(out, "colour 0 "), std::vector<std::string>{"colour 0 255 0 0 255 0 0 0 0 0 \"\" \"\""});
    // Step 1 of colour 0 is listed under number 250, which keeps it apart from the colours
    // numbered directly after 0.
    EXPECT_EQ(linesStarting(out, "colour 250 "),
              std::vector<std::string>{"colour 250 0 0 255 0 0 255 0 0 0 \"\" \"\""});
    EXPECT_TRUE(linesStarting(out, "colour 2 ").empty());
}

// Separates three outcomes for a poor value: it is corrected, it is ignored, or the whole file is
// refused.
TEST_F(QfabricRawTest, YarnRefusalsAndDefaults) {
    // Reset values print nothing.
    runRaw({"yarn", put("r.yarn", line("Y_DEF=", "A") + line("Y_END"))});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(linesStarting(out, "yarn ").empty()) << out;
    runRaw({"yarn", put("c.yarn", line("Y_DEF=", "A") + line("Y_COUNT=", "0") + line("Y_TWIST_S=", "Z") +
                                      line("Y_END"))});
    // A count of 0 is raised to 0.001. The extra digits are those of the nearest single-precision
    // number, printed with nine significant digits.
    EXPECT_EQ(linesStarting(out, "yarn 0 "),
              (std::vector<std::string>{"yarn 0 Y_COUNT=0.00100000005", "yarn 0 Y_TWIST_S=Z"}));
    // A twist contraction outside 0..30 percent reads as none; the limits stay.
    const std::pair<const char *, const char *> contractions[] = {
        {"-5", nullptr}, {"-0.5", nullptr}, {"31", nullptr}, {"30", "yarn 0 Y_TWIST_CONTRACTION=30"},
        {"0.5", "yarn 0 Y_TWIST_CONTRACTION=0.5"}};
    // A null pointer in the table means that no yarn line may be printed at all; the file itself
    // is accepted in each case.
    for (const auto &[value, shown] : contractions) {
        runRaw({"yarn", put("t.yarn", line("Y_DEF=", "A") + line("Y_TWIST_CONTRACTION=", value) + line("Y_END"))});
        EXPECT_EQ(code, 0) << value;
        EXPECT_EQ(linesStarting(out, "yarn 0 "),
                  shown ? std::vector<std::string>{shown} : std::vector<std::string>{})
            << value;
    }
    // A sixth fibre line is read and ignored.
    std::string six = line("Y_DEF=", "A");
    // Shares and names both count up, 10 F0 to 15 F5, so the expected line shows that the first
    // five are kept and the sixth is the one dropped.
    for (int i = 0; i < 6; ++i) six += line("Y_FIBRE=", std::to_string(10 + i) + " F" + std::to_string(i));
    runRaw({"yarn", put("f.yarn", six + line("Y_END"))});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(linesStarting(out, "yarn 0 Y_FIBRE="),
              std::vector<std::string>{"yarn 0 Y_FIBRE=5 10 F0 11 F1 12 F2 13 F3 14 F4"});
    const std::string image = zlibPack(std::string(16, '\0'));
    // Here the value refuses the file. The image cases are a negative entry count and five bytes
    // that are no zlib stream; the last case is a line without its leading "#".
    const std::string refused[] = {
        line("Y_DEF=", "A") + line("Y_FIBRE=", "100 WO") + line("Y_END"),
        line("Y_DEF=", "A") + line("COUNT_UNIT=", "12") + line("Y_END"),
        line("Y_DEF=", "A") + line("Y_VARIATION=", "51") + line("Y_END"),
        line("Y_DEF=", "A") + line("Y_PLY=", "x") + line("Y_END"),
        line("Y_DEF=", "") + line("Y_END"),
        line("Y_DEF=", "A") + line("Y_CUSTOM_IMAGE=", "1 -1 4") + "abcd" + line("Y_END"),
        line("Y_DEF=", "A") + line("Y_CUSTOM_IMAGE=", "15 1 5") + "abcde" + line("Y_END"),
        line("Y_DEF=", "A") + "no hash\n" + line("Y_END"),
    };
    for (const auto &f : refused) {
        runRaw({"yarn", put("bad.yarn", f)});
        EXPECT_EQ(code, 1) << f;
        EXPECT_NE(out.find("status 0"), std::string::npos);
    }
}

// Model 4 images index pairs of a base colour i and a second number j as i + j x b, where b is the
// file's base colour count. Reading rewrites them to a fixed b of 6. Indices with j of 5 or more
// stay, as do images of another model.
TEST_F(QfabricRawTest, ModelFourImageRemappedForEveryBaseColourCount) {
    // One entry of 16 bytes: the indices 1, 4, 5, 6, 7, 13, 34, 35 and 200.
    std::string image(16, '\0');
    // The values lie on both sides of the limits. With b = 7, 34 is (6, 4) and the last to be
    // changed, while 35 is (0, 5) and stays. With b = 5, 13 is (3, 2) and becomes 15, and 34 is
    // (4, 6) and stays.
    const unsigned char indices[] = {1, 4, 5, 6, 7, 13, 34, 35, 200};
    for (size_t k = 0; k < sizeof indices; ++k) image[k] = char(indices[k]);
    const std::string packed = zlibPack(image);
    // One row for each model and base colour count, with the nine indices expected after reading.
    // For 6 the old and new forms are the same, and -3 and 300 change nothing.
    struct Case {
        const char *model, *base;
        std::vector<unsigned char> expected;
    } cases[] = {
        // i + j x 1 -> i + j x 6 for j below 5: 1 -> 6, 4 -> 24; 5 and above stay.
        {"4", "1", {6, 24, 5, 6, 7, 13, 34, 35, 200}},
        // i + j x 7 -> i + j x 6: 7 (0, 1) -> 6, 13 (6, 1) -> 12, 34 (6, 4) -> 30.
        {"4", "7", {1, 4, 5, 6, 6, 12, 30, 35, 200}},
        // Base colours 5 to 6, the default.
        {"4", "5", {1, 4, 6, 7, 8, 15, 34, 35, 200}},
        // No base colour maps nothing.
        {"4", "0", {1, 4, 5, 6, 7, 13, 34, 35, 200}},
        {"4", "-3", {1, 4, 5, 6, 7, 13, 34, 35, 200}},
        {"4", "300", {1, 4, 5, 6, 7, 13, 34, 35, 200}},
        {"4", "6", {1, 4, 5, 6, 7, 13, 34, 35, 200}},
        {"5", "7", {1, 4, 5, 6, 7, 13, 34, 35, 200}},
    };
    for (const auto &c : cases) {
        // The bytes behind the nine indices are zero on both sides: index 0 is i 0, j 0 and maps
        // to itself for any count.
        std::string want(16, '\0');
        for (size_t k = 0; k < c.expected.size(); ++k) want[k] = char(c.expected[k]);
        uint32_t sum = 0;
        for (unsigned char ch : want) sum = sum * 31 + ch;
        char sumText[16];
        std::snprintf(sumText, sizeof sumText, "%08x", sum);
        std::string file = line("Y_DEF=", "A") + line("Y_MODEL=", c.model);
        // For 5 the keyword is left out, so that case tests the default. In the other cases it is
        // written before the image, so the count is known when the image is read.
        if (std::string(c.base) != "5") file += line("Y_BASE_MAX_COLORS=", c.base);
        file += line("Y_CUSTOM_IMAGE=", "15 1 " + std::to_string(packed.size())) + packed + line("Y_END");
        runRaw({"yarn", put("m.yarn", file)});
        EXPECT_EQ(code, 0) << c.model << " " << c.base << "\n" << out;
        EXPECT_EQ(linesStarting(out, "yarn 0 Y_CUSTOM_IMAGE="),
                  std::vector<std::string>{std::string("yarn 0 Y_CUSTOM_IMAGE=15 1 ") + sumText})
            << c.model << " " << c.base;
    }
}

TEST_F(QfabricRawTest, ColourTableAndDobbyKinds) {
    // An entry is either three numbers or one packed number: 16711680 is 255 x 65536, so red 255
    // and no green or blue. Byte 1 separates code and name. The name's byte e9 is an accented e in
    // Latin-1 and is printed as the two UTF-8 bytes c3 a9. The literal is split there because the
    // "d" would otherwise be read as part of the hex escape.
    runRaw({"colours", put("t.col", "2\n1 2 3\n16711680\x01R01\x01R\xe9" "d\n")});
    ASSERT_EQ(code, 0);
    EXPECT_EQ(linesStarting(out, "colour "),
              (std::vector<std::string>{"colour 0 1 2 3 1 2 3 0 0 0 \"\" \"\"",
                                        "colour 1 255 0 0 255 0 0 0 0 0 \"R01\" \"R\xc3\xa9" "d\""}));
    // The table promises 26 entries and brings none, so it is refused.
    runRaw({"colours", put("u.col", "26\n")});
    EXPECT_EQ(code, 1);
    // A dobby program: rows lift shafts 1 and 2, program of 2 plain lines.
    std::string d(184 + 2 * 22, '\0');
    std::memcpy(d.data(), "progd", 5);
    d[107] = 4;
    d[115] = 2;
    d[119] = 2;
    // The two rows lie four bytes apart. The lowest bit is the first shaft and is printed at the
    // left, so 01 gives "10" and 02 gives "01".
    d[184] = 0x01;
    d[188] = 0x02;
    runRaw({"dobby", put("progd.d", d)});
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("picks 2\n"), std::string::npos);
    EXPECT_NE(out.find("liftplan\n10\n01\n"), std::string::npos) << out;
}

// ---- The weave-block reader on its own ------------------------------------

class BindingTest : public ::testing::Test {
protected:
    qtest::TempDir dir;
    WeaveEntry entry;
    // The tag lengths have to be set up in this process before the reader is called; in the other
    // tests the program does its own start-up.
    void SetUp() override { initTextTagLengths(); }
    int read(const std::string &text) {
        const std::string path = dir.file("b.wv");
        qtest::writeFile(path, text);
        FILE *f = std::fopen(path.c_str(), "rb");
        const int r = readBindingSection(&entry, f, 1, 1);
        std::fclose(f);
        return r;
    }
};

// Checks how missing or unfit sizes are filled in. A shaft count of 0 falls back to the number of
// ends, and thread widths of 0 and 20 are read as 1 while 4 and 2 are kept.
TEST_F(BindingTest, SizesThreadWidthsAndShafts) {
    const Rows p8 = randomRows(8, 8, 60);
    struct Case {
        const char *name;
        std::string head;
        int status, ends, picks, shafts, tx, ty;
    } cases[] = {
        {"dim8", line("DIM=", "8"), 1, 8, 8, 8, 1, 1},
        {"dim8_4_2", line("DIM=", "8 4,2"), 1, 8, 4, 2, 1, 1},
        {"shaftsno0", line("XDIM=", "5") + line("SHAFTSNO=", "0"), 1, 5, 5, 5, 1, 1},
        {"xthread0", line("XDIM=", "3") + line("XTHREAD=", "0"), 1, 3, 3, 3, 1, 1},
        {"xthread20", line("XDIM=", "3") + line("XTHREAD=", "20"), 1, 3, 3, 3, 1, 1},
        {"xthread4_ythread2", line("XDIM=", "3") + line("XTHREAD=", "4") + line("YTHREAD=", "2"), 1, 3, 3, 3, 4, 2},
        {"dim_zero", line("DIM=", "0"), 0, 0, 0, 0, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(read(line("BINDING") + c.head + line("END")), c.status);
        // After a refused section the sizes are not compared.
        if (!c.status) continue;
        EXPECT_EQ(entry.matrix.width, c.ends);
        EXPECT_EQ(entry.matrix.height, c.picks);
        EXPECT_EQ(entry.shafts, c.shafts);
        EXPECT_EQ(entry.threadsX, c.tx);
        EXPECT_EQ(entry.threadsY, c.ty);
    }
}

TEST_F(BindingTest, BlocksNamesAndRefusals) {
    const Rows plan = randomRows(120, 5, 61);
    ASSERT_EQ(read(line("BINDING") + line("BFNAME=", "wide") + line("REGULATOR=", "r") + line("XDIM=", "120") +
                   line("YDIM=", "5") + line("BINPDATE=", "01.02.2003") + zblock("BUTMAP=", planBytes(plan, 120)) +
                   line("END")),
              1);
    // The texts are strings owned through the entry, and the date is kept as three separate parts,
    // still with their leading zeros.
    EXPECT_STREQ(entry.name, "wide");
    EXPECT_STREQ(entry.regulator, "r");
    EXPECT_STREQ(entry.day, "01");
    EXPECT_STREQ(entry.month, "02");
    EXPECT_STREQ(entry.year, "2003");
    // There is no threading in the file, so end e follows shaft e and the weave must equal the
    // plan bit for bit. getMatrixBit takes the end first and the pick second, the reverse of the
    // rows' indexing.
    for (int p = 0; p < 5; ++p)
        for (int e = 0; e < 120; ++e) ASSERT_EQ(getMatrixBit(&entry.matrix, e, p), plan[size_t(p)][size_t(e)] == '1');
    // A shaft number equal to the shaft count fails.
    EXPECT_EQ(read(line("BINDING") + line("DIM=", "4 4,2") + line("HARNENDS=") + "0 1 2 0\n" + line("BITMAP=") +
                   std::string(2, '\0') + line("END")),
              0);
    EXPECT_EQ(read(line("NOT_BINDING")), 0);
    // The first read set this name to "wide", so a null pointer here shows that a refused read
    // leaves no old text behind.
    EXPECT_EQ(entry.name, nullptr);
    // A line without "#" before END fails.
    EXPECT_EQ(read(line("BINDING") + line("XDIM=", "2") + "junk\n" + line("END")), 0);
}

TEST_F(BindingTest, SelvedgeSlotTakesThreadingAndRefusesWideWeaves) {
    const Rows plan = randomRows(2, 2, 62);
    FILE *f = nullptr;
    const std::string path = dir.file("s.wv");
    qtest::writeFile(path, line("BINDING") + line("DIM=", "4 2,2") + line("HARNANDS=", "1221") + line("BITMAP=") +
                               planBytes(plan, 2) + line("END"));
    f = std::fopen(path.c_str(), "rb");
    // Reads into a global loom slot, with 0 for the last two arguments where BindingTest::read
    // passes 1.
    ASSERT_EQ(readBindingSection(&loomWeaves[0], f, 0, 0), 1);
    std::fclose(f);
    // The threading of four ends is repeated along the slot's table: "1221" gives 0, 1, 1, 0 and
    // then starts again. Twelve entries cover three rounds.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(selvedgeThreading[0][i], (std::vector<int>{0, 1, 1, 0})[size_t(i % 4)]);
    qtest::writeFile(path, line("BINDING") + line("DIM=", "3000 1") + line("END"));
    f = std::fopen(path.c_str(), "rb");
    // 3000 ends are too many for a selvedge slot. The size is refused before bits are set up, so
    // the slot's pointer is still null.
    EXPECT_EQ(readBindingSection(&loomWeaves[5], f, 0, 0), 0);
    std::fclose(f);
    EXPECT_EQ(loomWeaves[5].matrix.bits, nullptr);
    // The slots are global and outlive the fixture, so the weave read into slot 0 is released
    // here.
    freeWeaveEntry(&loomWeaves[0]);
}

}  // namespace

namespace {

// Adds saving to the fixture. The tests compare whole dumps as text, so a difference in any
// printed field counts, including those that Dump does not hold.
class WeaveWriterTest : public QfabricTest {
protected:
    std::string raw(const std::vector<std::string> &args, int *code = nullptr) {
        std::vector<std::string> argv{QFABRIC_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        const int c = qtest::run(argv, &out);
        if (code) *code = c;
        return out;
    }
    // Reads `file`, saves it as type 1 and reads the saved file: both dumps
    // agree, and saving the saved file again gives the same bytes.
    void roundTrip(const std::string &file, const std::vector<std::string> &settings = {}) {
        std::vector<std::string> set;
        // Each setting becomes two arguments, the option and its value.
        for (const auto &s : settings) set.insert(set.end(), {"--set", s});
        const std::string g = dir.file("g.wv"), h = dir.file("h.wv");
        int code = -1;
        // Puts the settings in front of the file kind, where qfabric's command line takes its
        // options. The list is taken by value, so the caller's arguments are not changed.
        auto with = [&](std::vector<std::string> a) {
            a.insert(a.begin(), set.begin(), set.end());
            return a;
        };
        const std::string first = raw(with({"weave", file, "--save", "1", g}), &code);
        ASSERT_EQ(code, 0) << first;
        // Reads the saved file with the same settings as the first, since they decide whether a
        // trailer is read. Equal dumps show that saving lost nothing that is printed; equal bytes
        // show that a second save adds no further change.
        const std::string second = raw(with({"weave", g, "--save", "1", h}), &code);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(first, second);
        EXPECT_EQ(qtest::readFile(g), qtest::readFile(h));
    }
};

}  // namespace

// Files that spell the same weave in different ways, down to the older form, go through the writer
// here. The saved bytes may differ from the source; what has to agree is the content.
TEST_F(WeaveWriterTest, SavedWeaveReadsBackTheSame) {
    for (const auto &c : weaveCases()) {
        SCOPED_TRACE(c.name);
        roundTrip(put(std::string(c.name) + ".wv", c.file));
    }
    // Texts, layers and the date.
    roundTrip(put("t.wv", line("BINDING") + line("BFNAME=", "twill") + line("XDIM=", "2") +
                              line("BCOMMENT=", "a=b ") + line("XTHREAD=", "2") + line("YTHREAD=", "3") +
                              line("DENTING=", "2/1") + line("REGULATOR=", "r1") + line("BWARP_LAYOUT=", "12") +
                              line("BWEFT_LAYOUT=", "21") + line("BINPDATE=", "03.11.2024") +
                              line("DRAFTING_CODE=", "d7") + line("END")));
}

TEST_F(WeaveWriterTest, TrailerWithThreeSelvedgeWeaves) {
    const Rows main = randomRows(4, 4, 40);
    const Rows s0 = randomRows(3, 2, 41), s1 = randomRows(5, 3, 42), s2 = randomRows(2, 4, 43);
    const std::string file = line("BINDING") + line("DIM=", "4 4") + zblock("BETMAP=", weaveBytes(main, 4)) +
                             line("END") + line("SELVEDGE_SHAFT_POS=", "1") + line("ELONAGATE_SELVEDGE=", "2") +
                             line("WEAVE_NO=", "0") + selvedgeBlock("a", s0) + line("WEAVE_NO=", "5") +
                             selvedgeBlock("b", s1) + line("WEAVE_NO=", "10") + selvedgeBlock("c", s2);
    // Setting 3 keeps the three weaves in slots 0, 5 and 10. With a lower setting they would meet
    // in slot 14 and could not be saved separately.
    roundTrip(put("s.wv", file), {"SAVE_SELVEDGE_IN_WEAVE=1", "SAVE_SELVEDGE_IN_FABRIC=3"});
    // g.wv is the file that roundTrip has just left in the folder. The check on its slots is
    // needed because two dumps that both lack the trailer would agree as well.
    const Dump d = run({"--set", "SAVE_SELVEDGE_IN_WEAVE=1", "--set", "SAVE_SELVEDGE_IN_FABRIC=3", "weave",
                        dir.file("g.wv")});
    ASSERT_EQ(d.loomWeaves.size(), 3u);
    EXPECT_TRUE(d.loomWeaves.at(10).second == s2);
}

// A save that cannot be written whole keeps the old file byte for byte and
// leaves no temporary file behind.
TEST_F(WeaveWriterTest, FailedWriteKeepsTheOldFile) {
    // Random bits hardly compress: 300 x 300 of them are about 11 KB, far above the limit of 200
    // bytes set below, so the write is sure to break off.
    const Rows w = randomRows(300, 300, 60);
    const std::string source = put("big.wv", line("BINDING") + line("DIM=", "300 300,300") +
                                                 zblock("BETMAP=", weaveBytes(w, 300)) + line("END"));
    const std::string target = put("old.wv", "the old file\n");
    const auto old = qtest::readFile(target);
    const std::string before(old.begin(), old.end());
    raw({"weave", source});  // whatever a first start leaves in the home folder
    // Listed after the plain run and before the save, so the comparison at the end sees just what
    // the failed save left.
    const auto filesBefore = qtest::listFiles(dir.path());
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore = {}, handler = {};
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. An ignored
    // signal stays ignored in a program started from here, so qfabric sees a failed write and can
    // clean up.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &handler);
    struct rlimit small = saved;
    // Lowers just the soft limit. The hard limit stays, so the old value can be set again without
    // special rights.
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int code = -1;
    std::vector<std::string> argv{QFABRIC_PATH, "weave", source, "--save", "1", target};
    std::string out;
    code = qtest::run(argv, &out);
    // The limit and the signal handling are put back before the checks, since they hold for the
    // whole test process and would break later file writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &handler, nullptr);
    EXPECT_NE(code, 0);
    const auto after = qtest::readFile(target);
    EXPECT_EQ(std::string(after.begin(), after.end()), before);
    EXPECT_EQ(qtest::listFiles(dir.path()), filesBefore) << "no temporary file left";
    // Without the limit the same save replaces the file.
    ASSERT_EQ(raw({"weave", source, "--save", "1", target}, &code).empty(), false);
    EXPECT_EQ(code, 0);
    // The old text has 13 bytes, so a larger file means that the weave took its place.
    EXPECT_GT(qtest::readFile(target).size(), before.size());
}
