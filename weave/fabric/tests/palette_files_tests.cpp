// Palette files of the colour table window: own palette files, swatch files
// and colour books built by the test from their published layouts, and
// colour lists, read through the load-type entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric/load_dispatch.h"
#include "fabric/load_readers.h"
#include "fabric/palette_files.h"
#include "fabric_common/text_tags.h"
#include "qtest.h"
#include "weave_writer.h"

using weavegen::line;

// Gives the program's message text by number, so that the refusal test compares with the real text
// and not a copy of it.
const char *message(int n);

#include "motifc/xhelpers.h"

namespace {

// High byte first, as the swatch files and colour books store their numbers. The masks keep just
// the low 16 bits.
std::string be16(int v) { return {char((v >> 8) & 0xff), char(v & 0xff)}; }
std::string be32(uint32_t v) { return be16(int(v >> 16)) + be16(int(v & 0xffff)); }
// A UTF-16 text with its count (terminator included).
std::string utf16(const std::string &ascii, bool terminator = true) {
    // The count is in 16-bit units, not bytes: "RAL 1000" is written with 9, eight letters and the
    // terminator. Each input byte becomes one unit, so the helper suits plain ASCII only.
    std::string out = be32(uint32_t(ascii.size() + (terminator ? 1 : 0)));
    for (char c : ascii) out += be16(c);
    if (terminator) out += be16(0);
    return out;
}
// One swatch is ten bytes: the colour space and four values. Spaces that need fewer values still
// fill all four places.
std::string swatch(int space, int w, int x, int y, int z) { return be16(space) + be16(w) + be16(x) + be16(y) + be16(z); }

struct Loaded {
    int status = 0;
    std::vector<ColorEntry> colours;  // shallow view of the table
};

// Created at the first call and shared by all tests in this file, so a later load under the same
// name replaces the earlier file.
qtest::TempDir &dir() {
    static qtest::TempDir d;
    return d;
}

// Loads `bytes` as a file named `name` through the entry of `type`.
int load(const std::string &name, const std::string &bytes, int type) {
    initTextTagLengths();
    const std::string path = dir().file(name);
    EXPECT_TRUE(qtest::writeFile(path, bytes));
    // The file has to be open as the current file before a reader runs, and it is closed again
    // whatever the reader returned, so that the next load starts afresh.
    EXPECT_EQ(openCurrentFile(path.c_str()), 1);
    int r = 0;
    // Type 2 takes palettes, swatch files and colour books alike, 6 colour lists and 7 only the
    // names of a palette. Another type reads nothing and returns 0.
    if (type == 2) r = loadPaletteByType(path.c_str());
    if (type == 6) r = loadColorListByType(path.c_str());
    if (type == 7) r = loadPaletteNamesByType(path.c_str());
    closeCurrentFile();
    return r;
}

// Turns a null text into a visible word, so that a text never set can be compared and told from an
// empty one.
std::string text(const char *t) { return t ? t : "(none)"; }

std::string rgb(const ColorEntry &e) {
    return std::to_string(e.screenR) + " " + std::to_string(e.screenG) + " " + std::to_string(e.screenB);
}

// Each case is a whole file with the table and header expected after it. Refused files have status
// 0, and their other expectations are left unread.
TEST(PaletteFile, HeaderAndColours) {
    struct Case {
        const char *name;
        std::string file;
        int status;
        int count, perRow, rows;
        std::vector<std::string> colours;  // "R G B code name" of each colour
        std::string prefix, warning;
    };
    const std::string two = "10 20 30\n40 50 60\n";
    // ENTRIES= must lie in range: 0 and 262145 are refused, as are fewer colour lines than
    // announced. A "#" line counts as an entry, which is why three entries are satisfied by two
    // colours and one such line.
    const Case cases[] = {
        {"smallest", line("COLORMAP") + line("ENTRIES=", "2") + line("LINE=", "2") + two, 1, 2, 2, 10,
         {"10 20 30 (none) (none)", "40 50 60 (none) (none)"}, "(none)", "(none)"},
        // The line after "ENTRIES=" is taken as "LINE=": a colour line there
        // is lost.
        {"colour_line_in_place_of_line", line("COLORMAP") + line("ENTRIES=", "2") + "1 1 1\n" + two, 1, 2, 7, 10,
         {"10 20 30 (none) (none)", "40 50 60 (none) (none)"}, "(none)", "(none)"},
        {"prefix_cut_warning_joined",
         line("COLORMAP") + line("UTF8=", "0") + line("COPYRIGHT=", "(c) Mill") + line("COPYRIGHT_WARNING=", "one") +
             line("COPYRIGHT_WARNING=", "two") + line("COPYRIGHT_WARNING=", "three") +
             line("COLOR_SYSTEM_NAME=", "Shades \xc3\xa9") + line("CODE_PREFIX=", "ABCDEFGHIJKL") +
             line("CODE_SCREEN_SUFFIX=", " S") + line("CODE_PRINT_SUFFIX=", " P") + line("COLOR_NAME_FIRST=", "1") +
             line("ENTRIES=", "1") + line("COLOR_ROWS=", "4") + line("LINE=", "3") +
             "1 2 3 4 5 6 0 0 0\x01" "C1\x01" "Name \xc3\xa9\n",
         1, 1, 3, 4, {"1 2 3 C1 Name \xc3\xa9"}, "ABCDEFGHIJ", "one\ntwo\nthree"},
        {"hash_line_keeps_entry", line("COLORMAP") + line("ENTRIES=", "3") + line("LINE=", "3") + "1 1 1\n#\n2 2 2\n",
         1, 3, 3, 10, {"1 1 1 (none) (none)", "", "2 2 2 (none) (none)"}, "(none)", "(none)"},
        {"not_a_palette", line("COLORMAPS_X") + line("ENTRIES=", "1") + line("LINE=", "1") + "1 1 1\n", 1, 1, 1, 10,
         {"1 1 1 (none) (none)"}, "(none)", "(none)"},
        {"no_colormap", line("ENTRIES=", "1") + line("LINE=", "1") + "1 1 1\n", 0, 0, 0, 0, {}, "", ""},
        {"no_entries", line("COLORMAP") + line("LINE=", "1") + "1 1 1\n", 0, 0, 0, 0, {}, "", ""},
        {"entries_0", line("COLORMAP") + line("ENTRIES=", "0") + line("LINE=", "1"), 0, 0, 0, 0, {}, "", ""},
        {"entries_262145", line("COLORMAP") + line("ENTRIES=", "262145") + line("LINE=", "1"), 0, 0, 0, 0, {}, "",
         ""},
        {"bad_colour_line", line("COLORMAP") + line("ENTRIES=", "2") + line("LINE=", "1") + "1 1 1\nx\n", 0, 0, 0, 0,
         {}, "", ""},
        {"short_file", line("COLORMAP") + line("ENTRIES=", "3") + line("LINE=", "1") + "1 1 1\n", 0, 0, 0, 0, {}, "",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The values 7 and 5 show what a load changes. Where the LINE= line was lost, the columns
        // stay 7; without COLOR_ROWS= the rows become 10 and do not stay 5.
        paletteColumns = 7;
        paletteRows = 5;
        // A prefix left from an earlier palette must not survive: files without CODE_PREFIX= are
        // expected to end with "(none)".
        paletteHeader.codePrefix = strdup("old");
        ASSERT_EQ(load("p.pal", c.file, 2), c.status);
        if (c.status != 1) continue;
        EXPECT_EQ(paletteColorCount, c.count);
        EXPECT_EQ(paletteColumns, c.perRow);
        EXPECT_EQ(paletteRows, c.rows);
        for (size_t i = 0; i < c.colours.size(); ++i) {
            // An empty expectation marks the entry of a "#" line, whose colour is not compared.
            if (c.colours[i].empty()) continue;
            const ColorEntry &e = PaletteWindowColors[i];
            EXPECT_EQ(rgb(e) + " " + text(e.code) + " " + text(e.name), c.colours[i]);
        }
        // The twelve letters of CODE_PREFIX= are cut to ten, "ABCDEFGHIJ".
        EXPECT_EQ(text(paletteHeader.codePrefix), c.prefix);
        EXPECT_EQ(text(paletteHeader.warning), c.warning);
    }
    // The fully given header.
    ASSERT_EQ(load("p.pal", cases[2].file, 2), 1);
    // Index 2 is the case "prefix_cut_warning_joined", so it has to keep its place in the table.
    // It is loaded once more because the cases after it have replaced the header.
    EXPECT_EQ(text(paletteHeader.copyright), "(c) Mill");
    // The two bytes of the accented letter come through unchanged although the file says UTF8=0.
    EXPECT_EQ(text(paletteHeader.systemName), "Shades \xc3\xa9");
    EXPECT_EQ(text(paletteHeader.screenSuffix), " S");
    EXPECT_EQ(text(paletteHeader.printSuffix), " P");
    EXPECT_EQ(paletteHeader.nameFirst, 1);
    EXPECT_EQ(paletteHeader.paletteYarn, 0);
}

TEST(PaletteFile, LongWarningAndYarn) {
    // A warning of more than 20000 bytes is kept whole.
    const std::string big(15000, 'w');
    // Two parts of 15000 bytes and the line break between them make 30001 bytes. The yarn section
    // stands after END, behind the colours.
    const std::string file = line("COLORMAP") + line("COPYRIGHT_WARNING=", big) + line("COPYRIGHT_WARNING=", big) +
                             line("ENTRIES=", "1") + line("LINE=", "1") + "1 1 1\n" + line("END") +
                             line("Y_DEF=", "0") + line("Y_NAME=", "Palette yarn") + line("Y_END");
    ASSERT_EQ(load("long.pal", file, 2), 1);
    EXPECT_EQ(text(paletteHeader.warning), big + "\n" + big);
    EXPECT_EQ(paletteHeader.paletteYarn, 1);
    // The palette's yarn goes into entry 51 of the yarn table, and paletteYarn tells that the file
    // brought one.
    EXPECT_STREQ(yarnTable[51].name, "Palette yarn");
}

TEST(SwatchFile, ColourSpacesAndNames) {
    // Version 1: RGB (low bytes), grey, L*a*b*, HSB, CMYK, an unknown space.
    const std::string v1 = be16(1) + be16(7) + swatch(0, 0x1234, 0x0056, 0xff78, 0) + swatch(8, 10000, 0, 0, 0) +
                           swatch(8, 5000, 0, 0, 0) + swatch(7, 5000, 0xfc18, 300, 0) +
                           swatch(1, 0, 65535, 65535, 0) + swatch(2, 65535, 0, 65535, 65535) +
                           swatch(5, 1, 2, 3, 4);
    // All seven swatches must be counted, including the one of the unknown space: it keeps its
    // place instead of failing the file.
    ASSERT_EQ(load("a.aco", v1, 2), 1);
    ASSERT_EQ(paletteColorCount, 7);
    EXPECT_EQ(paletteColumns, 7);
    EXPECT_EQ(paletteRows, 10);
    // RGB takes the low byte of each value: 0x1234 gives 0x34, which is 52. Grey runs to 10000, so
    // 5000 gives 128. In CMYK 65535 means no ink, so magenta alone at 0 gives "255 0 255". Empty
    // texts are not compared: L*a*b* is checked by its own values below.
    const char *const shown[] = {"52 86 120", "255 255 255", "128 128 128", "", "255 0 0", "255 0 255", ""};
    for (int i = 0; i < 7; ++i)
        if (*shown[i]) {
            EXPECT_EQ(rgb(PaletteWindowColors[i]), shown[i]) << i;
        }
    EXPECT_EQ(PaletteWindowColors[3].L, 5000);
    // The value is read as signed 16 bits: 0xfc18 is 64536, less 65536 gives -1000.
    EXPECT_EQ(PaletteWindowColors[3].a, -1000);
    EXPECT_EQ(PaletteWindowColors[3].b, 300);
    // Version 1 then 2 with names in the three forms; the version 2 section
    // holds more swatches than the first.
    const std::string named = be16(1) + be16(1) + swatch(0, 1, 2, 3, 0) + be16(2) + be16(4) +
                              swatch(0, 9, 9, 9, 0) + utf16("RAL 1000") + swatch(0, 8, 8, 8, 0) +
                              utf16("Blue (12-34)") + swatch(0, 7, 7, 7, 0) + utf16("Ivory") +
                              swatch(0, 6, 6, 6, 0) + be32(1) + be16(0);
    // The upper-case ending must be recognised too. The version 2 section decides the count, so
    // the table grows from one colour to four.
    ASSERT_EQ(load("b.ACO", named, 2), 1);
    ASSERT_EQ(paletteColorCount, 4);
    // The swatch name is split into code and name. "RAL 1000" is divided at the blank, brackets
    // enclose the code in "Blue (12-34)", whose name keeps its trailing blank, and "Ivory" has no
    // code at all.
    EXPECT_EQ(text(PaletteWindowColors[0].code) + "|" + text(PaletteWindowColors[0].name), "1000|RAL");
    EXPECT_EQ(text(PaletteWindowColors[1].code) + "|" + text(PaletteWindowColors[1].name), "12-34|Blue ");
    EXPECT_EQ(text(PaletteWindowColors[2].code) + "|" + text(PaletteWindowColors[2].name), "(none)|Ivory");
    // A count of 1 covers only the terminator, so the name stays unset and does not become an
    // empty text.
    EXPECT_EQ(text(PaletteWindowColors[3].name), "(none)");
    EXPECT_EQ(rgb(PaletteWindowColors[3]), "6 6 6");
}

// Counts are checked against the bytes really there: three swatches need 30 bytes where 10 follow.
// The name count 0xffffffff, doubled to bytes, no longer fits 32 bits and must still be refused. A
// broken version 2 section fails the whole file, but a different number after a good version 1
// section is ignored.
TEST(SwatchFile, Refusals) {
    const struct {
        const char *name;
        std::string bytes;
        int status;
    } cases[] = {
        {"version_3", be16(3) + be16(1) + swatch(0, 1, 2, 3, 0), 0},
        {"count_0", be16(1) + be16(0), 0},
        {"count_beyond_file", be16(1) + be16(3) + swatch(0, 1, 2, 3, 0), 0},
        {"v2_section_count_0", be16(1) + be16(1) + swatch(0, 1, 2, 3, 0) + be16(2) + be16(0), 0},
        {"v2_name_beyond_file", be16(2) + be16(1) + swatch(0, 1, 2, 3, 0) + be32(1000) + be16(65), 0},
        {"v2_huge_name_count", be16(2) + be16(1) + swatch(0, 1, 2, 3, 0) + be32(0xffffffffu), 0},
        {"v1_then_other_number", be16(1) + be16(1) + swatch(0, 1, 2, 3, 0) + be16(7), 1},
        {"empty", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load("r.aco", c.bytes, 2), c.status);
    }
}

// A version 2 section with fewer colours than the version 1 section before
// it names the first colours again; the colours after them stay as read.
TEST(SwatchFile, ShorterNamedSectionKeepsTheLaterColours) {
    // Three colours in version 1, two in version 2. The count has to stay 3, since the second
    // section only overwrites from the front.
    const std::string bytes = be16(1) + be16(3) + swatch(0, 1, 2, 3, 0) + swatch(0, 4, 5, 6, 0) +
                              swatch(0, 7, 8, 9, 0) + be16(2) + be16(2) + swatch(0, 11, 12, 13, 0) +
                              utf16("RAL 1000") + swatch(0, 14, 15, 16, 0) + utf16("Ivory");
    ASSERT_EQ(load("short.aco", bytes, 2), 1);
    ASSERT_EQ(paletteColorCount, 3);
    EXPECT_EQ(rgb(PaletteWindowColors[0]), "11 12 13");
    EXPECT_EQ(text(PaletteWindowColors[0].code), "1000");
    EXPECT_EQ(text(PaletteWindowColors[0].name), "RAL");
    EXPECT_EQ(rgb(PaletteWindowColors[1]), "14 15 16");
    EXPECT_EQ(text(PaletteWindowColors[1].name), "Ivory");
    // The third colour keeps its version 1 values and, as that version holds no names, has none.
    EXPECT_EQ(rgb(PaletteWindowColors[2]), "7 8 9");
    EXPECT_EQ(text(PaletteWindowColors[2].name), "(none)");
}

// A file the readers refuse is told in the error dialog with message 148;
// a colour list with a bad count still refreshes the colour editor.
std::vector<std::string> failures;
// Stands in for the error dialog and keeps the texts in order, so a test can check both the
// wording and how often it was shown.
void recordFailure(const char *t) { failures.push_back(t); }
int listEnds = 0;

TEST(PaletteFile, RefusalsShowMessage148) {
    // Both hooks are global and are set back to null at the end; otherwise later refusals would
    // still be recorded here.
    loadFailureSink = recordFailure;
    colourListEnded = [] { ++listEnds; };
    const struct {
        const char *name, *file;
        std::string bytes;
        int type;
    } cases[] = {
        {"no_colormap", "a.pal", line("ENTRIES=", "1") + "1 2 3\n", 2},
        {"count_0", "b.pal", line("COLORMAP") + line("ENTRIES=", "0") + line("LINE=", "1"), 2},
        {"bad_colour", "c.pal", line("COLORMAP") + line("ENTRIES=", "1") + line("LINE=", "1") + "1\x01x\n", 2},
        {"names_no_colormap", "d.pal", line("ENTRIES=", "1"), 7},
        {"aco_version_3", "e.aco", be16(3) + be16(1) + swatch(0, 1, 2, 3, 0), 2},
        {"acb_no_magic", "f.acb", "8BXX", 2},
        {"list_count_0", "g.txt", line("COLOR_SAMPLES=", "0"), 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the comparison below proves exactly one message per
        // refused file and not a running total.
        failures.clear();
        listEnds = 0;
        EXPECT_EQ(load(c.file, c.bytes, c.type), 0);
        EXPECT_EQ(failures, std::vector<std::string>{message(148)});
        // Only colour lists, type 6, call the end hook, and they do so even when the count is
        // refused.
        EXPECT_EQ(listEnds, c.type == 6 ? 1 : 0);
    }
    // A list without its keyword is refused without a word.
    failures.clear();
    // Without its keyword the file is not taken for a colour list at all, so neither the message
    // nor the end hook may come.
    listEnds = 0;
    EXPECT_EQ(load("h.txt", "1 2 3\n", 6), 0);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(listEnds, 0);
    loadFailureSink = nullptr;
    colourListEnded = nullptr;
}

// Builds everything before the first colour: magic, four texts, then count, page size and colour
// space. A test can spoil one of these and keep the rest valid.
std::string acbHeader(int count, int pageSize, int space) {
    return std::string("8BCB") + be16(1) + be16(3000) + utf16("$$$/Title=Book") + utf16("P ") + utf16(" C") +
           utf16("$$$/Desc=Colours ^C 2001") + be16(count) + be16(pageSize) + be16(0) + be16(space);
}

TEST(ColourBook, SpacesHeaderAndRefusals) {
    const std::string rgbBook =
        acbHeader(2, 0, 0) + utf16("Red") + "  1234" + "\xff\x00\x10" + utf16("") + "123" ;
    // The second colour's code is cut short by the file's end: refused.
    EXPECT_EQ(load("short.acb", rgbBook, 2), 0);
    // Each colour is a name, a code of six characters padded with blanks, and its component bytes.
    // The explicit length 3 is needed because a zero byte would otherwise end the text. utf16
    // without terminator writes a count of 0, the other form of an empty name.
    const std::string book = acbHeader(2, 0, 0) + utf16("Red") + std::string("  1234") + std::string("\xff\x00\x10", 3) +
                             utf16("", false) + std::string("000001") + std::string("\x01\x02\x03", 3);
    ASSERT_EQ(load("b.acb", book, 2), 1);
    EXPECT_EQ(paletteColorCount, 2);
    EXPECT_EQ(paletteColumns, 7);  // page size 0
    // The padding blanks of "  1234" are dropped.
    EXPECT_EQ(text(PaletteWindowColors[0].code), "1234");
    EXPECT_EQ(text(PaletteWindowColors[0].name), "Red");
    EXPECT_EQ(rgb(PaletteWindowColors[0]), "255 0 16");
    EXPECT_EQ(text(PaletteWindowColors[1].name), "(none)");
    // Of "$$$/Title=Book" only the part after the equals sign is kept.
    EXPECT_EQ(text(paletteHeader.systemName), "Book");
    EXPECT_EQ(text(paletteHeader.codePrefix), "P ");
    EXPECT_EQ(text(paletteHeader.screenSuffix), " C");
    // A colour book has one suffix, which is used for screen and print codes alike.
    EXPECT_EQ(text(paletteHeader.printSuffix), " C");
    EXPECT_EQ(text(paletteHeader.warning), "Colours \xc2\xa9 2001");
    EXPECT_EQ(text(paletteHeader.copyright), "(none)");
    // CMYK (255 = no ink) and L*a*b*.
    const std::string cmyk = acbHeader(1, 5, 2) + utf16("C") + "    10" + std::string("\xff\x00\xff\xff", 4);
    ASSERT_EQ(load("c.acb", cmyk, 2), 1);
    // Only the second byte, magenta, is 0 and so full ink; the result is "255 0 255".
    EXPECT_EQ(rgb(PaletteWindowColors[0]), "255 0 255");
    EXPECT_EQ(paletteColumns, 5);
    const std::string lab = acbHeader(1, 5, 7) + utf16("L") + "    11" + std::string("\xff\x80\x00", 3);
    ASSERT_EQ(load("l.acb", lab, 2), 1);
    // The byte 255 is scaled to L 100.00, stored as 10000. The other two are shifted by 128: 0x80
    // gives 0, and 0x00 gives -128, stored as -12800.
    EXPECT_EQ(PaletteWindowColors[0].L, 10000);
    EXPECT_EQ(PaletteWindowColors[0].a, 0);
    EXPECT_EQ(PaletteWindowColors[0].b, -12800);
    // Colour space 1 is refused in a book although swatch files accept it. The first case swaps
    // just the four magic bytes and leaves a sound header behind them.
    const struct {
        const char *name;
        std::string bytes;
    } refused[] = {
        {"magic", "8BCC" + acbHeader(1, 1, 0).substr(4)},
        {"count_0", acbHeader(0, 1, 0)},
        {"count_9001", acbHeader(9001, 1, 0)},
        {"space_1", acbHeader(1, 1, 1) + utf16("x") + "000001" + "abc"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load("x.acb", c.bytes, 2), 0);
    }
}

TEST(ColourList, SamplesIntoTheTable) {
    // Five samples from current colour 18 of a 20-colour table: 23 colours.
    if (PaletteWindowColors) freeColorEntries(PaletteWindowColors, paletteColorCount);
    PaletteWindowColors = newColorEntries(20);
    // The count has to change together with the table, because freeing the table later relies on
    // it.
    paletteColorCount = 20;
    currentColorKind = kPaletteColor;
    currentColorIndex = 18;
    // L, a and b come first, then optionally a code and a name. Writing starts at the current
    // colour, so the samples fill 18 to 22 and the table must grow by three.
    const std::string list = line("COLOR_SAMPLES=", "5") + "50 0 0 A_1 Light_grey\n1 2 3\n-100 -126 126 X\n"
                             "4 5 6\n7 8 9\n";
    ASSERT_EQ(load("l.txt", list, 6), 1);
    EXPECT_EQ(paletteColorCount, 23);
    const ColorEntry &e = PaletteWindowColors[18];
    EXPECT_EQ(e.L, 5000);
    // Blanks separate the fields, so blanks inside a code or name are written as underscores and
    // turned back on reading.
    EXPECT_EQ(text(e.code), "A 1");
    EXPECT_EQ(text(e.name), "Light grey");
    // trunc(value x 100 + 0.5): negative values round towards zero.
    EXPECT_EQ(PaletteWindowColors[20].L, -9999);
    // -126 x 100 + 0.5 is -12599.5, cut to -12599; rounding to the nearest would give -12600.
    EXPECT_EQ(PaletteWindowColors[20].a, -12599);
    EXPECT_EQ(PaletteWindowColors[22].b, 900);
    // From a thread colour the list starts at colour 0.
    currentColorKind = kThreadColor;
    // The current index is still 18 but belongs to a thread, so it is not used. One sample at
    // colour 0 fits the table, and the count stays 23.
    ASSERT_EQ(load("t.txt", line("COLOR_SAMPLES=", "1") + "12 0 0\n", 6), 1);
    EXPECT_EQ(PaletteWindowColors[0].L, 1200);
    EXPECT_EQ(paletteColorCount, 23);
    currentColorKind = kPaletteColor;
    currentColorIndex = 0;
    // The keyword in plain text, without the tag form that line() writes, is not accepted. Surplus
    // fields are allowed, too few are not. "nan" needs its own case because it compares false with
    // both ends of a range and could slip through a simple limit check.
    const struct {
        const char *name;
        std::string text;
        int status;
    } cases[] = {
        {"no_keyword", "COLOR_SAMPLES=1\n1 1 1\n", 0},
        {"count_0", line("COLOR_SAMPLES=", "0"), 0},
        {"count_262144", line("COLOR_SAMPLES=", "262144"), 0},
        {"two_fields", line("COLOR_SAMPLES=", "1") + "1 2\n", 0},
        {"six_fields", line("COLOR_SAMPLES=", "1") + "1 2 3 a b c\n", 1},
        {"L_101", line("COLOR_SAMPLES=", "1") + "101 0 0\n", 0},
        {"a_127", line("COLOR_SAMPLES=", "1") + "1 127 0\n", 0},
        {"nan", line("COLOR_SAMPLES=", "1") + "nan 0 0\n", 0},
        {"short", line("COLOR_SAMPLES=", "2") + "1 1 1\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The bell counter runs on through the whole program, so only the difference across this
        // load is meaningful.
        const int bells = beepCount;
        EXPECT_EQ(load("c.txt", c.text, 6), c.status);
        // A count out of range rings the program's bell.
        if (std::string(c.name).rfind("count_", 0) == 0) EXPECT_EQ(beepCount, bells + 1);
    }
}

TEST(PaletteFile, NamesFromAPalette) {
    // Type 7 names the table's colours after the nearest palette colour and
    // leaves the table's colours as they are.
    if (PaletteWindowColors) freeColorEntries(PaletteWindowColors, paletteColorCount);
    PaletteWindowColors = newColorEntries(2);
    paletteColorCount = 2;
    const uint8_t table[2][3] = {{250, 0, 0}, {0, 0, 240}};
    // Screen and print values are set alike, so the nearest colour is the same whichever of them
    // is compared.
    for (int i = 0; i < 2; ++i) {
        ColorEntry &e = PaletteWindowColors[i];
        e.screenR = e.printR = table[i][0];
        e.screenG = e.printG = table[i][1];
        e.screenB = e.printB = table[i][2];
    }
    // The palette lists blue first and red second, the reverse of the table, so matching by
    // position would pick the wrong entries. The literals are split after "\x01" because a
    // following B would be read as another hex digit.
    const std::string file = line("COLORMAP") + line("ENTRIES=", "2") + line("LINE=", "2") +
                             "0 0 255 0 0 255 0 0 0\x01" "B-1\x01" "blue\n255 0 0 255 0 0 0 0 0\x01" "R-1\x01" "red\n";
    ASSERT_EQ(load("n.pal", file, 7), 1);
    EXPECT_EQ(paletteColorCount, 2);
    EXPECT_EQ(rgb(PaletteWindowColors[0]), "250 0 0");
    // Passes if the first colour got a name or a code; it does not check which one.
    EXPECT_NE(text(PaletteWindowColors[0].name) + text(PaletteWindowColors[0].code), "(none)(none)");
}

TEST(PaletteFile, Helpers) {
    char t[] = "A_b_";
    // The argument is changed in place and a separate copy is returned as well. The copy is on the
    // heap and belongs to the caller, who frees it.
    char *copy = underscoresToBlanks(t);
    EXPECT_STREQ(copy, "A b ");
    EXPECT_STREQ(t, "A b ");
    free(copy);
    uint8_t out[3];
    // Hue is a full circle over 16 bits: 21845 is one third, green, and 43690 two thirds, blue.
    // Half brightness, 32768, gives 128. Without saturation the hue has no effect, so the result
    // is white or, at brightness 0, black.
    const struct {
        int h, s, b;
        const char *rgb;
    } hsb[] = {{0, 0, 65535, "255 255 255"}, {0, 65535, 65535, "255 0 0"}, {21845, 65535, 65535, "0 255 0"},
               {43690, 65535, 32768, "0 0 128"}, {0, 0, 0, "0 0 0"}};
    for (const auto &c : hsb) {
        hsb16ToRgb(c.h, c.s, c.b, out);
        EXPECT_EQ(std::to_string(out[0]) + " " + std::to_string(out[1]) + " " + std::to_string(out[2]), c.rgb);
    }
}

}  // namespace
