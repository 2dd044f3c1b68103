/*
 * Reads a folder of yarn files into one array of records and gives the browser its filter, sort
 * and texts. loadYarnLibrary frees the old array, grows a new one as files are accepted and
 * publishes it with an order array that starts in reading order. The filter marks records and ends
 * with the sort, which permutes yarnLibraryOrder while the records stay put, so a record index
 * such as yarnLibrarySelected holds until the next load or free. This state is global; the title
 * and lookup functions only read it.
 */
#include "colour/yarn_library.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/library_files.h"
#include "fabric/yarn_file.h"

YarnRecord *yarnLibrary = nullptr;
int yarnLibraryCount = 0;
int *yarnLibraryOrder = nullptr;
int yarnLibraryListed = 0;
int yarnLibrarySort = 0;
int yarnLibrarySelected = -1;
std::string yarnLibraryDirectory;
std::vector<int> yarnLibraryCapacities;
// A replacement must hand out memory that free and realloc accept, since the records are released
// and shrunk with those.
void *(*yarnLibraryAlloc)(size_t, size_t) = calloc;

namespace {

constexpr int kFirstCapacity = 500;
constexpr int kScratchColours = 300;

const char *text(const char *s) { return s ? s : ""; }

std::string lowered(const char *s) {
    std::string out = text(s);
    for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int compareCodes(const YarnRecord &a, const YarnRecord &b) { return std::strcmp(text(a.code), text(b.code)); }

}  // namespace

void freeYarnLibrary() {
    for (int i = 0; i < yarnLibraryCount; ++i) freeYarn(&yarnLibrary[i], 1);
    free(yarnLibrary);
    free(yarnLibraryOrder);
    yarnLibrary = nullptr;
    yarnLibraryOrder = nullptr;
    yarnLibraryCount = yarnLibraryListed = 0;
    yarnLibrarySelected = -1;
}

int loadYarnLibrary(const char *directory) {
    freeYarnLibrary();
    yarnLibraryCapacities.clear();
    yarnLibraryDirectory = directory ? directory : "";
    int capacity = kFirstCapacity;
    auto *records = static_cast<YarnRecord *>(yarnLibraryAlloc(size_t(capacity), sizeof(YarnRecord)));
    if (!records) return 0;
    yarnLibraryCapacities.push_back(capacity);
    ColorEntry *scratch = static_cast<ColorEntry *>(calloc(kScratchColours, sizeof(ColorEntry)));
    int count = 0;
    DIR *dir = directory && scratch ? opendir(directory) : nullptr;
    const int savedMode = yarnLibraryMode;
    yarnLibraryMode = 1;
    while (dir) {
        const dirent *d = readdir(dir);
        if (!d) break;
        const std::string path = std::string(directory) + "/" + d->d_name;
        struct stat st;
        // stat follows links, so a link to a regular file counts, while "." and ".." drop out as
        // folders.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) continue;
        if (count == capacity) {
            auto *bigger = static_cast<YarnRecord *>(yarnLibraryAlloc(size_t(capacity) * 2, sizeof(YarnRecord)));
            // A failed growth ends the read but keeps the records read so far.
            if (!bigger) break;
            // The records move byte for byte, so the old block is released without freeYarn: what
            // they point to now belongs to the copies.
            memcpy(bigger, records, sizeof(YarnRecord) * size_t(count));
            free(records);
            records = bigger;
            capacity *= 2;
            yarnLibraryCapacities.push_back(capacity);
        }
        YarnRecord &r = records[count];
        resetYarnRecord(&r);
        if (readYarnFile(path.c_str(), &r, scratch, 50, 1)) {
            ++count;
        } else {
            // Not a yarn file: its record takes the next file.
            freeYarn(&r, 1);
            memset(&r, 0, sizeof r);
        }
    }
    yarnLibraryMode = savedMode;
    if (dir) closedir(dir);
    free(scratch);
    // An empty result is freed rather than resized to 0 bytes, and a failed shrink keeps the
    // larger block, which is still valid.
    if (count < capacity) {
        if (count == 0) {
            free(records);
            records = nullptr;
        } else if (auto *shrunk = static_cast<YarnRecord *>(realloc(records, sizeof(YarnRecord) * size_t(count)))) {
            records = shrunk;
        }
    }
    yarnLibrary = records;
    yarnLibraryCount = count;
    // At least one int is asked for, because malloc(0) may return null and would look like a
    // failure.
    yarnLibraryOrder = static_cast<int *>(malloc(sizeof(int) * size_t(std::max(count, 1))));
    for (int i = 0; i < count && yarnLibraryOrder; ++i) yarnLibraryOrder[i] = i;
    yarnLibraryListed = count;
    for (int i = 0; i < count; ++i) yarnLibrary[i].listed = 1;
    return count;
}

void filterYarnLibrary(const char *code, const char *name, const char *fibre) {
    const std::string c = lowered(code), n = lowered(name), f = lowered(fibre);
    yarnLibraryListed = 0;
    for (int i = 0; i < yarnLibraryCount; ++i) {
        YarnRecord &y = yarnLibrary[i];
        bool listed = f.empty();
        if (listed && !c.empty()) listed = lowered(y.code).find(c) != std::string::npos;
        // Code and name must both match: code "12" with name "wool" lists a yarn A12 called Wool
        // Red, but not an A12 without a name.
        if (listed && !n.empty()) listed = y.name && lowered(y.name).find(n) != std::string::npos;
        y.listed = listed ? 1 : 0;
        yarnLibraryListed += listed;
    }
    sortYarnLibrary();
}

void sortYarnLibrary() {
    if (!yarnLibraryOrder) return;
    const int key = yarnLibrarySort;
    // The whole order array is sorted, unlisted yarns included, so the listed ones fill its first
    // yarnLibraryListed places, the range the grid reads. Yarns equal in key and code keep their
    // previous order.
    std::stable_sort(yarnLibraryOrder, yarnLibraryOrder + yarnLibraryCount, [key](int i, int j) {
        const YarnRecord &a = yarnLibrary[i], &b = yarnLibrary[j];
        if (a.listed != b.listed) return a.listed > b.listed;
        switch (key) {
        case 1:
            if (std::fabs(double(a.count) - double(b.count)) > 1e-9) return a.count < b.count;
            break;
        case 2:
            if (a.plies != b.plies) return a.plies < b.plies;
            break;
        case 3:
            if (a.twist != b.twist) return a.twist < b.twist;
            if (a.plies != b.plies) return a.plies < b.plies;
            break;
        case 4: {
            // For the same fibre, padding to three places makes text order follow the numbers: "
            // 50%" sorts before "100%", whereas "50%" would sort after it.
            const int c = yarnFibreText(a, true).compare(yarnFibreText(b, true));
            if (c) return c < 0;
            break;
        }
        case 5:
            if (a.name && b.name) {
                const int c = std::strcmp(a.name, b.name);
                if (c) return c < 0;
            }
            break;
        default: break;
        }
        return compareCodes(a, b) < 0;
    });
}

std::string yarnFibreText(const YarnRecord &yarn, bool aligned) {
    std::string out;
    for (int i = 0; i < 5; ++i) {
        if (!yarn.fibreNames[i]) continue;
        char part[64];
        snprintf(part, sizeof part, aligned ? "%s %3d%% " : "%s %d%% ", yarn.fibreNames[i], int(yarn.fibrePercent[i]));
        out += part;
    }
    return out;
}

std::string yarnLibraryRow(const YarnRecord &yarn) {
    std::string row = text(yarn.code);
    row += "|";
    row += yarnCountText(&yarn);
    row += "|" + std::to_string(unsigned(yarn.plies)) + "|";
    row += yarnTwistText(&yarn);
    row += "|" + yarnFibreText(yarn, false) + "|" + text(yarn.name) + "\n";
    return row;
}

std::string yarnLibraryTitle(const char *libraryText, const char *listedText) {
    char title[512];
    // With 120 yarns the title reads like "Yarns: 120" when all are listed and like "Yarns; Listed
    // 12(120)" when 12 are.
    if (yarnLibraryListed == yarnLibraryCount)
        snprintf(title, sizeof title, "%s: %u", text(libraryText), unsigned(yarnLibraryCount));
    else
        snprintf(title, sizeof title, "%s; %s %u(%u)", text(libraryText), text(listedText), unsigned(yarnLibraryListed),
                 unsigned(yarnLibraryCount));
    return title;
}

std::string yarnLibraryFilePath(const std::string &directory, const char *code) {
    std::string name = text(code);
    // A slash would be taken as a folder boundary: code "12/3" in folder "lib" becomes lib/12\3.
    std::replace(name.begin(), name.end(), '/', '\\');
    return directory + "/" + name;
}

// The match is exact, case included, and the first record wins. The result indexes yarnLibrary,
// not the display order.
int findLibraryYarn(const char *code) {
    if (!code) return -1;
    for (int i = 0; i < yarnLibraryCount; ++i)
        if (yarnLibrary[i].code && std::strcmp(yarnLibrary[i].code, code) == 0) return i;
    return -1;
}
