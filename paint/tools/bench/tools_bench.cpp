// The tool framework's cost per pointer event: one move through the tool
// controller whose drawing tool draws a 15-pixel brush line through the
// drawing helper and the draw engine, on a 4096 x 4096 layer plain and
// drawn 10 x 10 in repeat with every other tile mirrored; and a line drawn
// straight onto the view in each of 100 tiles. Goal: a move under 2 ms
// plain and under 8 ms in repeat.
//   bench_pictol_tools [--benchmark_...]   (offscreen platform)
#include "canvasdraw.h"
#include "canvasview.h"
#include "drawhelper.h"
#include "layer.h"
#include "pictoldoc.h"
#include "toolbase.h"
#include "toolsctrl.h"

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

QApplication *app()
{
    static int argc = 1;
    static char name[] = "bench_pictol_tools";
    static char *argv[] = {name, nullptr};
    static QApplication *a = nullptr;
    if (!a) {
        if (!getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        a = new QApplication(argc, argv);
    }
    return a;
}

// A brush: each move draws the line from the last point.
class BrushLike : public ToolBase {
public:
    explicit BrushLike(DrawHelper *h) : ToolBase(0, nullptr), helper(h) {}
    void mouseMove(QMouseEvent *e, QPainter *p) override
    {
        const int x = int(e->position().x() / zoomX), y = int(e->position().y() / zoomY);
        if (p) helper->drawBrushLine(p, lastX, lastY, x, y, true, true, false);
        lastX = x, lastY = y;
    }
    DrawHelper *helper;
    int lastX = 1000, lastY = 1000;
};

struct Scene {
    explicit Scene(bool tiled)
    {
        app();
        doc = std::make_unique<PictolDoc>(nullptr);
        PictolImage img;
        img.create(4096, 4096, 8);
        img.setColorCount(4);
        img.fill(0);
        doc->appendLayer(new Layer(img, Layer::kMain));
        Layer *l = doc->currentLayer();
        if (tiled) {
            l->setRepeat(10, 10, 0, 0);
            for (int i = 0; i < l->tileCount(); i += 2) l->tile(i)->mirrorX = true;
        }
        view = std::make_unique<PictolView>(nullptr, doc.get());
        view->resize(1000, 800);
        view->documentChangedSlot();
        draw = std::make_unique<PictolDraw>(doc.get(), view.get());
        draw->layerChangedSlot(l);
        draw->setFgColorIndx(1);
        helper = std::make_unique<DrawHelper>(doc.get(), draw.get());
        ctrl = std::make_unique<ToolsCtrl>(helper.get(), doc.get(), draw.get());
        ctrl->lineSizeChgSlot(QPen(Qt::black, 15));
        tool = std::make_unique<BrushLike>(helper.get());
        ctrl->setTool(tool.get());
    }
    std::unique_ptr<PictolDoc> doc;
    std::unique_ptr<PictolView> view;
    std::unique_ptr<PictolDraw> draw;
    std::unique_ptr<DrawHelper> helper;
    std::unique_ptr<ToolsCtrl> ctrl;
    std::unique_ptr<BrushLike> tool;
};

// One pointer move of a stroke going to and fro over 64 pixels; the stroke
// is committed and a new one begun every 256 moves.
void pointerMove(benchmark::State &state, bool tiled)
{
    Scene s(tiled);
    int i = 0;
    for (auto _ : state) {
        const double x = 1000 + (i % 64), y = 1000 + (i / 64) % 4;
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        s.ctrl->mouseMoveSlot(&e);
        if (++i % 256 == 0) {
            state.PauseTiming();
            s.draw->resetGlobalMaxRefs();
            s.doc->currentLayer()->drawMask()->fill(Qt::color0);
            state.ResumeTiming();
        }
    }
    // the moves draw: a last stroke from (1000, 1000) to (1030, 1000)
    s.draw->resetGlobalMaxRefs();
    for (double x : {1000.0, 1030.0}) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, 1000), QPointF(x, 1000), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        s.ctrl->mouseMoveSlot(&e);
    }
    int x = 0, y = 0;
    s.helper->mapToLayer(1015, 1003, &x, &y);
    if (s.doc->currentLayer()->image().pixelIndex(x, y) != 1) state.SkipWithError("nothing was drawn");
}

void BM_PointerMovePlain(benchmark::State &state) { pointerMove(state, false); }
void BM_PointerMoveTiled10x10Mirrored(benchmark::State &state) { pointerMove(state, true); }

void BM_DrawScreenLine100Tiles(benchmark::State &state)
{
    app();
    PictolDoc doc(nullptr);
    PictolImage img;
    img.create(100, 80, 8);
    img.setColorCount(2);
    img.fill(0);
    doc.appendLayer(new Layer(img, Layer::kMain));
    Layer *l = doc.currentLayer();
    l->setRepeat(10, 10, 37, 0);
    for (int i = 0; i < l->tileCount(); i += 2) l->tile(i)->mirrorX = true;
    PictolView view(nullptr, &doc);
    view.resize(1000, 800);
    view.documentChangedSlot();
    PictolDraw draw(&doc, &view);
    DrawHelper helper(&doc, &draw);
    QImage target(1000, 800, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter p(&target);
    p.setPen(Qt::black);
    if (draw.visibleImageRect().isEmpty()) state.SkipWithError("no visible image");
    for (auto _ : state) helper.drawScreenLine(&p, 5, 7, 90, 70, 1.0, 1.0);
}

BENCHMARK(BM_PointerMovePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerMoveTiled10x10Mirrored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawScreenLine100Tiles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
