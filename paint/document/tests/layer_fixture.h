// Small images and a GUI application for the layer tests (the screen
// bitmap and the shape masks need one; the tests run offscreen).
#pragma once

#include "layer.h"

#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

namespace layertest {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "pictol_layer_tests";
        static char *argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) app_ = new QGuiApplication(argc, argv);
    }

private:
    QGuiApplication *app_ = nullptr;
};

// 24-bit: red = x, green = y, blue = 7.
inline PictolImage numbered(int w, int h)
{
    PictolImage img;
    img.create(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, x & 0xff, y & 0xff, 7);
    return img;
}

// Indexed with `colours` grey entries; pixel = (x + y * w) mod colours.
inline PictolImage indexed(int w, int h, int colours)
{
    PictolImage img;
    img.create(w, h, 8);
    img.setColorCount(colours);
    for (int i = 0; i < colours; ++i) img.setColor(i, qRgb(i, (i * 7) & 0xff, 255 - i));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelIndex(x, y, (x + y * w) % colours);
    return img;
}

inline bool samePixels(const PictolImage &a, const PictolImage &b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.type() != b.type()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

}  // namespace layertest
