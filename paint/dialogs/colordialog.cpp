/*
 * Builds a colour chooser whose parts are kept in step by signals. The hue/saturation field passes
 * a change to the value bar, which adds its value and reports to QColorDialogPrivate; that pushes
 * the full colour back to the bar, the field and the numbers and sends it out. Typed numbers,
 * drops on the colour label and picks from the wells arrive as RGB and go through newColorTypedIn.
 * The setters used for pushing back emit nothing, which keeps the signals from looping. The custom
 * table is static, read from the settings when a dialog is built and written when it is destroyed.
 */
#include "colordialog.h"

#include "keptsettings.h"
#include "messages.h"

#include <QtCore/QMimeData>
#include <QtCore/QSettings>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/qdrawutil.h>

namespace {

bool gBasicDone = false;
QRgb gBasic[48];
QRgb gCustom[16];
bool gCustomDone = false;
// Empty means that the size of the primary screen is used.
QSize gAssumedScreen;

// Fills the 48 entries once, at index g * 12 + r * 3 + b. Entry 5 is g 0, r 1, b 2, that is
// qRgb(85, 0, 255). The wells read the table column by column, so a change of loop order moves
// colours on screen.
void initBasic()
{
    if (gBasicDone) return;
    int i = 0;
    for (int g = 0; g < 4; ++g)
        for (int r = 0; r < 4; ++r)
            for (int b = 0; b < 3; ++b) gBasic[i++] = qRgb(r * 255 / 3, g * 255 / 3, b * 255 / 2);
    gBasicDone = true;
}

// All custom colours start white. The flag keeps a later call from wiping colours that were loaded
// or added since.
void initCustom()
{
    if (gCustomDone) return;
    for (QRgb &c : gCustom) c = qRgb(255, 255, 255);
    gCustomDone = true;
}

QString customKey(int i) { return QStringLiteral("/Qt/customColors/") + QString::number(i); }

// The caller owns the result until it gives it to a QDrag, which takes it over.
QMimeData *colourMime(QRgb c)
{
    auto *m = new QMimeData;
    m->setColorData(QColor::fromRgb(c));
    return m;
}

// Writes *c only when it returns true. The callers leave their variable unset, so they must test
// the result before using it.
bool mimeColour(const QMimeData *m, QRgb *c)
{
    if (!m || !m->hasColor()) return false;
    const QColor col = qvariant_cast<QColor>(m->colorData());
    if (!col.isValid()) return false;
    *c = col.rgb();
    return true;
}

}  // namespace

QRgb *velmBasicColors()
{
    initBasic();
    return gBasic;
}

QRgb *velmCustomColors()
{
    initCustom();
    return gCustom;
}

// --- wells ---

QWellArray::QWellArray(int rows, int cols, QWidget *parent) : QWidget(parent), nrows_(rows), ncols_(cols)
{
    // Focus by click and by Tab is needed for the arrow keys, and the dotted frame of the current
    // cell is drawn only with focus.
    setFocusPolicy(Qt::StrongFocus);
}

QSize QWellArray::sizeHint() const { return QSize(ncols_ * cellw_, nrows_ * cellh_); }

// Moves the keyboard cell without selecting it. If either index is negative both become -1,
// meaning no current cell; the upper bounds are not checked here, so callers pass cells of the
// grid.
void QWellArray::setCurrent(int row, int col)
{
    if (row == curRow_ && col == curCol_) return;
    if (row < 0 || col < 0) row = col = -1;
    const int oR = curRow_, oC = curCol_;
    curRow_ = row;
    curCol_ = col;
    // Both the cell left and the cell entered need painting, or the old dotted frame would stay.
    // For -1, -1 the rectangle lies outside the widget and nothing is painted.
    updateCell(oR, oC);
    updateCell(curRow_, curCol_);
}

// Unlike setCurrent this does not return early for the same cell, so picking a colour a second
// time reports it again.
void QWellArray::setSelected(int row, int col)
{
    const int oR = selRow_, oC = selCol_;
    if (row < 0 || col < 0) row = col = -1;
    selRow_ = row;
    selCol_ = col;
    updateCell(oR, oC);
    updateCell(selRow_, selCol_);
    // Clearing with -1 stays silent. The dialog relies on this when a pick in one well array
    // clears the selection in the other.
    if (row >= 0) emit selected(row, col);
}

void QWellArray::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int r = 0; r < nrows_; ++r)
        for (int c = 0; c < ncols_; ++c) {
            // The frames nest without touching. In a 28 by 24 cell the selection frame covers x 2
            // to 25, the shaded panel 3 to 24, the dotted focus frame 4 to 23 and the contents 5
            // to 22.
            const QRect cell = cellGeometry(r, c);
            const int b = 3;
            if (r == selRow_ && c == selCol_) {
                p.setPen(Qt::black);
                // drawRect with a one pixel pen paints one pixel more than the width, hence -3 at
                // the far sides for a margin of 2 all round.
                p.drawRect(cell.adjusted(2, 2, -3, -3));
            }
            qDrawShadePanel(&p, cell.adjusted(b, b, -b, -b), palette(), true, 1, nullptr);
            const QRect inner = cell.adjusted(b + 2, b + 2, -b - 2, -b - 2);
            paintCellContents(&p, r, c, inner);
            if (r == curRow_ && c == curCol_ && hasFocus()) {
                p.setPen(QPen(Qt::black, 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(inner.adjusted(-1, -1, 0, 0));
            }
        }
}

void QWellArray::paintCellContents(QPainter *p, int, int, const QRect &r) { p->fillRect(r, Qt::white); }

// A press only moves the current cell; the selection waits for the release, so that a subclass can
// turn the press into a drag instead.
void QWellArray::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    setCurrent(rowAt(pos.y()), columnAt(pos.x()));
}

void QWellArray::mouseReleaseEvent(QMouseEvent *) { setSelected(curRow_, curCol_); }

void QWellArray::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Left: if (curCol_ > 0) setCurrent(curRow_, curCol_ - 1); break;
    case Qt::Key_Right: if (curCol_ < ncols_ - 1) setCurrent(curRow_, curCol_ + 1); break;
    case Qt::Key_Up: if (curRow_ > 0) setCurrent(curRow_ - 1, curCol_); break;
    case Qt::Key_Down: if (curRow_ < nrows_ - 1) setCurrent(curRow_ + 1, curCol_); break;
    case Qt::Key_Space: setSelected(curRow_, curCol_); break;
    // Ignored keys travel on to the parent, which lets the dialog handle Enter and Escape. The
    // arrows stop at the edges and do not wrap.
    default: e->ignore(); return;
    }
}

// Keeps the pointer, not a copy: values must hold rows * cols entries and outlive the widget.
QColorWell::QColorWell(QWidget *parent, int rows, int cols, QRgb *values)
    : QWellArray(rows, cols, parent), values_(values)
{
    setCellWidth(28);
    setCellHeight(24);
}

void QColorWell::paintCellContents(QPainter *p, int row, int col, const QRect &r)
{
    p->fillRect(r, QColor::fromRgb(valueAt(row, col)));
}

void QColorWell::mousePressEvent(QMouseEvent *e)
{
    // Must be saved before the base class moves the current cell, since a drag puts it back there.
    oldRow_ = curRow_;
    oldCol_ = curCol_;
    QWellArray::mousePressEvent(e);
    mousePressed_ = true;
    pressPos_ = e->position().toPoint();
}

// Starts a drag once the pointer has moved further than the platform's drag distance from the
// press; shorter moves still count as a click.
void QColorWell::mouseMoveEvent(QMouseEvent *e)
{
    QWellArray::mouseMoveEvent(e);
    if (!mousePressed_) return;
    const QPoint pos = e->position().toPoint();
    if ((pressPos_ - pos).manhattanLength() <= QApplication::startDragDistance()) return;
    const int pressedRow = curRow_, pressedCol = curCol_;
    // A drag is not a pick, so the current cell returns to where it was before the press.
    setCurrent(oldRow_, oldCol_);
    // Division truncates towards zero, so x = -5 would give column 0; that is why the test below
    // looks at the sign of the position as well as at the cell.
    int row = rowAt(pos.y()), col = columnAt(pos.x());
    // outside the grid the drag carries the pressed cell's colour
    if (pos.x() < 0 || pos.y() < 0 || row >= nrows_ || col >= ncols_) row = pressedRow, col = pressedCol;
    if (row < 0 || col < 0) return;
    const QRgb c = valueAt(row, col);
    // Cleared before exec, which blocks until the drop: later moves then start no second drag, and
    // a late release selects nothing.
    mousePressed_ = false;
    QPixmap pix(cellWidth(), cellHeight());
    pix.fill(QColor::fromRgb(c));
    {
        // The inner block ends the painter before the pixmap is copied into the drag.
        QPainter p(&pix);
        p.setPen(Qt::black);
        p.drawRect(0, 0, pix.width() - 1, pix.height() - 1);
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(colourMime(c));
    drag->setPixmap(pix);
    drag->exec(Qt::CopyAction);
}

void QColorWell::mouseReleaseEvent(QMouseEvent *e)
{
    // After a drag the flag is already false, so the base class does not select the cell.
    if (!mousePressed_) return;
    QWellArray::mouseReleaseEvent(e);
    mousePressed_ = false;
}

void QColorWell::dragEnterEvent(QDragEnterEvent *e)
{
    // Focus makes the dotted frame visible, which marks the target cell while dragMoveEvent moves
    // it.
    setFocus();
    QRgb c;
    if (mimeColour(e->mimeData(), &c)) e->accept(); else e->ignore();
}

void QColorWell::dragLeaveEvent(QDragLeaveEvent *)
{
    // Giving the focus away hides the target mark again.
    if (hasFocus() && parentWidget()) parentWidget()->setFocus();
}

void QColorWell::dragMoveEvent(QDragMoveEvent *e)
{
    QRgb c;
    if (!mimeColour(e->mimeData(), &c)) return e->ignore();
    const QPoint pos = e->position().toPoint();
    setCurrent(rowAt(pos.y()), columnAt(pos.x()));
    e->accept();
}

// Stores the colour straight into the shared table without emitting selected(), so the dialog's
// current colour stays as it is.
void QColorWell::dropEvent(QDropEvent *e)
{
    QRgb c;
    if (!mimeColour(e->mimeData(), &c)) return e->ignore();
    const QPoint pos = e->position().toPoint();
    const int row = rowAt(pos.y()), col = columnAt(pos.x());
    if (row < 0 || col < 0 || row >= nrows_ || col >= ncols_) return e->ignore();
    // Entries run down the columns: with 2 rows, row 1 of column 3 is entry 1 + 3 * 2 = 7. This
    // must match valueAt and the index sums in newCustom and newStandard.
    values_[row + col * nrows_] = c;
    update();
    e->accept();
}

// --- hue/saturation field ---

QColorPicker::QColorPicker(QWidget *parent, const QSize &size) : QFrame(parent), size_(size)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setCol(150, 255);
    // The frame is added on both sides so that the contents area is exactly size_: 220 by 200 with
    // a frame of 2 makes the widget 224 by 204.
    setMinimumSize(size_ + QSize(2 * frameWidth(), 2 * frameWidth()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Hue falls from 360 at the left edge to 0 at the right; setCol turns 360 into 359. The contents
// must be wider than one pixel, as the divisor is the width less 1.
int QColorPicker::huePt(const QPoint &p) const
{
    const int pW = contentsRect().width();
    return 360 - p.x() * 360 / (pW - 1);
}

// Saturation falls from 255 at the top to 0 at the bottom; the height must exceed 1 for the same
// reason.
int QColorPicker::satPt(const QPoint &p) const
{
    const int pH = contentsRect().height();
    return 255 - p.y() * 255 / (pH - 1);
}

// The inverse of huePt and satPt, but whole-number division loses a little: at width 220 hue 150
// gives x 127, and huePt(127) gives 152. For this reason hue_ and sat_ are stored and never read
// back from the point.
QPoint QColorPicker::colPt() const
{
    const QRect r = contentsRect();
    return QPoint((360 - hue_) * (r.width() - 1) / 360, (255 - sat_) * (r.height() - 1) / 255);
}

// Clamps and stores without emitting newCol, so the dialog can call it in answer to that very
// signal. A hue of -1, which QColor reports for greys, becomes 0.
void QColorPicker::setCol(int h, int s)
{
    const int nh = qMin(qMax(0, h), 359);
    const int ns = qMin(qMax(0, s), 255);
    if (nh == hue_ && ns == sat_) return;
    // Taken before the members change, so that the union covers the cross at its old and at its
    // new place.
    QRect r(colPt(), QSize(20, 20));
    hue_ = nh;
    sat_ = ns;
    r = r.united(QRect(colPt(), QSize(20, 20)));
    // colPt is in contents coordinates and the cross starts 9 pixels left of and above it, hence
    // the shift to widget coordinates.
    r.translate(contentsRect().x() - 9, contentsRect().y() - 9);
    update(r);
}

// The pointer may leave the widget while the button is held; setCol clamps the result, and the
// signal carries the clamped members, not the raw values.
void QColorPicker::setColFromPoint(const QPoint &p)
{
    const QPoint q = p - contentsRect().topLeft();
    setCol(huePt(q), satPt(q));
    emit newCol(hue_, sat_);
}

void QColorPicker::mousePressEvent(QMouseEvent *e) { setColFromPoint(e->position().toPoint()); }
void QColorPicker::mouseMoveEvent(QMouseEvent *e) { setColFromPoint(e->position().toPoint()); }

void QColorPicker::rebuildField()
{
    const QRect r = contentsRect();
    const int w = r.width(), h = r.height();
    // Prevents a division by zero below; the previous image is kept.
    if (w <= 1 || h <= 1) return;
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        const int s = 255 - y * 255 / (h - 1);
        for (int x = 0; x < w; ++x) {
            const int hue = 360 - x * 360 / (w - 1);
            // The left column computes 360, which QColor does not take as a hue, so it wraps to 0,
            // the same red.
            line[x] = QColor::fromHsv(hue % 360, s, 200).rgb();
        }
    }
    pix_ = QPixmap::fromImage(img);
}

void QColorPicker::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    // The image depends on the size alone, so a change of hue or saturation needs no rebuild, only
    // a repaint of the cross.
    rebuildField();
}

void QColorPicker::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect r = contentsRect();
    p.drawPixmap(r.topLeft(), pix_);
    const QPoint pt = colPt() + r.topLeft();
    p.fillRect(pt.x() - 9, pt.y(), 20, 2, Qt::black);
    p.fillRect(pt.x(), pt.y() - 9, 2, 20, Qt::black);
}

// --- value bar ---

QColorLuminancePicker::QColorLuminancePicker(QWidget *parent) : QWidget(parent) {}

// Maps y = 4 to 255 and y = height() - 5 to 0. At height 209 the divisor is 200, so y = 104 gives
// 255 - 127 = 128. Points beyond the ends give values outside 0 to 255, and callers clamp them.
int QColorLuminancePicker::y2val(int y) const
{
    const int d = height() - 9;
    return d > 0 ? 255 - (y - 4) * 255 / d : 0;
}

int QColorLuminancePicker::val2y(int v) const { return 4 + (255 - v) * (height() - 9) / 255; }

// Handles the user's change of the value. It repaints first, so that the pointer follows the mouse
// at once, and then reports the full triple; the dialog answers with the silent three-argument
// setCol.
void QColorLuminancePicker::setVal(int v)
{
    if (val_ == v) return;
    val_ = qMax(0, qMin(v, 255));
    pix_ = QPixmap();
    repaint();
    emit newHsv(hue_, sat_, val_);
}

void QColorLuminancePicker::mousePressEvent(QMouseEvent *e) { setVal(y2val(int(e->position().y()))); }
void QColorLuminancePicker::mouseMoveEvent(QMouseEvent *e) { setVal(y2val(int(e->position().y()))); }

// Silent: used by the dialog to show a colour. The bar image is dropped because it is drawn in
// this hue and saturation.
void QColorLuminancePicker::setCol(int h, int s, int v)
{
    val_ = v;
    hue_ = h;
    sat_ = s;
    pix_ = QPixmap();
    update();
}

// The user has moved in the hue/saturation field. The value is known only here, so this overload
// completes the triple and reports it.
void QColorLuminancePicker::setCol(int h, int s)
{
    setCol(h, s, val_);
    emit newHsv(h, s, val_);
}

void QColorLuminancePicker::paintEvent(QPaintEvent *)
{
    const int w = width() - 5;
    const QRect r(0, 3, w, height() - 6);
    const int wi = w - 2, hi = height() - 8;
    // The bar is rebuilt only when it was dropped or the size changed; otherwise the cached image
    // is reused.
    if (wi > 0 && hi > 0 && (pix_.isNull() || pix_.height() != hi || pix_.width() != wi)) {
        QImage img(wi, hi, QImage::Format_RGB32);
        for (int y = 0; y < hi; ++y) {
            // Row y of the image is drawn 4 pixels lower in the widget, hence y + 4. The clamp
            // keeps fromHsv within its range.
            const QRgb c = QColor::fromHsv(hue_, sat_, qMax(0, qMin(y2val(y + 4), 255))).rgb();
            QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < wi; ++x) line[x] = c;
        }
        pix_ = QPixmap::fromImage(img);
    }
    QPainter p(this);
    p.drawPixmap(1, 4, pix_);
    qDrawShadePanel(&p, r, palette(), true, 1, nullptr);
    p.setPen(palette().windowText().color());
    p.setBrush(palette().windowText());
    const int y = val2y(val_);
    // The tip touches the bar at the height of the current value, and the base fills the 5 pixel
    // strip kept free at the right.
    const QPoint tri[3] = {QPoint(w, y), QPoint(w + 5, y + 5), QPoint(w + 5, y - 5)};
    p.eraseRect(w, 0, 5, height());
    p.drawPolygon(tri, 3);
}

// --- colour label ---

QColorShowLabel::QColorShowLabel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAcceptDrops(true);
}

void QColorShowLabel::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    p.fillRect(contentsRect(), QColor::fromRgb(col_));
}

void QColorShowLabel::mousePressEvent(QMouseEvent *e)
{
    mousePressed_ = true;
    pressPos_ = e->position().toPoint();
}

void QColorShowLabel::mouseMoveEvent(QMouseEvent *e)
{
    if (!mousePressed_) return;
    if ((pressPos_ - e->position().toPoint()).manhattanLength() <= QApplication::startDragDistance()) return;
    // Cleared before the blocking exec, so that one press starts at most one drag.
    mousePressed_ = false;
    QPixmap pix(30, 20);
    pix.fill(QColor::fromRgb(col_));
    {
        QPainter p(&pix);
        p.setPen(Qt::black);
        p.drawRect(0, 0, 29, 19);
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(colourMime(col_));
    drag->setPixmap(pix);
    drag->exec(Qt::CopyAction);
}

void QColorShowLabel::mouseReleaseEvent(QMouseEvent *) { mousePressed_ = false; }

void QColorShowLabel::dragEnterEvent(QDragEnterEvent *e)
{
    QRgb c;
    if (mimeColour(e->mimeData(), &c)) e->accept(); else e->ignore();
}

void QColorShowLabel::dropEvent(QDropEvent *e)
{
    QRgb c;
    if (!mimeColour(e->mimeData(), &c)) return e->ignore();
    // The label shows the colour before the signal goes out. setColor itself emits nothing, so
    // showing a colour from code is not taken for a drop.
    setColor(c);
    e->accept();
    emit colorDropped(c);
}

// --- value fields ---

QValidator::State QColIntValidator::validate(QString &s, int &pos) const
{
    const State state = QIntValidator::validate(s, pos);
    if (state == Intermediate) {
        bool ok = false;
        const long v = s.toLong(&ok);
        if (ok && v < 0) {
            s = QStringLiteral("0");
            pos = 1;
        } else if (ok && v > top()) {
            s = QString::number(top());
            pos = int(s.length());
        }
    }
    return state;
}

// Signals are blocked so that filling a field from code does not run hsvEd or rgbEd; the earlier
// blocking state is then restored.
void QColNumLineEdit::setNum(int i)
{
    const QString s = QString::number(i);
    const bool block = blockSignals(true);
    setText(s);
    blockSignals(block);
}

// qRgb keeps the low 8 bits of each channel, so -1 gives 255 and the first colour is opaque white.
QColorShower::QColorShower(QWidget *parent) : QWidget(parent), curCol_(qRgb(-1, -1, -1))
{
    auto *gl = new QGridLayout(this);
    gl->setContentsMargins(6, 6, 6, 6);
    lab = new QColorShowLabel(this);
    lab->setObjectName("qt_colorshow_lbl");
    lab->setMinimumWidth(60);
    gl->addWidget(lab, 0, 0, -1, 1);
    // Slots run in the order they were connected: on a drop newCol goes out first, then setRgb
    // stores the colour and fills the fields.
    connect(lab, &QColorShowLabel::colorDropped, this, &QColorShower::newCol);
    connect(lab, &QColorShowLabel::colorDropped, this, &QColorShower::setRgb);
    // Makes one labelled field, with the label in column col and the edit next to it, and makes
    // the edit the label's buddy. The validator belongs to the edit and is deleted with it.
    auto field = [&](const char *labName, int msg, const char *edName, int top, int row, int col) {
        auto *l = new QLabel(messageText(msg), this);
        l->setObjectName(labName);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *ed = new QColNumLineEdit(this);
        ed->setObjectName(edName);
        ed->setValidator(new QColIntValidator(0, top, ed));
        l->setBuddy(ed);
        gl->addWidget(l, row, col);
        gl->addWidget(ed, row, col + 1);
        return ed;
    };
    hEd = field("qt_hue_lbl", 72, "qt_hue_edit", 360, 0, 1);
    sEd = field("qt_sat_lbl", 73, "qt_sat_edit", 255, 1, 1);
    vEd = field("qt_val_lbl", 74, "qt_val_edit", 255, 2, 1);
    rEd = field("qt_red_lbl", 69, "qt_red_edit", 255, 0, 3);
    gEd = field("qt_grn_lbl", 70, "qt_grn_edit", 255, 1, 3);
    bEd = field("qt_blue_lbl", 71, "qt_blue_edit", 255, 2, 3);
    alphaLab = new QLabel(messageText(628), this);
    alphaLab->setObjectName("qt_alpha_lbl");
    alphaLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gl->addWidget(alphaLab, 3, 1, 1, 3);
    alphaEd = new QColNumLineEdit(this);
    alphaEd->setObjectName("qt_aplha_edit");
    alphaEd->setValidator(new QColIntValidator(0, 255, alphaEd));
    gl->addWidget(alphaEd, 3, 4);
    alphaLab->hide();
    alphaEd->hide();
    // Each group shares one slot, which reads all three of its fields whichever one changed.
    for (QColNumLineEdit *e : {hEd, sEd, vEd}) connect(e, &QLineEdit::textChanged, this, &QColorShower::hsvEd);
    for (QColNumLineEdit *e : {rEd, gEd, bEd}) connect(e, &QLineEdit::textChanged, this, &QColorShower::rgbEd);
}

void QColorShower::showCurrentColor() { lab->setColor(curCol_); }

void QColorShower::fillAll()
{
    hEd->setNum(hue_);
    sEd->setNum(sat_);
    vEd->setNum(val_);
    rEd->setNum(qRed(curCol_));
    gEd->setNum(qGreen(curCol_));
    bEd->setNum(qBlue(curCol_));
}

// Shows a colour from outside without emitting newCol.
void QColorShower::setRgb(QRgb rgb)
{
    rgbOriginal_ = true;
    curCol_ = rgb;
    QColor::fromRgb(rgb).getHsv(&hue_, &sat_, &val_);
    fillAll();
    showCurrentColor();
}

// The user typed in an RGB field. Only the HSV fields are refilled; rewriting the one being typed
// in would disturb the cursor.
void QColorShower::rgbEd()
{
    rgbOriginal_ = true;
    curCol_ = qRgb(rEd->val(), gEd->val(), bEd->val());
    QColor::fromRgb(curCol_).getHsv(&hue_, &sat_, &val_);
    hEd->setNum(hue_);
    sEd->setNum(sat_);
    vEd->setNum(val_);
    showCurrentColor();
    emit newCol(curCol_);
}

void QColorShower::hsvEd()
{
    rgbOriginal_ = false;
    hue_ = hEd->val();
    sat_ = sEd->val();
    val_ = vEd->val();
    // The hue field accepts 360, but fromHsv needs less, so 360 is taken as 359. An empty field
    // counts as 0.
    curCol_ = QColor::fromHsv(qMin(hue_, 359), qMin(sat_, 255), qMin(val_, 255)).rgb();
    rEd->setNum(qRed(curCol_));
    gEd->setNum(qGreen(curCol_));
    bEd->setNum(qBlue(curCol_));
    showCurrentColor();
    emit newCol(curCol_);
}

void QColorShower::setHsv(int h, int s, int v)
{
    rgbOriginal_ = false;
    hue_ = h;
    sat_ = s;
    val_ = v;
    // For greys QColor reports hue -1; it is raised to 0, which changes nothing at saturation 0.
    curCol_ = QColor::fromHsv(qMax(0, qMin(h, 359)), qMax(0, qMin(s, 255)), qMax(0, qMin(v, 255))).rgb();
    fillAll();
    showCurrentColor();
}

// --- colour flow ---

QColorDialogPrivate::QColorDialogPrivate(QDialog *dialog, bool compactMode) : QObject(dialog), compact(compactMode)
{
    // Both tables must be filled before the wells paint from them.
    initBasic();
    initCustom();
    auto *topLay = new QVBoxLayout(dialog);
    // Ties the dialog to its size hint, so the user cannot resize it.
    topLay->setSizeConstraint(QLayout::SetFixedSize);
    auto *row = new QHBoxLayout();
    topLay->addLayout(row);
    // Stays null in compact mode, where no wells are made and the buttons go into the right
    // column.
    QVBoxLayout *leftLay = nullptr;
    if (!compact) {
        leftLay = new QVBoxLayout();
        row->addLayout(leftLay);
        standard = new QColorWell(dialog, 6, 8, gBasic);
        auto *lab = new QLabel(messageText(629), dialog);
        lab->setObjectName("qt_basiccolors_lbl");
        lab->setBuddy(standard);
        connect(standard, &QWellArray::selected, this, &QColorDialogPrivate::newStandard);
        leftLay->addWidget(lab);
        leftLay->addWidget(standard);
        leftLay->addStretch();
        custom = new QColorWell(dialog, 2, 8, gCustom);
        // Only the custom wells take drops; the basic ones serve as a source for drags.
        custom->setAcceptDrops(true);
        auto *clab = new QLabel(messageText(630), dialog);
        clab->setObjectName("qt_custcolors_lbl");
        clab->setBuddy(custom);
        connect(custom, &QWellArray::selected, this, &QColorDialogPrivate::newCustom);
        leftLay->addWidget(clab);
        leftLay->addWidget(custom);
        auto *custbut = new QPushButton(messageText(631), dialog);
        custbut->setObjectName("qt_def_custcolors_lbl");
        custbut->setEnabled(false);
        leftLay->addWidget(custbut);
    }
    const QSize pickerSize = compact ? QSize(150, 100) : QSize(220, 200);
    auto *rightLay = new QVBoxLayout();
    row->addLayout(rightLay);
    auto *pickLay = new QHBoxLayout();
    rightLay->addLayout(pickLay);
    auto *cLay = new QVBoxLayout();
    pickLay->addLayout(cLay);
    cp = new QColorPicker(dialog, pickerSize);
    cp->setObjectName("qt_colorpicker");
    cLay->addSpacing(3);
    cLay->addWidget(cp);
    cLay->addSpacing(3);
    lp = new QColorLuminancePicker(dialog);
    lp->setObjectName("qt_luminance_picker");
    lp->setFixedWidth(20);
    pickLay->addWidget(lp);
    // The field does not report to the dialog itself: the bar adds the value and sends newHsv, so
    // one user action gives one report.
    connect(cp, &QColorPicker::newCol, lp, qOverload<int, int>(&QColorLuminancePicker::setCol));
    connect(lp, &QColorLuminancePicker::newHsv, this, &QColorDialogPrivate::newHsv);
    rightLay->addStretch();
    cs = new QColorShower(dialog);
    cs->setObjectName("qt_colorshower");
    connect(cs, &QColorShower::newCol, this, &QColorDialogPrivate::newColorTypedIn);
    rightLay->addWidget(cs);

    auto *buttons = new QHBoxLayout();
    (compact ? rightLay : leftLay)->addLayout(buttons);
    auto *ok = new QPushButton(messageText(3), dialog);
    ok->setObjectName("qt_ok_btn");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *cancel = new QPushButton(messageText(5), dialog);
    cancel->setObjectName("qt_cancel_btn");
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    if (!compact) {
        auto *add = new QPushButton(messageText(632), dialog);
        add->setObjectName("qt_add_btn");
        connect(add, &QPushButton::clicked, this, &QColorDialogPrivate::addCustom);
        rightLay->addWidget(add);
    }
}

// The fields are set silently, then newColorTypedIn moves the pickers and emits colorChgSig, so
// this path is reported to the outside.
void QColorDialogPrivate::setCurrentColor(QRgb rgb)
{
    cs->setRgb(rgb);
    newColorTypedIn(rgb);
}

// Writes to the next slot and goes round: after slot 15 comes 0. With two rows the slots fill the
// top and then the bottom of each column.
void QColorDialogPrivate::addCustom()
{
    gCustom[nextCust] = cs->currentColor();
    if (custom) custom->update();
    nextCust = (nextCust + 1) % 16;
}

void QColorDialogPrivate::newHsv(int h, int s, int v)
{
    // Must come first, because currentColor() below is read from cs.
    cs->setHsv(h, s, v);
    cp->setCol(h, s);
    lp->setCol(h, s, v);
    emit colorChgSig(cs->currentColor());
}

// Leaves cs alone, since the RGB value comes from there or is set there by the caller; only the
// field and the bar need to follow.
void QColorDialogPrivate::newColorTypedIn(QRgb rgb)
{
    int h, s, v;
    QColor::fromRgb(rgb).getHsv(&h, &s, &v);
    cp->setCol(h, s);
    lp->setCol(h, s, v);
    emit colorChgSig(rgb);
}

void QColorDialogPrivate::newCustom(int r, int c)
{
    const int i = r + 2 * c;
    setCurrentColor(gCustom[i]);
    // The next added colour replaces the well just picked.
    nextCust = i;
    if (standard) standard->setSelected(-1, -1);
}

void QColorDialogPrivate::newStandard(int r, int c)
{
    // Six rows per column: row 5 of column 0 is entry 5, and row 0 of column 1 is entry 6.
    setCurrentColor(gBasic[r + c * 6]);
    if (custom) custom->setSelected(-1, -1);
}

// Shows a colour without emitting colorChgSig, so a caller that answers colorChg with it gets no
// echo.
void QColorDialogPrivate::setCurColorSlot(QRgb rgb)
{
    int h, s, v;
    QColor::fromRgb(rgb).getHsv(&h, &s, &v);
    cs->setHsv(h, s, v);
    cp->setCol(h, s);
    lp->setCol(h, s, v);
    // Last on purpose: setHsv computes the colour from whole HSV numbers, which may round it, and
    // this puts the exact RGB back.
    cs->setRgb(rgb);
}

// --- the dialog ---

void VelmColorDialog::setAssumedScreenSize(const QSize &s) { gAssumedScreen = s; }

VelmColorDialog::VelmColorDialog(QWidget *parent, const char *name, bool modal)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setModal(modal);
    setSizeGripEnabled(false);
    setWindowTitle(messageText(610));
    QSize screen = gAssumedScreen;
    if (screen.isEmpty()) {
        const QScreen *s = QGuiApplication::primaryScreen();
        screen = s ? s->size() : QSize(1024, 768);
    }
    // One short side is enough: 640 by 480 gets the full dialog, 400 by 800 the compact one.
    const bool compact = screen.width() < 480 || screen.height() < 350;
    // Has to run before the loading loop; otherwise the call in QColorDialogPrivate would be the
    // first and reset the loaded colours to white.
    initCustom();
    QSettings settings;
    for (int i = 0; i < 16; ++i) {
        const QVariant v = settings.value(customKey(i));
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // A missing or unreadable entry keeps the colour already in the table.
        if (v.isValid() && ok) gCustom[i] = QRgb(n);
    }
    d = new QColorDialogPrivate(this, compact);
    connect(d, &QColorDialogPrivate::colorChgSig, this, &VelmColorDialog::colorChg);
}

VelmColorDialog::~VelmColorDialog()
{
    // A write that fails is said, not dropped in silence.
    changeSettings([](QSettings &settings) {
        // Stored as 64 bit numbers because an opaque colour exceeds a signed int: white is
        // 4294967295.
        for (int i = 0; i < 16; ++i) settings.setValue(customKey(i), qlonglong(gCustom[i]));
    });
}

void VelmColorDialog::setColor(const QColor &c) { d->setCurrentColor(c.rgb()); }
QColor VelmColorDialog::color() const { return QColor::fromRgb(d->currentColor()); }
void VelmColorDialog::colorChgSlot(QRgb rgb) { d->setCurColorSlot(rgb); }

// Looks for an exact match, basic colours first, and takes the first one found. Selecting the well
// also makes it the current colour and reports it through colorChg; without a match nothing
// changes and false is returned.
bool VelmColorDialog::selectColor(const QColor &col)
{
    const QRgb c = col.rgb();
    for (QColorWell *w : {d->standard, d->custom}) {
        // Both wells are null in compact mode, so the search then finds nothing.
        if (!w) continue;
        for (int r = 0; r < w->numRows(); ++r)
            for (int k = 0; k < w->numCols(); ++k)
                if (w->valueAt(r, k) == c) {
                    w->setCurrent(r, k);
                    w->setSelected(r, k);
                    w->setFocus();
                    return true;
                }
    }
    return false;
}
