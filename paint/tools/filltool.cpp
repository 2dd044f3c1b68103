/*
 * Fills pixels of the current layer from a clicked seed, with a plain colour or a brush pattern. A
 * press goes through fill(), which settles colours, tolerance and mask, then picks one of three
 * routes: a flood walk, a scan of the whole image, or a mark-and-scatter pass for densities below
 * 100. The routes share a FillState and the same paint helpers, which write to the image and queue
 * points for the layer painter. Members such as visitedMask, maskInUse and the colour tables carry
 * state between the steps, so fill() must set the mask and prepare() must succeed before a pixel
 * is tested. The changed rectangle comes back in layer coordinates and is handed to the drawing
 * helper.
 */
#include "filltool.h"

#include "brushlist.h"
#include "drawhelper.h"
#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "seedfill.h"
#include "toolpanels.h"
#include "workprogress.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <cstdlib>
#include <vector>

#include <qbase/random.h>

namespace {

constexpr int kBatch = 10000;

// The bit order must stay that of Format_MonoLSB, lowest bit leftmost: x = 10 is byte 1, bit 2.
inline bool fillBitAt(const QImage &m, int x, int y) { return (m.constScanLine(y)[x >> 3] >> (x & 7)) & 1; }
inline void fillSetBit(QImage &m, int x, int y) { m.scanLine(y)[x >> 3] |= uchar(1u << (x & 7)); }

QImage blankBits(int w, int h)
{
    QImage m(w, h, QImage::Format_MonoLSB);
    m.setColorCount(2);
    m.setColor(0, qRgb(255, 255, 255));
    m.setColor(1, qRgb(0, 0, 0));
    // A new QImage has uninitialised pixels, so without this fill random bits would count as
    // visited.
    m.fill(0);
    return m;
}

// The filled points waiting to be drawn on the layer painter.
std::vector<QPoint> &fillPointBatch()
{
    // One static batch serves all fills, so its storage is reused; prepare() and the density pass
    // empty it before use.
    static std::vector<QPoint> batch;
    return batch;
}

// Brings a negative remainder back into 0..m-1: for a = -3 and m = 8 the steps give -3, 5, 5. m
// must be positive.
inline int fillFloorMod(long long a, long long m) { return int(((a % m) + m) % m); }

// The points on the painter as a thin pen draws them. A fill hands them row
// by row, so neighbours on a row are drawn together as one rectangle: the
// raster engine takes a point at a time, and a picture's fill has millions.
// A pen that covers more than the pixel, or a painter that does more than
// shift, still draws point by point.
void drawPointRuns(QPainter *p, const std::vector<QPoint> &points)
{
    const QPen &pen = p->pen();
    const bool thin = pen.style() == Qt::SolidLine && pen.widthF() <= 1 && pen.brush().style() == Qt::SolidPattern;
    if (!thin || p->transform().type() > QTransform::TxTranslate ||
        p->testRenderHint(QPainter::Antialiasing)) {
        p->drawPoints(points.data(), int(points.size()));
        return;
    }
    const QColor colour = pen.color();
    // Each run starts at i and grows while the next point is the right-hand neighbour on the same
    // row. Points (3,5), (4,5), (5,5), (9,5) give one rectangle 3 wide and one 1 wide. Since j
    // starts at i + 1, even a lone or repeated point moves the loop on.
    for (size_t i = 0; i < points.size();) {
        const QPoint start = points[i];
        size_t j = i + 1;
        while (j < points.size() && points[j].y() == start.y() && points[j].x() == points[j - 1].x() + 1) ++j;
        p->fillRect(QRect(start.x(), start.y(), int(j - i), 1), colour);
        i = j;
    }
}

}  // namespace

// ---------------------------------------------------------------- panel --

FillToolProp::FillToolProp(QWidget *parent, const char *name) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    cbBorder = new QCheckBox(messageText(726), this);
    cbBorder->setObjectName("cbFillToBorder");
    cb8way = new QCheckBox(messageText(740), this);
    cb8way->setObjectName("cbFill8way");
    cbWholeImage = new QCheckBox(messageText(739), this);
    cbWholeImage->setObjectName("cbWholeImage");
    auto *lbTol = new QLabel(messageText(727) + QLatin1String(" "), this);
    sbTolerance = new QSpinBox(this);
    sbTolerance->setObjectName("sbTolerance");
    // The value is an average allowance per colour channel; fill() multiplies it by 3 before
    // comparing.
    sbTolerance->setRange(0, 128);
    sbTolerance->setValue(0);
    auto *lbDens = new QLabel(messageText(668) + QLatin1String("(%) "), this);
    sbDensity = new QSpinBox(this);
    sbDensity->setObjectName("sbDensity");
    sbDensity->setRange(1, 100);
    sbDensity->setValue(100);
    auto *group = new QGroupBox(this);
    auto *groupBox = new QVBoxLayout(group);
    groupBox->setSpacing(2);
    groupBox->setContentsMargins(2, 2, 2, 2);
    group->setFlat(true);
    grid->addWidget(cbBorder, 0, 0, 1, 3);
    grid->addWidget(cb8way, 1, 0, 1, 2);
    grid->addWidget(cbWholeImage, 2, 0, 1, 3);
    grid->addWidget(lbTol, 4, 0);
    grid->addWidget(sbTolerance, 4, 1);
    grid->addWidget(lbDens, 5, 0);
    grid->addWidget(sbDensity, 5, 1);
    grid->addWidget(group, 5, 0, 1, 3);
    // The group box shares row 5 with the density label and spin box and was created after them,
    // so it must be lowered or it would lie on top of them.
    group->lower();
    grid->addItem(new QSpacerItem(6, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 7, 0);
    // The check boxes are passed on as signals, which the tool stores as flags. Tolerance and
    // density have no such signal; fill() reads them at each click.
    connect(cbBorder, &QCheckBox::toggled, this, &FillToolProp::fillToBorderToggle);
    connect(cb8way, &QCheckBox::toggled, this, &FillToolProp::fill8way);
    connect(cbWholeImage, &QCheckBox::toggled, this, &FillToolProp::fillWholeImage);
}

int FillToolProp::tolerance() const { return sbTolerance->value(); }
int FillToolProp::density() const { return sbDensity->value(); }
void FillToolProp::setBorderBoxEnabled(bool on) { cbBorder->setEnabled(on); }
void FillToolProp::set8wayBoxEnabled(bool on) { cb8way->setEnabled(on); }
void FillToolProp::setWholeImageBoxEnabled(bool on) { cbWholeImage->setEnabled(on); }

// ----------------------------------------------------------------- tool --

struct FillTool::FillState {
    Layer *layer = nullptr;
    // The density pass marks pixels through one such image and reads the marks back from
    // layer->image(), so writes made here have to reach the layer.
    PictolImage img;
    bool indexed = false;
    bool toBorder = false;
    bool pattern = false;
    int t3 = 0;
    QRgb seedRgb = 0;
    QRgb fillRgb = 0, otherRgb = 0;
    int fillIndex = 0, otherIndex = 0;
    // These bound the walk; on a tiled layer a point inside them is still mapped to an image pixel
    // before use.
    int w = 0, h = 0;  // the layer rectangle
    // The seed after mapping to image coordinates; paintPattern() anchors the brush here unless
    // the offset is absolute.
    int cx = 0, cy = 0;  // pattern origin
    PictolImage brush;
    QPainter *painter = nullptr;
    std::vector<QPoint> *batch = nullptr;
};

FillTool::FillTool(DrawHelper *h, PictolDoc *d, int kind, PropObject *p)
    : ToolBase(kind, p), drawing(h), document(d), brushList(PictolBrushList::instance())
{
    cursor_ = QCursor(Qt::CrossCursor);
    setIcon(QPixmap(iconFilePath("color-fill")), tr("Fill"));
    if (p) {
        setHasProperties(true);
        // With no panel, or a widget of another type, panel_ stays null and fills run with
        // tolerance 0 and density 100.
        panel_ = qobject_cast<FillToolProp *>(p->widget());
        if (panel_) {
            connect(panel_, &FillToolProp::fillToBorderToggle, this, &FillTool::enableFillToBorder);
            connect(panel_, &FillToolProp::fill8way, this, &FillTool::enableFill8way);
            connect(panel_, &FillToolProp::fillWholeImage, this, &FillTool::enableFillWholeImage);
        }
    }
}

// Aspect drawing is switched off while this tool is active, and the earlier setting is remembered
// for deactivate().
void FillTool::activate()
{
    ToolBase::activate();
    CommonProp *c = CommonProp::instance();
    aspectWasOn = c && c->aspectDraw();
    if (aspectWasOn) c->setAspectDraw(false);
}

void FillTool::deactivate()
{
    ToolBase::deactivate();
    CommonProp *c = CommonProp::instance();
    // Restores aspect drawing if it was on at activation and is still off; if something else
    // turned it on meanwhile, nothing is left to do.
    if (c && !c->aspectDraw() && aspectWasOn) c->setAspectDraw(true);
}

void FillTool::enableFillToBorder(bool on)
{
    fillToBorder = on;
    // The whole-image box is open while both region options are off. enableFillWholeImage() locks
    // those two in turn, so the panel cannot combine them.
    if (panel_) panel_->setWholeImageBoxEnabled(!fillToBorder && !fill8way_);
}

void FillTool::enableFill8way(bool on)
{
    fill8way_ = on;
    if (panel_) panel_->setWholeImageBoxEnabled(!fillToBorder && !fill8way_);
}

void FillTool::enableFillWholeImage(bool on)
{
    fillWholeImage_ = on;
    if (panel_) {
        panel_->set8wayBoxEnabled(!on);
        panel_->setBorderBoxEnabled(!on);
    }
}

void FillTool::mousePress(QMouseEvent *e, QPainter *layerPainter)
{
    // fill() returns early in several places, so the wait cursor is set and restored around the
    // call; override cursors are stacked and each set needs its restore.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    WorkProgress work;
    fill(e, layerPainter);
    QApplication::restoreOverrideCursor();
}

// Compares the sum of the three channel differences, ignoring alpha. Tolerance 10 gives t3 = 30,
// so differences of 12, 8 and 10 match although one channel is off by more than 10.
bool FillTool::colorsMatch(QRgb a, QRgb b, int t3)
{
    if (t3 <= 0) return (a & 0xffffff) == (b & 0xffffff);
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= t3;
}

void FillTool::fill(QMouseEvent *e, QPainter *layerPainter)
{
    Layer *layer = document ? document->currentLayer() : nullptr;
    if (!layer || !e) return;
    PictolImage brushImage = brushList->currentBrushImage();
    const bool pattern = !brushImage.isNull() && brushList->customBrushOn();
    if (pattern && brushList->mergePending()) {
        // The undo entry is put before the merge changes the layer, and the merge comes before the
        // index map and image are read below, so both reflect the merged colours.
        document->putUndo(LayerChangeType(12));
        brushList->mergeIntoLayer(layer);
        emit colorTableChanged(layer);
    }
    if (pattern) patternMask = brushList->currentBrushQImage();
    const int t3 = 3 * (panel_ ? panel_->tolerance() : 0);
    const int density = panel_ ? panel_->density() : 100;
    const PictolImage &img = layer->image();
    // These are the cases where a painted pixel may still pass the test: a pattern can leave it as
    // it was, a border fill accepts whatever is not the border, and a tolerance can include the
    // fill colour. The mask keeps such pixels from being taken twice. A plain exact fill needs
    // none, as its painted pixels stop matching.
    maskInUse = pattern || fillToBorder || t3 > 0;
    if (maskInUse) visitedMask = blankBits(img.width(), img.height());
    colorMap = brushList->indexMap();
    protectedColors = layer->protectedColors();
    pressedButton = int(e->button());
    if (e->button() == Qt::MiddleButton) {
        visitedMask = QImage();
        return;
    }
    const QPointF pos = e->position();
    // From view to layer coordinates: at zoom 4 a click at 90 is document column 22, and with the
    // layer's left edge at 10 it becomes column 12.
    const int x = int(pos.x() / zoomX) - layer->rect().left();
    const int y = int(pos.y() / zoomY) - layer->rect().top();
    // Queued points are in image coordinates, so the painter is shifted to the layer's place in
    // the document.
    if (layerPainter) layerPainter->translate(double(layer->boundingRect().left()), double(layer->boundingRect().top()));
    QRgb fillRgb = layer->fgRgb(), otherRgb = layer->bgRgb();
    int fillIndex = layer->fgIndex(), otherIndex = layer->bgIndex();
    // The swap also turns the border round: a border fill with another button stops at the
    // foreground colour.
    if (e->button() != Qt::LeftButton) {
        std::swap(fillRgb, otherRgb);
        std::swap(fillIndex, otherIndex);
    }
    QRect r;
    const QRect lr = layer->rect();
    // The whole-image scan comes first and handles density itself. The density pass needs index
    // 255 free as a marker, hence 8-bit images with fewer than 255 table entries; other images get
    // a solid flood fill.
    if (fillWholeImage_)
        r = fillAllMatching(x, y, lr, fillRgb, fillIndex, otherRgb, otherIndex, t3, layerPainter, layer, pattern,
                            brushImage, density);
    else if (density < 100 && img.depth() == 8 && img.colorTableCount() < 255)
        r = densityPass(x, y, lr, fill8way_, fillToBorder, t3, layerPainter, layer, pattern, brushImage, density);
    else
        r = floodFill(x, y, lr, fillRgb, fillIndex, otherRgb, otherIndex, fill8way_, fillToBorder, t3,
                      layerPainter, layer, pattern, brushImage);
    WorkProgress::step(1, 2);
    // A null or empty rectangle means no pixel changed, so nothing is committed.
    if (r.isValid() && drawing)
        drawing->refreshImageDraw(r.left() + lr.left(), r.top() + lr.top(), r.width(), r.height(), true);
    visitedMask = QImage();
}

// Sets up the state and the members isFillable() and the painters rely on. Returns false when the
// seed lies outside the image or already has the fill colour and no pattern is used. fillIndex is
// passed by pointer because it may be changed here.
bool FillTool::prepare(FillState &s, int x, int y, QRgb fillRgb, int *fillIndex, QRgb otherRgb, int otherIndex,
                       bool toBorder, int t3, QPainter *p, Layer *layer, bool pattern, const PictolImage &brush,
                       bool wholeImage)
{
    std::vector<QPoint> &batch = fillPointBatch();
    batch.clear();
    batch.reserve(kBatch);
    clipRect = layer->rect();
    tiledLayer = layer->isTiled();
    protectedColors = layer->protectedColors();
    s.layer = layer;
    s.img = layer->image();
    s.indexed = s.img.depth() == 8;
    s.toBorder = toBorder;
    s.pattern = pattern && !brush.isNull() && !patternMask.isNull();
    s.t3 = t3;
    s.fillRgb = fillRgb;
    s.otherRgb = otherRgb;
    s.otherIndex = otherIndex;
    s.w = clipRect.width();
    s.h = clipRect.height();
    s.brush = brush;
    s.painter = p;
    s.batch = &batch;
    int mx = x, my = y;
    if (tiledLayer && drawing) drawing->mapToLayer(x, y, &mx, &my);
    if (s.img.isNull() || mx < 0 || my < 0 || mx >= s.img.width() || my >= s.img.height()) return false;
    s.cx = mx;
    s.cy = my;
    if (!s.indexed) {
        const QRgb seedPixel = s.img.rgbPixel(mx, my);
        s.seedRgb = toBorder ? fillRgb : seedPixel;
        // Without this return a plain exact fill, which has no mask, would go on matching the
        // pixels it has just painted.
        if ((seedPixel & 0xffffff) == (fillRgb & 0xffffff) && !s.pattern) return false;
        s.fillIndex = *fillIndex;
        return true;
    }
    const int count = s.img.colorTableCount();
    const int seedPixel = s.img.pixelIndex(mx, my);
    const int seedIndex = toBorder ? *fillIndex : seedPixel;
    if (seedPixel == *fillIndex) {
        if (!s.pattern) return false;
        // isFillColor below would otherwise exclude the seed's own colour from the scan. With 16
        // colours, index 3 becomes 4 and index 15 wraps to 0.
        if (wholeImage && count > 0) *fillIndex = (*fillIndex + 1) % count;
    }
    s.fillIndex = *fillIndex;
    const QRgb seedColour = s.img.color(seedIndex);
    // Colours are compared once per table entry rather than per pixel. All 256 slots are written,
    // and those past the table are false, so any 8-bit pixel value can be looked up.
    for (int i = 0; i < 256; ++i) {
        fillableColor[i] = i < count && colorsMatch(s.img.color(i), seedColour, t3);
        // The whole-image scan leaves alone every entry that looks like the fill colour, even
        // under another index. A flood goes by the index itself, and with a pattern it relies on
        // the visited mask instead.
        if (wholeImage)
            isFillColor[i] = i < count && (s.img.color(i) & 0xffffff) == (s.img.color(s.fillIndex) & 0xffffff);
        else
            isFillColor[i] = i < count && i == s.fillIndex && !s.pattern;
    }
    return true;
}

bool FillTool::isFillable(const FillState &s, int x, int y) const
{
    // Bounds are checked in layer coordinates, then again after the tile mapping. The mask is
    // indexed by image pixel, so layer points that share one image pixel also share its visited
    // bit.
    if (x < 0 || y < 0 || x >= s.w || y >= s.h) return false;
    if (tiledLayer && drawing) drawing->mapToLayer(x, y, &x, &y);
    if (x < 0 || y < 0 || x >= s.img.width() || y >= s.img.height()) return false;
    if (maskInUse && fillBitAt(visitedMask, x, y)) return false;
    if (s.indexed) {
        const int idx = s.img.pixelIndex(x, y);
        if (protectedColors && protectedColors[idx]) return false;
        // A border fill crosses all unprotected colours up to the other one; seed colour and
        // tolerance play no part in the test.
        if (s.toBorder) return idx != s.otherIndex;
        return fillableColor[idx] && !isFillColor[idx];
    }
    const QRgb rgb = s.img.rgbPixel(x, y);
    if (s.toBorder) return (rgb & 0xffffff) != (s.otherRgb & 0xffffff);
    return colorsMatch(rgb, s.seedRgb, s.t3);
}

void FillTool::flushBatch(FillState &s)
{
    // The batch is emptied even without a painter, so it cannot grow past its limit. Callers flush
    // once more at the end: of 25,000 points, two full batches go out during the fill and 5,000
    // remain.
    if (s.painter && !s.batch->empty()) drawPointRuns(s.painter, *s.batch);
    s.batch->clear();
}

void FillTool::paintPlain(FillState &s, int x, int y)
{
    // Uses the same mapping as isFillable(), so the pixel written is the pixel tested. Callers
    // must have passed that test, as no bounds are checked here.
    if (tiledLayer && drawing) drawing->mapToLayer(x, y, &x, &y);
    if (s.indexed)
        s.img.setPixelIndex(x, y, s.fillIndex);
    else
        s.img.setRgbPixel(x, y, qRed(s.fillRgb), qGreen(s.fillRgb), qBlue(s.fillRgb));
    s.batch->push_back(QPoint(x, y));
    if (int(s.batch->size()) >= kBatch) flushBatch(s);
    if (maskInUse) fillSetBit(visitedMask, x, y);
}

void FillTool::paintPattern(FillState &s, int x, int y)
{
    if (tiledLayer && drawing) drawing->mapToLayer(x, y, &x, &y);
    const int wb = s.brush.width(), hb = s.brush.height();
    const int hl = s.img.height();
    const long long ox = brushList->offsetX(), oy = brushList->offsetY();
    // A floor modulo, not the signed remainder: a large negative offset
    // would give a negative brush row, read outside the brush.
    int bx, by;
    if (brushList->absoluteOffset()) {
        // Adding whole multiples of the brush size does not alter the result. With a zero offset
        // and 8 brush rows on an image 100 high, row 99 gives 99 + 8 - 4 = 103, so brush row 7:
        // the pattern sits on the bottom edge.
        bx = fillFloorMod(x - ox + 65520LL * wb, wb);
        by = fillFloorMod(y + oy + hb - (hl % hb), hb);
    } else {
        // Here the pattern follows the click. With zero offsets, an 8 x 8 brush, an image 64 high
        // and a seed at (10, 20), the seed pixel gets column 10 - 2 = 8, wrapped to 0, and row 20
        // - 4 - 1 = 15, wrapped to 7.
        bx = fillFloorMod(x - ox + 65520LL * wb - (s.cx % wb), wb);
        by = fillFloorMod(y + oy + 65520LL * hb - (hl % hb) - (s.cy % hb) - 1, hb);
    }
    if (maskBitAt(patternMask, bx, by)) {
        if (s.indexed) {
            const int bi = s.brush.depth() == 8 ? s.brush.pixelIndex(bx, by) : 0;
            // Brush indexes are translated to layer indexes through the map when there is one, and
            // used directly otherwise.
            s.img.setPixelIndex(x, y, colorMap ? colorMap[bi] : bi);
        } else {
            const QRgb c = s.brush.pixel(bx, by);
            s.img.setRgbPixel(x, y, qRed(c), qGreen(c), qBlue(c));
        }
        s.batch->push_back(QPoint(x, y));
        if (int(s.batch->size()) >= kBatch) flushBatch(s);
    }
    // Pixels the pattern leaves clear are marked as well; they keep their old colour and would
    // pass the test again.
    if (maskInUse) fillSetBit(visitedMask, x, y);
}

QRect FillTool::floodFill(int x, int y, const QRect &, QRgb fillRgb, int fillIndex, QRgb otherRgb, int otherIndex,
                          bool eightWay, bool toBorder, int t3, QPainter *p, Layer *layer, bool pattern,
                          const PictolImage &brush)
{
    if (!layer) return QRect();
    FillState s;
    if (!prepare(s, x, y, fillRgb, &fillIndex, otherRgb, otherIndex, toBorder, t3, p, layer, pattern, brush, false))
        return QRect();
    SeedFillRules rules;
    rules.diagonalPushes = eightWay;
    auto test = [&](int px, int py) { return isFillable(s, px, py); };
    SeedFillResult res;
    // Pattern or plain is decided once here, so the walk does not test it for each pixel.
    if (s.pattern)
        res = seedFill(x, y, s.w, s.h, rules, test, [&](int px, int py) { paintPattern(s, px, py); });
    else
        res = seedFill(x, y, s.w, s.h, rules, test, [&](int px, int py) { paintPlain(s, px, py); });
    flushBatch(s);
    // The ends count as one past the last column and row: leftStop 4 and rightStop 9 give width 5,
    // columns 4 to 8. Negative starts are cut to 0.
    const int left = std::max(0, res.leftStop), top = std::max(0, res.minRow);
    return QRect(left, top, std::max(0, res.rightStop - left), std::max(0, res.maxRow - top));
}

QRect FillTool::fillAllMatching(int x, int y, const QRect &r, QRgb fillRgb, int fillIndex, QRgb otherRgb,
                                int otherIndex, int t3, QPainter *p, Layer *layer, bool pattern,
                                const PictolImage &brush, int density)
{
    if (!layer) return QRect();
    FillState s;
    if (!prepare(s, x, y, fillRgb, &fillIndex, otherRgb, otherIndex, false, t3, p, layer, pattern, brush, true))
        return QRect();
    const int W = s.img.width(), H = s.img.height();
    // The scan runs over image pixels, so it meets each one once. At density 30 the remainders 0
    // to 29 pass; a pixel that fails the draw is not offered again.
    for (int row = 0; row < H; ++row)
        for (int col = 0; col < W; ++col)
            if (isFillable(s, col, row) && (density >= 100 || qbase::qRandom() % 100 < density)) {
                if (s.pattern)
                    paintPattern(s, col, row);
                else
                    paintPlain(s, col, row);
            }
    flushBatch(s);
    // Matches can lie anywhere, so the whole layer rectangle is reported as changed.
    return QRect(0, 0, r.width(), r.height());
}

QRect FillTool::densityPass(int x, int y, const QRect &r, bool eightWay, bool toBorder, int t3, QPainter *p,
                            Layer *layer, bool pattern, const PictolImage &brush, int density)
{
    // mark the region with index 255, then give each marked pixel one of
    // the two colours at random
    const bool savedMask = maskInUse;
    // The marking runs without the pattern, so that pixels the brush would leave clear are marked
    // too. It also queues and draws the region's points, which is why the plain branch below sets
    // indexes without queuing them again.
    const QRect marked = floodFill(x, y, r, layer->fgRgb(), 255, layer->bgRgb(), 255, eightWay, toBorder, t3, p,
                                   layer, false, brush);
    maskInUse = savedMask;
    if (!marked.isValid()) return marked;
    // The state is built by hand because the seed's original colour is gone and the marker alone
    // selects pixels. clipRect and tiledLayer still hold what prepare() set during the marking.
    FillState s;
    s.layer = layer;
    s.img = layer->image();
    s.indexed = true;
    s.pattern = pattern && !brush.isNull() && !patternMask.isNull();
    s.brush = brush;
    s.painter = p;
    s.batch = &fillPointBatch();
    s.batch->clear();
    s.w = clipRect.width();
    s.h = clipRect.height();
    int cx = x, cy = y;
    if (tiledLayer && drawing) drawing->mapToLayer(x, y, &cx, &cy);
    s.cx = cx;
    s.cy = cy;
    const bool savedTiled = tiledLayer;
    // Left on, paintPattern() would map the already mapped col and row a second time.
    tiledLayer = false;  // the pass walks the base image itself
    const int fg = layer->fgIndex(), bg = layer->bgIndex();
    PictolImage &img = s.img;
    for (int row = 0; row < img.height(); ++row)
        for (int col = 0; col < img.width(); ++col) {
            // The table has no entry 255, so this finds the marks and no real colour. Each branch
            // below must replace the marker, or the pixel would keep an index without a colour.
            if (img.pixelIndex(col, row) != 255) continue;
            // At density 30 about 30 in 100 marked pixels take the foreground or pattern, and the
            // rest take the background.
            if (qbase::qRandom() % 100 < density) {
                if (s.pattern) {
                    // a pixel the pattern leaves clear takes the background
                    img.setPixelIndex(col, row, bg);
                    paintPattern(s, col, row);
                } else {
                    img.setPixelIndex(col, row, fg);
                }
            } else {
                img.setPixelIndex(col, row, bg);
            }
        }
    flushBatch(s);
    tiledLayer = savedTiled;
    return marked;
}
