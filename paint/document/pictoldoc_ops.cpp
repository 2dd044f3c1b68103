// Operations on the current layer: each checks its condition, asks for its
// undo record before the change, calls the layer's own operation and ends
// with its announcement, all as its row in the table below says.
#include "docops.h"
#include "pictoldoc.h"

#include <QtWidgets/QApplication>

#include <array>
#include <cstring>

namespace docops {
namespace {

// The undo column mixes LayerChangeType values with the markers kUndoNone and kUndoByOperation, so
// a record stays an int until forwardWith casts it for putUndo.
constexpr int kImage = kChangeImage;

// Typed once: one row per operation, in the order of Op.
constexpr std::array<Row, kOpCount> kRows{{
    // colour table and colours
    {"setColorCount", kTrueColourOrIndexed, kUndoNone, kEndLR},
    {"trimCurrentColorCount", kAnyLayer, kUndoNone, kEndLR},
    {"convertCurrentLayer", kAnyLayer, kUndoNone, kEndLR},
    {"applyPalette", kArguments, kUndoNone, kEndLR},
    {"acceptPreview", kAnyLayer, kUndoNone, kEndLR},
    {"revertPreview", kAnyLayer, kUndoNone, kEndLRNotify},
    {"remapCurrentColors", kAnyLayer, kUndoNone, kEndR},
    {"thresholdColors", kAnyLayer, kUndoNone, kEndLR},
    {"compactColors", kAnyLayer, kUndoNone, kEndL},
    {"mergeDuplicateColors", kAnyLayer, kUndoNone, kEndL},
    {"sortColors", kIndexedLayer, kImage, kEndLR},
    {"invertColors", kInvertRule, kUndoByOperation, kEndLR},
    {"swapColors", kNotTrueColourBeep, kChangeSwapColors, kEndLR},
    {"contrastStretch", kAnyLayer, kImage, kEndLR},
    {"colourGradient", kAnyLayer, kImage, kEndLR},
    // transparent and protected colours
    {"invertProtectedColors", kIndexedLayer, kUndoNone, kEndLR},
    {"clearProtectedColors", kIndexedLayer, kUndoNone, kEndLR},
    {"invertTransparentColors", kIndexedFloating, kUndoNone, kEndLR},
    {"clearTransparentColors", kIndexedFloating, kUndoNone, kEndLR},
    {"setTransparentColor", kFloating, kUndoNone, kEndTransProt},
    {"setProtectedColor", kAnyLayer, kUndoNone, kEndTransProt},
    {"setTransparentTable", kFloating, kUndoNone, kEndR},
    {"setProtectedTable", kAnyLayer, kUndoNone, kEndR},
    // filters and contours: the callers record the undo entry
    {"applyFilter", kAnyLayer, kUndoNone, kEndR},
    {"smoothContours", kAnyLayer, kUndoNone, kEndR},
    {"despeckle", kAnyLayer, kUndoNone, kEndR},
    {"thickenContours", kAnyLayer, kUndoNone, kEndR},
    {"removeContours", kAnyLayer, kUndoNone, kEndR},
    {"pruneContours", kAnyLayer, kUndoNone, kEndR},
    {"thinContours", kAnyLayer, kUndoNone, kEndR},
    {"addContours", kAnyLayer, kUndoNone, kEndR},
    // geometry with an undo record
    {"repeat", kAnyLayer, kImage, kEndG},
    {"scale2X", kAnyLayer, kImage, kEndG},
    {"scale3X", kAnyLayer, kImage, kEndG},
    {"scale4X", kAnyLayer, kImage, kEndG},
    {"shrink2X", kAnyLayer, kImage, kEndG},
    {"shrink3X", kAnyLayer, kImage, kEndG},
    {"shrink4X", kAnyLayer, kImage, kEndG},
    {"halve", kAnyLayer, kImage, kEndG},
    {"shrinkAxis", kAnyLayer, kImage, kEndG},
    {"multiplyX", kAnyLayer, kImage, kEndG},
    {"multiplyY", kAnyLayer, kImage, kEndG},
    // geometry re-applied without a record (the transform tool and the undo
    // manager record it)
    {"flipHorizontal", kAnyLayer, kUndoNone, kEndR},
    {"flipVertical", kAnyLayer, kUndoNone, kEndR},
    {"flipBoth", kAnyLayer, kUndoNone, kEndR},
    {"offsetHalf", kAnyLayer, kUndoNone, kEndR},
    {"rotate90", kAnyLayer, kUndoNone, kEndGTurn},
    // the main layer's repeat
    {"setMainLayerTiled", kMainLayer, kUndoNone, kEndM},
    {"setMainLayerRepeat", kMainLayer, kUndoNone, kEndM},
    {"resetMainLayerRepeat", kMainLayer, kUndoNone, kEndM},
}};

// An image that is neither true colour nor indexed fails both tests, so kNotTrueColourBeep lets it
// through where kIndexedLayer refuses it.
bool trueColour(const Layer *l) { return l->image().type() == kRgb || l->image().type() == kRgba; }
bool indexed(const Layer *l) { return l->image().type() == kIndexed; }

}  // namespace

// op is used as an index without a range check. A row out of step with Op would silently give an
// operation its neighbour's condition, undo record and ending.
const Row &row(int op) { return kRows[size_t(op)]; }

}  // namespace docops

using namespace docops;

namespace {

void beep()
{
    // Under a plain QCoreApplication, or with no application object at all, the cast gives null
    // and the refusal stays silent.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) QApplication::beep();
}

// The undo record of colour operation n: inversions 0 .. 6 are 14 .. 20,
// rotations and exchanges 9 .. 13 are 21 .. 25, the rest save the pixels.
LayerChangeType invertUndo(int n)
{
    if (n >= 0 && n <= 6) return LayerChangeType(kChangeInvert0 + n);
    // Operation 11, for example, gives kChangeColorOp9 + 2, which is record 23. Both ranges rely
    // on the enumerators being consecutive and in the order of n.
    if (n >= 9 && n <= 13) return LayerChangeType(kChangeColorOp9 + (n - 9));
    return kChangeImage;
}

}  // namespace

// The row's condition on the current layer l; `argsOk` is the row's own
// test of its arguments (kArguments, kInvertRule).
static bool conditionHolds(Condition c, const Layer *l, bool argsOk)
{
    // The switch has no default, so a compiler can warn when a new Condition is not handled here;
    // a value outside the enum falls through to the refusal at the end.
    switch (c) {
    case kAnyLayer: return true;
    case kTrueColourOrIndexed: return trueColour(l) || indexed(l);
    case kArguments: return argsOk;
    case kIndexedLayer: return indexed(l);
    case kNotTrueColourBeep: return !trueColour(l);
    case kInvertRule: return argsOk;
    case kIndexedFloating: return indexed(l) && l->kind() != Layer::kMain;
    case kFloating: return l->kind() != Layer::kMain;
    // Nothing is left to test: the two setters that come here through forward have already checked
    // mainLayer_ and made slot 0 current.
    case kMainLayer: return true;
    }
    return false;
}

// Passes argsOk as true and no record of its own. A row with kArguments, kInvertRule or
// kUndoByOperation must therefore use forwardWith, or its test would pass unasked and its record
// would be lost.
template <typename F> void PictolDoc::forward(int op, F call)
{
    forwardWith(op, true, kUndoNone, call);
}

// Runs one table row: condition, undo request, call, ending. A refused operation leaves before the
// undo request, so it adds no empty step to the undo history and sends no signal.
template <typename F> void PictolDoc::forwardWith(int op, bool argsOk, int undo, F call)
{
    Layer *l = currentLayer();
    if (!l) return;
    const Row &r = row(op);
    if (!conditionHolds(r.condition, l, argsOk)) {
        // Just these two conditions beep; the others refuse silently, as does a document without a
        // current layer.
        if (r.condition == kNotTrueColourBeep || r.condition == kInvertRule) beep();
        return;
    }
    const int record = r.undo == kUndoByOperation ? undo : r.undo;
    // Asked for before call(l), while the layer still holds the state that undo has to bring back.
    // A negative record asks for nothing.
    if (record >= 0) putUndo(LayerChangeType(record));
    // Taken before the call because a geometry operation may change the rectangle, and the area
    // the layer used to cover must be repainted too.
    const QRect old = l->rect();
    const bool notify = call(l);
    // The result of the call matters for kEndLRNotify alone, where false suppresses the signals
    // and the repaint; other rows use their ending whatever the call returns.
    endOperation(r.ending == kEndLRNotify ? (notify ? kEndLR : kNoEnding) : r.ending, old);
}

void PictolDoc::endOperation(int ending, const QRect &oldRect)
{
    // Looks the layer up again instead of taking it as an argument, so the announcement concerns
    // whatever is current now. Without a current layer nothing is emitted, not even for kEndM.
    Layer *l = currentLayer();
    if (!l) return;
    const bool floating = l->kind() != Layer::kMain;
    switch (ending) {
    case kEndLR:
        emit layerChanged(l);
        if (floating) refreshCurrentLayer();
        break;
    case kEndL: emit layerChanged(l); break;
    case kEndR: refreshCurrentLayer(); break;
    case kEndGTurn:
        // A quarter turn exchanges the axes, so the main layer's resolutions are exchanged with
        // them: 300 x 150 dpi becomes 150 x 300. A floating layer keeps its values. The rest of
        // the ending is that of kEndG.
        if (current_ == 0) {
            PictolImage &img = l->image();
            img.setDpi(img.dpiY(), img.dpiX());
        }
        [[fallthrough]];
    case kEndG:
        if (current_ == 0) {
            emit mainLayerChanged();
        } else {
            // Both areas are needed: a layer shrunk from 100 x 80 to 50 x 40 would otherwise leave
            // its old pixels on the screen outside the new rectangle.
            refreshRect(oldRect);
            refreshRect(l->rect());
        }
        emit layerChanged(l);
        break;
    case kEndTransProt:
        emit transProtColorsChanged();
        refreshCurrentLayer();
        break;
    case kEndM:
        // Names mainLayer_ rather than l. The two are the same after the setters, which select
        // slot 0 first, but may differ after resetMainLayerRepeat.
        emit layerChanged(mainLayer_);
        emit mainLayerChanged();
        break;
    default: break;
    }
}

// Each call returns whether to notify (only revertPreview asks).
#define ON_LAYER(body) [&](Layer *l) { body; return true; }

// --- colour table and colours ---

void PictolDoc::setColorCount(int n, int noise, bool dither, bool preview)
{
    // A true colour layer is converted using n, dither and noise; on other layers the colour count
    // is set directly and dither and noise are ignored.
    forward(kSetColorCount, ON_LAYER(if (trueColour(l)) l->convertType(1, n, dither, preview, noise);
                                     else l->setColorCount(n, preview)));
}

void PictolDoc::trimCurrentColorCount(int n) { forward(kTrimColorCount, ON_LAYER(l->trimColorCount(n))); }

void PictolDoc::convertCurrentLayer(int target, bool dither)
{
    // The fixed arguments are 256 colours, no preview and no noise, in the order in which
    // setColorCount passes them.
    forward(kConvertLayer, ON_LAYER(l->convertType(target, 256, dither, false, 0)));
}

void PictolDoc::applyPalette(QRgb *table, int count, bool convertSwitch, bool preview)
{
    // A null table or a count of 0 ends here without a beep, a signal or a change.
    forwardWith(kApplyPalette, table && count != 0, kUndoNone,
                ON_LAYER(l->adoptPalette(table, count, convertSwitch, preview)));
}

// Makes the previewed image the new backup, so a later revertPreview goes back to this state and
// not to the one before the preview.
void PictolDoc::acceptPreview() { forward(kAcceptPreview, ON_LAYER(l->commitBackup())); }

void PictolDoc::revertPreview(bool tableOnly, bool notify)
{
    // Written out instead of using ON_LAYER because the result must be notify. With notify false
    // the layer is restored without any signal, and the caller has to announce the change itself.
    forward(kRevertPreview, [&](Layer *l) {
        if (tableOnly)
            l->restoreInfoFromBackup();
        else
            l->restoreFromBackup();
        return notify;
    });
}

void PictolDoc::remapCurrentColors(uint8 map[256], bool preview)
{
    // map must have 256 entries; the array size in the signature is not enforced, since the
    // parameter is a plain pointer.
    forward(kRemapColors, ON_LAYER(l->remapPixels(map, preview)));
}

void PictolDoc::thresholdColors(int level, bool preview)
{
    forward(kThresholdColors, ON_LAYER(l->thresholdColors(level, preview)));
}

void PictolDoc::compactColors() { forward(kCompactColors, ON_LAYER(l->compactColors())); }

void PictolDoc::mergeDuplicateColors() { forward(kMergeDuplicateColors, ON_LAYER(l->mergeDuplicateColors())); }

void PictolDoc::sortColors(int mode)
{
    // Mode 4 also resets the foreground index to 0. The undo record is requested before both
    // steps.
    forward(kSortColors, ON_LAYER(l->sortColors(mode); if (mode == 4) l->setFgIndex(0)));
}

void PictolDoc::invertColors(int n)
{
    const Layer *cur = currentLayer();
    // Operation 15 is refused with a beep on a true colour layer. On an indexed one it runs, and
    // invertUndo(15) gives kChangeImage.
    const bool allowed = !(cur && trueColour(cur) && n == 15);
    forwardWith(kInvertColors, allowed, invertUndo(n), ON_LAYER(l->invertColors(n, l->protectedColors())));
}

void PictolDoc::swapColors(int i, int j)
{
    Layer *cur = currentLayer();
    if (!cur) return;
    // The pair is stored before the undo record, which keeps it.
    if (!trueColour(cur)) cur->setSwap(i, j);
    // A true colour layer gets here with its stored pair untouched and is refused with a beep.
    forward(kSwapColors, ON_LAYER(l->swapColors(i, j)));
}

void PictolDoc::contrastStretch() { forward(kContrastStretch, ON_LAYER(l->contrastStretch())); }

void PictolDoc::colourGradient(int a, int b) { forward(kColourGradient, ON_LAYER(l->colourGradient(a, b))); }

// --- transparent and protected colours ---

// Flags of the indices below the layer's colour count: inverted or cleared.
static void setFlagsBelowCount(uint8 *flags, const Layer *l, bool invert)
{
    // The flag tables have 256 entries, hence the cap. With 16 colours entries 0 to 15 change and
    // 16 to 255 keep their values. Inverting turns any nonzero flag into 0 and 0 into 1.
    const int n = std::min(l->image().colorTableCount(), 256);
    for (int i = 0; i < n; ++i) flags[i] = invert ? uint8(!flags[i]) : 0;
}

void PictolDoc::invertProtectedColors()
{
    forward(kInvertProtected, ON_LAYER(setFlagsBelowCount(l->protectedColors(), l, true)));
}

void PictolDoc::clearProtectedColors()
{
    forward(kClearProtected, ON_LAYER(setFlagsBelowCount(l->protectedColors(), l, false)));
}

void PictolDoc::invertTransparentColors()
{
    // The row admits floating layers only, so on the main layer this does nothing, whereas the
    // protected flags above can be changed there as well.
    forward(kInvertTransparent, ON_LAYER(setFlagsBelowCount(l->transparentColors(), l, true)));
}

void PictolDoc::clearTransparentColors()
{
    forward(kClearTransparent, ON_LAYER(setFlagsBelowCount(l->transparentColors(), l, false)));
}

void PictolDoc::setTransparentColor(int index, bool on)
{
    forward(kSetTransparent, ON_LAYER(l->setTransparent(index, on)));
}

void PictolDoc::setProtectedColor(int index, bool on)
{
    forward(kSetProtected, ON_LAYER(l->setProtected(index, on)));
}

void PictolDoc::setTransparentTable(const char *flags)
{
    // Ends with a repaint alone. Listeners of transProtColorsChanged hear of single changes
    // through setTransparentColor and setProtectedColor, but not of a whole table set here or in
    // setProtectedTable.
    forward(kSetTransparentTable, ON_LAYER(l->setTransparentTable(flags)));
}

void PictolDoc::setProtectedTable(const unsigned char *flags)
{
    forward(kSetProtectedTable, ON_LAYER(l->setProtectedTable(flags)));
}

// --- filters and contours ---

void PictolDoc::applyFilter(int type, unsigned foreground, unsigned background, int value1,
                            int value2, int value3, bool switch1, bool switch2, bool switch3)
{
    // The casts keep the bit pattern: opaque black, 0xff000000, arrives as a negative int and must
    // be read back as unsigned.
    forward(kApplyFilter, ON_LAYER(l->applyFilter(type, int(foreground), int(background), value1, value2,
                                                  value3, switch1, switch2, switch3)));
}

void PictolDoc::smoothContours(int rx, int ry)
{
    forward(kSmoothContours, ON_LAYER(l->smoothContours(rx, ry, 0, 0)));
}

void PictolDoc::despeckle(int colour, int size) { forward(kDespeckle, ON_LAYER(l->despeckle(colour, size))); }

void PictolDoc::thickenContours(int colour, unsigned directions, int thickX, int thickY, int angle,
                                bool shade, bool lines, bool gradient, bool bidirectional,
                                bool stepwise)
{
    forward(kThickenContours, ON_LAYER(l->thickenContours(colour, directions, thickX, thickY, angle, shade,
                                                          lines, gradient, bidirectional, stepwise)));
}

void PictolDoc::removeContours(int colour) { forward(kRemoveContours, ON_LAYER(l->removeContours(colour))); }

void PictolDoc::pruneContours(int colour) { forward(kPruneContours, ON_LAYER(l->pruneContours(colour))); }

void PictolDoc::thinContours(int colour) { forward(kThinContours, ON_LAYER(l->thinContours(colour))); }

void PictolDoc::addContours(int lineColour, int regionColour, int ontoColour, bool ontoOnly,
                            unsigned directions, bool into, bool taper, int thickX, int thickY)
{
    forward(kAddContours, ON_LAYER(l->addContours(lineColour, regionColour, ontoColour, ontoOnly,
                                                  directions, into, taper, thickX, thickY)));
}

// --- geometry ---

void PictolDoc::repeat(int id) { forward(kRepeat, ON_LAYER(l->repeat(id))); }
void PictolDoc::scale2X() { forward(kScale2X, ON_LAYER(l->scale2X())); }
void PictolDoc::scale3X() { forward(kScale3X, ON_LAYER(l->scale3X())); }
// Two doublings under a single undo record, so one undo takes back both: a width of 100 goes to
// 200 and then to 400.
void PictolDoc::scale4X() { forward(kScale4X, ON_LAYER(l->scale2X(); l->scale2X())); }
void PictolDoc::shrink2X() { forward(kShrink2X, ON_LAYER(l->shrink2X())); }
void PictolDoc::shrink3X() { forward(kShrink3X, ON_LAYER(l->shrink3X())); }
void PictolDoc::shrink4X() { forward(kShrink4X, ON_LAYER(l->shrink4X())); }
void PictolDoc::halve(int id) { forward(kHalve, ON_LAYER(l->halveByCrop(id))); }
void PictolDoc::shrinkAxis(int id) { forward(kShrinkAxis, ON_LAYER(l->halveBySkip(id))); }
void PictolDoc::multiplyX(int n) { forward(kMultiplyX, ON_LAYER(l->multiplyX(n))); }
void PictolDoc::multiplyY(int n) { forward(kMultiplyY, ON_LAYER(l->multiplyY(n))); }
// This and the next three end with a repaint and no layerChanged, unlike the scaling operations
// above.
void PictolDoc::flipHorizontal() { forward(kFlipHorizontal, ON_LAYER(l->flipHorizontal())); }
void PictolDoc::flipVertical() { forward(kFlipVertical, ON_LAYER(l->flipVertical())); }
void PictolDoc::flipBoth() { forward(kFlipBoth, ON_LAYER(l->flipBoth())); }
void PictolDoc::offsetHalf() { forward(kOffsetHalf, ON_LAYER(l->offsetHalf())); }
void PictolDoc::rotate90() { forward(kRotate90, ON_LAYER(l->rotate90())); }

// --- the main layer's repeat ---

void PictolDoc::setMainLayerTiled(bool on)
{
    if (!mainLayer_) return;
    // forward acts on the current layer and endOperation announces through it, so the main layer
    // is selected first. It stays selected afterwards.
    if (current_ != 0) selectLayer(0);
    forward(kSetMainLayerTiled, ON_LAYER(mainLayer_->setTiled(on); (void)l));
}

void PictolDoc::setMainLayerRepeat(int repeatX, int repeatY, int shiftX, int shiftY, bool signalsOnly)
{
    if (!mainLayer_) return;
    if (current_ != 0) selectLayer(0);
    // With signalsOnly the four repeat values are ignored and just the two signals of kEndM go
    // out.
    forward(kSetMainLayerRepeat,
            ON_LAYER(if (!signalsOnly) mainLayer_->setRepeat(repeatX, repeatY, shiftX, shiftY); (void)l));
}

void PictolDoc::resetMainLayerRepeat()
{
    if (!mainLayer_ || !mainLayer_->isTiled()) return;
    // flattenTiles has to run while the repeat is still set; setRepeat then returns to one tile
    // without a shift.
    mainLayer_->flattenTiles();
    mainLayer_->setRepeat(1, 1, 0, 0);
    // Bypasses forward so that a floating layer stays current. kEndM does not use the rectangle
    // passed here.
    endOperation(row(kResetMainLayerRepeat).ending, mainLayer_->rect());
}

#undef ON_LAYER

// --- interactive transform ---

void PictolDoc::beginTransform(const QPolygon &frame)
{
    Layer *l = currentLayer();
    if (!l) return;
    // Opens the bracket that transformCurrentLayer and endTransform check; without it both return
    // without doing anything.
    transformInProgress_ = true;
    l->beginTransform(QPolygon(frame));
}

void PictolDoc::transformCurrentLayer(const QTransform &m, double angle, int w, int h, bool resample,
                                      int anchor, bool paletteSwitch, bool smooth, int method)
{
    Layer *l = currentLayer();
    if (!l || !transformInProgress_) return;
    // Methods 7 to 9 resample an enlarged picture by nearest neighbour and
    // reduce it afterwards, which smooths the result.
    int f = 1;
    // The target size grows with the enlargement and the reduction below undoes it: method 8 with
    // w = 100 triples the layer, transforms to 300 and shrinks back to 100. The factors here and
    // below must match.
    if (resample) {
        if (method == 7) {
            l->scale2X();
            f = 2;
        } else if (method == 8) {
            l->scale3X();
            f = 3;
        } else if (method == 9) {
            l->scale2X();
            l->scale2X();
            f = 4;
        }
    }
    // The fill is a colour value for a true colour layer and a palette index for others, so
    // applyTransform has to read it according to the image type.
    const unsigned fill = trueColour(l) ? unsigned(l->bgRgb()) : unsigned(l->bgIndex());
    l->applyTransform(m, angle, w * f, h * f, resample, anchor, fill, paletteSwitch, smooth, method);
    if (resample) {
        if (method == 7) {
            l->shrink2X();
        } else if (method == 8) {
            l->shrink3X();
        } else if (method == 9) {
            l->shrink2X();
            l->shrink2X();
        }
    }
    // A floating layer gets no signal at this step; layerChanged follows in endTransform.
    if (current_ == 0) emit mainLayerChanged();
}

void PictolDoc::endTransform()
{
    Layer *l = currentLayer();
    if (!l || !transformInProgress_) return;
    l->endTransform();
    // Emitted while transformInProgress_ is still true, so directly connected receivers can tell
    // that the change ends a transform.
    emit layerChanged(l);
    transformInProgress_ = false;
}

void PictolDoc::setTransformOption(bool on)
{
    if (Layer *l = currentLayer()) l->setOutlineShown(on);
}

void PictolDoc::distortCurrentLayer(int x, int y, int w, int h, const double m[9])
{
    Layer *l = currentLayer();
    if (!l) return;
    // Needs no beginTransform and asks for no undo record; a caller that wants one must call
    // putUndo first.
    l->distortFrom(mainLayer_, x, y, w, h, m);
    if (current_ == 0)
        emit mainLayerChanged();
    else
        refreshRect(l->rect());
    emit layerChanged(l);
}

// --- images, outline and hit test ---

void PictolDoc::updateCurrentLayerImage(PictolImage *image, QImage *mask)
{
    Layer *l = currentLayer();
    if (!l || !image) return;
    l->setImage(*image, mask);
    emit layerChanged(l);
}

void PictolDoc::setCurrentLayerImageAt(PictolImage *image, int x, int y, QImage *mask)
{
    Layer *l = currentLayer();
    if (!l || !image) return;
    l->setImageAt(*image, x, y, mask);
    emit layerChanged(l);
    // updateCurrentLayerImage leaves this signal out, so after replacing the main layer's image
    // there its listeners are told by layerChanged alone.
    if (current_ == 0) emit mainLayerChanged();
}

void PictolDoc::setCurrentOutline(const QPolygon &polygon)
{
    if (Layer *l = currentLayer()) l->setOutline(polygon);
}

bool PictolDoc::hitCurrentSelection(int x, int y) const
{
    const Layer *l = currentLayer();
    // The main layer never counts as a selection, so the answer is false there whatever its mask
    // says.
    return l && l->kind() != Layer::kMain && l->hitMask(x, y);
}

void PictolDoc::trimCurrentLayer()
{
    Layer *l = currentLayer();
    if (!l || l->kind() == Layer::kMain || !l->hasMask() || trueColour(l)) return;
    int used = 0;
    uint8 flags[256];
    l->usedColors(flags, &used);
    // A layer of a single colour would be all border, and trimming would leave nothing.
    if (used < 2) return;
    // The top left pixel stands for the border; the layer is trimmed only if isBorderColour
    // confirms that colour.
    const QRgb corner = l->image().pixel(0, 0);
    if (!l->isBorderColour(corner)) return;
    const QRect old = l->rect();
    QRect box;
    const QImage cut = cropMaskImage(l->image().maskNotColor(corner), &box);
    // An empty box means nothing differs from the border colour, and a cut of the full size means
    // there is no border to remove. A 100 x 80 layer with a 10 pixel border gives 80 x 60 and goes
    // on.
    if (box.width() == 0 || box.height() == 0 || cut.size() == QSize(l->image().width(), l->image().height()))
        return;
    PictolImage piece = l->image().copy(box.x(), box.y(), box.width(), box.height());
    // Must come before setImage, which replaces the image that the info is taken from.
    l->image().copyInfoTo(&piece);
    l->setImage(piece, &cut);
    emit layerChanged(l);
    emitRefreshLayer(old, l->rect(), 3);
}
