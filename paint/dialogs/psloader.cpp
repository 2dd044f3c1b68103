#include "psloader.h"

#include "settings.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>

#include <algorithm>
#include <sys/resource.h>
#include <future>
#include <thread>
#include <vector>
#include <utility>

namespace {

// The page sizes of the last run at 72 x 72, with the file they belong to
// (its path, size and time stamp).
struct PagesAt72 {
    QString path;
    qint64 bytes = -1;
    QDateTime modified;
    QList<QSize> sizes;
    bool matches(const QFileInfo &f) const
    {
        return path == f.absoluteFilePath() && bytes == f.size() && modified == f.lastModified();
    }
};
PagesAt72 &lastPagesAt72()
{
    static PagesAt72 record;
    return record;
}

// The page number in a file name "<id>.0001".
int pageNumber(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : path.mid(dot + 1).toInt();
}

struct Run {
    bool ok = false;
    QString error;
    QStringList files;  // the page files of this run, in page order
};

// One run of the interpreter at xDpi x yDpi into the folder.
Run runInterpreter(const QString &file, const QDir &folder, const QString &id, unsigned xDpi, unsigned yDpi,
                   int startMs, int finishMs)
{
    Run run;
    // A page the file asks for beyond the page limit at this resolution
    // ends the interpreter at once with a line that names it.
    const double maxW = double(PsLoader::kMaxSide) * 72.0 / xDpi, maxH = double(PsLoader::kMaxSide) * 72.0 / yDpi;
    const double maxArea = double(PsLoader::kMaxPixels) * 72.0 * 72.0 / (double(xDpi) * yDpi);
    const QString guard =
        QStringLiteral("/setpagedevice { dup /PageSize known { dup /PageSize get aload pop "
                       "2 copy mul %3 gt 3 1 roll %2 gt exch %1 gt or or "
                       "{ (Error: the page is larger than %4 pixels on a side or %5 in all) = flush 3 .quit } if "
                       "} if setpagedevice } bind def")
            .arg(maxW, 0, 'f', 3)
            .arg(maxH, 0, 'f', 3)
            .arg(maxArea, 0, 'f', 0)
            .arg(PsLoader::kMaxSide)
            .arg(PsLoader::kMaxPixels);
    const QStringList args = {QStringLiteral("-dSAFER"),
                              QStringLiteral("-dBATCH"),
                              QStringLiteral("-dNOPAUSE"),
                              QStringLiteral("-dEPSCrop"),
                              QStringLiteral("-sDEVICE=png16m"),
                              QStringLiteral("-sOutputFile=") + folder.absolutePath() + QLatin1Char('/') + id +
                                  QStringLiteral(".%04d"),
                              QStringLiteral("-r%1x%2").arg(xDpi).arg(yDpi),
                              QStringLiteral("-c"),
                              guard,
                              QStringLiteral("-f"),
                              file};
    QProcess gs;
    gs.setProcessChannelMode(QProcess::MergedChannels);
    // The processor time is bounded too: a file that loops for ever ends
    // when it has used up the time it was given.
    const rlim_t seconds = rlim_t(std::max(1, finishMs / 1000));
    gs.setChildProcessModifier([seconds] {
        const struct rlimit cpu = {seconds, seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
    });
    QElapsedTimer started;
    started.start();
    gs.start(getGhostscriptCommand(), args, QIODevice::ReadWrite);
    if (!gs.waitForStarted(startMs)) {
        run.error = QStringLiteral("the PostScript interpreter %1 did not start: %2")
                        .arg(getGhostscriptCommand(), gs.errorString());
        if (gs.state() != QProcess::NotRunning) {
            gs.kill();
            gs.waitForFinished(5000);
        }
        return run;
    }
    gs.closeWriteChannel();
    if (!gs.waitForFinished(finishMs)) {
        run.error = QStringLiteral("the PostScript interpreter ran longer than %1 s").arg(finishMs / 1000.0);
        gs.kill();
        gs.waitForFinished(5000);
        return run;
    }
    // Ended by a signal after at least its processor time: the time bound.
    if (gs.exitStatus() != QProcess::NormalExit && started.elapsed() >= qint64(seconds) * 1000) {
        run.error = QStringLiteral("the PostScript interpreter ran longer than %1 s").arg(finishMs / 1000.0);
        return run;
    }
    if (gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0) {
        const QString out = QString::fromLocal8Bit(gs.readAll()).trimmed();
        run.error = QStringLiteral("the PostScript interpreter failed (exit code %1)%2")
                        .arg(gs.exitCode())
                        .arg(out.isEmpty() ? QString() : QStringLiteral(": ") + out.right(300));
        return run;
    }
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.fileName().startsWith(id, Qt::CaseSensitive)) run.files.append(entry.absoluteFilePath());
    std::stable_sort(run.files.begin(), run.files.end(),
                     [](const QString &a, const QString &b) { return pageNumber(a) < pageNumber(b); });
    run.ok = !run.files.isEmpty();
    if (!run.ok) run.error = QStringLiteral("the PostScript interpreter wrote no page");
    return run;
}

QString newRunId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

PsLoader::PsLoader(QObject *parent, int startMs, int finishMs)
    : QObject(parent), startMs_(startMs), finishMs_(finishMs)
{
}

PsLoader::~PsLoader() { qDeleteAll(pages_); }

bool PsLoader::pagesFit(const QList<QSize> &sizesAt72, unsigned xDpi, unsigned yDpi)
{
    for (const QSize &s : sizesAt72) {
        const long long w = (long long)s.width() * xDpi / 72, h = (long long)s.height() * yDpi / 72;
        if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return false;
    }
    return true;
}

bool PsLoader::load(const char *fileName, unsigned xDpi, unsigned yDpi)
{
    error_.clear();
    // The interpreter reads its last argument as a switch when it begins
    // with "-": it gets the absolute path.
    const QFileInfo file(QString::fromLocal8Bit(fileName));
    const QString path = file.absoluteFilePath();
    const QDir folder(QDir::homePath() + QStringLiteral("/.atemp"));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        error_ = QStringLiteral("cannot make the folder %1").arg(folder.path());
        return false;
    }
    PagesAt72 &record = lastPagesAt72();
    if (xDpi != 72 || yDpi != 72) {
        if (!record.matches(file)) {
            // no run at 72 x 72 of this file yet: one measures its pages
            const QString id = newRunId();
            Run measure = runInterpreter(path, folder, id, 72, 72, startMs_, finishMs_);
            if (!measure.ok) {
                error_ = measure.error;
                return false;
            }
            QList<QSize> sizes;
            for (const QString &f : std::as_const(measure.files)) {
                const QSize s = QPixmap(f).size();
                if (!s.isEmpty()) sizes.append(s);
                QFile::remove(f);
            }
            record = {path, file.size(), file.lastModified(), sizes};
        }
        if (!pagesFit(record.sizes, xDpi, yDpi)) {
            error_ = QStringLiteral("the pages at %1 x %2 dpi would be larger than %3 pixels on a side or %4 in all")
                         .arg(xDpi)
                         .arg(yDpi)
                         .arg(kMaxSide)
                         .arg(kMaxPixels);
            return false;
        }
    }
    runId_ = newRunId();
    Run run = runInterpreter(path, folder, runId_, xDpi, yDpi, startMs_, finishMs_);
    if (!run.ok) {
        error_ = run.error;
        return false;
    }
    // Every page's size, from its file's head, is checked before any is
    // decoded.
    for (qsizetype i = 0; i < run.files.size(); ++i) {
        const QSize size = QImageReader(run.files[i]).size();
        if (size.isValid() && !pagesFit({size}, 72, 72)) {
            error_ = QStringLiteral("page %1 is larger than %2 pixels on a side or %3 in all")
                         .arg(i + 1)
                         .arg(kMaxSide)
                         .arg(kMaxPixels);
            for (const QString &f : std::as_const(run.files)) QFile::remove(f);
            return false;
        }
    }
    // The pages are decoded side by side (most of what the loader adds to
    // the interpreter's time); pixmaps are made here, in page order.
    const qsizetype batch = std::max(1u, std::thread::hardware_concurrency());
    QList<QSize> sizes;
    for (qsizetype first = 0; first < run.files.size(); first += batch) {
        std::vector<std::future<QImage>> decoded;
        for (qsizetype i = first; i < std::min(first + batch, run.files.size()); ++i)
            decoded.push_back(std::async(std::launch::async, [f = run.files[i]] { return QImage(f); }));
        for (size_t k = 0; k < decoded.size(); ++k) {
            const QImage image = decoded[k].get();
            if (!image.isNull()) {
                pages_.append(new QPixmap(QPixmap::fromImage(image)));
                sizes.append(image.size());
            }
            QFile::remove(run.files[first + qsizetype(k)]);
        }
    }
    if (xDpi == 72 && yDpi == 72) record = {path, file.size(), file.lastModified(), sizes};
    return true;
}
