// pictol's start and open times: the main window from construction to its
// first painted canvas, an 8192 x 8192 PNG from the open command's
// hand-over (loadDocSlot) to the first painted canvas, and a start with a
// 12 MP picture (4000 x 3000) as the program starts (the window first,
// the picture read beside it: openStartFile) beside the picture read
// before the window could show (loadDocSlot right after show), each from
// show() to the canvas painted with the picture; "window_ms" is the time
// until the window was first painted. Runs on the display
// in DISPLAY (Xvfb) or, without one, on the offscreen platform; started from
// the run tree's bin folder so that icons and catalogue resolve.
//   bench_pictol [--benchmark_...]   (Q_RUN_DIR: the run tree)
#include "canvasview.h"
#include "clipboard.h"
#include "messages.h"
#include "pictolapp.h"
#include "pictolentry.h"
#include "pictoldoc.h"
#include "settings.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Waits until the widget has received a paint event.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *w) : w_(w) { w_->installEventFilter(this); }
    ~PaintWatch() override
    {
        if (w_) w_->removeEventFilter(this);
    }
    bool wait(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!painted && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return painted;
    }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }

private:
    QPointer<QWidget> w_;
};

void BM_WindowToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        auto *w = new PictolApp;
        PaintWatch watch(w->canvas()->viewport());
        w->show();
        if (!watch.wait(10000)) state.SkipWithError("no paint");
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Open8192Png(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath("big.png");
    if (!QFile::exists(file)) {
        QImage img(8192, 8192, QImage::Format_RGB888);
        for (int y = 0; y < img.height(); ++y) {
            uchar *row = img.scanLine(y);
            for (int x = 0; x < img.width(); ++x) {
                row[3 * x] = uchar(x);
                row[3 * x + 1] = uchar(y);
                row[3 * x + 2] = uchar(x ^ y);
            }
        }
        img.save(file, "PNG", 90);
    }
    auto *w = new PictolApp;
    w->show();
    PaintWatch first(w->canvas()->viewport());
    first.wait(10000);
    for (auto _ : state) {
        PaintWatch watch(w->canvas()->viewport());
        QString name = file;
        w->loadDocSlot(name);
        if (!watch.wait(60000)) state.SkipWithError("no paint");
    }
    delete w;
}
BENCHMARK(BM_Open8192Png)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 4000 x 3000 true-colour photograph-like PNG (smooth gradients with
// grain), written once.
QString twelveMegapixels()
{
    static QTemporaryDir dir;
    const QString file = dir.filePath("photo.png");
    if (QFile::exists(file)) return file;
    QImage img(4000, 3000, QImage::Format_RGB888);
    std::uint32_t n = 2463534242u;
    for (int y = 0; y < img.height(); ++y) {
        uchar *row = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            n ^= n << 13, n ^= n >> 17, n ^= n << 5;
            const int grain = int(n & 15);
            row[3 * x] = uchar((x / 16 + grain) & 255);
            row[3 * x + 1] = uchar((y / 12 + grain) & 255);
            row[3 * x + 2] = uchar(((x + y) / 28 + grain) & 255);
        }
    }
    img.save(file, "PNG");
    return file;
}

// Watches the window's first paint and the canvas painted with a picture.
class StartWatch : public QObject {
public:
    explicit StartWatch(PictolApp *w) : w_(w)
    {
        w->installEventFilter(this);
        w->canvas()->viewport()->installEventFilter(this);
        t.start();
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Paint) return false;
        if (o == w_ && windowMs < 0) windowMs = double(t.nsecsElapsed()) / 1e6;
        if (o != w_ && w_->document()->mainLayer()) pictureShown = true;
        return false;
    }
    bool waitForPicture(int ms)
    {
        while (!pictureShown && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return pictureShown;
    }
    PictolApp *w_;
    QElapsedTimer t;
    double windowMs = -1;
    bool pictureShown = false;
};

void start12Mp(benchmark::State &state, bool windowFirst)
{
    const QString file = twelveMegapixels();
    double window = 0;
    for (auto _ : state) {
        auto *w = new PictolApp;
        StartWatch watch(w);
        w->show();
        QString name = file;
        if (windowFirst)
            openStartFile(w, name);
        else
            w->loadDocSlot(name);
        if (!watch.waitForPicture(60000)) state.SkipWithError("no picture painted");
        window += watch.windowMs;
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
    state.counters["window_ms"] = window / double(state.iterations());
}

void BM_Start12MpWindowFirst(benchmark::State &state) { start12Mp(state, true); }
BENCHMARK(BM_Start12MpWindowFirst)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Start12MpReadBeforeTheWindow(benchmark::State &state) { start12Mp(state, false); }
BENCHMARK(BM_Start12MpReadBeforeTheWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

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
