// Browse listings: the records of a folder's images (and of its sub-folders
// when asked for) with the icons the cache holds, the folder records, and
// the small services around them.
#include "iconio/qiconio.h"

#include "internal.h"
#include "qload.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int gIncludeSub = 0;
int gUnsuffixedPng = 0;
int gReadInPass = 0;
void (*gProgress)(int) = nullptr;
// Entry 0 is the listed folder itself, as an empty string; the others are paths relative to it. A
// record's subFolder is an index into this table, so a number is only meaningful for the listing
// that filled it.
std::vector<std::string> gSubDirs{std::string()};
std::vector<std::string> gFolderNames;
constexpr int kMaxDepth = 64;

struct Entry {
    std::string name;
    uint16_t subFolder;
    bool link;  // the name is a symbolic link
    struct stat st;
};

// The loaders' detection takes any file as some loom format in the end, so
// the name decides what is listed; what does not load gets status 6.
bool isImageFile(const char *name) { return qiconio::hasImageExtension(name); }

// A name without a dot whose file starts with the PNG signature.
bool isUnsuffixedPng(int dfd, const char *name)
{
    if (std::strchr(name, '.')) return false;
    // O_NOFOLLOW makes a symbolic link fail here, and O_NONBLOCK keeps the open from hanging if
    // the name has meanwhile become a FIFO.
    const int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char head[8];
    const bool png = read(fd, head, 8) == 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
    close(fd);
    return png;
}

// The files of folder/rel (rel "" for the folder itself) into out; its
// sub-folders into subfolders when asked for. Hidden entries are skipped,
// symbolic links to folders are not entered.
void scan(const std::string &folder, const std::string &rel, int depth, std::vector<Entry> *out,
          std::vector<std::string> *topFolders)
{
    const std::string dirPath = rel.empty() ? folder : folder + "/" + rel;
    DIR *d = opendir(dirPath.c_str());
    if (!d) return;
    const int dfd = dirfd(d);
    std::vector<std::string> below;
    // The caller pushes a folder's path just before scanning it, so the last index is this
    // folder's own number. It has to be taken before the recursion below adds more entries.
    const uint16_t number = uint16_t(gSubDirs.size() - 1);
    while (const dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat st;
        // Follows links, so a linked picture gets its target's size and time; a dangling link
        // fails here and is left out.
        if (fstatat(dfd, e->d_name, &st, 0) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            struct stat lst;
            // The first stat saw the target, so a second one that does not follow links is needed
            // to recognise a linked folder. Such a folder is still listed by name but not
            // descended into, which prevents endless loops.
            const bool link = fstatat(dfd, e->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode);
            if (topFolders) topFolders->push_back(e->d_name);
            if (gIncludeSub && !link && depth < kMaxDepth) below.push_back(e->d_name);
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        if (!isImageFile(e->d_name) && !(gUnsuffixedPng && isUnsuffixedPng(dfd, e->d_name))) continue;
        // Some file systems do not report an entry type. An unknown type is treated like a link,
        // so that the file's path is resolved on its own later.
        out->push_back(Entry{e->d_name, number, e->d_type == DT_LNK || e->d_type == DT_UNKNOWN, st});
    }
    // Closed before the recursion, so a deep tree does not hold one open descriptor per level.
    closedir(d);
    std::sort(below.begin(), below.end(), [](const std::string &a, const std::string &b) {
        return strcmpbynum(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string &name : below) {
        // Numbers are stored in 16 bits; stopping at 65535 entries makes 65534 the highest index.
        if (gSubDirs.size() >= 0xffff) break;
        const std::string sub = rel.empty() ? name : rel + "/" + name;
        gSubDirs.push_back(sub);
        // If "a" holds no images and "b" does, "a" is pushed as 1 and popped again, and "b" then
        // gets 1. The pop is only right while "a" is still the last entry.
        const size_t before = out->size();
        scan(folder, sub, depth + 1, out, nullptr);
        // A sub-folder without images keeps no number.
        if (out->size() == before && gSubDirs.back() == sub) gSubDirs.pop_back();
    }
}

}  // namespace

void initBrowseIO()
{
    returnLoaderFunctions(-1, nullptr);
    const char *dir = imageIconCacheDir();
    if (*dir) qiconio::ownFolder(dir);
    getImageIconPath();
}

void registerBrowseIconProgress(void (*fn)(int)) { gProgress = fn; }

void qiconioProgress(int n)
{
    if (gProgress) gProgress(n);
}

void setImageBrowseIncludeSubDir(int flag) { gIncludeSub = flag ? 1 : 0; }
int imageBrowseIncludeSubDir() { return gIncludeSub; }
void setImageBrowseUnsuffixedPng(int flag) { gUnsuffixedPng = flag ? 1 : 0; }
void setImageBrowseReadInPass(int flag) { gReadInPass = flag ? 1 : 0; }

// Names, array and list come from strdup and calloc, hence free rather than delete.
void freeBrowseFolderList(BrowseFolderList *list)
{
    if (!list) return;
    for (int i = 0; i < list->count; ++i) std::free(list->folders[i].name);
    std::free(list->folders);
    std::free(list);
}

void freeImageIcons(BrowseImageRecord *records, int count)
{
    if (!records) return;
    for (int i = 0; i < count; ++i) freeImageI(&records[i]);
    std::free(records);
}

std::string &getImageBrowseFile()
{
    static std::string file;
    return file;
}

std::string &getImageBrowsePath() { return qiconio::browsePath(); }

// Gives null outside the range. The pointer lasts only until the next loadImageIcons, which clears
// the names.
const char *getImageDir(int n)
{
    return n >= 0 && size_t(n) < gFolderNames.size() ? gFolderNames[size_t(n)].c_str() : nullptr;
}

// Counts entry 0 too, so the result is 1 when no sub-folder has a number.
int getImageSubDirNum() { return int(gSubDirs.size()); }

const char *getImageSubDir(int n) { return qiconio::subDir(n).c_str(); }

// Number 0 and numbers outside the table both give an empty string, so callers need no range check
// of their own.
const std::string &qiconio::subDir(int n)
{
    static const std::string none;
    return n > 0 && size_t(n) < gSubDirs.size() ? gSubDirs[size_t(n)] : none;
}

// With folder "/pics", sub-folder "a/b" and name "x.png" the result is "/pics/a/b/x.png". A null
// record gives just the folder with its closing slash.
std::string browseRecordPath(const BrowseImageRecord *record)
{
    std::string path = qiconio::browseFolder();
    if (path.empty() || path.back() != '/') path += '/';
    if (record && record->subFolder) {
        const std::string &sub = qiconio::subDir(record->subFolder);
        if (!sub.empty()) path += sub + "/";
    }
    if (record && record->name) path += record->name;
    return path;
}

// Returns the number of records, 0 when there are no images, or -1 for bad arguments, an unusable
// folder or lack of memory. The pointers passed in must be null or come from an earlier call,
// because that listing is freed first.
int loadImageIcons(const char *folder, BrowseImageRecord **records, int *count, BrowseFolderList **folders,
                   void *palette, int displayMode)
{
    if (records && *records) freeImageIcons(*records, count ? *count : 0);
    if (records) *records = nullptr;
    if (count) *count = 0;
    if (folders && *folders) freeBrowseFolderList(*folders);
    if (folders) *folders = nullptr;
    // The table must hold its empty first entry before scan runs, since scan takes the size minus
    // one as its number.
    gSubDirs.assign(1, std::string());
    gFolderNames.clear();
    if (!folder || !*folder || !records || !count) return -1;
    std::string top = folder;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    // Set before the folder is checked, so the browse path names the requested folder even when
    // the call then returns -1.
    qiconio::browsePath() = top;
    if (!mediaDir(top.c_str())) return -1;
    returnLoaderFunctions(-1, nullptr);

    std::vector<Entry> entries;
    std::vector<std::string> topFolders;
    scan(top, "", 0, &entries, &topFolders);
    std::sort(topFolders.begin(), topFolders.end(), [](const std::string &a, const std::string &b) {
        return strcmpbynum(a.c_str(), b.c_str()) < 0;
    });
    // Kept in the same sorted order as the folder records, so getImageDir(i) names the folder at
    // position i of the list.
    gFolderNames = topFolders;

    if (folders) {
        // A folder without sub-folders still yields a list, with count 0 and a null array, which
        // freeBrowseFolderList accepts.
        auto *list = static_cast<BrowseFolderList *>(std::calloc(1, sizeof(BrowseFolderList)));
        if (list && !topFolders.empty()) {
            list->folders = static_cast<BrowseFolderRecord *>(std::calloc(topFolders.size(), sizeof(BrowseFolderRecord)));
            if (list->folders) {
                for (const std::string &name : topFolders) {
                    BrowseFolderRecord &r = list->folders[list->count++];
                    r.name = strdup(name.c_str());
                    // Counting opens every sub-folder, so it is done only on request; otherwise
                    // the counts keep the zeros from calloc.
                    if (displayMode & 0x100) countDirFiles((top + "/" + name).c_str(), &r.files, &r.images);
                }
            }
        }
        *folders = list;
    }

    if (entries.empty()) return 0;
    auto *out = static_cast<BrowseImageRecord *>(std::calloc(entries.size(), sizeof(BrowseImageRecord)));
    if (!out) return -1;
    if (palette) setImageBrowseCmap(palette);
    // The cache knows pictures by their real paths: the folder's is found
    // once, a file that is a link by itself.
    std::string realTop = qiconio::canonicalPath(top);
    // The key adds its own slash, so keeping "/" would give "//x.png" instead of "/x.png".
    if (realTop == "/") realTop.clear();
    int n = 0, found = 0;
    for (const Entry &e : entries) {
        BrowseImageRecord &r = out[n++];
        r.name = strdup(e.name.c_str());
        r.nameLength = uint8_t(std::min<size_t>(e.name.size(), 255));
        // Name and sub-folder number must both be set before browseRecordPath is called on this
        // record below.
        r.subFolder = e.subFolder;
        r.size = uint64_t(e.st.st_size);
        r.time = int32_t(e.st.st_mtime);
        r.iconType = 4;
        const std::string &sub = qiconio::subDir(r.subFolder);
        // Linked folders are never entered, so below the resolved top folder only the file itself
        // can be a link. Ordinary files can therefore have their key joined from strings, without
        // resolving each path.
        const std::string key = e.link ? qiconio::canonicalPath(browseRecordPath(&r))
                                       : realTop + "/" + (sub.empty() ? "" : sub + "/") + e.name;
        if (qiconio::loadCachedIcon(key, e.st, &r)) {
            // Every cached icon raises the count, but progress is reported only at 64, 128 and so
            // on.
            if (++found % 64 == 0) qiconioProgress(found);
        } else if (!gReadInPass) {
            // Not made yet: its head gives its size and type now.
            qiconio::probeImage(browseRecordPath(&r), &r);
        }
        // Else left unread (format 0) for the icon pass, which opens the
        // file once, to make its icon or to learn that it is large.
    }
    *records = out;
    *count = n;
    return n;
}

// Returns how many files were removed, 0 when there is no cache folder to open, and -1 when it
// belongs to another user or cannot be read.
int clearIconCache(int)
{
    const char *dir = imageIconCacheDir();
    if (!*dir) return 0;
    const int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (dfd < 0) return 0;
    struct stat st;
    // Checked on the open descriptor, which the deletions also use, so the folder examined is the
    // folder emptied even if its path changes meanwhile.
    if (fstat(dfd, &st) != 0 || st.st_uid != getuid()) {
        close(dfd);
        return -1;
    }
    // On success the stream owns the descriptor and closedir closes it; only the failure branch
    // closes it by hand.
    DIR *d = fdopendir(dfd);
    if (!d) {
        close(dfd);
        return -1;
    }
    int removed = 0;
    while (const dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat fs;
        // Links are not followed, so links and sub-folders stay in place and are not counted.
        if (fstatat(dfd, e->d_name, &fs, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(fs.st_mode) &&
            unlinkat(dfd, e->d_name, 0) == 0)
            ++removed;
    }
    closedir(d);
    return removed;
}

int loadImageIcon(BrowseImageRecord *record)
{
    if (!record || !record->name) return 0;
    const std::string path = browseRecordPath(record);
    return loadImageI(path.c_str(), record, 0) > 0 ? 1 : 0;
}

// Whole records are exchanged, pointers included, so each name and icon keeps exactly one owner
// and nothing is allocated or freed.
void swapImageIcon(BrowseImageRecord *a, BrowseImageRecord *b)
{
    if (!a || !b || a == b) return;
    std::swap(*a, *b);
}
