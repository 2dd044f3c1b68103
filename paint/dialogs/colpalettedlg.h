// The palette page of the side panel: the colour table of the current layer
// as a grid of numbered cells (ColorPaletteImage) above five buttons that
// edit the table. Selecting a cell makes its entry the drawing colour; the
// right, middle and left buttons copy, exchange and mark entries.
#pragma once

#include "colorpalette.h"

#include <QtGui/QPixmap>
#include <QtGui/qrgb.h>
#include <QtWidgets/QWidget>

class Layer;
class PictolDoc;
class QPushButton;

// The grid bound to a layer: its entries are the layer's colour table.
class ColorPaletteImage : public ColorPalette {
    Q_OBJECT
public:
    ColorPaletteImage(QWidget *parent, const char *name, PictolDoc *doc);
    QSize sizeHint() const override;
    void markUsedColors(bool on);
    void mergeColors();
    bool isIndexed() const { return indexed_; }
    bool underlineUsed() const { return underlineUsed_; }
    Layer *layer() const { return layer_; }
    const unsigned char *usedFlags() const { return used_; }
    // The selection index kept by the last single left click (one value for
    // the program; -1 before the first).
    static int previousIndex();
    static void setPreviousIndex(int index);
    // How entry `index` is numbered: its pen, the font made from `base`, and
    // the mark drawn over it (0 none, 1 lock, 2 transparency).
    QColor labelPen(int index) const;
    QFont labelFont(const QFont &base, int index) const;
    int labelMark(int index) const;

public slots:
    void layerChangedSlot(Layer *layer);
    void setColor(QRgb colour, bool undo) override;

signals:
    void bgFgChanged(int fgIndex, QRgb fg, int bgIndex, QRgb bg);

protected:
    void selectCell(Qt::MouseButton button, int column, int row, bool doubleClick) override;
    void drawCellLabel(QPainter *p, const QRect &cell, int index) override;

private:
    unsigned char used_[256];
    Layer *layer_ = nullptr;
    PictolDoc *pdoc_;
    bool indexed_ = false;
    bool underlineUsed_ = false;
    QPixmap lockIcon_;
    QPixmap transparencyIcon_;
};

class ColPaletteDlg : public QWidget {
    Q_OBJECT
public:
    ColPaletteDlg(QWidget *parent, const char *name, PictolDoc *doc);

    // Colour-table entry `index` of the grid; 0 outside it.
    QRgb colorAt(int index) const;
    int currentIndex() const { return palette_->currentIndex(); }
    int currentPos() const { return palette_->currentIndex(); }
    ColorPaletteImage *grid() const { return palette_; }
    QPushButton *button(int i) const { return buttons_[i]; }

public slots:
    void layerChangedSlot(Layer *layer);
    void setColorPos(int index);
    void setColor(QRgb colour, bool record);
    void showUsedColors();
    void showUsedColors(bool on);
    void disableUsedColors();
    void removeUnusedColors();
    void mergeColors();
    void addColor();
    void removeColor();

signals:
    void colorChanged(QRgb colour, int index);
    void bgFgChanged(int fgIndex, QRgb fg, int bgIndex, QRgb bg);
    void putColorUndo(QRgb colour, int index);

private:
    PictolDoc *doc_;
    ColorPaletteImage *palette_;
    QPushButton *buttons_[5] = {};
};
