// The window side of the simulation support on real Motif widgets under
// Xvfb: a spacing-text error in the error dialog with the cursor put on it,
// the two mode buttons in the marker colour, the main window's three labels
// at the fabric's start values, the Xft drawable.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"
#include "test_shell.h"

#include <string>

// After gtest: the X headers define None.
#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "simulation/render/spacing_text.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/support_x.h"
#include "simulation/view/view_state.h"
#include <Xm/XmAll.h>

namespace {

std::string labelOf(Widget w, const char *res = XmNlabelString) {
    XmString s = nullptr;
    XtVaGetValues(w, res, &s, nullptr);
    if (!s) return "<none>";
    return xmStringToText(s, 1);
}

class SimulationWidgets : public testing::Test {
protected:
    static void SetUpTestSuite() {
        top = openTestShell(&app, "simwidgettest", "SimWidgetTest");
        ASSERT_NE(top, nullptr);
        Widget form = XmCreateForm(top, const_cast<char *>("form"), nullptr, 0);
        XtManageChild(form);
        widgetSlots[84] = XmCreateTextField(form, const_cast<char *>("weftSpacing"), nullptr, 0);
        widgetSlots[330] = XmCreatePushButton(form, const_cast<char *>("mode1"), nullptr, 0);
        widgetSlots[332] = XmCreateLabel(form, const_cast<char *>("mode2"), nullptr, 0);
        // The main window's status line, notes label and zoom field title.
        widgetSlots[43] = XmCreateLabel(form, const_cast<char *>("statusLabel"), nullptr, 0);
        XtManageChild(XmCreateLabel(form, const_cast<char *>("notesLabel"), nullptr, 0));
        widgetSlots[kSlotRealViewZoom] = XmCreateTextField(form, const_cast<char *>("realViewZoom"), nullptr, 0);
        XtManageChild(XmCreateLabel(form, const_cast<char *>("zoomFieldTitle"), nullptr, 0));
        for (int n : {84, 330, 332, 43, int(kSlotRealViewZoom)}) XtManageChild(widgetSlots[n]);
        widgetSlots[kSlotErrorDialog] = XmCreateErrorDialog(top, const_cast<char *>("error"), nullptr, 0);
        XtRealizeWidget(top);
        qtest::writeFile(dir().file("weave.t.txt"),
                         std::string("#4\nPointer off the view\n#91\nZoom\n#100\n Warp\n#171\nPattern text cannot be read.\n#249\n Weft\n#1280\nNotes:\n#\n"));
        testing::internal::CaptureStdout();
        readMessageFile(dir().path().c_str(), "t.txt");
        testing::internal::GetCapturedStdout();
    }
    static qtest::TempDir &dir() {
        static qtest::TempDir d;
        return d;
    }
    static inline XtAppContext app = nullptr;
    static inline Widget top = nullptr;
};

TEST_F(SimulationWidgets, SpacingErrorInTheErrorDialog) {
    XmTextFieldSetString(widgetSlots[84], const_cast<char *>("2 0(2)"));
    setSpacingText(1, "2 0(2)");
    updateThreadSpacing(1);
    Widget error = slot(kSlotErrorDialog);
    EXPECT_TRUE(XtIsManaged(error));
    const std::string text = labelOf(error, XmNmessageString);
    EXPECT_EQ(text.rfind("Pattern text cannot be read.", 0), 0u) << text;
    EXPECT_NE(text.find("Weft"), std::string::npos) << text;
    EXPECT_EQ(XmTextFieldGetInsertionPosition(widgetSlots[84]), firstSpacingErrorPosition);
    EXPECT_EQ(firstSpacingErrorPosition, 3);  // at the "(" after the count 0
    XtUnmanageChild(error);
}

TEST_F(SimulationWidgets, ModeButtonsTakeTheMarkerColour) {
    Pixel before330 = 0, before332 = 0;
    XtVaGetValues(widgetSlots[330], XmNbackground, &before330, nullptr);
    XtVaGetValues(widgetSlots[332], XmNbackground, &before332, nullptr);
    markerColor.pixel = uint32_t(before330 ^ 0x123456);
    updateModeButtonColors();
    Pixel after330 = 0, after332 = 0;
    XtVaGetValues(widgetSlots[330], XmNbackground, &after330, nullptr);
    XtVaGetValues(widgetSlots[332], XmNbackground, &after332, nullptr);
    EXPECT_EQ(after330, Pixel(markerColor.pixel));
    EXPECT_EQ(after332, before332);  // not a button
}

TEST_F(SimulationWidgets, FabricDefaultsSetTheMainWindowsThreeLabels) {
    Widget form = XtParent(widgetSlots[43]);
    Widget notes = XtNameToWidget(form, "notesLabel"), title = XtNameToWidget(form, "zoomFieldTitle");
    for (Widget w : {widgetSlots[43], notes, title}) setLabelText(w, "left over");
    viewZoom = 1;
    initFabricDefaults();
    EXPECT_EQ(labelOf(widgetSlots[43]), "Pointer off the view");
    EXPECT_EQ(labelOf(notes), "Notes:");
    EXPECT_EQ(labelOf(title), "Zoom");
    // The fabric data start as a fresh fabric's.
    EXPECT_EQ(fabricProperties.totalWarpThreads, 6000);
    // The levels' start values, at the first and the last level: loom
    // speeds 100 to 500, pile heights of 5 mm.
    for (int level : {0, 8}) {
        EXPECT_EQ(fabricProperties.varLoomSpeedValues[level], 100 + 50 * level) << level;
        EXPECT_FLOAT_EQ(fabricProperties.varPileHeightValues[level], 5.0f) << level;
    }
}

TEST_F(SimulationWidgets, XftDrawableMadeOnceAndSwitched) {
    XftDraw *d = setXftDrawable(XtWindow(top));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(XftDrawDrawable(d), XtWindow(top));
    EXPECT_EQ(setXftDrawable(XtWindow(widgetSlots[84])), d);
    EXPECT_EQ(XftDrawDrawable(d), XtWindow(widgetSlots[84]));
}

}  // namespace
