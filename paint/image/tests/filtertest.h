// Fixtures of the filter and shape tests: images written as rows of digits
// and a scripted random source whose draws are worked out by hand.
#pragma once

#include "filter.h"
#include "imgtest.h"

#include <qbase/random.h>

#include <cstdint>
#include <string>
#include <vector>

namespace filtertest {

using Rows = std::vector<std::string>;

// An indexed image from rows of digits (index = digit), with `colours`
// colours in its table.
inline PictolImage digits(const Rows &rows, int colours = 10)
{
    const int h = int(rows.size()), w = int(rows[0].size());
    PictolImage img = imgtest::indexed(w, h, {}, colours);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelIndex(x, y, rows[y][x] - '0');
    return img;
}

inline Rows rowsOf(const PictolImage &img)
{
    Rows out;
    for (int y = 0; y < img.height(); ++y) {
        std::string r;
        for (int x = 0; x < img.width(); ++x) r += char('0' + img.pixelIndex(x, y));
        out.push_back(r);
    }
    return out;
}

// R, G, B of a 24-bit image in reading order (alpha left out).
inline std::vector<unsigned> rgb24(const PictolImage &img)
{
    std::vector<unsigned> v = imgtest::values(img);
    for (unsigned &x : v) x &= 0xFFFFFFu;
    return v;
}

// The draws a scripted source hands out, in order; after the script it
// repeats `after`. `calls` counts every draw.
struct Script {
    std::vector<long> draws;
    std::size_t next = 0;
    long after = 0;
    std::int64_t calls = 0;
};
inline Script &script()
{
    static Script s;
    return s;
}
inline long scriptedDraw()
{
    Script &s = script();
    ++s.calls;
    return s.next < s.draws.size() ? s.draws[s.next++] : s.after;
}
// Installs the script for one scope; the real generator comes back after it.
struct Scripted {
    explicit Scripted(std::vector<long> draws, long after = 0)
    {
        script() = Script{std::move(draws), 0, after, 0};
        qbase::setRandomSource(scriptedDraw);
    }
    ~Scripted() { qbase::setRandomSource(nullptr); }
    std::int64_t calls() const { return script().calls; }
    std::size_t used() const { return script().next; }
};

inline std::vector<uint8> protectList(std::initializer_list<int> list)
{
    std::vector<uint8> p(256, 0);
    for (int i : list) p[i] = 1;
    return p;
}

// Whole-image filter call with named options.
struct Opt {
    int fg = 1, bg = 0, x = 0, y = 0, t = 0;
    bool c1 = false, c2 = false, c3 = false, wrap = false;
    std::vector<uint8> protect = std::vector<uint8>(256, 0);
};
inline void run(PictolImage &img, int type, const Opt &o)
{
    img.applyFilter(o.protect.data(), o.wrap, type, o.fg, o.bg, o.x, o.y, o.t, o.c1, o.c2, o.c3);
}

}  // namespace filtertest
