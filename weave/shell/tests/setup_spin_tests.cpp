// The start state binds the spin entries: setup keys show the values of the
// setup file, the other entries their start values.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"
#include "test_shell.h"

#include <string>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "shell/startstate.h"
#include <Xm/XmAll.h>

namespace {

// A spin entry as the resource file builds it: label, text field, two arrows.
Widget makeSpinEntry(Widget parent, int n) {
    Widget box = XmCreateRowColumn(parent, const_cast<char *>("spin"), nullptr, 0);
    XtManageChild(XmCreateLabel(box, const_cast<char *>("label"), nullptr, 0));
    Widget text = XmCreateTextField(box, const_cast<char *>("text"), nullptr, 0);
    XtManageChild(text);
    XtManageChild(XmCreateArrowButton(box, const_cast<char *>("up"), nullptr, 0));
    XtManageChild(XmCreateArrowButton(box, const_cast<char *>("down"), nullptr, 0));
    XtManageChild(box);
    upDownNumCB(box, const_cast<char *>(std::to_string(n).c_str()), nullptr);
    return text;
}

std::string textOf(Widget w) {
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

}  // namespace

TEST(SetupSpinEntries, StartStateBindsTheEntries) {
    XtAppContext app;
    Widget top = openTestShell(&app, "quillo", "Quillo", true);
    ASSERT_NE(top, nullptr);
    Widget column = XmCreateRowColumn(top, const_cast<char *>("column"), nullptr, 0);
    XtManageChild(column);
    Widget zoom = makeSpinEntry(column, 250);
    Widget undo = makeSpinEntry(column, 254);
    Widget hooks = makeSpinEntry(column, 33);
    Widget cacheDays = makeSpinEntry(column, 77);
    XtRealizeWidget(top);

    setSetupDefaults("/data/", 1);
    setSetupInt(SK_INTERFACE_ZOOM, 150);     // as a setup file gives them
    setSetupInt(SK_WEAVE_UNDO_LEVELS, 40);
    ASSERT_TRUE(setStartupDefaults());
    EXPECT_EQ(textOf(zoom), "150");
    EXPECT_EQ(textOf(undo), "40");
    EXPECT_EQ(setupInt(SK_WEAVE_UNDO_LEVELS), 40);  // only bound, never changed
    EXPECT_EQ(textOf(hooks), "1344");
    EXPECT_EQ(textOf(cacheDays), "100");
    ASSERT_NE(spinEntries, nullptr);
    EXPECT_EQ(spinEntries[250].value, &setupValues[SK_INTERFACE_ZOOM].i[0]);
    XtDestroyWidget(top);
}
