// Slot 4: a one-page PostScript program that draws an indexed image through a
// colour-mapped image procedure (grey levels where colorimage is missing).
#include "file_job.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

namespace qprint {
namespace {

struct PsJob : FileJob {
    bool refused = false;  // job type refused: endPrint returns 6 and touches nothing
    bool mapDone = false;
    uint8_t setIndex = 0, clearIndex = 0;
};
PsJob gPostscript;

constexpr double kPageWidth = 8.2;    // inches
constexpr double kPageHeight = 11.7;

void psInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
            PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
            int *isFileOutput, const char **name, const char **colorProfileName) {
    static const int types[] = {PRINT_INDEXED};
    fileWriterInfo(types, 1, 7, 0, "PostScript", bandTypes, nBandTypes, resX, nResX, resY, nResY,
                   marginA, marginB, marginC, isFileOutput, name, colorProfileName);
}

void writeLines(const char *const *lines, size_t n) {
    for (size_t i = 0; i < n; ++i) gPostscript.spool.write(lines[i], strlen(lines[i]));
}

int psInit(int type, int, int width, int height, int dpiX1000, int dpiY1000, int pageOffsetX,
           int pageOffsetY) {
    gPostscript.active = gPostscript.mapDone = false;
    gPostscript.rowsDone = 0;
    gPostscript.type = type;
    gPostscript.refused = type < 0 || type > PRINT_COLOUR;
    if (gPostscript.refused) return PRINT_ERR_TYPE;
    if (!validSize(width, height)) return PRINT_ERR_DATA;
    if (!gPostscript.spool.create()) return PRINT_ERR_WRITE;
    gPostscript.width = width;
    gPostscript.height = height;
    gPostscript.active = true;

    // Placement on the fixed page, in inches.
    const int dpiX = std::max(1, dpiX1000 / 1000), dpiY = std::max(1, dpiY1000 / 1000);
    const double ox = static_cast<double>(pageOffsetX) / dpiX, oy = static_cast<double>(pageOffsetY) / dpiY;
    double w = static_cast<double>(width) / dpiX, h = static_cast<double>(height) / dpiY;
    const double availW = kPageWidth - 2 * ox, availH = kPageHeight - 2 * oy;
    if (availW < w) {
        h = h * availW / w;
        w = availW;
    }
    if (availH < h) {
        w = w * availH / h;
        h = availH;
    }

    time_t now = time(nullptr);
    char date[64];
    if (!ctime_r(&now, date)) strcpy(date, "\n");
    Spool &s = gPostscript.spool;
    s.printf("%%!PS-Adobe-2.0\n");
    s.printf("%%%%Pages: 1\n");
    // The comment names the temporary file the page is made in.
    // Mend: control characters of the path (a temporary folder may hold a
    // line end) become "?": a line end would end the comment and the rest
    // of the name would be read as PostScript.
    std::string named = s.path() ? s.path() : "";
    for (char &c : named)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    s.printf("%%%%File: %s\n", named.c_str());
    s.printf("%%%%CreationDate: %s", date);
    s.printf("%%%%EndComments\n");
    s.printf("%%%%EndProlog\n");
    s.printf("%%%%Page: 1 1\n");
    static const char *const head[] = {"\ngsave\n\n", "/inch { 72 mul } def\n"};
    writeLines(head, 2);
    // Four decimals: two significant digits would move the image and change
    // its proportions by up to a twentieth (10.5 inches printed as 10).
    s.printf("%.4f inch %.4f inch translate\n", ox, kPageHeight - oy - h);
    s.printf("%.4f inch %.4f inch scale\n\n", w, h);
    static const char *const defs1[] = {"/endstr 1 string def\n", "/ccount 0 def\n"};
    writeLines(defs1, 2);
    s.printf("/buffer %d string def\n", 1);
    s.printf("/line   %d string def\n", width);
    s.printf("/rgbmap %d string def\n", 768);
    static const char *const proc1[] = {
        "/onepixel 3 string store\n\n",
        "/drawcolormappedimage {\n",
        "  systemdict /colorimage known userdict /colorimage known or not {\n",
        "    %% convert colors to greyscale\n"};
    writeLines(proc1, 4);
    s.printf("    /ncolors %d store\n", 256);
    static const char *const proc2[] = {
        "    /ridx 0 store\n", "    /greys ncolors string def\n", "    /linecount 0 store\n",
        "    0 1 ncolors 1 sub {\n", "      /gidx exch store\n", "      rgbmap ridx get .3 mul\n",
        "      rgbmap ridx 1 add get .59 mul add\n", "      rgbmap ridx 2 add get .11 mul add\n",
        "      cvi\n", "      /agrey exch store\n", "      greys gidx agrey put\n",
        "      /ridx ridx 3 add store\n", "    } for\n"};
    writeLines(proc2, sizeof proc2 / sizeof *proc2);
    s.printf("    %d %d %d", width, height, 8);
    s.printf("  [%d 0 0 -%d 0 %d]\n", width, height, height);
    static const char *const grey[] = {
        "    %% define a block of code to read and decode the input stream\n",
        "    { currentfile read not { 0 } if\n", "      greys exch 1 getinterval\n",
        "    } image\n", "  } {  %% ifelse\n"};
    writeLines(grey, 5);
    s.printf("    %d %d %d", width, height, 8);
    s.printf("  [%d 0 0 -%d 0 %d]\n", width, height, height);
    static const char *const colour[] = {
        "    %% define a block of code to read and decode the input stream\n",
        "    { rgbmap   currentfile read not { 0 } if   3 mul 3 getinterval\n",
        "    } false 3 colorimage\n", "  } ifelse\n", "} bind def\n\n"};
    writeLines(colour, 5);
    return s.failed() ? PRINT_ERR_WRITE : PRINT_OK;
}

// The colour map and the data header, with the first band. Bilevel pixels map
// to the darkest and brightest entries of the map; a bilevel first band whose
// palette is missing or of one colour gets black at 0 and white at 1.
void writeMap(int bandType, const uint8_t *palette) {
    uint8_t map[768] = {};
    if (palette) memcpy(map, palette, sizeof map);
    inkEntries(map, bandType, &gPostscript.setIndex, &gPostscript.clearIndex);
    Spool &s = gPostscript.spool;
    static const char *const head[] = {"\n%% get the rgb map\n", "currentfile rgbmap readhexstring\n"};
    writeLines(head, 2);
    for (int i = 0; i < 256; ++i) s.printf("%02x%02x%02x\n", map[3 * i], map[3 * i + 1], map[3 * i + 2]);
    s.write("pop pop\n\n", 10);
    s.printf("%%%%BeginData: %lld Binary Bytes\n", static_cast<long long>(gPostscript.width) * gPostscript.height + 22);
    s.write("drawcolormappedimage\n", 21);
    gPostscript.mapDone = true;
}

int psBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
           unsigned char *palette) {
    if (int code = gPostscript.bandRefusal(data, type)) return code;
    // RGB rows are not written: the program draws palette indexes only.
    if (type != PRINT_BILEVEL && type != PRINT_INDEXED) return PRINT_ERR_TYPE;
    if (gPostscript.spool.failed()) return PRINT_ERR_WRITE;
    const int n = gPostscript.rowsToTake(firstRow, rowCount);
    if (n <= 0) return n < 0 ? PRINT_ERR_DATA : PRINT_OK;
    if (type == PRINT_INDEXED && !palette) return PRINT_ERR_DATA;
    if (!gPostscript.mapDone) writeMap(type, palette);
    gPostscript.conv.resize(static_cast<size_t>(gPostscript.width));
    BandRows rows(data, bytesPerRow, type, gPostscript.width);
    for (int i = 0; i < n; ++i) {
        const uint8_t *src = gPostscript.indexRow(rows.row(i), type, gPostscript.setIndex, gPostscript.clearIndex);
        gPostscript.spool.write(src, static_cast<size_t>(gPostscript.width));
        ++gPostscript.rowsDone;
    }
    return gPostscript.spool.failed() ? PRINT_ERR_WRITE : PRINT_OK;
}

int psEnd(int cancel) {
    if (gPostscript.refused) return PRINT_ERR_TYPE;
    bool failed = gPostscript.spool.failed();
    if (cancel == 0 && gPostscript.active && !failed) {
        failed = completeRows(psBand, gPostscript.width, gPostscript.height, gPostscript.rowsDone) != PRINT_OK;
        static const char *const tail[] = {"\n\n%%EndData\n", "\ngrestore\nshowpage\n%%Trailer\n"};
        writeLines(tail, 2);
    }
    return gPostscript.finish(cancel, failed);
}

}  // namespace

const SlotCallbacks kPostScriptWriter = {psInfo, psInit, psBand, psEnd};

}  // namespace qprint
