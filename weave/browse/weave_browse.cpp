// The weave browser's model, scan, grid rules, texts and open action.
#include "browse/weave_browse.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "fabric/load_dispatch.h"
#include "fabric/recent_menus.h"
#include "fabric/weft_blanket.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weft_layout.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "simulation/report/fabric_report.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/layer_cells.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"
#include "browse/weave_browse_links.h"

// Holds the browser's single shared state and the functions that work on it: a path is settled,
// the folder is scanned into weave entries and folder records, and a grid of cells is laid over
// them. Cells number the folders first and the weaves after them, the weaves through an order
// table of entry indexes, so position, current item and entry index are three different numbers. A
// scan replaces the earlier entries and clears the marks for floats and interlacing, which are
// worked out on demand. Paths for tips and for opening are built from the state's folder, so that
// must name the folder last scanned. Opening then follows the browser's mode.
WeaveBrowseState weaveBrowse;
// Optional listener for the scan; while it is null the progress code returns at once.
void (*weaveBrowseProgress)(int count) = nullptr;
// Optional veto on growth, asked with the table number (0 items, 1 folders, 2 sub-folders) and its
// present capacity. An answer of false is handled like a failed allocation; null means no question
// is asked.
bool (*weaveBrowseMayGrow)(int table, int capacity) = nullptr;

namespace {

constexpr int kStartItems = 1000;
constexpr int kStartFolders = 100;

// Moves the contents of one entry into a fresh one (the array grows by
// moving, since entries own their buffers).
void moveEntry(WeaveEntry &from, WeaveEntry &to) {
    // Swapping, rather than copying pointers, leaves each buffer with exactly one owner, so
    // deleting the old array cannot release something the new one uses. A new field in WeaveEntry
    // has to be added here too, or it is lost when the array grows.
    to.matrix.swapWith(from.matrix);
    std::swap(to.name, from.name);
    std::swap(to.regulator, from.regulator);
    std::swap(to.extraText[0], from.extraText[0]);
    std::swap(to.extraText[1], from.extraText[1]);
    to.columnList = from.columnList;
    to.shafts = from.shafts;
    to.subfolderIndex = from.subfolderIndex;
    std::memcpy(to.day, from.day, sizeof to.day);
    std::memcpy(to.month, from.month, sizeof to.month);
    std::memcpy(to.year, from.year, sizeof to.year);
    to.threadsX = from.threadsX;
    to.threadsY = from.threadsY;
    to.unnamed = from.unnamed;
    to.rowFloat = from.rowFloat;
    to.columnFloat = from.columnFloat;
    to.rowInterlacing = from.rowInterlacing;
    to.columnInterlacing = from.columnInterlacing;
    to.moveValue = from.moveValue;
    to.shiftValue = from.shiftValue;
    to.filterMatch = from.filterMatch;
    std::memcpy(to.optionBytes, from.optionBytes, sizeof to.optionBytes);
}

// Doubles the item array; false (array and capacity unchanged) when memory
// runs out.
bool growItems() {
    WeaveBrowseState &b = weaveBrowse;
    // Keeps the doubling below inside int: the largest capacity let through, 1 << 29, becomes 1 <<
    // 30.
    if (b.itemCapacity > (1 << 29)) return false;
    if (weaveBrowseMayGrow && !weaveBrowseMayGrow(0, b.itemCapacity)) return false;
    const int capacity = b.itemCapacity * 2;
    WeaveEntry *bigger = new (std::nothrow) WeaveEntry[size_t(capacity)];
    if (!bigger) return false;
    // The old array is given up only after the new one exists, so a failed allocation leaves the
    // state untouched. References into b.items taken before a growth are dead afterwards.
    for (int i = 0; i < b.itemCount; ++i) moveEntry(b.items[i], bigger[i]);
    delete[] b.items;
    b.items = bigger;
    b.itemCapacity = capacity;
    return true;
}

// Room for one more entry of a table kept in a vector with a capacity of
// its own (100 at start, doubled when full); false when it cannot grow.
template <typename T>
bool roomFor(std::vector<T> &table, int &capacity, int which) {
    // The capacity counted here is the limit, not the vector's own. At 100 of 100 entries the
    // vector reserves 200 and only then is the count doubled, so a refusal or bad_alloc leaves
    // both as they were.
    if (int(table.size()) < capacity) return true;
    if (weaveBrowseMayGrow && !weaveBrowseMayGrow(which, capacity)) return false;
    try {
        table.reserve(size_t(capacity) * 2);
    } catch (const std::bad_alloc &) {
        return false;
    }
    capacity *= 2;
    return true;
}

bool readableDirectory(const std::string &path, const struct stat &st) {
    // Reads nothing but st_mode, which matters because the caller does not always fill the rest of
    // the structure.
    return S_ISDIR(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// Uses the monotonic clock, so setting the system time during a scan cannot stall or flood the
// progress reports.
long long nowMilliseconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

long long lastProgress = 0;

// Called after the item count has gone up, so a count of 1 marks the start of a new scan and
// clears the time of the last report. After that, reports are at least 100 ms apart; items that
// fall between them are covered by the next report's running count.
void countedItem() {
    WeaveBrowseState &b = weaveBrowse;
    if (!weaveBrowseProgress) return;
    const long long now = nowMilliseconds();
    if (b.itemCount == 1) {
        b.progressShown = 0;
        lastProgress = 0;
    }
    if (now - lastProgress >= 100) {
        lastProgress = now;
        weaveBrowseProgress(b.itemCount);
    }
}

void freeFolders() {
    // The names come from strdup and the records do not free them, so this must run before the
    // vector is cleared.
    for (BrowseFolderRecord &f : weaveBrowse.folders) std::free(f.name);
    weaveBrowse.folders.clear();
    weaveBrowse.folderCount = 0;
}

// Lists one folder: sub-folder index `k` (0: the listed folder itself).
void listFolder(const std::string &folder, int k) {
    WeaveBrowseState &b = weaveBrowse;
    const std::string dir = k == 0 ? folder : folder + "/" + b.subfolders[size_t(k)];
    if (!mediaDir(dir.c_str())) return;
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    // The entries first, so that the recursion keeps no directory open.
    struct Name {
        std::string name;
        unsigned char type;
    };
    std::vector<Name> names;
    while (const dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back({e->d_name, e->d_type});
    closedir(d);
    // Local to this folder: once the item array cannot grow, further files here are passed over,
    // while directories are still handled.
    bool itemsFull = false;
    for (const Name &entry : names) {
        const std::string &name = entry.name;
        const std::string path = dir + "/" + name;
        // The listing's own type spares a stat for plain files; links and
        // unknown types are examined.
        struct stat st;
        // Only the mode is set for plain files; the checks below look at nothing else in st.
        if (entry.type == DT_REG) st.st_mode = S_IFREG;
        else if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // Skips hidden directories as well as unreadable ones. Hidden plain files are not
            // filtered here.
            if (name[0] == '.' || !readableDirectory(path, st)) continue;
            if (b.includeSubfolders) {
                // Entries store the sub-folder index in 16 bits, so the table stops at 65535 rows,
                // whose highest index is 65534. A directory that finds no room is left out
                // together with its contents.
                if (!roomFor(b.subfolders, b.subfolderCapacity, 2) || b.subfolders.size() >= 65535) continue;
                // Paths are kept relative to the listed folder: "b" found inside sub-folder "a" is
                // stored as "a/b". The new row is the last one, hence size minus one as its index
                // in the recursive call.
                b.subfolders.push_back(k == 0 ? name : b.subfolders[size_t(k)] + "/" + name);
                listFolder(folder, int(b.subfolders.size()) - 1);
            } else {
                if (!roomFor(b.folders, b.folderCapacity, 1)) continue;
                BrowseFolderRecord r{strdup(name.c_str()), 0, 0};
                if (!r.name) continue;
                // Counting means opening every listed directory, so it is done only when bit 16 of
                // the display options asks for it; otherwise both counts stay 0.
                if (weaveBrowseOptionWord() & 16) countDirFiles(path.c_str(), &r.files, &r.images);
                b.folders.push_back(r);
                b.folderCount = int(b.folders.size());
            }
            continue;
        }
        // A file that cannot be read fails in the reader and is skipped.
        if (!S_ISREG(st.st_mode)) continue;
        if (itemsFull) continue;
        if (b.itemCount >= b.itemCapacity && !growItems()) {
            itemsFull = true;
            continue;
        }
        // Taken after any growth and anew for each file, since both growItems and a recursive call
        // may replace the array.
        WeaveEntry &item = b.items[b.itemCount];
        item.subfolderIndex = uint16_t(k);
        if (weaveBrowseDebug()) std::printf("weave browse try %s\n", path.c_str());
        if (loadWeaveFile(path.c_str(), &item, 5000, 0, 0)) {
            // The entry is to be named after its file, so a name the reader may have set is
            // released first; free accepts null.
            std::free(item.name);
            item.name = strdup(name.c_str());
            item.filterMatch = 1;
            ++b.itemCount;
            countedItem();
        } else {
            // The count has not moved, so the next file is read into this same slot. It has to be
            // emptied here because freeWeaveBrowseItems releases the contents of counted entries
            // only.
            freeWeaveEntry(&item);
        }
    }
}

// Treats a missing and an empty message alike, so callers always get a string they can print,
// provided the fallback is not null.
const char *messageOr(int n, const char *fallback) {
    const char *m = message(n);
    return m && *m ? m : fallback;
}

}  // namespace

// ---- settings ----

int weaveBrowseCellSize() { return std::max(1, setupInt(SK_WEAVE_BROWSE_GRID)); }
int weaveBrowseThreads() { return std::max(1, setupInt(SK_WEAVE_BROWSE_SIZE)); }
int weaveBrowseOptionWord() { return setupInt(SK_BROWSE_WEAVE_DISPLAY); }
void setWeaveBrowseThreads(int threads) { setSetupInt(SK_WEAVE_BROWSE_SIZE, std::max(1, threads)); }
// Exclusive or flips the given bit and leaves the other option bits alone; the result goes
// straight to the setup value.
void toggleWeaveBrowseOption(int bit) { setSetupInt(SK_BROWSE_WEAVE_DISPLAY, weaveBrowseOptionWord() ^ bit); }
int getWeaveBrowseOptionBit() { return (weaveBrowseOptionWord() & 2) ? 1 : 0; }
// Hands out the address of the setup value itself, so a write through it changes the setting
// without passing through setSetupInt.
int *getWeaveBrowseSortRef() { return &setupValues[SK_BROWSE_WEAVE_SORT].i[0]; }
int weaveBrowseDebug() { return setupInt(SK_DEBUG_BROWSE); }

// "/a/b" gives "/a", "/a" gives "/", and "a" gives an empty string. A trailing slash counts as a
// separator, so "/a/b/" gives "/a/b".
std::string weaveBrowseDirPart(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void setWeaveBrowsePath(const char *path) {
    std::string p = path ? path : "";
    // Climbs towards the root until something readable is found, ten steps at most. If "/w/old/x"
    // and "/w/old" are gone, the result is "/w". A relative name without a slash ends as an empty
    // string, which the scan takes as "/" when it is passed on.
    for (int i = 0; i < 10 && access(p.c_str(), R_OK) != 0; ++i) p = weaveBrowseDirPart(p);
    // A readable file (the remembered weave) stands for its folder.
    struct stat st;
    if (stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) p = weaveBrowseDirPart(p);
    weaveBrowse.folder = p;
    // The last part is a placeholder for a file name, so that weaveBrowseDirPart applied to
    // browsePath gives the folder back.
    weaveBrowse.browsePath = p + "/?";
}

// The caption settings the weave picture reads.
int getWeaveBrowseCaptionChoice() { return weaveBrowse.captions ? std::clamp(weaveBrowse.thirdLine, 0, 3) : 0; }
int getWeaveBrowseOptions() { return weaveBrowseOptionWord(); }
int isWeaveBrowsePickingJacquardWeave() { return weaveBrowse.mode == WeaveBrowseMode::JacquardColour; }
const char *getWeaveBrowseSubfolder(int index) {
    // Index 0 stands for the listed folder itself and gives null, which callers use to leave the
    // sub-folder part out of a path. The pointer belongs to the table and is valid until the table
    // next changes.
    if (index <= 0 || size_t(index) >= weaveBrowse.subfolders.size()) return nullptr;
    return weaveBrowse.subfolders[size_t(index)].c_str();
}

// ---- model ----

void initWeaveBrowse() {
    WeaveBrowseState &b = weaveBrowse;
    if (b.initialised) return;
    b.initialised = 1;
    // -1 means that no folder has been visited; the first one remembered becomes number 0. The
    // slots are marked -1 too, so an unused slot never matches a number being looked for.
    b.sequence = -1;
    for (int i = 0; i < kWeaveBrowseHistory; ++i) {
        b.historyPath[i].clear();
        b.historySeq[i] = -1;
    }
    b.order.clear();
    weaveBrowseResetFilterRows();
    // The filter switch is kept in the setup file.
    b.filterOn = setupInt(SK_BROWSE_WITH_FILTER_WEAVE) ? 1 : 0;
    const std::string weaves = weaveBrowseDirPart(setupPath(SK_PATH_WEAVES));
    if (!weaves.empty()) rememberWeaveBrowseFolder(weaves.c_str());
}

// Leaves a null array with both counts at 0, so a second call does nothing. The contents are
// released entry by entry before the array goes.
void freeWeaveBrowseItems() {
    WeaveBrowseState &b = weaveBrowse;
    for (int i = 0; i < b.itemCount; ++i) freeWeaveEntry(&b.items[i]);
    delete[] b.items;
    b.items = nullptr;
    b.itemCapacity = b.itemCount = 0;
}

// Returns the number of weaves read and, if asked, the number of folders. The tables are prepared
// before the listing because listFolder only appends to them. Early returns with 0 mean that
// memory for a table was refused.
int scanWeaveFolder(const char *folderPath, int *folderCount) {
    WeaveBrowseState &b = weaveBrowse;
    if (folderCount) *folderCount = 0;
    // 1. Folder records.
    if (b.folderCapacity == 0) {
        try {
            b.folders.reserve(kStartFolders);
        } catch (const std::bad_alloc &) {
            return 0;
        }
        b.folderCapacity = kStartFolders;
    }
    freeFolders();
    // 2. Sub-folder table.
    if (b.includeSubfolders) {
        if (b.subfolderCapacity == 0) {
            try {
                b.subfolders.reserve(kStartFolders);
            } catch (const std::bad_alloc &) {
                return 0;
            }
            b.subfolderCapacity = kStartFolders;
        }
    }
    b.subfolders.clear();
    // Row 0 is an empty filler for the listed folder, so real sub-folders start at index 1 and
    // getWeaveBrowseSubfolder can treat 0 as none.
    if (b.subfolderCapacity) b.subfolders.emplace_back();
    // 3. Items.
    freeWeaveBrowseItems();
    b.items = new (std::nothrow) WeaveEntry[kStartItems];
    if (!b.items) return 0;
    b.itemCapacity = kStartItems;
    b.itemCount = 0;
    b.progressShown = 0;
    // 4.-6. The listing.
    const std::string folder = folderPath && *folderPath ? folderPath : "/";
    listFolder(folder, 0);
    // 7. Display order.
    if (b.itemCount > 0) {
        try {
            // If this fails, the order keeps its former, shorter length. The visible count below
            // is then cut to that length, so no cell looks past the end of the order.
            b.order.resize(size_t(b.itemCount));
        } catch (const std::bad_alloc &) {
        }
        for (size_t i = 0; i < b.order.size(); ++i) b.order[i] = int(i);
    } else {
        b.order.clear();
    }
    b.visibleCount = std::min<int>(b.itemCount, int(b.order.size()));
    // 8. Folder order.
    if (b.folders.size() > 1) std::qsort(b.folders.data(), b.folders.size(), sizeof(BrowseFolderRecord), dirBrowseCmp);
    // 9. Lazy values and history.
    b.floatsDone = b.interlacingDone = false;
    // Only folders that held at least one weave enter the history. weaveBrowseHistoryBack allows
    // for this when the folder on show is not the one last recorded.
    if (b.itemCount > 0) rememberWeaveBrowseFolder(folder.c_str());
    b.folderCount = int(b.folders.size());
    if (folderCount) *folderCount = b.folderCount;
    return b.itemCount;
}

// Fills the values for the whole list once per scan. Until then weaveBrowseItemTip works them out
// for the single entry it shows, and does not set the mark.
void computeWeaveBrowseFloats() {
    WeaveBrowseState &b = weaveBrowse;
    if (b.floatsDone) return;
    for (int i = 0; i < b.itemCount; ++i) {
        b.items[i].rowFloat = int32_t(longestRowFloat(&b.items[i].matrix));
        b.items[i].columnFloat = int32_t(longestColumnFloat(&b.items[i].matrix));
    }
    b.floatsDone = true;
}

void computeWeaveBrowseInterlacing() {
    WeaveBrowseState &b = weaveBrowse;
    if (b.interlacingDone) return;
    for (int i = 0; i < b.itemCount; ++i) {
        b.items[i].rowInterlacing = rowInterlacingFactor(&b.items[i].matrix);
        b.items[i].columnInterlacing = columnInterlacingFactor(&b.items[i].matrix);
    }
    b.interlacingDone = true;
}

void rememberWeaveBrowseFolder(const char *path) {
    WeaveBrowseState &b = weaveBrowse;
    if (!path) return;
    // Remembering the current folder again changes nothing. That is what lets a scan after a step
    // back or forward leave the history position alone.
    if (b.sequence >= 0 && b.historyPath[b.sequence % kWeaveBrowseHistory] == path) return;
    ++b.sequence;
    // The history is a ring: with 10 slots, visit 12 lands in slot 2 over visit 2. The visit
    // number stored beside the path tells the two apart.
    const int s = b.sequence % kWeaveBrowseHistory;
    b.historyPath[s] = path;
    b.historySeq[s] = b.sequence;
}

int weaveBrowseHistoryForward() {
    WeaveBrowseState &b = weaveBrowse;
    if (b.sequence < 0) return 0;
    const int next = (b.sequence + 1) % kWeaveBrowseHistory;
    // The next slot counts only if it carries exactly the following visit number; an older number
    // left from an earlier round, or -1, means there is nothing ahead.
    if (b.historySeq[next] != b.sequence + 1) return 0;
    ++b.sequence;
    // Only the path and the history position change here; the scan is left to the caller.
    b.browsePath = b.historyPath[next] + "/" + messageOr(195, "noname");
    return 1;
}

int weaveBrowseHistoryBack() {
    WeaveBrowseState &b = weaveBrowse;
    if (b.sequence < 0) return 0;
    const int current = b.sequence % kWeaveBrowseHistory;
    // The folder on show was not recorded, for example because it held no weaves. Going back then
    // means returning to the last recorded folder, without moving the position.
    if (b.historyPath[current] != b.folder) {
        b.browsePath = b.historyPath[current] + "/" + messageOr(195, "noname");
        return 1;
    }
    if (b.sequence <= 0) return 0;
    const int previous = (b.sequence - 1) % kWeaveBrowseHistory;
    // Once the ring has gone round, the slot before the oldest visit holds a newer number, so the
    // difference is no longer 1 and going back ends there.
    if (b.historySeq[previous] != b.historySeq[current] - 1) return 0;
    --b.sequence;
    b.browsePath = b.historyPath[previous] + "/" + messageOr(195, "noname");
    return 1;
}

void sortWeaveBrowseOrder() {
    WeaveBrowseState &b = weaveBrowse;
    WeaveEntry *items = b.items;
    // Sorts the indexes and leaves the entries where they are, so currentItem and other entry
    // indexes still mean the same weave. Weaves that compare equal keep their earlier order; a
    // missing name compares as empty.
    std::stable_sort(b.order.begin(), b.order.end(), [items](int x, int y) {
        return strcmpbynum(items[x].name ? items[x].name : "", items[y].name ? items[y].name : "") < 0;
    });
}

// ---- grid ----

int weaveBrowsePictureSize() { return weaveBrowseThreads() * weaveBrowseCellSize(); }

void computeWeaveBrowseGrid(int width, int height) {
    WeaveBrowseState &b = weaveBrowse;
    b.width = width;
    b.height = height;
    const int cell = weaveBrowseCellSize(), threads = weaveBrowseThreads();
    // The 5 lets a last column count although it is up to five threads too narrow. With cell size
    // 10 and 16 threads, 750 pixels give (75 + 5) / 16 = 5 columns, though five full pictures need
    // 800. Rows get no such allowance.
    b.columns = std::max(1, ((width / cell) + 5) / threads);
    b.visibleRows = std::max(1, (height / cell) / threads);
}

int weaveBrowseItemAt(int cell) {
    const WeaveBrowseState &b = weaveBrowse;
    // With 3 folders, cell 5 is place 2 in the display order, and the order gives the entry index.
    // Folder cells and cells past the visible weaves give -1.
    const int k = cell - b.folderCount;
    if (cell < 0 || k < 0 || k >= b.visibleCount || size_t(k) >= b.order.size()) return -1;
    return b.order[size_t(k)];
}

// Never returns null: a cell without a name gives an empty string, which lets the letter search
// look at the first character unchecked.
const char *weaveBrowseNameAt(int cell) {
    const WeaveBrowseState &b = weaveBrowse;
    if (cell >= 0 && cell < b.folderCount) return b.folders[size_t(cell)].name;
    const int item = weaveBrowseItemAt(cell);
    return item >= 0 && b.items[item].name ? b.items[item].name : "";
}

int weaveBrowseCellAt(int x, int y) {
    const WeaveBrowseState &b = weaveBrowse;
    const int s = weaveBrowsePictureSize();
    if (x < 0 || y < 0 || s <= 0) return -1;
    const int column = x / s;
    // The strip to the right of the last column would otherwise be counted as the start of the
    // next row.
    if (column >= b.columns) return -1;
    const int cell = (b.firstRow + y / s) * b.columns + column;
    return cell < b.cells ? cell : -1;
}

static int currentItemOf(int position) {
    const WeaveBrowseState &b = weaveBrowse;
    // A folder position maps to the first weave in the order, so currentItem stays a usable index.
    // With an empty order the result is 0, and loadChosenWeave checks it against the item count.
    const int k = std::max(0, position - b.folderCount);
    return size_t(k) < b.order.size() ? b.order[size_t(k)] : 0;
}

WeaveMove moveWeaveBrowseSelection(int d) {
    WeaveBrowseState &b = weaveBrowse;
    if (b.cells <= 0) return WeaveMove::Refused;
    // A step outwards from either end is refused, whereas a longer step that overshoots is cut to
    // the last or first cell.
    if ((b.position == 0 && d < 0) || (b.position >= b.cells - 1 && d > 0)) return WeaveMove::Refused;
    b.position = std::clamp(b.position + d, 0, b.cells - 1);
    b.currentItem = currentItemOf(b.position);
    const int row = b.position / std::max(1, b.columns);
    // Redraw says that the new position lies outside the visible rows. The first row is not
    // changed here; weaveBrowseScrollBar does that.
    if (row < b.firstRow || row >= b.firstRow + b.visibleRows) return WeaveMove::Redraw;
    return WeaveMove::Mark;
}

int weaveBrowseCellByLetter(char c) {
    const WeaveBrowseState &b = weaveBrowse;
    // Starts after the current cell and wraps round, so repeated calls walk through the matches.
    // The last cell tried is the current one, which is found again if it is the only match. With
    // no cells the loop does not run, so there is no division by zero.
    for (int i = 1; i <= b.cells; ++i) {
        const int cell = (b.position + i) % b.cells;
        if (weaveBrowseNameAt(cell)[0] == c) return cell;
    }
    return -1;
}

// Besides describing the bar, this moves firstRow so that the current position is in view, so it
// belongs before drawing. Example: 23 cells in 5 columns make 5 rows; with 3 rows visible and
// position 21 in row 4, the first row becomes 2.
WeaveScrollBar weaveBrowseScrollBar() {
    WeaveBrowseState &b = weaveBrowse;
    WeaveScrollBar s;
    const int columns = std::max(1, b.columns);
    const int total = (b.cells + columns - 1) / columns;
    s.shown = columns * b.visibleRows < b.cells;
    s.maximum = std::max(1, total);
    s.slider = std::max(1, std::min(total, b.visibleRows));
    const int row = b.position / columns;
    if (row < b.firstRow || row >= b.firstRow + b.visibleRows) b.firstRow = row;
    if (row >= total - b.visibleRows) b.firstRow = std::max(0, total - b.visibleRows);
    // With fewer rows than fit the window the difference is negative, and the outer limit holds
    // the first row at 0.
    b.firstRow = std::max(0, std::min(b.firstRow, total - b.visibleRows));
    if (!s.shown) b.firstRow = 0;
    s.value = b.firstRow;
    return s;
}

int weaveBrowseClick(int cell, time_t now) {
    WeaveBrowseState &b = weaveBrowse;
    if (cell < 0 || cell >= b.cells) return 0;
    // A second click on the same cell counts as a double click (2) when the times differ by at
    // most one second. A first click on another cell gives 1 and a click outside the cells 0.
    if (cell == b.position && now - b.lastClick <= 1) return 2;
    b.position = cell;
    b.currentItem = currentItemOf(cell);
    b.lastClick = now;
    return 1;
}

// ---- texts ----

std::string weaveBrowseTitle() {
    const WeaveBrowseState &b = weaveBrowse;
    std::string t = messageOr(324, "Load");
    static const struct {
        WeaveBrowseMode mode;
        int text;
    } kModes[] = {{WeaveBrowseMode::DoubleLayer, 403}, {WeaveBrowseMode::JacquardColour, 336},
                  {WeaveBrowseMode::WeftBlanket, 312}, {WeaveBrowseMode::LoadType22, 575},
                  {WeaveBrowseMode::LoadType53, 771}, {WeaveBrowseMode::LoadType35, 553}};
    for (const auto &m : kModes)
        if (b.mode == m.mode) t += std::string(" ") + messageOr(m.text, "");
    char tail[64];
    std::snprintf(tail, sizeof tail, "; %s %d", messageOr(397, "Found"), b.visibleCount);
    t += tail;
    // The total in brackets appears only when the filter really hides something: 12 of 40 reads
    // "Found 12 (40)", with the fallback text.
    if (b.filterOn && b.visibleCount != b.itemCount) {
        std::snprintf(tail, sizeof tail, " (%d)", b.itemCount);
        t += tail;
    }
    return t;
}

std::string weaveBrowseFolderTip(int folder) {
    const WeaveBrowseState &b = weaveBrowse;
    if (folder < 0 || folder >= b.folderCount) return "";
    const char *name = b.folders[size_t(folder)].name;
    int files = 0, images = 0;
    // Counts afresh for the tip, because the stored record has counts only when the display option
    // asked for them during the scan.
    countDirFiles((b.folder + "/" + name).c_str(), &files, &images);
    char buf[128];
    std::snprintf(buf, sizeof buf, "\n%s %d\n%s %d", messageOr(134, "Folders"), files, messageOr(7, "Files"), images);
    return name + std::string(buf);
}

std::string weaveBrowseCellTip(int cell) {
    const WeaveBrowseState &b = weaveBrowse;
    if (cell < 0 || cell >= b.cells) return "";
    // While a weave is being dragged, its name replaces the tip of whatever cell lies under the
    // pointer.
    if (b.dragItem >= 0 && b.dragItem < b.itemCount)
        return std::string(messageOr(5, "")) + "\n" + (b.items[b.dragItem].name ? b.items[b.dragItem].name : "");
    if (cell < b.folderCount) return weaveBrowseFolderTip(cell);
    return weaveBrowseItemTip(weaveBrowseItemAt(cell));
}

// A tip appears at a rest of 2 to 19 and goes after 20 or on scrolling. At exactly 20 nothing
// changes, so a tip on show stays and a new one does not start.
WeaveTipStep weaveBrowseTipStep(long rested, bool scrolled, bool shown) {
    if (rested > 20 || scrolled) return shown ? WeaveTipStep::Hide : WeaveTipStep::Keep;
    if (shown || rested < 2 || rested > 19) return WeaveTipStep::Keep;
    return WeaveTipStep::Show;
}

std::string weaveBrowseItemTip(int item) {
    WeaveBrowseState &b = weaveBrowse;
    if (item < 0 || item >= b.itemCount) return "";
    WeaveEntry &e = b.items[item];
    char buf[512];
    std::string t;
    const char *sub = getWeaveBrowseSubfolder(e.subfolderIndex);
    if (sub)
        std::snprintf(buf, sizeof buf, "%s\n%s\n%ux%u", sub, e.name ? e.name : "", unsigned(e.matrix.width),
                      unsigned(e.matrix.height));
    else
        std::snprintf(buf, sizeof buf, "%s\n%ux%u", e.name ? e.name : "", unsigned(e.matrix.width),
                      unsigned(e.matrix.height));
    t = buf;
    if (e.shafts < 100 && b.mode != WeaveBrowseMode::JacquardColour) {
        std::snprintf(buf, sizeof buf, "; %s %u", messageOr(51, "Shafts"), unsigned(e.shafts));
        t += buf;
    }
    t += "\n";
    // One thread each way adds up to 2 and is left out; from 1/2 upwards the line appears.
    if (unsigned(e.threadsX) + unsigned(e.threadsY) > 2) {
        std::snprintf(buf, sizeof buf, "%s %u/%u\n", messageOr(67, "Threads"), unsigned(e.threadsX),
                      unsigned(e.threadsY));
        t += buf;
    }
    // Only this entry is computed, so the mark stays false and the full pass can still fill the
    // others.
    if (!b.floatsDone) {
        e.rowFloat = int32_t(longestRowFloat(&e.matrix));
        e.columnFloat = int32_t(longestColumnFloat(&e.matrix));
    }
    // The float texts of the captions: a count of 0 (no end) as 65533.
    std::snprintf(buf, sizeof buf, "%s %s:%s %s:%s\n", messageOr(561, "Floats"), messageOr(48, "Warp"),
                  countOrDashes(e.rowFloat ? e.rowFloat : 65533), messageOr(49, "Weft"),
                  countOrBars(e.columnFloat ? e.columnFloat : 65533));
    t += buf;
    if (!b.interlacingDone) {
        e.rowInterlacing = rowInterlacingFactor(&e.matrix);
        e.columnInterlacing = columnInterlacingFactor(&e.matrix);
    }
    // The factors are stored as hundredths: 250 is shown as 2.50.
    std::snprintf(buf, sizeof buf, "K %s:%.2f %s:%.2f\n", messageOr(48, "Warp"), e.rowInterlacing / 100.0,
                  messageOr(49, "Weft"), e.columnInterlacing / 100.0);
    t += buf;
    std::snprintf(buf, sizeof buf, "%s.%s.%s\n", e.day, e.month, e.year);
    t += buf;
    std::string path = b.folder + "/";
    if (sub) path += std::string(sub) + "/";
    path += e.name ? e.name : "";
    struct stat st;
    // The size is read from disk at this moment; if the file has gone, the tip simply ends without
    // it.
    if (stat(path.c_str(), &st) == 0) t += formatThousands((long long)st.st_size, 0, "");
    return t;
}

// ---- open ----

void redisplayAll();

// The outside actions of loadChosenWeave, kept in a table so that they can be exchanged. The
// initialisers go by position and must follow the order of the members in WeaveBrowseCallees.
WeaveBrowseCallees weaveBrowseCallees = {
    loadFileByType,
    saveRecentFileTold,
    splitWeaveByWeft,
    copyWeaveEntry,
    drawWeaveAssignmentRow,
    updateConversionControls,
    selectNextJacquardColor,
    saveUndoSnapshot,
    [](WeaveEntry *entry) { loadWeaveIntoLayer(entry, &weaveState.weave); },
    weaveBrowseRedrawAfterLayer,
    weaveBrowseWeftBlanketCommand,
    weaveBrowseRebuild,
    redrawWeaveEditor,
    redisplayAll,
};

// A folder position changes the path and asks for a rebuild; a weave position loads the current
// item in the way the mode demands. The folder case comes first because currentItem names a weave
// even while a folder is selected.
void loadChosenWeave() {
    WeaveBrowseState &b = weaveBrowse;
    const WeaveBrowseCallees &c = weaveBrowseCallees;
    if (b.position < b.folderCount) {
        if (b.position < 0) return;
        const std::string folder =
            weaveBrowseDirPart(b.browsePath) + "/" + b.folders[size_t(b.position)].name + "/";
        // Both rights are needed: reading to list the names and execute to reach the files inside.
        // Without them the browser stays where it is.
        if (access(folder.c_str(), R_OK | X_OK) != 0) return;
        b.browsePath = folder + messageOr(195, "noname");
        // The rebuild may replace the tables, so nothing taken from them is used after it.
        if (c.rebuild) c.rebuild();
        return;
    }
    if (b.currentItem < 0 || b.currentItem >= b.itemCount) return;
    WeaveEntry &item = b.items[b.currentItem];
    std::string path = b.folder + "/";
    if (const char *sub = getWeaveBrowseSubfolder(item.subfolderIndex)) path += std::string(sub) + "/";
    path += item.name ? item.name : "";
    // A weave chosen here is a weave loaded: it goes into the weave list of
    // the recent files (File > Recent > Weaves), as a weave opened from the
    // file dialog does, not into the design images' list.
    if (b.mode != WeaveBrowseMode::WeftBlanket) {
        const std::string history = recentHistoryFolder(recentKindOfLoadType(kLoadWeave));
        if (!history.empty()) c.saveRecentFile(path.c_str(), 1, history.c_str(), setupInt(SK_NUM_RECENT_FILES));
    }
    if (weaveBrowseDebug()) std::printf("browse weave load: %s\n", path.c_str());
    switch (b.mode) {
    case WeaveBrowseMode::JacquardColour: {
        setSetupPath(SK_PATH_WEAVES, path.c_str());
        // The colour is used as an index into the assignment slots, so it is kept inside the array
        // first.
        const int colour = std::clamp(designImage.currentColor, 0, kAssignmentSlots - 1);
        if (weaveAssignmentWholeColour() && conversionSettings.extraWeftWishSystems >= 2)
            c.splitWeaveByWeft(&item, item.name);
        else
            c.copyWeaveEntry(&item, &jacquardAssignment.weaveEntries[colour]);
        WeaveEntry &entry = jacquardAssignment.weaveEntries[colour];
        // The floats are taken from the colour's own entry after the split or copy, and before the
        // row is drawn.
        entry.rowFloat = int32_t(longestRowFloat(&entry.matrix));
        entry.columnFloat = int32_t(longestColumnFloat(&entry.matrix));
        c.drawWeaveAssignmentRow(colour, 1);
        c.updateConversionControls();
        c.selectNextJacquardColor();
        break;
    }
    case WeaveBrowseMode::LoadType22: c.loadFileByType(path.c_str(), kLoadSelvedgeWeave); break;
    case WeaveBrowseMode::LoadType35: c.loadFileByType(path.c_str(), kLoadBlanketWeave); break;
    case WeaveBrowseMode::LoadType53: c.loadFileByType(path.c_str(), kLoadHeaderWeave); break;
    case WeaveBrowseMode::DoubleLayer: {
        setSetupPath(SK_PATH_WEAVES, path.c_str());
        // The snapshot must come before the layer is changed, or undo would have the new weave to
        // go back to.
        c.saveUndoSnapshot();
        WeaveEntry scratch;
        // The layer is loaded from a private copy, so whatever that does to its argument leaves
        // the browser's entry intact. The copy is released here by its owner.
        c.copyWeaveEntry(&item, &scratch);
        c.loadWeaveIntoLayer(&scratch);
        freeWeaveEntry(&scratch);
        c.redrawAfterLayer();
        break;
    }
    case WeaveBrowseMode::WeftBlanket: {
        FabricSnapshot &entry = weftBlanket.entries[std::clamp(weftBlanket.selection, 0, kBlanketFabrics - 1)];
        c.copyWeaveEntry(&item, &entry.weave);
        entry.fileFlag = 0;
        entry.fileName = path;
        // Sent after the weave and file name are in place, so the commands find the blanket entry
        // already filled.
        for (const char *n : {"6", "7", "3"}) c.weftBlanketCommand(n);
        break;
    }
    case WeaveBrowseMode::Normal: c.loadFileByType(path.c_str(), kLoadWeave); break;
    }
}
