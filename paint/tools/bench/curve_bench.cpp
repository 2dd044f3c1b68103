// The cost of one timer firing of the spray tools and of one Bezier repaint,
// on a 4000 x 4000 indexed layer with its draw engine and view: the
// airbrush with 999 points of dot size 6 in a radius of 999, the smudge
// tool with 999 swaps, and the repaint after one anchor drag on a curve of
// 60 segments. Goal: each under 5 ms, well inside the 25 ms timer period.
//   bench_pictol_curves [--benchmark_...]   (offscreen platform)
#include "beziertool.h"
#include "canvasdraw.h"
#include "canvasview.h"
#include "drawhelper.h"
#include "layer.h"
#include "pictoldoc.h"
#include "spraytool.h"
#include "toolpanels.h"
#include "toolsctrl.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

QApplication *app()
{
    static int argc = 1;
    static char name[] = "bench_pictol_curves";
    static char *argv[] = {name, nullptr};
    static QApplication *a = nullptr;
    if (!a) {
        if (!getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        a = new QApplication(argc, argv);
    }
    return a;
}

struct Scene {
    Scene()
    {
        app();
        doc = std::make_unique<PictolDoc>(nullptr);
        PictolImage img;
        img.create(4000, 4000, 8);
        img.setColorCount(4);
        for (int y = 0; y < 4000; ++y)
            for (int x = 0; x < 4000; ++x) img.setPixelIndex(x, y, (x / 3 + y / 5) % 4);
        doc->appendLayer(new Layer(img, Layer::kMain));
        view = std::make_unique<PictolView>(nullptr, doc.get());
        view->resize(1000, 800);
        view->documentChangedSlot();
        draw = std::make_unique<PictolDraw>(doc.get(), view.get());
        draw->layerChangedSlot(doc->currentLayer());
        draw->setFgColorIndx(1);
        helper = std::make_unique<DrawHelper>(doc.get(), draw.get());
        ctrl = std::make_unique<ToolsCtrl>(helper.get(), doc.get(), draw.get());
        CommonProp::create(nullptr, "commonProp");
    }
    ~Scene() { delete CommonProp::instance(); }
    std::unique_ptr<PictolDoc> doc;
    std::unique_ptr<PictolView> view;
    std::unique_ptr<PictolDraw> draw;
    std::unique_ptr<DrawHelper> helper;
    std::unique_ptr<ToolsCtrl> ctrl;
};

void spray(benchmark::State &state, int type)
{
    Scene s;
    SprayPropWid panel(nullptr, "Spray prop.");
    PropObject props(&panel);
    SprayTool tool(s.helper.get(), 0, type, s.doc.get(), &props);
    panel.setNumPoints(999);
    panel.setRadius(999);
    panel.cbFromCenter->setChecked(false);
    tool.startForTest(QPoint(2000, 2000), 6, Qt::LeftButton);
    srandom(1);
    int i = 0;
    for (auto _ : state) {
        if (type == 0)
            tool.drawPoints();
        else
            tool.mixPoints();
        if (++i % 64 == 0) {
            state.PauseTiming();
            s.draw->resetGlobalMaxRefs();
            s.doc->currentLayer()->drawMask()->fill(Qt::color0);
            state.ResumeTiming();
        }
    }
}

void BM_AirbrushFiring999Points(benchmark::State &state) { spray(state, 0); }
void BM_SmudgeFiring999Swaps(benchmark::State &state) { spray(state, 1); }

// One anchor dragged to and fro on a 60-segment curve: the press, one move
// and the release redraw the anchor's two segments.
void BM_BezierRepaintAfterDrag60Segments(benchmark::State &state)
{
    Scene s;
    BezierToolProp panel(nullptr, "bezierProp");
    PropObject props(&panel);
    BezierTool tool(s.helper.get(), s.doc.get(), &panel, &props);
    panel.setBezierTool(&tool);
    s.ctrl->lineSizeChgSlot(QPen(Qt::black, 3));
    tool.lineSizeChgSlot(QPen(Qt::black, 3));
    s.ctrl->setTool(&tool);
    QPolygon pts;
    for (int k = 0; k < 60; ++k) {
        const int x = 100 + k * 60;
        pts << QPoint(x, 1000) << QPoint(x + 20, 900) << QPoint(x + 40, 1100);
    }
    pts << QPoint(100 + 60 * 60, 1000) << QPoint(100 + 60 * 60 + 20, 900);
    tool.setCurve(pts, BezierTool::Editing, 90, -1);
    s.ctrl->repaintSlot(nullptr);
    int i = 0;
    for (auto _ : state) {
        const double y = 1000 + (i++ % 2 ? 4 : -4);
        tool.setCurve(tool.points(), BezierTool::Editing, 90, 90);
        QPolygon moved = tool.points();
        moved[89] += QPoint(0, int(y) - moved[90].y());
        moved[91] += QPoint(0, int(y) - moved[90].y());
        moved[90].setY(int(y));
        tool.setCurve(moved, BezierTool::Editing, 90, 90);
        s.ctrl->repaintSlot(nullptr);
    }
    if (tool.lastDrawSegments() != std::vector<int>{87, 90}) state.SkipWithError("not the anchor's two segments");
}

}  // namespace

BENCHMARK(BM_AirbrushFiring999Points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmudgeFiring999Swaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BezierRepaintAfterDrag60Segments)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
