// Layers and a document for the clipboard tests.
#pragma once

#include "clipboard.h"
#include "pictolimage.h"

#include <QtGui/QImage>

#include <string>
#include <vector>

namespace shelltest {

class TestLayer : public ClipboardLayer {
public:
    PictolImage img;
    QImage mask;
    bool full = false;
    bool inverted = true;
    const PictolImage &image() const override { return img; }
    bool hasMask() const override { return !mask.isNull(); }
    const QImage *maskImage() const override { return mask.isNull() ? nullptr : &mask; }
    bool maskIsFull() const override { return full; }
    bool maskInverted() const override { return inverted; }
};

// Records what the paste asks of the document.
class TestDocument : public ClipboardDocument {
public:
    int layers = 1;
    QRect current{0, 0, 10, 10};
    std::vector<std::string> calls;
    PictolImage added;
    QImage addedMask;
    bool addedWithMask = false;
    int addX = 0, addY = 0;

    int layerCount() const override { return layers; }
    QRect currentLayerRect() const override { return current; }
    void putUndo(int t) override { calls.push_back("undo " + std::to_string(t)); }
    void mergeCurrentLayer(int flag) override
    {
        calls.push_back("merge " + std::to_string(flag));
        layers = 1;
    }
    void addLayer(const PictolImage &image, QImage *mask, int x, int y) override
    {
        calls.push_back("add");
        added = image;
        addedWithMask = mask != nullptr;
        if (mask) addedMask = *mask;
        addX = x;
        addY = y;
        ++layers;
    }
    const PictolImage *currentLayerImage() const override { return layers > 1 ? &added : nullptr; }
    void convertCurrentLayer(int target, int dither) override
    {
        calls.push_back("convert " + std::to_string(target) + " " + std::to_string(dither));
        added.convertTo(target);
    }
    void refreshCurrentLayer() override { calls.push_back("refresh"); }
};

// An indexed image w x h whose pixel (x, y) is (x + y) % colours.
inline PictolImage indexedImage(int w, int h, const std::vector<QRgb> &colours)
{
    PictolImage img;
    img.create(w, h, 8);
    img.setColorTable(colours.data(), int(colours.size()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelIndex(x, y, (x + y) % int(colours.size()));
    return img;
}

// An RGB image with `colours` distinct colours.
inline PictolImage rgbImage(int w, int h, int colours)
{
    PictolImage img;
    img.create(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = (y * w + x) % colours;
            img.setRgbPixel(x, y, c & 0xff, (c >> 8) * 40, 7);
        }
    return img;
}

// A 1-bit mask (least significant bit first, colours 0 white, 1 black) with
// the left half set.
inline QImage halfMask(int w, int h)
{
    QImage m = newMaskImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) m.setPixel(x, y, 1);
    return m;
}

}  // namespace shelltest
