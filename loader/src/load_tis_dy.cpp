// Card data of Chinese and other controllers: the TIS/Actrom design (a
// header file and numbered data files) and the JiangYin TongYuan .DY text
// file, 32 columns wide.
#include <cctype>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "loader_internal.h"

using namespace qload;

namespace {

// ---------------------------------------------------------------- TIS/Actrom

struct TisState {
    FILE *file = nullptr;
    std::string partPath;  // ends in the two-digit part number
    int64_t rowBytes = 0;
    int parts = 1;
    int64_t rowsPerPart = 0, rowsDelivered = 0;
};
thread_local TisState tis;

void tisClose() {
    if (tis.file) fclose(tis.file);
    tis.file = nullptr;
}

// Counts the two digits at the end of a part's name up: 09 is followed by 10.
void countPartUpLoadTisDy(std::string &p) {
    int next = (p[p.size() - 2] - '0') * 10 + (p[p.size() - 1] - '0') + 1;
    p[p.size() - 2] = static_cast<char>('0' + next / 10 % 10);
    p[p.size() - 1] = static_cast<char>('0' + next % 10);
}

// The rows every part present holds after its skipped first row, part 01
// alone for a design in one part: rows are stored as they are, so this is
// the most rows the design can deliver. Two digits name at most 99 parts.
int64_t tisRowsPresent(std::string part, int parts, int64_t rowBytes) {
    int64_t rows = 0;
    for (int k = 1; k <= (parts > 1 ? 99 : 1); k++, countPartUpLoadTisDy(part)) {
        const int64_t size = fileSize(part.c_str());
        if (size < 0) break;
        if (size / rowBytes > 1) rows += size / rowBytes - 1;
    }
    return rows;
}

// Opens the part named by tis.partPath and skips its first row.
bool tisOpenPart() {
    tisClose();
    tis.file = qbase::fopenRegularFile(tis.partPath.c_str(), "rb");
    return tis.file && fseeko(tis.file, static_cast<off_t>(tis.rowBytes), SEEK_SET) == 0;
}

int tisTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int) {
    std::string full = path;
    std::string dir = full.substr(0, full.size() - strlen(qload::baseName(path)));
    std::string name = qload::baseName(path);
    size_t n = name.size();
    if (n <= 3) return LOADER_NOT_THIS;
    std::string header, part01;
    int first;
    if (tolowerAZ(name[0]) == 'd') {
        if (n < 6 || name[n - 4] != '.' || tolowerAZ(name[n - 3]) != 's' || !isdigit(static_cast<unsigned char>(name[n - 2])) ||
            !isdigit(static_cast<unsigned char>(name[n - 1])))
            return LOADER_NOT_THIS;
        first = 0;
        header = name.substr(0, n - 2);
        header[0] = static_cast<char>(header[0] + 15);
        header[n - 3] = static_cast<char>(header[n - 3] - 3);
        header = dir + header;
        if (!readable(header)) return LOADER_NOT_THIS;
        part01 = dir + name.substr(0, n - 2) + "01";
    } else if (tolowerAZ(name[0]) == 's' && name[n - 2] == '.' && tolowerAZ(name[n - 1]) == 'p') {
        first = 1;
        std::string p = name;
        p[0] = static_cast<char>(p[0] - 15);
        p[n - 1] = static_cast<char>(p[n - 1] + 3);
        part01 = dir + p + "01";
        if (!readable(part01)) return LOADER_NOT_THIS;
        header = full;
    } else {
        return LOADER_NOT_THIS;
    }
    FILE *h = qbase::fopenRegularFile(header.c_str(), "rb");
    if (!h) return LOADER_CANNOT_READ;
    char text[113] = {};
    size_t got = fread(text, 1, 112, h);
    fclose(h);
    int commas = 0;
    for (size_t i = 0; i < 112; i++)
        if (text[i] == ',') {
            text[i] = '\0';
            commas++;
        }
    if (got != 112 || commas != 14 || text[111] != '0') return LOADER_NOT_THIS;
    long w = strtol(text, nullptr, 10), ht = strtol(text + 6, nullptr, 10), parts = strtol(text + 106, nullptr, 10);
    if (w <= 0 || ht <= 0 || parts <= 0) return LOADER_NOT_THIS;
    // Beyond the side limit, or more parts than two digits can name.
    if (w > 65520 || ht > 65520 || parts > 99) return LOADER_DAMAGED;
    tis.rowBytes = (w + 7) / 8;
    tis.parts = static_cast<int>(parts);
    tis.partPath = part01;
    tis.rowsPerPart = 0;
    if (tis.parts > 1) {
        tis.rowsPerPart = fileSize(part01.c_str()) / tis.rowBytes - 1;
        if (tis.rowsPerPart <= 0) return LOADER_DAMAGED;  // a part without rows cannot hold a split design
    }
    if (!claimWithin(ht, tis.rowBytes, tisRowsPresent(part01, tis.parts, tis.rowBytes) * tis.rowBytes))
        return LOADER_DAMAGED;
    if (!tisOpenPart()) {
        tisClose();
        return LOADER_CANNOT_READ;
    }
    tis.rowsDelivered = 0;
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, static_cast<int>(w), height, static_cast<int>(ht), dpiX, dpiY, mulX, mulY,
                bottomUp, 1, firstPart, info, "Tis\n");
    *firstPart = first;
    return LOADER_OK;
}

int tisLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!tis.file) return LOADER_DAMAGED;
    for (int r = 0; r < rows; r++, tis.rowsDelivered++) {
        if (tis.parts > 1 && tis.rowsDelivered > 0 && tis.rowsDelivered % tis.rowsPerPart == 0) {
            countPartUpLoadTisDy(tis.partPath);
            if (!tisOpenPart()) return LOADER_CANNOT_READ;
        }
        if (!readRows(tis.file, buffer + static_cast<size_t>(r) * static_cast<size_t>(stride), 1, stride, tis.rowBytes))
            return LOADER_DAMAGED;
    }
    return LOADER_OK;
}

int tisEndLoad() {
    tisClose();
    return 0;
}

// ---------------------------------------------------------------- JiangYin TongYuan .DY

struct DyState {
    FILE *file = nullptr;
};
thread_local DyState dy;

void dyClose() {
    if (dy.file) fclose(dy.file);
    dy.file = nullptr;
}

// One text line of any length, without its line end; false at the end of the file.
bool readLineLoadTisDy(FILE *f, std::string &line) {
    line.clear();
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
    return c != EOF || !line.empty();
}

int dyTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
              unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int) {
    if (strlen(path) <= 3 || !endsWithNoCase(path, ".dy")) return LOADER_NOT_THIS;
    dyClose();
    // A .DY name: 32 columns and no picks until the first line gives them.
    if (width) *width = 32;
    if (height) *height = 0;
    dy.file = qbase::fopenRegularFile(path, "rb");
    if (!dy.file) return LOADER_CANNOT_READ;
    char first[100] = {};
    long ht = 0;
    if (fgets(first, sizeof first, dy.file) && isdigit(static_cast<unsigned char>(first[0])))
        ht = strtol(first, nullptr, 10);
    if (strchr(first, '\n') == nullptr && !feof(dy.file)) {  // the rest of a long first line
        std::string rest;
        readLineLoadTisDy(dy.file, rest);
    }
    if (ht < 2 || ht > 65520) {
        dyClose();
        return LOADER_NOT_THIS;
    }
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, 32, height, static_cast<int>(ht), dpiX, dpiY, mulX, mulY, bottomUp, 0,
                firstPart, info, "JinagYin Tongyuan .DY");
    return LOADER_OK;
}

int dyLoadBand(unsigned char *buffer, int rows, int stride) {
    // Each pick fills 4 bytes: a narrower band row cannot take it.
    if (!dy.file || !bandArgsValid(buffer, rows, stride, 4)) return LOADER_DAMAGED;
    memset(buffer, 0, static_cast<size_t>(rows) * static_cast<size_t>(stride));
    std::string line;
    for (int r = 0; r < rows; r++) {
        int a = 0, b = 0, n = 0;
        if (!readLineLoadTisDy(dy.file, line) || sscanf(line.c_str(), "%d,%d,%d", &a, &b, &n) != 3 || a > 1048576 || b > 128 ||
            n > 8)
            return LOADER_DAMAGED;
        unsigned char *row = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
        unsigned ua = static_cast<unsigned>(a), ub = static_cast<unsigned>(b), un = static_cast<unsigned>(n);
        row[0] = static_cast<unsigned char>(ua >> 12);
        row[1] = static_cast<unsigned char>(ua >> 4);
        if (ub & 15) {
            row[2] = static_cast<unsigned char>(ua << 4);
            row[3] = static_cast<unsigned char>(ub << 4 | un);
        } else {
            row[2] = static_cast<unsigned char>(ua << 4 | ub >> 4);
            row[3] = static_cast<unsigned char>(un);
        }
    }
    return LOADER_OK;
}

int dyEndLoad() {
    dyClose();
    return 0;
}

}  // namespace

extern "C" void registerLoadTis(void) { registerLoader(tisTryLoad, tisLoadBand, tisEndLoad); }
extern "C" void registerLoadTongYuanDY(void) { registerLoader(dyTryLoad, dyLoadBand, dyEndLoad); }
