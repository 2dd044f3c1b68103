// End to end: a weave and a loom layout written here, the card printed and
// written by qfabric, each card file read back (through libQload's reader of
// its format, or as text) and compared with the printed card.
#include <dirent.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qtest.h"
#include "weave_writer.h"

using weavegen::line;

namespace {

struct Fixture {
    qtest::TempDir dir;
    std::string outDir;

    Fixture(int hooks, int weftBytes, int dos, int gzip = 0) {
        outDir = dir.file("out");
        EXPECT_EQ(qtest::run({"mkdir", outDir}), 0);
        const weavegen::Rows weave = weavegen::randomRows(37, 6, uint32_t(hooks * 7 + weftBytes));
        qtest::writeFile(dir.file("w.wea"), line("BINDING") + line("DIM=", "37 6") + line("BATMAP=") +
                                                weavegen::weaveBytes(weave, 37) + line("END"));
        qtest::writeFile(dir.file("l.lay"), line("LOOM_LAYOUT") + line("NO_HOOKS=", std::to_string(hooks)) +
                                                line("WEFT_BYTES=", std::to_string(weftBytes)) +
                                                line("DO_DOS_JAC=", std::to_string(dos)) +
                                                line("DO_GZIP_JAC=", std::to_string(gzip)) +
                                                line("HOOK_LAYOUT=", std::to_string(hooks) + "B") + line("END"));
    }

    // qfabric's output lines and exit status for the extra arguments.
    int run(const std::vector<std::string> &extra, std::vector<std::string> &lines,
            const std::string &prefix = "") const {
        std::vector<std::string> argv;
        if (!prefix.empty()) argv = {"sh", "-c", prefix + " exec \"$@\"", "sh"};
        const std::vector<std::string> base = {"env", "HOME=" + dir.path(), QFABRIC_PATH,
                                               "weave", dir.file("w.wea"), "loomlayout", dir.file("l.lay")};
        argv.insert(argv.end(), base.begin(), base.end());
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::string out;
        const int status = qtest::run(argv, &out);
        lines.clear();
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            if (!lines.empty() || l.rfind("card ", 0) == 0 || l.rfind("written ", 0) == 0) lines.push_back(l);
        return status;
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR *d = opendir(outDir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};

// The printed card: its rows of 0 and 1.
std::vector<std::string> cardRows(const std::vector<std::string> &lines) {
    std::vector<std::string> rows;
    int n = 0, bits = 0;
    if (lines.empty() || std::sscanf(lines[0].c_str(), "card %d %d", &n, &bits) != 2) return rows;
    for (int r = 1; r <= n && r < int(lines.size()); ++r) rows.push_back(lines[size_t(r)]);
    return rows;
}

// A PBM (P4) read into rows of 0 and 1.
std::vector<std::string> pbmRows(const std::string &pbm) {
    std::istringstream in(pbm);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    in.get();
    std::vector<std::string> rows;
    if (magic != "P4") return rows;
    const size_t stride = size_t(w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        std::string bytes(stride, '\0'), row;
        in.read(bytes.data(), std::streamsize(stride));
        for (int x = 0; x < w; ++x) row += char('0' + ((uint8_t(bytes[size_t(x) / 8]) >> (7 - x % 8)) & 1));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(CardWriterTool, WrittenCardsReadBackAsTheCard) {
    struct Case {
        int format, hooks, weftBytes, dos, gzip;
        const char *file;    // the name written for the card name "rose"
        int loader;          // libQload's reader, -1 for the text layout
        const char *unpack;  // the outside program that unpacks the file first
    };
    const Case cases[] = {
        {0, 24, 0, 0, 0, "rose.j1p", 22, ""},      {0, 300, 2, 0, 0, "rose.j1p", 22, ""},
        {0, 8, 0, 0, 0, "rose.j1p", 22, ""},       {20, 24, 0, 0, 0, "rose", -1, ""},
        {20, 116, 1, 1, 0, "rose", -1, ""},        {1, 24, 0, 0, 0, "rose.ep", 8, ""},
        {1, 1000, 2, 0, 1, "rose.ep_", 8, "msexpand"}, {2, 40, 1, 0, 0, "rose.wea", 18, ""},
        {4, 1344, 0, 0, 0, "rose.jc3", 13, ""},    {5, 1344, 0, 0, 0, "rose.1344", 15, ""},
        {6, 1528, 1, 1, 0, "rose.jc4", 12, ""},    {7, 100, 2, 0, 0, "rose.jc5", 14, ""},
        {8, 64, 0, 0, 1, "rose.zc5", 14, "gzip -d"}, {11, 50, 0, 0, 0, "rose.upt", 41, ""},
        {40, 24, 1, 0, 0, "rose.wif", 21, ""},
        // Dobby looms: the card is the weave's lifting plan as the file reads.
        {24, 24, 0, 0, 0, "rose.pat", 56, ""},     {27, 24, 0, 0, 0, "rose", 51, ""},
        {28, 24, 0, 0, 0, "rose.arm", 37, ""},     {35, 24, 0, 0, 0, "rose.db1", 20, ""},
        {36, 24, 0, 0, 0, "rose.uwf", 38, ""},     {38, 24, 0, 0, 0, "rose.dp5", 69, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE("format " + std::to_string(k.format) + " hooks " + std::to_string(k.hooks));
        Fixture f(k.hooks, k.weftBytes, k.dos, k.gzip);
        std::vector<std::string> lines;
        ASSERT_EQ(f.run({"--format", std::to_string(k.format), "--card", "--write-card", f.outDir + "/rose"}, lines),
                  0);
        const std::vector<std::string> card = cardRows(lines);
        ASSERT_EQ(card.size(), 6u);
        EXPECT_NE(card[0].find('1'), std::string::npos);
        std::string path = f.outDir + "/" + k.file;
        EXPECT_EQ(lines.back(), "written " + path);
        EXPECT_EQ(f.entries(), std::vector<std::string>{k.file});
        if (k.loader < 0) {
            const std::string eol = k.dos ? "\r\n" : "\n";
            std::string want;
            for (const std::string &r : card) want += r + eol;
            EXPECT_EQ(qtest::readText(path), want);
            continue;
        }
        if (k.unpack[0]) {
            const std::string plain = f.dir.file(k.format == 1 ? "plain.ep" : "plain");
            ASSERT_EQ(qtest::run({"sh", "-c", std::string(k.unpack) + " <\"$1\" >\"$2\"", "sh", path, plain}), 0);
            path = plain;
        }
        // Muller cards are read top first: card row 0 is the bottom row.
        const bool topFirst = k.format == 11;
        std::string report, pbm;
        ASSERT_EQ(qtest::run({QLOAD_PATH, "--loader", std::to_string(k.loader), path}, &report), 0);
        EXPECT_NE(report.find(topFirst ? "bottom-up: 0" : "bottom-up: 1"), std::string::npos) << report;
        ASSERT_EQ(qtest::run({QLOAD_PATH, "--ppm", "--loader", std::to_string(k.loader), path}, &pbm), 0);
        std::vector<std::string> back = pbmRows(pbm);
        if (topFirst) back = std::vector<std::string>(back.rbegin(), back.rend());
        ASSERT_EQ(back.size(), card.size());
        // The card's columns first (the hooks of these cards fill whole bytes,
        // so hooks and control bytes stand side by side as in the card); the
        // format's own columns after them clear.
        for (size_t r = 0; r < card.size(); ++r) {
            EXPECT_EQ(back[r].substr(0, card[r].size()), card[r]);
            EXPECT_EQ(back[r].find('1', card[r].size()), std::string::npos);
        }
    }
}

TEST(CardWriterTool, RefusalsAndFailuresLeaveEveryFileAsItWas) {
    struct Case {
        int format;
        const char *prefix;  // shell words run before qfabric
        const char *why;
    };
    // Formats without a writer are refused; a file size limit makes the write
    // fail part way (the signal ignored, so the write reports the error).
    const Case cases[] = {
        {18, "", "no writer"},
        {47, "", "no writer"},
        {20, "trap '' XFSZ; ulimit -f 1;", "write fails"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.why);
        Fixture f(300, 0, 0);
        const std::string old = f.outDir + "/rose";
        qtest::writeFile(old, std::string("old card\n"));
        std::vector<std::string> lines;
        EXPECT_EQ(f.run({"--format", std::to_string(k.format), "--write-card", f.outDir + "/rose"}, lines, k.prefix),
                  1);
        for (const std::string &l : lines) EXPECT_EQ(l.rfind("written ", 0), std::string::npos) << l;
        EXPECT_EQ(f.entries(), std::vector<std::string>{"rose"});
        EXPECT_EQ(qtest::readText(old), "old card\n");
    }
}
