// Repainting a 1920 x 1080 viewport through the canvas view's paint path
// into a QImage painter, on indexed and 24-bit pictures of 16384 x 16384:
// the sharp display at several zooms (the pixel grid at 8), a 10 x 10 tiled
// main layer with mirrored tiles, a masked floating layer with transparent
// and protected colours, and the averaging display at a half and a quarter.
#include "canvasview.h"
#include "layer.h"
#include "pictoldoc.h"
#include "screenbuffer.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// A picture of this side takes 256 MiB indexed and 768 MiB at 24 bits.
constexpr int kSide = 16384;

// Made on the first call and kept until the process ends. The platform variable has to be set
// before the constructor, which picks the platform plugin, and argc and argv are static because
// QApplication goes on referring to them.
QApplication *app()
{
    static int argc = 1;
    static char name[] = "pictol_canvas_bench";
    static char *argv[] = {name, nullptr};
    static QApplication *a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *made = new QApplication(argc, argv);
        makeScreenBuffer(1920);  // a 1920-pixel screen
        return made;
    }();
    return a;
}

// The indexed pattern steps every 7 columns and every 5 rows and wraps at 16: x = 70, y = 25 gives
// 10 + 5 = 15, and x = 77 gives 16 & 15 = 0. In the 24-bit branch x * y stays within an int for
// sides up to 46341.
PictolImage picture(int w, int h, bool indexed)
{
    PictolImage img;
    img.create(w, h, indexed ? 8 : 24);
    if (indexed) {
        img.setColorCount(16);
        for (int i = 0; i < 16; ++i) img.setColor(i, qRgb(i * 15, 255 - i * 15, (i * 37) & 255));
    }
    for (int y = 0; y < h; ++y) {
        uint8 *row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            if (indexed) {
                row[x] = uint8((x / 7 + y / 5) & 15);
            } else {
                row[3 * x] = uint8(x ^ y), row[3 * x + 1] = uint8(x + y), row[3 * x + 2] = uint8((x * y) >> 5);
            }
        }
    }
    return img;
}

// The big pictures, made once.
const PictolImage &big(bool indexed)
{
    // Keyed by depth, so a run limited to one depth never builds the other. Map nodes do not move
    // when a second entry is added, so references handed out earlier stay valid.
    static std::map<bool, PictolImage> made;
    auto it = made.find(indexed);
    if (it == made.end()) it = made.emplace(indexed, picture(kSide, kSide, indexed)).first;
    return it->second;
}

class BenchView : public PictolView {
public:
    using PictolView::PictolView;
    using PictolView::drawContents;
};

// kinds: 0 plain, 1 tiled 10 x 10 with mirrors, 2 masked floating layer
struct Scene {
    // Declared before the view, which is built on its raw pointer: members are destroyed in
    // reverse order, so the view goes first.
    std::unique_ptr<PictolDoc> doc;
    std::unique_ptr<BenchView> view;
};

Scene scene(bool indexed, int kind, double zoom, bool antialias, bool grid)
{
    app();
    Scene s;
    s.doc = std::make_unique<PictolDoc>(nullptr);
    if (kind == 1) {
        // Ten tiles of 1638 make 16380, nearly the side of the plain picture.
        s.doc->appendLayer(new Layer(picture(1638, 1638, indexed), Layer::kMain));
        Layer *main = s.doc->mainLayer();
        main->setRepeat(10, 10, 0, 0);
        for (int i = 0; i < main->tileCount(); ++i) {
            // Odd tiles are mirrored in x, and every second run of ten in y: tile 13 gets both,
            // tile 20 neither.
            main->tile(i)->mirrorX = i % 2;
            main->tile(i)->mirrorY = (i / 10) % 2;
        }
    } else {
        s.doc->appendLayer(new Layer(big(indexed), Layer::kMain));
    }
    if (kind == 2) {
        PictolImage top = picture(4096, 4096, true);
        QImage mask(4096, 4096, QImage::Format_MonoLSB);
        // One mask bit per pixel makes 512 bytes a row. Bytes alternate between all eight bits set
        // and only the middle four (0x3c), so the mask changes every few pixels.
        for (int y = 0; y < 4096; ++y)
            for (int x = 0; x < 512; ++x) mask.scanLine(y)[x] = uchar((x + y) & 1 ? 0xff : 0x3c);
        s.doc->addLayer(&top, &mask, 100, 100);
        Layer *l = s.doc->currentLayer();
        l->setTransparent(3, true);
        l->setProtected(5, true);
        s.doc->mainLayer()->setProtected(2, true);
    }
    s.view = std::make_unique<BenchView>(nullptr, s.doc.get());
    s.view->setAntialiasView(antialias);
    s.view->setIntegerView(false);
    // The layers went in before the view existed, so no signal from adding them can have reached
    // it; this one is sent by hand before the zoom is set.
    emit s.doc->newDocSig();
    s.view->scale(zoom, zoom, false, 0, 0);
    s.view->showGrid(grid);
    return s;
}

// args: zoom x 100, indexed, kind, averaging, grid
void BM_Repaint(benchmark::State &state)
{
    // Benchmark arguments are integers, hence the factor of 100: 3000 is zoom 30, 5 is 0.05.
    const double zoom = state.range(0) / 100.0;
    Scene s = scene(state.range(1), int(state.range(2)), zoom, state.range(3), state.range(4));
    QImage target(1920, 1080, QImage::Format_RGB32);
    QPainter p(&target);
    for (auto _ : state) s.view->drawContents(&p, 0, 0, 1920, 1080);
    state.SetLabel(std::string(state.range(1) ? "indexed" : "24-bit") +
                   (state.range(2) == 1 ? " tiled" : state.range(2) == 2 ? " masked layer" : "") +
                   (state.range(3) ? " averaging" : " sharp") + (state.range(4) ? " grid" : ""));
}

void args(benchmark::internal::Benchmark *b)
{
    for (int indexed : {1, 0}) {
        // At zoom 30 the viewport spans 64 picture pixels across; at 0.05 the whole picture is
        // about 819 pixels wide and does not fill it.
        for (int z : {100, 200, 3000, 5, 25, 70}) b->Args({z, indexed, 0, 0, 0});
        b->Args({800, indexed, 0, 0, 1});
        b->Args({100, indexed, 1, 0, 0});
        b->Args({25, indexed, 1, 0, 0});
        b->Args({100, indexed, 2, 0, 0});
        b->Args({50, indexed, 0, 1, 0});
        b->Args({25, indexed, 0, 1, 0});
    }
}

BENCHMARK(BM_Repaint)->Apply(args)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
