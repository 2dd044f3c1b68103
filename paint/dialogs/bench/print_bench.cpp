// An A4 page (203 x 279 mm) at 720 x 720 dpi through the PNG slot with a
// 500 x 500 layer repeated over it, against ImageMagick tiling and writing a
// PNG of the same size in the same run; and a preview of the page at 96 dpi.
//   bench_pictol_print [--benchmark_...]   (offscreen platform)
#include "docfile.h"
#include "imageio.h"
#include "layer.h"
#include "pictoldoc.h"
#include "printdlg.h"
#include "printerselect.h"
#include "printpreview.h"
#include "settings.h"
#include "settings_store.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Borrowed from main, which sets it before the benchmarks run and whose local object outlives
// them.
QTemporaryDir *g_dir = nullptr;

void makeDocument(PictolDoc &doc)
{
    newDocument(doc, 500, 500, 8, qRgb(1, 2, 3), 16);
    PictolImage &img = doc.mainLayer()->image();
    QRgb table[16];
    for (int i = 0; i < 16; ++i) table[i] = qRgb(i * 16, 255 - i * 9, (i * 53) & 255);
    img.setColorTable(table, 16);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) img.setPixelIndex(x, y, ((x / 25) + (y / 20)) % 16);
    // Densities are in thousandths of a dpi: 100000 is 100 dpi, so 500 pixels span 5 inches, which
    // is 3600 pixels at 720 dpi.
    img.setDpi(100000, 100000);
}

// Returns the slot's index, or -1 if no printer has that name. Null names are skipped before the
// comparison, since strcmp may not be given one.
int slotNamed(const char *name)
{
    const PictolImageIO &io = PictolImageIO::instance();
    for (int i = 0; i < io.printerCount(); ++i)
        if (io.printerName(i) && std::strcmp(io.printerName(i), name) == 0) return i;
    return -1;
}

// Operates the setup dialog as a user would, by list rows, so the row numbers depend on the order
// of the entries in those lists. The setup is accepted first, then the page box is set in
// millimetres.
void pngAt720(PrintDialog &d, const QString &name)
{
    PrinterSelectDialog &s = *d.setupDialog();
    const int slot = slotNamed("PNG");
    s.listPrinter->setCurrentRow(slot);
    s.listPrintMode->setCurrentRow(0);
    s.listDensityX->setCurrentRow(6);
    s.listDensityY->setCurrentRow(6);
    s.cbDir->setCurrentIndex(1);
    s.setFileName(name);
    s.okBtnClicked();
    d.setPageLeftMM(0);
    d.setPageUpMM(0);
    d.setPageWidMM(203);
    d.setPageHeiMM(279);
}

// Document and dialog are prepared once; a pass times doPrint alone, with the same file name each
// time.
void BM_PrintA4At720ThroughPng(benchmark::State &state)
{
    PictolDoc doc(nullptr);
    makeDocument(doc);
    PrintDialog d(nullptr, "PrintDialog", &doc);
    d.showForCurrentLayer();
    pngAt720(d, QStringLiteral("page.png"));
    for (auto _ : state) d.doPrint();
}
BENCHMARK(BM_PrintA4At720ThroughPng)->Unit(benchmark::kSecond)->Iterations(2);

// The layer file is saved before the loop, so a pass covers starting the program, reading,
// scaling, tiling and writing. The scaled layer goes into an in-memory register, which then tiles
// the canvas; the height comes from 279 / 25.4 * 720 = 7908.7, cut to 7908.
void BM_ImageMagickTileA4At720(benchmark::State &state)
{
    PictolDoc doc(nullptr);
    makeDocument(doc);
    const QString layer = g_dir->path() + QStringLiteral("/layer.png");
    doc.mainLayer()->image().save(layer);
    const std::string out = (g_dir->path() + QStringLiteral("/magick.png")).toStdString();
    // 203 x 279 mm at 720 dpi: 5754 x 7908, the layer at 3600 x 3600
    const std::string cmd = "convert '" + layer.toStdString() + "' -scale 3600x3600 -write mpr:t +delete -size 5754x7908 "
                            "tile:mpr:t '" + out + "'";
    // The status is also nonzero when the shell cannot find the program, so a missing tool is
    // reported as an error instead of as a very fast run.
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("convert failed");
}
BENCHMARK(BM_ImageMagickTileA4At720)->Unit(benchmark::kSecond)->Iterations(2);

void BM_PreviewA4At96(benchmark::State &state)
{
    PictolDoc doc(nullptr);
    makeDocument(doc);
    PrintDialog d(nullptr, "PrintDialog", &doc);
    d.showForCurrentLayer();
    pngAt720(d, QStringLiteral("page.png"));
    d.cbTitle->setChecked(true);
    d.cbUsedCol->setChecked(true);
    for (auto _ : state) d.doPreview();
}
BENCHMARK(BM_PreviewA4At96)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application so that it is destroyed after it, when the directory and the
    // benchmark output go.
    QTemporaryDir dir;
    g_dir = &dir;
    qputenv("HOME", dir.path().toLocal8Bit());
    QDir(dir.path()).mkpath(QStringLiteral("Desktop"));
    QApplication app(argc, argv);
    restoreBuiltInSettings();
    setDefaultSettings();
    // 96 dpi in the same thousandths. It follows the two settings calls so that they cannot
    // replace it.
    settingsStore().v[SK_SCREEN_X_DPI].i = settingsStore().v[SK_SCREEN_Y_DPI].i = 96000;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
