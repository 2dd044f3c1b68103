// The tab book and the custom colour-selection box under Xvfb: built from a
// Wc resource file, driven by callbacks, set-values and xdotool clicks, and
// looked at in a screenshot.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include "motifc/colorselbox.h"
#include "motifc/tabbook.h"
#include "motifc/wheel.h"
#include "wc/wc.h"
#include "wc/xmp.h"

#include <Xm/BulletinBP.h>
#include <Xm/DrawingA.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/XmAll.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/RectObjP.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

XtAppContext app;
Widget top;

struct PageCall {
    long previous, next;
    bool hadEvent;
};
std::vector<PageCall> pageCalls;
// The book as it was made (the suite makes it once; tests turn its pages).
std::vector<PageCall> creationCalls;
bool managedAtCreation[4];
bool refusePages = false;
int okCalls = 0, okReason = 0;
Pixel okColor = 0;

void pageCB(Widget, XtPointer, XtPointer call) {
    auto *d = static_cast<TabBookCallbackStruct *>(call);
    pageCalls.push_back({d->previousPage, d->newPage, d->event != nullptr});
    if (refusePages) d->refuse = 1;
}

void okCB(Widget w, XtPointer, XtPointer call) {
    okCalls++;
    okReason = static_cast<XmAnyCallbackStruct *>(call)->reason;
    XtVaGetValues(w, "colorValue", &okColor, nullptr);
}

void pump(std::chrono::milliseconds span = 150ms) {
    auto end = std::chrono::steady_clock::now() + span;
    do {
        XSync(XtDisplay(top), False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
}

const char *kResources = R"(
Wtest.wcChildren:            book colourBox
Wtest.title:                 widgets
*book.wcConstructor:         XmCreateTabBook
*book.wcChildren:            tab1 tab2 tab3 page1 page2 page3
*book.newPageCallback,:      pageCB()
*tab1.wcConstructor:         XmCreatePushButton
*tab1.labelString:           Threads
*tab2.wcConstructor:         XmCreatePushButton
*tab2.labelString:           Colour patterns
*tab3.wcConstructor:         XmCreatePushButton
*tab3.labelString:           Loom
*page1.wcConstructor:        XmCreateBulletinBoard
*page1.wcChildren:           text1
*page1.resizeChild:          3
*page1.width:                380
*page1.height:               220
*text1.wcConstructor:        XmCreateLabel
*text1.labelString:          The first page fills the page area.
*page2.wcConstructor:        XmCreateBulletinBoard
*page2.wcChildren:           text2
*text2.wcConstructor:        XmCreateLabel
*text2.labelString:          Second page, a wide one: warp and weft colours and their repeats
*page3.wcConstructor:        XmCreateBulletinBoard
*page3.wcChildren:           text3
*page3.anchorChild:          6
*text3.wcConstructor:        XmCreateLabel
*text3.labelString:          Third
*colourBox.wcConstructor:    XmCreateCustomColorSelectionDialog
*colourBox.wcManaged:        False
*colourBox.okCallback:       okCB()
*colourBox.defaultPosition:  False
*colourBox_popup.x:          0
*colourBox_popup.y:          0
)";

Widget child(Widget w, const char *name) { return XtNameToWidget(w, name); }

void rootPosition(Widget w, int &x, int &y) {
    Window dummy;
    XTranslateCoordinates(XtDisplay(w), XtWindow(w), RootWindowOfScreen(XtScreen(w)), 0, 0, &x, &y, &dummy);
}

bool click(Widget w, int dx, int dy) {
    int x, y;
    if (!XtIsWidget(w)) {  // a gadget: its place in the parent's window
        RectObj r = reinterpret_cast<RectObj>(w);
        dx += r->rectangle.x;
        dy += r->rectangle.y;
        w = XtParent(w);
    }
    rootPosition(w, x, y);
    int rc = qtest::run({"xdotool", "mousemove", std::to_string(x + dx), std::to_string(y + dy), "click", "1"});
    pump();
    return rc == 0;
}

std::string fieldText(Widget box, const char *name) {
    char *t = XmTextFieldGetString(child(box, name));
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

class Widgets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(qtest::useOwnDisplay());
        static qtest::TempDir dir;
        std::string rf = dir.file("wtest.rf");
        ASSERT_TRUE(qtest::writeFile(rf, std::string(kResources)));
        static std::string a0 = "wtest", a1 = "-rf", a2 = rf;
        static char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
        int argc = 3;
        top = XtOpenApplication(&app, "Wtest", WcOptions, WcNumOptions, &argc, argv, nullptr,
                                applicationShellWidgetClass, nullptr, 0);
        ASSERT_NE(top, nullptr);
        XmpRegisterAll(app);
        WcRegisterConstructor(app, "XmCreateTabBook", createTabBookWidget);
        WcRegisterConstructor(app, "XmCreateCustomColorSelectionDialog", XmCreateCustomColorSelectionDialog);
        WcRegisterCallback(app, "pageCB", pageCB, nullptr);
        WcRegisterCallback(app, "okCB", okCB, nullptr);
        ASSERT_EQ(WcWidgetCreation(top), 0);
        XtVaSetValues(top, XmNx, 600, XmNy, 40, nullptr);
        XtRealizeWidget(top);
        pump(300ms);
        creationCalls = pageCalls;
        for (int n = 1; n <= 3; n++)
            if (Widget book = XtNameToWidget(top, "book"))
                if (Widget page = XtNameToWidget(tabBookClip(book), ("page" + std::to_string(n)).c_str()))
                    managedAtCreation[n] = XtIsManaged(page);
    }
    Widget book() { return child(top, "book"); }
    Widget page(int n) { return XtNameToWidget(tabBookClip(book()), ("page" + std::to_string(n)).c_str()); }
    Widget tab(int n) { return child(book(), ("tab" + std::to_string(n)).c_str()); }
    int active() {
        int n = 0;
        XtVaGetValues(book(), "activePage", &n, nullptr);
        return n;
    }
    void activate(Widget button) {
        XmAnyCallbackStruct cbs{XmCR_ACTIVATE, nullptr};
        XtCallCallbacks(button, XmNactivateCallback, &cbs);
        pump(50ms);
    }
};

TEST_F(Widgets, TabBookBuiltFromTheResourceFile) {
    ASSERT_NE(book(), nullptr);
    EXPECT_TRUE(XtIsSubclass(book(), tabBookWidgetClass));
    // Pages live in the page area; the first is shown.
    for (int n = 1; n <= 3; n++) {
        ASSERT_NE(page(n), nullptr) << n;
        EXPECT_EQ(XtParent(page(n)), tabBookClip(book()));
        EXPECT_EQ(managedAtCreation[n], n == 1) << n;
    }
    ASSERT_GE(creationCalls.size(), 1u);
    EXPECT_EQ(creationCalls[0].previous, 0);
    EXPECT_EQ(creationCalls[0].next, 1);
    // The first page shown again, after the pages other tests turned.
    if (active() != 1) activate(tab(1));
    ASSERT_EQ(active(), 1);
    EXPECT_TRUE(XtIsManaged(page(1)));
    // Tabs in a row: x = 2, then each right edge + 6 + 4.
    EXPECT_EQ(tab(1)->core.x, 2);
    EXPECT_EQ(tab(1)->core.y, 2);
    EXPECT_EQ(tab(2)->core.x, 2 + tab(1)->core.width + 10);
    EXPECT_EQ(tab(3)->core.x, tab(2)->core.x + tab(2)->core.width + 10);
    EXPECT_EQ(tab(1)->core.height, tab(3)->core.height);
    // The page area sits below the tabs, 4 from the edges.
    Widget clip = tabBookClip(book());
    EXPECT_EQ(clip->core.x, 4);
    EXPECT_EQ(clip->core.y, tab(1)->core.height + 2 + 4);
    // Page 1 follows the page area in both directions.
    EXPECT_EQ(page(1)->core.width, clip->core.width - 2 * page(1)->core.border_width);
}

TEST_F(Widgets, TabBookChangesPagesByCallbacksSetValuesAndClicks) {
    pageCalls.clear();
    activate(tab(2));
    EXPECT_EQ(active(), 2);
    EXPECT_TRUE(XtIsManaged(page(2)));
    EXPECT_FALSE(XtIsManaged(page(1)));
    EXPECT_EQ(tabBookCurrentTab(book()), tab(2));
    ASSERT_EQ(pageCalls.size(), 1u);
    EXPECT_EQ(pageCalls[0].previous, 1);
    EXPECT_EQ(pageCalls[0].next, 2);
    // The current tab again: nothing.
    activate(tab(2));
    EXPECT_EQ(pageCalls.size(), 1u);
    // A callback that refuses keeps tab and page.
    refusePages = true;
    activate(tab(3));
    refusePages = false;
    EXPECT_EQ(active(), 2);
    EXPECT_TRUE(XtIsManaged(page(2)));
    EXPECT_FALSE(XtIsManaged(page(3)));
    // activePage by set-values; a number without a tab changes nothing.
    XtVaSetValues(book(), "activePage", 3, nullptr);
    pump(50ms);
    EXPECT_EQ(active(), 3);
    EXPECT_TRUE(XtIsManaged(page(3)));
    EXPECT_FALSE(XtIsManaged(page(2)));
    XtVaSetValues(book(), "activePage", 7, nullptr);
    EXPECT_EQ(active(), 3);
    EXPECT_TRUE(XtIsManaged(page(3)));
    // Page 3 is anchored in the bottom-right corner of the page area.
    Widget clip = tabBookClip(book());
    EXPECT_EQ(page(3)->core.x + page(3)->core.width + 2 * page(3)->core.border_width, clip->core.width);
    EXPECT_EQ(page(3)->core.y + page(3)->core.height + 2 * page(3)->core.border_width, clip->core.height);
    // Real clicks on the tabs.
    pageCalls.clear();
    ASSERT_TRUE(click(tab(1), 5, 5));
    EXPECT_EQ(active(), 1);
    EXPECT_TRUE(XtIsManaged(page(1)));
    ASSERT_TRUE(click(tab(2), 5, 5));
    EXPECT_EQ(active(), 2);
    ASSERT_EQ(pageCalls.size(), 2u);
    EXPECT_TRUE(pageCalls[1].hadEvent);
}

TEST_F(Widgets, TabBookWithoutAutoManageLeavesPagesToTheCallbacks) {
    Arg args[1];
    XtSetArg(args[0], const_cast<String>("autoManage"), False);
    Widget shell = XtCreatePopupShell("second", topLevelShellWidgetClass, top, nullptr, 0);
    Widget b = createTabBookWidget(shell, const_cast<String>("plain"), args, 1);
    Widget t1 = XtCreateManagedWidget("a", xmPushButtonWidgetClass, b, nullptr, 0);
    Widget t2 = XtCreateManagedWidget("b", xmPushButtonWidgetClass, b, nullptr, 0);
    Widget p1 = XtCreateManagedWidget("p", xmFormWidgetClass, b, nullptr, 0);
    Widget p2 = XtCreateManagedWidget("q", xmFormWidgetClass, b, nullptr, 0);
    XtManageChild(b);
    XtPopup(shell, XtGrabNone);
    pump(100ms);
    EXPECT_TRUE(XtIsManaged(p1));
    EXPECT_TRUE(XtIsManaged(p2));
    (void)t1;
    activate(t2);
    int n = 0;
    XtVaGetValues(b, "activePage", &n, nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(tabBookCurrentTab(b), t2);
    EXPECT_TRUE(XtIsManaged(p1));
    EXPECT_TRUE(XtIsManaged(p2));
    XtDestroyWidget(shell);
    pump(50ms);
}

TEST_F(Widgets, TabBookPrefersItsTabsAndPagesPlusOneMarginEachSide) {
    // Three tabs of 40, 50 and 60 x 20 over pages of 200 x 100.
    Widget shell = XtCreatePopupShell("third", topLevelShellWidgetClass, top, nullptr, 0);
    Widget b = createTabBookWidget(shell, const_cast<String>("sized"), nullptr, 0);
    std::vector<Widget> tabs;
    for (int width : {40, 50, 60})
        tabs.push_back(XtVaCreateManagedWidget("t", xmPushButtonWidgetClass, b, XmNrecomputeSize, False, XmNwidth,
                                               width, XmNheight, 20, nullptr));
    for (const char *name : {"p", "q"})
        XtVaCreateManagedWidget(name, xmBulletinBoardWidgetClass, b, XmNresizePolicy, XmRESIZE_NONE, XmNwidth, 200,
                                XmNheight, 100, nullptr);
    XtManageChild(b);
    XtPopup(shell, XtGrabNone);
    pump(100ms);
    EXPECT_EQ(tabs[0]->core.x, 2);
    EXPECT_EQ(tabs[1]->core.x, 52);
    EXPECT_EQ(tabs[2]->core.x, 112);
    XtWidgetGeometry g{};
    XtQueryGeometry(b, nullptr, &g);
    EXPECT_EQ(g.width, 208);
    EXPECT_EQ(g.height, 130);
    EXPECT_EQ(b->core.width, 208);
    EXPECT_EQ(b->core.height, 130);
    // The page area is just the pages' size.
    EXPECT_EQ(tabBookClip(b)->core.width, 200);
    EXPECT_EQ(tabBookClip(b)->core.height, 100);
    // A tab keeps the width it has when the book lays out again: only its height follows the row.
    XtVaSetValues(tabs[0], XmNrecomputeSize, True, nullptr);
    XtWidgetGeometry own{};
    XtQueryGeometry(tabs[0], nullptr, &own);
    ASSERT_LT(own.width, 90);
    XtResizeWidget(tabs[0], 90, 15, tabs[0]->core.border_width);
    XtVaCreateManagedWidget("u", xmPushButtonWidgetClass, b, XmNrecomputeSize, False, XmNwidth, 30, XmNheight, 20,
                            nullptr);
    pump(50ms);
    EXPECT_EQ(tabs[0]->core.width, 90);
    EXPECT_EQ(tabs[0]->core.height, 20);
    EXPECT_EQ(tabs[1]->core.x, 2 + own.width + 10);
    XtDestroyWidget(shell);
    pump(50ms);
}

TEST_F(Widgets, TabBookRefusesOtherChildren) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(XtCreateWidget("label", xmLabelWidgetClass, book(), nullptr, 0), testing::ExitedWithCode(1),
                "TabBook: Only Buttons and manager widgets may be children of TabBook");
    EXPECT_EXIT(XtCreateWidget("toggle", xmToggleButtonWidgetClass, book(), nullptr, 0), testing::ExitedWithCode(1),
                "Only Buttons and manager widgets");
}

TEST_F(Widgets, ColourBoxPicksColours) {
    Widget box = child(top, "*colourBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(XtIsSubclass(box, xmCustomColorSelectionBoxWidgetClass));
    XtManageChild(box);
    pump(400ms);
    // All integers 0 and no colour: white.
    EXPECT_EQ(fieldText(box, "*BrightnessF"), "255");
    EXPECT_EQ(fieldText(box, "*RedF"), "255");
    EXPECT_EQ(fieldText(box, "*GreenF"), "255");
    EXPECT_EQ(fieldText(box, "*BlueF"), "255");
    // Typed values are clamped and converted.
    XmTextFieldSetString(child(box, "*RedF"), const_cast<char *>("300"));
    EXPECT_EQ(fieldText(box, "*RedF"), "255");
    XmTextFieldSetString(child(box, "*GreenF"), const_cast<char *>("0"));
    XmTextFieldSetString(child(box, "*BlueF"), const_cast<char *>("0"));
    EXPECT_EQ(fieldText(box, "*HueF"), "0");
    EXPECT_EQ(fieldText(box, "*SatF"), "255");
    // The matrix: a press at x 250, y 0 gives hue 240 and full saturation.
    Widget matrix = child(box, "*ColorMatrix");
    XEvent ev{};
    ev.type = ButtonPress;
    ev.xbutton.x = 250;
    ev.xbutton.y = 0;
    ev.xbutton.button = 1;
    XmDrawingAreaCallbackStruct dcb{XmCR_INPUT, &ev, XtWindow(matrix)};
    XtCallCallbacks(matrix, XmNinputCallback, &dcb);
    ev.type = ButtonRelease;
    XtCallCallbacks(matrix, XmNinputCallback, &dcb);
    EXPECT_EQ(fieldText(box, "*HueF"), "240");
    EXPECT_EQ(fieldText(box, "*SatF"), "255");
    int hue = -1;
    XtVaGetValues(box, "hueValue", &hue, nullptr);
    EXPECT_EQ(hue, 240);
    // A click on the matrix by xdotool: hue x, saturation 255 - y.
    ASSERT_TRUE(click(matrix, 80, 55));
    EXPECT_EQ(fieldText(box, "*HueF"), "80");
    EXPECT_EQ(fieldText(box, "*SatF"), "200");
    // The volume bar sets the brightness.
    ASSERT_TRUE(click(child(box, "*Volume"), 8, 155));
    EXPECT_EQ(fieldText(box, "*BrightnessF"), "100");
    // A swatch: number 1 is (AA, 00, 00).
    ASSERT_TRUE(click(child(box, "*textFieldColored1"), 10, 10));
    EXPECT_EQ(fieldText(box, "*RedF"), "170");
    EXPECT_EQ(fieldText(box, "*GreenF"), "0");
    EXPECT_EQ(fieldText(box, "*BlueF"), "0");
    // Set values of the integers reach the fields.
    XtVaSetValues(box, "greenValue", 100, nullptr);
    EXPECT_EQ(fieldText(box, "*GreenF"), "100");
    EXPECT_EQ(fieldText(box, "*RedF"), "170");
    // Pick the colour of the matrix and press OK: the colour is in colorValue first.
    ASSERT_TRUE(click(matrix, 120, 5));  // cyan-ish, nearly full saturation
    std::this_thread::sleep_for(100ms);
    pump();
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/widgets_tabbook_colourbox.png"});
    struct stat st;
    EXPECT_EQ(stat((qtest::buildDir() + "/tests/widgets_tabbook_colourbox.png").c_str(), &st), 0);
    Pixel shown = 0;
    XtVaGetValues(child(box, "*Color"), XmNbackground, &shown, nullptr);
    ASSERT_TRUE(click(child(box, "OK"), 20, 20));
    EXPECT_EQ(okCalls, 1);
    EXPECT_EQ(okReason, XmCR_OK);
    EXPECT_EQ(okColor, shown);
    XColor c{};
    c.pixel = shown;
    XQueryColor(XtDisplay(box), box->core.colormap, &c);
    EXPECT_EQ(c.red >> 8, atoi(fieldText(box, "*RedF").c_str()));
    EXPECT_EQ(c.blue >> 8, atoi(fieldText(box, "*BlueF").c_str()));
}

// Cancel pressed on a colour box whose cancel callbacks count into
// `cancels` (none so far): they run once and the box leaves its dialog
// shell, which is then destroyed.
void cancelClosesTheBox(Widget box, const int &cancels) {
    XmAnyCallbackStruct cbs{XmCR_ACTIVATE, nullptr};
    XtCallCallbacks(child(box, "Cancel"), XmNactivateCallback, &cbs);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(XtIsManaged(box));
    XtDestroyWidget(XtParent(box));
    pump(50ms);
}

TEST_F(Widgets, ColourBoxClampsAColourValueOutOfRangeAndCancels) {
    int cancels = 0;
    Arg args[1];
    XtSetArg(args[0], const_cast<String>("colorValue"), 0x1FFFFFF);
    Widget box = XmCreateCustomColorSelectionDialog(top, const_cast<String>("second"), args, 1);
    XtAddCallback(box, XmNcancelCallback, [](Widget, XtPointer c, XtPointer d) {
        ++*static_cast<int *>(c);
        EXPECT_EQ(static_cast<XmAnyCallbackStruct *>(d)->reason, XmCR_CANCEL);
    }, &cancels);
    XtVaSetValues(box, XmNautoUnmanage, True, nullptr);
    testing::internal::CaptureStderr();
    XtManageChild(box);
    pump(400ms);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Can not obtain color values, because XmNcolorValue resource is not correctly specified."),
              std::string::npos);
    EXPECT_EQ(fieldText(box, "*RedF"), "255");
    EXPECT_EQ(fieldText(box, "*GreenF"), "255");
    EXPECT_EQ(fieldText(box, "*BlueF"), "255");
    Pixel value = 0;
    XtVaGetValues(box, "colorValue", &value, nullptr);
    EXPECT_EQ(value, 0xFFFFFFu);
    // Cancel: the cancel callbacks, then the box leaves its dialog shell.
    cancelClosesTheBox(box, cancels);
}

// Escape typed while the dropper waits for its pick gives the pointer back
// and nothing more: the box stays open, its Cancel does not run, and the next
// click is an ordinary one. Only Cancel itself cancels.
TEST_F(Widgets, ColourBoxEscapeEndsTheDropperWithoutCancelling) {
    int cancels = 0;
    Widget box = XmCreateCustomColorSelectionDialog(top, const_cast<String>("escape"), nullptr, 0);
    XtAddCallback(box, XmNcancelCallback, [](Widget, XtPointer c, XtPointer) { ++*static_cast<int *>(c); }, &cancels);
    XtVaSetValues(box, XmNautoUnmanage, True, nullptr);
    XtManageChild(box);
    pump(400ms);
    Widget cancelButton = nullptr;
    XtVaGetValues(box, XmNcancelButton, &cancelButton, nullptr);
    EXPECT_EQ(cancelButton, nullptr);
    // A dark colour: the dropper would read the matrix at full brightness.
    XmTextFieldSetString(child(box, "*BrightnessF"), const_cast<char *>("100"));
    Widget dropper = child(box, "*Dropper");
    ASSERT_TRUE(click(dropper, 5, 5));  // the dropper waits for a pick
    XmProcessTraversal(dropper, XmTRAVERSE_CURRENT);
    pump(50ms);
    ASSERT_EQ(qtest::run({"xdotool", "key", "Escape"}), 0);
    pump();
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(XtIsManaged(box));
    // The grab is gone: a click on the matrix picks from the matrix.
    ASSERT_TRUE(click(child(box, "*ColorMatrix"), 60, 55));
    EXPECT_EQ(fieldText(box, "*HueF"), "60");
    EXPECT_EQ(fieldText(box, "*SatF"), "200");
    EXPECT_EQ(fieldText(box, "*BrightnessF"), "100");
    // Escape over the box without the dropper leaves it open too.
    XmProcessTraversal(child(box, "*HueF"), XmTRAVERSE_CURRENT);
    ASSERT_EQ(qtest::run({"xdotool", "key", "Escape"}), 0);
    pump();
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(XtIsManaged(box));
    cancelClosesTheBox(box, cancels);
}

Position ax(Widget w) { return reinterpret_cast<RectObj>(w)->rectangle.x; }
Position ay(Widget w) { return reinterpret_cast<RectObj>(w)->rectangle.y; }
Dimension aw(Widget w) { return reinterpret_cast<RectObj>(w)->rectangle.width; }
Dimension ah(Widget w) { return reinterpret_cast<RectObj>(w)->rectangle.height; }

// The box lays out its children by rows (a menu bar when it has one, the
// palette and matrix boxes, the separator, OK and Cancel), asks for the same
// size however its rows come out, and follows a resize of its shell.
TEST_F(Widgets, ColourBoxLaysOutItsRows) {
    // The class marks itself for the fast subclass test, as Motif's dialog
    // boxes do, and brings its own row builder.
    auto *cls = reinterpret_cast<XmBulletinBoardWidgetClass>(xmCustomColorSelectionBoxWidgetClass);
    Widget box = XmCreateCustomColorSelectionDialog(top, const_cast<String>("rows"), nullptr, 0);
    EXPECT_TRUE(XmIsCustomColorSelectionBox(box));
    EXPECT_TRUE(XmIsBulletinBoard(box));
    EXPECT_FALSE(XmIsCustomColorSelectionBox(XtParent(box)));
    EXPECT_FALSE(XmIsCustomColorSelectionBox(child(box, "PaletteBox")));
    EXPECT_NE(cls->bulletin_board_class.geo_matrix_create, nullptr);
    XtManageChild(box);
    pump(400ms);
    // The rows keep the margin and the shadow from the edges.
    Dimension mw = 0, mh = 0, shadow = 0;
    XtVaGetValues(box, XmNmarginWidth, &mw, XmNmarginHeight, &mh, XmNshadowThickness, &shadow, nullptr);
    ASSERT_EQ(mw, 10);
    ASSERT_EQ(mh, 10);
    const int margin = mw + shadow;
    Widget palette = child(box, "PaletteBox"), matrix = child(box, "MatrixBox"), sep = child(box, "Separator"),
           ok = child(box, "OK"), cancel = child(box, "Cancel");
    // Preferred size: both boxes with their margins, 450 high or as much
    // more as the fields of the font need, asked again after the layout
    // widened the palette part.
    XtWidgetGeometry pref{};
    XtQueryGeometry(box, nullptr, &pref);
    EXPECT_EQ(pref.width, 250 + 280 + 4 * 10);  // PaletteBox and MatrixBox keep margins of 10
    EXPECT_GE(pref.height, 450);
    EXPECT_LE(pref.height, 490);
    const int prefH = pref.height;
    EXPECT_EQ(box->core.width, 570);
    EXPECT_EQ(box->core.height, prefH);

    struct Expect {
        int width, height, paletteW, matrixX, step;
    };
    auto checkRows = [&](const Expect &e) {
        SCOPED_TRACE(e.width);
        EXPECT_EQ(box->core.width, e.width);
        EXPECT_EQ(box->core.height, e.height);
        // The palette part takes the width less three margins, the MatrixBox
        // and 5; the row takes the height the other rows leave.
        const int rowH = ah(palette);
        EXPECT_EQ(ax(palette), margin);
        EXPECT_EQ(ay(palette), margin);
        EXPECT_EQ(aw(palette), e.paletteW);
        EXPECT_EQ(ax(matrix), e.matrixX);
        EXPECT_EQ(ax(matrix) + aw(matrix), e.width - margin);
        EXPECT_EQ(ay(matrix), margin);
        EXPECT_EQ(aw(matrix), 280);
        EXPECT_EQ(ah(matrix), rowH);
        // No field or frame of the boxes is cut off at their lower edge.
        for (Widget part : {palette, matrix}) {
            CompositeWidget c = reinterpret_cast<CompositeWidget>(part);
            for (Cardinal i = 0; i < c->composite.num_children; i++)
                EXPECT_LE(ay(c->composite.children[i]) + ah(c->composite.children[i]), rowH)
                    << XtName(c->composite.children[i]);
        }
        // The separator across the whole box between the boxes and the
        // buttons, a margin from each.
        EXPECT_EQ(ax(sep), 0);
        EXPECT_EQ(aw(sep), e.width);
        EXPECT_EQ(ay(sep), margin + rowH + mh);
        // OK and Cancel of one size on one row below it, at its ends.
        EXPECT_EQ(ay(ok), ay(sep) + ah(sep) + mh);
        EXPECT_EQ(ay(cancel), ay(ok));
        EXPECT_EQ(ay(ok) + ah(ok), e.height - margin);
        EXPECT_GE(aw(ok), 70);
        EXPECT_GE(ah(ok), 40);
        EXPECT_EQ(aw(cancel), aw(ok));
        EXPECT_EQ(ah(cancel), ah(ok));
        EXPECT_EQ(ax(ok), margin);
        EXPECT_EQ(ax(cancel) + aw(cancel), e.width - margin);
        // The swatches spread over the palette part: 8 columns, 6 rows.
        EXPECT_EQ(ay(child(palette, "LabelPalette")), 10);
        for (int i : {0, 1, 7, 9, 40, 47}) {
            Widget s = child(palette, ("textFieldColored" + std::to_string(i)).c_str());
            EXPECT_EQ(ax(s), 10 + (i % 8) * e.step) << i;
            EXPECT_EQ(ay(s), (i / 8 + 1) * ((rowH - 23) / 10)) << i;
            EXPECT_EQ(aw(s), 24);
            EXPECT_EQ(ah(s), 23);
        }
        return rowH;
    };
    const int paletteW = 570 - 3 * margin - 280 - 5;
    const int rowH = checkRows({570, prefH, paletteW, margin + paletteW + margin + 5, (paletteW - 24) / 8});
    EXPECT_GE(rowH, 350);
    XtQueryGeometry(box, nullptr, &pref);
    EXPECT_EQ(pref.width, 570);
    EXPECT_EQ(pref.height, prefH);
    const std::string shot = qtest::buildDir() + "/tests/widgets_colourbox_rows";
    qtest::run({"sh", "-c", "xwd -silent -id " + std::to_string(XtWindow(XtParent(box))) + " > " + shot + ".xwd"});
    qtest::run({"convert", shot + ".xwd", shot + ".png"});

    // A larger shell: the palette part takes the added width, the row of
    // the boxes the added height.
    XtResizeWidget(XtParent(box), 700, Dimension(prefH + 30), 0);
    pump(200ms);
    const int widerW = 700 - 3 * margin - 280 - 5;
    EXPECT_EQ(checkRows({700, prefH + 30, widerW, margin + widerW + margin + 5, (widerW - 24) / 8}), rowH + 30);
    XtDestroyWidget(XtParent(box));
    pump(50ms);

    // A menu bar gets the top row across the whole box; the rest follow it.
    Widget box2 = XmCreateCustomColorSelectionDialog(top, const_cast<String>("withMenu"), nullptr, 0);
    Widget bar = XmCreateMenuBar(box2, const_cast<String>("bar"), nullptr, 0);
    XtManageChild(XmCreateCascadeButton(bar, const_cast<String>("File"), nullptr, 0));
    XtManageChild(bar);
    XtManageChild(box2);
    pump(300ms);
    EXPECT_EQ(ax(bar), 0);
    EXPECT_EQ(ay(bar), 0);
    EXPECT_EQ(aw(bar), box2->core.width);
    EXPECT_GE(ay(child(box2, "PaletteBox")), ay(bar) + ah(bar));
    EXPECT_EQ(ay(child(box2, "MatrixBox")), ay(child(box2, "PaletteBox")));
    EXPECT_GT(ay(child(box2, "OK")), ay(child(box2, "Separator")));
    XtDestroyWidget(XtParent(box2));
    pump(50ms);
}

}  // namespace

namespace {
bool wheelPaused = false;
std::vector<bool> zooms;

int barValue(Widget bar) {
    int v = 0;
    XtVaGetValues(bar, XmNvalue, &v, nullptr);
    return v;
}

void wheel(Widget w, unsigned button, unsigned state) {
    XEvent ev{};
    ev.xbutton.type = ButtonRelease;
    ev.xbutton.display = XtDisplay(w);
    ev.xbutton.window = XtWindow(w);
    ev.xbutton.button = button;
    ev.xbutton.state = state;
    XtDispatchEvent(&ev);
}
// A shell with a drawing area and a vertical and a horizontal bar (0..1000,
// page 100, at 500), realized; the horizontal bar mapped or not.
struct WheelBars {
    Widget shell, area, v, h;
};
WheelBars makeWheelBars(Widget top, const char *name, bool horizontalMapped) {
    WheelBars b;
    b.shell = XtVaAppCreateShell(name, "Wtest", topLevelShellWidgetClass, XtDisplay(top), XmNwidth, 200, XmNheight,
                                 200, nullptr);
    Widget form = XmCreateForm(b.shell, const_cast<char *>("form"), nullptr, 0);
    b.area = XmCreateDrawingArea(form, const_cast<char *>("area"), nullptr, 0);
    b.v = XtVaCreateWidget("v", xmScrollBarWidgetClass, form, XmNorientation, XmVERTICAL, XmNmaximum, 1000,
                           XmNsliderSize, 100, XmNpageIncrement, 100, XmNvalue, 500, nullptr);
    b.h = XtVaCreateWidget("h", xmScrollBarWidgetClass, form, XmNorientation, XmHORIZONTAL, XmNmaximum, 1000,
                           XmNsliderSize, 100, XmNpageIncrement, 100, XmNvalue, 500, XmNmappedWhenManaged,
                           horizontalMapped ? True : False, nullptr);
    for (Widget w : {b.area, b.v, b.h}) XtManageChild(w);
    XtManageChild(form);
    XtRealizeWidget(b.shell);
    return b;
}
}  // namespace

// The wheel scrolls the bars by half a page (Ctrl: a page), sideways with
// Shift or buttons 6 and 7, reversed on request; Ctrl over a drawing area and
// the program's pause go to the hooks.
TEST_F(Widgets, WheelScrollsTheBarsAndAsksTheProgramsHooks) {
    const WheelBars bars = makeWheelBars(top, "wheel", true);
    Widget shell = bars.shell, area = bars.area, v = bars.v, h = bars.h;
    WheelScrollHooks hooks;
    hooks.suppressed = [] { return wheelPaused; };
    hooks.zoom = [](Widget, bool up) { zooms.push_back(up); };
    setWheelScrollHooks(hooks);
    addWheelScrolling(area, v, h, 0, 1);
    struct Case {
        unsigned button, state;
        int v, h;
    } cases[] = {
        {5, 0, 550, 500}, {4, 0, 500, 500}, {5, ControlMask, 500, 500},  // Ctrl over the area: zoom
        {4, ShiftMask, 500, 550}, {6, 0, 500, 500},                      // sideways; h reversed
        {7, 0, 500, 550}, {5, Mod1Mask, 500, 550},                       // Alt: left to the program
    };
    for (const Case &c : cases) {
        wheel(area, c.button, c.state);
        EXPECT_EQ(barValue(v), c.v) << c.button << " " << c.state;
        EXPECT_EQ(barValue(h), c.h) << c.button << " " << c.state;
    }
    EXPECT_EQ(zooms, std::vector<bool>{false});
    wheel(v, 5, ControlMask);  // Ctrl on a bar: a whole page
    EXPECT_EQ(barValue(v), 600);
    wheelPaused = true;
    wheel(area, 4, 0);
    EXPECT_EQ(barValue(v), 600);
    setWheelScrollHooks(WheelScrollHooks{});
    wheel(area, 4, ControlMask);  // no zoom hook: nothing
    EXPECT_EQ(barValue(v), 600);
    XtDestroyWidget(shell);
}

// mantel's wheel: Ctrl does nothing (no zoom, not on a bar either), Alt
// scrolls as the wheel alone does, every step is half a page, the program's
// pause does not apply, and a bar that is not on the screen gives way to the
// other.
TEST_F(Widgets, DrapeWheelLeavesCtrlAloneAndScrollsWithAlt) {
    // The horizontal bar realized but never mapped: not on the screen.
    const WheelBars bars = makeWheelBars(top, "drapeWheel", false);
    Widget shell = bars.shell, area = bars.area, v = bars.v, h = bars.h;
    pump(std::chrono::milliseconds(100));
    WheelScrollHooks hooks;
    hooks.suppressed = [] { return wheelPaused; };
    hooks.zoom = [](Widget, bool up) { zooms.push_back(up); };
    setWheelScrollHooks(hooks);
    zooms.clear();
    wheelPaused = true;  // quillo's pause after mouse edits
    addDrapeWheelScrolling(area, v, h, 1, 0);
    struct Case {
        Widget on;
        unsigned button, state;
        int v, h;
    } cases[] = {
        {area, 5, 0, 450, 500},                 // reversed: 5 goes back
        {area, 5, ControlMask, 450, 500},       // Ctrl: nothing
        {v, 4, ControlMask, 450, 500},          // not on the bar either
        {area, 4, Mod1Mask, 500, 500},          // Alt: as without
        {area, 4, Mod1Mask | ShiftMask, 550, 500},  // sideways, but h is not on the screen
        {area, 7, 0, 600, 500},                 // 7 forward, on v in h's place
    };
    for (const Case &c : cases) {
        wheel(c.on, c.button, c.state);
        EXPECT_EQ(barValue(v), c.v) << c.button << " " << c.state;
        EXPECT_EQ(barValue(h), c.h) << c.button << " " << c.state;
    }
    EXPECT_TRUE(zooms.empty());
    wheelPaused = false;
    setWheelScrollHooks(WheelScrollHooks{});
    XtDestroyWidget(shell);
}

#include "motifc/layer.h"
#include "motifc/xhelpers.h"

namespace {
int gToggleCalls = 0;
void countToggle(Widget, XtPointer, XtPointer) { ++gToggleCalls; }
std::string gExitedWith;
const char *layerMessage(int n) { return n == 7 ? "seven" : n == 8 ? "eight %s" : nullptr; }
}  // namespace

// The layer's radio-box form, the pressed look, the visual check and texts
// and dialogs through a program's hooks.
TEST_F(Widgets, SharedLayerHelpersAndHooks) {
    Widget box = XmCreateRowColumn(top, const_cast<char *>("boxOfToggles"), nullptr, 0);
    Widget t0 = XmCreateToggleButton(box, const_cast<char *>("t0"), nullptr, 0);
    Widget t1 = XmCreateToggleButton(box, const_cast<char *>("t1"), nullptr, 0);
    XtManageChild(t0);
    XtManageChild(t1);
    XtAddCallback(t1, XmNvalueChangedCallback, countToggle, nullptr);
    setRadioBoxChoice(box, 1, 1, 0);
    EXPECT_TRUE(XmToggleButtonGetState(t1));
    EXPECT_EQ(gToggleCalls, 0);
    setRadioBoxChoice(box, 1, 0, 1);
    EXPECT_FALSE(XmToggleButtonGetState(t1));
    EXPECT_EQ(gToggleCalls, 1);
    setRadioBoxChoice(box, 2, 1, 1);  // beyond the children: nothing
    setRadioBoxChoice(box, -1, 1, 1);
    EXPECT_EQ(gToggleCalls, 1);

    Widget button = XmCreatePushButton(top, const_cast<char *>("pressme"), nullptr, 0);
    Pixel top0 = 0, bottom0 = 0, top1 = 0, bottom1 = 0;
    XtVaGetValues(button, XmNtopShadowColor, &top0, XmNbottomShadowColor, &bottom0, nullptr);
    swapWidgetResources(button);
    XtVaGetValues(button, XmNtopShadowColor, &top1, XmNbottomShadowColor, &bottom1, nullptr);
    EXPECT_EQ(top1, bottom0);
    EXPECT_EQ(bottom1, top0);
    swapWidgetResources(button);
    XtVaGetValues(button, XmNtopShadowColor, &top1, nullptr);
    EXPECT_EQ(top1, top0);

    Visual v{};
    v.c_class = TrueColor;
    EXPECT_TRUE(isUsableVisual(&v, 24));
    EXPECT_TRUE(isUsableVisual(&v, 16));
    EXPECT_FALSE(isUsableVisual(&v, 15));
    v.c_class = PseudoColor;
    EXPECT_FALSE(isUsableVisual(&v, 8));
    EXPECT_FALSE(isUsableVisual(nullptr, 24));

    // Texts by number through the message hook; a number without text leaves
    // the label alone; "%s" in a text is no directive.
    static Widget errorDialog = XmCreateErrorDialog(top, const_cast<char *>("err"), nullptr, 0);
    MotifLayerHooks h;
    h.message = layerMessage;
    h.dialog = [](MotifDialogKind k) { return k == kMotifErrorDialog ? errorDialog : nullptr; };
    h.dialogIconsEnabled = [] { return false; };
    setMotifLayerHooks(h);
    Widget label = XmCreateLabel(top, const_cast<char *>("lbl"), nullptr, 0);
    applyTextCode(label, 7, 1);
    XmString s = nullptr;
    XtVaGetValues(label, XmNlabelString, &s, nullptr);
    EXPECT_STREQ(xmStringToText(s, 1), "seven...");
    char buffer[8];
    copyMessageText(buffer, sizeof buffer, 8);
    EXPECT_STREQ(buffer, "eight %");  // cut to the buffer, terminated
    EXPECT_EQ(copyMessageText(99), "");
    showMessageBox(errorDialog, "broken");
    EXPECT_TRUE(XtIsManaged(errorDialog));
    EXPECT_FALSE(XtIsManaged(XtNameToWidget(errorDialog, "*Help")));
    EXPECT_FALSE(XtIsManaged(XtNameToWidget(errorDialog, "*Cancel")));
    XtUnmanageChild(errorDialog);
    setTextLengthCB(XmCreateTextField(top, const_cast<char *>("tf"), nullptr, 0), const_cast<char *>("3"), nullptr);
    setMotifLayerHooks(MotifLayerHooks{});
}
