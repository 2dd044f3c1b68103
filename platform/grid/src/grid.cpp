/*
 * Wraps an Xbae matrix so that programs can fill it from text and hear about clicks, double clicks
 * and row keys. The focused row, the selection modes, the wanted widths and alignments and the
 * select hooks sit in a map keyed by widget, erased when the widget is destroyed. The heading sets
 * the column count first, and a fill then pads or cuts each line to it. Input arrives at handlers
 * placed on the matrix and on the descendants it has at that moment; they climb back to the matrix
 * and update the selection before the program's callback runs.
 */
#include "grid/grid.h"
#include <Xbae/Matrix.h>
#include <Xm/Xm.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// What the layer keeps for a grid beyond the matrix's own resources.
struct GridState {
    // While this is set, a new heading reapplies widthsText, and a fill measures the heading texts
    // along with the cells.
    bool fixedWidths = false;                 // "simpleWidths" set: fills do not widen
    // May be longer or shorter than the current column count, so each use resizes a copy. Empty
    // means that no alignment has been set.
    std::vector<unsigned char> alignments;    // per column, Xm alignment values
    bool multiple = false, listMode = false;
    // -1 means none. A refill through XmLGridSetStrings leaves it alone, so it can lie past the
    // last row; XmLGridFocusedRow checks it against the row count.
    int focusRow = -1;
    // In the order of registration: the front hook is the one that moves the selection. Activate
    // hooks are not entered here, so the row keys do not call them.
    std::vector<struct SelectHook *> selectHooks;
    // The width list as the caller wrote it, parsed again for each new heading because the column
    // count may have changed.
    std::string widthsText;
};
// The map lives in a function, so it exists from its first use on. Map nodes stay in place when
// other grids are added, so a GridState reference holds until its own grid is erased.
std::map<Widget, GridState> &gridStates() {
    static std::map<Widget, GridState> states;
    return states;
}
// The key is a bare widget pointer. Without this erase, a later widget created at the same address
// would inherit the old state.
void forgetGrid(Widget w, XtPointer, XtPointer) { gridStates().erase(w); }
// Creates the state on first need. The destroy callback is added only in the inserting branch, so
// a grid gets it once per entry. Plain queries use find instead and leave the map as it is.
GridState &stateOf(Widget grid) {
    auto &states = gridStates();
    auto it = states.find(grid);
    if (it == states.end()) {
        it = states.emplace(grid, GridState{}).first;
        XtAddCallback(grid, XmNdestroyCallback, forgetGrid, nullptr);
    }
    return it->second;
}

int columnsOf(Widget grid);

// The alignments kept by the layer, as many as the grid has columns.
void applyAlignments(Widget grid, const GridState &g) {
    // The matrix reads one alignment per column, so the array handed over must have exactly that
    // many entries. With three kept values and two columns the third is cut; with five columns the
    // last two become left-aligned.
    const int columns = columnsOf(grid);
    if (columns <= 0 || g.alignments.empty()) return;
    std::vector<unsigned char> a(g.alignments.begin(), g.alignments.end());
    a.resize(size_t(columns), XmALIGNMENT_BEGINNING);
    XtVaSetValues(grid, XmNcolumnAlignments, a.data(), XmNcolumnLabelAlignments, a.data(), nullptr);
}

// Splits at every bar and keeps empty cells: "a||c" gives "a", "" and "c". An empty line gives one
// empty cell, so the result has at least one entry. There is no escape for a bar inside a cell.
std::vector<std::string> splitCells(const std::string &line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        cells.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return cells;
}

int columnsOf(Widget grid) {
    if (!grid) return 0;
    int columns = 0;
    XtVaGetValues(grid, XmNcolumns, &columns, nullptr);
    return columns;
}

// One hook is shared by the matrix and its parts, as the client data of each handler. A double
// click is therefore recognised even when its two releases arrive at different parts.
struct SelectHook {
    XtCallbackProc proc;
    XtPointer client;
    bool activate = false;  // only the second of two quick releases on one row
    Time lastTime = 0;
    int lastRow = -1;
};

// The cell under a button event, taken on the matrix's own window: an
// event may reach a child (the clip window or the cell editor) with its own
// coordinates. Row -1: the column heading.
bool eventCell(Widget grid, XEvent *event, int &row, int &column) {
    // Works on a copy, because other handlers of the same event still need its original window and
    // coordinates.
    XEvent onMatrix = *event;
    Position gx = 0, gy = 0;
    XtTranslateCoords(grid, 0, 0, &gx, &gy);
    onMatrix.xbutton.window = XtWindow(grid);
    // Root coordinates do not depend on which part got the event. With the pointer at root x 350
    // and the grid's corner at 300, the matrix sees x 50.
    onMatrix.xbutton.x = event->xbutton.x_root - gx;
    onMatrix.xbutton.y = event->xbutton.y_root - gy;
    return XbaeMatrixGetEventRowColumn(grid, &onMatrix, &row, &column) != 0;
}

// A click on a content row in list mode or with multiple selection: the
// selection follows it (Control toggles, Shift extends from the focused
// row) before the callbacks run. Only the first select hook does it.
void clickSelects(Widget grid, int row, unsigned state, SelectHook *hook) {
    auto it = gridStates().find(grid);
    if (it == gridStates().end()) return;
    GridState &g = it->second;
    // Several select hooks may hang on one grid and each gets the same release. If each of them
    // acted, a Control click with two hooks would toggle the row twice and change nothing.
    if (g.selectHooks.empty() || g.selectHooks.front() != hook || (!g.multiple && !g.listMode)) return;
    if (g.multiple && (state & ControlMask)) {
        XmLGridSetRowSelected(grid, row, !XbaeMatrixIsRowSelected(grid, row));
    } else if (g.multiple && (state & ShiftMask) && g.focusRow >= 0) {
        // The old selection goes first, so the range replaces it. With the focus on row 4 and a
        // Shift click on row 2, rows 2, 3 and 4 end up selected.
        XbaeMatrixDeselectAll(grid);
        for (int r = std::min(row, g.focusRow); r <= std::max(row, g.focusRow); ++r) XbaeMatrixSelectRow(grid, r);
    } else {
        XmLGridSelectRow(grid, row);
    }
    // The focus moves in each of the three cases, so a Shift click also becomes the next starting
    // point: click 0, Shift click 2, Shift click 1 leaves rows 1 and 2 selected.
    g.focusRow = row;
}

// A button-1 release anywhere on the matrix or its parts: a content cell,
// or a heading when it lies above the first row in a column's range.
void released(Widget w, XtPointer client, XEvent *event, Boolean *) {
    // The handler is called with the widget it was added to, which may be a child, so the loop
    // below climbs to the enclosing matrix.
    if (event->type != ButtonRelease || event->xbutton.button != Button1) return;
    auto *hook = static_cast<SelectHook *>(client);
    Widget grid = w;
    while (grid && !XtIsSubclass(grid, xbaeMatrixWidgetClass)) grid = XtParent(grid);
    if (!grid) return;
    int row = -1, column = -1;
    // Row -1 is let through, since it stands for the heading; anything lower, or a missing column,
    // is no cell.
    if (!eventCell(grid, event, row, column) || column < 0 || row < -1) return;
    const auto rowType = static_cast<unsigned char>(row < 0 ? XmHEADING : XmCONTENT);
    XmLGridCallbackStruct out{0, event, rowType, row < 0 ? 0 : row, column};
    // Runs before the callback, so the program already sees the new selection. Heading clicks and
    // activate hooks leave the selection alone.
    if (!hook->activate && row >= 0) clickSelects(grid, row, event->xbutton.state, hook);
    if (hook->activate) {
        const Time t = event->xbutton.time;
        // Both releases must hit the same content row less than 500 ms apart; exactly 500 is too
        // late.
        const bool twice = row >= 0 && row == hook->lastRow && t - hook->lastTime < 500;
        hook->lastTime = t;
        // Forgetting the row after a hit keeps a triple click from firing twice: with releases at
        // 1000, 1200 and 1400 on row 2, the second fires and the third counts as a new first one.
        hook->lastRow = twice ? -1 : row;
        if (!twice) return;
    }
    hook->proc(grid, hook->client, &out);
}

// Walks the whole widget tree below w, because a release on a cell goes to a child's window. Parts
// created after this call are not covered.
void watchReleases(Widget w, SelectHook *hook) {
    XtAddEventHandler(w, ButtonReleaseMask, False, released, hook);
    if (!XtIsComposite(w)) return;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) watchReleases(children[i], hook);
}

}  // namespace

// The widget comes back unmanaged, as XtCreateWidget leaves it; the caller has to manage it before
// it shows.
Widget XmLCreateGrid(Widget parent, String name, ArgList args, Cardinal nargs) {
    if (!parent) return nullptr;
    return XtCreateWidget(name, xbaeMatrixWidgetClass, parent, args, nargs);
}

void XmLGridSetHeadings(Widget grid, const char *line) {
    if (!grid) return;
    std::string text = line ? line : "";
    // One trailing newline is dropped, or it would become part of the last label. Null or empty
    // text still gives one column with an empty label.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::vector<std::string> cells = splitCells(text);
    std::vector<String> labels;
    std::vector<short> widths;
    for (const std::string &c : cells) {
        labels.push_back(const_cast<char *>(c.c_str()));
        // Starting width in characters: at least 8, otherwise the label plus 2. "Format" (6) gets
        // 8 and a label of 11 characters gets 13.
        widths.push_back(short(c.size() < 8 ? 8 : c.size() + 2));
    }
    // Column count first, without rows the matrix takes any count.
    XbaeMatrixDeleteRows(grid, 0, XbaeMatrixNumRows(grid));
    // Every resource that depends on the column count changes with it.
    auto it = gridStates().find(grid);
    // Padded or cut to the new column count, and set in the same call as the count so that the
    // arrays and the count agree.
    std::vector<unsigned char> align;
    if (it != gridStates().end() && !it->second.alignments.empty()) {
        align.assign(it->second.alignments.begin(), it->second.alignments.end());
        align.resize(cells.size(), XmALIGNMENT_BEGINNING);
    }
    if (align.empty()) {
        XtVaSetValues(grid, XmNcolumns, int(cells.size()), XmNcolumnLabels, labels.data(), XmNcolumnWidths,
                      widths.data(), nullptr);
    } else {
        XtVaSetValues(grid, XmNcolumns, int(cells.size()), XmNcolumnLabels, labels.data(), XmNcolumnWidths,
                      widths.data(), XmNcolumnAlignments, align.data(), XmNcolumnLabelAlignments, align.data(), nullptr);
    }
    if (it != gridStates().end()) {
        if (it->second.fixedWidths) {
            // A copy is needed: XmLGridSetSimpleWidths assigns its argument to widthsText, and
            // would otherwise be reading from the very string it overwrites.
            const std::string keep = it->second.widthsText;
            XmLGridSetSimpleWidths(grid, keep.c_str());
        }
        // The rows were deleted above, so an old focus index would point at nothing.
        it->second.focusRow = -1;
    }
}

void XmLGridSetStrings(Widget grid, const char *text) {
    if (!grid) return;
    const int rows = XbaeMatrixNumRows(grid);
    // The old rows go before the text is looked at, so null or empty text still clears the grid.
    if (rows > 0) XbaeMatrixDeleteRows(grid, 0, rows);
    const int columns = columnsOf(grid);
    if (!text || !*text || columns <= 0) return;
    std::vector<std::vector<std::string>> table;
    std::string all = text;
    size_t start = 0;
    // A last newline adds no row, but an empty line in the middle does: "x|y\n\n" gives one filled
    // row and one of empty cells.
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::vector<std::string> cells = splitCells(all.substr(start, end - start));
        // Each row must have exactly the column count, since the flat array below is read in steps
        // of that size. With three columns, "a" becomes "a", "", "" and a fourth cell is dropped.
        cells.resize(size_t(columns));
        table.push_back(std::move(cells));
        start = end + 1;
    }
    // Holds pointers into the strings of table, row after row, so table must stay unchanged until
    // the rows have been added.
    std::vector<String> flat;
    for (auto &row : table)
        for (auto &c : row) flat.push_back(const_cast<char *>(c.c_str()));
    XbaeMatrixAddRows(grid, 0, flat.data(), nullptr, nullptr, int(table.size()));
    // Columns widen to their longest cell (at most 40 characters); with
    // widths given, to their heading too.
    auto st = gridStates().find(grid);
    const bool given = st != gridStates().end() && st->second.fixedWidths;
    if (given) {
        // Added to table only for measuring, after the content rows have gone to the matrix, so it
        // does not show up as a row.
        std::vector<std::string> heading;
        for (int c = 0; c < columns; ++c) heading.push_back(XmLGridHeadingText(grid, c));
        table.push_back(std::move(heading));
    }
    short *widths = nullptr;
    XtVaGetValues(grid, XmNcolumnWidths, &widths, nullptr);
    if (widths) {
        std::vector<short> wider(widths, widths + columns);
        bool changed = false;
        for (const auto &row : table)
            for (int c = 0; c < columns; ++c) {
                // One character more than the text, capped at 40: a text of 11 characters asks for
                // 12, one of 60 asks for 40. Columns only grow here; a wider one keeps its width.
                const short want = short(std::min<size_t>(row[size_t(c)].size() + 1, 40));
                if (want > wider[size_t(c)]) {
                    wider[size_t(c)] = want;
                    changed = true;
                }
            }
        if (changed) XtVaSetValues(grid, XmNcolumnWidths, wider.data(), nullptr);
    }
}

int XmLGridRowCount(Widget grid) { return grid ? XbaeMatrixNumRows(grid) : 0; }

const char *XmLGridCellText(Widget grid, int row, int column) {
    if (!grid || row < 0 || column < 0 || row >= XbaeMatrixNumRows(grid) || column >= columnsOf(grid)) return "";
    String s = XbaeMatrixGetCell(grid, row, column);
    return s ? s : "";
}

// Any negative index means the whole range. In a grid of three rows and three columns, row 1 with
// column -1 covers rows 1 to 1 and columns 0 to 2. Cells are set one by one, so where two calls
// overlap the later one wins.
void XmLGridSetCellBackground(Widget grid, int row, int column, Pixel pixel) {
    if (!grid) return;
    const int rows = XbaeMatrixNumRows(grid), columns = columnsOf(grid);
    if (column >= columns || row >= rows) return;
    const int r0 = row < 0 ? 0 : row, r1 = row < 0 ? rows : row + 1;
    const int c0 = column < 0 ? 0 : column, c1 = column < 0 ? columns : column + 1;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) XbaeMatrixSetCellBackground(grid, r, c, pixel);
}

void XmLGridAddSelectCallback(Widget grid, XtCallbackProc proc, XtPointer client) {
    if (!grid || !proc) return;
    // The same pointer goes into the grid's list and to the handlers, because clickSelects finds
    // out by comparing pointers whether it serves the first hook.
    auto *hook = new SelectHook{proc, client};
    stateOf(grid).selectHooks.push_back(hook);
    watchReleases(grid, hook);
}

void XmLGridSelectRow(Widget grid, int row) {
    if (!grid) return;
    // Clears before the range check, so any row outside the grid, not just -1, ends with nothing
    // selected. The focused row is not touched here.
    XbaeMatrixDeselectAll(grid);
    if (row < 0 || row >= XbaeMatrixNumRows(grid)) return;
    XbaeMatrixSelectRow(grid, row);
    XbaeMatrixMakeCellVisible(grid, row, 0);
}

std::vector<int> XmLGridSelectedRows(Widget grid) {
    std::vector<int> rows;
    if (!grid) return rows;
    const int n = XbaeMatrixNumRows(grid);
    for (int r = 0; r < n; ++r)
        if (XbaeMatrixIsRowSelected(grid, r)) rows.push_back(r);
    return rows;
}

void XmLGridSetRowSelected(Widget grid, int row, bool selected) {
    if (!grid || row < 0 || row >= XbaeMatrixNumRows(grid)) return;
    if (selected) XbaeMatrixSelectRow(grid, row);
    else XbaeMatrixDeselectRow(grid, row);
}

void XmLGridSetMultipleSelection(Widget grid, bool on) {
    if (grid) stateOf(grid).multiple = on;
}

void XmLGridFocusRow(Widget grid, int row) {
    if (!grid) return;
    const int rows = XbaeMatrixNumRows(grid);
    GridState &g = stateOf(grid);
    // A row outside the grid clears the focus. Focusing alone does not change the selection.
    g.focusRow = row >= 0 && row < rows ? row : -1;
    if (g.focusRow >= 0) XbaeMatrixMakeCellVisible(grid, g.focusRow, 0);
}

int XmLGridFocusedRow(Widget grid) {
    if (!grid) return -1;
    auto it = gridStates().find(grid);
    if (it == gridStates().end()) return -1;
    // After a refill with fewer rows the kept index may be too large: focus 5 with three rows
    // reads as -1.
    return it->second.focusRow < XbaeMatrixNumRows(grid) ? it->second.focusRow : -1;
}

int XmLGridColumnCount(Widget grid) { return grid ? columnsOf(grid) : 0; }

void XmLGridSetHeadedStrings(Widget grid, const char *text) {
    if (!grid) return;
    const std::string all = text ? text : "";
    const size_t end = all.find('\n');
    // The heading has to come first, because the fill cuts and pads its rows to the column count
    // set here. Text without a newline is all heading and leaves no rows.
    XmLGridSetHeadings(grid, all.substr(0, end).c_str());
    XmLGridSetStrings(grid, end == std::string::npos ? "" : all.c_str() + end + 1);
}

const char *XmLGridHeadingText(Widget grid, int column) {
    if (!grid || column < 0 || column >= columnsOf(grid)) return "";
    String s = XbaeMatrixGetColumnLabel(grid, column);
    return s ? s : "";
}

void XmLGridSetSimpleWidths(Widget grid, const char *widths) {
    if (!grid || !widths) return;
    std::vector<short> wanted;
    for (const char *p = widths; *p;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        char *end = nullptr;
        const long n = std::strtol(p, &end, 10);
        // What was read before the bad item still counts: "30c x 5c" sets the first column only.
        if (end == p) break;  // not a number: the rest is ignored
        // Kept between 1 and 500, so zero and negative numbers become 1 and the value fits a
        // short.
        wanted.push_back(short(std::clamp(n, 1L, 500L)));
        p = end;
        while (*p && *p != ' ' && *p != '\t') ++p;  // the unit ("c")
    }
    GridState &g = stateOf(grid);
    g.fixedWidths = true;
    // Kept, so that later headings apply it again.
    g.widthsText = widths;
    const int columns = columnsOf(grid);
    short *current = nullptr;
    XtVaGetValues(grid, XmNcolumnWidths, &current, nullptr);
    // The text is already stored by now, so widths given while there are no columns take effect
    // with the next heading.
    if (columns <= 0) return;
    std::vector<short> all(current ? current : nullptr, current ? current + columns : nullptr);
    // Columns without a current width start at 8; the wanted widths then replace the leading ones,
    // and surplus entries are ignored.
    all.resize(size_t(columns), 8);
    for (size_t c = 0; c < wanted.size() && c < all.size(); ++c) all[c] = wanted[c];
    XtVaSetValues(grid, XmNcolumnWidths, all.data(), nullptr);
}

void XmLGridSetColumnAlignment(Widget grid, int first, int last, int alignment) {
    if (!grid) return;
    GridState &g = stateOf(grid);
    const unsigned char value = alignment == 2 ? XmALIGNMENT_END
                                : alignment == 1 ? XmALIGNMENT_CENTER
                                                 : XmALIGNMENT_BEGINNING;
    if (last < first || first < 0) return;
    // Columns skipped over become left-aligned: on an empty list, setting column 2 to right gives
    // left, left, right. Columns the grid does not have yet are accepted and kept for a later
    // heading.
    if (g.alignments.size() <= size_t(last)) g.alignments.resize(size_t(last) + 1, XmALIGNMENT_BEGINNING);
    for (int c = first; c <= last; ++c) g.alignments[size_t(c)] = value;
    applyAlignments(grid, g);
}

Pixel XmLGridCellBackground(Widget grid, int row, int column) {
    if (!grid || row < 0 || column < 0 || row >= XbaeMatrixNumRows(grid) || column >= columnsOf(grid)) return 0;
    return XbaeMatrixGetCellBackground(grid, row, column);
}

int XmLGridSelectedRow(Widget grid) { return grid ? XbaeMatrixFirstSelectedRow(grid) : -1; }

void XmLGridAddActivateCallback(Widget grid, XtCallbackProc proc, XtPointer client) {
    if (!grid || !proc) return;
    auto *hook = new SelectHook{proc, client};
    // Kept out of selectHooks: such a hook neither moves the selection nor hears the row keys, and
    // acts only on the double releases found in released.
    hook->activate = true;
    watchReleases(grid, hook);
}

namespace {

void wheeled(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress || (event->xbutton.button != Button4 && event->xbutton.button != Button5)) return;
    Widget grid = w;
    while (grid && !XtIsSubclass(grid, xbaeMatrixWidgetClass)) grid = XtParent(grid);
    if (!grid) return;
    int top = 0;
    XtVaGetValues(grid, XmNtopRow, &top, nullptr);
    const int rows = XbaeMatrixNumRows(grid);
    top += event->xbutton.button == Button4 ? -3 : 3;
    // The upper limit comes first and zero last, so an empty grid ends at 0 and not at -1. With 30
    // rows, going down from 28 gives 31 and then 29; going up from 1 gives -2 and then 0.
    if (top > rows - 1) top = rows - 1;
    if (top < 0) top = 0;
    XtVaSetValues(grid, XmNtopRow, top, nullptr);
}

void watchWheel(Widget w) {
    XtAddEventHandler(w, ButtonPressMask, False, wheeled, nullptr);
    if (!XtIsComposite(w)) return;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) watchWheel(children[i]);
}

}  // namespace

void XmLGridEnableWheel(Widget grid) {
    if (grid) watchWheel(grid);
}

namespace {

void noEditing(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XbaeMatrixEnterCellCallbackStruct *>(call);
    if (cb) {
        // Refusing the entry stops the edit, and clearing map keeps the cell editor from appearing
        // over the cell.
        cb->doit = False;
        cb->map = False;
    }
}

// In list mode a press takes the keyboard focus to the grid, so that its
// row keys and the program's keys reach it.
void pressFocuses(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress || event->xbutton.button != Button1) return;
    Widget grid = w;
    while (grid && !XtIsSubclass(grid, xbaeMatrixWidgetClass)) grid = XtParent(grid);
    if (grid) XmProcessTraversal(grid, XmTRAVERSE_CURRENT);
}

// Up, Down, Prior, Next, Home and End move the focused row.
void rowKeys(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != KeyPress) return;
    Widget grid = w;
    while (grid && !XtIsSubclass(grid, xbaeMatrixWidgetClass)) grid = XtParent(grid);
    if (!grid) return;
    auto it = gridStates().find(grid);
    if (it == gridStates().end() || !it->second.listMode) return;
    const int rows = XbaeMatrixNumRows(grid);
    if (rows <= 0) return;
    // Index 0 is the key without modifiers, so Shift or Control with an arrow moves the row just
    // as the plain key does.
    const KeySym key = XLookupKeysym(&event->xkey, 0);
    int page = XbaeMatrixVisibleRows(grid);
    if (page < 1) page = 1;
    int row = it->second.focusRow;
    // Without a focused row the move starts from the first selected one, or else from row 0, so
    // the first Down in an untouched grid lands on row 1.
    if (row < 0) row = std::max(0, XbaeMatrixFirstSelectedRow(grid));
    switch (key) {
    case XK_Up: case XK_KP_Up: row -= 1; break;
    case XK_Down: case XK_KP_Down: row += 1; break;
    case XK_Prior: case XK_KP_Prior: row -= page; break;
    case XK_Next: case XK_KP_Next: row += page; break;
    case XK_Home: case XK_KP_Home: row = 0; break;
    case XK_End: case XK_KP_End: row = rows - 1; break;
    default: return;
    }
    // Needs at least one row, which the early return above ensures. At either end the row stays
    // put, yet the hooks still run.
    row = std::clamp(row, 0, rows - 1);
    XmLGridSelectRow(grid, row);
    XmLGridFocusRow(grid, row);
    // A key has no column, so 0 is reported, and event is the key press; a callback must check its
    // type before reading button fields.
    XmLGridCallbackStruct out{0, event, XmCONTENT, row, 0};
    const std::vector<SelectHook *> hooks = it->second.selectHooks;  // a callback may refill the grid
    for (SelectHook *hook : hooks) hook->proc(grid, hook->client, &out);
}

// Adds the handler to w and to each descendant existing now, since a key or press is delivered to
// whichever part's window it hits.
void watchEvents(Widget w, EventMask mask, XtEventHandler handler, XtPointer client) {
    XtAddEventHandler(w, mask, False, handler, client);
    if (!XtIsComposite(w)) return;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) watchEvents(children[i], mask, handler, client);
}
void watchKeys(Widget w, XtEventHandler handler, XtPointer client) { watchEvents(w, KeyPressMask, handler, client); }

void watchPresses(Widget w) { watchEvents(w, ButtonPressMask, pressFocuses, nullptr); }

}  // namespace

int XmLGridRowAtEvent(Widget grid, XEvent *event) {
    // Root coordinates are read from the button form of the event, so other event types are turned
    // away first.
    if (!grid || !event || (event->type != ButtonPress && event->type != ButtonRelease)) return -1;
    int row = -1, column = -1;
    if (!eventCell(grid, event, row, column) || row < 0 || row >= XbaeMatrixNumRows(grid)) return -1;
    return row;
}

void XmLGridSetListMode(Widget grid) {
    if (!grid) return;
    GridState &g = stateOf(grid);
    // A second call must not get past here, because XtAddCallback would enter noEditing again.
    if (g.listMode) return;
    g.listMode = true;
    XtAddCallback(grid, XmNenterCellCallback, noEditing, nullptr);
    XtVaSetValues(grid, XmNtraversalOn, True, nullptr);
    watchKeys(grid, rowKeys, nullptr);
    watchPresses(grid);
}

void XmLGridAddKeyHandler(Widget grid, XtEventHandler handler, XtPointer client) {
    if (grid && handler) watchKeys(grid, handler, client);
}

void XmLGridAddEventHandler(Widget grid, EventMask mask, XtEventHandler handler, XtPointer client) {
    if (grid && handler && mask) watchEvents(grid, mask, handler, client);
}

// ---- read-only cells (the fabric list) ----

void XmLGridSetReadOnly(Widget grid) {
    // Takes just the editing block from list mode: listMode stays unset and neither rowKeys nor
    // pressFocuses is installed.
    if (grid) XtAddCallback(grid, XmNenterCellCallback, noEditing, nullptr);
}
