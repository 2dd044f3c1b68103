/*
 * Turns command-line words into settings, a BMP picture into one filled path for each palette
 * colour in use, and those paths into an SVG or PDF file. The three public functions run in that
 * order: parseArguments fills the Options that traceFile reads, and writeTracing takes the Tracing
 * that traceFile fills. Within traceFile, each colour but the largest goes through a Bitmap and
 * potrace to toPath. The SVG branch turns the resulting painter paths into text with svgPath,
 * while the PDF branch draws them directly. Each public function stops at its first failure with a
 * message in *error.
 */
#include "trace.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <potracelib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace tracer {

namespace {

// Takes digits only, so an empty text, a sign or a space fails and leaves *v alone. The limit of
// nine digits keeps the value at or below 999999999, which fits an int, so atoi cannot overflow.
bool parseInt(const std::string &s, int *v)
{
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    *v = std::atoi(s.c_str());
    return true;
}

// One colour's pixels as a potrace bitmap.
struct Bitmap {
    // bm.map points into words, so words must neither be resized nor go away while bm is in use.
    potrace_bitmap_t bm{};
    std::vector<potrace_word> words;
    Bitmap(const QImage &image, int index)
    {
        constexpr int bits = int(sizeof(potrace_word) * CHAR_BIT);
        bm.w = image.width();
        bm.h = image.height();
        // Rows are padded to whole words, rounding up: with 64-bit words a width of 60 takes (60 +
        // 63) / 64 = 1 word, a width of 65 takes 2.
        bm.dy = (bm.w + bits - 1) / bits;
        words.assign(size_t(bm.dy) * size_t(bm.h), 0);
        bm.map = words.data();
        // potrace takes the first row of the map as y = 0. Storing the picture's top row first
        // therefore gives curves whose y grows downwards, and nothing has to be flipped later.
        for (int y = 0; y < bm.h; ++y) {
            const uchar *row = image.constScanLine(y);
            potrace_word *out = bm.map + size_t(y) * size_t(bm.dy);
            // The leftmost pixel is the highest bit of a word: with 64-bit words x = 0 sets bit
            // 63, and x = 64 sets bit 63 of the next word.
            for (int x = 0; x < bm.w; ++x)
                if (row[x] == index) out[x / bits] |= potrace_word(1) << (bits - 1 - x % bits);
        }
    }
};

// The list reached through next holds outer outlines and holes alike. Each becomes a closed
// subpath, and the odd-even rule is what leaves the holes empty.
QPainterPath toPath(const potrace_path_t *list)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const potrace_path_t *p = list; p; p = p->next) {
        const potrace_curve_t &c = p->curve;
        if (c.n <= 0) continue;
        // The curve is cyclic: its first segment starts at the end point of its last one.
        const potrace_dpoint_t start = c.c[c.n - 1][2];
        path.moveTo(start.x, start.y);
        for (int i = 0; i < c.n; ++i) {
            // A corner is two straight lines, to the vertex in point 1 and on to the end in point
            // 2; point 0 carries no meaning for it.
            if (c.tag[i] == POTRACE_CORNER) {
                path.lineTo(c.c[i][1].x, c.c[i][1].y);
                path.lineTo(c.c[i][2].x, c.c[i][2].y);
            } else {
                path.cubicTo(c.c[i][0].x, c.c[i][0].y, c.c[i][1].x, c.c[i][1].y, c.c[i][2].x, c.c[i][2].y);
            }
        }
        path.closeSubpath();
    }
    return path;
}

QString svgPath(const QPainterPath &path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            // QPainterPath stores no close command, so a subpath gets its Z when the next one
            // begins and the last one gets it after the loop.
            if (i > 0) d += QLatin1String("Z ");
            d += QStringLiteral("M%1 %2 ").arg(e.x, 0, 'f', 3).arg(e.y, 0, 'f', 3);
        } else if (e.isLineTo()) {
            d += QStringLiteral("L%1 %2 ").arg(e.x, 0, 'f', 3).arg(e.y, 0, 'f', 3);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            // A cubic curve spans three elements: this one holds the first control point, the next
            // two the second control point and the end. Hence the bound in the condition and the
            // extra step of 2.
            const QPainterPath::Element a = path.elementAt(i + 1), b = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6 ")
                     .arg(e.x, 0, 'f', 3).arg(e.y, 0, 'f', 3)
                     .arg(a.x, 0, 'f', 3).arg(a.y, 0, 'f', 3)
                     .arg(b.x, 0, 'f', 3).arg(b.y, 0, 'f', 3);
            i += 2;
        }
    }
    if (!d.isEmpty()) d += QLatin1String("Z");
    return d;
}

}  // namespace

// Options and input may come in any order, and a repeated option replaces the earlier value.
// Required parts are checked after the loop. On failure *o can already hold values read before the
// bad word.
bool parseArguments(const std::vector<std::string> &args, Options *o, std::string *error)
{
    bool haveFormat = false, haveOutput = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool takesValue = a == "--output-format" || a == "--output-file" || a == "--despeckle-level" ||
                                a == "--color-count";
        if (takesValue) {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            // The next word is the value whatever it looks like, even if it starts with two
            // dashes.
            const std::string &v = args[++i];
            if (a == "--output-format") {
                if (v != "svg" && v != "pdf") {
                    *error = "unknown output format " + v;
                    return false;
                }
                o->format = QString::fromStdString(v);
                haveFormat = true;
            } else if (a == "--output-file") {
                o->outputFile = QString::fromLocal8Bit(v.c_str());
                haveOutput = !v.empty();
            } else if (a == "--despeckle-level") {
                if (!parseInt(v, &o->despeckle)) {
                    *error = "bad despeckle level " + v;
                    return false;
                }
            } else if (!parseInt(v, &o->colorCount) || o->colorCount < 1 || o->colorCount > 256) {
                *error = "bad colour count " + v;
                return false;
            }
        } else if (a.rfind("--", 0) == 0) {
            *error = "unknown option " + a;
            return false;
        } else if (o->input.isEmpty()) {
            o->input = QString::fromLocal8Bit(a.c_str());
        } else {
            *error = "more than one input file";
            return false;
        }
    }
    if (!haveFormat || !haveOutput || o->input.isEmpty()) {
        *error = "usage: autotrace --output-format svg|pdf --output-file OUT [--despeckle-level N] "
                 "[--color-count N] BITMAP";
        return false;
    }
    return true;
}

bool traceFile(const Options &o, Tracing *out, std::string *error)
{
    QImageReader reader(o.input, "bmp");
    QImage image = reader.read();
    if (image.isNull()) {
        *error = "cannot read " + o.input.toStdString() + ": " + reader.errorString().toStdString();
        return false;
    }
    if (image.format() != QImage::Format_Indexed8) image = image.convertToFormat(QImage::Format_Indexed8);
    const QList<QRgb> table = image.colorTable();
    // Indexes beyond the colour table are not counted, so such pixels get no layer.
    std::vector<long> area(size_t(table.size()), 0);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[x] < area.size()) ++area[row[x]];
    }
    // Unused entries are left out. Areas of 5, 0, 9 and 5 give the order 2, 0, 3, as the stable
    // sort keeps equal areas in palette order.
    std::vector<int> order;
    for (int i = 0; i < int(area.size()); ++i)
        if (area[size_t(i)] > 0) order.push_back(i);
    // The largest region lies at the bottom.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area[size_t(a)] > area[size_t(b)]; });

    std::unique_ptr<potrace_param_t, void (*)(potrace_param_t *)> param(potrace_param_default(),
                                                                         potrace_param_free);
    if (!param) {
        *error = "out of memory";
        return false;
    }
    param->turdsize = o.despeckle;
    out->width = image.width();
    out->height = image.height();
    out->layers.clear();
    for (size_t k = 0; k < order.size(); ++k) {
        const int index = order[k];
        ColourPath layer{table[index], QPainterPath()};
        if (k == 0) {
            // The bottom colour covers the whole picture, so that no gap
            // between traced regions shows through.
            layer.path.addRect(0, 0, image.width(), image.height());
        } else {
            Bitmap bitmap(image, index);
            // The state can come back with an incomplete result, so its status is checked as well
            // as the pointer.
            potrace_state_t *st = potrace_trace(param.get(), &bitmap.bm);
            if (!st || st->status != POTRACE_STATUS_OK) {
                if (st) potrace_state_free(st);
                *error = "tracing failed";
                return false;
            }
            // toPath copies the points, so the state that owns the list can be freed straight
            // after.
            layer.path = toPath(st->plist);
            potrace_state_free(st);
        }
        out->layers.push_back(std::move(layer));
    }
    return true;
}

bool writeTracing(const Options &o, const Tracing &t, std::string *error)
{
    if (o.format == QLatin1String("svg")) {
        // The data goes to a temporary file that replaces the output only in commit(), so an early
        // return leaves an existing file as it was.
        QSaveFile f(o.outputFile);
        if (!f.open(QIODevice::WriteOnly)) {
            *error = "cannot write " + o.outputFile.toStdString();
            return false;
        }
        // Each arg call fills both places of its number, so width and height are given once.
        QString s = QStringLiteral(
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
                        .arg(t.width)
                        .arg(t.height);
        for (const ColourPath &l : t.layers)
            s += QStringLiteral("<path fill=\"#%1\" fill-rule=\"evenodd\" d=\"%2\"/>\n")
                     .arg(QString::asprintf("%02x%02x%02x", qRed(l.colour), qGreen(l.colour), qBlue(l.colour)),
                          svgPath(l.path));
        s += QLatin1String("</svg>\n");
        const QByteArray bytes = s.toUtf8();
        if (f.write(bytes) != bytes.size() || !f.commit()) {
            *error = "cannot write " + o.outputFile.toStdString();
            return false;
        }
        return true;
    }
    {
        QPdfWriter pdf(o.outputFile);
        // At 72 dots per inch one unit is one point, so a pixel becomes a point and the paths need
        // no scaling.
        pdf.setResolution(72);
        // ExactMatch keeps Qt from swapping the size for a standard paper size close to it.
        pdf.setPageSize(QPageSize(QSizeF(t.width, t.height), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        if (!p.begin(&pdf)) {
            *error = "cannot write " + o.outputFile.toStdString();
            return false;
        }
        p.setPen(Qt::NoPen);
        for (const ColourPath &l : t.layers) {
            p.setBrush(QColor(l.colour));
            p.drawPath(l.path);
        }
        p.end();
    }
    // Looks at the file only after end() has finished the document; an absent or empty file counts
    // as a failure.
    if (!QFile::exists(o.outputFile) || QFile(o.outputFile).size() == 0) {
        *error = "cannot write " + o.outputFile.toStdString();
        return false;
    }
    return true;
}

}  // namespace tracer
