// Menus whose entries are files: the recent-file menus (one per kind), the
// folder menus (loom layouts, palettes, HTML options) and the card-layout
// chooser. The logic: the heads of loom layouts and palettes, the folder
// listings and their labels, the recent kinds and the entry texts and icon
// geometry. No X here: the menus are recent_menus_x.cpp.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct BrowseImageRecord;
struct FabricBrowseItem;

// ---- heads ---------------------------------------------------------------
// The head of the loom layout open on the shared stream: 1 when its first
// line is "#LOOM_LAYOUT". Outputs are written only for values read.
int readLoomLayoutHeader(int *format, int *hooks, int *weftBytes);
// The head of a palette open on the shared stream: 1 with a valid
// "ENTRIES=" (the count written) or on reaching "END" first; else 0.
int readPaletteHeader(int *entries);

// ---- folder menus ----------------------------------------------------------
struct FolderMenuEntry {
    std::string name;
    int format = -1, hooks = 0, weftBytes = 0;  // loom layouts
    int entries = -1;                            // palettes (-1: not given)
};
// The fills 0 (loom layouts), 1 (palettes), 2 (HTML options).
int folderMenuMaximum(int fill);  // 80, 80, 10
// The folder a fill lists: that of PATH_LOOM=, PATH_COLORS=, the HTML option file.
std::string folderMenuFolder(int fill);
// Lists the folder as the fill does: regular readable files that pass the
// fill's test, at most the maximum, sorted by name in byte order.
std::vector<FolderMenuEntry> listFolderMenu(int fill, const std::string &folder);
// The label of an entry as its button shows it.
std::string folderMenuLabel(int fill, const FolderMenuEntry &entry);
// The load type of a pick (23, 2, 54).
int folderMenuLoadType(int fill);
// The shared list of the last fill (names in button order).
extern std::vector<FolderMenuEntry> folderMenuList;
extern int folderMenuListFill;
// Fills the shared list; returns its count.
int fillFolderMenuList(int fill);

// ---- card-layout chooser -----------------------------------------------------
// Up to 20 loom layouts of the folder that fit `ends` (unsorted, directory order).
std::vector<std::string> listCardLayouts(const std::string &folder, int ends);
extern std::vector<std::string> cardLayoutList;
int fillCardLayoutList(int ends);
std::string cardLayoutLabel(const std::string &name);

// ---- recent files ---------------------------------------------------------------
constexpr int kRecentKinds = 7;
// The history folder of kind 0..6 ("" when it cannot be had).
std::string recentHistoryFolder(int kind);
// The kind whose history a load of this type is recorded in (-1: none).
int recentKindOfLoadType(int loadType);
// Records a load in its kind's history.
void addRecentOfLoad(const std::string &path, int loadType);
// saveRecentFile of the icon library, and a list that cannot be written (a
// full disk) said: on standard output each time, through
// recentListFailureShow (set by the program: the error dialog) once a
// session, the message, the list's file and the cause.
int saveRecentFileTold(const char *file, int kind, const char *historyFolder, int maxEntries);
extern void (*recentListFailureShow)(const std::string &text);
constexpr const char *kRecentListFailureText = "The list of recent files cannot be saved.";
// Records a file written, in the history of kind 0..6 (the menu's list of
// files saved).
void addRecentOfSave(const std::string &path, int kind);
// NUM_RECENT_FILES= (1..20) and DIVIDE_RECENT_FILES_ICON= (at least 1).
int recentFileCount();
int recentIconDivisor();
// Loads recent entry `path` of kind 0..6 as the kind's table says.
void loadRecentOfKind(int kind, const char *path);

// The icon geometry of an entry (step 4): f, the row and column the icon is
// rendered from in the 120-wide buffer, and the entry icon's size.
struct RecentIconGeometry {
    int factor, row, column, width, height;
};
RecentIconGeometry recentIconGeometry(int iconWidth, int iconHeight, int divisor, bool fabric);
// The detail texts.
std::string recentImageDetails(const BrowseImageRecord &record);
std::string recentFabricDetails(const FabricBrowseItem &item);
std::string recentTechDetails(uint32_t techCount, const FabricBrowseItem &item);
// "%d.%b.%Y %H:%M" in local time.
std::string recentDateText(time_t when);
// The entry's label without details and date.
std::string recentEntryName(const char *path, int kind);

// The icon of an entry: rendered f times enlarged into a 120-pixel wide RGB
// buffer, then reduced by the divisor into `out` (outBpp bytes a pixel,
// outBpl a row). The two library calls can be replaced (tests record).
struct RecentIconSource {
    const unsigned char *icon;  // packed icon data
    int packedLength, iconType, width, height;
    const unsigned char *palette;
};
struct RecentIconCalls {
    int (*render)(const unsigned char *icon, int packedLength, int iconType, int iconWidth, int iconHeight,
                  const unsigned char *palette, int edge, int factor, int cellWidth, int noRepeat, int bytesPerPixel,
                  unsigned char *pixels, int bytesPerLine);
    int (*reduce)(const unsigned char *rgb, int rgbWidth, int rgbHeight, int rgbBytesPerLine, int row, int column,
                  int width, int height, int factor, uint32_t background, unsigned char *out, int outBytesPerPixel,
                  int outBytesPerLine);
};
extern RecentIconCalls recentIconCalls;
// 1 when the icon was rendered and reduced; g receives the geometry.
int renderRecentIcon(const RecentIconSource &source, int divisor, bool fabric, uint32_t background,
                     unsigned char *out, int outBytesPerPixel, int outBytesPerLine, RecentIconGeometry *g);
// BACKGROUND_COLOR= as 0xRRGGBB.
uint32_t recentBackground();
