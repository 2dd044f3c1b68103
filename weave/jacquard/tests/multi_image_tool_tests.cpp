// End to end: three design images, conversion settings and a loom layout
// written here; qfabric --multi-image converts the images one after the
// other and writes a TXT card for each, equal to the card of the same image
// converted alone; the report in the run's folder lists the three rows, is
// sound HTML and every picture it shows lies beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "design_bmp.h"
#include "qtest.h"
#include "weave_writer.h"

namespace {

using weavegen::line;

std::string block(const weavegen::Rows &rows) {
    return line("BINDING") + line("DIM=", std::to_string(rows[0].size()) + " " + std::to_string(rows.size())) +
           line("BATMAP=") + weavegen::weaveBytes(rows, int(rows[0].size())) + line("END");
}

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct Fixture {
    qtest::TempDir dir;
    std::string conversion, layout;
    std::vector<std::string> images;
    Fixture() {
        conversion = dir.file("conv.txt");
        layout = dir.file("l.lay");
        const weavegen::Rows plain = {"10", "01"}, twill = {"110", "011", "101"}, satin = {"10000", "00100", "00001",
                                                                                         "01000", "00010"};
        qtest::writeFile(conversion, line("CONVERSION") + line("CONVERSION_TYPE=", "3") + line("WEAVE_NO=", "0 0 0") +
                                         block(plain) + line("WEAVE_NO=", "255 0 0") + block(twill) +
                                         line("WEAVE_NO=", "0 0 255") + block(satin) + line("END"));
        qtest::writeFile(layout, line("LOOM_LAYOUT") + line("NO_HOOKS=", "12") + line("HOOK_LAYOUT=", "12B") +
                                     line("ELONAGATE_SELVEDGE=", "0") + line("END"));
        // The colours are in the same order of frequency in each image: the
        // assignment, taken over from image to image, means the same weaves.
        const std::vector<std::vector<std::vector<uint8_t>>> designs = {
            {{0, 0, 1, 1, 2, 2}, {1, 1, 1, 0, 0, 0}, {2, 0, 2, 0, 2, 0}},
            {{0, 0, 1}, {0, 1, 2}},
            {{1, 0}, {0, 2}, {2, 1}, {0, 0}}};
        const char *names[3] = {"a.bmp", "b_12.bmp", "c&d.bmp"};
        for (int i = 0; i < 3; ++i) {
            images.push_back(dir.file(names[i]));
            qtest::writeFile(images.back(), designbmp::indexedBmp(designs[size_t(i)], {0x000000, 0xff0000, 0x0000ff}));
        }
    }
    std::vector<std::string> base() const {
        return {"env", "HOME=" + dir.path(), QFABRIC_PATH, "--set", "JAC_WEAVE_X=12", "--set", "JAC_WEAVE_Y=6"};
    }
};

}  // namespace

TEST(MultiImageTool, ConvertsEachImageToTheCardItGivesAlone) {
    Fixture f;
    const std::string cards = f.dir.file("cards");
    ASSERT_EQ(qtest::run({"mkdir", cards}), 0);
    std::vector<std::string> argv = f.base();
    // The first design gives the palette the conversion's colours map to.
    for (const std::string &a : {std::string("design"), f.images[0], std::string("conversion"), f.conversion,
                                 std::string("loomlayout"), f.layout,
                                 std::string("--format"), std::string("20"), std::string("--multi-image"), cards})
        argv.push_back(a);
    argv.insert(argv.end(), f.images.begin(), f.images.end());
    std::string out;
    ASSERT_EQ(qtest::run(argv, &out), 0) << out;
    std::vector<std::string> cardPaths;
    std::string reportPath;
    for (const std::string &l : lines(out)) {
        std::istringstream in(l);
        std::string word;
        in >> word;
        if (word == "row") {
            int row = 0, state = 0;
            std::string path;
            in >> row >> state >> path;
            EXPECT_EQ(row, int(cardPaths.size()) + 1);
            EXPECT_EQ(state, 2) << l;
            cardPaths.push_back(path);
        } else if (word == "report") {
            in >> reportPath;
        }
    }
    ASSERT_EQ(cardPaths.size(), 3u) << out;
    EXPECT_EQ(cardPaths[0], cards + "/a");
    EXPECT_EQ(cardPaths[1], cards + "/b_12");
    EXPECT_EQ(cardPaths[2], cards + "/c&d");
    for (size_t i = 0; i < 3; ++i) {
        std::vector<std::string> alone = f.base();
        for (const std::string &a : {std::string("design"), f.images[i], std::string("conversion"), f.conversion,
                                     std::string("loomlayout"), f.layout, std::string("--convert"), std::string("0"),
                                     std::string("--card")})
            alone.push_back(a);
        std::string card;
        ASSERT_EQ(qtest::run(alone, &card), 0) << card;
        std::vector<std::string> want;
        bool in = false;
        for (const std::string &l : lines(card)) {
            if (l.rfind("card ", 0) == 0) {
                in = true;
                continue;
            }
            if (!in) continue;
            if (l.rfind("hooktypes", 0) == 0) break;
            want.push_back(l);
        }
        ASSERT_FALSE(want.empty()) << card;
        std::vector<std::string> got = lines(readAll(cardPaths[i]));
        for (std::string &l : got)
            if (!l.empty() && l.back() == '\r') l.pop_back();
        EXPECT_EQ(got, want) << f.images[i];
    }
    // The report: in the run's folder under DIR, sound HTML, its pictures
    // beside it, the three rows with their names escaped.
    ASSERT_FALSE(reportPath.empty());
    EXPECT_EQ(reportPath.rfind(cards + "/", 0), 0u) << reportPath;
    const std::string page = readAll(reportPath);
    EXPECT_NE(page.find("c&amp;d.bmp"), std::string::npos);
    EXPECT_NE(page.find("<td>b_12<td align=center>12<td align=center>0"), std::string::npos) << page;
    const std::string script =
        "import html.parser, os, sys\n"
        "class P(html.parser.HTMLParser):\n"
        "    def __init__(s):\n"
        "        super().__init__(); s.imgs = []; s.rows = 0\n"
        "    def handle_starttag(s, tag, attrs):\n"
        "        if tag == 'img': s.imgs.append(dict(attrs)['src'])\n"
        "        if tag == 'tr': s.rows += 1\n"
        "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
        "folder = os.path.dirname(sys.argv[1])\n"
        "missing = [i for i in p.imgs if not os.path.isfile(os.path.join(folder, i))]\n"
        "print(len(p.imgs), len(missing), p.rows)\n";
    std::string parsed;
    ASSERT_EQ(qtest::run({"python3", "-c", script, reportPath}, &parsed), 0) << parsed;
    // Three rows with two pictures each, all present; the tables' rows.
    EXPECT_EQ(parsed.substr(0, parsed.find(' ', parsed.find(' ') + 1)), "6 0") << parsed;
}

namespace {

struct RunResult {
    std::vector<std::string> rows;  // "N STATE"
    std::string report, out;
    std::vector<std::string> threads;  // the report's "ExP" of each row
};

RunResult runMulti(const Fixture &f, const std::string &conversion, const std::vector<std::string> &before,
                   const std::vector<std::string> &images, const std::string &cards) {
    std::vector<std::string> argv = f.base();
    for (const std::string &a : {std::string("design"), f.images[0], std::string("conversion"), conversion,
                                 std::string("loomlayout"), f.layout, std::string("--format"), std::string("20")})
        argv.push_back(a);
    argv.insert(argv.end(), before.begin(), before.end());
    argv.push_back("--multi-image");
    argv.push_back(cards);
    argv.insert(argv.end(), images.begin(), images.end());
    RunResult r;
    qtest::run(argv, &r.out);
    for (const std::string &l : lines(r.out)) {
        if (l.rfind("row ", 0) == 0) r.rows.push_back(l.substr(4, l.find(' ', l.find(' ', 4) + 1) - 4));
        if (l.rfind("report ", 0) == 0) r.report = l.substr(7);
    }
    if (r.report != "-") {
        const std::string page = readAll(r.report);
        for (size_t at = page.find("<br>"); at != std::string::npos; at = page.find("<br>", at + 4)) {
            const size_t end = page.find(' ', at + 4);
            const std::string item = page.substr(at + 4, end - at - 4);
            if (item.find('x') != std::string::npos && page.compare(end + 1, 1, "t") == 0) r.threads.push_back(item);
        }
    }
    return r;
}

}  // namespace

TEST(MultiImageTool, RowsOptionsAndWeaveSizes) {
    Fixture f;
    int n = 0;
    auto folder = [&] {
        const std::string d = f.dir.file("cards" + std::to_string(++n));
        qtest::run({"mkdir", d});
        return d;
    };
    const std::string &a = f.images[0], &b = f.images[1], &c = f.images[2];
    // Rows 1, 5 and 9 filled: those three converted, the rest skipped.
    RunResult r = runMulti(f, f.conversion, {}, {a, "-", "-", "-", b, "-", "-", "-", c}, folder());
    EXPECT_EQ(r.rows, (std::vector<std::string>{"1 2", "5 2", "9 2"})) << r.out;
    EXPECT_NE(r.report, "-");
    // Without pictures and report: no picture files and no page.
    const std::string quiet = folder();
    r = runMulti(f, f.conversion, {"--multi-image-command", "14"}, {a, b}, quiet);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"1 2", "2 2"})) << r.out;
    EXPECT_EQ(r.report, "-");
    std::string found;
    qtest::run({"find", quiet, "-name", "*.png", "-o", "-name", "*.jpg", "-o", "-name", "*.html"}, &found);
    EXPECT_EQ(found, "");
    // The weave size modes: the images are 6x3, 3x2 and 2x4; the size in
    // force before the run is 12x6; the system 2 x 3.
    struct Mode {
        int mode;
        std::vector<std::string> threads;
    };
    // Mode 0 keeps the size each design loads with (its pixels); mode 1 the
    // 12 ends and picks in the design's proportion (equal densities), the
    // 8 of the 3x2 design rounded up to the system's 3.
    for (const Mode &m : {Mode{0, {"6x3", "3x2", "2x4"}}, Mode{1, {"12x6", "12x9", "12x24"}},
                          Mode{2, {"12x6", "12x6", "12x6"}}, Mode{3, {"12x9", "6x6", "4x12"}}}) {
        const std::string conv = f.dir.file("conv" + std::to_string(m.mode) + ".txt");
        std::string text = readAll(f.conversion);
        text.insert(text.find(line("WEAVE_NO=", "0 0 0")),
                    line("MJ_WEAVE_SIZE=", std::to_string(m.mode)) + line("JAC_SYSTEM=", "2 3"));
        qtest::writeFile(conv, text);
        r = runMulti(f, conv, {}, {a, b, c}, folder());
        EXPECT_EQ(r.threads, m.threads) << "mode " << m.mode << "\n" << r.out;
    }
}

// A run stopped after its first step: that row's card is complete, the
// others wait, no report and no execution list; a full run afterwards in the
// same folder writes the same first card and goes to the end.
TEST(MultiImageTool, StopMidRunKeepsTheRowsDone) {
    Fixture f;
    const std::string cards = f.dir.file("cards");
    ASSERT_EQ(qtest::run({"mkdir", cards}), 0);
    const std::vector<std::string> images = {f.images[0], f.images[1], f.images[2]};
    RunResult r = runMulti(f, f.conversion, {"--multi-image-steps", "1"}, images, cards);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"1 2", "2 0", "3 0"})) << r.out;
    EXPECT_EQ(r.report, "-");
    // Only the first card, complete; the run's folder made, empty.
    const std::vector<std::string> files = qtest::listFiles(cards);
    EXPECT_EQ(files, std::vector<std::string>{cards + "/a"});
    const std::string first = readAll(cards + "/a");
    EXPECT_EQ(lines(first).size(), 6u) << first;
    std::string folders;
    qtest::run({"find", cards, "-mindepth", "1", "-type", "d"}, &folders);
    EXPECT_EQ(lines(folders).size(), 1u) << folders;
    r = runMulti(f, f.conversion, {}, images, cards);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"1 2", "2 2", "3 2"})) << r.out;
    EXPECT_EQ(readAll(cards + "/a"), first);
    EXPECT_NE(r.report, "-");
}

// JC5 cards close with the controller's execution list under the dated
// folder's name: every card of the run with its executions and picks.
TEST(MultiImageTool, JC5CardsCloseWithTheExecutionList) {
    Fixture f;
    const std::string cards = f.dir.file("cards");
    ASSERT_EQ(qtest::run({"mkdir", cards}), 0);
    std::vector<std::string> argv = f.base();
    for (const std::string &a : {std::string("design"), f.images[0], std::string("conversion"), f.conversion,
                                 std::string("loomlayout"), f.layout, std::string("--format"), std::string("7"),
                                 std::string("--multi-image"), cards})
        argv.push_back(a);
    argv.insert(argv.end(), f.images.begin(), f.images.end());
    std::string out;
    ASSERT_EQ(qtest::run(argv, &out), 0) << out;
    const std::vector<std::string> lists = qtest::listFiles(cards, ".jx5");
    ASSERT_EQ(lists.size(), 1u) << out;
    std::string name = lists[0].substr(cards.size() + 1);
    name.resize(name.size() - 4);
    ASSERT_EQ(name.size(), 10u) << name;  // the date, dd-mm-yyyy
    auto be = [](std::initializer_list<uint32_t> words) {
        std::string s;
        for (uint32_t w : words)
            for (int k = 24; k >= 0; k -= 8) s += char(w >> k);
        return s;
    };
    const std::string want = std::string("\x81\xFE\x01\x00", 4) + be({1, 1, 10}) + name + be({3}) +
                             be({200, 13, 1, 0}) + "a.jc5" + be({200, 16, 12, 0}) + "b_12.jc5" + be({200, 15, 1, 0}) +
                             "c&d.jc5";
    EXPECT_EQ(readAll(lists[0]), want);
    for (const char *card : {"/a.jc5", "/b_12.jc5", "/c&d.jc5"})
        EXPECT_EQ(readAll(cards + card).substr(0, 2), "\x81\xFE") << card;
}

// With large report pictures (MJ_HTML_ICON_SIZE= 4200) the simulation of a
// weave 48 ends wide and 2 picks high is 4200 pixels wide: it is rendered
// and written all the same.
TEST(MultiImageTool, ASimulationWiderThan4096PixelsIsWritten) {
    Fixture f;
    const std::string cards = f.dir.file("cards");
    ASSERT_EQ(qtest::run({"mkdir", cards}), 0);
    std::vector<std::string> argv = {"env",   "HOME=" + f.dir.path(), QFABRIC_PATH, "--set", "JAC_WEAVE_X=48",
                                     "--set", "JAC_WEAVE_Y=2",        "--set",      "MJ_HTML_ICON_SIZE=4200"};
    for (const std::string &a : {std::string("design"), f.images[1], std::string("conversion"), f.conversion,
                                 std::string("loomlayout"), f.layout, std::string("--format"), std::string("20"),
                                 std::string("--multi-image"), cards, f.images[1]})
        argv.push_back(a);
    std::string out;
    ASSERT_EQ(qtest::run(argv, &out), 0) << out;
    std::string found;
    qtest::run({"find", cards, "-name", "*.jpg"}, &found);
    const std::vector<std::string> pictures = lines(found);
    ASSERT_EQ(pictures.size(), 1u) << found << out;
    // The picture's size from its JPEG frame header.
    const std::string jpeg = readAll(pictures[0]);
    int width = 0, height = 0;
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xff && (uint8_t(jpeg[i + 1]) == 0xc0 || uint8_t(jpeg[i + 1]) == 0xc2)) {
            height = uint8_t(jpeg[i + 5]) << 8 | uint8_t(jpeg[i + 6]);
            width = uint8_t(jpeg[i + 7]) << 8 | uint8_t(jpeg[i + 8]);
            break;
        }
    EXPECT_GT(width, 4096) << width << "x" << height;
    EXPECT_GT(height, 0);
}
