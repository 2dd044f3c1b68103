/*
 * Builds the option panels and turns their clicks into calls on the main window or the shape tool.
 * The measure panel is laid out from a table whose row order matches the operation numbers, and
 * its slots pass those numbers to the window by a call looked up by name. The panel's values and
 * switches are not sent along; they stay in the widgets and are read through the accessors. The
 * shape panel works the same way: its apply button just tells the tool to draw, so the tool must
 * be set first.
 */
#include "drawpanels.h"

#include "drawtools.h"
#include "iconpath.h"
#include "messages.h"
#include "windowservices.h"

#include <QtCore/QMetaObject>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <iterator>

namespace {

// A null name becomes an empty object name.
void namedDraw(QWidget *w, const char *name) { w->setObjectName(QString::fromLatin1(name ? name : "")); }

// Carries out the main window's numbered operation n.
void runOperation(int n)
{
    // The window is reached through its services interface, so the cast finds the QObject behind
    // it; if there is none, the click does nothing. The slot is found by name at run time, so
    // renaming menuActivated or changing its int parameter breaks this without a compile error.
    // The direct connection runs the operation before the click handler returns.
    if (auto *window = dynamic_cast<QObject *>(&windowServices()))
        QMetaObject::invokeMethod(window, "menuActivated", Qt::DirectConnection, Q_ARG(int, n));
}

// One button of the measure panel. Row and column are cells of the outer grid, where rows 0 to 2
// belong to the labels and spin boxes; the icon name is also the button's object name, and the
// tool tip joins the two messages with a space.
struct MeasureButton {
    int row, column;
    const char *icon;
    int tipA, tipB;
    void (MeasureToolProp::*slot)();
    int operation;
};

// In the order of the operations they start, 23 .. 34.
const MeasureButton kMeasureButtons[] = {
    {3, 3, "tiltRight", 773, 774, &MeasureToolProp::tiltLeftClicked, 23},
    {3, 2, "tiltLeft", 773, 775, &MeasureToolProp::tiltRightClicked, 24},
    {4, 3, "tiltUp", 773, 776, &MeasureToolProp::tiltDownClicked, 25},
    {4, 2, "tiltDown", 773, 777, &MeasureToolProp::tiltUpClicked, 26},
    {5, 3, "splitHorizontal", 778, 46, &MeasureToolProp::splitHorizontalClicked, 27},
    {3, 4, "splitVertical", 778, 47, &MeasureToolProp::splitVerticalClicked, 28},
    {5, 4, "joinHorizontal", 779, 46, &MeasureToolProp::joinHorizontalClicked, 29},
    {4, 4, "joinVertical", 779, 47, &MeasureToolProp::joinVerticalClicked, 30},
    {3, 0, "left", 780, 774, &MeasureToolProp::moveLeftClicked, 31},
    {3, 1, "right", 780, 775, &MeasureToolProp::moveRightClicked, 32},
    {4, 0, "up", 780, 776, &MeasureToolProp::moveUpClicked, 33},
    {4, 1, "down", 780, 777, &MeasureToolProp::moveDownClicked, 34},
};

// The order fixes what indexedChecked, scaleChecked and bilinearChecked read as entries 0, 1 and
// 2. Each name serves as both object name and icon name.
const char *const kMeasureChecks[3] = {"convert-indexed", "transform-scale", "gradient-bilinear"};

}  // namespace

// --- the brush tool's panel ---

BrushToolProp::BrushToolProp(QWidget *parent, const char *name) : QWidget(parent)
{
    namedDraw(this, name);
    auto *box = new QVBoxLayout(this);
    cbStamp = new QCheckBox(messageText(723), this);
    cbStamp->setObjectName("cbStamp");
    // Clicking the box leaves the keyboard focus where it was.
    cbStamp->setFocusPolicy(Qt::NoFocus);
    box->addWidget(cbStamp);
    // The signal is passed straight on, so a change made by setStampChecked is announced like a
    // click, while setting the same state again is silent.
    connect(cbStamp, &QCheckBox::toggled, this, &BrushToolProp::stampModeToggle);
}

bool BrushToolProp::stampChecked() const { return cbStamp->isChecked(); }
void BrushToolProp::setStampChecked(bool on) { cbStamp->setChecked(on); }

// --- the measure panel ---

MeasureToolProp::MeasureToolProp(QWidget *parent, const char *name) : QWidget(parent)
{
    namedDraw(this, name);
    grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QGridLayout();
    // The inner grid takes rows 0 to 2 across all five columns, so its column widths do not depend
    // on the buttons below.
    grid->addLayout(inner, 0, 0, 3, 5);
    const char *const units[3] = {"point", "cm", "in"};
    // Pointers to the label members let the loop fill them in row order.
    QLabel **values[3] = {&lbPixels, &lbCm, &lbInch};
    const QString captions[3] = {QStringLiteral("X:"), QStringLiteral("Y:"), messageText(788)};
    for (int r = 0; r < 3; ++r) {
        inner->addWidget(new QLabel(QString::fromLatin1(units[r]), this), r, 0);
        *values[r] = new QLabel(QString(), this);
        (*values[r])->setObjectName(QString::fromLatin1(r == 0 ? "lbPixels" : r == 1 ? "lbCm" : "lbInch"));
        inner->addWidget(*values[r], r, 1);
        auto *caption = new QLabel(captions[r], this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        inner->addWidget(caption, r, 3);
        spins[r] = new QSpinBox(this);
        spins[r]->setObjectName(QString::fromLatin1(r == 0 ? "spinX" : r == 1 ? "spinY" : "spinThird"));
        // Values set outside this range are clamped by the spin box.
        spins[r]->setRange(0, 9999);
        spins[r]->setValue(0);
        spins[r]->setAlignment(Qt::AlignRight);
        inner->addWidget(spins[r], r, 4);
    }
    // The buttons array has twelve places, as many as the table has rows; a longer table needs a
    // longer array.
    for (size_t i = 0; i < std::size(kMeasureButtons); ++i) {
        const MeasureButton &b = kMeasureButtons[i];
        auto *btn = new QPushButton(this);
        btn->setObjectName(QString::fromLatin1(b.icon));
        btn->setIcon(QIcon(QPixmap(iconFilePath(b.icon))));
        btn->setToolTip(messageText(b.tipA) + QLatin1Char(' ') + messageText(b.tipB));
        grid->addWidget(btn, b.row, b.column);
        connect(btn, &QPushButton::clicked, this, b.slot);
        buttons[i] = btn;
    }
    for (int i = 0; i < 3; ++i) {
        checks[i] = new QCheckBox(this);
        checks[i]->setObjectName(QString::fromLatin1(kMeasureChecks[i]));
        checks[i]->setIcon(QIcon(QPixmap(iconFilePath(kMeasureChecks[i]))));
        checks[i]->setChecked(false);
        // Row 5 holds the checks in columns 0 to 2; the table puts buttons in its columns 3 and 4,
        // so no cell is used twice.
        grid->addWidget(checks[i], 5, i);
    }
}

QPushButton *MeasureToolProp::operationButton(int operation) const
{
    // Relies on the table starting at 23 without gaps: operation 27 is buttons[4]. Other numbers
    // give null.
    return operation >= 23 && operation <= 34 ? buttons[operation - 23] : nullptr;
}

void MeasureToolProp::showLength(int dx, int dy, double dpiX, double dpiY)
{
    // The factors are widened to double before multiplying, so large distances do not overflow
    // int.
    const double l = std::sqrt(double(dx) * dx + double(dy) * dy);
    // Both end pixels count, hence the extra one: (9, 0) shows 10 and (3, 4) shows 6.0. A straight
    // or zero distance is a whole number and gets no decimals.
    if (dx != 0 && dy != 0)
        lbPixels->setText(QString("%1").arg(l + 1.0, 0, 'f', 1));
    else
        lbPixels->setText(QString::number(int(l) + 1));
    // Without a positive resolution on both axes, the centimetre and inch labels keep their
    // previous text.
    if (dpiX > 0 && dpiY > 0) {
        // Each axis is divided by its own resolution before the length is taken, so unequal
        // resolutions work. The factor 1000 undoes the scaled resolution: 300 pixels at 300000
        // give 0.001, shown as 1.00 inch and 2.54 cm. The extra pixel is not counted here.
        const double ix = dx / dpiX, iy = dy / dpiY;
        const double v = std::sqrt(ix * ix + iy * iy) * 1000.0;
        lbCm->setText(QString("%1").arg(v * 2.54, 0, 'f', 2));
        lbInch->setText(QString("%1").arg(v, 0, 'f', 2));
    }
}

int MeasureToolProp::xValue() const { return spins[0]->value(); }
int MeasureToolProp::yValue() const { return spins[1]->value(); }
int MeasureToolProp::thirdValue() const { return spins[2]->value(); }
bool MeasureToolProp::indexedChecked() const { return checks[0]->isChecked(); }
bool MeasureToolProp::scaleChecked() const { return checks[1]->isChecked(); }
bool MeasureToolProp::bilinearChecked() const { return checks[2]->isChecked(); }

// Each slot's number must agree with the table row that connects it, since the click carries no
// number itself.
void MeasureToolProp::tiltLeftClicked() { runOperation(23); }
void MeasureToolProp::tiltRightClicked() { runOperation(24); }
void MeasureToolProp::tiltDownClicked() { runOperation(25); }
void MeasureToolProp::tiltUpClicked() { runOperation(26); }
void MeasureToolProp::splitHorizontalClicked() { runOperation(27); }
void MeasureToolProp::splitVerticalClicked() { runOperation(28); }
void MeasureToolProp::joinHorizontalClicked() { runOperation(29); }
void MeasureToolProp::joinVerticalClicked() { runOperation(30); }
void MeasureToolProp::moveLeftClicked() { runOperation(31); }
void MeasureToolProp::moveRightClicked() { runOperation(32); }
void MeasureToolProp::moveUpClicked() { runOperation(33); }
void MeasureToolProp::moveDownClicked() { runOperation(34); }

void MeasureToolProp::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // The flag is set before the marks call below, so that call already runs in the hidden state.
    setMeasureMarksHidden(true);
    drawMeasureMarks(nullptr, nullptr, 0, 0, 0, 0, 1.0, 1.0);
}

void MeasureToolProp::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // a measurement made after the panel comes back is shown again
    setMeasureMarksHidden(false);
}

// --- the panel of the shape tools ---

RectProp::RectProp(QWidget *parent, const char *name) : QWidget(parent)
{
    namedDraw(this, name);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto spin = [this](const char *n) {
        auto *s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(n));
        // The setters go through this range too: a negative coordinate becomes 0 and anything
        // above 65520 becomes 65520.
        s->setRange(0, 65520);
        s->setValue(0);
        return s;
    };
    auto check = [this](int message, const char *n) {
        auto *c = new QCheckBox(messageText(message), this);
        c->setObjectName(QString::fromLatin1(n));
        c->setChecked(false);
        // As in the brush panel, a click does not take the keyboard focus.
        c->setFocusPolicy(Qt::NoFocus);
        return c;
    };
    sbX1 = spin("sbX1");
    sbY1 = spin("sbY1");
    sbX2 = spin("sbX2");
    sbY2 = spin("sbY2");
    sbWidth = spin("sbWidth");
    sbHeight = spin("sbHeight");
    grid->addWidget(new QLabel(QStringLiteral("X1:"), this), 0, 0);
    grid->addWidget(sbX1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("X2:"), this), 0, 2);
    grid->addWidget(sbX2, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Y1:"), this), 1, 0);
    grid->addWidget(sbY1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y2:"), this), 1, 2);
    grid->addWidget(sbY2, 1, 3);
    grid->addWidget(new QLabel(messageText(23) + QLatin1Char(':'), this), 2, 0, 1, 2);
    grid->addWidget(sbWidth, 2, 3);
    grid->addWidget(new QLabel(messageText(22) + QLatin1Char(':'), this), 3, 0, 1, 2);
    grid->addWidget(sbHeight, 3, 3);
    cbCentre = check(781, "cbFromCentre");
    grid->addWidget(cbCentre, 4, 0, 1, 3);
    btnApply = new QPushButton(this);
    btnApply->setObjectName("btnApply");
    btnApply->setIcon(QIcon(QPixmap(iconFilePath("apply"))));
    grid->addWidget(btnApply, 4, 3);
    cbFullX = check(46, "cbFullWidth");
    grid->addWidget(cbFullX, 5, 0, 1, 2);
    cbFullY = check(47, "cbFullHeight");
    grid->addWidget(cbFullY, 5, 2, 1, 2);
    // Only the button starts a drawing; changes to the spin boxes are connected to nothing here,
    // so setters can update them freely.
    connect(btnApply, &QPushButton::clicked, this, &RectProp::rectOKClicked);
    connect(cbFullX, &QCheckBox::toggled, this, &RectProp::fullXToggled);
    connect(cbFullY, &QCheckBox::toggled, this, &RectProp::fullYToggled);
}

void RectProp::setMode(bool rectangle)
{
    // Hiding a box does not clear it: fromCentre can still return true in rectangle mode, and the
    // full-size boxes keep their state in the other mode. Callers must therefore take the mode
    // into account.
    cbFullX->setVisible(rectangle);
    cbFullY->setVisible(rectangle);
    cbCentre->setVisible(!rectangle);
}

bool RectProp::fromCentre() const { return cbCentre->isChecked(); }
bool RectProp::fullWidth() const { return cbFullX->isChecked(); }
bool RectProp::fullHeight() const { return cbFullY->isChecked(); }
int RectProp::x1Value() const { return sbX1->value(); }
int RectProp::y1Value() const { return sbY1->value(); }
int RectProp::x2Value() const { return sbX2->value(); }
int RectProp::y2Value() const { return sbY2->value(); }
int RectProp::widthValue() const { return sbWidth->value(); }
int RectProp::heightValue() const { return sbHeight->value(); }
void RectProp::setX1(int v) { sbX1->setValue(v); }
void RectProp::setY1(int v) { sbY1->setValue(v); }
void RectProp::setX2(int v) { sbX2->setValue(v); }
void RectProp::setY2(int v) { sbY2->setValue(v); }
void RectProp::setWidth(int v) { sbWidth->setValue(v); }
void RectProp::setHeight(int v) { sbHeight->setValue(v); }

void RectProp::fullXToggled(bool on)
{
    // At most one of the two boxes is checked, though both may be off. Clearing the other box
    // calls its slot with false, which does nothing, so the two slots cannot call each other
    // endlessly.
    if (on && cbFullY->isChecked()) cbFullY->setChecked(false);
}

void RectProp::fullYToggled(bool on)
{
    if (on && cbFullX->isChecked()) cbFullX->setChecked(false);
}

void RectProp::rectOKClicked()
{
    // The tool pointer is null until setTool is called, and a click before that is ignored.
    if (rectTool) rectTool->drawFromPanel();
}
