// The first page of a drawing or page document (SVG, compressed SVG, PDF,
// PostScript, EPS) as a small picture, read by the readers the import uses.
#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

// The first page fitted into maxSide x maxSide pixels (proportions kept) on
// white, and the page's size in pixels at 72 dots per inch; a null picture
// when the file cannot be read or has no page.
QImage firstPagePicture(const QString &path, int maxSide, QSize *pageSize);
