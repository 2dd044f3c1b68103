// The save formats through qfabric: WIF read back by the loader library,
// qfabric and a small independent reader; weave images read by ImageMagick
// and the weave-image load; colour files read back by the palette readers
// and by an independent reader of the published swatch and book layouts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "qtest.h"
#include "qtest_python.h"
#include "weave_writer.h"

using weavegen::line;

namespace {

// True for a file or a directory, with symbolic links followed; a stat that fails for whatever
// reason counts as absent.
bool exists(const std::string &path) {
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0;
}

// gtest builds a new fixture object for each test, so every test has its own `dir` and names such
// as "x.wif" can recur in several tests. Within one test they name the same file, so a leftover
// from an earlier loop turn has to be kept in mind.
class SaveFormatsTest : public ::testing::Test {
protected:
    qtest::TempDir dir;
    // The programs started by the tests inherit HOME, so what they look up or write there falls
    // inside the test's directory and not in the home of the person running it.
    void SetUp() override { setenv("HOME", dir.path().c_str(), 1); }
    std::string put(const std::string &name, const std::string &bytes) {
        const std::string path = dir.file(name);
        qtest::writeFile(path, bytes);
        return path;
    }
    // Puts qfabric in front of `args` and returns what it printed. The exit status goes to `code`;
    // a caller that passes none won't notice a failure.
    std::string run(const std::vector<std::string> &args, int *code = nullptr) {
        std::vector<std::string> argv{QFABRIC_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        const int c = qtest::run(argv, &out);
        if (code) *code = c;
        // The added newline lets a search such as "\nweave\n" or "\nstatus 1\n" match whole lines
        // even when the line is the very first of the output.
        return "\n" + out;
    }
};

// The lines of a dump that begin with one of `prefixes`.
std::string linesWith(const std::string &dump, const std::vector<std::string> &prefixes) {
    std::istringstream in(dump);
    std::string l, out;
    while (std::getline(in, l))
        for (const std::string &p : prefixes)
            if (l.rfind(p, 0) == 0) {
                // Lines keep the order of the dump, not that of `prefixes`, so two results can be
                // compared as strings. The break keeps a line that fits two prefixes from being
                // copied twice.
                out += l + "\n";
                break;
            }
    return out;
}

// The dump lines that a WIF carries over, but the twist that the reader
// derives from the thickness (compared by twists()).
std::string wifLines(const std::string &dump, bool sequences = true) {
    // Two dumps agree here when the same lines come in the same order. With `sequences` false the
    // "sequence " lines are left out as well, for a source that describes its thread colours in
    // another way.
    std::string out;
    std::istringstream in(linesWith(dump, {"ends ", "picks ", "yarn ", "colour ", "sequence ", "warp-density ",
                                           "weft-density "}));
    std::string l;
    while (std::getline(in, l))
        if (l.find(" Y_TWIST_M=") == std::string::npos && (sequences || l.rfind("sequence ", 0) != 0)) out += l + "\n";
    return out;
}

// The twists of the yarns, by yarn.
std::vector<std::pair<int, double>> twists(const std::string &dump) {
    std::vector<std::pair<int, double>> out;
    std::istringstream in(linesWith(dump, {"yarn "}));
    std::string l;
    while (std::getline(in, l)) {
        const size_t at = l.find(" Y_TWIST_M=");
        // The 5 skips "yarn " and the 11 skips " Y_TWIST_M=". A line "yarn 3 Y_TWIST_M=12.5" gives
        // the pair (3, 12.5); yarn lines with other attributes are passed over.
        if (at != std::string::npos) out.emplace_back(std::atoi(l.c_str() + 5), std::atof(l.c_str() + at + 11));
    }
    return out;
}

// Compares yarn by yarn, in dump order. The tolerance is relative to `b`: a twist of 800 may
// differ by 0.0008, while a twist of 0 has to match exactly.
void expectSameTwists(const std::string &a, const std::string &b) {
    const auto x = twists(a), y = twists(b);
    // Stops before the loop, which would otherwise read past the end of the shorter list. An
    // ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(x[i].first, y[i].first);
        EXPECT_NEAR(x[i].second, y[i].second, 1e-6 * y[i].second) << x[i].first;
    }
}

// The weave rows of a dump (pick 0 first).
std::vector<std::string> weaveRows(const std::string &dump) {
    const size_t from = dump.find("\nweave\n");
    const size_t to = dump.find("\nliftplan\n");
    std::vector<std::string> rows;
    // A dump without a weave, as after a failed load, gives no rows. Callers that compare two
    // results should also check the number of rows, since two empty lists are equal.
    if (from == std::string::npos || to == std::string::npos) return rows;
    // The 7 skips "\nweave\n"; the length ends the text just after the newline that opens
    // "\nliftplan\n". With no rows at all the two markers share that newline, `to` is from + 6 and
    // the length is 0.
    std::istringstream in(dump.substr(from + 7, to - from - 6));
    std::string l;
    while (std::getline(in, l))
        if (!l.empty()) rows.push_back(l);
    return rows;
}

// A WIF with `columns` distinct end columns (each its own shaft), every
// second end repeating an earlier column; colours, spacing and thickness.
std::string draftWif(int columns, int picks) {
    // The first `columns` ends have a shaft each and the remaining half as many repeat one of
    // them: 2 columns make 3 ends, 99 make 148, 320 make 480. A writer that gave every end its own
    // shaft would therefore need more shafts than the draft has.
    const int ends = columns + columns / 2;
    std::string s = "[WIF]\nVersion=1.1\n[CONTENTS]\nCOLOR PALETTE=yes\nWEAVING=yes\nWARP=yes\nWEFT=yes\n"
                    "COLOR TABLE=yes\nTHREADING=yes\nLIFTPLAN=yes\nWARP COLORS=yes\nWEFT COLORS=yes\n"
                    "[COLOR PALETTE]\nEntries=3\nRange=0,255\n[COLOR TABLE]\n1=200,10,10\n2=10,200,10\n3=10,10,200\n";
    s += "[WEAVING]\nShafts=" + std::to_string(columns) + "\nTreadles=" + std::to_string(columns) +
         "\nRising Shed=yes\n";
    s += "[WARP]\nThreads=" + std::to_string(ends) + "\nUnits=centimeters\nSpacing=0.04\nThickness=0.03\n";
    s += "[WEFT]\nThreads=" + std::to_string(picks) + "\nUnits=centimeters\nSpacing=0.05\nThickness=0.04\n";
    s += "[THREADING]\n";
    // WIF counts threads and shafts from 1, the loops from 0. With 40 columns, end 40 takes (280
    // mod 40) + 1 = shaft 1 and end 41 takes (287 mod 40) + 1 = shaft 8.
    for (int e = 0; e < ends; ++e)
        s += std::to_string(e + 1) + "=" + std::to_string(e < columns ? e + 1 : (e * 7) % columns + 1) + "\n";
    // Shaft j is lifted on pick p when bit p of (37 j + 5) mod 2^picks is set:
    // distinct columns for every j below 2^picks.
    s += "[LIFTPLAN]\n";
    for (int p = 0; p < picks; ++p) {
        std::string lifted;
        // The columns differ because 37 is odd, so multiplying by it loses nothing modulo a power
        // of two. Shaft 0 has the value 5, binary 101, and rises on picks 0 and 2; shaft 1 has 42,
        // binary 101010, and rises on picks 1, 3 and 5.
        for (int j = 0; j < columns; ++j)
            if (((37 * j + 5) >> p) & 1) lifted += (lifted.empty() ? "" : ",") + std::to_string(j + 1);
        // A pick that lifts nothing gets no entry. With 2 columns that is so for pick 4 and for
        // picks 6 to 9, which the reader must still count as empty rows.
        if (!lifted.empty()) s += std::to_string(p + 1) + "=" + lifted + "\n";
    }
    s += "[WARP COLORS]\n";
    // The warp repeats colours 1, 1, 2 and the weft alternates 2, 3. Colour 2 is thus used in both
    // directions, and the unequal repeats show a mix-up of warp and weft.
    for (int e = 0; e < ends; ++e) s += std::to_string(e + 1) + "=" + std::to_string(e % 3 == 2 ? 2 : 1) + "\n";
    s += "[WEFT COLORS]\n";
    for (int p = 0; p < picks; ++p) s += std::to_string(p + 1) + "=" + std::to_string(p % 2 ? 3 : 2) + "\n";
    return s;
}

std::vector<std::string> pbmRows(const std::string &pbm) {
    qtest::Raster r;
    std::vector<std::string> rows;
    // Data that is no readable PNM gives no rows, so comparing with a real weave fails without a
    // crash.
    if (!qtest::parsePnm(std::vector<uint8_t>(pbm.begin(), pbm.end()), r)) return rows;
    for (int y = 0; y < r.height; ++y) {
        std::string row;
        // Any sample other than 0 becomes '1'. Rows come out from the top of the image down; a
        // caller whose format puts the last pick on top has to reverse them. The size_t keeps the
        // index from being computed in int.
        for (int x = 0; x < r.width; ++x) row += r.samples[size_t(y) * r.width + x] ? '1' : '0';
        rows.push_back(row);
    }
    return rows;
}


// ---- WIF ------------------------------------------------------------------

TEST_F(SaveFormatsTest, WifOfFabricsReadsBackEverywhere) {
    // 2 is the least number of columns here, and 320 the largest number of shafts that WifRefusals
    // finds accepted.
    for (const int columns : {2, 40, 99, 100, 320}) {
        SCOPED_TRACE(columns);
        const std::string a = put("a.wif", draftWif(columns, 10));
        const std::string fabric = dir.file("f.qlf"), x = dir.file("x.wif");
        int code = -1;
        // The draft goes to a fabric file first and from there to the WIF under test, so the
        // writer works from a fabric and not from a WIF just read.
        run({"wif", a, "--save", "0", fabric}, &code);
        ASSERT_EQ(code, 0);
        // One call both prints the dump of the fabric and writes x.wif; that dump is the reference
        // for all the readers below.
        const std::string original = run({"fabric", fabric, "--save", "1:1", x}, &code);
        ASSERT_EQ(code, 0);
        const std::vector<std::string> weave = weaveRows(original);
        // Guards the comparisons that follow: with two empty weaves they would pass without having
        // compared anything.
        ASSERT_EQ(weave.size(), 10u);
        // The program's WIF reading: weave, colours, sequences, densities, yarns.
        const std::string back = run({"wif", x}, &code);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(weaveRows(back), weave);
        // The fabric's thread colours come from its pattern texts; the WIF
        // carries them thread by thread.
        EXPECT_EQ(wifLines(back, false), wifLines(original, false));
        expectSameTwists(back, original);
        std::string warp = "sequence 0", weft = "sequence 1";
        // Expected colours thread by thread, following the draft's repeats. For 2 columns the warp
        // line is "sequence 0 0 0 1"; the weft line goes on 25, 26, 25, 26 for ten picks, as warp
        // and weft have separate ranges of colour numbers.
        for (int e = 0; e < columns + columns / 2; ++e) warp += e % 3 == 2 ? " 1" : " 0";
        for (int p = 0; p < 10; ++p) weft += p % 2 ? " 26" : " 25";
        EXPECT_EQ(linesWith(back, {"sequence "}), warp + "\n" + weft + "\n");
        // The loader library alone.
        std::string pbm;
        ASSERT_EQ(qtest::run({QLOAD_PATH, "--ppm", x}, &pbm), 0);
        // Compared without reversing: for a WIF the loader's image has pick 0 as its top row.
        EXPECT_EQ(pbmRows(pbm), weave);
        // An independent reader of the published layout.
        std::string py;
        ASSERT_EQ(qtest::run({qtest::python(), READ_WIF_PY, x}, &py), 0);
        std::string rows;
        for (const std::string &r : weave) rows += r + "\n";
        EXPECT_EQ(py, rows);
        const std::string text = qtest::readText(x);
        EXPECT_EQ(text.find('\r'), std::string::npos);
        // The match ends at "Date=" because the value after it changes from run to run.
        EXPECT_EQ(text.rfind("[WIF]\nVersion=1.1\nDate=", 0), 0u);
        EXPECT_NE(text.find("\nRising Shed=true\n"), std::string::npos);
        // The draft has no Color key in its WARP and WEFT sections, so these defaults come from
        // the writer, as do their places right after Threads.
        EXPECT_NE(text.find("[WARP]\nThreads=" + std::to_string(columns + columns / 2) + "\nColor=1\n"),
                  std::string::npos);
        EXPECT_NE(text.find("[WEFT]\nThreads=10\nColor=3\n"), std::string::npos);
        // With 2 columns there are picks that lift nothing; their lift plan entries have to be
        // left out, not written as "5=".
        EXPECT_EQ(text.find("=\n"), std::string::npos) << "no empty entries";
    }
}

TEST_F(SaveFormatsTest, ProjectWifFilesSurviveWritingAgain) {
    const std::string root = qtest::testdataDir() + "/wif/";
    int written = 0;
    for (const char *sub : {"basic_wif", "desired_basic_wif", "converted", "warn_wif"}) {
        for (const std::string &file : qtest::listFiles(root + sub, ".wif")) {
            SCOPED_TRACE(file);
            int code = -1;
            const std::string x = dir.file("x.wif");
            // All the files share one target. Without the removal, a save that wrote nothing could
            // be hidden by the WIF of the file before.
            std::remove(x.c_str());
            const std::string first = run({"wif", file, "--save", "1:1", x}, &code);
            // Comes before the check of the exit status, because a file that doesn't load makes
            // the program fail and is to be skipped, not reported.
            if (first.find("\nstatus 1\n") == std::string::npos) continue;  // not readable here
            ASSERT_EQ(code, 0);
            const std::string again = run({"wif", x}, &code);
            ASSERT_EQ(code, 0);
            EXPECT_EQ(weaveRows(again), weaveRows(first));
            // The sequences are compared too this time, since both dumps come from a WIF with its
            // colours given per thread.
            EXPECT_EQ(wifLines(again), wifLines(first));
            expectSameTwists(again, first);
            ++written;
        }
    }
    // Files that don't load are skipped, so without a minimum the test would pass even if none
    // loaded or the folders were empty.
    EXPECT_GE(written, 15);
}

TEST_F(SaveFormatsTest, WifRefusals) {
    // Weave files of the sizes a WIF cannot carry.
    const auto weaveFile = [&](int ends, int picks, bool distinct) {
        weavegen::Rows rows(size_t(picks), std::string(size_t(ends), '0'));
        // With `distinct`, each end has its own number written in binary down the picks: end 5 is
        // raised on picks 0 and 2. That needs ends <= 2^picks; 9 picks are enough for 512.
        // Otherwise the weave is a checkerboard with two different columns at most, however many
        // ends there are.
        for (int e = 0; e < ends; ++e)
            for (int p = 0; p < picks; ++p)
                rows[size_t(p)][size_t(e)] = distinct ? (((e >> p) & 1) ? '1' : '0') : ((e + p) % 2 ? '1' : '0');
        return line("BINDING") + line("DIM=", std::to_string(ends) + " " + std::to_string(picks)) + line("BATMAP=") +
               weavegen::weaveBytes(rows, ends) + line("END");
    };
    // Each case breaks one limit alone. The 65521 ends are a checkerboard and need few shafts, so
    // the refusal must come from the number of ends; 321 distinct columns are well within the ends
    // allowed but one shaft over.
    const struct {
        const char *name;
        int ends, picks;
        bool distinct;
        const char *why;
    } cases[] = {
        {"one_end", 1, 4, false, "at least 2 ends"},
        {"one_pick", 4, 1, false, "at least 2 ends"},
        {"too_many_ends", 65521, 2, false, "at most 65520"},
        {"321_columns", 321, 9, true, "more than 320 shafts"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = put("w.qlw", weaveFile(c.ends, c.picks, c.distinct));
        // A directory for each case, so that counting its files shows whether the refused save
        // left something beside the target. The error text goes to `dir` itself and doesn't
        // disturb the count.
        const std::string out = dir.file(c.name);
        ::mkdir(out.c_str(), 0755);
        const std::string x = out + "/x.wif";
        // The target exists beforehand with known bytes; a writer that opened it before checking
        // the sizes would have emptied it.
        qtest::writeFile(x, "kept");
        std::string err = dir.file("err.txt");
        // The shell is there to send the error output to a file. The paths are passed as $0 to $3
        // and not pasted into the command, so characters special to the shell do no harm in them.
        int code = qtest::run({"sh", "-c", std::string("\"$0\" weave \"$1\" --save 1:1 \"$2\" 2>\"$3\""), QFABRIC_PATH,
                               w, x, err});
        EXPECT_EQ(code, 1);
        EXPECT_NE(qtest::readText(err).find(c.why), std::string::npos) << qtest::readText(err);
        EXPECT_EQ(qtest::readText(x), "kept");
        EXPECT_EQ(qtest::listFiles(out).size(), 1u) << "no temporary file left";
    }
    // 320 distinct columns are written.
    const std::string w = put("w.qlw", weaveFile(320, 9, true));
    int code = -1;
    run({"weave", w, "--save", "1:1", dir.file("ok.wif")}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(qtest::readText(dir.file("ok.wif")).find("\nShafts=320\n"), std::string::npos);
}

// A file that does not load leaves nothing to save: neither a new target
// nor one that exists is written.
TEST_F(SaveFormatsTest, NothingSavedAfterAFailedLoad) {
    const std::string bad = put("x.wif", "not a weave draft\n");
    const std::string fresh = dir.file("out.fab");
    const std::string kept = put("kept.fab", "kept");
    // One target must stay absent and the other unchanged: a writer that created or emptied its
    // file before looking at the load result would fail on one or the other.
    for (const std::string &target : {fresh, kept}) {
        SCOPED_TRACE(target);
        int code = -1;
        run({"fabric", bad, "--save", "0", target}, &code);
        EXPECT_EQ(code, 1);
    }
    EXPECT_NE(::access(fresh.c_str(), F_OK), 0);
    EXPECT_EQ(qtest::readText(kept), "kept");
}

// ---- Weave images ------------------------------------------------------------

TEST_F(SaveFormatsTest, WeaveImagesShowTheWeave) {
    // Nine ends take more than one byte per row, and five picks that all differ make a swapped
    // order visible. The pattern isn't symmetric, so an image upside down or mirrored doesn't
    // match.
    const weavegen::Rows rows = {"110000000", "011000001", "001100000", "000111000", "000000011"};
    const std::string w = put("w.qlw", line("BINDING") + line("DIM=", "9 5") + line("BATMAP=") +
                                           weavegen::weaveBytes(rows, 9) + line("END"));
    const struct {
        int format;
        const char *suffix, *magick;
    } formats[] = {{2, "png", "PNG"}, {3, "tif", "TIFF"}, {4, "gif", "GIF"}, {5, "bmp", "BMP3"}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.suffix);
        const std::string x = dir.file(std::string("w.") + f.suffix);
        int code = -1;
        run({"weave", w, "--save", "1:" + std::to_string(f.format), x}, &code);
        ASSERT_EQ(code, 0);
        std::string id;
        ASSERT_EQ(qtest::run({"identify", "-format", "%m %w %h", x}, &id), 0);
        // ImageMagick names the format from the content, not from the suffix. Width is the number
        // of ends and height the number of picks.
        EXPECT_EQ(id, std::string(f.magick) + " 9 5");
        // Raised black, the last pick in the top row.
        std::string pbm;
        ASSERT_EQ(qtest::run({"convert", x, "pbm:-"}, &pbm), 0);
        // In a PBM a 1 is black, so raised threads compare directly as '1'. The top row must be
        // the last pick, "000000011".
        const weavegen::Rows top(rows.rbegin(), rows.rend());
        EXPECT_EQ(pbmRows(pbm), top);
        const std::string back = run({"weave-image", x}, &code);
        ASSERT_EQ(code, 0);
        // Loading the image turns it over again, which brings back the rows in the order they were
        // written, pick 0 first.
        EXPECT_EQ(weaveRows(back), rows);
    }
    // The loom formats: the weave as a card (hooks = ends, rows = picks), read
    // back through libQload's reader of the format; columns past the ends clear.
    const struct {
        // `format` is the number given to qfabric for saving, `loader` the number by which the
        // loader library is told to read the file; the two are counted separately. `topFirst`
        // marks the format whose image comes back with the last pick on top.
        int format, loader;
        const char *name;
        bool topFirst;
    } cards[] = {{6, 8, "w.ep", false}, {7, 18, "w.wea", false}, {9, 14, "w.jc5", false}, {10, 41, "w.upt", true}};
    for (const auto &c : cards) {
        SCOPED_TRACE(c.name);
        const std::string x = dir.file(c.name);
        int code = -1;
        run({"weave", w, "--save", "1:" + std::to_string(c.format), x}, &code);
        ASSERT_EQ(code, 0);
        std::string pbm;
        ASSERT_EQ(qtest::run({QLOAD_PATH, "--ppm", "--loader", std::to_string(c.loader), x}, &pbm), 0);
        weavegen::Rows back = pbmRows(pbm);
        if (c.topFirst) back = weavegen::Rows(back.rbegin(), back.rend());
        ASSERT_EQ(back.size(), rows.size());
        for (size_t p = 0; p < rows.size(); ++p) {
            // The image may be wider than the weave, so the first 9 hooks are compared with the
            // ends and the rest are required to be clear.
            EXPECT_EQ(back[p].substr(0, 9), rows[p]);
            EXPECT_EQ(back[p].find('1', 9), std::string::npos);
        }
    }
    // A JC4 file needs whole hook modules: 9 ends are refused, nothing written;
    // 1344 ends are written.
    const std::string x = dir.file("w.jc4");
    int code = -1;
    run({"weave", w, "--save", "1:8", x}, &code);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(exists(x));
    const weavegen::Rows wide = weavegen::randomRows(1344, 3, 8);
    const std::string wideWeave = put("wide.qlw", line("BINDING") + line("DIM=", "1344 3") + line("BATMAP=") +
                                                      weavegen::weaveBytes(wide, 1344) + line("END"));
    run({"weave", wideWeave, "--save", "1:8", x}, &code);
    ASSERT_EQ(code, 0);
    std::string pbm;
    ASSERT_EQ(qtest::run({QLOAD_PATH, "--ppm", "--loader", "12", x}, &pbm), 0);
    // All 1344 hooks are compared, with no allowance for extra columns: this width fills the
    // file's modules exactly.
    EXPECT_EQ(pbmRows(pbm), wide);
}

// ---- Colour files --------------------------------------------------------------

// A palette with every header text, colours with and without L*a*b*, codes
// and names, and a yarn.
std::string paletteText(bool lab) {
    std::string s = line("COLORMAP") + line("UTF8=") + line("COPYRIGHT=", "(c) Mill \xc3\xa9") +
                    line("COPYRIGHT_WARNING=", "first") + line("COPYRIGHT_WARNING=", "second") +
                    line("COLOR_SYSTEM_NAME=", "Shades") + line("CODE_PREFIX=", "SH ") +
                    line("CODE_SCREEN_SUFFIX=", " TCX") + line("CODE_PRINT_SUFFIX=", " TPX") +
                    line("COLOR_NAME_FIRST=", "1") + line("ENTRIES=", "4") + line("COLOR_ROWS=", "3") +
                    line("LINE=", "2");
    if (lab) {
        // An entry is two RGB triples, L*a*b*, then code and name, each after a \x01. The literals
        // are split after \x01 because a hex escape takes in all hex digits that follow, and
        // "\x01101" would be read as one character. The third colour has no code, the fourth no
        // name; the two triples of the first differ, so a test can tell which one was exported.
        s += std::string("10 20 30 11 21 31 50.25 -20.5 30.75\x01" "101\x01" "Rose\n") +
             "40 50 60 40 50 60 60 10 -10\x01" "102\x01" "Sky blue\n" +
             "70 80 90 70 80 90 30 0.5 -0.5\x01\x01" "Plain\n" + "1 2 3 1 2 3 99 1 1\x01" "19-1234\x01\n";
    } else {
        // L*a*b* of 0 0 0 throughout makes this a palette of RGB colours. The 255 in the last one
        // tries the top of the range.
        s += std::string("10 20 30 11 21 31 0 0 0\x01" "101\x01" "Rose\n") +
             "40 50 60 40 50 60 0 0 0\x01" "102\x01" "Sky blue\n" + "70 80 90 70 80 90 0 0 0\x01\x01" "Plain\n" +
             "255 2 3 255 2 3 0 0 0\x01" "19-1234\x01\n";
    }
    return s + line("END") + line("Y_DEF=", "0") + line("Y_NAME=", "Palette yarn") + line("Y_COUNT=", "24") +
           line("Y_END");
}

TEST_F(SaveFormatsTest, OwnPaletteReadsBackWhole) {
    for (const bool lab : {false, true}) {
        SCOPED_TRACE(lab);
        const std::string p = put("p.col", paletteText(lab));
        const std::string x = dir.file("x.col");
        int code = -1;
        const std::string original = run({"palette", p, "--save", "2:0", x}, &code);
        ASSERT_EQ(code, 0);
        const std::string back = run({"palette", x}, &code);
        ASSERT_EQ(code, 0);
        // The dumps are compared, not p.col with x.col: the writer may lay out the text in its own
        // way, as long as nothing is lost.
        EXPECT_EQ(back, original);
        // Equal dumps would also result if the yarn were missing from both, so its presence is
        // checked separately.
        EXPECT_NE(back.find("palette-yarn 1"), std::string::npos);
        // Written again: the same bytes.
        run({"palette", x, "--save", "2:0", dir.file("y.col")}, &code);
        EXPECT_EQ(qtest::readText(dir.file("y.col")), qtest::readText(x));
    }
}

TEST_F(SaveFormatsTest, SwatchFilesAndColourBooks) {
    const std::string p = put("p.col", paletteText(true));
    for (const char *kind : {"aco", "acb"}) {
        SCOPED_TRACE(kind);
        const bool aco = std::string(kind) == "aco";
        const std::string x = dir.file(std::string("x.") + kind);
        int code = -1;
        run({"palette", p, "--save", aco ? "2:1" : "2:2", x}, &code);
        ASSERT_EQ(code, 0);
        const std::string back = run({"palette", x}, &code);
        ASSERT_EQ(code, 0);
        std::string independent;
        ASSERT_EQ(qtest::run({qtest::python(), READ_SWATCHES_PY, x}, &independent), 0);
        if (aco) {
            // L*a*b* in hundredths; the code behind the name in brackets.
            EXPECT_EQ(independent,
                      "v1 4\nv2 4\n7 5025 -2050 3075 Rose(101)\n7 6000 1000 -1000 Sky blue(102)\n"
                      "7 3000 50 -50 Plain\n7 9900 100 100 (19-1234)\n");
            for (const char *l : {"palettecolour 0 ", "palettecolour 3 "}) EXPECT_NE(back.find(l), std::string::npos);
            // The text searched for begins at the L*a*b* values, so the RGB that the reader works
            // out from them is left open.
            EXPECT_NE(back.find(" 5025 -2050 3075 \"101\" \"Rose\""), std::string::npos) << back;
            EXPECT_NE(back.find(" 6000 1000 -1000 \"102\" \"Sky blue\""), std::string::npos) << back;
            EXPECT_NE(back.find(" 3000 50 -50 \"\" \"Plain\""), std::string::npos) << back;
            EXPECT_NE(back.find(" 9900 100 100 \"19-1234\" \"\""), std::string::npos) << back;
        } else {
            // L*a*b* in bytes; the system's texts; the page from the colours per row.
            EXPECT_EQ(independent,
                      "book Shades|SH | TCX|first\nsecond 4 page 2 space 7\n"
                      "Rose|   101|128 107 159\nSky blue|   102|153 138 118\nPlain|      |77 129 127\n"
                      "|19-123|252 129 129\n");
            EXPECT_NE(back.find("palette 4 2 10"), std::string::npos) << back;
            // The spaces that filled up the code are gone after reading, but the digit cut from
            // "19-1234" can't be recovered.
            EXPECT_NE(back.find("\"101\" \"Rose\""), std::string::npos) << back;
            EXPECT_NE(back.find("\"19-123\""), std::string::npos) << back;
            EXPECT_NE(back.find("COLOR_SYSTEM_NAME=Shades"), std::string::npos) << back;
        }
    }
    // RGB colours: a book of RGB, swatches of RGB.
    const std::string rgb = put("rgb.col", paletteText(false));
    int code = -1;
    run({"palette", rgb, "--save", "2:2", dir.file("rgb.acb")}, &code);
    ASSERT_EQ(code, 0);
    std::string independent;
    ASSERT_EQ(qtest::run({qtest::python(), READ_SWATCHES_PY, dir.file("rgb.acb")}, &independent), 0);
    // The first RGB triple of the entry goes into the book, 10 20 30 and not 11 21 31.
    EXPECT_NE(independent.find("space 0\nRose|   101|10 20 30\n"), std::string::npos) << independent;
    run({"palette", rgb, "--save", "2:1", dir.file("rgb.aco")}, &code);
    ASSERT_EQ(code, 0);
    const std::string back = run({"palette", dir.file("rgb.aco")}, &code);
    EXPECT_NE(back.find("palettecolour 3 255 2 3 255 2 3 0 0 0 \"19-1234\""), std::string::npos) << back;
}

TEST_F(SaveFormatsTest, ColourFileRefusals) {
    // More colours than a colour book holds: refused, nothing written.
    std::string s = line("COLORMAP") + line("ENTRIES=", "9001") + line("LINE=", "7");
    // Entries without code and name are enough, as the number of colours alone decides here; it
    // has to agree with ENTRIES.
    for (int i = 0; i < 9001; ++i) s += "1 2 3 1 2 3 0 0 0\x01\x01\n";
    const std::string p = put("big.col", s + line("END"));
    int code = -1;
    run({"palette", p, "--save", "2:2", dir.file("big.acb")}, &code);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(exists(dir.file("big.acb")));
    // A swatch file takes them, up to the 65535 its count holds.
    run({"palette", p, "--save", "2:1", dir.file("big.aco")}, &code);
    EXPECT_EQ(code, 0);
    const std::string back = run({"palette", dir.file("big.aco")}, &code);
    // The newline before and the space after tie the match to the "palette" line and to the whole
    // number.
    EXPECT_NE(back.find("\npalette 9001 "), std::string::npos);
    // One more than the largest 16-bit value: stored in such a count, 65536 would turn into 0, so
    // the save has to be refused.
    std::string huge = line("COLORMAP") + line("ENTRIES=", "65536") + line("LINE=", "7");
    for (int i = 0; i < 65536; ++i) huge += "1 2 3 1 2 3 0 0 0\x01\x01\n";
    const std::string h = put("huge.col", huge + line("END"));
    run({"palette", h, "--save", "2:1", dir.file("huge.aco")}, &code);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(exists(dir.file("huge.aco")));
}

}  // namespace
