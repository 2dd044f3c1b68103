// The fabric browser's folder scan and icon pass.
#include "browse/fabric_browse_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "browse/fabric_browse_window.h"
#include "browse/fabric_list.h"
#include "iconio/qiconio.h"
#include "shell/messages.h"
#include "simulation/render/band_fork.h"

// The fabric browser window's hooks (its module fills them in).
void initFabricBrowserColors();
// A nonzero result means the progress was drawn; showFabricScanProgress starts its waiting time
// from that moment.
int drawFabricScanProgress(const char *label, const char *figure, int clearFirst);
extern int fabricBrowseDisplay;

std::string fabricBrowseFolder;
std::string fabricBrowseLocation;
// Capacity counts the allocated slots and count the used ones. Slots past the count are kept
// zeroed, since the freeing loops run over the whole capacity.
FabricBrowseItem *fabricItems = nullptr;
int fabricItemCapacity = 0, fabricItemCount = 0;
// Holds indices into fabricItems, one for each display row; the first fabricShownCount of them are
// in use.
uint32_t *fabricOrder = nullptr;
int fabricShownCount = 0;
BrowseFolderRecord *fabricFolderEntries = nullptr;
int fabricFolderCapacity = 0, fabricFolderCount = 0;
// Paths relative to the browsed folder. Entry 0 is the empty path of that folder itself, so real
// subfolders start at 1.
char **fabricSubfolders = nullptr;
int fabricSubfolderCapacity = 0, fabricSubfolderCount = 0;
int fabricIncludeSubfolders = 0;
int fabricBrowseCurrentPosition = 0;
int fabricBrowseCurrentItem = 0;
char *fabricHistory[kFabricHistory] = {};
int fabricHistorySequence[kFabricHistory] = {};
// A running visit number, -1 before the first visit. Its remainder by kFabricHistory gives the
// ring slot, and fabricHistorySequence tells which visit a slot holds.
int fabricHistoryPosition = -1;
FabricScanCounts fabricScanCounts;

namespace {

pid_t (*gFork)() = nullptr;
long long gLastProgressMs = -1000;

// Doubles a table of `size`-byte records; the new half is zeroed. On failure
// the old table stays.
template <typename T>
int growTable(T **table, int *capacity, int initial) {
    // The item table starts at 1000 slots, then goes to 2000 and 4000. Growing may move the table,
    // so a pointer or reference to a record must be taken after this call.
    const int wanted = *table ? *capacity * 2 : initial;
    T *grown = static_cast<T *>(std::realloc(*table, size_t(wanted) * sizeof(T)));
    if (!grown) return 0;
    // Going from 1000 to 2000 slots clears 1000 to 1999; a new table is cleared from 0. takeEntry
    // hands a slot to freeFabricBrowseItem before filling it, so leftover bytes would be taken for
    // pointers.
    std::memset(static_cast<void *>(grown + (*table ? *capacity : 0)), 0,
                size_t(wanted - (*table ? *capacity : 0)) * sizeof(T));
    *table = grown;
    *capacity = wanted;
    return 1;
}

// The parent folder of a path ("/" for a top folder).
std::string parentOf(const std::string &path) {
    // "/a/b/" gives "/a", "/a" gives "/", and "/" stays "/". A bare name such as "a" gives ".".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

bool readableFolder(const std::string &path) {
    struct stat st;
    // Listing a folder needs read permission and reaching its entries needs search permission, so
    // both are asked for.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), R_OK | X_OK) == 0;
}

long long nowMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

// One entry of a listed folder: a folder or a fabric candidate.
void takeEntry(int dirFd, const char *folder, const char *name, bool hiddenFiles, const char *subPath,
               int subfolderIndex, int *itemCount);

// Recurses through takeEntry and walkFabricSubfolder when subfolders are included. The count is
// passed along by pointer, so all levels fill one table.
void listFolder(const char *folder, bool hiddenFiles, const char *subPath, int subfolderIndex, int *itemCount) {
    if (!mediaDir(folder)) return;
    DIR *dir = opendir(folder);
    if (!dir) return;
    // The names first: the walk into subfolders opens further folders.
    std::vector<std::string> names;
    while (const dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    // takeEntry looks names up relative to this descriptor, which belongs to `dir`; closing the
    // folder before the loop would invalidate it.
    const int fd = dirfd(dir);
    for (const std::string &n : names) takeEntry(fd, folder, n.c_str(), hiddenFiles, subPath, subfolderIndex, itemCount);
    closedir(dir);
}

void takeEntry(int dirFd, const char *folder, const char *name, bool hiddenFiles, const char *subPath,
               int subfolderIndex, int *itemCount) {
    struct stat st;
    // Flag 0 follows symbolic links, so a link is treated as the folder or file it points to. One
    // without a target is reported and skipped, and the scan goes on.
    if (fstatat(dirFd, name, &st, 0) != 0) {
        std::perror("browsef stat() failed");
        return;
    }
    const bool hidden = name[0] == '.';
    if (S_ISDIR(st.st_mode)) {
        // Hidden folders are left out at each level, whereas hidden files depend on `hiddenFiles`:
        // off for the top folder, on inside subfolders.
        if (hidden || faccessat(dirFd, name, R_OK | X_OK, 0) != 0) return;
        if (fabricIncludeSubfolders) {
            if (fabricSubfolderCount >= fabricSubfolderCapacity && !growFabricSubfolders()) return;
            // At the top subPath is empty and "a" stays "a"; a folder "b" found inside it becomes
            // "a/b".
            const std::string rel = subPath && *subPath ? std::string(subPath) + "/" + name : std::string(name);
            const int index = fabricSubfolderCount;
            fabricSubfolders[index] = strdup(rel.c_str());
            if (!fabricSubfolders[index]) return;
            // Counted before the walk, because the walk appends its own subfolders and would
            // otherwise reuse this index.
            ++fabricSubfolderCount;
            walkFabricSubfolder(rel.c_str(), itemCount, index);
        } else {
            if (fabricFolderCount >= fabricFolderCapacity && !growFabricFolderEntries()) return;
            BrowseFolderRecord &r = fabricFolderEntries[fabricFolderCount];
            r.name = strdup(name);
            if (!r.name) return;
            r.files = r.images = 0;
            // Counting opens and reads each folder, so it is done just when this display bit is
            // set; otherwise both numbers stay 0.
            if (fabricBrowseDisplay & (1 << 8)) {
                const std::string path = std::string(folder) + "/" + name;
                countDirFiles(path.c_str(), &r.files, &r.images);
            }
            ++fabricFolderCount;
        }
        return;
    }
    if (!S_ISREG(st.st_mode) || (hidden && !hiddenFiles) || faccessat(dirFd, name, R_OK, 0) != 0) return;
    if (*itemCount >= fabricItemCapacity && !growFabricItems()) return;
    FabricBrowseItem *item = &fabricItems[*itemCount];
    freeFabricBrowseItem(item);
    std::memset(static_cast<void *>(item), 0, sizeof *item);
    item->modifiedTime = int32_t(st.st_mtime);
    // The size is split into two 32-bit halves: 5000000000 bytes give high 1 and low 705032704.
    item->fileSizeLow = uint32_t(uint64_t(st.st_size));
    item->fileSizeHigh = uint32_t(uint64_t(st.st_size) >> 32);
    item->subfolderIndex = uint16_t(subfolderIndex);
    item->name = strdup(name);
    if (!item->name) return;
    item->nameLength = uint8_t(std::strlen(name));
    item->iconWidth = item->iconHeight = kFabricIconSize;
    item->filterRank = 1;
    // Built by hand, because fabricItemPath checks against fabricItemCount, which stays 0 until
    // the listing is finished.
    const std::string path = std::string(folder) + "/" + name;
    // An accepted file may still have no icon; runFabricIconPass makes it later. A rejected one
    // does not raise the count, so the next entry reuses its slot.
    if (drawFabricBrowseIcon(path.c_str(), item)) {
        if (item->icon) ++fabricScanCounts.fromCache;
        ++*itemCount;
        showFabricScanProgress(*itemCount, 0);
    } else {
        freeFabricBrowseItem(item);
        std::memset(static_cast<void *>(item), 0, sizeof *item);
    }
}

// Waits for one child of ours, by its pid.
void waitChild(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// A null pointer brings back the system's fork.
void setFabricIconForkForTesting(pid_t (*forkFn)()) { gFork = forkFn; }

int growFabricItems() { return growTable(&fabricItems, &fabricItemCapacity, 1000); }
int growFabricFolderEntries() { return growTable(&fabricFolderEntries, &fabricFolderCapacity, 100); }
int growFabricSubfolders() { return growTable(&fabricSubfolders, &fabricSubfolderCapacity, 100); }

void setFabricBrowsePath(const char *path) {
    std::string folder = path && *path ? path : "/";
    // Climbs towards the root until a folder can be listed, at most ten levels: if "/a/b/gone" is
    // missing and "/a/b" is readable, "/a/b" is taken.
    for (int step = 0; step < 10 && !readableFolder(folder); ++step) folder = parentOf(folder);
    fabricBrowseFolder = folder;
    fabricBrowseLocation = folder + "/?";
}

const FabricBrowseItem *getSelectedFabricBrowseItem() {
    // The list view: the fabric of the grid's selected row.
    const int i = fabricBrowse.listView ? fabricList.selectedItem : fabricBrowseCurrentItem;
    return fabricItems && i >= 0 && i < fabricItemCount ? &fabricItems[i] : nullptr;
}

// Gives an empty string for an index outside the table, so callers can compare or open the result
// without a check of their own. Index 0 adds no subfolder part.
std::string fabricItemPath(int index) {
    if (!fabricItems || index < 0 || index >= fabricItemCount) return std::string();
    const FabricBrowseItem &item = fabricItems[index];
    std::string path = fabricBrowseFolder;
    if (item.subfolderIndex != 0 && item.subfolderIndex < fabricSubfolderCount &&
        fabricSubfolders[item.subfolderIndex]) {
        path += "/";
        path += fabricSubfolders[item.subfolderIndex];
    }
    path += "/";
    path += item.name ? item.name : "";
    return path;
}

void freeFabricBrowseTables() {
    // Runs over the capacity and not the count; the unused slots are zeroed and hold nothing to
    // free.
    for (int i = 0; i < fabricItemCapacity && fabricItems; ++i) freeFabricBrowseItem(&fabricItems[i]);
    std::free(fabricItems);
    fabricItems = nullptr;
    fabricItemCapacity = fabricItemCount = 0;
    std::free(fabricOrder);
    fabricOrder = nullptr;
    fabricShownCount = 0;
    for (int i = 0; i < fabricFolderCount; ++i) std::free(fabricFolderEntries[i].name);
    std::free(fabricFolderEntries);
    fabricFolderEntries = nullptr;
    fabricFolderCapacity = fabricFolderCount = 0;
    for (int i = 0; i < fabricSubfolderCount; ++i) std::free(fabricSubfolders[i]);
    std::free(fabricSubfolders);
    fabricSubfolders = nullptr;
    fabricSubfolderCapacity = fabricSubfolderCount = 0;
}

void walkFabricSubfolder(const char *subfolder, int *itemCountInOut, int subfolderIndex) {
    // The path starts at the browsed folder, so scanFabricFolder must set fabricBrowseFolder
    // before it lists anything.
    const std::string path = fabricBrowseFolder + "/" + subfolder;
    listFolder(path.c_str(), true, subfolder, subfolderIndex, itemCountInOut);
}

// Empties the tables, lists the folder, publishes the count, sorts the folder entries and then
// makes the icons still missing. A result of 0 means no fabrics or a table that could not be
// allocated.
int scanFabricFolder(const char *folder, int *folderCountOut) {
    initFabricBrowserColors();
    fabricScanCounts = FabricScanCounts{};
    if (!fabricFolderEntries && !growFabricFolderEntries()) return 0;
    for (int i = 0; i < fabricFolderCount; ++i) {
        std::free(fabricFolderEntries[i].name);
        fabricFolderEntries[i] = BrowseFolderRecord{};
    }
    fabricFolderCount = 0;
    if (fabricIncludeSubfolders) {
        if (!fabricSubfolders && !growFabricSubfolders()) return 0;
        for (int i = 0; i < fabricSubfolderCount; ++i) {
            std::free(fabricSubfolders[i]);
            fabricSubfolders[i] = nullptr;
        }
        // Entry 0 is set up before the listing, so that index 0 keeps meaning the folder itself
        // and the first subfolder gets 1.
        fabricSubfolders[0] = strdup("");
        fabricSubfolderCount = 1;
    }
    for (int i = 0; i < fabricItemCapacity && fabricItems; ++i) freeFabricBrowseItem(&fabricItems[i]);
    std::free(fabricItems);
    fabricItems = nullptr;
    fabricItemCapacity = fabricItemCount = 0;
    if (!growFabricItems()) return 0;

    // Copied before fabricBrowseFolder is assigned, so a caller may pass that string's own
    // characters as `folder`.
    std::string top = folder && *folder ? folder : "/";
    fabricBrowseFolder = top;
    int count = 0;
    listFolder(top.c_str(), false, "", 0, &count);
    // The icon pass finds its paths through fabricItemPath, which gives empty strings until this
    // count is set.
    fabricItemCount = count;
    if (count > 0) {
        uint32_t *order = static_cast<uint32_t *>(std::realloc(fabricOrder, size_t(count) * sizeof(uint32_t)));
        if (order) {
            fabricOrder = order;
            for (int i = 0; i < count; ++i) fabricOrder[i] = uint32_t(i);
            fabricShownCount = count;
        }
        FabricBrowseItem *shrunk =
            static_cast<FabricBrowseItem *>(std::realloc(fabricItems, size_t(count) * sizeof(FabricBrowseItem)));
        // If the shrinking fails the larger table simply stays, with its capacity unchanged.
        if (shrunk) {
            fabricItems = shrunk;
            fabricItemCapacity = count;
        }
    } else {
        fabricShownCount = 0;
    }
    if (fabricFolderCount > 1)
        std::qsort(fabricFolderEntries, size_t(fabricFolderCount), sizeof(BrowseFolderRecord), dirBrowseCmp);
    if (folderCountOut) *folderCountOut = fabricFolderCount;
    runFabricIconPass(count);
    // A folder without fabrics is not recorded. fabricHistoryBack relies on this: from such a
    // folder it first returns to the last recorded one.
    if (count > 0) pushFabricFolderHistory(top.c_str());
    return count;
}

pid_t forkFabricIconChild(const char *pathPrefix, int prefixLength, int itemIndex) {
    // Flushed before the fork, because the child inherits a copy of unwritten output and would
    // print it a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = gFork ? gFork() : fork();
    if (pid != 0) return pid;
    // The child: make the icon, which lands in the cache, and leave at once.
    std::string path(pathPrefix, size_t(std::max(0, prefixLength)));
    const FabricBrowseItem &item = fabricItems[itemIndex];
    if (item.subfolderIndex != 0 && item.subfolderIndex < fabricSubfolderCount) {
        path += fabricSubfolders[item.subfolderIndex];
        path += "/";
    }
    path += item.name ? item.name : "";
    // The child fills its own copy of the table, which the parent cannot see; the cache carries
    // the result across.
    tryFabricBrowseFile(path.c_str(), &fabricItems[itemIndex]);
    std::fflush(stdout);
    // _exit skips the exit handlers and static destructors, which belong to the parent and could
    // disturb what the two processes share.
    _exit(0);
}

void runFabricIconPass(int itemCount) {
    // Twice the process count, held between 2 and 64: 4 gives 8, of which one icon is made here
    // and up to 7 in children.
    const int batchSize = 2 * std::clamp(ProcessCount, 1, 32);
    const std::string prefix = fabricBrowseFolder + "/";
    std::vector<int> batch;
    batch.reserve(size_t(batchSize));
    int looked = 0;
    // Runs one step past the last item to handle a batch that is not full. With 10 missing icons
    // and batches of 8, the first is made at i = 7 and the other two at i = 10.
    for (int i = 0; i <= itemCount; ++i) {
        if (i < itemCount) {
            ++looked;
            if (!fabricItems[i].icon) batch.push_back(i);
            if (int(batch.size()) < batchSize) continue;
        }
        // Reached with an empty batch in the extra last step alone, when no icons are left over.
        if (batch.empty()) break;
        auto makeHere = [&](int index) {
            const std::string path = fabricItemPath(index);
            if (tryFabricBrowseFile(path.c_str(), &fabricItems[index])) ++fabricScanCounts.made;
        };
        // The program's own icon first, before the children exist: while
        // they live every page it writes is copied for it (copy on write,
        // with the page dropped from every core's TLB), which made the
        // reading of a fabric several times slower than in a child.
        makeHere(batch[0]);
        // Children hand their icons back through the cache: with the cache
        // off (as root, or a folder that is not ours) every icon is made here.
        const bool viaCache = getFabricIconCacheState() != nullptr;
        // -1 means no child. It covers a failed fork and a cache that is off alike, and both end
        // in makeHere below.
        std::vector<pid_t> children(batch.size(), -1);
        for (size_t k = 1; k < batch.size() && viaCache; ++k) {
            children[k] = forkFabricIconChild(prefix.c_str(), int(prefix.size()), batch[k]);
            if (children[k] < 0) std::perror("The fork failed!");
        }
        // The whole batch is waited for before the cache is read, so that each child has finished
        // writing and none is left unreaped.
        for (size_t k = 1; k < batch.size(); ++k)
            if (children[k] >= 0) waitChild(children[k]);
        for (size_t k = 1; k < batch.size(); ++k) {
            const int index = batch[k];
            if (children[k] < 0) {
                // No child for it: made here instead.
                makeHere(index);
                continue;
            }
            const std::string path = fabricItemPath(index);
            drawFabricBrowseIcon(path.c_str(), &fabricItems[index]);
            if (fabricItems[index].icon) {
                ++fabricScanCounts.made;
                continue;
            }
            // The child's entry did not come back: it failed, or the entry
            // counts as stale because it bears the same second as a fabric
            // saved just before the scan. Made here instead.
            makeHere(index);
        }
        batch.clear();
        showFabricScanProgress(itemCount, looked);
    }
}

void showFabricScanProgress(int total, int done) {
    const long long now = nowMs();
    // Drawn at most about ten times a second. A total of 1 passes regardless, so the first fabric
    // of a scan shows at once and clears the old figure.
    if (total != 1 && now - gLastProgressMs < 101) return;
    char label[160], figure[48];
    std::snprintf(label, sizeof label, "%s:", message(done == 0 ? 397 : 1004));
    if (done == 0)
        std::snprintf(figure, sizeof figure, "%d", total);
    else
        std::snprintf(figure, sizeof figure, "%d/%d", done, total);
    // The time is kept just when something was drawn; a refused drawing is tried again at the next
    // call.
    if (drawFabricScanProgress(label, figure, total == 1)) gLastProgressMs = now;
}

void pushFabricFolderHistory(const char *folder) {
    if (!folder) return;
    if (fabricHistoryPosition >= 0) {
        const char *at = fabricHistory[fabricHistoryPosition % kFabricHistory];
        // Going back or forward moves the position first, and the scan that follows pushes the
        // same folder. Ignoring it here keeps the way forward open.
        if (at && std::strcmp(at, folder) == 0) return;
    }
    ++fabricHistoryPosition;
    const int slot = fabricHistoryPosition % kFabricHistory;
    std::free(fabricHistory[slot]);
    fabricHistory[slot] = strdup(folder);
    fabricHistorySequence[slot] = fabricHistoryPosition;
    // A new visit ends the way forward (the oldest entry, in the same slot
    // with another number, stays).
    const int next = (fabricHistoryPosition + 1) % kFabricHistory;
    // Breaking the next link is enough. After visits 0 to 3 and back to 0, a new visit 1 voids 2;
    // the old 3 stays out of reach until a new visit 2 voids it in turn.
    if (fabricHistorySequence[next] == fabricHistoryPosition + 1) fabricHistorySequence[next] = -1;
}

void resetFabricFolderHistory() {
    fabricHistoryPosition = -1;
    for (int i = 0; i < kFabricHistory; ++i) {
        std::free(fabricHistory[i]);
        fabricHistory[i] = nullptr;
        // Number 0 would match the first visit, so it is the null folder that marks a slot as
        // empty.
        fabricHistorySequence[i] = 0;
    }
}

const char *fabricHistoryBack(const char *currentFolder) {
    if (fabricHistoryPosition < 0) return nullptr;
    const char *at = fabricHistory[fabricHistoryPosition % kFabricHistory];
    // The folder shown is not the recorded one, for example because it holds no fabrics, so the
    // recorded one is returned without moving the position.
    if (at && (!currentFolder || std::strcmp(at, currentFolder) != 0)) return at;
    if (fabricHistoryPosition > 0) {
        const int previous = (fabricHistoryPosition - 1) % kFabricHistory;
        // The ring may have put a newer visit into this slot; the number must be exactly one less,
        // or the way back ends here.
        if (fabricHistory[previous] && fabricHistorySequence[previous] == fabricHistoryPosition - 1) {
            --fabricHistoryPosition;
            return fabricHistory[previous];
        }
    }
    return nullptr;
}

const char *fabricHistoryForward() {
    // After a reset the position is -1 and this is slot 0, whose null folder ends the search.
    const int next = (fabricHistoryPosition + 1) % kFabricHistory;
    if (fabricHistory[next] && fabricHistorySequence[next] == fabricHistoryPosition + 1) {
        ++fabricHistoryPosition;
        return fabricHistory[next];
    }
    return nullptr;
}
