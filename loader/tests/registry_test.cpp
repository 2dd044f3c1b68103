// The loader table, detection, the per-thread registry slot and settings.
//
// This program defines every registration export itself (and the preview
// initialisers); they take the place of the library's own, so the tests see
// exactly which loader the registry registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "loader_internal.h"
#include "qload.h"
#include "qtest.h"

namespace {

// Both counters only grow, so a test that wants the effect of one thread takes the difference
// between two readings. They are atomic because the initialisers can run on a thread other than
// the one that reads them.
std::atomic<int> g_fabricInits{0};
std::atomic<int> g_weaveInits{0};

// The template number is the loader's identity: each N gives its own function, and its result 1000
// + N tells which one was reached. The arguments are ignored, so the tests may pass nulls for all
// of them.
template <int N>
int tryN(const char *, int *, int *, int *, int *, int *, int *, int *, unsigned char *, char *, char *, int *, int) {
    return 1000 + N;
}
template <int N>
int bandN(unsigned char *, int, int) {
    return 1000 + N;
}
// This is the third member of the registered set. It uses the same 1000 + N code, so a test can
// tell whether it belongs to the same loader as the other two.
template <int N>
int endN() {
    return 1000 + N;
}

// The index of the loader in the calling thread's slot, 0 when empty.
int registeredIndex() {
    // The index is found by calling the registered function and taking 1000 off its result. With
    // loader 5 in the slot the call gives 1005 and the answer is 5. This works only while the slot
    // holds the stubs above, which do not touch their null arguments.
    TryLoadFn t = getTryLoad();
    if (!t) return 0;
    // The band function must give the same code as the try function, so a slot that mixes two
    // loaders is reported by every test that asks for the index.
    EXPECT_EQ(getLoadBand()(nullptr, 0, 0), t(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    return t(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, 0) -
           1000;
}

}  // namespace

// C linkage gives each function the plain symbol name under which the registry calls it. The
// number passed here binds that name to one set of stubs.
#define REG(name, n) \
    extern "C" void name(void) { registerLoader(tryN<n>, bandN<n>, endN<n>); }
// Each number must equal the row of the loader table that calls this export, because the tests
// compare the two directly. They run from 1 to 69; index 0 has no entry, since that value asks for
// detection.
REG(registerLoadGIF, 1)
REG(registerLoadPNG, 2)
REG(registerLoadPCX, 3)
REG(registerLoadJPEG, 4)
REG(registerLoadTIFF, 5)
REG(registerLoadSophisC, 6)
REG(registerLoadSophisI, 7)
REG(registerLoadBonas, 8)
REG(registerLoadSchleicher, 9)
REG(registerLoadWeave, 10)
REG(registerLoadPBM, 11)
REG(registerLoadStaubli, 12)
REG(registerLoadStaubliJC3, 13)
REG(registerLoadStaubliJC5, 14)
REG(registerLoadStaubliJC4network, 15)
REG(registerLoadStaubliJC4email, 16)
REG(registerLoadTis, 17)
REG(registerLoadGrosse, 18)
REG(registerLoadEAT, 19)
REG(registerLoad1858III, 20)
REG(registerLoadWIF, 21)
REG(registerLoadAVLJ1P, 22)
REG(registerLoadBMP, 23)
REG(registerLoadPUN, 24)
REG(registerLoadQTE, 25)
REG(registerLoadVaritexPAT, 26)
REG(registerLoadIAMPAT, 27)
REG(registerLoadIAMBBI, 28)
REG(registerLoadTakemuraDAT, 29)
REG(registerLoadSometDOP, 30)
REG(registerLoadSometCOP, 31)
REG(registerLoadSophisW, 32)
REG(registerLoadVamatexPID, 33)
REG(registerLoadVamatexPIW, 34)
REG(registerLoadQTEMOT, 35)
REG(registerLoadTongYuanDY, 36)
REG(registerLoadPignoneARM, 37)
REG(registerLoadUWF, 38)
REG(registerLoadDrape, 39)
REG(registerLoadFabric, 40)
REG(registerLoadUPT, 41)
REG(registerLoadStaubliZC5, 42)
REG(registerLoadQTZ, 43)
REG(registerLoadDoStyle, 44)
REG(registerLoadSMIT, 45)
REG(registerLoadAPF, 46)
REG(registerLoadColorado, 47)
REG(registerLoadNedgraphicsPAT, 48)
REG(registerLoadDoWeaveDES, 49)
REG(registerLoadTakemuraCGS, 50)
REG(registerLoadNissan, 51)
REG(registerLoadSometARM, 52)
REG(registerLoadMotongPAT, 53)
REG(registerLoadMotongSTI, 54)
REG(registerLoadPanter, 55)
REG(registerLoadDoTech, 56)
REG(registerLoadMus, 57)
REG(registerLoadNedgraphicsDES, 58)
REG(registerLoadVectorPreview, 59)
REG(registerLoadStaubliJC4loom, 60)
REG(registerLoadWBF, 61)
REG(registerLoadWB, 62)
REG(registerLoadPAL, 63)
REG(registerLoadDIS, 64)
REG(registerLoadORG, 65)
REG(registerLoadBonasCompressed, 66)
REG(registerLoadPhotoshopACO, 67)
REG(registerLoadPhotoshopACB, 68)
REG(registerLoadTsudakomaDP5, 69)

extern "C" void initLoadFabric(void) { g_fabricInits++; }
// The counter is raised only after the check. On the first thread the fabric count is 1 and this
// one still 0, and afterwards they are level again. If this initialiser ran first, the counts
// would be equal and the check would fail.
extern "C" void initLoadWeave(void) {
    // The fabric tables are built first.
    EXPECT_GT(g_fabricInits.load(), g_weaveInits.load());
    g_weaveInits++;
}

namespace {

TEST(LoaderTable, SizeAndKnownRows) {
    // Index -1 asks only for the size of the table, so no path is needed. The size is one more
    // than the last loader index, 69.
    EXPECT_EQ(returnLoaderFunctions(-1, nullptr), 70);
    EXPECT_EQ(LOADER_COUNT, 70);
    struct Row {
        int index;
        const char *description, *menu, *icon;
    } rows[] = {
        {1, "GIF", " GIF", "emblem-photos"},
        {8, "Bonas", " .EP", "bonas"},
        {19, "EAT", "", "eat"},
        {21, "WIF", "WIF", ""},
        {36, "JinagYin TongYuan", " JinagYin TongYuan .DY", "tongyuan"},
        {37, "Nuovo Pignone", " FAST .ARM", "NuovoPignone"},
        {39, "Velmor Drape", " Velmor Drape", "Mantelora-22"},
        {43, "QTZ (zipped QTE)", " .QTZ", ""},
        {55, "Panter", " .D00 .W00 .A00", "panter"},
        {64, "JD&N .DES", "JD&N .DES", ""},
        {66, "Bonas", " .EP_", "bonas"},
        {69, "Tsudakoma .DP5", " .DP5", "tsudakoma"},
    };
    // The three strings are separate columns, and a loader may leave the menu text or the icon
    // empty, as rows 19 and 21 do. The trace adds the index to a failure message, since the checks
    // are shared by all rows.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_STREQ(returnLoaderString(r.index), r.description);
        EXPECT_STREQ(returnLoaderStringNoLogo(r.index), r.menu);
        EXPECT_STREQ(returnLoaderStringJustLogo(r.index), r.icon);
    }
    // These values lie on both sides of the valid range, with 0 and 70 right at its edges. The
    // answer has to be an empty string and not null, so a caller can print it without a check.
    for (int index : {-5, -1, 0, 70, 71, 1000}) {
        ASSERT_NE(returnLoaderString(index), nullptr);
        EXPECT_STREQ(returnLoaderString(index), "");
        EXPECT_STREQ(returnLoaderStringNoLogo(index), "");
        EXPECT_STREQ(returnLoaderStringJustLogo(index), "");
    }
    // Every loader has a description.
    for (int i = 1; i < 70; i++) EXPECT_STRNE(returnLoaderString(i), "") << i;
}

TEST(LoaderTable, DobbyAndDrapeIndices) {
    const std::vector<int> dobby{20, 30, 31, 33, 34, 37, 44, 45, 49, 51, 52, 55, 56, 57, 69};
    // The loop starts and ends outside the table so that out-of-range indices are covered as well;
    // they must answer 0. Both functions are held to exactly 1 or 0, not just to a true or false
    // value.
    for (int i = -1; i <= 71; i++) {
        bool expected = std::find(dobby.begin(), dobby.end(), i) != dobby.end();
        EXPECT_EQ(validForDobbyExtraction(i), expected ? 1 : 0) << i;
        EXPECT_EQ(isDrapeProject(i), i == 39 ? 1 : 0) << i;
    }
}

TEST(Registry, EveryIndexRegistersItsOwnLoader) {
    // With an explicit index the return value is the table size and not the index, so the slot has
    // to be examined to see what was registered. No file is opened for this, which is why the path
    // may be null.
    for (int i = 1; i < 70; i++) {
        EXPECT_EQ(returnLoaderFunctions(i, nullptr), 70);
        EXPECT_EQ(registeredIndex(), i);
        EXPECT_EQ(getEndLoad()(), 1000 + i);
    }
}

TEST(Registry, OutOfRangeIndexRegistersNothing) {
    // Loader 5 is put in the slot first, so a call that registers nothing can be told from one
    // that empties the slot or puts another loader there.
    returnLoaderFunctions(5, nullptr);
    ASSERT_EQ(registeredIndex(), 5);
    // 254 is also the code that detection returns for a refused file. Handed back as an index it
    // must count as out of range and leave the slot alone, even when a path comes with it.
    for (int index : {-1, 70, 71, 254, -254}) {
        EXPECT_EQ(returnLoaderFunctions(index, "whatever.gif"), 70);
        EXPECT_EQ(registeredIndex(), 5);
    }
}

TEST(Registry, SlotAndFirstCallArePerThread) {
    returnLoaderFunctions(2, nullptr);
    int fabricBefore = 0, weaveBefore = 0, fabricAfter = 0, weaveAfter = 0;
    int seenInThread = -1;
    // The calling thread holds loader 2 at this point, yet the new thread must find all three of
    // its own slots empty.
    std::thread t([&] {
        EXPECT_EQ(getTryLoad(), nullptr);
        EXPECT_EQ(getLoadBand(), nullptr);
        EXPECT_EQ(getEndLoad(), nullptr);
        // The counts are read before this thread's first registry call, since earlier calls on
        // other threads have already raised them.
        fabricBefore = g_fabricInits;
        weaveBefore = g_weaveInits;
        // Three calls follow, but the initialisers may run only once for the thread, so each count
        // must grow by exactly 1.
        returnLoaderFunctions(-1, nullptr);
        returnLoaderFunctions(3, nullptr);
        // A path of one character is too short for detection, so this call registers nothing and
        // loader 3 stays in the slot.
        returnLoaderFunctions(0, "x");
        fabricAfter = g_fabricInits;
        weaveAfter = g_weaveInits;
        seenInThread = registeredIndex();
    });
    // The captured results are plain integers. They may be read only after the join, which also
    // ensures that the thread has finished with them.
    t.join();
    EXPECT_EQ(fabricAfter - fabricBefore, 1);
    EXPECT_EQ(weaveAfter - weaveBefore, 1);
    EXPECT_EQ(seenInThread, 3);
    EXPECT_EQ(registeredIndex(), 2);
}

TEST(Registry, RegisterLoaderReplacesTheSlot) {
    // 500 is no index of the table, which shows that registerLoader stores the functions it is
    // given without looking them up.
    registerLoader(tryN<500>, bandN<500>, endN<500>);
    EXPECT_EQ(registeredIndex(), 500);
    // Passing nulls empties the slot. It stays empty on this thread, so a later test that needs a
    // loader has to register one first.
    registerLoader(nullptr, nullptr, nullptr);
    EXPECT_EQ(getTryLoad(), nullptr);
}

TEST(Settings, SetterKeepsAPrivateCopyPerThread) {
    using Setter = const char *(*)(const char *);
    using Getter = const char *(*)();
    // Pairing each setter with its getter lets the same checks run over all four settings, so a
    // setter that wrote to another setting's storage would be noticed.
    struct S {
        Setter set;
        Getter get;
    } settings[] = {{llibSetGzipCommand, llibGetGzipCommand},
                    {llibSetUnzipCommand, llibGetUnzipCommand},
                    {llibSetMsExpandCommand, llibGetMsExpandCommand},
                    {llibSetVectorPreviewCommand, llibGetVectorPreviewCommand}};
    // A setting that was not made on a thread reads as null there, not as an empty string.
    std::thread fresh([&] {
        for (const S &s : settings) EXPECT_EQ(s.get(), nullptr);
    });
    fresh.join();
    for (const S &s : settings) {
        // The text lives in a writable array so that it can be changed after the call. If the
        // setter kept the caller's pointer, the getter would then show the altered first letter.
        char text[32] = "/usr/bin/tool -o ";
        const char *copy = s.set(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_EQ(s.get(), copy);
        text[0] = 'X';
        EXPECT_STREQ(s.get(), "/usr/bin/tool -o ");
        // A replaced copy stays readable (callers may still hold it).
        const char *second = s.set("/bin/other");
        EXPECT_STREQ(copy, "/usr/bin/tool -o ");
        EXPECT_STREQ(s.get(), "/bin/other");
        EXPECT_EQ(s.get(), second);
    }
    // By now all four settings are filled on the main thread, so the nulls seen here show that
    // they are not shared. The value set here must not travel back either, which is checked after
    // the join.
    std::thread other([&] {
        for (const S &s : settings) EXPECT_EQ(s.get(), nullptr);
        EXPECT_EQ(llibGetTmpDir(), nullptr);
        llibSetGzipCommand("/elsewhere");
    });
    other.join();
    EXPECT_STREQ(llibGetGzipCommand(), "/bin/other");
}

// The temporary-directory getter answers with the process's private folder
// below the setting (null while the setting is unset on the thread).
TEST(Settings, TmpDirGetterGivesThePrivateFolder) {
    std::thread fresh([] { EXPECT_EQ(llibGetTmpDir(), nullptr); });
    fresh.join();
    qtest::TempDir base;
    // The setter returns its copy of the folder as given, while the getter answers with a
    // different path, so the two results must not be used for each other.
    const char *copy = llibSetTmpDir(base.path().c_str());
    EXPECT_STREQ(copy, base.path().c_str());
    const char *dir = llibGetTmpDir();
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(std::string(dir), qload::loaderPrivateTempDir());
    struct stat st;
    ASSERT_EQ(stat(dir, &st), 0);
    // The mask removes the file type bits and leaves the permissions. 0700 gives access to the
    // owner alone, whatever the umask or the base folder allows.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The folder already exists when this thread names another base, so the new setting has no
    // effect on the answer. The thread still has to make some setting, because without one the
    // getter would return null.
    std::thread other([&] {
        llibSetTmpDir("/elsewhere");
        EXPECT_STREQ(llibGetTmpDir(), dir);  // one folder per process
    });
    other.join();
}

// ---------------------------------------------------------------------------
// Detection.

std::vector<uint8_t> bytes(std::initializer_list<int> b, size_t size = 16) {
    // Short content is filled up with spaces to 16 bytes, because detection refuses files of fewer
    // than 8 bytes before it looks at the header. A two-byte signature such as FF D8 could not be
    // tested otherwise. Longer content is kept whole.
    std::vector<uint8_t> v(b.begin(), b.end());
    if (v.size() < size) v.resize(size, 0x20);
    return v;
}
// The size can be given to reach an exact length: "GIF89a" with size 7 becomes six letters and one
// space, just below the limit of 8 bytes.
std::vector<uint8_t> text(const std::string &s, size_t size = 16) {
    std::vector<uint8_t> v(s.begin(), s.end());
    if (v.size() < size) v.resize(size, 0x20);
    return v;
}
// 41 bytes with byte 37 = 53 and byte 40 = 30 (the Schleicher test).
std::vector<uint8_t> schleicher(std::vector<uint8_t> start) {
    // The resize comes first so that bytes 37 and 40 exist. It also fixes the length at 64,
    // whatever start was passed.
    start.resize(64, 0x20);
    start[37] = 0x53;
    start[40] = 0x30;
    return start;
}

// This content matches no header test, so the result depends on the name alone. If the name is not
// known either, detection falls back to 8.
const std::vector<uint8_t> kUnknown = text("nothing known here");
// This header is recognised as 1, so a result of 254 with it shows that the name was refused
// before the content could count.
const std::vector<uint8_t> kGif = text("GIF89a");

// An empty content list alone stands for a file of zero bytes. The flag is needed to tell that
// apart from a file that does not exist.
struct Case {
    const char *name;
    std::vector<uint8_t> content;  // empty with `missing`: the file is not made
    int expected;
    bool missing = false;
};

// Each group fixes one step and its place in the order. For example, a.drape gives 39 with unknown
// content but 4 with a JPEG header, so the drape name is only remembered until the header tests
// have failed.
TEST(Detection, Table) {
    const std::vector<Case> cases = {
        // Step 2/8: name keys, lower-cased.
        {"a.TIF", kUnknown, 5},
        {"a.tiff", kUnknown, 5},
        {"a.jpeg", kUnknown, 4},
        {"a.JPG", kUnknown, 4},
        {"a.ep", kUnknown, 8},
        {"a.EP_", kUnknown, 66},
        {"a.dy", kUnknown, 36},
        {"a.wb", kUnknown, 62},
        {"a.svgz", kUnknown, 59},
        {"a.svg", kUnknown, 59},
        {"a.eps", kUnknown, 59},
        {"a.pdf", kUnknown, 59},
        {"a.a00", kUnknown, 55},
        {"a.D00", kUnknown, 55},
        {"a.w00", kUnknown, 55},
        {"a.jc4loom", kUnknown, 60},
        {"a.oom", kUnknown, 60},
        {"a.db1", kUnknown, 20},
        {"a.dp5", kUnknown, 69},
        {"a.wea", kUnknown, 18},
        {"a.des", kUnknown, 49},
        {"a.dis", kUnknown, 64},
        {"a.pat", kUnknown, 48},
        {"a.gpl", kUnknown, 63},
        {"a.zc5", kUnknown, 42},
        {"a.arm", kUnknown, 37},
        {"abxgif", kUnknown, 1},  // no dot is needed before three letters
        {"a.xgif", kUnknown, 8},  // a four-letter extension is keyed whole
        {"a.unknown", kUnknown, 8},
        {"ab", kUnknown, 8},
        // Step 3: drape remembered, eatpc refused.
        {"a.drape", kUnknown, 39},
        {"a.DRAPE", kUnknown, 39},
        {"a.drape", bytes({0xFF, 0xD8, 0xFF, 0xE0}), 4},  // the header wins
        {"adrape", kUnknown, 8},
        {"a.eatpc", kGif, 254},
        {"a.EatPc", kGif, 254},
        // Step 4: refused names, even with a known header.
        {"a.gz", bytes({0x1F, 0x8B, 8, 0}), 254},
        {"a.tar", bytes({0x1F, 0x8B, 8, 0}), 254},
        {"a.TXT", kGif, 254},
        {"a.txt", kGif, 254},
        {"a.ai", kGif, 254},
        {"a.7z", kGif, 254},
        {"a.xz", kGif, 254},
        {"a.Zip", kGif, 254},
        {"a.DOCX", kGif, 254},
        {"a.html", kGif, 254},
        {"a.part", kGif, 254},
        {"a.desktop", kGif, 254},
        {"a.DESKTOP", kGif, 1},
        {"agz", kGif, 1},
        {"abtxt", kGif, 1},
        {"a.txtx", kGif, 1},
        // Step 5: short, empty or missing files.
        {"short.gif", text("GIF89a", 7), 254},
        {"eight.gif", text("GIF89a", 8), 1},
        {"empty.gif", {}, 254},
        {"missing.gif", {}, 254, true},
        // Step 6: header tests.
        {"h.bin0", text("GIF87a"), 1},
        {"h.png", text("GIF89a"), 1},
        {"h.bin0", bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}), 2},
        {"h.bin0", bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0B}), 8},
        {"h.bin0", bytes({0x0A, 0x05, 0x01}), 3},
        {"h.bin0", bytes({0x0A, 0x06, 0x01}), 8},
        {"h.bin0", bytes({0xFF, 0xD8}), 4},
        {"h.bin0", bytes({0x49, 0x49, 0x2A, 0x00}), 5},
        {"h.bin0", bytes({0x4D, 0x4D, 0x00, 0x2A}), 5},
        {"h.bin0", bytes({0x49, 0x49, 0x00, 0x2A}), 8},
        {"h.bin0", text("@(#)CARDIM..FILE"), 6},
        {"h.bin0", text("/*DESIGN..FILE*/"), 7},
        {"h.bin0", schleicher(text("")), 9},
        {"h.bin0", schleicher(text("# Fabric")), 9},  // earlier tests come first
        {"h.bin0", text("#BINDING\n"), 10},
        {"h.bin0", text("#BINDING "), 8},
        {"h.bin0", text("P4\n"), 11},
        {"h.bin0", text("P5\n"), 11},
        {"h.bin0", text("P6\n"), 11},
        {"h.bin0", text("P3\n"), 8},
        {"h.bin0", bytes({0x81, 0xFE}), 14},
        {"h.bin0", text("[WIF]"), 21},
        {"h.bin0", text("[wIf]"), 21},
        {"h.bin0", text(" [WIF]"), 8},
        {"h.bin0", text("[WIF "), 8},
        {"h.bin0", text("BM"), 23},
        {"h.bin0", text("@(#)BWEAVE..FILE"), 32},
        {"h.bin0", bytes({0x01, 0x00, 0x00, 0x1C, 0x0C, 0x05}), 33},
        {"h.bin0", bytes({0x02, 0x00, 0x00, 0x1C, 0x0C, 0x05}), 34},
        {"h.bin0", bytes({0x58, 0x06, 0x00, 0x00}), 37},
        {"h.bin0", bytes({0x58, 0xFF, 0x00, 0x00}), 37},
        {"h.bin0", bytes({0x58, 0x05, 0x00, 0x00}), 8},
        {"h.bin0", text("UWFCR2"), 38},
        {"h.bin0", text("#NEW_REGION"), 39},
        {"h.bin0", text("# Fabric"), 40},
        {"h.bin0", bytes({0x00, 0x00, 0x11, 0x22, 0x20, 0x33, 0x44, 0x00}), 41},
        {"h.bin0", bytes({0x00, 0x00, 0x11, 0x22, 0x21, 0x33, 0x44, 0x00}), 8},
        {"h.zc5", bytes({0x1F, 0x8B, 0x08}), 42},
        {"h.ZQQ", bytes({0x1F, 0x8B, 0x08}), 42},
        {"h.dat", bytes({0x1F, 0x8B, 0x08}), 29},
        {"hzq5", bytes({0x1F, 0x8B, 0x08}), 8},
        {"h.bin0", bytes({0x50, 0x4B, 0x03, 0x04}), 43},
        {"h.bin0", bytes({0x42, 0x23, 0x00, 0x00}), 44},
        {"h.bin0", bytes({0x58, 0x15, 0x00}), 45},
        {"h.bin0", text("0010x12.abc34"), 49},
        {"h.bin0", text("0010987.xyz01"), 49},
        {"h.bin0", text("0010x12,abc34"), 8},
        {"h.bin0", text("0010x1a.abc34"), 8},
        {"h.bin0", text("CGSII1"), 50},
        {"h.bin0", text("patfil"), 51},
        {"h.bin0", bytes({0x54, 0x78, 0x53, 0x54}), 53},
        {"h.bin0", bytes({0x4E, 0x49, 0x46, 0x46}), 58},
        {"h.bin0", text("JASC-PAL"), 63},
        {"h.bin0", text("GIMP Palette"), 63},
        {"h.bin0", text("8BCB"), 68},
        // Loaders detection never chooses (only a name the key table lacks).
        {"h.jc4", kUnknown, 12},
    };
    qtest::TempDir dir;
    int n = 0;
    for (const Case &c : cases) {
        // A folder per case keeps each name's ending as given.
        std::string folder = dir.file(std::to_string(n++));
        // The folder is named by the case number, so names that occur many times, such as h.bin0,
        // do not overwrite each other.
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::string path = folder + "/" + c.name;
        if (!c.missing) {
            ASSERT_TRUE(qtest::writeFile(path, c.content));
        }
        // Loader 1 is registered before each case so that the slot has a known content, and a
        // result that registers nothing must leave it there.
        returnLoaderFunctions(1, nullptr);
        int before = registeredIndex();
        int got = returnLoaderFunctions(0, path.c_str());
        // The counter was already raised when the folder was named, hence the minus 1 in the
        // message.
        EXPECT_EQ(got, c.expected) << c.name << " (case " << n - 1 << ")";
        // The index found is registered; -1 and 254 register nothing.
        EXPECT_EQ(registeredIndex(), (got >= 1 && got <= 69) ? got : before) << c.name;
    }
}

TEST(Detection, ShortPathsAndRefusedNamesNeverOpenTheFile) {
    returnLoaderFunctions(7, nullptr);
    // A null path, an empty one and one of a single character all give -1, which is distinct from
    // the 254 of a refused file. Two characters are enough to go on, as the "ab" case in the table
    // shows.
    EXPECT_EQ(returnLoaderFunctions(0, nullptr), -1);
    EXPECT_EQ(returnLoaderFunctions(0, ""), -1);
    EXPECT_EQ(returnLoaderFunctions(0, "a"), -1);
    EXPECT_EQ(registeredIndex(), 7);
    // A refused name does not reach the header cache: the size it reports
    // stays that of the last file read.
    qtest::TempDir dir;
    // The two files differ in size, 100 and 50 bytes, so the reported size tells which of them was
    // read last.
    ASSERT_TRUE(qtest::writeFile(dir.file("known.bin0"), text("GIF89a", 100)));
    ASSERT_TRUE(qtest::writeFile(dir.file("other.txt"), text("GIF89a", 50)));
    EXPECT_EQ(returnLoaderFunctions(0, dir.file("known.bin0").c_str()), 1);
    EXPECT_EQ(loadImgLastFilesize(), 100);
    // The content is a valid GIF, so the refusal comes from the .txt name. The size must still be
    // 100 afterwards; 50 would mean that the file had been read.
    EXPECT_EQ(returnLoaderFunctions(0, dir.file("other.txt").c_str()), 254);
    EXPECT_EQ(loadImgLastFilesize(), 100);
}

TEST(Detection, NoNameLeadsToAnIndexDetectionNeverChooses) {
    // Indices used only when a caller names them: no header or name reaches them.
    const std::vector<int> neverChosen{15, 16, 17, 19, 26, 27, 47, 52, 56, 57};
    qtest::TempDir dir;
    const char *names[] = {"a.pat", "a.arm", "a.mus", "a.eat", "a.tis", "a.jc4", "a.col", "a.dot"};
    for (const char *name : names) {
        // Unknown content leaves the choice to the name. Several loaders can share an extension,
        // and the name must lead to the one detection prefers, such as 48 for .pat and not 26 or
        // 27.
        ASSERT_TRUE(qtest::writeFile(dir.file(name), kUnknown));
        int got = returnLoaderFunctions(0, dir.file(name).c_str());
        EXPECT_EQ(std::count(neverChosen.begin(), neverChosen.end(), got), 0) << name;
    }
}

TEST(Detection, RealPngAndWifFiles) {
    std::string png = qtest::testdataDir() + "/pngsuite/png";
    auto pngs = qtest::listFiles(png, ".png");
    std::vector<std::string> wifs = qtest::listFiles(qtest::testdataDir() + "/wif", ".wif");
    // The test is skipped only when both sets are absent; with one of them present, that half
    // still runs.
    if (pngs.empty() && wifs.empty()) GTEST_SKIP() << "no test material";
    for (const auto &p : pngs) {
        // The suite's deliberately broken files (x*) may have damaged signatures.
        if (p.find("/x") != std::string::npos) continue;
        EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 2) << p;
    }
    for (const auto &p : wifs) EXPECT_EQ(returnLoaderFunctions(0, p.c_str()), 21) << p;
}

}  // namespace
