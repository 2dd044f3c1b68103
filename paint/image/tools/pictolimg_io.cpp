// File helpers of pictolimg: PNG files through Qt's image reader and writer.
#include "pictolimg.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pictolimg {

int fail(const std::string &message)
{
    std::fprintf(stderr, "pictolimg: %s\n", message.c_str());
    return 2;
}

bool parseNumber(const char *text, long lo, long hi, long *out)
{
    if (!text || !*text) return false;
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

namespace {

// Bit depth and colour type from the PNG header (IHDR follows the signature).
bool pngHeader(const std::string &path, int *depth, int *colourType)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(26);
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (head.size() < 26 || std::memcmp(head.constData(), kSignature, 8) != 0 ||
        std::memcmp(head.constData() + 12, "IHDR", 4) != 0)
        return false;
    *depth = uint8(head[24]);
    *colourType = uint8(head[25]);
    return true;
}

}  // namespace

bool readImage(const std::string &path, PictolImage *image, std::string *error)
{
    int depth = 0, colourType = 0;
    if (!pngHeader(path, &depth, &colourType)) {
        *error = "cannot read \"" + path + "\" as a PNG file";
        return false;
    }
    QImageReader reader(QString::fromStdString(path), "png");
    reader.setAutoTransform(false);
    QImage q = reader.read();
    if (q.isNull()) {
        *error = "cannot read \"" + path + "\": " + reader.errorString().toStdString();
        return false;
    }
    const bool indexed = colourType == 3 && depth == 8 && q.format() == QImage::Format_Indexed8;
    PictolImage img;
    img.create(q.width(), q.height(), indexed ? 8 : 24);
    if (img.isNull()) {
        *error = "out of memory for \"" + path + "\"";
        return false;
    }
    if (indexed) {
        const QList<QRgb> table = q.colorTable();
        const int n = int(std::min<qsizetype>(table.size(), 256));
        for (int i = 0; i < n; ++i) img.colorTable()[i] = qRgb(qRed(table[i]), qGreen(table[i]), qBlue(table[i]));
        img.data()->colorCount = n;
        img.syncPaletteFromTable();
        for (int y = 0; y < q.height(); ++y)
            std::memcpy(img.scanLine(y), q.constScanLine(y), std::size_t(q.width()));
    } else {
        q = q.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < q.height(); ++y)
            std::memcpy(img.scanLine(y), q.constScanLine(y), std::size_t(q.width()) * 3);
    }
    *image = img;
    return true;
}

bool writeImage(const std::string &path, const PictolImage &image, std::string *error)
{
    const int w = image.width(), h = image.height();
    QImage q;
    if (image.type() == 1) {
        q = QImage(w, h, QImage::Format_Indexed8);
        // Every index that occurs needs a palette entry; missing ones are black.
        int count = std::clamp(image.colorCount(), 0, 256);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) count = std::max(count, image.pixelIndex(x, y) + 1);
        QList<QRgb> table(count, qRgb(0, 0, 0));
        for (int i = 0; i < std::min(count, image.colorCount()); ++i) table[i] = image.colorTable()[i] | 0xFF000000u;
        q.setColorTable(table);
        for (int y = 0; y < h; ++y) std::memcpy(q.scanLine(y), image.scanLine(y), std::size_t(w));
    } else if (image.type() == 2) {
        q = QImage(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y) std::memcpy(q.scanLine(y), image.scanLine(y), std::size_t(w) * 3);
    } else {
        *error = "cannot write this pixel type";
        return false;
    }
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = "cannot write \"" + path + "\": " + file.errorString().toStdString();
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(q) || !file.commit()) {
        file.cancelWriting();
        *error = "cannot write \"" + path + "\": " + writer.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace pictolimg
