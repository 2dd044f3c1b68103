// The pen, brush and colour panel of the side column.
//
// Stand-in: PenBrushUtil keeps the constructor, signals and slots the main
// window uses until the panel lands; its line size is 1. Its colour button
// already opens the colour chooser on a double click and takes the colours
// the chooser and the palette page report.
#pragma once

#include <QtCore/QRect>
#include <QtGui/QPen>
#include <QtGui/qrgb.h>
#include <QtWidgets/QWidget>

class Layer;
class PictolDoc;
class QVBoxLayout;
class SelectProp;
class VelmColorDialog;

// The foreground and background colour of the panel; a double click opens
// the colour chooser, whose colour it follows live.
class ColorChangeBtn : public QWidget {
    Q_OBJECT
public:
    ColorChangeBtn(QWidget *parent, const char *name);
    QRgb foreground() const { return fg_; }
    QRgb background() const { return bg_; }
    void setColors(QRgb fg, QRgb bg);
    VelmColorDialog *colorDialog() const { return dialog_; }
    QSize sizeHint() const override { return QSize(48, 40); }

public slots:
    void colorChgSlot(QRgb colour);

signals:
    void setCurrentColor(QRgb colour);
    void colorTaken(QRgb colour);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    VelmColorDialog *dialog_;
    QRgb fg_ = 0xff000000;
    QRgb bg_ = 0xffffffff;
};

class PenBrushUtil : public QWidget {
    Q_OBJECT
public:
    PenBrushUtil(QWidget *parent, const char *name, PictolDoc *doc);
    void addPanel(QWidget *w);
    void setSelectProp(SelectProp *panel) { selectProp_ = panel; }
    SelectProp *selectProp() const { return selectProp_; }
    // Announces the current pen through lineSizeChg.
    void initPenBrush();
    // inline: the dialogs read them without linking the panel
    QRgb foregroundColor() const { return colorBtn_->foreground(); }
    QRgb backgroundColor() const { return colorBtn_->background(); }
    ColorChangeBtn *colorButton() const { return colorBtn_; }
    int lineSize() const { return 1; }
    int fgIndex() const { return 0; }
    int bgIndex() const { return 0; }
    // The colour button's dialog for the foreground colour.
    void showColorDialog();
    // Foreground and background exchanged, both announced.
    void swapColors();
    // Pen or brush drawing; the line size one step up or down.
    void toggleBrush();
    void increaseLineSize();
    void decreaseLineSize();

public slots:
    void layerChangedSlot(Layer *layer);
    void showCoords(int x, int y);
    void setRGB(uchar r, uchar g, uchar b, int index);
    void clearSizeSlot();
    void showSizeSlot(QRect r);
    void setColorSlot(QRgb colour);
    void setColorSlot(QRgb colour, int index);
    void setBgFgIndxCol(int fgIndex, QRgb fg, int bgIndex, QRgb bg);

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
    ColorChangeBtn *colorBtn_;
    SelectProp *selectProp_ = nullptr;
};
