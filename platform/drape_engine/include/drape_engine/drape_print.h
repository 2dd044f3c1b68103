// The drape engine's printer and page state and its print buffer: what
// mantel's printing keeps between the print dialog and a job. Plain C++
// without X.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Starts the printing state afresh: no printer, slot 0, type RGB,
// destination 1, no print to file, portrait, no immediate print, zoom 1,
// no page, no job, no print buffer.
void initLibPrint();

const char *getPrinterName();
void setPrinterName(const char *name);
int getSelectedPrinter();  // the print library's slot
void setSelectedPrinter(int slot);
int getPrintType();  // 1 indexed, 3 RGB, 7 RGB with alpha
void setPrintType(int type);
int getSelectedPrintDst();
void setSelectedPrintDst(int destination);
bool getPrintToFile();
void setPrintToFile(bool on);
bool getLandscapePrint();
void setLandscapePrint(bool on);
bool getImmediatePrint();
void setImmediatePrint(bool on);
double getPrintZoom();
void setPrintZoom(double zoom);
// The page in printer pixels and the page setting (the header position).
void setPageSettings(int width, int height, int setting);
int getPageWidth();
int getPageHeight();
int getPageSetting();
bool getNowPrinting();
void setNowPrinting(bool on);

// The print buffer: the drape as it stands (labels included), turned 90
// degrees clockwise in landscape. False (no buffer) without a drape or when
// memory runs out.
bool setupPrintBuf();
const unsigned char *getPrintBuf();  // 3 bytes per pixel
int getPrintBufWidth();
int getPrintBufHeight();
void freePrintBuf();

// Whether a print to this absolute file name may go ahead: a name that is
// no folder, in a folder that exists and can be written.
bool prtToFileOK(const char *path);

// The page logo that the page header draws: 64 colours, each index i moved
// to (i - 74) as a byte through the transparency table, the palette moved
// with it (entries 182..245); the other 192 entries stay as the picture's
// palette had them.
struct DrapePageLogo {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // one index a pixel, rows of width
    unsigned char palette[768] = {};
    unsigned char table[64] = {};
};
// Takes R, G, B pixels (and the picture's own 256-entry palette, or null)
// as the page logo. False (no logo) for a side of 65000 or more, an empty
// picture or no memory.
bool loadImageLogo(const unsigned char *rgb, int width, int height, const unsigned char *palette);
const DrapePageLogo *getPageLogo();  // null without one
void freePageLogo();
// Replaces every pixel p below the table's length by table[p].
void remapData(unsigned char *pixels, size_t count, const unsigned char *table, int tableLength);
