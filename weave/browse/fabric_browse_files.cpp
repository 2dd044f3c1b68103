// The fabric browser's file operations.
#include "browse/fabric_browse_files.h"
#include "browse/fabric_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"
#include "browse/weave_browse_files.h"
#include "iconio/qiconio.h"
#include "qbase/leftovers.h"
#include "shell/units.h"
#include "shell/texthelpers.h"

// Keeps the fabric table and the disk in step: delete, move and rename change the file first and
// touch the table once that worked, so a refusal leaves the table as it was. Indices do not
// survive a removal, because dropFabricBrowseItem moves the last item into the gap, sorts again
// and clamps the position. The delete and rename dialogs therefore work in two steps: arming
// stores a path, or a folder and name, and the confirmation searches the table for it again. Paths
// are built from the browsed folder, so a scan must have filled the tables first.
extern char **environ;

namespace {

bool writableFabricBrowseFiles(const std::string &path) { return access(path.c_str(), W_OK) == 0; }

// Removes path when it is a regular file (a symbolic link is left alone).
void removeRegular(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // Unlinking asks for write permission on the folder, not on the file; without this test a
    // write-protected export would be removed as well.
    if (!writableFabricBrowseFiles(path)) return;
    unlink(path.c_str());
}

// Subfolder index 0 stands for the browsed folder itself. With "/f" browsed, an item of subfolder
// "a/b" gives "/f/a/b"; an index outside the table falls back to "/f".
std::string itemFolder(int item) {
    const FabricBrowseItem &it = fabricItems[item];
    std::string folder = fabricBrowseFolder;
    if (it.subfolderIndex > 0 && it.subfolderIndex < fabricSubfolderCount && fabricSubfolders[it.subfolderIndex] &&
        *fabricSubfolders[it.subfolderIndex])
        folder += std::string("/") + fabricSubfolders[it.subfolderIndex];
    return folder;
}

}  // namespace

std::string fabricFolderEntryPath(int position) {
    return fabricBrowseFolder + "/" + fabricNameAtPosition(position);
}

// Judged by the write permission of the file itself, so a read-only fabric is refused even where
// its folder would allow the removal.
int fabricMayDelete(int item) {
    if (item < 0 || item >= fabricItemCount) return kMsgNoPermission;
    return writableFabricBrowseFiles(fabricItemPath(item)) ? 0 : kMsgNoPermission;
}

void dropFabricBrowseItem(int item) {
    if (item < 0 || item >= fabricItemCount) return;
    const int last = fabricItemCount - 1;
    // Read now, because the slot is overwritten below. Without an active filter an item counts as
    // shown whatever its rank; with one, rank 0 means hidden.
    const bool shown = fabricItems[item].filterRank || !fabricBrowse.filterActive;
    freeFabricBrowseItem(&fabricItems[item]);
    std::free(fabricItems[item].name);
    if (item != last) {
        // With items 0 to 4, dropping 1 puts item 4 at index 1. An index a caller held before this
        // call may name another fabric afterwards, or none.
        fabricItems[item] = fabricItems[last];
    }
    // The moved item shares its pointers with this old slot. Zeroing the slot leaves one owner, so
    // they are not freed twice later.
    std::memset(&fabricItems[last], 0, sizeof(FabricBrowseItem));
    --fabricItemCount;
    if (shown && fabricShownCount > 0) --fabricShownCount;
    const int position = fabricBrowseCurrentPosition;
    sortFabricItems(0);
    const int entries = fabricBrowseEntryCount();
    // With 5 entries left, position 5 becomes 4. With none left the minimum is -1, which is lifted
    // to 0.
    setFabricPosition(std::max(0, std::min(position, entries - 1)));
    // The list view selects the row now at that position (the table index
    // it held may name another fabric after the last one moved into it).
    fabricList.selectedItem = fabricItemAtPosition(fabricBrowseCurrentPosition);
}

// The fabric goes first: if that fails, its exports and the table stay untouched. Exports that
// cannot be removed do not change the result.
int deleteFabricBrowseItem(int item, const std::string &htmlFolder, const std::string &xmlFolder) {
    if (item < 0 || item >= fabricItemCount) return kMsgDeleteFailed;
    if (std::remove(fabricItemPath(item).c_str()) != 0) return kMsgDeleteFailed;
    const std::string name = fabricItems[item].name ? fabricItems[item].name : "";
    // A slash in the name could lead out of the export folder, so such a name removes no exports.
    // The suffix is added to the whole name: "twill.x" looks for "twill.x.html".
    if (!name.empty() && name.find('/') == std::string::npos) {
        if (!htmlFolder.empty())
            for (const char *suffix : {".html", ".jpg", ".gif"}) removeRegular(htmlFolder + "/" + name + suffix);
        if (!xmlFolder.empty()) removeRegular(xmlFolder + "/" + name + ".xml");
    }
    dropFabricBrowseItem(item);
    return 0;
}

namespace {
std::string gArmedDeleteFabricBrowseFiles;  // the file the question names
}  // namespace

void armFabricBrowseDelete(int item) {
    gArmedDeleteFabricBrowseFiles = item >= 0 && item < fabricItemCount ? fabricItemPath(item) : std::string();
}

int confirmFabricBrowseDelete(const std::string &htmlFolder, const std::string &xmlFolder) {
    const std::string path = gArmedDeleteFabricBrowseFiles;
    // Disarmed before the attempt, so a second OK finds nothing to remove and gives -1, also after
    // a failed delete.
    gArmedDeleteFabricBrowseFiles.clear();
    if (path.empty()) return -1;
    for (int i = 0; i < fabricItemCount; ++i)
        if (fabricItemPath(i) == path) return deleteFabricBrowseItem(i, htmlFolder, xmlFolder);
    return -1;
}

int removeFabricBrowseFolder(int position) {
    const std::string path = fabricFolderEntryPath(position);
    if (!writableFabricBrowseFiles(path)) return kMsgNoPermission;
    if (countDirFiles(path.c_str()) > 0) return kMsgFolderNotEmpty;
    // rmdir itself refuses a folder that holds something, which covers entries the count above did
    // not report or that arrived after it. The system may name that case by either error.
    if (rmdir(path.c_str()) != 0) return errno == ENOTEMPTY || errno == EEXIST ? kMsgFolderNotEmpty : kMsgNoPermission;
    return 0;
}

int renameFabricBrowseItem(int item, const std::string &newName, bool overwrite) {
    if (item < 0 || item >= fabricItemCount) return kMsgNoPermission;
    FabricBrowseItem &it = fabricItems[item];
    const std::string folder = itemFolder(item);
    const std::string oldName = it.name ? it.name : "";
    const int r = renameWeaveBrowseEntry(folder, oldName, newName, overwrite);
    if (r != 0) return r;
    // A listed fabric of that name in the same folder was replaced.
    for (int i = 0; i < fabricItemCount; ++i)
        if (i != item && fabricItems[i].name && newName == fabricItems[i].name && itemFolder(i) == folder) {
            // dropFabricBrowseItem moves the last item into slot i. With five items, when item 4
            // is renamed over item 1, the renamed fabric sits at index 1 afterwards and index 4 is
            // gone.
            const bool wasLast = item == fabricItemCount - 1;
            dropFabricBrowseItem(i);
            if (wasLast) item = i;
            break;
        }
    // Looked up again, because the drop may have emptied the slot that `it` refers to.
    FabricBrowseItem &renamed = fabricItems[item];
    std::free(renamed.name);
    renamed.name = strdup(newName.c_str());
    renamed.nameLength = uint8_t(std::min<size_t>(newName.size(), 255));
    applyFabricFilter();
    fabricBrowseCurrentItem = item;
    sortFabricItems(0);
    // Fabrics follow the folder entries, so row 2 with 3 folders is position 5. A renamed fabric
    // that the filter now hides matches no row, and the position is left alone.
    for (int k = 0; k < fabricShownCount; ++k)
        if (int(fabricOrder[k]) == item) setFabricPosition(fabricFolderCount + k);
    return 0;
}

namespace {
// Holds folder and name instead of an index, since indices shift when an item is dropped.
struct ArmedRename {
    bool armed = false, folderEntry = false;
    std::string folder, name;
} gArmedRename;
}  // namespace

void armFabricBrowseRename(int position) {
    // Cleared first, so a position without an entry leaves nothing armed rather than the previous
    // entry.
    gArmedRename = ArmedRename{};
    if (position >= 0 && position < fabricFolderCount) {
        gArmedRename = ArmedRename{true, true, fabricBrowseFolder, fabricNameAtPosition(position)};
        return;
    }
    const int item = fabricItemAtPosition(position);
    if (item < 0 || !fabricItems[item].name) return;
    gArmedRename = ArmedRename{true, false, itemFolder(item), fabricItems[item].name};
}

std::string armedFabricRenamePath() {
    return gArmedRename.armed ? gArmedRename.folder + "/" + gArmedRename.name : std::string();
}

bool armedFabricRenameIsFolder() { return gArmedRename.armed && gArmedRename.folderEntry; }

int renameArmedFabricEntry(const std::string &newName, bool overwrite) {
    if (!gArmedRename.armed) return -1;
    int r = -1;
    if (gArmedRename.folderEntry) {
        r = renameWeaveBrowseEntry(gArmedRename.folder, gArmedRename.name, newName, overwrite);
    } else {
        // Folder and name are compared together, because two subfolders may hold fabrics of the
        // same name.
        for (int i = 0; i < fabricItemCount; ++i)
            if (fabricItems[i].name && gArmedRename.name == fabricItems[i].name && itemFolder(i) == gArmedRename.folder) {
                r = renameFabricBrowseItem(i, newName, overwrite);
                break;
            }
    }
    if (r == 0) gArmedRename = ArmedRename{};
    return r;
}

std::string fabricProgramFolder() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero; one byte is held back for the one set below.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string path(buf);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

int runFabricInstance(const std::string &programDir, const std::string &fabricPath) {
    const std::string program = programDir + "/quillo";
    char *argv[] = {const_cast<char *>("quillo"), const_cast<char *>(fabricPath.c_str()),
                    const_cast<char *>("-nosplash"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child starts in programDir, so a relative fabricPath would be looked up from there and
    // not from the caller's folder.
    posix_spawn_file_actions_addchdir_np(&actions, programDir.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // The caller blocks here until the instance ends. A signal that interrupts the wait is no
    // failure, so the wait starts again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char *fabricCsvListPath() { return "/tmp/velmorBrowseFabricList.csv"; }

// Asked for (files not made writable by others; nothing lost on a failed
// write), where the list file would be opened with "w": the list is written
// to a temporary file of mode 0600 beside it and renamed into place.
int writeFabricCsvList(const std::string &path) {
    std::string tmp;
    const int fd = qbase::openSaveTemp(path, tmp);
    if (fd < 0) return kMsgMoveFailed;
    fchmod(fd, 0600);
    FILE *f = fdopen(fd, "w");
    if (!f) {
        // Without a stream the descriptor is still ours to close; once fdopen succeeds, fclose
        // closes both.
        close(fd);
        unlink(tmp.c_str());
        return kMsgMoveFailed;
    }
    // Follows the display order, so the lines stand as sorted and filtered-out fabrics are
    // missing. With nothing shown an empty file is written.
    for (int k = 0; k < fabricShownCount && fabricOrder; ++k) {
        const FabricBrowseItem &it = fabricItems[fabricOrder[k]];
        std::fprintf(f, "%s,", it.name ? it.name : "");
        if (fabricIncludeSubfolders) {
            const char *sub = it.subfolderIndex < fabricSubfolderCount && fabricSubfolders ? fabricSubfolders[it.subfolderIndex] : "";
            std::fprintf(f, "%s,", sub ? sub : "");
        }
        char when[64] = "";
        const time_t t = it.modifiedTime;
        struct tm tmv;
        if (localtime_r(&t, &tmv)) std::strftime(when, sizeof when, "%d.%b.%Y %H:%M", &tmv);
        // Per inch when the density fields' unit is (read now, not left from
        // the last list fill or filter).
        const double warp = fieldIsMetric(2) ? it.warpDensity : it.warpDensity * 2.54;
        // Each density follows the unit of its own field: a stored 10 is written as 10.00 when the
        // field is metric and as 25.40 when it is not.
        const double weft = fieldIsMetric(3) ? it.weftDensity : it.weftDensity * 2.54;
        // The size in thousands groups ("1.234.567"), as the image list has it.
        std::fprintf(f, "%s,%u,%u,%u,%.2f,%.2f,%u,%u,%u,%u,%u,%u,%u,%s\n", when, it.weaveWidth, it.weaveHeight,
                     it.shafts, warp, weft, it.totalEnds, it.warpThreads, unsigned(it.warpColors), it.weftThreads,
                     unsigned(it.weftColors), it.spacingCount1, it.spacingCount2,
                     formatThousands((long long)fabricItemFileSize(it), 0, ""));
    }
    // The data is forced to disk before the rename, so that a crash does not leave the final name
    // on a half-written list.
    const bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose stands first in the condition, so the stream is closed even when the flush failed;
    // the rename runs after both succeeded.
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return kMsgMoveFailed;
    }
    return 0;
}

// ---- moving a fabric into a folder entry ----

#include "qprint.h"

int moveFabricToFolder(int item, int folderPosition) {
    if (item < 0 || item >= fabricItemCount || folderPosition < 0 || folderPosition >= fabricFolderCount)
        return kMsgMoveFailed;
    const char *name = fabricItems[item].name;
    if (!name || !*name) return kMsgMoveFailed;
    const std::string targetFolder = fabricFolderEntryPath(folderPosition);
    const std::string source = fabricItemPath(item);
    const std::string target = targetFolder + "/" + name;
    if (!writableFabricBrowseFiles(targetFolder)) return kMsgNoPermission;
    struct stat st;
    // lstat also finds a symbolic link whose target is missing, so such a name counts as taken.
    if (lstat(target.c_str(), &st) == 0) return kMsgExists;
    if (copyMoveFile(source.c_str(), target.c_str(), 1, 0) != 1) return kMsgMoveFailed;  // keeps its bits
    // Comes last, because `name` points into the table and the index stops naming this fabric
    // here.
    dropFabricBrowseItem(item);
    return 0;
}
