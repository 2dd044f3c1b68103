/*
 * Shows an icon list in a scrolling viewport and turns mouse and key input into a new current
 * entry or a signal to the owner. The list holds the entries, their rectangles and the current
 * index; the view keeps a plain pointer to it and the contents size taken over at the last layout.
 * relayout has to follow a change of the list's entries, because painting and scrolling rely on
 * that size. drawContents paints the exposed part and leaves the cells to drawIconCells, which
 * composes icons in the program's shared screen buffer. Keys and clicks move the current entry
 * through setCurrent, which repaints just the old and the new cell.
 */
#include "iconlistview.h"

#include "iconlist.h"
#include "messages.h"
#include "screenbuffer.h"
#include "settings.h"

#include "iconio/qiconio.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cstdint>

namespace {

// Counts the rings since program start and is not reset, so a caller has to compare two readings.
int gBeeps = 0;

// The colour behind an entry's text, and behind the sub-folder path over its icon. The order of
// the tests decides: the current entry is yellow whatever it is, and isImage() must have passed
// before the record is read.
QColor textColour(const imageInfo &e, bool current)
{
    if (current) return QColor(Qt::yellow);
    if (!e.isImage()) return QColor(Qt::white);
    if (e.record->format == kVectorFormat || e.isPageFile()) return QColor(255, 224, 255);
    switch (e.record->colourType) {
    case 0: return QColor(224, 224, 224);
    case 2: return QColor(255, 224, 224);
    case 7: return QColor(224, 224, 255);
    default: return QColor(Qt::white);
    }
}

QPen makePen(const QColor &c, int width)
{
    QPen pen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

}  // namespace

QString iconNameWithoutSuffix(const QString &name)
{
    // the dot nearest the end that has 1 to 5 characters after it and at
    // least 2 before it ("photo.png." loses ".png.")
    const qsizetype n = name.size();
    // A dot with more than 5 characters after it ends the search, as every earlier dot has still
    // more. "x.tar.gz" is cut at index 5 to "x.tar"; "a.png" has its dot at index 1 and stays
    // whole. The test dot > 0 is needed because lastIndexOf takes a start of -1 as the last
    // character, so ".png" would find its dot again without end.
    for (qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0 && n - dot - 1 <= 5;
         dot = dot > 0 ? name.lastIndexOf(QLatin1Char('.'), dot - 1) : -1)
        if (dot >= 2 && n - dot - 1 >= 1) return name.left(dot);
    return name;
}

void iconBrowserBeep()
{
    ++gBeeps;
    QApplication::beep();
}

int iconBrowserBeeps() { return gBeeps; }

IconListView::IconListView(QWidget *parent, const char *name) : ContentsScrollView(parent)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    // Qt does not erase the viewport before a paint, which avoids flicker. In return drawContents
    // has to cover what it is asked to paint, the parts outside the grid included.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, move events arrive only while a button is held, and hovering would bring
    // up no tip.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setFocusPolicy(Qt::StrongFocus);
}

// A null list is ignored, so a list once set can be replaced but not taken away. The view does not
// own it: the caller must keep it alive as long as the view uses it.
void IconListView::setIconList(IconList *list)
{
    if (!list) return;
    list_ = list;
    attached_ = true;
    relayout(false);
}

void IconListView::relayout(bool force)
{
    if (!list_) return;
    // As many whole cells as fit, but at least one: a visible width of 500 gives 500 / 122 = 4
    // columns, with 12 pixels left over for drawContents to fill.
    const int columns = std::max(1, visibleWidth() / cellW_);
    list_->layoutGrid(columns, cellW_, cellH_);
    contentsW_ = list_->contentsWidth();
    contentsH_ = list_->contentsHeight();
    resizeContents(contentsW_, contentsH_);
    // With the same number of columns a plain resize needs no full repaint. A change of the
    // entries or of the display options may leave that number as it was, so such callers must pass
    // force. lastColumns_ starts at -1, which makes the first layout repaint.
    if (columns != lastColumns_ || force) repaintAll();
    lastColumns_ = columns;
}

void IconListView::repaintAll() { viewport()->update(); }

// The icon and text areas as one rectangle in contents coordinates. It is empty without a list or
// an entry, and the callers take that as nothing to show.
QRect IconListView::cellRect(int i) const
{
    const imageInfo *e = list_ ? list_->entry(i) : nullptr;
    return e ? e->iconRect.united(e->textRect) : QRect();
}

// Scrolls by the least distance that shows the contents point, each axis on its own. The last
// visible row is cy + visibleHeight() - 1, hence the + 1: with cy = 0, a height of 300 and y =
// 365, cy becomes 66 and rows 66 to 365 show.
void IconListView::ensureVisible(int x, int y)
{
    int cx = contentsX(), cy = contentsY();
    if (x < cx) cx = x;
    else if (x >= cx + visibleWidth()) cx = x - visibleWidth() + 1;
    if (y < cy) cy = y;
    else if (y >= cy + visibleHeight()) cy = y - visibleHeight() + 1;
    if (cx != contentsX() || cy != contentsY()) setContentsPos(std::max(0, cx), std::max(0, cy));
}

void IconListView::setCurrent(int i, bool scroll)
{
    if (!list_) return;
    // The old rectangle is taken before the list moves on. The new one is read back through
    // currentIndex() and not from i, because the list decides whether it accepts the index.
    const QRect old = cellRect(list_->currentIndex());
    list_->setCurrentIndex(i);
    const QRect now = cellRect(list_->currentIndex());
    if (!now.isEmpty()) {
        if (scroll) {
            // the top first, then the bottom: a cell taller than the view shows its top
            ensureVisible(now.left(), now.bottom());
            ensureVisible(now.left(), now.top());
        }
        repaintContents(now.x(), now.y(), now.width(), now.height(), false);
    }
    // The old cell must be painted again to lose its red frame and yellow band. The signal after
    // it goes out even when the index has stayed the same.
    if (!old.isEmpty()) repaintContents(old.x(), old.y(), old.width(), old.height(), false);
    emit iconSelectionChanged();
}

// Measures a whole cell, text band included, at entry 0; an empty list falls back to the icon
// height. With a band of 40 pixels a view 500 high gives 500 / 162 = 3 rows. The minimum of 1
// keeps the page keys moving in a very low view.
int IconListView::rowsPerPage() const
{
    const QRect first = cellRect(0);
    const int h = first.height() > 0 ? first.height() : cellH_;
    return std::max(1, visibleHeight() / h);
}

void IconListView::keyPressEvent(QKeyEvent *e)
{
    const int current = list_ ? list_->currentIndex() : 0;
    const int columns = list_ ? std::max(1, list_->columns()) : 1;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (list_) emit iconSelected();
        break;
    case Qt::Key_Delete:
        // not passed on: in the brush panel the main window would remove
        // the current layer as well
        emit deleteImageSig();
        e->accept();
        return;
    // The moving keys go on to the parent widget as every key does; the
    // scroll area's own handler is left out for them, as it would scroll
    // once more, a line away from the cell just shown.
    case Qt::Key_Left: setCurrent(current - 1, true); e->ignore(); return;
    case Qt::Key_Right: setCurrent(current + 1, true); e->ignore(); return;
    // One row is `columns` entries: with 4 columns, Up goes from entry 5 to 1 and Down to 9. Up
    // from entry 2 asks for -2, which is left to the list to judge.
    case Qt::Key_Up: setCurrent(current - columns, true); e->ignore(); return;
    case Qt::Key_Down: setCurrent(current + columns, true); e->ignore(); return;
    case Qt::Key_PageUp: setCurrent(current - rowsPerPage() * columns, true); e->ignore(); return;
    case Qt::Key_PageDown: setCurrent(current + rowsPerPage() * columns, true); e->ignore(); return;
    default: {
        const QString text = e->text();
        // Type-ahead takes one ASCII letter or digit; the limit of 128 lets it pass through char
        // unchanged. Keys without text, such as Shift alone, drop out here and go on to the scroll
        // area.
        if (list_ && text.size() == 1 && text.at(0).unicode() < 128 && text.at(0).isLetterOrNumber()) {
            const int found = list_->findByFirstChar(char(text.at(0).unicode()));
            if (found < 0)
                iconBrowserBeep();
            else
                setCurrent(found, true);
        }
        break;
    }
    }
    // the scroll area's handler, and through it the owner, sees the other
    // keys and the type-ahead letters too
    ContentsScrollView::keyPressEvent(e);
}

void IconListView::contentsMousePressEvent(QMouseEvent *e)
{
    if (!list_) return;
    const int x = int(e->position().x()), y = int(e->position().y());
    // Division rounds towards zero, so without this test x = -5 would count as column 0.
    if (x < 0 || y < 0) return;
    const int column = x / cellW_;
    // The cell comes from arithmetic: with a text band of 40, the point (250, 170) is in column
    // 250 / 122 = 2 and row 170 / 162 = 1, which is entry 6 in a grid of 4 columns.
    const int row = y / (cellH_ + list_->textHeight());
    // A point right of the last column must be refused, or it would name an entry of the next row:
    // column 4 of row 0 in 4 columns would be entry 4.
    if (column >= list_->columns() || !list_->isValidCell(column, row)) return;
    // The clicked cell is not scrolled into view, as it would slip from under the pointer before
    // the second click of a double click. It becomes current before the signals below, since their
    // receivers act on the current entry.
    setCurrent(column + row * list_->columns(), false);
    if (e->modifiers() == Qt::ControlModifier || e->button() == Qt::MiddleButton) {
        emit openImageWithPictolume();
        return;
    }
    const imageInfo *c = list_->entry(list_->currentIndex());
    if (c) {
        const QRect band = c->textRect;
        // A press on the left half of the text band asks for a new name; the right half and the
        // icon just select.
        if (QRect(band.left(), band.top(), band.width() / 2, band.height()).contains(x, y)) emit renameImageSig();
    }
}

void IconListView::contentsMouseDoubleClickEvent(QMouseEvent *)
{
    // The position is not looked at: Qt sends a press before the double click, and a press on a
    // cell has already made it current.
    if (list_) emit iconSelected();
}

void IconListView::contentsMouseMoveEvent(QMouseEvent *e)
{
    if (!list_) return;
    const int i = list_->hitTest(int(e->position().x()), int(e->position().y()));
    if (i < 0) {
        // The tip belongs to the viewport as a whole, so over a gap it has to be cleared or the
        // last cell's text would still come up.
        viewport()->setToolTip(QString());
        return;
    }
    // Mend: the same cell as last time changes nothing, unless its tip was
    // removed over a gap on the way; then the cell would show no tip until
    // the pointer visited another.
    if (i == lastTip_ && !viewport()->toolTip().isEmpty()) return;
    lastTip_ = i;
    showIconTip(i);
}

void IconListView::resizeEvent(QResizeEvent *e)
{
    ContentsScrollView::resizeEvent(e);
    relayout(false);
}

QString IconListView::iconTip(int i)
{
    imageInfo *e = list_ ? list_->entry(i) : nullptr;
    if (!e) return QString();
    if (e->isFolder()) {
        // Must run before count1 and count2 are read for the text.
        e->countFolder();
        return QString("%1\n%2 %3\n%4 %5")
            .arg(e->name(), messageText(113))
            .arg(e->count1)
            .arg(messageText(114))
            .arg(e->count2);
    }
    if (!e->isImage()) return QString();
    const BrowseImageRecord &r = *e->record;
    QString tip = e->name();
    if (r.subFolder) tip += QString("\n%1").arg(QString::fromLocal8Bit(getImageSubDir(r.subFolder)));
    tip += QString("\n%1").arg(e->infoText(true));
    if (r.format != kVectorFormat) {
        // Resolutions are held in thousandths of a dot per inch, and both must be non-zero because
        // they divide below. 300000 shows as 300 dpi and 300000 / 2540 = 118 per cm; 3000 pixels
        // then measure 3000 * 2540 / 300000 = 25.4 cm, or 10.0 in.
        if (r.dpiX && r.dpiY) {
            if (r.dpiX != r.dpiY)
                tip += QString("\n%1x%2 dpi, %3x%4 %5/cm")
                           .arg(r.dpiX / 1000)
                           .arg(r.dpiY / 1000)
                           .arg(r.dpiX / 2540)
                           .arg(r.dpiY / 2540)
                           .arg(messageText(839));
            else
                tip += QString("\n%1 dpi, %2 %3/cm").arg(r.dpiX / 1000).arg(r.dpiY / 2540).arg(messageText(839));
            tip += QString("\n%1 x %2 cm")
                       .arg(QString::asprintf("%.1f", double(r.width) * 2540.0 / r.dpiX),
                            QString::asprintf("%.1f", double(r.height) * 2540.0 / r.dpiY));
            tip += QString("\n%1 x %2 in")
                       .arg(QString::asprintf("%.1f", double(r.width) * 1000.0 / r.dpiX),
                            QString::asprintf("%.1f", double(r.height) * 1000.0 / r.dpiY));
        }
        if (r.stretchX || r.stretchY) {
            tip += QString("\n%1").arg(messageText(853));
            if (r.stretchX) tip += QString(" X %1%").arg(r.stretchX);
            if (r.stretchY) tip += QString(" Y %1%").arg(r.stretchY);
        }
    }
    tip += QString("\n%1\n%2").arg(e->sizeText(), e->dateText());
    return tip;
}

void IconListView::showIconTip(int i) { viewport()->setToolTip(iconTip(i)); }

void IconListView::drawContents(QPainter *p, int x, int y, int w, int h)
{
    if (w == 0 || h == 0) return;
    // Scrolling may have put another cell under the pointer, so a tip still on screen is taken
    // down with each paint.
    QToolTip::hideText();
    setPainterBackgroundBrush(p, Qt::white);
    if (!list_ || x > contentsW_ || y > contentsH_) {
        p->fillRect(x, y, w, h, Qt::white);
        return;
    }
    drawIconCells(p, fontMetrics(), x, y, w, h);
    // The area beyond the grid: with contents 488 wide and an exposed part from 400 to 599, the
    // 112 columns from 488 on are filled.
    if (x + w > contentsW_) p->fillRect(contentsW_, y, x + w - contentsW_, h, Qt::white);
    if (y + h > contentsH_) p->fillRect(x, contentsH_, w, y + h - contentsH_, Qt::white);
}

// Works in strips of kScreenBandRows rows and goes through all entries for each strip, skipping
// cells that do not touch it. A cell across a strip border is drawn once per strip, with the clip
// hiding the rest, so the code for a cell must bear repeating. The caller has checked that there
// is a list.
void IconListView::drawIconCells(QPainter *p, const QFontMetrics &metrics, int x, int y, int w, int h)
{
    ScreenBuffer *buffer = screenBuffer();
    if (!buffer || !buffer->holder || !buffer->holder->image || buffer->holder->bytesPerPixel <= 1) return;
    QImage &image = *buffer->holder->image;
    const int bpp = buffer->holder->bytesPerPixel;
    const int bpl = int(image.bytesPerLine());
    // The display flags used below: 0x1 tiles the icon, 0x2 drops the suffix, 0x4 shows the
    // sub-folder path, 0x10 the date, 0x20 the picture data, 0x40 the file size, 0x80 the name,
    // 0x100 a folder's counts and 0x200 the page pictures.
    const int bits = getBrowseImageDisplay();
    const bool brush = list_->brushMode();
    const bool single = !(bits & 0x1) || brush;
    const int current = list_->currentIndex();
    QFont normal(getFontXft());
    normal.setPointSize(getFontNormalPointSize());
    QFont small(getFontXft());
    small.setPointSize(getFontSmallPointSize());
    const QFontMetrics smallMetrics(small), normalMetrics(normal);
    (void)metrics;
    const QPen black = makePen(Qt::black, 1), red = makePen(Qt::red, 2), grey = makePen(Qt::gray, 1);
    for (int stripTop = y; stripTop < y + h; stripTop += kScreenBandRows) {
        const QRect strip(x, stripTop, w, std::min(kScreenBandRows, y + h - stripTop));
        p->save();
        p->setClipRect(strip);
        for (int i = 0; i < list_->count(); ++i) {
            imageInfo *e = list_->entry(i);
            if (!e) continue;
            const QRect cell = e->iconRect.united(e->textRect);
            if (!cell.intersects(strip)) continue;
            const bool isCurrent = i == current;
            const QColor band = textColour(*e, isCurrent);
            const QRect part = e->iconRect.intersected(strip);
            // the file is read first, so that one that cannot be read is shown so at once
            if (!part.isEmpty() && e->isImage()) e->loadIcon();
            // Asked for only when part of the icon area is in this strip, which spares reading a
            // document of which just the text shows. A null result leads on to the branches for
            // icons and folders.
            const QImage *page = !part.isEmpty() && (bits & 0x200) ? list_->pagePicture(e) : nullptr;
            if (page) {
                // a page document: its first page, whole, in the middle of the cell
                p->fillRect(e->iconRect, Qt::white);
                p->drawImage(e->iconRect.left() + std::max(0, e->iconRect.width() - page->width()) / 2,
                             e->iconRect.top() + std::max(0, e->iconRect.height() - page->height()) / 2, *page);
            } else if (!part.isEmpty()) {
                // a page document is a vector file whatever its record says:
                // its format is only read with the vector preview on
                const bool vector = e->isImage() && (e->record->format == kVectorFormat || e->isPageFile());
                // Other pictures always pass; a vector file needs previewA, previewB or flag
                // 0x200, and otherwise gets the list's stock vector picture.
                if (e->isImage() && (!vector || e->record->previewA || e->record->previewB || (bits & 0x200))) {
                    // the icon area at the buffer's top left, white, the icon 1 pixel in
                    const int cw = std::min(e->iconRect.width(), image.width());
                    const int ch = std::min(e->iconRect.height(), image.height());
                    for (int row = 0; row < ch; ++row) {
                        auto *line = reinterpret_cast<uint32_t *>(image.scanLine(row));
                        std::fill(line, line + cw, 0xffffffffu);
                    }
                    // Starts at row 1 and one pixel in, so the white fill stays visible as an edge
                    // at the top and left.
                    e->renderIcon(image.scanLine(1) + bpp, bpp, bpl, single);
                    // Sets the top byte of each pixel, the alpha, so that the copy is opaque
                    // whatever renderIcon left there.
                    for (int row = 0; row < ch; ++row) {
                        auto *line = reinterpret_cast<uint32_t *>(image.scanLine(row));
                        for (int c = 0; c < cw; ++c) line[c] |= 0xff000000u;
                    }
                    // The buffer holds the icon area from its own top left, so the source is
                    // relative to it: for an icon at y = 100 and a strip starting at 128, copying
                    // begins at buffer row 28.
                    drawScreenBufferImage(p, part.topLeft(),
                                          QRect(part.x() - e->iconRect.x(), part.y() - e->iconRect.y(),
                                                part.width(), part.height()));
                } else if (e->isImage()) {
                    p->fillRect(e->iconRect, Qt::white);
                    const QImage &pic = list_->vectorPixmap();
                    p->drawImage(e->iconRect.left() + std::max(0, e->cellWidth - pic.width()) / 2,
                                 e->iconRect.top() + std::max(0, e->cellHeight - pic.height()) / 2, pic);
                } else if (e->isFolder()) {
                    p->fillRect(e->iconRect, Qt::white);
                    const QImage &pic = list_->folderPixmap();
                    const int px = e->iconRect.left() + std::max(0, e->cellWidth - pic.width()) / 2;
                    const int py = e->iconRect.top() + std::max(0, e->cellHeight - pic.height()) / 2;
                    p->drawImage(px, py, pic);
                    if (!brush && (bits & 0x100)) {
                        e->countFolder();
                        p->setFont(normal);
                        p->setPen(black);
                        if (e->count1)
                            p->drawText(px + pic.width() + 2, py + normalMetrics.height() + 2,
                                        QString("%1").arg(e->count1));
                        if (e->count2)
                            p->drawText(px + 4, py + pic.height() + normalMetrics.height(),
                                        QString("%1").arg(e->count2));
                    }
                } else {
                    p->fillRect(e->iconRect, Qt::white);
                }
                // the sub-folder path over the icon, the last component first
                if (e->isImage() && e->record->subFolder && (bits & 0x4)) {
                    QString rest = QString::fromLocal8Bit(getImageSubDir(e->record->subFolder)) + QLatin1Char(' ');
                    p->setFont(small);
                    p->setPen(black);
                    p->setBackgroundMode(Qt::OpaqueMode);
                    p->setBackground(band);
                    int baseline = e->iconRect.top() + smallMetrics.ascent() + 1;
                    // Takes the path apart from its end: "a/b " gives the lines "b " and "a". It
                    // stops when nothing is left or the next line would start below the icon area.
                    while (!rest.isEmpty() && baseline < e->iconRect.bottom()) {
                        const int slash = int(rest.lastIndexOf(QLatin1Char('/')));
                        const QString line = slash < 0 ? rest : rest.mid(slash + 1);
                        rest = slash < 0 ? QString() : rest.left(slash);
                        p->drawText(QRect(e->iconRect.left() + 2, baseline - smallMetrics.ascent(),
                                          e->iconRect.width() - 4, smallMetrics.height()),
                                    Qt::AlignLeft | Qt::AlignTop, line);
                        baseline += smallMetrics.ascent() + smallMetrics.descent();
                    }
                    // The opaque mode has to be undone, or texts drawn later in this strip would
                    // get a coloured box behind them.
                    p->setBackgroundMode(Qt::TransparentMode);
                    setPainterBackgroundBrush(p, Qt::white);
                }
            }
            if (e->textRect.intersects(strip)) {
                const QRect t = e->textRect;
                if (e->isImage()) {
                    p->fillRect(t, band);
                    p->setFont(small);
                    p->setPen(black);
                    const int lineH = smallMetrics.height();
                    int baseline = t.top() + smallMetrics.ascent() - 1;
                    // each row drawn as the text, cut at the band's edge
                    const auto row = [&](const QString &s) {
                        p->drawText(QRect(t.left() + 4, baseline - smallMetrics.ascent(), std::max(0, t.width() - 6),
                                          lineH),
                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
                        baseline += lineH;
                    };
                    // A row that is switched off leaves no gap, as the baseline moves on only
                    // inside row(). Brush mode ignores the flags and shows the picture data alone,
                    // without the format.
                    if (!brush && (bits & 0x80)) row((bits & 0x2) ? iconNameWithoutSuffix(e->name()) : e->name());
                    if (brush || (bits & 0x20)) row(e->infoText(!brush));
                    if (!brush && (bits & 0x40)) row(e->sizeText());
                    if (!brush && (bits & 0x10)) row(e->dateText());
                } else {
                    p->fillRect(t, Qt::white);
                    const QString name = e->name();
                    // A name up to 115 pixels wide takes the normal font (115 + 4 < 120); from 116
                    // on the small one is used.
                    const bool fits = normalMetrics.horizontalAdvance(name) + 4 < 120;
                    p->setFont(fits ? normal : small);
                    p->setPen(black);
                    p->drawText(t.left() + 4,
                                std::max(t.bottom() - normalMetrics.ascent() + 1, t.top() + normalMetrics.ascent()),
                                name);
                }
            }
            if (isCurrent) {
                p->setPen(red);
                p->setBrush(Qt::NoBrush);
                // Drawn one pixel in, so that the pen of width 2 stays inside the cell and
                // repainting that cell alone removes the frame.
                p->drawRect(cell.x() + 1, cell.y() + 1, cell.width() - 2, cell.height() - 2);
            } else {
                p->setPen(grey);
                p->setBrush(Qt::NoBrush);
                p->drawRect(cell.x(), cell.y(), cell.width() - 1, cell.height() - 1);
            }
            p->setPen(black);
        }
        const QRect rest = list_->restRect().intersected(strip);
        if (!rest.isEmpty()) p->fillRect(rest, Qt::white);
        p->restore();
    }
}
