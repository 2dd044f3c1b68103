// The resize and rotate dialog: the current layer's size per axis in
// pixels, in a measure and in a density, tied by M = P / D x 25.4 x S (S the
// system count of the axis), three locks that choose which quantity follows
// an edit, a link between the axes, the resize type (scale the contents or
// enlarge or cut the canvas around an anchor), the resampling filter and the
// angle. The dialog never touches pixels: it announces changes with
// okClicked() and the transform tool reads the values back.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtWidgets/QDialog>

class Layer;
class PictolDoc;
class PictolDraw;
class QAbstractButton;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;

// The form: every widget by its object name.
class Ui_DialogResizeClass {
public:
    QVBoxLayout *verticalLayout_6;
    QGroupBox *groupBoxScale;
    QHBoxLayout *horizontalLayout_5;
    QGridLayout *gridLayout_2;
    QLabel *lbNewWid;
    QSpinBox *sbWid;
    QLabel *lbNewHei;
    QSpinBox *sbHei;
    QLabel *lbNewWid_2;
    QDoubleSpinBox *sbWidMeasure;
    QLabel *lbNewHei_2;
    QDoubleSpinBox *sbHeiMeasure;
    QLabel *lbNewWid_3;
    QDoubleSpinBox *sbWidDensity;
    QLabel *lbNewHei_3;
    QDoubleSpinBox *sbHeiDensity;
    QVBoxLayout *verticalLayout_5;
    QPushButton *pushButtonCanvasLock;
    QPushButton *pushButtonMeasureLock;
    QPushButton *pushButtonDensityLock;
    QVBoxLayout *verticalLayout_3;
    QLabel *labelPx;
    QComboBox *cbTypeMeasure;
    QComboBox *cbTypeDensity;
    QVBoxLayout *verticalLayout_4;
    QPushButton *pushButtonUnlink;
    QVBoxLayout *verticalLayout;
    QGridLayout *gridLayout;
    QLabel *lbOrigxy;
    QLabel *lbOldWid;
    QLabel *lbOrigy;
    QLabel *lbOldHei;
    QLabel *labelSystem;
    QSpinBox *sbSystemX;
    QSpinBox *sbSystemY;
    QGroupBox *groupBoxResizeDirection;
    QHBoxLayout *horizontalLayout_4;
    QPushButton *pushButtonResizeContent;
    QPushButton *pushButtonCenter;
    QPushButton *pushButtonBL;
    QPushButton *pushButtonBR;
    QPushButton *pushButtonUR;
    QPushButton *pushButtonUL;
    QLabel *label;
    QComboBox *comboBoxFilter;
    QWidget *widgetRotate;
    QVBoxLayout *verticalLayout_2;
    QHBoxLayout *horizontalLayout_3;
    QLabel *labelAngle;
    QDoubleSpinBox *doubleSpinBoxAngle;
    QPushButton *btnRotate[8];  // btnRotate0 .. btnRotate315
    QSlider *horizontalSliderAngle;
    QHBoxLayout *horizontalLayout;
    QPushButton *pushButton;
    QPushButton *pushButtonReset;
    QPushButton *pushButtonClose;

    // Builds the widgets on the dialog (texts, items, icons and slots by
    // name are the dialog's).
    void setupUi(QDialog *dialog);
};

class DialogResize : public QDialog {
    Q_OBJECT
public:
    DialogResize(PictolDoc *document, PictolDraw *draw, QWidget *parent);

    // 0 resize and rotate, 1 resize only, 2 rotate only; other values are
    // stored and change nothing else.
    void setDialogMode(int mode);
    int dialogMode() const { return mode; }
    // Shows the dialog above the main window with the keyboard in its first
    // field: the angle when it only rotates, else the width.
    void bringForward();
    void setIntegerView(bool on) { integerView = on; }
    // The aspect factors of the drawing (see the .cpp).
    void getAspectRatio(double *ax, double *ay, bool normalise) const;
    // The repeat multipliers of an opened image.
    void setSystem(int sx, int sy);
    void setLayerSize(int w, int h);
    void setResizeContent(bool on);
    void setResizeContentMode(bool on);
    bool isResizeContent() const;
    // 0 centre (and resize contents), 1 lower left, 2 lower right, 3 upper
    // right, 4 upper left.
    int anchorIndex() const;
    int filterIndex() const;
    double angle() const;
    bool isLinked() const;
    bool allowsResize() const { return mode == 0 || mode == 1; }
    bool allowsRotate() const { return mode == 0 || mode == 2; }
    // ShowDialog records the layer for undo and starts the transform.
    bool startsTransform() const { return document != nullptr; }
    QSize pixelSize() const { return newSize; }

    // What the fields hold (for the tool and the tests).
    QSize initialPixelSize() const { return initialSize; }
    QSizeF measureMm() const { return measure; }
    QSizeF initialMeasureMm() const { return initialMeasure; }
    QSizeF densityDpi() const { return density; }
    QSizeF initialDensityDpi() const { return initialDensity; }
    double pixelAspectValue() const { return pixelAspect; }
    double measureAspectValue() const { return measureAspect; }
    double densityAspectValue() const { return densityAspect; }
    int systemX() const;
    int systemY() const;
    Ui_DialogResizeClass &form() { return ui; }

public slots:
    void changeAngle(double a);
    void changeSize(int w, int h);
    void layerChangedSlot(Layer *l);
    void ShowDialog(Layer *l);
    void ResizeTypeChanged();
    void Reset();

    void on_horizontalSliderAngle_sliderMoved(int v);
    void on_horizontalSliderAngle_valueChanged(int v);
    void on_doubleSpinBoxAngle_valueChanged(double v);
    void on_sbSystemX_valueChanged(int v);
    void on_sbSystemY_valueChanged(int v);
    void on_sbWid_valueChanged(int v);
    void on_sbHei_valueChanged(int v);
    void on_sbWidMeasure_valueChanged(double v);
    void on_sbHeiMeasure_valueChanged(double v);
    void on_sbWidDensity_valueChanged(double v);
    void on_sbHeiDensity_valueChanged(double v);
    void on_cbTypeMeasure_currentIndexChanged(int i);
    void on_cbTypeDensity_currentIndexChanged(int i);
    void on_pushButtonUnlink_toggled(bool on);
    void on_pushButtonCanvasLock_clicked();
    void on_pushButtonMeasureLock_clicked();
    void on_pushButtonDensityLock_clicked();
    void on_pushButton_clicked();
    void on_pushButtonReset_clicked();
    void on_pushButtonClose_clicked();
    void on_btnRotate0_clicked() { changeAngle(0); }
    void on_btnRotate45_clicked() { changeAngle(45); }
    void on_btnRotate90_clicked() { changeAngle(90); }
    void on_btnRotate135_clicked() { changeAngle(135); }
    void on_btnRotate180_clicked() { changeAngle(180); }
    void on_btnRotate225_clicked() { changeAngle(225); }
    void on_btnRotate270_clicked() { changeAngle(270); }
    void on_btnRotate315_clicked() { changeAngle(315); }

signals:
    void okClicked();
    void averageClicked();
    void contourRotateClicked();
    void scaleFactor(double x, double y);
    void scaleFactorChanged();
    void layerSizeChanged(QRect r);
    void closeSig();
    void ResetSignal();
    void putUndoStack(double scaleX, double scaleY, double angle, int width, int height);

private:
    void setInitialSize(QSize s);
    void updateFields(bool all);
    void updateEnabled();
    void lockClicked(QAbstractButton *button);
    void pixelEdit(int axis, int v);
    void measureEdit(int axis, double v);
    void densityEdit(int axis, double v);
    void updateLockIcons();
    // D0, M0 and their aspects from the main layer's resolution and l.
    void takeDensityAndMeasure(const Layer *l);
    int system(int axis) const;

    Ui_DialogResizeClass ui;
    QSize initialSize{-1, -1};
    QSize newSize{-1, -1};
    double pixelAspect = 1.0;
    QSizeF initialMeasure{-1, -1};
    QSizeF measure{-1, -1};
    double measureAspect = 1.0;
    QSizeF initialDensity{-1, -1};
    QSizeF density{-1, -1};
    double densityAspect = 1.0;
    bool busy = false;
    Layer *layer = nullptr;
    PictolDoc *document;
    PictolDraw *draw;
    bool integerView = false;
    int mode = 0;
};
