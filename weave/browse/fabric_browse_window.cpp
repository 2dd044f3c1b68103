// The fabric browser window's logic (no X).
#include "browse/fabric_browse_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "fabric/fabric_paths.h"
#include "fabric/tech_file.h"
#include "fabric/weft_blanket.h"
#include "iconio/qiconio.h"
#include "motifc/textutil.h"
#include "qbase/random.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "shell/units.h"

// Keeps the browser's state and does its arithmetic without drawing: cell layout, scrolling,
// selection, opening, slideshows and texts. Folder entries and shown fabrics share one run of
// positions, folders first, and nearly everything here works on such a position and turns it into
// a fabric item through the scan's order table. A layout sets the columns and rows; moves and
// clicks then change the current position, and the scroll bar calculation brings the top row after
// it. Drawing, rescanning and loading are reached through hooks that may be unset. State and scan
// tables are globals without locking.
int fabricBrowseDisplay = kFabricDisplayDefault;
FabricBrowseWindowHooks fabricBrowseWindowHooks;
FabricBrowseState fabricBrowse;
// While this is null, entering a folder only changes the browse location.
void (*fabricBrowseRescan)() = nullptr;

int fabricBrowserWindowOpen() { return fabricBrowseWindowHooks.windowOpen ? fabricBrowseWindowHooks.windowOpen() : 0; }
void initFabricBrowserColors() {
    if (fabricBrowseWindowHooks.initColors) fabricBrowseWindowHooks.initColors();
}
void highlightFabricCursor(int on) {
    if (fabricBrowseWindowHooks.highlight) fabricBrowseWindowHooks.highlight(on);
}
int drawFabricScanProgress(const char *label, const char *figure, int clearFirst) {
    return fabricBrowseWindowHooks.drawProgress ? fabricBrowseWindowHooks.drawProgress(label, figure, clearFirst) : 0;
}

namespace {

// The text before the last slash: "/a/b" gives "/a" and "/b" gives "/". A bare name gives an empty
// string, which callers take as no folder known.
std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The side's density as shown: per cm, or per inch when that side's field
// shows inches.
double shownDensity(float perCm, int field) { return fieldIsMetric(field) ? double(perCm) : double(perCm) * 2.54; }

std::string dateText(long long seconds) {
    const time_t t = time_t(seconds);
    struct tm parts;
    // The buffer starts empty so that a time localtime_r cannot convert gives an empty text.
    char buf[64] = "";
    if (localtime_r(&t, &parts)) strftime(buf, sizeof buf, "%d.%b.%Y %H:%M", &parts);
    return buf;
}

// Counts bytes, and the dots come on top of n, so a cut text is n + 3 bytes long.
std::string cut(const std::string &text, size_t n) { return text.size() > n ? text.substr(0, n) + "..." : text; }

// Negative above the view, and b.rows or more below it. The max keeps a column count of 0 from
// dividing by zero.
int visibleRow(int position) {
    const FabricBrowseState &b = fabricBrowse;
    return position / std::max(1, b.columns) - b.topRow;
}

}  // namespace

// The load hook and the title are part of the state and go too; the window hooks and the rescan
// hook stay set.
void resetFabricBrowseForTesting() {
    fabricBrowse = FabricBrowseState{};
    fabricBrowseDisplay = kFabricDisplayDefault;
    fabricBrowseCurrentPosition = fabricBrowseCurrentItem = 0;
}

void initFabricBrowse(const char *currentFabricPath) {
    FabricBrowseState &b = fabricBrowse;
    // Only the first call does anything, so a later call cannot wipe the history or the counts.
    if (b.initialised) return;
    b.initialised = 1;
    resetFabricFolderHistory();
    b.iconSize = kFabricIconSize;
    // Provisional cell size, replaced by the first layoutFabricBrowse.
    b.cellWidth = 120;
    b.cellHeight = 140;
    fabricFolderCount = 0;
    fabricShownCount = 0;
    fabricBrowseCurrentPosition = fabricBrowseCurrentItem = 0;
    // The icon cache opens when the browser is first opened (browseFCB 0
    // and 35), not with the window's widgets at start-up.
    const std::string folder = folderOf(currentFabricPath ? currentFabricPath : "");
    // This only records the folder in the history; startFabricBrowseAtCurrentFabric is what makes
    // it the browse path.
    if (!folder.empty()) pushFabricFolderHistory(folder.c_str());
}

void startFabricBrowseAtCurrentFabric(const char *currentFabricPath) {
    // A location that is already set wins over the current fabric's folder.
    if (!fabricBrowseLocation.empty()) return;
    std::string folder = folderOf(currentFabricPath ? currentFabricPath : "");
    if (folder.empty()) {
        char cwd[4096];
        // getcwd returns null on failure, for instance when the path does not fit, and a
        // std::string must not be built from null; the root stands in.
        folder = getcwd(cwd, sizeof cwd) ? cwd : "/";
    } else {
        pushFabricFolderHistory(folder.c_str());
    }
    setFabricBrowsePath(folder.c_str());
}

void setFabricBrowseItems(void (*hook)(const char *path)) { fabricBrowse.loadHook = hook; }
// Only the title text is set here; no fabric is filtered. Null counts as an empty title, and the
// text is stored before the hook runs so that the window can read it.
void setFabricBrowseFilter(const char *text) {
    fabricBrowse.title = text ? text : "";
    if (fabricBrowseWindowHooks.showTitle) fabricBrowseWindowHooks.showTitle();
}
// Points into the live settings, so writing through it changes the sort setting at once.
int *getFabricBrowseSortRef() { return &setupValues[SK_BROWSE_FABRIC_SORT].i[0]; }

// ---- geometry ---------------------------------------------------------------

int fabricCaptionLineCount(int options) {
    int n = 0;
    // The default 421 has bits 0, 2, 5, 7 and 8 set, so it counts 2 lines (5 and 7). The bits must
    // match those in fabricCaptionLines, which adds at most one line for each; a bit missing here
    // would leave the cell too low for its text.
    for (int bit : {3, 4, 5, 6, 7, 9}) n += (options >> bit) & 1;
    return n;
}

FabricGeometry fabricIconGeometry(int windowWidth, int windowHeight, int options, int lineHeight) {
    FabricGeometry g;
    g.cellWidth = kFabricIconSize + 2;
    g.cellHeight = kFabricIconSize + fabricCaptionLineCount(options) * lineHeight + 2;
    // The 5 extra pixels let a last column count although it is up to 5 pixels short: three cells
    // fit in a width of 3 * cellWidth - 5. At least one column and row remain in a tiny window,
    // since positions are divided by the columns.
    g.columns = std::max(1, (windowWidth + 5) / g.cellWidth);
    g.rows = std::max(1, windowHeight / g.cellHeight);
    return g;
}

void layoutFabricBrowse(int windowWidth, int windowHeight, int lineHeight) {
    FabricBrowseState &b = fabricBrowse;
    const FabricGeometry g = fabricIconGeometry(windowWidth, windowHeight, fabricBrowseDisplay, lineHeight);
    b.cellWidth = g.cellWidth;
    b.cellHeight = g.cellHeight;
    b.columns = g.columns;
    b.rows = g.rows;
    // Called for its effect on the top row, the result being unused. It reads the columns and
    // rows, so they must be stored first.
    fabricBrowseScrollBar();
}

FabricScrollBar fabricBrowseScrollBar() {
    FabricBrowseState &b = fabricBrowse;
    const int count = fabricBrowseEntryCount();
    const int columns = std::max(1, b.columns);
    // Rounds up: 10 entries in 4 columns make 3 rows. An empty list still counts as one row.
    const int total = std::max(1, (count + columns - 1) / columns);
    // The slider never exceeds the total, so the upper bound of the clamp below cannot go
    // negative; std::clamp needs its low bound not above its high one.
    const int slider = std::min(std::max(1, b.rows), total);
    const int row = fabricBrowseCurrentPosition / columns;
    // While the position is the one the bar was held at, the view may leave the current cell out
    // of sight. Any other position ends the hold and scrolls just far enough: with 3 rows from top
    // row 0, a cell in row 4 moves the top to 2.
    if (b.barHeldAt != fabricBrowseCurrentPosition) {
        if (row < b.topRow) b.topRow = row;
        if (row >= b.topRow + b.rows) b.topRow = row - b.rows + 1;
        b.barHeldAt = -1;
    }
    // Also pulls the view back when the list has become shorter, even while the bar holds it.
    b.topRow = std::clamp(b.topRow, 0, total - slider);
    return FabricScrollBar{total > b.rows, total, slider, b.topRow};
}

// ---- caption texts ----------------------------------------------------------

std::vector<std::string> fabricCaptionLines(const FabricBrowseItem &item, int options) {
    // The order of the pushes is the drawing order: name, threads, densities, image, file size,
    // date.
    std::vector<std::string> lines;
    char buf[256];
    if (options & (1 << 7)) lines.push_back(hideFileExtension(item.name ? item.name : "", hideExtensions));
    // Mend: a fabric saved without its technical header has no numbers until
    // the fabric view hands its icon over; its thread and density lines are
    // left out then rather than show 0 threads, a 0x0 weave and 0 densities,
    // values the fabric does not have.
    const bool numbers = item.warpThreads || item.weftThreads || item.weaveWidth || item.weaveHeight;
    if ((options & (1 << 5)) && numbers) {
        std::string t = std::to_string(item.warpThreads);
        // Colours are written only where they differ from the thread count. 24 warp threads in 3
        // colours, 16 weft threads in 16, an 8x8 weave and 8 shafts give "24:3,16 8x8;8".
        if (item.warpColors != item.warpThreads) t += ":" + std::to_string(item.warpColors);
        t += "," + std::to_string(item.weftThreads);
        if (item.weftColors != item.weftThreads) t += ":" + std::to_string(item.weftColors);
        std::snprintf(buf, sizeof buf, " %ux%u", item.weaveWidth, item.weaveHeight);
        t += buf;
        // A shaft count outside 1 to 29 is left out.
        if (item.shafts >= 1 && item.shafts <= 29) t += ";" + std::to_string(item.shafts);
        lines.push_back(t);
    }
    if ((options & (1 << 3)) && numbers) {
        // Fields 2 and 3 hold the unit choice of warp and weft, so the two figures may be in
        // different units. 20 per cm shows as 50.8 per inch.
        std::string t = formatFloat(shownDensity(item.warpDensity, 2), 2);
        t += " ";
        t += formatFloat(shownDensity(item.weftDensity, 3), 2);
        t += " " + std::to_string(item.totalEnds);
        lines.push_back(t);
    }
    if ((options & (1 << 9)) && item.imageWidth != 0) {
        std::snprintf(buf, sizeof buf, "%ux%u", item.imageWidth, item.imageHeight);
        std::string t = buf;
        // This is bit 9 of the item's flags, not of the display options tested above; when set,
        // the colour count is left out. A stored count of 0 is shown as 256.
        if (!(item.flags & (1 << 9))) {
            std::snprintf(buf, sizeof buf, "; %d %s", item.imageColors ? int(item.imageColors) : 256, message(71));
            t += buf;
        }
        lines.push_back(t);
    }
    if (options & (1 << 6)) lines.push_back(formatThousands((long long)fabricItemFileSize(item), 1, nullptr));
    if (options & (1 << 4)) lines.push_back(dateText(item.modifiedTime));
    return lines;
}

std::vector<std::string> fabricSubfolderLines(const FabricBrowseItem &item, int options) {
    std::vector<std::string> lines;
    // Index 0 is the browse folder itself and has no lines. The index is checked against the table
    // before it is used.
    if (!(options & (1 << 2)) || item.subfolderIndex == 0 || item.subfolderIndex >= fabricSubfolderCount ||
        !fabricSubfolders || !fabricSubfolders[item.subfolderIndex])
        return lines;
    const std::string path = fabricSubfolders[item.subfolderIndex];
    size_t start = 0;
    // Empty parts are skipped, so "a//b/" gives "a" and "b". After a trailing slash start equals
    // the size, which substr still accepts.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) lines.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return lines;
}

// ---- positions --------------------------------------------------------------

int fabricBrowseEntryCount() { return fabricFolderCount + fabricShownCount; }

// With 3 folders, position 5 reads fabricOrder[2]. The entry found is checked against the item
// count as well, so a result other than -1 can index fabricItems.
int fabricItemAtPosition(int position) {
    if (position < fabricFolderCount || position >= fabricBrowseEntryCount() || !fabricOrder) return -1;
    const int item = int(fabricOrder[position - fabricFolderCount]);
    return item >= 0 && item < fabricItemCount ? item : -1;
}

// Gives an empty string, not null, where there is no name, so callers may read the first character
// unchecked. The pointer belongs to the scan's tables.
const char *fabricNameAtPosition(int position) {
    if (position >= 0 && position < fabricFolderCount && fabricFolderEntries)
        return fabricFolderEntries[position].name ? fabricFolderEntries[position].name : "";
    const int item = fabricItemAtPosition(position);
    return item >= 0 && fabricItems[item].name ? fabricItems[item].name : "";
}

int fabricPositionAt(int x, int y) {
    const FabricBrowseState &b = fabricBrowse;
    if (x < 0 || y < 0 || b.cellWidth <= 0 || b.cellHeight <= 0) return -1;
    const int column = x / b.cellWidth;
    // Without this a point right of the last column would count as a cell of the next row.
    if (column >= b.columns) return -1;
    // With 4 columns and top row 2, a point in the view's second row and third column is (1 + 2) *
    // 4 + 2 = 14.
    const int position = (y / b.cellHeight + b.topRow) * b.columns + column;
    return position < fabricBrowseEntryCount() ? position : -1;
}

// On a folder entry the current item keeps its old value, so position and item need not belong
// together. The position is not range checked here.
void setFabricPosition(int position) {
    fabricBrowseCurrentPosition = position;
    const int item = fabricItemAtPosition(position);
    if (item >= 0) fabricBrowseCurrentItem = item;
}

FabricMove stepFabricPosition(int delta) {
    const int count = fabricBrowseEntryCount();
    const int at = fabricBrowseCurrentPosition;
    if (count <= 0 || (delta < 0 && at <= 0) || (delta > 0 && at >= count - 1) || delta == 0)
        return FabricMove::Refused;
    // A step too long stops at the end: from position 8 of 10 entries, +4 goes to 9. Only a step
    // that cannot move at all is refused.
    setFabricPosition(std::clamp(at + delta, 0, count - 1));
    const int row = visibleRow(fabricBrowseCurrentPosition);
    if (row >= 0 && row < fabricBrowse.rows) return FabricMove::Mark;
    // The new cell is outside the visible rows; this moves the top row before the caller redraws.
    fabricBrowseScrollBar();
    return FabricMove::Redraw;
}

int fabricClick(int position, long long now) {
    if (position < 0 || position >= fabricBrowseEntryCount()) return 0;
    // Must be worked out before the time and position are overwritten below. Clicks at seconds 100
    // and 101 open, 100 and 102 only select. A third quick click opens again, since the time is
    // stored on each one.
    const bool again = position == fabricBrowseCurrentPosition && now - fabricBrowse.lastClick < 2;
    fabricBrowse.lastClick = now;
    setFabricPosition(position);
    return again ? 2 : 1;
}

int fabricPositionByLetter(char c) {
    const int count = fabricBrowseEntryCount();
    if (count <= 1) return -2;
    // Starts after the current entry and leaves it out: with 5 entries and the current one at 3,
    // the order is 4, 0, 1, 2. Folder names take part, and case matters.
    for (int step = 1; step < count; ++step) {
        const int p = (fabricBrowseCurrentPosition + step) % count;
        if (fabricNameAtPosition(p)[0] == c) return p;
    }
    return -1;
}

int beginFabricRescan() {
    if (fabricBrowse.busy) return 0;
    // Stays set on return, so further calls are refused until it is cleared.
    fabricBrowse.busy = 1;
    // Drops the hold of the scroll bar so that the view follows the position back to the top.
    fabricBrowse.barHeldAt = -1;
    fabricBrowseCurrentItem = 0;
    fabricBrowseCurrentPosition = 0;
    // The location is a folder followed by a file pattern, and the last slash parts them. Without
    // a slash the old browse folder stays.
    const size_t slash = fabricBrowseLocation.rfind('/');
    if (slash != std::string::npos) fabricBrowseFolder = slash == 0 ? "/" : fabricBrowseLocation.substr(0, slash);
    return 1;
}

// ---- opening ----------------------------------------------------------------

int openCurrentFabricEntry() {
    const int position = fabricBrowseCurrentPosition;
    if (position >= 0 && position < fabricFolderCount) {
        const std::string folder = fabricBrowseFolder + "/" + fabricNameAtPosition(position) + "/";
        // Listing a folder needs read permission and entering it execute permission. The test
        // comes before the location changes, so a refusal leaves the browser where it was.
        if (access(folder.c_str(), R_OK | X_OK) != 0) return 0;
        const char *pattern = message(195);
        // The location needs a last part after the folder, so an empty pattern is replaced by a
        // fixed name. It is set before the hook, as a rescan takes its folder from it.
        fabricBrowseLocation = folder + (pattern && *pattern ? pattern : "noname");
        if (fabricBrowseRescan) fabricBrowseRescan();
        return 1;
    }
    const int item = fabricItemAtPosition(position);
    if (item < 0) return 0;
    const std::string path = fabricItemPath(item);
    if (imageBrowseDebug()) std::printf("browse fabric load: %s\n", path.c_str());
    std::fflush(stdout);
    struct stat st;
    // The file is newer than the scan recorded: clearing bit 0 makes fabricNextUnviewedPosition
    // find the fabric again, and storing the new time keeps this from repeating on each opening.
    // If stat fails, the path still goes to the load hook.
    if (stat(path.c_str(), &st) == 0 && int32_t(st.st_mtime) > fabricItems[item].modifiedTime) {
        fabricItems[item].flags &= uint16_t(~1u);
        fabricItems[item].modifiedTime = int32_t(st.st_mtime);
    }
    // Set before the hook runs, so the hook already sees the opened fabric as current.
    fabricBrowseCurrentItem = item;
    if (fabricBrowse.loadHook) fabricBrowse.loadHook(path.c_str());
    return 2;
}

// ---- slideshows ------------------------------------------------------------

bool fabricSlideshowPossible() { return fabricShownCount >= 3; }

int fabricSlideshowNext(int random) {
    const int count = fabricBrowseEntryCount();
    // Also keeps the remainder below from dividing by zero.
    if (fabricShownCount < 1) return -1;
    if (!random) {
        // From a folder entry the show jumps to the first fabric; after the last one it ends with
        // -1 and does not wrap.
        const int next = fabricBrowseCurrentPosition + 1;
        return next < fabricFolderCount ? fabricFolderCount : (next < count ? next : -1);
    }
    // With 2 folders, 5 fabrics and position 6 current, drawing 6 twice gives 2 + (4 + 1) % 5 = 2,
    // the first fabric. A single shown fabric is returned again.
    int pick = fabricFolderCount + int(qbase::qRandom() % fabricShownCount);
    if (pick == fabricBrowseCurrentPosition) pick = fabricFolderCount + int(qbase::qRandom() % fabricShownCount);
    // Never the current fabric twice: a second draw that comes up the same
    // takes the next one.
    if (pick == fabricBrowseCurrentPosition && fabricShownCount > 1)
        pick = fabricFolderCount + (pick - fabricFolderCount + 1) % fabricShownCount;
    return pick;
}

int fabricNextUnviewedPosition(int from) {
    // The search includes from itself, so a caller going on from a fabric passes the position
    // after it. Folder entries are skipped.
    for (int p = std::max(from, fabricFolderCount); p < fabricBrowseEntryCount(); ++p) {
        const int item = fabricItemAtPosition(p);
        if (item >= 0 && !(fabricItems[item].flags & 1)) return p;
    }
    return -1;
}

// ---- title and tooltip ------------------------------------------------------

std::string fabricBrowseTitleText() {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s; %s %d", fabricBrowse.title.c_str(), message(397), fabricShownCount);
    std::string t = buf;
    // The full count appears only when some fabrics are not shown.
    if (fabricShownCount < fabricItemCount) t += " (" + std::to_string(fabricItemCount) + ")";
    if (fabricBrowseDisplay & (1 << 6)) {
        // Sums the shown fabrics only, in 64 bits so that many large files do not overflow.
        unsigned long long sum = 0;
        for (int k = 0; k < fabricShownCount && fabricOrder; ++k)
            if (int(fabricOrder[k]) < fabricItemCount) sum += fabricItemFileSize(fabricItems[fabricOrder[k]]);
        t += std::string(" [") + formatThousands((long long)sum, 1, nullptr) + "]";
    }
    return t;
}

std::string fabricFolderTooltip(int folder) {
    if (folder < 0 || folder >= fabricFolderCount || !fabricFolderEntries) return std::string();
    const BrowseFolderRecord &r = fabricFolderEntries[folder];
    int files = 0, images = 0;
    const std::string path = fabricBrowseFolder + "/" + (r.name ? r.name : "");
    // Counts the folder on disk at each call, so the figures do not come from the scan.
    countDirFiles(path.c_str(), &files, &images);
    char buf[1024];
    std::snprintf(buf, sizeof buf, "%s\n%s %d\n%s %d", r.name ? r.name : "", message(134), files, message(7), images);
    return buf;
}

std::string fabricDragText(int item) {
    if (item < 0 || item >= fabricItemCount) return std::string();
    return std::string(message(5)) + "\n" + (fabricItems[item].name ? fabricItems[item].name : "");
}

std::string fabricItemTooltip(int item) {
    if (item < 0 || item >= fabricItemCount) return std::string();
    const std::string path = fabricItemPath(item);
    if (imageBrowseDebug()) std::printf("fabric browse try %s\n", path.c_str());
    // The file is read again now: one that vanished or no longer reads
    // gives no tooltip rather than the numbers of the scan.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    // Static, so the function must not run in two threads at once. It is freed before each read,
    // after a failed one and at the end, which leaves no data held between calls.
    static FabricSnapshot snapshot;
    freeFabricSnapshot(&snapshot, 1);
    if (readFabricSnapshotFile(path.c_str(), &snapshot) <= 0) {
        freeFabricSnapshot(&snapshot, 1);
        return std::string();
    }
    const FabricSnapshot &s = snapshot;
    const FabricBrowseItem &it = fabricItems[item];
    std::string t = std::string(it.name ? it.name : "") + "\n";
    char buf[512];
    if (fabricIncludeSubfolders && it.subfolderIndex != 0 && it.subfolderIndex < fabricSubfolderCount &&
        fabricSubfolders[it.subfolderIndex])
        t += std::string(fabricSubfolders[it.subfolderIndex]) + "\n";
    // The max keeps a negative size from printing as a huge unsigned number.
    std::snprintf(buf, sizeof buf, "%s %s %ux%u", message(6), s.weave.name ? s.weave.name : "",
                  unsigned(std::max(0, s.weave.matrix.width)), unsigned(std::max(0, s.weave.matrix.height)));
    t += buf;
    // Unlike the caption line, this shows a shaft count of 0 too.
    if (s.weave.shafts >= 0 && s.weave.shafts < 30) {
        std::snprintf(buf, sizeof buf, "; %s %u", message(51), unsigned(s.weave.shafts));
        t += buf;
    }
    std::snprintf(buf, sizeof buf, "\n%s: %u", message(78), s.techCount);
    t += buf;
    const int sideLabels[2] = {100, 249};
    for (int side = 0; side < 2; ++side) {
        std::snprintf(buf, sizeof buf, "\n%s %s %u; %s %u\n", message(sideLabels[side]), message(50),
                      unsigned(s.patterns[side].sequence.size()), message(239), unsigned(s.colorCount[side]));
        t += buf;
        t += cut(s.patterns[side].text, 29);
    }
    const int densityLabels[2] = {48, 49};
    const float densities[2] = {s.warpDensity, s.weftDensity};
    for (int side = 0; side < 2; ++side) {
        const int metric = fieldIsMetric(2 + side);
        std::snprintf(buf, sizeof buf, "\n%s %s %s/%s", message(63), message(densityLabels[side]),
                      formatFloat(shownDensity(densities[side], 2 + side), 2), unitNameInCm(metric));
        t += buf;
    }
    for (int k = 0; k < 2; ++k) {
        const char *extra = s.weave.extraText[k];
        if (!extra || !*extra) continue;
        // The second text is left out when it repeats the first.
        if (k == 1 && s.weave.extraText[0] && std::strcmp(extra, s.weave.extraText[0]) == 0) continue;
        t += "\n" + std::string(message(6)) + ":" + cut(extra, 14);
    }
    if (s.imageWidth > 0) {
        std::snprintf(buf, sizeof buf, "\n%s %ux%u", message(492), unsigned(s.imageWidth), unsigned(s.imageHeight));
        t += buf;
        if (!(s.flags & (1 << 9))) {
            std::snprintf(buf, sizeof buf, "; %d %s", s.imageColorCount ? int(s.imageColorCount) : 256, message(71));
            t += buf;
        }
    }
    // Date and size come from the stat above, so they can be newer than those in the cell's
    // caption.
    t += "\n" + dateText(st.st_mtime) + "\n";
    t += formatThousands((long long)st.st_size, 1, nullptr);
    // The text holds its own copies by now, so the snapshot can go.
    freeFabricSnapshot(&snapshot, 1);
    return t;
}

bool fabricTooltipText(std::string *out, int column, int row) {
    const FabricBrowseState &b = fabricBrowse;
    if (column < 0 || column >= b.columns || row < 0) return false;
    // Column and row count cells of the view, not pixels, hence the top row is added. A drag too
    // needs a real cell under the pointer.
    const int position = (row + b.topRow) * b.columns + column;
    if (position >= fabricBrowseEntryCount()) return false;
    // During a drag the tooltip names the dragged fabric.
    std::string t = b.dragItem >= 0                ? fabricDragText(b.dragItem)
                    : position < fabricFolderCount ? fabricFolderTooltip(position)
                                                   : fabricItemTooltip(fabricItemAtPosition(position));
    // An empty text means no tooltip, and out is then left untouched. A null out only asks whether
    // there is one.
    if (t.empty()) return false;
    if (out) *out = t;
    return true;
}
