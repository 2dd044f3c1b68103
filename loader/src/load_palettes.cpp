// Palette loaders: JASC, GIMP and plain text palettes (".pal", ".gpl"),
// Photoshop colour swatches (".aco") and colour books (".acb"). Each delivers
// its colours as a small image with one pixel per colour: indexed with the
// colours in the palette, or RGB for 256 colours or more (swatches and books).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loader_internal.h"
#include "qload_colour.h"

namespace {

using qload::startsWith;

enum class PaletteKind { Text, Swatches, Book };

// Open-file state of the palette loaders on this thread.
struct PaletteLoad {
    FILE *file = nullptr;
    PaletteKind kind = PaletteKind::Text;
    int type = LOADER_INDEXED;
    int count = 0;         // colours in the file (delivered ones for text palettes)
    int width = 0, height = 0;
    int version = 0;       // swatches: 1 or 2
    int delivered = 0;     // colours read so far (RGB delivery)
    int bookSpace = 0;     // colour book: 0 RGB, 2 CMYK, 7 L*a*b*
    int64_t fileBytes = 0;
};

thread_local PaletteLoad g_load;

void closeLoad() {
    if (g_load.file) fclose(g_load.file);
    g_load = PaletteLoad();
}

// Fails a tryLoad: the file it opened is closed again.
int refuse(int code) {
    closeLoad();
    return code;
}

// Width and height of the image: `perRow` colours a row; a single row is as
// wide as the count.
void layout(int count, int perRow, int *width, int *height) {
    const int rows = (count + perRow - 1) / perRow;
    *height = rows;
    *width = rows == 1 ? count : perRow;
}

void reportLoadPalettes(int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY, char *info,
            const char *text, char *bottomUp, int *firstPart) {
    qload::reportImage(type, g_load.type, width, g_load.width, height, g_load.height, dpiX, dpiY, mulX, mulY, bottomUp,
                       g_load.kind == PaletteKind::Text ? 1 : 0, firstPart, info, text);
}

int64_t bytesLeftLoadPalettes() {
    const off_t pos = ftello(g_load.file);
    if (pos < 0) return 0;
    return g_load.fileBytes > pos ? g_load.fileBytes - pos : 0;
}

// Skips a name: n (32-bit) then n UTF-16 code units. 6 when the count or the
// name would run past the end of the file: a size that does not fit, as a
// colour record cut off is (one message for every swatch file that ends
// before its count).
int skipName() {
    unsigned char n[4];
    if (!qload::readExact(g_load.file, n, 4)) return LOADER_NOT_THIS;
    const uint64_t bytes = 2 * (uint64_t)qload::rd32be(n);
    if (bytes > (uint64_t)bytesLeftLoadPalettes()) return LOADER_NOT_THIS;
    if (fseeko(g_load.file, (off_t)bytes, SEEK_CUR) != 0) return LOADER_DAMAGED;
    return LOADER_OK;
}

// ---- Colour conversions ----

unsigned char unitToByte(double v) {
    v = v * 255.0 + 0.5;
    return (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Hue, saturation, brightness (each 0..65535, hue over 360 degrees).
void hsbToRgb(unsigned h16, unsigned s16, unsigned v16, unsigned char *rgb) {
    const double h = h16 / 65535.0 * 6.0, s = s16 / 65535.0, v = v16 / 65535.0;
    int sextant = (int)h;
    const double f = h - sextant;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    switch (sextant % 6) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    rgb[0] = unitToByte(r), rgb[1] = unitToByte(g), rgb[2] = unitToByte(b);
}

// CMYK as the swatch files store it: each value is the paper left (full
// scale = no ink), so a channel is the product of its own and the black one.
void cmykToRgb(double c, double m, double y, double k, unsigned char *rgb) {
    rgb[0] = unitToByte(c * k), rgb[1] = unitToByte(m * k), rgb[2] = unitToByte(y * k);
}

// ---- Swatches (.aco) ----

int readSwatch(unsigned char *rgb) {
    unsigned char rec[10];
    if (!qload::readExact(g_load.file, rec, sizeof rec)) return LOADER_NOT_THIS;  // ends before its count
    const int space = (int16_t)qload::rd16be(rec);
    const unsigned w = qload::rd16be(rec + 2), x = qload::rd16be(rec + 4), y = qload::rd16be(rec + 6),
                   z = qload::rd16be(rec + 8);
    switch (space) {
    case 0:
        rgb[0] = (unsigned char)w, rgb[1] = (unsigned char)x, rgb[2] = (unsigned char)y;
        break;
    case 1:
        hsbToRgb(w, x, y, rgb);
        break;
    case 2:
        cmykToRgb(w / 65535.0, x / 65535.0, y / 65535.0, z / 65535.0, rgb);
        break;
    case 7:
        Lab2RGB100((int)w, (int16_t)x, (int16_t)y, rgb, rgb + 1, rgb + 2);
        break;
    case 8: {
        const int grey = (int)(w / 39.0625);
        rgb[0] = rgb[1] = rgb[2] = (unsigned char)(grey > 255 ? 255 : grey);
        break;
    }
    default:
        return LOADER_NOT_THIS;  // every colour's space is checked, not only the first
    }
    return g_load.version == 2 ? skipName() : LOADER_OK;
}

// ---- Colour books (.acb) ----

int readBookColour(unsigned char *rgb) {
    int rc = skipName();
    if (rc != LOADER_OK) return rc;
    unsigned char rec[10];
    const size_t n = 6 + (g_load.bookSpace == 2 ? 4 : 3);
    if (!qload::readExact(g_load.file, rec, n)) return LOADER_NOT_THIS;  // ends before its count
    const unsigned char *c = rec + 6;  // after the colour code
    switch (g_load.bookSpace) {
    case 0:
        memcpy(rgb, c, 3);
        break;
    case 2:
        cmykToRgb(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0, rgb);
        break;
    default:
        Lab2RGB100((int)(c[0] / 255.0 * 10000), c[1] * 100 - 12800, c[2] * 100 - 12800, rgb, rgb + 1, rgb + 2);
        break;
    }
    return LOADER_OK;
}

int readColour(unsigned char *rgb) {
    return g_load.kind == PaletteKind::Swatches ? readSwatch(rgb) : readBookColour(rgb);
}

// ---- Text palettes ----

constexpr int kLineSizeLoadPalettes = 101;  // lines of at most 100 characters

bool threeNumbers(const char *line, unsigned char *rgb) {
    int v[3];
    if (sscanf(line, "%d %d %d", &v[0], &v[1], &v[2]) != 3) return false;
    for (int c = 0; c < 3; c++) rgb[c] = (unsigned char)v[c];
    return true;
}

int readJasc(FILE *f, unsigned char *palette) {
    char line[kLineSizeLoadPalettes];
    if (!fgetsDosMac(line, kLineSizeLoadPalettes, f) || !startsWith(line, "0100")) return -1;
    int count = 0;
    if (!fgetsDosMac(line, kLineSizeLoadPalettes, f) || sscanf(line, "%d", &count) != 1 || (count != 16 && count != 256))
        return -1;
    for (int i = 0; i < count; i++)
        if (!fgetsDosMac(line, kLineSizeLoadPalettes, f) || !threeNumbers(line, palette + 3 * i)) return -1;
    return count;
}

int readGimp(FILE *f, unsigned char *palette, int *perRow) {
    char line[kLineSizeLoadPalettes];
    char *l = fgetsDosMac(line, kLineSizeLoadPalettes, f);
    if (l && startsWith(l, "Name:")) l = fgetsDosMac(line, kLineSizeLoadPalettes, f);
    if (l && startsWith(l, "Columns:")) {
        const char *value = l + 8;
        while (*value == ' ' || *value == '\t') value++;
        if (*value) {
            char *end;
            const long n = strtol(value, &end, 10);
            if (end == value || n < 1 || n > 256) return -1;
            *perRow = (int)n;
        }
        l = fgetsDosMac(line, kLineSizeLoadPalettes, f);
    }
    // `l` is the separator line, skipped without being looked at.
    if (!l) return 0;
    int count = 0;
    while (count < 256 && fgetsDosMac(line, kLineSizeLoadPalettes, f)) {
        if (line[0] == '#' || strlen(line) <= 2) continue;
        if (!threeNumbers(line, palette + 3 * count)) return -1;
        count++;
    }
    return count;
}

int readPlain(FILE *f, unsigned char *palette, const char *firstLine) {
    int v[3];
    if (sscanf(firstLine, "%d %d %d", &v[0], &v[1], &v[2]) != 3) return -1;
    for (int c : v)
        if (c < 0 || c > 255) return -1;
    rewind(f);
    char line[kLineSizeLoadPalettes];
    int count = 0;
    while (count < 256 && fgetsDosMac(line, kLineSizeLoadPalettes, f)) {
        if (strlen(line) <= 2) continue;
        if (!threeNumbers(line, palette + 3 * count)) return -1;
        count++;
    }
    return count > 0 ? count : -1;
}

int tryLoadText(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                unsigned char *palette, char *info, char *bottomUp, int *firstPart, int) {
    closeLoad();
    if (!path || strlen(path) <= 4) return LOADER_NOT_THIS;
    const bool pal = qload::endsWithNoCase(path, ".pal"), gpl = qload::endsWithNoCase(path, ".gpl");
    if (!pal && !gpl) return LOADER_NOT_THIS;
    if (!loadImgCheckHeader(path) || loadImgLastFilesize() > 50000) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    g_load.file = f;
    g_load.kind = PaletteKind::Text;
    memset(palette, 0, 768);
    int perRow = 16;
    char first[kLineSizeLoadPalettes];
    if (!fgetsDosMac(first, kLineSizeLoadPalettes, f)) return refuse(LOADER_NOT_THIS);
    const char *text;
    int count;
    if (pal && startsWith(first, "JASC-PAL")) {
        count = readJasc(f, palette);
        text = "Jasc .PAL";
    } else if (gpl && startsWith(first, "GIMP Palette")) {
        count = readGimp(f, palette, &perRow);
        text = "Gimp .GPL";
    } else {
        count = readPlain(f, palette, first);
        text = pal ? "Jasc .PAL" : "Palette";
    }
    if (count < 0) return refuse(LOADER_NOT_THIS);
    g_load.type = LOADER_INDEXED;
    g_load.count = count;
    layout(count, perRow, &g_load.width, &g_load.height);
    reportLoadPalettes(type, width, height, dpiX, dpiY, mulX, mulY, info, text, bottomUp, firstPart);
    return LOADER_OK;
}

// Reads the colours of a swatch file or colour book: into the palette below
// 256 colours, else later, during loadBand.
int readBinaryColours(unsigned char *palette) {
    if (g_load.count >= 256) {
        g_load.type = LOADER_RGB;
        return LOADER_OK;
    }
    g_load.type = LOADER_INDEXED;
    for (int i = 0; i < g_load.count; i++) {
        const int rc = readColour(palette + 3 * i);
        if (rc != LOADER_OK) return rc;
    }
    return LOADER_OK;
}

int tryLoadACO(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *palette, char *info, char *bottomUp, int *firstPart, int) {
    closeLoad();
    if (!path || strlen(path) <= 4 || !qload::endsWithNoCase(path, ".aco")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() > 1000000 || loadImgLastFilesize() < 6) return LOADER_NOT_THIS;
    if (h[0] != 0 || (h[1] != 1 && h[1] != 2) || (h[2] == 0 && h[3] == 0) || h[4] != 0) return LOADER_NOT_THIS;
    if (h[5] != 0 && h[5] != 1 && h[5] != 2 && h[5] != 7 && h[5] != 8) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    g_load.file = f;
    g_load.kind = PaletteKind::Swatches;
    g_load.fileBytes = qload::fileSize(f);
    memset(palette, 0, 768);
    unsigned char head[4];
    if (!qload::readExact(f, head, 4)) return refuse(LOADER_NOT_THIS);
    g_load.version = (int)qload::rd16be(head);
    g_load.count = (int)qload::rd16be(head + 2);
    if ((g_load.version != 1 && g_load.version != 2) || g_load.count == 0) return refuse(LOADER_NOT_THIS);
    const int rc = readBinaryColours(palette);
    if (rc != LOADER_OK) return refuse(rc);
    layout(g_load.count, 7, &g_load.width, &g_load.height);
    reportLoadPalettes(type, width, height, dpiX, dpiY, mulX, mulY, info, "Photoshop .ACO", bottomUp, firstPart);
    return LOADER_OK;
}

int tryLoadACB(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *palette, char *info, char *bottomUp, int *firstPart, int) {
    closeLoad();
    if (!path || strlen(path) <= 4 || !qload::endsWithNoCase(path, ".acb")) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() > 1000000 || loadImgLastFilesize() < 8) return LOADER_NOT_THIS;
    if (memcmp(h, "8BCB", 4) != 0 || h[4] != 0 || h[5] != 1) return LOADER_NOT_THIS;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    g_load.file = f;
    g_load.kind = PaletteKind::Book;
    g_load.fileBytes = qload::fileSize(f);
    memset(palette, 0, 768);
    unsigned char head[8];
    if (!qload::readExact(f, head, 8)) return refuse(LOADER_NOT_THIS);
    for (int i = 0; i < 4; i++)  // title, prefix, suffix, description
        if (skipName() != LOADER_OK) return refuse(LOADER_NOT_THIS);
    if (!qload::readExact(f, head, 8)) return refuse(LOADER_NOT_THIS);
    g_load.count = (int)qload::rd16be(head);
    const int pageSize = (int)qload::rd16be(head + 2);
    g_load.bookSpace = (int)qload::rd16be(head + 6);
    if (g_load.bookSpace != 0 && g_load.bookSpace != 2 && g_load.bookSpace != 7) return refuse(LOADER_NOT_THIS);
    if (pageSize == 0) return refuse(LOADER_NOT_THIS);
    const int rc = readBinaryColours(palette);
    if (rc != LOADER_OK) return refuse(rc);
    layout(g_load.count, pageSize, &g_load.width, &g_load.height);
    reportLoadPalettes(type, width, height, dpiX, dpiY, mulX, mulY, info, "Photoshop .ACB", bottomUp, firstPart);
    return LOADER_OK;
}

int loadBand(unsigned char *buffer, int rows, int stride) {
    if (!buffer || rows < 0) return LOADER_DAMAGED;
    const int64_t rowBytes = qload::bytesPerRow(g_load.type, g_load.width);
    if (rows > 0 && stride < rowBytes) return LOADER_DAMAGED;
    memset(buffer, 0, (size_t)rows * (size_t)stride);
    const int filled = rows < g_load.height ? rows : g_load.height;
    if (g_load.type == LOADER_INDEXED) {
        // Rows `stride` apart, pixels one apart, indices in reading order:
        // the byte at row r, column j is r x width + j. With the stride equal
        // to the width this is r x stride + j; with a padded stride that rule
        // would skip stride - width indices at every row and show colours that
        // are not the palette's in place of the ones skipped, so the width is
        // taken (mended, a plainly wrong picture).
        for (int r = 0; r < filled; r++)
            for (int j = 0; j < g_load.width; j++) {
                const int64_t k = (int64_t)r * g_load.width + j;
                if (k < g_load.count) buffer[(int64_t)r * stride + j] = (unsigned char)k;
            }
        return LOADER_OK;
    }
    if (!g_load.file) return LOADER_CANNOT_READ;
    // Each row takes width colours, not stride / 3: with a padded stride the
    // colours read into the padding past the last column would be lost from
    // the picture (mended, lost colours).
    for (int r = 0; r < filled; r++)
        for (int j = 0; j < g_load.width && g_load.delivered < g_load.count; j++) {
            const int rc = readColour(buffer + (int64_t)r * stride + 3 * j);
            if (rc != LOADER_OK) return rc;
            g_load.delivered++;
        }
    return LOADER_OK;
}

int endLoad() {
    closeLoad();
    return 0;
}

}  // namespace

extern "C" void registerLoadPAL(void) { registerLoader(tryLoadText, loadBand, endLoad); }
extern "C" void registerLoadPhotoshopACO(void) { registerLoader(tryLoadACO, loadBand, endLoad); }
extern "C" void registerLoadPhotoshopACB(void) { registerLoader(tryLoadACB, loadBand, endLoad); }
