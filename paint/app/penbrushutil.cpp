/*
 * Builds the side panel that holds the two drawing colours, the line width with the brush switch,
 * and a read-out of position, selection size and colour. PenBrushUtil creates the three child
 * widgets, hands incoming slot calls down to them and re-emits their signals, so outside code can
 * connect to the panel. ColorChangeBtn keeps two brushes, two palette indices (-1 for none) and
 * editTarget, which decides the square that new colours go to. The panel connects to its children
 * after building them, so initPenBrush() has to run once listeners are connected, or they miss the
 * first pen. CoordsWidget depends on setArea() before it can turn rows into bottom-up positions.
 */
#include "penbrushutil.h"

#include "brushlist.h"
#include "colordialog.h"
#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "selecttool.h"
#include "settings.h"
#include "toolpanels.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/qdrawutil.h>

// --- the colour squares ---

ColorChangeBtn::ColorChangeBtn(QWidget *parent, const char *name)
    : QWidget(parent), swapPixmap(new QPixmap(iconFilePath("swap-colors")))
{
    setObjectName(QString::fromLatin1(name));
    colorDialog_ = new VelmColorDialog(parent, name, false);
    connect(colorDialog_, &VelmColorDialog::colorChg, this, &ColorChangeBtn::colorChgSlot);
    connect(this, &ColorChangeBtn::setCurrentColor, colorDialog_, &VelmColorDialog::colorChgSlot);
    // At 80 x 60 the two squares span x 16 to 67 and y 11 to 52, so this minimum keeps both inside
    // the widget.
    setMinimumSize(sizeHint());
    refresh(0);
}

// A QPixmap is not a QObject, so no parent frees it and the delete here is needed.
ColorChangeBtn::~ColorChangeBtn() { delete swapPixmap; }

// Both squares are placed from the widget's centre and overlap on purpose: at 80 x 60 the
// foreground starts at (16, 11) and the background at (33, 28). Painting and hit testing both use
// these functions, so a change here moves the two together.
QRect ColorChangeBtn::foregroundRect() const { return QRect(width() / 2 - 24, height() / 2 - 19, 35, 25); }
QRect ColorChangeBtn::backgroundRect() const { return QRect(width() / 2 - 7, height() / 2 - 2, 35, 25); }

QRect ColorChangeBtn::swapRect() const
{
    // QRect::right() is the last column inside the rectangle, so adding 5 leaves four free columns
    // before the icon.
    const QRect fg = foregroundRect();
    return QRect(QPoint(fg.right() + 5, fg.top()), swapPixmap->size());
}

// The channel sum runs from 0 to 765 and is split near the middle: grey 126 gives 378 and a white
// number, grey 127 gives 381 and a black one.
QColor ColorChangeBtn::numberColour(QRgb c)
{
    return qRed(c) + qGreen(c) + qBlue(c) < 381 ? Qt::white : Qt::black;
}

void ColorChangeBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect fg = foregroundRect(), bg = backgroundRect();
    // Numbers need both indices; if either is -1, neither square shows one.
    const bool numbers = fgIndex != -1 && bgIndex != -1;
    const int first = numbers ? getFirstPaletteColor() : 0;
    // The background goes first so that the foreground covers the overlap. The fourth argument
    // draws the rectangle sunken, which marks the current target.
    qDrawShadeRect(&p, bg, palette(), editTarget == 1, 2, 0, &bgBrush);
    if (numbers) {
        p.setPen(numberColour(background()));
        p.drawText(bg, Qt::AlignCenter, QString::number(bgIndex + first));
    }
    qDrawShadeRect(&p, fg, palette(), editTarget == 0, 2, 0, &fgBrush);
    if (numbers) {
        p.setPen(numberColour(foreground()));
        p.drawText(fg, Qt::AlignCenter, QString::number(fgIndex + first));
    }
    p.drawPixmap(swapRect().topLeft(), *swapPixmap);
}

void ColorChangeBtn::press(const QPoint &p)
{
    // The foreground is tested first because it lies on top; a click in the overlap must pick the
    // square that is seen there. The swap icon leaves editTarget as it was.
    if (foregroundRect().contains(p)) {
        editTarget = 0;
        emit setColorSigIndx(fgIndex);
    } else if (backgroundRect().contains(p)) {
        editTarget = 1;
        emit setColorSigIndx(bgIndex);
    } else if (swapRect().contains(p)) {
        swap();
    }
    update();
}

void ColorChangeBtn::mousePressEvent(QMouseEvent *e) { press(e->position().toPoint()); }

// Qt delivers the second press of a double click as this event instead of a mouse press, so
// press() has to be called here too, before the chooser opens.
void ColorChangeBtn::mouseDoubleClickEvent(QMouseEvent *e)
{
    press(e->position().toPoint());
    showColorDialog();
}

void ColorChangeBtn::showColorDialog()
{
    colorDialog_->show();
    colorDialog_->raise();
    colorDialog_->activateWindow();
}

// Brushes and indices are exchanged before the first signal, so a listener that reads the getters
// finds colour and index already matching. The target square stays the same, so the last signal
// reports the index that has just moved into it.
void ColorChangeBtn::swap()
{
    std::swap(fgBrush, bgBrush);
    std::swap(fgIndex, bgIndex);
    emit fgChanged(foreground());
    emit bgChanged(background());
    emit fgChangedIndx(fgIndex);
    emit bgChangedIndx(bgIndex);
    emit setColorSigIndx(editTarget == 0 ? fgIndex : bgIndex);
    update();
}

// Changes the colour but keeps the palette index, and sends setColorSig, which the panel passes on
// with its record flag set. The setColorSlot() overloads do not send that signal.
void ColorChangeBtn::setForeground(const QColor &c)
{
    fgBrush = QBrush(c);
    update();
    emit fgChanged(c.rgb());
    emit fgChangedIndx(fgIndex);
    emit setColorSig(c.rgb());
}

void ColorChangeBtn::setBackground(const QColor &c)
{
    bgBrush = QBrush(c);
    update();
    emit bgChanged(c.rgb());
    emit bgChangedIndx(bgIndex);
    emit setColorSig(c.rgb());
}

// The chooser's live colour; the chooser is not fed back while it is taken.
void ColorChangeBtn::colorChgSlot(QRgb c)
{
    disconnect(this, &ColorChangeBtn::setCurrentColor, colorDialog_, &VelmColorDialog::colorChgSlot);
    // Two squares on the same palette entry must keep one colour, so both are set. The -1 test
    // keeps squares without an index independent, although their indices are equal too.
    if (fgIndex == bgIndex && fgIndex != -1) {
        setForeground(QColor::fromRgb(c));
        setBackground(QColor::fromRgb(c));
    } else if (editTarget == 0) {
        setForeground(QColor::fromRgb(c));
    } else {
        setBackground(QColor::fromRgb(c));
    }
    // Restores the link taken away above; without it later palette or view picks would no longer
    // reach the chooser.
    connect(this, &ColorChangeBtn::setCurrentColor, colorDialog_, &VelmColorDialog::colorChgSlot);
}

// A palette cell: its colour and number go to the target square, and to
// both when they share the entry.
void ColorChangeBtn::setColorSlot(QRgb c, int index)
{
    auto set = [&](int which) {
        if (which == 0) {
            fgBrush = QBrush(QColor::fromRgb(c));
            fgIndex = index;
            emit fgChangedIndx(index);
        } else {
            bgBrush = QBrush(QColor::fromRgb(c));
            bgIndex = index;
            emit bgChangedIndx(index);
        }
        emit setCurrentColor(c);
    };
    set(editTarget);
    // update() merely queues a repaint, so the change that may follow below is still included in
    // it.
    update();
    // Tested after the target has its new index. With foreground 3, background 5 and the
    // foreground as target, picking cell 5 makes both 5, so the background also takes the colour
    // given for that entry.
    if (fgIndex == bgIndex) set(1 - editTarget);
}

// A colour picked in the view.
void ColorChangeBtn::setColorSlot(QRgb c)
{
    // The index is left alone here, and its signal repeats the old value beside the new colour.
    if (editTarget == 0) {
        fgBrush = QBrush(QColor::fromRgb(c));
        emit fgChanged(c);
        emit fgChangedIndx(fgIndex);
    } else {
        bgBrush = QBrush(QColor::fromRgb(c));
        emit bgChanged(c);
        emit bgChangedIndx(bgIndex);
    }
    emit setCurrentColor(c);
    update();
}

// The first pair is the foreground, despite the order in the name. The foreground also becomes the
// target again, and the chooser is not told of the colours.
void ColorChangeBtn::setBgFgIndxCol(int i1, QRgb c1, int i2, QRgb c2)
{
    editTarget = 0;
    fgBrush = QBrush(QColor::fromRgb(c1));
    fgIndex = i1;
    emit fgChangedIndx(i1);
    bgBrush = QBrush(QColor::fromRgb(c2));
    bgIndex = i2;
    emit bgChangedIndx(i2);
    update();
}

void ColorChangeBtn::refresh(int n)
{
    // The indices are dropped together, and just when neither is below n: refresh(0) turns 2 and 5
    // into -1 and -1. The signals below go out in either case, so a call also re-announces the
    // present state.
    if (!(n > fgIndex) && !(n > bgIndex)) fgIndex = bgIndex = -1;
    emit fgChanged(foreground());
    emit bgChanged(background());
    emit fgChangedIndx(fgIndex);
    emit bgChangedIndx(bgIndex);
    update();
}

// --- line width and brush switch ---

PenBrushSet::PenBrushSet(QWidget *parent, const char *name) : QFrame(parent)
{
    setObjectName(QString::fromLatin1(name));
    lineSize_ = new QSpinBox(this);
    lineSize_->setObjectName(QStringLiteral("line size widget"));
    lineSize_->setRange(1, 999);
    brushCheck = new QCheckBox(messageText(722), this);
    // Clicking the box must not take the keyboard focus away from the widget that has it.
    brushCheck->setFocusPolicy(Qt::NoFocus);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(2);
    auto *row = new QHBoxLayout();
    main->addItem(new QSpacerItem(0, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addWidget(lineSize_);
    row->addItem(new QSpacerItem(5, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    main->addLayout(row);
    main->addWidget(brushCheck);
    main->addItem(new QSpacerItem(0, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Connected after setRange(), which moves the box from its default 0 to 1; that change
    // therefore sends no pen, and init() does it later.
    connect(lineSize_, &QSpinBox::valueChanged, this, &PenBrushSet::lineSizeSlot);
    connect(brushCheck, &QCheckBox::clicked, this, &PenBrushSet::brushStyleSlot);
}

void PenBrushSet::init()
{
    brushStyleSlot();
    // 0 yields the same pen as 1, the value the spin box starts with.
    lineSizeSlot(0);
}

// Width 1 is the cosmetic one-pixel pen (width 0); thick lines make sense
// only for it.
void PenBrushSet::lineSizeSlot(int w)
{
    // 1 becomes 0 and enables thick lines; 2 stays 2 and disables them. The panel holding that
    // option may not exist yet, hence the null test below.
    const int width = w == 1 ? 0 : w;
    emit lineSizeChg(QPen(QBrush(Qt::white), width, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    if (CommonProp *common = CommonProp::instance()) common->enableThickLines(width < 2);
}

void PenBrushSet::brushStyleSlot() { PictolBrushList::instance()->setCustomBrushOn(brushCheck->isChecked()); }

// setChecked() does not emit clicked(), the signal that is connected, so the slot has to be called
// by hand.
void PenBrushSet::toggleBrush()
{
    brushCheck->setChecked(!brushCheck->isChecked());
    brushStyleSlot();
}

// The spin box clamps to 1 to 999. A step at either end changes nothing and so sends no new pen.
void PenBrushSet::increaseLineSize() { lineSize_->setValue(lineSize_->value() + 1); }
void PenBrushSet::decreaseLineSize() { lineSize_->setValue(lineSize_->value() - 1); }
int PenBrushSet::lineSize() const { return lineSize_->value(); }

// --- the read-out ---

CoordsWidget::CoordsWidget(QWidget *parent, const char *name) : QFrame(parent)
{
    setObjectName(QString::fromLatin1(name));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    xCaption = new QLabel(messageText(300), this);
    yCaption = new QLabel(messageText(301), this);
    xCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    yCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    xValue = new QLabel(this);
    yValue = new QLabel(this);
    infoLabel = new QLabel(this);
    infoLabel->setAlignment(Qt::AlignCenter);
    auto *main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("cordsWidLayout"));
    main->setContentsMargins(1, 1, 1, 1);
    main->setSpacing(1);
    auto *both = new QHBoxLayout();
    for (auto [caption, value] : {std::pair{xCaption, xValue}, std::pair{yCaption, yValue}}) {
        auto *row = new QHBoxLayout();
        row->addWidget(caption);
        row->addWidget(value);
        both->addLayout(row);
    }
    main->addLayout(both);
    main->addWidget(infoLabel);
}

QString CoordsWidget::xText() const { return xValue->text(); }
QString CoordsWidget::yText() const { return yValue->text(); }
QString CoordsWidget::infoText() const { return infoLabel->text(); }

void CoordsWidget::showCoords(int x, int y)
{
    // A position outside the area leaves the last values standing. The initial empty area contains
    // no point, so nothing appears before setArea().
    if (!area.contains(x, y)) return;
    if (x >= 0) xValue->setText(QString::number(x + 1));
    // With a height of 100, row 0 reads 100 and row 99 reads 1.
    if (y >= 0) yValue->setText(QString::number(area.height() - y));
}

void CoordsWidget::showSelection(QRect r)
{
    infoLabel->setText(messageText(302).arg(r.width()).arg(r.height()));
    if (selectProp) {
        selectProp->setPosX(r.left() + 1);
        // Gives the selection's bottom row in the same count as showCoords(): height 100, top 10
        // and 20 rows end at row 29, and 100 - 10 - 20 + 1 = 71 = 100 - 29.
        selectProp->setPosY(area.height() - r.top() - r.height() + 1);
    }
}

void CoordsWidget::clearSelection() { infoLabel->clear(); }

// i is the palette index + 1, 0 on a true-colour layer.
void CoordsWidget::setRGB(uchar r, uchar g, uchar b, int i)
{
    if (i != 0)
        infoLabel->setText(messageText(303).arg(i + getFirstPaletteColor() - 1).arg(r).arg(g).arg(b));
    else
        infoLabel->setText(messageText(304).arg(r).arg(g).arg(b));
}

// --- the panel ---

PenBrushUtil::PenBrushUtil(QWidget *parent, const char *name, PictolDoc *d) : QWidget(parent), doc(d)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    colorBtn = new ColorChangeBtn(this, "ColorChangeBtn");
    penBrushSet = new PenBrushSet(this, "penBrushSet");
    coords = new CoordsWidget(this, "coords widget");
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    auto *first = new QHBoxLayout();
    auto spacer = [] { return new QSpacerItem(10, 0, QSizePolicy::Expanding, QSizePolicy::Minimum); };
    first->addItem(spacer());
    first->addWidget(penBrushSet);
    first->addItem(spacer());
    first->addWidget(colorBtn);
    first->addItem(spacer());
    auto *second = new QHBoxLayout();
    second->addWidget(coords);
    mainLayout->addLayout(first);
    mainLayout->addLayout(second);
    connect(colorBtn, &ColorChangeBtn::fgChanged, this, &PenBrushUtil::fgChanged);
    connect(colorBtn, &ColorChangeBtn::bgChanged, this, &PenBrushUtil::bgChanged);
    connect(colorBtn, &ColorChangeBtn::fgChangedIndx, this, &PenBrushUtil::fgChangedIndx);
    connect(colorBtn, &ColorChangeBtn::bgChangedIndx, this, &PenBrushUtil::bgChangedIndx);
    connect(colorBtn, &ColorChangeBtn::setColorSigIndx, this, &PenBrushUtil::setColorSigIndx);
    // This one goes through sendColorSig() because the panel's signal carries an extra bool.
    connect(colorBtn, &ColorChangeBtn::setColorSig, this, &PenBrushUtil::sendColorSig);
    connect(penBrushSet, &PenBrushSet::lineSizeChg, this, &PenBrushUtil::lineSizeChg);
    connect(penBrushSet, &PenBrushSet::brushChg, this, &PenBrushUtil::brushChg);
}

void PenBrushUtil::addWidget(QWidget *w) { mainLayout->addWidget(w, 0); }
void PenBrushUtil::setSelectProp(SelectProp *panel) { coords->setSelectProp(panel); }
void PenBrushUtil::initPenBrush() { penBrushSet->init(); }

void PenBrushUtil::layerChangedSlot(Layer *layer)
{
    if (!layer) return;
    // The area must be updated before showSelection() below, which uses its height to work out the
    // vertical position.
    if (doc && doc->mainLayer()) coords->setArea(doc->mainLayer()->rect());
    // Image type 2 drops the palette indices, so the squares stop showing numbers while keeping
    // their colours.
    if (layer->image().type() == 2) colorBtn->refresh(0);
    if (layer->kind() == 1 || layer->kind() == 2)
        coords->showSelection(layer->rect());
    else
        coords->clearSelection();
}

void PenBrushUtil::showCoords(int x, int y) { coords->showCoords(x, y); }
void PenBrushUtil::setRGB(uchar r, uchar g, uchar b, int index) { coords->setRGB(r, g, b, index); }
void PenBrushUtil::clearSizeSlot() { coords->clearSelection(); }
void PenBrushUtil::showSizeSlot(QRect r) { coords->showSelection(r); }
void PenBrushUtil::setColorSlot(QRgb colour) { colorBtn->setColorSlot(colour); }
void PenBrushUtil::setColorSlot(QRgb colour, int index) { colorBtn->setColorSlot(colour, index); }
void PenBrushUtil::colorChgSlot(QRgb colour) { colorBtn->colorChgSlot(colour); }
void PenBrushUtil::setBgFgIndxCol(int i1, QRgb c1, int i2, QRgb c2) { colorBtn->setBgFgIndxCol(i1, c1, i2, c2); }
void PenBrushUtil::sendColorSig(QRgb colour) { emit setColorSig(colour, true); }
void PenBrushUtil::showColorDialog() { colorBtn->showColorDialog(); }
void PenBrushUtil::swapColors() { colorBtn->swap(); }
void PenBrushUtil::toggleBrush() { penBrushSet->toggleBrush(); }
void PenBrushUtil::increaseLineSize() { penBrushSet->increaseLineSize(); }
void PenBrushUtil::decreaseLineSize() { penBrushSet->decreaseLineSize(); }
int PenBrushUtil::lineSize() const { return penBrushSet->lineSize(); }
