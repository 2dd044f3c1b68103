// Binary PNM reader: P4 (bitmap), P5 (grey map up to 255) and P6 (pixel map
// with maximum value 255).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "loader_internal.h"

namespace {

using qload::closeFile;

struct PnmState {
    FILE *file = nullptr;
    int64_t rowBytes = 0;  // bytes per row in the file
    int height = 0;
    int rowsDelivered = 0;
};

thread_local PnmState pnm;

int failLoadPnm(int code) {
    closeFile(pnm.file);
    return code;
}

// The header's fields as the format has them: white space (blanks, tabs,
// line ends) between them, and comments from "#" to the end of the line
// wherever white space may stand.
struct PnmHeaderReader {
    FILE *f;

    // The text of a comment after its "#" up to its line end (with a line
    // end when the file has one there).
    std::string commentText() {
        std::string text;
        int c;
        while ((c = getc(f)) != EOF && c != '\n' && c != '\r') text += static_cast<char>(c);
        if (c != EOF) text += '\n';
        return text;
    }

    // Skips white space and comments; the next character, or EOF.
    int skipSpace() {
        for (;;) {
            int c = getc(f);
            if (c == '#') {
                commentText();
                continue;
            }
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return c;
        }
    }

    // A decimal number of at most 9 digits after white space; -1 when none.
    // The character that ends it is left unread.
    long number() {
        int c = skipSpace();
        if (c < '0' || c > '9') return -1;
        long v = 0;
        int digits = 0;
        for (; c >= '0' && c <= '9'; c = getc(f))
            if (++digits > 9) return -1;
            else v = v * 10 + (c - '0');
        if (c != EOF) ungetc(c, f);
        return v;
    }
};

int tryLoadPNM(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *palette, char *info, char *bottomUp, int *firstPart, int) {
    closeFile(pnm.file);
    pnm = PnmState{};
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || h[0] != 'P' || (h[1] != '4' && h[1] != '5' && h[1] != '6')) return LOADER_NOT_THIS;

    pnm.file = qbase::fopenRegularFile(path, "rb");
    if (!pnm.file) return LOADER_CANNOT_READ;
    unsigned char magic[3];
    if (fread(magic, 1, 3, pnm.file) != 3 || magic[0] != 'P') return failLoadPnm(LOADER_NOT_THIS);
    const char kind = static_cast<char>(magic[1]);
    if (kind != '4' && kind != '5' && kind != '6') return failLoadPnm(LOADER_NOT_THIS);
    // The magic number ends at white space or a comment.
    if (magic[2] != ' ' && magic[2] != '\t' && magic[2] != '\n' && magic[2] != '\r' && magic[2] != '#')
        return failLoadPnm(LOADER_NOT_THIS);
    if (magic[2] == '#') ungetc('#', pnm.file);

    PnmHeaderReader header{pnm.file};
    // The information text takes the comment of the line after the magic
    // line when that line begins with "#", else none (comments elsewhere in
    // the header are skipped).
    std::string infoComment;
    if (magic[2] == '\n' || magic[2] == '\r') {
        int c = getc(pnm.file);
        if (magic[2] == '\r' && c == '\n') c = getc(pnm.file);
        if (c == '#') infoComment = header.commentText();
        else if (c != EOF) ungetc(c, pnm.file);
    }
    const long w = header.number();
    const long hgt = header.number();
    if (w < 1 || w > 65520 || hgt < 1 || hgt > 65520) return failLoadPnm(LOADER_DAMAGED);
    long maxValue = 0;
    if (kind != '4' && (maxValue = header.number()) < 0) return failLoadPnm(LOADER_DAMAGED);
    // One white-space character ends the header, or a comment with its line
    // end; the pixels follow it.
    int end = getc(pnm.file);
    if (end == '#') {
        while ((end = getc(pnm.file)) != EOF && end != '\n' && end != '\r') {
        }
    }
    if (end != ' ' && end != '\t' && end != '\n' && end != '\r') return failLoadPnm(LOADER_DAMAGED);
    snprintf(info, 512, "Pbm Plus type P%c\n%s", kind, infoComment.c_str());

    if (kind == '4') {
        *type = LOADER_BILEVEL;
        pnm.rowBytes = (int64_t{w} + 7) / 8;
    } else if (kind == '5') {
        if (maxValue < 2 || maxValue > 255) return failLoadPnm(LOADER_DAMAGED);
        for (long i = 0; i <= maxValue; i++) palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] =
            static_cast<unsigned char>(i * 255 / maxValue);
        *type = LOADER_INDEXED;
        pnm.rowBytes = w;
    } else {
        if (maxValue != 255) return failLoadPnm(LOADER_DAMAGED);
        *type = LOADER_RGB;
        pnm.rowBytes = int64_t{w} * 3;
    }
    // Rows are stored as they are: more rows than the bytes after the header
    // hold cannot be filled.
    const long dataStart = ftell(pnm.file);
    if (dataStart < 0 || !qload::claimWithin(hgt, pnm.rowBytes, qload::fileSize(pnm.file) - dataStart))
        return failLoadPnm(LOADER_DAMAGED);
    pnm.height = static_cast<int>(hgt);
    *width = static_cast<int>(w);
    *height = static_cast<int>(hgt);
    *dpiX = *dpiY = 0;
    *mulX = *mulY = 1;
    *bottomUp = 0;
    *firstPart = 1;
    return LOADER_OK;
}

int loadBandPNM(unsigned char *buffer, int rows, int stride) {
    if (!pnm.file) return LOADER_CANNOT_READ;
    if (rows > pnm.height - pnm.rowsDelivered) rows = pnm.height - pnm.rowsDelivered;
    if (rows <= 0) return LOADER_OK;
    const size_t rowBytes = static_cast<size_t>(pnm.rowBytes);
    if (stride == pnm.rowBytes) {
        size_t total = static_cast<size_t>(rows) * rowBytes;
        if (fread(buffer, 1, total, pnm.file) != total) return LOADER_DAMAGED;
    } else {
        for (int r = 0; r < rows; r++)
            if (fread(buffer + int64_t{r} * stride, 1, rowBytes, pnm.file) != rowBytes) return LOADER_DAMAGED;
    }
    pnm.rowsDelivered += rows;
    return LOADER_OK;
}

int endLoadPNM() {
    closeFile(pnm.file);
    return 0;
}

}  // namespace

extern "C" void registerLoadPBM(void) { registerLoader(tryLoadPNM, loadBandPNM, endLoadPNM); }
