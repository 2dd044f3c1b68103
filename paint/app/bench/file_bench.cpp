// pictol's file commands: the two recent submenus rebuilt from a history of
// 20 + 20 entries whose icons are cached (this runs each time the menu
// opens), and a 20-page PDF imported at 150 dpi (thumbnails, dialog, the
// pages rendered and placed as the document and its layers) beside
// pdftoppm rendering the same pages at the same resolution, with and
// without antialiasing. Runs on the display in DISPLAY (Xvfb) or, without
// one, on the offscreen platform, from the run tree's bin folder.
//   bench_pictol_file [--benchmark_...]   (Q_RUN_DIR: the run tree)
#include "clipboard.h"
#include "iconio/qiconio.h"
#include "importdialogs.h"
#include "messages.h"
#include "pictolapp.h"
#include "pictoldoc.h"
#include "settings.h"
#include "settings_store.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QTemporaryDir &work()
{
    static QTemporaryDir dir;
    return dir;
}

// A history of 20 files in each list, every file a small picture of its own.
void makeHistory()
{
    const QByteArray history = QByteArray(getImageIconPath()) + "/history";
    QDir(QString::fromLocal8Bit(history)).removeRecursively();
    for (int kind : {0, 1})
        for (int i = 0; i < 20; ++i) {
            QImage img(64 + 8 * i, 48 + 4 * i, QImage::Format_RGB32);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    img.setPixel(x, y, qRgb((x * 5 + i * 11) % 256, (y * 7 + kind * 90) % 256, (x + y) % 256));
            const QString file = work().filePath(QStringLiteral("recent_%1_%2.png").arg(kind).arg(i));
            img.save(file, "PNG");
            saveRecentFile(file.toLocal8Bit().constData(), kind, history.constData(), 20);
        }
}

void BM_RecentSubmenus20And20(benchmark::State &state)
{
    makeHistory();
    auto *w = new PictolApp;
    w->slotRecent();  // the icons made and cached once
    if (w->recentFiles()->actions().size() != 41) state.SkipWithError("the history is not 20 + 20 entries");
    for (auto _ : state) {
        w->slotRecent();
        benchmark::DoNotOptimize(w->recentFiles()->actions().size());
    }
    delete w;
}
BENCHMARK(BM_RecentSubmenus20And20)->Unit(benchmark::kMillisecond)->Iterations(20);

// 20 A5 pages of filled shapes.
QString makePdf()
{
    const QString file = work().filePath(QStringLiteral("twenty.pdf"));
    if (QFile::exists(file)) return file;
    QPdfWriter pdf(file);
    pdf.setPageSize(QPageSize(QPageSize::A5));
    pdf.setResolution(72);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    const QRect page = p.viewport();
    for (int n = 0; n < 20; ++n) {
        if (n > 0) pdf.newPage();
        p.fillRect(page, QColor(240, 235, 225));
        for (int k = 0; k < 40; ++k) {
            const QColor c((n * 37 + k * 53) % 256, (k * 29) % 256, (n * 11 + k * 7) % 256);
            p.fillRect(QRect((k * 13 + n * 5) % (page.width() - 60), (k * 31) % (page.height() - 60), 60, 40), c);
            p.setBrush(c.darker());
            p.drawEllipse(QPoint((k * 41) % page.width(), (k * 17 + n * 9) % page.height()), 25, 15);
        }
    }
    p.end();
    return file;
}

// Answers the page dialog: 150 dpi, every page, OK.
void answerPageDialog()
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto *d = qobject_cast<ImportPDFDialog *>(QApplication::activeModalWidget());
        if (!d) return;
        timer->stop();
        timer->deleteLater();
        d->form()->doubleSpinBoxXResolution->setValue(150.0);
        d->form()->doubleSpinBoxYResolution->setValue(150.0);
        d->form()->pushButtonSelectAll->click();
        d->form()->pushButtonOK->click();
    });
    timer->start(1);
}

void BM_Import20PagePdfAt150Dpi(benchmark::State &state)
{
    QString file = makePdf();
    auto *w = new PictolApp;
    for (auto _ : state) {
        answerPageDialog();
        w->importDocSlot(file, false);
        if (w->document()->layerCount() != 20) state.SkipWithError("not 20 pages");
    }
    delete w;
}
BENCHMARK(BM_Import20PagePdfAt150Dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

// pdftoppm on the same file, as a process of its own; range(0): antialiasing.
void BM_Pdftoppm20PagesAt150Dpi(benchmark::State &state)
{
    const QString file = makePdf();
    QStringList args{QStringLiteral("-r"), QStringLiteral("150")};
    if (state.range(0) == 0) args << QStringLiteral("-aa") << QStringLiteral("no") << QStringLiteral("-aaVector")
                                   << QStringLiteral("no");
    args << file << work().filePath(QStringLiteral("page"));
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("pdftoppm"), args);
        if (!p.waitForFinished(120000) || p.exitCode() != 0) state.SkipWithError("pdftoppm failed");
    }
}
BENCHMARK(BM_Pdftoppm20PagesAt150Dpi)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // a HOME of the run's own: the history and its icon cache live there
    qputenv("HOME", work().path().toLocal8Bit());
    QApplication app(argc, argv);
    const char *run = std::getenv("Q_RUN_DIR");
    QDir::setCurrent(QString::fromLocal8Bit(run ? run : ".") + QStringLiteral("/bin"));
    setDefaultSettings();
    settingsStore().v[SK_NUM_RECENT_FILES].i = 20;
    initClipboardDirectory();
    loadMessageCatalogue("eng");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeClipboardDirectory();
    return 0;
}
