// The image browser's state and logic, shared by the weaving and the drape
// program: the display-mode word, the folder history ring, the records and
// folder cells of the listed folder, the grid layout, the scroll bar, cursor
// moves, the jump by first character, the window title, the tooltip and
// caption texts and the name split of folder cells. No X here: the window is
// image_browse_x.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iconio/qiconio.h"

// Display-mode word (setup key BROWSE_IMAGE_DISPLAY=).
enum : int {
    kImageRepeat = 0x1,          // the preview and the renderer tile the image
    kImageHideExtension = 0x2,   // the name line without the file extension
    kImageSubFolderPath = 0x4,   // the sub-folder path above the captions
    kImageCursorCell = 0x8,      // only in a cell call: the cell under the cursor
    kImageDateLine = 0x10,
    kImageSizeLine = 0x20,       // size, format and colours
    kImageFileSizeLine = 0x40,   // also the total size in the title
    kImageNameLine = 0x80,
    kImageFolderCounts = 0x100,  // folder cells show their two counts
    kImageVectorWorkers = 0x200, // vector files get their icons from the workers
};
constexpr int kImageDisplayDefault = kImageNameLine | kImageSizeLine | kImageFileSizeLine | kImageDateLine | 0x100 |
                                     kImageRepeat;
constexpr int kStatusUnreadable = 6;

// The folders listed, newest last: 64 entries with a sequence number each.
struct ImageBrowseHistory {
    static constexpr int kSize = 64;
    std::string path[kSize];
    int seq[kSize];
    int index = -1;
    ImageBrowseHistory() { clear(); }
    void clear();
    // A folder equal to the current entry is not pushed again.
    void push(const std::string &folder);
    // The folder to go back to (the current entry when the listed folder is
    // another); null: nothing to go back to (the bell).
    const std::string *back(const std::string &listed);
    const std::string *forward();
};

// A cell of a folder holding the sub-folder's name and its two counts
// (files, image files; filled when shown).
struct ImageBrowseFolder {
    std::string name;
    int files = 0, images = 0;
};

struct ImageBrowseState {
    int initialised = 0;
    int display = kImageDisplayDefault;
    int sortKey = 0, reverse = 0, listView = 0;
    int filterFlag = 0, filterRequested = 0, formatFilter = 0;
    // Sort and filter: the key last chosen in the icon view's menu, the list
    // view's sorted column; the filter's lowered text, colour-type choice
    // (0 all, 1 bilevel, 2 indexed, 3 RGB, 4 RGB with alpha; the format
    // choice is formatFilter) and four rules (attribute 0 none, 1 width,
    // 2 height, 3 width and height, 4 age in days, 5 colour count; relation
    // 0 greater, 1 less, 2 equal; value within 1 .. filterMax).
    int iconSortKey = 0, listColumn = 0;
    std::string filterText;
    int colourChoice = 0;
    struct Rule {
        int attribute = 0, relation = 0, value = 10;
    } rules[4];
    int filterMax = 65520;
    int sharedFolders = 0;  // new folders get mode 0777 (FIX_WRITE_PERMISSIONS=)
    int includeSubFolders = 0;
    // The listing: records (each icon keeps its own palette), the
    // sub-folder names of the records (index 0: the listed folder), the
    // folder cells, and the position map (record indices in display order,
    // visible records first).
    std::vector<BrowseImageRecord> records;
    std::vector<std::string> subFolders;
    std::vector<ImageBrowseFolder> folders;
    std::vector<int> positionMap;
    int visibleCount = 0;
    int cursor = 0, current = 0;
    // Layout.
    int cellWidth = 100, cellHeight = 120, columns = 1, rows = 1, firstRow = 0, lastColumns = 0;
    // Preview.
    int previewShown = 0, zoom = 2, fit = 0;
    double fitScale = 1.0;
    int panX = 0, panY = 0, pointerX = 0, pointerY = 0;
    // Run flags.
    int iconPassRunning = 0, slideShow = 0 /* 1 in order, 2 random */, iconWalk = 0, dragging = 0;
    // Host hand-over.
    void (*loadHook)(const char *path) = nullptr;
    std::string title, subtitle, startFile;  // the icon base folder is the icon library's
    std::string browseFile;  // folder and file name; its folder part is listed
    std::string listedFolder;
    int units = 1, workers = 2, paintDigit = 4, buttonIcons = 1;
    int sizeLineSwitched = 0;  // the size line was hidden for a folder of 1 x 1 records
    // Escape with no preview shown hides the browser: the drape program's
    // choice (its users asked for it), off in the weaving program, where
    // Escape only closes the preview.
    int escapeHides = 0;
    ImageBrowseHistory history;
};
extern ImageBrowseState imageBrowse;

// Texts from the host: its message file and its size formatting. Unset: the
// number as text and plain digits.
struct ImageBrowseTexts {
    const char *(*message)(int n) = nullptr;
    std::string (*fileSize)(uint64_t bytes) = nullptr;
    const char *(*formatName)(int format) = nullptr;
    // The loader's short menu label and its logo icon's name (the filter's
    // format menu); unset: the format name and no logo.
    const char *(*formatMenuLabel)(int format) = nullptr;
    const char *(*formatLogo)(int format) = nullptr;
};
extern ImageBrowseTexts imageBrowseTexts;
std::string imageBrowseMessage(int n);

// ---- the first call and the accessors ----
void initImageBrowse();
void resetImageBrowseForTesting();
// The display word as the setup file gives it. The program keeps the
// setting (its setup writer reads it, with the sort key and the filter
// flag, from its own settings); the window reports each change through
// ImageBrowseHost::displayChanged.
void setImageBrowseDisplay(int mode);
int getImageBrowseDisplay();
// The sort key, through which the setup reader stores BROWSE_IMAGE_SORT= and
// whose value its writer writes; the filter switch (BROWSE_WITH_FILTER=).
int *getImageBrowseSortRef();
int getImageBrowseFilterFlag();
void setOpenWithPaintProgram(int digit);
void setIconWorkerCount(int count);
void setImageBrowseUnits(int flag);
void setImageBrowseLoadHook(void (*hook)(const char *path));
void setImageBrowseTitle(const char *text);
void setImageBrowseSubtitle(const char *folder);
void setImageBrowseHistoryDir(const char *folder);
void setImageBrowseStartFile(const char *path);
// The browse file: its folder part is what the next listing shows, its file
// part the record the cursor goes to. A folder is taken as the folder.
void setImageBrowseFile(const char *path);
void setButtonIconsEnabled(int flag);
extern int iconsEnabled;

// Command numbers: client data that is no number counts as 0; -1 for numbers
// outside 0 .. 99 (nothing to do).
int imageBrowseCommandNumber(const char *client);

// ---- listing ----
// The folder part of a browse file ("/a/b/c.png" -> "/a/b", "/x" -> "/").
std::string folderPartOf(const std::string &path);
std::string filePartOf(const std::string &path);
// Frees the records and folder cells.
void clearImageBrowseListing();
// Total positions: folder cells and visible records.
int imageBrowseTotal();
// The record index at a position; -1 for folder cells and past the end.
int imageRecordAtPosition(int position);
// The path of a record ("%s/%s" or "%s/%s/%s" with its sub-folder).
std::string imageRecordPath(int record);
// Filters (with the filter flag) and sorts: the position map of all records,
// visible first, in the order of the sort key and the reverse flag.
void sortImagePositionMap();

// ---- sort and filter (image_browse_sort.cpp) ----
constexpr int kImageSortKeys = 14;
// Compares two records by a sort key in its natural order, turned round by
// reverse (key 7's name tie-break stays ascending): < 0 when a comes first.
int compareImageRecords(int key, const BrowseImageRecord &a, const BrowseImageRecord &b, bool reverse,
                        const char *subA = "", const char *subB = "");
// Whether a record passes the filter of the state (now: seconds since
// 1970, for the age rule).
bool imageRecordPasses(const BrowseImageRecord &r, long long now);
// Sets every record's visible flag (all with the filter off) and the
// visible count.
void applyImageFilter();
// The direction button's icon: table A by the sort key in icon view, table
// B by the list's sorted column in list view.
const char *imageSortDirectionIcon(bool listView, int keyOrColumn, bool reverse);
// The sort key of a click on list heading `column` (columns counted with
// the sub-folder column when it is shown).
int imageListColumnKey(int column, bool subFolders);
// The filter's format menu, one entry per button: entry 0 message 47 (all
// formats), then each loader format with a label, labelled with its short
// menu label and carrying its logo's icon name ("" for none).
struct ImageFormatMenuEntry {
    int format;
    std::string label, logo;
};
std::vector<ImageFormatMenuEntry> imageFormatMenuEntries(int formatCount);
// Cursor and current record after a listing: the record named `file` when
// listed, else position 0 (with no folders the first record in order).
void placeImageCursorOn(const std::string &file);

// The icon-making rules: an icon is missing when the record has no icon data
// (or is a 0 x 0 vector file) and is readable; large when it has 57600 pixels
// or more, or is a vector file while display bit 0x200 is set.
bool imageIconMissing(const BrowseImageRecord &r);
bool imageIsLarge(const BrowseImageRecord &r, int display);
// The exchange pass over a queue of records: one pass, heavier first.
void exchangePassByWeight(std::vector<int> *queue);

// ---- layout, scrolling, cursor ----
int imageCaptionLines(int display);
// Cell size from the icon edge and line height; columns and rows from the
// drawing area's size.
void layoutImageGrid(int areaWidth, int areaHeight, int iconSize, int lineHeight);
struct ImageScroll {
    bool managed = false;
    int value = 0, slider = 1, maximum = 1, page = 1;
};
// The scroll bar for the state's layout, total and cursor; also sets the
// first row.
ImageScroll updateImageScrollState();
// The new cursor position for a move by delta: -1 when the cursor cannot
// move (at 0 going back, at the last position going on).
int imageCursorTarget(int delta);
// Takes position as the cursor and its record as current.
void setImageCursor(int position);
bool imageCursorVisible(int position);
// The next position after the cursor, cyclically, whose folder or record
// name starts with c: its position; -1 none (the bell); -2 fewer than 2
// positions (nothing).
int imageFindByFirstChar(char c);
// The position under a point of the view; -1 outside the positions or the
// full rows and columns.
int imagePositionAt(int x, int y);

// ---- texts ----
// Where a folder name too wide for the cell is split into two lines: the
// second line starts at the returned index.
size_t splitFolderName(const std::string &name);
// The name line: with hideExtension the name without its extension (the last
// "." among the final six characters).
std::string imageNameLine(const std::string &name, bool hideExtension);
std::string imageSizeLine(const BrowseImageRecord &r, bool withFormat);
std::string imageDateText(int32_t time);
std::vector<std::string> imageCaptionLines(const BrowseImageRecord &r, int display);
std::vector<std::string> imageSubFolderLines(const BrowseImageRecord &r, int display);
std::string imageBrowseTitleText();
std::string imageRecordTooltip(int record);
std::string imageFolderTooltip(const std::string &listed, const std::string &name);
std::string imageDragText(int record);
// After a listing: -1 hide the size line (more than 100 records, all 1 x 1),
// 1 show it again, 0 leave it. Updates the display word and the memory.
int autoSizeLine();

// ---- file operations without a window (image_browse_files.cpp) ----
// The colour text of a record: bilevel, RGB and RGB with alpha by message,
// indexed its colour count (0 = 256).
std::string imageColourText(const BrowseImageRecord &r);
// The visible records in display order as CSV lines: name, (sub-folder,)
// date, format, width, height, colours, dpi x and y (times 1000), size.
// Fields with a comma, quote or line break are quoted.
std::string imageBrowseCsvText();
std::string imageBrowseCsvPath();
// Written through a new file renamed over `path` (mode 0600); on failure
// message 143 and the name are printed and false returned.
bool writeImageBrowseCsv(const std::string &path);
// The paint program (default: "pictol" beside the running program) and the
// image opened in it, waited for: -1 when it cannot start, 1 for exit
// status 0, else 0.
void setImageBrowsePaintProgram(const char *path);
std::string imageBrowsePaintProgram();
// The paint program of FOLDER for a version digit: "pictol<digit>" when the
// folder holds one that can run, else "pictol".
std::string paintProgramInFolder(const std::string &folder, int digit);
int openImageInPaintProgram(const std::string &imagePath);
// A record taken out of the listing (its file is gone): the last record
// takes its place, the map is sorted again without drawing and the cursor
// goes to min(old position - folders, records - 1), at least 0.
void dropImageRecord(int record);
// Removes a record's file and the record: 0, or the message number of the
// failure (419 not removed).
int deleteImageBrowseFile(int record);
// Moves a record's file into the folder cell at folderPosition (a drag
// released on it): the file keeps its name and keeps its mode; the record
// leaves the listing as after a delete. 0, or the message number of the
// failure: 157 the folder is not writable, 722 the name exists there, 143
// not moved; -1 no such record or folder cell. *path names the failure's
// path.
int moveImageToFolder(int record, int folderPosition, std::string *path);
// Removes an empty folder of the listed folder: 0, 157 not writable, 719
// not empty.
int deleteImageBrowseFolder(const std::string &name);
// Makes a folder in the listed folder: 0, -1 no name (the bell), 722 it
// exists, 9 it cannot be made.
int makeImageBrowseFolder(const std::string &name);
// Renames the folder cell or record at a position to `text` (confirmed:
// the user agreed to replace an existing file): 0 a record renamed in
// place (sorted again, current), 1 renamed and the folder to be listed
// again, 2 the same name (nothing), -1 no valid entry or name, 158 the
// file exists (ask), 157 not writable, 722 a folder of that name exists;
// *path names the path of a failure or question.
int renameImageBrowseEntry(int position, const std::string &text, bool confirmed, std::string *path);

// ---- the list view's grid (image_browse_list.cpp) ----
// Sub-folders are listed: the list has the sub-folder column.
bool imageListSubFolders();
// 12 columns with the sub-folder column, else 11.
int imageListColumnCount();
// The grid's "simpleWidths".
const char *imageListWidths();
// The alignment of a grid column: 0 left (name, sub-folder, format), 2 right.
int imageListAlignment(int column);
// A record's row colour: 0 white, 1 bilevel, 2 RGB, 3 RGB with alpha, 4
// vector file; and its cell background ("#E0E0E0" ...).
int imageListRowClass(const BrowseImageRecord &r);
const char *imageListRowColour(int rowClass);
constexpr const char *kImageListSortedColour = "#FFFF80";
// The heading line and one record's row ("|" between cells, ending "\n").
std::string imageListHeading();
std::string imageListRow(const BrowseImageRecord &r);
// The whole text for the grid (heading first) with one row per visible
// record in display order (the map as sorted), the record of each row and
// its colour class.
struct ImageListFill {
    std::string text;
    std::vector<int> rowRecords, rowClasses;
};
ImageListFill makeImageListFill();

// ---- the name search ----
// The record position matching the lowered text from the cursor on
// (forward) or back; -1 none.
int imageSearchName(const std::string &text, bool forward);
