// Steps of the properties section: a line put back, stored relative paths and
// shade maps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fabric/properties_helpers.h"

namespace {

TEST(PropertiesHelpers, UnreadLinePutsTheLineBack) {
    char text[] = "#COLORS\n#next\n";
    FILE *f = fmemopen(text, std::strlen(text), "rb");
    ASSERT_NE(f, nullptr);
    char line[64];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_EQ(unreadLine(f, line), 1);
    char again[64];
    ASSERT_NE(std::fgets(again, sizeof again, f), nullptr);
    EXPECT_STREQ(again, "#COLORS\n");
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_EQ(seekBackOverLine(f, line), 1);
    ASSERT_NE(std::fgets(again, sizeof again, f), nullptr);
    EXPECT_STREQ(again, "#next\n");
    std::fclose(f);
    EXPECT_EQ(unreadLine(nullptr, "x"), 0);
}

TEST(PropertiesHelpers, StoredRelativePaths) {
    struct Case {
        const char *stored;
        const char *current;
        const char *expected;  // null: no path
    } cases[] = {
        {"00/over.png", "/d/fabrics/a.fab", "/d/fabrics/over.png"},
        {"01/img/over.png", "/d/fabrics/a.fab", "/d/img/over.png"},
        {"02/x.png", "/d/fabrics/a.fab", "/x.png"},
        {"05/x.png", "/d/a.fab", "/x.png"},
        {"0/x.png", "/d/a.fab", nullptr},
        {"1a/x.png", "/d/a.fab", nullptr},
        {"01x.png", "/d/a.fab", nullptr},
        {"01/", "/d/a.fab", nullptr},
        {"", "/d/a.fab", nullptr},
        {nullptr, "/d/a.fab", nullptr},
    };
    for (const auto &c : cases) {
        const auto path = resolveFabricRelativePath(c.stored, c.current);
        if (c.expected) {
            ASSERT_TRUE(path.has_value()) << c.stored;
            EXPECT_EQ(*path, c.expected) << c.stored;
        } else {
            EXPECT_FALSE(path.has_value()) << (c.stored ? c.stored : "null");
        }
    }
}

TEST(PropertiesHelpers, ShadeMaps) {
    std::vector<uint8_t> map;
    auto at = [&](int base, int k) { return int(map[size_t(base) * kShadeMapStride + k]); };
    // Warp: groups of three letters, a short last group ignored.
    readShadeMap("ABCDEFGH", 0, 3, &map);
    EXPECT_EQ(at(0, 1), 1);
    EXPECT_EQ(at(0, 2), 2);
    EXPECT_EQ(at(3, 1), 4);
    EXPECT_EQ(at(3, 2), 5);
    EXPECT_EQ(at(6, 1), kNoShade);
    // Weft: colours 25..49.
    readShadeMap("AB", 1, 2, &map);
    EXPECT_EQ(at(25, 1), 26);
    // The second weft form: every shade letter 20 higher.
    readShadeMap("AVCW", 1, 2, &map);
    EXPECT_EQ(at(25, 1), 26);
    EXPECT_EQ(at(27, 1), 27);
    // One shade letter below "U": read as it stands.
    readShadeMap("AVCB", 1, 2, &map);
    EXPECT_EQ(at(25, 1), 46);
    EXPECT_EQ(at(27, 1), 26);
    // Letters outside "A".."Y" are ignored; nothing outside the map.
    readShadeMap("Z?a!YY", 0, 2, &map);
    EXPECT_EQ(map.size(), size_t(50 * kShadeMapStride));
    EXPECT_EQ(at(24, 1), 24);
    int set = 0;
    for (uint8_t v : map) set += v != kNoShade;
    EXPECT_EQ(set, 1);
    readShadeMap("AB", 0, 1, &map);
    for (uint8_t v : map) EXPECT_EQ(v, kNoShade);
}

}  // namespace
