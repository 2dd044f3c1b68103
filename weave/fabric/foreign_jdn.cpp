// JD&N jacquard archives (.dis): the fabric's colours, yarns and densities
// from the INF member, the design from the RAP member, the weave list from
// the NDL member; after the fabric load the weaves of the list go into the
// colour-to-weave assignment and the systems are composed.
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "colour/colour_tables.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_state.h"
#include "fabric/foreign_fabrics.h"
#include "fabric/image_loads.h"
#include "fabric/load_dispatch.h"
#include "fabric/shell_commands.h"
#include "fabric/weave_file.h"
#include "fabric/yarn_file.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "colour/patterns.h"
#include "qload.h"
#include "qbase/openfile.h"
#include "qload_dis.h"
#include "shell/loaddriver.h"
#include "shell/settings.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

// Loads a jacquard archive in two stages. loadForeignFabric passes kind 3 to loadJdn, which
// unpacks the archive, feeds the INF lines to readJdnInfLine, loads the RAP design and then feeds
// the NDL lines to readJdnNdlLine. The NDL lines only fill jdnWeaveList; the weave files are
// opened later by loadJdnWeaveList, which needs the design in place because it passes over colours
// the design does not use, and which ends by composing the systems. The stages share file-level
// state: the weave list, its read flag and the counters for the next free thread slot.
JdnWeaveList jdnWeaveList;
int jdnFilCoupe = 0;
std::string jdnNoteTexts[2];

// Edit flags of a weave entry (first option byte) that the weave list sets.
constexpr uint8_t kEditInverted = 1, kEditLeftRight = 2, kEditTopBottom = 4;

namespace {

constexpr int kMaxFields = 20;
// Field offsets are 16-bit: a line whose fields could start past this is
// left out.
constexpr size_t kMaxJdnLine = 32767;
// Bound for indexes into the colour-to-weave assignment: 4352 is 17 pages of 256 colours. A list
// of 16 x 16 systems has 256 pages, so the weaves of its later systems are left out.
constexpr int kWeaveListSlots = 4352;

// The offsets point into the caller's line buffer, so the fields are valid only until that buffer
// is filled again. An index at or past count gives an empty text, which lets callers compare or
// convert a field that the line does not have.
struct Fields {
    short offsets[kMaxFields] = {};
    int count = 0;
    char *line = nullptr;
    const char *operator[](int i) const { return i < count ? line + offsets[i] : ""; }
};

bool split(char *line, Fields *f) {
    if (std::strlen(line) > kMaxJdnLine) return false;
    f->line = line;
    f->count = llibParseLineJDN(line, f->offsets, kMaxFields);
    return true;
}

// Accepts "12,5" and "12.5" alike. atof follows the decimal point of the current locale, so this
// relies on loadJdn having set LC_NUMERIC to "C" while the INF lines are read. Text that is no
// number gives 0, which the callers' lower bounds turn away.
double numberWithComma(const char *text) {
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    return std::atof(t.c_str());
}

// The number holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 16711680 (0xff0000)
// gives 255, 0, 0. Higher bits are masked off. The member gives no L, a, b values, so those are
// zeroed and both errors are marked as not matched.
void setRgbForeignJdn(ColorEntry &c, long rgb) {
    c.screenR = c.printR = uint8_t(rgb >> 16 & 0xff);
    c.screenG = c.printG = uint8_t(rgb >> 8 & 0xff);
    c.screenB = c.printB = uint8_t(rgb & 0xff);
    c.L = c.a = c.b = 0;
    c.screenError = c.printError = kNotMatched;
    c.separatePrint = 0;
}

// The slot owns its string: the old one is freed and a copy is stored, so the slot must hold null
// or a malloc'd pointer. An empty text is stored as null. The new text must not point into the old
// string, which is gone before the copy is made.
void setText(char **slot, const char *text) {
    std::free(*slot);
    *slot = text && *text ? strdup(text) : nullptr;
}

// Warp threads take slots 0 to 24 and weft threads 25 to 49. The variant counter runs over the
// warp slots again from 0. The counters live on between lines, so loadJdn sets them back before it
// reads an INF member.
int warpNext = 0, weftNext = 25, warpVarNext = 0;

// FIL_ORD / FIL_TR: colour, yarn name, colour name, yarn count.
void threadColourForeignJdn(const Fields &f, int side) {
    // A reference, so that the increment below advances the counter of the chosen side. Once that
    // side's 25 slots are used, further lines are dropped and the counter stays where it is.
    int &next = side ? weftNext : warpNext;
    if (f.count < 5 || next > (side ? 49 : 24) || !ThreadColorTable) return;
    const int c = next++;
    setRgbForeignJdn(ThreadColorTable[c], std::strtol(f[1], nullptr, 10));
    setText(&yarnTable[c].name, f[2]);
    setText(&ThreadColorTable[c].name, f[3]);
    // A count of zero, or one that is no number, leaves the yarn's count and factor as they were.
    const double count = numberWithComma(f[4]);
    if (count > 0) {
        yarnTable[c].count = float(count);
        // The yarn keeps its diameter: the factor follows the new count.
        setYarnFactorFromDiameter(c);
    }
    std::printf(side ? "weft %d yarn %f\n" : "warp %d yarn %f\n", c, count);
}

}  // namespace

// Makes one page of 256 colours for each system, page after page: 2 x 3 systems give 1536 entries.
// The sizes are stored after freeNdlTables because that call sets them to zero.
void allocNdlTables(int x, int y) {
    freeNdlTables();
    jdnWeaveList.systemsX = x;
    jdnWeaveList.systemsY = y;
    jdnWeaveList.entries.assign(size_t(x) * size_t(y) * 256, JdnWeaveList::Entry{});
}

// Drops the group flags and the glb numbering along with the entries. Clearing the read flag makes
// loadJdnWeaveList do nothing until loadJdn sets it again.
void freeNdlTables() {
    jdnWeaveList.entries.clear();
    jdnWeaveList.entries.shrink_to_fit();
    jdnWeaveList.glbEntries.clear();
    std::memset(jdnWeaveList.groupFlags, 0, sizeof jdnWeaveList.groupFlags);
    jdnWeaveList.systemsX = jdnWeaveList.systemsY = 0;
    jdnWeaveList.read = false;
}

// The first field picks the branch, and a line with too few fields for its key is ignored.
// infLineTaken repeats these field counts for the member report, so a key added or changed here
// has to be changed there too.
void readJdnInfLine(char *line) {
    Fields f;
    if (!split(line, &f)) return;
    const char *key = f[0];
    FabricProperties &p = fabricProperties;
    if (!std::strcmp(key, "NOTE") && f.count >= 4) {
        std::printf("weft1 %s\n", f[1]);
        std::printf("weft2 %s\n", f[2]);
        std::printf("warp %s\n", f[3]);
        jdnNoteTexts[0] = f[1];
        jdnNoteTexts[1] = f[3];
        if (foreignFabricUi.setNoteTexts) foreignFabricUi.setNoteTexts(f[1], f[3]);
    } else if (!std::strcmp(key, "INFO_SCHEDA") && f.count >= 4) {
        const long n = std::strtol(f[1], nullptr, 10);
        // Counts outside 11..65532 are ignored, while small ones inside are raised to 50: 30 ends
        // becomes 50, 10 leaves the earlier total.
        if (n >= 11 && n <= 65532) totalWarpEnds = int(std::clamp<long>(n, 50, 65533));
    } else if (!std::strcmp(key, "FIL_ORD")) {
        threadColourForeignJdn(f, 0);
    } else if (!std::strcmp(key, "FIL_TR")) {
        threadColourForeignJdn(f, 1);
    } else if (!std::strcmp(key, "FIL_ORD_VAR") && f.count >= 7 && !std::strcmp(f[1], "0")) {
        if (warpVarNext > 24 || !ThreadColorTable) return;
        // Variant lines start again at slot 0, so they replace the colours that earlier FIL_ORD
        // lines put there. The two names come in the other order than in FIL_ORD, colour before
        // yarn, and the yarn count is not touched.
        const int c = warpVarNext++;
        setRgbForeignJdn(ThreadColorTable[c], std::strtol(f[3], nullptr, 10));
        setText(&ThreadColorTable[c].name, f[4]);
        setText(&yarnTable[c].name, f[5]);
    } else if (!std::strcmp(key, "FIL_TR_VAR") && f.count >= 7 && !std::strcmp(f[1], "0")) {
        if (!ThreadColorTable) return;
        // The weft variant has no counter: such a line writes slot 25, the first weft slot, so the
        // last one read stays.
        setRgbForeignJdn(ThreadColorTable[25], std::strtol(f[3], nullptr, 10));
        setText(&ThreadColorTable[25].name, f[4]);
        setText(&yarnTable[25].name, f[5]);
    } else if (!std::strcmp(key, "SIM") && f.count >= 4) {
        // The fields are per cm and the densities per 10 cm: "24,5" is stored as 245. A value of 1
        // or less, or one out of range, leaves that density alone, and the two directions are
        // judged apart.
        const double x = numberWithComma(f[1]), y = numberWithComma(f[2]);
        if (x > 1 && densityInRange(10 * x)) p.warpDensity = float(10 * x);
        if (y > 1 && densityInRange(10 * y)) {
            // The loom's picks per cm: the single density (unit field 30).
            p.techDensity30 = float(y);
            if (double *d = unitFieldValue(30)) *d = y;
            p.weftDensity = float(10 * y);
        }
        p.densityTech = 0;
    } else if (!std::strcmp(key, "FIL_COUPE") && f.count == 6) {
        // Each field kept within what five of them can add up to.
        long long sum = 0;
        for (int i = 1; i <= 5; ++i) sum += std::clamp(std::strtoll(f[i], nullptr, 10), -1000000000LL, 1000000000LL);
        // A zero sum leaves both switches as they are; the controls are shown again in either
        // case.
        if (sum != 0) {
            jdnFilCoupe = 2;
            filCoupeOn = 2;
        }
        if (foreignFabricUi.showFilCoupe) foreignFabricUi.showFilCoupe();
    }
}

// Stores the layers and the conversion settings before the menu and the spin entries are shown
// again, since those display the stored values. 1 x 3 gives type 7 with 3 weft systems; 2 x 1 and
// 1 x 1 give type 3 and leave the weft system settings unchanged.
void setJdnSystems(int x, int y) {
    weaveState.warpLayers = x;
    weaveState.weftLayers = y;
    ConversionSettings &c = conversionSettings;
    if (x == 1 && y >= 2) {
        c.conversionType = 7;
        c.extraWeftWishSystems = c.alwaysWeftWish = y;
        c.skipWeftWish = c.skipWeftWish2 = c.skipGroundWeftWish = 0;
    } else {
        c.conversionType = 3;
    }
    showConversionModeMenu(c.conversionType);
    if (foreignFabricUi.showSystemEntries) foreignFabricUi.showSystemEntries();
}

// The two counters belong to the caller and start at 0 for a member. They pair the lines by order:
// the nth "add" line changes the entry that the nth "glb" line named.
void readJdnNdlLine(char *line, int *glbCount, int *addCount) {
    Fields f;
    if (!split(line, &f)) return;
    JdnWeaveList &l = jdnWeaveList;
    const char *key = f[0];
    if (!std::strcmp(key, "Corde") && f.count >= 4) {
        const int x = std::clamp(std::atoi(f[1]), 1, 16), y = std::clamp(std::atoi(f[2]), 1, 16);
        // This empties the list, including glb numbers and group flags, so the "Corde" line has to
        // come ahead of the lines that fill it. Text that is no number counts as 0 and is raised
        // to 1 system.
        allocNdlTables(x, y);
        setJdnSystems(x, y);
        std::printf("systems %dx%d conversion %d\n", x, y, conversionSettings.conversionType);
    } else if (!std::strcmp(key, "glb") && f.count >= 9) {
        // The number is taken before the checks, so a refused "glb" line still uses up its place
        // and the "add" lines that follow stay in step.
        const int n = (*glbCount)++;
        if (l.entries.empty()) return;
        const int colour = std::atoi(f[2]), c = std::atoi(f[5]), r = std::atoi(f[6]);
        // A design colour outside 0..255 would name an entry outside the list.
        if (colour < 0 || colour > 255 || c < 1 || c > l.systemsX || r < 1 || r > l.systemsY) return;
        // Column and row count from 1, and the page is (c - 1) + (r - 1) * systemsX. Colour 5 in
        // column 2, row 2 of a list 3 systems across gives 5 + 512 + 768 - 256 = 1029, which is
        // colour 5 on page 4.
        const int e = colour + c * 256 + (r - 1) * l.systemsX * 256 - 256;
        // Places of refused lines in between are filled with -1, which the "add" branch passes
        // over.
        if (int(l.glbEntries.size()) <= n) l.glbEntries.resize(size_t(n) + 1, -1);
        l.glbEntries[size_t(n)] = e;
        std::printf("intval %d dstIndex %d glbIndex %d x %d y %d\n", colour, e, n, c, r);
        const char *name = f[1];
        const char *slash = std::strchr(name, '\\');
        // What stands before the first backslash is cut off and the rest gets forward slashes:
        // X:\twill\t1 becomes twill/t1. Without a backslash, or with fewer than two characters
        // after it, the path stays empty and loadJdnWeaveList skips the entry.
        if (slash && std::strlen(slash + 1) >= 2) {
            std::string path = slash + 1;
            std::replace(path.begin(), path.end(), '\\', '/');
            JdnWeaveList::Entry &entry = l.entries[size_t(e)];
            entry.path = path;
            entry.move = int(std::clamp(std::strtol(f[3], nullptr, 10), -65533L, 65533L));
            entry.shift = int(std::clamp(std::strtol(f[4], nullptr, 10), -65533L, 65533L));
        }
    } else if (!std::strcmp(key, "add") && f.count >= 6) {
        const int n = (*addCount)++;
        if (n >= int(l.glbEntries.size()) || l.glbEntries[size_t(n)] < 0) return;
        const int e = l.glbEntries[size_t(n)];
        JdnWeaveList::Entry &entry = l.entries[size_t(e)];
        // The letters add up and none takes a flag back: "XF" inverts and mirrors left to right,
        // as "C" does alone. Other characters are ignored.
        for (const char *p = f[2]; *p; ++p) {
            if (*p == 'X') entry.invert = 1;
            if (*p == 'B') entry.invert = entry.topBottom = 1;
            if (*p == 'C') entry.invert = entry.leftRight = 1;
            if (*p == 'F' || *p == 'E') entry.leftRight = 1;
        }
        std::printf("index %d weave %d value %s\n", n, e, f[2]);
    } else if (!std::strcmp(key, "RAG") && f.count >= 6) {
        const int colour = std::atoi(f[1]);
        if (colour < 0 || colour > 255) return;
        const int group = std::atoi(f[4]);
        // A flagged colour gets no composite in composeSystems. A later line with group 0 does not
        // clear the flag.
        if (group) l.groupFlags[colour] = 1;
        std::printf("index %d system %dx%d group %d\n", colour, std::atoi(f[2]), std::atoi(f[3]), group);
    }
}

namespace {

bool readableFileForeignJdn(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), R_OK) == 0;
}

// Swaps the last three characters of the base for each suffix, so the base must end in a
// three-letter extension. When no candidate is readable the last one tried is returned for use in
// messages; callers therefore have to test the result again.
std::string firstReadableForeignJdn(const std::string &base, std::initializer_list<const char *> suffixes) {
    std::string last;
    for (const char *s : suffixes) {
        last = base.substr(0, base.size() - 3) + s;
        if (readableFileForeignJdn(last)) return last;
    }
    return last;
}

std::string upper(std::string s) {
    for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string lowerForeignJdn(std::string s) {
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string tailCase(std::string s, bool up) {
    const size_t n = s.size() < 3 ? 0 : s.size() - 3;
    for (size_t i = n; i < s.size(); ++i)
        s[i] = char(up ? std::toupper(static_cast<unsigned char>(s[i])) : std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

// The weave file of a list path under the JD&N weave folder, in the order of
// cases and folders that the archives' writers produce; empty when none.
std::string findJdnWeave(const std::string &path) {
    std::string dir = setupPath(SK_PATH_WEAVES_JDN);
    struct stat st;
    // When the set folder does not exist its parent is searched instead, or the working directory
    // if the setting has no slash.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    }
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string folder;
    if (slash != std::string::npos) {
        // Just the last folder of the path is kept: for a/b/t.wev the slashes are at 1 and 3, so
        // the folder is b and the file t.wev. A path without a folder, or with its only slash in
        // front, leaves the folder empty.
        const size_t before = path.rfind('/', slash - 1 == std::string::npos ? 0 : slash - 1);
        folder = path.substr(before == std::string::npos || slash == 0 ? 0 : before + 1,
                             slash - (before == std::string::npos || slash == 0 ? 0 : before + 1));
    }
    // A name that would leave the weave folder is refused.
    if (folder == "." || folder == ".." || file == "." || file == "..") {
        std::printf("Refused weave name %s\n", path.c_str());
        return "";
    }
    const std::string u = upper(file), l = lowerForeignJdn(file);
    // The bare file name is tried first, so a file directly in the weave folder wins over one in a
    // subfolder. Twill.Wev is looked for as Twill.Wev, TWILL.WEV, TWILL.wev, twill.wev and
    // twill.WEV.
    for (const std::string &name : {file, u, tailCase(u, false), l, tailCase(l, true)}) {
        const std::string p = dir + "/" + name;
        if (readableFileForeignJdn(p)) return p;
    }
    if (!folder.empty()) {
        const std::string tail = folder + "/" + file;
        for (const std::string &t : {upper(tail), lowerForeignJdn(tail)}) {
            const std::string p = dir + "/" + t;
            if (readableFileForeignJdn(p)) return p;
        }
    }
    return "";
}

void rollColumnsBy(BitMatrix *m, int n) {
    if (m->width > 0) rollMatrixColumns(m, n, 0);
}

// Every design colour whose systems all have a weave gets the composite.
void composeSystems() {
    const JdnWeaveList &l = jdnWeaveList;
    const int X = l.systemsX, Y = l.systemsY;
    // A design of palette indices (not RGB) with two systems across or more.
    if (!designImage.loaded || designImage.imageType == 2 || X < 2 || Y < 1) return;
    JacquardAssignment &a = jacquardAssignment;
    bool done[256] = {};
    const int colours = std::min(designImage.designColorCount, 256);
    for (int position = 0; position < colours; ++position) {
        const int k = paletteAtPosition(position);
        // Without the done mark, a palette index met at a second position would be composed again,
        // with its finished composite taken for the weave of the first system.
        if (l.groupFlags[k] || done[k]) continue;
        done[k] = true;
        std::vector<const BitMatrix *> weaves;
        bool complete = true;
        for (int i = 0; i < Y && complete; ++i)
            for (int t = 0; t < X; ++t) {
                // Systems are walked across and then down, so the weave of column t, row i lands
                // at t + i * X in the vector; the loop that fills the composite relies on this
                // order.
                const int e = k + 256 * (t + i * X);
                const WeaveEntry &w = a.weaveEntries[e];
                if (e >= kWeaveListSlots || !w.matrix.bits || w.matrix.width < 1 || w.matrix.height < 1) {
                    std::printf("MISSING weave %d, %d \n", t, i);
                    complete = false;
                    break;
                }
                std::printf("weave %d, %d :%ux%u %s\n", t, i, unsigned(w.matrix.width), unsigned(w.matrix.height),
                            w.name ? w.name : "");
                weaves.push_back(&w.matrix);
            }
        if (!complete) continue;
        int lw = 1, lh = 1;
        for (const BitMatrix *m : weaves) {
            // The composite must hold whole repeats of all its weaves. The limit is divided by the
            // number of systems because the result is that many times larger: weaves 4 and 6
            // columns wide in two systems across give 12, and a composite of 24 columns.
            lw = lcmCapped(lw, m->width, kThreadLimit / X);
            lh = lcmCapped(lh, m->height, kThreadLimit / Y);
        }
        const int W = X * lw, H = Y * lh;
        BitMatrix composite;
        if (!allocMatrix(&composite, W, H)) continue;
        clearMatrixRect(&composite, 0, 0, W, H);
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                // Threads of the systems alternate: with two systems across, composite column 5 is
                // column 5 / 2 = 2 of weave 5 % 2 = 1. Weaves smaller than the common repeat wrap
                // round.
                const BitMatrix *m = weaves[size_t(c % X + (r % Y) * X)];
                if (getMatrixBit(m, (c / X) % m->width, (r / Y) % m->height)) setMatrixBit(&composite, c, r, 1);
            }
        WeaveEntry &target = a.weaveEntries[k];
        // The target is also the source of the first system's weave, so it may be freed only now
        // that the composite is filled.
        freeWeaveEntry(&target);
        target.matrix = std::move(composite);
        target.shafts = target.matrix.width;
        target.rowFloat = int32_t(longestRowFloat(&target.matrix));
        target.columnFloat = int32_t(longestColumnFloat(&target.matrix));
    }
}

}  // namespace

// Works through the list once: paths are cleared as they are dealt with and the read flag at the
// end. A weave that is not found or does not load is reported and skipped. The systems are
// composed last, when the single weaves are in place.
void loadJdnWeaveList() {
    JdnWeaveList &l = jdnWeaveList;
    if (!l.read) return;
    JacquardAssignment &a = jacquardAssignment;
    for (size_t e = 0; e < l.entries.size(); ++e) {
        JdnWeaveList::Entry &entry = l.entries[e];
        if (entry.path.empty()) continue;
        const std::string file = findJdnWeave(entry.path);
        if (file.empty()) {
            std::printf("Can't load weave %s\n", entry.path.c_str());
            entry.path.clear();
            continue;
        }
        // Entry 1029 is colour 5 on page 4. The page is kept, while the colour goes through the
        // assignment's slot table.
        const int k = int(e % 256), page = int(e / 256);
        const int index = page * 256 + a.colorSlot[k];
        const bool used = designImage.loaded && designImage.useCounts[k] > 0;
        if (!used || index >= kWeaveListSlots) {
            std::printf("Unused %d weave %s\n", int(e), entry.path.c_str());
            entry.path.clear();
            continue;
        }
        WeaveEntry &w = a.weaveEntries[index];
        if (!loadWeaveFile(file.c_str(), &w, kThreadLimit, 1, 0) || !w.matrix.bits) {
            std::printf("Can't load weave %s\n", entry.path.c_str());
            entry.path.clear();
            continue;
        }
        const size_t slash = entry.path.rfind('/');
        std::free(w.name);
        w.name = strdup(slash == std::string::npos ? entry.path.c_str() : entry.path.c_str() + slash + 1);
        BitMatrix *m = &w.matrix;
        // The edits change the bits and are also noted in the option byte. The mirrors come before
        // the rolls: a roll done first would have its direction reversed by the mirror.
        if (entry.invert) {
            invertMatrixRect(m, 0, 0, m->width, m->height, 0);
            w.optionBytes[0] |= kEditInverted;
        }
        if (entry.leftRight) {
            flipMatrixRectHorizontal(m, 0, 0, m->width, m->height, 0);
            w.optionBytes[0] |= kEditLeftRight;
        }
        if (entry.topBottom) {
            flipMatrixRectVertical(m, 0, 0, m->width, m->height, 0);
            w.optionBytes[0] |= kEditTopBottom;
        }
        if (entry.move == 1 || entry.move == 8) {
            rollColumnsBy(m, -entry.move);
        } else if (entry.move != 0 && m->width > 0) {
            // One column towards the left for every step of the move, either
            // sign; a whole width of steps brings the weave back.
            const int steps = std::abs(entry.move) % m->width;
            // A move of 10 or -10 on a weave 8 columns wide takes 10 % 8 = 2 steps.
            for (int i = 0; i < steps; ++i) rollColumnsBy(m, -1);
        }
        w.moveValue = -entry.move;
        if (entry.shift) rollMatrixRows(m, entry.shift, 0);
        w.shiftValue = entry.shift;
        std::printf("weave %d name %s move %d %d mirror %d %d invert %d\n", index, w.name, entry.move, entry.shift,
                    entry.leftRight, entry.topBottom, entry.invert);
        entry.path.clear();
    }
    composeSystems();
    l.read = false;
}

namespace {

void resetColourSlot() {
    if (!ThreadColorTable) return;
    ColorEntry &c = ThreadColorTable[kBackgroundSlot];
    setText(&c.name, nullptr);
    setText(&c.code, nullptr);
    c.L = c.a = c.b = 0;
    c.screenR = c.screenG = c.screenB = c.printR = c.printG = c.printB = 128;
    c.screenError = c.printError = 0;
    currentColorIndex = kBackgroundSlot;
    currentColorKind = 2;
}

// The callback gets the buffer itself and may cut the line up, as it is refilled for the next one.
// The buffer is larger than the longest line split accepts. A file that does not open prints a
// line and the callback is not called.
template <typename F>
void forEachLineForeignJdn(const std::string &path, F take) {
    FILE *s = qbase::fopenRegularFile(path, "rb");
    if (!s) {
        std::printf("Can't open %s\n", path.c_str());
        return;
    }
    std::vector<char> line(100001);
    while (fgetsDosMac(line.data(), int(line.size()), s)) take(line.data());
    std::fclose(s);
}

// Whether a member's lines hold at least one that the reader takes:
// `taken` is asked for every line split into its fields.
template <typename F>
bool memberHasLine(const std::string &path, F taken) {
    FILE *s = qbase::fopenRegularFile(path, "rb");
    if (!s) return false;
    std::vector<char> line(100001);
    bool found = false;
    while (!found && fgetsDosMac(line.data(), int(line.size()), s)) {
        Fields f;
        found = split(line.data(), &f) && taken(f);
    }
    std::fclose(s);
    return found;
}

bool infLineTaken(const Fields &f) {
    const char *key = f[0];
    const bool variant = f.count >= 7 && !std::strcmp(f[1], "0");
    return (!std::strcmp(key, "NOTE") && f.count >= 4) || (!std::strcmp(key, "INFO_SCHEDA") && f.count >= 4) ||
           ((!std::strcmp(key, "FIL_ORD") || !std::strcmp(key, "FIL_TR")) && f.count >= 5) ||
           ((!std::strcmp(key, "FIL_ORD_VAR") || !std::strcmp(key, "FIL_TR_VAR")) && variant) ||
           (!std::strcmp(key, "SIM") && f.count >= 4) || (!std::strcmp(key, "FIL_COUPE") && f.count == 6);
}

// Only "Corde" counts, because without it no entries are allocated and the "glb" lines have
// nothing to fill.
bool ndlLineTaken(const Fields &f) { return !std::strcmp(f[0], "Corde") && f.count >= 4; }

std::string fileNameOfForeignJdn(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Says which members there do not parse (a member that is not there is
// no failure); the load reads them all the same.
void reportJdnMembers(const std::string &inf, const std::string &ndl, const std::string &rap) {
    if (readableFileForeignJdn(inf) && !memberHasLine(inf, infLineTaken))
        std::printf("%s: no line of the fabric's information\n", fileNameOfForeignJdn(inf).c_str());
    if (readableFileForeignJdn(ndl) && !memberHasLine(ndl, ndlLineTaken))
        std::printf("%s: no \"Corde\" line\n", fileNameOfForeignJdn(ndl).c_str());
    if (readableFileForeignJdn(rap)) {
        int w = 0, h = 0, type = 0, first = 0;
        unsigned char loader = 255;
        if (loaderCount < 2) bindLoaderTable();
        const char *name = probeImageFile(rap.c_str(), &w, &h, &type, &loader, &first);
        if (!name || !*name || loader == 255 || loader == 254)
            std::printf("%s: no design image\n", fileNameOfForeignJdn(rap).c_str());
    }
}

}  // namespace

// The unpacked folder goes when this returns, so the members have to be read before then; what the
// weave list needs is held in jdnWeaveList. The open fabric is left alone until at least one
// member proves readable.
int loadJdn(const char *path) {
    ArchiveMembers members(path, jdnArchiveMemberLimit);
    if (!members.refusal().empty()) {
        foreignArchiveRefusal = members.refusal();
        return -1;
    }
    const std::string dis = path;
    const std::string base = members.folder() + "/" + fileNameOfForeignJdn(dis);
    const std::string inf = firstReadableForeignJdn(base, {"INF", "inf", "Inf"});
    const std::string rap = firstReadableForeignJdn(base, {"RAP", "rap", "Rap"});
    const std::string ndl = firstReadableForeignJdn(base, {"NDL", "ndl", "Ndl"});
    // No member opens: the archive says so and the open fabric stays.
    if (!readableFileForeignJdn(inf) && !readableFileForeignJdn(rap) && !readableFileForeignJdn(ndl)) {
        std::printf("Can't open %s\ntry to open %s\nCan't open %s\n", inf.c_str(), ndl.c_str(), ndl.c_str());
        return kForeignNothingOpened;
    }
    reportJdnMembers(inf, ndl, rap);
    setFabricPath(path);
    // The old design is dropped first, so an archive without a readable RAP member does not keep
    // the previous fabric's design.
    designImage.pixels.clear();
    designImage.loaded = 0;
    std::string kept;
    // The returned text may be overwritten by the next setlocale call, hence the copy. It is put
    // back once the INF lines are read.
    if (const char *l = std::setlocale(LC_NUMERIC, nullptr)) kept = l;
    std::setlocale(LC_NUMERIC, "C");
    // Colours, yarns and notes are reset only when there is an INF member to replace them.
    if (readableFileForeignJdn(inf)) {
        resetColourSlot();
        resetFabric(1);
        for (int k = 0; k < kThreadColors; ++k) resetYarnRecord(&yarnTable[k]);
        warpNext = warpVarNext = 0;
        weftNext = 25;
        jdnNoteTexts[0].clear();
        jdnNoteTexts[1].clear();
    }
    forEachLineForeignJdn(inf, [](char *line) { readJdnInfLine(line); });
    if (!kept.empty()) std::setlocale(LC_NUMERIC, kept.c_str());
    prepareShadedColors(1);
    // The design.
    if (readableFileForeignJdn(rap)) {
        // The image loader works on the current file, so the name points to the RAP member for the
        // call and then back to the archive.
        currentFile.fileName = rap;
        loadJacquardImage();
        currentFile.fileName = dis;
    }
    // The weave list.
    std::printf("try to open %s\n", ndl.c_str());
    if (readableFileForeignJdn(ndl)) {
        // The colour-to-weave assignment is cleared for the list's weaves.
        convertImageCB(nullptr, const_cast<char *>("34"), nullptr);
        freeNdlTables();
        int glb = 0, add = 0;
        forEachLineForeignJdn(ndl, [&](char *line) { readJdnNdlLine(line, &glb, &add); });
        // Set after the lines are read, since allocating the tables clears it. It stays false when
        // no "Corde" line made entries.
        jdnWeaveList.read = !jdnWeaveList.entries.empty();
    }
    {
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        if (name.size() > 5) llibRemoveTmpFilesDIS(name.data());
    }
    // The loom's own image beside the archive.
    std::string arm = dis.substr(0, dis.size() - 3) + "ARM";
    if (!readableFileForeignJdn(arm)) arm = dis.substr(0, dis.size() - 3) + "arm";
    std::printf("trying to read %s\n", arm.c_str());
    if (readableFileForeignJdn(arm)) {
        // Stream and name are put back even when the image does not open; the stream opened here
        // is closed and must not stay behind as the current one.
        FILE *kept = currentFile.stream;
        const std::string keptName = currentFile.fileName;
        if (FILE *s = qbase::fopenRegularFile(arm, "rb")) {
            currentFile.stream = s;
            currentFile.fileName = arm;
            loadWeaveOrImage(kLoadCardWeave);
            std::fclose(s);
        }
        currentFile.stream = kept;
        currentFile.fileName = keptName;
    }
    // The largest of the three counts wins: 0, 1200 and 800 give 1200, and three zeros give the
    // minimum of 50.
    int total = std::max({totalWarpEnds, weaveState.ends, patternRecords[0].threadCount});
    totalWarpEnds = std::clamp(total, 50, 65533);
    const size_t dot = dis.rfind('.');
    setFabricPath(dis.substr(0, dot).c_str());
    showFabricProperties();
    refreshForeignFabric();
    return 1;
}

// ---- the dispatcher's step ------------------------------------------------------

int loadMostDobbyArchive(const char *path);

// The refusal text is cleared first, so one left by an earlier archive is not taken for this
// one's. A null path or another kind gives 0.
int loadForeignFabric(const char *path, int kind) {
    foreignArchiveRefusal.clear();
    if (!path) return 0;
    if (kind == 2) return loadMostDobbyArchive(path);
    if (kind == 3) return loadJdn(path);
    return 0;
}
