// Small fixtures for the image kernel tests.
#pragma once

#include "pictolimage.h"

#include <QtGui/QImage>

#include <initializer_list>
#include <string>
#include <vector>

namespace imgtest {

// An indexed image from rows of indices; colour i of the table is a distinct grey-blue.
inline PictolImage indexed(int w, int h, std::initializer_list<int> px, int colours = 256)
{
    PictolImage img;
    img.create(w, h, 8, "untitled");
    img.data()->colorCount = colours;
    for (int i = 0; i < colours; ++i) img.colorTable()[i] = qRgb(i, 255 - i, (i * 7) & 255);
    int k = 0;
    for (int v : px) {
        img.setPixelIndex(k % w, k / w, v);
        ++k;
    }
    return img;
}

inline PictolImage rgb(int w, int h, std::initializer_list<QRgb> px)
{
    PictolImage img;
    img.create(w, h, 24, "untitled");
    int k = 0;
    for (QRgb v : px) {
        img.setPixel(k % w, k / w, v);
        ++k;
    }
    return img;
}

// Indices of an indexed image (or QRgb of an RGB one) in reading order.
inline std::vector<unsigned> values(const PictolImage &img)
{
    std::vector<unsigned> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.push_back(img.type() == 1 ? unsigned(img.pixelIndex(x, y)) : unsigned(img.rgbPixel(x, y)));
    return out;
}

// A mask from strings of '#' (set) and '.' (clear).
inline QImage mask(std::initializer_list<const char *> rows)
{
    const int h = int(rows.size());
    const int w = int(std::string(*rows.begin()).size());
    QImage m = newMaskImage(w, h);
    int y = 0;
    for (const char *r : rows) {
        for (int x = 0; x < w; ++x)
            if (r[x] == '#') m.scanLine(y)[x >> 3] |= uchar(1 << (x & 7));
        ++y;
    }
    return m;
}

inline std::vector<std::string> maskRows(const QImage &m)
{
    std::vector<std::string> out;
    for (int y = 0; y < m.height(); ++y) {
        std::string r;
        for (int x = 0; x < m.width(); ++x) r += ((m.constScanLine(y)[x >> 3] >> (x & 7)) & 1) ? '#' : '.';
        out.push_back(r);
    }
    return out;
}

}  // namespace imgtest
