/*
 * Checks three parts of the icon library on small fixed inputs: flipping an image's rows in place,
 * the cache age limit shared through a pointer, and trimming old files from a cache folder placed
 * under a temporary HOME.
 */
#include "iconio/qiconio.h"
#include "qtest.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>
#include <utime.h>

TEST(Iconio, ReverseImageYSwapsRows) {
    unsigned char buf[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    reverseImageY(buf, 3, 3);
    unsigned char want[] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
    EXPECT_EQ(0, memcmp(buf, want, 9));
    reverseImageY(buf, 3, 1);  // one row: unchanged
    reverseImageY(nullptr, 3, 3);
}

TEST(Iconio, CacheDaysLiveBehindThePointer) {
    int *d = getIconCacheDays();
    ASSERT_NE(d, nullptr);
    *d = 100;
    EXPECT_EQ(*getIconCacheDays(), 100);
    EXPECT_EQ(imageBrowserNowLoading(), 0);
}

TEST(Iconio, TrimRemovesOnlyOldRegularFiles) {
    qtest::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    std::string dir = std::string(imageIconCacheDir());
    ASSERT_EQ(dir, home.path() + "/.qiconsI");
    mkdir(dir.c_str(), 0700);
    qtest::writeFile(dir + "/old.png", std::string("x"));
    qtest::writeFile(dir + "/new.png", std::string("y"));
    struct utimbuf t{1000, 1000};
    utime((dir + "/old.png").c_str(), &t);
    *getIconCacheDays() = 100;
    // The clock is passed in: old.png, dated second 1000, is 101 days old against the limit of
    // 100, while new.png has just been written, long after that clock.
    EXPECT_EQ(trimImageIconCache(1000 + 101LL * 86400), 1);
    struct stat st;
    EXPECT_NE(stat((dir + "/old.png").c_str(), &st), 0);
    EXPECT_EQ(stat((dir + "/new.png").c_str(), &st), 0);
}
