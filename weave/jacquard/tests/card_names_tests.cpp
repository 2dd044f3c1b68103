// The card file names: destination folder, card name and the format's
// suffix rule; the list of written card files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "jacquard/card_writer.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupkeys.h"

// Drives the card name builder and the written-card list through globals shared by the whole test
// program. The first test loads each table row into the layout, output and setup globals, then
// asks for both names a format can have. The second overfills the list and looks at which end was
// dropped. Each test resets some of what it touched, since later tests read the same globals.
TEST(CardNames, OutputNamesFollowDestinationNameAndSuffixRule) {
    struct Case {
        int format, destination, capital, gzip, dos, option, hooks;
        const char *name;
        // An empty string means the format has no file in that place: format 34 with option 2
        // gives only the second name, with option 3 both.
        const char *first, *second;  // "~" stands for HOME
    };
    const Case cases[] = {
        {7, 2, 1, 0, 0, 3, 1344, "rose", "/tmp/rose.JC5", ""},
        {10, 2, 0, 0, 0, 3, 1344, "rose", "/tmp/drose.s01", "/tmp/srose.p"},
        {10, 2, 1, 0, 0, 3, 1344, "rose", "/tmp/Drose.S01", "/tmp/Srose.P"},
        {34, 2, 0, 0, 0, 2, 1344, "rose", "", "/tmp/rose.cop"},
        {34, 2, 1, 0, 0, 2, 1344, "rose", "", "/tmp/rose.COP"},
        {34, 2, 0, 0, 0, 3, 1344, "rose", "/tmp/rose.dop", "/tmp/rose.cop"},
        {39, 2, 0, 0, 0, 1, 1344, "rose", "/tmp/rose.pid", ""},
        {5, 2, 1, 0, 0, 3, 2688, "rose", "/tmp/rose.2688", ""},
        {6, 2, 1, 0, 1, 3, 2688, "rose", "/tmp/rose.JC4", ""},
        {1, 2, 0, 1, 0, 3, 1344, "rose", "/tmp/rose.ep_", ""},
        {1, 2, 1, 1, 0, 3, 1344, "rose", "/tmp/rose.EP_", ""},
        {7, 2, 0, 1, 0, 3, 1344, "rose", "/tmp/rose.zc5", ""},
        {30, 2, 0, 0, 0, 2, 1344, "rose", "/tmp/rose.w00", ""},
        {29, 2, 0, 0, 0, 3, 1344, "rose", "/tmp/rosed.d", ""},
        {29, 2, 1, 0, 0, 3, 1344, "rose", "/tmp/roseD.D", ""},
        {20, 3, 1, 0, 0, 3, 1344, "rose", "/cards/rose", ""},
        {0, 1, 0, 0, 0, 3, 1344, "rose", "~/Desktop/rose.j1p", ""},
        {0, 0, 0, 0, 0, 3, 1344, "rose", "/floppy/rose.j1p", ""},
    };
    setenv("HOME", "/home/weaver", 1);
    // Destination 0 writes into the floppy transfer's folder.
    const auto transferFolder = transferCardFolder;
    transferCardFolder = [] { return std::string("/floppy"); };
    // Only the folder part counts: destination 3 with card name "rose" gives "/cards/rose", and
    // "old.jc5" is dropped.
    loomOutput.otherDestination = "/cards/old.jc5";
    for (const Case &k : cases) {
        SCOPED_TRACE("format " + std::to_string(k.format) + " destination " + std::to_string(k.destination));
        loomLayout.cardFormat = k.format;
        loomLayout.gzip = k.gzip;
        loomLayout.dosLineEnds = k.dos;
        loomLayout.dobbyFormatOption = k.option;
        // The hook count can itself be the suffix: format 5 with 2688 hooks gives "rose.2688".
        loomLayout.hooks = k.hooks;
        loomOutput.destination = k.destination;
        setSetupInt(SK_CAPITAL_SUFFIX_CAM, k.capital);
        loomCardName = k.name;
        auto home = [](std::string s) { return s.rfind('~', 0) == 0 ? "/home/weaver" + s.substr(1) : s; };
        // Argument 1 asks for the first name, 0 for the second.
        EXPECT_EQ(cardOutputName(1), home(k.first));
        EXPECT_EQ(cardOutputName(0), home(k.second));
    }
    // An other destination without "/": the card goes to the current
    // folder, never to the root folder.
    loomOutput.otherDestination = "old.jc5";
    loomOutput.destination = 3;
    loomLayout.cardFormat = 20;
    loomCardName = "rose";
    EXPECT_EQ(cardOutputName(1), "./rose");
    setSetupInt(SK_CAPITAL_SUFFIX_CAM, 0);
    // Reached even after a mismatch, because EXPECT_EQ does not leave the test, so the replaced
    // folder function never outlives it.
    transferCardFolder = transferFolder;
}

TEST(CardNames, WrittenListKeepsTheLatest200) {
    writtenCardNames.clear();
    // 205 names are five too many: c0 to c4 fall off the front, leaving c5 to c204.
    for (int i = 0; i < 205; ++i) recordWrittenCardName("/tmp/c" + std::to_string(i));
    // Must stop the test on failure, as front() and back() are undefined on an empty list.
    ASSERT_EQ(writtenCardNames.size(), 200u);
    EXPECT_EQ(writtenCardNames.front(), "/tmp/c5");
    EXPECT_EQ(writtenCardNames.back(), "/tmp/c204");
    writtenCardNames.clear();
}
