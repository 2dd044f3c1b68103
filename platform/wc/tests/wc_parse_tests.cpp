// The callback-list syntax of resource files.
#include <gtest/gtest.h>
// After gtest: the X headers define None.
#include "wc/wc.h"

// Checks how callback lists split into names and arguments, how the application class is derived
// from the program path, and selected entries of the option table. It needs no display.
TEST(WcParse, ListsWithAndWithoutArguments) {
    std::vector<WcCallbackEntry> e;
    ASSERT_TRUE(WcParseCallbackList("  oddCB(12) raiseShellCB( 3 ),initWeaveCB  mapCB()", e));
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].name, "oddCB");
    EXPECT_EQ(e[0].args, "12");
    EXPECT_EQ(e[1].args, "3");
    EXPECT_TRUE(e[1].hasArgs);
    // A comma separates entries just as blanks do.
    EXPECT_EQ(e[2].name, "initWeaveCB");
    EXPECT_FALSE(e[2].hasArgs);
    // Empty parentheses are the same as none.
    EXPECT_FALSE(e[3].hasArgs);
}

TEST(WcParse, ArgumentsKeepInnerParenthesesAndBlanks) {
    std::vector<WcCallbackEntry> e;
    ASSERT_TRUE(WcParseCallbackList("setAnyTextCB(*labelString: 12) WcSetValueCB(a.b: f(x) y)", e));
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].args, "*labelString: 12");
    // The parenthesis closing "f(x" does not end the argument; the matching outer one does.
    EXPECT_EQ(e[1].args, "a.b: f(x) y");
}

TEST(WcParse, UnclosedParenthesisIsAnError) {
    std::vector<WcCallbackEntry> e;
    EXPECT_FALSE(WcParseCallbackList("oddCB(12", e));
    EXPECT_TRUE(WcParseCallbackList("", e));
    EXPECT_TRUE(e.empty());
}

TEST(WcAppClass, CapitalisesTheProgramName) {
    char a0[] = "/opt/x/bin/quillo";
    char *argv[] = {a0};
    char *c = WcAppClass(1, argv);
    // The directory is dropped and the first letter raised.
    EXPECT_STREQ(c, "Quillo");
    XtFree(c);
    char b0[] = "xterm";
    char *argv2[] = {b0};
    c = WcAppClass(1, argv2);
    // After a leading x the second letter is raised too.
    EXPECT_STREQ(c, "XTerm");
    XtFree(c);
}

TEST(WcOptions, EightOptions) {
    EXPECT_EQ(WcNumOptions, 8u);
    EXPECT_STREQ(WcOptions[1].option, "-rf");
    EXPECT_STREQ(WcOptions[1].specifier, "*wclInitResFile");
}
