// Colours > Colour remap: palette colours of an indexed layer merged by
// hand. The user picks main colours (in the palette page) and, for each,
// colours of the layer (in the dialog's own palette) whose pixels shall take
// the main colour's index; the colour table itself stays as it is. Previewed
// on the layer, accepted or reverted.
#pragma once

#include <QtCore/QSize>
#include <QtGui/QPixmap>
#include <QtGui/QRgb>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QDialog>

#include <memory>
#include <vector>

class ColorPalette;
class Layer;
class PictolDoc;
class QGroupBox;
class QMenu;
class QPushButton;
class QVBoxLayout;

// One row of the remap: a main colour and the colours mapped onto it, in
// the order they were added.
struct ColNode {
    explicit ColNode(int main) : mainColor(main) {}
    // false when n is already in the row or the row is full
    bool add(int n);
    void remove(int n);
    bool contains(int n) const;

    int mainColor;
    int count = 0;
    int colors[256] = {};
};

// The rows, owned, in the order they were made.
class ColNodeList {
public:
    int find(int main) const;
    // The position of the new row; -1 when one exists for main already or
    // none could be made.
    int append(int main);
    void removeAt(int pos);
    bool addTo(int pos, int n);
    void removeFrom(int pos, int n);
    ColNode *at(int pos) const;
    int size() const { return int(rows_.size()); }
    void clear() { rows_.clear(); }

private:
    std::vector<std::unique_ptr<ColNode>> rows_;
};

class ShowColorRemap : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowPitch = 32;
    static constexpr int kColumnPitch = 30;
    static constexpr int kCell = 27;

    ShowColorRemap(QWidget *parent, const char *name);
    QSize sizeHint() const override { return QSize(200, 300); }

    void setColors(const QRgb *colours, int count);
    void buildRemap(unsigned char map[256]) const;
    QRect rowRect(int row) const;
    int currentRow() const { return current_; }
    int rowCount() const { return rowCount_; }
    const ColNodeList &rows() const { return rows_; }
    QSize contentsSize() const { return contents_; }
    QMenu *rowMenu() const { return menu_; }
    // Paints the contents rectangle `clip` (contents coordinates).
    void drawContents(QPainter *p, const QRect &clip);
    void contentsMousePressEvent(QMouseEvent *e);

public slots:
    void insertMainColor(int index);
    void insertNodeColor(int index);
    void removeMainColorPos(int row);
    void reset();
    void rMenuClicked(int id);

signals:
    void nodeColorSig(int index);
    void colorRemoved();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void growContents(int row);
    void updateScrollBars();
    void updateRow(int row);
    void drawCell(QPainter *p, const QRect &cell, int index, bool frame, bool sunken);

    QRgb colours_[256] = {};
    int colourCount_ = 0;
    ColNodeList rows_;
    int current_ = 0;
    int rowCount_ = 0;
    QSize contents_;
    QMenu *menu_;
    QPixmap arrow_;
};

class ColorRemapDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit ColorRemapDialogUI(QWidget *parent);

    QGroupBox *gbSelCol;
    QGroupBox *gbRemapCol;
    QPushButton *btnOk;
    QPushButton *btnPreview;
    QPushButton *btnCancel;
};

class ColorRemapDialog : public ColorRemapDialogUI {
    Q_OBJECT
public:
    ColorRemapDialog(QWidget *parent, const char *name, PictolDoc *doc);

    void showDialog();
    bool isActive() const { return active_; }
    bool previewShown() const { return previewShown_; }
    ColorPalette *selectionPalette() const { return colSelect; }
    ShowColorRemap *remapTable() const { return colRemap; }

public slots:
    void insertMainColor(int index);
    void insertNodeColor(QRgb colour, int index);
    void layerChangedSlot(Layer *layer);
    void colorFromRemap(int index);
    void okClicked();
    void cancelClicked();
    void previewClicked();
    void doUpdate();

protected:
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void refill();
    void applyRemap(bool preview);
    void cancelPreview(bool notify);
    void leave();
    void connectLayer(bool on);

    PictolDoc *doc_;
    ColorPalette *colSelect;
    ShowColorRemap *colRemap;
    QVBoxLayout *selLayout_;
    QVBoxLayout *remapLayout_;
    bool active_ = false;
    unsigned char usage_[256];
    bool previewShown_ = false;
};
