/*
 * Draws tick marks, numbers, the pointer and guide markers along a scrolled, zoomed view, and
 * switches the unit from a corner box. Zoom and unit decide the mark spacing, the offset turns
 * contents positions into widget positions, and a paint reads both. The setters mostly store a
 * value and ask for a repaint, so the guide lines over the view move only when the ruler is next
 * painted. Guide positions and line widgets sit in parallel lists that must keep the same order.
 * Positions are in zoomed pixels, so each zoom change has to pass through setScale, which rescales
 * them.
 */
#include "ruler.h"

#include "guide.h"
#include "messages.h"
#include "pictolapp.h"
#include "settings.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>
#include <QtWidgets/QAbstractScrollArea>

#include <climits>
#include <cmath>

namespace {

// The mark a position belongs to, rounded down, for the column or row just
// before the first one painted: the first painted one is a mark when it
// begins one.
int indexBefore(double p, double d) { return int(std::floor(p / d)); }

}  // namespace

// Integer arithmetic rounds down: a zoom of 100 gives 30 pixels, 125 gives 37.
int Ruler::rulerThickness() { return getInterfaceZoom() * 30 / 100; }

Ruler::Ruler(int orientation, QAbstractScrollArea *view, QWidget *parent, const char *name, Qt::WindowFlags f)
    : QFrame(parent, f), orientation_(orientation), view_(view), thickness_(rulerThickness()),
      arrowCursor_(Qt::ArrowCursor), horCursor_(Qt::SizeHorCursor), verCursor_(Qt::SizeVerCursor)
{
    if (name) setObjectName(QString::fromLatin1(name));
    if (orientation_ == 1)
        setFixedHeight(thickness_);
    else
        setFixedWidth(thickness_);
    reset();
    setMouseTracking(true);
}

Ruler::~Ruler()
{
    // the lines live on the view's viewport, which may outlive the ruler
    for (Guide *g : hLines_) delete g;
    for (Guide *g : vLines_) delete g;
}

void Ruler::reset()
{
    prevZoomX_ = prevZoomY_ = 1.0;
    small_ = medium_ = big_ = true;
    range_ = Range();
    pointerShown_ = true;
    reverse_ = false;
    endMargin_ = 0;
    markStep_ = 1;
    offset_ = 0;
    setStyle(Pixels, 0);
    setScale(1.0, 1, true);
    setScale(1.0, 1, false);
    setSubdivisions(10);
}

void Ruler::setSubdivisions(int n)
{
    // Both values are divisors in drawContents, so neither may be 0. 10 subdivisions give a medium
    // tick every 5 marks; 1 would give 1 / 2 = 0, which is raised to 1.
    subdivisions_ = std::max(1, n);
    mediumInterval_ = std::max(1, subdivisions_ / 2);
    update();
}

void Ruler::setStyle(MetricStyle style, double dpi)
{
    style_ = style;
    setResolution(dpi);
}

void Ruler::setResolution(double dpi)
{
    // A resolution of 0 stands for 100 dpi. With 10 subdivisions that puts marks 10 pixels apart
    // for inches and 3.937 for centimetres, before scaling.
    if (dpi == 0) dpi = 100;
    dpi_ = dpi;
    dpcm_ = dpi / 2.54;
    if (style_ == Pixels) {
        markDistance_ = 5.0;
    } else {
        markDistance_ = (style_ == Inches ? dpi_ : dpcm_) / subdivisions_;
        updateMarkStep();
    }
    update();
}

void Ruler::updateMarkStep()
{
    // Marks closer than 5 screen pixels are thinned out. Centimetres at 100 dpi and scale 0.5 give
    // x = 1.97, and int(2.54 + 0.5) = 3, so every third mark is kept, about 5.9 pixels apart.
    const double x = markDistance_ * scale_;
    markStep_ = int(x) < 5 && x > 0 ? std::max(1, int(5 / x + 0.5)) : 1;
}

void Ruler::setScales(double zoomX, double zoomY, int divisorX, int divisorY)
{
    Ruler *h = nullptr, *v = nullptr;
    // When this is one of the main window's rulers, both are rescaled, so one call serves the
    // pair; any other ruler changes only itself.
    if (appWindow && (appWindow->rulerH() == this || appWindow->rulerV() == this)) {
        h = appWindow->rulerH();
        v = appWindow->rulerV();
    } else {
        (orientation_ == 1 ? h : v) = this;
    }
    if (h) h->setScale(zoomX, divisorX, true);
    if (v) v->setScale(zoomY, divisorY, false);
}

void Ruler::setScale(double zoom, int divisor, int horizontal)
{
    // 1
    scale_ = style_ != Pixels && divisor != 0 ? zoom / divisor : zoom;
    // 2: guides keep their place on the picture
    double &previous = horizontal ? prevZoomX_ : prevZoomY_;
    // A zoom of 0 or less leaves guides and previous zoom alone, so the next usable zoom is still
    // measured against the last one applied. Going from 1 to 2.5 moves a guide from 120 to 300.
    // Only the list for the ruler's own orientation is ever filled, so scaling both is enough.
    if (previous > 0 && zoom > 0) {
        const double ratio = zoom / previous;
        for (double &g : hGuides_) g *= ratio;
        for (double &g : vGuides_) g *= ratio;
        previous = zoom;
    }
    if (style_ == Pixels) {
        // 3
        const double s = scale_;
        markStep_ = 1;
        struct Row {
            bool small, medium, big;
            double distance;
        };
        // The distance is in picture pixels and grows as the zoom shrinks, to keep marks apart on
        // screen: scale 0.5 takes 20, or 10 screen pixels, and scale 4 takes 3, or 12. The first
        // matching row wins, so exactly 1 takes 5 and exactly 3 takes 3.
        const Row row = s <= 0.1  ? Row{false, false, true, 80}
                        : s < 0.3 ? Row{false, false, true, 40}
                        : s <= 0.5 ? Row{false, false, true, 20}
                        : s < 1    ? Row{false, true, true, 10}
                        : s < 3    ? Row{true, true, true, 5}
                        : s <= 5   ? Row{true, true, true, 3}
                                   : Row{true, true, true, 1};
        small_ = row.small, medium_ = row.medium, big_ = row.big;
        markDistance_ = row.distance;
    } else {
        // 4
        small_ = scale_ >= 0.5;
        medium_ = scale_ > 0.2;
        big_ = true;
        setResolution(dpi_);
        updateMarkStep();
    }
    // 5
    update();
}

void Ruler::setRange(int minimum, int maximum)
{
    range_.minimum = minimum;
    // The maximum is raised to the minimum first because std::clamp needs ordered bounds.
    range_.maximum = std::max(minimum, maximum);
    range_.value = std::clamp(range_.value, range_.minimum, range_.maximum);
    update();
}

void Ruler::setOffset(int offset)
{
    offset_ = offset;
    update();
}

void Ruler::setValue(int position)
{
    // A position outside the range is dropped, not clamped, so the pointer stays at its last valid
    // place. A hidden pointer still has its value stored.
    if (position < range_.minimum || position > range_.maximum) return;
    range_.value = position;
    if (!pointerShown_) return;
    if (isVisible())
        repaint();
    else
        update();
}

int Ruler::findGuide(const std::vector<double> &list, double position)
{
    // The difference is cut to an integer before the test, so 3.9 pixels still match and 4 do not.
    // The first match in list order wins, even when a later guide is nearer.
    for (size_t i = 0; i < list.size(); ++i)
        if (std::abs(int(list[i] - position)) <= 3) return int(i);
    return -1;
}

void Ruler::removeGuide(size_t i)
{
    std::vector<double> &positions = ownGuides();
    std::vector<Guide *> &lines = ownLines();
    positions.erase(positions.begin() + long(i));
    if (i < lines.size()) {
        delete lines[i];
        lines.erase(lines.begin() + long(i));
    }
    // The drag refers to a guide by index, so it has to follow the erase: removing guide 1 while
    // guide 3 is dragged makes it 2, and removing the dragged guide ends the drag.
    if (dragged_ == int(i)) {
        dragging_ = false;
        dragged_ = -1;
    } else if (dragged_ > int(i)) {
        --dragged_;
    }
}

void Ruler::updateGuides(bool removeAll)
{
    if (removeAll) {
        hGuides_.clear();
        vGuides_.clear();
        for (Guide *g : hLines_) delete g;
        for (Guide *g : vLines_) delete g;
        hLines_.clear();
        vLines_.clear();
        dragging_ = false;
        dragged_ = -1;
    } else {
        // Runs backwards because removeGuide shifts the later entries down. The test uses the
        // current maximum, so setRange has to come first.
        for (size_t i = ownGuides().size(); i-- > 0;)
            if (ownGuides()[i] > range_.maximum) removeGuide(i);
    }
    update();
}

// --- painting ---

void Ruler::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    drawContents(&p);
}

void Ruler::drawContents(QPainter *p)
{
    labels_.clear();
    const QRect r = contentsRect();
    const int T = thickness_;
    // Screen pixels between two neighbouring marks; mark i lies at i * d in contents coordinates.
    const double d = markDistance_ * scale_ * markStep_;
    const QFontMetrics fm(font());
    p->setPen(palette().color(QPalette::WindowText));
    auto label = [&](int i) {
        // In pixels at scale 0.5 the distance is 20, so mark 10 reads 200. In units only whole
        // ones are numbered: with 10 subdivisions and a step of 3, mark 10 reads 3.
        const int n = style_ == Pixels ? int(markDistance_) * markStep_ * i : (i / subdivisions_) * markStep_;
        return QStringLiteral("%1").arg(n);
    };
    if (d > 0 && orientation_ == 1) {
        const int from = std::max(r.left(), range_.minimum);
        const int to = std::min(width() - endMargin_, range_.maximum - offset_ + 2);
        // Rounding down matters at the origin. With from and offset 0 and d = 5, floor(-2 / 5) is
        // -1, while the first column gives int(-1 / 5) = 0, so mark 0 is drawn; plain truncation
        // would give 0 twice and lose it.
        int previous = indexBefore(std::ceil(from - 1 + offset_ - 1), d);
        for (int x = from; x < to; ++x) {
            const double pos = std::ceil(x + offset_ - 1);
            const int i = int(pos / d);
            if (i == previous) continue;
            previous = i;
            const int at = x + 1;
            if (small_) p->drawLine(at, smallTickStart(), at, T);
            if (medium_ && i % mediumInterval_ == 0) p->drawLine(at, mediumTickStart(), at, T);
            if (big_ && i % subdivisions_ == 0) {
                p->drawLine(at, bigTickStart(), at, T);
                if (scale_ > 0) {
                    const QString text = label(i);
                    const int w = fm.horizontalAdvance(text);
                    // Numbers are centred on their tick, except at column 0, where half the text
                    // would fall off the left edge.
                    p->drawText(x == 0 ? w : x - w / 2, r.top() + fm.height(), text);
                    labels_.push_back({at, text});
                }
            }
        }
    } else if (d > 0) {
        const int from = std::min(height() - endMargin_, range_.maximum - offset_ + 1);
        const int to = std::max(r.top(), range_.minimum);
        auto posAt = [&](int y) {
            // Reversed, positions grow upwards: with maximum 400 and offset 0, row 401 is position
            // 0 and row 301 is 100.
            return reverse_ ? std::ceil(range_.maximum - (y + offset_) + 1.0) : std::ceil(y + offset_ - 1.0);
        };
        // The walk goes from bottom to top, so the row before the first one is from + 1.
        int previous = indexBefore(posAt(from + 1), d);
        for (int y = from; y >= to; --y) {
            const int i = int(posAt(y) / d);
            if (i == previous) continue;
            previous = i;
            const int at = y + 1;
            if (small_) p->drawLine(smallTickStart(), at, T, at);
            if (medium_ && i % mediumInterval_ == 0) p->drawLine(mediumTickStart(), at, T, at);
            if (big_ && i % subdivisions_ == 0) {
                p->drawLine(bigTickStart(), at, T, at);
                if (scale_ > 0) {
                    const QString text = label(i);
                    p->drawText(r.left(), y < fm.height() ? fm.height() : y, text);
                    labels_.push_back({at, text});
                }
            }
        }
    }
    drawMarkers(p, range_.value);
}

void Ruler::drawMarkers(QPainter *p, int pointer)
{
    const int T = thickness_;
    p->save();
    p->setClipRect(contentsRect());
    if (pointerShown_) {
        const int at = pointer - offset_;
        p->setPen(Qt::black);
        p->setBrush(Qt::black);
        if (orientation_ == 1)
            p->drawPolygon(QPolygon({QPoint(at - 6, T - 10), QPoint(at + 6, T - 10), QPoint(at, T - 4)}));
        else
            p->drawPolygon(QPolygon({QPoint(T - 10, at - 6), QPoint(T - 10, at + 6), QPoint(T - 2, at)}));
    }
    p->setPen(Qt::blue);
    p->setBrush(Qt::blue);
    for (size_t i = 0; i < hGuides_.size(); ++i) {
        const int g = int(hGuides_[i]) - offset_;
        p->drawPolygon(QPolygon({QPoint(T - 10, g - 6), QPoint(T - 10, g + 6), QPoint(T - 4, g)}));
        // The line widget is placed here, during the paint, which is how it follows scrolling,
        // zooming and dragging.
        if (i < hLines_.size()) hLines_[i]->move(0, g);
    }
    for (size_t i = 0; i < vGuides_.size(); ++i) {
        const int g = int(vGuides_[i]) - offset_;
        p->drawPolygon(QPolygon({QPoint(g - 6, T - 10), QPoint(g + 6, T - 10), QPoint(g, T - 4)}));
        if (i < vLines_.size()) vLines_[i]->move(g, 0);
    }
    p->restore();
}

// --- the mouse ---

int Ruler::along(const QMouseEvent *e) const
{
    // Adding the offset gives a contents position, comparable with guides and range: x = 40.7 with
    // offset 200 gives 240.
    return int(orientation_ == 1 ? e->position().x() : e->position().y()) + offset_;
}

void Ruler::mouseDoubleClickEvent(QMouseEvent *e)
{
    const int p = along(e);
    const int i = findGuide(ownGuides(), p);
    if (i >= 0) {
        removeGuide(size_t(i));
    } else if (view_) {
        // Position and line are both appended, which keeps their indexes equal. The line takes the
        // viewport's present size and gets its place at the next paint.
        ownGuides().push_back(p);
        auto *line = new Guide(view_, orientation_ == 1 ? Guide::Vertical : Guide::Horizontal);
        QWidget *port = view_->viewport();
        if (orientation_ == 1)
            line->resize(2, port->height());
        else
            line->resize(port->width(), 2);
        ownLines().push_back(line);
        line->show();
    }
    update();
}

void Ruler::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) return;
    const int i = findGuide(ownGuides(), along(e));
    if (i >= 0) {
        dragging_ = true;
        dragged_ = i;
    }
}

void Ruler::mouseMoveEvent(QMouseEvent *e)
{
    const int p = along(e);
    // Emits the ruler's own signal, which hides QWidget's function of that name, so the cursor
    // changes only through a connected slot. During a drag the arrow is held back to keep the
    // resize cursor.
    if (!dragging_) emit setCursor(arrowCursor_);
    if (findGuide(ownGuides(), p) >= 0) emit setCursor(orientation_ == 1 ? horCursor_ : verCursor_);
    if (dragging_ && dragged_ >= 0 && size_t(dragged_) < ownGuides().size()) {
        ownGuides()[size_t(dragged_)] = p;
        update();
    }
    setValue(p);
}

void Ruler::mouseReleaseEvent(QMouseEvent *)
{
    dragging_ = false;
    dragged_ = -1;
}

void Ruler::leaveEvent(QEvent *) { emit unsetCursor(); }

// --- the corner box ---

RulerInfo::RulerInfo(QWidget *parent, const char *name, Ruler::MetricStyle style)
    : QFrame(parent), style_(style), metric_(getMetricSystem())
{
    if (name) setObjectName(QString::fromLatin1(name));
    // it keeps its place when the rulers are hidden
    setMinimumSize(Ruler::rulerThickness(), Ruler::rulerThickness());
}

QString RulerInfo::text() const
{
    switch (style_) {
    case Ruler::Inches: return QStringLiteral("Inch");
    case Ruler::Centimetres: return QStringLiteral("cm");
    default: return messageText(713);
    }
}

void RulerInfo::mousePressEvent(QMouseEvent *)
{
    // From either unit a click returns to pixels; from pixels it goes to centimetres or inches, by
    // the measuring system read at construction. The style is stored before the signal, so slots
    // that ask style() get the new one.
    style_ = style_ != Ruler::Pixels ? Ruler::Pixels : metric_ ? Ruler::Centimetres : Ruler::Inches;
    emit styleChanged(style_);
    update();
}

void RulerInfo::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(1, QFontMetrics(font()).height(), text());
}
