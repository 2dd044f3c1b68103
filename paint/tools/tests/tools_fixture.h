// The tool tests' set-up: an application on the offscreen platform whose
// Qt warnings fail the running test, the run tree's program folder as
// working directory (icons), window services that answer the crosshair,
// the displayed size and the merge mode, documents made from small images
// with a draw engine, and draw masks written as text rows.
#pragma once

#include "brushlist.h"
#include "canvasdraw.h"
#include "colpalettedlg.h"
#include "doc_fixture.h"
#include "drawhelper.h"
#include "messages.h"
#include "qtest.h"
#include "toolsctrl.h"
#include "transformtool.h"
#include "unredo.h"
#include "windowservices.h"

#include <qbase/tempdir.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QBitmap>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tooltest {

inline void failOnQtWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // the offscreen platform's own notice when a window is shown
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "pictol_tools_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        QDir::setCurrent(QString::fromStdString(qtest::runDir() + "/bin"));
        setMessageCatalogueFolder(QString::fromStdString(qtest::sourceDir() + "/common/msg"));
        loadMessageCatalogue("eng");
        qInstallMessageHandler(failOnQtWarnings);
    }
};

class Services : public WindowServices {
public:
    QString getImagePath() const override { return QString(); }
    bool rulerOn() const override { return false; }
    bool penPreview() const override { return preview; }
    bool keepOriginalCmap() const override { return false; }
    bool integerView() const override { return true; }
    int windowWidth() const override { return 800; }
    int windowHeight() const override { return 600; }
    bool crosshairView() const override { return crosshair; }
    QSize displaySize() const override { return shown; }
    int selectionMergeMode() const override { return mergeMode; }
    bool crosshair = false;
    bool preview = false;
    QSize shown;
    int mergeMode = 0;
};

struct ServicesScope {
    ServicesScope() { setWindowServices(&services); }
    ~ServicesScope() { setWindowServices(nullptr); }
    Services services;
};

// An indexed picture of w x h, palette entries with distinct channels,
// every pixel index 0.
inline PictolImage indexedBlank(int w, int h)
{
    PictolImage img;
    img.create(w, h, 8);
    img.setColorCount(4);
    img.setColor(0, qRgb(250, 240, 230));
    img.setColor(1, qRgb(10, 20, 30));
    img.setColor(2, qRgb(200, 30, 90));
    img.setColor(3, qRgb(40, 180, 60));
    img.fill(0);
    return img;
}

inline PictolImage rgbBlank(int w, int h, QRgb c)
{
    PictolImage img;
    img.create(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setRgbPixel(x, y, qRed(c), qGreen(c), qBlue(c));
    return img;
}

// A document over `img` with a draw engine (no view) ready on its layer.
struct DocFixture {
    explicit DocFixture(const PictolImage &img) : doc(doctest::docWith(img))
    {
        draw = std::make_unique<PictolDraw>(doc.get(), nullptr);
        draw->layerChangedSlot(doc->currentLayer());
    }
    Layer *layer() const { return doc->currentLayer(); }
    // Makes the layer a repeat of nx x ny with its draw mask over the whole
    // repeat area.
    void tile(int nx, int ny, int sx, int sy)
    {
        Layer *l = layer();
        l->setRepeat(nx, ny, sx, sy);
        l->createScreenMask(l->rect().width(), l->rect().height());
        draw->layerChangedSlot(l);
    }
    std::unique_ptr<PictolDoc> doc;
    std::unique_ptr<PictolDraw> draw;
};

// A document with a draw engine, the undo manager following it and the
// foreground colour index 2: committed figures become pixels of index 2
// and undo entries.
struct EngineFixture : DocFixture {
    explicit EngineFixture(const PictolImage &img)
        : DocFixture(img), tool(1, doc.get(), 0, nullptr), palette(nullptr, "ColorPalette", doc.get()),
          undo(doc.get(), &tool, &palette), helper(doc.get(), draw.get())
    {
        emit doc->newDocSig();
        palette.layerChangedSlot(doc->currentLayer());
        QObject::connect(draw.get(), &PictolDraw::unRedoData, &undo, &PictolUnRedo::putImageData);
        draw->setFgColorIndx(2);
    }
    // Image pixels of index 2, as points.
    std::set<std::pair<int, int>> drawnPixels() const
    {
        std::set<std::pair<int, int>> out;
        const PictolImage &img = layer()->image();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelIndex(x, y) == 2) out.insert({x, y});
        return out;
    }
    // The layer pixels that the document pixels stand for.
    std::set<std::pair<int, int>> mapped(const std::vector<QPoint> &docPixels) const
    {
        std::set<std::pair<int, int>> out;
        for (const QPoint &p : docPixels) {
            int x, y;
            helper.mapToLayer(p.x(), p.y(), &x, &y);
            out.insert({x, y});
        }
        return out;
    }
    TransformTool tool;
    ColPaletteDlg palette;
    PictolUnRedo undo;
    DrawHelper helper;
};

// The brush library made afresh with TMPDIR and USER of the test; made
// again with the former ones when the scope ends.
struct BrushEnv {
    explicit BrushEnv(const char *user = "u1") : user(user)
    {
        EXPECT_TRUE(tmp.isValid());
        // the process's private folder (the image writers' work files) stays
        // in the former temporary folder
        qbase::privateTempDir();
        oldTmp = qgetenv("TMPDIR");
        oldUser = qgetenv("USER");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        if (user)
            qputenv("USER", user);
        else
            qunsetenv("USER");
        PictolBrushList::destroyInstance();
    }
    ~BrushEnv()
    {
        PictolBrushList::destroyInstance();
        qputenv("TMPDIR", oldTmp);
        qputenv("USER", oldUser);
    }
    QString dir() const { return tmp.path() + QStringLiteral("/pictolBrushes_") + QString::fromLatin1(user ? user : ""); }
    PictolBrushList *list() { return PictolBrushList::instance(); }
    QStringList files() const { return QDir(dir()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    QTemporaryDir tmp;
    const char *user;
    QByteArray oldTmp, oldUser;
};

// Sends a mouse event at view point (x, y) to the controller's slot: a
// press, release or double click of button b, or a move with nothing held.
inline void sendMouse(ToolsCtrl &ctrl, QEvent::Type t, int x, int y, Qt::MouseButton b = Qt::LeftButton,
                      Qt::KeyboardModifiers m = {})
{
    const Qt::MouseButtons held = t == QEvent::MouseButtonRelease || t == QEvent::MouseMove ? Qt::MouseButtons() : b;
    QMouseEvent e(t, QPointF(x + 0.75, y + 0.75), QPointF(x, y), t == QEvent::MouseMove ? Qt::NoButton : b, held, m);
    switch (t) {
    case QEvent::MouseButtonPress: ctrl.mousePressSlot(&e); break;
    case QEvent::MouseButtonRelease: ctrl.mouseReleaseSlot(&e); break;
    case QEvent::MouseButtonDblClick: ctrl.mouseDoubleClickSlot(&e); break;
    default: ctrl.mouseMoveSlot(&e); break;
    }
}

// A painter on the layer's draw mask as the controller opens it: pen and
// brush color1, the pen of the given width.
struct MaskPainter {
    MaskPainter(Layer *l, int penWidth, bool fill = false) : p(l->drawMask())
    {
        p.setPen(QPen(Qt::color1, penWidth));
        p.setBrush(fill ? QBrush(Qt::color1) : QBrush(Qt::NoBrush));
        PictolDraw::setBitmapPainter(&p);
    }
    ~MaskPainter()
    {
        p.end();
        PictolDraw::setBitmapPainter(nullptr);
    }
    QPainter p;
};

// The w x h corner of a 1-bit picture as text rows ('#' set, '.' clear).
inline std::vector<std::string> rows(const QImage &bits, int x0, int y0, int w, int h)
{
    const QImage img = bits.convertToFormat(QImage::Format_RGB32);
    std::vector<std::string> out;
    for (int y = y0; y < y0 + h; ++y) {
        std::string r;
        for (int x = x0; x < x0 + w; ++x)
            r += x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128 ? '#' : '.';
        out.push_back(r);
    }
    return out;
}

// The same of a draw mask (color1 is drawn black).
inline std::vector<std::string> maskRows(QBitmap *mask, int x0, int y0, int w, int h)
{
    return rows(mask->toImage(), x0, y0, w, h);
}

// A 1-bit picture to draw an operation into, cleared.
inline QBitmap blankBitmap(int w, int h)
{
    QBitmap b(w, h);
    b.fill(Qt::color0);
    return b;
}

}  // namespace tooltest
