// The colour pattern notation: checker, decoder, encoders, length form and
// the text transformations, with round trips over random and real sequences.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "iconio/qiconio.h"
#include "qtest.h"

namespace {

// Notation settings, double weft, bracket kind and the last error are globals that the tests below
// change. Setting them before each test keeps the results independent of test order.
struct NotationTest : ::testing::Test {
    void SetUp() override {
        initPatternRecords();
        patternNotationSettings = PatternNotationSettings();
        // Zero makes a count before every letter compulsory and also limits its digits: "A" and
        // "1234567A" are refused until a test sets it to 1.
        patternNotationSettings.allowSkipNumber = 0;
        doubleWeftInsertion = 0;
        groupBracketKind = 0;
        lastPatternError = PatternError();
    }
};

// The decoded threads as codes (second weft interleaved when asked).
std::vector<int> decoded(bool second = false) {
    // Expands the runs left in decodedRuns by the latest decode, so call it before decoding
    // anything else. With second set, each thread gives two entries, and the vector is twice as
    // long as the count decodePatternText returned.
    std::vector<int> out;
    for (int r = 0; r < decodedRuns.runCount; ++r)
        for (int t = 0; t < decodedRuns.lengths[size_t(r)]; ++t) {
            out.push_back(decodedRuns.colors[size_t(r)]);
            if (second) out.push_back(decodedRuns.secondColors[size_t(r)]);
        }
    return out;
}

// Turns letters into encoder input: 'A' is 0 plus the offset. Kind 1 sequences need offset 25, so
// there 'A' becomes 25.
std::vector<uint8_t> letters(const std::string &s, int offset = 0) {
    std::vector<uint8_t> v;
    for (char c : s) v.push_back(uint8_t(std::toupper(c) - 'A' + offset));
    return v;
}

TEST_F(NotationTest, DecodesTheNotation) {
    // The number before a round bracket counts repeats, the one before a square bracket counts
    // threads. So 2(1A 1B) and 4[1A 1B] both give four threads, and 3[2A 1B] is a single pass.
    // Decoded codes start at 0 for each kind: the 'y' of kind 3 is 24.
    struct Case {
        const char *text;
        int kind;
        std::vector<int> want;
    } cases[] = {
        {"3A 2b", 1, {0, 0, 0, 1, 1}},
        {"2(1A 1B)", 0, {0, 1, 0, 1}},
        {"4[1A 1B]", 0, {0, 1, 0, 1}},
        {"3[2A 1B]", 0, {0, 0, 1}},
        {"  2 ( 1a\t1 b ) ", 0, {0, 1, 0, 1}},
        {"2(2[1A 1B] 1C)", 0, {0, 1, 2, 0, 1, 2}},
        {"5[2(1A 1B) 1C]", 0, {0, 1, 0, 1, 2}},
        {"1y", 3, {24}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodePatternText(c.text, c.kind, 1, kPatternThreadLimit), int(c.want.size())) << c.text;
        EXPECT_EQ(decoded(), c.want) << c.text;
    }
}

TEST_F(NotationTest, RefusesBadTextsAtTheirPlace) {
    // Positions count characters from 1 and name the one where decoding stopped: in "65534A" the
    // letter is the sixth. An empty group is reported at its opening bracket, and "1A 2" at its
    // last character, where a letter is still owed. The empty text gives 0. Z is refused because
    // the colours end at Y.
    struct Case {
        const char *text;
        int skip;
        int position;  // -1: accepted
    } cases[] = {
        {"0A", 0, 2},
        {"65534A", 0, 6},
        {"65533A", 0, -1},
        {"1234567A", 0, 8},
        {"1234567A", 1, -1},
        {"A", 0, 1},
        {"A 2B", 1, -1},
        {"2Z", 0, 2},
        {"2()", 0, 2},
        {"2( )", 0, 2},
        {"1A 2", 0, 4},
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        patternNotationSettings.allowSkipNumber = c.skip;
        // Cleared for each row, so that a position left by the previous text cannot satisfy this
        // one.
        lastPatternError = PatternError();
        const int got = decodePatternText(c.text, 0, 1, kPatternThreadLimit);
        if (c.position < 0) {
            EXPECT_GT(got, 0) << c.text;
        } else {
            EXPECT_EQ(got, 0) << c.text;
            EXPECT_EQ(lastPatternError.kind, 0) << c.text;
            // A zero here tells a fault in the notation from an unbalanced bracket, which the
            // checker marks with 1.
            EXPECT_EQ(lastPatternError.bracketError, 0) << c.text;
            EXPECT_EQ(lastPatternError.position, c.position) << c.text;
        }
    }
}

TEST_F(NotationTest, ChecksBrackets) {
    // The position is that of the closing bracket that has no fitting partner: in "2(1A 1B]" the
    // eighth character. The empty text passes this check although decoding it yields 0 threads.
    struct Case {
        const char *text;
        int ok, position;
    } cases[] = {
        {"2(1A 1B)", 1, 0}, {"2(1A 1B]", 0, 8}, {"2(1A 1B))", 0, 9}, {")1A(", 0, 1},
        {"2[1A]]", 0, 6},   {"", 1, 0},
    };
    for (const Case &c : cases) {
        lastPatternError = PatternError();
        EXPECT_EQ(checkPatternText(c.text, 1, true), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(lastPatternError.bracketError, 1) << c.text;
            EXPECT_EQ(lastPatternError.position, c.position) << c.text;
        }
    }
    EXPECT_EQ(checkPatternText(nullptr, 0, false), 0);
}

TEST_F(NotationTest, LimitsThreadsAndNesting) {
    // Too many threads in total is no error: the result is cut at the limit. The second text asks
    // for 30000 times 10 threads and is cut inside the group's repeats.
    EXPECT_EQ(decodePatternText("65533A 10B 3(1C)", 0, 1, kPatternThreadLimit), kPatternThreadLimit);
    EXPECT_EQ(decodePatternText("30000(5A 5B)", 0, 1, kPatternThreadLimit), kPatternThreadLimit);
    // Items past the limit are still checked.
    EXPECT_EQ(decodePatternText("65533A 2Z", 0, 1, kPatternThreadLimit), 0);
    // Deep nesting is refused at the group instead of running out of stack.
    std::string deep;
    // Each level repeats once and the whole text holds one thread, so only the depth can cause the
    // refusal.
    for (int i = 0; i < 5000; ++i) deep += "1(";
    deep += "1A";
    for (int i = 0; i < 5000; ++i) deep += ")";
    EXPECT_EQ(decodePatternText(deep.c_str(), 0, 1, kPatternThreadLimit), 0);
    EXPECT_GT(lastPatternError.position, 0);
    // A group text above 89,999 characters is refused.
    std::string wide = "1(";
    while (wide.size() < 90005) wide += "1A ";
    wide += ")";
    // The group holds 30001 items of three characters, 90003 in all, but only 30001 threads. That
    // is well below the thread limit, so it is the text length that refuses it.
    EXPECT_EQ(decodePatternText(wide.c_str(), 0, 1, kPatternThreadLimit), 0);
}

TEST_F(NotationTest, DoubleWeftInsertion) {
    doubleWeftInsertion = 1;
    // One count covers both wefts: "4ab" returns 4, while the interleaved list has 8 entries.
    EXPECT_EQ(decodePatternText("4ab", 1, 1, kPatternThreadLimit), 4);
    EXPECT_EQ(decoded(true), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
    // A single letter leaves the second weft at code 24, the letter y.
    EXPECT_EQ(decodePatternText("1a 1c", 1, 1, kPatternThreadLimit), 2);
    EXPECT_EQ(decoded(true), (std::vector<int>{0, 24, 2, 24}));
    // The two wefts of a pair must differ; the error points at the second letter.
    EXPECT_EQ(decodePatternText("4aa", 1, 1, kPatternThreadLimit), 0);
    EXPECT_EQ(lastPatternError.position, 3);
}

TEST_F(NotationTest, EncodesRunsAndGroups) {
    // Square brackets can take in an unfinished last pass, round ones cannot. AABAABA has period 3
    // over 7 threads: round gives two passes and a separate 1A, square gives 7[2A 1B]. Every item,
    // the last included, is followed by a blank.
    struct Case {
        const char *seq;
        int kind, square;
        const char *want;
    } cases[] = {
        {"ABABABD", 0, 0, "3(1A 1B) 1D "},
        {"ABABABD", 0, 1, "6[1A 1B] 1D "},
        {"AABAABA", 0, 0, "2(2A 1B) 1A "},
        {"AABAABA", 0, 1, "7[2A 1B] "},
        {"AAAB", 1, 0, "3a 1b "},
        {"CABAB", 0, 0, "1C 2(1A 1B) "},
        {"A", 3, 0, "1A "},
    };
    for (const Case &c : cases) {
        groupBracketKind = c.square;
        std::string out;
        const auto seq = letters(c.seq, c.kind == 1 ? 25 : 0);
        encodePatternText(seq.data(), int(seq.size()), out, c.kind);
        EXPECT_EQ(out, c.want) << c.seq;
    }
    const auto seq = letters("AAB");
    EXPECT_EQ(encodePatternRuns(0, seq.data(), 3), "2A 1B ");
    // The lone C is skipped, so the block starts at 1, is 2 threads long and covers 4 threads with
    // its repeats. A total of 0, as for ABC, means that nothing repeats.
    const auto block = findRepeatedBlock(letters("CABAB").data(), 5);
    EXPECT_EQ(block.start, 1);
    EXPECT_EQ(block.period, 2);
    EXPECT_EQ(block.total, 4);
    EXPECT_EQ(findRepeatedBlock(letters("ABC").data(), 3).total, 0);
}

// Random sequences: runs, periodic motifs and nested periodicity.
std::vector<uint8_t> randomSequence(std::mt19937 &rng) {
    std::uniform_int_distribution<int> lengthOf(1, 4000), coloursOf(1, 25), shape(0, 2);
    const int n = lengthOf(rng), colours = coloursOf(rng);
    std::uniform_int_distribution<int> colour(0, colours - 1), run(1, 9);
    // Adds whole runs until len is reached, so a motif may come out longer than asked.
    // Neighbouring runs can draw the same colour and merge.
    auto motif = [&](int len) {
        std::vector<uint8_t> m;
        while (int(m.size()) < len) m.insert(m.end(), size_t(run(rng)), uint8_t(colour(rng)));
        return m;
    };
    std::vector<uint8_t> s;
    while (int(s.size()) < n) {
        switch (shape(rng)) {
        case 0: {
            auto m = motif(1);
            s.insert(s.end(), m.begin(), m.end());
            break;
        }
        case 1: {
            auto m = motif(run(rng) * 2);
            for (int r = run(rng); r > 0; --r) s.insert(s.end(), m.begin(), m.end());
            break;
        }
        // A repeated inner motif plus a tail, repeated as a whole, gives the encoder groups within
        // groups.
        default: {
            auto inner = motif(run(rng));
            std::vector<uint8_t> outer;
            for (int r = run(rng); r > 0; --r) outer.insert(outer.end(), inner.begin(), inner.end());
            auto tail = motif(2);
            outer.insert(outer.end(), tail.begin(), tail.end());
            for (int r = run(rng); r > 0; --r) s.insert(s.end(), outer.begin(), outer.end());
        }
        }
    }
    // The cut can fall anywhere, which leaves unfinished passes and shortened runs at the end.
    s.resize(size_t(n));
    return s;
}

void expectRoundTrip(const std::vector<uint8_t> &seq, int kind, const std::string &what) {
    // Each sequence is written with both bracket kinds and read back, and must match thread for
    // thread. The ASSERT lines leave only this helper, so a calling loop goes on with its next
    // sequence. The bracket kind stays at square afterwards.
    for (int square = 0; square < 2; ++square) {
        groupBracketKind = square;
        std::string text;
        encodePatternText(seq.data(), int(seq.size()), text, kind);
        ASSERT_EQ(decodePatternText(text.c_str(), kind, 1, kPatternThreadLimit), int(seq.size())) << what << text;
        std::vector<int> got = decoded(), want;
        // The encoder takes kind 1 colours from 25 up, but the decoder returns them from 0, hence
        // the shift.
        for (uint8_t c : seq) want.push_back(c - (kind == 1 ? 25 : 0));
        ASSERT_EQ(got, want) << what << " " << text;
    }
}

TEST_F(NotationTest, RandomSequencesRoundTrip) {
    // The fixed seed repeats the same cases on each run, though the standard leaves the
    // distributions' results to the library, so case numbers may differ between platforms.
    std::mt19937 rng(2112);
    for (int i = 0; i < 60; ++i) {
        auto seq = randomSequence(rng);
        expectRoundTrip(seq, 0, "seed case " + std::to_string(i));
    }
}

// The block search as first written: every block length from m / 2 down.
RepeatedBlock referenceBlock(const uint8_t *data, int n) {
    // The start s moves from run to run, and the first start with a repeating block wins, even if
    // a later one would cover more.
    for (int s = 0; s < n;) {
        int r = 1;
        while (s + r < n && data[s + r] == data[s]) r++;
        // Blocks shorter than the leading run would hold one colour only, so p stops at r.
        for (int p = (n - s) / 2; p >= r; p--) {
            // If a block ended in its own first colour, the runs on both sides of the seam would
            // merge.
            if (data[s] == data[s + p - 1]) continue;
            int k = 0;
            while (s + p + k < n && data[s + p + k] == data[s + k]) k++;
            // A match must not end inside a run. In ABABB the block AB matches twice, but the
            // second B belongs to a run of two, so k drops from 2 to 1 and the block is rejected.
            if (s + p + k < n)
                while (k > 0 && data[s + p + k - 1] == data[s + p + k]) k--;
            // At least one full repeat must follow the block.
            if (k < p) continue;
            // Long blocks are tried first, so p may be a multiple of the true period. In ABABABAB
            // p is 4, and this loop finds q = 2 over all 8 threads.
            for (int q = r; q <= p; q++) {
                int j = q;
                while (j < p + k && data[s + j] == data[s + j - q]) j++;
                if (j == p + k) return {s, q, p + k};
            }
        }
        s += r;
    }
    // The empty result has total 0, the same sign for no block that findRepeatedBlock gives.
    return {};
}

TEST_F(NotationTest, BlockSearchFindsWhatTheFullSearchFinds) {
    std::mt19937 rng(31);
    for (int i = 0; i < 200; ++i) {
        auto seq = randomSequence(rng);
        // Odd cases keep the length but draw each thread anew from 3 to 25 colours, which makes
        // long repeats rare and tests the path where little is found.
        if (i % 2) {
            std::uniform_int_distribution<int> colour(0, 1 + i % 24);
            for (auto &c : seq) c = uint8_t(colour(rng));
        }
        // The second start, a third of the way in, can fall inside a run or a motif.
        for (int from : {0, int(seq.size()) / 3}) {
            const RepeatedBlock a = findRepeatedBlock(seq.data() + from, int(seq.size()) - from);
            const RepeatedBlock b = referenceBlock(seq.data() + from, int(seq.size()) - from);
            ASSERT_EQ(a.start, b.start) << i;
            ASSERT_EQ(a.period, b.period) << i;
            ASSERT_EQ(a.total, b.total) << i;
        }
    }
}

// The colour sequences of the WIF drafts of the test data.
std::vector<std::vector<uint8_t>> wifColourSequences(const std::string &path) {
    const auto bytes = qtest::readFile(path);
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::vector<uint8_t>> out;
    for (const char *section : {"[WARP COLORS]", "[WEFT COLORS]"}) {
        size_t at = text.find(section);
        if (at == std::string::npos) {
            // Section names may be in another case. Lowering keeps the length, so an offset found
            // in the lowered copy is valid in the original text.
            std::string lower = section;
            for (char &c : lower) c = char(std::tolower(c));
            std::string low = text;
            for (char &c : low) c = char(std::tolower(c));
            at = low.find(lower);
            if (at == std::string::npos) continue;
        }
        std::vector<std::pair<int, int>> entries;
        size_t line = text.find('\n', at);
        while (line != std::string::npos && line + 1 < text.size() && text[line + 1] != '[') {
            const size_t next = text.find('\n', line + 1);
            const std::string l = text.substr(line + 1, next == std::string::npos ? std::string::npos : next - line - 1);
            int thread = 0, colour = 0;
            // Lines that are not "thread=colour" are passed over, and text after the second number
            // is ignored. Threads count from 1, so 0 and below are dropped.
            if (std::sscanf(l.c_str(), "%d=%d", &thread, &colour) == 2 && thread > 0) entries.push_back({thread, colour});
            line = next;
        }
        if (entries.empty()) continue;
        int maxThread = 0;
        for (auto &e : entries) maxThread = std::max(maxThread, e.first);
        // Sized by the highest thread number, because entries may have gaps or be out of order.
        // Threads without an entry keep colour 0.
        std::vector<uint8_t> seq(size_t(std::min(maxThread, kPatternThreadLimit)), 0);
        // Palette numbers are folded into the 25 codes, so 26 becomes 1. Different colours may
        // fall together, which does no harm, as only the sequence has to survive the round trip.
        for (auto &e : entries)
            if (e.first <= int(seq.size())) seq[size_t(e.first - 1)] = uint8_t(std::abs(e.second) % 25);
        out.push_back(seq);
    }
    return out;
}

TEST_F(NotationTest, WifColourSequencesRoundTrip) {
    int sequences = 0;
    for (const auto &file : qtest::listFiles(qtest::testdataDir())) {
        std::string lower = file;
        for (char &c : lower) c = char(std::tolower(c));
        // The size test comes first, because size() - 4 would wrap around for a shorter name.
        if (lower.size() < 4 || lower.substr(lower.size() - 4) != ".wif") continue;
        for (const auto &seq : wifColourSequences(file)) {
            expectRoundTrip(seq, 0, file);
            ++sequences;
        }
    }
    // Without this the test would pass when no draft was found.
    EXPECT_GT(sequences, 0);
}

TEST_F(NotationTest, LengthForm) {
    // Here 20 threads take up 100 units of length, so 10 threads become 50.
    EXPECT_EQ(patternTextToLengths("10A", 0, 100, 20).value(), "50A ");
    EXPECT_EQ(patternTextToThreads("50A", 0, 100, 20).value(), "10A ");
    EXPECT_EQ(patternTextToLengths("2(10A 1B)", 0, 100, 20).value(), "2(50A 5B) ");
    EXPECT_EQ(patternTextToThreads("2(50A 5B)", 0, 100, 20).value(), "2(10A 1B) ");
    EXPECT_EQ(patternTextToLengths("1A", 0, 100, 200).value(), ".5A ");
    EXPECT_EQ(patternTextToThreads(".5A", 0, 100, 200).value(), "1A ");
    // The number before a square bracket counts threads and is converted too, 4 to 20. The repeat
    // count of a round bracket stays as it is.
    EXPECT_EQ(patternTextToLengths("4[1A 1B]", 0, 100, 20).value(), "20[5A 5B] ");
    // A text without numbers comes back unchanged, without the usual closing blank.
    EXPECT_EQ(patternTextToThreads("A", 0, 100, 20).value(), "A");
    EXPECT_FALSE(patternTextToLengths("1 2A", 0, 100, 20));
    EXPECT_FALSE(patternTextToLengths("65534A", 0, 100, 20));
    EXPECT_FALSE(patternTextToThreads("1.2.3A", 0, 100, 20));
    // 9001 would be only about 1800 threads, so the refusal concerns the length itself, not the
    // thread limit.
    EXPECT_FALSE(patternTextToThreads("9001A", 0, 100, 20));
    // Lengths may have a fraction, but a repeat count must be whole.
    EXPECT_FALSE(patternTextToThreads("2.5(1A)", 0, 100, 20));
}

TEST_F(NotationTest, TextTransformations) {
    EXPECT_EQ(stripOuterGroup(" 3 (2A 1B) "), "2A 1B");
    // The first bracket closes before the end of the text, so no group encloses everything and
    // nothing is removed.
    EXPECT_EQ(stripOuterGroup("3(2A) 2(1B)"), "3(2A) 2(1B)");
    EXPECT_EQ(stripOuterGroup("2A 1B"), "2A 1B");
    EXPECT_EQ(stripOuterGroup("(2A)"), "(2A)");
    std::string t = " 2 ( 1A  1B ) ";
    // The string is changed in place.
    EXPECT_EQ(stripBlanks(t), 7);
    EXPECT_EQ(t, "2(1A1B)");
    EXPECT_EQ(spaceOutPatternText("2(1A1B)3C"), "2(1A 1B ) 3C ");
    // Blanks already present are not doubled.
    EXPECT_EQ(spaceOutPatternText("1A 2B"), "1A 2B ");
}

// Only entries from used up to target are written, copied in turn from the first ones: with 2 used
// and target 3, the third becomes 1 and the last keeps its 9. With none used, or with the target
// already reached, the table stays as it is.
TEST(ExtendTable, RepeatsTheFirstEntries) {
    struct Case {
        std::vector<int> table;
        int used, target;
        std::vector<int> want;
    } cases[] = {
        {{1, 2, 3, 0, 0, 0, 0, 0}, 3, 8, {1, 2, 3, 1, 2, 3, 1, 2}},
        {{7, 0, 0, 0}, 1, 4, {7, 7, 7, 7}},
        {{1, 2, 0, 0}, 0, 4, {1, 2, 0, 0}},
        {{1, 2, 9, 9}, 2, 2, {1, 2, 9, 9}},
        {{1, 2, 9, 9}, 2, 3, {1, 2, 1, 9}},
    };
    for (auto &c : cases) {
        // The last argument is the size of one entry in bytes, 4 for a usual int and 1 for the
        // byte table below.
        extendTableAvoidModulo(c.table.data(), c.used, c.target, int(sizeof(int)));
        EXPECT_EQ(c.table, c.want) << c.used << " " << c.target;
    }
    std::vector<uint8_t> big(65535, 0);
    big[0] = 4;
    big[1] = 5;
    big[2] = 6;
    extendTableAvoidModulo(big.data(), 3, 65535, 1);
    for (size_t i = 0; i < big.size(); ++i) ASSERT_EQ(big[i], 4 + i % 3);
}

TEST(QPatternDriver, DecodesAndEncodes) {
    const std::string tool = qtest::buildDir() + "/tests/qpattern";
    // Runs the same notation through the command line tool. A refusal exits with 1 and says
    // whether the bracket check or the decoder stopped, and where. Encoded lines keep the blank
    // after the last item, before the newline.
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string out;
    } cases[] = {
        {{"decode", "3A 2b"}, 0, "AAABB\n"},
        {{"decode", "--kind", "1", "3A 2b"}, 0, "aaabb\n"},
        {{"decode", "--kind", "1", "--double", "2ab 1c"}, 0, "abab" "cy\n"},
        {{"decode", "2(1A 1B]"}, 1, "error bracket 8\n"},
        {{"decode", "2(1A 1B))"}, 1, "error bracket 9\n"},
        {{"decode", "1234567A"}, 1, "error decode 8\n"},
        {{"decode", "--skip", "A 2B"}, 0, "ABB\n"},
        {{"encode", "ABABABD"}, 0, "3(1A 1B) 1D \n"},
        {{"encode", "--square", "AABAABA"}, 0, "7[2A 1B] \n"},
        {{"encode", "--kind", "1", "aab"}, 0, "2a 1b \n"},
    };
    for (auto &c : cases) {
        std::vector<std::string> argv{tool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out;
        EXPECT_EQ(qtest::run(argv, &out), c.rc) << c.args.back();
        EXPECT_EQ(out, c.out) << c.args.back();
    }
}

}  // namespace
