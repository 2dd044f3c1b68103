// The paint program's document: an ordered stack of at most 20 layers.
// Slot 0 holds the main layer, the picture itself; slots 1 .. 19 float above
// it (selections, pasted and duplicated pieces, pictures loaded as layers).
// One layer is current; almost every editing command acts on it through the
// document, which announces every change by signals so that the draw
// engine, the view, the undo manager, the main window and the dialogs can
// follow. Before a layer changes the document asks for an undo record
// (putUndo); after it, it announces the change.
//
// pictoldoc.cpp holds the stack, the announcements and the marching-ants
// clock; pictoldoc_merge.cpp merging, flattening and the exchange of the
// main layer; pictoldoc_ops.cpp the operations on the current layer.
#pragma once

#include "layer.h"
#include "layerchange.h"

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QPolygon>
#include <QtGui/QRgb>
#include <QtGui/QTransform>

class PictolBrushList;
class QImage;
class QTimer;
class QWidget;

class PictolDoc : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLayers = 20;
    // Merge modes: paste, average, add, difference.
    enum { kMergePaste = 0, kMergeAverage = 1, kMergeAdd = 2, kMergeDifference = 3 };

    // mainWindow: parent of the save dialogs; its layerOp() slot, when it
    // has one, follows newLayerSig, removeLayer and layerSelected.
    explicit PictolDoc(QWidget *mainWindow);
    ~PictolDoc() override;
    PictolDoc(const PictolDoc &) = delete;
    PictolDoc &operator=(const PictolDoc &) = delete;

    // Deletes every layer; layerCount 0, current 0; mainLayer is left for
    // the caller to set.
    void clearLayers();

    // --- stack queries ---
    Layer *layer(int i) const;
    int layerCount() const { return layerCount_; }
    int currentIndex() const { return current_; }
    Layer *mainLayer() const { return mainLayer_; }
    bool protectLayer() const { return protectLayer_; }
    bool transformInProgress() const { return transformInProgress_; }
    double marchingAntsPhase() const { return antsPhase_; }
    QWidget *mainWindow() const { return mainWindow_; }
    const QString &imageDirectory() const { return imageDirectory_; }
    double aspectX() const { return aspectX_; }
    double aspectY() const { return aspectY_; }
    QTimer *antsTimer() const { return antsTimer_; }
    // The current layer; null without one.
    Layer *currentLayer() const { return layer(current_); }
    bool containsLayer(const Layer *l) const;
    bool layerMeetsRect(int i, const QRect &r) const;
    bool currentLayerMeetsMain() const;
    // The current layer's kind; 0 without one.
    int hasSelection() const;
    // The current layer's at-source-position flag.
    bool currentLayerKind() const;
    void setCurrentLayerKind(bool atSource);
    void setKindOfCurrentLayer(int kind);
    double currentLayerDpiRatio() const;
    PictolBrushList *brushList() const;
    QRgb *currentColorTable() const;
    int currentColorCount() const;

    // --- adding layers (each appends, makes the new layer current, then
    // newLayerSig and layerChanged; a 21st layer is refused silently) ---
    void addEmptyLayer(int x, int y, int w, int h, int kind, int transformMode, bool fillOutside);
    void addPolygonLayer(const QPolygon &outline, int kind, int transformMode);
    // kind: a region (a selection) unless said otherwise
    void addLayer(PictolImage *image, QImage *mask, int x, int y, int kind = 1);
    void duplicateToLayer(Layer *source, QImage *mask, QRect r, bool atSourcePosition);
    void duplicateMainToLayer(QImage *mask, QRect r);
    // The common first steps of the add operations for a layer the caller
    // made: refused (false, the layer untouched and still the caller's) when
    // the stack is full or l is null; otherwise l takes slot layerCount with
    // the document's aspect, becomes current (and the main layer in slot 0),
    // and belongs to the document. No signal.
    bool appendLayer(Layer *l);

    // --- other stack operations ---
    void replaceLayer(int i, Layer *l);
    void deleteLayer(int i);
    bool deleteCurrentIfEmpty();
    void selectLayer(int i);
    void setCurrentIndex(int i);
    // The same without the layerSelected signal (the undo manager's filter
    // restore, which puts the current layer back at once).
    void setCurrentIndexQuietly(int i) { current_ = i; }
    bool raiseCurrentLayer();
    bool lowerCurrentLayer();
    void reshapeCurrentLayer(int x, int y, int w, int h);

    // --- announcements ---
    void refreshRect(const QRect &r);
    void refreshCurrentLayer();
    void emitRefreshLayer(const QRect &oldRect, const QRect &newRect, int mode);
    void emitLayerChanged(bool layer, bool main);
    void putUndo(LayerChangeType t);
    void putUndo(Layer *l, LayerChangeType t);
    void moveCurrentLayer(int dx, int dy);
    void setCurrentLayerPos(int x, int y);
    void setProtectLayer(bool on);
    void setImageDirectory(const QString &directory);

    // --- merging and the main layer (pictoldoc_merge.cpp) ---
    // Merges source into target's image and sourceBackup into its backup
    // at rect (target coordinates; the whole tiled area for a tiled target).
    // No signal.
    void mergeLayer(Layer *target, QRect rect, PictolImage *source, PictolImage *sourceBackup,
                    bool keepIndices, bool useMask, QImage *mask, const uint8 *skip, int mode);
    void mergeLayerAt(int i, int mode);
    void mergeCurrentLayer(int mode);
    void flatten();
    // The picture flatten() would leave in the main layer, made without
    // changing the document: the main layer's image itself when there is
    // no floating layer, else a copy with every floating layer pasted in.
    // A null image when no copy can be had.
    PictolImage flattenedImage();
    void currentLayerToDocument();
    void insertMainLayer(Layer *l);

    // --- operations on the current layer (pictoldoc_ops.cpp) ---
    // colour table and colours
    void setColorCount(int n, int noise, bool dither, bool preview);
    void trimCurrentColorCount(int n);
    void convertCurrentLayer(int target, bool dither);
    void applyPalette(QRgb *table, int count, bool convertSwitch, bool preview);
    void acceptPreview();
    void revertPreview(bool tableOnly, bool notify);
    void remapCurrentColors(uint8 map[256], bool preview);
    void thresholdColors(int level, bool preview);
    void compactColors();
    void mergeDuplicateColors();
    void sortColors(int mode);
    void invertColors(int n);
    void swapColors(int i, int j);
    void contrastStretch();
    void colourGradient(int a, int b);
    // transparent and protected colours
    void invertProtectedColors();
    void clearProtectedColors();
    void invertTransparentColors();
    void clearTransparentColors();
    void setTransparentColor(int index, bool on);
    void setProtectedColor(int index, bool on);
    void setTransparentTable(const char *flags);
    void setProtectedTable(const unsigned char *flags);
    // filters and contours (the caller records the undo entry)
    void applyFilter(int type, unsigned foreground, unsigned background, int value1, int value2,
                     int value3, bool switch1, bool switch2, bool switch3);
    void smoothContours(int rx, int ry);
    void despeckle(int colour, int size);
    void thickenContours(int colour, unsigned directions, int thickX, int thickY, int angle,
                         bool shade, bool lines, bool gradient, bool bidirectional, bool stepwise);
    void removeContours(int colour);
    void pruneContours(int colour);
    void thinContours(int colour);
    void addContours(int lineColour, int regionColour, int ontoColour, bool ontoOnly,
                     unsigned directions, bool into, bool taper, int thickX, int thickY);
    // geometry with an undo record
    void repeat(int id);
    void scale2X();
    void scale3X();
    void scale4X();
    void shrink2X();
    void shrink3X();
    void shrink4X();
    void halve(int id);
    void shrinkAxis(int id);
    void multiplyX(int n);
    void multiplyY(int n);
    // geometry re-applied by the transform tool and the undo manager
    void flipHorizontal();
    void flipVertical();
    void flipBoth();
    void offsetHalf();
    void rotate90();
    // the main layer's repeat
    void setMainLayerTiled(bool on);
    void setMainLayerRepeat(int repeatX, int repeatY, int shiftX, int shiftY, bool signalsOnly);
    void resetMainLayerRepeat();
    // interactive transform
    void beginTransform(const QPolygon &frame);
    void transformCurrentLayer(const QTransform &m, double angle, int w, int h, bool resample,
                               int anchor, bool paletteSwitch, bool smooth, int method);
    void endTransform();
    void setTransformOption(bool on);
    void distortCurrentLayer(int x, int y, int w, int h, const double m[9]);
    // images, outline and hit test
    void updateCurrentLayerImage(PictolImage *image, QImage *mask);
    void setCurrentLayerImageAt(PictolImage *image, int x, int y, QImage *mask);
    void setCurrentOutline(const QPolygon &polygon);
    bool hitCurrentSelection(int x, int y) const;
    void trimCurrentLayer();

signals:
    void layerChanged(Layer *layer);
    void newDocSig();
    void mainLayerChanged();
    void refreshSig(int x, int y, int w, int h);
    void refreshLayerSig(QRect oldRect, QRect newRect, int mode);
    void putUndoStackSig(Layer *layer, LayerChangeType type);
    void layerPosChanged();
    void layerMovedSig(QRect rect);
    void newLayerSig(Layer *layer);
    void removeLayer(int index);
    void protectLayerSig(bool on);
    void transProtColorsChanged();
    void layerSelected(int index);
    void MarchAnts();

public slots:
    void setBgIndx(int index);
    void setBgCol(QRgb colour);
    void setFgIndx(int index);
    void setFgCol(QRgb colour);
    void redrawLayers();
    void setAspectRatio(double aspectX, double aspectY);
    void onMarchingAntsTimer();

private:
    // The forwarding of one row of the current-layer tables: its condition,
    // its undo record, the call and its ending (pictoldoc_ops.cpp). argsOk
    // is the row's own test of its arguments; undo the record of a row that
    // takes it from the operation.
    template <typename F> void forward(int op, F call);
    template <typename F> void forwardWith(int op, bool argsOk, int undo, F call);
    void endOperation(int ending, const QRect &oldRect);
    // Steps 2 .. 5 of adding: the new layer in its slot, then the signals.
    void finishAdd(Layer *l);
    // Slot `from` leaves the stack; the slots above move down by one.
    void closeSlot(int from);

    Layer *layers_[kMaxLayers] = {};
    Layer *mainLayer_ = nullptr;
    bool protectLayer_ = false;
    int current_ = 0;
    int layerCount_ = 0;
    QWidget *mainWindow_ = nullptr;
    bool transformInProgress_ = false;
    QString imageDirectory_;
    double aspectX_ = 1.0;
    double aspectY_ = 1.0;
    QTimer *antsTimer_ = nullptr;
    double antsPhase_ = 0.0;
};
