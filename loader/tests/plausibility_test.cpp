// Files whose headers claim more than their bytes can hold: every reader
// that takes sizes from a header refuses a claim its data cannot fill before
// it allocates anything, and a truncated real image still loads as before.
// The memory a load takes (tryLoad, the caller's band, loadBand, endLoad) is
// measured by counting the allocations of this program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "loader_test_support.h"

// ---------------------------------------------------------------------------
// Allocation counting: this program's malloc family wraps glibc's, so the
// library and the image libraries it calls are counted too. Not with the
// sanitizers, which bring their own allocator.

#if defined(__SANITIZE_ADDRESS__)
#define Q_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef Q_COUNT_ALLOCATIONS
#define Q_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<int64_t> allocated{0};
std::atomic<int64_t> peakAllocated{0};

void noteAllocated(void *p) {
    if (!p) return;
    const int64_t now = allocated.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed) +
                        int64_t(malloc_usable_size(p));
    int64_t peak = peakAllocated.load(std::memory_order_relaxed);
    while (now > peak && !peakAllocated.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
void noteFreed(void *p) {
    if (p) allocated.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

#if Q_COUNT_ALLOCATIONS
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t n) {
    void *p = __libc_malloc(n);
    noteAllocated(p);
    return p;
}
void *calloc(size_t n, size_t size) {
    void *p = __libc_calloc(n, size);
    noteAllocated(p);
    return p;
}
void *realloc(void *old, size_t n) {
    noteFreed(old);
    void *p = __libc_realloc(old, n);
    noteAllocated(p ? p : (n ? old : nullptr));
    return p;
}
void free(void *p) {
    noteFreed(p);
    __libc_free(p);
}
void *memalign(size_t align, size_t n) {
    void *p = __libc_memalign(align, n);
    noteAllocated(p);
    return p;
}
void *aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void **out, size_t align, size_t n) {
    void *p = memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace {

using namespace qloadtest;

constexpr int64_t kMiB = int64_t{1} << 20;

// ---------------------------------------------------------------------------
// Generators of small files.

Bytes operator+(Bytes a, const Bytes &b) {
    append(a, b);
    return a;
}

// PCX: a 128-byte header and run-length data.
Bytes pcx(int w, int h, int planes, const Bytes &data) {
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    put16le(b, 8, unsigned(w - 1));
    put16le(b, 10, unsigned(h - 1));
    b[65] = uint8_t(planes);
    put16le(b, 66, unsigned(w));
    return b + data;
}

// GIF: two colours, LZW data of minimum code size 2 written as 3-bit codes
// "clear, literal" per pixel (so the table never grows) for `pixels`
// pixels, then the end code (an early one leaves the rest index 0).
Bytes gif(int w, int h, int64_t pixels) {
    Bytes b{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    put16le(b, 6, unsigned(w));
    put16le(b, 8, unsigned(h));
    Bytes d{0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16le(d, 5, unsigned(w));
    put16le(d, 7, unsigned(h));
    append(b, d);
    b.push_back(2);
    Bytes codes;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](unsigned code) {
        acc |= code << bits;
        bits += 3;
        while (bits >= 8) {
            codes.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int64_t i = 0; i < pixels; i++) {
        put(4);
        put(unsigned(i & 1));
    }
    put(5);
    if (bits) codes.push_back(uint8_t(acc));
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), codes.begin() + long(at), codes.begin() + long(at + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

// JPEG: one grey component, every coefficient zero (a 1-bit DC code and a
// 1-bit end of block per block), `dataBytes` bytes of scan data.
Bytes jpeg(int w, int h, bool progressive, size_t dataBytes) {
    Bytes b{0xFF, 0xD8};
    Bytes dqt{0xFF, 0xDB, 0, 67, 0};
    dqt.resize(dqt.size() + 64, 1);
    append(b, dqt);
    Bytes sof{0xFF, uint8_t(progressive ? 0xC2 : 0xC0), 0, 11, 8, 0, 0, 0, 0, 1, 1, 0x11, 0};
    put16be(sof, 5, unsigned(h));
    put16be(sof, 7, unsigned(w));
    append(b, sof);
    for (uint8_t cls : {0x00, 0x10}) {
        Bytes dht{0xFF, 0xC4, 0, 20, cls, 1};
        dht.resize(dht.size() + 15, 0);
        dht.push_back(0);  // the one symbol: DC category 0, or end of block
        append(b, dht);
    }
    Bytes sos{0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, uint8_t(progressive ? 0 : 63), 0};
    append(b, sos);
    b.resize(b.size() + dataBytes, 0);
    append(b, {0xFF, 0xD9});
    return b;
}

// TIFF: little-endian, one strip of 8-bit grey, `compression`, with the
// strip's stated byte count and the bytes actually present.
Bytes tiff(uint32_t w, uint32_t h, uint32_t stripBytes, const Bytes &data, int compression = 1) {
    Bytes b{'I', 'I', 42, 0, 8, 0, 0, 0};
    const int n = 8;
    Bytes ifd(2 + n * 12 + 4, 0);
    put16le(ifd, 0, n);
    const uint32_t dataAt = 8 + uint32_t(ifd.size());
    const uint32_t entries[n][3] = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, uint32_t(compression)},
                                    {262, 3, 1}, {273, 4, dataAt}, {278, 4, h}, {279, 4, stripBytes}};
    for (int i = 0; i < n; i++) {
        const size_t at = 2 + size_t(i) * 12;
        put16le(ifd, at, entries[i][0]);
        put16le(ifd, at + 2, entries[i][1]);
        put32le(ifd, at + 4, 1);
        if (entries[i][1] == 3) put16le(ifd, at + 8, entries[i][2]);
        else put32le(ifd, at + 8, entries[i][2]);
    }
    return b + ifd + data;
}

// Nedgraphics .DES: a NIFF file with a header chunk and a pixel-data chunk.
Bytes chunk(const char *tag, bool container, const Bytes &data) {
    Bytes c(12, 0);
    memcpy(c.data(), tag, 4);
    c[4] = container ? 0 : 1;
    put32le(c, 8, uint32_t(data.size()));
    return c + data;
}
Bytes des(uint32_t w, uint32_t h, const Bytes &packed) {
    Bytes dh(8, 0);
    put32le(dh, 0, w);
    put32le(dh, 4, h);
    Bytes dd(12, 0);
    put32le(dd, 4, uint32_t(packed.size()));
    put32le(dd, 8, 999);
    Bytes cdib = chunk("DHDR", false, dh) + chunk("DDAT", false, dd + packed);
    Bytes f{'N', 'I', 'F', 'F', 1, 0, 0, 0, 4, 0, 0, 0, 'D', 'S', 'G', 'N'};
    return f + chunk("CPAT", true, chunk("CDIB", true, cdib));
}

// WIF: `ends` x `picks` with straight threading, tie-up and treadling lines
// for the first `lines` ends and picks.
std::string wif(int ends, int picks, int lines) {
    std::string s = "[WIF]\nVersion=1.1\n[CONTENTS]\nWEAVING=yes\nWARP=yes\nWEFT=yes\nTHREADING=yes\nTIEUP=yes\n"
                    "TREADLING=yes\n[WEAVING]\nShafts=2\nTreadles=2\n[WARP]\nThreads=" +
                    std::to_string(ends) + "\n[WEFT]\nThreads=" + std::to_string(picks) + "\n[TIEUP]\n1=1\n2=2\n";
    s += "[THREADING]\n";
    for (int i = 1; i <= lines; i++) s += std::to_string(i) + "=" + std::to_string(1 + i % 2) + "\n";
    s += "[TREADLING]\n";
    for (int i = 1; i <= lines; i++) s += std::to_string(i) + "=" + std::to_string(1 + i % 2) + "\n";
    return s;
}

// QTE: width and height, then rows of width / 8 bytes (the first one unused).
Bytes qte(int w, int h, size_t rowsPresent) {
    Bytes b(4, 0);
    put16le(b, 0, unsigned(w));
    put16le(b, 2, unsigned(h));
    b.resize(size_t(w / 8) * (rowsPresent + 1), 0x55);
    return b;
}

// Staubli JC5: one section of `hooks`, `picks` picks, `rows` of them present;
// with a part word, the first part of a design in parts.
Bytes jc5(uint32_t hooks, uint32_t picks, size_t rows, uint32_t partWord = 0) {
    Bytes f{0x81, 0xFE, 2, 1, 0, 0, 0, uint8_t(partWord ? 2 : 1), 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 0};
    put32be(f, 16, picks);
    if (partWord) {
        Bytes d{0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0};
        put32be(d, 8, partWord);
        f = f + d;
    }
    f = f + Bytes{0, 0, 0, 1};
    Bytes s{0, 0, 0, 100, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    put32be(s, 12, hooks);
    f = f + s;
    f.resize(f.size() + size_t((hooks + 7) / 8) * rows, 0x0F);
    return f;
}

// Bonas .EP: a 34-byte header, rows of (hooks + 32) / 8 bytes (control 4).
Bytes bonas(int hooks, int total, size_t rows) {
    Bytes f(34, 0);
    put16le(f, 3, unsigned(total));
    memcpy(f.data() + 6, "DESIGN01", 8);
    f[15] = 4;
    put16le(f, 16, unsigned(total));
    put16le(f, 32, unsigned(hooks));
    f.resize(f.size() + size_t((hooks + 32 + 7) / 8) * rows, 0x33);
    return f;
}

// BMP: 24-bit (or 8-bit with a grey table) rows of a multiple of 4 bytes, `rows` present.
Bytes bmp(int w, int h, int bpp, size_t rows) {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[14] = 40;
    put32le(b, 18, uint32_t(w));
    put32le(b, 22, uint32_t(h));
    b[26] = 1;
    b[28] = uint8_t(bpp);
    if (bpp == 8) b.resize(b.size() + 1024, 0x80);
    b.resize(b.size() + size_t((int64_t(w) * bpp / 8 + 3) / 4 * 4) * rows, 0x44);
    return b;
}

// PNM: a header and `dataBytes` bytes.
Bytes pnm(const std::string &head, size_t dataBytes) {
    Bytes b(head.begin(), head.end());
    b.resize(b.size() + dataBytes, 0x61);
    return b;
}

// PNG: 8-bit RGB, rows of filter 0 and zero bytes, compressed; the image
// data cut to `keep` bytes when that is smaller.
Bytes pngChunk(const char *type, const Bytes &data) {
    Bytes c(8, 0);
    put32be(c, 0, uint32_t(data.size()));
    memcpy(c.data() + 4, type, 4);
    append(c, data);
    Bytes crc(4, 0);
    put32be(crc, 0, uint32_t(crc32(0, c.data() + 4, uInt(c.size() - 4))));
    return c + crc;
}
Bytes png(uint32_t w, uint32_t h, int64_t rows, size_t keep) {
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr(13, 0);
    put32be(ihdr, 0, w);
    put32be(ihdr, 4, h);
    ihdr[8] = 8;
    ihdr[9] = 2;
    append(b, pngChunk("IHDR", ihdr));
    Bytes raw(size_t(rows) * (size_t(w) * 3 + 1), 0);
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(std::min<size_t>(packedSize, keep));
    append(b, pngChunk("IDAT", packed));
    append(b, pngChunk("IEND", {}));
    return b;
}

// A 4 x 4 PNG with an ancillary chunk after the header whose length field
// claims `claimed` bytes while `data` stands in the file.
Bytes pngClaimingChunk(const char *type, const Bytes &data, uint32_t claimed) {
    Bytes b = png(4, 4, 4, 1 << 20);
    Bytes c = pngChunk(type, data);
    put32be(c, 0, claimed);
    b.insert(b.begin() + 8 + 25, c.begin(), c.end());
    return b;
}

// Sophis card: a 1088-byte header with the size at byte 194, rows of w / 8 bytes.
Bytes sophisCard(int w, int h, size_t rows) {
    Bytes b(1088, 0);
    memcpy(b.data(), "@(#)CARDIM..FILE", 16);
    put16be(b, 194, unsigned(w));
    put16be(b, 198, unsigned(h));
    b.resize(b.size() + size_t((w + 7) / 8) * rows, 0x0F);
    return b;
}

// Takemura .DAT: a 20-byte header, records of w / 8 + 4 bytes.
Bytes takemuraDat(int w, int h, size_t rows) {
    Bytes b(20, 0);
    put16le(b, 6, unsigned(w));
    put16le(b, 13, unsigned(h));
    b.resize(b.size() + size_t((w + 7) / 8 + 4) * rows, 0xF0);
    return b;
}

// AVL .J1P: a 256-byte header, rows stored as they are.
Bytes j1p(int w, int h, size_t rows) {
    Bytes b(256, 0);
    b[0] = 0x5F;
    put16be(b, 9, unsigned(w));
    put16be(b, 11, unsigned(h));
    b.resize(b.size() + size_t((w + 7) / 8) * rows, 0x3C);
    return b;
}

// Colorado: 512 + 1536 header bytes, then count and value pairs.
Bytes colorado(int w, int h, const Bytes &pairs) {
    Bytes b(2048, 0);
    b[19] = 25;
    put16be(b, 4, unsigned(w));
    put16be(b, 6, unsigned(h));
    put32be(b, 8, uint32_t(pairs.size()));
    return b + pairs;
}

// APF: a 1536-byte header, stored (compression 0) or LZW (2) pixels.
Bytes apf(int w, int h, int compression, const Bytes &data) {
    Bytes b(1536, 0);
    put16be(b, 0, unsigned(w));
    put16be(b, 2, unsigned(h));
    b[1344] = uint8_t(compression);
    return b + data;
}

// IAM .PAT (1032-byte header, a byte per pixel) and .BBI (24 bytes, four per pixel).
Bytes iamPat(int w, int h, size_t rows) {
    Bytes b(1032, 0);
    put16le(b, 0, unsigned(w));
    put16le(b, 2, unsigned(h));
    b.resize(b.size() + size_t(w) * rows, 2);
    return b;
}
Bytes iamBbi(int w, int h, size_t rows) {
    Bytes b(24, 0);
    b[0] = 'U';
    b[4] = 'B';
    put16le(b, 16, unsigned(w));
    put16le(b, 20, unsigned(h));
    b.resize(b.size() + 4 * size_t(w) * rows, 1);
    return b;
}

// Staubli JC III: a 512-byte header with decimal hooks, picks and picks per part.
Bytes jc3(int hooks, int picks, size_t rows, int perPart = 0) {
    Bytes b(512, ' ');
    b[0] = 'B';
    memcpy(b.data() + 1, std::to_string(hooks).data(), 4);
    const std::string p = std::to_string(picks);
    memcpy(b.data() + 37, std::string(6 - p.size(), '0').append(p).data(), 6);
    const std::string pp = std::to_string(perPart);
    if (perPart) memcpy(b.data() + 66, std::string(4 - pp.size(), '0').append(pp).data(), 4);
    b.resize(b.size() + size_t(hooks / 8) * rows, 0x11);
    return b;
}

// ---------------------------------------------------------------------------
// The table.

struct Case {
    const char *what;
    void (*registration)();
    const char *ending;
    Bytes file;
    int tryCode;            // tryLoad's result
    int bandCode;           // loadBand's result when tryLoad takes the file
    int64_t decodable;      // the most bytes the file's bytes can decode to
    int type = LOADER_RGB;  // the caller's preferred type
    bool probeSame = true;  // a probe refuses the file with the same code
};

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes withByte(Bytes b, size_t at, uint8_t v) {
    b.at(at) = v;
    return b;
}

std::vector<Case> cases() {
    std::vector<Case> c;
    const int kNone = -1;
    // PCX: run-length code, 63 bytes per byte pair.
    c.push_back({"PCX 24-bit header only, 20000 x 20000", registerLoadPCX, ".pcx", pcx(20000, 20000, 3, {}),
                 LOADER_DAMAGED, kNone, 0});
    c.push_back({"PCX 8-bit, largest size", registerLoadPCX, ".pcx", pcx(65520, 65520, 1, Bytes(64, 0xFF)),
                 LOADER_DAMAGED, kNone, 64 * 32});
    c.push_back({"PCX 24-bit 3000 x 3000 with one line of data", registerLoadPCX, ".pcx",
                 pcx(3000, 3000, 3, Bytes(9000, 7)), LOADER_DAMAGED, kNone, 9000 * 32});
    c.push_back({"PCX 8-bit 64 x 64, half the data", registerLoadPCX, ".pcx", pcx(64, 64, 1, Bytes(2048, 9)),
                 LOADER_OK, LOADER_OK, 4096});
    // BMP and PNM: rows stored as they are.
    c.push_back({"BMP 65520 x 65520 header only", registerLoadBMP, ".bmp", bmp(65520, 65520, 24, 0),
                 LOADER_DAMAGED, kNone, 0});
    c.push_back({"BMP 3000 x 3000 with one row", registerLoadBMP, ".bmp", bmp(3000, 3000, 24, 1), LOADER_DAMAGED,
                 kNone, 9000});
    c.push_back({"BMP 64 x 64 8-bit, half the rows", registerLoadBMP, ".bmp", bmp(64, 64, 8, 32), LOADER_OK,
                 LOADER_DAMAGED, 4096, LOADER_INDEXED});
    c.push_back({"P6 65520 x 65520 with 10 bytes", registerLoadPBM, ".ppm", pnm("P6\n65520 65520\n255\n", 10),
                 LOADER_DAMAGED, kNone, 10});
    c.push_back({"P5 64 x 64, half the rows", registerLoadPBM, ".pgm", pnm("P5\n64 64\n255\n", 2048), LOADER_OK,
                 LOADER_DAMAGED, 4096});
    // PNG: zlib, 1032 bytes per byte.
    c.push_back({"PNG 65520 x 65520 RGB, one row of data", registerLoadPNG, ".png", png(65520, 65520, 1, 1 << 20),
                 LOADER_DAMAGED, kNone, 1032 * 1024});
    c.push_back({"PNG 64 x 64, image data cut in half", registerLoadPNG, ".png", png(64, 64, 64, 20), LOADER_OK,
                 LOADER_CANNOT_READ, 64 * 64 * 3});
    // Its text chunks: libpng allocates a chunk's claimed length.
    const std::string comment = "Comment";
    Bytes textData(comment.begin(), comment.end());
    textData.push_back(0);
    const std::pair<const char *, const char *> texts[] = {
        {"tEXt", "PNG under 1 kB with a tEXt chunk claiming 990 MB"},
        {"iTXt", "PNG under 1 kB with an iTXt chunk claiming 990 MB"},
        {"zTXt", "PNG under 1 kB with a zTXt chunk claiming 990 MB"}};
    for (const auto &[kind, what] : texts)
        c.push_back({what, registerLoadPNG, ".png", pngClaimingChunk(kind, textData, 990000000), LOADER_CANNOT_READ,
                     kNone, 1032 * 1024});
    // GIF: LZW, the k-th code gives at most k characters.
    c.push_back({"GIF clear and end code, 30000 x 30000", registerLoadGIF, ".gif", gif(30000, 30000, 0),
                 LOADER_DAMAGED, kNone, 0});
    c.push_back({"GIF 20000 x 20000 without a valid minimum code size", registerLoadGIF, ".gif",
                 withByte(gif(20000, 20000, 10), 29, 0), LOADER_DAMAGED, kNone, 0});
    c.push_back({"GIF largest size", registerLoadGIF, ".gif", gif(65535, 65535, 100), LOADER_DAMAGED, kNone,
                 40000});
    c.push_back({"GIF 64 x 64, end code after half the pixels", registerLoadGIF, ".gif", gif(64, 64, 2048), LOADER_OK,
                 LOADER_OK, 4096});
    // JPEG: a bit per 8 x 8 block of the first scan.
    c.push_back({"progressive JPEG of 20000 x 20000, 40 data bytes", registerLoadJPEG, ".jpg",
                 jpeg(20000, 20000, true, 40), LOADER_DAMAGED, kNone, 0});
    c.push_back({"baseline JPEG of 65535 x 65535 (beyond the library's limit)", registerLoadJPEG, ".jpg",
                 jpeg(65535, 65535, false, 40), LOADER_NOT_THIS, kNone, 0});
    c.push_back({"baseline JPEG of 256 x 256, data cut in half", registerLoadJPEG, ".jpg",
                 jpeg(256, 256, false, 128), LOADER_OK, LOADER_OK, 256 * 256 * 3});
    // TIFF: uncompressed strips exactly, the others at their codec's largest ratio.
    c.push_back({"TIFF 0x1FFFFFFF x 1, 10 data bytes", registerLoadTIFF, ".tif",
                 tiff(0x1FFFFFFF, 1, 0x1FFFFFFF, Bytes(10, 1)), LOADER_DAMAGED, kNone, 10});
    c.push_back({"TIFF 1 x (2^31 - 1)", registerLoadTIFF, ".tif", tiff(1, 0x7FFFFFFF, 0x7FFFFFFF, Bytes(10, 1)),
                 LOADER_DAMAGED, kNone, 10});
    c.push_back({"TIFF largest width", registerLoadTIFF, ".tif", tiff(0xFFFFFFFF, 1, 100, Bytes(10, 1)),
                 LOADER_DAMAGED, kNone, 10});
    c.push_back({"deflated TIFF 20000 x 20000 in 10 bytes", registerLoadTIFF, ".tif",
                 tiff(20000, 20000, 10, Bytes(10, 1), 8), LOADER_DAMAGED, kNone, 10 * 1032});
    c.push_back({"TIFF 64 x 64, strip cut in half", registerLoadTIFF, ".tif", tiff(64, 64, 4096, Bytes(2048, 5)),
                 LOADER_OK, LOADER_DAMAGED, 4096});
    // Nedgraphics .DES: runs of 256 per byte triple.
    c.push_back({".DES 40000 x 40000 in 84 bytes", registerLoadNedgraphicsDES, ".des", des(40000, 40000, {1, 2, 3}),
                 LOADER_DAMAGED, kNone, 3 * 86});
    c.push_back({".DES largest size (a probe: not this format)", registerLoadNedgraphicsDES, ".des",
                 des(0xFFFFFFFF, 0xFFFFFFFF, {1, 2, 3}), LOADER_DAMAGED, kNone, 3 * 86, LOADER_INDEXED, false});
    c.push_back({".DES 64 x 64, half the pixels", registerLoadNedgraphicsDES, ".des", des(64, 64, Bytes(2048, 4)),
                 LOADER_OK, LOADER_OK, 4096, LOADER_INDEXED});
    // WIF: a line per end or pick.
    c.push_back({"WIF 65520 x 65520 threads", registerLoadWIF, ".wif", text(wif(65520, 65520, 2)), LOADER_DAMAGED,
                 kNone, 0, LOADER_BILEVEL});
    c.push_back({"WIF 20000 x 20000 threads in 40 lines", registerLoadWIF, ".wif", text(wif(20000, 20000, 10)),
                 LOADER_DAMAGED, kNone, 0, LOADER_BILEVEL});
    c.push_back({"WIF 64 x 64, treadling cut in half", registerLoadWIF, ".wif", text(wif(64, 64, 32)), LOADER_OK,
                 LOADER_OK, 512, LOADER_BILEVEL});
    // Card files: rows stored as they are.
    c.push_back({"QTE of 8 bytes claiming 65520 x 65520", registerLoadQTE, ".qte",
                 Bytes{0xF0, 0xFF, 0xF0, 0xFF, 0, 0, 0, 0}, LOADER_DAMAGED, kNone, 8, LOADER_BILEVEL});
    c.push_back({"QTE 65520 wide, 4000 picks, one present", registerLoadQTE, ".qte", qte(65520, 4000, 1),
                 LOADER_DAMAGED, kNone, 8190 * 2, LOADER_BILEVEL});
    c.push_back({"QTE 64 x 100, half the picks", registerLoadQTE, ".qte", qte(64, 100, 50), LOADER_OK,
                 LOADER_DAMAGED, 800, LOADER_BILEVEL});
    c.push_back({"JC5 65520 hooks x 65520 picks", registerLoadStaubliJC5, ".jc5", jc5(65520, 65520, 0),
                 LOADER_DAMAGED, kNone, 0, LOADER_BILEVEL});
    c.push_back({"JC5 64 hooks x 100 picks, half present", registerLoadStaubliJC5, ".jc5", jc5(64, 100, 50),
                 LOADER_OK, LOADER_DAMAGED, 800, LOADER_BILEVEL});
    c.push_back({"Sophis card 65520 x 65520 header only", registerLoadSophisC, ".crd", sophisCard(65520, 65520, 0),
                 LOADER_DAMAGED, kNone, 0, LOADER_BILEVEL});
    c.push_back({"Sophis card 64 x 100, half the rows", registerLoadSophisC, ".crd", sophisCard(64, 100, 50),
                 LOADER_OK, LOADER_DAMAGED, 800, LOADER_BILEVEL});
    c.push_back({"Takemura .DAT 65520 x 65520, one record", registerLoadTakemuraDAT, ".dat",
                 takemuraDat(65520, 65520, 1), LOADER_DAMAGED, kNone, 8194, LOADER_BILEVEL});
    c.push_back({"J1P 65520 x 65520, one row", registerLoadAVLJ1P, ".j1p", j1p(65520, 65520, 1), LOADER_DAMAGED,
                 kNone, 8190, LOADER_BILEVEL});
    c.push_back({"J1P 64 x 100, half the rows", registerLoadAVLJ1P, ".j1p", j1p(64, 100, 50), LOADER_OK,
                 LOADER_DAMAGED, 800, LOADER_BILEVEL});
    c.push_back({"Colorado 65535 x 65535 in 5 pairs", registerLoadColorado, ".col", colorado(65535, 65535, Bytes(10, 9)),
                 LOADER_DAMAGED, kNone, 5 * 255, LOADER_INDEXED});
    c.push_back({"Colorado 100 x 100, half the pixels", registerLoadColorado, ".col",
                 colorado(100, 100, Bytes(2 * 25, 200)), LOADER_OK, LOADER_DAMAGED, 5000, LOADER_INDEXED});
    c.push_back({"stored APF 65535 x 65535", registerLoadAPF, ".apf", apf(65535, 65535, 0, Bytes(100, 1)),
                 LOADER_DAMAGED, kNone, 100, LOADER_INDEXED});
    c.push_back({"LZW APF 30000 x 30000 in 100 bytes", registerLoadAPF, ".apf", apf(30000, 30000, 2, Bytes(100, 1)),
                 LOADER_DAMAGED, kNone, 100 * 8 * 4096 / 9, LOADER_INDEXED});
    c.push_back({"IAM PAT 65520 x 65520, one row", registerLoadIAMPAT, ".pat", iamPat(65520, 65520, 1),
                 LOADER_DAMAGED, kNone, 65520, LOADER_INDEXED});
    c.push_back({"IAM PAT 64 x 100, half the rows", registerLoadIAMPAT, ".pat", iamPat(64, 100, 50), LOADER_OK,
                 LOADER_DAMAGED, 6400, LOADER_INDEXED});
    c.push_back({"IAM BBI 65520 x 65520, one row", registerLoadIAMBBI, ".bbi", iamBbi(65520, 65520, 1),
                 LOADER_DAMAGED, kNone, 4 * 65520, LOADER_BILEVEL});
    c.push_back({"JC III 1344 hooks x 999999 picks, one present", registerLoadStaubliJC3, ".jc3", jc3(1344, 999999, 1),
                 LOADER_NOT_THIS, kNone, 168, LOADER_BILEVEL});
    c.push_back({"JC III 8064 hooks x 65520 picks, one present", registerLoadStaubliJC3, ".jc3",
                 jc3(8064, 65520, 1), LOADER_DAMAGED, kNone, 1008, LOADER_BILEVEL});
    c.push_back({"JC III 1344 hooks x 100 picks, half present", registerLoadStaubliJC3, ".jc3", jc3(1344, 100, 50),
                 LOADER_OK, LOADER_DAMAGED, 16800, LOADER_BILEVEL});
    // The weave preview's compressed end image: zlib, 1032 bytes per byte.
    c.push_back({"weave file of 65520 x 65520 ends and picks in a 20-byte block", registerLoadWeave, "",
                 text("#BINDING\n#DIM=65520 65520,2\n#BETMAP=20\n" + std::string(20, 'x') + "#END\n"),
                 LOADER_DAMAGED, kNone, 20 * 1032, LOADER_BILEVEL});
    c.push_back({"Bonas 65535 hooks x 65535 picks", registerLoadBonas, ".ep", bonas(65535, 65535, 0),
                 LOADER_DAMAGED, kNone, 0, LOADER_BILEVEL});
    c.push_back({"Bonas 64 hooks x 100 picks, half present", registerLoadBonas, ".ep", bonas(64, 100, 50),
                 LOADER_OK, LOADER_DAMAGED, 1200, LOADER_BILEVEL});
    return c;
}

TEST(Plausibility, ClaimsBeyondTheDataAreRefusedBeforeAllocating) {
    returnLoaderFunctions(-1, nullptr);  // the thread's keyword tables
    FixtureDir dir;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("f", c.ending, c.file);
        LoadRequest q;
        q.registration = c.registration;
        q.type = c.type;
        const int64_t before = allocated.load();
        peakAllocated.store(before);
        Loaded r = load(path, q);
        const int64_t peak = peakAllocated.load() - before;
        EXPECT_EQ(r.rc, c.tryCode);
        if (r.rc == LOADER_OK) {
            EXPECT_EQ(r.band, c.bandCode);
        }
        if (Q_COUNT_ALLOCATIONS) {
            EXPECT_LT(peak, 64 * kMiB + 2 * c.decodable) << "peak " << peak;
        }
        // A probe answers the same for a refused claim.
        if (c.tryCode != LOADER_OK && c.probeSame) {
            q.mode = 0;
            EXPECT_EQ(load(path, q).rc, c.tryCode);
        }
    }
}

// ---------------------------------------------------------------------------
// Designs in several files: the picks of every part present count, and no
// more.

// A Staubli JC4 file or part: the 64-byte header, then `bytes` bytes of picks.
Bytes jc4(int hooks, uint32_t dataBytes, size_t bytes) {
    Bytes h(64, 0);
    put16be(h, 0, unsigned(hooks));
    memcpy(h.data() + 2, "DESIGN", 6);
    put32be(h, 20, dataBytes);
    h.resize(h.size() + bytes, 0xFF);
    return h;
}

// A Staubli JC4 e-mail part: the mail header, the JC4 header, picks from 9216.
Bytes jc4Mail(int part, int parts, uint32_t dataBytes, size_t bytes) {
    Bytes f(512, 0);
    f[0] = 'C';
    f[33] = uint8_t(part);
    f[34] = uint8_t(parts);
    f = f + jc4(1344, dataBytes, 0);
    f.resize(9216 + bytes, 0xFF);
    return f;
}

struct PartsCase {
    const char *what;
    void (*registration)();
    std::vector<std::pair<std::string, Bytes>> files;  // the first is opened
    int mode;
    int tryCode;
    int64_t decodable;
};

TEST(Plausibility, DesignsInPartsHoldNoMoreThanTheirParts) {
    const uint32_t sixteenMiB = 16u << 20;
    const uint32_t overSixteen = 100000 * 168;  // 100000 picks of 1344 hooks
    const Bytes tisPart(3 * 8190, 0x5A);        // the skipped row and two picks of 65520 hooks
    const PartsCase cases[] = {
        {"JC4 file of 1.5 MB claiming 4 GB", registerLoadStaubli, {{"big.jc4", jc4(1344, 0xFFFFFFF0, 1500000)}}, 1,
         LOADER_DAMAGED, 1500000},
        {"JC4 in two parts of 1.5 MB and 1 kB claiming 40 MB", registerLoadStaubli,
         {{"plan.jc4.01", jc4(1344, 240000 * 168, 1500000)}, {"plan.jc4.02", jc4(1344, 240000 * 168, 1024)}}, 1,
         LOADER_DAMAGED, 1501024},
        {"JC4 in two parts holding just over 16 MiB of picks", registerLoadStaubli,
         {{"full.jc4.01", jc4(1344, overSixteen, overSixteen / 2)},
          {"full.jc4.02", jc4(1344, overSixteen, overSixteen / 2)}},
         0, LOADER_OK, overSixteen},
        {"JC4 in two parts one pick short of their claim", registerLoadStaubli,
         {{"short.jc4.01", jc4(1344, overSixteen + 168, overSixteen / 2)},
          {"short.jc4.02", jc4(1344, overSixteen + 168, overSixteen / 2)}},
         0, LOADER_DAMAGED, overSixteen},
        {"JC4 e-mail in two parts claiming 4 GB", registerLoadStaubliJC4email,
         {{"PLANA.DAT", jc4Mail(1, 2, 0xFFFFFFF0, 168)}, {"PLANB.DAT", jc4Mail(2, 2, 0xFFFFFFF0, 168)}}, 1,
         LOADER_DAMAGED, 336},
        {"JC4 e-mail of 16 MiB of picks in one part", registerLoadStaubliJC4email,
         {{"MAIL.JC4", jc4Mail(1, 1, sixteenMiB + 168, 168)}}, 1, LOADER_DAMAGED, 168},
        {"JC III in two parts of 10 picks claiming 65520", registerLoadStaubliJC3,
         {{"plan.jc3.01", jc3(8064, 65520, 10, 10)}, {"plan.jc3.02", jc3(8064, 65520, 10, 10)}}, 1, LOADER_DAMAGED,
         20 * 1008},
        {"JC5 in two parts of one pick claiming 65520 x 65520", registerLoadStaubliJC5,
         {{"plan.j01", jc5(65520, 65520, 1, 0x10101)}, {"plan.j02", jc5(65520, 65520, 1, 0x20101)}}, 1,
         LOADER_DAMAGED, 2 * 8190},
        {"TIS in three parts of two picks claiming 65520 x 65520", registerLoadTis,
         {{"SBIG.P", text(tisHeader(65520, 65520, 3))}, {"DBIG.S01", tisPart}, {"DBIG.S02", tisPart},
          {"DBIG.S03", tisPart}},
         1, LOADER_DAMAGED, 6 * 8190},
        {"TIS in one part of two picks claiming 65520 x 65520", registerLoadTis,
         {{"SONE.P", text(tisHeader(65520, 65520, 1))}, {"DONE.S01", tisPart}}, 1, LOADER_DAMAGED, 2 * 8190},
    };
    for (const PartsCase &c : cases) {
        SCOPED_TRACE(c.what);
        qtest::TempDir dir;
        for (const auto &[name, bytes] : c.files) ASSERT_TRUE(qtest::writeFile(dir.file(name), bytes));
        std::string path = dir.file(c.files.front().first);
        LoadRequest q;
        q.registration = c.registration;
        q.type = LOADER_BILEVEL;
        q.mode = c.mode;
        const int64_t before = allocated.load();
        peakAllocated.store(before);
        Loaded r = load(path, q);
        const int64_t peak = peakAllocated.load() - before;
        EXPECT_EQ(r.rc, c.tryCode);
        if (Q_COUNT_ALLOCATIONS) {
            EXPECT_LT(peak, 64 * kMiB + 2 * c.decodable) << "peak " << peak;
        }
    }
}

// A progressive JPEG whose data can fill its blocks, loaded with too little
// address space for the decoder's whole-image buffers: out of memory (2),
// not "not this format".
TEST(Plausibility, JpegOutOfMemoryIsCodeTwo) {
    if (!Q_COUNT_ALLOCATIONS) GTEST_SKIP() << "the sanitizers reserve address space of their own";
    FixtureDir dir;
    // 4096 x 4096: 262144 blocks of 128 bytes of coefficients (32 MiB) and
    // one bit each in the first scan.
    const std::string path = dir.write("big", ".jpg", jpeg(4096, 4096, true, 262144 / 8 + 16));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE *f = fopen("/proc/self/statm", "r")) {
            if (fscanf(f, "%ld", &pages) != 1) pages = 0;
            fclose(f);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(16 * kMiB);
        struct rlimit rl = {limit, limit};
        if (pages <= 0 || setrlimit(RLIMIT_AS, &rl) != 0) _exit(100);
        LoadRequest q;
        q.registration = registerLoadJPEG;
        _exit(load(path, q).rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), LOADER_NO_MEMORY);
    // With room enough the same file loads.
    LoadRequest q;
    q.registration = registerLoadJPEG;
    EXPECT_EQ(load(path, q).code(), LOADER_OK);
}

TEST(Plausibility, CountingSeesTheAllocations) {
    if (!Q_COUNT_ALLOCATIONS) GTEST_SKIP() << "the sanitizers bring their own allocator";
    const int64_t before = allocated.load();
    peakAllocated.store(before);
    void *p = malloc(size_t(8 * kMiB));
    memset(p, 1, size_t(8 * kMiB));
    free(p);
    EXPECT_GE(peakAllocated.load() - before, 8 * kMiB);
}

}  // namespace
