// The dialog tests' set-up: an application on the offscreen platform with
// the run tree's program folder as working directory (icons), the English
// catalogue, a private HOME and settings folder; small documents to work on.
#pragma once

#include "docfile.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "qtest.h"
#include "settings.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace dlgtest {

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "pictol_dialogs_tests";
        static char *argv[] = {name, nullptr};
        tmp = std::make_unique<qtest::TempDir>();
        qputenv("TMPDIR", QByteArray::fromStdString(tmp->path()));
        qputenv("HOME", QByteArray::fromStdString(tmp->path()));
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QCoreApplication::setOrganizationName("velmtest");
        QCoreApplication::setApplicationName("dialogs");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(tmp->path() + "/settings"));
        QDir::setCurrent(QString::fromStdString(qtest::runDir() + "/bin"));
        setMessageCatalogueFolder(QString::fromStdString(qtest::sourceDir() + "/common/msg"));
        loadMessageCatalogue("eng");
        restoreBuiltInSettings();
        setDefaultSettings();
    }
    std::unique_ptr<qtest::TempDir> tmp;
};

// Six colours with distinct channels; entry 3 grey, entry 5 light.
inline const QRgb kSix[6] = {qRgb(10, 20, 30),  qRgb(200, 40, 60),  qRgb(30, 160, 90),
                             qRgb(128, 128, 128), qRgb(60, 70, 220), qRgb(240, 230, 200)};

// A document whose main layer is w x h, indexed with the six colours;
// pixel (x, y) has index (x + 2y) mod 6 except the last column, which is 0
// (unequal areas).
inline void sixColourDocument(PictolDoc &doc, int w = 12, int h = 8)
{
    newDocument(doc, w, h, 8, kSix[0], 6);
    Layer *l = doc.mainLayer();
    l->setColorTable(kSix, 6);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) l->image().setPixelIndex(x, y, x == w - 1 ? 0 : (x + 2 * y) % 6);
    l->backup() = l->image().copy();
}

// The layer's pixels as colours, row by row.
inline std::vector<QRgb> pixels(const Layer *l)
{
    std::vector<QRgb> out;
    const PictolImage &img = l->image();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) out.push_back(img.pixel(x, y) | 0xff000000);
    return out;
}

inline std::vector<QRgb> table(const Layer *l)
{
    const PictolImage &img = l->image();
    std::vector<QRgb> out;
    for (int i = 0; i < img.colorTableCount(); ++i) out.push_back(img.colorTable()[i] | 0xff000000);
    return out;
}

}  // namespace dlgtest
