// Pattern records: rebuilding sequences and per-thread arrays, mirrors, side
// repeats, blanket sections, rotation and the pattern-text undo rings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/colour_links.h"
#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "simulation/view/view_state.h"
#include "fabric/fabric_state.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

// The weave operations the pattern actions run, with the redraw state at
// each (this definition takes the place of the module's).
std::vector<std::pair<std::string, int>> weaveOperations;
// Stores each operation's name beside the redraw state at the moment of the call, since that state
// can change again before a test looks. A null client is stored as an empty name. The list is
// global and grows across tests, so a test clears it just before the action it checks.
void applyToWeaveCB(Widget, XtPointer client, XtPointer) {
    weaveOperations.emplace_back(client ? static_cast<const char *>(client) : "", isRedrawSuspended());
}

namespace {

// Both sides back to one thread per group, and no texts.
void resetSpacing() {
    // The grouping is worked out from the text by updateThreadSpacing, so "1" has to be in place
    // before that call. The text is emptied afterwards without a second update.
    for (int side = 0; side < 2; ++side) {
        setSpacingText(side, "1");
        updateThreadSpacing(side);
        setSpacingText(side, "");
    }
}

// The pattern code works on global state, so each test starts by putting the records, settings,
// field texts and counters back. The UI hooks and the spacing are not set here; tests that change
// them restore them at their end.
struct RecordTest : ::testing::Test {
    void SetUp() override {
        initWeaveDraftState();
        initPatternRecords();
        patternSettings = PatternSettings();
        patternNotationSettings = PatternNotationSettings();
        doubleWeftInsertion = 0;
        groupBracketKind = 0;
        blanketMode = 0;
        totalWarpEnds = 6000;
        patternUnitMode = 0;
        for (auto &t : patternFieldTexts) t.clear();
        separatorFieldTexts[0].clear();
        separatorFieldTexts[1].clear();
        redisplayCount = 0;
        patternInUndo = 0;
    }
    // Decoding and rebuilding are two steps: the decoder leaves its result in shared state and the
    // rebuild takes it from there, so nothing may decode in between. The assertion returns from
    // this helper only, and the calling test goes on.
    static void decodeInto(int kind, const char *text) {
        ASSERT_GT(decodePatternText(text, kind, 1, kPatternThreadLimit), 0) << text;
        rebuildThreadSequence(kind);
    }
    // Spells a record's threads as capitals for warp and weft alike. Taking the colour modulo 25
    // removes the weft's offset: b is 26 in the weft array, 26 % 25 = 1, and prints as B just as
    // warp colour 1 does.
    static std::string sequence(int kind) {
        std::string s;
        const PatternRecord &r = patternRecords[kind];
        for (int i = 0; i < r.threadCount; ++i) s += char('A' + r.sequence[size_t(i)] % 25);
        return s;
    }
};

TEST_F(RecordTest, MirrorsAndPerThreadArrays) {
    // Mode -1 adds nothing. Mode 0 appends the whole sequence backwards, so AAB gains BAA. Mode 1
    // leaves out the outer colour groups: A, B, C gets only B back, and 2A 1B has no group between
    // its ends, so it stays AAB where a thread by thread mirror would give AABA.
    struct Case {
        int mirror;
        const char *text, *want;
    } cases[] = {{-1, "2A 1B", "AAB"}, {0, "2A 1B", "AABBAA"}, {1, "2A 1B", "AAB"}, {1, "1A 1B 1C", "ABCB"}};
    for (auto &c : cases) {
        patternRecords[0].mirrorMode = int8_t(c.mirror);
        decodeInto(0, c.text);
        EXPECT_EQ(sequence(0), c.want) << c.mirror << c.text;
    }
    // The last case left mode 1 set. The index checks below need a plain repeat of five threads.
    patternRecords[0].mirrorMode = -1;
    decodeInto(0, "3A 2B");
    decodeInto(1, "3a 2b");
    // The repeat AAABB is laid over the whole per-thread array, far past the record's five
    // threads. Index 4 is B, and 65534 % 5 = 4 is B again.
    EXPECT_EQ(weaveState.warpThreadColors[4], 1);
    EXPECT_EQ(weaveState.warpThreadColors[65534], 65534 % 5 < 3 ? 0 : 1);
    // Weft colours follow the 25 warp colours in the per-thread array, so b is 25 + 1 = 26. The
    // record's counts below are indexed by the letter alone, with b at 1.
    EXPECT_EQ(weaveState.weftThreadColors[3], 26);
    EXPECT_EQ(patternRecords[1].colorThreadCounts[1], 2);
    EXPECT_EQ(patternRecords[1].colorsInUse, 2);
    // A full pattern plus a mirror half stops at 65533 threads.
    patternRecords[0].mirrorMode = 0;
    // 65000 + 533 already uses up the limit, which the decoder still accepts. Mirroring would
    // double it to 131066 threads, so the rebuild has to stop adding rather than write past the
    // end.
    decodeInto(0, "65000A 533B");
    EXPECT_EQ(patternRecords[0].threadCount, kPatternThreadLimit);
}

TEST_F(RecordTest, FirstWarpThreadAtTheRight) {
    patternSettings.firstWarpThreadRight = 1;
    // Setting the fabric's property is enough: totalWarpEnds shows the same number, and the right
    // edge is counted from it.
    fabricProperties.totalWarpThreads = 10;  // the fabric's ends
    EXPECT_EQ(totalWarpEnds, 10);
    decodeInto(0, "1A 1B 1D");
    std::string first;
    for (int i = 0; i < 6; ++i) first += char('A' + weaveState.warpThreadColors[size_t(i)]);
    // End 9 is the rightmost and takes the first thread, so end i shows thread (9 - i) % 3 of A B
    // D. End 0 gives 9 % 3 = 0, A; end 1 gives 8 % 3 = 2, D; end 2 gives 7 % 3 = 1, B.
    EXPECT_EQ(first, "ADBADB");
}

TEST_F(RecordTest, WrongKindOnlyPrints) {
    decodeInto(0, "2A");
    ASSERT_GT(decodePatternText("3A", 0, 1, kPatternThreadLimit), 0);
    // The decoded result belongs to kind 0. A rebuild for kind 1 must not take it over, so the
    // weft record keeps its zero threads.
    rebuildThreadSequence(1);
    EXPECT_EQ(patternRecords[1].threadCount, 0);
}

TEST_F(RecordTest, SideRepeatsAndHashes) {
    weaveState.ends = 8;
    weaveState.picks = 7;
    decodeInto(0, "6A");
    // The side repeat is the least common multiple of the pattern and the weave: 6 threads over 8
    // ends meet again after 24.
    EXPECT_EQ(computeSideRepeat(0), 24);
    decodeInto(1, "9999a");
    // 9999 and 7 share no factor, so the true repeat is 69993. It is cut to the limit of 65533,
    // and the call also leaves the result in weftRepeat.
    EXPECT_EQ(computeSideRepeat(1), 65533);
    EXPECT_EQ(weftRepeat, 65533);
    const uint32_t h = threadSequenceHash(0);
    decodeInto(0, "3(2A)");
    // The hash depends on the threads and not on how they are written: 3(2A) expands to the same
    // six threads as 6A. The next text keeps the length at six and changes one colour, which must
    // alter the hash.
    EXPECT_EQ(threadSequenceHash(0), h);
    decodeInto(0, "5A 1B");
    EXPECT_NE(threadSequenceHash(0), h);
}

TEST_F(RecordTest, BlanketSeparators) {
    PatternRecord &w = patternRecords[0];
    w.sectionCount = 2;
    w.sectionLength = 10;
    // An identity map for the second section, so that at first only the separator can change a
    // colour.
    for (int i = 0; i < 25; ++i) w.sectionColorMaps[1][i] = uint8_t(i);
    separatorFieldTexts[0] = "2d";
    blanketMode = 2;
    decodeInto(0, "1A");
    // The two separator threads replace the last two of each ten-thread section, 8 and 9, then 18
    // and 19. The two sections together repeat every 20 threads, which puts the separator at 28
    // and 29 as well. Colour d is 3.
    for (int t : {8, 9, 18, 19, 28, 29}) EXPECT_EQ(weaveState.warpThreadColors[size_t(t)], 3) << t;
    for (int t : {0, 7, 10, 17}) EXPECT_EQ(weaveState.warpThreadColors[size_t(t)], 0) << t;
    blanketMode = 1;
    // In this mode, with one active section, thread 8 keeps the pattern's own colour although the
    // separator text is still filled in.
    w.activeSectionCount = 1;
    decodeInto(0, "1A");
    EXPECT_EQ(weaveState.warpThreadColors[8], 0);
    // Section maps recolour their stretch; a bad separator field is cleared.
    blanketMode = 2;
    // Only the second section sends A to 5. Thread 3 lies in the first section and stays 0, while
    // thread 13 lies in the second and becomes 5.
    w.sectionColorMaps[1][0] = 5;
    separatorFieldTexts[0] = "xx";
    decodeInto(0, "1A");
    EXPECT_EQ(weaveState.warpThreadColors[3], 0);
    EXPECT_EQ(weaveState.warpThreadColors[13], 5);
    EXPECT_EQ(separatorFieldTexts[0], "");
    // Sections longer than the old 3004-thread template restart whole.
    w.sectionLength = 5000;
    restartToggles[0] = 1;
    w.sectionColorMaps[1][0] = 0;
    decodeInto(0, "4999A 1B");
    // With the restart on, each section begins the pattern anew. Thread 9999 is 9999 - 5000 = 4999
    // within the second section, which is the single B at the end of 4999A 1B.
    EXPECT_EQ(weaveState.warpThreadColors[9999], 1);
    restartToggles[0] = 0;
}

TEST_F(RecordTest, RotationAndEmptySequences) {
    decodeInto(0, "1A 1B 1C 1D");
    // A positive step moves threads from the front to the back, a negative one from the back to
    // the front: ABCD by 1 is BCDA, and that by -2 brings D and A forward to give DABC.
    rotateThreadSequence(0, 1);
    EXPECT_EQ(sequence(0), "BCDA");
    rotateThreadSequence(0, -2);
    EXPECT_EQ(sequence(0), "DABC");
    reverseThreadSequence(0, false);
    EXPECT_EQ(sequence(0), "CBAD");
    patternRecords[5] = PatternRecord();
    rotateThreadSequence(5, -3);  // no threads: nothing happens
    reverseThreadSequence(5, false);
    EXPECT_EQ(patternRecords[5].threadCount, 0);
    // A length of zero is refused through the return value, so a caller has to check it.
    EXPECT_FALSE(resizeThreadColorSequence(0, 0));
    EXPECT_TRUE(resizeThreadColorSequence(0, 3));
}

TEST_F(RecordTest, SelvedgeLine) {
    EXPECT_EQ(selvedgeLineText(3), "");
    decodeInto(2, "6A");
    // The count comes from the selvedge record and the letter from the argument: six threads with
    // 3 give 6D, whatever letter the text used. With no threads in the record the line is empty.
    EXPECT_EQ(selvedgeLineText(3), "6D");
}

TEST_F(RecordTest, ApplyPathAndActions) {
    patternFieldTexts[0] = "2(3A 1B) 1C";
    patternFieldTexts[1] = "1a";
    applyPatternAction(0, 0);
    EXPECT_EQ(sequence(0), "AAABAAABC");
    // The sequence has nine threads, so end 9 is the first thread of the next repeat.
    EXPECT_EQ(weaveState.warpThreadColors[9], 0);
    EXPECT_EQ(patternRecords[0].threadCount, 9);
    EXPECT_TRUE(canUndoPatternText(0) == false);  // the first step has nothing before it
    // Action 10 writes the sequence back as the encoder's text.
    patternRecords[0].mirrorMode = 1;
    patternFieldTexts[0] = "1A 1B 1C";
    // The mirrored sequence ABCB becomes the text itself. The mirror therefore has to be switched
    // off in the same action, or the next apply would mirror the threads a second time.
    applyPatternAction(10, 0);
    EXPECT_EQ(patternFieldTexts[0], "1A 1B 1C 1B ");
    EXPECT_EQ(patternRecords[0].mirrorMode, -1);
    // Actions 11 and 13 rotate by one.
    patternFieldTexts[0] = "1A 1B 1C";
    // The action starts from the field's new text, not from the earlier ABCB. Action 13 then turns
    // the rotated result back; from the text typed here it would have given CAB.
    applyPatternAction(11, 0);
    EXPECT_EQ(sequence(0), "BCA");
    applyPatternAction(13, 0);
    EXPECT_EQ(sequence(0), "ABC");
    // A refused text changes nothing.
    patternFieldTexts[0] = "2(1A";
    applyPatternAction(0, 0);
    EXPECT_EQ(sequence(0), "ABC");
    EXPECT_EQ(lastPatternError.bracketError, 1);
}

TEST_F(RecordTest, UnchangedSequenceCostsNothing) {
    patternFieldTexts[0] = "2A 1B";
    patternFieldTexts[1] = "1a";
    applyPatternAction(0, 0);
    const int redisplays = redisplayCount;
    patternFieldTexts[0] = "2A 1B ";
    // The new text differs by a trailing blank only, so its threads are the same. An apply between
    // the two notePatternHashes calls then costs neither a redisplay nor an undo step.
    notePatternHashes(1);
    applyPatternAction(0, 0);
    notePatternHashes(0);
    EXPECT_EQ(redisplayCount, redisplays);
    EXPECT_TRUE(canUndoPatternText(0) == false);
}

TEST_F(RecordTest, Recolouring) {
    // Only threads in a listed colour are redrawn, so C keeps its place in the first case. A list
    // needs two distinct colours; "a" and "aa" are refused with a beep and the threads stay. The
    // wanted strings are exact, so the draw must repeat from run to run, and a change in the order
    // of drawing changes them.
    struct Case {
        const char *pattern, *list;
        bool ok;
        const char *want;
    } cases[] = {
        {"4A 1C", "ab", true, "BABAC"},
        {"3A", "abc", true, "BCA"},
        {"2A 1B 1C", "ab", true, "AAAC"},
        {"2A 1B 1C", "aa", false, "AABC"},
        {"2A 1B", "a", false, "AAB"},
        {"4A", "aa", false, "AAAA"},  // one distinct colour: refused, not an endless draw
        {"1A 1C", "ab", true, "BC"},
    };
    for (auto &c : cases) {
        patternFieldTexts[0] = c.pattern;
        patternFieldTexts[1] = "1a";
        applyPatternAction(0, 0);
        recolorFieldText = c.list;
        recolorKeepLooks = 1;
        const int beeps = beepCount;
        applyPatternAction(33, 0);
        applyPatternAction(7, 0);
        EXPECT_EQ(beepCount != beeps, !c.ok) << c.pattern << " " << c.list;
        EXPECT_EQ(sequence(0), c.want) << c.pattern << " " << c.list;
    }
}

TEST_F(RecordTest, ScratchBracketsUnitsAndRealignment) {
    // Action 26 decodes the pending text into the scratch record once.
    setPendingPatternText("2(1C 1D)");
    // The pending text is used up by the action and its pointer becomes null, so a second run
    // could not decode it again.
    applyPatternAction(26, -1);
    EXPECT_EQ(sequence(14), "CDCD");
    EXPECT_EQ(pendingPatternText, nullptr);
    setPendingPatternText("2Z");
    applyPatternAction(26, -1);
    // The refused text empties the scratch record. Keeping CDCD would pass an earlier result off
    // as the new one.
    EXPECT_EQ(patternRecords[14].threadCount, 0);
    // The bracket kind rewrites both texts.
    patternFieldTexts[0] = "1A 1B 1A 1B 1A 1B 1D";
    patternFieldTexts[1] = "2a";
    applyPatternAction(0, 0);
    setBracketCB(nullptr, const_cast<char *>("1"), nullptr);
    // The number before a square bracket counts threads and the one before a round bracket counts
    // repeats: three times two threads is 6[1A 1B] or 3(1A 1B).
    EXPECT_EQ(patternFieldTexts[0], "6[1A 1B] 1D ");
    setBracketCB(nullptr, const_cast<char *>("0"), nullptr);
    EXPECT_EQ(patternFieldTexts[0], "3(1A 1B) 1D ");
    // Lengths and back; an empty field refuses the switch.
    fabricProperties.warpDensity = fabricProperties.weftDensity = 20;
    patternFieldTexts[0] = "10A";
    setUnitCB(nullptr, const_cast<char *>("1"), nullptr);
    EXPECT_EQ(patternUnitMode, 1);
    // Ten threads at 20 per 10 cm are 10 x 100 / 20 = 50 mm. The stored text now holds lengths,
    // while getPatternFieldText still answers in threads.
    EXPECT_EQ(patternFieldTexts[0], "50A ");
    EXPECT_EQ(getPatternFieldText(0), "10A ");
    setUnitCB(nullptr, const_cast<char *>("0"), nullptr);
    EXPECT_EQ(patternFieldTexts[0], "10A ");
    patternFieldTexts[1] = "";
    EXPECT_FALSE(setPatternUnitMode(1));
    EXPECT_EQ(patternUnitMode, 0);
    // The fabric reader's realignment: reversed, then rotated to the right edge.
    patternFieldTexts[0] = "1A 1B 1C";
    patternFieldTexts[1] = "1a";
    weaveState.ends = 3;
    totalWarpEnds = 10;
    mirrorWarpPattern();
    // After the mirror, end i shows what end 9 - i showed: thread 9 % 3 = 0, A, then 8 % 3 = 2, C,
    // then 7 % 3 = 1, B. Reversing alone would give CBA; the one end left over from 10 / 3 makes
    // the extra step.
    EXPECT_EQ(sequence(0), "ACB");
}

TEST_F(RecordTest, ThreadingText) {
    // Shafts are stored from 0 and written from 1. Bold tags need both the markup argument and the
    // bold setting. Neighbouring ends on one shaft are joined by a comma without a blank. Ten ends
    // on a single shaft give no text, and neither does shaft index 30 in a weave of four shafts.
    struct Case {
        std::vector<int> threading;
        int markup, summary, bold, mirror;
        const char *want;
    } cases[] = {
        {{0, 1, 0, 1, 0, 1, 3}, 1, 0, 1, 0, "<b>3</b>(1, 2) 4"},
        {{0, 1, 0, 1, 0, 1, 3}, 1, 0, 0, 0, "3(1, 2) 4"},
        {{0, 1, 0, 1, 0, 1, 3}, 0, 0, 1, 0, "3(1, 2) 4"},
        {{0, 0, 1, 2}, 0, 0, 1, 0, "1,1, 2, 3"},
        {{0, 1, 2, 3}, 0, 1, 1, 0, "straight 4"},
        {{0, 1, 2, 3}, 0, 0, 1, 1, "4, 3, 2, 1"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 1, 0, ""},
        {{0, 30}, 0, 0, 1, 0, ""},
    };
    patternMessageText = [](int n) { return n == 44 ? "straight" : ""; };
    for (auto &c : cases) {
        weaveState.shafts = 4;
        for (size_t e = 0; e < c.threading.size(); ++e) weaveState.threading[e] = c.threading[e];
        patternNotationSettings.boldHtml = c.bold;
        patternNotationSettings.mirrorNumericDrafting = c.mirror;
        EXPECT_STREQ(patternMarkupText(c.markup, c.summary, 0, int(c.threading.size())), c.want) << c.want;
    }
    patternMessageText = nullptr;
}

TEST_F(RecordTest, RepeatLengthAndBlankActions) {
    // Action 47: the warp becomes as long as the weave's ends, read from the
    // per-thread array.
    patternFieldTexts[0] = "2A 1B";
    patternFieldTexts[1] = "1a";
    applyPatternAction(0, 0);
    weaveState.ends = 4;
    applyPatternAction(47, 0);
    // The three-thread pattern starts over at the fourth end, hence the extra A. The field is
    // rewritten to match the longer sequence.
    EXPECT_EQ(sequence(0), "AABA");
    EXPECT_EQ(patternFieldTexts[0], "2A 1B 1A ");
    // Actions 49 and 50 take blanks out and put them back.
    patternFieldTexts[0] = "2 ( 1A 1B )";
    patternFieldTexts[1] = "3a  1b";
    applyPatternAction(49, 0);
    // Both fields change although the action is given side 0. Putting blanks back does not restore
    // the typed text: one follows each group and each closing bracket.
    EXPECT_EQ(patternFieldTexts[0], "2(1A1B)");
    EXPECT_EQ(patternFieldTexts[1], "3a1b");
    applyPatternAction(50, 0);
    EXPECT_EQ(patternFieldTexts[0], "2(1A 1B ) ");
    EXPECT_EQ(patternFieldTexts[1], "3a 1b ");
}

TEST_F(RecordTest, UndoRingKeeps255Steps) {
    patternFieldTexts[1] = "1a";
    for (int i = 1; i <= 300; ++i) {
        patternFieldTexts[0] = std::to_string(i) + "A";
        applyPatternAction(0, 0);
    }
    int back = 0;
    while (undoPatternText(0)) ++back;
    // The 300th text is the current one, and 255 steps back from it lead to 300 - 255 = 45. The
    // steps for 1A to 44A have been overwritten.
    EXPECT_EQ(back, 255);
    EXPECT_EQ(patternFieldTexts[0], "45A");
    EXPECT_TRUE(redoPatternText(0));
    EXPECT_EQ(patternFieldTexts[0], "46A");
}

TEST_F(RecordTest, LengthsFollowTheFabricDensitiesAndUnit) {
    // Static, because the hook below is a lambda without captures and could not reach an ordinary
    // local variable.
    static int metric = 1;
    colourLinks.fieldIsMetric = [](int field) { return field == 6 ? metric : 1; };
    struct Case {
        int metric;
        float warp, weft;
        const char *warpText, *weftText;
    } cases[] = {
        {1, 200, 100, "5A ", "10a "},        // 10 threads: mm at 200 and 100 per 10 cm
        {0, 200, 100, "3.15A ", "6.3a "},    // sixteenths of an inch
        {1, 400, 400, "2.5A ", "2.5a "},
    };
    for (const Case &c : cases) {
        metric = c.metric;
        fabricProperties.warpDensity = c.warp;
        fabricProperties.weftDensity = c.weft;
        // Each case has to start in threads; otherwise the texts below would already count as
        // lengths and the switch would convert nothing.
        patternUnitMode = 0;
        patternFieldTexts[0] = "10A";
        patternFieldTexts[1] = "10a";
        ASSERT_TRUE(setPatternUnitMode(1)) << c.warpText;
        // Threads x 100 / density gives millimetres: 10 at 200 are 5 mm. In sixteenths of an inch
        // that is 5 / 25.4 x 16 = 3.15, and the weft's 10 mm are 6.3.
        EXPECT_EQ(patternFieldTexts[0], c.warpText);
        EXPECT_EQ(patternFieldTexts[1], c.weftText);
    }
    // Exchanging warp and weft with the densities (action 6): they change places.
    patternUnitMode = 0;
    patternFieldTexts[0] = "2A";
    patternFieldTexts[1] = "3a";
    fabricProperties.warpDensity = 250;
    fabricProperties.weftDensity = 120;
    exchangeWarpAndWeft(true);
    EXPECT_FLOAT_EQ(fabricProperties.warpDensity, 120);
    EXPECT_FLOAT_EQ(fabricProperties.weftDensity, 250);
    colourLinks.fieldIsMetric = nullptr;
}

TEST_F(RecordTest, UndoAcrossUnitsSetsTheUnitMenu) {
    static std::vector<int> menu;
    menu.clear();
    patternFieldUi.unitMenu = [](int entry) { menu.push_back(entry); };
    fabricProperties.warpDensity = fabricProperties.weftDensity = 20;
    patternFieldTexts[0] = "10A";
    patternFieldTexts[1] = "4a";
    applyPatternAction(0, 0);
    setUnitCB(nullptr, const_cast<char *>("1"), nullptr);
    patternFieldTexts[0] = "100A";
    applyPatternAction(0, 0);
    // Switching the unit by its own callback and applying a text do not call the menu hook. Only
    // the undo and redo below, which change the unit from elsewhere, have to move the menu.
    EXPECT_TRUE(menu.empty());
    // Back to the step taken in threads: mode, menu and both fields follow.
    EXPECT_TRUE(undoPatternText(0));
    EXPECT_EQ(patternUnitMode, 0);
    EXPECT_EQ(menu, std::vector<int>{0});
    EXPECT_EQ(patternFieldTexts[0], "10A");
    // The warp text returns as it was stored. The weft had been turned into a length and is
    // converted back, which leaves the encoder's trailing blank.
    EXPECT_EQ(patternFieldTexts[1], "4a ");
    EXPECT_TRUE(redoPatternText(0));
    EXPECT_EQ(patternUnitMode, 1);
    EXPECT_EQ(menu, (std::vector<int>{0, 1}));
    EXPECT_EQ(patternFieldTexts[0], "100A");
    patternFieldUi.unitMenu = nullptr;
}

}  // namespace

TEST_F(RecordTest, RangeSelectionRotatesAndReversesOnlyTheRange) {
    weaveState.ends = 6;
    decodeInto(0, "1A 1B 1C 1D 1E 1F");
    int rect[4] = {1, 0, 3, 2};  // ends 1..3 selected
    std::copy(rect, rect + 4, weaveState.selectionRect);
    rotateThreadSequence(0, 1);
    // The weave and the pattern are both six long, so the selection applies: BCD becomes CDB
    // between A and EF. The reversal that follows turns CDB into BDC.
    EXPECT_EQ(sequence(0), "ACDBEF");
    reverseThreadSequence(0, true);
    EXPECT_EQ(sequence(0), "ABDCEF");
    reverseThreadSequence(0, false);  // the whole sequence without rangeOnly
    EXPECT_EQ(sequence(0), "FECDBA");
    // A pattern of another length than the weave turns the whole sequence.
    decodeInto(0, "1A 1B 1C");
    rotateThreadSequence(0, 1);
    EXPECT_EQ(sequence(0), "BCA");
    // Action 1 reverses the selected range of the warp.
    weaveState.ends = 4;
    // Entry 2 of the rectangle is the last selected end, so ends 1 and 2 are reversed: B C becomes
    // C B.
    weaveState.selectionRect[2] = 2;
    patternFieldTexts[0] = "1A 1B 1C 1D";
    patternFieldTexts[1] = "1a";
    applyPatternAction(1, -1);
    EXPECT_EQ(sequence(0), "ACBD");
}

TEST_F(RecordTest, MergingDensityLevels) {
    // Levels a, c, d used; a and d share a value: d becomes a, c moves to b.
    const double values[9] = {10, 99, 12, 10.00005, 7, 7, 7, 7, 7};
    std::copy(values, values + 9, patternDensityLevels);
    decodeInto(3, "1a 2c 1d 1a");
    applyPatternAction(51, -1);
    EXPECT_EQ(sequence(3), "ABBAA");
    EXPECT_DOUBLE_EQ(patternDensityLevels[0], 10);
    EXPECT_DOUBLE_EQ(patternDensityLevels[1], 12);
}

TEST_F(RecordTest, ExchangingWarpAndWeft) {
    patternFieldTexts[0] = "2A 1B";
    patternFieldTexts[1] = "1c";
    applyPatternAction(0, -1);
    weaveState.hiddenColorFlags[1] = 1;
    // The order matters: action 8 exchanges the sides and action 6 must bring them back from
    // there. The hidden flag travels with its colour, from warp B at 1 to weft b at 25 + 1 = 26
    // and back.
    for (int action : {8, 6}) {
        applyPatternAction(action, -1);
        EXPECT_EQ(patternFieldTexts[0], action == 8 ? "1C" : "2A 1B") << action;
        EXPECT_EQ(patternFieldTexts[1], action == 8 ? "2a 1b" : "1c") << action;
        EXPECT_EQ(weaveState.hiddenColorFlags[action == 8 ? 26 : 1], 1) << action;
    }
    EXPECT_EQ(sequence(0), "AAB");
}

TEST_F(RecordTest, ExchangeSwapsDentingTextsOnlyWhenGrouped) {
    // Texts that both mean one thread per group stay where they are; the blank in "1 " is there to
    // tell the two apart. A grouping on either side is enough to exchange them.
    struct Case {
        const char *warp, *weft;
        bool swapped;
    } cases[] = {{"1", "1 ", false}, {"2", "1", true}, {"1", "2 1", true}};
    weaveState.picks = 4;
    for (auto &c : cases) {
        setSpacingText(0, c.warp);
        setSpacingText(1, c.weft);
        updateThreadSpacing(0);
        updateThreadSpacing(1);
        patternFieldTexts[0] = "1A";
        patternFieldTexts[1] = "1a";
        applyPatternAction(6, -1);
        EXPECT_EQ(getSpacingText(0), c.swapped ? c.weft : c.warp) << c.warp << "|" << c.weft;
        EXPECT_EQ(getSpacingText(1), c.swapped ? c.warp : c.weft) << c.warp << "|" << c.weft;
        // Action 8 never touches them.
        applyPatternAction(8, -1);
        EXPECT_EQ(getSpacingText(0), c.swapped ? c.weft : c.warp) << c.warp << "|" << c.weft;
    }
    resetSpacing();
}

TEST_F(RecordTest, MirroringTopToBottomFollowsThePickGrouping) {
    // Only a grouping whose last pick shares its group moves the weft on first.
    struct Case {
        const char *spacing;
        int picks;
        const char *want, *ops;
    } cases[] = {{"1", 4, "DCBA", "13 0 9 152 "},
                 {"2", 3, "DCBA", "13 0 9 152 "},
                 {"2", 4, "ADCB", "55 8 13 0 9 152 "}};
    for (auto &c : cases) {
        weaveState.picks = c.picks;
        setSpacingText(1, c.spacing);
        updateThreadSpacing(1);
        patternFieldTexts[0] = "1A";
        patternFieldTexts[1] = "1a 1b 1c 1d";
        applyPatternAction(0, -1);
        // Cleared after the apply, so that the list holds only what action 9 runs.
        weaveOperations.clear();
        applyPatternAction(9, -1);
        EXPECT_EQ(sequence(1), c.want) << c.spacing << " " << c.picks;
        std::string ops;
        for (auto &[op, suspended] : weaveOperations) {
            ops += op + " ";
            EXPECT_EQ(suspended, op == "55" || op == "8" ? 0 : 1) << op;  // flips run with redraws held
        }
        EXPECT_EQ(ops, c.ops) << c.spacing << " " << c.picks;
        EXPECT_EQ(isRedrawSuspended(), 0);
    }
    resetSpacing();
}

TEST_F(RecordTest, ApplyKeepsTheRedrawStateAndStopsForMousePaint) {
    patternFieldTexts[0] = "2A 1B";
    patternFieldTexts[1] = "1a";
    setRedrawSuspended(1);
    applyPatternAction(0, 0);
    EXPECT_EQ(isRedrawSuspended(), 1);
    setRedrawSuspended(0);
    const int redisplays = redisplayCount;
    // While a paint redraws by itself: decoded, but no redisplay, no undo step.
    patternPaintActive = 1;
    patternFieldTexts[0] = "3A";
    applyPatternAction(0, 0);
    patternPaintActive = 0;
    EXPECT_EQ(sequence(0), "AAA");
    EXPECT_EQ(redisplayCount, redisplays);
    EXPECT_FALSE(canUndoPatternText(0));
    patternFieldTexts[0] = "1B";
    applyPatternAction(0, 0);
    EXPECT_EQ(redisplayCount, redisplays + 1);
    // The step before 1B is 2A 1B: the apply during the paint changed the threads to AAA but left
    // no step of its own.
    EXPECT_TRUE(canUndoPatternText(0));
}

std::vector<std::pair<int, int>> kindCommands;  // command, the kind's switch before it
TEST_F(RecordTest, LevelKindTextsRunTheDispatcherCommand) {
    // Without the dispatcher the switch is flipped here.
    for (const char *text : {"2a 1b", static_cast<const char *>(nullptr)}) {
        setPatternFieldText(6, text);
        EXPECT_EQ(patternKindEnabled[6], text ? 1 : 0);
        EXPECT_EQ(patternFieldTexts[6], text ? text : "1a");
    }
    // The null text put 1a in the field and switched the kind off, but the record still holds the
    // three threads of 2a 1b.
    EXPECT_EQ(patternRecords[6].threadCount, 3);
    // With it: the kind's command, the switch set to the opposite beforehand.
    static int kindOfCommand[120];
    patternFieldUi.runCommand = [](int command) {
        const int kind = kindOfCommand[command];
        kindCommands.emplace_back(command, patternKindEnabled[kind]);
        patternKindEnabled[kind] = !patternKindEnabled[kind];
    };
    const int commands[8] = {5, 6, 7, 115, 116, 117, 118, 119};
    for (int kind = 3; kind <= 10; ++kind) {
        kindOfCommand[commands[kind - 3]] = kind;
        for (const char *text : {"1a 1b", static_cast<const char *>(nullptr)}) {
            kindCommands.clear();
            setPatternFieldText(kind, text);
            // The command toggles the switch, so it must stand at the opposite value beforehand: 0
            // for a text that is to end switched on, 1 for a null that is to end switched off.
            EXPECT_EQ(kindCommands, (std::vector<std::pair<int, int>>{{commands[kind - 3], text ? 0 : 1}})) << kind;
            EXPECT_EQ(patternKindEnabled[kind], text ? 1 : 0) << kind;
        }
    }
    patternFieldUi.runCommand = nullptr;
}

TEST_F(RecordTest, MirroringTheFabric) {
    weaveState.ends = 4;
    totalWarpEnds = 52;
    patternFieldTexts[0] = "1A 1B 1C 1D";
    patternFieldTexts[1] = "1a 1b 1c";
    applyPatternAction(0, -1);
    // Mirroring is a realignment: the modified mark keeps its earlier value.
    setFabricModified(0);
    applyPatternAction(3, -1);  // repeat 4 divides 52 ends: no shift
    EXPECT_EQ(sequence(0), "DCBA");
    EXPECT_EQ(fabricModified, 0);
    setFabricModified(1);
    applyPatternAction(3, -1);
    EXPECT_EQ(sequence(0), "ABCD");
    EXPECT_EQ(fabricModified, 1);
    applyPatternAction(3, -1);
    applyPatternAction(9, -1);  // no pick grouping: the weft turns round
    EXPECT_EQ(sequence(1), "CBA");
    EXPECT_EQ(currentColorKind, 2);
}

TEST_F(RecordTest, PositionMapAndSelectedThread) {
    patternFieldTexts[0] = "2A 3B";
    patternFieldTexts[1] = "1a";
    // Asks for a map with one entry per character of "2A 3B", filled with -1 until the action
    // writes to it.
    int *map = patternThreadMap(0, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(map[i], -1);
    applyPatternAction(118, -1);
    // Each letter's position maps to the threads before it.
    EXPECT_EQ(patternMap, (std::vector<int>{-1, 0, -1, -1, 2}));
    freePatternThreadMap();
    EXPECT_EQ(patternMapKind, -1);
    // Action 35 finds the text position that ends the selected thread, quietly.
    const int redisplays = redisplayCount;
    patternFocusSide = 0;
    selectedPatternThread = 3;
    applyPatternAction(35, -1);
    // Thread 3, counted from 0, is the second B. The letter B stands at position 4, so the cursor
    // goes just behind it.
    EXPECT_EQ(patternCursorPosition, 5);
    EXPECT_EQ(redisplayCount, redisplays);
}

// Typing in the warp field marks the thread at the text cursor in the
// fabric view; an apply from elsewhere marks nothing.
TEST_F(RecordTest, ApplyFromAFieldMarksTheThreadAtTheCursor) {
    static std::vector<std::pair<int, int>> flashed;
    flashed.clear();
    patternFieldUi.flashThread = [](int side, int thread) { flashed.emplace_back(side, thread); };
    patternFieldTexts[0] = "2A 3B";
    patternFieldTexts[1] = "1a";
    // As the warp field arms it: the cursor at the letter B (position 4).
    patternTrackKind = 0;
    patternTrackCursor = 4;
    selectedPatternThread = -1;
    patternCursorPosition = -1;
    applyPatternAction(0, 0);
    // The letter B at position 4 maps to the two threads before it, so thread 2, the first B, is
    // marked on side 0.
    EXPECT_EQ(flashed, (std::vector<std::pair<int, int>>{{0, 2}}));
    selectedPatternThread = -1;
    applyPatternAction(0, -1);
    EXPECT_EQ(flashed.size(), 1u);
    patternFieldUi.flashThread = nullptr;
}

TEST_F(RecordTest, InfoLabelText) {
    storedPatternNames[0].clear();
    storedPatternNames[1].clear();
    EXPECT_EQ(patternInfoText(), "");
    storedPatternNames[1] = "stripes";
    EXPECT_EQ(patternInfoText(), "Weft pattern: stripes");
    storedPatternNames[0] = "checks";
    EXPECT_EQ(patternInfoText(), "Warp pattern: checks   Weft pattern: stripes");
    storedPatternNames[0] = std::string(600, 'x');
    // The label is cut at 500 characters, the heading included.
    EXPECT_EQ(patternInfoText().size(), 500u);
    storedPatternNames[0].clear();
    storedPatternNames[1].clear();
    // The names follow the fabric's codes, and the label is told.
    static int labels = 0;
    labels = 0;
    patternFieldUi.infoLabel = [] { ++labels; };
    fabricProperties.warpPatternCode = "000007";
    fabricProperties.weftPatternCode = "";
    // Copies the fabric's codes into the names and calls the label hook once. An empty code clears
    // its name. The three blanks after the warp name stay even when no weft name follows.
    takeStoredPatternNames();
    EXPECT_EQ(patternInfoText(), "Warp pattern: 000007   ");
    EXPECT_EQ(labels, 1);
    fabricProperties.warpPatternCode.clear();
    takeStoredPatternNames();
    EXPECT_EQ(patternInfoText(), "");
    patternFieldUi.infoLabel = nullptr;
}
