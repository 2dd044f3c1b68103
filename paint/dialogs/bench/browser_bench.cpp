// The image browser's listing of a folder of 500 pictures of 1000 x 1000
// pixels with a cold icon cache (every icon made from its file) and again
// with a warm one (the icons read from the cache), and the drawing of a
// full 1280 x 1024 view of icons through the screen buffer.
//   bench_pictol_browser [--benchmark_...]   (offscreen platform; HOME and
//   TMPDIR are pointed at a folder of the run's own)
#include "iconlist.h"
#include "iconlistview.h"
#include "settings.h"

#include "iconio/qiconio.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

QTemporaryDir *gFolder = nullptr;

QString pictures()
{
    static QString path;
    if (!path.isEmpty()) return path;
    path = gFolder->path() + "/pictures/";
    QDir().mkpath(path);
    for (int i = 0; i < 500; ++i) {
        QImage img(1000, 1000, QImage::Format_Indexed8);
        img.setColorTable({qRgb(i & 255, 80, 255 - (i & 255)), qRgb(10, 10, 10)});
        img.fill(0);
        for (int y = 0; y < 1000; y += 50) std::memset(img.scanLine(y), 1, 1000);
        img.save(path + QString("p%1.png").arg(i, 3, 10, QChar('0')), "PNG");
    }
    return path;
}

void listAndMakeIcons(IconList &list)
{
    list.setDirectory(pictures(), 14, true, false);
    for (int i = 0; i < list.count(); ++i)
        if (imageInfo *e = list.entry(i)) e->loadIcon();
}

void BM_ListingColdCache(benchmark::State &state)
{
    const QString folder = pictures();
    for (auto _ : state) {
        state.PauseTiming();
        clearIconCache(0);
        IconList list(4, 100, 100);
        state.ResumeTiming();
        listAndMakeIcons(list);
    }
}
BENCHMARK(BM_ListingColdCache)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ListingWarmCache(benchmark::State &state)
{
    IconList warm(4, 100, 100);
    listAndMakeIcons(warm);
    for (auto _ : state) {
        IconList list(4, 100, 100);
        listAndMakeIcons(list);
    }
}
BENCHMARK(BM_ListingWarmCache)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DrawFullView(benchmark::State &state)
{
    IconList list(4, 100, 100);
    listAndMakeIcons(list);
    IconListView view(nullptr, "listView");
    view.setIconList(&list);
    view.resize(1280, 1024);
    view.relayout(true);
    struct Access : IconListView {
        using IconListView::drawContents;
    };
    QImage target(1280, 1024, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&target);
        static_cast<Access &>(view).drawContents(&p, 0, 0, 1280, 1024);
    }
}
BENCHMARK(BM_DrawFullView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gFolder = new QTemporaryDir;
    qputenv("HOME", QFile::encodeName(gFolder->path()));
    qputenv("TMPDIR", QFile::encodeName(gFolder->path()));
    QApplication app(argc, argv);
    setDefaultSettings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete gFolder;
    return 0;
}
