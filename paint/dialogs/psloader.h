// PostScript and EPS pages as pixmaps: the PostScript interpreter (the
// GHOSTSCRIPT_COMMAND setting) writes one PNG per page into "$HOME/.atemp",
// named by a run identifier, and the loader reads and deletes them.
#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>

class QPixmap;

class PsLoader : public QObject {
    Q_OBJECT
public:
    // The interpreter gets startMs to start and finishMs to finish.
    explicit PsLoader(QObject *parent = nullptr, int startMs = 30000, int finishMs = 30000);
    ~PsLoader() override;

    // Renders every page of the file (its name in the local 8-bit encoding)
    // at xDpi x yDpi and loads the pages; false when the interpreter is
    // missing, fails or runs too long, when it wrote no page, or when the
    // pages at that resolution would be too large (see below).
    bool load(const char *fileName, unsigned xDpi, unsigned yDpi);
    // Small pictures of the pages (of the first `pages` pages, 0 for all),
    // none more than maxSide pixels on a side: the pages are measured
    // first without being rendered, and rendered at a resolution that fits
    // the largest into maxSide; false, as load(), when a page is beyond the
    // limit at 72 dpi or the interpreter fails. With fullSide, pages none of
    // which is longer than fullSide pixels at 72 dpi are rendered at 72 dpi
    // as they are, whatever maxSide.
    bool loadThumbnails(const char *fileName, int maxSide, int pages = 0, int fullSide = 0);
    // The pages' sizes in pixels at 72 dpi, as the last load measured them.
    const QList<QSize> &pageSizes() const { return sizes_; }
    int pageCount() const { return int(pages_.size()); }
    QPixmap *page(int index) const { return pages_.value(index); }
    const QList<QPixmap *> &pages() const { return pages_; }

    // The run identifier of the last run (empty before the first).
    QString runId() const { return runId_; }
    // The reason of the last refusal, for the error box's detail.
    QString lastError() const { return error_; }

    // A page may be at most this many pixels on a side and in all. The
    // pages' sizes at 72 dpi are measured (the interpreter runs the file
    // without rendering it) before any page is rendered, once for each
    // state of a file: they tell every resolution's sizes before the
    // interpreter is asked for them.
    static constexpr long long kMaxSide = 65520;
    static constexpr long long kMaxPixels = 1LL << 28;
    // Thumbnails are rendered at no less than this resolution (the
    // interpreter's halftones fail below it).
    static constexpr double kMinThumbnailDpi = 2.0;
    // The import dialogs' page thumbnails are rendered at 72 dpi, for pages
    // up to this long on a side at 72 dpi (some 72 cm, 16 MB a thumbnail).
    static constexpr int kLargePageSide = 2048;
    static bool pagesFit(const QList<QSize> &sizesAt72, unsigned xDpi, unsigned yDpi);

private:
    bool measure(const QString &path);
    QList<QPixmap *> pages_;
    QList<QSize> sizes_;
    QString runId_;
    QString error_;
    int startMs_, finishMs_;
};
