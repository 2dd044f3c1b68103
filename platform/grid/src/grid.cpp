#include "grid/grid.h"
#include <Xbae/Matrix.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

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
    int columns = 0;
    XtVaGetValues(grid, XmNcolumns, &columns, nullptr);
    return columns;
}

struct SelectHook {
    XtCallbackProc proc;
    XtPointer client;
    bool activate = false;  // only the second of two quick releases on one row
    Time lastTime = 0;
    int lastRow = -1;
};

// A button-1 release anywhere on the matrix or its parts: a content cell,
// or a heading when it lies above the first row in a column's range.
void released(Widget w, XtPointer client, XEvent *event, Boolean *) {
    if (event->type != ButtonRelease || event->xbutton.button != Button1) return;
    auto *hook = static_cast<SelectHook *>(client);
    Widget grid = w;
    while (grid && !XtIsSubclass(grid, xbaeMatrixWidgetClass)) grid = XtParent(grid);
    if (!grid) return;
    int row = -1, column = -1;
    // The place is taken on the matrix's own window: a release may reach a
    // child (the clip window or the cell editor) with its own coordinates.
    XEvent onMatrix = *event;
    Position gx = 0, gy = 0;
    XtTranslateCoords(grid, 0, 0, &gx, &gy);
    onMatrix.xbutton.window = XtWindow(grid);
    onMatrix.xbutton.x = event->xbutton.x_root - gx;
    onMatrix.xbutton.y = event->xbutton.y_root - gy;
    // Row -1: the column heading.
    if (!XbaeMatrixGetEventRowColumn(grid, &onMatrix, &row, &column) || column < 0 || row < -1) return;
    XmLGridCallbackStruct out{0, event, row < 0 ? XmHEADING : XmCONTENT, row < 0 ? 0 : row, column};
    if (hook->activate) {
        const Time t = event->xbutton.time;
        const bool twice = row >= 0 && row == hook->lastRow && t - hook->lastTime < 500;
        hook->lastTime = t;
        hook->lastRow = twice ? -1 : row;
        if (!twice) return;
    }
    hook->proc(grid, hook->client, &out);
}

void watchReleases(Widget w, SelectHook *hook) {
    XtAddEventHandler(w, ButtonReleaseMask, False, released, hook);
    if (!XtIsComposite(w)) return;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) watchReleases(children[i], hook);
}

}  // namespace

Widget XmLCreateGrid(Widget parent, String name, ArgList args, Cardinal nargs) {
    if (!parent) return nullptr;
    return XtCreateWidget(name, xbaeMatrixWidgetClass, parent, args, nargs);
}

void XmLGridSetHeadings(Widget grid, const char *line) {
    if (!grid) return;
    std::string text = line ? line : "";
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::vector<std::string> cells = splitCells(text);
    std::vector<String> labels;
    std::vector<short> widths;
    for (const std::string &c : cells) {
        labels.push_back(const_cast<char *>(c.c_str()));
        widths.push_back(short(c.size() < 8 ? 8 : c.size() + 2));
    }
    // Column count first, without rows the matrix takes any count.
    XbaeMatrixDeleteRows(grid, 0, XbaeMatrixNumRows(grid));
    XtVaSetValues(grid, XmNcolumns, int(cells.size()), XmNcolumnLabels, labels.data(), XmNcolumnWidths, widths.data(),
                  nullptr);
}

void XmLGridSetStrings(Widget grid, const char *text) {
    if (!grid) return;
    const int rows = XbaeMatrixNumRows(grid);
    if (rows > 0) XbaeMatrixDeleteRows(grid, 0, rows);
    const int columns = columnsOf(grid);
    if (!text || !*text || columns <= 0) return;
    std::vector<std::vector<std::string>> table;
    std::string all = text;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::vector<std::string> cells = splitCells(all.substr(start, end - start));
        cells.resize(size_t(columns));
        table.push_back(std::move(cells));
        start = end + 1;
    }
    std::vector<String> flat;
    for (auto &row : table)
        for (auto &c : row) flat.push_back(const_cast<char *>(c.c_str()));
    XbaeMatrixAddRows(grid, 0, flat.data(), nullptr, nullptr, int(table.size()));
    // Columns widen to their longest cell (at most 40 characters).
    short *widths = nullptr;
    XtVaGetValues(grid, XmNcolumnWidths, &widths, nullptr);
    if (widths) {
        std::vector<short> wider(widths, widths + columns);
        bool changed = false;
        for (const auto &row : table)
            for (int c = 0; c < columns; ++c) {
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

void XmLGridSetCellBackground(Widget grid, int row, int column, Pixel pixel) {
    if (!grid || column < 0 || column >= columnsOf(grid)) return;
    const int rows = XbaeMatrixNumRows(grid);
    for (int r = row < 0 ? 0 : row; r < (row < 0 ? rows : row + 1) && r < rows; ++r)
        XbaeMatrixSetCellBackground(grid, r, column, pixel);
}

void XmLGridAddSelectCallback(Widget grid, XtCallbackProc proc, XtPointer client) {
    if (!grid || !proc) return;
    watchReleases(grid, new SelectHook{proc, client});
}

void XmLGridSelectRow(Widget grid, int row) {
    if (!grid) return;
    XbaeMatrixDeselectAll(grid);
    if (row < 0 || row >= XbaeMatrixNumRows(grid)) return;
    XbaeMatrixSelectRow(grid, row);
    XbaeMatrixMakeCellVisible(grid, row, 0);
}

int XmLGridSelectedRow(Widget grid) { return grid ? XbaeMatrixFirstSelectedRow(grid) : -1; }

void XmLGridAddActivateCallback(Widget grid, XtCallbackProc proc, XtPointer client) {
    if (!grid || !proc) return;
    auto *hook = new SelectHook{proc, client};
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

// ---- column widths, alignments and read-only cells (the fabric list) ----

#include <cstdlib>

void XmLGridSetCharacterWidths(Widget grid, const char *widths) {
    if (!grid || !widths) return;
    const int columns = columnsOf(grid);
    if (columns <= 0) return;
    short *now = nullptr;
    XtVaGetValues(grid, XmNcolumnWidths, &now, nullptr);
    std::vector<short> out(size_t(columns), 8);
    if (now) out.assign(now, now + columns);
    const char *p = widths;
    for (int c = 0; c < columns && *p; ++c) {
        char *end = nullptr;
        const long w = std::strtol(p, &end, 10);
        if (end == p) break;
        if (w > 0 && w < 1000) out[size_t(c)] = short(w);
        p = end;
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
    }
    XtVaSetValues(grid, XmNcolumnWidths, out.data(), nullptr);
}

void XmLGridSetRightAlignedColumns(Widget grid, const char *flags) {
    if (!grid || !flags) return;
    const int columns = columnsOf(grid);
    if (columns <= 0) return;
    // Xbae copies the arrays it is given.
    std::vector<unsigned char> align(size_t(columns), XmALIGNMENT_BEGINNING);
    for (int c = 0; c < columns && flags[c]; ++c)
        if (flags[c] == '1') align[size_t(c)] = XmALIGNMENT_END;
    XtVaSetValues(grid, XmNcolumnAlignments, align.data(), XmNcolumnLabelAlignments, align.data(), nullptr);
}

namespace {

void refuseEdit(Widget, XtPointer, XtPointer call) {
    if (auto *cb = static_cast<XbaeMatrixEnterCellCallbackStruct *>(call)) cb->doit = False;
}

}  // namespace

void XmLGridSetReadOnly(Widget grid) {
    if (grid) XtAddCallback(grid, XmNenterCellCallback, refuseEdit, nullptr);
}
