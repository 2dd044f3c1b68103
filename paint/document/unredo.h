// pictol's undo manager: the undo and redo history of the document. Every
// part that changes the document tells it beforehand what is about to change;
// it records just enough to go back: small values in memory, pixels in gzip
// files of its private temporary directory (undofile.h). An undo step first
// records the present state of the same thing on the redo stack, then
// restores the entry; a redo step does the same the other way round.
#pragma once

#include "layerchange.h"
#include "undofile.h"

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/qrgb.h>

#include <cstddef>
#include <memory>
#include <vector>

class ColPaletteDlg;
class Layer;
class PictolDoc;
class PictolDraw;
class TransformTool;

struct ImageDataRecord {
    int x = 0, y = 0, width = 0, height = 0;
    std::unique_ptr<ChangeMask> mask;  // attached only while written or read
    QString fileName;
};

struct TransformRecord {
    double scaleX = 1.0, scaleY = 1.0, angle = 0.0;
    int width = 0, height = 0;
};

struct ColorRecord {
    uint8 index = 0;
    QRgb colour = 0;
};

struct TileRecord {
    bool tiled = false;
    int repeatX = 1, repeatY = 1, shiftX = 0, shiftY = 0;
    std::vector<uint8> mirror;  // mirror-x, mirror-y per tile
};

struct InsRemRecord {
    bool insert = false;
    bool columns = false;
    int position = 0;
    int count = 0;
    std::int64_t length = 0;
    QString fileName;
};

// A crop to a floating layer (change 10) replaces the main layer by the
// current floating layer. Beside the main layer's own record the entry keeps
// that floating layer whole (pixels, mask and outline as for change 2, in a
// second file) with its place in the stack, and the main layer's tile layout
// and settings, so that undo puts back both layers as they were.
struct FloatingRecord {
    LayerDataRecord data;
    int index = 0;
    QString filePath;
    bool atSourcePosition = false;
    TileRecord mainTiles;
    int mainFgIndex = 0, mainBgIndex = 0;
    QRgb mainFgRgb = 0, mainBgRgb = 0;
    QString mainFilePath;
};

struct FilterRecord {
    Layer *layer = nullptr;
    int type = 0;
    int options[5] = {};
};

// One entry of a stack. Destroying it removes its file.
class UndoObject {
public:
    enum Type {
        kImageData = 0, kLayerData = 1, kTransform = 2, kColor = 3, kGroup = 4, kLayerNum = 5,
        kTiles = 6, kInsRem = 7, kSelectionCommit = 8, kToolMarker = 9, kFilter = 10
    };
    explicit UndoObject(int type) : type(type) {}
    ~UndoObject();
    UndoObject(const UndoObject &) = delete;
    UndoObject &operator=(const UndoObject &) = delete;
    // Entries are allocated through failUndoEntryAllocations' count, so that
    // a refused allocation (std::bad_alloc) can be made to happen.
    static void *operator new(std::size_t size);
    static void operator delete(void *p) noexcept;

    // The file of a file-backed entry; empty for the others.
    QString fileName() const;

    int type;
    uint8 flag = 0;
    int value = 0;  // group size (4), layer index (5)
    std::unique_ptr<ImageDataRecord> image;
    std::unique_ptr<LayerDataRecord> layer;
    std::unique_ptr<TransformRecord> transform;
    std::unique_ptr<ColorRecord> color;
    std::unique_ptr<TileRecord> tiles;
    std::unique_ptr<InsRemRecord> insRem;
    std::unique_ptr<FilterRecord> filter;
    std::unique_ptr<FloatingRecord> floating;  // change 10 with a floating layer
    // The recorded layer's picture name and file (a layer-data entry): what
    // the layer list names a layer brought back by Undo or Redo by.
    QString imageName, layerFile;
};

using UndoStack = std::vector<std::unique_ptr<UndoObject>>;

class PictolUnRedo : public QObject {
    Q_OBJECT
public:
    PictolUnRedo(PictolDoc *doc, TransformTool *transformTool, ColPaletteDlg *palette);
    ~PictolUnRedo() override;

    void undoStep();
    void redoStep();
    bool isModified() const { return int(undoStack_.size()) != savedDepth_; }
    // isModified without the entries from `depth` - 1 up (a tool's record
    // of the layer as it started, nothing changed yet).
    bool isModifiedBelow(int depth) const
    {
        return depth < 1 || depth > int(undoStack_.size()) ? isModified() : depth - 1 != savedDepth_;
    }
    void setSaved();
    // Drops the records from `depth` - 1 up without undoing them, when they
    // are a layer record with only transform records above it (a tool that
    // recorded the layer as it started and changed nothing).
    void discardUnusedLayerRecord(int depth);

    // For the tests and the window: the stacks and the directory.
    const UndoStack &undoStack() const { return undoStack_; }
    const UndoStack &redoStack() const { return redoStack_; }
    const QString &tempDir() const { return tempDir_; }
    bool recording() const { return enabled_ && dirMade_; }

signals:
    void refresh(int x, int y, int w, int h, int mode);
    void refreshRepeat(int x, int y, int w, int h);
    void refreshRepeat(Layer *layer, int x, int y, int w, int h);
    void emptyUndo(bool empty);
    void emptyRedo(bool empty);
    void undo();
    void redo();
    void documentChanged(bool changed);

public slots:
    void putLayerFilterData(int type, int o1, int o2, int o3, int o4, int o5);
    void putImageData(QRect &screenRect, QRect &imageRect);
    void putLayerData(Layer *layer, LayerChangeType type);
    void putTransformData(double scaleX, double scaleY, double angle, int width, int height);
    void putColorData(QRgb colour, int index);
    void putLayerNum(int index);
    void putTileData();
    void newDocSlot();
    void putInsRemData(bool columns, int position, int count, bool insert);
    void putSpecificData();
    void clearSpecificData();

private:
    enum Which { kUndo, kRedo };
    UndoStack &stack(Which w) { return w == kUndo ? undoStack_ : redoStack_; }
    QString nextFileName(Which w) const;
    void pushEntry(std::unique_ptr<UndoObject> entry, Which w);
    std::unique_ptr<UndoObject> popEntry(Which w);
    void clearStack(Which w);
    bool beginRecording();

    bool writeImageData(const QRect &maskRect, const QRect &imageRect, const ChangeMask *mask, Which w);
    bool writeLayerData(Layer *layer, int changeType, Which w);
    std::unique_ptr<LayerDataRecord> recordLayer(Layer *layer, int changeType, const QString &fileName);
    std::unique_ptr<FloatingRecord> recordFloating(Layer *main, const QString &fileName);
    bool restoreFloating(const LayerDataRecord &mainRecord, const FloatingRecord &f, const PictolImage &a);
    bool writeInsRem(bool columns, int position, int count, bool insert, Which w);
    bool writeTiles(Which w);
    static std::unique_ptr<TileRecord> recordTiles(Layer *main);
    static bool sameTiles(const TileRecord &t, Layer *main);
    void step(Which from, Which to);
    void restoreImageData(UndoObject &e);
    void restoreLayerData(UndoObject &e, bool undoDirection);
    void restoreGroup(UndoObject &group, Which from, Which to);
    void restoreTiles(const TileRecord &t);
    void restoreInsRem(const UndoObject &e);
    void saveInverse(UndoObject &e, Which to);
    void applyFilterTo(const FilterRecord &f, int type);

    UndoStack undoStack_;
    UndoStack redoStack_;
    bool enabled_ = false;
    bool dirMade_ = false;
    bool restoring_ = false;  // a step is restoring: the operations it calls record nothing
    QString tempDir_;
    int undoCounter_ = 0;
    int redoCounter_ = 0;
    std::vector<uint8> block_;
    Layer *currentLayer_ = nullptr;
    PictolDoc *doc_;
    TransformTool *transformTool_;
    ColPaletteDlg *palette_;
    int savedDepth_ = 0;
};

// For the tests: the next n allocations of an undo entry are refused, as
// when memory runs out (0 ends it).
void failUndoEntryAllocations(int n);

// Inverse filter type of a recorded filter run.
int inverseFilterType(int type);

// The window's connections between the draw engine and the undo manager: the
// engine's stroke reports (unRedoData) are recorded by putImageData, and the
// manager's repaint requests after an undo or redo step reach the engine.
void connectDrawAndUndo(PictolDraw *draw, PictolUnRedo *undo);
