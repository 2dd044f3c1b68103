// Browse folders: the listing check, the name order with numbers by value,
// the folder-record order and the folder counts.
#include "iconio/qiconio.h"

#include "internal.h"

#include <cctype>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Follows symbolic links, so a link to a folder passes. Read permission is needed to list the
// names and execute permission to reach the files behind them; a null or empty path gives 0.
int mediaDir(const char *path) {
    if (!path || !*path) return 0;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    return access(path, R_OK | X_OK) == 0;
}

// A null string sorts before any other and equals another null. Since leading zeros are dropped,
// "a007" and "a7" give 0, so 0 means equal in order, not the same text.
int strcmpbynum(const char *a, const char *b) {
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    while (*a && *b) {
        // isdigit is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        const unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            // Leading zeros do not count; the longer run is the larger value,
            // equal lengths compare digit by digit.
            while (*a == '0' && std::isdigit(static_cast<unsigned char>(a[1]))) ++a;
            while (*b == '0' && std::isdigit(static_cast<unsigned char>(b[1]))) ++b;
            size_t la = 0, lb = 0;
            while (std::isdigit(static_cast<unsigned char>(a[la]))) ++la;
            while (std::isdigit(static_cast<unsigned char>(b[lb]))) ++lb;
            // For "img10" and "img9" the runs are 2 and 1 digits long, so "img10" comes later. No
            // number is built, so long runs cannot overflow.
            if (la != lb) return la < lb ? -1 : 1;
            const int c = std::strncmp(a, b, la);
            if (c) return c;
            a += la;
            b += lb;
            continue;
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        ++a;
        ++b;
    }
    // At least one string has ended here, and its terminator counts as 0, so "img" sorts before
    // "img2".
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// Has the signature qsort expects; the elements are the records themselves, not pointers to them.
int dirBrowseCmp(const void *a, const void *b) {
    const auto *x = static_cast<const BrowseFolderRecord *>(a);
    const auto *y = static_cast<const BrowseFolderRecord *>(b);
    return strcmpbynum(x->name, y->name);
}

bool qiconio::hasImageExtension(const char *name) {
    static const char *const kImageExtensions[] = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".gif", ".bmp",
                                                   ".pcx", ".pnm", ".ppm", ".pgm", ".pbm", ".tga", ".psd",
                                                   ".svg", ".svgz", ".eps", ".pdf"};
    // Only the text from the last dot counts, compared without regard to case: "a.png.txt" is
    // refused, "scan.v2.TIF" accepted.
    const char *dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot) return false;
    for (const char *ext : kImageExtensions)
        if (!strcasecmp(dot, ext)) return true;
    return false;
}

// Either output may be null. A folder that cannot be opened still sets both to 0, so callers never
// read stale counts.
void countDirFiles(const char *folder, int *files, int *images) {
    int n = 0, m = 0;
    if (folder && *folder) {
        if (DIR *d = opendir(folder)) {
            while (const dirent *e = readdir(d)) {
                if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
                ++n;
                if (qiconio::hasImageExtension(e->d_name)) ++m;
            }
            closedir(d);
        }
    }
    if (files) *files = n;
    if (images) *images = m;
}
