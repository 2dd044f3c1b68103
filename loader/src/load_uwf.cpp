// Sulzer .UWF pattern files: a tagged header in two sections, the pick data
// and a CRC over the whole file, all numbers big-endian.
#include <cstring>
#include <vector>

#include "loader_internal.h"
#include "qload.h"

namespace {

// picks and rowBytes stay 0 until readFile has checked the whole file; delivered counts the rows
// handed out, so each band starts where the last one ended.
struct UwfState {
    std::vector<unsigned char> data;  // the pick data
    int picks = 0, rowBytes = 0, delivered = 0;
};
// One load per thread: the band and end calls must come from the thread that ran uwfTryLoad.
thread_local UwfState uwf;

// clear() alone keeps the vector's capacity, so shrink_to_fit asks for the pick memory back.
void resetState() {
    uwf.data.clear();
    uwf.data.shrink_to_fit();
    uwf.picks = uwf.rowBytes = uwf.delivered = 0;
}

// Reads the file front to back, running the check value along.
struct Reader {
    FILE *f;
    int64_t size;
    int crc = 0;
    // Every byte fetched here enters crc, so the closing check bytes must be read past this
    // method, straight with readExact.
    bool read(unsigned char *dst, size_t len) {
        if (!qload::readExact(f, dst, len)) return false;
        for (size_t done = 0; done < len;) {
            // crcUWF gets its length as an int, so a long block goes through in pieces of at most
            // 1 GiB, the value carried from piece to piece.
            const int piece = len - done > (1u << 30) ? (1 << 30) : static_cast<int>(len - done);
            crc = crcUWF(crc, dst + done, piece);
            done += static_cast<size_t>(piece);
        }
        return true;
    }
};

struct Header {
    bool haveDate = false;
    unsigned char date[5] = {};
    // A tag that does not occur leaves its count at 0 and adds nothing to the row width.
    uint64_t bitCounts[4] = {};  // tags 35, 31, 18, 19
};

// One section: its entry count (1..50), then the entries.
int readSection(Reader &r, int number, Header &hd) {
    unsigned char b[8];
    if (!r.read(b, 4)) return LOADER_NOT_THIS;
    const uint32_t entries = qload::rd32be(b);
    if (entries < 1 || entries > 50) return LOADER_NOT_THIS;
    std::vector<unsigned char> body;
    for (uint32_t i = 0; i < entries; i++) {
        if (!r.read(b, 8)) return LOADER_NOT_THIS;
        const unsigned tag = qload::rd16be(b + 2);
        // The entry head holds the tag at offset 2 and the body length in bits at offset 4: 33
        // bits take 5 bytes. Adding 7 in 64 bits keeps a length near 2^32 from wrapping.
        const uint64_t bytes = (static_cast<uint64_t>(qload::rd32be(b + 4)) + 7) / 8;
        if (bytes >= 1024 || static_cast<int64_t>(bytes) >= r.size) return LOADER_NOT_THIS;
        body.resize(bytes);
        // Bodies with other tags are read as well, since the check value covers them and the next
        // entry starts behind them.
        if (!r.read(body.data(), bytes)) return LOADER_NOT_THIS;
        if (number == 1 && tag == 10 && bytes == 5) {
            hd.haveDate = true;
            memcpy(hd.date, body.data(), 5);
        } else if (number == 2 && bytes == 4) {
            const int slot = tag == 35 ? 0 : tag == 31 ? 1 : tag == 18 ? 2 : tag == 19 ? 3 : -1;
            if (slot >= 0) hd.bitCounts[slot] = qload::rd32be(body.data());
        }
    }
    return LOADER_OK;
}

int readFile(FILE *f, int64_t size, Header &hd) {
    Reader r{f, size};
    unsigned char b[8];
    if (!r.read(b, 8) || memcmp(b, "UWFCR2", 6) != 0) return LOADER_NOT_THIS;
    int rc = readSection(r, 1, hd);
    if (rc == LOADER_OK) rc = readSection(r, 2, hd);
    if (rc != LOADER_OK) return rc;
    // Four 32-bit counts are added in 64 bits, then rounded up to whole bytes: 1350 bits give rows
    // of 169 bytes.
    const uint64_t bits = hd.bitCounts[0] + hd.bitCounts[1] + hd.bitCounts[2] + hd.bitCounts[3];
    const uint64_t rowBytes = (bits + 7) / 8;
    if (!r.read(b, 4)) return LOADER_NOT_THIS;
    const uint64_t picks = qload::rd32be(b);
    if (rowBytes < 1 || picks < 2) return LOADER_NOT_THIS;
    // Both factors stay below 2^32, so the product cannot overflow.
    if (static_cast<uint64_t>(size) < rowBytes * picks) return LOADER_NOT_THIS;
    // Counts that a file this long holds but the image's int sizes do not.
    if (picks > INT_MAX || rowBytes > INT_MAX / 8) return LOADER_DAMAGED;
    try {
        uwf.data.resize(rowBytes * picks);
    } catch (const std::bad_alloc &) {
        return LOADER_NO_MEMORY;
    }
    if (!r.read(uwf.data.data(), uwf.data.size())) return LOADER_NOT_THIS;
    // Taken before the trailer is read: two check bytes, then the fixed bytes 00 F7 FE 0F.
    const int crc = r.crc & 0xFFFF;
    if (!qload::readExact(f, b, 6)) return LOADER_NOT_THIS;
    if (static_cast<int>(qload::rd16be(b)) != crc) return LOADER_NOT_THIS;
    if (b[2] != 0x00 || b[3] != 0xF7 || b[4] != 0xFE || b[5] != 0x0F) return LOADER_NOT_THIS;
    uwf.picks = static_cast<int>(picks);
    uwf.rowBytes = static_cast<int>(rowBytes);
    return LOADER_OK;
}

int uwfTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *, char *info, char *bottomUp, int *firstPart, int) {
    resetState();
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h) return LOADER_NOT_THIS;
    const int64_t size = loadImgLastFilesize();
    if (size <= 100 || memcmp(h, "UWFCR2", 6) != 0 || !qload::endsWithNoCase(path, ".uwf"))
        return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    Header hd;
    int rc = readFile(f, size, hd);
    fclose(f);
    if (rc != LOADER_OK) {
        resetState();
        return rc;
    }
    char text[128] = "SULZER Textil .UWF\n";
    if (hd.haveDate) {
        // The third byte counts years from 1900, so 99 prints as 1999 and 105 as 2005.
        snprintf(text + strlen(text), sizeof text - strlen(text), "%d-%d-%d %d:%d\n", hd.date[0], hd.date[1],
                 hd.date[2] + 1900, hd.date[3], hd.date[4]);
    }
    // The width includes the padding bits: 1350 bits in 169 bytes are reported as 1352 columns.
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart,
                           uwf.rowBytes * 8, uwf.picks, text);
    return LOADER_OK;
}

int uwfLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!qload::bandArgsValid(buffer, rows, stride, uwf.rowBytes) || uwf.data.empty()) return LOADER_DAMAGED;
    const int n = qload::copyRows(buffer, rows, stride, uwf.data.data(), uwf.rowBytes, uwf.picks, uwf.delivered);
    uwf.delivered += n;
    // Fewer rows copied than asked for counts as damage, though delivered has moved on by those
    // copied.
    return n == rows ? LOADER_OK : LOADER_DAMAGED;
}

int uwfEndLoad() {
    resetState();
    return 0;
}

}  // namespace

extern "C" void registerLoadUWF(void) { registerLoader(uwfTryLoad, uwfLoadBand, uwfEndLoad); }
