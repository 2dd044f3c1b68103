/*
 * Lets the user gather palette colours into rows, each under a main colour, and rewrites the
 * layer's pixel indices accordingly. A click in the dialog's palette adds that colour to the
 * current row and hides it in the palette; taking it out of the row sends nodeColorSig, which
 * shows it again, and colorRemoved, which renews a running preview. buildRemap flattens the rows
 * into a 256-entry index map that applyRemap hands to the document, as a preview or for good.
 * While the dialog edits the document it disconnects layerChanged, because that signal leads to
 * refill, which empties the rows.
 */
#include "colorremapdlg.h"

#include "colorpalette.h"
#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "settings.h"

#include <QtCore/QDebug>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/qdrawutil.h>

#include <algorithm>
#include <cstring>
#include <new>

// --- rows ---

bool ColNode::contains(int n) const { return std::find(colors, colors + count, n) != colors + count; }

bool ColNode::add(int n)
{
    if (count >= 256 || contains(n)) return false;
    colors[count++] = n;
    return true;
}

void ColNode::remove(int n)
{
    // std::remove closes the gap and keeps the order of the remaining colours; the slots past the
    // new count hold leftovers.
    int *end = std::remove(colors, colors + count, n);
    count = int(end - colors);
}

int ColNodeList::find(int main) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->mainColor == main) return int(i);
    return -1;
}

// A main colour has at most one row, so find can identify a row by it. The list takes ownership of
// the new node.
int ColNodeList::append(int main)
{
    if (find(main) >= 0) return -1;
    ColNode *n = new (std::nothrow) ColNode(main);
    if (!n) {
        qDebug("ColorRemap: NULL pointer!");
        return -1;
    }
    rows_.emplace_back(n);
    return int(rows_.size()) - 1;
}

void ColNodeList::removeAt(int pos)
{
    if (pos >= 0 && pos < size()) rows_.erase(rows_.begin() + pos);
}

bool ColNodeList::addTo(int pos, int n)
{
    ColNode *row = at(pos);
    return row && row->add(n);
}

void ColNodeList::removeFrom(int pos, int n)
{
    if (ColNode *row = at(pos)) row->remove(n);
}

// Gives null for a position outside the list; addTo, removeFrom and the table's methods rely on
// this as their range check.
ColNode *ColNodeList::at(int pos) const { return pos >= 0 && pos < size() ? rows_[size_t(pos)].get() : nullptr; }

// --- the remap table ---

ShowColorRemap::ShowColorRemap(QWidget *parent, const char *name) : QAbstractScrollArea(parent)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    viewport()->setAutoFillBackground(false);
    menu_ = new QMenu(this);
    menu_->setObjectName("rMenu");
    QAction *remove = menu_->addAction(messageText(624));
    // The action's data and the id passed to rMenuClicked are both 0, the one id that slot acts
    // on.
    remove->setData(0);
    connect(remove, &QAction::triggered, this, [this] { rMenuClicked(0); });
    arrow_ = QPixmap(iconFilePath("go-next"));
}

void ShowColorRemap::setColors(const QRgb *colours, int count)
{
    colourCount_ = std::clamp(count, 0, 256);
    // Entries past the given count are cleared, so no colours of a longer, earlier table remain.
    std::memset(colours_, 0, sizeof colours_);
    if (colours) std::memcpy(colours_, colours, sizeof(QRgb) * size_t(colourCount_));
    viewport()->update();
}

// Starts from the identity, so colours in no row keep their index. A row with main colour 5 and
// colours 7 and 9 sets map[7] and map[9] to 5. The map is not chained: if another row sends 5 to
// 2, pixels of 7 still become 5. When a colour is in two rows, the later row wins.
void ShowColorRemap::buildRemap(unsigned char map[256]) const
{
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
    for (int r = 0; r < rows_.size(); ++r) {
        const ColNode *row = rows_.at(r);
        for (int k = 0; k < row->count; ++k)
            if (row->colors[k] >= 0 && row->colors[k] < 256) map[row->colors[k]] = static_cast<unsigned char>(row->mainColor);
    }
}

QRect ShowColorRemap::rowRect(int row) const
{
    const ColNode *n = rows_.at(row);
    // The extra 60 pixels are two columns of 30, for the main colour and the arrow; a row with
    // three colours is 150 wide.
    return QRect(0, kRowPitch * row, kColumnPitch * (n ? n->count : 0) + 60, kCell);
}

// The contents size grows here but does not shrink when colours or rows go; reset brings it back
// to zero. Row 2 needs a height of 32 * 3 = 96.
void ShowColorRemap::growContents(int row)
{
    const QSize need(std::max(rowRect(row).width(), kColumnPitch), kRowPitch * (row + 1));
    contents_ = contents_.expandedTo(need);
    updateScrollBars();
}

void ShowColorRemap::updateScrollBars()
{
    QScrollBar *h = horizontalScrollBar(), *v = verticalScrollBar();
    h->setPageStep(viewport()->width());
    h->setSingleStep(kColumnPitch);
    h->setRange(0, std::max(0, contents_.width() - viewport()->width()));
    v->setPageStep(viewport()->height());
    v->setSingleStep(kRowPitch);
    v->setRange(0, std::max(0, contents_.height() - viewport()->height()));
}

void ShowColorRemap::updateRow(int row)
{
    const QPoint off(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The full contents width is repainted because a row that has just lost a colour is narrower
    // than what is still on screen.
    viewport()->update(QRect(0, kRowPitch * row, std::max(contents_.width(), rowRect(row).width()) + 1, kRowPitch)
                           .translated(-off));
}

// Picking a main colour that already has a row makes that row current instead of adding a second
// one. The old and the new current row are both repainted, since the sunken frame marks the
// current one.
void ShowColorRemap::insertMainColor(int index)
{
    const int existing = rows_.find(index);
    if (existing >= 0) {
        const int old = current_;
        current_ = existing;
        updateRow(old);
        updateRow(current_);
        return;
    }
    const int pos = rows_.append(index);
    if (pos < 0) return;
    const int old = current_;
    current_ = pos;
    // rowCount_ mirrors the size of rows_, so each change to the list must adjust it too.
    ++rowCount_;
    growContents(pos);
    updateRow(old);
    updateRow(pos);
}

// New colours go to the current row, and without any row the call does nothing. The row is
// measured again afterwards because one more colour makes it 30 pixels wider.
void ShowColorRemap::insertNodeColor(int index)
{
    if (rowCount_ <= 0) return;
    rows_.addTo(current_, index);
    growContents(current_);
    updateRow(current_);
}

void ShowColorRemap::removeMainColorPos(int row)
{
    const ColNode *n = rows_.at(row);
    if (!n) return;
    // The colours are announced while the node still exists, as removeAt destroys it. The dialog
    // answers by showing each of them in its palette again.
    for (int k = 0; k < n->count; ++k) emit nodeColorSig(n->colors[k]);
    rows_.removeAt(row);
    // Removing the current row selects the one above; with row 0 the index stays and now names the
    // row that moved up.
    if (current_ == row && row > 0) --current_;
    --rowCount_;
    viewport()->update();
    // Sent after the row is gone, so that a map built by the receiver no longer contains it.
    emit colorRemoved();
}

// Drops the rows without sending nodeColorSig, so the caller must set the palette's shown flags
// itself, as refill does for a current layer.
void ShowColorRemap::reset()
{
    rows_.clear();
    current_ = rowCount_ = 0;
    contents_ = QSize(0, 0);
    updateScrollBars();
    viewport()->update();
}

void ShowColorRemap::rMenuClicked(int id)
{
    if (id == 0) removeMainColorPos(current_);
}

void ShowColorRemap::contentsMousePressEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    if (p.x() < 0 || p.y() < 0) return;
    const int row = p.y() / kRowPitch, column = p.x() / kColumnPitch;
    ColNode *n = rows_.at(row);
    if (!n || row >= rowCount_) return;
    if (column == 0) {
        const int old = current_;
        // The row becomes current before the menu opens, because the menu's remove action works on
        // current_.
        current_ = row;
        updateRow(old);
        updateRow(row);
        if (e->button() == Qt::RightButton) menu_->popup(e->globalPosition().toPoint());
        return;
    }
    // Column 0 is the main colour and column 1 the arrow, so the row's colours begin at column 2.
    // A click on the arrow gives -1 and is ignored.
    const int k = column - 2;
    if (k < 0 || k >= n->count) return;
    // Copied out first, as the removal shifts the later colours into this slot and the signal
    // still needs the value.
    const int colour = n->colors[k];
    n->remove(colour);
    updateRow(row);
    // The colour returns to the palette before colorRemoved lets the dialog renew its preview.
    emit nodeColorSig(colour);
    emit colorRemoved();
}

void ShowColorRemap::drawCell(QPainter *p, const QRect &cell, int index, bool frame, bool sunken)
{
    // An index outside the table is drawn in black.
    const QRgb c = index >= 0 && index < 256 ? colours_[index] : 0;
    const QBrush fill{QColor::fromRgb(c)};
    if (frame)
        qDrawShadePanel(p, cell, palette(), sunken, 2, &fill);
    else
        p->fillRect(cell, fill);
    p->setPen(ColorPalette::labelPenFor(c));
    p->drawText(cell, Qt::AlignCenter, QString::number(index + getFirstPaletteColor()));
}

void ShowColorRemap::drawContents(QPainter *p, const QRect &clip)
{
    p->fillRect(clip, palette().base());
    for (int r = 0; r < rows_.size(); ++r) {
        const QRect rr = rowRect(r);
        if (!rr.intersects(clip)) continue;
        const ColNode *n = rows_.at(r);
        const int y = kRowPitch * r;
        const int first = std::max(0, clip.left() / kColumnPitch);
        // Limits the loop to columns inside the clip. The last column is count + 1, because two
        // columns come before the row's colours: with three colours the columns run from 0 to 4.
        const int last = std::min(n->count + 1, clip.right() / kColumnPitch);
        for (int col = first; col <= last; ++col) {
            const QRect cell(kColumnPitch * col, y, kCell, kCell);
            if (col == 0)
                drawCell(p, cell, n->mainColor, true, r == current_);
            else if (col == 1)
                p->drawPixmap(kColumnPitch, y + (kCell - arrow_.height()) / 2, arrow_);
            else
                drawCell(p, cell, n->colors[col - 2], false, false);
        }
    }
}

void ShowColorRemap::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    const QPoint off(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Shifts the painter by the scroll position, so drawContents can work in contents coordinates;
    // the exposed rectangle is moved by the same amount.
    p.translate(-off);
    drawContents(&p, e->rect().translated(off));
}

void ShowColorRemap::mousePressEvent(QMouseEvent *e)
{
    const QPoint off(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QMouseEvent c(e->type(), e->position() + QPointF(off), e->globalPosition(), e->button(), e->buttons(),
                  e->modifiers());
    contentsMousePressEvent(&c);
}

void ShowColorRemap::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The ranges depend on the viewport size. Rows do not wrap, so no new layout is needed.
    updateScrollBars();
}

void ShowColorRemap::scrollContentsBy(int, int) { viewport()->update(); }

// --- the dialog ---

ColorRemapDialogUI::ColorRemapDialogUI(QWidget *parent) : QDialog(parent)
{
    setObjectName("ColorRemapDialogUI");
    resize(460, 263);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(3);
    box->setContentsMargins(5, 5, 5, 5);
    auto *groups = new QHBoxLayout();
    groups->setSpacing(5);
    groups->setContentsMargins(2, 2, 2, 2);
    gbSelCol = new QGroupBox(this);
    gbSelCol->setObjectName("gbSelCol");
    gbRemapCol = new QGroupBox(this);
    gbRemapCol->setObjectName("gbRemapCol");
    groups->addWidget(gbSelCol);
    groups->addWidget(gbRemapCol);
    box->addLayout(groups, 1);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    btnOk = new QPushButton(this);
    btnOk->setObjectName("btnOk");
    btnPreview = new QPushButton(this);
    btnPreview->setObjectName("btnPreview");
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName("btnCancel");
    for (QPushButton *b : {btnOk, btnPreview, btnCancel}) buttons->addWidget(b);
    box->addLayout(buttons);
}

ColorRemapDialog::ColorRemapDialog(QWidget *parent, const char *name, PictolDoc *doc)
    : ColorRemapDialogUI(parent), doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(messageText(194));
    gbSelCol->setTitle(messageText(193));
    gbRemapCol->setTitle(messageText(192));
    btnOk->setText(messageText(3));
    btnPreview->setText(messageText(158));
    btnCancel->setText(messageText(86));
    // usage_ has no initial value in the class; refill overwrites it when there is a current
    // layer.
    std::memset(usage_, 1, sizeof usage_);
    colSelect = new ColorPalette(gbSelCol, "colSelect");
    colSelect->setDeleteKeyEnabled(false);
    selLayout_ = new QVBoxLayout(gbSelCol);
    selLayout_->addWidget(colSelect);
    colRemap = new ShowColorRemap(gbRemapCol, "colRemap");
    remapLayout_ = new QVBoxLayout(gbRemapCol);
    remapLayout_->addWidget(colRemap);
    // A pick in the palette goes into the table, and colours taken out of the table come back to
    // the palette.
    connect(colSelect, &ColorPalette::colorChanged, this, &ColorRemapDialog::insertNodeColor);
    connect(colRemap, &ShowColorRemap::nodeColorSig, this, &ColorRemapDialog::colorFromRemap);
    connectLayer(true);
    connect(btnOk, &QPushButton::clicked, this, &ColorRemapDialog::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &ColorRemapDialog::cancelClicked);
    connect(btnPreview, &QPushButton::clicked, this, &ColorRemapDialog::previewClicked);
    connect(colRemap, &ShowColorRemap::colorRemoved, this, &ColorRemapDialog::doUpdate);
}

// The unique connection keeps repeated calls with true from stacking up, so one layerChanged runs
// the slot once and one disconnect is enough.
void ColorRemapDialog::connectLayer(bool on)
{
    if (on)
        connect(doc_, &PictolDoc::layerChanged, this, &ColorRemapDialog::layerChangedSlot, Qt::UniqueConnection);
    else
        disconnect(doc_, &PictolDoc::layerChanged, this, &ColorRemapDialog::layerChangedSlot);
}

void ColorRemapDialog::showDialog()
{
    // Must be set before refill, which returns at once while the dialog is inactive.
    active_ = true;
    if (const QRgb *table = doc_->currentColorTable()) {
        const int n = doc_->currentColorCount();
        // The count is capped here for the palette, while ShowColorRemap::setColors clamps it on
        // its own.
        colSelect->setColors(table, std::min(n, 256));
        colRemap->setColors(table, n);
    }
    refill();
    // Undone in leave, which runs when the dialog is closed or hidden.
    doc_->setProtectLayer(true);
    show();
    activateWindow();
}

// Starts over for the current layer: no rows, no preview, and a palette that shows the colours the
// layer uses. Layers that are not indexed get all flags cleared, which leaves the palette without
// cells.
void ColorRemapDialog::refill()
{
    if (!active_) return;
    colRemap->reset();
    previewShown_ = false;
    btnPreview->setText(messageText(158));
    if (Layer *l = doc_->currentLayer()) {
        int n = 0;
        if (l->image().type() == kIndexed)
            l->usedColors(usage_, &n);
        else
            std::memset(usage_, 0, sizeof usage_);
        colSelect->setShownFlags(usage_);
    }
}

void ColorRemapDialog::insertMainColor(int index) { colRemap->insertMainColor(index); }

void ColorRemapDialog::insertNodeColor(QRgb, int index)
{
    // Without a row there is nowhere to put the colour, and going on would hide it from the
    // palette for nothing.
    if (colRemap->rowCount() <= 0) return;
    colRemap->insertNodeColor(index);
    colSelect->hideColor(index);
    doUpdate();
}

void ColorRemapDialog::colorFromRemap(int index) { colSelect->showColor(index); }

void ColorRemapDialog::layerChangedSlot(Layer *layer)
{
    if (layer) refill();
}

// Does nothing without an indexed current layer. The final run records an undo step before the
// pixels change; a preview records none. The signal is off during the edit so that a layerChanged
// from it cannot empty the rows.
void ColorRemapDialog::applyRemap(bool preview)
{
    Layer *l = doc_->currentLayer();
    // pixel bytes are palette indices only on an indexed layer
    if (!l || l->image().type() != kIndexed) return;
    unsigned char map[256];
    colRemap->buildRemap(map);
    connectLayer(false);
    if (!preview) doc_->putUndo(LayerChangeType(2));
    doc_->remapCurrentColors(map, preview);
    connectLayer(true);
}

// Takes the old preview back before applying the new map. Applied on top of it, pixels already
// moved from 7 to 5 would stay at 5 even after 7 was taken out of the row.
void ColorRemapDialog::doUpdate()
{
    if (!previewShown_) return;
    connectLayer(false);
    doc_->revertPreview(false, false);
    connectLayer(true);
    applyRemap(true);
}

void ColorRemapDialog::cancelPreview(bool notify)
{
    connectLayer(false);
    doc_->revertPreview(false, notify);
    connectLayer(true);
    // the document repaints only a floating layer after a revert
    doc_->refreshCurrentLayer();
    btnPreview->setText(messageText(158));
    previewShown_ = false;
}

void ColorRemapDialog::previewClicked()
{
    if (previewShown_) {
        cancelPreview(true);
        return;
    }
    btnPreview->setText(messageText(26));
    // Set before the remap; from here on doUpdate renews the preview whenever the rows change.
    previewShown_ = true;
    applyRemap(true);
}

void ColorRemapDialog::okClicked()
{
    if (!previewShown_) {
        applyRemap(false);
    } else {
        // Cleared before close, because leave would otherwise see a running preview and revert
        // what is being accepted.
        previewShown_ = false;
        btnPreview->setText(messageText(158));
        doc_->putUndo(LayerChangeType(2));
        doc_->acceptPreview();
    }
    close();
}

// Closing reaches leave through closeEvent, and leave reverts a preview that is still shown.
void ColorRemapDialog::cancelClicked() { close(); }

// Closing a visible dialog brings both a close and a hide event, so active_ makes the second call
// do nothing. It is cleared before the preview is cancelled, so a layerChanged arriving during
// that finds refill inactive.
void ColorRemapDialog::leave()
{
    if (!active_) return;
    active_ = false;
    doc_->setProtectLayer(false);
    if (previewShown_) cancelPreview(true);
}

void ColorRemapDialog::closeEvent(QCloseEvent *e)
{
    leave();
    QDialog::closeEvent(e);
}

void ColorRemapDialog::hideEvent(QHideEvent *e)
{
    // Covers a dialog that is hidden without being closed, so the layer protection is lifted then
    // as well.
    leave();
    QDialog::hideEvent(e);
}
