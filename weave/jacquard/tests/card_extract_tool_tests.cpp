// End to end through qfabric: a weave and a loom layout written here, their
// card printed, written back as a weave file and turned into a weave again by
// the layout; the card read back as the current weave; the header and footer
// built into the weave and written as "-footer" and "-header" cards and
// fabrics that read back.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "qtest.h"
#include "weave_writer.h"

using weavegen::line;

namespace {

struct Output {
    int status = 0;
    std::string text;
    std::vector<std::string> lines;
    // The rows of the last "weave E P" dump (or of the "card R B" print).
    std::vector<std::string> block(const std::string &head, int *a = nullptr, int *b = nullptr) const {
        std::vector<std::string> rows;
        for (size_t i = 0; i < lines.size(); ++i) {
            int x = 0, y = 0;
            if (lines[i].rfind(head + " ", 0) != 0 || std::sscanf(lines[i].c_str() + head.size(), "%d %d", &x, &y) != 2)
                continue;
            rows.clear();
            const int n = head == "card" ? x : y;
            for (int r = 1; r <= n && i + size_t(r) < lines.size(); ++r) rows.push_back(lines[i + size_t(r)]);
            if (a) *a = x;
            if (b) *b = y;
        }
        return rows;
    }
    std::string valueOf(const std::string &key) const {
        std::string v;
        for (const std::string &l : lines)
            if (l.rfind(key + " ", 0) == 0) v = l.substr(key.size() + 1);
        return v;
    }
};

Output runQfabric(const qtest::TempDir &dir, const std::vector<std::string> &files, const std::vector<std::string> &extra,
                  const std::vector<std::string> &settings = {}) {
    std::vector<std::string> argv = {"env", "HOME=" + dir.path(), QFABRIC_PATH};
    for (const std::string &s : settings) argv.insert(argv.end(), {"--set", s});
    argv.insert(argv.end(), files.begin(), files.end());
    argv.insert(argv.end(), extra.begin(), extra.end());
    Output o;
    o.status = qtest::run(argv, &o.text);
    std::istringstream in(o.text);
    for (std::string l; std::getline(in, l);) o.lines.push_back(l);
    return o;
}

std::string weaveFile(const weavegen::Rows &rows) {
    const int w = int(rows[0].size());
    return line("BINDING") + line("DIM=", std::to_string(w) + " " + std::to_string(rows.size())) + line("BATMAP=") +
           weavegen::weaveBytes(rows, w) + line("END");
}

std::string layoutFile(int hooks, int weftBytes, const std::string &hookLayout, const std::string &weftLayout,
                       const std::string &more = "") {
    const weavegen::Rows sel = {"110", "011"};
    return line("LOOM_LAYOUT") + line("NO_HOOKS=", std::to_string(hooks)) +
           line("WEFT_BYTES=", std::to_string(weftBytes)) + line("HOOK_LAYOUT=", hookLayout) +
           (weftLayout.empty() ? std::string() : line("WEFT_LAYOUT=", weftLayout)) + line("ELONAGATE_SELVEDGE=", "0") +
           more + line("WEAVE_NO=", "0") + line("BINDING") + line("DIM=", "3 2") + line("BATMAP=") +
           weavegen::weaveBytes(sel, 3) + line("END") + line("END");
}

std::string column(const std::vector<std::string> &rows, size_t x) {
    std::string c;
    for (const auto &r : rows) c += x < r.size() ? r[x] : '?';
    return c;
}

std::vector<std::string> entries(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(CardExtractTool, CardBackToItsWeaveByTheLayout) {
    qtest::TempDir dir;
    const weavegen::Rows weave = weavegen::randomRows(16, 12, 86);
    qtest::writeFile(dir.file("w.wea"), weaveFile(weave));
    // Selvedges, weave hooks, a shuttle zone; a weft byte holding a stop hook.
    qtest::writeFile(dir.file("l.lay"), layoutFile(24, 1, "2C 16B 2D 4E", "1K 7A"));
    const Output card = runQfabric(dir, {"weave", dir.file("w.wea"), "loomlayout", dir.file("l.lay")}, {"--card"},
                                   {"SAVE_SELVEDGE_IN_FABRIC=0"});
    ASSERT_EQ(card.status, 0) << card.text;
    int rows = 0, bits = 0;
    const auto cardRows = card.block("card", &rows, &bits);
    ASSERT_EQ(rows, 12);
    ASSERT_EQ(bits, 32);
    // The card as the loom file would give it: a weave of 32 ends.
    qtest::writeFile(dir.file("card.wea"), weaveFile(cardRows));
    const Output back = runQfabric(dir, {"weave", dir.file("card.wea"), "loomlayout", dir.file("l.lay")},
                                   {"--extract-layout"}, {"SAVE_SELVEDGE_IN_FABRIC=0"});
    ASSERT_EQ(back.status, 0) << back.text;
    EXPECT_EQ(back.valueOf("extract"), "1");
    int ends = 0, picks = 0;
    const auto got = back.block("weave", &ends, &picks);
    EXPECT_EQ(ends, 16);
    EXPECT_EQ(picks, 12);
    EXPECT_EQ(got, std::vector<std::string>(weave.begin(), weave.end()));
    // A weave without a weft pattern raises no shuttle hook: the first colour.
    EXPECT_EQ(back.valueOf("sequence 1"), "25");

    // The card read back as the current weave: its weave and selvedge zones,
    // the shuttle zone cleared; ends that never change are removed; 40 empty
    // ends on each side.
    const Output cw = runQfabric(dir, {"weave", dir.file("w.wea"), "loomlayout", dir.file("l.lay")}, {"--card-to-weave"},
                                 {"SAVE_SELVEDGE_IN_FABRIC=0"});
    ASSERT_EQ(cw.status, 0) << cw.text;
    EXPECT_EQ(cw.valueOf("card-to-weave"), "1");
    const auto w2 = cw.block("weave", &ends, &picks);
    std::vector<std::string> kept;
    for (size_t x = 0; x < 20; ++x) {
        const std::string c = column(cardRows, x);
        if (c.find('0') != std::string::npos && c.find('1') != std::string::npos) kept.push_back(c);
    }
    const size_t k = kept.size();
    ASSERT_GE(k, 16u);
    ASSERT_EQ(size_t(ends), 40 + k + 40);
    ASSERT_EQ(picks, 12);
    for (size_t x = 0; x < 40; ++x) {
        EXPECT_EQ(column(w2, x), std::string(12, '0'));
        EXPECT_EQ(column(w2, 40 + k + x), std::string(12, '0'));
    }
    for (size_t x = 0; x < k; ++x) EXPECT_EQ(column(w2, 40 + x), kept[x]) << x;
    EXPECT_EQ(cw.valueOf("coupe"), "1 3 50");
}

TEST(CardExtractTool, ShuffleOrderText) {
    qtest::TempDir dir;
    qtest::writeFile(dir.file("w.wea"), weaveFile(weavegen::randomRows(8, 4, 3)));
    qtest::writeFile(dir.file("l.lay"), layoutFile(24, 0, "2C 16B 2D 4E", ""));
    const Output o = runQfabric(dir, {"weave", dir.file("w.wea"), "loomlayout", dir.file("l.lay")},
                                {"--shuffle", "8", "2", "1"});
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_EQ(o.valueOf("shuffle-count"), "16");
    EXPECT_EQ(o.valueOf("hook-order"), "\"1 5 2 6 3 7 4 8 \"");
}

TEST(CardExtractTool, HeaderAndFooterIntoTheWeaveAndAsFiles) {
    qtest::TempDir dir;
    const weavegen::Rows weave = weavegen::randomRows(100, 100, 5);
    qtest::writeFile(dir.file("w.wea"), weaveFile(weave));
    qtest::writeFile(dir.file("l.lay"), layoutFile(104, 0, "2C 100B 2D", "", line("CAM_FORMAT=", "20")));
    const std::vector<std::string> files = {"weave", dir.file("w.wea"), "loomlayout", dir.file("l.lay")};
    // Into the weave: 4 + 200 + 100 + 200 + 4 picks, the label in the header.
    Output o = runQfabric(dir, files, {"--hf", "header-text=ROSE", "--header-footer", "0"});
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_EQ(o.valueOf("header-footer"), "1");
    int ends = 0, picks = 0;
    auto rows = o.block("weave", &ends, &picks);
    EXPECT_EQ(ends, 100);
    EXPECT_EQ(picks, 508);
    // The body is the design as it was.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(rows[size_t(204 + i)], weave[size_t(i)]);
    // Shorter blocks, no label, no repeats of the body but 30 picks of it.
    o = runQfabric(dir, files,
                   {"--hf", "header-picks=10", "--hf", "header-separator=2", "--hf", "header-label=0", "--hf",
                    "repeats=0", "--hf", "body-picks=30", "--header-footer", "0"});
    ASSERT_EQ(o.status, 0) << o.text;
    o.block("weave", &ends, &picks);
    EXPECT_EQ(picks, 2 + 10 + 30 + 10 + 2);
    EXPECT_EQ(o.valueOf("unknown"), "");

    // Card files: the body's card, "-footer" and "-header" beside it; the weave left as it was.
    const std::string out = dir.file("out");
    ASSERT_EQ(qtest::run({"mkdir", out}), 0);
    o = runQfabric(dir, files,
                   {"--format", "20", "--write-card", out + "/rose", "--hf", "header-picks=10", "--hf",
                    "header-separator=2", "--hf", "header-label=8", "--hf", "header-text=R", "--header-footer", "1"});
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_EQ(entries(out), (std::vector<std::string>{"rose", "rose-footer", "rose-header"}));
    EXPECT_EQ(o.valueOf("header-footer"), "1");
    rows = o.block("weave", &ends, &picks);
    EXPECT_EQ(picks, 100);
    EXPECT_EQ(rows, std::vector<std::string>(weave.begin(), weave.end()));
    // The footer card: 2 separator picks and 10 footer picks of 104 hooks.
    std::istringstream footer(qtest::readText(out + "/rose-footer"));
    std::vector<std::string> footerRows;
    for (std::string l; std::getline(footer, l);) footerRows.push_back(l);
    ASSERT_EQ(footerRows.size(), 12u);
    EXPECT_EQ(footerRows[0].size(), 104u);

    // JC5 cards close with the controller's execution list: footer, body and
    // header once each, with their picks.
    const std::string jc5 = dir.file("jc5");
    ASSERT_EQ(qtest::run({"mkdir", jc5}), 0);
    o = runQfabric(dir, files,
                   {"--format", "7", "--write-card", jc5 + "/rose", "--hf", "header-picks=10", "--hf",
                    "header-separator=2", "--hf", "header-label=0", "--header-footer", "1"});
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_EQ(entries(jc5), (std::vector<std::string>{"rose-footer.jc5", "rose-header.jc5", "rose.jc5", "rose.jx5"}))
        << o.text;
    auto be = [](std::initializer_list<uint32_t> words) {
        std::string s;
        for (uint32_t w : words)
            for (int k = 24; k >= 0; k -= 8) s += char(w >> k);
        return s;
    };
    EXPECT_EQ(qtest::readText(jc5 + "/rose.jx5"),
              std::string("\x81\xFE\x01\x00", 4) + be({1, 1, 4}) + "rose" + be({3}) + be({200, 23, 1, 12}) +
                  "rose-footer.jc5" + be({200, 16, 1, 100}) + "rose.jc5" + be({200, 23, 1, 12}) + "rose-header.jc5");

    // Fabric files: "-footer" and "-header" fabrics in the fabric's folder.
    const std::string fabrics = dir.file("fabrics");
    ASSERT_EQ(qtest::run({"mkdir", fabrics}), 0);
    o = runQfabric(dir, files,
                   {"--hf", "header-picks=10", "--hf", "header-separator=2", "--hf", "header-label=0",
                    "--header-footer", "2"},
                   {"PATH_FABRIC=" + fabrics + "/rose"});
    ASSERT_EQ(o.status, 0) << o.text;
    const auto saved = entries(fabrics);
    ASSERT_EQ(saved.size(), 2u) << o.text;
    // Named after the fabric as it stands ("noname" for a weave read alone).
    EXPECT_NE(saved[0].find("-footer"), std::string::npos) << saved[0];
    EXPECT_NE(saved[1].find("-header"), std::string::npos) << saved[1];
    const Output back = runQfabric(dir, {"fabric", fabrics + "/" + saved[1]}, {});
    ASSERT_EQ(back.status, 0) << back.text;
    // The header: 10 header picks and 2 separator picks, as wide as the weave hooks.
    EXPECT_EQ(back.valueOf("ends"), "100") << back.text.substr(0, 1000);
    EXPECT_EQ(back.valueOf("picks"), "12");
}
