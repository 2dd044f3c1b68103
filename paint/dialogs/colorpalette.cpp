/*
 * Draws a table of up to 256 colours as a scrolling grid, lets the user pick a cell and reports
 * picks and edits through signals. The selection is held as a column and row, not as a palette
 * index: indexAt finds the index by counting shown entries, so hiding or showing an entry shifts
 * those after it and can change what is selected. Mouse events arrive in viewport coordinates, are
 * shifted by the scroll position and end in selectCell, which emits colorChanged. setColors loads
 * the table and then lays out the grid; the shown flags are kept apart and survive a reload.
 */
#include "colorpalette.h"

#include "pictoldoc.h"
#include "settings.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/qdrawutil.h>

#include <cstring>

ColorPalette::ColorPalette(QWidget *parent, const char *name) : QAbstractScrollArea(parent)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    // The class gives shown_ no initial value, so it is filled here; each entry starts out shown.
    std::memset(shown_, 1, sizeof shown_);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
}

ColorPalette::~ColorPalette() { delete[] entries_; }

QSize ColorPalette::sizeHint() const { return QSize(108, 27); }

// Replaces the table with count zeroed entries, cut to 256 because shown_ and shownColors_ have
// that size. A count of zero or less leaves no table and clears hasColors_. The column count stays
// 0 until layoutCells runs, and indexAt answers 0 meanwhile.
void ColorPalette::resetColors(int count)
{
    delete[] entries_;
    entries_ = nullptr;
    count_ = 0;
    if (count > 256) count = 256;
    if (count > 0) {
        entries_ = new QRgb[size_t(count)]();
        count_ = count;
    } else {
        hasColors_ = false;
    }
    columns_ = rows_ = 0;
}

// The colors argument must not point into this grid's own table, which resetColors frees before
// the copy. A null pointer leaves the entries zeroed. hasColors_ is set even for a count of 0,
// which drawContents paints in the window colour instead of grey.
void ColorPalette::setColors(const QRgb *colors, int count)
{
    resetColors(count);
    if (count_ > 0 && colors) std::memcpy(entries_, colors, sizeof(QRgb) * size_t(count_));
    layoutCells(count_);
    hasColors_ = true;
}

// A width of 108 gives 90 / 27 = 3 columns; 256 entries then fill 85 rows and need one more for
// the remainder, 86 in all. A very narrow widget still gets one column, which keeps the divisor
// above zero.
void ColorPalette::layoutCells(int count)
{
    int available = width() - 18;
    if (available <= kCell) available = kCell;
    columns_ = available / kCell;
    rows_ = count / columns_ + (count % columns_ ? 1 : 0);
    contents_ = QSize(columns_ * kPitch, rows_ * kPitch);
    updateScrollBars();
    updateContents();
}

void ColorPalette::updateScrollBars()
{
    QScrollBar *v = verticalScrollBar();
    v->setPageStep(viewport()->height());
    v->setSingleStep(kPitch);
    v->setRange(0, qMax(0, contents_.height() - viewport()->height()));
}

void ColorPalette::setShownFlags(const unsigned char flags[256])
{
    std::memcpy(shown_, flags, sizeof shown_);
    updateContents();
}

void ColorPalette::showColor(int index)
{
    if (index < 0 || index > 255) return;
    shown_[index] = 1;
    updateContents();
}

void ColorPalette::hideColor(int index)
{
    if (index < 0 || index > 255) return;
    shown_[index] = 0;
    updateContents();
}

// Packs the shown entries into a member buffer that the next call overwrites. The first
// shownCount() values are the result; those after them may be left from an earlier call.
const QRgb *ColorPalette::shownColors()
{
    int n = 0;
    for (int i = 0; i < count_; ++i)
        if (shown_[i]) shownColors_[n++] = entries_[i];
    return shownColors_;
}

int ColorPalette::shownCount() const
{
    int n = 0;
    for (int i = 0; i < count_; ++i) n += shown_[i] != 0;
    return n;
}

// The cell is turned into a position among the shown entries, and the table is walked until that
// many have been passed. With 3 columns and entry 2 hidden, cell (1, 1) is position 4 and gives
// index 5.
int ColorPalette::indexAt(int column, int row) const
{
    if (columns_ <= 0 || column < 0 || row < 0) return 0;
    const int k = row * columns_ + column;
    int seen = 0;
    for (int i = 0; i < count_; ++i) {
        if (!shown_[i]) continue;
        if (seen == k) return i;
        ++seen;
    }
    return 0;
}

QPoint ColorPalette::cellOfPosition(int k) const
{
    // columns_ is 0 between resetColors and the next layout, so one column stands in to avoid
    // dividing by zero.
    const int c = columns_ > 0 ? columns_ : 1;
    return QPoint(k % c, k / c);
}

bool ColorPalette::currentColor(QRgb *colour, int *index) const
{
    if (!hasColors_ || count_ <= 0) return false;
    const int i = currentIndex();
    if (index) *index = i;
    if (colour) *colour = entries_[i];
    return true;
}

QPoint ColorPalette::viewportToContents(const QPoint &p) const
{
    return p + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void ColorPalette::updateContents() { viewport()->update(); }

void ColorPalette::updateCell(int column, int row)
{
    const QRect r = cellRect(column, row).adjusted(-1, -1, 1, 1);
    viewport()->update(r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()));
}

// The position counts shown entries, so it differs from the palette index once an earlier entry is
// hidden.
void ColorPalette::setColorPos(int position)
{
    if (!hasColors_) return;
    const QPoint c = cellOfPosition(position);
    selectCell(Qt::LeftButton, c.x(), c.y(), false);
}

// Both the cell left behind and the new one need a repaint, as the frame differs. Clearing
// undoTaken_ lets the next setColor with undo emit putColorUndo again.
void ColorPalette::selectCell(Qt::MouseButton, int column, int row, bool)
{
    const int oc = selColumn_, orow = selRow_;
    selColumn_ = column;
    selRow_ = row;
    updateCell(oc, orow);
    updateCell(column, row);
    const int i = currentIndex();
    emit colorChanged(i < count_ ? entries_[i] : QRgb(0), i);
    undoTaken_ = false;
}

void ColorPalette::setColor(QRgb colour, bool undo)
{
    if (!hasColors_ || count_ <= 0) return;
    const int i = currentIndex();
    // The old colour is sent out before it is overwritten, and once per selection, so a run of
    // changes to one cell yields a single undo record.
    if (undo && !undoTaken_) {
        emit putColorUndo(entries_[i], i);
        undoTaken_ = true;
    }
    entries_[i] = colour;
    emit colorChanged(colour, i);
    updateCell(selColumn_, selRow_);
}

void ColorPalette::drawContents(QPainter *p, const QRect &clip)
{
    p->fillRect(clip, QColor(128, 128, 128));
    if (!hasColors_) return;
    if (count_ == 0) {
        p->fillRect(clip, palette().window());
        return;
    }
    const QRect grown = clip.adjusted(-1, -1, 1, 1);
    int k = 0;
    for (int i = 0; i < count_; ++i) {
        if (!shown_[i]) continue;
        // The position advances before the clip test, so entries outside the clip still take up
        // their cell.
        const QPoint c = cellOfPosition(k++);
        const QRect r = cellRect(c.x(), c.y());
        if (!r.intersects(grown)) continue;
        const QBrush fill{QColor::fromRgb(entries_[i])};
        QPalette pal = palette();
        pal.setColor(QPalette::Dark, QColor::fromRgb(entries_[i]).darker(300));
        const bool selected = c.x() == selColumn_ && c.y() == selRow_;
        if (selected) pal.setColor(QPalette::Light, Qt::white);
        qDrawShadeRect(p, r, pal, selected, 1, 0, &fill);
        drawCellLabel(p, r, i);
    }
}

// The sum for (126, 127, 127) is 380 and gets white; (127, 127, 127) reaches 381 and gets black.
QColor ColorPalette::labelPenFor(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 381 ? Qt::white : Qt::black; }

void ColorPalette::drawCellLabel(QPainter *p, const QRect &cell, int index)
{
    p->setPen(labelPenFor(entries_[index]));
    p->drawText(cell, Qt::AlignCenter, cellNumber(index));
}

QString ColorPalette::cellNumber(int index) { return QString::number(index + getFirstPaletteColor()); }

void ColorPalette::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    const QPoint off(horizontalScrollBar()->value(), verticalScrollBar()->value());
    p.translate(-off);
    drawContents(&p, e->rect().translated(off));
}

bool ColorPalette::hitEntry(const QPoint &pos, int *column, int *row) const
{
    // Negative points must go first: integer division rounds toward zero, so x = -5 would land in
    // column 0.
    if (!hasColors_ || pos.x() < 0 || pos.y() < 0) return false;
    *column = pos.x() / kPitch;
    *row = pos.y() / kPitch;
    return *column < columns_ && *row < rows_ && indexAt(*column, *row) < count_;
}

void ColorPalette::contentsMousePressEvent(QMouseEvent *e)
{
    if (!hasColors_) return;
    // Read before selectCell moves the selection, since a Ctrl click swaps the clicked colour with
    // the one selected until then.
    const int before = currentIndex();
    int column, row;
    if (!hitEntry(e->position().toPoint(), &column, &row)) return;
    selectCell(e->button(), column, row, false);
    const int clicked = indexAt(column, row);
    if (doc_ && e->modifiers() == Qt::ControlModifier && clicked != before) doc_->swapColors(clicked, before);
}

void ColorPalette::contentsMouseDoubleClickEvent(QMouseEvent *e)
{
    int column, row;
    if (!hitEntry(e->position().toPoint(), &column, &row)) return;
    selectCell(e->button(), column, row, true);
}

static QMouseEvent toContents(QMouseEvent *e, const QPoint &p)
{
    return QMouseEvent(e->type(), QPointF(p), e->globalPosition(), e->button(), e->buttons(), e->modifiers());
}

void ColorPalette::mousePressEvent(QMouseEvent *e)
{
    QMouseEvent c = toContents(e, viewportToContents(e->position().toPoint()));
    contentsMousePressEvent(&c);
}

void ColorPalette::mouseDoubleClickEvent(QMouseEvent *e)
{
    QMouseEvent c = toContents(e, viewportToContents(e->position().toPoint()));
    contentsMouseDoubleClickEvent(&c);
}

void ColorPalette::keyPressEvent(QKeyEvent *e)
{
    if (hasColors_ && deleteKey_ && e->key() == Qt::Key_Delete) {
        // The selected cell stays where it is, so the next shown entry moves into it and repeated
        // presses hide one entry after another.
        hideColor(currentIndex());
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void ColorPalette::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The column count depends on the width, so the grid is laid out anew.
    layoutCells(count_);
}

void ColorPalette::scrollContentsBy(int, int) { viewport()->update(); }
