// The document tests' fixture: an application (widgets, for the window's
// slot and the beep), a document with a small main layer, and one log that
// receives every signal of the document in order.
#pragma once

#include "layer_fixture.h"
#include "pictoldoc.h"

#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace doctest {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "pictol_doc_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
};

// Every signal of the document as one line, in the order received.
class SignalLog {
public:
    explicit SignalLog(PictolDoc *doc) : doc_(doc)
    {
        QObject::connect(doc, &PictolDoc::layerChanged, [this](Layer *l) { add("layerChanged " + name(l)); });
        QObject::connect(doc, &PictolDoc::newDocSig, [this] { add("newDocSig"); });
        QObject::connect(doc, &PictolDoc::mainLayerChanged, [this] { add("mainLayerChanged"); });
        QObject::connect(doc, &PictolDoc::refreshSig, [this](int x, int y, int w, int h) {
            add(QString("refreshSig %1 %2 %3 %4").arg(x).arg(y).arg(w).arg(h));
        });
        QObject::connect(doc, &PictolDoc::refreshLayerSig, [this](QRect a, QRect b, int m) {
            add(QString("refreshLayerSig %1 %2 %3 %4 > %5 %6 %7 %8 mode %9")
                    .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                    .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height()).arg(m));
        });
        QObject::connect(doc, &PictolDoc::putUndoStackSig, [this](Layer *l, LayerChangeType t) {
            add(QString("putUndo %1 %2").arg(name(l)).arg(int(t)));
        });
        QObject::connect(doc, &PictolDoc::layerPosChanged, [this] { add("layerPosChanged"); });
        QObject::connect(doc, &PictolDoc::layerMovedSig, [this](QRect r) {
            add(QString("layerMovedSig %1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
        });
        QObject::connect(doc, &PictolDoc::newLayerSig, [this](Layer *l) { add("newLayerSig " + name(l)); });
        QObject::connect(doc, &PictolDoc::removeLayer, [this](int i) { add(QString("removeLayer %1").arg(i)); });
        QObject::connect(doc, &PictolDoc::protectLayerSig, [this](bool on) { add(QString("protectLayerSig %1").arg(on)); });
        QObject::connect(doc, &PictolDoc::transProtColorsChanged, [this] { add("transProtColorsChanged"); });
        QObject::connect(doc, &PictolDoc::layerSelected, [this](int i) { add(QString("layerSelected %1").arg(i)); });
        QObject::connect(doc, &PictolDoc::MarchAnts, [this] { add("MarchAnts"); });
    }
    // The layer as "L<slot>" ("L?" when not in the stack).
    QString name(const Layer *l) const
    {
        for (int i = 0; i < doc_->layerCount(); ++i)
            if (doc_->layer(i) == l) return QString("L%1").arg(i);
        return l ? "L?" : "null";
    }
    void add(const QString &line) { lines << line; }
    QStringList take()
    {
        QStringList out = lines;
        lines.clear();
        return out;
    }
    QStringList lines;

private:
    PictolDoc *doc_;
};

// The refresh line refreshRect gives for r.
inline QString refreshOf(const QRect &r)
{
    return QString("refreshSig %1 %2 %3 %4").arg(r.x() - 2).arg(r.y() - 2).arg(r.width() + 4).arg(r.height() + 4);
}

// A document with a main layer made from `main` (slot 0), no signals sent.
inline std::unique_ptr<PictolDoc> docWith(const PictolImage &main)
{
    auto doc = std::make_unique<PictolDoc>(nullptr);
    doc->antsTimer()->stop();
    doc->appendLayer(new Layer(main, Layer::kMain));
    return doc;
}

// Adds `n` floating layers of 4 x 3 at (10 i, 5 i).
inline void addFloating(PictolDoc *doc, int n, int depth = 24)
{
    for (int i = 0; i < n; ++i) {
        PictolImage img = depth == 24 ? layertest::numbered(4, 3) : layertest::indexed(4, 3, 4);
        const int at = doc->layerCount();
        doc->addLayer(&img, nullptr, 10 * at, 5 * at);
    }
}

}  // namespace doctest
