// The structure tools' tests: small indexed layers written as rows of
// digits (each digit a palette entry of its own colour), true-colour
// layers with the same colours, and a document with its undo manager and
// the tool controller.
#pragma once

#include "tools_fixture.h"

#include <QtTest/QSignalSpy>

#include <string>
#include <vector>

namespace structtest {

// Palette entry i: channels that differ from every other entry's.
inline QRgb digitColour(int i) { return qRgb(17 + 23 * i, 230 - 19 * i, (61 * i + 40) % 256); }

inline PictolImage indexedFrom(const std::vector<std::string> &rows)
{
    PictolImage img;
    img.create(int(rows[0].size()), int(rows.size()), 8);
    img.setColorCount(10);
    for (int i = 0; i < 10; ++i) img.setColor(i, digitColour(i));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixelIndex(x, y, rows[size_t(y)][size_t(x)] - '0');
    return img;
}

inline PictolImage rgbFrom(const std::vector<std::string> &rows)
{
    PictolImage img;
    img.create(int(rows[0].size()), int(rows.size()), 24);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = digitColour(rows[size_t(y)][size_t(x)] - '0');
            img.setRgbPixel(x, y, qRed(c), qGreen(c), qBlue(c));
        }
    return img;
}

// The image as rows of digits ('?' for a colour of no digit).
inline std::vector<std::string> rowsOf(const PictolImage &img)
{
    std::vector<std::string> out;
    for (int y = 0; y < img.height(); ++y) {
        std::string r;
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.type() == kIndexed ? img.color(img.pixelIndex(x, y)) : img.rgbPixel(x, y);
            char d = '?';
            for (int i = 0; i < 10; ++i)
                if (digitColour(i) == (c | 0xff000000)) d = char('0' + i);
            r += d;
        }
        out.push_back(r);
    }
    return out;
}

// A document with the undo manager, a drawing helper and a controller
// that reaches the current tool at zoom z.
struct Doc : tooltest::EngineFixture {
    explicit Doc(const PictolImage &img, double z = 1.0)
        : EngineFixture(img), ctrl(&helper, doc.get(), draw.get()), records(doc.get(), &PictolDoc::putUndoStackSig)
    {
        ctrl.slotZoomChanged(z, z);
        layer()->setFgIndex(7);
        layer()->setBgIndex(8);
        layer()->setFgRgb(digitColour(7));
        layer()->setBgRgb(digitColour(8));
    }
    std::vector<std::string> rows() const { return rowsOf(doc->currentLayer()->image()); }
    // The change types recorded so far.
    std::vector<int> recorded() const
    {
        std::vector<int> out;
        for (const QList<QVariant> &r : records) out.push_back(r.at(1).value<LayerChangeType>());
        return out;
    }
    ToolsCtrl ctrl;
    QSignalSpy records;
};

}  // namespace structtest
