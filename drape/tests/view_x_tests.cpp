// mantel's numeric fields, interaction modes and view callbacks on real
// widgets (Xvfb): rows made as the resource file makes them, the control ids
// 58 to 105 filled with buttons, a model loaded into the engine; and the
// texts that mantel's Motif layer gives by text code and help number.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include "drape/configuration.h"
#include "drape/flood_x.h"
#include "drape/mantel.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/colorselbox.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"

#include <Xm/XmAll.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct App {
    XtAppContext app = nullptr;
    Widget top = nullptr, form = nullptr;
    Widget rows[kDrapeFieldCount + 1] = {};
    App()
    {
        if (!qtest::useFixtureDisplay()) ADD_FAILURE() << "no Xvfb fixture";
        static int argc = 1;
        static char name[] = "mantel_view_x_tests";
        static char *argv[] = {name, nullptr};
        static String fallback[] = {const_cast<char *>("*renderTable: fixed"), const_cast<char *>("*fontList: fixed"),
                                    const_cast<char *>("*preeditType: None"), nullptr};
        top = XtVaOpenApplication(&app, "Mantel", nullptr, 0, &argc, argv, fallback, applicationShellWidgetClass,
                                  XmNmappedWhenManaged, False, nullptr);
        form = XmCreateRowColumn(top, const_cast<char *>("form"), nullptr, 0);
        XtManageChild(form);
        // Every field's row: label, text field, up and down arrows.
        for (int n = 1; n <= kDrapeFieldCount; n++) {
            Widget row = XmCreateRowColumn(form, const_cast<char *>("row"), nullptr, 0);
            XtManageChild(XmCreateLabel(row, const_cast<char *>("l"), nullptr, 0));
            Widget text = XmCreateTextField(row, const_cast<char *>("t"), nullptr, 0);
            XtManageChild(text);
            for (int a = 0; a < 2; a++) {
                Widget arrow = XmCreateArrowButton(row, const_cast<char *>(a ? "d" : "u"), nullptr, 0);
                XtManageChild(arrow);
                XtAddCallback(arrow, XmNactivateCallback, upDownNumCB, const_cast<char *>("0"));
            }
            XtAddCallback(text, XmNactivateCallback, upDownNumCB, const_cast<char *>("0"));
            XtManageChild(row);
            char number[8];
            snprintf(number, sizeof number, "%d", n);
            upDownNumCB(row, number, nullptr);
            rows[n] = row;
        }
        // The controls of the mode table.
        for (const int *id = kDrapeModeControlIds; *id >= 0; id++) {
            Widget b = XmCreatePushButton(form, const_cast<char *>("control"), nullptr, 0);
            XtManageChild(b);
            drapeWidgets[*id] = b;
        }
        XtRealizeWidget(top);
    }
    ~App()
    {
        for (const int *id = kDrapeModeControlIds; *id >= 0; id++) drapeWidgets[*id] = nullptr;
        XtDestroyApplicationContext(app);
    }
    void run(std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
            if (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    }
    std::string text(int n)
    {
        char *t = XmTextFieldGetString(drapeFieldText(n));
        std::string s = t ? t : "";
        XtFree(t);
        return s;
    }
    void type(int n, const char *value)
    {
        XmTextFieldSetString(drapeFieldText(n), const_cast<char *>(value));
        XtCallCallbacks(drapeFieldText(n), XmNactivateCallback, nullptr);
    }
};

App &app()
{
    static App a;
    return a;
}

}  // namespace

TEST(DrapeNumericFields, RangesArrowsAndTypedValues)
{
    App &a = app();
    // Columns: field 5 four, field 3 five, each with one more in the fixed
    // font for the insertion cursor after the widest value (the full field
    // scrolled its first digit out); field 24's label.
    short columns = 0;
    XtVaGetValues(drapeFieldText(5), XmNcolumns, &columns, nullptr);
    EXPECT_EQ(columns, 4 + 1);
    XtVaGetValues(drapeFieldText(3), XmNcolumns, &columns, nullptr);
    EXPECT_EQ(columns, 5 + 1);
    // Field 1 stepped up at 30 keeps 30 and its up arrow goes insensitive.
    a.type(1, "30");
    EXPECT_FALSE(XtIsSensitive(drapeFieldArrow(1, true)));
    XtCallCallbacks(drapeFieldArrow(1, true), XmNactivateCallback, nullptr);
    EXPECT_EQ(a.text(1), "30");
    EXPECT_EQ(getSpinEntryInt(1), 30);
    XtCallCallbacks(drapeFieldArrow(1, false), XmNactivateCallback, nullptr);
    EXPECT_EQ(a.text(1), "29");
    EXPECT_TRUE(XtIsSensitive(drapeFieldArrow(1, true)));
    // 70000 typed into a label position gives 65000; -4 into field 11 its minimum.
    a.type(14, "70000");
    EXPECT_EQ(a.text(14), "65000");
    EXPECT_EQ(getLabelPosX(2), 65000);
    a.type(11, "-4");
    EXPECT_EQ(getLabelFontHei(), 8);
    // The second form keeps the binding and clamps.
    int bound = 0;
    setSpinEntryInt(9, &bound);
    setSpinEntryInt(9, 500);
    EXPECT_EQ(bound, 100);
    EXPECT_EQ(a.text(9), "100");
    EXPECT_FALSE(XtIsSensitive(drapeFieldArrow(9, true)));
    // Visibility and sensitivity act on the row.
    setSpinEntrySensitive(24, 0);
    EXPECT_FALSE(XtIsSensitive(a.rows[24]));
    setSpinEntryVisible(24, 0);
    EXPECT_FALSE(XtIsManaged(a.rows[24]));
    setSpinEntryVisible(24, 1);
    setSpinEntrySensitive(24, 1);
    // stepDrapeNumericField ignores values outside the range.
    stepDrapeNumericField(5, 400);
    stepDrapeNumericField(5, -12);
    EXPECT_EQ(a.text(5), "-12");
}

TEST(DrapeNumericFields, RepeatingArrowStopsAtTheBoundAndActivatesOnceMore)
{
    App &a = app();
    a.type(10, "252");
    int before = drapeFieldActionCount(10);
    Widget up = drapeFieldArrow(10, true);
    XtCallCallbacks(up, XmNarmCallback, nullptr);
    a.run(std::chrono::milliseconds(1200));
    XtCallCallbacks(up, XmNdisarmCallback, nullptr);
    EXPECT_EQ(a.text(10), "255");
    // Three steps and the activation once more at the bound.
    EXPECT_EQ(drapeFieldActionCount(10) - before, 4);
    EXPECT_FALSE(XtIsSensitive(up));
}

TEST(DrapeNumericFields, EveryFieldsActionIsReached)
{
    App &a = app();
    // A selected region with its map for the mapping parameters.
    DrapeRegion *g = newDrapeRegion();
    getRegionPointer()[0] = g;
    setPLastRegion(1);
    setRegionSelected(0);
    setCurMap(2);
    getMsize()->computed = 1;
    for (int n = 1; n <= kDrapeFieldCount; n++) {
        int before = drapeFieldActionCount(n);
        a.type(n, "37");
        EXPECT_EQ(drapeFieldActionCount(n), before + 1) << n;
    }
    EXPECT_EQ(getMsize()->computed, 0);
    EXPECT_EQ(g->maps[2].scale, 37);
    EXPECT_EQ(g->maps[2].angle, 37);
    EXPECT_EQ(g->maps[2].textureValue, 37);
    EXPECT_EQ(g->maps[2].shadeStrength, 37);
    EXPECT_EQ(g->maps[2].greyLevel, 37);
    EXPECT_EQ(getOffsetXGlobal(), 37);
    EXPECT_EQ(getOffsetYGlobal(), 37);
    EXPECT_EQ(getLabelFontHei(), 37);
    EXPECT_EQ(getLabelPosX(5), 37);
    EXPECT_EQ(getLabelPosY(0), 37);
    setRegionSelected(-1);
    getRegionPointer()[0] = nullptr;
    setPLastRegion(0);
    freeDrapeRegion(g);
}

TEST(DrapeModes, ControlsOverAllModesAndTheStack)
{
    app();
    for (int regions : {0, 499}) {
        setPLastRegion(regions);
        for (int m = 0; m <= 9; m++) {
            // Everything sensitive first, so "left alone" shows.
            for (const int *id = kDrapeModeControlIds; *id >= 0; id++) XtSetSensitive(drapeWidgets[*id], True);
            setPLastRegion(regions);
            setMode(m);
            EXPECT_EQ(getMode(), m);
            // Entering NoRegions empties the region table first.
            EXPECT_EQ(getPLastRegion(), m == NoRegions ? 0 : regions);
            for (const int *id = kDrapeModeControlIds; *id >= 0; id++) {
                int want = drapeModeSensitivity(*id, m, getPLastRegion());
                EXPECT_EQ(XtIsSensitive(drapeWidgets[*id]) ? 1 : 0, want < 0 ? 1 : want)
                    << "id " << *id << " mode " << m << " regions " << regions;
            }
        }
    }
    setPLastRegion(0);
    // Entering the current mode removes and installs the same handlers.
    setMode(EditRegions);
    int in0, out0, in1, out1;
    drapeModeHandlerCounts(&in0, &out0);
    setMode(EditRegions);
    drapeModeHandlerCounts(&in1, &out1);
    EXPECT_EQ(in1 - in0, 5);
    EXPECT_EQ(out1 - out0, 5);
    // The view mode follows the mode's correction.
    setViewMode(3);
    setMode(DrawPolygon);
    EXPECT_EQ(getViewMode(), 2);
    setViewMode(0);
    setMode(Measure);
    EXPECT_EQ(getViewMode(), 2);
    // The stack: a pop of an empty stack enters the base value; a push onto
    // a full one prints the text, keeps the stack and enters the mode.
    initModeStack();
    setMode(EditRegions);
    popMode();
    EXPECT_EQ(getMode(), NoModel);
    setMode(EditRegions);
    pushMode(Measure);
    EXPECT_EQ(getMode(), Measure);
    popMode();
    EXPECT_EQ(getMode(), EditRegions);
    for (int i = 0; i < 20; i++) pushMode(Measure);
    testing::internal::CaptureStdout();
    pushMode(EditGrid);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "State counter is too big!\n");
    EXPECT_EQ(getMode(), EditGrid);
    EXPECT_EQ(drapeModeStack().top, 20);
    initModeStack();
}

// Entering NoRegions (a new model, the last region deleted) re-initialises
// the editor and leaves the mapping window open; a mode entered after a
// flood mode leaves the flood window open until its Finish.
TEST(DrapeModes, ModesLeaveTheMappingAndFloodWindowsOpen)
{
    App &a = app();
    Widget window = XmCreateBulletinBoard(a.form, const_cast<char *>("mapping"), nullptr, 0);
    XtManageChild(window);
    drapeWidgets[kWidgetMappingWindow] = window;
    Widget flood = XmCreateBulletinBoard(a.form, const_cast<char *>("flood"), nullptr, 0);
    drapeWidgets[kWidgetFloodWindow] = flood;
    setPLastRegion(2);
    setMode(EditRegions);
    EXPECT_TRUE(XtIsManaged(window));
    setMode(Locked);
    EXPECT_TRUE(XtIsManaged(window));
    setMode(NoRegions);
    EXPECT_TRUE(XtIsManaged(window));
    EXPECT_EQ(getPLastRegion(), 0);
    setMode(NewFlood);
    EXPECT_TRUE(XtIsManaged(flood));
    setMode(EditRegions);
    EXPECT_TRUE(XtIsManaged(flood));
    drapeWidgets[kWidgetMappingWindow] = nullptr;
    drapeWidgets[kWidgetFloodWindow] = nullptr;
    XtDestroyWidget(window);
    XtDestroyWidget(flood);
    initModeStack();
}

TEST(DrapeView, ViewModeChangesOffsetsAndMultiplication)
{
    app();
    qtest::TempDir dir;
    // A 40 x 30 model.
    std::string path = dir.file("m.ppm");
    {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fprintf(f, "P6\n40 30\n255\n");
        for (int i = 0; i < 40 * 30 * 3; i++) fputc(i & 255, f);
        fclose(f);
    }
    adlibInitLoader();
    ASSERT_EQ(doLoad(path.c_str(), kLoadModel), 0);

    // 1 to 3 refreshes the rendering, 3 to 4 only redraws.
    struct {
        int from, to, refreshes;
    } modes[] = {{1, 3, 1}, {3, 4, 0}, {4, 0, 1}, {0, 1, 0}, {2, 1, 1}};
    for (auto &m : modes) {
        setViewMode(m.from);
        int before = drapeRenderingRefreshCount();
        char n[4];
        snprintf(n, sizeof n, "%d", m.to);
        changeViewModeCB(nullptr, n, nullptr);
        EXPECT_EQ(getViewMode(), m.to);
        EXPECT_EQ(drapeRenderingRefreshCount() - before, m.refreshes) << m.from << " to " << m.to;
    }

    // The offset switch at several zoom codes: on, re-applied, off.
    setOffsetGlobal(70, 40);
    setFullImage(false);
    struct {
        int code;
        const char *n;
        int left, top;
    } offsets[] = {
        {1, "1", 0, 0},  {1, "0", 70, 40},  {3, "1", 210, 120}, {-2, "1", 35, 20},
        {-3, "1", 23, 13}, {-3, "0", 0, 0}, {2, "1", 0, 0},     {2, "0", 140, 80},
    };
    for (auto &o : offsets) {
        setImageZoom(o.code);
        setImgOffsetCB(nullptr, const_cast<char *>(o.n), nullptr);
        EXPECT_EQ(getImageXoffset(), o.left) << o.code << " " << o.n;
        EXPECT_EQ(getEndXoffset(), o.left) << o.code << " " << o.n;
        EXPECT_EQ(getImageYoffset(), o.top) << o.code << " " << o.n;
        EXPECT_EQ(getEndYoffset(), o.top) << o.code << " " << o.n;
    }
    setImgOffsetCB(nullptr, const_cast<char *>("0"), nullptr);
    setImageZoom(1);

    // Multiplication by 3: the offsets, the font height, the six label
    // positions and the measure values follow.
    setOffsetGlobal(7, 5);
    setLabelFontHei(40);
    for (int i = 0; i < kLabelCount; i++) setLabelPos(i, i, 80 * i);
    MeasureRecord *r = getMsize();
    r->x1 = 1, r->y1 = 2, r->x2 = 3, r->y2 = 4;
    ASSERT_TRUE(drapeMultiplyProject(3));
    EXPECT_EQ(getImageX(), 120);
    EXPECT_EQ(getOffsetXGlobal(), 21);
    EXPECT_EQ(getOffsetYGlobal(), 15);
    EXPECT_EQ(app().text(7), "21");
    EXPECT_EQ(getLabelFontHei(), 120);
    EXPECT_EQ(app().text(11), "120");
    for (int i = 0; i < kLabelCount; i++) {
        EXPECT_EQ(getLabelPosX(i), 3 * i);
        EXPECT_EQ(getLabelPosY(i), 240 * i);
        EXPECT_EQ(app().text(18 + i), std::to_string(240 * i));
    }
    EXPECT_EQ(r->x1, 3);
    EXPECT_EQ(r->y2, 12);
    // A side beyond 65520: refused, nothing changed.
    EXPECT_FALSE(drapeMultiplyProject(547));  // 120 x 547 = 65640
    EXPECT_EQ(getImageX(), 120);
    EXPECT_EQ(getOffsetXGlobal(), 21);
    EXPECT_EQ(getLabelFontHei(), 120);
    clearModel();
}

// With mantel's layer hooks a text code below 2000 names message (code mod
// 1200) and from 2000 on message (code mod 1000) with one of mantel's four
// suffixes; the help callback shows messages below 1200 only.
TEST(DrapeLayerTexts, TextCodesAndHelpNumbers)
{
    App &a = app();
    qtest::TempDir d;
    ASSERT_TRUE(qtest::writeFile(d.file("weave.eng.txt"), "#12\nwarp\n#312\nweft\n#1100\nrepeat\n#\n"));
    setDrapeCommonFolder(d.path());
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", false));
    setDrapeLayerHooks("");
    Widget label = XmCreateLabel(a.form, const_cast<char *>("coded"), nullptr, 0);
    XtManageChild(label);
    auto labelText = [&] {
        XmString t = nullptr;
        XtVaGetValues(label, XmNlabelString, &t, nullptr);
        return std::string(t ? xmStringToText(t, 1) : "");
    };
    const struct {
        int code, flag;
        const char *text;
    } cases[] = {{12, 0, "warp"},     {1212, 0, "warp"},     {1512, 0, "weft"},       {2012, 0, "warp X"},
                 {5012, 1, "warp (%)..."}, {7012, 0, "warp"}, {1100, 0, "repeat"}};
    for (const auto &c : cases) {
        applyTextCode(label, c.code, c.flag);
        EXPECT_EQ(labelText(), c.text) << c.code;
    }
    Widget help = XmCreateInformationDialog(a.top, const_cast<char *>("help"), nullptr, 0);
    drapeWidgets[kWidgetHelpDialog] = help;
    auto helpText = [&] {
        XmString t = nullptr;
        XtVaGetValues(help, XmNmessageString, &t, nullptr);
        return std::string(t ? xmStringToText(t, 1) : "");
    };
    showHelpCB(a.top, const_cast<char *>("12"), nullptr);
    EXPECT_EQ(helpText(), "warp");
    for (const char *n : {"1212", "1500", "-1"}) {
        showHelpCB(a.top, const_cast<char *>(n), nullptr);
        EXPECT_EQ(helpText(), "warp") << n;
    }
    drapeWidgets[kWidgetHelpDialog] = nullptr;
    XtDestroyWidget(XtParent(help));
    XtDestroyWidget(label);
    setMotifLayerHooks(MotifLayerHooks{});
    setColorSelectionTextHook(nullptr);
    setColorSelectionIconHook(nullptr);
    setDrapeCommonFolder("../common");
}
