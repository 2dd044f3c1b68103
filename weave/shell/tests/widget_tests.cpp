// The shell's widget helpers on real Motif widgets under Xvfb: numeric
// fields, the key filter, widget texts by text code, message dialogs.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"
#include "test_shell.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "image_browser/browse_cells_x.h"
#include <X11/Xft/Xft.h>
#include <Xm/XmAll.h>

namespace {

std::string labelOf(Widget w, const char *res = XmNlabelString) {
    XmString s = nullptr;
    XtVaGetValues(w, res, &s, nullptr);
    if (!s) return "<none>";
    return xmStringToText(s, 1);
}

extern "C" XmString XmGetToolTipString(Widget w);
std::string tooltipOf(Widget w) {
    XmString s = XmGetToolTipString(w);
    return s ? xmStringToText(s, 0) : "<none>";
}

// Motif hands out a copy that the caller must release, so the text goes into the std::string
// before XtFree; XtFree accepts null.
std::string textOf(Widget w) {
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// The fixture for the widget tests. Its widgets are static and built once for the suite, and the
// helpers also work on the program's globals (widgetSlots, the setup, the message table). A test
// therefore starts with whatever the tests before it left there, and has to set the values it
// depends on.
class Widgets : public testing::Test {
protected:
    static void SetUpTestSuite() {
        top = openTestShell(&app, "widgettest", "WidgetTest");
        ASSERT_NE(top, nullptr);
        form = XmCreateForm(top, const_cast<char *>("form"), nullptr, 0);
        XtManageChild(form);
        field = XmCreateTextField(form, const_cast<char *>("field"), nullptr, 0);
        button = XmCreatePushButton(form, const_cast<char *>("button"), nullptr, 0);
        label = XmCreateLabel(form, const_cast<char *>("label"), nullptr, 0);
        XtManageChild(field);
        XtManageChild(button);
        XtManageChild(label);
        // Creating these dialogs shows nothing: each message box stays unmanaged until a test
        // brings it up. They go into the slots because the tests look them up there by number.
        widgetSlots[kSlotInformationDialog] = XmCreateInformationDialog(top, const_cast<char *>("info"), nullptr, 0);
        widgetSlots[kSlotHelpDialog] = XmCreateInformationDialog(top, const_cast<char *>("help"), nullptr, 0);
        XtRealizeWidget(top);
        // Each text follows a line with its number, and a bare # ends the file. Gaps are part of
        // the data: TextsByTextCode counts on 1250 having no entry.
        qtest::writeFile(dir().file("weave.t.txt"),
                         std::string("#4\nHelp\n#12\nweave\n#54\nOK\n#300\nplain\n#\n"));
        // The reader's output is captured and dropped to keep it out of the test log. Googletest
        // allows one stdout capture at a time, so a helper that captures, such as typed(), must
        // not be called while another capture is open.
        testing::internal::CaptureStdout();
        readMessageFile(dir().path().c_str(), "t.txt");
        testing::internal::GetCapturedStdout();
        setSetupDefaults("/tmp/", 1);
    }
    // Made on first use and kept until the program ends, so a later test can put a second message
    // file beside the first.
    static qtest::TempDir &dir() {
        static qtest::TempDir d;
        return d;
    }
    // Runs the key filter on an insertion; returns whether it was allowed and the inserted text.
    static std::pair<bool, std::string> typed(int mode, const std::string &text) {
        // The callback gets a writable copy, since it may change the characters in place, as when
        // "a" comes back as "A".
        std::string buf = text;
        XmTextBlockRec block{};
        block.ptr = buf.data();
        block.length = static_cast<int>(buf.size());
        XmTextVerifyCallbackStruct cbs{};
        cbs.reason = XmCR_MODIFYING_TEXT_VALUE;
        cbs.doit = True;
        cbs.text = &block;
        std::string m = std::to_string(mode);
        testing::internal::CaptureStdout();
        // The filter is called directly, with no key event, and takes its mode as decimal text in
        // the client data, as it would from a widget's callback list.
        checkKbdInputCB(field, m.data(), &cbs);
        testing::internal::GetCapturedStdout();
        // Pointer and length are read back from the block, not from buf, because a modify callback
        // may replace either one. A refusal shows as doit turned to False.
        return {cbs.doit == True, std::string(block.ptr, static_cast<size_t>(block.length))};
    }
    static void pump(std::chrono::milliseconds d) {
        auto end = std::chrono::steady_clock::now() + d;
        // XtAppProcessEvent blocks when nothing is waiting, so it runs only after XtAppPending
        // reports something. XtIMAll includes timers, which is how a timed close fires in here.
        // The short sleep keeps the loop from spinning, so the wait can run slightly past d.
        while (std::chrono::steady_clock::now() < end) {
            while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    static XtAppContext app;
    static Widget top, form, field, button, label;
};
XtAppContext Widgets::app;
Widget Widgets::top, Widgets::form, Widgets::field, Widgets::button, Widgets::label;

}  // namespace

TEST_F(Widgets, NumericFieldsClampAndWriteBack) {
    XmTextFieldSetString(field, const_cast<char *>("70000"));
    EXPECT_EQ(getIntField(field, -65533, 65533), 65533);
    EXPECT_EQ(textOf(field), "65533");
    // The setter holds its value to the limits too: 5 with limits 10 to 20 is returned and shown
    // as 10.
    EXPECT_EQ(setIntField(field, 5, 10, 20), 10);
    EXPECT_EQ(textOf(field), "10");
    // No text reads as 0, held to the limits and written back like a typed value.
    XmTextFieldSetString(field, const_cast<char *>(""));
    EXPECT_EQ(getIntField(field, 1, 9), 1);
    EXPECT_EQ(textOf(field), "1");
    XmTextFieldSetString(field, const_cast<char *>(""));
    // Here 0 lies inside -5 to 9 and is returned unchanged, yet the field stays empty instead of
    // showing "0". Above, the lower limit 1 turned the same empty text into a visible "1".
    EXPECT_EQ(getIntField(field, -5, 9), 0);
    EXPECT_EQ(textOf(field), "");
    // The limits go in by pointer, and 7.25 is cut to 2.5 both in v and in the field.
    float v = 0, lo = 0, hi = 2.5f;
    XmTextFieldSetString(field, const_cast<char *>("7.25"));
    getFloatField(field, &v, &lo, &hi);
    EXPECT_FLOAT_EQ(v, 2.5f);
    EXPECT_EQ(textOf(field), "2.5");
}

TEST_F(Widgets, KeyFilterModes) {
    // A null out means the insertion is refused and its text is not compared. The same character
    // can fare differently by mode: a comma becomes a space in mode 0 but a decimal point in mode
    // 3, and letters come out in capitals in mode 0 but small in mode 11.
    struct Case {
        int mode;
        const char *in;
        bool allowed;
        const char *out;
    } cases[] = {
        {0, "a", true, "A"},          {0, "z", false, nullptr},      {0, ",", true, " "},
        {0, "12\n34", true, "12 34"}, {11, "B", true, "b"},          {12, "J", false, nullptr},
        {1, "12", true, "12"},        {1, "1a", false, nullptr},     {2, "-3", true, "-3"},
        {3, "1,5", true, "1.5"},      {4, "-1,5", true, "-1.5"},     {5, "(1) - 2", true, "(1) - 2"},
        {6, "Z", false, nullptr},     {8, "0", false, nullptr},      {9, "a/b", false, nullptr},
        {10, "ab", true, "AB"},       {14, "AF", true, "af"},        {14, "g", false, nullptr},
        {17, "a\\b", false, nullptr}, {18, "1,2\n3", true, "1,2 3"}, {21, "1-2", false, nullptr},
        {22, "anything", true, "anything"},
    };
    for (const auto &c : cases) {
        auto [allowed, out] = typed(c.mode, c.in);
        EXPECT_EQ(allowed, c.allowed) << c.mode << " " << c.in;
        if (c.out) {
            EXPECT_EQ(out, c.out) << c.mode << " " << c.in;
        }
    }
    // Cleared first, so the 1 found afterwards must come from this accepted mode-19 insertion.
    fabricModified = 0;
    EXPECT_TRUE(typed(19, "/anything\\").first);
    EXPECT_EQ(fabricModified, 1);
    fabricModified = 0;
    // Enter in a mode-12 field acts instead of being inserted; in mode 1 it is refused.
    EXPECT_FALSE(typed(12, "\n").first);
    EXPECT_FALSE(typed(1, "\n").first);
}

// A refused insertion is reported on standard output with its mode, its
// length and each character; a refused line end is not.
TEST_F(Widgets, KeyFilterReportsRefusedCharactersButNotALineEnd) {
    // The same call as typed(), but the printed output is kept and the refusal is checked here.
    auto report = [](int mode, const char *in) {
        std::string buf = in;
        XmTextBlockRec block{};
        block.ptr = buf.data();
        block.length = static_cast<int>(buf.size());
        XmTextVerifyCallbackStruct cbs{};
        cbs.reason = XmCR_MODIFYING_TEXT_VALUE;
        cbs.doit = True;
        cbs.text = &block;
        std::string m = std::to_string(mode);
        testing::internal::CaptureStdout();
        checkKbdInputCB(field, m.data(), &cbs);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(cbs.doit, False) << mode << " " << in;
        return out;
    };
    // The first line gives the mode and the length; then each character follows as index:code
    // character. For "1a" that is 0:49 for the 1 and 1:97 for the a, so the acceptable 1 is listed
    // too.
    EXPECT_EQ(report(1, "1a"), "bad char reason 1 len 2\n0:49 1\n1:97 a\n");
    EXPECT_EQ(report(0, "z"), "bad char reason 0 len 1\n0:122 z\n");
    EXPECT_EQ(report(1, "\n"), "");
    EXPECT_EQ(report(8, "\n"), "");
}

TEST_F(Widgets, TextsByTextCode) {
    startingUp = 1;
    // 4012 is 4000 + 12: message 12, "weave", with " XY" added after it.
    applyTextCode(label, 4012, 0);
    EXPECT_EQ(labelOf(label), "weave XY");
    applyTextCode(label, 1300 + 12, 1);  // 1312: message 312 does not exist here: empty
    EXPECT_EQ(labelOf(label), "...");
    // The button gets a label code and a tooltip code. Both must be remembered separately for the
    // language change below to renew the two texts.
    setTextCB(button, const_cast<char *>("54"), nullptr);
    setTooltipCB(button, const_cast<char *>("12"), nullptr);
    EXPECT_EQ(labelOf(button), "OK");  // a tooltip code sets only the tooltip
    EXPECT_EQ(tooltipOf(button), "weave");
    setAnyTextCB(label, const_cast<char *>("*labelString: 300"), nullptr);
    EXPECT_EQ(labelOf(label), "plain");
    setAnyTextCB(label, const_cast<char *>("*labelString:"), nullptr);  // no number: nothing
    EXPECT_EQ(labelOf(label), "plain");
    // Numbers past 1299 are out of range: nothing either, though the table
    // has room for them; a number up to 1299 that the file leaves out is an
    // empty text.
    setAnyTextCB(label, const_cast<char *>("*labelString: 1500"), nullptr);
    EXPECT_EQ(labelOf(label), "plain");
    setAnyTextCB(label, const_cast<char *>("*labelString: 1250"), nullptr);
    EXPECT_EQ(labelOf(label), "");
    setAnyTextCB(label, const_cast<char *>("*labelString: 300"), nullptr);
    // A change of language gives every recorded widget its text again.
    qtest::writeFile(dir().file("weave.u.txt"), std::string("#4\nHilfe\n#12\nBindung\n#54\nJa\n#\n"));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(readMessageFile(dir().path().c_str(), "u.txt"));
    // This has to follow the reading of the new file, because the texts are taken from the message
    // table as it stands at the call.
    reapplyAllTexts();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(labelOf(button), "Ja");
    EXPECT_EQ(tooltipOf(button), "Bindung");
    startingUp = 0;
}

TEST_F(Widgets, InformationDialogClosesItself) {
    Widget info = slot(kSlotInformationDialog);
    // The dialog is to close after one second. The check after 200 ms falls well before that, and
    // the second wait brings the total to 1.5 seconds, well after it.
    setSetupInt(SK_CLOSE_INFO_SECONDS, 1);
    showMessageBox(info, "done");
    pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(XtIsManaged(info));
    EXPECT_EQ(labelOf(info, XmNmessageString), "done");
    EXPECT_FALSE(XtIsManaged(XtNameToWidget(info, "*Help")));
    EXPECT_FALSE(XtIsManaged(XtNameToWidget(info, "*Cancel")));
    pump(std::chrono::milliseconds(1300));
    EXPECT_FALSE(XtIsManaged(info));
    showHelpCB(button, const_cast<char *>("12"), nullptr);
    // Compared with the table, not a fixed word: message 12 is "Bindung" if the language test ran
    // before and "weave" if this test runs alone.
    EXPECT_EQ(labelOf(slot(kSlotHelpDialog), XmNmessageString), message(12));
    XtUnmanageChild(slot(kSlotHelpDialog));
}

TEST_F(Widgets, XErrorsArePrintedAndTheProgramGoesOn) {
    // The event is filled in by hand, so no request has to fail. The printed 3.0 joins request and
    // minor code, error code 3 is BadWindow, and the resource 0x1234 appears in decimal as 4660.
    XErrorEvent ev{};
    ev.type = 0;
    ev.display = XtDisplay(top);
    ev.error_code = BadWindow;
    ev.request_code = 3;
    ev.minor_code = 0;
    ev.serial = 77;
    ev.resourceid = 0x1234;
    testing::internal::CaptureStdout();
    EXPECT_EQ(xErrorHandler(XtDisplay(top), &ev), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("did X Error: "), std::string::npos) << out;
    EXPECT_NE(out.find("Serial number of request: 77 Op Code: 3.0 Error Code: 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Resource ID of failed request: 4660 on display "), std::string::npos) << out;
}

TEST_F(Widgets, StartupResourcesFollowTheInterfaceZoom) {
    setSetupDefaults("/tmp/", 1);
    completeSetupAfterRead();
    // Whole lines are compared, so the spacing counts: the font name entry has no space after its
    // colon.
    auto has = [](const std::vector<std::string> &r, const std::string &line) {
        return std::find(r.begin(), r.end(), line) != r.end();
    };
    auto r = startupResources(30);
    EXPECT_TRUE(has(r, "*main*XmToggleButton.indicatorSize: 4"));
    EXPECT_TRUE(has(r, "*main*XmToggleButton.detailShadowThickness: 1"));
    EXPECT_TRUE(has(r, "*main*XmArrowButton.detailShadowThickness: 1"));
    EXPECT_TRUE(has(r, "*main*XmArrowButton.width: 5"));
    EXPECT_TRUE(has(r, "*main*XmArrowButton.height: 5"));
    EXPECT_TRUE(has(r, "*XmScrollBar.width: 3"));
    EXPECT_TRUE(has(r, "*main*background: #bfbfbf"));
    EXPECT_TRUE(has(r, "*xft*fontName:Sans"));
    // Searching backwards from position 0 tests for a prefix, so the rest of this long entry is
    // left open. The entry must come first in the list. It holds a written \n and then a backslash
    // at the line end, the resource format's way of continuing a translation table.
    EXPECT_EQ(r[0].rfind("*XmTextField.translations: #override \\n\\\nCtrl<Key>a : select-all()", 0), 0u) << r[0];
    for (const auto &l : r) EXPECT_EQ(l.rfind("*Xft.dpi", 0), std::string::npos);
    setSetupInt(SK_SCREEN_X_DPI, 96000);  // the other still 1000: no dpi line
    r = startupResources(100);
    for (const auto &l : r) EXPECT_EQ(l.rfind("*Xft.dpi", 0), std::string::npos);
    // The settings are thousandths of a dot per inch, and the line carries the mean of both: 96000
    // and 100000 give 98. It appears only once both have left their default of 1000.
    setSetupInt(SK_SCREEN_Y_DPI, 100000);
    r = startupResources(100);
    EXPECT_TRUE(has(r, "*Xft.dpi: 98"));
    // Settings written as plain dots per inch, or negative: no text
    // resolution of 0 or below.
    for (int dpi : {96, 100, 999, 0, -96000}) {
        setSetupInt(SK_SCREEN_X_DPI, dpi);
        setSetupInt(SK_SCREEN_Y_DPI, dpi);
        for (const auto &l : startupResources(100)) EXPECT_EQ(l.rfind("*Xft.dpi", 0), std::string::npos) << dpi;
    }
    setSetupInt(SK_SCREEN_X_DPI, 2000);
    setSetupInt(SK_SCREEN_Y_DPI, 2000);
    EXPECT_TRUE(has(startupResources(100), "*Xft.dpi: 2"));
    // The last argument is an index into the setting; entries 1 and 2 set together give "Bold
    // Italic".
    setSetupInt(SK_XFT_STATUS, 1, 1);
    setSetupInt(SK_XFT_STATUS, 1, 2);
    EXPECT_TRUE(has(startupResources(100), "*xft*fontStyle: Bold Italic"));
    // The setup is shared by the suite, so the odd resolutions and font style must not reach later
    // tests.
    setSetupDefaults("/tmp/", 1);
}

// The off-screen image made again for a wider window (jacquard view, image
// preview) and failing: message 41, and OK ends the program.
TEST_F(Widgets, TheOffscreenImagesFailureIsShown) {
    Widget error = XmCreateErrorDialog(top, const_cast<char *>("error"), nullptr, 0);
    // The slot must be filled before the failure is reported, since the message is shown in the
    // dialog found there.
    widgetSlots[kSlotErrorDialog] = error;
    sharedImageFailed();
    pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(XtIsManaged(error));
    XmString m = nullptr;
    XtVaGetValues(error, XmNmessageString, &m, nullptr);
    EXPECT_EQ(std::string(m ? xmStringToText(m, 0) : ""), std::string(message(41)));
    XmStringFree(m);
    Widget ok = XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON);
    // The callback is checked for presence and never called, because it would end the test
    // program. It is then removed, so nothing can trigger it later.
    EXPECT_EQ(XtHasCallbacks(ok, XmNactivateCallback), XtCallbackHasSome);
    XtRemoveAllCallbacks(ok, XmNactivateCallback);
    XtUnmanageChild(error);
    widgetSlots[kSlotErrorDialog] = nullptr;
}

TEST_F(Widgets, SlotsAreWrittenOnce) {
    Widget a = XmCreateLabel(form, const_cast<char *>("a"), nullptr, 0);
    Widget b = XmCreateLabel(form, const_cast<char *>("b"), nullptr, 0);
    // Emptied first so that a's entry counts as the first one. The second, from b, must leave a in
    // place and be reported, while 1104 and -1 are refused as out of range.
    widgetSlots[1100] = nullptr;
    testing::internal::CaptureStdout();
    getWidgetIDCB(a, const_cast<char *>("1100"), nullptr);
    getWidgetIDCB(b, const_cast<char *>("1100"), nullptr);
    getWidgetIDCB(b, const_cast<char *>("1104"), nullptr);
    getWidgetIDCB(b, const_cast<char *>("-1"), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(slot(1100), a);
    EXPECT_NE(out.find("double widget initialisation 1100\n"), std::string::npos);
    EXPECT_NE(out.find("widget initialisation out of range 1104\n"), std::string::npos);
    EXPECT_NE(out.find("widget initialisation out of range -1\n"), std::string::npos);
    widgetSlots[1100] = nullptr;
}

// Kept last: it makes closed fonts go at once (the display's Xft defaults).
// The user picks other font sizes in the setup (command 184 opens the
// interface fonts again and closes the old ones): the image browser's
// captions take the new small font, and a caption draws with it.
TEST_F(Widgets, TheImageBrowserDrawsWithTheFontsOpenedAgain) {
    Display *dpy = XtDisplay(top);
    FcPattern *defaults = FcPatternCreate();
    // Xft normally keeps some closed fonts in a cache. With 0 they are freed at once, so a caption
    // still using the old font would not get by on a cached copy. The display takes over the
    // pattern, so it is not destroyed here.
    FcPatternAddInteger(defaults, XFT_MAX_UNREF_FONTS, 0);
    XftDefaultSet(dpy, defaults);
    setSetupStr(SK_FONT_XFT, "Sans");
    setSetupInt(SK_FONT_NORMAL_PT, 10);
    setSetupInt(SK_FONT_SMALL_PT, 8);
    oddCB(top, const_cast<char *>("184"), nullptr);
    ASSERT_NE(smallXftFont, nullptr);
    // The height at 8 points is kept for comparison: after the change to 20 the caption line must
    // be taller, which shows that the browser took the new font and not merely that a font is
    // open.
    const int small = browseCaptionLineHeight();
    EXPECT_EQ(small, smallXftFont->ascent + smallXftFont->descent);
    setSetupInt(SK_FONT_SMALL_PT, 20);
    oddCB(top, const_cast<char *>("184"), nullptr);
    ASSERT_NE(smallXftFont, nullptr);
    EXPECT_EQ(browseCaptionLineHeight(), smallXftFont->ascent + smallXftFont->descent);
    EXPECT_GT(browseCaptionLineHeight(), small);
    // A caption on white: drawn in black.
    const int width = 200, height = 40;
    Pixmap p = XCreatePixmap(dpy, XtWindow(top), width, height, unsigned(displayGlobals.depth));
    GC gc = XCreateGC(dpy, p, 0, nullptr);
    // A new pixmap has undefined contents, so it is filled with white before the text goes on;
    // otherwise the count below would mean nothing.
    XSetForeground(dpy, gc, WhitePixel(dpy, displayGlobals.screen));
    XFillRectangle(dpy, p, gc, 0, 0, width, height);
    drawBrowseText(p, 2, 30, "Weave 1");
    XSync(dpy, False);
    XImage *im = XGetImage(dpy, p, 0, 0, width, height, AllPlanes, ZPixmap);
    // The browser draws on the window again before the pixmap goes.
    setCaptionDrawable(XtWindow(top));
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, p);
    // Checked after the GC and pixmap are freed, so a failed read does not leave them behind. The
    // image is a client-side copy and does not need the pixmap any more.
    ASSERT_NE(im, nullptr);
    // Counts the pixels whose low 24 bits are not pure white, so the grey edges of smoothed
    // letters count as well. More than 20 of the 8000 must be inked, which a few stray dots would
    // not reach.
    int inked = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) inked += (XGetPixel(im, x, y) & 0xffffff) != 0xffffff;
    XDestroyImage(im);
    EXPECT_GT(inked, 20);
}
