// The message catalogue.
#include "messages.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Checks the message table by writing small catalogue files into a temporary folder, loading them
// by language and reading the texts back by number. The table and its folder belong to the whole
// process, and loading adds to what is already there, so the table is cleared before each test and
// the folder is put back after it.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearMessageCatalogue();
        setMessageCatalogueFolder(QString::fromStdString(dir_.path()));
    }
    void TearDown() override { setMessageCatalogueFolder(QStringLiteral("./msg/")); }
    // "tst" becomes "pictol.tst.msg". The result is that of the loader, so callers can also check
    // for a refusal.
    bool load(const std::string &language, const std::string &content)
    {
        EXPECT_TRUE(qtest::writeFile(dir_.file("pictol." + language + ".msg"), content));
        return loadMessageCatalogue(language.c_str());
    }
    qtest::TempDir dir_;
};

TEST_F(Catalogue, LinesAndNumbers)
{
    // Numbers count modulo 1000: #1013 fills entry 13 and #1999 entry 999, while #2000 gives 0 and
    // is dropped. At most four digits are read, so #00042 is 0004, entry 4.
    struct Case {
        const char *name;
        std::string content;
        // A last line without a line feed loses its final character, a whole one and not a byte:
        // "Eight" gives "Eigh" and "Maß" gives "Ma". Texts after a negative number are dropped,
        // while after "#x" they still go to the number before.
        std::map<int, QString> expected;  // the other entries stay empty
    } cases[] = {
        {"last text line wins", "#0012\nOpen\nLoad file\n", {{12, "Load file"}}},
        {"#2000 is message 0, ignored", "#2000\nnothing\n#1999\nlast\n", {{999, "last"}}},
        {"#1013 is message 13", "#1013\nthirteen\n", {{13, "thirteen"}}},
        {"lines before the first number", "intro\n#5\nfive\n", {{5, "five"}}},
        {"no final line feed", "#7\nSeven\n#8\nEight", {{7, "Seven"}, {8, "Eigh"}}},
        {"multi-byte last character", "#7\nMaß\n#8\nMaß", {{7, "Maß"}, {8, "Ma"}}},
        {"astral last character", "#7\nx\xF0\x9F\x98\x80", {{7, "x"}}},
        {"negative number line", "#5\nfive\n#-3\nminus three\n#-1000\nminus\n", {{5, "five"}}},
        {"unreadable number keeps the number", "#5\nfive\n#x\nstill five\n", {{5, "still five"}}},
        {"four digits at most", "#00042\nforty\n", {{4, "forty"}}},
        {"empty text line", "#6\nsix\n\n", {{6, ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the entries of the case before would show up as unexpected texts.
        clearMessageCatalogue();
        ASSERT_TRUE(load("tst", c.content));
        // The range runs past both ends of the table, so 0, 1000 and the negative numbers are
        // shown to be empty too.
        for (int n = -2; n <= 1001; ++n) {
            auto it = c.expected.find(n);
            // A null QString equals an empty one, so an entry overwritten by an empty line and one
            // never filled compare alike.
            EXPECT_EQ(messageText(n), it == c.expected.end() ? QString() : it->second) << n;
        }
    }
}

TEST_F(Catalogue, SecondCatalogueOverlaysTheFirst)
{
    ASSERT_TRUE(load("eng", "#1\nYes\n#2\nNo\n#3\nOK\n"));
    // Entry 2 is replaced and 4 is new, while 1 and 3 keep the English text, so a partial
    // translation falls back to the first catalogue.
    ASSERT_TRUE(load("ita", "#2\nNo (it)\n#4\nQuattro\n"));
    EXPECT_EQ(messageText(1), "Yes");
    EXPECT_EQ(messageText(2), "No (it)");
    EXPECT_EQ(messageText(3), "OK");
    EXPECT_EQ(messageText(4), "Quattro");
    // A missing catalogue leaves the table alone.
    EXPECT_FALSE(loadMessageCatalogue("xyz"));
    EXPECT_EQ(messageText(1), "Yes");
    EXPECT_TRUE(messageText(1000).isEmpty());
    EXPECT_TRUE(messageText(-1).isEmpty());
}

TEST_F(Catalogue, InstalledEnglishCatalogueHoldsTheNumbersInUse)
{
    // This path has no final slash while the default folder has one; the loader has to take both.
    setMessageCatalogueFolder(QString::fromStdString(qtest::runDir() + "/bin/msg"));
    ASSERT_TRUE(loadMessageCatalogue("eng"));
    for (int n : {3, 9, 10, 13, 22, 23, 86, 178, 197, 198, 199, 509, 512, 605, 608, 618, 646, 648})
        EXPECT_FALSE(messageText(n).isEmpty()) << n;
    EXPECT_EQ(messageText(10), "New");
}

}  // namespace
