// A layer of the paint document: an image placed on the document and, for
// the main layer, the tiled repeat layout in which the image is shown
// several times side by side with brick or half-drop shifts and per-tile
// mirroring. Painting on any tile changes the one underlying image.
#pragma once

#include "pictolimage.h"

#include <QtCore/QRect>
#include <QtCore/QString>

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

class QPainter;

class Layer {
public:
    // Layer kinds.
    enum { kMain = 0, kRegion = 1, kPicture = 2 };

    explicit Layer(const PictolImage &image, int kind = kMain);
    // A layer loaded from a file through the image file bridge; ready() is
    // false when the file did not load. A loaded file is recorded in the
    // recent-files history (not the repeat drawing's own "repeatDraw.png").
    Layer(const QString &path, int kind);

    // --- tiled layout ---
    void getRepeat(int *repeatX, int *repeatY, int *shiftX, int *shiftY) const;
    void setRepeat(int repeatX, int repeatY, int shiftX, int shiftY);
    void resizeTileGrid(int oldX, int oldY, int newX, int newY);
    void setTiled(bool on);
    static void copyRepeatFrom(const Layer *source, Layer *target);
    int tileAt(int x, int y) const;
    Tile *tileContaining(int x, int y);
    PictolImage renderTiles(const QRect &area, bool applyMirror) const;
    const std::vector<QRect> &sourceRects(const QRect &area);
    void flattenTiles();

    // --- drawing over the view (painter's current pen; view pixels are
    // document pixels times the zoom, truncated) ---
    void drawRepeatGrid(QPainter *painter, const QRect &clip, double zoomX, double zoomY) const;
    static void drawClippedLine(QPainter *painter, int x1, int y1, int x2, int y2, const QRect &clip,
                                bool horizontal);
    // The grey dashed pen of the repeat grid.
    static void setRepeatGridPen(QPainter *painter, double zoomX);

    // Keeps the position of `rect`; its size is the image size, times the
    // repeat counts when tiled.
    void updateRect();
    // Kind 1 and 0 take their catalogue names, kind 2 its file's last path
    // element.
    void updateName();

    const PictolImage &image() const { return image_; }
    const PictolImage &backup() const { return backup_; }
    const QRect &rect() const { return rect_; }
    int kind() const { return kind_; }
    bool ready() const { return ready_; }
    bool outlineShown() const { return outlineShown_; }
    const QString &name() const { return name_; }
    bool isTiled() const { return tiled_; }
    bool showRepeatGrid() const { return showRepeatGrid_; }
    void setShowRepeatGrid(bool on) { showRepeatGrid_ = on; }
    int tileCount() const { return int(tiles_.size()); }
    Tile *tile(int i) { return i >= 0 && i < tileCount() ? tiles_[size_t(i)].get() : nullptr; }
    const Tile *tile(int i) const { return i >= 0 && i < tileCount() ? tiles_[size_t(i)].get() : nullptr; }

private:
    // The image piece of `part` (inside a tile rectangle whose top-left is
    // origin), read from base + (part - origin), mirrored as the tile says.
    QRect pieceSource(const Tile &t, const QRect &part, QPoint origin, QPoint base) const;
    template <typename F> void forEachPart(const QRect &area, F visit) const;

    PictolImage image_;
    PictolImage backup_;
    QRect rect_;
    int kind_ = kMain;
    bool ready_ = false;
    bool outlineShown_ = true;
    QString name_;
    int repeatX_ = 1, repeatY_ = 1;
    int shiftX_ = 0, shiftY_ = 0;
    bool tiled_ = false;
    bool showRepeatGrid_ = false;
    std::vector<std::unique_ptr<Tile>> tiles_;
    std::vector<QRect> sourceRects_;
};
