// Colour separation and dot placement of the Stylus driver: the threshold
// and dot-count tables of each ink, the light-ink split, the ink limit and
// the per-index ink amounts of a band's palette.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qprint::escp2 {

// Ink numbers, as the colour codes of the commands take them.
enum Ink { kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3, kLightCyan = 4, kLightMagenta = 5 };

// One of the 28 stored lightness curves.
struct LightnessCurve {
    const char *id;
    float lightness[17];
};
extern const LightnessCurve kLightnessCurves[28];
const LightnessCurve *findCurve(const char *id);

// The curve and reserve of one ink of a group at a resolution.
struct InkCurve {
    const char *curve;
    float reserve;
};
// Per ink (cyan, magenta, yellow, black, light cyan, light magenta); null
// curve for inks the group does not have.
void inkCurves(int group, int dpiX, InkCurve out[6]);

struct FreeDeleter {
    void operator()(void *p) const;
};
using Table = std::unique_ptr<uint8_t, FreeDeleter>;

class Separation {
public:
    // Builds the threshold, dot-count and split tables for the group and
    // horizontal resolution. False (after "dither matrix generation error")
    // when a table cannot be built.
    bool init(int group, int dpiX);
    int inks() const { return inks_; }
    // Frees the threshold tables and the row buffer (init builds them anew).
    void release();
    // Whether threshold tables are held.
    bool holdsTables() const;
    // Separates a 256-entry palette into the per-index ink table.
    void separate(const uint8_t *palette);
    // The amounts of one palette colour (no table change).
    void amounts(uint8_t r, uint8_t g, uint8_t b, int out[6]) const;
    // The amounts before the light-ink split and the ink limit.
    void rawAmounts(uint8_t r, uint8_t g, uint8_t b, int out[4]) const;
    // Places the dots of `width` indexed pixels of image row y into the
    // planes (inks x stride bytes; every byte of the row's (width + 7) / 8 is
    // written); returns a bit mask of the inks that got a dot.
    // Makes room for rows of up to `width` pixels (may throw bad_alloc).
    void reserveRow(int width);
    unsigned placeRow(const uint8_t *pixels, int width, int y, uint8_t *planes, int stride);
    const int *dots(int ink) const { return dots_[ink]; }
    const uint8_t *split(int which) const { return split_[which]; }

private:
    long estimate(const int a[6]) const;
    void buildDots(uint8_t index, const uint8_t *const rows[6]);
    void limit(int a[6]) const;

    int group_ = 0, dpiX_ = 720, inks_ = 4;
    int limit_ = 65536;
    Table tables_[6];
    const uint8_t *threshold_[6] = {};
    int dots_[6][512] = {};
    uint8_t split_[4][256] = {};  // darkC, lightC, darkM, lightM
    uint8_t ink_[256][6] = {};
    // The dots of each palette index of the current row at the 256 columns of
    // the threshold rows: bit i for ink i.
    alignas(16) uint8_t indexDots_[256][256] = {};
    bool seen_[256] = {};
    // The dots of one row, pixel by pixel, each eight pixels in reverse
    // order (x ^ 7), padded to a multiple of 32.
    std::vector<uint8_t> rowDots_;
};

}  // namespace qprint::escp2

namespace qprint {
// Whether the Stylus driver's job holds separation tables (between the
// start and the end of a colour job only).
bool stylusHoldsTables();
}  // namespace qprint
