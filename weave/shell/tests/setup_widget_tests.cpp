// Unit fields, the unit system switch, window sizes and the setup save on
// real Motif widgets under Xvfb.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"
#include "test_shell.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "fabric/fabric_state.h"
#include "shell/quillo.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/setupwidgets.h"
#include "shell/startstate.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include "fabric_common/text_tags.h"
#include "image_browser/image_browse.h"
#include <Xm/XmAll.h>

namespace {

// XmTextFieldGetString hands over a copy that the caller owns, so it goes into a std::string
// before XtFree; a null result reads as the empty string.
std::string textOf(Widget w) {
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// The shell and the three text fields are made once and shared by the whole suite, while SetUp
// renews only setup values and unit flags. Registrations and widget slots live in globals that
// outlast a test, so a test that points one at a widget sets it back to null before it ends; a
// later test would otherwise work on the wrong field.
class SetupWidgets : public testing::Test {
protected:
    static void SetUpTestSuite() {
        top = openTestShell(&app, "quillo", "Quillo", true);
        ASSERT_NE(top, nullptr);
        Widget form = XmCreateRowColumn(top, const_cast<char *>("form"), nullptr, 0);
        XtManageChild(form);
        for (Widget &f : fields) {
            f = XmCreateTextField(form, const_cast<char *>("field"), nullptr, 0);
            XtManageChild(f);
        }
        XtRealizeWidget(top);
        initTextTagLengths();
    }
    void SetUp() override {
        setSetupDefaults("/data/", 1);
        setSetupInt(SK_MIXED_UNITS, kMixedUnitsBuiltIn);
        syncMixedUnitsMask(0);
        computeFieldUnitFlags();
    }
    static XtAppContext app;
    static Widget top;
    static Widget fields[3];
};

// Reading XmNlabelString gives a copy to be freed with XmStringFree, and XmStringUnparse allocates
// its text, which goes to XtFree. The text is copied before either is released.
std::string labelOf(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    if (!s) return "";
    char *t = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string r = t ? t : "";
    XtFree(t);
    XmStringFree(s);
    return r;
}
XtAppContext SetupWidgets::app;
Widget SetupWidgets::top;
Widget SetupWidgets::fields[3];

TEST_F(SetupWidgets, UnitFieldsFollowTheUnitSystem) {
    registerUnitFieldWidget(2, fields[0]);
    registerUnitFieldWidget(21, fields[1]);
    // Field 2 is the densities window's warp density: switching the system
    // also renews the view's status, which shows the fabric's densities.
    *unitFieldValue(2) = 196.85;
    fabricProperties.warpDensity = 196.85f;
    *unitFieldValue(21) = 1.5;
    // Stored densities count threads per 10 cm: 196.85 * 0.254 is 50 per inch, and 196.85 / 10 is
    // 19.685 per cm. Mesh sizes are stored in mm: 1.5 / 25.4 = 0.05906, shown as 0.059.
    setMetricSystemCB(top, const_cast<char *>("0"), nullptr);
    EXPECT_EQ(setupInt(SK_METRIC_SYSTEM), 0);
    EXPECT_EQ(textOf(fields[0]), "50");   // threads per inch
    EXPECT_EQ(textOf(fields[1]), "0.059");  // mesh in inches, three decimals
    EXPECT_EQ(imageBrowse.units, 0);         // the image list's sizes in inches
    setMetricSystemCB(top, const_cast<char *>("1"), nullptr);
    // Two decimals of 19.685 may come out as 19.68 or 19.69, each 0.005 away, hence the tolerance
    // of 0.006.
    EXPECT_NEAR(atof(textOf(fields[0]).c_str()), 19.685, 0.006);  // per cm, two decimals
    EXPECT_EQ(textOf(fields[1]), "1.5");
    EXPECT_EQ(imageBrowse.units, 1);
    EXPECT_NEAR(*unitFieldValue(2), 196.85, 1e-4);  // switching never changes a stored value
    // Typed values: out of range is clamped and written back.
    XmTextFieldSetString(fields[1], const_cast<char *>("0.1"));
    readUnitField(21);
    EXPECT_NEAR(*unitFieldValue(21), 0.2, 1e-6);
    XmTextFieldSetString(fields[0], const_cast<char *>("999999"));
    // The limit applies to the value as shown: 999999 per cm becomes 100000, which is stored as
    // 1000000 per 10 cm.
    readUnitField(2);
    EXPECT_EQ(textOf(fields[0]), "100000");
    EXPECT_NEAR(*unitFieldValue(2), 1000000, 1e-3);
    setMetricSystemCB(top, const_cast<char *>("7"), nullptr);  // no such system
    EXPECT_EQ(setupInt(SK_METRIC_SYSTEM), 1);
    registerUnitFieldWidget(2, nullptr);
    registerUnitFieldWidget(21, nullptr);
}

TEST_F(SetupWidgets, WindowSizesAreSavedAndThePrintPageIsReadBack) {
    qtest::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    Widget shell = XtVaCreatePopupShell("sized", topLevelShellWidgetClass, top, XmNwidth, 300, XmNheight, 200, nullptr);
    setSetupInt(SK_DEF_SIZE_MAIN, 640);
    setSetupInt(SK_DEF_SIZE_MAIN, 480, 1);
    // The callback's text picks the window, and 5 is the one sized by SK_DEF_SIZE_MAIN: the shell
    // takes the stored 640 x 480 in place of the 300 x 200 it was created with.
    setDefaultWindowSizeCB(shell, const_cast<char *>("5"), nullptr);
    Dimension w = 0, h = 0;
    XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // Resized after the stored size was applied: the save has to write the widget's current 700 x
    // 500 and not the 640 480 put in the key above.
    XtVaSetValues(shell, XmNwidth, 700, XmNheight, 500, nullptr);
    registerUnitFieldWidget(25, fields[2]);
    setStartupDefaults();  // links the writer to the widgets and shows the fields
    EXPECT_EQ(textOf(fields[2]), "203");
    // Typed without a call of readUnitField, so the 190.00 found in the file shows that the save
    // reads the field itself.
    XmTextFieldSetString(fields[2], const_cast<char *>("190"));
    widgetSlots[301] = fields[1];  // the FTP password field of the setup window
    widgetSlots[457] = fields[0];  // the DENSITY_UNIT= field
    XmTextFieldSetString(fields[0], const_cast<char *>("250"));  // clamped to 100
    XmTextFieldSetString(fields[1], const_cast<char *>("s3cret word"));
    // The writer leaves out a window larger than the screen, so it has to know the size of the
    // real display before the save.
    screenWidthPixels = DisplayWidth(XtDisplay(top), 0);
    screenHeightPixels = DisplayHeight(XtDisplay(top), 0);
    setupWriteLinks.effectiveUid = [] { return 1000u; };  // the tests may run as root
    ASSERT_TRUE(saveSetupNow());
    setupWriteLinks.effectiveUid = nullptr;
    const std::vector<uint8_t> bytes = qtest::readFile(home.file(".velmor"));
    const std::string t(bytes.begin(), bytes.end());
    EXPECT_NE(t.find("#DEF_SIZE_MAIN=700 500\n"), std::string::npos);
    EXPECT_NE(t.find("#PRINT_WIDTH=190.00\n"), std::string::npos);
    EXPECT_NE(t.find("#FTP_PASSWORD=s3cret word\n"), std::string::npos);
    EXPECT_NE(t.find("#DENSITY_UNIT=100.00\n"), std::string::npos);
    widgetSlots[301] = nullptr;
    widgetSlots[457] = nullptr;
    struct stat st;
    ASSERT_EQ(stat(home.file(".velmor").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    registerUnitFieldWidget(25, nullptr);
    // The entry must not outlive the shell, which is destroyed next; a later save would ask a dead
    // widget for its size.
    windowSizeWidgets[5] = nullptr;
    XtDestroyWidget(shell);
}

TEST_F(SetupWidgets, TypedScreenResolutionGivesTheScreenSize) {
    Widget parent = XtParent(fields[0]);
    Widget label = XmCreateLabel(parent, const_cast<char *>("info"), nullptr, 0);
    XtManageChild(label);
    registerScreenInfoWidgets(fields[0], fields[1], label);
    registerUnitFieldWidget(0, fields[2]);
    measureScreenFlag = 0;
    XmTextFieldSetString(fields[0], const_cast<char *>("96"));
    XmTextFieldSetString(fields[1], const_cast<char *>("2000"));  // clamped to 1000 dpi
    getInterfaceValuesCB(top, nullptr, nullptr);
    EXPECT_EQ(setupInt(SK_SCREEN_X_DPI), 96000);
    EXPECT_EQ(setupInt(SK_SCREEN_Y_DPI), 1000000);
    EXPECT_EQ(textOf(fields[1]), "1000");
    const int w = DisplayWidth(XtDisplay(top), 0);
    // 25.4 mm per inch and thousandths of a dpi give the factor 25400. A screen 1280 pixels wide
    // would give 32512500 / 96000 = 338 mm in integer division.
    EXPECT_EQ(screenWidthMm, (w * 25400 + 500) / 96000);
    EXPECT_EQ(textOf(fields[2]), std::to_string(screenWidthMm));  // field 0 shows the width in mm
    EXPECT_NE(labelOf(label).find(std::to_string(w) + "x"), std::string::npos) << labelOf(label);
    EXPECT_NE(labelOf(label).find(" mm; "), std::string::npos) << labelOf(label);
    registerScreenInfoWidgets(nullptr, nullptr, nullptr);
    registerUnitFieldWidget(0, nullptr);
    XtDestroyWidget(label);
}

// The resolution fields show while the resolution is typed, the screen's
// width and height (unit fields 0 and 1) while the screen is measured.
TEST_F(SetupWidgets, MeasuringTheScreenShowsItsSizeInPlaceOfTheResolutions) {
    // Two rows rather than loose fields, because the switch is seen on the parents:
    // updateScreenInfo manages or unmanages the row that holds the registered fields.
    Widget dpiRow = XmCreateRowColumn(XtParent(fields[0]), const_cast<char *>("dpiRow"), nullptr, 0);
    Widget sizeRow = XmCreateRowColumn(XtParent(fields[0]), const_cast<char *>("sizeRow"), nullptr, 0);
    Widget dpi[2], size[2];
    for (int i = 0; i < 2; ++i) {
        dpi[i] = XmCreateTextField(dpiRow, const_cast<char *>("dpi"), nullptr, 0);
        size[i] = XmCreateTextField(sizeRow, const_cast<char *>("size"), nullptr, 0);
        XtManageChild(dpi[i]);
        XtManageChild(size[i]);
    }
    XtManageChild(dpiRow);
    XtManageChild(sizeRow);
    registerScreenInfoWidgets(dpi[0], dpi[1], nullptr);
    registerUnitFieldWidget(0, size[0]);
    registerUnitFieldWidget(1, size[1]);
    // Both rows start out managed. The sequence 1, 0, 1 makes each of them disappear and come
    // back, so hiding and showing are both tested for either row.
    for (int flag : {1, 0, 1}) {
        SCOPED_TRACE(flag);
        measureScreenFlag = flag;
        updateScreenInfo();
        EXPECT_EQ(XtIsManaged(dpiRow), flag == 0);
        EXPECT_EQ(XtIsManaged(sizeRow), flag == 1);
    }
    measureScreenFlag = 0;
    registerScreenInfoWidgets(nullptr, nullptr, nullptr);
    registerUnitFieldWidget(0, nullptr);
    registerUnitFieldWidget(1, nullptr);
    XtDestroyWidget(dpiRow);
    XtDestroyWidget(sizeRow);
}

}  // namespace
