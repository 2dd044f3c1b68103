// Nedgraphics designs: the .PAT design and the chunked .DES design.
#include <new>
#include <string>
#include <vector>

#include "loader_internal.h"

using namespace qload;

namespace {

// ---------------------------------------------------------------- .PAT

struct PatState {
    FILE *file = nullptr;
    int width = 0;
};
// One design per thread: the try, band and end calls of a load must come from the same thread to
// meet the same open file.
thread_local PatState pat;

// Can be called with nothing open, so both the error paths and the end of a load may use it.
void patClose() {
    if (pat.file) fclose(pat.file);
    pat.file = nullptr;
}

// Rejects by name and header before touching the state, then leaves the file open just past its
// 1536 header bytes, where patLoadBand starts reading.
int patTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int) {
    if (!endsWithNoCase(path, ".pat")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    int64_t size = loadImgLastFilesize();
    if (!h || size < 20) return LOADER_NOT_THIS;
    int w = static_cast<int>(rd16be(h)), ht = static_cast<int>(rd16be(h + 2));
    // The four size bytes must be repeated at offset 8, and the file must hold one byte per pixel
    // after the header: 100 x 50 needs 1536 + 5000 = 6536 bytes. The product is taken in 64 bits
    // so that large sides cannot overflow it.
    if (!sideInRange(w) || !sideInRange(ht) || rd32be(h + 4) != 0x00010001 || memcmp(h, h + 8, 4) != 0 || h[16] != 0 ||
        h[17] != 0 || size < 1536 + static_cast<int64_t>(w) * ht)
        return LOADER_NOT_THIS;
    int r = static_cast<int>(rd16be(h + 18));
    patClose();
    pat.file = qbase::fopenRegularFile(path, "rb");
    if (!pat.file) return LOADER_CANNOT_READ;
    unsigned char hdr[1536];
    if (fread(hdr, 1, sizeof hdr, pat.file) != sizeof hdr) {
        patClose();
        return LOADER_NOT_THIS;
    }
    // The colours lie in three planes of 256 bytes, not as triples, and the planes are not in
    // palette order: entry 5 takes its bytes from offsets 773, 517 and 1029.
    for (int i = 0; i < 256; i++) {
        palette[3 * i] = hdr[768 + i];
        palette[3 * i + 1] = hdr[512 + i];
        palette[3 * i + 2] = hdr[1024 + i];
    }
    pat.width = w;
    reportImage(type, LOADER_INDEXED, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 0, firstPart, info,
                "Nedgraphics PAT");
    // The decimal digits of r hold both resolutions, in tens: 1208 splits into 12 and 8 and gives
    // 120000 and 80000, while 45 splits into 4 and 5 and gives 40000 and 50000. Below 11 the
    // values left by reportImage stand. This has to follow reportImage, which is handed the same
    // two pointers.
    if (r >= 100) {
        *dpiX = 10000 * (r / 100);
        *dpiY = 10000 * (r % 100);
    } else if (r >= 11) {
        *dpiX = 10000 * (r / 10);
        *dpiY = 10000 * (r % 10);
    }
    return LOADER_OK;
}

// The file position is the only record of the next row, so bands have to be asked for in order
// from the top of the data.
int patLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!pat.file) return LOADER_DAMAGED;
    return readRows(pat.file, buffer, rows, stride, pat.width) ? LOADER_OK : LOADER_DAMAGED;
}

int patEndLoad() {
    patClose();
    return 0;
}

// ---------------------------------------------------------------- .DES (NIFF)

struct DesStateLoadNedgraphics {
    std::vector<unsigned char> image;  // rows padded to a multiple of 4 bytes
    int width = 0, height = 0;
    int64_t rowBytes = 0;
    // First row not yet delivered; a new try sets it back to 0 and each band moves it on.
    int nextRow = 0;
};
// Holds the whole decoded picture between try and band, since the .DES file is already closed when
// the try returns.
thread_local DesStateLoadNedgraphics desLoadNedgraphics;

struct Chunk {
    // Four characters and a closing zero, so the tag can be used as a string.
    char tag[5] = {};
    bool container = false;
    int64_t length = 0;
};

// The pixel data's run-length code: "FF n v" gives at most 256 bytes for 3
// bytes, the longest run per byte triple.
int64_t desDecodedBound(int64_t dataBytes) { return expansionBound(dataBytes, 256, 3); }

// Steps through the nested chunks by recursion. Sizes and resolution end up in its public fields,
// palette entries go straight to the caller's array and pixels to this thread's
// desLoadNedgraphics. Without `load` it passes over palette and pixels. The file is borrowed: the
// caller opens and closes it.
class DesWalker {
public:
    DesWalker(FILE *f, bool load, unsigned char *palette) : f_(f), load_(load), palette_(palette) {}

    int dpiX = 0, dpiY = 0, width = 0, height = 0;
    int64_t dataBytes = -1;  // length of the pixel-data chunk, -1 before one is seen

    // Walks the chunks between the current position and `end`; `level` says
    // which chunks count there. Returns a loader code.
    int walk(int64_t end, int level) {
        // Each round reads at least a 12-byte header, so even chunks of length 0 bring the walk
        // nearer to `end`.
        while (ftello(f_) < end) {
            Chunk c;
            int rc = readHeader(end, c);
            if (rc != LOADER_OK) return rc;
            // Taken before a handler runs, because the handlers move the file position.
            int64_t dataEnd = ftello(f_) + c.length;
            std::string tag = c.tag;
            // Level 0 is the top of the file, 1 the inside of CPAT, 2 of CPAP, 3 of CRPI and 4 of
            // CDIB. Levels 2 to 4 open no further containers, so the recursion stays at most three
            // calls deep whatever the file nests.
            if (level == 0 && tag == "CPAT" && c.container) {
                rc = walk(dataEnd, 1);
            } else if (level == 1 && tag == "CPAP" && c.container) {
                rc = walk(dataEnd, 2);
            } else if (level == 1 && tag == "CRPI" && c.container && load_) {
                // No tag is used at level 3: the chunks in there are just stepped over, but a
                // malformed one still fails the load.
                rc = walk(dataEnd, 3);
            } else if (level == 1 && tag == "CDIB" && c.container) {
                rc = walk(dataEnd, 4);
            } else if (level == 2 && tag == "PAP0") {
                rc = readPap0(c);
            } else if (level == 4 && tag == "DHDR") {
                rc = readDhdr(c);
            } else if (level == 4 && tag == "DPAL" && load_) {
                rc = readDpal(c);
            } else if (level == 4 && tag == "DDAT" && load_) {
                dataBytes = c.length;
                rc = readDdat(c);
            } else {
                // Noted even when the pixels are not decoded, so that desTryLoadLoadNedgraphics
                // can hold the claimed size against it in a header-only call too.
                if (level == 4 && tag == "DDAT") dataBytes = c.length;
                rc = skip(c);  // read over or skipped: the walk only needs its length
            }
            if (rc != LOADER_OK) return rc;
            // Handlers may read less than the chunk holds: of a 20-byte PAP0 only 8 bytes are
            // read, and the seek passes the other 12.
            if (ftello(f_) != dataEnd && fseeko(f_, static_cast<off_t>(dataEnd), SEEK_SET) != 0)
                return LOADER_NOT_THIS;
        }
        return LOADER_OK;
    }

private:
    // A header is 12 bytes: the tag, a byte that is 0 for containers, three bytes not looked at,
    // and the little-endian length of what follows.
    int readHeader(int64_t end, Chunk &c) {
        unsigned char h[12];
        if (ftello(f_) + 12 > end || fread(h, 1, 12, f_) != 12) return LOADER_NOT_THIS;
        memcpy(c.tag, h, 4);
        c.container = h[4] == 0;
        c.length = rd32le(h + 8);
        // Keeps a child inside its parent, and also limits what readData will allocate to bytes
        // that lie before `end`.
        if (ftello(f_) + c.length > end) return LOADER_NOT_THIS;  // the chunk cannot be read whole
        return LOADER_OK;
    }
    int skip(const Chunk &c) { return fseeko(f_, static_cast<off_t>(c.length), SEEK_CUR) == 0 ? LOADER_OK : LOADER_NOT_THIS; }
    // False for a short read as well as for lack of memory; an empty chunk succeeds without
    // reading.
    bool readData(const Chunk &c, std::vector<unsigned char> &data) {
        try {
            data.resize(static_cast<size_t>(c.length));
        } catch (const std::bad_alloc &) {
            return false;
        }
        return data.empty() || fread(data.data(), 1, data.size(), f_) == data.size();
    }
    int readPap0(const Chunk &c) {
        if (c.length < 8) return skip(c);
        unsigned char d[8];
        if (fread(d, 1, 8, f_) != 8) return LOADER_NOT_THIS;
        dpiX = static_cast<int>(rd32le(d) * 1000);
        dpiY = static_cast<int>(rd32le(d + 4) * 1000);
        return LOADER_OK;
    }
    int readDhdr(const Chunk &c) {
        if (c.length < 8) return skip(c);
        unsigned char d[8];
        if (fread(d, 1, 8, f_) != 8) return LOADER_NOT_THIS;
        uint32_t w = rd32le(d), h = rd32le(d + 4);
        // A plain cast could turn a huge value negative, 0xFFFFFFFF into -1; this way it reaches
        // the range check as a large positive number.
        width = w > 65535 ? 0x7fffffff : static_cast<int>(w);
        height = h > 65535 ? 0x7fffffff : static_cast<int>(h);
        return LOADER_OK;
    }
    int readDpal(const Chunk &c) {
        // 1028 is the count plus 256 entries of 4 bytes, so the loop below cannot write past the
        // 768 bytes of the palette.
        if (c.length < 4 || c.length > 1028) return skip(c);  // a palette chunk never holds more
        std::vector<unsigned char> d;
        if (!readData(c, d)) return LOADER_NOT_THIS;
        int64_t count = rd32le(d.data());
        int64_t room = (c.length - 4) / 4;
        // The count is cut to the entries really present: a chunk of 68 bytes has room for (68 -
        // 4) / 4 = 16, whatever it claims.
        if (count > room) {
            printf(".DES palette too big: %d\n", static_cast<int>(count));
            count = room;
        }
        // The colour bytes are stored in reverse, with a fourth that is ignored: 10 20 30 00
        // becomes 30 20 10. Entries from `count` on are left as the caller had them.
        for (int64_t i = 0; i < count; i++) {
            palette_[3 * i] = d[4 + 4 * i + 2];
            palette_[3 * i + 1] = d[4 + 4 * i + 1];
            palette_[3 * i + 2] = d[4 + 4 * i];
        }
        return LOADER_OK;
    }
    int readDdat(const Chunk &c) {
        // The pixel data needs the size from its header chunk first.
        if (!sideInRange(width) || !sideInRange(height)) return LOADER_DAMAGED;
        // Rounded up to a multiple of 4: a width of 101 gives rows of 104 bytes.
        desLoadNedgraphics.rowBytes = (static_cast<int64_t>(width) + 3) / 4 * 4;
        if (!claimWithin(height, desLoadNedgraphics.rowBytes, desDecodedBound(c.length))) return LOADER_DAMAGED;
        std::vector<unsigned char> d;
        if (!readData(c, d)) return LOADER_NOT_THIS;
        try {
            // Zero-filled first, so pixels that the data does not reach keep index 0.
            desLoadNedgraphics.image.assign(static_cast<size_t>(desLoadNedgraphics.rowBytes * height), 0);
        } catch (const std::bad_alloc &) {
            return LOADER_NO_MEMORY;
        }
        const size_t cap = desLoadNedgraphics.image.size();
        size_t out = 0, pos = 4;
        // Clips at the end of the image but counts the full run: with 100 bytes of room and `out`
        // at 98, a run of 5 writes 2 and moves `out` to 103, after which nothing more is written.
        auto put = [&](unsigned char v, size_t n) {
            size_t take = out < cap ? (n < cap - out ? n : cap - out) : 0;
            memset(desLoadNedgraphics.image.data() + out, v, take);
            out += n;
        };
        // The data is a row of blocks, each with its packed and unpacked length in front. A zero
        // length ends it. The unpacked length is not used otherwise: output simply continues from
        // block to block.
        while (pos + 8 <= d.size()) {
            int64_t packed = rd32le(d.data() + pos), unpacked = rd32le(d.data() + pos + 4);
            pos += 8;
            if (packed <= 0 || unpacked <= 0) break;
            // A last block that claims more than the chunk holds is decoded as far as its bytes
            // go.
            size_t blockEnd = pos + static_cast<size_t>(packed) < d.size() ? pos + static_cast<size_t>(packed) : d.size();
            while (pos < blockEnd) {
                // FF 03 07 gives three pixels of 07, and a count of 0 stands for 256. Other bytes
                // are single pixels, as is an FF with fewer than two bytes after it in its block;
                // runs do not cross blocks.
                if (d[pos] == 0xFF && blockEnd - pos >= 3) {
                    size_t n = d[pos + 1] ? d[pos + 1] : 256;
                    put(d[pos + 2], n);
                    pos += 3;
                } else {
                    put(d[pos], 1);
                    pos++;
                }
            }
        }
        return LOADER_OK;
    }

    FILE *f_;
    bool load_;
    unsigned char *palette_;
};

// With a nonzero mode the whole picture is decoded here and the bands merely copy it; with mode 0
// no image is kept and a band call fails.
int desTryLoadLoadNedgraphics(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int mode) {
    if (!endsWithNoCase(path, ".des")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    int64_t size = loadImgLastFilesize();
    if (!h || size < 4 || memcmp(h, "NIFF", 4) != 0) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    unsigned char root[16];
    // These 16 bytes are a complete chunk of their own, so the walk begins right behind them, at
    // the first top-level chunk.
    if (fread(root, 1, 16, f) != 16 || memcmp(root, "NIFF", 4) != 0 || root[4] != 1 || root[5] || root[6] ||
        root[7] || rd32le(root + 8) != 4 || memcmp(root + 12, "DSGN", 4) != 0) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    desLoadNedgraphics.image.clear();
    // clear() alone keeps the capacity, which would hold on to the memory of the previous picture.
    desLoadNedgraphics.image.shrink_to_fit();
    desLoadNedgraphics.nextRow = 0;
    DesWalker walker(f, mode != 0, palette);
    int rc = walker.walk(size, 0);
    fclose(f);
    if (rc == LOADER_OK && (!sideInRange(walker.width) || !sideInRange(walker.height))) rc = LOADER_NOT_THIS;
    // A size that the pixel data cannot fill (without pixel data only the band fails).
    if (rc == LOADER_OK && walker.dataBytes >= 0 &&
        !claimWithin(walker.height, (static_cast<int64_t>(walker.width) + 3) / 4 * 4, desDecodedBound(walker.dataBytes)))
        rc = LOADER_DAMAGED;
    // A chunk after the pixel data can still fail the walk, so an image already decoded is
    // dropped.
    if (rc != LOADER_OK) {
        desLoadNedgraphics.image.clear();
        return rc;
    }
    desLoadNedgraphics.width = walker.width;
    desLoadNedgraphics.height = walker.height;
    desLoadNedgraphics.rowBytes = (static_cast<int64_t>(desLoadNedgraphics.width) + 3) / 4 * 4;
    // A second DHDR after the pixels can do this: 100 x 50 decoded to 5000 bytes, then 100 x 60
    // claimed. The band would copy 6000 bytes from the smaller image.
    if (!desLoadNedgraphics.image.empty() && desLoadNedgraphics.image.size() != static_cast<size_t>(desLoadNedgraphics.rowBytes * desLoadNedgraphics.height))
        desLoadNedgraphics.image.clear();  // the size changed after the pixel data: no image
    reportImage(type, LOADER_INDEXED, width, desLoadNedgraphics.width, height, desLoadNedgraphics.height, dpiX, dpiY, mulX, mulY, bottomUp, 1,
                firstPart, info, "Nedgraphics DES");
    *dpiX = walker.dpiX;
    *dpiY = walker.dpiY;
    return LOADER_OK;
}

int desLoadBandLoadNedgraphics(unsigned char *buffer, int rows, int stride) {
    if (desLoadNedgraphics.image.empty()) return LOADER_DAMAGED;
    // A band asking for more rows than are left is refused whole, with nextRow unmoved.
    if (rows > desLoadNedgraphics.height - desLoadNedgraphics.nextRow) return LOADER_DAMAGED;
    // The shorter of the two row lengths: a stride of 101 drops the padding of a 104-byte row,
    // while a wider stride leaves its extra bytes untouched.
    const size_t copy = desLoadNedgraphics.rowBytes < stride ? static_cast<size_t>(desLoadNedgraphics.rowBytes) : static_cast<size_t>(stride);
    for (int r = 0; r < rows; r++, desLoadNedgraphics.nextRow++)
        memcpy(buffer + static_cast<size_t>(r) * static_cast<size_t>(stride),
               desLoadNedgraphics.image.data() + static_cast<size_t>(desLoadNedgraphics.nextRow) * static_cast<size_t>(desLoadNedgraphics.rowBytes), copy);
    return LOADER_OK;
}

int desEndLoadLoadNedgraphics() {
    desLoadNedgraphics.image.clear();
    desLoadNedgraphics.image.shrink_to_fit();
    return 0;
}

}  // namespace

extern "C" void registerLoadNedgraphicsPAT(void) { registerLoader(patTryLoad, patLoadBand, patEndLoad); }
extern "C" void registerLoadNedgraphicsDES(void) { registerLoader(desTryLoadLoadNedgraphics, desLoadBandLoadNedgraphics, desEndLoadLoadNedgraphics); }
