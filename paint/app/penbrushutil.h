// The pen, brush and colour panel of the side column, below the tool bar:
// the foreground and background colour squares with their swap icon and the
// live colour chooser, the line width and the custom-brush switch, and a
// read-out of the pointer's position, the selection's size and the colour
// under the pointer. The option panels of the tools are stacked below.
#pragma once

#include <QtCore/QRect>
#include <QtGui/QBrush>
#include <QtGui/QPen>
#include <QtGui/qrgb.h>
#include <QtWidgets/QFrame>

class Layer;
class PictolDoc;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QPixmap;
class QSpinBox;
class QVBoxLayout;
class SelectProp;
class VelmColorDialog;

// Two overlapping squares, the foreground over the background, and a swap
// icon. A click on a square makes it the target of colour input; on an
// indexed layer each square shows its palette number.
class ColorChangeBtn : public QWidget {
    Q_OBJECT
public:
    ColorChangeBtn(QWidget *parent, const char *name);
    ~ColorChangeBtn() override;
    // inline: the dialogs and the text tool read them without linking the panel
    QRgb foreground() const { return fgBrush.color().rgb(); }
    QRgb background() const { return bgBrush.color().rgb(); }
    int fgIndx() const { return fgIndex; }
    int bgIndx() const { return bgIndex; }
    int target() const { return editTarget; }
    VelmColorDialog *colorDialog() const { return colorDialog_; }
    QSize sizeHint() const override { return QSize(80, 60); }
    // The squares and the icon for the widget's present size.
    QRect foregroundRect() const;
    QRect backgroundRect() const;
    QRect swapRect() const;
    // The palette number's colour on a square of this colour.
    static QColor numberColour(QRgb square);
    void swap();
    // Shows the chooser and makes it the active window.
    void showColorDialog();

public slots:
    void setForeground(const QColor &c);
    void setBackground(const QColor &c);
    void setColorSlot(QRgb c, int index);
    void setColorSlot(QRgb c);
    void refresh(int n);
    void colorChgSlot(QRgb c);
    void setBgFgIndxCol(int i1, QRgb c1, int i2, QRgb c2);

signals:
    void fgChanged(QRgb c);
    void bgChanged(QRgb c);
    void fgChangedIndx(int index);
    void bgChangedIndx(int index);
    void setColorSigIndx(int index);
    void setColorSig(QRgb c);
    void setCurrentColor(QRgb c);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void press(const QPoint &p);
    void setTargetColour(QRgb c);

    QBrush fgBrush{Qt::black};
    QBrush bgBrush{Qt::white};
    QPixmap *swapPixmap;
    int editTarget = 0;
    int fgIndex = -1;
    int bgIndex = -1;
    VelmColorDialog *colorDialog_;
};

// The line width (1 to 999) and the custom-brush check box.
class PenBrushSet : public QFrame {
    Q_OBJECT
public:
    PenBrushSet(QWidget *parent, const char *name);
    // The first pen and the brush switch announced.
    void init();
    void toggleBrush();
    void increaseLineSize();
    void decreaseLineSize();
    int lineSize() const;
    QSpinBox *lineSizeBox() const { return lineSize_; }
    QCheckBox *brushBox() const { return brushCheck; }

public slots:
    void brushStyleSlot();
    void lineSizeSlot(int w);

signals:
    void lineSizeChg(const QPen &pen);
    void brushChg(const QBrush &brush);

private:
    QSpinBox *lineSize_;
    QCheckBox *brushCheck;
};

// The pointer's position (1-based, y counted up from the bottom row), the
// selection's size and the colour under the pointer.
class CoordsWidget : public QFrame {
    Q_OBJECT
public:
    CoordsWidget(QWidget *parent, const char *name);
    void setArea(const QRect &r) { area = r; }
    QString xText() const;
    QString yText() const;
    QString infoText() const;

public slots:
    void showCoords(int x, int y);
    void showSelection(QRect r);
    void clearSelection();
    void setRGB(uchar r, uchar g, uchar b, int i);
    void setSelectProp(SelectProp *panel) { selectProp = panel; }

private:
    QLabel *xCaption, *yCaption, *xValue, *yValue, *infoLabel;
    QRect area;
    SelectProp *selectProp = nullptr;
};

class PenBrushUtil : public QWidget {
    Q_OBJECT
public:
    PenBrushUtil(QWidget *parent, const char *name, PictolDoc *doc);
    // Appends a widget (an option panel) below the read-out.
    void addWidget(QWidget *w);
    void setSelectProp(SelectProp *panel);
    // Announces the first pen and the brush switch.
    void initPenBrush();
    // inline: the dialogs and the text tool read them without linking the panel
    QRgb foregroundColor() const { return colorBtn->foreground(); }
    QRgb backgroundColor() const { return colorBtn->background(); }
    int fgIndex() const { return colorBtn->fgIndx(); }
    int bgIndex() const { return colorBtn->bgIndx(); }
    ColorChangeBtn *colorButton() const { return colorBtn; }
    PenBrushSet *penBrush() const { return penBrushSet; }
    CoordsWidget *coordsWidget() const { return coords; }
    int lineSize() const;
    void showColorDialog();
    void swapColors();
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
    void colorChgSlot(QRgb colour);
    void setBgFgIndxCol(int fgIndex, QRgb fg, int bgIndex, QRgb bg);
    void sendColorSig(QRgb colour);

signals:
    void fgChangedIndx(int index);
    void bgChangedIndx(int index);
    void fgChanged(QRgb colour);
    void bgChanged(QRgb colour);
    void lineSizeChg(const QPen &pen);
    void brushChg(const QBrush &brush);
    void setColorSigIndx(int index);
    void setColorSig(QRgb colour, bool record);
    void sendEvents(bool on);
    void refresh(int, int, int, int);
    void colorChanged(QColor colour, int index);
    void putColorUndo(QRgb colour, int index);

private:
    ColorChangeBtn *colorBtn;
    PictolDoc *doc;
    PenBrushSet *penBrushSet;
    CoordsWidget *coords;
    QVBoxLayout *mainLayout;
};
