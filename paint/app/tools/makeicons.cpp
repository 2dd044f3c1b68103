// Lays out pictol's icons in the icon folder. Every drawing NAME.svg of the
// drawing folder (the tool bar's and the dialogs' icons, drawn by hand) is
// rendered at its own size into NAME.png, replacing what is there. The
// names the window uses (iconnames.cpp) that have no drawing and no file yet
// get a small coloured emblem (colour and shape follow from the name), named
// on standard error so that the missing drawing is seen; other existing
// files are left alone.
//   pictol_icons ICON_FOLDER [DRAWING_FOLDER]
#include "iconnames.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtSvg/QSvgRenderer>

#include <cstdio>
#include <set>
#include <string>

namespace {

void drawIcon(const std::string &name, const QString &path)
{
    const QByteArray h = QCryptographicHash::hash(QByteArray(name.c_str()), QCryptographicHash::Md5);
    // the palette page's and the repeat dialog's button icons are drawn at
    // the size the buttons show them
    static const std::set<std::string> small = {"lock-16", "transparency-16", "dialog-information", "edit-delete",
                                                "arrow-join", "list-add", "list-remove", "repeat-block",
                                                "repeat-brick", "repeat-drop"};
    // the browser's folder and vector-file pictures fill part of a cell
    const int size = name == "Pictolume5-one" ? 48 : small.count(name) ? 16
                     : (name == "folder-32" || name == "vector" || name == "folder-info-32") ? 32 : 22;
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = QColor::fromHsv(uchar(h[0]) * 359 / 255, 120 + uchar(h[1]) % 100, 150 + uchar(h[2]) % 90);
    p.setPen(QPen(fill.darker(180), size / 11.0));
    p.setBrush(fill);
    const double m = size * 0.12, s = size - 2 * m;
    switch (uchar(h[3]) % 5) {
    case 0: p.drawEllipse(QRectF(m, m, s, s)); break;
    case 1: p.drawRoundedRect(QRectF(m, m, s, s), size / 6.0, size / 6.0); break;
    case 2: {
        QPainterPath d;
        d.moveTo(size / 2.0, m);
        d.lineTo(size - m, size / 2.0);
        d.lineTo(size / 2.0, size - m);
        d.lineTo(m, size / 2.0);
        d.closeSubpath();
        p.drawPath(d);
        break;
    }
    case 3: {
        QPainterPath t;
        t.moveTo(size / 2.0, m);
        t.lineTo(size - m, size - m);
        t.lineTo(m, size - m);
        t.closeSubpath();
        p.drawPath(t);
        break;
    }
    default:
        p.drawRect(QRectF(m, m + s / 4, s, s / 2));
        p.drawRect(QRectF(m + s / 4, m, s / 2, s));
        break;
    }
    // a lighter mark whose place also follows from the name
    p.setPen(Qt::NoPen);
    p.setBrush(fill.lighter(160));
    const int q = uchar(h[4]) % 4;
    p.drawEllipse(QRectF(m + (q & 1) * s / 2 + s / 8, m + (q >> 1) * s / 2 + s / 8, s / 4, s / 4));
    p.end();
    if (!img.save(path, "PNG")) std::fprintf(stderr, "pictol_icons: cannot write %s\n", qPrintable(path));
}

// The repeat dialog's preview picture: a motif that shows every mirroring
// (an asymmetric flower and stem on a light ground, a bar along the top).
void drawRepeatPicture(const QString &path)
{
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(QColor(236, 228, 200));
    QPainter p(&img);
    p.fillRect(0, 0, 60, 5, QColor(40, 70, 140));
    p.fillRect(0, 5, 5, 35, QColor(150, 40, 40));
    p.setPen(QPen(QColor(30, 110, 50), 3));
    p.drawLine(20, 36, 30, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 90, 40));
    p.drawEllipse(QRectF(26, 9, 16, 14));
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QRectF(32, 13, 6, 6));
    p.setBrush(QColor(30, 110, 50));
    p.drawEllipse(QRectF(10, 26, 12, 6));
    p.end();
    if (!img.save(path, "PNG")) std::fprintf(stderr, "pictol_icons: cannot write %s\n", qPrintable(path));
}

// The remap table's arrow from a main colour to the colours mapped onto it.
void drawArrow(const QString &path)
{
    QImage img(22, 22, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 90, 160));
    QPainterPath a;
    a.moveTo(3, 8);
    a.lineTo(11, 8);
    a.lineTo(11, 3);
    a.lineTo(19, 11);
    a.lineTo(11, 19);
    a.lineTo(11, 14);
    a.lineTo(3, 14);
    a.closeSubpath();
    p.drawPath(a);
    p.end();
    if (!img.save(path, "PNG")) std::fprintf(stderr, "pictol_icons: cannot write %s\n", qPrintable(path));
}

// The pen panel's swap icon: a bent arrow with a head at each end.
void drawSwap(const QString &path)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath bend;
    bend.moveTo(4, 4);
    bend.lineTo(10, 4);
    bend.quadTo(12, 4, 12, 6);
    bend.lineTo(12, 12);
    p.drawPath(bend);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawPolygon(QPolygonF({QPointF(1, 4), QPointF(5, 1), QPointF(5, 7)}));
    p.drawPolygon(QPolygonF({QPointF(12, 15), QPointF(9, 11), QPointF(15, 11)}));
    p.end();
    if (!img.save(path, "PNG")) std::fprintf(stderr, "pictol_icons: cannot write %s\n", qPrintable(path));
}

// The layer panel's visibility eye.
void drawEye(const QString &path)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath lid;
    lid.moveTo(1, 8);
    lid.quadTo(8, 1, 15, 8);
    lid.quadTo(8, 15, 1, 8);
    p.setPen(QPen(QColor(30, 30, 30), 1.2));
    p.setBrush(QColor(250, 250, 250));
    p.drawPath(lid);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 170));
    p.drawEllipse(QRectF(5, 5, 6, 6));
    p.setBrush(QColor(10, 10, 10));
    p.drawEllipse(QRectF(6.8, 6.8, 2.4, 2.4));
    p.end();
    if (!img.save(path, "PNG")) std::fprintf(stderr, "pictol_icons: cannot write %s\n", qPrintable(path));
}

// Renders one drawing into a PNG of the drawing's own size; false when the
// drawing cannot be read or the file cannot be written.
bool renderDrawing(const QString &svg, const QString &path)
{
    QSvgRenderer r(svg);
    if (!r.isValid() || r.defaultSize().isEmpty()) return false;
    QImage img(r.defaultSize(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    r.render(&p);
    p.end();
    return img.save(path, "PNG");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: pictol_icons ICON_FOLDER [DRAWING_FOLDER]\n");
        return 2;
    }
    const std::set<std::string> names = pictolIconNames();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    int failed = 0;
    if (argc == 3) {
        const QDir drawings(QString::fromLocal8Bit(argv[2]));
        for (const QFileInfo &f : drawings.entryInfoList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
            if (!renderDrawing(f.filePath(), folder + QLatin1Char('/') + f.completeBaseName() + QStringLiteral(".png"))) {
                std::fprintf(stderr, "pictol_icons: cannot render %s\n", qPrintable(f.filePath()));
                ++failed;
            }
    }
    const QString repeatPicture = folder + QStringLiteral("/repeatDraw.png");
    if (!QFileInfo::exists(repeatPicture)) drawRepeatPicture(repeatPicture);
    const QString arrow = folder + QStringLiteral("/go-next.png");
    if (!QFileInfo::exists(arrow)) drawArrow(arrow);
    const QString eye = folder + QStringLiteral("/eye.png");
    if (!QFileInfo::exists(eye)) drawEye(eye);
    const QString swap = folder + QStringLiteral("/swap-colors.png");
    if (!QFileInfo::exists(swap)) drawSwap(swap);
    for (const std::string &name : names) {
        const QString path = folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "pictol_icons: no drawing of %s, an emblem stands in\n", name.c_str());
            drawIcon(name, path);
        }
    }
    return failed ? 1 : 0;
}
