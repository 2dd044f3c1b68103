// The fabric browser's list view: columns, headings and the rows' texts.
#include "browse/fabric_list.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <ctime>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"
#include "shell/texthelpers.h"

// Turns the browser's item array into the text of a list grid: headings, column widths,
// alignments, sort keys and one "|"-separated line per shown fabric. A single column table drives
// the headings, alignments and sort keys, and an optional subfolder column is slipped in second
// while subfolders are included. Rows follow fabricOrder, so filtering and sorting must be done
// before the row texts are built or a row is mapped to its item. The selection is kept as an item
// index, which stays meaningful when a new sort moves the fabric to another row.
const char *message(int n);

FabricListState fabricList;

namespace {

// The columns without the subfolder column: heading message, the suffix of
// a pair's heading, numeric, the sort key of a click.
struct Column {
    int message;
    const char *suffix;
    bool numeric;
    int key;
};
// The order here must match the values printed by fabricListRowLine and the widths in
// fabricListWidths. Keys don't follow column order: the file size comes last but sorts by key 1.
constexpr Column kColumns[15] = {
    {34, "", false, 0},     {194, "", false, 2},   {6, " X", true, 3},   {6, " Y", true, 4},
    {51, "", true, 6},      {63, " X", true, 17},  {63, " Y", true, 18}, {52, "", true, 16},
    {48, "", true, 14},     {239, "", true, 12},   {49, "", true, 15},   {239, "", true, 13},
    {172, "", true, 19},    {288, "", true, 20},   {481, "", true, 1},
};
constexpr int kSubfolderMessage = 699;
constexpr int kSubfolderKey = 21;

bool withSubfolders() { return fabricIncludeSubfolders != 0; }

// Grid column -> index into kColumns; -1 the subfolder column.
int columnIndex(int column) {
    // There is no range check here, so callers test the column first. With subfolders, grid column
    // 2 gives index 1 (the date) and column 15 gives 14.
    if (!withSubfolders()) return column;
    if (column == 1) return -1;
    return column == 0 ? 0 : column - 1;
}

const char *text(int n) {
    const char *m = message(n);
    return m ? m : "";
}

// A cell's text: the grid separates cells by "|" and rows by line ends.
std::string cell(const char *s) {
    std::string out = s ? s : "";
    // A separator inside a name would split the cell and shift the rest of the row, so "a|b" is
    // shown as "a?b".
    for (char &c : out)
        if (c == '|' || c == '\n' || c == '\r') c = '?';
    return out;
}

const char *subfolderOf(const FabricBrowseItem &item) {
    // An index outside the list gives an empty cell rather than a read past its end.
    if (!fabricSubfolders || item.subfolderIndex >= fabricSubfolderCount) return "";
    const char *s = fabricSubfolders[item.subfolderIndex];
    return s ? s : "";
}

}  // namespace

int fabricListColumnCount() { return withSubfolders() ? 16 : 15; }

const char *fabricListWidths() {
    // Fixed widths; a longer heading is cut by its column.
    return withSubfolders() ? "25c 20c 17c 8c 8c 8c 8c 8c 8c 6c 5c 6c 5c 6c 6c 10c"
                            : "25c 17c 8c 8c 8c 8c 8c 8c 6c 5c 6c 5c 6c 6c 10c";
}

bool fabricListColumnIsNumeric(int column) {
    if (column < 0 || column >= fabricListColumnCount()) return false;
    const int i = columnIndex(column);
    // The subfolder column's -1 must be ruled out before indexing the table; it counts as text.
    return i >= 0 && kColumns[i].numeric;
}

int fabricListColumnKey(int column) {
    if (column < 0 || column >= fabricListColumnCount()) return -1;
    const int i = columnIndex(column);
    return i < 0 ? kSubfolderKey : kColumns[i].key;
}

std::string fabricListHeadingLine() {
    std::string line;
    for (int c = 0; c < fabricListColumnCount(); ++c) {
        if (c > 0) line += "|";
        const int i = columnIndex(c);
        if (i < 0) {
            line += text(kSubfolderMessage);
        } else {
            line += text(kColumns[i].message);
            line += kColumns[i].suffix;
        }
    }
    return line + "\n";
}

std::string fabricListDate(int32_t seconds) {
    char when[64] = "";
    const time_t t = seconds;
    struct tm parts;
    // If the time can't be converted, the text stays empty.
    if (localtime_r(&t, &parts)) std::strftime(when, sizeof when, "%d.%b.%Y %H:%M", &parts);
    return when;
}

std::string fabricListRowLine(const FabricBrowseItem &it) {
    std::string line = cell(it.name);
    if (withSubfolders()) line += "|" + cell(subfolderOf(it));
    // Item densities are per cm; with the flag set, 20 threads per cm are shown as 50.80 per inch.
    const double warp = fabricSortFilter.densityPerInch[0] ? double(it.warpDensity) * 2.54 : double(it.warpDensity);
    const double weft = fabricSortFilter.densityPerInch[1] ? double(it.weftDensity) * 2.54 : double(it.weftDensity);
    char rest[512];
    std::snprintf(rest, sizeof rest, "|%s|%u|%u|%u|%.2f|%.2f|%u|%u|%u|%u|%u|%u|%u|%s\n",
                  fabricListDate(it.modifiedTime).c_str(), it.weaveWidth, it.weaveHeight, it.shafts, warp, weft,
                  it.totalEnds, it.warpThreads, unsigned(it.warpColors), it.weftThreads, unsigned(it.weftColors),
                  it.spacingCount1, it.spacingCount2,
                  formatThousands((long long)fabricItemFileSize(it), 0, nullptr));
    return line + rest;
}

std::string fabricListRowsText() {
    std::string out;
    // Without an order array the result is empty, whatever the shown count.
    for (int k = 0; k < fabricShownCount && fabricOrder; ++k) out += fabricListRowLine(fabricItems[fabricOrder[k]]);
    return out;
}

int fabricListItemOfRow(int row) {
    if (!fabricOrder || row < 0 || row >= fabricShownCount || row >= fabricItemCount) return -1;
    return int(fabricOrder[row]);
}

int fabricListRowOfItem(int item) {
    // Linear search through the shown rows; a fabric hidden by the filter gives -1, and the grid's
    // fill then falls back to row 0.
    for (int k = 0; k < fabricShownCount && fabricOrder; ++k)
        if (int(fabricOrder[k]) == item) return k;
    return -1;
}

void resetFabricList() { fabricList = FabricListState{}; }

bool selectFabricListRow(int row) {
    const int item = fabricListItemOfRow(row);
    // A row outside the list leaves the selection and position untouched, so stepping down from
    // the last row changes nothing.
    if (item < 0) return false;
    fabricList.selectedItem = item;
    // Browser positions count the folders first: with 3 folders, row 2 is position 5.
    setFabricPosition(fabricFolderCount + row);
    return true;
}
