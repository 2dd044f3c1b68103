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
#include <cmath>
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
    QString output;     // what the interpreter printed
};

// The bounds of a rendering run: every page at most this many pixels on a
// side and in all.
struct Bounds {
    double maxSide = double(PsLoader::kMaxSide);
    double maxPixels = double(PsLoader::kMaxPixels);
};

// The interpreter with `args`, bounded in time (and in processor time: a
// file that loops for ever ends when it has used up the time it was given).
Run runProcess(const QStringList &args, int startMs, int finishMs)
{
    Run run;
    QProcess gs;
    gs.setProcessChannelMode(QProcess::MergedChannels);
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
    // the time to finish counts from the start
    started.restart();
    gs.closeWriteChannel();
    // What it prints is kept up to a bound: a file that prints for ever
    // does not fill the memory.
    QByteArray printed;
    constexpr qsizetype kKeptOutput = 1 << 20;
    auto keep = [&] {
        const QByteArray more = gs.readAll();
        printed.append(more.left(std::max<qsizetype>(0, kKeptOutput - printed.size())));
    };
    while (gs.state() != QProcess::NotRunning && started.elapsed() < finishMs) {
        if (gs.waitForFinished(int(std::clamp<qint64>(finishMs - started.elapsed(), 1, 100)))) break;
        keep();
    }
    if (gs.state() != QProcess::NotRunning) {
        run.error = QStringLiteral("the PostScript interpreter ran longer than %1 s").arg(finishMs / 1000.0);
        gs.kill();
        gs.waitForFinished(5000);
        return run;
    }
    keep();
    // Ended by a signal after at least its processor time: the time bound.
    if (gs.exitStatus() != QProcess::NormalExit && started.elapsed() >= qint64(seconds) * 1000) {
        run.error = QStringLiteral("the PostScript interpreter ran longer than %1 s").arg(finishMs / 1000.0);
        return run;
    }
    run.output = QString::fromLocal8Bit(printed);
    if (gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0) {
        const QString out = run.output.trimmed();
        run.error = QStringLiteral("the PostScript interpreter failed (exit code %1)%2")
                        .arg(gs.exitCode())
                        .arg(out.isEmpty() ? QString() : QStringLiteral(": ") + out.right(300));
        return run;
    }
    run.ok = true;
    return run;
}

// "-dLastPage=N" when only the first N pages are asked for.
void addLastPage(QStringList &args, int pages)
{
    if (pages > 0) args.append(QStringLiteral("-dLastPage=%1").arg(pages));
}

// One run of the interpreter at xDpi x yDpi into the folder.
Run runInterpreter(const QString &file, const QDir &folder, const QString &id, double xDpi, double yDpi,
                   int startMs, int finishMs, Bounds bounds = {}, int pages = 0)
{
    // A page the file asks for beyond the bounds at this resolution ends
    // the interpreter at once with a line that names it.
    const double maxW = bounds.maxSide * 72.0 / xDpi, maxH = bounds.maxSide * 72.0 / yDpi;
    const double maxArea = bounds.maxPixels * 72.0 * 72.0 / (xDpi * yDpi);
    const QString guard =
        QStringLiteral("/setpagedevice { dup /PageSize known { dup /PageSize get aload pop "
                       "2 copy mul %3 gt 3 1 roll %2 gt exch %1 gt or or "
                       "{ (Error: the page is larger than %4 pixels on a side or %5 in all) = flush 3 .quit } if "
                       "} if setpagedevice } bind def")
            .arg(maxW, 0, 'f', 3)
            .arg(maxH, 0, 'f', 3)
            .arg(maxArea, 0, 'f', 0)
            .arg(bounds.maxSide, 0, 'f', 0)
            .arg(bounds.maxPixels, 0, 'f', 0);
    QStringList args = {QStringLiteral("-dSAFER"),
                        QStringLiteral("-dBATCH"),
                        QStringLiteral("-dNOPAUSE"),
                        QStringLiteral("-dEPSCrop"),
                        QStringLiteral("-sDEVICE=png16m"),
                        QStringLiteral("-sOutputFile=") + folder.absolutePath() + QLatin1Char('/') + id +
                            QStringLiteral(".%04d"),
                        QStringLiteral("-r%1x%2").arg(xDpi).arg(yDpi)};
    addLastPage(args, pages);
    args << QStringLiteral("-c") << guard << QStringLiteral("-f") << file;
    Run run = runProcess(args, startMs, finishMs);
    if (!run.ok) {
        // Mend: the page files a failed run wrote are removed. No later run
        // reads them (each run has an id of its own), and the pages of a
        // large document left in the hidden ".atemp" would fill the disk,
        // run after run, where the user never sees them.
        for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            if (entry.fileName().startsWith(id, Qt::CaseSensitive)) QFile::remove(entry.absoluteFilePath());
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

// The pages' sizes in pixels at 72 dpi: the interpreter runs the file on a
// device that renders nothing and prints each page's size in points as it
// ends, on a line marked with the run's identifier (which the file cannot
// know).
Run measurePages(const QString &file, const QString &id, int startMs, int finishMs, int pages,
                 QList<QSize> *sizes)
{
    const QString endPage =
        QStringLiteral("<< /EndPage { exch pop dup 2 ne { (%%PAGE %1 ) print currentpagedevice /PageSize get "
                       "{ ==only ( ) print } forall () = flush } if 2 ne } bind >> setpagedevice")
            .arg(id);
    QStringList args = {QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                        QStringLiteral("-dEPSCrop"), QStringLiteral("-sDEVICE=nullpage"), QStringLiteral("-r72")};
    addLastPage(args, pages);
    args << QStringLiteral("-c") << endPage << QStringLiteral("-f") << file;
    Run run = runProcess(args, startMs, finishMs);
    if (!run.ok) return run;
    const QString mark = QStringLiteral("%%PAGE ") + id + QLatin1Char(' ');
    for (const QString &line : run.output.split(QLatin1Char('\n'))) {
        if (!line.startsWith(mark)) continue;
        const QStringList wh = line.mid(mark.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool okW = false, okH = false;
        const double w = wh.value(0).toDouble(&okW), h = wh.value(1).toDouble(&okH);
        // points, rounded to pixels at 72 dpi as the interpreter rounds
        // them; sizes past what a QSize holds are kept as the largest it
        // holds: beyond the limit either way
        auto pixels = [](double points) { return int(std::min(std::floor(points + 0.5), 2147483647.0)); };
        if (okW && okH && w >= 0 && h >= 0) sizes->append(QSize(pixels(w), pixels(h)));
    }
    // the pages past the last one asked for are run but not rendered
    if (pages > 0 && sizes->size() > pages) sizes->resize(pages);
    if (sizes->isEmpty()) {
        run.ok = false;
        run.error = QStringLiteral("the PostScript interpreter found no page");
    }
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

namespace {

// The folder the page files go to, made when missing; "" with the error.
QString pageFolder(QString *error)
{
    const QDir folder(QDir::homePath() + QStringLiteral("/.atemp"));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        *error = QStringLiteral("cannot make the folder %1").arg(folder.path());
        return QString();
    }
    return folder.path();
}

// The page files of a run decoded, in page order: each file's size, from
// its head, is checked against the bounds before any is decoded; the files
// are deleted.
bool decodePages(const QStringList &files, Bounds bounds, QList<QImage> *images, QString *error)
{
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QSize size = QImageReader(files[i]).size();
        if (size.isValid() && (size.width() > bounds.maxSide || size.height() > bounds.maxSide ||
                               double(size.width()) * size.height() > bounds.maxPixels)) {
            *error = QStringLiteral("page %1 is larger than %2 pixels on a side or %3 in all")
                         .arg(i + 1)
                         .arg(bounds.maxSide, 0, 'f', 0)
                         .arg(bounds.maxPixels, 0, 'f', 0);
            for (const QString &f : files) QFile::remove(f);
            return false;
        }
    }
    // The pages are decoded side by side (most of what the loader adds to
    // the interpreter's time).
    const qsizetype batch = std::max(1u, std::thread::hardware_concurrency());
    for (qsizetype first = 0; first < files.size(); first += batch) {
        std::vector<std::future<QImage>> decoded;
        for (qsizetype i = first; i < std::min(first + batch, files.size()); ++i)
            decoded.push_back(std::async(std::launch::async, [f = files[i]] { return QImage(f); }));
        for (size_t k = 0; k < decoded.size(); ++k) {
            QImage image = decoded[k].get();
            if (!image.isNull()) images->append(std::move(image));
            QFile::remove(files[first + qsizetype(k)]);
        }
    }
    return true;
}

}  // namespace

// Mend: a load measures a file it has not seen in this state with an extra
// run that renders nothing, before any page is rendered. The page size is
// the file's to choose; rendered unchecked, one page could make the
// interpreter write gigabytes and the program run out of memory decoding
// it. So a first import takes three runs instead of two.
bool PsLoader::measure(const QString &path)
{
    const QFileInfo file(path);
    PagesAt72 &record = lastPagesAt72();
    if (!record.matches(file)) {
        QList<QSize> sizes;
        const Run run = measurePages(path, newRunId(), startMs_, finishMs_, 0, &sizes);
        if (!run.ok) {
            error_ = run.error;
            return false;
        }
        record = {path, file.size(), file.lastModified(), sizes};
    }
    sizes_ = record.sizes;
    return true;
}

bool PsLoader::load(const char *fileName, unsigned xDpi, unsigned yDpi)
{
    error_.clear();
    // The interpreter reads its last argument as a switch when it begins
    // with "-": it gets the absolute path.
    const QString path = QFileInfo(QString::fromLocal8Bit(fileName)).absoluteFilePath();
    const QString folder = pageFolder(&error_);
    if (folder.isEmpty() || !measure(path)) return false;
    if (!pagesFit(sizes_, xDpi, yDpi)) {
        error_ = QStringLiteral("the pages at %1 x %2 dpi would be larger than %3 pixels on a side or %4 in all")
                     .arg(xDpi)
                     .arg(yDpi)
                     .arg(kMaxSide)
                     .arg(kMaxPixels);
        return false;
    }
    runId_ = newRunId();
    const Run run = runInterpreter(path, QDir(folder), runId_, xDpi, yDpi, startMs_, finishMs_);
    QList<QImage> images;
    if (!run.ok) error_ = run.error;
    if (!run.ok || !decodePages(run.files, Bounds{}, &images, &error_)) return false;
    for (const QImage &image : std::as_const(images)) pages_.append(new QPixmap(QPixmap::fromImage(image)));
    return true;
}

bool PsLoader::loadThumbnails(const char *fileName, int maxSide, int pages, int fullSide)
{
    error_.clear();
    maxSide = std::max(1, maxSide);
    const QString path = QFileInfo(QString::fromLocal8Bit(fileName)).absoluteFilePath();
    const QString folder = pageFolder(&error_);
    if (folder.isEmpty()) return false;
    if (pages > 0) {
        // the first pages only: measured for this run, not kept for the file
        const Run run = measurePages(path, newRunId(), startMs_, finishMs_, pages, &sizes_);
        if (!run.ok) {
            error_ = run.error;
            return false;
        }
    } else if (!measure(path)) {
        return false;
    }
    int longest = 1;
    for (qsizetype i = 0; i < sizes_.size(); ++i) {
        if (!pagesFit({sizes_[i]}, 72, 72)) {
            error_ = QStringLiteral("page %1 is larger than %2 pixels on a side or %3 in all")
                         .arg(i + 1)
                         .arg(kMaxSide)
                         .arg(kMaxPixels);
            return false;
        }
        longest = std::max({longest, sizes_[i].width(), sizes_[i].height()});
    }
    // The interpreter renders nothing below about two dots per inch: a page
    // that is larger then than maxSide is scaled down here.
    const bool full = longest <= fullSide;
    if (full) maxSide = std::max(maxSide, longest);
    const double dpi = full ? 72.0 : std::clamp(72.0 * maxSide / longest, kMinThumbnailDpi, 72.0);
    const double side = std::max(double(maxSide), std::ceil(longest * dpi / 72.0)) + 1.0;
    const Bounds bounds{side, side * side};
    runId_ = newRunId();
    const Run run = runInterpreter(path, QDir(folder), runId_, dpi, dpi, startMs_, finishMs_, bounds, pages);
    QList<QImage> images;
    if (!run.ok) error_ = run.error;
    if (!run.ok || !decodePages(run.files, bounds, &images, &error_)) return false;
    for (const QImage &image : std::as_const(images)) {
        const QImage small = image.width() > maxSide || image.height() > maxSide
                                 ? image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 : image;
        pages_.append(new QPixmap(QPixmap::fromImage(small)));
    }
    return true;
}
