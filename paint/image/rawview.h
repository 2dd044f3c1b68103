// Internal helpers of the image kernels: a plain view of pixel rows and the
// three pixel accessors (1 bit least significant bit first, one byte, three
// bytes), so that one kernel serves images of every type and 1-bit masks.
#pragma once

#include "pictolimage.h"

#include <QtGui/QImage>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace pictol::detail {

using i64 = std::int64_t;

struct View {
    uint8 *p = nullptr;
    i64 bpl = 0;
    int w = 0;
    int h = 0;
    uint8 *row(int y) const { return p + i64(y) * bpl; }
};

inline View viewOf(const PictolImage &img)
{
    return View{img.bits(), img.bytesPerLine(), img.width(), img.height()};
}
inline View viewOf(QImage &img)
{
    return View{img.bits(), img.bytesPerLine(), img.width(), img.height()};
}
inline View viewOf(const QImage &img)
{
    return View{const_cast<uint8 *>(img.constBits()), img.bytesPerLine(), img.width(),
                img.height()};
}

struct Px1 {
    static constexpr int kBits = 1;
    static std::uint32_t get(const uint8 *r, int x) { return (r[x >> 3] >> (x & 7)) & 1u; }
    static void set(uint8 *r, int x, std::uint32_t v)
    {
        if (v)
            r[x >> 3] |= uint8(1u << (x & 7));
        else
            r[x >> 3] &= uint8(~(1u << (x & 7)));
    }
};
struct Px8 {
    static constexpr int kBits = 8;
    static std::uint32_t get(const uint8 *r, int x) { return r[x]; }
    static void set(uint8 *r, int x, std::uint32_t v) { r[x] = uint8(v); }
};
struct Px24 {
    static constexpr int kBits = 24;
    static std::uint32_t get(const uint8 *r, int x)
    {
        const uint8 *q = r + i64(x) * 3;
        return (std::uint32_t(q[0]) << 16) | (std::uint32_t(q[1]) << 8) | q[2];
    }
    static void set(uint8 *r, int x, std::uint32_t v)
    {
        uint8 *q = r + i64(x) * 3;
        q[0] = uint8(v >> 16);
        q[1] = uint8(v >> 8);
        q[2] = uint8(v);
    }
};

// Pixel kind of an image for the geometry kernels: 1-bit rows go bit by bit,
// indexed by byte, every other type by R, G, B triplet.
inline int pxKind(int type) { return type == 0 ? 0 : (type == 1 ? 1 : 2); }

template <class F>
decltype(auto) withPx(int kind, F &&f)
{
    if (kind == 0) return f(Px1{});
    if (kind == 1) return f(Px8{});
    return f(Px24{});
}

// Bit (x, y) of a 1-bit least-significant-bit-first mask; positions outside
// the mask read as clear.
inline bool maskBit(const QImage *mask, int x, int y)
{
    if (!mask || x < 0 || y < 0 || x >= mask->width() || y >= mask->height()) return false;
    const uint8 *r = mask->constScanLine(y);
    return (r[x >> 3] >> (x & 7)) & 1;
}

// A 1-bit mask shaped like `like` (colour table and bit order), all clear.
QImage maskLike(const QImage &like, int w, int h);

// malloc'ed buffer released on scope exit.
struct Buf {
    void *p = nullptr;
    explicit Buf(i64 n) : p(n > 0 ? std::malloc(std::size_t(n)) : nullptr) {}
    ~Buf() { std::free(p); }
    Buf(const Buf &) = delete;
    Buf &operator=(const Buf &) = delete;
    uint8 *bytes() const { return static_cast<uint8 *>(p); }
};

inline int wrap(i64 a, int n) { return int(((a % n) + n) % n); }

}  // namespace pictol::detail
