// The fabric browser's list view without X: one row per shown fabric, one
// column per technical number (15 columns, 16 with subfolders included, the
// subfolder column second), the heading texts, widths and alignments, the
// sort key of each heading and the rows' texts. The grid and its preview are
// fabric_list_x.cpp.
#pragma once

#include <string>

#include "browse/fabric_icons.h"

struct FabricListState {
    int sortedColumn = 0;   // the grid column shown sorted (coloured)
    int selectedItem = -1;  // index into fabricItems; -1 none
};
extern FabricListState fabricList;

// 16 with subfolders included, else 15.
int fabricListColumnCount();
// The grid's column widths in characters ("25c 17c 8c ...").
const char *fabricListWidths();
// Whether a grid column holds numbers (right-aligned).
bool fabricListColumnIsNumeric(int column);
// The sort key of a heading click on grid column k; -1 for no column.
int fabricListColumnKey(int column);
// The heading row: "Name|Date|Weave X|Weave Y|...\n" from the message texts.
std::string fabricListHeadingLine();
// One row's cells, "|"-separated and ending in "\n".
std::string fabricListRowLine(const FabricBrowseItem &item);
// The rows of the shown fabrics in order.
std::string fabricListRowsText();
// "%d.%b.%Y %H:%M" in local time.
std::string fabricListDate(int32_t seconds);
// The item of a grid row (-1 outside), and the row of an item (-1 when not
// shown).
int fabricListItemOfRow(int row);
int fabricListRowOfItem(int item);
// Forgets the sorted column and the selection (the list is rebuilt).
void resetFabricList();
// Makes row current for the browser's commands: the selected item and the
// browser's position. False outside the rows.
bool selectFabricListRow(int row);
