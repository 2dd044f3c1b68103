// The printer and page state and the print buffer.
#include "drape_engine/drape_print.h"

#include <cstdlib>
#include <new>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "drape_engine/qdrape.h"
#include "qload_colour.h"

namespace {

// Holds the print settings, a private copy of the shown image for printing, and the page logo
// reduced to 64 colours. The settings and the print buffer live in one static PrintState reached
// through state(), while the logo has its own pointer. setupPrintBuf reads the landscape setting
// when it copies the image, so that setting must be made first. The buffer and the logo are owned
// here, and each stays until it is replaced or freed.
struct PrintState {
    std::string printerName;
    int slot = 0, type = 3, destination = 1;
    bool toFile = false, landscape = false, immediate = false, printing = false;
    double zoom = 1;
    int pageWidth = 0, pageHeight = 0, pageSetting = 0;
    unsigned char *buffer = nullptr;
    int bufferWidth = 0, bufferHeight = 0;
};

PrintState &state()
{
    static PrintState s;
    return s;
}

}  // namespace

void initLibPrint()
{
    // Must come before the reset, which would overwrite the only pointer to the buffer and leak
    // it.
    freePrintBuf();
    state() = PrintState{};
}

const char *getPrinterName() { return state().printerName.c_str(); }
void setPrinterName(const char *name) { state().printerName = name ? name : ""; }
int getSelectedPrinter() { return state().slot; }
void setSelectedPrinter(int slot) { state().slot = slot; }
int getPrintType() { return state().type; }
void setPrintType(int type) { state().type = type; }
int getSelectedPrintDst() { return state().destination; }
void setSelectedPrintDst(int destination) { state().destination = destination; }
bool getPrintToFile() { return state().toFile; }
void setPrintToFile(bool on) { state().toFile = on; }
bool getLandscapePrint() { return state().landscape; }
void setLandscapePrint(bool on) { state().landscape = on; }
bool getImmediatePrint() { return state().immediate; }
void setImmediatePrint(bool on) { state().immediate = on; }
double getPrintZoom() { return state().zoom; }
// Zero, negative and NaN zooms all fail the test and become 1.
void setPrintZoom(double zoom) { state().zoom = zoom > 0 ? zoom : 1; }
void setPageSettings(int width, int height, int setting)
{
    state().pageWidth = width > 0 ? width : 0;
    state().pageHeight = height > 0 ? height : 0;
    state().pageSetting = setting;
}
int getPageWidth() { return state().pageWidth; }
int getPageHeight() { return state().pageHeight; }
int getPageSetting() { return state().pageSetting; }
bool getNowPrinting() { return state().printing; }
void setNowPrinting(bool on) { state().printing = on; }

bool setupPrintBuf()
{
    // The old buffer goes first, so after a failure getPrintBuf returns null and both sizes are 0.
    freePrintBuf();
    const unsigned char *show = getShowImageData();
    const int w = getImageX(), h = getImageY();
    if (!show || w <= 0 || h <= 0) return false;
    auto *buf = static_cast<unsigned char *>(std::malloc(size_t(w) * h * 3));
    if (!buf) return false;
    PrintState &s = state();
    if (!s.landscape) {
        std::memcpy(buf, show, size_t(w) * h * 3);
        s.bufferWidth = w, s.bufferHeight = h;
    } else {
        // Clockwise: the image's left column becomes the top row, read
        // from the bottom up.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                std::memcpy(buf + (size_t(x) * h + (h - 1 - y)) * 3, show + (size_t(y) * w + x) * 3, 3);
        // Width and height swap with the turn. In a 3 by 2 image, pixel (0, 1) lands at index 0
        // and pixel (0, 0) at index 1 of the new top row.
        s.bufferWidth = h, s.bufferHeight = w;
    }
    s.buffer = buf;
    return true;
}

// Borrowed pointer: it dies with the next setupPrintBuf, freePrintBuf or initLibPrint.
const unsigned char *getPrintBuf() { return state().buffer; }
int getPrintBufWidth() { return state().bufferWidth; }
int getPrintBufHeight() { return state().bufferHeight; }

void freePrintBuf()
{
    std::free(state().buffer);
    state().buffer = nullptr;
    state().bufferWidth = state().bufferHeight = 0;
}

// Takes an absolute path that does not name a directory and whose folder exists and is writable.
// The file itself need not exist, and nothing is created.
bool prtToFileOK(const char *path)
{
    if (!path || path[0] != '/') return false;
    std::string p = path;
    if (p.back() == '/') return false;
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return false;
    std::string folder = p.substr(0, p.rfind('/'));
    // For "/out.ps" the cut at the last slash leaves an empty string, which stands for the root
    // folder.
    if (folder.empty()) folder = "/";
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(folder.c_str(), W_OK) == 0;
}

namespace {
DrapePageLogo *gLogo = nullptr;
}

void remapData(unsigned char *pixels, size_t count, const unsigned char *table, int tableLength)
{
    if (!pixels || !table) return;
    // Values at or above tableLength stay as they are. Each pixel is looked up once, so a result
    // that is itself a valid table index is not mapped again.
    for (size_t i = 0; i < count; i++)
        if (pixels[i] < tableLength) pixels[i] = table[pixels[i]];
}

bool loadImageLogo(const unsigned char *rgb, int width, int height, const unsigned char *palette)
{
    // Runs before the checks, so a rejected picture also leaves no logo behind.
    freePageLogo();
    if (!rgb || width <= 0 || height <= 0 || width >= 65000 || height >= 65000) return false;
    auto *logo = new (std::nothrow) DrapePageLogo;
    if (!logo) return false;
    try {
        logo->pixels.resize(size_t(width) * height);
    } catch (const std::bad_alloc &) {
        delete logo;
        return false;
    }
    logo->width = width, logo->height = height;
    if (palette) std::memcpy(logo->palette, palette, 768);
    // Zeroed so that entries the quantizer does not fill are copied as black.
    unsigned char small[768] = {};
    int colours = 64;
    colorQuantize(rgb, width * 3, logo->pixels.data(), width, width, height, small, 0, &colours);
    for (int i = 0; i < 64; i++) {
        // The cast wraps modulo 256: colour 0 gets slot 182 and colour 63 gets slot 245. These
        // slots replace the caller's palette entries there, and the rest of the palette is kept.
        logo->table[i] = static_cast<unsigned char>(i - 74);
        std::memcpy(logo->palette + 3 * logo->table[i], small + 3 * i, 3);
    }
    // Moves the pixels from 0..63 to the slots just assigned, so they match logo->palette.
    remapData(logo->pixels.data(), logo->pixels.size(), logo->table, 64);
    gLogo = logo;
    return true;
}

const DrapePageLogo *getPageLogo() { return gLogo; }

void freePageLogo()
{
    delete gLogo;
    gLogo = nullptr;
}
