// Icons of picture files: the record fields match the file, the icon is the
// nearest-neighbour reduction, the cache gives it back (also to another
// process) until the file changes, a damaged cache entry or a missing file
// gives no icon; the library's folder is private.
#include "iconio/qiconio.h"

#include "qload.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

struct Home {
    qtest::TempDir dir;
    Home() { setenv("HOME", dir.path().c_str(), 1); }
};

uint8_t rgbAt(int x, int y, int c) { return uint8_t(c == 0 ? x : c == 1 ? y : (x * 7 + y) & 255); }

std::string ppm(int w, int h)
{
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) s += char(rgbAt(x, y, c));
    return s;
}

std::string pgm(int w, int h)
{
    std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n15\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s += char((x + y) % 12);
    return s;
}

std::string pbm(int w, int h)
{
    std::string s = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    const int bpl = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int b = 0; b < bpl; ++b) s += char(y % 2 ? 0xF0 : 0x0F);
    return s;
}

std::vector<uint8_t> unpacked(const BrowseImageRecord &r)
{
    const size_t rowBytes = r.iconType == 2 ? 3u * r.iconWidth : r.iconWidth;
    std::vector<uint8_t> out(rowBytes * r.iconHeight);
    uLongf n = uLongf(out.size());
    if (uncompress(out.data(), &n, r.icon, r.packedLength) != Z_OK || n != out.size()) out.clear();
    return out;
}

BrowseImageRecord made(const std::string &folder, const char *name, void *cmap)
{
    BrowseImageRecord r;
    std::memset(&r, 0, sizeof r);
    r.name = strdup(name);
    setBrowsePath(folder.c_str());
    EXPECT_GT(loadImageMakeIcon(&r, cmap, nullptr, 0), 0) << name;
    return r;
}

}  // namespace

TEST(Icons, RecordFieldsMatchTheFile)
{
    Home home;
    const std::string d = home.dir.path();
    ASSERT_TRUE(qtest::writeFile(d + "/wide.ppm", ppm(200, 100)));
    ASSERT_TRUE(qtest::writeFile(d + "/grey.pgm", pgm(50, 40)));
    ASSERT_TRUE(qtest::writeFile(d + "/bits.pbm", pbm(300, 30)));
    unsigned char cmap[8192];
    struct {
        const char *name;
        uint32_t w, h;
        uint8_t colourType, colours, iconW, iconH, iconType;
    } cases[] = {
        {"wide.ppm", 200, 100, 2, 0, 96, 48, 2},
        {"grey.pgm", 50, 40, 1, 12, 50, 40, 1},
        {"bits.pbm", 300, 30, 0, 2, 96, 9, 1},
    };
    for (const auto &c : cases) {
        BrowseImageRecord r = made(d, c.name, cmap);
        const std::string path = d + "/" + c.name;
        EXPECT_EQ(r.width, c.w) << c.name;
        EXPECT_EQ(r.height, c.h) << c.name;
        EXPECT_EQ(r.format, returnLoaderFunctions(0, path.c_str())) << c.name;
        EXPECT_STRNE(returnLoaderString(r.format), "") << c.name;
        EXPECT_EQ(r.colourType, c.colourType) << c.name;
        EXPECT_EQ(r.colours, c.colours) << c.name;
        EXPECT_EQ(r.iconWidth, c.iconW) << c.name;
        EXPECT_EQ(r.iconHeight, c.iconH) << c.name;
        EXPECT_EQ(r.iconType, c.iconType) << c.name;
        EXPECT_EQ(r.nameLength, std::strlen(c.name)) << c.name;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(r.size, uint64_t(st.st_size)) << c.name;
        EXPECT_EQ(r.time, int32_t(st.st_mtime)) << c.name;
        ASSERT_NE(r.icon, nullptr) << c.name;
        const std::vector<uint8_t> px = unpacked(r);
        ASSERT_FALSE(px.empty()) << c.name;
        if (c.iconType == 1) {
            // The record's own copy, and the same colours in the caller's buffer.
            ASSERT_NE(r.iconPalette, nullptr) << c.name;
            EXPECT_EQ(std::memcmp(r.iconPalette, cmap, 768), 0) << c.name;
        }

        // Nearest neighbour: icon pixel (x, y) is picture pixel
        // ((2x + 1) w / 2iw, (2y + 1) h / 2ih).
        for (int y = 0; y < c.iconH; ++y)
            for (int x = 0; x < c.iconW; ++x) {
                const int sx = int((2 * x + 1) * c.w / (2 * c.iconW)), sy = int((2 * y + 1) * c.h / (2 * c.iconH));
                if (c.iconType == 2) {
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(px[size_t(3 * (y * c.iconW + x) + k)], rgbAt(sx, sy, k)) << c.name << x << "," << y;
                } else if (c.colourType == 1) {
                    ASSERT_EQ(px[size_t(y * c.iconW + x)], (sx + sy) % 12) << c.name;
                    EXPECT_EQ(r.iconPalette[3 * 11], 11 * 255 / 15);
                } else {
                    const bool set = (sy % 2 ? 0xF0 : 0x0F) & (0x80 >> (sx & 7));
                    ASSERT_EQ(px[size_t(y * c.iconW + x)], set ? 0 : 1) << c.name;  // entry 0 black
                    EXPECT_EQ(r.iconPalette[3], 255);
                }
            }

        // The cache gives the same icon back.
        BrowseImageRecord again;
        std::memset(&again, 0, sizeof again);
        setImageBrowseCmap(cmap);
        ASSERT_GT(loadImageI(path.c_str(), &again, 0), 0) << c.name;
        ASSERT_NE(again.icon, nullptr);
        EXPECT_EQ(unpacked(again), px) << c.name;
        EXPECT_EQ(again.width, c.w);
        EXPECT_EQ(again.iconType, c.iconType);
        EXPECT_EQ(again.colours, c.colours);
        EXPECT_EQ(again.format, r.format);
        freeImageI(&again);
        freeImageI(&r);
        EXPECT_EQ(r.name, nullptr);
        EXPECT_EQ(r.icon, nullptr);
    }
    setImageBrowseCmap(nullptr);

    // The cache is private: folder 0700, files 0600.
    struct stat st;
    const std::string cache = d + "/.qiconsI";
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    DIR *dir = opendir(cache.c_str());
    ASSERT_NE(dir, nullptr);
    int files = 0;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        ASSERT_EQ(stat((cache + "/" + e->d_name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ++files;
    }
    closedir(dir);
    EXPECT_EQ(files, 3);
}

TEST(Icons, CacheFollowsTheFileAndSurvivesDamage)
{
    Home home;
    const std::string d = home.dir.path();
    const std::string path = d + "/a.ppm";
    ASSERT_TRUE(qtest::writeFile(path, ppm(20, 10)));
    BrowseImageRecord r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(loadImageI(path.c_str(), &r, 0), 0);  // nothing cached yet
    EXPECT_EQ(r.icon, nullptr);

    // Made in another process, found in this one; through a path naming
    // the same file another way too.
    const pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        BrowseImageRecord k;
        std::memset(&k, 0, sizeof k);
        k.name = strdup("a.ppm");
        setBrowsePath(path.c_str());  // a file names its folder
        _exit(loadImageMakeIcon(&k, nullptr, nullptr, 0) > 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(loadImageI((d + "/./a.ppm").c_str(), &r, 0), 0);
    EXPECT_EQ(r.iconWidth, 20);
    freeImageI(&r);

    // A changed file has no icon until it is made again.
    struct utimbuf t{1000, 1000};
    ASSERT_EQ(utime(path.c_str(), &t), 0);
    EXPECT_EQ(loadImageI(path.c_str(), &r, 0), 0);
    r = made(d, "a.ppm", nullptr);
    EXPECT_EQ(r.time, 1000);
    freeImageI(&r);
    EXPECT_GT(loadImageI(path.c_str(), &r, 0), 0);
    freeImageI(&r);

    // Every cut of the cache file is refused without harm.
    DIR *dir = opendir((d + "/.qiconsI").c_str());
    ASSERT_NE(dir, nullptr);
    std::string entry;
    int files = 0;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        ++files;
        if (std::strstr(e->d_name, "_3e8.qic")) entry = d + "/.qiconsI/" + e->d_name;  // time 1000
    }
    closedir(dir);
    EXPECT_EQ(files, 2);  // the icon of the older time stays until the cache is trimmed
    ASSERT_FALSE(entry.empty());
    const auto whole = qtest::readFile(entry);
    for (size_t n = 0; n < whole.size(); n += 7) {
        ASSERT_TRUE(qtest::writeFile(entry, std::vector<uint8_t>(whole.begin(), whole.begin() + long(n))));
        EXPECT_EQ(loadImageI(path.c_str(), &r, 0), 0) << n;
    }
    EXPECT_EQ(r.icon, nullptr);
    // A FIFO in place of the cache file is passed over, not waited on (the
    // alarm ends a test that hangs).
    ASSERT_EQ(unlink(entry.c_str()), 0);
    ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
    alarm(20);
    EXPECT_EQ(loadImageI(path.c_str(), &r, 0), 0);
    alarm(0);
    EXPECT_EQ(r.icon, nullptr);

    // A missing or unreadable picture: no icon, status 6.
    std::memset(&r, 0, sizeof r);
    r.name = strdup("none.ppm");
    setBrowsePath(d.c_str());
    EXPECT_EQ(loadImageMakeIcon(&r, nullptr, nullptr, 0), 0);
    EXPECT_EQ(r.iconType, 6);
    freeImageI(&r);
    ASSERT_TRUE(qtest::writeFile(d + "/junk.ppm", std::string("P6\n99999 3\n255\nxx")));
    r.name = strdup("junk.ppm");
    EXPECT_EQ(loadImageMakeIcon(&r, nullptr, nullptr, 0), 0);
    EXPECT_EQ(r.iconType, 6);
    freeImageI(&r);
    freeImageI(nullptr);
}

TEST(Icons, LibraryFolderIsPrivate)
{
    Home home;
    const std::string want = home.dir.path() + "/.qiconio";
    EXPECT_EQ(std::string(getImageIconPath()), want);
    struct stat st;
    ASSERT_EQ(stat(want.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Opened to others: closed again at the next call.
    ASSERT_EQ(chmod(want.c_str(), 0755), 0);
    EXPECT_EQ(std::string(getImageIconPath()), want);
    ASSERT_EQ(stat(want.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A symbolic link in its place is not followed.
    ASSERT_EQ(rmdir(want.c_str()), 0);
    ASSERT_EQ(mkdir((home.dir.path() + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((home.dir.path() + "/elsewhere").c_str(), want.c_str()), 0);
    EXPECT_STREQ(getImageIconPath(), "");
}

// A program's own icon of a file (the drape project icon): reduced, packed and
// stored, then found by loadImageI with its palette indices and palette.
TEST(Icons, ProgramMadeIconIsCachedForTheFile)
{
    Home home;
    const std::string path = home.dir.path() + "/p.drape";
    ASSERT_TRUE(qtest::writeFile(path, "#NEW_REGION\n"));
    std::vector<unsigned char> rgb(4 * 2 * 3);
    for (int i = 0; i < 8; i++) rgb[i * 3] = uint8_t(i * 30);  // red ramp, 4 x 2
    unsigned char *icon = reduceImageToIcon(rgb.data(), 4, 2, 2, 1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon[0], 0);    // pixel (0, 0)
    EXPECT_EQ(icon[3], 60);   // pixel (2, 0)
    EXPECT_EQ(reduceImageToIcon(rgb.data(), 0, 2, 2, 1), nullptr);
    free(icon);

    unsigned char index[2] = {1, 0};
    unsigned char palette[768] = {9, 8, 7, 6, 5, 4};
    int packed = 0;
    unsigned char *data = compressIconData(index, 2, &packed);
    ASSERT_NE(data, nullptr);
    BrowseImageRecord r;
    std::memset(&r, 0, sizeof r);
    r.icon = data;
    r.packedLength = uint16_t(packed);
    r.iconPalette = palette;
    r.width = 4, r.height = 2, r.iconWidth = 2, r.iconHeight = 1;
    r.format = 39, r.colours = 2, r.colourType = 2, r.iconType = 1;
    EXPECT_EQ(updateAndSaveImageIcon(path.c_str(), &r), 1);
    EXPECT_EQ(updateAndSaveImageIcon((path + ".missing").c_str(), &r), 0);
    free(data);

    BrowseImageRecord back;
    std::memset(&back, 0, sizeof back);
    ASSERT_GT(loadImageI(path.c_str(), &back, 0), 0);
    EXPECT_EQ(back.format, 39);
    EXPECT_EQ(back.width, 4u);
    EXPECT_EQ(back.iconType, 1);
    EXPECT_EQ(unpacked(back), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(back.iconPalette[3], 6);
    freeImageI(&back);
}
