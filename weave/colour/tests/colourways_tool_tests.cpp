// qfabric title and qfabric blanket-size: the templates and the blanket's
// sizes as the tools print them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtest.h"

namespace {

// Runs the program at QFABRIC_PATH, which goes first in argv, and returns the text that run
// collects. The exit status is stored only when the caller passes a pointer.
std::string qfabric(const std::vector<std::string> &args, int *status = nullptr) {
    std::vector<std::string> argv{QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int rc = qtest::run(argv, &out);
    if (status) *status = rc;
    return out;
}

}  // namespace

// Number fields add to the number in the template and keep its width: $N05 with n 100 makes 105,
// cut to "10", while $M05 with m 0 stays "05".
TEST(QfabricTitle, ExpandsNumbersAndNames) {
    const struct {
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {{"title", "Plain"}, "Plain\n"},
        {{"title", "Fabric $N001", "--n", "4"}, "Fabric 005\n"},
        {{"title", "$N05/$M05", "--n", "100", "--m", "0"}, "10/05\n"},
        {{"title", "$F $G$Y", "--f", "Tweed", "--y", " abc", "--file", "/designs/check.fab"}, "Tweed check.fab abc\n"},
        {{"title", "$F $F", "--f", "x"}, "x $F\n"},
    };
    for (const auto &c : cases) {
        // Starts at a value no case expects, so a status left unset fails; the call below must run
        // before the check.
        int status = -1;
        EXPECT_EQ(qfabric(c.args, &status), c.out) << c.args[1];
        EXPECT_EQ(status, 0);
    }
    int status = 0;
    qfabric({"title"}, &status);
    EXPECT_EQ(status, 2);
}

// Without a width, 6 and 4 ends give 12, their least common multiple, and the picks add up. With
// separation 3b, three picks follow each repeat, the last included: 2 x (10 + 3) = 26, where the
// second entry starts, plus 3 x (5 + 3) = 50.
TEST(QfabricBlanketSize, WidthsFirstPicksAndLimits) {
    const struct {
        std::vector<std::string> args;
        const char *out;
        // Rejected entries expect 2 together with empty output.
        int status;
    } cases[] = {
        {{"blanket-size", "--entry", "6,4,10,1", "--entry", "4,3,10,1"}, "ends 12 picks 20\nfirst 0\nfirst 10\n", 0},
        {{"blanket-size", "--entry", "6,4,10,1", "--entry", "4,3,10,1", "--width", "30"},
         "ends 30 picks 20\nfirst 0\nfirst 10\n", 0},
        {{"blanket-size", "--entry", "6,4,10,1", "--entry", "4,3,10,1", "--warp-limit", "11"},
         "ends 11 picks 20\nfirst 0\nfirst 10\n", 0},
        {{"blanket-size", "--entry", "100,4,10,1", "--titles"}, "ends 600 picks 10\nfirst 0\n", 0},
        {{"blanket-size", "--entry", "4,4,10,2", "--entry", "4,4,5,3", "--separation", "3b"},
         "ends 4 picks 50\nfirst 0\nfirst 26\n", 0},
        {{"blanket-size", "--entry", "2,2,7,1", "--entry", "2,2,7,1", "--entry", "2,2,7,1", "--pattern", "10a 20b"},
         "ends 2 picks 30\nfirst 0\nfirst 0\nfirst 0\n", 0},
        {{"blanket-size", "--entry", "4,4,10,33"}, "", 2},
        {{"blanket-size", "--entry", "4,4"}, "", 2},
    };
    for (const auto &c : cases) {
        int status = -1;
        EXPECT_EQ(qfabric(c.args, &status), c.out) << c.args.size();
        EXPECT_EQ(status, c.status) << c.args.size();
    }
}
