// The report's three simulation-kind toggles with real Motif toggles under
// Xvfb: registration in creation order, a choice from code shows one toggle,
// a choice from a toggle changes only the setting.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include <Xm/ToggleB.h>
#include <Xm/XmAll.h>

#include "shell/setupkeys.h"

void simulationHTMLtypeCB(Widget w, XtPointer client, XtPointer call);

namespace {

void choose(Widget w, const char *n) { simulationHTMLtypeCB(w, const_cast<char *>(n), nullptr); }

std::string states(const Widget *t) {
    std::string s;
    for (int i = 0; i < 3; ++i) s += XmToggleButtonGetState(t[i]) ? '1' : '0';
    return s;
}

TEST(ReportTypeGui, ToggleChoices) {
    ASSERT_TRUE(qtest::useFixtureDisplay());
    int argc = 1;
    char name[] = "report_type_gui_tests";
    char *argv[] = {name, nullptr};
    XtAppContext app;
    Widget top = XtOpenApplication(&app, "Quillo", nullptr, 0, &argc, argv, nullptr, applicationShellWidgetClass,
                                   nullptr, 0);
    ASSERT_NE(top, nullptr);
    Widget box = XmCreateRowColumn(top, const_cast<char *>("box"), nullptr, 0);
    Widget t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = XmCreateToggleButton(box, const_cast<char *>("t"), nullptr, 0);
        choose(t[i], "0");
    }
    // Registration takes toggles only: the main window with "0" is passed over.
    choose(box, "0");
    XtManageChildren(t, 3);
    XtManageChild(box);
    XtRealizeWidget(top);
    struct Step {
        int from;  // -1 code, else the toggle
        const char *choice;
        int setting;
        const char *shown;
    } const steps[] = {
        {-1, "2", 2, "010"}, {-1, "3", 3, "001"}, {0, "1", 1, "001"}, {-1, "1", 1, "100"}, {-1, "4", 1, "100"},
    };
    setSetupInt(SK_INCLUDE_SIMULATION_HTML, 0);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.choice);
        choose(s.from < 0 ? nullptr : t[s.from], s.choice);
        EXPECT_EQ(setupInt(SK_INCLUDE_SIMULATION_HTML), s.setting);
        EXPECT_EQ(states(t), s.shown);
    }
    XtDestroyWidget(top);
}

}  // namespace
