// The logic of the file menus: heads, folder listings, labels, the recent
// kinds and the texts and icon geometry of a recent entry.
#include "fabric/recent_menus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "browse/fabric_icons.h"
#include "fabric/browse_hooks.h"
#include "fabric/current_file.h"
#include "fabric/load_dispatch.h"
#include "fabric/name_templates.h"
#include "fabric_common/text_tags.h"
#include "iconio/qiconio.h"
#include "jacquard/card_formats.h"
#include "jacquard/loom_layout.h"
#include "qload.h"
#include "shell/setupkeys.h"

// Builds what the file menus show and passes a chosen recent entry on to its loader. For a folder
// menu a setting is turned into a folder, the heads of its loom layouts or palettes are read
// through the shared currentFile stream, and the sorted entries are kept in folderMenuList. The
// card-layout chooser works alike but filters by hooks and weft bytes and keeps directory order.
// Recent entries get name, detail and date texts, and an icon whose geometry also tells the
// reduction which part of the drawing to take. The head readers need currentFile open at its first
// line.
const char *message(int n);

std::vector<FolderMenuEntry> folderMenuList;
int folderMenuListFill = -1;
std::vector<std::string> cardLayoutList;

namespace {

// One line of the stream into buf; 0 at the end of the file.
int nextLine(FILE *s, std::vector<char> &buf, char **value) {
    // No size is passed on, so buf has to be allocated with kLineBufferSize beforehand, as both
    // head readers do.
    return readTrimmedLine(s, 1, buf.data(), value);
}

// "#KEY" of a keyword line, the rest blank: the line ends there.
bool isKeywordLine(const char *line, const char *key) {
    // Unlike startsWithKey this refuses any further text: "#END" followed by blanks matches,
    // "#ENDING" does not.
    if (line[0] != '#') return false;
    const size_t n = std::strlen(key);
    if (std::strncmp(line + 1, key, n) != 0) return false;
    for (const char *c = line + 1 + n; *c; ++c)
        if (*c != '\n' && *c != '\r' && *c != ' ' && *c != '\t') return false;
    return true;
}

bool startsWithKey(const char *line, const char *key) {
    return line[0] == '#' && std::strncmp(line + 1, key, std::strlen(key)) == 0;
}

// A whole number in [lo, hi].
bool parseRange(const char *value, long lo, long hi, int *out) {
    // The whole value must be a number: "12 " gives 12, while "12x" and a null or empty value
    // fail. A number too large for long comes back from strtol as the largest long and fails the
    // range test. `out` is written only on success.
    if (!value) return false;
    while (*value == ' ' || *value == '\t') ++value;
    char *end = nullptr;
    const long v = std::strtol(value, &end, 10);
    if (end == value) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

// An existing directory is returned without its trailing slashes; anything else is taken as a file
// path and cut at the last slash. So "/a/b.txt" gives "/a", "/b.txt" gives "/", and "b.txt" or an
// empty setting gives ".".
std::string folderOfSetting(const std::string &path) {
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string p = path;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        return p;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// stat follows symbolic links, so a link to a readable regular file is accepted, while folders and
// devices are not.
bool regularReadable(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool endsWith(const std::string &s, const char *tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Reads a head of the file through the shared stream.
template <class Fn>
int withStream(const std::string &path, Fn fn) {
    // The file name of the stream is kept for what was loaded last.
    const std::string keptName = currentFile.fileName;
    const int keptStatus = currentFile.status;
    int r = 0;
    // The stream is closed whether or not the open succeeded, and 0 is returned when it failed.
    // Only the name and status are put back, not a reading position, so do not call this in the
    // middle of reading currentFile.
    if (openCurrentFile(path.c_str())) r = fn();
    closeCurrentFile();
    currentFile.fileName = keptName;
    currentFile.status = keptStatus;
    return r;
}

std::string baseName(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

// ---- heads ---------------------------------------------------------------

int readLoomLayoutHeader(int *format, int *hooks, int *weftBytes) {
    // Only the "#LOOM_LAYOUT" first line decides between 0 and 1. After it, a value out of range
    // or an early end just stops the reading: the result is still 1, and outputs not reached keep
    // what the caller put in them.
    FILE *s = currentFile.stream;
    if (!s) return 0;
    std::vector<char> buf(kLineBufferSize, 0);
    char *value = nullptr;
    if (!nextLine(s, buf, &value) || !isKeywordLine(buf.data(), "LOOM_LAYOUT")) return 0;
    int ok = nextLine(s, buf, &value);
    while (ok) {
        const char *line = buf.data();
        if (line[0] != '#') break;
        int v = 0;
        // The tests follow the order of the rows in the head. Each match reads the next line into
        // the same buffer, so one pass can take several rows, and the next test already sees the
        // new line.
        if (startsWithKey(line, "NO_HOOKS=")) {
            if (!parseRange(value, 8, 65533, &v)) break;
            if (hooks) *hooks = v;
            if (!(ok = nextLine(s, buf, &value))) break;
        }
        if (startsWithKey(buf.data(), "JAC_DST=") && !(ok = nextLine(s, buf, &value))) break;
        if (startsWithKey(buf.data(), "JAC_OTHER_DST=") && !(ok = nextLine(s, buf, &value))) break;
        if (startsWithKey(buf.data(), "WEFT_BYTES=")) {
            if (!parseRange(value, 0, 64, &v)) break;
            if (weftBytes) *weftBytes = v;
            if (!(ok = nextLine(s, buf, &value))) break;
        }
        if (startsWithKey(buf.data(), "CAM_FORMAT=")) {
            std::string name = value ? value : "";
            while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
            // Cuts the 8 characters of " Network", so a name ending in "JC4 Network" is looked up
            // as ending in "JC4". The line end has to be gone by now, or the cut would fall in the
            // wrong place.
            if (name.find("JC4 Network") != std::string::npos && name.size() >= 8) name.resize(name.size() - 8);
            const int n = findCardFormatByName(name.c_str());
            if (format) *format = n;
            // With both numbers at 0, folderMenuLabel leaves out the bracket with the hooks for
            // these formats.
            if (n > 20) {
                if (hooks) *hooks = 0;
                if (weftBytes) *weftBytes = 0;
            }
            if (!(ok = nextLine(s, buf, &value))) break;
        }
        // The line that none of the tests took is passed over here, which also keeps the loop
        // moving on unknown "#" rows.
        ok = nextLine(s, buf, &value);
        if (ok && isKeywordLine(buf.data(), "END")) break;
    }
    return 1;
}

// Reads on until "#ENTRIES=" or "#END". A head that ends without a count is still a palette and
// leaves `entries` untouched; a line without "#", a count outside 1 to 262144 or the end of the
// file refuses it.
int readPaletteHeader(int *entries) {
    FILE *s = currentFile.stream;
    if (!s) return 0;
    std::vector<char> buf(kLineBufferSize, 0);
    char *value = nullptr;
    if (!nextLine(s, buf, &value) || !isKeywordLine(buf.data(), "COLORMAP")) return 0;
    while (nextLine(s, buf, &value)) {
        const char *line = buf.data();
        if (line[0] != '#') return 0;
        if (isKeywordLine(line, "END")) return 1;
        if (startsWithKey(line, "ENTRIES=")) {
            int v = 0;
            if (!parseRange(value, 1, 262144, &v)) return 0;
            if (entries) *entries = v;
            return 1;
        }
    }
    return 0;
}

// ---- folder menus ----------------------------------------------------------

int folderMenuMaximum(int fill) { return fill == 2 ? 10 : 80; }

// The settings may name a file or a folder; folderOfSetting gives the folder in both cases.
std::string folderMenuFolder(int fill) {
    switch (fill) {
    case 0: return folderOfSetting(setupPath(SK_PATH_LOOM));
    case 1: return folderOfSetting(setupPath(SK_PATH_COLORS));
    case 2: return folderOfSetting(htmlOptionsPath);
    default: return std::string();
    }
}

int folderMenuLoadType(int fill) {
    switch (fill) {
    case 0: return kLoadLoomLayout;
    case 1: return kLoadColourLibrary;
    case 2: return kLoadHtmlOptions;
    default: return -1;
    }
}

std::vector<FolderMenuEntry> listFolderMenu(int fill, const std::string &folder) {
    std::vector<FolderMenuEntry> list;
    if (fill < 0 || fill > 2) return list;
    DIR *d = opendir(folder.c_str());
    if (!d) return list;
    const size_t most = size_t(folderMenuMaximum(fill));
    // The limit counts accepted files in the order readdir gives them, and sorting comes
    // afterwards. In a folder with more files than the limit, the directory order therefore
    // decides which ones are listed.
    while (list.size() < most) {
        const dirent *e = readdir(d);
        if (!e) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // For fill 2 the name alone decides: no head is read, so `ok` stays 1 for each readable
        // file that gets past this test.
        if (fill == 2 && (name[0] == '.' || !endsWith(name, ".velmor"))) continue;
        const std::string path = folder + "/" + name;
        if (!regularReadable(path)) continue;
        FolderMenuEntry entry;
        entry.name = name;
        int ok = 1;
        if (fill == 0)
            ok = withStream(path, [&] { return readLoomLayoutHeader(&entry.format, &entry.hooks, &entry.weftBytes); });
        else if (fill == 1)
            ok = withStream(path, [&] { return readPaletteHeader(&entry.entries); });
        if (ok) list.push_back(std::move(entry));
    }
    closedir(d);
    // strcmp orders by byte value, so capitals come before small letters.
    std::sort(list.begin(), list.end(), [](const FolderMenuEntry &a, const FolderMenuEntry &b) {
        return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    return list;
}

std::string folderMenuLabel(int fill, const FolderMenuEntry &e) {
    char buffer[64];
    std::string text;
    switch (fill) {
    case 0:
        text = e.format >= 0 ? getCardFormatName(e.format) : "?";
        // With 1344 hooks and 2 weft bytes the bracket reads " [1344 + 2x8]", without weft bytes "
        // [1344]", and with both 0 it is left out.
        if (e.hooks + e.weftBytes != 0) {
            if (e.weftBytes)
                std::snprintf(buffer, sizeof buffer, " [%d + %dx8]", e.hooks, e.weftBytes);
            else
                std::snprintf(buffer, sizeof buffer, " [%d]", e.hooks);
            text += buffer;
        }
        text += " / " + e.name;
        return hideFileExtension(text);
    case 1: {
        // Drops the last four characters whatever they are, so "reds.pal" shows as "reds"; names
        // of five characters or fewer stay whole.
        const std::string name = e.name.size() > 5 ? e.name.substr(0, e.name.size() - 4) : e.name;
        if (e.entries >= 0) {
            std::snprintf(buffer, sizeof buffer, " [%d]", e.entries);
            return name + buffer;
        }
        return name + " [?]";
    }
    // The seven characters are ".velmor", which listFolderMenu has made sure of for this fill.
    case 2: return e.name.size() > 7 ? e.name.substr(0, e.name.size() - 7) : e.name;
    default: return e.name;
    }
}

int fillFolderMenuList(int fill) {
    // The list and its fill number are set together, so folderMenuListFill tells which menu the
    // list belongs to. An unknown fill leaves an empty list.
    folderMenuList = listFolderMenu(fill, folderMenuFolder(fill));
    folderMenuListFill = fill;
    return int(folderMenuList.size());
}

// ---- card-layout chooser -----------------------------------------------------

std::vector<std::string> listCardLayouts(const std::string &folder, int ends) {
    std::vector<std::string> list;
    DIR *d = opendir(folder.c_str());
    if (!d) return list;
    while (list.size() < 20) {
        const dirent *e = readdir(d);
        if (!e) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        if (!regularReadable(path)) continue;
        // Fresh values for each file: a layout that names no hooks or weft bytes is then tested
        // with 0 and not with the numbers of the file before.
        int format = -1, hooks = 0, weft = 0;
        if (!withStream(path, [&] { return readLoomLayoutHeader(&format, &hooks, &weft); })) continue;
        if (isLayoutBoundaryHook(ends, hooks, weft)) list.push_back(name);
    }
    closedir(d);
    return list;
}

int fillCardLayoutList(int ends) {
    cardLayoutList = listCardLayouts(folderOfSetting(setupPath(SK_PATH_LOOM)), ends);
    return int(cardLayoutList.size());
}

std::string cardLayoutLabel(const std::string &name) { return hideFileExtension(name); }

// ---- recent files ---------------------------------------------------------------

int recentIconDivisor() { return std::max(1, setupInt(SK_DIVIDE_RECENT_FILES_ICON)); }

// The kinds are those of recentHistoryFolder. Kinds 3, 4 and 5 share one history folder there but
// need different load types here, so the kind must be kept with the entry.
void loadRecentOfKind(int kind, const char *path) {
    if (!path || !*path) return;
    switch (kind) {
    case 0: browseLoadFabric(path); break;
    // A design chosen is shown, as one chosen in the image browser.
    case 1: browseLoadDesignImage(path); break;
    case 2: browseLoadDobbyCard(path); break;
    case 3: loadFileByType(path, kLoadWeave); break;
    case 4: loadFileByType(path, kLoadLayoutWeave); break;
    case 5: loadFileByType(path, kLoadJacquardWeave); break;
    case 6: loadFileByType(path, kLoadTech); break;
    default: break;
    }
}

RecentIconGeometry recentIconGeometry(int iw, int ih, int d, bool fabric) {
    RecentIconGeometry g{};
    d = std::max(1, d);
    // The largest whole enlargement that fits 120 by 120, at least 1; an empty size gets 1 without
    // dividing by zero. An icon of 40 by 30 gives min(3, 4) = 3, so it is drawn 120 by 90, with
    // row 16 and column 0.
    g.factor = iw > 0 && ih > 0 ? std::max(1, std::min(120 / iw, 120 / ih)) : 1;
    const int f = g.factor;
    // The extra 1 matches renderRecentIcon, which draws from the second row of its buffer; change
    // both together.
    g.row = (120 - f * ih) / 2 + 1;
    // Centred for every divisor: from column 0 a narrow icon would be missed.
    g.column = (120 - f * iw) / 2;
    const int least = fabric ? 10 : 1;
    // Adding d / 2 rounds to the nearest pixel: 90 rows with divisor 4 give 92 / 4 = 23. The lower
    // bound keeps a thin icon from shrinking to nothing.
    g.width = std::max(least, (f * iw + d / 2) / d);
    g.height = std::max(least, (f * ih + d / 2) / d);
    return g;
}

std::string recentImageDetails(const BrowseImageRecord &r) {
    const char *format = returnLoaderString(r.format);
    char buffer[512];
    // A vector format gets its name only, with no pixel size or colours.
    if (r.format == kVectorFormat) {
        std::snprintf(buffer, sizeof buffer, "\n%s", format ? format : "");
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "\n%s (%ux%u", format ? format : "", r.width, r.height);
    std::string text = buffer;
    if (r.colourType == 1) {
        // A stored colour count of 0 is shown as 255.
        std::snprintf(buffer, sizeof buffer, " %d %s)", r.colours ? int(r.colours) : 255, message(71));
        text += buffer;
    } else if (r.colourType == 0) {
        text += std::string(" ") + message(227) + ")";
    } else if (r.colourType == 7) {
        text += std::string(" ") + message(660) + ")";
    } else {
        text += ")";
    }
    return text;
}

std::string recentFabricDetails(const FabricBrowseItem &item) {
    char buffer[128];
    std::string text;
    std::snprintf(buffer, sizeof buffer, "\n(%u", item.warpThreads);
    text = buffer;
    // The colour count is added only when it differs from the thread count. 120 warp threads in 4
    // colours and 80 weft threads in 80 colours, with a weave of 8 by 8, give "(120:4,80 8x8".
    if (item.warpColors != item.warpThreads) {
        std::snprintf(buffer, sizeof buffer, ":%u", unsigned(item.warpColors));
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, ",%u", item.weftThreads);
    text += buffer;
    if (item.weftColors != item.weftThreads) {
        std::snprintf(buffer, sizeof buffer, ":%u", unsigned(item.weftColors));
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, " %ux%u", item.weaveWidth, item.weaveHeight);
    text += buffer;
    // Shaft counts outside 1 to 29 are left out, and the bracket is closed at the return because
    // this part is optional.
    if (item.shafts >= 1 && item.shafts <= 29) {
        std::snprintf(buffer, sizeof buffer, "; %u %s", item.shafts, message(51));
        text += buffer;
    }
    return text + ")";
}

// Gives the count and the warp alone, as in "3(120:4)"; the weft fields of the item are not used.
std::string recentTechDetails(uint32_t count, const FabricBrowseItem &item) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "\n%d(%u", int(count), item.warpThreads);
    std::string text = buffer;
    if (item.warpColors != item.warpThreads) {
        std::snprintf(buffer, sizeof buffer, ":%u", unsigned(item.warpColors));
        text += buffer;
    }
    return text + ")";
}

std::string recentDateText(time_t when) {
    struct tm t;
    // Local time, written into the caller's own struct and not a shared one. The month name from
    // %b follows the program's locale.
    localtime_r(&when, &t);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%d.%b.%Y %H:%M", &t);
    return buffer;
}

std::string recentEntryName(const char *path, int kind) {
    // `path` must not be null, as both branches read it as a string. Only kinds 0 and 6 lose the
    // extension afterwards.
    std::string text = setupInt(SK_RECENT_FILE_WITH_PATH) ? std::string(path) : baseName(path);
    if (kind == 0 || kind == 6) text = hideFileExtension(text);
    return text;
}

// The two drawing steps are called through this table, so either can be replaced; renderRecentIcon
// returns 0 when one is null. The cast spells out the exact signature wanted of
// renderBrowseIconImage.
RecentIconCalls recentIconCalls = {
    static_cast<int (*)(const unsigned char *, int, int, int, int, const unsigned char *, int, int, int, int, int,
                        unsigned char *, int)>(renderBrowseIconImage),
    reduceIconByFactor};

uint32_t recentBackground() {
    // Clamped so that a setting outside 0 to 255 cannot spill into the neighbouring colour. Red
    // 255, green 128 and blue 0 pack to 0xFF8000.
    const auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(setupInt(SK_BACKGROUND_COLOR, 0)) << 16 | c(setupInt(SK_BACKGROUND_COLOR, 1)) << 8 |
           c(setupInt(SK_BACKGROUND_COLOR, 2));
}

int renderRecentIcon(const RecentIconSource &s, int d, bool fabric, uint32_t background, unsigned char *out,
                     int outBpp, int outBpl, RecentIconGeometry *gOut) {
    const RecentIconGeometry g = recentIconGeometry(s.width, s.height, d, fabric);
    // Handed out before the checks, so the caller knows the icon's size even when nothing can be
    // drawn and 0 is returned.
    if (gOut) *gOut = g;
    if (!s.icon || s.width <= 0 || s.height <= 0 || !recentIconCalls.render || !recentIconCalls.reduce) return 0;
    // 120 wide; two rows more than the square for the row offset below.
    constexpr int kEdge = 120, kRows = 122, kBpl = 3 * kEdge;
    std::vector<unsigned char> rgb(size_t(kBpl) * kRows);
    // The whole buffer starts in the background colour, unpacked in the order recentBackground
    // packs it, so parts the renderer leaves alone show the background.
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = uint8_t(background >> 16);
        rgb[i + 1] = uint8_t(background >> 8);
        rgb[i + 2] = uint8_t(background);
    }
    // Drawing starts one line into the buffer (+ kBpl), which is the row that recentIconGeometry
    // adds.
    if (!recentIconCalls.render(s.icon, s.packedLength, s.iconType, s.width, s.height, s.palette, kEdge, g.factor,
                                kEdge, 1, 3, rgb.data() + kBpl, kBpl))
        return 0;
    // Takes just the enlarged icon out of the square and shrinks it by d. For the 40 by 30 icon
    // that is 120 columns from column 0 and 90 rows from row 16, well inside the 122 rows.
    return recentIconCalls.reduce(rgb.data(), kEdge, kRows, kBpl, g.row, g.column, g.factor * s.width,
                                  g.factor * s.height, std::max(1, d), background, out, outBpp, outBpl) != 0;
}
