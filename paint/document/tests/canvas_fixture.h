// Helpers of the canvas tests: documents made from small images, a window
// services fake that answers the draw mode, and renders of the zoomed
// renderer into a plain QImage.
#pragma once

#include "brushlist.h"
#include "doc_fixture.h"
#include "screenbuffer.h"
#include "windowservices.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

namespace canvastest {

// Answers the draw mode of floating layers and the crosshair switch.
class TestServices : public WindowServices {
public:
    QString getImagePath() const override { return QString(); }
    bool rulerOn() const override { return false; }
    bool penPreview() const override { return false; }
    bool keepOriginalCmap() const override { return false; }
    bool integerView() const override { return true; }
    int windowWidth() const override { return 800; }
    int windowHeight() const override { return 600; }
    int layerDrawMode(const Layer *) const override { return mode; }
    bool crosshairView() const override { return crosshair; }
    bool antialiasView() const override { return antialias; }
    int mode = 0;
    bool crosshair = false;
    bool antialias = false;
};

// Installs the fake for one scope.
struct ServicesScope {
    ServicesScope() { setWindowServices(&services); }
    ~ServicesScope() { setWindowServices(nullptr); }
    TestServices services;
};

// The view rectangle rendered into a w x h picture (filled with magenta
// first, so untouched pixels show).
inline QImage render(PictolDoc *doc, int x, int y, int w, int h, double zx, double zy,
                     bool grid = false, bool major = false, bool antialias = false)
{
    QImage out(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    out.fill(qRgb(255, 0, 255));
    QPainter p(&out);
    p.translate(-x, -y);
    drawZoomedDocument(screenBuffer(), doc, &p, x, y, w, h, zx, zy, grid, major, antialias);
    p.end();
    return out;
}

// The whole contents of the main layer at the zoom.
inline QImage renderAll(PictolDoc *doc, double zx, double zy, bool antialias = false)
{
    const QRect r = doc->mainLayer()->rect();
    return render(doc, 0, 0, int(zx * r.width()), int(zy * r.height()), zx, zy, false, false, antialias);
}

// The expected sharp picture: pixel (X, Y) shows source (floor(X / zx), floor(Y / zy)).
inline QImage nearest(const PictolImage &img, double zx, double zy)
{
    const int w = int(zx * img.width()), h = int(zy * img.height());
    QImage out(w, h, QImage::Format_RGB32);
    for (int Y = 0; Y < h; ++Y)
        for (int X = 0; X < w; ++X)
            out.setPixel(X, Y, img.pixel(int(std::floor(X / zx)), int(std::floor(Y / zy))) | 0xff000000);
    return out;
}

// The first pixel where two pictures differ, as text ("" when equal).
inline std::string firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return "size " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " vs " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff)) {
                char t[96];
                std::snprintf(t, sizeof t, "(%d, %d): %06x vs %06x", x, y, a.pixel(x, y) & 0xffffff,
                              b.pixel(x, y) & 0xffffff);
                return t;
            }
    return "";
}

// A brush list of its own for one scope, in a folder of the test, holding
// one 2 x 2 brush of two colours (red, green / green, red) whose mask sets
// the pixels of `maskBits` (bit 0 top left, 1 top right, 2 and 3 below).
struct BrushScope {
    explicit BrushScope(unsigned maskBits = 15)
    {
        oldTmp = qgetenv("TMPDIR");
        PictolBrushList::destroyInstance();
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        brushes = PictolBrushList::instance();
        path = brushes->directory() + "brushTwoColours";
        brush = QImage(2, 2, QImage::Format_Indexed8);
        brush.setColorTable({qRgb(250, 10, 10), qRgb(10, 250, 10)});
        brush.setPixel(0, 0, 0), brush.setPixel(1, 0, 1), brush.setPixel(0, 1, 1), brush.setPixel(1, 1, 0);
        brush.save(path, "PNG");
        QImage mask(2, 2, QImage::Format_MonoLSB);
        mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int i = 0; i < 4; ++i) mask.setPixel(i % 2, i / 2, (maskBits >> i) & 1);
        mask.save(PictolBrushList::maskPathOf(path), "PNG");
        brushes->loadIcons(0, false, false);
    }
    ~BrushScope()
    {
        QFile::remove(path);
        QFile::remove(PictolBrushList::maskPathOf(path));
        PictolBrushList::destroyInstance();
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    }
    QTemporaryDir tmp;
    QByteArray oldTmp;
    PictolBrushList *brushes = nullptr;
    QString path;
    QImage brush;
};

}  // namespace canvastest
