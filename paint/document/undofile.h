// The undo manager's work files: one gzip stream per entry that holds pixels
// (image data, layer data, inserted or removed rows and columns), streamed
// at compression level 1 (for speed) into the manager's private temporary
// directory and read back only by the same process. The record kept in memory says what a
// file holds; the files carry no header of their own.
#pragma once

#include "pictolimage.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

class QImage;
class QPolygon;

// The size of the block buffer that collects pixel bytes of image-data files.
constexpr int kUndoBlockSize = 32768;

// A bit plane of height rows of (width + 7) / 8 bytes, most significant bit
// first: the pixels of an image-data entry.
struct ChangeMask {
    int width = 0;
    int height = 0;
    std::vector<uint8> bits;

    int bytesPerLine() const { return (width + 7) / 8; }
    // A cleared plane of w x h bits (false when the size is negative or too large).
    bool reset(int w, int h);
    bool test(int x, int y) const
    {
        return (bits[size_t(std::int64_t(y) * bytesPerLine() + x / 8)] & (0x80 >> (x & 7))) != 0;
    }
    void set(int x, int y) { bits[size_t(std::int64_t(y) * bytesPerLine() + x / 8)] |= uint8(0x80 >> (x & 7)); }
    std::int64_t setCount() const;
};

// The description of a layer-data file (entry types 1 and 8).
struct LayerDataRecord {
    int x = 0, y = 0, width = 0, height = 0;
    int widthLessShift = 0, heightLessShift = 0;
    int swapA = 0, swapB = 0;
    QString fileName;
    int dpiX = 0, dpiY = 0;
    int maskBytesPerLine = 0;
    int bytesPerLineA = 0, bitsPerPixelA = 0;
    int bytesPerLineB = 0, bitsPerPixelB = 0;
    bool hasMask = false;
    int colorCountA = 0, colorCountB = 0;
    int pointCount = 0;
    bool pixelsSaved = false;
    int kind = 0;
    int transformMode = 0;
    int changeType = 0;
    uint8 protectedTable[256] = {};
    uint8 transparentTable[256] = {};
};

// The change types whose layer-data files hold the layer's pixels.
bool changeTypeSavesPixels(int changeType);
// The change types whose files hold image B (the main layer under the layer).
inline bool changeTypeSavesImageB(int changeType) { return changeType == 5 || changeType == 13; }

// --- image-data files ---
// The writers below stream the whole file before they return.
//
// Writes the change mask and the pixels of `source` at every set bit, the
// bit (column, row) standing for pixel (x + column, y + row); bits over
// pixels outside the source (and padding bits after the last column) are
// cleared first. `block` is no longer used (the writer keeps its own staging
// memory); callers may pass null. False when the file cannot be written
// (nothing is left behind then).
bool writeImageDataFile(const QString &path, ChangeMask &mask, const PictolImage &source, int x,
                        int y, uint8 *block);
// Reads the change mask alone (w x h bits); false when the file cannot be
// opened or holds less than the mask.
bool readChangeMaskFile(const QString &path, int w, int h, ChangeMask *mask);
// Reads mask and pixels and writes every pixel whose bit is set into `image`
// and, when given, `backup` at (x + column, y + row). A short or damaged file
// ends the reading early: the pixels without data keep their values. False
// only when the file cannot be opened or holds no whole mask.
bool readImageDataFile(const QString &path, int x, int y, int w, int h, PictolImage &image,
                       PictolImage *backup, ChangeMask *maskOut = nullptr);
// The uncompressed size the writer gives for `mask` at 1 or 3 bytes a pixel.
std::int64_t imageDataFileSize(const ChangeMask &mask, int bytesPerPixel);

// --- layer-data files ---
// Writes the parts the record calls for, in their order: mask, outline
// points, colour tables of A and B, pixels of A and B.
bool writeLayerDataFile(const QString &path, const LayerDataRecord &r, const QImage *mask,
                        const QPolygon &points, const PictolImage &a, const PictolImage &b);
// Reads them back into fresh objects sized from the record (mask 1-bit, least
// significant bit first). False when the file cannot be opened.
bool readLayerDataFile(const QString &path, const LayerDataRecord &r, QImage *mask,
                       QPolygon *points, PictolImage *a, PictolImage *b);
std::int64_t layerDataFileSize(const LayerDataRecord &r);

// --- plain byte files (removed rows or columns) ---
bool writeBytesFile(const QString &path, const uint8 *data, std::int64_t n);
// The number of bytes read into `data` (at most n), or -1 when the file
// cannot be opened.
std::int64_t readBytesFile(const QString &path, uint8 *data, std::int64_t n);
