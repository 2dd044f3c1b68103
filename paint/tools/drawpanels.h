// The option panels of the drawing tools: the brush tool's stamp switch,
// the measure tool's panel (the measured length, three values and three
// switches for the main window's numbered operations, and the twelve
// buttons that start them) and the panel of the rectangle, square, ellipse
// and circle tools.
#pragma once

#include <QtWidgets/QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class RectTool;

class BrushToolProp : public QWidget {
    Q_OBJECT
public:
    BrushToolProp(QWidget *parent, const char *name);
    QCheckBox *stampCheck() const { return cbStamp; }
    bool stampChecked() const;
    void setStampChecked(bool on);

signals:
    void stampModeToggle(bool on);

private:
    QCheckBox *cbStamp;
};

class MeasureToolProp : public QWidget {
    Q_OBJECT
public:
    MeasureToolProp(QWidget *parent, const char *name);

    // Shows the length of (dx, dy) in pixels and, with a resolution (dots
    // per inch times 1000), in centimetres and inches.
    void showLength(int dx, int dy, double dpiX, double dpiY);

    // What the main window reads for its numbered operations.
    int xValue() const;
    int yValue() const;
    int thirdValue() const;
    bool indexedChecked() const;
    bool scaleChecked() const;
    bool bilinearChecked() const;

    QLabel *pixelLabel() const { return lbPixels; }
    QLabel *cmLabel() const { return lbCm; }
    QLabel *inchLabel() const { return lbInch; }
    QSpinBox *spinBox(int i) const { return spins[i]; }
    QCheckBox *checkBox(int i) const { return checks[i]; }
    // The twelve buttons in the order of operations 23 .. 34.
    QPushButton *operationButton(int operation) const;

public slots:
    void moveLeftClicked();
    void moveRightClicked();
    void moveUpClicked();
    void moveDownClicked();
    void tiltLeftClicked();
    void tiltRightClicked();
    void tiltUpClicked();
    void tiltDownClicked();
    void splitHorizontalClicked();
    void splitVerticalClicked();
    void joinHorizontalClicked();
    void joinVerticalClicked();

protected:
    void hideEvent(QHideEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QGridLayout *grid;
    QLabel *lbPixels;
    QLabel *lbCm;
    QLabel *lbInch;
    QSpinBox *spins[3];
    QCheckBox *checks[3];
    QPushButton *buttons[12] = {};
};

class RectProp : public QWidget {
    Q_OBJECT
public:
    RectProp(QWidget *parent, const char *name);

    void setTool(RectTool *tool) { rectTool = tool; }
    RectTool *tool() const { return rectTool; }
    // true: the full-width and full-height boxes (rectangle); false: the
    // from-centre box.
    void setMode(bool rectangle);
    bool fromCentre() const;
    bool fullWidth() const;
    bool fullHeight() const;
    int x1Value() const;
    int y1Value() const;
    int x2Value() const;
    int y2Value() const;
    int widthValue() const;
    int heightValue() const;
    void setX1(int v);
    void setY1(int v);
    void setX2(int v);
    void setY2(int v);
    void setWidth(int v);
    void setHeight(int v);

    QCheckBox *fullWidthBox() const { return cbFullX; }
    QCheckBox *fullHeightBox() const { return cbFullY; }
    QCheckBox *fromCentreBox() const { return cbCentre; }
    QSpinBox *spinX1() const { return sbX1; }
    QSpinBox *spinY1() const { return sbY1; }
    QSpinBox *spinX2() const { return sbX2; }
    QSpinBox *spinY2() const { return sbY2; }
    QSpinBox *spinWidth() const { return sbWidth; }
    QSpinBox *spinHeight() const { return sbHeight; }
    QPushButton *applyButton() const { return btnApply; }

public slots:
    void rectOKClicked();
    void fullXToggled(bool on);
    void fullYToggled(bool on);

private:
    QCheckBox *cbFullX;
    QCheckBox *cbFullY;
    QCheckBox *cbCentre;
    QSpinBox *sbX1;
    QSpinBox *sbY1;
    QSpinBox *sbX2;
    QSpinBox *sbY2;
    QSpinBox *sbWidth;
    QSpinBox *sbHeight;
    QPushButton *btnApply;
    RectTool *rectTool = nullptr;
};
