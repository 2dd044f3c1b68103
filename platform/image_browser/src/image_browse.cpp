// The image browser's state and logic (no X): see image_browse.h.
#include "image_browser/image_browse.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Holds the image browser's one shared state and the logic that works on it without drawing. Cells
// are counted as positions: the folders come first, then the visible records in the order of
// positionMap, so a position has to be turned into a record index before a record is touched.
// Sorting fills the map, the layout step sets columns and rows, and the scroll step then fits the
// first row to the cursor. The layout keeps columns at 1 or more, which the scroll arithmetic
// divides by. The text functions build captions, titles and tooltips from the same records, with
// wording taken from the host's hooks where these are set.
ImageBrowseState imageBrowse;
ImageBrowseTexts imageBrowseTexts;
int iconsEnabled = 1;

// Falls back to the bare number when there is no hook or the hook knows no text, so callers can
// join the result without a null check.
std::string imageBrowseMessage(int n) {
    if (imageBrowseTexts.message) {
        const char *m = imageBrowseTexts.message(n);
        if (m) return m;
    }
    return std::to_string(n);
}

namespace {

std::string fileSizeText(uint64_t bytes) {
    if (imageBrowseTexts.fileSize) return imageBrowseTexts.fileSize(bytes);
    return std::to_string(bytes) + " Bytes";
}

std::string formatName(int format) {
    const char *f = imageBrowseTexts.formatName ? imageBrowseTexts.formatName(format) : nullptr;
    return f ? f : std::to_string(format);
}

// A stored 0 counts as 256 colours.
int colourCount(const BrowseImageRecord &r) { return r.colours ? r.colours : 256; }

// The format must take exactly one double; a result longer than 63 characters is cut.
std::string printf1(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Dots per inch with up to two decimals ("300", "72.5", "96.25").
std::string dpiText(uint32_t thousandths) {
    char text[32];
    // The two fixed decimals guarantee a point, which stops the zero trimming below: 300000 gives
    // "300.00", then "300." and at last "300", not "3".
    std::snprintf(text, sizeof text, "%.2f", thousandths / 1000.0);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

// ---- history ----

void ImageBrowseHistory::clear() {
    for (int i = 0; i < kSize; ++i) {
        path[i].clear();
        // No step is numbered -1, so an unused slot can match neither back() nor forward().
        seq[i] = -1;
    }
    index = -1;
}

// The index keeps growing and only its remainder picks the slot; seq notes which step the slot
// holds now. Pushing the folder that is already current changes nothing.
void ImageBrowseHistory::push(const std::string &folder) {
    if (index >= 0 && path[index % kSize] == folder) return;
    ++index;
    path[index % kSize] = folder;
    seq[index % kSize] = index;
}

// When the listed folder is not the current entry, that entry itself is the way back and the index
// stays. Otherwise it moves one step back. The returned pointer is into the ring, so a later push
// may change the text behind it.
const std::string *ImageBrowseHistory::back(const std::string &listed) {
    if (index < 0) return nullptr;
    if (path[index % kSize] != listed) return &path[index % kSize];
    // Once the ring has wrapped, the slot of an old step carries a later number, and going back
    // ends there instead of returning a wrong folder.
    if (index > 0 && seq[(index - 1) % kSize] == index - 1) {
        --index;
        return &path[index % kSize];
    }
    return nullptr;
}

const std::string *ImageBrowseHistory::forward() {
    // With an empty history the index is -1, so slot 0 is compared with step 0; its -1 does not
    // match and null is returned.
    if (seq[(index + 1) % kSize] != index + 1) return nullptr;
    ++index;
    return &path[index % kSize];
}

// ---- the first call and the accessors ----

// The load hook, the title and the recent-list folder are not cleared here:
// the host program hands them over before the first command, and clearing
// them would drop what it gave.
void initImageBrowse() {
    ImageBrowseState &b = imageBrowse;
    // Later calls leave the state alone, so a command may call this each time without losing
    // cursor or history.
    if (b.initialised) return;
    b.initialised = 1;
    b.filterFlag = 0;
    b.visibleCount = 0;
    b.cellWidth = 100;
    b.cellHeight = 120;
    b.zoom = 2;
    b.fitScale = 1.0;
    b.firstRow = b.cursor = b.current = 0;
    b.previewShown = b.fit = b.panX = b.panY = 0;
    b.history.clear();
}

void resetImageBrowseForTesting() {
    // The records must be released before the fresh state is assigned, or they would vanish
    // without freeImageI having run on them. Only the display bits are carried over; hook and
    // titles go.
    clearImageBrowseListing();
    const int display = imageBrowse.display;
    imageBrowse = ImageBrowseState();
    imageBrowse.display = display;
    initImageBrowse();
}

// The cursor cell bit is masked out here, so a caller cannot switch it on with the mode.
void setImageBrowseDisplay(int mode) { imageBrowse.display = mode & ~kImageCursorCell; }
int getImageBrowseDisplay() { return imageBrowse.display; }
// The caller gets the live key and can write any value to it; sortImagePositionMap clamps it
// before use.
int *getImageBrowseSortRef() { return &imageBrowse.sortKey; }
int getImageBrowseFilterFlag() { return imageBrowse.filterFlag; }
void setOpenWithPaintProgram(int digit) { imageBrowse.paintDigit = digit; }
void setImageBrowseUnits(int flag) { imageBrowse.units = flag; }
void setImageBrowseLoadHook(void (*hook)(const char *)) { imageBrowse.loadHook = hook; }
void setImageBrowseTitle(const char *text) { imageBrowse.title = text ? text : ""; }
void setImageBrowseSubtitle(const char *folder) { imageBrowse.subtitle = folder ? folder : ""; }
void setImageBrowseHistoryDir(const char *folder) { setImageBrowseSubtitle(folder); }
void setImageBrowseStartFile(const char *path) { imageBrowse.startFile = path ? path : ""; }
// A folder is stored with exactly one slash at its end: "/a/b" and "/a/b//" both become "/a/b/".
// folderPartOf then gives "/a/b" and filePartOf an empty name. A path that stat cannot reach is
// kept as given.
void setImageBrowseFile(const char *path) {
    std::string file = path ? path : "";
    struct stat st;
    // A folder is listed itself, nothing in it chosen yet.
    if (!file.empty() && stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        while (file.size() > 1 && file.back() == '/') file.pop_back();
        // The root already is its own slash; adding one would give "//".
        file += file == "/" ? "" : "/";
    }
    imageBrowse.browseFile = file;
    getImageBrowseFile() = file;
}
void setButtonIconsEnabled(int flag) {
    imageBrowse.buttonIcons = flag;
    iconsEnabled = flag;
}

// Reads the leading number of the client text: " 42" gives 42. Null or text without a number gives
// 0, while a minus sign or a value above 99 gives -1.
int imageBrowseCommandNumber(const char *client) {
    if (!client) return 0;
    const char *p = client;
    while (*p == ' ') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return *p == '-' ? -1 : 0;
    // The loop below stops once the value is above 1000, so a long run of digits cannot overflow:
    // "12345" stops at 1234 and is refused as above 99.
    long n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) && n <= 1000) n = n * 10 + (*p++ - '0');
    return n > 99 ? -1 : int(n);
}

// ---- listing ----

std::string folderPartOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string filePartOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void clearImageBrowseListing() {
    ImageBrowseState &b = imageBrowse;
    for (BrowseImageRecord &r : b.records) {
        // Taken off first, so freeImageI finds no icon palette on the record.
        r.iconPalette = nullptr;
        freeImageI(&r);
    }
    b.records.clear();
    b.folders.clear();
    b.positionMap.clear();
    // Entry 0 stays the empty path, so a record with subFolder 0 lies in the listed folder itself.
    b.subFolders.assign(1, std::string());
    b.visibleCount = 0;
}

int imageBrowseTotal() { return int(imageBrowse.folders.size()) + imageBrowse.visibleCount; }

// Gives -1 for a folder cell and for anything past the visible records. With 3 folders, position 5
// is entry 2 of the map.
int imageRecordAtPosition(int position) {
    const ImageBrowseState &b = imageBrowse;
    const int k = position - int(b.folders.size());
    if (position < 0 || k < 0 || k >= b.visibleCount || k >= int(b.positionMap.size())) return -1;
    return b.positionMap[size_t(k)];
}

std::string imageRecordPath(int record) {
    const ImageBrowseState &b = imageBrowse;
    if (record < 0 || record >= int(b.records.size()) || !b.records[size_t(record)].name) return std::string();
    const BrowseImageRecord &r = b.records[size_t(record)];
    // The root is dropped here because the slash is added below; otherwise its files would come
    // out as "//name".
    std::string path = b.listedFolder == "/" ? std::string() : b.listedFolder;
    if (r.subFolder && r.subFolder < b.subFolders.size()) path += "/" + b.subFolders[r.subFolder];
    return path + "/" + r.name;
}

void sortImagePositionMap() {
    ImageBrowseState &b = imageBrowse;
    // Has to run before the sort, which uses the visible flags as its first criterion.
    applyImageFilter();
    b.positionMap.resize(b.records.size());
    for (size_t i = 0; i < b.records.size(); ++i) b.positionMap[i] = int(i);
    const int key = std::clamp(b.sortKey, 0, kImageSortKeys - 1);
    const bool reverse = b.reverse != 0;
    auto sub = [&](const BrowseImageRecord &r) {
        return r.subFolder < b.subFolders.size() ? b.subFolders[r.subFolder].c_str() : "";
    };
    std::stable_sort(b.positionMap.begin(), b.positionMap.end(), [&](int x, int y) {
        const BrowseImageRecord &rx = b.records[size_t(x)], &ry = b.records[size_t(y)];
        // Visible records go to the front whatever the key or direction. Other functions rely on
        // this when they read just the first visibleCount entries of the map.
        if (rx.visible != ry.visible) return rx.visible > ry.visible;
        return compareImageRecords(key, rx, ry, reverse, sub(rx), sub(ry)) < 0;
    });
}

// Expects a bare file name, not a path. Without a match the cursor stays on cell 0, which may be a
// folder, while current is the first record of the map. Where sub-folders hold equal names, the
// first in sorted order wins.
void placeImageCursorOn(const std::string &file) {
    ImageBrowseState &b = imageBrowse;
    b.cursor = 0;
    b.current = b.positionMap.empty() ? 0 : b.positionMap[0];
    for (int k = 0; k < b.visibleCount; ++k) {
        const BrowseImageRecord &r = b.records[size_t(b.positionMap[size_t(k)])];
        if (r.name && !file.empty() && file == r.name) {
            b.cursor = int(b.folders.size()) + k;
            b.current = b.positionMap[size_t(k)];
            return;
        }
    }
}

// An unreadable image counts as not missing although it has no icon. A vector image still at 0 by
// 0 counts as missing even with one.
bool imageIconMissing(const BrowseImageRecord &r) {
    if (r.iconType == kStatusUnreadable) return false;
    return !r.icon || (r.format == kVectorFormat && r.width == 0 && r.height == 0);
}

bool imageIsLarge(const BrowseImageRecord &r, int display) {
    if (r.format == kVectorFormat && (display & kImageVectorWorkers)) return true;
    // The limit is reached by 240x240, for example. Widening before the multiplication keeps large
    // sizes from overflowing.
    return uint64_t(r.width) * r.height >= 57600;
}

// A single pass of neighbour swaps, not a full sort: weights 1, 2, 3 become 2, 3, 1. The lightest
// entry ends up last, and further calls bring the order closer to heaviest first.
void exchangePassByWeight(std::vector<int> *queue) {
    const ImageBrowseState &b = imageBrowse;
    auto weight = [&](int i) {
        const BrowseImageRecord &r = b.records[size_t(i)];
        // The 1 added keeps records of colour type 0 from all weighing nothing.
        return uint64_t(r.width) * r.height * (uint64_t(r.colourType) + 1);
    };
    for (size_t i = 1; i < queue->size(); ++i)
        if (weight((*queue)[i - 1]) < weight((*queue)[i])) std::swap((*queue)[i - 1], (*queue)[i]);
}

// ---- layout, scrolling, cursor ----

int imageCaptionLines(int display) {
    int n = 0;
    for (int bit : {kImageDateLine, kImageSizeLine, kImageFileSizeLine, kImageNameLine}) n += (display & bit) ? 1 : 0;
    return n;
}

// Depends on the caption bits of display, so it has to run again when they change. Icon size 100
// with two caption lines of 14 gives cells of 102 by 130.
void layoutImageGrid(int areaWidth, int areaHeight, int iconSize, int lineHeight) {
    ImageBrowseState &b = imageBrowse;
    b.cellWidth = iconSize + 2;
    b.cellHeight = iconSize + imageCaptionLines(b.display) * lineHeight + 2;
    // The last column may be up to 5 pixels short: a width of 505 still takes five cells of 102.
    // The lower bound of 1 protects later divisions.
    b.columns = std::max(1, (areaWidth + 5) / b.cellWidth);
    b.rows = std::max(1, areaHeight / b.cellHeight);
}

ImageScroll updateImageScrollState() {
    ImageBrowseState &b = imageBrowse;
    ImageScroll s;
    const int total = imageBrowseTotal();
    s.managed = b.columns * b.rows < total;
    if (total <= 0) {
        b.firstRow = 0;
        return s;
    }
    // Rows needed, rounded up: 23 cells in 5 columns take 5 rows. With 3 rows on screen the last
    // possible first row is then 2.
    const int m = (total + b.columns - 1) / b.columns;
    const int g = std::max(0, m - b.rows);
    const int k = b.cursor / b.columns;
    // The cursor's row becomes the first row unless the screen would then run past the end. With
    // those numbers cursor 7 gives row 1, and cursor 22 gives the last first row, 2.
    int first = b.columns * (k + b.rows) > total ? g : k;
    // A cursor inside the rows already shown leaves the scroll position as it is.
    if (b.cursor >= b.columns * b.firstRow && b.cursor <= b.columns * (b.firstRow + b.rows)) first = b.firstRow;
    // Needed for the kept row too, which may lie too far down after the list has shrunk or the
    // window has grown.
    first = std::min(first, g);
    b.firstRow = std::max(0, first);
    s.value = b.firstRow;
    s.maximum = m;
    // Together with the cap above, value plus slider stays within maximum.
    s.slider = std::min(b.rows, m);
    s.page = s.slider;
    return s;
}

// Returns -1 when there is nowhere to go. A step that is too long ends at the edge: from cell 2,
// -5 leads to 0.
int imageCursorTarget(int delta) {
    const ImageBrowseState &b = imageBrowse;
    const int total = imageBrowseTotal();
    if ((b.cursor == 0 && delta < 0) || (b.cursor >= total - 1 && delta > 0) || total <= 0) return -1;
    int p = std::clamp(b.cursor + delta, 0, total - 1);
    // While the preview is shown the cursor skips the folder cells.
    if (b.previewShown) p = std::max(p, int(b.folders.size()));
    return p;
}

void setImageCursor(int position) {
    ImageBrowseState &b = imageBrowse;
    b.cursor = std::max(0, position);
    const int record = imageRecordAtPosition(b.cursor);
    // On a folder cell current falls back to the first record in sorted order.
    b.current = record >= 0 ? record : (b.positionMap.empty() ? 0 : b.positionMap[0]);
}

bool imageCursorVisible(int position) {
    const ImageBrowseState &b = imageBrowse;
    const int row = position / std::max(1, b.columns);
    return row >= b.firstRow && row < b.firstRow + b.rows;
}

// Starts after the cursor and wraps round, so repeated presses walk through all matches, and the
// cursor's own cell is tried last. Case matters. Fewer than two cells give -2, no match gives -1.
int imageFindByFirstChar(char c) {
    const ImageBrowseState &b = imageBrowse;
    const int total = imageBrowseTotal();
    if (total < 2) return -2;
    for (int i = 1; i <= total; ++i) {
        const int p = (b.cursor + i) % total;
        const char *name = nullptr;
        if (p < int(b.folders.size())) name = b.folders[size_t(p)].name.c_str();
        else if (const int r = imageRecordAtPosition(p); r >= 0) name = b.records[size_t(r)].name;
        if (name && name[0] == c) return p;
    }
    return -1;
}

// Pixels are relative to the visible area. With cells of 102 by 130, 5 columns and first row 2,
// the point 210, 140 is column 2, row 1, hence position 17.
int imagePositionAt(int x, int y) {
    const ImageBrowseState &b = imageBrowse;
    if (x < 0 || y < 0) return -1;
    const int column = x / std::max(1, b.cellWidth), row = y / std::max(1, b.cellHeight);
    if (column >= b.columns) return -1;
    const int p = column + (b.firstRow + row) * b.columns;
    return p < imageBrowseTotal() ? p : -1;
}

// ---- texts ----

size_t splitFolderName(const std::string &name) {
    const size_t n = name.size();
    size_t at = name.find(' ', 1);
    if (at != std::string::npos) {
        while (at < n && name[at] == ' ') ++at;
        return at;
    }
    if ((at = name.find('_', 1)) != std::string::npos) return at;
    if ((at = name.find('-')) != std::string::npos) return at;
    if ((at = name.find('.')) != std::string::npos) return at;
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) > 0x80; });
    // Looks for a small-to-capital change: "SummerTrip" splits at 6. Short names and names without
    // such a change are halved.
    if (plain && n > 6)
        for (size_t i = 4; i + 1 < n; ++i)
            if (!std::isupper(static_cast<unsigned char>(name[i])) && std::isupper(static_cast<unsigned char>(name[i + 1])))
                return i + 1;
    return n / 2;
}

std::string imageNameLine(const std::string &name, bool hideExtension) {
    if (!hideExtension) return name;
    const int n = int(name.size());
    // Finds a dot followed by one to five characters, so ".jpeg" goes while a longer ending or a
    // final dot stays.
    for (int i = n - 2; i >= n - 6 && i >= 0; --i)
        if (name[size_t(i)] == '.') return name.substr(0, size_t(i));
    return name;
}

std::string imageSizeLine(const BrowseImageRecord &r, bool withFormat) {
    std::string s;
    if (r.width && r.height) s = std::to_string(r.width) + "x" + std::to_string(r.height);
    if (withFormat) s += " " + formatName(r.format);
    if (r.colourType == 1) s += " " + std::to_string(colourCount(r)) + " " + imageBrowseMessage(71);
    return s;
}

std::string imageDateText(int32_t time) {
    const time_t t = time;
    struct tm tm {};
    localtime_r(&t, &tm);
    // Month names of any length.
    for (size_t size = 64; size <= 4096; size *= 4) {
        std::string text(size, '\0');
        const size_t n = std::strftime(text.data(), size, "%d.%b.%Y %H:%M", &tm);
        if (n) return text.substr(0, n);
    }
    return std::string();
}

// Each of the four bits must add exactly one line, even an empty one, because the cell height is
// reserved from the count of the same bits.
std::vector<std::string> imageCaptionLines(const BrowseImageRecord &r, int display) {
    std::vector<std::string> lines;
    if (display & kImageNameLine) lines.push_back(imageNameLine(r.name ? r.name : "", display & kImageHideExtension));
    if (display & kImageSizeLine) lines.push_back(imageSizeLine(r, imageBrowse.formatFilter == 0));
    if (display & kImageFileSizeLine) lines.push_back(fileSizeText(r.size));
    if (display & kImageDateLine) lines.push_back(imageDateText(r.time));
    return lines;
}

std::vector<std::string> imageSubFolderLines(const BrowseImageRecord &r, int display) {
    std::vector<std::string> lines;
    const ImageBrowseState &b = imageBrowse;
    if (!(display & kImageSubFolderPath) || !r.subFolder || r.subFolder >= b.subFolders.size()) return lines;
    const std::string &path = b.subFolders[r.subFolder];
    size_t from = 0;
    // Splits at slashes and leaves out empty parts: "2023/trip" gives two lines.
    while (from <= path.size()) {
        const size_t slash = path.find('/', from);
        const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!part.empty()) lines.push_back(part);
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return lines;
}

std::string imageBrowseTitleText() {
    const ImageBrowseState &b = imageBrowse;
    if (b.title.empty()) return std::string();
    std::string t = b.title + "; " + imageBrowseMessage(397) + " " + std::to_string(b.visibleCount);
    // The full count appears only when the filter really hides something.
    if (b.filterFlag && b.visibleCount != int(b.records.size())) t += " (" + std::to_string(b.records.size()) + ")";
    if (b.display & kImageFileSizeLine) {
        uint64_t sum = 0;
        // In list view the sum takes in hidden records as well.
        const bool all = !b.filterFlag || b.listView;
        for (const BrowseImageRecord &r : b.records)
            if (all || r.visible) sum += r.size;
        t += " [" + fileSizeText(sum) + "]";
    }
    return t;
}

std::string imageRecordTooltip(int record) {
    const ImageBrowseState &b = imageBrowse;
    if (record < 0 || record >= int(b.records.size())) return std::string();
    const BrowseImageRecord &r = b.records[size_t(record)];
    std::string t = std::string(r.name ? r.name : "") + "\n";
    if (b.includeSubFolders) t += (r.subFolder < b.subFolders.size() ? b.subFolders[r.subFolder] : std::string()) + "\n";
    if (r.format == kVectorFormat) {
        t += formatName(r.format) + "\n";
    } else {
        t += std::to_string(r.width) + "x" + std::to_string(r.height) + " " + formatName(r.format);
        if (r.colourType == 1) t += " " + std::to_string(colourCount(r)) + " " + imageBrowseMessage(71);
        t += "\n";
        // Both values are divisors below, so a missing one skips the whole block. They are in
        // thousandths: 300000 is 300 dpi or 118.1 per cm, and 3000 pixels then measure 25.4 cm or
        // 10.0 in.
        if (r.dpiX && r.dpiY) {
            const std::string unit = imageBrowseMessage(370);
            if (r.dpiX == r.dpiY)
                t += dpiText(r.dpiX) + " dpi " + printf1("%.1f", r.dpiX / 2540.0) + " " + unit + "/cm\n";
            else
                t += dpiText(r.dpiX) + "x" + dpiText(r.dpiY) + " dpi " + printf1("%.1f", r.dpiX / 2540.0) + "x" +
                     printf1("%.1f", r.dpiY / 2540.0) + " " + unit + "/cm\n";
            t += printf1("%.1f", r.width * 2540.0 / r.dpiX) + "x" + printf1("%.1f", r.height * 2540.0 / r.dpiY) + " cm\n";
            t += printf1("%.1f", r.width * 1000.0 / r.dpiX) + "x" + printf1("%.1f", r.height * 1000.0 / r.dpiY) + " in\n";
        }
        if (r.stretchX || r.stretchY) {
            t += imageBrowseMessage(203);
            if (r.stretchX) t += " X " + std::to_string(r.stretchX) + "%";
            if (r.stretchY) t += " Y " + std::to_string(r.stretchY) + "%";
            t += "\n";
        }
    }
    return t + fileSizeText(r.size) + "\n" + imageDateText(r.time);
}

std::string imageFolderTooltip(const std::string &listed, const std::string &name) {
    int files = 0, images = 0;
    countDirFiles((listed + "/" + name).c_str(), &files, &images);
    return name + "\n" + imageBrowseMessage(134) + " " + std::to_string(files) + "\n" + imageBrowseMessage(7) + " " +
           std::to_string(images);
}

std::string imageDragText(int record) {
    const ImageBrowseState &b = imageBrowse;
    const char *name = record >= 0 && record < int(b.records.size()) ? b.records[size_t(record)].name : nullptr;
    return imageBrowseMessage(5) + "\n" + (name ? name : "");
}

// Returns -1 when the size line was switched off, 1 when it came back and 0 for no change. After a
// change the cell height differs, so the grid needs a new layout.
int autoSizeLine() {
    ImageBrowseState &b = imageBrowse;
    const bool allTiny = b.records.size() > 100 && std::all_of(b.records.begin(), b.records.end(), [](const BrowseImageRecord &r) {
                             return r.width == 1 && r.height == 1;
                         });
    if (allTiny) {
        if (!(b.display & kImageSizeLine)) return 0;
        b.display &= ~kImageSizeLine;
        b.sizeLineSwitched = 1;
        return -1;
    }
    // The flag tells that the line was removed here; a line the user had switched off is not
    // brought back.
    if (b.sizeLineSwitched) {
        b.sizeLineSwitched = 0;
        b.display |= kImageSizeLine;
        return 1;
    }
    return 0;
}

// Ignores case byte by byte and finds the text anywhere in the name. Only visible records are
// searched, and the result is a position, not a record index.
int imageSearchName(const std::string &text, bool forward) {
    const ImageBrowseState &b = imageBrowse;
    std::string needle = text;
    for (char &c : needle) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (needle.empty() || b.visibleCount == 0) return -1;
    const int folders = int(b.folders.size());
    // On a folder cell the first record comes next and none lies before.
    const int at = b.cursor < folders ? (forward ? -1 : 0) : b.cursor - folders;
    auto matches = [&](int k) {
        const char *name = b.records[size_t(b.positionMap[size_t(k)])].name;
        std::string lower = name ? name : "";
        for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower.find(needle) != std::string::npos;
    };
    const int n = b.visibleCount;
    for (int i = 1; i <= n; ++i) {
        // The remainder of a negative number is negative in C++, hence the second step: at 1,
        // three back among 5 gives -2 and then 3. The last round reaches the starting record
        // itself.
        const int k = forward ? (at + i) % n : ((at - i) % n + n) % n;
        if (matches(k)) return folders + k;
    }
    return -1;
}
