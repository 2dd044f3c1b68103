// The paint program's raster image: a small handle on a shared,
// reference-counted pixel store (1-bit, 8-bit indexed, 24-bit RGB, and 32-bit
// only between a file load and normalizeLoaded), with its colour table,
// palette, usage tables and pending pixel writes, and the kernels that work on
// it: palette operations, type conversion, geometry, rectangle copy, mask
// kernels and colour adjustment.
//
// Sharing has no copy-on-write: a change made through one handle is seen
// through every handle on the same store; `copy` makes a deep copy.
// Sizes and offsets are 64-bit; a failed allocation leaves a null image.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/qrgb.h>

#include <cstddef>
#include <cstdint>

class QImage;
class QPixmap;
class QTransform;

using uint8 = std::uint8_t;

// 256-byte translation of palette indices, identity by default.
class IndexMap {
public:
    IndexMap() { reset(); }
    void reset();
    void set(int i, int v)
    {
        if (i >= 0 && i < 256) map_[i] = uint8(v);
    }
    int at(int i) const { return (i >= 0 && i < 256) ? map_[i] : 0; }
    const uint8 *data() const { return map_; }
    uint8 *data() { return map_; }

private:
    uint8 map_[256];
};

// The default title of a new image (catalogue message 10). The image model
// does not read the message catalogue: the program sets the text at start,
// once its catalogue is loaded; until then it is empty.
void setDefaultImageTitle(const QString &title);
const QString &defaultImageTitle();

// Pixel type codes of the store.
enum PictolPixelType { kBilevel = 0, kIndexed = 1, kRgb = 2, kRgba = 7 };

struct PictolImageData {
    int refCount = 1;
    int bytesPerLine = 0;
    int type = 0;
    int width = 0;
    int height = 0;
    int dpiX = 0;
    int dpiY = 0;
    int mulX = 0;
    int mulY = 0;
    uint8 *pixels = nullptr;
    QRgb colorTable[256] = {};
    int colorCount = 0;
    int loadRows = 0;
    int reserved = 0;
    uint8 palette[256][3] = {};
    int usageOrder[256] = {};
    std::int64_t usageCount[256] = {};
    bool noPixels = true;
    QString fileName;
    std::int64_t *pendingOffsets = nullptr;
    uint8 *pendingValues = nullptr;
    std::int64_t pendingCount = 0;
    std::int64_t pendingCapacity = 0;  // entries reserved (2n)
};

class PictolImage {
public:
    PictolImage();
    PictolImage(const PictolImage &other);
    PictolImage &operator=(const PictolImage &other);
    ~PictolImage();

    // --- allocation ---
    // The new image's file name is `title`; without one (a null string) the
    // default title of new images (defaultImageTitle).
    void create(int w, int h, int depth, const QString &title = QString());
    void createLike(int w, int h, int depth, const PictolImage &other);
    int allocatePixels();  // 0, or 2 when out of memory
    void freePixels();

    // --- files (through the image file bridge of the document library) ---
    // load: true when the file loaded; the file name becomes path either way.
    bool load(const QString &path);
    bool loadPixmap(const QPixmap &pixmap, const QString &name);
    // save: the writer follows from the suffix; the image keeps its type.
    bool save(const QString &path);

    // --- attributes and copies ---
    void copyInfoTo(PictolImage *other) const;
    PictolImage copy(int x, int y, int w, int h) const;
    PictolImage copy() const;

    // --- accessors ---
    PictolImageData *data() const { return d; }
    int width() const { return d->width; }
    int height() const { return d->height; }
    int type() const { return d->type; }
    int depth() const;
    int bytesPerLine() const { return d->bytesPerLine; }
    uint8 *bits() const { return d->pixels; }
    uint8 *scanLine(int y) const { return d->pixels + std::ptrdiff_t(y) * d->bytesPerLine; }
    std::int64_t numBytes() const { return std::int64_t(d->bytesPerLine) * d->height; }
    int colorTableCount() const { return d->colorCount; }
    QRgb *colorTable() const { return d->colorTable; }
    bool isNull() const { return d->noPixels; }
    QRect rect() const { return QRect(0, 0, d->width, d->height); }
    bool sharesWith(const PictolImage &o) const { return d == o.d; }
    int dpiX() const { return d->dpiX; }
    int dpiY() const { return d->dpiY; }
    void setDpi(int x, int y) { d->dpiX = x; d->dpiY = y; }
    int mulX() const { return d->mulX; }
    int mulY() const { return d->mulY; }
    void setMultipliers(int x, int y) { d->mulX = x; d->mulY = y; }
    const QString &fileName() const { return d->fileName; }
    void setFileName(const QString &name) { d->fileName = name; }
    uint8 (*palette() const)[3] { return d->palette; }

    // --- pixel access (no range checks) ---
    QRgb pixel(int x, int y) const;
    QRgb rgbPixel(int x, int y) const;
    int pixelIndex(int x, int y) const { return scanLine(y)[x]; }
    void setPixel(int x, int y, unsigned value);
    void setPixelIndex(int x, int y, int index) { scanLine(y)[x] = uint8(index); }
    void setRgbPixel(int x, int y, int r, int g, int b);
    QRgb color(int i) const;
    void setColor(int i, QRgb rgb);

    // --- filling ---
    void fill(unsigned value);
    void fillRect(int x, int y, int w, int h, unsigned value, bool useMask = false,
                  const QImage *mask = nullptr);

    // --- pending pixel writes ---
    bool reservePendingWrites(std::int64_t n);
    void setPendingWrite(std::int64_t slot, std::int64_t offset, unsigned value);
    void applyPendingWrites(const uint8 *protect, bool all);
    void freePendingWrites();

    // --- palette in step with the colour table ---
    void syncPaletteFromTable();
    uint8 *rgbPalette();

    // --- palette and colour-table operations ---
    void tableFromPalette(const uint8 flags[256], int n);
    void rebuildTableFromPalette(bool usedOnly);
    void usedColors(uint8 flags[256], int *count, bool useMask = false,
                    const QImage *mask = nullptr) const;
    int highestUsedIndex() const;
    bool trimColorCount(int n);
    void mergeDuplicateColors();
    void compactColorTable();
    void setColorTable(const QRgb *colors, int count);
    void remapToPalette(const QRgb *colors, int count);
    void setColorCount(int n);
    int colorCount() const;
    void randomizeColors(int n);
    void thresholdColorTable(int t);
    void remapPixels(const IndexMap &map);
    bool mergeColorTables(const PictolImage &source, int map[256]);
    void computeUsage(bool useMask = false, const QImage *mask = nullptr);
    void usageTables(int **order, std::int64_t **counts, bool useMask = false,
                     const QImage *mask = nullptr);

    // --- type conversion and load normalisation ---
    // target 1 indexed, 2 RGB, 3 grey. Returns false when the new image could
    // not be had (the image is then left as it was).
    bool convertTo(int target, const QRgb *colors = nullptr, int count = 256, int noise = 0,
                   bool dither = false);
    void indicesToRgb(uint8 *out, const uint8 *indices) const;
    // keepCmap: the main window's keep-colour-map flag; title: the default
    // title given to a 1-bit load's new image.
    int normalizeLoaded(int loadResult, bool bottomUp, bool keepCmap,
                        const QString &title = QString());
    bool expand1BitTo8(const QString &title = QString());

    // --- geometry: replacing operations (false: nothing changed) ---
    bool repeated(int id);
    bool scaled2x();
    bool scaled3x();
    bool halved();
    bool shrunk3();
    bool shrunk4();
    bool halvedByCrop(int id);
    bool halvedBySkip(int id);
    bool multipliedX(int k);
    bool multipliedY(int k);
    bool rollColumns(int a);
    bool rollRows(int a);
    bool rotated90(bool transpose);
    // in place
    bool flipHorizontal();
    bool flipVertical();
    bool offsetHalf();
    // returning
    PictolImage canvasResized(int w2, int h2, unsigned fill) const;
    PictolImage resizedNearest(int w2, int h2) const;
    // Pixels that no source point reaches are black (index 0), or take
    // *fill when it is given: a value as `fill` takes it for this image (a
    // palette index of an indexed image, a colour of a true-colour one).
    PictolImage rotated(double angle, bool smooth, bool useMask, QImage *mask,
                        const unsigned *fill = nullptr) const;
    // The map `rotated` uses: the turn about the centre in the dpiX / dpiY
    // pixel grid, moved so that the turned image starts at the origin.
    QTransform rotationMatrix(double angle) const;
    PictolImage transformed(const QTransform &m, int w2, int h2, bool makeMask,
                            QImage *mask) const;
    PictolImage projected(int w2, int h2, const double m[9], bool makeMask, QImage *mask) const;

    // --- mask kernels ---
    QImage maskNotColor(QRgb color) const;

    // --- filter engine (filter.cpp, shapes.cpp) ---
    // Applies filter type 0 .. 104 in place to columns 0 .. w - 1 and rows
    // 0 .. h - 1 (x and y only clip the disc scatter, type 9); protect holds
    // 256 protected-colour flags (null: none); fg and bg are palette indices,
    // or QRgb values on 24-bit images.
    void applyFilter(int x, int y, int w, int h, const uint8 *protect, bool wrap, int type, int fg,
                     int bg, int spinX, int spinY, int spinThird, bool check1, bool check2,
                     bool check3);
    void applyFilter(const uint8 *protect, bool wrap, int type, int fg, int bg, int spinX,
                     int spinY, int spinThird, bool check1, bool check2, bool check3);

    // --- colour adjustment ---
    void adjustChannels(int op, const uint8 *locked);
    void sortColorTable(int key, int ref, bool ascending);
    void swapColors(int i, int j);
    void stretchContrast();
    void gradientColors(int a, int b);

private:
    void release();
    void adopt(const PictolImage &fresh);  // assign a new image, attributes already set

    PictolImageData *d;
};

// (Δred)² + (Δgreen)² + (Δblue)²; alpha ignored.
int colorDistance(QRgb a, QRgb b);

// Exchanges row i with row height - 1 - i.
void flipRows(uint8 *pixels, std::int64_t bytesPerLine, int height);

// Rectangle copy and blend between images; mask in source coordinates.
void copyRect(PictolImage &dst, int dstX, int dstY, const PictolImage &src, int srcX, int srcY,
              int w, int h, bool keepIndices = false, bool useMask = false,
              const QImage *mask = nullptr, const uint8 *dstProtect = nullptr,
              const uint8 *srcSkip = nullptr);
void blendRect(PictolImage &dst, int dstX, int dstY, const PictolImage &src, int srcX, int srcY,
               int w, int h, bool useMask, const QImage *mask, const uint8 *dstProtect,
               const uint8 *srcSkip, int factor, int mode);

// 1-bit mask kernels (masks are least significant bit first).
QImage newMaskImage(int w, int h);  // two colours (0 white, 1 black), all clear
QImage cropMaskImage(const QImage &mask, QRect *box);
void blitMaskImage(QImage &dst, int dstX, int dstY, const QImage &src, int srcX, int srcY, int w,
                   int h, bool byColor = false, const PictolImage *colorSource = nullptr,
                   const uint8 *skip = nullptr);
QImage invertedMask(const QImage &mask);
QImage drawToImage(int x0, int y0, const QImage &mask, QRect area, const int *xTable,
                   const int *yTable, int *outX, int *outY, int *outW, int *outH);

// Mask twins of the geometry operations.
QImage repeatMask(const QImage &mask, int id);
QImage scale2xMask(const QImage &mask);
QImage scale3xMask(const QImage &mask);
QImage halveMask(const QImage &mask);
QImage shrink3Mask(const QImage &mask);
QImage shrink4Mask(const QImage &mask);
QImage cropHalfMask(const QImage &mask, int id);
QImage skipHalfMask(const QImage &mask, int id);
QImage multiplyMaskX(const QImage &mask, int k);
QImage multiplyMaskY(const QImage &mask, int k);
QImage rotateMaskImage90(const QImage &mask);
QImage offsetMaskImageHalf(const QImage &mask);
