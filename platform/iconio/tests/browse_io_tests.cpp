// The browse listing and the icon pass on a folder that ImageMagick makes:
// records as identify sees the files, icons as ImageMagick samples them,
// the worker threads' icons put into the records and the cache (their
// entries written by the workers), the test's
// own children left alone, a worker that cannot be had; the large-image rule; icon
// rendering and reduction; MD5 names; the zoomed button icons.
#include "iconio/md5_names.h"
#include "iconio/qiconio.h"

#include "qtest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Points HOME at a folder of its own, so that a test starts with an empty icon cache and leaves
// the user's alone. HOME is not set back at the end: a test that depends on the cache makes its
// own object first.
struct HomeBrowseIo {
    qtest::TempDir dir;
    HomeBrowseIo() { setenv("HOME", dir.path().c_str(), 1); }
};

// One fixture picture: made by convert from flat blocks wider than the
// icon's reduction step.
struct Picture {
    const char *name;
    int w, h;
    // In the list below this is 0 for two-level pictures, 1 for indexed ones, 2 for RGB and 7 for
    // RGB with alpha.
    int colourType;  // what the browser reports
    std::vector<std::string> args;  // convert arguments before the output
};

// Builds the arguments for a picture with b on the left half, c on the upper right and d on the
// rest of the right side. The corners count as part of a rectangle, hence the - 1 and + 1. For 300
// x 200 the left half is columns 0 to 149, and the right side splits after row 66. The three cover
// the whole canvas, so a does not show in the result.
std::vector<std::string> blocks(int w, int h, const char *a, const char *b, const char *c, const char *d)
{
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string half = std::to_string(w / 2 - 1) + "," + std::to_string(h - 1);
    const std::string right = std::to_string(w / 2) + ",0 " + std::to_string(w - 1) + "," + std::to_string(h / 3);
    const std::string low = std::to_string(w / 2) + "," + std::to_string(h / 3 + 1) + " " + std::to_string(w - 1) +
                            "," + std::to_string(h - 1);
    return {"-size", size,  "xc:" + std::string(a), "-fill", b, "-draw", "rectangle 0,0 " + half,
            "-fill", c,   "-draw", "rectangle " + right, "-fill", d, "-draw", "rectangle " + low};
}

const std::vector<Picture> &pictures()
{
    // Built at the first call and kept, so the reference handed out stays good for the whole run.
    static const std::vector<Picture> list = [] {
        std::vector<Picture> p;
        auto add = [&](const char *name, int w, int h, int type, std::vector<std::string> args,
                       std::vector<std::string> after) {
            // The order matters to convert: the type, alpha and quality options come after the
            // drawing and so apply to the finished blocks.
            args.insert(args.end(), after.begin(), after.end());
            p.push_back({name, w, h, type, args});
        };
        add("bits.png", 64, 48, 0, blocks(64, 48, "white", "black", "white", "black"), {"-type", "bilevel"});
        add("indexed.gif", 80, 60, 1, blocks(80, 60, "#102030", "#c04010", "#20a060", "#e0d0c0"), {});
        // This picture and the next two are the large ones, with 60000, 60000 and 76800 pixels;
        // the largest of the others has 9000. Tests below count on exactly three large pictures,
        // so a new fixture above the limit changes their numbers.
        add("wide.bmp", 300, 200, 2, blocks(300, 200, "#ff0000", "#00ff00", "#0000ff", "#f0e010"),
            {"-type", "truecolor"});
        add("alpha.png", 250, 240, 7, blocks(250, 240, "#804020", "#2060a0", "#a0c040", "#ffffff"),
            {"-alpha", "set", "-define", "png:color-type=6"});
        add("photo.jpg", 320, 240, 2, blocks(320, 240, "#c08040", "#4080c0", "#ffffff", "#202020"),
            {"-quality", "95"});
        add("scan2.tiff", 100, 90, 2, blocks(100, 90, "#ff8000", "#0080ff", "#80ff00", "#000000"),
            {"-type", "truecolor", "-compress", "none"});
        add("scan10.tiff", 40, 30, 2, blocks(40, 30, "#123456", "#654321", "#abcdef", "#fedcba"),
            {"-type", "truecolor", "-compress", "none"});
        return p;
    }();
    return list;
}

// The fixture folder, made once: the pictures, a file with an image's name
// that is no image, a text file, a sub-folder with a picture, a hidden
// folder with one.
const std::string &fixture()
{
    static qtest::TempDir dir;
    // The static initialiser runs the set-up once, whichever test comes first. A convert that
    // failed is not tried again; made stays false and the check below then fails in each test that
    // asks for the folder.
    static const bool made = [] {
        for (const Picture &p : pictures()) {
            std::vector<std::string> argv{"/usr/bin/convert"};
            argv.insert(argv.end(), p.args.begin(), p.args.end());
            argv.push_back(dir.path() + "/" + p.name);
            if (qtest::run(argv) != 0) return false;
        }
        // Its extension gets it into the listing although no loader can read it, which is how the
        // tests reach status 6.
        qtest::writeFile(dir.path() + "/broken.png", std::string("this is no picture at all\n"));
        qtest::writeFile(dir.path() + "/notes.txt", std::string("a text\n"));
        mkdir((dir.path() + "/sub folder").c_str(), 0755);
        mkdir((dir.path() + "/.hidden").c_str(), 0755);
        return qtest::run({"/usr/bin/convert", "-size", "40x30", "xc:#336699", dir.path() + "/sub folder/inner.png"}) ==
                   0 &&
               qtest::run({"/usr/bin/convert", "-size", "40x30", "xc:#996633", dir.path() + "/.hidden/secret.png"}) == 0;
    }();
    EXPECT_TRUE(made);
    return dir.path();
}

// Gives the path relative to the listed folder. The record holds just a number for its sub-folder,
// 0 for the listed folder itself, and getImageSubDir is not told which listing is meant: ask while
// the record's own listing is the last one, or one with the same sub-folders.
std::string recordName(const BrowseImageRecord &r)
{
    return r.subFolder ? std::string(getImageSubDir(r.subFolder)) + "/" + r.name : std::string(r.name);
}

// Owns what loadImageIcons hands out and frees it at the end of the scope, also when an ASSERT
// leaves the test early. Pointers from find lead into the records and end with the object.
struct Listing {
    BrowseImageRecord *records = nullptr;
    int count = 0;
    BrowseFolderList *folders = nullptr;
    ~Listing()
    {
        freeImageIcons(records, count);
        freeBrowseFolderList(folders);
    }
    int list(const std::string &folder, int mode = 0) { return loadImageIcons(folder.c_str(), &records, &count, &folders, nullptr, mode); }
    BrowseImageRecord *find(const std::string &name)
    {
        for (int i = 0; i < count; ++i)
            if (recordName(records[i]) == name) return &records[i];
        return nullptr;
    }
    // Icon passes over every record until none is missing; the stats added.
    IconPassStats passes(int workers, int *passCount = nullptr)
    {
        // One column with a row for each record puts the whole listing into view. The members not
        // set here stay zero or null: no folder cells, first row 0, no drawing callback.
        IconPassView view{};
        view.records = records;
        view.recordCount = count;
        view.visible = count;
        view.rows = count;
        view.columns = 1;
        view.workers = workers;
        IconPassStats total{}, st{};
        int n = 0, more = 1;
        // The limit of 100 turns a pass that never reports an end into a failed check instead of a
        // test that hangs.
        while (more && n < 100) {
            more = runIconPass(&view, &st);
            ++n;
            // st is taken to hold the counts of one pass, so they are summed here.
            total.inline_ += st.inline_;
            total.queued += st.queued;
            total.byWorkers += st.byWorkers;
            total.failed += st.failed;
        }
        if (passCount) *passCount = n;
        return total;
    }
};

// The record's icon rendered as R, G, B rows.
std::vector<uint8_t> rendered(const BrowseImageRecord &r)
{
    const int w = r.iconWidth, h = r.iconHeight;
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 3, 0);
    // Repeat from the top left: the first w x h pixels are the icon itself.
    std::vector<uint8_t> square(size_t(std::max(w, h)) * size_t(std::max(w, h)) * 3);
    EXPECT_NE(renderBrowseIconImage(&r, std::max(w, h), 1, std::max(w, h), 0, 3, square.data(), 3 * std::max(w, h)), 0);
    // The square's rows lie 3 * max(w, h) bytes apart, the result's 3 * w. For a 40 x 60 icon that
    // is 180 against 120, so the rows are copied one by one.
    for (int y = 0; y < h; ++y)
        std::memcpy(px.data() + size_t(y) * size_t(w) * 3, square.data() + size_t(y) * size_t(std::max(w, h)) * 3,
                    size_t(w) * 3);
    return px;
}

}  // namespace

TEST(BrowseMd5, RfcVectorsAndTheToolAgree)
{
    const struct {
        const char *text, *digest;
    } rfc[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &v : rfc) EXPECT_STREQ(md5string(v.text, std::strlen(v.text)), v.digest) << v.text;

    // Paths with blanks and UTF-8, and lengths about the 56- and 64-byte
    // padding edges, against coreutils.
    qtest::TempDir dir;
    std::vector<std::string> texts = {"/home/anna/Muster mit Leerzeichen/Stoff 1.png",
                                      "/srv/\xc3\xa9toffes/\xe7\xb9\x94\xe7\x89\xa9 \xf0\x9f\xa7\xb5.tif"};
    // MD5 adds at least one byte and an 8-byte length to the text. 55 bytes just fill one block
    // (55 + 9 = 64) and 56 need a second; 119 just fill two and 120 need a third.
    for (int n : {55, 56, 57, 63, 64, 65, 119, 120})
        texts.push_back(std::string(size_t(n), 'x'));
    for (const std::string &t : texts) {
        const std::string file = dir.path() + "/t";
        ASSERT_TRUE(qtest::writeFile(file, t));
        std::string out;
        ASSERT_EQ(qtest::run({"md5sum", file}, &out), 0);
        // md5sum prints the 32 hex digits first and the file name after them, so the front of its
        // line is the digest.
        EXPECT_EQ(std::string(md5string(t.data(), t.size())), out.substr(0, 32)) << t;
    }
}

TEST(BrowseMd5, HexDirNamesTheSubFolder)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"0cc175b9c0f1b6a831c399e269772661", "0c/0cc175b9c0f1b6a831c399e269772661"},
        {"ff", "ff/ff"},
        {"a", "a"},
        {"", ""},
    };
    for (const auto &c : cases) {
        // The longest result has 32 digits, two more and a slash: 35 characters and the final
        // zero, which the 40 bytes hold when the name is rewritten in place.
        char buf[40] = {};
        std::strcpy(buf, c.in);
        EXPECT_STREQ(insertHexDir(buf), c.out) << c.in;
    }
}

TEST(BrowseIcons, LargeAndMissingRules)
{
    // The raster cases stand around the limit: 240 x 240 is 57600 pixels and large, 239 x 240 is
    // 57360 and not, while 1000 x 58 with 58000 shows that a short side does not matter. A vector
    // file is large under mode 0x200 whatever its size, and that mode does not make a small raster
    // picture large.
    const struct {
        uint32_t w, h;
        uint8_t format;
        int mode, large;
    } cases[] = {
        {240, 240, 1, 0, 1}, {239, 240, 1, 0, 0}, {240, 239, 1, 0, 0}, {1000, 58, 1, 0, 1},
        {0, 0, kVectorFormat, 0x200, 1}, {0, 0, kVectorFormat, 0, 0}, {10, 10, kVectorFormat, 0x200, 1},
        {10, 10, 2, 0x200, 0},
    };
    for (const auto &c : cases) {
        BrowseImageRecord r{};
        r.width = c.w;
        r.height = c.h;
        r.format = c.format;
        EXPECT_EQ(browseImageIsLarge(&r, c.mode), c.large) << c.w << "x" << c.h << " format " << int(c.format);
    }
    unsigned char data = 1;
    // One record is carried through its states, so the order of the checks counts: each builds on
    // the fields set before it. The icon pointer leads to a variable on the stack, so this record
    // must not reach a function that frees icons.
    BrowseImageRecord r{};
    EXPECT_TRUE(browseIconMissing(&r));
    r.iconType = 6;
    EXPECT_FALSE(browseIconMissing(&r)) << "not readable: never made again";
    r.iconType = 1;
    r.icon = &data;
    EXPECT_FALSE(browseIconMissing(&r));
    r.format = kVectorFormat;
    EXPECT_TRUE(browseIconMissing(&r)) << "a vector file still 0 x 0";
    r.width = r.height = 5;
    EXPECT_FALSE(browseIconMissing(&r));
}

TEST(BrowseListing, RecordsFoldersAndIconsAsImageMagickSeesThem)
{
    HomeBrowseIo home;
    const std::string &dir = fixture();
    // The switch holds for the whole process, not for one listing. It is turned off again after
    // the listing, as other tests expect the records of the top folder alone.
    setImageBrowseIncludeSubDir(1);
    Listing l;
    // The two beyond the list are broken.png and the picture in the sub-folder; the text file and
    // the hidden folder's picture do not count.
    ASSERT_EQ(l.list(dir + "/", 0x100), int(pictures().size()) + 2);
    setImageBrowseIncludeSubDir(0);
    EXPECT_EQ(getImageBrowsePath(), dir) << "trailing slash dropped";
    ASSERT_NE(l.folders, nullptr);
    ASSERT_EQ(l.folders->count, 1) << "the hidden folder is not listed";
    EXPECT_STREQ(l.folders->folders[0].name, "sub folder");
    EXPECT_EQ(l.folders->folders[0].files, 1);
    EXPECT_EQ(l.folders->folders[0].images, 1);
    EXPECT_STREQ(getImageDir(0), "sub folder");
    EXPECT_EQ(getImageDir(1), nullptr);
    // The two tables count differently: here entry 0 stands for the listed folder itself and the
    // sub-folder is entry 1, while getImageDir has the sub-folder at 0.
    ASSERT_EQ(getImageSubDirNum(), 2);
    EXPECT_STREQ(getImageSubDir(1), "sub folder");
    EXPECT_EQ(l.find("notes.txt"), nullptr);
    EXPECT_EQ(l.find(".hidden/secret.png"), nullptr);
    ASSERT_NE(l.find("sub folder/inner.png"), nullptr);
    for (int i = 0; i < l.count; ++i) EXPECT_EQ(l.records[i].icon, nullptr) << "a fresh cache holds nothing";

    const IconPassStats st = l.passes(3);
    EXPECT_GE(st.byWorkers, 1) << "three large pictures, three workers";
    EXPECT_EQ(st.failed, 1);
    BrowseImageRecord *broken = l.find("broken.png");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->iconType, 6);

    for (const Picture &p : pictures()) {
        BrowseImageRecord *r = l.find(p.name);
        ASSERT_NE(r, nullptr) << p.name;
        std::string out;
        ASSERT_EQ(qtest::run({"identify", "-format", "%w %h", dir + "/" + p.name}, &out), 0);
        EXPECT_EQ(out, std::to_string(r->width) + " " + std::to_string(r->height)) << p.name;
        EXPECT_EQ(int(r->colourType), p.colourType) << p.name;
        EXPECT_NE(r->iconType, 6) << p.name;
        ASSERT_NE(r->icon, nullptr) << p.name;
        const int side = std::max(p.w, p.h);
        // The longer side shrinks to 96 and the other follows, rounded down; smaller pictures keep
        // their size. 300 x 200 gives 96 x 64, and 250 x 240 gives 96 x 92 (240 * 96 / 250 =
        // 92.16).
        const int iw = side <= 96 ? p.w : p.w * 96 / side, ih = side <= 96 ? p.h : p.h * 96 / side;
        ASSERT_EQ(r->iconWidth, iw) << p.name;
        ASSERT_EQ(r->iconHeight, ih) << p.name;
        // ImageMagick's sample of the same size picks the same pixel centres.
        qtest::TempDir tmp;
        const std::string ref = tmp.path() + "/ref.ppm";
        // Flattening on white matches the way the renderer shows alpha. The exclamation mark makes
        // convert take the size as given rather than fit it to the picture's proportions, which
        // could differ by a pixel from the rounding above.
        ASSERT_EQ(qtest::run({"/usr/bin/convert", dir + "/" + p.name, "-background", "white", "-flatten", "-sample",
                              std::to_string(iw) + "x" + std::to_string(ih) + "!", "-type", "TrueColor", "-depth", "8",
                              "ppm:" + ref}),
                  0);
        qtest::Raster raster;
        ASSERT_TRUE(qtest::parsePnm(qtest::readFile(ref), raster)) << p.name;
        ASSERT_EQ(raster.width, iw);
        const std::vector<uint8_t> px = rendered(*r);
        int worst = 0;
        for (size_t k = 0; k < px.size(); ++k) {
            // The reference may come back with a single grey channel. One sample then stands for
            // three rendered bytes: bytes 3, 4 and 5 are all compared with sample 1.
            const int sample = raster.channels == 1 ? raster.samples[k / 3] : raster.samples[k];
            worst = std::max(worst, std::abs(int(px[k]) - sample));
        }
        // The largest difference of the whole icon is checked, not a mean, so a single misplaced
        // pixel between two blocks shows up.
        EXPECT_LE(worst, 6) << p.name;
    }

    // Nothing is made again: the unreadable file is not queued.
    const IconPassStats again = l.passes(3);
    EXPECT_EQ(again.inline_ + again.queued, 0);

    // A second listing (also in another process's view) finds every icon in
    // the cache.
    Listing second;
    setImageBrowseIncludeSubDir(1);
    ASSERT_EQ(second.list(dir), l.count);
    setImageBrowseIncludeSubDir(0);
    // No icon exists for the unreadable file, so it is the one record that may come out of a
    // listing without one.
    for (int i = 0; i < second.count; ++i)
        if (recordName(second.records[i]) != "broken.png") {
            EXPECT_NE(second.records[i].icon, nullptr) << recordName(second.records[i]);
        }
    // Status 6 lives in the record and is not found again by a new listing, so the file gets one
    // more attempt. Within one listing, as checked above, it gets none.
    EXPECT_EQ(second.passes(2).failed, 1) << "only the unreadable file is tried again";
}

TEST(BrowseListing, FolderThatCannotBeListed)
{
    HomeBrowseIo home;
    Listing l;
    EXPECT_EQ(l.list(home.dir.path() + "/missing"), -1);
    // After a failure the members still hold null and 0, so the destructor has nothing of the
    // failed listing to free.
    EXPECT_EQ(l.records, nullptr);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.list(""), -1);
}

TEST(BrowseListing, SetPathKeepsNoTrailingSeparator)
{
    // the folder set before a listing reads back as a listing leaves it
    const struct {
        // The root keeps its slash, as it would otherwise turn into the empty path; a doubled
        // slash at the end goes as a whole.
        const char *set, *got;
    } cases[] = {
        {"/tmp/Mu\xc5\xa1ter dossier \xc3\xa9/", "/tmp/Mu\xc5\xa1ter dossier \xc3\xa9"},
        {"/tmp/pictures//", "/tmp/pictures"},
        {"/tmp/pictures", "/tmp/pictures"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto &c : cases) {
        setBrowsePath(c.set);
        EXPECT_EQ(getImageBrowsePath(), c.got) << c.set;
    }
    setBrowsePath(nullptr);
    EXPECT_EQ(getImageBrowsePath(), "");
}

namespace {
// The gate is a plain function pointer without a context argument, so its count has to be a
// global. Each case sets it back to 0.
int gHanded = 0;
bool countingGate()
{
    ++gHanded;
    return true;
}
// Answers that no worker can be had, but counts the question all the same. The pass must then make
// the icon itself.
bool refusingGate()
{
    ++gHanded;
    return false;
}
}  // namespace

TEST(BrowseIconPass, WorkersAndTheTestsOwnChildren)
{
    const std::string &dir = fixture();
    // The three cases share the same checks; byWorkers says whether a worker is expected to have
    // made at least one icon.
    struct Case {
        const char *what;
        int workers;
        bool (*gate)();
        bool byWorkers;
    } cases[] = {
        {"one worker hands nothing out", 1, countingGate, false},
        {"three workers", 3, countingGate, true},
        {"no worker to be had", 3, refusingGate, false},
    };
    for (const Case &c : cases) {
        HomeBrowseIo home;  // a cold cache each time
        Listing l;
        ASSERT_GT(l.list(dir), 0);
        gHanded = 0;
        // The gate holds for the whole process. It is taken out again right after the passes,
        // before any check that could leave the test.
        setIconPassWorkerGateForTesting(c.gate);
        // A child of the test's own, already ended: the pass must leave it to us.
        const pid_t mine = fork();
        // _exit ends the child without the exit handlers and without writing out buffers copied
        // from the parent, which would print test output twice.
        if (mine == 0) _exit(7);
        ASSERT_GT(mine, 0);
        // Gives the child time to end, so that it waits there to be collected while the passes
        // run. A pass that waited for any child at all would take it away.
        usleep(20000);
        int passCount = 0;
        const IconPassStats st = l.passes(c.workers, &passCount);
        setIconPassWorkerGateForTesting(nullptr);
        int status = 0;
        // Without blocking, waitpid returns the child's number only if nobody has collected it
        // yet; if a pass had, the answer would be -1.
        EXPECT_EQ(waitpid(mine, &status, WNOHANG), mine) << c.what;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << c.what;
        EXPECT_EQ(st.byWorkers > 0, c.byWorkers) << c.what;
        if (c.workers == 1) {
            // With one worker the gate is not even asked: the program is that worker.
            EXPECT_EQ(gHanded, 0) << c.what;
            // The third pass makes the last large icon and already reports that nothing is left,
            // so no fourth, empty pass follows.
            EXPECT_EQ(passCount, 3) << "one large icon a pass, three large pictures";
        }
        EXPECT_EQ(st.failed, 1) << c.what << ": only the file that is no picture";
        for (int i = 0; i < l.count; ++i)
            if (recordName(l.records[i]) != "broken.png") {
                EXPECT_NE(l.records[i].icon, nullptr) << c.what << " " << recordName(l.records[i]);
            }
        // A worker's icon reaches the cache as the program's own do.
        if (c.byWorkers) {
            // No pass runs on this listing, so an icon found in it can come from the cache alone.
            Listing again;
            ASSERT_GT(again.list(dir), 0);
            for (int i = 0; i < again.count; ++i)
                if (recordName(again.records[i]) != "broken.png") {
                    EXPECT_NE(again.records[i].icon, nullptr) << c.what << " cached " << recordName(again.records[i]);
                }
        }
    }
}

// A worker busy with a slow picture holds no other icon back: the passes go
// on and the other worker's icon comes into its record meanwhile.
namespace {
std::mutex gHoldLock;
std::condition_variable gHoldWake;
// True while the worker with the bitmap is to be held. The threads read and write it under
// gHoldLock; the test sets it without the lock only before the hooks are in place.
bool gHeld = false;
std::map<std::string, bool> gMadeWhileHeld;
}  // namespace

TEST(BrowseIconPass, ASlowPictureHoldsNoOtherIconBack)
{
    HomeBrowseIo home;
    Listing l;
    ASSERT_GT(l.list(fixture()), 0);
    gHeld = true;
    gMadeWhileHeld.clear();
    // Runs on the worker. The bitmap's worker sleeps here while the others go straight on.
    // wait_for gives the lock back while it sleeps, so the loaded hook below can take it in the
    // meantime.
    setIconWorkerHookForTesting([](const char *path) {
        if (!std::strstr(path, "wide.bmp")) return;
        std::unique_lock<std::mutex> lock(gHoldLock);
        // Let go after a while, so that a pass that waits for it still ends.
        gHoldWake.wait_for(lock, std::chrono::seconds(10), [] { return !gHeld; });
        // Also reached when the 10 seconds run out. Records finished later then see false, so a
        // pass that waited for the bitmap ends as a failed check and not as a hang.
        gHeld = false;
    });
    // Notes for each record whether the bitmap was still being held when its icon was ready. True
    // for the photo is the proof this test is after.
    setBrowseImageLoadedHook([](BrowseImageRecord *r) {
        std::lock_guard<std::mutex> lock(gHoldLock);
        gMadeWhileHeld[r->name] = gHeld;
    });
    IconPassView view{};
    view.records = l.records;
    view.recordCount = l.count;
    view.visible = l.count;
    view.rows = l.count;
    view.columns = 1;
    view.workers = 4;
    int more = 1;
    // Goes on just until the photo has its icon, so that the bitmap is let go after the photo is
    // in place and not before.
    for (int n = 0; more && n < 20 && !l.find("photo.jpg")->icon; ++n) more = runIconPass(&view, nullptr);
    {
        // Changing the flag under the lock matters: a worker between its look at the flag and its
        // sleep would otherwise miss the wake-up and sit out the full time.
        std::lock_guard<std::mutex> lock(gHoldLock);
        gHeld = false;
    }
    gHoldWake.notify_all();
    // Takes back the bitmap and whatever else is left. The hooks come out after this loop, as the
    // remaining icons still pass through them.
    for (int n = 0; more && n < 20; ++n) more = runIconPass(&view, nullptr);
    setIconWorkerHookForTesting(nullptr);
    setBrowseImageLoadedHook(nullptr);
    EXPECT_EQ(more, 0);
    EXPECT_TRUE(gMadeWhileHeld["photo.jpg"]) << "the jpeg waited for the bitmap";
    EXPECT_NE(l.find("wide.bmp")->icon, nullptr);
    EXPECT_NE(l.find("photo.jpg")->icon, nullptr);
}

// A worker writes the cache entry of the icon it made: a listing finds the
// icon in the cache while the program has not taken it back yet (the
// workers start only when the pass that handed the pictures out is over,
// and no pass follows it).
namespace {
std::mutex gStartLock;
std::condition_variable gStartWake;
bool gStartHeld = false;
}  // namespace

TEST(BrowseIconPass, AWorkersIconIsCachedBeforeTheProgramTakesItBack)
{
    HomeBrowseIo home;
    // Set before the hook is installed and before a pass starts any worker, so no other thread can
    // be reading it yet.
    gStartHeld = true;
    // Stops each worker before it starts on its picture. The single pass below therefore ends
    // without an icon from a worker, and what the workers make afterwards can show up in the cache
    // alone.
    setIconWorkerHookForTesting([](const char *) {
        std::unique_lock<std::mutex> lock(gStartLock);
        gStartWake.wait_for(lock, std::chrono::seconds(10), [] { return !gStartHeld; });
    });
    Listing l;
    ASSERT_GT(l.list(fixture()), 0);
    IconPassView view{};
    view.records = l.records;
    view.recordCount = l.count;
    view.visible = l.count;
    view.rows = l.count;
    view.columns = 1;
    view.workers = 3;
    IconPassStats st{};
    runIconPass(&view, &st);
    {
        std::lock_guard<std::mutex> lock(gStartLock);
        gStartHeld = false;
    }
    gStartWake.notify_all();
    setIconWorkerHookForTesting(nullptr);
    ASSERT_GT(st.byWorkers, 0);
    std::vector<std::string> handed;
    // What the one pass left without an icon and without status 6 must be what went to the
    // workers; the count is checked against the pass's own number.
    for (int i = 0; i < l.count; ++i)
        if (!l.records[i].icon && l.records[i].iconType != 6) handed.push_back(recordName(l.records[i]));
    ASSERT_EQ(int(handed.size()), st.byWorkers);
    size_t cached = 0;
    // Looks at most 500 times with 20 ms between, about 10 seconds in all. Each round makes a new
    // listing, since a listing looks into the cache once, and counts from 0 so that the number
    // belongs to that listing alone.
    for (int n = 0; n < 500 && cached < handed.size(); ++n) {
        Listing again;
        ASSERT_GT(again.list(fixture()), 0);
        cached = 0;
        for (const std::string &name : handed) cached += again.find(name) && again.find(name)->icon != nullptr;
        if (cached < handed.size()) usleep(20000);
    }
    EXPECT_EQ(cached, handed.size()) << "the workers' icons reach the cache only when the program takes them";
    // The first listing has had no further pass, so its records must still be empty. That shows
    // the icons above came through the cache and not through the program.
    for (const std::string &name : handed) EXPECT_EQ(l.find(name)->icon, nullptr) << name << " not taken back yet";
    // Now the passes may take the finished icons back into the first listing's records.
    l.passes(3);
    for (const std::string &name : handed) EXPECT_NE(l.find(name)->icon, nullptr) << name;
}

// The program, which hands the pictures out, makes the lightest of a pass
// itself and gives the heavier ones to the workers: of the three large
// pictures the bitmap (300 x 200 RGB) is its own, the photo (320 x 240 RGB)
// and the picture with alpha (250 x 240) go to the workers.
namespace {
std::mutex gHandedLock;
std::set<std::string> gHandedNames;
}  // namespace

TEST(BrowseIconPass, TheProgramMakesTheLightestPictureOfAPass)
{
    HomeBrowseIo home;
    Listing l;
    ASSERT_GT(l.list(fixture()), 0);
    gHandedNames.clear();
    // The hook runs for pictures made by workers, so the set holds exactly those. Two workers can
    // arrive together, hence the lock; the name is what follows the last slash of the path.
    setIconWorkerHookForTesting([](const char *path) {
        std::lock_guard<std::mutex> lock(gHandedLock);
        gHandedNames.insert(std::strrchr(path, '/') + 1);
    });
    const IconPassStats st = l.passes(3);
    setIconWorkerHookForTesting(nullptr);
    // The pixel count alone would not set the bitmap apart from the picture with alpha, as both
    // have 60000. In bytes it is 180000 against 240000, with the photo at 230400 between them.
    EXPECT_EQ(st.byWorkers, 2);
    std::lock_guard<std::mutex> lock(gHandedLock);
    EXPECT_EQ(gHandedNames, (std::set<std::string>{"alpha.png", "photo.jpg"}));
    for (const char *name : {"alpha.png", "photo.jpg", "wide.bmp"}) EXPECT_NE(l.find(name)->icon, nullptr) << name;
}

TEST(BrowseIconPass, VisitsOnlyTheViewAndOverflowsAtW)
{
    HomeBrowseIo home;
    const std::string &dir = fixture();
    Listing l;
    ASSERT_GT(l.list(dir), 0);
    std::vector<int> drawn;
    IconPassView view{};
    view.records = l.records;
    view.recordCount = l.count;
    view.visible = l.count;
    // A position counts folder cells first: row 1 with 2 columns starts at position 2, and 2 less
    // the 2 folders is record 0.
    view.folders = 2;  // two folder cells before the records
    view.columns = 2;
    view.rows = 1;
    view.firstRow = 1;  // positions 2 and 3: records 0 and 1
    view.workers = 1;
    // The callback must convert to a plain function pointer, so the lambda captures nothing and
    // gets its vector through context.
    view.drawRecord = [](void *ctx, int index) { static_cast<std::vector<int> *>(ctx)->push_back(index); };
    view.context = &drawn;
    // The progress and loaded hooks have no context argument. Their vectors are static so that
    // lambdas without a capture can reach them, and they are cleared in case the test runs again
    // in the same process.
    static std::vector<int> progress;
    static std::vector<std::string> loaded;
    progress.clear();
    loaded.clear();
    registerBrowseIconProgress([](int n) { progress.push_back(n); });
    setBrowseImageLoadedHook([](BrowseImageRecord *r) { loaded.push_back(r->name); });
    IconPassStats st{};
    while (runIconPass(&view, &st)) {
    }
    registerBrowseIconProgress(nullptr);
    setBrowseImageLoadedHook(nullptr);
    // A record can be drawn in more than one pass, so the indices are compared as a set and not as
    // a sequence.
    std::set<int> seen(drawn.begin(), drawn.end());
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 1) << "a pass starts its count at 1";
    // The loaded hook sees each record made in the program (W = 1: all).
    std::set<std::string> names(loaded.begin(), loaded.end());
    std::set<std::string> readable;
    for (int i : {0, 1})
        if (l.records[i].iconType != 6) readable.insert(l.records[i].name);
    EXPECT_EQ(names, readable);
    for (int i = 2; i < l.count; ++i) EXPECT_EQ(l.records[i].icon, nullptr) << "outside the view";
    view.rows = 0;
    EXPECT_EQ(runIconPass(&view, &st), 0) << "no positions: nothing to do";
}

TEST(BrowseIcons, RenderInEveryPixelLayout)
{
    // A 2 x 1 RGB icon: red-ish and blue-ish with distinct channels.
    const unsigned char rgb[6] = {200, 100, 50, 10, 20, 240};
    int packed = 0;
    unsigned char *icon = compressIconData(rgb, 6, &packed);
    ASSERT_NE(icon, nullptr);
    // In 5-6-5 the first pixel is 25 << 11 | 25 << 5 | 6 = 0xcb26, stored low byte first as 26 cb.
    // The second, 1 << 11 | 5 << 5 | 30, is 0x08be.
    struct Case {
        int bpp;
        std::vector<uint8_t> first, second;
    } cases[] = {
        {3, {200, 100, 50}, {10, 20, 240}},
        {4, {50, 100, 200, 0}, {240, 20, 10, 0}},  // 0x00RRGGBB, little-endian
        {2, {0x26, 0xcb}, {0xbe, 0x08}},           // 5-6-5
    };
    for (const Case &c : cases) {
        // Edge 4, factor 1, once: the icon at (1, 1) .. (2, 1), the rest left.
        std::vector<uint8_t> px(size_t(4 * 4 * c.bpp), 0x77);
        ASSERT_EQ(renderBrowseIconImage(icon, packed, 2, 2, 1, nullptr, 4, 1, 4, 1, c.bpp, px.data(), 4 * c.bpp), 1);
        const uint8_t *row1 = px.data() + 4 * c.bpp;
        EXPECT_EQ(std::vector<uint8_t>(row1 + c.bpp, row1 + 2 * c.bpp), c.first) << c.bpp;
        EXPECT_EQ(std::vector<uint8_t>(row1 + 2 * c.bpp, row1 + 3 * c.bpp), c.second) << c.bpp;
        EXPECT_EQ(px[0], 0x77) << "outside the icon: untouched";
        // Repeated, factor 2: columns 0-1 first, 2-3 second, every row.
        ASSERT_EQ(renderBrowseIconImage(icon, packed, 2, 2, 1, nullptr, 4, 2, 4, 0, c.bpp, px.data(), 4 * c.bpp), 1);
        // Checks the second pixel of each doubled pair, columns 1 and 3. The icon is one row high,
        // so the lower rows show that it repeats downwards.
        for (int y = 0; y < 4; ++y) {
            const uint8_t *row = px.data() + size_t(y * 4 * c.bpp);
            EXPECT_EQ(std::vector<uint8_t>(row + c.bpp, row + 2 * c.bpp), c.first) << c.bpp << " row " << y;
            EXPECT_EQ(std::vector<uint8_t>(row + 3 * c.bpp, row + 4 * c.bpp), c.second) << c.bpp << " row " << y;
        }
    }
    std::vector<uint8_t> px(64);
    EXPECT_EQ(renderBrowseIconImage(icon, packed - 1, 2, 2, 1, nullptr, 4, 1, 4, 1, 3, px.data(), 12), 0)
        << "cut packed data";
    // A 3 x 1 RGB icon needs 9 bytes and the data unpacks to 6, so the comparison of the lengths
    // refuses it.
    EXPECT_EQ(renderBrowseIconImage(icon, packed, 2, 3, 1, nullptr, 4, 1, 4, 1, 3, px.data(), 12), 0)
        << "packed data of another size";
    EXPECT_EQ(renderBrowseIconImage(icon, packed, 6, 2, 1, nullptr, 4, 1, 4, 1, 3, px.data(), 12), 0) << "status 6";
    EXPECT_EQ(renderBrowseIconImage(icon, packed, 1, 2, 1, nullptr, 4, 1, 4, 1, 3, px.data(), 12), 0)
        << "palette icon without palette";
    std::free(icon);

    // Palette indices and bits.
    const unsigned char idx[2] = {1, 0}, pal[6] = {1, 2, 3, 250, 128, 9};
    // Index 1 comes first, so the first pixel must show the second palette entry, 250, 128, 9.
    // Mixed-up entries would show.
    icon = compressIconData(idx, 2, &packed);
    ASSERT_EQ(renderBrowseIconImage(icon, packed, 1, 2, 1, pal, 2, 1, 2, 0, 3, px.data(), 6), 1);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 6), (std::vector<uint8_t>{250, 128, 9, 1, 2, 3}));
    std::free(icon);
    const unsigned char bits[1] = {0x40};  // pixel 1 of 3 set
    // Three pixels take one byte. 0x40 is the second bit from the top, so pixel 1 is black between
    // two white ones.
    icon = compressIconData(bits, 1, &packed);
    ASSERT_EQ(renderBrowseIconImage(icon, packed, 0, 3, 1, nullptr, 3, 1, 3, 0, 3, px.data(), 9), 1);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 9), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 255, 255, 255}));
    std::free(icon);
}

TEST(BrowseIcons, ReduceByFactorAveragesOnTheBackground)
{
    // 3 x 2 picture: reduced by 2 from (0, 0) the right column and nothing
    // below reach outside, where the background counts.
    const unsigned char rgb[18] = {100, 0, 0, 200, 0, 0, 40, 80, 120, 0, 100, 0, 0, 200, 0, 40, 80, 120};
    unsigned char out[6] = {};
    // Width 3 by factor 2 gives two blocks. In the first, red and green each add up to 100 + 200 =
    // 300, and (300 + 2) / 4 = 75.
    ASSERT_EQ(reduceIconByFactor(rgb, 3, 2, 9, 0, 0, 3, 2, 2, 0x0000ff, out, 3, 6), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{75, 75, 0}));
    // Second block: column 2 (twice), column 3 outside (twice, blue).
    EXPECT_EQ(std::vector<uint8_t>(out + 3, out + 6), (std::vector<uint8_t>{20, 40, 188}));
    EXPECT_EQ(reduceIconByFactor(rgb, 3, 2, 9, 0, 0, 3, 2, 0, 0, out, 3, 6), 0);
    // Two output pixels of 3 bytes need lines of 6 bytes; 3 are refused before anything is
    // written.
    EXPECT_EQ(reduceIconByFactor(rgb, 3, 2, 9, 0, 0, 3, 2, 2, 0, out, 3, 3), 0) << "output lines too short";
}

TEST(BrowseIcons, KeptPixelsCacheClearAndSwap)
{
    HomeBrowseIo home;
    const std::string &dir = fixture();
    Listing l;
    ASSERT_GT(l.list(dir), 0);
    BrowseImageRecord *r = l.find("wide.bmp");
    ASSERT_NE(r, nullptr);
    // With flag 0 the full picture stays in memory for getBrowseImageData; the same call with 1,
    // further down, leaves none behind.
    ASSERT_EQ(loadBrowseImage(r, 0), 1);
    const BrowseImageData *data = getBrowseImageData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->width, 300);
    EXPECT_EQ(data->height, 200);
    // The left half #00ff00, the right bottom #f0e010.
    const unsigned char *p = data->pixels;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{0, 255, 0}));
    // The last pixel of the last row. The step between rows is bytesPerRow, which need not be 3 *
    // width.
    p = data->pixels + size_t(199) * size_t(data->bytesPerRow) + 299 * 3;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{0xf0, 0xe0, 0x10}));
    freeBrowseImageData();
    EXPECT_EQ(getBrowseImageData(), nullptr);
    ASSERT_EQ(loadBrowseImage(r, 1), 1);
    EXPECT_EQ(getBrowseImageData(), nullptr) << "icon only";

    BrowseImageRecord *other = l.find("photo.jpg");
    ASSERT_NE(other, nullptr);
    // The contents change places, not the pointers: afterwards r stands for the photo and other
    // for the bitmap.
    swapImageIcon(r, other);
    EXPECT_STREQ(r->name, "photo.jpg");
    EXPECT_STREQ(other->name, "wide.bmp");
    EXPECT_EQ(other->width, 300u);

    // Cached, then gone with the cache.
    BrowseImageRecord probe{};
    // The probe has a bare file name, so the folder has to come from the browse path that the
    // listing above left behind. The name is a heap copy because freeImageI gets the record.
    probe.name = strdup("wide.bmp");
    EXPECT_EQ(loadImageIcon(&probe), 1);
    EXPECT_GE(clearIconCache(0), 1);
    freeImageI(&probe);
    // The probe is given a new name after freeImageI, and the same call must now miss: the first
    // hit came from the cache folder and not from memory.
    probe.name = strdup("wide.bmp");
    EXPECT_EQ(loadImageIcon(&probe), 0);
    freeImageI(&probe);
}

TEST(BrowseZoom, ZoomedIconsMadeOnceAndOnlyWhenEveryFileScaled)
{
    HomeBrowseIo home;
    qtest::TempDir base;
    mkdir((base.path() + "/icons").c_str(), 0755);
    // Two real icons, one with a capital extension. The text file and the bare .png below must not
    // be scaled, which the count of runs shows.
    for (const char *n : {"lock.png", "Save.PNG"})
        ASSERT_EQ(qtest::run({"/usr/bin/convert", "-size", "20x10", "xc:#208040", base.path() + "/icons/" + n}), 0);
    qtest::writeFile(base.path() + "/icons/readme.txt", std::string("no icon\n"));
    qtest::writeFile(base.path() + "/icons/.png", std::string("too short\n"));
    // A convert that counts its runs, and one that fails.
    const std::string counter = base.path() + "/runs";
    const std::string good = base.path() + "/convert-ok", bad = base.path() + "/convert-bad";
    // Adds a line to the counter file and then becomes the real convert with the same arguments,
    // so the number of lines is the number of runs.
    qtest::writeFile(good, "#!/bin/sh\necho run >> '" + counter + "'\nexec /usr/bin/convert \"$@\"\n");
    qtest::writeFile(bad, std::string("#!/bin/sh\nexit 3\n"));
    chmod(good.c_str(), 0755);
    chmod(bad.c_str(), 0755);
    setIconBaseDir(base.path().c_str());
    // The path lies below HOME, so home has to be set up first. getImageIconPath makes the parent
    // folder, while the icons folder in it is left to createZoomedIcons.
    const std::string zoomed = std::string(getImageIconPath()) + "/icons";

    setIconZoomConvertPath(good.c_str());
    createZoomedIcons(100);
    struct stat st;
    EXPECT_NE(stat(zoomed.c_str(), &st), 0) << "zoom 100 touches nothing";
    EXPECT_EQ(std::string(iconPathOfImage("lock")), base.path() + "/icons/lock.png");

    createZoomedIcons(150);
    // The second call at the same zoom must find the finished set and start no convert; the
    // counter then still has one line for each of the two icons.
    createZoomedIcons(150);
    EXPECT_EQ(qtest::readText(counter), "run\nrun\n") << "two icons, scaled once";
    EXPECT_EQ(iconZoomInUse(), 150);
    EXPECT_EQ(std::string(iconPathOfImage("lock")), zoomed + "/lock.png");
    std::string size;
    qtest::run({"identify", "-format", "%wx%h", zoomed + "/Save.PNG"}, &size);
    // 20 x 10 at 150 percent.
    EXPECT_EQ(size, "30x15");
    // The file names the zoom that the finished icons were made for.
    EXPECT_EQ(qtest::readText(zoomed + "/.zoom"), "150\n");

    // Failing at another zoom: base icons for this run, no .zoom file left.
    setIconZoomConvertPath(bad.c_str());
    testing::internal::CaptureStderr();
    createZoomedIcons(200);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("icon zoom"), std::string::npos) << err;
    EXPECT_NE(err.find("Save.PNG"), std::string::npos) << err;
    EXPECT_EQ(iconZoomInUse(), 100);
    EXPECT_EQ(std::string(iconPathOfImage("lock")), base.path() + "/icons/lock.png");
    // Were the file left behind, a later run could take a set that failed half-way for a finished
    // one.
    EXPECT_NE(stat((zoomed + "/.zoom").c_str(), &st), 0);
    // A missing program behaves the same.
    setIconZoomConvertPath((base.path() + "/no-such-convert").c_str());
    testing::internal::CaptureStderr();
    // 150 worked earlier in this test, but the failure at 200 removed the mark, so the icons have
    // to be made again and the missing program is noticed.
    createZoomedIcons(150);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("icon zoom"), std::string::npos);
    EXPECT_EQ(iconZoomInUse(), 100);
    // Both settings hold for the whole process, so the paths into this test's folders are taken
    // out again.
    setIconZoomConvertPath(nullptr);
    setIconBaseDir(nullptr);
}

#ifdef QICONIO_PATH
namespace {
// A last line without a line end counts too, and a line end at the very end adds no empty entry:
// both "a\nb" and "a\nb\n" give two lines.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        out.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}
}  // namespace

TEST(QiconioTool, ScanListsMakesOnceAndWritesTheIcons)
{
    const std::string &dir = fixture();
    qtest::TempDir home, icons;
    const std::string env = "HOME=" + home.path();
    std::string first;
    // The tool runs as a process of its own with HOME set through env, so its cache lies in this
    // test's folder and the test's own HOME stays as it is.
    ASSERT_EQ(qtest::run({"env", env, QICONIO_PATH, "scan", dir, "--workers", "3", "--subfolders", "--icons", icons.path()},
                         &first),
              0)
        << first;
    const std::vector<std::string> out = lines(first);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "folder sub folder");
    // Name order with numbers by value: scan2 before scan10; sub-folder
    // records by their path.
    std::vector<std::string> names;
    // A name can hold a blank, so it ends at the first blank after the first dot. In "image sub
    // folder/inner.png 40" the dot is at 22 and that blank at 26, so 20 characters are taken from
    // position 6.
    for (const std::string &l : out)
        if (l.rfind("image ", 0) == 0) names.push_back(l.substr(6, l.find(' ', l.find('.')) - 6));
    EXPECT_EQ(names, (std::vector<std::string>{"alpha.png", "bits.png", "broken.png", "indexed.gif", "photo.jpg",
                                               "scan2.tiff", "scan10.tiff", "sub folder/inner.png", "wide.bmp"}));
    EXPECT_NE(first.find("image wide.bmp 300 200 "), std::string::npos);
    // The unreadable file is still listed, with zeros for what could not be read and a 6 for its
    // status.
    EXPECT_NE(first.find("image broken.png 0 0 0 0 6 0 0"), std::string::npos) << first;
    // Nine records less the unreadable one.
    EXPECT_NE(first.find("made 8 icons in "), std::string::npos) << first;
    EXPECT_NE(first.find(", 3 workers"), std::string::npos);

    // The icon written is the record's icon: ImageMagick reads it, and its
    // top left pixel is the picture's (the left half #2060a0).
    EXPECT_EQ(qtest::imagePixel(icons.path() + "/alpha.png.ppm", 0, 0), "2060A0");
    std::string size;
    qtest::run({"identify", "-format", "%wx%h", icons.path() + "/wide.bmp.ppm"}, &size);
    EXPECT_EQ(size, "96x64");
    EXPECT_EQ(qtest::imagePixel(icons.path() + "/sub folder/inner.png.ppm", 3, 3), "336699");

    // A second run finds every icon in the cache of the first.
    std::string second;
    // The cache must serve a run with another number of workers as well, so this one asks for a
    // single worker.
    ASSERT_EQ(qtest::run({"env", env, QICONIO_PATH, "scan", dir, "--workers", "1", "--subfolders"}, &second), 0);
    EXPECT_NE(second.find("made 0 icons in "), std::string::npos) << second;
    // The exit codes differ: 2 for an argument out of range, 1 for a folder that cannot be listed.
    EXPECT_EQ(qtest::run({"env", env, QICONIO_PATH, "scan", dir, "--workers", "0"}, nullptr), 2);
    EXPECT_EQ(qtest::run({"env", env, QICONIO_PATH, "scan", home.path() + "/none"}, nullptr), 1);
}

// Special files under an icon's name in the icon folder are replaced, never
// opened: a FIFO (which would block the open for ever) and a link to a file
// elsewhere (which stays as it was).
TEST(QiconioTool, IconsReplaceWhatStandsUnderTheirNames)
{
    const std::string &dir = fixture();
    qtest::TempDir home, icons, elsewhere;
    const std::string env = "HOME=" + home.path();
    // Both names are those the tool gives its icons, the picture's name with .ppm added, so it has
    // to meet the FIFO and the link.
    ASSERT_EQ(mkfifo((icons.path() + "/alpha.png.ppm").c_str(), 0644), 0);
    qtest::writeFile(elsewhere.file("kept"), "kept\n");
    ASSERT_EQ(symlink(elsewhere.file("kept").c_str(), (icons.path() + "/wide.bmp.ppm").c_str()), 0);
    std::string out;
    // A blocked open would hang: the time-out ends it with 124.
    EXPECT_EQ(qtest::run({"timeout", "60", "env", env, QICONIO_PATH, "scan", dir, "--icons", icons.path()}, &out), 0)
        << out;
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link that was left in place and report
    // the regular file behind it.
    ASSERT_EQ(lstat((icons.path() + "/alpha.png.ppm").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(qtest::imagePixel(icons.path() + "/alpha.png.ppm", 0, 0), "2060A0");
    ASSERT_EQ(lstat((icons.path() + "/wide.bmp.ppm").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The link is gone from the icon folder, and the file it pointed to still has its old text:
    // the icon was not written through the link.
    EXPECT_EQ(qtest::readText(elsewhere.file("kept")), "kept\n");
}
#endif
