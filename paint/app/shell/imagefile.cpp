/*
 * Converts between PictolImage and QImage, and on top of that writes and reads the picture through
 * a QIODevice. Writing goes by way of pictolToQImage and fails when that gives a null image;
 * reading loads a QImage first and hands it to pictolFromQImage, which sets the caller's image
 * only once the conversion has succeeded.
 */
#include "imagefile.h"

#include "pictolimage.h"

#include <QtCore/QIODevice>
#include <QtGui/QImage>

#include <algorithm>
#include <cstring>

QImage pictolToQImage(const PictolImage &image)
{
    if (image.isNull()) return QImage();
    QImage::Format format;
    switch (image.type()) {
    case kBilevel: format = QImage::Format_Mono; break;
    case kIndexed: format = QImage::Format_Indexed8; break;
    case kRgb: format = QImage::Format_RGB888; break;
    default: return QImage();
    }
    QImage q(image.width(), image.height(), format);
    if (q.isNull()) return q;
    // The two row lengths may differ through padding; the shorter one keeps the copy inside both
    // buffers.
    const size_t row = size_t(std::min<qsizetype>(image.bytesPerLine(), q.bytesPerLine()));
    for (int y = 0; y < image.height(); ++y) std::memcpy(q.scanLine(y), image.scanLine(y), row);
    if (image.type() == kIndexed) {
        QList<QRgb> table;
        for (int i = 0; i < image.colorTableCount(); ++i) table.append(image.color(i));
        q.setColorTable(table);
    } else if (image.type() == kBilevel) {
        q.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    }
    return q;
}

bool pictolFromQImage(const QImage &in, PictolImage *out)
{
    if (in.isNull() || !out) return false;
    QImage q = in;
    PictolImage img;
    // A 1-bit image is converted inside the condition, so q already has one byte per pixel in the
    // branch. If that conversion fails, q is null and the other branch returns false.
    if (q.format() == QImage::Format_Indexed8 ||
        (q.depth() == 1 && (q = q.convertToFormat(QImage::Format_Indexed8)).format() ==
                               QImage::Format_Indexed8)) {
        img.create(q.width(), q.height(), 8);
        if (img.isNull()) return false;
        const QList<QRgb> table = q.colorTable();
        const int n = int(std::min<qsizetype>(table.size(), 256));
        QRgb colors[256] = {};
        for (int i = 0; i < n; ++i) colors[i] = table[i];
        // The table gets 1 to 256 entries: an empty one becomes a single entry of value 0, and
        // colours past the 256th are dropped.
        img.setColorTable(colors, std::max(n, 1));
        for (int y = 0; y < q.height(); ++y)
            std::memcpy(img.scanLine(y), q.constScanLine(y), size_t(q.width()));
        img.syncPaletteFromTable();
    } else {
        q = q.convertToFormat(QImage::Format_RGB888);
        if (q.isNull()) return false;
        img.create(q.width(), q.height(), 24);
        if (img.isNull()) return false;
        // Copies only the pixels, three bytes each, without row padding: a row 5 pixels wide takes
        // 15 bytes though QImage stores 16.
        for (int y = 0; y < q.height(); ++y)
            std::memcpy(img.scanLine(y), q.constScanLine(y), size_t(q.width()) * 3);
    }
    *out = img;
    return true;
}

bool writePictolImage(const PictolImage &image, QIODevice *device)
{
    const QImage q = pictolToQImage(image);
    return !q.isNull() && q.save(device, "PNG");
}

bool readPictolImage(QIODevice *device, PictolImage *out)
{
    QImage q;
    // With no format named, Qt finds it from the data, so this also takes formats other than PNG.
    if (!q.load(device, nullptr)) return false;
    return pictolFromQImage(q, out);
}
