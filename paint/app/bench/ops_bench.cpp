// The long operations of pictol on a 4000 x 3000 picture, through the
// program's own paths: the main window with its document, tools, dialogs
// and undo stack, each step followed by the repaint it asks for.
//   Fill:   the fill tool's press on a flat 12-million-pixel region;
//   Rotate: Image > Rotate, an angle of 33 degrees, the dialog closed;
//   Reduce: Colours > Colour count, 8 colours, OK;
// and for each the undo and the redo of the step. Goals: fill, undo and redo
// under 0.5 s, rotate and reduce under 1 s.
//   Save:   the true-colour picture written as PNG, GIF, TIFF and BMP through
//           the document's save (the file closed), beside ImageMagick's
//           convert writing the same picture as PNG (its reading of the raw
//           pixels taken off), and the lossless files read back. Goals: PNG
//           at most 0.3 of convert's time, GIF, TIFF and BMP under 0.7 s.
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

#include <qbase/process.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

const char *const kSaveSuffix[] = {"png", "gif", "tif", "bmp"};

std::string benchFolder()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/pictol-bench-XXXXXX";
        const char *d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

void BM_SaveTrueColour(benchmark::State &state)
{
    Window w(1);
    PictolDoc &doc = *w.app->document();
    const QString path =
        QString::fromStdString(benchFolder() + "/save." + kSaveSuffix[state.range(0)]);
    const PictolImage before = doc.mainLayer()->image().copy();
    bool ok = true;
    for (auto _ : state) {
        if (!saveDocumentTo(doc, path)) ok = false;
        settle();
    }
    if (!ok) {
        state.SkipWithError("the save failed");
        return;
    }
    // The lossless kinds read back pixel for pixel (GIF holds 256 colours).
    if (state.range(0) != 1) {
        PictolImage back;
        if (!back.load(path) || back.width() != kW || back.height() != kH) {
            state.SkipWithError("the file does not read back");
            return;
        }
        for (int y = 0; y < kH; y += 7)
            for (int x = 0; x < kW; ++x)
                if ((back.rgbPixel(x, y) & 0xffffff) != (before.rgbPixel(x, y) & 0xffffff)) {
                    state.SkipWithError("the file reads back other pixels");
                    return;
                }
    }
}

double secondsOf(const std::vector<std::string> &argv)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!qbase::runProgram(argv).ok()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// convert writing the same picture (its raw pixels, as the program holds
// them) as a PNG file, on one thread, less its reading alone.
void BM_MagickSave(benchmark::State &state)
{
    Window w(1);
    const PictolImage &img = w.app->document()->mainLayer()->image();
    const std::string raw = benchFolder() + "/picture.rgb";
    {
        FILE *f = fopen(raw.c_str(), "wb");
        std::vector<unsigned char> row(size_t(kW) * 3);
        for (int y = 0; f && y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const QRgb c = img.rgbPixel(x, y);
                row[size_t(x) * 3] = uchar(qRed(c));
                row[size_t(x) * 3 + 1] = uchar(qGreen(c));
                row[size_t(x) * 3 + 2] = uchar(qBlue(c));
            }
            fwrite(row.data(), 1, row.size(), f);
        }
        if (!f || fclose(f) != 0) {
            state.SkipWithError("no raw picture");
            return;
        }
    }
    const std::vector<std::string> base{"convert", "-limit", "thread", "1", "-size", std::to_string(kW) + "x" +
                                        std::to_string(kH), "-depth", "8", "rgb:" + raw};
    std::vector<std::string> plain = base, work = base;
    plain.push_back("null:");
    work.push_back(benchFolder() + "/magick.png");
    for (auto _ : state) {
        double readOnly = 1e9, all = 1e9;
        for (int i = 0; i < 2; ++i) {
            readOnly = std::min(readOnly, secondsOf(plain));
            all = std::min(all, secondsOf(work));
        }
        if (readOnly < 0 || all < 0) {
            state.SkipWithError("ImageMagick could not run");
            return;
        }
        state.SetIterationTime(std::max(all - readOnly, 1e-6));
    }
}

void steps(benchmark::internal::Benchmark *b)
{
    b->ArgName("do0_undo1_redo2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
}
BENCHMARK(BM_Fill)->Apply(steps);
BENCHMARK(BM_Rotate33)->Apply(steps);
BENCHMARK(BM_Reduce8)->Apply(steps);
BENCHMARK(BM_SaveTrueColour)->ArgName("png0_gif1_tif2_bmp3")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MagickSave)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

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
    if (benchFolder() != "/tmp") std::filesystem::remove_all(benchFolder());
    removeClipboardDirectory();
    return 0;
}
