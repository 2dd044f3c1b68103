// Dornier dobby patterns: the binary DoStyle file and the DoTech and Muster
// text files. All three hold 8 bytes (64 shafts) per pick, the first shaft in
// the least significant bit of the first byte; the pattern is read whole in
// tryLoad and handed out by one shared loadBand.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "loader_internal.h"
#include "qload.h"

namespace {

using qload::hexDigit;

// Loads three Dornier pattern formats into one image of 8-byte rows and delivers it in bands. Each
// tryLoad clears the shared thread-local state, checks the file and reports its size; only when
// mode is not 0 does it also read the picks. The common loadBand then copies rows from the image,
// counts them and flips the bits in the caller's buffer. Since all three formats share the state,
// starting one load on a thread drops whatever pattern was held there before.
constexpr int kRowBytesLoadDobbyDornier = 8;
constexpr int kMaxPicksLoadDobbyDornier = 65520;
// fgets stores at most 26 characters and the terminating zero, so a longer line would be returned
// in pieces and its rest taken for the next pick.
constexpr int kPickLineSize = 27;  // pick lines of up to 26 characters
constexpr int kHeadLineSize = 256;

struct DornierState {
    // Stays empty after a tryLoad with mode 0, in which case dornierLoadBand answers
    // LOADER_DAMAGED.
    std::vector<unsigned char> image;
    int picks = 0, delivered = 0;
};
thread_local DornierState dornier;

void resetStateLoadDobbyDornier() {
    dornier.image.clear();
    // clear() keeps the capacity; this asks for the memory itself to be given back.
    dornier.image.shrink_to_fit();
    dornier.picks = dornier.delivered = 0;
}

bool allocate(int picks) {
    try {
        // The zero fill matters to DoStyle, where a file may end before its last pick and the
        // remaining rows must be blank.
        dornier.image.assign(static_cast<size_t>(picks) * kRowBytesLoadDobbyDornier, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    dornier.picks = picks;
    return true;
}

// One pick line: eight pairs of hex digits, each followed by white space.
bool parsePickLine(const char *line, unsigned char *row) {
    // 24 characters cover eight groups of three, so the indexing below stays inside the string. A
    // zero byte in the line also shortens strlen and gets the line refused.
    if (strlen(line) < 24) return false;
    for (int j = 0; j < 8; j++) {
        int hi = hexDigit(static_cast<unsigned char>(line[3 * j]));
        int lo = hexDigit(static_cast<unsigned char>(line[3 * j + 1]));
        // The last group needs white space too, at index 23; a carriage return or a line feed
        // there will do.
        if (hi < 0 || lo < 0 || !isspace(static_cast<unsigned char>(line[3 * j + 2]))) return false;
        // The first digit is the high half, so "3F" gives 3 * 16 + 15 = 63.
        row[j] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

// Reads pick lines into rows first..picks-1: a line that does not parse is 6,
// the end of the file before the last pick 3.
int readPickLines(FILE *f, int first) {
    char line[kPickLineSize];
    // The image must already be allocated, as dornier.picks sets the end of the loop. Muster
    // starts at 1 because it has parsed the first line itself.
    for (int p = first; p < dornier.picks; p++) {
        if (!fgets(line, sizeof line, f)) return LOADER_CANNOT_READ;
        if (!parsePickLine(line, &dornier.image[static_cast<size_t>(p) * kRowBytesLoadDobbyDornier])) return LOADER_NOT_THIS;
    }
    return LOADER_OK;
}

void reportLoadDobbyDornier(int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY, char *info,
            char *bottomUp, int *firstPart, int picks, const char *text) {
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, 64, picks,
                           text);
}

// --- DoStyle -------------------------------------------------------------

int doStyleRecords(FILE *f) {
    const int picks = dornier.picks;
    int done = 0;
    while (done < picks) {
        int c = fgetc(f);
        if (c == EOF) break;  // the file ends: the picks not read stay empty
        unsigned char head[3];
        if (c != 'C' || !qload::readExact(f, head, 3)) return LOADER_NOT_THIS;
        const int len = head[0];
        // The length covers the two index bytes plus 8 to 48 data bytes, so a record holds up to
        // six picks. The index counts from 0 and must equal the picks read so far, which rules out
        // gaps, repeats and reordering.
        if (len < 10 || len > 50 || static_cast<int>(qload::rd16le(head + 1)) != done) return LOADER_NOT_THIS;
        const int64_t at = static_cast<int64_t>(done) * kRowBytesLoadDobbyDornier;
        // Refuses a record that would run past the image: with 100 picks and 98 done, it would
        // start at 784, and 48 more bytes reach 832, beyond 800.
        if (at + len - 2 > static_cast<int64_t>(picks) * kRowBytesLoadDobbyDornier) return LOADER_NOT_THIS;
        if (!qload::readExact(f, &dornier.image[at], static_cast<size_t>(len - 2))) return LOADER_NOT_THIS;
        // A length of 50 carries 48 bytes and moves on by 6 picks, so the next record must have
        // index 6 if this one had 0.
        done += (len - 2) / kRowBytesLoadDobbyDornier;
    }
    return LOADER_OK;
}

int doStyleTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX,
                   int *mulY, unsigned char *, char *info, char *bottomUp, int *firstPart, int mode) {
    resetStateLoadDobbyDornier();
    const unsigned char *h = loadImgCheckHeader(path);
    // The size is tested before memcmp so that four bytes are there to compare.
    if (!h || loadImgLastFilesize() < 4 || memcmp(h, "B#\0\0", 4) != 0) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    unsigned char head[37];
    if (!qload::readExact(f, head, 4) || !qload::readExact(f, head + 4, 33)) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    const int picks = static_cast<int>(qload::rd16le(head + 26));
    // The signature is checked again on the bytes read through this handle. The header also states
    // the data size, which must agree with the pick count: 200 picks need 1600. Five single-byte
    // fields must lie within fixed ranges.
    const bool ok = memcmp(head, "B#\0\0", 4) == 0 && picks >= 2 && picks <= kMaxPicksLoadDobbyDornier &&
                    qload::rd32le(head + 28) == 8u * static_cast<uint32_t>(picks) && head[32] >= 2 &&
                    head[32] <= 28 && head[33] >= 1 && head[33] <= 16 && head[34] >= 1 && head[34] <= 8 &&
                    head[35] >= 1 && head[35] <= 8 && head[36] >= 1 && head[36] <= 8;
    if (!ok) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    // With mode 0 the header alone decides; the records are not looked at and no image is
    // allocated.
    if (mode != 0) {
        if (!allocate(picks)) {
            fclose(f);
            return LOADER_NO_MEMORY;
        }
        int rc = doStyleRecords(f);
        if (rc != LOADER_OK) {
            // Drops the partly filled image, so that a later loadBand cannot hand out half a
            // pattern.
            resetStateLoadDobbyDornier();
            fclose(f);
            return rc;
        }
    }
    fclose(f);
    reportLoadDobbyDornier(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, picks, "Dornier DoStyle");
    return LOADER_OK;
}

// --- DoTech ---------------------------------------------------------------

// The first line: a word, a number 0..32 and the pick count 1..65520.
bool parseDoTechHead(const char *line, int *picks) {
    const char *p = line;
    while (*p && isspace(static_cast<unsigned char>(*p))) p++;
    // A blank line fails here; the word that follows is skipped without being compared with
    // anything.
    if (!*p) return false;
    while (*p && !isspace(static_cast<unsigned char>(*p))) p++;
    char *end;
    // strtol skips leading white space and sets end to p when it finds no number, which is how a
    // missing field is noticed. This number is checked for range and then dropped.
    long number = strtol(p, &end, 10);
    if (end == p || number < 0 || number > 32) return false;
    p = end;
    long count = strtol(p, &end, 10);
    // A count too large for long comes back as LONG_MAX, so the upper limit catches it as well.
    if (end == p || count < 1 || count > kMaxPicksLoadDobbyDornier) return false;
    *picks = static_cast<int>(count);
    return true;
}

int doTechTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX,
                  int *mulY, unsigned char *, char *info, char *bottomUp, int *firstPart, int mode) {
    resetStateLoadDobbyDornier();
    if (!loadImgCheckHeader(path)) return LOADER_NOT_THIS;
    const int64_t size = loadImgLastFilesize();
    if (size <= 29 || !qload::endsWithNoCase(path, ".pat")) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    char line[kHeadLineSize];
    int picks = 0;
    // A pick line takes 25 bytes, and the remaining text may take 5 to 100: for 200 picks the file
    // must have 5005 to 5100 bytes. The LL constant makes the sum 64-bit.
    if (!fgets(line, sizeof line, f) || !parseDoTechHead(line, &picks) ||
        size < 25LL * picks + 5 || size > 25LL * picks + 100) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    if (mode != 0) {
        // The second line is read and overwritten unseen; the third must begin with byte 5, and
        // the picks start on the line after it.
        if (!fgets(line, sizeof line, f) || !fgets(line, sizeof line, f) || line[0] != 0x05) {
            fclose(f);
            return LOADER_CANNOT_READ;
        }
        if (!allocate(picks)) {
            fclose(f);
            return LOADER_NO_MEMORY;
        }
        int rc = readPickLines(f, 0);
        if (rc != LOADER_OK) {
            resetStateLoadDobbyDornier();
            fclose(f);
            return rc;
        }
    }
    fclose(f);
    reportLoadDobbyDornier(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, picks, "DoTech");
    return LOADER_OK;
}

// --- Muster ---------------------------------------------------------------

int musTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *, char *info, char *bottomUp, int *firstPart, int mode) {
    resetStateLoadDobbyDornier();
    if (!loadImgCheckHeader(path)) return LOADER_NOT_THIS;
    const int64_t size = loadImgLastFilesize();
    // The pick count comes from the size alone, at 25 bytes per line. Zero is a multiple of 25
    // too, so the minimum of one pick is what refuses an empty file.
    if (size % 25 != 0 || size / 25 < 1 || size / 25 > kMaxPicksLoadDobbyDornier) return LOADER_NOT_THIS;
    const int picks = static_cast<int>(size / 25);
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    char line[kPickLineSize];
    unsigned char first[kRowBytesLoadDobbyDornier];
    if (!fgets(line, sizeof line, f)) {
        fclose(f);
        return LOADER_CANNOT_READ;
    }
    // There is no signature or extension test, so the first line has to parse as a pick even when
    // mode is 0.
    if (!parsePickLine(line, first)) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    if (mode != 0) {
        if (!allocate(picks)) {
            fclose(f);
            return LOADER_NO_MEMORY;
        }
        // The file position is already past the first line, so its parsed bytes are stored here
        // and reading resumes with pick 1.
        memcpy(dornier.image.data(), first, kRowBytesLoadDobbyDornier);
        int rc = readPickLines(f, 1);
        if (rc != LOADER_OK) {
            resetStateLoadDobbyDornier();
            fclose(f);
            return rc;
        }
    }
    fclose(f);
    reportLoadDobbyDornier(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, picks, "Muster");
    return LOADER_OK;
}

// --- shared ---------------------------------------------------------------

int dornierLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!qload::bandArgsValid(buffer, rows, stride, kRowBytesLoadDobbyDornier) || dornier.image.empty()) return LOADER_DAMAGED;
    const int n = qload::copyRows(buffer, rows, stride, dornier.image.data(), kRowBytesLoadDobbyDornier, dornier.picks,
                                  dornier.delivered);
    // Counted even when fewer rows than requested were copied, so those rows are not delivered
    // twice.
    dornier.delivered += n;
    // The image keeps the bit order of the file; each band is flipped after copying, over n rows
    // of stride bytes.
    qload::reverseBits(buffer, static_cast<int64_t>(n) * stride);
    return n == rows ? LOADER_OK : LOADER_DAMAGED;
}

int dornierEndLoad() {
    resetStateLoadDobbyDornier();
    return 0;
}

}  // namespace

extern "C" void registerLoadDoStyle(void) { registerLoader(doStyleTryLoad, dornierLoadBand, dornierEndLoad); }
extern "C" void registerLoadDoTech(void) { registerLoader(doTechTryLoad, dornierLoadBand, dornierEndLoad); }
extern "C" void registerLoadMus(void) { registerLoader(musTryLoad, dornierLoadBand, dornierEndLoad); }
