// Colour lines and tables; binary dobby programs built byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fabric_common/color_entry.h"
#include "fabric/colour_lines.h"
#include "fabric/current_file.h"
#include "fabric/dobby_program.h"
#include "fabric/loom_control.h"
#include "qbase/tempdir.h"
#include "fabric_common/text_tags.h"
#include "qtest.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

namespace {

// Owns the two strings that parsing hangs on the entry. They are released with free, so whatever
// is put into code or name has to come from malloc or strdup.
struct Entry {
    ColorEntry c{};
    ~Entry() {
        std::free(c.code);
        std::free(c.name);
    }
};

// Turns a null pointer into visible text, so a missing string can be compared with EXPECT_EQ and
// differs from an empty one.
std::string str(const char *s) { return s ? s : "<none>"; }

// The program's code page of older texts, ISO-8859-1.
const bool kLatinOne = [] {
    // Runs while the program's globals are initialised, before main starts a test, so tests that
    // leave the setting alone find code page 1.
    setSetupInt(SK_OLD_8859, 1);
    return true;
}();

// Covers the forms of a line: plain numbers, or numbers, code and name split by the byte 0x01. One
// number is a packed colour: 16711680 is 0xFF0000, so red 255, green 0, blue 0. Three numbers
// between separators are Lab and leave the RGB values at 255. Nine are screen RGB, print RGB and
// Lab.
TEST(ColourLine, Forms) {
    struct Case {
        const char *name;
        std::string text;
        int result;
        int sr, sg, sb, pr, pg, pb, L, a, b;
        const char *code, *colourName;
        int flag;
    } cases[] = {
        {"short_rgb", "255 0 0", 1, 255, 0, 0, 255, 0, 0, 0, 0, 0, nullptr, nullptr, 0},
        {"short_out_of_range", "256 0 0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0},
        {"packed", "16711680\x01R01\x01Red\n", 1, 255, 0, 0, 255, 0, 0, 0, 0, 0, "R01", "Red", 0},
        {"lab_only", "50 0 0\x01\x01x", 1, 255, 255, 255, 255, 255, 255, 5000, 0, 0, nullptr, nullptr, 1},
        {"nine_clamped", "10.7 20.2 30.9 11 21 31 120 -200 5.5\x01" "C\x01N\n", 1, 10, 20, 30, 11, 21, 31, 10000,
         -12600, 550, "C", "N", 1},
        {"nine_print_differs", "1 2 3 4 5 6 0 0 0\x01\x01n\n", 1, 1, 2, 3, 4, 5, 6, 0, 0, 0, nullptr, "n", 1},
        {"negative_L", "-5 0 0\x01\x01\n", 1, 255, 255, 255, 255, 255, 255, 0, 0, 0, nullptr, nullptr, 0},
        {"one_separator", "1 2 3\x01" "code\n", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0},
        {"three_separators", "1\x01" "a\x01" "b\x01" "c\n", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0},
        {"two_numbers", "1 2\x01" "a\x01" "b\n", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0},
        {"packed_beyond_long", "16e51680\x01R\x01N\n", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "R", "N", 0},
        {"latin1_name", "0\x01\x01G\xe4rn\n", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, "G\xc3\xa4rn", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Entry e;
        // The entry starts with an old heap string, so the code check below also shows that
        // parsing replaces it. Refused lines must drop it too: their expected code is null, not
        // "old".
        e.c.code = strdup("old");
        // The parser gets a writable, zero-ended copy, which leaves the case table as it was.
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back(0);
        ASSERT_EQ(parseColorLine(text.data(), &e.c, 0), c.result);
        EXPECT_EQ(str(e.c.code), str(c.code));
        EXPECT_EQ(str(e.c.name), str(c.colourName));
        // For a refused line just the result and the two strings are compared; the numbers in the
        // entry are not looked at.
        if (!c.result) continue;
        EXPECT_EQ((std::vector<int>{e.c.screenR, e.c.screenG, e.c.screenB, e.c.printR, e.c.printG, e.c.printB}),
                  (std::vector<int>{c.sr, c.sg, c.sb, c.pr, c.pg, c.pb}));
        // Lab values are kept in hundredths and clamped: 5.5 becomes 550, an L of 120 stops at
        // 10000 and an a of -200 at -12600. Screen and print values lose their fraction instead,
        // so 10.7 gives 10.
        EXPECT_EQ((std::vector<int>{e.c.L, e.c.a, e.c.b}), (std::vector<int>{c.L, c.a, c.b}));
        // The flag does not tell whether the print colour differs. lab_only has equal screen and
        // print colours and still sets it, while a negative L leaves it 0.
        EXPECT_EQ(e.c.separatePrint, c.flag);
    }
}

TEST(ColourLine, LongTextsAreCut) {
    Entry e;
    std::string text = "0\x01" + std::string(60, 'c') + "\x01" + std::string(120, 'n') + "\n";
    ASSERT_EQ(parseColorLine(text.data(), &e.c, 1), 1);
    // With the UTF-8 flag set no conversion changes the length, so the limits show directly: 60
    // letters of code are cut to 50 and 120 letters of name to 100.
    EXPECT_EQ(std::strlen(e.c.code), 50u);
    EXPECT_EQ(std::strlen(e.c.name), 100u);
}

// Codes and names of older files are in the ISO-8859 code page that the
// settings name; texts already in UTF-8 stay as they are.
TEST(ColourLine, TextsTakeTheCodePageOfTheSettings) {
    const int kept = setupInt(SK_OLD_8859);
    const struct {
        int codePage, utf8;
        std::string line;
        const char *want;
    } cases[] = {
        {1, 0, "0 0 0\x01\xA9\x01\xA9x", "\xC2\xA9"},  // the copyright sign
        {2, 0, "0 0 0\x01\xA9\x01\xA9x", "\xC5\xA0"},  // S with caron
        {15, 0, "0 0 0\x01\xA4\x01\xA4x", "\xE2\x82\xAC"},  // the euro sign
        {2, 1, "0 0 0\x01\xC5\xA0\x01\xC5\xA0x", "\xC5\xA0"},
        {2, 0, "0 0 0\x01Plain\x01Plainx", "Plain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("ISO-8859-" + std::to_string(c.codePage) + (c.utf8 ? " (UTF-8 file)" : ""));
        setSetupInt(SK_OLD_8859, c.codePage);
        Entry e;
        std::vector<char> text(c.line.begin(), c.line.end());
        text.push_back(0);
        ASSERT_EQ(parseColorLine(text.data(), &e.c, c.utf8), 1);
        EXPECT_EQ(str(e.c.code), c.want);
        // The lines end in x where a newline would stand, and the x is missing from the name: the
        // last character is dropped whatever it is.
        EXPECT_EQ(str(e.c.name), c.want);
    }
    // The setting is shared by the whole program, so the value found at the start goes back for
    // the tests that follow.
    setSetupInt(SK_OLD_8859, kept);
}

class ColourTable : public ::testing::Test {
protected:
    qtest::TempDir dir;
    // Both sides share one array of 25 entries each: side 0 starts at index 0, side 1 at index 25.
    ColorEntry colours[50] = {};
    void SetUp() override { initTextTagLengths(); }
    void TearDown() override {
        for (auto &c : colours) {
            std::free(c.code);
            std::free(c.name);
        }
    }
    // Writes the text to a file and reads it as one side's table. The colours stay between calls,
    // so a later read in the same test works on entries that are already filled.
    int read(int side, const std::string &text) {
        qtest::writeFile(dir.file("t"), text);
        FILE *f = std::fopen(dir.file("t").c_str(), "rb");
        const int r = readColorSection(side, colours, f, 1);
        std::fclose(f);
        return r;
    }
};

TEST_F(ColourTable, CountsAndLines) {
    // A side holds 25 colours, so a count of 26 is refused, and so is a count of 0 on the next
    // line.
    EXPECT_EQ(read(0, "26\n1 2 3\n"), 0);
    EXPECT_EQ(read(0, "0\n"), 0);
    // A bad line makes the whole read fail, but the line before it is already stored. Entry 26
    // staying 0 shows that "4 5 6" did not move up into the place of the bad line.
    EXPECT_EQ(read(1, "3\n1 2 3\nbad\n4 5 6\n"), 0);
    EXPECT_EQ(colours[25].screenR, 1);
    EXPECT_EQ(colours[26].screenR, 0);
    EXPECT_EQ(read(0, "2\n7 8 9\n0\x01K\x01Name\n"), 1);
    EXPECT_EQ(colours[0].screenB, 9);
    EXPECT_STREQ(colours[1].code, "K");
    EXPECT_STREQ(colours[1].name, "Name");
}

// ---- Binary dobby programs ----------------------------------------------

struct ProgramLine {
    // One line of the program. Kind 0 is a plain line, kind 1 opens the third loop with count3
    // passes and kind 3 closes it. marker1 and marker2 steer the first and second loop: 1 opens, 3
    // closes, with count1 or count2 as the passes.
    int count1 = 0, count2 = 0, count3 = 0, marker1 = 0, marker2 = 0, kind = 0;
};

// Writes the highest byte first, the order that bigEndian32 reads back. The string must already
// reach four bytes past the position.
void put32(std::string &s, size_t at, uint32_t v) {
    s[at] = char(v >> 24);
    s[at + 1] = char(v >> 16);
    s[at + 2] = char(v >> 8);
    s[at + 3] = char(v);
}

void put16(std::string &s, size_t at, int v) {
    s[at] = char(v >> 8);
    s[at + 1] = char(v);
}

// rows[k] lists the shafts (from 0) lifted in row k.
std::string dobbyFile(const std::string &name, int shafts, int picks, const std::vector<std::vector<int>> &rows,
                      const std::vector<ProgramLine> &program, int headerSize = 184) {
    const size_t lines = program.size();
    // A program line takes 22 bytes, stored in blocks and not line by line: 4 bytes of lifted
    // shafts for all lines, then 2 bytes a line left zero here, then 16 bytes a line for counts,
    // markers and kind.
    std::string s(size_t(headerSize) + lines * 22, '\0');
    // The header begins with the file name without its last two characters, so "progd.d" gives
    // "progd". Names shorter than two characters must not be passed.
    std::memcpy(s.data(), name.data(), name.size() - 2);
    put32(s, 104, uint32_t(shafts));
    put32(s, 112, uint32_t(lines));
    put32(s, 116, uint32_t(picks));
    // Shaft s is bit s % 8 of byte s / 8, lowest bit first: shafts 3, 6 and 7 give 0x08 + 0x40 +
    // 0x80 = 0xC8. Rows beyond the number of program lines are left out, so a three-line program
    // can use the four rows of kRows.
    for (size_t k = 0; k < rows.size() && k < lines; ++k)
        for (int sh : rows[k]) s[size_t(headerSize) + k * 4 + size_t(sh / 8)] |= char(1 << (sh % 8));
    for (size_t k = 0; k < lines; ++k) {
        // The 16-byte records start after 6 bytes for each line: with three lines and a header of
        // 184 bytes, the first is at 202.
        const size_t at = size_t(headerSize) + lines * 6 + k * 16;
        put16(s, at, program[k].count1);
        put16(s, at + 2, program[k].count2);
        put16(s, at + 4, program[k].count3);
        s[at + 7] = char(program[k].marker1);
        s[at + 9] = char(program[k].marker2);
        s[at + 11] = char(program[k].kind);
    }
    return s;
}

// Writes 0xC8 twice and the other three bytes as 0xC8 followed by the byte plus 0x20, so 0x11
// becomes 0xC8 0x31. Zero bytes stay as they are, unlike in pack.
std::string escape(const std::string &raw) {
    std::string out;
    for (unsigned char c : raw) {
        if (c == 0xC8) out += "\xC8\xC8";
        else if (c == 0x11) out += "\xC8\x31";
        else if (c == 0x13) out += "\xC8\x33";
        else if (c == 0x1A) out += "\xC8\x3A";
        else out += char(c);
    }
    return out;
}

class DobbyTest : public ::testing::Test {
protected:
    qtest::TempDir dir;
    // Some tests also call this by hand between cases, since the draft is global and a successful
    // read replaces it.
    void SetUp() override {
        initTextTagLengths();
        initWeaveDraftState();
        // Four ends drawn straight on shafts 0..3.
        resizeMatrix(&weaveState.weave, 4, 2);
        weaveState.ends = 4;
        for (int e = 0; e < 4; ++e) weaveState.threading[size_t(e)] = e;
    }
    // The name is passed apart from the path because the reader compares it with the name in the
    // header. Bytes are taken as escaped unless the caller says otherwise.
    int read(const std::string &name, const std::string &bytes, int escaped = 1) {
        const std::string path = dir.file(name);
        qtest::writeFile(path, bytes);
        FILE *f = std::fopen(path.c_str(), "rb");
        const int r = readBinaryDobbyFile(f, name.c_str(), escaped);
        std::fclose(f);
        return r;
    }
    // Turns the lifting plan back into row numbers, -1 for a pick that matches none. The first
    // match wins and shafts above the plan's count are not compared, so the rows must differ
    // within those shafts.
    std::vector<int> pickRows(const std::vector<std::vector<int>> &rows) {
        // The row each pick of the plan came from, by its lifted shafts.
        std::vector<int> out;
        for (int p = 0; p < weaveState.picks; ++p) {
            int found = -1;
            for (size_t k = 0; k < rows.size() && found < 0; ++k) {
                bool same = true;
                for (int s = 0; s < weaveState.shafts; ++s) {
                    const bool lifted = std::find(rows[k].begin(), rows[k].end(), s) != rows[k].end();
                    if (getMatrixBit(&weaveState.liftingPlan, s, p) != int(lifted)) same = false;
                }
                if (same) found = int(k);
            }
            out.push_back(found);
        }
        return out;
    }
};

// Rows whose bytes need escapes: 0x11, 0x13, 0x1A and 0xC8.
const std::vector<std::vector<int>> kRows{{0, 4}, {0, 1, 4}, {1, 3, 4}, {3, 6, 7}};

TEST_F(DobbyTest, LoopsExpand) {
    struct Case {
        const char *name;
        std::vector<ProgramLine> program;
        int picks;
        std::vector<int> expected;
    } cases[] = {
        {"third_loop", {{0, 0, 2, 0, 0, 1}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 3}}, 6, {0, 1, 2, 0, 1, 2}},
        {"first_loop", {{3, 0, 1, 1, 0, 1}, {3, 0, 0, 3, 0, 2}, {0, 0, 0, 0, 0, 3}}, 7, {0, 1, 0, 1, 0, 1, 2}},
        {"second_loop_nested",
         {{0, 2, 1, 0, 1, 1}, {2, 0, 0, 1, 0, 2}, {2, 0, 0, 3, 0, 2}, {0, 2, 0, 0, 3, 2}},
         12, {0, 1, 2, 1, 2, 3, 0, 1, 2, 1, 2, 3}},
        {"unknown_kind_skipped", {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 9}, {0, 0, 0, 0, 0, 0}}, 3, {0, 2}},
        // A loop end with no loop open repeats nothing; its line is read.
        {"end_without_loop", {{0, 0, 0, 0, 0, 0}, {2, 0, 0, 3, 0, 2}, {0, 0, 0, 0, 0, 0}}, 5, {0, 1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_EQ(read("progd.d", escape(dobbyFile("progd.d", 8, c.picks, kRows, c.program))), 1);
        // The pick count in the header is an upper bound: unknown_kind_skipped declares 3 and
        // yields 2, end_without_loop declares 5 and yields 3.
        EXPECT_EQ(weaveState.picks, int(c.expected.size()));
        EXPECT_EQ(pickRows(kRows), c.expected);
        // The weave follows the straight threading.
        for (int p = 0; p < weaveState.picks; ++p)
            for (int e = 0; e < 4; ++e)
                EXPECT_EQ(getMatrixBit(&weaveState.weave, e, p), getMatrixBit(&weaveState.liftingPlan, e, p));
    }
}

TEST_F(DobbyTest, NamesShaftsAndRefusals) {
    const std::vector<ProgramLine> straight{{}, {}, {}};
    // Upper-case name, highest lifted shaft 11 of 16 declared.
    const std::vector<std::vector<int>> rows{{10}, {0}, {3}};
    ASSERT_EQ(read("UPD.D", escape(dobbyFile("UPD.D", 16, 3, rows, straight))), 1);
    // The count comes from the highest lifted shaft, not from the header: shaft 10, counted from
    // 0, makes 11.
    EXPECT_EQ(weaveState.shafts, 11);
    // A bit above the 16 declared shafts does not raise the count.
    SetUp();
    const std::vector<std::vector<int>> beyond{{10}, {0}, {20}};
    ASSERT_EQ(read("upd.d", escape(dobbyFile("upd.d", 16, 3, beyond, straight))), 1);
    EXPECT_EQ(weaveState.shafts, 11);
    // A name ending in point w point w with a good header changes nothing.
    SetUp();
    ASSERT_EQ(read("xw.w", dobbyFile("xw.w", 4, 3, rows, straight, 192)), 1);
    // The read reports success, so the pick count is what tells: the file has three lines, but the
    // draft keeps its 2 picks.
    EXPECT_EQ(weaveState.picks, 2);
    struct Refusal {
        const char *name;
        std::string file, bytes;
    } refusals[] = {
        {"wrong_name", "ad.d", dobbyFile("bd.d", 4, 3, rows, straight)},
        {"wrong_suffix", "ad.w", dobbyFile("ad.w", 4, 3, rows, straight)},
        {"too_short", "ad.d", std::string(100, 'a')},
        {"shafts_33", "ad.d", dobbyFile("ad.d", 33, 3, rows, straight)},
        {"picks_0", "ad.d", dobbyFile("ad.d", 4, 0, rows, straight)},
        {"lines_beyond_picks", "ad.d", dobbyFile("ad.d", 4, 2, rows, straight)},
        {"expands_beyond_picks", "ad.d", dobbyFile("ad.d", 4, 3, rows, {{0, 0, 5, 0, 0, 1}, {0, 0, 0, 0, 0, 3}})},
        {"bad_escape", "ad.d", dobbyFile("ad.d", 4, 3, rows, straight) + ""},
        {"name_longer_than_header", std::string(190, 'n') + "d.d",
         dobbyFile(std::string(185, 'n') + "d.d", 4, 3, rows, straight)},
    };
    // Index 7 is bad_escape, so the order of the table matters here. Offset 150 lies in the zero
    // part of the header, behind the counts, so the pair 0xC8 0x20 is the sole thing wrong. In the
    // packed form the same pair stands for a zero.
    refusals[7].bytes[150] = char(0xC8);
    refusals[7].bytes[151] = char(0x20);
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.name);
        SetUp();
        EXPECT_EQ(read(r.file, r.bytes), 0);
        // A refused file must leave the draft as SetUp made it.
        EXPECT_EQ(weaveState.picks, 2);
        EXPECT_EQ(weaveState.ends, 4);
    }
}

TEST(DobbyBytes, EscapesAndBigEndian) {
    const uint8_t b[4] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(bigEndian32(b), 0x01020304u);
    qtest::TempDir dir;
    qtest::writeFile(dir.file("e"), std::string("\xC8\xC8\xC8\x31\xC8\x33\xC8\x3A\x05", 9));
    FILE *f = std::fopen(dir.file("e").c_str(), "rb");
    uint8_t out[5];
    // The length counts decoded bytes: four pairs and one plain byte, nine bytes in the file, fill
    // the five asked for.
    ASSERT_EQ(readEscapedBytes(out, 5, 1, f), 1);
    std::fclose(f);
    EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{0xC8, 0x11, 0x13, 0x1A, 0x05}));
}

// The packed form: zero runs and the escaped bytes written as 0xC8 pairs.
std::string pack(const std::string &raw) {
    std::string out;
    // The loop head has no step, because a run of zeros moves i by its whole length and other
    // bytes by one.
    for (size_t i = 0; i < raw.size();) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0) {
            size_t n = 1;
            while (i + n < raw.size() && raw[i + n] == 0 && n < 0xDF) ++n;
            // A single zero is 0xC8 0x20; a longer run is 0xC8 0x21 and a byte of 0x20 plus the
            // length, so five zeros end in 0x25. The length stops at 0xDF because 0x20 + 0xDF is
            // 0xFF; 300 zeros become runs of 223 and 77.
            out += n == 1 ? std::string("\xC8\x20", 2) : std::string("\xC8\x21", 2) + char(0x20 + n);
            i += n;
            continue;
        }
        if (c == 0xC8) out += "\xC8\xC8";
        else if (c == 0x11) out += "\xC8\x31";
        else if (c == 0x13) out += "\xC8\x33";
        else if (c == 0x1A) out += "\xC8\x3A";
        else out += char(c);
        ++i;
    }
    return out;
}

TEST(PackedDobby, Escapes) {
    qtest::TempDir dir;
    const struct {
        const char *name;
        // Strings with zero bytes are built with an explicit length, as a plain literal would end
        // at the first zero. A run byte of 0x21 means one zero and is accepted; 0x20 would mean
        // none and is refused.
        std::string packed;
        int status;
        std::string raw;
    } cases[] = {
        {"run_of_five", std::string("a\xC8\x21\x25z", 5), 1, std::string("a\0\0\0\0\0z", 7)},
        {"run_of_one", std::string("\xC8\x21\x21", 3), 1, std::string(1, '\0')},
        {"single_zero", std::string("\xC8\x20", 2), 1, std::string(1, '\0')},
        {"c8_itself", std::string("\xC8\xC8", 2), 1, "\xC8"},
        {"control_bytes", std::string("\xC8\x31\xC8\x33\xC8\x3A", 6), 1, "\x11\x13\x1A"},
        {"unknown_escape", std::string("\xC8\x41", 2), 0, ""},
        {"run_below_21", std::string("\xC8\x21\x20", 3), 0, ""},
        {"escape_at_end", std::string("ab\xC8", 3), 0, ""},
        {"run_at_end", std::string("\xC8\x21", 2), 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qtest::writeFile(dir.file("in"), c.packed);
        FILE *in = std::fopen(dir.file("in").c_str(), "rb");
        FILE *out = std::fopen(dir.file("out").c_str(), "wb");
        ASSERT_TRUE(in && out);
        EXPECT_EQ(unpackDobbyProgram(in, out), c.status);
        std::fclose(in);
        // The output must be closed before it is read back, or bytes still in the stream's buffer
        // would be missing.
        std::fclose(out);
        if (c.status == 1) {
            EXPECT_EQ(qtest::readText(dir.file("out")), c.raw);
        }
    }
}

TEST_F(DobbyTest, PackedProgramsUnpackPrivately) {
    const std::vector<ProgramLine> program = {{0, 0, 2, 0, 0, 1}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 3}};
    const std::string raw = dobbyFile("progd.d", 8, 6, kRows, program);
    // Takes the path of a real open: the file becomes the current file, is read as a dobby program
    // and is closed again, also when the read was refused.
    auto open = [&](const std::string &name, const std::string &bytes) {
        const std::string path = dir.file(name);
        qtest::writeFile(path, bytes);
        EXPECT_EQ(openCurrentFile(path.c_str()), 1);
        const int r = openBinaryDobbyFile();
        closeCurrentFile();
        return r;
    };
    // The header in raw holds "progd", which fits both names used here, "progd.dz" for the packed
    // form and "progd.d" for the plain one.
    ASSERT_EQ(open("progd.dz", pack(raw)), 1);
    EXPECT_EQ(pickRows(kRows), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    // The unpacked copy is gone from the private directory.
    EXPECT_FALSE(qtest::readFile(qbase::privateTempDir() + "/progd.d").size() > 0);
    // Refusals: a base name of 21 characters, a short file, another header,
    // a bad escape.
    const std::string longName(21, 'a');
    EXPECT_EQ(open(longName + "d.dz", pack(dobbyFile(longName + "d.d", 8, 6, kRows, program))), 0);
    EXPECT_EQ(open("progd.dz", std::string("progd", 5) + std::string(20, 'x')), 0);
    EXPECT_EQ(open("progd.dz", pack(dobbyFile("other.d", 8, 6, kRows, program))), 0);
    // The program itself is complete; the bad pair behind its end is enough to have the file
    // refused.
    EXPECT_EQ(open("progd.dz", pack(raw) + "\xC8\x41"), 0);
    EXPECT_EQ(open("progx.dz", pack(raw)), 0);
    // The plain escaped form by its last letter.
    SetUp();
    EXPECT_EQ(open("progd.d", escape(raw)), 1);
}

}  // namespace
