/*
 * Keeps the process-wide settings of the icon browsers, holds the icon cache folder below HOME
 * down to a set age, and offers two helpers that work on raw memory. A sweep asks for the folder
 * path anew, opens the folder once and does its work through that descriptor. Its age limit is the
 * day count that callers read and change through the pointer from getIconCacheDays. The settings
 * are plain globals without a lock.
 */
#include "iconio/qiconio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
int gDebug = 0;
int gCacheDays = 100;
int gLoading = 0;
std::string gCacheDir;
}  // namespace

void setImageBrowseDebug(int flag) { gDebug = flag; }
int imageBrowseDebug() { return gDebug; }
int *getIconCacheDays() { return &gCacheDays; }
int imageBrowserNowLoading() { return gLoading; }

void reverseImageY(unsigned char *data, int bytesPerRow, int rows) {
    if (!data || bytesPerRow <= 0 || rows < 2) return;
    std::vector<unsigned char> tmp(static_cast<size_t>(bytesPerRow));
    // With 5 rows the pairs 0 and 4, then 1 and 3, change places; the middle row stays.
    for (long long top = 0, bot = rows - 1; top < bot; ++top, --bot) {
        unsigned char *a = data + top * bytesPerRow;
        unsigned char *b = data + bot * bytesPerRow;
        memcpy(tmp.data(), a, tmp.size());
        memcpy(a, b, tmp.size());
        memcpy(b, tmp.data(), tmp.size());
    }
}

const char *imageIconCacheDir() {
    // Follows HOME at every call.
    const char *home = getenv("HOME");
    gCacheDir = home && *home ? std::string(home) + "/.qiconsI" : std::string();
    // The pointer leads into gCacheDir, so the next call can make it stale.
    return gCacheDir.c_str();
}

int trimImageIconCache(long long now) {
    const char *dir = imageIconCacheDir();
    if (!*dir) return 0;
    int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (dfd < 0) return 0;
    struct stat st;
    if (fstat(dfd, &st) != 0 || st.st_uid != getuid()) {
        close(dfd);
        return -1;
    }
    // From here the stream owns dfd: closedir closes it, and a close of its own would be one too
    // many.
    DIR *d = fdopendir(dfd);
    if (!d) {
        close(dfd);
        return -1;
    }
    long long limit = static_cast<long long>(gCacheDays) * 86400LL;
    int removed = 0;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat fs;
        if (fstatat(dfd, e->d_name, &fs, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(fs.st_mode)) continue;
        // A file exactly as old as the limit stays: 100 days are 8640000 seconds, and removal
        // starts one second later.
        if (now - static_cast<long long>(fs.st_mtime) > limit && unlinkat(dfd, e->d_name, 0) == 0) ++removed;
    }
    closedir(d);
    return removed;
}

void clearImageIconCacheSometimes() {
    if (random() % 10 != 0) return;
    trimImageIconCache(static_cast<long long>(time(nullptr)));
}

void extendTableAvoidModulo(void *table, int usedLength, int targetLength, int elementSize) {
    if (!table || usedLength <= 0 || elementSize <= 0 || targetLength <= usedLength) return;
    unsigned char *t = static_cast<unsigned char *>(table);
    const size_t size = size_t(elementSize);
    // Copy in doubling blocks: every copied stretch already repeats the period.
    size_t done = size_t(usedLength) * size;
    const size_t total = size_t(targetLength) * size;
    // With 3 elements of 10 filled, done goes 3, 6, 10; n never exceeds done, so source and target
    // do not overlap.
    while (done < total) {
        const size_t n = std::min(done, total - done);
        std::memcpy(t + done, t, n);
        done += n;
    }
}
