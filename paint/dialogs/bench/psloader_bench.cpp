// The PostScript page loader on a 10-page file at 150 dpi against the bare
// interpreter with the same arguments: the loader adds only reading and
// deleting the page files. Run with a HOME of its own (".atemp").
#include "psloader.h"
#include "settings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Created in main once the application exists and deleted there explicitly, which removes the
// generated file and the home directory in it.
QTemporaryDir *work = nullptr;
QString psFile;

// Writes ten pages that differ in colour and number: for i = 3 the red is 0.3, the blue 0.7 and
// the text says Page 4. psFile is set even if the file cannot be opened.
void makeFile()
{
    QString ps = QStringLiteral("%!PS\n");
    for (int i = 0; i < 10; ++i)
        ps += QStringLiteral("<< /PageSize [595 842] >> setpagedevice %1 0.5 %2 setrgbcolor 50 50 400 600 rectfill "
                             "/Helvetica findfont 40 scalefont setfont 0 0 0 setrgbcolor 80 700 moveto (Page %3) show "
                             "showpage\n")
                  .arg(0.1 * i)
                  .arg(1.0 - 0.1 * i)
                  .arg(i + 1);
    psFile = work->filePath(QStringLiteral("ten.ps"));
    QFile f(psFile);
    if (f.open(QIODevice::WriteOnly)) f.write(ps.toLatin1());
}

void BM_LoaderAt150(benchmark::State &state)
{
    {  // the file loader's first run at 72 dpi tells the page sizes
        PsLoader first;
        first.load(psFile.toLocal8Bit().constData(), 72, 72);
    }
    for (auto _ : state) {
        // A new loader for each pass puts its construction and destruction inside the timing. The
        // page count is checked too, so a partial load does not pass as a result.
        PsLoader loader;
        if (!loader.load(psFile.toLocal8Bit().constData(), 150, 150) || loader.pageCount() != 10)
            state.SkipWithError("the loader failed");
    }
}

void BM_BareInterpreterAt150(benchmark::State &state)
{
    // The interpreter replaces %04d with the page number, giving bare.0001 to bare.0010. Each pass
    // overwrites the same ten files, and they are removed after the loop, outside the timing.
    const QString out = QDir::homePath() + QStringLiteral("/.atemp/bare.%04d");
    for (auto _ : state) {
        QProcess gs;
        gs.start(getGhostscriptCommand(), {QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                           QStringLiteral("-dNOPAUSE"), QStringLiteral("-dEPSCrop"),
                                           QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-sOutputFile=") + out,
                                           QStringLiteral("-r150x150"), psFile});
        // waitForFinished returns false if the program never started or is still running after 60
        // seconds, so it is tested before the exit code is read.
        if (!gs.waitForFinished(60000) || gs.exitCode() != 0) state.SkipWithError("gs failed");
    }
    QDir atemp(QDir::homePath() + QStringLiteral("/.atemp"));
    for (const QString &f : atemp.entryList({QStringLiteral("bare.*")}, QDir::Files)) atemp.remove(f);
}

BENCHMARK(BM_LoaderAt150)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_BareInterpreterAt150)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    work = new QTemporaryDir;
    // HOME has to change before .atemp is used, because QDir::homePath reads it on Unix. The bare
    // interpreter's output goes into that directory, which therefore must exist before the run.
    qputenv("HOME", work->path().toLocal8Bit());
    setDefaultSettings();
    QDir().mkpath(work->filePath(QStringLiteral(".atemp")));
    makeFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete work;
    return 0;
}
