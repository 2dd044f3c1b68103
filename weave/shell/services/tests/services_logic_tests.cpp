// The shell services' tables and helpers without X: the spin-entry table,
// user-mode slot lists, language file names, yarn labels, UTF-8, lists and
// the fixed widget sizes.
#include <gtest/gtest.h>

#include "shell/settings_logic.h"
#include "shell/spintable.h"

#include <cstdlib>
#include <cstring>
#include <set>

// Rows are numbered from 1: the sample rows and the loop both index kSpinEntryDefs[n] directly
// with n from 1 to 283, so the array needs 284 elements. The row number streamed into each check
// names the failing entry.
TEST(SpinTable, SizeAndKnownRows) {
    EXPECT_EQ(kSpinEntryCount, 283);
    const struct {
        int n, min, max, code, wheel;
    } rows[] = {
        {1, 1, 30, 265, 1},     {3, 1, 65533, 0, 1},    {22, 1, 30, 260, 1},      {23, 1, 65533, 297, 0},
        {92, 0, 99999999, 560, 1}, {165, 5, 50, 388, 1}, {175, 1, 9999999, 812, 1}, {234, 1, 90, 2050, 1},
        {250, 50, 600, 5416, 1}, {257, 1, 180, 854, 0}, {281, 1, 10, 9999, 1},    {283, 0, 2, 1251, 1},
    };
    for (auto &r : rows) {
        const SpinEntryDef &d = kSpinEntryDefs[r.n];
        EXPECT_EQ(d.minimum, r.min) << r.n;
        EXPECT_EQ(d.maximum, r.max) << r.n;
        EXPECT_EQ(d.textCode, r.code) << r.n;
        EXPECT_EQ(d.notifyOnWheel, r.wheel) << r.n;
    }
    // Walks the whole table, so that an entry whose minimum exceeds its maximum is caught even
    // when it is not among the sample rows. The total of 30 changes as soon as an entry is added
    // with the flag off or has it switched.
    int noWheel = 0;
    for (int n = 1; n <= kSpinEntryCount; n++) {
        EXPECT_LE(kSpinEntryDefs[n].minimum, kSpinEntryDefs[n].maximum) << n;
        noWheel += kSpinEntryDefs[n].notifyOnWheel == 0;
    }
    EXPECT_EQ(noWheel, 30);
}

TEST(SpinTable, FieldLengthsFollowUpsAndLabels) {
    // The length is that of the longer bound written out, sign included: 99999999 needs 8
    // characters, -5 needs 2 although its digits are one, and 65533 needs 5.
    EXPECT_EQ(spinFieldMaxLength(0, 99999999), 8);
    EXPECT_EQ(spinFieldMaxLength(-5, 5), 2);
    EXPECT_EQ(spinFieldMaxLength(1, 9), 1);
    EXPECT_EQ(spinFieldMaxLength(1, 65533), 5);
    EXPECT_EQ(spinFollowUp(37), SpinFollowUp::RedrawWeaveEditor);
    EXPECT_EQ(spinFollowUp(44), SpinFollowUp::NumericWeaveKey);
    EXPECT_EQ(spinFollowUp(166), SpinFollowUp::ScreenFont);
    EXPECT_EQ(spinFollowUp(36), SpinFollowUp::NoAction);
    // Stands in for the message table and returns its own number as text, so a label shows which
    // message it was built from. Every call writes the same static buffer, so a returned text
    // holds only until the next call.
    auto msg = [](int n) -> const char * {
        static char buf[16];
        snprintf(buf, sizeof buf, "m%d", n);
        return buf;
    };
    // "m58 2" is message 58 followed by a literal 2. Entry 247 puts the unit argument in brackets,
    // entries 19 and 109 use no message at all, and entry 3 has no composed label and gives an
    // empty string.
    EXPECT_EQ(spinEntryComposedLabel(12, msg, "kg"), "m58 2");
    EXPECT_EQ(spinEntryComposedLabel(19, msg, "kg"), "x 0.1 mm");
    EXPECT_EQ(spinEntryComposedLabel(109, msg, "kg"), "%");
    EXPECT_EQ(spinEntryComposedLabel(247, msg, "lb"), "m1170 (lb)");
    EXPECT_EQ(spinEntryComposedLabel(267, msg, "kg"), "m1219 6");
    EXPECT_EQ(spinEntryComposedLabel(3, msg, "kg"), "");
}

TEST(SettingsLogic, UserModeSlotLists) {
    // A set drops duplicates, so a size of 209 shows that no slot number occurs twice in the list.
    std::set<int> slots(kUserModeSlots, kUserModeSlots + 209);
    EXPECT_EQ(slots.size(), 209u);
    EXPECT_EQ(kUserModeSlots[0], 10);
    EXPECT_EQ(kUserModeSlots[208], 1069);
    EXPECT_TRUE(slots.count(841) && slots.count(856) && !slots.count(857));
}

TEST(SettingsLogic, LanguageFiles) {
    EXPECT_EQ(messageFileOfLanguageLabel("English"), "eng.txt");
    EXPECT_EQ(messageFileOfLanguageLabel("Chinese (traditional)"), "cht.txt");
    EXPECT_EQ(messageFileOfLanguageLabel("Chinese (simplified)"), "chi.txt");
    // The label and the file name must belong to the same language: the two Chinese labels are
    // told apart, and a label that does not belong to eng.txt is refused.
    EXPECT_TRUE(languageLabelMatches("English", "eng.txt"));
    EXPECT_TRUE(languageLabelMatches("Chinese (traditional)", "cht.txt"));
    EXPECT_FALSE(languageLabelMatches("Chinese (simplified)", "cht.txt"));
    EXPECT_FALSE(languageLabelMatches("Deutsch", "eng.txt"));
}

TEST(SettingsLogic, YarnLabelsAndUtf8) {
    // This global switches yarnLabel between letters and Roman numerals. It is set before each
    // group of checks and put back to 0 afterwards, so that later tests in the same process do not
    // inherit the numerals.
    romanNumbersHtml = 0;
    EXPECT_STREQ(yarnLabel(3, 0), "D");
    EXPECT_STREQ(yarnLabel(3, 1), "d");
    // Indexes count from 0, so 3 is D and the letters end at 25; 26 and -1 give an empty string,
    // not a null pointer.
    EXPECT_STREQ(yarnLabel(26, 0), "");
    EXPECT_STREQ(yarnLabel(-1, 1), "");
    romanNumbersHtml = 1;
    // Index 23 is the 24th yarn, hence XXIV, in capitals even though the second argument asks for
    // small letters. The numerals end here: 24 and 25 are empty although letters exist for them.
    EXPECT_STREQ(yarnLabel(23, 1), "XXIV");
    EXPECT_STREQ(yarnLabel(24, 1), "");
    EXPECT_STREQ(yarnLabel(25, 1), "");
    romanNumbersHtml = 0;
    EXPECT_STREQ(codePointToUtf8(0), "");
    EXPECT_STREQ(codePointToUtf8('A'), "A");
    // 0x20AC needs three bytes: its bits split into 0010, 000010 and 101100, which gives E2, 82
    // and AC. 0xE9 fits in two, C3 and A9.
    EXPECT_STREQ(codePointToUtf8(0x20AC), "\xE2\x82\xAC");
    EXPECT_STREQ(codePointToUtf8(0xE9), "\xC3\xA9");
    EXPECT_EQ(strlen(codePointToUtf8(0x1F600)), 4u);
    // Values beyond the Unicode limit of 0x10FFFF are still encoded, in the old long form of up to
    // six bytes.
    EXPECT_EQ(strlen(codePointToUtf8(0x7FFFFFFF)), 6u);
}

TEST(SettingsLogic, ListsAndNamedValues) {
    // The names are string literals behind non-const pointers, so this list must not be handed to
    // a function that frees or changes them.
    NamedValue items[] = {{const_cast<char *>("warp"), 3}, {const_cast<char *>("weft"), 7}};
    NamedValueList list{items, 2};
    EXPECT_EQ(lookupNamedValue(&list, "weft"), 7);
    // An unknown name, a null name and an empty list all give 0, so a caller cannot tell them from
    // a stored value of 0.
    EXPECT_EQ(lookupNamedValue(&list, "pile"), 0);
    EXPECT_EQ(lookupNamedValue(&list, nullptr), 0);
    NamedValueList empty{nullptr, 0};
    EXPECT_EQ(lookupNamedValue(&empty, "warp"), 0);

    CodeNameList pairs;
    clearCodeNameList(&pairs);
    // The array and its strings are allocated one by one on the heap because freeCodeNameList
    // releases them at the end; literals would not do here.
    pairs.items = static_cast<CodeName *>(calloc(3, sizeof(CodeName)));
    pairs.count = 3;
    const char *data[3][2] = {{"B2", "linen"}, {"A1", "wool"}, {"C3", "cotton"}};
    for (int i = 0; i < 3; i++) {
        pairs.items[i].code = strdup(data[i][0]);
        pairs.items[i].name = strdup(data[i][1]);
    }
    // The first sort orders by code (A1, B2, C3), the second by name (cotton, linen, wool). The
    // data starts in neither order, so each sort has to move items.
    sortCodeNameList(&pairs);
    EXPECT_STREQ(pairs.items[0].code, "A1");
    sortCodeNameListAlt(&pairs);
    EXPECT_STREQ(pairs.items[0].name, "cotton");
    EXPECT_STREQ(pairs.items[2].name, "wool");
    freeCodeNameList(&pairs);
    EXPECT_EQ(pairs.items, nullptr);
    EXPECT_EQ(pairs.count, 0);

    StringList strings{static_cast<char **>(calloc(2, sizeof(char *))), 2};
    strings.items[0] = strdup("b");
    strings.items[1] = strdup("a");
    // qsort passes the addresses of the elements, so the comparator receives pointers to char
    // pointers and not the strings themselves.
    qsort(strings.items, 2, sizeof(char *), compareStringPointers);
    EXPECT_STREQ(strings.items[0], "a");
    freeStringList(&strings);
    EXPECT_EQ(strings.count, 0);
}

TEST(SettingsLogic, FixedWidgetSizesFollowTheZoom) {
    // At a zoom of 150 the pane height is half the zoom, the small height 40 percent and the
    // blanket width 70 percent. At 33 half would be 16.5, and the fraction is dropped to give 16.
    FixedWidgetSizes s = fixedWidgetSizes(150);
    EXPECT_EQ(s.colourCellSize + 2, 197);
    EXPECT_EQ(s.paneHeight, 75);
    EXPECT_EQ(s.smallHeight, 60);
    EXPECT_EQ(s.blanketWidth, 105);
    FixedWidgetSizes t = fixedWidgetSizes(33);
    EXPECT_EQ(t.viewSize5, 1);
    EXPECT_EQ(t.paneHeight, 16);
}

TEST(SettingsLogic, ManualLanguageCodes) {
    // The three lookups do not share one table: spa.txt is SP for the shortcuts but EN for the
    // quick guide, and cht.txt is CN for the manual but CHT for the quick guide. A language
    // without its own document falls back to EN.
    EXPECT_STREQ(manualLanguageCode("ita.txt"), "IT");
    EXPECT_STREQ(manualLanguageCode("cht.txt"), "CN");
    EXPECT_STREQ(manualLanguageCode("deu.txt"), "EN");
    EXPECT_STREQ(shortcutsLanguageCode("spa.txt"), "SP");
    EXPECT_STREQ(shortcutsLanguageCode("tha.txt"), "EN");
    EXPECT_STREQ(quickGuideLanguageCode("spa.txt"), "EN");
    EXPECT_STREQ(quickGuideLanguageCode("chi.txt"), "CHI");
    EXPECT_STREQ(quickGuideLanguageCode("cht.txt"), "CHT");
    EXPECT_STREQ(quickGuideLanguageCode("tur.txt"), "TR");
}
