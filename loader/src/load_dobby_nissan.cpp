// Nissan dobby patterns: a 22-byte "patfil" header with the pick count in
// hexadecimal, then 11 bytes per pick (five bytes as digit pairs, low half
// first, and one unused byte). 40 shafts.
#include <cstring>

#include "loader_internal.h"
#include "qload.h"

namespace {

using qload::hexDigit;

constexpr int kHeader = 22;
constexpr int kLine = 11;
constexpr int kRowBytesLoadDobbyNissan = 5;

struct NissanState {
    FILE *file = nullptr;
    int picks = 0, delivered = 0;
};
thread_local NissanState nissan;

// A digit of a pair: a space is 0.
int pairDigit(int c) { return c == ' ' ? 0 : hexDigit(c); }

// A pair whose second digit is the high half; FF when either is not a digit.
unsigned char pairValue(const unsigned char *pair) {
    int lo = pairDigit(pair[0]), hi = pairDigit(pair[1]);
    return lo < 0 || hi < 0 ? 0xFF : static_cast<unsigned char>(hi * 16 + lo);
}

void closeNissan() {
    qload::closeFile(nissan.file);
    nissan.picks = nissan.delivered = 0;
}

int nissanTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX,
                  int *mulY, unsigned char *, char *info, char *bottomUp, int *firstPart, int) {
    closeNissan();
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() < 6 || memcmp(h, "patfil", 6) != 0) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    unsigned char head[kHeader];
    int picks = 0;
    bool ok = qload::readExact(f, head, kHeader) && memcmp(head, "patfil", 6) == 0;
    for (int i = 17; ok && i <= 20; i++) {
        int d = hexDigit(head[i]);
        ok = d >= 0;
        picks = picks * 16 + d;
    }
    ok = ok && picks >= 2 && picks <= 65520 &&
         qload::fileSize(f) == kHeader + static_cast<int64_t>(kLine) * picks;
    if (!ok) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    nissan.file = f;
    nissan.picks = picks;
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, 40, picks,
                           "Nissan");
    return LOADER_OK;
}

int nissanLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!nissan.file || !qload::bandArgsValid(buffer, rows, stride, kRowBytesLoadDobbyNissan)) return LOADER_DAMAGED;
    int n = 0;
    for (; n < rows && nissan.delivered < nissan.picks; n++, nissan.delivered++) {
        unsigned char line[kLine];
        if (!qload::readExact(nissan.file, line, kLine)) return LOADER_DAMAGED;
        unsigned char *row = buffer + static_cast<int64_t>(n) * stride;
        for (int j = 0; j < kRowBytesLoadDobbyNissan; j++) row[j] = pairValue(line + 2 * j);
    }
    qload::reverseBits(buffer, static_cast<int64_t>(n) * stride);
    return n == rows ? LOADER_OK : LOADER_DAMAGED;
}

int nissanEndLoad() {
    closeNissan();
    return 0;
}

}  // namespace

extern "C" void registerLoadNissan(void) { registerLoader(nissanTryLoad, nissanLoadBand, nissanEndLoad); }
