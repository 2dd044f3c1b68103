// pictol itself, started from the run tree under Xvfb on a PNG made here,
// with the curve and spray tools picked on the tool bar and used with
// xdotool on the canvas at zoom 1: the elliptic arc from three clicks, the
// smooth curve through three clicks ended with a right click, a Bezier
// curve entered with two drags, undone and redone with Ctrl+Z and Ctrl+Y,
// finished through its panel's buttons and undone again, and the airbrush
// held for a moment with its panel's radius typed in. The layer's pixels
// (the canvas in a screenshot) are compared with what the test computes.
#include "qtest.h"
#include "qxvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

// Qt before Xlib, whose macros clash with Qt's names
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>

#include "pictol_xdo.h"

using namespace std::chrono_literals;

namespace {

using pictolwalk::sendDeleteWindow;
using pictolwalk::waitForWindow;
using pictolwalk::windows;
using pictolwalk::xdo;

using Points = std::set<std::pair<int, int>>;

// The picture: a plain ground of W x H with a pattern of kW x kH at
// (PX, PY) to find it by.
constexpr int kW = 60, kH = 40;
constexpr int W = 160, H = 110, PX = 100, PY = 70;
const int ground[3] = {235, 225, 215};

void pattern(int x, int y, int rgb[3])
{
    rgb[0] = 10 + x * 3;
    rgb[1] = 20 + y * 4;
    rgb[2] = 200 - (x * 7 + y * 5) % 150;
}

bool makePicture(const std::string &png)
{
    std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int c[3] = {ground[0], ground[1], ground[2]};
            if (x >= PX && x < PX + kW && y >= PY && y < PY + kH) pattern(x - PX, y - PY, c);
            for (int k = 0; k < 3; ++k) ppm.push_back(char(c[k]));
        }
    const std::string tmp = png + ".ppm";
    return qtest::writeFile(tmp, ppm) && qtest::run({"convert", tmp, png}) == 0;
}

bool shoot(const std::string &window, const std::string &shot, qtest::Raster &r)
{
    r = qtest::Raster();
    return qtest::saveWindow(window, "ppm:" + shot) &&
           qtest::parsePnm(qtest::readFile(shot), r) && r.channels == 3;
}

int sample(const qtest::Raster &r, int x, int y, int k) { return r.samples[(size_t(y) * r.width + x) * 3 + k]; }

// Where the pattern lies in the screenshot, or (-1, -1).
std::pair<int, int> findPattern(const qtest::Raster &r)
{
    for (int sy = 0; sy + kH <= r.height; ++sy)
        for (int sx = 0; sx + kW <= r.width; ++sx) {
            bool match = true;
            for (int y = 0; y < kH && match; ++y)
                for (int x = 0; x < kW && match; ++x) {
                    int c[3];
                    pattern(x, y, c);
                    match = sample(r, sx + x, sy + y, 0) == c[0] && sample(r, sx + x, sy + y, 1) == c[1] &&
                            sample(r, sx + x, sy + y, 2) == c[2];
                }
            if (match) return {sx, sy};
        }
    return {-1, -1};
}

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool null() const { return x1 < 0; }
    void add(int x, int y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y);
        x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

Box colourBox(const qtest::Raster &r, int cr, int cg, int cb, int xFrom = 0, int xTo = 1 << 30)
{
    Box box;
    for (int y = 0; y < r.height; ++y)
        for (int x = xFrom; x < std::min(r.width, xTo); ++x)
            if (sample(r, x, y, 0) == cr && sample(r, x, y, 1) == cg && sample(r, x, y, 2) == cb) box.add(x, y);
    return box;
}

// The box of the pixels that differ between two screenshots of one window
// inside [x0, x1) x [y0, y1).
Box diffBox(const qtest::Raster &a, const qtest::Raster &b, int x0, int y0, int x1, int y1)
{
    Box box;
    if (a.width != b.width || a.height != b.height) return box;
    for (int y = std::max(0, y0); y < std::min(a.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(a.width, x1); ++x)
            for (int k = 0; k < 3; ++k)
                if (sample(a, x, y, k) != sample(b, x, y, k)) {
                    box.add(x, y);
                    break;
                }
    return box;
}

// The tool bar's buttons by index from the current tool's button (the
// brush, index 14, the last of the third row of five).
struct ToolBar {
    std::string window;
    Box current;
    int bw() const { return current.x1 - current.x0 + 1; }
    int bh() const { return current.y1 - current.y0 + 1; }
    int left() const { return current.x0 - 4 * (bw() + 4); }
    int bottom() const { return current.y1 + 4 * (bh() + 6); }
    void press(int i) const
    {
        const int x = (current.x0 + current.x1) / 2 + (i % 5 - 4) * (bw() + 4);
        const int y = (current.y0 + current.y1) / 2 + (i / 5 - 2) * (bh() + 6);
        xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
        std::this_thread::sleep_for(500ms);
    }
};

struct CanvasPointer {
    std::string window;
    int ox = 0, oy = 0;
    void to(int x, int y) const
    {
        xdo({"mousemove", "--window", window, std::to_string(ox + x), std::to_string(oy + y)});
        std::this_thread::sleep_for(80ms);
    }
    void click(int x, int y, int b = 1) const
    {
        to(x, y);
        xdo({"click", std::to_string(b)});
        std::this_thread::sleep_for(200ms);
    }
    void drag(int x1, int y1, int x2, int y2) const
    {
        to(x1, y1);
        xdo({"mousedown", "1"});
        std::this_thread::sleep_for(80ms);
        for (int k = 1; k <= 4; ++k) to(x1 + (x2 - x1) * k / 4, y1 + (y2 - y1) * k / 4);
        xdo({"mouseup", "1"});
        std::this_thread::sleep_for(300ms);
    }
};

// The quarter ellipse from a to b bulging towards p: 16.16 fixed-point
// incremental rotation with 2^n steps per radian.
QPolygon arcVertices(QPoint a, QPoint b, QPoint p)
{
    auto sq = [](int v) { return long(v) * v; };
    const double l = std::sqrt(double(sq(a.x() - p.x()) + sq(a.y() - p.y()) + sq(b.x() - p.x()) + sq(b.y() - p.y())));
    const int q = int(l * 0.25);
    int n = 2;
    if (q > 0) n = std::clamp(int(std::log2(q / (M_PI / 2))), 2, 12);
    const QPoint m(a.x() + (b.x() - a.x()) / 2, a.y() + (b.y() - a.y()) / 2);
    const QPoint c(2 * p.x() - m.x(), 2 * p.y() - m.y());
    const int ax = a.x() << 16, ay = a.y() << 16, bx = b.x() << 16, by = b.y() << 16, cx = c.x() << 16,
              cy = c.y() << 16;
    const int Ox = ax - cx + bx, Oy = ay - cy + by;
    int ux = cx - bx, uy = cy - by;
    auto start = [n](int u, int t) {
        const int s1 = t >> (2 * n + 3), s2 = s1 >> (2 * n + 4), s3 = s2 >> (2 * n + 3);
        return (u >> (n + 1)) + t - s1 - s2 - s3;
    };
    int vx = start(ux, cx - ax), vy = start(uy, cy - ay);
    const int K = (102944 << n) >> 16;
    QPolygon out(K + 1);
    for (int i = K; i >= 1; --i) {
        out[i] = QPoint((ux + Ox + 32768) >> 16, (uy + Oy + 32768) >> 16);
        vx -= ux >> n;
        vy -= uy >> n;
        ux += vx >> n;
        uy += vy >> n;
    }
    out[0] = b;
    return out;
}

Points polylinePixels(const QPolygon &poly)
{
    QImage img(W, H, QImage::Format_MonoLSB);
    img.setColorCount(2);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    img.fill(0);
    {
        QPainter p(&img);
        p.setPen(QPen(Qt::color1, 1));
        p.drawPolyline(poly);
    }
    Points out;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (img.pixelIndex(x, y) == 1) out.insert({x, y});
    return out;
}

double distanceTo(QPointF p, const std::vector<QPointF> &dense)
{
    double best = 1e9;
    for (const QPointF &q : dense) best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y()));
    return best;
}

std::vector<QPointF> cubic(QPointF a, QPointF b, QPointF c, QPointF d)
{
    std::vector<QPointF> out;
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0, u = 1 - t;
        out.push_back(a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t));
    }
    return out;
}

// The smooth curve through a, b, c: each segment a cubic whose handles lie
// a third of its length along the bisector of the neighbouring directions
// (each weighted by the inverse of its segment's length); the start straight,
// the end along the last segment.
std::vector<QPointF> smoothCurve(QPointF a, QPointF b, QPointF c)
{
    auto dir = [](QPointF d) {
        const double l = d.x() * d.x() + d.y() * d.y();
        return QPointF(d.x() / l, d.y() / l);
    };
    const QPointF d0 = b - a, d1 = c - b;
    const double w0 = std::hypot(d0.x(), d0.y()) / 3, w1 = std::hypot(d1.x(), d1.y()) / 3;
    QPointF t = (dir(d0) + dir(d1)) * 0.5;
    t /= std::hypot(t.x(), t.y());
    const QPointF s0 = b - t * w0, f1 = b + t * w1;
    // the last click ends the curve along its own direction
    const QPointF f0 = s0 - d0 / 3.0, s1 = c - d1 / 3.0;
    std::vector<QPointF> out = cubic(a, f0, s0, b);
    const std::vector<QPointF> second = cubic(b, f1, s1, c);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

class PictolCurves : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qtest::useOwnDisplay()) GTEST_SKIP() << "no X server";
        for (const char *tool : {"xdotool", "import", "convert"})
            if (!qtest::haveTool(tool)) GTEST_SKIP() << "no " << tool;
        if (const char *t = getenv("TMPDIR")) savedTmp = t;
        setenv("TMPDIR", tmp.path().c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        ASSERT_TRUE(makePicture(picture));
    }
    void TearDown() override
    {
        if (savedTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTmp.c_str(), 1);
    }

    // The canvas pixels (picture coordinates) that differ from the ground,
    // outside the pattern; taken again until two shots agree.
    Points changed()
    {
        Points last;
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(300ms);
            if (!shoot(window, shot, raster)) continue;
            Points got;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    if (x >= PX && y >= PY) continue;
                    const int sx = ox + x, sy = oy + y;
                    if (sample(raster, sx, sy, 0) != ground[0] || sample(raster, sx, sy, 1) != ground[1] ||
                        sample(raster, sx, sy, 2) != ground[2])
                        got.insert({x, y});
                }
            if (i > 0 && got == last) return got;
            last = got;
        }
        return last;
    }
    // The points drawn in the colour c (the curve without the Bezier tool's
    // handle marks on the view).
    Points inColour(const Points &pts, const std::vector<int> &c) const
    {
        Points out;
        for (const auto &q : pts)
            if (sample(raster, ox + q.first, oy + q.second, 0) == c[0] &&
                sample(raster, ox + q.first, oy + q.second, 1) == c[1] &&
                sample(raster, ox + q.first, oy + q.second, 2) == c[2])
                out.insert(q);
        return out;
    }
    std::set<std::vector<int>> coloursOf(const Points &pts) const
    {
        std::set<std::vector<int>> out;
        for (const auto &q : pts)
            out.insert({sample(raster, ox + q.first, oy + q.second, 0), sample(raster, ox + q.first, oy + q.second, 1),
                        sample(raster, ox + q.first, oy + q.second, 2)});
        return out;
    }

    std::string savedTmp;
    qtest::TempDir tmp;
    qtest::TempDir files;
    std::string picture = files.file("curves.png");
    std::string shot = files.file("shot.ppm");
    std::string pictol = qtest::runDir() + "/bin/pictol";
    std::string window;
    qtest::Raster raster;
    int ox = 0, oy = 0;
};

Points minus(const Points &a, const Points &b)
{
    Points out;
    for (const auto &q : a)
        if (!b.count(q)) out.insert(q);
    return out;
}

std::string listOf(const Points &s)
{
    std::string out;
    for (const auto &p : s) out += " " + std::to_string(p.first) + "," + std::to_string(p.second);
    return out;
}

TEST_F(PictolCurves, ArcCurveBezierAndAirbrush)
{
    qtest::Program p;
    p.start({pictol, picture});
    window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    std::pair<int, int> at{-1, -1};
    for (int i = 0; i < 120 && at.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        if (shoot(window, shot, raster)) at = findPattern(raster);
    }
    ASSERT_GE(at.first, 0) << "the picture is not on the canvas at zoom 1";
    ox = at.first - PX, oy = at.second - PY;
    const Box brush = colourBox(raster, 210, 200, 10);
    ASSERT_FALSE(brush.null()) << "no current tool button";
    const ToolBar bar{window, brush};
    const CanvasPointer pointer{window, ox, oy};
    const int side = bar.left() - 10;

    // --- the elliptic arc (7): two end points and the bulge point ---
    bar.press(7);
    const QPoint A(5, 40), B(75, 40), P(40, 10);
    pointer.click(A.x(), A.y());
    pointer.to(B.x(), B.y());
    pointer.click(B.x(), B.y());
    pointer.to(P.x(), P.y());
    // the end points are marked with grey crosses while the arc is placed
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(shoot(window, shot, raster));
    EXPECT_FALSE(colourBox(raster, 128, 128, 128, 0, side).null()) << "no crosses";
    pointer.click(P.x(), P.y());
    pointer.to(150, 5);
    const QPolygon arc = arcVertices(A, B, P);
    const Points arcPixels = changed();
    qtest::run({"cp", shot, qtest::buildDir() + "/pictol_curves_arc.ppm"});
    for (const QPoint &v : arc) EXPECT_TRUE(arcPixels.count({v.x(), v.y()})) << "vertex " << v.x() << "," << v.y();
    EXPECT_TRUE(minus(arcPixels, polylinePixels(arc)).empty()) << listOf(minus(arcPixels, polylinePixels(arc)));
    EXPECT_TRUE(colourBox(raster, 128, 128, 128, 0, side).null()) << "crosses left";
    const std::set<std::vector<int>> colours = coloursOf(arcPixels);
    ASSERT_EQ(colours.size(), 1u);
    const std::vector<int> fg = *colours.begin();
    qtest::Raster arcShot = raster;

    // --- the Bezier tool (9) and its panel ---
    bar.press(9);
    ASSERT_TRUE(shoot(window, shot, raster));
    const Box panel = diffBox(arcShot, raster, side, bar.bottom() + 2, raster.width, raster.height);
    ASSERT_FALSE(panel.null()) << "no Bezier panel";
    ASSERT_GT(panel.y1 - panel.y0, 12);
    // the two radio buttons: their round white indicators down the panel's
    // left edge, enter mode above edit mode
    std::vector<int> marks;
    int buttonX = -1;
    for (int x = panel.x0 + 4; x < panel.x0 + 30 && marks.size() < 2; ++x) {
        marks.clear();
        int start = -1;
        for (int y = panel.y0; y <= panel.y1 + 1; ++y) {
            const bool white = y <= panel.y1 && sample(raster, x, y, 0) >= 250 && sample(raster, x, y, 1) >= 250 &&
                               sample(raster, x, y, 2) >= 250;
            if (white && start < 0) start = y;
            if (!white && start >= 0) {
                if (y - start >= 4 && y - start <= 14) marks.push_back((start + y - 1) / 2);
                start = -1;
            }
        }
        if (marks.size() >= 2) buttonX = x;
    }
    ASSERT_GE(marks.size(), 2u) << "no mode buttons on the Bezier panel";
    const int enterY = marks[0], editY = marks[1];
    const QPoint A0(90, 50), H0(105, 15), A1(140, 50), A1drag(150, 20);
    pointer.drag(A0.x(), A0.y(), H0.x(), H0.y());
    pointer.to(A1.x(), A1.y());
    pointer.drag(A1.x(), A1.y(), A1drag.x(), A1drag.y());
    const Points rubber = inColour(minus(changed(), arcPixels), fg);
    EXPECT_FALSE(rubber.empty()) << "no curve while entering";
    // its own steps: two undos take the curve back to nothing, two redos
    // bring it back
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "--delay", "200", "ctrl+z", "ctrl+z"});
    EXPECT_EQ(changed(), arcPixels) << "the curve is not undone";
    xdo({"key", "--delay", "200", "ctrl+y", "ctrl+y"});
    const Points redone = inColour(minus(changed(), arcPixels), fg);
    EXPECT_FALSE(redone.empty()) << "the curve is not redone";
    std::vector<QPointF> entered = cubic(A0, H0, A1, A1drag);
    const std::vector<QPointF> hook = cubic(A1drag, 2 * QPointF(A1drag) - QPointF(A1), A1drag, A1drag);
    entered.insert(entered.end(), hook.begin(), hook.end());
    for (const auto &q : redone) EXPECT_LT(distanceTo(QPointF(q.first, q.second), entered), 2.0) << q.first << "," << q.second;
    // edit mode, then enter mode finishes it: one segment committed
    xdo({"mousemove", "--window", window, std::to_string(buttonX), std::to_string(editY), "click", "1"});
    std::this_thread::sleep_for(400ms);
    xdo({"mousemove", "--window", window, std::to_string(buttonX), std::to_string(enterY), "click", "1"});
    std::this_thread::sleep_for(400ms);
    const Points withBezier = changed();
    qtest::run({"cp", shot, qtest::buildDir() + "/pictol_curves_bezier.ppm"});
    const Points bezier = minus(withBezier, arcPixels);
    ASSERT_FALSE(bezier.empty()) << "no Bezier curve committed";
    const std::vector<QPointF> seg = cubic(A0, H0, A1, A1drag);
    for (const auto &q : bezier) EXPECT_LT(distanceTo(QPointF(q.first, q.second), seg), 1.5) << q.first << "," << q.second;
    EXPECT_TRUE(bezier.count({A0.x(), A0.y()}));
    EXPECT_TRUE(bezier.count({A1drag.x(), A1drag.y()}));
    EXPECT_EQ(coloursOf(bezier), colours);
    // the document's undo takes the committed curve away
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "ctrl+z"});
    EXPECT_EQ(changed(), arcPixels) << "the committed curve is not undone";

    // --- the smooth curve (8): three clicks and a right click ---
    bar.press(8);
    const QPoint C0(5, 60), C1(40, 48), C2(75, 64);
    pointer.to(C0.x(), C0.y());
    pointer.click(C0.x(), C0.y());
    pointer.to(C1.x(), C1.y());
    pointer.click(C1.x(), C1.y());
    pointer.to(C2.x(), C2.y());
    pointer.click(C2.x(), C2.y());
    pointer.click(C2.x(), C2.y(), 3);
    pointer.to(150, 5);
    const Points curve = minus(changed(), arcPixels);
    const std::vector<QPointF> smooth = smoothCurve(C0, C1, C2);
    for (const QPoint &c : {C0, C1, C2}) EXPECT_TRUE(curve.count({c.x(), c.y()})) << c.x() << "," << c.y();
    for (const auto &q : curve) EXPECT_LT(distanceTo(QPointF(q.first, q.second), smooth), 1.8) << q.first << "," << q.second;
    EXPECT_EQ(coloursOf(curve), colours);

    // --- the airbrush (15) with the panel's radius at 10 ---
    const Points before = changed();
    const qtest::Raster curveShot = raster;
    bar.press(15);
    ASSERT_TRUE(shoot(window, shot, raster));
    const Box sprayPanel = diffBox(curveShot, raster, side, bar.bottom() + 2, raster.width, raster.height);
    ASSERT_FALSE(sprayPanel.null()) << "no spray panel";
    qtest::run({"cp", shot, qtest::buildDir() + "/pictol_curves_spraypanel.ppm"});
    // the two spin boxes: the wide white fields of the panel, the number of
    // points above the radius
    auto whiteRun = [&](int y, Box *run) {
        int start = -1;
        for (int x = sprayPanel.x0; x <= sprayPanel.x1 + 1; ++x) {
            const bool white = x <= sprayPanel.x1 && sample(raster, x, y, 0) == 255 && sample(raster, x, y, 1) == 255 &&
                               sample(raster, x, y, 2) == 255;
            if (white && start < 0) start = x;
            if (!white && start >= 0) {
                if (x - start >= 25) {
                    run->add(start, y);
                    run->add(x - 1, y);
                    return true;
                }
                start = -1;
            }
        }
        return false;
    };
    std::vector<int> rows;
    for (int y = sprayPanel.y0; y <= sprayPanel.y1; ++y) {
        Box ignored;
        if (whiteRun(y, &ignored)) rows.push_back(y);
    }
    ASSERT_FALSE(rows.empty()) << "no fields in the spray panel";
    // the first field is the number of points; Tab goes on to the radius,
    // whose text it selects
    Box field;
    ASSERT_TRUE(whiteRun(rows[0] + 2, &field));
    xdo({"mousemove", "--window", window, std::to_string(field.x0 + 3), std::to_string(rows[0] + 2), "click", "1"});
    std::this_thread::sleep_for(200ms);
    xdo({"key", "--delay", "120", "Tab", "1", "0", "Tab"});
    std::this_thread::sleep_for(300ms);
    const QPoint S(40, 90);
    pointer.to(S.x(), S.y());
    xdo({"mousedown", "1"});
    std::this_thread::sleep_for(1000ms);
    xdo({"mouseup", "1"});
    // the pointer away from the picture, the spray circle with it
    pointer.to(300, 300);
    const Points sprayed = minus(changed(), before);
    qtest::run({"cp", shot, qtest::buildDir() + "/pictol_curves_spray.ppm"});
    EXPECT_FALSE(sprayed.empty()) << "nothing sprayed";
    for (const auto &q : sprayed) EXPECT_LE(std::hypot(q.first - S.x(), q.second - S.y()), 5.0) << q.first << "," << q.second;
    EXPECT_EQ(coloursOf(sprayed), colours);
    // nothing else changed
    EXPECT_TRUE(minus(before, changed()).empty());

    sendDeleteWindow(window);
    const std::string box = waitForWindow("^Warning$", 10s);
    if (!box.empty()) {
        std::this_thread::sleep_for(500ms);
        xdo({"windowfocus", "--sync", box});
        xdo({"key", "--delay", "100", "Tab", "space"});
    }
    EXPECT_EQ(p.wait(15000), 0);
    EXPECT_EQ(p.err().find("arning"), std::string::npos) << p.err();
}

}  // namespace
