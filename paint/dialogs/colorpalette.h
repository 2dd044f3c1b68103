// A scrolling grid of numbered colour cells: up to 256 entries, one selected
// cell, per-entry shown flags, and a colour-change protocol that asks for one
// undo record per selection. The palette page, the colour remap and the
// colour reduction dialogs show their colour lists with it.
//
// Cells are 27 x 27 pixels at a pitch of 28 in contents coordinates; the
// k-th shown entry sits in column k mod columns, row k div columns.
#pragma once

#include <QtGui/QColor>
#include <QtGui/qrgb.h>
#include <QtWidgets/QAbstractScrollArea>

class PictolDoc;
class QPainter;

class ColorPalette : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kPitch = 28;
    static constexpr int kCell = 27;

    ColorPalette(QWidget *parent, const char *name);
    ~ColorPalette() override;

    QSize sizeHint() const override;

    void setColors(const QRgb *colors, int count);
    void resetColors(int count);
    int colorCount() const { return count_; }
    const QRgb *colorTable() const { return entries_; }
    bool hasColors() const { return hasColors_; }
    void setShownFlags(const unsigned char flags[256]);
    const QRgb *shownColors();
    int shownCount() const;
    void setDeleteKeyEnabled(bool on) { deleteKey_ = on; }
    int currentIndex() const { return indexAt(selColumn_, selRow_); }
    // Palette index of the shown entry in the cell; 0 when it holds none.
    int indexAt(int column, int row) const;
    // The selected entry's colour, its index through `index`; false (nothing
    // stored) while the grid is empty.
    bool currentColor(QRgb *colour, int *index) const;
    virtual void setDocument(PictolDoc *doc) { doc_ = doc; }
    PictolDoc *document() const { return doc_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int selectedColumn() const { return selColumn_; }
    int selectedRow() const { return selRow_; }
    // The cell (column, row) of the k-th shown entry.
    QPoint cellOfPosition(int k) const;
    // The cell rectangle in contents coordinates.
    static QRect cellRect(int column, int row) { return QRect(column * kPitch, row * kPitch, kCell, kCell); }
    QSize contentsSize() const { return contents_; }
    // Contents point of a viewport point and back.
    QPoint viewportToContents(const QPoint &p) const;
    void layoutCells(int count);
    // The number written in the cell of palette index `index`.
    static QString cellNumber(int index);
    // White on dark entries (red + green + blue below 381), else black.
    static QColor labelPenFor(QRgb colour);
    // Paints the contents rectangle `clip` (contents coordinates).
    void drawContents(QPainter *p, const QRect &clip);

public slots:
    void showColor(int index);
    void hideColor(int index);
    void setColorPos(int position);
    virtual void setColor(QRgb colour, bool undo);

signals:
    void colorChanged(QRgb colour, int index);
    void putColorUndo(QRgb colour, int index);

protected:
    virtual void selectCell(Qt::MouseButton button, int column, int row, bool doubleClick);
    virtual void drawCellLabel(QPainter *p, const QRect &cell, int index);
    void contentsMousePressEvent(QMouseEvent *e);
    void contentsMouseDoubleClickEvent(QMouseEvent *e);
    void updateCell(int column, int row);
    void updateContents();
    void setSelection(int column, int row) { selColumn_ = column, selRow_ = row; }

    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

    bool undoTaken_ = false;

private:
    bool hitEntry(const QPoint &contentsPos, int *column, int *row) const;
    void updateScrollBars();

    QRgb *entries_ = nullptr;
    int count_ = 0;
    unsigned char shown_[256];
    int selColumn_ = 0, selRow_ = 0;
    int columns_ = 1, rows_ = 1;
    bool hasColors_ = false;
    bool deleteKey_ = false;
    PictolDoc *doc_ = nullptr;
    QRgb shownColors_[256] = {};
    QSize contents_;
};
