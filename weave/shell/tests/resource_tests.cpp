// The resource file "weave" against the program: every callback, constructor
// and class it names is registered, every slot that code reads is filled,
// and no slot is filled twice.
#include <gtest/gtest.h>

#include "qtest.h"

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

// After gtest: the X headers define None.
#include "shell/quillo.h"
#include "shell/dispatcher.h"
#include "wc/wc.h"
#include "wc/xmp.h"

namespace {

// Patterns the checks below look for in every entry, compiled once.
const std::regex kResourceSpinEntry("upDownNumCB\\((\\d+)\\)");
// Tested with regex_match against an entry's whole name, so a longer path ending in the same text
// does not count; the spin and guess patterns are searched for inside values.
const std::regex kResourceCellSize("\\*weaveCell\\d+\\.wcConstructor");
const std::regex kResourceGuessCommand("guessImageCB\\((\\d+)\\)");

// One logical line of the resource file: the name keeps its path of dots and asterisks, and the
// value has lost its leading blanks but keeps trailing ones.
struct Entry {
    std::string name, value;
};

// Reads a resource file with its #include files (relative to its folder).
void readResourceFile(const std::string &path, std::vector<Entry> &out, bool mustExist = true) {
    std::ifstream in(path);
    if (!in) {
        // The file a test asks for must open, while an included file that cannot be opened is
        // passed over silently, because the recursive call below passes false.
        if (mustExist) ADD_FAILURE() << "cannot read " << path;
        return;
    }
    // Keeps the trailing slash. For a path without one, rfind gives npos, npos + 1 wraps to 0 and
    // dir is empty, so includes resolve against the current directory.
    std::string dir = path.substr(0, path.rfind('/') + 1);
    std::string line, logical;
    while (std::getline(in, line)) {
        // A trailing backslash joins the next line on with nothing in between: "*a.x: on\"
        // followed by "e" becomes "*a.x: one".
        if (!line.empty() && line.back() == '\\') {
            logical += line.substr(0, line.size() - 1);
            continue;
        }
        logical += line;
        std::string l = logical;
        logical.clear();
        size_t b = l.find_first_not_of(" \t");
        // Comments are recognised after joining, so a "!" line that ends in a backslash takes the
        // following line with it.
        if (b == std::string::npos || l[b] == '!') continue;
        std::smatch m;
        static const std::regex include("\\s*#include\\s+\"([^\"]+)\"\\s*");
        if (std::regex_match(l, m, include)) {
            // Recursing here puts the included entries at the point of the #include, which keeps
            // out in reading order.
            readResourceFile(dir + m[1].str(), out, false);
            continue;
        }
        // The first colon splits the line, so a value may contain further colons. "  *a.x :  foo"
        // gives the name "*a.x" and the value "foo".
        size_t colon = l.find(':');
        if (colon == std::string::npos) continue;
        Entry e{l.substr(b, colon - b), l.substr(colon + 1)};
        while (!e.name.empty() && isspace(static_cast<unsigned char>(e.name.back()))) e.name.pop_back();
        size_t v = e.value.find_first_not_of(" \t");
        e.value = v == std::string::npos ? "" : e.value.substr(v);
        out.push_back(e);
    }
}

bool endsWith(const std::string &s, const std::string &t) {
    // The size test must come first: without it the unsigned subtraction would wrap when t is
    // longer than s, and compare would throw.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// What checkEntries found, returned as data instead of reported to gtest, so that a test can also
// feed in bad entries and expect problems.
struct Check {
    std::vector<std::string> problems;
    std::map<int, int> filledSlots;  // slot -> times
};

// Sorts entries by the last component of their name and looks up the names in their values among
// those registered with Wc, so registration must have run before. Other resources are ignored.
// Problems come out in entry order.
Check checkEntries(const std::vector<Entry> &entries) {
    Check c;
    for (const auto &e : entries) {
        // "*a.activateCallback" gives "activateCallback". With neither dot nor asterisk, npos + 1
        // is 0 and the whole name is used.
        std::string res = e.name.substr(e.name.find_last_of(".*") + 1);
        if (res == "wcConstructor") {
            if (!WcHasConstructor(e.value.c_str())) c.problems.push_back("unknown constructor " + e.value);
        } else if (res == "wcClass" || res == "wcClassName") {
            if (!WcHasClass(e.value.c_str())) c.problems.push_back("unknown class " + e.value);
        } else if (res == "wcCallback" || res == "wcAfterChildren" || endsWith(res, "Callback") || endsWith(res, "Callback,")) {
            std::vector<WcCallbackEntry> list;
            // A list that fails to parse is recorded, and whatever entries it did yield are still
            // checked below.
            if (!WcParseCallbackList(e.value, list)) c.problems.push_back("bad callback list " + e.value);
            for (const auto &cb : list) {
                if (!WcHasCallback(cb.name.c_str())) c.problems.push_back("unknown callback " + cb.name + " in " + e.name);
                // The callback's argument is the slot number. Counting instead of collecting a set
                // is what lets a slot filled twice show up.
                if (cb.name == "getWidgetIDCB") c.filledSlots[atoi(cb.args.c_str())]++;
            }
        }
    }
    return c;
}

// Slots named in the code of the program (kSlot... constants of slots.h).
std::set<int> slotsUsedByCode() {
    std::map<std::string, int> byName;
    std::string header = qtest::sourceDir() + "/weave/shell/include/shell/slots.h";
    std::ifstream in(header);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Matches constants given as a decimal literal. One defined in terms of another constant gets
    // no number here, and its use in code is then reported below.
    std::regex def("(kSlot\\w+)\\s*=\\s*(\\d+)");
    for (std::sregex_iterator it(text.begin(), text.end(), def), end; it != end; ++it)
        if ((*it)[1].str() != "kSlotCount") byName[(*it)[1].str()] = std::stoi((*it)[2].str());
    // An unreadable header or a changed way of writing the constants would leave the map nearly
    // empty; this fails instead of letting the comparison pass on too little.
    EXPECT_GT(byName.size(), 20u);
    std::set<int> used;
    std::regex use("kSlot[A-Z]\\w*");
    // A plain text search, so a constant mentioned in a comment or string also counts as used.
    // slots.h is left out because its definitions would make every constant look used, and test
    // code is not part of the program.
    for (const auto &f : qtest::listFiles(qtest::sourceDir() + "/weave")) {
        if (!(endsWith(f, ".cpp") || endsWith(f, ".h")) || endsWith(f, "/slots.h") || f.find("/tests/") != std::string::npos)
            continue;
        std::ifstream src(f);
        std::string s((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(s.begin(), s.end(), use), end; it != end; ++it) {
            auto n = byName.find(it->str());
            if (n != byName.end()) used.insert(n->second);
            else if (it->str() != "kSlotCount") ADD_FAILURE() << "no slot number for " << it->str() << " in " << f;
        }
    }
    // These two tables hold bare slot numbers, which the search for names cannot find. Negative
    // entries in kWindowSlots are skipped as they are no slot.
    for (int s : kWindowSlots)
        if (s >= 0) used.insert(s);
    for (int s : kHtmlSlots) used.insert(s);
    return used;
}

// Registers the callbacks, constructors and classes once, before the first test of the suite,
// since the WcHas... lookups in checkEntries answer from what is registered.
class ResourceFile : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerWcNames(nullptr);
        XmpRegisterAll(nullptr);
    }
};

}  // namespace

TEST_F(ResourceFile, NamesOnlyRegisteredCallbacksConstructorsAndClasses) {
    std::vector<Entry> entries;
    readResourceFile(qtest::sourceDir() + "/common/weave", entries);
    // With few or no entries there would be no problems to find, and the test would pass without
    // having checked anything.
    ASSERT_GT(entries.size(), 200u);
    Check c = checkEntries(entries);
    for (const auto &p : c.problems) ADD_FAILURE() << p;
}

// Compares both ways: each filled slot must be filled once and lie in 0 to kSlotCount - 1, and
// each slot the code uses must be among the filled ones.
TEST_F(ResourceFile, FillsEverySlotTheCodeReadsOnce) {
    std::vector<Entry> entries;
    readResourceFile(qtest::sourceDir() + "/common/weave", entries);
    Check c = checkEntries(entries);
    for (const auto &[n, times] : c.filledSlots) {
        EXPECT_EQ(times, 1) << "slot " << n << " filled " << times << " times";
        EXPECT_TRUE(n >= 0 && n < kSlotCount) << n;
    }
    for (int s : slotsUsedByCode()) EXPECT_TRUE(c.filledSlots.count(s)) << "slot " << s << " is read by code but never filled";
}

TEST_F(ResourceFile, TheCheckCatchesUnknownNames) {
    // Each entry takes a different branch or name form and yields one problem. The second mixes
    // the registered oddCB with an unknown name, and the third has the trailing comma that
    // checkEntries accepts after "Callback".
    std::vector<Entry> bad{{"*a.wcConstructor", "XmCreateNoSuchThing"},
                           {"*a.activateCallback", "oddCB(1) noSuchCB(2)"},
                           {"*b.newPageCallback,", "alsoMissingCB"},
                           {"*c.wcClassName", "XmNoSuchClass"}};
    Check c = checkEntries(bad);
    // Stops the test here on a mismatch, because the lines below index into the list.
    ASSERT_EQ(c.problems.size(), 4u);
    EXPECT_NE(c.problems[1].find("noSuchCB"), std::string::npos);
    EXPECT_NE(c.problems[2].find("alsoMissingCB"), std::string::npos);
}

TEST_F(ResourceFile, EveryRegisteredNameHasItsFunction) {
    // A fixed total, so adding or removing a callback means changing this number as well.
    EXPECT_EQ(kQuilloCallbackCount, 208);
    for (int i = 0; i < kQuilloCallbackCount; ++i) EXPECT_NE(kQuilloCallbacks[i].proc, nullptr) << kQuilloCallbacks[i].name;
    for (int i = 0; i < kQuilloConstructorCount; ++i) EXPECT_TRUE(WcHasConstructor(kQuilloConstructors[i]));
}

TEST_F(ResourceFile, FillsTheSlotsOfTheSetupAndOptionWindows) {
    std::vector<Entry> entries;
    readResourceFile(qtest::sourceDir() + "/common/weave", entries);
    Check c = checkEntries(entries);
    // Every toggle that shows a setting, and the other widgets of the setup
    // window, the option windows and the report options.
    for (int i = 0; i < kOptionToggleCount; i++)
        EXPECT_TRUE(c.filledSlots.count(kOptionToggles[i].slot)) << "toggle slot " << kOptionToggles[i].slot;
    const int others[] = {124, 192, 249, 292, 299, 300, 301, 302, 303, 306, 311, 312, 313, 314, 315, 316, 317, 324,
                          325, 326, 329, 330, 333, 339, 342, 351, 369, 438, 439, 457, 462, 463, 496, 517, 532, 567,
                          580, 651, 669, 670, 692, 693, 696, 763, 764, 765, 813, 815, 832, 833, 840, 872, 895, 944,
                          968, 1008, 1009, 1010, 1060, 1090, 1097,
                          238, 242, 244, 262, 476, 478, 480, 482, 484};
    for (int s : others) EXPECT_TRUE(c.filledSlots.count(s)) << "slot " << s;
    // Creation hooks: every spin entry of these windows and the 23 mixed-unit menus.
    int mixed = 0;
    std::set<int> spins;
    std::map<int, int> levelRows;  // registration command -> widgets (label and field of nine rows)
    for (const auto &e : entries) {
        if (e.value.find("setMixedSystemCB(2)") != std::string::npos) mixed++;
        // The text must open the value. The appended blank lets "oddCB(37)" match when it stands
        // alone as well as when another callback follows it.
        for (int c : {37, 43, 191, 193, 222})
            if ((e.value + " ").rfind("oddCB(" + std::to_string(c) + ") ", 0) == 0) levelRows[c]++;
        std::smatch m;
        // Takes the first upDownNumCB of a value; number 0 is not collected as a spin entry.
        if (std::regex_search(e.value, m, kResourceSpinEntry) && m[1] != "0") spins.insert(std::stoi(m[1]));
    }
    EXPECT_EQ(mixed, 23);
    // Nine rows with a label and a field each make 18 widgets per command.
    for (int c : {37, 43, 191, 193, 222}) EXPECT_EQ(levelRows[c], 18) << "level rows of command " << c;
    for (int n : {68, 156, 157, 165, 166, 231, 244}) EXPECT_TRUE(spins.count(n)) << "spin entry " << n;
}

TEST_F(ResourceFile, TheWeaveEditorHasItsSizeFieldsAndCellSizes) {
    std::vector<Entry> entries;
    readResourceFile(qtest::sourceDir() + "/common/weave", entries);
    std::set<int> spins;
    int cellSizes = 0;
    for (const auto &e : entries) {
        std::smatch m;
        if (std::regex_search(e.value, m, kResourceSpinEntry) && m[1] != "0") spins.insert(std::stoi(m[1]));
        if (std::regex_match(e.name, kResourceCellSize)) cellSizes++;
    }
    // Four-child spin entries: ends, picks, zoom, group sizes, shafts, layers, shafts wanted.
    for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 10, 32}) EXPECT_TRUE(spins.count(n)) << "spin entry " << n;
    EXPECT_EQ(cellSizes, 30);  // one toggle per size from 3 to 32
}

TEST_F(ResourceFile, TheGuessDialogAndTheShiftVariantPopup) {
    std::vector<Entry> entries;
    readResourceFile(qtest::sourceDir() + "/common/weave", entries);
    Check c = checkEntries(entries);
    // Indexing gives 0 for a slot that was never filled, so this catches a missing slot as well as
    // one filled twice.
    EXPECT_EQ(c.filledSlots[55], 1);  // window 59, the guessing dialog
    EXPECT_EQ(c.filledSlots[64], 1);  // the shift-variant popup
    int variantButtons = 0, variantChoices = 0;
    std::set<int> spins, guessCommands;
    for (const auto &e : entries) {
        // Whole values are compared here, so an entry with a second callback or a trailing blank
        // would not be counted.
        if (e.value == "rayeCB(0)") variantButtons++;
        if (e.value == "rayeCB(3)") variantChoices++;
        std::smatch m;
        if (std::regex_search(e.value, m, kResourceSpinEntry) && m[1] != "0") spins.insert(std::stoi(m[1]));
        if (std::regex_search(e.value, m, kResourceGuessCommand)) guessCommands.insert(std::stoi(m[1]));
    }
    EXPECT_EQ(variantButtons, 25);
    EXPECT_EQ(variantChoices, 25);
    for (int n : {71, 72, 73, 74, 75}) EXPECT_TRUE(spins.count(n)) << "spin entry " << n;
    for (int n : {0, 1, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}) EXPECT_TRUE(guessCommands.count(n)) << "command " << n;
}
