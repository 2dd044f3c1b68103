// The WIF reader on the outside drafts and on small drafts of our own, and
// the 1858III .DB1 reader on files built byte by byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "loader_test_support.h"

using qloadtest::Loaded;
using qloadtest::loadPicks;

namespace {

constexpr int kWIF = 21;
constexpr int k1858 = 20;

std::string wifDir(const std::string &sub) { return qtest::testdataDir() + "/wif/" + sub; }

std::string readText(const std::string &path) {
    auto bytes = qtest::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string replaceAll(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A small draft: sections given as text, joined with the [WIF] head.
std::string draft(const std::string &body) { return "[WIF]\nVersion=1.1\n" + body; }

// An independent reading of a WIF draft, written from the format and the
// reader's documented rules: keys and section names in any case; [CONTENTS]
// says which of threading, tie-up, treadling and lift plan count; the width
// comes from [WARP] Threads= (else [WEAVING] Shafts=), the height from [WEFT]
// Threads=. An end without a line in [THREADING] is unthreaded and a pick
// without one in [TREADLING] treads nothing; without those sections end and
// pick n are on shaft and treadle n (n <= 320). An entry listing at least
// one number 1..320 gives the end or pick those, other numbers are skipped. Lift-plan and tie-up entries list shafts; an unannounced tie-up is
// treadle n on shaft n. A pick raises an end when one of the end's shafts is
// lifted; a sinking shed inverts every cell.
struct WifDraft {
    int width = 0, height = 0;
    std::vector<std::string> rows;  // '1' raised, '0' not, pick 1 first
};

WifDraft readWifIndependently(const std::string &text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i <= text.size(); i++) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
        } else {
            cur += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        }
    }
    auto truth = [](const std::string &v) {
        for (const char *t : {"yes", "1", "on", "true"})
            if (v.rfind(t, 0) == 0) return true;
        return false;
    };
    // Sections by name, each a list of (key, value) pairs in file order.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
    std::set<std::string> present;  // the sections there, empty or not
    std::string section;
    for (const std::string &l : lines) {
        if (!l.empty() && l[0] == '[') {
            section = l.substr(0, l.find(']') + 1);
            present.insert(section);
            continue;
        }
        const size_t eq = l.find('=');
        if (eq != std::string::npos) sections[section].push_back({l.substr(0, eq), l.substr(eq + 1)});
    }
    auto value = [&](const std::string &sec, const std::string &key, std::string *out) {
        bool found = false;
        for (const auto &kv : sections[sec])
            if (kv.first == key) *out = kv.second, found = true;
        return found;
    };
    std::string v;
    const bool liftplan = value("[contents]", "liftplan", &v) && truth(v);
    const bool tieup = value("[contents]", "tieup", &v) && truth(v);
    const bool threading = value("[contents]", "threading", &v) && truth(v);
    const bool treadling = value("[contents]", "treadling", &v) && truth(v);
    const bool rising = !value("[weaving]", "rising shed", &v) || truth(v);
    WifDraft d;
    if (value("[warp]", "threads", &v)) d.width = atoi(v.c_str());
    else if (value("[weaving]", "shafts", &v)) d.width = atoi(v.c_str());
    if (value("[weft]", "threads", &v)) d.height = atoi(v.c_str());

    using Set = std::set<int>;
    auto numbers = [](const std::string &list) {
        Set out;
        std::stringstream in(list);
        std::string item;
        while (std::getline(in, item, ',')) {
            const int n = atoi(item.c_str());
            if (n >= 1 && n <= 320) out.insert(n);
        }
        return out;
    };
    // Entries keyed by a whole number, as the table of `sec` lists them.
    auto table = [&](const std::string &sec, int count, bool identity, bool add) {
        std::vector<Set> t(static_cast<size_t>(count) + 1);
        for (int i = 1; identity && i <= count && i <= 320; i++) t[static_cast<size_t>(i)] = {i};
        for (const auto &kv : sections[sec]) {
            const std::string &k = kv.first;
            if (k.empty() || k.find_first_not_of("0123456789") != std::string::npos) continue;
            const long n = atol(k.c_str());
            if (n < 1 || n > count) continue;
            const Set got = numbers(kv.second);
            Set &entry = t[static_cast<size_t>(n)];
            if (add) entry.insert(got.begin(), got.end());
            else if (!got.empty()) entry = got;
        }
        return t;
    };
    const auto thr = table("[threading]", d.width, !present.count("[threading]"), false);
    const auto trd = table("[treadling]", d.height, !present.count("[treadling]"), false);
    const auto lift = table("[liftplan]", d.height, false, true);
    const auto tie = table("[tieup]", 320, !tieup, true);
    for (int p = 1; p <= d.height; p++) {
        Set lifted;
        if (liftplan) {
            lifted = lift[static_cast<size_t>(p)];
        } else if (tieup || threading || treadling) {
            for (int t : trd[static_cast<size_t>(p)])
                lifted.insert(tie[static_cast<size_t>(t)].begin(), tie[static_cast<size_t>(t)].end());
        }
        std::string row;
        for (int e = 1; e <= d.width; e++) {
            bool up = false;
            for (int s : thr[static_cast<size_t>(e)]) up = up || lifted.count(s);
            row += up == rising ? '1' : '0';
        }
        d.rows.push_back(row);
    }
    return d;
}

TEST(WifLoader, EveryGoodOutsideDraftLoads) {
    int files = 0;
    for (const char *sub : {"basic_wif", "desired_basic_wif", "converted"}) {
        for (const auto &path : qtest::listFiles(wifDir(sub), ".wif")) {
            SCOPED_TRACE(path);
            Loaded r = loadPicks(0, path);
            EXPECT_EQ(r.index, kWIF);
            ASSERT_EQ(r.rc, LOADER_OK);
            EXPECT_EQ(r.band, LOADER_OK);
            EXPECT_EQ(r.type, LOADER_BILEVEL);
            EXPECT_EQ(r.info, "WIF weave");
            EXPECT_EQ(r.bottomUp, 1);
            EXPECT_EQ(r.mulX, 1);
            EXPECT_EQ(r.firstPart, 1);
            EXPECT_GT(r.setCount(), 0);
            // Cell by cell against the independent reading.
            const WifDraft want = readWifIndependently(readText(path));
            ASSERT_EQ(r.width, want.width);
            ASSERT_EQ(r.height, want.height);
            for (int y = 0; y < r.height; y++) ASSERT_EQ(r.row(y), want.rows[static_cast<size_t>(y)]) << "pick " << y + 1;
            files++;
        }
    }
    EXPECT_EQ(files, 2 + 9 + 6);

    // Sizes come from [WARP] and [WEFT]; CR LF lines with blank lines between
    // sections and leading garbage lines are read.
    Loaded multi = loadPicks(kWIF, wifDir("desired_basic_wif/multi-byte liftplan.wif"));
    EXPECT_EQ(multi.width, 641);
    EXPECT_EQ(multi.height, 641);
    Loaded garbage = loadPicks(kWIF, wifDir("basic_wif/liftplan with defaults.wif"));
    EXPECT_EQ(garbage.width, 4);
    EXPECT_EQ(garbage.height, 6);
}

TEST(WifLoader, ConvertedDraftsMatchTheirOriginals) {
    // The converting program padded each draft to 1200 ends and picks and
    // pasted notes among the sections of one file.
    int files = 0;
    for (const auto &path : qtest::listFiles(wifDir("converted"), ".wpo.wif")) {
        std::string name = path.substr(path.rfind('/') + 1);
        name = name.substr(0, name.size() - std::string(".wpo.wif").size()) + ".wif";
        SCOPED_TRACE(name);
        Loaded conv = loadPicks(kWIF, path);
        Loaded orig = loadPicks(kWIF, wifDir("desired_basic_wif/" + name));
        ASSERT_EQ(conv.rc, LOADER_OK);
        ASSERT_EQ(orig.rc, LOADER_OK);
        ASSERT_EQ(conv.width, 1200);
        ASSERT_EQ(conv.height, 1200);
        int inside = 0;
        for (int y = 0; y < conv.height; y++) {
            for (int x = 0; x < conv.width; x++) {
                if (x < orig.width && y < orig.height) {
                    ASSERT_EQ(conv.bit(x, y), orig.bit(x, y)) << "end " << x + 1 << " pick " << y + 1;
                    inside += orig.bit(x, y);
                } else {
                    ASSERT_FALSE(conv.bit(x, y)) << "end " << x + 1 << " pick " << y + 1;
                }
            }
        }
        EXPECT_GT(inside, 0);
        files++;
    }
    EXPECT_EQ(files, 6);
}

TEST(WifLoader, TreadledAndLiftplanFormsOfOneDraftAgree) {
    // Several treadles per pick lift the union of their tie-up rows.
    Loaded treadled = loadPicks(kWIF, wifDir("desired_basic_wif/two color multiple treadles.wif"));
    Loaded lifted = loadPicks(kWIF, wifDir("desired_basic_wif/two color liftplan.wif"));
    ASSERT_EQ(treadled.rc, LOADER_OK);
    ASSERT_EQ(lifted.rc, LOADER_OK);
    ASSERT_EQ(treadled.width, lifted.width);
    ASSERT_EQ(treadled.height, lifted.height);
    EXPECT_EQ(treadled.pixels, lifted.pixels);
    // Threading 2,3,4,1; pick 1 lifts shafts 1,2,4: ends 1, 3 and 4 rise.
    EXPECT_EQ(lifted.row(0), "1011");
    EXPECT_EQ(lifted.row(1), "0101");  // shafts 1,3
    EXPECT_EQ(lifted.row(4), "1110");  // shafts 2,3,4
}

TEST(WifLoader, SinkingShedInvertsTheInterlacing) {
    qtest::TempDir dir;
    const std::string rising = readText(wifDir("desired_basic_wif/two color single treadles.wif"));
    ASSERT_NE(rising.find("Rising Shed=true"), std::string::npos);
    Loaded up = loadPicks(kWIF, qloadtest::writeFixture(dir, "rising.wif", rising));
    for (const char *value : {"false", "no", "0", "off"}) {
        SCOPED_TRACE(value);
        std::string text = replaceAll(rising, "Rising Shed=true", std::string("Rising Shed=") + value);
        Loaded down = loadPicks(kWIF, qloadtest::writeFixture(dir, std::string("sinking_") + value + ".wif", text));
        ASSERT_EQ(down.rc, LOADER_OK);
        ASSERT_EQ(down.width, up.width);
        for (int y = 0; y < up.height; y++)
            for (int x = 0; x < up.width; x++) ASSERT_NE(down.bit(x, y), up.bit(x, y));
        // The padding bits of each row stay clear.
        for (int y = 0; y < down.height; y++) EXPECT_EQ(down.pixels[y * down.stride] & 0x0F, 0);
    }
    // "Yes", "1", "on" and "true" mean rising, whatever the case.
    Loaded yes = loadPicks(kWIF, qloadtest::writeFixture(dir, "yes.wif", replaceAll(rising, "Rising Shed=true", "RISING SHED=Yes")));
    EXPECT_EQ(yes.pixels, up.pixels);
}

TEST(WifLoader, LineEndsAndBlankLinesDoNotMatter) {
    qtest::TempDir dir;
    const std::string unix = readText(wifDir("desired_basic_wif/two color multiple treadles.wif"));
    Loaded ref = loadPicks(kWIF, wifDir("desired_basic_wif/two color multiple treadles.wif"));
    const std::string crlf = replaceAll(unix, "\n", "\r\n");
    const std::string cr = replaceAll(unix, "\n", "\r");
    const std::string blanks = replaceAll(crlf, "\r\n[", "\r\n\r\n\r\n[");
    int i = 0;
    for (const std::string &text : {crlf, cr, blanks}) {
        Loaded r = loadPicks(kWIF, qloadtest::writeFixture(dir, "ends" + std::to_string(i++) + ".wif", text));
        ASSERT_EQ(r.rc, LOADER_OK);
        EXPECT_EQ(r.pixels, ref.pixels);
    }
}

TEST(WifLoader, OutsideFilesWithFaultsAreRepairedAsDocumented) {
    // Every file of bad_wif and warn_wif loads: colour entries do not enter the
    // interlacing, and missing draft parts fall back to the identity.
    const std::map<std::string, std::string> repairs = {
        {"default warp color too big.wif", "colours are not read: loads"},
        {"default warp color too small.wif", "colours are not read: loads"},
        {"default weft color too big.wif", "colours are not read: loads"},
        {"default weft color too small.wif", "colours are not read: loads"},
        {"missing liftplan.wif", "no tie-up, treadling or lift plan: identity tie-up and treadling"},
        {"missing tieup.wif", "no tie-up: treadle n lifts shaft n"},
        {"missing treadling.wif", "no treadling: pick n uses treadle n"},
        {"missing_color_table_warp.wif", "colours are not read: loads"},
        {"missing_color_table_weft.wif", "colours are not read: loads"},
        {"too many treadles in treadline.wif", "treadle 7 has no tie-up row: adds nothing"},
        {"warp_color too big.wif", "colours are not read: loads"},
        {"warp_color too small.wif", "colours are not read: loads"},
        {"weft_color too big.wif", "colours are not read: loads"},
        {"weft_color too small.wif", "colours are not read: loads"},
    };
    int files = 0;
    for (const char *sub : {"bad_wif", "warn_wif"}) {
        for (const auto &path : qtest::listFiles(wifDir(sub), ".wif")) {
            std::string name = path.substr(path.rfind('/') + 1);
            SCOPED_TRACE(path);
            ASSERT_TRUE(repairs.count(name)) << "no stated outcome";
            Loaded r = loadPicks(0, path);
            EXPECT_EQ(r.rc, LOADER_OK) << repairs.at(name);
            EXPECT_EQ(r.band, LOADER_OK);
            files++;
        }
    }
    EXPECT_EQ(files, 18);

    // Threading 2,3,4,1 with the identity tie-up: pick n lifts shaft n.
    Loaded noTieup = loadPicks(kWIF, wifDir("bad_wif/missing tieup.wif"));
    // Treadling 6,5,4,3,2,1: picks 1 and 2 lift shafts 6 and 5, which no end uses.
    EXPECT_EQ(noTieup.row(0), "0000");
    EXPECT_EQ(noTieup.row(1), "0000");
    EXPECT_EQ(noTieup.row(2), "0010");  // shaft 4: end 3
    EXPECT_EQ(noTieup.row(5), "0001");  // shaft 1: end 4
    Loaded noTreadling = loadPicks(kWIF, wifDir("bad_wif/missing treadling.wif"));
    EXPECT_EQ(noTreadling.row(0), "1101");  // treadle 1 lifts shafts 1,2,3
    Loaded extraTreadle = loadPicks(kWIF, wifDir("bad_wif/too many treadles in treadline.wif"));
    Loaded clean = loadPicks(kWIF, wifDir("desired_basic_wif/two color multiple treadles.wif"));
    EXPECT_EQ(extraTreadle.pixels, clean.pixels);
}

TEST(WifLoader, DraftRulesAndRepairs) {
    qtest::TempDir dir;
    const std::string contents = "[CONTENTS]\nTHREADING=true\nTIEUP=true\nTREADLING=true\n";
    struct Case {
        const char *name, *text;
        int rc, width, height;
        std::vector<std::string> rows;
    } cases[] = {
        // No [WARP]: the shaft count gives the width.
        {"noWarp", "[WEAVING]\nShafts=8\nTreadles=2\n[WEFT]\nThreads=2\n", 0, 8, 2, {}},
        // [WARP] before [WEAVING] keeps its width.
        {"warpFirst", "[WARP]\nThreads=3\n[WEAVING]\nShafts=8\nTreadles=2\n[WEFT]\nThreads=2\n", 0, 3, 2, {}},
        // Two shafts on one end: raised when either rises; 0 values are skipped.
        {"twoShafts",
         "[THREADING]\n1=1,2\n2=0,2\n3=3\n[TIEUP]\n1=1\n2=2\n3=0\n[TREADLING]\n1=1\n2=2\n3=3\n4=0,1\n"
         "[WEAVING]\nShafts=3\nTreadles=3\n[WARP]\nThreads=3\n[WEFT]\nThreads=4\n",
         0, 3, 4, {"100", "110", "000", "100"}},
        // Several treadles on one pick lift the union of their tie-up rows.
        {"union",
         "[THREADING]\n1=1\n2=2\n3=3\n[TIEUP]\n1=1\n2=2\n3=3\n[TREADLING]\n1=1,3\n2=2,3\n"
         "[WEAVING]\nShafts=3\nTreadles=3\n[WARP]\nThreads=3\n[WEFT]\nThreads=2\n",
         0, 3, 2, {"101", "011"}},
        // Values beyond the 320 shafts and treadles, and empty entries, are ignored.
        {"outOfRange",
         "[THREADING]\n1=1,400\n2=\n3=3\n[TIEUP]\n1=1,999\n3=3\n[TREADLING]\n1=1\n2=700\n"
         "[WEAVING]\nShafts=3\nTreadles=3\n[WARP]\nThreads=3\n[WEFT]\nThreads=2\n",
         0, 3, 2, {"100", "000"}},
        // Shaft and treadle 320, the last the tables hold, count.
        {"shaft320",
         "[THREADING]\n1=320\n2=2\n3=3\n[TIEUP]\n1=320\n2=2\n320=3\n[TREADLING]\n1=1\n2=320\n"
         "[WEAVING]\nShafts=320\nTreadles=320\n[WARP]\nThreads=3\n[WEFT]\nThreads=2\n",
         0, 3, 2, {"100", "001"}},
        // Ends without a threading line are unthreaded (never raised), picks
        // without a treadling line tread nothing.
        {"unthreaded",
         "[THREADING]\n1=1\n3=2\n[TIEUP]\n1=1\n2=2\n3=1,2\n[TREADLING]\n1=1\n2=3\n"
         "[WEAVING]\nShafts=2\nTreadles=3\n[WARP]\nThreads=4\n[WEFT]\nThreads=3\n",
         0, 4, 3, {"1000", "1010", "0000"}},
        {"tooFewShafts", "[WEAVING]\nShafts=1\nTreadles=2\n[WARP]\nThreads=4\n[WEFT]\nThreads=4\n", 6, 0, 0, {}},
        {"noWeft", "[WEAVING]\nShafts=4\nTreadles=2\n[WARP]\nThreads=4\n", 6, 0, 0, {}},
        {"tooWide", "[WEAVING]\nShafts=4\nTreadles=2\n[WARP]\nThreads=65521\n[WEFT]\nThreads=4\n", 7, 0, 0, {}},
        {"hugeNumber", "[WEAVING]\nShafts=4\nTreadles=2\n[WARP]\nThreads=99999999999\n[WEFT]\nThreads=4\n", 7, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded r = loadPicks(kWIF, qloadtest::writeFixture(dir, std::string(c.name) + ".wif", draft(contents + c.text)));
        ASSERT_EQ(r.rc, c.rc);
        if (c.rc) continue;
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        for (size_t y = 0; y < c.rows.size(); y++) EXPECT_EQ(r.row(static_cast<int>(y)), c.rows[y]) << "pick " << y + 1;
    }

    // A lift plan, when announced, is used instead of tie-up and treadling.
    std::string lift = draft(
        "[CONTENTS]\nLIFTPLAN=yes\nTIEUP=yes\nTREADLING=yes\n[THREADING]\n1=1\n2=2\n[TIEUP]\n1=1,2\n"
        "[TREADLING]\n1=1\n2=1\n[LIFTPLAN]\n1=2\n2=\n[WEAVING]\nShafts=2\nTreadles=2\n[WARP]\nThreads=2\n"
        "[WEFT]\nThreads=2\n");
    Loaded lp = loadPicks(kWIF, qloadtest::writeFixture(dir, "liftplan.wif", lift));
    ASSERT_EQ(lp.rc, 0);
    EXPECT_EQ(lp.row(0), "01");
    EXPECT_EQ(lp.row(1), "00");
    // An end missing from the threading stays down under the lift plan too.
    Loaded lpUnthreaded =
        loadPicks(kWIF, qloadtest::writeFixture(dir, "liftplanUnthreaded.wif", replaceAll(lift, "2=2\n[TIEUP]", "[TIEUP]")));
    ASSERT_EQ(lpUnthreaded.rc, 0);
    EXPECT_EQ(lpUnthreaded.row(0), "00");

    // Without an announced tie-up, treadle n lifts shaft n.
    std::string identity = draft(
        "[CONTENTS]\nTHREADING=yes\nTREADLING=yes\n[THREADING]\n1=2\n2=1\n[TREADLING]\n1=1\n2=2\n"
        "[WEAVING]\nShafts=2\nTreadles=2\n[WARP]\nThreads=2\n[WEFT]\nThreads=2\n");
    Loaded id = loadPicks(kWIF, qloadtest::writeFixture(dir, "identity.wif", identity));
    EXPECT_EQ(id.row(0), "01");
    EXPECT_EQ(id.row(1), "10");

    // The probe reports the size without building the image.
    Loaded probe = loadPicks(kWIF, qloadtest::writeFixture(dir, "probe.wif", lift), 0);
    EXPECT_EQ(probe.rc, 0);
    EXPECT_EQ(probe.width, 2);
}

TEST(WifLoader, HeadAndNameRules) {
    qtest::TempDir dir;
    const std::string body = "[WEAVING]\nShafts=2\nTreadles=2\n[WARP]\nThreads=2\n[WEFT]\nThreads=2\n";
    std::string ten, eleven;
    for (int i = 0; i < 10; i++) ten += "[WIF]\n";
    eleven = ten + "[WIF]\n";
    EXPECT_EQ(loadPicks(kWIF, qloadtest::writeFixture(dir, "ten.wif", ten + body)).rc, 0);
    EXPECT_EQ(loadPicks(kWIF, qloadtest::writeFixture(dir, "eleven.wif", eleven + body)).rc, 6);
    EXPECT_EQ(loadPicks(kWIF, qloadtest::writeFixture(dir, "onlyhead.wif", "[WIF]\n[wif]\n")).rc, 6);
    EXPECT_EQ(loadPicks(kWIF, qloadtest::writeFixture(dir, "empty.wif", "")).rc, 6);
    EXPECT_EQ(loadPicks(kWIF, qloadtest::writeFixture(dir, "draft.txt", draft(body))).rc, 6);
    EXPECT_EQ(loadPicks(kWIF, qloadtest::writeFixture(dir, "UPPER.WIF", draft(body))).rc, 0);
    EXPECT_EQ(loadPicks(kWIF, dir.file("missing.wif")).rc, 3);
}

TEST(WifLoader, ThreadsLoadIndependently) {
    // Each thread has its own registry and reader state.
    const std::string a = wifDir("desired_basic_wif/multi-byte multi treadled.wif");
    const std::string b = wifDir("converted/two color single treadles.wpo.wif");
    const Loaded refA = loadPicks(kWIF, a), refB = loadPicks(kWIF, b);
    ASSERT_EQ(refA.rc, 0);
    ASSERT_EQ(refB.rc, 0);
    std::atomic<int> mismatches{0};
    auto worker = [&](const std::string &path, const Loaded &ref) {
        for (int i = 0; i < 5; i++) {
            Loaded r = loadPicks(0, path);
            if (r.rc != 0 || r.pixels != ref.pixels) mismatches++;
        }
    };
    std::thread t1(worker, a, std::cref(refA)), t2(worker, b, std::cref(refB));
    t1.join();
    t2.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// --- 1858III ----------------------------------------------------------------

std::vector<uint8_t> db1File(const std::vector<std::array<uint8_t, 5>> &picks, bool changsu) {
    qloadtest::ByteWriter b;
    for (const auto &p : picks)
        for (uint8_t v : p) b.u8(v);
    b.fill(5, 0x11);  // trailer bytes 0..4 are not looked at
    b.fill(3, 0);
    if (changsu) b.le16(static_cast<unsigned>(picks.size()));
    else b.be16(static_cast<unsigned>(picks.size()));
    return b.b;
}

TEST(Db1Loader, StaubliAndChangsuFiles) {
    qtest::TempDir dir;
    std::vector<std::array<uint8_t, 5>> picks(200);
    for (size_t i = 0; i < picks.size(); i++) picks[i] = {uint8_t(i), 0x01, 0x80, 0x00, uint8_t(0xFF - i)};
    for (bool changsu : {false, true}) {
        SCOPED_TRACE(changsu);
        auto bytes = db1File(picks, changsu);
        ASSERT_EQ(bytes.size(), 1010u);
        EXPECT_EQ(bytes[1009], changsu ? 0x00 : 0xC8);
        for (int extra : {0, 3}) {
            Loaded r = loadPicks(0, qloadtest::writeFixture(dir, std::string(changsu ? "c" : "s") + std::to_string(extra) + ".DB1", bytes),
                            1, extra);
            ASSERT_EQ(r.index, k1858);
            ASSERT_EQ(r.rc, 0);
            EXPECT_EQ(r.band, 0);
            EXPECT_EQ(r.width, 40);
            EXPECT_EQ(r.height, 200);
            EXPECT_EQ(r.info, changsu ? "Changsu 1858III dobby" : "Staubli 1858III dobby");
            EXPECT_EQ(r.bottomUp, 1);
            for (int y = 0; y < 200; y++) {
                for (int j = 0; j < 5; j++)
                    ASSERT_EQ(r.pixels[y * r.stride + j], qloadtest::reversed(picks[y][j])) << y << " " << j;
            }
            EXPECT_TRUE(r.bit(8, 0));  // shaft 9 is bit 0 of byte 1
        }
    }
}

TEST(Db1Loader, RefusedFiles) {
    qtest::TempDir dir;
    std::vector<std::array<uint8_t, 5>> picks(10, {1, 2, 3, 4, 5});
    auto good = db1File(picks, false);
    std::vector<uint8_t> badTrailer(good);
    badTrailer.at(badTrailer.size() - 4) = 1;  // trailer byte 6
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> longer(good);
    longer.insert(longer.end(), 1, 0);
    auto tiny = db1File({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}}, false);  // 20 bytes
    EXPECT_EQ(loadPicks(k1858, qloadtest::writeFixture(dir, "a.db1", good)).rc, 0);
    EXPECT_EQ(loadPicks(k1858, qloadtest::writeFixture(dir, "b.db1", badTrailer)).rc, 6);
    EXPECT_EQ(loadPicks(k1858, qloadtest::writeFixture(dir, "c.db1", truncated)).rc, 6);
    EXPECT_EQ(loadPicks(k1858, qloadtest::writeFixture(dir, "d.db1", longer)).rc, 6);
    EXPECT_EQ(loadPicks(k1858, qloadtest::writeFixture(dir, "e.db1", tiny)).rc, 6);
    EXPECT_EQ(loadPicks(k1858, qloadtest::writeFixture(dir, "f.dbI", good)).rc, 6);
    EXPECT_EQ(loadPicks(k1858, qloadtest::writeFixture(dir, "g.DB1", good)).rc, 0);

    // A file cut short after the probe: the band read fails with 7.
    std::string path = qloadtest::writeFixture(dir, "cut.db1", good);
    returnLoaderFunctions(k1858, path.c_str());
    int type = 0, w, h, dx, dy, mx, my, fp;
    unsigned char pal[768];
    char info[512], bu;
    ASSERT_EQ(getTryLoad()(path.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, pal, info, &bu, &fp, 1), 0);
    ASSERT_EQ(truncate(path.c_str(), 12), 0);
    std::vector<uint8_t> buf(static_cast<size_t>(h) * 5);
    EXPECT_EQ(getLoadBand()(buf.data(), h, 5), 7);
    getEndLoad()();
}

}  // namespace
