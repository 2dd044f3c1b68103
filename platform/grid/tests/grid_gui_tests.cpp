// The grid layer on a real Xbae matrix under Xvfb: a heading and rows from
// one text, widths in characters, column alignments, backgrounds by row and
// by column, single and multiple selection, the select callback telling a
// heading from a row, the row keys and the wheel (xdotool).
#include <gtest/gtest.h>

#include "grid/grid.h"
#include "qtest.h"
#include "qxvfb.h"

#include <Xbae/Matrix.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

XtAppContext app;
// One window and one grid serve the whole suite. Widths and alignments set by one test therefore
// stay in force for the tests after it.
Widget top, grid;
// Copies of the call data. Their event pointers are stale once the callback has returned, so the
// tests look only at row type, row and column.
std::vector<XmLGridCallbackStruct> calls;
std::vector<KeySym> keys;

// Handles events for at least the given time, with one pass even for a zero span. Input made by
// another process arrives with a delay, so a single look at the queue could miss it.
void pump(std::chrono::milliseconds span = 150ms) {
    auto end = std::chrono::steady_clock::now() + span;
    do {
        // Waits until the server has handled the requests sent so far, so that the events they
        // cause can be picked up by the loop below.
        XSync(XtDisplay(top), False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
}

void selected(Widget, XtPointer, XtPointer call) { calls.push_back(*static_cast<XmLGridCallbackStruct *>(call)); }
void keyed(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == KeyPress) keys.push_back(XLookupKeysym(&event->xkey, 0));
}

// A point inside a content cell in root coordinates (the matrix gives it
// in its cell area's window, the clip window).
bool cellPoint(int row, int column, int &x, int &y) {
    int cx = 0, cy = 0;
    if (!XbaeMatrixRowColToXY(grid, row, column, &cx, &cy)) return false;
    Widget clip = nullptr;
    XtVaGetValues(grid, XmNclipWindow, &clip, nullptr);
    // Without a realized clip widget there is no such window, and the point is taken relative to
    // the matrix itself.
    Window into = clip && XtIsRealized(clip) ? XtWindow(clip) : XtWindow(grid);
    Window dummy;
    // Six pixels in from the cell's corner keeps the point off its border.
    XTranslateCoordinates(XtDisplay(grid), into, RootWindowOfScreen(XtScreen(grid)), cx + 6, cy + 6, &x, &y, &dummy);
    return true;
}

// Runs xdotool and then pumps, so the callbacks have had time to run when the test checks their
// results.
int xdo(const std::vector<std::string> &args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    const int rc = qtest::run(all);
    pump();
    return rc;
}

// Three columns and three content rows; the heading line does not count, so "a.png" is row 0.
const char *kTable =
    "Name|Format|Width\n"
    "a.png|PNG|10\n"
    "b.bmp|BMP|200\n"
    "c.tif|TIFF|3\n";

class Grid : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes before the toolkit starts, because XtVaAppInitialize opens the display it finds at
        // that moment.
        ASSERT_TRUE(qtest::useOwnDisplay());
        static char a0[] = "gridtest";
        static char *argv[] = {a0, nullptr};
        int argc = 1;
        top = XtVaAppInitialize(&app, "Gridtest", nullptr, 0, &argc, argv, nullptr, XmNwidth, 600, XmNheight, 300,
                                nullptr);
        Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, top, nullptr);
        Arg args[6];
        int n = 0;
        XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM); n++;
        // Four visible rows are fewer than the 30 of the wheel test, which gives that test
        // something to scroll.
        XtSetArg(args[n], const_cast<char *>(XmNvisibleRows), 4); n++;
        grid = XmLCreateGrid(form, const_cast<char *>("grid"), args, Cardinal(n));
        ASSERT_NE(grid, nullptr);
        XtManageChild(grid);
        XmLGridSetListMode(grid);
        XmLGridSetMultipleSelection(grid, true);
        // Registered once for the suite and as the first select hook, so it is also the hook
        // through which clicks move the selection.
        XmLGridAddSelectCallback(grid, selected, nullptr);
        XmLGridAddKeyHandler(grid, keyed, nullptr);
        XmLGridEnableWheel(grid);
        XtRealizeWidget(top);
        pump(300ms);
    }
    // Refills the shared grid before each test. The new heading also resets the focused row to -1.
    void SetUp() override {
        calls.clear();
        keys.clear();
        XmLGridSetHeadedStrings(grid, kTable);
        pump();
    }
};

TEST_F(Grid, HeadedTextWidthsAndAlignments) {
    EXPECT_EQ(XmLGridColumnCount(grid), 3);
    EXPECT_EQ(XmLGridRowCount(grid), 3);
    EXPECT_STREQ(XmLGridHeadingText(grid, 1), "Format");
    EXPECT_STREQ(XmLGridCellText(grid, 1, 0), "b.bmp");
    EXPECT_STREQ(XmLGridCellText(grid, 2, 2), "3");
    // Row 3 and, below, heading column 3 lie one past the end, the nearest positions that must
    // give an empty text.
    EXPECT_STREQ(XmLGridCellText(grid, 3, 0), "");
    EXPECT_STREQ(XmLGridHeadingText(grid, 3), "");

    XmLGridSetSimpleWidths(grid, "30c 16c 5c");
    XmLGridSetColumnAlignment(grid, 2, 2, 2);
    XmLGridSetColumnAlignment(grid, 0, 1, 0);
    EXPECT_EQ(XbaeMatrixGetColumnWidth(grid, 0), 30);
    EXPECT_EQ(XbaeMatrixGetColumnWidth(grid, 2), 5);
    // A fill keeps the widths and alignments; a longer heading or cell
    // widens its column (no text cut), a shorter one leaves it.
    XmLGridSetHeadedStrings(grid, "Name|Format|Width given\nlong name of twenty-six ch|PNG|1234567890\n");
    // The name has 26 characters and asks for 27, less than the 30 it has. In the last column the
    // heading asks for 11 + 1 = 12, more than the cell's 11 and the width of 5.
    EXPECT_EQ(XbaeMatrixGetColumnWidth(grid, 0), 30);
    EXPECT_EQ(XbaeMatrixGetColumnWidth(grid, 1), 16);
    EXPECT_EQ(XbaeMatrixGetColumnWidth(grid, 2), 12);
    XmLGridSetHeadedStrings(grid, "Name|Format|Wd\nx|PNG|1\n");
    // The new heading reapplies "30c 16c 5c", so the earlier growth to 12 is gone, and "Wd" asks
    // for just 3.
    EXPECT_EQ(XbaeMatrixGetColumnWidth(grid, 2), 5);
    unsigned char *align = nullptr;
    XtVaGetValues(grid, XmNcolumnAlignments, &align, nullptr);
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(align[0], XmALIGNMENT_BEGINNING);
    // Set before two refills, so this shows that new headings carry the alignments over.
    EXPECT_EQ(align[2], XmALIGNMENT_END);
    // An empty text leaves no rows and no columns to speak of.
    XmLGridSetHeadedStrings(grid, "Name|Format|Width\n");
    EXPECT_EQ(XmLGridRowCount(grid), 0);
}

TEST_F(Grid, BackgroundsByRowAndColumn) {
    Display *d = XtDisplay(grid);
    XColor grey, yellow, exact;
    ASSERT_TRUE(XAllocNamedColor(d, DefaultColormapOfScreen(XtScreen(grid)), "#E0E0E0", &grey, &exact));
    ASSERT_TRUE(XAllocNamedColor(d, DefaultColormapOfScreen(XtScreen(grid)), "#FFFF80", &yellow, &exact));
    // The row and the column cross at cell (1, 2), so the order of these two calls decides its
    // colour.
    XmLGridSetCellBackground(grid, 1, -1, grey.pixel);
    XmLGridSetCellBackground(grid, -1, 2, yellow.pixel);
    EXPECT_EQ(XmLGridCellBackground(grid, 1, 0), grey.pixel);
    EXPECT_EQ(XmLGridCellBackground(grid, 1, 2), yellow.pixel);  // the column is set last
    EXPECT_EQ(XmLGridCellBackground(grid, 0, 2), yellow.pixel);
    EXPECT_NE(XmLGridCellBackground(grid, 0, 0), grey.pixel);
    EXPECT_EQ(XmLGridCellBackground(grid, 7, 0), Pixel(0));
    // On screen: a pixel inside row 1, column 0 is grey.
    pump(300ms);
    int x = 0, y = 0;
    ASSERT_TRUE(cellPoint(1, 0, x, y));
    // Sampled 60 pixels further right, past the start of the cell where the short text stands,
    // since a pixel of a letter would not be grey.
    XImage *im = XGetImage(d, RootWindowOfScreen(XtScreen(grid)), x + 60, y, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(XGetPixel(im, 0, 0), grey.pixel);
    XDestroyImage(im);
}

TEST_F(Grid, SelectionAndFocus) {
    XmLGridSelectRow(grid, 2);
    XmLGridFocusRow(grid, 2);
    EXPECT_EQ(XmLGridSelectedRow(grid), 2);
    EXPECT_EQ(XmLGridFocusedRow(grid), 2);
    XmLGridSetRowSelected(grid, 0, true);
    // Row 0 was added last but comes first, because the list follows row order and not the order
    // of selecting.
    EXPECT_EQ(XmLGridSelectedRows(grid), (std::vector<int>{0, 2}));
    XmLGridSetRowSelected(grid, 2, false);
    EXPECT_EQ(XmLGridSelectedRows(grid), (std::vector<int>{0}));
    XmLGridSelectRow(grid, -1);
    EXPECT_TRUE(XmLGridSelectedRows(grid).empty());
    // There are three rows, so 9 is outside and clears the focus set above.
    XmLGridFocusRow(grid, 9);
    EXPECT_EQ(XmLGridFocusedRow(grid), -1);
    // A new heading forgets the focus.
    XmLGridFocusRow(grid, 1);
    XmLGridSetHeadedStrings(grid, kTable);
    EXPECT_EQ(XmLGridFocusedRow(grid), -1);
}

TEST_F(Grid, ClicksOnHeadingAndRowsWithControlAndShift) {
    int x = 0, y = 0;
    ASSERT_TRUE(cellPoint(0, 1, x, y));
    xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rowType, XmCONTENT);
    EXPECT_EQ(calls[0].row, 0);
    EXPECT_EQ(calls[0].column, 1);
    EXPECT_EQ(XmLGridSelectedRows(grid), (std::vector<int>{0}));
    EXPECT_EQ(XmLGridFocusedRow(grid), 0);

    // Shift from the focused row 0 to row 2; Control takes row 1 out and
    // puts it back.
    ASSERT_TRUE(cellPoint(2, 0, x, y));
    // Key down, click and key up go in one run, so Shift is still held when the button is
    // released; the grid reads the modifiers from that release.
    xdo({"mousemove", std::to_string(x), std::to_string(y), "keydown", "Shift_L", "click", "1", "keyup", "Shift_L"});
    EXPECT_EQ(XmLGridSelectedRows(grid), (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(cellPoint(1, 0, x, y));
    xdo({"mousemove", std::to_string(x), std::to_string(y), "keydown", "Control_L", "click", "1", "keyup", "Control_L"});
    EXPECT_EQ(XmLGridSelectedRows(grid), (std::vector<int>{0, 2}));
    // The focus follows the click even though that click took the row out of the selection.
    EXPECT_EQ(XmLGridFocusedRow(grid), 1);
    // No mouse move is needed: the pointer still rests on row 1.
    xdo({"keydown", "Control_L", "click", "1", "keyup", "Control_L"});
    EXPECT_EQ(XmLGridSelectedRows(grid), (std::vector<int>{0, 1, 2}));
    // One plain click, one with Shift and two with Control.
    EXPECT_EQ(calls.size(), 4u);  // each click reached the program

    // The heading: rowType heading with its column, the selection untouched.
    calls.clear();
    int hx = 0, hy = 0;
    ASSERT_TRUE(cellPoint(0, 2, hx, hy));
    Position gx = 0, gy = 0;
    XtTranslateCoords(grid, 0, 0, &gx, &gy);
    // cellPoint knows content cells only, so x comes from a cell of column 2 and y from just below
    // the grid's top edge, where the heading lies.
    xdo({"mousemove", std::to_string(hx), std::to_string(gy + 6), "click", "1"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(XmLGridIsHeading(&calls[0]));
    EXPECT_EQ(calls[0].column, 2);
    EXPECT_EQ(XmLGridSelectedRows(grid), (std::vector<int>{0, 1, 2}));
}

TEST_F(Grid, RowKeysMoveTheFocusAndReachTheProgram) {
    int x = 0, y = 0;
    ASSERT_TRUE(cellPoint(0, 0, x, y));
    // The click gives the grid the keyboard focus and makes row 0 the focused row; without it the
    // keys below might go elsewhere.
    xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    calls.clear();
    xdo({"key", "Down"});
    EXPECT_EQ(XmLGridFocusedRow(grid), 1);
    EXPECT_EQ(XmLGridSelectedRows(grid), (std::vector<int>{1}));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().rowType, XmCONTENT);
    EXPECT_EQ(calls.back().row, 1);
    xdo({"key", "End"});
    EXPECT_EQ(XmLGridFocusedRow(grid), 2);
    xdo({"key", "Down"});  // stays on the last row
    EXPECT_EQ(XmLGridFocusedRow(grid), 2);
    xdo({"key", "Home"});
    EXPECT_EQ(XmLGridFocusedRow(grid), 0);
    // Return is not a row key, so rowKeys ignores it and the program's own key handler must still
    // get it.
    xdo({"key", "Return"});
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), KeySym(XK_Return));
}

TEST_F(Grid, WheelScrollsThreeRows) {
    std::string many = "Name\n";
    for (int i = 0; i < 30; ++i) many += "row " + std::to_string(i) + "\n";
    XmLGridSetHeadedStrings(grid, many.c_str());
    pump();
    int x = 0, y = 0;
    ASSERT_TRUE(cellPoint(0, 0, x, y));
    xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "5"});
    int topRow = -1;
    XtVaGetValues(grid, XmNtopRow, &topRow, nullptr);
    // One step down from the top: 0 + 3.
    EXPECT_EQ(topRow, 3);
    // Two steps up from row 3 would reach -3; the second one must stop at 0.
    xdo({"click", "4", "click", "4"});
    XtVaGetValues(grid, XmNtopRow, &topRow, nullptr);
    EXPECT_EQ(topRow, 0);
}

}  // namespace
