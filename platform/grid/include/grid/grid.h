// The grid widget calls of the programs, over an Xbae matrix: a heading row
// and content rows given as "|"-separated lines, cell backgrounds, and one
// select callback for clicks on a heading or a content cell.
#pragma once
#include <X11/Intrinsic.h>

#include <vector>

Widget XmLCreateGrid(Widget parent, String name, ArgList args, Cardinal nargs);

// Row types of the select callback.
enum { XmHEADING = 1, XmCONTENT = 2 };
struct XmLGridCallbackStruct {
    int reason;
    XEvent *event;
    unsigned char rowType;  // XmHEADING or XmCONTENT
    int row, column;        // row: the content row (0 for the heading)
};
// A select callback's call data names a heading cell (column in `column`).
inline bool XmLGridIsHeading(const XmLGridCallbackStruct *cb) { return cb && cb->rowType == XmHEADING; }

// The heading cells from one line "a|b|c" (a trailing newline is ignored);
// the column count follows it.
void XmLGridSetHeadings(Widget grid, const char *line);
// Replaces every content row by the lines of `text` (each "a|b|c\n"); no
// text leaves the grid empty.
void XmLGridSetStrings(Widget grid, const char *text);
int XmLGridRowCount(Widget grid);
int XmLGridColumnCount(Widget grid);
// The heading and the rows in one text: the first line is the heading
// ("a|b|c\n", it sets the column count), each further line a content row.
void XmLGridSetHeadedStrings(Widget grid, const char *text);
// The text of a heading cell (empty outside the grid).
const char *XmLGridHeadingText(Widget grid, int column);
// "simpleWidths": the column widths in characters, "30c 16c 10c" (blanks
// between; a missing "c" is taken as characters too). Columns past the list
// keep their widths. The widths hold for later headings; a fill widens a
// column whose heading or cells are longer (to at most 40 characters), so
// that no text is cut.
void XmLGridSetSimpleWidths(Widget grid, const char *widths);
// "cellDefaults" with "columnRangeStart", "columnRangeEnd" and
// "cellAlignment": the alignment of the columns first .. last (headings and
// cells; 0 left, 1 centre, 2 right). Holds for later fills.
void XmLGridSetColumnAlignment(Widget grid, int first, int last, int alignment);
// The text of a content cell (empty outside the grid).
const char *XmLGridCellText(Widget grid, int row, int column);
// The background of one content cell, of every cell of a column (row -1),
// of every cell of a row (column -1) or of every cell (both -1).
void XmLGridSetCellBackground(Widget grid, int row, int column, Pixel pixel);
// The background a content cell shows (0 outside the grid; a selected
// cell shows the selection's colour).
Pixel XmLGridCellBackground(Widget grid, int row, int column);
// "selectCallback": a click on a heading or a content cell.
void XmLGridAddSelectCallback(Widget grid, XtCallbackProc proc, XtPointer client);
// The selected content row (one at most; -1 clears the selection), shown
// highlighted and scrolled into view.
void XmLGridSelectRow(Widget grid, int row);
int XmLGridSelectedRow(Widget grid);
// Every selected content row, in row order.
std::vector<int> XmLGridSelectedRows(Widget grid);
// Adds a row to the selection or takes it out (the others stay).
void XmLGridSetRowSelected(Widget grid, int row, bool selected);
// Multiple selection: a click with Control adds or removes its row, with
// Shift selects the rows from the focused row to it; a plain click selects
// its row alone. The grid does this before the select callback runs.
void XmLGridSetMultipleSelection(Widget grid, bool on);
// A list of rows: cells are never edited (a click selects its row), and
// the keyboard moves the focused row (below). Set once after creating.
void XmLGridSetListMode(Widget grid);
// A key-press handler on the grid and each of its parts (the key reaches
// whichever has the keyboard focus); runs after the grid's own row keys.
void XmLGridAddKeyHandler(Widget grid, XtEventHandler handler, XtPointer client);
// An event handler on the grid and each of its parts (a button press on a
// cell reaches the cell area's window, not the grid's).
void XmLGridAddEventHandler(Widget grid, EventMask mask, XtEventHandler handler, XtPointer client);
// The focused row: in list mode the keyboard's row (Up, Down, Prior, Next, Home and End
// move it and select it alone, then the select callback runs as for a click
// on that row). Focusing scrolls the row into view; -1 when none.
void XmLGridFocusRow(Widget grid, int row);
int XmLGridFocusedRow(Widget grid);
// A double click on a content cell (the second button-1 release within half
// a second on the same row); the callback gets an XmLGridCallbackStruct.
void XmLGridAddActivateCallback(Widget grid, XtCallbackProc proc, XtPointer client);
// The content row under a pointer event on the grid or one of its parts;
// -1 on the heading or outside the rows.
int XmLGridRowAtEvent(Widget grid, XEvent *event);
// The mouse wheel (buttons 4 and 5) scrolls the rows three at a time.
void XmLGridEnableWheel(Widget grid);

// Clicks select rows but never open a cell for typing (without the row keys
// of the list mode: the program moves the selection itself).
void XmLGridSetReadOnly(Widget grid);
