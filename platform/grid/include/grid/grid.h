// The grid widget calls of the programs, over an Xbae matrix: a heading row
// and content rows given as "|"-separated lines, cell backgrounds, and one
// select callback for clicks on a heading or a content cell.
#pragma once
#include <X11/Intrinsic.h>

Widget XmLCreateGrid(Widget parent, String name, ArgList args, Cardinal nargs);

// Row types of the select callback.
enum { XmHEADING = 1, XmCONTENT = 2 };
struct XmLGridCallbackStruct {
    int reason;
    XEvent *event;
    unsigned char rowType;  // XmHEADING or XmCONTENT
    int row, column;        // row: the content row (0 for the heading)
};

// The heading cells from one line "a|b|c" (a trailing newline is ignored);
// the column count follows it.
void XmLGridSetHeadings(Widget grid, const char *line);
// Replaces every content row by the lines of `text` (each "a|b|c\n"); no
// text leaves the grid empty.
void XmLGridSetStrings(Widget grid, const char *text);
int XmLGridRowCount(Widget grid);
// The text of a content cell (empty outside the grid).
const char *XmLGridCellText(Widget grid, int row, int column);
// The background of one content cell, or of every cell of a column (row -1).
void XmLGridSetCellBackground(Widget grid, int row, int column, Pixel pixel);
// "selectCallback": a click on a heading or a content cell.
void XmLGridAddSelectCallback(Widget grid, XtCallbackProc proc, XtPointer client);
// The selected content row (one at most; -1 clears the selection), shown
// highlighted and scrolled into view.
void XmLGridSelectRow(Widget grid, int row);
int XmLGridSelectedRow(Widget grid);
// A double click on a content cell (the second button-1 release within half
// a second on the same row); the callback gets an XmLGridCallbackStruct.
void XmLGridAddActivateCallback(Widget grid, XtCallbackProc proc, XtPointer client);
// The mouse wheel (buttons 4 and 5) scrolls the rows three at a time.
void XmLGridEnableWheel(Widget grid);

// ---- column widths, alignments and read-only cells (the fabric list) ----
// Column widths in characters from a text such as "25c 17c 8c" (one entry a
// column; entries past the column count are ignored).
void XmLGridSetCharacterWidths(Widget grid, const char *widths);
// The cells and headings of the columns whose flag is '1' in `flags`
// ("0011...", one character a column) right-aligned, the others left.
void XmLGridSetRightAlignedColumns(Widget grid, const char *flags);
// Clicks select rows but never open a cell for typing.
void XmLGridSetReadOnly(Widget grid);
