/*
 * Builds and drives a dialog for resizing or rotating a picture. It keeps three pairs of values,
 * pixels, measure in millimetres and density per inch, tied by measure = pixels / density * 25.4 *
 * system value. One pair is locked; an edit of a free pair recomputes the other free one, and the
 * link keeps width and height in proportion. The edit functions change the members and
 * updateFields shows them, with busy silencing the slots of the size boxes meanwhile. Results go
 * out through okClicked, scaleFactor and closeSig, and accepting writes the density to the main
 * layer.
 */
#include "resizedlg.h"

#include "canvasdraw.h"
#include "iconpath.h"
#include "layer.h"
#include "layerchange.h"
#include "messages.h"
#include "pictoldoc.h"
#include "qprint.h"
#include "settings.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaObject>
#include <QtGui/QIcon>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kMaxPixels = 65520;
constexpr double kMaxValue = 65520.0;
constexpr int kAngles[8] = {0, 45, 90, 135, 180, 225, 270, 315};

// Sets the object name and returns the object, so a creation stays one expression.
// connectSlotsByName later finds the widgets by these names.
template <class T>
T *named(QObject *parent, T *w, const char *name)
{
    (void)parent;
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton *iconButton(QWidget *parent, const char *name, bool checkable)
{
    auto *b = named(parent, new QPushButton(parent), name);
    b->setCheckable(checkable);
    b->setIconSize(QSize(32, 32));
    return b;
}

QIcon icon32(const char *name) { return QIcon(iconFilePath(name)); }

// A quotient P / D or P / M taken in single precision, as the fields keep it.
double quotient(double a, double b) { return double(float(a) / float(b)); }

QString colon(int n) { return messageText(n) + QLatin1Char(':'); }

}  // namespace

void Ui_DialogResizeClass::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("DialogResizeClass"));
    dialog->resize(546, 332);
    dialog->setMaximumSize(600, 400);
    verticalLayout_6 = named(dialog, new QVBoxLayout(dialog), "verticalLayout_6");

    groupBoxScale = named(dialog, new QGroupBox(dialog), "groupBoxScale");
    horizontalLayout_5 = named(dialog, new QHBoxLayout(groupBoxScale), "horizontalLayout_5");

    gridLayout_2 = named(dialog, new QGridLayout(), "gridLayout_2");
    const auto sizeRow = [&](int row, QLabel *&label, const char *labelName, QWidget *box) {
        label = named(dialog, new QLabel(groupBoxScale), labelName);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(box);
        gridLayout_2->addWidget(label, row, 0);
        gridLayout_2->addWidget(box, row, 1);
    };
    sbWid = named(dialog, new QSpinBox(groupBoxScale), "sbWid");
    sbHei = named(dialog, new QSpinBox(groupBoxScale), "sbHei");
    sbWidMeasure = named(dialog, new QDoubleSpinBox(groupBoxScale), "sbWidMeasure");
    sbHeiMeasure = named(dialog, new QDoubleSpinBox(groupBoxScale), "sbHeiMeasure");
    sbWidDensity = named(dialog, new QDoubleSpinBox(groupBoxScale), "sbWidDensity");
    sbHeiDensity = named(dialog, new QDoubleSpinBox(groupBoxScale), "sbHeiDensity");
    // The Qt default maximums, 99 and 99.99, would clamp ordinary sizes, so the limits are raised
    // before a value is set.
    for (QSpinBox *b : {sbWid, sbHei}) b->setMaximum(kMaxPixels);
    for (QDoubleSpinBox *b : {sbWidMeasure, sbHeiMeasure, sbWidDensity, sbHeiDensity}) b->setMaximum(kMaxValue);
    sizeRow(0, lbNewWid, "lbNewWid", sbWid);
    sizeRow(1, lbNewHei, "lbNewHei", sbHei);
    sizeRow(2, lbNewWid_2, "lbNewWid_2", sbWidMeasure);
    sizeRow(3, lbNewHei_2, "lbNewHei_2", sbHeiMeasure);
    sizeRow(4, lbNewWid_3, "lbNewWid_3", sbWidDensity);
    sizeRow(5, lbNewHei_3, "lbNewHei_3", sbHeiDensity);
    horizontalLayout_5->addLayout(gridLayout_2);

    verticalLayout_5 = named(dialog, new QVBoxLayout(), "verticalLayout_5");
    pushButtonCanvasLock = iconButton(groupBoxScale, "pushButtonCanvasLock", true);
    pushButtonMeasureLock = iconButton(groupBoxScale, "pushButtonMeasureLock", true);
    pushButtonDensityLock = iconButton(groupBoxScale, "pushButtonDensityLock", true);
    for (QPushButton *b : {pushButtonCanvasLock, pushButtonMeasureLock, pushButtonDensityLock}) {
        b->setFlat(true);
        b->setAutoExclusive(false);
        verticalLayout_5->addWidget(b);
    }
    // Checked means free to edit. Canvas and density start free and the measure locked, which is
    // the one-locked state that lockClicked expects.
    pushButtonCanvasLock->setChecked(true);
    pushButtonDensityLock->setChecked(true);
    horizontalLayout_5->addLayout(verticalLayout_5);

    verticalLayout_3 = named(dialog, new QVBoxLayout(), "verticalLayout_3");
    labelPx = named(dialog, new QLabel(groupBoxScale), "labelPx");
    cbTypeMeasure = named(dialog, new QComboBox(groupBoxScale), "cbTypeMeasure");
    cbTypeDensity = named(dialog, new QComboBox(groupBoxScale), "cbTypeDensity");
    verticalLayout_3->addWidget(labelPx);
    verticalLayout_3->addWidget(cbTypeMeasure);
    verticalLayout_3->addWidget(cbTypeDensity);
    horizontalLayout_5->addLayout(verticalLayout_3);

    verticalLayout_4 = named(dialog, new QVBoxLayout(), "verticalLayout_4");
    pushButtonUnlink = iconButton(groupBoxScale, "pushButtonUnlink", true);
    pushButtonUnlink->setFlat(true);
    verticalLayout_4->addWidget(pushButtonUnlink);
    horizontalLayout_5->addLayout(verticalLayout_4);

    verticalLayout = named(dialog, new QVBoxLayout(), "verticalLayout");
    gridLayout = named(dialog, new QGridLayout(), "gridLayout");
    lbOrigxy = named(dialog, new QLabel(groupBoxScale), "lbOrigxy");
    lbOldWid = named(dialog, new QLabel(groupBoxScale), "lbOldWid");
    lbOrigy = named(dialog, new QLabel(groupBoxScale), "lbOrigy");
    lbOldHei = named(dialog, new QLabel(groupBoxScale), "lbOldHei");
    for (QLabel *l : {lbOrigxy, lbOrigy}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel *l : {lbOldWid, lbOldHei}) l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gridLayout->addWidget(lbOrigxy, 0, 0);
    gridLayout->addWidget(lbOldWid, 0, 1);
    gridLayout->addWidget(lbOrigy, 1, 0);
    gridLayout->addWidget(lbOldHei, 1, 1);
    gridLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    verticalLayout->addLayout(gridLayout);
    labelSystem = named(dialog, new QLabel(groupBoxScale), "labelSystem");
    sbSystemX = named(dialog, new QSpinBox(groupBoxScale), "sbSystemX");
    sbSystemY = named(dialog, new QSpinBox(groupBoxScale), "sbSystemY");
    for (QSpinBox *b : {sbSystemX, sbSystemY}) {
        // The minimum of 1 keeps these values usable as divisors in getAspectRatio and
        // measureEdit.
        b->setRange(1, 99);
        b->setValue(1);
    }
    verticalLayout->addWidget(labelSystem);
    verticalLayout->addWidget(sbSystemX);
    verticalLayout->addWidget(sbSystemY);
    horizontalLayout_5->addLayout(verticalLayout);
    horizontalLayout_5->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_6->addWidget(groupBoxScale);

    groupBoxResizeDirection = named(dialog, new QGroupBox(dialog), "groupBoxResizeDirection");
    horizontalLayout_4 = named(dialog, new QHBoxLayout(groupBoxResizeDirection), "horizontalLayout_4");
    pushButtonResizeContent = iconButton(groupBoxResizeDirection, "pushButtonResizeContent", true);
    pushButtonCenter = iconButton(groupBoxResizeDirection, "pushButtonCenter", true);
    pushButtonBL = iconButton(groupBoxResizeDirection, "pushButtonBL", true);
    pushButtonBR = iconButton(groupBoxResizeDirection, "pushButtonBR", true);
    pushButtonUR = iconButton(groupBoxResizeDirection, "pushButtonUR", true);
    pushButtonUL = iconButton(groupBoxResizeDirection, "pushButtonUL", true);
    for (QPushButton *b :
         {pushButtonResizeContent, pushButtonCenter, pushButtonBL, pushButtonBR, pushButtonUR, pushButtonUL}) {
        // The six buttons share a parent, so Qt keeps one of them checked and unchecks the
        // previous one; isResizeContent and anchorIndex rely on that.
        b->setAutoExclusive(true);
        horizontalLayout_4->addWidget(b);
    }
    pushButtonResizeContent->setChecked(true);
    horizontalLayout_4->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label = named(dialog, new QLabel(groupBoxResizeDirection), "label");
    comboBoxFilter = named(dialog, new QComboBox(groupBoxResizeDirection), "comboBoxFilter");
    horizontalLayout_4->addWidget(label);
    horizontalLayout_4->addWidget(comboBoxFilter);
    verticalLayout_6->addWidget(groupBoxResizeDirection);

    widgetRotate = named(dialog, new QWidget(dialog), "widgetRotate");
    verticalLayout_2 = named(dialog, new QVBoxLayout(widgetRotate), "verticalLayout_2");
    horizontalLayout_3 = named(dialog, new QHBoxLayout(), "horizontalLayout_3");
    labelAngle = named(dialog, new QLabel(widgetRotate), "labelAngle");
    doubleSpinBoxAngle = named(dialog, new QDoubleSpinBox(widgetRotate), "doubleSpinBoxAngle");
    doubleSpinBoxAngle->setMinimumWidth(91);
    doubleSpinBoxAngle->setMaximum(360.0);
    horizontalLayout_3->addWidget(labelAngle);
    horizontalLayout_3->addWidget(doubleSpinBoxAngle);
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "btnRotate" + QByteArray::number(kAngles[i]);
        btnRotate[i] = named(dialog, new QPushButton(widgetRotate), name.constData());
        btnRotate[i]->setText(QString::number(kAngles[i]));
        btnRotate[i]->setMaximumWidth(44);  // the eight fit in the dialog's width
        horizontalLayout_3->addWidget(btnRotate[i]);
    }
    horizontalLayout_3->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout_3);
    horizontalSliderAngle = named(dialog, new QSlider(Qt::Horizontal, widgetRotate), "horizontalSliderAngle");
    horizontalSliderAngle->setMaximum(360);
    verticalLayout_2->addWidget(horizontalSliderAngle);
    verticalLayout_6->addWidget(widgetRotate);

    verticalLayout_6->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout = named(dialog, new QHBoxLayout(), "horizontalLayout");
    horizontalLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton = named(dialog, new QPushButton(dialog), "pushButton");
    pushButton->setDefault(true);
    pushButtonReset = named(dialog, new QPushButton(dialog), "pushButtonReset");
    pushButtonClose = named(dialog, new QPushButton(dialog), "pushButtonClose");
    horizontalLayout->addWidget(pushButton);
    horizontalLayout->addWidget(pushButtonReset);
    horizontalLayout->addWidget(pushButtonClose);
    verticalLayout_6->addLayout(horizontalLayout);

    QWidget *order[] = {sbWid, sbHei, pushButtonCanvasLock, sbWidMeasure, sbHeiMeasure, pushButtonMeasureLock,
                        cbTypeMeasure, pushButtonUnlink, sbWidDensity, sbHeiDensity, pushButtonDensityLock,
                        cbTypeDensity, sbSystemX, sbSystemY, pushButtonResizeContent, pushButtonCenter,
                        pushButtonBL, pushButtonBR, pushButtonUR, pushButtonUL, comboBoxFilter, pushButton,
                        pushButtonReset, pushButtonClose};
    for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

DialogResize::DialogResize(PictolDoc *document, PictolDraw *draw, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), document(document), draw(draw)
{
    ui.setupUi(this);
    setWindowTitle(messageText(667));
    ui.lbNewWid->setText(colon(23));
    ui.lbNewHei->setText(colon(22));
    ui.lbNewWid_2->setText(colon(23));
    ui.lbNewHei_2->setText(colon(22));
    ui.lbNewWid_3->setText(messageText(622) + QLatin1Char(' ') + colon(23));
    ui.lbNewHei_3->setText(messageText(622) + QLatin1Char(' ') + colon(22));
    ui.labelPx->setText(messageText(839));
    ui.cbTypeMeasure->addItems({QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("inches"),
                                QStringLiteral("%")});
    ui.cbTypeDensity->addItems({messageText(196), messageText(188)});
    // Index 1 is the unit per centimetre, index 0 the one per inch; updateFields and densityEdit
    // convert by this index.
    if (getMetricSystem()) ui.cbTypeDensity->setCurrentIndex(1);
    ui.lbOrigxy->setText(colon(620));
    ui.lbOrigy->setText(colon(22));
    ui.labelSystem->setText(messageText(619));
    ui.label->setText(colon(661));
    ui.comboBoxFilter->addItems({messageText(718), messageText(719), messageText(720)});
    ui.labelAngle->setText(messageText(50));
    ui.pushButton->setText(messageText(3));
    ui.pushButtonReset->setText(messageText(625));
    ui.pushButtonClose->setText(messageText(86));
    const struct {
        QPushButton *button;
        const char *icon;
    } icons[] = {{ui.pushButtonResizeContent, "resizeCanvasContents"},
                 {ui.pushButtonCenter, "resizeCanvasCenter"},
                 {ui.pushButtonBL, "resizeCanvasLowerLeft"},
                 {ui.pushButtonBR, "resizeCanvasLowerRight"},
                 {ui.pushButtonUR, "resizeCanvasUpperRight"},
                 {ui.pushButtonUL, "resizeCanvasUpperLeft"}};
    for (const auto &i : icons) i.button->setIcon(icon32(i.icon));
    updateLockIcons();
    // Matches slots such as on_sbWid_valueChanged to widgets by object name. It runs after the
    // combo boxes are filled, because addItems and setCurrentIndex change the index and would
    // otherwise already call updateFields.
    QMetaObject::connectSlotsByName(this);
    for (QPushButton *b : {ui.pushButtonResizeContent, ui.pushButtonCenter, ui.pushButtonBL, ui.pushButtonBR,
                           ui.pushButtonUR, ui.pushButtonUL})
        connect(b, &QPushButton::clicked, this, &DialogResize::ResizeTypeChanged);
    connect(ui.pushButtonReset, &QPushButton::clicked, this, &DialogResize::Reset);
    // The icons follow the lock and link states, however they change.
    for (QPushButton *b : {ui.pushButtonCanvasLock, ui.pushButtonMeasureLock, ui.pushButtonDensityLock,
                           ui.pushButtonUnlink})
        connect(b, &QPushButton::toggled, this, &DialogResize::updateLockIcons);
    updateFields(false);
    updateEnabled();
}

// Shows the window and puts the focus on the first box of the current mode, with its text selected
// so that typing replaces it.
void DialogResize::bringForward()
{
    show();
    raise();
    activateWindow();
    QAbstractSpinBox *first = mode == 2 ? static_cast<QAbstractSpinBox *>(ui.doubleSpinBoxAngle)
                                        : static_cast<QAbstractSpinBox *>(ui.sbWid);
    first->setFocus(Qt::ActiveWindowFocusReason);
    first->selectAll();
}

// A checked lock button carries the open lock, since checked stands for an editable pair; a
// checked unlink button carries the broken link.
void DialogResize::updateLockIcons()
{
    for (QPushButton *b : {ui.pushButtonCanvasLock, ui.pushButtonMeasureLock, ui.pushButtonDensityLock})
        b->setIcon(icon32(b->isChecked() ? "lock-open" : "lock"));
    ui.pushButtonUnlink->setIcon(icon32(ui.pushButtonUnlink->isChecked() ? "link_break" : "link"));
}

// Mode 0 shows all groups, 1 hides the rotation and 2 shows the rotation alone. Another value is
// stored in mode but changes neither visibility nor title.
void DialogResize::setDialogMode(int m)
{
    mode = m;
    static const int titles[3] = {667, 606, 85};
    if (m < 0 || m > 2) return;
    ui.groupBoxScale->setVisible(m != 2);
    ui.groupBoxResizeDirection->setVisible(m != 2);
    ui.widgetRotate->setVisible(m != 1);
    setWindowTitle(messageText(titles[m]));
}

int DialogResize::systemX() const { return ui.sbSystemX->value(); }
int DialogResize::systemY() const { return ui.sbSystemY->value(); }
int DialogResize::system(int axis) const { return axis == 0 ? systemX() : systemY(); }

bool DialogResize::isResizeContent() const { return ui.pushButtonResizeContent->isChecked(); }
int DialogResize::filterIndex() const { return ui.comboBoxFilter->currentIndex(); }
double DialogResize::angle() const { return ui.doubleSpinBoxAngle->value(); }
bool DialogResize::isLinked() const { return !ui.pushButtonUnlink->isChecked(); }

// Position of the checked anchor: 0 centre, 1 lower left, 2 lower right, 3 upper right, 4 upper
// left. While the contents button is checked no anchor is, and the result is also 0, so
// isResizeContent must tell the two cases apart.
int DialogResize::anchorIndex() const
{
    const QPushButton *anchors[] = {ui.pushButtonCenter, ui.pushButtonBL, ui.pushButtonBR, ui.pushButtonUR,
                                    ui.pushButtonUL};
    for (int i = 0; i < 5; ++i)
        if (anchors[i]->isChecked()) return i;
    return 0;
}

void DialogResize::setResizeContent(bool on) { ui.pushButtonResizeContent->setChecked(on); }

// setChecked emits no clicked signal, so ResizeTypeChanged is called by hand to adapt the fields
// and emit okClicked.
void DialogResize::setResizeContentMode(bool on)
{
    setResizeContent(on);
    ResizeTypeChanged();
}

// Computes horizontal and vertical factors from the density and the system values. A zero density
// on either axis leaves both at 1, and a null pointer skips that result.
void DialogResize::getAspectRatio(double *ax, double *ay, bool normalise) const
{
    double x = 1.0, y = 1.0;
    const double sx = systemX(), sy = systemY();
    if (integerView) {
        // Only the axis with the lower density is stretched: 300 by 600 with system values of 1
        // gives x = 600 / 300 = 2, and y stays 1.
        const double dx = density.width() / sx, dy = density.height() / sy;
        if (dx != 0 && dy != 0) {
            if (dy > dx)
                x = dy / dx;
            else
                y = dx / dy;
        }
    } else if (density.width() != 0 && density.height() != 0) {
        x = getScreenXDpi() * sx / (density.width() * 1000);
        y = getScreenYDpi() * sy / (density.height() * 1000);
        // Scales both factors up together until neither is below 1, which keeps their ratio: 0.5
        // and 0.8 become 1 and 1.6, while 2 and 0.5 become 4 and 1.
        if (normalise) {
            if (x < 1) {
                y /= x;
                x = 1;
            }
            if (y < 1) {
                x /= y;
                y = 1;
            }
        }
    }
    if (ax) *ax = x;
    if (ay) *ay = y;
}

void DialogResize::setSystem(int sx, int sy)
{
    ui.sbSystemX->setValue(sx);
    ui.sbSystemY->setValue(sy);
    double x, y;
    getAspectRatio(&x, &y, false);
    emit scaleFactor(x, y);
}

// Takes a pixel size as the new reference for Reset and for the link ratio. Measure and density
// stay as they are, and the old-size labels are not touched, unlike in setInitialSize.
void DialogResize::setLayerSize(int w, int h)
{
    initialSize = newSize = QSize(w, h);
    pixelAspect = quotient(w, h);
    updateFields(false);
}

// Sets the starting density and measure, to which Reset returns, and their link ratios. The
// density comes from the main layer whatever l is, while the extent is that of l, which must not
// be null.
void DialogResize::takeDensityAndMeasure(const Layer *l)
{
    const Layer *main = document ? document->mainLayer() : nullptr;
    // The image holds the density times 1000. Without a main layer the previous initialDensity
    // stays.
    if (main) initialDensity = QSizeF(main->image().dpiX() / 1000.0, main->image().dpiY() / 1000.0);
    densityAspect = initialDensity.width() / initialDensity.height();
    density = initialDensity;
    // 600 pixels at 300 per inch with a system value of 1 give 600 / 300 * 25.4 = 50.8 mm; a
    // system value of 2 doubles that to 101.6.
    initialMeasure = QSizeF(quotient(l->rect().width(), initialDensity.width()) * 25.4 * systemX(),
                            quotient(l->rect().height(), initialDensity.height()) * 25.4 * systemY());
    measureAspect = initialMeasure.width() / initialMeasure.height();
    measure = initialMeasure;
}

// Starts a session on l: stores the undo state, begins the transform and takes the layer's values
// as the reference. It does not show the window, which bringForward does.
void DialogResize::ShowDialog(Layer *l)
{
    if (!l) {
        qDebug().noquote() << "DialogResize: mainLayer is null!\n";
        return;
    }
    // Comes first because the angle box emits okClicked on a change even while busy is set; here
    // that happens before the undo step and the transform begin.
    changeAngle(0);
    const QRect r(l->rect().topLeft(), QSize(l->image().width(), l->image().height()));
    // QRect corners are inclusive: a layer 100 pixels wide at x = 0 has its right corners at x =
    // 99.
    const QPolygon corners({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()});
    if (document) {
        document->putUndo(kChangeImage);
        document->beginTransform(corners);
    }
    layer = l;
    busy = true;
    takeDensityAndMeasure(l);
    double ax, ay;
    getAspectRatio(&ax, &ay, false);
    emit scaleFactor(ax, ay);
    emit scaleFactorChanged();
    setInitialSize(QSize(l->image().width(), l->image().height()));
    // setInitialSize ended in updateFields, which clears busy, so it is set again here.
    busy = true;
    // The density was read from the main layer, so for another layer it is locked, and pixels and
    // measure determine each other.
    if (l->kind() != Layer::kMain) {
        ui.pushButtonDensityLock->setChecked(false);
        ui.pushButtonMeasureLock->setChecked(true);
        ui.pushButtonCanvasLock->setChecked(true);
        updateEnabled();
    }
    busy = false;
}

void DialogResize::setInitialSize(QSize s)
{
    initialSize = newSize = s;
    pixelAspect = quotient(s.width(), s.height());
    ui.lbOldWid->setText(QString::number(s.width()));
    ui.lbOldHei->setText(QString::number(s.height()));
    updateFields(true);
}

// Copies the members into the boxes in the chosen units; with `all` false, locked measure and
// density boxes are left alone. The members keep full precision while a box rounds to its
// decimals, so busy must be set here: otherwise the slots would take the rounded numbers as edits.
void DialogResize::updateFields(bool all)
{
    busy = true;
    ui.sbWid->setValue(newSize.width());
    ui.sbHei->setValue(newSize.height());
    if (all || ui.pushButtonMeasureLock->isChecked()) {
        const double m[2] = {measure.width(), measure.height()};
        const double m0[2] = {initialMeasure.width(), initialMeasure.height()};
        QDoubleSpinBox *boxes[2] = {ui.sbWidMeasure, ui.sbHeiMeasure};
        for (int a = 0; a < 2; ++a) {
            double v = m[a];
            switch (ui.cbTypeMeasure->currentIndex()) {
            case 1: v = m[a] / 10; break;
            case 2: v = m[a] / 25.4; break;
            case 3: v = double(float(m[a])) / m0[a] * 100; break;
            default: break;
            }
            boxes[a]->setValue(v);
        }
    }
    if (all || ui.pushButtonDensityLock->isChecked()) {
        // The density is held per inch; 300 shows as about 118.11 per centimetre.
        const double f = ui.cbTypeDensity->currentIndex() == 1 ? 1 / 2.54 : 1.0;
        ui.sbWidDensity->setValue(density.width() * f);
        ui.sbHeiDensity->setValue(density.height() * f);
    }
    // Cleared outright and not restored, so a caller that needs busy beyond this call has to set
    // it again.
    busy = false;
    setSystemPlib(systemX(), systemY());
}

// Enables the boxes whose lock button is checked. It has to follow lockClicked, because a changed
// check state by itself updates just the icons.
void DialogResize::updateEnabled()
{
    const bool canvas = ui.pushButtonCanvasLock->isChecked(), measured = ui.pushButtonMeasureLock->isChecked(),
               dense = ui.pushButtonDensityLock->isChecked();
    ui.sbWid->setEnabled(canvas);
    ui.sbHei->setEnabled(canvas);
    ui.sbWidMeasure->setEnabled(measured);
    ui.sbHeiMeasure->setEnabled(measured);
    ui.sbWidDensity->setEnabled(dense);
    ui.sbHeiDensity->setEnabled(dense);
    ui.comboBoxFilter->setEnabled(ui.pushButtonResizeContent->isChecked());
}

// Keeps exactly one of the three pairs locked after a click. Qt has already toggled the button, so
// `state` is the new one. The setChecked calls emit toggled but not clicked, so they do not lead
// back here.
void DialogResize::lockClicked(QAbstractButton *clicked)
{
    QPushButton *cycle[3] = {ui.pushButtonCanvasLock, ui.pushButtonMeasureLock, ui.pushButtonDensityLock};
    int i = 0;
    while (i < 3 && cycle[i] != clicked) ++i;
    if (i == 3) return;
    QPushButton *next = cycle[(i + 1) % 3], *last = cycle[(i + 2) % 3];
    const bool state = clicked->isChecked();
    // Equal neighbours mean that the clicked pair was the locked one and all three are now
    // checked, so another must be locked: canvas locks measure, measure locks density, and density
    // locks measure instead of its successor, canvas.
    if (next->isChecked() == last->isChecked()) {
        if (clicked == ui.pushButtonDensityLock) {
            ui.pushButtonMeasureLock->setChecked(!state);
            // Restores the link; if it was broken, on_pushButtonUnlink_toggled takes the current
            // proportions as the new ratios.
            ui.pushButtonUnlink->setChecked(false);
        } else {
            next->setChecked(!state);
        }
    } else {
        // The clicked pair was free and has just been locked, so `state` is false and both others
        // become free, including the one locked until now.
        next->setChecked(!state);
        last->setChecked(!state);
    }
}

// Applies a new pixel size v on axis a, 0 for width and 1 for height. The measure follows if it is
// free, at a fixed density; otherwise the density follows at a fixed measure.
void DialogResize::pixelEdit(int a, int v)
{
    busy = true;
    const bool linked = isLinked();
    const int b = 1 - a;
    int p[2] = {newSize.width(), newSize.height()};
    double m[2] = {measure.width(), measure.height()};
    double d[2] = {density.width(), density.height()};
    p[a] = v;
    // At 800 by 600 the ratio is about 1.333, so a width of 400 gives a height of 300, and the
    // other way round.
    if (linked) p[b] = a == 0 ? qRound(p[0] / pixelAspect) : qRound(p[1] * pixelAspect);
    if (ui.pushButtonMeasureLock->isChecked()) {
        m[a] = quotient(p[a], d[a]) * 25.4 * system(a);
        // Derived from the measure's own ratio and not from the rounded pixels: a width of 100 at
        // a ratio of 1.5 gives 67 pixels, but the measure keeps its exact proportion.
        if (linked) m[b] = a == 0 ? m[0] / measureAspect : m[1] * measureAspect;
    } else if (ui.pushButtonDensityLock->isChecked()) {
        d[a] = quotient(p[a], m[a]) * 25.4 * system(a);
        if (linked) d[b] = a == 0 ? d[0] / densityAspect : d[1] * densityAspect;
    }
    newSize = QSize(p[0], p[1]);
    measure = QSizeF(m[0], m[1]);
    density = QSizeF(d[0], d[1]);
    updateFields(false);
    busy = false;
    // Sent once members and boxes agree, so a receiver reads the final size.
    emit okClicked();
}

// The same scheme for an edited measure: the pixels follow if they are free, otherwise the density
// does.
void DialogResize::measureEdit(int a, double v)
{
    busy = true;
    const bool linked = isLinked();
    const int b = 1 - a;
    int p[2] = {newSize.width(), newSize.height()};
    double m[2] = {measure.width(), measure.height()};
    double d[2] = {density.width(), density.height()};
    const double m0[2] = {initialMeasure.width(), initialMeasure.height()};
    // Back to millimetres, the inverse of updateFields: 5.08 cm, 2 inches or 100 % of a 50.8 mm
    // start all give 50.8.
    switch (ui.cbTypeMeasure->currentIndex()) {
    case 1: v *= 10; break;
    case 2: v *= 25.4; break;
    case 3: v = v / 100 * m0[a]; break;
    default: break;
    }
    m[a] = v;
    if (linked) m[b] = a == 0 ? m[0] / measureAspect : m[1] * measureAspect;
    if (ui.pushButtonCanvasLock->isChecked()) {
        // 50.8 mm at 300 per inch give 50.8 * 300 / 25.4 = 600. The pixels are rounded to a whole
        // number, while the measure keeps the entered value.
        p[a] = qRound(m[a] * d[a] / (system(a) * 25.4));
        if (linked) p[b] = a == 0 ? qRound(p[0] / pixelAspect) : qRound(p[1] * pixelAspect);
    } else if (ui.pushButtonDensityLock->isChecked()) {
        d[a] = quotient(p[a], m[a]) * 25.4 * system(a);
        if (linked) d[b] = a == 0 ? d[0] / densityAspect : d[1] * densityAspect;
    }
    newSize = QSize(p[0], p[1]);
    measure = QSizeF(m[0], m[1]);
    density = QSizeF(d[0], d[1]);
    updateFields(false);
    busy = false;
}

void DialogResize::densityEdit(int a, double v)
{
    busy = true;
    const bool linked = isLinked();
    const int b = 1 - a;
    int p[2] = {newSize.width(), newSize.height()};
    double m[2] = {measure.width(), measure.height()};
    double d[2] = {density.width(), density.height()};
    if (ui.cbTypeDensity->currentIndex() == 1) v *= 2.54;
    d[a] = v;
    if (linked) d[b] = a == 0 ? d[0] / densityAspect : d[1] * densityAspect;
    if (ui.pushButtonMeasureLock->isChecked()) {
        m[a] = quotient(p[a], d[a]) * 25.4 * system(a);
        if (linked) m[b] = a == 0 ? m[0] / measureAspect : m[1] * measureAspect;
    } else if (ui.pushButtonCanvasLock->isChecked()) {
        p[a] = qRound(m[a] * d[a] / (system(a) * 25.4));
        if (linked) p[b] = a == 0 ? qRound(p[0] / pixelAspect) : qRound(p[1] * pixelAspect);
    }
    newSize = QSize(p[0], p[1]);
    measure = QSizeF(m[0], m[1]);
    density = QSizeF(d[0], d[1]);
    updateFields(false);
    busy = false;
}

// Ignored while busy is set, as when updateFields writes the boxes; without this guard such a
// write would start another calculation.
void DialogResize::on_sbWid_valueChanged(int v)
{
    if (!busy) pixelEdit(0, v);
}

void DialogResize::on_sbHei_valueChanged(int v)
{
    if (!busy) pixelEdit(1, v);
}

void DialogResize::on_sbWidMeasure_valueChanged(double v)
{
    if (!busy) measureEdit(0, v);
}

void DialogResize::on_sbHeiMeasure_valueChanged(double v)
{
    if (!busy) measureEdit(1, v);
}

void DialogResize::on_sbWidDensity_valueChanged(double v)
{
    if (!busy) densityEdit(0, v);
}

void DialogResize::on_sbHeiDensity_valueChanged(double v)
{
    if (!busy) densityEdit(1, v);
}

void DialogResize::on_sbSystemX_valueChanged(int)
{
    if (!busy) updateFields(true);
}

void DialogResize::on_sbSystemY_valueChanged(int)
{
    if (!busy) updateFields(true);
}

// A change of unit alters the display alone; the members stay in millimetres.
void DialogResize::on_cbTypeMeasure_currentIndexChanged(int)
{
    if (!busy) updateFields(true);
}

void DialogResize::on_cbTypeDensity_currentIndexChanged(int)
{
    if (!busy) updateFields(true);
}

// Acts on relinking: the proportions reached while unlinked become the new ratios, so 800 by 400
// gives a pixel ratio of 2.
void DialogResize::on_pushButtonUnlink_toggled(bool on)
{
    if (on) return;
    pixelAspect = quotient(newSize.width(), newSize.height());
    measureAspect = measure.width() / measure.height();
    densityAspect = density.width() / density.height();
}

void DialogResize::on_pushButtonCanvasLock_clicked()
{
    lockClicked(ui.pushButtonCanvasLock);
    updateEnabled();
}

void DialogResize::on_pushButtonMeasureLock_clicked()
{
    lockClicked(ui.pushButtonMeasureLock);
    updateEnabled();
}

void DialogResize::on_pushButtonDensityLock_clicked()
{
    lockClicked(ui.pushButtonDensityLock);
    updateEnabled();
}

void DialogResize::ResizeTypeChanged()
{
    const bool contents = ui.pushButtonResizeContent->isChecked();
    // With an anchor chosen, pixels and measure are free and the density is locked, so an edit of
    // one derives the other at a constant density.
    if (!contents) {
        ui.pushButtonCanvasLock->setChecked(true);
        ui.pushButtonMeasureLock->setChecked(true);
        for (QWidget *w : {static_cast<QWidget *>(ui.sbWid), static_cast<QWidget *>(ui.sbHei),
                           static_cast<QWidget *>(ui.sbWidMeasure), static_cast<QWidget *>(ui.sbHeiMeasure),
                           static_cast<QWidget *>(ui.cbTypeMeasure)})
            w->setEnabled(true);
        ui.pushButtonDensityLock->setChecked(false);
        ui.pushButtonDensityLock->setEnabled(false);
        for (QWidget *w : {static_cast<QWidget *>(ui.sbWidDensity), static_cast<QWidget *>(ui.sbHeiDensity),
                           static_cast<QWidget *>(ui.cbTypeDensity), static_cast<QWidget *>(ui.comboBoxFilter)})
            w->setEnabled(false);
    } else {
        ui.pushButtonDensityLock->setEnabled(true);
        ui.cbTypeDensity->setEnabled(true);
        ui.comboBoxFilter->setEnabled(true);
        ui.sbWidDensity->setEnabled(false);
        ui.sbHeiDensity->setEnabled(false);
    }
    emit okClicked();
}

// Returns to the values taken at the start, with the ratios that belong to them, and to an angle
// of 0.
void DialogResize::Reset()
{
    busy = true;
    newSize = initialSize;
    measure = initialMeasure;
    density = initialDensity;
    pixelAspect = quotient(newSize.width(), newSize.height());
    measureAspect = measure.width() / measure.height();
    densityAspect = density.width() / density.height();
    ui.horizontalSliderAngle->setTracking(true);
    // busy keeps the slider's slot from writing into the angle box. The box's own slot is not
    // guarded and may emit okClicked here, by which time the sizes are already restored.
    ui.horizontalSliderAngle->setValue(0);
    ui.doubleSpinBoxAngle->setValue(0.0);
    updateFields(true);
    busy = false;
    emit okClicked();
}

// Accepts the dialog: okClicked goes out while the window is still open, then the density is
// stored, and after that the window closes. The mode returns to 0 for the next use.
void DialogResize::on_pushButton_clicked()
{
    emit okClicked();
    if (Layer *main = document ? document->mainLayer() : nullptr) {
        // Back to the thousandfold integers that takeDensityAndMeasure divides by 1000: 300
        // becomes 300000. Image and backup get the same values, so they agree.
        const int dx = int(density.width() * 1000), dy = int(density.height() * 1000);
        main->image().setDpi(dx, dy);
        main->backup().setDpi(dx, dy);
    }
    close();
    emit closeSig();
    setDialogMode(0);
    if (draw) draw->resetGlobalMaxRefs();
}

void DialogResize::on_pushButtonReset_clicked()
{
    Reset();
    emit okClicked();
}

void DialogResize::on_pushButtonClose_clicked()
{
    close();
    emit closeSig();
    setDialogMode(0);
}

// Takes density, measure and size of the main layer as the new reference; null and other layers
// are ignored.
void DialogResize::layerChangedSlot(Layer *l)
{
    if (!l || l->kind() != Layer::kMain) return;
    takeDensityAndMeasure(l);
    initialSize = newSize = QSize(l->image().width(), l->image().height());
    double ax, ay;
    getAspectRatio(&ax, &ay, false);
    emit scaleFactor(ax, ay);
    emit scaleFactorChanged();
}

// Shows an angle in both box and slider. A negative one is moved by a single turn: -90 becomes
// 270.
void DialogResize::changeAngle(double a)
{
    if (a < 0) a += 360;
    // Without busy, 12.5 would move the slider to 13, and the slider's slot would then overwrite
    // the box with 13. The old value is put back because a caller may have set busy itself.
    const bool was = busy;
    busy = true;
    ui.doubleSpinBoxAngle->setValue(a);
    ui.horizontalSliderAngle->setValue(qRound(a));
    busy = was;
}

// Treats w as an entered width, so with the link on the height follows from the ratio; h is
// compared with the result and a difference is logged.
void DialogResize::changeSize(int w, int h)
{
    pixelEdit(0, w);
    if (newSize.height() != h) qDebug().noquote() << "DialogResize::changeSize() - height";
}

void DialogResize::on_horizontalSliderAngle_sliderMoved(int v)
{
    if (busy) return;
    ui.doubleSpinBoxAngle->setValue(v);
}

// A drag can reach both this slot and the one above, but the box signals just real changes, so a
// second call with the same value has no effect.
void DialogResize::on_horizontalSliderAngle_valueChanged(int v)
{
    if (busy) return;
    ui.doubleSpinBoxAngle->setValue(v);
}

// Not guarded by busy, so an angle set by changeAngle or Reset is announced too if it differs from
// the one shown.
void DialogResize::on_doubleSpinBoxAngle_valueChanged(double) { emit okClicked(); }
