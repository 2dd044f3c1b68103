// Sorting the palette and finding an entry by code or name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/palette_actions.h"

namespace {

struct EntryValues {
    const char *name, *code;
    int L, a, b, printError;
};

// Entries tagged by their screen red byte (their position when made).
struct Palette {
    std::vector<ColorEntry> e;
    explicit Palette(std::initializer_list<EntryValues> entries) {
        for (const EntryValues &s : entries) {
            ColorEntry c{};
            c.name = s.name ? strdup(s.name) : nullptr;
            c.code = s.code ? strdup(s.code) : nullptr;
            c.L = int16_t(s.L), c.a = int16_t(s.a), c.b = int16_t(s.b);
            c.printError = int16_t(s.printError);
            c.screenR = uint8_t(e.size());
            e.push_back(c);
        }
    }
    ~Palette() {
        for (ColorEntry &c : e) free(c.name), free(c.code);
    }
    std::vector<int> order() const {
        std::vector<int> o;
        for (const ColorEntry &c : e) o.push_back(c.screenR);
        return o;
    }
};

TEST(PaletteSort, EveryKeyWithUnmeasuredEntriesLast) {
    // 0: unmeasured; 1..3 measured with distinct keys; 4 unmeasured.
    auto make = [] {
        return new Palette{{"rose", "R2", 0, 0, 0, 0},
                           {"ash", "", 5000, 1000, -2000, 300},
                           {nullptr, "B7", 7000, -3000, 500, 100},
                           {"", "A1", 3000, 2000, 2000, 900},
                           {"Blue", nullptr, 0, 0, 0, 0}};
    };
    struct Case {
        int key;
        std::vector<int> order;
    } cases[] = {
        {0, {4, 1, 0, 2, 3}},  // byte order: "Blue" before "ash"; empty and missing last
        {1, {3, 2, 0, 1, 4}},
        {2, {2, 1, 3, 0, 4}},
        {3, {3, 1, 2, 0, 4}},
        {4, {3, 2, 1, 0, 4}},
        {5, {2, 3, 1, 0, 4}},   // chroma 9.25e6, 8e6, 5e6
        {6, {2, 3, 1, 0, 4}},   // hue 2976, 785, -1107
        {7, {3, 1, 2, 0, 4}},
    };
    for (const Case &c : cases) {
        Palette *p = make();
        sortPaletteColors(p->e.data(), int(p->e.size()), c.key);
        EXPECT_EQ(p->order(), c.order) << "key " << c.key;
        delete p;
    }
    Palette p{{"b", nullptr, 0, 0, 0, 0}, {"a", nullptr, 0, 0, 0, 0}};
    sortPaletteColors(p.e.data(), 2, 8);  // no such key: unchanged
    EXPECT_EQ(p.order(), (std::vector<int>{0, 1}));
}

TEST(PaletteFind, CodeOrNameFromTheNextEntryAndWrapping) {
    Palette p{{"red", "RED", 1, 0, 0, 0},
              {"Dark Red", "dr-1", 1, 0, 0, 0},
              {"blue", "B1", 1, 0, 0, 0},
              {nullptr, nullptr, 0, 0, 0, 0},
              {"crimson", "red-9", 1, 0, 0, 0}};
    const ColorEntry *e = p.e.data();
    struct Case {
        const char *text;
        int current;
        bool forward;
        int found;
    } cases[] = {
        {"red", -1, true, 0},   // "red" finds the code "RED"
        {"red", 0, true, 1},    // the name, from the next entry on
        {"red", 1, true, 4},
        {"red", 4, true, 0},    // wraps at the end
        {"red", -1, false, 4},  // backward from the last entry
        {"red", 0, false, 4},   // wraps at the start
        {"RED", 4, false, 1},   // the text is lower-cased
        {"BL", 2, true, 2},     // a full turn comes back to the current one
        {"green", 0, true, -1},
        {"", 0, true, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(findPaletteColor(e, 5, c.text, c.current, c.forward), c.found)
            << c.text << " " << c.current << " " << c.forward;
    // An empty palette gives nothing rather than reading an entry.
    EXPECT_EQ(findPaletteColor(e, 0, "red", -1, true), -1);
    EXPECT_EQ(findPaletteColor(nullptr, 0, "red", -1, false), -1);
}

}  // namespace
