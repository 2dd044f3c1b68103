/*
 * Lets the user drag the four corners of a frame over the current layer, then resamples the area
 * under it with a projective map. activate() puts the corners on the layer's edges, the mouse
 * handlers move one grabbed corner at a time, and the dialog's OK signal runs doTransform().
 * Corners are kept in image pixels and only drawFrame() scales them to the view. The setUp flag
 * gates drawing, dragging and the reaction to layer changes.
 */
#include "freetransformtool.h"

#include "iconpath.h"
#include "layer.h"
#include "layerchange.h"
#include "messages.h"
#include "pictoldoc.h"
#include "toolhelpers.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

void Ui::FreeTransformDialogUI::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("FreeTransformDialogUI"));
    dialog->resize(226, 57);
    vboxLayout = new QVBoxLayout(dialog);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(3);
    vboxLayout->setContentsMargins(5, 5, 5, 5);
    hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(6);
    btnOk = new QPushButton(dialog);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnClose = new QPushButton(dialog);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    hboxLayout->addWidget(btnOk);
    hboxLayout->addWidget(btnClose);
    vboxLayout->addLayout(hboxLayout);
}

FreeTransformDialogUI::FreeTransformDialogUI(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // A null or empty name is skipped, so setupUi() finds no object name and puts in the class
    // name.
    if (name && *name) setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setupUi(this);
}

FreeTransformDialog::FreeTransformDialog(QWidget *parent, const char *name) : FreeTransformDialogUI(parent, name)
{
    setWindowTitle(messageText(736));
    btnOk->setText(messageText(3));
    btnClose->setText(messageText(86));
    connect(btnOk, &QPushButton::clicked, this, &FreeTransformDialog::okClicked);
    // By itself the button only raises closeSig(); hiding the window is left to the receiver.
    connect(btnClose, &QPushButton::clicked, this, &FreeTransformDialog::closeSig);
}

void FreeTransformDialog::closeEvent(QCloseEvent *e)
{
    emit closeSig();
    QDialog::closeEvent(e);
}

FreeTransformTool::FreeTransformTool(int kind, PictolDoc *doc, FreeTransformDialog *dialog, PropObject *props)
    : ToolBase(kind, props), doc(doc), freeDialog(dialog)
{
    setIcon(QPixmap(iconFilePath("transform-perspective")), tr("unskew"));
    setHasProperties(props != nullptr);
    if (dialog) {
        // CustomizeWindowHint turns off the default decorations, leaving the title and the close
        // button. Changing the flags hides a visible window, so this comes before any show().
        dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                               Qt::WindowCloseButtonHint);
        connect(dialog, &FreeTransformDialog::okClicked, this, &FreeTransformTool::doTransform);
    }
    if (doc) connect(doc, &PictolDoc::layerChanged, this, &FreeTransformTool::layerChangedSlot);
}

// The division needs nonzero zoom factors. At zoom 2 the view position 101 gives 50.5, cut to
// image pixel 50.
QPoint FreeTransformTool::imagePos(const QMouseEvent *e) const
{
    return QPoint(int(e->position().x() / zoomX), int(e->position().y() / zoomY));
}

void FreeTransformTool::resetState()
{
    const Layer *l = doc ? doc->currentLayer() : nullptr;
    grabbed = -1;
    if (!l) return;
    const QRect r = l->rect();
    // QRect's right and bottom are inclusive: a layer 100 wide at x = 0 puts its right corners at
    // 99, on the last pixel column.
    corners[0] = r.topLeft();
    corners[1] = r.topRight();
    corners[2] = r.bottomRight();
    corners[3] = r.bottomLeft();
    doc->refreshRect(frameArea());
}

QRect FreeTransformTool::frameArea() const
{
    int l = corners[0].x(), r = l, t = corners[0].y(), b = t;
    for (const QPoint &p : corners) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    return QRect(l - 5, t - 5, r - l + 10, b - t + 10);
}

void FreeTransformTool::enableOutlines(bool working)
{
    if (!doc) return;
    const Layer *current = doc->currentLayer();
    for (int i = 0; i < doc->layerCount(); ++i)
        if (Layer *l = doc->layer(i)) l->setOutlineEnabled(!(working && l == current));
}

void FreeTransformTool::activate()
{
    ToolBase::activate();
    // Set before resetState(), because afterRefresh() draws the frame only while setUp is true.
    setUp = true;
    enableOutlines(true);
    resetState();
    if (freeDialog) freeDialog->show();
}

void FreeTransformTool::deactivate()
{
    ToolBase::deactivate();
    if (!setUp) return;
    // Cleared before the refreshes below, so that afterRefresh() no longer draws the frame and the
    // repaint of its area wipes it off.
    setUp = false;
    grabbed = -1;
    enableOutlines(false);
    if (doc && doc->currentLayer()) {
        doc->refreshRect(frameArea());
        doc->refreshCurrentLayer();
    }
    if (freeDialog) freeDialog->hide();
}

void FreeTransformTool::layerChangedSlot(Layer *)
{
    if (!setUp) return;
    enableOutlines(true);
    if (!transforming) resetState();
}

int FreeTransformTool::cornerAt(int x, int y) const
{
    // The reach is in image pixels and grows when zoomed out: 10 at zoom 1, but 5 / 0.25 = 20 at
    // zoom 0.25. When corners lie on top of each other, the lowest index wins.
    const double t = std::max(10.0, 5.0 / ((zoomX + zoomY) / 2));
    for (int i = 0; i < 4; ++i)
        if (int(std::hypot(double(x - corners[i].x()), double(y - corners[i].y()))) <= t) return i;
    return -1;
}

void FreeTransformTool::mousePress(QMouseEvent *e, QPainter *)
{
    if (!setUp || !doc || !doc->currentLayer()) return;
    const QPoint p = imagePos(e);
    grabbed = cornerAt(p.x(), p.y());
    if (grabbed != -1) lastPoint = p;
}

void FreeTransformTool::mouseRelease(QMouseEvent *, QPainter *) { grabbed = -1; }

void FreeTransformTool::mouseMove(QMouseEvent *e, QPainter *)
{
    if (grabbed == -1 || !setUp || !doc || !doc->currentLayer()) return;
    const QPoint p = imagePos(e);
    corners[grabbed] = p;
    // The boxes of the left and right edges together span the whole new frame, and lastPoint adds
    // the spot the corner has just left. The margin of 10 covers the handles and the pen.
    const QRect a = QRect(corners[0], corners[3]).normalized() | QRect(corners[1], corners[2]).normalized() |
                    QRect(lastPoint, QSize(1, 1));
    doc->refreshRect(a.adjusted(-10, -10, 10, 10));
    lastPoint = p;
}

void FreeTransformTool::afterRefresh(QPainter *p)
{
    if (setUp && p && doc && doc->currentLayer()) drawFrame(p);
}

void FreeTransformTool::drawFrame(QPainter *p)
{
    p->save();
    // The pen thickens with the zoom, from 2 up to zoom 5 to 4 at zoom 8; the handles keep their
    // 10 view pixels.
    p->setPen(QPen(QColor(128, 128, 0), std::max(2, int(zoomX * 0.5)), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p->setBrush(Qt::NoBrush);
    QPoint v[4];
    for (int i = 0; i < 4; ++i) v[i] = QPoint(int(corners[i].x() * zoomX), int(corners[i].y() * zoomY));
    for (int i = 0; i < 4; ++i) p->drawLine(v[i], v[(i + 1) % 4]);
    for (const QPoint &c : v) p->drawRect(QRect(c.x() - 5, c.y() - 5, 10, 10));
    p->restore();
}

void FreeTransformTool::doTransform()
{
    if (!doc || !doc->currentLayer()) return;
    const QRect a = frameArea();
    QPoint q[4];
    // The corners become relative to the frame area, whose margin of 5 puts an undragged top left
    // corner at (5, 5).
    for (int i = 0; i < 4; ++i) q[i] = corners[i] - a.topLeft();
    ProjMatrix work, out;
    // A frame with three corners on one line has no projective map: nothing
    // is recorded and the layer stays as it is.
    if (quadToRect(0, 0, a.width(), a.height(), q, work, out) == -1) {
        QApplication::beep();
        return;
    }
    doc->putUndo(kChangeImage);
    // The frame stays where it is for a further correction.
    transforming = true;
    // A layerChanged signal raised during this call finds transforming set, so layerChangedSlot()
    // does not move the corners back to the layer's edges.
    doc->distortCurrentLayer(a.left(), a.top(), a.width(), a.height(), work.m);
    transforming = false;
    doc->refreshRect(a);
}
