/*
 * Chooses a reader by the ending of the file name, not by the content, and returns a small picture
 * on white. SVG is drawn straight at the target size by drawing(), while PDF and PostScript pages
 * arrive as pixels and pass through fitted(). The page size is cleared first and set once a reader
 * knows it.
 */
#include "pagepicture.h"

#include "filedecode.h"
#include "psloader.h"
#include "qbase/openfile.h"

#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtSvg/QSvgRenderer>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

// The picture on white, shrunk to fit maxSide when larger.
QImage fitted(const QImage &page, int maxSide)
{
    if (page.isNull()) return QImage();
    // Only shrinks: with maxSide 500, a 2000x1000 page becomes 500x250, while a 300x200 page keeps
    // its size.
    QImage out = page.width() > maxSide || page.height() > maxSide
                     ? page.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     : page;
    // This format has no alpha, so transparent parts of the page show the white fill.
    QImage white(out.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter p(&white);
    p.drawImage(0, 0, out);
    return white;
}

QImage drawing(QSvgRenderer &renderer, int maxSide, QSize *pageSize)
{
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty()) return QImage();
    *pageSize = size;
    // Unlike fitted(), this also enlarges small drawings. A 1000x1 drawing at maxSide 100 scales
    // to 100x0, and expandedTo() makes it 100x1.
    const QSize icon = size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage out(icon, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(icon)));
    return out;
}

}  // namespace

QImage firstPagePicture(const QString &path, int maxSide, QSize *pageSize)
{
    QSize ignored;
    if (!pageSize) pageSize = &ignored;
    *pageSize = QSize();
    maxSide = std::max(1, maxSide);
    // The readers below open the file as they find it: a FIFO or a device
    // would hold them for ever.
    const int fd = qbase::openRegularFile(QFile::encodeName(path).constData());
    if (fd < 0) return QImage();
    // The descriptor served only as a check; the readers open the path themselves.
    close(fd);
    const auto ends = [&path](const char *suffix) { return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive); };
    if (ends(".svg")) {
        QSvgRenderer renderer(path);
        return drawing(renderer, maxSide, pageSize);
    }
    if (ends(".svgz")) {
        QFile packed(path);
        if (!packed.open(QIODevice::ReadOnly)) return QImage();
        QSvgRenderer renderer(gunzipBytes(packed.readAll()));
        return drawing(renderer, maxSide, pageSize);
    }
    if (ends(".pdf")) {
        std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(path, QByteArray(), QByteArray());
        // A document that needs a password stays locked after the load with empty ones and gives
        // no picture.
        if (!pdf || pdf->isLocked() || pdf->numPages() < 1) return QImage();
        std::unique_ptr<Poppler::Page> first = pdf->page(0);
        if (!first) return QImage();
        const QSizeF points = first->pageSizeF();
        if (points.width() <= 0 || points.height() <= 0) return QImage();
        *pageSize = first->pageSize();
        // the resolution at which the longer side fills the icon
        const double dpi = 72.0 * maxSide / std::max(points.width(), points.height());
        // A page of 600x800 points with maxSide 200 is rendered at 18 dpi, giving 150x200;
        // fitted() trims any excess from rounding.
        return fitted(first->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0), maxSide);
    }
    if (ends(".ps") || ends(".eps")) {
        // the first page only, rendered no larger than the picture
        PsLoader pages(nullptr);
        if (!pages.loadThumbnails(QFile::encodeName(path).constData(), maxSide, 1) || pages.pageCount() < 1 ||
            !pages.page(0) || pages.pageSizes().isEmpty())
            return QImage();
        *pageSize = pages.pageSizes()[0];
        return fitted(pages.page(0)->toImage(), maxSide);
    }
    return QImage();
}
