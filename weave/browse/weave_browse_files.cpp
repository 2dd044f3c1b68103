// The weave browser's file operations and the find under shifts.
#include "browse/weave_browse_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "browse/weave_browse.h"
#include "browse/weave_browse_links.h"
#include "browse/weave_browse_sort.h"
#include "iconio/qiconio.h"
#include "jacquard/loom_weaves.h"
#include "motifc/textutil.h"
#include "qprint.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/float_stats.h"

namespace {

// The test covers the path itself, not the folder that holds it. A missing or empty path also
// fails, so callers report it with the no-permission message.
bool writable(const std::string &path) { return access(path.c_str(), W_OK) == 0; }
// lstat looks at a link itself, so a link whose target is gone still counts as an occupied name.
bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Index 0 of the sub-folder table stands for the listed folder, so a join happens for higher
// indexes alone. An item number out of range gives the listed folder too.
std::string weaveBrowseItemFolder(int item) {
    const WeaveBrowseState &b = weaveBrowse;
    if (item < 0 || item >= b.itemCount) return b.folder;
    const int sub = b.items[item].subfolderIndex;
    if (sub > 0 && size_t(sub) < b.subfolders.size() && !b.subfolders[size_t(sub)].empty())
        return b.folder + "/" + b.subfolders[size_t(sub)];
    return b.folder;
}

// With folder "/w", sub-folder "a" and item "x" the result is "/w/a/x". An item number out of
// range gives an empty path, which the permission test then refuses.
std::string weaveBrowseItemPath(int item) {
    const WeaveBrowseState &b = weaveBrowse;
    if (item < 0 || item >= b.itemCount) return std::string();
    return weaveBrowseItemFolder(item) + "/" + (b.items[item].name ? b.items[item].name : "");
}

std::string weaveBrowseFolderPath(int folderCell) {
    return weaveBrowse.folder + "/" + weaveBrowseNameAt(folderCell);
}

int weaveBrowseMayDelete(int item) { return writable(weaveBrowseItemPath(item)) ? 0 : kMsgNoPermission; }

// Takes an item out of the model without touching its file. The last item moves into the freed
// index, so item numbers held from before the call may now mean another weave or none.
void dropWeaveBrowseItem(int item) {
    WeaveBrowseState &b = weaveBrowse;
    if (item < 0 || item >= b.itemCount) return;
    const int last = b.itemCount - 1;
    if (item != last) {
        swapWeaveEntries(&b.items[item], &b.items[last]);
        // The filter flag stays with its record in a swap: the moved item
        // keeps its own, so that a hidden item stays hidden.
        std::swap(b.items[item].filterMatch, b.items[last].filterMatch);
    }
    freeWeaveEntry(&b.items[last]);
    // The slot stays allocated past itemCount; clearing its size keeps it from describing the
    // weave that was freed.
    b.items[last].matrix.width = b.items[last].matrix.height = 0;
    const int oldPosition = b.position;
    --b.itemCount;
    b.visibleCount = std::max(0, b.visibleCount - 1);
    b.cells = b.folderCount + b.visibleCount;
    // The order still holds the old item numbers, one of which is now past the end, so the sort
    // has to run before order is read again.
    b.order.resize(size_t(b.itemCount));
    b.currentItem = -1;  // the position decides below
    b.position = 0;
    sortWeaveBrowseItems();
    // The selection keeps its grid place, so the next weave slides under it. With 3 folders and 5
    // weaves, dropping the one at position 7 leaves 4 visible: k = min(3, 4) = 3, position 6. A
    // selected folder cell gives a negative k, raised to 0.
    int k = std::min(b.visibleCount - 1, oldPosition - b.folderCount);
    k = std::max(0, k);
    b.position = b.folderCount + k;
    b.currentItem = k < b.visibleCount ? b.order[size_t(k)] : 0;
    weaveBrowseLayoutChanged();
}

// The file goes first; when that fails the item stays in the grid, still matching the disk.
int deleteWeaveBrowseItem(int item) {
    if (std::remove(weaveBrowseItemPath(item).c_str()) != 0) return kMsgDeleteFailed;
    dropWeaveBrowseItem(item);
    return 0;
}

namespace {
std::string gArmedDelete;  // the file the question names
}  // namespace

// Keeps the path rather than the item number, because a drop or a new scan can renumber the items
// while the question is open.
void armWeaveBrowseDelete(int item) { gArmedDelete = weaveBrowseItemPath(item); }

// The path is cleared before use, so one armed question deletes at most once. Gives -1, with
// nothing removed, when no delete is armed or the path is no longer listed.
int confirmWeaveBrowseDelete() {
    const std::string path = gArmedDelete;
    gArmedDelete.clear();
    if (path.empty()) return -1;
    for (int i = 0; i < weaveBrowse.itemCount; ++i)
        if (weaveBrowseItemPath(i) == path) return deleteWeaveBrowseItem(i);
    return -1;
}

int removeWeaveBrowseFolder(int folderCell) {
    const std::string path = weaveBrowseFolderPath(folderCell);
    if (!writable(path)) return kMsgNoPermission;
    if (countDirFiles(path.c_str()) > 0) return kMsgFolderNotEmpty;
    // A folder that holds only hidden files or sub-folders (not counted
    // above) is said to be not empty (719), where a failed removal gives 157:
    // mended, since "No write permission" would name a wrong cause for a
    // folder the user may write in.
    if (rmdir(path.c_str()) != 0) return errno == ENOTEMPTY || errno == EEXIST ? kMsgFolderNotEmpty : kMsgNoPermission;
    return 0;
}

// Gives -1 for an unchanged name, 0 when renamed, else a message number. kMsgOverwrite is a
// question: the caller repeats the call with overwrite set once the user agrees. The browser's
// items are not updated here.
int renameWeaveBrowseEntry(const std::string &folder, const std::string &oldName, const std::string &newName,
                           bool overwrite) {
    if (newName == oldName) return -1;
    // A slash would turn the rename into a move to another folder.
    if (newName.empty() || newName.find('/') != std::string::npos) return kMsgNoPermission;
    const std::string from = folder + "/" + oldName, to = folder + "/" + newName;
    if (!writable(from)) return kMsgNoPermission;
    if (exists(to)) {
        // Tested before the overwrite question, so the user is not asked about a file that would
        // be refused anyway.
        if (!writable(to)) return kMsgNoPermission;
        if (!overwrite) return kMsgOverwrite;
    }
    if (std::rename(from.c_str(), to.c_str()) != 0) return kMsgNoPermission;
    // A rename keeps the file's modification time; this sets it to now. A failure here does not
    // undo or fail the rename.
    utime(to.c_str(), nullptr);
    return 0;
}

int makeWeaveBrowseFolder(const std::string &name, bool fixPermissions) {
    return makeBrowseFolder(weaveBrowse.folder, name, fixPermissions);
}

int makeBrowseFolder(const std::string &folder, const std::string &name, bool fixPermissions) {
    if (name.empty()) return -1;
    if (name.find('/') != std::string::npos || name == "." || name == "..") return kMsgCannotMakeFolder;
    const std::string path = folder + "/" + name;
    if (exists(path)) return kMsgExists;
    if (mkdir(path.c_str(), 0777) != 0) return kMsgCannotMakeFolder;
    // mkdir's mode is cut by the umask, for example 0777 to 0755 under 022; chmod is not, so the
    // folder ends up writable for everybody.
    if (fixPermissions) chmod(path.c_str(), 0777);
    return 0;
}

// An existing file of the same name in the target folder is never replaced. The item leaves the
// model after the file has moved, so a failed move changes nothing in the grid.
int moveWeaveToFolder(int item, int folderCell) {
    const WeaveBrowseState &b = weaveBrowse;
    if (item < 0 || item >= b.itemCount || folderCell < 0 || folderCell >= b.folderCount) return kMsgMoveFailed;
    const std::string targetFolder = weaveBrowseFolderPath(folderCell);
    const std::string source = weaveBrowseItemPath(item);
    const std::string target = targetFolder + "/" + (b.items[item].name ? b.items[item].name : "");
    if (!writable(targetFolder)) return kMsgNoPermission;
    if (exists(target)) return kMsgExists;
    if (copyMoveFile(source.c_str(), target.c_str(), 1, 0) != 1) return kMsgMoveFailed;  // keeps its bits
    dropWeaveBrowseItem(item);
    return 0;
}

// ---- find under shifts ----

namespace {

long long setBits(const BitMatrix &m) {
    if (!m.bits || m.width <= 0 || m.height <= 0) return 0;
    return countSetBits(m.bits, m.width, m.height, m.bytesPerRow);
}

// A row's bytes with the bits past the width cleared, a fixed stride.
void packedRows(const BitMatrix &m, int stride, std::vector<uint8_t> *out) {
    // Both sides of a later memcmp need the same stride and zeroed spare bits, whatever
    // bytesPerRow each matrix has. For width 10, full is 1 and rest is 2, so the mask 0xC0 keeps
    // the top two bits of the second byte.
    out->assign(size_t(stride) * size_t(m.height), 0);
    const int full = m.width / 8, rest = m.width % 8;
    for (int y = 0; y < m.height; ++y) {
        uint8_t *dst = out->data() + size_t(y) * size_t(stride);
        std::memcpy(dst, m.row(y), size_t(full));
        if (rest) dst[full] = uint8_t(m.row(y)[full] & uint8_t(0xff << (8 - rest)));
    }
}

}  // namespace

// Finds listed weaves equal to this one after a cyclic shift by dx ends and dy picks. Cheap tests
// pick the candidates, then packed rows are compared for each shift. Matches are cleared first,
// even when a message number is returned.
int findWeaveUnderShifts(const BitMatrix &weave, std::vector<WeaveShiftMatch> *matches) {
    matches->clear();
    const int w = weave.width, h = weave.height;
    if (w > kWeaveFindLimit || h > kWeaveFindLimit) return kMsgTooLargeToFind;
    if (w <= 0 || h <= 0 || !weave.bits) return kMsgNothingFound;
    WeaveBrowseState &b = weaveBrowse;
    // The candidate test reads each item's rowFloat and columnFloat, so these must be filled in
    // before the loop.
    computeWeaveBrowseFloats();
    const long long bits = setBits(weave);
    const int rowFloat = int(longestRowFloat(&weave)), columnFloat = int(longestColumnFloat(&weave));
    const int stride = (w + 7) / 8;
    // The candidates: same size, floats and set bits; at most 500.
    std::vector<int> candidates;
    std::vector<std::vector<uint8_t>> candidateRows;
    // Walks the items themselves, not the display order, so weaves hidden by the filter are
    // searched too.
    for (int i = 0; i < b.itemCount && int(candidates.size()) < kWeaveFindCandidates; ++i) {
        const WeaveEntry &e = b.items[i];
        if (e.matrix.width != w || e.matrix.height != h || !e.matrix.bits) continue;
        if (e.rowFloat != rowFloat || e.columnFloat != columnFloat || setBits(e.matrix) != bits) continue;
        candidates.push_back(i);
        candidateRows.emplace_back();
        packedRows(e.matrix, stride, &candidateRows.back());
    }
    if (candidates.empty()) return kMsgNothingFound;
    // The weave rolled by dx ends (dx = 0 .. w-1), each as packed rows, and
    // where a roll by one pick takes a row.
    BitMatrix rolled;
    if (!allocMatrix(&rolled, w, h)) return kMsgNothingFound;
    // Rolling works on a copy, leaving the caller's weave as it was. Each state is packed before
    // the next roll, so byEnds[0] is the unshifted weave.
    copyMatrix(&weave, &rolled);
    std::vector<std::vector<uint8_t>> byEnds(static_cast<size_t>(w));
    for (int dx = 0; dx < w; ++dx) {
        packedRows(rolled, stride, &byEnds[size_t(dx)]);
        rollMatrixColumns(&rolled, 1, 0);
    }
    // Finds the direction of rollMatrixRows by trial: one set bit in row 0 is rolled once and
    // looked up again. This keeps dy in step with that function whichever way it moves rows.
    BitMatrix probe;
    allocMatrix(&probe, 1, h);
    setMatrixBit(&probe, 0, 0, 1);
    rollMatrixRows(&probe, 1, 0);
    int step = 0;  // the row a roll by one pick moves row 0 to
    for (int y = 0; y < h; ++y)
        if (getMatrixBit(&probe, 0, y)) step = y;
    for (int dy = 0; dy < h && int(matches->size()) < kWeaveFindMatches; ++dy) {
        // Rolled by dy picks: row y holds the row that was at y - dy * step.
        const int shift = int((long long)dy * step % h);
        for (int dx = 0; dx < w && int(matches->size()) < kWeaveFindMatches; ++dx) {
            const std::vector<uint8_t> &rows = byEnds[size_t(dx)];
            for (size_t c = 0; c < candidates.size() && int(matches->size()) < kWeaveFindMatches; ++c) {
                const std::vector<uint8_t> &cand = candidateRows[c];
                bool same = true;
                for (int y = 0; y < h && same; ++y) {
                    // The remainder of a negative number is negative in C++, hence the added h.
                    const int from = ((y - shift) % h + h) % h;
                    same = std::memcmp(rows.data() + size_t(from) * size_t(stride),
                                       cand.data() + size_t(y) * size_t(stride), size_t(stride)) == 0;
                }
                // A weave that repeats within its own size is listed once per fitting shift: a 4
                // by 4 plain weave matches itself at 8 of the 16 shifts, up to the match limit.
                if (same) matches->push_back({candidates[c], dx, dy});
            }
        }
    }
    return matches->empty() ? kMsgNothingFound : 0;
}

// Matches hold item numbers, so the report must be built before items are dropped or scanned
// again.
std::string weaveShiftReport(const std::vector<WeaveShiftMatch> &matches, int ends, int picks,
                             const std::string &heading) {
    std::string out = heading + ":\n";
    char buf[32];
    for (const WeaveShiftMatch &m : matches) {
        const WeaveEntry &e = weaveBrowse.items[m.item];
        out += e.name ? e.name : "";
        if (m.dx) {
            // A shift of half the repeat or more is shown as the rest of the way round with the
            // other sign. With 8 ends, dx = 3 prints x=-3 and dx = 6 prints x=+2; a zero shift
            // prints nothing.
            if (m.dx < ends / 2) std::snprintf(buf, sizeof buf, " x=-%d", m.dx);
            else std::snprintf(buf, sizeof buf, " x=+%d", ends - m.dx);
            out += buf;
        }
        if (m.dy) {
            if (m.dy < picks / 2) std::snprintf(buf, sizeof buf, " y=-%d", m.dy);
            else std::snprintf(buf, sizeof buf, " y=+%d", picks - m.dy);
            out += buf;
        }
        out += "\n";
    }
    return out;
}
