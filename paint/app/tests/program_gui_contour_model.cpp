// The document's own contour thickening run headless on a picture file, the
// model the contour walk of the program GUI tests compares the canvas with.
#include "layer.h"
#include "pictoldoc.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <string>
#include <vector>

// The picture's pixels (0xRRGGBB, row by row) after its colour `rgb` is
// thickened by one pixel in the four cross directions; empty when the file
// does not load as an indexed picture holding that colour.
std::vector<unsigned> crossThickenedHeadless(const std::string &png, unsigned rgb)
{
    if (!QCoreApplication::instance()) {
        static int argc = 3;
        static char arg0[] = "model", arg1[] = "-platform", arg2[] = "offscreen";
        static char *argv[] = {arg0, arg1, arg2, nullptr};
        new QApplication(argc, argv);
    }
    PictolImage img;
    if (!img.load(QString::fromStdString(png)) || img.colorTableCount() == 0) return {};
    int colour = -1;
    for (int i = 0; i < img.colorTableCount() && colour < 0; ++i)
        if ((img.color(i) & 0xffffffu) == (rgb & 0xffffffu)) colour = i;
    if (colour < 0) return {};
    PictolDoc doc(nullptr);
    doc.antsTimer()->stop();
    doc.appendLayer(new Layer(img, Layer::kMain));
    doc.thickenContours(colour, 0x0f, 1, 1, 0, false, false, false, false, true);
    const PictolImage &out = doc.currentLayer()->image();
    std::vector<unsigned> pixels;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) pixels.push_back(out.color(out.pixelIndex(x, y)) & 0xffffffu);
    return pixels;
}
