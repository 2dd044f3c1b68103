// The pen, brush and colour panel of the side column.
//
// Stand-in: PenBrushUtil keeps the constructor, signals and slots the main
// window uses until the panel lands; its colours are black on white and its
// line size 1.
#pragma once

#include <QtCore/QRect>
#include <QtGui/QPen>
#include <QtGui/qrgb.h>
#include <QtWidgets/QWidget>

class Layer;
class PictolDoc;
class QVBoxLayout;
class SelectProp;

class PenBrushUtil : public QWidget {
    Q_OBJECT
public:
    PenBrushUtil(QWidget *parent, const char *name, PictolDoc *doc);
    void addPanel(QWidget *w);
    void setSelectProp(SelectProp *panel) { selectProp_ = panel; }
    SelectProp *selectProp() const { return selectProp_; }
    // Announces the current pen through lineSizeChg.
    void initPenBrush();
    QRgb foregroundColor() const { return qRgb(0, 0, 0); }
    QRgb backgroundColor() const { return qRgb(255, 255, 255); }
    int lineSize() const { return 1; }
    int fgIndex() const { return 0; }
    int bgIndex() const { return 0; }
    // The colour button's dialog for the foreground colour.
    void showColorDialog();

public slots:
    void layerChangedSlot(Layer *layer);
    void showCoords(int x, int y);
    void setRGB(uchar r, uchar g, uchar b, int index);
    void clearSizeSlot();
    void showSizeSlot(QRect r);
    void setColorSlot(QRgb colour);
    void setColorSlot(QRgb colour, int index);
    void setBgFgIndxCol(int bgIndex, QRgb bg, int fgIndex, QRgb fg);

signals:
    void fgChangedIndx(int index);
    void bgChangedIndx(int index);
    void fgChanged(QRgb colour);
    void bgChanged(QRgb colour);
    void lineSizeChg(const QPen &pen);
    void setColorSigIndx(int index);
    void setColorSig(QRgb colour, bool record);

private:
    QVBoxLayout *box_;
    SelectProp *selectProp_ = nullptr;
};
