/*
 * Lets the user mark a rectangular or elliptical selection, reshape it, move it and merge it back,
 * and supplies the panel with its options and position. The selection itself lives in the document
 * as a layer; the tool only mirrors it in hasSelection and floating (0 no selection or just an
 * outline, 1 lifted), which it reads again on activation and on layerChanged. Hovering stores in
 * hitMode what the pointer is over, the press acts on that value, moves then shift a corner or the
 * whole layer, and the release writes the band into the document. So hitMode must be current
 * before a press. The panel passes its changes to windowServices(), not to the tool.
 */
#include "selecttool.h"

#include "iconpath.h"
#include "layer.h"
#include "layerchange.h"
#include "messages.h"
#include "pictoldoc.h"
#include "toolhelpers.h"
#include "windowservices.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QBitmap>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// --- shared by the selection tools ---

int currentSelectionType(const PictolDoc *doc)
{
    // Returns 0 for no selection, 1 for a region layer with a rectangle or ellipse outline and 2
    // for any other selection. The current layer is used untested below, so a nonzero
    // hasSelection() must come with a current layer.
    if (!doc || doc->hasSelection() == 0) return 0;
    const Layer *l = doc->currentLayer();
    if (l->kind() == Layer::kRegion &&
        (l->transformMode() == Layer::kShapeRect || l->transformMode() == Layer::kShapeEllipse))
        return 1;
    return 2;
}

// Half the zoom, but at least 2 view pixels: zoom 1 gives max(2, 0) = 2, and 3 is first reached at
// zoom 6.
int selectionPenWidth(double zoomX) { return std::max(2, int(zoomX * 0.5)); }

// Dash lengths count in pen widths. The pattern repeats every 4 + 44 = 48 widths and the six
// passes are shifted by 8, so the colours interleave evenly. The square caps stretch each dash
// from 4 to 5 widths, which leaves 3 free before the next colour. The figure is called six times
// and must trace the same path each time, or the colours would run over each other.
void drawSelectionPens(QPainter *p, double zoomX, const std::function<void(QPainter *)> &figure)
{
    if (!p) return;
    static const struct {
        QRgb colour;
        int offset;
    } passes[6] = {{qRgb(0, 0, 0), 0},       {qRgb(255, 255, 255), 8}, {qRgb(0, 255, 0), 16},
                   {qRgb(0, 255, 255), 24}, {qRgb(255, 0, 255), 32},  {qRgb(0, 0, 255), 40}};
    p->save();
    // Without this, a brush set by the caller would fill the figure in every pass.
    p->setBrush(Qt::NoBrush);
    for (const auto &pass : passes) {
        QPen pen(QColor(pass.colour), selectionPenWidth(zoomX), Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
        pen.setDashPattern({4, 44});
        pen.setDashOffset(pass.offset);
        p->setPen(pen);
        figure(p);
    }
    p->restore();
}

void selectionBeep() { windowServices().beep(); }

namespace {

// Ends the tool painter before the layer it paints on is merged away.
void endPainter(QPainter *p)
{
    // Null and already ended painters are accepted, so callers need not know whether a paint is
    // open.
    if (p && p->isActive()) p->end();
}

// The arrow keys' steps: left, right, up, down (0 for other keys).
struct ArrowSteps {
    int left = 0, right = 0, up = 0, down = 0;
    bool arrow = false;
};

ArrowSteps arrowSteps(const QKeyEvent *e)
{
    // Only Shift by itself gives the step of 10; Shift together with Ctrl falls back to 1, as with
    // no modifier.
    ArrowSteps s;
    // the keypad flag some keyboards add to the arrows is not a modifier here
    const int step = (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier ? 10 : 1;
    switch (e->key()) {
    case Qt::Key_Left: s.left = step; break;
    case Qt::Key_Right: s.right = step; break;
    case Qt::Key_Up: s.up = step; break;
    case Qt::Key_Down: s.down = step; break;
    default: return s;
    }
    s.arrow = true;
    return s;
}

}  // namespace

// --- the panel ---

SelectProp::SelectProp(QWidget *parent, const char *name) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    cbTransparent = new QCheckBox(messageText(784), this);
    cbTransparent->setObjectName("cbTransparent");
    cbTransparent->setChecked(true);
    cbMerge = new QCheckBox(messageText(785), this);
    cbMerge->setObjectName("cbMerge");
    grid->addWidget(cbTransparent, 0, 0, 1, 2);
    grid->addWidget(cbMerge, 0, 2, 1, 3);

    bgMode = new QGroupBox(this);
    bgMode->setObjectName("bgMode");
    auto *modes = new QHBoxLayout(bgMode);
    const struct {
        QRadioButton **button;
        const char *name, *icon;
        int tip;
    } radios[3] = {{&rbTransparency, "rbTransparency", "transparency", 636},
                   {&rbAdd, "rbAdd", "list-add", 190},
                   {&rbSubtract, "rbSubtract", "list-remove", 851}};
    for (const auto &r : radios) {
        *r.button = new QRadioButton(bgMode);
        (*r.button)->setObjectName(r.name);
        (*r.button)->setIcon(QIcon(QPixmap(iconFilePath(r.icon))));
        (*r.button)->setToolTip(messageText(r.tip));
        (*r.button)->setFocusPolicy(Qt::NoFocus);
        modes->addWidget(*r.button);
    }
    rbTransparency->setChecked(true);
    grid->addWidget(bgMode, 1, 0, 1, 5);

    // Each row gives the member pointer to fill, the grid cell and the slot. Top, centre Y and
    // bottom stack in column 4, which leaves columns 0 to 3 of rows 3 and 4 for the position
    // labels and boxes.
    const struct {
        QPushButton **button;
        const char *name, *icon;
        int row, column;
        void (SelectProp::*slot)();
    } aligns[6] = {{&btnAlignLeft, "btnAlignLeft", "align-left", 2, 0, &SelectProp::alignLeftClicked},
                   {&btnAlignRight, "btnAlignRight", "align-right", 2, 2, &SelectProp::alignRightClicked},
                   {&btnAlignBottom, "btnAlignBottom", "align-bottom", 4, 4, &SelectProp::alignBottomClicked},
                   {&btnAlignTop, "btnAlignTop", "align-top", 2, 4, &SelectProp::alignTopClicked},
                   {&btnAlignCenterX, "btnAlignCenterX", "align-centerX", 2, 1, &SelectProp::alignCenterXClicked},
                   {&btnAlignCenterY, "btnAlignCenterY", "align-centerY", 3, 4, &SelectProp::alignCenterYClicked}};
    for (const auto &a : aligns) {
        *a.button = new QPushButton(this);
        (*a.button)->setObjectName(a.name);
        (*a.button)->setIcon(QIcon(QPixmap(iconFilePath(a.icon))));
        grid->addWidget(*a.button, a.row, a.column);
        connect(*a.button, &QPushButton::clicked, this, a.slot);
    }

    lbX = new QLabel(QStringLiteral("X:"), this);
    lbX->setObjectName("lbX");
    lbY = new QLabel(QStringLiteral("Y:"), this);
    lbY->setObjectName("lbY");
    for (QLabel *l : {lbX, lbY}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(lbX, 3, 0);
    grid->addWidget(lbY, 4, 0);
    sbX = new QSpinBox(this);
    sbX->setObjectName("sbX");
    sbY = new QSpinBox(this);
    sbY->setObjectName("sbY");
    for (QSpinBox *b : {sbX, sbY}) {
        // QSpinBox starts with a range of 0 to 99, which would clamp the negative positions of a
        // selection left of or above the origin.
        b->setRange(-9999999, 9999999);
        b->setValue(0);
    }
    grid->addWidget(sbX, 3, 1, 1, 3);
    grid->addWidget(sbY, 4, 1, 1, 3);

    // Connected after the check marks and values are set, so building the panel reports nothing to
    // windowServices().
    connect(cbTransparent, &QCheckBox::toggled, this, &SelectProp::transparentButtonToggled);
    connect(cbMerge, &QCheckBox::toggled, this, &SelectProp::transparentButtonToggled);
    connect(sbX, &QSpinBox::valueChanged, this, &SelectProp::posXChanged);
    connect(sbY, &QSpinBox::valueChanged, this, &SelectProp::posYChanged);
    // nothing to align or place until a layer above the main layer is current
    setAlignEnabled(false);
}

int SelectProp::modeWith(const QCheckBox *check) const
{
    // One radio group serves both check boxes: the box decides whether there is a mode, the radio
    // decides which. With the initial settings transparencyMode() is 1 and mergeMode() is 0.
    if (!check->isChecked()) return 0;
    if (rbTransparency->isChecked()) return 1;
    if (rbAdd->isChecked()) return 2;
    if (rbSubtract->isChecked()) return 3;
    return 0;
}

int SelectProp::transparencyMode() const { return modeWith(cbTransparent); }
int SelectProp::mergeMode() const { return modeWith(cbMerge); }

// The boxes show the selection's place as the coordinates readout reports
// it; only a value the user types moves the selection.
void SelectProp::setPosX(int x)
{
    // A value beyond the limits is dropped and the box keeps its previous number.
    if (x < -65519 || x > 65519) return;
    // Without the blocker setValue() would raise posXChanged, and merely showing the position
    // would send it back as a move.
    const QSignalBlocker quiet(sbX);
    sbX->setValue(x);
}

void SelectProp::setPosY(int y)
{
    if (y < -65519 || y > 65519) return;
    const QSignalBlocker quiet(sbY);
    sbY->setValue(y);
}

void SelectProp::setAlignEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{btnAlignLeft, btnAlignRight, btnAlignBottom, btnAlignTop,
                                                        btnAlignCenterX, btnAlignCenterY, sbX, sbY})
        w->setEnabled(on);
}

void SelectProp::transparentButtonToggled(bool) { windowServices().selectionOptionsChanged(); }
// The argument is the alignment code: 0 left, 1 right, 2 top, 3 bottom, 4 centre X, 5 centre Y.
void SelectProp::alignLeftClicked() { windowServices().alignSelection(0); }
void SelectProp::alignRightClicked() { windowServices().alignSelection(1); }
void SelectProp::alignTopClicked() { windowServices().alignSelection(2); }
void SelectProp::alignBottomClicked() { windowServices().alignSelection(3); }
void SelectProp::alignCenterXClicked() { windowServices().alignSelection(4); }
void SelectProp::alignCenterYClicked() { windowServices().alignSelection(5); }
void SelectProp::posXChanged(int v) { windowServices().setSelectionX(v); }
void SelectProp::posYChanged(int v) { windowServices().setSelectionY(v); }

// --- the rectangle and ellipse selection ---

SelectTool::SelectTool(int kind, int shape_, PictolDoc *d, PropObject *p) : ToolBase(kind, p), shape(shape_), doc(d)
{
    cursor_ = QCursor(Qt::ArrowCursor);
    setIcons(QPixmap(iconFilePath("select-rectangular")), QPixmap(iconFilePath("select-ellipse")));
    setHasProperties(p != nullptr);
    if (doc) {
        connect(doc, &PictolDoc::layerChanged, this, &SelectTool::layerChangedSlot);
        connect(doc, &PictolDoc::MarchAnts, this, &SelectTool::refresh);
    }
}

QRect SelectTool::bandRect(int shape, QPoint c1, QPoint c2)
{
    // Both corners belong to the rectangle and may come in either order: x from 5 to 2 gives left
    // 2 and width 4. Equal corners give 1 x 1, never an empty rectangle.
    if (shape != 1) {
        return QRect(std::min(c1.x(), c2.x()), std::min(c1.y(), c2.y()), std::abs(c2.x() - c1.x()) + 1,
                     std::abs(c2.y() - c1.y()) + 1);
    }
    // c1 the centre, c2 a corner; per axis a positive extent covers
    // start .. start + n - 1, a negative one start + n - 1 .. start
    auto axis = [](int centre, int corner, int *start, int *count) {
        // With centre 10, corner 13 gives from 7 and n 6, so columns 7 to 12; corner 7 gives from
        // 13 and n -6, so start 6 and count 8, columns 6 to 13. Equal points give count 0, an
        // empty band.
        const int from = 2 * centre - corner, n = 2 * (corner - centre);
        if (n >= 0) {
            *start = from;
            *count = n;
        } else {
            *start = from + n - 1;
            *count = -n + 2;
        }
    };
    int left, width, top, height;
    axis(c1.x(), c2.x(), &left, &width);
    axis(c1.y(), c2.y(), &top, &height);
    return QRect(left, top, width, height);
}

int SelectTool::edgeTolerance(double z)
{
    // The result is in image pixels and grows as the view shrinks: zoom 0.5 gives int(-2.08) = -2
    // and so 6, zoom 0.25 gives 12. From zoom 1 up it is 3, then 2 at zooms 6 and 7, and 1 from 8
    // on. The zoom must be above zero for the logarithm.
    if (z < 1.0) return 3 * std::max(1, std::abs(int(3 * std::log(z))));
    const int t = int(z);
    return t > 7 ? 1 : t > 5 ? 2 : 3;
}

void SelectTool::layerChangedSlot(Layer *) { updateState(); }

void SelectTool::refresh()
{
    if (doc) doc->refreshCurrentLayer();
}

void SelectTool::updateState()
{
    // Falls back to "outside" until the next hover finds out what the pointer is over, since the
    // old hit may refer to a layer that is no longer current.
    hitMode = 1;
    if (currentSelectionType(doc) != 0) {
        floating = doc->currentLayerKind() ? 0 : 1;
        hasSelection = true;
    } else {
        floating = 0;
        hasSelection = false;
    }
}

void SelectTool::liftSelection()
{
    if (hasSelection && doc) doc->setCurrentLayerKind(false);
}

void SelectTool::activate()
{
    ToolBase::activate();
    updateState();
}

void SelectTool::deactivate()
{
    ToolBase::deactivate();
    liftSelection();
    // Forgets the last cursor sent, so the first sendCursor() after the tool is taken up again
    // emits even for the same shape.
    sentShape = -1;
    emit unsetCursor();
}

bool SelectTool::insideMainLayer(QPoint pt) const
{
    const Layer *main = doc ? doc->mainLayer() : nullptr;
    return main && main->rect().contains(pt);
}

QPoint SelectTool::clampToMain(QPoint pt) const
{
    const Layer *main = doc ? doc->mainLayer() : nullptr;
    if (!main) return pt;
    const QRect &r = main->rect();
    // The inner max keeps the upper bound from falling below 0 for an empty layer; std::clamp is
    // undefined when its bounds are reversed.
    return QPoint(std::clamp(pt.x(), 0, std::max(0, r.width() - 1)), std::clamp(pt.y(), 0, std::max(0, r.height() - 1)));
}

QPoint SelectTool::imagePos(const QMouseEvent *e) const
{
    // View to image coordinates, with the fraction cut off: at zoom 4, view column 11 lies in
    // image column 2.
    return QPoint(int(e->position().x() / zoomX), int(e->position().y() / zoomY));
}

void SelectTool::sendCursor(QCursor &c)
{
    if (int(c.shape()) == sentShape) return;
    sentShape = int(c.shape());
    emit setCursor(c);
}

void SelectTool::mousePress(QMouseEvent *e, QPainter *p)
{
    if (!doc || !doc->currentLayer()) return;
    const QPoint pt = imagePos(e);
    viewPos = e->position().toPoint();
    // Only a left press inside the main layer starts a drag; one outside it sets neither flag.
    if (e->button() == Qt::LeftButton && insideMainLayer(pt))
        dragging = true;
    else if (e->button() == Qt::RightButton)
        rightPressed = true;
    if (floating == 0) {
        if (hitMode == 0) {
            corner1 = corner2 = pt;
            doc->setCurrentLayerKind(false);
            // Set at once so that the drag begun by this same press takes the moving branch of
            // dragTo().
            floating = 1;
            windowServices().markSelectionLayer(true, doc->currentLayer());
        } else if (hitMode == 1) {
            corner1 = corner2 = pt;
            if (currentSelectionType(doc) == 1 && rightPressed) {
                endPainter(p);
                commitSelection(doc);
            }
        }
        // Hits 2 to 5 leave both corners as they were, because dragTo() shifts one coordinate of
        // the existing band.
        return;
    }
    corner1 = corner2 = pt;
    if (hitMode == 1 && rightPressed) {
        endPainter(p);
        commitSelection(doc);
        // The index is read after the commit, so the step counts from the layer the commit leaves
        // current.
        doc->selectLayer(doc->currentIndex() + 1);
    } else if (hitMode == 0) {
        windowServices().markSelectionLayer(true, doc->currentLayer());
        // Recorded at the press, before dragTo() shifts the layer for the first time.
        doc->putUndo(kChangePosition);
    }
}

void SelectTool::mouseMove(QMouseEvent *e, QPainter *)
{
    if (!doc || !doc->mainLayer()) return;
    prevViewPos = viewPos;
    viewPos = e->position().toPoint();
    const QPoint pt = clampToMain(imagePos(e));
    if (dragging)
        dragTo(pt);
    else
        updateHover(pt);
    if (shape == 0) {
        const QPoint prev(int(prevViewPos.x() / zoomX), int(prevViewPos.y() / zoomY));
        // The previous pointer pixel is added so that a shrinking band wipes its old outline: with
        // corner 1 at 10 and the pointer going from 20 back to 15, columns 10 to 20 are refreshed,
        // not 10 to 15. The ellipse is mirrored about its centre, so this pixel would not cover
        // its far side and the whole layer is refreshed instead.
        const QRect band = bandRect(0, corner1, corner2) | QRect(prev, QSize(1, 1));
        const int w = selectionPenWidth(zoomX);
        doc->refreshRect(band.adjusted(-w, -w, w, w));
    } else {
        doc->refreshCurrentLayer();
    }
}

void SelectTool::updateHover(QPoint pt)
{
    if (!hasSelection) {
        sendCursor(cursor_);
        return;
    }
    const int tx = edgeTolerance(zoomX), ty = edgeTolerance(zoomY);
    const int x = pt.x(), y = pt.y();
    const int x1 = corner1.x(), y1 = corner1.y(), x2 = corner2.x(), y2 = corner2.y();
    // A band less than 2 pixels across on an axis offers no edges to grab there, as its two sides
    // could not be told apart.
    const bool verticalEdges = std::abs(x1 - x2) >= 2, horizontalEdges = std::abs(y1 - y2) >= 2;
    const bool alongY = std::min(y1, y2) <= y && y <= std::max(y1, y2);
    const bool alongX = std::min(x1, x2) <= x && x <= std::max(x1, x2);
    const bool outline = floating == 0;
    // The edges are tested before the inside, or the part of the margin within the band would
    // count as a move. With x1 = 10 and a tolerance of 3, columns 8 to 12 hit. Near a corner the
    // vertical edge wins, so a drag changes one axis only. A lifted selection has no edges to grab
    // and can only be moved.
    if (verticalEdges && outline && alongY && std::abs(x - x1) < tx) {
        hitMode = 2;
        sendCursor(horCursor);
    } else if (verticalEdges && outline && alongY && std::abs(x - x2) < tx) {
        hitMode = 3;
        sendCursor(horCursor);
    } else if (horizontalEdges && outline && alongX && std::abs(y - y1) < ty) {
        hitMode = 4;
        sendCursor(verCursor);
    } else if (horizontalEdges && outline && alongX && std::abs(y - y2) < ty) {
        hitMode = 5;
        sendCursor(verCursor);
    } else if (doc->currentLayer() && doc->currentLayer()->rect().contains(pt)) {
        hitMode = 0;
        sendCursor(moveCursor);
    } else {
        hitMode = 1;
        sendCursor(cursor_);
    }
}

void SelectTool::dragTo(QPoint pt)
{
    if (floating == 1) {
        if (hitMode == 1) return;
        // the layer moves by the negated step, so it follows the pointer
        moveCurrentLayerTo(doc, corner2.x() - pt.x(), corner2.y() - pt.y(), selectionPenWidth(zoomX));
        // While the selection is lifted corner2 holds the last pointer position, so each move
        // passes on only the step since the one before.
        corner2 = pt;
        return;
    }
    switch (hitMode) {
    case 1: corner2 = pt; break;
    case 2: corner1.setX(pt.x()); break;
    case 3: corner2.setX(pt.x()); break;
    case 4: corner1.setY(pt.y()); break;
    case 5: corner2.setY(pt.y()); break;
    default: break;
    }
}

void SelectTool::mouseRelease(QMouseEvent *e, QPainter *p)
{
    endPainter(p);
    if (!doc || !doc->currentLayer()) return;
    prevViewPos = viewPos;
    viewPos = e->position().toPoint();
    // A drag with no selection makes a new one; with one present, the band replaces or resizes its
    // outline.
    if (floating == 0 && dragging) {
        applyRubberBand(!hasSelection);
        // hasSelection is read afresh because layerChangedSlot() may have altered it during the
        // call above. The hover then gives the pointer the cursor and hit for the new outline
        // without waiting for a move.
        if (hasSelection) updateHover(clampToMain(imagePos(e)));
    }
    rightPressed = dragging = false;
    windowServices().markSelectionLayer(false, doc->currentLayer());
    doc->refreshCurrentLayer();
}

void SelectTool::applyRubberBand(bool create)
{
    const QRect r = bandRect(shape, corner1, corner2);
    // Stops an ellipse click without a drag, whose extent is 0. A rectangle click passes as 1 x 1.
    if (r.isEmpty()) return;
    const int outlineShape = shape == 1 ? Layer::kShapeEllipse : Layer::kShapeRect;
    if (create) {
        // at the layer limit the document refuses: no undo record may then
        // describe a layer that was not made
        const int before = doc->layerCount();
        doc->addEmptyLayer(r.x(), r.y(), r.width(), r.height(), Layer::kRegion, outlineShape, true);
        if (doc->layerCount() == before) {
            selectionBeep();
            return;
        }
        doc->putUndo(kChangeNewLayer);
        doc->putUndo(kChangePosition);
    } else if (currentSelectionType(doc) == 1) {
        // Sets the outline kind too, so after switchVariant() the next drag can turn a rectangle
        // selection into an ellipse or back.
        doc->currentLayer()->setTransformMode(outlineShape);
        doc->reshapeCurrentLayer(r.x(), r.y(), r.width(), r.height());
    }
}

void SelectTool::keyPress(QKeyEvent *e, QPainter *)
{
    if (!doc) return;
    const ArrowSteps s = arrowSteps(e);
    if (!s.arrow) return;
    if (currentSelectionType(doc) == 0) {
        // Scrolling uses a fixed step of 20; the sizes in s serve only to tell the direction, so
        // Shift makes no difference.
        const int dx = s.left ? -20 : s.right ? 20 : 0, dy = s.up ? -20 : s.down ? 20 : 0;
        emit scrollBySig(dx, dy);
        return;
    }
    if (floating == 0) {
        // the first arrow only lifts the outline
        doc->setCurrentLayerKind(false);
        floating = 1;
        return;
    }
    // Negated steps, as in dragTo(): Left gives dx = 1 and Shift+Right gives dx = -10.
    moveCurrentLayerTo(doc, s.left - s.right, s.up - s.down, selectionPenWidth(zoomX));
}

void SelectTool::drawOutline(QPainter *viewPainter, QPoint c1, QPoint c2)
{
    const QRect r = bandRect(shape, c1, c2);
    // Only the drawn figure is scaled to view pixels; showSize() below reports the band in image
    // pixels.
    const QRect v(int(r.x() * zoomX), int(r.y() * zoomY), int(r.width() * zoomX), int(r.height() * zoomY));
    const bool ellipse = shape == 1;
    drawSelectionPens(viewPainter, zoomX, [&](QPainter *p) {
        if (ellipse)
            p->drawEllipse(v);
        else
            p->drawRect(v);
    });
    emit showSize(r);
}

void SelectTool::beforeRefresh(QPainter *viewPainter)
{
    // Limited to a band that is to become a new selection; drawViewContents() also covers drags of
    // an existing outline.
    if (floating == 0 && dragging && !hasSelection) drawOutline(viewPainter, corner1, corner2);
}

void SelectTool::afterRefresh(QPainter *viewPainter) { beforeRefresh(viewPainter); }

void SelectTool::drawViewContents(QPainter *viewPainter, int, int, int, int)
{
    if (!dragging || floating != 0) return;
    // A new band is drawn up to the pointer, clamped as mouseMove() does it, while an edge drag
    // uses the corners dragTo() has already shifted.
    if (hitMode == 1)
        drawOutline(viewPainter, corner1, clampToMain(QPoint(int(viewPos.x() / zoomX), int(viewPos.y() / zoomY))));
    else if (hitMode >= 2)
        drawOutline(viewPainter, corner1, corner2);
}

bool SelectTool::switchVariant(int)
{
    // An inactive tool refuses and keeps its shape. The switch alone does not touch an outline
    // already in the document.
    if (!isActive()) return false;
    shape = shape == 1 ? 0 : 1;
    return true;
}

QPixmap SelectTool::currentIcon() { return shape == 1 ? variantIcon : icon; }

// --- unselect ---

UnselectTool::UnselectTool(int kind, PictolDoc *d) : ToolBase(kind, nullptr), doc(d)
{
    setIcon(QPixmap(iconFilePath("select-drop")), QStringLiteral("Unselect tool"));
}

void UnselectTool::runOnce()
{
    // Checking for a selection first also guards the use of the current layer below.
    if (!doc || doc->protectLayer() || doc->hasSelection() == 0) return;
    // a painter still open on the draw mask is ended before the layer goes
    if (QBitmap *mask = doc->currentLayer()->drawMask(); mask && mask->paintingActive())
        if (QPaintEngine *engine = mask->paintEngine(); engine && engine->painter()) engine->painter()->end();
    commitSelection(doc);
    doc->selectLayer(doc->currentIndex() + 1);
}
