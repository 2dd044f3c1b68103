// The fabric icon cache, fabric icon rendering and the fabric browser's
// folder scan with its forked icon pass.
//
// The cache is never used as root: run as root, this program runs its root
// test itself and the others again as an unprivileged user (setpriv).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_icons.h"
#include "fabric_common/color_entry.h"
#include "fabric/current_file.h"
#include "fabric/weft_blanket.h"
#include "shell/messages.h"
#include "iconio/md5_names.h"
#include "iconio/qiconio.h"
#include "qbase/random.h"
#include "simulation/render/band_fork.h"
#include "qtest.h"
#include "weave_editor/bit_matrix.h"
#include "weave_writer.h"

// The fabric browser window, as far as the scan and the cache call it.
int gWindowOpen = 0;
// Adds up the hook's arguments, so a call with 0 leaves the number as it was. A test sets it to 0
// first and then expects 1 after one redraw of the current cell.
int gHighlights = 0;
std::vector<std::string> gProgress;
// The lambda is called on the spot, so the hooks are in place before main starts. The bool itself
// is not read again; it only gives the assignments a place to run during static initialisation.
const bool gWindowHooks = [] {
    fabricBrowseWindowHooks.windowOpen = [] { return gWindowOpen; };
    fabricBrowseWindowHooks.highlight = [](int on) { gHighlights += on; };
    // Records a progress line as one string, with "clear " in front when the window is to be wiped
    // first: label "Found:" and figure "1" become "clear Found: 1". With the window closed it
    // returns 0 and records nothing.
    fabricBrowseWindowHooks.drawProgress = [](const char *label, const char *figure, int clearFirst) {
        if (!gWindowOpen) return 0;
        gProgress.push_back(std::string(clearFirst ? "clear " : "") + label + " " + figure);
        return 1;
    };
    return true;
}();

namespace {

using weavegen::Rows;

// ---- Helpers ------------------------------------------------------------------

std::vector<uint8_t> unpack(const FabricBrowseItem &item) {
    // One byte is held per pixel, so the unpacked length has to be exactly width times height.
    // Callers must therefore leave iconWidth and iconHeight as they were set together with the
    // icon.
    std::vector<uint8_t> out(size_t(item.iconWidth) * item.iconHeight);
    uLongf n = out.size();
    // n goes in as the room available and comes back as the length produced. A null icon, a zlib
    // error or a length that differs from the picture size gives an empty vector, so callers see
    // no pixels rather than half a picture.
    if (!item.icon || uncompress(out.data(), &n, item.icon, item.iconSize) != Z_OK || n != out.size()) return {};
    return out;
}

// Icon pixels as "RRGGBB" through the palette ("??" past the palette).
std::vector<std::string> iconColours(const FabricBrowseItem &item) {
    // An item without an icon gives an empty list here, and a loop over the result then checks
    // nothing. Tests that need an icon check item.icon or the size separately.
    std::vector<std::string> out;
    for (uint8_t p : unpack(item)) {
        char buf[8];
        // The index is tested before the palette is read, because a palette holds only
        // paletteCount times 3 bytes. The digits come out in lower case, so expected strings must
        // be written that way too.
        if (p >= item.paletteCount)
            std::snprintf(buf, sizeof buf, "??");
        else
            std::snprintf(buf, sizeof buf, "%02x%02x%02x", item.palette[p * 3], item.palette[p * 3 + 1],
                          item.palette[p * 3 + 2]);
        out.push_back(buf);
    }
    return out;
}

// In these tests warp letter k is kept in slot k and weft letter k in slot 25 + k. Warp A is thus
// slot 0, weft a slot 25 and weft y slot 49.
void setColour(FabricSnapshot &s, int slot, uint8_t r, uint8_t g, uint8_t b) {
    s.colours[slot].screenR = r;
    s.colours[slot].screenG = g;
    s.colours[slot].screenB = b;
}

// A snapshot with the weave `rows` ('1': warp up; pick 0 first), the colour
// sequences and colour tables given.
void makeSnapshot(FabricSnapshot &s, const Rows &rows, std::vector<uint8_t> warp, std::vector<uint8_t> weft,
                  int warpTable, int weftTable) {
    // The width is taken from the first row alone, and the loop below indexes each row up to it,
    // so the rows must all be of that length. An empty list of rows makes a weave of 0 by 0.
    const int w = rows.empty() ? 0 : int(rows[0].size()), h = int(rows.size());
    // Room for at least 8 by 1 cells is asked for, so that an empty weave still has a matrix
    // behind it. The true width and height are put in afterwards and may be 0.
    allocMatrix(&s.weave.matrix, std::max(w, 8), std::max(h, 1));
    s.weave.matrix.width = w;
    s.weave.matrix.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&s.weave.matrix, x, y, rows[size_t(y)][size_t(x)] == '1');
    // Each end gets a shaft of its own, so the shaft count equals the weave width.
    s.weave.shafts = w;
    // Counts the different letters of a sequence, not its threads: {0, 1, 2, 1, 0} gives 3. The
    // counts must be taken before the sequences are moved into the snapshot, as the vectors can no
    // longer be relied on after that.
    auto distinct = [](const std::vector<uint8_t> &v) { return uint8_t(std::set<uint8_t>(v.begin(), v.end()).size()); };
    s.colorCount[0] = distinct(warp);
    s.colorCount[1] = distinct(weft);
    s.patterns[0].sequence = std::move(warp);
    s.patterns[1].sequence = std::move(weft);
    s.usedColors[0] = uint8_t(warpTable);
    s.usedColors[1] = uint8_t(weftTable);
}

// The size set here is the cell an icon may fill; reading an entry or making an icon replaces it
// by the size of the icon itself. The other fields are zero, and a modifiedTime of 0 makes the
// fabric older than its entry, so tests that don't care about age can leave it.
FabricBrowseItem blankItem() {
    FabricBrowseItem item{};
    item.iconWidth = item.iconHeight = kFabricIconSize;
    return item;
}

// Runs the program under test with the arguments given and returns what qtest::run collected. The
// exit code is handed over only if the caller passes a place for it.
std::string run(const std::vector<std::string> &args, int *code = nullptr) {
    std::string out;
    std::vector<std::string> argv{QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const int c = qtest::run(argv, &out);
    if (code) *code = c;
    return out;
}

// A newline at the end of the text adds no empty element, so back() is the last line printed.
// Tests use that to reach the summary line.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// An independent way to the digest: the text goes into a file without a newline, since a newline
// would change the digest, and the first 32 characters of md5sum's output are the hex digits. It
// leaves the file md5in behind in dir.
std::string md5sumOf(const std::string &text, const qtest::TempDir &dir) {
    qtest::writeFile(dir.file("md5in"), text);
    std::string out;
    qtest::run({"md5sum", dir.file("md5in")}, &out);
    return out.substr(0, 32);
}

// A scratch HOME with the cache set up in it.
class CacheTest : public ::testing::Test {
protected:
    // Two separate folders, so that the cache below home never turns up among the fabrics a test
    // scans in data.
    qtest::TempDir home, data;
    // HOME has to be set before the cache is opened, because the cache folder is placed below it.
    // The resets come first so that tables, history and an opened cache of an earlier test do not
    // carry over.
    void SetUp() override {
        setenv("HOME", home.path().c_str(), 1);
        resetFabricIconCache();
        freeFabricBrowseTables();
        resetFabricFolderHistory();
        ProcessCount = 1;
        // The skip leaves SetUp at once and the test body is not run, but TearDown still is.
        // TearDown therefore has to work with a cache that was not opened.
        if (geteuid() == 0) GTEST_SKIP() << "the cache is not used as root";
        ASSERT_EQ(openFabricIconCache(), 1);
    }
    // The fork function and the random source are process-wide. Null puts the ordinary ones back,
    // so that a scripted one set by a test does not act on the tests after it.
    void TearDown() override {
        setFabricIconForkForTesting(nullptr);
        qbase::setRandomSource(nullptr);
        freeFabricBrowseTables();
        resetFabricIconCache();
    }
    std::string cache() const { return home.file(".qiconsF"); }
    // The name comes back as two hex digits, a slash and the 32-digit digest, which is 35
    // characters and the closing zero, so 40 bytes hold it.
    std::string entryOf(const std::string &path) const {
        char name[40];
        fabricIconEntryName(path.c_str(), path.size(), name);
        return cache() + "/" + name;
    }
};

// An item with distinct values in every stored field and a 3 x 2 icon.
FabricBrowseItem sampleItem() {
    // The caller owns the item and must pass it to freeFabricBrowseItem, which releases the icon
    // and the palette. Both are heap blocks for that reason. The name stays null.
    FabricBrowseItem item{};
    // The three bytes of each such number differ, so a swapped or lost byte in the 24-bit fields
    // shows up as a wrong value.
    item.weaveWidth = 0x123456;
    item.weaveHeight = 0x0a0b0c;
    item.shafts = 24;
    item.totalEnds = 0x010203;
    item.imageWidth = 640;
    item.imageHeight = 480;
    item.warpThreads = 0x1000001;  // 25 bits: the low 24 are kept
    item.weftThreads = 77;
    item.spacingCount1 = 3;
    item.spacingCount2 = 5;
    item.flags = 0x0402;
    item.imageColors = 9;
    item.warpColors = 4;
    item.weftColors = 6;
    // Both densities are exact in binary and have no more than two decimals, so they split into 31
    // and 25, and 18 and 50, and come back unchanged.
    item.warpDensity = 31.25f;
    item.weftDensity = 18.5f;
    item.iconSource = 0;
    item.iconFormat = 1;
    // The pixels are palette indices, and the highest is 2, which fits the palette of three
    // colours set below.
    const uint8_t pixels[6] = {0, 1, 2, 2, 1, 0};
    int packed = 0;
    item.icon = compressIconData(pixels, 6, &packed);
    item.iconSize = uint16_t(packed);
    item.iconWidth = 3;
    item.iconHeight = 2;
    item.paletteCount = 3;
    item.palette = static_cast<uint8_t *>(std::malloc(9));
    const uint8_t pal[9] = {250, 10, 20, 30, 240, 40, 50, 60, 230};
    std::memcpy(item.palette, pal, 9);
    return item;
}

// ---- The cache entry -------------------------------------------------------

TEST_F(CacheTest, AnEntryHasTheLayoutAndNameAndReadsBackAsWritten) {
    const std::string path = data.file("cloth.tech");
    FabricBrowseItem item = sampleItem();
    ASSERT_EQ(writeFabricIconCacheEntryForPath(path.c_str(), &item), 1);
    // The name: the MD5 digest of the path in the sub-folder of its first
    // two digits.
    const std::string digest = md5sumOf(path, data);
    // The first two digits appear twice, as the sub-folder and again at the start of the file
    // name. A digest beginning with 3c is found at 3c/3c followed by the other 30 digits.
    const std::string entry = cache() + "/" + digest.substr(0, 2) + "/" + digest;
    ASSERT_EQ(entryOf(path), entry);
    struct stat st;
    ASSERT_EQ(stat(entry.c_str(), &st), 0);
    // Only the owner may read or write an entry.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The bytes, read by an independent reader.
    qtest::writeFile(data.file("read.py"),
                     "import struct, sys\n"
                     "d = open(sys.argv[1], 'rb').read()\n"
                     "u24 = lambda o: struct.unpack('>I', b'\\0' + d[o:o + 3])[0]\n"
                     "print(d[0:5].decode(), d[5], u24(6), u24(9), d[12], u24(13), u24(16), u24(19), u24(22),\n"
                     "      u24(25), u24(28), u24(31), struct.unpack('>H', d[34:36])[0], *d[36:48],\n"
                     "      struct.unpack('>H', d[48:50])[0], list(d[50:59]), len(d))\n");
    std::string out;
    ASSERT_EQ(qtest::run({"python3", data.file("read.py"), entry}, &out), 0);
    // The expected line follows the bytes in file order: "Ficon", version 4, then 24-bit numbers
    // with the high byte first, and the shafts as a single byte at 12. Warp threads are 0x1000001
    // cut to 24 bits, hence 1. Bytes 36 to 47 are single-byte fields, the densities each taking
    // two. The header ends at 50, followed by 9 palette bytes and the packed icon.
    std::ostringstream want;
    want << "Ficon 4 " << 0x123456 << " " << 0x0a0b0c << " 24 " << 0x010203 << " 640 480 1 77 3 5 " << 0x0402
         << " 9 4 6 31 25 18 50 3 2 0 1 3 " << item.iconSize << " [250, 10, 20, 30, 240, 40, 50, 60, 230] "
         << 50 + 9 + item.iconSize << "\n";
    EXPECT_EQ(out, want.str());

    FabricBrowseItem back = blankItem();
    // The entry has just been written, and it counts only when it is newer than the fabric, so the
    // fabric is dated 10 seconds before it.
    back.modifiedTime = int32_t(st.st_mtime - 10);
    ASSERT_EQ(readFabricIconCacheEntry(path.c_str(), &back), 1);
    EXPECT_EQ(back.weaveWidth, item.weaveWidth);
    EXPECT_EQ(back.weaveHeight, item.weaveHeight);
    EXPECT_EQ(back.shafts, 24u);
    EXPECT_EQ(back.totalEnds, item.totalEnds);
    EXPECT_EQ(back.warpThreads, 1u);
    EXPECT_EQ(back.flags, item.flags);
    EXPECT_EQ(back.warpColors, 4);
    EXPECT_EQ(back.weftColors, 6);
    EXPECT_FLOAT_EQ(back.warpDensity, 31.25f);
    EXPECT_FLOAT_EQ(back.weftDensity, 18.5f);
    EXPECT_EQ(back.iconWidth, 3);
    EXPECT_EQ(back.iconHeight, 2);
    EXPECT_EQ(back.paletteCount, 3);
    EXPECT_EQ(std::vector<uint8_t>(back.palette, back.palette + 9),
              std::vector<uint8_t>(item.palette, item.palette + 9));
    EXPECT_EQ(unpack(back), (std::vector<uint8_t>{0, 1, 2, 2, 1, 0}));
    // The item read back has its own icon and palette, so both items are freed.
    freeFabricBrowseItem(&item);
    freeFabricBrowseItem(&back);
}

TEST_F(CacheTest, ShaftsAndDensitiesAreStoredAsTheByteLayoutAllows) {
    // A density is kept as a whole-number byte and a byte of hundredths, both cut and not rounded.
    // As a float 12.7 is about 12.6999998, so the hundredths are 69 and 12.69 comes back. For
    // 300.5 the whole part is 300 - 256 = 44 with 50 hundredths, which gives 44.5.
    struct Case {
        uint32_t shafts;
        float density;
        uint32_t shaftsBack;
        float densityBack;
    } const cases[] = {
        {99, 12.345f, 99, 12.34f},    // two decimals, cut
        {100, 12.7f, 0x123456, 12.69f},  // 12.7 is held just below 12.7; 100 shafts: the weave width
        {255, 300.5f, 0x123456, 44.5f},  // the whole part wraps at 256
        {0, 0.0f, 0, 0.0f},
    };
    const std::string path = data.file("d.tech");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.density);
        FabricBrowseItem item = sampleItem();
        item.shafts = c.shafts;
        item.warpDensity = item.weftDensity = c.density;
        ASSERT_EQ(writeFabricIconCacheEntryForPath(path.c_str(), &item), 1);
        FabricBrowseItem back = blankItem();
        ASSERT_EQ(readFabricIconCacheEntry(path.c_str(), &back), 1);
        EXPECT_EQ(back.shafts, c.shaftsBack);
        EXPECT_FLOAT_EQ(back.warpDensity, c.densityBack);
        EXPECT_FLOAT_EQ(back.weftDensity, c.densityBack);
        freeFabricBrowseItem(&item);
        freeFabricBrowseItem(&back);
    }
}

TEST_F(CacheTest, AnEntryIsUsedWhileItIsNotOlderThanItsFabric) {
    const std::string path = data.file("f.tech");
    FabricBrowseItem item = sampleItem();
    ASSERT_EQ(writeFabricIconCacheEntryForPath(path.c_str(), &item), 1);
    const time_t now = std::time(nullptr);
    // Sets access and modification time alike, with zero nanoseconds, so that the ages differ by
    // whole seconds exactly as the table says. The ASSERT inside leaves only the lambda: when it
    // fails the test is marked failed but the loop goes on.
    auto touchEntry = [&](time_t t) {
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, entryOf(path).c_str(), times, 0), 0);
    };
    // An entry must be strictly newer than its fabric; equal times count as stale, since a change
    // within the same second could not be told apart. A fabric dated ahead of the clock is the
    // exception: its entry is accepted although it is older.
    struct Case {
        const char *what;
        time_t entry, fabric;
        int result;
    } const cases[] = {
        {"fabric older than its entry", now - 100, now - 200, 1},
        {"fabric touched after its entry", now - 100, now - 50, 0},
        {"fabric as old as its entry", now - 100, now - 100, 0},
        {"entry touched after the fabric", now - 10, now - 50, 1},
        {"fabric dated in the future", now - 100, now + 3600, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        touchEntry(c.entry);
        FabricBrowseItem back = blankItem();
        back.modifiedTime = int32_t(c.fabric);
        EXPECT_EQ(readFabricIconCacheEntry(path.c_str(), &back), c.result);
        // A stale entry must leave the item without an icon, so the caller can tell from the
        // pointer that one has still to be made.
        EXPECT_EQ(back.icon != nullptr, c.result == 1);
        freeFabricBrowseItem(&back);
    }
    freeFabricBrowseItem(&item);
}

TEST_F(CacheTest, BrokenEntriesReadAsNoEntry) {
    const std::string path = data.file("b.tech");
    FabricBrowseItem item = sampleItem();
    ASSERT_EQ(writeFabricIconCacheEntryForPath(path.c_str(), &item), 1);
    const std::vector<uint8_t> good = qtest::readFile(entryOf(path));
    // The header takes 50 bytes and the palette 9, so a longer file has at least one byte of icon.
    // The cases below rely on that when they cut or change bytes at fixed places.
    ASSERT_GT(good.size(), 59u);
    // Returns a copy with one byte changed, so each case damages the good entry in a single place.
    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> d = good;
        d[at] = v;
        return d;
    };
    // The magic followed by a 0 where the version stands is the complete record for a file known
    // to hold no fabric.
    const std::vector<uint8_t> noFabric = {'F', 'i', 'c', 'o', 'n', 0};
    std::vector<uint8_t> longNoFabric = noFabric;
    // One more byte turns the record into a broken entry: its length must be exactly 6.
    longNoFabric.push_back(4);
    // The results are 1 for a usable entry, 0 for none and -1 for a file known to be no fabric. 49
    // bytes are one short of a header. Byte 47 is the palette count, and 255 colours would need
    // 765 bytes. Byte 48 is the high byte of the icon size, so 0xff there claims at least 65280
    // bytes. Each claim has to be checked against the file's real length.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int result;
    } const cases[] = {
        {"whole", good, 1},
        {"the no-fabric record", noFabric, -1},
        {"a no-fabric record with bytes after it", longNoFabric, 0},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 49), 0},
        {"truncated icon", std::vector<uint8_t>(good.begin(), good.end() - 1), 0},
        {"wrong magic", with(0, 'f'), 0},
        {"version 3", with(5, 3), 0},
        {"palette longer than the file", with(47, 255), 0},
        {"icon longer than the file", with(48, 0xff), 0},
        {"empty", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qtest::writeFile(entryOf(path), c.bytes));
        // A fresh item for each case, so that an icon read in one case cannot be mistaken for the
        // result of the next.
        FabricBrowseItem back = blankItem();
        EXPECT_EQ(readFabricIconCacheEntry(path.c_str(), &back), c.result);
        EXPECT_EQ(back.icon != nullptr, c.result == 1);
        freeFabricBrowseItem(&back);
    }
    freeFabricBrowseItem(&item);
}

TEST_F(CacheTest, ANoFabricRecordReplacesALongerEntryWhole) {
    const std::string path = data.file("n.tech");
    FabricBrowseItem item = sampleItem();
    ASSERT_EQ(writeFabricIconCacheEntryForPath(path.c_str(), &item), 1);
    // The pointer is cleared along with the block, both because a null icon is what makes the
    // writer store the no-fabric record and because freeFabricBrowseItem at the end would
    // otherwise free the block twice.
    std::free(item.icon);
    item.icon = nullptr;
    ASSERT_EQ(writeFabricIconCacheEntryForPath(path.c_str(), &item), 1);
    // The file must shrink to 6 bytes. Had the bytes of the longer entry stayed behind the new
    // ones, the record would be read as broken and the answer would be 0, not -1.
    EXPECT_EQ(qtest::readFile(entryOf(path)), (std::vector<uint8_t>{'F', 'i', 'c', 'o', 'n', 0}));
    FabricBrowseItem back = blankItem();
    EXPECT_EQ(readFabricIconCacheEntry(path.c_str(), &back), -1);
    // No temporary file is left beside it.
    EXPECT_EQ(qtest::listFiles(cache() + "/" + entryOf(path).substr(cache().size() + 1, 2)).size(), 1u);
    freeFabricBrowseItem(&item);
}

// ---- Setting the cache up -----------------------------------------------------

class CacheSetUpTest : public ::testing::Test {
protected:
    qtest::TempDir home;
    // Unlike CacheTest this fixture does not open the cache, because each test first prepares the
    // state of the folder and then opens it itself.
    void SetUp() override {
        if (geteuid() == 0) GTEST_SKIP() << "the cache is not used as root";
        setenv("HOME", home.path().c_str(), 1);
        resetFabricIconCache();
    }
    void TearDown() override { resetFabricIconCache(); }
    std::string cache() const { return home.file(".qiconsF"); }
};

// The sub-folders are made from 00 up to the first one that exists; that one
// must be ours, those after it are not looked at.
TEST_F(CacheSetUpTest, SubfoldersAreMadeFrom00UpToTheFirstThatExists) {
    auto sub = [&](const char *name) { return cache() + "/" + name; };
    // In each case make builds the folder before the cache is opened. With 00 present the walk
    // stops at once, so 01 and up stay missing and a plain file at 3c goes unnoticed. With only 3c
    // present, 00 to 3b are made, 3c is checked, and 3d to ff are left alone. The link to / fails
    // since an unprivileged user cannot write there.
    struct Case {
        const char *what;
        std::function<void()> make;
        bool on;
        const char *message;  // printed (on or off), or null: nothing printed
        std::vector<const char *> made, missing;
    } const cases[] = {
        {"no cache folder yet", [] {}, true, nullptr, {"00", "01", "3c", "7f", "ff"}, {}},
        {"00 there, 5a missing",
         [&] {
             ASSERT_EQ(mkdir(cache().c_str(), 0700), 0);
             ASSERT_EQ(mkdir(sub("00").c_str(), 0700), 0);
         },
         true, nullptr, {"00"}, {"01", "5a", "ff"}},
        {"00 there, 3c a plain file",
         [&] {
             ASSERT_EQ(mkdir(cache().c_str(), 0700), 0);
             ASSERT_EQ(mkdir(sub("00").c_str(), 0700), 0);
             qtest::writeFile(sub("3c"), "x");
         },
         true, nullptr, {"00"}, {"01", "3b", "3d"}},
        {"only 3c there",
         [&] {
             ASSERT_EQ(mkdir(cache().c_str(), 0700), 0);
             ASSERT_EQ(mkdir(sub("3c").c_str(), 0700), 0);
         },
         true, nullptr, {"00", "1f", "3b", "3c"}, {"3d", "80", "ff"}},
        {"00 a link to a folder of root's",
         [&] {
             ASSERT_EQ(mkdir(cache().c_str(), 0700), 0);
             ASSERT_EQ(symlink("/", sub("00").c_str()), 0);
         },
         false, "/00 exists, but we do not have write permission!", {}, {"01"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The old folder goes first and the remembered state after it. Without the reset, opening
        // again would give the answer of the previous case.
        qtest::run({"rm", "-rf", cache()});
        resetFabricIconCache();
        c.make();
        testing::internal::CaptureStdout();
        EXPECT_EQ(openFabricIconCache(), c.on ? 1 : 0);
        const std::string out = testing::internal::GetCapturedStdout();
        // The cases where the cache comes on must print nothing at all, so an unexpected warning
        // fails them as well.
        if (c.message) EXPECT_NE(out.find(c.message), std::string::npos) << out;
        else EXPECT_EQ(out, "");
        if (c.on) EXPECT_STREQ(getFabricIconCacheState(), cache().c_str());
        else EXPECT_EQ(getFabricIconCacheState(), nullptr);
        for (const char *name : c.made) {
            // lstat looks at the name itself and does not follow a link, so what is counted as
            // made has to be a real folder.
            struct stat st;
            ASSERT_EQ(lstat(sub(name).c_str(), &st), 0) << name;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << name;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << name;
        }
        for (const char *name : c.missing) EXPECT_NE(access(sub(name).c_str(), F_OK), 0) << name;
    }
}

TEST_F(CacheSetUpTest, AFolderOfTheWrongKindSwitchesTheCacheOff) {
    qtest::TempDir elsewhere;
    // Each of these states must switch the cache off with its message. In the last case 00 to 3b
    // can be made, and the walk then meets 3c, the first that exists and the one that is checked.
    // A file there counts although 00 was fine.
    struct Case {
        const char *what;
        std::function<void()> make;
        const char *message;
    } const cases[] = {
        {"a file", [&] { qtest::writeFile(cache(), "x"); }, "exists, but is not a directory!"},
        {"a link to a file",
         [&] {
             qtest::writeFile(home.file("plain"), "x");
             ASSERT_EQ(symlink(home.file("plain").c_str(), cache().c_str()), 0);
         },
         "exists, but is not a directory!"},
        {"read-only", [&] { ASSERT_EQ(mkdir(cache().c_str(), 0500), 0); }, "we do not have write permission!"},
        {"the first sub-folder there is a file",
         [&] {
             ASSERT_EQ(mkdir(cache().c_str(), 0700), 0);
             qtest::writeFile(cache() + "/3c", "x");
         },
         "/3c exists, but is not a directory!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qtest::run({"rm", "-rf", cache()});
        resetFabricIconCache();
        c.make();
        testing::internal::CaptureStdout();
        EXPECT_EQ(openFabricIconCache(), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(getFabricIconCacheState(), nullptr);
        // Off for the run: no second try.
        EXPECT_EQ(openFabricIconCache(), 0);
        // With the cache off a write answers 0 without an error, so callers need not ask first
        // whether there is a cache.
        FabricBrowseItem item = sampleItem();
        EXPECT_EQ(writeFabricIconCacheEntryForPath("/x/y.tech", &item), 0);
        freeFabricBrowseItem(&item);
        // Gives the folder made with mode 0500 its write permission back before it is removed.
        chmod(cache().c_str(), 0700);
    }
    EXPECT_EQ(qtest::listFiles(elsewhere.path()).size(), 0u);
}

// A cache folder, or one of its sub-folders, that the user linked to a folder
// of their own elsewhere (another disk) is used through the link.
TEST_F(CacheSetUpTest, FoldersLinkedElsewhereAreUsed) {
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "the cache folder" : "sub-folder 00");
        // A new folder for each round, so that an entry found there was written in this round.
        qtest::TempDir disk;
        qtest::run({"rm", "-rf", cache()});
        resetFabricIconCache();
        if (whole) {
            ASSERT_EQ(symlink(disk.path().c_str(), cache().c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(cache().c_str(), 0700), 0);
            // As 00 exists already, through the link, no other sub-folder is made. Only an entry
            // whose digest starts with 00 has a place to go, which is why the path below is
            // searched for.
            ASSERT_EQ(symlink(disk.path().c_str(), (cache() + "/00").c_str()), 0);
        }
        ASSERT_EQ(openFabricIconCache(), 1);
        EXPECT_STREQ(getFabricIconCacheState(), cache().c_str());
        // An entry whose digest starts with 00 lands on the other disk.
        std::string path;
        char name[40] = "";
        // Tries made-up paths until one has the wanted first two digits. About one in 256 does, so
        // the limit only keeps a broken name function from looping for ever. The empty name at the
        // start makes the first round run.
        for (int i = 0; i < 100000 && std::strncmp(name, "00/", 3) != 0; ++i) {
            path = "/fabrics/f" + std::to_string(i) + ".tech";
            fabricIconEntryName(path.c_str(), path.size(), name);
        }
        ASSERT_EQ(std::strncmp(name, "00/", 3), 0);
        FabricBrowseItem item = sampleItem();
        ASSERT_EQ(writeFabricIconCacheEntryForPath(path.c_str(), &item), 1);
        freeFabricBrowseItem(&item);
        // The name reads 00/ and the digest. When the whole cache is linked the disk gets the
        // folder 00 as well; when only 00 is linked, name + 2 drops the two digits and leaves the
        // slash and the digest.
        const std::string onDisk = disk.path() + (whole ? "/" + std::string(name) : std::string(name + 2));
        struct stat st;
        EXPECT_EQ(lstat(onDisk.c_str(), &st), 0) << onDisk;
        FabricBrowseItem back = blankItem();
        // No fabric file exists under this path. The reader goes by the path, for the name, and by
        // the time set here, for the age.
        back.modifiedTime = int32_t(std::time(nullptr) - 100);
        EXPECT_EQ(readFabricIconCacheEntry(path.c_str(), &back), 1);
        freeFabricBrowseItem(&back);
        resetFabricIconCache();
    }
}

TEST(FabricIconCacheAsRoot, RootNeverUsesTheCache) {
    // The name of this test contains AsRoot, by which main picks it for the run that keeps root's
    // rights.
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only";
    qtest::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    resetFabricIconCache();
    testing::internal::CaptureStdout();
    EXPECT_EQ(openFabricIconCache(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Running as root, fabric icon cache is not used\n");
    struct stat st;
    // As root not even the folder is created, so no files of root's end up in a user's home.
    EXPECT_NE(lstat(home.file(".qiconsF").c_str(), &st), 0);
    FabricBrowseItem item = sampleItem();
    EXPECT_EQ(writeFabricIconCacheEntryForPath(home.file("a.tech").c_str(), &item), 0);
    // The item still has its sample icon after the read that finds nothing, and is freed once,
    // below.
    EXPECT_EQ(readFabricIconCacheEntry(home.file("a.tech").c_str(), &item), 0);
    trimFabricIconCacheSometimes();
    freeFabricBrowseItem(&item);
    resetFabricIconCache();
}

// The icon pass fills every fabric from the file itself, with the cache off
// (as root) as with the cache on (as a user): fabrics saved the ordinary way
// of several weaves, more than one batch of children.
void everyFabricGetsItsNumbersAndIcon() {
    qtest::TempDir home, data;
    setenv("HOME", home.path().c_str(), 1);
    resetFabricIconCache();
    freeFabricBrowseTables();
    // Output is caught because opening the cache as root prints a notice; here only the answer
    // matters.
    testing::internal::CaptureStdout();
    const int cacheOn = openFabricIconCache();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cacheOn, geteuid() == 0 ? 0 : 1);
    // ends is the weave width the scan has to report, not the width of the rows given: the first
    // weave has rows of 2 and a reported width of 4. The height is the number of rows.
    struct Weave {
        weavegen::Rows rows;
        int ends;
    } const weaves[] = {{{"10", "01"}, 4},
                        {{"1100", "0110", "0011", "1001"}, 8},
                        {{"100", "010", "001"}, 6},
                        {{"11100", "01110", "00111", "10011", "11001"}, 10}};
    const std::string folder = data.file("f");
    mkdir(folder.c_str(), 0700);
    // The files are called f10.fab to f21.fab. The two-digit number carries k, from which the
    // weave of a file can be found again later.
    for (int k = 0; k < 12; ++k) {
        const Weave &w = weaves[k % 4];
        qtest::writeFile(folder + "/f" + std::to_string(10 + k) + ".fab", weavegen::smallFabricFile(w.rows, w.ends));
    }
    // Two processes for 12 fabrics, so the pass has to start new children after the first ones are
    // done.
    ProcessCount = 2;
    int folders = -1;
    const int n = scanFabricFolder(folder.c_str(), &folders);
    ASSERT_EQ(n, 12);
    for (int i = 0; i < n; ++i) {
        const FabricBrowseItem &it = fabricItems[i];
        const std::string name = it.name ? it.name : "";
        ASSERT_EQ(name.size(), 7u);
        // The table need not be in the order the files were written, so the weave is found through
        // the name: f13.fab gives 13 - 10 = 3 and so the fourth weave. The check of the name's
        // length comes first because stoi would throw on an empty string.
        const Weave &w = weaves[(std::stoi(name.substr(1, 2)) - 10) % 4];
        SCOPED_TRACE(name);
        EXPECT_EQ(it.weaveWidth, uint32_t(w.ends));
        EXPECT_EQ(it.weaveHeight, w.rows.size());
        EXPECT_EQ(it.warpThreads, 8u);  // 4A 4B
        EXPECT_GT(it.warpDensity, 0);
        EXPECT_GT(it.weftDensity, 0);
        EXPECT_NE(it.icon, nullptr);
        EXPECT_EQ(it.iconFormat, 1);
    }
    // The cache starts out empty in the fresh home, so 12 icons are made whether the cache is on
    // or off.
    EXPECT_EQ(fabricScanCounts.made, 12);
    // ProcessCount is global and is put back to 1 for the tests that follow.
    ProcessCount = 1;
    freeFabricBrowseTables();
    resetFabricIconCache();
}

// Has no skip, because the function expects the cache off or on according to the user it runs as.
TEST(FabricScanAsRoot, EveryFabricGetsItsNumbersAndIconWithoutTheCache) { everyFabricGetsItsNumbersAndIcon(); }

TEST(FabricScan, EveryFabricGetsItsNumbersAndIconWithTheCache) {
    if (geteuid() == 0) GTEST_SKIP() << "the cache is not used as root";
    everyFabricGetsItsNumbersAndIcon();
}

// ---- Trimming -----------------------------------------------------------------

long gDraws[4];
// Position in the script; the test sets it to 0 before it installs the source.
int gDrawAt = 0;
// Hands out the four numbers in turn and starts again after the last, so a draw too many repeats
// the script and does not run past the array.
long scripted() { return gDraws[gDrawAt++ % 4]; }

TEST_F(CacheTest, TrimmingEmptiesOneRandomSubfolderOfItsWritableFiles) {
    // Entries in 3c and 3d, a read-only entry and a folder in 3c.
    for (const char *sub : {"3c", "3d"})
        for (int k = 0; k < 3; ++k)
            qtest::writeFile(cache() + "/" + sub + "/e" + std::to_string(k), "Ficon");
    // The read-only file stands for what trimming must leave: its mode is set to 0400 after
    // writing.
    qtest::writeFile(cache() + "/3c/kept", "Ficon");
    chmod((cache() + "/3c/kept").c_str(), 0400);
    mkdir((cache() + "/3c/folder").c_str(), 0700);
    // One draw in 16 trims (low four bits 0); the next picks sub-folder 3c.
    gDraws[0] = 0x1231;  // not this time
    // The low four bits are 0, so this draw starts a trim. The first call used up only 0x1231,
    // since a call that does not trim draws once.
    gDraws[1] = 0x1230;
    // The low byte is 3c, which is the sub-folder emptied.
    gDraws[2] = 0x53c;
    gDrawAt = 0;
    qbase::setRandomSource(scripted);
    testing::internal::CaptureStdout();
    trimFabricIconCacheSometimes();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // e0, e1, e2 and kept are still there. The folder is not counted by listFiles and is looked up
    // on its own further down.
    EXPECT_EQ(qtest::listFiles(cache() + "/3c").size(), 4u);
    testing::internal::CaptureStdout();
    trimFabricIconCacheSometimes();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Please wait, clearing fabric icon cache...\nClearing fabric icon cache finished.\n");
    EXPECT_EQ(qtest::listFiles(cache() + "/3c"), (std::vector<std::string>{cache() + "/3c/kept"}));
    struct stat st;
    EXPECT_EQ(stat((cache() + "/3c/folder").c_str(), &st), 0);
    EXPECT_EQ(qtest::listFiles(cache() + "/3d").size(), 3u);
}

// ---- Rendering ------------------------------------------------------------------

TEST(FabricIconRender, RepeatsAndPeriods) {
    // The repeat is the common multiple of colour period and weave when that is small: 12 and 8
    // give 24, 4 and 6 give 12. When it would grow too long, as 500 times 3 or 1001 times 997, the
    // colour period alone is used. A period of 0 gives 1, so the result can be used as a length.
    struct Repeat {
        int period, weave, repeat;
    } const repeats[] = {{12, 8, 24}, {1001, 997, 1001}, {1, 1, 1}, {4, 6, 12}, {500, 3, 500}, {0, 5, 1}, {65533, 2, 65533}};
    for (const Repeat &r : repeats) {
        EXPECT_EQ(updateFabricIconCacheEntry(r.period, r.weave), r.repeat) << r.period << " " << r.weave;
        EXPECT_EQ(iconRepeatLength(r.period, r.weave), r.repeat);
    }
    // The period is the shortest stretch that both repeats and divides the length. In the last
    // case the letters do recur after 3, but 8 is not a multiple of 3, so repeating 3 letters over
    // and over would not join up at the end and the full 8 is kept.
    struct Period {
        std::vector<uint8_t> sequence;
        int period;
    } const periods[] = {
        {{}, 0},
        {{3, 3, 3, 3, 3}, 1},
        {{0, 1, 0}, 3},                      // below 4: its length
        {{0, 1, 0, 1, 0, 1}, 2},
        {{0, 1, 2, 0, 1, 2, 0, 1, 2}, 3},
        {{0, 1, 0, 1, 0, 2}, 6},             // no shorter period
        {{0, 0, 1, 0, 0, 1, 0, 0}, 8},       // 3 does not divide 8
    };
    for (const Period &p : periods) {
        FabricSnapshot s;
        // The same letters go to warp and weft, so side 0 and side 1 must give the same answer.
        // The one-cell weave plays no part in it.
        makeSnapshot(s, {"1"}, p.sequence, p.sequence, 4, 4);
        EXPECT_EQ(threadColorPeriod(&s, 0), p.period) << p.sequence.size();
        EXPECT_EQ(threadColorPeriod(&s, 1), p.period);
    }
}

TEST(FabricIconRender, APlainWeaveIsDrawnThreadByThread) {
    FabricSnapshot s;
    makeSnapshot(s, {"10", "01"}, {0}, {0}, 1, 1);
    setColour(s, 0, 200, 30, 10);   // warp A
    setColour(s, 25, 20, 40, 220);  // weft a
    FabricBrowseItem item = blankItem();
    fillFabricBrowseItem(&item, &s);
    ASSERT_EQ(makeFabricIcon(&item, &s, nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(item.iconWidth, 2);
    EXPECT_EQ(item.iconHeight, 2);
    EXPECT_EQ(item.iconFormat, 1);
    // The palette is the warp table followed by the weft table. With one colour in each, index 0
    // is warp A and index 1 is weft a.
    EXPECT_EQ(item.paletteCount, 2);  // warp table + weft table
    // Pick 0 at the bottom: warp up on end 0.
    EXPECT_EQ(unpack(item), (std::vector<uint8_t>{1, 0, 0, 1}));
    // The upper row is pick 1, "01": weft on end 0 and warp on end 1, so 1, 0. Below it pick 0,
    // "10", gives 0, 1. The weft's 20, 40, 220 is 1428dc and the warp's 200, 30, 10 is c81e0a.
    EXPECT_EQ(iconColours(item), (std::vector<std::string>{"1428dc", "c81e0a", "c81e0a", "1428dc"}));
    freeFabricBrowseItem(&item);
}

TEST(FabricIconRender, ALargeRepeatIsShrunkIntoTheCell) {
    Rows rows = weavegen::randomRows(300, 150, 7);
    FabricSnapshot s;
    makeSnapshot(s, rows, {0}, {0}, 1, 1);
    setColour(s, 0, 255, 0, 0);
    setColour(s, 25, 0, 0, 255);
    FabricBrowseItem item = blankItem();
    fillFabricBrowseItem(&item, &s);
    ASSERT_EQ(makeFabricIcon(&item, &s, nullptr, 0, 0, 0, 0), 1);
    // The longer side decides the scale and the other follows it: 300 * 0.4 = 120 and 150 * 0.4 =
    // 60.
    EXPECT_EQ(item.iconWidth, 120);  // s = 0.4
    EXPECT_EQ(item.iconHeight, 60);
    EXPECT_LE(item.paletteCount, kFabricIconColours);
    // Shrinking mixes colours that are in neither table, so the icon gets a palette of its own.
    // Each pixel must still point inside it.
    for (const std::string &c : iconColours(item)) ASSERT_NE(c, "??");
    freeFabricBrowseItem(&item);
}

// Each shrunk pixel is the mean of the repeat's cells that fall into it.
TEST(FabricIconRender, ShrunkPixelsAreTheMeanOfTheirCells) {
    // The repeat is shrunk from 250 x 70 to 97 x 31, neither of which divides evenly. A pixel thus
    // collects 2 or 3 ends and 2 or 3 picks, and the cells per pixel vary, which a fixed divisor
    // would get wrong.
    const int Rw = 250, Rh = 70, w = 97, h = 31;
    const Rows rows = weavegen::randomRows(10, 7, 3);
    const std::vector<uint8_t> warp = {0, 1, 2, 1, 0};
    const std::vector<uint8_t> weft = {0, 1, 24, 2, 1, 0, 1};  // one pick of the colour letter y
    FabricSnapshot s;
    // Both tables have three colours, so weft letter 24 lies outside its table and has to be dealt
    // with before a colour is looked up.
    makeSnapshot(s, rows, warp, weft, 3, 3);
    // The first three colours are the warp's and the last three the weft's.
    const uint8_t colours[6][3] = {{250, 0, 0}, {0, 240, 10}, {5, 10, 230}, {250, 250, 0}, {0, 128, 128}, {90, 20, 200}};
    for (int k = 0; k < 3; ++k) {
        setColour(s, k, colours[k][0], colours[k][1], colours[k][2]);
        setColour(s, 25 + k, colours[3 + k][0], colours[3 + k][1], colours[3 + k][2]);
    }
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    ASSERT_EQ(shrinkFabricToIcon(s.weave.matrix.bits, s.weave.matrix.bytesPerRow, Rw, Rh, rgb.data(), w * 3, w, h, &s,
                                 nullptr, 0),
              1);
    std::vector<double> sums(size_t(w) * h * 3, 0);
    std::vector<int> counts(size_t(w) * h, 0);
    for (int j = 0; j < Rh; ++j)
        for (int i = 0; i < Rw; ++i) {
            // Works out each cell's colour directly from the weave and the sequences, as the
            // yardstick. A pick of letter 24 counts as warp up on each end, so colours[3 + f] is
            // read for the letters 0 to 2 only.
            const int f = weft[size_t(j) % weft.size()];
            const bool up = rows[size_t(j % 7)][size_t(i % 10)] == '1' || f == 24;
            const uint8_t *c = up ? colours[warp[size_t(i) % warp.size()]] : colours[3 + f];
            // Pick 0 falls into row 0 of the buffer. The shrinking step therefore works with the
            // first pick first, whereas a finished icon has pick 0 in its bottom row.
            const size_t p = size_t(j * h / Rh) * w + size_t(i * w / Rw);
            for (int k = 0; k < 3; ++k) sums[p * 3 + size_t(k)] += c[k];
            ++counts[p];
        }
    // The largest difference over all pixels and channels is kept, so one number says how far the
    // result strays from the true mean.
    int worst = 0;
    for (size_t p = 0; p < counts.size(); ++p)
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int(rgb[p * 3 + size_t(k)]) - int(sums[p * 3 + size_t(k)] / counts[p])));
    // The divisor table's shifts for cells of 3, 5, 6 and 7 lose at most 3.
    EXPECT_LE(worst, 3);
}

TEST(FabricIconRender, TheColourLetterYShowsTheWarp) {
    // No cell of the weave has the warp up, so without the rule for y the picture would be pure
    // weft. Here the weft table is 25 long and letter 24 lies inside it: the rule goes by the
    // letter and not by the table's end.
    FabricSnapshot s;
    makeSnapshot(s, {std::string(240, '0'), std::string(240, '0')}, {0}, {24}, 1, 25);
    setColour(s, 0, 10, 200, 30);
    // A colour that must not show up anywhere. If the weft were drawn or mixed in, the result
    // would differ from 0ac81e, the warp's 10, 200, 30.
    setColour(s, 25 + 24, 1, 2, 3);
    FabricBrowseItem item = blankItem();
    fillFabricBrowseItem(&item, &s);
    ASSERT_EQ(makeFabricIcon(&item, &s, nullptr, 0, 0, 0, 0), 1);
    // Makes sure the icon went through the shrinking path, which is the one meant here.
    ASSERT_LT(item.iconWidth, 240);  // shrunk
    for (const std::string &c : iconColours(item)) ASSERT_EQ(c, "0ac81e");
    freeFabricBrowseItem(&item);
}

// The back side swaps warp and weft in the picture, mirroring turns it, and
// neither touches the weave.
TEST(FabricIconRender, BackSideAndMirroring) {
    struct Case {
        const char *what;
        int width, height;  // drawn directly, or shrunk
    } const cases[] = {{"drawn", 4, 2}, {"shrunk", 400, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All warp except for one cell at end 0 of pick 0. A single odd cell in a corner shows
        // where each turn puts it.
        Rows rows(size_t(c.height), std::string(size_t(c.width), '1'));
        rows[0][0] = '0';  // one weft cell at the bottom left
        FabricSnapshot s;
        makeSnapshot(s, rows, {0}, {0}, 1, 1);
        setColour(s, 0, 255, 0, 0);
        setColour(s, 25, 0, 0, 255);
        // A copy of the matrix bytes from before rendering. A renderer that swapped or mirrored
        // the weave in place would be found out by comparing with it at the end.
        const std::vector<uint8_t> weave(s.weave.matrix.bits,
                                         s.weave.matrix.bits + size_t(c.height) * s.weave.matrix.bytesPerRow);
        // Returns the pixels together with the icon width, taken before the item is freed. The
        // width is needed to find the start of the last row.
        auto render = [&](int lr, int tb, int back) {
            FabricBrowseItem item = blankItem();
            fillFabricBrowseItem(&item, &s);
            EXPECT_EQ(makeFabricIcon(&item, &s, nullptr, 0, lr, tb, back), 1);
            std::vector<std::string> px = iconColours(item);
            const int w = item.iconWidth;
            freeFabricBrowseItem(&item);
            return std::make_pair(px, w);
        };
        const auto [face, w] = render(0, 0, 0);
        const auto back = render(0, 0, 1).first;
        const auto turned = render(1, 1, 0).first;
        // Both sides must have the same number of pixels, since one offset is used for the two of
        // them below.
        ASSERT_EQ(face.size(), back.size());
        const size_t n = face.size();
        // Bottom-left pixel: the weft's share on the face, the warp's on the back.
        const std::string bl = face[n - size_t(w)], blBack = back[n - size_t(w)];
        // Only inequality is asked for, because the two cases differ: drawn directly the pixel is
        // pure weft, while shrunk it is a mixture of one weft cell with its warp neighbours.
        EXPECT_NE(bl, "ff0000");
        EXPECT_NE(blBack, "0000ff");
        EXPECT_EQ(face[0], "ff0000");
        EXPECT_EQ(back[0], "0000ff");
        // Turned both ways the bottom-left cell is the top-right one.
        EXPECT_EQ(turned[size_t(w) - 1], bl);
        EXPECT_EQ(std::vector<uint8_t>(s.weave.matrix.bits, s.weave.matrix.bits + weave.size()), weave);
    }
    // mirrorIcon on its own, both pixel kinds.
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    // Reverses each row of 3 on its own: 1 2 3 and 4 5 6 become 3 2 1 and 6 5 4. The next call
    // swaps the two rows of that result, so the steps build on each other.
    mirrorIcon(bytes, 1, 3, 2, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    mirrorIcon(bytes, 1, 3, 2, 0, 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
    uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};  // 2 x 1
    // Kind 2 has three bytes per pixel, and the two pixels change places as wholes; the order of
    // red, green and blue inside each stays.
    mirrorIcon(rgb, 2, 2, 1, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
    mirrorIcon(rgb, 3, 2, 1, 1, 1);  // other kinds: nothing
    EXPECT_EQ(rgb[0], 4);
}

TEST(FabricIconRender, EmptyWeavesSequencesAndStrayColoursAreSafe) {
    // made is what makeFabricIcon has to return. A weave or a sequence that is empty leaves
    // nothing to draw and gives 0 and no icon. Letters past the one-colour tables, such as 30 and
    // 200, do not stop the icon, and the wide weave checks the same for the shrinking path.
    struct Case {
        const char *what;
        Rows rows;
        std::vector<uint8_t> warp, weft;
        int made;
    } const cases[] = {
        {"weave width 0", {"", ""}, {0}, {0}, 0},
        {"weave height 0", {}, {0}, {0}, 0},
        {"no warp colours", {"10", "01"}, {}, {0}, 0},
        {"no weft colours", {"10", "01"}, {0}, {}, 0},
        {"colours outside the tables", {"10", "01"}, {30, 0}, {200, 0}, 1},
        {"shrunk, colours outside", {std::string(300, '1'), std::string(300, '0')}, {30, 0}, {200, 0}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FabricSnapshot s;
        makeSnapshot(s, c.rows, c.warp, c.weft, 1, 1);
        FabricBrowseItem item = blankItem();
        fillFabricBrowseItem(&item, &s);
        EXPECT_EQ(makeFabricIcon(&item, &s, nullptr, 0, 0, 0, 0), c.made);
        EXPECT_EQ(item.icon != nullptr, c.made == 1);
        // Where no icon was made this loop has nothing to go through; for the stray letters it
        // shows that they were turned into indices within the palette.
        for (const std::string &px : iconColours(item)) EXPECT_NE(px, "??");
        freeFabricBrowseItem(&item);
    }
}

TEST(FabricIconRender, CopyAndFreeOwnTheirBlocks) {
    FabricBrowseItem a = sampleItem();
    // The name must be a heap block, since freeing the item releases it along with the icon and
    // the palette.
    a.name = strdup("cloth.tech");
    FabricBrowseItem b{};
    copyFabricBrowseItem(&a, &b);
    // Different addresses with equal contents mean that the blocks were copied. Sharing them would
    // free them twice when both items are released.
    ASSERT_NE(b.icon, a.icon);
    ASSERT_NE(b.palette, a.palette);
    ASSERT_NE(b.name, a.name);
    EXPECT_STREQ(b.name, "cloth.tech");
    EXPECT_EQ(std::memcmp(b.icon, a.icon, a.iconSize), 0);
    // Set to a value other than 0 so that the check after freeing can show that plain fields are
    // cleared too and not only the pointers.
    b.subfolderIndex = 3;
    freeFabricBrowseItem(&b);
    EXPECT_EQ(b.icon, nullptr);
    EXPECT_EQ(b.subfolderIndex, 0);
    // A null on either side, and freeing a null, must simply do nothing. The copy from null goes
    // into b, which was emptied above and so has no blocks to lose.
    copyFabricBrowseItem(nullptr, &b);
    copyFabricBrowseItem(&a, nullptr);
    freeFabricBrowseItem(nullptr);
    freeFabricBrowseItem(&a);
}

// ---- The scan ----------------------------------------------------------------------

// A folder of fabrics: TECH files saved by qfabric, a damaged TECH file, a
// fabric that is no TECH file, a plain file, hidden files and folders, and
// a subfolder.
class ScanTest : public CacheTest {
protected:
    std::string tech;  // a TECH file to copy
    // Makes the TECH file with the program itself, so the tests read what it really writes.
    void SetUp() override {
        CacheTest::SetUp();
        // The skip in the base class returns only from that function. Without this line the rest
        // would run with no cache opened.
        if (IsSkipped()) return;
        qtest::writeFile(data.file("src.fab"), weavegen::smallFabricFile({"1010", "0101", "1010", "0101"}, 4));
        tech = data.file("src.tech");
        int code = -1;
        run({"fabric", data.file("src.fab"), "--save", "28", tech}, &code);
        ASSERT_EQ(code, 0);
        // The two opening lines are 14 characters with their newlines. The check stops the tests
        // here if the program saved some other format.
        ASSERT_EQ(qtest::readText(tech).substr(0, 14), "# Fabric\nTECH\n");
    }
    void copyTech(const std::string &to) { qtest::writeFile(to, qtest::readFile(tech)); }
    // Dates everything under dir a minute back: an entry written in the
    // second its fabric was changed counts as older than the fabric.
    void ageFiles(const std::string &dir) {
        // The dates are set by a single time in seconds, taken once, so files and folders under
        // dir all get the same one. With -h a link is dated itself and not what it points to.
        qtest::run({"find", dir, "-exec", "touch", "-h", "-d", "@" + std::to_string(std::time(nullptr) - 60), "{}", "+"});
    }
    // One level below data, so that src.fab and src.tech, which lie in data itself, are not
    // scanned.
    std::string folder() const { return data.file("f"); }
    void makeFolder() {
        // The order matters: mkdir makes one level only, so f has to come before f/sub and that
        // before f/sub/deeper.
        for (const char *d : {"f", "f/sub", "f/sub/deeper", "f/.hidden"}) mkdir(data.file(d).c_str(), 0700);
        copyTech(data.file("f/a.tech"));
        copyTech(data.file("f/b.tech"));
        copyTech(data.file("f/.c.tech"));
        copyTech(data.file("f/sub/d.tech"));
        copyTech(data.file("f/sub/.e.tech"));
        copyTech(data.file("f/sub/deeper/g.tech"));
        copyTech(data.file("f/.hidden/h.tech"));
        // The opening lines are right, so the file looks like a TECH fabric at first, and only
        // reading on shows that it is not one.
        qtest::writeFile(data.file("f/damaged.tech"), "# Fabric\nTECH\nnot a hash line\n");
        qtest::writeFile(data.file("f/plain.fab"), qtest::readFile(data.file("src.fab")));
        qtest::writeFile(data.file("f/notes.txt"), "a plain file\n");
        // Comes last, because writing a file would date it anew.
        ageFiles(folder());
    }
    std::string browse(const std::vector<std::string> &extra, int *code) {
        // The extra options go before the browse command and its folder.
        std::vector<std::string> args;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"browse", folder()});
        return run(args, code);
    }
};

// The order in which fabrics are listed may differ between two runs, so lines are compared without
// it. A multiset keeps repeated lines, which lets a count of 1 rule out a fabric listed twice.
std::multiset<std::string> asSet(const std::string &out) {
    std::vector<std::string> l = lines(out);
    return std::multiset<std::string>(l.begin(), l.end());
}

TEST_F(ScanTest, TheBrowseToolListsWhatTheScanKeeps) {
    makeFolder();
    // The TECH fabric: a 4 x 4 weave, 8 warp and 4 weft threads: an 8 x 4 icon.
    const std::string a = "fabric a.tech 4 4 ";
    int code = -1;
    std::string out = browse({}, &code);
    ASSERT_EQ(code, 0) << out;
    std::vector<std::string> l = lines(out);
    ASSERT_FALSE(l.empty());
    // The icons are those of a.tech, b.tech and plain.fab. The damaged file gives none and is not
    // counted.
    EXPECT_EQ(l.back(), "made 3 icons, read 0 from the cache");
    // The key is the first two words of a line and the value the words after them. Lines of
    // another kind, such as the closing summary, are passed over.
    std::map<std::string, std::vector<std::string>> byName;
    for (const std::string &line : l) {
        std::istringstream in(line);
        std::string kind, name, word;
        in >> kind >> name;
        if (kind != "folder" && kind != "fabric") continue;
        while (in >> word) byName[kind + " " + name].push_back(word);
    }
    EXPECT_EQ(byName.size(), 5u) << out;  // sub, a, b, damaged, plain.fab
    // Folder entries with their counts (display bit 8 is on at start): sub
    // holds a fabric and a folder and a hidden file.
    EXPECT_EQ(byName["folder sub"], (std::vector<std::string>{"3", "0"}));
    const std::vector<std::string> &fa = byName["fabric a.tech"];
    ASSERT_EQ(fa.size(), 9u);
    EXPECT_EQ(fa[0], "4");   // weave width
    EXPECT_EQ(fa[1], "4");   // weave height
    EXPECT_EQ(fa[3], "8");   // warp threads
    EXPECT_EQ(fa[4], "4");   // weft threads
    EXPECT_EQ(fa[5], "8");   // icon width
    EXPECT_EQ(fa[6], "4");   // icon height
    EXPECT_NE(fa[7], "0");   // compressed size
    // Both files are copies of the same fabric, so each figure has to agree, down to the size of
    // the packed icon.
    EXPECT_EQ(byName["fabric b.tech"], fa);
    // Kept without an icon: the damaged TECH file this first time. The
    // fabric saved the ordinary way has its weave, threads and icon from the
    // fabric itself (no total of ends: it has no TECH line).
    EXPECT_EQ(byName["fabric damaged.tech"][5], "0");
    std::vector<std::string> plain = byName["fabric plain.fab"];
    ASSERT_EQ(plain.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(plain.begin(), plain.begin() + 7),
              std::vector<std::string>(fa.begin(), fa.begin() + 7));
    EXPECT_NE(plain[7], "0");
    EXPECT_EQ(byName.count("fabric notes.txt"), 0u);
    EXPECT_EQ(byName.count("fabric .c.tech"), 0u);
    EXPECT_EQ(byName.count("folder .hidden"), 0u);
    // The damaged file has its no-fabric entry now.
    EXPECT_EQ(qtest::readFile(entryOf(data.file("f/damaged.tech"))),
              (std::vector<uint8_t>{'F', 'i', 'c', 'o', 'n', 0}));

    // The second scan reads every icon from the cache, makes none and no
    // longer lists the damaged file.
    const std::string again = browse({}, &code);
    ASSERT_EQ(code, 0);
    std::multiset<std::string> first = asSet(out), second = asSet(again);
    // Each line of the first run must come back once, except for the damaged file and the summary,
    // which are the two meant to change.
    for (const std::string &line : first) {
        if (line.rfind("fabric damaged.tech", 0) != 0 && line.rfind("made", 0) != 0) {
            EXPECT_EQ(second.count(line), 1u) << line;
        }
    }
    EXPECT_EQ(second.count("made 0 icons, read 3 from the cache"), 1u) << again;
    for (const std::string &line : second) EXPECT_NE(line.rfind("fabric damaged.tech", 0), 0u) << line;
}

TEST_F(ScanTest, SubfoldersAreWalkedWithTheirHiddenFiles) {
    makeFolder();
    int code = -1;
    const std::string out = run({"--set", "MULTI_PROCESSOR_SUPPORT=4", "browse", folder(), "--subfolders"}, &code);
    ASSERT_EQ(code, 0) << out;
    std::set<std::string> names;
    for (const std::string &line : lines(out)) {
        std::istringstream in(line);
        std::string kind, name;
        in >> kind >> name;
        if (kind == "fabric") names.insert(name);
        EXPECT_NE(kind, "folder") << line;
    }
    // Hidden files count inside subfolders, so sub/.e.tech is here, while .c.tech at the top and
    // everything under .hidden stay out.
    EXPECT_EQ(names, (std::set<std::string>{"a.tech", "b.tech", "damaged.tech", "plain.fab", "sub/d.tech",
                                            "sub/.e.tech", "sub/deeper/g.tech"}));
    // Seven fabrics are listed and damaged.tech has no icon, which leaves six.
    EXPECT_EQ(lines(out).back(), "made 6 icons, read 0 from the cache");
}

TEST_F(ScanTest, ThePassMakesEveryIconAndReapsOnlyItsOwnChildren) {
    mkdir(folder().c_str(), 0700);
    for (int k = 0; k < 23; ++k) copyTech(folder() + "/t" + std::to_string(k) + ".tech");
    ageFiles(folder());
    // Whatever becomes of the children, the scan has to end with an icon for each of the 23
    // fabrics. In the last two cases no child delivers one, so the scanning process has to make
    // them itself.
    struct Case {
        const char *what;
        int processes;
        int fork;  // 0 the real one, 1 failing, 2 children that leave without an icon
    } const cases[] = {{"one process", 1, 0},
                       {"four processes", 4, 0},
                       {"fork fails", 4, 1},
                       {"children leave without an icon", 4, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the cache between cases. Otherwise the second case would find the icons of the
        // first and make none.
        qtest::run({"rm", "-rf", cache()});
        resetFabricIconCache();
        ASSERT_EQ(openFabricIconCache(), 1);
        ProcessCount = c.processes;
        // The plus signs turn the lambdas into plain function pointers, the type the hook takes.
        // The first element is null and stands for the real fork.
        pid_t (*const forks[])() = {nullptr,
                                    +[]() -> pid_t {
                                        // Sets errno as a real fork does when it fails for want of
                                        // processes.
                                        errno = EAGAIN;
                                        return -1;
                                    },
                                    +[]() -> pid_t {
                                        // Stands for a child whose entry
                                        // never comes back (it failed, or
                                        // the entry reads as stale).
                                        const pid_t pid = fork();
                                        // _exit leaves without running exit handlers or flushing
                                        // buffers inherited from the test program, which would
                                        // otherwise appear twice.
                                        if (pid == 0) _exit(0);
                                        return pid;
                                    }};
        setFabricIconForkForTesting(forks[c.fork]);
        // A child of the test's own, ended before the scan: the pass must
        // leave it to us.
        const pid_t mine = fork();
        if (mine == 0) _exit(7);
        ASSERT_GT(mine, 0);
        // Gives the child time to end, so that it is already waiting to be collected when the scan
        // begins. A pass that waited for just any child would take it, and the waitpid below would
        // fail.
        usleep(20000);
        testing::internal::CaptureStderr();
        int folders = -1;
        const int n = scanFabricFolder(folder().c_str(), &folders);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(n, 23);
        EXPECT_EQ(folders, 0);
        for (int i = 0; i < n; ++i) EXPECT_NE(fabricItems[i].icon, nullptr) << fabricItems[i].name;
        EXPECT_EQ(fabricScanCounts.made, 23);
        // The message must appear when fork fails and must not appear in the other cases,
        // including the one whose children leave without an icon.
        EXPECT_EQ(err.find("The fork failed!") != std::string::npos, c.fork == 1);
        int status = 0;
        EXPECT_EQ(waitpid(mine, &status, 0), mine);
        // The exit code 7 shows that the child collected here is the test's own.
        EXPECT_EQ(WEXITSTATUS(status), 7);
        // No child left behind.
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST_F(ScanTest, ATableOf2500FabricsGrowsToExactlyItsCount) {
    mkdir(folder().c_str(), 0700);
    // Fabrics whose icons the cache holds already: no icon to make.
    const std::vector<uint8_t> fab = qtest::readFile(data.file("src.fab"));
    // One item serves for all 2500 entries, as only the path decides under which name an entry is
    // stored.
    FabricBrowseItem entry = sampleItem();
    for (int k = 0; k < 2500; ++k) {
        const std::string path = folder() + "/p" + std::to_string(k) + ".fab";
        qtest::writeFile(path, fab);
        ASSERT_EQ(writeFabricIconCacheEntryForPath(path.c_str(), &entry), 1);
    }
    freeFabricBrowseItem(&entry);
    // The entries are younger than their fabrics by less than a second: as
    // old as their fabric counts as stale, so date the fabrics back.
    for (int k = 0; k < 2500; ++k) {
        const struct timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
        utimensat(AT_FDCWD, (folder() + "/p" + std::to_string(k) + ".fab").c_str(), old, 0);
    }
    int folders = -1;
    EXPECT_EQ(scanFabricFolder(folder().c_str(), &folders), 2500);
    EXPECT_EQ(fabricItemCount, 2500);
    // The table may grow in larger steps during the scan but has to end with no spare room.
    EXPECT_EQ(fabricItemCapacity, 2500);
    EXPECT_EQ(fabricShownCount, 2500);
    // A set drops repeats, so 2500 different names mean that no item was lost or overwritten while
    // the table grew.
    std::set<std::string> names;
    for (int i = 0; i < 2500; ++i) names.insert(fabricItems[i].name);
    EXPECT_EQ(names.size(), 2500u);
    // Without sorting, the last position shows the last item, so the order table was filled up to
    // its end.
    EXPECT_EQ(fabricOrder[2499], 2499u);
    EXPECT_EQ(fabricScanCounts.fromCache, 2500);
    EXPECT_EQ(fabricScanCounts.made, 0);
}

TEST_F(ScanTest, TheBrowsePathEndsAtTheNearestReadableParent) {
    mkdir(folder().c_str(), 0700);
    // With mode 0 the folder exists but an unprivileged user cannot read it, so the path has to
    // move up to its parent.
    mkdir((folder() + "/locked").c_str(), 0000);
    // The path gives up one level at a time until a folder can be read, but no more than 10 times.
    // The fourth path has 11 missing levels: ten steps take away 11 down to 2 and leave /1, which
    // does not exist either. An empty path becomes the root folder.
    struct Case {
        std::string given, folder;
    } const cases[] = {
        {folder(), folder()},
        {folder() + "/locked", folder()},
        {folder() + "/missing/a/b", folder()},
        {folder() + "/1/2/3/4/5/6/7/8/9/10/11", folder() + "/1"},  // 10 steps at most
        {"", "/"},
    };
    for (const Case &c : cases) {
        setFabricBrowsePath(c.given.c_str());
        EXPECT_EQ(fabricBrowseFolder, c.folder) << c.given;
        EXPECT_EQ(fabricBrowseLocation, c.folder + "/?");
    }
    // A path far past 256 bytes.
    std::string deep = folder();
    // Forty levels of 7 or 8 characters each come to 310 on top of the folder's own path. They are
    // made one after another, since each has to exist before the next.
    for (int k = 0; k < 40; ++k) {
        deep += "/level" + std::to_string(k);
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    copyTech(deep + "/deep.tech");
    ageFiles(deep);
    setFabricBrowsePath(deep.c_str());
    EXPECT_EQ(fabricBrowseFolder, deep);
    ASSERT_EQ(scanFabricFolder(fabricBrowseFolder.c_str(), nullptr), 1);
    EXPECT_EQ(fabricItemPath(0), deep + "/deep.tech");
    EXPECT_NE(fabricItems[0].icon, nullptr);
    rmdir((folder() + "/locked").c_str());
}

// The fabric view hands the icon of the fabric opened from the browser over.
TEST_F(ScanTest, TheFabricViewsIconReplacesTheItemsAndIsKept) {
    mkdir(folder().c_str(), 0700);
    copyTech(folder() + "/a.tech");
    copyTech(folder() + "/b.tech");
    ageFiles(folder());
    setFabricBrowsePath(folder().c_str());
    ASSERT_EQ(scanFabricFolder(fabricBrowseFolder.c_str(), nullptr), 2);
    // The current item is picked by its index in the table and by its place in the order shown;
    // both are 1 here.
    fabricBrowseCurrentItem = 1;
    fabricBrowseCurrentPosition = 1;
    const std::string current = fabricItemPath(1);
    currentFile.fileName = current;
    // Bit 0 of the answer tells the fabric view whether an icon is still wanted: 1 means no. A
    // closed browser or another open fabric answers 1; for the current item the answer is its
    // flags, in which bit 0 is still clear. The table is built after the scan because it takes
    // paths and flags from the items.
    struct Case {
        const char *what;
        int open;
        std::string fabric;
        uint16_t answer;
    } const cases[] = {
        {"browser closed", 0, current, 1},
        {"another fabric open", 1, fabricItemPath(0), 1},
        {"the current item", 1, current, fabricItems[1].flags},
    };
    for (const Case &c : cases) {
        gWindowOpen = c.open;
        currentFile.fileName = c.fabric;
        EXPECT_EQ(findFabricIconCacheFile(), c.answer) << c.what;
    }
    EXPECT_EQ(fabricItems[1].flags & 1, 0);
    // A 5 x 4 picture of three colours with unequal areas.
    std::vector<uint8_t> rgb;
    // The left three columns are the first colour, 12 pixels. The right two columns are the second
    // colour in the top row, 2 pixels, and the third below it, 6 pixels.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t c[3][3] = {{220, 20, 60}, {30, 200, 90}, {10, 40, 250}};
            const int k = x < 3 ? 0 : (y < 1 ? 1 : 2);
            rgb.insert(rgb.end(), c[k], c[k] + 3);
        }
    gHighlights = 0;
    storeFabricIcon(rgb.data(), 5, 4);
    EXPECT_EQ(gHighlights, 1);  // the cell redrawn
    EXPECT_EQ(findFabricIconCacheFile() & 1, 1);
    // This refers into the table that the next scan fills anew, so the colours are copied into px
    // before that scan.
    const FabricBrowseItem &item = fabricItems[1];
    EXPECT_EQ(item.iconWidth, 5);
    EXPECT_EQ(item.iconHeight, 4);
    std::vector<std::string> px = iconColours(item);
    ASSERT_EQ(px.size(), 20u);
    // Pixels 0, 4 and 19 are the top left, top right and bottom right. Each must have its exact
    // colour, so even the one with only 2 pixels gets its own palette entry.
    EXPECT_EQ(px[0], "dc143c");
    EXPECT_EQ(px[4], "1ec85a");
    EXPECT_EQ(px[19], "0a28fa");
    // Kept in the cache with its flag: the next scan takes it from there.
    gWindowOpen = 0;
    ASSERT_EQ(scanFabricFolder(fabricBrowseFolder.c_str(), nullptr), 2);
    EXPECT_EQ(fabricScanCounts.fromCache, 2);
    // The items are told apart by path, since a new scan may list them in another order. Only the
    // fabric whose icon was handed over may have bit 0 set.
    for (int i = 0; i < 2; ++i)
        if (fabricItemPath(i) == current) {
            EXPECT_EQ(fabricItems[i].flags & 1, 1);
            EXPECT_EQ(iconColours(fabricItems[i]), px);
        } else {
            EXPECT_EQ(fabricItems[i].flags & 1, 0);
        }
    // The current file is global, and a path left in it would still count as the open fabric in
    // later tests.
    currentFile.fileName.clear();
}

TEST_F(ScanTest, TheRecentFilesIconShowsTheWarpOnly) {
    // Its blocks are replaced by the call and belong to the test afterwards.
    FabricBrowseItem item = blankItem();
    uint32_t ends = 0;
    ASSERT_NE(makeFabricBrowseIcon(tech.c_str(), &item, &ends), 0);
    EXPECT_EQ(ends, 6000u);  // the TECH count of the saved fabric
    EXPECT_EQ(item.iconHeight, 1);
    EXPECT_EQ(item.iconWidth, 8);  // the warp repeat: 4 of each colour
    // A single row with the warp colours in their order. The weft colour is missing, as no pick is
    // drawn.
    EXPECT_EQ(iconColours(item), (std::vector<std::string>{"e62800", "e62800", "e62800", "e62800", "003cff", "003cff",
                                                            "003cff", "003cff"}));
    // Making the icon also stored it, so the entry can be read straight away and has the same
    // height of one row.
    FabricBrowseItem back = blankItem();
    EXPECT_EQ(readFabricIconCacheEntry(tech.c_str(), &back), 1);
    EXPECT_EQ(back.iconHeight, 1);
    EXPECT_EQ(makeFabricBrowseIcon(data.file("src.fab").c_str(), &item, &ends), 0);  // no TECH file
    freeFabricBrowseItem(&item);
    freeFabricBrowseItem(&back);
}

TEST(FabricScanProgress, DrawnThroughTheWindowAtMostEvery101Ms) {
    // The words "Found:" and "Progress:" come from the message file, so it has to be read before
    // anything is drawn.
    ASSERT_TRUE(readMessageFile((qtest::runDir() + "/common").c_str(), "eng.txt"));
    gProgress.clear();
    gWindowOpen = 0;
    // A call without a window must not start the waiting time either, or the call right after the
    // window opens would be dropped.
    showFabricScanProgress(1, 0);  // no window: nothing
    gWindowOpen = 1;
    showFabricScanProgress(1, 0);
    showFabricScanProgress(2, 0);  // too soon
    // 120 ms is longer than the 101 ms between two drawings. Calls that come too soon are dropped
    // and not made up for later.
    usleep(120000);
    showFabricScanProgress(9, 4);
    showFabricScanProgress(9, 5);  // too soon
    gWindowOpen = 0;
    // With nothing finished yet, the figures 1 and 0 are shown as the number found, after
    // clearing. With 9 found and 4 done the line changes to 4/9.
    EXPECT_EQ(gProgress, (std::vector<std::string>{"clear Found: 1", "Progress: 4/9"}));
}

TEST(FabricFolderHistory, BackForwardAndANewVisit) {
    resetFabricFolderHistory();
    for (const char *f : {"/a", "/b", "/b", "/c"}) pushFabricFolderHistory(f);
    // Positions count from 0, so /a, /b and /c put the last one at 2.
    EXPECT_EQ(fabricHistoryPosition, 2);  // a repeated visit is one entry
    EXPECT_EQ(fabricHistoryForward(), nullptr);
    // Going back takes the folder now shown and returns the one before it, or null at the oldest.
    // The position moves with each call, so these lines depend on their order.
    EXPECT_STREQ(fabricHistoryBack("/c"), "/b");
    EXPECT_STREQ(fabricHistoryBack("/b"), "/a");
    EXPECT_EQ(fabricHistoryBack("/a"), nullptr);
    EXPECT_STREQ(fabricHistoryForward(), "/b");
    EXPECT_STREQ(fabricHistoryBack("/b"), "/a");
    // A new folder replaces the way forward.
    pushFabricFolderHistory("/d");
    EXPECT_EQ(fabricHistoryForward(), nullptr);
    // /b and /c lay ahead when /d was visited and were dropped, so the step back from /d leads to
    // /a.
    EXPECT_STREQ(fabricHistoryBack("/d"), "/a");
    // Past 64 visits the oldest are gone.
    resetFabricFolderHistory();
    // Of 70 visits the last 64 remain, /f6 to /f69. From the newest that leaves 63 steps back
    // before null is returned.
    for (int k = 0; k < 70; ++k) pushFabricFolderHistory(("/f" + std::to_string(k)).c_str());
    int steps = 0;
    for (const char *cur = "/f69"; (cur = fabricHistoryBack(cur)) != nullptr;) ++steps;
    EXPECT_EQ(steps, 63);
    resetFabricFolderHistory();
}

}  // namespace

// As root: the root test here, the others again as an unprivileged user.
int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // An ordinary user runs the tests directly. The variable marks the second start, so that a
    // process which is still root after it does not fork again and again.
    if (geteuid() != 0 || getenv("Q_FABRIC_BROWSE_DROPPED")) return RUN_ALL_TESTS();
    // Kept now, because the filter is overwritten for the root run further down.
    const std::string filter = ::testing::GTEST_FLAG(filter);
    // Brings out what is still buffered before the child starts to print to the same output.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        setenv("Q_FABRIC_BROWSE_DROPPED", "1", 1);
        std::vector<std::string> args{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                      "/proc/self/exe", "--gtest_filter=" + filter + "-*AsRoot*"};
        char self[4096];
        // The link is resolved before the exec, because afterwards /proc/self/exe would name
        // setpriv and not this program. readlink writes no closing zero, so one byte is kept free
        // for it.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = '\0';
            // Index 4 is the program to start, after setpriv and its three options. An argument
            // added before it would shift this place.
            args[4] = self;
        }
        // InitGoogleTest has already taken the test library's own flags out of argv, so what is
        // passed on here is the rest.
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        // The pointers lead into the strings of args, so args must not change once they have been
        // collected. execvp finds the end of the list by the null.
        std::vector<char *> cargs;
        for (std::string &a : args) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        // Comes back only if setpriv could not be started. The exit code 127 then makes the whole
        // run fail, so tests that did not run are not taken for passed.
        execvp("setpriv", cargs.data());
        std::perror("setpriv");
        _exit(127);
    }
    ::testing::GTEST_FLAG(filter) = "*AsRoot*";
    const int root = RUN_ALL_TESTS();
    int status = 0;
    // A signal can interrupt the wait, in which case it is taken up again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Success needs both halves: the root tests passed here, and the child ended normally with 0.
    // A child killed by a signal counts as failed.
    return root != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ? 1 : 0;
}
