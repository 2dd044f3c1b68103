// Jacquard designs of other CAD systems and design programs: JacquArt .APF,
// AVL .J1P, Colorado, EAT, Grosse .WEA and the two IAM formats.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "loader_internal.h"

using namespace qload;

namespace {

// ---------------------------------------------------------------- JacquArt .APF

struct ApfState {
    // Opened by apfTryLoad and left just past the 1536-byte header, so apfLoadBand reads on from
    // there without a seek. It stays open until apfEndLoad or the next file that gets as far as
    // being opened.
    FILE *file = nullptr;
    int width = 0, height = 0;
    bool compressed = false;
};
thread_local ApfState apf;

// The GIF code stream for 8-bit pixels, packed in length-prefixed sub-blocks.
class ApfDecoder {
public:
    // Takes the first sub-block's length at once, so the first byte nextByte hands out is code
    // data. With no input blockLeft_ stays 0 and nextByte reports the end.
    ApfDecoder(const unsigned char *data, size_t size) : data_(data), size_(size) {
        if (size_) blockLeft_ = data_[pos_++];
    }

    // Decodes into `out` (capacity `cap`); returns the bytes written.
    size_t decode(unsigned char *out, size_t cap) {
        size_t written = 0;
        // Codes 0 to 255 are literal bytes, 256 clears the table and 257 ends the stream, so the
        // first free entry is 258. A `prev` of -1 means that no string has been written since the
        // start or the last clear.
        int codeSize = 9, nextFree = 258, prev = -1;
        unsigned char first = 0;
        // Writes the string of one code and leaves its first byte in `first`. It returns false
        // once `out` is full, which ends the decoding.
        auto emit = [&](int code) -> bool {
            // Unwind the chain into the stack, then write it out.
            int sp = 0;
            // A chain gives its bytes last to first, hence the stack. Each entry's prefix is a
            // code lower than its own, so the walk ends. The limit of 4096 leaves room in the
            // 4097-byte stack for the literal pushed after the loop.
            while (code >= 258 && sp < 4096) {
                stack_[sp++] = suffix_[code];
                code = prefix_[code];
            }
            stack_[sp++] = static_cast<unsigned char>(code);
            first = static_cast<unsigned char>(code);
            while (sp > 0) {
                if (written >= cap) return false;
                out[written++] = stack_[--sp];
            }
            return true;
        };
        for (;;) {
            int code = nextCode(codeSize);
            if (code < 0 || code == 257) break;
            // Tested before the check for a full table, so a clear code that arrives when all 4096
            // entries are taken still starts a new table.
            if (code == 256) {
                codeSize = 9;
                nextFree = 258;
                prev = -1;
                continue;
            }
            if (prev < 0) {
                if (code >= 258) code = 0;  // a first code after a clear is a literal
                if (!emit(code)) break;
                prev = code;
                continue;
            }
            if (nextFree >= 4096) break;  // table full and no clear code: the stream ends
            int entry;
            if (code < nextFree) {
                // The string is written before the new entry is made, because that entry is the
                // previous string plus the first byte of this one, which emit leaves in `first`.
                if (!emit(code)) break;
                entry = nextFree;
                prefix_[entry] = static_cast<uint16_t>(prev);
                suffix_[entry] = first;
            } else if (code == nextFree) {
                // The code being defined: the previous string plus its own first byte.
                entry = nextFree;
                // Here the entry has to be complete before emit can unwind it. With prev 65 and
                // nextFree 258, code 258 gets prefix 65 and suffix 65, and gives the two bytes 65
                // 65.
                prefix_[entry] = static_cast<uint16_t>(prev);
                int c = prev;
                while (c >= 258) c = prefix_[c];
                suffix_[entry] = static_cast<unsigned char>(c);
                if (!emit(entry)) break;
            } else {
                break;  // a code beyond the table: the stream is damaged
            }
            nextFree++;
            // Codes widen as soon as the next free entry no longer fits: once entry 511 is made,
            // nextFree is 512 and the next code is read with 10 bits. The width stops at 12, which
            // is enough for the 4096 entries.
            if (nextFree == (1 << codeSize) && codeSize < 12) codeSize++;
            prev = code;
        }
        return written;
    }

private:
    // Gives the next data byte and steps over the length byte that opens each sub-block. The
    // result is -1 at the end of the input, even when the current block claims more bytes than are
    // there.
    int nextByte() {
        while (blockLeft_ == 0) {
            if (pos_ >= size_) return -1;
            blockLeft_ = data_[pos_++];
            if (blockLeft_ == 0) return -1;  // the terminating empty block
        }
        if (pos_ >= size_) return -1;
        blockLeft_--;
        return data_[pos_++];
    }
    // Codes are packed from the lowest bit up. For 9 bits, the bytes 0x00 0x03 make 0x300: the low
    // 9 bits are 256, the clear code, and the remaining 7 bits begin the next code. At most 11
    // bits wait when a byte is added, so the 32-bit buffer can't overflow. Leftover bits too few
    // for a code are dropped at the end.
    int nextCode(int bits) {
        while (bitCount_ < bits) {
            int b = nextByte();
            if (b < 0) return -1;
            bitBuf_ |= static_cast<uint32_t>(b) << bitCount_;
            bitCount_ += 8;
        }
        int code = static_cast<int>(bitBuf_ & ((1u << bits) - 1));
        bitBuf_ >>= bits;
        bitCount_ -= bits;
        return code;
    }

    const unsigned char *data_;
    size_t size_, pos_ = 0;
    unsigned blockLeft_ = 0;
    uint32_t bitBuf_ = 0;
    int bitCount_ = 0;
    // Entries 258 up to nextFree - 1 are the valid ones. A clear leaves the old values in place,
    // and decode doesn't reach them because it refuses codes above nextFree.
    uint16_t prefix_[4096] = {};
    unsigned char suffix_[4096] = {};
    unsigned char stack_[4097] = {};
};

int apfTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int) {
    if (!endsWithNoCase(path, ".apf")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() < 4) return LOADER_NOT_THIS;
    // Both sides are 16-bit big-endian numbers in the first four bytes. The format is known by its
    // name ending, so a zero side is one of the few signs that the file is something else.
    int w = static_cast<int>(rd16be(h)), ht = static_cast<int>(rd16be(h + 2));
    if (w == 0 || ht == 0) return LOADER_NOT_THIS;
    closeFile(apf.file);
    apf.file = qbase::fopenRegularFile(path, "rb");
    if (!apf.file) return LOADER_CANNOT_READ;
    unsigned char hdr[1536];
    if (fread(hdr, 1, sizeof hdr, apf.file) != sizeof hdr) {
        closeFile(apf.file);
        return LOADER_NOT_THIS;
    }
    int compression = hdr[1344];
    if (compression != 0 && compression != 2) {
        closeFile(apf.file);
        return LOADER_NOT_THIS;
    }
    apf.compressed = compression == 2;
    // Compressed pixels are LZW codes of 9 bits or more, each giving at most
    // 4096 bytes; stored pixels are a byte each.
    const int64_t dataBytes = fileSize(apf.file) - 1536;
    // The compressed bound is counted in bits, hence dataBytes * 8 against 9 bits for the shortest
    // code. It keeps a small file from claiming a picture that its data could not fill.
    if (!claimWithin(ht, w, apf.compressed ? expansionBound(dataBytes * 8, 4096, 9) : dataBytes)) {
        closeFile(apf.file);
        return LOADER_DAMAGED;
    }
    apf.width = w;
    apf.height = ht;
    for (int i = 0; i < 256; i++) {
        // The colours are stored as three planes of 256 bytes, with green at 512, red at 768 and
        // blue at 1024, and are interleaved here into red, green, blue triples.
        palette[3 * i] = hdr[768 + i];
        palette[3 * i + 1] = hdr[512 + i];
        palette[3 * i + 2] = hdr[1024 + i];
    }
    reportImage(type, LOADER_INDEXED, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info,
                "CSS JacquArt APF");
    return LOADER_OK;
}

// Stored pixels are read band by band from the file position. The compressed branch drains the
// file on its first call, so that call has to ask for the whole picture.
int apfLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!apf.file) return LOADER_DAMAGED;
    if (!apf.compressed) return readRows(apf.file, buffer, rows, stride, apf.width) ? LOADER_OK : LOADER_DAMAGED;
    // The code stream runs to the end of the file; the last row comes first.
    std::vector<unsigned char> stream;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, apf.file)) > 0) stream.insert(stream.end(), chunk, chunk + n);
    if (rows <= 0) return LOADER_OK;
    size_t w = static_cast<size_t>(apf.width);
    // Filled with zeros so that pixels the code stream doesn't reach have index 0. A short stream
    // therefore still gives a full band and LOADER_OK.
    std::vector<unsigned char> pixels(w * static_cast<size_t>(rows), 0);
    auto decoder = std::make_unique<ApfDecoder>(stream.data(), stream.size());
    decoder->decode(pixels.data(), pixels.size());
    size_t copy = w < static_cast<size_t>(stride) ? w : static_cast<size_t>(stride);
    // Turns the rows over: with 3 rows, decoded row 0 goes to buffer row 2 and decoded row 2 to
    // buffer row 0. The copy is cut to the stride when a row is wider than that.
    for (int k = 0; k < rows; k++)
        memcpy(buffer + static_cast<size_t>(rows - 1 - k) * static_cast<size_t>(stride), pixels.data() + k * w, copy);
    return LOADER_OK;
}

int apfEndLoad() {
    closeFile(apf.file);
    return 0;
}

// ---------------------------------------------------------------- AVL .J1P

struct J1pState {
    FILE *file = nullptr;
    int width = 0;
};
thread_local J1pState j1p;

int j1pTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int) {
    if (!endsWithNoCase(path, ".j1p")) return LOADER_NOT_THIS;
    closeFile(j1p.file);
    j1p.file = qbase::fopenRegularFile(path, "rb");
    if (!j1p.file) return LOADER_CANNOT_READ;
    unsigned char h[256];
    // The read also places the file at byte 256, where the rows begin and where j1pLoadBand goes
    // on reading.
    if (fread(h, 1, sizeof h, j1p.file) != sizeof h) {
        closeFile(j1p.file);
        return LOADER_CANNOT_READ;
    }
    int w = static_cast<int>(rd16be(h + 9)), ht = static_cast<int>(rd16be(h + 11));
    // The name ending has already settled the format, so a wrong first byte or a side out of range
    // is reported as damage and not as another kind of file.
    if (h[0] != 0x5F || !sideInRange(w) || !sideInRange(ht)) {
        closeFile(j1p.file);
        return LOADER_DAMAGED;
    }
    // A row takes whole bytes: 10 pixels need (10 + 7) / 8 = 2.
    if (!claimWithin(ht, (w + 7) / 8, fileSize(j1p.file) - 256)) {  // rows stored as they are
        closeFile(j1p.file);
        return LOADER_DAMAGED;
    }
    j1p.width = w;
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info,
                "AVL J1P");
    return LOADER_OK;
}

int j1pLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!j1p.file) return LOADER_DAMAGED;
    if (!readRows(j1p.file, buffer, rows, stride, (j1p.width + 7) / 8)) return LOADER_DAMAGED;
    // The conversion runs over rows * stride bytes in one go, so the padding at the end of each
    // row is converted as well.
    if (rows > 0) reverseNegateBytes(buffer, rows * stride, 0);
    return LOADER_OK;
}

int j1pEndLoad() {
    closeFile(j1p.file);
    return 0;
}

// ---------------------------------------------------------------- Colorado

struct ColoradoState {
    FILE *file = nullptr;
    int width = 0;
};
thread_local ColoradoState colorado;

int coloradoTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                    unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int) {
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h) return LOADER_NOT_THIS;
    int64_t size = loadImgLastFilesize();
    if (size < 512) return LOADER_NOT_THIS;
    // This loader doesn't look at the file's name, so the format has to be told by its content:
    // these fixed zero bytes, the 25 after them, and sizes that agree with each other.
    for (int i : {0, 1, 2, 3, 12, 13, 14, 15, 16, 17, 18})
        if (h[i] != 0) return LOADER_NOT_THIS;
    if (h[19] != 25) return LOADER_NOT_THIS;  // decimal 25 (0x19)
    int w = static_cast<int>(rd16be(h + 4)), ht = static_cast<int>(rd16be(h + 6));
    int64_t dataLen = rd32be(h + 8);
    // The data is the last dataLen bytes of the file, so its start is found by counting back from
    // the end. A file of 20000 bytes with dataLen 17952 has its data at 2048.
    int64_t dataStart = size - dataLen;
    if (w == 0 || ht == 0 || dataLen < 2 || dataStart < 1536 || dataStart > 10000) return LOADER_NOT_THIS;
    closeFile(colorado.file);
    colorado.file = qbase::fopenRegularFile(path, "rb");
    if (!colorado.file) return LOADER_CANNOT_READ;
    unsigned char hdr[512], pal[1536];
    bool ok = fread(hdr, 1, sizeof hdr, colorado.file) == sizeof hdr;
    // The cached header was checked up to byte 19; the rest of the 512 bytes must be zero too.
    // Each later step runs only while `ok` holds, so one exit closes the file for all failures.
    for (int i = 20; ok && i < 512; i++)
        if (hdr[i] != 0) ok = false;
    ok = ok && fread(pal, 1, sizeof pal, colorado.file) == sizeof pal;
    ok = ok && fseeko(colorado.file, static_cast<off_t>(dataStart), SEEK_SET) == 0;
    if (!ok) {
        closeFile(colorado.file);
        return LOADER_NOT_THIS;
    }
    for (int i = 0; i < 256; i++) {
        // A palette entry takes 6 bytes, two for each colour, and the first of each two is kept.
        // Entry 1 is thus read from bytes 6, 8 and 10.
        palette[3 * i] = pal[6 * i];
        palette[3 * i + 1] = pal[6 * i + 2];
        palette[3 * i + 2] = pal[6 * i + 4];
    }
    // Pixels are count and value pairs: at most 255 pixels per byte pair.
    if (!claimWithin(ht, w, expansionBound(dataLen, 255, 2))) {
        closeFile(colorado.file);
        return LOADER_DAMAGED;
    }
    colorado.width = w;
    reportImage(type, LOADER_INDEXED, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info,
                "Colorado");
    return LOADER_OK;
}

// Expands the runs until the band is full. A run may cross row ends, because row and column are
// worked out anew from the running pixel count: at width 10, a run of 25 fills two rows and half
// of the third.
int coloradoLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!colorado.file) return LOADER_DAMAGED;
    const int64_t total = static_cast<int64_t>(colorado.width) * rows;
    int64_t done = 0;
    unsigned char pair[2];
    while (done < total && fread(pair, 1, 2, colorado.file) == 2) {
        if (pair[0] == 0) return LOADER_DAMAGED;
        // The run is dropped whole and the next pair is tried, so a shorter run can still fill the
        // band. If none does, the file runs out and the result is LOADER_DAMAGED.
        if (done + pair[0] > total) continue;  // a run past the end of the band is lost
        for (int i = 0; i < pair[0]; i++, done++) {
            int64_t y = done / colorado.width, x = done % colorado.width;
            buffer[y * stride + x] = pair[1];
        }
    }
    return done == total ? LOADER_OK : LOADER_DAMAGED;
}

int coloradoEndLoad() {
    closeFile(colorado.file);
    return 0;
}

// ---------------------------------------------------------------- EAT

struct EatState {
    // The whole picture in its packed form, with no padding between rows, so a row may begin in
    // the middle of a byte. It is empty when the file was tried with mode 0.
    std::vector<unsigned char> pixels;
    int width = 0, height = 0, bits = 0, nextRow = 0;
};
thread_local EatState eat;

int eatTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int mode) {
    const unsigned char *h = loadImgCheckHeader(path);
    int64_t size = loadImgLastFilesize();
    if (!h || size < 20) return LOADER_NOT_THIS;
    int64_t w = rd32be(h), ht = rd32be(h + 4);
    int kind = h[12], depth = h[13], colours = h[14];
    if (!sideInRange(w) || !sideInRange(ht) || colours < 1 || rd32be(h + 12) == 512) return LOADER_NOT_THIS;
    int bits = 0;
    // Other kinds leave `bits` at 0. The next check then lets them pass with just one colour, and
    // eatLoadBand gives rows of zeros for them because no pixel data is stored.
    if (kind == 1 && depth == 1) bits = 4;
    else if (kind == 1 && depth == 3) bits = 8;
    else if (kind == 3) bits = 1;
    if (colours > (1 << bits)) return LOADER_NOT_THIS;
    const int64_t offset = bits == 1 ? 20 : 36;
    // Rounded up once for the picture and not for each row: 5 by 3 pixels of 4 bits are 60 bits,
    // which take 8 bytes. The colours follow directly after these bytes.
    const int64_t pixelBytes = (w * ht * bits + 7) / 8;
    const int64_t paletteBytes = bits == 1 ? 0 : 3 * static_cast<int64_t>(colours);
    if (size < offset + pixelBytes + paletteBytes) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    unsigned char hdr[36];
    if (fread(hdr, 1, sizeof hdr, f) != sizeof hdr) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    eat.width = static_cast<int>(w);
    eat.height = static_cast<int>(ht);
    eat.bits = bits;
    eat.nextRow = 0;
    // Drops the pixels of an earlier picture, so that a try with mode 0, which reads no pixels,
    // can't leave old ones to be delivered.
    eat.pixels.clear();
    if (mode != 0) {
        std::vector<unsigned char> data;
        // The size comes from the file's header, so a failed allocation is turned into an error
        // code here, and the file is closed on that path as well.
        try {
            data.resize(static_cast<size_t>(pixelBytes + paletteBytes));
        } catch (const std::bad_alloc &) {
            fclose(f);
            return LOADER_NO_MEMORY;
        }
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 ||
            (!data.empty() && fread(data.data(), 1, data.size(), f) != data.size())) {
            fclose(f);
            return LOADER_DAMAGED;
        }
        if (bits == 4 || bits == 8) {
            // Which indices the picture uses decides where the file's colours go.
            int64_t counts[256] = {};
            for (int64_t i = 0; i < pixelBytes; i++) {
                if (bits == 4) {
                    counts[data[i] >> 4]++;
                    counts[data[i] & 15]++;
                } else {
                    counts[data[i]]++;
                }
            }
            const unsigned char *entries = data.data() + pixelBytes;
            int next = 0;
            for (int e = 0; e < colours; e++) {
                int index;
                // With fewer than 125 colours, the entries go in order to the indices in use: if
                // the pixels use 0, 5 and 9, entries 0, 1 and 2 land there. With more colours,
                // entry 0 goes to index 1, entry 1 to index 2 and so on, and index 0 gets none.
                if (colours < 125) {
                    while (next < 256 && counts[next] == 0) next++;
                    index = next++;
                } else {
                    index = ++next;
                }
                // Reached when there are more colours than used indices, or when entry 255 would
                // go to index 256. The remaining entries are dropped.
                if (index > 255) break;
                memcpy(palette + 3 * index, entries + 3 * e, 3);
            }
            // Widens the range 0 to 63 to 3 to 255: (63, 0, 10) becomes (255, 3, 43). Pure black
            // becomes white. All 256 entries are covered, so one that got no colour from the file
            // also turns white if the caller passed it as zeros.
            for (int i = 0; i < 256; i++) {
                unsigned char *p = palette + 3 * i;
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
                    p[0] = p[1] = p[2] = 255;
                } else {
                    for (int c = 0; c < 3; c++) p[c] = static_cast<unsigned char>(4 * p[c] + 3);
                }
            }
            int used = 0;
            for (int i = 0; i < 256; i++) used += counts[i] != 0;
            // A picture that uses just the indices 1 and 127 gets black for 1 and white for 127,
            // whatever the file's colours are. This has to follow the loop above, which would turn
            // that black into white.
            if (used == 2 && counts[1] && counts[127]) {
                memset(palette + 3 * 127, 255, 3);
                memset(palette + 3, 0, 3);
            }
        }
        // Cuts off the colours read behind the pixels, so that eat.pixels holds pixel data alone.
        data.resize(static_cast<size_t>(pixelBytes));
        eat.pixels = std::move(data);
    }
    fclose(f);
    reportImage(type, bits == 1 ? LOADER_BILEVEL : LOADER_INDEXED, width, eat.width, height, eat.height, dpiX, dpiY,
                mulX, mulY, bottomUp, 1, firstPart, info, "EAT image");
    return LOADER_OK;
}

// Unpacks rows from memory, going on at nextRow from one call to the next. Rows asked for beyond
// the picture's height are left untouched, and the result is still LOADER_OK.
int eatLoadBand(unsigned char *buffer, int rows, int stride) {
    const int64_t w = eat.width;
    for (int r = 0; r < rows && eat.nextRow < eat.height; r++, eat.nextRow++) {
        unsigned char *row = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
        const int64_t base = static_cast<int64_t>(eat.nextRow) * w;  // pixel index of the row's first pixel
        if (eat.bits == 0 || eat.pixels.empty()) {
            memset(row, 0, static_cast<size_t>(eat.bits == 1 ? (w + 7) / 8 : w));
        } else if (eat.bits == 8) {
            memcpy(row, eat.pixels.data() + base, static_cast<size_t>(w));
        } else if (eat.bits == 4) {
            for (int64_t x = 0; x < w; x++) {
                // The pixel's place is counted from the start of the picture. At width 5, row 1
                // begins with pixel 5, which is the low half of byte 2.
                unsigned char b = eat.pixels[static_cast<size_t>((base + x) / 2)];
                row[x] = ((base + x) & 1) ? (b & 15) : (b >> 4);
            }
        } else {
            memset(row, 0, static_cast<size_t>((w + 7) / 8));
            // The bits are moved one at a time because a stored row need not begin on a byte: at
            // width 10, row 1 begins at bit 10, mask 0x20 of byte 1, and goes to mask 0x80 of the
            // output. The row is cleared first since bits are only ever set here.
            for (int64_t x = 0; x < w; x++) {
                int64_t bit = base + x;
                if (eat.pixels[static_cast<size_t>(bit / 8)] & (0x80 >> (bit & 7))) row[x / 8] |= 0x80 >> (x & 7);
            }
        }
    }
    return LOADER_OK;
}

int eatEndLoad() {
    eat.pixels.clear();
    // The state lives as long as its thread, and clear() alone would keep the picture's memory
    // allocated.
    eat.pixels.shrink_to_fit();
    return 0;
}

// ---------------------------------------------------------------- Grosse .WEA

struct GrosseState {
    FILE *file = nullptr;
    // Set to the first part's path and not changed when later parts are opened, since
    // grossePartName builds each later name from it.
    std::string path;  // the name of the part being read
    bool split = false;
    bool shortNames = false;
    int picksPerFile = 0, part = 1;
    // firstRecord is the offset of the pick data in the first part, and the later parts are read
    // from the same offset.
    int64_t recordBytes = 0, firstRecord = 0, rowsRead = 0;
};
thread_local GrosseState grosse;

// The 24-bit check value of a Grosse header (bytes 0 to 507).
uint32_t grosseCheckValue(const unsigned char *h) {
    // A shift register of 24 bits, starting with all bits set. Each round mixes two header bytes
    // into its upper 16 bits, folds those back in, and moves the low byte to the top.
    uint32_t k = 0xFFFFFF;
    for (int i = 0; i < 508; i += 2) {
        uint32_t x = ((static_cast<uint32_t>(h[i]) << 16 | static_cast<uint32_t>(h[i + 1]) << 8) ^ k) & 0xFFFF00;
        uint32_t mix = ((k & 0xFF) << 16) ^ (x >> 2) ^ (x >> 7);
        // The low 8 bits of x are zero, so the shift loses nothing and this tests whether x has an
        // odd number of set bits.
        if (__builtin_popcount(x >> 7) & 1) mix ^= 0x800021;
        k = mix & 0xFFFFFF;
    }
    // A last step of one byte position, with no header byte mixed in; grosseTryLoad requires byte
    // 508 to be 0. The two lines that change t gather the parity of a's eight bits in bit 7: a = 1
    // gives t = 3, 15 and 255, so the constant is applied.
    uint32_t a = (k >> 16) & 0xFF, b = 2 * a, t = a ^ b;
    t ^= 4 * t;
    t ^= 16 * t;
    k = ((k << 8) ^ b ^ (b << 5)) & 0xFFFFFF;
    if (t & 0x80) k ^= 0x800021;
    return k;
}

// plan.wea -> plan.w02 -> plan.w03 ...; or, once that form fails, plan.02 ...
std::string grossePartName(const std::string &first, int part, bool shortForm) {
    char digits[16];
    snprintf(digits, sizeof digits, "%02d", part);
    // Only the last two characters are replaced, so the letter before them keeps its case:
    // PLAN.WEA leads to PLAN.W02.
    std::string name = first.size() >= 2 ? first.substr(0, first.size() - 2) : std::string();
    if (shortForm && !name.empty()) name.pop_back();
    return name + digits;
}

int grosseTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                  unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int) {
    if (!endsWithNoCase(path, ".wea")) return LOADER_NOT_THIS;
    closeFile(grosse.file);
    grosse.file = qbase::fopenRegularFile(path, "rb");
    if (!grosse.file) return LOADER_CANNOT_READ;
    unsigned char h[512];
    if (fread(h, 1, sizeof h, grosse.file) != sizeof h) {
        closeFile(grosse.file);
        return LOADER_CANNOT_READ;
    }
    int64_t hookBits = rd32be(h), picks = rd32be(h + 4), dataBytes = rd32be(h + 8), first = rd32be(h + 12);
    int version = static_cast<int>(rd16be(h + 16));
    int64_t extra = rd16be(h + 18), designPicks = rd16be(h + 124), hooks = rd16be(h + 134);
    // A record is one pick: the hook bits rounded up to whole bytes, plus `extra` further bytes.
    int64_t record = (hookBits + 7) / 8 + extra;
    // The sizes must agree with each other, and the last three bytes must hold the complement of
    // the check value. A file that fails is left to other loaders and not called damaged.
    bool ok = hookBits >= 1 && picks >= 1 && dataBytes == picks * record && designPicks >= 2 && hooks >= 2 &&
              h[508] == 0 && ((static_cast<uint32_t>(h[509]) << 16 | h[510] << 8 | h[511]) ==
                              (~grosseCheckValue(h) & 0xFFFFFF));
    // Each extra byte adds 8 pixels to the width: 1344 hooks and 4 extra bytes give 1376.
    int64_t w = hooks + 8 * extra;
    if (!ok || !sideInRange(w) || fseeko(grosse.file, static_cast<off_t>(first), SEEK_SET) != 0) {
        closeFile(grosse.file);
        return LOADER_NOT_THIS;
    }
    // `picks` counts the picks in this file and designPicks those of the whole design, which is
    // the height reported. When the two header bytes mark a split design and the counts differ,
    // the rest is sought in numbered parts.
    grosse.split = h[128] == 0 && h[129] == 1 && picks != designPicks;
    grosse.path = path;
    grosse.shortNames = false;
    grosse.part = 1;
    grosse.picksPerFile = static_cast<int>(picks);
    grosse.recordBytes = record;
    grosse.firstRecord = first;
    grosse.rowsRead = 0;
    palette[0] = 0;
    char text[64];
    snprintf(text, sizeof text, "Grosse %.2f", version / 100.0);
    reportImage(type, LOADER_BILEVEL, width, static_cast<int>(w), height, static_cast<int>(designPicks), dpiX, dpiY,
                mulX, mulY, bottomUp, 1, firstPart, info, text);
    return LOADER_OK;
}

bool grosseOpenNextPart() {
    closeFile(grosse.file);
    grosse.part++;
    if (grosse.part > 99) return false;  // two digits: no part after the 99th
    // Once a part isn't found under the long form, the same part is tried under the short form,
    // and the flag keeps to that form for all later parts.
    if (!grosse.shortNames) {
        grosse.file = qbase::fopenRegularFile(grossePartName(grosse.path, grosse.part, false).c_str(), "rb");
        if (!grosse.file) grosse.shortNames = true;
    }
    if (!grosse.file) grosse.file = qbase::fopenRegularFile(grossePartName(grosse.path, grosse.part, true).c_str(), "rb");
    // The headers of later parts are not read; their records are taken to have the first part's
    // layout.
    return grosse.file && fseeko(grosse.file, static_cast<off_t>(grosse.firstRecord), SEEK_SET) == 0;
}

int grosseLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!grosse.file) return LOADER_DAMAGED;
    std::vector<unsigned char> record(static_cast<size_t>(grosse.recordBytes));
    for (int r = 0; r < rows; r++, grosse.rowsRead++) {
        // The change of file falls on whole multiples of the first part's picks: with 1000 picks
        // per file, row 1000 opens part 2. The test for rowsRead > 0 keeps row 0 in the file that
        // is already open.
        if (grosse.split && grosse.rowsRead > 0 && grosse.rowsRead % grosse.picksPerFile == 0 && !grosseOpenNextPart())
            return LOADER_CANNOT_READ;
        if (fread(record.data(), 1, record.size(), grosse.file) != record.size()) return LOADER_DAMAGED;
        unsigned char *row = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
        copyRowClearRest(row, record.data(), record.size(), stride);
    }
    return LOADER_OK;
}

int grosseEndLoad() {
    closeFile(grosse.file);
    return 0;
}

// ---------------------------------------------------------------- IAM .PAT and .BBI

struct IamState {
    // Shared by the .PAT and .BBI loaders, so opening a file with one closes a file still open
    // from the other.
    FILE *file = nullptr;
    int width = 0;
};
thread_local IamState iam;

int iamEndLoad() {
    closeFile(iam.file);
    return 0;
}

int iamPatTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                  unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int) {
    if (!endsWithNoCase(path, ".pat")) return LOADER_NOT_THIS;
    closeFile(iam.file);
    iam.file = qbase::fopenRegularFile(path, "rb");
    if (!iam.file) return LOADER_CANNOT_READ;
    // 8 bytes that begin with the two sides, then 256 colours of 4 bytes. Reading them all leaves
    // the file at the first pixel.
    unsigned char h[1032];
    bool ok = fread(h, 1, sizeof h, iam.file) == sizeof h;
    int w = ok ? static_cast<int>(rd16le(h)) : 0, ht = ok ? static_cast<int>(rd16le(h + 2)) : 0;
    ok = ok && sideInRange(w) && sideInRange(ht);
    // The header shows no mark of its own to test, so the fourth byte of each colour, which must
    // be 0, serves to tell the format.
    for (int i = 0; ok && i < 256; i++)
        if (h[8 + 4 * i + 3] != 0) ok = false;
    if (!ok) {
        closeFile(iam.file);
        return LOADER_NOT_THIS;
    }
    for (int i = 0; i < 256; i++) {
        // The colours are stored as blue, green, red and turned round here.
        palette[3 * i] = h[8 + 4 * i + 2];
        palette[3 * i + 1] = h[8 + 4 * i + 1];
        palette[3 * i + 2] = h[8 + 4 * i];
    }
    if (!claimWithin(ht, w, fileSize(iam.file) - 1032)) {  // a byte per pixel, stored as it is
        closeFile(iam.file);
        return LOADER_DAMAGED;
    }
    iam.width = w;
    reportImage(type, LOADER_INDEXED, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info,
                "IAM PAT");
    return LOADER_OK;
}

int iamPatLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!iam.file) return LOADER_DAMAGED;
    return readRows(iam.file, buffer, rows, stride, iam.width) ? LOADER_OK : LOADER_DAMAGED;
}

int iamBbiTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                  unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int) {
    if (!endsWithNoCase(path, ".bbi")) return LOADER_NOT_THIS;
    closeFile(iam.file);
    iam.file = qbase::fopenRegularFile(path, "rb");
    if (!iam.file) return LOADER_CANNOT_READ;
    unsigned char h[24];
    bool ok = fread(h, 1, sizeof h, iam.file) == sizeof h;
    // A short read gives sides of 0, so the unfilled header bytes are not used.
    int w = ok ? static_cast<int>(rd16le(h + 16)) : 0, ht = ok ? static_cast<int>(rd16le(h + 20)) : 0;
    if (!ok || h[0] != 'U' || h[4] != 'B' || !sideInRange(w) || !sideInRange(ht)) {
        closeFile(iam.file);
        return LOADER_NOT_THIS;
    }
    if (!claimWithin(ht, 4 * int64_t{w}, fileSize(iam.file) - 24)) {  // four bytes per pixel, stored as they are
        closeFile(iam.file);
        return LOADER_DAMAGED;
    }
    iam.width = w;
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, w, height, ht, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info,
                "IAM BBI");
    return LOADER_OK;
}

int iamBbiLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!iam.file) return LOADER_DAMAGED;
    std::vector<unsigned char> record(4 * static_cast<size_t>(iam.width));
    for (int r = 0; r < rows; r++) {
        unsigned char *row = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
        // Clears the padding too, and has to come before the loop below, which only sets bits.
        memset(row, 0, static_cast<size_t>(stride));
        if (fread(record.data(), 1, record.size(), iam.file) != record.size()) return LOADER_DAMAGED;
        // Only the first of a pixel's four bytes counts, and any value but 0 sets the bit. Pixel
        // 10 sets mask 0x20 in byte 1.
        for (int x = 0; x < iam.width; x++)
            if (record[4 * static_cast<size_t>(x)]) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x & 7));
    }
    return LOADER_OK;
}

}  // namespace

extern "C" void registerLoadAPF(void) { registerLoader(apfTryLoad, apfLoadBand, apfEndLoad); }
extern "C" void registerLoadAVLJ1P(void) { registerLoader(j1pTryLoad, j1pLoadBand, j1pEndLoad); }
extern "C" void registerLoadColorado(void) { registerLoader(coloradoTryLoad, coloradoLoadBand, coloradoEndLoad); }
extern "C" void registerLoadEAT(void) { registerLoader(eatTryLoad, eatLoadBand, eatEndLoad); }
extern "C" void registerLoadGrosse(void) { registerLoader(grosseTryLoad, grosseLoadBand, grosseEndLoad); }
extern "C" void registerLoadIAMPAT(void) { registerLoader(iamPatTryLoad, iamPatLoadBand, iamEndLoad); }
extern "C" void registerLoadIAMBBI(void) { registerLoader(iamBbiTryLoad, iamBbiLoadBand, iamEndLoad); }
