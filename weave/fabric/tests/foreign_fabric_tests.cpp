// Fabric files of other systems through qfabric load:0 (the load dispatcher
// without X): MOST DOBBY and JD&N archives written by make_foreign.py, and
// the customer lists through xmllist:/xmlvalues:.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qtest.h"
#include "qtest_python.h"

namespace {

std::string run(const std::vector<std::string> &args) {
    std::vector<std::string> argv{QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    qtest::run(argv, &out);
    return "\n" + out;
}

bool has(const std::string &out, const std::string &line) { return out.find("\n" + line + "\n") != std::string::npos; }

// The block that follows `head` up to the next line that is no row of
// 0/1 cells.
std::string rowsAfter(const std::string &out, const std::string &head) {
    size_t at = out.find("\n" + head + "\n");
    if (at == std::string::npos) return "";
    at += head.size() + 2;
    std::string rows;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string row = out.substr(at, end - at);
        if (row.empty() || row.find_first_not_of("01") != std::string::npos) break;
        rows += row + "\n";
        at = end + 1;
    }
    return rows;
}

std::string lineWith(const std::string &out, const std::string &prefix) {
    const size_t at = out.find("\n" + prefix);
    if (at == std::string::npos) return "";
    const size_t end = out.find('\n', at + 1);
    return out.substr(at + 1, end - at - 1);
}

void make(const std::string &kind, const std::string &out, const std::string &layout, qtest::TempDir &dir) {
    const std::string json = dir.file("layout.json");
    ASSERT_TRUE(qtest::writeFile(json, layout));
    ASSERT_EQ(qtest::run({qtest::python(), MAKE_FOREIGN_PY, kind, out, json}), 0);
}

std::string quoted(const std::string &text) {
    std::string q = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// The foreign files of a test, written by one start of make_foreign.py: the
// files are collected first and written together.
class ForeignFiles {
public:
    // A file of a kind that takes a layout (most, jdn, members).
    void add(const std::string &kind, const std::string &out, const std::string &layout) {
        jobs_.push_back("[" + quoted(kind) + ", " + quoted(out) + ", " + layout + "]");
    }
    // A file of a kind that takes arguments (weave, par).
    void args(const std::string &kind, const std::string &out, const std::vector<std::string> &args) {
        std::string job = "[" + quoted(kind) + ", " + quoted(out);
        for (const std::string &a : args) job += ", " + quoted(a);
        jobs_.push_back(job + "]");
    }
    void write(qtest::TempDir &dir) {
        std::string list = "[";
        for (size_t k = 0; k < jobs_.size(); ++k) list += (k ? ",\n" : "") + jobs_[k];
        const std::string json = dir.file("files.json");
        ASSERT_TRUE(qtest::writeFile(json, list + "]\n"));
        ASSERT_EQ(qtest::run({qtest::python(), MAKE_FOREIGN_PY, "batch", json}), 0);
        jobs_.clear();
    }

private:
    std::vector<std::string> jobs_;
};

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A 4 x 4 twill with a straight draft on 4 shafts.
const char *kTwill = R"("weave": ["1100", "0110", "0011", "1001"], "threading": [0, 1, 2, 3], "shafts": 4,
  "liftplan": ["1100", "0110", "0011", "1001"])";

TEST(MostDobby, WeaveDraftDensitiesAndMembers) {
    qtest::TempDir dir;
    // Whatever draft the file gives, the draft is derived from the weave.
    const struct {
        const char *name;
        std::string layout;
        const char *shafts, *threading, *plan;
        bool skip;
        const char *warpDensity, *weftDensity;
    } cases[] = {
        {"plain", std::string("{") + kTwill + R"(, "densities": ["12,5", "30"]})", "4", "0 1 2 3",
         "1100\n0110\n0011\n1001\n", true, "125", "300"},
        // A selvedge block with a card size of 6 that the file's plan takes;
        // a density of 1 or less is not taken.
        {"card", std::string("{") + kTwill + R"(, "selvedge": [2, 3, 6, 2], "densities": ["0,5", "8,25"]})", "4",
         "0 1 2 3", "1100\n0110\n0011\n1001\n", false, "350", "82.5"},
        // A plain weave drawn on four shafts needs two.
        {"derived", R"({"weave": ["1010", "0101", "1010", "0101"], "threading": [0, 1, 2, 3], "shafts": 4,
           "liftplan": ["1010", "0101", "1010", "0101"]})",
         "2", "0 1 0 1", "10\n01\n10\n01\n", true, "350", "300"},
    };
    ForeignFiles files;
    for (const auto &c : cases) files.add("most", dir.file(std::string(c.name) + ".dby"), c.layout);
    files.write(dir);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dby = dir.file(std::string(c.name) + ".dby");
        const std::string out = run({"load:0", dby});
        EXPECT_TRUE(has(out, "status 1")) << out;
        EXPECT_TRUE(has(out, "ends 4"));
        EXPECT_TRUE(has(out, "picks 4"));
        EXPECT_TRUE(has(out, std::string("shafts ") + c.shafts)) << out;
        EXPECT_TRUE(has(out, std::string("threading ") + c.threading)) << out;
        EXPECT_EQ(rowsAfter(out, "liftplan"), c.plan);
        EXPECT_EQ(has(out, "SKIP 8 empty"), c.skip);
        EXPECT_TRUE(has(out, "Most version 7.1"));
        EXPECT_EQ(has(out, "card size 6x2"), !c.skip);
        EXPECT_EQ(has(out, "actual shafts 6"), !c.skip);
        if (std::string(c.name) != "derived") {
            EXPECT_EQ(rowsAfter(out, "weave"), "1100\n0110\n0011\n1001\n");
            EXPECT_TRUE(has(out, std::string("warp-density ") + c.warpDensity)) << out;
            EXPECT_TRUE(has(out, std::string("weft-density ") + c.weftDensity));
        }
        // No colour member: its line, and the rest loaded.
        EXPECT_NE(out.find("Can't open " ), std::string::npos);
        // The private folder of the members is gone after the load.
        const std::string unpacked = lineWith(out, "unpack ");
        ASSERT_GT(unpacked.size(), 7u);
        EXPECT_FALSE(exists(unpacked.substr(7)));
        EXPECT_NE(unpacked.find("/fabric-"), std::string::npos);
    }
}

TEST(MostDobby, ThreadColoursYarnsAndPatterns) {
    qtest::TempDir dir;
    // Red, blue, red, blue: two colours; one weft colour gives "1a"; a
    // CP1254 name in UTF-8; the denting digit; variable densities.
    std::string warp = R"([["R1", "Red\u015f", [200, 10, 20], [190, 11, 21]], ["B1", "Blue", [10, 20, 200]],
                          ["R1", "Red\u015f", [200, 10, 20], [190, 11, 21]], ["B1", "Blue", [10, 20, 200]]])";
    ForeignFiles files;
    files.add("most", dir.file("c.dby"),
              std::string("{") + kTwill + R"(, "colours": {"warp": )" + warp +
                  R"(, "weft": [["W", "White", [250, 250, 250]]], "denting_digit": 3, "variable": [4, 5, 4, 6]}})");
    // 26 distinct warp records: the 26th takes colour 0; one colour "1A".
    std::string many = "[";
    for (int k = 0; k < 26; ++k)
        many += std::string(k ? "," : "") + "[\"C" + std::to_string(k) + "\", \"n\", [" + std::to_string(k) + ", 1, 2]]";
    many += "]";
    files.add("most", dir.file("m.dby"), std::string("{") + kTwill + R"(, "colours": {"warp": )" + many + "}}");
    files.add("most", dir.file("o.dby"),
              std::string("{") + kTwill + R"(, "colours": {"warp": [["A", "a", [1, 2, 3]], ["A", "a", [1, 2, 3]]]}})");
    files.write(dir);
    std::string out = run({"load:0", dir.file("c.dby")});
    EXPECT_TRUE(has(out, "sequence 0 0 1 0 1")) << out;
    EXPECT_TRUE(has(out, "sequence 1 25"));
    EXPECT_TRUE(has(out, "sequence 3 0 1 0 2"));
    EXPECT_TRUE(has(out, "colour 0 200 10 20 190 11 21 0 0 0 \"R1\" \"Red\xc5\x9f\""));
    EXPECT_TRUE(has(out, "colour 1 10 20 200 10 20 200 0 0 0 \"B1\" \"Blue\""));
    EXPECT_TRUE(has(out, "colour 25 250 250 250 250 250 250 0 0 0 \"W\" \"White\""));
    EXPECT_TRUE(has(out, "yarn 0 Y_CNAME=Red\xc5\x9f"));
    EXPECT_TRUE(has(out, "pattern 1 0 1a"));
    EXPECT_TRUE(has(out, "DENTING=3"));
    out = run({"load:0", dir.file("m.dby")});
    std::string seq = "sequence 0";
    for (int k = 0; k < 25; ++k) seq += " " + std::to_string(k);
    EXPECT_TRUE(has(out, seq + " 0")) << out;
    EXPECT_TRUE(has(out, "colour 24 24 1 2 24 1 2 0 0 0 \"C24\" \"n\""));
    EXPECT_TRUE(has(run({"load:0", dir.file("o.dby")}), "pattern 0 0 1A"));
}

TEST(MostDobby, DamagedAndMissingMembers) {
    qtest::TempDir dir;
    // A weave member cut inside its weave block stops there with its line;
    // the colours are still read.
    ForeignFiles files;
    files.add("most", dir.file("t.dby"),
              std::string("{") + kTwill + R"(, "truncate": "weave", "colours": {"warp": [["A", "a", [1, 2, 3]]]}})");
    files.add("most", dir.file("d.dby"), std::string("{") + kTwill + R"(, "colours": {"warp": [["A", "a", [1, 2, 3]]]}})");
    files.write(dir);
    std::string out = run({"load:0", dir.file("t.dby")});
    EXPECT_TRUE(has(out, "t.MDY: weave 4x4 does not fit")) << out;
    EXPECT_EQ(out.find("drafting parameters"), std::string::npos);
    EXPECT_TRUE(has(out, "status 1"));
    EXPECT_TRUE(has(out, "colour 0 1 2 3 1 2 3 0 0 0 \"A\" \"a\""));
    // Cut after the weave block: what was read stays.
    ASSERT_EQ(qtest::run({"sh", "-c", "cd '" + dir.path() + "' && unzip -q -o d.dby d.MDY && truncate -s -8 d.MDY && zip -q d.dby d.MDY"}), 0);
    out = run({"load:0", dir.file("d.dby")});
    EXPECT_TRUE(has(out, "status 1")) << out;
    EXPECT_EQ(rowsAfter(out, "weave"), "1100\n0110\n0011\n1001\n");
    EXPECT_TRUE(has(out, "colour 0 1 2 3 1 2 3 0 0 0 \"A\" \"a\""));
    // Without the unzip program nothing opens: the archive's lines end the
    // load.
    out = run({"--set", "UNZIP_COMMAND=/nonexistent/unzip", "load:0", dir.file("t.dby")});
    EXPECT_NE(out.find("Can't open "), std::string::npos);
    EXPECT_NE(out.find("/t.v01\n"), std::string::npos) << out;
    EXPECT_TRUE(has(out, "status 0")) << out;
    const std::string unpacked = lineWith(out, "unpack ");
    ASSERT_GT(unpacked.size(), 7u);
    EXPECT_FALSE(exists(unpacked.substr(7)));
}

// Hostile archives loaded after a good fabric: a member that does not parse
// says why in a line and the load goes on with the other members; members
// that are links are not read, and an archive of which nothing opens leaves
// the open fabric as it was.
TEST(ForeignArchives, MembersThatDoNotParseAreSkipped) {
    qtest::TempDir dir;
    ForeignFiles files;
    files.add("most", dir.file("good.dby"), std::string("{") + kTwill + "}");
    const std::string randomBytes = "9f3c0a77e1d24b5609c8f1aa3e6d027b54c9e80f1d36a2b7c4e59f0816d3ab2e";
    struct Case {
        const char *archive;
        std::string members;  // the "members" list of make_foreign.py
        const char *line;     // the reader's line; null: nothing is read
    } cases[] = {
        {"h.dby", R"([["h.MDY", "header", ""]])", "h.MDY: no MOST DOBBY weave header"},
        {"o.dby", R"([["o.MDY", "ints", [1, 1, 70000, 4]]])", "o.MDY: weave size 70000x4 outside 1..65533"},
        {"n.dby", R"([["n.MDY", "ints", [1, 1, -4, 4]]])", "n.MDY: weave size -4x4 outside 1..65533"},
        {"f.dby", R"([["f.MDY", "ints", [4, 4, 4, 4]]])", "f.MDY: weave 4x4 does not fit"},
        {"r.dby", R"([["r.MDY", "hex", ")" + randomBytes + R"("]])", "r.MDY: no MOST DOBBY weave header"},
        {"v.dby", R"([["v.V0", "header", ""]])", "v.V0: no warp thread count"},
        {"w.dby", R"([["w.V0", "header", "e8030000"]])", "w.V0: 1000 warp thread records do not fit"},
        {"l.dby", R"([["l.MDY", "link", "/etc/passwd"], ["l.V0", "link", "/proc/self/environ"]])", nullptr},
        {"j.dis", R"([["j.INF", "text", "garbage\r\nmore|junk|x|y|z\r\n"]])", "j.INF: no line of the fabric's information"},
        {"e.dis", R"([["e.INF", "text", ""]])", "e.INF: no line of the fabric's information"},
        {"k.dis", R"([["k.INF", "text", "SIM|24|31|x|\r\n"], ["k.NDL", "text", "junk\r\n"]])", "k.NDL: no \"Corde\" line"},
        {"p.dis", R"([["p.INF", "text", "SIM|24|31|x|\r\n"], ["p.RAP", "hex", ")" + randomBytes + R"("]])",
         "p.RAP: no design image"},
        {"s.dis", R"([["s.INF", "link", "/etc/passwd"]])", nullptr},
    };
    for (const Case &c : cases) files.add("members", dir.file(c.archive), R"({"members": )" + c.members + "}");
    files.write(dir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = dir.file(c.archive);
        const std::string out = run({"load:0", dir.file("good.dby"), "load:0", archive});
        if (c.line) {
            EXPECT_TRUE(has(out, c.line)) << out;
            EXPECT_NE(out.find("\nstatus 1\nstatus 1\n"), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find("\nstatus 1\nstatus 0\n"), std::string::npos) << out;
            EXPECT_EQ(rowsAfter(out, "weave"), "1100\n0110\n0011\n1001\n");
        }
        EXPECT_EQ(out.find("root:"), std::string::npos);
    }
}

// An archive of which no member opens (no zip at all, members that are
// links) ends with its own lines and the error dialog's
// text: the open fabric stays and the file is not read as a weave or image.
// One member that opens is a load, however little it holds.
TEST(ForeignArchives, NoMemberOpensEndsTheLoad) {
    qtest::TempDir dir;
    ForeignFiles files;
    files.add("most", dir.file("good.dby"), std::string("{") + kTwill + "}");
    // Weave files that are no archive, under both suffixes.
    for (const char *name : {"plain.dby", "plain.dis"}) files.args("weave", dir.file(name), {"10", "01"});
    files.add("members", dir.file("l.dis"), R"({"members": [["l.INF", "link", "/etc/passwd"], ["l.NDL", "link", "/etc/hosts"]]})");
    files.add("members", dir.file("l.dby"), R"({"members": [["l.MDY", "link", "/etc/passwd"], ["l.INI", "link", "/etc/hosts"]]})");
    files.add("members", dir.file("d.dby"), R"({"members": [["d.INI", "text", "TelCmX=30\r\nTelCmY=25,5\r\n"]]})");
    files.write(dir);
    struct Case {
        const char *archive;
        std::vector<std::string> lines;  // ends of the archive's "Can't open" lines
    } cases[] = {
        {"plain.dby", {"/plain.Mdy\n", "/plain.Ini\n", "/plain.v01\n"}},
        {"plain.dis", {"/plain.Inf\n", "\ntry to open ", "/plain.Ndl\n"}},
        {"l.dis", {"/l.Inf\n", "/l.Ndl\n"}},
        {"l.dby", {"/l.Mdy\n", "/l.Ini\n", "/l.v01\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = dir.file(c.archive);
        std::string out;
        qtest::run({"sh", "-c", "\"$0\" \"$@\" 2>&1", QFABRIC_PATH, "load:0", dir.file("good.dby"), "load:0", archive},
                   &out);
        out = "\n" + out;
        for (const std::string &l : c.lines) EXPECT_NE(out.find(l), std::string::npos) << l << out;
        EXPECT_NE(out.find("\nCan't open "), std::string::npos) << out;
        EXPECT_NE(out.find("\nNo part of the archive opens: nothing of it was read.\n" + archive + "\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("\nstatus 1\nstatus 0\n"), std::string::npos) << out;
        EXPECT_EQ(rowsAfter(out, "weave"), "1100\n0110\n0011\n1001\n");
        EXPECT_EQ(out.find("no fabric file"), std::string::npos) << out;
        EXPECT_EQ(out.find("root:"), std::string::npos);
    }
    // A MOST archive with its densities only is read: the densities and the
    // archive's name.
    const std::string out = run({"load:0", dir.file("good.dby"), "load:0", dir.file("d.dby")});
    EXPECT_NE(out.find("\nstatus 1\nstatus 1\n"), std::string::npos) << out;
    EXPECT_TRUE(has(out, "warp-density 300")) << out;
    EXPECT_TRUE(has(out, "weft-density 255")) << out;
}

// Archives whose members claim more than a file of their kind that the
// readers take are refused before anything is unpacked (the gigabyte is
// only claimed: nothing of it is written), with a message naming the
// member; the open fabric stays, and the file is not read as an image.
TEST(ForeignArchives, MembersLargerThanTheirKindAreRefusedUnpacked) {
    qtest::TempDir dir;
    make("most", dir.file("good.dby"), std::string("{") + kTwill + "}", dir);
    const std::string gigabyte = std::to_string(int64_t(1) << 30);
    struct Case {
        const char *archive;
        std::vector<qtest::ZipMember> members;
        std::string named;  // the refusal's start
    } cases[] = {
        {"big.dis", {{"big.INF", "SIM|24|31|x|\r\n", int64_t(1) << 30}},
         "the member big.INF unpacks to " + gigabyte + " bytes, more than the 268435456 bytes"},
        // The colour member: past its own largest (about 96 MB), below the
        // unpacking limit.
        {"col.dby", {{"col.MDY", "MOST", 1000}, {"col.V0", "MOST", 120 << 20}},
         "the member col.V0 unpacks to " + std::to_string(120 << 20) + " bytes, more than the 100665164 bytes"},
        {"sum.dis",
         {{"sum.INF", "x", 200 << 20}, {"sum.NDL", "x", 200 << 20}, {"sum.RAP", "x", 200 << 20}},
         "the members unpack to " + std::to_string(600 << 20) + " bytes together"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = dir.file(c.archive);
        ASSERT_TRUE(qtest::writeFile(archive, qtest::storedZip(c.members)));
        std::string out;
        qtest::run({"sh", "-c", "\"$0\" \"$@\" 2>&1", QFABRIC_PATH, "load:0", dir.file("good.dby"), "load:0", archive},
                   &out);
        out = "\n" + out;
        EXPECT_NE(out.find("\nThe file is damaged or too large.\n" + c.named), std::string::npos) << out;
        EXPECT_NE(out.find("\n" + archive + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\nstatus 1\nstatus 0\n"), std::string::npos) << out;
        EXPECT_EQ(rowsAfter(out, "weave"), "1100\n0110\n0011\n1001\n");
        EXPECT_EQ(out.find("no line of the fabric's information"), std::string::npos) << out;
    }
}

}  // namespace

namespace {

TEST(NedGraphics, LayerTextsBesideABmpWeave) {
    qtest::TempDir dir;
    // A 4 x 2 weave image; its parameter file beside it.
    const std::string bmp = dir.file("w.bmp");
    ASSERT_EQ(qtest::run({"convert", "-size", "4x2", "xc:white", "-fill", "black", "-draw", "point 0,0", "-type",
                          "Palette", "BMP3:" + bmp}),
              0);
    const struct {
        const char *warp, *weft;
        bool bad;
        const char *warpOut, *weftOut;
    } cases[] = {
        {"3", "135", false, "1", "135"},
        {"12A", "1234", false, "", "4"},
        {"0123456789", "21", false, "0123456789", "21"},
        {"3", "135", true, "", ""},  // a wrong signature changes nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.warp) + " " + c.weft);
        std::vector<std::string> args{qtest::python(), MAKE_FOREIGN_PY, "par", dir.file("w.par"), c.warp, c.weft};
        if (c.bad) args.push_back("--bad-signature");
        ASSERT_EQ(qtest::run(args), 0);
        const std::string out = run({"load:1", bmp});
        EXPECT_TRUE(has(out, "status 1"));
        EXPECT_TRUE(has(out, std::string("BWARP_LAYOUT=") + c.warpOut)) << out.substr(0, 300);
        EXPECT_TRUE(has(out, std::string("BWEFT_LAYOUT=") + c.weftOut));
    }
}

std::string xmlList(const std::string &name, const std::vector<std::string> &lines, bool bom = false) {
    std::string text = std::string(bom ? "\xEF\xBB\xBF" : "") + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                       "<!DOCTYPE " + name + ">\n<" + name + ">\n";
    for (const auto &l : lines) text += l + "\n";
    return text + "</" + name + ">\n";
}

std::string codeLine(const std::string &code, const std::string &name) {
    return "<Value><Code>" + code + "</Code><Name>" + name + "</Name></Value>";
}

TEST(CustomerLists, CodeListsThroughTheTool) {
    qtest::TempDir dir;
    const std::string name = "VelmorCustomerImport";
    std::vector<std::string> many;
    for (int k = 0; k < 501; ++k) many.push_back(codeLine("C" + std::to_string(k), "Customer " + std::to_string(k)));
    const struct {
        const char *what;
        std::string text;
        int result, count, room;
        bool shown;
    } cases[] = {
        {"bom", xmlList(name, {codeLine("A1", "Alpha Mills"), "<Other/>", codeLine("B2", "Beta & Co")}, true), 1, 2,
         500, false},
        {"code after name",
         xmlList(name, {codeLine("A1", "Alpha Mills"), "<Value><Name>x</Name><Code>y</Code></Value>"}), 1, 1, 500,
         true},
        {"grows and shrinks", xmlList(name, many), 1, 501, 1000, false},
        {"99 bytes", std::string(99, ' '), 0, 0, -1, false},
        {"wrong head", xmlList("VelmorSeasonImport", {codeLine("A1", "Alpha Mills")}) + std::string(60, ' '), 0, 0,
         -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.file("list.xml");
        ASSERT_TRUE(qtest::writeFile(file, c.text));
        const std::string out = run({"xmllist:" + name, file});
        EXPECT_TRUE(has(out, "xml " + std::to_string(c.result))) << out.substr(0, 600);
        EXPECT_TRUE(has(out, "count " + std::to_string(c.count)));
        if (c.room > 0) {
            EXPECT_TRUE(has(out, "room " + std::to_string(c.room)));
        }
        EXPECT_TRUE(has(out, std::string("shown ") + (c.shown ? "1" : "0")));
        if (c.result) {
            EXPECT_NE(lineWith(out, "info " + name + "/").find(" " + std::to_string(c.count)), std::string::npos);
        }
    }
    std::string out = run({"xmllist:" + name, dir.file("list.xml")});
    EXPECT_NE(lineWith(out, "error " + name + " XML ").find(": " + dir.file("list.xml")), std::string::npos) << out;
    ASSERT_TRUE(qtest::writeFile(dir.file("list.xml"), cases[0].text));
    out = run({"xmllist:" + name, dir.file("list.xml")});
    EXPECT_TRUE(has(out, "entry A1|Alpha Mills"));
    EXPECT_TRUE(has(out, "entry B2|Beta & Co"));
    ASSERT_TRUE(qtest::writeFile(dir.file("list.xml"), cases[1].text));
    out = run({"xmllist:" + name, dir.file("list.xml")});
    EXPECT_NE(out.find("Import error <Value><Name>x</Name><Code>y</Code></Value>"), std::string::npos);
    // One error: its count follows the number read.
    EXPECT_NE(lineWith(out, "info ").find(" 1/1 "), std::string::npos) << lineWith(out, "info ");
}

TEST(CustomerLists, ValueListsFromTheXmlFolder) {
    qtest::TempDir dir;
    // Value lists have no size rule: a short one is read.
    ASSERT_TRUE(qtest::writeFile(dir.file("VelmorDesigners.xml"),
                                 xmlList("VelmorDesigners", {"<Value>Zoe</Value>", "<Value>Adam</Value>"})));
    std::string out = run({"xmlvalues:VelmorDesigners", dir.path()});
    EXPECT_TRUE(has(out, "xml 1")) << out;
    EXPECT_TRUE(has(out, "entry Zoe"));
    EXPECT_TRUE(has(out, "entry Adam"));
    EXPECT_TRUE(has(out, "count 2"));
    EXPECT_TRUE(has(out, "shown 0"));
    out = run({"xmlvalues:VelmorFabricTypeBits", dir.path()});
    EXPECT_TRUE(has(out, "xml 0"));
    EXPECT_TRUE(has(out, "error "));
}

}  // namespace

namespace {

// Assignment entry (colour, page): its size and rows.
std::string assigned(const std::string &out, int colour, int page) {
    const std::string head = "assign " + std::to_string(colour) + " " + std::to_string(page) + " ";
    const size_t at = out.find("\n" + head);
    if (at == std::string::npos) return "";
    const size_t end = out.find('\n', at + 1);
    const std::string title = out.substr(at + 1, end - at - 1);
    return title.substr(head.size()) + "\n" + rowsAfter(out, title);
}

TEST(JdnArchive, InfKeysColoursYarnsAndDensities) {
    qtest::TempDir dir;
    ForeignFiles files;
    files.add("jdn", dir.file("a.dis"), R"({"inf": [
        "NOTE|first note|second|warp note|", "INFO_SCHEDA|3000|a|b|", "FIL_ORD|16711680|Wool|Red|2,5|",
        "FIL_ORD|255|Cotton|Blue|30|", "FIL_TR|65280|Silk|Green|40,5|", "SIM|24,5|31|x|", "FIL_COUPE|0|0|1|0|0"]})");
    files.add("jdn", dir.file("b.dis"), R"({"inf": ["INFO_SCHEDA|12|a|b|", "FIL_COUPE|0|0|0|0|0", "FIL_COUPE|1|1|1|1"]})");
    files.write(dir);
    std::string out = run({"load:0", dir.file("a.dis")});
    EXPECT_TRUE(has(out, "status 1")) << out;
    const char *lines[] = {"weft1 first note", "weft2 second", "warp warp note", "jdn-notes first note|warp note",
                           "jdn-fil-coupe 2", "colour 0 255 0 0 255 0 0 0 0 0 \"\" \"Red\"",
                           "colour 1 0 0 255 0 0 255 0 0 0 \"\" \"Blue\"",
                           "colour 25 0 255 0 0 255 0 0 0 0 \"\" \"Green\"", "yarn 0 Y_NAME=Wool", "yarn 0 Y_COUNT=2.5",
                           "yarn 25 Y_COUNT=40.5", "warp 0 yarn 2.500000", "weft 25 yarn 40.500000",
                           "warp-density 245", "weft-density 310",
                           // Picks per cm: the single density (value 7 of the TECH line).
                           "TECH_VALUES=3000 0 170 31 0 8"};
    for (const char *l : lines) EXPECT_TRUE(has(out, l)) << l;
    // The warp total is kept within 50..65533; below 11 it is not taken;
    // fil coupe stays off when its fields add up to 0.
    out = run({"load:0", dir.file("b.dis")});
    EXPECT_TRUE(has(out, "TECH_VALUES=50 0 170 0 0 8")) << out;
    EXPECT_FALSE(has(out, "jdn-fil-coupe 2"));
}

TEST(JdnArchive, WeaveListAndComposition) {
    qtest::TempDir dir;
    // Weaves under the JD&N folder in another case than the list names them,
    // one in a sub-folder; the list uses Windows separators.
    ASSERT_EQ(qtest::run({"mkdir", "-p", dir.file("w/SUB")}), 0);
    ForeignFiles files;
    files.args("weave", dir.file("w/SATIN.WVE"), {"10", "01"});
    files.args("weave", dir.file("w/SUB/X3.WVE"), {"100"});
    files.args("weave", dir.file("w/m.wve"), {"1000"});
    files.add("jdn", dir.file("c.dis"), R"({"inf": ["FIL_ORD|1|y|c|1|"], "design": ["0011", "0011"], "ndl": [
        "Corde|2|1|x|",
        "glb|C:\\WEAVES\\satin.wve|0|0|0|1|1|x|y|",
        "glb|C:\\WEAVES\\sub\\x3.wve|0|1|0|2|1|x|y|",
        "glb|C:\\W\\m.wve|300|0|0|1|1|x|y|",
        "glb|C:\\W\\m.wve|1|0|0|3|1|x|y|",
        "glb|C:\\W\\m.wve|1|3|1|1|1|x|y|",
        "add|a|X|b|c|d|", "add|a|E|b|c|d|", "add|a|X|b|c|d|", "add|a|X|b|c|d|", "add|a|BF|b|c|d|",
        "RAG|1|2|1|0|x|"]})");
    files.add("jdn", dir.file("d.dis"), R"({"inf": ["FIL_ORD|1|y|c|1|"], "design": ["0"], "ndl": [
        "Corde|1|3|x|", "glb|C:\\W\\gone.wve|0|0|0|1|2|x|y|"]})");
    files.write(dir);
    const std::string out = run({"--set", "PATH_WEAVES_JDN=" + dir.file("w/"), "load:0", dir.file("c.dis")});
    EXPECT_TRUE(has(out, "systems 2x1 conversion 3")) << out;
    // Two systems across: the layers; the weft-wish settings as they were.
    EXPECT_TRUE(has(out, "layers 2 1"));
    EXPECT_TRUE(has(out, "CONVERSION_TYPE=3"));
    EXPECT_TRUE(has(out, "SKIP_WW=1 1"));
    EXPECT_TRUE(has(out, "ALWAYS_WW=1"));
    // Lines naming a colour or a system outside the list are left out; add
    // lines follow the glb lines they count with.
    EXPECT_TRUE(has(out, "intval 0 dstIndex 0 glbIndex 0 x 1 y 1"));
    EXPECT_TRUE(has(out, "intval 0 dstIndex 256 glbIndex 1 x 2 y 1"));
    EXPECT_TRUE(has(out, "intval 1 dstIndex 1 glbIndex 4 x 1 y 1"));
    EXPECT_EQ(out.find("glbIndex 2"), std::string::npos);
    EXPECT_EQ(out.find("glbIndex 3"), std::string::npos);
    EXPECT_TRUE(has(out, "index 0 weave 0 value X"));
    EXPECT_TRUE(has(out, "index 1 weave 256 value E"));
    EXPECT_TRUE(has(out, "index 4 weave 1 value BF"));
    EXPECT_EQ(out.find("index 2 weave"), std::string::npos);
    // Inverted satin, X3 rolled by its move, m moved 3 one column at a time
    // and flipped (B: inverted, top-bottom; F: left-right), shifted by 1.
    EXPECT_TRUE(has(out, "weave 0 name satin.wve move 0 0 mirror 0 0 invert 1"));
    EXPECT_TRUE(has(out, "weave 256 name x3.wve move 1 0 mirror 1 0 invert 0")) << out;
    EXPECT_TRUE(has(out, "weave 1 name m.wve move 3 1 mirror 1 1 invert 1"));
    EXPECT_EQ(assigned(out, 0, 1), "3 1\n100\n");
    // The two systems of colour 0 composed: 2 x lcm(2, 3) by 1 x lcm(2, 1).
    EXPECT_EQ(assigned(out, 0, 0), "12 2\n011000110010\n110010011000\n") << assigned(out, 0, 0);
    // Colour 1 has no weave for its second system: its line, its weave kept.
    EXPECT_TRUE(has(out, "MISSING weave 1, 0 "));
    EXPECT_EQ(assigned(out, 1, 0), "4 1\n1101\n");
    // A weave that is nowhere: its line.
    const std::string out2 = run({"--set", "PATH_WEAVES_JDN=" + dir.file("w/"), "load:0", dir.file("d.dis")});
    EXPECT_TRUE(has(out2, "systems 1x3 conversion 7")) << out2;
    // One system across, three down: type 7 with three weft systems, always
    // weft-wish on all three, no skipping.
    EXPECT_TRUE(has(out2, "layers 1 3"));
    EXPECT_TRUE(has(out2, "CONVERSION_TYPE=7"));
    EXPECT_TRUE(has(out2, "EXTRA_WW_SYSTEM=3"));
    EXPECT_TRUE(has(out2, "ALWAYS_WW=3"));
    EXPECT_TRUE(has(out2, "SKIP_WW=0 0"));
    EXPECT_TRUE(has(out2, "SKIP_GROUND_WW=0"));
    EXPECT_TRUE(has(out2, "Can't load weave W/gone.wve"));
}

// A move rolls the weave one column at a time for each of its steps, either
// sign, so a move past the width comes round; the next archive's list starts
// from an empty assignment.
TEST(JdnArchive, MovesRollRoundAndTheListClearsTheAssignment) {
    qtest::TempDir dir;
    ASSERT_EQ(qtest::run({"mkdir", "-p", dir.file("w")}), 0);
    ForeignFiles files;
    files.args("weave", dir.file("w/m.wve"), {"1000"});
    files.add("jdn", dir.file("a.dis"), R"({"inf": ["FIL_ORD|1|y|c|1|"], "design": ["012"], "ndl": [
        "Corde|1|1|x|", "glb|C:\\W\\m.wve|0|6|0|1|1|x|y|", "glb|C:\\W\\m.wve|1|-7|0|1|1|x|y|",
        "glb|C:\\W\\m.wve|2|4|0|1|1|x|y|"]})");
    files.add("jdn", dir.file("b.dis"), R"({"inf": ["FIL_ORD|1|y|c|1|"], "design": ["012"], "ndl": ["Corde|1|1|x|"]})");
    files.write(dir);
    const std::string jdnWeaves = "PATH_WEAVES_JDN=" + dir.file("w/");
    std::string out = run({"--set", jdnWeaves, "load:0", dir.file("a.dis")});
    EXPECT_TRUE(has(out, "weave 0 name m.wve move 6 0 mirror 0 0 invert 0")) << out;
    EXPECT_EQ(assigned(out, 0, 0), "4 1\n0010\n");
    EXPECT_EQ(assigned(out, 1, 0), "4 1\n0001\n");
    EXPECT_EQ(assigned(out, 2, 0), "4 1\n1000\n");
    // A list without weaves after it: none of the first archive's weaves stay.
    out = run({"--set", jdnWeaves, "load:0", dir.file("a.dis"), "load:0", dir.file("b.dis")});
    EXPECT_TRUE(has(out, "status 1\nstatus 1")) << out;
    EXPECT_EQ(out.find("\nassign "), std::string::npos) << out;
}

// A weave-list name that would leave the JD&N weave folder is refused.
TEST(JdnArchive, WeaveNamesStayInTheWeaveFolder) {
    qtest::TempDir dir;
    ASSERT_EQ(qtest::run({"mkdir", "-p", dir.file("w")}), 0);
    ForeignFiles files;
    files.args("weave", dir.file("outside.wve"), {"10", "01"});
    files.args("weave", dir.file("w/inside.wve"), {"1"});
    files.add("jdn", dir.file("o.dis"), R"({"inf": ["FIL_ORD|1|y|c|1|"], "design": ["01"], "ndl": [
        "Corde|1|1|x|", "glb|C:\\..\\outside.wve|0|0|0|1|1|x|y|", "glb|C:\\W\\inside.wve|1|0|0|1|1|x|y|"]})");
    files.write(dir);
    const std::string out = run({"--set", "PATH_WEAVES_JDN=" + dir.file("w/"), "load:0", dir.file("o.dis")});
    EXPECT_TRUE(has(out, "status 1")) << out;
    EXPECT_TRUE(has(out, "Refused weave name ../outside.wve")) << out;
    EXPECT_EQ(out.find("name outside.wve"), std::string::npos) << out;
    EXPECT_NE(out.find("name inside.wve"), std::string::npos) << out;
}

}  // namespace

namespace {

// A file named ".wif" that does not load whole as a WIF goes on to the image
// path instead of ending the load.
TEST(WifLoad, FailuresGoOnToTheImagePath) {
    qtest::TempDir dir;
    const std::string wif = qtest::readText(qtest::testdataDir() + "/wif/basic_wif/liftplan with defaults.wif");
    ASSERT_FALSE(wif.empty());
    // Read whole: the WIF's own spacing and its path as the fabric's; the
    // weft spacing field left empty.
    qtest::writeFile(dir.file("good.wif"), wif);
    std::string out = run({"load:0", dir.file("good.wif")});
    EXPECT_TRUE(has(out, "status 1"));
    EXPECT_TRUE(has(out, "path PATH_FABRIC=" + dir.file("good.wif"))) << out.substr(0, 800);
    EXPECT_TRUE(has(out, "weft-spacing "));
    EXPECT_TRUE(has(out, "warp-density 47.1698112"));
    // The loader reads the draft but the extras refuse ten "[WIF]" lines:
    // the image path loads the draft as a weave under the file's name.
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "[WIF]\r\n";
    qtest::writeFile(dir.file("ten.wif"), ten + wif);
    out = run({"load:0", dir.file("ten.wif")});
    EXPECT_TRUE(has(out, "status 1")) << out.substr(0, 800);
    EXPECT_TRUE(has(out, "BFNAME=ten.wif"));
    EXPECT_FALSE(has(out, "path PATH_FABRIC=" + dir.file("ten.wif")));
    EXPECT_TRUE(has(out, "warp-density 350"));
    // An image under a ".wif" name: its pixels as the weave.
    ASSERT_EQ(qtest::run({"convert", "-size", "3x2", "xc:white", "-fill", "black", "-draw", "point 0,0", "-draw",
                          "point 2,1", "png:" + dir.file("image.wif")}),
              0);
    out = run({"load:0", dir.file("image.wif")});
    EXPECT_TRUE(has(out, "status 1")) << out.substr(0, 800);
    EXPECT_TRUE(has(out, "ends 3"));
    EXPECT_TRUE(has(out, "picks 2"));
    // Neither a WIF nor an image: refused.
    qtest::writeFile(dir.file("text.wif"), "plain words\n");
    EXPECT_TRUE(has(run({"load:0", dir.file("text.wif")}), "status 0"));
}

}  // namespace
