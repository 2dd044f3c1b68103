// Draw operations: small objects that draw one kind of figure with a
// painter and tell the draw engine which area changed. The drawing helper
// owns one of each, fills it with a figure and its rectangles and runs it
// once for a plain layer or once per repeat tile (positioned by the
// painter's translation, mirrored by the operation's mirror flags).
//
// Frames: image coordinates are pixels of the document; drawing
// coordinates are image coordinates times the document's aspect factors.
#pragma once

#include <QtCore/QRect>
#include <QtGui/QPolygon>

#include <vector>

class PictolDraw;
class QPainter;

class DrawOp {
public:
    DrawOp() = default;
    virtual ~DrawOp();
    DrawOp(const DrawOp &) = delete;
    DrawOp &operator=(const DrawOp &) = delete;

    // Draws the figure with the painter as it stands (translation and mirror
    // flags set by the caller).
    virtual void draw(QPainter *p);
    // Tells the draw engine which area changed.
    virtual void refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw);
    // Draws straight onto the view for one tile.
    virtual void drawScreen(QPainter *p, QRect imageRect, QRect mainPart, QRect wrappedPart, bool wrapHorizontal);
    // True when the figure's points go through mapPoint (lines, polylines,
    // curves); rectangles and ellipses are drawn into the shape rectangle.
    virtual bool mapsPoints() const { return false; }

    void setImageArea(const QRect &r) { imageArea_ = r; }
    void setDrawArea(const QRect &r) { drawArea_ = r; }
    void setShapeRect(const QRect &r) { shapeRect_ = r; }
    void setScale(double x, double y) { scaleX_ = x, scaleY_ = y; }
    void setMirror(bool x, bool y) { mirrorX_ = x, mirrorY_ = y; }
    QRect imageArea() const { return imageArea_; }
    QRect drawArea() const { return drawArea_; }
    QRect shapeRect() const { return shapeRect_; }
    bool mirrorX() const { return mirrorX_; }
    bool mirrorY() const { return mirrorY_; }

    // The point mirrored inside the shape rectangle as the flags say.
    void mapPoint(int x, int y, int *ox, int *oy) const;
    // The same against another rectangle.
    void mapPointIn(int x, int y, int *ox, int *oy, const QRect &r) const;
    // False when both end points lie on the same outer side of r (a cheap
    // reject test, not an exact intersection test).
    static bool segmentMayCross(int x1, int y1, int x2, int y2, const QRect &r);

protected:
    QRect imageArea_;
    QRect drawArea_;
    QRect shapeRect_;
    bool mirrorX_ = false;
    bool mirrorY_ = false;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
};

class EllipseOp : public DrawOp {
public:
    explicit EllipseOp(PictolDraw *draw) : draw_(draw) {}
    void draw(QPainter *p) override;
    void refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw) override;

private:
    PictolDraw *draw_;
};

class RectOp : public DrawOp {
public:
    explicit RectOp(PictolDraw *draw) : draw_(draw) {}
    void draw(QPainter *p) override;
    void refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw) override;

private:
    PictolDraw *draw_;
};

// An open polyline, or a closed polygon filled by the odd-even rule, through
// the first `count` points of its own copy of a polygon.
class EllipArcOp : public DrawOp {
public:
    explicit EllipArcOp(PictolDraw *draw) : draw_(draw) {}
    bool mapsPoints() const override { return true; }
    void draw(QPainter *p) override;
    void refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw) override;
    void setPolygon(const QPolygon &points, int count);
    void setClosed(bool on) { closed_ = on; }
    bool closed() const { return closed_; }
    const QPolygon &polygon() const { return points_; }
    int count() const { return count_; }

private:
    bool closed_ = false;
    PictolDraw *draw_;
    QPolygon points_;
    int count_ = 0;
};

// A line; a click without movement draws a dot the size of the pen.
class LineOp : public DrawOp {
public:
    explicit LineOp(PictolDraw *draw) : draw_(draw) {}
    bool mapsPoints() const override { return true; }
    void draw(QPainter *p) override;
    void refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw) override;
    void setPoints(int x1, int y1, int x2, int y2) { x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2; }

protected:
    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    PictolDraw *draw_;
};

// A brush line: drawn as a line, refreshed as direct drawing.
class BrushOp : public LineOp {
public:
    explicit BrushOp(PictolDraw *draw) : LineOp(draw) {}
    void refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw) override;
};

// Cubic Bezier segments of a borrowed polygon, one per borrowed start index.
class BezierOp : public DrawOp {
public:
    explicit BezierOp(PictolDraw *draw) : draw_(draw) {}
    bool mapsPoints() const override { return true; }
    void draw(QPainter *p) override;
    void refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw) override;
    void setCurves(QPolygon *points, std::vector<int> *starts) { points_ = points, starts_ = starts; }

private:
    QPolygon *points_ = nullptr;
    std::vector<int> *starts_ = nullptr;
    PictolDraw *draw_;
};

// A line drawn straight onto the view through the centres of the zoomed
// pixels, in one tile's main part and its wrapped part.
class ScreenLineOp : public DrawOp {
public:
    ScreenLineOp() = default;
    void drawScreen(QPainter *p, QRect imageRect, QRect mainPart, QRect wrappedPart, bool wrapHorizontal) override;
    void setLine(int x1, int y1, int x2, int y2) { x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2; }

private:
    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};
