// Building widget trees from resource files under Xvfb: children, popups,
// managed flags, creation callbacks and callback resources with their
// arguments; unknown names stop the creation with a message naming them.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include <string>
#include <vector>

// After gtest: the X headers define None.
#include "wc/wc.h"
#include "wc/xmp.h"
#include <Xm/XmAll.h>

namespace {

// Builds small widget trees from resource text on a test display and checks the widgets, the
// callbacks run and the error messages. Suite setup opens one application context and display for
// all the tests and registers recordCB along with the Motif names. Each call of build writes a
// resource file, points a fresh shell at it and returns the result of WcWidgetCreation. recordCB
// appends to gCalls, which build empties just before creation, so the list holds the calls since
// then in order.
std::vector<std::string> gCalls;
void recordCB(Widget w, XtPointer client, XtPointer) {
    // An entry reads "ok:12": widget name, then client data, which must be a C string or null.
    gCalls.push_back(std::string(XtName(w)) + ":" + (client ? static_cast<const char *>(client) : "<none>"));
}

class WcTree : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come before XtOpenDisplay, whose null display name makes it read DISPLAY.
        ASSERT_TRUE(qtest::useFixtureDisplay());
        XtToolkitInitialize();
        app = XtCreateApplicationContext();
        int argc = 1;
        // Writable arrays, since XtOpenDisplay may edit the argument list while parsing options.
        char name[] = "wctest";
        char *argv[] = {name, nullptr};
        dpy = XtOpenDisplay(app, nullptr, "wctest", "Wctest", WcOptions, WcNumOptions, &argc, argv);
        ASSERT_NE(dpy, nullptr);
        // "closure" is what recordCB receives when the resource text gives it no argument.
        WcRegisterCallback(app, "recordCB", recordCB, const_cast<char *>("closure"));
        XmpRegisterAll(app);
    }
    // A fresh application shell named `root` whose tree the text describes.
    int build(const std::string &root, const std::string &text, Widget *out = nullptr) {
        // Every tree in its own branch of the display's database.
        std::string scoped;
        // With root "good", "*form.wcChildren" becomes "good*form.wcChildren", while lines that
        // start with the root's name stay as they are. The newline is kept in each piece, so even
        // a blank line has a line[0].
        for (size_t b = 0; b < text.size();) {
            size_t e = text.find('\n', b);
            std::string line = text.substr(b, e == std::string::npos ? std::string::npos : e - b + 1);
            scoped += (line[0] == '*' ? root : "") + line;
            b = e == std::string::npos ? text.size() : e + 1;
        }
        std::string path = dir.file(root + ".res");
        qtest::writeFile(path, scoped);
        XrmDatabase db = XtDatabase(dpy);
        // Bound to this root's name, so shells built earlier or later do not pick up the file.
        // Roots must therefore differ between calls.
        XrmPutStringResource(&db, (root + ".wclInitResFile").c_str(), path.c_str());
        Widget top = XtAppCreateShell(root.c_str(), "Wctest", applicationShellWidgetClass, dpy, nullptr, 0);
        if (out) *out = top;
        gCalls.clear();
        return WcWidgetCreation(top);
    }
    qtest::TempDir dir;
    // Static because SetUpTestSuite runs before any fixture object exists; dir, by contrast, is
    // new for each test.
    static XtAppContext app;
    static Display *dpy;
};
XtAppContext WcTree::app = nullptr;
Display *WcTree::dpy = nullptr;

}  // namespace

TEST_F(WcTree, BuildsChildrenPopupsAndCallbacks) {
    Widget top;
    ASSERT_EQ(build("good", R"(! a small tree
good.wcCallback:              recordCB(0)
good.wcChildren:              form
good.wcPopups:                extra
*form.wcConstructor:          XmCreateForm
*form.wcChildren:             ok hidden
*ok.wcClassName:              XmPushButton
*ok.wcCallback:               recordCB(  12 ) recordCB
*ok.activateCallback:         recordCB(a b) recordCB()
*hidden.wcClass:              xmLabelWidgetClass
*hidden.wcManaged:            False
*extra.wcClassName:           TopLevelShell
*extra.wcChildren:            inner
*inner.wcConstructor:         XmCreateLabel
)", &top),
              0);
    // The shell's own callback comes first. "recordCB(  12 )" loses its outer blanks, and the bare
    // recordCB gets the registered closure. The activateCallback entries are only attached so far.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"good:0", "ok:12", "ok:closure"}));
    Widget ok = XtNameToWidget(top, "form.ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(XtIsManaged(ok));
    EXPECT_FALSE(XtIsManaged(XtNameToWidget(top, "form.hidden")));
    Widget extra = XtNameToWidget(top, "extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(XtIsShell(extra));
    EXPECT_NE(XtNameToWidget(extra, "inner"), nullptr);
    gCalls.clear();
    // Runs the callback list without a button event. "a b" arrives as one argument, and empty
    // parentheses count as no argument.
    XtCallCallbacks(ok, XmNactivateCallback, nullptr);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"ok:a b", "ok:closure"}));
    // Values by name, relative to a widget.
    WcSetValue(ok, "*labelString: Go");
    XmString s = nullptr;
    XtVaGetValues(ok, XmNlabelString, &s, nullptr);
    char *text = nullptr;
    XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text);
    EXPECT_STREQ(text, "Go");
    XtFree(text);
    // Motif hands out a copy of a compound string resource, so the caller frees it, as it does the
    // extracted text.
    XmStringFree(s);
    // "^" gives the parent and "~" the shell. "*hidden" finds a sibling of ok, so the search is
    // not limited to the widget's own descendants.
    EXPECT_EQ(WcFullNameToWidget(ok, "^"), XtParent(ok));
    EXPECT_EQ(WcFullNameToWidget(ok, "~"), top);
    EXPECT_EQ(WcFullNameToWidget(ok, "*hidden"), XtNameToWidget(top, "form.hidden"));
}

TEST_F(WcTree, UnknownNamesStopTheCreation) {
    struct Case {
        // named is the text the error message must contain; root also has to be unique, as build
        // requires.
        const char *root, *text, *named;
    } cases[] = {
        {"badcb", "badcb.wcChildren: b\n*b.wcClassName: XmPushButton\n*b.activateCallback: recordCB(1) noSuchCB(2)\n",
         "noSuchCB"},
        {"badcreate", "badcreate.wcChildren: b\n*b.wcClassName: XmPushButton\n*b.wcCallback: alsoMissingCB\n",
         "alsoMissingCB"},
        {"badctor", "badctor.wcChildren: b\n*b.wcConstructor: XmCreateNothing\n", "XmCreateNothing"},
        {"badclass", "badclass.wcChildren: b\n*b.wcClassName: XmNothing\n", "XmNothing"},
        {"noclass", "noclass.wcChildren: b c\n*c.wcClassName: XmLabel\n", "widget b"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        Widget top;
        int rc = build(c.root, c.text, &top);
        // Ends the capture before the checks, so their own output is not swallowed.
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(rc, 0) << c.root;
        EXPECT_NE(err.find(c.named), std::string::npos) << c.root << ": " << err;
        // Only noclass lists a c; it follows b, which has no class, so it shows that creation
        // stops at the first failure.
        EXPECT_EQ(XtNameToWidget(top, "c"), nullptr) << c.root;  // nothing after the failure
    }
    EXPECT_EQ(build("empty", "! nothing\n"), 0);  // an empty tree builds, successfully
}
