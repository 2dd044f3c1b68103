/*
 * Inserts or removes columns and rows of a layer, either as a straight band or along a drawn or
 * colour-following cut. The mouse handlers collect the gesture in start, end and path, and for a
 * straight band write position and count into the dialog; runOnce reads the dialog back and goes
 * to applyStraight or applyPath. The pixel work is left to the insrem functions, while the methods
 * here choose the fill, refuse sizes that cannot be made, request undo ahead of the change and
 * refresh the view. A drawn cut is closed at the image edge by closePath before runOnce applies
 * it.
 */
#include "insremovetool.h"

#include "brushlist.h"
#include "drawhelper.h"
#include "iconpath.h"
#include "insremovedlg.h"
#include "insremoveops.h"
#include "layer.h"
#include "pictoldoc.h"
#include "windowservices.h"

#include <QtCore/QDebug>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QRadioButton>

#include <algorithm>
#include <cstdlib>
#include <new>

using namespace insrem;

// The dialog, document and property object may each be null: what depends on a missing one is not
// set up, and the slots test doc and dlg again.
InsertRemovePixelsTool::InsertRemovePixelsTool(int kind, DrawHelper *h, PictolDoc *d, InsertRemovePixelsDialog *dialog,
                                               PropObject *p)
    : ToolBase(kind, p), doc(d), drawHelper(h), dlg(dialog)
{
    setIcon(QPixmap(iconFilePath("insert-lines")), tr("Insert Pixel"));
    if (p) setHasProperties(true);
    setAutoScroll(false);
    if (dlg) {
        connect(dlg, &InsertRemovePixelsDialog::okBtnClicked, this, &InsertRemovePixelsTool::doAction);
        connect(dlg, &InsertRemovePixelsDialog::selTypeChange, this, &InsertRemovePixelsTool::selTypeChanged);
        connect(dlg, &InsertRemovePixelsDialog::duplicateChanged, this, &InsertRemovePixelsTool::duplicateChanged);
        // CustomizeWindowHint turns the default hints off, so the title bar carries just the title
        // and close button named here.
        dlg->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    }
    if (doc) connect(doc, &PictolDoc::layerChanged, this, &InsertRemovePixelsTool::layerChangedSlot);
}

// --- slots ---

void InsertRemovePixelsTool::doAction() { runOnce(); }
// These two start an operation directly: unlike runOnce they neither select layer 0 nor close a
// path that is still open.
void InsertRemovePixelsTool::doActionPoint() { applyStraight(); }
void InsertRemovePixelsTool::doActionVector() { applyPath(); }

void InsertRemovePixelsTool::layerChangedSlot(Layer *layer)
{
    if (layer && dlg) dlg->setLimits(layer->rect().width(), layer->rect().height());
}

// Acts on false alone. The path's rectangle is read before reset() empties the path, or the
// refresh would miss the place where the dashed line was drawn.
void InsertRemovePixelsTool::selTypeChanged(bool on)
{
    if (on) return;
    const QRect r = path.boundingRect();
    reset();
    if (doc) doc->refreshRect(r);
}

void InsertRemovePixelsTool::duplicateChanged(bool)
{
    // The signal's value is not used: the state is read from colorButton, so each source but the
    // plain colour counts as duplicating. Without a dialog the mode is off.
    duplicateMode = dlg && !dlg->colorButton->isChecked();
    emit updateAreaLineButtons(duplicateMode != 0);
}

// --- life cycle ---

void InsertRemovePixelsTool::reset()
{
    // The gesture state is cleared as a whole: an empty path with pathOpen still true would make
    // mousePress take a first point without choosing startTile.
    path.clear();
    pathOpen = false;
    inStartTile = true;
    pressed = false;
    Layer *l = doc ? doc->currentLayer() : nullptr;
    if (l && l->kind() == Layer::kMain && l->isTiled()) {
        l->setShowRepeatGrid(true);
        doc->refreshCurrentLayer();
    }
}

// An unfinished path is dropped and the limits are brought up to date with the current layer
// before the dialog appears.
void InsertRemovePixelsTool::activate()
{
    reset();
    if (!dlg) return;
    layerChangedSlot(doc ? doc->currentLayer() : nullptr);
    // the keys start at the operation
    if (QAbstractButton *b = dlg->bgType->checkedButton()) b->setFocus();
    dlg->show();
}

void InsertRemovePixelsTool::deactivate()
{
    if (dlg) dlg->closeQuietly();
}

void InsertRemovePixelsTool::runOnce()
{
    if (!doc || !dlg) return;
    // Both operations work on whatever layer is current, so layer 0 is selected first.
    doc->selectLayer(0);
    if (!dlg->isIrregular()) {
        applyStraight();
        return;
    }
    // A path still being drawn gets its closing point here. One closed by the right button or by
    // findPathAt has pathOpen false and does not get a second.
    if (pathOpen) closePath();
    applyPath();
}

void InsertRemovePixelsTool::beep() { windowServices().beep(); }

// Tells whether an insertion would make a side longer than the limit; removals never do. With W =
// 65500, N = 20 gives 65520 and passes, N = 21 is refused. The sum is made in long long so that it
// cannot overflow int.
bool InsertRemovePixelsTool::growsPastLimit(int type, int W, int H, int N)
{
    constexpr long long kMaxSide = 65520;
    if (type == kInsertColumns) return (long long)W + N > kMaxSide;
    if (type == kInsertRows) return (long long)H + N > kMaxSide;
    return false;
}

PictolBrushList *InsertRemovePixelsTool::brushes() { return PictolBrushList::instance(); }

// --- the straight operation ---

void InsertRemovePixelsTool::applyStraight()
{
    Layer *L = doc ? doc->currentLayer() : nullptr;
    Layer *M = doc ? doc->mainLayer() : nullptr;
    if (!L || !M || !dlg) return;
    PictolImage &img = L->image();
    const int W = img.width(), H = img.height();
    if (img.isNull()) return;
    const int type = dlg->operationType();
    const Straight s = planStraight(type, dlg->position(), dlg->count(), dlg->beforeChecked(), dlg->afterChecked(),
                                    L->rect(), M->rect().height(), W, H);
    // The count may be smaller than the one asked for, so N comes from the plan and not from the
    // dialog. With the layer's left at 0, removing 5 columns before position 3 gives column 2, and
    // just 3 columns exist up to there: x is 0 and count 3. A removal of rows above the top gives
    // 0 and ends here.
    int N = s.count;
    if (N < 1) return;
    // No enlarging operation makes a side past 65520 pixels: the insertion
    // is refused with a beep (the kernel alone would do nothing, silently).
    if (growsPastLimit(type, W, H, N)) {
        beep();
        return;
    }
    // Matters in duplicate mode only: it chooses one repeated column or row instead of a copied
    // area.
    const bool line = fillSource == 1;
    std::vector<uint8> data;
    bool withData = false;
    switch (type) {
    case kInsertColumns:
        if (duplicateMode) {
            data = duplicateColumns(img, s.x, N, line);
            withData = true;
        } else if (brushes()->customBrushOn()) {
            // with no brush pixels (no brush, no memory) the columns take
            // the plain fill colour
            withData = getBrushBuffer(N, H, s.x, 0, &data) && !data.empty();
        }
        // Only the duplicate source can arrive here without data; the brush branch switches
        // withData off when its buffer is empty.
        if (withData && data.empty()) {
            beep();
            return;
        }
        // The undo request goes out before the layer changes and names the same place and count as
        // the change. The first argument is true for columns, the last true for an insertion.
        emit putUndo(true, s.x, N, true);
        L->insertRemoveColumns(s.x, N, backgroundFill, true, withData, withData ? data.data() : nullptr);
        break;
    case kInsertRows:
        if (duplicateMode) {
            data = duplicateRows(img, s.y, N, line);
            withData = true;
        } else if (brushes()->customBrushOn()) {
            // The brush buffer has its rows packed without padding, while the inserted rows are
            // handed over at the image's bytes per line. For W = 5 in RGB a packed row is 15
            // bytes; with a stride of 16 each row after the first would be shifted if it were not
            // laid out again.
            std::vector<uint8> rows;
            if (getBrushBuffer(W, N, 0, s.y, &rows))
                data = withStride(rows, W * (img.type() == kRgb ? 3 : 1), img.bytesPerLine(), N);
            withData = !data.empty();
        }
        if (withData && data.empty()) {
            beep();
            return;
        }
        emit putUndo(false, s.y, N, true);
        L->insertRemoveRows(s.y, N, backgroundFill, true, withData, withData ? data.data() : nullptr);
        break;
    case kRemoveColumns:
    case kRemoveRows: {
        const bool cols = type == kRemoveColumns;
        const int extent = cols ? W : H, at = cols ? s.x : s.y;
        // Mend: a removal of the whole width (height) or more is refused
        // with a beep. Wrapped as the other removals, its second part would
        // remove more columns (rows) than are left, leaving a layer of no
        // or a negative size.
        if (N >= extent) {
            beep();
            return;
        }
        auto remove = [&](int position, int count) {
            // The count is 0 when the position is the place after the last column or row; no undo
            // step may be requested for that empty part.
            if (count < 1) return;
            emit putUndo(cols, position, count, false);
            if (cols)
                L->insertRemoveColumns(position, count, backgroundFill, false, false, nullptr);
            else
                L->insertRemoveRows(position, count, backgroundFill, false, false, nullptr);
        };
        if (extent - at >= N) {
            remove(at, N);
        } else {
            // past the end the removal goes on at the start of the repeat
            const int k1 = extent - at;
            // With W = 100, at = 95 and N = 10, k1 is 5: columns 95 to 99 go first, then 0 to 4.
            // The end is cut first because cutting the start would move the position of the other
            // part. Each part has its own undo request.
            remove(at, k1);
            remove(0, N - k1);
        }
        break;
    }
    default: return;
    }
    doc->refreshCurrentLayer();
    doc->emitLayerChanged(true, !doc->hasSelection());
}

// Fills out with w x h pixels of the current brush in the layer's pixel format. False means out
// holds no usable brush pixels, and the callers then fall back to the plain fill.
bool InsertRemovePixelsTool::getBrushBuffer(int w, int h, int ox, int oy, std::vector<unsigned char> *out)
{
    out->clear();
    Layer *L = doc ? doc->currentLayer() : nullptr;
    if (!L) return false;
    Brush b;
    b.image = brushes()->currentBrushImage();
    // Tested before the merge, so that a missing brush causes no colour table undo step.
    if (b.image.isNull()) return false;
    const bool indexed = L->image().type() == kIndexed;
    if (indexed && brushes()->mergePending()) {
        doc->putUndo(kChangeColorTable);
        brushes()->mergeIntoLayer(L);
        emit colorTableChanged(L);
    }
    // Image, mask and index map are read after the merge, so that they all describe the same state
    // of the brush.
    b.image = brushes()->currentBrushImage();
    b.mask = brushes()->currentBrushQImage();
    b.indexMap = brushes()->indexMap();
    b.positioned = brushes()->absoluteOffset();
    b.offsetX = brushes()->offsetX();
    b.offsetY = brushes()->offsetY();
    // The foreground used where the mask is clear travels as one unsigned: a palette index for an
    // indexed layer, an RGB value otherwise.
    if (brushBuffer(b, L->image(), indexed ? unsigned(L->fgIndex()) : unsigned(L->fgRgb()), w, h, ox, oy, out))
        return true;
    qDebug("NULL pointer: InsertRemovePixelsTool::getBrushBuffer!");
    return false;
}

// --- paths ---

void InsertRemovePixelsTool::pathEnds(QPoint *startEdge, QPoint *endEdge) const
{
    // The first point is carried straight to the nearer edge of the two the cut runs between, the
    // last point to the opposite one. For a column cut with H = 100 and a first point (30, 70), 70
    // > 50 puts the start at (30, 99) and the end in row 0 at the last point's column. When the
    // test below fails, both outputs keep the caller's values.
    const Layer *L = doc ? doc->currentLayer() : nullptr;
    if (!L || path.isEmpty() || !dlg) return;
    const int W = L->image().width(), H = L->image().height();
    const QPoint F = path.first(), E = path.last();
    if (isColumnType(dlg->operationType())) {
        // the cut runs down
        if (F.y() > H / 2) {
            *startEdge = QPoint(F.x(), H - 1);
            *endEdge = QPoint(E.x(), 0);
        } else {
            *startEdge = QPoint(F.x(), 0);
            *endEdge = QPoint(E.x(), H - 1);
        }
    } else {
        // the cut runs across
        if (F.x() > W / 2) {
            *startEdge = QPoint(W - 1, F.y());
            *endEdge = QPoint(0, E.y());
        } else {
            *startEdge = QPoint(0, F.y());
            *endEdge = QPoint(W, E.y());
        }
    }
}

void InsertRemovePixelsTool::closePath()
{
    pathOpen = false;
    if (path.isEmpty()) return;
    QPoint s, e;
    pathEnds(&s, &e);
    // With the pointer outside the start tile, the end goes through mapToLayer just as mouseMove
    // does for the preview line, so the cut closes where it was shown.
    if (!inStartTile && drawHelper) {
        int mx, my;
        drawHelper->mapToLayer(e.x(), e.y(), &mx, &my);
        e = QPoint(mx, my);
    }
    start = end = e;
    path << e;
}

// Puts a layer of the same kind with the new image in L's place. When memory runs out it beeps and
// L stays. Whatever is kept of L has to be copied before replaceLayer, after which L is not used.
void InsertRemovePixelsTool::replaceCurrent(Layer *L, const PictolImage &image)
{
    auto *nl = new (std::nothrow) Layer(image, L->kind());
    if (!nl) {
        beep();
        return;
    }
    // Mend: the layer that replaces L is L with a cut in it, so it keeps L's
    // own aspect, its transparent and protected colours, its name and its
    // file path; built afresh with the tool's aspect and none of these, the
    // operation would lose the layer's protection, name and file, and show
    // it distorted when the tool's aspect differs.
    nl->setAspectRatio(L->aspectX(), L->aspectY());
    nl->setFgIndex(L->fgIndex());
    nl->setBgIndex(L->bgIndex());
    nl->setFgRgb(L->fgRgb());
    nl->setBgRgb(L->bgRgb());
    nl->setTransparentTable(reinterpret_cast<const char *>(L->transparentColors()));
    nl->setProtectedTable(L->protectedColors());
    nl->setFilePath(L->filePath());
    nl->setName(L->name());
    doc->replaceLayer(doc->currentIndex(), nl);
    doc->refreshCurrentLayer();
    doc->emitLayerChanged(true, !doc->hasSelection());
}

void InsertRemovePixelsTool::applyPath()
{
    // Past this first test, a refused or failed cut also clears the path, so it cannot be applied
    // again by the next run.
    Layer *L = doc ? doc->currentLayer() : nullptr;
    if (!L || path.isEmpty() || !dlg) return;
    const PictolImage &img = L->image();
    const int W = img.width(), H = img.height();
    const int type = dlg->operationType();
    const int N = dlg->count();
    const bool insert = isInsertType(type);
    if (growsPastLimit(type, W, H, N)) {
        beep();
        path.clear();
        return;
    }
    // Mend: a removal of the whole width (height) or more along a cut is
    // refused with a beep: it would leave a layer of no or a negative size.
    if (!insert && N >= (isColumnType(type) ? W : H)) {
        beep();
        path.clear();
        return;
    }
    const unsigned f = img.type() == kRgb ? unsigned(L->fgRgb()) : img.type() == kIndexed ? unsigned(L->fgIndex()) : 0u;
    PictolImage result;
    if (isColumnType(type) && dlg->findPathChecked()) {
        std::vector<int> cuts(size_t(std::max(H, 0)), 0);
        // cutColumns wants one cut for each row. A later point in a row replaces an earlier one,
        // and a row without a point would be cut at column 0.
        for (const QPoint &pt : path)
            if (pt.y() >= 0 && pt.y() < H) cuts[size_t(pt.y())] = pt.x();
        result = cutColumns(img, cuts, N, insert, f);
    } else {
        QPolygon A, B;
        pathPolygons(path, type, W, H, &A, &B);
        // Duplicating takes precedence over the brush. A removal opens no band and keeps
        // Band::Fill.
        Band band = Band::Fill;
        std::vector<uint8> brushBand;
        if (insert && duplicateMode) {
            band = fillSource == 1 ? Band::Line : Band::Area;
        } else if (insert && brushes()->customBrushOn()) {
            // The buffer has to be exactly this size: splitAlongPath ignores a brush band with
            // another number of bytes and leaves the fill.
            const QSize bs = bandSize(A, B, type, N, W, H);
            const QRect a = A.boundingRect();
            // with no brush pixels the band keeps the plain fill
            band = getBrushBuffer(bs.width(), bs.height(), isColumnType(type) ? a.left() : 0,
                                  isColumnType(type) ? 0 : a.top(), &brushBand)
                       ? Band::Brush
                       : Band::Fill;
        }
        // The backup image is the source for Area and Line only if it is not null and has the
        // layer's type; otherwise the layer's own image is copied.
        result = splitAlongPath(img, A, B, type, N, band, &brushBand, f, &L->backup());
    }
    if (result.isNull()) {
        beep();
        path.clear();
        return;
    }
    // Requested only once the result exists, so a failed cut leaves no image undo step behind.
    doc->putUndo(L, kChangeImage);
    // Kept before the path is cleared, to repaint the old line's place after the new layer is in.
    const QRect old = path.boundingRect();
    path.clear();
    replaceCurrent(L, result);
    doc->refreshRect(old);
}

// Searches a cut within the colour of the pressed pixel and applies it at once. It works on
// indexed layers only, and on failure beeps and leaves the path empty. The caller has checked that
// the find option is on, which makes applyPath use the path as one cut per row.
bool InsertRemovePixelsTool::findPathAt(int px, int py, QPainter *p)
{
    Layer *L = doc ? doc->currentLayer() : nullptr;
    if (!L || !dlg || L->image().type() != kIndexed) return false;
    start = end = QPoint(px, py);
    inStartTile = true;
    path.clear();
    std::vector<int> X;
    const bool removeColumns = dlg->rbRemoveHor->isChecked();
    const int N = dlg->count();
    if (!findColourPath(L->image(), px, py, N, removeColumns, &X)) {
        beep();
        path.clear();
        return false;
    }
    // a removal's band is centred on the path
    if (N >= 2 && removeColumns)
        for (int &x : X)
            if (x > N / 2) x -= N / 2;
    // With N = 5 a found column 10 has become 8, so the band 8 to 12 has the path in its middle;
    // columns up to N / 2 were left as they are. Since the points run from row 0 to the last,
    // closePath only repeats the last point, which changes no row's cut.
    for (int y = 0; y < int(X.size()); ++y) path << QPoint(X[size_t(y)], y);
    pathOpen = true;
    closePath();
    // The painter is finished before the layer is replaced; the caller cannot draw with it
    // afterwards.
    if (p && p->isActive()) p->end();
    runOnce();
    path.clear();
    return true;
}

// --- gestures ---

QPoint InsertRemovePixelsTool::docPoint(const QMouseEvent *e) const
{
    // The result is in document pixels, truncated: at zoom 4, view x 11 is pixel 2. On a tiled
    // layer it may lie in a later repeat.
    return QPoint(int(e->position().x() / zoomX), int(e->position().y() / zoomY));
}

QPoint InsertRemovePixelsTool::layerPoint(QPoint d) const
{
    int x = d.x(), y = d.y();
    if (drawHelper) drawHelper->mapToLayer(d.x(), d.y(), &x, &y);
    return QPoint(x, y);
}

bool InsertRemovePixelsTool::onMainLayer() const
{
    return doc && doc->currentLayer() && doc->currentLayer() == doc->mainLayer();
}

void InsertRemovePixelsTool::mousePress(QMouseEvent *e, QPainter *p)
{
    if (!e || !dlg || !onMainLayer()) return;
    Layer *L = doc->currentLayer();
    const QPoint d = docPoint(e);
    const QPoint pt = layerPoint(d);
    const int type = dlg->operationType();
    if (!dlg->isIrregular()) {
        pressed = true;
        // Kept in document coordinates, not reduced to the layer, so that a drag across a repeat's
        // edge keeps its true length until mouseRelease.
        start = end = d;
        return;
    }
    if (dlg->findPathChecked() && isColumnType(type)) {
        // the search starts on a pixel of the start tile
        if (e->button() == Qt::LeftButton && L->tileAt(d.x(), d.y()) == startTile) findPathAt(pt.x(), pt.y(), p);
        return;
    }
    if (e->button() == Qt::LeftButton) {
        // The first point of a new path fixes the tile; presses in other tiles are ignored until
        // the path is finished.
        if (!pathOpen && path.isEmpty()) startTile = L->tileAt(d.x(), d.y());
        if (L->tileAt(d.x(), d.y()) != startTile) return;
        pressed = true;
        start = end = pt;
        inStartTile = true;
        if (!pathOpen) {
            const QRect old = path.boundingRect();
            path.clear();
            pathOpen = true;
            if (!old.isNull()) doc->refreshRect(old);
        }
        path << pt;
        // A path starts at the image edge: with H = 100, a column cut pressed at (30, 70) becomes
        // (30, 99), (30, 70). Later points find a size above 1 and add no further edge point.
        if (path.size() == 1) {
            QPoint s, en;
            pathEnds(&s, &en);
            path.prepend(s);
        }
        doc->refreshCurrentLayer();
    } else if (e->button() == Qt::RightButton && !path.isEmpty()) {
        if (p && p->isActive()) p->end();
        closePath();
        runOnce();
    }
}

void InsertRemovePixelsTool::mouseMove(QMouseEvent *e, QPainter *)
{
    if (!e || !dlg || !onMainLayer()) return;
    lastPointer = e->position().toPoint();
    Layer *L = doc->currentLayer();
    const QPoint d = docPoint(e);
    if (!dlg->isIrregular()) {
        if (!pressed) return;
        end = d;
        // The count is the distance dragged: from 10 to 14 it is 4. A click without a move leaves
        // the dialog's count as it was.
        dlg->setCount(isColumnType(dlg->operationType()) ? std::abs(end.x() - start.x())
                                                          : std::abs(end.y() - start.y()));
        doc->refreshCurrentLayer();
        return;
    }
    if (!pathOpen) return;
    const QPoint pt = layerPoint(d);
    if (L->tileAt(d.x(), d.y()) == startTile) {
        inStartTile = true;
        // With the button down each move adds a point, drawing freehand; with it up only end
        // follows the pointer, as a preview from the last point.
        if (pressed) {
            path << pt;
            start = pt;
        }
        end = pt;
    } else if (inStartTile) {
        // On leaving the start tile, the preview jumps once to the point where the path would
        // close. Coming back lets it follow the pointer again.
        QPoint s, en;
        pathEnds(&s, &en);
        int mx = en.x(), my = en.y();
        if (drawHelper) drawHelper->mapToLayer(en.x(), en.y(), &mx, &my);
        end = QPoint(mx, my);
        inStartTile = false;
    }
    doc->refreshCurrentLayer();
}

void InsertRemovePixelsTool::mouseRelease(QMouseEvent *e, QPainter *p)
{
    if (!e || !dlg || !onMainLayer()) return;
    if (dlg->isIrregular()) {
        // Releasing ends the freehand stroke only; the path stays open for more points until a
        // right click or OK.
        pressed = false;
        return;
    }
    if (!pressed) return;
    pressed = false;
    Layer *L = doc->currentLayer();
    const int W = L->image().width(), H = L->image().height();
    const int layerH = L->rect().height();
    if (e->button() == Qt::MiddleButton) {
        // only the position: the column after the one clicked (the dialog
        // counts columns from 1), the row counted from the bottom
        dlg->setPosition(start.x() + 1, layerH - start.y());
        doc->refreshCurrentLayer();
        return;
    }
    // Mend: start and end in one repeat, end shifted by the same whole
    // repeats as start before it is reduced: reducing end alone turns a
    // leftward drag inside a later repeat into a band across the whole image.
    if (W > 0) {
        // With W = 100, a drag from 110 to 95 becomes 10 to -5 and stays 15 long. One from 30 to
        // 250 is brought back to 50, less than a repeat from its start.
        const int sx = ((start.x() % W) + W) % W;
        int ex = end.x() - (start.x() - sx);
        while (ex >= sx + W) ex -= W;
        start.setX(sx);
        end.setX(ex);
    }
    if (H > 0) {
        const int sy = ((start.y() % H) + H) % H;
        int ey = end.y() - (start.y() - sy);
        while (ey >= sy + H) ey -= H;
        start.setY(sy);
        end.setY(ey);
    }
    // Has to be set before runOnce, since applyStraight hands it to the layer. It keeps its value
    // for a later run from the dialog.
    backgroundFill = e->button() == Qt::RightButton;
    const bool after = dlg->afterChecked();
    // The end of the drag that becomes the position depends on the side worked on. Removing after
    // a position takes the columns to its right, so the left end is used; removing before it takes
    // those to its left, so the right end is. Rows are counted from the bottom, so the smaller y
    // gives the larger position.
    switch (dlg->operationType()) {
    case kInsertColumns:
        dlg->setPosition(after ? std::max(start.x(), end.x()) : std::min(start.x(), end.x()), 0);
        break;
    case kRemoveColumns:
        dlg->setPosition(after ? std::min(start.x(), end.x()) : std::max(start.x(), end.x()), 0);
        break;
    case kInsertRows:
        dlg->setPosition(0, layerH - (after ? std::min(start.y(), end.y()) : std::max(start.y(), end.y())));
        break;
    default:
        dlg->setPosition(0, layerH - (after ? std::max(start.y(), end.y()) : std::min(start.y(), end.y())));
        break;
    }
    if (p && p->isActive()) p->end();
    runOnce();
}

// --- drawing over the view ---

void InsertRemovePixelsTool::drawOverlay(QPainter *p)
{
    if (!p || !dlg || !doc || !doc->currentLayer()) return;
    const QColor colour(128, 128, 0);
    if (dlg->isIrregular()) {
        if (path.isEmpty() || !drawHelper) return;
        p->save();
        p->setPen(QPen(colour, std::max(2, int(zoomX * 0.5)), Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        for (int i = 1; i < path.size(); ++i)
            drawHelper->drawScreenLine(p, path[i - 1].x(), path[i - 1].y(), path[i].x(), path[i].y(), zoomX, zoomY);
        // The segment from the last point to the pointer, or to the closing point, is not part of
        // path yet and is drawn separately.
        if (pathOpen) drawHelper->drawScreenLine(p, start.x(), start.y(), end.x(), end.y(), zoomX, zoomY);
        p->restore();
        return;
    }
    if (!pressed) return;
    const Layer *L = doc->currentLayer();
    // The band covers the whole height for column operations and the whole width for row
    // operations.
    const QRect band = isColumnType(dlg->operationType())
                           ? rectFromCorners(QPoint(start.x(), 0), QPoint(end.x(), L->rect().height()))
                           : rectFromCorners(QPoint(0, start.y()), QPoint(L->rect().width(), end.y()));
    p->save();
    // The pen grows with the zoom: 4 pixels up to zoom 9, 8 at zoom 16.
    p->setPen(QPen(colour, std::max(4, int(zoomX * 0.5)), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRect(int(band.left() * zoomX), int(band.top() * zoomY), int(band.width() * zoomX),
                      int(band.height() * zoomY)));
    p->restore();
}

// The overlay is drawn from the stored points and changes no tool state, so the three hooks can
// share it.
void InsertRemovePixelsTool::beforeRefresh(QPainter *p) { drawOverlay(p); }
void InsertRemovePixelsTool::afterRefresh(QPainter *p) { drawOverlay(p); }
void InsertRemovePixelsTool::drawViewContents(QPainter *p, int, int, int, int) { drawOverlay(p); }
