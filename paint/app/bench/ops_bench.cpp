// The long operations of pictol on a 4000 x 3000 picture, through the
// program's own paths: the main window with its document, tools, dialogs
// and undo stack, each step followed by the repaint it asks for.
//   Fill:   the fill tool's press on a flat 12-million-pixel region;
//   Rotate: Image > Rotate, an angle of 33 degrees, the dialog closed;
//   Reduce: Colours > Colour count, 8 colours, OK;
// and for each the undo and the redo of the step. Goals: fill, undo and redo
// under 0.5 s, rotate and reduce under 1 s.
//   bench_pictol_ops [--benchmark_...]   (Q_RUN_DIR: the run tree; offscreen
//   platform without DISPLAY)
#include "canvasview.h"
#include "clipboard.h"
#include "colnumdlg.h"
#include "docfile.h"
#include "drawtoolbar.h"
#include "layer.h"
#include "messages.h"
#include "pictolapp.h"
#include "pictoldoc.h"
#include "resizedlg.h"
#include "settings.h"
#include "toolsctrl.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr int kW = 4000, kH = 3000;

// 0: a flat ground inside a frame with a band of ramps (the fill's region
// is the ground, 12 million pixels); 1: ramps with noise (a photograph's
// many colours).
void makePicture(PictolApp &app, int kind)
{
    PictolDoc &doc = *app.document();
    newDocument(doc, kW, kH, 24, qRgb(255, 255, 255), 0);
    PictolImage &img = doc.mainLayer()->image();
    std::mt19937 rng(7);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int n = int(rng() & 15);
            if (kind == 0) {
                const bool frame = x < 4 || y < 4 || x >= kW - 4 || y >= kH - 4;
                if (frame) img.setRgbPixel(x, y, 10, 10, 10);
                else img.setRgbPixel(x, y, 200, 190, 170);
            } else {
                img.setRgbPixel(x, y, (x / 16 + n) % 256, (y / 12 + n) % 256, (x / 32 + y / 24) % 256);
            }
        }
    doc.mainLayer()->backup() = img.copy();
    app.newDocSlot();
    emit doc.newDocSig();
}

void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

struct Window {
    explicit Window(int kind) : app(std::make_unique<PictolApp>())
    {
        app->show();
        settle();
        makePicture(*app, kind);
        settle();
    }
    std::unique_ptr<PictolApp> app;
};

void press(PictolApp &app, int px, int py)
{
    const double x = (px + 0.5) * app.toolController()->zoomXValue(),
                 y = (py + 0.5) * app.toolController()->zoomYValue();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    emit app.canvas()->mousePressSig(&down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    emit app.canvas()->mouseReleaseSig(&up);
}

bool changed(PictolApp &app, QRgb before, int x, int y)
{
    return (app.document()->mainLayer()->image().rgbPixel(x, y) & 0xffffff) != (before & 0xffffff);
}

// The three steps of one operation: done, undone, redone (arg 0..2). Each
// iteration times its step; the others are made with the timer paused.
enum Step { kDo, kUndo, kRedo };

template <class Do>
void run(benchmark::State &state, Window &w, Do doIt)
{
    const Step step = Step(state.range(0));
    PictolApp &app = *w.app;
    auto phase = [&](Step s, auto f) {
        if (s == step) state.ResumeTiming();
        f();
        settle();
        if (s == step) state.PauseTiming();
    };
    const PictolImage &img = app.document()->mainLayer()->image();
    const QSize size0(img.width(), img.height());
    const QRgb pixel0 = img.rgbPixel(kW / 2, kH / 2);
    bool undone = true;
    for (auto _ : state) {
        state.PauseTiming();
        phase(kDo, doIt);
        phase(kUndo, [&] { app.slotEditUndo(); });
        const PictolImage &now = app.document()->mainLayer()->image();
        if (QSize(now.width(), now.height()) != size0 || now.rgbPixel(kW / 2, kH / 2) != pixel0) undone = false;
        if (step == kRedo) {
            phase(kRedo, [&] { app.slotEditRedo(); });
            app.slotEditUndo();
            settle();
        }
        state.ResumeTiming();
    }
    if (!undone) state.SkipWithError("one undo did not bring the picture back");
}

void BM_Fill(benchmark::State &state)
{
    Window w(0);
    PictolApp &app = *w.app;
    app.toolBar()->button(29)->click();
    settle();
    const QRgb before = app.document()->mainLayer()->image().rgbPixel(100, 100);
    bool ok = true;
    run(state, w, [&] {
        press(app, 100, 100);
        if (!changed(app, before, 2000, 1500)) ok = false;
    });
    if (!ok) state.SkipWithError("the fill changed nothing");
}

void BM_Rotate33(benchmark::State &state)
{
    Window w(1);
    PictolApp &app = *w.app;
    bool ok = true;
    run(state, w, [&] {
        app.imageRotate();
        auto *d = app.findChild<DialogResize *>();
        d->form().doubleSpinBoxAngle->setValue(33);
        d->form().pushButtonClose->click();
        if (app.document()->mainLayer()->image().width() <= kW) ok = false;
    });
    if (!ok) state.SkipWithError("nothing turned");
}

void BM_Reduce8(benchmark::State &state)
{
    Window w(1);
    PictolApp &app = *w.app;
    bool ok = true;
    run(state, w, [&] {
        auto *d = app.findChild<ColNumDlg *>();
        app.showColNumDlg();
        d->sbMaxVal->setValue(8);
        d->btnOk->click();
        const PictolImage &img = app.document()->mainLayer()->image();
        if (img.type() != kIndexed || img.colorTableCount() > 8) ok = false;
    });
    if (!ok) state.SkipWithError("not reduced to 8 colours");
}

void steps(benchmark::internal::Benchmark *b)
{
    b->ArgName("do0_undo1_redo2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
}
BENCHMARK(BM_Fill)->Apply(steps);
BENCHMARK(BM_Rotate33)->Apply(steps);
BENCHMARK(BM_Reduce8)->Apply(steps);

}  // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char *run = std::getenv("Q_RUN_DIR");
    QDir::setCurrent(QString::fromLocal8Bit(run ? run : ".") + QStringLiteral("/bin"));
    setDefaultSettings();
    initClipboardDirectory();
    loadMessageCatalogue("eng");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeClipboardDirectory();
    return 0;
}
