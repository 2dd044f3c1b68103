/*
 * Shows an indexed layer's colour table as a grid and turns clicks and button presses into edits
 * of that table. Everything starts with layerChangedSlot(): the panel hands the layer to the grid,
 * which loads the colours, sets the selection and reports foreground and background, and then the
 * buttons are switched on or off. Cell clicks reach selectCell(), which recolours entries through
 * setColor() or changes their marks through the document. The commands that add, merge or remove
 * entries first ask the document whether the layer is protected, and put an undo record before the
 * change.
 */
#include "colpalettedlg.h"

#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "qbase/random.h"
#include "settings.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Written before the selection moves, so that the double click following a single click can put
// the selection back.
int gPreviousIndex = -1;

// The null tests come first, so callers can pass the document's current layer without testing it
// themselves.
bool layerIndexed(const Layer *l)
{
    return l && !l->image().isNull() && l->image().type() == kIndexed;
}

}  // namespace

// --- the grid ---

ColorPaletteImage::ColorPaletteImage(QWidget *parent, const char *name, PictolDoc *doc)
    : ColorPalette(parent, name), pdoc_(doc)
{
    // Every entry counts as used until usedColors() fills the flags.
    std::memset(used_, 1, sizeof used_);
    setDocument(doc);
    viewport()->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::NoFocus);
    lockIcon_ = QPixmap(iconFilePath("lock-16"));
    transparencyIcon_ = QPixmap(iconFilePath("transparency-16"));
}

QSize ColorPaletteImage::sizeHint() const { return QSize(140, 280); }

int ColorPaletteImage::previousIndex() { return gPreviousIndex; }
void ColorPaletteImage::setPreviousIndex(int index) { gPreviousIndex = index; }

void ColorPaletteImage::layerChangedSlot(Layer *l)
{
    // Dropped first, so that each early return below leaves markUsedColors(), mergeColors() and
    // setColor() without effect.
    indexed_ = false;
    if (!l) return;
    layer_ = l;
    if (l->image().isNull()) return;
    if (l->image().type() != kIndexed) {
        resetColors(0);
        updateContents();
        updateGeometry();
        return;
    }
    const int n = l->image().colorTableCount();
    if (n <= 0) return;
    indexed_ = true;
    setColors(l->image().colorTable(), n);
    // A negative index falls back to entry 1, and the modulo brings the result into the table:
    // index 20 with 16 entries gives 4, and the fallback with a single entry gives 1 % 1 = 0.
    int f = l->fgIndex();
    if (f < 0) f = 1;
    f %= n;
    int b = l->bgIndex();
    if (b <= 0) b = 0;
    b %= n;
    const QPoint c = cellOfPosition(f);
    setSelection(c.x(), c.y());
    // The colours are read from the grid's own table, so setColors() has to run before this. The
    // selection is also in place by the time receivers are called.
    emit bgFgChanged(f, colorTable()[f], b, colorTable()[b]);
    // The used flags still describe the earlier layer and are gathered again here;
    // markUsedColors() repaints by itself.
    if (underlineUsed_)
        markUsedColors(true);
    else
        updateContents();
}

void ColorPaletteImage::markUsedColors(bool on)
{
    if (!indexed_ || !hasColors() || !layer_) return;
    int count = 0;
    // The flags are gathered even when switching off; underlineUsed_ alone decides whether
    // labelFont() shows them.
    layer_->usedColors(used_, &count);
    underlineUsed_ = on;
    updateContents();
}

void ColorPaletteImage::mergeColors()
{
    if (indexed_ && hasColors() && pdoc_) pdoc_->mergeDuplicateColors();
}

void ColorPaletteImage::setColor(QRgb colour, bool undo)
{
    if (!indexed_ || !hasColors() || !layer_) return;
    // The grid takes the colour first, then the layer's entry at the current index. The refresh
    // comes last, so that it works from the changed table.
    ColorPalette::setColor(colour, undo);
    const int i = currentIndex();
    layer_->setColor(i, colour);  // image and backup
    if (pdoc_) pdoc_->refreshCurrentLayer();
}

// Works from two indexes: old, selected before the click, and e, under the mouse. The order of
// steps matters because setColor() acts on whichever entry is current at that moment.
void ColorPaletteImage::selectCell(Qt::MouseButton button, int column, int row, bool doubleClick)
{
    const int old = currentIndex();
    const int e = indexAt(column, row);
    // Returns the colour by value, so it survives the overwriting of its entry. An index outside
    // the table gives 0.
    auto layerColour = [this](int i) -> QRgb {
        if (!layer_ || i < 0 || i >= layer_->image().colorTableCount()) return 0;
        return layer_->image().colorTable()[i];
    };
    switch (button) {
    case Qt::RightButton: {
        // Copies the old entry onto the clicked one: with 3 selected and 7 clicked, the colour of
        // 3 is saved, 7 becomes current and then takes it.
        const QRgb from = layerColour(old);
        ColorPalette::selectCell(button, column, row, doubleClick);
        setColor(from, true);
        break;
    }
    case Qt::MiddleButton: {
        // Exchanges in two steps: with 3 selected and 7 clicked, entry 3 takes the colour of 7
        // while it is still current, then 7 is selected and takes the saved colour of 3.
        const QRgb oldColour = layerColour(old);
        setColor(layerColour(e), true);
        ColorPalette::selectCell(button, column, row, doubleClick);
        setColor(oldColour, true);
        break;
    }
    case Qt::LeftButton:
        if (!doubleClick) {
            gPreviousIndex = old;
            ColorPalette::selectCell(button, column, row, doubleClick);
            break;
        }
        if (pdoc_ && layer_) {
            // Both flags are read before a setter runs. Repeated double clicks take an entry from
            // unmarked to transparent, to protected, and back to unmarked; on a layer of kind
            // kMain they only switch protection.
            const bool trans = layer_->transparentColors()[e & 255];
            const bool prot = layer_->protectedColors()[e & 255];
            if (layer_->kind() != Layer::kMain) {
                if (trans) {
                    pdoc_->setTransparentColor(e, false);
                    pdoc_->setProtectedColor(e, true);
                } else if (prot) {
                    pdoc_->setProtectedColor(e, false);
                } else {
                    pdoc_->setTransparentColor(e, true);
                }
            } else {
                pdoc_->setProtectedColor(e, !prot);
            }
        }
        ColorPalette::selectCell(button, column, row, doubleClick);
        // Returns to the entry that was selected before the single click, so marking an entry does
        // not leave it selected.
        if (gPreviousIndex >= 0) setColorPos(gPreviousIndex);
        break;
    default: break;
    }
}

QColor ColorPaletteImage::labelPen(int index) const
{
    // A transparent entry gets a white number whatever its colour; otherwise the pen is chosen
    // from the entry's colour.
    const bool trans = layer_ && layer_->transparentColors()[index & 255];
    return trans ? QColor(Qt::white) : labelPenFor(colorTable()[index]);
}

QFont ColorPaletteImage::labelFont(const QFont &base, int index) const
{
    const QRgb c = colorTable()[index];
    QFont f = base;
    // Underline and italic are set either way, so neither carries over from the cell drawn before.
    // Italic stands for greys, where red, green and blue are equal, such as 128, 128, 128.
    f.setUnderline(underlineUsed_ && used_[index & 255]);
    f.setItalic(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
    return f;
}

int ColorPaletteImage::labelMark(int index) const
{
    if (!layer_) return 0;
    // Protection wins: an entry with both flags shows the lock.
    if (layer_->protectedColors()[index & 255]) return 1;
    return layer_->transparentColors()[index & 255] ? 2 : 0;
}

void ColorPaletteImage::drawCellLabel(QPainter *p, const QRect &cell, int index)
{
    p->setPen(labelPen(index));
    const int mark = labelMark(index);
    // Drawn before the text, so the number stays on top where the two overlap.
    if (mark) p->drawPixmap(cell.x() + 5, cell.y() + 5, mark == 1 ? lockIcon_ : transparencyIcon_);
    p->setFont(labelFont(p->font(), index));
    p->drawText(cell, Qt::AlignCenter, cellNumber(index));
}

// --- the panel ---

ColPaletteDlg::ColPaletteDlg(QWidget *parent, const char *name, PictolDoc *doc)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), doc_(doc)
{
    setObjectName(QString::fromLatin1(name && *name ? name : "ColPaletteDlg"));
    resize(174, 212);
    auto *box = new QVBoxLayout(this);
    box->setObjectName("ColPaletteDlgLayout");
    box->setContentsMargins(1, 1, 1, 1);
    box->setSpacing(1);
    palette_ = new ColorPaletteImage(this, "colorP", doc);
    box->addWidget(palette_);
    auto *row = new QHBoxLayout();
    row->setObjectName("Layout1");
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The position in this table is the index button() takes, and buttons_ has room for exactly
    // these five. qOverload<> is needed because showUsedColors() exists with and without an
    // argument.
    struct Button {
        const char *name, *icon;
        int tip;
        void (ColPaletteDlg::*slot)();
    } const buttons[] = {
        {"btnRefresh", "dialog-information", 649, qOverload<>(&ColPaletteDlg::showUsedColors)},
        {"btnRemove", "edit-delete", 654, &ColPaletteDlg::removeUnusedColors},
        {"btnMerge", "arrow-join", 655, &ColPaletteDlg::mergeColors},
        {"btnPlus", "list-add", 710, &ColPaletteDlg::addColor},
        {"btnMinus", "list-remove", 711, &ColPaletteDlg::removeColor},
    };
    int i = 0;
    for (const Button &b : buttons) {
        auto *btn = new QPushButton(this);
        btn->setObjectName(b.name);
        btn->setIcon(QIcon(QPixmap(iconFilePath(b.icon))));
        btn->setToolTip(messageText(b.tip));
        // Stays disabled until layerChangedSlot() receives an indexed layer.
        btn->setEnabled(false);
        connect(btn, &QPushButton::clicked, this, b.slot);
        row->addWidget(btn);
        buttons_[i++] = btn;
    }
    row->addItem(new QSpacerItem(30, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    box->addLayout(row);
    // The grid's signals are chained to the panel's own, so users of the panel need not connect to
    // the grid.
    connect(palette_, &ColorPalette::colorChanged, this, &ColPaletteDlg::colorChanged);
    connect(palette_, &ColorPalette::putColorUndo, this, &ColPaletteDlg::putColorUndo);
    connect(palette_, &ColorPaletteImage::bgFgChanged, this, &ColPaletteDlg::bgFgChanged);
}

QRgb ColPaletteDlg::colorAt(int index) const
{
    if (index < 0 || index >= palette_->colorCount()) return 0;
    return palette_->colorTable()[index];
}

void ColPaletteDlg::layerChangedSlot(Layer *layer)
{
    palette_->layerChangedSlot(layer);
    const bool on = layerIndexed(layer);
    for (QPushButton *b : buttons_) b->setEnabled(on);
}

void ColPaletteDlg::setColorPos(int index) { palette_->setColorPos(index); }
void ColPaletteDlg::setColor(QRgb colour, bool record) { palette_->setColor(colour, record); }
void ColPaletteDlg::showUsedColors() { showUsedColors(true); }
void ColPaletteDlg::showUsedColors(bool on) { palette_->markUsedColors(on); }

void ColPaletteDlg::disableUsedColors()
{
    // Saves gathering the flags and repainting when the underlining is already off.
    if (palette_->underlineUsed()) palette_->markUsedColors(false);
}

void ColPaletteDlg::removeUnusedColors()
{
    // Returning before putUndo() means a refused command leaves no undo record.
    if (!doc_ || doc_->protectLayer()) return;
    // dropping entries renumbers the pixels: the undo record keeps them too
    doc_->putUndo(kChangeImage);
    doc_->compactColors();
}

void ColPaletteDlg::mergeColors()
{
    if (!doc_ || doc_->protectLayer()) return;
    doc_->putUndo(kChangeImage);  // folding renumbers the pixels
    palette_->mergeColors();
}

// Appends one entry that differs clearly from those present: of 500 random candidates, the one
// whose nearest existing entry is farthest away is kept.
void ColPaletteDlg::addColor()
{
    if (!doc_ || doc_->protectLayer()) return;
    Layer *l = doc_->currentLayer();
    if (!layerIndexed(l)) return;
    const int count = doc_->currentColorCount();
    // A table of 256 entries is full; 255 still leaves room for one.
    if (count > 255) {
        QApplication::beep();
        return;
    }
    doc_->putUndo(kChangeColorTable);
    const QRgb *table = l->image().colorTable();
    QRgb kept = qRgb(0, 0, 0);
    long long keptScore = 0;
    for (int k = 0; k < 500; ++k) {
        const int r = int(qbase::qRandom() & 0xff);
        const int g = int(qbase::qRandom() & 0xff);
        const int b = int(qbase::qRandom() & 0xff);
        // With an empty table the inner loop does nothing, so the first candidate scores INT_MAX
        // and no later one beats it. Otherwise the first entry compared lowers the score to a real
        // distance.
        long long score = count == 0 ? INT_MAX : LLONG_MAX;
        for (int i = 0; i < count; ++i) {
            const long long dr = qRed(table[i]) - r, dg = qGreen(table[i]) - g, db = qBlue(table[i]) - b;
            // Squared distance with green weighted most and blue least: candidate 10, 20, 30
            // against black gives 300 + 1600 + 1800 = 3700.
            const long long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (d < score) score = d;
        }
        if (score > keptScore) {
            keptScore = score;
            kept = qRgb(r, g, b);
        }
    }
    // The table grows first, because the new last entry, at index count, must exist before it can
    // be selected and coloured. The undo argument is false, as the record was put above.
    doc_->setColorCount(count + 1, 0, false, false);
    palette_->setColorPos(count);
    palette_->setColor(kept, false);
}

void ColPaletteDlg::removeColor()
{
    if (!doc_ || doc_->protectLayer()) return;
    Layer *l = doc_->currentLayer();
    if (!layerIndexed(l)) return;
    const int count = l->image().colorTableCount();
    if (count <= 0) return;
    // Only the last entry can go, and only if no pixel uses it: with 16 entries, a highest used
    // index of 14 allows the cut to 15, while 15 gives a beep.
    if (l->image().highestUsedIndex() < count - 1) {
        doc_->putUndo(kChangeColorTable);
        doc_->trimCurrentColorCount(count - 1);
    } else {
        QApplication::beep();
    }
}
