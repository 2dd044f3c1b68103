// A layer of the paint document: an image placed on the document with a
// backup copy, an optional 1-bit selection mask with the outline it was cut
// with, per-colour transparent and protected flags, the screen-aspect maps,
// and, for the main layer, the tiled repeat layout in which the image is
// shown several times side by side with brick or half-drop shifts and
// per-tile mirroring. Painting on any tile changes the one underlying image.
//
// layer.cpp holds construction, masks, moves and names; layer_ops.cpp the
// colour, filter, contour and geometry operations; layer_transform.cpp the
// interactive transform; tiles.cpp the tiled layout; outline.cpp the
// drawings over the view.
#pragma once

#include "maskboundary.h"
#include "pictolimage.h"

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPolygon>
#include <QtGui/QTransform>

#include <cstdint>
#include <memory>
#include <vector>

// One cell of a tiled layer, in layer coordinates.
struct Tile {
    Tile() = default;
    Tile(const QRect &r, const QRect &wrap) : rect(r), wrapRect(wrap) {}
    QRect rect;      // the cell
    QRect wrapRect;  // the part of a shifted cell wrapping to the other side; null when none
    bool mirrorX = false;
    bool mirrorY = false;
    bool brick = false;  // the layout uses the horizontal shift
};

class QBitmap;
class QPainter;
class QPixmap;

// The bit at (x, y) of a 1-bit image in its own bit order; false outside it.
bool maskBitAt(const QImage &mask, int x, int y);

class Layer {
public:
    // Layer kinds.
    enum { kMain = 0, kRegion = 1, kPicture = 2 };
    // Outline shapes (transformMode).
    enum { kShapeRect = 0, kShapeEllipse = 1, kShapePolygon = 2, kShapeBoundary = 3 };

    // A new document picture of w x h pixels: 24-bit filled with `fill`,
    // indexed with `colorCount` random colours and entry 0 = fill, 1-bit zeroed.
    Layer(int w, int h, int depth, QRgb fill, int colorCount, int kind, double aspectX = 1.0,
          double aspectY = 1.0);
    // A layer loaded from a file through the image file bridge; ready() is
    // false when the file did not load. A loaded file is recorded in the
    // recent-files history (not the repeat drawing's own "repeatDraw.png").
    Layer(const QString &path, int kind, double aspectX = 1.0, double aspectY = 1.0);
    // A layer from a picture, as from a file, without a history entry.
    Layer(const QPixmap &pixmap, const QString &name, int kind, double aspectX = 1.0,
          double aspectY = 1.0);
    // A layer sharing `image`, its top-left corner at (x, y); mask may be null.
    Layer(const PictolImage &image, int x, int y, const QImage *mask, int kind,
          double aspectX = 1.0, double aspectY = 1.0);
    // The same at (0, 0) without a mask.
    explicit Layer(const PictolImage &image, int kind = kMain);
    // An empty layer, filled by the caller with copyRegion.
    Layer(int kind, int transformMode, double aspectX, double aspectY);
    // An empty layer with a polygon outline.
    Layer(const QPolygon &polygon, int kind, int transformMode, double aspectX, double aspectY);
    ~Layer();
    Layer(const Layer &) = delete;
    Layer &operator=(const Layer &) = delete;

    void init(int kind, int transformMode, double aspectX, double aspectY);

    // --- accessors ---
    const QRect &rect() const { return rect_; }
    // One repeat unit: the layer's position with its image's size.
    QRect unitRect() const { return QRect(rect_.topLeft(), QSize(image_.width(), image_.height())); }
    int kind() const { return kind_; }
    bool isTiled() const { return tiled_; }
    bool hasMask() const { return hasMask_; }
    // The document clears it when a floating layer becomes the main layer.
    void setHasMask(bool on) { hasMask_ = on; }
    const QImage &mask() const { return mask_; }
    bool ready() const { return ready_; }
    bool drawable() const { return drawable_; }
    int transformMode() const { return transformMode_; }
    bool showRepeatGrid() const { return showRepeatGrid_; }
    void setShowRepeatGrid(bool on) { showRepeatGrid_ = on; }
    void setTransparent(int index, bool on) { if (index >= 0 && index < 256) transparentColors_[index] = on; }
    void setProtected(int index, bool on) { if (index >= 0 && index < 256) protectedColors_[index] = on; }
    uint8 *transparentColors() { return transparentColors_; }
    uint8 *protectedColors() { return protectedColors_; }
    const uint8 *transparentColors() const { return transparentColors_; }
    const uint8 *protectedColors() const { return protectedColors_; }
    void setAtSourcePosition(bool on) { atSourcePosition_ = on; }
    bool atSourcePosition() const { return atSourcePosition_; }
    void setOutlineShown(bool on) { outlineShown_ = on; }
    bool outlineShown() const { return outlineShown_; }
    void setOutlineEnabled(bool on) { outlineEnabled_ = on; }
    bool outlineEnabled() const { return outlineEnabled_; }
    bool hidden() const { return hidden_; }
    void setHidden(bool on) { hidden_ = on; }
    void setFgIndex(int i) { fgIndex_ = i; }
    void setBgIndex(int i) { bgIndex_ = i; }
    void setFgRgb(QRgb c) { fgRgb_ = c; }
    void setBgRgb(QRgb c) { bgRgb_ = c; }
    int fgIndex() const { return fgIndex_; }
    int bgIndex() const { return bgIndex_; }
    QRgb fgRgb() const { return fgRgb_; }
    QRgb bgRgb() const { return bgRgb_; }
    const QString &filePath() const { return filePath_; }
    void setFilePath(const QString &path) { filePath_ = path; }
    const QString &name() const { return name_; }
    void setName(const QString &name) { name_ = name; }

    PictolImage &image() { return image_; }
    const PictolImage &image() const { return image_; }
    const PictolImage &backup() const { return backup_; }
    PictolImage &backup() { return backup_; }
    // True from creation. Choice: the transform tool after it applies and
    // the magic wand after it makes a layer set it false, as their own
    // steps say, though the layer's description has it never changed (the
    // reading a user expects of those tools): the clipboard writer then
    // takes such a layer's mask as its alpha channel as it stands.
    bool maskExportInverted() const { return maskExportInverted_; }
    void setMaskInverted(bool on) { maskExportInverted_ = on; }
    bool previewPending() const { return previewPending_; }
    void setPreviewFlag(bool on) { previewPending_ = on; }
    int outlineMode() const { return outlineMode_; }
    const QRect &transformStartRect() const { return transformStartRect_; }
    const QPolygon &frame() const { return frame_; }
    const QPolygon &outline() const { return outline_; }
    const BoundSeg *boundary() const { return boundary_.get(); }
    int boundaryCount() const { return boundaryCount_; }
    // The screen bitmap; null while none is made (a zero size, or no GUI
    // application). screenSize() is the size of the screen maps, which is
    // the bitmap's size when there is one.
    const QBitmap *screenBitmap() const { return screenBitmap_.get(); }
    // The 1-bit draw mask (drawing coordinates) into which the tools draw
    // with color1 and which the draw engine turns into pixels.
    QBitmap *drawMask() { return screenBitmap_.get(); }
    // The layer holds pixels that a commit may merge into the main layer.
    bool isMergeable() const { return drawable_; }
    QSize screenSize() const { return screenSize_; }
    const int *screenToImageX() const { return screenToImageX_.get(); }
    const int *screenToImageY() const { return screenToImageY_.get(); }
    double aspectX() const { return aspectX_; }
    double aspectY() const { return aspectY_; }
    int rollX() const { return rollX_; }
    int rollY() const { return rollY_; }
    int swapFrom() const { return swapFrom_; }
    int swapTo() const { return swapTo_; }
    void setSwap(int from, int to) { swapFrom_ = from; swapTo_ = to; }
    int tileCount() const { return int(tiles_.size()); }
    Tile *tile(int i) { return i >= 0 && i < tileCount() ? tiles_[size_t(i)].get() : nullptr; }
    const Tile *tile(int i) const { return i >= 0 && i < tileCount() ? tiles_[size_t(i)].get() : nullptr; }

    // --- geometry on the document and the screen ---
    // The rectangle in screen-aspect units.
    QRect boundingRect() const;
    // Keeps the position of `rect`; its size is the image size, times the
    // repeat counts when tiled.
    void updateRect();
    // The screen bitmap of w x h image pixels times the aspect and the maps
    // from screen columns and rows to image ones; false when not made.
    bool createScreenMask(int w, int h);
    void setAspectRatio(double aspectX, double aspectY);

    // --- images and masks ---
    void setImage(const PictolImage &image, const QImage *mask);
    void setImageAt(const PictolImage &image, int x, int y, const QImage *mask);
    // The source's pixels of `region` (source coordinates); with fillOutside
    // the pixels beyond the source's extent take the background.
    void copyRegion(const Layer *source, const QRect &region, bool fillOutside);
    void setMask(const QImage &mask);
    void buildShapeMask();
    bool isMaskFull() const;
    bool hitMask(int x, int y) const;
    bool isBorderColour(QRgb colour) const;
    void autoTransparent();
    void setTransparentTable(const char *flags);
    void setProtectedTable(const unsigned char *flags);
    void clearColourTables();

    // --- position ---
    void moveTo(int x, int y);
    void moveBack(int dx, int dy);

    // --- names ---
    // Kind 1 and 0 take their catalogue names, kind 2 its file's last path
    // element.
    void updateName();
    void setKind(int kind);

    // --- preview protocol ---
    void commitBackup();
    void restoreFromBackup();
    void restoreInfoFromBackup();

    // --- colour operations ---
    void setColorCount(int n, bool preview);
    void convertType(int target, int count, bool dither, bool preview, int noise);
    void adoptPalette(const QRgb *table, int count, bool dither, bool preview);
    void remapPixels(const uint8 map[256], bool preview);
    void thresholdColors(int level, bool preview);
    void compactColors();
    void mergeDuplicateColors();
    void setColorTable(const QRgb *table, int count);
    void setColor(int index, QRgb colour);
    void usedColors(uint8 flags[256], int *count) const;
    void trimColorCount(int n);
    void fillRect(int x, int y, int w, int h, unsigned value, bool useMask, const QImage *mask);
    // Sorts the palette by `mode`; the same mode twice in a row reverses the
    // order (one direction switch for all layers).
    void sortColors(int mode);
    void invertColors(int n, const uint8 *table);
    void swapColors(int i, int j);
    void contrastStretch();
    void colourGradient(int a, int b);
    // The program-wide sort state: the last mode (-1 before the first sort)
    // and the direction switch (1 ascending, 0 descending).
    static void sortState(int *lastMode, int *direction);

    // --- filter and contour entries ---
    void applyFilter(int type, int fg, int bg, int spinX, int spinY, int spinThird, bool check1,
                     bool check2, bool check3);
    void applyFilterRect(int x, int y, int w, int h, int type, int fg, int bg, int spinX, int spinY,
                         int spinThird, bool check1, bool check2, bool check3);
    void smoothContours(int radiusX, int radiusY, double scaleX, double scaleY);
    void smoothContoursRect(int x, int y, int w, int h, int radiusX, int radiusY, double scaleX,
                            double scaleY);
    void despeckle(int colour, int size);
    void despeckleRect(int x, int y, int w, int h, int colour, int size);
    void thickenContours(int colour, unsigned directions, int thickX, int thickY, int angle,
                         bool shade, bool lines, bool gradient, bool bidirectional, bool stepwise);
    void removeContours(int colour);
    void pruneContours(int colour);
    void thinContours(int colour);
    void addContours(int lineColour, int regionColour, int ontoColour, bool ontoOnly,
                     unsigned directions, bool into, bool taper, int thickX, int thickY);

    // --- geometry (false: the kernel refused, nothing changed) ---
    bool flipHorizontal();
    bool flipVertical();
    // Left-right and top-bottom at once: the pixel at (x, y) goes to
    // (w - 1 - x, h - 1 - y); mask and outline follow.
    bool flipBoth();
    bool offsetHalf();
    bool rotate90();
    bool repeat(int id);
    bool scale2X();
    bool scale3X();
    bool shrink2X();
    bool shrink3X();
    bool shrink4X();
    bool halveByCrop(int id);
    bool halveBySkip(int id);
    bool multiplyX(int k);
    bool multiplyY(int k);
    bool rollColumns(int a);
    bool rollRows(int a);

    // --- insertion and removal of pixels ---
    void insertRemoveColumns(int position, int count, bool background, bool insert, bool restore,
                             const uint8 *data);
    void insertRemoveRows(int position, int count, bool background, bool insert, bool restore,
                          const uint8 *data);
    void afterResize();
    // The bytes of `count` rows (columns) from `first` on, for undo; the
    // caller owns the buffer (delete[]); null for a null image or when out
    // of memory. *size receives the byte count.
    static uint8 *copyRows(const PictolImage &image, int first, int count, std::int64_t *size);
    static uint8 *copyColumns(const PictolImage &image, int first, int count, std::int64_t *size);

    // --- outline shape ---
    void setTransformMode(int mode);
    void setOutline(const QPolygon &polygon);
    void mirrorOutline(bool vertical);
    void transposeOutline();

    // --- interactive transform ---
    void beginTransform(const QPolygon &frame);
    void previewTransform(const QTransform &m, int w, int h);
    void applyTransform(const QTransform &m, double angle, int w, int h, bool resample, int anchor,
                        unsigned fill, bool paletteSwitch, bool smooth, int method);
    void resizeCanvas(int w, int h, int anchor, unsigned fill);
    void endTransform();
    void mapBoundary(const QTransform &m);
    void distortFrom(const Layer *source, int x, int y, int w, int h, const double m[9]);

    // --- tiled layout ---
    void getRepeat(int *repeatX, int *repeatY, int *shiftX, int *shiftY) const;
    void setRepeat(int repeatX, int repeatY, int shiftX, int shiftY);
    void resizeTileGrid(int oldX, int oldY, int newX, int newY);
    void setTiled(bool on);
    static void copyRepeatFrom(const Layer *source, Layer *target);
    int tileAt(int x, int y) const;
    Tile *tileContaining(int x, int y);
    PictolImage renderTiles(const QRect &area, bool applyMirror) const;
    // The inverse of renderTiles(area, true): the pixels of `pixels`, as the
    // tiles show them over `area`, written back into the source image and
    // its backup (mirrored tiles mirrored back). Same depth only.
    void putBackTiles(const QRect &area, const PictolImage &pixels);
    const std::vector<QRect> &sourceRects(const QRect &area);
    void flattenTiles();

    // --- drawing over the view (outline.cpp; view pixels are document
    // pixels times the zoom, truncated) ---
    void drawOutline(QPainter *painter, double zoomX, double zoomY, bool animate, double phase);
    void drawShapeOutline(QPainter *painter, double zoomX, double zoomY);
    static void drawTransformFrame(QPainter *painter, QPolygon frame, double zoomX, double zoomY);
    void drawRepeatGrid(QPainter *painter, const QRect &clip, double zoomX, double zoomY) const;
    static void drawClippedLine(QPainter *painter, int x1, int y1, int x2, int y2, const QRect &clip,
                                bool horizontal);
    // The grey dashed pen of the repeat grid.
    static void setRepeatGridPen(QPainter *painter, double zoomX);

private:
    // The image piece of `part` (inside a tile rectangle whose top-left is
    // origin), read from base + (part - origin), mirrored as the tile says.
    QRect pieceSource(const Tile &t, const QRect &part, QPoint origin, QPoint base) const;
    template <typename F> void forEachPart(const QRect &area, F visit) const;
    // After a size change: the tiles follow the image, or rect takes its size.
    void relayout();
    // The common tail of the size-changing geometry commands.
    void afterGeometry(bool sizeChanged);
    // Steps shared by previewTransform and applyTransform: rect from the
    // image, the outline and boundary mapped from their start copies.
    void finishTransformStep(const QTransform &m);

    PictolImage image_;
    PictolImage backup_;
    QRect transformStartRect_;
    QRect rect_;
    bool outlineShown_ = true;
    bool ready_ = false;
    bool drawable_ = false;
    bool hasMask_ = false;
    bool maskExportInverted_ = true;
    QPolygon frame_;
    QPolygon frameAtStart_;
    std::unique_ptr<BoundSeg[]> boundary_;
    std::unique_ptr<BoundSeg[]> boundaryAtStart_;
    int boundaryCount_ = 0;
    QImage mask_;
    QImage maskAtStart_;
    std::unique_ptr<QBitmap> screenBitmap_;  // held by pointer: a pixmap needs the GUI application
    int outlineMode_ = 1;
    int kind_ = kMain;
    int rollX_ = 0;
    int rollY_ = 0;
    int swapFrom_ = 0;
    int swapTo_ = 0;
    int transformMode_ = kShapeRect;
    QPolygon outline_;
    QPolygon outlineAtStart_;
    int repeatX_ = 1, repeatY_ = 1;
    int shiftX_ = 0, shiftY_ = 0;
    bool tiled_ = false;
    std::vector<std::unique_ptr<Tile>> tiles_;
    std::vector<QRect> sourceRects_;
    bool showRepeatGrid_ = false;
    uint8 transparentColors_[256] = {};
    uint8 protectedColors_[256] = {};
    bool hidden_ = false;
    bool atSourcePosition_ = false;
    bool previewPending_ = false;
    bool outlineEnabled_ = true;
    QString name_;
    QString filePath_;
    int fgIndex_ = 1;
    int bgIndex_ = 0;
    QRgb fgRgb_ = 0xff000000;
    QRgb bgRgb_ = 0xffffffff;
    double aspectX_ = 1.0;
    double aspectY_ = 1.0;
    std::unique_ptr<int[]> screenToImageX_;
    std::unique_ptr<int[]> screenToImageY_;
    QSize screenSize_;
};
